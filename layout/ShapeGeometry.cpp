/*
 * Converts a floating shape's rectangle between its stored, relative form and page coordinates,
 * and works out the area that text wraps around. RelativeToPageRect and PageToRelativeRect share
 * the same position codes, page frame and anchor line, so a change to one needs its mirror in the
 * other. The wrap functions then start from PageRect, which must be set by that time, and from a
 * polygon on a 21600 by 21600 grid. The functions at the end build a TShapeGeometry from a shape
 * record; it is a copy, so changes reach the shape only when written back.
 */
#include "layout/ShapeGeometry.h"

#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "layout/Box.h"
#include "layout/LineLayout.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace qv {

int32_t TableHandlePixels = 8;

namespace {

// The corners of the full grid, clockwise from the top right. HasOwnPolygon compares in this
// order, so the same rectangle started from another corner counts as a polygon of its own.
const TPoint DefaultWrapPoints[4] = {{21600, 0}, {21600, 21600}, {0, 21600}, {0, 0}};

// A page box is its own page, while other boxes point to theirs. A null box gives null, which
// callers treat as having no page.
const TPage* PageOfBox(const TBox* B) {
    if (!B) return nullptr;
    return B->Kind == bkPage ? static_cast<const TPage*>(B) : B->Page;
}

bool BoxIsInFooter(const TBox* B) {
    for (; B; B = B->Parent)
        if (B->HasFlag(bfFooter)) return true;
    return false;
}

} // namespace

// Fewer than three points enclose no area and count as no polygon. Four points count only if at
// least one differs from the default rectangle.
bool TShapeGeometry::HasOwnPolygon() const {
    if (Polygon.size() < 3) return false;
    if (Polygon.size() != 4) return true;
    for (size_t I = 0; I < 4; ++I)
        if (Polygon[I].X != DefaultWrapPoints[I].X || Polygon[I].Y != DefaultWrapPoints[I].Y) return true;
    return false;
}

// View modes 1 and 2 reduce every wrap kind except top-and-bottom to square, so polygons play no
// part in wrapping there.
int32_t EffectiveWrapKind(const TShapeGeometry& G, uint8_t ViewMode) {
    if ((ViewMode == 1 || ViewMode == 2) && G.WrapKind != wkTopBottom) return wkSquare;
    return G.WrapKind;
}

// Tight and through shapes with their own polygon also count as behind the text. In view modes 1
// and 2 the effective kind is neither of these, so the flag alone decides.
bool IsBehindText(const TShapeGeometry& G, uint8_t ViewMode) {
    const int32_t K = EffectiveWrapKind(G, ViewMode);
    return G.BehindDocument || ((K == wkTight || K == wkThrough) && G.HasOwnPolygon());
}

// Moves just the shapes that follow their paragraph (relations 2 and 3). Shapes placed against the
// page or its margins stay where they are when text shifts.
void OffsetVertically(TShapeGeometry& G, int32_t Delta) {
    if (G.OnPage || (G.PosRelV != 2 && G.PosRelV != 3)) return;
    G.PageRect.Top += Delta;
    G.PageRect.Bottom += Delta;
}

void SideMarginsOfPage(const TPageParams& Params, int32_t PageIndex, int32_t& Left, int32_t& Right) {
    Left = Params.LeftMargin;
    Right = Params.RightMargin;
    if (Params.MirrorMargins && (PageIndex & 1)) std::swap(Left, Right);
}

// Turns the parity-dependent relations 6 and 7 into 4 or 5, and leaves G itself unchanged. For
// example, RelH 6 gives 5 on page index 2 and 4 on page index 3. Without a page the even case
// applies.
void ResolveInsideOutside(const TShapeGeometry& G, const TShapeAnchor& Anchor, int32_t& RelH, int32_t& RelV) {
    const TPage* Page = PageOfBox(Anchor.Box);
    const bool Even = !Page || (Page->Index % 2) == 0;
    RelH = G.PosRelH;
    RelV = G.PosRelV;
    if (RelH == 6) RelH = Even ? 5 : 4;
    else if (RelH == 7) RelH = Even ? 4 : 5;
    if (RelV == 6) RelV = Even ? 4 : 5;
    else if (RelV == 7) RelV = Even ? 5 : 4;
    // In story 3, vertical relation 0 is replaced: centred or bottom-aligned shapes use the whole
    // page (1), others use the top margin area (4) unless the box lies in a footer.
    if (Anchor.Box && Anchor.Box->Story == 3 && RelV == 0) {
        if (G.PosV >= 2) RelV = 1;
        else if (!BoxIsInFooter(Anchor.Box)) RelV = 4;
    }
}

