// Columns and cells: columns inserted left or right of the selection (kinds 73
// and 74), cells inserted that push the others right or down (kind 75), and
// cells, columns, rows or whole tables deleted (kind 67). Rows never pass 63
// cells: an insertion that would is refused before anything changes.
#include "document/TableCells.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/RowFormats.h"
#include "document/TableInsert.h"
#include "document/TableRow.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Exception.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <vector>

namespace qv {

namespace {

// Both ends count, so the row-end paragraph at End belongs to its row. The result is an index into
// Rows, or -1 for a paragraph outside these rows.
int32_t TcRowOf(const std::vector<TTableRowPars>& Rows, int32_t P) {
    for (size_t I = 0; I < Rows.size(); ++I)
        if (P >= Rows[I].First && P <= Rows[I].End) return int32_t(I);
    return -1;
}

// Gives -1 for a paragraph that lies in no cell of the row, such as its row end. The callers'
// loops from cell A to cell B run zero times when either of them is -1.
int32_t TcCellOf(const TTableRowPars& Row, int32_t P) {
    for (size_t C = 0; C < Row.Cells.size(); ++C)
        if (P >= Row.Cells[C].first && P <= Row.Cells[C].second) return int32_t(C);
    return -1;
}

// Cells store just their right edges, so a left edge is the right edge of the neighbour before,
// and a width is the difference of the two. C may equal the number of cells: the result is then
// the right edge of the row, which InsertColumns uses when it appends.
int32_t TcCellLeft(const TRowFormatBlock& B, size_t C) { return C == 0 ? B.LeftEdge : B.Cells[C - 1].RightEdge; }
int32_t TcCellLeft(const TTableRow& R, size_t C) { return C == 0 ? R.LeftEdge : R.Cells[C - 1].RightEdge; }

// 0 the row's left edge, K + 1 the right edge of cell K; -1 no boundary at X.
int32_t TcBoundaryAt(const TTableRow& Row, int32_t X) {
    if (WithinTolerance(Row.LeftEdge, X)) return 0;
    for (size_t K = 0; K < Row.Cells.size(); ++K)
        if (WithinTolerance(Row.Cells[K].RightEdge, X)) return int32_t(K + 1);
    return -1;
}

// True for a cell below the top one of a vertical merge. Pushing cells down and shifting them up
// both pass over such cells.
bool TcContinues(const TTableCell& C) { return C.Merged && !C.FirstMerged; }

// Rows whose record and cell ends disagree are not reshaped.
void TcCheckRows(const std::vector<TTableRowPars>& Rows) {
    // The code after this check uses one cell index for both the row's record and its paragraph
    // ranges, so the two counts have to agree. The callers check before their first change, and a
    // throw here leaves the document as it was.
    for (const TTableRowPars& R : Rows)
        if (!R.Row || R.Row->Cells.size() != R.Cells.size())
            throw Exception("The table is damaged: a row's cells and its record differ.");
}

// Count empty cell paragraphs with the given formats, in front of paragraph Before.
void TcInsertCellPars(TDoc& Doc, int32_t Before, int32_t Count, const TCharFormat& Chars, const TParFormat& Format) {
    if (Count <= 0) return;
    TMemory Stream;
    // Every round writes a complete cell: the character format, a cell end and the paragraph
    // record. The cells go in at offset 0 of Before, so that paragraph and those after it move
    // down by Count, and paragraph numbers a caller read earlier for them are out of date.
    for (int32_t K = 0; K < Count; ++K) {
        AppendCharFormatItems(Stream, Chars);
        AppendContentItem(Stream, icCellEnd, 0);
        AppendParEndRecord(Stream, Format);
    }
    TDocPos At;
    MakePos(Before, 0, At);
    Doc.InsertStream(Stream, At, Count, Doc.StoryOfPar(Before), 0);
    Doc.SetSwitch(dsKeepCaretFormat, false);
}

// Paragraphs First..Last go whole.
void TcDeletePars(TDoc& Doc, int32_t First, int32_t Last) {
    if (Last < First) return;
    TDocPos A, B;
    MakePos(First, 0, A);
    // The end offset is the full length of Last, which includes its mark, so no empty paragraph
    // stays behind.
    MakePos(Last, Doc.ParLength(Last), B);
    Doc.DeleteFragment(nullptr, A, B, 0);
    // The story keeps its last mark: a table that ended it leaves its row end.
    if (First < Doc.ParCount()) UntableLoneRowEnd(Doc, First);
}

// The selection as row pieces, or the caret's cell.
TPooledFragment TcPiecesOrCaretCell(TDoc& Doc) {
    if (Doc.HasSelection()) return Doc.SplitFragmentAtRows(*Doc.Selection);
    TPooledFragment Out = AcquirePooledFragment();
    TDocRange Cell;
    Doc.GetCellRange(Doc.Caret.Par, Cell);
    Out->SetSingleRange(Cell.Start.Par, Cell.Start.Offset, Cell.End.Par, Cell.End.Offset);
    return Out;
}

// Sets the state both in the document and in the post-edit actions, so the two agree once the edit
// is finished. A CaretPar out of range, such as the -1 of InsertColumns when no row took a column,
// leaves the caret where it is.
void TcClearSelectionAfter(TDoc& Doc, int32_t CaretPar) {
    TPostActions& Post = Doc.CurrentPostActions();
    Post.SelectionAfter->Clear();
    Doc.ClearSelection(0);
    if (CaretPar >= 0 && CaretPar < Doc.ParCount()) {
        MakePos(CaretPar, 0, Post.CaretAfter);
        MakePos(CaretPar, 0, Doc.Caret);
    }
}

// ---- Kind bodies ----------------------------------------------------------------

void TcInsertColumnsLeft(TEditCall& Call) { Call.Doc.InsertColumns(true, nullptr, false); }
void TcInsertColumnsRight(TEditCall& Call) { Call.Doc.InsertColumns(false, nullptr, false); }
void TcInsertCells(TEditCall& Call) {
    // A missing argument counts as false, so the cells are pushed right.
    const void* Down = Call.RawArg(0);
    Call.Doc.InsertCells(Down && *static_cast<const uint8_t*>(Down) != 0);
}
void TcDeleteCells(TEditCall& Call) { Call.Doc.DeleteCells(Call.Arg<int32_t>(0)); }
void TcMergeCells(TEditCall& Call) { Call.Doc.MergeCells(); }
void TcSplitCells(TEditCall& Call) {
    const int32_t* C = static_cast<const int32_t*>(Call.RawArg(0));
    const int32_t* R = static_cast<const int32_t*>(Call.RawArg(1));
    // Each count that is not passed comes from the options on its own, so a caller may give the
    // columns and leave the rows to the stored setting.
    Call.Doc.SplitCells(C ? *C : Options.Internal.SplitCellsCols, R ? *R : Options.Internal.SplitCellsRows);
    // The rows of the pieces get even heights in the same undo step.
    if (EditKindAvailable(68) && Call.Doc.HasTables()) {
        // Kind 68 runs inside the current operation, before the post-edit selection and caret
        // would take effect. They are therefore put in place here first, and the kind is run only
        // if that caret lies in a table.
        TPostActions& Post = Call.Doc.CurrentPostActions();
        Call.Doc.Selection->AssignMemory(*Post.SelectionAfter);
        Call.Doc.Caret = Post.CaretAfter;
        if (Call.Doc.IsTablePar(Call.Doc.Caret.Par)) RunEditKindInOperation(Call.Doc, 68, {nullptr});
    }
}
void TcTableToText(TEditCall& Call) {
    const uint8_t* S = static_cast<const uint8_t*>(Call.RawArg(0));
    Call.Doc.ConvertTableToText(S ? *S : uint8_t(std::clamp(Options.Internal.TableToText_CellSep, 0, 255)));
}
void TcTextToTable(TEditCall& Call) {
    Call.Doc.ConvertTextToTable(Call.Arg<int32_t>(0), Call.Arg<int32_t>(1), Call.Arg<uint8_t>(2));
}

} // namespace

// Turns a row end left without cells into an ordinary paragraph. It acts only on a paragraph that
// consists of the row-end mark alone and is the last of its story. A row end directly before it
// belongs to the previous row, so the mark still counts as lone.
void UntableLoneRowEnd(TDoc& Doc, int32_t P) {
    if (P < 0 || P >= Doc.ParCount()) return;
    const TPar& Par = *Doc.Pars[size_t(P)];
    if (Par.Length() != 1 || Par.CharAt(0) != tcRowEnd) return;
    const int32_t Story = Doc.StoryOfPar(P);
    if (P != Doc.LastParOfStory(Story)) return;
    // A cell before it: the row is whole.
    if (P > Doc.FirstParOfStory(Story) && Doc.IsTablePar(P - 1) && !Doc.IsRowEnd(P - 1)) return;
    // The row end keeps its row in the undo step.
    Doc.ChangeCharCode(P, 0, tcParMark);
    // Every attribute is unset first and then the table level is set to 0, so the format passed on
    // carries the level and nothing else.
    TParFormat F;
    for (int N = 0; N < ParAttrCount; ++N) UnsetParFormatField(F, N);
    SetParFormatField(F, paTableLevel, 0);
    TDocRange Whole;
    RangeFromOffsets(P, 0, P, Doc.ParLength(P), Whole);
    Doc.FormatParagraphs(nullptr, &Whole, F);
}

int32_t SplitPieceSize(int32_t N, int32_t K, int32_t I) {
    if (K <= 0) return std::max(1, N);
    return std::max(1, N / K + (I < N % K ? 1 : 0));
}

// ---------------------------------------------------------------------------
// Insert columns

bool TDoc::InsertColumns(bool Left, const TCompoundFragment* Fragment, bool CheckOnly) {
    // Without a fragment the whole table takes part. InsertCells passes the ranges of one row,
    // which limits the change to that row. With CheckOnly the method stops after step 5, before
    // any change and without the message box.
    const bool Given = Fragment && Fragment->RangeCount() > 0;
    const int32_t Anchor = Given ? Fragment->GetRange(0)->Start.Par
                           : HasSelection() ? Selection->GetRange(0)->Start.Par
                                            : Caret.Par;
    if (!IsTablePar(Anchor)) throw Exception("The caret is not in a table.");
    TDocRange Table;
    const std::vector<TTableRowPars> Rows = TableRowParsOf(*this, Anchor, &Table);
    if (Rows.empty()) throw Exception("The caret is not in a table.");
    TcCheckRows(Rows);
    // 1. The rows: the whole table, or the one row of the given cells.
    std::vector<int32_t> Targets;
    if (Given) {
        const int32_t R = TcRowOf(Rows, Anchor);
        if (R < 0) return false;
        Targets.push_back(R);
    } else {
        for (size_t I = 0; I < Rows.size(); ++I) Targets.push_back(int32_t(I));
    }
    // 2. The work fragment and the row-end case.
    TPooledFragment Work = AcquirePooledFragment();
    if (Given) Work->AssignMemory(*Fragment);
    else Work = TcPiecesOrCaretCell(*this);
    // With nothing usable selected, or a selection that begins at a row end, one column is
    // appended at the end of the rows. X then has no meaning, and the row's cell count takes the
    // place of a matched boundary.
    const bool RowEnd = IsFragmentEmpty(Work.get()) || IsRowEnd(Work->GetRange(0)->Start.Par);
    // 3. How many columns and where.
    int32_t K = 1, X = 0;
    if (!RowEnd) {
        const int32_t FirstRow = TcRowOf(Rows, Work->GetRange(0)->Start.Par);
        if (FirstRow < 0) return false;
        const TTableRowPars& Row = Rows[size_t(FirstRow)];
        std::vector<int32_t> Cells;
        if (FragmentIsWholeCells(*Work)) {
            for (int32_t I = 0; I < Work->RangeCount(); ++I) {
                const TDocRange& R = *Work->GetRange(I);
                // Columns are counted in the first selected row alone: a block of 3 columns by 4
                // rows inserts 3 columns and not 12.
                if (TcRowOf(Rows, R.Start.Par) != FirstRow) continue;
                const int32_t A = TcCellOf(Row, R.Start.Par), B = TcCellOf(Row, R.End.Par);
                for (int32_t C = A; C >= 0 && C <= B; ++C)
                    if (std::find(Cells.begin(), Cells.end(), C) == Cells.end()) Cells.push_back(C);
            }
            K = std::max<int32_t>(1, int32_t(Cells.size()));
        }
        // A selection inside one cell counts as that cell.
        if (Cells.empty()) Cells.push_back(std::max(0, TcCellOf(Row, Work->GetRange(0)->Start.Par)));
        // After sorting, the outermost cells stand at the front and back. X is the left edge of
        // the first or the right edge of the last, and the other rows are matched by this
        // coordinate, since their cell indexes may differ.
        std::sort(Cells.begin(), Cells.end());
        X = Left ? TcCellLeft(*Row.Row, size_t(Cells.front())) : Row.Row->Cells[size_t(Cells.back())].RightEdge;
    }
    // 4. The width of a new column.
    auto Receiving = [&](const TTableRow& Row, int32_t& Boundary) {
        // Decides whether a row takes the new columns; steps 4, 5 and 6 share it so that they
        // agree on the rows. Inserting left needs a cell to the right of the boundary, inserting
        // right needs one to the left. In a row of 3 cells, boundary 3 is the row's right edge: it
        // works for right but not for left. A row without an edge at X is left as it is.
        Boundary = RowEnd ? int32_t(Row.Cells.size()) : TcBoundaryAt(Row, X);
        if (RowEnd) return !Row.Cells.empty();
        if (Boundary < 0) return false;
        return Left ? Boundary < int32_t(Row.Cells.size()) : Boundary >= 1;
    };
    // The narrowest neighbouring cell among the receiving rows sets the width. INT_MAX surviving
    // the loop means there was none, as in the row-end case, and the last cell of the first row is
    // used, or 1440 if that row has no cells.
    int32_t W = INT_MAX;
    if (!RowEnd)
        for (int32_t I : Targets) {
            const TTableRow& Row = *Rows[size_t(I)].Row;
            int32_t B;
            if (!Receiving(Row, B)) continue;
            const size_t C = size_t(Left ? B : B - 1);
            W = std::min(W, Row.Cells[C].RightEdge - TcCellLeft(Row, C));
        }
    if (W == INT_MAX) {
        const TTableRow& First = *Rows.front().Row;
        W = First.Cells.empty() ? 1440 : First.Cells.back().RightEdge - TcCellLeft(First, First.Cells.size() - 1);
    }
    // Edges that coincide would give a width of 0, so a new column is at least 1 wide.
    W = std::max(W, 1);
    // 5. The limit of 63 cells.
    for (int32_t I : Targets) {
        // Only rows that would receive cells can refuse. With the limit of 63, a row of 61 cells
        // takes 2 more but not 3. The loop finishes before the first edit, so a refusal leaves no
        // row half done.
        const TTableRow& Row = *Rows[size_t(I)].Row;
        int32_t B;
        if ((RowEnd || Receiving(Row, B)) && int32_t(Row.Cells.size()) + K > MaxCellsPerRow) {
            if (!CheckOnly) ShowInfoBox(TooManyColumnsMessage);
            return false;
        }
    }
    if (CheckOnly) return true;
    // 6. Cells and records, from the last row up.
    TRowFormatRequest Request;
    Request.TablePar = Table.Start.Par;
    int32_t CaretPar = -1;
    {
        // Until FormatRows runs at the end of this block, the changed rows hold more cell
        // paragraphs than their records describe. Normalizing and table checks are held off for
        // that time.
        TStateSwitchGuard Hold(*this, dsHoldTableNormalize, true);
        TStateSwitchGuard Structural(*this, dsNoTableChecks, true);
        // Going upward keeps the paragraph numbers in Rows valid: an insertion moves only what
        // comes after it, and those rows are already done.
        for (auto It = Targets.rbegin(); It != Targets.rend(); ++It) {
            const TTableRowPars& R = Rows[size_t(*It)];
            const TTableRow& Row = *R.Row;
            int32_t B;
            if (!Receiving(Row, B)) continue;
            const int32_t Count = int32_t(Row.Cells.size());
            const int32_t Ins = RowEnd ? Count : B;
            // The new cells copy this neighbour: the cell right of the boundary when inserting
            // left, the one left of it when inserting right, and the last cell at a row end. Its
            // formats are read before the insertion, which can move its paragraphs.
            const int32_t Template = RowEnd ? Count - 1 : Left ? B : B - 1;
            const int32_t ModelPar = R.Cells[size_t(Template)].second;
            const TCharFormat Chars = GetParCharFormat(ModelPar, std::max(0, ParLength(ModelPar) - 1));
            const TParFormat Format = Pars[size_t(ModelPar)]->ParFormat;
            // Past the last cell, the new paragraphs go in front of the row-end paragraph, which
            // has to stay last in its row.
            const int32_t Before = Ins < Count ? R.Cells[size_t(Ins)].first : R.End;
            TcInsertCellPars(*this, Before, K, Chars, Format);
            TRowFormatBlock Block = RowFormatOf(Row);
            const TTableCell Model = Block.Cells[size_t(Template)];
            const int32_t LeftBoundary = TcCellLeft(Block, size_t(Ins));
            for (size_t C = size_t(Ins); C < Block.Cells.size(); ++C) Block.Cells[C].RightEdge += K * W;
            // Inserting from the last column to the first at the same index leaves them in order.
            // With a boundary at 1000, K = 2 and W = 500, the cell ending at 2000 goes in first
            // and the one ending at 1500 in front of it; an old cell that ended at 1800 now ends
            // at 2800.
            for (int32_t J = K - 1; J >= 0; --J) {
                TTableCell New = Model;
                New.RightEdge = LeftBoundary + (J + 1) * W;
                Block.Cells.insert(Block.Cells.begin() + Ins, New);
            }
            Request.Rows.push_back(R.Row);
            Request.NewBlocks.push_back(std::move(Block));
            // The loop ends with the topmost receiving row, so the caret lands in the first new
            // cell there. Insertions further down do not move that paragraph.
            CaretPar = Before;
        }
        if (!Request.Rows.empty()) FormatRows(Request);
    }
    // 7. One repair at the end.
    if (!Request.Rows.empty()) NormalizeTable(Table.Start.Par);
    TcClearSelectionAfter(*this, CaretPar);
    return true;
}

bool TDoc::CanInsertColumnAtHandle() {
    if (TableCanTakeColumn(*this, ActiveInsertMarker.TablePar)) return true;
    ShowInfoBox(TooManyColumnsMessage);
    return false;
}

// ---------------------------------------------------------------------------
// Insert cells

void TDoc::InsertCells(bool Down) {
    const int32_t Anchor = HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par;
    if (!IsTablePar(Anchor)) throw Exception("The caret is not in a table.");
    TDocRange Table;
    GetTableRange(Anchor, Table);
    const int32_t TableStart = Table.Start.Par;
    // In a row context the cells are pushed right even when Down was asked for.
    if (!Down || IsTableRowContext()) {
        // Cells pushed right: per row, new cells left of the row's first selected cell.
        TPooledFragment Pieces = TcPiecesOrCaretCell(*this);
        // If splitting leaves no pieces although there is a selection, the selection itself is
        // grouped by rows.
        const TCompoundFragment& From = IsFragmentEmpty(Pieces.get()) && HasSelection() ? *Selection : *Pieces;
        std::vector<std::pair<int32_t, TPooledFragment>> Groups;   // row start, its ranges
        for (int32_t I = 0; I < From.RangeCount(); ++I) {
            const TDocRange& R = *From.GetRange(I);
            TDocRange Row;
            GetRowRange(R.Start.Par, Row);
            // A range joins the last group only, so ranges of one row have to follow each other,
            // as they do in document order.
            if (Groups.empty() || Groups.back().first != Row.Start.Par) {
                TPooledFragment G = AcquirePooledFragment();
                G->SetRangeCount(0);
                Groups.emplace_back(Row.Start.Par, std::move(G));
            }
            Groups.back().second->InsertRange(Groups.back().second->RangeCount(), R);
        }
        // All rows are checked before the first one changes, so one full row refuses the whole
        // command instead of leaving some rows shifted.
        for (auto& G : Groups)
            if (!InsertColumns(true, G.second.get(), true)) {
                ShowInfoBox(TooManyColumnsMessage);
                return;
            }
        {
            TStateSwitchGuard Hold(*this, dsHoldTableNormalize, true);
            // The groups hold paragraph numbers from before the edit, so the lowest row goes
            // first. The NormalizeTable calls inside InsertColumns fall under the switch held
            // here; the call after this block does the repair once for the whole table.
            for (auto It = Groups.rbegin(); It != Groups.rend(); ++It) InsertColumns(true, It->second.get(), false);
        }
        NormalizeTable(TableStart);
        return;
    }
    // Cells pushed down.
    std::vector<TTableRowPars> Rows = TableRowParsOf(*this, TableStart);
    TcCheckRows(Rows);
    TPooledFragment Pieces = TcPiecesOrCaretCell(*this);
    if (IsFragmentEmpty(Pieces.get())) return;
    SplitFragmentAtCells(*Pieces);
    std::vector<std::pair<int32_t, int32_t>> Selected;   // row, cell
    for (int32_t I = 0; I < Pieces->RangeCount(); ++I) {
        const TDocRange& R = *Pieces->GetRange(I);
        const int32_t Row = TcRowOf(Rows, R.Start.Par);
        if (Row < 0) continue;
        const int32_t A = TcCellOf(Rows[size_t(Row)], R.Start.Par), B = TcCellOf(Rows[size_t(Row)], R.End.Par);
        for (int32_t C = A; C >= 0 && C <= B; ++C) {
            // The lower cells of a vertical merge do not count as selected; the pair test below
            // keeps a cell from being listed twice when ranges touch it more than once.
            if (TcContinues(Rows[size_t(Row)].Row->Cells[size_t(C)])) continue;
            if (std::find(Selected.begin(), Selected.end(), std::make_pair(Row, C)) == Selected.end())
                Selected.emplace_back(Row, C);
        }
    }
    if (Selected.empty()) return;
    std::vector<int32_t> DistinctRows;
    for (const auto& S : Selected)
        if (std::find(DistinctRows.begin(), DistinctRows.end(), S.first) == DistinctRows.end())
            DistinctRows.push_back(S.first);
    // The number of selected rows is the distance of the shift. Cells selected in rows 1 and 2
    // give N = 2: two rows are added at the end and two passes run, each moving content by one
    // step.
    const int32_t N = int32_t(DistinctRows.size());
    const int32_t FirstSelectedRow = *std::min_element(DistinctRows.begin(), DistinctRows.end());
    std::vector<std::vector<uint8_t>> Marks;
    {
        TStateSwitchGuard Hold(*this, dsHoldTableNormalize, true);
        TStateSwitchGuard Structural(*this, dsNoTableChecks, true);
        // 2. N new rows at the end, copies of the last row.
        for (int32_t I = 0; I < N; ++I) {
            // Read again in every round because the marker needs the record of the row that is
            // last now, including one added the round before.
            Rows = TableRowParsOf(*this, TableStart);
            TTableInsertMarker M;
            M.Kind = imRow;
            M.TablePar = TableStart;
            M.Row = Rows.back().Row;
            M.RowHit = nullptr;
            InsertTableRowAtMarker(*this, M);
        }
        Rows = TableRowParsOf(*this, TableStart);
        // Row count before the additions. Rows from this index on are the new ones, and their
        // cells start with mark 2 because they are free to take content.
        const int32_t Old = int32_t(Rows.size()) - N;
        std::vector<TRowFormatBlock> Blocks;
        // Working copies of the row formats. The passes change these along with the text, and a
        // single FormatRows at the end writes them back.
        for (const TTableRowPars& R : Rows) Blocks.push_back(RowFormatOf(*R.Row));
        // 3. Marks: 1 selected, 2 an empty cell that can take content, 3 moved in
        // this pass, 4 selected but cannot move.
        for (size_t R = 0; R < Rows.size(); ++R)
            Marks.emplace_back(Blocks[R].Cells.size(), uint8_t(int32_t(R) >= Old ? 2 : 0));
        for (const auto& S : Selected) Marks[size_t(S.first)][size_t(S.second)] = 1;
        auto CellLeft = [&](size_t R, size_t C) { return TcCellLeft(Blocks[R], C); };
        // Moves the content of cell (R1, C1) into the empty cell (R2, C2) below it;
        // the upper cell is left with one empty paragraph.
        auto MoveDown = [&](int32_t R1, int32_t C1, int32_t R2, int32_t C2) {
            // Paragraph numbers change with every move, so the ranges are read anew. With the
            // upper cell at 5..6 and the lower at 9..9, paragraph 9 is deleted, 5..6 move to where
            // it stood, and an empty cell goes in at 5. The upper cell is then 5..5 and the lower
            // 8..9. The formats for the empty cell are taken first, while the content is still
            // there.
            std::vector<TTableRowPars> Now = TableRowParsOf(*this, TableStart);
            const auto [UA, UB] = Now[size_t(R1)].Cells[size_t(C1)];
            const auto [LA, LB] = Now[size_t(R2)].Cells[size_t(C2)];
            const TCharFormat Chars = GetParCharFormat(UA, 0);
            const TParFormat Format = Pars[size_t(UA)]->ParFormat;
            TcDeletePars(*this, LA, LB);
            MoveParagraphRange(UA, UB, LA);
            TcInsertCellPars(*this, UA, 1, Chars, Format);
        };
        // 4. N passes.
        for (int32_t Pass = 0; Pass < N; ++Pass) {
            // Mark 3 protects content for one pass. Clearing it lets the same content move again
            // in the next pass, while mark 4 stays and keeps a blocked cell out of the later
            // passes.
            for (auto& Row : Marks)
                for (uint8_t& M : Row)
                    if (M == 3) M = 0;
            // Rows are visited from the bottom up, so a selected cell that moves one row down is
            // not met again in the same pass.
            for (int32_t R = int32_t(Blocks.size()) - 1; R >= 0; --R) {
                for (int32_t C = int32_t(Blocks[size_t(R)].Cells.size()) - 1; C >= 0; --C) {
                    if (Marks[size_t(R)][size_t(C)] != 1) continue;
                    const int32_t L = CellLeft(size_t(R), size_t(C)), Rt = Blocks[size_t(R)].Cells[size_t(C)].RightEdge;
                    std::vector<std::pair<int32_t, int32_t>> Chain{{R, C}};
                    bool Ended = false, Stuck = false;
                    for (int32_t Below = R + 1; Below < int32_t(Blocks.size()) && !Ended && !Stuck; ++Below) {
                        TRowFormatBlock& B = Blocks[size_t(Below)];
                        std::vector<uint8_t>& BM = Marks[size_t(Below)];
                        int32_t Start = 0;
                        for (int32_t J = 0; J < int32_t(BM.size()); ++J)
                            if (BM[size_t(J)] == 1 || BM[size_t(J)] == 3 || BM[size_t(J)] == 4) Start = J + 1;
                        int32_t Match = -1, LeftOf = -1;
                        for (int32_t J = Start; J < int32_t(B.Cells.size()) && Match < 0; ++J) {
                            const int32_t JL = TcCellLeft(B, size_t(J)), JR = B.Cells[size_t(J)].RightEdge;
                            // A lower cell matches if it shares the left or right edge within
                            // tolerance, spans the whole width, or has an edge strictly inside it.
                            // For a cell from 1000 to 2000, one from 500 to 1500 matches by its
                            // right edge, and one from 0 to 900 is merely remembered as lying to
                            // the left.
                            if (WithinTolerance(JL, L) || WithinTolerance(JR, Rt) || (JL < L && JR > Rt) ||
                                (JL > L && JL < Rt) || (JR > L && JR < Rt))
                                Match = J;
                            else if (JR < L)
                                LeftOf = J;
                        }
                        if (Match < 0 && Start < int32_t(B.Cells.size())) Match = LeftOf >= 0 ? LeftOf : Start;
                        if (Match < 0) {
                            // No cell left to search: the row gets one at its end.
                            if (B.Cells.empty() || int32_t(B.Cells.size()) > MaxCellsPerRow - 1) {
                                Stuck = true;
                                break;
                            }
                            std::vector<TTableRowPars> Now = TableRowParsOf(*this, TableStart);
                            const int32_t Model = Now[size_t(Below)].Cells.back().first;
                            TcInsertCellPars(*this, Now[size_t(Below)].End, 1, GetParCharFormat(Model, 0),
                                             Pars[size_t(Model)]->ParFormat);
                            TTableCell New = B.Cells.back();
                            // The added cell is as wide as the one before it: after a last cell
                            // from 1000 to 1500 it ends at 2000. The merge flags copied with it
                            // are cleared, since the new cell is part of no merge.
                            New.RightEdge += B.Cells.back().RightEdge - TcCellLeft(B, B.Cells.size() - 1);
                            New.Merged = New.FirstMerged = 0;
                            B.Cells.push_back(New);
                            BM.push_back(2);
                            Match = int32_t(B.Cells.size()) - 1;
                        }
                        // A continued merge cell is not added to the chain, and the search goes on
                        // in the next row, so content moves past the merge.
                        if (TcContinues(B.Cells[size_t(Match)])) continue;
                        Chain.emplace_back(Below, Match);
                        // The first free cell ends the chain. Its paragraphs can be dropped by
                        // MoveDown because they hold no content.
                        Ended = BM[size_t(Match)] == 2;
                    }
                    if (Stuck || !Ended) {
                        Marks[size_t(R)][size_t(C)] = 4;
                        continue;
                    }
                    // 5. Every cell of the chain moves one cell down, from the bottom.
                    for (size_t J = Chain.size() - 1; J > 0; --J) {
                        const auto [UR, UC] = Chain[J - 1];
                        const auto [DR, DC] = Chain[J];
                        TTableCell& Lower = Blocks[size_t(DR)].Cells[size_t(DC)];
                        // The cell's format travels with its content, but the right edge stays
                        // with the row, so the widths of the columns below do not change.
                        const int32_t Keep = Lower.RightEdge;
                        Lower = Blocks[size_t(UR)].Cells[size_t(UC)];
                        Lower.RightEdge = Keep;
                        // The selected mark moves down with its content, so the next pass starts
                        // from the new place. Other content gets 3, and the cell left above
                        // becomes free with mark 2.
                        Marks[size_t(DR)][size_t(DC)] = Marks[size_t(UR)][size_t(UC)] == 1 ? 1 : 3;
                        MoveDown(UR, UC, DR, DC);
                        Marks[size_t(UR)][size_t(UC)] = 2;
                    }
                }
            }
        }
        TRowFormatRequest Request;
        Request.TablePar = TableStart;
        // The edits moved paragraphs and added cells, so the row records are fetched again and
        // paired with the blocks by row index.
        Rows = TableRowParsOf(*this, TableStart);
        for (size_t R = 0; R < Rows.size() && R < Blocks.size(); ++R) {
            Request.Rows.push_back(Rows[R].Row);
            Request.NewBlocks.push_back(Blocks[R]);
        }
        FormatRows(Request);
    }
    NormalizeTable(TableStart);
    // 6. The new selection: the emptied cells of the rows that took the shift.
    Rows = TableRowParsOf(*this, TableStart);
    TPostActions& Post = CurrentPostActions();
    Post.SelectionAfter->SetRangeCount(0);
    // Looks at the N rows from the first selected one on: with N = 2 and a first row 1, these are
    // rows 1 and 2. Normalizing may have changed the table, so both the rows and the marks limit
    // the loops.
    for (int32_t R = FirstSelectedRow; R < FirstSelectedRow + N && R < int32_t(Rows.size()) && size_t(R) < Marks.size(); ++R)
        for (size_t C = 0; C < Rows[size_t(R)].Cells.size() && C < Marks[size_t(R)].size(); ++C) {
            if (Marks[size_t(R)][C] != 2) continue;
            const auto [A, B] = Rows[size_t(R)].Cells[C];
            TDocRange Cell;
            RangeFromOffsets(A, 0, B, ParLength(B), Cell);
            Post.SelectionAfter->InsertRange(Post.SelectionAfter->RangeCount(), Cell);
        }
    if (Post.SelectionAfter->RangeCount() == 0) {
        // No cell was emptied, for example because the chains were blocked, so no selection is
        // kept.
        Post.SelectionAfter->Clear();
    } else {
        Post.CaretAfter = Post.SelectionAfter->GetRange(0)->Start;
    }
}

// ---------------------------------------------------------------------------
// Delete cells

void TDoc::DeleteCells(int32_t Mode) {
    // Mode 0 shifts the cells below up, 1 shifts the cells on the right to the left, 2 deletes
    // whole rows and 3 the whole table.
    if (Mode < 0 || Mode > 3) throw Exception("Unknown way of deleting cells.");
    const int32_t Anchor = HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par;
    if (!IsTablePar(Anchor)) throw Exception("The caret is not in a table.");
    TDocRange Table;
    GetTableRange(Anchor, Table);
    const int32_t TableStart = Table.Start.Par;
    int32_t CaretPar = TableStart;
    {
        TStateSwitchGuard Hold(*this, dsHoldTableNormalize, true);
        TStateSwitchGuard Structural(*this, dsNoTableChecks, true);
        if (Mode == 3) {
            TcDeletePars(*this, Table.Start.Par, Table.End.Par);
            // The table is gone, so this way out skips the normalizing at the end. If the table
            // was the last thing in the document, the caret is put into the last paragraph that
            // remains.
            TcClearSelectionAfter(*this, std::min(TableStart, ParCount() - 1));
            return;
        }
        std::vector<TTableRowPars> Rows = TableRowParsOf(*this, TableStart);
        TcCheckRows(Rows);
        TPooledFragment Pieces = TcPiecesOrCaretCell(*this);
        if (Mode == 2) {
            std::vector<int32_t> Doomed;
            const TCompoundFragment& From = IsFragmentEmpty(Pieces.get()) && HasSelection() ? *Selection : *Pieces;
            for (int32_t I = 0; I < From.RangeCount(); ++I) {
                const int32_t R = TcRowOf(Rows, From.GetRange(I)->Start.Par);
                if (R >= 0 && std::find(Doomed.begin(), Doomed.end(), R) == Doomed.end()) Doomed.push_back(R);
            }
            std::sort(Doomed.begin(), Doomed.end());
            // The lowest row goes first, so the First and End read before the loop still hold for
            // the rows above.
            for (auto It = Doomed.rbegin(); It != Doomed.rend(); ++It)
                TcDeletePars(*this, Rows[size_t(*It)].First, Rows[size_t(*It)].End);
            // After the deletion, this number belongs to whatever followed the topmost deleted
            // row; the last line of the method limits it to the paragraphs that exist.
            if (!Doomed.empty()) CaretPar = Rows[size_t(Doomed.front())].First;
        } else {
            if (IsFragmentEmpty(Pieces.get())) return;
            SplitFragmentAtCells(*Pieces);
            std::map<int32_t, std::vector<int32_t>> Cells;   // row -> cells
            auto Add = [&Cells](int32_t R, int32_t C) {
                std::vector<int32_t>& V = Cells[R];
                if (std::find(V.begin(), V.end(), C) == V.end()) V.push_back(C);
            };
            for (int32_t I = 0; I < Pieces->RangeCount(); ++I) {
                const TDocRange& R = *Pieces->GetRange(I);
                const int32_t Row = TcRowOf(Rows, R.Start.Par);
                if (Row < 0) continue;
                const int32_t A = TcCellOf(Rows[size_t(Row)], R.Start.Par), B = TcCellOf(Rows[size_t(Row)], R.End.Par);
                for (int32_t C = A; C >= 0 && C <= B; ++C) {
                    Add(Row, C);
                    // Shifting left takes a merge with it whole.
                    if (Mode == 1 && Rows[size_t(Row)].Row->Cells[size_t(C)].FirstMerged) {
                        const std::vector<int32_t> Below = GetMergedCellsBelow(Rows[size_t(Row)].Cells[size_t(C)].first);
                        // Entry J of the list is a cell index in the row J + 1 below the top of
                        // the merge. Add drops repeats, so a merge reached twice is not deleted
                        // twice.
                        for (size_t J = 0; J < Below.size(); ++J) Add(Row + 1 + int32_t(J), Below[J]);
                    }
                }
            }
            struct TItem {
                int32_t Row, Cell, First;
                bool WholeRow;
            };
            std::vector<TItem> Items;
            for (auto& [Row, List] : Cells) {
                if (Row >= int32_t(Rows.size())) continue;
                const TTableRowPars& R = Rows[size_t(Row)];
                // If every cell of a row is chosen, the row goes with its row end, whichever way
                // of shifting was asked for; otherwise a row without cells would remain.
                if (List.size() >= R.Cells.size()) {
                    Items.push_back({Row, 0, R.First, true});
                    continue;
                }
                for (int32_t C : List)
                    if (C < int32_t(R.Cells.size())) Items.push_back({Row, C, R.Cells[size_t(C)].first, false});
            }
            // Sorted by descending first paragraph, so lower rows and cells further right go
            // first. The row and cell indexes of the items still to come then keep their meaning.
            std::sort(Items.begin(), Items.end(), [](const TItem& A, const TItem& B) { return A.First > B.First; });
            for (const TItem& It : Items) {
                // An earlier item may have removed the last row of the table, and there are then
                // no rows left to read.
                if (!IsTablePar(TableStart)) break;
                Rows = TableRowParsOf(*this, TableStart);
                if (It.Row >= int32_t(Rows.size())) continue;
                const TTableRowPars& R = Rows[size_t(It.Row)];
                // The items run upward through the document, so the value that remains is the
                // first paragraph of the topmost item handled.
                CaretPar = It.First;
                if (It.WholeRow) {
                    TcDeletePars(*this, R.First, R.End);
                    continue;
                }
                if (It.Cell >= int32_t(R.Cells.size())) continue;
                const auto [First, Last] = R.Cells[size_t(It.Cell)];
                if (Mode == 1) {
                    TRowFormatBlock B = RowFormatOf(*R.Row);
                    // The cells on the right move left by the width of the deleted one. With right
                    // edges 1000, 2000 and 3500, deleting cell 1 leaves 1000 and 2500. The record
                    // is changed while R still describes the row, and the paragraphs follow.
                    const int32_t Width = B.Cells[size_t(It.Cell)].RightEdge - TcCellLeft(B, size_t(It.Cell));
                    B.Cells.erase(B.Cells.begin() + It.Cell);
                    for (size_t C = size_t(It.Cell); C < B.Cells.size(); ++C) B.Cells[C].RightEdge -= Width;
                    SetRowFormat(R.Row, TableStart, B);
                    TcDeletePars(*this, First, Last);
                    continue;
                }
                // Shift up: the cells below in the same column move up one row.
                const int32_t L = TcCellLeft(*R.Row, size_t(It.Cell)), Rt = R.Row->Cells[size_t(It.Cell)].RightEdge;
                // Collects the cells below with the same left edge and a right edge within
                // tolerance. Rows without such a cell, or with a continued merge there, add
                // nothing, so content moves up past them.
                std::vector<std::pair<int32_t, int32_t>> Column;   // first and last paragraph
                for (size_t Below = size_t(It.Row) + 1; Below < Rows.size(); ++Below) {
                    const TTableRow& BR = *Rows[Below].Row;
                    for (size_t C = 0; C < BR.Cells.size(); ++C)
                        if (TcCellLeft(BR, C) == L && WithinTolerance(BR.Cells[C].RightEdge, Rt) && !TcContinues(BR.Cells[C])) {
                            Column.push_back(Rows[Below].Cells[C]);
                            break;
                        }
                }
                if (Column.empty()) {
                    // A column of one cell: the cell stays, empty.
                    TDocPos A, B;
                    MakePos(First, 0, A);
                    // The range stops before the last mark, so the cell keeps one paragraph. If it
                    // holds nothing but that mark, there is nothing to delete.
                    MakePos(Last, std::max(0, ParLength(Last) - 1), B);
                    if (Last > First || B.Offset > 0) DeleteFragment(nullptr, A, B, 0);
                    continue;
                }
                const int32_t Model = Column.back().first;
                // The lowest cell of the column gives its content away and gets an empty one in
                // return, placed directly behind the old content, so its row keeps its number of
                // cells.
                TcInsertCellPars(*this, Column.back().second + 1, 1, GetParCharFormat(Model, 0), Pars[size_t(Model)]->ParFormat);
                // Going from the bottom up, each cell's paragraphs move directly behind the
                // content of the cell above, which leaves the numbers stored for the higher cells
                // valid. With A to delete and B and C below it, C goes behind B, B behind A, and
                // then A is deleted: the column reads B, C, empty.
                for (size_t J = Column.size(); J-- > 0;) {
                    const int32_t AboveLast = J == 0 ? Last : Column[J - 1].second;
                    MoveParagraphRange(Column[J].first, Column[J].second, AboveLast + 1);
                }
                TcDeletePars(*this, First, Last);
            }
        }
    }
    // The switches held during the block are released here, so the repair can run. If the deletion
    // took the whole table, there is nothing to repair.
    if (IsTablePar(TableStart)) NormalizeTable(TableStart);
    TcClearSelectionAfter(*this, std::min(CaretPar, ParCount() - 1));
}

// Ties the bodies above to the numbers they are run by. Kind 68 is not among these, which is why
// TcSplitCells asks whether it is available before running it.
void RegisterTableCellKinds() {
    RegisterEditKind(64, TcMergeCells);
    RegisterEditKind(65, TcSplitCells);
    RegisterEditKind(67, TcDeleteCells);
    RegisterEditKind(73, TcInsertColumnsLeft);
    RegisterEditKind(74, TcInsertColumnsRight);
    RegisterEditKind(75, TcInsertCells);
    RegisterEditKind(77, TcTableToText);
    RegisterEditKind(78, TcTextToTable);
}

} // namespace qv
