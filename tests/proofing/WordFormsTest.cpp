// Word forms: apostrophes and quotes folded for a lookup, possessive endings cut,
// letter-case kinds, and the generated forms of English and French words.
#include "proofing/WordForms.h"

#include "foundation/OverusedWords.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace QV_FILE_NS {

constexpr uint32_t English = 1033, French = 1036, Dutch = 1043, German = 1031;

// Returns the generated words in the order they were made, checking on the way that each carries
// the tag 7 that was passed in.
std::vector<std::string> FormsOf(const std::string& Word, uint32_t Language = English) {
    std::vector<TTaggedWord> List;
    GenerateWordForms(Word, Language, 7, List);
    std::vector<std::string> Words;
    for (const TTaggedWord& T : List) {
        EXPECT_EQ(T.Tag, 7);
        Words.push_back(T.Word);
    }
    return Words;
}

bool Has(const std::vector<std::string>& List, const std::string& Word) {
    return std::find(List.begin(), List.end(), Word) != List.end();
}

TEST(WordForms, TheTablesAreWhole) {
    // The sizes are fixed here, so a suffix or prefix added to or taken from the tables needs
    // these numbers changed as well.
    EXPECT_EQ(EnglishSuffixes.size(), 441u);
    EXPECT_EQ(EnglishPrefixes.size(), 34u);
    EXPECT_TRUE(std::is_sorted(EnglishPrefixes.begin(), EnglishPrefixes.end()));
    // Grouped by last letter, in the order of the last letters.
    EXPECT_TRUE(std::is_sorted(EnglishSuffixes.begin(), EnglishSuffixes.end(),
                               [](const std::string& A, const std::string& B) { return A.back() < B.back(); }));
}

TEST(WordForms, EnglishFormsUndoInflectionsAndDerivations) {
    // Forms are candidates, not checked words: "wolves" yields both "wolf" and "wolfe". "Walking"
    // shows that they come out in lower case.
    struct Row {
        const char* Word;
        const char* Form;
    } Rows[] = {{"stopped", "stop"},        {"cities", "city"},       {"wolves", "wolf"},
                {"wolves", "wolfe"},        {"abolition", "abolish"}, {"claustrophobia", "claustrophobe"},
                {"unhappiness", "happiness"}, {"Walking", "walk"},    {"policemen", "policeman"}};
    for (const Row& R : Rows) EXPECT_TRUE(Has(FormsOf(R.Word), R.Form)) << R.Word << " -> " << R.Form;
    const auto Forms = FormsOf("stopped");
    // The word itself heads the list, no form is shorter than four letters, and "stop" is listed
    // just once.
    EXPECT_EQ(Forms.front(), "stopped");
    for (const std::string& F : Forms) EXPECT_GE(F.size(), 4u) << F;
    EXPECT_EQ(std::count(Forms.begin(), Forms.end(), "stop"), 1);
}

TEST(WordForms, ShortWordsAndOtherLanguages) {
    // Three letters are too few: the list stays empty and lacks even the word itself.
    EXPECT_TRUE(FormsOf("cat").empty());
    EXPECT_TRUE(FormsOf("ran").empty());
    // German gets no derived forms, only the word in lower case.
    EXPECT_EQ(FormsOf("H\xE4user", German), std::vector<std::string>{"h\xE4user"});
    // The local French hides the constant of that name even within its own initialiser, hence the
    // qualified name.
    const auto French = FormsOf("maisons", qv::QV_FILE_NS::French);
    EXPECT_TRUE(Has(French, "maison"));
    // Forms listed in an inflected-form group are left to that group.
    std::vector<TTaggedWord> List;
    // A form for which the callback returns true is left out of the list.
    GenerateWordForms("stopped", English, 1, List, false, [](const std::string& W) { return W == "stop"; });
    EXPECT_TRUE(std::none_of(List.begin(), List.end(), [](const TTaggedWord& T) { return T.Word == "stop"; }));
}

