/*
 * Checks the folder, temporary file, tree and path helpers against a real file system. The fixture
 * points HOME and the XDG and TMPDIR variables into a scratch folder, then drops the cached data
 * folders so that they are worked out anew. PortableMode and ProgramFolder are globals that change
 * where data goes, so a change to them also needs ResetDataFolders. Other tests cover texts for
 * sizes, menus and GUIDs, and the mapping from a path to its volume.
 */
#include "foundation/Files.h"

#include "foundation/Constants.h"
#include "foundation/Options.h"
#include "platform/Folders.h"
#include "tests/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <cctype>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace QV_FILE_NS {

class FilesTest : public testing::Test {
protected:
    test::TScratchFolder Home;
    void SetUp() override {
        setenv("HOME", Home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Home.Path() + "config").c_str(), 1);
        setenv("TMPDIR", (Home.Path() + "tmp").c_str(), 1);
        // With this variable unset, the data folder falls back to .local/share under the scratch
        // HOME.
        unsetenv("XDG_DATA_HOME");
        fs::create_directories(Home.Path() + "tmp");
        PortableMode = false;
        // Has to follow the changes above, or folders remembered from an earlier test would still
        // be returned.
        ResetDataFolders();
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        PortableMode = false;
        ProgramFolder.clear();
        ResetDataFolders();
    }
    static mode_t ModeOf(const std::string& Path) {
        // Zeroed first, so a path that lstat can't examine gives mode 0 and fails the comparison,
        // not a random value.
        struct stat St {};
        lstat(Path.c_str(), &St);
        return St.st_mode & 0777;
    }
};

