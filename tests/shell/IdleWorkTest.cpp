// Idle work and the main window's timers, on a clock of the test's own.
#include "shell/IdleWork.h"

#include "commands/Command.h"
#include "document/Services.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

class IdleWorkTest : public ::testing::Test {
protected:
    uint32_t Now = 1000000;
    TIdleWork Work;   // a private one: the program's own stays untouched

    void SetUp() override { SetCommandTickSource([this] { return Now; }); }
    void TearDown() override { SetCommandTickSource(nullptr); }
};

TEST_F(IdleWorkTest, FrameTimersFireOnTheirIntervals) {
    TTimerSet Timers;
    for (const TFrameTimerSpec& Spec : FrameTimerSpecs())
        Timers.Start(Spec.Id, Spec.Interval, 0);
    struct TCase {
        uint32_t At;
        std::vector<int32_t> Due;
    };
    const TCase Cases[] = {
        {1, {tmAutoScroll}},
        {10, {tmSpellSlice, tmAutoScroll}},
        {100, {tmDocumentUpkeep, tmSpellSlice, tmAutoScroll, tmHousekeeping}},
        {150, {tmSpellSlice, tmAutoScroll, tmLentTimer}},
        {300, {tmDocumentUpkeep, tmSpellSlice, tmSpellAnimation, tmAutoScroll, tmLentTimer, tmHousekeeping}},
        {15000, {tmDocumentUpkeep, tmFontSort, tmSpellSlice, tmSpellAnimation, tmAutoScroll, tmLentTimer,
                 tmHousekeeping}},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Timers.Due(Case.At), Case.Due) << Case.At;
    // Timer 13 runs once on demand.
    Timers.Start(tmDocBarDrop, 1000, 15000);
    EXPECT_TRUE(Timers.IsRunning(tmDocBarDrop));
    EXPECT_EQ(Timers.Due(15999).size(), 6u);   // all but 2 and 13
    Timers.Kill(tmDocBarDrop);
    EXPECT_FALSE(Timers.IsRunning(tmDocBarDrop));
    // The clock wraps at 31 bits.
    TTimerSet Wrap;
    Wrap.Start(tmHousekeeping, 100, 0x7FFFFFF0u);
    EXPECT_TRUE(Wrap.Due(0x50).empty());
    EXPECT_EQ(Wrap.Due(0x60), std::vector<int32_t>{tmHousekeeping});
}

TEST_F(IdleWorkTest, TheAutoScrollTimerTicksOnlyWhileItHasAStep) {
    std::vector<std::pair<int32_t, bool>> Calls;
    Work.StartTimer = [&Calls](int32_t Id, uint32_t) { Calls.push_back({Id, true}); };
    Work.KillTimer = [&Calls](int32_t Id) { Calls.push_back({Id, false}); };
    Work.SetTimerStep(tmAutoScroll, [] {});
    Work.SetTimerStep(tmAutoScroll, [] {});   // a new body: the timer already runs
    Work.SetTimerStep(tmAutoScroll, nullptr);
    Work.SetTimerStep(tmSpellSlice, [] {});   // the other timers run from the start
    const std::vector<std::pair<int32_t, bool>> Expected = {{tmAutoScroll, true}, {tmAutoScroll, false}};
    EXPECT_EQ(Calls, Expected);
}

// Timer starts (with their interval) and kills (interval 0), in order.
using TIwTimerCall = std::tuple<int32_t, bool, uint32_t>;
using TIwTimerCalls = std::vector<TIwTimerCall>;

void IwRecordTimerCalls(TIdleWork& Work, TIwTimerCalls& Calls) {
    Work.StartTimer = [&Calls](int32_t Id, uint32_t Interval) { Calls.emplace_back(Id, true, Interval); };
    Work.KillTimer = [&Calls](int32_t Id) { Calls.emplace_back(Id, false, 0u); };
}

