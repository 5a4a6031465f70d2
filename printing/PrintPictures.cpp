/*
 * Loads the printing dialogs' picture resources and composes them in memory. The loader turns a
 * failure into a null image, and the builders pass that on, so callers test for null instead of
 * catching exceptions. Two-sided illustrations are layered at their original size and scaled only
 * at the end, while envelope pictures are cut unscaled from one strip that is kept after the first
 * call.
 */
#include "printing/PrintPictures.h"

#include "foundation/Pictures.h"
#include "foundation/Units.h"

#include <string>

namespace qv {

QImage LoadPrintPicture(const char* Name) {
    QImage Image;
    try {
        const TResourceData Data = GetResourceData(Name, "PNG");
        Image.loadFromData(Data.Data, int(Data.Size), "PNG");
    } catch (const std::exception&) {
        return QImage();
    }
    // One opaque 32-bit format lets the keyed drawing compare and write whole pixel values.
    return Image.isNull() ? Image : Image.convertToFormat(QImage::Format_RGB32);
}

void DrawKeyedPicture(QImage& Target, int X, int Y, const QImage& Overlay) {
    if (Overlay.isNull() || Target.isNull()) return;
    const QRgb Key = Overlay.pixel(Overlay.width() - 1, Overlay.height() - 1);
    for (int Row = 0; Row < Overlay.height(); ++Row) {
        const int Ty = Y + Row;
        // Clipping row by row and column by column lets X and Y be negative, as when an overlay is
        // larger than its base.
        if (Ty < 0 || Ty >= Target.height()) continue;
        for (int Column = 0; Column < Overlay.width(); ++Column) {
            const int Tx = X + Column;
            if (Tx < 0 || Tx >= Target.width()) continue;
            const QRgb Pixel = Overlay.pixel(Column, Row);
            if (Pixel != Key) Target.setPixel(Tx, Ty, Pixel);
        }
    }
}

QImage BuildDuplexPicture(uint32_t Bits, bool Scaled) {
    using namespace DuplexPicture;
    QImage Picture = LoadPrintPicture((Bits & (OutputText | OutputStack)) ? "DPLXMAIN2" : "DPLXMAIN1");
    if (Picture.isNull()) return Picture;
    // Bits 2 and 4 (value 20), for example, put DPLX3 and then DPLX5 on DPLXMAIN1; where overlays
    // meet, the higher bit covers the lower.
    for (int Bit = 0; Bit <= 6; ++Bit) {
        if (!(Bits & (1u << Bit))) continue;
        const QImage Overlay = LoadPrintPicture(("DPLX" + std::to_string(Bit + 1)).c_str());
        if (Overlay.isNull()) continue;
        if (Bit == 5 || Bit == 6) DrawKeyedPicture(Picture, 1, 1, Overlay);
        else DrawKeyedPicture(Picture, Picture.width() - Overlay.width(), Picture.height() - Overlay.height(), Overlay);
    }
    if (!Scaled) return Picture;
    return Picture.scaled(ScaleToUIFont(Picture.width()), ScaleToUIFont(Picture.height()), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
}

QImage LoadScaledBitmap(const char* Name) {
    const QImage Picture = LoadPrintPicture(Name);
    if (Picture.isNull()) return Picture;
    return Picture.scaled(ScaleToUIFont(Picture.width()), ScaleToUIFont(Picture.height()), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
}

QImage EnvelopeFeedPicture(int32_t Index) {
    // Loaded once, so a strip that failed to load stays null for later calls too.
    static const QImage Strip = LoadPrintPicture("ENVFEED");
    if (Strip.isNull() || Index < 0 || Index >= 12) return QImage();
    // Whole-number division: a strip 485 wide gives pictures of 40, picture 11 starts at 440 and
    // the last 5 columns go unused.
    const int Width = Strip.width() / 12;
    return Strip.copy(Index * Width, 0, Width, Strip.height());
}

} // namespace qv
