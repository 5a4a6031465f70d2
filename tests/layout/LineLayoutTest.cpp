// Laid-out lines: layout units, the x block, line queries, the width cache, line
// heights, border groups and automatic hyphenation.
#include "document/Fields.h"
#include "layout/Hyphenation.h"
#include "layout/LayoutDump.h"
#include "tests/layout/LayoutTestSupport.h"

#include <cstring>
#include <memory>

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;
using test::Styled;

TEST(LayoutUnits, ConversionsWithoutScaledLayout) {
    EXPECT_EQ(ToLayoutUnitsByZoom(-1, nullptr), -31);
    EXPECT_EQ(ToLayoutUnitsByZoom(3, nullptr), 48);
    EXPECT_EQ(FromLayoutUnitsByZoom(-31, nullptr), -1);
    struct TRow {
        int32_t From, To, Expected;
    };
    // The negative rule 1 - R((1 - a) / 16).
    for (const TRow& R : {TRow{-1, -6, 1}, TRow{-7, -22, 0}, TRow{-23, -38, -1}})
        for (int32_t A = R.From; A >= R.To; --A) EXPECT_EQ(FromLayoutUnitsPlain(A), R.Expected) << A;
    EXPECT_EQ(FromLayoutUnitsPlain(7), 0);
    EXPECT_EQ(FromLayoutUnitsPlain(8), 1);
}

TEST(LayoutUnits, ConversionsInScaledLayout) {
    TDoc Doc(true);
    TLayoutEngine& E = LayoutEngine();
    E.ScaledDoc = &Doc;
    Doc.Zoom = 150;
    EXPECT_EQ(ToLayoutUnitsByZoom(2, &Doc), 3);
    EXPECT_EQ(ToLayoutUnitsByZoom(-2, &Doc), -4);
    // Back to 100 %: the remainder is compared with 50 whatever the zoom.
    Doc.Zoom = 50;
    EXPECT_EQ(FromLayoutUnitsByZoom(3, &Doc), 6);
    Doc.Zoom = 200;
    EXPECT_EQ(FromLayoutUnitsByZoom(3, &Doc), 2);   // 1.5 rounds up from a quarter
    E.ScaledDoc = nullptr;
    EXPECT_EQ(ToLayoutUnitsByZoom(2, &Doc), 32);
}

TEST(LineXBlock, GrowsExactlyThenInSteps) {
    TLine L;
    L.GrowXPos(20);
    EXPECT_EQ(L.XPos[0], 20);
    L.GrowXPos(330);
    EXPECT_EQ(L.XPos[0], 352);
    for (int32_t K = 0; K < 100; ++K) L.PushX(K * 10);
    EXPECT_EQ(L.Length, 100);
    EXPECT_GE(L.XPos[0], (L.Length + 2) * 4);
    EXPECT_EQ(L.XPos[0] % 32, 0);
    EXPECT_EQ(L.X(100), 990);
}

