#pragma once
// Painting the document view: the visible pages composed in an off-screen bitmap,
// then the highlight overlays blended over them. Also the one-page render that
// previews, tools and tests use.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "layout/Painting.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>

namespace qv {

class TServiceBitmap;
class TPage;
class TGdiBitmap;

// The blend of one overlay colour C over a pixel channel v: for a dark colour
// min(255, C + (255 - v)), for a light one max(0, C - (255 - v) x 2 / 3).
uint8_t BlendOverlayChannel(uint8_t C, uint8_t V, bool Dark);

// Blends the regions of a paint into the bitmap: the selection and the cells in
// the "Selection" colour, then the locked ranges (diagonal stripes), the word
// occurrences and the find hits (a checkerboard) in its lightened form. Patterns
// are fixed to the document: Scroll is the bitmap's origin in document space.
// With HoverOutline the selection is also outlined (2 x 2 pixels, "Ruler new tab
// position") right after its blend, as a blinking hover preview shows it.
void BlendOverlays(TServiceBitmap& Bitmap, TViewPaint& Paint, TPoint Scroll, bool LockedShown, bool OccurrencesShown,
                   bool FindHitsShown, bool HoverOutline = false);

// The fragments of the overlay passes after the selection, as this paint shows
// them: the locked ranges (not in print preview), the other occurrences of the
// selected word (the selected one left out) and the find hits, each only while
// the document shows it. Fills Paint.PassFragments; the fragments live in Sources.
struct TOverlaySources {
    TPooledFragment Occurrences;
    TPooledFragment Hits;
    bool Shown[OverlayPassCount] = {};
};
void PrepareOverlaySources(TDoc& Doc, TViewPaint& Paint, TOverlaySources& Sources);

// Paints one page as the view shows it (page background, the page's boxes, its
// one-pixel frame and the overlays) into a bitmap with the page's top-left
// corner at (X, Y).
void RenderPage(TDoc& Doc, TPage& Page, TServiceBitmap& Bitmap, int32_t X, int32_t Y);

// Paints the visible pages of the document's view (TDoc::Paint): into the shared
// off-screen bitmap, or straight into a foreign context. A paint asked for while
// another runs is dropped.
void PaintDocView(TDoc& Doc, TDeviceContext* Foreign, const TCompoundFragment* Fragment, const TRegion* UpdateRegion);
bool ViewPaintingInProgress();
// The idle handler's step: repaints the document when its scheduled repaint is due.
bool RunDueRepaint(TDoc& Doc, uint32_t Now);

// Writes the bitmap as a PNG file (RGB); false when it cannot be written.
bool SaveBitmapAsPng(TGdiBitmap& Bitmap, const std::string& FileName);

} // namespace qv
