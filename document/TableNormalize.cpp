// The repair a table gets after every structural edit: rows made of nothing but
// cells covered by merges above them go; edges lie on the table's boundaries;
// every row has the first row's cell margins; vertical merges carry consistent
// flags and borders; header rows stay an unbroken run from the first row. Every
// change is a row-format step (or a row deletion) of the edit that asked for it.
#include "document/Doc.h"

#include "document/BorderSets.h"
#include "document/RowFormats.h"
#include "document/TableCells.h"
#include "document/TableRow.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t TnMergedRowHeight = 360;

bool TnContinues(const TTableCell& C) { return C.Merged && !C.FirstMerged; }

// The cell of the row whose right edge lies within the tolerance of Edge; -1 none.
int32_t TnCellAtEdge(const TTableRow& Row, int32_t Edge) {
    for (size_t C = 0; C < Row.Cells.size(); ++C)
        if (WithinTolerance(Row.Cells[C].RightEdge, Edge)) return int32_t(C);
    return -1;
}

} // namespace

bool TDoc::NormalizeTable(int32_t ParIndex) {
    if (Switch(dsHoldTableNormalize) || !IsTablePar(ParIndex)) return false;
    TStateSwitchGuard Hold(*this, dsHoldTableNormalize, true);
    TStateSwitchGuard Structural(*this, dsNoTableChecks, true);
    TDocRange Table;
    GetTableRange(ParIndex, Table);
    const int32_t TableStart = Table.Start.Par;
    std::vector<TTableRowPars> Rows = TableRowParsOf(*this, TableStart);
    const std::vector<int32_t> Boundaries = GetColumnBoundaries(TableStart, nullptr, true);
    // Rows of nothing but continuation cells (or of no cells), from the last up.
    bool Deleted = false;
    for (size_t I = Rows.size(); I-- > 0;) {
        const TTableRow* R = Rows[I].Row;
        if (R && !R->Cells.empty() && !std::all_of(R->Cells.begin(), R->Cells.end(), TnContinues)) continue;
        // Only a row inside the table with a row to keep: a table is never deleted whole here.
        if (Rows.size() == 1) break;
        DeleteFragment(nullptr, TDocPos{Rows[I].First, 0}, TDocPos{Rows[I].End, 1}, 0);
        // A row that ends its story keeps its row end (the story's last mark): it
        // becomes an ordinary paragraph after the table, not a row without cells.
        UntableLoneRowEnd(*this, Rows[I].First);
        Rows.erase(Rows.begin() + ptrdiff_t(I));
        Deleted = true;
    }
    if (Deleted) {
        ClearTableCache();
        if (!IsTablePar(TableStart)) return true;
        Rows = TableRowParsOf(*this, TableStart);
    }
    if (Rows.empty() || !Rows.front().Row) return Deleted;
    const auto FirstPaddings = Rows.front().Row->Format.Paddings;
    for (size_t I = 0; I < Rows.size(); ++I) {
        TTableRow* Row = Rows[I].Row;
        if (!Row) continue;
        const TTableRow* Above = I > 0 ? Rows[I - 1].Row : nullptr;
        const TTableRow* Below = I + 1 < Rows.size() ? Rows[I + 1].Row : nullptr;
        TRowFormatBlock B = RowFormatOf(*Row);
        B.LeftEdge = SnapToNearValue(B.LeftEdge, Boundaries);
        for (TTableCell& C : B.Cells) C.RightEdge = SnapToNearValue(C.RightEdge, Boundaries);
        B.Format.Paddings = FirstPaddings;
        if (B.Format.Height == 0 && !B.Cells.empty() &&
            std::all_of(B.Cells.begin(), B.Cells.end(), [](const TTableCell& C) { return C.Merged != 0; }))
            B.Format.Height = TnMergedRowHeight;
        for (size_t C = B.Cells.size(); C-- > 0;) {
            TTableCell& Cell = B.Cells[C];
            if (Cell.FirstMerged) {
                // The bottom border of the last cell the merge covers.
                const TTableCell* Last = nullptr;
                for (size_t J = I + 1; J < Rows.size() && Rows[J].Row; ++J) {
                    const int32_t At = TnCellAtEdge(*Rows[J].Row, Cell.RightEdge);
                    if (At < 0 || !TnContinues(Rows[J].Row->Cells[size_t(At)])) break;
                    Last = &Rows[J].Row->Cells[size_t(At)];
                }
                if (Last) Cell.Format.Borders[3] = Last->Format.Borders[3];
            } else if (Cell.Merged) {
                const int32_t At = Above ? TnCellAtEdge(*Above, Cell.RightEdge) : -1;
                const TTableCell* Up = At >= 0 && Above->Cells[size_t(At)].Merged ? &Above->Cells[size_t(At)] : nullptr;
                bool Empty = false;
                if (C < Rows[I].Cells.size()) {
                    TDocRange Range;
                    RangeFromOffsets(Rows[I].Cells[C].first, 0, Rows[I].Cells[C].second,
                                     ParLength(Rows[I].Cells[C].second), Range);
                    Empty = IsEmptyCellRange(Range);
                }
                if (Up && Empty) Cell.Format.Borders = Up->Format.Borders;
                else Cell.FirstMerged = 1;   // no merge above it, or text of its own: it starts one
            }
            if (Cell.FirstMerged) {
                const int32_t At = Below ? TnCellAtEdge(*Below, Cell.RightEdge) : -1;
                if (At < 0 || !TnContinues(Below->Cells[size_t(At)])) Cell.FirstMerged = Cell.Merged = 0;
            }
        }
        if (Above) {
            if (!Above->Format.HeaderRow) B.Format.HeaderRow = 0;
            else if (std::any_of(B.Cells.begin(), B.Cells.end(), TnContinues)) B.Format.HeaderRow = 1;
        }
        if (!(B == RowFormatOf(*Row))) SetRowFormat(Row, TableStart, B);
    }
    return Deleted;
}

} // namespace qv