TEST_F(FilesTest, DataFoldersOfAnInstalledCopy) {
    fs::create_directories(Home.File("config"));
    // The documents folder is taken from the desktop's own settings, with $HOME expanded. The name
    // Papers proves that the file was read, since the default would be Documents.
    test::WriteFile(Home.File("config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(GetDataFolder(4), Home.Path() + "Papers/Quenvale/");
    EXPECT_EQ(GetDataFolder(5), Home.Path() + "Papers/Quenvale/Spellcheck/");
    EXPECT_EQ(GetDataFolder(3), Home.Path() + ".local/share/Quenvale/");
    EXPECT_EQ(GetDataFolder(1), Home.Path() + ".local/share/Quenvale/Shared/Hidden/");
    for (int Kind = 0; Kind <= 5; ++Kind) {
        // Asking for a folder also creates it, with access for its owner only. Nothing in this
        // test made these folders beforehand.
        EXPECT_TRUE(FolderExists(GetDataFolder(Kind))) << Kind;
        EXPECT_EQ(ModeOf(GetDataFolder(Kind)), 0700u) << Kind;
    }
    EXPECT_EQ(GetDataFolder(6), "");
}

TEST_F(FilesTest, APortableCopyKeepsEverythingBesideItself) {
    ProgramFolder = Home.Path() + "stick/Quenvale/";
    fs::create_directories(ProgramFolder);
    PortableMode = true;
    ResetDataFolders();
    // The separate folders of an installed copy fall together into the program's own folder here.
    for (int Kind : {0, 3, 4}) EXPECT_EQ(GetDataFolder(Kind), ProgramFolder);
    EXPECT_EQ(GetTempFolder(), ProgramFolder + "Temp/");
    EXPECT_EQ(DefaultTableFileName(), ProgramFolder + "Default Table.rtf");
    // A bare name is placed in the data folder, while an absolute path is returned unchanged.
    EXPECT_EQ(ResolveDataFileName("Quenvale.ini"), ProgramFolder + "Quenvale.ini");
    EXPECT_EQ(ResolveDataFileName("/etc/x.ini"), "/etc/x.ini");
}

// Counts the calls of CountingQuery, which shows whether an answer came from the cache. It is a
// global because the query is a plain function and can't capture a local.
int RemovableQueries = 0;
bool CountingQuery(const std::string& Drive) {
    ++RemovableQueries;
    return Drive.find("stick") != std::string::npos;
}

TEST_F(FilesTest, PortableModeFromTheVolumeOrTheSettingsFile) {
    SetRemovableDriveQuery(CountingQuery);
    RemovableQueries = 0;
    std::string Installed = Home.Path() + "installed/";
    fs::create_directories(Installed);
    EXPECT_FALSE(DetectPortableMode(Installed));
    EXPECT_FALSE(IsRemovableDrive(Installed + "x"));
    EXPECT_EQ(RemovableQueries, 1);   // the answer for the volume is kept
    // An empty settings file is enough: its presence beside the program switches portable mode on,
    // although the volume is not removable.
    test::WriteFile(Installed + "Quenvale.ini", "");
    EXPECT_TRUE(DetectPortableMode(Installed));
    SetRemovableDriveQuery(nullptr);
    EXPECT_FALSE(DetectPortableMode(""));
}

TEST_F(FilesTest, TemporaryFilesLiveInAPrivateFolder) {
    std::string Temp = GetTempFolder();
    // The user's number in the name keeps the folders of several users apart in a shared temporary
    // folder.
    EXPECT_EQ(Temp, Home.Path() + "tmp/Quenvale-" + std::to_string(getuid()) + "/");
    EXPECT_EQ(ModeOf(Temp), 0700u);

    std::string First = MakeTempFileName(".tmp");
    ASSERT_EQ(First.rfind(Temp + "~Qvl", 0), 0u);
    ASSERT_EQ(First.substr(First.size() - 4), ".tmp");
    // The offset skips the four characters "~Qvl", and stoi stops at the dot. Other tests in the
    // same process may have used up numbers, so the checks below count from N and not from a fixed
    // start.
    int N = std::stoi(First.substr(Temp.size() + 4));
    EXPECT_TRUE(FileExists(First));   // taken at once, so nobody else can have it
    EXPECT_EQ(ModeOf(First), 0600u);
    fs::remove(First);
    // The number only grows, also when a name was given up; taken names are skipped.
    test::WriteFile(Temp + "~Qvl" + std::to_string(N + 2) + ".qsc", "");
    EXPECT_EQ(MakeTempFileNameExt(1), Temp + "~Qvl" + std::to_string(N + 1) + ".qsc");
    EXPECT_EQ(MakeTempFileNameExt(1), Temp + "~Qvl" + std::to_string(N + 3) + ".qsc");
    EXPECT_EQ(MakeTempFileNamePlain(".bmp"), Temp + "Qvl" + std::to_string(N + 4) + ".bmp");

    std::string Folder = CreateTempFolder();
    // Temporary folders are numbered apart from the files and start at 0.
    EXPECT_EQ(Folder, Temp + "~Qvl0/");
    EXPECT_EQ(CreateTempFolder(), Temp + "~Qvl1/");
    EXPECT_TRUE(CanUseTempFile("probe.txt"));
    // The probe writes a file to find out whether it can, and must not leave it behind.
    EXPECT_FALSE(FileExists(Temp + "probe.txt"));
}

TEST_F(FilesTest, AForeignFolderUnderOurNameIsNotUsed) {
    std::string Base = Home.Path() + "shared/";
    fs::create_directories(Base + "elsewhere");
    // The expected name already exists, but as a link to another folder. Files put there would
    // land outside the private folder, so a different one has to be made.
    fs::create_directory_symlink(Base + "elsewhere", Base + "Quenvale-" + std::to_string(getuid()));
    std::string Folder = MakePrivateFolderIn(Base);
    ASSERT_FALSE(Folder.empty());
    EXPECT_EQ(Folder.find(Base + "elsewhere"), std::string::npos);
    EXPECT_NE(Folder, Base + "Quenvale-" + std::to_string(getuid()) + "/");
    EXPECT_EQ(ModeOf(Folder), 0700u);
}

TEST_F(FilesTest, TemporaryFilesAreClearedOnlyWhenNoOtherCopyRuns) {
    std::string Temp = GetTempFolder();
    test::WriteFile(Temp + "~Qvl77.tmp", "x");
    fs::create_directories(Temp + "~Qvl9/inner");
    test::WriteFile(Temp + "keep.txt", "x");
    // This file lacks the "~Qvl" prefix and is still removed below, while keep.txt shows that
    // other unknown names stay.
    test::WriteFile(Temp + "Quenvale Word Processor Setup.exe", "x");

    // Holding the shared lock plays the part of a second running copy, whose temporary files must
    // survive the cleanup.
    int OtherCopy = AcquireSharedFileLock(Temp + ".running");
    DeleteTempFiles();
    EXPECT_TRUE(FileExists(Temp + "~Qvl77.tmp"));
    // Closing the descriptor gives the lock up, so the next call finds no other copy.
    close(OtherCopy);

    DeleteTempFiles();
    EXPECT_FALSE(FileExists(Temp + "~Qvl77.tmp"));
    EXPECT_FALSE(FolderExists(Temp + "~Qvl9"));
    EXPECT_FALSE(FileExists(Temp + "Quenvale Word Processor Setup.exe"));
    EXPECT_TRUE(FileExists(Temp + "keep.txt"));
}

TEST_F(FilesTest, FolderTreesAreCreatedListedAndMeasured) {
    std::string Top = Home.Path() + "tree/";
    ASSERT_TRUE(CreateFolderTree(Top + "a/b/c"));   // three missing levels
    EXPECT_TRUE(IsFolderEmpty(Top + "a/b/c"));
    // A folder that does not exist counts as empty, so this result does not prove that the folder
    // is there.
    EXPECT_TRUE(IsFolderEmpty(Top + "missing"));
    test::WriteFile(Top + "z.rtf", "12345");
    test::WriteFile(Top + "a/y.txt", "1");
    test::WriteFile(Top + "a/b/x.rtf", "");
    fs::create_directories(Top + "e");
    fs::create_directory_symlink(Top, Top + "a/loop");   // a link back up is not followed

    std::vector<std::string> Files;
    ListFilesInTree(Top, "*.rtf", Files, true);
    // The last argument adds empty folders to the result, with a trailing slash and regardless of
    // the mask. Only a/b/c and e are empty, and y.txt is left out by the mask.
    EXPECT_EQ(Files, std::vector<std::string>({Top + "a/b/c/", Top + "a/b/x.rtf", Top + "e/", Top + "z.rtf"}));
    Files.clear();
    ListFilesInTree(Top, "*.*", Files, false);
    // The four are x.rtf, y.txt, z.rtf and the link. The pattern *.* also matches the name "loop",
    // which has no dot.
    EXPECT_EQ(Files.size(), 4u);   // the link is listed as an entry, never walked into
    std::vector<std::string> Entries;
    ListTreeEntries(Top + "a", Entries);
    // Folders end in a slash and come before their contents. The link has no slash, which marks it
    // as an entry that is not walked into.
    EXPECT_EQ(Entries, std::vector<std::string>({Top + "a/b/", Top + "a/b/c/", Top + "a/b/x.rtf", Top + "a/loop",
                                                 Top + "a/y.txt"}));
    int64_t Cluster = ClusterSize(Top);
    EXPECT_EQ(FolderSizeOnDisk(Top), 2 * Cluster);   // two non-empty files, one cluster each
    EXPECT_EQ(FileSizeOnDisk(Top + "z.rtf"), Cluster);
    EXPECT_EQ(GetFileSizeByName(Top + "z.rtf"), 5);
    // A missing file gives -1, which keeps it apart from an empty one with size 0.
    EXPECT_EQ(GetFileSizeByName(Top + "none"), -1);

    RemoveEmptySubfolders(Top);
    EXPECT_FALSE(FolderExists(Top + "e"));
    EXPECT_TRUE(FolderExists(Top + "a"));
    // The link inside a points back to Top. Following it would delete z.rtf and the rest of the
    // tree, so the link itself has to be removed.
    DeleteFolderTree(Top + "a");
    EXPECT_FALSE(FolderExists(Top + "a"));
    EXPECT_TRUE(FileExists(Top + "z.rtf"));   // the link did not take its target along
}

TEST_F(FilesTest, MovingATreeNeverLosesAFileThatCouldNotBeCopied) {
    std::string From = Home.Path() + "from/", To = Home.Path() + "to/";
    fs::create_directories(From + "sub");
    fs::create_directories(To + "sub");
    test::WriteFile(From + "new.rtf", "new");
    test::WriteFile(From + "sub/both.rtf", "source version");
    test::WriteFile(To + "sub/both.rtf", "target version");

    // The third argument allows overwriting and the fourth removes the source. False does not mean
    // that nothing happened: new.rtf has been moved, and only the file with an existing target
    // stayed behind.
    EXPECT_FALSE(CopyOrMoveTree(From, To, false, true));   // one file could not be copied
    EXPECT_EQ(test::ReadFile(To + "new.rtf"), "new");
    EXPECT_FALSE(FileExists(From + "new.rtf"));
    EXPECT_EQ(test::ReadFile(To + "sub/both.rtf"), "target version");
    EXPECT_EQ(test::ReadFile(From + "sub/both.rtf"), "source version");

    // A second run with overwriting finishes the move, and the emptied source subfolder goes too.
    EXPECT_TRUE(CopyOrMoveTree(From, To, true, true));
    EXPECT_EQ(test::ReadFile(To + "sub/both.rtf"), "source version");
    EXPECT_FALSE(FolderExists(From + "sub"));

    test::WriteFile(From + "c.rtf", "c");
    EXPECT_TRUE(CopyFolderContents(From, To));
    EXPECT_TRUE(FileExists(From + "c.rtf"));
    EXPECT_EQ(test::ReadFile(To + "c.rtf"), "c");
    // Copying a folder into its own subfolder would keep finding the files it had just made, so it
    // is refused.
    EXPECT_FALSE(CopyOrMoveTree(From, From + "inside/", true, false));   // into itself
}

TEST_F(FilesTest, ComparingFileContents) {
    test::WriteFile(Home.File("a"), "abcdef");
    test::WriteFile(Home.File("b"), "abcdef");
    test::WriteFile(Home.File("long"), "abcdefgh");
    test::WriteFile(Home.File("short"), "abc");
    EXPECT_TRUE(SameFileContents(Home.File("a"), Home.File("b")));
    // The order of arguments matters: the length of the first file decides how much is compared.
    // The six bytes of "a" match the start of "long", while SameFileContents also wants equal
    // lengths.
    EXPECT_TRUE(SameFileBytes(Home.File("a"), Home.File("long")));
    EXPECT_FALSE(SameFileContents(Home.File("a"), Home.File("long")));
    EXPECT_FALSE(SameFileBytes(Home.File("a"), Home.File("short")));   // never reads past the shorter file
    EXPECT_FALSE(SameFileBytes(Home.File("a"), Home.File("none")));
    SaveTextToFile(Home.File("t"), "text");
    EXPECT_EQ(test::ReadFile(Home.File("t")), "text");
}

TEST(FileSizes, DisplayTexts) {
    // Up to 65534 bytes the exact count is shown. 65535 / 1024 is 63.999 and rounds to 64 KB, and
    // 1288490189 / 1048576 gives 1 228.80 MB. One byte over two megabytes is shown in KB, not as a
    // whole MB. Thousands are separated by a blank.
    struct {
        int64_t Bytes;
        const char* Text;
    } Cases[] = {{12345, "12 345 bytes"},     {65535, "64 KB"},     {3145728, "3 MB"},
                 {2097153, "2 048 KB"},       {16777216, "16.00 MB"}, {0, "0 bytes"},
                 {1288490189, "1 228.80 MB"}, {65534, "65 534 bytes"}};
    for (const auto& C : Cases) EXPECT_EQ(FormatFileSize(C.Bytes), C.Text) << C.Bytes;
}

TEST(FileTimes, SecondsAndTwoSecondSteps) {
    EXPECT_EQ(DateTimeToSeconds(0.0), int64_t(693594) * 86400);
    // Day 0 already stands for 693594 days of 86400 seconds. The half day adds 43200 seconds.
    EXPECT_EQ(DateTimeToSeconds(45413.5), int64_t(45413 + 693594) * 86400 + 43200);
    test::TScratchFolder Dir;
    test::WriteFile(Dir.File("f"), "x");
    TDateTime Before = NowLocal();
    TDateTime Modified = GetFileModifiedTime(Dir.File("f"));
    EXPECT_LE(Modified, Before + 1e-9);
    // File times are brought to an even number of seconds, which can move them back by almost two.
    // The margin of five seconds covers that and a slow write.
    EXPECT_GT(Modified, Before - 5.0 / 86400);
    EXPECT_EQ(DateTimeToSeconds(Modified) % 2, 0);
    // A missing file is not reported as an error here: the result is the current time.
    TDateTime Missing = GetFileCreatedTime(Dir.File("none"));
    EXPECT_NEAR(Missing, NowLocal(), 5.0 / 86400);
}

TEST(PathTexts, NamesCaptionsAndFolders) {
    EXPECT_EQ(RemoveFileExt("/a.b/c.rtf"), "/a.b/c");
    // The dot belongs to the folder name, so there is no extension to remove.
    EXPECT_EQ(RemoveFileExt("/a.b/c"), "/a.b/c");
    EXPECT_EQ(RemoveFileNameChars("a\"*/:<>?\\|b\xE9"), "ab\xE9");
    EXPECT_EQ(MenuCaptionText("-"), "- ");
    // Each ampersand is doubled, so three become six. Menus take a single one as the mark of a
    // shortcut letter and show a doubled one as a plain character.
    EXPECT_EQ(MenuCaptionText("Save && &Close"), "Save &&&& &&Close");
    std::vector<std::string> Parts;
    SplitPathIntoFolders("Work/Letters/2024/", Parts);
    EXPECT_EQ(Parts, std::vector<std::string>({"Work", "Letters", "2024"}));
    // An absolute path gives no parts, and the three parts from the call above must be gone as
    // well.
    SplitPathIntoFolders("/abs/", Parts);
    EXPECT_TRUE(Parts.empty());
    EXPECT_TRUE(SameTextIgnoreCase("Normal.RTF", "normal.rtf"));
    EXPECT_FALSE(SameTextIgnoreCase("a", "b"));
    // Both sides go through the function, so the check holds whatever form it gives /tmp. The
    // trailing slash is kept.
    EXPECT_EQ(ShellNormalizePath("/tmp/../tmp/./x/"), ShellNormalizePath("/tmp") + "/x/");
}

TEST(PathTexts, PushAndPopTheCurrentFolder) {
    test::TScratchFolder Dir;
    std::string Before = GetCurrentFolder();
    PushCurrentFolder();
    fs::current_path(Dir.Path());
    // Has to run before Dir is deleted, because the process would otherwise be left in a folder
    // that no longer exists.
    PopCurrentFolder();
    EXPECT_EQ(GetCurrentFolder(), Before);
    PopCurrentFolder();   // nothing saved: nothing happens
    EXPECT_EQ(GetCurrentFolder(), Before);
}

TEST(PathTexts, ShortenedForMenus) {
    // Ten units per character, so a width of 300 has room for 30 characters.
    auto Width = [](const std::string& S) { return int(S.size()) * 10; };
    Options.General.Flags = 0x08;   // full paths
    std::string Long = "/home/ada/projects/2024/letters/insurance/claim.rtf";
    std::string Short = ShortenPathToWidth(Long, Width, 300);
    // This is 29 characters, or 290 units. Keeping "letters/" too would add 80 and pass the limit,
    // so the folders nearest to the file are kept as far as they fit.
    EXPECT_EQ(Short, "/home/.../insurance/claim.rtf");
    EXPECT_LE(Width(Short), 300);
    EXPECT_EQ(ShortenPathToWidth(Long, Width, 1000), Long);
    // A file name of ten characters is never cut, even when it does not fit.
    EXPECT_EQ(ShortenPathToWidth("/a/b/c/abcdef.rtf", Width, 50), "/.../abcdef.rtf");
    // The limit is 20 characters. The shortened folder part "/.../" takes 5 and leaves 15, but the
    // name has 25, so the name is cut as well and keeps its extension.
    std::string Cut = ShortenPathToWidth("/x/a-very-long-file-name.rtf", Width, 200);
    EXPECT_LE(Width(Cut), 200);
    EXPECT_EQ(Cut.substr(0, 5), "/.../");
    EXPECT_NE(Cut.find("..."), std::string::npos);
    EXPECT_EQ(Cut.substr(Cut.size() - 3), "rtf");
    // The bit 0x08 is clear in 0x25, so the name alone is shown. A path ending in a slash has no
    // file name and stays whole.
    Options.General.Flags = 0x25;   // file names only, but folders stay whole paths
    EXPECT_EQ(ShortenPathToWidth(Long, Width, 1000), "claim.rtf");
    EXPECT_EQ(ShortenPathToWidth("/home/ada/", Width, 1000), "/home/ada/");
}

TEST_F(FilesTest, DesktopFoldersByTheirOldNumbers) {
    // No user-dirs.dirs exists in this test, so the default names under HOME apply. Unknown
    // numbers give an empty text, as 999 does below.
    EXPECT_EQ(GetShellFolderPath(5), Home.Path() + "Documents/");
    EXPECT_EQ(GetShellFolderPath(16), Home.Path() + "Desktop/");
    EXPECT_EQ(GetShellFolderPath(26), Home.Path() + ".local/share/");
    EXPECT_TRUE(FolderExists(Home.Path() + "Desktop/"));
    EXPECT_EQ(GetShellFolderPath(999), "");
}

TEST(Guids, RandomAndInRegistryForm) {
    std::set<std::string> Seen;
    for (int I = 0; I < 20; ++I) {
        std::string G = MakeGuidName();
        // That is 32 digits and 4 dashes, in groups of 8, 4, 4, 4 and 12, without the braces often
        // put around a GUID.
        ASSERT_EQ(G.size(), 36u);
        for (size_t K = 0; K < G.size(); ++K) {
            bool Dash = K == 8 || K == 13 || K == 18 || K == 23;
            // The conditional binds more loosely than &&, so both digit tests belong to the branch
            // without a dash. The cast keeps a negative char out of isxdigit and islower, where it
            // is undefined behaviour.
            EXPECT_TRUE(Dash ? G[K] == '-' : std::isxdigit(uint8_t(G[K])) && !std::islower(uint8_t(G[K]))) << G;
        }
        EXPECT_EQ(G[14], '4');   // a random GUID
        // The two top bits of this digit are fixed at binary 10 by the GUID layout, which leaves
        // 8, 9, A and B.
        EXPECT_NE(std::string("89AB").find(G[19]), std::string::npos);
        Seen.insert(G);
    }
    // A set drops duplicates, so a size of 20 means that no value came twice.
    EXPECT_EQ(Seen.size(), 20u);
}

TEST(Volumes, MountPointsAndKinds) {
    EXPECT_EQ(DriveOf("/"), "/");
    std::string Drive = DriveOf("/proc/self/status");
    // /proc is a mount of its own, so the search has to stop there and not go up to the root.
    EXPECT_EQ(Drive, "/proc/");
    EXPECT_EQ(GetDriveTypeOf("/proc/self/status"), 3);   // not removable, not network
    EXPECT_FALSE(IsRemovableDrive("/proc/self"));
    test::TScratchFolder Dir;
    // A path that does not exist yet belongs to the volume of its nearest existing folder, so the
    // question can be asked before a file is created.
    EXPECT_EQ(DriveOf(Dir.File("not/yet/there")), DriveOf(Dir.Path()));
}

} // namespace
} // namespace qv
