// What the Table Properties dialog works out on copies of a table's rows: the
// neighbour rule, the borders a target shows, how new borders spread to the
// cells around it, and the width changes, each as a table of cases.
#include "tables_fields/TableProps.h"

#include "document/Doc.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace QV_FILE_NS {

// Each cell's neighbours as "L..T..R..B.." with the positions in the set.
std::string Neighbours(const std::vector<TPropsCell>& Cells) {
    const std::vector<TCellNeighbors> N = ComputeCellNeighbors(Cells);
    std::string Out;
    for (size_t I = 0; I < N.size(); ++I) {
        if (I) Out += " ";
        Out += std::to_string(I) + ":";
        const char* Names = "LTRB";
        for (int S = 0; S < 4; ++S)
            for (int32_t J : N[I].Lists[size_t(S)]) Out += std::string(1, Names[S]) + std::to_string(J);
    }
    return Out;
}

TEST(TableProps, NeighboursWithinACellSet) {
    auto Cell = [](int32_t Row, int32_t L, int32_t R, bool Cont = false, int32_t Top = -1, int32_t Bottom = -1) {
        TPropsCell C;
        C.Row = Row;
        C.Left = L;
        C.Right = R;
        C.Continuation = Cont;
        C.SpanTop = Top < 0 ? Row : Top;
        C.SpanBottom = Bottom < 0 ? Row : Bottom;
        return C;
    };
    struct TCase {
        const char* Name;
        std::vector<TPropsCell> Cells;
        const char* Want;
    };
    const TCase Cases[] = {
        {"a 2 x 2 block", {Cell(0, 0, 1000), Cell(0, 1000, 2000), Cell(1, 0, 1000), Cell(1, 1000, 2000)},
         "0:R1B2 1:L0B3 2:T0R3 3:L2T1"},
        {"edges 3 twips apart meet, 4 do not", {Cell(0, 0, 1000), Cell(0, 1003, 2000), Cell(0, 2004, 3000)}, "0:R1 1:L0 2:"},
        {"a wider cell below two", {Cell(0, 0, 1000), Cell(0, 1000, 2000), Cell(1, 0, 2000)}, "0:R1B2 1:L0B2 2:T0T1"},
        {"a merge origin over a continuation cell",
         {Cell(0, 0, 1000, false, 0, 1), Cell(0, 1000, 2000), Cell(1, 0, 1000, true, 0, 1), Cell(1, 1000, 2000),
          Cell(2, 0, 1000)},
         "0:R1R3B4 1:L0B3 2: 3:L0T1 4:T0T2"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(Neighbours(C.Cells), C.Want);
    }
}

TEST(TableProps, TheCellSetOfATableKnowsItsMergeSpans) {
    auto Doc = test::MakeEditableDoc();
    test::TTableDocBuilder B(*Doc);
    B.Text("before");
    B.Row({1000, 2000}, {"a", "b"}, "o-");
    B.Row({1000, 2000}, {"", "c"}, "c-");
    B.Row({1000, 2000}, {"d", "e"});
    B.Text("after");
    const std::vector<TPropsCell> Set = TableCellSet(*Doc, 1);
    ASSERT_EQ(Set.size(), 6u);
    EXPECT_EQ(Set[0].SpanBottom, 1);
    EXPECT_TRUE(Set[2].Continuation);
    EXPECT_EQ(Set[2].SpanTop, 0);
    EXPECT_EQ(Neighbours(Set), "0:R1R3B4 1:L0B3 2: 3:L0T1B5 4:T0T2R5 5:L4T3");
}

// Rows of equal cells, 1000 twips each, without borders; Merges as the table
// builder spells them ('o' origin, 'c' continuation), one string per row.
std::vector<TRowFormatBlock> Grid(int32_t Rows, int32_t Columns, const std::vector<std::string>& Merges = {}) {
    std::vector<TRowFormatBlock> Out(static_cast<size_t>(Rows));
    for (int32_t R = 0; R < Rows; ++R)
        for (int32_t C = 0; C < Columns; ++C) {
            TTableCell Cell;
            Cell.RightEdge = 1000 * (C + 1);
            const char M = size_t(R) < Merges.size() && size_t(C) < Merges[size_t(R)].size() ? Merges[size_t(R)][size_t(C)] : '-';
            Cell.Merged = M == 'o' || M == 'c';
            Cell.FirstMerged = M == 'o';
            Out[size_t(R)].Cells.push_back(Cell);
        }
    return Out;
}

TBorderLine& Side(std::vector<TRowFormatBlock>& Rows, int R, int C, int S) {
    return Rows[size_t(R)].Cells[size_t(C)].Format.Borders[size_t(S)];
}

// Every side that holds a line, as "r,c:LTRB=width".
std::string Lines(const std::vector<TRowFormatBlock>& Rows) {
    std::string Out;
    for (size_t R = 0; R < Rows.size(); ++R)
        for (size_t C = 0; C < Rows[R].Cells.size(); ++C)
            for (int S = 0; S < 4; ++S) {
                const TBorderLine& B = Rows[R].Cells[C].Format.Borders[size_t(S)];
                if (!BorderKindHoldsLine(B)) continue;
                if (!Out.empty()) Out += " ";
                Out += std::to_string(R) + "," + std::to_string(C) + ":" + "LTRB"[S] + "=" + std::to_string(B.Width);
            }
    return Out;
}

TEST(TableProps, NewBordersSpreadToTheCellsAcrossTheTarget) {
    const TBorderLine Thirty{30, 1, 0, 0};
    struct TCase {
        const char* Name;
        std::vector<TRowFormatBlock> Rows;
        std::vector<int32_t> Targets;    // positions in the cell set
        uint8_t Remove, Set;
        int32_t Width;
        const char* Want;
    };
    std::vector<TCase> Cases;
    // The inside vertical kind of a 2 x 2 block inside a 3 x 3 table.
    Cases.push_back({"2 x 2 inside vertical", Grid(3, 3), {0, 1, 3, 4}, 0, 1 << bkInsideV, 15,
                     "0,0:R=15 0,1:L=15 1,0:R=15 1,1:L=15"});
    {
        // Removing a target's left border takes the neighbour's right line too.
        auto Rows = Grid(1, 2);
        Side(Rows, 0, 0, csRightSide) = Thirty;
        Side(Rows, 0, 1, csLeftSide) = Thirty;
        Cases.push_back({"removing the left edge", Rows, {1}, 1 << bkLeft, 0, 0, ""});
    }
    {
        // A 5-twip outer line lowers the outside neighbour's 30-twip line.
        auto Rows = Grid(1, 2);
        Side(Rows, 0, 0, csRightSide) = Thirty;
        Cases.push_back({"outside neighbour lowered", Rows, {1}, 0, 1 << bkLeft, 5, "0,0:R=5 0,1:L=5"});
    }
    {
        // The neighbour spans two rows; the other cell across its side (not a
        // target) has no line there, which ranks below the new one: it keeps 30.
        auto Rows = Grid(2, 2, {"o-", "c-"});
        Side(Rows, 0, 0, csRightSide) = Thirty;
        Cases.push_back({"outside neighbour kept", Rows, {1}, 0, 1 << bkLeft, 5, "0,0:R=30 0,1:L=5"});
        auto Lined = Rows;
        Side(Lined, 1, 1, csLeftSide) = Thirty;
        Cases.push_back({"outside neighbour lowered across a merge", Lined, {1}, 0, 1 << bkLeft, 5,
                         "0,0:R=5 0,1:L=5 1,1:L=30"});
    }
    Cases.push_back({"the whole table, all six", Grid(1, 2), {}, 0, 0x3F, 10,
                     "0,0:L=10 0,0:T=10 0,0:R=10 0,0:B=10 0,1:L=10 0,1:T=10 0,1:R=10 0,1:B=10"});
    for (TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBorderTargets T;
        T.Cells = C.Targets;
        ApplyTableBorders(C.Rows, T, C.Remove, C.Set, C.Width, 0, nullptr);
        EXPECT_EQ(Lines(C.Rows), C.Want);
    }
}

TEST(TableProps, TheBordersATargetShowsAndItsShape) {
    auto Rows = Grid(2, 2);
    TBorderTargets Block;
    Block.Cells = {0, 1, 2, 3};
    ApplyTableBorders(Rows, Block, 0, 0x3F, 15, 0, nullptr);
    TBorderView V = CurrentTableBorders(Rows, Block);
    EXPECT_EQ(V.Rows, 2);
    EXPECT_EQ(V.Columns, 2);
    for (const TBorderLine& K : V.Kinds) EXPECT_EQ(K.Width, 15);
    // One inside vertical edge differs: that kind alone is mixed.
    Side(Rows, 1, 0, csRightSide).Width = Side(Rows, 1, 1, csLeftSide).Width = 30;
    V = CurrentTableBorders(Rows, Block);
    EXPECT_EQ(V.Kinds[bkInsideV].Style, MixedBorderStyle);
    EXPECT_EQ(V.Kinds[bkInsideH].Width, 15);
    // A single cell: one by one, no inside kinds; its right side shows the
    // stronger line of the two cells that meet there.
    TBorderTargets One;
    One.Cells = {2};
    V = CurrentTableBorders(Rows, One);
    EXPECT_EQ(V.Rows, 1);
    EXPECT_EQ(V.Columns, 1);
    EXPECT_EQ(V.Kinds[bkInsideV].Style, AbsentBorderStyle);
    Side(Rows, 1, 0, csRightSide) = TBorderLine{0, 255, int32_t(0xFF000000), 0};
    EXPECT_EQ(CurrentTableBorders(Rows, One).Kinds[bkRight].Width, 30);
}

TEST(TableProps, PasteAllBordersLeavesAMixedKindAlone) {
    auto Source = Grid(2, 2);
    TBorderTargets Block;
    Block.Cells = {0, 1, 2, 3};
    ApplyTableBorders(Source, Block, 0, 0x3F, 15, 0, nullptr);
    Side(Source, 1, 0, csRightSide).Width = Side(Source, 1, 1, csLeftSide).Width = 30;
    const TBorderKinds Copied = CurrentTableBorders(Source, Block).Kinds;
    ASSERT_EQ(Copied[bkInsideV].Style, MixedBorderStyle);
    auto Rows = Grid(2, 2);
    Side(Rows, 0, 0, csRightSide) = Side(Rows, 0, 1, csLeftSide) = TBorderLine{60, 1, 0, 0};
    ApplyTableBorders(Rows, Block, 0, 0x3F, 5, 0, &Copied);
    const TBorderView V = CurrentTableBorders(Rows, Block);
    for (int K : {bkLeft, bkTop, bkRight, bkBottom, bkInsideH}) EXPECT_EQ(V.Kinds[size_t(K)].Width, 15) << K;
    EXPECT_EQ(Side(Rows, 0, 0, csRightSide).Width, 60);
    EXPECT_FALSE(BorderKindHoldsLine(Side(Rows, 1, 0, csRightSide)));
}

TEST(TableProps, WidthChanges) {
    // Halving the width scales every edge about the table's left.
    std::vector<TRowFormatBlock> Rows = Grid(2, 3);
    for (auto& R : Rows) {
        R.LeftEdge += 100;
        for (auto& C : R.Cells) C.RightEdge = 100 + C.RightEdge * 2880 / 1000;   // 6 inches in all
    }
    Rows[1].LeftEdge = 200;
    ScaleTableWidth(Rows, 4320, TableExtentOf(Rows).Width);
    EXPECT_EQ(TableExtentOf(Rows).Width, 4320);
    EXPECT_EQ(Rows[0].Cells[0].RightEdge, 100 + 1440);
    EXPECT_EQ(Rows[1].LeftEdge, 150);
    ScaleTableWidth(Rows, 4320, 0);   // a zero width is left alone
    EXPECT_EQ(TableExtentOf(Rows).Width, 4320);

    struct TCase {
        const char* Name;
        std::vector<int32_t> Widths;
        int32_t Cell, NewWidth;
        std::vector<int32_t> Want;
    };
    const TCase Cases[] = {
        {"taken from the right", {1000, 1000, 1000}, 0, 1500, {1500, 500, 1000}},
        {"from the left when the right is at 180", {1000, 1000, 180}, 1, 1300, {700, 1300, 180}},
        {"never below 180", {1000, 1000, 1000}, 1, 5000, {180, 2640, 180}},
        {"narrower gives to the right", {1000, 1000, 1000}, 0, 400, {400, 1600, 1000}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<TRowFormatBlock> One(1);
        int32_t Edge = 0;
        for (int32_t W : C.Widths) {
            TTableCell Cell;
            Cell.RightEdge = Edge += W;
            One[0].Cells.push_back(Cell);
        }
        SetCellsWidth(One, {{0, C.Cell}}, C.NewWidth);
        std::vector<int32_t> Got;
        for (size_t K = 0; K < One[0].Cells.size(); ++K) Got.push_back(PropsCellWidth(One[0], K));
        EXPECT_EQ(Got, C.Want);
    }
    // Percent of the table's width: two cells of 25.0 % each in a 4000-twip row.
    std::vector<TRowFormatBlock> P = Grid(1, 4);
    SetCellsPercent(P, {{0, 0}, {0, 1}}, 250, 4000);
    EXPECT_EQ(PropsCellWidth(P[0], 0), 1000);
    SetCellsPercent(P, {{0, 0}, {0, 1}}, 500, 4000);
    EXPECT_EQ(PropsCellWidth(P[0], 0), 1820);   // the other two keep 180 each
    EXPECT_EQ(PropsCellWidth(P[0], 3), 180);
    // Percent mode: the width's share of the available width in fiftieths.
    std::vector<TRowFormatBlock> Half = Grid(1, 2);
    SetTablePercentMode(Half, true, 4000);
    EXPECT_EQ(Half[0].PercentWidth, 2500);
    SetTablePercentMode(Half, false, 4000);
    EXPECT_EQ(Half[0].PercentWidth, 0);
}

TEST(TableProps, ShadingMovesARowBackgroundToItsCellsFirst) {
    auto Rows = Grid(1, 3);
    Rows[0].Format.Background = 0x00FF00;
    Rows[0].Cells[2].Format.Background = 0x0000FF;
    TBorderTargets T;
    T.Cells = {0};
    ApplyTableShading(Rows, T, 0xFF0000);
    EXPECT_EQ(Rows[0].Format.Background, int32_t(0xFF000000));
    EXPECT_EQ(Rows[0].Cells[0].Format.Background, 0xFF0000);
    EXPECT_EQ(Rows[0].Cells[1].Format.Background, 0x00FF00);
    EXPECT_EQ(Rows[0].Cells[2].Format.Background, 0x0000FF);
    EXPECT_EQ(CurrentTableShading(Rows, T), 0xFF0000);
    T.WholeTable = true;
    EXPECT_EQ(CurrentTableShading(Rows, T), MixedBorderStyle);
}

TEST(TableProps, RowAndColumnLabels) {
    EXPECT_EQ(NumberedItemsLabel({2}, "Row", "Rows", "rows"), "Row 3");
    EXPECT_EQ(NumberedItemsLabel({1, 2, 3}, "Row", "Rows", "rows"), "Rows 2-4");
    EXPECT_EQ(NumberedItemsLabel({0, 2}, "Column", "Columns", "columns"), "2 columns");
}

} // namespace QV_FILE_NS
} // namespace qv
