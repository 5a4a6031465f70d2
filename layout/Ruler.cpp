// The ruler model: scale, geometry, painting, hit testing, drags and their edits.
#include "layout/Ruler.h"

#include "document/Doc.h"
#include "document/FormatCommands.h"
#include "document/FormattingEdits.h"
#include "document/DocPos.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/TabManager.h"
#include "document/ViewState.h"
#include "foundation/Colors.h"
#include "foundation/DialogSupport.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/Pagination.h"
#include "layout/Painting.h"
#include "layout/ViewGeometry.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

// ---------------------------------------------------------------------------
// Metrics

namespace {

// One set of metrics serves all rulers. InitRulerMetrics replaces it as a whole and RulerMetrics()
// hands out a reference, so code that keeps the reference sees new values after a later call.
TRulerMetrics RulerMetricsValue;
// The kind given to the next added stop is shared by all rulers, which is why a click on the
// selector asks Hooks.RepaintAllRulers to repaint them all and not just the one clicked.
uint8_t RulerNewTabKind = tkLeft;

// Scales a length given for 96 ppi. The division truncates: 5 at 120 ppi is 600 / 96 = 6, and 1 at
// 72 ppi is 0, so callers that need a visible line take the maximum with 1.
int32_t RulerScaled(int32_t Value, int32_t Ppi) { return Value * Ppi / 96; }

// The index is the unit number, in the same order as the cases of RulerHundredthsToTwips. The two
// have to be changed together.
const TRulerUnitInfo RulerUnits[5] = {
    {100, 16, 4, 6},     // cm
    {100, 16, 8, 6},     // inch
    {3600, 20, 6, 6},    // pt
    {600, 16, 6, 6},     // pica
    {2000, 16, 10, 6},   // mm
};

} // namespace

// Fills a local copy and stores it at the end, so the shared metrics are replaced in one
// assignment. Rulers laid out before the call keep their old rectangles until their next Layout.
void InitRulerMetrics(int32_t Ppi) {
    TRulerMetrics M;
    auto S = [Ppi](int32_t V) { return RulerScaled(V, Ppi); };
    M.TallTick = S(5);
    M.ShortTick = S(2);
    M.TickWidth = std::max(1, S(1));
    M.DefaultTabTickWidth = std::max(1, S(1));
    M.DefaultTabTickLength = S(3);
    M.StripOffset = S(5);
    M.StripHeight = S(13);
    M.StripWidth = S(14);
    M.EdgeGrab = S(3);
    M.GapEdge = S(2);
    M.GapHandle = S(7);
    // The "| 1" makes the width odd, so a marker has a centre column that can sit exactly on the
    // indent. At 144 ppi S(7) is 10, which becomes 11: five columns on each side of the centre.
    M.IndentMarkerWidth = std::max(9, S(7)) | 1;
    M.MarkerHeight = std::max(8, (5 + 13 - S(3)) / 2);
    // Stacks the first-line marker directly above the hanging marker so that the pair ends at row
    // 18 whatever the marker height. At 96 ppi the height is max(8, 7) = 8 and the top is 18 - 16
    // = 2.
    M.FirstLineMarkerTop = 5 + 13 - 2 * M.MarkerHeight;
    M.LeftBoxHeight = std::max(6, S(5));
    M.SelectorStrip = S(24);
    M.SelectorBox = S(17);
    M.MinTickSpacing = 10;
    // Indexed by tab kind, like the offsets below and the lookups in RulerTabMarkRect. A new kind
    // needs an entry in each of these lists.
    const int32_t Widths[5] = {6, 8, 6, 8, 2};
    for (int K = 0; K < 5; ++K) {
        int32_t W = S(Widths[K]);
        if (K != tkBar) W += W & 1;   // even, so the stop falls on a pixel of the mark
        M.TabMarkWidth[size_t(K)] = std::max(1, W);
        M.TabMarkHeight[size_t(K)] = S(6);
    }
    // How far the mark's left edge lies to the left of the stop. The 2 is the width of the stem
    // that PaintTabMarks draws from the stop on. At 96 ppi the widths 6, 8, 6, 8, 2 give 0, 3, 4,
    // 3, 0: the 8-wide mark has its stem in columns 3 and 4, with three columns on each side.
    M.TabMarkOffset = {0, (M.TabMarkWidth[1] - 2) / 2, M.TabMarkWidth[2] - 2, (M.TabMarkWidth[3] - 2) / 2, 0};
    RulerMetricsValue = M;
}

const TRulerMetrics& RulerMetrics() { return RulerMetricsValue; }

uint8_t NewTabKind() { return RulerNewTabKind; }
// A kind above tkBar falls back to tkLeft and is not clamped to the last kind, so the stored value
// always has a drawing and a width.
void SetNewTabKind(uint8_t Kind) { RulerNewTabKind = Kind > tkBar ? uint8_t(tkLeft) : Kind; }

// Unit numbers above 4 read the last row, which matches the default case of
// RulerHundredthsToTwips. Table and conversion therefore still agree for an unknown unit.
const TRulerUnitInfo& RulerUnitInfo(uint8_t Unit) { return RulerUnits[Unit > 4 ? 4 : Unit]; }

// ---------------------------------------------------------------------------
// Scale

namespace {

// Hundredths of a unit in twips, for any unit (not only the current one).
int32_t RulerHundredthsToTwips(uint8_t Unit, int32_t Hundredths) {
    switch (Unit) {
    case 0: return HundredthsCmToTwips(Hundredths);
    case 1: return HundredthsInchToTwips(Hundredths);
    case 2: return HundredthsPtToTwips(Hundredths);
    case 3: return HundredthsPicaToTwips(Hundredths);
    default: return HundredthsMmToTwips(Hundredths);
    }
}

} // namespace

// Chooses label step and tick spacing in two passes: first the step grows until labels fit, then
// the subdivisions shrink until ticks fit. The orientation is not a parameter, so both rulers of a
// document get the same scale, measured with the Y conversion.
TRulerScale ComputeRulerScale(const TDoc& Doc, uint8_t Unit) {
    const TRulerUnitInfo& Info = RulerUnitInfo(Unit);
    TRulerScale S;
    S.MajorStep = Info.MajorStep;
    // MajorStep counts hundredths of the unit, so it goes through twips to pixels at the current
    // zoom. The pixel value is kept in step with MajorStep each time that changes.
    S.MajorStepPixels = Doc.TwipsToPixelsY(RulerHundredthsToTwips(Unit, S.MajorStep));
    // Very small zooms: the step doubles until the labels have room.
    while (S.MajorStepPixels < Info.LeastLabelDistance && S.MajorStep < (1 << 24)) {
        // With a least distance of 16 pixels and 5 pixels per step, two doublings give 20. The cap
        // of 1 << 24 in the condition ends the loop even when a zoom is so small that the step
        // keeps rounding to 0 pixels.
        S.MajorStep *= 2;
        S.MajorStepPixels = Doc.TwipsToPixelsY(RulerHundredthsToTwips(Unit, S.MajorStep));
    }
    const double StepPixels = double(Doc.TwipsToPixelsY(RulerHundredthsToTwips(Unit, S.MajorStep)));
    S.Subdivisions = Info.Subdivisions;
    // Thins the ticks along divisors that still look even: 8 goes to 4, 2, 1; 6 goes straight to
    // 2; 10 goes to 5, 2, 1. With 38 pixels per step and a least distance of 6, ten ticks are 3.8
    // apart and are rejected, five are 7.6 apart and stay.
    while (S.Subdivisions >= 2 && StepPixels / S.Subdivisions < Info.LeastTickDistance) {
        if (S.Subdivisions == 8) S.Subdivisions = 4;
        else if (S.Subdivisions == 4 || S.Subdivisions == 6) S.Subdivisions = 2;
        else S.Subdivisions /= 2;
    }
    // Kept as a fraction so that PaintScale can round each tick on its own. A whole number here
    // would let the error grow along the ruler.
    S.SubdivisionPixels = StepPixels / std::max(1, S.Subdivisions);
    return S;
}

// ---------------------------------------------------------------------------
// State

bool SameRulerState(const TRulerModeInfo& A, const TRulerModeInfo& B) {
    // Decides whether Refresh has anything to do. A field of TRulerModeInfo that affects layout,
    // painting or hit testing has to be compared here, or the ruler goes on showing the old value
    // after it changes.
    auto SameRect = [](const TRect& X, const TRect& Y) {
        return X.Left == Y.Left && X.Top == Y.Top && X.Right == Y.Right && X.Bottom == Y.Bottom;
    };
    if (!ParFormatsEqual(A.ParFormat, B.ParFormat) || !ParFormatsEqual(A.AltFormat, B.AltFormat)) return false;
    // Compares all bytes of the page parameters, so a field added there is covered at once. The
    // section format and the cell edges are compared member by member and need a new line for a
    // new member.
    if (std::memcmp(&A.PageParams, &B.PageParams, sizeof A.PageParams) != 0) return false;
    if (A.SectFormat.ColumnCount != B.SectFormat.ColumnCount || A.SectFormat.EqualColumns != B.SectFormat.EqualColumns ||
        A.SectFormat.ColumnSpacing != B.SectFormat.ColumnSpacing)
        return false;
    // Only the columns in use count. Entries past ColumnCount may hold leftovers, and a difference
    // there must not cause a new layout.
    for (int32_t I = 0; I < std::min(A.SectFormat.ColumnCount, MaxColumns); ++I)
        if (A.SectFormat.Columns[size_t(I)].Width != B.SectFormat.Columns[size_t(I)].Width ||
            A.SectFormat.Columns[size_t(I)].SpaceAfter != B.SectFormat.Columns[size_t(I)].SpaceAfter)
            return false;
    // The counts have to be equal before the loop, which indexes both edge arrays with A's count.
    if (A.CellCount != B.CellCount) return false;
    for (int32_t I = 0; I < A.CellCount; ++I)
        if (A.CellEdges[size_t(I)].X != B.CellEdges[size_t(I)].X || A.CellEdges[size_t(I)].Y != B.CellEdges[size_t(I)].Y)
            return false;
    return A.HasParagraph == B.HasParagraph && A.IndentsDiffer == B.IndentsDiffer && A.PageIndex == B.PageIndex && SameRect(A.PageRect, B.PageRect) &&
           A.Zoom == B.Zoom && A.ViewOrigin.X == B.ViewOrigin.X && A.ViewOrigin.Y == B.ViewOrigin.Y && A.Unit == B.Unit &&
           A.DefaultTab == B.DefaultTab && A.PrintPreview == B.PrintPreview && A.HideWhiteSpace == B.HideWhiteSpace &&
           A.ViewMode == B.ViewMode && A.TabSet == B.TabSet && A.ColumnIndex == B.ColumnIndex &&
           A.EditedStory == B.EditedStory && A.CellLeft == B.CellLeft && A.CellRight == B.CellRight;
}

// Turns the stored indents into positions. FirstLine comes out measured from the text edge, not
// from the left indent: a left indent of 720 with a first indent of -360 gives Left 720 and
// FirstLine 360. Unset fields count as 0. CommitIndents does the reverse when it writes.
void RulerIndents(const TParFormat& Format, int32_t& FirstLine, int32_t& Left, int32_t& Right) {
    auto Field = [&](int N) {
        const int32_t V = GetParFormatField(Format, N);
        return V == UnsetInt32 ? 0 : V;
    };
    Left = Field(paLeftIndent);
    FirstLine = Left + Field(paFirstIndent);
    Right = Field(paRightIndent);
}

TRuler::TRuler(TDoc& D, bool IsVertical) : Doc(D), Vertical(IsVertical) {
    // Strip height 13 and selector box 17 are taken as the sign that the metrics are still the 96
    // ppi ones. At 120 ppi the first ruler scales the height to 16, so later rulers find the work
    // done. On a 96 ppi screen nothing is called here.
    if (RulerMetricsValue.StripHeight == 13 && RulerMetricsValue.SelectorBox == 17 && ScreenDpi != 96) InitRulerMetrics(ScreenDpi);
}

