/*
 * Keeps one line, paragraph or selection clear and greys the rest of the view. The range in the
 * spotlight and the on, refresh and column flags live in the document's geometry cache.
 * LineOutsideSpotlight and PaintSpotlight both read the range from there, so it has to be current
 * before lines are painted. PaintSpotlight turns it into a rectangle with SpotlightRect, scrolls
 * first if centring was requested, and otherwise greys the finished bitmap row by row with
 * DimSpotlightRow.
 */
#include "layout/Spotlight.h"

#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Box.h"
#include "layout/ViewGeometry.h"
#include "platform/Gdi.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

bool SpotlightDialogOpen = false;

// The laid-out, placed line that holds a position; AtEnd: the position ends a
// range (a line's end offset belongs to that line). Null beyond the laid-out lines.
TLine* SpotlightLineAt(TDoc& Doc, const TDocPos& Pos, bool AtEnd) {
    TPar* P = Doc.Par(Pos.Par);
    if (!P || !(P->Flags & pflLinesValid) || P->Lines.empty()) return nullptr;
    for (TLine* L : P->Lines) {
        if (!L) continue;
        // For a line covering offsets 10 to 20, position 20 belongs to it as a range end but to
        // the next line as a range start. The test for offset 0 is needed because an end at 0 is
        // greater than no line's start and would otherwise match nothing.
        const bool Holds = AtEnd ? (Pos.Offset > L->StartOffset || (Pos.Offset == 0 && L->StartOffset == 0)) &&
                                       Pos.Offset <= L->EndOffset()
                                 : Pos.Offset >= L->StartOffset && Pos.Offset < L->EndOffset();
        if (Holds) return L->Box ? L : nullptr;
    }
    return nullptr;
}

// Top-left of a lines box's text area in document space.
TPoint SpotlightBoxOrigin(const TBox& Box) {
    TPoint P = Box.ToViewPoint(TPoint{0, 0});
    P.X += Box.PixelInsets.Left;
    P.Y += Box.PixelInsets.Top;
    return P;
}

int32_t SpotlightLineTop(TDoc& Doc, const TLine& L) { return SpotlightBoxOrigin(*L.Box).Y + Doc.TwipsToPixelsY(L.Top); }

// Left and right (document space) of the box that bounds a line sideways: its
// cell in a table, the edited header or footer box, else its column.
bool SpotlightSideBox(TDoc& Doc, TLine& L, int32_t& Left, int32_t& Right) {
    TBox* B = L.Box->EnclosingCellBox();
    if (!B && Doc.EditedHeaderFooter && L.Box->Story == stHeadersFooters) {
        // The loop does not stop at the first hit, so the outermost story box around the line
        // wins.
        for (TBox* A = L.Box; A; A = A->Parent)
            if (A->HasFlag(bfStoryBox)) B = A;
    }
    if (!B) B = L.Box->ColumnBox();
    if (!B) B = L.Box;
    const TPoint O = B->ToViewPoint(TPoint{0, 0});
    Left = O.X;
    Right = O.X + (B->PixelRect.Right - B->PixelRect.Left);
    return true;
}

// Gives -1 outside tables, so comparing two results tells whether both paragraphs share one table
// or both stand in plain text.
int32_t TableStartOf(TDoc& Doc, int32_t ParIndex) {
    if (!Doc.IsTablePar(ParIndex)) return -1;
    TDocRange T;
    Doc.GetTableRange(ParIndex, T);
    return T.Start.Par;
}

} // namespace

void SetSpotlightSettingsOpen(bool Open) { SpotlightDialogOpen = Open; }
bool SpotlightSettingsOpen() { return SpotlightDialogOpen; }

bool TDoc::SpotlightActive() const { return ViewGeometry && ViewGeometry->SpotlightOn && !PrintPreview; }

void TDoc::RequestSpotlightRefresh() {
    // A refresh matters only for centring; without slCentre the flag stays as it is and no scroll
    // is asked for.
    if (SpotlightActive() && (Options.View.Spotlight & slCentre)) ViewGeometry->SpotlightRefresh = true;
}

