/*
 * Runs a document edit chosen by its kind number. The kind's body is looked up in a table filled
 * at run time and called while an operation records its steps; the operation then goes into the
 * undo history, is dropped when it holds nothing to keep, or is rolled back when the body throws.
 * One TEditCall carries the parameters in and the body's results out to the follow-ups. Follow-ups
 * start further edits through PerformEdit again, flagged as chained. The switch dsEditCommitted
 * tells callers how a run ended, and NextOperationName has to be set just before the edit it
 * names.
 */
#include "document/EditEntry.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/TocPages.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv {

namespace {

// Table value for a kind without a fixed name; EditOperationName turns it into 0.
constexpr uint8_t NoName = 255;

// The position in this list is the kind number, so an entry must not be moved or left out:
// FormatFont stands third and is kind 2, UpdateFields is kind 41.
const std::array<TEditKindInfo, EditKindCount> EditKinds = {{
    {1, false, "ChangePageParams"}, {5, false, "FormatParagraphs"}, {9, false, "FormatFont"},
    {9, false, "AdjustCharValue"}, {10, false, "PasteFormatBrush"}, {4, false, "ShrinkPageCount"},
    {6, false, "FormatTabs"}, {5, false, "ResetToStyleFormat"}, {5, false, "StepParagraphValue"},
    {7, false, "ApplyStyle"}, {7, false, "ApplyStyleListInfo"}, {27, false, "UpdateStyleFromSelection"},
    {15, true, "InsertStreamAtCaret"}, {15, true, "TypeText"}, {13, true, "Paste"},
    {13, true, "PasteIntoDocument"}, {20, true, "DeleteFragment"}, {15, true, "ReplaceRangeWithText"},
    {13, true, "CopyOrMoveRange"}, {24, true, "JoinParagraphs"}, {25, true, "SplitParagraphs"},
    {26, false, "SortParagraphs"}, {59, false, "MoveParagraphs"}, {28, false, "ChangeText"},
    {40, false, "ChangeDefaultLanguage"}, {41, false, "AutoCorrectTyped"}, {41, false, "AutoFormatRange"},
    {42, false, "FormatSectionFormat"}, {43, false, "InsertBookmark"}, {43, false, "RemoveBookmark"},
    {64, false, "InsertIndexEntry"}, {64, false, "InsertIndexEntries"}, {NoName, false, "SetFieldCode"},
    {44, false, "RemoveHyperlink"}, {45, false, "RemoveHyperlinksAtSelection"}, {44, false, "InsertHyperlink"},
    {44, false, "FormatHyperlinksAtSelection"}, {46, true, "GenerateTableOfContents"},
    {48, false, "RemoveTableOfContents"}, {47, true, "InsertEmptyFieldAtCaret"}, {47, true, "InsertFieldOfType"},
    {49, false, "UpdateFields"}, {48, false, "RemoveFields"}, {50, false, "ChangeSectionBreak"},
    {52, false, "ToggleSameAsPrevious"}, {42, false, "MergeSections"}, {16, true, "InsertSymbol"},
    {53, false, "SetSectionPageNumbers"}, {54, true, "InsertEnvelope"}, {57, false, "ChangeHyphenationOptions"},
    {49, false, "ChangeFieldProps"}, {58, false, "ApplyList"}, {58, false, "RemoveListFromSelection"},
    {58, false, "DeleteList"}, {58, false, "ApplyListCopyKeepingLevels"}, {58, false, "ConvertListNumbersToText"},
    {36, false, "ReducePictureColours"}, {58, false, "StepListNumberSize"}, {58, false, "ChangeListDefinition"},
    {60, true, "InsertNote"}, {60, false, "ConvertNotes"}, {62, true, "InsertTable"},
    {62, false, "AppendRowAtCaret"}, {62, false, "ApplyRowFormats"}, {62, true, "MergeCells"},
    {62, true, "SplitCells"}, {62, true, "SplitTable"}, {62, true, "DeleteCells"},
    {62, false, "DistributeRowsEvenly"}, {62, false, "DistributeColumnsEvenly"}, {62, true, "ApplyTableTracking"},
    {62, true, "InsertRows"}, {62, true, "InsertRows"}, {62, true, "InsertColumns"}, {62, true, "InsertColumns"},
    {62, true, "InsertCells"}, {41, false, "AdjustTableRows"}, {62, true, "ConvertTableToText"},
    {62, true, "ConvertTextToTable"}, {63, false, "ChangeDocProps"}, {64, false, "GenerateIndex"},
    {65, false, "LockSelection"}, {42, false, "SetNoteSeparator"}, {NoName, false, "BeginOvertypeMultiSelection"},
    {NoName, false, "InsertFastNavMarks"}, {36, false, "FormatShapes"}, {68, false, "FormatDropCaps"},
}};

// A static inside the function exists from the first call on, so units can register bodies in any
// start-up order. Empty slots are null, which means "not available".
std::array<TEditKindBody, EditKindCount>& EditKindBodies() {
    static std::array<TEditKindBody, EditKindCount> Bodies{};
    return Bodies;
}

// A missing or null parameter reads as 0, so choosing a name does not throw where Arg would.
uint8_t ParamByte(const TEditCall& Call, int32_t I) {
    const void* P = Call.RawArg(I);
    return P ? *static_cast<const uint8_t*>(P) : 0;
}

// The name a kind sets; some depend on a parameter.
uint8_t EditOperationName(uint8_t Kind, const TEditCall& Call) {
    switch (Kind) {
    case 7: return ParamByte(Call, 2) ? 9 : 5;
    case 8: return ParamByte(Call, 2) == 6 || ParamByte(Call, 2) == 7 ? 58 : 5;
    // The parameter picks one of a run of names: a byte of 0 gives 28, a byte of 3 gives 31.
    case 23: return uint8_t(28 + ParamByte(Call, 2));
    default: return EditKinds[Kind].Name == NoName ? 0 : EditKinds[Kind].Name;
    }
}

// Takes back what a failed edit changed: its own steps, newest first, then the
// operations that nested edits committed meanwhile.
void RollBackEdit(TDoc& Doc, TOperation& Operation, int32_t UndoMark) {
    // No operation is current during the rollback, so what it puts back is not recorded as new
    // steps.
    TOperationGuard Suspended(Doc, nullptr);
    auto UndoCommitsAbove = [&Doc](int32_t Floor) {
        for (; Doc.UndoIndex > Floor; --Doc.UndoIndex) Doc.UndoList[size_t(Doc.UndoIndex)]->Undo();
    };
    // Each mark pairs a step count with an undo index. A mark whose first is 1 lies between step 0
    // and step 1, so its commits are undone after step 1 and before step 0.
    const auto& Marks = Operation.NestedCommits;
    int32_t K = int32_t(Marks.size()) - 1;
    // Undoing the commits of one mark stops at the index the mark before it had reached, or at
    // UndoMark for the first. With UndoMark 4 and marks {1, 5} and {2, 6}, the second goes down to
    // 5 and the first to 4.
    auto FloorOf = [&](int32_t Mark) { return Mark > 0 ? Marks[size_t(Mark - 1)].second : UndoMark; };
    for (int32_t I = Operation.StepCount() - 1; I >= 0; --I) {
        for (; K >= 0 && Marks[size_t(K)].first > I; --K) UndoCommitsAbove(FloorOf(K));
        // The step is swapped back before it is destroyed, and the list shrinks in time with I, so
        // the last element is the step the loop has arrived at.
        Operation.Steps.back()->Swap();
        Operation.Steps.pop_back();
    }
    for (; K >= 0; --K) UndoCommitsAbove(FloorOf(K));
    UndoCommitsAbove(UndoMark);
    // The undone commits now lie above UndoIndex, where a redo would find parts of the failed
    // edit.
    Doc.DiscardRedoSteps();
    Doc.PostActions->Reset();
}

// Updates the fields of the given types inside Range as a chained edit of kind 41. The set is a
// bit field of 12 bytes, so a type must be below 96; type 37 becomes bit 5 of byte 4.
void ChainedTypeSetEdit(TDoc& Doc, uint8_t Name, const TDocRange& Range, std::initializer_list<uint8_t> Types) {
    if (!EditKindAvailable(41)) return;
    uint8_t Set[12] = {};
    for (uint8_t T : Types) Set[T / 8] = uint8_t(Set[T / 8] | (1 << (T % 8)));
    // Parameters travel as untyped writable pointers, so the constant range is passed as a local
    // copy that lives until the edit returns.
    TDocRange R = Range;
    Doc.NextOperationName = Name;
    Doc.PerformChainedEdit(41, {nullptr, &R, Set});
}

// The innermost field of a type at a position, with its range.
TField* EntryFieldAt(TDoc& Doc, int32_t Par, int32_t Offset, uint8_t Type, TDocRange& Range) {
    TDocPos P;
    // Callers may pass a caret offset minus one, which is -1 at a paragraph's start; it becomes 0.
    MakePos(Par, std::max(0, Offset), P);
    return Doc.FindFieldAt(P, &Range, Type, fkField);
}

void ChainedTypeSetEdit(TDoc& Doc, uint8_t Name, const TDocRange& Range, std::initializer_list<uint8_t> Types);

// Kind 37: the new table of contents shows the pages of its entries.
void TocFollowUp(TDoc& Doc) {
    TDocRange Toc;
    // Looking one character before the caret finds a table that ends right where the caret stands.
    TField* Field = EntryFieldAt(Doc, Doc.Caret.Par, Doc.Caret.Offset - 1, ftTOC, Toc);
    if (!EditKindAvailable(41) || !Field) return;
    // The pages are read before the first update, so that SettleTocPageNumbers can see whether
    // writing the numbers moved a heading.
    std::vector<int32_t> Read = TocTargetPages(Doc, *Field);
    Doc.GetFieldRange(*Field, Toc);
    ChainedTypeSetEdit(Doc, 46, Toc, {ftPageRef});
    SettleTocPageNumbers(Doc, Field, std::move(Read));
}

} // namespace

