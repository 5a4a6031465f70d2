// The table edits that create tables and rows and move between cells: a new table
// from the default table (kind 61), Tab to the next cell with a new row at the
// table's end (kind 62) and Shift+Tab back, rows above and below the selection
// (kinds 71 and 72), new rows lined up with the table above (kind 76), a table
// split in two (kind 66); and the even distribution of rows and columns (kinds 68
// and 69) with the classification of table selections the commands rely on.
#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/RowFormats.h"
#include "document/StoryHolder.h"
#include "document/TableInsert.h"
#include "document/TableRow.h"
#include "document/TableSplit.h"
#include "platform/Exception.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace qv {

namespace {

// Carries out structural edits on tables whose rows are runs of paragraphs: cells, then a row end
// that refers to a row record. The row commands read the rows with TableRowParsOf and find the
// wanted ones through TeRowIndexOf; they then insert rows or gather changed row formats into one
// request for FormatRows. Tab and Shift+Tab share MergedNavOrigin and MergedNavFrom, which
// remember the covered cell that sent the caret to its merge origin. The selection classifier and
// the even distribution work from the selection split at rows. The small kind bodies just unpack
// arguments and call the document's methods.
constexpr int32_t TeMaxTableRows = 16384;
constexpr int32_t TeDefaultCellMargin = 108;
constexpr int32_t TeDefaultBorderWidth = 10;

// The row format of new tables when no template says otherwise.
TRowFormatBlock TeBuiltInRow(int32_t Columns) {
    TRowFormatBlock B;
    B.PercentWidth = 5000;
    B.Format.PreferredWidth = 5000;
    B.Format.Paddings = {TeDefaultCellMargin, 0, TeDefaultCellMargin, 0};
    B.Format.Background = int32_t(0xFF000000);
    TTableCell Cell;
    Cell.RightEdge = UnsetInt32;
    for (TBorderLine& L : Cell.Format.Borders) {
        L.Width = TeDefaultBorderWidth;
        L.Style = 1;
        L.Color = int32_t(0xFF000000);
    }
    Cell.Format.Background = int32_t(0xFF000000);
    B.Cells.assign(size_t(Columns), Cell);
    return B;
}

// First -> first, last -> last, any other I -> max(0, min(I, Count - 2)).
size_t TeTemplateIndex(size_t I, size_t Wanted, size_t Count) {
    // An empty template also yields 0, which is no valid index there; callers test for emptiness
    // before they use the result.
    if (Count == 0) return 0;
    if (I == 0) return 0;
    if (I + 1 == Wanted) return Count - 1;
    // Example: 5 wanted from 3 gives 0, 1, 1, 1, 2. The sum is signed because Count - 2 would wrap
    // for a template of one, where every index comes out 0.
    return size_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(I), int64_t(Count) - 2)));
}

TParFormat TeClearParFormat() {
    TParFormat F;
    for (int N = 0; N < ParAttrCount; ++N) UnsetParFormatField(F, N);
    return F;
}

// Caret (and selection) in a cell: an empty cell gets the caret at its start,
// any other has its text selected without the cell end.
void TeSendCaretToCell(TDoc& Doc, int32_t CellPar) {
    TDocRange Cell;
    Doc.GetCellRange(CellPar, Cell);
    TPostActions& Post = Doc.CurrentPostActions();
    MakePos(Cell.Start.Par, 0, Post.CaretAfter);
    if (IsEmptyCellRange(Cell)) {
        Post.SelectionAfter->Clear();
        Doc.ClearSelection(0);
        Doc.MoveCaretTo(Cell.Start.Par, 0, 0, 0x7FFFFFFF);
        return;
    }
    // ParLength counts the cell mark: the text abc with its mark has length 4, and the selection
    // ends at 3.
    const int32_t EndOffset = std::max(0, Doc.ParLength(Cell.End.Par) - 1);
    Post.SelectionAfter->SetSingleRange(Cell.Start.Par, 0, Cell.End.Par, EndOffset);
    Doc.SelectRange(Cell.Start.Par, 0, Cell.End.Par, EndOffset, 0);
    Doc.MoveCaretTo(Cell.Start.Par, 0, 0, 0x7FFFFFFF);
    MakePos(Cell.Start.Par, 0, Doc.Caret);
}

// The rows of the table that holds P as paragraph runs, with their index.
int32_t TeRowIndexOf(const std::vector<TTableRowPars>& Rows, int32_t P) {
    // Both ends count, so a row's end paragraph belongs to that row. A paragraph outside the table
    // gives -1, which callers test before indexing.
    for (size_t I = 0; I < Rows.size(); ++I)
        if (P >= Rows[I].First && P <= Rows[I].End) return int32_t(I);
    return -1;
}

// ---- Kind bodies --------------------------------------------------------------

void TeInsertTable(TEditCall& Call) {
    const auto* Formats = static_cast<const std::vector<TRowFormatBlock>*>(Call.RawArg(3));
    const bool* KeepJoined = static_cast<const bool*>(Call.RawArg(2));
    // Given formats decide the row count and bring their own cells, so Columns is passed as 0 and
    // not looked at.
    const int32_t Rows = Formats ? int32_t(Formats->size()) : Call.Arg<int32_t>(0);
    const int32_t Columns = Formats ? 0 : Call.Arg<int32_t>(1);
    Call.Doc.InsertTable(Rows, Columns, KeepJoined && *KeepJoined, Formats);
}

void TeGoToNextCell(TEditCall& Call) {
    const int32_t* P = static_cast<const int32_t*>(Call.RawArg(0));
    Call.Doc.GoToNextCell(P ? *P : Call.Doc.Caret.Par);
}

void TeSplitTable(TEditCall& Call) { Call.Doc.SplitTable(); }
void TeDistributeRows(TEditCall& Call) { Call.Doc.DistributeRowsEvenly(); }
void TeDistributeColumns(TEditCall& Call) { Call.Doc.DistributeColumnsEvenly(); }
void TeInsertRowsAbove(TEditCall& Call) { Call.Doc.InsertRows(true); }
void TeInsertRowsBelow(TEditCall& Call) { Call.Doc.InsertRows(false); }
void TeAlignRows(TEditCall& Call) { Call.Doc.AlignRowsWithTableAbove(Call.Arg<int32_t>(0)); }

} // namespace

// ---------------------------------------------------------------------------
// New tables

