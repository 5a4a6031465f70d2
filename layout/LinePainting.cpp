// TLine::Paint: one laid-out line into a device context. Characters stand where
// the width cache put them (nothing is measured again); each run of equal format
// is one text call with exact advances. The marks, tabs, underlines and spelling
// marks are drawn by the steps of LineMarks.cpp, the paragraph's shading, borders
// and labels by ParDecorations.cpp. Painting changes nothing of the document: the
// text shown with formatting marks is a scratch copy.
#include "document/Line.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/DocGraphic.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TabManager.h"
#include "foundation/Colors.h"
#include "foundation/FontManager.h"
#include "foundation/InterfaceColors.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/SharedFont.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/LineLayout.h"
#include "layout/LinePaintState.h"
#include "layout/Painting.h"
#include "layout/Spotlight.h"
#include "platform/HeapUsage.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

constexpr TColor LinePaintGrey = RGB(0xC0, 0xC0, 0xC0);

// An unset slot counts as off, so a format left open never switches on an effect.
bool SlotOn(const TCharFormat& F, int Slot) { return F[Slot] != 0 && F[Slot] != UnsetInt32; }

// The display byte of a special code with formatting marks shown; 0: none.
uint8_t MarkGlyphOf(uint8_t Code, bool Spaces) {
    // With spaces not shown, a plain space returns 0 and keeps its byte, while the three wide
    // spaces still become ' ' so that their code bytes are not drawn as characters.
    switch (Code) {
    case tcParMark: return 0xB6;
    case tcCellEnd:
    case tcRowEnd: return 0xA4;
    case tcNoBreakSpace: return 0xB0;
    case tcNoBreakHyphen: return 0x96;
    case tcEmDash: return 0x97;
    case tcEnDash: return 0x96;
    case tcSoftHyphen: return '-';
    case ' ': return Spaces ? 0xB7 : 0;
    case tcEnSpace:
    case tcEmSpace:
    case tcQuarterEmSpace: return Spaces ? 0x95 : ' ';
    default: return 0;
    }
}

// The byte drawn for a special character without formatting marks.
uint8_t SubstituteOf(uint8_t Code) {
    // The default covers the no-break space and the wide spaces. A blank is enough for them, since
    // the advance comes from the width cache and not from the glyph.
    switch (Code) {
    case tcNoBreakHyphen: return '-';
    case tcEmDash: return 0x97;
    case tcEnDash: return 0x96;
    default: return ' ';
    }
}


} // namespace

// ---------------------------------------------------------------------------
// Geometry

int32_t TLinePaintState::XAt(int32_t K) const {
    // OffsetToX without walking the cache again for every character.
    K = std::clamp(K, 0, Line->Length);
    // The sum is 64 bits wide because it is multiplied by 100 below. Clamping K makes XAt(Length)
    // the right edge of the line and keeps the loop inside the line's widths.
    int64_t Sum = 0;
    if (Widths)
        for (int32_t I = 0; I < K; ++I) Sum += Widths[I];
    const int32_t Zoom = Doc->Zoom > 0 ? Doc->Zoom : 100;
    int32_t At100 = StartX;
    // The cached widths are at the current zoom and are brought back to 100% before StartX is
    // added. With Zoom 150 and Sum 100, 10000 / 150 is 66 with remainder 100, so 67 is added.
    if (Zoom == 100) At100 += int32_t(Sum);
    else At100 += int32_t((Sum * 100) / Zoom + ((Sum * 100) % Zoom >= 50 ? 1 : 0));
    // Each position is scaled from the line's start in one go, so rounding does not build up from
    // run to run, and two runs that meet at an index get the same x.
    return X + BoxOffset + Doc->ZoomScale(At100);
}

int32_t TLinePaintState::FontAbove() const { return Font ? Font->Ascent() : 0; }
int32_t TLinePaintState::FontBelow() const { return Font ? Font->BelowBase : 0; }

int32_t TLinePaintState::Baseline() const {
    // The result is measured in pixels from the top of the line, without Y, which TextTop adds. A
    // positive csOffset is subtracted and so raises the text.
    const int32_t Above = Line->SpaceAbove();
    const int32_t Offset = Run[csOffset] == UnsetInt32 ? 0 : Run[csOffset] * 20;
    // A drop cap stands at eight tenths of its box, not counting the space above. A box 1000 twips
    // high with 100 above gives 900 * 8 / 10 + 100 = 820 twips.
    if (Line->HasFlag(lfDropCap) && Line->Box)
        return Doc->TwipsToPixelsY((Line->Box->Height() - Above) * 8 / 10 + Above - Offset);
    const int32_t Spacing = ParAttr(*Par, paLineSpacing), Rule = ParAttr(*Par, paLineRule);
    // Rule 0 with a negative spacing is an exact line height. The baseline lies at eight tenths of
    // it whatever the font: -240 puts it 192 twips below the space above.
    if (Rule == 0 && Spacing < 0) return Doc->TwipsToPixelsY(Above + (-Spacing) * 8 / 10 - Offset);
    const int32_t Zoom = Doc->Zoom > 0 ? Doc->Zoom : 100;
    // Both parts are added at 1600% and brought to the current zoom in one step, so the result is
    // rounded to screen pixels once and not once for each part.
    int32_t B = MulDiv(TwipsToZoomedPixels(Above - Offset, 1600) + Line->AboveBase, Zoom, 1600);
    // For a multiple below 240 the missing share of the text's ascent is taken off: 180 lifts the
    // baseline by 60/240, a quarter of TextAboveBase.
    if (Rule != 0 && Spacing > 0 && Spacing < 240)
        B -= MulDiv(Doc->ZoomScale(FromLayoutUnitsByZoom(Line->TextAboveBase, Doc)), 240 - Spacing, 240);
    return B;
}

