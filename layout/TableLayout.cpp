// Table layout: a table met by box layout becomes a table box of rows of cell
// boxes. Column edges and shared border widths are resolved first; each row's
// cells are laid out with box layout and given one bottom; vertically merged
// cells span rows with one box; rows may continue on the next page; header rows
// push the continuation pieces down by their height; the piece is aligned last.
// Tables inside cells are not nested: inside a cell box every paragraph is text.
#include "layout/Pagination.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/Sections.h"
#include "document/RowFormats.h"
#include "document/TableRow.h"
#include "layout/LineLayout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <utility>

namespace qv {

namespace {

// Edges closer than this are one edge.
bool WithinEdgeTolerance(int32_t A, int32_t B) { return std::llabs(int64_t(A) - B) < 4; }

int32_t VerticalEffective(const TBorderLine& B) { return B.Style != 255 && B.Style != 0 ? B.Width : 0; }
int32_t HorizontalEffective(const TBorderLine& B) { return B.Style != 255 ? B.Width : 0; }

// The resolved widths live on the row itself, so they die with it: a row freed
// and another made at its address never reads the old row's widths.
struct TRowGeometry {
    std::vector<TCellEdgeWidths>& Shared;
    std::vector<TCellEdgeWidths>& Effective;
};

TRowGeometry GeometryOf(TTableRow* Row) {
    return TRowGeometry{Row->SharedWidths, Row->EffectiveWidths};
}

// The rows of a table, each its paragraph range (start .. row-end paragraph).
struct TTableRowSpan {
    int32_t First;
    int32_t End;
    TTableRow* Row;
};

// The rows of the table laid out last, while the document's table cache has not
// been walked again (DocSerial tells documents apart).
struct TTableLayoutMemo {
    int64_t Serial = -1;
    int32_t First = -1, Last = -1;
    int64_t Walks = -1;
    int32_t Width = -1;
    // Shared, not copied for every page of a long table; a table laid out
    // meanwhile (one in a note met in a cell) replaces the memo, not these.
    struct TRows {
        std::vector<TTableRowSpan> Spans;
        std::vector<TTableRow*> Objects;   // the rows' records, same order
    };
    std::shared_ptr<const TRows> Rows = std::make_shared<TRows>();
};
TTableLayoutMemo& TableLayoutMemo() {
    static TTableLayoutMemo Memo;
    return Memo;
}

std::vector<TTableRowSpan> TableRowSpans(TDoc& Doc, const TDocRange& Table) {
    std::vector<TTableRowSpan> Rows;
    int32_t Start = Table.Start.Par;
    for (int32_t P = Table.Start.Par; P <= Table.End.Par; ++P)
        if (Doc.IsRowEnd(P)) {
            Rows.push_back(TTableRowSpan{Start, P, Doc.GetTableRow(P)});
            Start = P + 1;
        }
    if (Start <= Table.End.Par) Rows.push_back(TTableRowSpan{Start, Table.End.Par, nullptr});
    return Rows;
}

int32_t CellLeftEdge(const TTableRow& Row, size_t I) { return I == 0 ? Row.LeftEdge : Row.Cells[I - 1].RightEdge; }

bool IsContinuation(const TTableCell& C) { return C.Merged && !C.FirstMerged; }

} // namespace

void ResolveTableGeometry(const std::vector<TTableRow*>& Rows) {
    // Vertical edges of the whole table: edges within the tolerance are one and
    // keep the widest border.
    std::vector<std::pair<int32_t, int32_t>> Edges;
    auto AddEdge = [&Edges](int32_t X, int32_t W) {
        for (auto& E : Edges)
            if (WithinEdgeTolerance(E.first, X)) {
                E.second = std::max(E.second, W);
                return;
            }
        Edges.emplace_back(X, W);
    };
    auto EdgeWidth = [&Edges](int32_t X) {
        for (const auto& E : Edges)
            if (WithinEdgeTolerance(E.first, X)) return E.second;
        return 0;
    };
    for (TTableRow* R : Rows) {
        if (!R) continue;
        TRowGeometry G = GeometryOf(R);
        G.Shared.assign(R->Cells.size(), TCellEdgeWidths{});
        G.Effective.assign(R->Cells.size(), TCellEdgeWidths{});
        for (size_t I = 0; I < R->Cells.size(); ++I) {
            const TTableCell& C = R->Cells[I];
            TCellEdgeWidths& E = G.Effective[I];
            E.Left = VerticalEffective(C.Format.Borders[0]);
            E.Right = VerticalEffective(C.Format.Borders[2]);
            E.Top = HorizontalEffective(C.Format.Borders[1]);
            E.Bottom = HorizontalEffective(C.Format.Borders[3]);
            if (IsContinuation(C)) continue;
            AddEdge(CellLeftEdge(*R, I), E.Left);
            AddEdge(C.RightEdge, E.Right);
        }
    }
    for (TTableRow* R : Rows) {
        if (!R) continue;
        TRowGeometry G = GeometryOf(R);
        for (size_t I = 0; I < R->Cells.size(); ++I) {
            G.Shared[I].Left = EdgeWidth(CellLeftEdge(*R, I));
            G.Shared[I].Right = EdgeWidth(R->Cells[I].RightEdge);
        }
    }
    // A vertical merge: the covered cells have no top or bottom of their own, the
    // last takes the first cell's bottom.
    for (size_t K = 0; K < Rows.size(); ++K) {
        TTableRow* R = Rows[K];
        if (!R) continue;
        for (size_t I = 0; I < R->Cells.size(); ++I) {
            if (!R->Cells[I].FirstMerged) continue;
            const int32_t Right = R->Cells[I].RightEdge;
            const int32_t Bottom = GeometryOf(R).Effective[I].Bottom;
            TCellEdgeWidths* LastCovered = nullptr;
            for (size_t N = K + 1; N < Rows.size() && Rows[N]; ++N) {
                TTableRow& Below = *Rows[N];
                TCellEdgeWidths* Found = nullptr;
                for (size_t J = 0; J < Below.Cells.size(); ++J)
                    if (IsContinuation(Below.Cells[J]) && WithinEdgeTolerance(Below.Cells[J].RightEdge, Right))
                        Found = &GeometryOf(&Below).Effective[J];
                if (!Found) break;
                Found->Top = Found->Bottom = 0;
                LastCovered = Found;
            }
            if (LastCovered) LastCovered->Bottom = Bottom;
        }
    }
    // Row boundaries from the bottom up: the widest border on either side.
    for (size_t K = Rows.size() + 1; K-- > 0;) {
        TTableRow* Above = K > 0 && K - 1 < Rows.size() ? Rows[K - 1] : nullptr;
        TTableRow* Below = K < Rows.size() ? Rows[K] : nullptr;
        int32_t W = 0;
        if (Above)
            for (const TCellEdgeWidths& E : GeometryOf(Above).Effective) W = std::max(W, E.Bottom);
        if (Below)
            for (const TCellEdgeWidths& E : GeometryOf(Below).Effective) W = std::max(W, E.Top);
        if (Above)
            for (TCellEdgeWidths& E : GeometryOf(Above).Shared) E.Bottom = W;
        if (Below)
            for (TCellEdgeWidths& E : GeometryOf(Below).Shared) E.Top = W;
    }
}

bool CellSharedWidths(const TTableRow* Row, int32_t Cell, TCellEdgeWidths& Out, bool Effective) {
    if (!Row) return false;
    const std::vector<TCellEdgeWidths>& List = Effective ? Row->EffectiveWidths : Row->SharedWidths;
    if (Cell < 0 || size_t(Cell) >= List.size()) return false;
    Out = List[size_t(Cell)];
    return true;
}

namespace {

TCellEdgeWidths SharedOf(const TCellBox& B) {
    TCellEdgeWidths E{};
    if (B.Row && B.Index >= 0) CellSharedWidths(B.Row, B.Index, E, false);
    return E;
}

TCellEdgeWidths EffectiveOf(const TCellBox& B) {
    TCellEdgeWidths E{};
    if (B.Row && B.Index >= 0) CellSharedWidths(B.Row, B.Index, E, true);
    return E;
}

bool IsMergedCell(const TCellBox& B) { return B.Cell && (B.Cell->Merged || B.Cell->FirstMerged); }

// Every cell placed its content to the end (merged cells only when their merge
// ends at the latest row of the cells, with RespectMerges).
bool RowCellsComplete(TDoc& Doc, const std::vector<TCellBox*>& Cells, bool RespectMerges) {
    int32_t Id = -1;
    for (const TCellBox* C : Cells) Id = std::max(Id, C->RowRange.End.Par);
    for (TCellBox* C : Cells) {
        const bool Merged = IsMergedCell(*C);
        if (Merged && !(RespectMerges && C->MergeRowId <= Id)) continue;
        const TLine* L = C->LastLine(0);
        if (!L) continue;
        const int32_t EndPar = C->CellRange.End.Par;
        if (!L->Par || L->Par->Index != EndPar || L->EndOffset() < Doc.ParLength(EndPar)) return false;
    }
    for (TCellBox* C : Cells) C->Flags |= bfComplete;
    return true;
}

// The cell boxes of the last row of the latest earlier piece of the table.
std::vector<TCellBox*> FindPreviousTablePiece(TDoc& Doc, TTableBox& Table, int32_t FirstPar) {
    std::vector<TCellBox*> Out;
    if (Table.Story == stHeadersFooters) return Out;
    const TPar* First = Doc.Par(FirstPar);
    if (!First || First->Lines.empty() || !First->Lines.front()->Box) return Out;
    TTableBox* Found = nullptr;
    auto Search = [&](auto& Self, TBox& B) -> void {
        for (size_t I = B.Children.size(); I-- > 0 && !Found;) {
            TBox* C = B.Children[I];
            if (C->Kind == bkTableBox && C != &Table && C->Index == FirstPar) {
                Found = static_cast<TTableBox*>(C);
                return;
            }
            if (C->Kind != bkCellBox) Self(Self, *C);
        }
    };
    for (size_t I = Doc.PageList.size(); I-- > 0 && !Found;) Search(Search, *Doc.PageList[I]);
    if (!Found) return Out;
    const TBox* LastCell = nullptr;
    for (TBox* C : Found->Children)
        if (C->Kind == bkCellBox && !C->HasFlag(bfMergedAway) && !C->HasFlag(bfRowEnd)) LastCell = C;
    if (!LastCell) return Out;
    for (TBox* C : Found->Children)
        if (C->Kind == bkCellBox && !C->HasFlag(bfMergedAway) && !C->HasFlag(bfRowEnd) && C->Rect.Bottom == LastCell->Rect.Bottom)
            Out.push_back(static_cast<TCellBox*>(C));
    return Out;
}

// The last line of the range's paragraphs that stands on a page.
const TLine* LastPlacedLineOfRange(TDoc& Doc, const TDocRange& Range) {
    for (int32_t P = Range.End.Par; P >= Range.Start.Par; --P) {
        const TPar* Par = Doc.Par(P);
        if (!Par) continue;
        for (size_t I = Par->Lines.size(); I-- > 0;)
            if (Par->Lines[I] && Par->Lines[I]->Box) return Par->Lines[I];
    }
    return nullptr;
}

void LayoutCellBoxForced(TDoc& Doc, TCellBox& Box) {
    TStateSwitchGuard ForceFit(Doc, 5, true);
    TDocRange R = Box.CellRange;
    LayoutRange(Box, R);
}

// The paragraphs of a cell covered by a vertical merge, laid out in a hidden box.
void LayoutMergedAwayCell(TDoc& Doc, TTableBox& Table, int32_t ParIndex, int32_t Index, TTableRow* Row,
                          const TDocRange& RowRange, int32_t OriginPar) {
    if (IsParPlacedToEnd(Doc, ParIndex)) return;
    TCellBox* B = static_cast<TCellBox*>(CreateBox(bkCellBox, &Table));
    B->Flags = bfMergedAway | bfCellBox | bfStoryBox;
    B->Story = Table.Story;
    B->Index = Index;
    Doc.GetCellRange(ParIndex, B->CellRange);
    B->Row = Row;
    B->RowRange = RowRange;
    B->Cell = Row && Index >= 0 && size_t(Index) < Row->Cells.size() ? &Row->Cells[size_t(Index)] : nullptr;
    B->OriginPar = OriginPar;
    B->MaxHeight = 0;
    B->Rect = TRect{0, 0, 0, 0};
    Table.Children.push_back(B);
    LayoutCellBoxForced(Doc, *B);
}

void EqualizeRowHeights(const std::vector<TCellBox*>& Cells) {
    int32_t Bottom = 0;
    for (const TCellBox* C : Cells) Bottom = std::max(Bottom, C->Rect.Bottom);
    for (TCellBox* C : Cells) {
        C->Rect.Bottom = Bottom;
        C->AlignCellContent();
    }
}

void AlignTablePiece(TDoc& Doc, TTableBox& T, TPage* Page) {
    int32_t Min = INT32_MAX, Max = INT32_MIN;
    uint8_t Alignment = 0;
    bool First = true;
    for (const TBox* C : T.Children) {
        if (C->Kind != bkCellBox) continue;
        const TCellBox& Cell = static_cast<const TCellBox&>(*C);
        if (!Cell.Row) continue;
        if (First) {
            Alignment = Cell.Row->Format.Alignment;
            First = false;
        }
        Min = std::min(Min, Cell.Row->LeftEdge);
        if (!Cell.Row->Cells.empty()) Max = std::max(Max, Cell.Row->Cells.back().RightEdge);
    }
    const bool Draft = Doc.ViewMode == 1 || Doc.ViewMode == 2;
    if ((Alignment != 0 || Draft) && Min <= Max) {
        const int32_t Available = T.Width() - T.Insets.Left - T.Insets.Right;
        int32_t Shift = 0;
        if (Alignment == 1) Shift = (Available + Min - Max) / 2 - Min;
        else if (Alignment == 2) Shift = Available - Max;
        else Shift = std::max(0, -Min);
        for (TBox* C : T.Children)
            if (!C->HasFlag(bfMergedAway)) {
                C->Rect.Left += Shift;
                C->Rect.Right += Shift;
            }
    }
    TRect U{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const TBox* C : T.Children) {
        if (C->Kind != bkCellBox || C->HasFlag(bfMergedAway) || C->HasFlag(bfRowEnd)) continue;
        U.Left = std::min(U.Left, C->Rect.Left);
        U.Top = std::min(U.Top, C->Rect.Top);
        U.Right = std::max(U.Right, C->Rect.Right);
        U.Bottom = std::max(U.Bottom, C->Rect.Bottom);
    }
    T.TableRect = U.Left <= U.Right ? U : TRect{};
    if (!T.HasFlag(bfTableStarts) && T.HeaderRowCount > 0 && Page) Page->Flags |= bfRepeatedHeader;
}

// The table box that holds the table's first line (the piece that starts it).
TTableBox* FirstTablePiece(TDoc& Doc, int32_t FirstPar) {
    const TPar* P = Doc.Par(FirstPar);
    if (!P || P->Lines.empty()) return nullptr;
    for (TBox* B = P->Lines.front()->Box; B; B = B->Parent)
        if (B->Kind == bkTableBox) return static_cast<TTableBox*>(B);
    return nullptr;
}

// The row end paragraph of the last row of a vertical merge starting at a cell.
int32_t MergeLastRowEnd(const std::vector<TTableRowSpan>& Rows, size_t RowIndex, const TTableCell& Cell) {
    int32_t Id = Rows[RowIndex].End;
    for (size_t N = RowIndex + 1; N < Rows.size() && Rows[N].Row; ++N) {
        bool Found = false;
        for (const TTableCell& C : Rows[N].Row->Cells)
            if (IsContinuation(C) && WithinEdgeTolerance(C.RightEdge, Cell.RightEdge)) Found = true;
        if (!Found) break;
        Id = Rows[N].End;
    }
    return Id;
}

// The rows follow one another in paragraph order: a search, not a walk from the
// table's first row on every page.
size_t RowIndexOfPar(const std::vector<TTableRowSpan>& Rows, int32_t Par) {
    const auto It = std::lower_bound(Rows.begin(), Rows.end(), Par,
                                     [](const TTableRowSpan& R, int32_t P) { return R.End < P; });
    if (It != Rows.end() && Par >= It->First && Par <= It->End) return size_t(It - Rows.begin());
    return Rows.size();
}

} // namespace

bool LayoutTable(TBoxLayoutCall& Call, TDocRange& Range) {
    TBox& Box = Call.Box;
    TDoc& Doc = Call.Doc;
    const bool Print = Doc.ViewMode == 0;
    TDocRange TableRange;
    Doc.GetTableRange(Range.Start.Par, TableRange);
    // A long table is laid out piece by piece, page after page: its rows are
    // walked once as long as the document's table cache keeps its range (every
    // paragraph or row-format change empties the cache and walks it again).
    TTableLayoutMemo& Memo = TableLayoutMemo();
    const bool Known = Memo.Serial == Doc.DocSerial && Memo.First == TableRange.Start.Par &&
                       Memo.Last == TableRange.End.Par && Memo.Walks == Doc.TableCacheMisses;
    if (!Known) {
        Memo.Serial = Doc.DocSerial;
        Memo.First = TableRange.Start.Par;
        Memo.Last = TableRange.End.Par;
        Memo.Walks = Doc.TableCacheMisses;
        Memo.Width = -1;
        auto Fresh = std::make_shared<TTableLayoutMemo::TRows>();
        Fresh->Spans = TableRowSpans(Doc, TableRange);
        Fresh->Objects.reserve(Fresh->Spans.size());
        for (const TTableRowSpan& R : Fresh->Spans) Fresh->Objects.push_back(R.Row);
        Memo.Rows = std::move(Fresh);
    }
    const std::shared_ptr<const TTableLayoutMemo::TRows> Held = Memo.Rows;
    const std::vector<TTableRowSpan>& Rows = Held->Spans;
    if (Rows.empty()) return false;
    const std::vector<TTableRow*>& RowObjects = Held->Objects;

    // 1., 2.
    Call.PushCheckpoint(1, Range);
    const bool AtTop = Box.IsAtColumnTop();
    TTableBox* T = static_cast<TTableBox*>(CreateBox(bkTableBox, &Box));
    T->Flags = bfTableBox;
    // The keep rules ask which table is being filled; the box may go with a
    // roll-back, so the call forgets it when this table is done.
    struct TTableOfCall {
        TBoxLayoutCall& Call;
        TBox* Before;
        ~TTableOfCall() { Call.Table = Before; }
    } TableOfCall{Call, std::exchange(Call.Table, T)};
    T->Index = TableRange.Start.Par;
    T->Story = Box.Story;
    const int32_t Top = Box.Children.empty() ? Box.Insets.Top : Box.Children.back()->Rect.Bottom;
    T->Rect = TRect{0, Top, Box.Width(), Top};
    T->Insets.Left = Box.Insets.Left;
    T->Insets.Right = Box.Insets.Right;
    Box.Children.push_back(T);
    // Unknown cell edges (a new table) become equal cells over the text width; the
    // rows learn their index and paragraphs.
    const int32_t Available = std::max(0, Box.Width() - Box.Insets.Left - Box.Insets.Right);
    const bool AnyStale = std::any_of(RowObjects.begin(), RowObjects.end(), [](const TTableRow* R) { return R && R->Changed; });
    if (!Known || Memo.Width != Available || AnyStale) {
        // Percent-wide tables (new ones, and those read from files) follow the
        // width they are laid out in.
        DistributeCellWidths(RowObjects, Available, false);
        for (size_t I = 0; I < Rows.size(); ++I)
            if (TTableRow* R = Rows[I].Row) {
                R->RowNumber = int32_t(I);
                R->RangeFirstPar = Rows[I].First;
                R->RangeEndPar = Rows[I].End;
            }
        ResolveTableGeometry(RowObjects);
        Memo.Width = Available;
    }

    std::vector<TCellBox*> Previous, Current;
    int32_t Placed = 0;
    bool RowFits = true, CellsComplete = true, TableDone = false;
    size_t RowIndex = 0;
    size_t LastRow = SIZE_MAX;   // the row placed last in this piece
    size_t SkipTo = SIZE_MAX;    // the row after one that had no cell to place
    size_t SealedUpTo = 0;       // T's children before this index are sealed or carried on
    for (int Guard = 0; Guard < 1000000; ++Guard) {
        if (SkipTo != SIZE_MAX) {
            // Previous stays the last row placed.
            RowIndex = std::exchange(SkipTo, SIZE_MAX);
        } else {
            // 3.1 Previous row cells.
            if (Placed > 0) Previous = Current;
            else Previous = FindPreviousTablePiece(Doc, *T, TableRange.Start.Par);
            // 3.2 Choose the row.
            if (!Previous.empty()) {
                if (RowCellsComplete(Doc, Previous, true)) {
                    int32_t Id = -1;
                    for (const TCellBox* C : Previous) Id = std::max(Id, C->RowRange.End.Par);
                    RowIndex = RowIndexOfPar(Rows, Id) + 1;
                    while (RowIndex < Rows.size() && IsParPlacedToEnd(Doc, Rows[RowIndex].End)) ++RowIndex;
                    // Each row of a piece comes after the one before: cells carried from an
                    // earlier row (a broken merge) must not take the table back to it.
                    if (LastRow != SIZE_MAX && RowIndex <= LastRow) RowIndex = LastRow + 1;
                    if (Previous.front()->Parent == T) {
                        int32_t Bottom = 0;
                        for (const TCellBox* C : Previous) {
                            const int32_t H = C->Row ? std::abs(C->Row->Format.Height) : 0;
                            Bottom = std::max(Bottom, C->Rect.Top + H);
                            if (!IsMergedCell(*C) || C->MergeRowId <= Id) Bottom = std::max(Bottom, C->Rect.Bottom);
                        }
                        for (TCellBox* C : Previous) {
                            C->Rect.Bottom = Bottom;
                            C->AlignCellContent();
                        }
                        if (T->HasFlag(bfTableStarts) && Placed == T->HeaderRowCount) T->HeaderRowsHeight = Bottom;
                    }
                    if (RowIndex >= Rows.size()) {
                        TableDone = true;
                        break;
                    }
                    TDocRange RowRange;
                    RangeFromOffsets(Rows[RowIndex].First, 0, Rows[RowIndex].End, 1, RowRange);
                    Call.BeginKeepChain(RowRange);
                } else {
                    // The row to go on with is the latest of the cells: a cell merged
                    // down from a row above stands among them with that row's range
                    // (the rows between would be laid out again, and the rest of the
                    // unfinished row never).
                    int32_t Id = -1;
                    for (const TCellBox* C : Previous) Id = std::max(Id, C->RowRange.End.Par);
                    RowIndex = RowIndexOfPar(Rows, Id);
                    if (RowIndex >= Rows.size()) break;
                }
            } else {
                T->Flags |= bfTableStarts;
                TDocRange Whole = TableRange;
                Whole.Start = Range.Start;
                Call.BeginKeepChain(Whole);
                if (Print) {
                    int32_t Headers = 0;
                    while (size_t(Headers) < Rows.size() && Rows[size_t(Headers)].Row && Rows[size_t(Headers)].Row->Format.HeaderRow) ++Headers;
                    T->HeaderRowCount = Headers;
                    T->LastHeaderPar = Headers > 0 ? Rows[size_t(Headers - 1)].End : 0;
                }
                RowIndex = 0;
            }
        }
        LastRow = RowIndex;
        const TTableRowSpan& Span = Rows[RowIndex];
        TTableRow* Row = Span.Row;
        TDocRange RowRange;
        RangeFromOffsets(Span.First, 0, Span.End, 1, RowRange);
        Call.PushCheckpoint(2, Range);
        const size_t RowBoxesFrom = T->Children.size();
        Current.clear();
        // Where the row starts vertically.
        int32_t RowTop = 0;
        if (Placed > 0) {
            const TCellBox* Ref = nullptr;
            for (const TCellBox* C : Previous)
                if (!IsMergedCell(*C) || C->MergeRowId <= Previous.front()->RowRange.End.Par) Ref = C;
            if (!Ref && !Previous.empty()) Ref = Previous.front();
            RowTop = Ref ? Ref->Rect.Bottom : 0;
        } else if (!T->HasFlag(bfTableStarts)) {
            const TTableBox* FirstPiece = FirstTablePiece(Doc, TableRange.Start.Par);
            if (FirstPiece && FirstPiece != T && FirstPiece->HeaderRowsHeight > 0) {
                T->HeaderRowCount = FirstPiece->HeaderRowCount;
                T->HeaderRowsHeight = FirstPiece->HeaderRowsHeight;
                T->LastHeaderPar = FirstPiece->LastHeaderPar;
                RowTop = FirstPiece->HeaderRowsHeight;
            }
        }
        // 3.3 Cells.
        int32_t P = Span.First;
        const size_t CellCount = Row ? Row->Cells.size() : 0;
        for (size_t I = 0; I < CellCount && P < Span.End; ++I) {
            TDocRange CellRange;
            Doc.GetCellRange(P, CellRange);
            const TTableCell& Cell = Row->Cells[I];
            TCellBox* Above = nullptr;
            if (IsContinuation(Cell))
                for (TCellBox* C : Previous)
                    if (C->Cell && WithinEdgeTolerance(C->Cell->RightEdge, Cell.RightEdge)) Above = C;
            if (Above && Above->Parent == T) {
                LayoutMergedAwayCell(Doc, *T, P, int32_t(I), Row, RowRange, Above->CellRange.Start.Par);
                Current.push_back(Above);
                P = CellRange.End.Par + 1;
                continue;
            }
            TCellBox* B = static_cast<TCellBox*>(CreateBox(bkCellBox, T));
            B->Flags = bfCellBox | bfStoryBox | (Placed == 0 ? uint32_t(bfFirstRow) : 0u);
            B->Story = T->Story;
            if (Above) {
                B->Index = Above->Index;
                B->CellRange = Above->CellRange;
                B->Cell = Above->Cell;
                B->MergeRowId = Above->MergeRowId;
                B->Row = Above->Row;
                B->RowRange = Above->RowRange;
                LayoutMergedAwayCell(Doc, *T, P, int32_t(I), Row, RowRange, Above->CellRange.Start.Par);
            } else {
                B->Index = int32_t(I);
                B->CellRange = CellRange;
                B->Cell = &Row->Cells[I];
                B->Row = Row;
                B->RowRange = RowRange;
                B->MergeRowId = Cell.FirstMerged ? MergeLastRowEnd(Rows, RowIndex, Cell) : Span.End;
            }
            const int32_t Left = Current.empty() ? T->Insets.Left + Row->LeftEdge : Current.back()->Rect.Right;
            const int32_t Right = T->Insets.Left + Cell.RightEdge;
            int32_t CellTop = RowTop;
            if (Placed == 0 && RowTop == 0 && (Print || T->HasFlag(bfTableStarts))) CellTop = SharedOf(*B).Top / 2;
            B->Rect = TRect{Left, CellTop, std::max(Left, Right), CellTop};
            T->Children.push_back(B);
            Current.push_back(B);
            P = CellRange.End.Par + 1;
        }
        // The boxes of the rows above that this row does not carry on (a merge)
        // are finished: page states taken from here on pass over what they hold,
        // so each row costs the same however many rows the page holds already.
        SealedUpTo = std::min(SealedUpTo, RowBoxesFrom);
        for (; SealedUpTo < RowBoxesFrom; ++SealedUpTo) {
            TBox* Done = T->Children[SealedUpTo];
            if (std::find(Current.begin(), Current.end(), Done) == Current.end()) SealBox(*Done);
        }
        // A row that has no cell to place (its paragraphs are not cells of its
        // definition) places nothing: the piece ends before it rather than
        // starting the table over and over.
        if (Current.empty() && (!Row || Span.First >= Span.End || CellCount == 0)) {
            Call.DropCheckpoint(2);
            if (RowIndex + 1 >= Rows.size() || Span.End >= TableRange.End.Par || Span.End >= Range.End.Par) {
                TableDone = Span.End >= TableRange.End.Par;
                Current = Previous;
                break;
            }
            SkipTo = RowIndex + 1;
            Current = Previous;
            continue;
        }
        // 3.4 The row-end box.
        TCellBox* RowEnd = nullptr;
        if (!IsParPlacedToEnd(Doc, Span.End) && Doc.IsRowEnd(Span.End) && !Current.empty()) {
            RowEnd = static_cast<TCellBox*>(CreateBox(bkCellBox, T));
            RowEnd->Flags = bfRowEnd | bfCellBox | bfStoryBox;
            RowEnd->Story = T->Story;
            RowEnd->Index = -1;
            // Paragraphs after the last cell of the definition and before the
            // row mark (text a field result or a paste left there) belong to no
            // cell: they go with the mark, so that they still show.
            const int32_t Stray = std::min(P, Span.End);
            RangeFromOffsets(Stray, 0, Span.End, 1, RowEnd->CellRange);
            RowEnd->Row = Row;
            RowEnd->RowRange = RowRange;
            const TCellBox& LastCell = *Current.back();
            RowEnd->Rect.Left = RowEnd->Rect.Right = LastCell.Rect.Right;
            RowEnd->Insets.Left = SharedOf(LastCell).Right / 2 + 20;
            int32_t EndTop = INT32_MIN;
            for (const TCellBox* C : Current)
                if (!IsMergedCell(*C) || C->RowRange.End.Par == Span.End) EndTop = C->Rect.Top;
            if (EndTop == INT32_MIN)
                for (const TCellBox* C : Current) EndTop = std::max(EndTop, C->Rect.Top);
            RowEnd->Rect.Top = RowEnd->Rect.Bottom = EndTop;
            T->Children.push_back(RowEnd);
        }
        // 3.5 Cell content.
        bool Failed = false;
        for (TCellBox* B : Current) {
            if (B->Parent != T || !B->Children.empty() || B->HasFlag(bfComplete)) continue;
            if (B->Row == Row && B->Row) {
                const auto& Pad = Row->Format.Paddings;        // left, top, right, bottom
                int32_t InLeft = Pad[0], InTop = Pad[1], InRight = Pad[2], InBottom = Pad[3];
                if (B->Cell) {
                    const auto& Own = B->Cell->Format.Paddings;   // top, left, right, bottom
                    if (Own[0] != int32_t(0x80000000)) InTop = Own[0];
                    if (Own[1] != int32_t(0x80000000)) InLeft = Own[1];
                    if (Own[2] != int32_t(0x80000000)) InRight = Own[2];
                    if (Own[3] != int32_t(0x80000000)) InBottom = Own[3];
                }
                const TCellEdgeWidths Shared = SharedOf(*B), Effective = EffectiveOf(*B);
                B->Insets.Top = InTop + Shared.Top / 2;
                B->Insets.Bottom = InBottom + Shared.Bottom / 2;
                B->Insets.Left = std::max(InLeft, Effective.Left / 2);
                B->Insets.Right = std::max(InRight, Effective.Right / 2);
            }
            TCellBox* Before = nullptr;
            for (TCellBox* C : Previous)
                if (SamePos(C->CellRange.Start, B->CellRange.Start)) Before = C;
            if (!Before) B->Flags |= bfCellStart;
            TDocRange CellPart = B->CellRange;
            if (Before) {
                // A cell that ended on an earlier piece of its row has an empty box
                // on the pieces after: it goes on after the last of its lines placed.
                const TLine* L = Before->LastLine(0);
                if (!L) L = LastPlacedLineOfRange(Doc, B->CellRange);
                if (L && L->Par) {
                    if (L->EndOffset() >= L->Par->Length()) MakePos(L->Par->Index + 1, 0, CellPart.Start);
                    else MakePos(L->Par->Index, L->EndOffset(), CellPart.Start);
                }
            }
            if (IsRangeEmpty(CellPart) || ComparePos(CellPart.Start, CellPart.End) > 0) continue;
            const uint8_t Flags = LayoutRange(*B, CellPart);
            if (Flags & lrRestart) Call.Restart = true;
            if (Flags & lrNothingPlaced) {
                Failed = true;
                break;
            }
        }
        // 3.6 A row that must not split.
        bool Fits = !Failed;
        if (Fits && Row && (Row->Format.KeepTogether || Doc.ViewMode != 0) && !RowCellsComplete(Doc, Current, false) &&
            !(Placed == 0 && AtTop)) {
            bool AnyMerged = false;
            for (const TCellBox* C : Current) AnyMerged |= IsMergedCell(*C);
            if (!AnyMerged) Fits = false;
        }
        // 3.7
        if (Fits) {
            if (RowEnd) {
                for (const TCellBox* C : Current)
                    if (C->RowRange.Start.Par == Span.First) RowEnd->MaxHeight = C->Height();
                LayoutCellBoxForced(Doc, *RowEnd);
                int32_t MarkWidth = 0;
                if (TLine* L = RowEnd->FirstLine(0)) MarkWidth = L->MeasuredWidth();
                const int32_t W = MarkWidth * 11 / 10 + RowEnd->Insets.Left + RowEnd->Insets.Right;
                RowEnd->Rect.Right = RowEnd->Rect.Left + W;
                for (TBox* C : RowEnd->Children) C->Rect.Right = C->Rect.Left + W;
            }
            ++Placed;
        } else if (!Call.Restart) {
            Call.RollBackToCheckpoint(2, Range);
        }
        Call.DropCheckpoint(2);
        RowFits = Fits;
        CellsComplete = Fits && RowCellsComplete(Doc, Current, true);
        if (Call.CheckpointExists(3) && Call.ChainLast + 1 < Span.First) Call.DropCheckpoint(3);
        if (!Fits || !CellsComplete || Span.End >= TableRange.End.Par || Span.End >= Range.End.Par) {
            if (Fits && CellsComplete && (Span.End >= TableRange.End.Par)) TableDone = true;
            break;
        }
    }
    // 4. The last row placed gets one bottom.
    if (RowFits) {
        std::vector<TCellBox*> Mine;
        for (TCellBox* C : Current)
            if (C->Parent == T) Mine.push_back(C);
        EqualizeRowHeights(Mine);
        if (T->HasFlag(bfTableStarts) && Placed == T->HeaderRowCount && !Mine.empty()) T->HeaderRowsHeight = Mine.front()->Rect.Bottom;
    } else {
        std::vector<TCellBox*> Mine;
        for (TCellBox* C : Previous)
            if (C->Parent == T) Mine.push_back(C);
        EqualizeRowHeights(Mine);
    }
    // 5. The table box's top inset.
    if (T->Insets.Top)
        for (TBox* C : T->Children) {
            C->Rect.Top += T->Insets.Top;
            C->Rect.Bottom += T->Insets.Top;
        }
    // 6. Outcome.
    if (T->IsEmpty()) {
        Call.RollBackToCheckpoint(1, Range);
        if (!(Call.Flags & lrBoxFull)) Call.Flags |= lrNothingPlaced;
        if (Call.CheckpointExists(3)) {
            if (Call.ChainAtTop) Call.DropCheckpoint(3);
            else Call.RollBackToCheckpoint(3, Range);
        }
        return false;
    }
    if (TableDone) {
        T->Flags |= bfTableEnds;
        MakePos(TableRange.End.Par + 1, 0, Range.Start);
        if (ComparePos(Range.Start, Range.End) >= 0) Range.Start = Range.End;
        if (IsRangeEmpty(Range)) Call.Flags = uint8_t((Call.Flags & ~lrBoxFull) | lrAllPlaced);
        else Call.Flags |= lrBoxFull;
        AlignTablePiece(Doc, *T, Call.Page);
        if (Call.CheckpointExists(3) && (IsRangeEmpty(Range) || Range.Start.Par > Call.ChainLast + 1)) Call.DropCheckpoint(3);
        Call.DropCheckpoint(1);
        return true;
    }
    Call.Flags |= lrBoxFull;
    AlignTablePiece(Doc, *T, Call.Page);
    if (!RowFits && Call.CheckpointExists(3)) {
        if (Call.ChainAtTop || Call.Restart) {
            Call.DropCheckpoint(3);
        } else {
            // The rows kept together go to the next box; what stands before them
            // fills this one (going back gave the flags of before the chain, and
            // the box was taken for one where nothing could be placed).
            Call.RollBackToCheckpoint(3, Range);
            Call.Flags |= lrBoxFull;
        }
    }
    Call.DropCheckpoint(1);
    return false;
}

// ---------------------------------------------------------------------------
// Row measuring for distributing rows evenly: per row and table piece the tallest
// laid-out cell box and the tallest content (the summed line heights of a box),
// leaving out vertically merged cells.

std::vector<TRowMeasure> MeasureRowHeights(TDoc& Doc, int32_t TablePar, const std::vector<TTableRow*>& Rows) {
    std::vector<TRowMeasure> Out(Rows.size());
    TDocRange Table;
    Doc.GetTableRange(TablePar, Table);
    // Inside an edit (a split evening out its new rows) the pages still hold the
    // boxes of the table as it was: the pages the edit changed are laid out anew
    // first, so the rows are measured as they are now, not as they were.
    if (Doc.CurrentOperation) {
        const int32_t Stale = Doc.CurrentPostActions().FirstPage;
        if (Stale != UnsetInt32 && Stale >= 0 && Stale < Doc.PageCount()) Doc.Paginate(Stale, Stale);
    }
    Doc.EnsureParLaidOut(std::min(Doc.ParCount() - 1, Table.End.Par + 1));
    const std::vector<TTableRowPars> Spans = TableRowParsOf(Doc, TablePar);
    for (size_t I = 0; I < Rows.size(); ++I) {
        const auto It = std::find_if(Spans.begin(), Spans.end(), [&](const TTableRowPars& R) { return R.Row == Rows[I]; });
        if (It == Spans.end()) continue;
        std::vector<std::pair<const TCellBox*, int64_t>> Boxes;   // cell box, its content height
        const std::vector<TTableCell>& RowCells = It->Row->Cells;
        for (size_t K = 0; K < It->Cells.size(); ++K) {
            // The merge marks come from the row as it is now: inside an edit the
            // boxes may still be those of the row before its cells were replaced,
            // and their cell pointers then point at freed cells.
            if (K < RowCells.size() && (RowCells[K].Merged || RowCells[K].FirstMerged)) continue;
            const auto [First, Last] = It->Cells[K];
            for (int32_t P = First; P <= Last; ++P) {
                const TPar* Par = Doc.Par(P);
                if (!Par) continue;
                for (const TLine* L : Par->Lines) {
                    const TBox* B = L ? L->Box : nullptr;
                    while (B && B->Kind != bkCellBox) B = B->Parent;
                    if (!B) continue;
                    const auto* C = static_cast<const TCellBox*>(B);
                    auto Found = std::find_if(Boxes.begin(), Boxes.end(), [C](const auto& E) { return E.first == C; });
                    if (Found == Boxes.end()) Boxes.emplace_back(C, L->Height);
                    else Found->second += L->Height;
                }
            }
        }
        std::vector<std::tuple<const TBox*, int64_t, int64_t>> Pieces;   // table box, tallest box, tallest content
        for (const auto& [C, Content] : Boxes) {
            const TBox* T = C->Parent;
            while (T && T->Kind != bkTableBox) T = T->Parent;
            const int64_t Height = C->Rect.Bottom - C->Rect.Top;
            auto Piece = std::find_if(Pieces.begin(), Pieces.end(), [T](const auto& E) { return std::get<0>(E) == T; });
            if (Piece == Pieces.end()) Pieces.emplace_back(T, Height, Content);
            else {
                std::get<1>(*Piece) = std::max(std::get<1>(*Piece), Height);
                std::get<2>(*Piece) = std::max(std::get<2>(*Piece), Content);
            }
        }
        for (const auto& Piece : Pieces) {
            Out[I].HeightSum += std::get<1>(Piece);
            Out[I].ContentSum += std::get<2>(Piece);
            ++Out[I].Pieces;
        }
    }
    return Out;
}

int32_t LaidOutCellHeight(const TDoc& Doc, int32_t ParIndex) {
    const TPar* P = Doc.Par(ParIndex);
    if (!P || !P->IsLaidOut() || P->Lines.empty() || !P->Lines.front()->Box) return 0;
    const TCellBox* Cell = P->Lines.front()->Box->EnclosingCellBox();
    return Cell ? std::max(0, Cell->Rect.Bottom - Cell->Rect.Top) : 0;
}

bool LaidOutMergeState(const TDoc& Doc, int32_t ParIndex, bool& Continuation, int32_t& Origin) {
    Continuation = false;
    Origin = -1;
    // While an edit runs the boxes describe the table as it was.
    if (Doc.CurrentOperation) return false;
    const TPar* P = Doc.Par(ParIndex);
    if (!P || !P->IsLaidOut()) return false;
    const TCellBox* Cell = P->Lines.front()->Box->EnclosingCellBox();
    if (!Cell || ParIndex < Cell->CellRange.Start.Par) return false;
    Continuation = Cell->HasFlag(bfMergedAway);
    // A covered cell's box keeps its own range; a box drawn for an origin holds
    // the origin's paragraphs, which cannot hold this one.
    if (Continuation) {
        if (ParIndex > Cell->CellRange.End.Par) return false;
        Origin = Cell->OriginPar;
    } else if (ParIndex > Cell->CellRange.End.Par) {
        return false;
    }
    return true;
}

} // namespace qv
