/*
 * Turns a size, a button count and a scroll position into button rectangles, and turns a point
 * back into a place between two buttons. LayoutDocBarButtons picks one of three layouts by
 * placement: lines of equal buttons, a list with one button per row, or the grid used inside the
 * band. Its result goes back in with the next calls: GetDocBarDropPosition reads the rectangles
 * and ScrolledFirstShown needs PerRow, so both must get the input the layout was made from. The
 * one shared state is the metrics table, which has to be scaled before the first layout.
 * FirstShown comes back clamped, and the caller has to keep that value.
 */
#include "shell/DocBarLayout.h"

#include <algorithm>

namespace qv {

namespace {

int32_t DbDpi(int32_t X, int32_t Dpi) { return int32_t(int64_t(X) * Dpi / 96); }

// Rounds up for negative A too, as division truncates towards zero: 7 / 3 gives 3 and -7 / 3 gives
// -2. A divisor of zero or less gives 0 instead of a crash.
int32_t DbCeilDiv(int32_t A, int32_t B) { return B <= 0 ? 0 : (A >= 0 ? (A + B - 1) / B : -((-A) / B)); }

bool DbSide(uint8_t Align) { return Align == dbaLeft || Align == dbaRight; }

// The first shown button moved just enough to hold the active one.
int32_t DbScrollToActive(int32_t First, int32_t Shown, int32_t Active) {
    // With First 3, Shown 5 and Active 9 the window moves to 5, so that button 9 is the last one
    // shown. No active button leaves it where it is.
    if (Active < 0) return First;
    if (Active < First) return Active;
    if (Active >= First + Shown) return Active - Shown + 1;
    return First;
}

// Rows of buttons along the bar's length: top and bottom bars (Length the
// width), and left and right bars with turned buttons (Length the height).
void DbLayoutLines(const TDocBarLayoutInput& In, TDocBarLayout& Out) {
    const TDocBarMetrics& M = DocBarMetrics();
    const bool Side = DbSide(In.Align);
    const int32_t N = std::clamp(In.Rows, 1, 5), n = In.Count;
    const int32_t Length = Side ? In.Height : In.Width;
    Out.Extent = Side ? N * M.RowHeight + 2 * M.Margin + 1 : N * M.RowHeight + M.Margin + 3;
    // The count rounded up to full lines, and at least one slot per line, so that Slots / N below
    // is never zero even for an empty bar.
    const int32_t Slots = std::max(N, DbCeilDiv(n, N) * N);
    const int32_t Room = Length - 2 * M.Margin;
    int32_t PerRow, W, Shown;
    // All buttons fit when each can be wider than DefaultWidth. At 96 DPI, five buttons in two
    // rows of a 404 pixel bar have Room 400 and 6 slots: 480 < 800, so each gets 400 / 3 = 133
    // pixels and three stand in a row.
    if (int64_t(Slots) * M.DefaultWidth < int64_t(Room) * N) {
        W = std::min(M.LargestWidth, Room / (Slots / N));
        PerRow = std::max(1, std::min(n, W > 0 ? Room / W : 1));
        if (PerRow < n) W = Room / PerRow;
        Out.FirstShown = 0;
        Shown = n;
        Out.ScrollShown = false;
    } else {
        // The narrower unit is taken once a line at DefaultWidth would be three bar lengths or
        // longer. Twenty buttons in one row of 400 pixels need 1604, not below 1200, so the unit
        // is 60 and (400 - 4 - 64) / 60 = 5 are shown, each widened to 66.
        const int32_t Unit = (int64_t(Slots / N) * M.DefaultWidth + 2 * M.Margin) < 3 * int64_t(Length) ? M.DefaultWidth
                                                                                                         : M.SmallWidth;
        PerRow = std::max(1, (Length - 2 * M.Margin - 2 * M.ScrollButton) / Unit);
        Shown = std::min(n, N * PerRow);
        PerRow = std::max(1, Shown / N);
        W = (Length - 2 * M.ScrollButton - 2 * M.Margin) / PerRow;
        Out.FirstShown = std::max(0, std::min(In.FirstShown, n - Shown));
        if (In.ScrollToActive) Out.FirstShown = DbScrollToActive(Out.FirstShown, Shown, In.Active);
        Out.ScrollShown = true;
        const int32_t Across = N * M.RowHeight;
        if (Side) {
            Out.Scroll[0] = TRect{M.Margin, M.Margin, M.Margin + Across, M.Margin + M.ScrollButton};
            const int32_t Top = In.Height - M.Margin - M.ScrollButton;
            Out.Scroll[1] = TRect{M.Margin, Top, M.Margin + Across, Top + M.ScrollButton};
        } else {
            Out.Scroll[0] = TRect{M.Margin, 3, M.Margin + M.ScrollButton, 3 + Across};
            const int32_t Left = In.Width - M.Margin - M.ScrollButton;
            Out.Scroll[1] = TRect{Left, 3, Left + M.ScrollButton, 3 + Across};
        }
        Out.ScrollEnabled[0] = Out.FirstShown > 0;
        Out.ScrollEnabled[1] = Out.FirstShown + Shown < n;
    }
    Out.PerRow = PerRow;
    Out.ButtonExtent = W;
    // Unused lines are left at the outer start, so the buttons fill the last ones: two buttons
    // that fit side by side in a two-row bar give (4 - 2) / 2 = 1 and stand in the second row.
    Out.RowOffset = std::max(0, N * PerRow - n) / PerRow;
    const int32_t Lead = Out.ScrollShown ? M.ScrollButton : 0;
    Out.Buttons.assign(size_t(std::max(0, n)), TRect{});
    for (int32_t I = 0; I < n; ++I) {
        if (I < Out.FirstShown || I >= Out.FirstShown + N * PerRow) continue;
        const int32_t Along = Lead + M.Margin + ((I - Out.FirstShown) % PerRow) * W;
        const int32_t Line = (I - Out.FirstShown) / PerRow + Out.RowOffset;
        if (Side) {
            // Extent holds one pixel more than the lines and margins need. A right bar has it
            // before its columns, a left bar after them.
            const int32_t X = (In.Align == dbaRight ? 1 : 0) + M.Margin + Line * M.RowHeight;
            Out.Buttons[size_t(I)] = TRect{X, Along, X + M.RowHeight, Along + W};
        } else {
            const int32_t Y = Line * M.RowHeight + 3;
            Out.Buttons[size_t(I)] = TRect{Along, Y, Along + W, Y + M.RowHeight};
        }
    }
}

// Left and right bars with horizontal captions: one button per row.
void DbLayoutList(const TDocBarLayoutInput& In, TDocBarLayout& Out) {
    const TDocBarMetrics& M = DocBarMetrics();
    const int32_t n = In.Count, R = M.RowHeight;
    int32_t Shown;
    // Extent is left at 0 in this layout, so the bar keeps its width. PerRow is the number of rows
    // on a page here, which ScrolledFirstShown relies on.
    if (int64_t(n) * R + 3 + M.Margin < In.Height) {
        Shown = n;
        Out.PerRow = std::max(1, (In.Height - 3 - M.Margin) / R);
        Out.FirstShown = 0;
    } else {
        const int32_t Free = In.Height - 3 - 2 * M.ScrollButton - M.Margin;
        Shown = std::max(1, Free / R);
        Out.PerRow = Shown;
        Out.FirstShown = std::max(0, std::min(In.FirstShown, n - Shown));
        if (In.ScrollToActive) Out.FirstShown = DbScrollToActive(Out.FirstShown, Shown, In.Active);
        Out.ScrollShown = true;
        // Half of the height that fills no whole row goes to the upper scroll button. With Height
        // 210 and ten buttons, Free is 141: five rows of 26 leave 11, so Top is 32 + 5 = 37 and
        // the lower button starts at 37 + 2 + 130 = 169.
        const int32_t Top = M.ScrollButton + (Free > 0 ? Free % R : 0) / 2;
        Out.Scroll[0] = TRect{M.Margin, 3, In.Width - M.Margin, 3 + Top};
        const int32_t Below = Top + M.Margin + Shown * R;
        Out.Scroll[1] = TRect{M.Margin, Below, In.Width - M.Margin, std::max(Below, In.Height - M.Margin)};
        Out.ScrollEnabled[0] = Out.FirstShown > 0;
        Out.ScrollEnabled[1] = Out.FirstShown + Shown < n;
    }
    const int32_t Lead = Out.ScrollShown ? Out.Scroll[0].Bottom - Out.Scroll[0].Top : 0;
    const int32_t W = In.Width - 2 * M.Margin - (In.Align == dbaLeft ? 1 : 0);
    Out.ButtonExtent = W;
    Out.Buttons.assign(size_t(std::max(0, n)), TRect{});
    for (int32_t I = Out.FirstShown; I < n && I < Out.FirstShown + Shown; ++I) {
        const int32_t Y = Lead + M.Margin + (I - Out.FirstShown) * R;
        Out.Buttons[size_t(I)] = TRect{M.Margin, Y, M.Margin + W, Y + R};
    }
}

// Gives every button a rectangle and never scrolls; what has no room belongs to the second part.
// With Width 300, Gap 3 and two per row, W is 298 / 2 = 149 and the second button starts at 150.
// Rows are ButtonSize + Gap apart.
void DbLayoutEmbedded(const TDocBarLayoutInput& In, TDocBarLayout& Out) {
    const int32_t PerRow = std::max(1, In.PerRow);
    const int32_t W = (In.Width - 2 * In.Gap + 4) / PerRow;
    const int32_t Top = (In.VerticalBand || !In.SecondPart) ? In.Gap - 2 : 0;
    Out.PerRow = PerRow;
    Out.ButtonExtent = W;
    Out.Buttons.assign(size_t(std::max(0, In.Count)), TRect{});
    for (int32_t I = 0; I < In.Count; ++I) {
        const int32_t X = (I % PerRow) * W + In.Gap - 2, Y = Top + (I / PerRow) * (In.ButtonSize + In.Gap);
        Out.Buttons[size_t(I)] = TRect{X, Y, X + W, Y + In.ButtonSize};
    }
}

} // namespace

TDocBarMetrics& DocBarMetrics() {
    static TDocBarMetrics Metrics;
    return Metrics;
}

void ScaleDocBarMetrics(int32_t Dpi) {
    TDocBarMetrics& M = DocBarMetrics();
    // Scaling starts from the unscaled defaults, not from the present values, so a second call
    // does not add to the first. RowHeight 26 becomes 39 at 144 DPI.
    const TDocBarMetrics Base;
    M.MinWidth = DbDpi(Base.MinWidth, Dpi);
    M.RowHeight = DbDpi(Base.RowHeight, Dpi);
    M.Margin = DbDpi(Base.Margin, Dpi);
    M.BandBarWidth = DbDpi(Base.BandBarWidth, Dpi);
    M.EmbeddedUnit = DbDpi(Base.EmbeddedUnit, Dpi);
    M.DefaultWidth = DbDpi(Base.DefaultWidth, Dpi);
    M.SmallWidth = DbDpi(Base.SmallWidth, Dpi);
    M.LargestWidth = DbDpi(Base.LargestWidth, Dpi);
    M.ScrollButton = DbDpi(Base.ScrollButton, Dpi);
    M.CaptionRoom = DbDpi(Base.CaptionRoom, Dpi);
    M.CaptionRoomShort = DbDpi(Base.CaptionRoomShort, Dpi);
    M.Icon = DbDpi(Base.Icon, Dpi);
    M.CloseButton = DbDpi(Base.CloseButton, Dpi);
}

TDocBarLayout LayoutDocBarButtons(const TDocBarLayoutInput& In) {
    TDocBarLayout Out;
    // A part without width (or height, but for the band's second part) keeps its buttons.
    if (In.Width <= 0 || (In.Height <= 0 && !In.SecondPart && In.Align != dbaTop && In.Align != dbaBottom)) return Out;
    // Top and bottom bars come this far even with no height, because their height is what Extent
    // tells the caller.
    Out.Done = true;
    if (In.Align == dbaEmbedded) DbLayoutEmbedded(In, Out);
    else if (DbSide(In.Align) && In.HorizontalCaptions) DbLayoutList(In, Out);
    else DbLayoutLines(In, Out);
    return Out;
}

// Moves by a page less one button, so one stays in view as a landmark. With 20 buttons and five on
// a page, 0 goes to 4, and 14 goes to 15, the last full page, instead of 18.
int32_t ScrolledFirstShown(const TDocBarLayoutInput& In, int32_t PerRow, int32_t Direction) {
    const bool Rows = In.Align == dbaTop || In.Align == dbaBottom || (DbSide(In.Align) && !In.HorizontalCaptions);
    const int32_t Page = Rows ? std::clamp(In.Rows, 1, 5) * std::max(1, PerRow) : std::max(1, PerRow);
    return std::max(0, std::min(In.Count - Page, std::max(0, In.FirstShown + Direction * std::max(1, Page - 1))));
}

TDocBarDropPosition GetDocBarDropPosition(const TDocBarLayoutInput& In, const TDocBarLayout& L, TPoint P) {
    TDocBarDropPosition Out;
    const TDocBarMetrics& M = DocBarMetrics();
    const int32_t Width = In.Width, Height = In.Height;
    // Button stays -1 outside the part, near or far. The distance counts from the nearest pixel
    // inside: at Width + 9 it is 10 and still near, at Width + 10 it is far.
    if (P.X < 0 || P.Y < 0 || P.X >= Width || P.Y >= Height) {
        const int32_t Dx = P.X < 0 ? -P.X : P.X >= Width ? P.X - Width + 1 : 0;
        const int32_t Dy = P.Y < 0 ? -P.Y : P.Y >= Height ? P.Y - Height + 1 : 0;
        Out.FarAway = Dx > 10 || Dy > 10;
        return Out;
    }
    const bool Side = DbSide(In.Align);
    const bool Turned = Side && !In.HorizontalCaptions;
    const int32_t N = std::clamp(In.Rows, 1, 5);
    std::vector<int32_t> Candidates;
    if (Side && In.HorizontalCaptions) {
        for (int32_t I = 0; I < int32_t(L.Buttons.size()); ++I)
            if (L.Buttons[size_t(I)].Right > L.Buttons[size_t(I)].Left) Candidates.push_back(I);
    } else {
        int32_t Line;
        if (In.Align == dbaEmbedded) {
            const int32_t G = In.SecondPart ? 0 : In.Gap;
            const int32_t Rows = std::max(1, DbCeilDiv(In.Count, std::max(1, L.PerRow)));
            Line = std::clamp(DbCeilDiv(std::max(0, P.Y - G), In.ButtonSize + In.Gap) - 1, 0, Rows - 1);
        } else {
            const int32_t Across = Turned ? P.X : P.Y;
            // RowOffset is taken off because the unused lines before the buttons hold none; a
            // point in them counts as the first line of buttons.
            Line = std::clamp(DbCeilDiv(Across - M.Margin, M.RowHeight) - 1, 0, N - 1) - L.RowOffset;
            Line = std::max(0, Line);
        }
        const int32_t From = L.FirstShown + Line * L.PerRow;
        for (int32_t I = From; I < From + L.PerRow && I < int32_t(L.Buttons.size()); ++I) Candidates.push_back(I);
    }
    if (Candidates.empty()) {
        Out.Button = L.FirstShown;
        return Out;
    }
    for (int32_t I : Candidates) {
        const TRect& B = L.Buttons[size_t(I)];
        // The document goes before the first button whose middle lies past the point. Buttons 133
        // wide from 2 have their middles at 68, 201 and 334, so a point at 210 gives button 2.
        const bool Beyond = Side ? (B.Top + B.Bottom) / 2 > P.Y : (B.Left + B.Right) / 2 > P.X;
        if (Beyond) {
            Out.Button = I;
            Out.Marker = TPoint{B.Left, B.Top};
            return Out;
        }
    }
    // Past the last middle the place is after that button. In a bar of several lines this equals
    // the first place of the next line, but the marker stays at the end of the line under the
    // point.
    const TRect& Last = L.Buttons[size_t(Candidates.back())];
    Out.Button = Candidates.back() + 1;
    Out.Marker = Side ? TPoint{Last.Left, Last.Bottom} : TPoint{Last.Right, Last.Top};
    return Out;
}

} // namespace qv
