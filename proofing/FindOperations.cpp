// The interactive search operations over one document.
#include "proofing/FindOperations.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/SearchScope.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "document/UndoSteps.h"
#include "foundation/Constants.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <optional>
#include <cstdio>

namespace qv {

// Every caller gets the same object, built on the first call. The box texts, histories, wrap
// counter and last results therefore carry over from one document to the next, while scope, search
// range and the found flag are kept per document and reached through SearchStateOf.
TFindReplaceOps& FindReplaceOps() {
    static TFindReplaceOps Ops;
    return Ops;
}

namespace {

// Only the first "%d" is replaced, by plain text substitution, so any other percent sign in a
// message comes through untouched. A pattern without "%d" is returned as it is.
std::string FoFormat(const char* Pattern, int32_t Value) {
    std::string Out = Pattern;
    const size_t At = Out.find("%d");
    if (At != std::string::npos) Out.replace(At, 2, std::to_string(Value));
    return Out;
}

// A host that sets no Quiet callback counts as not quiet, so messages are shown.
bool FoQuiet(const TFindHost& H) { return H.Quiet && H.Quiet(); }

// With BySearch the Selecting flag is 1 only while the caret moves. Otherwise the flag keeps the
// value the caller gave it, so a caller that has already set it to 1 can nest these calls without
// losing it.
void FoCaretTo(TDoc& Doc, const TDocPos& Pos, bool BySearch) {
    const uint8_t Saved = SearchStateOf(Doc).Selecting;
    SearchStateOf(Doc).Selecting = BySearch ? 1 : Saved;
    Doc.MoveCaretTo(Pos.Par, Pos.Offset, 0, 0);
    SearchStateOf(Doc).Selecting = Saved;
}

TDocPos FoPos(int32_t Par, int32_t Offset) {
    TDocPos P;
    MakePos(Par, Offset, P);
    return P;
}

// Words in a range inside one paragraph, counted quickly.
int32_t FoWordCount(TDoc& Doc, const TDocRange& R) {
    // Both ends of R must lie in one paragraph, since only the start's paragraph is read. A word
    // is counted where a non-separator follows a separator or the start of the range, so "ab", a
    // separator and "cd" give 2, and a range that begins in mid-word still counts that word.
    TPar* P = Doc.Par(R.Start.Par);
    if (!P) return 0;
    int32_t Words = 0;
    bool In = false;
    for (int32_t O = R.Start.Offset; O < R.End.Offset; ++O) {
        const bool Sep = WordSeparators.Contains(P->CharAt(O));
        if (!Sep && !In) ++Words;
        In = !Sep;
    }
    return Words;
}

// The document's special characters as the insertion routine reads them.
char16_t FoInsertUnit(char16_t Code) {
    // Codes without a case pass through unchanged. The paragraph mark has to become 13, because
    // FoAfterText recognises a new paragraph by that value; a line break becomes 11 and so counts
    // as one ordinary unit of the same paragraph.
    switch (Code) {
    case tcParMark: return 13;
    case tcColumnBreak: return 15;
    case tcLineBreak: return 11;
    case tcPageBreak: return 12;
    case tcTab: return 9;
    case tcNoBreakSpace: return 160;
    case tcNoBreakHyphen: return 16;
    case tcEmDash: return 151;
    case tcEnDash: return 150;
    case tcSoftHyphen: return 31;
    case tcEnSpace: return 0x2002;
    case tcEmSpace: return 0x2003;
    case tcQuarterEmSpace: return 0x2005;
    default: return Code;
    }
}

// The position after Text inserted at At.
TDocPos FoAfterText(const TDocPos& At, const WideString& Text) {
    // Text must already have gone through FoInsertUnit. For example, "ab", 13, "c" inserted at
    // paragraph 4, offset 7 passes 4:9, drops to 5:0 and ends at 5:1.
    TDocPos P = At;
    for (char16_t C : Text) {
        if (C == 13) {
            ++P.Par;
            P.Offset = 0;
        } else {
            ++P.Offset;
        }
    }
    return P;
}

// True only when the range ends in the last paragraph of its story and reaches that paragraph's
// full length. Replace and Replace All refuse to change the text of such a range.
bool FoStoryEndInside(TDoc& Doc, const TDocRange& R) {
    const int32_t Story = Doc.StoryOfPar(R.End.Par);
    const int32_t Last = Doc.LastParOfStory(Story);
    if (R.End.Par < Last) return false;
    return R.End.Offset >= Doc.ParLength(R.End.Par);
}

} // namespace

// ---------------------------------------------------------------------------
// Boxes and histories

int32_t TFindReplaceOps::HistoryLimit() const { return std::max<int32_t>(Options.General.DocsToKeep, 1); }

// Puts Text at the front of the list and makes it the box's current text. Empty text changes
// neither, so a format-only search leaves the history alone.
void TFindReplaceOps::AddToHistory(int32_t Box, const WideString& Text) {
    if (Text.empty()) return;
    std::vector<WideString>& List = Box == 0 ? FindHistory : ReplaceHistory;
    // Under exact match, entries that differ only in case are kept apart; otherwise they count as
    // one entry, and the newest spelling takes the place of the old one.
    const bool Exact = (OptionByte() & foExactMatch) != 0;
    auto Same = [&](const WideString& Item) {
        if (Exact) return Item == Text;
        return LowerCaseText(Item, 0) == LowerCaseText(Text, 0);
    };
    auto It = std::find_if(List.begin(), List.end(), Same);
    if (It != List.end()) {
        // A known entry only moves to the front, so the list doesn't grow and needs no trimming. A
        // new one first drops the oldest entries: with a limit of 5 and 5 entries one is removed,
        // and the insertion brings the list back to 5. While the host is starting up nothing is
        // dropped.
        List.erase(It);
    } else if (!(Host.StartingUp && Host.StartingUp())) {
        while (!List.empty() && int32_t(List.size()) >= HistoryLimit()) List.pop_back();
    }
    List.insert(List.begin(), Text);
    (Box == 0 ? FindText : ReplaceText) = Text;
    if (Host.Changed) Host.Changed();
}

// Compiles FindText into the shared find pattern, which the search, CheckReplace and
// ReplaceCurrent then use. On failure the window is shown with the find box focused; Quiet holds
// back the message but not the window.
bool TFindReplaceOps::CheckFind(bool Quiet) {
    int32_t Pos = 1;
    auto ShowUi = [&] {
        if (Host.ShowWindow) Host.ShowWindow(true);
        if (Host.FocusBox) Host.FocusBox(0);
    };
    if (FindText.empty()) {
        // Empty text is accepted when a checked, non-empty format gives the search something to
        // look for. It is still compiled, and the result goes straight back without opening the
        // window.
        if (FindFormatChecked && !FindState().FindFormat.IsEmpty())
            return TToken::Compile(FindPattern(), FindText, Pos, Wildcards(), false, 0);
        ShowUi();
        if (!Quiet) {
            ShowInfoBox(!OptionsShown ? SpecifyTextMessage
                                      : FindFormatChecked ? SpecifyTextOrFormatMessage : SpecifyTextOrCheckFormatMessage);
        }
        return false;
    }
    if (TToken::Compile(FindPattern(), FindText, Pos, Wildcards(), false, 0)) return true;
    ShowUi();
    if (!Quiet) ShowInfoBox(std::string(InvalidFindMessage) + (PatternError.empty() ? "" : "\r\r" + PatternError));
    return false;
}

// Must follow a successful CheckFind, because it marks on the compiled find pattern which groups
// the replacement text refers to. Both callers run the two checks in that order.
bool TFindReplaceOps::CheckReplace() {
    int32_t Pos = 1;
    TToken& Find = FindPattern();
    if (!TToken::Compile(ReplacePattern(), ReplaceText, Pos, Wildcards(), true, 0)) {
        if (Host.ShowWindow) Host.ShowWindow(true);
        if (Host.FocusBox) Host.FocusBox(1);
        ShowInfoBox(std::string(InvalidReplaceMessage) + (PatternError.empty() ? "" : "\r\r" + PatternError));
        return false;
    }
    // Marks from an earlier replacement text are cleared first, or groups no longer referred to
    // would stay marked.
    Find.Referenced = 0;
    for (TToken* G : Find.Groups) G->Referenced = 0;
    for (const auto& T : ReplacePattern().Members) {
        if (T->Kind != tkGroupRef) continue;
        // A negative group number stands for the whole match and marks the root pattern. A number
        // beyond the existing groups marks nothing, and ReplaceCurrent likewise inserts nothing
        // for it.
        if (T->GroupNumber < 0) Find.Referenced = 1;
        else if (T->GroupNumber < int32_t(Find.Groups.size())) Find.Groups[size_t(T->GroupNumber)]->Referenced = 1;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Scope

uint8_t TFindReplaceOps::ComputedScope(TDoc& Doc) {
    // Scope 0 is the whole document, 1 the selection, and 2 the remainder after a selection has
    // been searched. A scope already under way wins, so repeated searches keep their range
    // whatever is selected by then.
    if (SearchStateOf(Doc).Scope != 0) return SearchStateOf(Doc).Scope;
    // A selection that is itself a hit must not become the range to search, or the next search
    // would be confined to the text just found.
    if (!Doc.HasSelection() || SearchStateOf(Doc).FoundItem) return 0;
    const TDocRange Stories = Doc.GetTextStoriesRange();
    if (Doc.Selection->RangeCount() == 1 && RangesEqual(*Doc.Selection->GetRange(0), Stories)) return 0;
    if (Doc.Selection->RangeCount() >= 2) return 1;
    const TDocRange R = *Doc.Selection->GetRange(0);
    if (R.Start.Par != R.End.Par) return 1;
    // A short selection inside one paragraph is taken as a word or phrase, not as an area to
    // search: 40 characters with 5 words give 0, while 6 words, or a single run of 130 characters,
    // go on to the next test. The length is tested first, so words are counted only in ranges
    // under 128 characters.
    if (R.End.Offset - R.Start.Offset < 128 && FoWordCount(Doc, R) < 6) return 0;
    // A longer selection equal to the search text is probably that text itself, so the whole
    // document is searched.
    return Doc.GetRangeTextW(R, 1) != FindText ? 1 : 0;
}

// One qualifying range is enough. Ranges that cross paragraphs or have 128 or more characters are
// passed over, and a range of at most one character qualifies without looking up the word.
bool TFindReplaceOps::SelectionIsPartOfWord(TDoc& Doc) {
    for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
        const TDocRange R = *Doc.Selection->GetRange(I);
        if (R.Start.Par != R.End.Par) continue;
        const int32_t Length = R.End.Offset - R.Start.Offset;
        if (Length <= 1) return true;
        if (Length >= 128) continue;
        const TDocSpan Word = Doc.GetWordAt(R.Start);
        // The word must be strictly longer than the range and enclose it. With a word at offset 10
        // of length 8, the range 12 to 15 qualifies, but 10 to 18 doesn't, since 8 is not greater
        // than 8.
        if (Word.Count > Length && R.Start.Offset >= Word.Pos.Offset && R.End.Offset <= Word.Pos.Offset + Word.Count)
            return true;
    }
    return false;
}

// The second value passed to the host is the preset of the selection choice, 0 or 1, or -1 when no
// choice is offered. When it is offered the label stays empty, as the choice already shows the
// scope.
void TFindReplaceOps::UpdateScopeLabel(TDoc& Doc) {
    if (!Host.ShowScope) return;
    const uint8_t Scope = ComputedScope(Doc);
    const bool Offer = Doc.HasSelection() && !SearchStateOf(Doc).FoundItem && !SelectionIsPartOfWord(Doc);
    if (Scope == 1) Host.ShowScope(Offer ? "" : "Searching selection", Offer ? 1 : -1);
    else if (Scope == 2) Host.ShowScope("Searching document remainder", -1);
    else Host.ShowScope("", Offer ? 0 : -1);
}

// Fixes the scope and search range before a search starts. The computed scope is only a default: a
// host choice of 0 or 1 overrides it, and other values are ignored.
uint8_t TFindReplaceOps::ApplyScope(TDoc& Doc) {
    const bool Backward = (OptionByte() & foBackward) != 0;
    uint8_t Scope = ComputedScope(Doc);
    if (Host.ScopeChoice) {
        const int32_t Choice = Host.ScopeChoice();
        if (Choice == 0 || Choice == 1) Scope = uint8_t(Choice);
    }
    // Only a search that is just starting takes its range from the selection. If scope 1 is
    // already under way, SearchRange still holds the original selection, which was cleared from
    // the document at that time.
    if (SearchStateOf(Doc).Scope == 0 && Scope == 1) {
        // The ranges and their extent must be copied before ClearSelection below, which would
        // leave nothing to copy.
        SearchStateOf(Doc).SearchRange->AssignMemory(*Doc.Selection);
        TDocRange Extent;
        Doc.Selection->GetExtent(Extent);
        // The selection becomes the range searched; the search starts at its edge.
        TDocSearchState& S = SearchStateOf(Doc);
        S.Selecting = 1;
        Doc.ClearSelection(0);
        S.Selecting = 0;
        FoCaretTo(Doc, Backward ? Extent.End : Extent.Start, true);
    }
    if (Scope == 0) {
        const TDocRange Stories = Doc.GetTextStoriesRange();
        SearchStateOf(Doc).SearchRange->SetSingleRange(Stories.Start.Par, Stories.Start.Offset, Stories.End.Par, Stories.End.Offset);
        Doc.RemoveHiddenFromFragment(*SearchStateOf(Doc).SearchRange);
        if (Doc.HasSingleSelection() && !SearchStateOf(Doc).FoundItem && RangesEqual(*Doc.Selection->GetRange(0), Stories))
            FoCaretTo(Doc, Stories.Start, true);
    }
    SearchStateOf(Doc).Scope = Scope;
    UpdateScopeLabel(Doc);
    return Scope;
}

// ---------------------------------------------------------------------------
// Progress and the search bracket

void TFindReplaceOps::ProgressStep() {
    // Busy is held while the host handles events, so a FindNext, Replace or FindAll triggered from
    // there returns at once instead of starting a second search inside the running one.
    Busy = true;
    if (Host.RegisterEscape) Host.RegisterEscape();
    if (Host.ProcessEvents) Host.ProcessEvents();
    if (Host.BusyCursor) Host.BusyCursor(true);
    Busy = false;
}

// Each call needs a matching EndSearch, which enables the windows again and removes the progress
// callback that captures this object.
void TFindReplaceOps::BeginSearch() {
    TFindState& S = FindState();
    if (Host.EnableWindows) Host.EnableWindows(false);
    S.SearchRunning = true;
    // The cancel flag is cleared before the first ProgressStep, because that step already handles
    // events; clearing it afterwards would lose a cancel made there.
    S.SearchCancelled = false;
    if (Host.RegisterEscape) Host.RegisterEscape();
    S.ProgressStep = [this] { ProgressStep(); };
    S.LastProgressTick = GetTickCount31();
    ProgressStep();
}

// WasActive has to be read before BeginSearch, which disables the windows. Focus goes to the
// document if the window is hidden or wasn't active, and otherwise back to the window.
void TFindReplaceOps::EndSearch(TDoc& Doc, bool WasActive) {
    TFindState& S = FindState();
    if (Host.UnregisterEscape) Host.UnregisterEscape();
    S.SearchRunning = false;
    // Callers must copy SearchCancelled before calling EndSearch, as FindNext and FindAll do,
    // since it is lost here.
    S.SearchCancelled = false;
    S.ProgressStep = nullptr;
    if (Host.BusyCursor) Host.BusyCursor(false);
    if (Host.EnableWindows) Host.EnableWindows(true);
    const bool Visible = Host.WindowVisible && Host.WindowVisible();
    if ((!Visible || !WasActive) && Host.FocusDocument) Host.FocusDocument(Doc);
    else if (Host.FocusBox) Host.FocusBox(-1);
}

// Does nothing when no start position has been remembered.
void TFindReplaceOps::RestoreStartPos(TDoc& Doc) {
    if (Doc.FindStart.Start.Par == UnsetInt32) return;
    const TDocRange Stories = Doc.GetTextStoriesRange();
    TDocPos P = Doc.FindStart.Start;
    // The remembered position may lie outside the stories now being edited, so it is first brought
    // within them. The offset is then limited to the paragraph's last unit: with length 10, offset
    // 12 becomes 9, and an empty paragraph gives 0.
    if (ComparePos(P, Stories.Start) < 0) P = Stories.Start;
    if (ComparePos(P, Stories.End) > 0) P = Stories.End;
    P.Offset = std::clamp(P.Offset, 0, std::max(Doc.ParLength(P.Par) - 1, 0));
    Doc.ClearSelection(0);
    FoCaretTo(Doc, P, false);
    Doc.ScrollCaretIntoView(1);
}

// ---------------------------------------------------------------------------
// Wrapping

bool TFindReplaceOps::AskWrap(TDoc& Doc) {
    // True means that the range, scope and caret are set up for another pass, and the caller must
    // read SearchRange again. False means the search ends.
    TFindState& S = FindState();
    // WrapCounter grows only when a whole-document pass wraps, and it ends the repetition after 16
    // such wraps. Quiet mode and a cancelled search are never asked.
    if (WrapCounter > 15 || FoQuiet(Host) || S.SearchCancelled) return false;
    const bool Backward = (OptionByte() & foBackward) != 0;
    // The search gives up the Escape key while the question is open; it is registered again below
    // only if the search is still running.
    if (Host.UnregisterEscape) Host.UnregisterEscape();
    const uint8_t Scope = SearchStateOf(Doc).Scope;
    // The view is changed before the question is asked, so everything needed to undo that on a
    // "no" is saved first.
    TPooledFragment Selection(CloneFragment(*Doc.Selection));
    const TDocPos Caret = Doc.Caret;
    const TPoint Scroll = Doc.ScrollOrigin;
    const uint8_t Found = SearchStateOf(Doc).FoundItem;
    TDocRange Range;
    SearchStateOf(Doc).SearchRange->GetExtent(Range);
    Doc.ClearSelection(0);
    // The caret is shown at the edge where the search ran out, so the user sees how far it got
    // while answering.
    FoCaretTo(Doc, Backward ? Range.Start : Range.End, false);
    Doc.Repaint();
    const TDocRange Stories = Doc.GetTextStoriesRange();
    int Answer = mrNo;
    // Nearly empty text isn't worth a question: a single paragraph of length 1 fails both tests,
    // so the answer stays mrNo and no box appears.
    if (Stories.End.Par - Stories.Start.Par + 1 > 2 || Doc.ParLength(Stories.Start.Par) > 1) {
        const bool HeaderFooter = Doc.EditedHeaderFooter != nullptr;
        if (Scope == 1)
            Answer = ShowOptionalMessageBox(HeaderFooter ? WrapSelectionHeaderFooterMessage : WrapSelectionMessage,
                                            mkConfirmation, WrapSelectionMessageId);
        else
            Answer = ShowOptionalMessageBox(HeaderFooter ? WrapHeaderFooterMessage : WrapDocumentMessage,
                                            mkConfirmation, WrapDocumentMessageId);
    }
    if (Host.RegisterEscape && S.SearchRunning) Host.RegisterEscape();
    if (Answer == mrYes) {
        FoCaretTo(Doc, Backward ? Stories.End : Stories.Start, false);
        // Wrapping moves the scope from 1 to 2 to 0. After a selection only the rest of the
        // stories is searched, so a selection in the middle leaves the pieces before and after it
        // as two ranges; the next wrap opens the whole document.
        if (Scope == 1) {
            TPooledFragment Rest = AcquirePooledFragment();
            Rest->SetSingleRange(Stories.Start.Par, Stories.Start.Offset, Stories.End.Par, Stories.End.Offset);
            Rest->Subtract(*SearchStateOf(Doc).SearchRange);
            Rest->Normalize();
            SearchStateOf(Doc).SearchRange->AssignMemory(*Rest);
            SearchStateOf(Doc).Scope = 2;
        } else if (Scope == 2) {
            SearchStateOf(Doc).SearchRange->SetSingleRange(Stories.Start.Par, Stories.Start.Offset, Stories.End.Par,
                                            Stories.End.Offset);
            Doc.RemoveHiddenFromFragment(*SearchStateOf(Doc).SearchRange);
            SearchStateOf(Doc).Scope = 0;
        } else {
            SearchStateOf(Doc).Scope = 0;
            ++WrapCounter;
        }
        UpdateScopeLabel(Doc);
        return true;
    }
    // Puts back what was saved, the selection before the caret and scroll position. The found flag
    // is written after those moves, so it ends with its saved value whatever they did to it.
    Doc.Selection->AssignMemory(*Selection);
    FoCaretTo(Doc, Caret, false);
    Doc.SetScrollPos(Scroll);
    SearchStateOf(Doc).FoundItem = Found;
    // The next search works out its scope afresh.
    SearchStateOf(Doc).Scope = 0;
    Doc.Repaint();
    UpdateScopeLabel(Doc);
    return false;
}

// ---------------------------------------------------------------------------
// Find Next

bool TFindReplaceOps::FindNext(TDoc& Doc) {
    // False is returned only for a cancelled search. Being busy, an invalid pattern and finding
    // nothing all return true.
    if (Busy) return true;
    if (!CheckFind(false)) return true;
    TFindState& S = FindState();
    const bool Backward = (OptionByte() & foBackward) != 0;
    Doc.RememberFindStartPos();
    // Saved before ApplyScope, which may clear the selection and move the caret.
    TPooledFragment Selection(CloneFragment(*Doc.Selection));
    const TDocPos Caret = Doc.Caret;
    const uint8_t Found = SearchStateOf(Doc).FoundItem;
    WrapCounter = 0;
    // Added only after CheckFind, so text that doesn't compile stays out of the history.
    AddToHistory(0, FindText);
    ApplyScope(Doc);
    const bool WasActive = Host.WindowActive && Host.WindowActive();
    BeginSearch();

    // A forward search starts behind the selection, so the current hit isn't found again. A
    // backward one starts one unit before the selection: 3:5 to 3:9 gives Start 3:4 and Limit 3:5.
    // From 3:0 it steps to the last unit of paragraph 2, and at the very beginning the offset
    // becomes -1.
    const bool Sel = Doc.HasSelection();
    TDocPos Start = Sel ? Doc.Selection->LastRange->End : Doc.Caret;
    TDocPos Limit = Sel ? Doc.Selection->GetRange(0)->Start : Doc.Caret;
    if (Backward) {
        Start = Limit;
        if (Start.Offset > 0) --Start.Offset;
        else if (Start.Par > 0) Start = FoPos(Start.Par - 1, Doc.ParLength(Start.Par - 1) - 1);
        else Start.Offset = -1;
    }
    TDocRange Range;
    SearchStateOf(Doc).SearchRange->GetExtent(Range);
    // AtEdge records that the search starts at the edge of its range, so a single pass covers all
    // of it.
    bool AtEdge = Backward ? (Start.Par == Range.End.Par && Start.Offset >= Range.End.Offset - 1)
                           : SamePos(Start, Range.Start);
    TFindResult R;
    bool Cancelled = false;
    while (true) {
        FindFrom(Doc, Start, R, 0, 0, false, Limit);
        if (R.Found || R.TooComplex) break;
        if (S.SearchCancelled) {
            Cancelled = true;
            break;
        }
        // With the whole document in scope and a start at its edge, everything has been searched,
        // so there is nothing to ask. Every wrap sets AtEdge, so a search begun in a selection
        // makes at most three passes: selection, remainder, whole document.
        if (AtEdge && SearchStateOf(Doc).Scope == 0) break;
        if (!AskWrap(Doc)) break;
        // AskWrap has replaced the search range, so its old extent no longer holds.
        SearchStateOf(Doc).SearchRange->GetExtent(Range);
        Start = Backward ? FoPos(Range.End.Par, std::max(Range.End.Offset - 1, 0)) : Range.Start;
        Limit = Backward ? Range.End : Range.Start;
        if (Backward) ++Limit.Offset;
        AtEdge = true;
    }
    if (R.Found) {
        SearchStateOf(Doc).Selecting = 1;
        Doc.ClearSelection(0);
        Doc.SelectRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset, 0);
        // The view is scrolled with the caret at the start of the hit, so that a long hit shows
        // its beginning. The hit is then selected again and the caret left at its end.
        FoCaretTo(Doc, R.Start, true);
        Doc.ScrollCaretIntoView(Host.WindowVisible && Host.WindowVisible() ? 1 : 4);
        Doc.SelectRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset, 0);
        SearchStateOf(Doc).FoundItem = 1;
        FoCaretTo(Doc, R.End, true);
        SearchStateOf(Doc).Selecting = 0;
        if (Host.PlaySound) Host.PlaySound(FoundTextSound);
    } else {
        // Also catches a cancel that made AskWrap refuse, which leaves the loop without setting
        // Cancelled.
        Cancelled = Cancelled || S.SearchCancelled;
        // Undoes selection changes made by ApplyScope or by wrapping, but only when the earlier
        // selection wasn't a hit. Unless the host is quiet, RestoreStartPos then moves on to the
        // remembered start.
        if (!Found && !Doc.Selection->SameRanges(*Selection)) {
            Doc.Selection->AssignMemory(*Selection);
            FoCaretTo(Doc, Caret, false);
        }
        if (!FoQuiet(Host)) {
            RestoreStartPos(Doc);
            if (R.TooComplex) ShowInfoBox(PatternTooComplexMessage);
            else if (!Cancelled) ShowInfoBox(NotFoundMessage);
        }
    }
    EndSearch(Doc, WasActive);
    FindNextRan = true;
    LastOperation = 0;
    UpdateScopeLabel(Doc);
    return !Cancelled;
}

