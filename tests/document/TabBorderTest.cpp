/*
 * Checks tab stops, paragraph borders and table cell widths. A tab stop is one packed number with
 * the position in the low 24 bits and the kind above it. Equal lists of stops are stored once in a
 * TTabManager, and a paragraph refers to its list by an index, which has meaning only in the
 * manager that gave it. PrepareForPar joins the paragraph's own stops with the document's default
 * ones into a working table. Border sets are shared by index in the same way, through free
 * functions, with 0 for the set without borders.
 */
#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "foundation/Files.h"
#include "foundation/Options.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(TabStops, PackingClampsPositionsAndKeepsKindAndLeader) {
    // Positions below 15 are raised to 15, negative ones too. 16777216 is 2 to the power 24, so
    // keeping just its low 24 bits would give 0; it becomes 0xFFFFFF instead.
    struct Case { int32_t Position; int32_t Expected; } Cases[] = {
        {0, 15}, {10, 15}, {15, 15}, {16, 16}, {720, 720}, {-5, 15},
        // Beyond 24 bits the position is clamped, never wrapped to a small one.
        {16777216, 0xFFFFFF}, {0x7FFFFFFF, 0xFFFFFF}};
    for (const auto& C : Cases) {
        const TTabStop S = UnpackTabStop(PackTabStop(C.Position, tkDecimal, tlDots));
        EXPECT_EQ(S.Position, C.Expected) << C.Position;
        EXPECT_EQ(S.Kind, tkDecimal);
        EXPECT_EQ(S.Leader, tlDots);
    }
}

TEST(TabStops, ListsAddFindSortAndStopAtFifty) {
    // Stops stay in the order they were added until TabListSort is called. The list is then 2000
    // left, 1000 right, 2000 centre, so a search for 2000 from the end finds index 2.
    TTabTable L;
    TabListAddStop(L, PackTabStop(2000, tkLeft, 0));
    TabListAddStop(L, PackTabStop(1000, tkRight, 0));
    TabListAddStop(L, PackTabStop(2000, tkLeft, 0));    // same value: not added
    TabListAddStop(L, PackTabStop(2000, tkCenter, 0));  // same position, other kind: added beside
    ASSERT_EQ(L.Count(), 3);
    EXPECT_EQ(TabListIndexOf(L, 2000), 2);   // searched from the end
    EXPECT_FALSE(TabListHasStop(L, 1500));
    TabListSort(L);
    EXPECT_EQ(TabStopPosition(L.Stops[0]), 1000);
    TabListDeleteStop(L, 1000);
    EXPECT_EQ(L.Count(), 2);
    // A value with a raw position below 15 is raised to 15 with its kind kept.
    TabListAddStop(L, (uint32_t(tkRight) << 24) | 3u);
    EXPECT_EQ(L.Stops.back(), PackTabStop(15, tkRight, 0));

    TTabTable Full;
    for (int32_t I = 1; I <= MaxTabStops; ++I) TabListAddStop(Full, PackTabStop(I * 100, tkLeft, 0));
    // A full list ignores a further stop without reporting it.
    TabListAddStop(Full, PackTabStop(99999, tkLeft, 0));
    EXPECT_EQ(Full.Count(), MaxTabStops);
    EXPECT_FALSE(TabListHasStop(Full, 99999));
}

// Index 0 stands for the empty list, and TabList gives null for it as well as for an unknown
// index, so callers have to test the result. The order of the stops counts: the same two stops the
// other way round make another list.
TEST(TabStops, InterningSharesEqualListsOnly) {
    TTabManager M;
    EXPECT_EQ(M.InternTabList(TTabTable{}), 0);
    TTabTable A{{PackTabStop(720, 0, 0), PackTabStop(1440, 0, 0)}};
    TTabTable B{{PackTabStop(1440, 0, 0), PackTabStop(720, 0, 0)}};
    const int32_t IA = M.InternTabList(A);
    EXPECT_GE(IA, 1);
    EXPECT_EQ(M.InternTabList(A), IA);
    EXPECT_NE(M.InternTabList(B), IA);
    EXPECT_EQ(M.TabList(IA)->Stops, A.Stops);
    EXPECT_EQ(M.TabList(0), nullptr);
    EXPECT_EQ(M.TabList(999), nullptr);
}

