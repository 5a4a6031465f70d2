// The service bitmap's direct pixel operations, its clip, the dotted patterns, and
// the shared geometry and colour routines.
#include "foundation/ServiceBitmap.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace QV_FILE_NS {

constexpr TColor White = 0xFFFFFF;
constexpr TColor Red = 0x0000FF;

struct TBitmapFixture : ::testing::Test {
    TServiceBitmap Bitmap{24, 8};
    void SetUp() override {
        Bitmap.AllocateBits();
        Bitmap.FillArea(0, 0, 24, 8, White);
    }
    TColor At(int X, int Y) { return PixelToColor(Bitmap.Bits()[Y * Bitmap.Width + X]); }
    // One row as text: '#' where the pixel is red.
    std::string Row(int Y) {
        std::string S;
        for (int X = 0; X < Bitmap.Width; ++X) S += At(X, Y) == Red ? '#' : '.';
        return S;
    }
};

TEST_F(TBitmapFixture, FillsStayInsideTheClipAndTheBitmap) {
    Bitmap.FillArea(3, 1, 3, 5, Red);   // empty
    EXPECT_EQ(Row(1), "........................");
    Bitmap.ClipRect = TRect{2, 0, 10, 8};
    Bitmap.FillArea(0, 1, 20, 2, Red);
    EXPECT_EQ(Row(1), "..########..............");
    // A clip wider than the bitmap, and boxes far outside it, write nothing outside.
    Bitmap.ClipRect = TRect{-100, -100, 1000, 1000};
    Bitmap.FillBox(20, 6, 1000000, 1000000, Red);
    EXPECT_EQ(Row(7), "....................####");
    Bitmap.FillBox(INT32_MAX - 1, 0, 100, 100, Red);   // sizes that would overflow
    Bitmap.FrameBox(0, 3, 6, 6, Red);
    EXPECT_EQ(Row(3), "######..................");
    EXPECT_EQ(Row(4), "#....#..................");
    EXPECT_EQ(Row(5), "######..................");
    // SetPixel ignores ClipRect but not the bitmap's edge.
    Bitmap.ClipRect = TRect{0, 0, 1, 1};
    Bitmap.SetPixel(23, 0, Red);
    Bitmap.SetPixel(24, 0, Red);
    Bitmap.SetPixel(-1, 0, Red);
    EXPECT_EQ(Row(0), ".......................#");
    EXPECT_EQ(Bitmap.Bits()[23] >> 24, 0xFFu);   // pixels stay opaque
}

TEST_F(TBitmapFixture, DottedLinesKeepTheirPatternFixedToTheOrigin) {
    Bitmap.DottedHLine(3, 12, 0, Red, 0);
    EXPECT_EQ(Row(0), "....#.#.#.#.#...........");
    Bitmap.PatternOrgX = 1;
    Bitmap.DottedHLine(3, 12, 1, Red, 0);
    EXPECT_EQ(Row(1), "...#.#.#.#.#............");
    Bitmap.PatternOrgX = 0;
    Bitmap.DottedHLine(0, 23, 2, Red, 4);
    EXPECT_EQ(Row(2), "##.##...##.##...##.##...");
    Bitmap.DottedHLine(0, 23, 3, Red, 3);
    EXPECT_EQ(Row(3), "#..#....#..#....#..#....");
    Bitmap.ClipRect = TRect{5, 0, 9, 8};
    Bitmap.DottedHLine(0, 23, 4, Red, 1);
    EXPECT_EQ(Row(4), "......#.................");   // 9 is past the clip
    Bitmap.ClipRect = TRect{0, 0, 24, 8};
    DottedLineWidth = 2;
    Bitmap.DottedVLine(1, 0, 7, Red, 2);
    DottedLineWidth = 1;
    EXPECT_EQ(At(1, 5), Red);
    EXPECT_EQ(At(2, 5), Red);
    EXPECT_EQ(At(1, 6), White);
    Bitmap.DottedHLine(0, 23, 7, Red, 9);   // no such kind: nothing
    EXPECT_EQ(Row(7), "........................");
}

TEST_F(TBitmapFixture, DrawingThroughTheContextAndDirectWritesMix) {
    Bitmap.DC.FillRect(TRect{0, 0, 4, 1}, SolidBrush(Red));
    Bitmap.FillArea(2, 0, 6, 1, 0x00FF00);   // must land after the drawing above
    EXPECT_EQ(Row(0), "##......................");
    EXPECT_EQ(At(4, 0), 0x00FF00);
}

