/*
 * Drives the real message dialog through Qt, checking its layout, default buttons, keys and the
 * box for not asking again. ShowMessageBox returns only once the dialog has been answered, so each
 * test first hands WhenShown an action that inspects the open dialog and then closes it, and only
 * then makes the call. An action that left its dialog open would keep the call from returning. The
 * fixture fixes the font height, clears the remembered answers and records sounds, so sizes and
 * results do not depend on the test before.
 */
#include "foundation/DialogSupport.h"
#include "foundation/Options.h"
#include "foundation/BaseForm.h"
#include "foundation/MsgDlg.h"
#include "foundation/RichViewerControlsW.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::WhenShown;

// The real dialog, with a fresh set of remembered answers and a record of sounds.
class MessageDialog : public testing::Test {
protected:
    // The checks on positions and sizes count in pixels, so the font height is set before any
    // dialog is built. Clearing the answers makes sure that optional messages do open a dialog.
    void SetUp() override {
        SetInterfaceFontHeight(13);   // the font the lengths are designed for
        Options.Internal.OptMsgs.assign(OptionalMessageCount, 0);
        EventSoundPlayer() = [this](int32_t Event) { Sounds.push_back(Event); };
    }
    // The sound player points into this fixture and must go before the fixture does.
    void TearDown() override {
        MessageBoxServices() = TMessageBoxServices{};
        EventSoundPlayer() = nullptr;
    }
    // Events heard since the start of the test, or since the last clear, in order.
    std::vector<int32_t> Sounds;
};

TEST_F(MessageDialog, InformationWithOk) {
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        EXPECT_EQ(Dlg->windowTitle(), "Information");
        EXPECT_NE(Dlg->IconImg, nullptr);
        QPushButton* Ok = Dlg->Buttons[mbOK];
        ASSERT_NE(Ok, nullptr);
        EXPECT_EQ(Ok->text(), "OK");
        // The button is 83 pixels wide. In a dialog 283 wide it would stand at (283 - 83) / 2 =
        // 100.
        EXPECT_EQ(Ok->x(), (Dlg->width() - 83) / 2);   // one button, centred
        EXPECT_TRUE(Ok->isDefault());
        EXPECT_EQ(Dlg->DontAskChkBx, nullptr);
        Dlg->close();   // the close box
    });
    // The close box counts as OK here, as the set offers nothing else.
    EXPECT_EQ(ShowMessageBox("Done.", mkInformation, mbsOK), mrOk);
    EXPECT_EQ(Sounds, std::vector<int32_t>{1002});
}

// The close box gives No for Yes and No, and Cancel as soon as the set has that button. The
// default is Yes, or Retry beside Cancel, until the caller names another through MessageDlgInfo.
TEST_F(MessageDialog, CloseBoxAndDefaultsFollowTheButtonSet) {
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        EXPECT_TRUE(Dlg->Buttons[mbYes]->isDefault());
        Dlg->close();
    });
    EXPECT_EQ(ShowMessageBox("Sure?", mkConfirmation, mbsYesNo), mrNo);
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        EXPECT_TRUE(Dlg->Buttons[mbYes]->isDefault());
        EXPECT_EQ(Dlg->CancelButtonIndex, mbCancel);
        Dlg->close();
    });
    EXPECT_EQ(ShowMessageBox("Save?", mkConfirmation, mbsYesNoCancel), mrCancel);
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        EXPECT_TRUE(Dlg->Buttons[mbRetry]->isDefault());
        QTest::mouseClick(Dlg->Buttons[mbRetry], Qt::LeftButton);
    });
    EXPECT_EQ(ShowMessageBox("Failed.", mkError, mbsCancelRetry), mrRetry);
    // A default chosen by the caller holds for one dialog.
    MessageDlgInfo.DefaultButton = mbNo;
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        EXPECT_TRUE(Dlg->Buttons[mbNo]->isDefault());
        // Return is sent to the default button itself, so the answer below is the one the caller
        // made the default.
        QTest::keyClick(Dlg->Buttons[mbNo], Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessageBox("Sure?", mkConfirmation, mbsYesNo), mrNo);
    // 255 means that no default is chosen, and the field is back at it after one dialog.
    EXPECT_EQ(MessageDlgInfo.DefaultButton, 255);
}

