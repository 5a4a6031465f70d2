// Golden dumps of line breaking: each case builds a small document in code, breaks
// it with the layout's breaker in Liberation fonts at 96 ppi and compares the dump
// (lines, x positions, extents, heights, flags) with tests/layout/golden/<case>.txt.
// The cases pin the edges that matter: justification rounding, hanging blanks and
// tabs, centre, right and decimal tabs, pictures that fit the line, rules, a page
// break kept with the paragraph mark, and pieces of rows beside a floating shape.
#include "document/Shape.h"
#include "layout/InlineObjects.h"
#include "layout/LayoutDump.h"
#include "tests/layout/LayoutTestSupport.h"

#include <functional>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::ExpectGolden;
using test::SetParContent;
using test::Styled;

constexpr int32_t TwoInches = 2880;

std::vector<uint32_t> GoldenStops;

bool GoldenTabSource(const TDoc&, int32_t Table, std::vector<uint32_t>& Stops) {
    if (Table != 1) return false;
    Stops = GoldenStops;
    return true;
}

// Pictures of the fit case: every shape asks to fit the text area.
bool FitEverything(const TShape& Shape, TInlineObjectSize& Size) {
    Size.Width = Shape.Props.GoalWidth;
    Size.Height = Shape.Props.GoalHeight;
    Size.FitToPage = true;
    return true;
}

class LineGolden : public test::LayoutTest {
protected:
    void TearDown() override {
        SetTabTableSource(nullptr);
        SetInlineObjectSource(nullptr);
    }
    TDoc Doc{true};

    TPar& Par(int32_t I, const test::TContent& B) { return SetParContent(Doc, I, B); }
    test::TContent Arial10() { return Styled(test::ArialFont(), 20); }
    TShape* Picture(int32_t Width, int32_t Height) {
        TShape* S = Doc.AddShape();
        S->Props.GoalWidth = Width;
        S->Props.GoalHeight = Height;
        return S;
    }
};

TEST_F(LineGolden, PlainAndAlignedParagraphs) {
    const std::string Text = "The quick brown fox jumps over the lazy dog and runs far away.";
    Par(0, Arial10().Run(Text).Mark());
    for (int32_t Alignment : {1, 2, 3}) {
        TPar& P = Par(Alignment, Arial10().Run(Text).Mark());
        SetParFormatField(P.ParFormat, paAlignment, Alignment);
    }
    ExpectGolden("aligned", DumpDocLines(Doc, TwoInches));
}

TEST_F(LineGolden, JustificationKeepsTabsTrailingSpacesAndTheLastLine) {
    // Text before the last tab is not stretched; a line ending in a line break is.
    TPar& A = Par(0, Arial10().Run("a b").Item(icSpecialChar, tcTab).Run("c d e f g h i j k l m n o p q r s t u").Mark());
    TPar& B = Par(1, Arial10().Run("short words here").Item(icSpecialChar, tcLineBreak).Run("next line").Mark());
    SetParFormatField(A.ParFormat, paAlignment, 3);
    SetParFormatField(B.ParFormat, paAlignment, 3);
    ExpectGolden("justified", DumpDocLines(Doc, TwoInches));
}

TEST_F(LineGolden, BlanksAndTabsHangPastTheLimit) {
    // Spaces past the limit stay on the line; a tab past it hangs, a second ends the line.
    Par(0, Arial10().Run("aaaaaaaaaaaaaaaaaaaaaaaaa                    next").Mark());
    Par(1, Arial10().Run("aaaaaaaaaaaaaaaaaaaaaaaaa").Item(icSpecialChar, tcTab).Item(icSpecialChar, tcTab)
               .Item(icSpecialChar, tcTab).Run("b").Mark());
    ExpectGolden("hanging", DumpDocLines(Doc, TwoInches));
}

TEST_F(LineGolden, CentreRightAndDecimalTabs) {
    GoldenStops = {PackTabStop(1440, tkCenter, 0), PackTabStop(2880, tkRight, 1), PackTabStop(3600, tkDecimal, 0)};
    SetTabTableSource(GoldenTabSource);
    auto Row = [&](int32_t I, const std::string& A, const std::string& B, const std::string& C) {
        TPar& P = Par(I, Arial10()
                             .Item(icSpecialChar, tcTab).Run(A)
                             .Item(icSpecialChar, tcTab).Run(B)
                             .Item(icSpecialChar, tcTab).Run(C)
                             .Mark());
        SetParFormatField(P.ParFormat, paTabs, 1);
    };
    Row(0, "centre", "right", "12.345");
    Row(1, "c", "r", "1234.5");
    // Text already wider than the space before its stop is not shifted.
    Row(2, "c", "a long right aligned text", "7");
    ExpectGolden("tabs", DumpDocLines(Doc, 7200));
}

TEST_F(LineGolden, HangingIndentTabGoesToTheLeftIndent) {
    TPar& P = Par(0, Arial10().Run("1.").Item(icSpecialChar, tcTab).Run("Item text that runs on to a second line").Mark());
    SetParFormatField(P.ParFormat, paLeftIndent, 720);
    SetParFormatField(P.ParFormat, paFirstIndent, -720);
    ExpectGolden("hanging_indent", DumpDocLines(Doc, TwoInches));
}

