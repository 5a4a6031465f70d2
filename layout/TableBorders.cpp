// Table borders of a table box: every cell's four borders become segments on
// their line; where two overlap the stronger border wins that stretch, touching
// equal segments are joined, and the result is drawn weaker first, so that each
// pixel is drawn once per winning border.
#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/TableRow.h"
#include "foundation/Colors.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Box.h"
#include "layout/PagePainting.h"
#include "layout/Painting.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace qv {

namespace {

// A stretch along a border line in pixels relative to the table box; End is exclusive.
struct TBorderSegment {
    int32_t Start = 0;
    int32_t End = 0;
    TBorderRecord Border;
};

// Orientation 0 is a horizontal line at a Y position, 1 a vertical one at an X position. Add keeps
// the segments of each line free of overlaps.
struct TSegmentLines {
    // (orientation, position) -> segments ordered by start.
    std::map<std::pair<int, int32_t>, std::vector<TBorderSegment>> Lines;
    bool Gridlines = false;

    void Add(int Orientation, int32_t Position, int32_t Start, int32_t End, const TBorderRecord& Border) {
        // Missing borders are kept only when gridlines are shown, since they are what the
        // gridlines are drawn from.
        if (Border.Type == btNone && !Gridlines) return;
        if (End <= Start) return;
        std::vector<TBorderSegment>& List = Lines[{Orientation, Position}];
        std::vector<TBorderSegment> Result;
        std::vector<std::pair<int32_t, int32_t>> Uncovered{{Start, End}};
        for (const TBorderSegment& Old : List) {
            const int32_t L = std::max(Old.Start, Start), R = std::min(Old.End, End);
            if (L >= R) {
                Result.push_back(Old);
                continue;
            }
            // On equal priority the older segment stays, so the order in which cells are added
            // decides ties.
            const bool NewWins = CompareBorderPriority(Border, Old.Border) > 0;
            // An old segment 0 to 100 met by a stronger one from 40 to 160 becomes 0 to 40 old and
            // 40 to 100 new; the uncovered rest, 100 to 160, is added after the loop.
            if (Old.Start < L) Result.push_back({Old.Start, L, Old.Border});
            Result.push_back({L, R, NewWins ? Border : Old.Border});
            if (R < Old.End) Result.push_back({R, Old.End, Old.Border});
            std::vector<std::pair<int32_t, int32_t>> Rest;
            for (auto [A, B] : Uncovered) {
                if (B <= L || A >= R) {
                    Rest.push_back({A, B});
                    continue;
                }
                if (A < L) Rest.push_back({A, L});
                if (R < B) Rest.push_back({R, B});
            }
            Uncovered = std::move(Rest);
        }
        for (auto [A, B] : Uncovered) Result.push_back({A, B, Border});
        // The uncovered pieces were appended last, so the order by start has to be restored; the
        // joining step relies on neighbours standing next to each other.
        std::sort(Result.begin(), Result.end(), [](const TBorderSegment& A, const TBorderSegment& B) { return A.Start < B.Start; });
        List = std::move(Result);
    }
};

TBorderRecord RecordOf(const TBorderLine& Line) {
    TBorderRecord R;
    R.Width = Line.Width;
    R.Type = Line.Style == 0 || Line.Width <= 0 ? btNone : Line.Style;
    R.Color = Line.Color;
    R.Distance = Line.Spacing;
    return R;
}

int32_t PixelWidthOf(const TDoc& Doc, const TBorderRecord& B) {
    if (B.Type == btNone) return 0;
    // A visible border never rounds down to nothing. The vertical scale is used for borders of
    // both directions.
    return std::max(1, Doc.TwipsToPixelsY(B.Width));
}

bool SameBorder(const TBorderRecord& A, const TBorderRecord& B) {
    // Distance is left out because it does not change how the line is drawn.
    return A.Width == B.Width && A.Type == B.Type && A.Color == B.Color;
}

} // namespace

