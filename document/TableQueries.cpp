// Table structure as every command, the layout and the file code read it: cells,
// rows and tables found from the paragraphs themselves (a table paragraph has a
// table level above 0; a cell ends with a paragraph whose last code is a cell end;
// a row ends with its row-end paragraph, whose first code is 5 and whose row-end
// item names the row record). Every walk stays inside the paragraph's story, and a
// run of table paragraphs that no row end closes (a damaged file before repair, a
// paste in progress) has no row: the queries give "no row" rather than read on.
#include "document/Doc.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Par.h"
#include "document/TableRow.h"

#include <algorithm>
#include <map>

namespace qv {

namespace {

constexpr int32_t TqRowEndEdge = 0x3fffffff;
// Enough for every table a window shows at once; the oldest entries go first.
constexpr size_t TqCacheLimit = 64;

uint8_t TqLastCode(const TDoc& Doc, int32_t P) {
    const TPar* Par = Doc.Par(P);
    return Par && Par->Length() > 0 ? Par->CharAt(Par->Length() - 1) : 0;
}

bool TqEndsCell(const TDoc& Doc, int32_t P) {
    const uint8_t C = TqLastCode(Doc, P);
    return C == tcCellEnd || C == tcRowEnd;
}

// The first and last paragraph of the paragraph's story. A document whose story
// counts do not cover the paragraph (one being built by a reader) counts as one story.
void TqStoryBounds(const TDoc& Doc, int32_t P, int32_t& First, int32_t& Last) {
    const int32_t Story = Doc.StoryOfPar(P);
    First = std::max(0, Doc.FirstParOfStory(Story));
    Last = std::min(Doc.ParCount() - 1, Doc.LastParOfStory(Story));
    if (P < First || P > Last) {
        First = 0;
        Last = Doc.ParCount() - 1;
    }
}

// The row-end paragraph that closes the row holding P, inside the run of table
// paragraphs and the story; -1 when there is none.
int32_t TqRowEndOf(const TDoc& Doc, int32_t P) {
    if (!Doc.IsTablePar(P)) return -1;
    int32_t First, Last;
    TqStoryBounds(Doc, P, First, Last);
    for (int32_t Q = P; Q <= Last && Doc.IsTablePar(Q); ++Q)
        if (Doc.IsRowEnd(Q)) return Q;
    return -1;
}

TTableRow* TqRowOfRowEnd(const TDoc& Doc, int32_t RowEnd) {
    const TPar* End = Doc.Par(RowEnd);
    if (!End) return nullptr;
    const uint8_t* D = End->Content.Data;
    for (int32_t I = 0; I + ContentItemSize <= End->Content.Size;) {
        if (D[I] != 0) {
            I += FindZeroByte(D + I, End->Content.Size - I);
            continue;
        }
        if (D[I + 1] == icRowEnd) return RefTarget<TTableRow>(ItemValueAt(D + I));
        // Only format items may stand before the row end at offset 0.
        if (D[I + 1] >= icSpecialChar && D[I + 1] <= icShape) return nullptr;
        I += ContentItemSize;
    }
    return nullptr;
}

} // namespace

std::vector<TTableRowPars> TableRowParsOf(const TDoc& Doc, int32_t AnyPar, TDocRange* Table) {
    std::vector<TTableRowPars> Rows;
    if (!Doc.IsTablePar(AnyPar)) return Rows;
    TDocRange Whole;
    Doc.GetTableRange(AnyPar, Whole);
    if (Table) *Table = Whole;
    for (int32_t P = Whole.Start.Par; P <= Whole.End.Par;) {
        const int32_t End = TqRowEndOf(Doc, P);
        if (End < 0 || End > Whole.End.Par) break;   // no row end closes the rest
        TTableRowPars R;
        R.First = P;
        R.End = End;
        R.Row = TqRowOfRowEnd(Doc, End);
        int32_t CellStart = R.First;
        for (int32_t Q = R.First; Q < R.End; ++Q)
            if (TqLastCode(Doc, Q) == tcCellEnd) {
                R.Cells.emplace_back(CellStart, Q);
                CellStart = Q + 1;
            }
        Rows.push_back(std::move(R));
        P = End + 1;
    }
    return Rows;
}

bool TDoc::IsTablePar(int32_t ParIndex) const {
    const TPar* P = Par(ParIndex);
    if (!P) return false;
    const int32_t Level = GetParFormatField(P->ParFormat, paTableLevel);
    return Level != UnsetInt32 && Level > 0;
}

bool TDoc::IsRowEnd(int32_t ParIndex) const {
    const TPar* P = Par(ParIndex);
    return P && IsTablePar(ParIndex) && P->Length() > 0 && P->CharAt(0) == tcRowEnd;
}

bool TDoc::HasTables() const {
    for (int32_t I = 0; I < ParCount(); ++I)
        if (IsTablePar(I)) return true;
    return false;
}

void TDoc::GetCellRange(int32_t ParIndex, TDocRange& Out) const {
    if (!Par(ParIndex)) {
        RangeFromOffsets(0, 0, 0, 0, Out);
        return;
    }
    if (IsRowEnd(ParIndex)) {
        RangeFromOffsets(ParIndex, 0, ParIndex, 1, Out);
        return;
    }
    int32_t StoryFirst, StoryLast;
    TqStoryBounds(*this, ParIndex, StoryFirst, StoryLast);
    int32_t First = ParIndex, Last = ParIndex;
    while (First > StoryFirst && IsTablePar(First - 1) && !TqEndsCell(*this, First - 1)) --First;
    while (Last < StoryLast && !TqEndsCell(*this, Last) && IsTablePar(Last + 1) && !IsRowEnd(Last + 1)) ++Last;
    RangeFromOffsets(First, 0, Last, ParLength(Last), Out);
}

void TDoc::GetNthCellRange(int32_t ParIndex, int32_t N, TDocRange& Out) const {
    GetCellRange(ParIndex, Out);
    int32_t StoryFirst, StoryLast;
    TqStoryBounds(*this, ParIndex, StoryFirst, StoryLast);
    for (int32_t K = 0; K < N; ++K) {
        int32_t Next = Out.End.Par + 1;
        while (Next <= StoryLast && IsRowEnd(Next)) ++Next;
        if (Next > StoryLast || !IsTablePar(Next)) return;   // the table ends here
        GetCellRange(Next, Out);
    }
}

void TDoc::GetRowRange(int32_t ParIndex, TDocRange& Out) const {
    if (!Par(ParIndex)) {
        RangeFromOffsets(0, 0, 0, 0, Out);
        return;
    }
    int32_t StoryFirst, StoryLast;
    TqStoryBounds(*this, ParIndex, StoryFirst, StoryLast);
    int32_t First = ParIndex, Last = ParIndex;
    while (First > StoryFirst && IsTablePar(First - 1) && !IsRowEnd(First - 1)) --First;
    while (Last < StoryLast && !IsRowEnd(Last) && IsTablePar(Last + 1)) ++Last;
    // Without a row end the range covers the run of table paragraphs only; it is
    // no row (GetTableRow gives none for it).
    RangeFromOffsets(First, 0, Last, IsRowEnd(Last) ? 1 : ParLength(Last), Out);
}

void TDoc::ClearTableCache() { TableRangeCache.clear(); }

void TDoc::GetTableRange(int32_t ParIndex, TDocRange& Out) const {
    if (!Par(ParIndex)) {
        RangeFromOffsets(0, 0, 0, 0, Out);
        return;
    }
    const int32_t Total = ParCount();
    // Newest first. An entry whose ends moved (the list was changed by code that
    // does not go through the undo steps) makes the whole cache stale.
    for (size_t K = TableRangeCache.size(); K-- > 0;) {
        const TTableRangeCacheEntry& E = TableRangeCache[K];
        if (ParIndex < E.First || ParIndex > E.Last) continue;
        const bool Valid = E.ParTotal == Total && E.Last < Total && Pars[size_t(E.First)].get() == E.FirstPar &&
                           Pars[size_t(E.Last)].get() == E.LastPar && IsTablePar(E.First) && IsTablePar(E.Last);
        if (!Valid) {
            TableRangeCache.clear();
            break;
        }
        RangeFromOffsets(E.First, 0, E.Last, ParLength(E.Last), Out);
        return;
    }
    int32_t StoryFirst, StoryLast;
    TqStoryBounds(*this, ParIndex, StoryFirst, StoryLast);
    int32_t First = ParIndex, Last = ParIndex;
    while (First > StoryFirst && IsTablePar(First - 1)) --First;
    while (Last < StoryLast && IsTablePar(Last + 1)) ++Last;
    RangeFromOffsets(First, 0, Last, ParLength(Last), Out);
    if (!IsTablePar(ParIndex)) return;   // not a table: nothing to keep
    ++TableCacheMisses;
    TTableRangeCacheEntry E;
    E.First = First;
    E.Last = Last;
    E.FirstPar = Pars[size_t(First)].get();
    E.LastPar = Pars[size_t(Last)].get();
    E.ParTotal = Total;
    for (int32_t P = First; P <= Last; ++P)
        if (IsRowEnd(P))
            if (TTableRow* Row = TqRowOfRowEnd(*this, P)) E.Rows.push_back(Row);
    if (TableRangeCache.size() >= TqCacheLimit) TableRangeCache.erase(TableRangeCache.begin());
    TableRangeCache.push_back(std::move(E));
}

TTableRow* TDoc::GetTableRow(int32_t ParIndex) const {
    const int32_t End = TqRowEndOf(*this, ParIndex);
    return End < 0 ? nullptr : TqRowOfRowEnd(*this, End);
}

int32_t TDoc::CellIndexInRow(int32_t ParIndex) const {
    if (!IsTablePar(ParIndex)) return 0;
    int32_t StoryFirst, StoryLast;
    TqStoryBounds(*this, ParIndex, StoryFirst, StoryLast);
    int32_t Cell = 0;
    for (int32_t P = ParIndex - 1; P >= StoryFirst && IsTablePar(P) && !IsRowEnd(P); --P)
        if (TqLastCode(*this, P) == tcCellEnd) ++Cell;
    return Cell;
}

void TDoc::GetCellEdges(int32_t ParIndex, int32_t& Left, int32_t& Right) const {
    Left = Right = 0;
    if (IsRowEnd(ParIndex)) {
        Left = Right = TqRowEndEdge;
        return;
    }
    const TTableRow* Row = GetTableRow(ParIndex);
    if (!Row || Row->Cells.empty()) return;
    // A row record with fewer cells than the row has cell ends (a damaged file)
    // gives the extra cells the last cell's edges; nothing is read past the cells.
    const int32_t Cell = std::min<int32_t>(CellIndexInRow(ParIndex), int32_t(Row->Cells.size()) - 1);
    Left = Cell == 0 ? Row->LeftEdge : Row->Cells[size_t(Cell - 1)].RightEdge;
    Right = Row->Cells[size_t(Cell)].RightEdge;
}

void TDoc::GetTableRows(int32_t ParIndex, std::vector<TTableRow*>& Rows, TDocRange& Table) const {
    Rows.clear();
    GetTableRange(ParIndex, Table);
    if (!IsTablePar(ParIndex)) return;
    for (size_t K = TableRangeCache.size(); K-- > 0;) {
        const TTableRangeCacheEntry& E = TableRangeCache[K];
        if (E.First == Table.Start.Par && E.Last == Table.End.Par) {
            Rows = E.Rows;
            return;
        }
    }
    for (int32_t P = Table.Start.Par; P <= Table.End.Par && P < ParCount(); ++P)
        if (IsRowEnd(P))
            if (TTableRow* Row = TqRowOfRowEnd(*this, P)) Rows.push_back(Row);
}

void TDoc::GetTableRowsAtSelection(std::vector<TTableRow*>& Rows, TDocRange& Table) const {
    const int32_t P = HasSelection() ? Selection->GetRange(0)->Start.Par : Caret.Par;
    GetTableRows(P, Rows, Table);
}

std::vector<int32_t> TDoc::GetColumnBoundaries(int32_t ParIndex, const std::vector<TTableRow*>* Rows, bool Merge) const {
    std::vector<TTableRow*> Own;
    if (!Rows) {
        TDocRange Table;
        GetTableRows(ParIndex, Own, Table);
        Rows = &Own;
    }
    std::map<int32_t, int32_t> Counts;   // edge -> occurrences
    for (const TTableRow* Row : *Rows) {
        ++Counts[Row->LeftEdge];
        for (const TTableCell& Cell : Row->Cells) ++Counts[Cell.RightEdge];
    }
    std::vector<std::pair<int32_t, int32_t>> Edges(Counts.begin(), Counts.end());
    if (Merge)
        for (int32_t I = int32_t(Edges.size()) - 1; I >= 1;) {
            if (!WithinTolerance(Edges[size_t(I - 1)].first, Edges[size_t(I)].first)) {
                --I;
                continue;
            }
            const bool KeepRight = Edges[size_t(I)].second > Edges[size_t(I - 1)].second;
            Edges[size_t(I - 1)] = {KeepRight ? Edges[size_t(I)].first : Edges[size_t(I - 1)].first,
                                    Edges[size_t(I - 1)].second + Edges[size_t(I)].second};
            Edges.erase(Edges.begin() + I);
            I -= 2;
        }
    std::vector<int32_t> Out;
    Out.reserve(Edges.size());
    for (const auto& E : Edges) Out.push_back(E.first);
    return Out;
}

TPooledFragment TDoc::CollectColumnCells(const TDocRange& Table, int32_t FirstRow, int32_t Left, int32_t Right,
                                         int32_t LastRow) {
    TPooledFragment Cells(AcquireFragment());
    Cells->SetRangeCount(0);
    // "Less than" with the edge tolerance: smaller by more than 3 twips.
    auto Less = [](int32_t A, int32_t B) { return int64_t(A) < int64_t(B) - 3; };
    const std::vector<TTableRowPars> Rows = TableRowParsOf(*this, Table.Start.Par);
    for (size_t I = 0; I < Rows.size(); ++I) {
        const TTableRowPars& R = Rows[I];
        if (R.First < Table.Start.Par || R.End > Table.End.Par) continue;
        const int32_t Number = R.Row ? R.Row->RowNumber : int32_t(I);
        if (FirstRow != UnsetInt32 && (Number < FirstRow || Number > LastRow)) continue;
        for (const auto& [First, Last] : R.Cells) {
            int32_t L, Rt;
            GetCellEdges(First, L, Rt);
            const bool Take = (!Less(L, Left) && Less(L, Right)) || (Less(Left, Rt) && !Less(Right, Rt)) ||
                              (Less(L, Left) && Less(Right, Rt));
            if (!Take) continue;
            TDocRange Cell;
            RangeFromOffsets(First, 0, Last, ParLength(Last), Cell);
            Cells->InsertRange(Cells->RangeCount(), Cell);
        }
        // The row-end column.
        if (Left == TqRowEndEdge) {
            TDocRange End;
            RangeFromOffsets(R.End, 0, R.End, 1, End);
            Cells->InsertRange(Cells->RangeCount(), End);
        }
    }
    if (Cells->RangeCount() == 0) Cells->Clear();
    return Cells;
}

TPooledFragment TDoc::SplitFragmentAtRows(const TCompoundFragment& Fragment) {
    TPooledFragment Out(AcquireFragment());
    Out->SetRangeCount(0);
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        const TDocRange R = *Fragment.GetRange(I);
        TDocPos Start = R.Start;
        bool Open = true;
        for (int32_t P = R.Start.Par; P <= R.End.Par && P < ParCount(); ++P) {
            if (IsRowEnd(P)) {
                if (Open && ComparePos(Start, TDocPos{P, 0}) < 0) {
                    TDocRange Piece;
                    MakeRange(Start, TDocPos{P - 1, ParLength(P - 1)}, Piece);
                    if (!IsRangeEmpty(Piece)) Out->InsertRange(Out->RangeCount(), Piece);
                }
                Open = false;
                continue;
            }
            if (!Open) {
                MakePos(P, 0, Start);
                Open = true;
            }
        }
        if (Open) {
            TDocRange Piece;
            MakeRange(Start, R.End, Piece);
            if (!IsRangeEmpty(Piece)) Out->InsertRange(Out->RangeCount(), Piece);
        }
    }
    if (Out->RangeCount() == 0) Out->Clear();
    Out->Normalize();
    return Out;
}

