/*
 * Checks packing two 16-bit halves into one number, reading colour parts, and clearing part of a
 * block, then two services that work through program-wide state. The window animation setting is
 * switched off only while a callback runs, and the pending program strings are split into a
 * program and its arguments. Tests that change this state leave it at fixed values: animation on,
 * nothing pending.
 */
#include "foundation/SystemServices.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(SystemServices, PackedPairsAndColourParts) {
    TPoint P;
    SplitLong(MakeLong(0xFFFE, 0x0003), P);
    EXPECT_EQ(P.X, -2);   // each half is sign-extended
    EXPECT_EQ(P.Y, 3);
    // X = -1 fills only the low half, as 0xFFFF; its sign must not spill into the high half, which
    // holds Y = 2.
    EXPECT_EQ(PairToLong(TPoint{-1, 2}), int32_t(0x0002FFFF));
    EXPECT_EQ(MakeRgb(1, 2, 3), 0x030201);
    // Green and blue are shifted, not masked: callers mask what they need.
    EXPECT_EQ(GetGreenValue(0x0A030201), 0x0A0302);
    EXPECT_EQ(GetBlueValue(0x0A030201), 0x0A03);
    uint8_t Block[4] = {1, 2, 3, 4};
    ZeroFill(Block, 3);
    EXPECT_EQ(Block[2], 0);
    EXPECT_EQ(Block[3], 4);
}

TEST(SystemServices, ShowingWithoutAnimationLeavesTheSettingAsItWas) {
    for (bool On : {true, false}) {
        SetWindowAnimation(On);
        bool DuringShow = true;
        ShowWindowWithoutAnimation([&] { DuringShow = GetWindowAnimation(); });
        EXPECT_FALSE(DuringShow);
        EXPECT_EQ(GetWindowAnimation(), On);
        // A throwing callback passes its exception on, and the setting still comes back, whether
        // it started on or off.
        EXPECT_THROW(ShowWindowWithoutAnimation([] { throw std::runtime_error("x"); }), std::runtime_error);
        EXPECT_EQ(GetWindowAnimation(), On);
    }
    SetWindowAnimation(true);
}

TEST(SystemServices, PendingProgramIsStartedWithAnArgumentList) {
    struct {
        const char* Program;
        const char* Params;
        const char* WantProgram;
        std::vector<std::string> WantArgs;
    } Cases[] = {
        {"/opt/My Tools/setup", "", "/opt/My Tools/setup", {}},
        {"\"/opt/My Tools/setup\"", "-q \"a b\" $HOME;rm", "/opt/My Tools/setup", {"-q", "a b", "$HOME;rm"}},
    };
    for (const auto& C : Cases) {
        PendingProgram = C.Program;
        PendingProgramParams = C.Params;
        std::string Program;
        std::vector<std::string> Args;
        PendingProgramCommand(Program, Args);
        EXPECT_EQ(Program, C.WantProgram);
        EXPECT_EQ(Args, C.WantArgs);
    }
    PendingProgram.clear();
    PendingProgramParams.clear();
    // The strings are cleared first, so nothing is pending and the call returns false instead of
    // starting the last case's program.
    EXPECT_FALSE(RunPendingProgram());
}

} // namespace
} // namespace qv
