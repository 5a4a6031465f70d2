// Table drags and insert markers of the document window's mouse on a laid-out
// table: column borders with and without Shift and Ctrl, the bottom border's
// height rules, the size handle, cancelling, and rows and columns inserted at
// the markers, each as one undoable edit.
#include "document/Doc.h"
#include "document/TableInsert.h"
#include "document/TableRow.h"
#include "layout/DocMouse.h"
#include "platform/WinApi.h"
#include "tests/layout/HitTestSupport.h"

#include <cstdlib>

namespace qv {
namespace QV_FILE_NS {

// Stands in for the window: it keeps the messages and counts the feedback updates, so that tests
// can check both without any user interface.
class TDragTestHost : public TDocMouseHost {
public:
    std::vector<std::string> Messages;
    int32_t FeedbackUpdates = 0;
    void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }
    void UpdateFeedback() override { ++FeedbackUpdates; }
};

class TableDrag : public test::HitFixture {
protected:
    TDragTestHost Host;
    // Built from Doc and Host, so it has to be declared after Host: members are constructed in the
    // order of their declaration.
    TDocMouse Mouse{Doc, Host};

    void SetUp() override {
        HitFixture::SetUp();
        Doc.ViewSize = TSize{800, 2000};
    }
    // Alt keeps the values off the grid, so that the twips follow the pixels.
    void Drag(TPoint From, TPoint To, uint32_t Keys = mkLeft, bool Alt = true) {
        // Plays a whole drag: press, a move to the halfway point, a move to the target, release.
        // The release is sent without the left button's bit, as Windows reports it, but Shift and
        // Ctrl stay in the keys.
        Mouse.LeftButtonDown(Keys, From, Alt);
        Mouse.MouseMove(Keys, TPoint{(From.X + To.X) / 2, (From.Y + To.Y) / 2}, Alt);
        Mouse.MouseMove(Keys, To, Alt);
        Mouse.LeftButtonUp(Keys & ~uint32_t(mkLeft), To, Alt);
    }
    // The view rectangle of the cell around the paragraph's first line. It reads the boxes of the
    // current layout, so Layout has to run before it, and again after an edit.
    TRect CellRect(int32_t Par) { return ViewRectOf(*LineOf(Par, 0).Box->EnclosingCellBox()); }
    // MulDiv rounds to the nearest value, and expected values go through the same conversion as
    // the drag. At 96 dpi, 20 pixels are 300 twips.
    int32_t Twips(int32_t Pixels) { return MulDiv(Pixels, 1440, Doc.ZoomedDpiX); }
    int32_t TwipsY(int32_t Pixels) { return MulDiv(Pixels, 1440, Doc.ZoomedDpiY); }
    // Puts the row's left edge before the right edges of its cells, so three cells give four
    // values.
    static std::vector<int32_t> Edges(const TTableRow& Row) {
        std::vector<int32_t> E{Row.LeftEdge};
        for (const TTableCell& C : Row.Cells) E.push_back(C.RightEdge);
        return E;
    }
    // The size or move handle of the table that holds paragraph 0, in view pixels.
    TPoint Handle(bool Size) {
        TTableBox* T = LineOf(0, 0).Box->EnclosingTableBox();
        EXPECT_TRUE(T);
        // No mouse move comes before the press in these tests, so the hover state that the handles
        // depend on is set by hand.
        Doc.HoveredTablePar = 0;
        Doc.HoveredTablePage = T->Page ? T->Page->Index : 0;
        const TPoint O = T->ToPagePoint(TPoint{0, 0}), P = PageOrigin(*T);
        const TRect& R = Size ? T->ResizeHandleRect : T->MoveHandleRect;
        // The handle's rectangle is relative to the table box. Adding the table's place on the
        // page and the page's origin gives view coordinates, and the middle of the rectangle is a
        // sure hit.
        return TPoint{O.X + P.X + (R.Left + R.Right) / 2, O.Y + P.Y + (R.Top + R.Bottom) / 2};
    }
};

TEST_F(TableDrag, ColumnBorderModesKeepWidthOtherBoundariesOrMoveTheRightPart) {
    TTableRow* R1 = Row({1440, 2880, 4320}, {"a", "b", "c"});
    TTableRow* R2 = Row({1440, 2880, 4320}, {"d", "e", "f"});
    Text(NextPar()->Index, "after");
    const int32_t O = Twips(20);
    struct TCase {
        uint32_t Keys;
        std::vector<int32_t> Want;
    };
    // Worked through at 96 dpi, where O is 300: the boundary goes to 1740 in each mode. Shift also
    // moves the others to 3180 and 4620. Ctrl leaves 4320 - 1740 = 2580 for two cells, 1290 each,
    // so the next boundary is 3030.
    const TCase Cases[] = {
        // Plain: only the dragged boundary moves.
        {mkLeft, {0, 1440 + O, 2880, 4320}},
        // Shift: the boundary and everything right of it.
        {mkLeft | mkShift, {0, 1440 + O, 2880 + O, 4320 + O}},
        // Ctrl: the table keeps its width; the two cells after the boundary share
        // what is left of theirs.
        {mkLeft | mkControl, {0, 1440 + O, 1440 + O + (2880 - O) / 2, 4320}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Keys);
        Layout();
        const TRect A1 = CellRect(0);
        // On the cell's right edge at half its height, away from the corners where a horizontal
        // border could be hit instead.
        const TPoint Border{A1.Right, (A1.Top + A1.Bottom) / 2};
        const int32_t Undo = Doc.UndoIndex;
        Drag(Border, TPoint{Border.X + 20, Border.Y}, C.Keys);
        EXPECT_EQ(Edges(*R1), C.Want);
        // Without a selection the drag applies to the same boundary in the other row too.
        EXPECT_EQ(Edges(*R2), C.Want);
        EXPECT_EQ(Doc.UndoIndex, Undo + 1);
        Doc.Undo(true);
        // Besides checking undo, this gives the next case the same starting widths.
        EXPECT_EQ(Edges(*R1), (std::vector<int32_t>{0, 1440, 2880, 4320}));
    }
}

TEST_F(TableDrag, CtrlFallsBackToPlainWhenTheRowsDoNotShareTheirEdges) {
    TTableRow* R1 = Row({1440, 2880, 4320}, {"a", "b", "c"});
    TTableRow* R2 = Row({1440, 2880}, {"d", "e"});
    Text(NextPar()->Index, "after");
    Layout();
    const TRect A1 = CellRect(0);
    const TPoint Border{A1.Right, (A1.Top + A1.Bottom) / 2};
    Drag(Border, TPoint{Border.X + 20, Border.Y}, mkLeft | mkControl);
    // Sharing the rest between the two cells would have moved 2880 as well. It stays, so this is
    // the result of a drag without Ctrl.
    EXPECT_EQ(Edges(*R1), (std::vector<int32_t>{0, 1440 + Twips(20), 2880, 4320}));
    EXPECT_EQ(Edges(*R2), (std::vector<int32_t>{0, 1440 + Twips(20), 2880}));
}

TEST_F(TableDrag, WholeSelectedCellsLimitTheRowsThatMove) {
    TTableRow* R1 = Row({1440, 2880}, {"a", "b"});
    TTableRow* R2 = Row({1440, 2880}, {"c", "d"});
    Text(NextPar()->Index, "after");
    Layout();
    // Select the first row's first cell whole.
    TDocRange Cell;
    Doc.GetCellRange(0, Cell);
    Doc.SelectRange(Cell.Start.Par, Cell.Start.Offset, Cell.End.Par, Cell.End.Offset, 0);
    // The limit to selected rows depends on whole cells being selected; a mere text selection
    // would make the checks below meaningless.
    ASSERT_TRUE(Doc.FragmentIsWholeCells(*Doc.Selection));
    const TRect A1 = CellRect(0);
    const TPoint Border{A1.Right, (A1.Top + A1.Bottom) / 2};
    Drag(Border, TPoint{Border.X + 20, Border.Y});
    EXPECT_EQ(R1->Cells[0].RightEdge, 1440 + Twips(20));
    // The second row has the same boundary but no selected cell, so it stays.
    EXPECT_EQ(R2->Cells[0].RightEdge, 1440);
}

TEST_F(TableDrag, CtrlScalesOnlyTheSelectedCellsWhenEveryRowSelectsTheSameSpan) {
    TTableRow* R1 = Row({1080, 2160, 3240, 4320}, {"a", "b", "c", "d"});
    TTableRow* R2 = Row({1080, 2160, 3240, 4320}, {"e", "f", "g", "h"});
    Text(NextPar()->Index, "after");
    Layout();
    // The middle two cells of both rows, whole.
    TDocRange Table;
    Doc.GetTableRange(0, Table);
    // The bounds 1081 and 3239 lie just inside the edges 1080 and 3240, so they take in the two
    // middle columns and neither outer one. Two cells in each of two rows make the four ranges.
    TPooledFragment Cells = Doc.CollectColumnCells(Table, UnsetInt32, 1081, 3239, 0);
    ASSERT_EQ(Cells->RangeCount(), 4);
    Doc.Selection->AssignMemory(*Cells);
    ASSERT_TRUE(Doc.FragmentIsWholeCells(*Doc.Selection));
    // Paragraph 1 is the cell "b"; its right edge, 2160, is the boundary between the two selected
    // cells.
    const TRect B1 = CellRect(1);
    const TPoint Border{B1.Right, (B1.Top + B1.Bottom) / 2};
    Drag(Border, TPoint{Border.X + 10, Border.Y}, mkLeft | mkControl);
    // The selected span from 1080 to 3240 keeps its outer edges. Sharing the whole rest of the row
    // instead would, at 96 dpi, put the third boundary at 2310 + 2010 / 2 = 3315.
    const std::vector<int32_t> Want{0, 1080, 2160 + Twips(10), 3240, 4320};
    EXPECT_EQ(Edges(*R1), Want);
    EXPECT_EQ(Edges(*R2), Want);
}

TEST_F(TableDrag, AutoScrollKeepsAColumnBorderInViewAndNeverScrollsItVertically) {
    Row({1440, 2880}, {"a", "b"});
    Text(NextPar()->Index, "after");
    Layout();
    const TRect A1 = CellRect(0);
    const TPoint Border{A1.Right, (A1.Top + A1.Bottom) / 2};
    Mouse.LeftButtonDown(mkLeft, Border, true);
    // A reference to the live drag state, valid for reading the limits while the button is down.
    const TTableDrag& D = Mouse.TableDrag;
    // The farthest the border can go, in view pixels.
    const int32_t FarRight = D.AnchorView.X + MulDiv(D.Max - D.Origin, Doc.ZoomedDpiX, 1440);
    // Asks for a scroll far beyond the table in both directions, so both coordinates have to be
    // corrected.
    TPoint Origin{100000, 5000};
    Mouse.ClampTableDragScroll(Origin);
    EXPECT_EQ(Origin.Y, Doc.ScrollOrigin.Y);
    // The scroll stops once the view's right edge is 20 pixels past the farthest place the border
    // can reach.
    EXPECT_EQ(Origin.X + Doc.ViewSize.Cx, FarRight + 20);
    // The button is never released here, so the drag is ended without an edit.
    Mouse.CancelMode();
}

TEST_F(TableDrag, BottomBorderKeepsTheKindOfHeight) {
    TTableRow* R1 = Row({1440, 2880}, {"a", "b"});
    Row({1440, 2880}, {"c", "d"});
    Text(NextPar()->Index, "after");
    // Lays out anew each time, so every drag starts at the border's current place, after the
    // height changes made before it.
    auto DragBottom = [&](int32_t Dy) {
        Layout();
        const TRect A1 = CellRect(0);
        const TPoint Border{(A1.Left + A1.Right) / 2, A1.Bottom};
        const int32_t Laid = TwipsY(A1.Bottom - A1.Top);
        Drag(Border, TPoint{Border.X, Border.Y + Dy});
        return Laid;
    };
    // Automatic: dragged up nothing changes and no edit is recorded.
    const int32_t Undo = Doc.UndoIndex;
    DragBottom(-5);
    // The height's sign tells its kind: 0 is automatic, positive is at least, negative is exact.
    EXPECT_EQ(R1->Format.Height, 0);
    EXPECT_EQ(Doc.UndoIndex, Undo);
    // Dragged down it becomes an at-least height.
    DragBottom(10);
    EXPECT_GT(R1->Format.Height, 0);
    EXPECT_EQ(Doc.UndoIndex, Undo + 1);
    Doc.Undo(true);
    EXPECT_EQ(R1->Format.Height, 0);
    // Exact stays exact, up or down.
    R1->Format.Height = -900;
    // The height was written straight into the row, past the editing commands, so the row and its
    // paragraph must be marked by hand for the next layout to take it up.
    R1->Changed = true;
    Doc.MarkParForRelayout(0);
    for (int32_t Dy : {-10, 10}) {
        const int32_t Before = R1->Format.Height;
        DragBottom(Dy);
        EXPECT_LT(R1->Format.Height, 0);
        // Compares magnitudes, since exact heights are negative. Dragging up must make the row
        // lower; dragging down must not.
        EXPECT_EQ(Dy < 0, -R1->Format.Height < -Before) << Dy;
    }
}

TEST_F(TableDrag, ARowOfMergedCellsKeepsAMinimumHeight) {
    TTableRow* R1 = Row({1440, 2880}, {"a", "b"});
    TTableRow* R2 = Row({1440, 2880}, {"", ""});
    Text(NextPar()->Index, "after");
    // Both columns are merged downwards: the cells of the first row start the merge and those of
    // the second continue it.
    R1->Cells[0].FirstMerged = R1->Cells[1].FirstMerged = 1;
    R2->Cells[0].Merged = R2->Cells[1].Merged = 1;
    R2->Format.Height = -600;
    Layout();
    // The merged cell's bottom is the second row's: a height below the minimum
    // there is raised to it.
    const TRect A1 = CellRect(0);
    const TPoint Border{(A1.Left + A1.Right) / 2, A1.Bottom};
    // Makes sure that the press lands on the bottom border of the merged cell, or the drag would
    // test something else.
    ASSERT_EQ(HitView(Border).CellBorder, cbBottom);
    Drag(Border, TPoint{Border.X, A1.Bottom + 5});
    // The row stays exact, at the minimum of 180. The first row keeps its automatic height
    // although the dragged cell starts there.
    EXPECT_EQ(R2->Format.Height, -180);
    EXPECT_EQ(R1->Format.Height, 0);
}

TEST_F(TableDrag, SizeHandleScalesWidthsAndHeightsAndUndoRestoresThem) {
    TTableRow* R1 = Row({1440, 2880}, {"a", "b"});
    TTableRow* R2 = Row({1000, 2880}, {"c", "d"});
    Text(NextPar()->Index, "after");
    R1->Format.Height = 400;    // at least
    R2->Format.Height = -500;   // exact
    Layout();
    const TPoint At = Handle(true);
    ASSERT_TRUE(HitView(At).OnTableSizeHandle);
    const int32_t Undo = Doc.UndoIndex;
    // Goes 48 pixels left and 30 down, so widths shrink while heights grow in a single edit.
    Drag(At, TPoint{At.X - 48, At.Y + 30});
    const int32_t Width = 2880 - Twips(48);
    // Each edge is scaled by the new width over the old one. At 96 dpi, 48 pixels are 720 twips,
    // so the width becomes 2160, the edge at 1440 becomes 1080 and the one at 1000 becomes 750.
    EXPECT_EQ(Edges(*R1), (std::vector<int32_t>{0, MulDiv(1440, Width, 2880), Width}));
    EXPECT_EQ(Edges(*R2), (std::vector<int32_t>{0, MulDiv(1000, Width, 2880), Width}));
    EXPECT_GT(R1->Format.Height, 400);
    EXPECT_LT(R2->Format.Height, -500);
    // Both grew by the same factor (within rounding).
    EXPECT_NEAR(R1->Format.Height * 500.0 / 400.0, -R2->Format.Height, 2.0);
    EXPECT_EQ(Doc.UndoIndex, Undo + 1);
    Doc.Undo(true);
    EXPECT_EQ(Edges(*R1), (std::vector<int32_t>{0, 1440, 2880}));
    EXPECT_EQ(Edges(*R2), (std::vector<int32_t>{0, 1000, 2880}));
    EXPECT_EQ(R1->Format.Height, 400);
    EXPECT_EQ(R2->Format.Height, -500);
}

TEST_F(TableDrag, MoveHandleShiftsEveryRowWithinTheColumn) {
    TTableRow* R1 = Row({1440, 2880}, {"a", "b"});
    TTableRow* R2 = Row({1000, 2880}, {"c", "d"});
    Text(NextPar()->Index, "after");
    Layout();
    const TPoint At = Handle(false);
    ASSERT_TRUE(HitView(At).OnTableMoveHandle);
    // Far to the right the table stops with its right edge on the column's.
    Mouse.LeftButtonDown(mkLeft, At, true);
    Mouse.MouseMove(mkLeft, TPoint{At.X + 300, At.Y}, true);
    // Read before the release, because the feedback exists only during a drag. Kind 3 belongs to
    // moving the whole table, where a column border gives 1 and no drag gives 0.
    const TTableDragFeedback F = Mouse.TableDragFeedback();
    EXPECT_EQ(F.Kind, 3);
    Mouse.LeftButtonUp(0, TPoint{At.X + 300, At.Y}, true);
    // At 96 dpi, 300 pixels would be 4500 twips, but the shift stops at 1440, where the right edge
    // reaches 4320. Both rows move by the same amount, so their differing inner edges keep their
    // distance.
    EXPECT_EQ(Edges(*R1), (std::vector<int32_t>{1440, 2880, 4320}));
    EXPECT_EQ(Edges(*R2), (std::vector<int32_t>{1440, 2440, 4320}));
    // Not left of the column's left edge either.
    Layout();
    // The handle moved along with the table, so its place is taken again from the new layout.
    const TPoint Again = Handle(false);
    Drag(Again, TPoint{Again.X - 400, Again.Y});
    EXPECT_EQ(Edges(*R1), (std::vector<int32_t>{0, 1440, 2880}));
}

TEST_F(TableDrag, CancellingLeavesNoFeedbackAndNoEdit) {
    TTableRow* R1 = Row({1440, 2880}, {"a", "b"});
    Text(NextPar()->Index, "after");
    Layout();
    // Losing the focus and an explicit cancel must have the same effect. The table is unchanged
    // after each, so one layout serves both passes.
    for (bool ByFocus : {false, true}) {
        SCOPED_TRACE(ByFocus);
        const TRect A1 = CellRect(0);
        const TPoint Border{A1.Right, (A1.Top + A1.Bottom) / 2};
        const int32_t Undo = Doc.UndoIndex;
        Mouse.LeftButtonDown(mkLeft, Border, true);
        Mouse.MouseMove(mkLeft, TPoint{Border.X + 15, Border.Y}, true);
        const TTableDragFeedback During = Mouse.TableDragFeedback();
        EXPECT_EQ(During.Kind, 1);
        // The border's position is held in twips, so the pixels are converted there and back to
        // get the same rounding.
        EXPECT_EQ(During.X, Border.X + MulDiv(Twips(15), Doc.ZoomedDpiX, 1440));
        const int32_t Updates = Host.FeedbackUpdates;
        if (ByFocus) Mouse.FocusLost();
        else Mouse.CancelMode();
        EXPECT_EQ(Mouse.TableDragFeedback().Kind, 0);
        // Cancelling has to call the host once more, so that it can take the feedback off the
        // screen.
        EXPECT_GT(Host.FeedbackUpdates, Updates);
        // The button still comes up after a cancelled drag; that late release must not carry out
        // the edit.
        Mouse.LeftButtonUp(0, TPoint{Border.X + 15, Border.Y}, true);
        EXPECT_EQ(R1->Cells[0].RightEdge, 1440);
        EXPECT_EQ(Doc.UndoIndex, Undo);
    }
}

TEST_F(TableDrag, RowMarkerInsertsACopyOfTheHitRowWithOneUndo) {
    Row({1440, 2880}, {"a", "b"});
    // Has three cells against the first row's two, so the edges of the new row show which row was
    // copied.
    TTableRow* R2 = Row({1000, 2000, 2880}, {"c", "d", "e"});
    Text(NextPar()->Index, "after");
    const int32_t Undo = Doc.UndoIndex;
    TTableInsertMarker Marker;
    Marker.Kind = imRow;
    Marker.RowHit = R2;
    EXPECT_TRUE(Mouse.InsertAtMarker(Marker, 4));
    std::vector<TTableRow*> Rows;
    TDocRange Table;
    Doc.GetTableRows(0, Rows, Table);
    ASSERT_EQ(Rows.size(), 3u);
    // The new row goes in before the hit row, which remains the same object and moves to index 2.
    EXPECT_EQ(Rows[2], R2);
    EXPECT_EQ(Edges(*Rows[1]), Edges(*R2));
    EXPECT_EQ(Doc.ActiveInsertMarker.Row, R2);
    // The call was given paragraph 4, but the marker records 0, the paragraph where the table
    // starts.
    EXPECT_EQ(Doc.ActiveInsertMarker.TablePar, 0);
    EXPECT_EQ(Doc.UndoIndex, Undo + 1);
    Doc.Undo(true);
    Doc.GetTableRows(0, Rows, Table);
    EXPECT_EQ(Rows.size(), 2u);
}

TEST_F(TableDrag, ColumnMarkerIsRefusedWhenARowIsFull) {
    // 62 cells get a 63rd; 63 are refused with the message and nothing changes.
    for (int32_t Cells : {MaxCellsPerRow - 1, MaxCellsPerRow}) {
        SCOPED_TRACE(Cells);
        // This local list hides the fixture's Edges function inside the loop; it holds the right
        // edges at 60, 120, 180 and so on.
        std::vector<int32_t> Edges;
        std::vector<std::string> Texts;
        for (int32_t K = 1; K <= Cells; ++K) {
            Edges.push_back(60 * K);
            Texts.push_back("x");
        }
        // The paragraph where the new row will begin: 0 while the document's initial paragraph is
        // unused, else the current count. It has to be taken before Row adds paragraphs, and in
        // the second pass it points to the second table.
        const int32_t First = Doc.ParCount() == 1 && !UsedFirst ? 0 : Doc.ParCount();
        TTableRow* R = Row(Edges, Texts);
        Text(NextPar()->Index, "after");
        Host.Messages.clear();
        const int32_t Undo = Doc.UndoIndex;
        TTableInsertMarker Marker;
        Marker.Kind = imColumn;
        // The right edge of the tenth cell, 10 x 60, so the column goes inside the row rather than
        // at its end.
        Marker.Boundary = 600;
        const bool Inserted = Mouse.InsertAtMarker(Marker, First);
        if (Cells < MaxCellsPerRow) {
            EXPECT_TRUE(Inserted);
            EXPECT_EQ(R->Cells.size(), size_t(MaxCellsPerRow));
            // The new column is 60 twips wide and pushes the later cells right: 62 x 60 = 3720
            // becomes 3780.
            EXPECT_EQ(R->Cells.back().RightEdge, 60 * Cells + 60);
            EXPECT_TRUE(Host.Messages.empty());
            EXPECT_EQ(Doc.UndoIndex, Undo + 1);
        } else {
            EXPECT_FALSE(Inserted);
            EXPECT_EQ(R->Cells.size(), size_t(MaxCellsPerRow));
            EXPECT_EQ(Host.Messages, std::vector<std::string>{TooManyColumnsMessage});
            // A refusal must not leave an empty step behind in the undo list.
            EXPECT_EQ(Doc.UndoIndex, Undo);
        }
    }
}

} // namespace
} // namespace qv