// ---------------------------------------------------------------------------
// Vertically merged cells

namespace {

// What the row records say: merged and not the origin.
bool TqRecordContinuation(const TDoc& Doc, int32_t ParIndex) {
    if (!Doc.IsTablePar(ParIndex) || Doc.IsRowEnd(ParIndex)) return false;
    const TTableRow* Row = Doc.GetTableRow(ParIndex);
    if (!Row) return false;
    const int32_t Cell = Doc.CellIndexInRow(ParIndex);
    if (Cell >= int32_t(Row->Cells.size())) return false;
    const TTableCell& C = Row->Cells[size_t(Cell)];
    return C.Merged && !C.FirstMerged;
}

// The origin found from the row records: up row by row over covered cells with
// a matching right edge; the table's first paragraph when no origin is found.
int32_t TqRecordOrigin(const TDoc& Doc, int32_t ParIndex) {
    int32_t Left, Right;
    Doc.GetCellEdges(ParIndex, Left, Right);
    TDocRange Table, Row;
    Doc.GetTableRange(ParIndex, Table);
    Doc.GetRowRange(ParIndex, Row);
    for (int32_t Above = Row.Start.Par - 1; Above >= Table.Start.Par;) {
        TDocRange Up;
        Doc.GetRowRange(Above, Up);
        const TTableRow* Record = Doc.GetTableRow(Above);
        if (!Record) break;
        // The cell of that row whose right edge matches.
        int32_t Match = -1;
        for (size_t C = 0; C < Record->Cells.size(); ++C)
            if (WithinTolerance(Record->Cells[C].RightEdge, Right)) {
                Match = int32_t(C);
                break;
            }
        if (Match < 0 || !Record->Cells[size_t(Match)].Merged) break;
        if (Record->Cells[size_t(Match)].FirstMerged) {
            // Its first paragraph: the cell Match of that row.
            int32_t Cell = 0;
            for (int32_t P = Up.Start.Par; P < Up.End.Par; ++P) {
                if (Cell == Match) return P;
                if (TqLastCode(Doc, P) == tcCellEnd) ++Cell;
            }
            break;
        }
        Above = Up.Start.Par - 1;
    }
    return Table.Start.Par;
}

} // namespace

