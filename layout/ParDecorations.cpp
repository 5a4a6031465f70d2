// What a painted line draws for its paragraph rather than its characters: the
// shading and borders of the paragraph's group (one box around neighbouring
// paragraphs that share them), the list label in front of the first line, the
// keep marker and the outline box of headings.
#include "document/BorderSets.h"
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "foundation/Colors.h"
#include "foundation/InterfaceColors.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/LineLayout.h"
#include "layout/LinePaintState.h"
#include "layout/Painting.h"

#include <algorithm>

namespace qv {

namespace {

constexpr TColor DecorationGrey = RGB(0xC0, 0xC0, 0xC0);

// When the paragraph opens with a drop cap line, that line has index 0 and the running text begins
// at index 1, so both count as first.
bool IsFirstTextLine(const TLine& L) {
    if (L.Index == 0) return true;
    return L.Index == 1 && L.Par && !L.Par->Lines.empty() && L.Par->Lines.front()->HasFlag(lfDropCap);
}

// All pieces of a row split by floating objects belong to one row, so a piece flagged as part of
// the last row counts even if its index is not the highest.
bool IsLastLine(const TLine& L) { return L.Par && (L.Index >= L.Par->LineCount() - 1 || L.HasFlag(lfLastRowPieces)); }

bool HasBorderSet(const TPar& P, TBorderSet& Set) { return P.Doc && GetVisibleBorderSet(ParAttr(P, paBorders), Set); }

// Shading and borders are drawn once per row: of a row split into pieces only the first piece
// draws them, for the whole width. Drop cap lines and auxiliary paragraphs draw none.
bool DecoratedPar(const TLinePaintState& S) {
    if (S.Par->Flags & (pflAuxiliary | pflDropCap)) return false;
    if (S.Line->HasFlag(lfDropCap)) return false;
    return !(S.Line->HasFlag(lfRowPiece) && !S.Line->HasFlag(lfFirstPiece));
}

// The outline box's side: 9 pixels at 96 ppi.
int32_t OutlineBoxSize() { return std::max(5, 9 * ScreenDpi / 96); }

} // namespace

// Works out the pixel rectangle this line contributes to the box of its paragraph group and keeps
// it in S.ParBox. An unset Left means not computed yet, so shading and borders of one line share a
// single result and the second caller returns at once.
void ComputeParagraphBox(TLinePaintState& S) {
    if (S.ParBox.Left != UnsetInt32) return;
    TDoc& Doc = *S.Doc;
    const TPar& P = *S.Par;
    TBorderSet B;
    const bool Bordered = HasBorderSet(P, B);
    int32_t First = P.Index, Last = P.Index;
    // Borders decide the group when there are any, otherwise shading does. If paragraphs 4 to 6
    // share them, only 4 trims the top and only 6 the bottom; lines between use their full height,
    // so the box has no gaps.
    GetParGroupRange(Doc, P.Index, Bordered ? paBorders : paShading, First, Last);
    const TBox* Box = S.Line->Box;
    const int32_t InsetL = Box ? Box->Insets.Left : 0, InsetR = Box ? Box->Insets.Right : 0;
    const int32_t BoxWidth = Box ? Box->Width() : S.Line->RightLimit;
    // A hanging first line widens the box to the left, a positive first indent does not narrow it.
    // With a left indent of 720, a first indent of -360 and no inset the edge is at 360 twips; a
    // border 20 wide at distance 80 moves it out to 260.
    int32_t Left = std::min(0, ParAttr(P, paFirstIndent)) + InsetL + ParAttr(P, paLeftIndent);
    if (Bordered && B.Borders[bsLeft].Type != btNone) Left -= B.Borders[bsLeft].Width + B.Borders[bsLeft].Distance;
    // Right is measured inwards from the box's right edge, so taking the border's width and
    // distance off it moves the edge outwards, mirroring the left side.
    int32_t Right = InsetR + ParAttr(P, paRightIndent);
    if (Bordered && B.Borders[bsRight].Type != btNone) Right -= B.Borders[bsRight].Width + B.Borders[bsRight].Distance;
    TRect R{Doc.TwipsToPixelsX(Left) + S.X, S.Y, Doc.TwipsToPixelsX(BoxWidth - Right) + S.X, S.Y + S.H};
    // In view modes other than 0 the rectangle may not reach past the layout box, so borders that
    // would stand outside it are pulled in to its edges.
    if (Doc.ViewMode != 0 && Box) {
        R.Left = std::max(R.Left, S.X);
        R.Right = std::min(R.Right, S.X + (Box->PixelRect.Right - Box->PixelRect.Left));
    }
    if (IsFirstTextLine(*S.Line) && P.Index == First) {
        // Space above the group stays unpainted. Without a top border the box starts at the text;
        // with one it starts higher by the border's distance and thickness, but not above the
        // line. At 15 twips a pixel, space 240, distance 15 and width 15 give 15 - 1 = 14 pixels
        // below S.Y.
        if (!Bordered || B.Borders[bsTop].Type == btNone) {
            R.Top += Doc.TwipsToPixelsY(S.Line->SpaceAbove());
        } else {
            const int32_t T = std::max(1, Doc.TwipsToPixelsY(B.Borders[bsTop].Width));
            R.Top = std::max(S.Y, S.Y + Doc.TwipsToPixelsY(S.Line->SpaceAbove() - B.Borders[bsTop].Distance) - T);
        }
    }
    if (IsLastLine(*S.Line) && P.Index == Last) R.Bottom -= Doc.TwipsToPixelsY(EffectiveSpaceAfter(P));
    // While a table cell is painted the box is cut to the cell's clip rectangle, which can leave
    // it empty.
    if (TViewPaint* View = CurrentViewPaint(); View && View->ParClip.Left != UnsetInt32) {
        R.Left = std::max(R.Left, View->ParClip.Left);
        R.Top = std::max(R.Top, View->ParClip.Top);
        R.Right = std::min(R.Right, View->ParClip.Right);
        R.Bottom = std::min(R.Bottom, View->ParClip.Bottom);
    }
    S.ParBox = R;
}

void PaintParagraphShading(TLinePaintState& S) {
    // An unset or negative value means the paragraph has no shading.
    const int32_t Shade = GetParFormatField(S.Par->ParFormat, paShading);
    if (Shade == UnsetInt32 || Shade < 0 || !DecoratedPar(S)) return;
    ComputeParagraphBox(S);
    TColor C = TColor(Shade);
    if (S.Dimmed && !S.Preview) C = LightenColor(C, 50);
    S.Fill(S.ParBox, C);
}

// Draws this line's share of the group's frame: side bars on each decorated line, the top bar on
// the first line of the group, the bottom bar on its last line, and the inside bar where a later
// paragraph of the group begins. R shrinks as the top and bottom bars are drawn, so the sides fill
// only what is left between them.
void PaintParagraphBorders(TLinePaintState& S) {
    TBorderSet B;
    if (!DecoratedPar(S) || !HasBorderSet(*S.Par, B)) return;
    TDoc& Doc = *S.Doc;
    ComputeParagraphBox(S);
    TRect R = S.ParBox;
    const TColor Default = S.Dimmed ? ColorManager().VisibleColor(DecorationGrey) : PaintPalette()[crAutoText];
    // Dimmed text overrides even an explicit border colour with the grey default.
    auto ColorOf = [&](const TBorderRecord& Border) {
        return Border.Color == ColorAutomatic || S.Dimmed ? Default : TColor(Border.Color);
    };
    int32_t First = S.Par->Index, Last = S.Par->Index;
    GetParGroupRange(Doc, S.Par->Index, paBorders, First, Last);
    // A border that exists is at least one pixel thick, so thin ones stay visible at small zoom; 0
    // stands for no border on that side.
    const int32_t SideL = B.Borders[bsLeft].Type != btNone ? std::max(1, Doc.TwipsToPixelsX(B.Borders[bsLeft].Width)) : 0;
    const int32_t SideR = B.Borders[bsRight].Type != btNone ? std::max(1, Doc.TwipsToPixelsX(B.Borders[bsRight].Width)) : 0;
    if (IsFirstTextLine(*S.Line)) {
        const bool Top = S.Par->Index == First;
        const TBorderRecord& Border = B.Borders[Top ? bsTop : bsInside];
        if (Border.Type != btNone) {
            const int32_t T = std::max(1, Doc.TwipsToPixelsY(Border.Width));
            TRect Bar{R.Left, R.Top, R.Right, R.Top + T};
            // The inside bar fits between the side bars, and R.Top stays put, so the sides run
            // past it unbroken.
            if (!Top) {
                Bar.Left += SideL;
                Bar.Right -= SideR;
            }
            S.Fill(Bar, ColorOf(Border));
            if (Top) R.Top += T;
        }
    }
    if (IsLastLine(*S.Line) && S.Par->Index == Last && B.Borders[bsBottom].Type != btNone) {
        const int32_t T = std::max(1, Doc.TwipsToPixelsY(B.Borders[bsBottom].Width));
        S.Fill(TRect{R.Left, R.Bottom - T, R.Right, R.Bottom}, ColorOf(B.Borders[bsBottom]));
        R.Bottom -= T;
    }
    if (SideL) S.Fill(TRect{R.Left, R.Top, R.Left + SideL, R.Bottom}, ColorOf(B.Borders[bsLeft]));
    if (SideR) S.Fill(TRect{R.Right - SideR, R.Top, R.Right, R.Bottom}, ColorOf(B.Borders[bsRight]));
}

// The label is a small paragraph of its own (NumberPar) whose first line is lent this line's box,
// index and heights, and this paragraph's format, for the length of one Paint call. That puts the
// label on the text's baseline. The index, heights and format are put back afterwards, so the
// label keeps its own measurements.
void PaintListLabel(TLinePaintState& S) {
    TLine& Line = *S.Line;
    if (!Line.ShowsListLabel()) return;
    // A row split by floating objects shows its label once, before its first piece.
    if (Line.HasFlag(lfRowPiece) && !Line.HasFlag(lfFirstPiece)) return;
    TPar& Label = *S.Par->NumberPar;
    if (Label.Lines.empty()) return;
    TLine& L = *Label.Lines.front();
    const TParFormat SavedFormat = Label.ParFormat;
    Label.ParFormat = S.Par->ParFormat;
    // The paragraph's alignment must not carry over to the label, which is placed by the X
    // computed below.
    SetParFormatField(Label.ParFormat, paAlignment, 0);
    TBox* SavedBox = L.Box;
    const int32_t SavedBoxIndex = L.BoxIndex, SavedIndex = L.Index, SavedAbove = L.AboveBase,
                  SavedTextAbove = L.TextAboveBase, SavedBelow = L.BelowBase, SavedHeight = L.Height;
    L.Box = Line.Box;
    L.BoxIndex = Line.BoxIndex;
    L.Index = Line.Index;
    L.AboveBase = Line.AboveBase;
    L.TextAboveBase = Line.TextAboveBase;
    L.BelowBase = Line.BelowBase;
    L.Height = Line.Height;
    const int32_t TextStart = Line.OffsetToX(0);
    const int32_t LabelWidth = ListLabelEndX(L);
    // The label ends where the text starts: with the text at 720 and a label end of 300, painting
    // starts at 420 before zooming.
    const int32_t X = S.X + S.Doc->ZoomScale(TextStart - LabelWidth);
    try {
        L.Paint(*S.Dc, X, S.Y);
    } catch (...) {
        L.Box = SavedBox;
        Label.ParFormat = SavedFormat;
        throw;
    }
    L.Box = nullptr;
    (void)SavedBox;
    L.BoxIndex = SavedBoxIndex;
    L.Index = SavedIndex;
    L.AboveBase = SavedAbove;
    L.TextAboveBase = SavedTextAbove;
    L.BelowBase = SavedBelow;
    L.Height = SavedHeight;
    Label.ParFormat = SavedFormat;
    // Whole lists selected through their labels show the labels selected.
    if (S.Doc->Switch(dsWholeParSelection) && !S.Preview && S.Doc->HasSelection()) {
        TDocPos Start;
        MakePos(S.Par->Index, 0, Start);
        // The label has no position in the text, so it counts as selected when the paragraph's
        // first position is.
        if (S.Doc->PosInSelection(Start)) {
            const int32_t Right = S.X + S.BoxOffset + S.Doc->ZoomScale(TextStart);
            const int32_t Width = S.Doc->ZoomScale(LabelWidth - L.OffsetToX(0));
            AddSelectionRect(*S.Doc, TRect{Right - Width, S.Y, Right, S.Y + S.H});
        }
    }
}

void PaintLineNumber(TLinePaintState& S) {
    // Line numbers need the numbering pass of pagination (TLine::LineNumber); a
    // line without a number draws none.
    TLine& Line = *S.Line;
    if (Line.LineNumber() <= 0 || (S.Par->Flags & pflAuxiliary)) return;
    TSection* Sec = S.Doc->SectionOfPar(S.Par->Index);
    const int32_t Step = Sec ? std::max(1, Sec->PageParams.LineNumberCountBy) : 1;
    if (Line.LineNumber() % Step != 0) return;
    // The number in the Normal style's font, right-aligned at the distance.
    int32_t Distance = Sec ? Sec->PageParams.LineNumberDistance : 0;
    // Without a set distance, sections with several columns use the smaller default of 180 twips,
    // others 360.
    if (Distance <= 0) Distance = Sec && Sec->SectFormat.ColumnCount > 1 ? 180 : 360;
    const std::string Text = std::to_string(Line.LineNumber());
    const TCharFormat Saved = S.Run;
    const bool SavedDirty = S.FontDirty;
    TSharedFont* SavedFont = S.Font;
    S.Run = DefaultCharFormat;
    if (S.Doc->Styles && S.Doc->Styles->Count() > 0) S.Doc->Styles->Items[0]->GetEffectiveFormats(&S.Run, nullptr, 0);
    // S.Run was replaced directly, so the font must be marked stale before EnsureRunFont, and the
    // text measured only after it.
    S.FontDirty = true;
    S.EnsureRunFont();
    const TSize Ext = S.Dc->GetTextExtentPoint(Text.data(), int32_t(Text.size()));
    const int32_t Right = S.X - S.Doc->TwipsToPixelsY(Distance);
    const TColor OldColor = S.Dc->SetTextColor(S.Dimmed ? ColorManager().VisibleColor(DecorationGrey) : PaintPalette()[crAutoText]);
    S.Dc->SetBkMode(TRANSPARENT);
    S.Dc->SetTextAlign(TA_TOP);
    // With top alignment the text hangs from its upper edge, so the font's ascent is taken off the
    // baseline to make numbers and text sit level whatever their sizes.
    S.Dc->TextOut(Right - Ext.Cx, S.Y + S.Baseline() - S.FontAbove(), Text.data(), int32_t(Text.size()));
    S.Dc->SetTextColor(OldColor);
    S.Run = Saved;
    S.Font = SavedFont;
    // Another font was set up in between, so the next run has to choose its font again even if it
    // was up to date before.
    S.FontDirty = true;
    (void)SavedDirty;
}

// Marks the first line of a paragraph that has at least one of the four settings tested below with
// a small square left of the text; previews leave it out.
void PaintKeepMarker(TLinePaintState& S) {
    const TPar& P = *S.Par;
    if (S.Preview || (P.Flags & pflAuxiliary) || S.Line->Index != 0) return;
    if (!ParAttr(P, paKeepWithNext) && !ParAttr(P, paKeepTogether) && !ParAttr(P, paPageBreakBefore) &&
        !ParAttr(P, paNoLineNumbers))
        return;
    TDoc& Doc = *S.Doc;
    const int32_t Side = std::max(1, Doc.TwipsToPixelsY(60));
    int32_t Start = S.Line->OffsetToX(0);
    if (S.Line->ShowsListLabel() && !P.NumberPar->Lines.empty()) Start -= ListLabelEndX(*P.NumberPar->Lines.front());
    // The square stands two sides left of the text or label, but at least 2 pixels inside S.X.
    // With a side of 4, no negative start and a box offset of 20 that is 12; an offset of 5 would
    // give -3 and becomes 2.
    const int32_t Left = S.X + std::max(std::max(2, Side / 3), Doc.ZoomScale(std::min(0, Start)) + S.BoxOffset - 2 * Side);
    // Centred on the text height alone, without the space above: text 20 pixels high and a side of
    // 4 put it 8 pixels below the text's top.
    const int32_t Top = S.Y + Doc.TwipsToPixelsY(S.Line->SpaceAbove()) +
                        (Doc.ZoomScale(FromLayoutUnitsByZoom(S.Line->AboveBase + S.Line->BelowBase, &Doc)) - Side) / 2;
    const TColor C = S.Dimmed ? ColorManager().VisibleColor(DecorationGrey) : PaintPalette()[crSpecialSymbol];
    S.Fill(TRect{Left, Top, Left + Side, Top + Side}, C);
}

// Draws the box that shows whether a heading is collapsed: a plus when it is, a minus when it is
// open. Nothing is drawn while a header or footer is being edited.
void PaintOutlineBox(TLinePaintState& S) {
    TDoc& Doc = *S.Doc;
    const TPar& P = *S.Par;
    if (S.Preview || Doc.EditedHeaderFooter || (P.Flags & pflAuxiliary) || !S.Line->StartsParagraphText()) return;
    if (!Doc.CanCollapsePar(P.Index)) return;
    const bool Collapsed = ParAttr(P, paCollapsed) != 0;
    // A collapsed heading always shows its box; an open one while the mouse is over it.
    if (!Collapsed && Doc.HoveredHeadingPar != P.Index) return;
    const int32_t B = OutlineBoxSize();
    // With a side of 9 the box begins 18 pixels left of the text, which leaves a gap as wide as
    // the box; a list label moves it further left by the label's width.
    int32_t Left = S.X + S.BoxOffset + Doc.ZoomScale(S.Line->OffsetToX(0)) - 2 * B;
    if (S.Line->ShowsListLabel() && !P.NumberPar->Lines.empty())
        Left -= Doc.ZoomScale(ListLabelEndX(*P.NumberPar->Lines.front()));
    const int32_t Text = Doc.ZoomScale(FromLayoutUnitsByZoom(S.Line->AboveBase + S.Line->BelowBase, &Doc));
    const int32_t Top = S.Y + Doc.TwipsToPixelsY(S.Line->SpaceAbove()) + (Text - B) / 2;
    const TColor Red = ColorManager().VisibleColor(RGB(255, 0, 0));
    // The background goes first, to cover what lies beneath, then the signs and the frame over it.
    S.Fill(TRect{Left, Top, Left + B, Top + B}, PaintPalette()[crPageBackground]);
    // For a side of 9 this bar covers columns 2 to 6 in row 4, the middle of the box.
    S.Fill(TRect{Left + 2, Top + B / 2, Left + B - 2, Top + B / 2 + 1}, Red);
    // The upright bar turns the minus into a plus.
    if (Collapsed) S.Fill(TRect{Left + B / 2, Top + 2, Left + B / 2 + 1, Top + B - 2}, Red);
    S.Fill(TRect{Left, Top, Left + B, Top + 1}, Red);
    S.Fill(TRect{Left, Top + B - 1, Left + B, Top + B}, Red);
    S.Fill(TRect{Left, Top, Left + 1, Top + B}, Red);
    S.Fill(TRect{Left + B - 1, Top, Left + B, Top + B}, Red);
}

} // namespace qv
