/*
 * Keeps a pointer to the one running paint, which TViewPaintScope sets and puts back, so painters
 * reach its regions and bitmap without being handed them. Selection rectangles collect in the
 * overlay region of the current pass; with no scope alive they are dropped. Fills go into the
 * pixels of a bitmap when the target is that bitmap's own context, else through a brush on the
 * context.
 */
#include "layout/Painting.h"

#include "document/Doc.h"
#include "foundation/Colors.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "layout/HoverPreview.h"
#include "layout/LineLayout.h"

#include <algorithm>

namespace qv {

namespace {
TViewPaint* ActiveViewPaint = nullptr;
}

TViewPaint* CurrentViewPaint() { return ActiveViewPaint; }

TViewPaintScope::TViewPaintScope(TViewPaint& Paint) : FPrevious(ActiveViewPaint) { ActiveViewPaint = &Paint; }

TViewPaintScope::~TViewPaintScope() { ActiveViewPaint = FPrevious; }

void AddSelectionRect(TDoc& Doc, const TRect& Rect) {
    TViewPaint* P = ActiveViewPaint;
    if (!P || P->Doc != &Doc || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
    // Pass indexes Overlays, so a value out of range is brought back to the first or last region.
    const int32_t Pass = std::clamp(P->Pass, 0, OverlayPassCount - 1);
    // While a hover preview blinks its frame the selection stands 2 pixels wider.
    TRect R = Rect;
    if (Pass == opSelection && HoverFrameShown(Doc)) {
        R.Left -= 2;
        R.Top -= 2;
        R.Right += 2;
        R.Bottom += 2;
    }
    AddRectToRegion(R, P->Overlays[Pass]);
}

bool IsPreviewDocument(const TDoc& Doc) { return Doc.Switch(dsPreviewOnly); }

// Contexts are matched by address: the running paint's bitmap comes first, then the program-wide
// service bitmap.
TServiceBitmap* PaintBitmapFor(const TDeviceContext& Dc) {
    TViewPaint* P = ActiveViewPaint;
    if (P && P->Bitmap && &P->Bitmap->DC == &Dc) return P->Bitmap;
    if (ServiceBitmap && &ServiceBitmap->DC == &Dc) return ServiceBitmap;
    return nullptr;
}

bool FormattingMarksShown(const TDoc& Doc) { return (Options.View.Flags & 0x40) != 0 && !Doc.PrintPreview; }

bool MarkKindShown(const TDoc& Doc, uint8_t Kind) {
    return FormattingMarksShown(Doc) && (Options.View.SpecSymbTypesEx & Kind) != 0;
}

TColorPalette& PaintPalette() {
    EnsureLayoutGraphics();
    return *ColorManager().Current;
}

void PaintFill(TDeviceContext& Dc, const TRect& Rect, TColor Color) {
    if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
    if (TServiceBitmap* B = PaintBitmapFor(Dc)) {
        // Direct writes see nothing of the context's queued drawing: finish it first.
        Dc.Flush();
        B->FillRect(Rect, Color);
        return;
    }
    Dc.FillRect(Rect, SolidBrush(Color));
}

void PaintInvert(TDeviceContext& Dc, const TRect& Rect) {
    if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
    Dc.InvertRect(Rect);
}

TColor LightenOverlayColor(TColor Color) {
    // The floor keeps dark colours pale: channel 0 gives 85 and is raised to 208, while channel
    // 200 gives 200 + 18 = 218.
    auto L = [](int C) { return uint8_t(std::max(208, C + (255 - C) / 3)); };
    return RGB(L(GetRValue(Color)), L(GetGValue(Color)), L(GetBValue(Color)));
}

} // namespace qv