namespace {

// Page measurements in one place. T and B are the page's effective margins, while ST and SB are
// the section's own; the two pairs can differ, so they are not interchangeable. Without a page all
// stay zero.
struct TPageFrame {
    int32_t W = 0, H = 0, L = 0, R = 0, T = 0, B = 0, ST = 0, SB = 0, TextWidth = 0;
};

TPageFrame FrameOf(const TShapeAnchor& Anchor) {
    TPageFrame F;
    const TPage* Page = PageOfBox(Anchor.Box);
    if (!Page) return F;
    F.W = Page->Width();
    F.H = Page->Height();
    if (const TSection* S = Page->Section) {
        SideMarginsOfPage(S->PageParams, Page->Index, F.L, F.R);
        F.ST = S->PageParams.TopMargin;
        F.SB = S->PageParams.BottomMargin;
        F.TextWidth = S->PageParams.TextWidth;
    }
    F.T = Page->EffectiveTopMargin();
    F.B = Page->EffectiveBottomMargin();
    return F;
}

bool DraftView(uint8_t ViewMode) { return ViewMode == 1 || ViewMode == 2; }

// INT32_MIN means the caller supplies no line top. The top of the paragraph's first line on this
// page is then used, or 0 if there is no page, paragraph or such line.
int32_t AnchorLineTop(const TShapeAnchor& Anchor, int32_t LineTop) {
    if (LineTop != INT32_MIN) return LineTop;
    const TPage* Page = PageOfBox(Anchor.Box);
    if (!Page || !Anchor.Par) return 0;
    const int32_t First = Page->FirstLineOfPar(*Anchor.Par);
    if (First == 0x7FFFFFFF || First >= Anchor.Par->LineCount()) return 0;
    return Anchor.Par->Lines[size_t(First)]->Top;
}

} // namespace

