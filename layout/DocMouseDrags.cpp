// Table drags of the document window's mouse: the move handle shifts the whole
// table, a cell's left or right border moves a column boundary (alone, with
// everything right of it under Shift, or scaling the cells on both sides under
// Ctrl). Nothing changes before the button goes up; then one edit of the rows.
#include "document/Doc.h"
#include "document/RowFormats.h"
#include "document/Sections.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "layout/Box.h"
#include "layout/DocMouse.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qv {

namespace {

// Narrowest a cell may become, and how near a boundary counts as on it (twips).
constexpr int32_t MdMinCellWidth = 180;
constexpr int32_t MdEdgeTolerance = 3;
// Borders snap to a column boundary of the table within this distance.
constexpr int32_t MdSnapDistance = 96;

// The index of the row's boundary near Border: 0 the left edge, K the right
// edge of cell K - 1; -1 when the row has none there.
int32_t MdBoundaryIndex(const std::vector<int32_t>& W, int32_t Border) {
    if (W.size() < 3) return -1;
    const int32_t Cells = int32_t((W.size() - 3) / 2);
    if (std::abs(W[0] - Border) <= MdEdgeTolerance) return 0;
    for (int32_t K = 1; K <= Cells; ++K)
        if (std::abs(W[size_t(3 + 2 * (K - 1))] - Border) <= MdEdgeTolerance) return K;
    return -1;
}

int32_t& MdEdge(std::vector<int32_t>& W, int32_t Index) { return Index == 0 ? W[0] : W[size_t(3 + 2 * (Index - 1))]; }
int32_t MdEdgeOf(const std::vector<int32_t>& W, int32_t Index) { return Index == 0 ? W[0] : W[size_t(3 + 2 * (Index - 1))]; }

int32_t MdCellCount(const std::vector<int32_t>& W) { return W.size() < 3 ? 0 : int32_t((W.size() - 3) / 2); }

int32_t MdDocumentWidth(TDoc& Doc, int32_t Par) {
    const TSection* S = Doc.Par(Par) ? Doc.PageSectionOfPar(Par) : nullptr;
    return S ? S->PageParams.PageWidth : 12240;
}

int32_t MdTextWidth(TDoc& Doc, int32_t Par) {
    const TSection* S = Doc.Par(Par) ? Doc.PageSectionOfPar(Par) : nullptr;
    return S ? S->PageParams.TextWidth : 9360;
}

} // namespace

std::vector<int32_t> ColumnBorderMoved(const std::vector<int32_t>& Words, int32_t Border, int32_t Offset, int32_t Mode) {
    std::vector<int32_t> W = Words;
    const int32_t At = MdBoundaryIndex(W, Border);
    const int32_t Cells = MdCellCount(W);
    if (At < 0 || Offset == 0) return W;
    if (Mode == 1) {
        for (int32_t K = At; K <= Cells; ++K) MdEdge(W, K) += Offset;
        return W;
    }
    if (Mode == 2 && At > 0 && At < Cells) {
        const int32_t Left = W[0], Right = MdEdge(W, Cells), Old = MdEdge(W, At), New = Old + Offset;
        for (int32_t K = 1; K < At; ++K) MdEdge(W, K) = Left + MulDiv(MdEdge(W, K) - Left, New - Left, Old - Left);
        for (int32_t K = At + 1; K < Cells; ++K) MdEdge(W, K) = New + MulDiv(MdEdge(W, K) - Old, Right - New, Right - Old);
        MdEdge(W, At) = New;
        return W;
    }
    MdEdge(W, At) += Offset;
    return W;
}

bool TDocMouse::StartTableDrag(uint32_t Keys, const TDocHitInfo& H, TPoint Client) {
    TTableDrag D;
    D.Keys = Keys;
    D.StartClient = Client;
    if (H.OnTableMoveHandle) {
        D.Kind = 0;
        D.TablePar = Doc.HoveredTablePar;
    } else {
        if (!H.BorderCellBox) return false;
        D.Kind = 2;
        D.Border = H.CellBorder;
        D.TablePar = H.BorderCellBox->CellRange.Start.Par;
    }
    if (D.TablePar < 0 || D.TablePar >= Doc.ParCount() || !Doc.IsTablePar(D.TablePar)) return false;
    std::vector<TTableRow*> All;
    TDocRange Table;
    Doc.GetTableRows(D.TablePar, All, Table);
    if (All.empty()) return false;
    D.TablePar = Table.Start.Par;
    const int32_t DocWidth = MdDocumentWidth(Doc, D.TablePar);
    if (D.Kind == 0) {
        // The table moves within its column: its left edge not before the column's
        // left edge, its right edge not beyond the column's right edge.
        D.Rows = All;
        int32_t Left = INT_MAX, Right = INT_MIN;
        for (TTableRow* R : All) {
            Left = std::min(Left, R->LeftEdge);
            if (!R->Cells.empty()) Right = std::max(Right, R->Cells.back().RightEdge);
        }
        if (Right == INT_MIN) return false;
        D.Origin = Left;
        D.Min = std::min(Left, 0);
        D.Max = std::max(Left, Left + MdTextWidth(Doc, D.TablePar) - Right);
    } else {
        int32_t L = 0, R = 0;
        Doc.GetCellEdges(H.BorderCellBox->CellRange.Start.Par, L, R);
        D.Origin = D.Border == cbLeft ? L : R;
        D.Min = INT_MIN;
        D.Max = INT_MAX;
        bool RightNeighbour = false;
        for (TTableRow* Row : All) {
            const std::vector<int32_t> W = RowDataWords(*Row);
            const int32_t At = MdBoundaryIndex(W, D.Origin);
            if (At < 0) continue;
            D.Rows.push_back(Row);
            const int32_t Cells = MdCellCount(W);
            if (At > 0) D.Min = std::max(D.Min, MdEdgeOf(W, At - 1) + MdMinCellWidth);
            if (At < Cells) {
                D.Max = std::min(D.Max, MdEdgeOf(W, At + 1) - MdMinCellWidth);
                RightNeighbour = true;
            }
        }
        if (D.Rows.empty()) return false;
        if (D.Min == INT_MIN) D.Min = 0;
        if (!RightNeighbour || (Keys & mkShift)) D.Max = DocWidth;
        if (Keys & mkControl) {
            D.Min = 0;
            D.Max = DocWidth;
        }
        D.Min = std::min(D.Min, D.Origin);
        D.Max = std::max(D.Max, D.Origin);
    }
    D.Current = D.Origin;
    TableDrag = std::move(D);
    return true;
}

