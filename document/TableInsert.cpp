#include "document/TableInsert.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Operations.h"
#include "document/Editing.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/TableRow.h"
#include "platform/Exception.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace qv {

const char* const TooManyColumnsMessage = "This operation would exceed the maximum number of columns in a table row.";

namespace {

int32_t TiCellLeft(const TTableRow& Row, size_t Cell) { return Cell == 0 ? Row.LeftEdge : Row.Cells[Cell - 1].RightEdge; }

// The index of the row's boundary at X: 0 the left edge, K the right edge of cell
// K - 1; -1 when the row has none there.
int32_t TiBoundaryAt(const TTableRow& Row, int32_t X) {
    if (WithinTolerance(Row.LeftEdge, X)) return 0;
    for (size_t K = 0; K < Row.Cells.size(); ++K)
        if (WithinTolerance(Row.Cells[K].RightEdge, X)) return int32_t(K + 1);
    return -1;
}

// One new cell paragraph (or row end) with the formats of a model cell.
void TiAppendCell(TDoc& Doc, TMemory& Stream, int32_t ModelPar) {
    AppendCharFormatItems(Stream, Doc.GetParCharFormat(ModelPar, 0));
    AppendContentItem(Stream, icCellEnd, 0);
    AppendParEndRecord(Stream, Doc.Pars[size_t(ModelPar)]->ParFormat);
}

void TiRenumber(std::vector<TTableRow*>& Rows) {
    for (size_t I = 0; I < Rows.size(); ++I) Rows[I]->RowNumber = int32_t(I);
}

void TiInsertRow(TDoc& Doc, const TTableInsertMarker& M) {
    TDocRange Table;
    const std::vector<TTableRowPars> Rows = TableRowParsOf(Doc, M.TablePar, &Table);
    auto Find = [&Rows](const TTableRow* Row) {
        return std::find_if(Rows.begin(), Rows.end(), [Row](const TTableRowPars& R) { return R.Row == Row; });
    };
    const auto Model = Find(M.Row);
    if (!M.Row || Model == Rows.end()) throw Exception("The row to insert is not in the table.");
    TDocPos At;
    if (M.RowHit) {
        const auto Before = Find(M.RowHit);
        if (Before == Rows.end()) throw Exception("The row to insert before is not in the table.");
        MakePos(Before->First, 0, At);
    } else {
        // After the table: the new row goes in front of the paragraph that follows it.
        const int32_t After = Table.End.Par + 1;
        if (After >= Doc.ParCount() || Doc.StoryOfPar(After) != Doc.StoryOfPar(Table.End.Par))
            throw Exception("There is no paragraph after the table.");
        MakePos(After, 0, At);
    }
    TTableRow* New = Doc.AddTableRow();
    New->LeftEdge = M.Row->LeftEdge;
    New->PercentWidth = M.Row->PercentWidth;
    New->Cells = M.Row->Cells;
    New->Format = M.Row->Format;
    // Between rows a vertical merge that crosses the new row runs on through it;
    // below the table there is nothing to continue.
    if (!M.RowHit)
        for (TTableCell& C : New->Cells) C.FirstMerged = C.Merged = 0;
    TMemory Stream;
    for (const auto& [First, Last] : Model->Cells) TiAppendCell(Doc, Stream, First);
    AppendCharFormatItems(Stream, Doc.GetParCharFormat(Model->End, 0));
    AppendContentItem(Stream, icRowEnd, New->Ref());
    AppendParEndRecord(Stream, Doc.Pars[size_t(Model->End)]->ParFormat);
    Doc.UpdateTypingFormats(At, true);
    Doc.InsertStream(Stream, At, int32_t(Model->Cells.size()) + 1, Doc.StoryOfPar(At.Par), 0);
    Doc.SetSwitch(dsKeepCaretFormat, false);
    std::vector<TTableRow*> All;
    TDocRange Again;
    Doc.GetTableRows(At.Par, All, Again);
    TiRenumber(All);
    Doc.ClearTableCache();
    Doc.MarkParForRelayout(At.Par);
    Doc.CurrentPostActions().CaretAfter = At;
    Doc.CurrentPostActions().SelectionAfter->Clear();
}

// New cells for rows of a table: each row's cells and left edge are exchanged
// whole, so that undo gives every cell its own borders and shading back.
class TTiRowCellsOperation : public TSubOperation {
public:
    TTiRowCellsOperation(TDoc& Owner, int32_t FirstPar) : TSubOperation(Owner), FirstPar(FirstPar) {}
    int32_t FirstPar;
    std::vector<TTableRow*> Rows;
    std::vector<std::vector<TTableCell>> Cells;   // of the other state
    std::vector<int32_t> LeftEdges;
    // The percent and preferred widths of the other state, once the new edges
    // have set them: undo gives back the widths a row had, which its edges need
    // not fill.
    std::vector<std::pair<int32_t, int32_t>> Widths;
    void Swap() override {
        for (size_t I = 0; I < Rows.size(); ++I) {
            std::swap(Rows[I]->Cells, Cells[I]);
            std::swap(Rows[I]->LeftEdge, LeftEdges[I]);
            Rows[I]->Changed = true;
        }
        if (Widths.empty()) {
            for (TTableRow* R : Rows) Widths.emplace_back(R->PercentWidth, R->Format.PreferredWidth);
            Doc->RecomputeRelativeRowWidths(Rows, FirstPar);
        } else {
            for (size_t I = 0; I < Rows.size(); ++I) {
                std::swap(Rows[I]->PercentWidth, Widths[I].first);
                std::swap(Rows[I]->Format.PreferredWidth, Widths[I].second);
            }
        }
        Doc->ClearTableCache();
        Doc->MarkParForRelayout(FirstPar);
    }
};

// The columns that make room for a column inserted at X: the selected cells of
// the first row, when whole columns or the whole table are selected, each new
// share stays wider than 179 twips, X lies on a boundary of the first row and
// every row has the same edges over the span. Width: the new column's width.
void TiShrinkSpan(TDoc& Doc, const std::vector<TTableRowPars>& Rows, int32_t X, std::vector<int32_t>& Edges,
                  int32_t& Width) {
    Edges.clear();
    if (!Doc.HasSelection() || Rows.empty() || !Rows.front().Row) return;
    const uint8_t Kind = Doc.GetTableSelectionKind();
    if (Kind != 1 && Kind != 3) return;
    const TTableRowPars& First = Rows.front();
    const TTableRow& Row = *First.Row;
    if (Row.Cells.size() != First.Cells.size()) return;
    TPooledFragment Pieces = Doc.SplitFragmentAtRows(*Doc.Selection);
    int32_t Lo = INT_MAX, Hi = -1;
    for (int32_t I = 0; I < Pieces->RangeCount(); ++I) {
        const TDocRange& R = *Pieces->GetRange(I);
        if (R.Start.Par < First.First || R.Start.Par > First.End) continue;
        for (size_t C = 0; C < First.Cells.size(); ++C)
            if (R.Start.Par <= First.Cells[C].second && R.End.Par >= First.Cells[C].first) {
                Lo = std::min(Lo, int32_t(C));
                Hi = std::max(Hi, int32_t(C));
            }
    }
    if (Hi < 0) return;
    auto WidthOf = [&Row](int32_t C) { return Row.Cells[size_t(C)].RightEdge - TiCellLeft(Row, size_t(C)); };
    int32_t N = Hi - Lo + 1, Narrowest = INT_MAX;
    for (int32_t C = Lo; C <= Hi; ++C) Narrowest = std::min(Narrowest, WidthOf(C));
    const int32_t At = TiBoundaryAt(Row, X);
    if (At < 0 || int64_t(N) * Narrowest / (N + 1) <= 179) return;
    if (At == 0) Lo = 0;
    else {
        Lo = std::min(Lo, At - 1);
        Hi = std::max(Hi, At - 1);
    }
    N = Hi - Lo + 1;
    int32_t Total = 0;
    for (int32_t C = Lo; C <= Hi; ++C) Total += WidthOf(C);
    for (int32_t C = Lo; C <= Hi; ++C) Edges.push_back(Row.Cells[size_t(C)].RightEdge);
    for (const TTableRowPars& R : Rows) {
        if (!R.Row) continue;
        for (int32_t E : Edges)
            if (TiBoundaryAt(*R.Row, E) < 1) {
                Edges.clear();
                return;
            }
    }
    Width = Total / (N + 1);
}

void TiInsertColumn(TDoc& Doc, const TTableInsertMarker& M) {
    TDocRange Table;
    std::vector<TTableRowPars> Rows = TableRowParsOf(Doc, M.TablePar, &Table);
    if (Rows.empty() || !Rows.front().Row) throw Exception("The table has no rows.");
    const int32_t X = Rows.front().Row->LeftEdge + M.Boundary;
    // With whole columns (or the whole table) selected and the marker on a
    // boundary of the first row, the selected columns make room for the new one
    // and the table keeps its width.
    std::vector<int32_t> Shrunk;   // right edges of the columns that give width
    int32_t ShrinkCount = 0, Width = INT_MAX;
    TiShrinkSpan(Doc, Rows, X, Shrunk, Width);
    ShrinkCount = int32_t(Shrunk.size());
    // Otherwise the new column is as wide as the narrowest cell that ends at the boundary.
    for (const TTableRowPars& R : Rows) {
        if (!R.Row || R.Row->Cells.empty()) continue;
        const int32_t At = TiBoundaryAt(*R.Row, X);
        if (At < 0) continue;
        if (int32_t(R.Row->Cells.size()) >= MaxCellsPerRow) throw Exception(TooManyColumnsMessage);
        if (ShrinkCount > 0) continue;
        const size_t Cell = size_t(std::max(0, At - 1));
        Width = std::min(Width, R.Row->Cells[Cell].RightEdge - TiCellLeft(*R.Row, Cell));
    }
    if (Width == INT_MAX || Width <= 0) return;
    auto Step = std::make_unique<TTiRowCellsOperation>(Doc, Table.Start.Par);
    TDocPos Caret{};
    bool Placed = false;
    // From the last row up, so that the paragraphs of the rows above stay where they are.
    for (size_t I = Rows.size(); I-- > 0;) {
        TTableRowPars& R = Rows[I];
        if (!R.Row || R.Row->Cells.empty()) continue;
        const TTableRow& Row = *R.Row;
        std::vector<TTableCell> Cells = Row.Cells;
        int32_t Left = Row.LeftEdge;
        const int32_t At = TiBoundaryAt(Row, X);
        if (Row.LeftEdge > X + 3) {
            Left += Width;
            for (TTableCell& C : Cells) C.RightEdge += Width;
        } else if (At < 0) {
            // A cell spans the boundary: it and the cells after it widen.
            for (size_t K = 0; K < Cells.size(); ++K)
                if (TiCellLeft(Row, K) < X - 3 && Cells[K].RightEdge > X + 3) {
                    for (size_t J = K; J < Cells.size(); ++J) Cells[J].RightEdge += Width;
                    break;
                }
        } else {
            const size_t C = size_t(At);
            if (ShrinkCount > 0) {
                // Each selected column gives up width - MulDiv(width, n, n + 1).
                int32_t Shift = 0;
                for (size_t K = 0; K < Cells.size(); ++K) {
                    const int32_t Own = Row.Cells[K].RightEdge - TiCellLeft(Row, K);
                    const bool Gives = std::any_of(Shrunk.begin(), Shrunk.end(),
                                                   [&](int32_t E) { return WithinTolerance(E, Row.Cells[K].RightEdge); });
                    if (Gives) Shift += Own - MulDiv(Own, ShrinkCount, ShrinkCount + 1);
                    Cells[K].RightEdge -= Shift;
                }
            }
            const size_t ModelCell = C == 0 ? 0 : C - 1;
            TTableCell NewCell = Cells[ModelCell];
            NewCell.RightEdge = C == 0 ? Left : Cells[C - 1].RightEdge;
            Cells.insert(Cells.begin() + ptrdiff_t(C), NewCell);
            for (size_t K = C; K < Cells.size(); ++K) Cells[K].RightEdge += Width;
            const int32_t InsertBefore = C < R.Cells.size() ? R.Cells[C].first : R.End;
            const int32_t ModelPar = ModelCell < R.Cells.size() ? R.Cells[ModelCell].first : R.First;
            TMemory Stream;
            TiAppendCell(Doc, Stream, ModelPar);
            TDocPos Pos;
            MakePos(InsertBefore, 0, Pos);
            Doc.UpdateTypingFormats(Pos, true);
            Doc.InsertStream(Stream, Pos, 1, Doc.StoryOfPar(Pos.Par), 0);
            Doc.SetSwitch(dsKeepCaretFormat, false);
            Caret = Pos;
            Placed = true;
        }
        Step->Rows.push_back(R.Row);
        Step->Cells.push_back(std::move(Cells));
        Step->LeftEdges.push_back(Left);
    }
    TSubOperation::Perform(std::move(Step));
    if (Placed) Doc.CurrentPostActions().CaretAfter = Caret;
    Doc.CurrentPostActions().SelectionAfter->Clear();
}

// Enter on a row end: a copy of the caret's row, before the next row when one
// follows, else after the table.
TTableInsertMarker TiMarkerAtCaret(TDoc& Doc) {
    TTableInsertMarker M;
    const int32_t P = Doc.Caret.Par;
    if (!Doc.IsRowEnd(P)) throw Exception("The caret is not at the end of a table row.");
    TDocRange Table;
    Doc.GetTableRange(P, Table);
    M.Kind = imRow;
    M.TablePar = Table.Start.Par;
    M.Row = Doc.GetTableRow(P);
    M.RowHit = P + 1 <= Table.End.Par ? Doc.GetTableRow(P + 1) : nullptr;
    return M;
}

void TiApplyTableTracking(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    const void* Given = Call.RawArg(0);
    const TTableInsertMarker M = Given ? *static_cast<const TTableInsertMarker*>(Given) : TiMarkerAtCaret(Doc);
    if (!Doc.IsTablePar(M.TablePar)) throw Exception("The insert marker names no table.");
    if (M.Kind == imRow) TiInsertRow(Doc, M);
    else if (M.Kind == imColumn) TiInsertColumn(Doc, M);
    else throw Exception("The insert marker names neither a row nor a column.");
}

} // namespace

void InsertTableRowAtMarker(TDoc& Doc, const TTableInsertMarker& M) { TiInsertRow(Doc, M); }

bool TableCanTakeColumn(const TDoc& Doc, int32_t TablePar) {
    std::vector<TTableRow*> Rows;
    TDocRange Table;
    Doc.GetTableRows(TablePar, Rows, Table);
    for (const TTableRow* R : Rows)
        if (int32_t(R->Cells.size()) > MaxCellsPerRow - 1) return false;
    return true;
}

void RegisterTableInsertKind() { RegisterEditKind(70, TiApplyTableTracking); }

} // namespace qv