// Keeps the stored width and height and computes just Left and Top. The position is first found
// relative to the chosen reference, then shifted by the enclosing boxes, the insets and the anchor
// line. In view modes 1 and 2 it also writes G.DraftAlignment.
void RelativeToPageRect(TShapeGeometry& G, const TRect& Stored, const TShapeAnchor& Anchor, TRect& Out, int32_t LineTop) {
    Out = Stored;
    const int32_t W0 = Stored.Right - Stored.Left, H0 = Stored.Bottom - Stored.Top;
    int32_t A = G.PosH, V = G.PosV;
    const TPageFrame F = FrameOf(Anchor);
    const TBox* Box = Anchor.Box;
    const int32_t BoxLeft = Box ? Box->Rect.Left : 0;
    int32_t BoxRight = Box ? Box->Rect.Right : 0;
    const int32_t InsetL = Box ? Box->Insets.Left : 0, InsetR = Box ? Box->Insets.Right : 0;
    int32_t RelH, RelV;
    const bool Draft = DraftView(Anchor.ViewMode);
    // View modes 1 and 2 and table cells ignore the stored relations and place the shape against
    // its column and paragraph.
    if (Draft || Anchor.InTable) {
        RelH = RelV = 2;
        if (Draft) {
            // Widens the box so that the content width Cw below comes out as exactly the section's
            // text width.
            if (Anchor.ViewMode == 2 && !Anchor.InTable) BoxRight = BoxLeft + F.TextWidth + InsetL + InsetR;
            const int32_t Cw = BoxRight - BoxLeft - InsetL - InsetR;
            // Without an explicit alignment, the nearest edge is chosen. With no insets, a box
            // from 0 to 500 and a shape from 400 to 480, the left distance is 400 and the right
            // distance 20, so A becomes 3. Centre competes only for top-and-bottom wrapping,
            // because other kinds give it INT64_MAX.
            if (A == 0 || A > 3) {
                const int64_t ToLeft = std::llabs(int64_t(Stored.Left));
                const int64_t ToRight = std::llabs(int64_t(Stored.Right) + BoxLeft + InsetR - BoxRight);
                const int64_t ToCentre = G.WrapKind == wkTopBottom ? std::llabs(int64_t((Stored.Left + Stored.Right) / 2) - Cw / 2)
                                                                   : INT64_MAX;
                if (ToRight < ToLeft && ToRight < ToCentre) A = 3;
                else if (ToRight < ToCentre || ToCentre >= ToLeft) A = 1;
                else A = 2;
            }
            G.DraftAlignment = uint8_t(A);
            // The stored vertical offset is dropped here, so a shape with PosV 0 starts at its
            // anchor line.
            Out.Top = 0;
            Out.Bottom = H0;
        }
    } else {
        ResolveInsideOutside(G, Anchor, RelH, RelV);
    }
    const int32_t Cw = (Box ? Box->Width() - InsetL - InsetR : 0);
    // X is the width used for column alignment: the box's content width, or the text or draft
    // width in view modes 1 and 2 outside tables.
    int32_t X = Cw;
    if (Anchor.ViewMode == 1 && !Anchor.InTable) X = F.TextWidth;
    else if (Anchor.ViewMode == 2 && !Anchor.InTable) X = Anchor.DraftWidth > 0 ? Anchor.DraftWidth : F.TextWidth;
    const int32_t LeftIndent = Anchor.Par && !Draft ? ParAttr(*Anchor.Par, paLeftIndent) : 0;
    const int32_t RightIndent = Anchor.Par ? ParAttr(*Anchor.Par, paRightIndent) : 0;
    int32_t Left = Out.Left;
    // The clamp keeps an unexpected relation inside the six-entry rows below. ByColumn and
    // ByParagraph further down test the unclamped values.
    const int32_t Rh = std::clamp(RelH, 0, 5);
    switch (A) {
    case 0:
        // Relations 1 to 4 need no change here: 1 and 4 already count from the page's left edge,
        // and 2 and 3 get their column offset later.
        if (Rh == 0) Left = Out.Left + F.L;
        else if (Rh == 5) Left = Out.Left + F.W - F.R;
        break;
    case 1: {
        const int32_t Row[6] = {F.L, F.L - W0, LeftIndent, LeftIndent, 0, F.W - F.R};
        Left = Row[Rh];
        break;
    }
    case 2: {
        // Entries follow the relation: between margins, whole page, column twice, left margin,
        // right margin. With page width 800, margins 100 and 60 and shape width 200, entry 0 gives
        // 100 + 440 / 2 = 320 and entry 1 gives 300.
        const int32_t Row[6] = {F.L + (F.W - F.L - F.R - W0) / 2, (F.W - W0) / 2, (X - W0) / 2, (X - W0) / 2, (F.L - W0) / 2,
                                F.W - (F.R - W0) / 2 - W0};
        Left = Row[Rh];
        break;
    }
    case 3: {
        // The paragraph's right indent narrows the column in view mode 0 and in tables, but not
        // otherwise.
        const int32_t Xr = Anchor.ViewMode == 0 || Anchor.InTable ? X - RightIndent : X;
        const int32_t Row[6] = {F.W - F.R - W0, F.W - F.R, Xr - W0, Xr - W0, F.L - W0, F.W - W0};
        Left = Row[Rh];
        break;
    }
    default: break;
    }
    Out.Left = Left;
    Out.Right = Left + W0;
    int32_t Top = Out.Top;
    const int32_t Rv = std::clamp(RelV, 0, 5);
    switch (V) {
    case 0:
        // Relation 0 counts from the effective top margin, relation 5 from the upper edge of the
        // section's bottom margin.
        if (Rv == 0) Top = Out.Top + F.T;
        else if (Rv == 5) Top = Out.Top + F.H - F.SB;
        break;
    case 1: {
        const int32_t Row[6] = {F.T, 0, Out.Top, Out.Top, 0, F.H - F.SB};
        Top = Row[Rv];
        break;
    }
    case 2: {
        const int32_t BoxTop = Box ? Box->Rect.Top : 0;
        const int32_t Row[6] = {F.T + (F.H - F.T - F.B - H0) / 2, (F.H - H0) / 2, BoxTop - H0 / 2, BoxTop - H0 / 2,
                                (F.ST - H0) / 2, F.H - (F.SB - H0) / 2 - H0};
        Top = Row[Rv];
        break;
    }
    case 3: {
        // For relations 2 and 3, -H0 puts the shape's bottom edge on the reference that the shifts
        // below add.
        const int32_t Row[6] = {F.H - F.B - H0, F.H - H0, -H0, -H0, F.ST - H0, F.H - H0};
        Top = Row[Rv];
        break;
    }
    default: break;
    }
    Out.Top = Top;
    Out.Bottom = Top + H0;
    const bool ByColumn = RelH == 2 || RelH == 3, ByParagraph = RelV == 2 || RelV == 3;
    // Box rectangles are relative to their parents, so the offsets add up to the page, which is
    // itself left out as the origin. In a table the walk is skipped, but insets and line top still
    // apply.
    if (!Anchor.InTable)
        for (const TBox* B = Box; B && B->Kind != bkPage; B = B->Parent) {
            if (ByColumn) {
                Out.Left += B->Rect.Left;
                Out.Right += B->Rect.Left;
            }
            if (ByParagraph) {
                Out.Top += B->Rect.Top;
                Out.Bottom += B->Rect.Top;
            }
        }
    if (ByColumn) {
        Out.Left += InsetL;
        Out.Right += InsetL;
    }
    if (ByParagraph) {
        const int32_t Shift = AnchorLineTop(Anchor, LineTop) + (Box ? Box->Insets.Top : 0);
        Out.Top += Shift;
        Out.Bottom += Shift;
    }
}

