/*
 * Tests the low-level helpers: searching and converting strings, a list that counts weighted
 * records, data folder paths that survive a move, integer arrays and global memory blocks. Many
 * helpers report failure through a special value, such as -1, an empty string or INT32_MIN, and
 * the cases pin down which. Some depend on process-wide state, namely the locale, a language
 * callback, environment variables and the portable mode flags, so those tests set that state
 * before they call.
 */
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/Utils.h"
#include "platform/Locale.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

TEST(StringHelpers, FindHelpers) {
    const char16_t Text[] = u"abcabc";
    EXPECT_EQ(FindWideChar(Text, u'c', 6), 2);
    EXPECT_EQ(FindWideChar(Text, u'z', 6), -1);
    // The length limits the search: the first c is at index 2, just outside the two characters
    // looked at.
    EXPECT_EQ(FindWideChar(Text, u'c', 2), -1);
    // Unlike FindWideChar, this returns the length when nothing is found, so a caller can use the
    // result directly as the length of the clean run.
    EXPECT_EQ(FindControlByte("plain", 5), 5);
    EXPECT_EQ(FindControlByte("ab\tc", 4), 2);
}

TEST(StringHelpers, GroupedNumbers) {
    EXPECT_EQ(FormatGroupedNumber(1234567), "1 234 567");
    EXPECT_EQ(FormatGroupedNumber(999), "999");
    EXPECT_EQ(FormatGroupedNumber(1000), "1 000");
    EXPECT_EQ(FormatGroupedNumber(0.4), "0");
    // The value is rounded to a whole number before grouping, and the minus sign does not count as
    // a digit of the first group.
    EXPECT_EQ(FormatGroupedNumber(-12345.6), "-12 346");
}

TEST(StringHelpers, BarListsRoundTrip) {
    EXPECT_EQ(LinesToBarList("a\r\nb"), "a||b");
    EXPECT_EQ(BarListToLines("a||b"), "a\r\nb");
    // Bars are paired from the left: the first two become the line break and the third stays as
    // text.
    EXPECT_EQ(BarListToLines("a|||b"), "a\r\n|b");
    EXPECT_EQ(ReplaceChar("a-b-c", '-', '+'), "a+b+c");
}

// A stored list keeps its empty items and its order; an empty setting is no
// list at all, while a tab-separated line always has its first field.
TEST(StringHelpers, BarListsSplitAndJoin) {
    using TList = std::vector<std::string>;
    EXPECT_EQ(SplitBarList(""), TList{});
    // Here "||" ends an item rather than standing between two, so the final one adds no further
    // item, while "||||" ends a and then an empty item.
    EXPECT_EQ(SplitBarList("a||||b||"), (TList{"a", "", "b", ""}));
    EXPECT_EQ(JoinBarList({"a", "", "b", ""}), "a||||b||");
    EXPECT_EQ(JoinBarList({}), "");
    EXPECT_EQ(SplitAtSeparator("", "\t"), TList{""});
    // A plain separator stands between fields, so a trailing tab does produce an empty last field.
    EXPECT_EQ(SplitAtSeparator("Arial\t65\t", "\t"), (TList{"Arial", "65", ""}));
}

TEST(StringHelpers, StripCapitalAccents) {
    // The literal is split after \xC9 because D is a hex digit and would otherwise be read as part
    // of the escape.
    std::string S = "\xC9" "DITION \xE9t\xC9";   // ÉDITION étÉ
    // Source and target are the same buffer; this works in place because each character is
    // replaced by exactly one other.
    StripCapitalAccents(S.data(), S.data(), int(S.size()));
    EXPECT_EQ(S, "EDITION \xE9tE");   // lower-case é stays
    std::u16string W = u"\u00C0\u00DB\u00C7x";
    StripCapitalAccentsW(W.data(), W.data(), int(W.size()));
    EXPECT_EQ(W, u"AU\u00C7x");   // Ç is not in the table
}

bool FrenchOptionOn() { return true; }
bool FrenchOptionOff() { return false; }

