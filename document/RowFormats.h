#pragma once
// Format rows: new edges and merge marks for rows of one table, applied as one
// undoable edit (edit kind 63). Every change of a row's cell edges goes through it.
#include "document/DocPos.h"
#include "document/Forward.h"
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

} // namespace qv
