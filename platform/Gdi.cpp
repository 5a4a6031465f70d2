// The drawing half of the device-context layer: bitmaps as QImages, regions as
// QRegions, and a device context that keeps its own state (objects, colours,
// mapping, clip) and applies it to a QPainter that stays open on the selected
// bitmap until someone needs the pixels.
#include "platform/Gdi.h"
#include "platform/Dib.h"
#include "platform/GdiQt.h"
#include "platform/Screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <set>

namespace qv {

namespace {

// Holds the contexts whose own painter is open on a bitmap: Begin adds the owner, End takes it out
// again, and GdiFlush walks the set to close them. As a static inside the function, it exists from
// the first call, whatever the order in which other statics are set up.
std::set<TDeviceContext*>& PaintingContexts() {
    static std::set<TDeviceContext*> Contexts;
    return Contexts;
}

QColor ToQColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// Coordinates from files can be anything: device coordinates are kept well inside
// what the rasteriser and QRect arithmetic take.
constexpr double CoordLimit = double(1 << 28);
// NaN and infinities become 0. That test has to come first, because clamping a NaN gives a NaN and
// converting one to int is undefined. Halves round away from zero, so 2.5 gives 3 and -2.5 gives
// -3, and the largest result is 268435456.
int ClampCoord(double V) { return std::isfinite(V) ? int(std::clamp(std::round(V), -CoordLimit, CoordLimit)) : 0; }
// Meant for sums already formed in 64 bits: a total past either end of the 32-bit range sticks at
// that end instead of wrapping to the other sign.
int32_t Saturate(int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }
// The rectangle as a QRectF, its size worked out without overflow.
QRectF RectF(const TRect& R) {
    // The first operand of each subtraction is a double, so a rectangle from -2000000000 to
    // 2000000000 gets its true width of 4000000000, which a 32-bit integer could not hold.
    return QRectF(double(R.Left), double(R.Top), double(R.Right) - R.Left, double(R.Bottom) - R.Top);
}
QRect ClampedRect(const TRect& R) {
    // QRect built from two points includes its bottom right corner, while a TRect ends before
    // Right and Bottom, hence the -1: Left 10 and Right 20 cover pixels 10 to 19, a width of 10.
    return QRect(QPoint(ClampCoord(R.Left), ClampCoord(R.Top)), QPoint(ClampCoord(R.Right) - 1, ClampCoord(R.Bottom) - 1));
}

// Depths without a case of their own, such as 4 and 16, get the 32-bit format. The 24-bit format
// stores blue first, which lets the DIB conversions below copy whole rows without swapping
// channels.
QImage::Format FormatForDepth(int32_t Bits) {
    switch (Bits) {
    case 1: return QImage::Format_Mono;
    case 8: return QImage::Format_Indexed8;
    case 24: return QImage::Format_BGR888;
    default: return QImage::Format_RGB32;
    }
}

// The way back from FormatForDepth, though not an exact inverse: both 24-bit byte orders give 24
// and both 1-bit orders give 1, and a format without a case counts as 32.
int32_t DepthOf(const QImage& Image) {
    switch (Image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8: return 8;
    case QImage::Format_BGR888:
    case QImage::Format_RGB888: return 24;
    default: return 32;
    }
}

// Makes the blank image behind a new or resized bitmap. Negative sizes count as 0, and a zero size
// gives a null QImage, which is returned before any colour table is set. The default tables are
// black and white for 1 bit and a grey ramp for 8 bits.
QImage MakeImage(int32_t Width, int32_t Height, int32_t Bits) {
    QImage Image(std::max(Width, 0), std::max(Height, 0), FormatForDepth(Bits));
    if (Image.isNull()) return Image;
    if (Bits == 1) Image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    if (Bits == 8) {
        QList<QRgb> Gray;
        for (int I = 0; I < 256; ++I) Gray.append(qRgb(I, I, I));
        Image.setColorTable(Gray);
    }
    // For indexed images the fill value is a table index, and index 0 is black in both default
    // tables. For the others it is a pixel value, black with the top byte set as the 32-bit format
    // expects.
    Image.fill(Bits <= 8 ? 0u : 0xFF000000u);
    return Image;
}

// Result bits of a ternary raster operation for whole pixels: for each of the
// eight combinations of pattern, source and destination bits, the code says
// whether the result bit is set.
inline uint32_t Rop3(uint8_t Code, uint32_t P, uint32_t S, uint32_t D) {
    // The common codes are answered directly, since this runs once for each pixel of a blit; the
    // loop below gives the same results for them, just more slowly.
    switch (Code) {
    case 0xCC: return S;
    case 0xF0: return P;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0x66: return S ^ D;
    case 0x5A: return P ^ D;
    case 0x88: return S & D;
    case 0xEE: return S | D;
    case 0x55: return ~D;
    case 0x33: return ~S;
    default: break;
    }
    uint32_t R = 0;
    for (int I = 0; I < 8; ++I) {
        if (!(Code & (1 << I))) continue;
        uint32_t Pm = (I & 4) ? P : ~P, Sm = (I & 2) ? S : ~S, Dm = (I & 1) ? D : ~D;
        R |= Pm & Sm & Dm;
    }
    return R;
}

// The cases with the source bit set are bits 2, 3, 6 and 7 of the code; shifted by two they line
// up with those where it is clear. If both halves agree, the source makes no difference. For 0xCC
// the halves are 0x33 and 0, so it does; for 0x5A both are 0x12, so it does not.
bool RopUsesSource(uint8_t Code) { return ((Code >> 2) & 0x33) != (Code & 0x33); }
// The same test for the pattern, which splits the code into its high and low nibble: 0xF0 compares
// 15 with 0 and depends on the pattern, 0x55 compares 5 with 5 and does not.
bool RopUsesPattern(uint8_t Code) { return ((Code >> 4) & 0x0F) != (Code & 0x0F); }

// The pen or brush plays the source. R2_COPYPEN falls to the default and simply paints over.
// R2_NOP ends there as well, but MakePen and MakeBrush then hand out an empty pen or brush, so
// that nothing is drawn.
QPainter::CompositionMode CompositionForRop2(int32_t Rop2) {
    switch (Rop2) {
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MASKPEN: return QPainter::RasterOp_SourceAndDestination;
    case R2_MERGEPEN: return QPainter::RasterOp_SourceOrDestination;
    case R2_NOTCOPYPEN: return QPainter::RasterOp_NotSource;
    case R2_NOTMERGEPEN: return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_NOTMASKPEN: return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKNOTPEN: return QPainter::RasterOp_NotSourceAndDestination;
    case R2_MASKPENNOT: return QPainter::RasterOp_SourceAndNotDestination;
    case R2_MERGENOTPEN: return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case R2_BLACK: return QPainter::RasterOp_ClearDestination;
    case R2_WHITE: return QPainter::RasterOp_SetDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// The angle in degrees, counter-clockwise from the positive X axis, as QPainterPath counts arcs. Y
// grows downwards here, so it is negated: a point straight above the centre gives 90. Results run
// from -180 to 180.
double AngleOf(const QPointF& Centre, TPoint P) {
    return std::atan2(-(double(P.Y) - Centre.y()), double(P.X) - Centre.x()) * 180.0 / M_PI;
}

} // namespace

// ---------------------------------------------------------------------------
// Bitmaps

TGdiBitmap::TGdiBitmap(int32_t Width, int32_t Height, int32_t BitsPerPixel) : FImpl(std::make_unique<TImpl>()) {
    // The functions below that build a bitmap from other pixels pass a size of 0, 0 and put their
    // own image in place of the null one made here.
    FImpl->Image = MakeImage(Width, Height, BitsPerPixel);
}

TGdiBitmap::~TGdiBitmap() {
    // A painter open on the image must end before the image goes. Flushing also makes the context
    // clear its pointer to this bitmap's painting state and leave the set of painting contexts.
    if (FImpl->Painting) FImpl->Painting->Flush();
}

int32_t TGdiBitmap::Width() const { return FImpl->Image.width(); }
int32_t TGdiBitmap::Height() const { return FImpl->Image.height(); }
// The answer can change during a bitmap's life: drawing on it through a device context converts an
// indexed or 24-bit image to 32 bits, after which this gives 32.
int32_t TGdiBitmap::BitsPerPixel() const { return DepthOf(FImpl->Image); }
int32_t TGdiBitmap::BytesPerLine() const { return int32_t(FImpl->Image.bytesPerLine()); }

// Going through BitmapImage closes a painter that is still drawing on the bitmap. The pointer
// holds until the image is replaced, as SetSize, SetBitsPerPixel or a first drawing operation may
// do, so it should be fetched anew after such calls.
uint8_t* TGdiBitmap::Bits() { return BitmapImage(*this).bits(); }
const uint8_t* TGdiBitmap::ConstBits() const { return BitmapImage(*this).constBits(); }

// Row 0 is the top row. A row outside the image gives a null pointer, which the caller has to test
// for.
uint8_t* TGdiBitmap::ScanLine(int32_t Row) {
    QImage& Image = BitmapImage(*this);
    if (Row < 0 || Row >= Image.height()) return nullptr;
    return Image.scanLine(Row);
}

// Bitmaps without a colour table give an empty vector.
std::vector<TColor> TGdiBitmap::Palette() const {
    std::vector<TColor> Colors;
    for (QRgb C : FImpl->Image.colorTable()) Colors.push_back(RGB(uint8_t(qRed(C)), uint8_t(qGreen(C)), uint8_t(qBlue(C))));
    return Colors;
}

// Replaces the colour table and leaves the pixel indexes alone, so the picture changes colour at
// once. For 24-bit and 32-bit bitmaps the call has no effect.
void TGdiBitmap::SetPalette(const std::vector<TColor>& Colors) {
    QImage& Image = BitmapImage(*this);
    if (Image.format() != QImage::Format_Indexed8 && Image.format() != QImage::Format_Mono) return;
    QList<QRgb> Table;
    for (TColor C : Colors) Table.append(qRgb(GetRValue(C), GetGValue(C), GetBValue(C)));
    Image.setColorTable(Table);
}

// Points outside the bitmap give 0, the same value as black; TDeviceContext::GetPixel reports them
// as CLR_INVALID instead. For indexed images the colour comes from the table.
TColor TGdiBitmap::GetPixel(int32_t X, int32_t Y) const {
    const QImage& Image = BitmapImage(*this);
    if (X < 0 || Y < 0 || X >= Image.width() || Y >= Image.height()) return 0;
    QRgb C = Image.pixel(X, Y);
    return RGB(uint8_t(qRed(C)), uint8_t(qGreen(C)), uint8_t(qBlue(C)));
}

void TGdiBitmap::Fill(TColor Color) {
    QImage& Image = BitmapImage(*this);
    if (Image.format() == QImage::Format_Indexed8 || Image.format() == QImage::Format_Mono) {
        // The nearest palette entry.
        int Best = 0, BestDistance = 1 << 30;
        const auto Table = Image.colorTable();
        for (int I = 0; I < Table.size(); ++I) {
            // The distance is the sum of the three channel differences, at most 765, so the first
            // entry beats the starting value. Equal distances keep the lower index, and an empty
            // table leaves index 0. With black and white, the colour (200, 0, 0) is 200 from black
            // and 565 from white and becomes black.
            int D = std::abs(qRed(Table[I]) - GetRValue(Color)) + std::abs(qGreen(Table[I]) - GetGValue(Color)) +
                    std::abs(qBlue(Table[I]) - GetBValue(Color));
            if (D < BestDistance) {
                BestDistance = D;
                Best = I;
            }
        }
        Image.fill(uint(Best));
    } else {
        Image.fill(ToQColor(Color));
    }
}

// Keeps the top left part of the picture: rows are copied from the top, as many as both sizes
// have, and new rows below stay black. The depth and the colour table carry over. If either size
// is zero its stride is 0, so the loop copies nothing.
void TGdiBitmap::SetSize(int32_t Width, int32_t Height) {
    QImage& Image = BitmapImage(*this);
    if (Width == Image.width() && Height == Image.height()) return;
    QImage New = MakeImage(Width, Height, DepthOf(Image));
    if (Image.format() == QImage::Format_Indexed8 || Image.format() == QImage::Format_Mono)
        New.setColorTable(Image.colorTable());
    int32_t Rows = std::min(Height, Image.height());
    int32_t Bytes = int32_t(std::min(New.bytesPerLine(), Image.bytesPerLine()));
    for (int32_t Y = 0; Y < Rows && Bytes > 0; ++Y) std::memcpy(New.scanLine(Y), Image.constScanLine(Y), size_t(Bytes));
    Image = New;
}

void TGdiBitmap::SetBitsPerPixel(int32_t BitsPerPixel) {
    QImage& Image = BitmapImage(*this);
    if (DepthOf(Image) == BitsPerPixel) return;
    QImage::Format F = FormatForDepth(BitsPerPixel);
    // When reducing to a palette, the flags ask for the nearest colour instead of a dither
    // pattern, so flat areas stay flat. A depth of 4 or 16 leads to the 32-bit format here too.
    Image = Image.convertToFormat(F, BitsPerPixel <= 8 ? Qt::ThresholdDither | Qt::AvoidDither : Qt::AutoColor);
}

HBITMAP TGdiBitmap::Copy() const {
    auto B = std::make_shared<TGdiBitmap>(0, 0, 32);
    // QImage::copy makes a deep copy, colour table included, so drawing on either bitmap later
    // leaves the other as it is.
    B->FImpl->Image = BitmapImage(*this).copy();
    return B;
}

// The gateway to a bitmap's pixels. A context keeps its QPainter open on this very QImage between
// calls, and it must be closed before anyone reads, replaces or converts the image. The reference
// is to the bitmap's own image, and the next drawing call may open a painter on it again.
QImage& BitmapImage(TGdiBitmap& Bitmap) {
    if (Bitmap.Impl().Painting) Bitmap.Impl().Painting->Flush();
    return Bitmap.Impl().Image;
}

const QImage& BitmapImage(const TGdiBitmap& Bitmap) {
    // Reading flushes too. The call goes through the context recorded in the bitmap, so it is
    // possible although the bitmap itself is const here.
    if (Bitmap.Impl().Painting) Bitmap.Impl().Painting->Flush();
    return Bitmap.Impl().Image;
}

void CopyImagePixels(const QImage& Source, int32_t Width, int32_t Height, QImage& Target) {
    // The direct row copy needs whole-byte pixels without a colour table and an area that lies
    // inside the source. QImage::copy serves the other cases, since it takes the colour table
    // along and fills what lies beyond the source.
    const bool Whole = Width <= Source.width() && Height <= Source.height() && Source.depth() % 8 == 0 &&
                       Source.format() != QImage::Format_Indexed8;
    if (!Whole || Width <= 0 || Height <= 0) {
        Target = Source.copy(0, 0, Width, Height);
        return;
    }
    // Target keeps its buffer when size and format already match, which saves an allocation for
    // callers that copy the same size again and again.
    if (Target.width() != Width || Target.height() != Height || Target.format() != Source.format())
        Target = QImage(Width, Height, Source.format());
    // Copying rows moves pixels and nothing else, and a reused target may still carry other
    // values, so the resolution data is set each time.
    Target.setDevicePixelRatio(Source.devicePixelRatio());
    Target.setDotsPerMeterX(Source.dotsPerMeterX());
    Target.setDotsPerMeterY(Source.dotsPerMeterY());
    // The bytes that hold pixels, without the padding at the end of a row: 10 pixels of 32 bits
    // make 40.
    const size_t Bytes = size_t(Width) * size_t(Source.depth() / 8);
    for (int32_t Y = 0; Y < Height; ++Y) std::memcpy(Target.scanLine(Y), Source.constScanLine(Y), Bytes);
}

// Moves the picture inside its own buffer, to the right and down for positive distances. The strip
// that becomes free keeps its old pixels, so the caller has to paint it. False means that nothing
// was moved: the image is null, its pixels are smaller than a byte, or the shift would leave
// nothing of it.
bool ShiftImagePixels(QImage& Image, int32_t Dx, int32_t Dy) {
    const int32_t Width = Image.width(), Height = Image.height();
    if (Image.isNull() || Image.depth() % 8 != 0 || std::abs(Dx) >= Width || std::abs(Dy) >= Height) return false;
    const size_t Pixel = size_t(Image.depth() / 8);
    const size_t Bytes = size_t(Width - std::abs(Dx)) * Pixel;
    // One of the two offsets is zero. With a width of 100, 4 bytes a pixel and Dx = -30, each row
    // copies 280 bytes from byte 120 to byte 0. In a purely sideways shift source and target
    // overlap within the row, hence memmove.
    const size_t From = size_t(std::max(0, -Dx)) * Pixel, To = size_t(std::max(0, Dx)) * Pixel;
    // Rows moving down are taken from the bottom up, so that none is overwritten before it is read.
    const auto Move = [&](int32_t Y) { std::memmove(Image.scanLine(Y) + To, Image.constScanLine(Y - Dy) + From, Bytes); };
    // With 10 rows and Dy = 2, rows 9 down to 2 take theirs from rows 7 to 0. With Dy = -2, rows 0
    // to 7 take from 2 to 9, and going downwards is then the order that reads each row before it
    // is overwritten.
    if (Dy > 0)
        for (int32_t Y = Height - 1; Y >= Dy; --Y) Move(Y);
    else
        for (int32_t Y = 0; Y < Height + Dy; ++Y) Move(Y);
    return true;
}

// Brings any QImage into one of the four formats that MakeImage uses. Images with an alpha channel
// end in the default case and lose it; DibToGdiBitmap is the way to keep one.
HBITMAP BitmapFromImage(const QImage& Image) {
    auto B = std::make_shared<TGdiBitmap>(0, 0, 32);
    QImage& Target = B->Impl().Image;
    switch (Image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_BGR888:
    case QImage::Format_RGB32: Target = Image; break;
    case QImage::Format_MonoLSB: Target = Image.convertToFormat(QImage::Format_Mono); break;
    case QImage::Format_RGB888: Target = Image.convertToFormat(QImage::Format_BGR888); break;
    default: Target = Image.convertToFormat(QImage::Format_RGB32); break;
    }
    // The assignments above may merely share the caller's pixel data. Detaching gives the bitmap a
    // buffer of its own right away, independent of the memory behind the argument.
    Target.detach();
    return B;
}

// When the DIB is empty or holds fewer bytes than its size calls for, the result is a bitmap with
// a null image, not a null pointer. The size test comes first because the loop below reads full
// rows.
HBITMAP DibToGdiBitmap(const TDib& Dib) {
    auto B = std::make_shared<TGdiBitmap>(0, 0, 32);
    if (Dib.Empty() || Dib.Bits.size() < size_t(Dib.Stride()) * size_t(Dib.Height)) return B;
    // A 4-bit DIB becomes an 8-bit image with one index per byte, as QImage has no 4-bit format.
    // The alpha flag picks the format with an alpha channel for 32-bit data.
    QImage::Format F = Dib.BitsPerPixel == 1   ? QImage::Format_Mono
                       : Dib.BitsPerPixel <= 8 ? QImage::Format_Indexed8
                       : Dib.BitsPerPixel == 24 ? QImage::Format_BGR888
                       : Dib.HasAlpha           ? QImage::Format_ARGB32
                                                : QImage::Format_RGB32;
    QImage Image(Dib.Width, Dib.Height, F);
    if (Image.isNull()) return B;
    if (Dib.BitsPerPixel <= 8) {
        QList<QRgb> Table;
        // The table gets an entry for each index the depth can express, 16 for 4 bits, so an index
        // beyond a short palette shows as black. The top byte is set because Qt reads it as
        // opacity.
        for (size_t I = 0; I < (size_t(1) << Dib.BitsPerPixel); ++I)
            Table.append(I < Dib.Palette.size() ? (0xFF000000u | Dib.Palette[I]) : qRgb(0, 0, 0));
        Image.setColorTable(Table);
    }
    for (int32_t Y = 0; Y < Dib.Height; ++Y) {
        const uint8_t* In = Dib.Row(Y);
        uchar* Out = Image.scanLine(Y);
        if (Dib.BitsPerPixel == 4) {
            // The high half of a byte is the left pixel: 0x3A gives index 3 and then index 10.
            for (int32_t X = 0; X < Dib.Width; ++X) Out[X] = (X & 1) ? In[X >> 1] & 15 : In[X >> 1] >> 4;
        } else {
            // The two row lengths can differ, so the shorter one limits the copy.
            std::memcpy(Out, In, size_t(std::min<int64_t>(Image.bytesPerLine(), Dib.Stride())));
            // Without alpha the fourth byte of a DIB pixel may hold anything, while the image
            // format expects 0xFF there.
            if (Dib.BitsPerPixel == 32 && !Dib.HasAlpha)
                for (int32_t X = 0; X < Dib.Width; ++X) Out[4 * X + 3] = 0xFF;
        }
    }
    B->Impl().Image = Image;
    return B;
}

// The counterpart of DibToGdiBitmap. An empty bitmap gives an empty DIB. Depths come back as the
// image has them, so a DIB that went in with 4 bits returns with 8.
TDib GdiBitmapToDib(const TGdiBitmap& Bitmap) {
    const QImage& Image = BitmapImage(Bitmap);
    TDib Dib;
    if (Image.isNull() || Image.width() == 0 || Image.height() == 0) return Dib;
    QImage Source = Image;
    int32_t Bits = 32;
    switch (Image.format()) {
    case QImage::Format_Mono: Bits = 1; break;
    case QImage::Format_MonoLSB: Source = Image.convertToFormat(QImage::Format_Mono); Bits = 1; break;
    case QImage::Format_Indexed8: Bits = 8; break;
    case QImage::Format_BGR888: Bits = 24; break;
    case QImage::Format_RGB888: Source = Image.convertToFormat(QImage::Format_BGR888); Bits = 24; break;
    case QImage::Format_ARGB32: Dib.HasAlpha = true; break;
    case QImage::Format_RGB32: break;
    default:
        // An unusual format is reduced to 32 bits, with or without alpha according to what it
        // carries.
        Source = Image.convertToFormat(Image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        Dib.HasAlpha = Image.hasAlphaChannel();
        break;
    }
    // The flag was settled before the size is, so it is noted and put back after SetSize, and the
    // result does not depend on what that call does with it.
    bool Alpha = Dib.HasAlpha;
    Dib.SetSize(Source.width(), Source.height(), Bits);
    Dib.HasAlpha = Alpha;
    // The palette is stored without Qt's opacity byte, which DibToGdiBitmap adds again on the way
    // back.
    if (Bits <= 8)
        for (QRgb C : Source.colorTable()) Dib.Palette.push_back(C & 0xFFFFFF);
    for (int32_t Y = 0; Y < Dib.Height; ++Y) {
        std::memcpy(Dib.Row(Y), Source.constScanLine(Y), size_t(std::min<int64_t>(Source.bytesPerLine(), Dib.Stride())));
        if (Bits == 32 && !Alpha)
            for (int32_t X = 0; X < Dib.Width; ++X) Dib.Row(Y)[4 * X + 3] = 0xFF;
    }
    return Dib;
}

HBITMAP ScaleGdiBitmap(const TGdiBitmap& Source, int32_t Width, int32_t Height, bool Smooth) {
    // Smooth scaling mixes neighbouring pixels, which works on colours but not on table indexes,
    // so the image becomes 32-bit first. The result is 32-bit whatever the source was, and a
    // requested size below 1 counts as 1.
    QImage Image = BitmapImage(Source).convertToFormat(QImage::Format_RGB32);
    auto B = std::make_shared<TGdiBitmap>(0, 0, 32);
    B->Impl().Image = Image.scaled(std::max(1, Width), std::max(1, Height), Qt::IgnoreAspectRatio,
                                   Smooth ? Qt::SmoothTransformation : Qt::FastTransformation)
                          .convertToFormat(QImage::Format_RGB32);
    return B;
}

// ---------------------------------------------------------------------------
// Regions

TRegion::TRegion() : FImpl(std::make_unique<TImpl>()) {}
// An empty rectangle gives an empty region.
TRegion::TRegion(const TRect& Rect) : TRegion() {
    if (!Rect.IsEmpty()) FImpl->Region = QRegion(ClampedRect(Rect));
}
TRegion::TRegion(const TRegion& Other) : FImpl(std::make_unique<TImpl>(*Other.FImpl)) {}
TRegion& TRegion::operator=(const TRegion& Other) {
    FImpl->Region = Other.FImpl->Region;
    return *this;
}
TRegion::~TRegion() = default;

// Fewer than three points enclose no area and give an empty region. The polygon closes by itself
// from the last point to the first. Modes other than WINDING fill by the even-odd rule, where a
// part enclosed twice becomes a hole.
TRegion TRegion::FromPolygon(const TPoint* Points, int Count, int32_t FillMode) {
    TRegion R;
    if (!Points || Count < 3) return R;
    QPolygon Poly;
    for (int I = 0; I < Count; ++I) Poly << QPoint(ClampCoord(Points[I].X), ClampCoord(Points[I].Y));
    R.FImpl->Region = QRegion(Poly, FillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return R;
}

TRegion TRegion::FromEllipse(const TRect& Bounds) {
    TRegion R;
    if (!Bounds.IsEmpty())
        R.FImpl->Region = QRegion(ClampedRect(Bounds), QRegion::Ellipse);
    return R;
}

bool TRegion::IsEmpty() const { return FImpl->Region.isEmpty(); }

TRect TRegion::BoundingRect() const {
    QRect B = FImpl->Region.boundingRect();
    if (B.isEmpty()) return TRect{};
    // The right edge is worked out from the width because QRect::right() names the last pixel
    // inside: pixels 10 to 19 become Left 10 and Right 20. Rects does the same.
    return TRect{B.left(), B.top(), B.left() + B.width(), B.top() + B.height()};
}

bool TRegion::Contains(TPoint Point) const { return FImpl->Region.contains(QPoint(Point.X, Point.Y)); }
int32_t TRegion::RectCount() const { return int32_t(FImpl->Region.rectCount()); }

std::vector<TRect> TRegion::Rects() const {
    std::vector<TRect> Out;
    for (const QRect& R : FImpl->Region) Out.push_back(TRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()});
    return Out;
}

void TRegion::Offset(int32_t Dx, int32_t Dy) { FImpl->Region.translate(Dx, Dy); }

// The target may be A or B itself, since each result is complete before it is assigned. RGN_COPY
// looks at A alone. An unknown mode returns RGN_ERROR and leaves the region as it was.
int32_t TRegion::Combine(const TRegion& A, const TRegion& B, int32_t Mode) {
    const QRegion& Ra = A.FImpl->Region;
    const QRegion& Rb = B.FImpl->Region;
    switch (Mode) {
    case RGN_AND: FImpl->Region = Ra.intersected(Rb); break;
    case RGN_OR: FImpl->Region = Ra.united(Rb); break;
    case RGN_XOR: FImpl->Region = Ra.xored(Rb); break;
    case RGN_DIFF: FImpl->Region = Ra.subtracted(Rb); break;
    case RGN_COPY: FImpl->Region = Ra; break;
    default: return RGN_ERROR;
    }
    return Kind();
}

// A region is held as rectangles that do not overlap, so their number tells its kind: none is
// empty, one is simple, and an L shape needs two and is complex.
int32_t TRegion::Kind() const {
    int N = FImpl->Region.rectCount();
    return N == 0 ? NULLREGION : (N == 1 ? SIMPLEREGION : COMPLEXREGION);
}

bool operator==(const TRegion& A, const TRegion& B) { return A.FImpl->Region == B.FImpl->Region; }

// ---------------------------------------------------------------------------
// Device context

// The state a device context saves and restores.
struct TGdiDcState {
    // Null stands for the default font, which TImpl::Font() and CurrentFont put in its place.
    HFONT Font;
    TPen Pen;
    TBrush Brush{BS_SOLID, RGB(255, 255, 255), 0, nullptr};
    TColor TextColor = 0;
    TColor BkColor = RGB(255, 255, 255);
    int32_t BkMode = OPAQUE;
    uint32_t TextAlign = 0;
    int32_t Rop2 = R2_COPYPEN;
    int32_t StretchMode = BLACKONWHITE;
    int32_t PolyFillMode = ALTERNATE;
    int32_t CharExtra = 0;
    // In device pixels: the blits subtract it from pixel positions, so the mapping does not move a
    // brush pattern.
    TPoint BrushOrg;
    int32_t MapMode = MM_TEXT;
    TPoint WindowOrg, ViewportOrg;
    // Neither extent becomes zero through the setters, which refuse such values.
    TSize WindowExt{1, 1}, ViewportExt{1, 1};
    TXForm World;
    // Tells having no clip from having an empty one: with the flag off drawing is free, with it on
    // an empty Clip keeps everything out.
    bool HasClip = false;
    QRegion Clip;   // device coordinates
    // In logical units, so the same position can land on another pixel after a change of mapping.
    TPoint CurrentPos;
};

namespace {

// Built at the first call and shared by the contexts that have no font selected.
HFONT DefaultFont() {
    static HFONT Font = [] {
        TLogFont Lf;
        Lf.Height = 16;
        Lf.Weight = FW_NORMAL;
        Lf.SetFaceName("Arial");
        return CreateFontIndirect(Lf);
    }();
    return Font;
}

} // namespace

// The working part of a context. While Painter is open, three things hold together: it paints on
// the image of Bitmap, that bitmap names Owner as its painting context, and Owner is in
// PaintingContexts. Begin sets all three and End undoes them. Prepare is the usual way to a
// painter; Blit closes the painter and writes pixels itself.
struct TDeviceContext::TImpl {
    TDeviceContext* Owner = nullptr;
    TGdiDcState S;
    // The stack of SaveDC; level 1 is the first element.
    std::vector<TGdiDcState> Saved;
    HBITMAP Bitmap;
    std::unique_ptr<QPainter> Painter;
    // Not owned. While it is set, Begin returns it ahead of any selected bitmap, and End leaves it
    // open.
    QPainter* External = nullptr;   // a painter open on another device (a printer page)
    int32_t DpiX = 96, DpiY = 96;
    // While a metafile plays: the mapping from its device units to ours, and the
    // clip its own clip regions stay inside.
    QTransform Base;
    bool HasMetaClip = false;
    QRegion MetaClip;

    const TGdiFont& Font() const { return S.Font ? *S.Font : *DefaultFont(); }

    // Logical units to device pixels, as a transform: world, then window to viewport.
    QTransform Transform() const {
        // Qt multiplies row vectors, so in a product the left transform applies first: world, then
        // page, then Base at the end.
        QTransform World(S.World.M11, S.World.M12, S.World.M21, S.World.M22, S.World.Dx, S.World.Dy);
        double Sx = 1, Sy = 1;
        switch (S.MapMode) {
        // The divisor is the number of units in an inch, so 254 units of a tenth of a millimetre
        // cover DpiX pixels. These modes count Y upwards, hence the minus sign.
        case MM_LOMETRIC: Sx = DpiX / 254.0; Sy = -DpiY / 254.0; break;
        case MM_HIMETRIC: Sx = DpiX / 2540.0; Sy = -DpiY / 2540.0; break;
        case MM_LOENGLISH: Sx = DpiX / 100.0; Sy = -DpiY / 100.0; break;
        case MM_HIENGLISH: Sx = DpiX / 1000.0; Sy = -DpiY / 1000.0; break;
        case MM_TWIPS: Sx = DpiX / 1440.0; Sy = -DpiY / 1440.0; break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            // Pixels per unit are viewport extent over window extent, so 500 over 1000 halves the
            // drawing. The signs count: a negative extent flips its axis.
            Sx = S.WindowExt.Cx ? double(S.ViewportExt.Cx) / S.WindowExt.Cx : 1;
            Sy = S.WindowExt.Cy ? double(S.ViewportExt.Cy) / S.WindowExt.Cy : 1;
            // Both axes take the smaller magnitude and keep their own direction, so 2 and -0.5
            // become 0.5 and -0.5.
            if (S.MapMode == MM_ISOTROPIC) {
                double M = std::min(std::abs(Sx), std::abs(Sy));
                Sx = std::copysign(M, Sx);
                Sy = std::copysign(M, Sy);
            }
            break;
        default: break;
        }
        // The window origin is moved to zero before scaling, and the viewport origin is added
        // afterwards in pixels. With origin 100, scale 0.5 and viewport origin 10, an X of 300
        // becomes 200, then 100, then 110.
        QTransform Page = QTransform::fromTranslate(-S.WindowOrg.X, -S.WindowOrg.Y) * QTransform::fromScale(Sx, Sy) *
                          QTransform::fromTranslate(S.ViewportOrg.X, S.ViewportOrg.Y);
        return World * Page * Base;
    }

    QImage* Image() {
        if (!Bitmap) return nullptr;
        QImage& I = Bitmap->Impl().Image;
        return I.isNull() ? nullptr : &I;
    }

    // Returns the painter to draw with, opening one if needed, or null when there is nothing to
    // draw on. The painter stays open after the call, so a series of drawing operations pays for
    // opening it once.
    QPainter* Begin() {
        if (External) return External;
        if (!Bitmap) return nullptr;
        if (Painter) return Painter.get();
        TGdiBitmap::TImpl& B = Bitmap->Impl();
        // Qt allows one painter at a time on an image, so another context drawing on the same
        // bitmap has to close its own first.
        if (B.Painting && B.Painting != Owner) B.Painting->Flush();
        if (B.Image.isNull() || B.Image.width() == 0 || B.Image.height() == 0) return nullptr;
        // QPainter cannot paint on palette images, and the painter is simplest to keep on 32-bit
        // pixels. The conversion assigns a new image and so must happen before the painter opens.
        // The bitmap stays 32-bit from then on.
        if (B.Image.format() != QImage::Format_RGB32 && B.Image.format() != QImage::Format_ARGB32 &&
            B.Image.format() != QImage::Format_ARGB32_Premultiplied)
            B.Image = B.Image.convertToFormat(QImage::Format_RGB32);
        // The painter keeps the address of the image. Until End runs, the image must not be
        // replaced, which is why other code reaches it through BitmapImage.
        Painter = std::make_unique<QPainter>(&B.Image);
        B.Painting = Owner;
        PaintingContexts().insert(Owner);
        return Painter.get();
    }

    // Closes the context's own painter and clears its marks. Calling it without an open painter
    // does nothing, so it can run as often as needed. A pointer to the painter from an earlier
    // Begin or Prepare is dead afterwards.
    void End() {
        if (!Painter) return;
        Painter->end();
        Painter.reset();
        if (Bitmap) Bitmap->Impl().Painting = nullptr;
        PaintingContexts().erase(Owner);
    }

    // A painter set up for one operation: clip, mapping and raster operation.
    // Setting state the painter already has is not free: QPainter marks it
    // changed whatever the value, and a PDF printer then writes the graphics
    // state again (the clip path with it) before the next text run. So each
    // piece is set only when it differs. The clip is compared through what this
    // context set last: the painter gives its clip back only in its current
    // logical units, so that answer is kept with the transform it was read under.
    QPainter* ClipPainter = nullptr;
    QRegion ClipSet;          // device coordinates, as set
    QRegion ClipSetLogical;   // the painter's answer right after, under ClipSetTransform
    QTransform ClipSetTransform;

    bool ClipStands(QPainter* P, const QTransform& T) const {
        // A new painter may lie at the address of a closed one. It starts without clipping,
        // though, so the first test already turns it away.
        if (!P->hasClipping() || ClipPainter != P || ClipSet != S.Clip) return false;
        // Comparing the painter's answer catches clips changed behind this record, such as the
        // extra rectangle that DrawTextRun intersects for ETO_CLIPPED. Regions read under
        // different transforms cannot be compared, so the transforms must agree first.
        return P->transform() == ClipSetTransform && ClipSetTransform == T && P->clipRegion() == ClipSetLogical;
    }

    // The drawing methods call this before they touch the painter, and it brings clip, mapping,
    // raster operation, hints and brush origin in line with the state. A method may therefore
    // change these on the painter without putting them back. Opacity is not among them.
    QPainter* Prepare(bool Text = false) {
        QPainter* P = Begin();
        if (!P) return nullptr;
        const QTransform T = Transform();
        if (S.HasClip) {
            if (!ClipStands(P, T)) {
                // QPainter reads a clip region in its current logical units. With the transform
                // reset, the region in S, which is in device pixels, is taken as it stands.
                P->resetTransform();
                P->setClipRegion(S.Clip);
                P->setTransform(T);
                ClipPainter = P;
                ClipSet = S.Clip;
                ClipSetTransform = T;
                // Read after the drawing transform is in place, because ClipStands will ask under
                // that same transform.
                ClipSetLogical = P->clipRegion();
            }
        } else if (P->hasClipping()) {
            // Also removes the rectangle that an ETO_CLIPPED text left behind when the context has
            // no clip of its own.
            P->setClipping(false);
        }
        if (P->transform() != T) P->setTransform(T);
        // Text ignores the raster operation and is painted over what is there.
        P->setCompositionMode(Text ? QPainter::CompositionMode_SourceOver : CompositionForRop2(S.Rop2));
        const QPainter::RenderHints Mask =
            QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;
        // Antialiasing is in the mask but not among the wanted hints, so shapes get hard edges
        // while text is smoothed. Pictures are smoothed in HALFTONE mode.
        const QPainter::RenderHints Hints =
            QPainter::TextAntialiasing | (S.StretchMode == HALFTONE ? QPainter::SmoothPixmapTransform : QPainter::RenderHints());
        if ((P->renderHints() & Mask) != Hints) {
            // Setting hints to true adds to those already on, so the three are cleared first.
            P->setRenderHints(Mask, false);
            P->setRenderHints(Hints, true);
        }
        if (P->brushOrigin() != QPoint(S.BrushOrg.X, S.BrushOrg.Y)) P->setBrushOrigin(S.BrushOrg.X, S.BrushOrg.Y);
        return P;
    }

    QPen MakePen() const {
        const TPen& Pen = S.Pen;
        int32_t Style = Pen.Style & PS_STYLE_MASK;
        if (Style == PS_NULL || S.Rop2 == R2_NOP) return QPen(Qt::NoPen);
        QPen Q(ToQColor(Pen.Color));
        // A pen that is neither marked geometric nor wider than 1 is cosmetic: one device pixel at
        // any scale. The others have their width in logical units and grow with the mapping.
        bool Geometric = (Pen.Style & PS_GEOMETRIC) != 0 || Pen.Width > 1;
        if (!Geometric) {
            Q.setCosmetic(true);
            Q.setWidth(1);
            Q.setCapStyle(Qt::FlatCap);
            Q.setJoinStyle(Qt::MiterJoin);
        } else {
            Q.setWidthF(std::max(1, Pen.Width));
            switch (Pen.Style & PS_ENDCAP_MASK) {
            case PS_ENDCAP_SQUARE: Q.setCapStyle(Qt::SquareCap); break;
            case PS_ENDCAP_FLAT: Q.setCapStyle(Qt::FlatCap); break;
            default: Q.setCapStyle(Qt::RoundCap); break;
            }
            switch (Pen.Style & PS_JOIN_MASK) {
            case PS_JOIN_BEVEL: Q.setJoinStyle(Qt::BevelJoin); break;
            case PS_JOIN_MITER: Q.setJoinStyle(Qt::MiterJoin); break;
            default: Q.setJoinStyle(Qt::RoundJoin); break;
            }
        }
        switch (Style) {
        // Qt counts dashes and gaps in pen widths, so a pen 2 wide draws this dash 36 long and the
        // gap 12.
        case PS_DASH: Q.setDashPattern({18, 6}); break;
        case PS_DOT: Q.setDashPattern({3, 3}); break;
        case PS_DASHDOT: Q.setDashPattern({9, 6, 3, 6}); break;
        case PS_DASHDOTDOT: Q.setDashPattern({9, 3, 3, 3, 3, 3}); break;
        default: break;
        }
        return Q;
    }

    // Turns a brush description into a QBrush under the current text and background colours, so it
    // has to be called again after these change. HS_HORIZONTAL is the starting value of the hatch
    // choice below.
    QBrush MakeBrush(const TBrush& B) const {
        if (S.Rop2 == R2_NOP) return QBrush(Qt::NoBrush);
        switch (B.Style) {
        case BS_NULL: return QBrush(Qt::NoBrush);
        case BS_HATCHED: {
            Qt::BrushStyle H = Qt::HorPattern;
            switch (B.Hatch) {
            case HS_VERTICAL: H = Qt::VerPattern; break;
            case HS_FDIAGONAL: H = Qt::FDiagPattern; break;
            case HS_BDIAGONAL: H = Qt::BDiagPattern; break;
            case HS_CROSS: H = Qt::CrossPattern; break;
            case HS_DIAGCROSS: H = Qt::DiagCrossPattern; break;
            default: break;
            }
            return QBrush(ToQColor(B.Color), H);
        }
        case BS_PATTERN:
        case BS_DIBPATTERN:
            if (B.Pattern && B.Pattern->Width() > 0 && B.Pattern->Height() > 0) {
                // A QImage copy shares its pixels until one side changes, so the new colour table
                // further down affects this copy and not the brush's bitmap.
                QImage Pattern = BitmapImage(*B.Pattern);
                // A BS_DIBPATTERN brush keeps its own two colours. For BS_PATTERN, index 0 shows
                // the text colour and index 1 the background colour.
                if (Pattern.format() == QImage::Format_Mono && B.Style == BS_PATTERN) {
                    // A monochrome pattern shows the text and background colours.
                    Pattern.setColorTable({ToQColor(S.TextColor).rgb(), ToQColor(S.BkColor).rgb()});
                }
                return QBrush(Pattern.convertToFormat(QImage::Format_RGB32));
            }
            // A pattern brush without a usable bitmap falls back to its plain colour.
            return QBrush(ToQColor(B.Color));
        default: return QBrush(ToQColor(B.Color));
        }
    }

    // The brush under a hatched fill's lines, in opaque background mode.
    void FillHatchBackground(QPainter* P, const QPainterPath& Path, const TBrush& B) {
        if (B.Style == BS_HATCHED && S.BkMode == OPAQUE) P->fillPath(Path, ToQColor(S.BkColor));
    }

    // The shared end of the line and shape methods. The path is in logical units. The interior
    // goes first so that the outline lies on top of it. Without a target nothing happens, and the
    // shape methods still report success.
    void FillAndStroke(const QPainterPath& Path, bool Fill) {
        QPainter* P = Prepare();
        if (!P) return;
        if (Fill) {
            // The path is copied because the fill mode is stored in it.
            QPainterPath Filled = Path;
            Filled.setFillRule(S.PolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
            FillHatchBackground(P, Filled, S.Brush);
            P->fillPath(Filled, MakeBrush(S.Brush));
        }
        QPen Pen = MakePen();
        if (Pen.style() != Qt::NoPen) P->strokePath(Path, Pen);
    }

    QRect DeviceRect(const TRect& R) const {
        // mapRect gives the box around the mapped rectangle with its edges in order, so a flipped
        // mapping still leads to a proper QRect. The -1 is there for the inclusive corner, as in
        // ClampedRect.
        QRectF F = Transform().mapRect(RectF(R));
        return QRect(QPoint(ClampCoord(F.left()), ClampCoord(F.top())), QPoint(ClampCoord(F.right()) - 1, ClampCoord(F.bottom()) - 1));
    }

    // The device pixels an operation may write: the bitmap less what the clip keeps out.
    QRegion Writable(const QRect& Area) const {
        // Without a bitmap the bounds are empty and so is the result.
        QRect Bounds(0, 0, Bitmap ? Bitmap->Width() : 0, Bitmap ? Bitmap->Height() : 0);
        QRegion R(Area.intersected(Bounds));
        if (S.HasClip) R = R.intersected(S.Clip);
        return R;
    }

    // Applies a raster operation to Area of the bitmap. Source pixels come from
    // SourceImage (already sized to Area, or null), the pattern from the brush.
    bool Blit(const QRect& Area, const QImage* SourceImage, uint32_t Rop) {
        // An empty area counts as done, a missing bitmap as failure.
        if (!Bitmap || Area.isEmpty()) return Bitmap != nullptr;
        // The truth table sits in the third byte of a raster operation: SRCCOPY, 0x00CC0020, gives
        // 0xCC.
        uint8_t Code = uint8_t(Rop >> 16);
        // The rows are written directly below and the image may be converted, neither of which may
        // happen under an open painter.
        End();
        QImage& Dest = Bitmap->Impl().Image;
        // The loops treat a row as 32-bit values, so the format must fit before they start.
        if (Dest.format() != QImage::Format_RGB32) Dest = Dest.convertToFormat(QImage::Format_RGB32);
        QImage Pattern;
        uint32_t PatternPixel = ColorToPixel(S.Brush.Color);
        bool PatternImage = false;
        // A tile is rendered when the operation depends on the pattern and the brush is more than
        // one colour; otherwise the single PatternPixel serves.
        if (RopUsesPattern(Code) && (S.Brush.Style == BS_PATTERN || S.Brush.Style == BS_DIBPATTERN || S.Brush.Style == BS_HATCHED)) {
            // Render one tile of the brush so hatches and patterns blit too.
            Pattern = QImage(8, 8, QImage::Format_RGB32);
            if (S.Brush.Pattern && S.Brush.Style != BS_HATCHED)
                Pattern = QImage(std::max(1, S.Brush.Pattern->Width()), std::max(1, S.Brush.Pattern->Height()), QImage::Format_RGB32);
            // The gaps of a hatch show the background colour, as the tile has no transparent
            // pixels.
            Pattern.fill(ToQColor(S.BkColor));
            QPainter Tile(&Pattern);
            Tile.fillRect(Pattern.rect(), MakeBrush(S.Brush));
            Tile.end();
            PatternImage = true;
        }
        // A null brush counts as black in operations that use the pattern.
        if (S.Brush.Style == BS_NULL) PatternPixel = 0xFF000000u;
        QRegion Region = Writable(Area);
        // The rectangles of a region do not overlap, so each pixel is handled once. An operation
        // that inverts would otherwise undo itself.
        for (const QRect& R : Region) {
            for (int Y = R.top(); Y <= R.bottom(); ++Y) {
                auto* Row = reinterpret_cast<uint32_t*>(Dest.scanLine(Y));
                // The source image matches Area, not the clipped rectangle, so its rows and
                // columns are counted from the corner of Area.
                const uint32_t* SRow = SourceImage ? reinterpret_cast<const uint32_t*>(SourceImage->constScanLine(Y - Area.top())) : nullptr;
                const uint32_t* PRow = nullptr;
                int Pw = 1;
                if (PatternImage) {
                    // The remainder of a negative number is negative in C++, so the height is
                    // added before the second one. For row 2, brush origin 5 and height 8 that is
                    // -3, then 5. The column below is found the same way.
                    int Py = ((Y - S.BrushOrg.Y) % Pattern.height() + Pattern.height()) % Pattern.height();
                    PRow = reinterpret_cast<const uint32_t*>(Pattern.constScanLine(Py));
                    Pw = Pattern.width();
                }
                for (int X = R.left(); X <= R.right(); ++X) {
                    uint32_t P = PatternPixel;
                    if (PRow) P = PRow[((X - S.BrushOrg.X) % Pw + Pw) % Pw];
                    uint32_t Sp = SRow ? SRow[X - Area.left()] : 0;
                    // An operation such as inverting also flips the top byte, which has to stay
                    // 0xFF in this format.
                    Row[X] = Rop3(Code, P, Sp, Row[X]) | 0xFF000000u;
                }
            }
        }
        return true;
    }

    // Draws a source picture (or only the pattern) into the logical rectangle X, Y,
    // W, H; negative sizes and flipped mappings mirror. Only the part that lands on
    // the bitmap is computed, so huge requests from files stay cheap.
    bool StretchFrom(int32_t X, int32_t Y, int32_t W, int32_t H, const QImage* Source, int32_t Sx, int32_t Sy,
                     int32_t Sw, int32_t Sh, uint32_t Rop, bool MonoAsColours) {
        if (!Bitmap) return false;
        if (W == 0 || H == 0) return true;
        // In 64 bits X + W cannot overflow. A negative size moves the start to the other side, and
        // the mirroring it implies is worked out separately below.
        int64_t L = std::min<int64_t>(X, int64_t(X) + W), R = std::max<int64_t>(X, int64_t(X) + W);
        int64_t T = std::min<int64_t>(Y, int64_t(Y) + H), B = std::max<int64_t>(Y, int64_t(Y) + H);
        QTransform Tr = Transform();
        QRectF F = Tr.mapRect(QRectF(double(L), double(T), double(R - L), double(B - T)));
        // The edges are rounded and not the size, so pictures placed side by side neither overlap
        // nor leave a gap: at scale 1.5, units 0 to 1 and 1 to 2 become pixels 0 to 2 and 2 to 3.
        double Left = std::round(F.left()), Top = std::round(F.top()), Right = std::round(F.right()), Bottom = std::round(F.bottom());
        QRect Bounds(0, 0, Bitmap->Width(), Bitmap->Height());
        // The values are limited while still doubles, since converting one beyond the int range is
        // undefined. A left edge far outside becomes -1, and the intersection with the bitmap then
        // removes that column.
        QRect Visible(QPoint(int(std::clamp(Left, -1.0, double(Bounds.width()))), int(std::clamp(Top, -1.0, double(Bounds.height())))),
                      QPoint(int(std::clamp(Right, -1.0, double(Bounds.width()))) - 1,
                             int(std::clamp(Bottom, -1.0, double(Bounds.height()))) - 1));
        Visible = Visible.intersected(Bounds);
        // Nothing visible is success, not failure.
        if (Visible.isEmpty() || Right <= Left || Bottom <= Top) return true;
        if (!Source || !RopUsesSource(uint8_t(Rop >> 16))) return Blit(Visible, nullptr, Rop);
        if (Sw == 0 || Sh == 0 || Source->isNull()) return false;
        QImage Src = *Source;
        if (MonoAsColours && (Src.format() == QImage::Format_Mono || Src.format() == QImage::Format_MonoLSB)) {
            // A monochrome bitmap drawn into colour takes the text and background colours.
            Src = Src.convertToFormat(QImage::Format_Mono);
            Src.setColorTable({ToQColor(S.TextColor).rgb(), ToQColor(S.BkColor).rgb()});
        }
        if (Src.format() != QImage::Format_RGB32) Src = Src.convertToFormat(QImage::Format_RGB32);
        // Each negative size or axis flips the picture once, and two flips cancel. A width of -10
        // drawn from a source width of -10 under a normal mapping is not mirrored; if just one of
        // them is negative, it is.
        bool MirrorX = ((W < 0) != (Tr.m11() < 0)) != (Sw < 0);
        bool MirrorY = ((H < 0) != (Tr.m22() < 0)) != (Sh < 0);
        // The source rectangle in normal order, again in 64 bits: a start of 20 with a width of
        // -10 becomes 10 with a width of 10.
        int64_t S0x = std::min<int64_t>(Sx, int64_t(Sx) + Sw), S0y = std::min<int64_t>(Sy, int64_t(Sy) + Sh);
        int64_t Aw = int64_t(Sw < 0 ? -int64_t(Sw) : Sw), Ah = int64_t(Sh < 0 ? -int64_t(Sh) : Sh);
        // The size of the whole target, not of the visible part: the scale depends on it even when
        // most of the picture lies outside.
        double Dw = Right - Left, Dh = Bottom - Top;
        QImage Part(Visible.size(), QImage::Format_RGB32);
        bool InsideSource = S0x >= 0 && S0y >= 0 && S0x + Aw <= Src.width() && S0y + Ah <= Src.height();
        // Smooth scaling needs the whole target in memory before it is cropped, so it is limited
        // to 16777216 pixels. It also needs a source rectangle inside the picture, as it would
        // blend in foreign pixels at the edge otherwise. At equal sizes there is nothing to
        // smooth.
        if (S.StretchMode == HALFTONE && InsideSource && Dw * Dh <= 16.0 * 1024 * 1024 && (Aw != int64_t(Dw) || Ah != int64_t(Dh))) {
            // Smooth resampling of the whole picture, then the visible part of it.
            QImage Scaled = Src.copy(int(S0x), int(S0y), int(Aw), int(Ah))
                                .scaled(int(Dw), int(Dh), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .mirrored(MirrorX, MirrorY);
            Part = Scaled.copy(Visible.translated(-int(Left), -int(Top)));
        } else {
            // Nearest source pixel of each destination pixel; outside the source: black.
            for (int Yd = 0; Yd < Part.height(); ++Yd) {
                // Half a pixel is added to sample at the centre. With 8 source rows on 4 target
                // rows, row 0 gives 0.125 and so source row 1, and row 3 gives 0.875 and row 7.
                double V = (Visible.top() + Yd - Top + 0.5) / Dh;
                if (MirrorY) V = 1 - V;
                // Mirroring and rounding can reach the far edge exactly, so the index is held
                // inside the source rectangle. The bounds of the picture itself are tested
                // separately.
                int64_t Ys = S0y + std::clamp<int64_t>(int64_t(V * double(Ah)), 0, Ah - 1);
                auto* Out = reinterpret_cast<uint32_t*>(Part.scanLine(Yd));
                const uint32_t* In = Ys >= 0 && Ys < Src.height() ? reinterpret_cast<const uint32_t*>(Src.constScanLine(int(Ys))) : nullptr;
                for (int Xd = 0; Xd < Part.width(); ++Xd) {
                    double U = (Visible.left() + Xd - Left + 0.5) / Dw;
                    if (MirrorX) U = 1 - U;
                    int64_t Xs = S0x + std::clamp<int64_t>(int64_t(U * double(Aw)), 0, Aw - 1);
                    Out[Xd] = In && Xs >= 0 && Xs < Src.width() ? In[Xs] : 0xFF000000u;
                }
            }
        }
        // Part is complete before Blit writes a pixel, so copying a bitmap onto itself works even
        // where the two areas overlap.
        return Blit(Visible, &Part, Rop);
    }
};

TDeviceContext::TDeviceContext() : FImpl(std::make_unique<TImpl>()) {
    FImpl->Owner = this;
    // Measurements follow the screen until SetResolution says otherwise.
    TScreenInfo Screen = GetScreenInfo();
    FImpl->DpiX = Screen.PixelsPerInchX;
    FImpl->DpiY = Screen.PixelsPerInchY;
}

// The painter has to end while the bitmap it draws on is still held. The flush also removes this
// context from the bitmap and from PaintingContexts, which would otherwise keep a pointer to a
// dead object.
TDeviceContext::~TDeviceContext() { Flush(); }

void TDeviceContext::Flush() { FImpl->End(); }

// The open painter belongs to the old bitmap, so it is closed before the exchange. The context
// shares ownership of the new bitmap while it is selected. Clip and mapping stay as they were, and
// passing null leaves the context without a target.
HBITMAP TDeviceContext::SelectBitmap(HBITMAP Bitmap) {
    Flush();
    HBITMAP Old = FImpl->Bitmap;
    FImpl->Bitmap = std::move(Bitmap);
    return Old;
}

HFONT TDeviceContext::SelectFont(HFONT Font) {
    // The default font is returned in place of none, so handing the result back to SelectFont
    // later restores the same look.
    HFONT Old = FImpl->S.Font ? FImpl->S.Font : DefaultFont();
    FImpl->S.Font = std::move(Font);
    return Old;
}

TPen TDeviceContext::SelectPen(const TPen& Pen) { return std::exchange(FImpl->S.Pen, Pen); }
TBrush TDeviceContext::SelectBrush(const TBrush& Brush) { return std::exchange(FImpl->S.Brush, Brush); }
HBITMAP TDeviceContext::CurrentBitmap() const { return FImpl->Bitmap; }
HFONT TDeviceContext::CurrentFont() const { return FImpl->S.Font ? FImpl->S.Font : DefaultFont(); }
const TPen& TDeviceContext::CurrentPen() const { return FImpl->S.Pen; }
const TBrush& TDeviceContext::CurrentBrush() const { return FImpl->S.Brush; }

// The top byte of a colour value is dropped, so the colour read back later has just its three
// channels.
TColor TDeviceContext::SetTextColor(TColor Color) { return std::exchange(FImpl->S.TextColor, Color & 0xFFFFFF); }
TColor TDeviceContext::SetBkColor(TColor Color) { return std::exchange(FImpl->S.BkColor, Color & 0xFFFFFF); }
int32_t TDeviceContext::SetBkMode(int32_t Mode) {
    // Here and in the other mode setters, a value outside the accepted ones leaves the old mode in
    // force and returns 0.
    return Mode == TRANSPARENT || Mode == OPAQUE ? std::exchange(FImpl->S.BkMode, Mode) : 0;
}
uint32_t TDeviceContext::SetTextAlign(uint32_t Align) { return std::exchange(FImpl->S.TextAlign, Align); }
int32_t TDeviceContext::SetROP2(int32_t Mode) {
    return Mode >= R2_BLACK && Mode <= R2_WHITE ? std::exchange(FImpl->S.Rop2, Mode) : 0;
}
int32_t TDeviceContext::SetStretchBltMode(int32_t Mode) {
    return Mode >= BLACKONWHITE && Mode <= HALFTONE ? std::exchange(FImpl->S.StretchMode, Mode) : 0;
}
int32_t TDeviceContext::SetPolyFillMode(int32_t Mode) {
    return Mode == ALTERNATE || Mode == WINDING ? std::exchange(FImpl->S.PolyFillMode, Mode) : 0;
}
TPoint TDeviceContext::SetBrushOrg(int32_t X, int32_t Y) { return std::exchange(FImpl->S.BrushOrg, TPoint{X, Y}); }
int32_t TDeviceContext::SetTextCharacterExtra(int32_t Extra) { return std::exchange(FImpl->S.CharExtra, Extra); }
TColor TDeviceContext::GetTextColor() const { return FImpl->S.TextColor; }
TColor TDeviceContext::GetBkColor() const { return FImpl->S.BkColor; }
int32_t TDeviceContext::GetBkMode() const { return FImpl->S.BkMode; }
uint32_t TDeviceContext::GetTextAlign() const { return FImpl->S.TextAlign; }
int32_t TDeviceContext::GetROP2() const { return FImpl->S.Rop2; }
int32_t TDeviceContext::GetStretchBltMode() const { return FImpl->S.StretchMode; }

// Changes the mode and nothing else. The extents keep their values but count in the isotropic and
// anisotropic modes alone; see Transform.
int32_t TDeviceContext::SetMapMode(int32_t Mode) {
    if (Mode < MM_TEXT || Mode > MM_ANISOTROPIC) return 0;
    return std::exchange(FImpl->S.MapMode, Mode);
}
int32_t TDeviceContext::GetMapMode() const { return FImpl->S.MapMode; }
TPoint TDeviceContext::SetWindowOrg(int32_t X, int32_t Y) { return std::exchange(FImpl->S.WindowOrg, TPoint{X, Y}); }
TPoint TDeviceContext::SetViewportOrg(int32_t X, int32_t Y) { return std::exchange(FImpl->S.ViewportOrg, TPoint{X, Y}); }
TSize TDeviceContext::SetWindowExt(int32_t Cx, int32_t Cy) {
    // A zero extent would make the scale meaningless, so it is refused and the extent in force is
    // returned.
    if (Cx == 0 || Cy == 0) return FImpl->S.WindowExt;
    return std::exchange(FImpl->S.WindowExt, TSize{Cx, Cy});
}
TSize TDeviceContext::SetViewportExt(int32_t Cx, int32_t Cy) {
    if (Cx == 0 || Cy == 0) return FImpl->S.ViewportExt;
    return std::exchange(FImpl->S.ViewportExt, TSize{Cx, Cy});
}
TPoint TDeviceContext::OffsetViewportOrg(int32_t Dx, int32_t Dy) {
    TPoint Old = FImpl->S.ViewportOrg;
    // The sum is formed in 64 bits and held at the ends of the 32-bit range, so repeated offsets
    // cannot wrap around.
    FImpl->S.ViewportOrg = TPoint{Saturate(int64_t(Old.X) + Dx), Saturate(int64_t(Old.Y) + Dy)};
    return Old;
}
TPoint TDeviceContext::OffsetWindowOrg(int32_t Dx, int32_t Dy) {
    TPoint Old = FImpl->S.WindowOrg;
    FImpl->S.WindowOrg = TPoint{Saturate(int64_t(Old.X) + Dx), Saturate(int64_t(Old.Y) + Dy)};
    return Old;
}
namespace {
// The product of two 32-bit values fits into 64 bits. A result that is zero or too large keeps the
// old extent, as does a zero divisor: 300 times 2 over 3 gives 200, while 1 times 1 over 2 would
// be 0 and stays 1. So scaling keeps the rule that extents are not zero.
int32_t ScaleExtent(int32_t V, int32_t Num, int32_t Den) {
    if (Den == 0) return V;
    int64_t R = int64_t(V) * Num / Den;
    return R == 0 || R > INT32_MAX || R < -INT32_MAX ? V : int32_t(R);
}
} // namespace
TSize TDeviceContext::ScaleViewportExt(int32_t XNum, int32_t XDenom, int32_t YNum, int32_t YDenom) {
    TSize Old = FImpl->S.ViewportExt;
    FImpl->S.ViewportExt = TSize{ScaleExtent(Old.Cx, XNum, XDenom), ScaleExtent(Old.Cy, YNum, YDenom)};
    return Old;
}
TSize TDeviceContext::ScaleWindowExt(int32_t XNum, int32_t XDenom, int32_t YNum, int32_t YDenom) {
    TSize Old = FImpl->S.WindowExt;
    FImpl->S.WindowExt = TSize{ScaleExtent(Old.Cx, XNum, XDenom), ScaleExtent(Old.Cy, YNum, YDenom)};
    return Old;
}
TPoint TDeviceContext::GetWindowOrg() const { return FImpl->S.WindowOrg; }
TPoint TDeviceContext::GetViewportOrg() const { return FImpl->S.ViewportOrg; }
TSize TDeviceContext::GetWindowExt() const { return FImpl->S.WindowExt; }
TSize TDeviceContext::GetViewportExt() const { return FImpl->S.ViewportExt; }

bool TDeviceContext::SetWorldTransform(const TXForm& Form) {
    // One value that is not finite would spread to each point mapped through the transform.
    if (!std::isfinite(Form.M11) || !std::isfinite(Form.M12) || !std::isfinite(Form.M21) || !std::isfinite(Form.M22) ||
        !std::isfinite(Form.Dx) || !std::isfinite(Form.Dy))
        return false;
    // A zero determinant squeezes the plane into a line and has no inverse, which DPtoLP needs. An
    // example is 2, 4, 1, 2, where 2 * 2 - 4 * 1 is 0.
    if (Form.M11 * Form.M22 - Form.M12 * Form.M21 == 0) return false;
    FImpl->S.World = Form;
    return true;
}

// Multiplying on the left applies Form before the present transform, on the right after it. With a
// present scale of 2 and a Form that moves by 10, X = 1 gives 22 on the left and 12 on the right.
// The product goes through SetWorldTransform, so a refused one changes nothing.
bool TDeviceContext::ModifyWorldTransform(const TXForm& Form, int32_t Mode) {
    TXForm& W = FImpl->S.World;
    auto Multiply = [](const TXForm& A, const TXForm& B) {   // A then B
        TXForm R;
        R.M11 = A.M11 * B.M11 + A.M12 * B.M21;
        R.M12 = A.M11 * B.M12 + A.M12 * B.M22;
        R.M21 = A.M21 * B.M11 + A.M22 * B.M21;
        R.M22 = A.M21 * B.M12 + A.M22 * B.M22;
        R.Dx = A.Dx * B.M11 + A.Dy * B.M21 + B.Dx;
        R.Dy = A.Dx * B.M12 + A.Dy * B.M22 + B.Dy;
        return R;
    };
    switch (Mode) {
    case MWT_IDENTITY: W = TXForm{}; return true;
    case MWT_LEFTMULTIPLY: return SetWorldTransform(Multiply(Form, W));
    case MWT_RIGHTMULTIPLY: return SetWorldTransform(Multiply(W, Form));
    case MWT_SET: return SetWorldTransform(Form);
    default: return false;
    }
}

TXForm TDeviceContext::GetWorldTransform() const { return FImpl->S.World; }

TPoint TDeviceContext::LPtoDP(TPoint P) const {
    // The mapped point is rounded to the nearest pixel, so going to the device and back need not
    // return the exact start.
    QPointF D = FImpl->Transform().map(QPointF(P.X, P.Y));
    return TPoint{ClampCoord(D.x()), ClampCoord(D.y())};
}

TPoint TDeviceContext::DPtoLP(TPoint P) const {
    bool Invertible = false;
    QTransform Inverse = FImpl->Transform().inverted(&Invertible);
    // A mapping without an inverse returns the point unchanged.
    if (!Invertible) return P;
    QPointF L = Inverse.map(QPointF(P.X, P.Y));
    return TPoint{ClampCoord(L.x()), ClampCoord(L.y())};
}

// Returns the depth of the stack after saving, so the first call gives 1. RestoreDC accepts that
// number.
int32_t TDeviceContext::SaveDC() {
    FImpl->Saved.push_back(FImpl->S);
    return int32_t(FImpl->Saved.size());
}

bool TDeviceContext::RestoreDC(int32_t Saved) {
    auto& Stack = FImpl->Saved;
    int32_t Depth = int32_t(Stack.size());
    // Negative numbers count back from the newest level. With three saved, -1 means level 3 and 1
    // means the first. Zero, or a level that does not exist, fails without a change.
    int32_t Target = Saved < 0 ? Depth + Saved + 1 : Saved;   // the level to return to
    if (Target < 1 || Target > Depth) return false;
    FImpl->S = Stack[size_t(Target - 1)];
    // Drops the restored level along with those saved after it, so each level can be restored
    // once.
    Stack.resize(size_t(Target - 1));
    return true;
}

int32_t TDeviceContext::SelectClipRgn(const TRegion* Region) { return ExtSelectClipRgn(Region, RGN_COPY); }

int32_t TDeviceContext::ExtSelectClipRgn(const TRegion* Region, int32_t Mode) {
    TGdiDcState& S = FImpl->S;
    // Without a region, RGN_COPY removes the clip. While a metafile plays, its outer clip takes
    // that place, so a file cannot draw outside its area by clearing the clip.
    if (!Region) {
        if (Mode != RGN_COPY) return RGN_ERROR;
        S.HasClip = FImpl->HasMetaClip;
        S.Clip = FImpl->HasMetaClip ? FImpl->MetaClip : QRegion();
        return SIMPLEREGION;
    }
    // Combining needs something to start from: the whole bitmap when no clip is set or, without a
    // bitmap, a square of 1048576 pixels.
    QRegion Current = S.HasClip ? S.Clip : QRegion(0, 0, FImpl->Bitmap ? FImpl->Bitmap->Width() : 1 << 20,
                                                   FImpl->Bitmap ? FImpl->Bitmap->Height() : 1 << 20);
    const QRegion& R = RegionOf(*Region);
    switch (Mode) {
    case RGN_COPY: S.Clip = R; break;
    case RGN_AND: S.Clip = Current.intersected(R); break;
    case RGN_OR: S.Clip = Current.united(R); break;
    case RGN_XOR: S.Clip = Current.xored(R); break;
    case RGN_DIFF: S.Clip = Current.subtracted(R); break;
    default: return RGN_ERROR;
    }
    S.HasClip = true;
    // Holds for each mode, so even RGN_OR cannot grow the clip beyond the metafile's area.
    if (FImpl->HasMetaClip) S.Clip = S.Clip.intersected(FImpl->MetaClip);
    int N = S.Clip.rectCount();
    return N == 0 ? NULLREGION : (N == 1 ? SIMPLEREGION : COMPLEXREGION);
}

int32_t TDeviceContext::IntersectClipRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    TRegion R;
    // The arguments are logical, while clip regions are in device pixels, so the rectangle is
    // mapped first. ExcludeClipRect does the same with the opposite combination.
    RegionOf(R) = QRegion(FImpl->DeviceRect(TRect{Left, Top, Right, Bottom}));
    return ExtSelectClipRgn(&R, RGN_AND);
}

int32_t TDeviceContext::ExcludeClipRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    TRegion R;
    RegionOf(R) = QRegion(FImpl->DeviceRect(TRect{Left, Top, Right, Bottom}));
    return ExtSelectClipRgn(&R, RGN_DIFF);
}

// The distances are device pixels here. Without a clip there is nothing to move, and the result is
// that of an unclipped context.
int32_t TDeviceContext::OffsetClipRgn(int32_t Dx, int32_t Dy) {
    if (!FImpl->S.HasClip) return SIMPLEREGION;
    FImpl->S.Clip.translate(Dx, Dy);
    int N = FImpl->S.Clip.rectCount();
    return N == 0 ? NULLREGION : (N == 1 ? SIMPLEREGION : COMPLEXREGION);
}

// False means that no clip is set, and Region then keeps its contents.
bool TDeviceContext::GetClipRgn(TRegion& Region) const {
    if (!FImpl->S.HasClip) return false;
    RegionOf(Region) = FImpl->S.Clip;
    return true;
}

int32_t TDeviceContext::GetClipBox(TRect& Box) const {
    QRegion R = FImpl->Writable(QRect(0, 0, FImpl->Bitmap ? FImpl->Bitmap->Width() : GetScreenInfo().Width,
                                      FImpl->Bitmap ? FImpl->Bitmap->Height() : GetScreenInfo().Height));
    // Writable gives nothing without a bitmap, so in that case the clip itself or the screen area
    // is used.
    if (!FImpl->Bitmap) R = FImpl->S.HasClip ? FImpl->S.Clip : QRegion(0, 0, GetScreenInfo().Width, GetScreenInfo().Height);
    QRect B = R.boundingRect();
    TPoint A = DPtoLP(TPoint{B.left(), B.top()});
    TPoint C = DPtoLP(TPoint{B.left() + B.width(), B.top() + B.height()});
    // A mapping that counts upwards swaps top and bottom on the way to logical units, so the
    // corners are sorted again.
    Box = TRect{std::min(A.X, C.X), std::min(A.Y, C.Y), std::max(A.X, C.X), std::max(A.Y, C.Y)};
    int N = R.rectCount();
    return N == 0 ? NULLREGION : (N == 1 ? SIMPLEREGION : COMPLEXREGION);
}

bool TDeviceContext::PtVisible(int32_t X, int32_t Y) const {
    TPoint D = LPtoDP(TPoint{X, Y});
    return !FImpl->Writable(QRect(D.X, D.Y, 1, 1)).isEmpty();
}

int32_t TDeviceContext::GetDeviceCaps(int32_t Index) const {
    // Without a bitmap the context describes the screen.
    int32_t W = FImpl->Bitmap ? FImpl->Bitmap->Width() : GetScreenInfo().Width;
    int32_t H = FImpl->Bitmap ? FImpl->Bitmap->Height() : GetScreenInfo().Height;
    switch (Index) {
    case HORZRES: return W;
    case VERTRES: return H;
    // Millimetres from pixels and resolution: 1920 pixels at 96 per inch give 508.
    case HORZSIZE: return int32_t(std::lround(W * 25.4 / FImpl->DpiX));
    case VERTSIZE: return int32_t(std::lround(H * 25.4 / FImpl->DpiY));
    case BITSPIXEL: return 32;
    case LOGPIXELSX: return FImpl->DpiX;
    case LOGPIXELSY: return FImpl->DpiY;
    default: return 0;
    }
}

// Directs drawing to a painter that the caller owns and keeps open; null leads back to the
// selected bitmap. The context's own painter is closed first so that what was drawn so far is
// finished.
void SetPainterTarget(TDeviceContext& Dc, QPainter* Painter) {
    Dc.Flush();
    Dc.Impl().External = Painter;
}

// A value that is not positive is ignored, which keeps the divisions by the resolution in
// GetDeviceCaps valid.
void TDeviceContext::SetResolution(int32_t PixelsPerInchX, int32_t PixelsPerInchY) {
    if (PixelsPerInchX > 0) FImpl->DpiX = PixelsPerInchX;
    if (PixelsPerInchY > 0) FImpl->DpiY = PixelsPerInchY;
}

// ---------------------------------------------------------------------------
// Text

bool TDeviceContext::GetTextMetrics(TTextMetric& Metrics) const {
    Metrics = FImpl->Font().Metrics();
    return true;
}

std::string TDeviceContext::GetTextFace() const { return FImpl->Font().FaceName(); }

// Widths needs room for Last - First + 1 values. The upper limit is a byte here and the last
// Unicode code point in the wide variant; it also keeps the loop counter from wrapping.
bool TDeviceContext::GetCharWidth(uint32_t First, uint32_t Last, int32_t* Widths) const {
    if (!Widths || Last < First || Last > 0xFF) return false;
    for (uint32_t C = First; C <= Last; ++C) Widths[C - First] = FImpl->Font().ByteWidth(uint8_t(C));
    return true;
}

bool TDeviceContext::GetCharWidthW(uint32_t First, uint32_t Last, int32_t* Widths) const {
    if (!Widths || Last < First || Last > 0x10FFFF) return false;
    for (uint32_t C = First; C <= Last; ++C) Widths[C - First] = FImpl->Font().WideWidth(C);
    return true;
}

bool TDeviceContext::GetCharABCWidths(uint32_t First, uint32_t Last, TABC* Widths) const {
    if (!Widths || Last < First || Last > 0xFF) return false;
    for (uint32_t C = First; C <= Last; ++C) Widths[C - First] = FImpl->Font().ByteABC(uint8_t(C));
    return true;
}

bool TDeviceContext::GetGlyphMetricsW(uint32_t Char, TGlyphBox& Out) const {
    return FImpl->Font().GlyphBlackBox(Char, Out);
}

bool TDeviceContext::GetCharABCWidthsW(uint32_t First, uint32_t Last, TABC* Widths) const {
    if (!Widths || Last < First || Last > 0x10FFFF) return false;
    for (uint32_t C = First; C <= Last; ++C) Widths[C - First] = FImpl->Font().WideABC(C);
    return true;
}

// Without a buffer the answer is the number of pairs, so a caller can ask first, allocate, and
// call again. With one, at most Count pairs are written and their number returned.
uint32_t TDeviceContext::GetKerningPairs(uint32_t Count, TKerningPair* Pairs) const {
    std::vector<TKerningPair> All = FontKerningPairs(FImpl->Font());
    if (!Pairs) return uint32_t(All.size());
    uint32_t N = std::min<uint32_t>(Count, uint32_t(All.size()));
    std::copy(All.begin(), All.begin() + N, Pairs);
    return N;
}

uint32_t TDeviceContext::GetFontData(uint32_t Table, uint32_t Offset, void* Buffer, uint32_t Size) const {
    return FontFaceData(FImpl->Font().Impl().Face, Table, Offset, Buffer, Size);
}

TSize TDeviceContext::GetTextExtentPoint(const char* Text, int32_t Count) const {
    const TGdiFont& F = FImpl->Font();
    int64_t W = 0;
    // The extra spacing is added after each character, the last included, exactly as drawing
    // advances. A null text has width 0 and still the height of the font.
    for (int32_t I = 0; Text && I < Count; ++I) W += F.ByteWidth(uint8_t(Text[I])) + FImpl->S.CharExtra;
    return TSize{int32_t(std::clamp<int64_t>(W, INT32_MIN, INT32_MAX)), F.Metrics().Height};
}

namespace {
// UTF-16 to code points, with the index of the first unit of each.
void DecodeUtf16(const char16_t* Text, int32_t Count, std::vector<uint32_t>& Points, std::vector<int32_t>& Starts) {
    // The results are appended, so the vectors have to come in empty. The units D83D and DE00 join
    // to 0x1F600. A surrogate without its partner passes through as a value of its own. For a
    // letter followed by such a pair, Starts holds 0 and 1.
    for (int32_t I = 0; Text && I < Count; ++I) {
        uint32_t C = Text[I];
        Starts.push_back(I);
        if (C >= 0xD800 && C < 0xDC00 && I + 1 < Count && Text[I + 1] >= 0xDC00 && Text[I + 1] < 0xE000) {
            C = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
            ++I;
        }
        Points.push_back(C);
    }
}
} // namespace

TSize TDeviceContext::GetTextExtentPointW(const char16_t* Text, int32_t Count) const {
    const TGdiFont& F = FImpl->Font();
    std::vector<uint32_t> Points;
    std::vector<int32_t> Starts;
    DecodeUtf16(Text, Count, Points, Starts);
    int64_t W = 0;
    // The extra spacing counts once for a surrogate pair, as it is one character.
    for (uint32_t C : Points) W += F.WideWidth(C) + FImpl->S.CharExtra;
    return TSize{int32_t(std::clamp<int64_t>(W, INT32_MIN, INT32_MAX)), F.Metrics().Height};
}

bool TDeviceContext::TextOut(int32_t X, int32_t Y, const char* Text, int32_t Count) {
    return ExtTextOut(X, Y, 0, nullptr, Text, Count, nullptr);
}

bool TDeviceContext::TextOutW(int32_t X, int32_t Y, const char16_t* Text, int32_t Count) {
    return ExtTextOutW(X, Y, 0, nullptr, Text, Count, nullptr);
}

namespace {

// The interface glyphs of the Marlett font, drawn as shapes in a square cell.
void DrawMarlettGlyph(QPainter& P, uint32_t Char, double X, double Baseline, double Em, const QColor& Colour) {
    // The shapes are given as fractions of a square cell standing on the baseline. With a baseline
    // of 20 and a size of 16, the middle of the cell lies at height 12.
    auto Pt = [&](double Fx, double Fy) { return QPointF(X + Fx * Em, Baseline - Em + Fy * Em); };
    auto Triangle = [&](QPointF A, QPointF B, QPointF C) {
        QPainterPath Path;
        Path.moveTo(A);
        Path.lineTo(B);
        Path.lineTo(C);
        Path.closeSubpath();
        P.fillPath(Path, Colour);
    };
    // At least one unit thick, so ticks and crosses stay visible in small sizes.
    QPen Stroke(Colour, std::max(1.0, Em / 8));
    Stroke.setCapStyle(Qt::FlatCap);
    switch (Char) {
    case '3': Triangle(Pt(0.375, 0.5), Pt(0.625, 0.25), Pt(0.625, 0.75)); break;
    case '4': Triangle(Pt(0.625, 0.5), Pt(0.375, 0.25), Pt(0.375, 0.75)); break;
    case '5': Triangle(Pt(0.5, 0.375), Pt(0.25, 0.625), Pt(0.75, 0.625)); break;
    case '6': Triangle(Pt(0.5, 0.625), Pt(0.25, 0.375), Pt(0.75, 0.375)); break;
    case '7': Triangle(Pt(0.4, 0.5), Pt(0.6, 0.3), Pt(0.6, 0.7)); break;
    case '8': Triangle(Pt(0.6, 0.5), Pt(0.4, 0.3), Pt(0.4, 0.7)); break;
    case 'a': {
        QPainterPath Tick;
        Tick.moveTo(Pt(0.2, 0.5));
        Tick.lineTo(Pt(0.4, 0.7));
        Tick.lineTo(Pt(0.8, 0.3));
        P.strokePath(Tick, Stroke);
        break;
    }
    case 'h':
    case 'i':
    case 'n': {
        // The three characters are the same dot in different sizes.
        double R = (Char == 'h' ? 0.15 : Char == 'i' ? 0.2 : 0.3) * Em;
        QPainterPath Dot;
        Dot.addEllipse(Pt(0.5, 0.5), R, R);
        P.fillPath(Dot, Colour);
        break;
    }
    case 'r':
        P.setPen(Stroke);
        P.drawLine(Pt(0.25, 0.25), Pt(0.75, 0.75));
        P.drawLine(Pt(0.75, 0.25), Pt(0.25, 0.75));
        break;
    case '0': P.fillRect(QRectF(Pt(0.25, 0.7), Pt(0.75, 0.8)), Colour); break;
    case '1':
        P.fillRect(QRectF(Pt(0.2, 0.2), Pt(0.8, 0.3)), Colour);
        P.setPen(QPen(Colour, 1));
        P.drawRect(QRectF(Pt(0.2, 0.2), Pt(0.8, 0.8)));
        break;
    case '2':
        P.setPen(QPen(Colour, 1));
        P.drawRect(QRectF(Pt(0.35, 0.15), Pt(0.85, 0.6)));
        P.fillRect(QRectF(Pt(0.15, 0.4), Pt(0.65, 0.85)), QColor(0, 0, 0, 0));
        P.drawRect(QRectF(Pt(0.15, 0.4), Pt(0.65, 0.85)));
        break;
    default: break;
    }
}

} // namespace

namespace {

// The two lists run in parallel: DrawTextRun looks up the advance of each character by its index,
// so they must be equally long.
struct TTextRun {
    std::vector<uint32_t> Chars;    // bytes, code points or glyph indexes
    std::vector<int32_t> Advances;  // logical units
};

// Empties a buffer kept from run to run, handing back what an unusually long run
// made it hold.
template <class T>
void ClearKept(std::vector<T>& Buffer) {
    // Clearing a vector keeps its memory. Above 65536 elements it is swapped with a fresh one and
    // the memory released; below that it is kept for reuse.
    if (Buffer.capacity() > 65536) std::vector<T>().swap(Buffer);
    Buffer.clear();
}

bool DrawTextRun(TDeviceContext& Dc, TDeviceContext::TImpl& I, int32_t X, int32_t Y, uint32_t Options, const TRect* Rect,
                 const TTextRun& Run, int Kind /* 0 bytes, 1 code points, 2 glyphs */) {
    const TGdiFont& Font = I.Font();
    const TTextMetric& M = Font.Metrics();
    int64_t Total = 0;
    for (int32_t A : Run.Advances) Total += A;
    TGdiDcState& S = I.S;
    // With TA_UPDATECP the text starts at the current position and the X and Y passed in are
    // ignored.
    if (S.TextAlign & TA_UPDATECP) {
        X = S.CurrentPos.X;
        Y = S.CurrentPos.Y;
    }
    int64_t StartX = X;
    // These two bits hold the horizontal alignment. For a run 100 wide at X = 300, right alignment
    // starts at 200 and centred text at 250.
    switch (S.TextAlign & 6) {
    case TA_RIGHT: StartX = X - Total; break;
    case TA_CENTER: StartX = X - Total / 2; break;
    default: break;
    }
    int64_t Baseline = Y;
    // These bits hold the vertical alignment. Glyphs are placed by their baseline, so by default
    // the ascent is added: Y = 50 with an ascent of 12 gives 62.
    switch (S.TextAlign & 24) {
    case TA_BASELINE: break;
    case TA_BOTTOM: Baseline = int64_t(Y) - M.Descent; break;
    default: Baseline = int64_t(Y) + M.Ascent; break;
    }
    // The position moves before the painter is asked for, so a context without a target still
    // keeps track of it. Centred text leaves it where it was.
    if (S.TextAlign & TA_UPDATECP) {
        if ((S.TextAlign & 6) == TA_RIGHT) S.CurrentPos.X = Saturate(StartX);
        else if ((S.TextAlign & 6) == TA_LEFT) S.CurrentPos.X = Saturate(StartX + Total);
    }
    QPainter* P = I.Prepare(true);
    if (!P) return true;
    if ((Options & ETO_OPAQUE) && Rect)
        P->fillRect(RectF(*Rect), ToQColor(S.BkColor));
    // The rectangle stays on the painter after this run. The next Prepare notices and restores the
    // proper clip.
    if ((Options & ETO_CLIPPED) && Rect)
        P->setClipRect(RectF(*Rect), Qt::IntersectClip);
    // The opaque background behind the characters is left out when the caller's own rectangle has
    // been filled already.
    if (S.BkMode == OPAQUE && !((Options & ETO_OPAQUE) && Rect) && Total > 0)
        P->fillRect(QRectF(double(StartX), double(Baseline) - M.Ascent, double(Total), M.Height), ToQColor(S.BkColor));
    QColor Colour = ToQColor(S.TextColor);
    // Buffers kept for the thread's next run: a print draws tens of thousands.
    static thread_local std::vector<double> Xs;
    static thread_local std::vector<uint32_t> Glyphs;
    ClearKept(Xs);
    Xs.reserve(Run.Chars.size());
    double Pos = double(StartX);
    // Each character gets its absolute start: advances of 10, 12 and 8 from 100 give 100, 110 and
    // 122.
    for (size_t K = 0; K < Run.Chars.size(); ++K) {
        Xs.push_back(Pos);
        Pos += Run.Advances[K];
    }
    // These glyphs are drawn as shapes from the character values themselves, whichever kind of run
    // it is.
    if (Font.IsMarlett()) {
        double Em = M.Height;
        for (size_t K = 0; K < Run.Chars.size(); ++K) DrawMarlettGlyph(*P, Run.Chars[K], Xs[K], double(Baseline), Em, Colour);
    } else if (Kind == 1 && !Run.Chars.empty()) {
        P->setPen(Colour);
        DrawCodePoints(*P, Font, Run.Chars, Xs, double(Baseline));
    } else if (!Run.Chars.empty()) {
        ClearKept(Glyphs);
        Glyphs.reserve(Run.Chars.size());
        const TGdiFont::TImpl& F = Font.Impl();
        // Bytes are translated by the font, while glyph indexes go through as they are.
        for (uint32_t C : Run.Chars)
            Glyphs.push_back(Kind == 0 ? F.GlyphOfByte(uint8_t(C)) : Kind == 1 ? F.GlyphOfCodePoint(C) : C);
        P->setPen(Colour);
        DrawFaceGlyphs(*P, Font, Glyphs, Xs, double(Baseline));
    }
    // The lines span the full width of the run, and their offsets count downwards from the
    // baseline.
    if ((M.Underlined || M.StruckOut) && Total > 0) {
        int32_t UOffset, USize, SOffset, SSize;
        FontLinePositions(Font, UOffset, USize, SOffset, SSize);
        if (M.Underlined) P->fillRect(QRectF(double(StartX), double(Baseline) + UOffset, double(Total), USize), Colour);
        if (M.StruckOut) P->fillRect(QRectF(double(StartX), double(Baseline) + SOffset, double(Total), SSize), Colour);
    }
    (void)Dc;
    return true;
}

} // namespace

bool TDeviceContext::ExtTextOut(int32_t X, int32_t Y, uint32_t Options, const TRect* Rect, const char* Text,
                                int32_t Count, const int32_t* Dx) {
    // A count of 0 is allowed even with a null text, which is how a caller fills a rectangle with
    // ETO_OPAQUE and draws no characters.
    if (Count < 0 || (Count > 0 && !Text)) return false;
    const TGdiFont& F = FImpl->Font();
    // Kept from call to call on each thread to save allocations. It is emptied before use, and
    // DrawTextRun reads it without keeping a reference.
    static thread_local TTextRun Run;
    ClearKept(Run.Chars);
    ClearKept(Run.Advances);
    Run.Chars.reserve(size_t(Count));
    Run.Advances.reserve(size_t(Count));
    // With ETO_PDY the spacing array holds pairs, one value across and one down. The step of 2
    // picks those across.
    int Step = (Options & ETO_PDY) ? 2 : 1;
    for (int32_t K = 0; K < Count; ++K) {
        uint8_t C = uint8_t(Text[K]);
        Run.Chars.push_back(C);
        // Given spacing replaces both the width of the character and the extra spacing.
        Run.Advances.push_back(Dx ? Dx[size_t(K) * Step] : F.ByteWidth(C) + FImpl->S.CharExtra);
    }
    return DrawTextRun(*this, *FImpl, X, Y, Options, Rect, Run, 0);
}

bool TDeviceContext::ExtTextOutW(int32_t X, int32_t Y, uint32_t Options, const TRect* Rect, const char16_t* Text,
                                 int32_t Count, const int32_t* Dx) {
    if (Count < 0 || (Count > 0 && !Text)) return false;
    const TGdiFont& F = FImpl->Font();
    TTextRun Run;
    int Step = (Options & ETO_PDY) ? 2 : 1;
    // The text then holds glyph numbers instead of characters, so nothing is decoded, and the
    // widths come from the glyphs.
    if (Options & ETO_GLYPH_INDEX) {
        for (int32_t K = 0; K < Count; ++K) {
            uint32_t G = Text[K];
            Run.Chars.push_back(G);
            Run.Advances.push_back(Dx ? Dx[size_t(K) * Step] : F.Impl().GlyphAdvance(G) + FImpl->S.CharExtra);
        }
        return DrawTextRun(*this, *FImpl, X, Y, Options, Rect, Run, 2);
    }
    std::vector<int32_t> Starts;
    DecodeUtf16(Text, Count, Run.Chars, Starts);
    for (size_t K = 0; K < Run.Chars.size(); ++K) {
        if (Dx) {
            // Spacing is given for each UTF-16 unit, so a surrogate pair takes the sum of its two
            // values. For a letter and a pair with 10, 7 and 5, the advances are 10 and 12.
            int32_t End = K + 1 < Starts.size() ? Starts[K + 1] : Count;
            int64_t A = 0;
            for (int32_t U = Starts[K]; U < End; ++U) A += Dx[size_t(U) * Step];
            Run.Advances.push_back(Saturate(A));
        } else {
            Run.Advances.push_back(F.WideWidth(Run.Chars[K]) + FImpl->S.CharExtra);
        }
    }
    return DrawTextRun(*this, *FImpl, X, Y, Options, Rect, Run, 1);
}

// ---------------------------------------------------------------------------
// Lines and shapes

TPoint TDeviceContext::MoveTo(int32_t X, int32_t Y) { return std::exchange(FImpl->S.CurrentPos, TPoint{X, Y}); }
TPoint TDeviceContext::GetCurrentPosition() const { return FImpl->S.CurrentPos; }

bool TDeviceContext::LineTo(int32_t X, int32_t Y) {
    TPoint From = FImpl->S.CurrentPos;
    // The current position moves whether or not there is anything to draw on.
    FImpl->S.CurrentPos = TPoint{X, Y};
    QPainterPath Path(QPointF(From.X, From.Y));
    Path.lineTo(X, Y);
    FImpl->FillAndStroke(Path, false);
    return true;
}

namespace {
// No points give an empty path. Closing adds the line back to the first point and joins the corner
// there instead of leaving two loose ends.
QPainterPath PolyPath(const TPoint* Points, int32_t Count, bool Close) {
    QPainterPath Path;
    if (!Points || Count <= 0) return Path;
    Path.moveTo(Points[0].X, Points[0].Y);
    for (int32_t I = 1; I < Count; ++I) Path.lineTo(Points[I].X, Points[I].Y);
    if (Close) Path.closeSubpath();
    return Path;
}
} // namespace

bool TDeviceContext::Polyline(const TPoint* Points, int32_t Count) {
    if (!Points || Count < 2) return false;
    FImpl->FillAndStroke(PolyPath(Points, Count, false), false);
    return true;
}

// The current position becomes the first point of the line, so a single point is enough. The last
// point is the new current position.
bool TDeviceContext::PolylineTo(const TPoint* Points, int32_t Count) {
    if (!Points || Count < 1) return false;
    std::vector<TPoint> All;
    All.reserve(size_t(Count) + 1);
    All.push_back(FImpl->S.CurrentPos);
    All.insert(All.end(), Points, Points + Count);
    FImpl->S.CurrentPos = Points[Count - 1];
    FImpl->FillAndStroke(PolyPath(All.data(), int32_t(All.size()), false), false);
    return true;
}

bool TDeviceContext::PolyBezier(const TPoint* Points, int32_t Count) {
    // A starting point and then three for each curve: two control points and an end. So 4, 7 or 10
    // points are valid.
    if (!Points || Count < 4 || (Count - 1) % 3 != 0) return false;
    QPainterPath Path(QPointF(Points[0].X, Points[0].Y));
    for (int32_t I = 1; I + 2 < Count; I += 3)
        Path.cubicTo(Points[I].X, Points[I].Y, Points[I + 1].X, Points[I + 1].Y, Points[I + 2].X, Points[I + 2].Y);
    FImpl->FillAndStroke(Path, false);
    return true;
}

bool TDeviceContext::PolyBezierTo(const TPoint* Points, int32_t Count) {
    // The start is the current position here, so the count must be a multiple of three.
    if (!Points || Count < 3 || Count % 3 != 0) return false;
    TPoint From = FImpl->S.CurrentPos;
    QPainterPath Path(QPointF(From.X, From.Y));
    for (int32_t I = 0; I + 2 < Count; I += 3)
        Path.cubicTo(Points[I].X, Points[I].Y, Points[I + 1].X, Points[I + 1].Y, Points[I + 2].X, Points[I + 2].Y);
    FImpl->S.CurrentPos = Points[Count - 1];
    FImpl->FillAndStroke(Path, false);
    return true;
}

bool TDeviceContext::Polygon(const TPoint* Points, int32_t Count) {
    if (!Points || Count < 2) return false;
    FImpl->FillAndStroke(PolyPath(Points, Count, true), true);
    return true;
}

// The polygons form a single path, so where they overlap the fill mode decides: with ALTERNATE,
// one inside another becomes a hole. Drawing them one by one would fill it. Points must hold the
// sum of all counts. One count below 2 fails the call before anything is drawn.
bool TDeviceContext::PolyPolygon(const TPoint* Points, const int32_t* Counts, int32_t PolygonCount) {
    if (!Points || !Counts || PolygonCount <= 0) return false;
    QPainterPath Path;
    int64_t At = 0;
    for (int32_t I = 0; I < PolygonCount; ++I) {
        if (Counts[I] < 2) return false;
        Path.addPath(PolyPath(Points + At, Counts[I], true));
        At += Counts[I];
    }
    FImpl->FillAndStroke(Path, true);
    return true;
}

bool TDeviceContext::PolyPolyline(const TPoint* Points, const int32_t* Counts, int32_t LineCount) {
    if (!Points || !Counts || LineCount <= 0) return false;
    QPainterPath Path;
    int64_t At = 0;
    for (int32_t I = 0; I < LineCount; ++I) {
        if (Counts[I] < 2) return false;
        Path.addPath(PolyPath(Points + At, Counts[I], false));
        At += Counts[I];
    }
    FImpl->FillAndStroke(Path, false);
    return true;
}

namespace {
// The outline rectangle of a shape: right and bottom lie outside, as callers give them.
QRectF ShapeRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    // Corners may come in any order. The size is one less than the distance because the outline
    // runs through the last pixel inside: 0 to 10 becomes a rectangle 9 wide, whose one-pixel line
    // touches pixels 0 to 9.
    if (Right < Left) std::swap(Left, Right);
    if (Bottom < Top) std::swap(Top, Bottom);
    return QRectF(Left, Top, std::max<double>(0, double(Right) - Left - 1), std::max<double>(0, double(Bottom) - Top - 1));
}
} // namespace

bool TDeviceContext::Rectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    QPainterPath Path;
    Path.addRect(ShapeRect(Left, Top, Right, Bottom));
    FImpl->FillAndStroke(Path, true);
    return true;
}

bool TDeviceContext::RoundRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t Width, int32_t Height) {
    QPainterPath Path;
    // Width and Height describe the whole ellipse that rounds the corners, so the radii are half
    // of them.
    Path.addRoundedRect(ShapeRect(Left, Top, Right, Bottom), std::abs(Width) / 2.0, std::abs(Height) / 2.0);
    FImpl->FillAndStroke(Path, true);
    return true;
}

bool TDeviceContext::Ellipse(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    QPainterPath Path;
    Path.addEllipse(ShapeRect(Left, Top, Right, Bottom));
    FImpl->FillAndStroke(Path, true);
    return true;
}

namespace {
// Arcs run counter-clockwise from the direction of Start to that of End.
QPainterPath ArcPath(const TRect& Box, TPoint Start, TPoint End, int Kind /* 0 arc, 1 pie, 2 chord */) {
    QRectF R = ShapeRect(Box.Left, Box.Top, Box.Right, Box.Bottom);
    QPointF C = R.center();
    double A0 = AngleOf(C, Start), A1 = AngleOf(C, End);
    // The span is brought above zero to run counter-clockwise. From 90 to 0 degrees it is -90 and
    // becomes 270. Equal directions give 360, the full ellipse.
    double Span = A1 - A0;
    while (Span <= 0) Span += 360;
    QPainterPath Path;
    // A pie starts at the centre, and arcTo then adds the line out to the arc. The other kinds
    // move to the start of the arc first, so no such line appears.
    if (Kind == 1) Path.moveTo(C);
    else Path.arcMoveTo(R, A0);
    Path.arcTo(R, A0, Span);
    // Closing draws the second radius of a pie or the straight side of a chord.
    if (Kind != 0) Path.closeSubpath();
    return Path;
}
} // namespace

bool TDeviceContext::Arc(const TRect& Box, TPoint Start, TPoint End) {
    FImpl->FillAndStroke(ArcPath(Box, Start, End, 0), false);
    return true;
}

bool TDeviceContext::Pie(const TRect& Box, TPoint Start, TPoint End) {
    FImpl->FillAndStroke(ArcPath(Box, Start, End, 1), true);
    return true;
}

bool TDeviceContext::Chord(const TRect& Box, TPoint Start, TPoint End) {
    FImpl->FillAndStroke(ArcPath(Box, Start, End, 2), true);
    return true;
}

bool TDeviceContext::FillRect(const TRect& Rect, const TBrush& Brush) {
    if (Rect.IsEmpty()) return true;
    QPainter* P = FImpl->Prepare();
    if (!P) return true;
    // The raster operation does not apply to filling with a given brush; R2_NOP alone still has an
    // effect, through MakeBrush. The next Prepare sets the mode again.
    P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath Path;
    Path.addRect(RectF(Rect));
    FImpl->FillHatchBackground(P, Path, Brush);
    P->fillPath(Path, FImpl->MakeBrush(Brush));
    return true;
}

// Four strips, each one logical unit thick, so a scaled mapping makes the frame thicker. The
// corners are painted twice, which changes nothing because FillRect paints over instead of
// combining.
bool TDeviceContext::FrameRect(const TRect& Rect, const TBrush& Brush) {
    if (Rect.IsEmpty()) return true;
    // Rect is not empty, so these edges cannot overflow.
    FillRect(TRect{Rect.Left, Rect.Top, Rect.Right, Rect.Top + 1}, Brush);
    FillRect(TRect{Rect.Left, Rect.Bottom - 1, Rect.Right, Rect.Bottom}, Brush);
    FillRect(TRect{Rect.Left, Rect.Top, Rect.Left + 1, Rect.Bottom}, Brush);
    FillRect(TRect{Rect.Right - 1, Rect.Top, Rect.Right, Rect.Bottom}, Brush);
    return true;
}

// Works on device pixels through Blit, so calling it a second time with the same rectangle and
// clip brings the picture back.
bool TDeviceContext::InvertRect(const TRect& Rect) {
    return FImpl->Blit(FImpl->DeviceRect(Rect), nullptr, DSTINVERT);
}

bool TDeviceContext::FillRgn(const TRegion& Region, const TBrush& Brush) {
    QPainter* P = FImpl->Prepare();
    if (!P) return true;
    // The clip was set in device pixels and stays valid. The next Prepare finds the transform
    // changed and sets both again.
    P->resetTransform();   // regions are in device coordinates
    P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath Path;
    Path.addRegion(RegionOf(Region));
    FImpl->FillHatchBackground(P, Path, Brush);
    P->fillPath(Path, FImpl->MakeBrush(Brush));
    return true;
}

bool TDeviceContext::FrameRgn(const TRegion& Region, const TBrush& Brush, int32_t Width, int32_t Height) {
    const QRegion& R = RegionOf(Region);
    Width = std::max(1, Width);
    Height = std::max(1, Height);
    // The inner part consists of the pixels whose neighbours at the given distance on all four
    // sides also belong to the region. For a span of pixels 0 to 9 and a width of 2 that is 2 to
    // 7, which leaves 0, 1, 8 and 9 as the frame.
    QRegion Inner = R.intersected(R.translated(Width, 0)).intersected(R.translated(-Width, 0))
                        .intersected(R.translated(0, Height)).intersected(R.translated(0, -Height));
    TRegion Frame;
    RegionOf(Frame) = R.subtracted(Inner);
    return FillRgn(Frame, Brush);
}

bool TDeviceContext::InvertRgn(const TRegion& Region) {
    // The region is in device coordinates already, and its rectangles do not overlap, so no pixel
    // is inverted back.
    for (const QRect& R : RegionOf(Region)) FImpl->Blit(R, nullptr, DSTINVERT);
    return true;
}

bool TDeviceContext::PaintRgn(const TRegion& Region) { return FillRgn(Region, FImpl->S.Brush); }

bool TDeviceContext::SetPixelV(int32_t X, int32_t Y, TColor Color) {
    TPoint D = LPtoDP(TPoint{X, Y});
    // The test is made on the mapped point. The clip is left to the painter, so a pixel it keeps
    // out still reports success.
    if (!FImpl->Bitmap || D.X < 0 || D.Y < 0 || D.X >= FImpl->Bitmap->Width() || D.Y >= FImpl->Bitmap->Height())
        return false;
    QPainter* P = FImpl->Prepare();
    if (!P) return false;
    P->resetTransform();
    // The colour replaces the pixel as it is, without regard to the raster operation.
    P->setCompositionMode(QPainter::CompositionMode_Source);
    P->fillRect(QRect(D.X, D.Y, 1, 1), ToQColor(Color));
    return true;
}

TColor TDeviceContext::GetPixel(int32_t X, int32_t Y) const {
    TPoint D = LPtoDP(TPoint{X, Y});
    if (!FImpl->Bitmap || D.X < 0 || D.Y < 0 || D.X >= FImpl->Bitmap->Width() || D.Y >= FImpl->Bitmap->Height())
        return CLR_INVALID;
    // A clipped pixel cannot be read either. The bitmap's own GetPixel then flushes, so what was
    // just drawn is seen.
    if (FImpl->S.HasClip && !FImpl->S.Clip.contains(QPoint(D.X, D.Y))) return CLR_INVALID;
    return FImpl->Bitmap->GetPixel(D.X, D.Y);
}

bool TDeviceContext::PatBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, uint32_t Rop) {
    // There is no source to read here, so operations that depend on one are refused.
    if (RopUsesSource(uint8_t(Rop >> 16))) return false;
    return FImpl->StretchFrom(X, Y, Width, Height, nullptr, 0, 0, 0, 0, Rop, false);
}

