/*
 * Draws the marks that lie over finished pages: the handles and insert overlay of a hovered table,
 * the anchor mark of selected shapes and the outline of a wrap polygon. The table painters search
 * a page's box tree and add the page origin they are given, while the polygon painter derives its
 * position from the scroll origin. The anchor mark is first placed in page pixels and stored in
 * the document's view cache, then shifted and drawn. What appears depends on hover, selection and
 * drag state that these functions read from the document, its cache and the wrap point drag.
 */
#include "layout/PageFurniture.h"

#include "document/Doc.h"
#include "document/TableRow.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "foundation/Colors.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/HitTest.h"
#include "layout/Painting.h"
#include "layout/ShapeGeometry.h"
#include "layout/ViewGeometry.h"
#include "layout/WrapPointDrag.h"
#include "platform/Gdi.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv {

namespace {

// Scales a size meant for 96 dpi, cutting off fractions: 14 becomes 21 at 144 dpi. The lower limit
// of 1 keeps a small mark from vanishing.
int32_t ScreenScaled(int32_t Pixels) { return std::max(1, Pixels * ScreenDpi / 96); }

// The anchor paragraph all selected shapes share when they all lie on Page; nil
// when they are elsewhere or anchored apart.
const TPar* SharedAnchorOnPage(const TDoc& Doc, const TPage& Page) {
    // An empty selection skips the loop and so gives nil as well. One deleted, unanchored or
    // off-page shape rejects the whole selection, because a single mark has to stand for all of
    // it.
    const TPar* Anchor = nullptr;
    for (const TShape* S : Doc.ShapeSelection) {
        if (!S || S->Deleted || S->Page != &Page || !S->AnchorPar) return nullptr;
        if (Anchor && S->AnchorPar != Anchor) return nullptr;
        Anchor = S->AnchorPar;
    }
    return Anchor;
}

} // namespace

TRect ShapeTwipsOnPage(const TPage& Page, const TShape& Shape) {
    if (Shape.StoryKind == stHeadersFooters) {
        // PageRect holds one position only, while a header or footer shape can show on several
        // pages, so the page's own list is asked first, at the shape's index in Page.Shapes. A
        // shape that is not found, a list that is too short or an empty rectangle falls through to
        // PageRect.
        const auto At = std::find(Page.Shapes.begin(), Page.Shapes.end(), &Shape);
        const size_t I = size_t(At - Page.Shapes.begin());
        if (At != Page.Shapes.end() && I < Page.HeaderFooterShapeRects.size() && !Page.HeaderFooterShapeRects[I].IsEmpty())
            return Page.HeaderFooterShapeRects[I];
    }
    return Shape.PageRect;
}

int32_t HoveredTableOf(const TDoc& Doc, TViewGeometryCache& Cache) {
    // Paragraph 0 can start a table, so only a negative number counts as unset.
    return Doc.HoveredTablePar >= 0 ? Doc.HoveredTablePar : Cache.HoveredTable;
}