void TDocMouse::TableDragStep(TPoint Client) {
    TTableDrag& D = TableDrag;
    const int32_t Dpi = std::max(1, Doc.ZoomedDpiX);
    int32_t Twips = std::clamp(D.Origin + MulDiv(Client.X - D.StartClient.X, 1440, Dpi), D.Min, D.Max);
    if (D.Kind == 2 && !AltDown) {
        // A border snaps to the table's other column boundaries nearby.
        int32_t Best = Twips, Distance = MdSnapDistance + 1;
        for (int32_t B : Doc.GetColumnBoundaries(D.TablePar, nullptr, true)) {
            if (std::abs(B - D.Origin) <= MdEdgeTolerance) continue;
            const int32_t Dist = std::abs(B - Twips);
            if (Dist < Distance && B >= D.Min && B <= D.Max) {
                Distance = Dist;
                Best = B;
            }
        }
        Twips = Best;
    }
    if (Twips == D.Current) return;
    D.Current = Twips;
    Host.UpdateFeedback();
}

void TDocMouse::CommitTableDrag() {
    TTableDrag D = std::move(TableDrag);
    TableDrag = TTableDrag{};
    int32_t Offset = D.Current - D.Origin;
    if (Offset == 0 || D.Rows.empty()) return;
    TRowFormatRequest Request;
    Request.Rows = D.Rows;
    Request.TablePar = D.TablePar;
    if (D.Kind == 0) {
        for (TTableRow* R : D.Rows) Request.NewFormats.push_back(ColumnBorderMoved(RowDataWords(*R), R->LeftEdge, Offset, 1));
    } else {
        int32_t Mode = (D.Keys & mkShift) ? 1 : (D.Keys & mkControl) ? 2 : 0;
        std::vector<std::vector<int32_t>> Before;
        for (TTableRow* R : D.Rows) Before.push_back(RowDataWords(*R));
        if (Mode == 2) {
            // Scaling needs rows with the same outer edges and a cell on both sides.
            for (const auto& W : Before) {
                const int32_t At = MdBoundaryIndex(W, D.Origin), Cells = MdCellCount(W);
                if (At <= 0 || At >= Cells || W[0] != Before.front()[0] ||
                    MdEdgeOf(W, Cells) != MdEdgeOf(Before.front(), MdCellCount(Before.front())))
                    Mode = 0;
            }
        }
        if (Mode == 2) {
            // No cell scaled below the narrowest width.
            for (auto& W : Before) {
                const int32_t At = MdBoundaryIndex(W, D.Origin), Cells = MdCellCount(W);
                const int32_t Left = W[0], Right = MdEdge(W, Cells), Old = MdEdge(W, At);
                int32_t NarrowBefore = INT_MAX, NarrowAfter = INT_MAX;
                for (int32_t K = 1; K <= At; ++K) NarrowBefore = std::min(NarrowBefore, MdEdge(W, K) - MdEdge(W, K - 1));
                for (int32_t K = At + 1; K <= Cells; ++K) NarrowAfter = std::min(NarrowAfter, MdEdge(W, K) - MdEdge(W, K - 1));
                const int32_t TotalBefore = Old - Left, TotalAfter = Right - Old;
                if (NarrowBefore > 0) Offset = std::max(Offset, MulDiv(MdMinCellWidth, TotalBefore, NarrowBefore) - TotalBefore);
                if (NarrowAfter > 0) Offset = std::min(Offset, TotalAfter - MulDiv(MdMinCellWidth, TotalAfter, NarrowAfter));
            }
        } else if (Mode == 0) {
            Offset = std::clamp(D.Origin + Offset, D.Min, D.Max) - D.Origin;
        }
        for (const auto& W : Before) Request.NewFormats.push_back(ColumnBorderMoved(W, D.Origin, Offset, Mode));
    }
    if (Offset == 0) return;
    Doc.PerformEdit(63, {&Request});
}

} // namespace qv
