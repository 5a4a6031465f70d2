// Inserting at a table's insert marker (edit 70): a row copies the formats of
// its model row and goes before the hit row or after the table; a column goes in
// at a boundary as wide as the narrowest cell ending there, rows that only span
// the boundary widen; undo takes each back in one step.
#include "document/Doc.h"
#include "document/Par.h"
#include "document/TableInsert.h"
#include "document/TableRow.h"
#include "platform/Exception.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;

class TableInsert : public ::testing::Test {
protected:
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    std::vector<TTableRow*> Rows;
    int32_t Next = 0;

    TTableRow* AddRow(const std::vector<int32_t>& Edges) {
        TTableRow* Row = Doc->AddTableRow();
        Row->RowNumber = int32_t(Rows.size());
        for (int32_t Edge : Edges) {
            TPar& P = SetParContent(*Doc, Next++, test::TStreamBuilder().Run("x").Item(icCellEnd, 0));
            SetParFormatField(P.ParFormat, paTableLevel, 1);
            Row->Cells.push_back(TTableCell{Edge});
        }
        TPar& End = SetParContent(*Doc, Next++, test::TStreamBuilder().Item(icRowEnd, Row->Ref()));
        SetParFormatField(End.ParFormat, paTableLevel, 1);
        Rows.push_back(Row);
        return Row;
    }
    void Finish() { SetParContent(*Doc, Next, test::TextPar("after")); }
    std::vector<TTableRow*> TableRows() {
        std::vector<TTableRow*> Out;
        TDocRange Table;
        Doc->GetTableRows(0, Out, Table);
        return Out;
    }
    std::vector<int32_t> Edges(const TTableRow& Row) {
        std::vector<int32_t> E{Row.LeftEdge};
        for (const TTableCell& C : Row.Cells) E.push_back(C.RightEdge);
        return E;
    }
    void Insert(TTableInsertMarker M) {
        M.TablePar = 0;
        Doc->PerformEdit(70, {&M});
    }
};

TEST_F(TableInsert, ARowGoesBeforeTheHitRowAsACopyOfItsModel) {
    AddRow({1440, 2880});
    TTableRow* Second = AddRow({1000, 2000, 3000});
    Second->Format.Height = -500;
    Second->Cells[1].Merged = 1;
    Finish();
    const int32_t Pars = Doc->ParCount(), Undo = Doc->UndoIndex;
    TTableInsertMarker M;
    M.Kind = imRow;
    M.Row = Second;
    M.RowHit = Second;
    Insert(M);
    std::vector<TTableRow*> Now = TableRows();
    ASSERT_EQ(Now.size(), 3u);
    EXPECT_EQ(Now[0], Rows[0]);
    EXPECT_EQ(Now[2], Second);
    EXPECT_EQ(Edges(*Now[1]), (std::vector<int32_t>{0, 1000, 2000, 3000}));
    EXPECT_EQ(Now[1]->Format.Height, -500);
    // Between rows a vertical merge runs on through the new row.
    EXPECT_EQ(Now[1]->Cells[1].Merged, 1);
    EXPECT_EQ(Doc->ParCount(), Pars + 4);
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    EXPECT_EQ(Doc->Caret.Par, 3);
    Doc->Undo(true);
    EXPECT_EQ(TableRows(), Rows);
    EXPECT_EQ(Doc->ParCount(), Pars);
}

TEST_F(TableInsert, ARowBelowTheTableComesAfterItsLastRowWithoutMerges) {
    AddRow({1440, 2880});
    TTableRow* Last = AddRow({1440, 2880});
    Last->Cells[0].Merged = 1;
    Finish();
    TTableInsertMarker M;
    M.Kind = imRow;
    M.Row = Last;
    Insert(M);
    std::vector<TTableRow*> Now = TableRows();
    ASSERT_EQ(Now.size(), 3u);
    EXPECT_EQ(Now[1], Last);
    EXPECT_EQ(Edges(*Now[2]), Edges(*Last));
    EXPECT_EQ(Now[2]->Cells[0].Merged, 0);
    EXPECT_TRUE(Doc->IsRowEnd(Doc->ParCount() - 2));
    EXPECT_FALSE(Doc->IsTablePar(Doc->ParCount() - 1));
}

