#pragma once
// The Qt side of the device-context layer, for platform code and window code only:
// the images behind bitmaps, the regions behind TRegion, and the font faces behind
// realised fonts. Core code uses platform/Gdi.h.
#include "platform/Gdi.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <array>
#include <vector>

namespace qv {

struct TGdiBitmap::TImpl {
    QImage Image;
    TDeviceContext* Painting = nullptr;   // the context whose painter is open on Image
};

struct TRegion::TImpl {
    QRegion Region;
};

// The image of a bitmap, with queued drawing finished.
QImage& BitmapImage(TGdiBitmap& Bitmap);
const QImage& BitmapImage(const TGdiBitmap& Bitmap);
HBITMAP BitmapFromImage(const QImage& Image);
// Target becomes the top-left Width x Height pixels of Source, in Target's own
// pixels when it already has that size and format. A view of a megabyte and more
// copied into a new image for every paint was mapped from the system afresh, and
// faulting its pages in took most of a Page Down's time.
void CopyImagePixels(const QImage& Source, int32_t Width, int32_t Height, QImage& Target);
// Moves the image's pixels by Dx, Dy in place; what moves out is lost and what is
// uncovered keeps its old pixels. False (nothing moved) when the image cannot be
// so moved: a distance of its size or more, or pixels of less than a byte.
bool ShiftImagePixels(QImage& Image, int32_t Dx, int32_t Dy);
inline const QRegion& RegionOf(const TRegion& Region) { return Region.Impl().Region; }
inline QRegion& RegionOf(TRegion& Region) { return Region.Impl().Region; }

// How a realised font maps characters to glyphs and scales font units to pixels.
struct TGdiFont::TImpl {
    TFontFace* Face = nullptr;          // null for the Marlett primitives
    int64_t YNum = 1, YDen = 1;         // font units to logical units, vertically
    int64_t XNum = 1, XDen = 1;         // and horizontally
    uint16_t CodePage = 1252;           // 0: symbol bytes
    bool SymbolMap = false;             // bytes map to U+F000 + byte in the face's symbol cmap
    bool SymbolEncoding = false;        // a symbol face's bytes shown by a Unicode face: ByteToUnicode holds its signs
    bool SynthBold = false;
    bool SynthItalic = false;
    bool BoldAsked = false;             // of the font as asked for: a stand-in face for
    bool ItalicAsked = false;           // characters this face lacks is made bold and slanted too
    std::array<char32_t, 256> ByteToUnicode{};
    mutable std::array<int32_t, 256> ByteWidths{};
    mutable bool ByteWidthsReady = false;
    // The glyph of each byte, looked up in the face's cmap once: text drawn and
    // measured byte by byte asks for the same few glyphs again and again.
    mutable std::array<uint32_t, 256> ByteGlyphs{};
    mutable bool ByteGlyphsReady = false;

    uint32_t GlyphOfByte(uint8_t Char) const;
    uint32_t GlyphOfCodePoint(uint32_t CodePoint) const;
    // For a character the face lacks: another face that has it (found through
    // fontconfig) and its glyph; null when none does or the font maps symbols.
    const TFontFace* FallbackFace(uint32_t CodePoint, uint32_t& Glyph) const;
    // The advance of a glyph of another face at this font's size.
    int32_t FallbackAdvance(const TFontFace& Other, uint32_t Glyph) const;
    // Whether glyphs of a face (this font's own or a stand-in) are drawn bolder or
    // slanted for a bold or italic font whose face has no such weight or style.
    bool EmboldensFace(const TFontFace* Other) const;
    bool SlantsFace(const TFontFace* Other) const;
    int32_t ScaleX(int64_t Units) const;
    int32_t ScaleY(int64_t Units) const;
    int32_t GlyphAdvance(uint32_t Glyph) const;
    TABC GlyphABC(uint32_t Glyph) const;
    double PixelSize() const;            // em height in logical units, for drawing
    double HorizontalStretch() const;    // x scale relative to y scale
};

// Makes a context draw through a painter open on another device (a printer
// page) instead of its bitmap; null goes back to the bitmap. The painter stays
// the caller's.
void SetPainterTarget(TDeviceContext& Dc, QPainter* Painter);

// The whole mapping of a context from logical units to its bitmap's pixels.
QTransform DeviceTransform(const TDeviceContext& Dc);
// While a metafile plays: the mapping from the metafile's device units to the
// context's, applied after everything else, and the clip its records stay inside
// (null: none).
QTransform BaseTransform(const TDeviceContext& Dc);
void SetBaseTransform(TDeviceContext& Dc, const QTransform& Base);
void SetMetaClip(TDeviceContext& Dc, const QRegion* Clip);
// Fills and/or strokes a path in logical units with the selected brush and pen.
void DrawPathOn(TDeviceContext& Dc, const QPainterPath& Path, bool Fill, bool Stroke);
int32_t CurrentPolyFillMode(const TDeviceContext& Dc);

// Glyph indexes and outline drawing, for the context's text output.
bool FontFaceDrawable(const TFontFace* Face);
// Draws glyphs of the face with their origins at the given positions (baseline).
void DrawFaceGlyphs(QPainter& Painter, const TGdiFont& Font, const std::vector<uint32_t>& Glyphs,
                    const std::vector<double>& X, double BaselineY);
// Draws characters with their origins at the given positions: each in the font's
// face, or in the face that has it when the font's lacks it.
void DrawCodePoints(QPainter& Painter, const TGdiFont& Font, const std::vector<uint32_t>& CodePoints,
                    const std::vector<double>& X, double BaselineY);
// Underline and strike-out positions of a realised font: offset below the baseline
// (negative above) and thickness, in logical units.
void FontLinePositions(const TGdiFont& Font, int32_t& UnderlineOffset, int32_t& UnderlineSize,
                       int32_t& StrikeOffset, int32_t& StrikeSize);
// Raw table of the face (see TDeviceContext::GetFontData).
uint32_t FontFaceData(const TFontFace* Face, uint32_t Table, uint32_t Offset, void* Buffer, uint32_t Size);
// Kerning pairs of the face in glyphs, scaled, for GetKerningPairs.
std::vector<TKerningPair> FontKerningPairs(const TGdiFont& Font);

} // namespace qv