void TDoc::InsertTable(int32_t RowCount, int32_t Columns, bool KeepJoined, const std::vector<TRowFormatBlock>* Formats) {
    // The checks come before the first edit. With Formats the loop below still runs to RowCount
    // and indexes the formats by row, so the two counts must agree, as TeInsertTable sees to.
    if (Formats) {
        if (Formats->empty() || int32_t(Formats->size()) > TeMaxTableRows) throw Exception("No rows to insert.");
        for (const TRowFormatBlock& B : *Formats)
            if (B.Cells.empty() || B.Cells.size() > size_t(MaxCellsPerRow))
                throw Exception("A table row holds 1 to 63 cells.");
    } else if (Columns < 1 || Columns > MaxCellsPerRow || RowCount < 1 || RowCount > TeMaxTableRows) {
        throw Exception("A new table has 1 to 63 columns and 1 to 16384 rows.");
    }
    // 1. The point: the caret, or the end of the selection's last range.
    TDocPos At = Caret;
    if (HasSelection()) At = Selection->LastRange->End;
    // A place behind the paragraph's mark means the start of the next paragraph, if that is in the
    // same story. The clamp then keeps a place at the end of a story in front of its last mark.
    if (At.Offset >= ParLength(At.Par) && At.Par + 1 < ParCount() && StoryOfPar(At.Par + 1) == StoryOfPar(At.Par))
        MakePos(At.Par + 1, 0, At);
    At.Offset = std::clamp(At.Offset, 0, std::max(0, ParLength(At.Par) - 1));
    if (IsTablePar(At.Par)) throw Exception("Tables cannot be put inside tables.");
    // 2. Inside a paragraph: split it; right after a table: keep the two apart.
    if (At.Offset > 0) {
        // Example: at offset 3 of abcdef the text becomes abc and def, and the table goes in front
        // of def.
        UpdateTypingFormats(At, true);
        InsertText(AnsiString("\r"), At, 0);
        MakePos(At.Par + 1, 0, At);
    } else if (!KeepJoined && At.Par > FirstParOfStory(StoryOfPar(At.Par)) && IsTablePar(At.Par - 1)) {
        // Table paragraphs that touch count as one table, so a paragraph goes between. With
        // KeepJoined the new rows are left touching the table above, the state
        // AlignRowsWithTableAbove works on.
        UpdateTypingFormats(At, true);
        InsertText(AnsiString("\r"), At, 0);
        MakePos(At.Par + 1, 0, At);
    }
    // 3. Inserting in front of a paragraph keeps that paragraph after the table,
    // so the story keeps its last ordinary paragraph.
    // 4. Formats at the point.
    const TCharFormat PointChars = GetCharFormatAt(At);
    // Read after the split, so it is the format of the paragraph the table goes in front of. It is
    // the base for the cells; template formats are laid over it further down.
    TParFormat CellPar = Pars[size_t(At.Par)]->ParFormat;
    SetParFormatField(CellPar, paKeepWithNext, 0);
    SetParFormatField(CellPar, paKeepTogether, 0);
    SetParFormatField(CellPar, paPageBreakBefore, 0);
    SetParFormatField(CellPar, paTableLevel, 1);
    // 5. The template.
    TMemory CellFormats;
    std::vector<std::unique_ptr<TTableRow>> Template;
    if (!Formats) Template = LoadDefaultTableRows(&CellFormats);
    // Cell formats of the template, per row: the offset of its first cell's record.
    std::vector<int32_t> TemplateCellOffset;
    {
        // The records lie one after another, row by row. Example: rows of 2 and 3 cells start at
        // records 0 and 2, so the second cell of the second row is record 3.
        int32_t Offset = 0;
        for (const auto& T : Template) {
            TemplateCellOffset.push_back(Offset);
            Offset += int32_t(T->Cells.size()) * DefaultTableCellFormatSize;
        }
    }
    // 6. The stream.
    TMemory Stream;
    const TParFormat RowEndFormat = DefaultTableParFormat;
    int32_t Paragraphs = 0;
    for (int32_t R = 0; R < RowCount; ++R) {
        TRowFormatBlock Row;
        const TTableRow* TRow = nullptr;
        if (Formats) {
            Row = (*Formats)[size_t(R)];
        } else {
            Row = TeBuiltInRow(Columns);
            if (!Template.empty()) {
                // Placement and width come from the template's first row for the whole table, so
                // the rows line up; height, header, keep-together and paddings come from the
                // matching template row.
                const TTableRow& First = *Template.front();
                const size_t Chosen = TeTemplateIndex(size_t(R), size_t(RowCount), Template.size());
                TRow = Template[Chosen].get();
                Row.Format.Alignment = First.Format.Alignment;
                Row.LeftEdge = First.LeftEdge;
                Row.PercentWidth = First.PercentWidth;
                Row.Format.PreferredWidth = First.Format.PreferredWidth;
                Row.Format.KeepTogether = TRow->Format.KeepTogether;
                Row.Format.HeaderRow = TRow->Format.HeaderRow;
                Row.Format.Height = TRow->Format.Height;
                Row.Format.Paddings = TRow->Format.Paddings;
            }
        }
        TTableRow* New = AddTableRow();
        for (size_t C = 0; C < Row.Cells.size(); ++C) {
            TCharFormat Chars = PointChars;
            TParFormat ParFormat = CellPar;
            if (TRow && !TRow->Cells.empty()) {
                const size_t Chosen = TeTemplateIndex(C, Row.Cells.size(), TRow->Cells.size());
                const TTableCell& TCell = TRow->Cells[Chosen];
                TTableCell& Cell = Row.Cells[C];
                Cell.Format.Paddings = TCell.Format.Paddings;
                Cell.Format.VerticalAlign = TCell.Format.VerticalAlign;
                Cell.Format.Borders = TCell.Format.Borders;
                Cell.Format.Background = TCell.Format.Background;
                const size_t TemplateRow = size_t(std::find_if(Template.begin(), Template.end(),
                                                               [TRow](const auto& T) { return T.get() == TRow; }) -
                                                  Template.begin());
                const int64_t Offset = int64_t(TemplateCellOffset[TemplateRow]) + int64_t(Chosen) * DefaultTableCellFormatSize;
                // A record that is cut short or absent leaves the cell with the formats at the
                // point. Within a record the paragraph format comes first and the character slots
                // follow.
                if (Offset + DefaultTableCellFormatSize <= CellFormats.Size) {
                    TParFormat TPar;
                    std::memcpy(TPar.Bytes, CellFormats.Data + Offset, ParFormatSize);
                    TCharFormat TChars;
                    std::memcpy(TChars.Slots.data(), CellFormats.Data + Offset + ParFormatSize, sizeof(TCharFormat));
                    // The cell keeps the font, size, character style and language found at the
                    // point; slots the template leaves unset change nothing either.
                    for (int S = 0; S < CharFormatSlotCount; ++S)
                        if (S != csFont && S != csSize && S != csCharStyle && S != csLanguage && TChars[uint8_t(S)] != UnsetInt32)
                            Chars[uint8_t(S)] = TChars[uint8_t(S)];
                    // Style, outline level and list stay as at the point. Page break and table
                    // level keep the 0 and 1 set above; another level would take the paragraph out
                    // of this table's cells.
                    for (int N = 0; N < ParAttrCount; ++N)
                        if (N != paPageBreakBefore && N != paStyle && N != paOutlineLevel && N != paList &&
                            N != paListLevel && N != paTableLevel && !IsParFormatFieldUnset(TPar, N))
                            CopyParFormatField(ParFormat, N, TPar);
                }
            }
            // Applies to rows from the caller's formats too: the new table starts without merged
            // cells.
            Row.Cells[C].FirstMerged = Row.Cells[C].Merged = 0;
            AppendCharFormatItems(Stream, Chars);
            AppendContentItem(Stream, icCellEnd, 0);
            AppendParEndRecord(Stream, ParFormat);
            ++Paragraphs;
        }
        ApplyRowFormatBlock(*New, Row);
        New->RowNumber = R;
        AppendCharFormatItems(Stream, PointChars);
        // The reference ties the row end to its record. With one paragraph per cell and one for
        // this mark, 2 rows of 3 cells make 8, the count handed to InsertStream.
        AppendContentItem(Stream, icRowEnd, New->Ref());
        AppendParEndRecord(Stream, RowEndFormat);
        ++Paragraphs;
    }
    // 7. In it goes; the caret to the first cell.
    UpdateTypingFormats(At, true);
    InsertStream(Stream, At, Paragraphs, StoryOfPar(At.Par), 0);
    SetSwitch(dsKeepCaretFormat, false);
    ClearTableCache();
    MarkParForRelayout(At.Par);
    // The table went in front of the paragraph at At, so the same position now lies in the first
    // cell.
    CurrentPostActions().CaretAfter = At;
    CurrentPostActions().SelectionAfter->Clear();
}

