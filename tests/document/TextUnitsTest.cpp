// Words, word steps, links, paths and sentences over tricky text, and the text of
// stretches.
#include "document/Doc.h"
#include "document/Par.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// A document whose one paragraph holds Text in English.
std::unique_ptr<TDoc> EnglishPar(const std::string& Text) {
    // Each character of Text takes one position in the paragraph, tabs included, so an index into
    // the string is also an offset in the document. AtMarker and the offsets in the tables below
    // rely on this.
    auto Doc = std::make_unique<TDoc>(true);
    TStreamBuilder B;
    B.Item(csLanguage, 1033);
    for (char C : Text) {
        if (C == '\t') B.Item(icSpecialChar, tcTab);   // tabs are items, not run bytes
        else B.Run(std::string(1, C));
    }
    test::SetParContent(*Doc, 0, B.Mark());
    return Doc;
}

// The position of Marker's first occurrence in paragraph 0. Marker must occur in Text, as the
// search result is not checked.
TDocPos AtMarker(const std::string& Text, const std::string& Marker, int32_t Extra = 0) {
    TDocPos P;
    MakePos(0, int32_t(Text.find(Marker)) + Extra, P);
    return P;
}

std::string SpanString(TDoc& Doc, const TDocSpan& S) { return Doc.GetSpanText(S); }

// Sets or clears the 0x100 bit of the edit options and leaves the other bits alone. The options
// outlive a test, so the destructor puts the saved value back, and a scope inside a loop does so
// before the next case starts.
struct TLinkWordsScope {
    uint32_t Saved = EditFlagsOption();
    explicit TLinkWordsScope(bool On) { SetEditFlagsOption(On ? (Saved | 0x100) : (Saved & ~0x100u)); }
    ~TLinkWordsScope() { SetEditFlagsOption(Saved); }
};

// Several texts appear twice with the option on and off, so the pair shows what it changes: at
// "example" the word is the whole address or just "example". With the option on, a file name keeps
// its extension only if it is a known one: "memo.txt" stays whole, "memo.xyz" gives "memo". The
// last case stands on the blank after a full stop, where there is no word.
TEST(TextUnits, WordsAtAPosition) {
    struct TCase {
        const char* Text;
        const char* Marker;   // the position is the first occurrence of this
        bool LinkWords;
        const char* Word;
    };
    const TCase Cases[] = {
        {"don't stop", "on", false, "don't"},
        {"it\x92s fine", "s f", false, "it\x92s"},            // typographic apostrophe
        {"pi is 3.14 here", "14", false, "14"},
        {"costs 1,000 now", "1,", false, "1"},
        {"an e-mail", "mail", false, "mail"},
        {"the \x86word", "word", false, "word"},              // a leading sign of the upper half goes
        {"see www.example.com. Then", "example", true, "www.example.com"},
        {"see www.example.com. Then", "example", false, "example"},
        {"mail john@site.org now", "site", true, "john@site.org"},
        {"open C:\\docs\\report.pdf now", "report", true, "report.pdf"},   // path separators end a path word
        {"open notes\\memo.xyz now", "memo", true, "memo"},
        {"open notes\\memo.txt now", "memo", true, "memo.txt"},
        {"value 3.14", "3", true, "3"},                       // a number is no address
        {"end. ", " ", false, ""},
    };
    for (const TCase& C : Cases) {
        TLinkWordsScope Links(C.LinkWords);
        auto Doc = EnglishPar(C.Text);
        const TDocSpan W = Doc->GetWordAt(AtMarker(C.Text, C.Marker));
        EXPECT_EQ(SpanString(*Doc, W), C.Word) << C.Text << " at " << C.Marker;
    }
}

