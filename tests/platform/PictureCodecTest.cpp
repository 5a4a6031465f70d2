/*
 * Puts synthetic bitmaps through the JPEG and GIF encoders and decoders and compares what comes
 * back with the source pixels. Pattern builds the sources and Difference scores the colour error
 * where exact equality cannot be expected. HandMadeGif gives known bytes for transparency,
 * interlacing and an index outside the table, and the GIF damage test cuts up or alters the same
 * bytes. Input that cannot be decoded must end in an Exception.
 */
#include "platform/Exception.h"
#include "platform/Gif.h"
#include "platform/Jpeg.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv {
namespace QV_FILE_NS {

// Up to 8 bits the pixels are 4 x 4 blocks of palette indexes, above that a colour gradient. The
// gradient steps by 4 a pixel, so sides up to 64 keep red and green within a byte (63 * 4 = 252);
// a longer side would spill into the next channel.
TDib Pattern(int W, int H, int Bits) {
    TDib B;
    B.SetSize(W, H, Bits);
    // The multiplier is odd, so the products stay distinct after the cut to 24 bits and no two
    // palette entries share a colour.
    if (Bits <= 8)
        for (int I = 0; I < (1 << Bits); ++I) B.Palette.push_back(uint32_t(I * 0x0B1D29) & 0xFFFFFF);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            // With 1 bit, pixel (4, 0) gets index 1 and pixel (4, 4) gets 2 % 2 = 0.
            if (Bits <= 8) B.SetPixelIndex(X, Y, uint32_t(X / 4 + Y / 4) % (1u << Bits));
            else B.SetPixelColor(X, Y, uint32_t(X * 4) << 16 | uint32_t(Y * 4) << 8 | 0x40);
        }
    return B;
}

// Sum of the three channel distances, from 0 to 765. The top byte of both colours must be zero
// because the first channel is not masked. 0x102030 against 0x112233 gives 1 + 2 + 3 = 6.
int Difference(uint32_t A, uint32_t B) {
    return std::abs(int(A >> 16) - int(B >> 16)) + std::abs(int((A >> 8) & 255) - int((B >> 8) & 255)) + std::abs(int(A & 255) - int(B & 255));
}

TEST(Jpeg, EncodesAndDecodesWithSmallLoss) {
    for (int Bits : {24, 32, 8}) {
        TDib Source = Pattern(48, 40, Bits);
        std::string Bytes = EncodeJpeg(Source, 95);
        ASSERT_GT(Bytes.size(), 100u);
        int32_t W = 0, H = 0;
        ASSERT_TRUE(ReadJpegSize(Bytes.data(), Bytes.size(), W, H));
        EXPECT_EQ(W, 48);
        EXPECT_EQ(H, 40);
        TDib Back;
        DecodeJpeg(Bytes.data(), Bytes.size(), Back);
        ASSERT_EQ(Back.BitsPerPixel, 32);
        ASSERT_EQ(Back.Width, 48);
        long Total = 0;
        for (int Y = 0; Y < 40; ++Y)
            for (int X = 0; X < 48; ++X) {
                Total += Difference(Back.PixelColor(X, Y), Source.PixelColor(X, Y));
                ASSERT_EQ(Back.Row(Y)[4 * X + 3], 255);
            }
        // This is the mean error per pixel over all three channels, rounded down. The 8-bit
        // pattern gets a wider limit because its hard block edges suffer more from JPEG than a
        // smooth gradient does.
        EXPECT_LT(Total / (48 * 40), Bits == 8 ? 30 : 12) << Bits;
    }
}

TEST(Jpeg, ImageKeepsItsBytesAndSize) {
    TJPEGImage Image;
    Image.CompressionQuality = 50;
    Image.Assign(Pattern(20, 10, 24));
    EXPECT_EQ(Image.Width(), 20);
    EXPECT_EQ(Image.Height(), 10);
    TJPEGImage Copy;
    Copy.LoadFromStream(Image.Data().data(), Image.Data().size());
    EXPECT_EQ(Copy.Bitmap().Width, 20);
    EXPECT_THROW(Copy.LoadFromStream("GIF89a", 6), Exception);
    EXPECT_EQ(Copy.Width(), 20);   // unchanged after the failure
}

TEST(Jpeg, DamagedAndHostileDataIsRefused) {
    std::string Good = EncodeJpeg(Pattern(64, 64, 24), 80);
    TDib Out;
    EXPECT_THROW(DecodeJpeg("", 0, Out), Exception);
    EXPECT_THROW(DecodeJpeg("not a jpeg at all", 17, Out), Exception);
    EXPECT_THROW(DecodeJpeg(Good.data(), 100, Out), Exception);   // cut inside the headers
    // A header claiming 60000 x 60000 pixels over a few hundred bytes of data.
    std::string Huge = Good;
    // FF C0 opens the frame header. After the marker come a two-byte length and a one-byte
    // precision, so the height is at +5 and the width at +7, high byte first: EA 60 is 60000.
    size_t Sof = Huge.find("\xFF\xC0");
    ASSERT_NE(Sof, std::string::npos);
    Huge[Sof + 5] = char(0xEA);
    Huge[Sof + 6] = char(0x60);
    Huge[Sof + 7] = char(0xEA);
    Huge[Sof + 8] = char(0x60);
    EXPECT_THROW(DecodeJpeg(Huge.data(), Huge.size(), Out), Exception);
    // Data cut in the middle of the scan still gives a picture (the rest gray).
    size_t Scan = Good.find("\xFF\xDA");
    ASSERT_NE(Scan, std::string::npos);
    TDib Partial;
    DecodeJpeg(Good.data(), Scan + (Good.size() - Scan) / 2, Partial);
    EXPECT_EQ(Partial.Width, 64);
}

