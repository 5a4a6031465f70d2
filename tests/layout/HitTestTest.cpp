// Hit testing over laid-out documents: text positions and their rounding, the
// selection bar, the gray area and the draft views, tables (bands, borders and
// insert markers), header boxes, floating shapes behind the text and caret mode.
#include "document/Fields.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "layout/HitTest.h"
#include "layout/ShapeGeometry.h"
#include "layout/Pagination.h"
#include "tests/layout/HitTestSupport.h"

namespace qv {
namespace QV_FILE_NS {

using test::HitFixture;

class HitTesting : public HitFixture {};

TEST_F(HitTesting, APointMidwayBetweenBoundariesTakesTheRightOne) {
    Text(0, "abcdef ghij");
    Layout();
    TLine& L = LineOf(0, 0);
    // Between boundaries K and K + 1 the point exactly at the midpoint rounds to
    // K + 1; one pixel left of the midpoint stays at K. CharPos is the character under it.
    int32_t K = 0;
    while (K < 5 && (BoundaryX(L, K + 1) - BoundaryX(L, K)) % 2 != 0) ++K;
    ASSERT_LT(K, 5) << "the fixture needs a character of even advance";
    const int32_t Mid = (BoundaryX(L, K) + BoundaryX(L, K + 1)) / 2;
    TDocHitInfo H = Hit(Mid, LineMidY(L));
    ASSERT_TRUE(H.HasPos());
    EXPECT_EQ(H.Pos.Offset, K + 1);
    EXPECT_EQ(H.CharPos.Offset, K);
    EXPECT_TRUE(H.InTextHeight);
    EXPECT_TRUE(H.InTextWidth);
    EXPECT_EQ(H.Pos.Page, 0);
    H = Hit(Mid - 1, LineMidY(L));
    EXPECT_EQ(H.Pos.Offset, K);
    EXPECT_EQ(H.CharPos.Offset, K);
    // WordPos: the character before the position; a space gives none.
    H = Hit(BoundaryX(L, 6) + 1, LineMidY(L));
    EXPECT_EQ(H.Pos.Offset, 6);
    EXPECT_EQ(H.WordPos.Offset, UnsetInt32);
}

TEST_F(HitTesting, TheSelectionBarBeginsEightPixelsLeftOfTheText) {
    Text(0, "some text");
    Layout();
    TLine& L = LineOf(0, 0);
    const int32_t Start = BoundaryX(L, 0);
    struct TCase {
        int32_t Dx;
        bool Bar;
        bool Width;
    };
    for (const TCase& C : {TCase{-8, false, false}, TCase{-9, true, false}, TCase{-3, false, false}, TCase{1, false, true}}) {
        const TDocHitInfo H = Hit(Start + C.Dx, LineMidY(L));
        EXPECT_EQ(H.InSelectionBar, C.Bar) << C.Dx;
        EXPECT_EQ(H.InTextWidth, C.Width) << C.Dx;
        EXPECT_EQ(H.Pos.Offset, 0) << C.Dx;
    }
    // Beyond the line end: the end boundary, not within the text width.
    const TDocHitInfo End = Hit(BoundaryX(L, L.Length) + 30, LineMidY(L));
    EXPECT_EQ(End.Pos.Offset, L.Length);
    EXPECT_FALSE(End.InTextWidth);
}

TEST_F(HitTesting, TheGrayAreaHasNoPageInPrintLayoutButMapsToAPageInDraft) {
    for (int32_t I = 0; I < 30; ++I) Text(I, "line of text number " + std::to_string(I));
    Layout();
    ASSERT_GE(Doc.PageCount(), 2);
    const TRect& Last = Doc.PageList.back()->PixelRect;
    // Left of the first page and below the last one.
    TDocHitInfo H = HitView(TPoint{2, Doc.PageList.front()->PixelRect.Top + 40});
    EXPECT_FALSE(H.HasPos());
    EXPECT_EQ(H.Pos.Page, -1);
    EXPECT_EQ(H.Box, nullptr);
    H = HitView(TPoint{Last.Left + 20, Last.Bottom + 30});
    EXPECT_EQ(H.Pos.Page, -1);
    // The band just above a page toggles the white space.
    H = HitView(TPoint{Last.Left + 20, Last.Top - 3});
    EXPECT_TRUE(H.InPageTopBand);
    EXPECT_FALSE(H.HasPos());
    // The same points in the draft view: the page by height alone, else the last page.
    Doc.ViewMode = 1;
    H = HitView(TPoint{2, Doc.PageList.front()->PixelRect.Top + 40});
    EXPECT_EQ(H.Pos.Page, 0);
    H = HitView(TPoint{Last.Left + 20, Last.Bottom + 30});
    EXPECT_EQ(H.Pos.Page, Doc.PageCount() - 1);
    EXPECT_FALSE(H.InPageTopBand);
    Doc.ViewMode = 0;
}

TEST_F(HitTesting, OverSelectionNeedsTextUnderThePoint) {
    Text(0, "select these words");
    Layout();
    Doc.SelectRange(0, 7, 0, 12, 0);
    TLine& L = LineOf(0, 0);
    EXPECT_TRUE(Hit(BoundaryX(L, 8) + 1, LineMidY(L)).OverSelection);
    EXPECT_FALSE(Hit(BoundaryX(L, 3) + 1, LineMidY(L)).OverSelection);
    // Left of the line: the position is in the selection's paragraph but no text is under the point.
    Doc.SelectRange(0, 0, 0, 5, 0);
    EXPECT_FALSE(Hit(BoundaryX(L, 0) - 4, LineMidY(L)).OverSelection);
}

TEST_F(HitTesting, CaretModeReportsTheCaretWhereverThePointIs) {
    Text(0, "first paragraph");
    Text(1, "second paragraph");
    Layout();
    Doc.Caret = TDocPos{1, 4, 0, 0};
    THitTestContext Context;
    Context.CaretMode = true;
    TDocHitInfo H;
    HitTestDocument(Doc, TPoint{1, 1}, H, 0, Context);
    EXPECT_EQ(H.Pos.Par, 1);
    EXPECT_EQ(H.Pos.Offset, 4);
    EXPECT_EQ(H.CharPos.Offset, 4);
    EXPECT_TRUE(H.InTextHeight);
    EXPECT_FALSE(H.OverSelection);
    Doc.SelectRange(1, 0, 1, 6, 0);
    Doc.Caret = TDocPos{1, 6, 0, 0};
    HitTestDocument(Doc, TPoint{1, 1}, H, 0, Context);
    EXPECT_TRUE(H.OverSelection);
    EXPECT_EQ(H.Pos.Offset, 6);
}

TEST_F(HitTesting, AStorySetConfinesThePositionToThatStory) {
    Text(0, "main text only");
    Layout();
    TLine& L = LineOf(0, 0);
    TDocHitInfo H = Hit(BoundaryX(L, 2), LineMidY(L), StoryBit(stFootnotes));
    EXPECT_FALSE(H.HasPos());
    H = Hit(BoundaryX(L, 2), LineMidY(L), StoryBit(stMain));
    EXPECT_EQ(H.Pos.Offset, 2);
}

TEST_F(HitTesting, AHeaderBoxGivesNoPositionWhileHeadersAreNotEdited) {
    Text(0, "body");
    AddHeader("header text");
    Layout();
    const TPage& Page = *Doc.PageList.front();
    ASSERT_NE(Page.HeaderBox, nullptr);
    const TRect R = ViewRectOf(*Page.HeaderBox);
    const TDocHitInfo H = HitView(TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2});
    EXPECT_TRUE(H.Box == Page.HeaderBox || (H.Box && H.Box->HasAncestor(Page.HeaderBox)));
    EXPECT_EQ(H.LineBox, nullptr);
    EXPECT_FALSE(H.HasPos());
}

// ---------------------------------------------------------------------------
// Floating shapes

class ShapeHits : public HitFixture {
protected:
    TShape* Shape = nullptr;
    void SetUp() override {
        HitFixture::SetUp();
        for (int32_t I = 0; I < 8; ++I) Text(I, "text under and around a picture on the page");
        Layout();
        Shape = PlaceShape(*Doc.PageList.front(), TRect{1440, 1440, 2880, 2880}, 0);
    }
};

TEST_F(ShapeHits, AShapeBehindTheTextYieldsTheTextUnlessAltOrItsBorderBand) {
    Shape->Props.WrapKind = wkNone;
    Shape->Props.SetProp(spBehindDocument, 1);
    const TRect R = ShapeViewRect(*Shape);
    // A point inside the shape that lies on text: the middle of a line across it.
    int32_t Y = -1;
    for (int32_t P = 0; P < 8 && Y < 0; ++P)
        for (TLine* L : Doc.Par(P)->Lines)
            if (LineMidY(*L) > R.Top + 5 && LineMidY(*L) < R.Bottom - 5 && BoundaryX(*L, L->Length) > R.Left + 30) {
                Y = LineMidY(*L);
                break;
            }
    ASSERT_GT(Y, 0) << "the fixture needs a line across the shape ";
    const int32_t X = R.Left + 20;
    TDocHitInfo H = Hit(X, Y);
    EXPECT_EQ(H.Shape, nullptr);
    EXPECT_TRUE(H.HasPos());
    H = Hit(X, Y, 0, true);
    EXPECT_EQ(H.Shape, Shape);
    // Selected, its 3-pixel border band yields the shape even on text.
    Doc.ShapeSelection = {Shape};
    H = Hit(R.Left + 1, Y);
    EXPECT_EQ(H.Shape, Shape);
    EXPECT_EQ(Hit(X, Y).Shape, nullptr);
}

TEST_F(ShapeHits, ASelectedShapeShowsItsEightHandles) {
    Shape->Props.WrapKind = wkSquare;
    Doc.ShapeSelection = {Shape};
    const TRect R = ShapeViewRect(*Shape);
    struct TCase {
        TPoint P;
        uint8_t Handle;
    };
    const int32_t Cx = (R.Left + R.Right) / 2, Cy = (R.Top + R.Bottom) / 2;
    for (const TCase& C : {TCase{{R.Left + 1, R.Top + 1}, 1}, TCase{{Cx, R.Top + 1}, 2}, TCase{{R.Right - 2, R.Top + 1}, 3},
                           TCase{{R.Left + 1, Cy}, 4}, TCase{{R.Right - 2, Cy}, 5}, TCase{{R.Left + 1, R.Bottom - 2}, 6},
                           TCase{{Cx, R.Bottom - 2}, 7}, TCase{{R.Right - 2, R.Bottom - 2}, 8}, TCase{{Cx, Cy}, 0}}) {
        const TDocHitInfo H = HitView(C.P);
        EXPECT_EQ(H.ShapeHandle, C.Handle) << C.P.X << "," << C.P.Y;
        EXPECT_EQ(H.Shape, Shape);
        if (C.Handle) EXPECT_EQ(H.HandleShape, Shape);
    }
}

TEST_F(ShapeHits, WrapPointsOfTheEditedShapeAreFoundBeforeItsEdges) {
    Shape->Props.WrapKind = wkTight;
    Doc.ShapeSelection = {Shape};
    WrapPointEditingShape = Shape;
    const TRect R = ShapeViewRect(*Shape);
    // The default square: (21600,0) is its first point, at the top-right corner.
    TDocHitInfo H = HitView(TPoint{R.Right, R.Top});
    EXPECT_EQ(H.WrapPoint, 0);
    EXPECT_EQ(H.WrapX, 21600);
    EXPECT_EQ(H.WrapY, 0);
    // Halfway down the right edge (point 0 to point 1) is edge 1.
    H = HitView(TPoint{R.Right + 1, (R.Top + R.Bottom) / 2});
    EXPECT_EQ(H.WrapPoint, -1);
    EXPECT_EQ(H.WrapSegment, 1);
    EXPECT_NEAR(H.WrapY, 10800, 400);
    // Deselected, the shape is no longer edited.
    Doc.ShapeSelection.clear();
    H = HitView(TPoint{R.Right, R.Top});
    EXPECT_EQ(H.WrapPoint, -1);
    EXPECT_EQ(WrapPointEditingShape, nullptr);
}

// ---------------------------------------------------------------------------
// Tables

class TableHits : public HitFixture {
protected:
    TTableRow* First = nullptr;
    TTableRow* Second = nullptr;
    void SetUp() override {
        HitFixture::SetUp();
        First = Row({1440, 2880}, {"a1", "b1"});
        Second = Row({1440, 2880}, {"a2", "b2"});
        Text(NextPar()->Index, "after");
        Layout();
    }
    // The cell box of a paragraph.
    TCellBox& CellOf(int32_t Par) {
        TCellBox* Cell = LineOf(Par, 0).Box->EnclosingCellBox();
        EXPECT_NE(Cell, nullptr);
        return *Cell;
    }
};

TEST_F(TableHits, CellColumnAndRowBands) {
    const TRect A1 = ViewRectOf(CellOf(0));
    const TRect A2 = ViewRectOf(CellOf(3));
    TDocHitInfo H = HitView(TPoint{A1.Left + 3, (A1.Top + A1.Bottom) / 2});
    EXPECT_TRUE(H.InCellBand);
    EXPECT_EQ(H.CellBox, &CellOf(0));
    // The top strip of a first-row cell selects its column; of a second-row cell it does not.
    H = HitView(TPoint{(A1.Left + A1.Right) / 2, A1.Top + 2});
    EXPECT_TRUE(H.InColumnBand);
    H = HitView(TPoint{(A2.Left + A2.Right) / 2, A2.Top + 2});
    EXPECT_FALSE(H.InColumnBand);
    // Well inside the text: none of the bands.
    H = HitView(TPoint{(A1.Left + A1.Right) / 2, (A1.Top + A1.Bottom) / 2});
    EXPECT_FALSE(H.InCellBand || H.InColumnBand || H.InRowBand);
    EXPECT_TRUE(H.HasPos());
    EXPECT_EQ(H.Pos.Par, 0);
}

TEST_F(TableHits, CellBordersBottomWinsAtTheCorner) {
    const TRect A1 = ViewRectOf(CellOf(0));
    TDocHitInfo H = HitView(TPoint{A1.Right, (A1.Top + A1.Bottom) / 2});
    EXPECT_TRUE(H.CellBorder == cbRight || H.CellBorder == cbLeft);
    H = HitView(TPoint{(A1.Left + A1.Right) / 2, A1.Bottom - 1});
    EXPECT_EQ(H.CellBorder, cbBottom);
    EXPECT_EQ(H.BorderCellBox, &CellOf(0));
    // The corner: the bottom strip wins.
    H = HitView(TPoint{A1.Right - 1, A1.Bottom - 1});
    EXPECT_EQ(H.CellBorder, cbBottom);
}

TEST_F(TableHits, TheRowInsertMarkerNeedsTheFirstThreePixelsLeftOfTheRowsEdge) {
    const TRect A2 = ViewRectOf(CellOf(3));
    struct TCase {
        int32_t Dx;
        bool Marker;
    };
    for (const TCase& C : {TCase{0, true}, TCase{-2, true}, TCase{-3, false}, TCase{1, false}}) {
        const TDocHitInfo H = HitView(TPoint{A2.Left + C.Dx, A2.Top + 1});
        EXPECT_EQ(H.InsertMarker.Kind == imRow, C.Marker) << C.Dx;
        if (C.Marker) {
            EXPECT_EQ(H.InsertMarker.RowHit, Second);
            EXPECT_EQ(H.InsertMarker.Right - H.InsertMarker.Left, HitMetrics().InsertMarkerSize);
        }
    }
}

TEST_F(TableHits, TheColumnInsertMarkerSitsOnABoundaryAtTheTableTop) {
    const TRect A1 = ViewRectOf(CellOf(0));
    const TRect B1 = ViewRectOf(CellOf(1));
    TDocHitInfo H = HitView(TPoint{B1.Left, A1.Top + 1});
    EXPECT_EQ(H.InsertMarker.Kind, imColumn);
    EXPECT_EQ(H.InsertMarker.Boundary, 1440);
    H = HitView(TPoint{B1.Left + 20, A1.Top + 1});
    EXPECT_NE(H.InsertMarker.Kind, imColumn);
    H = HitView(TPoint{B1.Left, A1.Top + 8});
    EXPECT_NE(H.InsertMarker.Kind, imColumn);
}

} // namespace
} // namespace qv
