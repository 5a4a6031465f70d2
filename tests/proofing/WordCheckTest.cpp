// The word check against the real English lexicons of the build and a user
// dictionary of the test's own: ignore rules, case rules, possessives, forbidden
// words, phrases, parenthesised plurals, the change list and AutoCorrect's typos.
#include "proofing/Spellchecker.h"

#include "document/Doc.h"
#include "document/Par.h"
#include "foundation/Options.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

using test::WriteFile;

// An English (United States) spellchecker over the shipped lexicons and a user
// dictionary; the spelling options are put back afterwards.
class WordCheck : public testing::Test {
protected:
    test::TManagerFixture F;
    uint16_t SavedFlags = Options.SpellcheckFlags2;
    TSpellchecker* S = nullptr;

    void SetUp() override {
        for (const char* Name : {"english.zlx", "us.zlx"})
            std::filesystem::copy_file(test::ShippedLexicons() + Name, F.Path(Name));
        WriteFile(F.Path("user.tlx"),
                  "-house\r\nquux blorf\r\nQuenvalia\r\niPod\r\nMcDonald\r\nvice versa kind\r\n");
        WriteFile(F.Path("en-US.qsp"),
                  "[General]\r\nLanguage=1033\r\n[Editable Lexicons]\r\nCount=1\r\nLexicon1=user.tlx\r\n");
        F.Manager->ScanDescriptors();
        S = F.Manager->FindSpellchecker(1033, true);
        ASSERT_NE(S, nullptr);
        ASSERT_TRUE(S->Initialized);
        Options.SpellcheckFlags2 = 0x1F0;
    }
    void TearDown() override {
        Options.SpellcheckFlags2 = SavedFlags;
        SpellcheckGlobals().Suggestions.clear();
    }
    uint8_t Check(const std::string& Word, std::vector<std::string>* List = nullptr) {
        return S->CheckWord(Word, nullptr, false, List, 1033);
    }
};

TEST_F(WordCheck, TableOfWords) {
    struct TRow {
        const char* Word;
        uint8_t Result;
    };
    const TRow Rows[] = {
        {"1998", 0}, {"3.14", 0}, {"12-15", 0}, {"abc123", 2},   // numbers need no lexicon
        {"XIV", 0}, {"MMD", 0}, {"MMDI", 2}, {"xlii", 2}, {"&", 0},  // Roman numerals up to 2500
        {"house", 2}, {"houses", 0},                               // "-house" forbids the word alone
        {"Quenvalia", 0}, {"quenvalia", 2}, {"QUENVALIA", 0},     // a capitalised entry
        {"iPod", 0}, {"IPOD", 2}, {"ipod", 2}, {"IPod", 2},        // mixed case matches only itself
        {"McDONALD", 0}, {"MCDONALD", 2}, {"Mcdonald", 2},
        {"the", 0}, {"The", 0}, {"THE", 0}, {"tHe", 2},
        {"John's", 0}, {"John\x92s", 0}, {"JOHN'S", 0}, {"teacher's", 0}, {"James'", 0}, {"we'll", 0},
        {"blorf", 2}, {"quux blorf", 0},
        {"colour", 2}, {"color", 0},   // the US lexicon
    };
    for (const TRow& R : Rows) EXPECT_EQ(Check(R.Word), R.Result) << R.Word;
}

TEST_F(WordCheck, IgnoreOptions) {
    struct TRow {
        uint16_t Option;
        const char* Word;
    };
    const TRow Rows[] = {{0x1, "Zzxq"}, {0x2, "ZZXQ"}, {0x4, "abc123"}, {0x8, "zZxQ"}};
    for (const TRow& R : Rows) {
        Options.SpellcheckFlags2 = 0x1F0;
        EXPECT_EQ(Check(R.Word), 2) << R.Word;
        Options.SpellcheckFlags2 = uint16_t(0x1F0 | R.Option);
        EXPECT_EQ(Check(R.Word), 0) << R.Word;
    }
    // Without case-sensitive lookup "paris"-like forms match their capitalised entry.
    Options.SpellcheckFlags2 = 0x1F0 & ~0x20;
    EXPECT_EQ(Check("quenvalia"), 0);
}

TEST_F(WordCheck, PossessiveWithTheWrongCaseSuggestsTheRightOne) {
    std::vector<std::string> List;
    EXPECT_EQ(Check("cat'S", &List), 2);
    EXPECT_EQ(List, std::vector<std::string>{"cat's"});
    // The typed apostrophe comes back in the suggestion.
    EXPECT_EQ(Check("cat\x92S", &List), 2);
    EXPECT_EQ(List, std::vector<std::string>{"cat\x92s"});
    // The manager's scratch list gets nothing of the finishing steps.
    EXPECT_EQ(Check("cat'S", &SpellcheckGlobals().Suggestions), 2);
    EXPECT_TRUE(SpellcheckGlobals().Suggestions.empty());
}

