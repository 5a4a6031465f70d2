// Shape positioning and wrapping geometry.
#include "document/Doc.h"
#include "document/Sections.h"
#include "layout/Box.h"
#include "layout/ShapeGeometry.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// A US Letter page with one-inch margins and a column box at the margins.
struct TPageFixture {
    TDoc Doc{true};
    TSection Section{&Doc};
    TPage* Page = CreatePage(&Doc);
    TBox* Column = CreateBox(bkBox, Page);
    TShapeAnchor Anchor;

    TPageFixture() {
        Section.PageParams.PageWidth = 12240;
        Section.PageParams.PageHeight = 15840;
        Section.PageParams.LeftMargin = Section.PageParams.RightMargin = 1440;
        Section.PageParams.TopMargin = Section.PageParams.BottomMargin = 1440;
        Section.PageParams.TextWidth = 9360;
        Page->Section = &Section;
        Page->Rect = TRect{0, 0, 12240, 15840};
        Column->Flags = bfColumn;
        Column->Rect = TRect{1440, 1440, 10800, 14400};
        Page->Children.push_back(Column);
        Anchor.Box = Column;
    }
    ~TPageFixture() { ReleaseBox(Page); }
};

TShapeGeometry Shape(int32_t PosH, int32_t RelH, int32_t PosV, int32_t RelV) {
    TShapeGeometry G;
    G.PosH = PosH;
    G.PosRelH = RelH;
    G.PosV = PosV;
    G.PosRelV = RelV;
    G.WrapKind = wkSquare;
    return G;
}

TEST(ShapeGeometry, PositionsRelativeToThePage) {
    TPageFixture F;
    TRect Out;
    const TRect Stored{0, 0, 2000, 1000};
    // "Right" of the page: its left edge on the right margin line; "left": its right edge on the left one.
    TShapeGeometry G = Shape(3, 1, 1, 1);
    RelativeToPageRect(G, Stored, F.Anchor, Out, 0);
    EXPECT_EQ(Out.Left, 12240 - 1440);
    EXPECT_EQ(Out.Top, 0);
    G = Shape(1, 1, 3, 1);
    RelativeToPageRect(G, Stored, F.Anchor, Out, 0);
    EXPECT_EQ(Out.Right, 1440);
    EXPECT_EQ(Out.Bottom, 15840);
    // Centred on the margins, absolute to the margin.
    G = Shape(2, 0, 0, 0);
    RelativeToPageRect(G, TRect{0, 500, 2000, 1500}, F.Anchor, Out, 0);
    EXPECT_EQ(Out.Left, 1440 + (9360 - 2000) / 2);
    EXPECT_EQ(Out.Top, 1440 + 500);
    // Relative to the column and paragraph: the box chain, insets and line top add up.
    G = Shape(0, 2, 0, 2);
    RelativeToPageRect(G, TRect{100, 200, 600, 700}, F.Anchor, Out, 50);
    EXPECT_EQ(Out.Left, 1440 + 100);
    EXPECT_EQ(Out.Top, 1440 + 200 + 50);
    // And back: the stored rectangle again, with the offset of the line.
    TRect Back;
    EXPECT_EQ(PageToRelativeRect(G, Out, F.Anchor, Back, 50), 50);
    EXPECT_EQ(Back.Left, 100);
    EXPECT_EQ(Back.Top, 200);
}

TEST(ShapeGeometry, InsideAndOutsideFollowThePageIndex) {
    TPageFixture F;
    TShapeGeometry G = Shape(0, 6, 0, 6);
    int32_t H, V;
    F.Page->Index = 0;
    ResolveInsideOutside(G, F.Anchor, H, V);
    EXPECT_EQ(H, 5);   // right margin area on the first page
    EXPECT_EQ(V, 4);
    F.Page->Index = 1;
    ResolveInsideOutside(G, F.Anchor, H, V);
    EXPECT_EQ(H, 4);
    G.PosRelH = 7;
    ResolveInsideOutside(G, F.Anchor, H, V);
    EXPECT_EQ(H, 5);
}

