// The paragraph caches of the proofing tools: the spelling cache and the word list.
#include "document/Doc.h"
#include "document/Par.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// Builds a document whose paragraph 0 carries a language item, then the text, then the paragraph
// mark. Positions in the tests below count from the first character of Text, so the language item
// takes none of them.
std::unique_ptr<TDoc> WlDoc(const std::string& Text) {
    auto Doc = std::make_unique<TDoc>(true);
    TStreamBuilder B;
    B.Item(csLanguage, 1033).Run(Text).Mark();
    test::SetParContent(*Doc, 0, B);
    return Doc;
}

// Installs proofing answers for one test and takes them back afterwards.
struct TProofingScope {
    // Copied when the scope is constructed, so declare the scope before changing any answer; the
    // destructor can only put back what it found then.
    TProofingQueries Saved = ProofingQueries();
    ~TProofingScope() { ProofingQueries() = Saved; }
};

// Keeps the order of the list, so comparing the result checks the sequence of the entries as well
// as their texts.
std::vector<std::string> Texts(const TParWordList& WL) {
    std::vector<std::string> Out;
    for (const auto& E : WL.Words) Out.push_back(E.Text);
    return Out;
}

// The cache holds one span, not a set. 20-30 meets 10-20 at 20 and gives 10-30; 40-50 would leave
// a gap after 30 and is dropped; 5-40 covers everything and replaces both ends.
TEST(SpellCache, CheckedSpanGrowsOnlyWhereItTouches) {
    auto Doc = WlDoc("Some text to check here and there");
    TPar& P = *Doc->Pars[0];
    P.ExtendSpellChecked(10, 20);
    EXPECT_EQ(P.Side().SpellFrom, 10);
    EXPECT_EQ(P.Side().SpellTo, 20);
    P.ExtendSpellChecked(20, 30);
    EXPECT_EQ(P.Side().SpellFrom, 10);
    EXPECT_EQ(P.Side().SpellTo, 30);
    P.ExtendSpellChecked(40, 50);
    EXPECT_EQ(P.Side().SpellTo, 30);
    P.ExtendSpellChecked(5, 40);   // spans the whole checked part
    EXPECT_EQ(P.Side().SpellFrom, 5);
    EXPECT_EQ(P.Side().SpellTo, 40);
    EXPECT_TRUE(P.SpellRangeIsChecked(12, 25));
    EXPECT_FALSE(P.SpellRangeIsChecked(2, 25));

    // A change of the spelling settings forgets what was checked.
    TProofingScope Scope;
    // The counter differs from the stamp of the cache, so the range that was checked a moment ago
    // no longer counts, even before ValidateSpellCache runs. That call then empties the span,
    // makes one value slot per spellchecker and takes 7 as the new stamp.
    ProofingQueries().ChangeCounter = [] { return 7u; };
    ProofingQueries().SpellcheckerCount = [] { return 3; };
    EXPECT_FALSE(P.SpellRangeIsChecked(12, 25));
    P.ValidateSpellCache();
    EXPECT_EQ(P.Side().SpellFrom, 0);
    EXPECT_EQ(P.Side().SpellTo, 0);
    EXPECT_EQ(P.Side().SpellValuesA.size(), 3u);
    EXPECT_EQ(P.Side().SpellStamp, 7);
}

TEST(SpellCache, MarksAreKeptOnceWithTheirSummaryBits) {
    auto Doc = WlDoc("Text");
    TPar& P = *Doc->Pars[0];
    P.AddSpellMark(1, 2, SpellMarkValueWord);
    // A second mark at the same place is ignored together with its value: the count stays 1 and
    // the bit for other values stays off.
    P.AddSpellMark(1, 2, 5);
    EXPECT_EQ(P.Side().SpellMarks.size(), 1u);
    // The field packs the number of marks with flag bits that tell which kinds of value occur
    // among them.
    EXPECT_EQ(P.Side().SpellMarkCount, 1u | SpellMarkHasWordValue);
    P.AddSpellMark(3, 4, 5);
    EXPECT_EQ(P.Side().SpellMarkCount, 2u | SpellMarkHasWordValue | SpellMarkHasOtherValue);
    // An edit clears the stamp, so the next use starts over.
    test::SetParContent(*Doc, 0, test::TextPar("Other"));
    P.AddSpellMark(9, 9, 5);
    EXPECT_EQ(P.Side().SpellMarks.size(), 1u);
    // The word bit is gone too, so the summary starts over along with the marks.
    EXPECT_EQ(P.Side().SpellMarkCount, 1u | SpellMarkHasOtherValue);
}

