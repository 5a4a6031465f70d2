// The find pattern compiler: every compile error with its detail, the token
// trees of repeats, sets, groups and bars, and the caret codes.
#include "proofing/FindPattern.h"

#include "document/ContentStream.h"
#include "foundation/Locale.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Compiles find and replacement texts into the shared token trees and checks the tokens, flags or
// error text that result. The tests go through Find and Replace, which fill FindPattern() and
// ReplacePattern(), and then read those trees along with PatternError, SkipOptionalHyphens and
// FormatOnlyPattern. A replacement is checked against the groups of the find pattern compiled
// last, so Find has to come before Replace. The search options and the find format also steer the
// compile, so the fixture clears them before a test and puts the earlier values back afterwards.
class FindPatternTest : public testing::Test {
protected:
    // These initialisers run when the fixture object is built, before SetUp, so they catch the
    // state as it was before it is cleared.
    uint8_t SavedOptions = FindState().OptionByte;
    TFindFormat SavedFormat = FindState().FindFormat;
    void SetUp() override {
        // With whole words left on, plain patterns would gain bound tokens and the member counts
        // in the tests would shift.
        FindState().OptionByte = 0;
        FindState().FindFormat.Clear();
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT has left the test body early, so the shared
        // state is put back in that case too.
        FindState().OptionByte = SavedOptions;
        FindState().FindFormat = SavedFormat;
    }
    static bool Find(const std::string& Text, bool Wildcards = true) {
        // Position 1 is the first character: "^p" compiles to one paragraph mark, so the caret at
        // the front is read.
        int32_t Pos = 1;
        return TToken::Compile(FindPattern(), Utf8ToWide(Text), Pos, Wildcards, false, 0);
    }
    static bool Replace(const std::string& Text, bool Wildcards = true) {
        int32_t Pos = 1;
        return TToken::Compile(ReplacePattern(), Utf8ToWide(Text), Pos, Wildcards, true, 0);
    }
};

// One pattern that must not compile. An empty Detail means that the compile fails and leaves
// PatternError empty, as for "()" or a lone "<".
struct TErrorCase {
    const char* Pattern;
    bool Wildcards;
    const char* Detail;
};