// Next and Previous are offsets. In "Hello, world" the comma is at 5, the blank at 6, the "w" at 7
// and the end code at 12, so from 7 one step forward gives 12 and one back gives 5.
TEST(TextUnits, WordSteps) {
    TLinkWordsScope Links(false);
    struct TCase {
        const char* Text;
        int32_t From;
        int32_t Next;
        int32_t Previous;
    };
    const TCase Cases[] = {
        {"don't stop", 0, 4, 0},      // the apostrophe ends the step; at the start nothing comes before
        {"Hello, world", 0, 5, 0},    // to the comma
        {"Hello, world", 5, 7, 0},    // over the comma and the blank
        {"Hello, world", 7, 12, 5},   // to the end code; back to the comma
        {"a  b", 3, 4, 0},            // blanks are skipped back over
    };
    for (const TCase& C : Cases) {
        auto Doc = EnglishPar(C.Text);
        TDocPos P;
        MakePos(0, C.From, P);
        EXPECT_EQ(Doc->NextWordStart(P).Offset, C.Next) << C.Text << " from " << C.From;
        EXPECT_EQ(Doc->PrevWordStart(P).Offset, C.Previous) << C.Text << " from " << C.From;
    }
    // The end code steps past the last paragraph's text; at offset 0 nothing moves back.
    auto Doc = EnglishPar("ab");
    // The text "ab" fills offsets 0 and 1 and the end code stands at 2, so the step from it lands
    // on 3.
    TDocPos End;
    MakePos(0, 2, End);
    EXPECT_EQ(Doc->NextWordStart(End).Offset, 3);
}

// The cases come in pairs where a small difference decides: "Stop!" in quotes does not end the
// sentence before a small letter while "Stop." does, and a leading number stays in its sentence
// while a bullet and its tab do not.
TEST(TextUnits, Sentences) {
    TLinkWordsScope Links(true);
    // The exceptions hold for the whole program, not for one document, so they are taken away
    // again below. The checks in between are EXPECT, which lets a failing case still reach that
    // line.
    SetCapitalisationExceptions([](const AnsiString& Word, uint16_t) { return Word == "etc."; });
    struct TCase {
        const char* Text;
        const char* Marker;
        const char* Sentence;
    };
    const TCase Cases[] = {
        {"He left at 5 p.m. on Monday. Then rain.", "left", "He left at 5 p.m. on Monday."},
        {"He left at 5 p.m. on Monday. Then rain.", "rain", "Then rain."},
        {"She said \"Stop!\" and left. Next.", "and", "She said \"Stop!\" and left."},
        {"She said \"Stop.\" and left. Next.", "and", "and left."},
        {"Wait... and see.", "see", "Wait... and see."},
        {"Wait . . . and see.", "see", "Wait . . . and see."},
        {"1. First point. Second point.", "First", "1. First point."},
        {"1. First point. Second point.", "Second", "Second point."},
        {"*\tItem one. Two.", "Item", "Item one."},
        {"Apples, pears etc. Then more.", "Then", "Apples, pears etc. Then more."},
        {"It costs 3.50 dollars. Next one.", "dollars", "It costs 3.50 dollars."},
        {"Visit www.example.com. Then go.", "example", "Visit www.example.com."},
        {"Visit www.example.com. Then go.", "go", "Then go."},
        {"Use e.g. this one. And that.", "this", "Use e.g. this one."},
        {"The U.S.A. is big. Yes.", "big", "The U.S.A. is big."},
    };
    for (const TCase& C : Cases) {
        auto Doc = EnglishPar(C.Text);
        const TDocRange R = Doc->GetSentenceAt(AtMarker(C.Text, C.Marker));
        EXPECT_EQ(Doc->GetRangeText(R), C.Sentence) << C.Text << " at " << C.Marker;
    }
    SetCapitalisationExceptions(nullptr);
    // The same text without the exception: "etc." now ends a sentence, and the one at "Then" no
    // longer begins with "Apples".
    auto Doc = EnglishPar("Apples, pears etc. Then more.");
    EXPECT_EQ(Doc->GetRangeText(Doc->GetSentenceAt(AtMarker("Apples, pears etc. Then more.", "Then"))), "Then more.");
}