void PaintTableHandles(TPage& Page, TDeviceContext& Dc, int32_t X, int32_t Y) {
    if (!Page.Doc) return;
    TDoc& Doc = *Page.Doc;
    const int32_t Hovered = HoveredTableOf(Doc, GeometryCache(Doc));
    if (Hovered < 0) return;
    TServiceBitmap* Bitmap = PaintBitmapFor(Dc);
    if (!Bitmap) return;
    const TColor Red = ColorManager().VisibleColor(RGB(255, 0, 0));
    auto OnTarget = [&](const TBox& Box, const TRect& R) {
        const TPoint A = Box.ToPagePoint(TPoint{R.Left, R.Top});
        return TRect{X + A.X, Y + A.Y, X + A.X + (R.Right - R.Left), Y + A.Y + (R.Bottom - R.Top)};
    };
    // An explicit stack visits every box of the page. Children are pushed before the box itself is
    // tested, so the walk also goes below boxes that don't match and reaches tables nested in
    // cells.
    std::vector<const TBox*> Pending{&Page};
    while (!Pending.empty()) {
        const TBox* B = Pending.back();
        Pending.pop_back();
        for (const TBox* C : B->Children) Pending.push_back(C);
        if (B->Kind != bkTableBox || B->Index != Hovered) continue;
        const TTableBox& Table = static_cast<const TTableBox&>(*B);
        // The bitmap is drawn on directly, beside the device context, so output still queued in
        // the context has to land first or it could cover the handles.
        Dc.Flush();
        // The two handles are tested separately because a table split into pieces starts in one
        // and ends in another; a table in one piece can show both.
        if (Doc.ViewMode == 0 && Table.HasFlag(bfTableStarts) && !Table.MoveHandleRect.IsEmpty()) {
            const TRect R = OnTarget(Table, Table.MoveHandleRect);
            const int32_t Middle = R.Top + (R.Bottom - R.Top) / 2;
            // For a 16 by 16 handle at the origin the bar is row 8 from x 2 up to 14, and the
            // ticks stand at x 3 and x 12, each 3 pixels tall.
            Bitmap->FillArea(R.Left + 2, Middle, R.Right - 2, Middle + 1, Red);
            Bitmap->FillArea(R.Left + 3, Middle - 1, R.Left + 4, Middle + 2, Red);
            Bitmap->FillArea(R.Right - 4, Middle - 1, R.Right - 3, Middle + 2, Red);
            Bitmap->FrameRect(R, Red);
        }
        if (Table.HasFlag(bfTableEnds) && !Table.ResizeHandleRect.IsEmpty())
            Bitmap->FrameRect(OnTarget(Table, Table.ResizeHandleRect), Red);
        PaintTableInsertOverlay(Page, Table, *Bitmap, X, Y);
    }
}

