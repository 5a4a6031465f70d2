// The neighbour rule of the Table Properties dialog: which cells of a cell set
// lie beside each cell, as a table of cases.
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

} // namespace QV_FILE_NS
} // namespace qv