TEST(ShapeGeometry, DraftShowsTheNearestAlignment) {
    TPageFixture F;
    F.Anchor.ViewMode = 1;
    TShapeGeometry G = Shape(0, 1, 0, 1);
    TRect Out;
    RelativeToPageRect(G, TRect{8000, 3000, 9000, 4000}, F.Anchor, Out, 0);
    EXPECT_EQ(G.DraftAlignment, 3);
    EXPECT_EQ(Out.Right, 1440 + 9360);
    G.WrapKind = wkTopBottom;   // only top-and-bottom shapes are centred
    RelativeToPageRect(G, TRect{4200, 0, 5200, 1000}, F.Anchor, Out, 0);
    EXPECT_EQ(G.DraftAlignment, 2);
    G.WrapKind = wkSquare;
    RelativeToPageRect(G, TRect{3000, 500, 4000, 1500}, F.Anchor, Out, 0);
    EXPECT_EQ(G.DraftAlignment, 1);
    EXPECT_EQ(Out.Left, 1440);
    EXPECT_EQ(Out.Top, 1440);   // at the top of its paragraph
    EXPECT_EQ(EffectiveWrapKind(G, 1), wkSquare);
    G.WrapKind = wkTight;
    EXPECT_EQ(EffectiveWrapKind(G, 2), wkSquare);
    EXPECT_EQ(EffectiveWrapKind(G, 0), wkTight);
}

TEST(ShapeGeometry, WrapDistancesAndSides) {
    TShapeGeometry G = Shape(0, 1, 0, 1);
    G.PageRect = TRect{5120, 1000, 7120, 2000};   // centred on a 12240 page
    G.DistLeft = G.DistRight = 635 * 100;
    G.DistTop = G.DistBottom = 635 * 50;
    struct TCase {
        int32_t Kind, Side;
        TRect Expected;
    };
    const TCase Cases[] = {
        {wkSquare, 0, {5020, 950, 7220, 2050}},
        {wkSquare, 1, {5020, 950, 12240, 2050}},
        {wkSquare, 2, {0, 950, 7220, 2050}},
        {wkSquare, 3, {5020, 950, 7220, 2050}},   // exactly centred: unchanged
        {wkTopBottom, 0, {0, 950, 12240, 2050}},
        {wkTight, 0, {5020, 1000, 7220, 2000}},
        {wkNone, 0, {5120, 1000, 7120, 2000}},
    };
    for (const TCase& C : Cases) {
        G.WrapKind = C.Kind;
        G.WrapSide = C.Side;
        TRect R = G.PageRect;
        ApplyWrapDistances(G, R, 12240, 0);
        EXPECT_EQ(R.Left, C.Expected.Left) << C.Kind << "/" << C.Side;
        EXPECT_EQ(R.Top, C.Expected.Top) << C.Kind << "/" << C.Side;
        EXPECT_EQ(R.Right, C.Expected.Right) << C.Kind << "/" << C.Side;
        EXPECT_EQ(R.Bottom, C.Expected.Bottom) << C.Kind << "/" << C.Side;
    }
}

TEST(ShapeGeometry, TightClosesTheGapOfAUThroughLeavesIt) {
    TShapeGeometry G;
    G.PageRect = TRect{0, 0, 8000, 8000};   // 1000 units of 8 twips
    // A U: two arms joined at the bottom.
    G.Polygon = {{0, 0}, {5400, 0}, {5400, 10800}, {16200, 10800}, {16200, 0}, {21600, 0}, {21600, 21600}, {0, 21600}};
    auto OpenAt = [](const TShapeGeometry& Shape, int32_t X, int32_t Y) {
        for (const TRect& R : Shape.WrapRects)
            if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return false;
        return true;
    };
    G.WrapKind = wkThrough;
    ASSERT_GT(GetWrapRects(G, 0), 0);
    EXPECT_TRUE(OpenAt(G, 500, 100));    // between the arms
    EXPECT_FALSE(OpenAt(G, 100, 100));   // an arm
    EXPECT_FALSE(OpenAt(G, 500, 900));   // the bottom
    G.RectsCached = false;
    G.WrapKind = wkTight;
    GetWrapRects(G, 0);
    EXPECT_FALSE(OpenAt(G, 500, 100));
    EXPECT_TRUE(G.RectsCached);
    const std::vector<TPoint> Ring = GetWrapPolygonPixels(G, TRect{10, 10, 226, 226}, 0);
    ASSERT_EQ(Ring.size(), G.Polygon.size() + 1);
    EXPECT_EQ(Ring.front().X, Ring.back().X);
    EXPECT_EQ(Ring[1].X, 10 + 54);
    G.WrapKind = wkSquare;
    EXPECT_TRUE(GetWrapPolygonPixels(G, TRect{0, 0, 10, 10}, 0).empty());
}

} // namespace
} // namespace qv