void PaintTableInsertOverlay(TPage& Page, const TTableBox& Table, TServiceBitmap& Bitmap, int32_t X, int32_t Y) {
    if (!Page.Doc) return;
    TDoc& Doc = *Page.Doc;
    const TTableInsertMarker& M = Doc.HoveredInsertMarker;
    // The table must be the document's own hovered one. When PaintTableHandles found its table
    // through the view cache, HoveredTablePar is negative, no index matches and no overlay
    // appears.
    if (M.Kind == imNone || Doc.HoveredTablePage != Page.Index || Table.Index != Doc.HoveredTablePar) return;
    // The marker is kept in document-space pixels; the page stands at (X, Y).
    const int32_t Dx = X - Page.PixelRect.Left, Dy = Y - Page.PixelRect.Top;
    const TRect R{M.Left + Dx, M.Top + Dy, M.Right + Dx, M.Bottom + Dy};
    if (R.Right <= R.Left || R.Bottom <= R.Top) return;
    TColorPalette& Palette = PaintPalette();
    const TColor Fill = Palette[crPageBackground];
    const TColor Ink = ColorManager().VisibleColor(RGB(255, 0, 0));
    // A pair of 2-pixel bars with the page colour between them.
    auto DoubleBar = [&](int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, bool Horizontal) {
        // The fill goes down first and the ink over its edges. The callers ask for bars 6 pixels
        // thick, which gives 2 of ink, 2 of page colour and 2 of ink.
        Bitmap.FillArea(Left, Top, Right, Bottom, Fill);
        if (Horizontal) {
            Bitmap.FillArea(Left, Top, Right, Top + 2, Ink);
            Bitmap.FillArea(Left, Bottom - 2, Right, Bottom, Ink);
        } else {
            Bitmap.FillArea(Left, Top, Left + 2, Bottom, Ink);
            Bitmap.FillArea(Right - 2, Top, Right, Bottom, Ink);
        }
    };
    const int32_t Middle = R.Top + (R.Bottom - R.Top) / 2;
    if (M.Kind == imRow) {
        // Along the row's top edge, over the row's cells (or the width the marker
        // below the last row carries).
        int32_t Left = INT32_MAX, Right = INT32_MIN;
        for (const TBox* C : Table.Children) {
            if (C->Kind != bkCellBox || C->HasFlag(bfRowEnd) || C->HasFlag(bfMergedAway)) continue;
            const TCellBox& Cell = static_cast<const TCellBox&>(*C);
            // If no cell of the hit row is in this table piece, Left keeps its huge start value
            // and Right its tiny one, so the Left < Right test below draws nothing.
            if (!M.RowHit || Cell.Row != M.RowHit) continue;
            const TPoint O = Cell.ToPagePoint(TPoint{0, 0});
            Left = std::min(Left, X + O.X);
            Right = std::max(Right, X + O.X + (Cell.PixelRect.Right - Cell.PixelRect.Left));
        }
        if (!M.RowHit) {
            Left = R.Right;
            Right = R.Right + M.Width;
        }
        if (Left < Right) DoubleBar(Left, Middle - 3, Right, Middle + 3, true);
    } else {
        // Beside every cell whose left or right edge is the boundary (4 twips of
        // tolerance), as tall as the cell; 2 pixels more in the table's first row.
        for (const TBox* C : Table.Children) {
            if (C->Kind != bkCellBox || C->HasFlag(bfRowEnd) || C->HasFlag(bfMergedAway)) continue;
            const TCellBox& Cell = static_cast<const TCellBox&>(*C);
            int32_t L = 0, Rt = 0;
            Cell.GetColumnEdges(L, Rt);
            if (L == 0x3FFFFFFF) continue;
            // M.Boundary is measured from the row's left edge, so that edge is taken off before
            // comparing. With LeftEdge 100, a cell edge at 1540 and a boundary of 1440 the
            // difference is 0 and a bar is drawn; with a boundary of 1435 it is 5 and none is.
            // Rows that are indented differently are thus compared on their own terms.
            const int32_t Base = Cell.Row ? Cell.Row->LeftEdge : 0;
            const TPoint O = Cell.ToPagePoint(TPoint{0, 0});
            const int32_t Top = Y + O.Y - (Cell.RowRange.Start.Par == Table.Index ? 2 : 0);
            const int32_t Bottom = Y + O.Y + (Cell.PixelRect.Bottom - Cell.PixelRect.Top);
            const int32_t Width = Cell.PixelRect.Right - Cell.PixelRect.Left;
            if (std::abs(L - Base - M.Boundary) <= 4) DoubleBar(X + O.X - 3, Top, X + O.X + 3, Bottom, false);
            if (std::abs(Rt - Base - M.Boundary) <= 4) DoubleBar(X + O.X + Width - 3, Top, X + O.X + Width + 3, Bottom, false);
        }
    }
    // The marker itself: filled, outlined twice, a plus sign near its top-left corner.
    Bitmap.FillArea(R.Left, R.Top, R.Right, R.Bottom, Fill);
    Bitmap.FrameRect(R, Ink);
    Bitmap.FrameRect(TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1}, Ink);
    // The plus sign has arms of Arm pixels in total, 2 pixels thick. With a HandleSize of 14, Arm
    // is 7, the centre lies 6 pixels in from the marker's left, and the horizontal stroke runs
    // from 3 up to 10.
    const int32_t Arm = std::max(2, HitMetrics().HandleSize / 2);
    const int32_t Cx = R.Left + 3 + Arm / 2, Cy = R.Top + 3 + Arm / 2;
    Bitmap.FillArea(Cx - Arm / 2, Cy - 1, Cx - Arm / 2 + Arm, Cy + 1, Ink);
    Bitmap.FillArea(Cx - 1, Cy - Arm / 2, Cx + 1, Cy - Arm / 2 + Arm, Ink);
}

