// The checks of new bookmark and clip names, and the font file list by family.
#include "commands/NameChecks.h"

#include "document/Doc.h"
#include "files/DocOpen.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test {
namespace QV_FILE_NS {

// Checks a bookmark name with every message answered; the messages are kept.
bool CheckMark(std::string& Name, std::vector<std::string>& Shown, TDoc* Doc = nullptr) {
    // The script answers message boxes only while it is in scope, so it has to exist before the
    // check runs. Texts are appended to Shown and never cleared, which is why callers that count
    // messages pass a fresh vector.
    TMessageBoxScript Script({mrOk, mrOk});
    const bool Ok = CheckBookmarkName(Name, Doc);
    for (const auto& Q : Script.Questions) Shown.push_back(Q.Text);
    return Ok;
}

TEST(NameChecks, BookmarkNames) {
    struct TCase {
        std::string Name;
        bool Accepted;
        const char* Message;   // the start of the message, nullptr when none
    };
    const TCase Cases[] = {
        {"my mark", true, nullptr},
        {"2nd", false, "Bookmark names must begin with a letter."},
        {"it's", false, "Bookmark names cannot contain the following character:\r\r'"},
        {"say\xE2\x80\x9Chi", false, "Bookmark names cannot contain the following character:\r\r\xE2\x80\x9C"},
        {"", false, "Please specify a name for the bookmark."},
        {"_PICTUREBULLETS", false, "\"_PICTUREBULLETS\" is a reserved bookmark name."},
        {"under_score", true, nullptr},
    };
    for (const TCase& C : Cases) {
        // A copy is needed because the check takes the name by reference and may rewrite it: "my
        // mark" comes back as "my_mark", as the last part of this test confirms.
        std::string Name = C.Name;
        std::vector<std::string> Shown;
        EXPECT_EQ(CheckMark(Name, Shown), C.Accepted) << C.Name;
        if (C.Message) {
            ASSERT_EQ(Shown.size(), 1u) << C.Name;
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test; the table may give just the opening of a longer message.
            EXPECT_EQ(Shown[0].rfind(C.Message, 0), 0u) << Shown[0];
        } else {
            EXPECT_TRUE(Shown.empty()) << C.Name;
        }
    }
    std::string Name = "my mark";
    std::vector<std::string> Shown;
    ASSERT_TRUE(CheckMark(Name, Shown));
    EXPECT_EQ(Name, "my_mark");
}

TEST(NameChecks, ExistingBookmarkIsRefusedAndCanBeReachedByIndex) {
    auto Doc = std::make_unique<TDoc>(true);
    ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1 one\\par two {\\*\\bkmkstart mark}x{\\*\\bkmkend mark}\\par}"));
    ASSERT_EQ(Doc->Bookmarks.size(), 1u);
    std::string Name = "mark";
    TMessageBoxScript Script({mrOk});
    EXPECT_FALSE(CheckBookmarkName(Name, Doc.get()));
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Bookmark \"mark\" already exists. Please choose another name.");
    // Bookmark indexes count from zero. The mark sits in the second paragraph after the four
    // characters of "two ", hence paragraph 1, offset 4, with nothing selected. Index 1 is past
    // the only bookmark and gives false.
    EXPECT_TRUE(GoToBookmarkByIndex(*Doc, 0));
    EXPECT_EQ(Doc->Caret.Par, 1);
    EXPECT_EQ(Doc->Caret.Offset, 4);
    EXPECT_FALSE(Doc->HasSelection());
    EXPECT_FALSE(GoToBookmarkByIndex(*Doc, 1));
}

// The limits are tested on both sides: 128 characters pass and 129 fail. "existing" is refused
// because of Existing.rtf, so the comparison ignores case, while the same file passed as the
// current one does not count as a clash.
TEST(NameChecks, ClipNames) {
    TScratchFolder Folder;
    WriteFile(Folder.File("Existing.rtf"), "x");
    struct TCase {
        std::string Name;
        std::string Current;
        bool Accepted;
    };
    const TCase Cases[] = {
        {std::string(128, 'a'), "", true},
        {std::string(129, 'a'), "", false},
        {"a/b", "", false},
        {"what?", "", false},
        {"", "", false},
        {"existing", "", false},
        {"Existing", Folder.File("Existing.rtf"), true},   // renaming a clip to its own name
        {"..", "", false},
        {"New clip", "", true},
    };
    for (const TCase& C : Cases) {
        // A new script for each name starts with no recorded questions, so the count belongs to
        // that name alone: none when accepted, exactly one when refused.
        TMessageBoxScript Script({mrOk});
        EXPECT_EQ(CheckClipName(C.Name, Folder.Path(), ".rtf", C.Current), C.Accepted) << C.Name;
        EXPECT_EQ(Script.Questions.size(), C.Accepted ? 0u : 1u) << C.Name;
    }
    TMessageBoxScript Script({mrOk});
    CheckClipName(std::string(129, 'a'), Folder.Path(), ".rtf", "");
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "The clip name is too long.");
}

// Two families with four styles each make eight entries. Alpha brings a file for each style, in
// mixed order; Zeta has only style 0, so its one file has to stand in for styles 1, 2 and 3 too.
TEST(NameChecks, AFamilyWithOnlyARegularFileGetsFourEntries) {
    const TSystemFontFiles List = BuildFontFileList({{"Zeta", {"/f/zeta.ttf", 0}},
                                                     {"Alpha", {"/f/alpha-b.ttf", 1}},
                                                     {"Alpha", {"/f/alpha.ttf", 0}},
                                                     {"Alpha", {"/f/alpha-i.ttf", 2}},
                                                     {"Alpha", {"/f/alpha-bi.ttf", 3}}});
    ASSERT_EQ(List.Families.size(), 8u);
    // Equal neighbours are allowed because a family name occurs once per style.
    for (size_t I = 0; I + 1 < List.Families.size(); ++I)
        EXPECT_LE(List.Families[I].first, List.Families[I + 1].first) << "sorted by name";
    std::vector<int32_t> ZetaStyles;
    for (const auto& [Family, Index] : List.Families) {
        if (Family != "Zeta") continue;
        EXPECT_EQ(List.Files[size_t(Index)].File, "/f/zeta.ttf");
        ZetaStyles.push_back(List.Files[size_t(Index)].Style);
    }
    // Sorting first keeps the test independent of the order of styles within a family.
    std::sort(ZetaStyles.begin(), ZetaStyles.end());
    EXPECT_EQ(ZetaStyles, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(NameChecks, SystemFontFilesComeFromFontconfig) {
    const TSystemFontFiles List = ListSystemFontFiles();
    ASSERT_FALSE(List.Families.empty()) << "the test machine has fonts";
    for (const auto& [Family, Index] : List.Families) {
        // Each index must point into Files, since callers use it as a subscript without a further
        // check.
        ASSERT_LT(size_t(Index), List.Files.size());
        EXPECT_FALSE(Family.empty());
    }
    EXPECT_TRUE(CollectThesaurusWindows().empty());
}

} // namespace QV_FILE_NS
} // namespace qv::test
