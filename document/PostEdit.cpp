#include "document/PostEdit.h"
#include "document/SearchScope.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Shape.h"

#include <algorithm>

namespace qv {

TPostActions::TPostActions() : SelectionAfter(AcquireFragment()) { Reset(); }

void TPostActions::Reset() {
    FirstPage = UnsetInt32;
    RepaintRange = TDocRange{};
    SelectionAfter->Clear();
    ScrollX = UnsetInt32;
}

bool TPostActions::RepaintRangeIsWhole() const {
    const TDocRange Zero{};
    return RangesEqual(RepaintRange, Zero);
}

bool TDoc::IsMouseOperationActive() const { return (MouseTrackingState & MouseOperationMask) != 0 || RulerTracking; }

bool TDoc::IsCaretHeldByMouse() const { return (MouseTrackingState & CaretHeldByMouseMask) != 0 || RulerTracking; }

// ---------------------------------------------------------------------------
// Marking paragraphs

namespace {

// The paragraph whose page starts the layout again for a change of P.
int32_t PostRelayoutAnchorPar(TDoc& Doc, int32_t P) {
    P = Doc.VisibleParAtOrBefore(P);
    const int32_t StoryFirst = Doc.FirstParOfStory(Doc.StoryOfPar(P));
    // A chain of "keep with next" paragraphs moves as one block.
    while (P > StoryFirst && GetParFormatField(Doc.Pars[size_t(P - 1)]->ParFormat, paKeepWithNext) > 0) --P;
    if (!Doc.IsTablePar(P)) return P;
    TDocRange Row;
    Doc.GetRowRange(P, Row);
    if (Row.Start.Par > 0 && Doc.IsTablePar(Row.Start.Par - 1)) return Row.Start.Par - 1;   // last of the previous row
    const TPar* RowLast = Doc.Par(Row.End.Par);
    return RowLast && RowLast->IsLaidOut() ? Row.End.Par : Row.Start.Par;
}

} // namespace

void TDoc::MarkParForRelayout(int32_t ParIndex) {
    if (Switch(dsLayoutMarkingSuspended) || !Par(ParIndex)) return;
    TPostActions& R = CurrentPostActions();
    int32_t Page = UnsetInt32;
    const bool HeaderFooter = StoryOfPar(ParIndex) == stHeadersFooters;
    if (HeaderFooter) {
        TDocPos Start;
        MakePos(ParIndex, 0, Start);
        if (TField* Story = FindFieldAt(Start, nullptr, 255, fkStory)) Page = FirstPageShowingStory(Story);
    } else {
        const TPar& P = *Pars[size_t(PostRelayoutAnchorPar(*this, ParIndex))];
        // Placed lines tell the page even when an edit has just made them stale.
        if (!P.Lines.empty()) Page = PageOfLine(P.Lines.front());
        // A note paragraph on no page yet may be in the rest of the notes the last
        // laid-out page carries on to the next, named by paragraph and offset: an
        // edit there moves the text under those offsets (words past the old end
        // were set on no page), so that page takes its carry again.
        const int32_t Story = StoryOfPar(ParIndex);
        if (Page == UnsetInt32 && (Story == stFootnotes || Story == stEndnotes) && PageCount() > 0 &&
            PageHasContinuedNotes(PageCount() - 1))
            Page = PageCount() - 1;
    }
    if (Page == UnsetInt32) return;
    if (Page > 0) --Page;   // the page before: its last lines may flow differently
    if (R.FirstPage == UnsetInt32 || Page < R.FirstPage) {
        while (Page > 0 && PageHasContinuedNotes(Page - 1)) --Page;
        R.FirstPage = Page;
    }
    R.RepaintRange = TDocRange{};
    if (CurrentOperation) {
        SetSwitch(dsPageFieldsStale, true);
        if (HeaderFooter) SetSwitch(dsHeaderFooterLayout, true);
    }
}

// ---------------------------------------------------------------------------
// The update

void TDoc::KeepCaretOutOfHeaders() {
    if (StoryOfPar(Caret.Par) == stHeadersFooters) {
        // The start of the main text or the notes stands in for the first line of
        // the caret's page until pages exist.
        MakePos(0, 0, Caret);
        return;
    }
    Caret.Offset = std::clamp(Caret.Offset, 0, std::max(0, ParLength(Caret.Par) - 1));
}

namespace {

bool PostPosInField(TDoc& Doc, const TDocPos& Pos, TField* Field) {
    TDocRange Range;
    Doc.GetFieldRange(*Field, Range);
    return RangeContainsPosClosed(Pos, Range);
}

void PostPlaceCaretAfter(TDoc& Doc, TPostActions& R) {
    const TDocPos After = R.CaretAfter;
    const bool AfterInHeaders = Doc.StoryOfPar(After.Par) == stHeadersFooters;
    if (Doc.EditedHeaderFooter) {
        if (PostPosInField(Doc, After, Doc.EditedHeaderFooter)) {
            Doc.Caret = After;
            return;
        }
        if (AfterInHeaders) {
            Doc.Caret = After;
            Doc.KeepCaretOutOfHeaders();
        } else {
            Doc.Caret.Par = After.Par;
            Doc.Caret.Offset = After.Offset;
        }
        R.SelectionAfter->Clear();
        Doc.ShapeSelection.clear();
        Doc.EditedHeaderFooter = nullptr;
        Doc.RestartSpellScan();
        R.RepaintRange = TDocRange{};
        return;
    }
    if (!AfterInHeaders) {
        Doc.Caret = After;
        return;
    }
    Doc.Caret = After;
    Doc.KeepCaretOutOfHeaders();
    R.SelectionAfter->Clear();
    Doc.ShapeSelection.clear();
}

} // namespace

void TDoc::PostEditUpdate() {
    SetSwitch(dsPostEditRunning, true);
    SetSwitch(dsPostEditStarted, false);
    EndSearchScope(*this, false);
    ClearWordHighlight();
    ClearFindHighlight();
    if (Switch(dsListNumbersStale)) UpdateListNumbers();
    MouseTrackingState &= ~uint32_t(0x40);   // the hover box and table tracking are forgotten
    SetSwitch(dsBackgroundPagination, true);
    SetSwitch(dsPaginationComplete, false);
    PushStateOff(dsCaretUpdates);
    PushStateOn(dsViewChanging);
    PushStateOn(dsNoRulerRefresh);
    PushStateOn(dsFixedViewSize);

    TPostActions& R = *PostActions;
    const bool PagesRebuilt = R.FirstPage != UnsetInt32;
    if (PagesRebuilt) {
        const TDocPos Remembered = Caret;
        Caret.Par = R.CaretAfter.Par;
        Caret.Offset = R.CaretAfter.Offset;
        int32_t Last = std::max(R.FirstPage, LastVisiblePage());
        if (EditedHeaderFooter) Last = std::max(Last, HeaderFooterEditPage);
        TStateSwitchGuard Paginating(*this, dsPostEditPaginating, true);
        Paginate(R.FirstPage, Last + 5);
        Caret = Remembered;
    }

    PostPlaceCaretAfter(*this, R);
    // Keep the caret inside its paragraph whatever the step wrote.
    Caret.Par = std::clamp(Caret.Par, 0, ParCount() - 1);
    Caret.Offset = std::clamp(Caret.Offset, 0, std::max(0, ParLength(Caret.Par) - 1));

    if (!Selection->SameRanges(*R.SelectionAfter)) R.RepaintRange = TDocRange{};

    bool Scroll = !Switch(dsKeepView);
    if (Scroll && !IsFragmentEmpty(R.SelectionAfter.get())) {
        TDocRange Extent;
        R.SelectionAfter->GetExtent(Extent);
        if (IsRangeVisible(Extent)) {
            Scroll = false;
        } else if (!Switch(dsKeepCaret)) {
            Caret.Par = R.SelectionAfter->GetRange(0)->Start.Par;
            Caret.Offset = R.SelectionAfter->GetRange(0)->Start.Offset;
        }
        Caret.Line = 0x7FFFFFFF;
    }

    if (EditedHeaderFooter && !PostPosInField(*this, Caret, EditedHeaderFooter)) {
        TDocRange Story;
        GetFieldRange(*EditedHeaderFooter, Story);
        Caret = Story.Start;
    }

    Selection->AssignMemory(*R.SelectionAfter);
    if (HasSelection()) {
        NormalizeSelection();
        SelectionAnchor = Selection->GetRange(0)->Start;
    }
    SelectionChanged();
    LocatePos(Caret, 0);

    UpdateCaretFont();
    UpdateCaretMetrics();
    if (HasSelection() || ShapeSelection.empty()) {
        if (Switch(dsPageWisePlacement)) {
            SetSwitch(dsPageWisePlacement, false);
            ScrollCaretIntoView(4);
        } else if (Scroll && R.ScrollX == UnsetInt32) {
            ScrollCaretIntoView(Switch(dsOneCharacterUndone) ? 3 : 0);
        }
        Scroll = false;
    } else {
        ShowSelectedShapes();
        Scroll = false;
    }

    if (!Switch(dsNoPostEditRepaint)) {
        RequestSpotlightRefresh();
        if (!R.RepaintRangeIsWhole()) RepaintFragment(nullptr, &R.RepaintRange);
        else Paint(nullptr, nullptr);
    }

    R.Reset();
    RevealedFragment.reset();
    PopStates(4);
    {
        TStateSwitchGuard KeepView(*this, dsKeepView, Scroll ? Switch(dsKeepView) : true);
        PlaceCaret(Caret, 0);
    }
    SetSwitch(dsCaretPlaced, false);
    SetSwitch(dsKeepCaretFormat, false);
    RequestUIUpdate();
    SetSwitch(dsKeepCaret, false);
    SetSwitch(dsKeepShapeSelection, false);
    SetSwitch(dsInactivePaneStale, true);
    SetSwitch(dsPostEditRunning, false);
}

} // namespace qv
