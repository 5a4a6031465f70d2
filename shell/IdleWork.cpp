/*
 * Runs deferred work on two drives: AppIdle walks the idle steps in order, and WMTimer runs the
 * work of the timer that ticked. A timer with a demand is ticking, waiting or stopped. Retime
 * chooses among these after a tick, and ResumeTimers, at the head of an idle pass, brings a
 * resting timer back when its work returns. The members carry no lock, so everything here belongs
 * to one thread. Until StartTimer and KillTimer are installed, the states change but no real timer
 * does.
 */
#include "shell/IdleWork.h"

#include "commands/Command.h"
#include "document/Services.h"
#include "foundation/MsgBox.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <exception>

namespace qv {

// OwnInterval reads this table too, so a changed interval also changes the pace at which a timer
// with a demand ticks. Timers 13 and 14 are absent because they are started on demand with a time
// of their own.
const std::array<TFrameTimerSpec, 7>& FrameTimerSpecs() {
    static const std::array<TFrameTimerSpec, 7> Specs = {{{tmDocumentUpkeep, 100},
                                                          {tmFontSort, 15000},
                                                          {tmSpellSlice, 10},
                                                          {tmSpellAnimation, 300},
                                                          {tmAutoScroll, 1},
                                                          {tmLentTimer, 150},
                                                          {tmHousekeeping, 100}}};
    return Specs;
}

// ---------------------------------------------------------------------------

void TTimerSet::Start(int32_t Id, uint32_t Interval, uint32_t Now) {
    // The old entry goes first, so a restarted timer exists once and moves to the end of the
    // order. An interval of 0 becomes 1; otherwise the timer would be due again at the same clock
    // value.
    Kill(Id);
    FTimers.push_back({Id, std::max<uint32_t>(Interval, 1), Now});
}

void TTimerSet::Kill(int32_t Id) {
    FTimers.erase(std::remove_if(FTimers.begin(), FTimers.end(), [Id](const TTimer& T) { return T.Id == Id; }),
                  FTimers.end());
}

bool TTimerSet::IsRunning(int32_t Id) const {
    return std::any_of(FTimers.begin(), FTimers.end(), [Id](const TTimer& T) { return T.Id == Id; });
}

std::vector<int32_t> TTimerSet::Due(uint32_t Now) {
    std::vector<int32_t> Ids;
    for (TTimer& Timer : FTimers) {
        // Missed ticks are dropped, not made up. A 100 ms timer started at 0 and asked at 350 is
        // reported once, and its next time is 450.
        if (TickDiff(Now, Timer.Last) >= Timer.Interval) {
            Ids.push_back(Timer.Id);
            Timer.Last = Now;
        }
    }
    return Ids;
}

// ---------------------------------------------------------------------------

namespace {

// A condition that is not installed answers Default, so the steps can run before the main window
// has set anything.
bool AskIdleCondition(const std::function<bool()>& Condition, bool Default = false) {
    return Condition ? Condition() : Default;
}

// Marks the refresh running for its duration, also when it raises.
class TRefreshRunning {
public:
    explicit TRefreshRunning(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TRefreshRunning() { FFlag = false; }
    // A copy would clear the flag when it died, while the refresh was still running.
    TRefreshRunning(const TRefreshRunning&) = delete;
    TRefreshRunning& operator=(const TRefreshRunning&) = delete;

private:
    bool& FFlag;
};

} // namespace

TIdleWork::TIdleWork() {
    FIdleSteps[size_t(TIdleStep::RefreshUI)] = [this] {
        // The flag is not cleared here but in RefreshUI, so a direct call of that method also
        // satisfies a pending request.
        if (FRefreshRequested || AskIdleCondition(Conditions.BandVisibilityStale))
            RefreshUI();
    };
    FIdleSteps[size_t(TIdleStep::DeferredMessages)] = [] { ShowNextQueuedMessage(); };
    FIdleSteps[size_t(TIdleStep::PendingActivation)] = [] {
        TDoc* Doc = DocToActivateAtIdle();
        if (!Doc)
            return;
        // The request is reset before the activation, so a request made while ActivateDocument
        // runs is not wiped out by this step.
        ActivateDocAtIdle(nullptr);
        if (IsDispatcherDocument(*Doc))
            ActivateDocument(*Doc);
    };
    FHousekeepingSteps[size_t(THousekeepingStep::ReleaseMemory)] = [this] {
        const int64_t Bytes = HeapBytes ? HeapBytes() : HeapBytesInUse();
        if (Bytes > MemoryPressureBytes && ReleaseMemory)
            ReleaseMemory();
    };
    FHousekeepingSteps[size_t(THousekeepingStep::PeriodicBackups)] = [this] {
        if (PeriodicBackupsOn && BackupPass)
            BackupPass(IdleSince(10000));
    };
    FHousekeepingSteps[size_t(THousekeepingStep::SafeCopies)] = [this] {
        if ((AutoSaveMinutes <= 0 && AutoSaveSeconds <= 0) || !SafeCopyPass)
            return;
        // Seconds win over minutes when both are set. With the default of 3 minutes the period is
        // 180000 ms.
        const uint32_t Period = AutoSaveSeconds > 0 ? uint32_t(AutoSaveSeconds) * 1000u : uint32_t(AutoSaveMinutes) * 60000u;
        const uint32_t Now = CommandTickCount();
        if (TickDiff(Now, LastSafeCopyPass) < Period)
            return;
        LastSafeCopyPass = Now;   // no second pass from a message box inside this one
        SafeCopyPass(IdleSince(10000));
        // Counted again from the end, so a slow pass still leaves a whole period before the next
        // one.
        LastSafeCopyPass = CommandTickCount();
    };
    FHousekeepingSteps[size_t(THousekeepingStep::ZoomRepeat)] = [this] { ZoomRepeat(); };
    FHousekeepingSteps[size_t(THousekeepingStep::SpellcheckerOffer)] = [this] {
        if (!IdleSince(5000) || !AskIdleCondition(Conditions.FrameEnabled, true) ||
            !AskIdleCondition(OfferReady, true))
            return;
        if (MissingSpellcheckerOffer && MissingSpellcheckerOffer() && CloseFrame)
            CloseFrame();
    };
    // Timer 10 has work only with a step, timer 12 only while a window borrows it.
    SetTimerDemand(tmSpellAnimation, [this] { return HasTimerStep(tmSpellAnimation) ? 0u : NoWork; });
    // Lending the timer starts nothing by itself. The demand turns from NoWork to 0, and the next
    // idle pass restarts the timer.
    SetTimerDemand(tmLentTimer, [this] { return FTimer12Handler ? 0u : NoWork; });
    SetTimerDemand(tmHousekeeping, [this] { return HousekeepingNextWork(); });
    // The document model asks for refreshes through its services.
    SetUIUpdateHooks([] { IdleWork().RequestUIUpdate(); }, [] { IdleWork().RefreshUI(); });
}

// Built at the first call. The constructor installs hooks that call this function again, so they
// must not run before construction is over.
TIdleWork& IdleWork() {
    static TIdleWork Work;
    return Work;
}

// Replaces the whole body, including what AddIdleStep chained onto it. An empty Body leaves the
// step without work.
void TIdleWork::SetIdleStep(TIdleStep Step, std::function<void()> Body) {
    if (Step < TIdleStep::Count)
        FIdleSteps[size_t(Step)] = std::move(Body);
}

void TIdleWork::AddIdleStep(TIdleStep Step, std::function<void()> Body) {
    if (Step >= TIdleStep::Count || !Body)
        return;
    std::function<void()>& Slot = FIdleSteps[size_t(Step)];
    if (!Slot) {
        Slot = std::move(Body);
        return;
    }
    // The old body moves into the new closure, so bodies run in the order they were added, however
    // many there are. An exception in the first one skips those behind it.
    Slot = [First = std::move(Slot), Then = std::move(Body)] {
        First();
        Then();
    };
}

void TIdleWork::SetTimerStep(int32_t TimerId, std::function<void()> Body) {
    // Remembered before the change, so that exchanging one body for another neither stops nor
    // restarts the running timer.
    const bool Had = HasTimerStep(TimerId);
    if (Body)
        FTimerSteps[TimerId] = std::move(Body);
    else
        FTimerSteps.erase(TimerId);
    // The auto-scroll timer ticks only while it has a step to run.
    if (TimerId == tmAutoScroll && Had != HasTimerStep(TimerId)) {
        if (!Had && StartTimer)
            StartTimer(tmAutoScroll, 1);
        else if (Had && KillTimer)
            KillTimer(tmAutoScroll);
    }
}

namespace {

// A timer outside the table gets 100 ms.
uint32_t OwnInterval(int32_t TimerId) {
    for (const TFrameTimerSpec& Spec : FrameTimerSpecs())
        if (Spec.Id == TimerId) return Spec.Interval;
    return 100;
}

// The quiet time after the last activity during which the housekeeping timer
// keeps ticking: the spellchecker offer waits five quiet seconds (one tick more
// so that the tick after them comes).
constexpr uint32_t HousekeepingQuietMs = 5000 + 200;

} // namespace

// A new demand leaves the state alone: a resting timer is judged by it at the next idle pass.
// Taking the demand away restarts a resting timer, because Retime and ResumeTimers skip entries
// without one and nothing else would wake it.
void TIdleWork::SetTimerDemand(int32_t TimerId, std::function<uint32_t()> NextWork) {
    TDemand& D = FDemands[TimerId];
    D.NextWork = std::move(NextWork);
    D.Interval = OwnInterval(TimerId);
    if (!D.NextWork && D.State != 0) {
        // Without a demand the timer ticks as it always did.
        if (StartTimer) StartTimer(TimerId, D.Interval);
        D.State = 0;
    }
}

// A timer without a demand entry counts as ticking, whether or not it was ever started.
bool TIdleWork::TimerTicking(int32_t TimerId) const {
    auto It = FDemands.find(TimerId);
    return It == FDemands.end() || It->second.State == 0;
}

// Answers 0 while something needs the regular tick: a held zoom button, recent activity or a heap
// above the limit. Otherwise the nearer of safe copies and backups decides. With a 180000 ms
// period and 50000 ms gone, the copies are due in 130000 ms; a backup due in 20000 ms would win.
uint32_t TIdleWork::HousekeepingNextWork() const {
    if (FZoomPart != 0 || !IdleSince(HousekeepingQuietMs)) return 0;
    if ((HeapBytes ? HeapBytes() : HeapBytesInUse()) > MemoryPressureBytes) return 0;
    uint32_t Next = NoWork;
    if ((AutoSaveMinutes > 0 || AutoSaveSeconds > 0) && SafeCopyPass) {
        const uint32_t Period = AutoSaveSeconds > 0 ? uint32_t(AutoSaveSeconds) * 1000u : uint32_t(AutoSaveMinutes) * 60000u;
        const uint32_t Since = TickDiff(CommandTickCount(), LastSafeCopyPass);
        Next = Since >= Period ? 0 : Period - Since;
    }
    if (PeriodicBackupsOn && BackupPass) Next = std::min(Next, BackupDueIn ? BackupDueIn() : 0u);
    return Next;
}

void TIdleWork::Retime(int32_t TimerId) {
    auto It = FDemands.find(TimerId);
    if (It == FDemands.end() || !It->second.NextWork) return;
    TDemand& D = It->second;
    const uint32_t Next = D.NextWork();
    // Work due within one interval keeps the normal pace. For a 100 ms timer, an answer of 60 goes
    // on ticking, 5000 sets one long wait, and NoWork stops it.
    if (Next <= D.Interval) {
        // A timer that already ticks is not started again, which would only postpone its next
        // tick.
        if (D.State != 0 && StartTimer) StartTimer(TimerId, D.Interval);
        D.State = 0;
    } else if (Next == NoWork) {
        if (D.State != 2 && KillTimer) KillTimer(TimerId);
        D.State = 2;
    } else {
        if (StartTimer) StartTimer(TimerId, Next);
        D.State = 1;
        // Kept so that ResumeTimers can tell whether newly found work comes earlier than this
        // wait.
        D.Due = CommandTickCount() + Next;
    }
}

void TIdleWork::ResumeTimers() {
    const uint32_t Now = CommandTickCount();
    for (auto& [Id, D] : FDemands) {
        if (D.State == 0 || !D.NextWork) continue;
        const uint32_t Next = D.NextWork();
        // A waiting timer is left to run out; its tick then goes through Retime, which stops it.
        if (Next == NoWork) continue;
        if (Next <= D.Interval) {
            if (StartTimer) StartTimer(Id, D.Interval);
            D.State = 0;
            continue;
        }
        // A waiting timer is started afresh only when its work came due earlier.
        const uint32_t Left = TickDiff(D.Due, Now);
        // A due time already past wraps to a huge difference and fails the bound, since its tick
        // is on the way. The margin of one interval keeps idle passes from restarting the timer
        // over small differences: with 5000 ms left and an interval of 100, an answer of 4950
        // changes nothing, while 3000 starts it afresh.
        if (D.State == 2 || (Left < 0x40000000u && Next + D.Interval < Left)) {
            if (StartTimer) StartTimer(Id, Next);
            D.State = 1;
            D.Due = Now + Next;
        }
    }
}

void TIdleWork::WakeIn(uint32_t Milliseconds) {
    Milliseconds = std::max<uint32_t>(Milliseconds, 1);
    const uint32_t Now = CommandTickCount();
    // A wake that comes sooner serves this one too.
    if (FWakePending) {
        const uint32_t Left = TickDiff(FWakeAt, Now);
        // With 50 ms left, a request for 200 is dropped and one for 20 restarts the timer. A step
        // can therefore be woken early and must ask again if its time has not come.
        if (Left < 0x40000000u && Left <= Milliseconds) return;
    }
    FWakePending = true;
    FWakeAt = Now + Milliseconds;
    if (StartTimer) StartTimer(tmIdleWake, Milliseconds);
}

void TIdleWork::SetHousekeepingStep(THousekeepingStep Step, std::function<void()> Body) {
    if (Step < THousekeepingStep::Count)
        FHousekeepingSteps[size_t(Step)] = std::move(Body);
}

// LongOperationRunning is not among these: it holds back the timers, while the idle pass goes on.
bool TIdleWork::Blocked() const {
    return AskIdleCondition(Conditions.Terminating) || AskIdleCondition(Conditions.EmergencyHandling) ||
           AskIdleCondition(Conditions.Starting);
}

void TIdleWork::AppIdle() {
    if (Blocked())
        return;
    // Stands outside the try, so an exception from a demand function goes to the caller and not to
    // ExceptionHandler.
    ResumeTimers();
    try {
        for (auto& Step : FIdleSteps)
            if (Step)
                Step();
    } catch (const std::exception& Error) {
        // The rest of this pass is skipped; the next pass starts afresh.
        if (ExceptionHandler)
            ExceptionHandler(Error);
    }
}

void TIdleWork::RefreshUI() {
    // A refresh asked for from inside RefreshUIBody returns here, which prevents recursion.
    if (FRefreshRunning || AskIdleCondition(Conditions.Terminating) || AskIdleCondition(Conditions.EmergencyHandling))
        return;
    TRefreshRunning Running(FRefreshRunning);
    // Cleared before the body runs, so a request made during the refresh survives for the next
    // idle pass.
    FRefreshRequested = false;
    if (RefreshUIBody)
        RefreshUIBody();
}

// A later call replaces the document and starts the second over. With null the tick merely stops
// the timer and refreshes the interface.
void TIdleWork::StartDropActivation(TDoc* Doc) {
    FDropDoc = Doc;
    if (StartTimer)
        StartTimer(tmDocBarDrop, 1000);
}

void TIdleWork::WMTimer(int32_t TimerId) {
    if (TimerId == tmIdleWake) {
        // Its tick is the event after which the idle pass comes.
        FWakePending = false;
        if (KillTimer)
            KillTimer(tmIdleWake);
        return;
    }
    // The tick is lost, but the timer keeps its pace because Retime is not reached. Timer 13 is
    // not killed either, so the drop is tried again at its next tick.
    if (Blocked() || AskIdleCondition(Conditions.LongOperationRunning))
        return;
    switch (TimerId) {
    case tmLentTimer:
        if (FTimer12Handler)
            FTimer12Handler();
        Retime(TimerId);
        return;
    case tmDocBarDrop: {
        // Document and timer are put away before the activation, so a further tick during it
        // cannot activate the same document twice.
        TDoc* Doc = FDropDoc;
        FDropDoc = nullptr;
        if (KillTimer)
            KillTimer(tmDocBarDrop);
        if (Doc && IsDispatcherDocument(*Doc) && ActivateDropDoc)
            ActivateDropDoc(*Doc);
        RefreshUI();
        return;
    }
    case tmHousekeeping:
        Housekeeping();
        Retime(TimerId);
        return;
    default:
        break;
    }
    auto Step = FTimerSteps.find(TimerId);
    if (Step != FTimerSteps.end())
        Step->second();
    Retime(TimerId);
}

// The options come first because the steps, and the Retime that follows, read the fields they set.
// Unlike in AppIdle, an exception here leaves through WMTimer.
void TIdleWork::Housekeeping() {
    if (ReadHousekeepingOptions)
        ReadHousekeepingOptions();
    for (auto& Step : FHousekeepingSteps)
        if (Step)
            Step();
}

// Pressing makes no step itself. The zero step count selects the longer first delay in ZoomRepeat.
void TIdleWork::PressZoomButton(int32_t Part) {
    FZoomPart = Part;
    FZoomHeldSince = CommandTickCount();
    FZoomSteps = 0;
}

void TIdleWork::ZoomRepeat() {
    if (FZoomPart == 0 || !StepZoom)
        return;
    const uint32_t Now = CommandTickCount();
    // Pressed at 1000, the button repeats first at a tick from 1350 on, then after at least 50 ms.
    // Since the housekeeping timer ticks every 100 ms, that tick sets the real pace.
    const bool Due = FZoomSteps == 0 ? TickDiff(Now, FZoomHeldSince) >= 350 : TickDiff(Now, FZoomLastStep) >= 50;
    if (!Due)
        return;
    StepZoom(FZoomPart);
    FZoomLastStep = Now;
    ++FZoomSteps;
}

} // namespace qv
