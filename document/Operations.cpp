#include "document/Operations.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PostEdit.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace qv {

uint32_t OperationSerialCounter = 0;

namespace {

const char* const OperationNames[OperationNameCount] = {
    "operation", "change page settings", "save selection to file", "save picture to file", "shrink page count",
    "format paragraph", "format tabs", "apply style", "format document styles", "font format", "format brush",
    "highlight", "font color", "paste", "paste all formatting", "text input", "insert symbol", "insert picture",
    "insert file", "insert function", "delete text", "Drag & Drop", "replace text", "Find/Replace",
    "join paragraphs", "split paragraphs", "sort paragraphs", "update style", "convert between keyboard layouts",
    "upper case", "lower case", "invert case", "change case (sentence)", "change case (heading)",
    "change font character set", "calculate expression", "format picture", "apply document template",
    "spellcheck", "change language", "change default language", "AutoCorrect", "format sections",
    "format bookmarks", "format hyperlinks", "deactivate hyperlinks", "Table Of Contents", "insert field",
    "remove fields", "update fields", "change section break", "Header and Footer", "Same as Previous",
    "Page Numbers", "Envelope", "Add to Clip Library", "Insert Clip", "Hyphenation", "Lists", "move paragraphs",
    "footnotes/endnotes", "thesaurus", "format table", "change document properties", "index",
    "lock/unlock selection", "horizontal line", "fast navigation", "drop caps",
};

// None of the history indexes: a state that cannot be reached any more.
constexpr int32_t NoIndex = UnsetInt32;

} // namespace

const char* OperationName(int32_t Index) {
    return Index >= 0 && Index < OperationNameCount ? OperationNames[Index] : OperationNames[0];
}

