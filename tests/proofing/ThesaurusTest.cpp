// The thesaurus: our reader of the installed thesaurus files, the lookup with
// the base-form fallback, and the command's replacement with case and
// apostrophe kept, as one undoable edit.
#include "proofing/Thesaurus.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "tests/document/EditTestSupport.h"
#include "platform/Locale.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// An index is an encoding line, a count and then word|offset lines. Lines with no bar, an offset
// that is no number or an empty word are dropped without failing the parse. The count of 3 matches
// neither the five lines given nor the two kept. The result comes back sorted by word, "big"
// before "zebra".
TEST(ThesaurusFiles, IndexAndEntriesAreReadWithChecks) {
    std::string Encoding;
    std::vector<std::pair<std::string, uint32_t>> Entries;
    EXPECT_TRUE(ParseThesaurusIndex("UTF-8\n3\nzebra|40\nbig|10\nbad line\nbig2|x\n|5\n", Encoding, Entries));
    EXPECT_EQ(Encoding, "UTF-8");
    EXPECT_EQ(Entries, (std::vector<std::pair<std::string, uint32_t>>{{"big", 10}, {"zebra", 40}}));
    // An index without a single entry is a failure, whether or not the count line is there.
    EXPECT_FALSE(ParseThesaurusIndex("UTF-8\n", Encoding, Entries));
    EXPECT_FALSE(ParseThesaurusIndex("UTF-8\n1\n", Encoding, Entries));

    std::vector<TThesaurusMeaning> M;
    // The text may run on into the next entry; the count of 2 ends the reading before "next|1".
    // The empty fields left by "||" give no synonyms.
    ASSERT_TRUE(ParseThesaurusEntry("big|2\n(adj)|large|great\n(adv)|boastfully||\nnext|1\n", "big", "UTF-8", M));
    ASSERT_EQ(M.size(), 2u);
    EXPECT_EQ(M[0].Definition, "(adj)");
    EXPECT_EQ(M[0].Synonyms, (std::vector<std::string>{"large", "great"}));
    EXPECT_EQ(M[1].Synonyms, (std::vector<std::string>{"boastfully"}));
    // An offset that points at another word, a bad count and an ISO 8859-1 file.
    EXPECT_FALSE(ParseThesaurusEntry("small|1\n(adj)|little\n", "big", "UTF-8", M));
    EXPECT_FALSE(ParseThesaurusEntry("big|x1\n(adj)|large\n", "big", "UTF-8", M));
    // A count too large for 32 bits is refused like one that is not a number.
    EXPECT_FALSE(ParseThesaurusEntry("big|99999999999999\n", "big", "UTF-8", M));
    ASSERT_TRUE(ParseThesaurusEntry("caf\xE9|1\n(noun)|bistro\n", "caf\xE9", "ISO8859-1", M));
    EXPECT_EQ(M[0].Synonyms[0], "bistro");
    // The notes after a synonym stay out of the text.
    EXPECT_EQ(ThesaurusTermOf("global (similar term)"), "global");
    EXPECT_EQ(ThesaurusTermOf("world-wide"), "world-wide");
    // A term that is nothing but a note is kept whole, since cutting it would leave an empty text.
    EXPECT_EQ(ThesaurusTermOf("(x)"), "(x)");
}

class ThesaurusCommand : public testing::Test {
protected:
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    void SetText(const std::string& Text) {
        TStreamBuilder B;
        // The language item comes before the run so that the words carry 1033, the language the
        // lookup goes by.
        B.Item(csLanguage, 1033).Run(Text).Mark();
        test::SetParContent(*Doc, 0, B);
    }
};

