// The Zoom dialog and the small option dialogs: what each stores, what its
// controls show, and the values their fields refuse.
#include "tests/shell/ShellTestSupport.h"

#include "commands/ColorPalForm.h"
#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/ToolsCommands.h"
#include "commands/ValuedCommands.h"
#include "document/ViewState.h"
#include "panels/NumBoxAccess.h"
#include "commands/ToolbarSettings.h"
#include "shell/OptionDialogs.h"
#include "shell/FrameCommands.h"
#include "shell/SmallOptionsForm.h"
#include "shell/ZoomForm.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Drives the Zoom dialog and the small option forms through their own controls, then reads back
// the form's fields, the document or the global Options they write to. The Zoom tests share a
// document that is current for as long as a scope object lives, because the dialog works on the
// current document. A dialog run modally blocks its caller, so its clicks are put in a WhenShown
// callback registered before the run. The other forms are built directly and driven by Load, Store
// and their click handlers, with the fixture's Script recording the questions they ask.
class ZoomDialogFixture : public test::TShellFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    std::unique_ptr<TCurrentDocScope> Scope;
    void SetUp() override {
        TShellFixture::SetUp();
        InstallValuedCommands();
        Doc = std::make_unique<TDoc>(true);
        // Made last and released first in TearDown, because the scope holds a raw pointer to the
        // document.
        Scope = std::make_unique<TCurrentDocScope>(Doc.get());
    }
    void TearDown() override {
        Scope.reset();
        Doc.reset();
        // The command manager outlives the test, so the valued groups are taken out again: 200000,
        // 203000 and so on up to 215000, six in all.
        for (int32_t G = 200000; G <= 215000; G += 3000) CommandManager().SetValuedGroup(G, nullptr);
        TShellFixture::TearDown();
    }
    static int CheckedButtons(const TZoomForm& F) {
        int N = 0;
        for (QRadioButton* B : F.Btns) N += B->isChecked();
        return N;
    }
};

TEST_F(ZoomDialogFixture, TypedPercentageZoomsAtOnceWithNoButtonChecked) {
    TZoomForm F;
    EXPECT_TRUE(F.Btns[1]->isChecked());   // a new document shows 100%
    // Setting the text is enough; neither Enter nor OK is needed for the document to zoom.
    LineEditOf(F.Edt)->setText(QStringLiteral("150%"));
    EXPECT_EQ(Doc->EffectiveZoom, 150);
    EXPECT_EQ(Doc->FitMode, fmNone);
    EXPECT_EQ(CheckedButtons(F), 0);
    // A value outside 10-500 is ignored.
    LineEditOf(F.Edt)->setText(QStringLiteral("501%"));
    EXPECT_EQ(Doc->EffectiveZoom, 150);
    F.Btns[2]->click();
    EXPECT_EQ(Doc->EffectiveZoom, 75);
    EXPECT_TRUE(F.Btns[2]->isChecked());
    EXPECT_EQ(CheckedButtons(F), 1);
}

TEST_F(ZoomDialogFixture, CancelAfterTextWidthGivesBackTheOldZoom) {
    // 130 is none of the zooms the buttons are seen to set here, so finding it again after Cancel
    // means that it was remembered.
    const int32_t Value = 130;
    CommandManager().ExecuteValuedCommand(cmZoomCombo, &Value);
    ASSERT_EQ(Doc->EffectiveZoom, 130);
    test::WhenShown<TZoomForm>([](TZoomForm* F) {
        // The choice reaches the document while the dialog is still open. Cancel therefore has to
        // undo something, both the fit mode and the percentage.
        F->Btns[4]->click();
        EXPECT_EQ(CurrentDoc()->FitMode, fmTextWidth);
        EXPECT_TRUE(F->Btns[4]->isChecked());
        // In these dialogs Buttons[0] is OK and Buttons[1] is Cancel.
        F->Buttons->Buttons[1]->click();
    });
    RunZoomDialog();
    EXPECT_EQ(Doc->FitMode, fmNone);
    EXPECT_EQ(Doc->EffectiveZoom, 130);
    // OK keeps what was chosen.
    test::WhenShown<TZoomForm>([](TZoomForm* F) {
        F->Btns[0]->click();
        F->Buttons->Buttons[0]->click();
    });
    RunZoomDialog();
    EXPECT_EQ(Doc->EffectiveZoom, 200);
}

