/*
 * Works out what lies under a point of the document view and gathers it in one TDocHitInfo.
 * HitTestDocument runs the steps in a fixed order, since later ones build on earlier results: the
 * table step starts from the box found, and the field step needs the line set by the text step.
 * Coordinates narrow on the way, from view pixels for pages and shapes to page pixels for boxes
 * and tables, then to box pixels for lines. In caret mode the caret supplies page, box and text
 * position. The steps share the global WrapPointEditingShape, which the first one may clear.
 */
#include "layout/HitTest.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/LineLayout.h"
#include "layout/PageFurniture.h"
#include "layout/ShapeGeometry.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

namespace qv {

// The value is given for 96 dpi and the division truncates: 8 becomes 10 at 120 dpi, while 7
// becomes 8 (from 8.75).
int32_t ScaleToScreen(int32_t Value) { return Value * GetScreenInfo().PixelsPerInchX / 96; }

const THitMetrics& HitMetrics() {
    // Computed at the first call and kept for the rest of the run, so the screen's resolution must
    // be known by then.
    static const THitMetrics M = [] {
        THitMetrics R;
        R.HandleSize = ScaleToScreen(8);
        R.WrapPointSize = ScaleToScreen(7);
        R.SelectionBarWidth = ScaleToScreen(8);
        R.CollapseMarkerMargin = ScaleToScreen(9);
        // Keeps the margin odd: 9 stays 9 at 96 dpi, but at 192 dpi it scales to 18 and becomes
        // 19.
        if (R.CollapseMarkerMargin % 2 == 0) ++R.CollapseMarkerMargin;
        R.InsertMarkerSize = ScaleToScreen(20);
        R.SegmentTolerance = ScaleToScreen(3);
        R.TableReachX = ScaleToScreen(30);
        R.TableReachY = ScaleToScreen(15);
        R.DragThreshold = ScaleToScreen(2);
        return R;
    }();
    return M;
}

bool IsShapeSelected(const TDoc& Doc, const TShape* Shape) {
    return std::find(Doc.ShapeSelection.begin(), Doc.ShapeSelection.end(), Shape) != Doc.ShapeSelection.end();
}

bool IsParAccessible(const TDoc& Doc, int32_t ParIndex) {
    // The range is checked first so that IsParDimmed gets a valid index; a cell whose range starts
    // at a negative paragraph is simply not accessible.
    return ParIndex >= 0 && ParIndex < Doc.ParCount() && !Doc.IsParDimmed(ParIndex);
}

namespace {

// Right and bottom edges are excluded, so two rectangles that share an edge do not both claim a
// point, and an empty rectangle contains none.
bool HtInside(const TRect& R, TPoint P) { return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom; }

TRect HtOffset(TRect R, TPoint By) { return TRect{R.Left + By.X, R.Top + By.Y, R.Right + By.X, R.Bottom + By.Y}; }

// The top-left corner of a box in its page's pixels.
TPoint HtBoxOrigin(const TBox& Box) { return Box.ToPagePoint(TPoint{0, 0}); }

// The box's rectangle in its page's pixels.
TRect HtBoxRect(const TBox& Box) {
    const TPoint O = HtBoxOrigin(Box);
    // PixelRect supplies only the size; the position comes from ToPagePoint.
    return TRect{O.X, O.Y, O.X + (Box.PixelRect.Right - Box.PixelRect.Left), O.Y + (Box.PixelRect.Bottom - Box.PixelRect.Top)};
}

TPoint HtPageOrigin(const TPage& Page) { return TPoint{Page.PixelRect.Left, Page.PixelRect.Top}; }

// Every view mode other than 0 is handled as a draft view here.
bool HtDraftView(const TDoc& Doc) { return Doc.ViewMode != 0; }

bool HtPreviewMode(const TDoc& Doc) { return Doc.PrintPreview || Doc.Switch(dsPreviewOnly); }

// Distance from a point to a segment, in pixels (rounded down).
int32_t HtSegmentDistance(TPoint P, TPoint A, TPoint B) {
    const double Dx = B.X - A.X, Dy = B.Y - A.Y;
    const double L2 = Dx * Dx + Dy * Dy;
    // T is how far along the segment the nearest point lies, 0 at A and 1 at B. A segment of zero
    // length takes T = 0, which avoids dividing by zero and measures to A.
    double T = L2 > 0 ? ((P.X - A.X) * Dx + (P.Y - A.Y) * Dy) / L2 : 0;
    // Points beyond either end are measured to that end, not to the line's extension.
    T = std::clamp(T, 0.0, 1.0);
    const double X = A.X + T * Dx - P.X, Y = A.Y + T * Dy - P.Y;
    double D = X * X + Y * Y;
    // Counts up to the whole square root: D = 10 gives 3, because 4 * 4 exceeds it. A tolerance of
    // 3 therefore accepts anything less than 4 pixels away.
    int32_t R = 0;
    while (double(R + 1) * double(R + 1) <= D) ++R;
    return R;
}

// Step 1: a wrap-point editing shape that is no longer selected, or no longer
// wraps tightly or through, is forgotten.
void HtDropStaleWrapShape(TDoc& Doc) {
    const TShape* S = WrapPointEditingShape;
    // The global may belong to another document, whose editing state must stay as it is. The shape
    // is read here, so the pointer must not outlive it.
    if (!S || S->Doc != &Doc) return;
    const int32_t Kind = ShapeEffectiveWrapKind(*S);
    if (!IsShapeSelected(Doc, S) || (Kind != wkTight && Kind != wkThrough)) WrapPointEditingShape = nullptr;
}

TRect HtShapeViewRect(const TShape& Shape, const TPage& Page) { return HtOffset(Shape.GetPixelRect(), HtPageOrigin(Page)); }

// Step 2.
void HtWrapPoints(TDoc& Doc, TPoint View, TDocHitInfo& Info) {
    // Wrap points react only while exactly one shape is selected, it is the one being edited, and
    // it sits on a page outside preview.
    if (Doc.ShapeSelection.size() != 1 || HtPreviewMode(Doc)) return;
    TShape* S = Doc.ShapeSelection.front();
    if (WrapPointEditingShape != S || !S->Page || S->Page->Kind != bkPage) return;
    const TPage& Page = static_cast<const TPage&>(*S->Page);
    const TShapeGeometry G = GeometryOf(*S);
    const std::vector<TPoint> Poly = GetWrapPolygonPixels(G, HtShapeViewRect(*S, Page), Doc.ViewMode);
    if (Poly.size() < 2) return;
    const THitMetrics& M = HitMetrics();
    const int32_t N = int32_t(Poly.size()) - 1;   // the last point repeats the first
    // Goes from the last point down, so where two squares overlap the higher index wins.
    for (int32_t I = N - 1; I >= 0; --I) {
        const TPoint C = Poly[size_t(I)];
        // Adding the full size to the left edge keeps odd sizes whole: with size 7 the square runs
        // from C - 3 up to, but not including, C + 4.
        const TRect Square{C.X - M.WrapPointSize / 2, C.Y - M.WrapPointSize / 2, C.X - M.WrapPointSize / 2 + M.WrapPointSize,
                           C.Y - M.WrapPointSize / 2 + M.WrapPointSize};
        if (!HtInside(Square, View)) continue;
        Info.WrapPoint = I;
        // Reports the stored coordinates of the point, not the pointer's. Without an own polygon
        // they come from the default one, an array of x, y pairs: I = 2 reads entries 4 and 5.
        const TPoint Stored = S->Props.HasWrapPolygon() && I < S->Props.WrapPointCount()
                                  ? S->Props.WrapPoint(I)
                                  : TPoint{DefaultWrapPolygon[size_t(I % 4) * 2], DefaultWrapPolygon[size_t(I % 4) * 2 + 1]};
        Info.WrapX = Stored.X;
        Info.WrapY = Stored.Y;
        // A point takes precedence over the segments that meet in it, which would otherwise be
        // within tolerance too.
        return;
    }
    for (int32_t I = N - 1; I >= 0; --I) {
        if (HtSegmentDistance(View, Poly[size_t(I)], Poly[size_t(I) + 1]) > M.SegmentTolerance) continue;
        // Segments are numbered from 1: the one between points 0 and 1 is reported as 1.
        Info.WrapSegment = I + 1;
        // Here the pointer's own place is reported, converted to the units in which the polygon is
        // stored.
        const TPoint U = ViewToShapeUnits(Doc, *S, View, HtPageOrigin(Page));
        Info.WrapX = U.X;
        Info.WrapY = U.Y;
        return;
    }
}

// Whether a view point lies in the band just above a page (white-space toggle).
bool HtInTopBand(const TDoc& Doc, const TPage& Page, TPoint View) {
    const bool WhiteShown = (Options.View.Flags & 0x08) == 0;
    const int32_t Top = Page.PixelRect.Top;
    // The band is 10 pixels high for a page starting at 10 or less with white space shown, else 5.
    // With Top 10 it covers Y 0 to 10, with Top 40 it covers 35 to 40; the page's first pixel row
    // belongs to it.
    const int32_t Reach = WhiteShown && Top <= 10 ? 10 : 5;
    return View.X >= Page.PixelRect.Left && View.X < Page.PixelRect.Right && View.Y >= Top - Reach && View.Y < Top + 1;
}

// Step 3. Returns the page hit; sets the top band flag.
TPage* HtFindPage(TDoc& Doc, TPoint View, TDocHitInfo& Info) {
    const int32_t Count = int32_t(Doc.PageList.size());
    if (Count == 0) return nullptr;
    // The visible pages and one on either side; without a view size every page.
    int32_t First = 0, Last = Count - 1;
    if (Doc.ViewSize.Cy > 0) {
        const int32_t Top = Doc.ScrollOrigin.Y, Bottom = Doc.ScrollOrigin.Y + Doc.ViewSize.Cy;
        // Binary search for the first page whose bottom lies below the top of the visible area. It
        // relies on page bottoms rising with the index. F stays at Count when no page qualifies,
        // and is then clamped to the last page.
        int32_t Lo = 0, Hi = Count - 1, F = Count;
        while (Lo <= Hi) {
            const int32_t Mid = (Lo + Hi) / 2;
            if (Doc.PageList[size_t(Mid)]->PixelRect.Bottom <= Top) Lo = Mid + 1;
            else {
                F = Mid;
                Hi = Mid - 1;
            }
        }
        First = std::min(F, Count - 1);
        Last = First;
        while (Last + 1 < Count && Doc.PageList[size_t(Last + 1)]->PixelRect.Top < Bottom) ++Last;
        // Pages 3 and 4 visible out of ten give a search range of 2 to 5; the clamps keep it
        // within the list.
        First = std::max(0, First - 1);
        Last = std::min(Count - 1, Last + 1);
    }
    const bool PrintLayout = !HtDraftView(Doc);
    const bool Preview = HtPreviewMode(Doc);
    for (int32_t I = First; I <= Last; ++I) {
        TPage* Page = Doc.PageList[size_t(I)];
        if (!Page) continue;
        // Tested before the page itself, because the band includes the page's first pixel row. A
        // hit returns no page, so HitTestDocument skips the page, table and text steps.
        if (PrintLayout && !Preview && HtInTopBand(Doc, *Page, View)) {
            Info.InPageTopBand = true;
            return nullptr;
        }
        const TRect& R = Page->PixelRect;
        // Draft views ignore the horizontal position, so a point beside a page still hits it.
        const bool Hit = PrintLayout ? HtInside(R, View) : (View.Y >= R.Top && View.Y < R.Bottom);
        if (Hit) return Page;
    }
    // A draft view with pages does not miss: a point on none of those searched goes to the last
    // page when it is below the first page's top, otherwise to the first page.
    if (!PrintLayout) {
        TPage* FirstPage = Doc.PageList.front();
        return View.Y > FirstPage->PixelRect.Top ? Doc.PageList.back() : FirstPage;
    }
    return nullptr;
}

bool HtAnchorInStory(TDoc& Doc, const TShape& S) {
    // A shape without an anchor paragraph belongs to no story and cannot be hit.
    if (!S.AnchorPar) return false;
    const TDocRange Story = Doc.GetCurrentStoryRange();
    const int32_t P = S.AnchorPar->Index;
    return P >= Story.Start.Par && P <= Story.End.Par;
}

// Step 4.
void HtPageFurniture(TDoc& Doc, TPage& Page, TPoint View, TDocHitInfo& Info) {
    const THitMetrics& M = HitMetrics();
    TRect Mark;
    // The mark is placed in page pixels, so it is moved by the page's origin to compare with the
    // view point.
    if (PlaceAnchorMark(Page, Mark) && HtInside(HtOffset(Mark, HtPageOrigin(Page)), View)) Info.OnAnchorMarker = true;
    // Runs backwards so that, of overlapping shapes, the later one in the page's list is taken.
    // Shapes anchored outside the story being edited are passed over.
    for (size_t I = Page.Shapes.size(); I-- > 0;) {
        TShape* S = Page.Shapes[I];
        if (!S || S->Deleted || !HtAnchorInStory(Doc, *S)) continue;
        const TRect R = HtShapeViewRect(*S, Page);
        if (!HtInside(R, View)) continue;
        Info.Shape = S;
        // The border band is the ring between the shape's rectangle and this inner one, 3 pixels
        // wide at 96 dpi. A shape too small to have an inside is all band.
        const TRect Inner{R.Left + M.SegmentTolerance, R.Top + M.SegmentTolerance, R.Right - M.SegmentTolerance,
                          R.Bottom - M.SegmentTolerance};
        if (IsShapeSelected(Doc, S) && !HtInside(Inner, View)) Info.OnShapeBorderBand = true;
        break;
    }
    // Handles are searched apart from the shape hit above, since a handle can lie outside its
    // shape or over another one; hence the separate HandleShape.
    for (TShape* S : Doc.ShapeSelection) {
        if (!S || S->Page != &Page) continue;
        std::array<TRect, 8> Rects;
        const uint16_t Set = S->GetHandleRects(Rects);
        uint8_t Hit = 0;
        // Handles count from 1 in the bit set and from 0 in the array: handle 3 is bit 0x08 and
        // Rects[2]. The loop runs to the end, so the highest number wins an overlap.
        for (int32_t H = 1; H <= 8; ++H)
            if ((Set & (1u << H)) && HtInside(HtOffset(Rects[size_t(H - 1)], HtPageOrigin(Page)), View)) Hit = uint8_t(H);
        if (Hit) {
            Info.ShapeHandle = Hit;
            Info.HandleShape = S;
            break;
        }
    }
}

// Step 5.
void HtFindBoxes(TDoc& Doc, TPage& Page, TPoint P, TStorySet Stories, TDocHitInfo& Info) {
    const TStorySet TextStories = StoryBit(stMain) | StoryBit(stFootnotes) | StoryBit(stEndnotes);
    auto InHeaderFooter = [&](const TBox* B) {
        return B && ((Page.HeaderBox && (B == Page.HeaderBox || B->HasAncestor(Page.HeaderBox))) ||
                     (Page.FooterBox && (B == Page.FooterBox || B->HasAncestor(Page.FooterBox))));
    };
    // Three cases follow: the caller names the stories, a header or footer is being edited, or the
    // body is. They differ in which box may supply the text position.
    if (Stories != 0) {
        Info.Box = Page.FindNearestBox(P.X, P.Y, Stories, true);
        Info.LineBox = Page.FindNearestBox(P.X, P.Y, Stories, false);
    } else if (Doc.EditedHeaderFooter) {
        Info.Box = Page.FindNearestBox(P.X, P.Y, 0, true);
        TBox* Shown = nullptr;
        if (Page.HeaderBox && Page.HeaderField == Doc.EditedHeaderFooter) Shown = Page.HeaderBox;
        if (Page.FooterBox && Page.FooterField == Doc.EditedHeaderFooter) Shown = Page.FooterBox;
        // While a header or footer is edited, a point whose nearest box lies outside it gets no
        // LineBox, and so no text position.
        if (Shown && Info.Box && (Info.Box == Shown || Info.Box->HasAncestor(Shown)))
            Info.LineBox = Shown->Lines && !Shown->Lines->empty()
                               ? Shown
                               : Shown->FindNearestBox(P.X - HtBoxOrigin(*Shown).X, P.Y - HtBoxOrigin(*Shown).Y, 0, false);
    } else {
        Info.Box = Page.FindNearestBox(P.X, P.Y, 0, true);
        // With the body being edited, a header or footer box is still reported as Box but offers
        // no line to place a caret in.
        if (!InHeaderFooter(Info.Box)) Info.LineBox = Page.FindNearestBox(P.X, P.Y, TextStories, false);
    }
    // The two searches can settle on unrelated boxes. LineBox must be Box or lie within it, or the
    // text position would belong to a different box than the one reported.
    if (Info.Box && Info.LineBox && Info.LineBox != Info.Box && !Info.LineBox->HasAncestor(Info.Box)) {
        if (Info.Box->Lines && !Info.Box->Lines->empty()) Info.LineBox = Info.Box;
        else {
            // A nested search expects the point relative to the box searched, not to the page.
            const TPoint O = HtBoxOrigin(*Info.Box);
            Info.LineBox = Info.Box->FindNearestBox(P.X - O.X, P.Y - O.Y, Stories, false);
        }
    }
}

// Whether a cell box belongs to its table's first row.
bool HtInFirstRow(const TDoc& Doc, const TCellBox& Cell) {
    if (!Cell.Row || Cell.CellRange.Start.Par < 0) return false;
    TDocRange Table;
    Doc.GetTableRange(Cell.CellRange.Start.Par, Table);
    // The row objects are compared by address: the cell is in the first row when its row is the
    // one at the table's first paragraph.
    return Doc.GetTableRow(Table.Start.Par) == Cell.Row;
}

// Rows by their order in the table: the row's first paragraph.
int32_t HtRowOrder(const TCellBox& Cell) { return Cell.RowRange.Start.Par; }

// Step 6.
void HtCellBands(TDoc& Doc, TPoint P, TDocHitInfo& Info) {
    if (!Info.Box) return;
    Info.CellBox = Info.Box->EnclosingCellBox();
    if (TCellBox* Cell = Info.CellBox) {
        const TRect R = HtBoxRect(*Cell);
        if (Cell->IsCellSelected() && HtInside(R, P)) Info.OverSelection = true;
        if (IsParAccessible(Doc, Cell->CellRange.Start.Par)) {
            const int32_t H = R.Bottom - R.Top;
            // A strip 4 pixels wide just inside the left edge, kept one pixel clear of top and
            // bottom. The max stops a very low cell from giving a negative height.
            if (HtInside(TRect{R.Left + 2, R.Top + 1, R.Left + 6, R.Top + 1 + std::max(0, H - 2)}, P)) Info.InCellBand = true;
            // The column band is 4 pixels high, from one pixel below the cell's top, and exists
            // only in the table's first row.
            if ((Cell->HasFlag(bfCellStart) || Cell->InCellStart()) && HtInFirstRow(Doc, *Cell) &&
                HtInside(TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Top + 5}, P))
                Info.InColumnBand = true;
        }
    }
    // The nearest box is the table itself when the point is in none of its cells; the row band to
    // the left is looked for then.
    if (Info.Box->Kind == bkTableBox) {
        TBox* Table = Info.Box;
        TCellBox* First = nullptr;
        for (TBox* C : Table->Children)
            if (C->Kind == bkCellBox) {
                First = static_cast<TCellBox*>(C);
                break;
            }
        // The first cell stands for the whole table when deciding whether its paragraphs can be
        // reached.
        if (!First || !IsParAccessible(Doc, First->CellRange.Start.Par)) return;
        for (TBox* C : Table->Children) {
            if (C->Kind != bkCellBox || C->HasFlag(bfRowEnd)) continue;
            const TRect R = HtBoxRect(*C);
            // Matches a cell at the point's height that starts more than 5 pixels to the right:
            // with a left edge at 100, X up to 94 counts. CellBox then names that cell.
            if (P.X < R.Left - 5 && P.Y >= R.Top && P.Y < R.Bottom) {
                Info.InRowBand = true;
                Info.CellBox = static_cast<TCellBox*>(C);
                break;
            }
        }
    }
}

// Step 7: the cell borders of the page, last child first.
bool HtCellBorders(TDoc& Doc, TBox& B, TPoint P, TDocHitInfo& Info) {
    // Children go first, so the borders of a table nested in a cell win over those of the
    // enclosing cell.
    for (size_t I = B.Children.size(); I-- > 0;)
        if (HtCellBorders(Doc, *B.Children[I], P, Info)) return true;
    if (B.Kind != bkCellBox || B.HasFlag(bfMergedAway) || B.HasFlag(bfRowEnd)) return false;
    TCellBox& Cell = static_cast<TCellBox&>(B);
    if (!IsParAccessible(Doc, Cell.CellRange.Start.Par)) return false;
    const TRect R = HtBoxRect(Cell);
    const int32_t W = R.Right - R.Left, H = R.Bottom - R.Top;
    // Covers two pixels on either side of the bottom edge. Being tested before the sides, it takes
    // the corners.
    if (HtInside(TRect{R.Left, R.Bottom - 2, R.Right, R.Bottom + 2}, P)) {
        if (!Cell.HasFlag(bfComplete)) return false;
        Info.CellBorder = cbBottom;
        Info.BorderCellBox = &Cell;
        // The distance from pointer to border, positive when the border is lower: bottom 200 and
        // pointer 199 give 1. Adding it to a pointer position gives the border's.
        Info.HandleDY = R.Bottom - P.Y;
        return true;
    }
    // The right border uses the same 4-pixel strip shifted by the cell's width. On an edge shared
    // by two neighbours the later child is asked first, so it is reported as the left border of
    // the cell to its right.
    const TRect Left{R.Left - 2, R.Top + 2, R.Left + 2, R.Top + 2 + std::max(1, H - 4)};
    if (HtInside(HtOffset(Left, TPoint{W, 0}), P)) {
        Info.CellBorder = cbRight;
        Info.HandleDX = R.Right - P.X;
    } else if (HtInside(Left, P)) {
        Info.CellBorder = cbLeft;
        Info.HandleDX = R.Left - P.X;
    } else {
        return false;
    }
    Info.BorderCellBox = &Cell;
    return true;
}

// Searches depth first, so tables nested in cells are found too. The first cell with a valid
// paragraph identifies a table box, and if that is another table the search goes on inside it.
TTableBox* HtTableOnPage(TBox& B, int32_t TablePar) {
    if (B.Kind == bkTableBox) {
        for (TBox* C : B.Children)
            if (C->Kind == bkCellBox && static_cast<TCellBox*>(C)->CellRange.Start.Par >= 0) {
                TDocRange Table;
                B.Doc->GetTableRange(static_cast<TCellBox*>(C)->CellRange.Start.Par, Table);
                if (Table.Start.Par == TablePar) return static_cast<TTableBox*>(&B);
                break;
            }
    }
    for (TBox* C : B.Children)
        if (TTableBox* T = HtTableOnPage(*C, TablePar)) return T;
    return nullptr;
}

TRect HtTableRect(const TTableBox& T) { return HtOffset(T.TablePixelRect, HtBoxOrigin(T)); }

int32_t HtTableFirstPar(const TTableBox& T) {
    for (const TBox* C : T.Children)
        if (C->Kind == bkCellBox) {
            TDocRange Table;
            T.Doc->GetTableRange(static_cast<const TCellBox*>(C)->CellRange.Start.Par, Table);
            return Table.Start.Par;
        }
    return -1;
}

// The cell box of a row on this table box that starts the row on the left.
TCellBox* HtRowFirstCell(TTableBox& T, const TTableRow* Row) {
    TCellBox* Best = nullptr;
    for (TBox* C : T.Children) {
        if (C->Kind != bkCellBox || C->HasFlag(bfRowEnd)) continue;
        TCellBox* Cell = static_cast<TCellBox*>(C);
        if (Cell->Row != Row) continue;
        // Picks the lowest Index, so the order of the children does not matter.
        if (!Best || Cell->Index < Best->Index) Best = Cell;
    }
    return Best;
}

// Step 9.
void HtInsertMarkers(TDoc& Doc, TTableBox& T, TPoint P, TDocHitInfo& Info) {
    const THitMetrics& M = HitMetrics();
    // Row marker at a row's top edge.
    for (size_t I = T.Children.size(); I-- > 0;) {
        TBox* C = T.Children[I];
        // The row-end boxes supply each row's top edge. Only the first one within 3 pixels of the
        // point is considered, whether or not its horizontal test succeeds.
        if (C->Kind != bkCellBox || !C->HasFlag(bfRowEnd)) continue;
        const TRect RowRect = HtBoxRect(*C);
        if (std::abs(RowRect.Top - P.Y) >= 4) continue;
        TCellBox* First = HtRowFirstCell(T, static_cast<TCellBox*>(C)->Row);
        if (!First) break;
        const int32_t X0 = HtBoxRect(*First).Left;
        // Three pixels count: with the row starting at 50 these are 48, 49 and 50.
        if (X0 - 3 < P.X && P.X <= X0) {
            TTableInsertMarker& K = Info.InsertMarker;
            K.Kind = imRow;
            K.RowHit = static_cast<TCellBox*>(C)->Row;
            K.Right = X0;
            K.Left = X0 - M.InsertMarkerSize;
            K.Top = RowRect.Top - M.InsertMarkerSize / 2;
            K.Bottom = RowRect.Top + M.InsertMarkerSize / 2;
            // The marker was placed in page pixels and is moved to view pixels here. It lies left
            // of the row, centred on its top edge.
            K.Left += T.Page ? T.Page->PixelRect.Left : 0;
            K.Right += T.Page ? T.Page->PixelRect.Left : 0;
            K.Top += T.Page ? T.Page->PixelRect.Top : 0;
            K.Bottom += T.Page ? T.Page->PixelRect.Top : 0;
            return;
        }
        break;
    }
    // Row marker below the last row.
    if (T.HasFlag(bfTableEnds)) {
        TCellBox* Last = nullptr;
        for (TBox* C : T.Children) {
            if (C->Kind != bkCellBox || C->HasFlag(bfRowEnd) || C->HasFlag(bfMergedAway)) continue;
            TCellBox* Cell = static_cast<TCellBox*>(C);
            const int32_t Id = HtRowOrder(*Cell);
            const int32_t BestId = Last ? HtRowOrder(*Last) : -1;
            // Finds the lowest row by its first paragraph, then the leftmost cell in it.
            if (!Last || Id > BestId || (Id == BestId && HtBoxRect(*Cell).Left < HtBoxRect(*Last).Left)) Last = Cell;
        }
        if (Last) {
            const TRect R = HtBoxRect(*Last);
            const int32_t X0 = R.Left, Y0 = R.Bottom;
            if (X0 - 3 < P.X && P.X <= X0 && std::abs(P.Y - Y0) < 4) {
                int32_t Extent = 0;
                for (TBox* C : T.Children)
                    if (C->Kind == bkCellBox && !C->HasFlag(bfRowEnd) && static_cast<TCellBox*>(C)->Row == Last->Row)
                        Extent = std::max(Extent, HtBoxRect(*C).Right - X0);
                TTableInsertMarker& K = Info.InsertMarker;
                const TPoint O = T.Page ? HtPageOrigin(*T.Page) : TPoint{0, 0};
                K.Kind = imRow;
                // No row tells a marker below the last row from one at the top edge of an existing
                // row.
                K.RowHit = nullptr;
                K.Right = X0 + O.X;
                K.Left = X0 - M.InsertMarkerSize + O.X;
                K.Top = Y0 - M.InsertMarkerSize / 2 + O.Y;
                K.Bottom = Y0 + M.InsertMarkerSize / 2 + O.Y;
                K.Width = Extent + 2;
                return;
            }
        }
    }
    // Column marker at a boundary on the table's top.
    const TRect TableRect = HtTableRect(T);
    // Column markers need the box that holds the table's start, and a point within 3 pixels of its
    // top.
    if (!T.HasFlag(bfTableStarts) || std::abs(P.Y - TableRect.Top) >= 4) return;
    int32_t TableLeft = INT32_MAX, FirstRowTop = INT32_MAX;
    for (TBox* C : T.Children) {
        if (C->Kind != bkCellBox || C->HasFlag(bfRowEnd)) continue;
        TCellBox* Cell = static_cast<TCellBox*>(C);
        int32_t L = 0, R = 0;
        Cell->GetColumnEdges(L, R);
        if (L == 0x3FFFFFFF) continue;
        const TRect CR = HtBoxRect(*Cell);
        // Each cell yields an estimate of the table's left edge: its own left minus its distance
        // from the row's start. A cell at pixel 196 whose edge is 1440 twips in, drawn as 96
        // pixels, gives 100. The smallest estimate is kept.
        TableLeft = std::min(TableLeft, CR.Left - Doc.TwipsToPixelsX(L - (Cell->Row ? Cell->Row->LeftEdge : 0)));
        if (HtInFirstRow(Doc, *Cell)) FirstRowTop = std::min(FirstRowTop, CR.Top);
    }
    // No cell had a usable edge, so there is nothing to measure the boundaries from.
    if (TableLeft == INT32_MAX) return;
    if (FirstRowTop == INT32_MAX) FirstRowTop = TableRect.Top;
    const int32_t FirstPar = HtTableFirstPar(T);
    if (FirstPar < 0) return;
    const std::vector<int32_t> Bounds = Doc.GetColumnBoundaries(FirstPar, nullptr, true);
    const TTableRow* Row0 = Doc.GetTableRow(FirstPar);
    const int32_t Base = Row0 ? Row0->LeftEdge : 0;
    for (size_t I = Bounds.size(); I-- > 0;) {
        // Boundaries are kept in twips from the first row's left edge, matching the origin that
        // TableLeft stands for.
        const int32_t Boundary = Bounds[I] - Base;
        const int32_t X = TableLeft + Doc.TwipsToPixelsX(Boundary);
        if (std::abs(P.X - X) >= 4) continue;
        TTableInsertMarker& K = Info.InsertMarker;
        const TPoint O = T.Page ? HtPageOrigin(*T.Page) : TPoint{0, 0};
        K.Kind = imColumn;
        K.Boundary = Boundary;
        // The square is centred on the boundary and rests on the top of the first row.
        K.Left = X - M.InsertMarkerSize / 2 + O.X;
        K.Right = K.Left + M.InsertMarkerSize;
        K.Bottom = FirstRowTop + O.Y;
        K.Top = K.Bottom - M.InsertMarkerSize;
        return;
    }
}

// Step 8.
void HtTable(TDoc& Doc, TPage& Page, TPoint P, TDocHitInfo& Info) {
    const THitMetrics& M = HitMetrics();
    TTableBox* Table = nullptr;
    // The table already hovered is tried first, with a margin all round (30 by 15 pixels at 96
    // dpi), so the pointer can leave the table for its handles without losing it.
    if (Doc.HoveredTablePar >= 0 && Doc.HoveredTablePage == Page.Index) {
        if (TTableBox* T = HtTableOnPage(Page, Doc.HoveredTablePar)) {
            const TRect R = HtTableRect(*T);
            if (P.X >= R.Left - M.TableReachX && P.X < R.Right + M.TableReachX && P.Y >= R.Top - M.TableReachY &&
                P.Y < R.Bottom + M.TableReachY)
                Table = T;
        }
    }
    if (!Table && Info.Box) {
        TTableBox* T = Info.Box->Kind == bkTableBox ? static_cast<TTableBox*>(Info.Box) : Info.Box->EnclosingTableBox();
        if (T) {
            const TRect R = HtTableRect(*T);
            // A table reached through the box found is limited only sideways, since that box
            // already came from the nearest-box search.
            if (P.X >= R.Left - M.TableReachX && P.X < R.Right + M.TableReachX) Table = T;
        }
    }
    if (!Table) return;
    Info.TableBox = Table;
    const TPoint O = HtBoxOrigin(*Table);
    const TRect R = HtTableRect(*Table);
    // The handle rectangles are relative to the table's box, so they are moved to page pixels
    // first. Draft views report no move handle.
    if (Table->HasFlag(bfTableStarts) && HtInside(HtOffset(Table->MoveHandleRect, O), P)) {
        if (!HtDraftView(Doc)) {
            Info.OnTableMoveHandle = true;
            // Offsets from the pointer to the table's top-left corner: left 100 and pointer 92
            // give 8. The size handle below measures to the bottom-right corner instead.
            Info.HandleDX = R.Left - P.X;
            Info.HandleDY = R.Top - P.Y;
        }
    }
    if (Table->HasFlag(bfTableEnds) && HtInside(HtOffset(Table->ResizeHandleRect, O), P)) {
        Info.OnTableSizeHandle = true;
        Info.HandleDX = R.Right - P.X;
        Info.HandleDY = R.Bottom - P.Y;
    }
    // The move handle suppresses the insert markers; the size handle does not.
    if (!Info.OnTableMoveHandle) HtInsertMarkers(Doc, *Table, P, Info);
}

// The line of the box to search: the last whose top is at or above Y, else the first.
TLine* HtLineAtY(TDoc& Doc, TBox& Box, int32_t Y) {
    // The caller must have checked that the box has lines.
    const std::vector<TLine*>& Lines = *Box.Lines;
    TLine* First = nullptr;
    for (TLine* L : Lines)
        if (L) {
            First = L;
            break;
        }
    // Relies on line tops rising with the index. With tops at 0, 20 and 40, Y = 25 gives the line
    // at 20. Empty entries are skipped.
    for (size_t I = Lines.size(); I-- > 0;) {
        TLine* L = Lines[I];
        if (L && Doc.TwipsToPixelsY(L->Top) <= Y) return L;
    }
    return First;
}

TLine* HtPreviousInBox(TBox& Box, const TLine* Line) {
    const std::vector<TLine*>& Lines = *Box.Lines;
    // Starts just before the line's own place in the box; a negative or zero BoxIndex leaves
    // nothing to search.
    for (size_t I = size_t(std::max(0, Line->BoxIndex)); I-- > 0;)
        if (Lines[I]) return Lines[I];
    return nullptr;
}

// K counts characters from the start of the line, not of the paragraph.
int32_t HtBoundaryX(TDoc& Doc, TLine& Line, int32_t K) { return Doc.ZoomScale(Line.OffsetToX(K)); }

// Whether the point lies right of a position's boundary on the line (the first
// position of a field counts only then).
bool HtRightOfBoundary(TDoc& Doc, const TDocHitInfo& Info, int32_t Target, const TDocPos& Pos) {
    TLine* L = Info.Line;
    // Without a line, or in another paragraph, there is no boundary to compare with, so the
    // position is accepted.
    if (!L || Pos.Par != L->Par->Index) return true;
    return Target > HtBoundaryX(Doc, *L, Pos.Offset - L->StartOffset);
}

TField* HtFieldAt(TDoc& Doc, const TDocHitInfo& Info, int32_t Target, const TDocPos& Pos, uint8_t Type, uint8_t Kind) {
    TDocRange Range;
    TField* F = Doc.FindFieldAt(Pos, &Range, Type, Kind);
    // Pos is the nearest boundary, so a point just left of a field can yield the field's start.
    // Such a point is rejected because it is not over the field yet.
    if (F && SamePos(Range.Start, Pos) && !HtRightOfBoundary(Doc, Info, Target, Pos)) return nullptr;
    return F;
}

// Step 10 and 11: the text position on a line.
void HtTextPosition(TDoc& Doc, TBox& Box, TLine* L, TPoint P, bool CaretMode, int32_t& Target, TDocHitInfo& Info) {
    const THitMetrics& M = HitMetrics();
    const TPoint O = HtBoxOrigin(Box);
    const int32_t X = P.X - O.X;
    // Y is already free of the top inset, while X keeps the left one until XInLine is set; the
    // comparisons in between therefore add Inset.
    const int32_t Y = P.Y - O.Y - Box.PixelInsets.Top;
    if (!CaretMode) {
        L = HtLineAtY(Doc, Box, Y);
        if (!L) return;
        const int32_t Inset = Box.PixelInsets.Left;
        // A point left of the previous line's end belongs to that line rather than to one with
        // this flag.
        if (L->HasFlag(lfHiddenSectionBreak)) {
            if (TLine* Prev = HtPreviousInBox(Box, L))
                if (X < Doc.ZoomScale(Prev->OffsetToX(Prev->Length)) + Inset) L = Prev;
        }
        // Pieces of one text row share a height, so the search by Y lands on a late one. Walking
        // back picks the piece by X: with right limits 100 and 300, X = 80 moves to the first
        // piece and X = 150 stays on the second.
        while (L->HasFlag(lfRowPiece) && !L->HasFlag(lfFirstPiece)) {
            TLine* Prev = HtPreviousInBox(Box, L);
            if (!Prev || X > Doc.TwipsToPixelsX(Prev->RightLimit) + Inset) break;
            L = Prev;
        }
    }
    Info.Line = L;
    TPar& Par = *L->Par;
    Info.Pos.Par = Par.Index;
    Info.Pos.Line = L->Index;
    Info.XInLine = X - Box.PixelInsets.Left;
    const int32_t Start = HtBoundaryX(Doc, *L, 0), End = HtBoundaryX(Doc, *L, L->Length);
    const int32_t LineTop = Doc.TwipsToPixelsY(L->Top);
    // Target is the point held within the line's text. InTextWidth stays false on either side, so
    // callers can tell a clamped position from a direct hit.
    if (Info.XInLine > End) {
        Target = End;
    } else if (Info.XInLine < Start) {
        Target = Start;
        const bool Label = L->ShowsListLabel();
        // The bar begins nearer to the text when a list label stands there. Points between the bar
        // and the text start count as neither.
        const int32_t Bar = Label ? M.SelectionBarWidth / 2 : M.SelectionBarWidth;
        if (Info.XInLine < Start - Bar) {
            Info.InSelectionBar = true;
            int32_t LabelWidth = 0;
            if (Label && Par.NumberPar && !Par.NumberPar->Lines.empty()) {
                LabelWidth = Doc.TwipsToPixelsX(Par.NumberPar->Lines.front()->MeasuredWidth());
                // The label occupies its measured width directly left of the text.
                if (Info.XInLine > Start - LabelWidth) Info.OverListLabel = true;
            }
            // The collapse marker's zone lies left of the label. With text at 0, a label of 30 and
            // a margin of 9, it runs from -47 to -30. InSelectionBar stays set as well.
            if (!Info.OverListLabel && L->StartsParagraphText() && Doc.CanCollapsePar(Par.Index) &&
                Info.XInLine > Start - LabelWidth - 2 * M.CollapseMarkerMargin)
                Info.OnCollapseMarker = true;
        }
    } else {
        Target = Info.XInLine;
        Info.InTextWidth = true;
    }
    // Caret mode has no pointer to measure, so the caret counts as being on the text.
    if (CaretMode) {
        Info.InTextHeight = true;
        Info.InTextWidth = true;
    } else {
        Info.InTextHeight = Y - LineTop >= 0 && Y - LineTop <= L->PixelHeight();
    }
    // J becomes the first character boundary at or right of Target, or the line's length. In caret
    // mode it is the caret's offset, held within the line.
    int32_t J = 0;
    if (CaretMode) {
        J = std::clamp(Doc.Caret.Offset - L->StartOffset, 0, L->Length);
    } else {
        while (J < L->Length && HtBoundaryX(Doc, *L, J) < Target) ++J;
    }
    const int32_t Xj = HtBoundaryX(Doc, *L, J);
    Info.CharPos = TDocPos{Par.Index, L->StartOffset + J, Info.Pos.Page, L->Index};
    // CharPos is the character under the point, Pos the nearest boundary. With boundaries at 0, 10
    // and 20, Target 13 gives J = 2 and both 1; Target 17 gives CharPos 1 but Pos 2.
    if (!CaretMode && J > 0 && Target < Xj) --Info.CharPos.Offset;
    Info.Pos.Offset = L->StartOffset + J;
    if (!CaretMode && J > 0) {
        const int32_t Xp = HtBoundaryX(Doc, *L, J - 1);
        // The comparison is strict, so a point exactly halfway goes to the right boundary.
        if (Target - Xp < Xj - Target) --Info.Pos.Offset;
    }
    if (CaretMode) {
        // Replaces the computed positions with the caret itself.
        Info.Pos = Doc.Caret;
        Info.CharPos = Doc.Caret;
        Info.OverSelection = Doc.HasSelection();
    } else if (Info.InTextHeight && Info.InTextWidth && Doc.PosInSelection(Info.CharPos) && !Doc.Switch(dsMarginSelection)) {
        // A selected range that begins in this paragraph at or after the line's end
        // does not make the line's text "over the selection".
        bool Any = false;
        const TCompoundFragment& S = *Doc.Selection;
        for (int32_t I = 0; I < S.RangeCount() && !Any; ++I) {
            const TDocRange& R = *S.GetRange(I);
            Any = !(R.Start.Par == Par.Index && R.Start.Offset >= L->EndOffset());
        }
        Info.OverSelection = Any;
    }
    // The word is looked up from the character left of J, or the line's first one. A space there
    // means no word, marked by the unset offset.
    const int32_t WordOffset = J == 0 ? L->StartOffset : L->StartOffset + J - 1;
    Info.WordPos = TDocPos{Par.Index, WordOffset, Info.Pos.Page, L->Index};
    if (Par.CharAt(WordOffset) == ' ') Info.WordPos.Offset = UnsetInt32;
    Info.UrlSpan = Doc.UrlAt(Info.Pos);
    // A position right at the end of the address is no longer in it.
    Info.InUrl = Info.InTextHeight && Info.InTextWidth && Info.UrlSpan.Count > 0 &&
                 Info.Pos.Offset < Info.UrlSpan.Pos.Offset + Info.UrlSpan.Count;

    // Inline object.
    const int32_t CharOffset = Info.CharPos.Offset;
    const int32_t CharLeft = HtBoundaryX(Doc, *L, CharOffset - L->StartOffset);
    // The point must be strictly right of the object's left edge; caret mode needs only the
    // character.
    Info.OnObject = Info.InTextHeight && Info.InTextWidth && Par.CharAt(CharOffset) == tcObject &&
                    (CaretMode || Target > CharLeft);
    if (!Info.OnObject) return;
    Info.ObjectShape = Doc.ShapeAtPos(Info.CharPos);
    if (!Info.ObjectShape) return;
    TShape& S = *Info.ObjectShape;
    int32_t Sx = 100, Sy = 100;
    S.GetScale(Sx, Sy);
    const TSize Natural = S.NaturalPixelSize();
    // Scale first, zoom second: 200 pixels at 50 percent make 100, and a zoom of 200 percent makes
    // 200.
    const int32_t W = Doc.ZoomScale(MulDiv(Natural.Cx, Sx, 100));
    const int32_t H = Doc.ZoomScale(MulDiv(Natural.Cy, Sy, 100));
    const TCharFormat F = Doc.GetCharFormatAt(Info.CharPos);
    // Points to twips: a raise of 3 becomes 60. An unset format counts as none.
    const int32_t Offset = F[csOffset] == UnsetInt32 ? 0 : F[csOffset] * 20;
    const int32_t Base = Doc.ZoomScale(FromLayoutUnitsByZoom(L->AboveBase, &Doc) + TwipsToPixels(L->SpaceAbove()));
    const TPoint PageO = Box.Page ? HtPageOrigin(*Box.Page) : TPoint{0, 0};
    const int32_t Left = O.X + Box.PixelInsets.Left + CharLeft + PageO.X;
    // The object's bottom sits on the line's base, and a positive offset lifts it.
    const int32_t Top = O.Y + Box.PixelInsets.Top + LineTop + Base - H - Doc.TwipsToPixelsY(Offset) + PageO.Y;
    Info.ObjectRect = TRect{Left, Top, Left + W, Top + H};
    // Handles belong only to a lone selected object that can be resized, and the next check makes
    // sure it is the one under the point.
    if (CaretMode || !Info.OverSelection || !Doc.SelectionIsSingleObject() || S.Props.FitToPage || S.IsHorizontalRule()) return;
    if (Doc.ShapeAtPos(Doc.Selection->GetRange(0)->Start) != &S) return;
    const int32_t Hs = M.HandleSize;
    const TRect& R = Info.ObjectRect;
    // The handles lie inside the object's edges: for a width of 100 from 0 and a size of 8 they
    // start at 0, 46 and 92.
    const std::array<int32_t, 3> Xs{R.Left, R.Left + (R.Right - R.Left) / 2 - Hs / 2, R.Right - Hs};
    const std::array<int32_t, 3> Ys{R.Top, R.Top + (R.Bottom - R.Top) / 2 - Hs / 2, R.Bottom - Hs};
    // Handle n: column and row of its drawn square.
    static constexpr std::array<std::array<uint8_t, 2>, 8> Place{{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}};
    const TPoint View{P.X + PageO.X, P.Y + PageO.Y};
    int32_t BestDistance = INT32_MAX;
    for (int32_t K = 0; K < 8; ++K) {
        const int32_t Hx = Xs[Place[size_t(K)][0]], Hy = Ys[Place[size_t(K)][1]];
        // Each handle reacts half its size beyond its square on all sides, so on a small object
        // several can match.
        const TRect Reach{Hx - Hs / 2, Hy - Hs / 2, Hx + Hs + Hs / 2, Hy + Hs + Hs / 2};
        if (!HtInside(Reach, View)) continue;
        const int32_t D = std::abs(View.X - (Hx + Hs / 2)) + std::abs(View.Y - (Hy + Hs / 2));
        // The nearest centre wins, measured as horizontal plus vertical distance; a tie goes to
        // the later handle.
        if (D <= BestDistance) {
            BestDistance = D;
            Info.ObjectHandle = uint8_t(K + 1);
        }
    }
}

// Step 12.
void HtFieldsAndHeadings(TDoc& Doc, int32_t Target, bool AltHeld, TDocHitInfo& Info) {
    if (Info.InTextHeight && Info.Line) {
        TPar& Par = *Info.Line->Par;
        const int32_t Level = GetParFormatField(Par.ParFormat, paOutlineLevel);
        // A heading needs only the line's height, so it is also found from the margin. Levels 0 to
        // 8 count, in the main story and outside tables.
        if (Doc.StoryOfPar(Par.Index) == stMain && Level >= 0 && Level < 9 && !Doc.IsTablePar(Par.Index)) Info.HeadingPar = &Par;
        if (Info.InTextWidth) {
            Info.Field = HtFieldAt(Doc, Info, Target, Info.Pos, 255, fkField);
            Info.HyperlinkField = HtFieldAt(Doc, Info, Target, Info.Pos, ftHyperlink, fkField);
            Info.NoteTextField = HtFieldAt(Doc, Info, Target, Info.Pos, 255, fkNoteText);
            // WordPos looks at the character on the left, so a note mark is found just after it as
            // well; next to a space the plain position is used.
            const TDocPos At = Info.WordPos.Offset == UnsetInt32 ? Info.Pos : Info.WordPos;
            Info.NoteRefField = HtFieldAt(Doc, Info, Target, At, 255, fkNoteRef);
            const int32_t Story = Doc.StoryOfPar(Par.Index);
            if (Story == stFootnotes || Story == stEndnotes) Info.NoteMarkField = HtFieldAt(Doc, Info, Target, At, 255, fkNoteNumber);
        }
        // Runs after the text step because text over a shape behind it takes the hit. The border
        // band of a selected shape, or Alt, keeps the shape.
        if (Info.InTextWidth && Info.Shape && IsBehindText(GeometryOf(*Info.Shape), Doc.ViewMode) && !Info.OnShapeBorderBand && !AltHeld)
            Info.Shape = nullptr;
    }
    // A shape whose anchor paragraph is fully selected counts as part of the selection, even where
    // the point is on no text.
    if (Info.Shape && Info.Shape->AnchorPar && Doc.ParWhollySelected(Info.Shape->AnchorPar->Index)) {
        Info.OverSelection = true;
        Info.CharPos = Info.Pos;
    }
}

} // namespace