bool TDeviceContext::BitBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TDeviceContext* Source,
                            int32_t SourceX, int32_t SourceY, uint32_t Rop) {
    // The size is the same in logical units on both sides. When the two contexts map differently,
    // the pixel sizes still differ and the picture is stretched.
    return StretchBlt(X, Y, Width, Height, Source, SourceX, SourceY, Width, Height, Rop);
}

bool TDeviceContext::StretchBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TDeviceContext* Source,
                                int32_t SourceX, int32_t SourceY, int32_t SourceWidth, int32_t SourceHeight, uint32_t Rop) {
    bool NeedsSource = RopUsesSource(uint8_t(Rop >> 16));
    if (!NeedsSource) return FImpl->StretchFrom(X, Y, Width, Height, nullptr, 0, 0, 0, 0, Rop, false);
    if (!Source || !Source->FImpl->Bitmap) return false;
    // Source coordinates go through the source's own mapping.
    TPoint S0 = Source->LPtoDP(TPoint{SourceX, SourceY});
    // The far corner is mapped rather than the size, so a source mapping that flips an axis gives
    // a negative size, which StretchFrom takes as mirroring.
    TPoint S1 = Source->LPtoDP(TPoint{Saturate(int64_t(SourceX) + SourceWidth), Saturate(int64_t(SourceY) + SourceHeight)});
    // Flushes whatever is drawing on the source, which may be this very context when it copies
    // from itself.
    QImage Copy = BitmapImage(*Source->FImpl->Bitmap);   // shares until written
    return FImpl->StretchFrom(X, Y, Width, Height, &Copy, S0.X, S0.Y, S1.X - S0.X, S1.Y - S0.Y, Rop, true);
}

