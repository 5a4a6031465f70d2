// The marks the view draws for selected floating shapes: the anchor mark beside
// the anchor paragraph's first line on the page (kept for hit testing, moved off
// the shapes it would cover) and the dotted wrap polygon of the one active shape.
#include "document/Fields.h"
#include "document/Shape.h"
#include "foundation/Colors.h"
#include "foundation/Units.h"
#include "layout/PageFurniture.h"
#include "layout/ShapeGeometry.h"
#include "layout/ViewGeometry.h"
#include "tests/layout/PaintTestSupport.h"

namespace qv {
namespace QV_FILE_NS {

using test::PixelAt;

// Checks small view decorations by placing or drawing them for a hand-built page and then probing
// rectangles and single pixels. The fixture holds a document of three short paragraphs; Stack()
// puts them on a page and AddShape() hangs floating shapes on it, so formats are set first, then
// the page is built, then shapes are added. Each test steers the drawing through state in the
// document or its geometry cache, such as selection, active shape, hovered table and view mode.
// Besides shape marks, the move and resize handles of a hovered table are covered. Sizes are in
// twips: at 15 twips a pixel the page is 384 by 288 pixels.
constexpr int32_t PageW = 5760, PageH = 4320, Margin = 360;

// Holds the document by value and the page by raw pointer. The page stays null until a test builds
// it, either through Stack() or by hand.
class PageFurniture : public test::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        Doc.Zoom = 100;
        for (int32_t I = 0; I < 3; ++I)
            test::SetParContent(Doc, I, test::Styled(test::ArialFont(), 20).Run("Paragraph " + std::to_string(I)).Mark());
    }
    void TearDown() override {
        // The symbol test builds no page, hence the null check. The page is released here, while
        // Doc, a member of the fixture, still exists.
        if (Page) ReleaseBox(Page);
    }
    void Stack() { Page = test::StackOnPage(Doc, PageW, PageH, Margin); }
    // A floating shape on the page, anchored in paragraph Anchor, PageRect in twips.
    TShape& AddShape(int32_t Anchor, TRect PageRect, int32_t WrapKind = wkSquare) {
        // Needs Page to be set, because the shape is appended to the page's own list as well as to
        // the document. The shape is not selected by this; tests fill ShapeSelection themselves.
        TShape* S = Doc.AddShape();
        S->AnchorPar = Doc.Par(Anchor);
        S->Page = Page;
        S->PageRect = PageRect;
        S->Props.WrapKind = WrapKind;
        Page->Shapes.push_back(S);
        return *S;
    }
    TDoc Doc{true};
    TPage* Page = nullptr;
};

TEST_F(PageFurniture, AnchorSymbolIsSymmetricHollowAndUndoneByASecondDrawing) {
    TServiceBitmap Bitmap(30, 30);
    Bitmap.AllocateBits();
    Bitmap.FillArea(0, 0, 30, 30, RGB(255, 255, 255));
    const TRect R{8, 7, 8 + 14, 7 + 16};
    DrawAnchorSymbol(Bitmap.DC, R);
    // GDI may batch drawing calls, so they are flushed before pixels are read back. The other
    // tests that draw straight into a bitmap do the same.
    GdiFlush();
    auto Dark = [&](int32_t X, int32_t Y) { return GetRValue(PixelAt(Bitmap, X, Y)) < 128; };
    int32_t Inked = 0;
    for (int32_t Y = 0; Y < 30; ++Y)
        for (int32_t X = 0; X < 30; ++X) {
            const bool Inside = X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
            if (!Inside) {
                EXPECT_FALSE(Dark(X, Y)) << X << "," << Y << " outside the mark";
                continue;
            }
            Inked += Dark(X, Y);
            // Right is exclusive, so the mirror of X is Left + Right - 1 - X: with columns 8 to
            // 21, column 8 pairs with 8 + 22 - 1 - 8 = 21.
            EXPECT_EQ(Dark(X, Y), Dark(R.Left + R.Right - 1 - X, Y)) << X << "," << Y << " mirrored";
        }
    EXPECT_GT(Inked, 30);
    // The bounds keep the mark from being nearly empty or a solid block: more than 30 but fewer
    // than 112 of its 224 pixels are dark.
    EXPECT_LT(Inked, 14 * 16 / 2);
    EXPECT_FALSE(Dark(R.Left + 7, R.Top + 3)) << "the ring is hollow";
    EXPECT_TRUE(Dark(R.Left + 7, R.Top + 11)) << "the shank runs down the middle";
    EXPECT_TRUE(Dark(R.Left, R.Bottom - 5)) << "the arms reach the sides";
    // Drawing again over the same pixels must restore the white background, so a mark can be
    // removed without repainting what lies under it.
    DrawAnchorSymbol(Bitmap.DC, R);
    GdiFlush();
    for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
        for (int32_t X = R.Left; X < R.Right; ++X) ASSERT_FALSE(Dark(X, Y)) << X << "," << Y;
}

