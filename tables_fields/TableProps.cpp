/*
 * Works out table properties on copies of the row formats: borders, widths, indent and shading.
 * TpCellSet flattens the rows into one list of cells with their edges and vertical spans, and a
 * cell's position in that list is the index that targets and neighbour lists use.
 * ComputeCellNeighbors finds what touches each side, from which the border functions tell inner
 * edges from outer ones. The Current functions read a common value or report a mixed one, while
 * the Apply, Set, Scale and Move functions change the rows in place. Positions hold only while no
 * row or cell is added or removed.
 */
#include "tables_fields/TableProps.h"

#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/TableRow.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

// Compares every cell with every other one, so the time grows with the square of the cell count.
// The lists hold positions in Cells, the vector passed in.
std::vector<TCellNeighbors> ComputeCellNeighbors(const std::vector<TPropsCell>& Cells) {
    std::vector<TCellNeighbors> Out(Cells.size());
    // List and side bit are set together, so a set bit always means a list that is not empty.
    auto Add = [&Out](size_t I, TCellSide Side, size_t J) {
        Out[I].Lists[Side].push_back(int32_t(J));
        Out[I].Sides = uint8_t(Out[I].Sides | (1 << Side));
    };
    for (size_t I = 0; I < Cells.size(); ++I) {
        const TPropsCell& C = Cells[I];
        // Continuation cells get no lists of their own; the first cell of the merge covers their
        // rows through its span.
        if (C.Continuation) continue;
        for (size_t J = 0; J < Cells.size(); ++J) {
            if (J == I) continue;
            const TPropsCell& N = Cells[J];
            // The row spans overlap, even if by a single row, so a tall merged cell meets all the
            // cells beside it.
            const bool ShareRow = N.SpanTop <= C.SpanBottom && N.SpanBottom >= C.SpanTop;
            // Continuation cells are left out sideways, so a merged neighbour is listed once and
            // not once per row.
            if (!N.Continuation && ShareRow) {
                if (WithinTolerance(N.Right, C.Left)) Add(I, csLeftSide, J);
                else if (WithinTolerance(C.Right, N.Left)) Add(I, csRightSide, J);
            }
            // The column ranges must share some width; meeting at a corner is not enough. For a
            // cell from 1000 to 2000, one from 1500 to 2500 overlaps and one from 2000 to 3000
            // does not.
            const bool Overlaps = (N.Left <= C.Left && N.Right >= C.Right) || (N.Left >= C.Left && N.Left < C.Right) ||
                                  (N.Right > C.Left && N.Right <= C.Right);
            if (!Overlaps) continue;
            // Continuation cells do count above and below. Cells of one merge carry the same span,
            // so a cell under a three-row merge lists all three cells of it as top neighbours.
            if (N.SpanBottom == C.SpanTop - 1) Add(I, csTopSide, J);
            else if (N.SpanTop == C.SpanBottom + 1) Add(I, csBottomSide, J);
        }
    }
    return Out;
}