TPoint ViewToShapeUnits(const TDoc& Doc, const TShape& Shape, TPoint View, TPoint PageOrigin) {
    const int32_t Zoom = Doc.Zoom > 0 ? Doc.Zoom : 100;
    // The zoom is folded into the resolution: 96 dpi at 150 percent is 144, so 144 pixels make
    // 1440 twips. The max guards the divisions below against zero.
    const int32_t Dpi = GetScreenInfo().PixelsPerInchX * Zoom / 100;
    const int32_t Xt = MulDiv(View.X - PageOrigin.X, 1440, std::max(1, Dpi));
    const int32_t Yt = MulDiv(View.Y - PageOrigin.Y, 1440, std::max(1, Dpi));
    const TRect& R = Shape.PageRect;
    const int32_t W = std::max(1, R.Right - R.Left), H = std::max(1, R.Bottom - R.Top);
    // PageRect's left and top edges map to 0, its right and bottom to WrapPolygonExtent. Points
    // outside the shape give negative or larger values.
    return TPoint{MulDiv(Xt - R.Left, WrapPolygonExtent, W), MulDiv(Yt - R.Top, WrapPolygonExtent, H)};
}

TPage* PageAtViewPoint(TDoc& Doc, TPoint View) {
    TDocHitInfo Scratch;
    // The band flag goes to a scratch record, so a point in a page's top band simply yields null.
    return HtFindPage(Doc, View, Scratch);
}