// The note references and the line number stand beside the line: each line has
// its own, a copy of the record takes them along, a reset and setting them back to
// none drop them.
TEST(LineSideRecord, EachLineKeepsItsOwnThroughCopyAndReset) {
    TField Note(fkNoteRef), Other(fkNoteRef);
    auto A = std::make_unique<TLine>(), B = std::make_unique<TLine>();
    EXPECT_EQ(A->Footnote(), nullptr);
    EXPECT_EQ(A->LineNumber(), 0);
    A->SetFootnote(&Note);
    A->SetLineNumber(7);
    B->SetEndnote(&Other);
    EXPECT_EQ(A->Footnote(), &Note);
    EXPECT_EQ(A->Endnote(), nullptr);
    EXPECT_EQ(A->LineNumber(), 7);
    EXPECT_EQ(B->Footnote(), nullptr);
    EXPECT_EQ(B->Endnote(), &Other);
    EXPECT_EQ(B->LineNumber(), 0);

    // A copy replaces the target's own and leaves the source's alone.
    B->CopyRecordFrom(*A);
    EXPECT_EQ(B->Footnote(), &Note);
    EXPECT_EQ(B->Endnote(), nullptr);
    EXPECT_EQ(B->LineNumber(), 7);
    B->SetLineNumber(9);
    EXPECT_EQ(A->LineNumber(), 7);

    // Back to none: the line holds nothing beside it any more.
    A->SetFootnote(nullptr);
    EXPECT_TRUE(A->HasFlag(lfSideRecord));
    A->SetLineNumber(0);
    EXPECT_FALSE(A->HasFlag(lfSideRecord));
    EXPECT_EQ(A->Footnote(), nullptr);

    B->Reset();
    EXPECT_FALSE(B->HasFlag(lfSideRecord));
    EXPECT_EQ(B->Footnote(), nullptr);
    EXPECT_EQ(B->LineNumber(), 0);
    // A line made where a freed one stood starts with nothing.
    B->SetEndnote(&Other);
    B.reset();
    B = std::make_unique<TLine>();
    EXPECT_EQ(B->Endnote(), nullptr);
}

class LineQueries : public test::LayoutTest {
protected:
    TDoc Doc{true};
    TPar& Par(int32_t I, const test::TContent& B) { return SetParContent(Doc, I, B); }
};

TEST_F(LineQueries, BreaksAtTheEndOfALine) {
    TPar& P = Par(0, Styled(test::ArialFont(), 20).Run("ab").Item(icSpecialChar, tcPageBreak).Mark());
    Par(1, Styled(test::ArialFont(), 20).Item(icSpecialChar, tcPageBreak).Run("x").Item(icSpecialChar, tcLineBreak).Mark());
    Par(2, Styled(test::ArialFont(), 20).Run("tail").Mark());
    P.InvalidateLines(true, 2880);
    ASSERT_EQ(P.LineCount(), 1);   // the page break keeps the mark on its line
    const TLine& L = *P.Lines[0];
    EXPECT_TRUE(L.HasFlag(lfPageBreakWithMark));
    EXPECT_TRUE(L.EndsWithBreak());   // through the last-but-one rule
    EXPECT_TRUE(L.EndsWithPageBreak());
    EXPECT_FALSE(L.IsLoneBreak());
    TPar& Q = *Doc.Pars[1];
    Q.InvalidateLines(true, 2880);
    ASSERT_EQ(Q.LineCount(), 3);   // the line break ends its line; the mark goes below
    EXPECT_TRUE(Q.Lines[0]->IsLoneBreak());
    EXPECT_FALSE(Q.Lines[0]->StartsParagraphText());
    EXPECT_TRUE(Q.Lines[1]->StartsParagraphText());
    EXPECT_TRUE(Q.Lines[1]->EndsWithBreak());
    EXPECT_FALSE(Q.Lines[1]->EndsWithPageBreak());
    EXPECT_EQ(Q.Lines[2]->Length, 1);
}

// A line of a long paragraph keeps x positions for its own characters only, not
// the room its breaking started with; its positions stay as laid out.
TEST_F(LineQueries, LinesOfALongParagraphKeepOnlyTheirOwnPositions) {
    std::string Words;
    for (int32_t I = 0; I < 60; ++I) Words += "word ";
    TPar& P = Par(0, Styled(test::ArialFont(), 20).Run(Words).Mark());
    P.InvalidateLines(true, 2880);
    ASSERT_GT(P.LineCount(), 3);
    for (const TLine* L : P.Lines) {
        EXPECT_LT(L->XPos[0] - (L->Length + 2) * 4, 64) << L->Index;
        EXPECT_LT(L->X(0), L->X(L->Length)) << L->Index;
    }
}

