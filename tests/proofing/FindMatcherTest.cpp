// The matcher and the search loop over real documents: comparison rules, repeats
// in their order of trial, groups and references, bars, bounds, the backward
// limit, format conditions, the step budget and the word occurrences.
#include "proofing/FindPattern.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/SearchScope.h"
#include "document/Par.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qv {
namespace QV_FILE_NS {

// The RTF group is left open here; Open appends the body and the closing brace. The first colour
// after the empty entry is yellow, which \highlight1 in the format test refers to.
constexpr const char* FmHead =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green255\\blue0;}";

// Each test reads a small RTF body into Doc, compiles a pattern into the shared FindPattern() and
// runs FindFrom, which takes no pattern argument and so depends on the compile just before it.
// Options, format condition and step budget also live in the global FindState().
class FindMatcherTest : public testing::Test {
protected:
    // These initialisers run when the fixture is built, before SetUp clears the options and
    // format, so they hold the values TearDown puts back.
    uint8_t SavedOptions = FindState().OptionByte;
    TFindFormat SavedFormat = FindState().FindFormat;
    int64_t SavedBudget = FindState().StepBudget;
    std::unique_ptr<TDoc> Doc;

    void SetUp() override {
        FindState().OptionByte = 0;
        FindState().FindFormat.Clear();
    }
    void TearDown() override {
        FindState().OptionByte = SavedOptions;
        FindState().FindFormat = SavedFormat;
        FindState().StepBudget = SavedBudget;
        // NoPatternHangs leaves this flag set; without the reset, later searches in the same
        // process would start out cancelled.
        FindState().SearchCancelled = false;
    }
    void Open(const std::string& Body) {
        Doc = test::ReadRtfText(std::string(FmHead) + Body + "}");
        ASSERT_TRUE(Doc);
    }
    // The options go into FindState() as well as into the wildcard argument, because the search
    // itself is not handed them. Returns false when the pattern does not compile.
    bool Compile(const std::string& Pattern, uint8_t Options) {
        FindState().OptionByte = Options;
        int32_t Pos = 1;
        return TToken::Compile(FindPattern(), Utf8ToWide(Pattern), Pos, (Options & foWildcards) != 0, false, 0);
    }
    // B is exclusive. Characters below 32 come out as their number in angle brackets, so a tab
    // reads "<9>" and a paragraph mark "<2>".
    std::string TextOf(const TDocPos& A, const TDocPos& B) {
        std::string Out;
        for (int32_t P = A.Par; P <= B.Par; ++P) {
            TPar* Par = Doc->Par(P);
            // The text is read from Side().UnicodeText, so it has to be filled in first.
            Par->EnsureUnicodeText();
            const int32_t From = P == A.Par ? A.Offset : 0;
            const int32_t To = P == B.Par ? B.Offset : Par->Length();
            for (int32_t O = From; O < To; ++O) {
                const char16_t C = Par->Side().UnicodeText[size_t(O)];
                Out += C < 32 ? "<" + std::to_string(int(C)) + ">" : WideToUtf8(WideString(1, C));
            }
        }
        return Out;
    }
    // Every hit of a forward search from the start, as texts.
    std::vector<std::string> Hits(const std::string& Pattern, uint8_t Options = 0) {
        std::vector<std::string> Out;
        if (!Compile(Pattern, Options)) {
            ADD_FAILURE() << Pattern << ": " << PatternError;
            return Out;
        }
        TDocPos From{}, Limit{};
        // The cap of 100 ends the loop even if a hit fails to move From forward.
        for (int I = 0; I < 100; ++I) {
            TFindResult R;
            FindFrom(*Doc, From, R, 0, 0, false, Limit);
            if (!R.Found) break;
            Out.push_back(TextOf(R.Start, R.End));
            From = R.End;
        }
        return Out;
    }
    using V = std::vector<std::string>;
};

TEST_F(FindMatcherTest, ComparisonRules) {
    Open("A \\'e1 \\'c1 a b\\tab c\\~d\\par");
    // Without exact match both case and accents are ignored, so one "a" finds A, á, Á and a.
    EXPECT_EQ(Hits("a"), (V{"A", "\xc3\xa1", "\xc3\x81", "a"}));
    EXPECT_EQ(Hits("a", foExactMatch), (V{"a"}));
    EXPECT_EQ(Hits("^t"), (V{"<9>"}));
    // A plain space in the pattern also finds the non-breaking space, stored as 11.
    EXPECT_EQ(Hits("c d"), (V{"c<11>d"}));
    EXPECT_EQ(Hits("c^sd"), (V{"c<11>d"}));
    EXPECT_EQ(Hits("c^sd", foExactMatch), (V{"c<11>d"}));
}

