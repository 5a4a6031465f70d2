/*
 * Opens the shared dialogs for real and works them with simulated clicks and keys. The calls that
 * show a dialog return only once it is closed, so a test first hands WhenShown the steps to take
 * on the form and then makes the call; a file dialog opened from a form is handled by a WhenShown
 * nested in those steps. Questions are answered by TMessageBoxScript. Hooks such as
 * SharedDialogServices are global, so they are put back when a test is done.
 */
#include "foundation/ChooseKeyLayoutForm.h"
#include "foundation/CommonDlg.h"
#include "foundation/ControlsW.h"
#include "foundation/Options.h"
#include "foundation/PageNumForm.h"
#include "foundation/ScrollControlsW.h"
#include "foundation/StrEditForm.h"
#include "foundation/StrLstEditForm.h"
#include "tests/TestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace qv {
namespace QV_FILE_NS {

using test::WhenShown;

TEST(SharedDialogText, LoadedListsAreCleaned) {
    std::vector<std::string> Lines = {"pear", "", "apple\r", "Apple", "pear", "zebra", "", "apple"};
    // The trailing CR is removed before doubles are looked for, which makes "apple\r" equal to the
    // last "apple". Empty lines, refused lines and exact doubles go, and three of the eight lines
    // are left.
    auto Clean = CleanLoadedStringList(Lines, [](const std::string& Line) { return Line != "zebra"; });
    EXPECT_EQ(Clean, (std::vector<std::string>{"Apple", "apple", "pear"}));   // case apart, capitals first
    // Case does not matter, yet "bi" passes over Beta and finds index 2; an empty prefix matches
    // nothing.
    EXPECT_EQ(FirstItemStartingWith({"alpha", "Beta", "bingo"}, "bi"), 2);
    EXPECT_EQ(FirstItemStartingWith({"alpha", "Beta"}, "b"), 1);
    EXPECT_EQ(FirstItemStartingWith({"alpha"}, ""), -1);
    EXPECT_EQ(StringListFileName("Dictionary \"en\": words?"), "Dictionary en words.txt");
    std::vector<TKeyboardLayoutChoice> Layouts = {{"US", 1}, {"German", 2}};
    // Gives the id of a layout other than the one passed, or 0 when there is none.
    EXPECT_EQ(OtherLayout(Layouts, 1), 2);
    EXPECT_EQ(OtherLayout(Layouts, 2), 1);
    EXPECT_EQ(OtherLayout({{"US", 1}}, 1), 0);
}

TEST(StringEntry, CheckEventCanRefuse) {
    int Checks = 0;
    auto NotEmpty = [&](const std::string& Text) {
        ++Checks;
        return !Text.empty();
    };
    std::string Text = "old";
    // The limit is a global that the dialog takes over for its edit, so it is set before the call
    // and put back to 0 below. At 5, "newer text" is cut to "newer".
    StringDialogMaxLength = 5;
    WhenShown<TStrEditForm>([](TStrEditForm* Form) {
        EXPECT_EQ(Form->windowTitle(), "Bookmark name");
        EXPECT_EQ(Form->StrEdt->maxLength(), 5);
        Form->StrEdt->clear();
        QTest::mouseClick(Form->Buttons->Buttons[0], Qt::LeftButton);
        // Refused: still open, the edit focused.
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Form->focusWidget(), Form->StrEdt);
        Form->StrEdt->setText("newer text");
        QTest::mouseClick(Form->Buttons->Buttons[0], Qt::LeftButton);
    });
    EXPECT_TRUE(EditStringDialog(Text, "Bookmark name", NotEmpty));
    StringDialogMaxLength = 0;
    EXPECT_EQ(Text, "newer");
    // One check for the refused empty text and one for the accepted text.
    EXPECT_EQ(Checks, 2);
    // Cancel returns false and leaves Text alone; the check function may be null.
    WhenShown<TStrEditForm>([](TStrEditForm* Form) { QTest::mouseClick(Form->Buttons->Buttons[1], Qt::LeftButton); });
    EXPECT_FALSE(EditStringDialog(Text, "x", nullptr));
    EXPECT_EQ(Text, "newer");
}

class StringListEditor : public testing::Test {
protected:
    // Zeroing OptMsgs forgets the remembered answers, so an answer ticked in one test cannot
    // silence the question in the next.
    void SetUp() override {
        Options.Internal.OptMsgs.assign(OptionalMessageCount, 0);
        // File dialogs offer the documents folder of the options first.
        SavedLoadSave = Options.LoadSave;
        Options.LoadSave.Flags |= 0x80;
        Options.LoadSave.DocFolder = Folder.Path();
    }
    void TearDown() override {
        Options.LoadSave = SavedLoadSave;
        SharedDialogServices() = TSharedDialogServices{};
    }
    TLoadSaveOptions SavedLoadSave;
    test::TScratchFolder Folder;
};