TEST(WordForms, SpellWordsAreNormalised) {
    struct Row {
        const char* In;
        uint32_t Language;
        bool Strip;
        // With Strip set, English loses "'s", "'ll" and a final apostrophe, but "a'" stays as it
        // is. Dutch loses "'s" and keeps "'ll". Without Strip only characters are folded: 0x92 and
        // the backquote become a straight apostrophe, 0x0C becomes a hyphen, and 0x9C becomes "oe"
        // for French but not for German.
        const char* Out;
    } Rows[] = {
        {"John's", English, true, "John"},     {"auto's", Dutch, true, "auto"},    {"we'll", Dutch, true, "we'll"},
        {"we'll", English, true, "we"},        {"JOHN'S", English, true, "JOHN"},  {"James'", English, true, "James"},
        {"John\x92s", English, false, "John's"}, {"John's", English, false, "John's"}, {"a'", English, true, "a'"},
        {"well\x0Cknown", English, false, "well-known"}, {"c\x9Cur", French, false, "coeur"},
        {"c\x9Cur", German, false, "c\x9Cur"}, {"l`homme", French, false, "l'homme"},
    };
    for (const Row& R : Rows) {
        std::string Word = R.In;
        NormalizeSpellWord(Word, R.Language, R.Strip);
        EXPECT_EQ(Word, R.Out) << R.In;
    }
    // Curly quotes and guillemets both become straight double quotes, and 0x92 a straight
    // apostrophe. The literal is split because the "a" of "abord" would be read as a hex digit.
    EXPECT_EQ(NormalizeQuotes("\x93la\x94 d\x92" "abord \xABx\xBB", English), "\"la\" d'abord \"x\"");
    EXPECT_TRUE(IsElisionLanguage(French));
    EXPECT_TRUE(IsElisionLanguage(1040));
    EXPECT_FALSE(IsElisionLanguage(English));
    EXPECT_TRUE(IsApostropheChar(145, English));
    EXPECT_FALSE(IsApostropheChar('"', English));
}

TEST(WordForms, CaseKinds) {
    // The kinds are 0 for all lower case, 1 for a leading capital only, 2 for other mixtures and 3
    // for all capitals. Accented letters count too, as the French rows show.
    EXPECT_EQ(WordCaseKind("paris", English), 0);
    EXPECT_EQ(WordCaseKind("Paris", English), 1);
    EXPECT_EQ(WordCaseKind("PaRis", English), 2);
    EXPECT_EQ(WordCaseKind("PARIS", English), 3);
    EXPECT_EQ(WordCaseKind("\xC9T\xC9", French), 3);
    EXPECT_EQ(WordCaseKind("\xC9t\xE9", French), 1);
}

TEST(WordForms, RelatedFormsShareAFamilyAndTheAnswerIsRemembered) {
    TOverusedWords_LangData Data(9);
    Data.CustomInflections = {"go,went,gone"};
    // The custom group has to be in Data before the indexes are rebuilt from it, or "went" and
    // "gone" would not be found together.
    RebuildUserIndexes(Data);
    struct TRow {
        const char* A;
        const char* B;
        bool Related;
    };
    // A similar spelling is not enough, as "house" and "mouse" show. A user's group relates the
    // words it lists: "going" is not in "go,went,gone", so it is unrelated to "went".
    const TRow Rows[] = {
        {"cities", "city", true},     {"stopped", "stop", true}, {"wolves", "wolf", true},
        {"abolition", "abolish", true}, {"house", "mouse", false}, {"went", "gone", true},   // the user's group
        {"went", "going", false},     {"cat", "dog", false},
    };
    for (const TRow& R : Rows) EXPECT_EQ(AreRelatedWordForms(R.A, R.B, English, Data, nullptr), R.Related) << R.A << " " << R.B;
    // The answers are kept in the language's data, where a later change of them is read.
    const auto At = Data.InflectionCache.find("cities/city");
    ASSERT_NE(At, Data.InflectionCache.end());
    EXPECT_TRUE(At->second);
    // Turning the stored answer round and asking again proves that a remembered answer is used
    // without comparing the words anew.
    At->second = false;
    EXPECT_FALSE(AreRelatedWordForms("cities", "city", English, Data, nullptr));
}

} // namespace QV_FILE_NS
} // namespace qv
