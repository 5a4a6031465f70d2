#include "tables_fields/TableProps.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/TableRow.h"

#include <algorithm>

namespace qv {

std::vector<TCellNeighbors> ComputeCellNeighbors(const std::vector<TPropsCell>& Cells) {
    std::vector<TCellNeighbors> Out(Cells.size());
    auto Add = [&Out](size_t I, TCellSide Side, size_t J) {
        Out[I].Lists[Side].push_back(int32_t(J));
        Out[I].Sides = uint8_t(Out[I].Sides | (1 << Side));
    };
    for (size_t I = 0; I < Cells.size(); ++I) {
        const TPropsCell& C = Cells[I];
        if (C.Continuation) continue;
        for (size_t J = 0; J < Cells.size(); ++J) {
            if (J == I) continue;
            const TPropsCell& N = Cells[J];
            const bool ShareRow = N.SpanTop <= C.SpanBottom && N.SpanBottom >= C.SpanTop;
            if (!N.Continuation && ShareRow) {
                if (WithinTolerance(N.Right, C.Left)) Add(I, csLeftSide, J);
                else if (WithinTolerance(C.Right, N.Left)) Add(I, csRightSide, J);
            }
            const bool Overlaps = (N.Left <= C.Left && N.Right >= C.Right) || (N.Left >= C.Left && N.Left < C.Right) ||
                                  (N.Right > C.Left && N.Right <= C.Right);
            if (!Overlaps) continue;
            if (N.SpanBottom == C.SpanTop - 1) Add(I, csTopSide, J);
            else if (N.SpanTop == C.SpanBottom + 1) Add(I, csBottomSide, J);
        }
    }
    return Out;
}

std::vector<TPropsCell> TableCellSet(const TDoc& Doc, int32_t AnyPar) {
    std::vector<TPropsCell> Out;
    const std::vector<TTableRowPars> Rows = TableRowParsOf(Doc, AnyPar);
    for (size_t R = 0; R < Rows.size(); ++R) {
        const TTableRow* Row = Rows[R].Row;
        if (!Row) continue;
        for (size_t C = 0; C < Row->Cells.size(); ++C) {
            const TTableCell& Cell = Row->Cells[C];
            TPropsCell P;
            P.Row = P.SpanTop = P.SpanBottom = int32_t(R);
            P.Cell = int32_t(C);
            P.Left = C == 0 ? Row->LeftEdge : Row->Cells[C - 1].RightEdge;
            P.Right = Cell.RightEdge;
            P.Continuation = Cell.Merged && !Cell.FirstMerged;
            auto MatchIn = [&](size_t Other) -> const TTableCell* {
                const TTableRow* O = Rows[Other].Row;
                if (!O) return nullptr;
                for (const TTableCell& X : O->Cells)
                    if (WithinTolerance(X.RightEdge, Cell.RightEdge)) return &X;
                return nullptr;
            };
            if (P.Continuation)
                for (size_t Up = R; Up-- > 0;) {
                    const TTableCell* X = MatchIn(Up);
                    if (!X || !X->Merged) break;
                    P.SpanTop = int32_t(Up);
                    if (X->FirstMerged) break;
                }
            if (Cell.Merged)
                for (size_t Down = R + 1; Down < Rows.size(); ++Down) {
                    const TTableCell* X = MatchIn(Down);
                    if (!X || !X->Merged || X->FirstMerged) break;
                    P.SpanBottom = int32_t(Down);
                }
            Out.push_back(P);
        }
    }
    return Out;
}

} // namespace qv
