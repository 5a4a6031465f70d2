// What a painted line shows besides its text: tab arrows and leaders, break
// labels, line-break, optional-hyphen and field markers, note reference marks,
// bar tabs, underlines in their styles and the spelling marks.
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "foundation/Colors.h"
#include "foundation/FontManager.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/SharedFont.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/LineLayout.h"
#include "layout/LinePaintState.h"
#include "layout/SpellingPaint.h"
#include "layout/Painting.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

bool MarkSlotOn(const TCharFormat& F, int Slot) { return F[Slot] != 0 && F[Slot] != UnsetInt32; }

int32_t Percent(int32_t V, int32_t Tenths) { return int32_t(int64_t(V) * Tenths / 1000); }

constexpr const char* BreakLabels[] = {"Page Break",
                                       "Column Break",
                                       "Section Break (Continuous)",
                                       "Section Break (Next Page)",
                                       "Section Break (Even Page)",
                                       "Section Break (Odd Page)"};

// The 8-point font of break labels.
HFONT LabelFont() {
    static HFONT Font;
    static int32_t FontDpi = 0;
    if (!Font || FontDpi != ScreenDpi) {
        TLogFont L;
        L.Height = -MulDiv(8, ScreenDpi, 72);
        L.Weight = FW_NORMAL;
        L.SetFaceName("Arial");
        Font = CreateFontIndirect(L);
        FontDpi = ScreenDpi;
    }
    return Font;
}

// Horizontal and vertical scroll of the view, the origin of the patterns.
int32_t PatternOriginX(const TLinePaintState& S) { return S.Bitmap ? S.Bitmap->PatternOrgX : 0; }

int64_t MarkFloorMod(int64_t A, int64_t B) {
    const int64_t R = A % B;
    return R < 0 ? R + B : R;
}

} // namespace

const char* BreakLabelText(int32_t LabelIndex) { return BreakLabels[std::clamp(LabelIndex, 0, 5)]; }

// ---------------------------------------------------------------------------
// Tabs

void PaintTab(TLinePaintState& S, int32_t Kind, int32_t Leader) {
    TDoc& Doc = *S.Doc;
    if (Leader > 0 && MarkSlotOn(S.Run, csSmallCaps)) {
        S.Run[csSmallCaps] = 0;
        S.FontDirty = true;
    }
    S.EnsureRunFont();
    const int32_t Left = S.XAt(S.Index), Right = S.XAt(S.Index + 1);
    const int32_t Top = S.TextTop();
    const TRect R{Left, Top, Right, Top + S.FontAbove()};
    if (S.Marks && MarkKindShown(Doc, 1) && !S.Preview) {
        // An arrow: a 12-pixel stroke and a head of a 5- and a 3-pixel bar.
        const TColor C = S.MarkColor();
        const int32_t Cx = (R.Left + R.Right) / 2, Cy = (R.Top + R.Bottom) / 2;
        S.Fill(TRect{Cx - 6, Cy, Cx + 6, Cy + 1}, C);
        S.Fill(TRect{Cx + 3, Cy - 2, Cx + 5, Cy + 3}, C);
        S.Fill(TRect{Cx + 5, Cy - 1, Cx + 7, Cy + 2}, C);
    }
    if (Leader < 1 || Leader > 3 || R.Right <= R.Left) return;
    const char Ch = Leader == 1 ? '.' : Leader == 2 ? '-' : '_';
    const int32_t W = S.Font ? std::max(1, S.Font->Widths[uint8_t(Ch)]) : 1;
    const int32_t Width = R.Right - R.Left;
    int32_t N = Width / W;
    if (N <= 0) return;
    const TColor Saved = S.Dc->SetTextColor(S.TextColor);
    S.Dc->SetBkMode(TRANSPARENT);
    S.Dc->SetTextAlign(TA_TOP);
    if (Ch == '_') {
        N += std::max(1, N * 20 / 100);
        std::string Text(size_t(N), '_');
        std::vector<int32_t> Dx(size_t(N), W);
        const TRect Clip{R.Left, S.TextTop(), R.Right, S.TextTop() + S.FontHeight()};
        S.Dc->ExtTextOut(R.Left, S.TextTop(), ETO_CLIPPED, &Clip, Text.data(), N, Dx.data());
    } else {
        int32_t Start = R.Left + Width % W;
        if (Kind == tkCenter) Start = R.Left + (Width % W) / 2;
        std::string Text(size_t(N), Ch);
        std::vector<int32_t> Dx(size_t(N), W);
        S.Dc->ExtTextOut(Start, S.TextTop(), 0, nullptr, Text.data(), N, Dx.data());
    }
    S.Dc->SetTextColor(Saved);
}