// Laid out and with no edit running, the layout decides: a covered cell that had
// no box above it to join (the top of a table piece) is drawn as a cell of its
// own and is one for every command too.
bool TDoc::IsMergedCellContinuation(int32_t ParIndex) const {
    if (!IsTablePar(ParIndex) || IsRowEnd(ParIndex)) return false;
    bool Continuation;
    int32_t Origin;
    if (LaidOutMergeState(*this, ParIndex, Continuation, Origin)) return Continuation;
    return TqRecordContinuation(*this, ParIndex);
}

int32_t TDoc::GetMergedCellOrigin(int32_t ParIndex) const {
    if (!IsTablePar(ParIndex) || IsRowEnd(ParIndex)) return ParIndex;
    bool Continuation;
    int32_t Origin;
    if (LaidOutMergeState(*this, ParIndex, Continuation, Origin)) {
        if (!Continuation) return ParIndex;
        // The recorded origin is used while it still is the start of an origin
        // cell of this table above the paragraph.
        TDocRange Table, Cell;
        GetTableRange(ParIndex, Table);
        if (Origin >= Table.Start.Par && Origin < ParIndex && IsTablePar(Origin) && !IsRowEnd(Origin)) {
            GetCellRange(Origin, Cell);
            const TTableRow* Row = GetTableRow(Origin);
            const int32_t Index = CellIndexInRow(Origin);
            if (Cell.Start.Par == Origin && Row && Index < int32_t(Row->Cells.size()) && Row->Cells[size_t(Index)].FirstMerged)
                return Origin;
        }
        return TqRecordOrigin(*this, ParIndex);
    }
    if (!TqRecordContinuation(*this, ParIndex)) return ParIndex;
    return TqRecordOrigin(*this, ParIndex);
}