// Every test gets a fresh document and a manager of its own. The working table belongs to the
// manager and is filled again by each PrepareForPar, so Positions shows the paragraph prepared
// last.
class TabPreparation : public ::testing::Test {
protected:
    TDoc Doc{true};
    TTabManager M;
    TPar& Par() { return *Doc.Pars[0]; }
    std::vector<int32_t> Positions() {
        std::vector<int32_t> Out;
        for (uint32_t S : M.WorkingTable().Stops) Out.push_back(TabStopPosition(S));
        return Out;
    }
};

TEST_F(TabPreparation, DefaultStopsRunToTheLineLimit) {
    M.PrepareForPar(Par());
    const auto P = Positions();
    // 31680 / 720 gives 44 stops, the last exactly on the limit, so the limit itself is included.
    ASSERT_EQ(P.size(), size_t(31680 / 720));
    EXPECT_EQ(P.front(), 720);
    EXPECT_EQ(P[1], 1440);
    EXPECT_EQ(P.back(), 31680);

    // A right indent shortens the line; the cache notices the changed width too.
    SetParFormatField(Par().ParFormat, paRightIndent, 1000);
    M.ForgetCurrentTabSet();
    M.PrepareForPar(Par());
    // The line now ends at 31680 - 1000 = 30680. The last multiple of 720 within it is 42 * 720 =
    // 30240.
    EXPECT_EQ(Positions().back(), 30240);
    Doc.DefaultTab = 1440;
    // The changed default width is noticed without a call to ForgetCurrentTabSet.
    M.PrepareForPar(Par());
    EXPECT_EQ(Positions().front(), 1440);
}

TEST_F(TabPreparation, OwnStopsComeFirstAndBarTabsAreNotStops) {
    TTabTable Own{{PackTabStop(1000, tkBar, 0)}};
    SetParFormatField(Par().ParFormat, paTabs, M.InternTabList(Own));
    M.PrepareForPar(Par());
    auto P = Positions();
    // A bar tab does not hold back the default stops before it either, so 720 is still the first.
    // Real stops do: with own stops at 1000 and 2000, below, the defaults 720 and 1440 are gone.
    EXPECT_EQ(P.front(), 720);
    EXPECT_EQ(std::count(P.begin(), P.end(), 1000), 0);

    TTabTable Own2{{PackTabStop(1000, tkRight, 0), PackTabStop(2000, tkCenter, 0)}};
    SetParFormatField(Par().ParFormat, paTabs, M.InternTabList(Own2));
    M.PrepareForPar(Par());
    P = Positions();
    ASSERT_GE(P.size(), size_t(3));
    EXPECT_EQ(P[0], 1000);
    EXPECT_EQ(P[1], 2000);
    EXPECT_EQ(P[2], 2160);   // the next multiple of 720 after the last own stop

    const TTabTable& W = M.WorkingTable();
    // The flag says whether a stop exactly at the given position counts. Past the last stop the
    // answer is a stop at MaxTabPosition, so a caller gets a position in that case too.
    EXPECT_EQ(TabStopPosition(W.NextStop(1000, false)), 2000);
    EXPECT_EQ(TabStopPosition(W.NextStop(1000, true)), 1000);
    EXPECT_EQ(TabStopPosition(W.NextStop(40000, false)), MaxTabPosition);
}

// Stepping by zero or by a negative width would never reach the line limit, so the default stops
// must end in some other way. A width of zero still gives at least one stop.
TEST_F(TabPreparation, NonPositiveDefaultWidthStillEnds) {
    Doc.DefaultTab = 0;
    M.PrepareForPar(Par());
    EXPECT_FALSE(Positions().empty());
    EXPECT_LE(Positions().back(), TabLineLimit);
    Doc.DefaultTab = -720;
    M.PrepareForPar(Par());
    EXPECT_LE(Positions().back(), TabLineLimit);
}