TEST_F(StringListEditor, AddsDeletesAndScrollsToTypedText) {
    std::vector<std::string> Words = {"pear", "apple", "fig"};
    std::vector<std::string> Many;
    // The items run from item10 to item49, so "item3" first matches item30 at index 20.
    for (int I = 0; I < 40; ++I) Many.push_back("item" + std::to_string(10 + I));
    TStrLstEditForm Form(nullptr, Many, nullptr, "Words", "&Words:", 0, true,
                         [](const std::string& Word) { return Word.find(' ') == std::string::npos; }, nullptr, nullptr);
    Form.show();
    EXPECT_TRUE(Form.StrEdt->text().isEmpty());
    EXPECT_TRUE(Form.StrEdt->isVisibleTo(&Form));
    EXPECT_FALSE(Form.PredefCmbBx->isVisibleTo(&Form));
    // Typing the first letters of an item scrolls the list to it.
    QTest::keyClicks(Form.StrEdt, "item3");
    EXPECT_EQ(Form.TopRow(), 20);
    // A value already in the list cannot be added; one the item check refuses neither.
    Form.StrEdt->SetWideText(u"item30");
    EXPECT_FALSE(Form.AddBtn->isEnabled());
    EXPECT_TRUE(Form.DelBtn->isEnabled());
    Form.StrEdt->SetWideText(u"two words");
    EXPECT_FALSE(Form.AddBtn->isEnabled());
    Form.StrEdt->SetWideText(u"Item5");
    ASSERT_TRUE(Form.AddBtn->isEnabled());
    QTest::mouseClick(Form.AddBtn, Qt::LeftButton);
    EXPECT_EQ(Form.StrLstBx->currentItem()->text(), "Item5");
    EXPECT_EQ(Form.Items().back(), "Item5");   // sorted in, ignoring case
    // Deleting selects the item now at the same place.
    Form.StrEdt->SetWideText(u"item48");
    QTest::mouseClick(Form.DelBtn, Qt::LeftButton);
    EXPECT_EQ(Form.StrLstBx->currentItem()->text(), "item49");
    // Delete All asks first; only Yes empties the list.
    TMessageBoxScript Script({mrNo, mrYes});
    // The script answers the boxes in turn, No for this click and Yes for the next. Forty items,
    // one added and one deleted leave forty, and No does not change that.
    QTest::mouseClick(Form.DelAllBtn, Qt::LeftButton);
    EXPECT_EQ(Form.StrLstBx->count(), 40);
    QTest::mouseClick(Form.DelAllBtn, Qt::LeftButton);
    EXPECT_EQ(Form.StrLstBx->count(), 0);
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[0].Text, "Are you sure that you want to delete all items in this list?");
    EXPECT_EQ(Script.Questions[0].Kind, mkConfirmation);
    EXPECT_FALSE(Form.DelAllBtn->isEnabled());
    Form.hide();
}

TEST_F(StringListEditor, NavigationKeysInTheEditMoveTheList) {
    std::vector<std::string> Words = {"apple", "fig", "pear"};
    TStrLstEditForm Form(nullptr, Words, nullptr, "Words", "&Words:", 0, false, nullptr, nullptr, nullptr);
    Form.show();
    EXPECT_FALSE(Form.LoadBtn->isVisibleTo(&Form));
    // The keys go to the edit, but the list selection moves and its text is copied to the edit.
    // With nothing selected, Down starts at the first item.
    QTest::keyClick(Form.StrEdt, Qt::Key_Down);
    EXPECT_EQ(Form.StrEdt->text(), "apple");
    QTest::keyClick(Form.StrEdt, Qt::Key_Down);
    EXPECT_EQ(Form.StrEdt->text(), "fig");
    QTest::keyClick(Form.StrEdt, Qt::Key_Up);
    EXPECT_EQ(Form.StrEdt->text(), "apple");
    Form.hide();
}