// Returns one page for each PAGEREF field that starts inside the table, in the order of
// FieldOrder, so that two results can be compared entry by entry. Unread, if given, receives the
// number of entries that still show "?" although their heading has a page.
std::vector<int32_t> TocTargetPages(TDoc& Doc, TField& Toc, int32_t* Unread) {
    if (Unread) *Unread = 0;
    TDocRange Range;
    Doc.GetFieldRange(Toc, Range);
    Doc.RebuildFieldIndex();
    std::vector<TField*> Refs, Targets;
    for (TField* F : Doc.FieldOrder) {
        if (F->Kind != fkField || F->FieldType != ftPageRef || !RangeContainsPos(F->Range.Start, Range)) continue;
        AnsiString Bookmark;
        ParsePageRefFieldCode(F->CodeText, nullptr, nullptr, Bookmark);
        Refs.push_back(F);
        Targets.push_back(Doc.FindBookmark(Bookmark));
    }
    // Laid out up to the last heading first, so that no page is read half made.
    int32_t LastPar = -1;
    for (TField* B : Targets)
        if (B) LastPar = std::max(LastPar, B->Range.Start.Par);
    if (LastPar >= 0) Doc.EnsureParLaidOut(LastPar);
    std::vector<int32_t> Pages;
    Pages.reserve(Targets.size());
    for (size_t I = 0; I < Targets.size(); ++I) {
        // An entry whose bookmark is not found keeps its place with UnsetInt32, so the list stays
        // in step with Refs.
        const int32_t Page = Targets[I] ? Doc.PageOfPos(Targets[I]->Range.Start) : UnsetInt32;
        if (Unread && Page != UnsetInt32 && Doc.GetMultiParRangeTextW(Refs[I]->Range, 0) == u"?") ++*Unread;
        Pages.push_back(Page);
    }
    return Pages;
}

