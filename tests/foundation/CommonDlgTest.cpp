/*
 * Drives the open, save and colour dialogs through the real Qt dialogs and compares what the user
 * does there with the fields left afterwards. A callback is queued with WhenShown before Execute
 * runs, acts on the dialog while Execute is waiting, and closes it by accepting or rejecting. The
 * screen size, the remembered dialog size and the custom colours are shared by the whole process,
 * so the tests set the ones they depend on first. The last part covers the text helpers, which
 * need no dialog.
 */
#include "foundation/CommonDlg.h"
#include "foundation/Options.h"
#include "tests/TestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

namespace qv {
namespace QV_FILE_NS {

using test::WhenShown;

class FileDialogs : public testing::Test {
protected:
    // The expected pixel sizes are worked out from a 1920 x 1080 screen. The remembered size is
    // reset as well, because one of the tests changes it.
    void SetUp() override {
        ScreenLeft = 0;
        ScreenTop = 0;
        ScreenWidth = 1920;
        ScreenHeight = 1080;
        SetOpenDlgSize(DefaultOpenDlgSize);
        test::WriteFile(Folder.File("a.txt"), "a");
        test::WriteFile(Folder.File("b.txt"), "b");
        test::WriteFile(Folder.File("c.rtf"), "{\\rtf1}");
    }
    // Qt reports the folder in its own form, so the scratch path goes through the same normalising
    // as an initial folder before the two are compared.
    std::string FolderPath() const { return NormalizeInitialDir(Folder.Path()); }
    test::TScratchFolder Folder;
};

// Looks the box up by object name and gives null if there is none, so callers check it first.
QLineEdit* NameBox(QFileDialog* Dialog) { return Dialog->findChild<QLineEdit*>("fileNameEdit"); }

TEST_F(FileDialogs, FiltersAndTheirIndex) {
    TOpenDialog Open;
    Open.Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    // The index counts from 1, so 2 is "All files".
    Open.FilterIndex = 2;
    Open.SetInitialDir(Folder.Path());
    int TypeChanges = 0;
    Open.OnTypeChange = [&](TOpenDialog*) { ++TypeChanges; };
    WhenShown<QFileDialog>([&](QFileDialog* Dialog) {
        EXPECT_EQ(Dialog->selectedNameFilter(), "All files (*.*)");
        EXPECT_EQ(Open.GetFilterIndex(), 2);
        // The user picks the first filter from the type box.
        auto* Types = Dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(Types, nullptr);
        EXPECT_EQ(Types->currentText(), "All files (*.*)");
        // One step up from the second entry selects the first, and the index follows while the
        // dialog is still open.
        QTest::keyClick(Types, Qt::Key_Up);
        EXPECT_EQ(Open.GetFilterIndex(), 1);
        Dialog->selectFile(QString::fromStdString(Folder.File("a.txt")));
        // QFileDialog declares accept as protected, but through the QDialog base it is public, and
        // the virtual call still reaches the file dialog's own version.
        static_cast<QDialog*>(Dialog)->accept();   // as the Open or Save button does
    });
    ASSERT_TRUE(Open.Execute());
    // A count of 1 also shows that preselecting the second filter raised no notification.
    EXPECT_EQ(TypeChanges, 1);
    EXPECT_EQ(Open.GetFilterIndex(), 1);
    EXPECT_EQ(Open.FilterIndex, 1);
    EXPECT_EQ(Open.FileName, Folder.File("a.txt"));
    EXPECT_EQ(Open.Files, std::vector<std::string>{Folder.File("a.txt")});
}

TEST_F(FileDialogs, MultiSelectionGivesFullPaths) {
    TOpenDialog Open;
    Open.Options |= ofAllowMultiSelect | ofFileMustExist;
    Open.SetInitialDir(Folder.Path());
    WhenShown<QFileDialog>([&](QFileDialog* Dialog) {
        // The folder opens with an empty name box.
        EXPECT_EQ(Dialog->directory().absolutePath().toStdString(), FolderPath());
        ASSERT_NE(NameBox(Dialog), nullptr);
        EXPECT_TRUE(NameBox(Dialog)->text().isEmpty());
        // Several names are typed in quotes with a blank between them.
        NameBox(Dialog)->setText("\"a.txt\" \"b.txt\"");
        static_cast<QDialog*>(Dialog)->accept();   // as the Open or Save button does
    });
    ASSERT_TRUE(Open.Execute());
    ASSERT_EQ(Open.Files.size(), 2u);
    EXPECT_EQ(Open.FileName, Open.Files[0]);
    // Sorted first, so that the test does not depend on the order in which the dialog returns the
    // files.
    std::vector<std::string> Sorted = Open.Files;
    std::sort(Sorted.begin(), Sorted.end());
    EXPECT_EQ(Sorted, (std::vector<std::string>{Folder.File("a.txt"), Folder.File("b.txt")}));
}

TEST_F(FileDialogs, RemembersItsShareOfTheScreen) {
    TOpenDialog Open;
    Open.SetInitialDir(Folder.Path());
    WhenShown<QFileDialog>([](QFileDialog* Dialog) {
        EXPECT_EQ(Dialog->size(), QSize(1440, 810));   // 75 % x 75 % at first
        // The dialog is centred: (1920 - 1440) / 2 = 240 and (1080 - 810) / 2 = 135.
        EXPECT_EQ(Dialog->pos(), QPoint(240, 135));
        Dialog->resize(960, 540);
        Dialog->reject();
    });
    EXPECT_FALSE(Open.Execute());
    // Each 16-bit half holds a percentage: 960 of 1920 and 540 of 1080 are both 50, or 0x32. The
    // size is kept even though the dialog was cancelled.
    EXPECT_EQ(GetOpenDlgSize(), 0x00320032);
    EXPECT_TRUE(Open.FileName.empty());   // a cancelled dialog changes nothing
    // This callback serves the save dialog below, which opens at the size the open dialog left.
    WhenShown<QFileDialog>([](QFileDialog* Dialog) {
        EXPECT_EQ(Dialog->size(), QSize(960, 540));
        EXPECT_EQ(Dialog->pos(), QPoint(480, 270));
        Dialog->reject();
    });
    TSaveDialog Again;
    EXPECT_FALSE(Again.Execute());
    // The value is the option's.
    EXPECT_EQ(Options.Internal.OpenDlgSize, 0x00320032);
    Options.Internal.OpenDlgSize = 0x00140014;
    // 0x14 is 20 percent, which gives 384 of 1920 and 216 of 1080.
    EXPECT_EQ(OpenDlgSizeToPixels(GetOpenDlgSize()), (TSize{384, 216}));
    // Damaged values fall back or are limited.
    SetOpenDlgSize(0);
    EXPECT_EQ(GetOpenDlgSize(), DefaultOpenDlgSize);
    // Both halves ask for 0x100, or 256 percent, and are cut to the maximum.
    SetOpenDlgSize(0x01000100);
    EXPECT_EQ(GetOpenDlgSize(), MaxOpenDlgSize);
}

TEST_F(FileDialogs, SaveKeepsTheDefaultExtension) {
    TSaveDialog Save;
    Save.DefaultExt = "txt";
    Save.Filter = "Text files (*.txt)|*.txt";
    Save.SetInitialDir(Folder.Path());
    Save.FileName = "notes";
    WhenShown<QFileDialog>([](QFileDialog* Dialog) {
        EXPECT_EQ(Dialog->acceptMode(), QFileDialog::AcceptSave);
        static_cast<QDialog*>(Dialog)->accept();   // as the Open or Save button does
    });
    ASSERT_TRUE(Save.Execute());
    // The typed name has no extension, so the default one is added and the flag for a differing
    // extension stays off.
    EXPECT_EQ(Save.FileName, Folder.File("notes.txt"));
    EXPECT_FALSE(Save.Options & ofExtensionDifferent);
}

TEST(FileDialogText, FiltersAndFolders) {
    auto Pairs = ParseDialogFilter("Text files (*.txt)|*.txt|Pictures|*.png;*.jpg|Odd");
    ASSERT_EQ(Pairs.size(), 3u);
    EXPECT_EQ(Pairs[1], (std::pair<std::string, std::string>{"Pictures", "*.png;*.jpg"}));
    // A description without a mask still makes a pair, with an empty mask.
    EXPECT_EQ(Pairs[2].second, "");
    EXPECT_TRUE(ParseDialogFilter("").empty());
    TOpenDialog Open;
    // A trailing slash is dropped, except for the root, where nothing would be left.
    Open.SetInitialDir("/home/user/docs/");
    EXPECT_EQ(Open.InitialDir(), "/home/user/docs");
    Open.SetInitialDir("/");
    EXPECT_EQ(Open.InitialDir(), "/");
    ScreenWidth = 800;
    EXPECT_EQ(PictureDialogTemplate(), "OPENDOC");
    ScreenWidth = 1920;
    EXPECT_EQ(PictureDialogTemplate(), "OPENDOC_HIRES");
}

TEST(ColorDialog, ChoosesAndKeepsCustomColours) {
    ScreenWidth = 1920;
    ScreenHeight = 1080;
    CustomColors()[0] = uint32_t(RGB(1, 2, 3));
    TColorDialog Dialog;
    Dialog.Color = RGB(200, 100, 50);
    WhenShown<QColorDialog>([](QColorDialog* Shown) {
        EXPECT_EQ(Shown->currentColor(), QColor(200, 100, 50));
        // Slot 0 of the custom colours is handed to Qt before the dialog shows, and slot 1, set
        // inside it, comes back after it is accepted.
        EXPECT_EQ(QColorDialog::customColor(0), QColor(1, 2, 3));
        QColorDialog::setCustomColor(1, QColor(9, 8, 7));
        Shown->setCurrentColor(QColor(10, 20, 30));
        Shown->accept();
    });
    ASSERT_TRUE(Dialog.Execute());
    EXPECT_EQ(Dialog.Color, RGB(10, 20, 30));
    EXPECT_EQ(CustomColors()[1], uint32_t(RGB(9, 8, 7)));
    WhenShown<QColorDialog>([](QColorDialog* Shown) {
        Shown->setCurrentColor(QColor(0, 0, 0));
        Shown->reject();
    });
    EXPECT_FALSE(Dialog.Execute());
    // A cancelled dialog leaves the colour from the accepted one.
    EXPECT_EQ(Dialog.Color, RGB(10, 20, 30));
}

} // namespace
} // namespace qv