TEST_F(StringListEditor, LoadsAndSavesTextFiles) {
    test::WriteFile(Folder.File("words.txt"), "pear\n\napple\r\nfig\npear\n\n");
    std::vector<std::string> Words = {"old"};
    WhenShown<TStrLstEditForm>([&](TStrLstEditForm* Form) {
        WhenShown<QFileDialog>([&](QFileDialog* Dialog) {
            EXPECT_EQ(Dialog->directory().absolutePath().toStdString(), NormalizeInitialDir(Folder.Path()));
            Dialog->selectFile(QString::fromStdString(Folder.File("words.txt")));
            // QFileDialog makes accept protected, but it is public in QDialog; the call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(Dialog)->accept();
        });
        QTest::mouseClick(Form->LoadBtn, Qt::LeftButton);
        // The loaded lines replace the list, so "old" is gone.
        EXPECT_EQ(Form->Items(), (std::vector<std::string>{"apple", "fig", "pear"}));
        WhenShown<QFileDialog>([](QFileDialog* Dialog) {
            // The proposed name comes from the caption "My: words" with the colon taken out.
            EXPECT_EQ(Dialog->selectedFiles().value(0).section('/', -1), "My words.txt");
            static_cast<QDialog*>(Dialog)->accept();
        });
        QTest::mouseClick(Form->SaveBtn, Qt::LeftButton);
        QTest::mouseClick(Form->Buttons->Buttons[0], Qt::LeftButton);
    });
    ASSERT_TRUE(EditStringList(Words, nullptr, "My: words", "&Words:", 1033, 0, true));
    EXPECT_EQ(Words, (std::vector<std::string>{"apple", "fig", "pear"}));
    // Each line ends in a lone LF, the last one too, whatever line ends the loaded file had.
    EXPECT_EQ(test::ReadFile(Folder.File("My words.txt")), "apple\nfig\npear\n");
}

TEST_F(StringListEditor, UnaddedValueAsksBeforeClosing) {
    std::vector<std::string> Words = {"apple"};
    TMessageBoxScript Script({mrNo, {mrYes, true}});
    int Closes = 0;
    // Clicks OK a second time only if the first left the dialog open. In the first run that
    // happens after No; in the later run the remembered Yes closes it at once and the second click
    // is skipped.
    auto Act = [&](TStrLstEditForm* Form) {
        Form->StrEdt->SetWideText(u"kiwi");
        QTest::mouseClick(Form->Buttons->Buttons[0], Qt::LeftButton);
        if (Form->isVisible()) QTest::mouseClick(Form->Buttons->Buttons[0], Qt::LeftButton);
    };
    WhenShown<TStrLstEditForm>(Act);
    // The last argument is called only when the question has let the close through, so the refused
    // click does not count and Closes ends at 1.
    EXPECT_TRUE(EditStringList(Words, nullptr, "Words", "&Words:", 1033, 0, false, nullptr, [&] {
        ++Closes;
        return true;
    }));
    // No kept the dialog open; Yes (remembered) closed it without adding.
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[0].Text, "Are you sure that you want close this dialog without adding \"kiwi\" to the list?");
    EXPECT_EQ(Script.Questions[0].OptionalId, 42);
    EXPECT_EQ(Words, std::vector<std::string>{"apple"});
    EXPECT_EQ(Closes, 1);
    // Remembered: the next time closes at once.
    WhenShown<TStrLstEditForm>(Act);
    EXPECT_TRUE(EditStringList(Words, nullptr, "Words", "&Words:", 1033, 0, false));
    EXPECT_EQ(Script.Questions.size(), 2u);
}

TEST_F(StringListEditor, PredefinedValues) {
    std::vector<std::string> Choices = {"Monday", "Tuesday", "Wednesday"};
    std::vector<std::string> Days = {"Tuesday"};
    // Given a list of choices, the form shows the combo box in place of the edit, and the label's
    // shortcut leads there. The function passed last is called with the form, so a caller can
    // adjust it.
    TStrLstEditForm Form(nullptr, Days, &Choices, "Days", "&Days:", 0, false, nullptr, nullptr,
                         [](TStrLstEditForm* Made) { Made->setProperty("Adjusted", true); });
    Form.show();
    EXPECT_TRUE(Form.property("Adjusted").toBool());
    EXPECT_TRUE(Form.PredefCmbBx->isVisibleTo(&Form));
    EXPECT_FALSE(Form.StrEdt->isVisibleTo(&Form));
    EXPECT_EQ(Form.MainLbl->buddy(), static_cast<QWidget*>(Form.PredefCmbBx));
    EXPECT_FALSE(Form.AddBtn->isEnabled());
    Form.PredefCmbBx->setCurrentIndex(1);   // Tuesday is in the list already
    EXPECT_FALSE(Form.AddBtn->isEnabled());
    Form.PredefCmbBx->setCurrentIndex(0);
    EXPECT_TRUE(Form.AddBtn->isEnabled());
    QTest::mouseClick(Form.AddBtn, Qt::LeftButton);
    EXPECT_EQ(Form.Items(), (std::vector<std::string>{"Monday", "Tuesday"}));
    EXPECT_TRUE(Form.DelBtn->isEnabled());   // the added item is selected
    QTest::mouseClick(Form.DelBtn, Qt::LeftButton);
    EXPECT_EQ(Form.Items(), std::vector<std::string>{"Tuesday"});
    Form.hide();
}