namespace {

// Rows as the pieces the cell set needs: left edge and cells.
struct TTpRowView {
    int32_t LeftEdge = 0;
    const std::vector<TTableCell>* Cells = nullptr;
};

// Cells come out row by row and left to right, which fixes their positions. A row without cells
// adds none but still takes up a row number.
std::vector<TPropsCell> TpCellSet(const std::vector<TTpRowView>& Rows) {
    std::vector<TPropsCell> Out;
    for (size_t R = 0; R < Rows.size(); ++R) {
        if (!Rows[R].Cells) continue;
        const std::vector<TTableCell>& Cells = *Rows[R].Cells;
        for (size_t C = 0; C < Cells.size(); ++C) {
            const TTableCell& Cell = Cells[C];
            TPropsCell P;
            P.Row = P.SpanTop = P.SpanBottom = int32_t(R);
            P.Cell = int32_t(C);
            // A cell stores just its right edge, so the left one comes from the cell before it or
            // from the row.
            P.Left = C == 0 ? Rows[R].LeftEdge : Cells[C - 1].RightEdge;
            P.Right = Cell.RightEdge;
            P.Continuation = Cell.Merged && !Cell.FirstMerged;
            // Rows may differ in their number of cells, so the same column in another row is found
            // by its right edge and not by its index.
            auto MatchIn = [&](size_t Other) -> const TTableCell* {
                if (!Rows[Other].Cells) return nullptr;
                for (const TTableCell& X : *Rows[Other].Cells)
                    if (WithinTolerance(X.RightEdge, Cell.RightEdge)) return &X;
                return nullptr;
            };
            // Climbs from a continuation cell to the first cell of its merge. The climb ends at a
            // row without a matching merged cell, and the span keeps the rows reached so far.
            if (P.Continuation)
                for (size_t Up = R; Up-- > 0;) {
                    const TTableCell* X = MatchIn(Up);
                    if (!X || !X->Merged) break;
                    P.SpanTop = int32_t(Up);
                    if (X->FirstMerged) break;
                }
            // Goes down to the end of the merge; a matching cell marked FirstMerged starts another
            // merge and ends this one. With a first cell in row 0 and continuations in rows 1 and
            // 2, all three get the span 0 to 2.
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

} // namespace

std::vector<TPropsCell> TableCellSet(const TDoc& Doc, int32_t AnyPar) {
    const std::vector<TTableRowPars> Rows = TableRowParsOf(Doc, AnyPar);
    // The views point at cells and do not copy them, so this vector has to live until TpCellSet
    // returns.
    std::vector<TTpRowView> Views;
    for (const TTableRowPars& R : Rows) Views.push_back(R.Row ? TTpRowView{R.Row->LeftEdge, &R.Row->Cells} : TTpRowView{});
    return TpCellSet(Views);
}

// Gives the same positions as TableCellSet as long as the blocks mirror the table's rows and
// cells.
std::vector<TPropsCell> CellSetOfRows(const std::vector<TRowFormatBlock>& Rows) {
    std::vector<TTpRowView> Views;
    for (const TRowFormatBlock& R : Rows) Views.push_back(TTpRowView{R.LeftEdge, &R.Cells});
    return TpCellSet(Views);
}

// ---------------------------------------------------------------------------
// Borders

namespace {

// Indexed by a cell's side, gives the side of the neighbour that lies against it; applying it
// twice leads back to the first side.
constexpr TCellSide TpFacing[4] = {csRightSide, csBottomSide, csLeftSide, csTopSide};

TBorderLine& TpSide(std::vector<TRowFormatBlock>& Rows, const TPropsCell& C, int Side) {
    return Rows[size_t(C.Row)].Cells[size_t(C.Cell)].Format.Borders[size_t(Side)];
}
const TBorderLine& TpSide(const std::vector<TRowFormatBlock>& Rows, const TPropsCell& C, int Side) {
    return Rows[size_t(C.Row)].Cells[size_t(C.Cell)].Format.Borders[size_t(Side)];
}

// Style 0, style 255 and a width of 0 or less all turn into btNone, so the comparisons below treat
// every form of "no line" alike.
TBorderRecord TpRecord(const TBorderLine& L) {
    TBorderRecord R;
    R.Width = L.Width;
    R.Type = L.Style == 0 || L.Style == 255 || L.Width <= 0 ? int32_t(btNone) : L.Style;
    R.Color = L.Color;
    return R;
}

// Positive when A outranks B, 0 when neither does.
int32_t TpCompare(const TBorderLine& A, const TBorderLine& B) { return CompareBorderPriority(TpRecord(A), TpRecord(B)); }

// Two absent lines are the same whatever width or color they still carry.
bool TpSameBorder(const TBorderLine& A, const TBorderLine& B) {
    const TBorderRecord RA = TpRecord(A), RB = TpRecord(B);
    if (RA.Type == btNone && RB.Type == btNone) return true;
    return RA.Type == RB.Type && RA.Width == RB.Width && RA.Color == RB.Color;
}

// A set of the table's cells as a cell set of its own, with the map back.
struct TTpSubset {
    // Cells, Whole and Neighbors run in parallel. The lists in Neighbors index this subset, not
    // the whole table, so a side with a neighbour here is an edge inside the target.
    std::vector<TPropsCell> Cells;
    std::vector<int32_t> Whole;   // position in the whole table's set
    std::vector<TCellNeighbors> Neighbors;
    bool Holds(int32_t WholePos) const { return std::find(Whole.begin(), Whole.end(), WholePos) != Whole.end(); }
};

TTpSubset TpSubset(const std::vector<TPropsCell>& All, const std::vector<int32_t>& Positions) {
    TTpSubset S;
    for (int32_t P : Positions) {
        // Positions out of range and repeats are dropped, which keeps one entry per cell.
        if (P < 0 || size_t(P) >= All.size() || S.Holds(P)) continue;
        S.Cells.push_back(All[size_t(P)]);
        S.Whole.push_back(P);
    }
    // Must come after the loop, as the neighbours depend on the full set of chosen cells.
    S.Neighbors = ComputeCellNeighbors(S.Cells);
    return S;
}

std::vector<int32_t> TpAllPositions(const std::vector<TPropsCell>& All) {
    std::vector<int32_t> Out(All.size());
    for (size_t I = 0; I < All.size(); ++I) Out[I] = int32_t(I);
    return Out;
}

// The target for showing: without continuation cells; the whole table when
// asked or when nothing is left.
std::vector<int32_t> TpShownTargets(const std::vector<TPropsCell>& All, const TBorderTargets& Targets) {
    std::vector<int32_t> Out;
    // An empty cell list stands for the whole table, as it does in TpAppliedTargets.
    const std::vector<int32_t> From = Targets.WholeTable || Targets.Cells.empty() ? TpAllPositions(All) : Targets.Cells;
    for (int32_t P : From)
        if (P >= 0 && size_t(P) < All.size() && !All[size_t(P)].Continuation) Out.push_back(P);
    return Out;
}

// The target for applying: the continuation cells below every merge origin added.
std::vector<int32_t> TpAppliedTargets(const std::vector<TPropsCell>& All, const TBorderTargets& Targets) {
    // For the whole table the continuation cells are already among the positions.
    if (Targets.WholeTable || Targets.Cells.empty()) return TpAllPositions(All);
    std::vector<int32_t> Out;
    for (int32_t P : Targets.Cells)
        if (P >= 0 && size_t(P) < All.size() && !All[size_t(P)].Continuation) Out.push_back(P);
    // Out grows inside the loop; the count taken beforehand keeps the added cells from being
    // treated as merge origins.
    const size_t Origins = Out.size();
    for (size_t I = 0; I < Origins; ++I) {
        const TPropsCell& O = All[size_t(Out[I])];
        if (O.SpanBottom == O.Row) continue;
        // A continuation cell belongs to this origin when its span starts in the origin's row and
        // its right edge agrees. An origin in row 1 spanning to row 3 so brings in its cells from
        // rows 2 and 3.
        for (size_t K = 0; K < All.size(); ++K) {
            const TPropsCell& C = All[K];
            if (C.Continuation && C.SpanTop == O.Row && C.Row > O.Row && C.Row <= O.SpanBottom &&
                WithinTolerance(C.Right, O.Right))
                Out.push_back(int32_t(K));
        }
    }
    return Out;
}

} // namespace

// Negative styles, used for kinds that are not a concrete line, count as no line as well.
bool BorderKindHoldsLine(const TBorderLine& B) { return B.Style > 0 && B.Style < 255 && B.Width > 0; }

// Reduces the borders around and inside the target to one line per kind: the common one, a mixed
// marker when they differ, or the absent marker when the target has no such edge.
TBorderView CurrentTableBorders(const std::vector<TRowFormatBlock>& Rows, const TBorderTargets& Targets) {
    TBorderView View;
    for (TBorderLine& K : View.Kinds) K = TBorderLine{0, AbsentBorderStyle, 0, 0};
    const std::vector<TPropsCell> All = CellSetOfRows(Rows);
    const std::vector<TCellNeighbors> Table = ComputeCellNeighbors(All);
    const TTpSubset Set = TpSubset(All, TpShownTargets(All, Targets));
    // Tells a kind not seen yet from one already filled, so the initial absent marker is never
    // compared with a real border.
    std::array<bool, BorderKindCount> Met{};
    for (size_t I = 0; I < Set.Cells.size(); ++I) {
        const TPropsCell& C = Set.Cells[I];
        // Looks across the side in the whole table, so a stronger border of a cell outside the
        // target is seen too.
        const TCellNeighbors& Across = Table[size_t(Set.Whole[I])];
        for (int Side = 0; Side < 4; ++Side) {
            const bool Inside = Set.Neighbors[I].Has(TCellSide(Side));
            // The outer kinds share their numbers with the sides, so an outer side is its own
            // kind.
            const int Kind = Inside ? (Side == csTopSide || Side == csBottomSide ? bkInsideH : bkInsideV) : Side;
            // One effective border per cell across the side (the stronger of the
            // two facing ones), or the cell's own without any.
            const TBorderLine& Own = TpSide(Rows, C, Side);
            // A cell above two narrower ones yields two lines for its bottom side, and both must
            // agree before the kind shows a single value.
            std::vector<TBorderLine> Effective;
            for (int32_t N : Across.Lists[size_t(Side)]) {
                const TBorderLine& Other = TpSide(Rows, All[size_t(N)], TpFacing[Side]);
                Effective.push_back(TpCompare(Own, Other) >= 0 ? Own : Other);
            }
            if (Effective.empty()) Effective.push_back(Own);
            TBorderLine& K = View.Kinds[size_t(Kind)];
            for (TBorderLine E : Effective) {
                // Brings the forms of "no line" to one, so the first one met is shown the same way
                // whichever it was.
                if (TpRecord(E).Type == btNone) E = TBorderLine{0, 255, int32_t(0xFF000000), 0};
                if (!Met[size_t(Kind)]) {
                    Met[size_t(Kind)] = true;
                    K = E;
                    K.Spacing = 0;
                } else if (K.Style != MixedBorderStyle && !TpSameBorder(K, E)) {
                    // Mixed is final: the test above skips later borders, so none of them can turn
                    // the kind back into a line.
                    K = TBorderLine{0, MixedBorderStyle, 0, 0};
                }
            }
            // A 2 says that the target has an inner edge in this direction; it is not a count of
            // rows or columns.
            if (Inside) (Side == csTopSide || Side == csBottomSide ? View.Rows : View.Columns) = 2;
        }
    }
    return View;
}

// Until something is copied, each kind holds the absent marker instead of a line.
TTableBorderClip::TTableBorderClip() {
    for (TBorderLine& K : Kinds) K = TBorderLine{0, AbsentBorderStyle, 0, 0};
}

// One clip for the whole process, created on the first call.
TTableBorderClip& TableBorderClip() {
    static TTableBorderClip Clip;
    return Clip;
}

// Bit K of a mask stands for border kind K. RemoveMask wins where both masks name a kind; SetMask
// then takes the line from Paste or, without it, builds a style 1 line from Width and Color. Kinds
// in neither mask keep their borders.
void ApplyTableBorders(std::vector<TRowFormatBlock>& Rows, const TBorderTargets& Targets, uint8_t RemoveMask,
                       uint8_t SetMask, int32_t Width, int32_t Color, const TBorderKinds* Paste) {
    const std::vector<TPropsCell> All = CellSetOfRows(Rows);
    const std::vector<TCellNeighbors> Table = ComputeCellNeighbors(All);
    const TTpSubset Set = TpSubset(All, TpAppliedTargets(All, Targets));
    const bool Whole = Targets.WholeTable || Targets.Cells.empty();

    // The new border of each kind; a kind without one is left alone.
    std::array<bool, BorderKindCount> Touch{};
    TBorderKinds New{};
    for (int K = 0; K < BorderKindCount; ++K) {
        if (RemoveMask & (1u << K)) {
            Touch[size_t(K)] = true;
            New[size_t(K)] = TBorderLine{0, 255, int32_t(0xFF000000), 0};
        } else if (SetMask & (1u << K)) {
            if (Paste) {
                const TBorderLine& P = (*Paste)[size_t(K)];
                // A pasted kind with a negative style holds no concrete line, so the existing
                // borders of that kind stay.
                if (P.Style < 0) continue;
                Touch[size_t(K)] = true;
                New[size_t(K)] = P.Style == 255 ? TBorderLine{0, 255, int32_t(0xFF000000), 0} : P;
            } else {
                Touch[size_t(K)] = true;
                New[size_t(K)] = TBorderLine{Width, 1, Color, 0};
            }
        }
    }
    // Copies the line itself and leaves the Spacing of the border written to as it was.
    auto Write = [](TBorderLine& Into, const TBorderLine& From) {
        Into.Width = From.Width;
        Into.Style = From.Style;
        Into.Color = From.Color;
    };
    // A neighbour Y across the target takes the new border on its side S when the
    // whole table is the target, when all it faces there belongs to the target
    // (and it reaches no further along a top or bottom edge), or when it would
    // otherwise outrank the new line on an edge where nothing else is weaker.
    auto Offer = [&](int32_t YPos, int S, const TBorderLine& N) {
        const TPropsCell& Y = All[size_t(YPos)];
        TBorderLine& Own = TpSide(Rows, Y, S);
        // With the whole table as target there is no outside cell to protect.
        bool Take = Whole;
        const std::vector<int32_t>& Across = Table[size_t(YPos)].Lists[size_t(S)];
        if (!Take && !Across.empty()) {
            bool AllTargets = std::all_of(Across.begin(), Across.end(), [&](int32_t X) { return Set.Holds(X); });
            if (AllTargets && (S == csTopSide || S == csBottomSide)) {
                // The neighbour's line runs along its full width. If it spans 0 to 3000 and the
                // targets it faces cover 1000 to 2000, its border stays, since the new line would
                // show beyond the target.
                int32_t MinLeft = INT32_MAX, MaxRight = INT32_MIN;
                for (int32_t X : Across) {
                    MinLeft = std::min(MinLeft, All[size_t(X)].Left);
                    MaxRight = std::max(MaxRight, All[size_t(X)].Right);
                }
                const size_t Count = Rows[size_t(Y.Row)].Cells.size();
                // Looks for an overhang at the row's first and last cell only, and differences
                // within the tolerance are ignored.
                if (Y.Cell == 0 && Y.Left < MinLeft && !WithinTolerance(Y.Left, MinLeft)) AllTargets = false;
                if (size_t(Y.Cell) + 1 == Count && Y.Right > MaxRight && !WithinTolerance(Y.Right, MaxRight))
                    AllTargets = false;
            }
            Take = AllTargets;
        }
        // The old border would win over the new line on the shared edge. It gives way unless some
        // cell across has a border weaker than the new line, because that cell's edge would change
        // as well.
        if (!Take && TpCompare(Own, N) > 0) {
            const int Facing = TpFacing[S];
            Take = std::none_of(Across.begin(), Across.end(),
                                [&](int32_t X) { return TpCompare(N, TpSide(Rows, All[size_t(X)], Facing)) > 0; });
        }
        if (Take) Write(Own, N);
    };
    auto SetSide = [&](size_t I, int Side, const TBorderLine& N) {
        // The target's own side is written before the neighbours are asked, so Offer compares
        // against the new line there.
        Write(TpSide(Rows, Set.Cells[I], Side), N);
        for (int32_t Y : Table[size_t(Set.Whole[I])].Lists[size_t(Side)]) Offer(Y, TpFacing[Side], N);
    };
    // Where two writes reach the same border the later one stands. Cells go from last to first and
    // the inner kinds come before the outer ones, with left at the end.
    static constexpr int Order[BorderKindCount] = {bkInsideV, bkInsideH, bkBottom, bkRight, bkTop, bkLeft};
    for (size_t I = Set.Cells.size(); I-- > 0;) {
        for (int Kind : Order) {
            if (!Touch[size_t(Kind)]) continue;
            const TBorderLine& N = New[size_t(Kind)];
            // The four outer kinds are numbered below bkInsideH and match the sides; they apply
            // where no other target cell lies across.
            if (Kind < bkInsideH) {
                if (!Set.Neighbors[I].Has(TCellSide(Kind))) SetSide(I, Kind, N);
                continue;
            }
            // An inner line is written on both sides that can face it, top and bottom or left and
            // right, where another target cell lies across.
            const int A = Kind == bkInsideH ? csTopSide : csLeftSide, B = Kind == bkInsideH ? csBottomSide : csRightSide;
            for (int Side : {A, B})
                if (Set.Neighbors[I].Has(TCellSide(Side))) SetSide(I, Side, N);
        }
    }
}

// ---------------------------------------------------------------------------
// Widths, indent, shading

namespace {

// The product is formed in floating point, so it cannot overflow an integer. 5 scaled by 1/2 is
// 2.5 and gives 2, while 7 gives 3.5 and then 4.
int32_t TpScaleHalfEven(int64_t Offset, int64_t New, int64_t Current) {
    const long double Exact = (long double)Offset * New / Current;
    return int32_t(std::nearbyint(Exact));   // the default rounding mode gives halves to even
}

} // namespace

// Rows may start at different places: rows from 100 to 5000 and from -100 to 4800 give Left -100
// and Width 5100. Without rows the default extent comes back.
TTableExtent TableExtentOf(const std::vector<TRowFormatBlock>& Rows) {
    TTableExtent E;
    if (Rows.empty()) return E;
    // The leftmost edge must be final before any width is measured from it, hence the two passes.
    E.Left = INT32_MAX;
    for (const TRowFormatBlock& R : Rows) E.Left = std::min(E.Left, R.LeftEdge);
    for (const TRowFormatBlock& R : Rows)
        if (!R.Cells.empty()) E.Width = std::max(E.Width, R.Cells.back().RightEdge - E.Left);
    return E;
}

// Scales the distance of every edge from the table's left, which itself stays put. Scaling edges
// and not widths keeps equal edges equal across rows and rounding from adding up: with Left 0,
// going from 3000 to 4500 moves 1000 to 1500 and 3000 to 4500.
void ScaleTableWidth(std::vector<TRowFormatBlock>& Rows, int64_t New, int64_t Current) {
    if (Current <= 0 || New <= 0) return;
    const int32_t Left = TableExtentOf(Rows).Left;
    for (TRowFormatBlock& R : Rows) {
        R.LeftEdge = Left + TpScaleHalfEven(int64_t(R.LeftEdge) - Left, New, Current);
        for (TTableCell& C : R.Cells) C.RightEdge = Left + TpScaleHalfEven(int64_t(C.RightEdge) - Left, New, Current);
    }
}

// Records the table's current width as a share of the available one and moves no edge. Every row
// gets the same value.
void SetTablePercentMode(std::vector<TRowFormatBlock>& Rows, bool Percent, int32_t Available) {
    const int32_t Width = TableExtentOf(Rows).Width;
    // The share is in fiftieths of a percent: 4500 of 9000 gives 5000 / 2 = 2500, which is 50 %.
    // Percent off, or no available width, gives 0 and with it unit 0 below.
    const int32_t Preferred = Percent && Available > 0 ? MulDiv(Width, 10000, Available) / 2 : 0;
    for (TRowFormatBlock& R : Rows) {
        R.PercentWidth = Preferred;
        R.Format.PreferredWidth = Preferred;
        R.Format.WidthUnit = Preferred ? 2 : 0;
    }
}

// The edges grow by the ratio of the two percentages, so going from 500 to 750 tenths widens a
// table of 4500 to 6750 and stores 3750. Values of 0 or less leave the rows alone.
void SetTablePercent(std::vector<TRowFormatBlock>& Rows, int32_t NewTenths, int32_t CurrentTenths) {
    if (NewTenths <= 0 || CurrentTenths <= 0) return;
    ScaleTableWidth(Rows, NewTenths, CurrentTenths);
    const int32_t Preferred = NewTenths * 5;   // tenths of a percent in fiftieths
    for (TRowFormatBlock& R : Rows) {
        R.PercentWidth = Preferred;
        R.Format.PreferredWidth = Preferred;
        R.Format.WidthUnit = 2;
    }
}

// Moves all edges by one distance, so cell widths and the rows' offsets from each other are kept.
void MoveTableLeft(std::vector<TRowFormatBlock>& Rows, int32_t NewLeft) {
    const int32_t By = NewLeft - TableExtentOf(Rows).Left;
    for (TRowFormatBlock& R : Rows) {
        R.LeftEdge += By;
        for (TTableCell& C : R.Cells) C.RightEdge += By;
    }
}

// An index past the last cell gives 0.
int32_t PropsCellWidth(const TRowFormatBlock& Row, size_t Cell) {
    if (Cell >= Row.Cells.size()) return 0;
    return Row.Cells[Cell].RightEdge - (Cell == 0 ? Row.LeftEdge : Row.Cells[Cell - 1].RightEdge);
}

namespace {

// One row: the listed cells get the width, the others give or take the
// difference, the following ones first.
void TpSetRowWidths(TRowFormatBlock& Row, const std::vector<int32_t>& Listed, const std::vector<int32_t>& Wanted) {
    // Listed and Wanted run in parallel. The edges are turned into widths, width is moved between
    // cells and the edges are built again; as each step is a transfer, the row keeps both of its
    // outer edges.
    const size_t N = Row.Cells.size();
    std::vector<int64_t> W(N);
    for (size_t C = 0; C < N; ++C) W[C] = PropsCellWidth(Row, C);
    // Listed cells never give or take for one another; otherwise setting one would undo the last.
    std::vector<bool> Fixed(N, false);
    for (int32_t C : Listed)
        if (C >= 0 && size_t(C) < N) Fixed[size_t(C)] = true;
    for (size_t K = 0; K < Listed.size(); ++K) {
        const int32_t C = Listed[K];
        if (C < 0 || size_t(C) >= N) continue;
        int64_t Diff = int64_t(Wanted[K]) - W[size_t(C)];
        if (Diff == 0) continue;
        // O is signed so that the walk to the left can step to -1 and end.
        auto Give = [&](size_t From, int Step) {
            for (int64_t O = int64_t(From); O >= 0 && O < int64_t(N) && Diff != 0; O += Step) {
                if (Fixed[size_t(O)]) continue;
                if (Diff > 0) {
                    // A donor shrinks no further than MinPropsCellWidth; what is still missing is
                    // asked of the next cell. If no donor can give more, the cell stays narrower
                    // than wanted.
                    const int64_t Can = std::max<int64_t>(0, W[size_t(O)] - MinPropsCellWidth);
                    const int64_t Take = std::min(Can, Diff);
                    W[size_t(O)] -= Take;
                    W[size_t(C)] += Take;
                    Diff -= Take;
                } else {
                    // Diff is negative here, so the first cell free to take it gets the whole
                    // surplus: narrowing a cell from 1000 to 700 widens that one by 300.
                    W[size_t(O)] -= Diff;
                    W[size_t(C)] += Diff;
                    Diff = 0;
                }
            }
        };
        // Cells to the right are used up first, nearest first, and those to the left serve only
        // for the rest.
        Give(size_t(C) + 1, 1);
        if (Diff != 0 && C > 0) Give(size_t(C) - 1, -1);
    }
    int64_t Edge = Row.LeftEdge;
    for (size_t C = 0; C < N; ++C) {
        Edge += W[C];
        Row.Cells[C].RightEdge = int32_t(Edge);
    }
}

// Groups (row, cell) pairs by row. Rows out of range are dropped here, cells out of range later in
// TpSetRowWidths.
std::vector<std::vector<int32_t>> TpByRow(size_t RowCount, const std::vector<std::pair<int32_t, int32_t>>& Cells) {
    std::vector<std::vector<int32_t>> Out(RowCount);
    for (const auto& [R, C] : Cells)
        if (R >= 0 && size_t(R) < RowCount) Out[size_t(R)].push_back(C);
    for (auto& L : Out) std::sort(L.begin(), L.end());
    return Out;
}

} // namespace

// Rows without a listed cell are not touched at all.
void SetCellsWidth(std::vector<TRowFormatBlock>& Rows, const std::vector<std::pair<int32_t, int32_t>>& Cells,
                   int32_t Width) {
    const auto ByRow = TpByRow(Rows.size(), Cells);
    for (size_t R = 0; R < Rows.size(); ++R)
        if (!ByRow[R].empty()) TpSetRowWidths(Rows[R], ByRow[R], std::vector<int32_t>(ByRow[R].size(), Width));
}

// Every listed cell is to get Tenths of TableWidth. The total for the row is worked out first and
// then shared, so rounding happens once per row.
void SetCellsPercent(std::vector<TRowFormatBlock>& Rows, const std::vector<std::pair<int32_t, int32_t>>& Cells,
                     int32_t Tenths, int32_t TableWidth) {
    const auto ByRow = TpByRow(Rows.size(), Cells);
    for (size_t R = 0; R < Rows.size(); ++R) {
        const std::vector<int32_t>& L = ByRow[R];
        if (L.empty()) continue;
        const TRowFormatBlock& Row = Rows[R];
        const int64_t Count = int64_t(L.size());
        const int64_t Others = int64_t(Row.Cells.size()) - Count;
        const int64_t RowWidth = Row.Cells.empty() ? 0 : int64_t(Row.Cells.back().RightEdge) - Row.LeftEdge;
        // The product is formed in 64 bits and capped, because MulDiv takes 32-bit numbers.
        int64_t Total = MulDiv(TableWidth, int32_t(std::min<int64_t>(Count * Tenths, INT32_MAX)), 1000);
        // Leaves the row's other cells at least MinPropsCellWidth each. The inner max keeps the
        // upper bound from falling below 0, which clamp requires.
        Total = std::clamp<int64_t>(Total, 0, std::max<int64_t>(0, RowWidth - Others * MinPropsCellWidth));
        // Units that do not divide evenly go to the first cells: 250 tenths of 5001 for two cells
        // make a total of 2501, shared as 1251 and 1250.
        std::vector<int32_t> Wanted(L.size(), int32_t(Total / Count));
        for (int64_t K = 0; K < Total % Count; ++K) ++Wanted[size_t(K)];
        TpSetRowWidths(Rows[R], L, Wanted);
    }
}

// Works on cell backgrounds; a color set on the row is first handed down to its cells, so that
// untargeted cells in the row keep it.
void ApplyTableShading(std::vector<TRowFormatBlock>& Rows, const TBorderTargets& Targets, int32_t Color) {
    const std::vector<TPropsCell> All = CellSetOfRows(Rows);
    const std::vector<int32_t> Cells = TpAppliedTargets(All, Targets);
    std::vector<bool> RowsTouched(Rows.size(), false);
    for (int32_t P : Cells) RowsTouched[size_t(All[size_t(P)].Row)] = true;
    for (size_t R = 0; R < Rows.size(); ++R) {
        TRowFormatBlock& Row = Rows[R];
        // A cell holding the marker value takes over the row's color, and the row then gets the
        // marker itself. This must happen before the targets are painted, or a target set to the
        // marker would be filled with the old row color.
        if (!RowsTouched[R] || Row.Format.Background == int32_t(0xFF000000)) continue;
        for (TTableCell& C : Row.Cells)
            if (C.Format.Background == int32_t(0xFF000000)) C.Format.Background = Row.Format.Background;
        Row.Format.Background = int32_t(0xFF000000);
    }
    for (int32_t P : Cells) {
        const TPropsCell& C = All[size_t(P)];
        Rows[size_t(C.Row)].Cells[size_t(C.Cell)].Format.Background = Color;
    }
}

// The first target's background is the candidate and any other value ends the search as mixed.
// Without targets the result is the mixed value too.
int32_t CurrentTableShading(const std::vector<TRowFormatBlock>& Rows, const TBorderTargets& Targets) {
    const std::vector<TPropsCell> All = CellSetOfRows(Rows);
    bool First = true;
    int32_t Value = MixedBorderStyle;
    for (int32_t P : TpShownTargets(All, Targets)) {
        const TPropsCell& C = All[size_t(P)];
        const int32_t Back = Rows[size_t(C.Row)].Cells[size_t(C.Cell)].Format.Background;
        if (First) Value = Back;
        else if (Back != Value) return MixedBorderStyle;
        First = false;
    }
    return Value;
}

// Turns zero-based indexes into a label counted from 1. With "Row", "Rows" and "rows", {4} gives
// "Row 5", {2, 0, 1} gives "Rows 1-3" and {0, 2} gives "2 rows".
std::string NumberedItemsLabel(const std::vector<int32_t>& Indexes, const char* One, const char* Several,
                               const char* Counted) {
    // snprintf cuts a longer label off at 63 characters.
    char Buffer[64];
    if (Indexes.empty()) return std::string();
    // The range test below works only on sorted indexes without repeats, so a copy is put in order
    // and the caller's list stays as it was.
    std::vector<int32_t> S = Indexes;
    std::sort(S.begin(), S.end());
    S.erase(std::unique(S.begin(), S.end()), S.end());
    if (S.size() == 1) std::snprintf(Buffer, sizeof Buffer, "%s %d", One, S.front() + 1);
    else if (S.back() - S.front() + 1 == int32_t(S.size()))
        std::snprintf(Buffer, sizeof Buffer, "%s %d-%d", Several, S.front() + 1, S.back() + 1);
    else std::snprintf(Buffer, sizeof Buffer, "%d %s", int32_t(S.size()), Counted);
    return Buffer;
}

} // namespace qv
