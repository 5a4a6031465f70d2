// The find, selection, undo and text commands of the editing group.
#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/CommandBarParts.h"
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"
#include "commands/ToolsCommands.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "foundation/DialogSupport.h"
#include "foundation/Options.h"
#include "layout/Box.h"
#include "shell/Sounds.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// The numbers are handed unchanged to PlayEventSound, and undo all and redo all reuse the sounds
// of the single steps.
constexpr int32_t EsSoundOverwrite = 2520, EsSoundUndo = 2540, EsSoundRedo = 2560;
constexpr uint32_t EsEditTakeFindTextBit = 0x8;
constexpr uint32_t EsEditFindPanelBit = 0x200000;
// Counted in units of the WideString, not in characters on screen. A longer selection yields no
// find text at all instead of a shortened one.
constexpr int32_t EsMaxFindText = 64;

// Stores the reason in the command manager and returns false, so that a check can refuse in one
// return statement. The first failing test decides which reason is kept, which makes the order of
// the tests in the checks below matter.
bool EsRefuse(uint8_t Reason) {
    CommandManager().SetReason(Reason);
    return false;
}

// The Highlight, Font Colour and Format Brush modes format a new selection as
// the table selections and a mouse selection do.
void EsApplyMouseMode(TDoc& Doc) {
    // ApplyMouseModeFormat takes no document, so this one is made the current document for the
    // length of the call.
    TCurrentDocScope Current(&Doc);
    ApplyMouseModeFormat();
}

// With several ranges no single start can stand for the selection, so the caret is used, just as
// it is without a selection.
TDocPos EsPosition(TDoc& Doc) { return Doc.HasSingleSelection() ? Doc.Selection->GetRange(0)->Start : Doc.Caret; }

// The laid-out line holding the position (its start and length); the whole
// paragraph when the paragraph has no lines.
void EsLineAt(TDoc& Doc, const TDocPos& Pos, int32_t& Start, int32_t& Length) {
    // The lines are read below, so the paragraph has to be laid out first. The whole paragraph is
    // set as the answer before the search and stays when no line is found.
    Doc.EnsureParLaidOut(Pos.Par);
    Start = 0;
    Length = Doc.ParLength(Pos.Par);
    const TPar* Par = Doc.Par(Pos.Par);
    if (!Par) return;
    const TLine* Found = nullptr;
    for (const TLine* Line : Par->Lines)
        if (Line && Pos.Offset >= Line->StartOffset && Pos.Offset < Line->StartOffset + Line->Length) Found = Line;
    // A position at or past the end of the last line matches none in the loop, so it counts as
    // being on the last line.
    if (!Found && !Par->Lines.empty() && Par->Lines.back()) Found = Par->Lines.back();
    if (Found) {
        Start = Found->StartOffset;
        Length = Found->Length;
    }
}

// The first and last text lines of the page that holds the position.
bool EsPageRange(TDoc& Doc, const TDocPos& Pos, TDocRange& Out) {
    const int32_t PageIndex = Doc.PageOfPos(Pos);
    // A position without a page, or a page index outside the list, gives false and leaves Out
    // untouched.
    if (PageIndex == UnsetInt32 || PageIndex < 0 || PageIndex >= int32_t(Doc.PageList.size())) return false;
    const TPage* Page = Doc.PageList[size_t(PageIndex)];
    if (!Page) return false;
    // Only lines of the main story count, so a page that holds none has no range. The callers then
    // leave the selection as it was.
    const TLine* First = Page->FirstLine(StoryBit(stMain));
    const TLine* Last = Page->LastLine(StoryBit(stMain));
    if (!First || !Last || !First->Par || !Last->Par) return false;
    RangeFromOffsets(First->Par->Index, First->StartOffset, Last->Par->Index, Last->StartOffset + Last->Length, Out);
    return true;
}

