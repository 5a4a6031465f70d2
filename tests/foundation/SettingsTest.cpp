/*
 * Writes settings through each kind of store, reads them back, and checks how file lists are
 * trimmed, stored and cleared of missing entries. ForEachStore runs the same write and read steps
 * against both file formats, while other tests feed hand-written text to LoadText or compare the
 * written file byte for byte. The code under test reads process-wide state, such as HOME, the list
 * limit in Options and the removable drive query, so that state has to be set before the calls
 * that depend on it.
 */
#include "foundation/Settings.h"

#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"
#include "platform/Exception.h"
#include "tests/TestSupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Each test gets its own home, so data folders and the per-user store are its own.
class SettingsStores : public testing::Test {
protected:
    test::TScratchFolder Home;
    // The environment is changed before ResetDataFolders, so that folders worked out after the
    // reset start from this test's home.
    void SetUp() override {
        setenv("HOME", Home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Home.Path() + "config").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        PortableMode = false;
        ResetDataFolders();
    }
    void TearDown() override { ResetDataFolders(); }

    // Writes with Write into a fresh store of each kind, then reads it back with Read
    // through a new object, as the next run would.
    void ForEachStore(const std::function<void(TSettingsStorage&)>& Write,
                      const std::function<void(TSettingsStorage&, const char* Kind)>& Read) {
        {
            // W is still alive while R reads, and its destructor runs only at the end of the
            // block, so the Commit is what puts the values where R can find them.
            TRegistryEx W(Home.File("hive"));
            W.Prefix = SettingsRootPrefix;
            Write(W);
            W.Commit();
            TRegistryEx R(Home.File("hive"));
            R.Prefix = SettingsRootPrefix;
            Read(R, "registry");
        }
        {
            TIniFile W(Home.File("s.ini"), true);
            W.Prefix = SettingsRootPrefix;
            Write(W);
            W.Commit();
            TIniFile R(Home.File("s.ini"), false);
            R.Prefix = SettingsRootPrefix;
            Read(R, "ini");
        }
    }
};

// Numbers are stored as given and limited only on reading: with the range 0 to 10, the stored -3
// comes back as 0 and 99 as 10. A missing value skips the limits and gives the default.
TEST_F(SettingsStores, IntegersAreClampedAndMissingOnesGiveTheDefault) {
    ForEachStore(
        [](TSettingsStorage& S) {
            S.OpenSection("N");
            S.WriteInteger("Low", -3);
            S.WriteInteger("High", 99);
            S.WriteInteger("Inside", 7);
            S.WriteBool("Yes", true);
        },
        [](TSettingsStorage& S, const char* Kind) {
            SCOPED_TRACE(Kind);
            S.OpenSection("N");
            EXPECT_EQ(S.ReadInteger("Missing", 0, 10, 5), 5);
            EXPECT_EQ(S.ReadInteger("Low", 0, 10, 5), 0);
            EXPECT_EQ(S.ReadInteger("High", 0, 10, 5), 10);
            EXPECT_EQ(S.ReadInteger("Inside", 0, 10, 5), 7);
            // A default outside the range comes back unchanged when nothing is stored.
            EXPECT_EQ(S.ReadInteger("Missing", 0, 10, UnsetInt32), UnsetInt32);
            EXPECT_EQ(S.ReadInteger("Yes", 0, 10, 5), 1);
            EXPECT_TRUE(S.ReadBool("Yes", false));
            EXPECT_TRUE(S.ReadBool("Missing", true));
            EXPECT_EQ(S.ReadString("Missing", "dflt"), "dflt");
            EXPECT_TRUE(S.SectionExists("N"));
            EXPECT_FALSE(S.SectionExists("Nope"));
        });
    // Lines are parted by CR LF with none after the last, and Low and High stand in the file
    // unlimited.
    std::string Text = test::ReadFile(Home.File("s.ini"));
    EXPECT_EQ(Text,
              "[\\Software\\Quenvale Word Processor\\N]\r\nLow=-3\r\nHigh=99\r\nInside=7\r\nYes=1");
}