// ---------------------------------------------------------------------------
// Moving between cells

void TDoc::GoToNextCell(int32_t ParIndex) {
    if (!IsTablePar(ParIndex)) return;
    int32_t From = ParIndex;
    TDocRange Cell;
    GetCellRange(From, Cell);
    // 1. Back in the row the caret came from when it was sent into a merge origin.
    if (MergedNavOrigin == Cell.Start.Par && MergedNavFrom >= 0 && IsTablePar(MergedNavFrom)) {
        // Example: the left cells of rows 1 and 2 are merged. Tab from the right cell of row 1
        // comes to the covered cell in row 2 and is sent up to row 1. The next Tab resumes from
        // row 2; without that it would circle in row 1.
        From = MergedNavFrom;
        GetCellRange(From, Cell);
    }
    MergedNavOrigin = MergedNavFrom = -1;
    TDocRange Table;
    GetTableRange(From, Table);
    int32_t Target = -1;
    // Steps 2 to 4, repeated from a continuation cell that has no origin to go to.
    for (int32_t Guard = 0; Guard <= Table.End.Par - Table.Start.Par + 1; ++Guard) {
        TDocRange Row;
        GetRowRange(From, Row);
        if (!IsRowEnd(Row.End.Par)) return;   // a damaged run: nowhere to go
        // The cell whose last paragraph stands right before the row end is the row's last; a caret
        // on the row end itself counts the same.
        const bool LastInRow = IsRowEnd(From) || Cell.End.Par + 1 >= Row.End.Par;
        if (LastInRow) {
            if (Row.End.Par >= Table.End.Par) {
                // The table's last row: a new row after it.
                TTableInsertMarker M;
                M.Kind = imRow;
                // A null RowHit here means behind the last row. The method returns after the
                // insertion and sends no caret to a cell itself.
                M.TablePar = Table.Start.Par;
                M.Row = GetTableRow(Row.End.Par);
                M.RowHit = nullptr;
                if (!M.Row) return;
                InsertTableRowAtMarker(*this, M);
                return;
            }
            Target = Row.End.Par + 1;
        } else {
            Target = Cell.End.Par + 1;
        }
        if (!IsMergedCellContinuation(Target)) break;
        const int32_t Origin = GetMergedCellOrigin(Target);
        // An origin is accepted if it lies earlier and is not itself covered; otherwise the walk
        // goes on from the covered cell.
        if (Origin < Target && IsTablePar(Origin) && !IsMergedCellContinuation(Origin)) {
            TDocRange OriginCell;
            GetCellRange(Origin, OriginCell);
            MergedNavOrigin = OriginCell.Start.Par;
            MergedNavFrom = Target;
            Target = OriginCell.Start.Par;
            break;
        }
        From = Target;
        GetCellRange(From, Cell);
        Target = -1;
    }
    if (Target >= 0) TeSendCaretToCell(*this, Target);
}

// Mirror of GoToNextCell with the same remembered pair: it looks at the paragraph before the cell,
// steps back over row ends to the previous cell, and goes to the origin when that cell is covered.
// In the table's first cell it does nothing, where the forward move adds a row at the table's end.
void TDoc::GoToPrevCell(int32_t ParIndex) {
    if (!IsTablePar(ParIndex)) return;
    int32_t From = ParIndex;
    TDocRange Cell;
    GetCellRange(From, Cell);
    if (MergedNavOrigin == Cell.Start.Par && MergedNavFrom >= 0 && IsTablePar(MergedNavFrom)) {
        From = MergedNavFrom;
        GetCellRange(From, Cell);
    }
    MergedNavOrigin = MergedNavFrom = -1;
    TDocRange Table;
    GetTableRange(From, Table);
    int32_t Target = -1;
    for (int32_t Guard = 0; Guard <= Table.End.Par - Table.Start.Par + 1; ++Guard) {
        int32_t Before = Cell.Start.Par - 1;
        while (Before >= Table.Start.Par && IsRowEnd(Before)) --Before;
        if (Before < Table.Start.Par) return;   // the table's first cell
        TDocRange Prev;
        GetCellRange(Before, Prev);
        Target = Prev.Start.Par;
        if (!IsMergedCellContinuation(Target)) break;
        const int32_t Origin = GetMergedCellOrigin(Target);
        if (Origin < Target && IsTablePar(Origin) && !IsMergedCellContinuation(Origin)) {
            TDocRange OriginCell;
            GetCellRange(Origin, OriginCell);
            MergedNavOrigin = OriginCell.Start.Par;
            MergedNavFrom = Target;
            Target = OriginCell.Start.Par;
            break;
        }
        Cell = Prev;
        Target = -1;
    }
    if (Target >= 0) TeSendCaretToCell(*this, Target);
}