// Starts from EsPosition, so with a single selection the unit around its start is selected, not
// the one around the caret. A case that finds nothing leaves the present selection alone.
void EsSelect(TDoc& Doc, int32_t Id) {
    TDocPos Pos = EsPosition(Doc);
    bool CaretToStart = false;
    switch (Id) {
    case 3760: {
        const int32_t Length = Doc.ParLength(Pos.Par);
        // At the paragraph's end there may be no word under the position, so it steps back by one.
        // With a Length of 6, offset 5 becomes 4; if no word is found there, 4 still passes the
        // Length - 2 test and offset 3 is tried. The tests for offsets above 0 keep an empty
        // paragraph from going negative.
        if (Pos.Offset >= Length - 1 && Pos.Offset > 0) --Pos.Offset;
        TDocSpan Word = Doc.GetWordAt(Pos);
        if (Word.Count == 0 && Pos.Offset >= Length - 2 && Pos.Offset > 0) {
            --Pos.Offset;
            Word = Doc.GetWordAt(Pos);
        }
        if (Word.Count > 0)
            Doc.SelectRange(Word.Pos.Par, Word.Pos.Offset, Word.Pos.Par, Word.Pos.Offset + Word.Count, 0);
        break;
    }
    case 3780: {
        int32_t Start = 0, Length = 0;
        EsLineAt(Doc, Pos, Start, Length);
        Doc.SelectRange(Pos.Par, Start, Pos.Par, Start + Length, 0);
        CaretToStart = true;
        break;
    }
    case 3785: {
        const TDocRange Sentence = Doc.GetSentenceAt(Pos);
        if (!IsRangeEmpty(Sentence))
            Doc.SelectRange(Sentence.Start.Par, Sentence.Start.Offset, Sentence.End.Par, Sentence.End.Offset, 0);
        break;
    }
    case 3800:
        Doc.SelectRange(Pos.Par, 0, Pos.Par, Doc.ParLength(Pos.Par), 0);
        CaretToStart = true;
        break;
    case 3805: {
        TDocRange Page;
        if (EsPageRange(Doc, Pos, Page)) {
            Doc.SelectRange(Page.Start.Par, Page.Start.Offset, Page.End.Par, Page.End.Offset, 0);
            CaretToStart = true;
        }
        break;
    }
    case 3810: {
        TSection* Section = Doc.SectionOfPar(Pos.Par);
        if (!Section) break;
        // Runs from the start of the section's first paragraph to the full length of its last one,
        // wherever in the section the position lies.
        Doc.SelectRange(Section->FirstPar, 0, Section->LastPar, Doc.ParLength(Section->LastPar), 0);
        CaretToStart = true;
        break;
    }
    default: break;
    }
    if (Doc.HasSelection() || CaretToStart) {
        if (Doc.HasSelection()) Doc.CaretToSelectionStart();
    }
    // These two steps also run when the case above found nothing to select.
    Doc.UpdateWordHighlight();
    EsApplyMouseMode(Doc);
}

// Join paragraphs: one range over two paragraphs or more, in one cell and one note.
bool EsJoinCheck(TDoc& Doc) {
    // This test comes before the others because GetRange(0) below needs a range to exist.
    if (!Doc.HasSelection()) return EsRefuse(7);
    if (Doc.Selection->RangeCount() > 1) return EsRefuse(11);
    const TDocRange R = *Doc.Selection->GetRange(0);
    if (R.Start.Par == R.End.Par) return EsRefuse(12);
    const bool StartInTable = Doc.IsTablePar(R.Start.Par), EndInTable = Doc.IsTablePar(R.End.Par);
    if (StartInTable != EndInTable) return EsRefuse(13);
    if (StartInTable) {
        TDocRange Cell;
        // The start lies in this cell by definition, so only the end has to be compared. A range
        // that runs on into a later cell is refused with the same reason as one that is half
        // inside a table.
        Doc.GetCellRange(R.Start.Par, Cell);
        if (R.End.Par > Cell.End.Par) return EsRefuse(13);
    }
    const int32_t Story = Doc.StoryOfPar(R.Start.Par);
    if (Story == stFootnotes || Story == stEndnotes) {
        // The start of each end paragraph is looked up for its note field. Two different fields
        // mean that the range runs from one note into another, and paragraphs of separate notes
        // are not joined.
        TDocPos A, B;
        MakePos(R.Start.Par, 0, A);
        MakePos(R.End.Par, 0, B);
        TField* First = Doc.FindFieldAt(A, nullptr, 255, fkNoteText);
        TField* Last = Doc.FindFieldAt(B, nullptr, 255, fkNoteText);
        if (First != Last) return EsRefuse(15);
    }
    if (SelectionHasObjects(Doc)) return EsRefuse(108);
    return true;
}