// ---------------------------------------------------------------------------
// Marks

void PaintBreakLabel(TLinePaintState& S, int32_t LabelIndex) {
    const char* Text = BreakLabelText(LabelIndex);
    const int32_t Len = int32_t(std::strlen(Text));
    const HFONT Saved = S.Dc->SelectFont(LabelFont());
    const TSize Ext = S.Dc->GetTextExtentPoint(Text, Len);
    const int32_t Left = S.XAt(S.Index);
    const int32_t Cell = std::max(S.XAt(S.Index + 1) - Left, Ext.Cx + 30);
    const int32_t TextLeft = Left + (Cell - Ext.Cx) / 2;
    const int32_t Top = S.Y + S.Doc->TwipsToPixelsY(S.Line->SpaceAbove());
    const TColor C = S.MarkColor();
    const TColor OldColor = S.Dc->SetTextColor(C);
    S.Dc->SetBkMode(TRANSPARENT);
    S.Dc->SetTextAlign(TA_TOP);
    S.Dc->TextOut(TextLeft, Top, Text, Len);
    S.Dc->SetTextColor(OldColor);
    S.Dc->SelectFont(Saved);
    if (S.Font) S.Dc->SelectFont(S.Font->Handle);
    if (Ext.Cx >= Cell - 2 || !S.Bitmap) return;
    S.Dc->Flush();
    const int32_t Mid = Top + Ext.Cy / 2;
    auto Dotted = [&](int32_t From, int32_t To) {
        if (To <= From) return;
        if (LabelIndex >= 2) {
            S.Bitmap->DottedHLine(From, To, Mid - 1, C, 1);
            S.Bitmap->DottedHLine(From, To, Mid + 1, C, 1);
        } else {
            S.Bitmap->DottedHLine(From, To, Mid, C, LabelIndex == 0 ? 0 : 1);
        }
    };
    Dotted(Left, TextLeft - 3);
    Dotted(TextLeft + Ext.Cx + 2, Left + Cell - 1);
}

void PaintLineBreakMark(TLinePaintState& S) {
    // A return arrow of four boxes, centred in an 11-pixel mark.
    const TColor C = S.MarkColor();
    const int32_t Left = S.XAt(S.Index);
    const int32_t Top = S.TextTop() + std::max(0, (S.FontAbove() - 9) / 2);
    S.Fill(TRect{Left + 8, Top, Left + 9, Top + 9}, C);         // stem
    S.Fill(TRect{Left + 2, Top + 8, Left + 9, Top + 9}, C);     // foot
    S.Fill(TRect{Left + 3, Top + 6, Left + 4, Top + 11}, C);    // head
    S.Fill(TRect{Left + 4, Top + 7, Left + 5, Top + 10}, C);
}

void PaintOptionalHyphenMark(TLinePaintState& S) {
    const TColor C = S.MarkColor();
    const int32_t Mid = (S.XAt(S.Index) + S.XAt(S.Index + 1)) / 2;
    const int32_t Top = S.TextTop() + 2, Height = std::max(1, S.FontHeight() - 4);
    S.Fill(TRect{Mid, Top, Mid + 1, Top + Height}, C);
    S.Fill(TRect{Mid, Top, Mid + 3, Top + 1}, C);
    S.Fill(TRect{Mid - 2, Top + Height - 1, Mid + 1, Top + Height}, C);
}