TEST_F(FindMatcherTest, DashesAndOptionalHyphens) {
    Open("x\\endash x\\emdash x\\_x-x\\-y co\\-op coop\\par");
    // A typed hyphen finds the en dash (14), em dash (13) and non-breaking hyphen (12), but not
    // the optional hyphen (15) before "y".
    EXPECT_EQ(Hits("x-"), (V{"x<14>", "x<13>", "x<12>", "x-"}));
    EXPECT_EQ(Hits("co^-op"), (V{"co<15>op"}));
    // An optional hyphen in the text is passed over when the pattern has none, yet it stays part
    // of the hit.
    EXPECT_EQ(Hits("coop"), (V{"co<15>op", "coop"}));
    // Code 150 in the Windows character set and Unicode 8211 are both the en dash, stored as 14.
    EXPECT_EQ(Hits("^0150"), (V{"<14>"}));
    EXPECT_EQ(Hits("^u8211"), (V{"<14>"}));
}

TEST_F(FindMatcherTest, WildcardsTable) {
    Open("color colour abba aaab Bx \\'e9 \\'e6 xyz xz\\par");
    struct TCase {
        const char* Pattern;
        V Expected;
    };
    // "*" takes as little as it can: from "color" it stops at the first "r" instead of running
    // into "colour". "{2,}" takes as much as it can, giving "aaa". With bars only one part is the
    // hit and the others are context: "x|y|z" gives "y", "x|z" gives "z".
    const TCase Cases[] = {
        {"colo?r", {"colour"}},
        {"colo*r", {"color", "colour"}},
        {"(a)(b)\\2\\1", {"abba"}},
        {"a{2,}", {"aaa"}},
        {"a@b", {"ab", "aaab"}},
        {"<[a-z]>", {"\xc3\xa9", "\xc3\xa6"}},
        {"x|y|z", {"y"}},
        {"x|z", {"z"}},
        {"<a*>", {"abba", "aaab"}},
        {"<(a)@b", {"ab", "aaab"}},
    };
    for (const TCase& C : Cases) EXPECT_EQ(Hits(C.Pattern, foWildcards), C.Expected) << C.Pattern;
    // Exact match keeps capitals out of a lower-case range.
    EXPECT_EQ(Hits("<[a-z]x", foWildcards), (V{"Bx"}));
    EXPECT_EQ(Hits("<[a-z]x", foWildcards | foExactMatch), V{});
}

TEST_F(FindMatcherTest, LeadingStarAndNeverEmpty) {
    Open("xyabc x\\par");
    // A leading star takes a single character here: the hit is "yabc", although "xyabc" would
    // start earlier.
    EXPECT_EQ(Hits("*abc", foWildcards), (V{"yabc"}));
    // Zero repeats would match emptily at "y"; such matches are not reported, so only the two real
    // "x" remain.
    EXPECT_EQ(Hits("x{0,}", foWildcards), (V{"x", "x"}));
}

TEST_F(FindMatcherTest, WholeWordsAndBounds) {
    Open("cat concat cat-ab -ab\\par second\\par");
    // A hyphen ends a word, so "cat-ab" counts and "concat" does not.
    EXPECT_EQ(Hits("cat", foWholeWords), (V{"cat", "cat"}));
    EXPECT_EQ(Hits("-ab", foWholeWords), (V{"-ab", "-ab"}));
    EXPECT_EQ(Hits("<<se", foWildcards), (V{"se"}));
    EXPECT_EQ(Hits("t>", foWildcards), (V{"t", "t", "t"}));
}

TEST_F(FindMatcherTest, AcrossParagraphs) {
    Open("one end\\par start two\\par");
    ASSERT_TRUE(Compile("end^pstart", 0));
    TFindResult R;
    // The hit ends in the next paragraph, and the mark between them belongs to it.
    FindFrom(*Doc, TDocPos{}, R, 0, 0, false, TDocPos{});
    ASSERT_TRUE(R.Found);
    EXPECT_EQ(R.Start.Par, 0);
    EXPECT_EQ(R.End.Par, 1);
    EXPECT_EQ(TextOf(R.Start, R.End), "end<2>start");
}