// Each long string gets a section of its own name with Count and numbered pieces of 512
// characters. A piece that would end in a blank grows until its last character is a plain one, and
// the reader joins the pieces again.
TEST_F(SettingsStores, LongStringsAreCutAtPlainCharacters) {
    std::string Plain(1200, 'x');
    std::string Blanks(1200, 'y');
    Blanks[511] = ' ';   // the characters at positions 512 and 513
    Blanks[512] = ' ';
    std::string Mixed;
    for (int I = 0; I < 3000; ++I) Mixed += char(I % 7 == 0 ? ' ' : (I % 11 == 0 ? '\t' : 'a' + I % 26));
    ForEachStore(
        [&](TSettingsStorage& S) {
            S.WriteLongString("Plain", Plain);
            S.WriteLongString("Blanks", Blanks);
            S.WriteLongString("Mixed", Mixed);
            S.WriteLongString("Empty", "");
        },
        [&](TSettingsStorage& S, const char* Kind) {
            SCOPED_TRACE(Kind);
            S.OpenSection("Plain");
            EXPECT_EQ(S.ReadInteger("Count", 0, 100, -1), 3);
            EXPECT_EQ(S.ReadString("0", "").size(), 512u);
            EXPECT_EQ(S.ReadString("2", "").size(), 176u);
            S.OpenSection("Blanks");
            // A cut at 512 would follow the blank at index 511, and one step further the blank at
            // 512, so the piece runs on to the 'y' at index 513 and is 514 long.
            EXPECT_EQ(S.ReadString("0", "").size(), 514u);
            EXPECT_EQ(S.ReadString("1", "")[0], 'y');
            EXPECT_EQ(S.ReadLongString("Plain", "d"), Plain);
            EXPECT_EQ(S.ReadLongString("Blanks", "d"), Blanks);
            EXPECT_EQ(S.ReadLongString("Mixed", "d"), Mixed);
            // Stored empty is not missing.
            EXPECT_EQ(S.ReadLongString("Empty", "d"), "");
            EXPECT_EQ(S.ReadLongString("Missing", "d"), "d");
        });
}

TEST_F(SettingsStores, MissingPiecesReadAsThePiecesThatArePresent) {
    TIniFile S(Home.File("x.ini"), false);
    // The prefix is left unset, so the headers hold the bare names. In Huge 899 pieces are missing
    // between 0 and 900 and "b" is still found, so the limit on a run of missing pieces must stay
    // above that.
    S.LoadText("[Long]\nCount=3\n0=ab\n2=cd\n[Huge]\nCount=2147483647\n0=a\n900=b\n");
    EXPECT_EQ(S.ReadLongString("Long", "d"), "abcd");
    // A damaged count ends after a long run of missing pieces instead of asking
    // for two billion of them.
    EXPECT_EQ(S.ReadLongString("Huge", "d"), "ab");
}