// Stricter than EsJoinCheck: a table paragraph anywhere in the range refuses, even when all lie in
// one cell, and so does a range in a note.
bool EsSortCheck(TDoc& Doc) {
    if (!Doc.HasSelection()) return EsRefuse(7);
    // Hidden paragraphs are looked for in every range before the ranges are counted, so reason 107
    // wins over 11 when both apply.
    for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
        const TDocRange& R = *Doc.Selection->GetRange(I);
        for (int32_t P = R.Start.Par; P <= R.End.Par; ++P)
            if (Doc.IsParHidden(P)) return EsRefuse(107);
    }
    if (Doc.Selection->RangeCount() > 1) return EsRefuse(11);
    const TDocRange R = *Doc.Selection->GetRange(0);
    if (R.Start.Par == R.End.Par) return EsRefuse(12);
    for (int32_t P = R.Start.Par; P <= R.End.Par; ++P)
        if (Doc.IsTablePar(P)) return EsRefuse(13);
    const int32_t Story = Doc.StoryOfPar(R.Start.Par);
    if (Story == stFootnotes || Story == stEndnotes) return EsRefuse(14);
    TDocRange Whole;
    // The range is widened to full paragraphs, because a sort moves them whole even when the
    // selection starts or ends in mid-paragraph.
    RangeFromOffsets(R.Start.Par, 0, R.End.Par, Doc.ParLength(R.End.Par), Whole);
    std::vector<TField*> Fields;
    // The index is rebuilt before the query so that the ranges compared below are current.
    Doc.RebuildFieldIndex();
    Doc.GetFieldsInRange(Whole, Fields);
    for (TField* F : Fields) {
        if (F->Kind != fkField && F->Kind != fkBookmark) continue;
        // A field or bookmark that crosses a paragraph end would be torn apart.
        const bool Crosses = F->Range.Start.Par != F->Range.End.Par;
        // Both comparisons are strict, so a field that only touches the range does not count. For
        // paragraphs 3 to 5, a bookmark from paragraph 2 to offset 4 of paragraph 3 crosses and
        // overlaps and is refused; one that ends at offset 0 of paragraph 3 passes.
        const bool Overlaps = ComparePos(F->Range.End, Whole.Start) > 0 && ComparePos(F->Range.Start, Whole.End) < 0;
        if (Crosses && Overlaps) return EsRefuse(17);
    }
    for (int32_t P = R.Start.Par; P <= R.End.Par; ++P) {
        const TPar* Par = Doc.Par(P);
        if (!Par) continue;
        // Any page, column or section break within the paragraphs refuses, since it would travel
        // with its paragraph to another place.
        for (int32_t O = 0; O < Par->Length(); ++O) {
            const uint8_t C = Par->CharAt(O);
            if (C == tcPageBreak || C == tcColumnBreak || C == tcSectionBreak) return EsRefuse(18);
        }
    }
    if (SelectionHasObjects(Doc)) return EsRefuse(108);
    return true;
}

// Normalizes before reading, so the range comes from the tidied selection. Without a selection it
// returns an empty range at the caret, and the callers then get the caret's paragraph as both
// first and last.
void EsNormalizedFirstRange(TDoc& Doc, TDocRange& Out) {
    Doc.NormalizeSelection();
    Out = Doc.HasSelection() ? *Doc.Selection->GetRange(0) : TDocRange{Doc.Caret, Doc.Caret};
}

void EsTransform(TDoc& Doc, uint8_t Mode, uint8_t LayoutChoice) {
    uint8_t Flags = 2;
    TLayoutChoice Choice;
    Choice.Choice = LayoutChoice;
    // The edit gets its own copy of the selected ranges, so a change of the live selection during
    // the edit does not alter its input.
    TPooledFragment Ranges(CloneFragment(*Doc.Selection));
    // The arguments are matched by position and passed as addresses of locals, which end with this
    // function. Only mode 0 carries a layout choice (0 for 3940, 1 for 3960); the other modes pass
    // null in that place.
    Doc.PerformEdit(23, {Ranges.get(), nullptr, &Mode, &Flags, Mode == 0 ? static_cast<void*>(&Choice) : nullptr});
}

void EsOpenFind(TDoc* Doc, int32_t Page) {
    auto& Show = EditUnitServices().ShowFindReplace;
    if (!Show) return;
    WideString Text;
    // Doc is tested first because the window can be opened without a document. Objects in the
    // selection or a switched-off option also leave the window without a text.
    const bool Take = Doc && (Options.Edit.Flags & EsEditTakeFindTextBit) && !SelectionHasObjects(*Doc) &&
                      FindTextFromDocument(*Doc, Text);
    // Text is a local, so the pointer is good only during this call; the receiver has to copy what
    // it wants to keep.
    Show(Page, Take ? &Text : nullptr);
}

class TEditSelectUnit : public TEditCommandUnit {
public:
    // Must stay in step with Execute: an id missing here is not claimed by this unit, even if
    // Execute has a case for it.
    bool Handles(int32_t Id) const override {
        switch (Id) {
        case 3640: case 3641: case 3645: case 3646: case 3647: case 3648: case 3649: case 3670: case 3671:
        case 3672: case 3675: case 3676: case 3720: case 3740: case 3745: case 3760: case 3780: case 3785:
        case 3800: case 3805: case 3810: case 3820: case 3840: case 3860: case 3880: case 3900: case 3920:
        case 3925: case 3930: case 3931: case 3935: case 3936: case 3940: case 3960: case 3980: case 4000:
        case 4020: case 4025: case 4030: case 4040: case 4120:
            return true;
        default: return false;
        }
    }

