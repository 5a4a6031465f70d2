// Memory faults of the user-interface thread become exceptions, so that the
// exception hook can offer to save the document whose change they broke off.
#include "platform/FaultHandler.h"

#include "platform/Application.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// Puts the previous handlers back even when an expectation fails.
struct TFaultHandlerScope {
    TFaultHandlerScope() { InstallFaultHandler(); }
    ~TFaultHandlerScope() { RemoveFaultHandler(); }
};

struct TCleanup {
    int& Count;
    ~TCleanup() { ++Count; }
};

// This file is compiled so that a faulting instruction can throw.
__attribute__((noinline)) void FaultInside(int& Cleanups) {
    TCleanup Guard{Cleanups};
    volatile uintptr_t Address = 16;
    *reinterpret_cast<volatile int*>(Address) = 1;
}

TEST(FaultHandler, AFaultIsThrownAndUnwindsTheFramesItLeaves) {
    int Cleanups = 0;
    {
        TFaultHandlerScope Scope;
        ASSERT_TRUE(FaultHandlerInstalled());
        for (int Round = 0; Round < 2; ++Round) {   // the second fault is caught as well
            try {
                FaultInside(Cleanups);
                ADD_FAILURE() << "the fault did not raise";
            } catch (const EAccessViolation& Error) {
                EXPECT_EQ(std::string(Error.what()).rfind("Access violation at address", 0), 0u) << Error.what();
            }
        }
    }
    EXPECT_EQ(Cleanups, 2);
    EXPECT_FALSE(FaultHandlerInstalled());
}

// A SIGSEGV that another process sends is no fault: nothing is thrown, and
// like SIGTERM and SIGHUP it reaches the ending hook from the message loop
// (which writes what must survive, then ends the program).
TEST(FaultHandler, SignalsSentFromOutsideReachTheEndingHookFromTheLoop) {
    TFaultHandlerScope Scope;
    std::vector<int> Received;
    InstallEndingSignalWatch([&](int Signal) { Received.push_back(Signal); });
    ASSERT_TRUE(EndingSignalWatchInstalled());
    for (int Signal : {SIGSEGV, SIGTERM, SIGHUP}) {
        Received.clear();
        EXPECT_NO_THROW(kill(getpid(), Signal));
        EXPECT_TRUE(Received.empty());   // not inside the signal handler
        RunNestedLoopUntil([&] { return !Received.empty(); }, 10);
        EXPECT_EQ(Received, std::vector<int>{Signal});
    }
    RemoveEndingSignalWatch();
    EXPECT_FALSE(EndingSignalWatchInstalled());
}

} // namespace
} // namespace qv