TEST_F(LineQueries, SecondLineAfterALonePageBreakGetsTheSpaceBefore) {
    TPar& P = Par(0, Styled(test::ArialFont(), 20).Item(icSpecialChar, tcPageBreak).Run("text").Mark());
    Par(1, Styled(test::ArialFont(), 20).Run("x").Mark());
    SetParFormatField(P.ParFormat, paSpaceBefore, 240);
    P.InvalidateLines(true, 2880);
    ASSERT_EQ(P.LineCount(), 2);
    EXPECT_EQ(P.Lines[0]->SpaceAbove(), 0);   // a line starting with a page break
    EXPECT_EQ(P.Lines[1]->SpaceAbove(), 240);
}

TEST_F(LineQueries, HangingIndentTabAfterALeadingPageBreakGoesToTheLeftIndent) {
    // Help-file topics start with a page break in a term-and-definition paragraph:
    // the text line after the break starts at the first-line indent, so its tab
    // goes to the left indent just as on a paragraph without the break.
    auto Term = [&](int32_t I, bool Break) {
        test::TContent C = Styled(test::ArialFont(), 20);
        if (Break) C.Item(icSpecialChar, tcPageBreak);
        TPar& P = Par(I, C.Run("Term").Item(icSpecialChar, tcTab).Run("Definition").Mark());
        SetParFormatField(P.ParFormat, paLeftIndent, 2835);
        SetParFormatField(P.ParFormat, paFirstIndent, -2835);
        P.InvalidateLines(true, 9000);
        return &P;
    };
    TPar* Plain = Term(0, false);
    TPar* AfterBreak = Term(1, true);
    Par(2, Styled(test::ArialFont(), 20).Run("tail").Mark());
    ASSERT_EQ(Plain->LineCount(), 1);
    ASSERT_EQ(AfterBreak->LineCount(), 2);
    const TLine& A = *Plain->Lines[0];
    const TLine& B = *AfterBreak->Lines[1];
    ASSERT_EQ(B.StartOffset, 1);
    // "Term" and the tab take the line's first five places on both lines.
    EXPECT_EQ(A.X(5), TwipsToLayout(2835, &Doc));
    EXPECT_EQ(B.X(0), A.X(0));
    EXPECT_EQ(B.X(5), A.X(5));
}

TEST_F(LineQueries, WidthCacheAndCaretPositions) {
    TPar& P = Par(0, Styled(test::TimesFont(), 24).Run("Width cache of a line").Mark());
    P.InvalidateLines(true, 7200);
    TLine& L = *P.Lines[0];
    const int32_t Start = L.OffsetToX(0);
    ASSERT_TRUE(P.WidthCache);
    const uint16_t* W = reinterpret_cast<const uint16_t*>(P.WidthCache->Data + 4);
    int32_t Sum = 0;
    for (int32_t K = 0; K < 5; ++K) Sum += W[K];
    EXPECT_EQ(L.OffsetToX(5), Start + Sum);
    // Painted widths stay within a pixel of the ideal positions.
    for (int32_t K = 0; K <= L.Length; ++K) EXPECT_LE(std::abs(L.OffsetToX(K) * 16 - L.X(K)), 16) << K;
    // Halfway between two boundaries goes to the later one; never behind the mark.
    const int32_t A = L.OffsetToX(3), B = L.OffsetToX(4);
    EXPECT_EQ(L.XToOffset(A + (B - A + 1) / 2), 4);
    EXPECT_EQ(L.XToOffset(A + (B - A) / 2 - 1), 3);
    EXPECT_EQ(L.XToOffset(100000), L.Length - 1);
    EXPECT_EQ(L.XToOffset(-5), 0);
    // A new zoom invalidates the entries; the line start scales with it.
    Doc.Zoom = 200;
    L.EnsureWidthCache();
    EXPECT_TRUE(L.HasFlag(lfWidthCacheValid));
    EXPECT_LE(std::abs(L.OffsetToX(L.Length) - (L.X(L.Length) + 8) / 16), 2);
}

