// Column geometry of a section and the page preview picture drawn from it.
#include "document/PagePreview.h"
#include "document/Sections.h"
#include "foundation/Colors.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TSectionFormat ExplicitColumns(std::initializer_list<std::pair<int32_t, int32_t>> Columns) {
    TSectionFormat F = DefaultSectionFormat;
    F.EqualColumns = 0;
    F.ColumnCount = int32_t(Columns.size());
    int32_t I = 0;
    for (auto [Width, Space] : Columns) {
        F.Columns[size_t(I)].Width = Width;
        F.Columns[size_t(I)].SpaceAfter = Space;
        ++I;
    }
    return F;
}

TPageParams LetterPage() {
    TPageParams P;
    InitPageParams(P);
    return P;
}

TEST(Columns, ExplicitWidthsAreFittedToTheTextWidth) {
    const TPageParams P = LetterPage();
    TSectionFormat F = ExplicitColumns({{2000, 360}, {2000, 360}, {2000, 0}});
    FitColumnWidths(F, P);
    for (int I = 0; I < 3; ++I) EXPECT_EQ(F.Columns[size_t(I)].Width, 2880);
    EXPECT_EQ(F.Columns[0].SpaceAfter, 360);

    // Widths that already fill the text width, equal columns and zero widths stay.
    TSectionFormat Full = ExplicitColumns({{4320, 720}, {4320, 0}});
    FitColumnWidths(Full, P);
    EXPECT_EQ(Full.Columns[0].Width, 4320);
    TSectionFormat Zero = ExplicitColumns({{0, 360}, {0, 0}});
    FitColumnWidths(Zero, P);
    EXPECT_EQ(Zero.Columns[1].Width, 0);
    TSectionFormat Equal = F;
    Equal.EqualColumns = 1;
    Equal.Columns[0].Width = 1;
    FitColumnWidths(Equal, P);
    EXPECT_EQ(Equal.Columns[0].Width, 1);
}

TEST(Columns, AreasTakeHalfOfTheNeighbouringSpaces) {
    const TPageParams P = LetterPage();
    const TSectionFormat F = ExplicitColumns({{2000, 400}, {3000, 600}, {2760, 0}});
    TColumnPosition C;
    GetColumnPosition(F, P, 1, C);
    EXPECT_EQ(C.Left, 2400);
    EXPECT_EQ(C.Width, 3000);
    EXPECT_EQ(C.AreaLeft, 2400 - 200);
    EXPECT_EQ(C.AreaRight, 5400 + 300);
    GetColumnPosition(F, P, 2, C);
    EXPECT_EQ(C.Left, 6000);
    EXPECT_EQ(C.AreaRight, 6000 + 2760);   // the last column has no space after it
}

TEST(Columns, SetupsCompareAndIntersect) {
    TSectionFormat A = DefaultSectionFormat, B = DefaultSectionFormat;
    A.ColumnCount = B.ColumnCount = 2;
    EXPECT_TRUE(SameColumnSetup(A, B));
    B.ColumnSpacing = 100;
    EXPECT_FALSE(SameColumnSetup(A, B));
    TSectionFormat X = ExplicitColumns({{100, 10}, {200, 0}}), Y = ExplicitColumns({{100, 10}, {200, 99}});
    EXPECT_TRUE(SameColumnSetup(X, Y));   // the last space does not count
    Y.Columns[0].SpaceAfter = 11;
    EXPECT_FALSE(SameColumnSetup(X, Y));

    TSectionFormat D = A;
    B = A;
    B.LineBetween = 1;
    B.EqualColumns = 0;
    IntersectSectionFormat(D, B);
    EXPECT_EQ(D.ColumnCount, UnsetInt32);
    EXPECT_EQ(D.LineBetween, UnsetInt32);
    EXPECT_EQ(D.EqualColumns, 0x80);
}