void PaintMarkGlyph(TLinePaintState& S, uint8_t Glyph) {
    S.EnsureRunFont();
    const TSharedFont* Run = S.Font;
    bool OwnFont = false;
    // A symbol font has no mark glyphs: they come from the Normal style's font.
    const TRegFont* F = FontManager().Font(S.Run[csFont]);
    if ((F && F->Charset == gdi::SYMBOL_CHARSET) || !Run) {
        TCharFormat Normal = DefaultCharFormat;
        if (S.Doc->Styles && S.Doc->Styles->Count() > 0) S.Doc->Styles->Items[0]->GetEffectiveFormats(&Normal, nullptr, 0);
        Normal[csSize] = S.Run[csSize];
        for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot)
            if (Normal[Slot] == UnsetInt32) Normal[Slot] = 0;
        Normal[csScale] = 100;
        if (!FontManager().Font(Normal[csFont])) Normal[csFont] = std::max(0, FontManager().ArialFont);
        FontManager().SelectSharedFont(Normal.Slots.data(), S.Doc->FontPixelHeight(std::max(1, S.Run[csSize])), S.Dc, true, true);
        OwnFont = true;
    }
    const char Text = char(Glyph);
    const TColor Saved = S.Dc->SetTextColor(S.MarkColor());
    S.Dc->SetBkMode(TRANSPARENT);
    S.Dc->SetTextAlign(TA_TOP);
    S.Dc->TextOut(S.XAt(S.Index), S.TextTop(), &Text, 1);
    S.Dc->SetTextColor(Saved);
    if (OwnFont && Run) S.Dc->SelectFont(Run->Handle);
}

TField* NoteOfMark(TDoc& Doc, int32_t ParIndex, int32_t Offset) {
    // In the main text and in headers and footers the mark belongs to the note
    // reference field around it; in a note's own text to the note that owns the
    // text, found through the field at the paragraph's start.
    TDocPos Pos;
    const int32_t Story = Doc.StoryOfPar(ParIndex);
    if (Story == stMain || Story == stHeadersFooters) {
        MakePos(ParIndex, Offset, Pos);
        return Doc.FindFieldAt(Pos, nullptr, 255, fkNoteRef);
    }
    MakePos(ParIndex, 0, Pos);
    TField* Text = Doc.FindFieldAt(Pos, nullptr, 255, fkNoteText);
    return Text ? Text->LinkedField : nullptr;
}

void PaintNoteMark(TLinePaintState& S) {
    TDoc& Doc = *S.Doc;
    TField* Ref = NoteOfMark(Doc, S.Par->Index, S.Line->StartOffset + S.Index);
    std::string Text = Ref && !Ref->NoteNumberText.empty() ? Ref->NoteNumberText : std::string("?");
    S.EnsureRunFont();
    const int32_t Left = S.XAt(S.Index), Right = S.XAt(S.Index + 1);
    if (S.Marks && MarkKindShown(Doc, 0x20) && !S.Preview) {
        const int32_t Top = std::max(S.TextTop(), S.Y);
        const TRect Frame{Left, Top, Right, Top + std::max(1, S.FontHeight() - 1)};
        if (S.Bitmap) {
            S.Dc->Flush();
            S.Bitmap->FrameRect(Frame, S.MarkColor());
        } else {
            S.Dc->FrameRect(Frame, SolidBrush(S.MarkColor()));
        }
    }
    // The characters share the mark position's width: repeated symbols evenly.
    const int32_t N = int32_t(Text.size());
    const int32_t Total = std::max(0, Right - Left);
    std::vector<int32_t> Dx(size_t(N), 0);
    const TSection* Sec = Doc.SectionOfPar(S.Par->Index);
    const bool Endnote = Ref && Ref->LinkedField && Ref->LinkedField->IsEndnote;
    const bool Symbols =
        Sec && N > 1 && (Endnote ? Sec->EndnoteSettings.NumberStyle : Sec->FootnoteSettings.NumberStyle) == 9;
    if (Symbols) {
        for (int32_t I = 0; I < Total; ++I) ++Dx[size_t(I % N)];
    } else {
        int32_t Sum = 0;
        for (int32_t I = 0; I < N; ++I) Sum += S.Font ? S.Font->Widths[uint8_t(Text[size_t(I)])] : 0;
        int32_t Given = 0;
        for (int32_t I = 0; I < N; ++I) {
            Dx[size_t(I)] = Sum > 0 ? MulDiv(S.Font->Widths[uint8_t(Text[size_t(I)])], Total, Sum) : Total / N;
            Given += Dx[size_t(I)];
        }
        if (N > 0) Dx[size_t(N - 1)] += Total - Given;
    }
    const TColor Saved = S.Dc->SetTextColor(S.TextColor);
    S.Dc->SetBkMode(TRANSPARENT);
    S.Dc->SetTextAlign(TA_TOP);
    S.Dc->ExtTextOut(Left, S.TextTop(), 0, nullptr, Text.data(), N, Dx.data());
    S.Dc->SetTextColor(Saved);
}