TEST_F(LineQueries, TextInACharsetFontIsMeasuredAsTheCharactersItShows) {
    // The same Cyrillic letters as bytes of the font's Cyrillic member and as
    // Unicode characters: the widths agree (the bytes are drawn as Cyrillic, so
    // measuring them as Western letters let them overlap).
    const TRegFont* Times = FontManager().Font(test::TimesFont());
    ASSERT_NE(Times, nullptr);
    const int32_t Cyrillic = FontManager().GetFontForCharset(Times->FaceId, 204);
    ASSERT_GE(Cyrillic, 0);
    const std::string Bytes = "\xF8\xE8\xF0\xEE\xEA\xE8\xE9";   // "широкий"
    const char16_t Letters[] = u"\u0448\u0438\u0440\u043e\u043a\u0438\u0439";
    TPar& A = Par(0, Styled(Cyrillic, 24).Run(Bytes).Mark());
    test::TContent Wide = Styled(test::TimesFont(), 24);
    for (size_t K = 0; K < Bytes.size(); ++K) Wide.Item(icUnicodeChar, Letters[K]);
    TPar& B = Par(1, Wide.Mark());
    A.InvalidateLines(true, 7200);
    B.InvalidateLines(true, 7200);
    ASSERT_EQ(A.LineCount(), 1);
    ASSERT_EQ(B.LineCount(), 1);
    for (int32_t K = 1; K <= int32_t(Bytes.size()); ++K) EXPECT_EQ(A.Lines[0]->X(K), B.Lines[0]->X(K)) << K;
}

TEST_F(LineQueries, LineHeightsFollowTheSpacingRule) {
    auto HeightWith = [&](int32_t Spacing, int32_t Rule) {
        TPar& P = Par(0, Styled(test::ArialFont(), 20).Run("height").Mark());
        SetParFormatField(P.ParFormat, paLineSpacing, Spacing);
        SetParFormatField(P.ParFormat, paLineRule, Rule);
        P.InvalidateLines(true, 2880);
        return P.Lines[0]->Height;
    };
    const int32_t Single = HeightWith(0, 0);
    EXPECT_GT(Single, 200);
    EXPECT_EQ(HeightWith(240, 1), Single);       // single spacing adds nothing
    EXPECT_EQ(HeightWith(-500, 0), 500);         // exactly
    EXPECT_EQ(HeightWith(1000, 0), 1000);        // at least
    EXPECT_EQ(HeightWith(10, 0), Single);
    EXPECT_GT(HeightWith(480, 1), Single);
    EXPECT_GE(HeightWith(1, 1), 1);              // never below one twip
}

TEST_F(LineQueries, SpacesDoNotRaiseALine) {
    TPar& P = Par(0, Styled(test::ArialFont(), 20).Run("ab").Item(csSize, 72).Run("   ").Item(csSize, 20).Run("cd").Mark());
    TPar& Q = Par(1, Styled(test::ArialFont(), 20).Run("abcd").Mark());
    P.InvalidateLines(true, 7200);
    Q.InvalidateLines(true, 7200);
    EXPECT_EQ(P.Lines[0]->AboveBase, Q.Lines[0]->AboveBase);
    EXPECT_EQ(P.Lines[0]->Height, Q.Lines[0]->Height);
}