TEST(StringHelpers, SameTextInLanguage) {
    EXPECT_TRUE(SameTextInLanguage(9, "Hello", "hELLO", 5, 5));
    EXPECT_FALSE(SameTextInLanguage(9, "Hello", "Hell", 5, 4));
    EXPECT_TRUE(SameTextInLanguage(9, "\xE9t\xE9", "\xC9T\xC9", 3, 3));   // été / ÉTÉ
    SetFrenchUnaccentedCapsQuery(FrenchOptionOn);
    // The accent on the capital is ignored only in this language and only while the callback
    // answers true; the same pair differs once it answers false.
    EXPECT_TRUE(SameTextInLanguage(12, "\xC9" "DITION", "edition", 7, 7));
    SetFrenchUnaccentedCapsQuery(FrenchOptionOff);
    EXPECT_FALSE(SameTextInLanguage(12, "\xC9" "DITION", "edition", 7, 7));
    // The callback is shared by the whole process, so it is removed before other tests compare
    // text.
    SetFrenchUnaccentedCapsQuery(nullptr);
    // Turkish upper-cases i to the dotted capital.
    EXPECT_FALSE(SameTextInLanguage(0x1F, "i", "I", 1, 1));
    EXPECT_TRUE(SameTextInLanguage(9, "i", "I", 1, 1));
}

TEST(StringHelpers, HexForms) {
    EXPECT_EQ(WideStrToHex(u"A"), "4100");
    // Each 16-bit unit is written low byte first, so 20AC becomes AC20, and four digits make one
    // unit when reading back.
    EXPECT_EQ(WideStrToHex(u"\u20AC"), "AC20");
    EXPECT_EQ(HexToWideStr("4100AC20"), u"A\u20AC");
    EXPECT_EQ(HexToWideStr("41004"), u"A");   // a partial unit is dropped
    struct Case {
        const char* Text;
        int32_t Value;
    } Cases[] = {{"", INT32_MIN},       {"80000000", INT32_MIN}, {"7fffffff", 2147483647},
                 {"1G", INT32_MIN},     {"ff", 255},             {"0", 0},
                 {"00000000000000001", 1}, {"100000000", INT32_MIN}};
    // INT32_MIN marks empty text, a character that is not a hex digit, and a value too large for
    // 32 bits. The text 80000000 gives that same result, so the two cannot be told apart. Leading
    // zeros do not count as overflow: 17 digits can still give 1.
    for (const auto& C : Cases) EXPECT_EQ(ParseHex(C.Text), C.Value) << C.Text;
}

TEST(StringHelpers, Base64) {
    struct Case {
        const char* In;
        std::string Out;
    } Cases[] = {
        {"SGVsbG8=", "Hello"}, {"SGVsbG8h", "Hello!"}, {"SGk=", "Hi"}, {"SA==", "H"}, {"", ""},
        {"SGVsbG8", ""},       {"SG=sbG8h", ""},       {"SGVs*G8h", ""}, {"SA=A", ""}, {"AAAA", std::string(3, '\0')},
    };
    // Any malformed input empties the string: missing padding, padding in the middle, a character
    // outside the alphabet, or data after the padding. An empty result can therefore also mean an
    // error. The last case needs an explicit length because its three bytes are all zero.
    for (const auto& C : Cases) {
        std::string S = C.In;
        Base64DecodeInPlace(S);
        EXPECT_EQ(S, C.Out) << C.In;
    }
}

TEST(StringHelpers, DecimalSeparator) {
    // The expected separator comes from the numeric locale, so it is fixed first; in the C locale
    // it is a dot.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(UseDecimalSeparator("1,5 and 2.5"), "1.5 and 2.5");
}

TEST(FrequencyMemList, HeaviestRecordAndTies) {
    // The argument is the record size in bytes; records are compared by content, and adding an
    // equal one raises its weight instead of storing it again.
    TFrequencyMemList L(4);
    const char A[4] = {'a', 'a', 'a', 'a'}, B[4] = {'b', 'b', 'b', 'b'};
    L.Add(A, 2);
    L.Add(B, 2);
    L.Add(A, 1);
    EXPECT_EQ(L.MaxIndex, 0);
    EXPECT_EQ(L.MaxCount, 3);
    L.Add(B, 1);   // B reaches 3 too; a tie does not move the maximum
    EXPECT_EQ(L.MaxIndex, 0);
    L.Add(B, 1);
    // Only a strictly larger weight moves the maximum: B has 2 + 1 + 1 = 4 against A's 3.
    EXPECT_EQ(L.MaxIndex, 1);
    EXPECT_EQ(L.MaxCount, 4);
    EXPECT_EQ(L.IndexOf(B), 1);
    const char C[4] = {'c', 0, 0, 0};
    EXPECT_EQ(L.IndexOf(C), -1);
}

TEST(FrequencyMemList, ZeroWeightIsNotHeaviest) {
    TFrequencyMemList L(2);
    L.Add("xy", 0);
    // The record is stored, yet a weight of 0 does not exceed the starting maximum of 0.
    EXPECT_EQ(L.MaxCount, 0);
    EXPECT_EQ(L.MaxIndex, 0);
    EXPECT_EQ(L.Count(), 1);
}

