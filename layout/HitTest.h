#pragma once
// Hit testing of document points: what lies under a point of the document view.
// One pass over the laid-out pages fills one record with every fact a mouse
// handler, a hint, the context menu or the zoom tool may need: the nearest caret
// position and the character touched, the line's box, the selection bar, the
// selection, list labels, links, fields, notes, inline and floating objects with
// their handles, wrap polygon points, table handles, selection bands, cell borders
// and insert markers. Callers decide by these facts alone and never walk the
// layout themselves.
//
// The test reads the pagination that exists (it never paginates), the selection,
// the hovered table and the edited header or footer; it changes nothing but a
// stale wrap-point editing shape, which it forgets.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "document/InsertMarker.h"
#include "layout/Box.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

class TTableBox;
class TCellBox;
class TPage;

// Screen-size constants of the hit test, given at 96 dpi and scaled once by the
// screen's resolution (values marked odd are raised by one when even).
struct THitMetrics {
    int32_t HandleSize = 8;
    int32_t WrapPointSize = 7;
    int32_t SelectionBarWidth = 8;
    int32_t CollapseMarkerMargin = 9;   // odd
    int32_t InsertMarkerSize = 20;
    int32_t SegmentTolerance = 3;
    int32_t TableReachX = 30;
    int32_t TableReachY = 15;
    int32_t DragThreshold = 2;
};
// The constants at the screen's resolution (computed on first use).
const THitMetrics& HitMetrics();
// Scales a 96-dpi value by the screen's resolution (integer division).
int32_t ScaleToScreen(int32_t Value);

// Cell border codes of TDocHitInfo::CellBorder.
enum TCellBorderHit : uint8_t { cbNone = 0, cbLeft = 4, cbRight = 5, cbBottom = 7 };

struct TDocHitInfo {
    TBox* Box = nullptr;               // innermost box nearest to the point on the hit page
    TBox* LineBox = nullptr;           // the box of lines in which the position was searched
    TDocPos Pos{UnsetInt32, 0, -1, 0}; // nearest caret position; Page -1: no page
    TPar* HeadingPar = nullptr;        // main-text heading under the point, outside tables
    bool InSelectionBar = false;
    bool OverSelection = false;
    bool InUrl = false;
    bool OnObject = false;
    int32_t XInLine = 0;               // pixels from the left padding of the line's box
    TDocPos WordPos{};                 // the character before Pos; Offset UnsetInt32 for a space
    TDocSpan UrlSpan{};
    bool InTextHeight = false;
    bool InTextWidth = false;
    uint8_t ObjectHandle = 0;          // 1-8 on the selected inline picture
    bool OverListLabel = false;
    TShape* ObjectShape = nullptr;     // the inline object touched
    TDocPos CharPos{UnsetInt32, 0, 0, 0};   // the character containing the point
    TRect ObjectRect{};                // view pixels
    bool OnCollapseMarker = false;
    bool InPageTopBand = false;
    bool OnTableMoveHandle = false;
    bool OnTableSizeHandle = false;
    TTableBox* TableBox = nullptr;
    bool InCellBand = false;
    bool InColumnBand = false;
    bool InRowBand = false;
    uint8_t CellBorder = cbNone;
    bool OutsideSpotlight = false;
    bool OnAnchorMarker = false;
    uint8_t ShapeHandle = 0;           // 1-8 on a selected floating shape
    TShape* HandleShape = nullptr;
    int32_t HandleDX = 0, HandleDY = 0;
    TCellBox* CellBox = nullptr;
    TCellBox* BorderCellBox = nullptr;
    TTableInsertMarker InsertMarker{};
    TField* NoteRefField = nullptr;
    TField* NoteMarkField = nullptr;
    TField* NoteTextField = nullptr;
    TField* Field = nullptr;
    TField* HyperlinkField = nullptr;
    TShape* Shape = nullptr;           // floating shape under the point
    int32_t WrapPoint = -1;
    int32_t WrapSegment = 0;           // edge index + 1
    int32_t WrapX = 0, WrapY = 0;      // shape units 0..21600

    // Internal to the test (kept for callers that want to know): the point was on
    // the border band of the selected floating shape.
    bool OnShapeBorderBand = false;
    TLine* Line = nullptr;             // the line of the position
    TPage* Page = nullptr;             // the page hit

    bool HasPos() const { return Pos.Par != UnsetInt32; }
};

// What the window adds to a hit test.
struct THitTestContext {
    bool CaretMode = false;   // report the caret instead of the point's text
    bool AltHeld = false;     // clicks inside shapes behind the text go to the shape
};

// The test itself (TDocForm.HitTest without the conversion from client pixels):
// View is a point in document-view pixels. An empty story set means any story.
// Returns OutsideSpotlight.
bool HitTestDocument(TDoc& Doc, TPoint View, TDocHitInfo& Info, TStorySet Stories, const THitTestContext& Context);

// A client point of the view into the coordinates of the shape whose wrap points
// are edited (0..21600 across the shape); PageOrigin is the shape's page's
// top-left corner in view pixels.
TPoint ViewToShapeUnits(const TDoc& Doc, const TShape& Shape, TPoint View, TPoint PageOrigin);

// Whether a paragraph can take the caret in the document's current editing mode.
bool IsParAccessible(const TDoc& Doc, int32_t ParIndex);

// Whether the shape is one of the document's selected shapes.
bool IsShapeSelected(const TDoc& Doc, const TShape* Shape);

// The page of the document that holds a view point (the visible pages and one on
// either side are searched); nullptr in the gray area of print layout.
TPage* PageAtViewPoint(TDoc& Doc, TPoint View);

} // namespace qv
