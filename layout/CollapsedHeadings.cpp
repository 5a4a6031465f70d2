// Collapsed headings: a heading paragraph whose collapsed flag is on hides the
// paragraphs under it, down to the next heading of the same or a higher level.
// The document keeps the derived list of hidden ranges and rebuilds it lazily.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "layout/Caret.h"
#include "layout/LineLayout.h"

#include <algorithm>

namespace qv {

namespace {

// A smaller number is a higher heading. An unset or negative level becomes 9, body text, so
// headings are 0 to 8 and the comparisons below rank body text under each of them.
int32_t HeadingLevelOf(const TPar& P) {
    const int32_t Level = GetParFormatField(P.ParFormat, paOutlineLevel);
    return Level == UnsetInt32 || Level < 0 ? 9 : Level;
}

bool CollapsedFlagOf(const TPar& P) { return ParAttr(P, paCollapsed) != 0; }

bool InTable(const TPar& P) { return ParAttr(P, paTableLevel) > 0; }

} // namespace

// The paragraph must be in the main story, outside tables and not the last one. It qualifies when
// the next paragraph lies deeper: level 9 after level 2 does, level 2 after level 2 does not.
bool TDoc::CanCollapsePar(int32_t ParIndex) {
    const TPar* P = Par(ParIndex);
    if (!P || StoryOfPar(ParIndex) != stMain || ParIndex >= LastParOfStory(stMain) || InTable(*P)) return false;
    const TPar* Next = Par(ParIndex + 1);
    if (!Next) return false;
    if (HeadingLevelOf(*Next) > HeadingLevelOf(*P)) return true;
    // A table counts as content under a heading whatever outline level its own first paragraph
    // carries.
    return HeadingLevelOf(*P) < 9 && InTable(*Next);
}

// Returns the cached count unless the list was never built or has been marked stale. Code that
// changes a collapsed flag must therefore set dsCollapsedListStale, or the old ranges stay in use.
int32_t TDoc::CollapsedRangeCount() {
    if (CollapsedRangesBuilt && !Switch(dsCollapsedListStale)) return int32_t(CollapsedRanges.size());
    SetSwitch(dsCollapsedListStale, false);
    const bool WasBuilt = CollapsedRangesBuilt;
    // Both flags are settled before the scan, so a call that comes back here during the rebuild
    // takes the early return instead of starting another one.
    CollapsedRangesBuilt = true;
    const auto Before = std::move(CollapsedRanges);
    CollapsedRanges.clear();
    const int32_t First = FirstParOfStory(stMain), Last = LastParOfStory(stMain);
    for (int32_t I = First; I <= Last;) {
        const TPar* P = Par(I);
        if (!P || !CollapsedFlagOf(*P) || HeadingLevelOf(*P) > 8 || InTable(*P)) {
            ++I;
            continue;
        }
        const int32_t Level = HeadingLevelOf(*P);
        int32_t J = I + 1;
        while (J <= Last) {
            const TPar* Q = Par(J);
            // A table is hidden as a whole, so outline levels inside its cells cannot end the
            // range. The max keeps J moving forward even if the table's end lies before J.
            if (InTable(*Q)) {
                TDocRange Table;
                GetTableRange(J, Table);
                J = std::max(J, Table.End.Par) + 1;
                continue;
            }
            if (HeadingLevelOf(*Q) <= Level) break;
            ++J;
        }
        // With a collapsed level 1 heading at 4, body text at 5 to 7 and another level 1 heading
        // at 8, J stops at 8 and the range is 5 to 7. A heading with nothing under it gives no
        // range.
        const int32_t Hidden = std::min(J, Last + 1) - 1;
        if (Hidden >= I + 1) CollapsedRanges.emplace_back(I + 1, Hidden);
        // Going on from J passes over collapsed headings that are hidden themselves, so the ranges
        // are in ascending order and do not overlap.
        I = std::max(J, I + 1);
    }
    RestartSpellScan();
    ClearWordHighlight();
    // The Find pane's hits were collected without the text hidden now (or with
    // text that shows now): they are searched again.
    if (WasBuilt && Before != CollapsedRanges) ClearFindHighlight();
    return int32_t(CollapsedRanges.size());
}

// Gives -1 for both ends when the paragraph is not hidden by a heading, and for every paragraph of
// a headless document. Otherwise First - 1 is the heading that hides it, which callers rely on.
void TDoc::FindCollapsedRange(int32_t ParIndex, int32_t& First, int32_t& Last) {
    First = Last = -1;
    if (Switch(dsHeadless) || CollapsedRangeCount() == 0) return;
    for (size_t I = CollapsedRanges.size(); I-- > 0;) {
        const auto& [A, B] = CollapsedRanges[I];
        if (ParIndex >= A && ParIndex <= B) {
            First = A;
            Last = B;
            return;
        }
    }
}

// Follows a note paragraph to its note field, then through the linked field to the reference, and
// asks whether the reference's paragraph is hidden. A note without a link counts as visible.
bool TDoc::IsNoteRefCollapsed(int32_t ParIndex) {
    const int32_t Story = StoryOfPar(ParIndex);
    if ((Story != stFootnotes && Story != stEndnotes) || CollapsedRangeCount() == 0) return false;
    TDocPos At;
    MakePos(ParIndex, 0, At);
    TField* Note = FindFieldAt(At, nullptr, 255, fkNoteText);
    if (!Note || !Note->LinkedField) return false;
    TDocRange Reference;
    GetFieldRange(*Note->LinkedField, Reference);
    int32_t First, Last;
    FindCollapsedRange(Reference.Start.Par, First, Last);
    return First >= 0;
}

// Hidden: the continuation of a vertically merged cell (the cell above covers
// it), a paragraph under a collapsed heading, or a note whose reference is.
bool TDoc::IsParHidden(int32_t ParIndex) {
    if (IsMergedCellContinuation(ParIndex)) return true;
    int32_t First, Last;
    FindCollapsedRange(ParIndex, First, Last);
    return First >= 0 || IsNoteRefCollapsed(ParIndex);
}

// Under a collapsed heading the answer is the heading itself. Notes have no such heading, so the
// search steps back one paragraph at a time past notes whose references are hidden.
int32_t TDoc::VisibleParAtOrBefore(int32_t ParIndex) {
    int32_t First, Last;
    FindCollapsedRange(ParIndex, First, Last);
    if (First >= 0) return First - 1;
    while (ParIndex > 0 && IsNoteRefCollapsed(ParIndex)) --ParIndex;
    return ParIndex;
}

void TDoc::VisiblePosAtOrBefore(const TDocPos& Pos, TDocPos& Out) {
    Out = Pos;
    const int32_t Visible = VisibleParAtOrBefore(Pos.Par);
    // A position that has to move lands at the end of the visible paragraph, not at its old
    // offset.
    if (Visible != Pos.Par) MakePos(Visible, ParLength(Visible), Out);
}

void TDoc::ToggleCollapse(const TDocPos& Pos, int32_t PageIndex) {
    TPar* P = Par(Pos.Par);
    if (!P) return;
    SetParFormatField(P->ParFormat, paCollapsed, CollapsedFlagOf(*P) ? 0 : 1);
    SetSwitch(dsCollapsedListStale, true);
    SelectionChanged();
    {
        // Caret updates are off while the pages are rebuilt and the caret is placed. The braces
        // end the guard before UpdateCaretMetrics runs.
        TStateSwitchGuard NoCaret(*this, dsCaretUpdates, false);
        Paginate(PageIndex, PageCount());
        TDocPos At = Pos;
        LocatePos(At, 0);
        PlaceCaret(At, 0);
        RequestSpotlightRefresh();
        Paint(nullptr, nullptr);
    }
    UpdateCaretMetrics();
}

// Opens the headings that hide any part of the fragment and returns whether one was opened. Layout
// and painting wait until all flags are changed, so they run once however many headings open.
bool TDoc::ExpandCollapsedIn(const TCompoundFragment* Fragment) {
    if (IsFragmentEmpty(Fragment) || CollapsedRangeCount() == 0) return false;
    bool Opened = false;
    auto OpenHeading = [&](int32_t Heading) {
        if (TPar* H = Par(Heading)) {
            SetParFormatField(H->ParFormat, paCollapsed, 0);
            SetSwitch(dsCollapsedListStale, true);
            Opened = true;
        }
    };
    for (int32_t R = Fragment->RangeCount() - 1; R >= 0; --R) {
        const TDocRange& Range = *Fragment->GetRange(R);
        for (int32_t P = Range.End.Par; P >= Range.Start.Par && P >= 0; --P) {
            // Each round opens one heading, and the stale list is rebuilt by the next lookup. With
            // collapsed headings at 2 (level 0) and 4 (level 1) over paragraph 6, the first round
            // opens 2, the second opens 4 and the third finds nothing. Levels 0 to 8 nest at most
            // nine deep, so 16 rounds are enough.
            for (int Guard = 0; Guard < 16; ++Guard) {
                int32_t First, Last;
                FindCollapsedRange(P, First, Last);
                if (First >= 0) {
                    OpenHeading(First - 1);
                    continue;
                }
                // A note is shown by opening the headings over its reference, again one per round.
                if (!IsNoteRefCollapsed(P)) break;
                TDocPos At;
                MakePos(P, 0, At);
                TField* Note = FindFieldAt(At, nullptr, 255, fkNoteText);
                if (!Note || !Note->LinkedField) break;
                TDocRange Reference;
                GetFieldRange(*Note->LinkedField, Reference);
                FindCollapsedRange(Reference.Start.Par, First, Last);
                if (First < 0) break;
                OpenHeading(First - 1);
            }
        }
    }
    if (!Opened) return false;
    SelectionChanged();
    {
        TStateSwitchGuard NoCaret(*this, dsCaretUpdates, false);
        Paginate(0, PageCount());
        TDocPos At = Caret;
        LocatePos(At, 0);
        PlaceCaret(At, 0);
        RequestSpotlightRefresh();
        Paint(nullptr, nullptr);
    }
    UpdateCaretMetrics();
    return true;
}

} // namespace qv
