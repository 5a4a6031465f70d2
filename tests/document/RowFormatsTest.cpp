// Format rows (edit 63): new edges snap to the table's boundaries, a request
// that changes nothing leaves no undo step, and undo gives the old edges back.
#include "document/Doc.h"
#include "document/Par.h"
#include "document/RowFormats.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "platform/Exception.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;

class RowFormats : public ::testing::Test {
protected:
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    std::vector<TTableRow*> Rows;

    // Two rows of two cells ending at 1440 and 2880, then a paragraph.
    void SetUp() override {
        int32_t I = 0;
        for (int32_t R = 0; R < 2; ++R) {
            TTableRow* Row = Doc->AddTableRow();
            Row->RowNumber = R;
            for (int32_t C = 0; C < 2; ++C) {
                TPar& P = SetParContent(*Doc, I++, test::TStreamBuilder().Run("x").Item(icCellEnd, 0));
                SetParFormatField(P.ParFormat, paTableLevel, 1);
                Row->Cells.push_back(TTableCell{1440 * (C + 1)});
            }
            TPar& End = SetParContent(*Doc, I++, test::TStreamBuilder().Item(icRowEnd, Row->Ref()));
            SetParFormatField(End.ParFormat, paTableLevel, 1);
            Rows.push_back(Row);
        }
        SetParContent(*Doc, I, test::TextPar("after"));
    }
    void Apply(std::vector<std::vector<int32_t>> Formats, uint8_t Alignment = 0xFF) {
        TRowFormatRequest Request;
        Request.Rows = Rows;
        Request.NewFormats = std::move(Formats);
        Request.TablePar = 0;
        Request.TextAlignment = Alignment;
        Doc->PerformEdit(63, {&Request});
    }
    std::vector<int32_t> Moved(const TTableRow& Row, int32_t Cell, int32_t By) {
        std::vector<int32_t> W = RowDataWords(Row);
        W[size_t(3 + 2 * Cell)] += By;
        return W;
    }
};

TEST_F(RowFormats, NewEdgesApplyAsOneUndoableStep) {
    const int32_t Undo = Doc->UndoIndex;
    Apply({Moved(*Rows[0], 0, 300), Moved(*Rows[1], 0, 300)});
    EXPECT_EQ(Rows[0]->Cells[0].RightEdge, 1740);
    EXPECT_EQ(Rows[1]->Cells[0].RightEdge, 1740);
    // The rows were marked stale and the layout after the edit resolved them again.
    EXPECT_FALSE(Rows[0]->Changed);
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    Doc->Undo(true);
    EXPECT_EQ(Rows[0]->Cells[0].RightEdge, 1440);
    EXPECT_EQ(Rows[1]->Cells[0].RightEdge, 1440);
    Doc->Redo();
    EXPECT_EQ(Rows[1]->Cells[0].RightEdge, 1740);
}

// A percent-wide row read from a file need not fill its width with its edges:
// new edges give it the width they make, undo the width it had.
TEST_F(RowFormats, UndoGivesAPercentWideRowItsOwnWidthBack) {
    for (TTableRow* Row : Rows) Row->PercentWidth = Row->Format.PreferredWidth = 5000;
    Apply({Moved(*Rows[0], 1, 300), Moved(*Rows[1], 1, 300)});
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

TEST_F(RowFormats, AnEdgeNearABoundarySnapsBackAndChangesNothing) {
    const int32_t Undo = Doc->UndoIndex;
    Apply({Moved(*Rows[0], 1, 2), RowDataWords(*Rows[1])});
    EXPECT_EQ(Rows[0]->Cells[1].RightEdge, 2880);
    EXPECT_EQ(Doc->UndoIndex, Undo);
}

TEST_F(RowFormats, NewHeightsApplyAndUndoRestoresThem) {
    Rows[0]->Format.Height = -400;   // exact
    Rows[1]->Format.Height = 0;      // automatic
    TRowFormatRequest Request;
    Request.Rows = Rows;
    Request.NewFormats = {RowDataWords(*Rows[0]), RowDataWords(*Rows[1])};
    Request.NewHeights = {-700, 300};
    const int32_t Undo = Doc->UndoIndex;
    Doc->PerformEdit(63, {&Request});
    EXPECT_EQ(Rows[0]->Format.Height, -700);
    EXPECT_EQ(Rows[1]->Format.Height, 300);
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    Doc->Undo(true);
    EXPECT_EQ(Rows[0]->Format.Height, -400);
    EXPECT_EQ(Rows[1]->Format.Height, 0);
    Doc->Redo();
    EXPECT_EQ(Rows[0]->Format.Height, -700);
    EXPECT_EQ(Rows[1]->Format.Height, 300);
    // Edges and heights together come back in one step.
    Request.NewFormats = {Moved(*Rows[0], 0, 300), RowDataWords(*Rows[1])};
    Request.NewHeights = {-900, 300};
    Doc->PerformEdit(63, {&Request});
    Doc->Undo(true);
    EXPECT_EQ(Rows[0]->Cells[0].RightEdge, 1440);
    EXPECT_EQ(Rows[0]->Format.Height, -700);
    // The same heights again record nothing; a height list of the wrong length is refused.
    const int32_t Before = Doc->UndoIndex;
    Request.NewFormats = {RowDataWords(*Rows[0]), RowDataWords(*Rows[1])};
    Request.NewHeights = {-700, 300};
    Doc->PerformEdit(63, {&Request});
    EXPECT_EQ(Doc->UndoIndex, Before);
    Request.NewHeights = {1};
    EXPECT_THROW(Doc->PerformEdit(63, {&Request}), Exception);
}

TEST_F(RowFormats, MismatchedRequestsAreRefusedAndAlignmentsAlignTheCellText) {
    EXPECT_THROW(Apply({RowDataWords(*Rows[0])}), Exception);
    EXPECT_THROW(Apply({Moved(*Rows[0], 0, 300), RowDataWords(*Rows[1])}, 7), Exception);
    EXPECT_EQ(Rows[0]->Cells[0].RightEdge, 1440);
    // Without a selection the caret's cell takes the alignment, in the same edit.
    MakePos(1, 0, Doc->Caret);
    const int32_t Undo = Doc->UndoIndex;
    Apply({Moved(*Rows[0], 0, 300), RowDataWords(*Rows[1])}, 1);
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paAlignment), 1);
    EXPECT_NE(GetParFormatField(Doc->Pars[0]->ParFormat, paAlignment), 1);
    EXPECT_EQ(Doc->UndoIndex, Undo + 1);
    Doc->Undo(true);
    EXPECT_NE(GetParFormatField(Doc->Pars[1]->ParFormat, paAlignment), 1);
    EXPECT_EQ(Rows[0]->Cells[0].RightEdge, 1440);
}

} // namespace
} // namespace qv