TEST(TextUnits, ListMarkersAndPaths) {
    auto Doc = EnglishPar("iv) x. 12. ab.");
    struct TCase {
        int32_t Offset, Count;
        bool Marker;
    };
    // The offsets pick "iv" at the start of the paragraph, then "12" and "ab" further on. Only the
    // first counts as a list marker, though "12" is a number with a full stop after it.
    for (const TCase& C : {TCase{0, 2, true}, TCase{7, 2, false}, TCase{11, 2, false}}) {
        TDocSpan S;
        MakePos(0, C.Offset, S.Pos);
        S.Count = C.Count;
        EXPECT_EQ(Doc->IsListMarkerWord(S, Doc->GetSpanText(S)), C.Marker) << C.Offset;
    }
    // The extension decides and its case does not matter: "TXT" is accepted, "xyz" is not, and a
    // bare name without one is no path.
    EXPECT_TRUE(LooksLikeFilePath("C:\\docs\\report.pdf"));
    EXPECT_TRUE(LooksLikeFilePath("notes\\memo.TXT"));
    EXPECT_FALSE(LooksLikeFilePath("notes\\memo.xyz"));
    EXPECT_FALSE(LooksLikeFilePath("readme"));
}

TEST(TextUnits, TextOfStretches) {
    auto Doc = std::make_unique<TDoc>(true);
    test::SetParContent(*Doc, 0,
                        TStreamBuilder().Run("a^b").Item(icSpecialChar, tcTab).Item(icSpecialChar, tcNoBreakSpace)
                            .Item(icSpecialChar, tcEmDash).Item(icUnicodeChar, 0x263A).Mark());
    TDocSpan All;
    MakePos(0, 0, All.Pos);
    All.Count = Doc->ParLength(0);
    // The single-byte text turns the tab and the no-break space into blanks, and leaves out the
    // Unicode character and the paragraph mark.
    EXPECT_EQ(Doc->GetSpanText(All), "a^b  \x97");
    struct TCase {
        uint8_t Options;
        std::u16string Text;
    };
    // One stretch under each option. With 0 the tab stays and the mark becomes a line end; 1 makes
    // both blanks; 2 writes caret codes, so the "^" of the text is doubled; 4 keeps the no-break
    // space; 8 with 1 spells out the tab and gives nothing for the mark after text.
    const TCase Cases[] = {
        {0, u"a^b\t \u2014\u263A\r\n"},
        {1, u"a^b  \u2014\u263A "},
        {2, u"a^^b^t ^+\u263A^p"},
        {4, u"a^b\t\u00A0\u2014\u263A\r\n"},
        {8 | 1, u"a^b<tab character> \u2014\u263A"},
    };
    for (const TCase& C : Cases) EXPECT_EQ(Doc->GetSpanTextW(All, C.Options), C.Text) << int(C.Options);

    // A stretch holding only the paragraph mark does get the mark's name, unlike the mark that
    // followed text in the last case above.
    auto Empty = std::make_unique<TDoc>(true);
    test::SetParContent(*Empty, 0, test::TextPar(""));
    TDocSpan Mark;
    MakePos(0, 0, Mark.Pos);
    Mark.Count = 1;
    EXPECT_EQ(Empty->GetSpanTextW(Mark, 1 | 8), u"<paragraph end mark>");

    test::SetParContent(*Doc, 1, test::TextPar(" two "));
    TDocRange Both;
    // From offset 1 of the first paragraph up to, but not including, offset 4 of the second, which
    // takes in " two" without its last blank. The two blanks before "two" are the first
    // paragraph's mark and the second's leading blank.
    RangeFromOffsets(0, 1, 1, 4, Both);
    EXPECT_EQ(Doc->GetMultiParRangeTextW(Both, 1), u"^b  \u2014\u263A  two");
    // The display text drops the blanks at both ends.
    EXPECT_EQ(Doc->ParDisplayText(1), u"two");
}

} // namespace
} // namespace qv