TEST_F(MessageDialog, LastButtonGoesAfterAllOthers) {
    MessageDlgInfo.LastButton = mbCancel;
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        // The expected order from left to right. Cancel stands at the far end because it was named
        // as LastButton; the loop compares each button with its left neighbour.
        std::vector<int> Order = {mbYes, mbNo, mbNoToAll, mbYesToAll, mbCancel};
        for (size_t I = 1; I < Order.size(); ++I)
            EXPECT_LT(Dlg->Buttons[size_t(Order[I - 1])]->x(), Dlg->Buttons[size_t(Order[I])]->x());
        QTest::mouseClick(Dlg->Buttons[mbYesToAll], Qt::LeftButton);
    });
    // The set is a mask: 779 = 512 + 256 + 8 + 2 + 1, five bits for the five buttons in the list
    // above.
    EXPECT_EQ(ShowMessageBox("Replace?", mkConfirmation, 779), mrYesToAll);
    EXPECT_EQ(MessageDlgInfo.LastButton, 255);
}

// Each carriage return of the text becomes a line feed in the label, and the ampersand appears
// once, although MessageDlgInfo keeps it doubled.
TEST_F(MessageDialog, AmpersandsAndLineBreaksShowAsWritten) {
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        EXPECT_EQ(Dlg->TextLbl->text(), "Salt & pepper\n\nsecond paragraph");
        QTest::keyClick(Dlg, Qt::Key_Escape);
    });
    ShowMessageBox("Salt & pepper\r\rsecond paragraph", mkWarning, mbsOK);
}

TEST_F(MessageDialog, PlainBoxHasNoIconAndNoSound) {
    MessageDlgInfo.Caption = "Statistics";
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        EXPECT_EQ(Dlg->windowTitle(), "Statistics");
        EXPECT_EQ(Dlg->IconImg, nullptr);
        Dlg->close();
    });
    ShowMessageBox("Words: 12", mkPlain, mbsOK);
    EXPECT_TRUE(Sounds.empty());
}

// Follows one optional message from the tick to the silent second call. Ticking opens the
// explanation and makes the dialog taller, and the No that follows is stored as 128 + 1.
TEST_F(MessageDialog, TickedAnswerIsRememberedAndExplained) {
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        ASSERT_NE(Dlg->DontAskChkBx, nullptr);
        EXPECT_EQ(Dlg->DontAskChkBx->text(), "Do not a&sk again");
        ASSERT_NE(Dlg->ExplanationViewer, nullptr);
        int Closed = Dlg->height();
        // Visibility is asked relative to the dialog, so the result does not depend on whether the
        // window itself is on screen.
        EXPECT_FALSE(Dlg->ExplanationViewer->isVisibleTo(Dlg));
        // Clicks near the left edge, on the box itself. The default is the middle of the widget,
        // and a check box does not react to clicks beyond its caption.
        QTest::mouseClick(Dlg->DontAskChkBx, Qt::LeftButton, {}, QPoint(5, Dlg->DontAskChkBx->height() / 2));
        EXPECT_TRUE(Dlg->ExplanationViewer->isVisibleTo(Dlg));
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge
        // below it, and 8 more pixels are left as a margin.
        EXPECT_EQ(Dlg->height(), Dlg->ExplanationViewer->geometry().bottom() + 1 + 8);
        EXPECT_GT(Dlg->height(), Closed);
        // The explanation names the buttons whose answer can be remembered; ^b and ^d are the
        // format codes that switch bold on and off again.
        EXPECT_NE(Dlg->ExplanationViewer->Text.find("(^bYes^d or ^bNo^d)"), std::string::npos);
        EXPECT_GT(Dlg->ExplanationViewer->Lines.size(), 3u);
        QTest::mouseClick(Dlg->Buttons[mbNo], Qt::LeftButton);
    });
    EXPECT_EQ(ShowOptionalMessageBox("Make a copy?", mkConfirmation, 0), mrNo);
    EXPECT_EQ(Options.Internal.OptMsgs[0], 129);
    Sounds.clear();
    EXPECT_EQ(ShowOptionalMessageBox("Make a copy?", mkConfirmation, 0), mrNo);   // no dialog now
    EXPECT_TRUE(Sounds.empty());
}

// The tick counts only when a button is pressed. Escape gives the same No but leaves the state at
// 0, which is why the second call opens a dialog at all.
TEST_F(MessageDialog, EscapeAnswersForThisTimeOnly) {
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        Dlg->DontAskChkBx->setChecked(true);
        QTest::keyClick(Dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowOptionalMessageBox("Make a copy?", mkConfirmation, 0), mrNo);
    EXPECT_EQ(Options.Internal.OptMsgs[0], 0);
    // The space bar on the same button does record.
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        Dlg->DontAskChkBx->setChecked(true);
        QTest::keyClick(Dlg->Buttons[mbNo], Qt::Key_Space);
    });
    EXPECT_EQ(ShowOptionalMessageBox("Make a copy?", mkConfirmation, 0), mrNo);
    EXPECT_EQ(Options.Internal.OptMsgs[0], 129);
}

