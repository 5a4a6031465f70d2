// Background pagination, the background spell scan and the background statistics.
#include "shell/BackgroundWork.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/DialogSupport.h"
#include "foundation/MsgBox.h"
#include "platform/InputHeld.h"
#include "platform/WinApi.h"
#include "shell/DocDisp.h"
#include "shell/IdleWork.h"

#include <algorithm>
#include <exception>
#include <map>

namespace qv {

namespace {

constexpr uint8_t BwCaretSwitchA = 39;
constexpr uint8_t BwCaretSwitchB = 18;
constexpr uint8_t BwWrongLanguageMessage = 50;
// Used twice: as the marks needed to arm the check, and as the margin by which another
// spellchecker must do better. With exactly 10 marks that margin asks for a best count below 0, so
// fewer marks could never lead to the question.
constexpr int32_t BwWrongLanguageMarks = 10;

// Keyed by the document's serial. Entries of a std::map stay where they are when others are added,
// so a slice may hold its reference while another document gets a state.
std::map<int32_t, TBackgroundDocState>& BwStates() {
    static std::map<int32_t, TBackgroundDocState> States;
    return States;
}

uint32_t BwStatisticsLastSlice = 0;
// Tells whether BwStatisticsLastSlice holds a real time, since 0 is itself a possible tick count.
// Both are shared by all documents, so the gap lies between any two slices.
bool BwStatisticsEverRan = false;

uint32_t BwNow() { return CommandTickCount(); }

// Moves on with every undoable change, undo and redo, and with the selection.
uint64_t BwChangeStamp(TDoc& Doc) {
    // The parts can overlap, for instance the paragraph count from 256 up with the redo serial, so
    // the stamp is only good for testing equality and cannot be taken apart again.
    uint64_t Stamp = (uint64_t(Doc.LastOperationSerial()) << 32) ^ (uint64_t(Doc.NextRedoSerial()) << 8) ^
                     uint64_t(Doc.ParCount());
    if (Doc.HasSelection()) {
        const TCompoundFragment& F = *Doc.Selection;
        for (int32_t I = 0; I < F.RangeCount(); ++I) {
            const TDocRange& R = *F.GetRange(I);
            // The multiplication comes before the XORs and makes the order of the ranges matter;
            // unsigned overflow just wraps.
            Stamp = Stamp * 1099511628211ull ^ uint64_t(uint32_t(R.Start.Par)) ^ (uint64_t(uint32_t(R.Start.Offset)) << 20) ^
                    (uint64_t(uint32_t(R.End.Par)) << 7) ^ (uint64_t(uint32_t(R.End.Offset)) << 40);
        }
    }
    return Stamp;
}

// Calling an empty std::function throws, so an uninstalled service is answered with the caller's
// default.
bool BwAsk(const std::function<bool()>& F, bool Default) { return F ? F() : Default; }

bool BwInputWaiting() { return BwAsk(InputWaitingProbe(), false); }

// A failure of background work is shown once, later, and stops that work for
// the document; it is no change of the document and closes nothing.
void BwReportFailure(const std::exception& Error) {
    QueueMessageBox(FormatMessage("Exception:\r%s", Error.what()), mkError, mbsOK, 255);
}

// Any kind other than 0 and 1 means words.
int32_t BwTargetCount(const TBackgroundDocState& S, int32_t Kind, bool FromDocument) {
    switch (Kind) {
    case 0: return FromDocument ? S.DocCharsWithoutSpaces : S.CharsWithoutSpaces;
    case 1: return FromDocument ? S.DocCharsWithSpaces : S.CharsWithSpaces;
    default: return FromDocument ? S.DocWords : S.Words;
    }
}

// The cached counts of a paragraph, counting it when the cache is empty.
void BwCountPar(TDoc& Doc, int32_t P) {
    TPar* Par = Doc.Par(P);
    if (!Par || Par->StatisticsCache[0] != 0) return;
    TDocStatistics S;
    Doc.CountParPiece(P, 0, Par->Length(), S);
    // The first entry is kept one higher than the count, so that 0 can mean "not counted" and an
    // empty paragraph is not counted over and over. The text "ab c" gives 4, 4 and 1: three
    // characters plus one, four with the space, one word. Every reader has to take the 1 off
    // again.
    Par->StatisticsCache[0] = S.Counts[scCharsWithoutSpaces] + 1;
    Par->StatisticsCache[1] = S.Counts[scCharsWithSpaces];
    Par->StatisticsCache[2] = S.Counts[scWords];
}

// The totals once every paragraph is counted.
void BwTotals(TDoc& Doc, TBackgroundDocState& S) {
    // Paragraphs after the endnotes story stay out of the totals.
    const int32_t Last = std::min(Doc.LastParOfStory(stEndnotes), Doc.ParCount() - 1);
    int64_t All[3] = {0, 0, 0};
    for (int32_t P = 0; P <= Last; ++P) {
        TPar* Par = Doc.Par(P);
        if (!Par) continue;
        // Costs one test when the cache is filled. A paragraph whose cache was emptied since its
        // slice is counted here; otherwise the next line would add -1 for it.
        BwCountPar(Doc, P);
        All[0] += Par->StatisticsCache[0] - 1;
        All[1] += Par->StatisticsCache[1];
        All[2] += Par->StatisticsCache[2];
    }
    // The sums run in 64 bits and are cut to fit: 3,000,000,000 becomes 2,147,483,646.
    auto Clamp = [](int64_t V) { return int32_t(std::min<int64_t>(V, INT_MAX - 1)); };
    S.DocCharsWithoutSpaces = Clamp(All[0]);
    S.DocCharsWithSpaces = Clamp(All[1]);
    S.DocWords = Clamp(All[2]);
    if (!Doc.HasSelection()) {
        S.CharsWithoutSpaces = S.DocCharsWithoutSpaces;
        S.CharsWithSpaces = S.DocCharsWithSpaces;
        S.Words = S.DocWords;
        return;
    }
    // While a header or footer is edited, the document counts the selection itself and the
    // paragraph caches are not used.
    if (Doc.EditedHeaderFooter) {
        TDocStatistics Stats;
        TStateSwitchGuard QuickCount(Doc, dsQuickWordCount, true);
        Doc.GetStatistics(false, Stats);
        S.CharsWithoutSpaces = Stats.Counts[scCharsWithoutSpaces];
        S.CharsWithSpaces = Stats.Counts[scCharsWithSpaces];
        S.Words = Stats.Counts[scWords];
        return;
    }
    int64_t Sel[3] = {0, 0, 0};
    const TCompoundFragment& F = *Doc.Selection;
    for (int32_t I = 0; I < F.RangeCount(); ++I) {
        const TDocRange& R = *F.GetRange(I);
        for (int32_t P = std::max(0, R.Start.Par); P <= std::min(R.End.Par, Last); ++P) {
            TPar* Par = Doc.Par(P);
            if (!Par) continue;
            // Only the first and last paragraphs of a range can be partial. A range from paragraph
            // 4, offset 10, to paragraph 6, offset 3, counts paragraph 4 from 10 to its end, all
            // of paragraph 5, and paragraph 6 from 0 to 3.
            const int32_t From = P == R.Start.Par ? R.Start.Offset : 0;
            const int32_t To = P == R.End.Par ? R.End.Offset : Par->Length();
            // A fully covered paragraph is read from its cache without a check, because the loop
            // over the whole document above has just filled it.
            if (From <= 0 && To >= Par->Length()) {
                Sel[0] += Par->StatisticsCache[0] - 1;
                Sel[1] += Par->StatisticsCache[1];
                Sel[2] += Par->StatisticsCache[2];
                continue;
            }
            TDocStatistics Part;
            Doc.CountParPiece(P, From, To, Part);
            Sel[0] += Part.Counts[scCharsWithoutSpaces];
            Sel[1] += Part.Counts[scCharsWithSpaces];
            Sel[2] += Part.Counts[scWords];
        }
    }
    S.CharsWithoutSpaces = Clamp(Sel[0]);
    S.CharsWithSpaces = Clamp(Sel[1]);
    S.Words = Clamp(Sel[2]);
}

// One counting slice of a document; true when its pass completed.
bool BwStatisticsSlice(TDoc& Doc, TBackgroundDocState& S, bool Active) {
    const uint32_t Start = BwNow();
    const int32_t Last = std::min(Doc.LastParOfStory(stEndnotes), Doc.ParCount() - 1);
    // The cursor runs from the last paragraph down to 0. This line starts a new pass and also
    // pulls the cursor back when the document has become shorter since the last slice.
    if (S.StatisticsCursor == INT_MAX || S.StatisticsCursor > Last) S.StatisticsCursor = Last;
    while (S.StatisticsCursor >= 0) {
        BwCountPar(Doc, S.StatisticsCursor);
        --S.StatisticsCursor;
        // Tested after the paragraph is counted, so even a slice cut short at once moves the pass
        // on by one. A single long paragraph can still exceed the time.
        if (TickDiff(BwNow(), Start) >= StatisticsSliceMs || BwInputWaiting()) break;
    }
    if (S.StatisticsCursor >= 0) return false;
    BwTotals(Doc, S);
    TDocFileState& F = Doc.FileState;
    if (Active && F.WritingTarget > 0 && F.WritingTargetEnd != INT_MAX) {
        // With a start of 1000 and a target of 500, a count of 1400 stores a progress of 400, and
        // 1500 reaches the target. INT_MAX then marks it as reached, which fails the test above
        // from then on, so the sound is played once. A count below the start is stored as 0. With
        // a selection, the selected text is what counts.
        const int32_t Progress = BwTargetCount(S, F.WritingTargetKind, !Doc.HasSelection()) - F.WritingTargetRelTo;
        if (Progress >= F.WritingTarget) {
            F.WritingTargetEnd = INT_MAX;
            PlayEventSound(WritingTargetReachedEvent);
        } else {
            F.WritingTargetEnd = std::max(0, Progress);
        }
    }
    RequestUIUpdate();
    return true;
}

} // namespace

TBackgroundDocState& BackgroundState(const TDoc& Doc) { return BwStates()[Doc.DocSerial]; }

std::function<bool()>& InputWaitingProbe() {
    static std::function<bool()> Probe;
    return Probe;
}

// A reference obtained earlier from BackgroundState for this document is dangling after this call.
void ForgetBackgroundState(const TDoc& Doc) { BwStates().erase(Doc.DocSerial); }

std::string PageCountText(const TDoc& Doc) {
    // The mark stands only while pages remain unknown: once every page is laid
    // out (Ctrl+End, printing) the count is the real one.
    if (Doc.Switch(dsPaginationComplete)) return std::to_string(Doc.PageCount());
    // Looks the state up with find, so asking for the text creates no entry. With pages still
    // unknown, 1200 laid out pages give "1000+ " even if the background work never reached its
    // limit itself.
    auto It = BwStates().find(Doc.DocSerial);
    if ((It != BwStates().end() && It->second.StoppedAtPageLimit) || Doc.PageCount() > BackgroundPageLimit)
        return std::to_string(BackgroundPageLimit) + "+ ";
    return std::to_string(Doc.PageCount());
}

// ---------------------------------------------------------------------------
// Timer 1

void RequestFullRelayout(TDoc& Doc) { BackgroundState(Doc).RelayoutPending = true; }

// Does one of two jobs per call: a pending relayout, or else a slice of pagination followed by the
// refresh of page-dependent fields. Each part waits for its own idle time, except the relayout,
// which runs at once.
void UpkeepDocument(TDoc& Doc) {
    TBackgroundDocState& S = BackgroundState(Doc);
    // Returning here loses nothing, since a pending relayout keeps its flag for a later call.
    if (Doc.IsMouseOperationActive() || S.LockedForPainting) return;
    if (S.RelayoutPending) {
        // Cleared before the work, so an exception below does not make each later upkeep try the
        // same relayout again.
        S.RelayoutPending = false;
        S.PaginationComplete = false;
        Doc.FreePages();
        TDocPos Caret = Doc.Caret;
        // Works on a copy of the caret, located after the old pages are gone and then placed as
        // the new caret.
        Doc.LocatePos(Caret, 0);
        Doc.PushStateOn(BwCaretSwitchA);
        Doc.PushStateOn(BwCaretSwitchB);
        try {
            Doc.PlaceCaret(Caret, 0);
        } catch (...) {
            // The two pushed states have to come off on both ways out, or they would stay in force
            // for later work.
            Doc.PopStates(2);
            throw;
        }
        Doc.PopStates(2);
        return;
    }
    if (S.PaginationFailed) return;
    S.PaginationComplete = Doc.Switch(dsPaginationComplete);
    // The remaining pages can be laid out by other work after the background stopped at its limit;
    // the mark is then dropped and the status bar refreshed.
    if (S.PaginationComplete && S.StoppedAtPageLimit) {
        S.StoppedAtPageLimit = false;
        RequestUIUpdate();
    }
    if (!S.PaginationComplete && !S.StoppedAtPageLimit && IdleSince(PaginationIdleMs)) {
        const uint32_t Start = BwNow();
        try {
            while (!Doc.Switch(dsPaginationComplete)) {
                if (Doc.PageCount() >= BackgroundPageLimit) {
                    S.StoppedAtPageLimit = true;
                    RequestUIUpdate();
                    break;
                }
                // Pages are numbered from 0, so the count is also the number of the next page:
                // with 7 laid out and a step of 1, this asks for pages 7 to 7.
                const int32_t From = Doc.PageCount();
                Doc.Paginate(From, From + PaginationStepPages - 1);
                // Ends the slice at once instead of repeating a call that adds nothing until the
                // time is up.
                if (Doc.PageCount() <= From && !Doc.Switch(dsPaginationComplete)) break;   // no progress
                if (TickDiff(BwNow(), Start) >= PaginationSliceMs || BwInputWaiting()) break;
            }
        } catch (const std::exception& Error) {
            S.PaginationFailed = true;
            BwReportFailure(Error);
            return;
        }
        S.PaginationComplete = Doc.Switch(dsPaginationComplete);
        if (S.PaginationComplete) RequestUIUpdate();
    }
    if (IdleSince(PageFieldsIdleMs)) Doc.UpdatePageDependentFields(false);
}

// Has to agree with the conditions in UpkeepDocument when either changes. Idle times are left out
// on purpose: work that still waits for a pause is work all the same.
bool UpkeepHasWork(const TDoc& Doc) {
    const TBackgroundDocState& S = BackgroundState(Doc);
    if (S.RelayoutPending) return true;
    if (!S.PaginationFailed && !S.StoppedAtPageLimit && !Doc.Switch(dsPaginationComplete)) return true;
    // The refresh of fields without any field never clears its flag.
    return Doc.NeedsPageRefresh && !Doc.Fields.empty();
}

// ---------------------------------------------------------------------------
// Timer 9

TSpellSliceServices& SpellSliceServices() {
    static TSpellSliceServices Services;
    return Services;
}

bool WrongLanguageSuspected(int32_t MarkedNow, int32_t BestMarks, int64_t Characters) {
    // All three limits must hold. With 100 marks now, 80 at best and 7000 characters: 80 < 90, 800
    // < 900 and 5600 < 7000, so the language is suspect; with 95 at best the first test already
    // fails. Above 100 marks the 90 % limit is the stricter of the first two. Multiplying in 64
    // bits avoids both rounding and overflow.
    return BestMarks < MarkedNow - BwWrongLanguageMarks && int64_t(BestMarks) * 10 < int64_t(MarkedNow) * 9 &&
           int64_t(BestMarks) * 70 < Characters;
}

namespace {

int32_t BwMarkedNow(TDoc& Doc) {
    const TSpellSliceServices& Sv = SpellSliceServices();
    int64_t Sum = 0;
    // Without the counting service the loop does not run and the result is 0, for which
    // WrongLanguageSuspected answers false.
    for (int32_t P = Doc.ParCount() - 1; P >= 0 && Sv.ParMarkCount; --P) Sum += Sv.ParMarkCount(Doc, P);
    return int32_t(std::min<int64_t>(Sum, INT_MAX));
}

int64_t BwCharacterCount(TDoc& Doc) {
    int64_t N = 0;
    // One position of each paragraph is left out; the lower bound keeps a length of 0 from
    // counting as -1.
    for (int32_t P = 0; P < Doc.ParCount(); ++P) N += std::max(0, Doc.ParLength(P) - 1);
    return N;
}

void BwEndScan(TDoc& Doc, TBackgroundDocState& S) {
    const TSpellSliceServices& Sv = SpellSliceServices();
    // Misspellings outrank unknown languages when the scan found both.
    S.SpellState = S.FoundMisspellings ? ssMisspellings : S.FoundUnknownLanguage ? ssUnknownLanguage : ssClean;
    // Only phase 1, set when the scan began, is closed here. Phase 5, a requested restart, is left
    // for BackgroundSpellSlice to pick up.
    if (Doc.SpellScanPhase == 1) {
        Doc.SpellScanPhase = 0;
        if (Doc.Switch(dsSpellMarksStale)) Doc.RepaintSpellMarks();
    }
    const int32_t Checkers = Sv.SpellcheckerCount ? Sv.SpellcheckerCount() : 0;
    // Text in an unknown language needs one spellchecker to compare with, but misspellings need a
    // second one, because the first has already marked them.
    const bool Due = !S.WrongLanguageAsked && !Doc.EditedHeaderFooter && Doc.ParCount() < WrongLanguageParLimit &&
                     ((S.SpellState == ssUnknownLanguage && Checkers >= 1) ||
                      (S.SpellState == ssMisspellings && Checkers > 1)) &&
                     GetOptionalMessageState(BwWrongLanguageMessage) < 128;
    if (Due && Sv.ParMarkCount) {
        int64_t Sum = 0;
        for (int32_t P = Doc.ParCount() - 1; P >= 0; --P) {
            Sum += Sv.ParMarkCount(Doc, P);
            // Reaching the threshold is enough, so the rest of the document is not added up.
            if (Sum >= BwWrongLanguageMarks) {
                S.WrongLanguageArmed = true;
                S.WrongLanguagePos = INT_MAX;
                break;
            }
        }
    }
    RequestUIUpdate();
}

void BwScanSlice(TDoc& Doc, TBackgroundDocState& S) {
    const TSpellSliceServices& Sv = SpellSliceServices();
    // A running scan drops a check armed earlier; BwEndScan arms it again if it is still due.
    S.WrongLanguageArmed = false;
    if (Sv.CheckPendingWord && IdleSince(WrongLanguageIdleMs)) Sv.CheckPendingWord(Doc);
    const uint32_t Start = BwNow();
    while (S.SpellPar < Doc.ParCount()) {
        int32_t Skipped = 0;
        while (S.SpellPar < Doc.ParCount() && Skipped < ValidSpellParsSkipped) {
            // Hidden paragraphs are passed over without counting towards the limit of 1024 per
            // tick.
            if (Sv.ParHidden && Sv.ParHidden(Doc, S.SpellPar)) {
                ++S.SpellPar;
                continue;
            }
            bool Misspelt = false, Unknown = false;
            if (!Sv.ParMarksValid || !Sv.ParMarksValid(Doc, S.SpellPar, Misspelt, Unknown)) break;
            // The findings add up over the whole scan, because BwEndScan derives the document's
            // state from them.
            S.FoundMisspellings = S.FoundMisspellings || Misspelt;
            S.FoundUnknownLanguage = S.FoundUnknownLanguage || Unknown;
            ++S.SpellPar;
            ++Skipped;
        }
        if (Skipped > 0) return;   // one step of passed-over paragraphs per tick
        if (S.SpellPar >= Doc.ParCount()) break;
        // SpellPar stays where it is, so one paragraph may take several ticks. A later tick moves
        // past it once ParMarksValid accepts its marks, and takes over its findings there.
        Sv.SpellSlice(Doc, S.SpellPar);
        return;
    }
    (void)Start;
    BwEndScan(Doc, S);
}

void BwWrongLanguageSlice(TDoc& Doc, TBackgroundDocState& S) {
    const TSpellSliceServices& Sv = SpellSliceServices();
    if (!Sv.WrongLanguageStep || !Sv.BestSpellchecker) return;
    const uint32_t Start = BwNow();
    bool Collected = false;
    while (!(Collected = Sv.WrongLanguageStep(Doc, S.WrongLanguagePos)))
        if (TickDiff(BwNow(), Start) >= SpellSliceMs) break;
    // When all is collected but the user is active, the check stays armed. The next slice calls
    // WrongLanguageStep again, which then has to keep answering true.
    if (!Collected || !IdleSince(WrongLanguageIdleMs)) return;
    S.WrongLanguageArmed = false;
    int32_t Language = 0, Best = 0;
    std::string Name;
    Sv.BestSpellchecker(Doc, Language, Best, Name);
    if (!WrongLanguageSuspected(BwMarkedNow(Doc), Best, BwCharacterCount(Doc))) return;
    // Set before the box opens and kept whatever the answer, so BwEndScan does not arm the check
    // for this document again.
    S.WrongLanguageAsked = true;
    const std::string Question =
        "This document contains text that is potentially marked as belonging to a wrong language or dialect. As a "
        "result, the Quenvale AutoCorrect, spellchecker, and various tools might work incorrectly regarding this "
        "document.\r\rDoes this document contain text belonging exclusively to the following language/dialect:\r\r" +
        Name;
    if (ShowOptionalMessageBox(Question, mkConfirmation, BwWrongLanguageMessage) == mrYes) {
        SetMainTextLanguage(Doc, Language);
    }
}

} // namespace

void SetMainTextLanguage(TDoc& Doc, int32_t Language) {
    // The ranges of the main text stories that do not carry "no proofing".
    TPooledFragment Ranges = AcquirePooledFragment();
    Ranges->SetRangeCount(0);
    const int32_t Last = std::min(Doc.LastParOfStory(stEndnotes), Doc.ParCount() - 1);
    bool Open = false;
    TDocRange Current{};
    // Ends the open run at a position that no longer belongs to it, and does nothing when none is
    // open. Runs go on across paragraph borders: if only offsets 4 to 6 of the first paragraph are
    // "no proofing", the ranges are 0 to 4 and from 7 on into the following paragraphs.
    auto Close = [&](int32_t P, int32_t O) {
        if (!Open) return;
        MakePos(P, O, Current.End);
        Ranges->InsertRange(Ranges->RangeCount(), Current);
        Open = false;
    };
    for (int32_t P = 0; P <= Last; ++P) {
        const int32_t Length = Doc.ParLength(P);
        for (int32_t O = 0; O < Length; ++O) {
            const bool Proofed = Doc.LanguageAt(P, O) != NoProofingLanguage;
            if (Proofed && !Open) {
                MakePos(P, O, Current.Start);
                Open = true;
            } else if (!Proofed) {
                Close(P, O);
            }
        }
    }
    // A run that reaches the end of the text has met no "no proofing" position to close it.
    Close(Last, std::max(0, Doc.ParLength(Last)));
    // With nothing to mark, an empty range stands in; the test below then skips the first edit and
    // only the default language changes.
    if (Ranges->RangeCount() == 0) Ranges->SetSingleRange(0, 0, 0, 0);
    TCharFormat F = ClearCharFormat;
    F[csLanguage] = Language;
    TDocRange None{};
    uint8_t Flags = 0;
    // Shows afterwards whether the first edit recorded an operation. If it did not, chaining the
    // second edit would tie it to whatever the user did before.
    const uint32_t Before = Doc.LastOperationSerial();
    if (!IsFragmentEmpty(Ranges.get())) Doc.PerformEdit(2, {Ranges.get(), &None, &F, &Flags});
    int32_t Default = Language;
    // The default language joins the same Undo.
    if (Doc.LastOperationSerial() != Before) Doc.PerformChainedEdit(24, {&Default});
    else Doc.PerformEdit(24, {&Default});
}

bool BackgroundSpellingHasWork() {
    const TSpellSliceServices& Sv = SpellSliceServices();
    TDoc* Doc = ActiveDoc();
    // Each answer below that stops the slice changes only with an event (an
    // option, a dialog, a document activated), after which the idle pass asks again.
    if (!Doc || !Sv.SpellSlice || !BwAsk(Sv.BackgroundSpelling, false)) return false;
    // Called without a test for an empty function, unlike the other services, so HeapBytes has to
    // keep a value; HeapBytesInUse is its default.
    if (Sv.HeapBytes() >= SpellHeapLimit) return false;
    if (!BwAsk(Sv.FrameEnabled, true) || BwAsk(Sv.SpellingGuardHeld, false)) return false;
    if (Sv.InPrintPreview && Sv.InPrintPreview(*Doc)) return false;
    // The conditions above repeat those of BackgroundSpellSlice and have to change together with
    // them.
    const TBackgroundDocState& S = BackgroundState(*Doc);
    if (S.SpellState == ssOff || S.SpellState == ssNotStarted || S.SpellState == ssRunning || Doc->SpellScanPhase == 5)
        return true;
    return S.WrongLanguageArmed && Sv.WrongLanguageStep && Sv.BestSpellchecker;
}

// Takes one step per tick for the active document: it starts or restarts a scan if needed, then
// either goes on with the scan or, once that is over, with an armed wrong-language check.
void BackgroundSpellSlice() {
    TSpellSliceServices& Sv = SpellSliceServices();
    TDoc* Doc = ActiveDoc();
    // Until the spellcheck manager gives its slices, there is nothing to scan.
    if (!Doc || !Sv.SpellSlice || !BwAsk(Sv.BackgroundSpelling, false)) return;
    if (Sv.HeapBytes() >= SpellHeapLimit) return;
    if (!BwAsk(Sv.FrameEnabled, true) || BwAsk(Sv.SpellingGuardHeld, false)) return;
    if (Sv.InPrintPreview && Sv.InPrintPreview(*Doc)) return;
    TIdleWork& W = IdleWork();
    // Slices never overlap: the timer stands still while one runs.
    if (W.KillTimer) W.KillTimer(tmSpellSlice);
    struct TRestart {
        // A destructor restarts the timer on every way out from here, an exception included. The
        // returns above come before the timer is stopped and leave it as it is.
        ~TRestart() {
            if (IdleWork().StartTimer) IdleWork().StartTimer(tmSpellSlice, 10);
        }
    } Restart;
    TBackgroundDocState& S = BackgroundState(*Doc);
    // A restarted scan (edits, dictionary changes) passes quickly over the
    // paragraphs whose marks are still valid.
    const bool Restarted = Doc->SpellScanPhase == 5;
    if (S.SpellState == ssOff || S.SpellState == ssNotStarted || Restarted) {
        // The first scan of a document shows its marks when it ends.
        if (S.SpellState == ssOff || S.SpellState == ssNotStarted) Doc->SetSwitch(dsSpellMarksStale, true);
        S.SpellState = ssRunning;
        // A restart begins at the paragraph noted in the document, a first scan at 0; the bound
        // keeps a negative note from becoming an index.
        S.SpellPar = Restarted ? std::max(0, Doc->SpellScanStart) : 0;
        S.FoundMisspellings = S.FoundUnknownLanguage = false;
        Doc->SpellScanPhase = 1;
    }
    if (S.SpellState == ssRunning) BwScanSlice(*Doc, S);
    else if (S.WrongLanguageArmed) BwWrongLanguageSlice(*Doc, S);
}

// ---------------------------------------------------------------------------
// Idle step 15

std::function<bool()>& StatusBarShowsCounts() {
    static std::function<bool()> Shows;
    return Shows;
}

void BackgroundStatisticsStep() {
    TDoc* Active = ActiveDoc();
    if (!Active) return;
    const TDocFileState& F = Active->FileState;
    // An unreached writing target needs the counts even while the status bar does not show them.
    const bool TargetOpen = F.WritingTarget > 0 && F.WritingTargetEnd != INT_MAX;
    if (!TargetOpen && !BwAsk(StatusBarShowsCounts(), false)) return;
    // The active document comes first, so the other selected ones get a slice only when it has
    // nothing left to count.
    std::vector<TDoc*> Order{Active};
    if (TDocDispatcher* D = DocDispatcher())
        if (D->SelectedDocs.size() > 1)
            for (TDoc* Doc : D->SelectedDocs)
                if (Doc != Active && D->Contains(Doc)) Order.push_back(Doc);
    for (TDoc* Doc : Order) {
        TBackgroundDocState& S = BackgroundState(*Doc);
        // A change (or an undo) since the last pass starts a new one from the
        // end; the paragraph caches keep what did not change.
        const uint64_t Stamp = BwChangeStamp(*Doc);
        // A pass under way is not begun again by a change, since BwTotals recounts emptied caches
        // at its end.
        if (S.StatisticsCursor < 0 && Stamp != S.CountedStamp) S.StatisticsCursor = INT_MAX;
        if (S.StatisticsCursor < 0 || S.StatisticsFailed) continue;
        // Counting goes on in slices apart: the idle pass after the gap comes by
        // itself even when nothing else happens.
        const uint32_t Since = TickDiff(BwNow(), BwStatisticsLastSlice);
        if (BwStatisticsEverRan && Since <= StatisticsGapMs) {
            // Asks for just the rest of the gap: 20 ms after the last slice this wakes in 31 ms.
            IdleWork().WakeIn(StatisticsGapMs + 1 - Since);
            return;
        }
        BwStatisticsEverRan = true;
        try {
            // The stamp was taken before the slice and is kept only for a completed pass, so a
            // later difference starts a new one.
            if (BwStatisticsSlice(*Doc, S, Doc == Active)) S.CountedStamp = Stamp;
        } catch (const std::exception& Error) {
            S.StatisticsFailed = true;
            BwReportFailure(Error);
        }
        // Read after the work, so the gap runs from the end of a slice and a long one does not eat
        // it up.
        BwStatisticsLastSlice = BwNow();
        IdleWork().WakeIn(StatisticsGapMs + 1);
        return;   // one document per idle pass
    }
}

// ---------------------------------------------------------------------------

void InstallBackgroundWork() {
    InputWaitingProbe() = PlatformInputHeld;
    IdleWork().SetTimerStep(tmSpellSlice, [] { BackgroundSpellSlice(); });
    // Answers 0 while there is something to scan and NoWork otherwise, so the timer's demand
    // follows the same test that the slice makes.
    IdleWork().SetTimerDemand(tmSpellSlice, [] { return BackgroundSpellingHasWork() ? 0u : TIdleWork::NoWork; });
    IdleWork().SetIdleStep(TIdleStep::BackgroundStatistics, [] { BackgroundStatisticsStep(); });
}

void RemoveBackgroundWork() {
    InputWaitingProbe() = nullptr;
    IdleWork().SetTimerStep(tmSpellSlice, nullptr);
    IdleWork().SetTimerDemand(tmSpellSlice, nullptr);
    IdleWork().SetIdleStep(TIdleStep::BackgroundStatistics, nullptr);
    // Drops the states of all documents at once, so no slice may be running with a reference to
    // one.
    BwStates().clear();
    // Makes the old slice time count for nothing, so after another installation the first slice
    // need not wait for the gap.
    BwStatisticsEverRan = false;
}

} // namespace qv
