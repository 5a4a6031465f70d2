// The window's side of scrolling the document view: the painted view moves by the
// scrolled distance and only the strip it uncovers is painted.
#include "layout/DocForm.h"

#include "document/Doc.h"
#include "foundation/FontManager.h"
#include "foundation/ServiceBitmap.h"
#include "layout/DocView.h"
#include "platform/GdiQt.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace qv {

void TDocForm::ScrollViewPixels(int32_t Dx, int32_t Dy) {
    const bool Usable = CanServeInput() && !FViewStale && !FViewImage.isNull() && FViewImage.width() == ViewWidth &&
                        FViewImage.height() == ViewHeight && std::abs(Dx) < ViewWidth && std::abs(Dy) < ViewHeight &&
                        (Dx == 0 || Dy == 0) &&   // one strip is uncovered, not two
                        !Doc->Switch(dsHoldPainting) && !ViewPaintingInProgress();
    if (!Usable) {
        InvalidateView();
        return;
    }
    if (!ServiceBitmap) CreateSharedGraphics();
    if (!ServiceBitmap) {
        InvalidateView();
        return;
    }
    // The uncovered strip, in view pixels.
    TRect Strip{0, 0, ViewWidth, ViewHeight};
    if (Dy > 0) Strip.Bottom = Dy;
    else if (Dy < 0) Strip.Top = ViewHeight + Dy;
    if (Dx > 0) Strip.Right = Dx;
    else if (Dx < 0) Strip.Left = ViewWidth + Dx;
    // The painted view moves in its own pixels: a new image of the view's size
    // for every scroll step was mapped from the system afresh.
    if (!ShiftImagePixels(FViewImage, Dx, Dy)) {
        InvalidateView();
        return;
    }
    Doc->ViewSize = TSize{ViewWidth, ViewHeight};
    const TRegion Uncovered(Strip);
    PaintDocView(*Doc, nullptr, nullptr, &Uncovered);
    if (!ServiceBitmap->DIB) {
        InvalidateView();
        return;
    }
    {
        QPainter P(&FViewImage);
        P.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect Source(Strip.Left, Strip.Top, Strip.Right - Strip.Left, Strip.Bottom - Strip.Top);
        P.drawImage(Source.topLeft(), BitmapImage(*ServiceBitmap->DIB), Source);
    }
    update();
}

} // namespace qv
