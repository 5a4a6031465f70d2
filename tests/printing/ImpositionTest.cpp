// The arithmetic of printing: page ranges and page lists, sheet grids, margin
// shrinking, booklet imposition, two-sided pass orders, two-sided codes and the
// choice of printer paper.
#include "printing/Imposition.h"

#include "foundation/Units.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

std::vector<int32_t> PagesOf(const std::string& Text, int32_t PageCount, bool& Ok, uint8_t OddEven = oeAllPages,
                             bool Reverse = false) {
    std::vector<TPagePair> Pairs;
    Ok = ParsePageRanges(prPageRanges, Text, PageCount, 0, 0, Pairs);
    std::vector<int32_t> Numbers;
    for (int32_t I : BuildPageList(Pairs, OddEven, Reverse)) Numbers.push_back(I + 1);
    return Numbers;
}

TEST(PageRanges, TextsGiveTheirPagesInTheirOrder) {
    struct Case {
        std::string Text;
        bool Valid;
        std::vector<int32_t> Pages;   // 1-based, as printed
    };
    const std::vector<Case> Cases = {
        {"1,3,7-14", true, {1, 3, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"1;3", true, {1, 3}},
        {" 1 , 3 ", true, {1, 3}},
        {"1-3,", true, {1, 2, 3}},
        {"2-3,1-4", true, {2, 3, 1, 2, 3, 4}},
        {"20", true, {20}},
        {"", true, {}},
        {"1,,3", false, {1}},          // the pairs before the bad item stay
        {"3-1", false, {}},
        {"0", false, {}},
        {"21", false, {}},
        {"x", false, {}},
        {"2-", false, {}},
        {"-2", false, {}},
        {"1-2-3", false, {}},
        {",", false, {}},
        {"4294967297", false, {}},     // too large for 32 bits: never wraps to 1
        {"1-4294967298", false, {}},
    };
    for (const Case& C : Cases) {
        bool Ok = false;
        EXPECT_EQ(PagesOf(C.Text, 20, Ok), C.Pages) << C.Text;
        EXPECT_EQ(Ok, C.Valid) << C.Text;
    }
}

TEST(PageRanges, ChoicesOtherThanPagesAndTheTextLimit) {
    std::vector<TPagePair> Pairs;
    // All pages stop before two envelope pages; ranges may name them.
    ASSERT_TRUE(ParsePageRanges(prAllPages, "junk", 12, 2, 4, Pairs));
    EXPECT_EQ(Pairs, (std::vector<TPagePair>{{0, 9}}));
    ASSERT_TRUE(ParsePageRanges(prPageRanges, "11-12", 12, 2, 4, Pairs));
    EXPECT_EQ(Pairs, (std::vector<TPagePair>{{10, 11}}));
    ASSERT_TRUE(ParsePageRanges(prCurrentPage, "", 12, 2, 4, Pairs));
    EXPECT_EQ(Pairs, (std::vector<TPagePair>{{4, 4}}));
    ASSERT_TRUE(ParsePageRanges(prSelection, "1", 12, 0, 0, Pairs));
    EXPECT_TRUE(Pairs.empty());
    // Only the first 1023 characters count: the bad item past them is not seen.
    std::string Long(1020, ' ');
    Long += "1,2x";
    ASSERT_TRUE(ParsePageRanges(prPageRanges, Long, 5, 0, 0, Pairs));
    EXPECT_EQ(Pairs, (std::vector<TPagePair>{{0, 0}, {1, 1}}));
}

TEST(PageRanges, OddEvenAndReverse) {
    bool Ok = false;
    EXPECT_EQ(PagesOf("1-5", 5, Ok, oeEvenPages, true), (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(PagesOf("1-5", 5, Ok, oeOddPages, false), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(PagesOf("2-3,1-4", 5, Ok, oeAllPages, true), (std::vector<int32_t>{4, 3, 2, 1, 3, 2}));
    // A document without pages before its envelopes prints nothing.
    EXPECT_TRUE(BuildPageList({{0, -1}}, oeAllPages, false).empty());
}

TEST(SheetGrid, ChoosesTheLargestScaleAndPortraitOnTies) {
    const int32_t A4W = PaperSizes[9].Width, A4H = PaperSizes[9].Height;
    struct Case {
        int32_t Choice, PageW, PageH;
        int32_t Columns, Rows;
        bool Landscape;
        double Scale;
    };
    const std::vector<Case> Cases = {
        {1, A4W, A4H, 2, 1, true, 0.707},    // two portrait pages: side by side on a landscape sheet
        {1, A4H, A4W, 1, 2, false, 0.707},   // two landscape pages: one above the other
        {2, A4W, A4H, 2, 2, false, 0.5},
        {3, A4W, A4H, 3, 2, true, 0.354},
        {4, A4W, A4H, 4, 2, true, 0.354},
        {5, A4W, A4H, 4, 4, false, 0.25},
    };
    for (const Case& C : Cases) {
        const TSheetGrid G = ChooseSheetGrid(C.Choice, C.PageW, C.PageH, A4W, A4H);
        EXPECT_EQ(G.Columns, C.Columns) << C.Choice;
        EXPECT_EQ(G.Rows, C.Rows) << C.Choice;
        EXPECT_EQ(G.Landscape, C.Landscape) << C.Choice;
        EXPECT_NEAR(G.Scale, C.Scale, 0.001) << C.Choice;
        EXPECT_EQ(G.SheetWidth, C.Landscape ? A4H : A4W);
    }
    EXPECT_EQ(ChooseSheetGrid(0, A4W, A4H, A4W, A4H).Columns, 1);
    EXPECT_EQ(PagesPerSheetOf(5), 16);
    EXPECT_EQ(PagesPerSheetOf(9), 1);
}

TEST(SheetGrid, ZoomAndRounding) {
    EXPECT_EQ(RoundEven(2.5), 2);
    EXPECT_EQ(RoundEven(3.5), 4);
    EXPECT_EQ(RoundEven(-1.5), -2);
    EXPECT_EQ(PrintZoomPercent(600, 1.0, 1.0, 96), 625);
    EXPECT_EQ(PrintZoomPercent(600, 0.5, 0.9, 96), 281);   // 281.25
    EXPECT_EQ(PrintZoomPercent(96, 0.5, 1.0, 96), 50);
}

TEST(SheetGrid, MarginFactors) {
    // The page's left margin of 10 pixels against a minimum of 30 on a cell 1000 wide.
    EXPECT_NEAR(PageMarginFactor({10, 100, 100, 100}, {30, 30, 30, 30}, 1000, 1400, false), 0.96, 1e-9);
    // Nothing needed.
    EXPECT_DOUBLE_EQ(PageMarginFactor({50, 50, 50, 50}, {30, 30, 30, 30}, 1000, 1400, false), 1.0);
    // The smallest factor of the sides wins: bottom 0 against 40 on 1400 high.
    EXPECT_NEAR(PageMarginFactor({10, 100, 100, 0}, {30, 30, 30, 40}, 1000, 1400, false), 1 - 80.0 / 1400, 1e-9);
    // A rotated page's top margin lies on the sheet's left side.
    EXPECT_NEAR(PageMarginFactor({100, 10, 100, 100}, {30, 0, 0, 0}, 1000, 1400, true), 0.96, 1e-9);
    EXPECT_DOUBLE_EQ(PageMarginFactor({10, 100, 100, 100}, {30, 0, 0, 0}, 1000, 1400, true), 1.0);
}

TEST(TwoSidedCodes, ParsedValidatedAndListed) {
    EXPECT_EQ(ParseTwoSidedCode("103"), (TTwoSidedCode{1, 0, 3}));
    EXPECT_EQ(ParseTwoSidedCode("01"), TTwoSidedCode{});
    EXPECT_EQ(ParseTwoSidedCode("204"), TTwoSidedCode{});   // d0 2 and d2 4 match no path
    EXPECT_EQ(ParseTwoSidedCode("00x"), TTwoSidedCode{});
    EXPECT_EQ(FormatTwoSidedCode({0, 1, 2}), "012");

    TTwoSidedCodeList List = TTwoSidedCodeList::FromSetting("Laser||001||Inkjet||100||Orphan");
    TTwoSidedCode Code;
    ASSERT_TRUE(List.Find("Inkjet", Code));
    EXPECT_EQ(Code, (TTwoSidedCode{1, 0, 0}));
    EXPECT_FALSE(List.Find("Orphan", Code));   // a name without its code line is ignored
    List.Set("Inkjet", {0, 0, 3});
    List.Set("New", {1, 1, 0});
    EXPECT_EQ(List.ToSetting(), "New||110||Inkjet||003||Laser||001||");
    EXPECT_TRUE(TTwoSidedCodeList::FromSetting("").Entries().empty());
}

// The slots a plan prints, as text: page numbers (1-based), "b" a blank page,
// "-" a blank slot, "|" between printer documents, "P0"/"P1" the prompts.
std::string PlanText(const TPrintPlan& Plan, const std::vector<int32_t>& List) {
    std::string Out;
    for (const TPrintStep& S : Plan) {
        switch (S.Kind) {
        case psStartJob: break;
        case psEndJob: Out += "|"; break;
        case psPrompt: Out += "P" + std::to_string(S.Value) + "(" + std::to_string(S.Count) + ")"; break;
        case psSlot:
            Out += S.Value >= 0 && size_t(S.Value) < List.size() ? std::to_string(List[size_t(S.Value)] + 1) : "-";
            Out += " ";
            break;
        case psSkipSlot: Out += "_ "; break;
        case psBlankPage: Out += "b "; break;
        case psCutLines: break;
        }
    }
    return Out;
}

std::vector<int32_t> Identity(int32_t N) {
    std::vector<int32_t> L;
    for (int32_t I = 0; I < N; ++I) L.push_back(I);
    return L;
}

TEST(PrintOrder, OnePassCopiesAndCollation) {
    const auto L = Identity(3);
    EXPECT_EQ(PlanText(OnePassPlan(3, 1, 2, true, false), L), "1 2 3 1 2 3 |");
    EXPECT_EQ(PlanText(OnePassPlan(3, 1, 2, true, true), L), "1 2 3 |1 2 3 |");   // duplex: a document per copy
    EXPECT_EQ(PlanText(OnePassPlan(3, 1, 2, false, true), L), "1 1 2 2 3 3 |");
}

TEST(PrintOrder, ManualTwoSidedPassesByPrinterKind) {
    struct Case {
        int32_t N, P, Copies;
        bool Collate;
        uint8_t D2;
        std::string Expected;
    };
    const std::vector<Case> Cases = {
        {5, 1, 2, true, 1, "P0(6)1 3 5 b 1 3 5 b |P1(6)4 2 4 2 |"},
        {5, 1, 1, true, 3, "P0(3)b 4 2 |P1(3)5 3 1 |"},
        {5, 1, 1, true, 0, "P0(3)b 5 3 1 |P1(3)4 2 |"},
        {4, 1, 1, true, 2, "P0(2)2 4 |P1(2)3 1 |"},
        {5, 1, 2, false, 0, "P0(6)b b 5 5 3 3 1 1 |P1(6)4 4 2 2 |"},
        {3, 1, 2, false, 1, "P0(4)1 1 3 3 b b |P1(4)2 2 |"},
        {1, 1, 2, true, 0, "_ 1 _ 1 |"},
        {3, 4, 2, true, 0, "1 2 3 1 2 3 |"},
        // Two pages per side, 5 pages: sides (1,2) (3,4) (5,-); the last sheet's back stays empty.
        {5, 2, 1, true, 1, "P0(2)1 2 5 - b |P1(2)3 4 |"},
        {6, 2, 1, true, 0, "P0(2)b 5 6 1 2 |P1(2)3 4 |"},
    };
    for (const Case& C : Cases) {
        const auto L = Identity(C.N);
        EXPECT_EQ(PlanText(ManualTwoSidedPlan(C.N, C.P, C.Copies, C.Collate, C.D2), L), C.Expected)
            << C.N << " pages, " << C.P << " per side, d2 " << int(C.D2);
    }
}

// The pages of each sheet side of a booklet, "(left,right)" per pair.
std::string SidesText(const std::vector<int32_t>& E, int32_t N, int32_t P) {
    std::string Out;
    for (size_t J = 0; J < E.size(); J += 2) {
        auto Page = [&](int32_t Pos) { return Pos < N ? std::to_string(Pos + 1) : std::string("-"); };
        Out += "(" + Page(E[J]) + "," + Page(E[J + 1]) + ")";
        if ((J + 2) % size_t(P) == 0) Out += " ";
    }
    return Out;
}

TEST(Booklets, PairsSidesAndStacks) {
    const int32_t Max = 0x7FFFFFFF;
    EXPECT_EQ(SidesText(BookletSides(8, Max, 2, 2), 8, 2), "(8,1) (2,7) (6,3) (4,5) ");
    // Ten pages: twelve positions, the outer front pairs blank position 11 with page 1.
    EXPECT_EQ(SidesText(BookletSides(10, Max, 2, 2), 10, 2), "(-,1) (2,-) (10,3) (4,9) (8,5) (6,7) ");
    // Sixteen pages in signatures of eight: two sets of nested sheets.
    EXPECT_EQ(SidesText(BookletSides(16, 8, 2, 2), 16, 2),
              "(8,1) (2,7) (6,3) (4,5) (16,9) (10,15) (14,11) (12,13) ");
    // Sixteen pages four per side (2 x 2): upper cells pairs 0-3, lower cells pairs 4-7.
    EXPECT_EQ(SidesText(BookletSides(16, Max, 4, 2), 16, 4),
              "(16,1)(12,5) (2,15)(6,11) (14,3)(10,7) (4,13)(8,9) ");
    // Eight per side on a 4 x 2 grid: back sides run each row's pairs the other way.
    EXPECT_EQ(SidesText(BookletSides(8, Max, 8, 4), 8, 8), "(8,1)(6,3)(-,-)(-,-) (4,5)(2,7)(-,-)(-,-) ");
    // An odd number of columns cannot carry pairs.
    EXPECT_TRUE(BookletSides(8, Max, 2, 1).empty());
    EXPECT_EQ(SignaturePageCount(10, Max, 0), 12);
    EXPECT_EQ(SignaturePageCount(18, 8, 1), 8);
    EXPECT_EQ(SignaturePageCount(18, 8, 2), 4);
}

TEST(Booklets, PrintingOnDuplexAndOtherPrinters) {
    const int32_t Max = 0x7FFFFFFF;
    const auto L = Identity(8);
    const std::vector<int32_t> E = BookletSides(8, Max, 2, 2);
    EXPECT_EQ(PlanText(BookletPlan(E, 8, 2, 1, TTwoSidedCode{1, 0, 0}), L), "8 1 2 7 6 3 4 5 |");
    // Not a duplex printer, d2 = 1: fronts first to last, then the backs last to first.
    EXPECT_EQ(PlanText(BookletPlan(E, 8, 2, 1, TTwoSidedCode{0, 0, 1}), L), "P0(2)8 1 6 3 |P1(2)4 5 2 7 |");
    // One page alone lands on the front cover's slot.
    EXPECT_EQ(PlanText(BookletPlan(BookletSides(1, Max, 2, 2), 1, 2, 2, TTwoSidedCode{}), Identity(1)), "_ 1 _ 1 |");
    // Duplex: only front sides get cut lines, set after each position.
    const TPrintPlan Duplex = BookletPlan(E, 8, 2, 1, TTwoSidedCode{1, 0, 0});
    std::vector<int32_t> Cuts;
    for (const TPrintStep& S : Duplex)
        if (S.Kind == psCutLines) Cuts.push_back(S.Value);
    EXPECT_EQ(Cuts, (std::vector<int32_t>{1, 1, 0, 0, 1, 1, 0, 0}));
}

TEST(Paper, ClosestPrinterPaperAndDuplexModes) {
    const std::vector<TPaperDims> Papers = {{2159, 2794}, {2100, 2970}, {1480, 2100}, {2970, 4200}};
    bool Exact = false;
    EXPECT_EQ(FindClosestPrinterPaper(Papers, 1480, 2100, Exact), (TPaperDims{1480, 2100}));
    EXPECT_TRUE(Exact);
    EXPECT_EQ(FindClosestPrinterPaper(Papers, 2105, 2965, Exact), (TPaperDims{2100, 2970}));   // within 1 mm
    EXPECT_TRUE(Exact);
    // 200 x 250 mm: the smallest paper that holds it.
    EXPECT_EQ(FindClosestPrinterPaper(Papers, 2000, 2500, Exact), (TPaperDims{2159, 2794}));
    EXPECT_FALSE(Exact);
    EXPECT_EQ(FindClosestPrinterPaper(Papers, 5000, 5000, Exact), (TPaperDims{5000, 5000}));
    EXPECT_FALSE(Exact);
    EXPECT_EQ(CustomPaperName(200000, 250000), "_qvl_200000 x 250000");

    EXPECT_EQ(PrinterDuplexMode({1, 0, 0}, true, false), 2);
    EXPECT_EQ(PrinterDuplexMode({1, 0, 0}, true, true), 3);
    EXPECT_EQ(PrinterDuplexMode({1, 1, 0}, true, true), 2);
    EXPECT_EQ(PrinterDuplexMode({1, 1, 0}, false, true), 1);
    EXPECT_EQ(PrinterDuplexMode({0, 0, 1}, true, false), 1);
    EXPECT_EQ(PrinterDuplexMode({0, 0, 1}, false, false), 0);
    // The paper table's look-ups.
    EXPECT_EQ(FindPaperSize(16838, 11905), 9);
    EXPECT_EQ(FindPaperSize(10000, 10000), 35);
}

} // namespace QV_FILE_NS
} // namespace qv