bool IsAutoUpdatedFieldType(uint8_t Type) {
    switch (Type) {
    case 10: case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 26:
    case 27: case 28: case 29: case 31: case 32: case 33: case 37: case 65: case 66: case 69: case 72:
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// Steps

void TSubOperation::Perform(std::unique_ptr<TSubOperation> Step) {
    TDoc& Doc = *Step->Doc;
    Doc.ReserveSubOperation();
    Step->Redo();
    Doc.AddSubOperation(std::move(Step));
}

// ---------------------------------------------------------------------------
// TOperation

TOperation::TOperation(TDoc& Owner, uint8_t Name)
    : Serial(++OperationSerialCounter), NameIndex(Name), Doc(&Owner),
      SelectionBefore(CloneFragment(*Owner.Selection)), SelectionAfter(AcquireFragment()),
      CaretBefore(Owner.Caret) {
    // The layout writes each page's values into the headers' and footers' page
    // fields, in the edited story and in every other one, outside any edit: undo
    // and redo start from the results as they were when the steps were made.
    if (!Owner.Switch(dsHeadless)) {
        FieldResultsAtStart = std::make_unique<TFieldResultList>();
        SnapshotFieldResults(*FieldResultsAtStart, ResultParsAtStart);
        if (FieldResultsAtStart->empty()) FieldResultsAtStart.reset();
    }
}

TOperation::~TOperation() {
    if (LinkedOperation && LinkedOperation->LinkedOperation == this) LinkedOperation->LinkedOperation = nullptr;
    // Steps go from the newest: a later step may refer to what an earlier one holds.
    while (!Steps.empty()) Steps.pop_back();
}

void TOperation::Link(TOperation& Target, TOperation& Source) {
    Target.LinkedOperation = &Source;
    Target.ActivateAfterRedo = Source.Doc;
    Source.LinkedOperation = &Target;
    Source.ActivateAfterUndo = Target.Doc;
    Source.NameIndex = 21;
}

void TOperation::SnapshotFieldResults(TFieldResultList& List, TResultParList& Pars) {
    Pars.clear();
    if (Doc->StoryParCounts[stHeadersFooters] <= 0) return;
    // The fields first, then their texts: reading a field's range may bring the
    // index up to date, which can rewrite the paragraphs' content under a scan.
    std::vector<std::pair<int32_t, TField*>> Found;
    const int32_t Last = Doc->LastParOfStory(stHeadersFooters);
    for (int32_t P = std::max(Doc->FirstParOfStory(stHeadersFooters), 0); P <= Last && P < Doc->ParCount(); ++P) {
        const TPar& Par = *Doc->Pars[size_t(P)];
        const uint8_t* D = Par.Content.Data;
        for (int32_t I = 0; I + ContentItemSize <= Par.Content.Size;) {
            if (D[I] != 0) {
                I += FindZeroByte(D + I, Par.Content.Size - I);
                continue;
            }
            if (D[I + 1] == icFieldStart) {
                TField* F = FieldOfRef(ItemValueAt(D + I));
                if (F && F->Kind == fkField && IsAutoUpdatedFieldType(F->FieldType)) Found.emplace_back(P, F);
            }
            I += ContentItemSize;
        }
    }
    for (const auto& [P, F] : Found) {
        TDocRange R;
        Doc->GetFieldRange(*F, R);
        List.emplace_back(Doc->GetMultiParRangeTextW(R, 0), F);
    }
    for (const auto& [P, F] : Found)
        if (Pars.empty() || Pars.back().first != P) Pars.emplace_back(P, Doc->Pars[size_t(P)]->Content.AsText());
}

void TOperation::RecordEndFieldResults() {
    if (Doc->Switch(dsHeadless)) return;
    FieldResultsAtEnd = std::make_unique<TFieldResultList>();
    SnapshotFieldResults(*FieldResultsAtEnd, ResultParsAtEnd);
    if (FieldResultsAtEnd->empty()) FieldResultsAtEnd.reset();
}

namespace {

// Content without its character-format items and without what stands inside the
// results of fields evaluated per page but their marks: what putting those
// results back as text may leave different. A result's text does not hold every
// character a result can (a note's mark stays there when the note does not), so
// the paragraph's bytes, not only its formats, come back where nothing else differs.
std::string WithoutResultsAndFormats(const uint8_t* D, int32_t Size) {
    std::string Out;
    std::vector<int32_t> Open;   // the per-page fields whose result this is within
    for (int32_t I = 0; I < Size;) {
        if (D[I] != 0) {
            const int32_t Run = FindZeroByte(D + I, Size - I);
            if (Open.empty()) Out.append(reinterpret_cast<const char*>(D + I), size_t(Run));
            I += Run;
            continue;
        }
        if (I + ContentItemSize > Size) {
            Out.append(reinterpret_cast<const char*>(D + I), size_t(Size - I));
            break;
        }
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        if (Code == icFieldStart) {
            const TField* F = FieldOfRef(Value);
            if (F && F->Kind == fkField && IsAutoUpdatedFieldType(F->FieldType)) Open.push_back(Value);
        } else if (Code == icFieldEnd) {
            const auto It = std::find(Open.begin(), Open.end(), Value);
            if (It != Open.end()) Open.erase(It);
        }
        if (IsFieldMarkCode(Code) || (Open.empty() && !IsCharFormatCode(Code)))
            Out.append(reinterpret_cast<const char*>(D + I), size_t(ContentItemSize));
        I += ContentItemSize;
    }
    return Out;
}

} // namespace

void TOperation::RestoreFieldResults(const TFieldResultList* List, const TResultParList& Pars) {
    if (!List || List->empty() || Doc->StoryParCounts[stHeadersFooters] <= 0) return;
    // The stored results are lent to the fields for this one update only: they
    // are not the document's, and undo must leave the fields as they were.
    std::vector<WideString> Lent;
    Lent.reserve(List->size());
    for (const auto& [Text, Field] : *List) Lent.push_back(Field->StoredResult);
    for (auto It = List->rbegin(); It != List->rend(); ++It) It->second->StoredResult = It->first;
    struct TGiveBack {
        const TFieldResultList& List;
        std::vector<WideString>& Lent;
        ~TGiveBack() {
            for (size_t I = List.size(); I-- > 0;) List[I].second->StoredResult = std::move(Lent[I]);
        }
    } GiveBack{*List, Lent};
    TStateSwitchGuard Stored(*Doc, dsStoredFieldResults, true);
    TOperationGuard Suspended(*Doc, nullptr);
    TDocRange Range;
    const int32_t Last = Doc->LastParOfStory(stHeadersFooters);
    RangeFromOffsets(Doc->FirstParOfStory(stHeadersFooters), 0, Last, Doc->ParLength(Last), Range);
    uint8_t Types[12] = {};
    for (int T = 0; T < 96; ++T)
        if (IsAutoUpdatedFieldType(uint8_t(T))) Types[T / 8] = uint8_t(Types[T / 8] | (1 << (T % 8)));
    Doc->UpdateFields(nullptr, Range, Types);
    // The text is back; so are the formats and the rest of the results, where
    // nothing else differs.
    for (const auto& [Index, Bytes] : Pars) {
        TPar* P = Doc->Par(Index);
        if (!P) continue;
        const auto* Old = reinterpret_cast<const uint8_t*>(Bytes.data());
        const int32_t OldSize = int32_t(Bytes.size());
        if (P->Content.AsText() == Bytes ||
            WithoutResultsAndFormats(P->Content.Data, P->Content.Size) != WithoutResultsAndFormats(Old, OldSize))
            continue;
        P->Content.Assign(Old, OldSize);
        P->ContentChanged();
        Doc->MarkParForRelayout(Index);
        if (!Doc->Switch(dsFieldIndexStale)) Doc->RebuildFieldIndexForPar(Index);
    }
}

void TOperation::Undo() {
    const TDocPos Caret = Doc->Caret;
    // The layout has written each page's values into the headers' page fields
    // since the edit: redo gives them back, so that it restores the bytes undo
    // takes away, formats around the results included.
    FieldResultsAtUndo.reset();
    if (!Doc->Switch(dsHeadless)) {
        FieldResultsAtUndo = std::make_unique<TFieldResultList>();
        SnapshotFieldResults(*FieldResultsAtUndo, ResultParsAtUndo);
        if (FieldResultsAtUndo->empty()) FieldResultsAtUndo.reset();
    }
    RestoreFieldResults(FieldResultsAtEnd.get(), ResultParsAtEnd);
    Doc->Caret = Caret;
    const bool Progress = !ProgressSuppressed() && ShowsProgress();
    if (Progress) BeginProgress(StepCount(), std::string("Undoing ") + OperationName(NameIndex) + " ...");
    for (int32_t I = StepCount() - 1; I >= 0; --I) {
        Doc->CurrentPostActions().ScrollX = UnsetInt32;
        Steps[size_t(I)]->Swap();
        if (Progress) SetProgressPosition(StepCount() - I);
    }
    if (Progress) EndProgress(true);
    TPostActions& Post = Doc->CurrentPostActions();
    Post.SelectionAfter->AssignMemory(*SelectionBefore);
    Post.CaretAfter = CaretBefore;
    if (LinkedOperation && !Doc->Switch(dsLinkedUndoRunning)) {
        TDoc& Other = *LinkedOperation->Doc;
        if (Other.UndoIndex >= 0 && Other.UndoList[size_t(Other.UndoIndex)].get() == LinkedOperation) {
            Other.SetSwitch(dsLinkedUndoRunning, true);
            Other.Undo(true);
            Other.SetSwitch(dsLinkedUndoRunning, false);
            ActivateDocAtIdle(ActivateAfterUndo);
        }
    }
}

void TOperation::Redo() {
    const TDocPos Caret = Doc->Caret;
    RestoreFieldResults(FieldResultsAtStart.get(), ResultParsAtStart);
    Doc->Caret = Caret;
    const bool Progress = !ProgressSuppressed() && ShowsProgress();
    if (Progress) BeginProgress(StepCount(), std::string("Redoing ") + OperationName(NameIndex) + " ...");
    for (int32_t I = 0; I < StepCount(); ++I) {
        Doc->CurrentPostActions().ScrollX = UnsetInt32;
        Steps[size_t(I)]->Redo();
        if (Progress) SetProgressPosition(I);
    }
    if (Progress) EndProgress(true);
    {
        const TDocPos StepsCaret = Doc->Caret;
        RestoreFieldResults(FieldResultsAtUndo.get(), ResultParsAtUndo);
        Doc->Caret = StepsCaret;
    }
    TPostActions& Post = Doc->CurrentPostActions();
    Post.SelectionAfter->AssignMemory(*SelectionAfter);
    Post.CaretAfter = CaretAfter;
    if (LinkedOperation && !Doc->Switch(dsLinkedUndoRunning)) {
        TDoc& Other = *LinkedOperation->Doc;
        const int32_t Next = Other.UndoIndex + 1;
        if (Next < int32_t(Other.UndoList.size()) && Other.UndoList[size_t(Next)].get() == LinkedOperation) {
            Other.SetSwitch(dsLinkedUndoRunning, true);
            Other.Redo();
            Other.SetSwitch(dsLinkedUndoRunning, false);
            ActivateDocAtIdle(ActivateAfterRedo);
        }
    }
}

// ---------------------------------------------------------------------------
// The recording bracket

TOperationGuard::TOperationGuard(TDoc& Doc, TOperation* Operation) : FDoc(Doc) { Doc.BeginOperation(Operation); }

TOperationGuard::~TOperationGuard() { End(); }

void TOperationGuard::End() {
    if (!FOpen) return;
    FOpen = false;
    FDoc.EndOperation();
}

void TDoc::BeginOperation(TOperation* Operation) {
    // Room for the matching end is made here, so ending never allocates.
    OperationStack.reserve(OperationStack.size() + 1);
    OperationStack.push_back(Operation);
    CurrentOperation = Operation;
}

void TDoc::ReserveSubOperation() {
    // Room for one more step, grown by doubling: an edit of thousands of steps
    // (Update Fields, Replace All) must not copy its list at every step.
    if (!CurrentOperation) return;
    auto& Steps = CurrentOperation->Steps;
    if (Steps.size() == Steps.capacity()) Steps.reserve(std::max<size_t>(16, Steps.capacity() * 2));
}

void TDoc::AddSubOperation(std::unique_ptr<TSubOperation> Step) {
    // Without an open operation the step's effect stays in the document, unrecorded.
    if (CurrentOperation) CurrentOperation->Steps.push_back(std::move(Step));
}

void TDoc::EndOperation() {
    TOperation* Ended = OperationStack.empty() ? nullptr : OperationStack.back();
    if (!OperationStack.empty()) OperationStack.pop_back();
    CurrentOperation = OperationStack.empty() ? nullptr : OperationStack.back();
    // The results the steps left, before any layout shows the pages' values:
    // every caller lays the pages out after its recording ends. An edit that is
    // being taken back keeps none, and ending never throws: without them undo
    // starts from the results the layout left.
    if (Ended && !Ended->Steps.empty() && std::uncaught_exceptions() == 0 &&
        std::find(OperationStack.begin(), OperationStack.end(), Ended) == OperationStack.end()) {
        try {
            Ended->RecordEndFieldResults();
        } catch (...) {
            Ended->FieldResultsAtEnd.reset();
        }
    }
}

TPostActions& TDoc::CurrentPostActions() {
    if (OperationStack.empty() || CurrentOperation) return *PostActions;
    return *SuspendedPostActions;
}

uint32_t TDoc::LastOperationSerial() const { return UndoList.empty() ? 0 : UndoList.back()->Serial; }

uint32_t TDoc::NextRedoSerial() const {
    const int32_t Next = UndoIndex + 1;
    return Next < int32_t(UndoList.size()) ? UndoList[size_t(Next)]->Serial : 0;
}

namespace {
// Indexes that pointed into the part of the history that is dropped become none.
void ForgetIndexAbove(int32_t& Index, int32_t Limit) {
    if (Index != NoIndex && Index > Limit) Index = NoIndex;
}
} // namespace

void TDoc::CommitOperation(std::unique_ptr<TOperation> Operation) {
    if (!Operation || Operation->Steps.empty()) return;
    SetModified(true);
    Operation->SelectionAfter->AssignMemory(*Selection);
    Operation->CaretAfter = Caret;
    if (!Switch(dsKeepView)) Operation->Flags |= ofScrolls;
    ForgetIndexAbove(SavedIndex, UndoIndex);
    ForgetIndexAbove(SafeCopyIndex, UndoIndex);
    ForgetIndexAbove(BackupIndex, UndoIndex);
    ++UndoIndex;
    while (int32_t(UndoList.size()) > UndoIndex) UndoList.pop_back();
    UndoList.push_back(std::move(Operation));
    if (CurrentOperation) CurrentOperation->NestedCommits.emplace_back(CurrentOperation->StepCount(), UndoIndex);
    SetSwitch(dsNeedsSafeCopy, true);
    SetSwitch(dsKeyboardLayoutChanged, false);
    RequestUIUpdate();
}

// ---------------------------------------------------------------------------
// Undo and redo

namespace {

bool UndoGroupingOn() { return (EditFlagsOption() & 0x2) != 0; }

bool NearCaretsAfter(const TOperation& A, const TOperation& B) {
    return A.CaretAfter.Par == B.CaretAfter.Par && std::abs(A.CaretAfter.Offset - B.CaretAfter.Offset) <= 1;
}

// Whether undoing continues from O (just undone) to P, the operation before it.
bool UndoContinues(const TOperation& O, const TOperation& P, int32_t Undone, int32_t Spaces) {
    if (!UndoGroupingOn() || P.Group != O.Group || !NearCaretsAfter(P, O)) return false;
    return (P.HasFlag(ofCharacter) && O.HasFlag(ofCharacter)) ||
           (P.HasFlag(ofCharacter) && O.HasFlag(ofSpace) && Undone == 1 && Spaces == 1) ||
           (P.HasFlag(ofSpace) && O.HasFlag(ofCharacter) && Spaces == 0);
}

// Whether redoing continues from O (just redone) to N, the operation after it.
bool RedoContinues(const TOperation& O, const TOperation& N, int32_t Redone, int32_t Spaces) {
    if (!UndoGroupingOn() || N.Group != O.Group || !NearCaretsAfter(O, N)) return false;
    return (O.HasFlag(ofCharacter) && N.HasFlag(ofCharacter)) ||
           (O.HasFlag(ofCharacter) && N.HasFlag(ofSpace) && Spaces == 0) ||
           (O.HasFlag(ofSpace) && N.HasFlag(ofCharacter) && Redone == 1 && Spaces == 1);
}

} // namespace

void TDoc::Undo(bool UpdateView) {
    TCriticalChangeGuard Critical(*this);
    SetSwitch(dsUndoRunning, true);
    SetSwitch(dsUndoOrRedoRunning, true);
    int32_t Undone = 0, Spaces = 0;
    bool LastScrolls = true, OneCharacter = false;
    while (UndoIndex >= 0) {
        TOperation& O = *UndoList[size_t(UndoIndex)];
        SetSwitch(dsKeepShapeSelection, false);
        O.Undo();
        LastScrolls = O.HasFlag(ofScrolls);
        OneCharacter = O.HasFlag(ofCharacter) || O.HasFlag(ofSpace);
        --UndoIndex;
        ++Undone;
        if (O.HasFlag(ofSpace)) ++Spaces;
        if (UndoIndex >= 0 && UndoContinues(O, *UndoList[size_t(UndoIndex)], Undone, Spaces)) continue;
        if (UndoIndex < 0 || !O.HasFlag(ofChained)) break;
    }
    if (Undone == 1 && OneCharacter) SetSwitch(dsOneCharacterUndone, true);
    if (UpdateView) {
        TStateSwitchGuard KeepView(*this, dsKeepView, !LastScrolls || Switch(dsKeepView));
        PostEditUpdate();
    }
    SetSwitch(dsUndoRunning, false);
    SetSwitch(dsUndoOrRedoRunning, false);
    SetSwitch(dsOneCharacterUndone, false);
    if (UpdateView) {
        SetModified(UndoIndex != SavedIndex);
        if (!Switch(dsLinkedUndoRunning)) RefreshUINow();
    }
    SetSwitch(dsNeedsSafeCopy, UndoIndex != SafeCopyIndex);
    SetSwitch(dsKeyboardLayoutChanged, false);
    RestartSpellScan();
}

void TDoc::Redo() {
    TCriticalChangeGuard Critical(*this);
    SetSwitch(dsUndoOrRedoRunning, true);
    int32_t Redone = 0, Spaces = 0;
    bool LastScrolls = true, OneCharacter = false;
    while (UndoIndex < int32_t(UndoList.size()) - 1) {
        TOperation& O = *UndoList[size_t(UndoIndex + 1)];
        SetSwitch(dsKeepShapeSelection, false);
        O.Redo();
        LastScrolls = O.HasFlag(ofScrolls);
        OneCharacter = O.HasFlag(ofCharacter) || O.HasFlag(ofSpace);
        ++UndoIndex;
        ++Redone;
        if (O.HasFlag(ofSpace)) ++Spaces;
        const int32_t Next = UndoIndex + 1;
        if (Next >= int32_t(UndoList.size())) break;
        const TOperation& N = *UndoList[size_t(Next)];
        if (RedoContinues(O, N, Redone, Spaces)) continue;
        if (!N.HasFlag(ofChained)) break;
    }
    if (Redone == 1 && OneCharacter) SetSwitch(dsOneCharacterUndone, true);
    {
        TStateSwitchGuard KeepView(*this, dsKeepView, !LastScrolls || Switch(dsKeepView));
        PostEditUpdate();
    }
    SetSwitch(dsUndoOrRedoRunning, false);
    SetSwitch(dsOneCharacterUndone, false);
    SetModified(UndoIndex != SavedIndex);
    SetSwitch(dsNeedsSafeCopy, UndoIndex != SafeCopyIndex);
    SetSwitch(dsKeyboardLayoutChanged, false);
    if (!Switch(dsLinkedUndoRunning)) RefreshUINow();
    RestartSpellScan();
}

void TDoc::UndoAll() {
    TCriticalChangeGuard Critical(*this);
    SetSwitch(dsUndoRunning, true);
    SetSwitch(dsUndoOrRedoRunning, true);
    bool LastScrolls = true;
    for (; UndoIndex >= 0; --UndoIndex) {
        SetSwitch(dsKeepShapeSelection, false);
        TOperation& O = *UndoList[size_t(UndoIndex)];
        O.Undo();
        LastScrolls = O.HasFlag(ofScrolls);
    }
    FinishUndoRun(LastScrolls);
}

void TDoc::RedoAll() {
    TCriticalChangeGuard Critical(*this);
    SetSwitch(dsUndoOrRedoRunning, true);
    bool LastScrolls = true;
    while (UndoIndex < int32_t(UndoList.size()) - 1) {
        SetSwitch(dsKeepShapeSelection, false);
        TOperation& O = *UndoList[size_t(UndoIndex + 1)];
        O.Redo();
        ++UndoIndex;
        LastScrolls = O.HasFlag(ofScrolls);
    }
    FinishUndoRun(LastScrolls);
}

// The common end of undoing or redoing everything: one update for the whole run,
// which keeps the view unless the last operation scrolled, then the document's
// saved and safe-copy state against where the undo list now stands.
void TDoc::FinishUndoRun(bool LastScrolls) {
    {
        TStateSwitchGuard KeepView(*this, dsKeepView, !LastScrolls || Switch(dsKeepView));
        PostEditUpdate();
    }
    SetSwitch(dsUndoRunning, false);
    SetSwitch(dsUndoOrRedoRunning, false);
    SetModified(UndoIndex != SavedIndex);
    SetSwitch(dsNeedsSafeCopy, UndoIndex != SafeCopyIndex);
    SetSwitch(dsKeyboardLayoutChanged, false);
    RefreshUINow();
    RestartSpellScan();
}

void TDoc::DiscardUndoSteps() {
    auto Shift = [this](int32_t& Index) {
        if (Index == NoIndex) return;
        Index = Index > UndoIndex ? Index - UndoIndex - 1 : NoIndex;
    };
    Shift(SavedIndex);
    Shift(SafeCopyIndex);
    Shift(BackupIndex);
    UndoList.erase(UndoList.begin(), UndoList.begin() + (UndoIndex + 1));
    UndoIndex = -1;
    RequestUIUpdate();
}

void TDoc::DiscardRedoSteps() {
    ForgetIndexAbove(SavedIndex, UndoIndex);
    ForgetIndexAbove(SafeCopyIndex, UndoIndex);
    ForgetIndexAbove(BackupIndex, UndoIndex);
    while (int32_t(UndoList.size()) > UndoIndex + 1) UndoList.pop_back();
    RequestUIUpdate();
}

} // namespace qv
