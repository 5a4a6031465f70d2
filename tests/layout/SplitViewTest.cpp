// Split view: pane geometry, the bar's ratio, dimming, and the two panes' own
// selections exchanged when the other pane becomes the live one.
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "layout/SplitView.h"
#include "tests/layout/LayoutTestSupport.h"

namespace qv {
namespace QV_FILE_NS {

// Gives left, top, right, bottom as text, so that a failed comparison prints the whole rectangle.
std::string RectText(const TRect& R) {
    return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) + "," + std::to_string(R.Bottom);
}

TEST(SplitViewGeometry, PanesAndBarFollowTheRatioAndTheActivePane) {
    // The ratio is in ten-thousandths and belongs to the first pane (top or left), whichever pane
    // is active. Live is the active pane's rectangle and Picture the other one's.
    struct TCase {
        int32_t Ratio;
        bool Vertical;
        uint8_t Active;
        const char *Live, *Bar, *Picture;
    } Cases[] = {
        {5000, false, 0, "0,0,300,400", "0,400,300,404", "0,404,300,804"},
        {5000, false, 1, "0,404,300,804", "0,400,300,404", "0,0,300,400"},
        {2500, false, 1, "0,204,300,804", "0,200,300,204", "0,0,300,200"},
        {7500, true, 0, "0,0,222,804", "222,0,226,804", "226,0,300,804"},
    };
    for (const TCase& C : Cases) {
        // The bar's 4 pixels come off before the ratio is applied: 804 - 4 = 800, and 2500 of that
        // is 200, so the bar lies at 200 to 204. Side by side, 300 - 4 = 296 and 7500 gives 222.
        const TSplitLayout L = ComputeSplitLayout(TRect{0, 0, 300, 804}, C.Ratio, C.Vertical, C.Active);
        EXPECT_EQ(RectText(L.Active), C.Live) << C.Ratio;
        EXPECT_EQ(RectText(L.Bar), C.Bar) << C.Ratio;
        EXPECT_EQ(RectText(L.Inactive), C.Picture) << C.Ratio;
    }
}

TEST(SplitViewGeometry, BarRatioIsRoundedToHalfPercentsAndKeptInside) {
    // An area of 1000 pixels, the bar at 500.
    EXPECT_EQ(SplitRatioOfOffset(2, 500, 0, 1000), 5000);
    // The step is 50, half a percent. An offset of 3 puts the bar at 503 of 1000, which is 5030
    // and rounds to 5050, while 502 is 5020 and rounds back to 5000.
    EXPECT_EQ(SplitRatioOfOffset(3, 500, 0, 1000), 5050);
    // The bar would be at 10, or 1%, and is held at the lower limit; 480 would put it at 980, or
    // 98%, and meets the upper one.
    EXPECT_EQ(SplitRatioOfOffset(-490, 500, 0, 1000), MinSplitRatio);
    EXPECT_EQ(SplitRatioOfOffset(480, 500, 0, 1000), MaxSplitRatio);
    EXPECT_EQ(SplitRatioText(5050), "50.5%");
    EXPECT_EQ(SplitRatioText(2000), "20%");
    // Back to pixels: the bar's offset for 20% of (1004 - 4).
    EXPECT_EQ(SplitOffsetOfRatio(2000, 500, 0, 1004), -300);
}

TEST(SplitViewGeometry, DimmingMultipliesEachChannelByTenTwelfths) {
    TServiceBitmap Bitmap(4, 2);
    Bitmap.AllocateBits();
    Bitmap.FillArea(0, 0, 4, 2, TColor(0x0060C0FF));   // red FF, green C0, blue 60
    // The rectangle runs to x = 10 in a bitmap 4 wide, so it also has to be clipped. Columns 0 and
    // 1 lie outside it and keep their colour.
    DimPaneBitmap(Bitmap, TRect{2, 0, 10, 2});
    const uint32_t Kept = Bitmap.Bits()[0], Dimmed = Bitmap.Bits()[3];
    EXPECT_EQ(Kept & 0xFFFFFF, 0xFFC060u);
    // Fractions are dropped: 255 x 10 / 12 = 212 (D4), 192 gives 160 (A0) and 96 gives 80 (50).
    // The mask leaves the top byte out of the comparison.
    EXPECT_EQ(Dimmed & 0xFFFFFF, 0xD4A050u);
}

class SplitView : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Doc;
    void SetUp() override {
        LayoutTest::SetUp();
        Doc = test::MakeEditableDoc();
        for (int32_t I = 0; I < 4; ++I) test::SetParContent(*Doc, I, test::TextPar("paragraph " + std::to_string(I)));
        Doc->ViewSize = TSize{400, 300};
        Select(0, 0, 4);
        Doc->ArrangePages();
    }
    // The selection and the caret are separate state, so both are set, with the caret at the
    // selection's end.
    void Select(int32_t P, int32_t From, int32_t To) {
        Doc->Selection->SetSingleRange(P, From, P, To);
        MakePos(P, To, Doc->Caret);
    }
    // Shows the first range with its start paragraph alone, which is enough for the selections
    // here because they stay within one paragraph.
    std::string Sel() {
        const TDocRange& R = *Doc->Selection->GetRange(0);
        return std::to_string(R.Start.Par) + ":" + std::to_string(R.Start.Offset) + "-" + std::to_string(R.End.Offset);
    }
};