    // The first switch deals with the ids that depend on the shell's services or need just a plain
    // check. The rest go on to the second switch, which may use Doc freely because null is turned
    // away in between.
    bool IsEnabled(TDoc* Doc, int32_t Id) override {
        TEditUnitServices& S = EditUnitServices();
        switch (Id) {
        case 3640: case 3641: case 3645: case 3646: case 3647: case 3648: case 3670: case 3671: case 3672:
        case 3676:
            // The find and replace window is not part of this version yet.
            if (!S.ShowFindReplace) return EsRefuse(drNotAvailableYet);
            if (!Doc) return false;
            // Opening the window needs a document but not the general editing check that the other
            // find commands go through.
            if (Id == 3640 || Id == 3641) return true;
            // Whole words cannot be asked together with wildcards.
            if (Id == 3670 && CheckedStateHooks().Setting && CheckedStateHooks().Setting("FindWildcards") != 0)
                return EsRefuse(0);
            return EditDefaultCheck(Doc);
        case 3720:
            if (!S.SetOverwriteMode) return EsRefuse(drNotAvailableYet);
            return EditDefaultCheck(Doc);
        case 3740: return Doc != nullptr;
        case 3649: case 3675: case 3745: case 3760: case 3780: case 3785: case 3800: case 3820: case 3935:
        case 3936: case 3940: case 3960: case 4120:
            return EditDefaultCheck(Doc);
        default: break;
        }
        if (!Doc) return false;
        switch (Id) {
        case 3805: case 3810:
            if (Doc->EditedHeaderFooter) return EsRefuse(24);
            if (Doc->SelectionInNotes()) return EsRefuse(25);
            if (SelectionHasObjects(*Doc)) return EsRefuse(108);
            // A page can be selected only in view mode 0; selecting a section (3810) has no such
            // condition.
            if (Id == 3805 && Doc->ViewMode != 0) return EsRefuse(3);
            return true;
        case 3840: case 3880:
            // UndoIndex points at an entry of UndoList, and a negative index means there is
            // nothing left to undo.
            if (Doc->UndoIndex < 0) return EsRefuse(5);
            return true;
        case 3860: case 3900:
            // With three entries, index 2 refuses a redo and index 1 allows it. The size is cast
            // to a signed number before the subtraction, so an empty list gives -1 and not a huge
            // unsigned value.
            if (Doc->UndoIndex >= int32_t(Doc->UndoList.size()) - 1) return EsRefuse(6);
            return true;
        case 3920: return EsJoinCheck(*Doc);
        case 3925:
            // No selection is required here, unlike for 3920: Execute falls back on the caret's
            // paragraph. Several ranges are refused because only the first would be used.
            if (Doc->Selection->RangeCount() > 1) return EsRefuse(11);
            return EditDefaultCheck(Doc);
        case 3930: case 3931: return EsSortCheck(*Doc);
        case 3980: case 4000: case 4020: case 4025: case 4030: case 4040:
            if (SelectionHasObjects(*Doc)) return EsRefuse(108);
            if (!Doc->HasSelection()) return EsRefuse(7);
            return true;
        default: return EditDefaultCheck(Doc);
        }
    }

