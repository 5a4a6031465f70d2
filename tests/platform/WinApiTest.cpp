/*
 * Pins down the exact results of the platform helpers for scaled division, tick counts,
 * rectangles, atomic file writes, singletons, language ids and code page 1252. The tests are
 * independent of one another. The file test works in a scratch folder, and the locale test sets
 * LC_ALL through an override object.
 */
#include "platform/Exception.h"
#include "platform/Locale.h"
#include "platform/Singleton.h"
#include "platform/Types.h"
#include "platform/WinApi.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

// The product has to be held in more than 32 bits: INT32_MAX * 2 / 2 must come back whole. Failure
// is reported as -1, which a caller cannot tell from a true quotient of -1.
TEST(MulDiv, RoundsHalvesAwayFromZeroAndFlagsFailure) {
    struct Case {
        int32_t A, B, C, Result;
    } Cases[] = {
        {10, 3, 4, 8},           // 7.5 -> 8
        {-10, 3, 4, -8},         // -7.5 -> -8
        {10, -3, 4, -8},
        {10, 3, -4, -8},
        {-10, -3, -4, -8},
        {7, 1, 3, 2},            // 2.33 -> 2
        {1440, 96, 1440, 96},
        {1, 1, 0, -1},           // division by zero
        {INT32_MAX, 2, 1, -1},   // overflow
        {INT32_MAX, 2, 2, INT32_MAX},
        {0, 5, 3, 0},
    };
    for (const auto& C : Cases) EXPECT_EQ(MulDiv(C.A, C.B, C.C), C.Result) << C.A << "*" << C.B << "/" << C.C;
}

TEST(TickCount, StaysIn31BitsAndDiffsAcrossTheWrap) {
    EXPECT_LE(GetTickCount31(), 0x7FFFFFFFu);
    // Ticks count modulo 2^31: from 0x7FFFFFFB there are 5 steps to the wrap and 5 more after it.
    EXPECT_EQ(TickDiff(5, 0x7FFFFFFB), 10u);
    EXPECT_EQ(TickDiff(100, 40), 60u);
}

TEST(Rects, IntersectAndUnion) {
    TRect Out;
    EXPECT_TRUE(IntersectRect(Out, Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)));
    EXPECT_EQ(Out, Rect(5, 5, 10, 10));
    // The right and bottom edges are exclusive, so rectangles that merely touch at x = 10 do not
    // intersect.
    EXPECT_FALSE(IntersectRect(Out, Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)));
    EXPECT_TRUE(Out.IsEmpty());
    EXPECT_EQ(UnionRect(Rect(0, 0, 1, 1), Rect(5, 5, 6, 6)), Rect(0, 0, 6, 6));
    // An empty rectangle is left out of the union; otherwise its corner at (0, 0) would stretch
    // the result.
    EXPECT_EQ(UnionRect(TRect{}, Rect(5, 5, 6, 6)), Rect(5, 5, 6, 6));
    EXPECT_TRUE(Rect(0, 0, 10, 10).Contains(TPoint{9, 9}));
    EXPECT_FALSE(Rect(0, 0, 10, 10).Contains(TPoint{10, 9}));
    // Red is in the lowest byte, the reverse of the 0xRRGGBB order.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201);
}

TEST(AtomicWrite, ReplacesAndLeavesNoTemporaryFiles) {
    test::TScratchFolder Dir;
    std::string Name = Dir.File("a.txt");
    WriteFileAtomic(Name, "one", 3);
    WriteFileAtomic(Name, "second", 6);
    EXPECT_EQ(test::ReadFile(Name), "second");
    int Count = 0;
    for (auto& E : std::filesystem::directory_iterator(Dir.Path())) {
        (void)E;
        ++Count;
    }
    EXPECT_EQ(Count, 1);
    EXPECT_THROW(WriteFileAtomic(Dir.File("missing/a.txt"), "x", 1), Exception);
}

TEST(Singleton, CreateGetFree) {
    TSingleton<int> S;
    EXPECT_FALSE(S.Exists());
    S.Create(41);
    *S += 1;
    EXPECT_EQ(*S, 42);
    S.Free();
    EXPECT_FALSE(S.Exists());
}

TEST(Locale, LanguageFromEnvironment) {
    test::TEnvOverride Locale("LC_ALL", "es_ES.UTF-8");
    EXPECT_EQ(PrimaryLangId(GetUserDefaultLangID()), 10);
    Locale.Set("en_GB.UTF-8");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0809);
    Locale.Set("C");
    // A locale without a language falls back to 1033 (0x0409), US English.
    EXPECT_EQ(GetUserDefaultLangID(), 1033);
    // Byte 0x80 is the euro sign in code page 1252, so copying byte values straight to code units
    // would fail here.
    EXPECT_EQ(Cp1252ToWide("\x80\xE9"), u"\u20AC\u00E9");
    EXPECT_EQ(WideToCp1252(u"\u20AC\u00E9"), "\x80\xE9");
}

} // namespace
} // namespace qv
