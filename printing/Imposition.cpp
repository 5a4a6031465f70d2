/*
 * Turns print choices into plain data: a list of page indexes, a sheet grid and a plan of steps.
 * ParsePageRanges gives pairs that BuildPageList expands into the list; the plans then speak of
 * positions in that list, and a position past its end stands for a blank slot. For booklets,
 * BookletPairs orders the positions, BookletSides deals them onto sheet sides and BookletPlan adds
 * jobs and prompts. OnePassPlan and ManualTwoSidedPlan go straight from a page count to steps.
 * Both two-pass plans take their side order from ImpPassSides.
 */
#include "printing/Imposition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qv {

namespace {

// A whole number of decimal digits; 0 for anything else, and for a number too
// large for 32 bits (never wrapped).
int32_t ImpWholeNumber(const std::string& Text) {
    // Ten digits hold the largest 32-bit number, and with no more than that the sum below cannot
    // overflow 64 bits. Callers treat 0 as invalid, since pages count from 1.
    if (Text.empty() || Text.size() > 10) return 0;
    int64_t Value = 0;
    for (char C : Text) {
        if (C < '0' || C > '9') return 0;
        Value = Value * 10 + (C - '0');
    }
    return Value > std::numeric_limits<int32_t>::max() ? 0 : int32_t(Value);
}

// For X of 0 or more: 5 gives 8, 8 stays 8, 0 stays 0.
int64_t ImpRoundUp4(int64_t X) { return (X + 3) / 4 * 4; }

// The sheet sides of a two-sided pass, by the printer's d2: which sides (front
// or back) and in which direction the first pass prints them.
struct TImpPassOrder {
    bool FirstPassFronts;
    bool FirstPassForward;
};

// Only the low two bits count. Bit 1 picks the backs for the first pass; the direction is forward
// when exactly one of the two bits is set.
TImpPassOrder ImpPassOrder(uint8_t D2) {
    switch (D2 & 3) {
    case 0: return {true, false};
    case 1: return {true, true};
    case 2: return {false, true};
    default: return {false, false};
    }
}

// The sides of each pass: pass 1 as the order says, pass 2 the others, last to first.
void ImpPassSides(int32_t Sides, uint8_t D2, std::vector<int32_t>& Pass1, std::vector<int32_t>& Pass2) {
    // Sides count from 0, so even ones are fronts. Five sides with D2 = 0 give pass 1 as 4, 2, 0
    // and pass 2 as 3, 1; four sides with D2 = 2 give 1, 3 and then 2, 0.
    const TImpPassOrder Order = ImpPassOrder(D2);
    Pass1.clear();
    Pass2.clear();
    for (int32_t T = 0; T < Sides; ++T) {
        const bool Front = T % 2 == 0;
        (Front == Order.FirstPassFronts ? Pass1 : Pass2).push_back(T);
    }
    if (!Order.FirstPassForward) std::reverse(Pass1.begin(), Pass1.end());
    std::reverse(Pass2.begin(), Pass2.end());
}

} // namespace

bool ParsePageRanges(TPrintRange Range, const std::string& Text, int32_t PageCount, int32_t EnvelopePages,
                     int32_t CurrentPage, std::vector<TPagePair>& Pairs) {
    Pairs.clear();
    switch (Range) {
    // When the envelope takes up all the pages the pair is {0, -1}, which BuildPageList expands to
    // nothing.
    case prAllPages: Pairs.push_back({0, PageCount - 1 - EnvelopePages}); return true;
    case prCurrentPage: Pairs.push_back({CurrentPage, CurrentPage}); return true;
    case prSelection: return true;
    case prPageRanges: break;
    }
    std::string T;
    // Spaces go before the split, so "1 2" reads as page 12. Text past the limit is dropped
    // without an error.
    for (char C : Text.substr(0, MaxPageRangeText))
        if (C != ' ') T += C;
    if (T.empty()) return true;
    std::vector<std::string> Items(1);
    for (size_t I = 0; I < T.size(); ++I) {
        if (T[I] == ',' || T[I] == ';') {
            // Only the last character is let off: "1," is one item, but "1,,3" and "1,," hold an
            // empty item, which reads as 0 and fails the check below.
            if (I + 1 < T.size()) Items.emplace_back();   // a separator at the very end adds no item
        } else {
            Items.back() += T[I];
        }
    }
    for (const std::string& Item : Items) {
        const size_t Dash = Item.find('-');
        // An item without a dash is its own first and last page. The split is at the first dash,
        // so "3-5-7" leaves "5-7" as the last page, which is no number and is refused, as is "-5"
        // with its empty first part.
        const int32_t First = ImpWholeNumber(Dash == std::string::npos ? Item : Item.substr(0, Dash));
        const int32_t Last = ImpWholeNumber(Dash == std::string::npos ? Item : Item.substr(Dash + 1));
        if (First < 1 || First > PageCount || Last < 1 || Last > PageCount || First > Last) return false;
        // Page numbers become indexes here: "7-14" is stored as {6, 13}.
        Pairs.push_back({First - 1, Last - 1});
    }
    return true;
}

