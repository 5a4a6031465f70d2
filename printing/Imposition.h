#pragma once
// Where printed pages go: the page list built from the print range, the grid of
// several pages on one sheet side, the scale and shrink of pages on a sheet,
// booklet signatures and stacks, the order of sheet sides in two-sided printing,
// the printers' two-sided codes, and the matching of paper sizes. Everything here
// is a plain function of its arguments; the print job (DocPrint.h) runs what it
// plans against a printer.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// ---- Page ranges -----------------------------------------------------------

enum TPrintRange : uint8_t { prAllPages = 0, prCurrentPage = 1, prSelection = 2, prPageRanges = 3 };
enum TOddEvenChoice : uint8_t { oeAllPages = 0, oeOddPages = 1, oeEvenPages = 2 };

// A pair of 0-based page indexes, First <= Last.
using TPagePair = std::pair<int32_t, int32_t>;

// The longest range text the dialog takes.
constexpr size_t MaxPageRangeText = 1023;

// Fills Pairs from the range choice. For prPageRanges the text is items separated
// by "," or ";" ("1,3,7-14"), spaces ignored; an item is a page number or a
// "first-last" range of numbers between 1 and PageCount (envelope pages
// included). The first invalid item ends the parse with false (pairs before it
// stay). An empty text leaves Pairs empty (the job prints all pages). All pages
// stop before the envelope pages; the selection adds nothing.
bool ParsePageRanges(TPrintRange Range, const std::string& Text, int32_t PageCount, int32_t EnvelopePages,
                     int32_t CurrentPage, std::vector<TPagePair>& Pairs);

// The pairs expanded in their order (duplicates kept), filtered by odd/even page
// numbers, reversed last when asked.
std::vector<int32_t> BuildPageList(const std::vector<TPagePair>& Pairs, uint8_t OddEven, bool Reverse);

// ---- Sheets ----------------------------------------------------------------

constexpr int32_t PagesPerSheetChoices = 6;
// 1, 2, 4, 6, 8, 16 for the choices 0-5 (1 for anything else).
int32_t PagesPerSheetOf(int32_t Choice);
bool BookletCapableChoice(int32_t Choice);   // 2, 4, 8 and 16 pages

struct TSheetGrid {
    int32_t Columns = 1, Rows = 1;
    bool Landscape = false;                   // the sheet's orientation
    int32_t SheetWidth = 0, SheetHeight = 0;  // twips, in that orientation
    double Scale = 0;                         // of the largest page in one cell
};

// The grid for several pages per sheet: every candidate grid of the choice on a
// portrait and then a landscape sheet of the paper; the largest scale of the
// largest page wins, ties keep the earlier candidate.
TSheetGrid ChooseSheetGrid(int32_t Choice, int32_t LargestWidth, int32_t LargestHeight, int32_t PaperWidth,
                           int32_t PaperHeight);

// Rounding of the sheet arithmetic: to the nearest, halves to the even neighbour.
int32_t RoundEven(double Value);

// The zoom (percent) that paints a page at Scale x Shrink on a device of
// DeviceDpi pixels per inch.
int32_t PrintZoomPercent(int32_t DeviceDpi, double Scale, double Shrink, int32_t ScreenDpi);

// Margins of one side each: left, top, right, bottom.
struct TSideMargins {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The factor a page must shrink by so that its margins (pixels) lie inside the
// printer's minimum margins (pixels, already reduced by the free space of the
// page's cell); Extent is the cell's width and height in pixels. A rotated page's
// margins are compared on the sides they are turned to. 1.0 when nothing needs
// shrinking.
double PageMarginFactor(const TSideMargins& PageMargins, const TSideMargins& MinMargins, int32_t ExtentX,
                        int32_t ExtentY, bool Rotated);

// ---- Two-sided codes -------------------------------------------------------

struct TTwoSidedCode {
    uint8_t D0 = 0;   // 1: a duplex printer
    uint8_t D1 = 0;   // duplex printers: 0 book, 1 tablet
    uint8_t D2 = 0;   // other printers: bit 0 prints on the front side, bit 1 output face up
    bool operator==(const TTwoSidedCode&) const = default;
};

// "000" for a text shorter than three characters or with a digit out of range.
TTwoSidedCode ParseTwoSidedCode(const std::string& Text);
std::string FormatTwoSidedCode(const TTwoSidedCode& Code);

// The printers' codes: pairs of lines (printer name, code), the most recently set
// first, kept in one setting with every line followed by "||".
class TTwoSidedCodeList {
public:
    static TTwoSidedCodeList FromSetting(const std::string& Text);
    std::string ToSetting() const;
    // Whether the printer has a code, and its code.
    bool Find(const std::string& Printer, TTwoSidedCode& Code) const;
    // Removes the printer's pair and puts the new one first.
    void Set(const std::string& Printer, const TTwoSidedCode& Code);
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return FEntries; }

private:
    std::vector<std::pair<std::string, std::string>> FEntries;
};