int32_t TLinePaintState::TextTop() const {
    const int32_t Base = Baseline() + Y;
    // Raised and lowered text uses a font of 65% size, so dividing by 65% recovers the full-size
    // ascent or descent. A small ascent of 13 gives 20, which aligns the superscript's top with
    // normal text. A subscript is aligned by its bottom edge instead.
    const int32_t Script = Run[csScript] == UnsetInt32 ? 0 : Run[csScript];
    if (Script == 1) return Base - MulDiv(FontAbove(), 100, 65);
    if (Script == 2) return Base + MulDiv(FontBelow(), 100, 65) - FontHeight();
    return Base - FontAbove();
}

TRect TLinePaintState::SelectionRectOf(int32_t From, int32_t To) const {
    // Horizontally the rectangle follows the cached positions. The rest of the method decides how
    // much of the line's height it covers. Highlights and field shading both use it, so a change
    // here moves both.
    TRect R{XAt(From), Y, XAt(To), Y + H};
    const int32_t Spacing = ParAttr(*Par, paLineSpacing), Rule = ParAttr(*Par, paLineRule);
    const int32_t Above = Doc->TwipsToPixelsY(Line->SpaceAbove());
    const int32_t Text = Doc->ZoomScale(FromLayoutUnitsByZoom(Line->AboveBase + Line->BelowBase, Doc));
    const bool Last = Line->Index >= Par->LineCount() - 1;
    int32_t Height = H;
    if (Rule == 0 && Spacing < 0) {
        const int32_t Exact = Doc->TwipsToPixelsY(-Spacing);
        // An exact height larger than the text leaves its surplus above the text, so the top moves
        // down by the difference: height 30 and text 20 moves it 10 pixels.
        if (Exact > Text) R.Top += Exact - Text;
        Height = std::min(H, Text);
    } else if (Rule != 0 && Spacing == 240) {
        // At single spacing the full line height is kept, so fills of neighbouring lines meet. It
        // is cut only on a first or last line that carries the paragraph's space before or after.
        if ((Line->Index == 0 && EffectiveSpaceBefore(*Par) > 0) || (Last && EffectiveSpaceAfter(*Par) > 0))
            Height = std::min(H, Text + Above);
    } else {
        Height = std::min(H, Text + Above);
    }
    R.Top += Above;
    // The height is at least one pixel before it is limited to the bottom of the line, so the fill
    // never reaches into the next line.
    R.Bottom = std::min(Y + H, R.Top + std::max(1, Height - Above));
    return R;
}

// ---------------------------------------------------------------------------
// Colours

TColor TLinePaintState::ComputeTextColor() const {
    TColorPalette& P = PaintPalette();
    // The order matters: dimming overrides even an explicit colour, an explicit colour overrides
    // the shading, and only automatic text is chosen to contrast with the shading. Dimmed and
    // Shading must therefore be set before this is called.
    if (Dimmed) return ColorManager().VisibleColor(LinePaintGrey);
    const int32_t C = Run[csTextColor];
    if (C != UnsetInt32 && C != ColorAutomatic) return TColor(C);
    if (Shading != AutoColor) return PickContrastingColor(P[crAutoText], Shading);
    return P[crAutoText];
}

TColor TLinePaintState::MarkColor() const {
    // The special symbol colour is used only with the scheme's palette in force and a scheme that
    // sets its own automatic text colour. Dimmed lines also fall back, so their marks fade with
    // the text.
    if (!ColorManager().IsSchemePaletteCurrent() || CurrentColorScheme.Colors[crAutoText] == -1 || Dimmed)
        return ComputeTextColor();
    return PaintPalette()[crSpecialSymbol];
}

void TLinePaintState::Fill(const TRect& Rect, TColor Color) { PaintFill(*Dc, Rect, Color); }

// ---------------------------------------------------------------------------
// Runs

void TLinePaintState::EnsureRunFont() {
    // An unchanged font may still have been replaced in the device context by another drawing
    // step, so the handle is compared and selected again if needed.
    if (!FontDirty && Font) {
        if (Dc->CurrentFont() != Font->Handle) Dc->SelectFont(Font->Handle);
        return;
    }
    int32_t Size = Run[csSize] > 0 && Run[csSize] != UnsetInt32 ? Run[csSize] : 24;
    const bool Small = SlotOn(Run, csSmallCaps), Script = SlotOn(Run, csScript);
    // 52% is 80% of 65%, for small capitals that are also raised or lowered. A size of 24 becomes
    // 12 with both, 19 with small capitals alone and 16 with script alone.
    if (Small && Script) Size = MulDiv(Size, 52, 100);
    else if (Small) Size = MulDiv(Size, 80, 100);
    else if (Script) Size = MulDiv(Size, 65, 100);
    // The key is a copy, so the defaults filled in below do not reach Run, where an unset slot
    // must stay unset for later tests.
    TCharFormat Key = Run;
    if (Key[csScale] <= 0 || Key[csScale] == UnsetInt32) Key[csScale] = 100;
    // An unset font, or an index the font manager does not know, falls back to Times, or to font 0
    // if there is no Times index.
    if (Key[csFont] == UnsetInt32 || !FontManager().Font(Key[csFont])) Key[csFont] = std::max(0, FontManager().TimesFont);
    for (int Slot : {csBold, csItalic, csStrike, csDoubleStrike, csUnderline})
        if (Key[Slot] == UnsetInt32) Key[Slot] = 0;
    // Lines draw their own strike-through and underlines.
    Key[csStrike] = Key[csDoubleStrike] = Key[csUnderline] = 0;
    Font = FontManager().SelectSharedFont(Key.Slots.data(), Doc->FontPixelHeight(std::max(1, Size)), Dc, true, true);
    FontDirty = false;
}

