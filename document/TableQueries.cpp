// Table structure as the selection and the edit steps read it: cells, rows and
// tables found from the paragraphs themselves (a table paragraph has a table level
// above 0; a cell ends with a paragraph whose last code is a cell or row end; a
// row ends with its row-end paragraph, whose first code is 5). The table services
// keep caches and the merged-cell rules on top of these.
#include "document/Doc.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Par.h"
#include "document/TableRow.h"

#include <algorithm>
#include <map>

namespace qv {

namespace {

uint8_t TableLastCode(const TDoc& Doc, int32_t P) {
    const TPar* Par = Doc.Par(P);
    return Par && Par->Length() > 0 ? Par->Text.Data[Par->Length() - 1] : 0;
}

bool TableEndsCell(const TDoc& Doc, int32_t P) {
    const uint8_t C = TableLastCode(Doc, P);
    return C == tcCellEnd || C == tcRowEnd;
}

} // namespace

std::vector<TTableRowPars> TableRowParsOf(const TDoc& Doc, int32_t AnyPar, TDocRange* Table) {
    std::vector<TTableRowPars> Rows;
    if (!Doc.IsTablePar(AnyPar)) return Rows;
    TDocRange Whole;
    Doc.GetTableRange(AnyPar, Whole);
    if (Table) *Table = Whole;
    for (int32_t P = Whole.Start.Par; P <= Whole.End.Par;) {
        TDocRange Range;
        Doc.GetRowRange(P, Range);
        TTableRowPars R;
        R.First = Range.Start.Par;
        R.End = Range.End.Par;
        R.Row = Doc.GetTableRow(P);
        int32_t CellStart = R.First;
        for (int32_t Q = R.First; Q < R.End; ++Q)
            if (TableLastCode(Doc, Q) == tcCellEnd) {
                R.Cells.emplace_back(CellStart, Q);
                CellStart = Q + 1;
            }
        Rows.push_back(std::move(R));
        if (Range.End.Par < P) break;
        P = Range.End.Par + 1;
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
    return P && IsTablePar(ParIndex) && P->Length() > 0 && P->Text.Data[0] == tcRowEnd;
}

bool TDoc::HasTables() const {
    for (int32_t I = 0; I < ParCount(); ++I)
        if (IsTablePar(I)) return true;
    return false;
}

void TDoc::GetCellRange(int32_t ParIndex, TDocRange& Out) const {
    int32_t First = ParIndex, Last = ParIndex;
    while (First > 0 && IsTablePar(First - 1) && !TableEndsCell(*this, First - 1)) --First;
    while (Last + 1 < ParCount() && !TableEndsCell(*this, Last) && IsTablePar(Last + 1)) ++Last;
    RangeFromOffsets(First, 0, Last, ParLength(Last), Out);
}

void TDoc::GetRowRange(int32_t ParIndex, TDocRange& Out) const {
    int32_t First = ParIndex, Last = ParIndex;
    while (First > 0 && IsTablePar(First - 1) && !IsRowEnd(First - 1)) --First;
    while (Last + 1 < ParCount() && !IsRowEnd(Last) && IsTablePar(Last + 1)) ++Last;
    RangeFromOffsets(First, 0, Last, IsRowEnd(Last) ? 1 : ParLength(Last), Out);
}

void TDoc::GetTableRange(int32_t ParIndex, TDocRange& Out) const {
    int32_t First = ParIndex, Last = ParIndex;
    while (First > 0 && IsTablePar(First - 1)) --First;
    while (Last + 1 < ParCount() && IsTablePar(Last + 1)) ++Last;
    RangeFromOffsets(First, 0, Last, ParLength(Last), Out);
}

TTableRow* TDoc::GetTableRow(int32_t ParIndex) const {
    TDocRange Row;
    GetRowRange(ParIndex, Row);
    const TPar* End = Par(Row.End.Par);
    if (!End || !IsRowEnd(Row.End.Par)) return nullptr;
    const uint8_t* D = End->Content.Data;
    for (int32_t I = 0; I + ContentItemSize <= End->Content.Size;) {
        if (D[I] != 0) {
            I += FindZeroByte(D + I, End->Content.Size - I);
            continue;
        }
        if (D[I + 1] == icRowEnd) return RefTarget<TTableRow>(ItemValueAt(D + I));
        I += ContentItemSize;
    }
    return nullptr;
}

int32_t TDoc::CellIndexInRow(int32_t ParIndex) const {
    TDocRange Row;
    GetRowRange(ParIndex, Row);
    int32_t Cell = 0;
    for (int32_t P = Row.Start.Par; P < ParIndex; ++P)
        if (TableEndsCell(*this, P)) ++Cell;
    return Cell;
}

void TDoc::GetCellEdges(int32_t ParIndex, int32_t& Left, int32_t& Right) const {
    Left = Right = 0;
    const TTableRow* Row = GetTableRow(ParIndex);
    if (!Row || Row->Cells.empty()) return;
    const int32_t Cell = std::min<int32_t>(CellIndexInRow(ParIndex), int32_t(Row->Cells.size()) - 1);
    Left = Cell == 0 ? Row->LeftEdge : Row->Cells[size_t(Cell - 1)].RightEdge;
    Right = Row->Cells[size_t(Cell)].RightEdge;
}

TPooledFragment TDoc::CollectColumnCells(const TDocRange& Table, int32_t FirstRow, int32_t Left, int32_t Right,
                                         int32_t LastRow) {
    TPooledFragment Cells(AcquireFragment());
    Cells->SetRangeCount(0);
    for (int32_t P = Table.Start.Par; P <= Table.End.Par && P < ParCount();) {
        TDocRange Row;
        GetRowRange(P, Row);
        const TTableRow* Record = GetTableRow(P);
        const int32_t Number = Record ? Record->RowNumber : 0;
        const bool InRows = FirstRow == UnsetInt32 || (Number >= FirstRow && Number <= LastRow);
        for (int32_t C = Row.Start.Par; InRows && C <= Row.End.Par && !IsRowEnd(C);) {
            TDocRange Cell;
            GetCellRange(C, Cell);
            int32_t L, R;
            GetCellEdges(C, L, R);
            if (L < Right && R > Left) Cells->InsertRange(Cells->RangeCount(), Cell);
            C = Cell.End.Par + 1;
        }
        P = Row.End.Par + 1;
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

void TDoc::GetTableRows(int32_t ParIndex, std::vector<TTableRow*>& Rows, TDocRange& Table) const {
    Rows.clear();
    GetTableRange(ParIndex, Table);
    for (int32_t P = Table.Start.Par; P <= Table.End.Par && P < ParCount(); ++P)
        if (IsRowEnd(P))
            if (TTableRow* Row = GetTableRow(P)) Rows.push_back(Row);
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

} // namespace qv
