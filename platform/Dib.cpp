/*
 * Holds an uncompressed bitmap at 1, 4, 8, 24 or 32 bits per pixel and reads, writes and converts
 * its pixels. SetSize fixes the geometry and allocates the zeroed buffer that the other methods
 * index through Row, so it has to run before pixels are written. Depths up to 8 store palette
 * indexes, which PixelColor resolves through Palette; deeper ones store three color bytes, plus a
 * fourth at 32 bits that counts as alpha only while HasAlpha is set.
 */
#include "platform/Dib.h"

#include "platform/Exception.h"

namespace qv {

// Rounds a row up to whole 32-bit units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
// units, so 12 bytes. Gives -1 for a negative width or a result beyond INT32_MAX.
int64_t TDib::RowBytes(int64_t Width, int32_t BitsPerPixel) {
    if (Width < 0 || Width > INT32_MAX) return -1;
    int64_t Bytes = ((Width * BitsPerPixel + 31) / 32) * 4;
    return Bytes > INT32_MAX ? -1 : Bytes;
}

void TDib::SetSize(int32_t NewWidth, int32_t NewHeight, int32_t NewBitsPerPixel) {
    if (NewBitsPerPixel != 1 && NewBitsPerPixel != 4 && NewBitsPerPixel != 8 && NewBitsPerPixel != 24 &&
        NewBitsPerPixel != 32)
        throw Exception("Unsupported bitmap depth " + std::to_string(NewBitsPerPixel));
    // The product is taken in 64 bits so that it cannot overflow before the comparison. Both
    // checks precede the first assignment, so a rejected size leaves the bitmap unchanged.
    if (NewWidth < 0 || NewHeight < 0 || int64_t(NewWidth) * NewHeight > MaxPixels)
        throw Exception("The picture is too large (" + std::to_string(NewWidth) + " x " + std::to_string(NewHeight) +
                        " pixels)");
    Width = NewWidth;
    Height = NewHeight;
    BitsPerPixel = NewBitsPerPixel;
    if (BitsPerPixel > 8) Palette.clear();
    if (BitsPerPixel != 32) HasAlpha = false;
    Bits.assign(size_t(RowBytes(Width, BitsPerPixel)) * size_t(Height), 0);
}

uint32_t TDib::PixelIndex(int32_t X, int32_t Y) const {
    if (X < 0 || Y < 0 || X >= Width || Y >= Height) return 0;
    const uint8_t* R = Row(Y);
    switch (BitsPerPixel) {
    // The leftmost pixel is the highest bit: X = 10 reads byte 1, shifted right by 5.
    case 1: return (R[X >> 3] >> (7 - (X & 7))) & 1;
    case 4: return (X & 1) ? (R[X >> 1] & 0x0F) : (R[X >> 1] >> 4);
    case 8: return R[X];
    default: return 0;
    }
}

void TDib::SetPixelIndex(int32_t X, int32_t Y, uint32_t Index) {
    if (X < 0 || Y < 0 || X >= Width || Y >= Height) return;
    uint8_t* R = Row(Y);
    switch (BitsPerPixel) {
    case 1: {
        uint8_t Mask = uint8_t(0x80 >> (X & 7));
        R[X >> 3] = uint8_t((R[X >> 3] & ~Mask) | ((Index & 1) ? Mask : 0));
        break;
    }
    case 4:
        if (X & 1) R[X >> 1] = uint8_t((R[X >> 1] & 0xF0) | (Index & 0x0F));
        else R[X >> 1] = uint8_t((R[X >> 1] & 0x0F) | ((Index & 0x0F) << 4));
        break;
    case 8: R[X] = uint8_t(Index); break;
    default: break;
    }
}

uint32_t TDib::PixelColor(int32_t X, int32_t Y) const {
    if (X < 0 || Y < 0 || X >= Width || Y >= Height) return 0;
    if (BitsPerPixel <= 8) {
        uint32_t Index = PixelIndex(X, Y);
        // An index past the end of the palette gives 0 rather than reading outside it.
        return Index < Palette.size() ? (Palette[Index] & 0xFFFFFF) : 0;
    }
    const uint8_t* P = Row(Y) + size_t(X) * size_t(BitsPerPixel / 8);
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16);
}

void TDib::SetPixelColor(int32_t X, int32_t Y, uint32_t Color) {
    if (X < 0 || Y < 0 || X >= Width || Y >= Height || BitsPerPixel <= 8) return;
    uint8_t* P = Row(Y) + size_t(X) * size_t(BitsPerPixel / 8);
    P[0] = uint8_t(Color);
    P[1] = uint8_t(Color >> 8);
    P[2] = uint8_t(Color >> 16);
    if (BitsPerPixel == 32) P[3] = 255;
}

TDib TDib::Converted(int32_t NewBitsPerPixel) const {
    if (NewBitsPerPixel != 24 && NewBitsPerPixel != 32)
        throw Exception("Bitmaps are converted to 24 or 32 bits per pixel only");
    TDib Result;
    Result.SetSize(Width, Height, NewBitsPerPixel);
    Result.Transparent = Transparent;
    Result.TransparentColor = TransparentColor;
    // Alpha survives only from 32 bits to 32 bits; otherwise the fourth byte is written as 255.
    Result.HasAlpha = NewBitsPerPixel == 32 && HasAlpha && BitsPerPixel == 32;
    int Step = NewBitsPerPixel / 8;
    for (int32_t Y = 0; Y < Height; ++Y) {
        uint8_t* Out = Result.Row(Y);
        const uint8_t* In = Row(Y);
        for (int32_t X = 0; X < Width; ++X, Out += Step) {
            if (BitsPerPixel >= 24) {
                const uint8_t* P = In + size_t(X) * size_t(BitsPerPixel / 8);
                Out[0] = P[0];
                Out[1] = P[1];
                Out[2] = P[2];
                if (Step == 4) Out[3] = Result.HasAlpha ? P[3] : 255;
            } else {
                uint32_t C = PixelColor(X, Y);
                Out[0] = uint8_t(C);
                Out[1] = uint8_t(C >> 8);
                Out[2] = uint8_t(C >> 16);
                if (Step == 4) Out[3] = 255;
            }
        }
    }
    return Result;
}

void TDib::FlattenAlphaOnWhite() {
    if (BitsPerPixel != 32 || !HasAlpha) return;
    for (int32_t Y = 0; Y < Height; ++Y) {
        uint8_t* P = Row(Y);
        for (int32_t X = 0; X < Width; ++X, P += 4) {
            unsigned A = P[3];
            // Blends each color byte with white by its alpha: value 100 at alpha 128 gives (12800
            // + 32385) / 255 = 177.
            for (int C = 0; C < 3; ++C) P[C] = uint8_t((A * P[C] + 255 * (255 - A)) / 255);
            P[3] = 255;
        }
    }
    // Clearing the flag makes a second call do nothing.
    HasAlpha = false;
}

} // namespace qv