TEST_F(IdleWorkTest, TimersWithoutWorkRestUntilAnIdlePassFindsSome) {
    TIwTimerCalls Calls;
    IwRecordTimerCalls(Work, Calls);
    bool HasWork = true;
    int Slices = 0;
    Work.SetTimerStep(tmSpellSlice, [&Slices] { ++Slices; });
    Work.SetTimerDemand(tmSpellSlice, [&HasWork] { return HasWork ? 0u : TIdleWork::NoWork; });
    Work.WMTimer(tmSpellSlice);   // work left: it ticks on
    EXPECT_TRUE(Calls.empty());
    HasWork = false;
    Work.WMTimer(tmSpellSlice);   // the last slice: the timer stops
    Work.AppIdle();               // nothing came back
    Work.WMTimer(tmSpellAnimation);   // no step: it stops after its first tick
    Work.WMTimer(tmLentTimer);        // nobody borrowed it
    EXPECT_EQ(Calls, (TIwTimerCalls{{tmSpellSlice, false, 0u}, {tmSpellAnimation, false, 0u}, {tmLentTimer, false, 0u}}));
    EXPECT_FALSE(Work.TimerTicking(tmSpellSlice));
    EXPECT_EQ(Slices, 2);

    // An edit gives the scan work, a popup borrows timer 12: the next idle pass
    // starts both at their own intervals, once.
    Calls.clear();
    HasWork = true;
    Work.InstallTimer12Handler([] {});
    Work.AppIdle();
    Work.AppIdle();
    EXPECT_EQ(Calls, (TIwTimerCalls{{tmSpellSlice, true, 10u}, {tmLentTimer, true, 150u}}));
    EXPECT_TRUE(Work.TimerTicking(tmSpellSlice));
    // Without a demand a timer ticks as it always did.
    Calls.clear();
    HasWork = false;
    Work.WMTimer(tmSpellSlice);
    Work.SetTimerDemand(tmSpellSlice, nullptr);
    EXPECT_EQ(Calls, (TIwTimerCalls{{tmSpellSlice, false, 0u}, {tmSpellSlice, true, 10u}}));
}

TEST_F(IdleWorkTest, HousekeepingRestsUntilItsNextWorkIsDue) {
    TIwTimerCalls Calls;
    IwRecordTimerCalls(Work, Calls);
    int64_t Heap = 0;
    int SafeCopies = 0;
    Work.HeapBytes = [&Heap] { return Heap; };
    Work.SafeCopyPass = [&SafeCopies](bool) { ++SafeCopies; };
    Work.AutoSaveMinutes = 3;
    Work.LastSafeCopyPass = Now;
    MarkUserActivity();
    Now += 1000;
    Work.WMTimer(tmHousekeeping);   // the quiet seconds after a key (the offer waits for them)
    EXPECT_TRUE(Calls.empty());
    Now += 5000;
    Work.WMTimer(tmHousekeeping);   // quiet: it waits for the safe copies, due in three minutes
    EXPECT_EQ(Calls, (TIwTimerCalls{{tmHousekeeping, true, 180000u - 6000u}}));
    Work.AppIdle();   // the work has not come nearer
    EXPECT_EQ(Calls.size(), 1u);

    // The zoom button held, or memory pressure: ticking again at once.
    Calls.clear();
    Work.PressZoomButton(1);
    Work.AppIdle();
    Work.ReleaseZoomButton();
    Work.WMTimer(tmHousekeeping);
    Heap = MemoryPressureBytes + 1;
    Work.AppIdle();
    Heap = 0;
    EXPECT_EQ(Calls, (TIwTimerCalls{{tmHousekeeping, true, 100u}, {tmHousekeeping, true, 174000u}, {tmHousekeeping, true, 100u}}));

    // The safe copies come when due; then the next pass is three minutes away.
    Calls.clear();
    Now += 174000;
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(SafeCopies, 1);
    EXPECT_EQ(Calls, (TIwTimerCalls{{tmHousekeeping, true, 180000u}}));

    // A document due for its backup sooner shortens the wait; nothing at all stops the timer.
    Calls.clear();
    uint32_t BackupDue = 60000;
    Work.PeriodicBackupsOn = true;
    Work.BackupPass = [](bool) {};
    Work.BackupDueIn = [&BackupDue] { return BackupDue; };
    Work.AppIdle();
    Work.AutoSaveMinutes = 0;
    BackupDue = TIdleWork::NoWork;
    Work.WMTimer(tmHousekeeping);
    Work.AppIdle();
    EXPECT_EQ(Calls, (TIwTimerCalls{{tmHousekeeping, true, 60000u}, {tmHousekeeping, false, 0u}}));
    // A key: the quiet seconds tick again.
    Calls.clear();
    MarkUserActivity();
    Work.AppIdle();
    EXPECT_EQ(Calls, (TIwTimerCalls{{tmHousekeeping, true, 100u}}));
}