void SetSpotlightOn(TDoc& Doc, bool On) {
    TViewGeometryCache& C = GeometryCache(Doc);
    if (C.SpotlightOn == On) return;
    C.SpotlightOn = On;
    C.SpotlightRange = TDocRange{};
    // Must follow the assignment of SpotlightOn, because the request is dropped while the
    // Spotlight is inactive. When turning off it therefore does nothing.
    Doc.RequestSpotlightRefresh();
    Doc.ArrangePages();
    Doc.Repaint();
}

int32_t SpotlightDimLevel(uint16_t Setting) {
    // The strongest bit set wins: 0x0012 (heavy and light) gives 4.
    if (Setting & slDimHeavy) return 4;
    if (Setting & slDimStrong) return 3;
    if (Setting & slDimModerate) return 2;
    if (Setting & slDimLight) return 1;
    return 0;
}

TDocRange GetSpotlightRange(TDoc& Doc) {
    TDocRange R{};
    const bool ParagraphMode = (Options.View.Spotlight & slParagraph) != 0;
    if (Doc.HasSelection()) {
        R.Start = Doc.Selection->GetRange(0)->Start;
        R.End = Doc.Selection->GetRange(Doc.Selection->RangeCount() - 1)->End;
        if (ParagraphMode) {
            R.Start.Offset = 0;
            R.End.Offset = Doc.ParLength(R.End.Par);
        }
        const bool StartInTable = Doc.IsTablePar(R.Start.Par), EndInTable = Doc.IsTablePar(R.End.Par);
        if (StartInTable || EndInTable) {
            TDocRange Cell;
            Doc.GetCellRange(R.Start.Par, Cell);
            // The cell range counts only when the selection starts in a table; a selection within
            // one cell keeps its own ends.
            const bool OneCell = StartInTable && EndInTable && R.End.Par <= Cell.End.Par;
            if (!OneCell) {
                TDocRange Row;
                // Each end is widened by itself. A selection from text above a table into its
                // second row keeps its start and ends at the end of that row.
                if (StartInTable) {
                    Doc.GetRowRange(R.Start.Par, Row);
                    R.Start = Row.Start;
                }
                if (EndInTable) {
                    Doc.GetRowRange(R.End.Par, Row);
                    R.End = Row.End;
                }
            }
        }
        return R;
    }
    const TDocPos Caret = Doc.Caret;
    // The whole paragraph is the fallback in line mode too, when its lines are not valid or the
    // caret lies past the last of them.
    RangeFromOffsets(Caret.Par, 0, Caret.Par, Doc.ParLength(Caret.Par), R);
    if (!ParagraphMode) {
        TPar* P = Doc.Par(Caret.Par);
        if (P && (P->Flags & pflLinesValid) && !P->Lines.empty() && Caret.Offset <= P->Lines.back()->EndOffset()) {
            const int32_t I = std::clamp(P->FindLine(Caret.Offset, Caret.Line, false), 0, P->LineCount() - 1);
            const TLine& L = *P->Lines[size_t(I)];
            RangeFromOffsets(Caret.Par, L.StartOffset, Caret.Par, L.EndOffset(), R);
        }
    }
    return R;
}

bool LineOutsideSpotlight(TDoc& Doc, const TLine& Line) {
    if (!Doc.SpotlightActive() || SpotlightDialogOpen || !Line.Par || !Doc.ViewGeometry) return false;
    const TDocRange& R = Doc.ViewGeometry->SpotlightRange;
    const int32_t P = Line.Par->Index;
    if (P < R.Start.Par || P > R.End.Par) return true;
    // Range ends are exclusive: with a range from 10 to 20 in one paragraph, a line ending at 10
    // and a line starting at 20 are both outside.
    if (P == R.Start.Par && Line.EndOffset() <= R.Start.Offset) return true;
    return P == R.End.Par && Line.StartOffset >= R.End.Offset;
}

