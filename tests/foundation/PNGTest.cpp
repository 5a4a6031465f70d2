/*
 * Tests the PNG reader and writer against independent code. For reading, a TPngPlan describes a
 * picture, EncodePng turns it into file bytes, Load decodes them, and the pixels are compared with
 * values computed from the same sample function. Extra or broken chunks are put in through the
 * plan or by splicing the finished bytes, where offset 33 marks the end of the signature and IHDR.
 * For writing, bitmaps are saved and then loaded back, inflated to look at the filter bytes, or
 * handed to a Python script that decodes them by itself.
 */
#include "foundation/PNG.h"
#include "foundation/Zip.h"
#include "platform/Exception.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

namespace qv {
namespace QV_FILE_NS {

// A small PNG encoder of the test's own, independent of the one tested: any colour
// type and depth, Adam7 interlace, rows filtered with the five filters in turn.
struct TPngPlan {
    // The default sizes are not multiples of 8, so packed rows end inside a byte and the interlace
    // passes differ in size.
    int Width = 13;
    int Height = 11;
    // The colour type as PNG numbers it: 0 gray, 2 RGB, 3 palette, 4 gray with alpha, 6 RGB with
    // alpha.
    int Type = 2;
    int Depth = 8;
    bool Interlace = false;
    // Gives the raw sample for channel C of a pixel. It may return more bits than the depth holds,
    // since EncodePng masks the value.
    std::function<uint32_t(int X, int Y, int C)> Sample;
    std::string BeforeData;   // extra chunks between IHDR and IDAT
    std::string AfterData;    // extra chunks between IDAT and IEND
};

// Builds a chunk as length, type, data and CRC, with both numbers in big-endian order. The length
// counts the data alone, while the CRC covers type and data. The 13 bytes of an IHDR thus become 4
// + 4 + 13 + 4 = 25 bytes, and with the 8-byte signature the next chunk starts at 33.
std::string Chunk(const std::string& Type, const std::string& Data) {
    std::string Out;
    for (int I = 3; I >= 0; --I) Out += char(Data.size() >> (8 * I));
    Out += Type + Data;
    uint32_t Crc = Crc32Update(Crc32Update(0, Type.data(), 4), Data.data(), Data.size());
    for (int I = 3; I >= 0; --I) Out += char(Crc >> (8 * I));
    return Out;
}

int Channels(int Type) { return Type == 2 ? 3 : Type == 4 ? 2 : Type == 6 ? 4 : 1; }

// Picks whichever of left, above and upper left is closest to A + B - C; ties go to A, then to B.
// With A = 10, B = 20 and C = 15 the estimate is 15, so C wins.
int Paeth(int A, int B, int C) {
    int P = A + B - C, PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
    return PA <= PB && PA <= PC ? A : PB <= PC ? B : C;
}

std::string EncodePng(const TPngPlan& S) {
    int Bits = Channels(S.Type) * S.Depth;
    // Filters look back by whole bytes, at least one: 1-bit gray gives 1, 16-bit RGB gives 48 / 8
    // = 6.
    int Bpp = std::max(1, Bits / 8);
    std::string Raw;
    struct TPass {
        int X0, Y0, Dx, Dy;
    };
    // The seven Adam7 passes as start and step in X and Y. In a 13 x 11 picture the first pass
    // takes columns 0 and 8 of rows 0 and 8. A picture without interlace is a single pass over
    // every pixel.
    std::vector<TPass> Passes = S.Interlace ? std::vector<TPass> {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                            : std::vector<TPass> {{0, 0, 1, 1}};
    // Counts on across passes, so the filters keep rotating even when a pass has few rows.
    int RowIndex = 0;
    for (const auto& P : Passes) {
        std::vector<int> Xs, Ys;
        for (int X = P.X0; X < S.Width; X += P.Dx) Xs.push_back(X);
        for (int Y = P.Y0; Y < S.Height; Y += P.Dy) Ys.push_back(Y);
        // A pass without columns adds nothing to the stream, not even filter bytes.
        if (Xs.empty()) continue;
        // Starts as zeros for each pass, because the first row of a pass has no row above it. The
        // size is rounded up to whole bytes: 13 pixels of 1 bit need (13 + 7) / 8 = 2.
        std::vector<uint8_t> Previous((Xs.size() * size_t(Bits) + 7) / 8, 0);
        for (int Y : Ys) {
            std::vector<uint8_t> Row(Previous.size(), 0);
            size_t Bit = 0;
            for (int X : Xs)
                for (int C = 0; C < Channels(S.Type); ++C) {
                    // Keeps the low Depth bits: 0xFFFF for depth 16, 3 for depth 2.
                    uint32_t V = S.Sample(X, Y, C) & ((S.Depth == 16 ? 0x10000u : 1u << S.Depth) - 1);
                    if (S.Depth == 16) {
                        Row[Bit / 8] = uint8_t(V >> 8);
                        Row[Bit / 8 + 1] = uint8_t(V);
                    } else if (S.Depth == 8) {
                        Row[Bit / 8] = uint8_t(V);
                    } else {
                        // Packs from the high bits down. At depth 2 the second sample has Bit = 2
                        // and is shifted by 8 - 2 - 2 = 4. Depths 1, 2 and 4 divide 8, so a sample
                        // does not cross a byte boundary.
                        Row[Bit / 8] |= uint8_t(V << (8 - S.Depth - Bit % 8));
                    }
                    Bit += size_t(S.Depth);
                }
            int Filter = RowIndex++ % 5;
            Raw += char(Filter);
            for (size_t I = 0; I < Row.size(); ++I) {
                // A is the byte to the left, B the one above and C the one above left, all taken
                // before filtering. Outside the row they count as 0.
                int A = I >= size_t(Bpp) ? Row[I - size_t(Bpp)] : 0, B = Previous[I], C = I >= size_t(Bpp) ? Previous[I - size_t(Bpp)] : 0;
                int Predicted = Filter == 0 ? 0 : Filter == 1 ? A : Filter == 2 ? B : Filter == 3 ? (A + B) / 2 : Paeth(A, B, C);
                // The difference wraps modulo 256: 5 - 10 is stored as 251, and the reader's
                // addition wraps back to 5.
                Raw += char(Row[I] - Predicted);
            }
            Previous = Row;
        }
    }
    // compressBound gives room for the worst case; compress then sets Size to the real length, to
    // which the string is cut.
    uLongf Size = compressBound(uLong(Raw.size()));
    std::string Compressed(Size, '\0');
    compress(reinterpret_cast<Bytef*>(Compressed.data()), &Size, reinterpret_cast<const Bytef*>(Raw.data()), uLong(Raw.size()));
    Compressed.resize(Size);

    std::string Header;
    for (uint32_t V : {uint32_t(S.Width), uint32_t(S.Height)})
        for (int I = 3; I >= 0; --I) Header += char(V >> (8 * I));
    // Depth, colour type, compression 0, filter method 0 and the interlace flag bring the header
    // to 13 bytes.
    Header += {char(S.Depth), char(S.Type), 0, 0, char(S.Interlace ? 1 : 0)};
    // The image data in two chunks, which the reader joins.
    size_t Half = Compressed.size() / 2;
    return std::string(reinterpret_cast<const char*>(PNGSignature), 8) + Chunk("IHDR", Header) + S.BeforeData +
           Chunk("IDAT", Compressed.substr(0, Half)) + Chunk("IDAT", Compressed.substr(Half)) + S.AfterData +
           Chunk("IEND", "");
}

TPNGImage Load(const std::string& Bytes) {
    TPNGImage Image;
    Image.LoadFromStream(Bytes.data(), Bytes.size());
    return Image;
}

uint32_t Gray(uint32_t V) { return V << 16 | V << 8 | V; }
// Blends C over white with alpha A, rounding down. A = 0 gives 255 and A = 255 gives C; C = 16
// with A = 128 gives 34433 / 255 = 135.
uint8_t OnWhite(uint32_t C, uint32_t A) { return uint8_t((A * C + 255 * (255 - A)) / 255); }

// A pattern that uses every sample value over the picture.
uint32_t Pattern(int X, int Y, int C) { return uint32_t(X * 37 + Y * 101 + C * 59 + X * Y * 13) * 2654435761u >> 8; }

// The components wrap at 256, so entry 7 has red 280 - 256 = 24. The expected colours for the
// palette type repeat these formulas and must change with them.
std::string PaletteChunk(int Entries) {
    std::string Data;
    for (int I = 0; I < Entries; ++I) Data += {char(I * 40), char(255 - I * 3), char(I * 7)};
    return Chunk("PLTE", Data);
}

TEST(PNG, EveryColourTypeAndDepthDecodes) {
    struct TCase {
        // Bits is the depth expected after loading: 2-bit pictures widen to 4, 16-bit samples
        // shrink to 8, and alpha disappears because it is blended away.
        int Type, Depth, Bits;
    } Cases[] = {{0, 1, 1}, {0, 2, 4}, {0, 4, 4}, {0, 8, 8}, {0, 16, 8}, {3, 1, 1}, {3, 2, 4}, {3, 4, 4},
                 {3, 8, 8}, {4, 8, 8}, {4, 16, 8}, {2, 8, 24}, {2, 16, 24}, {6, 8, 24}, {6, 16, 24}};
    for (const auto& C : Cases)
        for (bool Interlace : {false, true}) {
            TPngPlan S;
            S.Type = C.Type;
            S.Depth = C.Depth;
            S.Interlace = Interlace;
            S.Sample = Pattern;
            // A palette with an entry for each possible index, so no pixel points past its end.
            if (C.Type == 3) S.BeforeData = PaletteChunk(1 << C.Depth);
            TPNGImage Image = Load(EncodePng(S));
            std::string Where = "type " + std::to_string(C.Type) + " depth " + std::to_string(C.Depth) + (Interlace ? " interlaced" : "");
            ASSERT_EQ(Image.BitsPerPixel, C.Bits) << Where;
            ASSERT_EQ(Image.Width, S.Width);
            ASSERT_EQ(Image.Height, S.Height);
            uint32_t Max = C.Depth == 16 ? 0xFFFF : (1u << C.Depth) - 1;
            for (int Y = 0; Y < S.Height; ++Y)
                for (int X = 0; X < S.Width; ++X) {
                    // For 16-bit samples the expected value is the high byte, without rounding.
                    auto V = [&](int Ch) { return (Pattern(X, Y, Ch) & Max) >> (C.Depth == 16 ? 8 : 0); };
                    uint32_t Expected;
                    // Gray below 8 bits is scaled to 0..255 with rounding: at depth 2 the value 1
                    // gives (255 + 1) / 3 = 85.
                    if (C.Type == 0) Expected = Gray(C.Depth >= 8 ? V(0) : (V(0) * 255 + Max / 2) / Max);
                    else if (C.Type == 4) Expected = Gray(OnWhite(V(0), V(1)));
                    else if (C.Type == 3) Expected = uint32_t(V(0) * 40 & 0xFF) << 16 | uint32_t((255 - V(0) * 3) & 0xFF) << 8 | (V(0) * 7 & 0xFF);
                    else if (C.Type == 2) Expected = V(0) << 16 | V(1) << 8 | V(2);
                    else Expected = uint32_t(OnWhite(V(0), V(3))) << 16 | uint32_t(OnWhite(V(1), V(3))) << 8 | OnWhite(V(2), V(3));
                    ASSERT_EQ(Image.PixelColor(X, Y), Expected) << Where << " at " << X << "," << Y;
                }
        }
}

TEST(PNG, TwoBitGrayBecomesFourBitsWithTheGraysRepeated) {
    TPngPlan S;
    S.Type = 0;
    S.Depth = 2;
    S.Width = 4;
    S.Height = 1;
    S.Sample = [](int X, int, int) { return uint32_t(X); };
    TPNGImage Image = Load(EncodePng(S));
    ASSERT_EQ(Image.BitsPerPixel, 4);
    // The 2-bit value appears in both halves of the 4-bit index: 2 is binary 10, which becomes
    // 1010, or 10.
    for (int X = 0; X < 4; ++X) EXPECT_EQ(Image.PixelIndex(X, 0), uint32_t(5 * X));
    ASSERT_EQ(Image.Palette.size(), 16u);
    // Index 5 * X leaves X when divided by 4, so it finds the right gray: entry 10 is 2 * 85 =
    // 170.
    for (size_t I = 0; I < 16; ++I) EXPECT_EQ(Image.Palette[I], Gray(uint32_t(I % 4) * 85)) << I;
}

TEST(PNG, GammaAppliesOnlyBeforeTheImageData) {
    TPngPlan S;
    S.Width = S.Height = 1;
    S.Sample = [](int, int, int) { return 128u; };
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string. The bytes are 100000, and gAMA counts in units of 1/100000. Sample 128 then becomes
    // 255 * (128 / 255) ^ (1 / 2.2), about 186.
    std::string Gama = Chunk("gAMA", std::string("\x00\x01\x86\xA0", 4));   // 1.0: exponent 1 / 2.2
    S.BeforeData = Gama;
    EXPECT_EQ(Load(EncodePng(S)).PixelColor(0, 0), Gray(186));
    S.BeforeData.clear();
    S.AfterData = Gama;
    EXPECT_EQ(Load(EncodePng(S)).PixelColor(0, 0), Gray(128));
    S.AfterData.clear();
    S.BeforeData = Chunk("gAMA", std::string(4, '\0'));   // a zero gamma is ignored
    EXPECT_EQ(Load(EncodePng(S)).PixelColor(0, 0), Gray(128));
}

TEST(PNG, TransparencyIsFlattenedOntoWhite) {
    TPngPlan S;
    S.Type = 3;
    S.Depth = 8;
    S.Width = 3;
    S.Height = 1;
    S.Sample = [](int X, int, int) { return uint32_t(X); };
    // Three palette entries but two alpha values: the first is fully transparent, the second half
    // transparent, and the third, having none, stays opaque.
    S.BeforeData = Chunk("PLTE", std::string("\x00\x00\x00\x10\x20\x30\xFF\x00\x00", 9)) + Chunk("tRNS", std::string("\x00\x80", 2));
    TPNGImage Image = Load(EncodePng(S));
    EXPECT_EQ(Image.PixelColor(0, 0), 0xFFFFFFu);
    EXPECT_EQ(Image.PixelColor(1, 0), uint32_t(OnWhite(0x10, 128)) << 16 | uint32_t(OnWhite(0x20, 128)) << 8 | OnWhite(0x30, 128));
    EXPECT_EQ(Image.PixelColor(2, 0), 0xFF0000u);

    TPngPlan Rgba;
    Rgba.Type = 6;
    Rgba.Width = 2;
    Rgba.Height = 1;
    // The left pixel has alpha 0 and must come out white despite its colour; the right one is
    // opaque and keeps 10, 11, 12.
    Rgba.Sample = [](int X, int, int C) { return C == 3 ? (X == 0 ? 0u : 255u) : uint32_t(10 + C); };
    TPNGImage Alpha = Load(EncodePng(Rgba));
    EXPECT_EQ(Alpha.PixelColor(0, 0), 0xFFFFFFu);
    EXPECT_EQ(Alpha.PixelColor(1, 0), 0x0A0B0Cu);
}

TEST(PNG, DamagedCrcsAndUnknownChunksDoNotMatter) {
    TPngPlan S;
    S.Sample = Pattern;
    S.BeforeData = Chunk("tEXt", "Comment\0hello") + Chunk("zzZz", "?");
    std::string Bytes = EncodePng(S);
    TPNGImage Good = Load(Bytes);
    // 8 bytes of signature, 8 of length and type and 13 of data lead to the first CRC byte.
    Bytes[8 + 8 + 13] ^= 0xFF;   // the CRC of IHDR
    TPNGImage Damaged = Load(Bytes);
    EXPECT_EQ(Damaged.Bits, Good.Bits);
}

TEST(PNG, PaletteIndexesBeyondThePaletteReadAsBlack) {
    TPngPlan S;
    S.Type = 3;
    S.Depth = 8;
    S.Width = 2;
    S.Height = 1;
    S.Sample = [](int X, int, int) { return X == 0 ? 1u : 200u; };
    S.BeforeData = PaletteChunk(2);
    TPNGImage Image = Load(EncodePng(S));
    // The two stored entries are filled up to the 256 that 8-bit indexes can reach, so index 200
    // has a black entry to read.
    EXPECT_EQ(Image.Palette.size(), 256u);
    EXPECT_EQ(Image.PixelColor(1, 0), 0u);
}

TEST(PNG, InvalidFilesAreRefusedAndLeaveTheBitmapAlone) {
    TPngPlan Base;
    Base.Sample = Pattern;
    std::string Good = EncodePng(Base);
    // Replaces the first 33 bytes of the good file with a new header whose CRC is right, and keeps
    // the old image data. A refusal is then due to the header's values or to their mismatch with
    // that data.
    auto WithHeader = [&](uint32_t W, uint32_t H, int Depth, int Type, int Interlace) {
        std::string Header;
        for (uint32_t V : {W, H})
            for (int I = 3; I >= 0; --I) Header += char(V >> (8 * I));
        Header += {char(Depth), char(Type), 0, 0, char(Interlace)};
        return std::string(reinterpret_cast<const char*>(PNGSignature), 8) + Chunk("IHDR", Header) + Good.substr(33);
    };
    auto Patched = [&](size_t At, char Value) {
        std::string B = Good;
        B[At] = Value;
        return B;
    };
    TPngPlan NoPalette = Base;
    NoPalette.Type = 3;
    TPngPlan BadPalette = NoPalette;
    BadPalette.BeforeData = Chunk("PLTE", std::string(10, '\1'));
    TPngPlan BigPalette = NoPalette;
    // 771 bytes are 257 triples, one more than an 8-bit index can address.
    BigPalette.BeforeData = Chunk("PLTE", std::string(771, '\1'));
    // For the overlong chunk, offset 33 is the top length byte of the first IDAT, which then
    // claims more than 2 billion bytes. Cutting 30 bytes removes IEND, the last CRC and the final
    // 14 bytes of image data.
    struct TCase {
        const char* What;
        std::string Bytes;
    } Cases[] = {
        {"no signature", "GIF89a" + Good.substr(6)},
        {"empty", ""},
        {"first chunk not IHDR", Good.substr(0, 8) + Chunk("gAMA", "abcd") + Good.substr(8)},
        {"no image data", Good.substr(0, 33) + Chunk("IEND", "")},
        {"short IHDR", Good.substr(0, 8) + Chunk("IHDR", "short") + Good.substr(33)},
        {"gray depth 3", WithHeader(13, 11, 3, 0, 0)},
        {"palette depth 16", WithHeader(13, 11, 16, 3, 0)},
        {"RGB depth 4", WithHeader(13, 11, 4, 2, 0)},
        {"colour type 5", WithHeader(13, 11, 8, 5, 0)},
        {"interlace 2", WithHeader(13, 11, 8, 2, 2)},
        {"zero width", WithHeader(0, 11, 8, 2, 0)},
        {"width beyond 2^31", WithHeader(0x80000000u, 1, 8, 2, 0)},
        {"huge for its data", WithHeader(30000, 30000, 8, 2, 0)},
        {"palette type without PLTE", EncodePng(NoPalette)},
        {"PLTE not of triples", EncodePng(BadPalette)},
        {"PLTE above 256 entries", EncodePng(BigPalette)},
        {"chunk longer than the file", Patched(8 + 8 + 13 + 4 + 0, '\x7F')},
        {"image data cut short", Good.substr(0, Good.size() - 30)},
        {"more rows than the data holds", WithHeader(13, 40, 8, 2, 0)},
    };
    for (const auto& C : Cases) {
        TPNGImage Image;
        // Gives the image a known state, so the width check after the throw can tell that the
        // failed load did not replace it.
        Image.SetSize(2, 2, 24);
        EXPECT_THROW(Image.LoadFromStream(C.Bytes.data(), C.Bytes.size()), Exception) << C.What;
        EXPECT_EQ(Image.Width, 2) << C.What;
    }
    // An unknown filter byte is the silent abort of an invalid file.
    std::string Raw = std::string(1, '\5') + std::string(3, '\0');
    uLongf Size = compressBound(uLong(Raw.size()));
    std::string Z(Size, '\0');
    compress(reinterpret_cast<Bytef*>(Z.data()), &Size, reinterpret_cast<const Bytef*>(Raw.data()), uLong(Raw.size()));
    Z.resize(Size);
    // The cut at 33 leaves the signature and a 1 x 1 RGB header. The data that follows is one row:
    // filter byte 5, outside the valid 0 to 4, and three colour bytes.
    std::string BadFilter = WithHeader(1, 1, 8, 2, 0).substr(0, 33) + Chunk("IDAT", Z) + Chunk("IEND", "");
    TPNGImage Image;
    EXPECT_THROW(Image.LoadFromStream(BadFilter.data(), BadFilter.size()), EAbort);
}

TDib MakeBitmap(int W, int H, int Bits) {
    TDib B;
    B.SetSize(W, H, Bits);
    if (Bits <= 8)
        for (int I = 0; I < (1 << Bits); ++I) B.Palette.push_back(uint32_t(I * 0x010203 + 0x400000) & 0xFFFFFF);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            if (Bits <= 8) B.SetPixelIndex(X, Y, Pattern(X, Y, 0) % (1u << Bits));
            else B.SetPixelColor(X, Y, Pattern(X, Y, 0) & 0xFFFFFF);
        }
    return B;
}

TEST(PNG, SavedBitmapsLoadBackTheSame) {
    for (int Bits : {1, 4, 8, 24}) {
        TPNGImage Image;
        // At 37 pixels the 1-bit and 4-bit rows end partway through a byte, which tests the
        // padding on the way out and back.
        Image = MakeBitmap(37, 19, Bits);
        TMemory Stream;
        Image.SaveToStream(Stream);
        TPNGImage Back;
        Back.LoadFromStream(Stream.Data, size_t(Stream.Size));
        ASSERT_EQ(Back.BitsPerPixel, Bits);
        for (int Y = 0; Y < 19; ++Y)
            for (int X = 0; X < 37; ++X) ASSERT_EQ(Back.PixelColor(X, Y), Image.PixelColor(X, Y)) << Bits << " bits at " << X << "," << Y;
        if (Bits <= 8) {
            EXPECT_EQ(Back.Palette, Image.Palette);
        }
    }
    // Alpha is flattened onto white; the result is 24-bit RGB.
    TPNGImage Alpha;
    Alpha.SetSize(1, 1, 32);
    Alpha.HasAlpha = true;
    // One pixel of four zero bytes, fully transparent black, which must be saved as white.
    Alpha.Bits = {0, 0, 0, 0};
    TMemory Stream;
    Alpha.SaveToStream(Stream);
    TPNGImage Back;
    Back.LoadFromStream(Stream.Data, size_t(Stream.Size));
    EXPECT_EQ(Back.BitsPerPixel, 24);
    EXPECT_EQ(Back.PixelColor(0, 0), 0xFFFFFFu);
}

// Collects the data of the IDAT chunks and inflates it as one zlib stream, which gives the rows
// still filtered, with a filter byte in front of each.
std::string InflateImageData(const TMemory& Png) {
    std::string Idat;
    for (int32_t At = 8; At + 8 <= Png.Size;) {
        uint32_t Length = uint32_t(Png.Data[At]) << 24 | uint32_t(Png.Data[At + 1]) << 16 | uint32_t(Png.Data[At + 2]) << 8 | Png.Data[At + 3];
        if (std::memcmp(Png.Data + At + 4, "IDAT", 4) == 0) Idat.append(reinterpret_cast<char*>(Png.Data) + At + 8, Length);
        // Besides its data a chunk takes 12 bytes: length, type and CRC, 4 each.
        At += 12 + int32_t(Length);
    }
    // The inflated rows must fit into this 1 MiB buffer, or uncompress returns an error and the
    // check below fails.
    std::string Raw(1 << 20, '\0');
    uLongf Size = Raw.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(Raw.data()), &Size, reinterpret_cast<const Bytef*>(Idat.data()), uLong(Idat.size())), Z_OK);
    Raw.resize(Size);
    return Raw;
}