TEST_F(SplitView, EachPaneKeepsItsOwnSelection) {
    Doc->ScrollOrigin = TPoint{5, 0};
    Doc->ToggleSplitView();
    TSplitViewState& S = SplitState(*Doc);
    ASSERT_TRUE(S.Open);
    // The new pane does not take over the live pane's horizontal scroll of 5.
    EXPECT_EQ(S.Other.Scroll.X, 0);
    ASSERT_TRUE(S.PaneBitmap);
    EXPECT_EQ(Sel(), "0:0-4");   // drawing the picture leaves the live pane alone
    // Changes the live pane alone. The other pane still holds 0:0-4 from the moment of splitting,
    // and the next switch brings that back.
    Select(2, 1, 3);
    Doc->SwitchPane(false);
    EXPECT_EQ(S.ActivePane, 1);
    EXPECT_EQ(Sel(), "0:0-4");
    EXPECT_EQ(Doc->Caret.Par, 0);
    Doc->SwitchPane(false);
    EXPECT_EQ(Sel(), "2:1-3");
    // Keeping the selection (a jump into the other pane) takes it along.
    Doc->SwitchPane(true);
    // The pane switched to had 0:0-4 of its own, so 2:1-3 can only have come from the pane just
    // left.
    EXPECT_EQ(Sel(), "2:1-3");
    Doc->ToggleSplitView();
    EXPECT_FALSE(S.Open);
}

TEST_F(SplitView, SwappingTwiceGivesTheFirstLayout) {
    Doc->SplitPosition = 3000;
    Doc->ToggleSplitView();
    Doc->SwapPanes();
    // The ratio is mirrored, 10000 - 3000 = 7000, and the other pane becomes the active one, so a
    // second swap restores both values.
    EXPECT_EQ(Doc->SplitPosition, 7000);
    EXPECT_EQ(SplitState(*Doc).ActivePane, 1);
    Doc->SwapPanes();
    EXPECT_EQ(Doc->SplitPosition, 3000);
    EXPECT_EQ(SplitState(*Doc).ActivePane, 0);
}

TEST_F(SplitView, AJumpSwitchesPanesOnlyWhenAsked) {
    // Options is global and outlives the test, so the flags are put back at the end.
    const uint16_t Saved = Options.View.Flags;
    Doc->ToggleSplitView();
    // With bit 0x4000 clear the jump stays in pane 0; once it is set, the same call moves to pane
    // 1.
    Options.View.Flags &= uint16_t(~0x4000);
    Doc->SwitchPaneBeforeJump();
    EXPECT_EQ(SplitState(*Doc).ActivePane, 0);
    Options.View.Flags |= 0x4000;
    Doc->SwitchPaneBeforeJump();
    EXPECT_EQ(SplitState(*Doc).ActivePane, 1);
    Options.View.Flags = Saved;
}

} // namespace
} // namespace qv