TEST_F(PageFurniture, AnchorMarkSitsBesideTheAnchorLineAndLeavesTheShapes) {
    // Set before Stack(), because the expected position is taken from where the stacked line's
    // text starts.
    SetParFormatField(Doc.Par(1)->ParFormat, paLeftIndent, 2880);
    Stack();
    TShape& Shape = AddShape(1, TRect{3600, 2000, 5000, 3000});
    Doc.ShapeSelection = {&Shape};
    TBox& Box = *Page->Children.front();
    TLine& Line = *Doc.Par(1)->Lines.front();
    const int32_t W = AnchorMarkWidth * ScreenDpi / 96, H = AnchorMarkHeight * ScreenDpi / 96;
    TRect R;
    ASSERT_TRUE(PlaceAnchorMark(*Page, R));
    EXPECT_EQ(R.Right - R.Left, W);
    EXPECT_EQ(R.Bottom - R.Top, H);
    // Level with the line's text, just left of where the indented line starts.
    const int32_t LineTop = Box.PixelRect.Top + Doc.TwipsToPixelsY(Line.Top) + Doc.TwipsToPixelsY(Line.SpaceAbove());
    const int32_t TextLeft = Box.PixelRect.Left + Doc.ZoomScale(Line.OffsetToX(0));
    EXPECT_EQ(R.Top, LineTop);
    // The multiplication comes first, then the integer division: a mark 14 pixels wide would start
    // 112 / 3 = 37 pixels left of the text and end 23 pixels short of it.
    EXPECT_EQ(R.Left, TextLeft - 8 * W / 3);
    EXPECT_EQ(GeometryCache(Doc).AnchorMarkRect, R);
    EXPECT_EQ(GeometryCache(Doc).AnchorMarkPage, Page->Index);
    // The page painter draws it.
    auto Bitmap = test::RenderToBitmap(Doc, *Page);
    // The page is drawn 10 pixels in from the bitmap's corner, so both coordinates are shifted by
    // 10. The point probed is on the middle shank, five rows above the mark's bottom.
    EXPECT_LT(GetRValue(PixelAt(*Bitmap, 10 + (R.Left + R.Right) / 2, 10 + R.Bottom - 5)), 128);

    // A shape over the mark pushes it to twice its width left of the shape.
    const TRect MarkTw{PixelsToTwips(R.Left - 4), PixelsToTwips(R.Top), 5000, PixelsToTwips(R.Bottom + 20)};   // at 100 %
    // This shape is on the page but not in the selection, which still holds only the first one.
    // The mark must therefore give way to unselected shapes too.
    TShape& Over = AddShape(2, MarkTw);
    const TRect OverPx = Doc.TwipsRectToPixels(Over.PageRect);
    ASSERT_LT(OverPx.Left, R.Right);
    TRect Moved;
    ASSERT_TRUE(PlaceAnchorMark(*Page, Moved));
    // Two widths to the left leaves a gap of one mark width between the mark and the shape.
    EXPECT_EQ(Moved.Left, OverPx.Left - 2 * W);
    EXPECT_LE(Moved.Right, OverPx.Left);
    EXPECT_EQ(Moved.Top, R.Top);
}

