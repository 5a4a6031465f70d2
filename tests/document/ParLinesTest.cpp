// The paragraph's lines with the simple fixed-width breaker: breaking, finding the
// line of an offset, indents, drop caps and flowing around a floating object.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;
using test::TextPar;
using test::TStreamBuilder;

// Every character of a 10-point font is 100 twips wide with the simple breaker.
constexpr int32_t CharTwips = 100;

std::string LineDump(const TPar& P) {
    std::string Out;
    for (const TLine* L : P.Lines) Out += std::to_string(L->StartOffset) + "+" + std::to_string(L->Length) + " ";
    return Out;
}

// These tests pin the paragraph's side of line building, so they break with the
// simple fixed-width breaker rather than the layout's measured one.
class ParLines : public testing::Test {
protected:
    void SetUp() override { SetLineBreaker(&SimpleLineBreaker()); }
    void TearDown() override { SetLineBreaker(nullptr); }
};

TPar& TenPointPar(TDoc& Doc, int32_t I, const std::string& Text) {
    return SetParContent(Doc, I, TStreamBuilder().Item(csSize, 20).Run(Text).Mark());
}

TEST_F(ParLines, BreakingAndFindingLines) {
    TDoc Doc(true);
    TPar& P = TenPointPar(Doc, 0, "aaaa bbbb cccc dddd");
    P.BuildLines(0, 5 * CharTwips, nullptr);
    ASSERT_EQ(P.LineCount(), 4);
    EXPECT_EQ(LineDump(P), "0+5 5+5 10+5 15+5 ");
    EXPECT_EQ(P.Lines[3]->ContentStart + P.Lines[3]->ContentLength, P.Content.Size);
    EXPECT_EQ(P.Lines[0]->Height, 240);

    // The start of line 3: the end of line 2 unless the lowest line says otherwise.
    EXPECT_EQ(P.FindLine(15, 0, false), 2);
    EXPECT_EQ(P.FindLine(15, INT_MAX, false), 3);
    EXPECT_EQ(P.FindLine(16, 0, false), 3);
    EXPECT_EQ(P.FindLine(0, 0, false), 0);

    // Rebuilding from a later line keeps the lines before it.
    TLine* First = P.Lines[0];
    P.BuildLines(2, 10 * CharTwips, nullptr);
    EXPECT_EQ(P.Lines[0], First);
    EXPECT_EQ(LineDump(P), "0+5 5+5 10+10 ");

    P.InvalidateLines(false, 0);
    EXPECT_EQ(P.LineCount(), 0);
    EXPECT_FALSE(P.Flags & (pflLinesValid | pflNormalized));
    P.InvalidateLines(true, 5 * CharTwips);
    EXPECT_EQ(P.LineCount(), 4);
    EXPECT_TRUE(P.Flags & pflLinesValid);
    EXPECT_FALSE(P.IsLaidOut());   // no box holds its lines yet
}

TEST_F(ParLines, BreaksEndLinesAndOnlyBreaksBefore) {
    TDoc Doc(true);
    TPar& P = SetParContent(Doc, 0,
                            TStreamBuilder().Item(icSpecialChar, tcPageBreak).Item(icSpecialChar, tcColumnBreak).Run("ab")
                                .Item(icSpecialChar, tcLineBreak).Run("cd").Mark());
    EXPECT_TRUE(P.OnlyBreaksBefore(0));
    EXPECT_TRUE(P.OnlyBreaksBefore(2));
    EXPECT_FALSE(P.OnlyBreaksBefore(3));
    P.BuildLines(0, 100 * CharTwips, nullptr);
    EXPECT_EQ(LineDump(P), "0+1 1+1 2+3 5+3 ");
    // After a line that ends with a break, a line start is its own.
    EXPECT_EQ(P.FindLine(5, 0, false), 3);
    EXPECT_EQ(P.FindLine(5, 0, true), 2);
}

TEST_F(ParLines, IndentsInPageAndDraftViews) {
    TDoc Doc(true);
    TPar& P = TenPointPar(Doc, 0, "text");
    SetParFormatField(P.ParFormat, paLeftIndent, 0);
    SetParFormatField(P.ParFormat, paFirstIndent, -360);
    EXPECT_EQ(P.LineIndentAt(0), -384);   // 360 twips are 24 pixels at 96 ppi, in sixteenths
    EXPECT_EQ(P.LineIndentAt(2), 0);
    Doc.ViewMode = 1;
    EXPECT_EQ(P.LineIndentAt(0), 0);       // no line begins left of the text area
    EXPECT_EQ(P.LineIndentAt(2), 384);
    EXPECT_EQ(P.BorderSpaceBelow(), 0);
}

TEST_F(ParLines, DropCapIsALineOfItsOwn) {
    TDoc Doc(true);
    TField* Drop = Doc.AddField(fkDropCap);
    TPar& P = SetParContent(Doc, 0,
                            TStreamBuilder().Item(icFieldStart, Drop->Ref()).Run("O").Item(icFieldEnd, Drop->Ref())
                                .Run("nce upon a time").Mark());
    P.BuildLines(0, 3 * CharTwips, nullptr);
    ASSERT_EQ(P.LineCount(), 1);
    EXPECT_TRUE(P.Lines[0]->HasFlag(lfDropCap));
    EXPECT_EQ(P.Lines[0]->Length, 1);   // the letter; the box layout builds the rest beside it
    EXPECT_FALSE(Doc.Switch(69));
}

TEST_F(ParLines, FlowingAroundAFloatingObject) {
    TDoc Doc(true);
    TPar& P = TenPointPar(Doc, 0, "aa bb cc dd ee ff gg hh");
    TWrapContext Context;
    // An object on the right of the first 480 twips (two lines of 240).
    Context.AddExclusion(TRect{4 * CharTwips, 0, 10 * CharTwips, 480});
    P.BuildLines(0, 10 * CharTwips, &Context);
    ASSERT_GE(P.LineCount(), 3);
    const TLine& First = *P.Lines[0];
    EXPECT_TRUE(First.HasFlag(lfRowPiece));
    EXPECT_TRUE(First.HasFlag(lfFirstPiece));
    EXPECT_TRUE(First.HasFlag(lfFirstRowPieces));
    EXPECT_LE(First.Length * CharTwips, 4 * CharTwips);   // every character is as wide
    EXPECT_EQ(First.RightLimit, 4 * CharTwips);
    EXPECT_EQ(P.Lines[1]->Top, 240);
    // Below the object the lines run the full width again.
    const TLine& Last = *P.Lines.back();
    EXPECT_FALSE(Last.HasFlag(lfRowPiece));
    EXPECT_EQ(Last.EndOffset(), P.Length());
    EXPECT_TRUE(P.Flags & pflFlowsAround);
    EXPECT_EQ(Context.Pieces, nullptr);
}

} // namespace
} // namespace qv