bool PlaceAnchorMark(TPage& Page, TRect& Out, const TPar* DraggedAnchor) {
    // Cleared before the first test, so the caller gets an empty rectangle whenever the result is
    // false.
    Out = TRect{};
    if (!Page.Doc) return false;
    TDoc& Doc = *Page.Doc;
    if (Doc.ShapeSelection.empty()) return false;
    if (Doc.EditedHeaderFooter && Doc.HeaderFooterEditPage != Page.Index) return false;
    const TViewGeometryCache& Drag = GeometryCache(Doc);
    // The paragraph to mark is chosen in this order: the caller's DraggedAnchor, the drag recorded
    // in the view cache for this page, then the anchor the selection shares.
    if (!DraggedAnchor && Drag.DraggedAnchorPar && Drag.DraggedAnchorPage == Page.Index) DraggedAnchor = Drag.DraggedAnchorPar;
    const TPar* Anchor = DraggedAnchor ? DraggedAnchor : SharedAnchorOnPage(Doc, Page);
    if (!Anchor || Anchor->Lines.empty()) return false;
    // A paragraph can run over several pages, so the mark goes beside its first line on this page;
    // a negative index means it has none here.
    const int32_t Index = Page.FirstLineOfPar(*Anchor);
    if (Index < 0 || Index >= Anchor->LineCount()) return false;
    const TLine& Line = *Anchor->Lines[size_t(Index)];
    const TBox* Box = Line.Box;
    if (!Box) return false;
    const int32_t W = ScreenScaled(AnchorMarkWidth), H = ScreenScaled(AnchorMarkHeight);
    const bool InTable = Doc.IsTablePar(Anchor->Index);
    // A paragraph that starts with a drop cap is marked from the drop cap's start.
    TLine& Start = Anchor->Lines.front()->HasFlag(lfDropCap) ? *Anchor->Lines.front() : *Anchor->Lines[size_t(Index)];
    // The mark stands 8/3 of its width left of the text: 37 pixels for a width of 14. In a table
    // it may hang out of the cell by a third of its width, 4 pixels; elsewhere it is held inside
    // the box.
    int32_t Left = Box->PixelInsets.Left + Doc.ZoomScale(Start.OffsetToX(0)) - 8 * W / 3;
    if (InTable) Left = std::max(Left, -W / 3);
    int32_t Top = Box->PixelInsets.Top + Doc.TwipsToPixelsY(Line.Top) + Doc.TwipsToPixelsY(Line.SpaceAbove());
    const int32_t BoxW = Box->PixelRect.Right - Box->PixelRect.Left, BoxH = Box->PixelRect.Bottom - Box->PixelRect.Top;
    // The inner max keeps the upper limit from falling below the lower one in a very narrow box,
    // which std::clamp does not allow.
    if (!InTable) Left = std::clamp(Left, W / 3, std::max(W / 3, BoxW - W));
    Top = std::clamp(Top, 0, std::max(0, BoxH - H));
    // Away from the shapes it would cover: left of the shape by twice its width.
    const TPoint Origin = Box->ToPagePoint(TPoint{0, 0});
    for (const TShape* S : Page.Shapes) {
        if (!S || S->Deleted) continue;
        const TRect Px = Doc.TwipsRectToPixels(ShapeTwipsOnPage(Page, *S));
        // Built anew for each shape, because an earlier one may already have moved Left.
        const TRect Mark{Origin.X + Left, Origin.Y + Top, Origin.X + Left + W, Origin.Y + Top + H};
        const bool Meets = Mark.Left < Px.Right && Px.Left < Mark.Right && Mark.Top < Px.Bottom && Px.Top < Mark.Bottom;
        // Mark.Left is Origin.X + Left, so this puts the mark's left side at Px.Left - 2 * W on
        // the page: a shape at 200 and a width of 14 give 172. The limit of W / 3 keeps it from
        // leaving the box on the left.
        if (Meets) Left = std::max(W / 3, Left - (Mark.Left - Px.Left) - 2 * W);
    }
    Out = TRect{Origin.X + Left, Origin.Y + Top, Origin.X + Left + W, Origin.Y + Top + H};
    TViewGeometryCache& Cache = GeometryCache(Doc);
    Cache.AnchorMarkRect = Out;
    Cache.AnchorMarkPage = Page.Index;
    return true;
}

void DrawAnchorSymbol(TDeviceContext& Dc, const TRect& R) {
    // The symbol is 7 units wide: a shank of one unit and three arm steps on each side. A width of
    // 14 gives A = 2 and B = 1, so the steps start at x 0 and end at x 14.
    const int32_t A = std::max(1, (R.Right - R.Left) / 7), B = std::max(1, A / 2);
    const int32_t Cx = R.Left + (R.Right - R.Left) / 2, Bottom = R.Bottom;
    // Every stroke is its own rectangle: inverting one pixel twice would clear it.
    const int32_t RingL = Cx - A - B, RingR = Cx + A + B, RingT = R.Top, RingB = R.Top + 2 * A + 2 * B;
    const int32_t ShankL = Cx - B, ShankR = Cx - B + A;
    const int32_t BarT = RingB + A;
    const TRect Strokes[] = {
        {RingL + B, RingT, RingR - B, RingT + B},             // ring: top
        {RingL + B, RingB - B, RingR - B, RingB},             // bottom
        {RingL, RingT + B, RingL + B, RingB - B},             // left
        {RingR - B, RingT + B, RingR, RingB - B},             // right
        {ShankL, RingB, ShankR, Bottom},                      // shank
        {Cx - 2 * A - B, BarT, ShankL, BarT + B},             // cross bar, left of the shank
        {ShankR, BarT, Cx + 2 * A + B, BarT + B},             // and right of it
        {ShankL - A, Bottom - A, ShankL, Bottom},             // arms stepping up and out
        {ShankL - 2 * A, Bottom - 2 * A, ShankL - A, Bottom - A},
        {ShankL - 3 * A, Bottom - 3 * A, ShankL - 2 * A, Bottom - 2 * A},
        {ShankR, Bottom - A, ShankR + A, Bottom},
        {ShankR + A, Bottom - 2 * A, ShankR + 2 * A, Bottom - A},
        {ShankR + 2 * A, Bottom - 3 * A, ShankR + 3 * A, Bottom - 2 * A},
    };
    // For a rectangle under 7 pixels wide A and B stop at 1 and the strokes would stick out, so
    // each one is cut to R. Cutting cannot make separate strokes overlap.
    for (TRect S : Strokes) {
        S.Left = std::max(S.Left, R.Left);
        S.Right = std::min(S.Right, R.Right);
        S.Top = std::max(S.Top, R.Top);
        S.Bottom = std::min(S.Bottom, R.Bottom);
        PaintInvert(Dc, S);
    }
}

