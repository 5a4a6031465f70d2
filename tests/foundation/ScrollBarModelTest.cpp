#include "foundation/DialogSupport.h"
#include "foundation/ScrollBarModel.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// A vertical bar of 17-pixel parts over 0..100 with a page of 10.
TScrollBarModel MakeBar(int32_t Length, uint8_t Wanted = 15) {
    TScrollBarModel Bar;
    Bar.Thickness = 17;
    Bar.Max = 100;
    Bar.PageSize = 10;
    Bar.SmallChange = 1;
    Bar.LargeChange = 10;
    Bar.WantedParts = Wanted;
    Bar.CalcLayout(Length);
    return Bar;
}

TEST(ScrollBarLayout, ArrowsTrackAndThumb) {
    TScrollBarModel Bar = MakeBar(200);
    EXPECT_EQ(Bar.PartRects[spFirstArrow], (TRect{0, 0, 17, 17}));
    EXPECT_EQ(Bar.PartRects[spSecondArrow], (TRect{0, 183, 17, 200}));
    EXPECT_EQ(Bar.PartRects[spTrack], (TRect{0, 17, 17, 183}));
    // The thumb is never shorter than a square part.
    EXPECT_EQ(Bar.PartRects[spThumb], (TRect{0, 17, 17, 34}));
    EXPECT_EQ(Bar.ThumbTravel, 166 - 17);
    // Positions run from 0 to Max - PageSize + 1; the thumb reaches the track's end.
    Bar.SetPosition(1000);
    EXPECT_EQ(Bar.Position, 91);
    EXPECT_EQ(Bar.PartRects[spThumb].Bottom, 183);
    Bar.SetPosition(-5);
    EXPECT_EQ(Bar.Position, 0);
    // A wide page makes a proportional thumb.
    Bar.PageSize = 50;
    Bar.CalcLayout(200);
    EXPECT_EQ(Bar.PartRects[spThumb].Height(), 83);

    TScrollBarModel Flat = MakeBar(200);
    Flat.Vertical = false;
    Flat.CalcLayout(200);
    EXPECT_EQ(Flat.PartRects[spSecondArrow], (TRect{183, 0, 200, 17}));
}

TEST(ScrollBarLayout, ShortBarsDropPartsInOrder) {
    TScrollBarModel Short = MakeBar(30);
    EXPECT_TRUE(Short.IsVisible(spFirstArrow) && Short.IsVisible(spSecondArrow));
    EXPECT_FALSE(Short.IsVisible(spTrack));
    EXPECT_FALSE(Short.IsVisible(spThumb));

    const uint8_t Extras = 15 | PartBit(spPrevious) | PartBit(spBrowse) | PartBit(spNext);
    // Room for two of the three buttons: previous and next, without browse.
    TScrollBarModel Two = MakeBar(2 * 17 + 40, Extras);
    EXPECT_TRUE(Two.IsVisible(spPrevious));
    EXPECT_FALSE(Two.IsVisible(spBrowse));
    EXPECT_TRUE(Two.IsVisible(spNext));
    EXPECT_EQ(Two.PartRects[spNext], (TRect{0, 57, 17, 74}));
    EXPECT_EQ(Two.PartRects[spPrevious], (TRect{0, 40, 17, 57}));
    EXPECT_EQ(Two.PartRects[spSecondArrow], (TRect{0, 23, 17, 40}));
    EXPECT_EQ(Two.PartRects[spTrack], (TRect{0, 17, 17, 23}));

    TScrollBarModel All = MakeBar(300, Extras | PartBit(spEndSquare));
    for (uint8_t Part : {spPrevious, spBrowse, spNext, spEndSquare}) EXPECT_TRUE(All.IsVisible(Part));
    EXPECT_EQ(All.PartRects[spEndSquare], (TRect{0, 283, 17, 300}));
    EXPECT_EQ(All.PartRects[spBrowse], (TRect{0, 249, 17, 266}));
    // Wanting one arrow means wanting all four arrow parts.
    TScrollBarModel One = MakeBar(200, 1);
    EXPECT_EQ(One.WantedParts, 15);
}