void TDoc::SkipRowEndAtCaret() { Caret = PosOffRowEnd(Caret); }

// Where typing at a place goes: the place itself, or, on a row end, the
// paragraph after the row (or the end of the row's last shown cell, for a table
// that ends its story).
TDocPos TDoc::PosOffRowEnd(const TDocPos& At) {
    const int32_t From = At.Par;
    if (!IsRowEnd(From)) return At;
    TDocPos Off = At;
    // Only within the header, footer or note that holds the row: the paragraph
    // after it may start the next one.
    const int32_t Last = HolderLastPar(*this, From);
    // Covered cells are passed over as well as row ends, since they do not show content of their
    // own; the place found can therefore be a cell of the next row.
    int32_t P = From;
    while (P <= Last && (IsRowEnd(P) || IsMergedCellContinuation(P))) ++P;
    if (P <= Last) {
        MakePos(P, 0, Off);
        return Off;
    }
    // A table that ends its story has no paragraph after it: the content goes to
    // the end of the row's last cell that a page shows, before its cell mark.
    P = From - 1;
    while (P >= 0 && IsTablePar(P) && !IsRowEnd(P) && IsMergedCellContinuation(P)) --P;
    // Stopping on a row end before From - 1 means that at least one cell was passed and that all
    // of this row's cells were covered. Without a usable origin the place is returned unchanged.
    if (P >= 0 && IsRowEnd(P) && P < From - 1) {
        // Every cell of the row is covered by a merge from above: its last cell
        // shows the cell it continues, and the content goes there.
        const int32_t Origin = GetMergedCellOrigin(From - 1);
        if (Origin >= From - 1 || !IsTablePar(Origin) || IsRowEnd(Origin)) return At;
        TDocRange Cell;
        GetCellRange(Origin, Cell);
        P = Cell.End.Par;
    }
    if (P < 0 || !IsTablePar(P) || IsRowEnd(P)) return At;
    MakePos(P, std::max(0, ParLength(P) - 1), Off);
    return Off;
}

// ---------------------------------------------------------------------------
// Rows above and below, rows lined up, a table split in two

void TDoc::InsertRows(bool Above) {
    const int32_t Anchor = HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par;
    if (!IsTablePar(Anchor)) throw Exception("The caret is not in a table.");
    TDocRange Table;
    std::vector<TTableRowPars> Rows = TableRowParsOf(*this, Anchor, &Table);
    // 1. The selected rows in order, each once.
    std::vector<int32_t> Selected;
    auto AddRowOf = [&](int32_t P) {
        const int32_t I = TeRowIndexOf(Rows, P);
        if (I >= 0 && std::find(Selected.begin(), Selected.end(), I) == Selected.end()) Selected.push_back(I);
    };
    if (HasSelection()) {
        // Split on a copy, so the user's selection stays as it is. The end paragraph of each cell
        // piece names its row.
        TPooledFragment Cells(CloneFragment(*Selection));
        SplitFragmentAtCells(*Cells);
        for (int32_t K = 0; K < Cells->RangeCount(); ++K) AddRowOf(Cells->GetRange(K)->End.Par);
    } else {
        AddRowOf(Caret.Par);
    }
    if (Selected.empty()) return;
    std::sort(Selected.begin(), Selected.end());
    // 2. Runs of consecutive rows, the last run first.
    std::vector<std::pair<int32_t, int32_t>> Runs;
    // Example: rows 1, 2 and 5 make the runs 1-2 and 5-5, which get two new rows and one. New rows
    // thus stand next to the rows they were asked for.
    for (int32_t I : Selected) {
        if (!Runs.empty() && Runs.back().second + 1 == I) Runs.back().second = I;
        else Runs.emplace_back(I, I);
    }
    {
        TStateSwitchGuard Hold(*this, dsHoldTableNormalize, true);
        for (size_t K = Runs.size(); K-- > 0;) {
            const auto [First, Last] = Runs[K];
            TTableInsertMarker M;
            M.Kind = imRow;
            M.TablePar = Table.Start.Par;
            // Row is the selected row at the edge of the run, RowHit the row that will follow the
            // new ones, or null behind the table's last row.
            M.Row = Rows[size_t(Above ? First : Last)].Row;
            M.RowHit = Above ? Rows[size_t(First)].Row
                             : size_t(Last) + 1 < Rows.size() ? Rows[size_t(Last) + 1].Row : nullptr;
            if (!M.Row) continue;
            for (int32_t N = First; N <= Last; ++N) InsertTableRowAtMarker(*this, M);
        }
    }
    // 3. One repair at the end.
    NormalizeTable(Table.Start.Par);
}

