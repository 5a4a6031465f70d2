#pragma once
// Our device-context layer: what the measuring and painting code of the program
// expects of a Windows device context, written for Linux. Fonts are found with
// fontconfig and measured with FreeType from their unhinted design metrics scaled
// to the requested size, with integer advances, so the same text measures the same
// on every machine and in every run. Drawing goes through Qt into 32-bit images
// (blue, green, red, 0xFF per pixel, top row first); glyphs are placed at the x
// positions the caller computed, without shaping.
//
// Objects: fonts and bitmaps are shared handles (freed with their last user), pens,
// brushes and regions are values. A device context draws into the bitmap selected
// into it, or nowhere when it has none (it still measures).
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace qv {

// ---------------------------------------------------------------------------
// Character sets of fonts, as documents and font tables store them. In their own
// namespace: the locale unit gives the program-wide names of the same numbers.
namespace gdi {
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SYMBOL_CHARSET = 2;
constexpr uint8_t MAC_CHARSET = 77;
constexpr uint8_t SHIFTJIS_CHARSET = 128;
constexpr uint8_t HANGEUL_CHARSET = 129;
constexpr uint8_t JOHAB_CHARSET = 130;
constexpr uint8_t GB2312_CHARSET = 134;
constexpr uint8_t CHINESEBIG5_CHARSET = 136;
constexpr uint8_t GREEK_CHARSET = 161;
constexpr uint8_t TURKISH_CHARSET = 162;
constexpr uint8_t VIETNAMESE_CHARSET = 163;
constexpr uint8_t HEBREW_CHARSET = 177;
constexpr uint8_t ARABIC_CHARSET = 178;
constexpr uint8_t BALTIC_CHARSET = 186;
constexpr uint8_t RUSSIAN_CHARSET = 204;
constexpr uint8_t THAI_CHARSET = 222;
constexpr uint8_t EASTEUROPE_CHARSET = 238;
constexpr uint8_t OEM_CHARSET = 255;
} // namespace gdi

// The code page whose bytes a font of that character set shows; 1252 for sets
// without one of their own (ANSI, DEFAULT), 0 for the symbol set.
uint16_t GdiCharsetCodePage(uint8_t Charset);

// Pitch-and-family byte: low nibble pitch bits of text metrics, high nibble family.
constexpr uint8_t TMPF_FIXED_PITCH = 1;   // set for VARIABLE pitch, as text metrics have it
constexpr uint8_t TMPF_VECTOR = 2;
constexpr uint8_t TMPF_TRUETYPE = 4;
constexpr uint8_t DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;
constexpr uint8_t FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30,
                  FF_SCRIPT = 0x40, FF_DECORATIVE = 0x50;
constexpr int32_t FW_NORMAL = 400, FW_BOLD = 700;
constexpr uint8_t OUT_DEFAULT_PRECIS = 0, OUT_CHARACTER_PRECIS = 2, OUT_TT_PRECIS = 4;

constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;

// A font as it is asked for. Height < 0: character (em) height in logical units;
// > 0: cell height; 0: a default size. Width 0: the natural width; otherwise the
// average character width wanted (the font is scaled horizontally).
struct TLogFont {
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t Escapement = 0;    // tenths of a degree, counter-clockwise
    int32_t Orientation = 0;
    int32_t Weight = 0;        // 0 means normal
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    uint8_t CharSet = 0;
    uint8_t OutPrecision = 0;
    uint8_t ClipPrecision = 0;
    uint8_t Quality = 0;
    uint8_t PitchAndFamily = 0;
    char FaceName[32] = {};    // NUL-terminated, at most 31 characters

    void SetFaceName(const std::string& Name);   // cut to 31 characters
    std::string GetFaceName() const;
};

struct TTextMetric {
    int32_t Height = 0;            // Ascent + Descent
    int32_t Ascent = 0;
    int32_t Descent = 0;
    int32_t InternalLeading = 0;   // Height - em height
    int32_t ExternalLeading = 0;
    int32_t AveCharWidth = 0;
    int32_t MaxCharWidth = 0;
    int32_t Weight = 0;
    int32_t Overhang = 0;
    int32_t DigitizedAspectX = 0;
    int32_t DigitizedAspectY = 0;
    uint8_t FirstChar = 0;
    uint8_t LastChar = 0;
    uint8_t DefaultChar = 0;
    uint8_t BreakChar = 0;
    uint8_t Italic = 0;
    uint8_t Underlined = 0;
    uint8_t StruckOut = 0;
    uint8_t PitchAndFamily = 0;
    uint8_t CharSet = 0;
};

// A glyph's left bearing, black-box width and right bearing: A + B + C is its advance.
struct TABC {
    int32_t A = 0;
    uint32_t B = 0;
    int32_t C = 0;
};

struct TKerningPair {
    uint16_t First = 0;
    uint16_t Second = 0;
    int32_t Amount = 0;
};

// One face of a font file, found and loaded once per run (internal to the layer).
class TFontFace;

// A realised font: a face at a size, with its metrics. Immutable once made.
// A glyph's black box in device units (GLYPHMETRICS): origin of its top left
// corner relative to the baseline origin (y up), its size and its advance.
struct TGlyphBox {
    uint32_t BlackBoxX = 0, BlackBoxY = 0;
    int32_t OriginX = 0, OriginY = 0;
    int32_t CellIncX = 0;
};

class TGdiFont {
public:
    ~TGdiFont();
    TGdiFont(const TGdiFont&) = delete;
    TGdiFont& operator=(const TGdiFont&) = delete;

    const TLogFont& LogFont() const { return FLogFont; }
    // The name of the face that was used: the asked-for name when it is installed
    // (or a metric-compatible stand-in for it), else the family fontconfig chose.
    const std::string& FaceName() const { return FFaceName; }
    const TTextMetric& Metrics() const { return FMetrics; }
    // Advance of a character of the font's code page (byte) or of a Unicode character.
    int32_t ByteWidth(uint8_t Char) const;
    int32_t WideWidth(uint32_t CodePoint) const;
    TABC ByteABC(uint8_t Char) const;
    TABC WideABC(uint32_t CodePoint) const;
    // The black box of a character's glyph (GGO_METRICS): false when the font has
    // no glyph for it.
    bool GlyphBlackBox(uint32_t CodePoint, TGlyphBox& Out) const;
    bool IsMarlett() const { return FMarlett; }

    struct TImpl;
    TImpl& Impl() const { return *FImpl; }

private:
    friend std::shared_ptr<TGdiFont> CreateFontIndirect(const TLogFont& LogFont);
    TGdiFont() = default;
    TLogFont FLogFont;
    std::string FFaceName;
    TTextMetric FMetrics;
    bool FMarlett = false;
    std::unique_ptr<TImpl> FImpl;
};
using HFONT = std::shared_ptr<TGdiFont>;

// Never fails: a face that is not there is replaced by what fontconfig offers.
HFONT CreateFontIndirect(const TLogFont& LogFont);

// Font enumeration: one record per installed face and character set it covers,
// the sets of one face one after the other, faces sorted by name. Faces that
// fontconfig maps to a metric-compatible family (Arial to Liberation Sans, Times
// New Roman to Liberation Serif, Calibri to Carlito...) are listed under their own
// names as well, so documents keep their fonts and widths.
struct TEnumFontRecord {
    std::string FaceName;
    uint8_t CharSet = 0;
    uint8_t PitchAndFamily = 0;   // text-metric form: TMPF_* bits and FF_* family
};
std::vector<TEnumFontRecord> EnumFontFamiliesEx();
// One record per face, with its first character set.
std::vector<TEnumFontRecord> EnumFonts();
// Fonts of the program's own folder (a portable copy): usable until removed.
bool AddFontResource(const std::string& FileName);
bool RemoveFontResource(const std::string& FileName);
// Forgets what was found and measured, after fonts were added or removed.
void ResetFontCaches();
// Whether fonts were installed or removed on the system since the fonts were
// last read (fontconfig's folders changed); the font configuration is read
// again then, and the caches are reset.
bool InstalledFontsChanged();

// Four-character table tag as GetFontData takes it (first character in the low byte).
constexpr uint32_t FontTableTag(const char (&Tag)[5]) {
    return uint32_t(uint8_t(Tag[0])) | (uint32_t(uint8_t(Tag[1])) << 8) |
           (uint32_t(uint8_t(Tag[2])) << 16) | (uint32_t(uint8_t(Tag[3])) << 24);
}

// ---------------------------------------------------------------------------
// Pens, brushes, bitmaps, regions

constexpr int32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
                  PS_NULL = 5, PS_INSIDEFRAME = 6, PS_STYLE_MASK = 0xF;
constexpr int32_t PS_ENDCAP_ROUND = 0, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200,
                  PS_ENDCAP_MASK = 0xF00;
constexpr int32_t PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000,
                  PS_JOIN_MASK = 0xF000;
constexpr int32_t PS_GEOMETRIC = 0x10000;

struct TPen {
    int32_t Style = PS_SOLID;
    int32_t Width = 0;   // 0 and 1: one device pixel whatever the mapping
    TColor Color = 0;
};

class TGdiBitmap;
using HBITMAP = std::shared_ptr<TGdiBitmap>;

constexpr int32_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5;
constexpr int32_t HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3,
                  HS_CROSS = 4, HS_DIAGCROSS = 5;

struct TBrush {
    int32_t Style = BS_SOLID;
    TColor Color = 0;
    int32_t Hatch = 0;
    HBITMAP Pattern;   // BS_PATTERN, BS_DIBPATTERN
};
inline TBrush SolidBrush(TColor Color) { return TBrush{BS_SOLID, Color, 0, nullptr}; }
inline TBrush NullBrush() { return TBrush{BS_NULL, 0, 0, nullptr}; }

// A bitmap of 1, 8 (palette), 24 or 32 bits per pixel. Drawing needs 32 bits;
// selecting another kind into a device context turns it into 32 bits.
class TGdiBitmap {
public:
    TGdiBitmap(int32_t Width, int32_t Height, int32_t BitsPerPixel = 32);
    ~TGdiBitmap();
    TGdiBitmap(const TGdiBitmap&) = delete;
    TGdiBitmap& operator=(const TGdiBitmap&) = delete;

    int32_t Width() const;
    int32_t Height() const;
    int32_t BitsPerPixel() const;
    int32_t BytesPerLine() const;
    // The pixels for direct reads and writes; drawing queued for this bitmap is
    // finished first. Rows are BytesPerLine apart, top row first.
    uint8_t* Bits();
    const uint8_t* ConstBits() const;
    uint8_t* ScanLine(int32_t Row);
    // Palette of an 8- or 1-bit bitmap as colour values.
    std::vector<TColor> Palette() const;
    void SetPalette(const std::vector<TColor>& Colors);
    // Pixel as a colour value; 0 outside.
    TColor GetPixel(int32_t X, int32_t Y) const;
    void Fill(TColor Color);
    // Changes the size or depth; the content is kept where it fits (depth changes
    // convert it).
    void SetSize(int32_t Width, int32_t Height);
    void SetBitsPerPixel(int32_t BitsPerPixel);
    HBITMAP Copy() const;

    struct TImpl;
    TImpl& Impl() const { return *FImpl; }

private:
    std::unique_ptr<TImpl> FImpl;
};

// Between the codecs' bitmaps and ours: depth and palette are kept (4 bits become
// 8); a 32-bit picture with alpha keeps it.
struct TDib;
HBITMAP DibToGdiBitmap(const TDib& Dib);
TDib GdiBitmapToDib(const TGdiBitmap& Bitmap);
// A copy resized to Width x Height (at least 1 x 1), smoothly or by nearest pixels;
// always 32 bits per pixel.
HBITMAP ScaleGdiBitmap(const TGdiBitmap& Source, int32_t Width, int32_t Height, bool Smooth);

// A pixel of a 32-bit bitmap: blue, green, red and the opaque marker 0xFF.
inline uint32_t ColorToPixel(TColor Color) {
    return 0xFF000000u | (uint32_t(GetRValue(Color)) << 16) | (uint32_t(GetGValue(Color)) << 8) |
           GetBValue(Color);
}
inline TColor PixelToColor(uint32_t Pixel) {
    return RGB(uint8_t(Pixel >> 16), uint8_t(Pixel >> 8), uint8_t(Pixel));
}

constexpr int32_t RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr int32_t RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
constexpr int32_t ALTERNATE = 1, WINDING = 2;

// A set of pixels made of rectangles.
class TRegion {
public:
    TRegion();
    explicit TRegion(const TRect& Rect);
    TRegion(const TRegion& Other);
    TRegion& operator=(const TRegion& Other);
    ~TRegion();

    static TRegion FromPolygon(const TPoint* Points, int Count, int32_t FillMode);
    static TRegion FromEllipse(const TRect& Bounds);

    bool IsEmpty() const;
    TRect BoundingRect() const;
    bool Contains(TPoint Point) const;
    int32_t RectCount() const;
    std::vector<TRect> Rects() const;
    void Offset(int32_t Dx, int32_t Dy);
    // Sets this region to A combined with B; returns the region kind (NULLREGION...).
    int32_t Combine(const TRegion& A, const TRegion& B, int32_t Mode);
    int32_t Kind() const;
    friend bool operator==(const TRegion& A, const TRegion& B);

    struct TImpl;
    TImpl& Impl() const { return *FImpl; }

private:
    std::unique_ptr<TImpl> FImpl;
};

// ---------------------------------------------------------------------------
// Device context

constexpr uint32_t TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
                   TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_PDY = 0x2000;
constexpr int32_t TRANSPARENT = 1, OPAQUE = 2;
constexpr int32_t R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4,
                  R2_MASKPENNOT = 5, R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9,
                  R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12, R2_COPYPEN = 13,
                  R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
constexpr uint32_t SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                   SRCINVERT = 0x00660046, SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008,
                   NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226,
                   PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                   DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
constexpr int32_t BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
constexpr int32_t MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4,
                  MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
constexpr int32_t HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12,
                  LOGPIXELSX = 88, LOGPIXELSY = 90;
constexpr int32_t MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4;

// An affine transform: x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy.
struct TXForm {
    double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
    friend bool operator==(const TXForm&, const TXForm&) = default;
};

class TDeviceContext {
public:
    // GetGlyphOutlineW with GGO_METRICS and the identity matrix: the unhinted
    // design box of the character's glyph at the selected font's size.
    bool GetGlyphMetricsW(uint32_t Char, TGlyphBox& Out) const;
    // A memory device context with no bitmap: measures text, draws nothing.
    // Resolution is the screen's (96 ppi when headless).
    TDeviceContext();
    ~TDeviceContext();
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    // Objects. Each returns the one it replaces.
    HBITMAP SelectBitmap(HBITMAP Bitmap);
    HFONT SelectFont(HFONT Font);
    TPen SelectPen(const TPen& Pen);
    TBrush SelectBrush(const TBrush& Brush);
    HBITMAP CurrentBitmap() const;
    HFONT CurrentFont() const;
    const TPen& CurrentPen() const;
    const TBrush& CurrentBrush() const;

    // Attributes
    TColor SetTextColor(TColor Color);
    TColor SetBkColor(TColor Color);
    int32_t SetBkMode(int32_t Mode);
    uint32_t SetTextAlign(uint32_t Align);
    int32_t SetROP2(int32_t Mode);
    int32_t SetStretchBltMode(int32_t Mode);
    int32_t SetPolyFillMode(int32_t Mode);
    TPoint SetBrushOrg(int32_t X, int32_t Y);
    int32_t SetTextCharacterExtra(int32_t Extra);
    TColor GetTextColor() const;
    TColor GetBkColor() const;
    int32_t GetBkMode() const;
    uint32_t GetTextAlign() const;
    int32_t GetROP2() const;
    int32_t GetStretchBltMode() const;

    // Mapping from logical to device coordinates
    int32_t SetMapMode(int32_t Mode);
    int32_t GetMapMode() const;
    TPoint SetWindowOrg(int32_t X, int32_t Y);
    TPoint SetViewportOrg(int32_t X, int32_t Y);
    TSize SetWindowExt(int32_t Cx, int32_t Cy);
    TSize SetViewportExt(int32_t Cx, int32_t Cy);
    TPoint OffsetViewportOrg(int32_t Dx, int32_t Dy);
    TPoint OffsetWindowOrg(int32_t Dx, int32_t Dy);
    TSize ScaleViewportExt(int32_t XNum, int32_t XDenom, int32_t YNum, int32_t YDenom);
    TSize ScaleWindowExt(int32_t XNum, int32_t XDenom, int32_t YNum, int32_t YDenom);
    TPoint GetWindowOrg() const;
    TPoint GetViewportOrg() const;
    TSize GetWindowExt() const;
    TSize GetViewportExt() const;
    bool SetWorldTransform(const TXForm& Form);
    bool ModifyWorldTransform(const TXForm& Form, int32_t Mode);
    TXForm GetWorldTransform() const;
    // Logical to device and back, through the whole mapping.
    TPoint LPtoDP(TPoint P) const;
    TPoint DPtoLP(TPoint P) const;

    // Saved states: SaveDC returns the new depth; RestoreDC(-1) restores the last.
    int32_t SaveDC();
    bool RestoreDC(int32_t Saved);

    // Clipping. Regions are in device coordinates; rectangles of IntersectClipRect
    // and ExcludeClipRect are logical. No clip region means the whole bitmap.
    int32_t SelectClipRgn(const TRegion* Region);
    int32_t ExtSelectClipRgn(const TRegion* Region, int32_t Mode);
    int32_t IntersectClipRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
    int32_t ExcludeClipRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
    int32_t OffsetClipRgn(int32_t Dx, int32_t Dy);
    // false when there is no clip region.
    bool GetClipRgn(TRegion& Region) const;
    // The logical bounding rectangle of what can be drawn; returns the region kind.
    int32_t GetClipBox(TRect& Box) const;
    bool PtVisible(int32_t X, int32_t Y) const;

    int32_t GetDeviceCaps(int32_t Index) const;
    // Resolution used for HORZSIZE and LOGPIXELS; the screen's by default.
    void SetResolution(int32_t PixelsPerInchX, int32_t PixelsPerInchY);

    // Text. Byte text is in the code page of the selected font's character set.
    bool GetTextMetrics(TTextMetric& Metrics) const;
    std::string GetTextFace() const;
    bool GetCharWidth(uint32_t First, uint32_t Last, int32_t* Widths) const;
    bool GetCharWidthW(uint32_t First, uint32_t Last, int32_t* Widths) const;
    bool GetCharABCWidths(uint32_t First, uint32_t Last, TABC* Widths) const;
    bool GetCharABCWidthsW(uint32_t First, uint32_t Last, TABC* Widths) const;
    // Pairs of the font's kerning table in the font's code page, sorted by first
    // then second character. With Pairs null returns how many there are.
    uint32_t GetKerningPairs(uint32_t Count, TKerningPair* Pairs) const;
    // Raw bytes of a table of the font file (Table 0: the whole file). With Buffer
    // null or Size 0 returns the table's size; GDI_ERROR when it is missing or the
    // offset lies past its end.
    uint32_t GetFontData(uint32_t Table, uint32_t Offset, void* Buffer, uint32_t Size) const;
    TSize GetTextExtentPoint(const char* Text, int32_t Count) const;
    TSize GetTextExtentPointW(const char16_t* Text, int32_t Count) const;
    bool TextOut(int32_t X, int32_t Y, const char* Text, int32_t Count);
    bool TextOutW(int32_t X, int32_t Y, const char16_t* Text, int32_t Count);
    // Dx: the advance of each character (null: the font's); Rect: filled with the
    // background colour for ETO_OPAQUE and the clip for ETO_CLIPPED.
    bool ExtTextOut(int32_t X, int32_t Y, uint32_t Options, const TRect* Rect, const char* Text,
                    int32_t Count, const int32_t* Dx);
    bool ExtTextOutW(int32_t X, int32_t Y, uint32_t Options, const TRect* Rect,
                     const char16_t* Text, int32_t Count, const int32_t* Dx);

    // Lines and shapes, with the selected pen and brush, in logical coordinates.
    TPoint MoveTo(int32_t X, int32_t Y);
    TPoint GetCurrentPosition() const;
    bool LineTo(int32_t X, int32_t Y);
    bool Polyline(const TPoint* Points, int32_t Count);
    bool PolylineTo(const TPoint* Points, int32_t Count);
    bool PolyBezier(const TPoint* Points, int32_t Count);
    bool PolyBezierTo(const TPoint* Points, int32_t Count);
    bool Polygon(const TPoint* Points, int32_t Count);
    bool PolyPolygon(const TPoint* Points, const int32_t* Counts, int32_t PolygonCount);
    bool PolyPolyline(const TPoint* Points, const int32_t* Counts, int32_t LineCount);
    bool Rectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
    bool RoundRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t Width, int32_t Height);
    bool Ellipse(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
    bool Arc(const TRect& Box, TPoint Start, TPoint End);
    bool Pie(const TRect& Box, TPoint Start, TPoint End);
    bool Chord(const TRect& Box, TPoint Start, TPoint End);
    bool FillRect(const TRect& Rect, const TBrush& Brush);
    bool FrameRect(const TRect& Rect, const TBrush& Brush);
    bool InvertRect(const TRect& Rect);
    bool FillRgn(const TRegion& Region, const TBrush& Brush);
    bool FrameRgn(const TRegion& Region, const TBrush& Brush, int32_t Width, int32_t Height);
    bool InvertRgn(const TRegion& Region);
    bool PaintRgn(const TRegion& Region);
    bool SetPixelV(int32_t X, int32_t Y, TColor Color);
    TColor GetPixel(int32_t X, int32_t Y) const;   // CLR_INVALID outside

    // Block transfers with any of the 256 raster operations.
    bool PatBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, uint32_t Rop);
    bool BitBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TDeviceContext* Source,
                int32_t SourceX, int32_t SourceY, uint32_t Rop);
    bool StretchBlt(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TDeviceContext* Source,
                    int32_t SourceX, int32_t SourceY, int32_t SourceWidth, int32_t SourceHeight, uint32_t Rop);
    // Draws (part of) a bitmap that is not selected anywhere.
    bool StretchBitmap(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TGdiBitmap& Source,
                       int32_t SourceX, int32_t SourceY, int32_t SourceWidth, int32_t SourceHeight, uint32_t Rop);
    // Draws a picture blended over what is there: ConstantAlpha 0-255 for the whole
    // picture, and with SourceAlpha its own premultiplied alpha per pixel.
    bool AlphaBlend(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TGdiBitmap& Source, int32_t SourceX,
                    int32_t SourceY, int32_t SourceWidth, int32_t SourceHeight, uint8_t ConstantAlpha, bool SourceAlpha);
    // Finishes drawing queued for the bitmap, before its bits are touched.
    void Flush();

    struct TImpl;
    TImpl& Impl() const { return *FImpl; }

private:
    std::unique_ptr<TImpl> FImpl;
};
using HDC = TDeviceContext*;

constexpr TColor CLR_INVALID = TColor(0xFFFFFFFF);

// Finishes all queued drawing of every device context.
void GdiFlush();

// A device context for measuring with the screen's resolution, made on first use.
HDC ScreenDC();

// Makes sure text can be drawn in a program without a window (tools, fuzzing):
// creates the headless application object when there is none.
void InitHeadlessGraphics();

// The mouse position on the screen, in a control's client coordinates, and whether
// it lies over the control.
TPoint GetCursorScreenPos();
TPoint GetCursorClientPos(const QWidget* Control);
bool MouseOverControl(const QWidget* Control);

// The system colours the design reads with GetSysColor.
constexpr int32_t COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13,
                  COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
                  COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20;
TColor GetSysColor(int32_t Index);

} // namespace qv