// ---------------------------------------------------------------------------
// Replacing

TDocPos TFindReplaceOps::ReplaceCurrent(TDoc& Doc, const TDocRange& Found) {
    // Replaces one hit and returns the end of the new text, from which a forward Replace All
    // continues. The caller must have an operation open to record the steps and must have run
    // CheckReplace. Depending on the replacement pattern, the text is left alone and only
    // formatted, replaced in one go, or built from pieces.
    TCriticalChangeGuard Critical(Doc);
    const size_t StepsBefore = Doc.CurrentOperation ? Doc.CurrentOperation->Steps.size() : 0;
    const TFindFormat& Format = FindState().ReplaceFormat;
    TToken& Replacement = ReplacePattern();
    TDocPos End = Found.End;
    // An empty replacement with a format keeps the found text and formats it; an empty one without
    // a format deletes the text.
    const bool FormatOnly = Replacement.Members.empty() && !Format.IsEmpty();
    if (!FormatOnly) {
        TDocRange Whole = SearchStateOf(Doc).LastWholeMatch;
        // Read while the found text still exists, because the literal parts of the replacement
        // take on its common format later.
        const TCharFormat Common = Doc.GetCommonCharFormat(Whole);
        TDocPos Start = Found.Start;
        // A start at or beyond the paragraph's length moves to the next paragraph: with paragraph
        // 4 of length 6, 4:6 becomes 5:0.
        if (Start.Offset >= Doc.ParLength(Start.Par) && Start.Par + 1 < Doc.ParCount()) Start = FoPos(Start.Par + 1, 0);
        Doc.ClearSelection(0);
        // A replacement made only of literal characters needs a single edit. A group reference or
        // the clipboard forces the piece-by-piece way.
        bool Plain = true;
        for (const auto& T : Replacement.Members)
            if (T->Kind == tkGroupRef || T->Character == fcClipboard) Plain = false;
        if (Plain) {
            WideString Text;
            for (const auto& T : Replacement.Members) Text += FoInsertUnit(T->Character);
            // An empty match has nothing to replace, so the text is inserted at the caret with the
            // typing formats refreshed for that place.
            if (ComparePos(Start, Found.End) < 0) {
                Doc.ReplaceRangeWithText(Start, Found.End, Text, isUnicodeText);
            } else if (!Text.empty()) {
                FoCaretTo(Doc, Start, false);
                Doc.UpdateTypingFormats(Start, true);
                Doc.InsertText(Text, Start, isUnicodeText);
            }
            End = FoAfterText(Start, Text);
            TDocRange Inserted;
            MakeRange(Start, End, Inserted);
            if (!Text.empty()) Doc.FormatFont(nullptr, &Inserted, Common, 0);
        } else {
            // The pieces of the found text the replacement refers to are copied,
            // with their own formatting, after the found text; then the found
            // text goes. Copying (not moving) keeps every piece's place valid
            // while the replacement is built.
            TToken& Find = FindPattern();
            TDocPos Cursor = Found.End;
            WideString Pending;
            // Inserts at Cursor, formats just the new text and moves Cursor behind it, so
            // successive calls put the pieces one after another.
            auto InsertRun = [&](const WideString& Run, const TCharFormat& Look) {
                if (Run.empty()) return;
                FoCaretTo(Doc, Cursor, false);
                Doc.UpdateTypingFormats(Cursor, true);
                Doc.InsertText(Run, Cursor, isUnicodeText);
                const TDocPos After = FoAfterText(Cursor, Run);
                TDocRange Inserted;
                MakeRange(Cursor, After, Inserted);
                Doc.FormatFont(nullptr, &Inserted, Look, 0);
                Cursor = After;
            };
            // Literal characters gather in Pending so that they go in as one run. They must be
            // flushed before a group or the clipboard, or they would land after it: for "a", a
            // group and "b", the order is flush "a", copy the group, and flush "b" at the end.
            auto Flush = [&] {
                InsertRun(Pending, Common);
                Pending.clear();
            };
            // A piece of text and breaks is copied run by run with each run's own
            // character format; a piece with objects, notes or table ends is
            // copied whole by the document.
            auto CopyPiece = [&](const TDocRange& Piece) {
                bool Plain = true;
                for (int32_t P = Piece.Start.Par; P <= Piece.End.Par && Plain; ++P) {
                    TPar* Par = Doc.Par(P);
                    if (!Par) return;
                    const int32_t From = P == Piece.Start.Par ? Piece.Start.Offset : 0;
                    const int32_t To = P == Piece.End.Par ? Piece.End.Offset : Par->Length();
                    for (int32_t O = From; O < To && Plain; ++O) {
                        const uint8_t C = Par->CharAt(O);
                        if (C == tcObject || C == tcAutoNoteNumber || C == tcSectionBreak || C == tcCellEnd ||
                            C == tcRowEnd)
                            Plain = false;
                    }
                }
                if (!Plain) {
                    Doc.CopyOrMoveRange(nullptr, Piece.Start, Piece.End, Cursor, 0);
                    // Cursor moves past the copy by the piece's own size. Piece 2:3 to 2:7
                    // advances it by 4 units; piece 2:3 to 4:5 copied to 6:1 leaves it at 8:5.
                    if (Piece.Start.Par == Piece.End.Par) Cursor.Offset += Piece.End.Offset - Piece.Start.Offset;
                    else Cursor = FoPos(Cursor.Par + Piece.End.Par - Piece.Start.Par, Piece.End.Offset);
                    return;
                }
                // Texts and formats first: inserting moves nothing before the cursor,
                // but reading after each insertion would be slower.
                std::vector<std::pair<WideString, TCharFormat>> Runs;
                for (int32_t P = Piece.Start.Par; P <= Piece.End.Par; ++P) {
                    TPar* Par = Doc.Par(P);
                    const WideString Units = Par->EnsureUnicodeText();
                    const int32_t From = P == Piece.Start.Par ? Piece.Start.Offset : 0;
                    const int32_t To = P == Piece.End.Par ? Piece.End.Offset : Par->Length();
                    for (int32_t O = From; O < To && O < int32_t(Units.size()); ++O) {
                        const TCharFormat Look = Doc.GetParCharFormat(P, O + 1);
                        const char16_t Unit = FoInsertUnit(Units[size_t(O)]);
                        // Neighbouring units with equal formats share a run, so each change of
                        // format costs one insertion rather than each character.
                        if (Runs.empty() || !CharFormatsEqual(Runs.back().second, Look)) Runs.emplace_back(WideString(), Look);
                        Runs.back().first += Unit;
                    }
                }
                for (const auto& [Run, Look] : Runs) InsertRun(Run, Look);
            };
            for (const auto& T : Replacement.Members) {
                if (T->Kind == tkChar && T->Character == fcClipboard) {
                    Flush();
                    FoCaretTo(Doc, Cursor, false);
                    if (Host.PasteClipboard) {
                        Host.PasteClipboard(Doc);
                        // Cursor follows the caret only if the paste moved it forward; a paste
                        // that inserted nothing leaves the place unchanged.
                        if (ComparePos(Doc.Caret, Cursor) > 0) Cursor = Doc.Caret;
                    }
                    continue;
                }
                if (T->Kind != tkGroupRef) {
                    Pending += FoInsertUnit(T->Character);
                    continue;
                }
                Flush();
                TDocRange Piece = Found;
                // A negative number keeps Piece as the whole found text. Groups that don't exist
                // or took no part in the match add nothing.
                if (T->GroupNumber >= 0) {
                    if (T->GroupNumber >= int32_t(Find.Groups.size())) continue;
                    const TToken* G = Find.Groups[size_t(T->GroupNumber)];
                    if (!G->Matched) continue;
                    MakeRange(G->MatchStart, G->MatchEnd, Piece);
                }
                if (IsRangeEmpty(Piece)) continue;
                CopyPiece(Piece);
            }
            Flush();
            Doc.DeleteFragment(nullptr, Start, Found.End, 0);
            // What stood after the found text moved back by its length.
            const int32_t Pars = Found.End.Par - Start.Par;
            // Turns Cursor into its position after the deletion. With found text 3:4 to 3:10 and
            // Cursor at 3:15, the end is 3:9, since 4 + 15 - 10 = 9. If Cursor is in a later
            // paragraph than the end of the found text, its offset stays and only the paragraph
            // number drops.
            End = FoPos(Cursor.Par - Pars,
                        Cursor.Par == Found.End.Par ? Start.Offset + Cursor.Offset - Found.End.Offset : Cursor.Offset);
        }
        TDocRange Deleted, Inserted;
        MakeRange(Found.Start, Found.End, Deleted);
        MakeRange(Found.Start, End, Inserted);
        // A replacement of another length shifts the text behind it, so the search range is
        // adjusted to go on covering the same text. The remembered start is adjusted below for the
        // same reason, by way of a fragment, as that is what AdjustAfterEdit works on.
        SearchStateOf(Doc).SearchRange->AdjustAfterEdit(Deleted, Inserted);
        SearchStateOf(Doc).SearchRange->Normalize();
        if (Doc.FindStart.Start.Par != UnsetInt32) {
            TPooledFragment Remembered = AcquirePooledFragment();
            Remembered->SetSingleRange(Doc.FindStart.Start.Par, Doc.FindStart.Start.Offset, Doc.FindStart.End.Par,
                                       Doc.FindStart.End.Offset);
            Remembered->AdjustAfterEdit(Deleted, Inserted);
            Doc.FindStart = *Remembered->GetRange(0);
        }
        FoCaretTo(Doc, End, false);
    }
    // Nothing is left to format when the text was replaced by nothing.
    if (!Format.IsEmpty() && ComparePos(Found.Start, End) < 0) {
        TDocRange Replaced;
        MakeRange(Found.Start, End, Replaced);
        if (!Format.StyleName.empty() && Doc.Styles) {
            // A style name the document doesn't have is passed over. The style is applied before
            // the paragraph and character formats, so these are laid over it.
            const int32_t Index = Doc.Styles->IndexOfDisplayName(Format.StyleName);
            if (Index >= 0) Doc.ApplyStyle(nullptr, &Replaced, nullptr, nullptr, false, Index);
        }
        if (!ParFormatsEqual(Format.ParFormat, ClearParFormat)) Doc.FormatParagraphs(nullptr, &Replaced, Format.ParFormat);
        if (!CharFormatIsClear(Format.CharFormat)) Doc.FormatFont(nullptr, &Replaced, Format.CharFormat, 0);
        FoCaretTo(Doc, End, false);
    }
    // Even a replacement that recorded no change gets a step, so the callers don't take the
    // operation for empty and drop it.
    if (Doc.CurrentOperation && Doc.CurrentOperation->Steps.size() == StepsBefore)
        TSubOperation::Perform(std::make_unique<TNullOperation>(Doc, -1));
    // Recorded after the last caret move, so that it holds the final position.
    Doc.CurrentPostActions().CaretAfter = Doc.Caret;
    Doc.CurrentPostActions().SelectionAfter->Clear();
    return End;
}