TEST_F(FindPatternTest, EveryCompileErrorHasItsDetail) {
    // Some details quote the pattern in a tidied form: "a{0-0}" is reported as "{0,0}", while
    // "a{2/3}" is quoted as typed because the slash is no separator. "(a{0,1})@" and
    // "(x{0,2}){2,}" repeat a group that can match nothing, and fail without a detail. The rows
    // with Wildcards false try the caret codes in plain text.
    const TErrorCase Cases[] = {
        {"(a(b))", true, "\"(...(...)...)\" is not allowed."},
        {"<>", true, "\"<>\" is not allowed."},
        {"()", true, ""},
        {"(<)", true, ""},
        {"<", true, ""},
        {"(ab", true, "Missing closing bracket \")\"."},
        {"ab)", true, "Closing bracket \")\" with no opening bracket."},
        {"ab]", true, "Closing bracket \"]\" with no opening bracket."},
        {"ab}", true, "Closing bracket \"}\" with no opening bracket."},
        {"@a", true, "\"@\" must be preceded by a character."},
        {"{2}", true, "\"{\" must be preceded by a character."},
        {"a|@", true, "\"|@\" is not allowed."},
        {"a|{2}", true, "\"|{\" is not allowed."},
        {"a{2", true, "Missing closing bracket \"}\"."},
        {"a{2,3 }", true, "Missing closing bracket \"}\"."},
        {"a{}", true, "\"{}\" is not allowed."},
        {"a{x}", true, "\"{x}\" is not allowed."},
        {"a{2/3}", true, "\"{2/3}\" is not allowed."},
        {"a{3,2}", true, "\"{3,2}\" is not allowed."},
        {"a{0}", true, "\"{0}\" is not allowed."},
        {"a{0,0}", true, "\"{0,0}\" is not allowed."},
        {"a{0-0}", true, "\"{0,0}\" is not allowed."},
        {"a{70000}", true, "\"{70000}\" is not allowed."},
        {"a{1,65536}", true, "\"{1,65536}\" is not allowed."},
        {"(a{0,1})@", true, ""},
        {"(x{0,2}){2,}", true, ""},
        {"a><", true, "\"><\" is not allowed."},
        {"<<<<a", true, "\"<<<<\" is not allowed."},
        {"a<>", true, "\"<>\" is not allowed."},
        {"a<<>", true, "\"<>\" is not allowed."},
        {"a>>", true, "\"<>\" is not allowed."},
        {"a[", true, "Missing closing bracket \"]\"."},
        {"[abc", true, "Missing closing bracket \"]\"."},
        {"[-a]", true, "\"[-\" is not allowed."},
        {"[a--z]", true, "\"[...--\" is not allowed."},
        {"[^t-z]", true, "\"[^...-\" is not allowed."},
        {"[a-^t]", true, "\"[...-^...\" is not allowed."},
        {"[z-a]", true, "\"[...z-a...\" is not allowed."},
        {"[a^?]", true, "\"[...^?...]\" is not allowed."},
        {"[ab-]", true, "\"...-]\" is not allowed."},
        {"[]", true, "\"[]\" is not allowed."},
        {"ab\\", true, "\"\\\" must be followed by a character."},
        {"[a\\]", true, "\"\\\" must be followed by a character."},
        {"(a|b)", true, "\"(...|...)\" is not allowed."},
        {"x||y", true, "\"||\" is not allowed."},
        {"a|b|c|d", true, "\"...|...|...|...\" is not allowed."},
        {"a\\0", true, "\"\\0\" is not a valid group number."},
        {"(a)\\2", true, "\"\\2\" is not a valid group number."},
        {"(a\\1)", true, "\"\\1\" is not a valid group number."},
        {"ab^", false, "\"^\" must be followed by a character to form a valid special character."},
        {"a^x", false, "\"^x\" is not allowed."},
        {"a^P", false, "\"^P\" is not allowed."},
        {"a^&", false, "\"^&\" is not allowed."},
        {"a^c", false, "\"^c\" is not allowed."},
        {"a^0", false, "\"^0\" is not allowed."},
        {"a^5", false, "\"^5\" is not allowed."},
        {"a^u", false, "\"^u\" is not allowed."},
        {"a^70000", false, "\"^70000\" is not allowed."},
        {"a^u65536", false, "\"^u65536\" is not allowed."},
    };
    for (const TErrorCase& C : Cases) {
        // Seeding a text that no case expects shows that the compile itself sets PatternError.
        // Without it, a row with an empty detail could pass on an error text that was never
        // touched.
        PatternError = "stale";
        EXPECT_FALSE(Find(C.Pattern, C.Wildcards)) << C.Pattern;
        EXPECT_EQ(PatternError, C.Detail) << C.Pattern;
    }
}

TEST_F(FindPatternTest, ReplacementErrors) {
    // The bar makes "(a)" leading context and "(b)" the match. A replacement may therefore use
    // group 2 but not group 1, and there is no group 3.
    ASSERT_TRUE(Find("(a)|(b)"));
    EXPECT_FALSE(Replace("\\1"));   // the group stands in the leading context
    EXPECT_EQ(PatternError, "\"\\1\" is not allowed.");
    EXPECT_TRUE(Replace("\\2x"));
    EXPECT_FALSE(Replace("\\3"));
    EXPECT_EQ(PatternError, "\"\\3\" is not allowed.");
    ASSERT_TRUE(Find("(a)(b)"));
    // "^&" stands for the whole match and cannot be mixed with group references. The detail names
    // the rule with a literal "\n", not the number typed.
    EXPECT_FALSE(Replace("^&\\1"));
    EXPECT_EQ(PatternError, "\"^&...\\n\" is not allowed.");
    // "^1" and "^2" are valid in find text, where they give tcObject and tcAutoNoteNumber, but a
    // replacement refuses them.
    EXPECT_FALSE(Replace("^1"));
    EXPECT_EQ(PatternError, "\"^1\" is not allowed.");
    EXPECT_FALSE(Replace("^2"));
    EXPECT_EQ(PatternError, "\"^2\" is not allowed.");
    // Each of these compiles in plain find text. The loop checks that the replacement flag alone
    // turns them into errors, with the code quoted as typed.
    for (const char* FindOnly : {"^b", "^g", "^f", "^e", "^w", "^?", "^#", "^$", "^U", "^L"}) {
        EXPECT_FALSE(Replace(FindOnly)) << FindOnly;
        EXPECT_EQ(PatternError, std::string("\"") + FindOnly + "\" is not allowed.");
    }
    // In a replacement the wildcard signs are plain characters; in plain mode the backslash too.
    ASSERT_TRUE(Replace("(*)?[x]"));
    // Seven characters give seven tokens, so no group, set or repeat was built from them.
    EXPECT_EQ(ReplacePattern().Members.size(), 7u);
    ASSERT_TRUE(Replace("\\1", false));
    EXPECT_EQ(ReplacePattern().Members.size(), 2u);
    EXPECT_EQ(ReplacePattern().Members[0]->Character, u'\\');
    ASSERT_TRUE(Replace("a^&b^c"));
    EXPECT_EQ(ReplacePattern().Members[1]->Kind, tkGroupRef);
    // Group numbers count from zero, so -1 is free to stand for the whole match.
    EXPECT_EQ(ReplacePattern().Members[1]->GroupNumber, -1);
    EXPECT_EQ(ReplacePattern().Members[3]->Character, fcClipboard);
    EXPECT_TRUE(Replace(""));
}