// Entries run by first word, then by growing length: four words give 4 + 3 + 2 + 1 = 10 entries.
// The comma inside the number does not split it, and the full stop belongs to no entry.
TEST(WordList, WordsAndPhrasesOfASentence) {
    auto Doc = WlDoc("It costs 1,000 dollars.");
    TPar& P = *Doc->Pars[0];
    P.BuildWordList(7);
    ASSERT_TRUE(P.Side().WordList);
    const TParWordList& WL = *P.Side().WordList;
    const std::vector<std::string> Expected = {
        "It",    "It costs",      "It costs 1,000",      "It costs 1,000 dollars", "costs", "costs 1,000",
        "costs 1,000 dollars", "1,000", "1,000 dollars", "dollars"};
    EXPECT_EQ(Texts(WL), Expected);
    for (int32_t I = 0; I < WL.Count(); ++I) {
        EXPECT_EQ(WL.Record(I).Stamp, 7);
        EXPECT_EQ(WL.Words[size_t(I)].Sentence, 0);
        EXPECT_EQ(WL.Record(I).Phrase, Expected[size_t(I)].find(' ') != std::string::npos ? 1 : 0) << Expected[size_t(I)];
    }
    // A lookup needs the text and its start position. "It costs " takes nine characters, so the
    // number starts at 9 and ends at 14, one past its last digit.
    const int32_t Number = WL.IndexOf("1,000", 9);
    ASSERT_EQ(Number, 7);
    EXPECT_EQ(WL.Record(Number).Start, 9);
    EXPECT_EQ(WL.Record(Number).End, 14);
    EXPECT_EQ(WL.Record(Number).NumberLike, 1);
    // One number among its words is enough to make a whole phrase number-like.
    EXPECT_EQ(WL.Record(WL.IndexOf("costs 1,000", 3)).NumberLike, 1);
    EXPECT_EQ(WL.Record(WL.IndexOf("dollars", 15)).NumberLike, 0);
    EXPECT_EQ(WL.IndexOf("DOLLARS", 15), 9);   // looked up ignoring case

    // Built once: a new stamp only re-stamps the entries.
    P.BuildWordList(9);
    EXPECT_EQ(P.Side().WordList->Count(), 10);
    EXPECT_EQ(P.Side().WordList->Record(0).Stamp, 9);
}

TEST(WordList, PhrasesStopAtQuotesAndBracketsAndSentences) {
    auto Doc = WlDoc("He said \"stop now\" twice (really). Next one.");
    TPar& P = *Doc->Pars[0];
    P.BuildWordList(0);
    const auto T = Texts(*P.Side().WordList);
    auto Has = [&T](const std::string& S) { return std::find(T.begin(), T.end(), S) != T.end(); };
    EXPECT_TRUE(Has("He said"));
    EXPECT_TRUE(Has("stop now"));
    EXPECT_FALSE(Has("said \"stop"));
    EXPECT_FALSE(Has("now\" twice"));
    EXPECT_FALSE(Has("twice (really"));
    EXPECT_TRUE(Has("Next one"));
    EXPECT_FALSE(Has("really). Next"));
    // Sentences count from 0, and the last entry, "one", stands in the second.
    EXPECT_EQ(P.Side().WordList->Words.back().Sentence, 1);
    EXPECT_EQ(P.Side().WordList->Words.front().Text, "He");   // the quote before no first word is no separator
}

// The skipped parts give no entry but do not end a phrase either, so "See today" joins words that
// are not neighbours. An entry's text therefore need not occur literally in the paragraph.
TEST(WordList, AddressesAndAmpersandsAreNotWords) {
    auto Doc = WlDoc("See http://example.com/page & today");
    TPar& P = *Doc->Pars[0];
    P.BuildWordList(0);
    const auto T = Texts(*P.Side().WordList);
    const std::vector<std::string> Expected = {"See", "See today", "today"};
    EXPECT_EQ(T, Expected);
}

TEST(WordList, ApostrophesFollowTheLanguage) {
    TProofingScope Scope;
    auto Doc = WlDoc("l'homme arrive' vite");
    TPar& P = *Doc->Pars[0];
    P.BuildWordList(0);
    EXPECT_EQ(P.Side().WordList->Words[0].Text, "l'homme");
    const int32_t Trimmed = P.Side().WordList->IndexOf("arrive", 8);
    ASSERT_GE(Trimmed, 0);   // the trailing apostrophe goes, and the end moves back
    // "arrive" starts at 8 and has six letters, so the end is 14, the position of the apostrophe
    // itself.
    EXPECT_EQ(P.Side().WordList->Record(Trimmed).End, 14);
    EXPECT_FALSE(P.IsWordDelimiterAt('\'', 1));
    EXPECT_TRUE(P.IsWordDelimiterAt(',', 1));

    // This answer ignores the language it is given. With elision on, the apostrophe separates
    // words, yet the phrase keeps it instead of a space.
    ProofingQueries().ElidesArticles = [](uint16_t) { return true; };
    test::SetParContent(*Doc, 0, TStreamBuilder().Item(csLanguage, 1036).Run("l'homme").Mark());
    // New content makes the list be built afresh, although a second call on unchanged text keeps
    // the entries.
    P.BuildWordList(0);
    EXPECT_EQ(Texts(*P.Side().WordList), (std::vector<std::string>{"l", "l'homme", "homme"}));
    EXPECT_TRUE(P.IsWordDelimiterAt('\'', 1));
}

} // namespace
} // namespace qv