void TDoc::AlignRowsWithTableAbove(int32_t ParIndex) {
    // Meant for rows put directly under a table: the paragraph before ParIndex must be a row end.
    // The mismatches found below return without a change.
    if (!IsTablePar(ParIndex) || ParIndex <= 0 || !IsRowEnd(ParIndex - 1)) return;
    std::vector<TTableRowPars> Rows = TableRowParsOf(*this, ParIndex);
    const int32_t FirstNew = TeRowIndexOf(Rows, ParIndex);
    if (FirstNew <= 0) return;
    const TTableRow* Upper = Rows[size_t(FirstNew - 1)].Row;
    if (!Upper || Upper->Cells.empty()) return;
    // 1. The new rows must agree among themselves.
    std::vector<TTableRow*> New;
    // The rows from ParIndex to the end of the table take part, and one that differs in cell count
    // or edges stops the whole step.
    for (size_t I = size_t(FirstNew); I < Rows.size(); ++I)
        if (Rows[I].Row) New.push_back(Rows[I].Row);
    if (New.empty() || New.front()->Cells.empty()) return;
    const TTableRow& Model = *New.front();
    for (const TTableRow* R : New) {
        if (R->Cells.size() != Model.Cells.size() || R->LeftEdge != Model.LeftEdge) return;
        for (size_t C = 0; C < R->Cells.size(); ++C)
            if (R->Cells[C].RightEdge != Model.Cells[C].RightEdge) return;
    }
    // 2. Different cell counts are lined up only for tables of about the same width.
    const int32_t UpperWidth = Upper->Cells.back().RightEdge - Upper->LeftEdge;
    const int32_t OwnWidth = Model.Cells.back().RightEdge - Model.LeftEdge;
    const bool SameCount = Model.Cells.size() == Upper->Cells.size();
    // About the same means less than a tenth apart: with a width of 9000 above, 8200 passes and
    // 8100 does not.
    if (!SameCount && std::abs(int64_t(UpperWidth) - OwnWidth) >= MulDiv(UpperWidth, 10, 100)) return;
    if (!SameCount && OwnWidth <= 0) return;
    // 3. The new edges.
    TRowFormatRequest Request;
    Request.TablePar = ParIndex;
    for (TTableRow* R : New) {
        TRowFormatBlock B = RowFormatOf(*R);
        const int32_t OldLast = B.Cells.back().RightEdge;
        B.LeftEdge = Upper->LeftEdge;
        if (SameCount) {
            for (size_t C = 0; C < B.Cells.size(); ++C) B.Cells[C].RightEdge = Upper->Cells[C].RightEdge;
        } else {
            const int32_t NewLast = Upper->Cells.back().RightEdge;
            // Inner edges are scaled by their distance from the right edge. Example: a row from 0
            // to 8500 with an inner edge at 4250, under a table from 0 to 9000, gives 9000 - 4250
            // * 9000 / 8500 = 4500.
            for (size_t C = 0; C + 1 < B.Cells.size(); ++C)
                B.Cells[C].RightEdge = NewLast - MulDiv(OldLast - B.Cells[C].RightEdge, UpperWidth, OwnWidth);
            B.Cells.back().RightEdge = NewLast;
        }
        Request.Rows.push_back(R);
        Request.NewBlocks.push_back(std::move(B));
    }
    // 4. As one row-format step.
    FormatRows(Request);
}

void TDoc::SplitTable() {
    const int32_t P = HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par;
    if (!IsTablePar(P)) throw Exception("The caret is not in a table.");
    const int32_t Parting = SplitTableBefore(*this, P);
    if (Parting < 0) return;
    // 4. The caret in the new paragraph.
    MakePos(Parting, 0, CurrentPostActions().CaretAfter);
    CurrentPostActions().SelectionAfter->Clear();
}

// Parts the table in front of the row that holds P and returns the number of the paragraph put
// between, or -1 when the row or its record is not found. Placing the caret is left to the caller.
int32_t SplitTableBefore(TDoc& Doc, int32_t P) {
    TDocRange Table;
    std::vector<TTableRowPars> Rows = TableRowParsOf(Doc, P, &Table);
    const int32_t I = TeRowIndexOf(Rows, P);
    if (I < 0 || !Rows[size_t(I)].Row) return -1;
    TTableRow* Row = Rows[size_t(I)].Row;
    int32_t RowStart = Rows[size_t(I)].First;
    // 2. Merges are cut: a continuation cell takes the whole cell of its origin.
    if (std::any_of(Row->Cells.begin(), Row->Cells.end(), [](const TTableCell& C) { return C.Merged && !C.FirstMerged; })) {
        TRowFormatBlock B = RowFormatOf(*Row);
        for (TTableCell& Cell : B.Cells) {
            if (!Cell.Merged || Cell.FirstMerged) continue;
            // Merged without FirstMerged marks a continuation, FirstMerged the origin. Walking up,
            // cells are matched by right edge within a tolerance. Example: a merge over rows 0 to
            // 3 is parted before row 2. Row 1 is a continuation, row 0 the origin, and the
            // origin's cell is copied into row 2.
            for (int32_t Up = I - 1; Up >= 0; --Up) {
                const TTableRow* Above = Rows[size_t(Up)].Row;
                if (!Above) break;
                const auto It = std::find_if(Above->Cells.begin(), Above->Cells.end(), [&Cell](const TTableCell& C) {
                    return WithinTolerance(C.RightEdge, Cell.RightEdge);
                });
                if (It == Above->Cells.end()) break;
                if (It->FirstMerged) {
                    Cell = *It;
                    break;
                }
                if (!It->Merged) break;
            }
            // The cell becomes an origin even when none was found above, so that rows below that
            // continue it have a start in their own table.
            Cell.Merged = Cell.FirstMerged = 1;
        }
        Doc.SetRowFormat(Row, RowStart, B);
        // Tidying the table takes out rows of nothing but continuations, above
        // this one too: the row starts where it stands now.
        Doc.NormalizeTable(RowStart);
        // After the tidying the record still names the row, while the paragraph numbers and the
        // row list read earlier can be out of date.
        const std::vector<TTableRowPars> Now = TableRowParsOf(Doc, Table.Start.Par);
        const auto It = std::find_if(Now.begin(), Now.end(), [Row](const TTableRowPars& R) { return R.Row == Row; });
        if (It == Now.end()) return -1;
        RowStart = It->First;
    }
    // 3. An ordinary paragraph in front of the row parts the table (in front of
    // the first row it opens a paragraph above the table).
    TDocPos At;
    MakePos(RowStart, 0, At);
    Doc.UpdateTypingFormats(At, true);
    Doc.InsertText(AnsiString("\r"), At, 0);
    // The break was typed in front of a table paragraph. Setting level 0 makes the new paragraph
    // an ordinary one, and that is what parts the rows; the row itself now starts at RowStart + 1.
    TParFormat Outside = TeClearParFormat();
    SetParFormatField(Outside, paTableLevel, 0);
    TDocRange NewPar;
    RangeFromOffsets(RowStart, 0, RowStart, Doc.ParLength(RowStart), NewPar);
    Doc.FormatParagraphs(nullptr, &NewPar, Outside);
    Doc.ClearTableCache();
    return RowStart;
}

// ---------------------------------------------------------------------------
// Even distribution

void DistributeCellsEvenly(const TRowFormatBlock& Row, int32_t First, int32_t Last, TRowFormatBlock& Out) {
    Out = Row;
    const int32_t Count = int32_t(Row.Cells.size());
    if (Count == 0) return;
    // A negative or too large Last means the last cell, so 0 and -1 cover the whole row. Fewer
    // than two cells leave the copy unchanged.
    if (Last < 0 || Last >= Count) Last = Count - 1;
    First = std::clamp(First, 0, Last);
    if (Last - First + 1 < 2) return;
    const int32_t A = First == 0 ? Row.LeftEdge : Row.Cells[size_t(First - 1)].RightEdge;
    const int32_t B = Row.Cells[size_t(Last)].RightEdge;
    // The outer edges stay. Example: left edge 0, right edges 1000, 4000 and 6000, cells 1 to 2: A
    // is 1000, B is 6000, and the edge between the two moves to 3500.
    for (int32_t C = First; C < Last; ++C)
        Out.Cells[size_t(C)].RightEdge = A + MulDiv(B - A, C - First + 1, Last - First + 1);
}