// Fixture that points the home and configuration folders into a scratch folder, so the data
// folders are created there and not in the real home of whoever runs the tests.
class PortablePaths : public testing::Test {
protected:
    test::TScratchFolder Home;
    void SetUp() override {
        setenv("HOME", Home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Home.Path() + "config").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        PortableMode = false;
        // Comes after the environment and PortableMode are set, so that the data folders are
        // worked out again from the new values.
        ResetDataFolders();
    }
    void TearDown() override {
        PortableMode = false;
        ResetDataFolders();
    }
};

TEST_F(PortablePaths, DataFolderPathsAreRelative) {
    std::string Data = GetDataFolder(4);
    EXPECT_EQ(Data, Home.Path() + "Documents/Quenvale/");
    EXPECT_TRUE(FolderExists(Data));
    std::string Stored = MakePortablePath(Data + "Templates/Normal.rtf");
    // One percent sign replaces the data folder together with its final slash; paths outside that
    // folder are stored unchanged.
    EXPECT_EQ(Stored, "%Templates/Normal.rtf");
    EXPECT_EQ(ExpandPortablePath(Stored), Data + "Templates/Normal.rtf");
    EXPECT_EQ(MakePortablePath("/elsewhere/a.rtf"), "/elsewhere/a.rtf");
    EXPECT_EQ(ExpandPortablePath("/elsewhere/a.rtf"), "/elsewhere/a.rtf");
}

TEST_F(PortablePaths, PortableCopyKeepsPathsOnItsVolume) {
    std::string Volumes = Home.Path() + "media/";
    std::filesystem::create_directories(Volumes + "NEW/Quenvale");
    std::filesystem::create_directories(Volumes + "NEW/Docs");
    test::WriteFile(Volumes + "NEW/Docs/a.rtf", "x");
    PortableMode = true;
    ProgramFolder = Volumes + "NEW/Quenvale/";
    ProgramDrive = Volumes + "NEW/";
    ResetDataFolders();
    EXPECT_EQ(GetDataFolder(4), ProgramFolder);
    EXPECT_EQ(GetDataFolder(5), ProgramFolder + "Spellcheck/");
    // Docs lies outside the program folder but on the same volume, so the path gets two percent
    // signs, which stand for ProgramDrive.
    EXPECT_EQ(MakePortablePath(Volumes + "NEW/Docs/a.rtf"), "%%Docs/a.rtf");
    EXPECT_EQ(ExpandPortablePath("%%Docs/a.rtf"), Volumes + "NEW/Docs/a.rtf");
    KeepDriveLettersInPaths = true;
    EXPECT_EQ(MakePortablePath(Volumes + "NEW/Docs/a.rtf"), Volumes + "NEW/Docs/a.rtf");
    KeepDriveLettersInPaths = false;

    // Remembered on the volume's old mount name: found again on the new one.
    std::string Remembered = Volumes + "OLD/Docs/a.rtf";
    // The path is changed only if the file exists under the new mount name: a.rtf was written
    // there, none.rtf was not and keeps its old path.
    FixPortableDriveLetter(Remembered);
    EXPECT_EQ(Remembered, Volumes + "NEW/Docs/a.rtf");
    std::string Missing = Volumes + "OLD/Docs/none.rtf";
    FixPortableDriveLetter(Missing);
    EXPECT_EQ(Missing, Volumes + "OLD/Docs/none.rtf");
}

TEST(IntArrays, FillAndOverlappingCopy) {
    int32_t A[6] = {1, 2, 3, 4, 5, 6};
    // Copies the first four values onto the last four, giving 1 2 1 2 3 4. A simple forward loop
    // would overwrite 3 and 4 before reading them and leave 2 at the end instead of 4.
    CopyInt32(A, A + 2, 4);
    EXPECT_EQ(A[2], 1);
    EXPECT_EQ(A[5], 4);
    FillUnset(A, 2);
    EXPECT_EQ(A[0], INT32_MIN);
    EXPECT_EQ(A[1], INT32_MIN);
    FillInt32(A, 6, 7);
    EXPECT_EQ(A[5], 7);
}

TEST(GlobalMemory, Duplicate) {
    EXPECT_EQ(DuplicateGlobalMemory(nullptr), nullptr);
    HGLOBAL G = GlobalAlloc(3);
    std::memcpy(GlobalLock(G), "abc", 3);
    // The duplicate is a separate block with the same size and bytes, so both handles have to be
    // freed.
    HGLOBAL D = DuplicateGlobalMemory(G);
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(GlobalSize(D), 3u);
    EXPECT_EQ(std::memcmp(GlobalLock(D), "abc", 3), 0);
    GlobalFree(G);
    GlobalFree(D);
}

} // namespace
} // namespace qv