// The OK button of the first dialog leads to a second one, the notice, within the same call. For
// that reason the action for the notice is set up inside the action for the first dialog, before
// OK is clicked.
TEST_F(MessageDialog, OkOnlyOptionalMessageShowsTheNoticeOnce) {
    int Notices = 0;
    WhenShown<TMessageDlgForm>([&](TMessageDlgForm* Dlg) {
        EXPECT_EQ(Dlg->DontAskChkBx->text(), "Do not &show this message again");
        EXPECT_EQ(Dlg->ExplanationViewer, nullptr);
        // The whole caption fits, and the OK button stands clear of it.
        EXPECT_GE(Dlg->DontAskChkBx->width(), Dlg->DontAskChkBx->sizeHint().width());
        // QRect::right() is the last column inside the rectangle, so a greater x means that the
        // two do not overlap.
        EXPECT_GT(Dlg->Buttons[mbOK]->x(), Dlg->DontAskChkBx->geometry().right());
        EXPECT_LE(Dlg->Buttons[mbOK]->geometry().right(), Dlg->width());
        Dlg->DontAskChkBx->setChecked(true);
        WhenShown<TMessageDlgForm>(
            [&](TMessageDlgForm* Notice) {
                ++Notices;
                EXPECT_EQ(Notice->DontAskChkBx, nullptr);
                QTest::mouseClick(Notice->Buttons[mbOK], Qt::LeftButton);
            },
            [](TMessageDlgForm* Candidate) {
                // Both dialogs have the same type, so the notice is picked by the start of its
                // text; without this the first dialog could be taken for it.
                return Candidate->TextLbl->text().startsWith("You have just disabled an optional message.");
            });
        QTest::mouseClick(Dlg->Buttons[mbOK], Qt::LeftButton);
    });
    ShowOptionalMessageBox("The hyphenation module is not installed.", mkInformation, 26);
    EXPECT_EQ(Notices, 1);
    EXPECT_EQ(Options.Internal.OptMsgs[26], 128 + mbOK);
    ShowOptionalMessageBox("The hyphenation module is not installed.", mkInformation, 26);   // silent now
    // Still one: the second call was answered from the store, so neither the message nor the
    // notice came up again.
    EXPECT_EQ(Notices, 1);
}

TEST_F(MessageDialog, Screenshot) {
    // Replaces the fixed height from SetUp, so the sizes here depend on the machine and the checks
    // below count ink instead of comparing positions.
    MeasureInterfaceFont();   // as the program shows it, sized for the font in use
    WhenShown<TMessageDlgForm>([](TMessageDlgForm* Dlg) {
        Dlg->DontAskChkBx->setChecked(true);
        QImage Shot = Dlg->grab().toImage();
        // The image counts device pixels and the dialog logical ones, so they agree only at a
        // device pixel ratio of 1. The rectangles below rely on the same.
        EXPECT_EQ(Shot.size(), Dlg->size());
        // The message is ink inside its label, and the Cancel caption inside its button.
        const QRect Text(Dlg->TextLbl->mapTo(Dlg, QPoint(0, 0)), Dlg->TextLbl->size());
        EXPECT_GT(test::InkPixels(Shot, Text), 50);
        const QRect Cancel(Dlg->Buttons[mbCancel]->mapTo(Dlg, QPoint(0, 0)), Dlg->Buttons[mbCancel]->size());
        // Four pixels are cut from each side so that the frame of the button is not counted as ink
        // of its caption.
        EXPECT_GT(test::InkPixels(Shot, Cancel.adjusted(4, 4, -4, -4)), 10);
        EXPECT_TRUE(Shot.save(test::ScreenshotPath("message-box.png")));
        QTest::mouseClick(Dlg->Buttons[mbCancel], Qt::LeftButton);
    });
    std::string Text = FormatMessage(OptionalMessages[6].Text, "Quarterly report.rtf");
    EXPECT_EQ(ShowOptionalMessageBox(Text, mkConfirmation, 6), mrCancel);
    EXPECT_EQ(Options.Internal.OptMsgs[6], 0);   // Cancel is never remembered
    // TearDown does not reset the font height, so the measured one is undone here for tests
    // outside this fixture.
    SetInterfaceFontHeight(13);
}

} // namespace
} // namespace qv