// ---- Printing order ------------------------------------------------------------

// One step of a printing plan, run in order by the print job.
enum TPrintStepKind : uint8_t {
    psStartJob,     // start a printer document
    psEndJob,       // end it (finishing an open sheet)
    psPrompt,       // the two-sided prompt: Value = pass 0 or 1, Count = sheets; Cancel ends the job
    psSlot,         // place list position Value into the next slot (a blank slot past the list)
    psSkipSlot,     // leave the next slot empty without painting
    psBlankPage,    // an empty printer page
    psCutLines,     // the current sheet side gets cut lines (Value 1) or not (0)
};

struct TPrintStep {
    TPrintStepKind Kind;
    int32_t Value = 0;
    int32_t Count = 0;
    bool operator==(const TPrintStep&) const = default;
};
using TPrintPlan = std::vector<TPrintStep>;

// One pass: every copy its own printer document on a duplex printer (with
// collation), else all copies in one.
TPrintPlan OnePassPlan(int32_t ListCount, int32_t PagesPerSheet, int32_t Copies, bool Collate, bool JobPerCopy);

// Manual two-sided printing on a printer that prints one side: the first sides,
// the prompt to put the stack back, the other sides, in the order the printer's
// d2 asks for.
TPrintPlan ManualTwoSidedPlan(int32_t ListCount, int32_t PagesPerSheet, int32_t Copies, bool Collate, uint8_t D2);

// A position past every page: a blank slot.
constexpr int32_t BlankPosition = 0x7FFFFFFF;

// Booklets.
// The positions of signature Index (0-based) of a booklet of ListCount pages cut
// into signatures of BookletSize pages: BookletSize, the last one what remains
// rounded up to a multiple of 4.
int32_t SignaturePageCount(int32_t ListCount, int32_t BookletSize, int32_t Index);
// The pairs (left, right) of positions of every signature's sheets, outer sheet
// first, front before back, as one flat list of positions.
std::vector<int32_t> BookletPairs(int32_t ListCount, int32_t BookletSize);
// The flat list of positions sheet side after sheet side (PagesPerSheet positions
// each, PagesPerSheet / 2 pairs), the pairs dealt to stacks so that cutting the
// sheets apart gives stacks that nest; Columns is the sheet grid's. Empty when the
// grid has an odd number of columns.
std::vector<int32_t> BookletSides(int32_t ListCount, int32_t BookletSize, int32_t PagesPerSheet, int32_t Columns);
// Printing the booklet sides: one pass on a duplex printer, a single page alone
// on the front-cover slot, else two passes with the prompts.
TPrintPlan BookletPlan(const std::vector<int32_t>& Sides, int32_t ListCount, int32_t PagesPerSheet, int32_t Copies,
                       const TTwoSidedCode& Code);

// ---- Paper -------------------------------------------------------------------

struct TPaperDims {
    int32_t Width = 0, Length = 0;   // tenths of a millimetre, portrait
    bool operator==(const TPaperDims&) const = default;
};

// The smallest printer paper (by width plus length, the earlier on ties) that
// holds the wanted size within 1 mm; the wanted size itself when none does. Exact
// when one within 1 mm each way was seen.
TPaperDims FindClosestPrinterPaper(const std::vector<TPaperDims>& Papers, int32_t Width, int32_t Length, bool& Exact);

// The duplex mode a page asks for: 1 one-sided, 2 long edge, 3 short edge, 0 the
// printer's own setting left alone.
int32_t PrinterDuplexMode(const TTwoSidedCode& Code, bool TwoSided, bool Landscape);

// The name of a custom paper of that size (thousandths of a millimetre).
std::string CustomPaperName(int32_t Width, int32_t Length);

} // namespace qv