// Bytes are stored as lower-case hex text. WriteBinary gives its value a section with numbered
// pieces, as for long strings, while WriteBinaryValue uses one name in the open section.
TEST_F(SettingsStores, BinaryValuesAndWideStrings) {
    const uint8_t Bytes[] = {0x0A, 0xFF};
    const std::u16string Wide = u"caf\u00e9 \U0001F600 \u4e2d";
    ForEachStore(
        [&](TSettingsStorage& S) {
            S.WriteBinary("Block", Bytes, 2);
            S.OpenSection("V");
            S.WriteBinaryValue("Eight", "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
            S.WriteString("Upper", "0AFF");
            S.WriteString("Short", "0aff00");
            S.WriteWideString("Wide", Wide);
        },
        [&](TSettingsStorage& S, const char* Kind) {
            SCOPED_TRACE(Kind);
            EXPECT_EQ(S.ReadBinary("Block"), std::vector<uint8_t>({0x0A, 0xFF}));
            S.OpenSection("Block");
            EXPECT_EQ(S.ReadString("0", ""), "0aff");
            EXPECT_TRUE(S.ReadBinary("Missing").empty());
            S.OpenSection("V");
            uint8_t Out[8] = {};
            const uint8_t Default[8] = {9, 9, 9, 9, 9, 9, 9, 9};
            S.ReadBinaryValue("Eight", Out, Default, 8);
            EXPECT_EQ(Out[7], 8);
            S.ReadBinaryValue("Upper", Out, Default, 2);
            EXPECT_EQ(Out[0], 0x0A);
            EXPECT_EQ(Out[1], 0xFF);
            S.ReadBinaryValue("Short", Out, Default, 2);   // wrong length: the default
            // Out[0] still held 0x0A from the read before, so a 9 shows that the default was
            // copied over it.
            EXPECT_EQ(Out[0], 9);
            EXPECT_EQ(S.ReadWideString("Wide", u"d"), Wide);
            EXPECT_EQ(S.ReadWideString("Missing", u"d"), u"d");
        });
    // A character beyond U+FFFF is one 4-byte sequence in the file.
    EXPECT_NE(test::ReadFile(Home.File("s.ini")).find("\xF0\x9F\x98\x80"), std::string::npos);
}

// Text is decoded two digits at a time, and the bytes before a bad pair are kept. In "010z02" the
// pair "0z" is dropped whole although its first digit is good; a single digit left at the end
// gives no byte.
TEST(HexText, DecodingStopsAtTheFirstBrokenPair) {
    EXPECT_EQ(BytesToHexText("\x0a\xff", 2), "0aff");
    EXPECT_EQ(HexTextToBytes("0AfF"), std::vector<uint8_t>({0x0A, 0xFF}));
    EXPECT_EQ(HexTextToBytes("01zz02"), std::vector<uint8_t>({0x01}));
    EXPECT_EQ(HexTextToBytes("010z02"), std::vector<uint8_t>({0x01}));
    EXPECT_EQ(HexTextToBytes("0102f"), std::vector<uint8_t>({0x01, 0x02}));
}

// The first C3 lacks its second byte and becomes U+FFFD, and the next C3 pairs with A9. FF can
// start nothing, and ED A0 80 would encode a surrogate, which UTF-8 forbids, so each of its three
// bytes becomes a U+FFFD.
TEST(WideStrings, MalformedUtf8CostsOneCharacterPerByte) {
    TIniFile S("", false);
    // The literal is split after \xFF and \x80 because b and c are hex digits and would be taken
    // into the escape.
    S.LoadText("[\\W]\nBad=a\xC3\xC3\xA9\xFF" "b\xED\xA0\x80" "c\n");
    S.Prefix = "\\";
    S.OpenSection("W");
    EXPECT_EQ(S.ReadWideString("Bad", u""), u"a\uFFFD\u00e9\uFFFDb\uFFFD\uFFFD\uFFFDc");
}

TEST(IniText, HandEditedFilesReadAsTheyStand) {
    TIniFile S("", false);
    // A lone CR ends a line just as CR LF and LF do. The orphan stands before the first header and
    // so belongs to no section, and a line is split at its first equals sign.
    S.LoadText("orphan=1\r\n"
               "[\\A]\r"
               "Dup=1\n"
               "x=\n"                 // two characters: skipped, so x is missing
               "eq==start\n"
               " spaced = value \n"
               "no equals sign\n"
               "[\\B\n"               // no closing bracket: the section is "\"
               "InB=1\n"
               "[\\a]\n"              // the same section again, in other case
               "Dup=2\n"
               "Hex=$ff\n"
               "Neg= -5\n"
               "Trail=5 \n"
               "Big=2147483648\n"
               "Min=-2147483648\n"
               "AllBits=$FFFFFFFF\n");
    S.Prefix = "\\";
    EXPECT_TRUE(S.SectionExists("A"));
    // An empty name stands for the prefix alone, which is the name the unclosed header was left
    // with.
    EXPECT_TRUE(S.SectionExists(""));
    EXPECT_FALSE(S.SectionExists("B"));
    S.OpenSection("A");
    EXPECT_EQ(S.ReadString("orphan", "none"), "none");
    EXPECT_EQ(S.ReadString("x", "none"), "none");
    EXPECT_EQ(S.ReadString("eq", ""), "=start");
    EXPECT_EQ(S.ReadString(" spaced ", ""), " value ");
    EXPECT_EQ(S.ReadString("spaced", "none"), "none");
    EXPECT_EQ(S.ReadString("DUP", ""), "2");   // the later line wins
    EXPECT_EQ(S.ReadInteger("Hex", 0, 1000, 0), 255);
    EXPECT_EQ(S.ReadInteger("Neg", -10, 10, 0), -5);
    // A blank before the number is accepted, as in " -5", but one after it makes the text no
    // number, which gives the default.
    EXPECT_EQ(S.ReadInteger("Trail", 0, 10, 3), 3);
    // One above the largest 32-bit value is no valid number, so the default 3 comes back and not
    // the limit 10.
    EXPECT_EQ(S.ReadInteger("Big", 0, 10, 3), 3);
    EXPECT_EQ(S.ReadInteger("AllBits", -10, 10, 3), -1);
    // A stored number equal to the default is the default, not clamped.
    EXPECT_EQ(S.ReadInteger("Min", 0, 10, UnsetInt32), UnsetInt32);
    EXPECT_EQ(S.ReadInteger("Min", 0, 10, 3), 0);
    S.OpenSection("");
    EXPECT_EQ(S.ReadString("InB", ""), "1");
}

TEST_F(SettingsStores, IniWriterKeepsEveryValueOnItsOwnLine) {
    {
        TIniFile W(Home.File("w.ini"), true);
        W.Prefix = "\\P\\";
        W.OpenSection("S");
        // A file name may hold a line break; it must not start a section of its own.
        W.WriteString("Recent", "a\r\n[\\P\\Evil]\r\nFlags=0");
        W.OpenSection("S");
        W.WriteInteger("N", 1);
        EXPECT_EQ(W.ReadString("Recent", "d"), "d");   // writing mode reads nothing
        EXPECT_FALSE(W.SectionExists("S"));
    }   // the destructor writes the file
    std::string Text = test::ReadFile(Home.File("w.ini"));
    // CR and LF are each replaced by one space, so a line break in the value shows as two.
    EXPECT_EQ(Text, "[\\P\\S]\r\nRecent=a  [\\P\\Evil]  Flags=0\r\n\r\n[\\P\\S]\r\nN=1");
    TIniFile R(Home.File("w.ini"), false);
    R.Prefix = "\\P\\";
    EXPECT_FALSE(R.SectionExists("Evil"));
    R.OpenSection("S");   // two headers of one name make one section
    EXPECT_EQ(R.ReadInteger("N", 0, 9, 0), 1);
}

TEST_F(SettingsStores, FailedIniWriteIsReportedAndTheOldFileStays) {
    std::string Target = Home.File("busy.ini");
    // A folder that is not empty cannot be replaced by a file, so the write fails whatever rights
    // the user has.
    std::filesystem::create_directories(Target + "/keep");
    TIniFile W(Target, true);
    W.OpenSection("S");
    W.WriteInteger("N", 1);
    EXPECT_THROW(W.Commit(), Exception);
    EXPECT_TRUE(std::filesystem::is_directory(Target + "/keep"));
    std::filesystem::remove_all(Target);   // the destructor's retry now succeeds quietly
}

// The base class is a working store in itself: it accepts the 4, drops it and returns the default
// 7.
TEST(NullStore, GivesDefaultsAndKeepsNothing) {
    TSettingsStorage S;
    S.OpenSection("X");
    S.WriteInteger("N", 4);
    EXPECT_EQ(S.ReadInteger("N", 0, 10, 7), 7);
    EXPECT_EQ(S.ReadLongString("L", "d"), "d");
    EXPECT_FALSE(S.SectionExists("X"));
    EXPECT_NO_THROW(S.Commit());
}

// ---------------------------------------------------------------------------

class FileLists : public SettingsStores {
protected:
    void SetUp() override {
        SettingsStores::SetUp();
        Options.General.DocsToKeep = 10;
    }
    void TearDown() override {
        Options.General.DocsToKeep = 10;
        SettingsStores::TearDown();
    }
    static TFileList Numbered(int N) {
        TFileList L;
        for (int I = 0; I < N; ++I) L.Items.push_back("/d/" + std::to_string(I));
        return L;
    }
};

// Only a new name can push the list over the limit: ten items and one more make eleven, so /d/9 is
// dropped and /d/8 becomes the last.
TEST_F(FileLists, AddRecentMovesTrimsAndHonoursTheLimit) {
    TFileList L = Numbered(10);
    L.AddRecent("/d/new");
    EXPECT_EQ(L.Count(), 10);
    EXPECT_EQ(L.Items.front(), "/d/new");
    EXPECT_EQ(L.Items.back(), "/d/8");

    L = Numbered(10);
    L.AddRecent("/d/5");   // already there: moves up, nothing trimmed
    EXPECT_EQ(L.Count(), 10);
    EXPECT_EQ(L.Items.front(), "/d/5");
    EXPECT_EQ(L.Items.back(), "/d/9");

    Options.General.DocsToKeep = 0;
    L = Numbered(4);
    // With a limit of 0 a name already listed is only taken out and the other three stay, while
    // the unlisted name after it empties the list.
    L.AddRecent("/d/2");
    EXPECT_EQ(L.Items, std::vector<std::string>({"/d/0", "/d/1", "/d/3"}));
    L.AddRecent("/d/new");
    EXPECT_TRUE(L.Items.empty());
}

TEST_F(FileLists, LockedFolderListsIgnoreChangesButAreSaved) {
    TFileList L = Numbered(3);
    L.Kind = 1;
    L.Locked = true;
    L.AddRecent("/d/new");
    L.Trim(1);
    EXPECT_EQ(L.Count(), 3);
    TIniFile W(Home.File("l.ini"), true);
    W.OpenSection("F");
    L.SaveToStorage(W);
    EXPECT_EQ(W.Lines.back(), "Locked=1");
}

TEST_F(FileLists, StoredInPortableFormAndReadBackInOrder) {
    // The folder's path ends with a slash, and the whole of it is replaced by "%" in the store.
    std::string Data = GetDataFolder(4);
    TFileList L;
    L.Items = {Data + "Documents/a.rtf", "/elsewhere/b.rtf"};
    TIniFile W(Home.File("l.ini"), true);
    W.Prefix = "\\";
    W.OpenSection("RecentDocs");
    L.SaveToStorage(W);
    W.Commit();
    EXPECT_EQ(test::ReadFile(Home.File("l.ini")), "[\\RecentDocs]\r\nCount=2\r\nA=%Documents/a.rtf\r\nB=/elsewhere/b.rtf");

    TIniFile R("", false);
    // Items are named by consecutive characters from 'A', which is 65. Thirty of them end at 65 +
    // 29 = 94, the "^", so "_" at 95 is not asked for.
    R.LoadText("[\\RecentDocs]\nCount=99\nA=%x.rtf\nB=\nC=/c.rtf\n^=/last.rtf\n_=/beyond.rtf\n");
    R.Prefix = "\\";
    R.OpenSection("RecentDocs");
    TFileList Back;
    Back.LoadFromStorage(R);   // the count is clamped to 30 items, "A" to "^"; empty items go
    EXPECT_EQ(Back.Items, std::vector<std::string>({Data + "x.rtf", "/c.rtf", "/last.rtf"}));
}

bool NothingIsRemovable(const std::string&) { return false; }
bool EverythingIsRemovable(const std::string&) { return true; }

// RemoveMissing looks for files in a plain list and for folders in one of Kind 1. Folders on
// removable volumes are kept even when they cannot be found.
TEST_F(FileLists, RemoveMissingKeepsFoldersOnRemovableVolumes) {
    std::filesystem::create_directories(Home.File("there"));
    test::WriteFile(Home.File("file.rtf"), "x");
    TFileList Files;
    Files.Items = {Home.File("file.rtf"), Home.File("gone.rtf"), Home.File("there")};
    Files.RemoveMissing();   // a folder of the name does not count as the file
    EXPECT_EQ(Files.Items, std::vector<std::string>({Home.File("file.rtf")}));

    TFileList Folders;
    Folders.Kind = 1;
    Folders.Items = {Home.File("there"), Home.File("gone")};
    SetRemovableDriveQuery(EverythingIsRemovable);
    Folders.RemoveMissing();
    EXPECT_EQ(Folders.Count(), 2);
    SetRemovableDriveQuery(NothingIsRemovable);
    Folders.RemoveMissing();
    EXPECT_EQ(Folders.Items, std::vector<std::string>({Home.File("there")}));
    // An unplugged stick has no mount point left to ask: a folder below the
    // places removable media are mounted at stays.
    const std::vector<std::string> SavedRoots = RemovableMediaRoots();
    // RemovableMediaRoots returns a reference to the shared list, so the saved copy has to be put
    // back below. The query still answers no here, so the root alone keeps the STICK folder.
    RemovableMediaRoots() = {Home.File("media") + "/"};
    Folders.Items = {Home.File("media") + "/STICK/letters/", Home.File("gone")};
    Folders.RemoveMissing();
    EXPECT_EQ(Folders.Items, std::vector<std::string>({Home.File("media") + "/STICK/letters/"}));
    RemovableMediaRoots() = SavedRoots;
    SetRemovableDriveQuery(nullptr);
}

} // namespace
} // namespace qv
