// The interface colour controls: the rest the sliders need before the colour
// is applied, the Light and Dark buttons' memory, the dark threshold with the
// sliders' ranges, and the popup's closing.
#include "commands/CommandBarParts.h"
#include "commands/GuiColorPalForm.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "foundation/Options.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

class InterfaceColor : public ::testing::Test {
protected:
    uint32_t Now = 5000;
    int Changes = 0;
    void SetUp() override {
        Options.View.ToolbarStyle = 0;
        CreateToolbarManager();
        ToolbarManager().ActiveSettings().BackgroundColor = 0xFFFFFF;
        LoadToolbarImages(true, 1);
        GuiColorPalClock() = [this] { return Now; };
    }
    void TearDown() override {
        GuiColorPalClock() = nullptr;
        FreeToolbarImages();
        FreeToolbarManager();
    }
    uint32_t Colour() const { return ToolbarManager().ActiveSettings().BackgroundColor; }
};

TEST_F(InterfaceColor, SliderAppliesOnlyAfterRestingMoreThan200ms) {
    TGUIColorPal Pal;
    Pal.OnChange = [this] { ++Changes; };
    Pal.Sliders[0]->setValue(-200);   // red 200
    EXPECT_EQ(Colour(), 0xFFFFC8u);
    EXPECT_TRUE(ToolbarManager().ActiveSettings().Customized);
    Now += 150;
    Pal.TimerTick();
    Pal.Sliders[0]->setValue(-190);   // still moving: the rest starts again
    Now += 200;
    Pal.TimerTick();
    EXPECT_EQ(Changes, 0) << "exactly 200 ms is not enough";
    Now += 1;
    Pal.TimerTick();
    EXPECT_EQ(Changes, 1);
    EXPECT_FALSE(Pal.ApplyPending);
    // A swatch applies at the next tick without waiting.
    Pal.SwatchClick(Pal.Swatches[3]);
    Pal.TimerTick();
    EXPECT_EQ(Changes, 2);
    EXPECT_EQ(Colour(), GuiLightColors[3]);
}

TEST_F(InterfaceColor, DarkReturnsTheLastDarkColourAndBlackTheFirstTime) {
    TGUIColorPal Pal;
    Pal.DarkClick();
    EXPECT_EQ(Colour(), 0u);
    Pal.SwatchClick(Pal.Swatches[7 + 2]);
    EXPECT_EQ(Colour(), GuiDarkColors[2]);
    Pal.SwatchClick(Pal.Swatches[1]);
    Pal.LightClick();
    EXPECT_EQ(Colour(), GuiLightColors[1]) << "Light goes back to the last light colour";
    Pal.DarkClick();
    EXPECT_EQ(Colour(), GuiDarkColors[2]);
    EXPECT_TRUE(Pal.DarkBtn->isChecked());
}

TEST_F(InterfaceColor, DarkUpTo80AndTheSlidersFollowTheRange) {
    struct TCase {
        uint32_t Color;
        bool Dark;
    };
    const TCase Cases[] = {{0x505050, true}, {0x505051, false}, {0x515050, false}, {0x000000, true}, {0x205020, true}};
    TGUIColorPal Pal;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Color);
        EXPECT_EQ(IsDarkInterfaceColor(TColor(C.Color)), C.Dark);
        ToolbarManager().ActiveSettings().BackgroundColor = C.Color;
        Pal.Refresh();
        EXPECT_EQ(Pal.DarkBtn->isChecked(), C.Dark);
        for (QSlider* S : Pal.Sliders) {
            EXPECT_EQ(S->minimum(), C.Dark ? -80 : -255);
            EXPECT_EQ(S->maximum(), C.Dark ? -32 : -160);
            EXPECT_EQ(S->tickInterval(), C.Dark ? 3 : 6);
        }
    }
}

TEST_F(InterfaceColor, ColourWaitingWhenThePaletteGoesIsApplied) {
    auto Pal = std::make_unique<TGUIColorPal>();
    Pal->OnChange = [this] { ++Changes; };
    Pal->Sliders[2]->setValue(-170);
    EXPECT_EQ(Changes, 0);
    Pal.reset();
    EXPECT_EQ(Changes, 1);
}

// The click outside is aimed by the popup's place: the popup is sized by the
// interface font, which the first dialog of the process measures, so a fixed
// point could fall inside it.
TEST_F(InterfaceColor, PopupStaysOpenOnASwatchAndHidesOnAClickOutside) {
    QDialog Dialog;
    Dialog.resize(420, 340);
    auto* Combo = new TGUIColorPalComboBox(&Dialog);
    Combo->setGeometry(10, 10, 80, 24);
    Dialog.show();
    Dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
    Combo->showPopup();
    ASSERT_TRUE(Combo->Form->isVisible());
    QTest::mouseClick(Combo->Palette()->Swatches[2], Qt::LeftButton);
    EXPECT_EQ(Colour(), GuiLightColors[2]);
    EXPECT_TRUE(Combo->Form->isVisible()) << "a swatch keeps the popup open";
    EXPECT_EQ(QApplication::activeWindow(), &Dialog) << "the popup does not take the activation";
    // Through the window system, as a real click outside arrives.
    const QPoint Outside(Dialog.width() - 8, Dialog.height() - 8);
    ASSERT_FALSE(Combo->Form->geometry().contains(Dialog.mapToGlobal(Outside)));
    QTest::mouseClick(Dialog.windowHandle(), Qt::LeftButton, {}, Outside);
    EXPECT_FALSE(Combo->Form->isVisible()) << "a click outside hides the popup";
    // Esc in the popup hides it too.
    Combo->showPopup();
    ASSERT_TRUE(Combo->Form->isVisible());
    QTest::keyClick(Combo->Palette()->Sliders[0], Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(Combo->Form->isVisible());
}

TEST(InterfaceColorPopup, GoesAboveTheBoxAtTheBottomOfTheWorkArea) {
    const TRect Work{0, 0, 1280, 900};
    EXPECT_EQ(TGUIColorPalComboBox::PopupPlace(QRect(100, 100, 80, 24), QSize(232, 232), Work), QPoint(100, 124));
    EXPECT_EQ(TGUIColorPalComboBox::PopupPlace(QRect(100, 800, 80, 24), QSize(232, 232), Work), QPoint(100, 568));
}

} // namespace QV_FILE_NS
} // namespace qv