// The source rectangle is in pixels of the bitmap, as no second context is involved. A monochrome
// picture keeps its own two colours here, unlike in StretchBlt.
bool TDeviceContext::StretchBitmap(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TGdiBitmap& Source,
                                   int32_t SourceX, int32_t SourceY, int32_t SourceWidth, int32_t SourceHeight, uint32_t Rop) {
    QImage Copy = BitmapImage(Source);
    return FImpl->StretchFrom(X, Y, Width, Height, &Copy, SourceX, SourceY, SourceWidth, SourceHeight, Rop, false);
}

bool TDeviceContext::AlphaBlend(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TGdiBitmap& Source,
                                int32_t SourceX, int32_t SourceY, int32_t SourceWidth, int32_t SourceHeight,
                                uint8_t ConstantAlpha, bool SourceAlpha) {
    // Negative sizes do not mirror here, they fail.
    if (Width <= 0 || Height <= 0 || SourceWidth <= 0 || SourceHeight <= 0) return false;
    // Taken before Prepare on purpose: when Source is the bitmap being drawn on, BitmapImage
    // closes the open painter, and one fetched earlier would be gone.
    QImage Image = BitmapImage(Source);
    if (!SourceAlpha) Image = Image.convertToFormat(QImage::Format_RGB32);
    QPainter* P = FImpl->Prepare();
    if (!P) return true;
    // Only what lands on the bitmap is drawn, however large the request.
    QRectF Target = FImpl->Transform().mapRect(RectF(TRect{X, Y, Saturate(int64_t(X) + Width), Saturate(int64_t(Y) + Height)}));
    if (!Target.intersects(QRectF(0, 0, FImpl->Bitmap->Width(), FImpl->Bitmap->Height()))) return true;
    P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // 255 is fully opaque and 128 about half. Prepare does not reset the opacity, so it has to go
    // back to 1 below or later drawing would be translucent too.
    P->setOpacity(ConstantAlpha / 255.0);
    P->setRenderHint(QPainter::SmoothPixmapTransform, true);
    P->drawImage(RectF(TRect{X, Y, Saturate(int64_t(X) + Width), Saturate(int64_t(Y) + Height)}), Image,
                 QRectF(SourceX, SourceY, SourceWidth, SourceHeight));
    P->setOpacity(1.0);
    return true;
}

