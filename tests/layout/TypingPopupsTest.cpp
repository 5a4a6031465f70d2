// The typing popups' placement, list size and the reading of "*name" typed text.
#include "layout/TypingPopups.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(TypingPopups, PlacedUnderTheCaretOrAboveAndNeverJumpingRight) {
    TPopupPlaceRequest R;
    R.WorkArea = TRect{0, 0, 1000, 800};
    R.CaretTop = 500;
    R.CaretBottom = 520;
    R.X = 300;
    R.Width = 200;
    R.Height = 100;
    TPopupPlace P = PlaceTypingPopup(R);
    EXPECT_EQ(P.Top, 520);
    EXPECT_EQ(P.Left, 300);
    EXPECT_FALSE(P.Above);
    // Shown already: the word grew (x moved right), the popup stays; the word
    // start moved left, the popup follows.
    R.Visible = true;
    R.CurrentLeft = 300;
    R.CurrentTop = 520;
    R.X = 340;
    EXPECT_EQ(PlaceTypingPopup(R).Left, 300);
    R.X = 280;
    EXPECT_EQ(PlaceTypingPopup(R).Left, 280);
    // Near the bottom: above the caret line; near the right edge: kept inside.
    R.Visible = false;
    R.CaretTop = 740;
    R.CaretBottom = 760;
    R.X = 900;
    P = PlaceTypingPopup(R);
    EXPECT_TRUE(P.Above);
    EXPECT_EQ(P.Top, 640);
    EXPECT_EQ(P.Left, 800);
}

TEST(TypingPopups, CompletionListSizeAndOrder) {
    // 1000-pixel screen, 20-pixel items: 12 fit in a quarter, 20 in two fifths.
    TCompletionListSize S = MeasureCompletionList(100, 20, 5, 1000, 17);
    EXPECT_FALSE(S.ScrollBar);
    EXPECT_EQ(S.ListWidth, 108);
    EXPECT_EQ(S.FormWidth, 112);
    EXPECT_EQ(S.ListHeight, 5 * 20 + 4);
    EXPECT_EQ(S.FormHeight, 5 * 20 + 8);
    S = MeasureCompletionList(100, 20, 30, 1000, 17);
    EXPECT_TRUE(S.ScrollBar);
    EXPECT_EQ(S.ListWidth, 125);
    EXPECT_EQ(S.VisibleItems, 20);
    EXPECT_EQ(CompletionFontHalfPoints(12), 16);
    EXPECT_EQ(CompletionFontHalfPoints(24), 24);

    std::vector<std::string> List{"best", "good", "fair"};
    EXPECT_EQ(ArrangeCompletionList(List, true, ""), 2);
    EXPECT_EQ(List, (std::vector<std::string>{"fair", "good", "best"}));
    std::vector<std::string> Chosen{"best", "good", "fair"};
    EXPECT_EQ(ArrangeCompletionList(Chosen, true, "good"), 1);
    EXPECT_EQ(Chosen.front(), "best");   // a choice made before keeps the order
    EXPECT_EQ(ArrangeCompletionList(Chosen, false, "gone"), 0);
}

TEST(TypingPopups, TypedClipNames) {
    struct TCase {
        const char* Text;
        bool Show;
        int32_t Stars;
        const char* Name;
        int32_t Replace;
    } Cases[] = {
        {"see *logo", true, 1, "logo", 5},
        {"**pho", true, 2, "pho", 5},
        {"***", true, 3, "", 3},
        {"*ab", false, 1, "ab", 3},
        {"****name", false, 0, "", 0},
        {"no stars", false, 0, "", 0},
        {"a*b *long", true, 1, "long", 5},
    };
    for (const TCase& C : Cases) {
        const TClipTyping T = ParseClipTyping(C.Text);
        EXPECT_EQ(T.Show, C.Show) << C.Text;
        EXPECT_EQ(T.Stars, C.Stars) << C.Text;
        EXPECT_EQ(T.Name, C.Name) << C.Text;
        EXPECT_EQ(T.ReplaceLength, C.Replace) << C.Text;
    }
    EXPECT_EQ(ClipItemCaption("/clips/Images/"), "Images");
    EXPECT_EQ(ClipItemCaption("/clips/Images/logo.png"), "logo");
    EXPECT_STREQ(ClipPopupLabel(true), "Press Enter to open highlighted folder:");
    // Without a clip library nothing is listed.
    EXPECT_TRUE(FindClipItems(ParseClipTyping("*logo")).empty());
    SetClipSearch([](int32_t Stars, const std::string& Name) {
        return std::vector<std::string>{"/c/z" + Name + ".rtf", "/c/a" + std::to_string(Stars) + ".rtf"};
    });
    EXPECT_EQ(FindClipItems(ParseClipTyping("*logo")), (std::vector<std::string>{"/c/a1.rtf", "/c/zlogo.rtf"}));
    SetClipSearch(nullptr);
}

} // namespace
} // namespace qv