TEST(PNG, WriterChoosesFiltersByRepetitionAndNoneForNarrowRows) {
    TPNGImage Narrow;
    Narrow = MakeBitmap(1, 20, 24);
    TMemory Stream;
    Narrow.SaveToStream(Stream);
    std::string Raw = InflateImageData(Stream);
    // One 24-bit pixel is 3 bytes, so with its filter byte a row takes 4, and the filter bytes sit
    // at multiples of 4.
    ASSERT_EQ(Raw.size(), 20u * 4);
    for (int Y = 0; Y < 20; ++Y) EXPECT_EQ(Raw[size_t(Y) * 4], 0) << Y;

    // A horizontal gradient repeats after Sub; a smooth 2D ramp after Paeth or Average.
    TPNGImage Gradient;
    Gradient.SetSize(64, 4, 8);
    // The colours do not matter here, since the filters work on the indexes.
    Gradient.Palette.assign(256, 0);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 64; ++X) Gradient.SetPixelIndex(X, Y, uint32_t(X * 3));
    TMemory G;
    Gradient.SaveToStream(G);
    std::string GRaw = InflateImageData(G);
    // The first row is the telling one: it has zeros above it, so Up would leave the values as
    // they are. The rows below are copies of it, and there Up would give plain zeros.
    EXPECT_EQ(GRaw[0], 1);   // Sub: a run of 3s
}