TEST_F(ThesaurusCommand, ReplacementTakesTheWordsCaseAndApostrophe) {
    struct TCase {
        const char* Text;
        int32_t Caret;
        const char* Replacement;
        const char* Expected;
    };
    // The first two rows carry the typed case over: "Big" gives "Large" and "BIG" gives "LARGE". A
    // lower-case word leaves the replacement alone, so "Large" keeps its capital. "isn't" is taken
    // as one word, apostrophe included, and in the last row the straight apostrophe of "o'clock"
    // turns into the typed 0x92. That literal is split because a hex escape would otherwise
    // swallow the "c".
    const std::vector<TCase> Cases{
        {"The Big house", 5, "large", "The Large house"},
        {"The BIG house", 5, "large", "The LARGE house"},
        {"The big house", 5, "Large", "The Large house"},
        {"a big house", 3, "great", "a great house"},
        {"isn\x92t it", 1, "is not", "is not it"},
        {"o\x92" "clock now", 1, "o'clock", "o\x92" "clock now"},
    };
    for (const TCase& C : Cases) {
        SetText(C.Text);
        Doc->MoveCaretTo(0, C.Caret, 0, 0);
        // The word is worked out from the caret, so the caret must be placed first.
        const TThesaurusWord W = ThesaurusWordAt(*Doc);
        ASSERT_TRUE(W.Usable) << C.Text;
        EXPECT_TRUE(ReplaceThesaurusWord(*Doc, W, Cp1252ToWide(C.Replacement))) << C.Text;
        EXPECT_EQ(test::DocText(*Doc).substr(0, std::string(C.Expected).size()), C.Expected) << C.Text;
        // One undo takes the whole replacement back.
        Doc->Undo(false);
        EXPECT_EQ(test::DocText(*Doc).substr(0, std::string(C.Text).size()), C.Text) << C.Text;
    }
}

TEST_F(ThesaurusCommand, SelectionMustBeOneWholeWordInOneParagraph) {
    SetText("The big house");
    // Offsets 4 to 7 cover exactly "big"; starting at 5 leaves "ig", which is refused rather than
    // widened to the word.
    Doc->SelectRange(0, 4, 0, 7, 0);
    EXPECT_TRUE(ThesaurusWordAt(*Doc).Usable);
    Doc->SelectRange(0, 5, 0, 7, 0);   // starts inside the word
    EXPECT_FALSE(ThesaurusWordAt(*Doc).Usable);
    SetText(std::string(70, 'a'));
    Doc->MoveCaretTo(0, 3, 0, 0);
    EXPECT_FALSE(ThesaurusWordAt(*Doc).Usable);   // 64 characters or more
}

TEST_F(ThesaurusCommand, CommandRunsTheDialogWithTheInstalledEnglishThesaurus) {
    if (!ThesaurusOf(1033)) GTEST_SKIP() << "no English thesaurus installed (mythes-en-us)";
    std::string Found;
    // Found receives the word whose entry was used, which need not be the word asked for.
    EXPECT_FALSE(LookUpThesaurus("big", 1033, &Found).empty());
    EXPECT_EQ(Found, "big");
    // An inflected word is found through its base form.
    EXPECT_FALSE(LookUpThesaurus("houses", 1033, &Found).empty());
    EXPECT_EQ(Found, "house");
    EXPECT_TRUE(LookUpThesaurus("qqqzzzx", 1033, nullptr).empty());

    // The dialog is a replaceable function shared by the whole program. The lambda below refers to
    // the local Asked, so the saved one must be back before the test returns; the checks in
    // between are EXPECTs, which do not leave early.
    TThesaurusDialog Saved = ThesaurusDialog();
    std::string Asked;
    ThesaurusDialog() = [&Asked](const std::string& Word, uint32_t Language, bool AllowReplace, std::string& R) {
        Asked = Word;
        EXPECT_EQ(Language, 1033u);
        EXPECT_TRUE(AllowReplace);
        const auto Meanings = LookUpThesaurus(Word, Language, nullptr);
        // Returning false leaves R unset, so the replaced text expected below also shows that
        // "BIG", passed in capitals, has synonyms.
        if (Meanings.empty() || Meanings[0].Synonyms.empty()) return false;
        R = "large";
        return true;
    };
    EXPECT_TRUE(ThesaurusCommandEnabled(Doc.get()));
    SetText("A BIG dog");
    Doc->MoveCaretTo(0, 3, 0, 0);
    RunThesaurusCommand(*Doc);
    // The dialog sees the word as typed, and its lower-case "large" is fitted to the capitals only
    // afterwards.
    EXPECT_EQ(Asked, "BIG");
    EXPECT_EQ(test::DocText(*Doc).substr(0, 11), "A LARGE dog");
    // A word of a language without thesaurus files: the command is disabled.
    EXPECT_EQ(ThesaurusOf(0x0406), nullptr);   // Danish
    TStreamBuilder Danish;
    Danish.Item(csLanguage, 0x0406).Run("et stort hus").Mark();
    test::SetParContent(*Doc, 0, Danish);
    Doc->MoveCaretTo(0, 4, 0, 0);
    EXPECT_FALSE(ThesaurusCommandEnabled(Doc.get()));
    ThesaurusDialog() = Saved;
}

} // namespace QV_FILE_NS
} // namespace qv
