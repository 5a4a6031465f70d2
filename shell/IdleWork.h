#pragma once
// The program's background work on the user-interface thread: the idle hook,
// which runs once each time the event queue empties, and the main window's
// timers. Other code never does deferred work itself: it sets a flag (or
// queues a message box) and returns; a step of the idle hook or a timer picks
// the flag up later.
//
// TIdleWork holds the order of the steps and the conditions under which they
// run; the units that own a step install its body (SetIdleStep, SetTimerStep).
// A step without a body does nothing. The main window drives it: AppIdle from
// its idle notification, WMTimer from its timers (TTimerSet tells which are
// due on a clock, so that tests and the window share one schedule).
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace qv {

class TDoc;

// Timers of the main window.
constexpr int32_t tmDocumentUpkeep = 1;    // 100 ms
constexpr int32_t tmFontSort = 2;          // 15 s
constexpr int32_t tmSpellSlice = 9;        // 10 ms
constexpr int32_t tmSpellAnimation = 10;   // 300 ms
constexpr int32_t tmAutoScroll = 11;       // 1 ms
constexpr int32_t tmLentTimer = 12;        // 150 ms, lent to popup lists and the character map
constexpr int32_t tmDocBarDrop = 13;       // 1000 ms once, started on demand
constexpr int32_t tmHousekeeping = 100;    // 100 ms
constexpr int32_t tmIdleWake = 14;         // once, when an idle step waits on the clock (WakeIn)

struct TFrameTimerSpec {
    int32_t Id;
    uint32_t Interval;
};
// The timers the main window starts with its window, in this order.
const std::array<TFrameTimerSpec, 7>& FrameTimerSpecs();

// Timers on a clock of the caller's: each timer fires when its interval has
// passed since it was started or last fired.
class TTimerSet {
public:
    void Start(int32_t Id, uint32_t Interval, uint32_t Now);
    void Kill(int32_t Id);
    bool IsRunning(int32_t Id) const;
    // The timers due at Now, in the order they were started; each fires at most
    // once per call and its next time is counted from Now.
    std::vector<int32_t> Due(uint32_t Now);

private:
    struct TTimer {
        int32_t Id;
        uint32_t Interval;
        uint32_t Last;
    };
    std::vector<TTimer> FTimers;
};

// Steps of the idle hook, in the order they run.
enum class TIdleStep : uint8_t {
    ClipBankCollection,       // 1 the Varodu Vizo takes new clipboard content
    ClipboardWatchdog,        // 2 repair of the clipboard-viewer chain
    DocumentUpkeep,           // 3 per document: relayout, scroll bars, caret, hover preview, split panes, selection
    RefreshUI,                // 4 the interface refresh when requested
    ResendMouseMove,          // 5
    SideBySide,               // 6 pending side-by-side rearrangement
    OpenClipBank,             // 7 pending Varodu Vizo opening
    ClipLibraryRefresh,       // 8
    DeferredMessages,         // 9 one queued message box per pass
    RelayoutAll,              // 10
    FindHighlightRepaint,     // 11 find-panel highlight flips and scheduled repaints
    ProgressDisplay,          // 12 the progress-display flag cleared when the frame is enabled
    HoverPreviewButton,       // 13
    NextSpellingItem,         // 14 "Show next misspelling" from the system-wide hot key
    BackgroundStatistics,     // 15 statistics and the writing target
    PendingActivation,        // 16 a document to activate
    DocBarIdle,               // 17
    DocBarDropRefusal,        // 18
    OverusedWordsData,        // 19
    CustomizeToolbars,        // 20
    PaneSelectionCheck,       // 21 Bookmarks and Index panes
    WordHighlightScan,        // 22
    SpotlightRefresh,         // 23
    FindPane,                 // 24
    CaretReset,               // 25
    Count
};

// Steps of timer 100, in the order they run.
enum class THousekeepingStep : uint8_t {
    ReleaseMemory,            // 1 above 1 GiB of heap
    PrintDialogRange,         // 2
    PeriodicBackups,          // 4 (3 is the ten-second idle condition)
    ThesaurusWindow,          // 5
    SafeCopies,               // 6
    ZoomRepeat,               // 7
    SpellcheckerOffer,        // 8
    Count
};

// Documents of this many paragraphs or more get backups and safe copies only
// after ten seconds without user activity.
constexpr int32_t LargeDocumentParagraphs = 16384;
constexpr int64_t MemoryPressureBytes = 1073741824;

// What the idle work needs to know of the program; neutral answers until the
// main window installs its own.
struct TIdleConditions {
    std::function<bool()> Terminating;          // also: the main window does not exist yet
    std::function<bool()> EmergencyHandling;
    std::function<bool()> Starting;             // before the program finished starting
    std::function<bool()> LongOperationRunning; // a cancellable operation holds the command manager
    std::function<bool()> FrameEnabled;         // no modal dialog (default true)
    std::function<bool()> BandVisibilityStale;  // an auto-hiding band should show or hide
};

class TIdleWork {
public:
    TIdleWork();

    TIdleConditions Conditions;

    // Bodies of the steps; an empty function takes a body away.
    void SetIdleStep(TIdleStep Step, std::function<void()> Body);
    // Adds a body after the one the step has (several units share a step).
    void AddIdleStep(TIdleStep Step, std::function<void()> Body);
    void SetTimerStep(int32_t TimerId, std::function<void()> Body);
    bool HasTimerStep(int32_t TimerId) const { return FTimerSteps.count(TimerId) != 0; }

    // A timer ticks only while it has work: an idle program must not wake up a
    // hundred times a second to find nothing to do. NextWork answers in
    // milliseconds when the timer's step next has something to do: 0 now,
    // NoWork until some event changes that. After a tick that leaves nothing to
    // do, the timer stops (or waits until the work is due); the first idle pass
    // that finds work again (one follows every event) starts it at its own
    // interval. Timers 10 and 12 get theirs here (they work only with a step
    // or a lent handler); the units that own timers 1, 9 and 100 install theirs.
    static constexpr uint32_t NoWork = UINT32_MAX;
    void SetTimerDemand(int32_t TimerId, std::function<uint32_t()> NextWork);
    // Whether the timer ticks at its own interval now (false: stopped or waiting).
    bool TimerTicking(int32_t TimerId) const;
    // The housekeeping timer's own answer (zoom repeat, memory, safe copies,
    // backups, the quiet seconds the offer and the large documents wait for).
    uint32_t HousekeepingNextWork() const;
    // A step that waits on the clock (a gap between slices, a deadline) asks for
    // an idle pass within Milliseconds: with the timers at rest nothing else
    // would bring one.
    void WakeIn(uint32_t Milliseconds);
    void SetHousekeepingStep(THousekeepingStep Step, std::function<void()> Body);

    // The idle hook: the steps in order. An exception of a step goes to
    // ExceptionHandler (when set) and skips the rest of the pass.
    void AppIdle();
    std::function<void(const std::exception&)> ExceptionHandler;

    // A timer's tick.
    void WMTimer(int32_t TimerId);

    // The interface refresh: RequestUIUpdate sets the flag (any number of times);
    // the idle step runs RefreshUI once and clears it. The refresh itself is the
    // main window's (RefreshUIBody).
    void RequestUIUpdate() { FRefreshRequested = true; }
    bool RefreshRequested() const { return FRefreshRequested; }
    std::function<void()> RefreshUIBody;
    void RefreshUI();

    // Timer 12 is lent to one window at a time.
    void InstallTimer12Handler(std::function<void()> Handler) { FTimer12Handler = std::move(Handler); }
    void RemoveTimer12Handler() { FTimer12Handler = nullptr; }

    // Timer 13: activation of the document under a resting drag.
    std::function<void(int32_t TimerId, uint32_t Interval)> StartTimer;   // the window's
    std::function<void(int32_t TimerId)> KillTimer;
    void StartDropActivation(TDoc* Doc);
    TDoc* DropActivationDoc() const { return FDropDoc; }
    std::function<void(TDoc&)> ActivateDropDoc;

    // Timer 100 state.
    // Runs first in every tick: brings the settings below up to date (the options
    // can change while the program runs).
    std::function<void()> ReadHousekeepingOptions;
    // The time of the last pass of safe copies; AutoSaveMinutes 0 makes none.
    // AutoSaveSeconds above 0 (a setting of debug builds, for the tests that run
    // the program) is the period in seconds instead.
    int32_t AutoSaveMinutes = 3;
    int32_t AutoSaveSeconds = 0;
    uint32_t LastSafeCopyPass = 0;
    std::function<void(bool TenSecondsIdle)> SafeCopyPass;
    // Periodic backups: the "LoadSave" bit 4 and the pass itself.
    bool PeriodicBackupsOn = false;
    std::function<void(bool TenSecondsIdle)> BackupPass;
    // Milliseconds until a document is due for its periodic backup (NoWork:
    // none is); without it, the timer keeps ticking while backups are on.
    std::function<uint32_t()> BackupDueIn;
    // The zoom slider's minus or plus button held down (the status bar tells
    // when it goes down and up), and the step that repeats while it is held.
    void PressZoomButton(int32_t Part);
    void ReleaseZoomButton() { FZoomPart = 0; }
    std::function<void(int32_t Part)> StepZoom;
    // Memory pressure: the heap figure, and the release of pools and caches.
    std::function<int64_t()> HeapBytes;
    std::function<void()> ReleaseMemory;
    // The spellchecker offer after five seconds without activity; true when an
    // installer was started (the frame then closes).
    std::function<bool()> OfferReady;            // no mouse capture, no popup list open
    std::function<bool()> MissingSpellcheckerOffer;
    std::function<void()> CloseFrame;

private:
    bool Blocked() const;
    void Housekeeping();
    void ZoomRepeat();
    // After a tick: the timer goes on, waits or stops as its work says.
    void Retime(int32_t TimerId);
    // Each idle pass: a resting timer whose work came back starts again.
    void ResumeTimers();
    struct TDemand {
        std::function<uint32_t()> NextWork;
        uint32_t Interval = 0;   // its own
        uint8_t State = 0;       // 0 ticking, 1 waiting until Due, 2 stopped
        uint32_t Due = 0;
    };
    std::map<int32_t, TDemand> FDemands;
    bool FWakePending = false;
    uint32_t FWakeAt = 0;
    std::array<std::function<void()>, size_t(TIdleStep::Count)> FIdleSteps;
    std::array<std::function<void()>, size_t(THousekeepingStep::Count)> FHousekeepingSteps;
    std::map<int32_t, std::function<void()>> FTimerSteps;
    std::function<void()> FTimer12Handler;
    bool FRefreshRequested = false;
    bool FRefreshRunning = false;
    TDoc* FDropDoc = nullptr;
    uint32_t FZoomHeldSince = 0, FZoomLastStep = 0;
    int32_t FZoomSteps = 0, FZoomPart = 0;
};

TIdleWork& IdleWork();

} // namespace qv