TEST(TabStops, RulerSnapsToGridOrNearCandidate) {
    // The units are a program-wide option. They are put back at the end so that other tests see
    // the former value.
    const uint8_t Saved = Options.General.Measurements;
    // Inches: a grid of 1/16 inch (90 twips); 990 twips pass through hundredths of
    // an inch (0.69) on the way back.
    Options.General.Measurements = 1;
    EXPECT_EQ(SnapRulerPosition(1000, UnsetInt32, {}, false), 994);
    // The grid 6 twips away is nearer than a candidate 20 twips away.
    EXPECT_EQ(SnapRulerPosition(1000, 1020, {}, false), 994);
    // A candidate nearer than the grid and closer than 96 twips wins.
    EXPECT_EQ(SnapRulerPosition(1040, 1050, {UnsetInt32, 3000}, false), 1050);
    Options.General.Measurements = Saved;
}

// ---------------------------------------------------------------------------

TBorderSet SingleBox(int32_t Width, int32_t Distance) {
    TBorderSet S;
    // The set is initialised first, so fields the loop does not touch have their default values.
    InitBorderSet(S);
    for (auto& B : S.Borders) {
        B.Type = btSingle;
        B.Width = Width;
        B.Distance = Distance;
    }
    return S;
}

TEST(BorderSets, TableDeduplicatesWithDistanceClamp) {
    TBorderSet Empty;
    InitBorderSet(Empty);
    EXPECT_EQ(FindOrAddBorderSet(Empty), 0);
    EXPECT_EQ(Empty.Borders[bsLeft].Distance, 80);
    EXPECT_EQ(Empty.Borders[bsInside].Distance, 20);

    TBorderSet A = SingleBox(17, 100);
    const int32_t IA = FindOrAddBorderSet(A);
    EXPECT_GT(IA, 0);
    EXPECT_EQ(FindOrAddBorderSet(A), IA);
    // The inside border is compared with the top distance, not its own.
    TBorderSet A2 = A;
    A2.Borders[bsInside].Distance = 333;
    EXPECT_EQ(FindOrAddBorderSet(A2), IA);

    TBorderSet Far = SingleBox(19, 700);
    // Distances are limited to 620 before sets are compared, so 700 and 650 both become 620 and
    // share one entry.
    const int32_t IF = FindOrAddBorderSet(Far);
    EXPECT_EQ(GetBorderSet(IF).Borders[bsLeft].Distance, 620);
    EXPECT_EQ(FindOrAddBorderSet(SingleBox(19, 650)), IF);
    // A negative index gives a set without borders, so it needs no check by the caller.
    EXPECT_EQ(GetBorderSet(-1).Borders[bsTop].Type, btNone);
}

TEST(BorderSets, ToleranceHelpers) {
    // The tolerance is 3, with 3 itself included: 1003 snaps to 1000 and 1004 stays.
    // DiffBeyondTolerance uses the same bound but returns the full difference, 4, not the part
    // beyond the tolerance.
    EXPECT_EQ(SnapToNearValue(1003, {500, 1000}), 1000);
    EXPECT_EQ(SnapToNearValue(1004, {500, 1000}), 1004);
    EXPECT_EQ(DiffBeyondTolerance(1004, 1000), 4);
    EXPECT_EQ(DiffBeyondTolerance(1003, 1000), 0);
    EXPECT_EQ(ClampBorderDistance(-5), 0);
}

