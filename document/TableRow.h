#pragma once
// The row object that a row-end item refers to: the row's left edge and its cells'
// right boundaries and merge marks, and what table layout keeps on it. The table
// services build on this.
#include "document/ObjectRefs.h"

#include <cstdint>
#include <vector>

namespace qv {

constexpr int32_t MaxCellsPerRow = 63;

struct TTableCell {
    int32_t RightEdge = 0;          // twips
    uint8_t FirstMerged = 0;        // first cell of a vertical merge
    uint8_t Merged = 0;             // covered by the cell above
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
    int32_t Height = 0;             // twips: > 0 at least, < 0 exactly, 0 automatic
};

} // namespace qv