// Averages a row's height over its pieces, takes the mean over the rows and raises it to the
// largest average content height, so that content is not squeezed. Example: heights 300 and 501
// give 400.5, rounded to 400; a content height of 450 makes the result 450.
int32_t EvenRowHeight(const std::vector<TRowMeasure>& Rows) {
    int64_t Sum = 0;
    int32_t Counted = 0, Content = 0;
    for (const TRowMeasure& R : Rows) {
        if (R.Pieces <= 0) continue;
        Sum += R.HeightSum / R.Pieces;
        ++Counted;
    }
    for (const TRowMeasure& R : Rows)
        if (R.Pieces > 0) Content = std::max(Content, int32_t(std::nearbyint(double(R.ContentSum) / R.Pieces)));
    if (Rows.empty()) return Content;
    // Halves go to the even neighbour.
    const double Mean = double(Sum) / double(Rows.size());
    return std::max(int32_t(std::nearbyint(Mean)), Content);
}

// Measures the chosen rows and gives them one height in a single request. Without a selection
// these are the rows of the whole table. A selection of row ends alone is read directly, since
// splitting it at rows gives no pieces.
void TDoc::DistributeRowsEvenly() {
    const int32_t Anchor = HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par;
    if (!IsTablePar(Anchor)) throw Exception("The caret is not in a table.");
    TDocRange Table;
    std::vector<TTableRowPars> All = TableRowParsOf(*this, Anchor, &Table);
    std::vector<TTableRow*> Rows;
    if (HasSelection()) {
        TPooledFragment Pieces = SplitFragmentAtRows(*Selection);
        const bool OnlyRowEnds = IsFragmentEmpty(Pieces.get());
        const TCompoundFragment& From = OnlyRowEnds ? *Selection : *Pieces;
        for (int32_t K = 0; K < From.RangeCount(); ++K) {
            const int32_t I = TeRowIndexOf(All, From.GetRange(K)->Start.Par);
            if (I >= 0 && All[size_t(I)].Row && std::find(Rows.begin(), Rows.end(), All[size_t(I)].Row) == Rows.end())
                Rows.push_back(All[size_t(I)].Row);
        }
    } else {
        for (const TTableRowPars& R : All)
            if (R.Row) Rows.push_back(R.Row);
    }
    if (Rows.empty()) return;
    const std::vector<TRowMeasure> Measures = MeasureRowHeights(*this, Table.Start.Par, Rows);
    const int32_t H = EvenRowHeight(Measures);
    if (H <= 0) return;
    TRowFormatRequest Request;
    Request.TablePar = Table.Start.Par;
    for (TTableRow* R : Rows) {
        TRowFormatBlock B = RowFormatOf(*R);
        // The sign of the old height is kept: with H at 400, -300 becomes -400, while 0 and 300
        // become 400.
        B.Format.Height = B.Format.Height < 0 ? -H : H;
        Request.Rows.push_back(R);
        Request.NewBlocks.push_back(std::move(B));
    }
    FormatRows(Request);
}

namespace {

// A piece of a row as whole cells: its row and its first and last cell.
struct TTeCellSpan {
    int32_t Row = -1;
    int32_t First = 0;
    int32_t Last = 0;
};

int32_t TeCellAt(const TTableRowPars& Row, int32_t P) {
    for (size_t C = 0; C < Row.Cells.size(); ++C)
        if (P >= Row.Cells[C].first && P <= Row.Cells[C].second) return int32_t(C);
    return -1;
}

// Left edge of cell C (the row's left edge for the first) and its right edge.
bool TeSpanEdges(const TTableRowPars& Row, int32_t First, int32_t Last, std::vector<int32_t>& Edges) {
    Edges.clear();
    if (!Row.Row || First < 0 || Last >= int32_t(Row.Row->Cells.size()) || First > Last) return false;
    // One edge more than there are cells: cells 1 to 2 give the right edges of cells 0, 1 and 2.
    Edges.push_back(First == 0 ? Row.Row->LeftEdge : Row.Row->Cells[size_t(First - 1)].RightEdge);
    for (int32_t C = First; C <= Last; ++C) Edges.push_back(Row.Row->Cells[size_t(C)].RightEdge);
    return true;
}

// Sorted by row and cell; spans of one row that touch or overlap become one.
void TeNormalizeSpans(std::vector<TTeCellSpan>& Spans) {
    std::sort(Spans.begin(), Spans.end(),
              [](const TTeCellSpan& A, const TTeCellSpan& B) { return A.Row != B.Row ? A.Row < B.Row : A.First < B.First; });
    std::vector<TTeCellSpan> Out;
    for (const TTeCellSpan& S : Spans) {
        // Example: cells 0-1 and 2-3 of a row become 0-3, while 0-1 and 3-3 stay apart.
        if (!Out.empty() && Out.back().Row == S.Row && S.First <= Out.back().Last + 1) {
            Out.back().Last = std::max(Out.back().Last, S.Last);
            continue;
        }
        Out.push_back(S);
    }
    Spans = std::move(Out);
}

} // namespace