TEST(BorderSets, PriorityOfTouchingBorders) {
    auto B = [](int32_t Type, int32_t Width, int32_t Color = int32_t(0xFF000000)) {
        TBorderRecord R;
        R.Type = Type;
        R.Width = Width;
        R.Color = Color;
        return R;
    };
    // The result is 1 when the first border wins, -1 when the second does and 0 for a tie. The
    // type is compared before the width, so a single border of 10 beats a double one of 30. For
    // borders that are unset or btNone the width is ignored.
    EXPECT_EQ(CompareBorderPriority(B(btSingle, 10), B(btDouble, 30)), 1);
    EXPECT_EQ(CompareBorderPriority(B(btDouble, 30), B(btSingle, 10)), -1);
    EXPECT_EQ(CompareBorderPriority(B(btSingle, 10), B(btSingle, 30)), -1);
    EXPECT_EQ(CompareBorderPriority(B(UnsetInt32, 0), B(btDotted, 5)), -1);
    EXPECT_EQ(CompareBorderPriority(B(UnsetInt32, 0), B(UnsetInt32, 5)), 0);
    EXPECT_EQ(CompareBorderPriority(B(btNone, 5), B(btNone, 50)), 0);
    const uint8_t Zero = 0, One = 1;
    // By colour alone 9 would beat 5, as 5 beats the automatic -1 below. The two extra bytes are
    // compared before the colour, and the smaller one wins.
    EXPECT_EQ(CompareBorderPriority(B(btSingle, 10, 5), B(btSingle, 10, 9), &Zero, &One), 1);
    EXPECT_EQ(CompareBorderPriority(B(btSingle, 10, 5), B(btSingle, 10)), 1);   // automatic counts as -1
    EXPECT_EQ(CompareBorderPriority(B(btSingle, 10, 5), B(btSingle, 10, 5)), 0);
}

TEST(BorderSets, CellWidthsFillAndScaleByPercent) {
    TTableRow Row;
    Row.Cells.resize(3, TTableCell{UnsetInt32, 0, 0});
    Row.Changed = true;
    // Right edges add up from the left: 9000 shared by three cells gives edges at 3000, 6000 and
    // 9000.
    DistributeCellWidths({&Row}, 9000, true);
    EXPECT_EQ(Row.Cells[0].RightEdge, 3000);
    EXPECT_EQ(Row.Cells[2].RightEdge, 9000);
    EXPECT_FALSE(Row.Changed);

    // 5000 stands for the full width, so 2500 gives half of 9000, 4500. The inner edges shrink in
    // proportion, the first from 3000 to 1500.
    Row.PercentWidth = 2500;
    Row.FittedWidth = 0;
    DistributeCellWidths({&Row}, 9000, false);
    EXPECT_EQ(Row.Cells[2].RightEdge, 4500);
    EXPECT_EQ(Row.Cells[0].RightEdge, 1500);
    // Running it again must change nothing. Scaling the result once more would give 2250.
    DistributeCellWidths({&Row}, 9000, false);
    EXPECT_EQ(Row.Cells[2].RightEdge, 4500);

    // A table of zero extent is left alone rather than divided by zero.
    TTableRow Empty;
    Empty.PercentWidth = 5000;
    DistributeCellWidths({&Empty}, 9000, false);
    EXPECT_EQ(Empty.LaidOutWidth, 9000);
}

TEST(BorderSets, DefaultTableWithoutFileIsEmptyAndBuiltInRowsMatchTheResource) {
    // The default table file may or may not exist where the test runs, so rows are accepted only
    // if the file is there.
    EXPECT_TRUE(LoadDefaultTableRows(nullptr).empty() || FileExists(DefaultTableFileName()));
    TMemory Formats;
    auto Rows = BuiltInDefaultTableRows(&Formats);
    ASSERT_EQ(Rows.size(), 1u);
    ASSERT_EQ(Rows[0]->Cells.size(), 3u);
    EXPECT_EQ(Rows[0]->Cells[2].RightEdge, 9360);
    // The formats come back as one block with a record of fixed size for each of the three cells.
    EXPECT_EQ(Formats.Size, 3 * DefaultTableCellFormatSize);
}

} // namespace
} // namespace qv