TEST(ServiceBitmapGrowth, GrowsForLargerWindowsOnly) {
    TServiceBitmap B(100, 50);
    B.AllocateBits();
    B.EnsureSizeFor(80, 20);
    EXPECT_EQ(B.Width, 112);
    EXPECT_EQ(B.Height, 52);
    B.EnsureSizeFor(10, 10);
    EXPECT_EQ(B.Width, 112);
    EXPECT_EQ(B.ClipRect, (TRect{0, 0, 112, 52}));
}

TEST(Geometry, RectanglesRegionsAndSegments) {
    TRect R{0, 0, 10, 10};
    EXPECT_TRUE(ClipRectTo(R, TRect{5, 5, 20, 20}));
    EXPECT_EQ(R, (TRect{5, 5, 10, 10}));
    TRect Apart{0, 0, 4, 4};
    EXPECT_FALSE(ClipRectTo(Apart, TRect{5, 0, 9, 4}));
    EXPECT_EQ(Apart.Top, 0);   // the vertical extent is left alone once the horizontal one fails
    TRegion Region(TRect{0, 0, 10, 10});
    ExcludeRectFromRegion(TRect{0, 0, 5, 10}, Region);
    AddRectToRegion(TRect{20, 0, 30, 10}, Region);
    EXPECT_EQ(Region.BoundingRect(), (TRect{5, 0, 30, 10}));
    EXPECT_FALSE(Region.Contains(TPoint{15, 5}));
    EXPECT_TRUE(PointNearSegment(TPoint{5, 3}, TPoint{0, 0}, TPoint{10, 0}, 3));
    EXPECT_FALSE(PointNearSegment(TPoint{5, 4}, TPoint{0, 0}, TPoint{10, 0}, 3));
    EXPECT_FALSE(PointNearSegment(TPoint{14, 0}, TPoint{0, 0}, TPoint{10, 0}, 3));   // past the end
    EXPECT_TRUE(PointNearSegment(TPoint{2, 2}, TPoint{0, 0}, TPoint{0, 0}, 3));     // a point segment
    uint8_t Bytes[] = {1, 2, 3, 2};
    EXPECT_EQ(FindByte(Bytes, 2, 4), 1);
    EXPECT_EQ(FindByte(Bytes, 9, 4), -1);
}

TEST(ColourContrast, ContrastingAndVisibleColours) {
    EXPECT_NEAR(ContrastRatio(0, 0xFFFFFF), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(0x777777, 0x777777), 1.0, 1e-9);
    EXPECT_EQ(PickContrastingColor(0x00FFFF, 0xFFFFFF), 0);          // yellow on white: black
    EXPECT_EQ(PickContrastingColor(0x800000, 0xFFFFFF), 0x800000);   // navy is fine
    EXPECT_EQ(PickContrastingColor(0x202020, 0), 0xFFFFFF);
    for (TColor C : {0x000000, 0xFFFFFF, 0x123456, 0x00FFFF, 0x808080})
        EXPECT_EQ(VisibleColorOn(C, 0xFFFFFF), C) << C;   // a white page changes nothing
    EXPECT_EQ(VisibleColorOn(0x000000, 0x000000), 0xFFFFFF);
    EXPECT_EQ(VisibleColorOn(0xFFFFFF, 0x000000), 0x000000);
    // Red cannot darken by the full amount on this page; the rest comes off blue.
    EXPECT_EQ(VisibleColorOn(RGB(0, 200, 200), RGB(200, 250, 250)), RGB(0, 195, 140));
}

TEST(WavyAndSampleLines, StayInTheirBand) {
    TServiceBitmap B(40, 20);
    B.AllocateBits();
    B.FillArea(0, 0, 40, 20, White);
    DrawWavyLine(&B.DC, 4, 30, 10, 0, 6, 1, 1, Red);
    int Top = 100, Bottom = -1, Left = 100, Right = -1;
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 40; ++X)
            if (B.DC.GetPixel(X, Y) != White) {
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y);
                Left = std::min(Left, X);
                Right = std::max(Right, X);
            }
    EXPECT_EQ(Top, 9);
    EXPECT_EQ(Bottom, 11);
    EXPECT_LE(Left, 4);
    EXPECT_GE(Right, 29);
    DrawWavyLine(&B.DC, 0, 10, 5, 0, 0, 1, 1, Red);   // a zero period draws nothing and does not hang

    // Dash-dot samples repeat every 14 pixels from the item's left edge.
    TServiceBitmap S(40, 10);
    S.AllocateBits();
    S.FillArea(0, 0, 40, 10, White);
    S.DC.SelectBrush(SolidBrush(Red));
    DrawUnderlineSample(&S.DC, TRect{2, 0, 30, 10}, 9, false);
    std::string Row;
    for (int X = 0; X < 40; ++X) Row += PixelToColor(S.Bits()[4 * 40 + X]) == Red ? '#' : '.';
    EXPECT_EQ(Row, "..########..##..########..##............");
}

} // namespace
} // namespace qv
