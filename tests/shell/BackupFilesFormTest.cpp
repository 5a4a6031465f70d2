// The backup naming and the Backup Files dialogs: lowering the limit, the
// sub-folder option, deleting backups, a drive root, moving the folder. Every
// deletion takes only backup-named files; the user's own files in the backup
// folder stay.
#include "tests/shell/ShellTestSupport.h"

#include "foundation/Feedback.h"

#include "files/Backups.h"
#include "panels/NumBoxAccess.h"
#include "platform/FileCopy.h"
#include "shell/BackupFilesForm.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <ctime>
#include <utime.h>

namespace qv {
namespace QV_FILE_NS {

// Runs the backup naming and the backup dialogs against real files in a scratch folder and then
// looks at which files are left. The fixture points the program's backup folder there, Backup
// plants files with a stamped name and a note of the document they came from, and UserFile adds
// one that is no backup. Tests queue their answers before calling a dialog's methods, because the
// questions come up inside those calls. File times are set as local time, which is what the stamp
// in a backup's name shows.
void SetLocalModifiedTime(const std::string& Path, int Year, int Month, int Day, int Hour, int Minute) {
    std::tm T{};
    // std::tm counts years from 1900 and months from zero, so December 1999 is stored as 99 and
    // 11.
    T.tm_year = Year - 1900;
    T.tm_mon = Month - 1;
    T.tm_mday = Day;
    T.tm_hour = Hour;
    T.tm_min = Minute;
    // A negative value leaves it to mktime to find out whether summer time applied on that date; a
    // fixed 0 or 1 could shift the hour, and the stamp with it.
    T.tm_isdst = -1;
    const std::time_t When = std::mktime(&T);
    utimbuf Times{When, When};
    ASSERT_EQ(utime(Path.c_str(), &Times), 0);
}

class BackupFilesFixture : public test::TShellFixture {
protected:
    std::string SavedFolder;
    std::string Folder;
    void SetUp() override {
        TShellFixture::SetUp();
        // Read before the scratch folder replaces it, so that TearDown can put the former folder
        // back.
        SavedFolder = OptionsHolder().BackupFolder;
        Folder = Scratch.Path() + "Backup/";
        std::filesystem::create_directories(Folder);
        OptionsHolder().BackupFolder = Folder;
        // Bit 0x10 is the one DoBackupChkBx switches; set here, a click on that box clears it.
        Options.LoadSave.Flags |= 0x10;
    }
    void TearDown() override {
        OptionsHolder().BackupFolder = SavedFolder;
        TShellFixture::TearDown();
    }
    // A backup of Doc (a full path) made at that minute of 2024.
    std::string Backup(const std::string& Doc, int Day, const std::string& Sub = "") {
        // Sub is joined on as it stands and so has to end with a slash. Day 3 of Letter.docx
        // becomes "Letter 24-05-03 0930.docx", the form BackupBaseName recognises; without the
        // stamp the file would count as the user's own.
        char Stamp[32];
        std::snprintf(Stamp, sizeof Stamp, " 24-05-%02d 0930", Day);
        const std::string Name = RemoveFileExt(ExtractFileName(Doc)) + Stamp + ExtractFileExt(Doc);
        std::filesystem::create_directories(Folder + Sub);
        const std::string Path = Folder + Sub + Name;
        test::WriteFile(Path, "backup");
        // The note keeps the full path of the document, which the file name lacks. It is what
        // tells backups of two documents with the same name in different folders apart.
        SetFileNote(Path, "origin", Doc);
        return Path;
    }
    std::string UserFile() {
        const std::string Path = Folder + "my notes.txt";
        test::WriteFile(Path, "mine");
        return Path;
    }
};

TEST_F(BackupFilesFixture, BackupNamesCarryTheStampOfTheLastWrite) {
    const std::string Doc = Scratch.File("Letter.docx");
    test::WriteFile(Doc, "x");
    SetLocalModifiedTime(Doc, 1999, 12, 31, 23, 59);
    EXPECT_EQ(BackupStamp(Doc), " 99-12-31 2359");
    EXPECT_EQ(ExtractFileName(MakeBackupName(Doc, Doc)), "Letter 99-12-31 2359.docx");
    EXPECT_EQ(BackupBaseName("Letter 99-12-31 2359.docx"), "Letter.docx");
    // An empty result means the name carries no stamp, so the file is not a backup.
    EXPECT_EQ(BackupBaseName("my notes.txt"), "");
}

TEST_F(BackupFilesFixture, LoweringTheLimitKeepsTheNewestOfEachDocument) {
    const std::string Mine = UserFile();
    std::vector<std::string> A, B;
    for (int Day = 1; Day <= 5; ++Day) A.push_back(Backup("/home/u/a/Letter.docx", Day));
    // A document of the same name elsewhere is a group of its own.
    for (int Day = 1; Day <= 4; ++Day) B.push_back(Backup("/home/u/b/Letter.docx", Day + 10));
    TBackupFilesForm F;
    Options.LoadSave.Backup_MaxFiles = 5;   // 10
    F.Load(Options.LoadSave);
    Answer({mrYes});
    // The argument is the position in the list and not the limit itself: position 2 stands for
    // three files.
    F.LimitChanged(2);   // 3
    EXPECT_EQ(F.Record.Backup_MaxFiles, 2);
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_EQ(Script->Questions[0].Text, "Quenvale is about to remove excess backup files.\rWould you like to proceed?");
    // Of A's five backups days 1 and 2 go, and of B's four only day 11. Grouped by file name
    // alone, the three newest would all be B's and A would lose everything.
    for (int I = 0; I < 5; ++I) EXPECT_EQ(FileExists(A[size_t(I)]), I >= 2) << I;
    for (int I = 0; I < 4; ++I) EXPECT_EQ(FileExists(B[size_t(I)]), I >= 1) << I;
    EXPECT_TRUE(FileExists(Mine));
    // Cancel puts the old limit back and deletes nothing.
    Answer({mrCancel});
    F.LimitChanged(0);
    EXPECT_EQ(F.Record.Backup_MaxFiles, 2);
    // The box must go back together with the record, or the dialog would show a limit that is not
    // in force.
    EXPECT_EQ(F.BackupFileNumLimitCmbBx->currentIndex(), 2);
    EXPECT_TRUE(FileExists(A[4]));
    // A higher limit is taken without a question.
    Answer({});
    F.LimitChanged(9);
    EXPECT_EQ(F.Record.Backup_MaxFiles, 9);
    EXPECT_TRUE(Script->Questions.empty());
}

TEST_F(BackupFilesFixture, ToggleDeletionsTakeOnlyBackups) {
    const std::string Mine = UserFile();
    // One backup lies in a sub-folder named after its document and the next directly in the backup
    // folder, so the deletion has to find both.
    const std::string InSub = Backup("/home/u/Report.rtf", 1, "Report.rtf/");
    Backup("/home/u/Report.rtf", 2);
    TBackupFilesForm F;
    F.Load(Options.LoadSave);
    EXPECT_TRUE(F.DelBtn->isEnabled());
    // Limit 1 with separate folders: everything is removed (after the question).
    F.Record.Flags |= 0x20;
    F.ShowRecord();
    EXPECT_TRUE(F.SepFldrChkBx->isChecked());
    Answer({mrYes});
    F.LimitChanged(0);
    EXPECT_EQ(Script->Questions[0].Text, "Toggling this option will remove all current backup files.\rWould you like to proceed?");
    EXPECT_FALSE(FileExists(InSub));
    // The sub-folder goes too once its backups are deleted.
    EXPECT_FALSE(FolderExists(Folder + "Report.rtf"));
    EXPECT_TRUE(FileExists(Mine));
    // With a limit of one backup per document the box for separate folders is not available; the
    // higher limit set next makes it so again.
    EXPECT_FALSE(F.SepFldrChkBx->isEnabled());
    // The sub-folder box asks only while the folder holds something.
    F.LimitChanged(3);
    const std::string Again = Backup("/home/u/Report.rtf", 3);
    Answer({mrCancel});
    F.SepFolderClicked(false);
    // After Cancel both the flag and the tick remain, although the call asked for the box to be
    // off.
    EXPECT_TRUE(F.Record.Flags & 0x20);
    EXPECT_TRUE(F.SepFldrChkBx->isChecked());
    Answer({mrYes});
    F.SepFolderClicked(false);
    EXPECT_FALSE(F.Record.Flags & 0x20);
    EXPECT_FALSE(FileExists(Again));
    EXPECT_TRUE(FileExists(Mine));
}

TEST_F(BackupFilesFixture, DeleteBackupFilesByDocument) {
    const std::string Mine = UserFile();
    const std::string A1 = Backup("/home/u/a/Letter.docx", 1);
    const std::string B1 = Backup("/home/u/b/Letter.docx", 2);
    // Not const, because the file is made a second time further down.
    std::string R1 = Backup("/home/u/Report.rtf", 3, "Report.rtf/");
    {
        TDelBackupFilesForm F;
        ASSERT_EQ(F.ChkLstBx->count(), 3);
        // Two documents of one name: each line names its folder.
        EXPECT_EQ(F.ChkLstBx->item(0)->text().toStdString(), "Letter.docx (/home/u/a/)");
        EXPECT_EQ(F.ChkLstBx->item(2)->text().toStdString(), "Report.rtf");
        // With nothing ticked, the button only brings up the message, and the dialog stays open
        // for another try.
        F.Buttons->Buttons[0]->Click();
        EXPECT_EQ(F.ModalResult(), mrNone);
        EXPECT_EQ(QuestionTexts().back(), "Please specify documents whose backup files you want to delete.");
        F.ChkLstBx->item(1)->setCheckState(Qt::Checked);
        F.ChkLstBx->item(2)->setCheckState(Qt::Checked);
        // The progress advances once per ticked line.
        std::vector<int64_t> Steps;
        int64_t Maximum = 0;
        TFeedbackHandlers Recorder;
        Recorder.BeginProgress = [&Maximum](int64_t Max, const std::string&) { Maximum = Max; };
        Recorder.ProgressPosition = [&Steps](int64_t Position) { Steps.push_back(Position); };
        // SetFeedbackHandlers hands back the handlers it replaces. They return right after the
        // click, since the recorder refers to locals of this block.
        const TFeedbackHandlers Saved = SetFeedbackHandlers(Recorder);
        F.Buttons->Buttons[0]->Click();
        SetFeedbackHandlers(Saved);
        EXPECT_EQ(Maximum, 2);
        EXPECT_EQ(Steps, (std::vector<int64_t>{1, 2}));
        EXPECT_FALSE(FileExists(R1));
        // The deletion has just been checked; the file is made again so that the second dialog
        // also has a backup in a sub-folder to remove.
        R1 = Backup("/home/u/Report.rtf", 3, "Report.rtf/");
        EXPECT_TRUE(FileExists(A1));
        EXPECT_FALSE(FileExists(B1));
        EXPECT_TRUE(FileExists(R1));
    }
    // Built only now, so that its list is read from what is left after the first round.
    TDelBackupFilesForm F;
    F.SelectAll();
    F.Buttons->Buttons[0]->Click();
    EXPECT_FALSE(FileExists(A1));
    EXPECT_FALSE(FileExists(R1));
    EXPECT_TRUE(FileExists(Mine));
    EXPECT_TRUE(FolderExists(Folder));
}

TEST_F(BackupFilesFixture, FolderChoiceRefusesARootAndMovesTheBackups) {
    const std::string Old = Backup("/home/u/Letter.docx", 1);
    const std::string Mine = UserFile();
    const std::string NewFolder = Scratch.Path() + "Elsewhere/";
    std::filesystem::create_directories(NewFolder);
    // The same name waits in the new folder: without "overwrite" it is not
    // copied, so the old one stays where it was.
    test::WriteFile(NewFolder + "my notes.txt", "theirs");
    TBackupFilesForm F;
    // The root is offered first and refused, after which the same click asks again and gets the
    // second folder. An empty list answers false, like a cancelled choice.
    std::vector<std::string> Offers = {"/", NewFolder};
    F.BrowseFolder = [&Offers](const std::string&, std::string& Folder) {
        if (Offers.empty()) return false;
        Folder = Offers.front();
        Offers.erase(Offers.begin());
        return true;
    };
    // Has to be set up before the click, because ChooseFolderClick opens this dialog and waits for
    // it.
    test::WhenShown<TChangeSysFolderFrm>([](TChangeSysFolderFrm* Ask) {
        EXPECT_FALSE(Ask->OverwriteChkBx->isEnabled());
        // Overwriting can be chosen only with this option. It is left unticked here, which is why
        // the file of the same name keeps its content.
        Ask->RadBtn3->setChecked(true);
        EXPECT_TRUE(Ask->OverwriteChkBx->isEnabled());
        Ask->Buttons->Buttons[0]->click();
    });
    F.ChooseFolderClick();
    ASSERT_FALSE(Script->Questions.empty());
    EXPECT_EQ(Script->Questions[0].Text, "Backups cannot be saved to a drive root. Please select another folder.");
    EXPECT_EQ(AddTrailingBackslash(GetBackupFolder()), NewFolder);
    EXPECT_TRUE(FileExists(NewFolder + ExtractFileName(Old)));
    EXPECT_FALSE(FileExists(Old));
    EXPECT_TRUE(FileExists(Mine));
    EXPECT_EQ(test::ReadFile(NewFolder + "my notes.txt"), "theirs");
    EXPECT_EQ(F.Buttons->Buttons[1]->text().toStdString(), "Close");
    // The box shows the folder without its final slash, so one is added for the comparison.
    EXPECT_EQ(F.LocatEdt->text().toStdString() + "/", NewFolder);
    // Close keeps the record like OK, since the move cannot be taken back.
    F.Buttons->Buttons[1]->Click();
    EXPECT_EQ(F.ModalResult(), mrOk);
    EXPECT_TRUE(IsFileSystemRoot("/"));
    EXPECT_FALSE(IsFileSystemRoot(NewFolder));
}

TEST_F(BackupFilesFixture, ControlsShowTheRecordAndRefuseABadSize) {
    TBackupFilesForm F;
    EXPECT_EQ(F.TimeDiffCmbBx->count(), 17);
    EXPECT_EQ(F.TimeDiffCmbBx->itemText(16).toStdString(), "24 hours");
    EXPECT_EQ(F.BackupFileNumLimitCmbBx->count(), 10);
    EXPECT_EQ(F.BackupFileNumLimitCmbBx->itemText(9).toStdString(), "Max");
    EXPECT_TRUE(F.SizeLbl->text().startsWith(QStringLiteral("Disk space currently used by the backups: ")));
    // The fixture's folder is still empty, so there is nothing to delete.
    EXPECT_FALSE(F.DelBtn->isEnabled());
    F.DoBackupChkBx->click();
    EXPECT_FALSE(F.Record.Flags & 0x10);
    EXPECT_FALSE(F.TimeDiffCmbBx->isEnabled());
    LineEditOf(F.MaxAmountUpDnEdt)->setText(QStringLiteral("0 MB"));
    F.Buttons->Buttons[0]->Click();
    EXPECT_EQ(F.ModalResult(), mrNone);
    // Changing the text is enough to update the record and the track bar; no button is pressed in
    // between.
    LineEditOf(F.MaxAmountUpDnEdt)->setText(QStringLiteral("1 MB"));
    EXPECT_EQ(F.Record.Backup_MaxAmount, 1);
    EXPECT_EQ(F.TrackBar->value(), 1);
    // The dialog works on this copy, and the cleared bit is expected in it after OK.
    TLoadSaveOptions Record = Options.LoadSave;
    test::WhenShown<TBackupFilesForm>([](TBackupFilesForm* Form) {
        Form->DoBackupChkBx->click();
        Form->Buttons->Buttons[0]->click();
    });
    EXPECT_TRUE(RunBackupFilesDialog(Record));
    EXPECT_FALSE(Record.Flags & 0x10);
}

} // namespace QV_FILE_NS
} // namespace qv