TEST_F(FindPatternTest, RepeatsAreGreedyOrLazyAsWritten) {
    struct TCase {
        const char* Pattern;
        int32_t Min, Max;
        uint8_t Greedy;
    };
    // A count in braces after a literal is greedy, while "@", "*" and a repeated "?" are lazy.
    // "{2}" sets both limits to 2, and "{2,}" leaves the upper one open. Comma, hyphen, colon and
    // semicolon all separate the limits. Spaces are accepted before a number and before the
    // separator, but "a{2,3 }" in the error table shows that one before the closing brace is not.
    const TCase Cases[] = {
        {"a{2,}", 2, Unbounded, 1}, {"a@", 1, Unbounded, 0}, {"?{3,}", 3, Unbounded, 0}, {"a{2}", 2, 2, 1},
        {"a{ 2 , 5}", 2, 5, 1},     {"a{2-5}", 2, 5, 1},     {"a{2:5}", 2, 5, 1},      {"a{2;5}", 2, 5, 1},
        {"*", 0, Unbounded, 0},     {"?", 1, 1, 0},          {"a{0,1}", 0, 1, 1},
    };
    for (const TCase& C : Cases) {
        ASSERT_TRUE(Find(C.Pattern)) << C.Pattern << " " << PatternError;
        // The repeat is stored in the token it applies to, so the last member carries the limits
        // and the greed.
        const TToken& T = *FindPattern().Members.back();
        EXPECT_EQ(T.Minimum, C.Min) << C.Pattern;
        EXPECT_EQ(T.Maximum, C.Max) << C.Pattern;
        EXPECT_EQ(T.Greedy, C.Greedy) << C.Pattern;
    }
    ASSERT_TRUE(Find("(ab){2}"));
    // The count belongs to the group's own token, which is greedy because its contents are
    // literals.
    EXPECT_EQ(FindPattern().Members[0]->Greedy, 1);
    EXPECT_EQ(FindPattern().Groups.size(), 1u);
    // A group of any-character tokens stays lazy; a count after a bound changes nothing.
    ASSERT_TRUE(Find("(?" "?){2,}"));
    EXPECT_EQ(FindPattern().Members[0]->Greedy, 0);
    ASSERT_TRUE(Find("a<{3}b"));
    EXPECT_EQ(FindPattern().Members[1]->Kind, tkWordStart);
    EXPECT_EQ(FindPattern().Members[1]->Minimum, 1);
    // "{n}" after a group that can match nothing is accepted.
    EXPECT_TRUE(Find("(a*){2}"));
}

