#pragma once
// What the Table Properties dialog works out about a set of cells: for every
// cell, the cells of the same set that lie beside it on each side (the
// neighbour rule its border preview and its border changes rely on).
#include <array>
#include <cstdint>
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

} // namespace qv