void PaintAnchorMark(TPage& Page, TDeviceContext& Dc, int32_t X, int32_t Y) {
    TRect R;
    if (!PlaceAnchorMark(Page, R)) return;
    DrawAnchorSymbol(Dc, TRect{X + R.Left, Y + R.Top, X + R.Right, Y + R.Bottom});
}

void PaintSelectedWrapPolygon(TDoc& Doc, TServiceBitmap& Bitmap) {
    if (Doc.PrintPreview || Doc.ShapeSelection.size() != 1 || !Doc.ActiveShape) return;
    TShape& Shape = *Doc.ActiveShape;
    if (Doc.ShapeSelection.front() != &Shape || Shape.Deleted || !Shape.Page || Shape.Page->Kind != bkPage) return;
    const TPage& Page = static_cast<const TPage&>(*Shape.Page);
    const TRect Px = Doc.TwipsRectToPixels(ShapeTwipsOnPage(Page, Shape));
    // Page.PixelRect is in document pixels; taking off the scroll origin turns it into window
    // pixels.
    const int32_t X = Page.PixelRect.Left - Doc.ScrollOrigin.X, Y = Page.PixelRect.Top - Doc.ScrollOrigin.Y;
    const TRect OnView{X + Px.Left, Y + Px.Top, X + Px.Right, Y + Px.Bottom};
    // A wrap point being dragged shows where it would go.
    const TWrapPointDragShown& Drag = WrapPointDragShown;
    // INT32_MIN stands for no dragged point, so a drag on another shape leaves this outline as it
    // is.
    const std::vector<TPoint> Points = GetWrapPolygonPixels(GeometryOf(Shape), OnView, Doc.ViewMode,
                                                            Drag.Shape == &Shape ? Drag.Index : INT32_MIN, Drag.Point);
    if (Points.size() < 2) return;
    TDeviceContext& Dc = Bitmap.DC;
    const TPen Old = Dc.SelectPen(TPen{PS_DOT, 1, RGB(255, 0, 0)});
    Dc.Polyline(Points.data(), int32_t(Points.size()));
    Dc.SelectPen(Old);
    Dc.Flush();
    // A square handle on every vertex (the last point only closes the outline).
    const int32_t Size = ShapeHandleSize();
    // Size 10 gives 27 / 14 = 1 ring and size 11 gives 29 / 14 = 2. Below size 4 there is no ring
    // and the core fills the whole handle.
    const int32_t Frames = (2 * Size + 7) / 14;   // size / 7, rounded
    const TColor Ring = PaintPalette()[crPageBackground], Core = PaintPalette()[crAutoText];
    for (size_t I = 0; I + 1 < Points.size(); ++I) {
        TRect H{Points[I].X - Size / 2, Points[I].Y - Size / 2, Points[I].X - Size / 2 + Size, Points[I].Y - Size / 2 + Size};
        for (int32_t K = 0; K < Frames; ++K) {
            Bitmap.FrameRect(H, Ring);
            H = TRect{H.Left + 1, H.Top + 1, H.Right - 1, H.Bottom - 1};
        }
        Bitmap.FillRect(H, Core);
    }
}

} // namespace qv