TEST_F(ZoomDialogFixture, DraftViewsDisableThePageBasedButtons) {
    struct TCase {
        uint8_t ViewMode;
        std::array<bool, 7> Enabled;
    };
    // Mode 1 switches off buttons 3, 5 and 6; mode 2 also switches off button 4. The plain
    // percentages 0 to 2 stay available throughout.
    const TCase Cases[] = {{0, {true, true, true, true, true, true, true}},
                           {1, {true, true, true, false, true, false, false}},
                           {2, {true, true, true, false, false, false, false}}};
    for (const TCase& C : Cases) {
        Doc->ViewMode = C.ViewMode;
        // A new form is built for each mode, after the mode is set, so its buttons are judged as
        // they come out of construction.
        TZoomForm F;
        // The mode is cast to int because a uint8_t would be streamed as a character.
        for (size_t I = 0; I < 7; ++I) EXPECT_EQ(F.Btns[I]->isEnabled(), C.Enabled[I]) << int(C.ViewMode) << " " << I;
    }
}

TEST_F(ZoomDialogFixture, ShowZoomDialogCommandRunsTheDialog) {
    // Checked before and after installing, which shows that the command comes from these two
    // install calls and not from an earlier test.
    EXPECT_TRUE(CommandManager().GroupMissingFor(6200));
    InstallOptionDialogs();
    InstallFrameCommands();
    EXPECT_FALSE(CommandManager().GroupMissingFor(6200));
    bool Shown = false;
    test::WhenShown<TZoomForm>([&Shown](TZoomForm* F) {
        Shown = true;
        F->close();
    });
    CommandManager().ExecuteCommand(6200);
    EXPECT_TRUE(Shown);
    EXPECT_TRUE(ToolsCommandServices().RunOptionsDialog != nullptr);
    EXPECT_TRUE(FileCommandServices().RunBackupFilesDialog != nullptr);
    // The command group and the two service entries are global, so they are removed here to leave
    // later tests without them.
    RemoveFrameCommands();
    ToolsCommandServices().RunOptionsDialog = nullptr;
    FileCommandServices().RunBackupFilesDialog = nullptr;
}

// ---------------------------------------------------------------------------

using SmallOptionDialogs = test::TShellFixture;

// Turns a message id into its row in the list, or -1 when the message is not listed. Rows follow
// OptionalMessageOrder while Answers is indexed by id, so the two numbers must not be mixed: there
// are 54 answers but 48 rows.
int RowOfMessage(uint8_t Id) {
    for (size_t I = 0; I < OptionalMessageOrder.size(); ++I)
        if (OptionalMessageOrder[I] == Id) return int(I);
    return -1;
}

TEST_F(SmallOptionDialogs, OptionalMessagesStoreTheAssumedAnswer) {
    TOptionalMsgForm F;
    // A zero byte means that the message is still shown, and its row is checked.
    F.LoadAnswers(std::vector<uint8_t>(54, 0));
    EXPECT_EQ(F.ChkLstBx->count(), 48);
    const int Row = RowOfMessage(0);   // "File "%s" is used by another program. Make a copy?"
    ASSERT_EQ(Row, 0);
    EXPECT_EQ(F.ChkLstBx->item(Row)->text().toStdString(), "File \"###\" is used by another program. Make a copy?");
    // The form itself is never shown, so isVisible would be false in any case; isVisibleTo tells
    // whether the box would appear along with the form.
    EXPECT_FALSE(F.AnswerCmbBx->isVisibleTo(&F));
    F.SetRowChecked(Row, false);
    // Bit 0x80 marks the message as suppressed, and the rest of the byte holds the answer assumed
    // for it.
    EXPECT_EQ(F.Answers[0], 0x80 | mbYes);
    EXPECT_TRUE(F.AnswerCmbBx->isVisibleTo(&F));
    ASSERT_EQ(F.AnswerCmbBx->count(), 2);   // Yes and No
    EXPECT_EQ(F.AnswerCmbBx->itemText(1).toStdString(), "No");
    F.AnswerChosen(1);
    EXPECT_EQ(F.Answers[0], 0x80 | mbNo);
    // Checking again shows the message; unchecking keeps the remembered No.
    F.SetRowChecked(Row, true);
    EXPECT_EQ(F.Answers[0], 0);
    // A message with OK alone assumes OK; one with Yes/No/Cancel never Cancel.
    F.SetRowChecked(RowOfMessage(26), false);
    EXPECT_EQ(F.Answers[26], 0x80 | mbOK);
    // Cancel is planted as the remembered answer. Checking and unchecking the row must not bring
    // it back, so Yes takes its place.
    F.Answers[6] = 0x80 | mbCancel;
    F.SetRowChecked(RowOfMessage(6), true);
    F.SetRowChecked(RowOfMessage(6), false);
    EXPECT_EQ(F.Answers[6], 0x80 | mbYes);
}

