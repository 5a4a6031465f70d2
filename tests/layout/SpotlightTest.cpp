// Spotlight: the grey of the pixels outside the spotlight (plain and blurred), the
// range kept clear (caret line or paragraph, a selection in paragraph mode), which
// lines are painted dimmed, and a view paint that greys all but the caret's line
// and centres it vertically even at the document's start.
#include "document/Line.h"
#include "document/Par.h"
#include "foundation/Colors.h"
#include "foundation/Options.h"
#include "layout/Box.h"
#include "layout/Pagination.h"
#include "layout/Spotlight.h"
#include "layout/ViewGeometry.h"
#include "tests/layout/PaintTestSupport.h"

#include <vector>

namespace qv {
namespace QV_FILE_NS {

uint32_t Grey(uint8_t V) { return 0xFF000000u | (uint32_t(V) << 16) | (uint32_t(V) << 8) | V; }

TEST(SpotlightDim, PlainDimmingByLevelAndTheClearStretch) {
    struct TCase {
        int32_t Level;
        uint8_t White, Mid;   // results for white and for (90, 120, 150)
    } Cases[] = {{4, 85, 40}, {3, 127, 60}, {2, 170, 80}, {1, 212, 100}};
    for (const TCase& C : Cases) {
        std::vector<uint32_t> Row = {Grey(255), 0xFF5A7896u, Grey(255), Grey(255)};
        DimSpotlightRow(Row.data(), 4, 2, 2, C.Level, false);
        EXPECT_EQ(Row[0], Grey(C.White)) << C.Level;
        EXPECT_EQ(Row[1], Grey(C.Mid)) << C.Level;
        EXPECT_EQ(Row[2], Grey(255)) << "inside the spotlight";
        EXPECT_EQ(Row[3], Grey(C.White)) << C.Level;
    }
    EXPECT_EQ(SpotlightDimLevel(slDimHeavy | slDimLight), 4);
    EXPECT_EQ(SpotlightDimLevel(slBlur | slParagraph), 0);
}

TEST(SpotlightDim, BlurSumsTheOriginalNeighboursAndCountsTheEdgesWhite) {
    // One black pixel at x = 10 in a white row of 30: it darkens the pixels whose
    // window (four before, the pixel, five after) holds it.
    std::vector<uint32_t> Row(30, Grey(255));
    Row[10] = Grey(0);
    DimSpotlightRow(Row.data(), 30, 0, -1, 0, true);
    for (int32_t X = 0; X < 30; ++X) {
        const bool Sees = X >= 5 && X <= 14;
        // (6 - 0) x (765 + 9 x 765) / 198 = 231; all white: 255.
        EXPECT_EQ(Row[size_t(X)], Grey(Sees ? 231 : 255)) << X;
    }
    // Near the right edge the look-ahead counts white even over a black pixel.
    std::vector<uint32_t> Edge(12, Grey(255));
    Edge[11] = Grey(0);
    DimSpotlightRow(Edge.data(), 12, 0, -1, 0, true);
    EXPECT_EQ(Edge[6], Grey(255));     // x + 5 = 11 is a look-ahead within six columns of the edge
    EXPECT_EQ(Edge[7], Grey(231));     // x + 4 = 11 is an ordinary sample
    // Dimmed and blurred: the level scales the blurred sum.
    std::vector<uint32_t> White(20, Grey(255));
    DimSpotlightRow(White.data(), 20, 0, -1, 4, true);
    EXPECT_EQ(White[10], Grey(85));
}

class SpotlightView : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = Options.View;
        Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
        Options.View.SpotlightH = 0;
        EnsureLayoutGraphics();
        Doc = std::make_unique<TDoc>(true);
        Doc->SetSwitch(dsHeadless, false);
        Doc->SetSwitch(dsHasWindow, true);
        Doc->SetSwitch(dsViewNotReady, false);
        Doc->ViewSize = TSize{1000, 600};
        Doc->UpdatePagePixelSizes();
        test::SetParContent(*Doc, 0, test::Styled(test::ArialFont(), 24).Run("First line").Mark());
        std::string Long;
        for (int32_t I = 0; I < 40; ++I) Long += "spotlight ";
        test::SetParContent(*Doc, 1, test::Styled(test::ArialFont(), 24).Run(Long).Mark());
        test::SetParContent(*Doc, 2, test::Styled(test::ArialFont(), 24).Run("Last line").Mark());
        Doc->PaginateAll();
        Doc->ArrangePages();
    }
    void TearDown() override {
        SetSpotlightOn(*Doc, false);
        Doc->FreePages();
        Options.View = Saved;
    }
    // The view painted into a bitmap of its own.
    std::unique_ptr<TServiceBitmap> PaintView() {
        auto Bitmap = std::make_unique<TServiceBitmap>(1000, 600);
        Bitmap->AllocateBits();
        TServiceBitmap* const Shared = ServiceBitmap;
        ServiceBitmap = Bitmap.get();
        Doc->Paint(nullptr, nullptr);
        ServiceBitmap = Shared;
        GdiFlush();
        return Bitmap;
    }
    TLine& LineOf(int32_t Par, int32_t Index) { return *Doc->Par(Par)->Lines[size_t(Index)]; }
    // The view y of a line's middle.
    int32_t MiddleOf(const TLine& L) {
        TPoint O = L.Box->ToViewPoint(TPoint{0, 0});
        return O.Y + L.Box->PixelInsets.Top + Doc->TwipsToPixelsY(L.Top) + L.PixelHeight() / 2 - Doc->ScrollOrigin.Y;
    }
    TViewOptions Saved;
    std::unique_ptr<TDoc> Doc;
};