// Read holds the pages seen before the last update. If it is {3, 5} and the headings are now on
// {4, 6}, the numbers are updated once more and {4, 6} becomes the new Read; a pass that finds {4,
// 6} again with no "?" left ends the work.
void SettleTocPageNumbers(TDoc& Doc, TField* Toc, std::vector<int32_t> Read) {
    if (!EditKindAvailable(41)) return;
    // Each pass reads the pages its predecessor's numbers made. A pass can only
    // move headings when an entry's line count changed, so three settle any table.
    for (int Pass = 0; Pass < 3 && Toc && Doc.FieldInDocument(Toc); ++Pass) {
        int32_t Unread = 0;
        std::vector<int32_t> Now = TocTargetPages(Doc, *Toc, &Unread);
        // Equal pages alone are not enough: an entry can still show "?" while its heading has not
        // moved.
        if (Now == Read && Unread == 0) return;
        TDocRange Range;
        Doc.GetFieldRange(*Toc, Range);
        ChainedTypeSetEdit(Doc, 46, Range, {ftPageRef});
        Read = std::move(Now);
    }
}

namespace {

// Kind 47: the page numbers of the sections concerned are evaluated.
void PageNumbersFollowUp(TDoc& Doc) {
    if (!EditKindAvailable(41)) return;
    TSection* First;
    TSection* Last;
    if (Doc.HasSelection()) {
        First = Doc.SectionOfPar(Doc.Selection->GetRange(0)->Start.Par);
        Last = Doc.SectionOfPar(Doc.Selection->LastRange->End.Par);
    } else {
        First = Last = Doc.SectionOfPar(Doc.Caret.Par);
    }
    if (!First || !Last) return;
    TDocRange Range;
    // Covers whole sections, from the start of the first to the last character of the last one. A
    // last paragraph of length 12 gives offset 11, an empty one gives 0.
    RangeFromOffsets(First->FirstPar, 0, Last->LastPar, std::max(0, Doc.ParLength(Last->LastPar) - 1), Range);
    ChainedTypeSetEdit(Doc, 53, Range, {ftPage, ftPageRef});
}

// Kinds that put new content at the caret (a bookmark, an index entry, a link, a
// table of contents or index, a field, a symbol, an envelope, a note). Nothing a
// row-end paragraph holds is on any page, so with no selection a caret there
// first steps off it, as it does for typed text.
bool InsertsAtCaret(uint8_t Kind) {
    switch (Kind) {
    case 28: case 30: case 35: case 37: case 39: case 40: case 46: case 48: case 59: case 80: return true;
    default: return false;
    }
}

void StepCaretOffRowEnd(TDoc& Doc) {
    if (Doc.HasSelection() || !Doc.IsRowEnd(Doc.Caret.Par)) return;
    Doc.SkipRowEndAtCaret();
    // PerformEdit has already stored the old caret as the one to restore, so the new place must
    // replace it.
    Doc.CurrentPostActions().CaretAfter = Doc.Caret;
}

// Runs only after a commit, when the edit's own operation is already in the history; the edits
// started here become operations of their own.
void FollowUpsAfterCommit(TDoc& Doc, uint8_t Kind, TEditCall& Call) {
    switch (Kind) {
    case 37:
        if (Call.EntryCount > 0) TocFollowUp(Doc);
        break;
    case 47: PageNumbersFollowUp(Doc); break;
    case 2:
    case 24: Doc.RestartSpellScan(); break;
    case 40:
        if (Call.CreatedField && EditKindAvailable(41)) {
            TDocRange Range;
            Doc.GetFieldRange(*Call.CreatedField, Range);
            ChainedTypeSetEdit(Doc, 47, Range, {Call.CreatedField->FieldType});
            // The update can change the length of the field's result, so the range is read again
            // before its end is used.
            Doc.GetFieldRange(*Call.CreatedField, Range);
            // The newest operation gets the same end position as the caret below, so the recorded
            // caret and the visible one agree.
            if (TOperation* Newest = Doc.NewestOperation()) Newest->CaretAfter = Range.End;
            Doc.MoveCaretTo(Range.End.Par, Range.End.Offset, 0, 0x7FFFFFFF);
        }
        break;
    case 46:
        if (EditKindAvailable(2)) {
            const uint32_t Flags = EditFlagsOption();
            // The option is not part of the document and outlasts this edit, so bit 0x80 is put
            // back both after a normal return and after an exception.
            SetEditFlagsOption(Flags & ~0x80u);
            try {
                TDocRange None{};
                uint8_t FormatFlags = 0;
                Doc.NextOperationName = 16;
                // Gives the selection the character format that was saved before the symbol went
                // in.
                Doc.PerformChainedEdit(2, {Doc.Selection.get(), &None, &Call.SavedSelectionFormat, &FormatFlags});
            } catch (...) {
                SetEditFlagsOption(Flags);
                throw;
            }
            SetEditFlagsOption(Flags);
        }
        break;
    default: break;
    }
}

// Runs whether or not anything was committed, but not after an exception. The painting hold is
// already lifted, so these cases may paint and open boxes.
void FollowUpsAlways(TDoc& Doc, uint8_t Kind, TEditCall& Call) {
    switch (Kind) {
    case 2:
    case 3:
    case 7:
        if (Doc.Switch(dsCaretFormatChanged)) RequestUIUpdate();
        break;
    case 5:
        if (!Call.PageCountShrunk) {
            Doc.Paint(nullptr, nullptr);
            ShowInfoBox("Cannot shrink page count.");
        }
        break;
    case 21: {
        if (!Call.ParagraphsSorted) break;
        std::vector<int32_t> Duplicates;
        const int32_t First = Call.Arg<int32_t>(0), Last = Call.Arg<int32_t>(1);
        // Sorting has put equal texts side by side, so comparing neighbours is enough. The first
        // of each group is left out: with the same text in paragraphs 4, 5 and 6, the list holds 5
        // and 6.
        for (int32_t P = First + 1; P <= Last && P < Doc.ParCount(); ++P) {
            const TMemory& A = Doc.Pars[size_t(P - 1)]->TextBytes();
            const TMemory& B = Doc.Pars[size_t(P)]->TextBytes();
            // Only the bytes of the text count, so two paragraphs that differ just in format are
            // duplicates, and so are two empty ones.
            if (A.Size == B.Size && std::memcmp(A.Data, B.Data, size_t(A.Size)) == 0) Duplicates.push_back(P);
        }
        if (Duplicates.empty() ||
            !AskOptionalConfirmation("The current selection includes several paragraphs with identical text. Would "
                                     "you like Quenvale to select all the duplicate items?",
                                     43))
            break;
        Doc.MoveCaretTo(Duplicates.front(), 0, 0, 0x7FFFFFFF);
        // The ranges must exist before the loop fills them, and normalizing has to wait until the
        // last one is set.
        Doc.Selection->SetRangeCount(int32_t(Duplicates.size()));
        for (size_t I = 0; I < Duplicates.size(); ++I)
            RangeFromOffsets(Duplicates[I], 0, Duplicates[I], Doc.ParLength(Duplicates[I]), *Doc.Selection->GetRange(int32_t(I)));
        Doc.NormalizeSelection();
        Doc.SelectionChanged();
        RequestUIUpdate();
        Doc.Paint(nullptr, nullptr);
        break;
    }
    case 38: Doc.OfferTocBookmarkRemoval(Call.TocBookmarks); break;
    case 37:
        if (Call.EntryCount == 0)
            ShowInfoBox("Quenvale found no paragraph associated with \"Heading\" styles in this document.\r"
                        "The Table Of Contents for this document could not be created.\r\r"
                        "Note: Quenvale scans for \"Heading\" styles starting from current cursor position\r"
                        "down to end of documents, or till another Table Of Contents is encountered.\r"
                        "You might need to re-position the cursor to a proper location,\r"
                        "or create \"Heading\" style associations for this document.");
        break;
    default: break;
    }
}

} // namespace