void PaintTableBorders(TTableBox& Table, TDeviceContext& Dc, int32_t X, int32_t Y) {
    TDoc& Doc = *Table.Doc;
    const bool Preview = IsPreviewDocument(Doc);
    TSegmentLines Lines;
    Lines.Gridlines = (Options.View.Flags & 0x04) != 0 && !Preview && !Doc.PrintPreview;
    int32_t FirstPar = UnsetInt32;
    for (TBox* C : Table.Children)
        if (C->Kind == bkCellBox) {
            FirstPar = static_cast<TCellBox*>(C)->CellRange.Start.Par;
            break;
        }
    if (FirstPar != UnsetInt32 && Doc.IsParTextHiddenForHeaders(FirstPar)) return;
    const bool Dimmed = FirstPar != UnsetInt32 && Doc.IsParDimmed(FirstPar) && !Preview && !Doc.PrintPreview;
    const TColor Auto = PaintPalette()[crAutoText];
    const bool PrintLayout = Doc.ViewMode == 0;
    // Cells are added last to first. As Add keeps the older segment on a tie, the later cell's
    // border wins where two neighbours are equally strong.
    for (auto It = Table.Children.rbegin(); It != Table.Children.rend(); ++It) {
        TBox* Child = *It;
        if (Child->Kind != bkCellBox || Child->HasFlag(bfMergedAway) || Child->HasFlag(bfRowEnd)) continue;
        TCellBox& Cell = static_cast<TCellBox&>(*Child);
        if (!Cell.Cell) continue;
        const TRect& P = Cell.PixelRect;
        TBorderRecord B[4];
        // The order is left, top, right, bottom.
        for (int I = 0; I < 4; ++I) B[I] = RecordOf(Cell.Cell->Format.Borders[size_t(I)]);
        const int32_t Wl = PixelWidthOf(Doc, B[0]), Wt = PixelWidthOf(Doc, B[1]), Wr = PixelWidthOf(Doc, B[2]),
                      Wb = PixelWidthOf(Doc, B[3]);
        auto Reach = [&](int32_t Start, int32_t End, int32_t Own, int32_t StartNeighbour, int32_t EndNeighbour,
                         int32_t& S, int32_t& E) {
            // Extends a border into the corners by half the thinner of itself and the crossing
            // border. Two 3-pixel borders give 1 pixel before the start and 2 after the end,
            // matching how the thickness is centred when drawn; a missing neighbour gives no
            // extension.
            S = Start - std::min(Own, StartNeighbour) / 2;
            E = End + (std::min(Own, EndNeighbour) + 1) / 2;
        };
        int32_t S, E;
        Reach(P.Top, P.Bottom, Wl, Wt, Wb, S, E);
        Lines.Add(1, P.Left, S, E, B[0]);
        Reach(P.Top, P.Bottom, Wr, Wt, Wb, S, E);
        Lines.Add(1, P.Right, S, E, B[2]);
        // Outside print layout, a cell continued from an earlier piece gets no top border here,
        // nor does the first row of a piece that does not start the table.
        const bool Top = PrintLayout || (Cell.HasFlag(bfCellStart) && (!Cell.HasFlag(bfFirstRow) || Table.HasFlag(bfTableStarts)));
        if (Top) {
            Reach(P.Left, P.Right, Wt, Wl, Wr, S, E);
            Lines.Add(0, P.Top, S, E, B[1]);
        }
        // Likewise, a cell whose content goes on elsewhere has no bottom border outside print
        // layout.
        if (PrintLayout || Cell.HasFlag(bfComplete)) {
            Reach(P.Left, P.Right, Wb, Wl, Wr, S, E);
            Lines.Add(0, P.Bottom, S, E, B[3]);
        }
    }
    struct TDrawn {
        int Orientation;
        int32_t Position;
        TBorderSegment Seg;
    };
    std::vector<TDrawn> All;
    for (auto& [Key, List] : Lines.Lines) {
        std::vector<TBorderSegment> Joined;
        for (const TBorderSegment& Seg : List) {
            // Joining undoes cuts made by overlaps and merges borders of adjoining cells, so that
            // a dotted gridline runs on without restarting at each cell.
            if (!Joined.empty() && Joined.back().End == Seg.Start && SameBorder(Joined.back().Border, Seg.Border)) {
                Joined.back().End = Seg.End;
                continue;
            }
            Joined.push_back(Seg);
        }
        for (const TBorderSegment& Seg : Joined) All.push_back({Key.first, Key.second, Seg});
    }
    // Stronger borders are drawn later and so cover weaker ones where lines cross. At equal
    // priority the map's order stays, and vertical lines come after horizontal ones.
    std::stable_sort(All.begin(), All.end(),
                     [](const TDrawn& A, const TDrawn& B) { return CompareBorderPriority(A.Seg.Border, B.Seg.Border) < 0; });
    const int32_t Width = Table.PixelRect.Right - Table.PixelRect.Left;
    const int32_t Height = Table.PixelRect.Bottom - Table.PixelRect.Top;
    TServiceBitmap* Bitmap = PaintBitmapFor(Dc);
    for (const TDrawn& D : All) {
        const TBorderRecord& B = D.Seg.Border;
        const bool Grid = B.Type == btNone;
        int32_t Thick = Grid ? 1 : std::max(1, Doc.TwipsToPixelsY(B.Width));
        // Centred on its line, kept inside the table at its top and left edges.
        int32_t From = D.Position - Thick / 2;
        // The far edges are held too: in a table 500 wide, a 3-pixel border at 500 would start at
        // 499 and is moved back to 497.
        From = std::clamp(From, 0, std::max(0, (D.Orientation == 0 ? Height : Width) - Thick));
        TRect R = D.Orientation == 0 ? TRect{X + D.Seg.Start, Y + From, X + D.Seg.End, Y + From + Thick}
                                     : TRect{X + From, Y + D.Seg.Start, X + From + Thick, Y + D.Seg.End};
        if (Grid) {
            const TColor C = ColorManager().VisibleColor(RGB(0x80, 0x80, 0x80));
            // Gridlines are dotted straight into the bitmap, so without one they are not drawn.
            // Pending drawing is flushed first to keep the order of painting.
            if (Bitmap) {
                Dc.Flush();
                if (D.Orientation == 0) Bitmap->DottedHLine(R.Left, R.Right - 1, R.Top, C, 2);
                else Bitmap->DottedVLine(R.Left, R.Top, R.Bottom - 1, C, 2);
            }
            continue;
        }
        TColor C = B.Color == ColorAutomatic || B.Color == UnsetInt32 ? Auto : TColor(B.Color);
        // Dimming replaces the border's own colour as well as the automatic one; gridlines have
        // already been handled above and keep theirs.
        if (Dimmed) C = RGB(0xC0, 0xC0, 0xC0);
        PaintFill(Dc, R, C);
    }
}

} // namespace qv