TEST_F(SpotlightView, TheRangeIsTheCaretLineOrParagraphOrTheSelectedParagraphs) {
    ASSERT_GE(Doc->Par(1)->LineCount(), 3);
    const TLine& Second = LineOf(1, 1);
    Doc->Caret = TDocPos{1, Second.StartOffset + 2, 0, 1};
    Options.View.Spotlight = slDimHeavy;
    TDocRange R = GetSpotlightRange(*Doc);
    EXPECT_EQ(R.Start.Par, 1);
    EXPECT_EQ(R.Start.Offset, Second.StartOffset);
    EXPECT_EQ(R.End.Offset, Second.EndOffset());
    Options.View.Spotlight = slDimHeavy | slParagraph;
    R = GetSpotlightRange(*Doc);
    EXPECT_EQ(R.Start.Offset, 0);
    EXPECT_EQ(R.End.Offset, Doc->ParLength(1));
    // A selection counts, widened to its paragraphs in paragraph mode.
    Doc->Selection->SetSingleRange(0, 2, 1, 5);
    R = GetSpotlightRange(*Doc);
    EXPECT_EQ(R.Start.Par, 0);
    EXPECT_EQ(R.Start.Offset, 0);
    EXPECT_EQ(R.End.Par, 1);
    EXPECT_EQ(R.End.Offset, Doc->ParLength(1));
    Options.View.Spotlight = slDimHeavy;
    R = GetSpotlightRange(*Doc);
    EXPECT_EQ(R.Start.Offset, 2);
    EXPECT_EQ(R.End.Offset, 5);
}

