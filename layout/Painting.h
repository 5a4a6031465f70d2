#pragma once
// What the painters of the document view share: the state of the paint that is
// running (the regions the line and page painters report their overlay
// rectangles into, the update region, the bitmap that takes direct pixel
// writes), the view options they read, and the small drawing helpers they have in
// common. A paint is program-wide and never nested, so there is one current paint.
#include "document/Forward.h"
#include "platform/Gdi.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

class TServiceBitmap;
class TColorPalette;

// Overlay passes: the selection, the locked ranges, the other occurrences of the
// selected word, the find hits.
enum TOverlayPass : int32_t { opSelection = 0, opLocked = 1, opOccurrences = 2, opFindHits = 3, OverlayPassCount = 4 };

struct TViewPaint {
    TDoc* Doc = nullptr;
    // Where the painters draw: the bitmap whose context is the target takes the
    // direct pixel writes; none means a foreign context (GDI fills only).
    TServiceBitmap* Bitmap = nullptr;
    // Pixels of the target that need painting; null: everything.
    const TRegion* UpdateRegion = nullptr;
    TRegion Overlays[OverlayPassCount];
    TRegion Cells;          // selected table cells and objects
    TRegion Painted;        // what a fragment paint painted
    bool FragmentPaint = false;
    int32_t Pass = opSelection;      // the region AddSelectionRect fills
    // What the passes after the selection collect from: the locked ranges, the
    // other occurrences of the selected word, the find hits. Null: the pass is off
    // in this paint.
    const TCompoundFragment* PassFragments[OverlayPassCount] = {};
    // A clip rectangle for paragraph boxes (a cell being painted); Left 0x80000000: none.
    TRect ParClip{UnsetInt32, 0, 0, 0};
};

// The paint that is running; null outside painting.
TViewPaint* CurrentViewPaint();

// Makes a paint current for its lifetime (the previous one comes back after).
class TViewPaintScope {
public:
    explicit TViewPaintScope(TViewPaint& Paint);
    ~TViewPaintScope();
    TViewPaintScope(const TViewPaintScope&) = delete;
    TViewPaintScope& operator=(const TViewPaintScope&) = delete;

private:
    TViewPaint* FPrevious;
};

// Adds a rectangle (target pixels) to the current pass's overlay region.
void AddSelectionRect(TDoc& Doc, const TRect& Rect);

// Whether the document is drawn straight into a foreign context for a preview
// or for printing: no overlays, no marks, GDI fills.
bool IsPreviewDocument(const TDoc& Doc);
// The bitmap of the current paint when it is the target, else null.
TServiceBitmap* PaintBitmapFor(const TDeviceContext& Dc);

// View options as painting reads them.
bool FormattingMarksShown(const TDoc& Doc);
// "SpecSymbTypesEx" bits: 1 tab arrows, 2 spaces, 4 paragraph marks, 8 optional
// hyphens, 0x10 bookmark brackets, 0x20 note-mark frames, 0x40 field markers.
bool MarkKindShown(const TDoc& Doc, uint8_t Kind);

// The current palette of the colour manager (made on first use).
TColorPalette& PaintPalette();

// A solid fill of the target: into the bitmap's pixels when the target is the
// bitmap of the paint, else with a brush on the context.
void PaintFill(TDeviceContext& Dc, const TRect& Rect, TColor Color);
// Inverts the pixels of a rectangle of the target.
void PaintInvert(TDeviceContext& Dc, const TRect& Rect);

// The channels of a colour lightened for overlays: max(208, c + (255 - c) / 3).
TColor LightenOverlayColor(TColor Color);

} // namespace qv