TEST(PageNumbers, ChoicesAndTheFormatCommand) {
    // The fields are position, alignment and first page, so the dialog opens at the first
    // position, centred, with the box clear.
    TPageNumberPlacement Placement{0, 1, 0};
    int Commands = 0;
    SharedDialogServices().RunDocumentCommand = [&](int32_t Id) {
        EXPECT_EQ(Id, 15700);
        // Gives false for the first run and true for the second, so the button must still read
        // Cancel after the first and Close after the second.
        return ++Commands > 1;   // the second run changes the document
    };
    std::vector<int32_t> Topics;
    FormServices().ShowHelpTopic = [&](int32_t Topic) { Topics.push_back(Topic); };
    WhenShown<TPageNumForm>([](TPageNumForm* Form) {
        EXPECT_EQ(Form->windowTitle(), "Insert Page Numbers");
        EXPECT_EQ(Form->PosCmbBx->currentIndex(), 0);
        EXPECT_EQ(Form->AlignCmbBx->currentText(), "Center");
        EXPECT_FALSE(Form->FirstPageChkBx->isChecked());
        QImage Before = Form->PreviewImg->pixmap().toImage();
        Form->AlignCmbBx->setCurrentIndex(4);   // Outside: facing pages
        EXPECT_NE(Form->PreviewImg->pixmap().toImage(), Before);
        QTest::keyClick(Form, Qt::Key_F1);
        QTest::mouseClick(Form->FormatBtn, Qt::LeftButton);
        EXPECT_EQ(Form->Buttons->Buttons[1]->text(), "Cancel");
        QTest::mouseClick(Form->FormatBtn, Qt::LeftButton);
        EXPECT_EQ(Form->Buttons->Buttons[1]->text(), "Close");
        Form->PosCmbBx->setCurrentIndex(1);
        Form->FirstPageChkBx->setChecked(true);
        QTest::mouseClick(Form->Buttons->Buttons[0], Qt::LeftButton);
    });
    ASSERT_TRUE(ShowPageNumberDialog(Placement));
    EXPECT_EQ(Placement.Position, 1);
    EXPECT_EQ(Placement.Alignment, 4);
    EXPECT_EQ(Placement.ShowOnFirstPage, 1);
    EXPECT_EQ(Topics, std::vector<int32_t>{21000});
    // The hooks hold references to local variables of this test, so they must be cleared before it
    // ends.
    SharedDialogServices() = TSharedDialogServices{};
    FormServices().ShowHelpTopic = nullptr;
}

TEST(KeyboardLayouts, BothSidesNeverMatch) {
    SharedDialogServices().InstalledKeyboardLayouts = [] {
        return std::vector<TKeyboardLayoutChoice>{{"English (US)", 11}, {"German", 22}, {"Russian", 33}};
    };
    // The starting values pick the rows by their ids: 11 is row 0 and 33 is row 2.
    intptr_t Source = 11, Target = 33;
    WhenShown<TChooseKeyLayoutForm>([](TChooseKeyLayoutForm* Form) {
        EXPECT_EQ(Form->windowTitle(), "Convert Between Keyboard Layouts");
        EXPECT_EQ(Form->SrcBx->currentRow(), 0);
        EXPECT_EQ(Form->DestBx->currentRow(), 2);
        // The target chosen the same as the source moves the source elsewhere.
        Form->DestBx->setCurrentRow(0);
        EXPECT_EQ(Form->CurrentTarget, 11);
        // The source was 11 too, so it gives way to the first layout with another id, which is 22
        // in row 1.
        EXPECT_EQ(Form->CurrentSource, 22);
        EXPECT_EQ(Form->SrcBx->currentRow(), 1);
        // A double click is OK.
        Q_EMIT Form->DestBx->itemDoubleClicked(Form->DestBx->item(0));
    });
    ASSERT_TRUE(ChooseKeyboardLayouts(Source, Target));
    EXPECT_EQ(Source, 22);
    EXPECT_EQ(Target, 11);
    SharedDialogServices() = TSharedDialogServices{};
}

} // namespace
} // namespace qv