TEST_F(PageFurniture, NoAnchorMarkWithoutOneSharedAnchorOnThePage) {
    Stack();
    TShape& A = AddShape(0, TRect{3000, 400, 4000, 1400});
    TShape& B = AddShape(2, TRect{3000, 1600, 4000, 2600});
    // Created directly instead of through AddShape(), so it gets no page. It shares its anchor
    // paragraph with A, which makes the missing page the only reason for the last case to fail.
    TShape& Elsewhere = *Doc.AddShape();
    Elsewhere.AnchorPar = Doc.Par(0);
    struct TCase {
        const char* Name;
        std::vector<TShape*> Selection;
        bool Expected;
    } Cases[] = {
        {"nothing selected", {}, false},
        {"one shape", {&A}, true},
        {"two anchors", {&A, &B}, false},
        {"a shape on no page", {&A, &Elsewhere}, false},
    };
    for (const TCase& C : Cases) {
        Doc.ShapeSelection = C.Selection;
        // Cleared before each call so that a rectangle cached by an earlier case cannot pass for
        // this one's result.
        GeometryCache(Doc).AnchorMarkRect = TRect{};
        TRect R;
        EXPECT_EQ(PlaceAnchorMark(*Page, R), C.Expected) << C.Name;
        EXPECT_EQ(R.IsEmpty(), !C.Expected) << C.Name;
        EXPECT_EQ(GeometryCache(Doc).AnchorMarkRect.IsEmpty(), !C.Expected) << C.Name;
    }
    // While a header or footer of another page is edited, this page shows none.
    TField Field;
    Doc.ShapeSelection = {&A};
    Doc.EditedHeaderFooter = &Field;
    Doc.HeaderFooterEditPage = Page->Index + 1;
    TRect R;
    EXPECT_FALSE(PlaceAnchorMark(*Page, R));
    Doc.HeaderFooterEditPage = Page->Index;
    EXPECT_TRUE(PlaceAnchorMark(*Page, R));
    // Field is a local variable while the document belongs to the fixture, so the pointer to it is
    // dropped before the test returns.
    Doc.EditedHeaderFooter = nullptr;
    Doc.ShapeSelection.clear();
}

TEST_F(PageFurniture, HoveredTableShowsItsMoveAndResizeHandles) {
    // Built by hand instead of with Stack(): one table box that both starts and ends on this page.
    // TearDown() still releases it.
    Page = CreatePage(&Doc);
    Page->Rect = TRect{0, 0, 4320, 2880};
    auto* Table = static_cast<TTableBox*>(CreateBox(bkTableBox, Page, &Doc));
    Page->Children.push_back(Table);
    Table->Flags = bfTableBox | bfTableStarts | bfTableEnds;
    Table->Rect = TRect{720, 720, 3600, 1440};
    Table->TableRect = TRect{0, 0, 2880, 720};
    // HoveredTable is matched against this index, so 0 means this table, 7 another one and -1
    // none.
    Table->Index = 0;   // the table's first paragraph
    Page->UpdatePixelRects();
    ASSERT_FALSE(Table->MoveHandleRect.IsEmpty());
    ASSERT_FALSE(Table->ResizeHandleRect.IsEmpty());
    auto OnPage = [&](const TRect& R) {
        // Only the corner is converted to page coordinates; width and height carry over unchanged.
        const TPoint A = Table->ToPagePoint(TPoint{R.Left, R.Top});
        return TRect{A.X, A.Y, A.X + R.Right - R.Left, A.Y + R.Bottom - R.Top};
    };
    const TRect Move = OnPage(Table->MoveHandleRect), Size = OnPage(Table->ResizeHandleRect);
    const TColor Red = ColorManager().VisibleColor(RGB(255, 0, 0));
    struct TCase {
        const char* Name;
        int32_t Hovered;
        uint8_t ViewMode;
        bool MoveShown, SizeShown;
    } Cases[] = {
        {"no table hovered", -1, 0, false, false},
        {"another table hovered", 7, 0, false, false},
        {"hovered, Print Layout", 0, 0, true, true},
        {"hovered, Draft", 0, 1, false, true},
    };
    for (const TCase& C : Cases) {
        Doc.ViewMode = C.ViewMode;
        GeometryCache(Doc).HoveredTable = C.Hovered;
        TServiceBitmap Bitmap(400, 200);
        Bitmap.AllocateBits();
        Bitmap.FillArea(0, 0, 400, 200, RGB(255, 255, 255));
        TViewPaint Paint;   // the handles are drawn into the paint's bitmap
        Paint.Doc = &Doc;
        Paint.Bitmap = &Bitmap;
        TViewPaintScope Scope(Paint);
        PaintTableHandles(*Page, Bitmap.DC, 0, 0);
        GdiFlush();
        const int32_t Middle = Move.Top + (Move.Bottom - Move.Top) / 2;
        EXPECT_EQ(PixelAt(Bitmap, Move.Left, Move.Top) == Red, C.MoveShown) << C.Name;
        EXPECT_EQ(PixelAt(Bitmap, Move.Left + 2, Middle) == Red, C.MoveShown) << C.Name << ": the bar";
        EXPECT_EQ(PixelAt(Bitmap, Move.Left + 3, Middle - 1) == Red, C.MoveShown) << C.Name << ": the left tick";
        EXPECT_EQ(PixelAt(Bitmap, Move.Right - 4, Middle + 1) == Red, C.MoveShown) << C.Name << ": the right tick";
        // This probe and the one inside the resize handle expect no red in any case, shown or not,
        // so a filled handle would fail.
        EXPECT_NE(PixelAt(Bitmap, Move.Left + 5, Middle - 1), Red) << C.Name << ": between the ticks";
        EXPECT_EQ(PixelAt(Bitmap, Size.Right - 1, Size.Bottom - 1) == Red, C.SizeShown) << C.Name;
        EXPECT_NE(PixelAt(Bitmap, Size.Left + 2, Size.Top + 2), Red) << C.Name << ": an outline only";
    }
    Doc.ViewMode = 0;
    GeometryCache(Doc).HoveredTable = -1;
}