TEST_F(TableInsert, EnterOnARowEndAddsACopyOfThatRowAfterIt) {
    TTableRow* First = AddRow({1440, 2880});
    TTableRow* Second = AddRow({1000, 2880});
    Finish();
    struct TCase {
        int32_t RowEnd;
        size_t NewAt;
        TTableRow* Model;
    };
    // The first row's end: between the rows; the last row's end: after the table.
    for (const TCase& C : {TCase{2, 1, First}, TCase{5, 2, Second}}) {
        SCOPED_TRACE(C.RowEnd);
        MakePos(C.RowEnd, 0, Doc->Caret);
        Doc->PerformEdit(70, {nullptr});
        std::vector<TTableRow*> Now = TableRows();
        ASSERT_EQ(Now.size(), 3u);
        EXPECT_EQ(Edges(*Now[C.NewAt]), Edges(*C.Model));
        EXPECT_NE(Now[C.NewAt], C.Model);
        Doc->Undo(true);
    }
    // Elsewhere the edit refuses and changes nothing.
    MakePos(0, 0, Doc->Caret);
    EXPECT_THROW(Doc->PerformEdit(70, {nullptr}), Exception);
    EXPECT_EQ(TableRows(), Rows);
}

TEST_F(TableInsert, AColumnGoesInAtTheBoundaryAndSpanningRowsWiden) {
    TTableRow* A = AddRow({1440, 2880});
    TTableRow* B = AddRow({2000, 2880});
    TTableRow* C = AddRow({1000, 2880});
    Finish();
    const int32_t Pars = Doc->ParCount(), Undo = Doc->UndoIndex;
    TTableInsertMarker M;
    M.Kind = imColumn;
    M.Boundary = 1440;
    Insert(M);
    // Row A has the boundary: a new cell as wide as the cell ending there.
    EXPECT_EQ(Edges(*A), (std::vector<int32_t>{0, 1440, 2880, 4320}));
    // Rows B and C only cross it: the cell that spans it and those after it widen.
    EXPECT_EQ(Edges(*B), (std::vector<int32_t>{0, 3440, 4320}));
    EXPECT_EQ(Edges(*C), (std::vector<int32_t>{0, 1000, 4320}));
    EXPECT_EQ(Doc->ParCount(), Pars + 1);
    EXPECT_EQ(Doc->CellIndexInRow(Doc->Caret.Par), 1);
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    Doc->Undo(true);
    EXPECT_EQ(Edges(*A), (std::vector<int32_t>{0, 1440, 2880}));
    EXPECT_EQ(Edges(*B), (std::vector<int32_t>{0, 2000, 2880}));
    EXPECT_EQ(Doc->ParCount(), Pars);
}

TEST_F(TableInsert, UndoGivesAPercentWideTableTheWidthItHad) {
    // Read from a file, the rows are 100 % wide with edges that do not fill it.
    for (TTableRow* Row : {AddRow({1440, 2880}), AddRow({1440, 2880})}) Row->PercentWidth = Row->Format.PreferredWidth = 5000;
    Finish();
    TTableInsertMarker M;
    M.Kind = imColumn;
    M.Boundary = 1440;
    Insert(M);
    const int32_t Fitted = Rows[0]->PercentWidth;
    EXPECT_NE(Fitted, 5000);
    Doc->Undo(true);
    for (TTableRow* Row : Rows) {
        EXPECT_EQ(Row->PercentWidth, 5000);
        EXPECT_EQ(Row->Format.PreferredWidth, 5000);
    }
    Doc->Redo();
    EXPECT_EQ(Rows[1]->PercentWidth, Fitted);
    EXPECT_EQ(Rows[1]->Format.PreferredWidth, Fitted);
}

TEST_F(TableInsert, AColumnNeverGivesARowMoreThanItsLimit) {
    std::vector<int32_t> Full;
    for (int32_t K = 1; K <= MaxCellsPerRow; ++K) Full.push_back(60 * K);
    AddRow(Full);
    Finish();
    EXPECT_FALSE(TableCanTakeColumn(*Doc, 0));
    TTableInsertMarker M;
    M.Kind = imColumn;
    M.Boundary = 600;
    EXPECT_THROW(Insert(M), Exception);
    EXPECT_EQ(Rows[0]->Cells.size(), size_t(MaxCellsPerRow));
}

} // namespace
} // namespace qv
