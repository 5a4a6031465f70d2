// Table drags of the document window's mouse: the move handle shifts the whole
// table, the size handle scales it, a cell's bottom border sets its row's height
// and a cell's left or right border moves a column boundary (alone, with
// everything right of it under Shift, or scaling the cells on both sides under
// Ctrl). Nothing changes before the button goes up; then one edit of the rows.
// The insert markers add a row or a column at once.
#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/RowFormats.h"
#include "document/Sections.h"
#include "document/TabManager.h"
#include "document/TableInsert.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "layout/Box.h"
#include "layout/DocMouse.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>

namespace qv {

namespace {

// Narrowest a cell may become (and lowest a table may be), and how near a
// boundary counts as on it (twips).
constexpr int32_t MdMinCellWidth = 180;
constexpr int32_t MdEdgeTolerance = 3;
// How far the view may scroll past the dragged element's limits (pixels).
constexpr int32_t MdScrollSlackX = 20;
constexpr int32_t MdScrollSlackY = 50;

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

int32_t MdRowBoundary(const TTableRow& Row, int32_t Border) {
    if (std::abs(Row.LeftEdge - Border) <= MdEdgeTolerance) return 0;
    for (size_t K = 0; K < Row.Cells.size(); ++K)
        if (std::abs(Row.Cells[K].RightEdge - Border) <= MdEdgeTolerance) return int32_t(K + 1);
    return -1;
}

int32_t MdRowRight(const TTableRow& Row) { return Row.Cells.empty() ? Row.LeftEdge : Row.Cells.back().RightEdge; }

const TSection* MdSection(TDoc& Doc, int32_t Par) { return Doc.Par(Par) ? Doc.PageSectionOfPar(Par) : nullptr; }

int32_t MdDocumentWidth(TDoc& Doc, int32_t Par) {
    const TSection* S = MdSection(Doc, Par);
    return S ? S->PageParams.PageWidth : 12240;
}

int32_t MdPageHeight(TDoc& Doc, int32_t Par) {
    const TSection* S = MdSection(Doc, Par);
    return S ? S->PageParams.PageHeight : 15840;
}

// The width of the text column that holds the table: the content of the table
// box's parent, else the section's text width.
int32_t MdColumnWidth(TDoc& Doc, const TTableBox* Table, int32_t Par) {
    if (Table && Table->Parent) {
        const TBox& P = *Table->Parent;
        const int32_t W = P.Width() - P.Insets.Left - P.Insets.Right;
        if (W > 0) return W;
    }
    const TSection* S = MdSection(Doc, Par);
    return S ? S->PageParams.TextWidth : 9360;
}

// A box's rectangle in view pixels.
TRect MdViewRect(const TBox& Box, const TRect& PixelRect) {
    const TPoint O = Box.ToPagePoint(TPoint{0, 0});
    const TPoint P = Box.Page ? TPoint{Box.Page->PixelRect.Left, Box.Page->PixelRect.Top} : TPoint{0, 0};
    return TRect{O.X + P.X + PixelRect.Left, O.Y + P.Y + PixelRect.Top, O.X + P.X + PixelRect.Right,
                 O.Y + P.Y + PixelRect.Bottom};
}

int32_t MdTablePar(const TDoc& Doc, const TBox& Table) {
    for (const TBox* C : Table.Children)
        if (C->Kind == bkCellBox && static_cast<const TCellBox*>(C)->CellRange.Start.Par >= 0) {
            TDocRange Range;
            Doc.GetTableRange(static_cast<const TCellBox*>(C)->CellRange.Start.Par, Range);
            return Range.Start.Par;
        }
    return -1;
}

// The height of every laid-out piece of the table, summed (twips).
int32_t MdTableHeight(const TDoc& Doc, const TBox& Box, int32_t TablePar) {
    if (Box.Kind == bkTableBox && MdTablePar(Doc, Box) == TablePar) {
        const TRect& R = static_cast<const TTableBox&>(Box).TableRect;
        return std::max(0, R.Bottom - R.Top);
    }
    int32_t Sum = 0;
    for (const TBox* C : Box.Children) Sum += MdTableHeight(Doc, *C, TablePar);
    return Sum;
}

bool MdContinues(const TTableCell& C) { return C.Merged != 0; }

// Whether a vertical merge through cell K of row I (both ways) stays inside the
// involved rows.
bool MdMergeInside(const std::vector<TTableRow*>& All, const std::set<const TTableRow*>& In, size_t I, size_t K) {
    const TTableCell& C = All[I]->Cells[K];
    if (MdContinues(C) && I > 0 && !In.count(All[I - 1])) return false;
    if (I + 1 < All.size() && (C.Merged || C.FirstMerged) && !In.count(All[I + 1]))
        for (const TTableCell& Below : All[I + 1]->Cells)
            if (MdContinues(Below) && WithinTolerance(Below.RightEdge, C.RightEdge)) return false;
    return true;
}

// The first and last edge index of the cells Ctrl scales in a row: the whole
// row, or the selected span; -1 when the row lacks one of its edges.
std::pair<int32_t, int32_t> MdScaledSpan(const std::vector<int32_t>& W, const TTableDrag& D) {
    return {D.SpanLeft == INT32_MIN ? 0 : MdBoundaryIndex(W, D.SpanLeft),
            D.SpanRight == INT32_MAX ? MdCellCount(W) : MdBoundaryIndex(W, D.SpanRight)};
}

// Whether Shift (mode 1) or Ctrl (mode 2) may move the boundary in every involved
// row: for Ctrl the rows share the outer edges of the scaled cells and have
// cells on both sides; for both, merged cells crossing the moved part stay
// inside the involved rows.
bool MdModeAllowed(const std::vector<TTableRow*>& All, const TTableDrag& D, int32_t Mode) {
    const std::set<const TTableRow*> In(D.Rows.begin(), D.Rows.end());
    const TTableRow* First = D.Rows.empty() ? nullptr : D.Rows.front();
    for (size_t I = 0; I < All.size(); ++I) {
        if (!In.count(All[I])) continue;
        const TTableRow& Row = *All[I];
        const int32_t At = MdRowBoundary(Row, D.Origin);
        int32_t From = std::max(0, At - 1), To = int32_t(Row.Cells.size());
        if (At < 0) return false;
        if (Mode == 2) {
            const auto [L, R] = MdScaledSpan(RowDataWords(Row), D);
            if (L < 0 || R < 0 || At <= L || At >= R) return false;
            if (D.SpanLeft == INT32_MIN &&
                (!WithinTolerance(Row.LeftEdge, First->LeftEdge) || !WithinTolerance(MdRowRight(Row), MdRowRight(*First))))
                return false;
            From = L;
            To = R;
        }
        for (int32_t K = From; K < To; ++K)
            if (!MdMergeInside(All, In, I, size_t(K))) return false;
    }
    return true;
}

// The row heights after the table's height went from OldHeight to NewHeight:
// scaled, each at most the page height, exact and at-least heights staying so.
int32_t MdScaledHeight(int32_t Height, int32_t OldHeight, int32_t NewHeight, int32_t PageHeight) {
    if (Height == 0 || OldHeight <= 0) return Height;
    const int32_t Scaled = std::min(std::abs(MulDiv(std::abs(Height), NewHeight, OldHeight)), std::max(1, PageHeight));
    return Height < 0 ? -Scaled : Scaled;
}

// Ctrl scales only the selected cells when every involved row selects one run of
// cells with the same outer edges around the border.
void MdSelectedSpan(TTableDrag& D, const std::map<const TTableRow*, std::set<int32_t>>& Selected) {
    int32_t Left = INT32_MIN, Right = INT32_MAX;
    for (const TTableRow* Row : D.Rows) {
        const auto Found = Selected.find(Row);
        if (Found == Selected.end() || Found->second.empty()) return;
        const int32_t First = *Found->second.begin(), Last = *Found->second.rbegin();
        if (Last - First + 1 != int32_t(Found->second.size()) || Last >= int32_t(Row->Cells.size())) return;
        const int32_t L = First == 0 ? Row->LeftEdge : Row->Cells[size_t(First - 1)].RightEdge;
        const int32_t R = Row->Cells[size_t(Last)].RightEdge;
        if (Left != INT32_MIN && (!WithinTolerance(L, Left) || !WithinTolerance(R, Right))) return;
        Left = L;
        Right = R;
    }
    if (Left == INT32_MIN || D.Origin <= Left + MdEdgeTolerance || D.Origin >= Right - MdEdgeTolerance) return;
    D.SpanLeft = Left;
    D.SpanRight = Right;
}

} // namespace

int32_t SnapDragPosition(int32_t Value, int32_t Current, const std::vector<int32_t>& Candidates, bool Alt) {
    return Alt ? Value : SnapRulerPosition(Value, Current, Candidates, false);
}

std::vector<int32_t> ColumnBorderMoved(const std::vector<int32_t>& Words, int32_t Border, int32_t Offset, int32_t Mode,
                                       int32_t SpanLeft, int32_t SpanRight) {
    std::vector<int32_t> W = Words;
    const int32_t At = MdBoundaryIndex(W, Border);
    const int32_t Cells = MdCellCount(W);
    if (At < 0 || Offset == 0) return W;
    if (Mode == 1) {
        for (int32_t K = At; K <= Cells; ++K) MdEdge(W, K) += Offset;
        return W;
    }
    const int32_t First = SpanLeft == INT32_MIN ? 0 : MdBoundaryIndex(W, SpanLeft);
    const int32_t Last = SpanRight == INT32_MAX ? Cells : MdBoundaryIndex(W, SpanRight);
    if (Mode == 2 && First >= 0 && Last >= 0 && First < At && At < Last) {
        const int32_t Left = MdEdge(W, First), Right = MdEdge(W, Last), Old = MdEdge(W, At), New = Old + Offset;
        for (int32_t K = First + 1; K < At; ++K) MdEdge(W, K) = Left + MulDiv(MdEdge(W, K) - Left, New - Left, Old - Left);
        for (int32_t K = At + 1; K < Last; ++K) MdEdge(W, K) = New + MulDiv(MdEdge(W, K) - Old, Right - New, Right - Old);
        MdEdge(W, At) = New;
        return W;
    }
    MdEdge(W, At) += Offset;
    return W;
}

int32_t TDocMouse::TableParOfHit(const TDocHitInfo& H) const {
    if (H.TableBox) {
        const int32_t Par = MdTablePar(Doc, *H.TableBox);
        if (Par >= 0) return Par;
    }
    if (H.BorderCellBox) {
        TDocRange Range;
        Doc.GetTableRange(H.BorderCellBox->CellRange.Start.Par, Range);
        return Range.Start.Par;
    }
    return Doc.HoveredTablePar;
}

bool TDocMouse::StartTableDrag(uint32_t Keys, const TDocHitInfo& H, TPoint Client) {
    TTableDrag D;
    D.Keys = Keys;
    D.StartClient = Client;
    D.StartView = Host.ClientToView(Doc, Client);
    D.AnchorView = TPoint{D.StartView.X + H.HandleDX, D.StartView.Y + H.HandleDY};
    const TTableBox* TableBox = H.TableBox;
    if (H.OnTableMoveHandle || H.OnTableSizeHandle) {
        D.Kind = H.OnTableMoveHandle ? 0 : 1;
        D.TablePar = TableParOfHit(H);
    } else {
        if (!H.BorderCellBox || (H.CellBorder != cbLeft && H.CellBorder != cbRight && H.CellBorder != cbBottom)) return false;
        D.Kind = 2;
        D.Border = H.CellBorder;
        D.TablePar = H.BorderCellBox->CellRange.Start.Par;
        if (!TableBox) TableBox = const_cast<TCellBox*>(H.BorderCellBox)->EnclosingTableBox();
    }
    if (D.TablePar < 0 || D.TablePar >= Doc.ParCount() || !Doc.IsTablePar(D.TablePar)) return false;
    std::vector<TTableRow*> All;
    TDocRange Table;
    Doc.GetTableRows(D.TablePar, All, Table);
    if (All.empty()) return false;
    D.TablePar = Table.Start.Par;
    D.PageHeight = MdPageHeight(Doc, D.TablePar);
    if (TableBox) D.TableView = MdViewRect(*TableBox, TableBox->TablePixelRect);
    const int32_t DocWidth = MdDocumentWidth(Doc, D.TablePar);
    int32_t Left = INT_MAX, Right = INT_MIN;
    for (TTableRow* R : All) {
        Left = std::min(Left, R->LeftEdge);
        if (!R->Cells.empty()) Right = std::max(Right, R->Cells.back().RightEdge);
    }
    if (Right == INT_MIN) return false;
    const int32_t ColumnWidth = MdColumnWidth(Doc, TableBox, D.TablePar);
    if (D.Kind == 0) {
        // The table moves within its column: its left edge not before the column's
        // left edge, its right edge not beyond the column's right edge.
        D.Rows = All;
        D.Origin = Left;
        D.Min = std::min(Left, 0);
        D.Max = std::max(Left, Left + ColumnWidth - Right);
    } else if (D.Kind == 1) {
        // Narrower until every cell of the widest row is at its narrowest, wider
        // up to the column's right edge; lower down to the narrowest height,
        // higher by a page.
        if (!TableBox) return false;
        D.Rows = All;
        D.TableLeft = Left;
        D.Origin = Right - Left;
        const TTableRow* Widest = All.front();
        for (const TTableRow* R : All)
            if (MdRowRight(*R) - R->LeftEdge > MdRowRight(*Widest) - Widest->LeftEdge) Widest = R;
        D.Min = std::min(D.Origin, int32_t(Widest->Cells.size()) * MdMinCellWidth);
        D.Max = std::max(D.Origin, ColumnWidth - Left);
        D.OriginY = std::max(0, TableBox->TableRect.Bottom - TableBox->TableRect.Top);
        // A table over several pages grows or shrinks in its last piece, and its
        // rows scale by its whole height.
        for (const TPage* Page : Doc.PageList)
            if (Page) D.TotalHeight += MdTableHeight(Doc, *Page, D.TablePar);
        D.TotalHeight = std::max(D.TotalHeight, D.OriginY);
        D.MinY = std::min(D.OriginY, MdMinCellWidth);
        D.MaxY = D.OriginY + D.PageHeight;
    } else if (D.Border == cbBottom) {
        // The row whose bottom this is: for a vertical merge, the merge's last row.
        const TCellBox& Cell = *H.BorderCellBox;
        TTableRow* Row = Doc.IsRowEnd(Cell.MergeRowId) ? Doc.GetTableRow(Cell.MergeRowId) : nullptr;
        if (!Row) Row = Cell.Row;
        if (!Row || std::find(All.begin(), All.end(), Row) == All.end()) return false;
        int32_t Top = Cell.Rect.Top;
        if (Cell.Parent)
            for (const TBox* C : Cell.Parent->Children)
                if (C->Kind == bkCellBox && C->HasFlag(bfRowEnd) && static_cast<const TCellBox*>(C)->Row == Row) Top = C->Rect.Top;
        D.Rows = {Row};
        D.OriginY = std::max(0, Cell.Rect.Bottom - Top);
        D.MinY = 0;
        D.MaxY = std::max(D.OriginY, D.PageHeight);
        D.AllMerged = !Row->Cells.empty() &&
                      std::all_of(Row->Cells.begin(), Row->Cells.end(), [](const TTableCell& C) { return C.Merged != 0; });
    } else {
        int32_t L = 0, R = 0;
        Doc.GetCellEdges(H.BorderCellBox->CellRange.Start.Par, L, R);
        D.Origin = D.Border == cbLeft ? L : R;
        // The rows to look at: all, or those with selected cells when whole cells are selected.
        std::set<const TTableRow*> Candidates(All.begin(), All.end());
        // Each row with whole selected cells, and the indexes of those cells.
        std::map<const TTableRow*, std::set<int32_t>> Selected;
        if (Doc.HasSelection() && Doc.FragmentIsWholeCells(*Doc.Selection)) {
            for (int32_t I = 0; I < Doc.Selection->RangeCount(); ++I) {
                const TDocRange& Range = *Doc.Selection->GetRange(I);
                if (Range.Start.Par < Table.Start.Par || Range.Start.Par > Table.End.Par) continue;
                if (const TTableRow* Row = Doc.GetTableRow(Range.Start.Par))
                    Selected[Row].insert(Doc.CellIndexInRow(Range.Start.Par));
            }
            if (!Selected.empty()) {
                Candidates.clear();
                for (const auto& Entry : Selected) Candidates.insert(Entry.first);
            }
        }
        // Each row on the boundary, and the rows above and below that share it
        // through vertically merged cells.
        std::set<const TTableRow*> In;
        auto SharesThroughMerge = [&](size_t I) {
            const TTableRow& Row = *All[I];
            const int32_t At = MdRowBoundary(Row, D.Origin);
            if (At < 0) return false;
            for (int32_t K : {At - 1, At})
                if (K >= 0 && K < int32_t(Row.Cells.size()) && MdContinues(Row.Cells[size_t(K)])) return true;
            return false;
        };
        for (size_t I = 0; I < All.size(); ++I) {
            if (!Candidates.count(All[I]) || MdRowBoundary(*All[I], D.Origin) < 0) continue;
            In.insert(All[I]);
            for (size_t Up = I; Up > 0 && SharesThroughMerge(Up) && MdRowBoundary(*All[Up - 1], D.Origin) >= 0; --Up)
                In.insert(All[Up - 1]);
            for (size_t Down = I + 1; Down < All.size() && SharesThroughMerge(Down); ++Down) In.insert(All[Down]);
        }
        for (TTableRow* Row : All)
            if (In.count(Row)) D.Rows.push_back(Row);
        if (D.Rows.empty()) return false;
        if (!Selected.empty()) MdSelectedSpan(D, Selected);
        D.PlainMin = INT_MIN;
        D.PlainMax = INT_MAX;
        for (TTableRow* Row : D.Rows) {
            const std::vector<int32_t> W = RowDataWords(*Row);
            const int32_t At = MdBoundaryIndex(W, D.Origin);
            if (At > 0) D.PlainMin = std::max(D.PlainMin, MdEdgeOf(W, At - 1) + MdMinCellWidth);
            if (At < MdCellCount(W)) D.PlainMax = std::min(D.PlainMax, MdEdgeOf(W, At + 1) - MdMinCellWidth);
        }
        if (D.PlainMin == INT_MIN) D.PlainMin = 0;
        if (D.PlainMax == INT_MAX) D.PlainMax = DocWidth;
        D.PlainMin = std::min(D.PlainMin, D.Origin);
        D.PlainMax = std::max(D.PlainMax, D.Origin);
        D.Min = D.PlainMin;
        D.Max = D.PlainMax;
        if (Keys & mkShift) D.Max = std::max(DocWidth, D.Origin);
        if (Keys & mkControl) {
            D.Min = std::min(0, D.Origin);
            D.Max = std::max(DocWidth, D.Origin);
        }
    }
    D.Current = D.Origin;
    D.CurrentY = D.OriginY;
    TableDrag = std::move(D);
    Host.UpdateFeedback();
    return true;
}

void TDocMouse::TableDragStep(TPoint Client) {
    TTableDrag& D = TableDrag;
    const TPoint View = Host.ClientToView(Doc, Client);
    const int32_t Dx = MulDiv(View.X - D.StartView.X, 1440, std::max(1, Doc.ZoomedDpiX));
    const int32_t Dy = MulDiv(View.Y - D.StartView.Y, 1440, std::max(1, Doc.ZoomedDpiY));
    int32_t X = D.Current, Y = D.CurrentY;
    const bool Vertical = D.Kind == 2 && D.Border != cbBottom;
    if (D.Kind == 0 || D.Kind == 1 || Vertical) {
        std::vector<int32_t> Candidates;
        // A column border also snaps to the table's other column boundaries.
        if (Vertical) Candidates = Doc.GetColumnBoundaries(D.TablePar, nullptr, true);
        X = std::clamp(SnapDragPosition(std::clamp(D.Origin + Dx, D.Min, D.Max), D.Origin, Candidates, AltDown), D.Min, D.Max);
    }
    if (D.Kind == 1 || D.Border == cbBottom)
        Y = std::clamp(SnapDragPosition(std::clamp(D.OriginY + Dy, D.MinY, D.MaxY), D.OriginY, {}, AltDown), D.MinY, D.MaxY);
    if (X == D.Current && Y == D.CurrentY) return;
    D.Current = X;
    D.CurrentY = Y;
    Host.UpdateFeedback();
}

TTableDragFeedback TDocMouse::TableDragFeedback() const {
    TTableDragFeedback F;
    if (!Has(msTableDrag)) return F;
    const TTableDrag& D = TableDrag;
    const int32_t Dx = MulDiv(D.Current - D.Origin, std::max(1, Doc.ZoomedDpiX), 1440);
    const int32_t Dy = MulDiv(D.CurrentY - D.OriginY, std::max(1, Doc.ZoomedDpiY), 1440);
    const TPoint Anchor = Host.ViewToClient(Doc, D.AnchorView);
    if (D.Kind == 2) {
        F.Kind = D.Border == cbBottom ? 2 : 1;
        F.X = Anchor.X + Dx;
        F.Y = Anchor.Y + Dy;
        return F;
    }
    const TPoint TopLeft = Host.ViewToClient(Doc, TPoint{D.TableView.Left, D.TableView.Top});
    TRect R{TopLeft.X, TopLeft.Y, TopLeft.X + D.TableView.Right - D.TableView.Left,
            TopLeft.Y + D.TableView.Bottom - D.TableView.Top};
    if (D.Kind == 0) {
        R.Left += Dx;
        R.Right += Dx;
    } else {
        R.Right = R.Left + MulDiv(D.Current, std::max(1, Doc.ZoomedDpiX), 1440);
        R.Bottom = R.Top + MulDiv(D.CurrentY, std::max(1, Doc.ZoomedDpiY), 1440);
    }
    F.Kind = 3;
    F.Rect = TRect{R.Left - 2, R.Top - 2, R.Right + 2, R.Bottom + 2};
    return F;
}

void TDocMouse::ClampTableDragScroll(TPoint& Origin) const {
    if (!Has(msTableDrag)) return;
    const TTableDrag& D = TableDrag;
    const TRect View = Host.ViewRect(Doc);
    const int32_t Width = View.Right - View.Left, Height = View.Bottom - View.Top;
    // Where the dragged element can go, in view pixels.
    auto Px = [this](int32_t Twips, bool Horizontal) {
        return MulDiv(Twips, std::max(1, Horizontal ? Doc.ZoomedDpiX : Doc.ZoomedDpiY), 1440);
    };
    const int32_t MinX = D.AnchorView.X + Px(D.Min - D.Origin, true), MaxX = D.AnchorView.X + Px(D.Max - D.Origin, true);
    const int32_t MinY = D.AnchorView.Y + Px(D.MinY - D.OriginY, false), MaxY = D.AnchorView.Y + Px(D.MaxY - D.OriginY, false);
    // Not before the low end, then not past the high end (which wins when the
    // element's range is narrower than the view).
    auto Keep = [](int32_t& At, int32_t Low, int32_t High) { At = std::min(std::max(At, Low), High); };
    Keep(Origin.X, MinX - MdScrollSlackX, MaxX - Width + MdScrollSlackX);
    // The move handle and the column borders only go sideways.
    if (D.Kind == 0 || (D.Kind == 2 && D.Border != cbBottom)) Origin.Y = Doc.ScrollOrigin.Y;
    else Keep(Origin.Y, MinY - MdScrollSlackY, MaxY - Height + MdScrollSlackY);
}

void TDocMouse::CommitTableDrag() {
    TTableDrag D = std::move(TableDrag);
    TableDrag = TTableDrag{};
    Host.UpdateFeedback();
    if ((D.Current == D.Origin && D.CurrentY == D.OriginY) || D.Rows.empty()) return;
    TRowFormatRequest Request;
    Request.Rows = D.Rows;
    Request.TablePar = D.TablePar;
    int32_t Offset = D.Current - D.Origin;
    if (D.Kind == 0) {
        for (TTableRow* R : D.Rows) Request.NewFormats.push_back(ColumnBorderMoved(RowDataWords(*R), R->LeftEdge, Offset, 1));
    } else if (D.Kind == 1) {
        // Edges scale from the table's left edge, heights with the table's height.
        const int32_t OldWidth = std::max(1, D.Origin);
        for (TTableRow* R : D.Rows) {
            std::vector<int32_t> W = RowDataWords(*R);
            for (int32_t K = 0; K <= MdCellCount(W); ++K)
                MdEdge(W, K) = D.TableLeft + MulDiv(MdEdge(W, K) - D.TableLeft, D.Current, OldWidth);
            Request.NewFormats.push_back(std::move(W));
            Request.NewHeights.push_back(
                MdScaledHeight(R->Format.Height, D.TotalHeight, D.TotalHeight + D.CurrentY - D.OriginY, D.PageHeight));
        }
    } else if (D.Border == cbBottom) {
        TTableRow& Row = *D.Rows.front();
        int32_t Height = D.CurrentY;
        if (D.AllMerged && Height < MdMinCellWidth) Height = MdMinCellWidth;
        const int32_t Old = Row.Format.Height;
        // Exact stays exact and at least stays at least; an automatic height only
        // becomes an at-least height when the border went down.
        const int32_t New = Old < 0 ? -Height : Old > 0 ? Height : D.CurrentY > D.OriginY ? Height : 0;
        if (New == Old) return;
        Request.NewFormats.push_back(RowDataWords(Row));
        Request.NewHeights.push_back(New);
    } else {
        std::vector<TTableRow*> All;
        TDocRange Table;
        Doc.GetTableRows(D.TablePar, All, Table);
        int32_t Mode = (D.Keys & mkShift) ? 1 : (D.Keys & mkControl) ? 2 : 0;
        if (Mode != 0 && !MdModeAllowed(All, D, Mode)) Mode = 0;
        std::vector<std::vector<int32_t>> Before;
        for (TTableRow* R : D.Rows) Before.push_back(RowDataWords(*R));
        if (Mode == 2) {
            // No cell scaled below the narrowest width.
            for (auto& W : Before) {
                const auto [First, Last] = MdScaledSpan(W, D);
                const int32_t At = MdBoundaryIndex(W, D.Origin);
                const int32_t Left = MdEdge(W, First), Right = MdEdge(W, Last), Old = MdEdge(W, At);
                int32_t NarrowBefore = INT_MAX, NarrowAfter = INT_MAX;
                for (int32_t K = First + 1; K <= At; ++K) NarrowBefore = std::min(NarrowBefore, MdEdge(W, K) - MdEdge(W, K - 1));
                for (int32_t K = At + 1; K <= Last; ++K) NarrowAfter = std::min(NarrowAfter, MdEdge(W, K) - MdEdge(W, K - 1));
                const int32_t TotalBefore = Old - Left, TotalAfter = Right - Old;
                if (NarrowBefore > 0) Offset = std::max(Offset, MulDiv(MdMinCellWidth, TotalBefore, NarrowBefore) - TotalBefore);
                if (NarrowAfter > 0) Offset = std::min(Offset, TotalAfter - MulDiv(MdMinCellWidth, TotalAfter, NarrowAfter));
            }
        } else if (Mode == 0) {
            Offset = std::clamp(D.Origin + Offset, D.PlainMin, D.PlainMax) - D.Origin;
        }
        if (Offset == 0) return;
        for (const auto& W : Before)
            Request.NewFormats.push_back(ColumnBorderMoved(W, D.Origin, Offset, Mode, D.SpanLeft, D.SpanRight));
    }
    Doc.PerformEdit(63, {&Request});
}

bool TDocMouse::InsertAtMarker(const TTableInsertMarker& Marker, int32_t TablePar) {
    if (Marker.Kind == imNone || TablePar < 0 || !Doc.IsTablePar(TablePar)) return false;
    std::vector<TTableRow*> Rows;
    TDocRange Table;
    Doc.GetTableRows(TablePar, Rows, Table);
    if (Rows.empty()) return false;
    TTableInsertMarker M = Marker;
    M.TablePar = Table.Start.Par;
    if (M.Kind == imRow) {
        M.Row = M.RowHit ? M.RowHit : Rows.back();
    } else if (!TableCanTakeColumn(Doc, M.TablePar)) {
        Host.ShowMessage(TooManyColumnsMessage);
        return false;
    }
    Doc.ActiveInsertMarker = M;
    Doc.PerformEdit(70, {&Doc.ActiveInsertMarker});
    return true;
}

} // namespace qv