TEST_F(PageFurniture, WrapPolygonOfTheActiveShapeIsDottedRedWithVertexHandles) {
    Stack();
    // The painter is given no offset, so the page's place in the bitmap comes from PixelRect. The
    // tight shape's 96..192 becomes 106..202, and the square one also fits within the 300 pixels,
    // so a wrongly drawn outline would be counted.
    Page->PixelRect = TRect{10, 10, 10 + Doc.TwipsToPixelsX(PageW), 10 + Doc.TwipsToPixelsY(PageH)};
    TShape& Tight = AddShape(0, TRect{1440, 1440, 2880, 2880}, wkTight);
    TShape& Square = AddShape(1, TRect{3000, 1440, 4000, 2880}, wkSquare);
    const TRect Px = Doc.TwipsRectToPixels(Tight.PageRect);   // 96..192 on the page
    struct TCase {
        const char* Name;
        std::vector<TShape*> Selection;
        TShape* Active;
        bool Drawn;
    } Cases[] = {
        {"the active tight shape", {&Tight}, &Tight, true},
        {"selected but not active", {&Tight}, nullptr, false},
        {"two selected", {&Tight, &Square}, &Tight, false},
        {"square wrapping", {&Square}, &Square, false},
    };
    for (const TCase& C : Cases) {
        Doc.ShapeSelection = C.Selection;
        Doc.ActiveShape = C.Active;
        TServiceBitmap Bitmap(300, 300);
        Bitmap.AllocateBits();
        Bitmap.FillArea(0, 0, 300, 300, RGB(255, 255, 255));
        PaintSelectedWrapPolygon(Doc, Bitmap);
        GdiFlush();
        int32_t Red = 0, Other = 0;
        for (int32_t Y = 0; Y < 300; ++Y)
            for (int32_t X = 0; X < 300; ++X) {
                const TColor P = PixelAt(Bitmap, X, Y);
                if (P == RGB(255, 0, 0)) ++Red;
                else if (P != RGB(255, 255, 255)) ++Other;
            }
        if (!C.Drawn) {
            EXPECT_EQ(Red + Other, 0) << C.Name;
            continue;
        }
        // The outline runs along the shape's edges, dotted; each corner has a handle.
        const int32_t Top = 10 + Px.Top, Left = 10 + Px.Left, Right = 10 + Px.Right, Bottom = 10 + Px.Bottom;
        int32_t OnTop = 0;
        // Ten pixels at each end are left out to keep the corner handles from being counted. Of
        // the 76 columns from 116 to 191, more than 19 but not all must be red, which a dotted
        // line meets and a solid one does not.
        for (int32_t X = Left + 10; X < Right - 10; ++X) OnTop += PixelAt(Bitmap, X, Top) == RGB(255, 0, 0);
        EXPECT_GT(OnTop, (Right - Left - 20) / 4) << C.Name;
        EXPECT_LT(OnTop, Right - Left - 20) << C.Name;
        for (TPoint Corner : {TPoint{Left, Top}, TPoint{Right, Top}, TPoint{Right, Bottom}, TPoint{Left, Bottom}})
            EXPECT_EQ(PixelAt(Bitmap, Corner.X, Corner.Y), PaintPalette()[crAutoText]) << C.Name;
        // Pixels neither red nor white may come only from the four handles, each giving a square
        // two pixels smaller than the handle size: a size of 7 would give 4 * 5 * 5 = 100.
        EXPECT_EQ(Other, 4 * (ShapeHandleSize() - 2) * (ShapeHandleSize() - 2)) << C.Name;
    }
    Doc.ShapeSelection.clear();
    Doc.ActiveShape = nullptr;
}

} // namespace
} // namespace qv
