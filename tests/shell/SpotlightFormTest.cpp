// The Spotlight settings dialog: the first-use message, the settings bits its
// controls give, the minimum height's limits and the blinking preview.
#include "tests/shell/ShellTestSupport.h"

#include "foundation/NumEditControlsW.h"
#include "layout/Spotlight.h"
#include "shell/SpotlightForm.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QRadioButton>
#include <QTimer>

namespace qv::test {
namespace QV_FILE_NS {

using SpotlightDialog = TShellFixture;

// Bit 0x80 of the settings marks that the first-use message is still due. 201 is 128 + 64 + 8 + 1,
// so the bit is set at the start and 73 must remain. Cancel (button 1) is tried before OK (button
// 0), and each round sets the bit again.
TEST_F(SpotlightDialog, TheFirstRunAsksOnceWhetherOkOrCancel) {
    const std::string FirstUse =
        "Before using it for the first time, please choose your desired settings for the Spotlight mode.";
    for (int Button : {1, 0}) {
        SCOPED_TRACE(Button);
        Answer({mrOk});
        Options.View.Spotlight = 201;
        uint16_t Settings = Options.View.Spotlight;
        int32_t Height = 72;
        // Registered before the dialog is run, because RunSpotlightDialog does not return until
        // the dialog closes.
        WhenShown<TSpotlightForm>([Button](TSpotlightForm* F) {
            // The message comes with the activation. The pending events must be handled before the
            // click, or the dialog could close without having asked.
            QCoreApplication::processEvents();   // the first activation
            F->Buttons->Buttons[size_t(Button)]->Click();
        });
        EXPECT_EQ(RunSpotlightDialog(Settings, Height), Button == 0);
        EXPECT_EQ(QuestionTexts(), std::vector<std::string>{FirstUse});
        EXPECT_EQ(Settings & 0x80, 0);
        // The mark is cleared in the stored options as well as in the caller's copy, even on
        // Cancel; otherwise the message would come back.
        EXPECT_EQ(Options.View.Spotlight & 0x80, 0);
        // The other bits come back as they went in (the dialog's presets change none).
        EXPECT_EQ(Settings, 201 & ~0x80);
        EXPECT_FALSE(SpotlightSettingsOpen());

        // Never again.
        Answer({});
        WhenShown<TSpotlightForm>([](TSpotlightForm* F) {
            QCoreApplication::processEvents();
            F->Buttons->Buttons[1]->Click();
        });
        RunSpotlightDialog(Settings, Height);
        EXPECT_TRUE(QuestionTexts().empty());
    }
}

TEST_F(SpotlightDialog, ControlsGiveTheirBits) {
    TSpotlightForm F;
    F.Settings = slBlur | slDimStrong;
    F.MinHeight = 72;
    // Copies the Settings and MinHeight fields into the controls. After that the flow is reversed:
    // a change of a control updates the fields at once.
    F.ShowSettings();
    EXPECT_TRUE(F.LineRb->isChecked());
    EXPECT_EQ(F.DimBox2->currentIndex(), 2);
    F.DimChkBx->setChecked(false);
    EXPECT_EQ(F.Settings, slBlur);   // blurring stays
    EXPECT_FALSE(F.DimBox2->isEnabled());
    // Choosing a strength while dimming is off changes no bits yet. The chosen entry takes effect
    // when the box is checked again: index 0 then gives slDimLight.
    F.DimBox2->setCurrentIndex(0);
    F.DimChkBx->setChecked(true);
    EXPECT_EQ(F.Settings, slBlur | slDimLight);
    F.DimBox2->setCurrentIndex(3);
    EXPECT_EQ(F.Settings, slBlur | slDimHeavy);
    F.ParagraphRb->setChecked(true);
    EXPECT_NE(F.Settings & slParagraph, 0);
    F.CenterChkBx->setChecked(true);
    F.HideCaretChkBx->setChecked(true);
    EXPECT_EQ(F.Settings, slBlur | slDimHeavy | slParagraph | slCentre | 0x100);
    F.HeightChkBx->setChecked(false);
    // Zero stands for "no minimum height".
    EXPECT_EQ(F.MinHeight, 0);
    EXPECT_FALSE(F.HEdit->isEnabled());
}

TEST_F(SpotlightDialog, AMinimumHeightBelowSixteenIsRefused) {
    TSpotlightForm F;
    // The limits are set before ShowSettings, so that 72 is inside the range when it enters the
    // field.
    F.HEdit->Min = 16;
    F.HEdit->Max = 1080;
    F.Settings = slBlur;
    F.MinHeight = 72;
    F.ShowSettings();
    F.HEdit->setText(QStringLiteral("10"));
    EXPECT_FALSE(F.HEdit->IsValid());
    EXPECT_EQ(F.MinHeight, 72);   // an invalid field changes nothing
    // OK with an invalid field leaves the dialog without an mrOk result.
    F.ButtonClick(F.Buttons->Buttons[0]);
    EXPECT_NE(F.ModalResult(), mrOk);
    // The lower limit itself is allowed.
    F.HEdit->setText(QStringLiteral("16"));
    EXPECT_EQ(F.MinHeight, 16);
}

TEST_F(SpotlightDialog, AHiddenCaretStopsTheBlinking) {
    TSpotlightForm F;
    F.Settings = slBlur | slDimModerate | slCentre;
    F.ShowSettings();
    int32_t Before = F.PreviewRenders;
    F.BlinkCaret();
    EXPECT_EQ(F.PreviewRenders, Before + 1);
    EXPECT_FALSE(F.CaretShown);
    F.HideCaretChkBx->setChecked(true);
    // Read again after the box was checked, since that change may draw the preview itself; what
    // matters is that the two blinks add nothing.
    Before = F.PreviewRenders;
    F.BlinkCaret();
    F.BlinkCaret();
    EXPECT_EQ(F.PreviewRenders, Before);
    // The sample is drawn: dark text inside the frame.
    const QImage Picture = F.PreviewImg->pixmap().toImage();
    ASSERT_FALSE(Picture.isNull());
    // The rectangle leaves out 7 pixels on each side, so that the frame is not counted as ink.
    EXPECT_GT(InkPixels(Picture, QRect(7, 7, Picture.width() - 14, Picture.height() - 14)), 50);
}

} // namespace QV_FILE_NS
} // namespace qv::test