void PaintFieldMarker(TLinePaintState& S, bool IsStart, int32_t Kind, int32_t Flags) {
    const int32_t Left = S.XAt(S.Index);
    const int32_t Top = S.Y + S.Doc->TwipsToPixelsY(S.Line->SpaceAbove());
    const int32_t Height = std::max(2, S.Doc->ZoomScale(FromLayoutUnitsByZoom(S.Line->AboveBase + S.Line->BelowBase, S.Doc)));
    const TColor C = S.Dimmed ? S.TextColor : S.MarkColor();
    if (Flags & 4) {
        S.Fill(TRect{Left, Top, Left + 1, Top + Height}, ColorManager().VisibleColorOnBackground(RGB(255, 0, 0), S.Shading));
    } else if (Kind == 1) {
        // An I-shaped marker 8 pixels wide with 2-pixel serifs.
        S.Fill(TRect{Left + 3, Top, Left + 5, Top + Height}, C);
        S.Fill(TRect{Left, Top, Left + 8, Top + 2}, C);
        S.Fill(TRect{Left, Top + Height - 2, Left + 8, Top + Height}, C);
    } else {
        // A bookmark bracket 5 pixels wide.
        const int32_t Bar = IsStart ? Left : Left - 2;
        S.Fill(TRect{Bar, Top, Bar + 2, Top + Height}, C);
        const int32_t Arm = IsStart ? Left : Left - 5;
        S.Fill(TRect{Arm, Top, Arm + 5, Top + 2}, C);
        S.Fill(TRect{Arm, Top + Height - 2, Arm + 5, Top + Height}, C);
    }
}

void PaintBarTabs(TLinePaintState& S) {
    std::vector<uint32_t> Stops;
    if (!ParOwnTabStops(*S.Par, Stops)) return;
    for (uint32_t Stop : Stops) {
        if (TabStopKind(Stop) != tkBar) continue;
        const int32_t Left = S.X + S.BoxOffset + S.Doc->TwipsToPixelsX(TabStopPosition(Stop));
        const int32_t Width = std::max(1, S.Doc->TwipsToPixelsX(20));
        PaintInvert(*S.Dc, TRect{Left, S.Y, Left + Width, S.Y + S.H});
    }
}

// ---------------------------------------------------------------------------
// Underlines

void RecordUnderline(TLinePaintState& S, int32_t From, int32_t To) {
    // Never under the paragraph mark of the paragraph's last line.
    if (To >= S.Line->Length && S.Line->Index >= S.Par->LineCount() - 1 &&
        IsParEndTextCode(S.Par->CharAt(S.Line->StartOffset + S.Line->Length - 1)))
        To = std::min(To, S.Line->Length - 1);
    if (To <= From) return;
    S.EnsureRunFont();
    TUnderlineSegment Seg;
    Seg.Start = From;
    Seg.End = To;
    Seg.TextTop = S.TextTop();
    Seg.Above = uint16_t(std::max(0, S.FontAbove()));
    Seg.Below = uint16_t(std::max(0, S.FontBelow()));
    Seg.Format = S.Run;
    Seg.TextColor = S.TextColor;
    S.Underlines.push_back(Seg);
}

