#pragma once
// TDib: a device-independent bitmap in memory, the one picture form the codecs
// (PNG, JPEG, GIF), the colour reduction and the drawing code hand to each other.
// It is a plain value: rows top to bottom, each padded to a multiple of 4 bytes as
// Windows keeps DIB rows, so a 32-bit TDib has the byte order of a BGRX DIB section
// (and of a QImage in Format_RGB32/ARGB32).
//
//   1, 4, 8 bits per pixel: palette indexes, packed from the most significant bit;
//   24 bits: blue, green, red;
//   32 bits: blue, green, red, and alpha (when HasAlpha) or 255.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct TDib {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 32;
    // Entries as 0x00RRGGBB (the byte order of a DIB palette entry read as one
    // little-endian value). A palette bitmap may hold fewer entries than
    // 2^BitsPerPixel; missing entries read as black.
    std::vector<uint32_t> Palette;
    std::vector<uint8_t> Bits;
    // 32 bits per pixel only: the fourth byte of each pixel is its opacity.
    bool HasAlpha = false;
    // A bitmap drawn transparently: pixels of TransparentColor (0x00RRGGBB) are
    // not drawn, and colour reduction takes them as white.
    bool Transparent = false;
    uint32_t TransparentColor = 0;

    // The largest picture any codec makes: 2^26 pixels (256 MB at 32 bits).
    static constexpr int64_t MaxPixels = int64_t(1) << 26;

    // Bytes of one row for a width and depth, padded to 4; -1 when it does not fit.
    static int64_t RowBytes(int64_t Width, int32_t BitsPerPixel);
    int32_t Stride() const { return int32_t(RowBytes(Width, BitsPerPixel)); }

    // A zero-filled bitmap (black, or palette entry 0). Raises Exception for a depth
    // other than 1, 4, 8, 24 or 32, a negative size, or more than MaxPixels pixels.
    // (32-bit pixels start with a fourth byte of 0; callers fill what they need.)
    void SetSize(int32_t NewWidth, int32_t NewHeight, int32_t NewBitsPerPixel);
    bool Empty() const { return Width <= 0 || Height <= 0; }

    uint8_t* Row(int32_t Y) { return Bits.data() + size_t(Y) * size_t(Stride()); }
    const uint8_t* Row(int32_t Y) const { return Bits.data() + size_t(Y) * size_t(Stride()); }

    // The colour of a pixel as 0x00RRGGBB (alpha ignored). Coordinates outside give 0.
    uint32_t PixelColor(int32_t X, int32_t Y) const;
    // Palette index of a pixel of a 1-, 4- or 8-bit bitmap; 0 outside or for other depths.
    uint32_t PixelIndex(int32_t X, int32_t Y) const;
    void SetPixelIndex(int32_t X, int32_t Y, uint32_t Index);
    // Writes an opaque colour into a 24- or 32-bit bitmap.
    void SetPixelColor(int32_t X, int32_t Y, uint32_t Color);

    // The same picture at 24 or 32 bits per pixel. Converting to 24 bits drops the
    // alpha byte as it is; use FlattenAlphaOnWhite first when it matters.
    TDib Converted(int32_t NewBitsPerPixel) const;
    // Blends every pixel of a 32-bit bitmap with alpha over white and clears HasAlpha.
    void FlattenAlphaOnWhite();
};

} // namespace qv