bool SpotlightRect(TDoc& Doc, const TDocRange& Range, TRect& Out) {
    TViewGeometryCache& C = GeometryCache(Doc);
    TLine* First = SpotlightLineAt(Doc, Range.Start, false);
    // No line holds the paragraph's end as a start position, so it is looked up again as an end,
    // which gives the last line.
    if (!First && Range.Start.Offset >= Doc.ParLength(Range.Start.Par)) First = SpotlightLineAt(Doc, Range.Start, true);
    TLine* Last = SpotlightLineAt(Doc, Range.End, true);
    if (!First || !Last) return false;
    const bool PrintLayout = Doc.ViewMode == vmPrintLayout;
    if (PrintLayout && First->Box->ColumnBox() != Last->Box->ColumnBox() && First->Box->Story == Last->Box->Story) {
        // Across columns or pages only one paragraph can be kept, cut to the column
        // that holds the selection's end or the caret.
        if (!(Options.View.Spotlight & slParagraph) || Range.Start.Par != Range.End.Par) return false;
        TDocPos Focus = Doc.Caret;
        if (Doc.HasSelection()) {
            const TDocPos SelStart = Doc.Selection->GetRange(0)->Start;
            Focus = Doc.Selection->GetRange(Doc.Selection->RangeCount() - 1)->End;
            TLine* A = SpotlightLineAt(Doc, SelStart, false);
            TLine* B = SpotlightLineAt(Doc, Focus, true);
            // Paragraph mode may have stretched the range over several columns; the selection
            // itself must still lie in one, or there is no single column to cut to.
            if (!A || !B || A->Box->ColumnBox() != B->Box->ColumnBox()) return false;
        }
        TLine* Held = SpotlightLineAt(Doc, Focus, Doc.HasSelection());
        if (!Held) Held = SpotlightLineAt(Doc, Focus, true);
        if (!Held || Held->Par != First->Par) return false;
        const TBox* Column = Held->Box->ColumnBox();
        First = Last = nullptr;
        // Narrows First and Last to the paragraph's lines in the held column, so the rectangle
        // below is measured from that part alone.
        for (TLine* L : Held->Par->Lines) {
            if (!L || !L->Box || L->Box->ColumnBox() != Column) continue;
            if (!First) First = L;
            Last = L;
        }
        if (!First) return false;
        C.SpotlightColumnRestricted = true;
    }
    const int32_t ViewRight = std::max(1, Doc.ViewSize.Cx) - 1;
    TRect R;
    const int32_t StartTable = TableStartOf(Doc, Range.Start.Par), EndTable = TableStartOf(Doc, Range.End.Par);
    // One end in a table and the other outside it, or in another table, share no side box, so the
    // full view width is used.
    if (StartTable != EndTable) {
        R.Left = 0;
        R.Right = ViewRight;
    } else if (PrintLayout || StartTable >= 0) {
        int32_t L = 0, Rt = 0;
        SpotlightSideBox(Doc, *First, L, Rt);
        // Document space becomes view space by taking off the scroll origin. Both edges are
        // inclusive, so the clear area reaches one pixel past the box on either side.
        R.Left = L - 1 - Doc.ScrollOrigin.X;
        R.Right = Rt - Doc.ScrollOrigin.X;
    } else {
        R.Left = 0;
        R.Right = ViewRight;
    }
    R.Top = SpotlightLineTop(Doc, *First) - 1 - Doc.ScrollOrigin.Y;
    R.Bottom = SpotlightLineTop(Doc, *Last) + Last->PixelHeight() + 1 - Doc.ScrollOrigin.Y;
    // A range that ends at a row's closing paragraph reaches down to the bottom of the enclosing
    // cell box, not just below the text of the last line.
    if (Doc.IsTablePar(Range.End.Par) && Doc.IsRowEnd(Range.End.Par)) {
        if (TCellBox* Cell = Last->Box->EnclosingCellBox()) {
            const TPoint O = Cell->ToViewPoint(TPoint{0, 0});
            R.Bottom = O.Y + (Cell->PixelRect.Bottom - Cell->PixelRect.Top) - Doc.ScrollOrigin.Y;
        }
    }
    // A minimum height, centred on the rectangle (the spare pixel goes below).
    const int32_t Minimum = Options.View.SpotlightH;
    const int32_t Height = R.Bottom - R.Top;
    if (Minimum > 0 && Height < Minimum) {
        const int32_t Extra = Minimum - Height;
        // With a minimum of 50 and a height of 45, Extra is 5: the top moves up 2 and the bottom
        // down 3.
        R.Top -= Extra / 2;
        R.Bottom += Extra - Extra / 2;
    }
    Out = R;
    return true;
}

