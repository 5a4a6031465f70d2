/*
 * Turns built-in resources, packed text tables, metafiles and bitmaps into forms ready for
 * drawing. Resources are found by GetResourceData, which throws when nothing matches; the PNG and
 * JPEG loaders pass that on, while the glyph strip and the preview picture fall back to an empty
 * image. Previews are painted large on a 32-bit bitmap, reduced smoothly and kept in two global
 * arrays until freed. Metafile output runs through RenderMetafileToBitmap, whichever result type
 * is wanted. Glyphs and previews depend on globals such as ScreenDpi and the current palette, read
 * at the time of the call.
 */
#include "foundation/Pictures.h"

#include "foundation/Colors.h"
#include "foundation/PNG.h"
#include "foundation/Quantizer.h"
#include "foundation/Resources.h"
#include "foundation/Units.h"
#include "platform/Exception.h"
#include "platform/Jpeg.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cctype>

namespace qv {

std::unique_ptr<TPNGImage> SharedGlyphs;
int32_t LightenFraction = 7;
std::array<std::unique_ptr<TDib>, 7> WrapPreviews;
std::array<std::unique_ptr<TDib>, 9> PositionPreviews;
int32_t WrapPreviewSize = 36;
int32_t PositionPreviewWidth = 40;
int32_t PositionPreviewHeight = 56;

namespace {

// Colour values (0x00BBGGRR) and pixel colours of bitmaps (0x00RRGGBB).
uint32_t PixelOf(TColor C) { return uint32_t(GetRValue(C)) << 16 | uint32_t(GetGValue(C)) << 8 | GetBValue(C); }

std::string Lower(std::string S) {
    // The cast to uint8_t matters: tolower is undefined for negative char values other than EOF.
    for (char& C : S) C = char(std::tolower(uint8_t(C)));
    return S;
}

// The picture of the previews: a mask whose set pixels are the picture.
const TDib& PreviewPicture() {
    static TPNGImage Cat;
    static bool Loaded = false;
    if (!Loaded) {
        // Set before the attempt, so a failed load is not repeated and later calls get the same
        // empty picture.
        Loaded = true;
        try {
            LoadPngResource("CAT", Cat);
        } catch (const std::exception&) {
            Cat = TDib();
        }
    }
    return Cat;
}

// Paints the mask's set pixels in the colour onto a 32-bit bitmap at (X, Y).
void PaintMask(TGdiBitmap& Target, const TDib& Mask, int32_t X, int32_t Y, TColor Color) {
    uint32_t P = ColorToPixel(Color);
    for (int32_t My = 0; My < Mask.Height; ++My) {
        uint32_t* Row = reinterpret_cast<uint32_t*>(Target.ScanLine(Y + My));
        if (!Row) continue;
        for (int32_t Mx = 0; Mx < Mask.Width; ++Mx) {
            int32_t Tx = X + Mx;
            if (Tx < 0 || Tx >= Target.Width()) continue;
            // Up to 8 bits a pixel is set when its palette index is not 0; at greater depths it is
            // set when its colour is black.
            bool Set = Mask.BitsPerPixel <= 8 ? Mask.PixelIndex(Mx, My) != 0 : Mask.PixelColor(Mx, My) == 0;
            if (Set) Row[Tx] = P;
        }
    }
}

// A smooth resample of a 32-bit bitmap as a 24-bit picture.
TDib Resampled(const TGdiBitmap& Source, int32_t Width, int32_t Height) {
    return GdiBitmapToDib(*ScaleGdiBitmap(Source, std::max(1, Width), std::max(1, Height), true)).Converted(24);
}

// N picks the layout: 0 picture at the left with one line of text beside it, 1 text on both sides
// of a box, 2 and 3 text along the outline (3 also inside it), 4 text above and below, 5 picture
// under full lines, 6 picture over them. The 400 x 400 drawing shrinks to WrapPreviewSize at the
// end.
TDib MakeWrapPreview(int N) {
    const TColorPalette& Pal = *ColorManager().Current;
    TGdiBitmap B(400, 400, 32);
    B.Fill(Pal[crPageBackground]);
    TDeviceContext Dc;
    // B lives on the stack, so the handle gets a deleter that does nothing; otherwise releasing it
    // would delete a local object.
    HBITMAP Handle(&B, [](TGdiBitmap*) {});
    Dc.SelectBitmap(Handle);
    const TDib& Cat = PreviewPicture();
    auto Picture = [&] {
        int32_t X = N == 0 ? 25 : (400 - Cat.Width) / 2;
        PaintMask(B, Cat, X, (400 - Cat.Height) / 2, Pal[crAutoText]);
    };
    auto Bar = [&](int I, int32_t From, int32_t To) {
        Dc.FillRect(TRect{From, 25 + 37 * I, To, 40 + 37 * I}, SolidBrush(Pal[crRulerMargin]));
    };
    // Style 5 needs the picture first so that the bars cover it; the other styles paint it last.
    if (N == 5) Picture();
    // For rows 2 to 7, where the left bar ends and where the right bar starts, indexed by I - 2:
    // row 4 has bars from 20 to 90 and from 310 to 380.
    static constexpr int32_t A[6] = {80, 80, 90, 93, 130, 140};
    static constexpr int32_t Bv[6] = {310, 315, 310, 302, 297, 285};
    for (int I = 0; I < 10; ++I) {
        if (I <= 1 || I >= 8 || N == 5 || N == 6) {
            Bar(I, 20, 380);
            continue;
        }
        switch (N) {
        case 0:
            if (I == 7) Bar(I, 224, 380);
            break;
        case 1:
            Bar(I, 20, 76);
            Bar(I, 324, 380);
            break;
        case 2:
        case 3:
            Bar(I, 20, A[I - 2]);
            Bar(I, Bv[I - 2], 380);
            if (N == 3) {
                if (I == 2) Bar(I, 175, 260);
                if (I == 3) Bar(I, 170, 270);
                if (I == 6) Bar(I, 193, 225);
                if (I == 7) Bar(I, 190, 235);
            }
            break;
        default: break;
        }
    }
    Dc.SelectBitmap(nullptr);
    if (N != 5) Picture();
    return Resampled(B, WrapPreviewSize, WrapPreviewSize);
}

// N counts down the columns: N / 3 gives left, centre or right and N % 3 top, middle or bottom, so
// 5 is the bottom centre. Text lines are drawn over the whole page first and then wiped away round
// the picture.
TDib MakePositionPreview(int N) {
    const TColorPalette& Pal = *ColorManager().Current;
    TGdiBitmap B(600, 800, 32);
    B.Fill(Pal[crPageBackground]);
    TDeviceContext Dc;
    HBITMAP Handle(&B, [](TGdiBitmap*) {});
    Dc.SelectBitmap(Handle);
    for (int I = 0; I < 12; ++I) Dc.FillRect(TRect{80, 75 + 57 * I, 520, 95 + 57 * I}, SolidBrush(Pal[crRulerMargin]));
    const TDib& Cat = PreviewPicture();
    int32_t X = N <= 2 ? 80 : N <= 5 ? 80 + (440 - Cat.Width) / 2 : 520 - Cat.Width;
    int Row = N % 3;
    int32_t Y = Row == 1 ? (800 - Cat.Height) / 2 : Row == 2 ? 725 - Cat.Height : 75;
    // Text keeps a quarter of the picture's size away on every side.
    Dc.FillRect(TRect{X - Cat.Width / 4, Y - Cat.Height / 4, X + Cat.Width + Cat.Width / 4, Y + Cat.Height + Cat.Height / 4},
                SolidBrush(Pal[crPageBackground]));
    Dc.SelectBitmap(nullptr);
    PaintMask(B, Cat, X, Y, Pal[crAutoText]);
    TDib Small = Resampled(B, PositionPreviewWidth, PositionPreviewHeight);
    // The frame is drawn after the reduction so that it stays exactly one pixel wide at the final
    // size.
    uint32_t Frame = PixelOf(Pal[crPageBorder]);
    for (int32_t I = 0; I < Small.Width; ++I) {
        Small.SetPixelColor(I, 0, Frame);
        Small.SetPixelColor(I, Small.Height - 1, Frame);
    }
    for (int32_t I = 0; I < Small.Height; ++I) {
        Small.SetPixelColor(0, I, Frame);
        Small.SetPixelColor(Small.Width - 1, I, Frame);
    }
    return Small;
}

} // namespace

// ---------------------------------------------------------------------------
// Resources

TResourceData GetResourceData(const std::string& Name, const std::string& Type) {
    // Only the type is lower-cased; the name is passed on as given. For type JPEG and name X the
    // paths tried in order are jpeg/X, jpeg/X.jpeg and jpeg/X.jpg, and the first hit wins.
    std::string Folder = Lower(Type) + "/";
    std::vector<std::string> Candidates = {Folder + Name, Folder + Name + "." + Lower(Type)};
    if (Lower(Type) == "jpeg") Candidates.push_back(Folder + Name + ".jpg");
    for (const std::string& Path : Candidates)
        if (const TEmbeddedResource* R = FindEmbeddedResource(Path)) return TResourceData{R->Data, R->Size};
    throw Exception("Resource " + Name + " not found");
}

void LoadPngResource(const std::string& Name, TPNGImage& Image) {
    TResourceData R = GetResourceData(Name, "PNG");
    Image.LoadFromStream(R.Data, R.Size);
}

void LoadJpegResource(const std::string& Name, TJPEGImage& Image) {
    TResourceData R = GetResourceData(Name, "JPEG");
    Image.LoadFromStream(R.Data, R.Size);
}

bool SaveResourceToFile(const std::string& Name, const std::string& Type, const std::string& FileName) {
    // A missing resource and an exception from the write end alike in false.
    try {
        TResourceData R = GetResourceData(Name, Type);
        WriteFileAtomic(FileName, R.Data, R.Size);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
uint32_t TableWord(const uint8_t* T, size_t At) {
    return uint32_t(T[At]) | uint32_t(T[At + 1]) << 8 | uint32_t(T[At + 2]) << 16 | uint32_t(T[At + 3]) << 24;
}
// Number of entries whose id and descriptor lie inside the table.
uint32_t PackedCount(const uint8_t* Table, size_t Size) {
    // Each entry takes 8 bytes after the 4-byte count, so a claimed count is cut to what fits: 100
    // bytes hold at most (100 - 4) / 8 = 12 entries. This bound keeps the callers' reads of ids
    // and descriptors inside the table.
    if (!Table || Size < 4) return 0;
    uint32_t N = TableWord(Table, 0);
    return uint32_t(std::min<uint64_t>(N, (Size - 4) / 8));
}
std::string PackedText(const uint8_t* Table, size_t Size, uint32_t N, uint32_t I) {
    uint32_t D = TableWord(Table, 4 + 4 * size_t(N) + 4 * size_t(I));
    // For example, D = 0x14005 means length 5 at offset 80. Offset is tested first because Size -
    // Offset would wrap round if Offset were larger.
    size_t Length = D & 0x3FF, Offset = D >> 10;
    if (Offset > Size || Length > Size - Offset) return std::string();
    return std::string(reinterpret_cast<const char*>(Table + Offset), Length);
}
} // namespace

std::string FindPackedString(const uint8_t* Table, size_t Size, int32_t Id) {
    uint32_t N = PackedCount(Table, Size);
    // Binary search over the half-open range from Lo to Hi; it relies on ids rising as signed
    // numbers. An id that is not there gives an empty string, the same as an entry whose text lies
    // outside the table.
    uint32_t Lo = 0, Hi = N;
    while (Lo < Hi) {
        uint32_t Mid = Lo + (Hi - Lo) / 2;
        int32_t V = int32_t(TableWord(Table, 4 + 4 * size_t(Mid)));
        if (V == Id) return PackedText(Table, Size, N, Mid);
        if (V < Id) Lo = Mid + 1;
        else Hi = Mid;
    }
    return std::string();
}

void FillListFromPackedStrings(const uint8_t* Table, size_t Size, TNameList& List) {
    List.clear();
    uint32_t N = PackedCount(Table, Size);
    for (uint32_t I = 0; I < N; ++I)
        List.emplace_back(PackedText(Table, Size, N, I), int32_t(TableWord(Table, 4 + 4 * size_t(I))));
}

// ---------------------------------------------------------------------------
// Glyphs and bitmap services

void LoadSharedGlyphs() {
    SharedGlyphs = std::make_unique<TPNGImage>();
    try {
        LoadPngResource("SHAREDGLYPHS", *SharedGlyphs);
    } catch (const std::exception&) {
        *SharedGlyphs = TDib();   // the program carries no strip: glyphs paint as background
    }
}

void FreeSharedGlyphs() { SharedGlyphs.reset(); }

void PaintStripGlyph(int Index, TDib& Bitmap, TColor Background) {
    // The two formulas meet without a gap: glyph 21 ends at 336 + 16 = 352, and glyph 22 starts at
    // 21 * 22 - 110 = 352.
    int32_t W = Index <= 21 ? 16 : 21;
    int32_t X0 = Index <= 21 ? 16 * Index : 21 * Index - 110;
    TDib Glyph;
    Glyph.SetSize(W, 16, 24);
    uint32_t Back = PixelOf(Background);
    const TDib* Strip = SharedGlyphs.get();
    for (int32_t Y = 0; Y < 16; ++Y)
        for (int32_t X = 0; X < W; ++X) {
            // The key colour is replaced before any scaling, so the smooth resample blends glyph
            // edges with the background and not with the key colour. A missing strip, a negative
            // index or a position beyond the strip leaves the background.
            uint32_t C = Back;
            if (Strip && Index >= 0 && X0 + X < Strip->Width && Y < Strip->Height) {
                C = Strip->PixelColor(X0 + X, Y);
                if (C == 0x808000) C = Back;
            }
            Glyph.SetPixelColor(X, Y, C);
        }
    if (ScreenDpi == 96) {
        Bitmap = Glyph;
        return;
    }
    HBITMAP Source = DibToGdiBitmap(Glyph);
    // At 144 dpi a 21-pixel glyph becomes 21 * 144 / 96 = 31 wide and 24 high; the fraction is
    // dropped.
    Bitmap = GdiBitmapToDib(*ScaleGdiBitmap(*Source, std::max(1, W * ScreenDpi / 96), std::max(1, 16 * ScreenDpi / 96), true))
                 .Converted(24);
}

TColor LightenColor(TColor Color) {
    // With LightenFraction 7 a channel of 100 gives 100 + 7 * 155 / 10 = 208. Fractions from 0 to
    // 10 keep the result within a byte: 0 changes nothing, 10 gives white.
    auto L = [](int C) { return uint8_t(C + LightenFraction * (255 - C) / 10); };
    return RGB(L(GetRValue(Color)), L(GetGValue(Color)), L(GetBValue(Color)));
}

void LightenBitmap(TDib& Bitmap, int32_t Fraction) {
    int32_t Saved = LightenFraction;
    LightenFraction = Fraction;
    if (Bitmap.BitsPerPixel != 24) Bitmap = Bitmap.Converted(24);
    for (int32_t Y = 0; Y < Bitmap.Height; ++Y) {
        uint8_t* Row = Bitmap.Row(Y);
        // Covers the three bytes of each pixel and stops before any padding at the row's end.
        for (int32_t X = 0; X < Bitmap.Width * 3; ++X) Row[X] = uint8_t(Row[X] + LightenFraction * (255 - Row[X]) / 10);
    }
    LightenFraction = Saved;
}

void RotateBitmap90(TDib& Bitmap) {
    TDib Turned;
    int32_t W = Bitmap.Width, H = Bitmap.Height;
    int32_t Depth = Bitmap.BitsPerPixel;
    Turned.SetSize(H, W, Depth);
    Turned.Palette = Bitmap.Palette;
    if (Depth == 8 || Depth == 24) {
        // Source pixel (X, Y) lands in column Y of row W - 1 - X, so the right edge becomes the
        // top: in a picture 4 wide, (3, 0) goes to (0, 0).
        size_t Bytes = Depth / 8;
        for (int32_t Y = 0; Y < H; ++Y)
            for (int32_t X = 0; X < W; ++X)
                std::copy_n(Bitmap.Row(Y) + size_t(X) * Bytes, Bytes, Turned.Row(W - 1 - X) + size_t(Y) * Bytes);
    }
    Bitmap = std::move(Turned);
}

void RenderMetafileToBitmap(const TMetafile& Metafile, TDib& Bitmap, TSize Size) {
    // Only Size.Cx is tested: when it is 0, Size.Cy is replaced too, whatever it held.
    if (Size.Cx == 0) {
        // The frame in pixels of the screen.
        HDC Screen = ScreenDC();
        TRect F = Metafile.FrameHiMetric();
        int32_t HorzRes = Screen->GetDeviceCaps(HORZRES), VertRes = Screen->GetDeviceCaps(VERTRES);
        int32_t HorzMm = std::max(1, Screen->GetDeviceCaps(HORZSIZE)), VertMm = std::max(1, Screen->GetDeviceCaps(VERTSIZE));
        // The frame is in hundredths of a millimetre: 2540 units on a screen 1920 pixels and 508
        // mm wide give 2540 * 1920 / 50800 = 96 pixels. The difference is taken in 64 bits and
        // capped, since far-apart corners would overflow 32 bits.
        Size.Cx = std::max(1, MulDiv(int32_t(std::min<int64_t>(std::llabs(int64_t(F.Right) - F.Left), INT32_MAX)), HorzRes, HorzMm * 100));
        Size.Cy = std::max(1, MulDiv(int32_t(std::min<int64_t>(std::llabs(int64_t(F.Bottom) - F.Top), INT32_MAX)), VertRes, VertMm * 100));
    }
    // Checked before the bitmap is allocated, with the product in 64 bits so that it cannot
    // overflow. A Size.Cy of 0 passed in with a valid Size.Cx also ends here.
    if (Size.Cx <= 0 || Size.Cy <= 0 || int64_t(Size.Cx) * Size.Cy > TDib::MaxPixels)
        throw Exception("The picture is too large (" + std::to_string(Size.Cx) + " x " + std::to_string(Size.Cy) + " pixels)");
    auto Target = std::make_shared<TGdiBitmap>(Size.Cx, Size.Cy, 32);
    Target->Fill(RGB(255, 255, 255));
    TDeviceContext Dc;
    Dc.SelectBitmap(Target);
    Metafile.Play(Dc, TRect{0, 0, Size.Cx, Size.Cy});
    Dc.SelectBitmap(nullptr);
    Bitmap = GdiBitmapToDib(*Target).Converted(24);
    ReduceBitmapToPalette(Bitmap);
}

HBITMAP RenderMetafileToHBitmap(const TMetafile& Metafile, TSize Size) {
    try {
        TDib Bitmap;
        RenderMetafileToBitmap(Metafile, Bitmap, Size);
        return DibToGdiBitmap(Bitmap);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Unlike RenderMetafileToHBitmap this lets exceptions, such as the one for an oversized picture,
// reach the caller.
void RenderMetafileToJpeg(const TMetafile& Metafile, TJPEGImage& Image, TSize Size) {
    TDib Bitmap;
    RenderMetafileToBitmap(Metafile, Bitmap, Size);
    Image.Assign(Bitmap);
}

HENHMETAFILE BitmapToEnhMetafile(const TDib& Bitmap) {
    TDib Copy = Bitmap;
    if (Copy.Transparent) {
        // The loop takes the colour to replace from Bitmap, as Copy is here overwritten by its own
        // 24-bit conversion.
        Copy = Copy.Converted(24);
        for (int32_t Y = 0; Y < Copy.Height; ++Y)
            for (int32_t X = 0; X < Copy.Width; ++X)
                if (Copy.PixelColor(X, Y) == Bitmap.TransparentColor) Copy.SetPixelColor(X, Y, 0xFFFFFF);
    }
    if (Copy.HasAlpha) Copy.FlattenAlphaOnWhite();
    return std::make_shared<TMetafile>(MakeBitmapEnhMetafile(*DibToGdiBitmap(Copy), ScreenDpi));
}

void CropBitmapToContent(const TDib& Bitmap, TRect& Rect) {
    // Without a colour manager white stands in for the page background.
    uint32_t Back = PixelOf(ColorManagerExists() ? (*ColorManager().Current)[crPageBackground] : TColor(0xFFFFFF));
    // The loops at the end look 5 pixels inside the edge they move, which leaves the margin: with
    // content starting at row 40, Top stops at 35. A blank bitmap 200 high ends with Top 195 and
    // Bottom 200, so some height remains. Rows are trimmed first, and ColumnEmpty then scans only
    // down to the new Rect.Bottom.
    Rect = TRect{0, 0, Bitmap.Width, Bitmap.Height};
    auto RowEmpty = [&](int32_t Y) {
        for (int32_t X = 5; X <= Rect.Right - 5; ++X)
            if (Bitmap.PixelColor(X, Y) != Back && X < Bitmap.Width) return false;
        return true;
    };
    auto ColumnEmpty = [&](int32_t X) {
        for (int32_t Y = 5; Y <= Rect.Bottom - 5; ++Y)
            if (Bitmap.PixelColor(X, Y) != Back && Y < Bitmap.Height) return false;
        return true;
    };
    while (Rect.Top < Rect.Bottom - 5 && RowEmpty(Rect.Top + 5)) ++Rect.Top;
    while (Rect.Bottom > Rect.Top + 10 && RowEmpty(Rect.Bottom - 5)) --Rect.Bottom;
    while (Rect.Left < Rect.Right - 5 && ColumnEmpty(Rect.Left + 5)) ++Rect.Left;
    while (Rect.Right > Rect.Left + 10 && ColumnEmpty(Rect.Right - 5)) --Rect.Right;
}

void CreateWrapPreviewImages() {
    // Pictures already present are kept, so after a change of colours or sizes
    // FreeWrapPreviewImages has to run first for the previews to follow.
    for (int N = 6; N >= 0; --N)
        if (!WrapPreviews[size_t(N)]) WrapPreviews[size_t(N)] = std::make_unique<TDib>(MakeWrapPreview(N));
    for (int N = 8; N >= 0; --N)
        if (!PositionPreviews[size_t(N)]) PositionPreviews[size_t(N)] = std::make_unique<TDib>(MakePositionPreview(N));
}

void FreeWrapPreviewImages() {
    for (auto& P : WrapPreviews) P.reset();
    for (auto& P : PositionPreviews) P.reset();
}

} // namespace qv