// Takes a snapshot of what the ruler depends on in the document, without changing the ruler.
// Refresh compares it with the stored State, and the rest of the class works from State, so a
// document change shows up only after a new snapshot is adopted.
TRulerModeInfo TRuler::ReadState() const {
    TRulerModeInfo S;
    TDoc& D = Doc;
    // The caret's paragraph number may lie outside the document, so it is clamped. For an empty
    // document it becomes 0, and the ParCount() checks below keep it from being used as an index.
    const int32_t CaretPar = std::clamp(D.Caret.Par, 0, std::max(0, D.ParCount() - 1));
    // With a shape selected the ruler shows no indent markers or tab stops, and HitTest, MouseMove
    // and MouseUp offer none.
    S.HasParagraph = D.ParCount() > 0 && D.ShapeSelection.empty();
    if (D.ParCount() > 0) {
        S.ParFormat = D.Pars[size_t(CaretPar)]->ParFormat;
        // Two formats are kept: tabs come from the caret's paragraph in ParFormat, indents from
        // AltFormat, which is the first selected paragraph when there is a selection and the
        // caret's otherwise.
        S.AltFormat = S.ParFormat;
        if (D.HasSelection()) {
            TDocRange Extent;
            D.Selection->GetExtent(Extent);
            const int32_t First = std::clamp(Extent.Start.Par, 0, D.ParCount() - 1);
            const int32_t Last = std::clamp(Extent.End.Par, First, D.ParCount() - 1);
            S.AltFormat = D.Pars[size_t(First)]->ParFormat;
            int32_t F0, L0, R0;
            RulerIndents(S.AltFormat, F0, L0, R0);
            for (int32_t P = First + 1; P <= Last; ++P) {
                int32_t F, L, R;
                RulerIndents(D.Pars[size_t(P)]->ParFormat, F, L, R);
                // Bit 1 is the first line, 2 the left indent, 4 the right. The first line is
                // compared as a position: left 0 with first indent 720 and left 720 with first
                // indent 0 both start at 720, so only bit 2 is set for that pair. All paragraphs
                // are compared with the first selected one.
                if (F != F0) S.IndentsDiffer |= 1;
                if (L != L0) S.IndentsDiffer |= 2;
                if (R != R0) S.IndentsDiffer |= 4;
            }
        }
    }
    // The page parameters come from PageSectionOfPar and the columns below from SectionOfPar.
    // These are separate lookups and may give different sections, so do not merge them. An empty
    // document takes default values for both.
    if (TSection* Section = D.ParCount() > 0 ? D.PageSectionOfPar(CaretPar) : nullptr) S.PageParams = Section->PageParams;
    else InitPageParams(S.PageParams);
    if (TSection* Own = D.ParCount() > 0 ? D.SectionOfPar(CaretPar) : nullptr) S.SectFormat = Own->SectFormat;
    else S.SectFormat = DefaultSectionFormat;
    S.PageIndex = std::max(0, D.Caret.Page == UnsetInt32 ? 0 : D.Caret.Page);
    TRect Page = DocPageRect(D, S.PageIndex);
    if (Page.Right <= Page.Left) {
        // No page arranged yet: the page at the view's origin.
        Page = TRect{10, 10, 10 + D.TwipsToPixelsX(S.PageParams.PageWidth), 10 + D.TwipsToPixelsY(S.PageParams.PageHeight)};
    }
    // Converts the page rectangle to ruler pixels by taking off the scroll position and adding the
    // ruler's ViewOffset. Scrolling thus changes the snapshot and leads to a new layout.
    S.PageRect = TRect{Page.Left - D.ScrollOrigin.X + ViewOffset.X, Page.Top - D.ScrollOrigin.Y + ViewOffset.Y,
                       Page.Right - D.ScrollOrigin.X + ViewOffset.X, Page.Bottom - D.ScrollOrigin.Y + ViewOffset.Y};
    S.Zoom = D.EffectiveZoom;
    S.ViewOrigin = D.ScrollOrigin;
    S.Unit = MeasureUnit();
    S.DefaultTab = D.DefaultTab;
    S.PrintPreview = D.PrintPreview;
    S.HideWhiteSpace = (Options.View.Flags & 0x08) != 0;
    S.ViewMode = D.ViewMode;
    S.TabSet = GetParFormatField(S.ParFormat, paTabs);
    if (S.TabSet == UnsetInt32) S.TabSet = 0;
    if (D.EditedHeaderFooter) {
        // The vertical ruler shows the edited header's or footer's distances.
        const TPage* Edited = PageAt(D, D.HeaderFooterEditPage);
        // 2 means the page's footer is being edited. Everything else in this branch counts as 1,
        // the header, also when the page cannot be found. Layout, MouseDown, UpdateDrag and
        // CommitMargin choose their fields by this number.
        S.EditedStory = Edited && Edited->FooterField == D.EditedHeaderFooter ? 2 : 1;
    }
    // Has to come last: ReadCaretLine calls LeftMarginPixels, which reads the view mode, page
    // parameters and page index set above.
    ReadCaretLine(S);
    return S;
}

// Gives the width of the left margin as Layout will compute it. Cell edges are stored relative to
// this value and later added to Core.Left, so a different rounding here would shift the cell
// boundaries against the ruler.
int32_t TRuler::LeftMarginPixels(const TRulerModeInfo& S) const {
    if (S.ViewMode == vmPrintLayout) {
        int32_t LeftTw, RightTw, LeftPx, RightPx;
        SideMarginsOfPage(Doc, S.PageParams, S.PageIndex, LeftTw, RightTw, LeftPx, RightPx);
        return Doc.TwipsToPixelsX(LeftTw);
    }
    TDraftSizes Draft;
    GetDraftSizes(Doc, Draft);
    return Doc.TwipsToPixelsX(Draft.Margin);
}

namespace {

// The caret's laid-out line, when its paragraph is laid out and placed.
TLine* RulerCaretLine(TDoc& Doc) {
    TPar* P = Doc.Par(Doc.Caret.Par);
    if (!P || P->Lines.empty()) return nullptr;
    // The caret's line number may be out of step with the current line count, so it is clamped to
    // the lines that exist. A line without a box is not placed and counts as no line.
    TLine* L = P->Lines[size_t(std::clamp(Doc.Caret.Line, 0, P->LineCount() - 1))];
    return L && L->Box ? L : nullptr;
}

} // namespace

// The caret line's text column, and the cells of its table row: each boundary
// between two cells' text areas (and the row's outer edges) as a pair of pixels
// from the core's left, and the caret cell's own text area.
void TRuler::ReadCaretLine(TRulerModeInfo& S) const {
    TLine* L = RulerCaretLine(Doc);
    if (!L) return;
    // A column number of 255 is read as the first column. This comes before the test for cells, so
    // the column index is also filled in for the vertical ruler and outside tables.
    if (const TBox* Column = L->Box->ColumnBox()) S.ColumnIndex = Column->Column == 255 ? 0 : Column->Column;
    TCellBox* Cell = L->Box->EnclosingCellBox();
    if (Vertical || !Cell || !Cell->Row || !Cell->Parent) return;
    struct TSpan {
        int32_t Left, TextLeft, TextRight, Right;
    };
    const int32_t CoreLeft = LeftMarginPixels(S);
    // Gives a box's outer edges and its text edges inside the insets, all in pixels from the
    // core's left. ToPagePoint makes the result independent of how deeply the box is nested.
    auto SpanOf = [&](const TBox& B) {
        const int32_t X = B.ToPagePoint(TPoint{0, 0}).X - CoreLeft;
        const int32_t W = B.PixelRect.Right - B.PixelRect.Left;
        return TSpan{X, X + B.PixelInsets.Left, X + W - B.PixelInsets.Right, X + W};
    };
    std::vector<TSpan> Cells;
    for (const TBox* B : Cell->Parent->Children) {
        if (!B || B->Kind != bkCellBox || B->HasFlag(bfRowEnd)) continue;
        // The parent may hold the cells of several rows, so only those of the caret's row are
        // kept. Row-end boxes were already skipped, since they are not cells with text.
        if (static_cast<const TCellBox*>(B)->Row != Cell->Row) continue;
        Cells.push_back(SpanOf(*B));
    }
    if (Cells.empty()) return;
    // The edges below are built from neighbouring entries, so the cells must run from left to
    // right. The order of the children is not relied on.
    std::sort(Cells.begin(), Cells.end(), [](const TSpan& A, const TSpan& B) { return A.Left < B.Left; });
    // N cells have N + 1 boundaries. Cells at 0 to 100 and 100 to 200 with insets of 5 give (0,
    // 5), (95, 105) and (195, 200). Boundaries beyond RulerMaxCells are dropped.
    const size_t Count = std::min(Cells.size() + 1, size_t(RulerMaxCells));
    for (size_t I = 0; I < Count; ++I) {
        const int32_t From = I == 0 ? Cells[0].Left : Cells[I - 1].TextRight;
        const int32_t To = I < Cells.size() ? Cells[I].TextLeft : Cells.back().Right;
        // The maximum keeps a boundary from having negative width when the text areas of two cells
        // overlap.
        S.CellEdges[I] = TPoint{From, std::max(From, To)};
    }
    S.CellCount = int32_t(Count);
    const TSpan Own = SpanOf(*Cell);
    S.CellLeft = Own.TextLeft;
    S.CellRight = std::max(Own.TextLeft, Own.TextRight);
}

// Brings the ruler up to date with the document and returns whether anything was laid out again.
// It refuses while a commit runs, because the edit may call back here half way; the committing
// method refreshes once it is done. No bitmap is passed, so the caller still has to paint.
bool TRuler::Refresh() {
    if (Committing) return false;
    const TRulerModeInfo Now = ReadState();
    if (Valid && SameRulerState(Now, State)) return false;
    PaintState(Now, nullptr);
    return true;
}

// State has to be stored before Layout, and Layout has to run before Paint, since each reads what
// the one before it set. Without a bitmap only the geometry is renewed.
void TRuler::PaintState(const TRulerModeInfo& NewState, TServiceBitmap* Bitmap) {
    State = NewState;
    Layout();
    if (Bitmap) Paint(*Bitmap);
    Valid = true;
}

// The length of the text area along the ruler: for the vertical ruler this is the height between
// top and bottom margins. Outside print layout the draft width is used, or the page's own text
// width when the draft width is not positive. Margins larger than the page give 0.
int32_t TRuler::TextWidthTwips() const {
    if (Vertical) {
        const TPageParams& P = State.PageParams;
        return std::max(0, P.PageHeight - P.TopMargin - P.BottomMargin);
    }
    if (State.ViewMode != vmPrintLayout) {
        TDraftSizes D;
        GetDraftSizes(Doc, D);
        return D.TextWidth > 0 ? D.TextWidth : State.PageParams.TextWidth;
    }
    const TPageParams& P = State.PageParams;
    return std::max(0, P.PageWidth - P.LeftMargin - P.RightMargin);
}

// Positions count from the start of Core, so this and TwipsOfPixel are valid only after Layout.
// Callers working in the caret's column or cell add the left offset from CaretColumnOffsets
// themselves.
int32_t TRuler::PixelOfTwips(int32_t Twips) const {
    return Vertical ? Core.Top + Doc.TwipsToPixelsY(Twips) : Core.Left + Doc.TwipsToPixelsX(Twips);
}

// The inverse of PixelOfTwips, rounded to the nearest twip: at 96 dpi, 48 pixels past the start of
// Core is 720. The lower limit of 1 keeps a zero resolution from dividing by zero.
int32_t TRuler::TwipsOfPixel(int32_t Pixel) const {
    const int32_t Dpi = std::max(1, Vertical ? Doc.ZoomedDpiY : Doc.ZoomedDpiX);
    const int32_t D = Pixel - (Vertical ? Core.Top : Core.Left);
    return int32_t(std::lround(double(D) * 1440.0 / Dpi));
}