// Undoes the offsets of RelativeToPageRect for an unaligned position. It returns the line and
// inset offset taken from Top, or 0 when the shape does not follow its paragraph.
int32_t PageToRelativeRect(TShapeGeometry& G, const TRect& Page, const TShapeAnchor& Anchor, TRect& Out, int32_t LineTop) {
    Out = Page;
    // Relations 3 and 2 are handled alike, so 3 is folded into 2. These writes stay in G, unlike
    // the resolved values, which are local.
    if (G.PosRelH == 3) G.PosRelH = 2;
    if (G.PosRelV == 3) G.PosRelV = 2;
    if (Anchor.InTable) G.PosRelH = G.PosRelV = 2;
    int32_t RelH, RelV;
    ResolveInsideOutside(G, Anchor, RelH, RelV);
    const TPageFrame F = FrameOf(Anchor);
    auto MoveX = [&](int32_t D) { Out.Left += D, Out.Right += D; };
    auto MoveY = [&](int32_t D) { Out.Top += D, Out.Bottom += D; };
    // With a left margin of 100, page position 250 becomes 150, to which RelativeToPageRect adds
    // the 100 again.
    if (RelH == 0) MoveX(-F.L);
    else if (RelH == 5) MoveX(F.R - F.W);
    if (RelV == 0) MoveY(-F.T);
    else if (RelV == 5) MoveY(F.SB - F.H);
    const bool ByColumn = RelH == 2 || RelH == 3, ByParagraph = RelV == 2 || RelV == 3;
    if (!Anchor.InTable)
        for (const TBox* B = Anchor.Box; B && B->Kind != bkPage; B = B->Parent) {
            if (ByColumn) MoveX(-B->Rect.Left);
            if (ByParagraph) MoveY(-B->Rect.Top);
        }
    if (ByColumn && Anchor.Box) MoveX(-Anchor.Box->Insets.Left);
    int32_t Offset = 0;
    if (ByParagraph) {
        Offset = AnchorLineTop(Anchor, LineTop) + (Anchor.Box ? Anchor.Box->Insets.Top : 0);
        MoveY(-Offset);
    }
    return Offset;
}

// Starts from PageRect, so polygon points can only enlarge the result. With Left 100 and width
// 200, a point at X 23760 lands at 100 + 220 = 320, beyond the right edge at 300.
TRect GetWrapBounds(const TShapeGeometry& G) {
    TRect R = G.PageRect;
    if (!G.HasOwnPolygon()) return R;
    const int32_t W = G.PageRect.Right - G.PageRect.Left, H = G.PageRect.Bottom - G.PageRect.Top;
    for (const TPoint& P : G.Polygon) {
        const int32_t X = G.PageRect.Left + MulDiv(P.X, W, 21600), Y = G.PageRect.Top + MulDiv(P.Y, H, 21600);
        R.Left = std::min(R.Left, X);
        R.Right = std::max(R.Right, X);
        R.Top = std::min(R.Top, Y);
        R.Bottom = std::max(R.Bottom, Y);
    }
    return R;
}