// Returns the old body so that an override can put it back; a null Body empties the slot. A kind
// beyond the table is ignored and also returns null.
TEditKindBody RegisterEditKind(uint8_t Kind, TEditKindBody Body) {
    // The engine installs its own kinds when it starts; an override made before
    // the first document must find them there to give them back.
    InitDocumentEngine();
    if (Kind >= EditKindCount) return nullptr;
    TEditKindBody Previous = EditKindBodies()[Kind];
    EditKindBodies()[Kind] = Body;
    return Previous;
}

// Starting the engine first lets this be asked before any document exists, when the engine's own
// kinds would still be absent.
bool EditKindAvailable(uint8_t Kind) {
    InitDocumentEngine();
    return Kind < EditKindCount && EditKindBodies()[Kind] != nullptr;
}

const TEditKindInfo& EditKindInfo(uint8_t Kind) {
    static const TEditKindInfo Beyond{0, false, "nothing"};
    return Kind < EditKindCount ? EditKinds[Kind] : Beyond;
}

bool RunEditKindInOperation(TDoc& Doc, uint8_t Kind, std::initializer_list<void*> Params) {
    const TEditKindBody Body = Kind < EditKindCount ? EditKindBodies()[Kind] : nullptr;
    if (!Body || !Doc.CurrentOperation) return false;
    // An empty list gives a HighIndex of -1, for which RawArg returns null at every index. The
    // body's steps join the outer operation, and this Call ends here, so no follow-up of the kind
    // runs.
    TEditCall Call{Doc, Params.begin(), int32_t(Params.size()) - 1, *Doc.CurrentOperation};
    Body(Call);
    return true;
}

