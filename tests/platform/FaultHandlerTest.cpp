// Memory faults of the user-interface thread become exceptions, so that the
// exception hook can offer to save the document whose change they broke off.
#include "platform/FaultHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

} // namespace
} // namespace qv