// Distances are added first, because the full-width and one-sided cases then overwrite the edges
// that reach the page border. The division truncates: 114305 / 635 gives 180.
void ApplyWrapDistances(const TShapeGeometry& G, TRect& Rect, int32_t PageWidth, uint8_t ViewMode) {
    const int32_t K = EffectiveWrapKind(G, ViewMode);
    const bool Sided = K == wkSquare || K == wkTight || K == wkThrough;
    if (Sided) {
        Rect.Left -= G.DistLeft / 635;
        Rect.Right += G.DistRight / 635;
    }
    if (K == wkTopBottom || K == wkSquare) {
        Rect.Top -= G.DistTop / 635;
        Rect.Bottom += G.DistBottom / 635;
    }
    if (K == wkTopBottom) {
        Rect.Left = 0;
        Rect.Right = PageWidth;
    }
    if (Sided) {
        switch (G.WrapSide) {
        case 1: Rect.Right = PageWidth; break;
        case 2: Rect.Left = 0; break;
        case 3: {
            // The sign tells which half of the page holds the shape's centre. On a page 600 wide,
            // a shape from 100 to 200 gives -300, so the narrower left side is covered and the
            // right stays free.
            const int64_t D = int64_t(G.PageRect.Left) + G.PageRect.Right - PageWidth;
            if (D < 0) Rect.Left = 0;
            else if (D > 0) Rect.Right = PageWidth;
            break;
        }
        default: break;
        }
    }
}

namespace {

// The rectangles of a polygon region (winding fill), as bands top to bottom,
// each band's rectangles left to right; rows with the same spans share a band.
std::vector<TRect> PolygonRegionRects(const std::vector<TPoint>& Points) {
    std::vector<TRect> Out;
    if (Points.size() < 3) return Out;
    int32_t Top = INT32_MAX, Bottom = INT32_MIN;
    for (const TPoint& P : Points) {
        Top = std::min(Top, P.Y);
        Bottom = std::max(Bottom, P.Y);
    }
    std::vector<std::pair<int32_t, int32_t>> Previous, Spans;
    std::vector<std::pair<double, int>> Crossings;
    size_t BandStart = 0;
    int32_t BandTop = Top;
    // Extends the rectangles of the current band down to the given row bottom.
    auto Flush = [&](int32_t RowBottom) {
        for (size_t I = BandStart; I < Out.size(); ++I) Out[I].Bottom = RowBottom;
    };
    for (int32_t Y = Top; Y < Bottom; ++Y) {
        // Sampling at the middle of a row means no vertex, whose Y is whole, falls on the sample
        // line, so no crossing is counted twice.
        const double Sample = Y + 0.5;
        Crossings.clear();
        for (size_t I = 0; I < Points.size(); ++I) {
            const TPoint& A = Points[I];
            const TPoint& B = Points[(I + 1) % Points.size()];
            if (A.Y == B.Y) continue;
            const bool Up = A.Y < B.Y;
            const double Y0 = Up ? A.Y : B.Y, Y1 = Up ? B.Y : A.Y;
            if (Sample < Y0 || Sample >= Y1) continue;
            const double X = A.X + (Sample - A.Y) * double(B.X - A.X) / double(B.Y - A.Y);
            Crossings.push_back({X, Up ? 1 : -1});
        }
        std::sort(Crossings.begin(), Crossings.end());
        Spans.clear();
        // A span runs from where the winding leaves zero to where it returns, so overlapping parts
        // of the same direction stay filled.
        int Winding = 0;
        double SpanStart = 0;
        for (const auto& [X, Dir] : Crossings) {
            const int Before = Winding;
            Winding += Dir;
            if (Before == 0 && Winding != 0) SpanStart = X;
            else if (Before != 0 && Winding == 0) {
                const int32_t L = int32_t(std::lround(SpanStart)), R = int32_t(std::lround(X));
                if (R > L) {
                    // Rounding can make neighbouring spans touch or overlap; they are joined so
                    // that a band's rectangles stay apart.
                    if (!Spans.empty() && Spans.back().second >= L) Spans.back().second = std::max(Spans.back().second, R);
                    else Spans.push_back({L, R});
                }
            }
        }
        // A rectangle 10 wide and 3 high adds one entry for its first row and then grows it twice.
        // An empty row fails this test and ends the band, so equal spans after a gap start a new
        // one.
        if (Spans == Previous && !Spans.empty() && BandStart < Out.size()) {
            Flush(Y + 1);
            continue;
        }
        BandStart = Out.size();
        BandTop = Y;
        for (const auto& [L, R] : Spans) Out.push_back(TRect{L, BandTop, R, Y + 1});
        Previous = Spans;
    }
    return Out;
}

} // namespace