// Derives all rectangles from State, the zoom and the ruler's size. Painting, hit testing and
// dragging read only these results, so it must run again after any of its inputs changes.
void TRuler::Layout() {
    const TRulerMetrics& M = RulerMetrics();
    const TPageParams& P = State.PageParams;
    Scale = ComputeRulerScale(Doc, State.Unit);
    // Clears the margin rectangles first. On the horizontal ruler, and on the vertical one with
    // hidden white space, they stay empty, so nothing is painted or hit there.
    PartRects.fill(TRect{});
    if (!Vertical) {
        PageStrip = TRect{State.PageRect.Left, M.StripOffset, State.PageRect.Right, M.StripOffset + M.StripHeight};
        int32_t LeftTw = P.LeftMargin, RightTw = P.RightMargin, LeftPx = 0, RightPx = 0;
        if (State.ViewMode == vmPrintLayout) {
            // The margins are taken per page, as the sides may be swapped on alternate pages. The
            // pixel results are then replaced by conversions of the twips, the same way as in
            // LeftMarginPixels.
            SideMarginsOfPage(Doc, P, State.PageIndex, LeftTw, RightTw, LeftPx, RightPx);
            LeftPx = Doc.TwipsToPixelsX(LeftTw);
            RightPx = Doc.TwipsToPixelsX(RightTw);
        } else {
            TDraftSizes D;
            GetDraftSizes(Doc, D);
            LeftPx = Doc.TwipsToPixelsX(D.Margin);
            const int32_t Right = PageStrip.Left + Doc.TwipsToPixelsX(D.TextWidth + 2 * D.Margin);
            // Outside print layout the strip is margin, text, margin and not the page width. It is
            // never narrower than its two margins, even when the text width is zero or negative.
            PageStrip.Right = std::max(PageStrip.Left + 2 * LeftPx, Right);
            RightPx = LeftPx;
        }
        LeftMarginArea = TRect{PageStrip.Left, PageStrip.Top, PageStrip.Left + LeftPx, PageStrip.Bottom};
        RightMarginArea = TRect{PageStrip.Right - RightPx, PageStrip.Top, PageStrip.Right, PageStrip.Bottom};
        // Core's right edge is set from the text width alone, so Core is exactly as wide as the
        // converted text width. Subtracting a separately rounded margin from the strip's end could
        // differ by a pixel.
        if (State.ViewMode != vmPrintLayout)
            RightMarginArea.Left = LeftMarginArea.Right + Doc.TwipsToPixelsX(TextWidthTwips());
        Core = TRect{LeftMarginArea.Right, PageStrip.Top, RightMarginArea.Left, PageStrip.Bottom};
        CoreColumn = TRect{Core.Left, 0, Core.Right, Height};
        // Reaches over the right margin as well as the core, so a stop can be dragged past the
        // text's right edge. Leaving this area to the left, above or below marks the stop for
        // removal.
        TabDragArea = TRect{Core.Left, 0, RightMarginArea.Right, Height};
    } else {
        PageStrip = TRect{M.StripOffset, State.PageRect.Top, M.StripOffset + M.StripWidth, State.PageRect.Bottom};
        const bool WhiteHidden = State.HideWhiteSpace && !State.PrintPreview && State.ViewMode == vmPrintLayout;
        if (WhiteHidden) {
            // With hidden white space the strip keeps the text area and 100 twips of each margin,
            // and Core is the whole strip. HitTest reports no part at all in this mode, so the
            // margins cannot be dragged.
            const int32_t Trim = Doc.TwipsToPixelsY(100);
            PageStrip.Top += Doc.TwipsToPixelsY(P.TopMargin) - Trim;
            PageStrip.Bottom -= Doc.TwipsToPixelsY(P.BottomMargin) - Trim;
            Core = PageStrip;
        } else {
            int32_t TopTw = P.TopMargin, BottomTw = P.BottomMargin;
            // While a header is edited the top area ends at the header distance, and while a
            // footer is edited the bottom area starts at the footer distance. Dragging those edges
            // changes these distances and not the page margins.
            if (State.EditedStory == 1) TopTw = P.HeaderDistance;
            if (State.EditedStory == 2) BottomTw = P.FooterDistance;
            PartRects[64] = TRect{PageStrip.Left, PageStrip.Top, PageStrip.Right, PageStrip.Top + Doc.TwipsToPixelsY(TopTw)};
            PartRects[65] = TRect{PageStrip.Left, PageStrip.Bottom - Doc.TwipsToPixelsY(BottomTw), PageStrip.Right, PageStrip.Bottom};
            Core = TRect{PageStrip.Left, PartRects[64].Bottom, PageStrip.Right, PartRects[65].Top};
            // The header's core runs from the header distance to the top margin: distances of 720
            // and 1440 give the band between them. The maximum leaves an empty band, not an
            // inverted one, when the margin is smaller than the distance. The footer is handled
            // the same way from below.
            if (State.EditedStory == 1)
                Core.Bottom = PageStrip.Top + Doc.TwipsToPixelsY(std::max(P.TopMargin, P.HeaderDistance));
            if (State.EditedStory == 2) Core.Top = PageStrip.Bottom - Doc.TwipsToPixelsY(std::max(P.BottomMargin, P.FooterDistance));
        }
        CoreColumn = TRect{0, Core.Top, Width, Core.Bottom};
        LeftMarginArea = RightMarginArea = TabDragArea = TRect{};
    }
}

// Tells where the caret's own text area lies within Core: pixels from each end, and its width in
// twips. Indents and tab stops are relative to this area, so painting, hit testing and dragging
// all go through here.
void TRuler::CaretColumnOffsets(int32_t& LeftOffset, int32_t& RightOffset, int32_t& WidthTwips) const {
    LeftOffset = 0;
    RightOffset = 0;
    WidthTwips = TextWidthTwips();
    if (Vertical || State.ViewMode != vmPrintLayout) return;
    // A table cell takes precedence over section columns, since indents inside a cell count from
    // the cell's text edges even when the table stands in a column.
    if (State.CellCount > 0 && State.CellRight > State.CellLeft) {
        LeftOffset = State.CellLeft;
        RightOffset = (Core.Right - Core.Left) - State.CellRight;
        WidthTwips = TwipsOfPixel(Core.Left + State.CellRight) - TwipsOfPixel(Core.Left + State.CellLeft);
        return;
    }
    const TSectionFormat& F = State.SectFormat;
    // With a single column, or a column index outside the section, the whole text width set at the
    // top stands, with no offsets.
    if (F.ColumnCount < 2 || State.ColumnIndex < 0 || State.ColumnIndex >= F.ColumnCount) return;
    TColumnPosition C;
    GetColumnPosition(F, State.PageParams, State.ColumnIndex, C);
    LeftOffset = Doc.TwipsToPixelsX(C.Left);
    RightOffset = (Core.Right - Core.Left) - Doc.TwipsToPixelsX(C.Left + C.Width);
    WidthTwips = C.Width;
}

// ---------------------------------------------------------------------------
// Hit testing

namespace {

// Right and bottom are exclusive, so a point on the border between two adjoining rectangles
// belongs to just one of them.
bool RulerInRect(const TRect& R, TPoint P) { return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom; }

struct TRulerMarks {
    TRect FirstLine, Hanging, LeftBox, Right;
};

} // namespace

// Positions in twips from the caret column's left edge, in table order. The result is empty when
// the tab set has no table.
std::vector<int32_t> TRuler::TabPositions() const {
    std::vector<int32_t> Out;
    if (const TTabTable* List = TabManager().TabList(State.TabSet))
        for (uint32_t Stop : List->Stops) Out.push_back(TabStopPosition(Stop));
    return Out;
}

namespace {

// The one source of the marker positions: HitTest and PaintIndentMarkers both use it, so what is
// drawn is what can be grabbed. It reads the stored indents and not the drag values, so the
// markers stay put during a drag.
TRulerMarks RulerMarkRects(const TRuler& R) {
    const TRulerMetrics& M = RulerMetrics();
    int32_t First, Left, Right;
    RulerIndents(R.State.AltFormat, First, Left, Right);
    int32_t LeftOffset, RightOffset, Width;
    R.CaretColumnOffsets(LeftOffset, RightOffset, Width);
    const int32_t Half = M.IndentMarkerWidth / 2;
    // One column more on the right than Half makes the odd marker width: with Half = 4 and X = 14
    // the rectangle is 10 to 19, nine columns centred on 14.
    auto Column = [&](int32_t X, int32_t Top, int32_t H) { return TRect{X - Half, Top, X + Half + 1, Top + H}; };
    const int32_t XF = R.PixelOfTwips(First) + LeftOffset, XL = R.PixelOfTwips(Left) + LeftOffset;
    // The right indent counts inwards from the column's right edge. Subtracting Core.Left from
    // PixelOfTwips leaves the plain length in pixels.
    const int32_t XR = R.Core.Right - RightOffset - (R.PixelOfTwips(Right) - R.Core.Left);
    TRulerMarks Marks;
    Marks.FirstLine = Column(XF, M.FirstLineMarkerTop, M.MarkerHeight);
    const int32_t HangTop = M.FirstLineMarkerTop + M.MarkerHeight;
    Marks.Hanging = Column(XL, HangTop, M.MarkerHeight);
    Marks.LeftBox = Column(XL, HangTop + M.MarkerHeight, M.LeftBoxHeight);
    Marks.Right = Column(XR, HangTop, M.MarkerHeight);
    return Marks;
}

// The area in which a stop can be grabbed. It is at least 3 pixels wide, so the narrow bar mark
// can still be hit, and it reaches one row below the core. A kind above tkBar uses the first
// entry.
TRect RulerTabMarkRect(const TRuler& R, int32_t X, uint8_t Kind) {
    const TRulerMetrics& M = RulerMetrics();
    const size_t K = Kind > tkBar ? 0 : Kind;
    const int32_t Left = X - M.TabMarkOffset[K];
    return TRect{Left, R.Core.Bottom - M.TabMarkHeight[K], Left + std::max(M.TabMarkWidth[K], 3), R.Core.Bottom + 1};
}

// The gap after column C in twips from the text's left edge.
void RulerColumnGap(const TRulerModeInfo& S, int32_t C, int32_t& Left, int32_t& Right) {
    TColumnPosition P;
    GetColumnPosition(S.SectFormat, S.PageParams, C, P);
    Left = P.Left + P.Width;
    Right = Left + P.SpaceAfter;
}

} // namespace

