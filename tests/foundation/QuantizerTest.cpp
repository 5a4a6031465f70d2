/*
 * Checks how bitmaps are reduced to palettes, from exact palettes for few colours to approximate
 * ones with dithering. Most tests build a synthetic picture, reduce it and compare depth, palette,
 * indexes or colours with the source or with literal values. ReduceBitmapToPalette works in place,
 * so a test that needs the original keeps a copy, while ReduceBitmapColors and QuantizeBitmap
 * return their result. The octree and the ditherer are also driven directly. Two tests change
 * shared state, ForceSixteenColors and the feedback handlers, and put it back before their final
 * checks.
 */
#include "foundation/Feedback.h"
#include "foundation/Quantizer.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace QV_FILE_NS {

// A 24-bit picture whose pixels cycle through the colours given.
TDib Picture(int W, int H, const std::vector<uint32_t>& Colors) {
    TDib B;
    B.SetSize(W, H, 24);
    // The index runs on across rows, so every colour appears only if W * H is at least
    // Colors.size(). The list must not be empty, since its size is the divisor.
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) B.SetPixelColor(X, Y, Colors[size_t(Y * W + X) % Colors.size()]);
    return B;
}

std::vector<uint32_t> Distinct(int N) {
    std::vector<uint32_t> C;
    // The factor is odd, so values cut to 24 bits do not repeat. They ascend up to I = 253 and
    // wrap from 254 on.
    for (int I = 0; I < N; ++I) C.push_back(uint32_t(I * 0x010305 + 0x20) & 0xFFFFFF);
    return C;
}

TEST(Quantizer, FewColoursBecomeTheSmallestPaletteBitmap) {
    struct TCase {
        int Colors;
        int Bits;
    } Cases[] = {{1, 1}, {2, 1}, {3, 4}, {16, 4}, {17, 8}, {256, 8}, {257, 24}};
    // The 400 pixels are enough to show even 257 colours, one too many for 8 bits, so that case
    // must stay at 24.
    for (const auto& C : Cases) {
        TDib Source = Picture(40, 10, Distinct(C.Colors));
        TDib B = Source;
        ReduceBitmapToPalette(B);
        ASSERT_EQ(B.BitsPerPixel, C.Bits) << C.Colors;
        for (int Y = 0; Y < 10; ++Y)
            for (int X = 0; X < 40; ++X) ASSERT_EQ(B.PixelColor(X, Y), Source.PixelColor(X, Y)) << C.Colors;
        if (C.Bits <= 8) {
            EXPECT_TRUE(std::is_sorted(B.Palette.begin(), B.Palette.begin() + C.Colors));
        }
    }
}

TEST(Quantizer, SixteenColoursForcedForEbooks) {
    TDib B = Picture(3, 1, {0xFF0000, 0x00FF00, 0x0000FF});
    ForceSixteenColors = true;
    ReduceBitmapToPalette(B);
    // Reset before the first ASSERT, which could otherwise leave the test early with the flag
    // still set.
    ForceSixteenColors = false;
    ASSERT_EQ(B.BitsPerPixel, 4);
    ASSERT_EQ(B.Palette.size(), 16u);
    // Unused entries hold their own index and sort first: 16 - 3 = 13 of them, leaving 15 for
    // 0xFF0000, the largest colour.
    for (uint32_t I = 0; I < 13; ++I) EXPECT_EQ(B.Palette[I], I);
    EXPECT_EQ(B.PixelColor(0, 0), 0xFF0000u);
    EXPECT_EQ(B.PixelIndex(0, 0), 15u);
}

TEST(Quantizer, TransparentColourBecomesWhite) {
    TDib B = Picture(4, 1, {0x123456, 0xABCDEF});
    B.Transparent = true;
    B.TransparentColor = 0xABCDEF;
    ReduceBitmapToPalette(B);
    // Two opaque colours would fit 1 bit; with a transparent colour 4 is expected.
    ASSERT_EQ(B.BitsPerPixel, 4);
    EXPECT_EQ(B.PixelColor(0, 0), 0x123456u);
    EXPECT_EQ(B.PixelColor(1, 0), 0xFFFFFFu);
}

TEST(Quantizer, LevelZeroIsAlwaysBlackAndWhite) {
    TDib B = Picture(2, 1, {0x202020, 0xE0D0C0});
    TDib R = ReduceBitmapColors(B, 0);
    ASSERT_EQ(R.BitsPerPixel, 8);
    EXPECT_EQ(R.Palette, (std::vector<uint32_t> {0x000000, 0xFFFFFF}));
    EXPECT_EQ(R.PixelIndex(0, 0), 0u);
    EXPECT_EQ(R.PixelIndex(1, 0), 1u);
    TDib Many = Picture(64, 64, Distinct(4000));
    EXPECT_EQ(ReduceBitmapColors(Many, 0).Palette, (std::vector<uint32_t> {0x000000, 0xFFFFFF}));
}