bool HitTestDocument(TDoc& Doc, TPoint View, TDocHitInfo& Info, TStorySet Stories, const THitTestContext& Context) {
    // Cleared first so that nothing from an earlier test remains when no page is hit.
    Info = TDocHitInfo{};
    // Must come before the wrap points are tested, or a shape whose wrapping has changed would
    // still offer them.
    HtDropStaleWrapShape(Doc);
    HtWrapPoints(Doc, View, Info);

    int32_t Target = 0;
    if (Context.CaretMode) {
        TPar* Par = Doc.Par(Doc.Caret.Par);
        // The caret's line number is held within the lines the paragraph has now; a paragraph with
        // none takes the fallback below.
        TLine* L = Par && !Par->Lines.empty() ? Par->Lines[size_t(std::clamp(Doc.Caret.Line, 0, Par->LineCount() - 1))] : nullptr;
        if (L && L->Box) {
            Info.Page = L->Box->Page;
            Info.Pos.Page = Info.Page ? Info.Page->Index : -1;
            Info.Box = L->Box;
            Info.LineBox = L->Box;
            const TPoint Origin = HtBoxOrigin(*L->Box);
            // The box's origin is passed as the point, as the caret decides the position.
            // Furniture, cell and table steps are left out in this mode.
            HtTextPosition(Doc, *L->Box, L, Origin, true, Target, Info);
            HtFieldsAndHeadings(Doc, Target, Context.AltHeld, Info);
        } else {
            // The caret has no laid-out line, so only its position and the selection state can be
            // given.
            Info.Pos = Doc.Caret;
            Info.CharPos = Doc.Caret;
            Info.OverSelection = Doc.HasSelection();
            Info.InTextHeight = true;
        }
    } else if (TPage* Page = HtFindPage(Doc, View, Info)) {
        Info.Page = Page;
        Info.Pos.Page = Page->Index;
        // While a header or footer is edited, shapes and handles react only on the page where that
        // editing takes place.
        const bool FurnitureHere = !Doc.EditedHeaderFooter || Doc.HeaderFooterEditPage == Page->Index;
        if (FurnitureHere) HtPageFurniture(Doc, *Page, View, Info);
        const TPoint P{View.X - Page->PixelRect.Left, View.Y - Page->PixelRect.Top};
        HtFindBoxes(Doc, *Page, P, Stories, Info);
        HtCellBands(Doc, P, Info);
        // The page is the root of the box tree here. The result is not needed, as the border found
        // is already in Info.
        HtCellBorders(Doc, *Page, P, Info);
        HtTable(Doc, *Page, P, Info);
        // The text step reads the box's lines without checking. When it is skipped Info.Line stays
        // null, and the step after it finds no fields or headings.
        if (Info.LineBox && Info.LineBox->Lines && !Info.LineBox->Lines->empty()) {
            HtTextPosition(Doc, *Info.LineBox, nullptr, P, false, Target, Info);
        }
        HtFieldsAndHeadings(Doc, Target, Context.AltHeld, Info);
    }
    Info.OutsideSpotlight = Doc.SpotlightActive() && (!Info.HasPos() || Info.Pos.Page < 0 || !Info.InTextHeight);
    // The result tells whether the point falls outside the active spotlight, not whether something
    // was hit; that must be read from Info.
    return Info.OutsideSpotlight;
}

} // namespace qv