// ---------------------------------------------------------------------------

QTransform DeviceTransform(const TDeviceContext& Dc) { return Dc.Impl().Transform(); }
QTransform BaseTransform(const TDeviceContext& Dc) { return Dc.Impl().Base; }
// The transform is used by the next operation that asks for the mapping; an open painter is
// brought in line by Prepare.
void SetBaseTransform(TDeviceContext& Dc, const QTransform& Base) { Dc.Impl().Base = Base; }

// Stores a copy of the region. The clip in force does not change until the next ExtSelectClipRgn,
// so the caller sets that as well if the limit is to hold at once.
void SetMetaClip(TDeviceContext& Dc, const QRegion* Clip) {
    TDeviceContext::TImpl& I = Dc.Impl();
    I.HasMetaClip = Clip != nullptr;
    I.MetaClip = Clip ? *Clip : QRegion();
}

void DrawPathOn(TDeviceContext& Dc, const QPainterPath& Path, bool Fill, bool Stroke) {
    TDeviceContext::TImpl& I = Dc.Impl();
    if (!Stroke) {
        // FillAndStroke takes its pen from the state, so the outline is switched off there for the
        // one call and the pen put back afterwards.
        TPen Saved = I.S.Pen;
        I.S.Pen.Style = PS_NULL;
        I.FillAndStroke(Path, Fill);
        I.S.Pen = Saved;
    } else {
        I.FillAndStroke(Path, Fill);
    }
}