TEST(Quantizer, FewBucketsKeepTheMostFrequentColoursExactly) {
    // 20 colours, colour i used 100 - 3i times.
    std::vector<uint32_t> Pixels;
    std::vector<uint32_t> Colors = Distinct(20);
    // Colour 15 gets 55 pixels and colour 16 gets 52, so the first 16 are the most frequent.
    for (size_t I = 0; I < Colors.size(); ++I) Pixels.insert(Pixels.end(), 100 - 3 * I, Colors[I]);
    TDib B = Picture(int(Pixels.size()), 1, Pixels);
    TDib R = ReduceBitmapColors(B, 3);
    ASSERT_EQ(R.Palette.size(), 16u);
    EXPECT_EQ(std::vector<uint32_t>(R.Palette.begin(), R.Palette.end()), std::vector<uint32_t>(Colors.begin(), Colors.begin() + 16));
    for (int X = 0; X < R.Width; ++X)
        if (X < 16 * 100) {
            uint32_t Original = B.PixelColor(X, 0);
            // The four rarest colours have no entry of their own, so their pixels are not
            // compared.
            if (std::find(R.Palette.begin(), R.Palette.end(), Original) != R.Palette.end()) {
                ASSERT_EQ(R.PixelColor(X, 0), Original) << X;
            }
        }
}

TEST(Quantizer, OctreeKeepsItsLeafLimit) {
    TColorQuantizer Q(16);
    for (uint32_t C = 0; C < 5000; ++C) {
        Q.AddColor(C * 2654435761u >> 8);
        while (Q.LeafCount() > 16) Q.Reduce();
        ASSERT_LE(Q.LeafCount(), 16);
    }
    EXPECT_EQ(Q.Palette().size(), 16u);
}

TEST(Quantizer, SmallPalettesAreNotDitheredAndErrorsStaySmall) {
    // A smooth ramp of many colours: without dithering an area of one colour keeps
    // one index; with it the indexes of a flat area mix to match its average.
    TDib B;
    B.SetSize(256, 64, 24);
    for (int Y = 0; Y < 64; ++Y)
        for (int X = 0; X < 256; ++X)
            B.SetPixelColor(X, Y, Y < 32 ? uint32_t(X) << 16 | uint32_t(Y * 4) << 8 | uint32_t(255 - X) : 0x808080 + uint32_t(X % 3));
    for (int Level : {4, 5, 7}) {
        TDib R = QuantizeBitmap(B, Level);
        ASSERT_EQ(R.Palette.size(), size_t(2) << Level);
        std::set<uint32_t> FlatIndexes;
        // Stepping by 3 visits only pixels of exactly 0x808080, and starting at row 40 keeps clear
        // of the ramp that ends at row 31.
        for (int Y = 40; Y < 64; ++Y)
            for (int X = 0; X < 256; X += 3) FlatIndexes.insert(R.PixelIndex(X, Y));
        if (Level <= 4) {
            EXPECT_EQ(FlatIndexes.size(), 1u) << Level;
        }
        long Total = 0;
        for (int Y = 0; Y < 64; ++Y)
            for (int X = 0; X < 256; ++X) Total += ColorDistance(R.PixelColor(X, Y), B.PixelColor(X, Y));
        EXPECT_LT(Total / (256 * 64), 40) << Level;
    }
}

TEST(Quantizer, DitheringSpreadsTheErrorOverNeighbours) {
    TColorLookup Lookup({0x000000, 0xFFFFFF});
    TDitherer Ditherer(64, Lookup);
    std::vector<uint8_t> Gray(64 * 3, 0x80), White(64 * 3, 0xFF), Indexes(64);
    int WhiteCount = 0;
    for (int Y = 0; Y < 16; ++Y) {
        // One ditherer takes all 16 rows, so error can carry downwards. Index 1 is white, so
        // summing indexes counts white pixels, about half for 0x80.
        Ditherer.MapRow(Gray.data(), Indexes.data());
        for (uint8_t I : Indexes) WhiteCount += I;
    }
    EXPECT_NEAR(WhiteCount, 64 * 16 / 2, 64 * 16 / 20);
    // A new ditherer carries no error from the gray rows, which could disturb pure white.
    TDitherer Fresh(64, Lookup);
    Fresh.MapRow(White.data(), Indexes.data());
    EXPECT_EQ(std::count(Indexes.begin(), Indexes.end(), 1), 64);
}

TEST(Quantizer, ProgressAdvancesOncePerRowAndPass) {
    int64_t Last = 0;
    TFeedbackHandlers H;
    H.ProgressPosition = [&](int64_t P) { Last = P; };
    TFeedbackHandlers Old = SetFeedbackHandlers(H);
    BeginProgressFeedback(2 * 30, "");
    TDib B = Picture(10, 30, Distinct(5));
    ReduceBitmapColors(B, 2);
    // Restored before Last goes out of scope, because the handler holds a reference to it. Two
    // passes over 30 rows give 60.
    SetFeedbackHandlers(Old);
    EXPECT_EQ(Last, 60);
}

} // namespace
} // namespace qv