void TLinePaintState::DrawRunChars(const char* Text, int32_t Count, int32_t Dx, int32_t Dy, int32_t From) {
    if (Count <= 0) return;
    const int32_t Left = XAt(From) + Dx + ExtraX;
    const int32_t Top = TextTop() + Dy;
    // One buffer for every run this thread paints: a print draws tens of thousands.
    static thread_local std::vector<int32_t> Advances;
    // The static buffer keeps its capacity between calls, so it is refilled completely here.
    // Positions outside the line, or a line without a width cache, get an advance of 0.
    Advances.assign(static_cast<size_t>(Count), 0);
    for (int32_t I = 0; I < Count; ++I)
        Advances[size_t(I)] = Widths && From + I >= 0 && From + I < Line->Length ? Widths[From + I] : 0;
    Dc->SetTextAlign(TA_TOP);
    Dc->SetBkMode(TRANSPARENT);
    // With wide text waiting, Text and Count are not used for drawing, yet the advances were built
    // from Count. The caller must therefore pass the size of Wide as Count.
    if (!Wide.empty()) {
        Dc->ExtTextOutW(Left, Top, 0, nullptr, Wide.data(), int32_t(Wide.size()), Advances.data());
        return;
    }
    Dc->ExtTextOut(Left, Top, 0, nullptr, Text, Count, Advances.data());
}

void TLinePaintState::DrawRunText(int32_t Dx, int32_t Dy, TColor Color) {
    // Index can run past the drawn bytes, as the content walk also counts positions beyond the
    // text, so the byte count is limited to the size of Display.
    const int32_t Count = Wide.empty() ? std::min(Index, int32_t(Display.size())) - RunStart : int32_t(Wide.size());
    if (Count <= 0) return;
    const TColor Saved = Dc->SetTextColor(Color);
    const bool Small = SlotOn(Run, csSmallCaps), All = SlotOn(Run, csAllCaps);
    // Only byte text is turned into capitals. Wide text is drawn as it stands, whatever the small
    // or all capitals setting.
    if ((Small || All) && Wide.empty()) {
        const std::string Bytes = Display.substr(size_t(RunStart), size_t(Count));
        std::string Upper = Bytes;
        for (char& C : Upper) {
            const uint8_t B = uint8_t(C);
            // In the Windows Latin code page the accented capitals lie 32 below their small
            // letters. 0xF7 is the division sign and has no capital. Each byte is replaced by one
            // byte, so the cached widths still match.
            if ((B >= 'a' && B <= 'z') || (B >= 0xE0 && B <= 0xFE && B != 0xF7)) C = char(B - 32);
        }
        if (!Small) {
            DrawRunChars(Upper.data(), Count, Dx, Dy, RunStart);
        } else {
            // Pieces of equal case: lower case shows as capitals of the smaller font.
            int32_t I = 0;
            // Run is changed for each piece so that EnsureRunFont picks the matching size. In
            // "Word 7" the W is full size, "ord" is drawn as small "ORD", and " 7" is full size
            // again because those bytes do not change.
            const TCharFormat Saved2 = Run;
            while (I < Count) {
                const bool Lower = Upper[size_t(I)] != Bytes[size_t(I)];
                int32_t J = I + 1;
                while (J < Count && (Upper[size_t(J)] != Bytes[size_t(J)]) == Lower) ++J;
                Run[csSmallCaps] = Lower ? 1 : 0;
                FontDirty = true;
                EnsureRunFont();
                DrawRunChars(Upper.data() + I, J - I, Dx, Dy, RunStart + I);
                I = J;
            }
            // The original format and its font must be back before the hyphen is measured below
            // and before FlushRun draws the next pass of the same run.
            Run = Saved2;
            FontDirty = true;
            EnsureRunFont();
        }
    } else {
        DrawRunChars(Wide.empty() ? Display.data() + RunStart : nullptr, Count, Dx, Dy, RunStart);
    }
    // A line broken at a hyphenation point shows the hyphen after its last run.
    if (Line->HasFlag(lfHyphenated) && Index >= Line->Length) {
        // The hyphen is placed back from the line's end by its own width, so it ends at
        // XAt(Length). It is drawn with each pass and so gets the same shadow and outline as the
        // text.
        const TSize Ext = Dc->GetTextExtentPoint("-", 1);
        Dc->TextOut(XAt(Line->Length) + Dx - Ext.Cx, TextTop() + Dy, "-", 1);
    }
    Dc->SetTextColor(Saved);
}