TEST(ScrollBarInput, PressesStepsAndRepeats) {
    TScrollBarModel Bar = MakeBar(200);
    int Changes = 0;
    Bar.OnChange = [&] { ++Changes; };
    // A track click below the thumb adds a page.
    EXPECT_TRUE(Bar.MouseDown(TPoint{5, 150}));
    EXPECT_EQ(Bar.Position, 10);
    Bar.MouseUp(TPoint{5, 150});
    // An arrow steps at once, then from the tenth 50 ms tick on.
    EXPECT_TRUE(Bar.MouseDown(TPoint{5, 190}));
    EXPECT_EQ(Bar.Position, 11);
    for (int Tick = 1; Tick <= 9; ++Tick) EXPECT_FALSE(Bar.RepeatTick()) << Tick;
    EXPECT_TRUE(Bar.RepeatTick());
    Bar.MouseUp(TPoint{5, 190});
    EXPECT_FALSE(Bar.RepeatTick());
    EXPECT_EQ(Changes, 2);
    // The end square cannot be pressed.
    TScrollBarModel Square = MakeBar(300, 15 | PartBit(spEndSquare));
    EXPECT_FALSE(Square.MouseDown(TPoint{5, 290}));
    EXPECT_EQ(Square.PressedPart, spNone);
}

TEST(ScrollBarInput, ThumbDragAndButtonClicks) {
    TScrollBarModel Bar = MakeBar(200);
    int Tracks = 0;
    Bar.OnTrack = [&] { ++Tracks; };
    Bar.MouseDown(TPoint{5, 20});   // on the thumb, 3 pixels into it
    EXPECT_EQ(Bar.PressedPart, spThumb);
    Bar.MouseMove(TPoint{5, 20 + 149});
    EXPECT_EQ(Bar.Position, 90);
    Bar.MouseMove(TPoint{5, 400});
    EXPECT_EQ(Bar.Position, 91);
    EXPECT_EQ(Tracks, 3);
    int Ends = 0;
    Bar.OnEndScroll = [&] { ++Ends; };
    Bar.MouseUp(TPoint{5, 400});
    EXPECT_EQ(Ends, 1);

    const uint8_t Extras = 15 | PartBit(spPrevious) | PartBit(spBrowse) | PartBit(spNext);
    TScrollBarModel Buttons = MakeBar(300, Extras);
    std::vector<int> Clicked;
    Buttons.OnButtonClick = [&](uint8_t Part) { Clicked.push_back(Part); };
    TPoint OnBrowse{5, Buttons.PartRects[spBrowse].Top + 3};
    Buttons.MouseDown(OnBrowse);
    Buttons.MouseUp(OnBrowse);
    // Released off the pressed button: no click.
    Buttons.MouseDown(OnBrowse);
    Buttons.MouseUp(TPoint{5, Buttons.PartRects[spNext].Top + 3});
    EXPECT_EQ(Clicked, std::vector<int>{spBrowse});
}

TEST(ScrollBarInput, WheelStepsLinesOrPages) {
    struct {
        int32_t Delta;
        bool Shift, Control;
        int32_t Lines;
        int32_t Expected;
    } Cases[] = {
        {-120, false, false, 3, 53},    // towards the user: three lines down
        {120, false, false, 3, 47},     // away: up
        {-60, false, false, 3, 53},     // a partial notch counts as one
        {-240, false, false, 3, 56},
        {-120, true, false, 3, 60},     // Shift: a page
        {-120, false, false, 10, 60},   // lines reaching a page: a page
        {-120, false, true, 3, 50},     // Ctrl: the bar does not scroll
    };
    for (const auto& Case : Cases) {
        TScrollBarModel Bar = MakeBar(200);
        Bar.SetPosition(50);
        Bar.Wheel(Case.Delta, Case.Shift, Case.Control, false, Case.Lines, false);
        EXPECT_EQ(Bar.Position, Case.Expected) << Case.Delta << " " << Case.Lines;
    }
    TScrollBarModel Bar = MakeBar(200);
    Bar.SetPosition(1);
    Bar.Wheel(1200, false, false, false, 3, false);
    EXPECT_EQ(Bar.Position, 0);   // never past the range
}

TEST(ScrollBarInput, RangeBracketLaysOutOnlyOnChange) {
    TScrollBarModel Bar = MakeBar(200);
    Bar.SaveRange();
    EXPECT_FALSE(Bar.UpdateIfRangeChanged());
    Bar.Max = 20;
    EXPECT_TRUE(Bar.UpdateIfRangeChanged());
    EXPECT_GT(Bar.PartRects[spThumb].Height(), 17);
}

TEST(ComboBoxHint, GoesLeftOnlyNearTheRightEdge) {
    ScreenLeft = 0;
    ScreenWidth = 1920;
    EXPECT_EQ(ComboHintLeft(100, 150, 200, 300), 300);
    EXPECT_EQ(ComboHintLeft(1700, 150, 200, 300), 1400);
    // Past the edge, but the box stands in the left half: it stays right.
    EXPECT_EQ(ComboHintLeft(800, 100, 900, 300), 1700);
}

} // namespace
} // namespace qv