// Replaces the selection only if it is itself a match, then goes on to the next hit unless the
// call comes from the pane. If the selection doesn't match, the call amounts to a FindNext.
bool TFindReplaceOps::Replace(TDoc& Doc, bool FromPane) {
    if (Busy) return true;
    if (!CheckFind(false) || !CheckReplace()) return true;
    Doc.RememberFindStartPos();
    WrapCounter = 0;
    AddToHistory(0, FindText);
    AddToHistory(1, ReplaceText);
    const bool Backward = (OptionByte() & foBackward) != 0;
    if (Doc.Selection->RangeCount() == 1 && Doc.HasSelection()) {
        const TDocRange Sel = *Doc.Selection->GetRange(0);
        // For a hit the whole match is tested; for a selection made by the user, the selection
        // itself.
        const TDocRange Candidate = SearchStateOf(Doc).FoundItem ? SearchStateOf(Doc).LastWholeMatch : Sel;
        const TDocPos Limit = SearchStateOf(Doc).FoundItem ? SearchStateOf(Doc).LastWholeMatch.End : Sel.Start;
        // Only the candidate's start is tried: the search range is that one range.
        const uint8_t SavedScope = SearchStateOf(Doc).Scope;
        TPooledFragment SavedRange(CloneFragment(*SearchStateOf(Doc).SearchRange));
        SearchStateOf(Doc).Scope = 1;
        SearchStateOf(Doc).SearchRange->SetSingleRange(Candidate.Start.Par, Candidate.Start.Offset, Candidate.End.Par,
                                        Candidate.End.Offset);
        const uint8_t SavedOptions = OptionByte();
        // A selection no search made is tested forward (see the header of this file).
        if (!SearchStateOf(Doc).FoundItem) OptionByte() &= uint8_t(~foBackward);
        TFindResult R;
        FindFrom(Doc, Candidate.Start, R, 0, 0, false, Backward && SearchStateOf(Doc).FoundItem ? Limit : Candidate.End);
        OptionByte() = SavedOptions;
        // The real scope and range must be back before ReplaceCurrent runs, because it adjusts
        // SearchRange for the edit.
        SearchStateOf(Doc).Scope = SavedScope;
        SearchStateOf(Doc).SearchRange->AssignMemory(*SavedRange);
        TDocRange FoundRange;
        MakeRange(R.Start, R.End, FoundRange);
        // The match must cover exactly the selection. With "cats" selected and "cat" searched for,
        // the ranges differ and nothing is replaced.
        if (R.Found && RangesEqual(FoundRange, Sel)) {
            const bool FormatOnly = ReplacePattern().Members.empty() && !FindState().ReplaceFormat.IsEmpty();
            bool Refused = false;
            // These refusals concern changes to the text, so a format-only replacement isn't
            // tested. A refused hit is left as it is, and the search still moves on.
            if (!FormatOnly) {
                if (Doc.RangeOverlapsNoteField(Sel)) {
                    ShowInfoBox(NoteMarkReplaceMessage);
                    Refused = true;
                } else if (FoStoryEndInside(Doc, Sel)) {
                    ShowInfoBox(ParEndReplaceMessage);
                    Refused = true;
                }
            }
            if (!Refused) {
                TStateSwitchGuard Running(Doc, dsFindRunning, true);
                auto Operation = std::make_unique<TOperation>(Doc, 23);
                {
                    // The inner block ends the recording before the operation is committed below.
                    TOperationGuard Recording(Doc, Operation.get());
                    ReplaceCurrent(Doc, Sel);
                }
                if (!Operation->Steps.empty()) {
                    Doc.PostEditUpdate();
                    Doc.CommitOperation(std::move(Operation));
                }
            }
        }
    }
    bool Result = true;
    if (!FromPane) Result = FindNext(Doc);
    ReplaceRan = true;
    // Set after FindNext, which sets LastOperation to 0; in the other order, repeating the last
    // command would find instead of replace.
    LastOperation = 1;
    return Result;
}

