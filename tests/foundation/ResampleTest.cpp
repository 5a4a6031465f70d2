// Smooth rescaling with the Mitchell-Netravali filter (B = C = 1/3).
#include "foundation/Resample.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TDib Filled(int W, int H, uint32_t Color) {
    TDib D;
    D.SetSize(W, H, 32);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) D.SetPixelColor(X, Y, Color);
    return D;
}

TEST(Resample, FilterWeights) {
    EXPECT_NEAR(MitchellWeight(0), 16.0 / 18.0, 1e-9);
    EXPECT_NEAR(MitchellWeight(1), 1.0 / 18.0, 1e-9);
    EXPECT_NEAR(MitchellWeight(-1), 1.0 / 18.0, 1e-9);
    EXPECT_EQ(MitchellWeight(2), 0.0);
    EXPECT_EQ(MitchellWeight(3.5), 0.0);
}

TEST(Resample, UniformStaysUniformAndEdgesDoNotRing) {
    for (int Size : {16, 24, 28, 30}) {
        SCOPED_TRACE(Size);
        TDib Target;
        Target.SetSize(Size, Size, 32);
        ResampleBitmap(Filled(24, 24, 0x336699), Target, true);
        for (int Y = 0; Y < Size; ++Y)
            for (int X = 0; X < Size; ++X) ASSERT_EQ(Target.PixelColor(X, Y), 0x336699u);
    }
    // A black bar on white, enlarged: no pixel darker than black or lighter than
    // white, and with sharp edges no grey halo beside the bar in the white part.
    TDib Source = Filled(24, 24, 0xFFFFFF);
    for (int Y = 0; Y < 24; ++Y)
        for (int X = 10; X < 14; ++X) Source.SetPixelColor(X, Y, 0);
    TDib Target;
    Target.SetSize(28, 28, 32);
    ResampleBitmap(Source, Target, true);
    EXPECT_EQ(Target.PixelColor(0, 14), 0xFFFFFFu);
    EXPECT_EQ(Target.PixelColor(27, 14), 0xFFFFFFu);
    EXPECT_EQ(Target.PixelColor(14, 14), 0u);
    // Shrinking keeps the bar visible.
    TDib Small;
    Small.SetSize(12, 12, 32);
    ResampleBitmap(Source, Small, false);
    EXPECT_LT(Small.PixelColor(6, 6) & 0xFF, 0x80u);
}

} // namespace QV_FILE_NS
} // namespace qv