void TDoc::PerformEdit(uint8_t Kind, std::initializer_list<void*> Params) {
    PerformEdit(Kind, Params.begin(), int32_t(Params.size()) - 1);
}

void TDoc::PerformChainedEdit(uint8_t Kind, std::initializer_list<void*> Params) {
    PerformEdit(Kind, Params);
    // Without this test a chained edit that committed nothing would flag the unrelated operation
    // that happens to be newest.
    if (Switch(dsEditCommitted)) {
        if (TOperation* Newest = NewestOperation()) Newest->Flags |= ofChained;
    }
    // The edit that started the chain has been committed, so the switch must say so again even if
    // the chained one recorded nothing.
    SetSwitch(dsEditCommitted, true);
}

// HighIndex is the index of the last parameter, -1 for none, and the parameters must stay valid
// until the return. On an exception from the body, the document, caret and selection are put back
// and the exception goes on to the caller.
void TDoc::PerformEdit(uint8_t Kind, void* const* Params, int32_t HighIndex) {
    // A kind whose unit is not there fails before anything is touched.
    const TEditKindBody Body = Kind < EditKindCount ? EditKindBodies()[Kind] : nullptr;
    if (Kind < EditKindCount && !Body)
        throw Exception(std::string("The edit \"") + EditKinds[Kind].Routine + "\" is not available.");

    auto Operation = std::make_unique<TOperation>(*this, 0);
    TEditCall Call{*this, Params, HighIndex, *Operation};
    {
        TCriticalChangeGuard Critical(*this);
        SetSwitch(dsEditRunning, true);
        SetSwitch(dsHoldPainting, true);
        SetSwitch(dsEditCommitted, false);
        SetSwitch(dsMessageShownInEdit, false);
        if (!Switch(dsMarginSelection)) SetSwitch(dsWholeParSelection, false);
        // Only the outermost edit sets these defaults; a nested one would overwrite what the outer
        // edit has already asked for.
        if (OperationStack.empty()) {
            // Unless a kind says otherwise, caret and selection stay where they are.
            PostActions->CaretAfter = Caret;
            PostActions->SelectionAfter->AssignMemory(*Selection);
        }
        // Edits nested in the body can commit and raise UndoIndex; this mark tells the rollback
        // which commits are theirs.
        const int32_t UndoMark = UndoIndex;
        {
            TOperationGuard Recording(*this, Operation.get());
            try {
                if (Kind < EditKindCount) {
                    Operation->NameIndex = EditOperationName(Kind, Call);
                    if (EditKinds[Kind].RecordsPosition) SetSwitch(dsRecordsEditPosition, true);
                    if (Kind == 23) SetSwitch(dsHoldPainting, false);
                    if (Kind == 46) Call.SavedSelectionFormat = SelectionCharFormat;
                    if (Kind == 38) {
                        // Collected before the body runs, because afterwards the table's field is
                        // no longer there to be searched.
                        const TDocPos At = HasSelection() ? Selection->GetRange(0)->Start : Caret;
                        TDocRange Toc;
                        if (TField* F = EntryFieldAt(*this, At.Par, At.Offset, ftTOC, Toc)) Call.TocBookmarks = CollectTocBookmarks(*F);
                    }
                    if (Kind == 80) Call.IndexEntriesBefore = IndexEntrySnapshot();
                    if (InsertsAtCaret(Kind)) StepCaretOffRowEnd(*this);
                    if (Kind == 12 || Kind == 13) UpdateTypingFormats(Caret, false);
                    if (Kind == 16 && !ShapeSelection.empty()) PaginateAll();
                    // The switches some kinds hold while their routine runs.
                    const uint8_t Held = Kind == 14 ? dsPasteRunning : Kind == 15 ? dsVizoPaste : Kind == 16 ? dsDeleting : 0;
                    if (Held) PushStateOn(Held);
                    // Pops the held switch however the body ends. On an exception this happens
                    // before the handler below, so the rollback runs without it.
                    struct TPopHeld {
                        TDoc& Doc;
                        bool Active;
                        ~TPopHeld() {
                            if (Active) Doc.PopState();
                        }
                    } PopHeld{*this, Held != 0};
                    Body(Call);
                }
            } catch (...) {
                // Recording has to end before the rollback, which changes the document itself.
                Recording.End();
                SetSwitch(dsRecordsEditPosition, false);
                RollBackEdit(*this, *Operation, UndoMark);
                // The caret and the selection go back where they were too: the
                // edit may have moved them before it found it could not go on.
                const bool Moved = !SamePos(Caret, Operation->CaretBefore) ||
                                   !Selection->SameRanges(*Operation->SelectionBefore);
                Caret = Operation->CaretBefore;
                if (Moved) {
                    Selection->AssignMemory(*Operation->SelectionBefore);
                    SelectionChanged();
                }
                Critical.Recovered();
                // The exception leaves before the common clearing further down, so the switches
                // are cleared here too; otherwise painting would stay held.
                for (uint8_t Id : {dsEditRunning, dsPaintedInEdit, dsHoldPainting}) SetSwitch(Id, false);
                throw;
            }
        }
        SetSwitch(dsRecordsEditPosition, false);
        if (!Operation->Steps.empty() && !Switch(dsHeadless)) {
            {
                // The second condition keeps the switch on when it was on already, even if the
                // body did not ask for it.
                TStateSwitchGuard KeepView(*this, dsKeepView, Call.NoScroll || Switch(dsKeepView));
                PostEditUpdate();
            }
            // A waiting name replaces the kind's own and is used up by this commit: a page number
            // update chained to a new table of contents is named 46 instead of 49.
            if (NextOperationName != 255) {
                Operation->NameIndex = NextOperationName;
                NextOperationName = 255;
            }
            // Ownership passes on here and Operation is empty afterwards, which is why later code
            // goes through NewestOperation.
            CommitOperation(std::move(Operation));
            SetSwitch(dsEditCommitted, true);
            SetSwitch(dsKeyboardLayoutChanged, false);
            FollowUpsAfterCommit(*this, Kind, Call);
            // Set a second time because a follow-up edit begins by clearing it.
            SetSwitch(dsEditCommitted, true);
        } else {
            // Nothing to keep: no steps, or a document without a window keeps no history.
            Operation.reset();
            // Without a window no post-edit update lays the edited pages out again:
            // they go, and the next pagination places their paragraphs anew (a
            // paragraph whose lines the edit dropped would be missing from them).
            if (Switch(dsHeadless) && OperationStack.empty() && PostActions->FirstPage != UnsetInt32) {
                if (PostActions->FirstPage < PageCount()) Paginate(PostActions->FirstPage, PostActions->FirstPage - 1);
                PostActions->FirstPage = UnsetInt32;
            }
        }
    }
    for (uint8_t Id : {dsEditRunning, dsPaintedInEdit, dsHoldPainting}) SetSwitch(Id, false);
    FollowUpsAlways(*this, Kind, Call);
    // Comes last because it starts whole edits of kind 80, which need this one to be finished.
    if (Kind == 80) RerunIndexUntilStable(Call);
}