TEST_F(FindMatcherTest, BackwardSearchStopsAtItsLimit) {
    Open("ab ab ab\\par");
    ASSERT_TRUE(Compile("ab", foBackward));
    TDocPos Start, Limit;
    // "ab" stands at 0, 3 and 6. The one at 6 ends at 8, past the limit of 7, so the search goes
    // back to 3.
    MakePos(0, 6, Start);   // one before the caret at 7
    MakePos(0, 7, Limit);
    TFindResult R;
    FindFrom(*Doc, Start, R, 0, 0, false, Limit);
    ASSERT_TRUE(R.Found);
    EXPECT_EQ(R.Start.Offset, 3);   // "ab" at 6 would run past the limit
    MakePos(0, 8, Limit);
    MakePos(0, 7, Start);
    FindFrom(*Doc, Start, R, 0, 0, false, Limit);
    ASSERT_TRUE(R.Found);
    EXPECT_EQ(R.Start.Offset, 6);   // a match that ends exactly at the limit counts
}

TEST_F(FindMatcherTest, FormatConditions) {
    Open("plain {\\b bold} text {\\highlight1 marked} end\\par");
    FindState().FindFormat.CharFormat[csBold] = 1;
    // An empty pattern with a format condition finds the whole stretch carrying that format.
    EXPECT_EQ(Hits(""), (V{"bold"}));
    EXPECT_EQ(Hits("o"), (V{"o"}));
    // Cleared so that bold is not still required along with the highlight.
    FindState().FindFormat.Clear();
    FindState().FindFormat.CharFormat[csHighlight] = HighlightAny;
    EXPECT_EQ(Hits(""), (V{"marked"}));
    EXPECT_EQ(Hits("e"), (V{"e"}));
}

TEST_F(FindMatcherTest, NoPatternHangs) {
    std::string Body;
    for (int I = 0; I < 400; ++I) Body += "a quick brown fox jumps over the lazy dog again and again\\par ";
    Open(Body);
    // The budget covers the whole search and not each starting position, as the last pattern
    // shows.
    FindState().StepBudget = 200000;
    // "a*%": no start alone passes the budget, but every "a" runs on to the end.
    for (const char* Pattern : {"a*b*c*d*e*qq", "?@?@?@?@?@%", "(?@)(?@)\\1\\2q", "a*%"}) {
        ASSERT_TRUE(Compile(Pattern, foWildcards)) << Pattern;
        const auto Started = std::chrono::steady_clock::now();
        TFindResult R;
        FindFrom(*Doc, TDocPos{}, R, 0, 0, false, TDocPos{});
        EXPECT_FALSE(R.Found) << Pattern;
        EXPECT_TRUE(R.TooComplex) << Pattern;
        // A generous wall-clock bound, there to catch a hang and not to measure speed.
        EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(5)) << Pattern;
    }
    // A cancelled search ends as not found.
    ASSERT_TRUE(Compile("zzz", 0));
    FindState().SearchCancelled = true;
    TFindResult R;
    FindFrom(*Doc, TDocPos{}, R, 0, 0, false, TDocPos{});
    EXPECT_FALSE(R.Found);
    // Cancelling must not be reported as a pattern that is too complex.
    EXPECT_FALSE(R.TooComplex);
}

TEST_F(FindMatcherTest, WordOccurrences) {
    Open("Word word words sword word\\par WORD-word\\par");
    std::vector<TDocRange> Hits;
    // Hits are appended, so both paragraphs gather in one list: offsets 0, 5 and 22 in the first,
    // 0 and 5 in the second. "words" at 10 and "sword" at 16 are not whole words.
    for (int32_t P = 0; P < 2; ++P) FindWordOccurrences(*Doc, P, u"word", Hits);
    ASSERT_EQ(Hits.size(), 5u);
    EXPECT_EQ(Hits[0].Start.Offset, 0);
    EXPECT_EQ(Hits[1].Start.Offset, 5);
    EXPECT_EQ(Hits[2].Start.Offset, 22);
    EXPECT_EQ(Hits[3].Start.Par, 1);
    EXPECT_EQ(Hits[4].Start.Offset, 5);
    // The search left the user's settings alone.
    EXPECT_EQ(FindState().OptionByte, 0);
    EXPECT_EQ(SearchStateOf(*Doc).Scope, 0);
}

} // namespace QV_FILE_NS
} // namespace qv