TEST_F(LineQueries, SelectionRangesThatMeetALine) {
    Par(0, Styled(test::ArialFont(), 20).Run("first paragraph").Mark());
    TPar& P = Par(1, Styled(test::ArialFont(), 20).Run("alpha beta gamma delta epsilon zeta eta theta").Mark());
    Par(2, Styled(test::ArialFont(), 20).Run("last").Mark());
    P.InvalidateLines(true, 1440);
    ASSERT_GE(P.LineCount(), 3);
    const int32_t End0 = P.Lines[0]->EndOffset();
    TCompoundFragment& S = *Doc.Selection;
    S.SetRangeCount(4);
    RangeFromOffsets(0, 0, 0, 3, *S.GetRange(0));
    RangeFromOffsets(0, 5, 1, 2, *S.GetRange(1));               // ends inside line 0
    RangeFromOffsets(1, End0 - 1, 1, End0 + 1, *S.GetRange(2)); // across lines 0 and 1
    RangeFromOffsets(2, 0, 2, 2, *S.GetRange(3));
    int32_t First, Last;
    ASSERT_TRUE(P.Lines[0]->SelectionRangesIn(First, Last));
    EXPECT_EQ(First, 1);
    EXPECT_EQ(Last, 2);
    ASSERT_TRUE(P.Lines[1]->SelectionRangesIn(First, Last));
    EXPECT_EQ(First, 2);
    EXPECT_EQ(Last, 2);
    EXPECT_FALSE(P.Lines[2]->SelectionRangesIn(First, Last));
}

TEST_F(LineQueries, PaginatedLineInfoKeepsThePlacementButNotTheHeight) {
    TPar& P = Par(0, Styled(test::ArialFont(), 20).Run("placed").Mark());
    P.InvalidateLines(true, 2880);
    TLine& Old = *P.Lines[0];
    Old.Top = 720;
    Old.BoxIndex = 3;
    Old.SetLineNumber(12);
    Old.Flags |= lfRowPiece | lfFirstPiece | lfHyphenated;
    const TPaginatedLineInfo Info(Old);
    TLine Fresh;
    Fresh.Height = 99;
    Info.RestoreTo(Fresh);
    EXPECT_EQ(Fresh.Top, 720);
    EXPECT_EQ(Fresh.BoxIndex, 3);
    EXPECT_EQ(Fresh.LineNumber(), 12);
    // (The line number stands in the side table, which the line's flags tell.)
    EXPECT_EQ(Fresh.Flags & ~uint32_t(lfSideRecord), uint32_t(lfRowPiece | lfFirstPiece));
    EXPECT_EQ(Fresh.Height, 99);
    EXPECT_EQ(Info.Height, Old.Height);
}

TEST_F(LineQueries, AWordWiderThanThePieceMovesBelowTheShape) {
    TPar& P = Par(0, Styled(test::ArialFont(), 20).Run("unbreakablelongword and more").Mark());
    TWrapContext Context;
    Context.AddExclusion(TRect{300, 0, 2880, 600});   // leaves 300 twips on the left
    P.BuildLines(0, 2880, &Context);
    ASSERT_GE(P.LineCount(), 1);
    EXPECT_EQ(P.Lines[0]->StartOffset, 0);
    EXPECT_EQ(P.Lines[0]->Top, 600);   // the piece beside the shape took nothing and was dropped
    EXPECT_EQ(P.Lines.back()->EndOffset(), P.Length());
}

TEST_F(LineQueries, BorderGroupsByIndentTolerance) {
    for (int32_t I = 0; I < 5; ++I) {
        TPar& P = Par(I, Styled(test::ArialFont(), 20).Run("p").Mark());
        SetParFormatField(P.ParFormat, paBorders, 2);
    }
    SetParFormatField(Doc.Pars[0]->ParFormat, paFirstIndent, 0);
    SetParFormatField(Doc.Pars[1]->ParFormat, paFirstIndent, 360);   // both not negative
    SetParFormatField(Doc.Pars[2]->ParFormat, paLeftIndent, 3);      // within 4 twips
    SetParFormatField(Doc.Pars[3]->ParFormat, paBorders, 3);         // another set
    int32_t First, Last;
    GetParGroupRange(Doc, 1, paBorders, First, Last);
    EXPECT_EQ(First, 0);
    EXPECT_EQ(Last, 2);
    SetParFormatField(Doc.Pars[2]->ParFormat, paLeftIndent, 4);
    GetParGroupRange(Doc, 1, paBorders, First, Last);
    EXPECT_EQ(Last, 1);
    GetParGroupRange(Doc, 4, paBorders, First, Last);
    EXPECT_EQ(First, 4);
}