namespace {
// Above 0 while an index is being rebuilt. The reruns pass through PerformEdit and arrive at
// RerunIndexUntilStable again, where this count turns them back.
int32_t IndexRerunDepth = 0;
}

// An index that grows can move its own entries to other pages: it is built again,
// chained, until the page numbers stay (or MaxEditRepetitions runs have been made).
void TDoc::RerunIndexUntilStable(TEditCall& Call) {
    if (IndexRerunDepth > 0) return;
    ++IndexRerunDepth;
    struct TDepth {
        ~TDepth() { --IndexRerunDepth; }
    } Depth;
    std::vector<TIndexEntryInfo> Before = std::move(Call.IndexEntriesBefore);
    // The build that led here counts as the first run, so a limit of 5 allows four more.
    for (int32_t Run = 1; Run < MaxEditRepetitions; ++Run) {
        std::vector<TIndexEntryInfo> After = IndexEntrySnapshot();
        // Stops when no entry changed its text or page, or when the last run committed nothing and
        // another would bring nothing new.
        if (After == Before || !Switch(dsEditCommitted)) break;
        // Goes to the last character of the paragraph before the caret: from paragraph 8, with 20
        // characters in paragraph 7, to offset 19 there. In paragraph 0 it stays in that
        // paragraph.
        MoveCaretTo(std::max(0, Caret.Par - 1), std::max(0, ParLength(std::max(0, Caret.Par - 1)) - 1), 0, 0x7FFFFFFF);
        Before = std::move(After);
        PerformEdit(80, Call.Params, Call.HighIndex);
        if (Switch(dsEditCommitted))
            if (TOperation* Newest = NewestOperation()) Newest->Flags |= ofChained;
    }
    Paint(nullptr, nullptr);
}