void TLinePaintState::FlushRun() {
    const int32_t Count = Wide.empty() ? Index - RunStart : int32_t(Wide.size());
    // An empty run returns before the font is given back at the end of this method, so a font set
    // by a SYMBOL field waits for the first run that has characters.
    if (Count <= 0) {
        RunStart = Index;
        return;
    }
    EnsureRunFont();
    // Underlines are only noted here and drawn together after the walk, once all runs are known.
    if (SlotOn(Run, csUnderline)) RecordUnderline(*this, RunStart, Index);
    if (!ObjectPending) {
        const int32_t FontH = std::max(1, FontHeight());
        const bool Outline = SlotOn(Run, csOutline);
        // The shadow goes first so that the text covers it. At a font height of 50 it is moved by
        // 2 pixels, and by 3 to the right with an outline, whose copies reach one pixel further.
        if (SlotOn(Run, csShadow)) {
            const int32_t A = std::max(1, FontH * 4 / 100);
            DrawRunText(A + (Outline ? 1 : 0), A, LinePaintGrey);
        }
        if (Outline) {
            // Eight copies, one pixel off in each direction, make the contour. The last one in the
            // page colour hollows it out, so it has to come after them.
            for (int32_t Dy = -1; Dy <= 1; ++Dy)
                for (int32_t Dx = -1; Dx <= 1; ++Dx)
                    if (Dx != 0 || Dy != 0) DrawRunText(Dx, Dy, TextColor);
            DrawRunText(0, 0, PaintPalette()[crPageBackground]);
        } else if (SlotOn(Run, csEmboss) || SlotOn(Run, csEngrave)) {
            // The grey copy stays in place and the coloured one moves by 2% of the font height, at
            // least a pixel: up and left for emboss, down and right for engrave.
            const int32_t A = std::max(1, FontH * 2 / 100);
            const int32_t D = SlotOn(Run, csEmboss) ? -A : A;
            DrawRunText(0, 0, RGB(0x80, 0x80, 0x80));
            DrawRunText(D, D, TextColor);
        } else {
            DrawRunText(0, 0, TextColor);
        }
    }
    const bool Strike = SlotOn(Run, csStrike), Double = SlotOn(Run, csDoubleStrike);
    if (Strike || Double) {
        int32_t End = Index;
        // Never through the paragraph mark of the paragraph's last line.
        if (End == Line->Length && Line->Index >= Par->LineCount() - 1 &&
            IsParEndTextCode(Par->CharAt(Line->StartOffset + End - 1)))
            --End;
        if (End > RunStart) {
            const int32_t Above = FontAbove();
            // The bar is placed by the share of the ascent above the baseline. With an ascent of
            // 40 a single strike starts 28 pixels above it and is 2 thick; a double one starts 24
            // above, with the second bar 4 pixels lower.
            const int32_t Top = TextTop() + Above - Above * (Strike ? 70 : 60) / 100;
            const int32_t Bar = std::max(1, Above * 7 / 100);
            TColor C = TextColor;
            // White embossed or engraved text stands out by its grey copy, which the bar does not
            // have, so a white bar is drawn in the automatic text colour.
            if ((SlotOn(Run, csEmboss) || SlotOn(Run, csEngrave)) && C == RGB(255, 255, 255)) C = PaintPalette()[crAutoText];
            Fill(TRect{XAt(RunStart), Top, XAt(End), Top + Bar}, C);
            if (Double) Fill(TRect{XAt(RunStart), Top + 2 * Bar, XAt(End), Top + 3 * Bar}, C);
        }
    }
    RunStart = Index;
    Wide.clear();
    // The SYMBOL font lasts for one run. SymbolFontBack holds the font to return to, which may
    // have been replaced by a font change met in the meantime.
    if (GiveBackAfterRun) {
        GiveBackAfterRun = false;
        Run[csFont] = SymbolFontBack;
        SymbolFontBack = UnsetInt32;
        FontDirty = true;
    }
}

// ---------------------------------------------------------------------------
// Highlight and field shading