// The result is cached in G whatever the view mode, so RectsCached must be cleared when the mode,
// rectangle, polygon or wrap kind changes.
int32_t GetWrapRects(TShapeGeometry& G, uint8_t ViewMode) {
    if (G.RectsCached) return int32_t(G.WrapRects.size());
    const int32_t W = G.PageRect.Right - G.PageRect.Left, H = G.PageRect.Bottom - G.PageRect.Top;
    std::vector<TPoint> Scaled;
    const std::vector<TPoint> Source = G.HasOwnPolygon() ? G.Polygon : std::vector<TPoint>(DefaultWrapPoints, DefaultWrapPoints + 4);
    // 172800 is 8 times 21600, so the rectangles are in eighths of the page unit, measured from
    // the shape's own top left corner: a width of 1600 becomes 200.
    for (const TPoint& P : Source) Scaled.push_back(TPoint{MulDiv(W, P.X, 172800), MulDiv(H, P.Y, 172800)});
    std::vector<TRect> R = PolygonRegionRects(Scaled);
    if (R.size() >= 2) {
        // Joins thin steps of slanted edges to cut the number of rectangles. For example, 10 to 50
        // in rows 0 to 1 absorbs 12 to 49 in rows 1 to 3, keeping its own sides and ending at 3.
        for (size_t A = R.size() - 1; A-- > 0;) {
            for (size_t B = A + 1; B < R.size();) {
                // The list is ordered by Top, so no later rectangle can touch this one either.
                if (R[B].Top > R[A].Bottom) break;
                const bool Same = R[B].Left == R[A].Left && R[B].Right == R[A].Right;
                const bool Near = std::abs(R[B].Left - R[A].Left) <= 4 && std::abs(R[B].Right - R[A].Right) <= 4 &&
                                  R[B].Bottom - R[B].Top <= 4;
                if (Same || Near) {
                    R[A].Bottom = R[B].Bottom;
                    R.erase(R.begin() + ptrdiff_t(B));
                } else {
                    ++B;
                }
            }
        }
    }
    // Tight wrapping fills the gaps between rectangles that share rows, so text cannot enter them.
    // Rectangles 0 to 10 in rows 0 to 5 and 20 to 30 in rows 2 to 8 add 10 to 20 in rows 2 to 5.
    if (EffectiveWrapKind(G, ViewMode) == wkTight) {
        // The count is fixed beforehand so that added fillers are not paired in turn. The
        // references are taken afresh on each pass because push_back may move the storage.
        const size_t Count = R.size();
        for (size_t A = Count; A-- > 0;)
            for (size_t B = Count; B-- > 0;) {
                const TRect& Ra = R[A];
                const TRect& Rb = R[B];
                if (Ra.Right < Rb.Left && Rb.Top < Ra.Bottom && Ra.Top < Rb.Bottom)
                    R.push_back(TRect{Ra.Right, std::max(Ra.Top, Rb.Top), Rb.Left, std::min(Ra.Bottom, Rb.Bottom)});
            }
    }
    G.WrapRects = std::move(R);
    G.RectsCached = true;
    return int32_t(G.WrapRects.size());
}