std::vector<TIndexEntryInfo> TDoc::IndexEntrySnapshot() {
    // Pages and field positions have to be up to date before they are read, since the snapshots
    // are compared for equality.
    PaginateAll();
    RebuildFieldIndex();
    std::vector<TField*> Entries;
    for (const auto& F : Fields)
        if (F->Kind == fkField && F->FieldType == ftXE) Entries.push_back(F.get());
    // Sorting by position gives two snapshots the same order wherever the fields are stored.
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const TField* A, const TField* B) { return ComparePos(A->Range.Start, B->Range.Start) < 0; });
    std::vector<TIndexEntryInfo> Out;
    for (TField* F : Entries) {
        TDocPos At = F->Range.Start;
        // Works on a copy of the position, so filling in its page leaves the field's own range
        // alone.
        LocatePos(At, 0);
        Out.push_back(TIndexEntryInfo{F->CodeText, At.Page});
    }
    return Out;
}

// Gathers the bookmarks the table's entries link to and those that start exactly where the table
// starts. Add skips nulls and repeats, so two entries for one heading give one bookmark.
std::vector<TField*> TDoc::CollectTocBookmarks(TField& Toc) {
    std::vector<TField*> Out;
    TDocRange Range;
    GetFieldRange(Toc, Range);
    auto Add = [&Out](TField* B) {
        if (B && std::find(Out.begin(), Out.end(), B) == Out.end()) Out.push_back(B);
    };
    for (const auto& F : Fields) {
        if (F->Kind == fkField && F->FieldType == ftHyperlink && RangeContainsPos(F->Range.Start, Range)) {
            AnsiString Address, Bookmark;
            ParseHyperlinkFieldCode(F->CodeText, Address, Bookmark, nullptr);
            // A link that has an address is passed over; only links made of a bookmark name alone
            // count.
            if (Address.empty() && !Bookmark.empty()) Add(FindBookmark(Bookmark));
        }
    }
    for (TField* B : Bookmarks)
        if (SamePos(B->Range.Start, Range.Start)) Add(B);
    return Out;
}

void TDoc::OfferTocBookmarkRemoval(const std::vector<TField*>& List) {
    if (List.empty() || !EditKindAvailable(29)) return;
    if (!AskOptionalConfirmation("Quenvale is removing a Table of Contents.\r\rWould you like the corresponding "
                                 "bookmarks to be removed too?",
                                 16))
        return;
    for (TField* B : List) {
        AnsiString Name = WideToAnsi(B->CodeText);
        // Set in each round, because every commit uses the name up; 48 is also the name of the
        // table's own removal.
        NextOperationName = 48;
        PerformChainedEdit(29, {&Name});
    }
}

} // namespace qv