TEST_F(WordCheck, LongWordsAndEndlessPossessivesCostBoundedWork) {
    // Each level of "'s" would be a level of recursion; it is a loop of a few levels.
    std::string Word = "cat";
    for (int I = 0; I < 5000; ++I) Word += "'s";
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(Check(Word), 2);
    EXPECT_EQ(Check(std::string(10000, 'q')), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(20));
}

TEST_F(WordCheck, ChangeListReportsItsReplacementOnly) {
    S->AddToChangeList("teh", "the");
    std::vector<std::string> List{"old"};
    EXPECT_EQ(Check("teh", &List), 1);
    EXPECT_EQ(List, std::vector<std::string>{"the"});
    EXPECT_EQ(Check("Teh", &List), 2) << "the change list compares with case";
}

TEST_F(WordCheck, CorrectWordsAreCachedUntilTheNextGeneration) {
    EXPECT_EQ(S->CheckWord("houses", nullptr, true, nullptr, 1033), 0);
    EXPECT_EQ(S->WordCaches['h'], std::vector<std::string>{"houses"});
    EXPECT_EQ(S->CheckWord("zzxq", nullptr, true, nullptr, 1033), 2);
    EXPECT_TRUE(S->WordCaches['z'].empty());
    F.Manager->InvalidateResults();
    EXPECT_TRUE(S->WordCaches['h'].empty());
}

// The background check remembers the words it found misspelt. Thousands of them
// (the memory grows several times over) never make a word right or wrong that
// was not; an option or dictionary change forgets them.
TEST_F(WordCheck, RememberedMisspellingsKeepEveryVerdict) {
    auto Background = [this](const std::string& W) { return S->CheckWord(W, nullptr, true, nullptr, 1033); };
    auto Nonsense = [](int I) {
        std::string W = "zq";
        for (; I > 0; I /= 26) W += char('a' + I % 26);
        return W;
    };
    for (int I = 0; I < 5000; ++I) ASSERT_EQ(Background(Nonsense(I)), 2) << Nonsense(I);
    for (int I = 0; I < 5000; ++I) ASSERT_EQ(Background(Nonsense(I)), 2) << Nonsense(I);
    // Words of the lexicon never checked before are still right.
    int32_t Checked = 0;
    for (const TSpellcheckLexicon* L : S->ActiveLexicons) {
        for (int32_t I = 0; I < L->Count() && Checked < 3000; I += 7) {
            const std::string W(L->EntryWord(I));
            if (W.empty() || W.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) continue;
            if (Check(W) != 0) continue;   // forbidden or corrected entries
            EXPECT_EQ(Background(W), 0) << W;
            ++Checked;
        }
    }
    EXPECT_GT(Checked, 1000);
    // An option that makes a remembered word right.
    EXPECT_EQ(Background("Zqzq"), 2);
    Options.SpellcheckFlags2 = uint16_t(0x1F0 | 0x1);
    EXPECT_EQ(Background("Zqzq"), 0);
    Options.SpellcheckFlags2 = 0x1F0;
    // A word added to the dictionary.
    ASSERT_EQ(Background(Nonsense(4321)), 2);
    ASSERT_TRUE(S->AddToUserDictionary(Nonsense(4321), 0));
    EXPECT_EQ(Background(Nonsense(4321)), 0);
    EXPECT_EQ(Background(Nonsense(4322)), 2);
}

TEST_F(WordCheck, AutocorrectTyposAreMisspeltWithTheirReplacement) {
    CreateAutocorrectManager();
    struct TGuard {
        ~TGuard() { FreeAutocorrectManager(); }
    } Guard;
    // The replacement heads the suggestions, in the word's letter case.
    std::vector<std::string> List;
    EXPECT_EQ(Check("abbout", &List), 2);
    ASSERT_FALSE(List.empty());
    EXPECT_EQ(List[0], "about");
    EXPECT_EQ(Check("Abbout", &List), 2);
    ASSERT_FALSE(List.empty());
    EXPECT_EQ(List[0], "About");
    EXPECT_EQ(Check("ABBOUT", &List), 2);
    ASSERT_FALSE(List.empty());
    EXPECT_EQ(List[0], "ABOUT");
    // A pair added later reaches the check.
    ASSERT_TRUE(AutocorrectManager()->GetLangOptions(1033).SetPair("qvzx", u"quiz"));
    EXPECT_EQ(Check("qvzx", &List), 2);
    ASSERT_FALSE(List.empty());
    EXPECT_EQ(List[0], "quiz");
}

