// Hover previews, word occurrences and find hits.
#include "layout/HoverPreview.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/Options.h"
#include "layout/ViewGeometry.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <chrono>

namespace qv {

namespace {

// One query serves every document. Until SetFindPanelHighlightQuery installs it, FindHitsVisible
// answers false even when hits are stored.
TFindPanelQuery FindPanelQuery;

constexpr uint32_t HoverStageDelay = 500;
// Milliseconds, used twice: as the work budget of one search slice and as the shortest pause
// between two slices.
constexpr uint32_t SearchSlice = 100;
// Counted in document offsets, not in characters of the text with find codes.
constexpr int32_t LongestHighlightedWord = 1024;

bool FormattingMarksOn() { return (Options.View.Flags & 0x40) != 0; }

// Shows or hides formatting marks as the show/hide command does.
void ToggleFormattingMarks(TDoc& Doc) {
    // While this switch is on, EndHoverPreview and AcceptHoverPreview return at once, so a command
    // that calls back into them cannot end the preview whose marks are being switched.
    TStateSwitchGuard Own(Doc, dsHoverMarksSwitching, true);
    if (OptionsHolder().Hooks.ExecuteCommand) {
        OptionsHolder().Hooks.ExecuteCommand(6000);
    } else {
        Options.View.Flags ^= 0x40;
        Doc.Repaint();
    }
}

// Restarts the stage clock along with the stage; RunHoverPreviewStep measures its delay from here.
void SetStage(THighlightState& S, uint8_t Stage) {
    S.Stage = Stage;
    S.StageTime = GetTickCount31();
}

// The heading paragraph that hides a position, as a position the preview can show.
void MoveOutOfCollapsed(TDoc& Doc, TDocPos& Pos, bool IsStart) {
    int32_t First, Last;
    Doc.FindCollapsedRange(Pos.Par, First, Last);
    if (First < 0) return;
    const int32_t Heading = std::max(0, First - 1);
    Pos.Par = Heading;
    // The start goes just before the heading's paragraph mark; the end to its end.
    Pos.Offset = std::max(0, Doc.ParLength(Heading) - (IsStart ? 1 : 0));
}

void RestoreMarks(TDoc& Doc, THighlightState& S) {
    if (FormattingMarksOn() != S.SavedMarks) ToggleFormattingMarks(Doc);
}

} // namespace

THighlightState& HighlightState(TDoc& Doc) {
    if (!Doc.Highlights) Doc.Highlights = std::make_shared<THighlightState>();
    return *Doc.Highlights;
}

// AdvanceHoverPreview cycles through stages 2, 3, 4, 5, 6 and back to 2, so the frame is on in 3
// and 5 and off in between, which makes it blink.
bool HoverFrameShown(TDoc& Doc) {
    const uint8_t Stage = Doc.Highlights ? Doc.Highlights->Stage : 0;
    return Stage == 3 || Stage == 5;
}

void SetFindPanelHighlightQuery(TFindPanelQuery Query) { FindPanelQuery = std::move(Query); }

void SetFindHits(TDoc& Doc, const std::vector<TDocRange>& Hits) {
    THighlightState& S = HighlightState(Doc);
    S.Hits = Hits;
    S.HitsPresent = !Hits.empty();
}

// Keeps words made up of find codes and punctuation from starting a search: "^p" gives false,
// "a^p" gives true.
bool WordHasLetterOrDigit(const WideString& Text) {
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == u'^') {
            ++I;   // a find code: the next character is not text
            continue;
        }
        if (IsAlphaNumericChar(Text[I])) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Hover preview

TCompoundFragment* TDoc::BeginHoverPreview(const TCompoundFragment* Fragment, const TDocRange* Range, bool MarksWanted) {
    // Only records what to preview; selection, caret and scroll position change later, when
    // AdvanceHoverPreview runs stage 1. A Fragment takes precedence over a Range, and with neither
    // the running preview is left alone.
    THighlightState& S = HighlightState(*this);
    TPooledFragment Wanted = AcquirePooledFragment();
    if (Fragment) Wanted->AssignMemory(*Fragment);
    else if (Range) Wanted->SetSingleRange(Range->Start.Par, Range->Start.Offset, Range->End.Par, Range->End.Offset);
    else return nullptr;
    if (CollapsedRangeCount() > 0) {
        for (int32_t I = 0; I < Wanted->RangeCount(); ++I) {
            TDocRange& R = *Wanted->GetRange(I);
            MoveOutOfCollapsed(*this, R.Start, true);
            MoveOutOfCollapsed(*this, R.End, false);
        }
        // Several hidden ranges can land on the same heading, so the moved set is put in order
        // again before it is compared or stored.
        NormalizeFragment(*Wanted);
    }
    // Asking again for the ranges already being previewed changes nothing, so repeated calls do
    // not restart the delay. Different ranges go back to stage 1 and wait anew, while the saved
    // view stays that of the first preview.
    if (S.Stage == 0 || !S.Fragment->SameRanges(*Wanted)) {
        S.Fragment->AssignMemory(*Wanted);
        if (S.Stage == 0 && !S.Applied) {
            // The first preview of a run remembers where everything was.
            S.SavedCaret = Caret;
            S.SavedSelection->AssignMemory(*Selection);
            S.SavedScroll = ScrollOrigin;
            S.SavedMarks = FormattingMarksOn();
        }
        S.MarksWanted = MarksWanted;
        SetStage(S, 1);
    }
    // The pooled fragment goes back to the pool here (the caller gets none to free).
    return nullptr;
}

// One step of the preview. Stage 1 selects the wanted ranges and brings them into view; the later
// stages only drive the blinking frame, and stage 6 scrolls back to the selection before the cycle
// restarts at 2.
void TDoc::AdvanceHoverPreview() {
    THighlightState& S = HighlightState(*this);
    if (S.Stage == 0) return;
    TStateSwitchGuard KeepShapes(*this, dsKeepShapeSelection, true);
    if (S.Stage == 1) {
        {
            // ClearWordHighlight does nothing while this switch is on, so the preview's own
            // selection changes do not drop the word occurrences.
            TStateSwitchGuard Own(*this, dsHoverSelecting, true);
            Selection->AssignMemory(*S.Fragment);
            SelectionChanged();
            TStateSwitchGuard KeepView(*this, dsKeepView, true);
            TStateSwitchGuard KeepPane(*this, dsKeepPaneItems, true);
            const TDocRange& LastRange = *S.Fragment->GetRange(S.Fragment->RangeCount() - 1);
            MoveCaretTo(LastRange.End.Par, LastRange.End.Offset, 0, 0);
        }
        const TDocRange& LastRange = *S.Fragment->GetRange(S.Fragment->RangeCount() - 1);
        // Visibility is judged by the last character alone: a range from offset 5 to 9 is tested
        // as 8 to 9. An empty range, or one ending at offset 0, has no such character and is
        // tested whole.
        TDocRange LastChar = LastRange;
        if (LastChar.End.Offset > 0 && !(LastChar.Start.Par == LastChar.End.Par && LastChar.Start.Offset == LastChar.End.Offset)) {
            LastChar.Start = LastChar.End;
            --LastChar.Start.Offset;
        }
        if (!IsRangeVisible(LastChar)) {
            TStateSwitchGuard Hold(*this, dsHoldPainting, true);
            TStateSwitchGuard Own(*this, dsHoverSelecting, true);
            // A single range is scrolled to halfway between the position that suits its start and
            // the one that suits its end: vertical origins 1000 and 1400 give 1200. The caret ends
            // at the range's end, as before.
            if (S.Fragment->RangeCount() == 1) {
                const TDocRange& R = *S.Fragment->GetRange(0);
                MoveCaretTo(R.Start.Par, R.Start.Offset, 0, 0);
                ScrollCaretIntoView(7);
                const TPoint Bottom = ScrollOrigin;
                MoveCaretTo(R.End.Par, R.End.Offset, 0, 0);
                ScrollCaretIntoView(2);
                const TPoint Top = ScrollOrigin;
                SetScrollPos(TPoint{(Bottom.X + Top.X) / 2, (Bottom.Y + Top.Y) / 2});
            } else {
                ScrollCaretIntoView(1);
            }
            bool AllVisible = true;
            for (int32_t I = 0; I < S.Fragment->RangeCount(); ++I) AllVisible = AllVisible && IsRangeVisible(*S.Fragment->GetRange(I));
            if (AllVisible) RequestSpotlightRefresh();
        }
        Repaint();
        RequestUIUpdate();
        const bool Shown = FormattingMarksOn();
        // Marks are turned off only if they were off before the first preview; marks the user had
        // on stay on, whatever the preview asks for.
        if ((S.MarksWanted && !Shown) || (!S.MarksWanted && Shown && !S.SavedMarks)) ToggleFormattingMarks(*this);
        S.Applied = true;
        SetStage(S, 2);
        return;
    }
    if (S.Stage == 6) {
        ScrollSelectionIntoView();
        SetStage(S, 2);
        return;
    }
    SetStage(S, uint8_t(S.Stage + 1));
    Repaint();
}

// Puts back marks, scroll position, caret and selection as the first preview of the run found
// them.
void TDoc::EndHoverPreview() {
    if (Switch(dsHoverMarksSwitching)) return;
    THighlightState& S = HighlightState(*this);
    // A preview still waiting in stage 1 has changed nothing and is simply dropped. Applied covers
    // the case where a new preview waits in stage 1 while an earlier one has already altered the
    // view.
    if (S.Stage > 1 || S.Applied) {
        TStateSwitchGuard KeepShapes(*this, dsKeepShapeSelection, true);
        TStateSwitchGuard Own(*this, dsHoverSelecting, true);
        RestoreMarks(*this, S);
        {
            TStateSwitchGuard Hold(*this, dsHoldPainting, true);
            TStateSwitchGuard KeepView(*this, dsKeepView, true);
            TStateSwitchGuard KeepPane(*this, dsKeepPaneItems, true);
            SetScrollPos(S.SavedScroll);
            MoveCaretTo(S.SavedCaret.Par, S.SavedCaret.Offset, 0, S.SavedCaret.Line);
            // Overwrites whatever the move worked out, so that every field of the caret is the
            // saved one.
            Caret = S.SavedCaret;
            Selection->AssignMemory(*S.SavedSelection);
            SelectionChanged();
        }
        RequestUIUpdate();
        // Cleared before the repaint so that HoverFrameShown already answers false when the view
        // is drawn.
        S.Stage = 0;
        Repaint();
    }
    S.Stage = 0;
    S.Applied = false;
}

// Ends the preview without going back to the saved view. With Keep the caret goes to the start of
// the first previewed range and the selection becomes empty there; without it the previewed
// selection stays.
void TDoc::AcceptHoverPreview(bool Keep) {
    if (Switch(dsHoverMarksSwitching)) return;
    THighlightState& S = HighlightState(*this);
    if (S.Stage > 1 || S.Applied) {
        RestoreMarks(*this, S);
        if (Keep && HasSelection()) {
            TStateSwitchGuard KeepView(*this, dsKeepView, true);
            TStateSwitchGuard KeepPane(*this, dsKeepPaneItems, true);
            const TDocRange& First = *S.Fragment->GetRange(0);
            MoveCaretTo(First.Start.Par, First.Start.Offset, 0, 0);
            Selection->SetSingleRange(Caret.Par, Caret.Offset, Caret.Par, Caret.Offset);
            SelectionChanged();
            RequestUIUpdate();
        }
        S.Stage = 0;
        Repaint();
    }
    S.Stage = 0;
    S.Applied = false;
}

bool RunHoverPreviewStep(TDoc& Doc, uint32_t Now) {
    if (!Doc.Highlights || Doc.Highlights->Stage == 0) return false;
    // The unsigned difference must exceed the delay: 500 ms is still too early, 501 ms runs the
    // step.
    if (Now - Doc.Highlights->StageTime <= HoverStageDelay) return false;
    Doc.AdvanceHoverPreview();
    return true;
}

// ---------------------------------------------------------------------------
// Word occurrences

void TDoc::UpdateWordHighlight() {
    // SearchCursor holds the search state: 0 or more is the next paragraph to search, -1 means no
    // search, and -2 means the search has finished and its results may be shown.
    THighlightState& S = HighlightState(*this);
    // A stale list of collapsed ranges is rebuilt first: its rebuild resets the search.
    CollapsedRangeCount();
    S.SearchCursor = -1;
    S.FoundCount = 0;
    S.SliceTime = 0;
    S.Occurrences->Clear();
    S.Word.clear();
    if ((EditFlagsOption() & 0x10000) == 0 && !SpotlightActive() && Selection->RangeCount() == 1 && HasSelection()) {
        TDocRange R = *Selection->GetRange(0);
        if (R.Start.Par == R.End.Par && R.End.Offset - R.Start.Offset <= LongestHighlightedWord) {
            // A word that ends a cell or row keeps that end out.
            if (R.End.Offset > R.Start.Offset) {
                TPar* P = Par(R.End.Par);
                const uint8_t Code = P ? P->CharAt(R.End.Offset - 1) : 0;
                // If the cell or row end was all that was selected, the range is now empty and the
                // next test rejects it.
                if (Code == tcCellEnd || Code == tcRowEnd) --R.End.Offset;
            }
            if (R.End.Offset > R.Start.Offset && RangeIsWholeWords(R)) {
                S.Word = GetRangeTextW(R, 3);
                if (WordHasLetterOrDigit(S.Word)) S.SearchCursor = GetTextStoriesRange().Start.Par;
            }
        }
    }
    RequestUIUpdate();
}

void TDoc::ClearWordHighlight() {
    if (Switch(dsHoverSelecting) || !Highlights) return;
    THighlightState& S = *Highlights;
    // Visibility has to be asked before the cursor is reset, because it depends on the value -2.
    if (WordOccurrencesVisible()) ScheduleRepaint(100);
    S.SearchCursor = -1;
}

bool TDoc::WordOccurrencesVisible() {
    if (!Highlights) return false;
    const THighlightState& S = *Highlights;
    // At least two hits are needed, since a lone hit is normally the selected word itself. Visible
    // find hits take precedence over word occurrences.
    return S.SearchCursor == -2 && !PrintPreview && S.Occurrences->RangeCount() >= 2 && HasSelection() &&
           Selection->RangeCount() == 1 && !FindHitsVisible();
}

void TDoc::SelectWordOccurrences() {
    THighlightState& S = HighlightState(*this);
    // Closes the preview first, so that a later EndHoverPreview has nothing to restore over the
    // new selection.
    AcceptHoverPreview(false);
    if (S.Occurrences->RangeCount() > 0 && HasSelection()) {
        Selection->AssignMemory(*S.Occurrences);
        SelectionChanged();
    }
    S.SearchCursor = -1;
    Repaint();
    RequestUIUpdate();
}

// Works in pairs: the first call selects the occurrences other than the selected one, the second
// restores the saved range. SelectionChanged is not called in either direction.
void TDoc::SwapWordOccurrences() {
    THighlightState& S = HighlightState(*this);
    if (!S.Swapped) {
        if (Selection->RangeCount() != 1) return;
        S.SavedRange = *Selection->GetRange(0);
        TPooledFragment Others = AcquirePooledFragment();
        Others->AssignMemory(*S.Occurrences);
        // Runs backwards so that a deletion does not shift the indexes still to be visited.
        for (int32_t I = Others->RangeCount() - 1; I >= 0; --I)
            if (RangesEqual(*Others->GetRange(I), S.SavedRange)) Others->DeleteRange(I);
        Selection->AssignMemory(*Others);
        S.Swapped = true;
    } else {
        Selection->SetSingleRange(S.SavedRange.Start.Par, S.SavedRange.Start.Offset, S.SavedRange.End.Par, S.SavedRange.End.Offset);
        S.Swapped = false;
    }
}

namespace {

TWordOccurrenceFinder& OccurrenceFinder() {
    static TWordOccurrenceFinder Finder;
    return Finder;
}

// Matches the word (case-insensitively, whole words only) in one paragraph and adds
// the hits to the occurrence set.
void SearchParagraphForWord(TDoc& Doc, THighlightState& S, int32_t ParIndex) {
    const int32_t Length = Doc.ParLength(ParIndex);
    if (Length <= 0 || S.Word.empty()) return;
    // An installed finder replaces the built-in search below entirely.
    if (OccurrenceFinder()) {
        std::vector<TDocRange> Hits;
        OccurrenceFinder()(Doc, ParIndex, S.Word, Hits);
        for (const TDocRange& Hit : Hits) {
            // A set holding nothing but one empty range gets the hit in its place; otherwise the
            // empty range would count towards the two that WordOccurrencesVisible requires.
            if (S.Occurrences->RangeCount() == 1 && IsRangeEmpty(*S.Occurrences->GetRange(0)))
                *S.Occurrences->GetRange(0) = Hit;
            else
                S.Occurrences->InsertRange(S.Occurrences->RangeCount(), Hit);
            ++S.FoundCount;
        }
        return;
    }
    const WideString Wanted = LowerCaseText(S.Word, 0);
    TDocRange Whole;
    RangeFromOffsets(ParIndex, 0, ParIndex, Length, Whole);
    // The paragraph's text with find codes; a quick filter before the exact test.
    const WideString Text = LowerCaseText(Doc.GetRangeTextW(Whole, 3), 0);
    if (Text.find(Wanted) == WideString::npos) return;
    // Each candidate start is confirmed on the document's own positions (find codes
    // take more than one character, so text offsets are not positions).
    const char16_t First = Wanted[0];
    for (int32_t Start = 0; Start < Length; ++Start) {
        TDocRange One;
        RangeFromOffsets(ParIndex, Start, ParIndex, Start + 1, One);
        const WideString Head = LowerCaseText(Doc.GetRangeTextW(One, 3), 0);
        if (Head.empty() || Head[0] != First) continue;
        // Grow the candidate until its text is at least as long as the word.
        for (int32_t End = Start + 1; End <= Length; ++End) {
            TDocRange Candidate;
            RangeFromOffsets(ParIndex, Start, ParIndex, End, Candidate);
            const WideString Got = LowerCaseText(Doc.GetRangeTextW(Candidate, 3), 0);
            if (Got.size() < Wanted.size()) {
                if (Wanted.compare(0, Got.size(), Got) != 0) break;
                continue;
            }
            if (Got == Wanted && Doc.RangeIsWholeWords(Candidate)) {
                if (S.Occurrences->RangeCount() == 1 && IsRangeEmpty(*S.Occurrences->GetRange(0)))
                    *S.Occurrences->GetRange(0) = Candidate;
                else
                    S.Occurrences->InsertRange(S.Occurrences->RangeCount(), Candidate);
                ++S.FoundCount;
                // The loop's increment resumes at End, so hits never overlap: after a hit from 4
                // to 7, Start becomes 6 and the next try is at 7.
                Start = End - 1;
            }
            break;
        }
    }
}

} // namespace

void SetWordOccurrenceFinder(TWordOccurrenceFinder Finder) { OccurrenceFinder() = std::move(Finder); }

// Searches one time slice and returns whether it did any work. The pause is counted from the end
// of the previous slice.
bool RunWordOccurrenceSearch(TDoc& Doc, uint32_t Now) {
    if (!Doc.Highlights || Doc.Highlights->SearchCursor < 0) return false;
    THighlightState& S = *Doc.Highlights;
    if (S.SliceTime != 0 && Now - S.SliceTime < SearchSlice) return false;
    const auto Started = std::chrono::steady_clock::now();
    const int32_t LastPar = Doc.GetTextStoriesRange().End.Par;
    // The cursor is tested each round because a reset during the search makes it negative, which
    // must stop the loop.
    while (S.SearchCursor >= 0 && S.SearchCursor <= LastPar) {
        // The cursor advances before the search and the time is checked after it, so each slice
        // gets through at least one paragraph, and a long paragraph can overrun the budget.
        const int32_t P = S.SearchCursor++;
        if (!Doc.IsParHidden(P)) SearchParagraphForWord(Doc, S, P);
        if (std::chrono::steady_clock::now() - Started >= std::chrono::milliseconds(SearchSlice)) break;
    }
    S.SliceTime = GetTickCount31();
    // Zero means that no slice has run yet, so a tick count of zero is stored as 1.
    if (S.SliceTime == 0) S.SliceTime = 1;
    if (S.SearchCursor > LastPar) {
        S.SearchCursor = -2;
        if (S.FoundCount > 1) Doc.Repaint();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Find hits

TDocSearchState& SearchStateOf(TDoc& Doc) { return HighlightState(Doc).Search; }

void EndSearchScope(TDoc& Doc, bool ClearFound) {
    if (!Doc.Highlights) return;
    TDocSearchState& S = Doc.Highlights->Search;
    // While Selecting is set, both the scope and the found item are kept.
    if (S.Selecting) return;
    S.Scope = 0;
    if (ClearFound) S.FoundItem = 0;
}

bool TDoc::FindHitsVisible() {
    if (PrintPreview || !Highlights) return false;
    const THighlightState& S = *Highlights;
    return S.HitsPresent && !S.Hits.empty() && FindPanelQuery && FindPanelQuery(*this);
}

void TDoc::ClearFindHighlight() {
    if (!Highlights) return;
    if (FindHitsVisible()) ScheduleRepaint(100);
    // Only the flag is dropped; the stored hits remain until SetFindHits replaces them.
    Highlights->HitsPresent = false;
}

bool CheckFindHitsShown(TDoc& Doc) {
    // The cached flag is not updated here, so each call schedules a repaint until the cache agrees
    // with the current visibility.
    if (Doc.FindHitsVisible() == GeometryCache(Doc).FindHitsShown) return false;
    Doc.ScheduleRepaint(100);
    return true;
}

} // namespace qv
