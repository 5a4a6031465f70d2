#pragma once
// What the view draws over the pages besides their content: the move and resize
// handles of the table under the mouse pointer, the anchor mark beside the
// paragraph that holds the selected floating shapes, and the wrap polygon of the
// one selected shape with its vertex handles.
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

class TPage;
class TTableBox;
class TServiceBitmap;
class TDeviceContext;

// The handles of the hovered table (the document's HoveredTablePar, which the
// mouse-move handler keeps; the view cache's HoveredTable when that is unset) on
// this page, at the page origin: in Print Layout the move handle of the piece that
// starts the table (red, a bar with two ticks, outlined), the outline of the resize
// handle of the piece that ends it, and the insert overlay below.
void PaintTableHandles(TPage& Page, TDeviceContext& Dc, int32_t X, int32_t Y);

// The insert overlay of the hovered table on the page where the mouse shows its
// insert marker (the document's HoveredInsertMarker, document-space pixels): the
// marker filled with the page colour, outlined twice and marked with a plus sign;
// for a row, a double bar along its top edge over the row's cells; for a column,
// double bars beside every cell whose edge is the marker's boundary.
void PaintTableInsertOverlay(TPage& Page, const TTableBox& Table, TServiceBitmap& Bitmap, int32_t X, int32_t Y);

// Pixel size of the anchor mark at 96 dpi.
constexpr int32_t AnchorMarkWidth = 14;
constexpr int32_t AnchorMarkHeight = 16;

// A floating shape's rectangle on its page in twips: the page's own rectangle for
// a header/footer shape when the page keeps one, else the shape's page rectangle.
TRect ShapeTwipsOnPage(const TPage& Page, const TShape& Shape);

// Places the anchor mark of the selected shapes on this page (TPage.PlaceAnchorMark):
// when all selected shapes are on the page and share one anchor paragraph (or
// DraggedAnchor, the paragraph a shape drag on this page points at, is given) and
// no header/footer of another page is edited. Out is in the page's pixels. The
// rectangle is also kept in the document's view cache for hit testing (empty when
// there is no mark).
bool PlaceAnchorMark(TPage& Page, TRect& Out, const TPar* DraggedAnchor = nullptr);
// Draws the anchor symbol into Rect of the target by inverting its strokes.
void DrawAnchorSymbol(TDeviceContext& Dc, const TRect& Rect);
// The page painter's last step: the mark of PlaceAnchorMark at the page origin.
void PaintAnchorMark(TPage& Page, TDeviceContext& Dc, int32_t X, int32_t Y);

// The wrap polygon of the one selected shape, when it is the active shape, wraps
// tight or through and print preview is off: a dotted red outline with a square
// handle on each vertex, drawn over the composed view (window pixels).
void PaintSelectedWrapPolygon(TDoc& Doc, TServiceBitmap& Bitmap);

} // namespace qv