// With DoReplace each hit is replaced as it is found; without it the hits are collected and
// selected together at the end. False is returned only when the search was cancelled.
bool TFindReplaceOps::FindAll(TDoc& Doc, bool DoReplace, bool FromPane) {
    if (Busy) return true;
    if (!CheckFind(false)) return true;
    if (DoReplace && !CheckReplace()) return true;
    TFindState& S = FindState();
    const bool Backward = (OptionByte() & foBackward) != 0;
    LastHits = 0;
    LastTooComplex = false;
    Doc.RememberFindStartPos();
    ApplyScope(Doc);
    const bool WasVisible = Host.WindowVisible && Host.WindowVisible();
    if (WasVisible && Host.ShowWindow) Host.ShowWindow(false);
    const bool WasActive = Host.WindowActive && Host.WindowActive();
    BeginSearch();
    TPooledFragment Selection(CloneFragment(*Doc.Selection));
    const TDocPos Caret = Doc.Caret;
    AddToHistory(0, FindText);
    // These four states are taken off together by PopStates(4) after the loop, so any state added
    // here must change that number, and no return may come in between.
    Doc.PushStateOn(dsFindRunning);
    Doc.PushStateOn(dsViewChanging);
    Doc.PushStateOn(dsNoSelectionRepaint);
    Doc.PushStateOn(dsKeepView);

    TDocRange Range;
    SearchStateOf(Doc).SearchRange->GetExtent(Range);
    TDocPos Start;
    // Selecting all hits begins at the edge of the range and so needs no wrap. Replace All begins
    // at the selection or caret and may have to wrap to reach the rest.
    if (!DoReplace) Start = Backward ? Range.End : Range.Start;
    else if (Doc.HasSelection()) Start = Backward ? Doc.Selection->LastRange->End : Doc.Selection->GetRange(0)->Start;
    else Start = Doc.Caret;
    // Where the operation began: after a wrap Replace All stops here, so that
    // text it has replaced is never searched again.
    TDocPos Origin = Start;
    bool Wrapped = false;
    bool AtEdge = Backward ? (Start.Par == Range.End.Par && Start.Offset >= Range.End.Offset - 1)
                           : SamePos(Start, Range.Start);
    if (DoReplace) AddToHistory(1, ReplaceText);
    const bool FormatOnly = DoReplace && ReplacePattern().Members.empty() && !S.ReplaceFormat.IsEmpty();
    const int32_t ParsInRange = Range.End.Par - Range.Start.Par + 1;
    // Progress is shown from 101 paragraphs upwards.
    const bool ShowProgress = ParsInRange > 100;
    if (ShowProgress && Host.StartProgress) Host.StartProgress(SearchingProgressText, ParsInRange + 1);
    S.ProgressPosition = Host.ProgressPosition;

    TPooledFragment Hits = AcquirePooledFragment();
    Hits->SetRangeCount(0);
    int32_t Total = 0, SinceWrap = 0;
    bool TooMany = false;
    std::unique_ptr<TOperation> Operation;
    // The operation after a wrap is chained to the one before by flag 4.
    auto BeginOp = [&](bool Chained) {
        Operation = std::make_unique<TOperation>(Doc, 23);
        if (Chained) Operation->Flags |= 4;
        Doc.BeginOperation(Operation.get());
    };
    // Can be called with no operation open, as happens when the loop ends after one has already
    // been finished. An operation without steps is dropped rather than committed.
    auto FinishOp = [&] {
        if (!Operation) return;
        Doc.EndOperation();
        if (!Operation->Steps.empty()) {
            Doc.PostEditUpdate();
            Doc.CommitOperation(std::move(Operation));
        }
        Operation.reset();
    };
    if (DoReplace) BeginOp(false);
    // Selecting changes nothing until the hits are found: each paragraph's text
    // is read once, not again for each of its hits.
    std::optional<TFindTextKeeper> Texts;
    if (!DoReplace) Texts.emplace(Doc);
    TDocPos From = Start;
    TDocPos Limit = Backward ? FoPos(Start.Par, Start.Offset + 1) : Start;
    const int32_t Steps = 0;
    while (true) {
        TFindResult R;
        // After a wrap the search ends where the operation began.
        if (Wrapped && !Backward) {
            // Only text before Origin is still to be searched, and a hit that crosses it is
            // dropped: with Origin 5:10, a hit from 5:8 to 5:12 doesn't count. The backward branch
            // does the same for hits that start before Origin.
            if (ComparePos(From, Origin) >= 0) R = TFindResult{};
            else FindFrom(Doc, From, R, 0, Steps, ShowProgress, Limit);
            if (R.Found && ComparePos(R.End, Origin) > 0) R.Found = false;
        } else if (Wrapped && Backward) {
            FindFrom(Doc, From, R, 0, Steps, ShowProgress, Limit);
            if (R.Found && ComparePos(R.Start, Origin) < 0) R.Found = false;
        } else {
            FindFrom(Doc, From, R, 0, Steps, ShowProgress, Limit);
        }
        // Hits made so far are kept; the loop just ends, and the message comes afterwards.
        if (R.TooComplex) {
            LastTooComplex = true;
            break;
        }
        if (R.Found) {
            TDocRange Hit;
            MakeRange(R.Start, R.End, Hit);
            // Hits that Replace would refuse are passed over without a message and aren't counted.
            if (DoReplace && !FormatOnly && (FoStoryEndInside(Doc, Hit) || Doc.RangeOverlapsNoteField(Hit))) {
                if (Backward) {
                    From = FoPos(R.Start.Par, R.Start.Offset - 1);
                    Limit = R.Start;
                } else {
                    From = R.End;
                }
                continue;
            }
            if (DoReplace) {
                const TDocPos After = ReplaceCurrent(Doc, Hit);
                // Origin must follow the edit or the stopping place would drift. With Origin 5:10,
                // replacing 5:2 to 5:5 by one unit shortens the text by 2 and moves Origin to 5:8.
                if (Wrapped) {
                    // The place where the operation began moves with the text before it.
                    TDocRange Deleted, Inserted;
                    MakeRange(R.Start, R.End, Deleted);
                    MakeRange(R.Start, After, Inserted);
                    TPooledFragment Mark = AcquirePooledFragment();
                    Mark->SetSingleRange(Origin.Par, Origin.Offset, Origin.Par, Origin.Offset);
                    Mark->AdjustAfterEdit(Deleted, Inserted);
                    Origin = Mark->GetRange(0)->Start;
                }
                if (Backward) {
                    From = FoPos(R.Start.Par, R.Start.Offset - 1);
                    Limit = R.Start;
                } else {
                    // An empty replacement must not stand still.
                    From = ComparePos(After, R.Start) > 0 ? After : FoPos(R.Start.Par, R.Start.Offset + 1);
                }
            } else {
                Hits->InsertRange(Hits->RangeCount(), Hit);
                if (Backward) {
                    From = FoPos(R.Start.Par, R.Start.Offset - 1);
                    Limit = R.Start;
                } else {
                    From = R.End;
                }
            }
            ++Total;
            ++SinceWrap;
            // Tested after the hit is added, so the loop stops with one more than MaxSelectedHits,
            // the number given in the message. The hits collected so far are still selected.
            if (!DoReplace && Hits->RangeCount() > MaxSelectedHits) {
                TooMany = true;
                break;
            }
            continue;
        }
        // Selecting hits has covered its whole range by now, so only an uncancelled Replace All
        // goes on to consider a wrap.
        if (!DoReplace || S.SearchCancelled) break;
        // The operation is committed before the question, so AskWrap runs with no recording open
        // and the replacements made so far stay whatever the answer.
        FinishOp();
        if (ShowProgress && Host.EndProgress) Host.EndProgress();
        // The question is asked at most once per operation.
        if (FromPane || Wrapped) break;
        // A pass over the whole document from its edge without a single replacement leaves nothing
        // for a wrap to find.
        if (AtEdge && SearchStateOf(Doc).Scope == 0 && SinceWrap == 0) break;
        if (!AskWrap(Doc)) break;
        Wrapped = true;
        SinceWrap = 0;
        const TDocRange Stories = Doc.GetTextStoriesRange();
        From = Backward ? FoPos(Stories.End.Par, Doc.ParLength(Stories.End.Par) - 1) : Stories.Start;
        Limit = Backward ? FoPos(Stories.End.Par, Doc.ParLength(Stories.End.Par)) : Stories.Start;
        BeginOp(true);
    }
    // Copied now because EndSearch clears the flag.
    const bool Cancelled = S.SearchCancelled;
    FinishOp();
    if (ShowProgress && Host.EndProgress) Host.EndProgress();
    S.ProgressPosition = nullptr;
    Doc.PopStates(4);
    LastHits = Total;
    if (Total == 0) {
        Doc.Selection->AssignMemory(*Selection);
        FoCaretTo(Doc, Caret, false);
        if (!FoQuiet(Host)) {
            if (LastTooComplex) ShowInfoBox(PatternTooComplexMessage);
            else if (!Cancelled) ShowInfoBox(NotFoundMessage);
        }
    } else if (DoReplace) {
        // Leads back to where the user started, even though lengths have changed, because
        // ReplaceCurrent kept the remembered start up to date.
        if (!FromPane) RestoreStartPos(Doc);
        if (LastTooComplex) ShowInfoBox(PatternTooComplexMessage);
        else if (!Cancelled && !FoQuiet(Host)) ShowInfoBox(FoFormat(ReplacedMessage, Total));
    } else {
        // A backward search collects its hits from last to first. They are put in document order
        // here, so that the first range is the topmost hit, to which the caret goes.
        if (Backward) std::reverse(Hits->GetRange(0), Hits->GetRange(0) + Hits->RangeCount());
        SearchStateOf(Doc).Selecting = 1;
        Doc.Selection->AssignMemory(*Hits);
        Doc.SelectionChanged();
        SearchStateOf(Doc).FoundItem = 1;
        FoCaretTo(Doc, Hits->GetRange(0)->Start, true);
        SearchStateOf(Doc).Selecting = 0;
        Doc.ScrollCaretIntoView(1);
        Doc.Repaint();
        if (LastTooComplex) ShowInfoBox(PatternTooComplexMessage);
        else if (!Cancelled && !FoQuiet(Host)) {
            if (TooMany) ShowInfoBox(FoFormat(TooManyMessage, MaxSelectedHits + 1));
            else ShowInfoBox(FoFormat(SelectedMessage, Total));
        }
    }
    // Unlike FindNext, which leaves the scope in place for the next step, a finished Find All or
    // Replace All starts afresh.
    SearchStateOf(Doc).Scope = 0;
    UpdateScopeLabel(Doc);
    EndSearch(Doc, WasActive);
    if (DoReplace) {
        ReplaceRan = true;
        LastOperation = 3;
        if (WasVisible && Host.ShowWindow) Host.ShowWindow(true);
    }
    return !Cancelled;
}

// Runs a command directly if its kind has been used before, and otherwise asks Open to show the
// window: 0 for finding, 1 for replacing. Other action numbers do nothing.
void TFindReplaceOps::RunCommand(TDoc& Doc, int32_t Action, const std::function<void(int32_t)>& Open,
                                 bool PaneReplaceVisible) {
    if (Action == 2) {
        // Action 2 repeats the last operation: 1 is Replace, 3 is Replace All, and anything else
        // falls back to Find Next.
        Action = LastOperation == 1 ? 1 : LastOperation == 3 ? 3 : 0;
    }
    switch (Action) {
    case 0:
        if (FindNextRan) FindNext(Doc);
        else if (Open) Open(0);
        break;
    case 1:
        // Replace and Replace All share ReplaceRan, so having used either lets both run without
        // the window. A visible replace pane is enough too.
        if (ReplaceRan || PaneReplaceVisible) Replace(Doc, false);
        else if (Open) Open(1);
        break;
    case 3:
        if (ReplaceRan || PaneReplaceVisible) FindAll(Doc, true, false);
        else if (Open) Open(1);
        break;
    default: break;
    }
}

} // namespace qv