TEST_F(FindPatternTest, BoundsSetsBarsAndGroups) {
    // The first two signs are taken together as the paragraph start and the third as a word start,
    // so five characters give four members.
    ASSERT_TRUE(Find("<<<a>"));
    ASSERT_EQ(FindPattern().Members.size(), 4u);
    EXPECT_EQ(FindPattern().Members[0]->Kind, tkParStart);
    EXPECT_EQ(FindPattern().Members[1]->Kind, tkWordStart);
    EXPECT_EQ(FindPattern().Members[3]->Kind, tkWordEnd);
    // The set mixes its three kinds of entry: a range, a caret code and an escaped bracket, which
    // does not close the set. The leading "!" makes it negated and adds no entry of its own.
    ASSERT_TRUE(Find("[!a-c^#\\]]"));
    const TToken& Set = *FindPattern().Members[0];
    EXPECT_EQ(Set.Kind, tkNegatedSet);
    ASSERT_GE(Set.Ranges.size(), 3u);
    // An entry packs the first character into the low 16 bits and the last into the high 16. For
    // a-c that is 0x61 and 0x63, giving 0x00630061. A single character is a range that starts and
    // ends on itself.
    EXPECT_EQ(Set.Ranges[0], uint32_t('a') | (uint32_t('c') << 16));
    EXPECT_EQ(Set.Ranges[1], uint32_t(fcAnyDigit) | (uint32_t(fcAnyDigit) << 16));
    // The flag marks the entry that came from a caret code, so its value is read as a code and not
    // as a plain character.
    EXPECT_EQ(Set.RangeFlags[1], 1);
    EXPECT_EQ(Set.Ranges[2], uint32_t(']') | (uint32_t(']') << 16));
    ASSERT_TRUE(Find("x|y|z"));
    // Bars are not members. Each one is kept as the index of the member that follows it: with x, y
    // and z at 0, 1 and 2, the bars are at 1 and 2.
    EXPECT_EQ(FindPattern().FirstBar, 1);
    EXPECT_EQ(FindPattern().SecondBar, 2);
    ASSERT_TRUE(Find("(a)(b)\\2\\1"));
    ASSERT_EQ(FindPattern().Members.size(), 4u);
    EXPECT_EQ(FindPattern().Members[2]->Kind, tkGroupRef);
    // References are stored counting from zero: "\2" becomes 1 and "\1" becomes 0.
    EXPECT_EQ(FindPattern().Members[2]->GroupNumber, 1);
    EXPECT_EQ(FindPattern().Members[3]->GroupNumber, 0);
    // ^w is a greedy run of the six white-space codes.
    ASSERT_TRUE(Find("a^wb", false));
    EXPECT_EQ(FindPattern().Members[1]->Kind, tkSet);
    EXPECT_EQ(FindPattern().Members[1]->Ranges.size(), 6u);
    EXPECT_EQ(FindPattern().Members[1]->Greedy, 1);
}

TEST_F(FindPatternTest, CaretCodes) {
    struct TCase {
        const char* Pattern;
        uint16_t Code;
    };
    // A number is read in one of three ways. With a leading zero it is a Windows-1252 code, so
    // 0150 is the en dash. Without one, 150 gives U+00FB, as in the DOS code pages 437 and 850.
    // After "u" it is a decimal Unicode value, so u8211 is U+2013, the en dash again. Low numbers
    // such as 9, 11 and 13 give the document's own marks.
    const TCase Cases[] = {
        {"^p", tcParMark},  {"^l", tcLineBreak},  {"^n", tcColumnBreak}, {"^m", tcPageBreak},
        {"^b", tcSectionBreak}, {"^t", tcTab},    {"^g", tcObject},      {"^f", fcFootnoteMark},
        {"^e", fcEndnoteMark},  {"^s", tcNoBreakSpace}, {"^~", tcNoBreakHyphen}, {"^-", tcSoftHyphen},
        {"^+", tcEmDash},   {"^=", tcEnDash},     {"^^", '^'},           {"^?", fcAnyChar},
        {"^#", fcAnyDigit}, {"^$", fcAnyLetter},  {"^U", fcUpperLetter}, {"^L", fcLowerLetter},
        {"^0150", tcEnDash}, {"^u8211", tcEnDash}, {"^u8212", tcEmDash}, {"^0151", tcEmDash},
        {"^1", tcObject},   {"^2", tcAutoNoteNumber}, {"^9", tcTab},     {"^11", tcLineBreak},
        {"^12", tcPageBreak}, {"^13", tcParMark}, {"^14", tcColumnBreak}, {"^u65", 'A'},
        {"^150", 0x00FB},   {"^0233", 0x00E9},    {"^u160", tcNoBreakSpace},
    };
    for (const TCase& C : Cases) {
        ASSERT_TRUE(Find(C.Pattern, false)) << C.Pattern << " " << PatternError;
        ASSERT_EQ(FindPattern().Members.size(), 1u) << C.Pattern;
        EXPECT_EQ(FindPattern().Members[0]->Character, C.Code) << C.Pattern;
        // A caret code asks for precisely that character. The same character typed directly is
        // stored with Exact 0, as the en dash below shows.
        EXPECT_EQ(FindPattern().Members[0]->Exact, 1) << C.Pattern;
    }
    // Plain characters that are special codes become them, not exact.
    ASSERT_TRUE(Find("\t\u2013", false));
    EXPECT_EQ(FindPattern().Members[0]->Character, tcTab);
    EXPECT_EQ(FindPattern().Members[1]->Character, tcEnDash);
    EXPECT_EQ(FindPattern().Members[1]->Exact, 0);
    // Optional hyphens are skipped unless the pattern asks for them.
    ASSERT_TRUE(Find("coop", false));
    // Each compile sets this flag afresh: "coop" turns it on, and the "^-" in the next pattern
    // turns it off again.
    EXPECT_TRUE(SkipOptionalHyphens);
    ASSERT_TRUE(Find("co^-op", false));
    EXPECT_FALSE(SkipOptionalHyphens);
    // Only five digits are read: the sixth is a character of its own.
    ASSERT_TRUE(Find("^u00065x", false));
    // The digits 00065 make one code, 65, and the x follows as the second member.
    EXPECT_EQ(FindPattern().Members.size(), 2u);
}