int32_t CurrentPolyFillMode(const TDeviceContext& Dc) { return Dc.Impl().S.PolyFillMode; }

void GdiFlush() {
    // Flushing takes a context out of the set, which would break a loop running over the set
    // itself, hence the copy.
    std::vector<TDeviceContext*> Open(PaintingContexts().begin(), PaintingContexts().end());
    for (TDeviceContext* Dc : Open) Dc->Flush();
}

// One shared context that lives as long as the program, so callers must not delete it. It starts
// without a bitmap: measuring works, and drawing has no target unless one is selected.
HDC ScreenDC() {
    static TDeviceContext Screen;
    return &Screen;
}

void InitHeadlessGraphics() {
    if (QCoreApplication::instance()) return;
    // Qt chooses its platform plugin when the application object is built, so the variable must be
    // set before. A value that is already there is respected.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt keeps referring to the argument count and list for as long as the application exists, so
    // they are static. The application object is kept until the process ends.
    static int Argc = 1;
    static char Name[] = "qv";
    static char* Argv[] = {Name, nullptr};
    static QGuiApplication* App = new QGuiApplication(Argc, Argv);
    (void)App;
}

TPoint GetCursorScreenPos() {
    // Without a graphical application there is no cursor to ask about, and the answer is the
    // origin.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return TPoint{};
    QPoint P = QCursor::pos();
    return TPoint{P.x(), P.y()};
}