TEST_F(SmallOptionDialogs, OptionalMessagesShowOneLineAndShortenLongOnes) {
    TOptionalMsgForm F;
    const int Row = RowOfMessage(19);   // two lines
    const std::string Text = F.ChkLstBx->item(Row)->text().toStdString();
    EXPECT_EQ(Text.find('\r'), std::string::npos);
    const int Long = RowOfMessage(5);
    const QString Shown = F.ChkLstBx->item(Long)->text();
    EXPECT_TRUE(Shown.endsWith(QStringLiteral("...")));
    EXPECT_TRUE(F.IsShortened(Long));
    // The tooltip carries the full one-line text that the row had to cut short.
    EXPECT_EQ(F.ChkLstBx->item(Long)->toolTip().toStdString(), OptionalMessageListText(OptionalMessages[5].Text));
    // Placeholders become hash marks and the line break becomes a space, so a message always fits
    // on one row.
    EXPECT_EQ(OptionalMessageListText("a %s b %d\rc"), "a ### b # c");
    // OK hands the edited block back; Cancel leaves it.
    std::vector<uint8_t> Block(54, 0);
    test::WhenShown<TOptionalMsgForm>([](TOptionalMsgForm* Form) {
        Form->SetRowChecked(0, false);
        Form->Buttons->Buttons[0]->click();
    });
    EXPECT_TRUE(RunOptionalMessagesDialog(Block));
    // The assumed answer is Yes, which adds no bits of its own, so the byte is the bare 0x80.
    EXPECT_EQ(Block[0], 0x80);
}

TEST_F(SmallOptionDialogs, PlainTextFilesChooseAskingOrFixedOptions) {
    TTxtSettingsForm F;
    // An encoding of -1 means ask each time: the first radio button is on and the panel with the
    // fixed choices is disabled, though it still shows the line ending passed in.
    F.Load(-1, 2);
    EXPECT_TRUE(F.RadBtn1->isChecked());
    EXPECT_FALSE(F.Panel->isEnabled());
    EXPECT_EQ(F.LstBx->currentItem()->text().toStdString(), "UTF-8 (with BOM)");
    EXPECT_EQ(F.CRLFCmbBx->currentText().toStdString(), "LF only");
    // Both start with values other than those loaded, so it can be seen which of them Store
    // writes. While asking is chosen, it sets the encoding to -1 and leaves the line ending alone.
    int32_t Enc = 5;
    uint8_t End = 1;
    F.Store(Enc, End);
    EXPECT_EQ(Enc, -1);
    EXPECT_EQ(End, 1);   // kept as it was
    F.RadBtn2->setChecked(true);
    EXPECT_TRUE(F.Panel->isEnabled());
    // Row 11 and index 3 are the last entries of their lists, as the counts below confirm.
    F.LstBx->setCurrentRow(11);
    F.CRLFCmbBx->setCurrentIndex(3);
    F.Store(Enc, End);
    EXPECT_EQ(Enc, 11);
    EXPECT_EQ(End, 3);
    EXPECT_EQ(F.LstBx->count(), 12);
    EXPECT_EQ(F.CRLFCmbBx->count(), 4);
}

TEST_F(SmallOptionDialogs, TextCursorStoresWhiteAsAutomatic) {
    TCaretOptForm F;
    F.Load(TCaretRecord{});
    EXPECT_FALSE(F.IndTrackBar->isEnabled());
    F.InsColCmbBx->SetValue(0xFFFFFF);
    F.OvrColCmbBx->SetValue(0xFFFFFF);
    F.InsCXCmbBx->setCurrentIndex(3);
    F.ControlChange();
    // White is kept as 0, the automatic colour, for the insert and the overwrite caret alike.
    EXPECT_EQ(F.Record.Col, 0);
    EXPECT_EQ(F.Record.OvrCol, 0);
    EXPECT_EQ(F.Record.CX, 3);
    F.IndChkBx->setChecked(true);
    F.ControlChange();
    // Bit 0 of Flags belongs to this check box, which also enables the track bar.
    EXPECT_EQ(F.Record.Flags & 1, 1);
    EXPECT_TRUE(F.IndTrackBar->isEnabled());
    EXPECT_EQ(F.InsCXCmbBx->itemText(0).toStdString(), "Auto");
    EXPECT_EQ(F.InsCXCmbBx->count(), 21);
    // The preview draws the captions and, while the blink is on, the caret.
    F.PreviewBox->resize(384, 130);
    QImage On(F.PreviewBox->size(), QImage::Format_RGB32), Off(F.PreviewBox->size(), QImage::Format_RGB32);
    F.BlinkOn = true;
    F.PreviewBox->render(&On);
    F.BlinkOn = false;
    F.PreviewBox->render(&Off);
    // With the caret off, the ink can come only from the captions. The two pictures differ in
    // BlinkOn alone, so any difference between them is the caret.
    EXPECT_GT(test::InkPixels(Off, Off.rect()), 0);
    EXPECT_NE(On, Off);
}