TEST(Gif, PaletteBitmapsRoundTripExactly) {
    // A width of 33 leaves the last byte of a 1-bit or 4-bit row partly used, so row padding is
    // exercised as well.
    for (int Bits : {1, 4, 8}) {
        TDib Source = Pattern(33, 17, Bits);
        std::string Bytes = EncodeGif(Source);
        EXPECT_EQ(Bytes.substr(0, 3), "GIF");
        TDib Back;
        DecodeGif(Bytes.data(), Bytes.size(), Back);
        ASSERT_EQ(Back.BitsPerPixel, 32);
        EXPECT_FALSE(Back.HasAlpha);
        for (int Y = 0; Y < 17; ++Y)
            for (int X = 0; X < 33; ++X) ASSERT_EQ(Back.PixelColor(X, Y), Source.PixelColor(X, Y)) << Bits;
    }
    // This gradient has 900 different colours, more than the 256 a GIF table can hold, so the
    // colours must be reduced and only a mean error can be checked.
    TDib True = Pattern(30, 30, 24);
    TGIFImage Image;
    Image.Assign(True);
    EXPECT_EQ(Image.Width(), 30);
    long Total = 0;
    for (int Y = 0; Y < 30; ++Y)
        for (int X = 0; X < 30; ++X) Total += Difference(Image.Bitmap().PixelColor(X, Y), True.PixelColor(X, Y));
    EXPECT_LT(Total / 900, 20);
}

// A GIF written by hand: 4 x 2 screen, a global table of 4 colours, a control
// extension making index 3 transparent, an interlaced 3 x 2 frame at (1, 0) whose
// pixels use index 5 (beyond the table) once.
std::string HandMadeGif() {
    // The image data bytes 08 31 52 90 are read low half first, giving the codes 8, 0, 1, 3, 2, 5,
    // 0, 9, where 8 is clear and 9 is end.
    std::string G = "GIF89a";
    G += {4, 0, 2, 0, char(0x81), 0, 0};                               // screen, global table of 2^(1+1)
    // The length is passed because the literal holds zero bytes, which would otherwise end the
    // string early.
    G += std::string("\xFF\x00\x00" "\x00\xFF\x00" "\x00\x00\xFF" "\x10\x20\x30", 12);
    G += std::string("\x21\xF9\x04\x01\x00\x00\x03\x00", 8);         // transparent index 3
    G += {0x2C, 1, 0, 0, 0, 3, 0, 2, 0, 0x40};                         // frame, interlaced
    // LZW, minimum code size 3: clear, 0, 1, 3, 2, 5, 0, end (codes of 4 bits).
    G += {3, 4, char(0x08), char(0x31), char(0x52), char(0x90), 0};
    G += ";";
    return G;
}

TEST(Gif, TransparencyInterlaceAndBadIndexes) {
    TDib Out;
    std::string G = HandMadeGif();
    DecodeGif(G.data(), G.size(), Out);
    ASSERT_EQ(Out.Width, 4);
    ASSERT_EQ(Out.Height, 2);
    EXPECT_TRUE(Out.HasAlpha);
    auto Alpha = [&](int X, int Y) { return Out.Row(Y)[4 * X + 3]; };
    EXPECT_EQ(Alpha(0, 0), 0);                 // outside the frame
    EXPECT_EQ(Out.PixelColor(0, 0), 0xFFFFFFu);
    EXPECT_EQ(Out.PixelColor(1, 0), 0xFF0000u);
    EXPECT_EQ(Out.PixelColor(2, 0), 0x00FF00u);
    EXPECT_EQ(Alpha(3, 0), 0);                 // index 3 is transparent
    EXPECT_EQ(Out.PixelColor(1, 1), 0x0000FFu);
    EXPECT_EQ(Out.PixelColor(2, 1), 0x000000u);   // index 5 is beyond the table
    EXPECT_EQ(Alpha(2, 1), 255);
    EXPECT_EQ(Out.PixelColor(3, 1), 0xFF0000u);
}

TEST(Gif, DamagedAndHostileDataIsRefused) {
    std::string G = HandMadeGif();
    std::string Huge = G;
    // The screen width and height follow the six-byte signature, two bytes each.
    Huge[6] = Huge[7] = Huge[8] = Huge[9] = char(0xFF);   // 65535 x 65535 screen
    // The file is 51 bytes long. Dropping four leaves two of the four image data bytes that the
    // block announces, and the first 25 bytes are the signature, the screen and the colour table.
    struct TCase {
        const char* What;
        std::string Bytes;
    } Cases[] = {{"empty", ""}, {"not a GIF", "PNG...."}, {"cut in the header", G.substr(0, 10)},
                 {"cut in the image data", G.substr(0, G.size() - 4)}, {"no image", G.substr(0, 25) + ";"},
                 {"huge screen", Huge}};
    for (const auto& C : Cases) {
        TDib Out;
        EXPECT_THROW(DecodeGif(C.Bytes.data(), C.Bytes.size(), Out), Exception) << C.What;
    }
}

} // namespace
} // namespace qv
