#pragma once
// What the Table Properties dialog works out about a table, on copies of its
// row formats: the cells beside each cell of a cell set (the neighbour rule its
// border preview and its border changes rely on), the borders a set of cells
// shows and how new borders spread to the cells around them, and the width,
// indent and shading changes. Nothing here touches the document.
#include "document/TableRow.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// One cell of a cell set: its row, its edges (twips) and the rows its vertical
// merge spans (its own row; an origin down over its continuation cells; a
// continuation cell from its origin's row down over the further ones).
struct TPropsCell {
    int32_t Row = 0;
    int32_t Cell = 0;
    int32_t Left = 0;
    int32_t Right = 0;
    bool Continuation = false;
    int32_t SpanTop = 0;
    int32_t SpanBottom = 0;
};

enum TCellSide : uint8_t { csLeftSide = 0, csTopSide = 1, csRightSide = 2, csBottomSide = 3 };

// The neighbours of one cell: per side, positions in the same cell set, and the
// sides whose list is not empty (bit 1 << side).
class TCellNeighbors {
public:
    std::array<std::vector<int32_t>, 4> Lists;
    uint8_t Sides = 0;
    bool Has(TCellSide Side) const { return (Sides >> Side) & 1; }
};

// Neighbours within one cell set. A continuation cell has none of its own, but
// may lie above or below another cell. Edges meet within the edge tolerance;
// horizontal overlap is exact.
std::vector<TCellNeighbors> ComputeCellNeighbors(const std::vector<TPropsCell>& Cells);

// Every cell of the table that holds the paragraph, with its merge span.
std::vector<TPropsCell> TableCellSet(const TDoc& Doc, int32_t AnyPar);
// The same over row formats (row and cell order).
std::vector<TPropsCell> CellSetOfRows(const std::vector<TRowFormatBlock>& Rows);

// ---- Borders -------------------------------------------------------------

// The six kinds the dialog shows and sets.
enum TBorderKind : uint8_t { bkLeft = 0, bkTop, bkRight, bkBottom, bkInsideH, bkInsideV, BorderKindCount };
// Styles of a kind's record beside the real ones: the target's cells differ,
// and the target has no edge of that kind.
constexpr int32_t MixedBorderStyle = int32_t(0x80000000);
constexpr int32_t AbsentBorderStyle = -1;
using TBorderKinds = std::array<TBorderLine, BorderKindCount>;

// The cells the dialog works on: positions in CellSetOfRows of the copies.
struct TBorderTargets {
    std::vector<int32_t> Cells;
    bool WholeTable = false;
};

// What the target shows: the six kinds and the preview's shape.
struct TBorderView {
    TBorderKinds Kinds;
    int32_t Rows = 1;
    int32_t Columns = 1;
};
// Continuation cells of vertical merges are left out of the target here.
TBorderView CurrentTableBorders(const std::vector<TRowFormatBlock>& Rows, const TBorderTargets& Targets);

// Whether a kind's record holds a line (neither none, mixed nor absent).
bool BorderKindHoldsLine(const TBorderLine& B);

// New borders on the target: the kinds of RemoveMask lose theirs, those of
// SetMask take a single line of Width and Color (bit n = kind n). With Paste the
// kinds of SetMask take the record of that kind in Paste instead: a negative
// style leaves the kind alone, 255 removes it. Cells across the target's outer
// edges follow where the line between them would otherwise show the old border.
void ApplyTableBorders(std::vector<TRowFormatBlock>& Rows, const TBorderTargets& Targets, uint8_t RemoveMask,
                       uint8_t SetMask, int32_t Width, int32_t Color, const TBorderKinds* Paste);

// The program-wide store of "Copy Border" and "Copy All Borders": six records,
// all absent at start; one copied border is kept in the first.
struct TTableBorderClip {
    TBorderKinds Kinds;
    bool All = false;
    TTableBorderClip();
};
TTableBorderClip& TableBorderClip();

// ---- Widths, indent, shading ----------------------------------------------

// The table's left (smallest row left edge) and width (largest last right edge
// minus that left).
struct TTableExtent {
    int32_t Left = 0;
    int32_t Width = 0;
};
TTableExtent TableExtentOf(const std::vector<TRowFormatBlock>& Rows);
// Every row's left edge and cell edges scaled about the table's left by
// New / Current (rounded, halves to even). A current width of 0 changes nothing.
void ScaleTableWidth(std::vector<TRowFormatBlock>& Rows, int64_t New, int64_t Current);
// Switching the width unit: Percent gives every row the preferred width that the
// table now has of Available (fiftieths of a percent); otherwise clears it.
void SetTablePercentMode(std::vector<TRowFormatBlock>& Rows, bool Percent, int32_t Available);
// A new percentage (tenths) over the current one: the table scales and the rows'
// preferred width becomes the new percentage.
void SetTablePercent(std::vector<TRowFormatBlock>& Rows, int32_t NewTenths, int32_t CurrentTenths);
// Every row's left edge and cell edges move so that the table's left is NewLeft.
void MoveTableLeft(std::vector<TRowFormatBlock>& Rows, int32_t NewLeft);

constexpr int32_t MinPropsCellWidth = 180;
// A cell's width in its row.
int32_t PropsCellWidth(const TRowFormatBlock& Row, size_t Cell);
// The listed cells (row, cell) get Width each; every row takes the difference
// from its following cells, else from the preceding ones, never making a cell
// narrower than 180 twips (the listed cells get less when the row cannot give).
void SetCellsWidth(std::vector<TRowFormatBlock>& Rows, const std::vector<std::pair<int32_t, int32_t>>& Cells,
                   int32_t Width);
// The same in tenths of a percent of the table's width: in each row the listed
// cells share MulDiv(TableWidth, count x Tenths, 1000) equally, at most what the
// row can give while leaving 180 twips to its other cells.
void SetCellsPercent(std::vector<TRowFormatBlock>& Rows, const std::vector<std::pair<int32_t, int32_t>>& Cells,
                     int32_t Tenths, int32_t TableWidth);

// A shading colour on the target cells (continuation cells below the origins
// added): a row background first moves to that row's cells without one, then
// every target cell takes Color (0xFF000000 none).
void ApplyTableShading(std::vector<TRowFormatBlock>& Rows, const TBorderTargets& Targets, int32_t Color);
// The common background of the target cells (continuation cells left out), or
// MixedBorderStyle's value when they differ.
int32_t CurrentTableShading(const std::vector<TRowFormatBlock>& Rows, const TBorderTargets& Targets);

// "Row 3", "Rows 2-4", "3 rows" (and "Column"/"Columns"/"columns"); indexes from 0.
std::string NumberedItemsLabel(const std::vector<int32_t>& Indexes, const char* One, const char* Several,
                               const char* Counted);

} // namespace qv