TEST_F(WordCheck, ProperFormIsTheLexiconsCase) {
    EXPECT_EQ(S->GetProperForm("HOUSES"), "houses");
    EXPECT_EQ(S->GetProperForm("quenvalia"), "Quenvalia");
    EXPECT_EQ(S->GetProperForm("QUENVALIA"), "Quenvalia");
    // Unknown to the lexicons: the form with the fewest capitals seen so far.
    EXPECT_EQ(S->GetProperForm("ZZXQ"), "ZZXQ");
    EXPECT_EQ(S->GetProperForm("Zzxq"), "Zzxq");
    EXPECT_EQ(S->GetProperForm("ZZXQ"), "Zzxq");
}

// ---------------------------------------------------------------------------
// Words in their paragraph

class WordInContext : public WordCheck {
protected:
    std::unique_ptr<TDoc> Doc = std::make_unique<TDoc>(true);
    void SetText(const std::string& Text) {
        test::TStreamBuilder B;
        B.Item(csLanguage, 1033).Run(Text).Mark();
        const std::string Bytes = B.Bytes();
        Doc->Pars[0]->SetContent(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()));
    }
    // The word at Text's first occurrence of Word, checked in context.
    uint8_t InContext(const std::string& Text, const std::string& Word, std::vector<std::string>* List = nullptr,
                      size_t From = 0) {
        SetText(Text);
        const TPar& P = *Doc->Pars[0];
        const std::string Plain(reinterpret_cast<const char*>(P.TextBytes().Data), size_t(P.Length()));
        const size_t At = Plain.find(Word, From);
        EXPECT_NE(At, std::string::npos) << Word;
        return S->CheckWordInContext(*Doc, TWordPosition{0, int32_t(At), int32_t(Word.size())}, 1033, List, Word);
    }
};

TEST_F(WordInContext, PhrasesOfTheLexicons) {
    EXPECT_EQ(InContext("a quux blorf plan", "blorf"), 0);
    EXPECT_EQ(InContext("a quux blorf plan", "quux"), 0);
    EXPECT_EQ(InContext("a blorf plan", "blorf"), 2);
    EXPECT_EQ(InContext("quux, blorf", "blorf"), 2) << "punctuation ends a phrase";
    EXPECT_EQ(InContext("well-quux blorf", "blorf"), 0) << "leading hyphenated pieces may be cut";
    EXPECT_EQ(InContext("vice versa kind", "versa"), 0);
}

// A paragraph whose text stream is kept in its content is checked as any other
// and keeps no copy afterwards: background checking reads every paragraph.
TEST_F(WordInContext, AParagraphWithItsTextInItsContentGetsNoCopy) {
    SetText("a quux blorf plan");
    TPar& P = *Doc->Pars[0];
    P.ShareTextWithContent();
    ASSERT_TRUE(P.TextInContent());
    EXPECT_EQ(S->CheckWordInContext(*Doc, TWordPosition{0, 7, 5}, 1033, nullptr, "blorf"), 0);
    EXPECT_EQ(S->CheckWordInContext(*Doc, TWordPosition{0, 2, 4}, 1033, nullptr, "quux"), 0);
    EXPECT_TRUE(P.TextInContent());
}

TEST_F(WordInContext, ParenthesisedPlurals) {
    EXPECT_EQ(InContext("the book(s) here", "s"), 0);
    std::vector<std::string> List;
    EXPECT_EQ(InContext("the box(s) here", "s", &List, 6), 2);
    EXPECT_EQ(List, std::vector<std::string>{"es"});
    EXPECT_EQ(InContext("the box(es) here", "es"), 0);
    List.clear();
    EXPECT_EQ(InContext("the house(es) here", "es", &List), 2);
    EXPECT_EQ(List, std::vector<std::string>{"s"});
    EXPECT_TRUE(IsParenthesizedPluralEnding("book(s)", TWordPosition{0, 5, 1}, "S", 1033));
    EXPECT_FALSE(IsParenthesizedPluralEnding("book(s", TWordPosition{0, 5, 1}, "s", 1033));
    EXPECT_TRUE(IsParenthesizedPluralEnding("ami(e)", TWordPosition{0, 4, 1}, "e", 1036));
    EXPECT_FALSE(IsParenthesizedPluralEnding("ami(e)", TWordPosition{0, 4, 1}, "e", 1033));
}

TEST(WordCase, CaseCompatibility) {
    struct TRow {
        const char* Word;
        const char* Form;
        bool Compatible;
    };
    const TRow Rows[] = {
        {"paris", "Paris", false}, {"Paris", "Paris", true}, {"PARIS", "Paris", true}, {"Paris", "paris", true},
        {"PARIS", "paris", true},  {"pArIs", "paris", false}, {"iPod", "iPod", true},  {"IPOD", "iPod", false},
        {"New York", "New York", true}, {"NEW YORK", "New York", true}, {"new york", "New York", false},
    };
    for (const TRow& R : Rows) EXPECT_EQ(IsCaseCompatible(R.Word, R.Form, 1033), R.Compatible) << R.Word << " " << R.Form;
}

} // namespace QV_FILE_NS
} // namespace qv