// Gives a closed outline for tight and through wrapping, and nothing for other kinds. DragPoint is
// in grid units, like the polygon, and INT32_MIN as DragIndex means no drag.
std::vector<TPoint> GetWrapPolygonPixels(const TShapeGeometry& G, const TRect& PixelRect, uint8_t ViewMode,
                                         int32_t DragIndex, TPoint DragPoint) {
    std::vector<TPoint> Out;
    const int32_t K = EffectiveWrapKind(G, ViewMode);
    if (K != wkTight && K != wkThrough) return Out;
    std::vector<TPoint> Points = G.HasOwnPolygon() ? G.Polygon : std::vector<TPoint>(DefaultWrapPoints, DefaultWrapPoints + 4);
    if (DragIndex != INT32_MIN) {
        // A negative index inserts a point: -2 puts it before point 2, and with four points -4
        // appends it. Zero or more moves an existing point, and indexes out of range are ignored.
        if (DragIndex < 0 && size_t(-int64_t(DragIndex)) <= Points.size()) Points.insert(Points.begin() + (-DragIndex), DragPoint);
        else if (DragIndex >= 0 && size_t(DragIndex) < Points.size()) Points[size_t(DragIndex)] = DragPoint;
    }
    // Closing comes after the drag, so a moved first point also moves the end of the outline.
    if (!Points.empty()) Points.push_back(Points.front());
    const int32_t W = PixelRect.Right - PixelRect.Left, H = PixelRect.Bottom - PixelRect.Top;
    for (const TPoint& P : Points) Out.push_back(TPoint{PixelRect.Left + MulDiv(P.X, W, 21600), PixelRect.Top + MulDiv(P.Y, H, 21600)});
    return Out;
}

// ---------------------------------------------------------------------------
// The shape record. It keeps the floating kind as its wrap kind, the stored
// rectangle in its properties' position and the page rectangle in its layout
// rectangle; the position references are properties.

TShapeGeometry GeometryOf(const TShape& Shape) { return GeometryOfProps(Shape.Props, Shape.PageRect); }

TShapeGeometry GeometryOfProps(const TShapeProps& P, const TRect& PageRect) {
    TShapeGeometry G;
    G.Stored = P.StoredRect;
    G.PageRect = PageRect;
    G.PosH = P.GetProp(spPosH, 0);
    G.PosV = P.GetProp(spPosV, 0);
    // A missing relation counts as 2, which places the shape against its column and paragraph.
    G.PosRelH = P.GetProp(912, 2);
    G.PosRelV = P.GetProp(914, 2);
    G.WrapKind = P.WrapKind;
    G.DistLeft = P.GetProp(900, 114305);
    G.DistTop = P.GetProp(901, 0);
    G.DistRight = P.GetProp(902, 114305);
    G.DistBottom = P.GetProp(903, 0);
    G.BehindDocument = P.GetProp(954, 0) != 0;
    return G;
}

TRect ShapePageRect(const TShape& Shape) { return Shape.PageRect; }

// A shape without a document is treated as in view mode 0, which leaves its wrap kind unchanged.
int32_t ShapeEffectiveWrapKind(const TShape& Shape) {
    return EffectiveWrapKind(GeometryOf(Shape), Shape.Doc ? Shape.Doc->ViewMode : 0);
}

TLine* ShapeAnchorLine(const TShape& Shape) {
    const TPar* P = Shape.AnchorPar;
    if (!P || P->Lines.empty()) return nullptr;
    // The clamp keeps the index within the paragraph's lines whatever FindLine returns; the empty
    // paragraph was ruled out above.
    return P->Lines[size_t(std::clamp(P->FindLine(Shape.AnchorOffset, 0, false), 0, P->LineCount() - 1))];
}

bool ShapeIsLaidOut(const TShape& Shape) {
    const TPar* P = Shape.AnchorPar;
    // The lines must be flagged valid before the anchor line is looked up, since a stale line
    // could still point to a box.
    if (!P || !(P->Flags & pflLinesValid)) return false;
    const TLine* L = ShapeAnchorLine(Shape);
    return L && L->Box;
}

void OffsetShapeVertically(TShape& Shape, int32_t Delta) {
    TShapeGeometry G = GeometryOf(Shape);
    // Clears OnPage so that the vertical relation alone decides whether the shape moves. G is a
    // copy, so the rectangle is written back afterwards.
    G.OnPage = false;
    OffsetVertically(G, Delta);
    Shape.PageRect = G.PageRect;
}

// Page rectangles are kept relative to the page from the start.
void ShapeToPageCoordinates(TShape& Shape, const TPage& Page) {}

} // namespace qv