TEST_F(LineGolden, SpecialCharacters) {
    // No break after a non-breaking space or hyphen; an optional hyphen breaks and
    // costs nothing inside a line.
    Par(0, Arial10()
               .Run("word").Item(icSpecialChar, tcNoBreakSpace).Run("word").Item(icSpecialChar, tcNoBreakHyphen)
               .Run("word").Item(icSpecialChar, tcEmDash).Run("dash").Item(icSpecialChar, tcEnSpace).Run("long")
               .Item(icSpecialChar, tcSoftHyphen).Run("wordwith").Item(icSpecialChar, tcSoftHyphen).Run("hyphen")
               .Item(icSpecialChar, tcQuarterEmSpace).Run("end").Mark());
    ExpectGolden("marks-and-breaks", DumpDocLines(Doc, 1800));
}

TEST_F(LineGolden, PageBreakKeepsTheMarkInPrintLayout) {
    Par(0, Arial10().Run("before").Item(icSpecialChar, tcPageBreak).Mark());
    Par(1, Arial10().Run("ab").Item(icSpecialChar, tcPageBreak).Run("cd").Mark());
    Par(2, Arial10().Run("last").Mark());
    std::string Dump = DumpDocLines(Doc, TwoInches);
    Doc.ViewMode = 1;
    Dump += "draft view:\n" + DumpDocLines(Doc, TwoInches);
    ExpectGolden("page_break", Dump);
}

TEST_F(LineGolden, PicturesFitTheLineAndRulesTakeTheWidth) {
    SetInlineObjectSource(FitEverything);
    TShape* Big = Picture(7200, 1440);
    Par(0, Arial10().Run("a").Item(icShape, Big->Ref()).Run("b").Mark());
    std::string Dump = DumpDocLines(Doc, TwoInches);
    SetInlineObjectSource(nullptr);
    TShape* Half = Doc.AddShape();
    Half->Props.SetProp(spPctHR, 500);
    TShape* Tiny = Doc.AddShape();
    Tiny->Props.SetProp(spPctHR, 5);   // below 10: the absolute width decides
    Tiny->Props.SetProp(spDxWidthHR, 1000);
    Par(1, Arial10().Item(icShape, Half->Ref()).Mark());
    Par(2, Arial10().Item(icShape, Tiny->Ref()).Mark());
    Dump += "rules:\n" + DumpDocLines(Doc, TwoInches);
    ExpectGolden("pictures", Dump);
}

TEST_F(LineGolden, RowPiecesBesideAFloatingShape) {
    TPar& P = Par(0, Arial10().Run("aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv").Mark());
    TWrapContext Context;
    Context.AddExclusion(TRect{1200, 0, 2000, 500});
    P.BuildLines(0, 4000, &Context);
    ExpectGolden("wrap_pieces", DumpParLines(P));
}

TEST_F(LineGolden, LineSpacingAndSpaceAround) {
    const std::string Text = "Spacing rules set the height of every line of this paragraph.";
    struct TCase {
        int32_t Spacing, Rule, Before, After;
    };
    const TCase Cases[] = {{-400, 0, 0, 0}, {400, 0, 0, 0}, {360, 1, 120, 240}, {120, 1, 0, 0}};
    int32_t I = 0;
    for (const TCase& C : Cases) {
        TPar& P = Par(I++, Arial10().Run(Text).Mark());
        SetParFormatField(P.ParFormat, paLineSpacing, C.Spacing);
        SetParFormatField(P.ParFormat, paLineRule, C.Rule);
        SetParFormatField(P.ParFormat, paSpaceBefore, C.Before);
        SetParFormatField(P.ParFormat, paSpaceAfter, C.After);
    }
    // Raised text raises the line (but not under exact spacing).
    Par(I, Arial10().Run("low ").Item(csOffset, 6).Run("high").Item(csOffset, 0).Run(" low").Mark());
    ExpectGolden("spacing", DumpDocLines(Doc, TwoInches));
}

TEST_F(LineGolden, BreakingTwiceGivesTheSameLines) {
    Par(0, Arial10().Run("Breaking the same paragraph again must give the very same lines every time.").Mark());
    Par(1, Styled(test::TimesFont(), 28).Run("Bigger ").Item(csBold, 1).Run("bold").Item(csBold, 0).Run(" text wraps too.").Mark());
    const std::string First = DumpDocLines(Doc, TwoInches);
    EXPECT_EQ(First, DumpDocLines(Doc, TwoInches));
    // Rebuilding from a later line keeps the lines before it and ends the same.
    TPar& P = *Doc.Pars[1];
    P.BuildLines(1, TwoInches, nullptr);
    std::string Again;
    for (int32_t I = 0; I < Doc.ParCount(); ++I) Again += DumpParLines(*Doc.Pars[size_t(I)]);
    std::string Expected;
    for (int32_t I = 0; I < Doc.ParCount(); ++I) {
        Doc.Pars[size_t(I)]->InvalidateLines(true, TwoInches);
        Expected += DumpParLines(*Doc.Pars[size_t(I)]);
    }
    EXPECT_EQ(Expected, Again);
}

} // namespace
} // namespace qv