namespace {

int32_t SlotValue(const TCharFormat& F, int Slot) { return F[Slot] == UnsetInt32 ? 0 : F[Slot]; }

bool SegmentsJoin(const TUnderlineSegment& A, const TUnderlineSegment& B) {
    if (A.End != B.Start) return false;
    for (int Slot : {int(csUnderline), int(csUnderlineColor)})
        if (SlotValue(A.Format, Slot) != SlotValue(B.Format, Slot)) return false;
    if (A.TextColor != B.TextColor) return false;
    if ((SlotValue(A.Format, csScript) == 2) != (SlotValue(B.Format, csScript) == 2)) return false;
    const int32_t Oa = SlotValue(A.Format, csOffset), Ob = SlotValue(B.Format, csOffset);
    if ((Oa > 0) != (Ob > 0) || (Oa < 0) != (Ob < 0)) return false;
    return !(Oa > 0 && Oa != Ob);
}

// A dash pattern: lengths of on and off stretches, repeated.
void DrawPatternLine(TLinePaintState& S, int32_t X1, int32_t X2, int32_t Top, int32_t Thickness,
                     const std::vector<int32_t>& Pattern, TColor Color) {
    int32_t Period = 0;
    for (int32_t P : Pattern) Period += P;
    if (Period <= 0) {
        S.Fill(TRect{X1, Top, X2, Top + Thickness}, Color);
        return;
    }
    // Patterns stand on a grid fixed to the document, so runs and lines join up.
    int32_t X = X1;
    if (!S.Preview) X = X1 - int32_t(MarkFloorMod(int64_t(X1) + PatternOriginX(S), Period));
    while (X < X2) {
        for (size_t I = 0; I < Pattern.size() && X < X2; ++I) {
            if (I % 2 == 0) {
                const int32_t L = std::max(X, X1), R = std::min(X + Pattern[I], X2);
                if (R > L) S.Fill(TRect{L, Top, R, Top + Thickness}, Color);
            }
            X += Pattern[I];
        }
    }
}

void DrawUnderlineStyle(TLinePaintState& S, const TUnderlineSegment& Seg, int32_t X1, int32_t X2, int32_t Dy, TColor Color) {
    const int32_t Style = SlotValue(Seg.Format, csUnderline);
    const int32_t Sz = Seg.Above;
    const int32_t B = MarkSlotOn(Seg.Format, csBold) ? 1 : 0;
    const bool Outline = MarkSlotOn(Seg.Format, csOutline), Shadow = MarkSlotOn(Seg.Format, csShadow);
    const bool Relief = MarkSlotOn(Seg.Format, csEmboss) || MarkSlotOn(Seg.Format, csEngrave);
    const int32_t Y0 = Seg.TextTop + Sz + std::max({Outline ? 1 : 0, Shadow ? Sz * 4 / 100 : 0, Relief ? Sz * 2 / 100 : 0}) + Dy;
    const int32_t DotW = std::max(2, Sz * ((Style == 9 || Style == 10 || Style == 25 || Style == 26) ? 12 : 4) / 100);
    const int32_t Dash = std::max(7, Sz * 60 / 100), DashGap = std::max(2, Sz * 15 / 100);
    const int32_t Long = std::max(18, Sz * 130 / 100), LongGap = std::max(5, Sz * 35 / 100);
    std::vector<int32_t> Pattern;
    switch (Style) {
    case ulDotted: case ulThickDotted: Pattern = {DotW, DotW}; break;
    case ulDash: case ulThickDash: Pattern = {Dash, DashGap}; break;
    case ulDotDash: case ulThickDotDash: Pattern = {Dash, DotW, DotW, DotW}; break;
    case ulDotDotDash: case ulThickDotDotDash: Pattern = {Dash, DotW, DotW, DotW, DotW, DotW}; break;
    case ulLongDash: case 55: Pattern = {Long, LongGap}; break;
    default: break;
    }
    switch (Style) {
    case ulSingle:
    case ulWords:
        S.Fill(TRect{X1, Y0 + std::max(1, Sz * 12 / 100), X2, Y0 + std::max(1, Sz * 12 / 100) + std::max(1, Sz * (7 + 4 * B) / 100)}, Color);
        break;
    case ulDouble: {
        const int32_t Top = Y0 + std::max(1, Percent(Sz, 68));
        const int32_t T = std::max(1, Percent(Sz, 33 + 20 * B));
        const int32_t Gap = std::max(2, Percent(Sz, 155 + 8 * B));
        S.Fill(TRect{X1, Top, X2, Top + T}, Color);
        S.Fill(TRect{X1, Top + Gap, X2, Top + Gap + T}, Color);
        break;
    }
    case ulThick:
        S.Fill(TRect{X1, Y0 + std::max(1, Sz * 7 / 100), X2, Y0 + std::max(1, Sz * 7 / 100) + std::max(2, Sz * 12 / 100)}, Color);
        break;
    case ulDotted: case ulDash: case ulDotDash: case ulDotDotDash: case ulLongDash:
        DrawPatternLine(S, X1, X2, Y0 + std::max(1, Sz * 12 / 100), std::max(1, Sz * (7 + 2 * B) / 100), Pattern, Color);
        break;
    case ulThickDotted: case ulThickDash: case ulThickDotDash: case ulThickDotDotDash: case 55:
        DrawPatternLine(S, X1, X2, Y0 + std::max(1, Sz * 8 / 100), std::max(2, Sz * (11 + 2 * B) / 100), Pattern, Color);
        break;
    case ulWave: case ulHeavyWave: case ulDoubleWave: {
        const bool DoubleWave = Style == ulDoubleWave, Heavy = Style == ulHeavyWave;
        const int32_t Top = Y0 + Sz * (DoubleWave ? 10 : 12) / 100;
        int32_t Period = std::max(4, Sz * (DoubleWave ? 20 : 18) / 100);
        Period += Period % 2;
        const int32_t Thick = std::max(Heavy ? 2 : 1, Sz * (Heavy ? 5 : 3 + B) / 100);
        const int32_t Amplitude = std::max(1, Sz * (DoubleWave ? 4 : 6) / 100);
        const int32_t Phase = S.Preview ? 0 : int32_t(MarkFloorMod(int64_t(X1) + PatternOriginX(S), Period));
        S.Dc->Flush();
        DrawWavyLine(S.Dc, X1, X2, Top, Phase, Period, Amplitude, Thick, Color);
        if (DoubleWave) DrawWavyLine(S.Dc, X1, X2, Top + std::max(2, Sz * 10 / 100), Phase, Period, Amplitude, Thick, Color);
        break;
    }
    default: break;
    }
}

void DrawUnderlineWithEffects(TLinePaintState& S, const TUnderlineSegment& Seg, int32_t X1, int32_t X2) {
    const int32_t Colour = Seg.Format[csUnderlineColor];
    const TColor C = Colour == UnsetInt32 || Colour == ColorAutomatic ? Seg.TextColor : TColor(Colour);
    const int32_t Sz = Seg.Above;
    if (MarkSlotOn(Seg.Format, csShadow)) {
        const int32_t A = std::max(1, Sz * 4 / 100) + (MarkSlotOn(Seg.Format, csOutline) ? 1 : 0);
        DrawUnderlineStyle(S, Seg, X1 + A, X2 + A, A, RGB(0xC0, 0xC0, 0xC0));
    }
    if (MarkSlotOn(Seg.Format, csEmboss) || MarkSlotOn(Seg.Format, csEngrave)) {
        const int32_t A = std::max(1, Sz * 2 / 100);
        const int32_t D = MarkSlotOn(Seg.Format, csEmboss) ? -A : A;
        DrawUnderlineStyle(S, Seg, X1, X2, 0, RGB(0x80, 0x80, 0x80));
        DrawUnderlineStyle(S, Seg, X1 + D, X2 + D, D, C);
        return;
    }
    DrawUnderlineStyle(S, Seg, X1, X2, 0, C);
}

} // namespace