// Pixels of a small bitmap painted with the preview.
class TPreviewCanvas {
public:
    TPreviewCanvas() : Bitmap(120, 160) { Bitmap.AllocateBits(); }
    TServiceBitmap Bitmap;
    uint32_t At(int32_t X, int32_t Y) { return Bitmap.Bits()[Y * Bitmap.Width + X] & 0xFFFFFF; }
    int32_t CountInRow(int32_t Y, int32_t From, int32_t To, uint32_t Rgb) {
        int32_t N = 0;
        for (int32_t X = From; X < To; ++X) N += At(X, Y) == Rgb;
        return N;
    }
};

TEST(PagePreview, ColumnsBarsAndTheLineBetween) {
    TPreviewCanvas C;
    const TPageParams P = LetterPage();   // 12240 x 15840 twips -> 102 x 132 pixels here
    TSectionFormat F = DefaultSectionFormat;
    F.ColumnCount = 2;
    F.LineBetween = 1;
    TPagePreviewRequest Q;
    Q.PageRect = TRect{4, 4, 106, 136};
    Q.Params = &P;
    Q.Format = &F;
    Q.Frame = true;
    Q.PageNumberPosition = 1;
    Q.PageNumberAlignment = 2;
    PaintPagePreview(C.Bitmap, Q);
    const uint32_t Page = CurrentColorScheme.GetColor(crPageBackground) & 0xFFFFFF;
    const uint32_t Grey = PreviewBarColor & 0xFFFFFF;
    // The margins are 12 pixels; the bars run in rows 16, 18, ...; the gap holds the line.
    EXPECT_EQ(C.At(10, 20), Page);
    EXPECT_EQ(C.At(17, 16), Grey);
    EXPECT_EQ(C.At(17, 17), Page);                       // one pixel high, every two
    const int32_t Middle = 16 + (4320 + 360) * 78 / 9360;  // text 78 pixels wide from x 16
    EXPECT_EQ(C.At(Middle, 17), Grey);                   // the line between the columns
    EXPECT_GT(C.CountInRow(16, 16, 94, Grey), C.CountInRow(20, 16, 94, Grey));   // a paragraph end is shorter
    EXPECT_EQ(C.At(4, 50), PreviewFrameColor & 0xFFFFFF);
    EXPECT_EQ(C.At(106, 50), PreviewShadowColor & 0xFFFFFF);
    // The page number mark sits at the right margin in the middle of the bottom margin.
    EXPECT_EQ(C.At(92, 129), PreviewFrameColor & 0xFFFFFF);
}

TEST(PagePreview, EnvelopeAndEmptyPicturesDoNotFail) {
    TPreviewCanvas C;
    TEnvelopeOptions E;
    TPagePreviewRequest Q;
    Q.PageRect = TRect{0, 0, 94, 52};
    Q.Envelope = &E;
    PaintPagePreview(C.Bitmap, Q);
    const uint32_t Grey = PreviewBarColor & 0xFFFFFF;
    EXPECT_EQ(C.At(9, 5), Grey);             // the return address at 10 % and 10 %
    EXPECT_EQ(C.At(37, 26), Grey);           // the delivery address at 40 % and 50 %
    E.OmitRetAddr = 1;
    PaintPagePreview(C.Bitmap, Q);
    EXPECT_NE(C.At(9, 5), Grey);

    // A page of no size draws only the background; an empty picture draws nothing.
    const uint32_t Page = CurrentColorScheme.GetColor(crPageBackground) & 0xFFFFFF;
    TPageParams Zero{};
    Q.Envelope = nullptr;
    Q.Params = &Zero;
    PaintPagePreview(C.Bitmap, Q);
    EXPECT_EQ(C.At(37, 26), Page);
    C.Bitmap.FillArea(0, 0, 120, 160, 0x00123456);
    const uint32_t Filled = C.At(10, 10);
    Q.PageRect = TRect{10, 10, 10, 10};
    PaintPagePreview(C.Bitmap, Q);
    EXPECT_EQ(C.At(10, 10), Filled);
}

} // namespace
} // namespace qv