TEST_F(IdleWorkTest, AWakeAskedForComesOnceAtTheEarliestTime) {
    TIwTimerCalls Calls;
    IwRecordTimerCalls(Work, Calls);
    Work.WakeIn(50);
    Work.WakeIn(80);   // the wake in 50 ms serves it
    Now += 10;
    Work.WakeIn(20);   // sooner than the 40 ms left
    Now += 20;
    Work.WMTimer(tmIdleWake);   // its tick brings the idle pass and ends it
    Work.WakeIn(0);             // never a zero-time loop
    EXPECT_EQ(Calls, (TIwTimerCalls{{tmIdleWake, true, 50u}, {tmIdleWake, true, 20u}, {tmIdleWake, false, 0u},
                                    {tmIdleWake, true, 1u}}));
}

TEST_F(IdleWorkTest, AddedBodiesRunAfterTheStepsOwn) {
    std::vector<std::string> Ran;
    Work.AddIdleStep(TIdleStep::WordHighlightScan, [&Ran] { Ran.push_back("scan"); });   // a step without a body
    Work.SetIdleStep(TIdleStep::DocumentUpkeep, [&Ran] { Ran.push_back("own"); });
    Work.AddIdleStep(TIdleStep::DocumentUpkeep, [&Ran] { Ran.push_back("added"); });
    Work.AddIdleStep(TIdleStep::DocumentUpkeep, nullptr);
    Work.AppIdle();
    EXPECT_EQ(Ran, (std::vector<std::string>{"own", "added", "scan"}));
}

TEST_F(IdleWorkTest, IdleStepsRunInOrderAndAnExceptionEndsThePass) {
    std::vector<int> Ran;
    for (int I = 0; I < int(TIdleStep::Count); ++I)
        Work.SetIdleStep(TIdleStep(I), [&Ran, I] { Ran.push_back(I); });
    Work.AppIdle();
    ASSERT_EQ(Ran.size(), size_t(TIdleStep::Count));
    for (int I = 0; I < int(TIdleStep::Count); ++I)
        EXPECT_EQ(Ran[size_t(I)], I);

    Ran.clear();
    std::vector<std::string> Errors;
    Work.ExceptionHandler = [&Errors](const std::exception& E) { Errors.push_back(E.what()); };
    Work.SetIdleStep(TIdleStep::DeferredMessages, [] { throw std::runtime_error("step failed"); });
    Work.AppIdle();
    EXPECT_EQ(Ran.size(), size_t(TIdleStep::DeferredMessages));
    EXPECT_EQ(Errors, std::vector<std::string>{"step failed"});

    // Nothing runs while the program starts, terminates or handles an emergency.
    for (auto* Condition : {&Work.Conditions.Starting, &Work.Conditions.Terminating,
                            &Work.Conditions.EmergencyHandling}) {
        Ran.clear();
        *Condition = [] { return true; };
        Work.AppIdle();
        EXPECT_TRUE(Ran.empty());
        *Condition = nullptr;
    }
    // A long operation stops the timers, not the idle hook.
    int Ticks = 0;
    Work.SetTimerStep(tmDocumentUpkeep, [&Ticks] { ++Ticks; });
    Work.Conditions.LongOperationRunning = [] { return true; };
    Work.WMTimer(tmDocumentUpkeep);
    Ran.clear();
    Work.AppIdle();
    EXPECT_EQ(Ticks, 0);
    EXPECT_FALSE(Ran.empty());
    Work.Conditions.LongOperationRunning = nullptr;
    Work.WMTimer(tmDocumentUpkeep);
    EXPECT_EQ(Ticks, 1);
}

TEST_F(IdleWorkTest, RefreshRequestsAreCoalesced) {
    int Refreshes = 0;
    Work.RefreshUIBody = [this, &Refreshes] {
        ++Refreshes;
        // A request made during the refresh waits for the next pass, and the
        // refresh never runs inside itself.
        Work.RequestUIUpdate();
        Work.RefreshUI();
    };
    Work.RequestUIUpdate();
    Work.RequestUIUpdate();
    Work.RequestUIUpdate();
    Work.AppIdle();
    EXPECT_EQ(Refreshes, 1);
    EXPECT_TRUE(Work.RefreshRequested());
    Work.AppIdle();
    EXPECT_EQ(Refreshes, 2);
    Work.RefreshUIBody = nullptr;
    Work.AppIdle();
    EXPECT_FALSE(Work.RefreshRequested());
    Work.AppIdle();
    EXPECT_EQ(Refreshes, 2);
}