TEST_F(SpotlightView, OnlyTheCaretLineStaysClearAndTheRestTurnsGrey) {
    Options.View.Spotlight = slDimHeavy;
    const TLine& Second = LineOf(1, 1);
    Doc->Caret = TDocPos{1, Second.StartOffset + 2, 0, 1};
    auto Plain = PaintView();
    SetSpotlightOn(*Doc, true);
    ASSERT_TRUE(Doc->SpotlightActive());
    auto Lit = PaintView();
    const TBox& Column = *Second.Box->ColumnBox();
    const int32_t Left = Column.ToViewPoint(TPoint{0, 0}).X - Doc->ScrollOrigin.X;
    const int32_t Right = Left + (Column.PixelRect.Right - Column.PixelRect.Left);
    ASSERT_LT(Right + 20, 1000);
    // The caret's line is painted as without the Spotlight across its column.
    for (int32_t X = Left; X < Right; ++X)
        ASSERT_EQ(test::PixelAt(*Lit, X, MiddleOf(Second)), test::PixelAt(*Plain, X, MiddleOf(Second))) << X;
    // Beside it in the margin, and the lines above and below, are grey: (6 - 4) x (R + G + B) / 18.
    auto Greyed = [&](int32_t X, int32_t Y) {
        const TColor C = test::PixelAt(*Plain, X, Y);
        const uint8_t G = uint8_t(2 * (GetRValue(C) + GetGValue(C) + GetBValue(C)) / 18);
        return RGB(G, G, G);
    };
    EXPECT_EQ(test::PixelAt(*Lit, Right + 10, MiddleOf(Second)), Greyed(Right + 10, MiddleOf(Second)));
    for (const TLine* L : {&LineOf(1, 0), &LineOf(1, 2)}) {
        EXPECT_EQ(test::PixelAt(*Lit, Right + 10, MiddleOf(*L)), Greyed(Right + 10, MiddleOf(*L)));
        for (int32_t X = Left; X < Right; ++X) {
            const TColor C = test::PixelAt(*Lit, X, MiddleOf(*L));
            ASSERT_TRUE(GetRValue(C) == GetGValue(C) && GetGValue(C) == GetBValue(C) && GetRValue(C) <= 85) << X;
        }
    }
    // The lines outside are painted dimmed as well as greyed, the clear line is not.
    EXPECT_TRUE(LineOutsideSpotlight(*Doc, LineOf(1, 0)));
    EXPECT_FALSE(LineOutsideSpotlight(*Doc, Second));
    EXPECT_TRUE(LineOutsideSpotlight(*Doc, LineOf(2, 0)));
    // With the settings dialog open the view paints without the effect.
    SetSpotlightSettingsOpen(true);
    auto Open = PaintView();
    SetSpotlightSettingsOpen(false);
    EXPECT_EQ(test::PixelAt(*Open, Right + 10, MiddleOf(LineOf(1, 0))), test::PixelAt(*Plain, Right + 10, MiddleOf(LineOf(1, 0))));
    // Print preview turns it off.
    Doc->PrintPreview = true;
    EXPECT_FALSE(Doc->SpotlightActive());
    Doc->PrintPreview = false;
}

TEST_F(SpotlightView, CentringBringsEvenTheFirstLineToTheMiddleOfTheView) {
    Options.View.Spotlight = slDimHeavy | slCentre;
    Doc->Caret = TDocPos{0, 1, 0, 0};
    SetSpotlightOn(*Doc, true);
    Doc->RequestSpotlightRefresh();
    ASSERT_TRUE(GeometryCache(*Doc).SpotlightRefresh);
    auto Lit = PaintView();
    EXPECT_FALSE(GeometryCache(*Doc).SpotlightRefresh);
    EXPECT_GT(Doc->ScrollOrigin.Y, 0);
    EXPECT_NEAR(MiddleOf(LineOf(0, 0)), 300, 2);
    // The repeated paint greyed the view around the centred line.
    const TColor Space = PaintPalette()[crInterpageSpace];
    const uint8_t G = uint8_t(2 * (GetRValue(Space) + GetGValue(Space) + GetBValue(Space)) / 18);
    EXPECT_EQ(test::PixelAt(*Lit, 5, 5), RGB(G, G, G));
    // Without the centring bit a refresh is not asked for.
    GeometryCache(*Doc).SpotlightRefresh = false;
    Options.View.Spotlight = slDimHeavy;
    Doc->RequestSpotlightRefresh();
    EXPECT_FALSE(GeometryCache(*Doc).SpotlightRefresh);
}

} // namespace
} // namespace qv