// Finds the cells whose columns can be evened out together, as one range of whole cells per row. A
// requirement that fails returns the cleared block, which DistributeColumnsEvenly reads as nothing
// to do.
TPooledFragment TDoc::GetEvenColumnsBlock(const TDocRange& Table) {
    TPooledFragment Block(AcquireFragment());
    Block->Clear();
    if (!HasSelection()) return Block;
    TPooledFragment Pieces = SplitFragmentAtRows(*Selection);
    if (IsFragmentEmpty(Pieces.get())) return Block;
    const std::vector<TTableRowPars> Rows = TableRowParsOf(*this, Table.Start.Par);
    auto RowOf = [&](int32_t P) { return TeRowIndexOf(Rows, P); };
    auto IsContinuation = [&](int32_t Row, int32_t Cell) {
        const TTableRow* R = Rows[size_t(Row)].Row;
        return R && Cell >= 0 && Cell < int32_t(R->Cells.size()) && R->Cells[size_t(Cell)].Merged &&
               !R->Cells[size_t(Cell)].FirstMerged;
    };
    // 1. Whole cells only.
    std::vector<TTeCellSpan> Spans;
    for (int32_t K = 0; K < Pieces->RangeCount(); ++K) {
        const TDocRange R = *Pieces->GetRange(K);
        TDocRange First, Last;
        GetCellRange(R.Start.Par, First);
        GetCellRange(R.End.Par, Last);
        if (R.Start.Par != First.Start.Par || R.Start.Offset != 0 || R.End.Par != Last.End.Par ||
            R.End.Offset < ParLength(Last.End.Par) - 1)
            return Block;
        TTeCellSpan S;
        S.Row = RowOf(R.Start.Par);
        if (S.Row < 0 || RowOf(R.End.Par) != S.Row) return Block;
        S.First = TeCellAt(Rows[size_t(S.Row)], R.Start.Par);
        S.Last = TeCellAt(Rows[size_t(S.Row)], R.End.Par);
        if (S.First < 0 || S.Last < S.First) return Block;
        Spans.push_back(S);
    }
    // 2. Pieces of one row apart only by covered cells are one piece.
    TeNormalizeSpans(Spans);
    {
        std::vector<TTeCellSpan> Joined;
        for (const TTeCellSpan& S : Spans) {
            bool Join = !Joined.empty() && Joined.back().Row == S.Row;
            // Example: cells 0 and 2 selected with 1 covered join to 0-2. An ordinary cell between
            // keeps them apart, and step 4 then refuses two pieces in one row.
            for (int32_t C = Join ? Joined.back().Last + 1 : 0; Join && C < S.First; ++C) Join = IsContinuation(S.Row, C);
            if (Join) Joined.back().Last = S.Last;
            else Joined.push_back(S);
        }
        Spans = std::move(Joined);
    }
    // 3. A selected merge origin brings its covered cells below.
    bool FoundOrigin = false;
    // Counted before the loop, which appends to Spans; S is a copy for the same reason, as
    // push_back can move the elements.
    const size_t Selected = Spans.size();
    for (size_t K = 0; K < Selected; ++K) {
        const TTeCellSpan S = Spans[K];
        const TTableRowPars& Row = Rows[size_t(S.Row)];
        for (int32_t C = S.First; C <= S.Last && C < int32_t(Row.Cells.size()); ++C) {
            if (!Row.Row || C >= int32_t(Row.Row->Cells.size()) || !Row.Row->Cells[size_t(C)].FirstMerged) continue;
            FoundOrigin = true;
            const std::vector<int32_t> Below = GetMergedCellsBelow(Row.Cells[size_t(C)].first);
            for (size_t B = 0; B < Below.size() && size_t(S.Row) + 1 + B < Rows.size(); ++B)
                Spans.push_back(TTeCellSpan{S.Row + 1 + int32_t(B), Below[B], Below[B]});
        }
    }
    // Needed again, because the cells just added are out of order and can touch or repeat selected
    // ones.
    TeNormalizeSpans(Spans);
    // 4. One piece of two cells or more; consecutive rows; no covered cell first.
    bool Wide = false;
    for (size_t K = 0; K < Spans.size(); ++K) {
        Wide = Wide || Spans[K].Last > Spans[K].First;
        if (K > 0 && Spans[K].Row != Spans[K - 1].Row + 1) return Block;
    }
    if (!Wide || Spans.empty()) return Block;
    for (int32_t C = Spans[0].First; C <= Spans[0].Last; ++C)
        if (IsContinuation(Spans[0].Row, C)) return Block;
    // 5. With merges every piece has the first piece's columns exactly.
    if (FoundOrigin) {
        std::vector<int32_t> FirstEdges, Edges;
        // The cells of a merge share their edges. Rows are evened out one by one, so they agree
        // afterwards if they agreed exactly before; without merges the rows may differ.
        if (!TeSpanEdges(Rows[size_t(Spans[0].Row)], Spans[0].First, Spans[0].Last, FirstEdges)) return Block;
        for (const TTeCellSpan& S : Spans)
            if (!TeSpanEdges(Rows[size_t(S.Row)], S.First, S.Last, Edges) || Edges != FirstEdges) return Block;
    }
    Block->SetRangeCount(0);
    for (const TTeCellSpan& S : Spans) {
        const TTableRowPars& Row = Rows[size_t(S.Row)];
        if (S.Last >= int32_t(Row.Cells.size())) {
            Block->Clear();
            return Block;
        }
        const int32_t EndPar = Row.Cells[size_t(S.Last)].second;
        TDocRange Piece;
        RangeFromOffsets(Row.Cells[size_t(S.First)].first, 0, EndPar, ParLength(EndPar), Piece);
        Block->InsertRange(Block->RangeCount(), Piece);
    }
    return Block;
}

// Evens out the widths row by row between the outer edges of the chosen cells and stores them in
// one request. The result is what NormalizeTable returns, or false when the selection does not
// qualify or no row has a record.
bool TDoc::DistributeColumnsEvenly() {
    const int32_t Anchor = HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par;
    if (!IsTablePar(Anchor)) throw Exception("The caret is not in a table.");
    TDocRange Table;
    std::vector<TTableRowPars> Rows = TableRowParsOf(*this, Anchor, &Table);
    TRowFormatRequest Request;
    Request.TablePar = Table.Start.Par;
    if (HasSelection()) {
        TPooledFragment Block = GetEvenColumnsBlock(Table);
        if (IsFragmentEmpty(Block.get())) return false;
        for (int32_t K = 0; K < Block->RangeCount(); ++K) {
            const TDocRange R = *Block->GetRange(K);
            TTableRow* Row = GetTableRow(R.End.Par);
            if (!Row) continue;
            TRowFormatBlock Out;
            DistributeCellsEvenly(RowFormatOf(*Row), CellIndexInRow(R.Start.Par), CellIndexInRow(R.End.Par), Out);
            Request.Rows.push_back(Row);
            Request.NewBlocks.push_back(std::move(Out));
        }
    } else {
        for (const TTableRowPars& R : Rows) {
            if (!R.Row) continue;
            TRowFormatBlock Out;
            DistributeCellsEvenly(RowFormatOf(*R.Row), 0, -1, Out);
            Request.Rows.push_back(R.Row);
            Request.NewBlocks.push_back(std::move(Out));
        }
    }
    if (Request.Rows.empty()) return false;
    FormatRows(Request);
    return NormalizeTable(Table.Start.Par);
}

// ---------------------------------------------------------------------------
// Table selections

