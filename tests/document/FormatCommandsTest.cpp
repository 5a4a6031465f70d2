/*
 * Checks the arithmetic that turns a format request into new values, for character slots,
 * paragraph attributes, page margins and list number sizes. The functions under test work on plain
 * records, so no document is built. An unset field requests nothing, and a wholly clear format
 * returned from a step means no change. The one piece of shared state is the global font size
 * list, which the first test replaces and puts back.
 */
#include "document/FormatCommands.h"
#include "document/Sections.h"
#include "foundation/Options.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(FormatRules, SteppedFontValuesStayInTheirLimits) {
    // Sizes are in half points. A size step of 2000 or -2000 goes to the next standard size, and
    // 2150 means 150 per cent, so 20 becomes 30. Small steps are added and then clamped: 1999 + 2
    // ends at 2000. Spacing does not end at the plain sum: 3 + 2 gives 6, and the negative side
    // mirrors it.
    struct Case { int Slot; int32_t Current, Step, Expected; } Cases[] = {
        {csSize, 144, 2000, 144},   // 72 pt is the largest standard size
        {csSize, 24, 2000, 28},     {csSize, 24, -2000, 22},   {csSize, 27, -2000, 24},
        {csSize, 16, -2000, 16},    // nothing below 8 pt
        {csSize, 2, -2, 2},         // 1 pt stays 1 pt
        {csSize, 1999, 2, 2000},    {csSize, 20, 2150, 30},     // 150 per cent
        {csSize, 20, 2, 22},
        {csSpacing, 3, 2, 6},       {csSpacing, -3, -2, -6},     {csSpacing, 19999, 9, 20000},
        {csOffset, 1000, 1, 1000},  {csOffset, -2, -1, -3},      {csScale, 100, 5, 105},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ClampCharSlotValue(C.Slot, SteppedCharValue(C.Current, C.Step, C.Slot)), C.Expected)
            << int(C.Slot) << " " << C.Current << " " << C.Step;

    // Options is global, so the list must be put back for later tests. EXPECT lets the function
    // run on to the restore even when a check fails.
    const auto Saved = Options.General.FontSizes;
    Options.General.FontSizes = {40, 20, 30, 20};
    EXPECT_EQ(StandardFontSizes(), (std::vector<int32_t>{20, 30, 40}));
    EXPECT_EQ(NextLargerStandardSize(25), 30);
    Options.General.FontSizes = Saved;
}

TEST(FormatRules, ExclusiveEffectsKeepTheLaterSlot) {
    TCharFormat R;
    CharFormatClear(R);
    R[csStrike] = 1;
    R[csDoubleStrike] = 1;
    R[csSmallCaps] = 1;
    R[csAllCaps] = 1;
    ResolveExclusiveEffects(R);
    EXPECT_EQ(R[csStrike], 0);
    EXPECT_EQ(R[csDoubleStrike], 1);
    EXPECT_EQ(R[csSmallCaps], 0);
    EXPECT_EQ(R[csAllCaps], 1);

    CharFormatClear(R);
    R[csShadow] = 1;
    R[csEmboss] = 1;
    ResolveExclusiveEffects(R);
    EXPECT_EQ(R[csShadow], 0);
    EXPECT_EQ(R[csEmboss], 1);
    EXPECT_EQ(R[csEngrave], 0);

    // One effect alone also settles its rivals: emboss goes from unset to 0, while bold takes no
    // part and stays unset.
    CharFormatClear(R);
    R[csOutline] = 1;
    ResolveExclusiveEffects(R);
    EXPECT_EQ(R[csEmboss], 0);
    EXPECT_EQ(R[csBold], UnsetInt32);
}

TEST(FormatRules, RequestedIndentsKeepTheLeftmostLine) {
    TParFormat Current = DefaultParFormat;
    SetParFormatField(Current, paLeftIndent, 720);
    TParFormat R = ClearParFormat;
    SetParFormatField(R, paFirstIndent, -360);
    TParChanges Changes;
    CollectParFormatChanges(Current, R, Changes);
    // The first line must stay at 720 although it now hangs by 360, so the left indent is raised
    // to 720 + 360 = 1080.
    EXPECT_EQ(Changes, (TParChanges{{paFirstIndent, -360}, {paLeftIndent, 1080}}));

    SetParFormatField(Current, paFirstIndent, -360);
    SetParFormatField(Current, paLeftIndent, 0);
    R = ClearParFormat;
    SetParFormatField(R, paLeftIndent, 720);
    CollectParFormatChanges(Current, R, Changes);
    // The requested 720 is for the leftmost line, which hangs by 360, hence 1080. The entries of
    // the first call must be gone from Changes.
    EXPECT_EQ(Changes, (TParChanges{{paLeftIndent, 1080}}));

    // Unchanged and collapsed attributes give no entries.
    R = ClearParFormat;
    SetParFormatField(R, paAlignment, 0);
    SetParFormatField(R, paCollapsed, 1);
    SetParFormatField(R, paSpaceAfter, 120);
    CollectParFormatChanges(Current, R, Changes);
    EXPECT_EQ(Changes, (TParChanges{{paSpaceAfter, 120}}));
}