// Later tests overwrite earlier ones, so the order of the blocks is the priority: areas first,
// then margin edges, cell boundaries, column gaps, indent markers and, on top, tab stops. Offset
// is the pointer's distance from the exact position of the part; MouseDown keeps it so that the
// part does not jump to the pointer.
TRulerHit TRuler::HitTest(TPoint Point) const {
    TRulerHit Hit;
    const TRulerMetrics& M = RulerMetrics();
    if (Vertical) {
        if (State.HideWhiteSpace && !State.PrintPreview && State.ViewMode == vmPrintLayout) return Hit;
        if (RulerInRect(PartRects[64], Point)) Hit.Part = rpTopMargin;
        if (RulerInRect(PartRects[65], Point)) Hit.Part = rpBottomMargin;
        if (RulerInRect(Core, Point)) Hit.Part = rpCore;
        // The grab zones lie on the margin side of each edge and include the edge itself, so the
        // core is not narrowed. Offset is therefore zero or negative at the top and zero or
        // positive at the bottom.
        if (Point.X >= PageStrip.Left && Point.X < PageStrip.Right) {
            if (Point.Y >= Core.Top - M.EdgeGrab && Point.Y <= Core.Top) {
                Hit.Part = rpTopMarginEdge;
                Hit.Offset = Point.Y - Core.Top;
            } else if (Point.Y >= Core.Bottom && Point.Y <= Core.Bottom + M.EdgeGrab) {
                Hit.Part = rpBottomMarginEdge;
                Hit.Offset = Point.Y - Core.Bottom;
            }
        }
        return Hit;
    }
    // Returns at once, as the selector is painted over everything else. Marks scrolled underneath
    // it must not react.
    if (Point.X < M.SelectorStrip && Point.Y < M.SelectorStrip) {
        Hit.Part = rpSelector;
        return Hit;
    }
    const bool PrintLayout = State.ViewMode == vmPrintLayout;
    if (PrintLayout && RulerInRect(LeftMarginArea, Point)) Hit.Part = rpLeftMargin;
    if (PrintLayout && RulerInRect(RightMarginArea, Point)) Hit.Part = rpRightMargin;
    if (RulerInRect(CoreColumn, Point) && !RulerInRect(Core, Point)) Hit.Part = rpCoreStrip;
    if (RulerInRect(Core, Point)) Hit.Part = rpCore;
    const bool InStrip = Point.Y >= PageStrip.Top && Point.Y < PageStrip.Bottom;
    // As on the vertical ruler, the zone reaches only into the margin. From the pixel after
    // Core.Left on, a click adds a tab stop.
    if (PrintLayout && InStrip && Point.X >= Core.Left - M.EdgeGrab && Point.X <= Core.Left) {
        Hit.Part = rpLeftMarginEdge;
        Hit.Offset = Point.X - Core.Left;
    }
    if (PrintLayout && InStrip && Point.X >= Core.Right && Point.X <= Core.Right + M.EdgeGrab) {
        Hit.Part = rpRightMarginEdge;
        Hit.Offset = Point.X - Core.Right;
    }
    for (int32_t C = 0; C < State.CellCount; ++C) {
        const int32_t X = Core.Left + State.CellEdges[size_t(C)].X;
        // Each boundary is widened by 2 pixels on both sides. Where two widened boundaries overlap
        // the later one wins, because the loop does not stop at the first match.
        if (InStrip && Point.X >= X - 2 && Point.X <= Core.Left + State.CellEdges[size_t(C)].Y + 2) {
            Hit.Part = rpCellBoundary;
            Hit.Column = C;
        }
    }
    const TSectionFormat& F = State.SectFormat;
    if (PrintLayout && InStrip && F.ColumnCount >= 2) {
        // Only gaps with a column on both sides are looked at, so a reported column C has a
        // neighbour C + 1. MouseDown and CommitColumns rely on that.
        for (int32_t C = 0; C + 1 < std::min(F.ColumnCount, MaxColumns); ++C) {
            int32_t L, R;
            RulerColumnGap(State, C, L, R);
            const int32_t XL = PixelOfTwips(L), XR = PixelOfTwips(R);
            if (Point.X < XL - M.GapEdge || Point.X > XR + M.GapEdge) continue;
            Hit.Column = C;
            const int32_t Centre = (XL + XR) / 2;
            // The left edge is tested first and wins in a gap narrower than the two edge zones
            // together. The handle in the middle exists only for unequal columns, since equal ones
            // have just a common spacing to change.
            if (Point.X <= XL + M.GapEdge) {
                Hit.Part = rpColumnLeftEdge;
                Hit.Offset = Point.X - XL;
            } else if (Point.X >= XR - M.GapEdge) {
                Hit.Part = rpColumnRightEdge;
                Hit.Offset = Point.X - XR;
            } else if (!F.EqualColumns && std::abs(Point.X - Centre) <= M.GapHandle / 2) {
                Hit.Part = rpColumnHandle;
                Hit.Offset = Point.X - Centre;
            } else {
                Hit.Part = rpColumnGap;
            }
        }
    }
    if (!State.HasParagraph) return Hit;
    const TRulerMarks Marks = RulerMarkRects(*this);
    int32_t First, Left, Right;
    RulerIndents(State.AltFormat, First, Left, Right);
    // The pentagons narrow to their tips over the last half-width of rows, which
    // leaves the margin edges reachable between the first-line and hanging markers.
    auto InPentagon = [&](const TRect& R, bool Down) {
        if (!RulerInRect(R, Point)) return false;
        // The same narrowing as in PaintIndentMarkers; change both together. For a marker 9 wide
        // and 8 high pointing down, Tip is 4: the bottom row accepts only the centre column, the
        // row with Y = 4 accepts 3 columns either side, and from Y = 3 upwards the full width
        // counts.
        const int32_t Tip = (R.Right - R.Left) / 2, Centre = R.Left + Tip;
        const int32_t Y = Point.Y - R.Top, H = R.Bottom - R.Top;
        const int32_t FromTip = Down ? H - 1 - Y : Y;
        const int32_t Inset = FromTip < Tip ? Tip - FromTip : 0;
        return std::abs(Point.X - Centre) <= Tip - Inset;
    };
    // Shape 0 is a plain rectangle, 1 a pentagon pointing down, 2 one pointing up. The offset is
    // measured from the centre column: for 10 to 19 that is (29 - 1) / 2 = 14, the indent's own
    // pixel.
    auto Mark = [&](const TRect& R, int32_t Part, int32_t Shape) {
        const bool Inside = Shape == 0 ? RulerInRect(R, Point) : InPentagon(R, Shape == 1);
        if (Inside) {
            Hit.Part = Part;
            Hit.Offset = Point.X - (R.Left + R.Right - 1) / 2;
        }
    };
    // The order settles overlaps between markers: the first-line marker wins over the hanging one,
    // that one over the box, and the box over the right indent.
    Mark(Marks.Right, rpRightIndent, 2);
    Mark(Marks.LeftBox, rpLeftIndentBox, 0);
    Mark(Marks.Hanging, rpHangingIndent, 2);
    Mark(Marks.FirstLine, rpFirstLineIndent, 1);
    if (const TTabTable* List = TabManager().TabList(State.TabSet)) {
        int32_t LeftOffset, RightOffset, Width;
        CaretColumnOffsets(LeftOffset, RightOffset, Width);
        for (int32_t I = 0; I < List->Count(); ++I) {
            const TTabStop Stop = UnpackTabStop(List->Stops[size_t(I)]);
            // Stop positions count from the caret's column or cell, hence the offset. When marks
            // overlap, the stop later in the table is reported, which is also the one painted on
            // top.
            const int32_t X = PixelOfTwips(Stop.Position) + LeftOffset;
            if (RulerInRect(RulerTabMarkRect(*this, X, Stop.Kind), Point)) {
                Hit.Part = rpTabStop;
                Hit.Tab = I;
                Hit.Offset = Point.X - X;
            }
        }
    }
    return Hit;
}