TEST_F(FindPatternTest, WholeWordsAddBoundsOnWordSides) {
    FindState().OptionByte = foWholeWords;
    // The hyphen is no word character, so no bound goes in front of it. The members are "-", "a",
    // "b" and the word end.
    ASSERT_TRUE(Find("-ab", false));
    ASSERT_EQ(FindPattern().Members.size(), 4u);
    EXPECT_EQ(FindPattern().Members[0]->Character, '-');
    EXPECT_EQ(FindPattern().Members[3]->Kind, tkWordEnd);
    ASSERT_TRUE(Find("ab", false));
    EXPECT_EQ(FindPattern().Members[0]->Kind, tkWordStart);
    EXPECT_EQ(FindPattern().Members.back()->Kind, tkWordEnd);
    // Whole words mean nothing with wildcards.
    ASSERT_TRUE(Find("ab", true));
    // The option is still set here, yet only the two letters are compiled.
    EXPECT_EQ(FindPattern().Members.size(), 2u);
}

TEST_F(FindPatternTest, FormatOnlySearchCompilesToARunOfCharacters) {
    // An empty find text is a valid search once a format is set: it then looks for characters with
    // that format.
    FindState().FindFormat.CharFormat[csBold] = 1;
    ASSERT_TRUE(Find("", false));
    EXPECT_TRUE(FormatOnlyPattern);
    ASSERT_EQ(FindPattern().Members.size(), 1u);
    EXPECT_EQ(FindPattern().Members[0]->Character, fcAnyChar);
    EXPECT_EQ(FindPattern().Members[0]->Minimum, 1);
    EXPECT_EQ(FindPattern().Members[0]->Greedy, 1);
    // With a paragraph format: one paragraph at a time.
    SetParFormatField(FindState().FindFormat.ParFormat, paAlignment, 1);
    ASSERT_TRUE(Find("", false));
    ASSERT_EQ(FindPattern().Members.size(), 2u);
    // The single greedy run is replaced by two tokens: characters outside a set, then one token
    // taken at most once. That keeps a match from running on into further paragraphs.
    EXPECT_EQ(FindPattern().Members[0]->Kind, tkNegatedSet);
    EXPECT_EQ(FindPattern().Members[1]->Maximum, 1);
    // Both formats are still set, so it is the text alone that clears the flag.
    ASSERT_TRUE(Find("x", false));
    EXPECT_FALSE(FormatOnlyPattern);
}

TEST_F(FindPatternTest, SpecialSymbolTableAndWordChars) {
    ASSERT_EQ(std::size(CaretCodeTable), 23u);
    EXPECT_STREQ(CaretCodeTable[0].Caption, "&Paragraph End Mark");
    EXPECT_STREQ(CaretCodeTable[22].Caption, "Clipboard Contents");
    EXPECT_TRUE(IsWordPatternChar('a'));
    EXPECT_TRUE(IsWordPatternChar(0xE9));
    EXPECT_TRUE(IsWordPatternChar('7'));
    // The any-letter code counts as a word character just as a letter does, while the white-space
    // code below does not.
    EXPECT_TRUE(IsWordPatternChar(fcAnyLetter));
    // This agrees with the whole-word test above, where no bound is put before the hyphen.
    EXPECT_FALSE(IsWordPatternChar('-'));
    EXPECT_FALSE(IsWordPatternChar(tcTab));
    EXPECT_FALSE(IsWordPatternChar(fcWhiteSpace));
}

} // namespace QV_FILE_NS
} // namespace qv
