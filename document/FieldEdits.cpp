// Field edits: single mark steps, wrapping a range in a new field, removing a
// field's marks, changing its code and inserting a field of a type at the caret
// (edit kinds 32, 40 and 42; kind 39 and 42 bodies live with typing), and the
// marks kept through replacements of text.
#include "document/Doc.h"
#include "document/ContentStream.h"
#include "document/Editing.h"
#include "document/FieldMarks.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/UndoSteps.h"
#include "document/StoryHolder.h"

#include <algorithm>
#include <map>

namespace qv {

void TDoc::MoveFieldMark(TField* Field, int32_t ParIndex, int32_t Offset, int32_t Ordinal, bool Insert,
                         bool StartMark) {
    if (!Field) return;
    auto Step = std::make_unique<TInsDelFieldOperation>(*this);
    Step->Options = TInsDelFieldOperation::foNotOwner;
    Step->Field = Field;
    Step->Marks = StartMark ? TInsDelFieldOperation::fmStart : TInsDelFieldOperation::fmEnd;
    Step->State = Insert ? TInsDelFieldOperation::MarksOut : TInsDelFieldOperation::MarksIn;
    if (StartMark) {
        Step->StartPar = ParIndex;
        Step->StartOffset = Offset;
        Step->StartRank = Ordinal;
    } else {
        Step->EndPar = ParIndex;
        Step->EndOffset = Offset;
        Step->EndRank = Ordinal;
    }
    TSubOperation::Perform(std::move(Step));
}

TField* TDoc::WrapRangeInField(std::unique_ptr<TField> Field, int32_t StartPar, int32_t StartOffset, int32_t EndPar,
                               int32_t EndOffset) {
    if (!Field) return nullptr;
    TField* Added = Field.get();
    // A field stays within the header, footer or note it starts in: one reaching
    // into the next would cross that one's own marks.
    if (Added->Kind != fkStory && Added->Kind != fkNoteText && StoryOfPar(StartPar) != stMain) {
        if (const int32_t Last = HolderLastPar(*this, StartPar); EndPar > Last) {
            EndPar = Last;
            EndOffset = std::max(0, ParLength(Last) - 1);
        }
    }
    TDocPos Start, End;
    MakePos(StartPar, StartOffset, Start);
    MakePos(EndPar, EndOffset, End);
    auto Step = TInsDelFieldOperation::Insertion(*this, std::move(Field), Start, End);
    Step->StartRank = 0;
    Step->EndRank = TInsDelFieldOperation::AfterAllMarks;
    TSubOperation::Perform(std::move(Step));
    return Added;
}

void TDoc::RemoveField(TField* Field) {
    if (!FieldInDocument(Field)) return;
    uint8_t Options = 0;
    if (Field->Kind == fkAnchored && Field->FieldObject) {
        RemoveShapeFromZOrder(*Field->FieldObject);
        Options = TInsDelFieldOperation::foAnchoredObject;
    }
    TSubOperation::Perform(TInsDelFieldOperation::Removal(*this, Field, TInsDelFieldOperation::fmBoth, Options));
}

void TDoc::SetFieldCode(TField* Field, const WideString& Code) {
    if (!FieldInDocument(Field) || Field->CodeText == Code) return;
    TSubOperation::Perform(std::make_unique<TEditFieldOperation>(*this, Field, Code));
}

TField* TDoc::InsertFieldOfType(uint8_t Type, const WideString* Argument) {
    // The placeholder goes in through typing, so that it takes the typing format
    // and replaces a selection.
    const WideString Placeholder = Type == ftNumWords ? u"a" : u"?";
    TypeText(Placeholder, isUnicodeText);
    const TDocPos After = CurrentPostActions().CaretAfter;
    Selection->Clear();
    CurrentPostActions().SelectionAfter->Clear();
    if (After.Offset < 1) return nullptr;
    auto Field = std::make_unique<TField>(fkField, Type);
    WideString Code = AnsiToWide(FieldTypeKeyword(Type));
    if (Argument && !Argument->empty()) Code += u" " + *Argument;
    Field->CodeText = Code;
    TDocPos Start = After, End = After;
    --Start.Offset;
    // Start after the marks already at the placeholder, end before those after it:
    // the new field is the innermost one there.
    auto Step = TInsDelFieldOperation::Insertion(*this, std::move(Field), Start, End);
    TField* Added = Step->Field;
    Step->StartRank = TInsDelFieldOperation::AfterAllMarks;
    Step->EndRank = 0;
    TSubOperation::Perform(std::move(Step));
    RebuildFieldIndex();
    CurrentPostActions().CaretAfter = Added->Range.End;
    return Added;
}

namespace {

void SetFieldCodeKind(TEditCall& Call) {
    Call.Doc.SetFieldCode(Call.Arg<TField*>(0), Call.Arg<WideString>(1));
}

// Parameters: the type (uint8_t), the argument text (WideString, may be missing).
void InsertFieldOfTypeKind(TEditCall& Call) {
    const auto* Argument = static_cast<const WideString*>(Call.RawArg(1));
    Call.CreatedField = Call.Doc.InsertFieldOfType(Call.Arg<uint8_t>(0), Argument);
}

} // namespace

void RegisterFieldEditKinds() {
    RegisterEditKind(32, SetFieldCodeKind);
    RegisterEditKind(40, InsertFieldOfTypeKind);
}

// ---------------------------------------------------------------------------
// Field marks through text replacement: which marks of a replaced span are taken
// out and where each goes back, and which fields go with the span. The document
// state switches decide the special cases: 83 (the whole story is cleared), 86
// (a field spanning exactly the replaced range encloses the new content), 87 (a
// new story is inserted), 88 (the inserted content holds paragraph breaks) and 89
// (paragraphs move: only note bodies and story holders are kept).
namespace {

bool FmIsIndexEntry(const TField& F) { return F.Kind == fkField && F.FieldType == ftXE; }

// Whether a mark met in the span is taken out (the anchor rule aside).
bool FmRecords(TDoc& Doc, const TField& F, bool StartMark, bool Insertion,
               const std::vector<TDetachedMark>& Recorded) {
    if (!Insertion) return !Doc.Switch(dsFieldIndexNotesMove) || F.Kind == fkNoteText || F.Kind == fkStory;
    const bool Around = Doc.Switch(dsMarksAroundParBreaks);
    if (StartMark) {
        if (Doc.Switch(dsInsertingStory)) return true;
        if ((F.Kind == fkField && !FmIsIndexEntry(F)) || F.Kind == fkNoteRef || F.Kind == fkNoteNumber || F.Kind > fkDropCap)
            return true;
        return Around && (F.Kind == fkBookmark || F.Kind == fkDropCap || FmIsIndexEntry(F));
    }
    if (!Around || !(F.Kind == fkBookmark || FmIsIndexEntry(F))) return false;
    return std::any_of(Recorded.begin(), Recorded.end(),
                       [&F](const TDetachedMark& M) { return M.Field == &F && M.StartMark; });
}

// The rank among the field marks in front of the character at At of Field's
// mark standing there; -1 when it is not there.
int32_t FmRankOfMark(TDoc& Doc, const TField* Field, bool StartMark, const TDocPos& At) {
    TPar* P = Doc.Par(At.Par);
    if (!P || At.Offset < 0 || At.Offset >= P->Length()) return -1;
    P->Normalize();
    const uint8_t* D = P->Content.Data;
    const uint8_t Code = StartMark ? icFieldStart : icFieldEnd;
    int32_t I = 0;
    if (At.Offset > 0) {
        const int32_t Last = P->ContentIndexOf(At.Offset - 1);
        I = Last + (D[Last] != 0 ? 1 : ContentItemSize);
    }
    int32_t Rank = 0;
    for (; I + ContentItemSize <= P->Content.Size && D[I] == 0 && IsZeroWidthCode(D[I + 1]); I += ContentItemSize) {
        if (!IsFieldMarkCode(D[I + 1])) continue;
        if (D[I + 1] == Code && FieldOfRef(ItemValueAt(D + I)) == Field) return Rank;
        ++Rank;
    }
    return -1;
}

// The field marks of paragraphs First..Last in the order they stand.
std::vector<std::vector<std::pair<const TField*, bool>>> FmMarkOrder(TDoc& Doc, int32_t First, int32_t Last) {
    std::vector<std::vector<std::pair<const TField*, bool>>> Out;
    for (int32_t I = std::max(0, First); I <= std::min(Last, Doc.ParCount() - 1); ++I) {
        auto& Marks = Out.emplace_back();
        const TPar& P = *Doc.Pars[size_t(I)];
        const uint8_t* D = P.Content.Data;
        for (int32_t K = 0; K < P.Content.Size;) {
            if (D[K] != 0) {
                K += FindZeroByte(D + K, P.Content.Size - K);
                continue;
            }
            if (P.Content.Size - K < ContentItemSize) break;
            const uint8_t Code = D[K + 1];
            if (IsFieldMarkCode(Code)) Marks.emplace_back(FieldOfRef(ItemValueAt(D + K)), Code == icFieldStart);
            K += ContentItemSize;
        }
    }
    return Out;
}

void FmTakeOut(TDoc& Doc, const TDetachedMark& M) {
    const uint8_t Which = M.StartMark ? TInsDelFieldOperation::fmStart : TInsDelFieldOperation::fmEnd;
    TSubOperation::Perform(TInsDelFieldOperation::Removal(Doc, M.Field, Which, TInsDelFieldOperation::foNotOwner));
}

} // namespace

TDetachedMarks DetachFieldMarks(TDoc& Doc, const TDocPos& From, const TDocPos& To, bool Insertion, bool EndsOnly,
                                bool KeepIndexOrder) {
    TDetachedMarks Out;
    Out.From = From;
    Out.To = To;
    Out.Insertion = Insertion;
    if (Doc.Fields.empty() || Doc.ParCount() == 0) return Out;
    // An end after a paragraph's mark is the start of the next paragraph.
    if (Out.To.Par < Doc.ParCount() - 1 && Out.To.Offset >= Doc.ParLength(Out.To.Par)) MakePos(Out.To.Par + 1, 0, Out.To);
    const TDocPos& Last = Out.To;
    const bool EmptySpan = SamePos(From, Last);
    std::vector<TDetachedMark>& List = Out.Marks;

    // The marks of the span, from those behind the character before From to those
    // in front of the character at To.
    for (int32_t I = std::max(0, From.Par); I <= std::min(Last.Par, Doc.ParCount() - 1); ++I) {
        TPar& P = *Doc.Pars[size_t(I)];
        P.Normalize();
        const int32_t ScanFrom = I == From.Par ? From.Offset : 0;
        const int32_t ScanTo = I == Last.Par ? Last.Offset : P.Length();
        const uint8_t* D = P.Content.Data;
        int32_t Position = 0, Rank = 0;
        for (int32_t K = 0; K < P.Content.Size && Position <= ScanTo;) {
            if (D[K] != 0) {
                const int32_t Run = FindZeroByte(D + K, P.Content.Size - K);
                Position += Run;
                K += Run;
                Rank = 0;
                continue;
            }
            if (P.Content.Size - K < ContentItemSize) break;
            const uint8_t Code = D[K + 1];
            if (IsFieldMarkCode(Code) && Position >= ScanFrom)
                if (TField* F = FieldOfRef(ItemValueAt(D + K))) {
                    const bool StartMark = Code == icFieldStart;
                    bool Take;
                    if (F->Kind == fkAnchored) {
                        // An anchor stays with its paragraph unless the paragraph survives.
                        const bool EndsInside = I == Last.Par && Last.Offset < P.Length() - 1;
                        Take = (!EmptySpan || Doc.Switch(dsInsertingStory) || Doc.Switch(dsMarksAroundParBreaks)) &&
                               !Doc.Switch(dsClearingStory) && (ScanFrom > 0 || EndsInside);
                    } else {
                        Take = FmRecords(Doc, *F, StartMark, Insertion, List);
                    }
                    if (Take) {
                        TDetachedMark M{F, StartMark, {}, Rank};
                        MakePos(I, Position, M.At);
                        List.push_back(M);
                    }
                }
            if (IsFieldMarkCode(Code)) ++Rank;
            if (IsPositionCode(Code)) {
                ++Position;
                Rank = 0;
            }
            K += ContentItemSize;
        }
    }
    if (List.empty()) return Out;

    // Pairs: a field with both marks in the span goes as a whole, with its text.
    const int32_t StoryEnd = Doc.LastParOfStory(Doc.StoryOfPar(std::min(From.Par, Doc.ParCount() - 1))) + 1;
    const bool ThroughStoryEnd = Last.Offset == 0 && Last.Par == StoryEnd;
    std::vector<bool> Drop(List.size(), false);
    std::vector<TField*> Whole;
    for (size_t I = 0; I < List.size(); ++I) {
        const TDetachedMark& S = List[I];
        if (!S.StartMark || S.Field->Kind == fkAnchored || Drop[I]) continue;
        if (SamePos(S.At, Last)) {
            ++I;   // it begins where the span ends: it and the mark after it stay
            continue;
        }
        size_t J = I + 1;
        while (J < List.size() && !(List[J].Field == S.Field && !List[J].StartMark)) ++J;
        if (J == List.size()) continue;   // reaches out of the span: its start is kept
        const TDetachedMark& E = List[J];
        if (S.Field->Kind == fkNoteRef) {
            Drop[I] = Drop[J] = true;   // goes with the deleted text, its note after it
        } else if (Doc.Switch(dsFieldEnclosesReplacement) && SamePos(S.At, From) && SamePos(E.At, Last)) {
            // will enclose the new content
        } else if (SamePos(S.At, From) && SamePos(E.At, From) && !Doc.Switch(dsClearingStory) && !ThroughStoryEnd) {
            // an empty field at the start stays there
        } else {
            Whole.push_back(S.Field);
            Drop[I] = Drop[J] = true;
        }
    }
    std::vector<TDetachedMark> Kept;
    for (size_t I = 0; I < List.size(); ++I) {
        if (Drop[I]) continue;
        if (EndsOnly) {
            const TDetachedMark& M = List[I];
            const bool OwnStart = std::any_of(List.begin(), List.end(),
                                              [&M](const TDetachedMark& O) { return O.Field == M.Field && O.StartMark; });
            if (M.StartMark || OwnStart) continue;
        }
        Kept.push_back(List[I]);
    }
    List = std::move(Kept);
    // Marks that are only taken out and put back leave the index's order as it
    // is; fields that go, or marks that go with the text, change it.
    if (KeepIndexOrder && !Doc.Switch(dsFieldIndexStale) && Whole.empty() &&
        std::find(Drop.begin(), Drop.end(), true) == Drop.end() && !EndsOnly && !Doc.Switch(dsFieldIndexNotesMove)) {
        Out.IndexOrder.Valid = true;
        Out.IndexOrder.ParCount = Doc.ParCount();
        Out.IndexOrder.FieldCount = Doc.Fields.size();
        Out.IndexOrder.Pars = FmMarkOrder(Doc, From.Par, Last.Par);
    }
    for (TField* F : Whole) Doc.RemoveField(F);
    for (auto It = List.rbegin(); It != List.rend(); ++It) {
        FmTakeOut(Doc, *It);
        // Marks take no place: the positions of the others hold, and the order is
        // settled when they come back (no rescan with marks half taken out).
        if (Out.IndexOrder.Valid) Doc.SetSwitch(dsFieldIndexStale, false);
    }
    return Out;
}

void ReattachFieldMarks(TDoc& Doc, TDetachedMarks& Marks, const TDocPos& Start, const TDocPos& End) {
    if (Marks.Marks.empty()) return;
    // With the paragraphs as they were, the marks outside the span's paragraphs
    // stand where the index has them: only those paragraphs are read again.
    const TDetachedMarks::TKeptOrder& Order = Marks.IndexOrder;
    const bool KeepIndex = Order.Valid && !Order.Pars.empty() && Order.ParCount == Doc.ParCount() &&
                           Order.FieldCount == Doc.Fields.size();
    const int32_t FirstPar = Marks.From.Par, LastPar = Marks.From.Par + int32_t(Order.Pars.size()) - 1;
    if (KeepIndex) {
        for (int32_t P = FirstPar; P <= LastPar; ++P) Doc.RebuildFieldIndexForPar(P);
    } else {
        if (Order.Valid) Doc.SetSwitch(dsFieldIndexStale, true);
        Doc.RebuildFieldIndex();
    }
    // Where each field's start stands now: put back by this call, or left in place.
    std::map<const TField*, TDocPos> Starts;
    for (const TDetachedMark& M : Marks.Marks)
        if (!M.StartMark && Doc.FieldInDocument(M.Field)) Starts[M.Field] = M.Field->Range.Start;
    for (const TDetachedMark& M : Marks.Marks)
        if (M.StartMark) Starts.erase(M.Field);
    for (const TDetachedMark& M : Marks.Marks) {
        TDocPos At = SamePos(M.At, Marks.From) ? Start : End;
        At.Par = std::clamp(At.Par, 0, Doc.ParCount() - 1);
        At.Offset = std::clamp(At.Offset, 0, std::max(0, Doc.ParLength(At.Par) - 1));
        if (!M.StartMark && At.Offset == 0 && At.Par > 0 && !FmIsIndexEntry(*M.Field)) {
            // An end never opens a paragraph: it closes the one before, unless the
            // field starts there too (it would end before it starts).
            const auto S = Starts.find(M.Field);
            const bool StartsHere = S != Starts.end() && ComparePos(S->second, At) >= 0;
            if (!StartsHere) MakePos(At.Par - 1, std::max(0, Doc.ParLength(At.Par - 1) - 1), At);
        }
        int32_t Rank = TInsDelFieldOperation::AfterAllMarks;
        if (Marks.Insertion && SamePos(At, M.At)) {
            Rank = M.Rank;   // back in its place: the marks there were put back in order
        } else if (M.StartMark) {
            // Never behind its own end standing here.
            if (const int32_t EndRank = FmRankOfMark(Doc, M.Field, false, At); EndRank >= 0) Rank = EndRank;
        } else if (IsNoteKind(M.Field->Kind)) {
            // A paragraph keeps note ranges outermost: a note's start put back here
            // may have moved in front of the others; its end follows it directly.
            if (const int32_t StartRank = FmRankOfMark(Doc, M.Field, true, At); StartRank >= 0) Rank = StartRank + 1;
        }
        if (M.StartMark) Starts[M.Field] = At;
        auto Step = std::make_unique<TInsDelFieldOperation>(Doc);
        Step->State = TInsDelFieldOperation::MarksOut;
        Step->Options = TInsDelFieldOperation::foNotOwner;
        Step->Field = M.Field;
        if (M.StartMark) {
            Step->Marks = TInsDelFieldOperation::fmStart;
            Step->StartPar = At.Par;
            Step->StartOffset = At.Offset;
            Step->StartRank = Rank;
        } else {
            Step->Marks = TInsDelFieldOperation::fmEnd;
            Step->EndPar = At.Par;
            Step->EndOffset = At.Offset;
            Step->EndRank = Rank;
        }
        TSubOperation::Perform(std::move(Step));
        if (KeepIndex) Doc.SetSwitch(dsFieldIndexStale, false);
    }
    Marks.Marks.clear();
    if (!KeepIndex) return;
    // Back in the order they stood in: the fields' order and nesting are as the
    // index has them, and only the offsets in these paragraphs moved. Otherwise
    // the index is rebuilt when next asked.
    if (FmMarkOrder(Doc, FirstPar, LastPar) == Order.Pars) {
        for (int32_t P = FirstPar; P <= LastPar; ++P) Doc.RebuildFieldIndexForPar(P);
        Doc.SetSwitch(dsFieldIndexStale, false);
    } else {
        Doc.SetSwitch(dsFieldIndexStale, true);
    }
}

} // namespace qv
