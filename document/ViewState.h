#pragma once
// The records of a document's view state: the zoom with its fit mode, the anchor
// that keeps a point of the view in place while the zoom changes, and the largest
// page sizes over the sections that begin a page.
#include "platform/Types.h"

#include <cstdint>

namespace qv {

enum TViewMode : uint8_t { vmPrintLayout = 0, vmDraft = 1, vmDraftWrapped = 2 };

enum TFitMode : uint8_t { fmNone = 0, fmPageWidth = 1, fmTextWidth = 2, fmWholePage = 3, fmTwoPages = 4 };

constexpr int32_t MinZoomPercent = 10;
constexpr int32_t MaxZoomPercent = 500;

struct TZoomSettings {
    int32_t Zoom = 0;
    uint8_t FitMode = 0;
};

// A window point (pixels) that should show the same document point after a zoom
// change. The document point is in view pixels at the old zoom, relative to the
// page's rectangle when a page is named (Page 0x80000000: none).
struct TZoomAnchor {
    TPoint WindowPoint;
    int32_t Page = UnsetInt32;
    TPoint DocPoint;
};

// The zoom-by-a-step request (the Magnifying Glass, the zoom keys): in or out,
// the point to keep under the mouse, and the step in percent.
struct TZoomStepParams {
    uint8_t ZoomIn = 1;
    TZoomAnchor Anchor{};
    int32_t Step = 25;
};

struct TMaxPageSizes {
    int32_t PageWidth = 0;              // twips
    int32_t PageWidthLessMargins = 0;   // twips
    int32_t PageHeight = 0;             // twips
    int32_t PixelWidth = 0;             // screen pixels at 100 %
    int32_t PixelHeight = 0;
    int32_t ZoomedWidth = 0;            // pixels at the effective zoom
    int32_t ZoomedHeight = 0;
    int32_t TextWidth = 0;              // twips
};

} // namespace qv