    // The first switch holds the commands that can do their work without a document, so they come
    // before the null test. Everything after that test uses Doc directly.
    void Execute(TDoc* Doc, int32_t Id) override {
        TEditUnitServices& S = EditUnitServices();
        switch (Id) {
        case 3640: EsOpenFind(Doc, 0); return;
        case 3641: EsOpenFind(Doc, 1); return;
        case 3645: case 3646: case 3647: case 3648:
            // Without an installed find command the window opens instead: 3645 and 3647 on page 0,
            // 3646 and 3648 on page 1.
            if (S.RunFindCommand) S.RunFindCommand(Doc, Id - 3645);
            else EsOpenFind(Doc, Id == 3645 || Id == 3647 ? 0 : 1);
            return;
        case 3670: case 3671: case 3672:
            if (S.ToggleFindOption) S.ToggleFindOption(Id == 3670 ? 2 : Id == 3671 ? 1 : 8);
            RequestUIUpdate();
            return;
        case 3676:
            // The window instead of the pane, this once.
            Options.Edit.Flags &= ~EsEditFindPanelBit;
            EsOpenFind(Doc, -1);   // on the window's current tab
            Options.Edit.Flags |= EsEditFindPanelBit;
            return;
        case 3675:
            Options.Edit.Flags ^= EsEditFindPanelBit;
            RequestUIUpdate();
            return;
        case 3720:
            // A missing OverwriteMode callback is read as mode off, so the command then switches
            // overwriting on.
            if (S.SetOverwriteMode) S.SetOverwriteMode(S.OverwriteMode && S.OverwriteMode() ? 0 : 1);
            RequestUIUpdate();
            PlayEventSound(EsSoundOverwrite);
            return;
        default: break;
        }
        if (!Doc) return;
        switch (Id) {
        case 3740:
            Doc->SelectAll();
            EsApplyMouseMode(*Doc);
            break;
        case 3745: Doc->InvertSelection(); break;
        case 3760: case 3780: case 3785: case 3800: case 3805: case 3810: EsSelect(*Doc, Id); break;
        case 3820: Doc->GoToRecentLocation(); break;
        case 3840:
            Doc->Undo(true);
            PlayEventSound(EsSoundUndo);
            break;
        case 3860:
            Doc->Redo();
            PlayEventSound(EsSoundRedo);
            break;
        case 3880:
            Doc->UndoAll();
            PlayEventSound(EsSoundUndo);
            break;
        case 3900:
            Doc->RedoAll();
            PlayEventSound(EsSoundRedo);
            break;
        case 3920: {
            TDocRange R;
            EsNormalizedFirstRange(*Doc, R);
            // Only paragraph numbers reach the edit, so the offsets of the selection play no part
            // in joining.
            int32_t First = R.Start.Par, Last = R.End.Par;
            Doc->PerformEdit(19, {&First, &Last});
            break;
        }
        case 3925: {
            TDocRange R;
            EsNormalizedFirstRange(*Doc, R);
            int32_t First = R.Start.Par, Last = R.End.Par;
            Doc->PerformEdit(20, {&First, &Last});
            break;
        }
        case 3930: case 3931: {
            TDocRange R;
            EsNormalizedFirstRange(*Doc, R);
            int32_t First = R.Start.Par, Last = R.End.Par;
            uint8_t Descending = Id == 3931 ? 1 : 0;
            Doc->PerformEdit(21, {&First, &Last, &Descending});
            break;
        }
        case 3935: case 3936: {
            int32_t Direction = Id == 3935 ? -1 : 1;
            Doc->PerformEdit(22, {&Direction});
            break;
        }
        case 3940: EsTransform(*Doc, 0, 0); break;
        case 3960: EsTransform(*Doc, 0, 1); break;
        case 3980: EsTransform(*Doc, 1, 0); break;
        case 4000: EsTransform(*Doc, 2, 0); break;
        case 4020: EsTransform(*Doc, 3, 0); break;
        case 4025: EsTransform(*Doc, 4, 0); break;
        case 4030: EsTransform(*Doc, 5, 0); break;
        case 4040: {
            // The bar's control of the case commands drops down its menu; a bar
            // button without that menu would run this command again.
            static bool Dropping = false;
            if (Dropping) break;
            // The flag is set while the menu is being dropped down, so a nested run of 4040 stops
            // at the test above instead of recursing. The destructor clears it on every way out,
            // including an exception; otherwise the command would stay dead.
            struct TDropping {
                TDropping() { Dropping = true; }
                ~TDropping() { Dropping = false; }
            } Guard;
            BandDropDownCommand(4040);
            break;
        }
        case 4120: Doc->CalculateExpression(); break;
        default: break;   // 3649: no action
        }
    }
};

} // namespace

bool FindTextFromDocument(TDoc& Doc, WideString& Text) {
    Text.clear();
    if (Doc.HasSelection()) {
        // A selection that cannot be used ends in false; the word at the caret is not tried as a
        // substitute.
        if (!Doc.HasSingleSelection()) return false;
        const TDocRange R = *Doc.Selection->GetRange(0);
        if (R.Start.Par != R.End.Par) return false;
        Text = Doc.GetRangeTextW(R, 0);
        // 64 units still pass, while 65 clear the text and give false. The limit is applied to a
        // selection only, not to the word at the caret.
        if (int32_t(Text.size()) > EsMaxFindText) Text.clear();
        return !Text.empty();
    }
    const TDocSpan Word = Doc.GetWordAt(Doc.Caret);
    if (Word.Count <= 0) return false;
    Text = Doc.GetSpanTextW(Word, 0);
    return !Text.empty();
}

void InstallEditSelectCommands() { AddEditCommandUnit(std::make_unique<TEditSelectUnit>()); }

} // namespace qv