// A hyphenation source that allows a break after every third letter.
bool EveryThird(uint16_t, const AnsiString& Word, std::vector<int32_t>& Points) {
    for (int32_t K = 3; K < int32_t(Word.size()); K += 3) Points.push_back(K);
    return true;
}

class Hyphenation : public LineQueries {
protected:
    void SetUp() override {
        LineQueries::SetUp();
        SetHyphenationSource(EveryThird);
        Doc.HyphenateAuto = 1;
        Doc.HyphenationZone = 0;
    }
    void TearDown() override { SetHyphenationSource(nullptr); }
    TPar& Build(const std::string& Text, int32_t Width) {
        TPar& P = Par(0, Styled(test::ArialFont(), 20).Run(Text).Mark());
        P.InvalidateLines(true, Width);
        return P;
    }
};

TEST_F(Hyphenation, BreaksInsideTheWordAndShowsAHyphen) {
    TPar& P = Build("aaa bbbbbbbbbbbbbbbbbbbbbbbbbbb", 1440);
    ASSERT_GE(P.LineCount(), 2);
    const TLine& L = *P.Lines[0];
    EXPECT_TRUE(L.HasFlag(lfHyphenated));
    EXPECT_GT(L.Length, 4);                        // part of the long word stayed
    EXPECT_EQ((L.Length - 4) % 3, 0);              // at one of its points
    EXPECT_GT(L.X(L.Length), L.X(L.Length - 1) + 0);
    Doc.HyphenateAuto = 0;
    P.InvalidateLines(true, 1440);
    EXPECT_EQ(P.Lines[0]->Length, 4);              // without: the word moves down whole
    EXPECT_FALSE(P.Lines[0]->HasFlag(lfHyphenated));
}

TEST_F(Hyphenation, ConsecutiveLimitCapitalsAndOptionalHyphens) {
    Doc.HyphenationLimit = 2;
    TPar& P = Build("aaa " + std::string(40, 'c') + " " + std::string(40, 'c'), 1000);
    ASSERT_GE(P.LineCount(), 3);
    EXPECT_TRUE(P.Lines[0]->HasFlag(lfHyphenated));
    EXPECT_TRUE(P.Lines[1]->HasFlag(lfHyphenated));
    EXPECT_FALSE(P.Lines[2]->HasFlag(lfHyphenated));
    Doc.HyphenationLimit = 0;
    Doc.HyphenateCaps = 0;
    TPar& Caps = Build("aaa " + std::string(40, 'C'), 1440);
    EXPECT_FALSE(Caps.Lines[0]->HasFlag(lfHyphenated));
    Doc.HyphenateCaps = 1;
    Caps.InvalidateLines(true, 1440);
    EXPECT_TRUE(Caps.Lines[0]->HasFlag(lfHyphenated));
    // A word that already holds an optional hyphen on the line is not hyphenated
    // automatically: the line breaks at the optional hyphen.
    TPar& Soft = Par(0, Styled(test::ArialFont(), 20).Run("aaa bbb").Item(icSpecialChar, tcSoftHyphen)
                            .Run("bbbbbbbbbbbbbbbbbbbbbbbb").Mark());
    Soft.InvalidateLines(true, 1440);
    EXPECT_FALSE(Soft.Lines[0]->HasFlag(lfHyphenated));
    EXPECT_EQ(Soft.Lines[0]->Length, 8);
    EXPECT_EQ(Soft.CharAt(7), tcSoftHyphen);
}

TEST_F(Hyphenation, ZoneKeepsShortOverhangsWhole) {
    Doc.HyphenationZone = 1440;   // breaking before the word leaves less than this free
    TPar& P = Build("aaa bbbbbbbbbbbbbbbbbbbbbbbbbbb", 1440);
    EXPECT_FALSE(P.Lines[0]->HasFlag(lfHyphenated));
}

} // namespace
} // namespace qv
