// Backups (versions, minimum age, folder size) and safe copies.
#include "files/Backups.h"
#include "files/SaveCommands.h"
#include "foundation/Encrypt.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/FileCopy.h"
#include "platform/KeptFile.h"
#include "tests/TestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace qv {
namespace QV_FILE_NS {

using test::ReadFile;
using test::TextDoc;
using test::WriteFile;

using test::Has;

// 17 May 2024 09:31 as a local date-time.
constexpr double May17At0931 = 45429.0 + 571.0 / 1440.0;

// Gives each test its own folder and known backup options. The options, the backup folder and the
// state variable belong to the whole process, so SetUp remembers them and TearDown puts them back.
class Backups : public testing::Test {
protected:
    test::TDocumentFolder Folder;
    std::string BackupFolder;

    void SetUp() override {
        FSaved = Options.LoadSave;
        FSavedFolder = OptionsHolder().BackupFolder;
        BackupFolder = Folder.File("Backup/");
        OptionsHolder().BackupFolder = BackupFolder;
        // Bit 0x10 turns backups on; bit 0x20 would give each document a subfolder of its own.
        Options.LoadSave.Flags = uint16_t((Options.LoadSave.Flags | 0x10) & ~0x20);
        // The setting is not the plain number of versions: the tests below set 0 to keep one.
        Options.LoadSave.Backup_MaxFiles = 5;
        // The value selects a step rather than minutes: 2 stands for the five-minute minimum that
        // MinimumAgeBetweenBackups relies on.
        Options.LoadSave.Backup_MinDiff = 2;
        // Counted in units of 1048576 bytes, as the file size in FolderSizeLimit shows.
        Options.LoadSave.Backup_MaxAmount = 100;
        const char* State = std::getenv("XDG_STATE_HOME");
        // Copied into a string because the setenv below may invalidate the pointer from getenv.
        FSavedState = State ? State : "";
        // Remembered apart from the text, so that TearDown can tell a variable that was unset from
        // one that was empty.
        FHadState = State != nullptr;
        // State files then land in the test's folder instead of the user's own.
        setenv("XDG_STATE_HOME", Folder.File("state").c_str(), 1);
    }
    // The test framework calls this even when an assertion ended the test early, so the changed
    // options do not leak into the next test.
    void TearDown() override {
        Options.LoadSave = FSaved;
        OptionsHolder().BackupFolder = FSavedFolder;
        if (FHadState) setenv("XDG_STATE_HOME", FSavedState.c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
    }

    // A document file last written at the given time.
    std::string DocumentFile(const std::string& Name, double LastWrite, const std::string& Text = "text") {
        const std::string Path = Folder.File(Name);
        WriteFile(Path, Text);
        // Must follow the write, which would set the current time again. Backups take the stamp in
        // their name from this time, so the tests can foretell the names.
        EXPECT_TRUE(SetFileModifiedTime(Path, LastWrite));
        return Path;
    }
    // Returns paths relative to the backup folder, or nothing while that folder does not exist
    // yet. Sorting makes the result independent of the order in which the disk lists files.
    std::vector<std::string> BackupNames() {
        std::vector<std::string> Paths, Names;
        if (FolderExists(BackupFolder)) ListFilesInTree(BackupFolder, "*", Paths, false);
        // BackupFolder ends in a slash, so cutting off its length leaves no slash in front of the
        // name.
        for (const std::string& P : Paths) Names.push_back(P.substr(BackupFolder.size()));
        std::sort(Names.begin(), Names.end());
        return Names;
    }

private:
    TLoadSaveOptions FSaved;
    std::string FSavedFolder;
    std::string FSavedState;
    bool FHadState = false;
};

// The two functions are inverses apart from the folder: the stamp goes between name and extension,
// and taking it out gives the file name back. 571 minutes after midnight is 09:31, hence 0931.
TEST(BackupNames, StampAndBaseName) {
    EXPECT_EQ(BackupFileName("/docs/Letter.rtf", May17At0931), "Letter 24-05-17 0931.rtf");
    EXPECT_EQ(BackupBaseName("Letter 24-05-17 0931.rtf"), "Letter.rtf");
    EXPECT_EQ(BackupBaseName("My notes 99-12-31 2359"), "My notes");
    // Each name fails differently: no stamp, a letter among the digits, nothing before the stamp,
    // dots for hyphens. An empty answer means that the file is not a backup.
    for (const char* NotABackup : {"Letter.rtf", "Letter 24-05-1x 0931.rtf", " 24-05-17 0931.rtf", "Letter 24.05.17 0931.rtf"})
        EXPECT_EQ(BackupBaseName(NotABackup), "") << NotABackup;
}

// A true result means that the save may go on, not that a backup was made, so the folder has to be
// checked as well.
TEST_F(Backups, MinimumAgeBetweenBackups) {
    auto Doc = TextDoc("x");
    const std::string Path = DocumentFile("Letter.rtf", May17At0931);
    EXPECT_TRUE(MakeBackup(*Doc, Path, Path, false));
    EXPECT_EQ(BackupNames(), std::vector<std::string>{"Letter 24-05-17 0931.rtf"});
    // Two minutes later: within the 5-minute minimum, no second backup, and the save may go on.
    SetFileModifiedTime(Path, May17At0931 + 2.0 / 1440);
    EXPECT_TRUE(MakeBackup(*Doc, Path, Path, false));
    EXPECT_EQ(BackupNames().size(), 1u);
    // Ten minutes after the only backup, which is beyond the five-minute minimum, so a second one
    // appears, stamped 0941.
    SetFileModifiedTime(Path, May17At0931 + 10.0 / 1440);
    EXPECT_TRUE(MakeBackup(*Doc, Path, Path, false));
    EXPECT_EQ(BackupNames(), (std::vector<std::string>{"Letter 24-05-17 0931.rtf", "Letter 24-05-17 0941.rtf"}));
    // The copy is the file as it was.
    EXPECT_EQ(ReadFile(BackupFolder + "Letter 24-05-17 0941.rtf"), "text");
}

// Making one backup trims the whole folder: the older copy of Other goes although Letter is being
// saved. The text file has no stamp in its name and is left alone.
TEST_F(Backups, VersionLimitTrimsEveryDocumentButNothingElse) {
    Options.LoadSave.Backup_MaxFiles = 0;   // one version
    CreateFolderTree(BackupFolder);
    for (const char* Name : {"Other 24-01-01 1000.rtf", "Other 24-01-02 1000.rtf", "Letter 24-01-01 1000.rtf", "notes.txt"})     {
        WriteFile(BackupFolder + Name, "old");
        // All four files get the same time, so only the stamps in their names tell the two copies
        // of Other apart.
        SetFileModifiedTime(BackupFolder + Name, 45292.0);
    }
    auto Doc = TextDoc("x");
    const std::string Path = DocumentFile("Letter.rtf", May17At0931);
    EXPECT_TRUE(MakeBackup(*Doc, Path, Path, false));
    EXPECT_EQ(BackupNames(), (std::vector<std::string>{"Letter 24-05-17 0931.rtf", "Other 24-01-02 1000.rtf", "notes.txt"}));
}

TEST_F(Backups, DocumentsOfOneNameInTwoFoldersKeepTheirOwnBackups) {
    Options.LoadSave.Backup_MaxFiles = 0;   // one version each
    auto Doc = TextDoc("x");
    CreateFolderTree(Folder.File("a"));
    CreateFolderTree(Folder.File("b"));
    const std::string A = DocumentFile("a/notes.rtf", May17At0931, "notes in a");
    // The same file name in another folder, two minutes later: judged by name alone, it would
    // count as a version of the first document.
    const std::string B = DocumentFile("b/notes.rtf", May17At0931 + 2.0 / 1440, "notes in b");
    EXPECT_TRUE(MakeBackup(*Doc, A, A, false));
    // Two minutes later, within the minimum age of a's backups: b's first backup is
    // still made, and the version limit of one does not take a's away.
    EXPECT_TRUE(MakeBackup(*Doc, B, B, false));
    EXPECT_EQ(BackupNames(), (std::vector<std::string>{"notes 24-05-17 0931.rtf", "notes 24-05-17 0933.rtf"}));
    EXPECT_EQ(ReadFile(BackupFolder + "notes 24-05-17 0931.rtf"), "notes in a");
    EXPECT_EQ(ReadFile(BackupFolder + "notes 24-05-17 0933.rtf"), "notes in b");

    // The same minute: neither overwrites the other.
    SetFileModifiedTime(A, May17At0931 + 1);
    SetFileModifiedTime(B, May17At0931 + 1);
    EXPECT_TRUE(MakeBackup(*Doc, A, A, false));
    EXPECT_TRUE(MakeBackup(*Doc, B, B, false));
    // The document backed up second gets a number before the stamp. The limit of one version has
    // also removed the backups of the day before, each by its own document's newer one.
    EXPECT_EQ(BackupNames(), (std::vector<std::string>{"notes (2) 24-05-18 0931.rtf", "notes 24-05-18 0931.rtf"}));
    EXPECT_EQ(ReadFile(BackupFolder + "notes 24-05-18 0931.rtf"), "notes in a");
    EXPECT_EQ(ReadFile(BackupFolder + "notes (2) 24-05-18 0931.rtf"), "notes in b");
}

TEST_F(Backups, SeparateSubfolderPerDocument) {
    Options.LoadSave.Flags |= 0x20;
    auto Doc = TextDoc("x");
    const std::string Path = DocumentFile("Letter.rtf", May17At0931);
    EXPECT_TRUE(MakeBackup(*Doc, Path, Path, false));
    // The subfolder takes the full file name, extension included.
    EXPECT_EQ(BackupNames(), std::vector<std::string>{"Letter.rtf/Letter 24-05-17 0931.rtf"});
}

TEST_F(Backups, FolderSizeLimit) {
    CreateFolderTree(BackupFolder);
    const std::string Old = BackupFolder + "Old 24-01-01 1000.rtf";
    WriteFile(Old, "");
    // Exactly the limit of 100, so there is no room left for even a small new backup.
    std::filesystem::resize_file(Old, 100 * 1048576);   // sparse: no real disk space
    auto Doc = TextDoc("x");
    const std::string Path = DocumentFile("Letter.rtf", May17At0931);
    {
        // No: the limit grows by a fifth.
        TMessageBoxScript Script({mrNo});
        // Answering No still makes the backup: the copy stamped 24-05-17 in the last block comes
        // from this call.
        EXPECT_TRUE(MakeBackup(*Doc, Path, Path, false));
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_TRUE(Has(Script.Questions[0].Text, "Your backup folder has reached its size limit."));
        EXPECT_EQ(Script.Questions[0].OptionalId, 5);
        EXPECT_EQ(Options.LoadSave.Backup_MaxAmount, 120);
    }
    {
        // Cancel: no backup, and the save must not go on.
        Options.LoadSave.Backup_MaxAmount = 100;
        // A day later, so the minimum age does not skip the backup before the size matters.
        SetFileModifiedTime(Path, May17At0931 + 1);
        TMessageBoxScript Script({mrCancel});
        EXPECT_FALSE(MakeBackup(*Doc, Path, Path, false));
    }
    {
        // Yes: the oldest backups go until the new one fits.
        TMessageBoxScript Script({mrYes});
        EXPECT_TRUE(MakeBackup(*Doc, Path, Path, false));
        EXPECT_FALSE(FileExists(Old));
        // Removing the oldest file frees enough room, so the backup of 17 May stays. The one of 18
        // May is made only now, since Cancel made none.
        EXPECT_EQ(BackupNames(), (std::vector<std::string>{"Letter 24-05-17 0931.rtf", "Letter 24-05-18 0931.rtf"}));
    }
}

TEST_F(Backups, TooLongNameStopsTheSave) {
    auto Doc = TextDoc("x");
    // The name has 204 characters and the stamp would add 14 more: a space, eight for the date, a
    // space and four for the time.
    const std::string Path = DocumentFile(std::string(200, 'n') + ".rtf", May17At0931);
    TMessageBoxScript Script({mrOk});
    // Unlike a backup skipped for its age, one that cannot be made returns false, which holds the
    // save back.
    EXPECT_FALSE(MakeBackup(*Doc, Path, Path, false));
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_TRUE(Has(Script.Questions[0].Text, "because this filename is too long."));
    // With backups off the save goes on.
    Options.LoadSave.Flags &= uint16_t(~0x10);
    EXPECT_TRUE(MakeBackup(*Doc, Path, Path, false));
}

// The backup has to be taken before the file is overwritten. Its stamp is the time the old version
// was last written, not the time of this save.
TEST_F(Backups, SaveBacksUpThePreviousVersion) {
    const std::string Path = DocumentFile("Report.rtf", May17At0931, "previous version");
    auto Doc = TextDoc("new version");
    Doc->DocFileName = Path;
    Doc->Modified = 1;
    ASSERT_EQ(DocSave(*Doc), srSaved);
    EXPECT_TRUE(Has(ReadFile(Path), "new version"));
    EXPECT_EQ(ReadFile(BackupFolder + "Report 24-05-17 0931.rtf"), "previous version");
}

// The document's file was never written to disk, so the text in the backup can only come from the
// document in memory.
TEST_F(Backups, BackupCommandWorksWithTheOptionOff) {
    Options.LoadSave.Flags &= uint16_t(~0x10);
    auto Doc = TextDoc("current text");
    Doc->DocFileName = Folder.File("Unsaved.rtf");
    EXPECT_TRUE(BackupDocumentNow(*Doc, true));
    const std::vector<std::string> Names = BackupNames();
    ASSERT_EQ(Names.size(), 1u);
    // The stamp is not known beforehand, so the test takes it off and compares the rest of the
    // name.
    EXPECT_EQ(BackupBaseName(Names[0]), "Unsaved.rtf");
    EXPECT_TRUE(Has(ReadFile(BackupFolder + Names[0]), "current text"));
}

TEST_F(Backups, SafeCopyWhileEditingIsOfferedAfterACrash) {
    auto Doc = TextDoc("unsaved work");
    Doc->DocFileName = Folder.File("Work.rtf");
    // Nothing changed: no safe copy.
    MakeSafeCopy(*Doc);
    EXPECT_FALSE(Doc->FileState.HasSafeCopy);

    Doc->Modified = 1;
    // The changed mark alone does not stand for new work here: the switch tells that the latest
    // changes are in no safe copy yet, and making one clears it.
    Doc->SetSwitch(dsNeedsSafeCopy, true);
    MakeSafeCopy(*Doc);
    ASSERT_TRUE(Doc->FileState.HasSafeCopy);
    const std::string Copy = Doc->FileState.SafeCopyPath;
    EXPECT_EQ(ExtractFileExt(Copy), ".qsc");
    const std::string Rtf = ReadFile(Copy);
    // The document's name and format travel inside the copy, in groups marked as optional, which
    // RTF readers skip when they do not know them.
    EXPECT_TRUE(Has(Rtf, "{\\*\\autosavedorigname " + Folder.File("Work.rtf") + "}")) << Rtf;
    EXPECT_TRUE(Has(Rtf, "{\\*\\autosavedorigfmt RTF}"));
    EXPECT_TRUE(Has(Rtf, "unsaved work"));
    EXPECT_FALSE(Doc->Switch(dsNeedsSafeCopy));
    // A safe copy is no save: the document keeps its name and stays changed.
    EXPECT_EQ(Doc->DocFileName, Folder.File("Work.rtf"));
    EXPECT_TRUE(Doc->Modified);

    // While the program holds it, no other copy offers it.
    EXPECT_TRUE(FindLeftSafeCopies().empty());
    // A crash: the holder is gone.
    Doc->SafeCopyFile.reset();
    // The file object held by the document is what marks the copy as in use. Dropping it without
    // DeleteSafeCopy leaves the file on disk with no holder, as a crash would.
    EXPECT_EQ(FindLeftSafeCopies(), std::vector<std::string>{Copy});
    {
        TMessageBoxScript Script({mrYes});
        // Yes returns the paths to restore and leaves the files in place, so the next block can
        // offer the same copy again.
        EXPECT_EQ(OfferSafeCopies(), std::vector<std::string>{Copy});
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Quenvale has found Safe Copies (1). Restore documents?");
    }
    {
        TMessageBoxScript Script({mrNo});
        // No returns nothing to restore and deletes the copy.
        EXPECT_TRUE(OfferSafeCopies().empty());
        EXPECT_FALSE(FileExists(Copy));
    }
}

// Every save that leaves the document unchanged takes its safe copy away (a
// crash afterwards must not offer the old text); a copy under another name
// leaves the document changed, and its safe copy stays.
TEST_F(Backups, EverySaveOfTheDocumentItselfDeletesTheSafeCopy) {
    // Backups are off so that the saves below deal with the safe copy alone.
    Options.LoadSave.Flags &= uint16_t(~0x10);
    const auto SavedDialog = SaveServices().RunSaveDialog;
    struct TCase {
        // Also serves as the trace text and as the name that the dialog returns.
        const char* Way;
        std::function<int32_t(TDoc&)> Save;
        bool CopyStays;
    };
    const std::vector<TCase> Cases = {
        {"Save", [](TDoc& Doc) { return DocSave(Doc); }, false},
        {"Save As", [&](TDoc& Doc) { return DocSaveAs(Doc, Folder.File("Renamed.rtf"), false); }, false},
        {"Save As with its dialog", [&](TDoc& Doc) { return DocSaveAs(Doc, Folder.File("Chosen.rtf"), true); }, false},
        {"Save Copy As", [](TDoc& Doc) { return DocSaveCopyAs(Doc); }, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Way);
        // Answers the dialog with a file named after the case, whatever name was proposed. It is
        // set anew each round because the name depends on Case.
        SaveServices().RunSaveDialog = [&](TSaveDialogRequest& Request) {
            Request.FileName = Folder.File(std::string(Case.Way) + ".rtf");
            return true;
        };
        auto Doc = TextDoc("work");
        Doc->DocFileName = DocumentFile("Kept.rtf", May17At0931);
        Doc->Modified = 1;
        Doc->SetSwitch(dsNeedsSafeCopy, true);
        MakeSafeCopy(*Doc);
        // The path is copied out because the save may drop the safe copy, and the file is still
        // looked up afterwards.
        const std::string Copy = Doc->FileState.SafeCopyPath;
        ASSERT_TRUE(FileExists(Copy));
        EXPECT_EQ(Case.Save(*Doc), srSaved);
        // File, document state and changed mark must agree: either the save settled the document
        // and all three are cleared, or all three remain.
        EXPECT_EQ(FileExists(Copy), Case.CopyStays);
        EXPECT_EQ(bool(Doc->FileState.HasSafeCopy), Case.CopyStays);
        EXPECT_EQ(bool(Doc->Modified), Case.CopyStays);
        // Only Save Copy As gets here with a safe copy; it is removed so that the next round
        // starts without one.
        if (Doc->FileState.HasSafeCopy) DeleteSafeCopy(*Doc);
    }
    SaveServices().RunSaveDialog = SavedDialog;
}

// The last copy before the program ends by a failure: only for what no safe
// copy holds, into a folder of its own, restorable with the document's name.
TEST_F(Backups, EmergencyCopiesHoldWhatTheSafeCopiesLack) {
    // The four cover the cases: nothing changed, changes fully in a safe copy, changes made since
    // the safe copy, and changes with no safe copy at all.
    auto Unchanged = TextDoc("as saved");
    auto Current = TextDoc("in its safe copy");
    auto Newer = TextDoc("typed after the safe copy");
    auto Never = TextDoc("never safeguarded");
    const std::vector<TDoc*> Docs = {Unchanged.get(), Current.get(), Newer.get(), Never.get()};
    for (size_t I = 0; I < Docs.size(); ++I) Docs[I]->DocFileName = Folder.File("Doc" + std::to_string(I) + ".rtf");
    for (TDoc* Doc : {Current.get(), Newer.get(), Never.get()}) Doc->Modified = 1;
    for (TDoc* Doc : {Current.get(), Newer.get()}) {
        Doc->SetSwitch(dsNeedsSafeCopy, true);
        MakeSafeCopy(*Doc);
        ASSERT_TRUE(Doc->FileState.HasSafeCopy);
    }
    // Setting the switch again after MakeSafeCopy stands for further typing: the safe copy exists
    // but is out of date.
    Newer->SetSwitch(dsNeedsSafeCopy, true);
    Never->SetSwitch(dsNeedsSafeCopy, true);

    std::vector<bool> Written;
    for (TDoc* Doc : Docs) Written.push_back(WriteEmergencyCopy(*Doc));
    // Only the two documents whose switch is set get a copy; Current is changed as well, but its
    // safe copy already holds everything.
    EXPECT_EQ(Written, (std::vector<bool>{false, false, true, true}));
    // Nothing of the documents changed.
    EXPECT_TRUE(Newer->Switch(dsNeedsSafeCopy));
    EXPECT_TRUE(Newer->Modified);
    EXPECT_FALSE(Never->FileState.HasSafeCopy);

    // A crash: the holders are gone. The safe copies come first, the emergency
    // copies last, so the newest work is restored last.
    for (TDoc* Doc : Docs) Doc->SafeCopyFile.reset();
    const std::vector<std::string> Found = FindLeftSafeCopies();
    // Two safe copies and two emergency copies. Newer has one of each, and its older text comes
    // first.
    ASSERT_EQ(Found.size(), 4u);
    // Searching backwards from position 0 can only match at the start, so a result of 0 means that
    // the path begins with this folder.
    EXPECT_EQ(Found[0].rfind(SafeCopyFolder(), 0), 0u);
    EXPECT_EQ(Found[2].rfind(EmergencyCopyFolder(), 0), 0u);
    EXPECT_EQ(Found[3].rfind(EmergencyCopyFolder(), 0), 0u);
    // The order of the two emergency copies is left open, so their texts are joined before
    // searching.
    std::string Emergency = ReadFile(Found[2]) + ReadFile(Found[3]);
    EXPECT_TRUE(Has(Emergency, "typed after the safe copy"));
    EXPECT_TRUE(Has(Emergency, "never safeguarded"));
    EXPECT_TRUE(Has(Emergency, "{\\*\\autosavedorigname " + Newer->DocFileName + "}")) << Emergency;
    for (const std::string& Path : Found) std::remove(Path.c_str());
}

TEST_F(Backups, EmergencyCopyOfAnEncryptedDocumentIsEncrypted) {
    auto Doc = TextDoc("secret work");
    Doc->FormatId = dfEncrypted;
    // The document holds its password in encrypted form, so it has to go through EncryptText
    // first.
    Doc->FileState.Password = EncryptionManager().EncryptText("key");
    Doc->Modified = 1;
    Doc->SetSwitch(dsNeedsSafeCopy, true);
    ASSERT_TRUE(WriteEmergencyCopy(*Doc));
    const std::vector<std::string> Found = FindLeftSafeCopies();
    ASSERT_EQ(Found.size(), 1u);
    const std::string Copy = ReadFile(Found[0]);
    EXPECT_FALSE(Has(Copy, "secret"));
    // Checked before decrypting: the copy must open with the document's own password, or the user
    // could not restore it.
    ASSERT_TRUE(CheckDocumentPassword(Copy.data(), Copy.size(), "key"));
    EXPECT_TRUE(Has(DecryptDocument(Copy.data(), Copy.size(), "key"), "secret work"));
    std::remove(Found[0].c_str());
}

// Once a failure ends the program, closing the documents on the way out leaves
// their safe copies for the next start.
TEST_F(Backups, SafeCopiesKeptOnDiskSurviveTheirDocument) {
    auto Doc = TextDoc("work");
    Doc->Modified = 1;
    Doc->SetSwitch(dsNeedsSafeCopy, true);
    MakeSafeCopy(*Doc);
    // Read before DeleteSafeCopy, after which the document no longer has a safe copy.
    const std::string Copy = Doc->FileState.SafeCopyPath;
    // Takes no document, so it works for the whole program and has to be switched off again below,
    // or DeleteSafeCopy would leave files behind in other tests.
    KeepSafeCopiesOnDisk(true);
    DeleteSafeCopy(*Doc);
    KeepSafeCopiesOnDisk(false);
    // The document lets go of its copy as usual and only the file remains. FindLeftSafeCopies
    // lists it, which shows that nothing holds it any more.
    EXPECT_FALSE(Doc->FileState.HasSafeCopy);
    EXPECT_TRUE(FileExists(Copy));
    EXPECT_EQ(FindLeftSafeCopies(), std::vector<std::string>{Copy});
    std::remove(Copy.c_str());
}

// Covers the regular safe copy, which MakeSafeCopy writes while the document is open; like the
// emergency copy, it must not show the text in the clear.
TEST_F(Backups, SafeCopyOfAnEncryptedDocumentIsEncrypted) {
    auto Doc = TextDoc("secret work");
    Doc->FormatId = dfEncrypted;
    Doc->FileState.Password = EncryptionManager().EncryptText("key");
    Doc->Modified = 1;
    Doc->SetSwitch(dsNeedsSafeCopy, true);
    MakeSafeCopy(*Doc);
    const std::string Copy = ReadFile(Doc->FileState.SafeCopyPath);
    EXPECT_FALSE(Has(Copy, "secret"));
    EXPECT_TRUE(CheckDocumentPassword(Copy.data(), Copy.size(), "key"));
    DeleteSafeCopy(*Doc);
}

} // namespace
} // namespace qv