TEST_F(IdleWorkTest, LentTimerAndDropActivation) {
    int Lent = 0;
    Work.WMTimer(tmLentTimer);
    Work.InstallTimer12Handler([&Lent] { ++Lent; });
    Work.WMTimer(tmLentTimer);
    Work.RemoveTimer12Handler();
    Work.WMTimer(tmLentTimer);
    EXPECT_EQ(Lent, 1);

    std::vector<std::pair<int32_t, uint32_t>> Started;
    std::vector<int32_t> Killed;
    int Refreshes = 0;
    Work.StartTimer = [&Started](int32_t Id, uint32_t Interval) { Started.emplace_back(Id, Interval); };
    Work.KillTimer = [&Killed](int32_t Id) { Killed.push_back(Id); };
    Work.RefreshUIBody = [&Refreshes] { ++Refreshes; };
    Work.StartDropActivation(nullptr);
    EXPECT_EQ(Started, (std::vector<std::pair<int32_t, uint32_t>>{{tmDocBarDrop, 1000}}));
    Work.WMTimer(tmDocBarDrop);
    EXPECT_EQ(Killed, std::vector<int32_t>{tmDocBarDrop});
    EXPECT_EQ(Refreshes, 1);
    EXPECT_EQ(Work.DropActivationDoc(), nullptr);
}

TEST_F(IdleWorkTest, HousekeepingStepsFollowTheirClocks) {
    // Memory pressure above 1 GiB only.
    int64_t Heap = MemoryPressureBytes;
    int Released = 0;
    Work.HeapBytes = [&Heap] { return Heap; };
    Work.ReleaseMemory = [&Released] { ++Released; };
    Work.WMTimer(tmHousekeeping);
    Heap += 1;
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(Released, 1);

    // Safe copies every "AutoSave" minutes; none with 0.
    std::vector<bool> SafeCopies;
    Work.SafeCopyPass = [&SafeCopies](bool Idle) { SafeCopies.push_back(Idle); };
    Work.AutoSaveMinutes = 3;
    Work.LastSafeCopyPass = Now;
    MarkUserActivity();
    Now += 179999;
    Work.WMTimer(tmHousekeeping);
    EXPECT_TRUE(SafeCopies.empty());
    Now += 1;
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(SafeCopies, std::vector<bool>{true});   // three minutes without activity
    Now += 180000;
    MarkUserActivity();
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(SafeCopies, (std::vector<bool>{true, false}));
    Work.AutoSaveMinutes = 0;
    Now += 600000;
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(SafeCopies.size(), 2u);

    // Periodic backups only with their option on.
    int Backups = 0;
    Work.BackupPass = [&Backups](bool) { ++Backups; };
    Work.WMTimer(tmHousekeeping);
    Work.PeriodicBackupsOn = true;
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(Backups, 1);
}

TEST_F(IdleWorkTest, ZoomButtonRepeatsAfter350ThenEvery50Milliseconds) {
    std::vector<uint32_t> Steps;
    Work.StepZoom = [this, &Steps](int32_t Part) {
        EXPECT_EQ(Part, 3);
        Steps.push_back(Now);
    };
    const uint32_t Start = Now;
    Work.PressZoomButton(3);
    for (uint32_t T = 0; T <= 500; T += 25) {
        Now = Start + T;
        Work.WMTimer(tmHousekeeping);
    }
    EXPECT_EQ(Steps, (std::vector<uint32_t>{Start + 350, Start + 400, Start + 450, Start + 500}));
    Work.ReleaseZoomButton();
    Now += 1000;
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(Steps.size(), 4u);
}

TEST_F(IdleWorkTest, SpellcheckerOfferWaitsFiveQuietSeconds) {
    int Offers = 0, Closed = 0;
    bool Installer = false;
    Work.MissingSpellcheckerOffer = [&] {
        ++Offers;
        return Installer;
    };
    Work.CloseFrame = [&Closed] { ++Closed; };
    MarkUserActivity();
    Now += 4999;
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(Offers, 0);
    Now += 1;
    Work.Conditions.FrameEnabled = [] { return false; };
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(Offers, 0);
    Work.Conditions.FrameEnabled = nullptr;
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(Offers, 1);
    EXPECT_EQ(Closed, 0);
    Installer = true;
    Work.WMTimer(tmHousekeeping);
    EXPECT_EQ(Closed, 1);
}

} // namespace
} // namespace qv