TEST(FormatRules, PageSettingModesAndLimits) {
    TPageParams R;
    InitPageParams(R);
    R.LeftMargin = R.RightMargin = R.TopMargin = R.BottomMargin = R.HeaderDistance = R.FooterDistance = UnsetInt32;
    EXPECT_EQ(PageParamsModeOf(R), ppmOrientation);
    // The fields are set one after another without a reset, so the results show precedence: top
    // wins over footer, and left over top. HeaderDistance stays unset even for ppmAll.
    R.FooterDistance = 500;
    EXPECT_EQ(PageParamsModeOf(R), ppmFooter);
    R.TopMargin = 500;
    EXPECT_EQ(PageParamsModeOf(R), ppmTop);
    R.LeftMargin = 500;
    EXPECT_EQ(PageParamsModeOf(R), ppmLeft);
    R.RightMargin = R.BottomMargin = 500;
    EXPECT_EQ(PageParamsModeOf(R), ppmAll);

    TPageParams G;
    InitPageParams(G);
    // The left margin may grow until 180 is left beside the right margin: 12240 - 1440 - 180 =
    // 10620.
    EXPECT_EQ(LimitPageParamValue(ppmLeft, 12000, G), 12240 - 1440 - 180);
    EXPECT_EQ(LimitPageParamValue(ppmHeader, 9000, G), 15840 * 40 / 100);
    EXPECT_EQ(LimitPageParamValue(ppmTop, 1000, G), 1000);
}

TEST(FormatRules, ParagraphSteps) {
    TParFormat F = DefaultParFormat;
    auto Get = [](const TParFormat& X, int N) { return GetParFormatField(X, N); };
    SetParFormatField(F, paSpaceBefore, -20);
    EXPECT_EQ(Get(SteppedParFormat(F, pskSpaceBeforeMore, 0, 9360, 15840), paSpaceBefore), 340);
    EXPECT_EQ(Get(SteppedParFormat(F, pskSpaceBeforeLess, 0, 9360, 15840), paSpaceBefore), 0);
    SetParFormatField(F, paSpaceAfter, 6300);
    EXPECT_EQ(Get(SteppedParFormat(F, pskSpaceAfterMore, 0, 9360, 15840), paSpaceAfter), 6336);
    SetParFormatField(F, paSpaceAfter, 30);
    EXPECT_EQ(Get(SteppedParFormat(F, pskSpaceAfterLess, 0, 9360, 15840), paSpaceAfter), 0);

    SetParFormatField(F, paFirstIndent, -360);
    SetParFormatField(F, paLeftIndent, 360);
    TParFormat S = SteppedParFormat(F, pskLeftIndent, -360, 9360, 15840);
    EXPECT_EQ(Get(S, paLeftIndent), 360);   // the hanging first line keeps it from going further
    EXPECT_EQ(Get(S, paFirstIndent), -360);
    S = SteppedParFormat(F, pskLeftIndent, 20000, 9360, 15840);
    EXPECT_EQ(Get(S, paLeftIndent), 9360);
    S = SteppedParFormat(F, pskFirstLineOutdent, 360, 9360, 15840);
    EXPECT_EQ(Get(S, paLeftIndent), 720);
    EXPECT_EQ(Get(S, paFirstIndent), -720);   // the first line stays at 0

    SetParFormatField(F, paListLevel, 0);
    // Levels run from 0 to 8, and a step past either end gives a clear format instead of a clamped
    // level.
    EXPECT_TRUE(ParFormatIsClear(SteppedParFormat(F, pskPromote, 0, 9360, 15840)));
    EXPECT_EQ(Get(SteppedParFormat(F, pskDemote, 0, 9360, 15840), paListLevel), 1);
    SetParFormatField(F, paListLevel, 8);
    EXPECT_TRUE(ParFormatIsClear(SteppedParFormat(F, pskDemote, 0, 9360, 15840)));
}

TEST(FormatRules, ListNumberSizeSteps) {
    EXPECT_EQ(SteppedListNumberSize(20, true), 24);
    EXPECT_EQ(SteppedListNumberSize(8, false), 8);
    EXPECT_EQ(SteppedListNumberSize(100, true), 115);
    EXPECT_EQ(SteppedListNumberSize(140, true), 144);
}

} // namespace
} // namespace qv