// 1 stands for parts that are dragged sideways, 2 for those dragged up or down, 0 for everything
// else, including indents and tab stops.
int32_t TRuler::CursorAt(TPoint Point) const {
    switch (HitTest(Point).Part) {
    case rpLeftMarginEdge:
    case rpRightMarginEdge:
    case rpColumnLeftEdge:
    case rpColumnHandle:
    case rpColumnRightEdge: return 1;
    case rpTopMarginEdge:
    case rpBottomMarginEdge: return 2;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Hints

std::string RulerPartHint(int32_t Part, const std::string& Value, int32_t Variant) {
    // Each pattern passed in has exactly one %s for the value. Text that does not fit the buffer
    // is cut at 255 characters.
    auto With = [&](const char* Pattern) {
        char Buffer[256];
        std::snprintf(Buffer, sizeof Buffer, Pattern, Value.c_str());
        return std::string(Buffer);
    };
    // Variant depends on the part: for the side margins 1 and 2 name the outside and inside
    // wording, and for the first-line indent any value but 0 means an outdent. Other parts ignore
    // it.
    switch (Part) {
    case rpSelector: return "Tab selector switch";
    case rpLeftMargin:
        return With(Variant == 1 ? "Page outside margin (%s)" : Variant == 2 ? "Page inside margin (%s)" : "Page left margin (%s)");
    case rpLeftMarginEdge:
        return Variant == 1 ? "Change page outside margin" : Variant == 2 ? "Change page inside margin" : "Change page left margin";
    case rpRightMarginEdge:
        return Variant == 1 ? "Change page inside margin" : Variant == 2 ? "Change page outside margin" : "Change page right margin";
    case rpRightMargin:
        return With(Variant == 1 ? "Page inside margin (%s)" : Variant == 2 ? "Page outside margin (%s)" : "Page right margin (%s)");
    case rpCore: return With("Add new tab position: %s");
    case rpFirstLineIndent: return With(Variant ? "First line outdent (%s)" : "First line indent (%s)");
    case rpHangingIndent:
    case rpLeftIndentBox: return With("Left indent (%s)");
    case rpRightIndent: return With("Right indent (%s)");
    case rpTabStop: return With("Tab position (%s)");
    case rpTopMargin: return With("Top margin (%s)");
    case rpTopMarginEdge: return "Change top margin";
    case rpBottomMargin: return With("Bottom margin (%s)");
    case rpBottomMarginEdge: return "Change bottom margin";
    case rpColumnGap: return With("Column spacing: %s");
    case rpColumnLeftEdge:
    case rpColumnRightEdge: return "Change column spacing";
    case rpColumnHandle: return "Resize columns";
    default: return "";
    }
}

// Works from a new hit test and the stored State, and returns an empty text during a drag, when
// DragValueText supplies the changing value.
std::string TRuler::HintAt(TPoint Point) const {
    if (DragMode != rdNone) return "";
    const TRulerHit Hit = HitTest(Point);
    const TPageParams& P = State.PageParams;
    // Mirrored margins: variant 1 when the left edge is the outside one.
    int32_t Variant = 0;
    if (P.MirrorMargins) Variant = (State.PageIndex & 1) ? 2 : 1;
    int32_t First, Left, Right;
    RulerIndents(State.AltFormat, First, Left, Right);
    switch (Hit.Part) {
    case rpLeftMargin: {
        int32_t L, R, LP, RP;
        SideMarginsOfPage(Doc, P, State.PageIndex, L, R, LP, RP);
        return RulerPartHint(Hit.Part, FormatTwipsInUnit(L), Variant);
    }
    case rpRightMargin: {
        int32_t L, R, LP, RP;
        SideMarginsOfPage(Doc, P, State.PageIndex, L, R, LP, RP);
        return RulerPartHint(Hit.Part, FormatTwipsInUnit(R), Variant);
    }
    case rpLeftMarginEdge:
    case rpRightMarginEdge: return RulerPartHint(Hit.Part, "", Variant);
    // The position shown is the one the last MouseMove snapped and accepted, so the hint matches
    // the preview mark. Where a new stop would be refused, no hint appears.
    case rpCore: return NewTabShown ? RulerPartHint(rpCore, FormatTwipsInUnit(NewTabPos), 0) : "";
    case rpFirstLineIndent: {
        // First is an absolute position, so the difference is the indent itself. First 360 and
        // Left 720 give -360, shown as an outdent of 360 without the sign.
        const int32_t Indent = First - Left;
        std::string Text = RulerPartHint(Hit.Part, FormatTwipsInUnit(std::abs(Indent)), Indent < 0 ? 1 : 0);
        if (State.IndentsDiffer & 1) Text += " (selected paragraphs have not the same value of first line indent/outdent each)";
        return Text;
    }
    case rpHangingIndent:
    case rpLeftIndentBox: {
        std::string Text = RulerPartHint(Hit.Part, FormatTwipsInUnit(Left), 0);
        if (State.IndentsDiffer & 2) Text += " (selected paragraphs have not the same value of left indent each)";
        return Text;
    }
    case rpRightIndent: {
        std::string Text = RulerPartHint(Hit.Part, FormatTwipsInUnit(Right), 0);
        if (State.IndentsDiffer & 4) Text += " (selected paragraphs have not the same value of right indent each)";
        return Text;
    }
    case rpTabStop: {
        const TTabTable* List = TabManager().TabList(State.TabSet);
        // Hit.Tab is a valid index here: HitTest took it from the table of the same tab set just
        // above.
        return List ? RulerPartHint(Hit.Part, FormatTwipsInUnit(TabStopPosition(List->Stops[size_t(Hit.Tab)])), 0) : "";
    }
    case rpTopMargin: return RulerPartHint(Hit.Part, FormatTwipsInUnit(State.EditedStory == 1 ? P.HeaderDistance : P.TopMargin), 0);
    case rpBottomMargin:
        return RulerPartHint(Hit.Part, FormatTwipsInUnit(State.EditedStory == 2 ? P.FooterDistance : P.BottomMargin), 0);
    case rpColumnGap: {
        int32_t L, R;
        RulerColumnGap(State, Hit.Column, L, R);
        return RulerPartHint(Hit.Part, FormatTwipsInUnit(R - L), 0);
    }
    default: return RulerPartHint(Hit.Part, "", 0);
    }
}

// ---------------------------------------------------------------------------
// Mouse

int32_t TRuler::TwipsOfPointer(TPoint Point) const {
    // Takes off both the grab offset and the start of the caret's column, so the result can be
    // compared directly with indents and stop positions. Column drags do not use it, since column
    // positions count from the text edge.
    int32_t LeftOffset, RightOffset, Width;
    CaretColumnOffsets(LeftOffset, RightOffset, Width);
    return Vertical ? TwipsOfPixel(Point.Y - GrabOffset) : TwipsOfPixel(Point.X - GrabOffset - LeftOffset);
}

int32_t TRuler::Snap(int32_t Twips, int32_t Current, bool Alt) const {
    // Holding Alt turns snapping off and keeps the exact position under the pointer.
    if (Alt) return Twips;
    return SnapRulerPosition(Twips, Current, {}, false);
}

// Records what is grabbed and its starting values. The document is not touched until MouseUp
// commits, so a drag can be dropped at any time. DragStart is kept next to DragValue so that a
// press without movement makes no edit.
void TRuler::MouseDown(TPoint Point, bool Alt) {
    const TRulerHit Hit = HitTest(Point);
    const TPageParams& P = State.PageParams;
    DragMode = rdNone;
    GrabOffset = Hit.Offset;
    switch (Hit.Part) {
    case rpSelector:
        SetNewTabKind(uint8_t((NewTabKind() + 1) % 5));
        if (Hooks.RepaintAllRulers) Hooks.RepaintAllRulers();
        PlayEventSound(RulerSoundTabSwitch);
        return;
    case rpLeftMarginEdge:
    case rpRightMarginEdge: {
        // MarginKind names the stored field and not the side of the page. With mirrored margins,
        // on a page with an odd index, the left edge shows the field RightMargin: LeftEdge and
        // Swapped are both true, so rmRight is chosen.
        const bool Swapped = P.MirrorMargins && (State.PageIndex & 1);
        const bool LeftEdge = Hit.Part == rpLeftMarginEdge;
        MarginKind = (LeftEdge != Swapped) ? rmLeft : rmRight;
        DragStart = DragValue = MarginKind == rmLeft ? P.LeftMargin : P.RightMargin;
        DragMode = rdMargin;
        break;
    }
    case rpTopMarginEdge:
    case rpBottomMarginEdge:
        MarginKind = Hit.Part == rpTopMarginEdge ? rmTop : rmBottom;
        // On the vertical ruler MarginKind names the edge, and the edited story decides the field.
        // For a header the edges are header distance and top margin; for a footer, bottom margin
        // and footer distance. CommitMargin has to use the same pairing.
        if (State.EditedStory == 1) DragStart = MarginKind == rmTop ? P.HeaderDistance : P.TopMargin;
        else if (State.EditedStory == 2) DragStart = MarginKind == rmTop ? P.BottomMargin : P.FooterDistance;
        else DragStart = MarginKind == rmTop ? P.TopMargin : P.BottomMargin;
        DragValue = DragStart;
        DragMode = rdMargin;
        break;
    case rpFirstLineIndent:
    case rpHangingIndent:
    case rpLeftIndentBox:
    case rpRightIndent:
        // Relies on the ri constants following the order of the rp constants from
        // rpFirstLineIndent on. Inserting a part between them would shift the indent kinds.
        IndentKind = uint8_t(Hit.Part - rpFirstLineIndent);
        // All three values are filled, not just the grabbed one, because painting and
        // CommitIndents also use those that do not move.
        RulerIndents(State.AltFormat, DragFirst, DragLeft, DragRight);
        DragStart = IndentKind == riFirstLine ? DragFirst : IndentKind == riRight ? DragRight : DragLeft;
        DragValue = DragStart;
        DragMode = rdIndent;
        break;
    case rpTabStop: {
        const TTabTable* List = TabManager().TabList(State.TabSet);
        if (!List) return;
        DragTab = Hit.Tab;
        DragStart = DragValue = TabStopPosition(List->Stops[size_t(Hit.Tab)]);
        DragTabRemoved = false;
        DragMode = rdTab;
        break;
    }
    case rpColumnLeftEdge:
    case rpColumnRightEdge:
    case rpColumnHandle: {
        const TSectionFormat& F = State.SectFormat;
        DragColumn = Hit.Column;
        TColumnPosition C0, C1;
        GetColumnPosition(F, P, DragColumn, C0);
        GetColumnPosition(F, P, DragColumn + 1, C1);
        StartSpacing = DragSpacing = C0.SpaceAfter;
        StartWidth = DragWidth = C0.Width;
        StartNextWidth = DragNextWidth = C1.Width;
        // For column drags DragStart holds the part that was hit and not a position. UpdateDrag
        // and DragGuides compare it with rpColumnLeftEdge to know which side of the gap moves.
        DragStart = Hit.Part;
        DragMode = Hit.Part == rpColumnHandle ? rdColumnGap : rdColumnEdge;
        break;
    }
    case rpCore:
        // A click: the stop is added on release (no drag).
        DragMode = rdNone;
        return;
    default: return;
    }
    (void)Alt;
}

// Recomputes the trial values from the start values and the pointer, not from the previous move,
// so rounding does not add up and dragging back restores the start. Only the Drag members change.
// A sound plays when the value differs from the last one.
void TRuler::UpdateDrag(TPoint Point, bool Alt) {
    const TPageParams& P = State.PageParams;
    const int32_t Old = DragValue;
    const int32_t OldSpacing = DragSpacing, OldWidth = DragWidth;
    switch (DragMode) {
    case rdMargin: {
        int32_t V;
        const int32_t Dpi = std::max(1, Vertical ? Doc.ZoomedDpiY : Doc.ZoomedDpiX);
        // Measures plain distances. A margin counts from the page's edge, while TwipsOfPixel
        // counts from Core.
        auto ToTwips = [&](int32_t Pixels) { return int32_t(std::lround(double(Pixels) * 1440.0 / Dpi)); };
        if (!Vertical) {
            const bool LeftEdge = (MarginKind == rmLeft) != (P.MirrorMargins && (State.PageIndex & 1));
            V = LeftEdge ? ToTwips(Point.X - GrabOffset - PageStrip.Left) : ToTwips(PageStrip.Right - (Point.X - GrabOffset));
            V = Snap(V, DragStart, Alt);
            const int32_t Other = MarginKind == rmLeft ? P.RightMargin : P.LeftMargin;
            // Leaves at least 180 twips of text between the side margins: a page 12240 wide with
            // an opposite margin of 1440 allows up to 10620. The inner maximum keeps the upper
            // limit from falling below 0, which std::clamp requires.
            V = std::clamp(V, 0, std::max(0, P.PageWidth - Other - 180));
        } else {
            const int32_t FromTop = ToTwips(Point.Y - GrabOffset - PageStrip.Top);
            const int32_t FromBottom = ToTwips(PageStrip.Bottom - (Point.Y - GrabOffset));
            // Header and footer distances may take up to two fifths of the page height, for
            // example 6336 of 15840 twips.
            const int32_t HeaderLimit = P.PageHeight * 2 / 5;
            if (State.EditedStory == 1) {
                // While a header is edited both edges count from the top of the page, and while a
                // footer is edited both count from the bottom. DragGuides makes the same choice
                // when it converts the value back to pixels.
                if (MarginKind == rmTop) V = std::clamp(Snap(FromTop, DragStart, Alt), 0, HeaderLimit);
                else V = std::clamp(Snap(FromTop, DragStart, Alt), 0, std::max(0, P.PageHeight - P.BottomMargin - 180));
            } else if (State.EditedStory == 2) {
                if (MarginKind == rmTop) V = std::clamp(Snap(FromBottom, DragStart, Alt), 0, std::max(0, P.PageHeight - P.TopMargin - 180));
                else V = std::clamp(Snap(FromBottom, DragStart, Alt), 0, HeaderLimit);
            } else {
                V = Snap(MarginKind == rmTop ? FromTop : FromBottom, DragStart, Alt);
                const int32_t Other = MarginKind == rmTop ? P.BottomMargin : P.TopMargin;
                V = std::clamp(V, 0, std::max(0, P.PageHeight - Other - 180));
            }
        }
        DragValue = V;
        if (DragValue != Old) PlayEventSound(RulerSoundMargin);
        break;
    }
    case rdIndent: {
        const int32_t Width = TextWidthTwips();
        int32_t LeftTw, RightTw, LP, RP;
        SideMarginsOfPage(Doc, P, State.PageIndex, LeftTw, RightTw, LP, RP);
        int32_t V = Snap(TwipsOfPointer(Point), DragStart, Alt);
        int32_t F0, L0, R0;
        RulerIndents(State.AltFormat, F0, L0, R0);
        switch (IndentKind) {
        // An indent may reach into the margin as far as the page edge, hence the lower limit of
        // -LeftTw. The upper limit is the full text width, also inside a column or cell.
        case riFirstLine: DragFirst = std::clamp(V, -LeftTw, Width); DragValue = DragFirst; break;
        case riHanging:
            // Only DragLeft moves here. CommitIndents works out a new first indent so that the
            // first line keeps its place.
            DragLeft = std::clamp(V, -LeftTw, Width);
            DragValue = DragLeft;
            break;
        case riLeftBox: {
            // Both move together; the pair stays inside the limits.
            int32_t Delta = V - L0;
            // Limits the common shift, not the two values, so the distance between them survives
            // at the borders. With F0 = 0, L0 = 720, a margin of 1440 and a width of 9360, the
            // shift may run from -1440 to 8640.
            Delta = std::clamp(Delta, -LeftTw - std::min(F0, L0), Width - std::max(F0, L0));
            DragLeft = L0 + Delta;
            DragFirst = F0 + Delta;
            DragValue = DragLeft;
            break;
        }
        default: {
            int32_t LeftOffset, RightOffset, ColumnWidth;
            CaretColumnOffsets(LeftOffset, RightOffset, ColumnWidth);
            // V counts from the column's left edge and the right indent from its right edge: in a
            // column of 9360, a pointer at 8640 gives an indent of 720. A negative result moves
            // the text into the right margin.
            DragRight = std::clamp(ColumnWidth - V, -RightTw, Width);
            DragValue = DragRight;
            break;
        }
        }
        if (DragValue != Old) PlayEventSound(RulerSoundIndent);
        break;
    }
    case rdTab: {
        const int32_t V = Snap(TwipsOfPointer(Point), DragStart, Alt);
        // A stop is removed when it leaves the drag area, reaches 0 or less, or lands on another
        // stop. The test against DragStart keeps the stop from colliding with itself.
        bool Removed = !RulerInRect(TabDragArea, Point) || V <= 0;
        if (!Removed)
            for (int32_t Pos : TabPositions())
                if (Pos == V && Pos != DragStart) Removed = true;
        DragTabRemoved = Removed;
        DragValue = V;
        if (DragValue != Old) PlayEventSound(RulerSoundDragTab);
        break;
    }
    case rdColumnEdge:
    case rdColumnGap: {
        const TSectionFormat& F = State.SectFormat;
        const int32_t Width = TextWidthTwips();
        const int32_t Pointer = TwipsOfPixel(Point.X - GrabOffset);
        if (F.EqualColumns) {
            // The spacing, among multiples of half a subdivision, whose edge lies nearest the pointer.
            const int32_t N = std::max(2, F.ColumnCount);
            // A step of 1440 twips in 8 subdivisions gives 1440 / 8 / 2 = 90. The lower limit of 1
            // is needed because this value advances the loop below.
            const int32_t StepTw = std::max(1, int32_t(std::lround(double(RulerHundredthsToTwips(State.Unit, Scale.MajorStep)) /
                                                                   std::max(1, Scale.Subdivisions) / 2)));
            int32_t Best = DragSpacing;
            int64_t BestDistance = INT64_MAX;
            for (int32_t S = 0; S <= Width; S += StepTw) {
                // N columns and N - 1 gaps fill the width exactly, apart from rounding. With a
                // width of 9360, two columns and a spacing of 720, a column is 4320 wide; the
                // first gap then runs from 4320 to 5040, and the grabbed side is compared with the
                // pointer.
                const int32_t ColumnW = (Width - (N - 1) * S) / N;
                if (ColumnW <= 0) break;
                const int32_t Edge = DragStart == rpColumnLeftEdge ? (DragColumn + 1) * ColumnW + DragColumn * S
                                                                    : (DragColumn + 1) * (ColumnW + S);
                const int64_t D = std::llabs(int64_t(Edge) - Pointer);
                // The strict comparison keeps the smaller spacing when two lie equally near.
                if (D < BestDistance) {
                    BestDistance = D;
                    Best = S;
                }
            }
            DragSpacing = Best;
        } else if (DragMode == rdColumnEdge) {
            int32_t GapLeft, GapRight;
            RulerColumnGap(State, DragColumn, GapLeft, GapRight);
            if (DragStart == rpColumnLeftEdge) {
                // The far side of the gap stays where it is, and the column next to the grabbed
                // edge takes up the change, so width plus spacing is constant. With a width of
                // 4000 and a spacing of 1000 the spacing may grow to 4000, which leaves the column
                // 1000.
                const int32_t Limit = (StartSpacing + StartWidth) * 4 / 5;
                DragSpacing = std::clamp(GapRight - Pointer, 0, Limit);
                DragWidth = StartWidth + StartSpacing - DragSpacing;
            } else {
                const int32_t Limit = (StartSpacing + StartNextWidth) * 4 / 5;
                DragSpacing = std::clamp(Pointer - GapLeft, 0, Limit);
                // The mirror case: the gap's left side is fixed and the next column gives or gains
                // the space.
                DragNextWidth = StartNextWidth + StartSpacing - DragSpacing;
            }
        } else {
            int32_t GapLeft, GapRight;
            RulerColumnGap(State, DragColumn, GapLeft, GapRight);
            const int32_t Centre = (GapLeft + GapRight) / 2;
            // Moving the handle keeps the spacing and shifts width from one column to the other.
            // Neither shrinks below 720, or below its starting width if that was already less. The
            // lower limit is therefore never above 0 and the upper never below it.
            const int32_t MinLeft = std::min(720, StartWidth), MinRight = std::min(720, StartNextWidth);
            const int32_t Delta = std::clamp(Pointer - Centre, MinLeft - StartWidth, StartNextWidth - MinRight);
            DragWidth = StartWidth + Delta;
            DragNextWidth = StartNextWidth - Delta;
        }
        if (DragSpacing != OldSpacing || DragWidth != OldWidth) PlayEventSound(RulerSoundMargin);
        break;
    }
    default: break;
    }
}

void TRuler::MouseMove(TPoint Point, bool Alt, bool LeftButton) {
    // A drag goes on only while the button is down. A move without it leaves DragMode alone and
    // just updates the preview.
    if (DragMode != rdNone && LeftButton) {
        UpdateDrag(Point, Alt);
        return;
    }
    MouseInside = true;
    // The new-tab preview over the core.
    const TRulerHit Hit = HitTest(Point);
    bool Show = false;
    if (!Vertical && !LeftButton && State.HasParagraph && Hit.Part == rpCore) {
        int32_t LeftOffset, RightOffset, Width;
        CaretColumnOffsets(LeftOffset, RightOffset, Width);
        // GrabOffset is left out because there is nothing grabbed: it still holds the offset of
        // the last press. UnsetInt32 says that there is no current position to snap against.
        const int32_t V = Snap(TwipsOfPixel(Point.X - LeftOffset), UnsetInt32, Alt);
        const std::vector<int32_t> Stops = TabPositions();
        // The same conditions as in MouseUp, so the preview appears exactly where a click would
        // add a stop: right of 0, within the column's width, and not on an existing stop.
        if (V > 0 && V <= Width && std::find(Stops.begin(), Stops.end(), V) == Stops.end()) {
            Show = true;
            NewTabPos = V;
        }
    }
    NewTabShown = Show;
}

void TRuler::MouseLeave() {
    MouseInside = false;
    NewTabShown = false;
}

void TRuler::MouseUp(TPoint Point, bool Alt) {
    if (DragMode == rdNone) {
        // A click on the core adds a stop of the current kind.
        if (!Vertical && State.HasParagraph && HitTest(Point).Part == rpCore) {
            int32_t LeftOffset, RightOffset, Width;
            CaretColumnOffsets(LeftOffset, RightOffset, Width);
            const int32_t V = Snap(TwipsOfPixel(Point.X - LeftOffset), UnsetInt32, Alt);
            const std::vector<int32_t> Stops = TabPositions();
            if (V > 0 && V <= Width && std::find(Stops.begin(), Stops.end(), V) == Stops.end()) AddTabAt(V);
        }
        return;
    }
    // Applies the release point once more before committing, since the pointer or the Alt key may
    // have changed since the last move.
    UpdateDrag(Point, Alt);
    CommitDrag();
}

// Dropping the drag needs no undo, as the document was not changed. Clearing Valid makes Refresh
// lay out again even though the document's state is the same as before.
void TRuler::CancelMode() {
    DragMode = rdNone;
    Valid = false;
    Refresh();
}

// Clears any drag begun by a press that came before it, so the following release does not commit
// one. On the selector it moves on to the next kind, so rapid clicks are not lost.
void TRuler::DoubleClick(TPoint Point) {
    const TRulerHit Hit = HitTest(Point);
    DragMode = rdNone;
    auto Run = [&](int32_t Command, int32_t Argument) {
        // The hook is optional; without it a double click outside the selector has no effect.
        if (Hooks.ExecuteCommand) Hooks.ExecuteCommand(Command, Argument);
    };
    switch (Hit.Part) {
    case rpSelector:
        SetNewTabKind(uint8_t((NewTabKind() + 1) % 5));
        if (Hooks.RepaintAllRulers) Hooks.RepaintAllRulers();
        PlayEventSound(RulerSoundTabSwitch);
        return;
    case rpCore:
    case rpCoreStrip:
    case rpTabStop: Run(209100, Hit.Tab); return;
    case rpFirstLineIndent:
    case rpHangingIndent:
    case rpLeftIndentBox:
    case rpRightIndent: Run(9000, 0); return;
    case rpColumnGap:
    case rpColumnLeftEdge:
    case rpColumnHandle:
    case rpColumnRightEdge: Run(15600, 0); return;
    case rpCellBoundary: Run(16000, 0); return;
    default: Run(260, 0); return;
    }
}

std::string TRuler::DragValueText() const {
    switch (DragMode) {
    case rdMargin:
    case rdIndent:
    case rdTab: return FormatTwipsInUnit(DragValue);
    case rdColumnEdge:
    // Moving the handle changes the widths, so the left column's width is shown. Moving an edge
    // shows the spacing.
    case rdColumnGap: return FormatTwipsInUnit(DragMode == rdColumnGap ? DragWidth : DragSpacing);
    default: return "";
    }
}

// Pixel positions along the ruler for the values a release would now commit. The list is empty
// when nothing is dragged or when the dragged stop is about to be removed.
std::vector<TRulerGuide> TRuler::DragGuides() const {
    std::vector<TRulerGuide> Guides;
    const TPageParams& P = State.PageParams;
    int32_t LeftOffset, RightOffset, ColumnWidth;
    CaretColumnOffsets(LeftOffset, RightOffset, ColumnWidth);
    switch (DragMode) {
    case rdMargin:
        if (!Vertical) {
            // The inverse of the choice in MouseDown: it finds the side of the page on which the
            // field in MarginKind lies.
            const bool LeftEdge = (MarginKind == rmLeft) != (P.MirrorMargins && (State.PageIndex & 1));
            Guides.push_back({LeftEdge ? PageStrip.Left + Doc.TwipsToPixelsX(DragValue)
                                       : PageStrip.Right - Doc.TwipsToPixelsX(DragValue)});
        } else {
            // Which page edge the value counts from follows the field it sets.
            const bool FromTop = MarginKind == rmTop ? State.EditedStory != 2 : State.EditedStory == 1;
            Guides.push_back({FromTop ? PageStrip.Top + Doc.TwipsToPixelsY(DragValue)
                                      : PageStrip.Bottom - Doc.TwipsToPixelsY(DragValue)});
        }
        break;
    case rdIndent:
        if (IndentKind == riRight) Guides.push_back({Core.Right - RightOffset - Doc.TwipsToPixelsX(DragRight)});
        else Guides.push_back({PixelOfTwips(IndentKind == riFirstLine ? DragFirst : DragLeft) + LeftOffset});
        break;
    case rdTab:
        if (!DragTabRemoved) Guides.push_back({PixelOfTwips(DragValue) + LeftOffset});
        break;
    case rdColumnEdge:
    case rdColumnGap: {
        const TSectionFormat& F = State.SectFormat;
        int32_t GapLeft, GapRight;
        RulerColumnGap(State, DragColumn, GapLeft, GapRight);
        // The stored gap no longer applies, because a new spacing changes the width of all
        // columns. The same formula as in UpdateDrag gives the edges for the trial spacing.
        if (F.EqualColumns) {
            const int32_t N = std::max(2, int32_t(F.ColumnCount));
            const int32_t ColumnW = (TextWidthTwips() - (N - 1) * DragSpacing) / N;
            GapLeft = (DragColumn + 1) * ColumnW + DragColumn * DragSpacing;
            GapRight = GapLeft + DragSpacing;
        } else if (DragMode == rdColumnGap) {
            // The handle moves the gap as a whole, so both sides shift by the change of the left
            // column's width.
            GapLeft += DragWidth - StartWidth;
            GapRight += DragWidth - StartWidth;
        } else if (DragStart == rpColumnLeftEdge) {
            GapLeft = GapRight - DragSpacing;
        } else {
            GapRight = GapLeft + DragSpacing;
        }
        const int32_t XL = PixelOfTwips(GapLeft), XR = PixelOfTwips(GapRight);
        Guides.push_back({XL, true});
        // A gap of 3 pixels or less gets a single guide, as two lines would run together.
        if (XR - XL > 3) Guides.push_back({XR, true});
        break;
    }
    default: break;
    }
    return Guides;
}

// ---------------------------------------------------------------------------
// Commits

void TRuler::CommitDrag() {
    // DragMode is cleared before the edit, so code called from it finds no drag in progress. The
    // copy in Mode decides what to commit.
    const uint8_t Mode = DragMode;
    DragMode = rdNone;
    Committing = true;
    // Clears Committing on any way out of the method, an exception included. Otherwise Refresh
    // would refuse for good.
    struct TDone {
        TRuler& R;
        ~TDone() { R.Committing = false; }
    } Done{*this};
    // Each case compares with the starting values, so a press and release without movement makes
    // no edit. A removed stop is committed even if its position is unchanged.
    switch (Mode) {
    case rdMargin:
        if (DragValue != DragStart) CommitMargin();
        break;
    case rdIndent:
        if (DragValue != DragStart) CommitIndents();
        break;
    case rdTab:
        if (DragTabRemoved || DragValue != DragStart) CommitTab();
        break;
    case rdColumnEdge:
    case rdColumnGap:
        if (DragSpacing != StartSpacing || DragWidth != StartWidth || DragNextWidth != StartNextWidth) CommitColumns();
        break;
    default: break;
    }
    // Needed although Done clears the flag too: Done runs only at the end of the method, and
    // Refresh just below would return without doing anything while the flag is set.
    Committing = false;
    Valid = false;
    Refresh();
}

namespace {

// The caret's sections (or the selection's), widened to whole sections.
TDocRange RulerSectionRange(TDoc& Doc) {
    TDocRange Range;
    if (Doc.HasSelection()) Doc.Selection->GetExtent(Range);
    else Range = TDocRange{Doc.Caret, Doc.Caret};
    return Doc.ExpandRangeToSections(Range);
}

} // namespace

void TRuler::CommitMargin() {
    TSectionSettingsRequest Request;
    InitPageParams(Request.PageParams);
    TPageParams& R = Request.PageParams;
    // All six distances are unset first and then just one gets the dragged value, so the request
    // names only the field that was moved.
    R.LeftMargin = R.RightMargin = R.TopMargin = R.BottomMargin = R.HeaderDistance = R.FooterDistance = UnsetInt32;
    switch (MarginKind) {
    case rmLeft: R.LeftMargin = DragValue; break;
    case rmRight: R.RightMargin = DragValue; break;
    case rmTop:
        // The same pairing of edge and story as in MouseDown. For a footer the upper edge is the
        // bottom margin, for a header the lower edge is the top margin.
        if (State.EditedStory == 1) R.HeaderDistance = DragValue;
        else if (State.EditedStory == 2) R.BottomMargin = DragValue;
        else R.TopMargin = DragValue;
        break;
    default:
        if (State.EditedStory == 1) R.TopMargin = DragValue;
        else if (State.EditedStory == 2) R.FooterDistance = DragValue;
        else R.BottomMargin = DragValue;
        break;
    }
    const TDocRange Range = RulerSectionRange(Doc);
    Doc.FormatSections(atSelectedSections, &Range, Request, ssPageSetup);
}

void TRuler::CommitIndents() {
    TParFormat F = ClearParFormat;
    int32_t F0, L0, R0;
    RulerIndents(State.AltFormat, F0, L0, R0);
    switch (IndentKind) {
    case riFirstLine:
        // The stored first indent is relative to the left indent: dragging to 360 with a left
        // indent of 720 writes -360.
        SetParFormatField(F, paFirstIndent, DragFirst - L0);
        // The left indent is written along with it only if the selected paragraphs agree on it.
        // Writing it to differing paragraphs would make them all equal.
        if (!(State.IndentsDiffer & 2)) SetParFormatField(F, paLeftIndent, L0);
        break;
    case riHanging:
        // The first line stays where it is.
        SetParFormatField(F, paLeftIndent, DragLeft);
        // Makes up for the moved left indent. With the first line at 0, moving the left indent
        // from 720 to 1080 writes a first indent of -1080, and the line still starts at 0.
        SetParFormatField(F, paFirstIndent, F0 - DragLeft);
        break;
    case riLeftBox:
        SetParFormatField(F, paLeftIndent, DragLeft);
        // UpdateDrag moved both by the same amount, so this difference is the first indent the
        // paragraph had before.
        SetParFormatField(F, paFirstIndent, DragFirst - DragLeft);
        break;
    default: SetParFormatField(F, paRightIndent, DragRight); break;
    }
    // The switch is held for the guard's lifetime, so the guard has to be created before
    // PerformEdit and live until it returns.
    TStateSwitchGuard KeepView(Doc, dsKeepView, true);
    TDocRange None{};
    Doc.PerformEdit(1, {Doc.Selection.get(), &None, &F});
}

// Works on a copy of the tab table, because the table belongs to the tab manager and is found by
// its set number. InternTabList then gives the number for the changed list, which is what the edit
// applies.
void TRuler::CommitTab() {
    TTabTable List;
    if (const TTabTable* Old = TabManager().TabList(State.TabSet)) List = *Old;
    // Without a table the copy has no stop for the index, so this also ends the commit when the
    // tab set is gone.
    if (DragTab < 0 || DragTab >= List.Count()) return;
    // Read before the erase, since kind and leader have to carry over to the stop at its new
    // position.
    const TTabStop Stop = UnpackTabStop(List.Stops[size_t(DragTab)]);
    List.Stops.erase(List.Stops.begin() + DragTab);
    if (!DragTabRemoved) {
        TabListAddStop(List, PackTabStop(DragValue, Stop.Kind, Stop.Leader));
        // The new position may have passed other stops, so the list is sorted again before it is
        // interned.
        TabListSort(List);
    }
    TFormatTabsArgs Args;
    Args.DefaultTab = Doc.DefaultTab;
    Args.TabSet = TabManager().InternTabList(List);
    Doc.PerformEdit(6, {&Args});
    PlayEventSound(RulerSoundPlaceTab);
}

// The callers' test has already ruled out positions outside the column and duplicates; here only
// the number of stops is checked. The new stop gets the selector's current kind and no leader.
void TRuler::AddTabAt(int32_t Position) {
    TTabTable List;
    if (const TTabTable* Old = TabManager().TabList(State.TabSet)) List = *Old;
    if (List.Count() >= MaxTabStops) {
        ShowInfoBox("Too many tab stops.");
        return;
    }
    TabListAddStop(List, PackTabStop(Position, NewTabKind(), tlNone));
    TabListSort(List);
    TFormatTabsArgs Args;
    Args.DefaultTab = Doc.DefaultTab;
    Args.TabSet = TabManager().InternTabList(List);
    // Keeps Refresh from acting during the edit, as in CommitDrag. The flag is cleared before the
    // Refresh at the end, which would otherwise do nothing.
    Committing = true;
    Doc.PerformEdit(6, {&Args});
    Committing = false;
    PlayEventSound(RulerSoundPlaceTab);
    Valid = false;
    Refresh();
}

void TRuler::CommitColumns() {
    TSectionSettingsRequest Request;
    Request.SectFormat = State.SectFormat;
    TSectionFormat& F = Request.SectFormat;
    F.BreakKind = 255;
    // Equal columns share one spacing, so a single value is written. For unequal ones the grabbed
    // gap and the columns on both sides of it are written, whichever of them changed; DragColumn +
    // 1 exists because HitTest reports only gaps between two columns.
    if (F.EqualColumns) {
        F.ColumnSpacing = DragSpacing;
    } else {
        F.Columns[size_t(DragColumn)].Width = DragWidth;
        F.Columns[size_t(DragColumn)].SpaceAfter = DragSpacing;
        F.Columns[size_t(DragColumn + 1)].Width = DragNextWidth;
    }
    TDocRange Range;
    const TDocRange Main = Doc.GetMainTextRange();
    if (Doc.HasSelection()) {
        Doc.Selection->GetExtent(Range);
        // A selection that reaches outside the main text is not used. The caret's position is
        // taken in its place and then widened to whole sections.
        if (Range.Start.Par < Main.Start.Par || Range.End.Par > Main.End.Par) Range = TDocRange{Doc.Caret, Doc.Caret};
    } else {
        Range = TDocRange{Doc.Caret, Doc.Caret};
    }
    Range = Doc.ExpandRangeToSections(Range);
    Doc.FormatSections(atSelectedSections, &Range, Request, ssColumns);
}

// ---------------------------------------------------------------------------
// Painting

void TRuler::Paint(TServiceBitmap& Bitmap) {
    // The pixels are allocated on first use, so a bitmap without storage may be passed in.
    if (!Bitmap.DIB) Bitmap.AllocateBits();
    TColorPalette& Palette = PaintPalette();
    // The bitmap may be larger than the ruler (it is kept for the largest size
    // the window had), and the scale runs on with the page: nothing may land
    // outside the ruler's own width and height.
    const int32_t Right = std::min(Width, Bitmap.Width), Bottom = std::min(Height, Bitmap.Height);
    // The limit is set twice: ClipRect on the bitmap and a clip region on its device context,
    // through which the labels are drawn.
    Bitmap.ClipRect = TRect{0, 0, Right, Bottom};
    Bitmap.DC.SelectClipRgn(nullptr);
    Bitmap.DC.IntersectClipRect(0, 0, Right, Bottom);
    Bitmap.FillArea(0, 0, Width, Height, Palette[crRulerBackground]);
    if (Vertical) PaintVertical(Bitmap);
    else PaintHorizontal(Bitmap);
    Bitmap.DC.Flush();
    Bitmap.DC.SelectClipRgn(nullptr);
    // The bitmap outlives this call, so both limits are opened again to its full size.
    Bitmap.ClipRect = TRect{0, 0, Bitmap.Width, Bitmap.Height};
}

// Draws labels and ticks outwards from the start of Core. N counts subdivisions and is negative in
// the left or top margin. Within print layout the scale covers the margins too; in other views the
// horizontal one starts at Core.
void TRuler::PaintScale(TServiceBitmap& Bitmap) {
    TColorPalette& Palette = PaintPalette();
    const TRulerMetrics& M = RulerMetrics();
    const double Step = Scale.SubdivisionPixels;
    // The division below needs a positive step, and a step of 0 would put all ticks on one pixel.
    if (Step <= 0) return;
    const int32_t Origin = Vertical ? Core.Top : Core.Left;
    const int32_t From = Vertical ? PageStrip.Top : (State.ViewMode == vmPrintLayout ? PageStrip.Left : Core.Left);
    const int32_t To = Vertical ? PageStrip.Bottom : PageStrip.Right;
    const int32_t Mid = Vertical ? (Core.Left + Core.Right) / 2 : (Core.Top + Core.Bottom) / 2;
    const bool MiddleTall = State.Unit == 0 || State.Unit == 1 || State.Unit == 4;
    // Floor and ceil go one tick too far rather than one too few. Those outside the strip are
    // skipped in the loop.
    const int32_t N0 = int32_t(std::floor((From - Origin) / Step)), N1 = int32_t(std::ceil((To - Origin) / Step));
    for (int32_t N = N0; N <= N1; ++N) {
        const int32_t P = Origin + int32_t(std::lround(N * Step));
        if (P < From || P > To) continue;
        // The remainder of a negative number is negative in C++. Adding the subdivisions makes it
        // run from 0 upwards: for N = -1 and 4 subdivisions, -1 becomes 3.
        const int32_t Within = ((N % Scale.Subdivisions) + Scale.Subdivisions) % Scale.Subdivisions;
        if (Within == 0) {
            // The origin gets neither a label nor a tick.
            if (N == 0) continue;
            // A label: the whole number of units at this step.
            const int32_t Units = std::abs(N / Scale.Subdivisions) * Scale.MajorStep / 100;
            // Labels count away from the origin in both directions without a sign: N = -8 with 4
            // subdivisions and a step of 100 gives 2.
            const std::string Text = std::to_string(Units);
            const TSize Extent = Bitmap.DC.GetTextExtentPoint(Text.c_str(), int32_t(Text.size()));
            Bitmap.DC.SetTextColor(Palette[crRulerText]);
            // On the vertical ruler the text's width is laid along the ruler and its height across
            // it. The start lies half a width below the tick, which centres text that runs
            // upwards.
            if (Vertical) Bitmap.DC.TextOut(Mid - Extent.Cy / 2, P + Extent.Cx / 2, Text.c_str(), int32_t(Text.size()));
            else Bitmap.DC.TextOut(P - Extent.Cx / 2, Mid - Extent.Cy / 2, Text.c_str(), int32_t(Text.size()));
            continue;
        }
        // The middle tick is taller only for cm, inch and mm, and only when an even number of
        // subdivisions gives a middle: with 8, the one at 4.
        const bool Tall = MiddleTall && Scale.Subdivisions % 2 == 0 && Within == Scale.Subdivisions / 2;
        const int32_t L = Tall ? M.TallTick : M.ShortTick;
        if (Vertical) Bitmap.FillArea(Mid - L / 2, P, Mid - L / 2 + L, P + M.TickWidth, Palette[crRulerText]);
        else Bitmap.FillArea(P, Mid - L / 2, P + M.TickWidth, Mid - L / 2 + L, Palette[crRulerText]);
    }
}

// Paints from back to front: areas, scale, cell boundaries, column gaps, markers and tabs, and
// last the selector, which covers whatever has scrolled under the left end.
void TRuler::PaintHorizontal(TServiceBitmap& Bitmap) {
    TColorPalette& Palette = PaintPalette();
    const TRulerMetrics& M = RulerMetrics();
    if (State.ViewMode == vmPrintLayout) {
        Bitmap.FillRect(LeftMarginArea, Palette[crRulerMargin]);
        Bitmap.FillRect(RightMarginArea, Palette[crRulerMargin]);
    }
    Bitmap.FillRect(Core, Palette[crRulerCore]);
    Bitmap.DC.Flush();
    PaintScale(Bitmap);
    Bitmap.DC.Flush();
    for (int32_t C = 0; C < State.CellCount; ++C) {
        const int32_t X = Core.Left + State.CellEdges[size_t(C)].X;
        // A boundary without insets has no width, so it is drawn at least as wide as a tick.
        const int32_t W = std::max(M.TickWidth, State.CellEdges[size_t(C)].Y - State.CellEdges[size_t(C)].X);
        Bitmap.FillArea(X, Core.Top, X + W, Core.Bottom, Palette[crRulerMargin]);
    }
    const TSectionFormat& F = State.SectFormat;
    if (State.ViewMode == vmPrintLayout && F.ColumnCount >= 2) {
        for (int32_t C = 0; C + 1 < std::min(F.ColumnCount, MaxColumns); ++C) {
            int32_t L, R;
            RulerColumnGap(State, C, L, R);
            const int32_t XL = PixelOfTwips(L), XR = PixelOfTwips(R);
            Bitmap.FillArea(XL, Core.Top, XR, Core.Bottom, Palette[crRulerMargin]);
            Bitmap.FillArea(XL, Core.Top, XL + M.GapEdge, Core.Bottom, Palette[crRulerBackground]);
            Bitmap.FillArea(XR - M.GapEdge, Core.Top, XR, Core.Bottom, Palette[crRulerBackground]);
            // The handle is drawn only for unequal columns and only where the gap has room for it.
            if (!F.EqualColumns && XR - XL > M.GapHandle) {
                const int32_t Cx = (XL + XR) / 2 - M.GapHandle / 2, Cy = (Core.Top + Core.Bottom) / 2 - M.GapHandle / 2;
                Bitmap.FrameBoxWH(Cx, Cy, M.GapHandle, M.GapHandle, Palette[crRulerCore]);
            }
        }
    }
    if (State.HasParagraph) {
        PaintIndentMarkers(Bitmap);
        PaintTabMarks(Bitmap);
    }
    // The tab-kind selector at the left end.
    Bitmap.FillArea(0, 0, M.SelectorStrip, Height, Palette[crRulerBackground]);
    // Centres the box in the strip, or in the ruler when that is lower. At 96 ppi it starts at (24
    // - 17) / 2 = 3. The limit of 0 keeps it from starting above a very low ruler.
    const int32_t Top = std::max(0, (std::min(Height, M.SelectorStrip) - M.SelectorBox) / 2);
    const TRect Box{(M.SelectorStrip - M.SelectorBox) / 2, Top, (M.SelectorStrip - M.SelectorBox) / 2 + M.SelectorBox, Top + M.SelectorBox};
    Bitmap.FillRect(Box, Palette[crRulerCore]);
    Bitmap.FrameRect(Box, Palette[crRulerText]);
    const uint8_t Kind = NewTabKind();
    const int32_t Cx = (Box.Left + Box.Right) / 2, Bottom = Box.Bottom - 5;
    const TColor Ink = Palette[crRulerText];
    switch (Kind) {
    case tkLeft:
        Bitmap.FillArea(Cx - 2, Bottom - 6, Cx, Bottom, Ink);
        Bitmap.FillArea(Cx - 2, Bottom - 2, Cx + 4, Bottom, Ink);
        break;
    case tkRight:
        Bitmap.FillArea(Cx, Bottom - 6, Cx + 2, Bottom, Ink);
        Bitmap.FillArea(Cx - 4, Bottom - 2, Cx + 2, Bottom, Ink);
        break;
    case tkBar: Bitmap.FillArea(Cx - 1, Bottom - 8, Cx + 1, Bottom, Ink); break;
    // Centre and decimal stops share the stem with a foot on both sides. The decimal one adds a
    // dot on the right.
    default:
        Bitmap.FillArea(Cx - 1, Bottom - 6, Cx + 1, Bottom, Ink);
        Bitmap.FillArea(Cx - 4, Bottom - 2, Cx + 4, Bottom, Ink);
        if (Kind == tkDecimal) Bitmap.FillArea(Cx + 2, Bottom - 5, Cx + 4, Bottom - 3, Ink);
        break;
    }
}

// Draws the markers at the stored indents, grey where the selected paragraphs differ or where the
// marker is being dragged. During a drag a second, solid set shows the trial position, so old and
// new can be seen together.
void TRuler::PaintIndentMarkers(TServiceBitmap& Bitmap) {
    TColorPalette& Palette = PaintPalette();
    const TRulerMarks Marks = RulerMarkRects(*this);
    auto Pentagon = [&](const TRect& R, bool Down, bool Grey) {
        const TColor Fill = Grey ? Palette[crRulerGrayedTabPosition] : Palette[crRulerText];
        const int32_t H = R.Bottom - R.Top, W = R.Right - R.Left, Tip = W / 2;
        for (int32_t Y = 0; Y < H; ++Y) {
            // The pointed end: rows narrow towards the tip over half the width.
            const int32_t FromTip = Down ? H - 1 - Y : Y;
            const int32_t Inset = FromTip < Tip ? Tip - FromTip : 0;
            Bitmap.FillArea(R.Left + Inset, R.Top + Y, R.Right - Inset, R.Top + Y + 1, Fill);
        }
        // Frames only the straight part and leaves out the Tip rows at the pointed end, where the
        // frame would stand beside the shape.
        Bitmap.FrameBox(R.Left, R.Top + (Down ? 0 : Tip), R.Right, R.Bottom - (Down ? Tip : 0), Palette[crRulerMargin]);
    };
    const bool FirstDiffers = (State.IndentsDiffer & 1) != 0;
    const bool LeftDiffers = (State.IndentsDiffer & 2) != 0;
    const bool RightDiffers = (State.IndentsDiffer & 4) != 0;
    const bool Dragging = DragMode == rdIndent;
    Pentagon(Marks.FirstLine, true, FirstDiffers || (Dragging && (IndentKind == riFirstLine || IndentKind == riLeftBox)));
    Pentagon(Marks.Hanging, false, LeftDiffers || (Dragging && IndentKind != riFirstLine && IndentKind != riRight));
    Bitmap.FillRect(Marks.LeftBox, LeftDiffers ? Palette[crRulerGrayedTabPosition] : Palette[crRulerText]);
    Bitmap.FrameRect(Marks.LeftBox, Palette[crRulerMargin]);
    Pentagon(Marks.Right, false, RightDiffers || (Dragging && IndentKind == riRight));
    if (Dragging) {
        const int32_t Half = RulerMetrics().IndentMarkerWidth / 2;
        auto Moved = [&](TRect R, int32_t X) {
            // The same centre as in HitTest, so the moved marker's centre column falls exactly on
            // X.
            const int32_t C = (R.Left + R.Right - 1) / 2;
            R.Left += X - C;
            R.Right += X - C;
            (void)Half;
            return R;
        };
        int32_t LeftOffset, RightOffset, Width;
        CaretColumnOffsets(LeftOffset, RightOffset, Width);
        if (IndentKind == riRight) {
            Pentagon(Moved(Marks.Right, Core.Right - RightOffset - Doc.TwipsToPixelsX(DragRight)), false, false);
        } else {
            // Both left-hand markers are drawn even if only one moves. MouseDown filled both
            // values, so the one not dragged appears at its old place.
            Pentagon(Moved(Marks.FirstLine, PixelOfTwips(DragFirst) + LeftOffset), true, false);
            Pentagon(Moved(Marks.Hanging, PixelOfTwips(DragLeft) + LeftOffset), false, false);
        }
    }
}

void TRuler::PaintTabMarks(TServiceBitmap& Bitmap) {
    TColorPalette& Palette = PaintPalette();
    const TRulerMetrics& M = RulerMetrics();
    int32_t LeftOffset, RightOffset, Width;
    CaretColumnOffsets(LeftOffset, RightOffset, Width);
    // X is the left pixel of the two-pixel stem, at the stop itself. The foot takes its ends from
    // RulerTabMarkRect, so the drawing fits the area that can be grabbed.
    auto Mark = [&](int32_t X, uint8_t Kind, TColor Color) {
        const TRect R = RulerTabMarkRect(*this, X, Kind);
        const int32_t Bottom = Core.Bottom, H = M.TabMarkHeight[Kind > tkBar ? 0 : Kind];
        switch (Kind) {
        case tkLeft:
            Bitmap.FillArea(X, Bottom - H, X + 2, Bottom, Color);
            Bitmap.FillArea(X, Bottom - 2, R.Right, Bottom, Color);
            break;
        case tkRight:
            Bitmap.FillArea(X, Bottom - H, X + 2, Bottom, Color);
            Bitmap.FillArea(R.Left, Bottom - 2, X + 2, Bottom, Color);
            break;
        case tkBar: Bitmap.FillArea(X, Bottom - H, X + 2, Bottom, Color); break;
        default:
            Bitmap.FillArea(X, Bottom - H, X + 2, Bottom, Color);
            Bitmap.FillArea(R.Left, Bottom - 2, R.Right, Bottom, Color);
            if (Kind == tkDecimal) Bitmap.FillArea(R.Right, Bottom - 4, R.Right + 2, Bottom - 2, Color);
            break;
        }
    };
    int32_t LastStop = 0;
    if (const TTabTable* List = TabManager().TabList(State.TabSet)) {
        for (int32_t I = 0; I < List->Count(); ++I) {
            const TTabStop Stop = UnpackTabStop(List->Stops[size_t(I)]);
            const bool Dragged = DragMode == rdTab && I == DragTab;
            // The dragged stop stays at its old place in grey, and a second mark shows where it
            // would land. When it is about to be removed only the grey one is left.
            Mark(PixelOfTwips(Stop.Position) + LeftOffset, Stop.Kind,
                 Dragged ? Palette[crRulerGrayedTabPosition] : Palette[crRulerTabPosition]);
            if (Dragged && !DragTabRemoved) Mark(PixelOfTwips(DragValue) + LeftOffset, Stop.Kind, Palette[crRulerTabPosition]);
            // Uses the stored positions, so the default ticks do not move while a stop is being
            // dragged.
            LastStop = std::max(LastStop, Stop.Position);
        }
    }
    if (NewTabShown) Mark(PixelOfTwips(NewTabPos) + LeftOffset, NewTabKind(), Palette[crRulerNewTabPosition]);
    // Default stops from the last explicit one on.
    const int32_t Interval = State.DefaultTab;
    // Skips default ticks that would stand too close together at small zooms. The test for a
    // positive interval also guards the division in the loop.
    if (Interval > 0 && Doc.TwipsToPixelsX(Interval) >= M.MinTickSpacing) {
        // Starts at the first multiple strictly after the last stop. With an interval of 720, a
        // last stop at 1000 gives 1440, one at 1440 gives 2160, and no stops give 720.
        for (int32_t T = (LastStop / Interval + 1) * Interval; T <= Width; T += Interval) {
            const int32_t X = PixelOfTwips(T) + LeftOffset;
            Bitmap.FillArea(X, Core.Bottom - M.DefaultTabTickLength, X + M.DefaultTabTickWidth, Core.Bottom, Palette[crRulerText]);
        }
    }
}

void TRuler::PaintVertical(TServiceBitmap& Bitmap) {
    TColorPalette& Palette = PaintPalette();
    // With hidden white space both margin rectangles are empty and Core is the whole strip, so
    // only the core colour shows.
    Bitmap.FillRect(PartRects[64], Palette[crRulerMargin]);
    Bitmap.FillRect(PartRects[65], Palette[crRulerMargin]);
    Bitmap.FillRect(Core, Palette[crRulerCore]);
    Bitmap.DC.Flush();
    PaintScale(Bitmap);
    Bitmap.DC.Flush();
}

} // namespace qv
