#pragma once
// Geometry of floating shapes: the rectangle on the page where layout places a
// shape (from its stored rectangle and its position references) and back, the
// wrap kind in effect, wrap distances and sides, and the contour rectangles of
// tight and through wrapping.
//
// The geometry works on TShapeGeometry, the plain set of values it reads and
// writes, so that it does not depend on how the shape record stores them;
// GeometryOf and StoreGeometry are the only places that know the record.
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace qv {

class TBox;
class TPage;
class TShapeProps;
struct TPageParams;

enum TWrapKind : int32_t { wkInline = 0, wkTopBottom = 1, wkSquare = 2, wkNone = 3, wkTight = 4, wkThrough = 5 };

struct TShapeGeometry {
    TRect Stored{};               // stored rectangle, relative to the references
    TRect PageRect{};             // on the page, twips
    int32_t PosH = 0, PosV = 0;   // alignment: 0 absolute, 1 left/top, 2 centre, 3 right/bottom, 4 inside, 5 outside
    int32_t PosRelH = 2, PosRelV = 2;
    int32_t WrapKind = 0;
    int32_t WrapSide = 0;         // 0 both, 1 left only, 2 right only, 3 largest side
    int32_t DistLeft = 114305, DistRight = 114305, DistTop = 0, DistBottom = 0;   // EMU
    bool BehindDocument = false;
    std::vector<TPoint> Polygon;  // points in 0..21600 of the shape's size; the shape's own when it has one
    uint8_t DraftAlignment = 0;   // chosen for the draft views: 1 left, 2 centre, 3 right
    bool OnPage = false;          // pagination placed it
    // Contour rectangles of tight and through wrapping, 8-twip units relative to
    // the top-left corner; valid with RectsCached.
    std::vector<TRect> WrapRects;
    bool RectsCached = false;

    bool HasOwnPolygon() const;
};

// Where a shape is anchored, as the rectangle conversions need it.
struct TShapeAnchor {
    const TBox* Box = nullptr;    // the anchor box (its page gives page size, margins and index)
    const TPar* Par = nullptr;    // the anchor paragraph
    bool InTable = false;
    uint8_t ViewMode = 0;         // 0 print layout, 1 draft, 2 draft wrap to window
    int32_t DraftWidth = 0;       // text width of the draft (wrap to window) view
};

int32_t EffectiveWrapKind(const TShapeGeometry& G, uint8_t ViewMode);
bool IsBehindText(const TShapeGeometry& G, uint8_t ViewMode);
// Moves the page rectangle by Delta when the shape is not yet on a page and is
// positioned relative to its paragraph or line.
void OffsetVertically(TShapeGeometry& G, int32_t Delta);
// Resolves inside and outside references for the page index of the anchor box.
void ResolveInsideOutside(const TShapeGeometry& G, const TShapeAnchor& Anchor, int32_t& RelH, int32_t& RelV);
// The stored rectangle to the page. LineTop 0x80000000: the top of the anchor
// paragraph's first line on the anchor's page.
void RelativeToPageRect(TShapeGeometry& G, const TRect& Stored, const TShapeAnchor& Anchor, TRect& Out, int32_t LineTop);
// After the user moved the shape: the page rectangle back to a stored one (the
// alignment is absolute by then). Returns the vertical offset subtracted for a
// paragraph or line reference.
int32_t PageToRelativeRect(TShapeGeometry& G, const TRect& Page, const TShapeAnchor& Anchor, TRect& Out, int32_t LineTop);
TRect GetWrapBounds(const TShapeGeometry& G);
void ApplyWrapDistances(const TShapeGeometry& G, TRect& Rect, int32_t PageWidth, uint8_t ViewMode);
// Fills G.WrapRects (unless cached) and returns their count.
int32_t GetWrapRects(TShapeGeometry& G, uint8_t ViewMode);
// The wrap polygon in pixels of a pixel rectangle, closed (first point again).
// DragIndex < 0 inserts DragPoint at -DragIndex, >= 0 replaces that point;
// INT32_MIN for no drag.
std::vector<TPoint> GetWrapPolygonPixels(const TShapeGeometry& G, const TRect& PixelRect, uint8_t ViewMode,
                                         int32_t DragIndex = INT32_MIN, TPoint DragPoint = {});

// Left and right margins of a page by its index (mirrored margins swap on odd indexes).
void SideMarginsOfPage(const TPageParams& Params, int32_t PageIndex, int32_t& Left, int32_t& Right);

// ---- The shape record as layout reads it ---------------------------------------
TShapeGeometry GeometryOf(const TShape& Shape);
// The same from a set of properties (a working copy) and a page rectangle.
TShapeGeometry GeometryOfProps(const TShapeProps& Props, const TRect& PageRect);
TRect ShapePageRect(const TShape& Shape);
int32_t ShapeEffectiveWrapKind(const TShape& Shape);
// The line holding the anchor, nil when the anchor paragraph has no lines.
TLine* ShapeAnchorLine(const TShape& Shape);
bool ShapeIsLaidOut(const TShape& Shape);
void OffsetShapeVertically(TShape& Shape, int32_t Delta);
// A shape whose rectangle is still relative to its layout box moves to page coordinates.
void ShapeToPageCoordinates(TShape& Shape, const TPage& Page);

// Pixel size of the table move and resize handles (set by the view at start-up).
extern int32_t TableHandlePixels;
inline int32_t TableHandleSize() { return TableHandlePixels; }

} // namespace qv