void DimSpotlightRow(uint32_t* Row, int32_t Width, int32_t Left, int32_t Right, int32_t Level, bool Blur) {
    if (!Row || Width <= 0) return;
    // Level 0 gives 6, which leaves the plain average of the channels; level 4 gives 2, a third of
    // it. White (765) then becomes 2 x 765 / 18 = 85.
    const int32_t Factor = 6 - std::clamp(Level, 0, 4);
    // The sums are taken before any pixel changes: the row is overwritten in place, and the blur
    // would otherwise read neighbours already greyed.
    std::vector<int32_t> Sums(static_cast<size_t>(Width));
    for (int32_t X = 0; X < Width; ++X) {
        const uint32_t P = Row[X];
        Sums[size_t(X)] = int32_t((P >> 16) & 0xFF) + int32_t((P >> 8) & 0xFF) + int32_t(P & 0xFF);
    }
    auto Sample = [&](int32_t X) { return X < 0 || X >= Width ? 765 : Sums[size_t(X)]; };
    for (int32_t X = 0; X < Width; ++X) {
        if (X >= Left && X <= Right) continue;
        int32_t Grey;
        if (Blur) {
            // Ten samples plus this constant make eleven shares, and 11 x 18 = 198. An all-white
            // surrounding at factor 6 gives 6 x 8415 / 198 = 255, so white stays white without
            // dimming.
            int32_t S = 765;
            for (int32_t K = X - 4; K <= X + 4; ++K) S += Sample(K);
            S += X < Width - 6 ? Sample(X + 5) : 765;
            Grey = Factor * S / 198;
        } else {
            Grey = Factor * Sums[size_t(X)] / 18;
        }
        const uint32_t G = uint32_t(std::clamp(Grey, 0, 255));
        Row[X] = 0xFF000000u | (G << 16) | (G << 8) | G;
    }
}

bool PaintSpotlight(TDoc& Doc, TServiceBitmap& Bitmap) {
    TViewGeometryCache& C = GeometryCache(Doc);
    const uint16_t Setting = Options.View.Spotlight;
    const int32_t Level = SpotlightDimLevel(Setting);
    const bool Blur = (Setting & slBlur) != 0;
    if (Level == 0 && !Blur && !C.SpotlightRefresh) return false;
    TRect R;
    // Returning here leaves a pending refresh set, so a later paint can still centre once the
    // lines are laid out.
    if (!SpotlightRect(Doc, C.SpotlightRange, R)) return false;
    if (C.SpotlightRefresh) {
        // Cleared before scrolling, so that the repaint asked for by returning true does not
        // scroll again.
        C.SpotlightRefresh = false;
        if (Setting & slCentre) {
            // With the scroll origin at 1000, the top at 700, a height of 20 and a view of 600,
            // the target is 1000 + 700 - 290 = 1410.
            const int32_t Target = Doc.ScrollOrigin.Y + R.Top - (Doc.ViewSize.Cy - (R.Bottom - R.Top)) / 2;
            if (Target != Doc.ScrollOrigin.Y) {
                const TPoint Before = Doc.ScrollOrigin;
                Doc.PushStateOn(dsViewChanging);
                Doc.SetScrollPos(TPoint{Doc.ScrollOrigin.X, Target});
                Doc.PopState();
                // Compares the position really reached, not the target: if the scroll did not move
                // the view, no repaint is asked for and dimming goes on in this round.
                if (Doc.ScrollOrigin.Y != Before.Y) return true;
            }
        }
    }
    if (Level == 0 && !Blur) return false;
    // GDI may hold drawing calls back in a batch; they must reach the bitmap before its pixels are
    // read and changed directly.
    GdiFlush();
    uint32_t* Bits = Bitmap.Bits();
    if (!Bits) return false;
    const int32_t Width = std::min(std::max(1, Doc.ViewSize.Cx), Bitmap.Width);
    // Every paint with the Spotlight is a full one: all rows of the view.
    const int32_t Bottom = std::min(std::max(1, Doc.ViewSize.Cy), Bitmap.Height);
    for (int32_t Y = 0; Y < Bottom; ++Y) {
        // Rows are stepped by the bitmap's width, which may be larger than the part of the view
        // being greyed.
        uint32_t* Row = Bits + size_t(Y) * size_t(Bitmap.Width);
        if (Y >= R.Top && Y <= R.Bottom) DimSpotlightRow(Row, Width, R.Left, R.Right, Level, Blur);
        else DimSpotlightRow(Row, Width, 0, -1, Level, Blur);
    }
    return false;
}

} // namespace qv