TEST(PNG, OutsideReaderAcceptsOurFiles) {
    if (!test::ProgramInstalled("python3")) GTEST_SKIP() << "python3 is not installed";
    test::TScratchFolder Scratch;
    TPNGImage Rgb;
    Rgb = MakeBitmap(29, 7, 24);
    Rgb.SaveToFile(Scratch.File("rgb.png"));
    TPNGImage Indexed;
    Indexed = MakeBitmap(29, 7, 4);
    Indexed.SaveToFile(Scratch.File("pal.png"));
    // Checks every chunk CRC, inflates the data, undoes the filters and prints the
    // first row's samples.
    const char* Script = R"(
import sys, zlib, struct
def check(path):
    b = open(path, 'rb').read()
    assert b[:8] == b'\x89PNG\r\n\x1a\n'
    pos, chunks, idat = 8, [], b''
    while pos < len(b):
        n, t = struct.unpack('>I4s', b[pos:pos+8])
        d = b[pos+8:pos+8+n]
        assert struct.unpack('>I', b[pos+8+n:pos+12+n])[0] == zlib.crc32(t + d), t
        chunks.append(t)
        if t == b'IHDR': w, h, depth, ctype = struct.unpack('>IIBB', d[:10])
        if t == b'IDAT': idat += d
        pos += 12 + n
    assert chunks[0] == b'IHDR' and chunks[-1] == b'IEND', chunks
    raw = zlib.decompress(idat)
    bpp = 3 if ctype == 2 else 1
    stride = (w * (24 if ctype == 2 else depth) + 7) // 8
    assert len(raw) == h * (stride + 1)
    prev, rows = bytearray(stride), []
    for y in range(h):
        f, row = raw[y*(stride+1)], bytearray(raw[y*(stride+1)+1:(y+1)*(stride+1)])
        for i in range(stride):
            a = row[i-bpp] if i >= bpp else 0; c = prev[i-bpp] if i >= bpp else 0; u = prev[i]
            p = a + u - c
            pr = [0, a, u, (a + u) // 2, a if abs(p-a) <= abs(p-u) and abs(p-a) <= abs(p-c) else (u if abs(p-u) <= abs(p-c) else c)][f]
            row[i] = (row[i] + pr) & 255
        rows.append(row); prev = row
    return ' '.join(str(x) for x in rows[-1])
print(check(sys.argv[1])); print(check(sys.argv[2]))
)";
    std::string Output;
    // A failed assert in the script ends it with a nonzero exit code, and the captured output then
    // says which check failed.
    ASSERT_EQ(test::RunProgram({"python3", "-c", Script, Scratch.File("rgb.png"), Scratch.File("pal.png")}, &Output), 0) << Output;
    std::string Expected;
    // The script prints the last of the seven rows, so row 6 is expected here. Undoing a filter
    // may use the row above, so a mistake in an earlier row can show up in this one.
    for (int X = 0; X < 29; ++X) {
        uint32_t C = Rgb.PixelColor(X, 6);
        Expected += std::to_string(C >> 16) + " " + std::to_string((C >> 8) & 255) + " " + std::to_string(C & 255) + " ";
    }
    // The script joins numbers with spaces between them, so the trailing one is removed before the
    // line break that print adds.
    Expected.pop_back();
    Expected += "\n";
    // Two 4-bit pixels share a byte, the left one in the high half: indexes 3 and 5 print as 53.
    // The 29 pixels give 15 numbers.
    for (int X = 0; X < 29; X += 2)
        Expected += std::to_string(Indexed.PixelIndex(X, 6) << 4 | Indexed.PixelIndex(X + 1, 6)) + (X + 2 < 29 ? " " : "");
    Expected += "\n";
    EXPECT_EQ(Output, Expected);
}

} // namespace
} // namespace qv