std::vector<int32_t> BuildPageList(const std::vector<TPagePair>& Pairs, uint8_t OddEven, bool Reverse) {
    std::vector<int32_t> List;
    for (const TPagePair& P : Pairs) {
        // The counter is wider than the pair's members, so the loop still ends when P.second is
        // the largest 32-bit number.
        for (int64_t D = P.first; D <= P.second; ++D) {
            // D is an index, one less than the page number: page 1 is index 0, so odd pages are
            // the even values of D.
            if (OddEven == oeOddPages && D % 2 != 0) continue;
            if (OddEven == oeEvenPages && D % 2 == 0) continue;
            List.push_back(int32_t(D));
        }
    }
    if (Reverse) std::reverse(List.begin(), List.end());
    return List;
}

int32_t PagesPerSheetOf(int32_t Choice) {
    static constexpr std::array<int32_t, PagesPerSheetChoices> Values = {1, 2, 4, 6, 8, 16};
    return Choice >= 0 && Choice < PagesPerSheetChoices ? Values[size_t(Choice)] : 1;
}

bool BookletCapableChoice(int32_t Choice) { return Choice == 1 || Choice == 2 || Choice == 4 || Choice == 5; }

TSheetGrid ChooseSheetGrid(int32_t Choice, int32_t LargestWidth, int32_t LargestHeight, int32_t PaperWidth,
                           int32_t PaperHeight) {
    static const std::array<std::vector<std::pair<int32_t, int32_t>>, PagesPerSheetChoices> Candidates = {{
        {{1, 1}},
        {{1, 2}, {2, 1}},
        {{2, 2}},
        {{2, 3}, {3, 2}},
        {{2, 4}, {4, 2}},
        {{2, 8}, {4, 4}, {8, 2}},
    }};
    // Scale 0 marks "no grid chosen": the caller gets it back for one page per sheet, a choice out
    // of range or an empty page size.
    TSheetGrid Best;
    if (Choice <= 0 || Choice >= PagesPerSheetChoices || LargestWidth <= 0 || LargestHeight <= 0) return Best;
    // The paper may come in either orientation; sorting its sides first makes both give the same
    // result.
    const int32_t Short = std::min(PaperWidth, PaperHeight), Long = std::max(PaperWidth, PaperHeight);
    for (bool Landscape : {false, true}) {
        const int32_t W = Landscape ? Long : Short, H = Landscape ? Short : Long;
        for (const auto& [C, R] : Candidates[size_t(Choice)]) {
            // The tighter direction decides. Two pages of 11906 x 16838 on paper of that size
            // reach 0.5 upright with either grid, but 2 x 1 on the turned sheet gives about 0.707
            // and wins.
            const double Scale = std::min(double(W) / LargestWidth / C, double(H) / LargestHeight / R);
            if (Scale > Best.Scale) Best = TSheetGrid{C, R, Landscape, W, H, Scale};
        }
    }
    return Best;
}