namespace {

void PaintLineHighlights(TLinePaintState& S) {
    const uint8_t* D = S.Par->Content.Data;
    const int32_t End = std::min(S.Line->ContentStart + S.Line->ContentLength, S.Par->Content.Size);
    int32_t Pos = 0, RunFrom = 0;
    // The line starts with the highlight already in force, so Run must hold the format of the
    // line's start before this is called.
    int32_t Colour = S.Run[csHighlight];
    auto FillRun = [&](int32_t To) {
        if (To > RunFrom && Colour != UnsetInt32 && Colour != HighlightNone && Colour >= 0) {
            TColor C = TColor(Colour);
            if (S.Dimmed) C = LightenColor(C, 50);
            S.Fill(S.SelectionRectOf(RunFrom, To), C);
        }
    };
    for (int32_t I = S.Line->ContentStart; I < End;) {
        if (D[I] != 0) {
            ++Pos;
            ++I;
            continue;
        }
        if (I + ContentItemSize > End) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        if (Code == csHighlight) {
            // The stretch behind is filled with the old colour before the new value takes over.
            FillRun(Pos);
            RunFrom = Pos;
            Colour = Value;
        } else if (Code == icSpecialChar && Value >= tcParMark && Value <= tcPageBreak) {
            // Paragraph marks, breaks and cell ends are not highlighted. The text before them is
            // still filled by the call after the loop.
            break;
        } else if (Code == icSectionBreak || Code == icCellEnd || Code == icRowEnd) {
            break;
        } else if (IsPositionCode(Code)) {
            ++Pos;
        }
        I += ContentItemSize;
    }
    FillRun(Pos);
}

// Fields whose result is never shaded.
bool NeverShaded(uint8_t Type) { return Type == ftXE; }

void PaintLineFieldShading(TLinePaintState& S) {
    TLine& L = *S.Line;
    // The flag is cleared and set again only if some field reaches this line. Paint calls this
    // step only while the flag is set, so a line left without it is skipped until the flag is set
    // elsewhere.
    L.Flags &= ~uint32_t(lfFieldShading);
    const int32_t P = S.Par->Index;
    bool Any = false;
    for (const auto& F : S.Doc->Fields) {
        if (F->Kind != fkField || NeverShaded(F->FieldType)) continue;
        const TDocRange& R = F->Range;
        if (R.End.Par < P || R.Start.Par > P) continue;
        // Offsets become relative to the line. With StartOffset 40 and Length 30, a field from 50
        // to 90 gives 10 to 50 and is shaded from 10 to 30. A field that starts in an earlier
        // paragraph or ends in a later one is open on that side.
        const int32_t From = R.Start.Par < P ? 0 : R.Start.Offset - L.StartOffset;
        const int32_t To = R.End.Par > P ? L.Length : R.End.Offset - L.StartOffset;
        if (To <= 0 || From >= L.Length || To <= From) continue;
        TColor C = LinePaintGrey;
        if (S.Dimmed) C = LightenColor(C, 50);
        C = ColorManager().VisibleColorOnBackground(C, S.Shading);
        TRect Shade = S.SelectionRectOf(std::max(0, From), std::min(L.Length, To));
        // A result that runs to the paragraph's mark (a table of contents, its page
        // numbers at a right tab on the margin) is shaded up to the text area's
        // edge, not over the mark past it.
        if (const TBox* Box = L.Box)
            Shade.Right = std::min(Shade.Right, S.X + S.Doc->TwipsToPixelsX(Box->Width() - Box->Insets.Right -
                                                                               ParAttr(*S.Par, paRightIndent)));
        if (Shade.Right > Shade.Left) S.Fill(Shade, C);
        Any = true;
    }
    if (Any) L.Flags |= lfFieldShading;
}

// The rectangles of one overlay pass: the parts of the fragment's ranges on this line.
void CollectPassRects(TLinePaintState& S, TViewPaint& View, const TCompoundFragment& Fragment, int32_t Pass) {
    int32_t First, Last;
    if (!S.Line->SelectionRangesIn(Fragment, First, Last)) return;
    // The pass is set while the rectangles are added and put back to opSelection afterwards, so
    // code that adds rectangles later starts from the usual pass.
    View.Pass = Pass;
    const int32_t P = S.Par->Index;
    for (int32_t I = First; I <= Last; ++I) {
        const TDocRange& R = *Fragment.GetRange(I);
        const int32_t From = R.Start.Par < P ? 0 : std::max(0, R.Start.Offset - S.Line->StartOffset);
        const int32_t To = R.End.Par > P ? S.Line->Length : std::min(S.Line->Length, R.End.Offset - S.Line->StartOffset);
        if (To < From) continue;
        const int32_t Left = S.XAt(From);
        // An empty range on the line still gets a rectangle two pixels wide, so it stays visible.
        const int32_t Right = std::max(Left + 2, S.XAt(To));
        AddSelectionRect(*S.Doc, TRect{Left, S.Y, Right, S.Y + S.H});
    }
    View.Pass = opSelection;
}

// The selection overlays this line contributes to: the selection, then the
// fragments of the other passes of this paint.
void CollectLineSelection(TLinePaintState& S) {
    TDoc& Doc = *S.Doc;
    TViewPaint* View = CurrentViewPaint();
    // Nothing is collected without a view, or when the view being painted shows another document.
    if (!View || View->Doc != &Doc) return;
    if (S.Par->Flags & pflAuxiliary) return;
    // A selected cell is not marked again line by line. In headers and footers only the paragraphs
    // of the one being edited take part.
    if (S.Line->Box && S.Line->Box->IsCellSelected()) return;
    if (S.Line->Box && S.Line->Box->Story == stHeadersFooters) {
        if (!Doc.EditedHeaderFooter) return;
        const TDocRange Edited = Doc.GetEditedHeaderFooterRange();
        if (S.Par->Index < Edited.Start.Par || S.Par->Index > Edited.End.Par) return;
    }
    if (Doc.Selection && !S.Line->HoldsSelectedObject()) CollectPassRects(S, *View, *Doc.Selection, opSelection);
    for (int32_t Pass = opLocked; Pass < OverlayPassCount; ++Pass)
        if (const TCompoundFragment* F = View->PassFragments[Pass]) CollectPassRects(S, *View, *F, Pass);
}

} // namespace

// ---------------------------------------------------------------------------
// The content walk

namespace {

void DrawInlineObject(TLinePaintState& S, TShape* Shape) {
    if (!Shape) return;
    int32_t Sx = 100, Sy = 100;
    Shape->GetScale(Sx, Sy);
    const TSize Natural = Shape->NaturalPixelSize();
    // The object's own percentage is applied first and the zoom after it: 200 pixels at 50% are
    // 100, and 150 at a zoom of 150.
    const int32_t W = S.Doc->ZoomScale(MulDiv(Natural.Cx, Sx, 100));
    const int32_t H = S.Doc->ZoomScale(MulDiv(Natural.Cy, Sy, 100));
    const int32_t Offset = S.Run[csOffset] == UnsetInt32 ? 0 : S.Run[csOffset] * 20;
    const int32_t Left = S.XAt(S.Index);
    // The object's bottom edge stands on the baseline, raised by the character offset. The
    // baseline is worked out from the line's ascent and not by Baseline(), so exact or reduced
    // line spacing does not shift the object.
    const int32_t Top = S.Y +
                        S.Doc->ZoomScale(FromLayoutUnitsByZoom(S.Line->AboveBase, S.Doc) + TwipsToPixels(S.Line->SpaceAbove())) -
                        H - S.Doc->TwipsToPixelsY(Offset);
    TPaintRequest Request;
    Request.Dc = S.Dc;
    Request.Target = TRect{Left, Top, Left + W, Top + H};
    if (!S.Preview && S.Doc->SelectionIsSingleObject() && S.Doc->ShapeAtPos(S.Doc->Selection->GetRange(0)->Start) == Shape)
        Request.Flags |= prSelected;
    if (S.Dimmed) Request.Flags |= prLightened;
    Shape->Draw(Request);
}

} // namespace

