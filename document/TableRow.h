#pragma once
// The row object that a row-end item refers to: the row's left edge and its cells'
// right boundaries and merge marks, and what table layout keeps on it. The table
// services build on this.
#include "document/ObjectRefs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qv {

constexpr int32_t MaxCellsPerRow = 63;

// One border line of a cell, a row or a paragraph: width (twips), style (the
// border codes of the Word binary format, 255 none), colour and spacing.
struct TBorderLine {
    int32_t Width = 0;
    int32_t Style = 0;
    int32_t Color = int32_t(0xFF000000);   // automatic
    int32_t Spacing = 0;
    bool operator==(const TBorderLine&) const = default;
};

// What the readers keep of a cell besides its edge. Paddings: top, left, right,
// bottom (0x80000000 = the row's default).
struct TTableCellFormat {
    std::array<int32_t, 4> Paddings{int32_t(0x80000000), int32_t(0x80000000), int32_t(0x80000000),
                                    int32_t(0x80000000)};
    uint8_t RelativeWidth = 0;
    uint8_t VerticalAlign = 0;      // 0 top, 1 middle, 2 bottom
    std::array<TBorderLine, 4> Borders{};   // left, top, right, bottom
    int32_t Background = int32_t(0xFF000000);
    int32_t PatternColor = int32_t(0x80000000);
    int32_t Shading = -1;
    bool operator==(const TTableCellFormat&) const = default;
};

// The row's own settings. Paddings: left, top, right, bottom; borders: left, top,
// right, bottom, inside horizontal, inside vertical.
struct TTableRowFormat {
    int32_t Height = 0;             // negative = exact, positive = at least, 0 automatic
    int32_t PreferredWidth = 0;
    int32_t WidthUnit = 0;
    std::array<int32_t, 4> Paddings{};
    std::array<TBorderLine, 6> Borders{};
    int32_t Background = int32_t(0xFF000000);
    int32_t PatternColor = int32_t(0x80000000);
    int32_t Shading = int32_t(0x80000000);
    uint8_t Alignment = 0;          // 0 left, 1 centre, 2 right
    uint8_t KeepTogether = 0;
    uint8_t HeaderRow = 0;
    bool operator==(const TTableRowFormat&) const = default;
};

// Border widths of a cell's four edges (twips), as table layout resolves them.
struct TCellEdgeWidths {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

struct TTableCell {
    int32_t RightEdge = 0;          // twips
    uint8_t FirstMerged = 0;        // first cell of a vertical merge
    uint8_t Merged = 0;             // covered by the cell above
    TTableCellFormat Format;
    bool operator==(const TTableCell&) const = default;
};

class TTableRow : public TReferenced {
public:
    static constexpr TRefKind RefKindOf = TRefKind::TableRow;

    TTableRow() : TReferenced(RefKindOf) {}

    int32_t LeftEdge = 0;
    std::vector<TTableCell> Cells;  // at most MaxCellsPerRow
    int32_t PercentWidth = 0;       // fiftieths of a per cent, 5000 = 100 %
    int32_t FittedWidth = 0;
    int32_t LaidOutWidth = 0;
    bool Changed = false;
    int32_t RowNumber = 0;          // the row's number within its table
    TTableRowFormat Format;
    // Kept by table layout, one per cell: the widths each edge draws (the widest
    // border of the cells meeting there) and the cell's own effective widths.
    // Empty until the row is laid out.
    std::vector<TCellEdgeWidths> SharedWidths;
    std::vector<TCellEdgeWidths> EffectiveWidths;
    // Kept by width resolution: the rows above and below when the widths were
    // last resolved (a change of neighbours resolves them again).
    TTableRow* PrevRow = nullptr;
    TTableRow* NextRow = nullptr;
    // The row's paragraphs (first paragraph, row-end paragraph) as the layout
    // last saw them; commands refresh them before relying on them.
    int32_t RangeFirstPar = -1;
    int32_t RangeEndPar = -1;
    // Free for the file writers.
    std::array<uint8_t, 32> Scratch{};
};

// The row format as one block: what row format edits copy, compare and undo.
// Row number, paragraph range, laid-out widths and scratch are not part of it.
struct TRowFormatBlock {
    int32_t LeftEdge = 0;
    int32_t PercentWidth = 0;
    std::vector<TTableCell> Cells;
    TTableRowFormat Format;
    bool operator==(const TRowFormatBlock&) const = default;
};
TRowFormatBlock RowFormatOf(const TTableRow& Row);
// Sets the block (at most MaxCellsPerRow cells) and marks the widths stale.
void ApplyRowFormatBlock(TTableRow& Row, const TRowFormatBlock& Block);

// The row format as 32-bit words, every field of the block in a fixed place:
// the row's own words, the cell count at RowFormatCountWord, then each cell's
// RowFormatCellWords words. The row-format undo step keeps only the words that
// differ, so a change of one edge costs a pair of words, not whole formats.
constexpr size_t RowFormatCountWord = 37;
constexpr size_t RowFormatCellWords = 25;
std::vector<int32_t> RowFormatWords(const TTableRow& Row);
// Sets the row format from such words; the cell count is clamped to
// MaxCellsPerRow and to the cells the words hold.
void SetRowFormatWords(TTableRow& Row, const std::vector<int32_t>& Words);

class TDoc;
struct TDocRange;

// One row of a table as paragraphs: its first paragraph, its row-end paragraph,
// its record and the first and last paragraph of each cell.
struct TTableRowPars {
    int32_t First = 0;
    int32_t End = 0;
    TTableRow* Row = nullptr;
    std::vector<std::pair<int32_t, int32_t>> Cells;
};

// The rows of the table that holds AnyPar, top to bottom; none when AnyPar is not
// a table paragraph. Table, when given, receives the table's range.
// A cell of one paragraph holding only its cell end.
bool IsEmptyCellRange(const TDocRange& Range);

std::vector<TTableRowPars> TableRowParsOf(const TDoc& Doc, int32_t AnyPar, TDocRange* Table = nullptr);

// What the layout drew for a laid-out table paragraph while no edit runs:
// whether its cell is covered by a merge and, if so, the origin's first
// paragraph (-1 unknown). False when the layout has nothing current to say
// (layout/TableLayout.cpp).
bool LaidOutMergeState(const TDoc& Doc, int32_t ParIndex, bool& Continuation, int32_t& Origin);

} // namespace qv