int32_t RoundEven(double Value) {
    const double R = std::nearbyint(Value);   // the default rounding mode: halves to even
    // The limits are tested before the cast, because converting a double that does not fit is
    // undefined. Written with "not", the first test also catches NaN, which comes out as the
    // smallest number.
    if (!(R > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    if (!(R < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    return int32_t(R);
}

int32_t PrintZoomPercent(int32_t DeviceDpi, double Scale, double Shrink, int32_t ScreenDpi) {
    if (ScreenDpi <= 0) return 100;
    // At 600 device and 96 screen pixels per inch, Scale 0.5 and Shrink 1 give 312.5, rounded to
    // the even 312. The floor of 1 keeps a tiny page from getting zoom 0.
    return std::max(1, RoundEven(DeviceDpi * Scale * Shrink * 100.0 / ScreenDpi));
}

double PageMarginFactor(const TSideMargins& PageMargins, const TSideMargins& MinMargins, int32_t ExtentX,
                        int32_t ExtentY, bool Rotated) {
    // The page's margins on the sheet's sides.
    TSideMargins M = PageMargins;
    // A quarter turn to the left: the page's top lies on the sheet's left, its right on the top,
    // its bottom on the right and its left on the bottom.
    if (Rotated) M = TSideMargins{PageMargins.Top, PageMargins.Right, PageMargins.Bottom, PageMargins.Left};
    double Factor = 1.0;
    auto Side = [&](int32_t Margin, int32_t Min, int32_t Extent) {
        if (Margin >= Min || Extent <= 0) return;
        // The shortfall counts twice, as a page shrunk about its centre gains half the saved space
        // on either side. With an extent of 1000, a margin of 20 and a minimum of 50 the factor is
        // 0.94: 60 pixels saved, 30 a side. The smallest factor of the four sides wins.
        Factor = std::min(Factor, (double(Extent) + 2.0 * Margin - 2.0 * Min) / Extent);
    };
    Side(M.Left, MinMargins.Left, ExtentX);
    Side(M.Right, MinMargins.Right, ExtentX);
    Side(M.Top, MinMargins.Top, ExtentY);
    Side(M.Bottom, MinMargins.Bottom, ExtentY);
    // A minimum margin larger than half the extent could make the factor zero or negative; the
    // floor keeps it usable as a scale.
    return std::max(Factor, 0.01);
}

TTwoSidedCode ParseTwoSidedCode(const std::string& Text) {
    // Characters after the third are ignored, so a longer text is read by its start.
    if (Text.size() < 3) return {};
    const int D0 = Text[0] - '0', D1 = Text[1] - '0', D2 = Text[2] - '0';
    // A digit out of range would match no printing path: the code counts as "000".
    if (D0 < 0 || D0 > 1 || D1 < 0 || D1 > 1 || D2 < 0 || D2 > 3) return {};
    return TTwoSidedCode{uint8_t(D0), uint8_t(D1), uint8_t(D2)};
}

std::string FormatTwoSidedCode(const TTwoSidedCode& Code) {
    return std::string{char('0' + Code.D0), char('0' + Code.D1), char('0' + Code.D2)};
}

TTwoSidedCodeList TTwoSidedCodeList::FromSetting(const std::string& Text) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    // The loop ends once Start reaches the end, so the "||" after the last line adds no empty
    // line: "A||001||B||100||" splits into four lines, two entries.
    while (Start < Text.size()) {
        const size_t Bar = Text.find("||", Start);
        Lines.push_back(Text.substr(Start, Bar == std::string::npos ? std::string::npos : Bar - Start));
        if (Bar == std::string::npos) break;
        Start = Bar + 2;
    }
    TTwoSidedCodeList List;
    // A name without its code line is left out.
    for (size_t I = 0; I + 1 < Lines.size(); I += 2) List.FEntries.emplace_back(Lines[I], Lines[I + 1]);
    return List;
}

std::string TTwoSidedCodeList::ToSetting() const {
    std::string Text;
    for (const auto& [Name, Code] : FEntries) Text += Name + "||" + Code + "||";
    return Text;
}

// Names are compared exactly. An entry whose code text cannot be parsed still counts as found,
// with the code "000", so a true result means the printer is listed, not that its text was well
// formed.
bool TTwoSidedCodeList::Find(const std::string& Printer, TTwoSidedCode& Code) const {
    for (const auto& [Name, Text] : FEntries) {
        if (Name != Printer) continue;
        Code = ParseTwoSidedCode(Text);
        return true;
    }
    Code = {};
    return false;
}

void TTwoSidedCodeList::Set(const std::string& Printer, const TTwoSidedCode& Code) {
    // Every entry of that name goes, so a setting that listed a printer twice ends up with one.
    FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(), [&](const auto& E) { return E.first == Printer; }),
                   FEntries.end());
    FEntries.insert(FEntries.begin(), {Printer, FormatTwoSidedCode(Code)});
}

TPrintPlan OnePassPlan(int32_t ListCount, int32_t PagesPerSheet, int32_t Copies, bool Collate, bool JobPerCopy) {
    (void)PagesPerSheet;
    // Two pages in two copies run as 0, 1, 0, 1 when collated and as 0, 0, 1, 1 otherwise.
    // JobPerCopy matters only with collation.
    TPrintPlan Plan{{psStartJob}};
    if (Collate) {
        for (int32_t C = 0; C < Copies; ++C) {
            for (int32_t I = 0; I < ListCount; ++I) Plan.push_back({psSlot, I});
            // The last copy opens no further job; the end step after the loops closes the one
            // still running.
            if (JobPerCopy && C + 1 < Copies) {
                Plan.push_back({psEndJob});
                Plan.push_back({psStartJob});
            }
        }
    } else {
        for (int32_t I = 0; I < ListCount; ++I)
            for (int32_t C = 0; C < Copies; ++C) Plan.push_back({psSlot, I});
    }
    Plan.push_back({psEndJob});
    return Plan;
}

TPrintPlan ManualTwoSidedPlan(int32_t N, int32_t P, int32_t Copies, bool Collate, uint8_t D2) {
    TPrintPlan Plan;
    // A single page needs no second pass and no prompt: each copy skips one slot and fills the
    // next.
    if (P <= 1 && N == 1) {
        Plan.push_back({psStartJob});
        for (int32_t C = 0; C < Copies; ++C) {
            Plan.push_back({psSkipSlot});
            Plan.push_back({psSlot, 0});
        }
        Plan.push_back({psEndJob});
        return Plan;
    }
    // Everything fits on one sheet side, so one pass is enough here too.
    if (P > 1 && N <= P) {
        Plan.push_back({psStartJob});
        for (int32_t C = 0; C < Copies; ++C)
            for (int32_t I = 0; I < N; ++I) Plan.push_back({psSlot, I});
        Plan.push_back({psEndJob});
        return Plan;
    }
    const bool One = P <= 1;
    // Sides and sheets are rounded up. Ten pages at 4 per side make 3 sides on 2 sheets; 10 % 8 is
    // 2, between 1 and 4, so Blank is true: the last sheet has a front without a back.
    const int32_t Sides = One ? N : (N + P - 1) / P;
    const int32_t Sheets = One ? (N + 1) / 2 : (N + 2 * P - 1) / (2 * P);
    const bool Blank = One ? N % 2 == 1 : (N % (2 * P) >= 1 && N % (2 * P) <= P);
    std::vector<int32_t> Pass1, Pass2;
    ImpPassSides(Sides, D2, Pass1, Pass2);
    const bool Forward = ImpPassOrder(D2).FirstPassForward;
    // With several pages per side the whole side is placed, past the list's end if need be: side 2
    // of those ten pages asks for positions 8 to 11, of which 10 and 11 are blank.
    auto Side = [&](int32_t T) {
        if (One) Plan.push_back({psSlot, T});
        else
            for (int32_t K = 0; K < P; ++K) Plan.push_back({psSlot, T * P + K});
    };

    // The prompt comes before the job starts, so cancelling it leaves no printer document open.
    Plan.push_back({psPrompt, 0, Sheets * Copies});
    Plan.push_back({psStartJob});
    if (!One || Collate) {
        for (int32_t C = 0; C < Copies; ++C) {
            // The blank stands in for the last sheet, so it leads a backward pass and closes a
            // forward one. Five pages with D2 = 2 run as 1, 3, blank and then 4, 2, 0: three
            // sheets in both passes.
            if (Blank && !Forward) Plan.push_back({psBlankPage});
            for (int32_t T : Pass1) Side(T);
            if (Blank && Forward) Plan.push_back({psBlankPage});
        }
    } else {
        if (Blank && !Forward)
            for (int32_t C = 0; C < Copies; ++C) Plan.push_back({psBlankPage});
        for (int32_t T : Pass1)
            for (int32_t C = 0; C < Copies; ++C) Side(T);
        if (Blank && Forward)
            for (int32_t C = 0; C < Copies; ++C) Plan.push_back({psBlankPage});
    }
    Plan.push_back({psEndJob});
    Plan.push_back({psPrompt, 1, Sheets * Copies});
    Plan.push_back({psStartJob});
    // The copies must nest here as they did in pass 1, or the backs would meet the fronts of other
    // pages.
    if (One && !Collate) {
        for (int32_t T : Pass2)
            for (int32_t C = 0; C < Copies; ++C) Side(T);
    } else {
        for (int32_t C = 0; C < Copies; ++C)
            for (int32_t T : Pass2) Side(T);
    }
    Plan.push_back({psEndJob});
    return Plan;
}

int32_t SignaturePageCount(int32_t ListCount, int32_t BookletSize, int32_t Index) {
    // A booklet size may be as large as 0x7FFFFFFF, so the sums are done in 64 bits.
    const int64_t Size = std::max(4, BookletSize);
    const int64_t Signatures = (int64_t(ListCount) + Size - 1) / Size;
    if (Index + 1 < Signatures) return int32_t(Size);
    // With 20 pages in booklets of 8, signatures 0 and 1 have 8 and the last has 4; with 21 pages
    // 5 remain, rounded up to 8.
    return int32_t(ImpRoundUp4(int64_t(ListCount) - Index * Size));
}

std::vector<int32_t> BookletPairs(int32_t ListCount, int32_t BookletSize) {
    std::vector<int32_t> L;
    if (ListCount <= 0) return L;
    const int64_t Size = std::max(4, BookletSize);
    const int64_t Signatures = (int64_t(ListCount) + Size - 1) / Size;
    for (int64_t S = 0; S < Signatures; ++S) {
        const int64_t B = S * Size;
        const int64_t N = SignaturePageCount(ListCount, BookletSize, int32_t(S));
        for (int64_t I = 0; I < N / 2; ++I) {
            const int64_t Outer = B + N - 1 - I, Inner = B + I;
            // The higher position goes left on fronts and right on backs. Eight pages give the
            // pairs 7 0, 1 6, 5 2, 3 4. With six pages the list is the same, and positions 6 and 7
            // print blank.
            L.push_back(int32_t(I % 2 == 0 ? Outer : Inner));
            L.push_back(int32_t(I % 2 == 0 ? Inner : Outer));
        }
    }
    return L;
}

std::vector<int32_t> BookletSides(int32_t ListCount, int32_t BookletSize, int32_t P, int32_t Columns) {
    std::vector<int32_t> E;
    if (Columns <= 0 || Columns % 2 != 0 || P < 2 || P % 2 != 0) return E;
    std::vector<int32_t> L = BookletPairs(ListCount, BookletSize);
    while (L.size() % size_t(2 * P) != 0) L.push_back(BlankPosition);
    // Half is the number of pairs in one stack, the step between neighbouring cells. Sixteen pages
    // at 4 per side make 8 pairs and Half is 4: side 0 takes pairs 0 and 4, side 1 takes 1 and 5,
    // so after cutting one stack holds pairs 0-3 and the other 4-7.
    const int64_t K = ImpRoundUp4(std::max<int64_t>(4, ImpRoundUp4(ListCount) / (P / 2)));
    const int64_t Half = K / 2;
    const int64_t PairCount = int64_t(L.size()) / 2;
    const int32_t PairsPerRow = Columns / 2;
    const int64_t SideCount = int64_t(L.size()) / P;
    for (int64_t T = 0; T < SideCount; ++T) {
        for (int32_t Cell = 0; Cell < P / 2; ++Cell) {
            // Back sides run the pairs of each row the other way, so that they back their fronts.
            const int32_t Col = Cell % PairsPerRow;
            // With two pairs per row, cells 0, 1, 2, 3 of a back take stacks 1, 0, 3, 2; with one
            // pair per row nothing moves.
            const int64_t M = T % 2 == 0 ? Cell : Cell - Col + (PairsPerRow - 1 - Col);
            const int64_t Pair = T + M * Half;
            if (Pair < PairCount) {
                E.push_back(L[size_t(2 * Pair)]);
                E.push_back(L[size_t(2 * Pair + 1)]);
            } else {
                E.push_back(BlankPosition);
                E.push_back(BlankPosition);
            }
        }
    }
    return E;
}

TPrintPlan BookletPlan(const std::vector<int32_t>& Sides, int32_t ListCount, int32_t P, int32_t Copies,
                       const TTwoSidedCode& Code) {
    TPrintPlan Plan{{psStartJob}};
    if (Code.D0 == 1) {
        for (int32_t C = 0; C < Copies; ++C) {
            for (size_t J = 0; J < Sides.size(); ++J) {
                Plan.push_back({psSlot, Sides[J]});
                // The step follows its slot because it acts on the sheet side then current. Fronts
                // get the lines, backs do not.
                Plan.push_back({psCutLines, (int32_t(J) / P) % 2 == 0 ? 1 : 0});
            }
        }
        Plan.push_back({psEndJob});
        return Plan;
    }
    if (ListCount == 1) {
        for (int32_t C = 0; C < Copies; ++C) {
            Plan.push_back({psSkipSlot});
            Plan.push_back({psSlot, 0});
        }
        Plan.push_back({psEndJob});
        return Plan;
    }
    // The job opened at the top is dropped, since this path has to prompt before it starts one.
    Plan.clear();
    const int32_t SideCount = int32_t(Sides.size()) / P;
    const int32_t Sheets = int32_t(Sides.size()) / (2 * P);
    std::vector<int32_t> Pass1, Pass2;
    ImpPassSides(SideCount, Code.D2, Pass1, Pass2);
    Plan.push_back({psPrompt, 0, Sheets * Copies});
    Plan.push_back({psStartJob});
    for (int32_t C = 0; C < Copies; ++C)
        for (int32_t T : Pass1)
            for (int32_t K = 0; K < P; ++K) Plan.push_back({psSlot, Sides[size_t(T * P + K)]});
    Plan.push_back({psEndJob});
    Plan.push_back({psPrompt, 1, Sheets * Copies});
    Plan.push_back({psStartJob});
    for (int32_t C = 0; C < Copies; ++C) {
        for (int32_t T : Pass2) {
            for (int32_t K = 0; K < P; ++K) {
                Plan.push_back({psSlot, Sides[size_t(T * P + K)]});
                // Cut lines come in the second pass alone, so a sheet carries them on one side.
                Plan.push_back({psCutLines, 1});
            }
        }
    }
    Plan.push_back({psEndJob});
    return Plan;
}

TPaperDims FindClosestPrinterPaper(const std::vector<TPaperDims>& Papers, int32_t Width, int32_t Length, bool& Exact) {
    Exact = false;
    const TPaperDims* Result = nullptr;
    for (const TPaperDims& P : Papers) {
        // Ten tenths are the 1 mm of tolerance: a paper may fall short by that much in either
        // direction and still hold the page.
        if (P.Width < Width - 10 || P.Length < Length - 10) continue;
        // Only a smaller sum replaces the paper found so far, which keeps the earlier one on ties.
        if (Result && int64_t(P.Width) + P.Length >= int64_t(Result->Width) + Result->Length) continue;
        Result = &P;
        if (std::abs(P.Width - Width) <= 10 && std::abs(P.Length - Length) <= 10) Exact = true;
    }
    return Result ? *Result : TPaperDims{Width, Length};
}

int32_t PrinterDuplexMode(const TTwoSidedCode& Code, bool TwoSided, bool Landscape) {
    if (Code.D0 == 1) {
        if (!TwoSided) return 1;
        // A book turns on the long edge when upright and on the short edge when landscape; a
        // tablet is the reverse.
        return (Code.D1 == 0 && !Landscape) || (Code.D1 == 1 && Landscape) ? 2 : 3;
    }
    // On a printer without duplex the two sides are made by separate passes, so a two-sided job
    // asks for one-sided output.
    return TwoSided ? 1 : 0;
}

std::string CustomPaperName(int32_t Width, int32_t Length) {
    // Two numbers of up to 11 characters, the fixed 8 and the final zero need 31 bytes, so the
    // name is not cut.
    char Buffer[48];
    std::snprintf(Buffer, sizeof Buffer, "_qvl_%d x %d", Width, Length);
    return Buffer;
}

} // namespace qv