void DrawUnderlines(TLinePaintState& S) {
    std::vector<TUnderlineSegment> Merged;
    for (const TUnderlineSegment& Seg : S.Underlines) {
        if (!Merged.empty() && SegmentsJoin(Merged.back(), Seg)) {
            TUnderlineSegment& M = Merged.back();
            M.End = Seg.End;
            if (Seg.Above > M.Above) {
                M.Above = Seg.Above;
                M.TextTop = Seg.TextTop;
            }
            M.Below = std::max(M.Below, Seg.Below);
            if (!MarkSlotOn(Seg.Format, csBold)) M.Format[csBold] = 0;
            continue;
        }
        Merged.push_back(Seg);
    }
    for (const TUnderlineSegment& Seg : Merged) {
        if (SlotValue(Seg.Format, csUnderline) == ulWords) {
            // Words only: each stretch of characters other than spaces and codes below 12.
            int32_t K = Seg.Start;
            while (K < Seg.End) {
                auto Blank = [&](int32_t I) {
                    const uint8_t C = S.Par->CharAt(S.Line->StartOffset + I);
                    return C == ' ' || C < 12;
                };
                while (K < Seg.End && Blank(K)) ++K;
                int32_t J = K;
                while (J < Seg.End && !Blank(J)) ++J;
                if (J > K) DrawUnderlineWithEffects(S, Seg, S.XAt(K), S.XAt(J));
                K = J;
            }
            continue;
        }
        DrawUnderlineWithEffects(S, Seg, S.XAt(Seg.Start), S.XAt(Seg.End));
    }
    S.Underlines.clear();
}

