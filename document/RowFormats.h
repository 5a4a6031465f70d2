#pragma once
// Format rows: new edges and merge marks for rows of one table, applied as one
// undoable edit (edit kind 63). Every change of a row's cell edges goes through it.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "document/TableRow.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace qv {

class TTableRow;

struct TRowFormatRequest {
    std::vector<TTableRow*> Rows;
    // The new data of each listed row, same order (the words of RowDataWords).
    std::vector<std::vector<int32_t>> NewFormats;
    // The new height of each listed row (negative exact, positive at least, 0
    // automatic), same order; empty leaves the heights as they are.
    std::vector<int32_t> NewHeights;
    // Whole new row formats, one per listed row; when given, they take the place
    // of NewFormats and NewHeights.
    std::vector<TRowFormatBlock> NewBlocks;
    // 0 left, 1 centre, 2 right, 3 justified for the selected cells' paragraphs;
    // 0xFF leaves the paragraphs alone.
    uint8_t TextAlignment = 0xFF;
    int32_t TablePar = 0;             // a paragraph of the table
    // Where the view goes after undo and redo (twips from the anchor position's
    // line); unset: nowhere.
    TPoint ViewAnchorAfterUndo{UnsetInt32, UnsetInt32};
    TPoint ViewAnchorAfterRedo{UnsetInt32, UnsetInt32};
    TDocPos AnchorPos{};
};

// The body of edit kind 63 (parameter 0: the request). New edges within 3 twips
// of a column boundary of the table snap to it; a request that changes nothing
// records no step. Undo gives back the edges, merge marks and heights.
void RegisterRowFormatKind();

// Row and cell formats as one block (TableRow.h): a copy of the row's, and the
// block set on a row.
// The cells First..Last (Last -1: the row's last) of a row format get equal
// widths between the span's left boundary and its last right edge.
void DistributeCellsEvenly(const TRowFormatBlock& Row, int32_t First, int32_t Last, TRowFormatBlock& Out);

// What the layout measured of one row: the summed heights of its tallest cell
// box per table piece, the summed heights of its tallest content, the pieces.
struct TRowMeasure {
    int64_t HeightSum = 0;
    int64_t ContentSum = 0;
    int32_t Pieces = 0;
};
// Lays the table out and measures the listed rows (merged cells left out).
std::vector<TRowMeasure> MeasureRowHeights(TDoc& Doc, int32_t TablePar, const std::vector<TTableRow*>& Rows);
// The height of the cell box that holds the paragraph as last laid out (twips);
// 0 when it is not laid out in a cell.
int32_t LaidOutCellHeight(const TDoc& Doc, int32_t ParIndex);
// The height that distributing the rows evenly gives them: the mean of the rows'
// mean heights (halves to even), at least the tallest mean content.
int32_t EvenRowHeight(const std::vector<TRowMeasure>& Rows);

} // namespace qv