uint8_t TDoc::GetTableSelectionKind() {
    // Answers 3 for the whole table, 2 for whole rows, 1 for whole columns and 0 for anything
    // else. Rows are tested before columns, so a selection that is both counts as rows.
    if (!SelectionInOneTable()) return 0;
    const int32_t Anchor = HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par;
    if (!IsTablePar(Anchor)) return 0;
    TDocRange Table;
    if (!HasSelection()) {
        // Asked at every command-state refresh: only the caret's row is walked,
        // the table's range comes from the cache.
        TDocRange Row, FirstRow;
        GetRowRange(Caret.Par, Row);
        // With just a caret, a row counts as selected when it has one cell: its row end then has
        // cell index 1.
        if (!IsRowEnd(Row.End.Par) || CellIndexInRow(Row.End.Par) != 1) return 0;
        GetTableRange(Caret.Par, Table);
        GetRowRange(Table.Start.Par, FirstRow);
        return FirstRow.End.Par < Table.End.Par ? 2 : 3;
    }
    const std::vector<TTableRowPars> Rows = TableRowParsOf(*this, Anchor, &Table);
    if (Rows.empty()) return 0;
    TPooledFragment Pieces = SplitFragmentAtRows(*Selection);
    // No pieces means that row ends alone were selected; as many ranges as rows is taken as the
    // whole table.
    if (IsFragmentEmpty(Pieces.get())) return Selection->RangeCount() == int32_t(Rows.size()) ? 3 : 2;
    // Ranges that end at a cell end are widened over continuation cells of their row.
    {
        // Widened on a copy, so Selection stays as it is. Covered cells beside a range are counted
        // in, else a row or column with a merge would not compare as whole.
        TPooledFragment Copy(CloneFragment(*Selection));
        bool Widened = false;
        for (int32_t K = 0; K < Copy->RangeCount(); ++K) {
            TDocRange& R = *Copy->GetRange(K);
            const TPar* EndPar = Par(R.End.Par);
            if (!EndPar || R.End.Offset < EndPar->Length() || EndPar->CharAt(EndPar->Length() - 1) != tcCellEnd) continue;
            TDocRange Row;
            GetRowRange(R.End.Par, Row);
            while (R.Start.Offset == 0 && R.Start.Par - 1 >= Row.Start.Par && IsMergedCellContinuation(R.Start.Par - 1)) {
                TDocRange C;
                GetCellRange(R.Start.Par - 1, C);
                R.Start = C.Start;
                Widened = true;
            }
            while (R.End.Par + 1 < Row.End.Par && IsMergedCellContinuation(R.End.Par + 1)) {
                TDocRange C;
                GetCellRange(R.End.Par + 1, C);
                R.End = C.End;
                Widened = true;
            }
        }
        if (Widened) Pieces = SplitFragmentAtRows(*Copy);
    }
    // Whole rows.
    bool WholeRows = true;
    std::vector<int32_t> Distinct;
    for (int32_t K = 0; K < Pieces->RangeCount() && WholeRows; ++K) {
        const TDocRange& R = *Pieces->GetRange(K);
        const int32_t I = TeRowIndexOf(Rows, R.Start.Par);
        if (I < 0) return 0;
        const TTableRowPars& Row = Rows[size_t(I)];
        // The pieces leave out the row end, so a whole row runs from its first paragraph to behind
        // the mark of the paragraph before the row end. The first piece that falls short ends the
        // loop.
        WholeRows = R.Start.Par == Row.First && R.Start.Offset == 0 && R.End.Par == Row.End - 1 &&
                    R.End.Offset >= ParLength(Row.End - 1);
        if (std::find(Distinct.begin(), Distinct.end(), I) == Distinct.end()) Distinct.push_back(I);
    }
    if (WholeRows) return Distinct.size() == Rows.size() ? 3 : 2;
    // Whole columns.
    const int32_t FirstRow = TeRowIndexOf(Rows, Pieces->GetRange(0)->Start.Par);
    TPooledFragment Columns(AcquireFragment());
    Columns->SetRangeCount(0);
    for (int32_t K = 0; K < Pieces->RangeCount(); ++K) {
        const TDocRange& R = *Pieces->GetRange(K);
        // The pieces in the first selected row give the left and right edges of the columns. The
        // cells between those edges are collected over all rows of the table and must then equal
        // the selection.
        if (TeRowIndexOf(Rows, R.Start.Par) != FirstRow) break;
        int32_t L, Unused, Rt;
        GetCellEdges(R.Start.Par, L, Unused);
        GetCellEdges(R.End.Par, Unused, Rt);
        TPooledFragment Cells = CollectColumnCells(Table, 0, L, Rt, int32_t(Rows.size()) - 1);
        for (int32_t J = 0; J < Cells->RangeCount(); ++J)
            if (!IsRangeEmpty(*Cells->GetRange(J))) Columns->InsertRange(Columns->RangeCount(), *Cells->GetRange(J));
    }
    if (Columns->RangeCount() == 0) Columns->Clear();
    NormalizeFragment(*Columns);
    // Both sides are normalized so that ranges cut differently can still compare equal; the copy
    // leaves Pieces as they are for the last test.
    TPooledFragment Compared(CloneFragment(*Pieces));
    NormalizeFragment(*Compared);
    if (Columns->SameRanges(*Compared)) return 1;
    // One cell selected whole in a row of one cell: that row.
    if (FragmentIsWholeCells(*Pieces)) {
        TDocRange A, B;
        GetCellRange(Pieces->GetRange(0)->Start.Par, A);
        GetCellRange(Pieces->LastRange->End.Par, B);
        const int32_t I = TeRowIndexOf(Rows, A.Start.Par);
        if (RangesEqual(A, B) && I >= 0 && Rows[size_t(I)].Cells.size() == 1) return 2;
    }
    return 0;
}

// These two share the helpers above with the text-to-table conversion, so its rows start from the
// same built-in format as new tables.
TRowFormatBlock BuiltInTableRow(int32_t Columns) { return TeBuiltInRow(Columns); }
size_t TemplateRowIndex(size_t I, size_t Wanted, size_t Count) { return TeTemplateIndex(I, Wanted, Count); }

// The numbers are the keys under which the edit kinds find these bodies, so this has to run before
// the first such edit.
void RegisterTableEditKinds() {
    RegisterEditKind(61, TeInsertTable);
    RegisterEditKind(62, TeGoToNextCell);
    RegisterEditKind(66, TeSplitTable);
    RegisterEditKind(68, TeDistributeRows);
    RegisterEditKind(69, TeDistributeColumns);
    RegisterEditKind(71, TeInsertRowsAbove);
    RegisterEditKind(72, TeInsertRowsBelow);
    RegisterEditKind(76, TeAlignRows);
}

} // namespace qv