std::vector<int32_t> TDoc::GetMergedCellsBelow(int32_t ParIndex) const {
    std::vector<int32_t> Below;
    const TTableRow* Row = GetTableRow(ParIndex);
    if (!Row || IsRowEnd(ParIndex)) return Below;
    const int32_t Cell = CellIndexInRow(ParIndex);
    if (Cell >= int32_t(Row->Cells.size()) || !Row->Cells[size_t(Cell)].FirstMerged) return Below;
    const int32_t Edge = Row->Cells[size_t(Cell)].RightEdge;
    std::vector<TTableRow*> Rows;
    TDocRange Table;
    GetTableRows(ParIndex, Rows, Table);
    auto It = std::find(Rows.begin(), Rows.end(), Row);
    if (It == Rows.end()) return Below;
    for (++It; It != Rows.end(); ++It) {
        int32_t Found = -1;
        for (size_t C = 0; C < (*It)->Cells.size(); ++C)
            if (WithinTolerance((*It)->Cells[C].RightEdge, Edge)) {
                Found = int32_t(C);
                break;
            }
        if (Found < 0) break;
        const TTableCell& C = (*It)->Cells[size_t(Found)];
        if (!C.Merged || C.FirstMerged) break;
        Below.push_back(Found);
    }
    return Below;
}