TPoint GetCursorClientPos(const QWidget* Control) {
    TPoint S = GetCursorScreenPos();
    // Without a control the screen position is returned as it is.
    if (!Control) return S;
    QPoint P = Control->mapFromGlobal(QPoint(S.X, S.Y));
    return TPoint{P.x(), P.y()};
}

bool MouseOverControl(const QWidget* Control) {
    if (!Control) return false;
    TPoint S = GetCursorScreenPos();
    // Compares rectangles on the screen, so the control counts even where another window covers
    // it.
    QRect R(Control->mapToGlobal(QPoint(0, 0)), Control->size());
    return R.contains(QPoint(S.X, S.Y));
}

TColor GetSysColor(int32_t Index) {
    auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto From = [](const QColor& C) { return RGB(uint8_t(C.red()), uint8_t(C.green()), uint8_t(C.blue())); };
    // Fixed colours for running without a graphical application. Indexes not listed, such as
    // COLOR_WINDOWTEXT and COLOR_BTNTEXT, give 0, which is black.
    if (!App) {
        switch (Index) {
        case COLOR_WINDOW: return RGB(255, 255, 255);
        case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
        case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
        case COLOR_BTNFACE: return RGB(240, 240, 240);
        case COLOR_BTNSHADOW: return RGB(160, 160, 160);
        case COLOR_GRAYTEXT: return RGB(109, 109, 109);
        case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
        default: return 0;
        }
    }
    // Read at each call, so a change of the application palette shows the next time a colour is
    // asked for.
    QPalette P = QGuiApplication::palette();
    switch (Index) {
    case COLOR_WINDOW: return From(P.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return From(P.color(QPalette::Text));
    case COLOR_HIGHLIGHT: return From(P.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return From(P.color(QPalette::HighlightedText));
    case COLOR_BTNFACE: return From(P.color(QPalette::Button));
    case COLOR_BTNSHADOW: return From(P.color(QPalette::Dark));
    case COLOR_GRAYTEXT: return From(P.color(QPalette::Disabled, QPalette::Text));
    case COLOR_BTNTEXT: return From(P.color(QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT: return From(P.color(QPalette::Light));
    default: return 0;
    }
}

} // namespace qv
