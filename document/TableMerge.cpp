// Merging a rectangular block of cells into one (kind 64: wider cells in each
// row, a vertical merge over the rows) and splitting cells into columns and rows
// (kind 65), sharing the cells' paragraphs among the pieces.
#include "document/TableCells.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/RowFormats.h"
#include "document/TableInsert.h"
#include "document/TableRow.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace qv {

namespace {

// The row's last paragraph, End, counts as part of the row, so callers that want cells have to
// rule it out themselves. Returns -1 for a paragraph outside the table's rows.
int32_t TmRowOf(const std::vector<TTableRowPars>& Rows, int32_t P) {
    for (size_t I = 0; I < Rows.size(); ++I)
        if (P >= Rows[I].First && P <= Rows[I].End) return int32_t(I);
    return -1;
}

// Cell ranges are first and last paragraph, both inclusive. The callers here test for the row end
// before asking and treat -1 as no cell.
int32_t TmCellOf(const TTableRowPars& Row, int32_t P) {
    for (size_t C = 0; C < Row.Cells.size(); ++C)
        if (P >= Row.Cells[C].first && P <= Row.Cells[C].second) return int32_t(C);
    return -1;
}

// A cell stores just its right edge, so its left edge is the right edge of the cell before it, or
// the row's LeftEdge for cell 0.
int32_t TmCellLeft(const TRowFormatBlock& B, size_t C) { return C == 0 ? B.LeftEdge : B.Cells[C - 1].RightEdge; }

// In a vertical merge the top cell carries both marks, while a cell covered from above carries
// Merged alone.
bool TmContinues(const TTableCell& C) { return C.Merged && !C.FirstMerged; }

// Rows of one table can have different cell counts, so the matching cell of another row is found
// by its right edge and not by its index. The first match wins; -1 means that no cell of the row
// ends there.
int32_t TmCellAtEdge(const TTableRow& Row, int32_t Edge) {
    for (size_t C = 0; C < Row.Cells.size(); ++C)
        if (WithinTolerance(Row.Cells[C].RightEdge, Edge)) return int32_t(C);
    return -1;
}

// Builds one paragraph whose text is just a cell end, with the character and paragraph formats of
// ModelPar. The formats are read before the insertion because ModelPar may be Before itself or lie
// after it, and its number shifts then.
void TmInsertEmptyCell(TDoc& Doc, int32_t Before, int32_t ModelPar) {
    TMemory Stream;
    AppendCharFormatItems(Stream, Doc.GetParCharFormat(ModelPar, 0));
    AppendContentItem(Stream, icCellEnd, 0);
    AppendParEndRecord(Stream, Doc.Pars[size_t(ModelPar)]->ParFormat);
    TDocPos At;
    MakePos(Before, 0, At);
    Doc.InsertStream(Stream, At, 1, Doc.StoryOfPar(Before), 0);
    Doc.SetSwitch(dsKeepCaretFormat, false);
}

// Runs from the start of First to the full length of Last, so the closing cell end goes too.
// Paragraph numbers after Last drop by the number deleted, which is why callers work from the end
// backwards or read the rows again.
void TmDeletePars(TDoc& Doc, int32_t First, int32_t Last) {
    TDocPos A, B;
    MakePos(First, 0, A);
    MakePos(Last, Doc.ParLength(Last), B);
    Doc.DeleteFragment(nullptr, A, B, 0);
}

// Cell boundaries move through this: a cell end turned into a paragraph mark joins the paragraph
// to the text after it, and the reverse closes a cell there. The comparison avoids an edit step
// when the code is already right.
void TmSetLastCode(TDoc& Doc, int32_t P, uint8_t Code) {
    const int32_t Len = Doc.ParLength(P);
    if (Len > 0 && Doc.Pars[size_t(P)]->CharAt(Len - 1) != Code) Doc.ChangeCharCode(P, Len - 1, Code);
}

// An empty cell in the sense of merging: one paragraph holding only its cell end,
// and no note reference.
bool TmCellIsEmpty(TDoc& Doc, int32_t First, int32_t Last) {
    if (First != Last || Doc.ParLength(First) != 1) return false;
    for (const auto& F : Doc.Fields)
        if (F->Kind == fkNoteRef && F->Range.Start.Par == First) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The merge check

bool TDoc::CheckMergeCells(TMergeCheckResult& Result) {
    // The selection is reduced to horizontal extents per row, and the block is a rectangle when
    // each row's extents touch and all rows share the same outer edges. Cell counts may differ: a
    // row with 0-100 and 100-300 fits one with a single cell 0-300.
    Result = TMergeCheckResult{};
    if (!HasSelection()) return false;
    // In one table (asked of the paragraphs: a selection of row ends alone has no
    // common paragraph format).
    {
        const int32_t A = Selection->GetRange(0)->Start.Par, Z = Selection->LastRange->End.Par;
        if (!IsTablePar(A) || !IsTablePar(Z)) return false;
        TDocRange TA, TZ;
        GetTableRange(A, TA);
        GetTableRange(Z, TZ);
        if (!RangesEqual(TA, TZ)) return false;
    }
    TPooledFragment Pieces = SplitFragmentAtRows(*Selection);
    if (IsFragmentEmpty(Pieces.get())) {
        Result.Reason = MergeReasonRowEnds;
        return false;
    }
    TDocRange FirstCell;
    GetCellRange(Pieces->GetRange(0)->Start.Par, FirstCell);
    // A selection that stays inside one cell has nothing to merge; it returns false before a
    // reason is set.
    bool OneCell = true;
    for (int32_t I = 0; I < Pieces->RangeCount() && OneCell; ++I) {
        const TDocRange& R = *Pieces->GetRange(I);
        OneCell = R.Start.Par >= FirstCell.Start.Par && R.End.Par <= FirstCell.End.Par;
    }
    if (OneCell) return false;
    // Set ahead of the tests below, so that each failing return from here on reports it; success
    // resets it to 0.
    Result.Reason = MergeReasonNotRectangle;
    const std::vector<TTableRowPars> Rows = TableRowParsOf(*this, Pieces->GetRange(0)->Start.Par);
    // Cell indices are used below for both the row record and the paragraph ranges, so a row where
    // the two counts differ is refused.
    for (const TTableRowPars& R : Rows)
        if (!R.Row || R.Row->Cells.size() != R.Cells.size()) return false;
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> Extents;
    int32_t FirstRow = -1, LastRow = -1;
    bool Gap = false;
    // Rows may repeat or extend the block by one. With rows 2 to 3 collected, row 4 is accepted,
    // but row 5 or row 1 sets Gap. An extent met twice, as when two pieces lie in one cell, is
    // kept once so that the touching test does not fail on it.
    auto AddExtent = [&](int32_t Row, int32_t L, int32_t R) {
        if (FirstRow >= 0 && (Row > LastRow + 1 || Row < FirstRow)) Gap = true;
        if (FirstRow < 0) FirstRow = Row;
        LastRow = std::max(LastRow, Row);
        auto& V = Extents[Row];
        if (std::find(V.begin(), V.end(), std::make_pair(L, R)) == V.end()) V.emplace_back(L, R);
    };
    for (int32_t I = 0; I < Pieces->RangeCount() && !Gap; ++I) {
        const TDocRange& P = *Pieces->GetRange(I);
        for (int32_t Par = P.Start.Par; Par <= P.End.Par && !Gap; ++Par) {
            const int32_t Row = TmRowOf(Rows, Par);
            if (Row < 0) continue;
            const TTableRowPars& RP = Rows[size_t(Row)];
            if (Par == RP.End) continue;
            const int32_t C = TmCellOf(RP, Par);
            if (C < 0) continue;
            // Jumps to the cell's last paragraph; the loop's increment then lands on the next cell
            // or on the row end.
            Par = RP.Cells[size_t(C)].second;   // on to the next cell
            const TTableCell& Cell = RP.Row->Cells[size_t(C)];
            // Covered cells enter through their top cell, which adds an extent for each row it
            // spans. A selection of covered cells alone therefore leaves Extents empty and is
            // refused.
            if (TmContinues(Cell)) continue;
            const int32_t L = C == 0 ? RP.Row->LeftEdge : RP.Row->Cells[size_t(C - 1)].RightEdge;
            AddExtent(Row, L, Cell.RightEdge);
            if (Cell.FirstMerged) {
                // Entry J stands for the cell J + 1 rows further down. A tall merged cell can push
                // the block below the selected rows, and those rows must then be filled by its
                // neighbours as well.
                const std::vector<int32_t> Below = GetMergedCellsBelow(RP.Cells[size_t(C)].first);
                for (size_t J = 0; J < Below.size(); ++J) AddExtent(Row + 1 + int32_t(J), L, Cell.RightEdge);
            }
        }
    }
    if (Gap || Extents.empty()) return false;
    int32_t Left = 0, Right = 0;
    bool First = true;
    for (int32_t Row = FirstRow; Row <= LastRow; ++Row) {
        auto It = Extents.find(Row);
        if (It == Extents.end()) return false;
        auto& V = It->second;
        std::sort(V.begin(), V.end());
        // After sorting, neighbours must share an edge: 0-100 with 100-200 passes, 0-100 with
        // 150-200 leaves a hole and fails.
        for (size_t K = 1; K < V.size(); ++K)
            if (V[K].first != V[K - 1].second) return false;
        if (First) {
            Left = V.front().first;
            Right = V.back().second;
            First = false;
        } else if (V.front().first != Left || V.back().second != Right) {
            return false;
        }
    }
    Result.Ok = true;
    Result.Left = Left;
    Result.Right = Right;
    Result.FirstRow = FirstRow;
    Result.LastRow = LastRow;
    Result.Reason = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Merge

void TDoc::MergeCells() {
    // Rows are rewritten from the bottom up, their formats applied together, the lower contents
    // moved into the top cell, and the table normalized last. The check runs again here, so a
    // caller that skipped it gets an exception before anything changes.
    TMergeCheckResult Check;
    if (!CheckMergeCells(Check)) throw Exception("The selected cells cannot be merged.");
    TDocRange Table;
    GetTableRange(Selection->GetRange(0)->Start.Par, Table);
    const int32_t TableStart = Table.Start.Par;
    const bool Vertical = Check.LastRow > Check.FirstRow;
    // Indexed by the row's number in the table, not in the block, hence the size; entries before
    // FirstRow stay unused.
    std::vector<int32_t> MergedCell(size_t(Check.LastRow + 1), 0);
    // What the block's rows measure before anything moves (the check laid the
    // table out): the height of each row's first block cell that no merge covers.
    std::vector<int32_t> BlockCellHeight(size_t(Check.LastRow + 1), 0);
    if (Vertical) {
        // Heights come from the layout, so it has to reach past the table's end first. The minimum
        // keeps the paragraph number valid when the table ends the document.
        EnsureParLaidOut(std::min(ParCount() - 1, Table.End.Par + 1));
        const std::vector<TTableRowPars> Rows = TableRowParsOf(*this, TableStart);
        for (int32_t Row = Check.FirstRow; Row <= Check.LastRow && Row < int32_t(Rows.size()); ++Row) {
            const TTableRowPars& R = Rows[size_t(Row)];
            for (size_t C = 0; C < R.Row->Cells.size() && C < R.Cells.size(); ++C) {
                const int32_t Left = C == 0 ? R.Row->LeftEdge : R.Row->Cells[C - 1].RightEdge;
                // Leaves out cells beside the block, with 3 twips of slack: for a block from 1000
                // to 3000, a cell ending at 1002 counts as left of it and one starting at 2998 as
                // right of it.
                if (R.Row->Cells[C].RightEdge <= Check.Left + 3 || Left >= Check.Right - 3) continue;
                if (R.Row->Cells[C].Merged) continue;
                BlockCellHeight[size_t(Row)] = LaidOutCellHeight(*this, R.Cells[C].first);
                break;
            }
        }
    }
    {
        // Inside this block, cells are deleted before the row records that count them are
        // rewritten. Both switches stay set until the contents have moved too, and NormalizeTable
        // is called after the guards have gone out of scope.
        TStateSwitchGuard Hold(*this, dsHoldTableNormalize, true);
        TStateSwitchGuard Structural(*this, dsNoTableChecks, true);
        TRowFormatRequest Request;
        Request.TablePar = TableStart;
        std::vector<TRowFormatBlock> Blocks;
        // From the bottom up, deleting cells in one row leaves the paragraph numbers of the rows
        // above unchanged.
        for (int32_t Row = Check.LastRow; Row >= Check.FirstRow; --Row) {
            const std::vector<TTableRowPars> Rows = TableRowParsOf(*this, TableStart);
            if (Row >= int32_t(Rows.size())) throw Exception("The table changed while cells were merged.");
            const TTableRowPars& R = Rows[size_t(Row)];
            TRowFormatBlock B = RowFormatOf(*R.Row);
            const int32_t Count = int32_t(B.Cells.size());
            // The last cell is the fallback when no earlier right edge matches the block's, so the
            // loop need not test it.
            int32_t LastCell = Count - 1;
            for (int32_t C = 0; C + 1 < Count; ++C)
                if (WithinTolerance(B.Cells[size_t(C)].RightEdge, Check.Right)) {
                    LastCell = C;
                    break;
                }
            int32_t FirstCell = 0;
            while (FirstCell < Count && B.Cells[size_t(FirstCell)].RightEdge <= Check.Left + 3) ++FirstCell;
            FirstCell = std::min(FirstCell, LastCell);
            // A row whose cells outside the block are all merged would collapse
            // once its block cell is covered too: it keeps its height as a minimum.
            if (Vertical && B.Format.Height == 0 && BlockCellHeight[size_t(Row)] > 0) {
                // When the block takes up the whole row there are no other cells, and the flag
                // stays true: such a row keeps its height as well. A row that already has a height
                // is not touched.
                bool OthersMerged = true;
                for (int32_t C = 0; C < Count && OthersMerged; ++C)
                    if (C < FirstCell || C > LastCell) OthersMerged = B.Cells[size_t(C)].Merged != 0;
                if (OthersMerged) B.Format.Height = BlockCellHeight[size_t(Row)];
            }
            if (LastCell > FirstCell) {
                // Empty cells go; the kept contents run together in the first cell.
                bool ContentMet = false, KeptLater = false;
                // Right to left, so the ranges in R stay valid for the cells still to come. The
                // first cell is dropped when empty only if a later one had content; if all are
                // empty it is the one that stays, so the merged cell keeps at least one paragraph.
                // For "A", empty, "B", the middle cell goes and A's cell end becomes a paragraph
                // mark.
                for (int32_t C = LastCell; C >= FirstCell; --C) {
                    const auto [A, Z] = R.Cells[size_t(C)];
                    const bool Empty = TmCellIsEmpty(*this, A, Z);
                    if (Empty && !(C == FirstCell && !ContentMet)) {
                        TmDeletePars(*this, A, Z);
                        continue;
                    }
                    ContentMet = ContentMet || !Empty;
                    // The rightmost kept cell keeps its cell end, which closes the merged cell;
                    // those to its left give theirs up.
                    if (KeptLater) TmSetLastCode(*this, Z, tcParMark);
                    KeptLater = true;
                }
                B.Cells[size_t(FirstCell)].RightEdge = B.Cells[size_t(LastCell)].RightEdge;
                if (Row == Check.FirstRow) B.Cells[size_t(FirstCell)].Format.Borders[2] = B.Cells[size_t(LastCell)].Format.Borders[2];
                // Removes the records from FirstCell + 1 through LastCell. Their right edge has to
                // be copied to the first cell before this.
                B.Cells.erase(B.Cells.begin() + FirstCell + 1, B.Cells.begin() + LastCell + 1);
            }
            B.Cells[size_t(FirstCell)].Merged = 1;
            B.Cells[size_t(FirstCell)].FirstMerged = Row == Check.FirstRow ? 1 : 0;
            MergedCell[size_t(Row)] = FirstCell;
            Request.Rows.insert(Request.Rows.begin(), R.Row);
            Blocks.insert(Blocks.begin(), std::move(B));
        }
        // Every merged cell takes the bottom border of the last row's.
        const TBorderLine Bottom = Blocks.back().Cells[size_t(MergedCell[size_t(Check.LastRow)])].Format.Borders[3];
        for (size_t I = 0; I < Blocks.size(); ++I)
            Blocks[I].Cells[size_t(MergedCell[size_t(Check.FirstRow) + I])].Format.Borders[3] = Bottom;
        Request.NewBlocks = std::move(Blocks);
        // From here the records and the cells agree in number again, which the lookups by cell
        // index below need.
        FormatRows(Request);
        // The lower rows' contents go up into the origin, row by row.
        if (Vertical)
            for (int32_t Row = Check.FirstRow + 1; Row <= Check.LastRow; ++Row) {
                // Read again on each pass, because the previous move changed the origin's range.
                const std::vector<TTableRowPars> Rows = TableRowParsOf(*this, TableStart);
                const auto [OA, OZ] = Rows[size_t(Check.FirstRow)].Cells[size_t(MergedCell[size_t(Check.FirstRow)])];
                const auto [LA, LZ] = Rows[size_t(Row)].Cells[size_t(MergedCell[size_t(Row)])];
                if (TmCellIsEmpty(*this, LA, LZ)) continue;
                // An empty origin changes places with the lower cell, so no blank paragraph is
                // left above the text. With the origin at 10 and the lower cell at 20-21, the
                // contents move to 10-11, the empty cell is then at 12 and goes before 22, where
                // the lower row needs a cell.
                if (TmCellIsEmpty(*this, OA, OZ)) {
                    MoveParagraphRange(LA, LZ, OA);
                    const int32_t Moved = LZ - LA + 1;
                    MoveParagraphRange(OA + Moved, OA + Moved, LZ + 1);
                    continue;
                }
                TmSetLastCode(*this, OZ, tcParMark);
                TmInsertEmptyCell(*this, LA, LA);
                MoveParagraphRange(LA + 1, LZ + 1, OZ + 1);
            }
    }
    NormalizeTable(TableStart);
    // The merged cell becomes the selection.
    const std::vector<TTableRowPars> Rows = TableRowParsOf(*this, TableStart);
    TPostActions& Post = CurrentPostActions();
    // Normalizing may have changed the rows, so the remembered indices are checked before use; if
    // they no longer fit, the selection is cleared.
    if (Check.FirstRow < int32_t(Rows.size()) &&
        MergedCell[size_t(Check.FirstRow)] < int32_t(Rows[size_t(Check.FirstRow)].Cells.size())) {
        const auto [A, Z] = Rows[size_t(Check.FirstRow)].Cells[size_t(MergedCell[size_t(Check.FirstRow)])];
        Post.SelectionAfter->SetSingleRange(A, 0, Z, ParLength(Z));
        MakePos(A, 0, Post.CaretAfter);
    } else {
        Post.SelectionAfter->Clear();
    }
}

// ---------------------------------------------------------------------------
// Split

namespace {

// The rows of one split cell's span, by row index, and the cell of each.
struct TTmSpan {
    int32_t Row = 0;
    int32_t Edge = 0;     // the split cell's right edge
};

// Splits cell Cell of row Row into Columns cells; its paragraphs are shared among
// them, the first piece staying.
void TmSplitColumns(TDoc& Doc, int32_t TableStart, int32_t Row, int32_t Cell, int32_t Columns) {
    std::vector<TTableRowPars> Rows = TableRowParsOf(Doc, TableStart);
    const TTableRowPars& R = Rows[size_t(Row)];
    TRowFormatBlock B = RowFormatOf(*R.Row);
    const int32_t Left = TmCellLeft(B, size_t(Cell)), Right = B.Cells[size_t(Cell)].RightEdge;
    // Edges are counted back from the right, so the first piece takes the rounding remainder: 0 to
    // 1000 in three gives a piece of 333 and edges at 334, 667 and 1000.
    const int32_t Piece = (Right - Left) / Columns;
    // The copy includes the merge marks, so splitting a covered cell yields covered cells and
    // splitting a top cell yields top cells.
    const TTableCell Model = B.Cells[size_t(Cell)];
    for (int32_t J = 1; J < Columns; ++J) B.Cells.insert(B.Cells.begin() + Cell + 1, Model);
    for (int32_t J = 0; J < Columns; ++J) B.Cells[size_t(Cell + J)].RightEdge = Right - (Columns - 1 - J) * Piece;
    const auto [A, Z] = R.Cells[size_t(Cell)];
    const int32_t N = Z - A + 1;
    // The empty cells go in before the record is set, so that it describes as many cells as the
    // row then has.
    for (int32_t J = 1; J < Columns; ++J) TmInsertEmptyCell(Doc, Z + 1, A);
    Doc.SetRowFormat(R.Row, TableStart, B);
    // Pieces from the last: each takes the tail of the cell it is cut from.
    std::vector<int32_t> Prefix(size_t(Columns) + 1, 0);
    // Prefix[J] is the number of paragraphs belonging to the pieces before J: sizes 2, 2, 1 would
    // give 0, 2, 4, 5.
    for (int32_t J = 0; J < Columns; ++J) Prefix[size_t(J) + 1] = Prefix[size_t(J)] + SplitPieceSize(N, Columns, J);
    for (int32_t J = Columns - 1; J >= 1; --J) {
        Rows = TableRowParsOf(Doc, TableStart);
        const auto [CA, CZ] = Rows[size_t(Row)].Cells[size_t(Cell)];
        const int32_t M = CZ - CA + 1;
        // Takes no more than leaves the earlier pieces their share. When there are too few
        // paragraphs to go round, the piece stays the empty cell inserted above, and the first
        // cell keeps at least one paragraph.
        const int32_t Take = std::min(SplitPieceSize(N, Columns, J), M - Prefix[size_t(J)]);
        if (Take <= 0 || M - Take < 1) continue;
        const int32_t TargetPar = Rows[size_t(Row)].Cells[size_t(Cell + J)].first;
        // The shortened cell is closed first, then the target's placeholder makes way for the
        // tail, which brings its own cell end. For a cell at 10-14 with Take 1 and the target at
        // 16, paragraph 13 gets the cell end, 16 is deleted and 14 moves in before the new 16. The
        // target lies to the right, so deleting it does not shift CZ.
        TmSetLastCode(Doc, CZ - Take, tcCellEnd);
        TmDeletePars(Doc, TargetPar, TargetPar);
        Doc.MoveParagraphRange(CZ - Take + 1, CZ, TargetPar);
    }
}

// Round to the nearest, halves to even.
int32_t TmRound(double V) { return int32_t(std::nearbyint(V)); }

} // namespace

// Counts out of range are clamped, not refused. Each cell is first divided into rows, by adding
// rows or by cutting its existing merge, and then into columns in each row of its span. Cells are
// taken from the last to the first, so the positions still waiting stay valid.
void TDoc::SplitCells(int32_t Columns, int32_t RowsWanted) {
    Columns = std::clamp(Columns, 1, MaxCellsPerRow);
    RowsWanted = std::clamp(RowsWanted, 1, MaxCellsPerRow);
    if (Columns == 1 && RowsWanted == 1) return;
    const int32_t Anchor = HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par;
    if (!IsTablePar(Anchor)) throw Exception("The caret is not in a table.");
    TDocRange Table;
    GetTableRange(Anchor, Table);
    const int32_t TableStart = Table.Start.Par;
    std::vector<TTableRowPars> Rows = TableRowParsOf(*this, TableStart);
    for (const TTableRowPars& R : Rows)
        if (!R.Row || R.Row->Cells.size() != R.Cells.size())
            throw Exception("The table is damaged: a row's cells and its record differ.");
    // The cells to split, each as (row, cell), continuation cells passed over.
    std::vector<std::pair<int32_t, int32_t>> Cells;
    // Covered cells are left out because they are split along with their top cell.
    for (int32_t P : GetSelectedCellStarts()) {
        const int32_t Row = TmRowOf(Rows, P);
        if (Row < 0 || P == Rows[size_t(Row)].End) continue;
        const int32_t C = TmCellOf(Rows[size_t(Row)], P);
        if (C < 0 || TmContinues(Rows[size_t(Row)].Row->Cells[size_t(C)])) continue;
        if (std::find(Cells.begin(), Cells.end(), std::make_pair(Row, C)) == Cells.end()) Cells.emplace_back(Row, C);
    }
    if (Cells.empty()) return;
    // Orders by row, then by cell; the reverse loop below depends on it, since new rows and cells
    // then fall after the entries still to be done.
    std::sort(Cells.begin(), Cells.end());
    // No row may pass 63 cells: refused before anything changes.
    if (Columns > 1) {
        // Rows under a merged cell grow by as much as its own row. Two cells split into three
        // columns add 4 to their row, so a row of 60 would reach 64 and is refused.
        std::map<int32_t, int32_t> Added;
        for (const auto& [Row, C] : Cells) {
            Added[Row] += Columns - 1;
            const std::vector<int32_t> Below = GetMergedCellsBelow(Rows[size_t(Row)].Cells[size_t(C)].first);
            for (size_t J = 0; J < Below.size(); ++J) Added[Row + 1 + int32_t(J)] += Columns - 1;
        }
        for (const auto& [Row, More] : Added)
            if (Row < int32_t(Rows.size()) && int32_t(Rows[size_t(Row)].Row->Cells.size()) + More > MaxCellsPerRow)
                throw Exception(TooManyColumnsMessage);
    }
    int32_t FirstCellPar = -1;
    // The pieces of each split cell in its own row, kept by row object so that
    // rows added below and cells split to their left do not lose them.
    struct TPieces {
        TTableRow* Row;
        int32_t Cell;
        int32_t Count;
    };
    std::vector<TPieces> Pieces;
    auto SplitColumnsAt = [&](int32_t R, int32_t C) {
        // The row object is fetched before the split because it identifies the row even after row
        // numbers change. Pieces recorded earlier to the right of C then move along by the cells
        // added.
        TTableRow* Record = TableRowParsOf(*this, TableStart)[size_t(R)].Row;
        TmSplitColumns(*this, TableStart, R, C, Columns);
        for (TPieces& P : Pieces)
            if (P.Row == Record && P.Cell > C) P.Cell += Columns - 1;
    };
    {
        TStateSwitchGuard Hold(*this, dsHoldTableNormalize, true);
        TStateSwitchGuard Structural(*this, dsNoTableChecks, true);
        for (auto It = Cells.rbegin(); It != Cells.rend(); ++It) {
            const int32_t Row = It->first;
            int32_t Cell = It->second;
            Rows = TableRowParsOf(*this, TableStart);
            // Kept from before the split: it finds the cell in the rows below, and the first
            // piece's own right edge changes once columns are cut.
            const int32_t Edge = Rows[size_t(Row)].Row->Cells[size_t(Cell)].RightEdge;
            int32_t SpanRows = int32_t(GetMergedCellsBelow(Rows[size_t(Row)].Cells[size_t(Cell)].first).size());
            if (RowsWanted > 1) {
                const auto [A, Z] = Rows[size_t(Row)].Cells[size_t(Cell)];
                const int32_t N = Z - A + 1;
                const int32_t F = SplitPieceSize(N, RowsWanted, 0);
                const int32_t S = SpanRows;
                if (S < RowsWanted - 1) {
                    // New rows in the gaps after the cell's row and after each covered row.
                    const int32_t Missing = RowsWanted - 1 - S;
                    for (int32_t Gap = S; Gap >= 0; --Gap) {
                        const int32_t Count = Missing / (S + 1) + (Gap < Missing % (S + 1) ? 1 : 0);
                        for (int32_t K = 0; K < Count; ++K) {
                            Rows = TableRowParsOf(*this, TableStart);
                            const int32_t Above = Row + Gap;
                            TTableRow* AboveRow = Rows[size_t(Above)].Row;
                            TTableInsertMarker M;
                            M.Kind = imRow;
                            M.TablePar = TableStart;
                            M.Row = AboveRow;
                            M.RowHit = size_t(Above) + 1 < Rows.size() ? Rows[size_t(Above) + 1].Row : nullptr;
                            InsertTableRowAtMarker(*this, M);
                            Rows = TableRowParsOf(*this, TableStart);
                            TTableRow* NewRow = Rows[size_t(Above) + 1].Row;
                            // Both formats start from the row above, so their cells correspond by
                            // index. In the new row just the cell at Edge stands alone and the
                            // others are covered; above, unmerged neighbours become merge tops.
                            // The neighbours thus reach over the new row and only the split cell
                            // looks divided.
                            TRowFormatBlock NB = RowFormatOf(*AboveRow);
                            TRowFormatBlock AB = NB;
                            for (size_t C = 0; C < NB.Cells.size(); ++C) {
                                const bool Matches = WithinTolerance(NB.Cells[C].RightEdge, Edge);
                                NB.Cells[C].Merged = Matches ? 0 : 1;
                                NB.Cells[C].FirstMerged = 0;
                                if (!Matches && !AB.Cells[C].Merged) AB.Cells[C].Merged = AB.Cells[C].FirstMerged = 1;
                            }
                            SetRowFormat(NewRow, TableStart, NB);
                            SetRowFormat(AboveRow, TableStart, AB);
                        }
                    }
                    // Added and covered rows now count alike, giving each further piece a row of
                    // its own.
                    SpanRows = RowsWanted - 1;
                }
                // Which rows below take which piece.
                std::vector<int32_t> Receiver(size_t(RowsWanted), -1);   // piece -> row
                if (RowsWanted - 1 >= SpanRows) {
                    for (int32_t P = 1; P < RowsWanted; ++P) Receiver[size_t(P)] = Row + P;
                } else {
                    // More rows than pieces: row K belongs near piece K * D, and if the next row
                    // rounds to the same piece and is at least as close, that one gets it. For 3
                    // pieces over 5 rows D is 0.6: row 1 gives way to row 2 (0.4 off against 0.2),
                    // and row 3 takes piece 2, so the pieces start at rows 0, 2 and 3.
                    const double D = double(RowsWanted) / double(SpanRows + 1);
                    int32_t Next = 1;
                    for (int32_t K = 1; K <= SpanRows && Next <= RowsWanted - 1; ++K) {
                        const int32_t RK = TmRound(K * D), RK1 = TmRound((K + 1) * D);
                        const bool Later = RK1 <= RK && std::fabs(RK - K * D) >= std::fabs(RK1 - (K + 1) * D);
                        if (RK == Next && !Later) Receiver[size_t(Next++)] = Row + K;
                    }
                }
                // Each receiving row's matching cell starts a merge of its own and
                // takes its piece, from the last piece up.
                std::vector<int32_t> Prefix(size_t(RowsWanted) + 1, 0);
                for (int32_t P = 0; P < RowsWanted; ++P) Prefix[size_t(P) + 1] = Prefix[size_t(P)] + SplitPieceSize(N, RowsWanted, P);
                for (int32_t P = RowsWanted - 1; P >= 1; --P) {
                    const int32_t Target = Receiver[size_t(P)];
                    if (Target < 0) continue;
                    Rows = TableRowParsOf(*this, TableStart);
                    if (Target >= int32_t(Rows.size())) continue;
                    const int32_t TC = TmCellAtEdge(*Rows[size_t(Target)].Row, Edge);
                    if (TC < 0) continue;
                    TRowFormatBlock TB = RowFormatOf(*Rows[size_t(Target)].Row);
                    // Marking the cell as a merge top cuts the old merge here; covered cells
                    // beneath it now belong to this one. That happens even when there are no
                    // paragraphs left to hand over.
                    TB.Cells[size_t(TC)].Merged = TB.Cells[size_t(TC)].FirstMerged = 1;
                    SetRowFormat(Rows[size_t(Target)].Row, TableStart, TB);
                    const auto [CA, CZ] = Rows[size_t(Row)].Cells[size_t(Cell)];
                    const int32_t M = CZ - CA + 1;
                    const int32_t Take = std::min(SplitPieceSize(N, RowsWanted, P), M - Prefix[size_t(P)]);
                    // Stops taking once the first cell is down to its own share, and never empties
                    // it; the target then keeps the contents it has.
                    if (M <= F || Take <= 0 || M - Take < 1) continue;
                    const auto [TA, TZ] = Rows[size_t(Target)].Cells[size_t(TC)];
                    TmSetLastCode(*this, CZ - Take, tcCellEnd);
                    TmDeletePars(*this, TA, TZ);
                    MoveParagraphRange(CZ - Take + 1, CZ, TA);
                }
            }
            // Columns, for the cell and every cell of its span below.
            if (Columns > 1) {
                // Lower rows first, so the cell's own row and its paragraph numbers stay put until
                // its turn. A row with no cell ending at Edge is passed over.
                for (int32_t R = Row + SpanRows; R >= Row; --R) {
                    Rows = TableRowParsOf(*this, TableStart);
                    if (R >= int32_t(Rows.size())) continue;
                    const int32_t C = R == Row ? Cell : TmCellAtEdge(*Rows[size_t(R)].Row, Edge);
                    if (C < 0) continue;
                    SplitColumnsAt(R, C);
                }
            }
            Rows = TableRowParsOf(*this, TableStart);
            // Overwritten on each pass; since the cells run from last to first, the final value is
            // that of the first one.
            FirstCellPar = Rows[size_t(Row)].Cells[size_t(Cell)].first;
            Pieces.push_back(TPieces{Rows[size_t(Row)].Row, Cell, Columns});
        }
    }
    // A true result ends the work with the caret at TableStart and no selection, as the rows are
    // not looked up again.
    const bool Deleted = NormalizeTable(TableStart);
    TPostActions& Post = CurrentPostActions();
    Post.SelectionAfter->Clear();
    ClearSelection(0);
    if (!Deleted && FirstCellPar >= 0 && FirstCellPar < ParCount()) MakePos(FirstCellPar, 0, Post.CaretAfter);
    else MakePos(TableStart, 0, Post.CaretAfter);
    if (Deleted) return;
    // The pieces of every split cell become the selection, first cell first.
    Rows = TableRowParsOf(*this, TableStart);
    std::vector<TDocRange> Ranges;
    for (auto It = Pieces.rbegin(); It != Pieces.rend(); ++It) {
        // Looked up by row object, because rows may have been added since the piece was recorded.
        // A row that is gone, or has too few cells after normalizing, is left out of the
        // selection.
        const auto R = std::find_if(Rows.begin(), Rows.end(), [&](const TTableRowPars& X) { return X.Row == It->Row; });
        if (R == Rows.end() || It->Cell < 0 || size_t(It->Cell + It->Count) > R->Cells.size()) continue;
        const int32_t A = R->Cells[size_t(It->Cell)].first, Z = R->Cells[size_t(It->Cell + It->Count - 1)].second;
        Ranges.push_back(TDocRange{TDocPos{A, 0}, TDocPos{Z, ParLength(Z)}});
    }
    if (Ranges.empty()) return;
    Post.SelectionAfter->SetRangeCount(int32_t(Ranges.size()));
    for (size_t I = 0; I < Ranges.size(); ++I) *Post.SelectionAfter->GetRange(int32_t(I)) = Ranges[I];
    Post.SelectionAfter->Normalize();
    MakePos(Ranges.front().Start.Par, 0, Post.CaretAfter);
}

} // namespace qv