TEST_F(SmallOptionDialogs, DefaultZoomFitModesEmptyTheField) {
    TDefZoomForm F;
    // 0 stands for no default zoom. Ticking the box starts at 100, and the fit modes are stored as
    // negative values, such as -1 for page width.
    F.Load(0);
    EXPECT_FALSE(F.ChkBx->isChecked());
    EXPECT_FALSE(LineEditOf(F.Edt)->isEnabled());
    F.ChkBx->click();
    EXPECT_EQ(F.Value, 100);
    EXPECT_TRUE(F.Btns[1]->isChecked());
    F.Btns[3]->click();   // "&Page width"
    EXPECT_EQ(F.Value, -1);
    EXPECT_TRUE(LineEditOf(F.Edt)->text().isEmpty());
    LineEditOf(F.Edt)->setText(QStringLiteral("250"));
    EXPECT_EQ(F.Value, 250);
    EXPECT_FALSE(F.Btns[3]->isChecked());
    LineEditOf(F.Edt)->setText(QStringLiteral("600"));
    EXPECT_EQ(F.Value, 250);   // outside 10-500
    // The refused 600 is still in the field although Value kept 250. OK checks the text, asks one
    // question and leaves the dialog open.
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(F.ModalResult(), mrNone);   // reported, the dialog stays
    ASSERT_EQ(Script->Questions.size(), 1u);
    LineEditOf(F.Edt)->setText(QStringLiteral("75"));
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(Options.View.DefZoom, 75);
}

TEST_F(SmallOptionDialogs, FontSizesAddRemoveAndRestore) {
    TFontSizesForm F;
    EXPECT_FALSE(F.RestoreBtn->isEnabled());
    EXPECT_EQ(F.LstBx->item(0)->text().toStdString(), "8");
    LineEditOf(F.UpDnEdt)->setText(QStringLiteral("10.5"));   // 10.5 points
    F.AddClick();
    // Sizes are kept in half points: 8 points is 16, and 10.5 points is 21, which goes in order
    // between 20 and 22.
    const std::vector<int32_t> Expected = {16, 18, 20, 21, 22, 24, 28, 32, 36, 40, 44, 48, 52, 56, 72, 96, 144};
    EXPECT_EQ(F.Sizes, Expected);
    EXPECT_EQ(F.LstBx->currentItem()->text().toStdString(), "10.5");
    EXPECT_TRUE(F.RestoreBtn->isEnabled());
    LineEditOf(F.UpDnEdt)->setText(QStringLiteral("24"));   // an existing size is only selected
    F.AddClick();
    EXPECT_EQ(F.Sizes.size(), Expected.size());
    EXPECT_EQ(F.LstBx->currentItem()->text().toStdString(), "24");
    F.RestoreClick();
    EXPECT_FALSE(F.RestoreBtn->isEnabled());
    // After the restore there are 16 sizes, so row 15 is the last, stored as 144.
    F.LstBx->setCurrentRow(15);   // 72
    F.RemoveClick();
    EXPECT_TRUE(F.RestoreBtn->isEnabled());
    LineEditOf(F.UpDnEdt)->setText(QStringLiteral("72"));
    F.AddClick();
    // The button compares the list with the default one and does not remember that something was
    // edited, so putting 72 back disables it.
    EXPECT_FALSE(F.RestoreBtn->isEnabled());
    // A size outside 2-1000 points is refused by the field; 1000 points is the
    // largest the stored list keeps.
    LineEditOf(F.UpDnEdt)->setText(QStringLiteral("1500"));
    F.AddClick();
    EXPECT_EQ(F.Sizes.size(), 16u);
    LineEditOf(F.UpDnEdt)->setText(QStringLiteral("1000"));
    F.AddClick();
    EXPECT_EQ(F.Sizes.back(), 2000);
    F.Load({20});
    F.RemoveClick();
    EXPECT_EQ(F.Sizes.size(), 1u);
    const std::vector<std::string> Texts = QuestionTexts();
    // The first question came from the refused 1500, the second from removing the only size left.
    ASSERT_EQ(Texts.size(), 2u);
    EXPECT_EQ(Texts[1], "Font sizes must include at least one item.");
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(Options.General.FontSizes, std::vector<int32_t>{20});
}

} // namespace QV_FILE_NS
} // namespace qv
