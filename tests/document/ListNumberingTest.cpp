/*
 * Checks list numbering at three levels: turning a number and style into text, reading a typed
 * marker back into candidate styles and numbers, and the pass that numbers a whole document. The
 * level texts here are templates in which character 0 stands for the number of level 0 and
 * character 1 for that of level 1, with the other characters literal. In the fixture, Build fills
 * the document and runs UpdateListNumbers, and NumberOf then reads what the pass stored. A test
 * that changes a level or a paragraph afterwards must run the pass again before it reads.
 */
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;
using test::TextPar;

// Letters repeat instead of counting in base 26: 27 is one past Z and gives AA, and 53 = 2 * 26 +
// 1 gives AAA. Zero has no letter, so its text is empty, as is that of style 30.
TEST(ListNumbers, NumberTextsInEveryStyle) {
    TDoc Doc(true);
    struct Case { int32_t Number, Style; const char16_t* Text; } Cases[] = {
        {27, nsDecimal, u"27"},          {27, nsUpperRoman, u"XXVII"},  {27, nsLowerRoman, u"xxvii"},
        {1994, nsUpperRoman, u"MCMXCIV"}, {27, nsUpperLetter, u"AA"},   {53, nsUpperLetter, u"AAA"},
        {28, nsLowerLetter, u"bb"},      {0, nsLowerLetter, u""},        {7, nsDecimalTwoDigits, u"07"},
        {27, nsDecimalTwoDigits, u"27"}, {3, nsCardinalText, u"Three"},  {2, nsOrdinalText, u"Second"},
        {1, nsOrdinal, u"1st"},          {5, 30, u""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Doc.ParNumberText(0, C.Number, C.Style), WideString(C.Text)) << C.Number << " " << C.Style;
    // Style 9 doubles its mark once the single ones are used up: 4 is still one section sign,
    // while 5 is two asterisks.
    EXPECT_EQ(ListNumberText(6, 9), "\x86\x86");   // two daggers
    EXPECT_EQ(ListNumberText(4, 9), "\xA7");
    EXPECT_EQ(ListNumberText(5, 9), "**");
    // Huge numbers from files are capped before letters or numerals are built.
    EXPECT_LE(ListNumberText(2000000000, nsUpperLetter).size(), size_t(MaxStyledNumber / 26 + 1));
    // Without a cap, two billion would take about two million M's.
    EXPECT_LE(ListNumberText(2000000000, nsUpperRoman).size(), 64u);
    EXPECT_EQ(NumberToStyledText(4, ntUpperRoman), "IV");
    EXPECT_EQ(NumberToStyledText(2, ntLowerLetters), "b");
}

// A marker can be read in more than one way, so the parser returns parallel vectors in which
// Numbers[i] is the value under Styles[i]. "i." is 1 as a numeral and 9 as a letter; "C)" is 100
// or 3. The leading zero of "01." leaves only the two-digit style.
TEST(ListNumbers, TypedMarkersAreRecognised) {
    struct Case {
        const char* Text;
        std::vector<int32_t> Styles, Numbers;
        // The level text expected back: the typed number becomes character 0 and the punctuation
        // around it stays. It is built with a count because a literal starting with a null would
        // convert to an empty string.
        WideString LevelText;
    };
    const Case Cases[] = {
        {"iv)", {nsLowerRoman}, {4}, WideString(1, u'\0') + u")"},
        {"aa.", {nsLowerLetter}, {27}, WideString(1, u'\0') + u"."},
        {"01.", {nsDecimalTwoDigits}, {1}, WideString(1, u'\0') + u"."},
        {"12.", {nsDecimal, nsDecimalTwoDigits}, {12, 12}, WideString(1, u'\0') + u"."},
        {"(a)", {nsLowerLetter}, {1}, u"(" + WideString(1, u'\0') + u")"},
        {"i.", {nsLowerRoman, nsLowerLetter}, {1, 9}, WideString(1, u'\0') + u"."},
        {"C)", {nsUpperRoman, nsUpperLetter}, {100, 3}, WideString(1, u'\0') + u")"},
    };
    for (const auto& C : Cases) {
        // Declared inside the loop so that results of one marker cannot leak into the comparison
        // for the next.
        WideString Level;
        std::vector<int32_t> Styles, Numbers;
        ASSERT_TRUE(ParseTypedListMarker(C.Text, Level, Styles, Numbers)) << C.Text;
        EXPECT_EQ(Styles, C.Styles) << C.Text;
        EXPECT_EQ(Numbers, C.Numbers) << C.Text;
        EXPECT_EQ(Level, C.LevelText) << C.Text;
    }
    WideString Level;
    std::vector<int32_t> Styles, Numbers;
    // Refused are a number without closing punctuation, an opening bracket without its partner,
    // different letters in a row, digits mixed with letters, punctuation alone and a malformed
    // numeral.
    for (const char* Refused : {"(3", "3", "(3.", "ab.", "1a.", ".", "IIX."})
        EXPECT_FALSE(ParseTypedListMarker(Refused, Level, Styles, Numbers)) << Refused;
}

TEST(ListNumbers, NumberPositionsOfALevelText) {
    // Positions count from 1: the placeholders sit at indexes 0 and 2, so the result is 1 and 3,
    // held as characters.
    const WideString Text = WideString(1, u'\0') + u"." + WideString(1, u'\1') + u".";
    EXPECT_EQ(ListLevelNumberPositions(Text), WideString({char16_t(1), char16_t(3)}));
}

// A document of paragraphs at the given levels of one list ("-" for plain text).
class Renumbering : public ::testing::Test {
protected:
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    TAutoList* List = nullptr;

    void SetUp() override {
        List = Doc->AddList();
        List->Levels[0].LevelText = WideString(1, u'\0') + u".";
        List->Levels[1].LevelText = WideString(1, u'\0') + u"." + WideString(1, u'\1') + u".";
    }
    // A negative level leaves the paragraph as plain text. The paragraph at index OtherAt joins
    // Other instead of List; the default of -1 matches no index.
    void Build(const std::vector<int32_t>& Levels, TAutoList* Other = nullptr, int32_t OtherAt = -1) {
        for (size_t I = 0; I < Levels.size(); ++I) {
            TPar& P = SetParContent(*Doc, int32_t(I), TextPar("item"));
            if (Levels[I] < 0) continue;
            TAutoList* L = int32_t(I) == OtherAt ? Other : List;
            // A paragraph names its list by reference number, and 0 means no list.
            SetParFormatField(P.ParFormat, paList, L->Ref());
            SetParFormatField(P.ParFormat, paListLevel, Levels[I]);
        }
        Doc->UpdateListNumbers();
    }
    // The number paragraph's characters without the follower.
    WideString NumberOf(int32_t I) {
        WideString Text = Doc->Pars[size_t(I)]->ListNumberText();
        if (!Text.empty() && Text.back() == u' ') Text.pop_back();
        return Text;
    }
};

TEST_F(Renumbering, LegalStyleOutlineNumbers) {
    // The second level 0 item raises the outer count to 2 and restarts the inner one, so the last
    // item is 2.1 and not 2.3.
    Build({0, 1, 1, 0, 1});
    EXPECT_EQ(NumberOf(0), u"1.");
    EXPECT_EQ(NumberOf(1), u"1.1.");
    EXPECT_EQ(NumberOf(2), u"1.2.");
    EXPECT_EQ(NumberOf(3), u"2.");
    EXPECT_EQ(NumberOf(4), u"2.1.");
    EXPECT_FALSE(Doc->Switch(dsListNumbersStale));
}

TEST_F(Renumbering, NoRestartContinuesTheDeeperLevel) {
    // With NoRestart the inner count runs on past the new level 0 item: 1.1, 1.2, then 2.3.
    List->Levels[1].NoRestart = 1;
    Build({0, 1, 1, 0, 1});
    EXPECT_EQ(NumberOf(4), u"2.3.");
}

TEST_F(Renumbering, DeeperFirstItemAndStylesAndRestarts) {
    List->Levels[0].NumberStyle = nsUpperRoman;
    List->Levels[1].NumberStyle = nsLowerLetter;
    List->Levels[0].StartNumber = 3;
    // No level 0 item precedes the first paragraph, so its outer number is the start value 3,
    // shown as III.
    Build({1, 0});
    EXPECT_EQ(NumberOf(0), u"III.a.");
    EXPECT_EQ(NumberOf(1), u"IV.");   // start + 1 after a deeper first item

    // Legal shows both numbers as decimals whatever the level styles say, which turns III.a. into
    // 3.1.
    List->Levels[1].Legal = 1;
    Doc->UpdateListNumbers();
    EXPECT_EQ(NumberOf(0), u"3.1.");
}

TEST_F(Renumbering, TextBetweenKeepsCountingAnotherListStartsAgain) {
    TAutoList* Copy = Doc->AddList();
    // The copy has the same level texts but remains a separate list, so its item starts at 1
    // although it follows item 2 directly.
    Copy->Assign(*List);
    Build({0, -1, 0, 0}, Copy, 3);
    EXPECT_EQ(NumberOf(0), u"1.");
    EXPECT_EQ(NumberOf(1), u"");
    EXPECT_EQ(NumberOf(2), u"2.");
    EXPECT_EQ(NumberOf(3), u"1.");
    EXPECT_TRUE(Doc->SameListAt(0, 2));
    EXPECT_FALSE(Doc->SameListAt(2, 3));
    // An index past the last paragraph answers false instead of failing.
    EXPECT_FALSE(Doc->SameListAt(0, 99));

    // Leaving the list empties the number paragraph.
    SetParFormatField(Doc->Pars[0]->ParFormat, paList, 0);
    Doc->UpdateListNumbers();
    // The number paragraph object stays; only its content goes. The item at index 2 then becomes
    // the first of the list.
    EXPECT_EQ(Doc->Pars[0]->NumberPar->Content.Size, 0);
    EXPECT_EQ(NumberOf(2), u"1.");
}

TEST_F(Renumbering, NumberParagraphCarriesFollowerAlignmentAndFormat) {
    List->Levels[0].Follow = lfTab;
    List->Levels[0].Alignment = 2;
    List->Levels[0].CharFormat[csBold] = 1;
    Build({0});
    const TPar& N = *Doc->Pars[0]->NumberPar;
    EXPECT_EQ(N.OwnerPar, Doc->Pars[0].get());
    EXPECT_EQ(GetParFormatField(N.ParFormat, paAlignment), 2);
    EXPECT_EQ(N.TextBytes().Data[N.Text.Size - 1], tcTab);
    EXPECT_TRUE(N.CheckInvariants());
    // The bold of the level applies; an unchanged pass leaves the content alone.
    const std::string Before = N.Content.AsText();
    // The length is given because the pattern starts with a zero byte, where a plain literal would
    // end.
    EXPECT_NE(Before.find(std::string("\0\x02\x01\0\0\0\x01", 7)), std::string::npos);
    Doc->UpdateListNumbers();
    EXPECT_EQ(N.Content.AsText(), Before);
}

TEST_F(Renumbering, SampleTextsForPreviews) {
    List->Levels[1].NumberStyle = nsLowerLetter;
    EXPECT_EQ(Doc->ListLevelSampleText(*List, 1), u"1.a.");
    List->Levels[1].Legal = 1;
    std::vector<std::pair<WideString, int32_t>> Parts;
    EXPECT_EQ(Doc->ListLevelSampleText(*List, 1, &Parts), u"1.1.");
    ASSERT_EQ(Parts.size(), 2u);
    EXPECT_EQ(Parts[1].second, 1);

    TAutoList* Single = Doc->AddList();
    Single->SingleLevel = 1;
    Single->Levels[0].NumberStyle = nsUpperRoman;
    Single->Levels[0].LevelText = WideString(1, u'\0') + u")";
    // Level 2 of a single-level list borrows the format of level 0, yet the sample number still
    // follows the requested level: index 2 shows as 3.
    EXPECT_EQ(Doc->ListLevelSampleText(*Single, 2), u"III)");
}

} // namespace
} // namespace qv