// ---------------------------------------------------------------------------
// Spelling marks

TLineSpellCheck& LineSpellCheckHook() {
    static TLineSpellCheck Check;
    return Check;
}

void PaintSpellingMarks(TLinePaintState& S) {
    TDoc& Doc = *S.Doc;
    if (!S.Bitmap || Doc.PrintPreview || S.Dimmed || Doc.FormatId == 6) return;
    // A line the paragraph's spelling cache does not cover yet is checked now.
    const TLineSpellCheck& Check = LineSpellCheckHook();
    if (Check && !Check(Doc, S.Par->Index, S.Line->StartOffset, S.Line->EndOffset() - S.Line->StartOffset)) return;
    if (!S.Par->SideData() || S.Par->SideData()->SpellMarks.empty()) return;
    const int32_t LineFrom = S.Line->StartOffset, LineTo = S.Line->EndOffset();
    int32_t Base;
    if (S.Line->HasFlag(lfDropCap)) {
        Base = S.Y + Doc.TwipsToPixelsY(S.Line->SpaceAbove() + S.Line->Height) - 5;
    } else {
        const TCharFormat Saved = S.Run;
        S.Run[csOffset] = 0;
        Base = S.Y + S.Baseline();
        S.Run = Saved;
    }
    const int32_t Y = Base + 2;
    S.Dc->Flush();
    for (const TSpellMark& M : S.Par->SideData()->SpellMarks) {
        if (M.Value == SpellMarkValueWord) continue;
        const int32_t From = std::max(M.Key1, LineFrom), To = std::min(M.Key2, LineTo);
        if (To <= From) continue;
        const TColor C = ColorManager().VisibleColorOnBackground(TColor(M.Value), S.Shading);
        const int32_t X1 = S.XAt(From - LineFrom), X2 = S.XAt(To - LineFrom);
        for (int32_t X = X1; X < X2; ++X) {
            // Period 4: one pixel up at phase 0, one down at phase 2.
            const int32_t Phase = int32_t(MarkFloorMod(int64_t(X) + PatternOriginX(S), 4));
            const int32_t Dy = Phase == 0 ? -1 : Phase == 2 ? 1 : 0;
            if (X >= S.Bitmap->ClipRect.Left && X < S.Bitmap->ClipRect.Right && Y + Dy >= S.Bitmap->ClipRect.Top &&
                Y + Dy < S.Bitmap->ClipRect.Bottom)
                S.Bitmap->SetPixel(X, Y + Dy, C);
        }
    }
}

} // namespace qv