std::vector<int32_t> TDoc::GetSelectedCellStarts() {
    std::vector<int32_t> Starts;
    if (!HasSelection()) {
        if (IsTablePar(Caret.Par)) {
            TDocRange Cell;
            GetCellRange(Caret.Par, Cell);
            Starts.push_back(Cell.Start.Par);
        }
        return Starts;
    }
    TPooledFragment Pieces = SplitFragmentAtRows(*Selection);
    for (int32_t I = 0; I < Pieces->RangeCount(); ++I) {
        const TDocRange R = *Pieces->GetRange(I);
        if (IsRangeEmpty(R)) continue;
        for (int32_t P = R.Start.Par; P <= R.End.Par && P < ParCount(); ++P) {
            if (!IsTablePar(P) || IsRowEnd(P)) continue;
            TDocRange Cell;
            GetCellRange(P, Cell);
            if (std::find(Starts.begin(), Starts.end(), Cell.Start.Par) == Starts.end()) Starts.push_back(Cell.Start.Par);
            P = Cell.End.Par;
        }
    }
    return Starts;
}

bool IsEmptyCellRange(const TDocRange& Range) {
    return Range.Start.Par == Range.End.Par && Range.Start.Offset == 0 && Range.End.Offset == 1;
}

} // namespace qv