void TLine::Paint(TDeviceContext& Dc, int32_t X, int32_t Y) {
    if (!Par || !Par->Doc) return;
    TDoc& Doc = *Par->Doc;
    Flags |= lfPainting;
    // The destructor clears lfPainting on every way out, including the early returns below.
    struct TClearPainting {
        TLine& L;
        ~TClearPainting() { L.Flags &= ~uint32_t(lfPainting); }
    } ClearPainting{*this};

    TLinePaintState S;
    S.Line = this;
    S.Par = Par;
    S.Doc = &Doc;
    S.Dc = &Dc;
    S.Bitmap = PaintBitmapFor(Dc);
    S.X = X;
    S.Y = Y;
    S.BoxOffset = Box ? Box->PixelInsets.Left : 0;
    S.H = PixelHeight();
    S.Preview = IsPreviewDocument(Doc);
    TViewPaint* View = CurrentViewPaint();

    if (!S.Preview && View && View->UpdateRegion) {
        const int32_t BoxWidth = Box ? Box->PixelRect.Right - Box->PixelRect.Left : 100000;
        // The line's rectangle is widened by 5 pixels on each side before it is tested against the
        // update region. Without a box the width is unknown, so a very wide one is assumed.
        TRegion Probe(TRect{X - 5, Y - 5, X - 5 + BoxWidth + 10, Y - 5 + S.H + 10});
        TRegion Meet;
        if (Meet.Combine(Probe, *View->UpdateRegion, RGN_AND) == NULLREGION) return;
    }

    // Formatting marks are never shown in print preview.
    S.Marks = FormattingMarksShown(Doc) && !Doc.PrintPreview;
    EnsureWidthCache();
    // The cache holds 4 bytes and then 2 for each character of the paragraph. A line at offset 10
    // with 20 characters needs 64 bytes. If the cache is too short, Widths is not set and all
    // advances count as 0.
    if (Par->WidthCache && Par->WidthCache->Size >= 4 + 2 * (StartOffset + Length))
        S.Widths = reinterpret_cast<const uint16_t*>(Par->WidthCache->Data + 4) + StartOffset;
    // XAt adds StartX to every position, so it has to be set before any drawing step.
    S.StartX = StartX();
    const bool Auxiliary = (Par->Flags & pflAuxiliary) != 0;
    // An auxiliary paragraph such as a list label is hidden or dimmed with the paragraph that owns
    // it.
    const TPar& Owner = Auxiliary && Par->OwnerPar ? *Par->OwnerPar : *Par;
    if (Doc.IsParTextHiddenForHeaders(Owner.Index)) return;
    S.Dimmed = Doc.IsParDimmed(Owner.Index);
    // Outside the spotlight; a list label goes with its paragraph's first line.
    if (!S.Dimmed && Doc.SpotlightActive()) {
        const TLine* Judged = Auxiliary ? (Owner.Lines.empty() ? nullptr : Owner.Lines.front()) : this;
        S.Dimmed = Judged && LineOutsideSpotlight(Doc, *Judged);
    }
    const int32_t Shade = GetParFormatField(Par->ParFormat, paShading);
    // The paragraph's own shading takes precedence over the cell's. The value is kept for choosing
    // text colours that contrast with it.
    if (Shade != UnsetInt32 && Shade >= 0) S.Shading = TColor(Shade);
    else if (Box && Box->EnclosingCellBox() && Box->CellShading() != AutoColor) S.Shading = Box->CellShading();

    // Shading is painted before highlights, field shading and text, since each later step is drawn
    // over the earlier ones.
    PaintParagraphShading(S);
    PaintListLabel(S);
    PaintLineNumber(S);

    // This is the format in force at the line's first position. The walk below only applies
    // changes to it, and the highlight step also starts from it.
    S.Run = GetFontRecord(Doc, StateIndex);
    S.FontDirty = true;
    S.EnsureRunFont();

    if (HasFlag(lfHighlight)) PaintLineHighlights(S);
    const bool FieldShading = (Options.View.FldShading == 2 && !Doc.PrintPreview) || (Options.View.FldShading == 1 && S.Marks);
    if (!Doc.Fields.empty() && HasFlag(lfFieldShading) && !Auxiliary && !HasFlag(lfDropCap) && !S.Preview && FieldShading)
        PaintLineFieldShading(S);

    // The text as drawn: a scratch copy, with mark glyphs when marks are shown.
    S.Display.assign(reinterpret_cast<const char*>(Par->TextBytes().Data) + StartOffset, size_t(std::max(0, Length)));
    if (!S.Preview) {
        if (View) CollectLineSelection(S);
        if (S.Marks) {
            const bool Spaces = MarkKindShown(Doc, 2);
            // Each byte is replaced by exactly one byte, so indices into Display still match the
            // widths. The walk later reads the glyph back from here for special spaces and dashes.
            for (char& C : S.Display) {
                const uint8_t G = MarkGlyphOf(uint8_t(C), Spaces);
                if (G) C = char(G);
            }
            PaintKeepMarker(S);
        }
        PaintOutlineBox(S);
    }

    S.TextColor = S.ComputeTextColor();
    const uint8_t* D = Par->Content.Data;
    const int32_t End = std::min(ContentStart + ContentLength, Par->Content.Size);
    S.RunStart = S.Index = 0;
    int32_t Skipped = 0, Objects = 0;
    // Steps over a position that has a drawing step of its own. The pending run must be flushed
    // first, because moving RunStart would drop its characters undrawn.
    auto SkipPosition = [&]() {
        ++S.Index;
        S.RunStart = S.Index;
        ++Skipped;
    };
    // The pending run is always the positions from RunStart up to Index. Characters only extend
    // it, and anything that changes the format or draws by itself flushes it first.
    for (int32_t I = ContentStart; I < End && S.Index <= Length;) {
        if (D[I] != 0) {
            // A run is either bytes or wide characters, so waiting wide text is drawn before a
            // byte is counted.
            if (!S.Wide.empty()) S.FlushRun();
            ++S.Index;
            ++I;
            continue;
        }
        if (I + ContentItemSize > End) break;
        const uint8_t Code = D[I + 1];
        const int32_t Value = ItemValueAt(D + I);
        I += ContentItemSize;
        if (IsCharFormatCode(Code)) {
            switch (Code) {
            case csFont:
                S.FlushRun();
                // While a SYMBOL run is still pending, a font change must not replace its font.
                // The value is kept as the font to return to.
                if (S.GiveBackAfterRun) S.SymbolFontBack = Value;
                else {
                    S.Run[csFont] = Value;
                    S.FontDirty = true;
                }
                break;
            // These codes change which font is selected, so the font is marked dirty. The group
            // below affects only how the run is drawn and keeps the font.
            case csSize: case csBold: case csItalic: case csSmallCaps: case csAllCaps: case csScript: case csScale:
                S.FlushRun();
                S.Run[Code] = Value;
                S.FontDirty = true;
                break;
            case csStrike: case csDoubleStrike: case csUnderline: case csUnderlineColor: case csShadow: case csOutline:
            case csEmboss: case csEngrave: case csOffset:
                S.FlushRun();
                S.Run[Code] = Value;
                break;
            case csTextColor:
                S.FlushRun();
                S.Run[Code] = Value;
                S.TextColor = S.ComputeTextColor();
                break;
            case csHighlight:
                // Highlights were painted before the walk, so on a line that is not dimmed a
                // change of highlight does not break up the run.
                if (S.Dimmed) {
                    S.FlushRun();
                    S.Run[Code] = Value;
                    S.TextColor = S.ComputeTextColor();
                }
                break;
            default: break;
            }
            continue;
        }
        switch (Code) {
        case icSpecialChar: {
            const uint8_t C = uint8_t(Value);
            if (C == tcParMark) {
                S.FlushRun();
                if (S.Marks && MarkKindShown(Doc, 4) && !S.Preview) PaintMarkGlyph(S, 0xB6);
                SkipPosition();
            } else if (C == tcColumnBreak || C == tcPageBreak) {
                S.FlushRun();
                if (S.Marks && !S.Preview) PaintBreakLabel(S, C == tcPageBreak ? 0 : 1);
                SkipPosition();
            } else if (C == tcLineBreak) {
                S.FlushRun();
                if (S.Marks && !S.Preview) PaintLineBreakMark(S);
                SkipPosition();
            } else if (C == tcTab) {
                S.FlushRun();
                // The stop the tab went to, as line breaking chose it.
                PrepareTabsForPar(*Par);
                int32_t Kind = 0, Leader = 0;
                const int32_t From = LayoutToTwips(XPos[S.Index + 1], &Doc);
                // The first stop beyond the position decides, which relies on the stops being in
                // ascending order. Without one, Kind and Leader stay 0.
                for (uint32_t Stop : LayoutEngine().Tabs)
                    if (TabStopPosition(Stop) > From) {
                        Kind = TabStopKind(Stop);
                        Leader = TabStopLeader(Stop);
                        break;
                    }
                PaintTab(S, Kind, Leader);
                // The tab is skipped as a position and never belongs to a flushed run, so its
                // underline has to be recorded here.
                if (SlotOn(S.Run, csUnderline)) RecordUnderline(S, S.Index, S.Index + 1);
                SkipPosition();
            } else if (C == tcSoftHyphen) {
                S.FlushRun();
                // A width of 0 means the line was not broken at this hyphen, so it shows only as a
                // mark. With a width it is drawn as '-' in a run of its own.
                const int32_t W = S.Widths && S.Index < Length ? S.Widths[S.Index] : 0;
                if (W < 1) {
                    if (S.Marks && MarkKindShown(Doc, 8) && !S.Preview) PaintOptionalHyphenMark(S);
                    SkipPosition();
                } else if (S.Marks && MarkKindShown(Doc, 8) && !S.Preview) {
                    PaintOptionalHyphenMark(S);
                    SkipPosition();
                } else if (S.Index < Length) {
                    S.Display[size_t(S.Index)] = '-';
                    ++S.Index;
                    S.FlushRun();
                }
            } else if (C == tcAutoNoteNumber) {
                S.FlushRun();
                PaintNoteMark(S);
                if (SlotOn(S.Run, csUnderline)) RecordUnderline(S, S.Index, S.Index + 1);
                SkipPosition();
            } else if ((C >= tcNoBreakSpace && C <= tcEnDash) || (C >= tcEnSpace && C <= tcQuarterEmSpace)) {
                S.FlushRun();
                if (S.Index >= Length) {
                    ++S.Index;
                } else if (S.Marks && !S.Preview) {
                    PaintMarkGlyph(S, uint8_t(S.Display[size_t(S.Index)]));
                    SkipPosition();
                } else {
                    // The code byte in the scratch copy is replaced and drawn at once as a run of
                    // one character. Advances still come from the cache, so a blank stands for a
                    // space of any width.
                    S.Display[size_t(S.Index)] = char(SubstituteOf(C));
                    ++S.Index;
                    S.FlushRun();
                }
            } else {
                ++S.Index;
            }
            break;
        }
        case icCellEnd:
        case icRowEnd:
            S.FlushRun();
            if (S.Marks && MarkKindShown(Doc, 4) && !S.Preview) PaintMarkGlyph(S, 0xA4);
            SkipPosition();
            break;
        case icSectionBreak:
            S.FlushRun();
            if (S.Marks && !S.Preview) {
                const TSection* Sec = RefTarget<TSection>(Value);
                // Labels 0 and 1 are the page and column break, so section kinds 0 to 3 become 2
                // to 5. Without a section the label is 3.
                PaintBreakLabel(S, 2 + (Sec ? std::clamp<int32_t>(Sec->SectFormat.BreakKind, 0, 3) : 1));
            }
            SkipPosition();
            break;
        case icUnicodeChar:
            // Bytes before the first wide character are drawn first. Further wide characters find
            // Wide filled and join the same run.
            if (S.Index > S.RunStart && S.Wide.empty()) S.FlushRun();
            S.Wide.push_back(char16_t(Value == ' ' && S.Marks && MarkKindShown(Doc, 2) ? 0xB7 : Value));
            ++S.Index;
            break;
        case icShape: {
            S.FlushRun();
            DrawInlineObject(S, RefTarget<TShape>(Value));
            ++Objects;
            SkipPosition();
            break;
        }
        case icFieldStart:
        case icFieldEnd: {
            // Field starts and ends take up no text position, so Index is left alone in all
            // branches here.
            TField* F = FieldOfRef(Value);
            if (!F) break;
            const bool Start = Code == icFieldStart;
            if (F->Kind == fkBookmark && !S.Preview) {
                const bool Hidden = (F->NoteFlags & nfHiddenBookmark) != 0;
                if (!Hidden && S.Marks && MarkKindShown(Doc, 0x10)) {
                    S.FlushRun();
                    PaintFieldMarker(S, Start, 0, 0);
                }
            } else if (F->Kind == fkField && F->FieldType == ftXE && Start && S.Marks && MarkKindShown(Doc, 0x40)) {
                S.FlushRun();
                PaintFieldMarker(S, true, 1, 0);
            } else if (F->Kind == fkField && F->FieldType == ftSymbol && Start) {
                // SYMBOL "c" \f "Font": the named font for the one run after the start.
                const WideString& Code16 = F->CodeText;
                const size_t At = Code16.find(u"\\f");
                if (At != WideString::npos) {
                    // The font name is the first quoted text after \f: SYMBOL 183 \f "Symbol"
                    // gives Symbol. Without a closing quote the font stays as it is.
                    size_t Q1 = Code16.find(u'"', At), Q2 = Q1 == WideString::npos ? Q1 : Code16.find(u'"', Q1 + 1);
                    if (Q2 != WideString::npos) {
                        std::string Face;
                        for (size_t K = Q1 + 1; K < Q2; ++K) Face += char(Code16[K] < 256 ? Code16[K] : '?');
                        const int32_t Index = FontManager().FindOrAddFont(Face, 2, true);
                        if (Index >= 0) {
                            // The text before the field is drawn in its own font first. The font
                            // to return to must be saved before Run is overwritten.
                            S.FlushRun();
                            S.SymbolFontBack = S.Run[csFont];
                            S.GiveBackAfterRun = true;
                            S.Run[csFont] = Index;
                            S.FontDirty = true;
                        }
                    }
                }
            }
            break;
        }
        default: break;
        }
    }
    // Draws what is left after the last code. The conditions can also let an empty run through,
    // for which FlushRun returns without drawing.
    if (S.Index > S.RunStart || !S.Wide.empty() || Skipped == 0 || Objects == S.Index) S.FlushRun();

    std::vector<uint32_t> OwnStops;
    if (!Auxiliary && !HasFlag(lfDropCap) && ParOwnTabStops(*Par, OwnStops) &&
        !(HasFlag(lfRowPiece) && !HasFlag(lfFirstPiece)))
        PaintBarTabs(S);
    // The underlines follow the walk because the last run is recorded only by the final flush
    // above.
    if (!S.Underlines.empty()) DrawUnderlines(S);
    if (!S.Preview && !Auxiliary && !HasFlag(lfDropCap)) PaintSpellingMarks(S);
    const int32_t BorderSet = ParAttr(*Par, paBorders);
    if (BorderSet > 0 && !Auxiliary && !HasFlag(lfDropCap)) PaintParagraphBorders(S);

    // Reading the heap's use walks the allocator's free lists: once a paragraph.
    if (Index == Par->LineCount() - 1 && GetHeapInUse() > HeapPressureLimit) Par->WidthCache.reset();
}

} // namespace qv
