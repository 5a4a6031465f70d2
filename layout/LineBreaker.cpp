// Line breaking: fills one line from a place in a paragraph's content stream. It
// walks text bytes and items, keeps the run format, measures each character with
// the measuring font, appends its x position, tracks the extents above and below
// the baseline, remembers the last place where the line may break and decides,
// character by character, whether the next one still fits. Tabs, inline pictures
// and rules, special characters and marks get their widths here; automatic
// hyphenation and the fitting of a piece into a wrap band are the two
// refinements at the end of the file.
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "foundation/Constants.h"
#include "foundation/FontManager.h"
#include "foundation/SharedFont.h"
#include "foundation/Units.h"
#include "layout/Hyphenation.h"
#include "layout/InlineObjects.h"
#include "layout/LineLayout.h"
#include "platform/CodePages.h"
#include "platform/Gdi.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string_view>

namespace qv {

namespace {

enum TBuilderFlag : uint32_t {
    // E.Run changed but the matching font is not selected yet. Selection waits for the next
    // character to be measured, so a series of format items costs one selection.
    bsFontMarked = 0x1,
    // The Cp fields hold a state to return to. Cleared at each new break opportunity, where the
    // current state becomes the right one.
    bsCheckpoint = 0x2,
    // A blank ran over the limit and was taken all the same; the next character that overflows may
    // then end the line right where it stands.
    bsBlankHangs = 0x4,
    // The first character of the line did not fit and was taken anyway, so that the line makes
    // progress.
    bsForcedChar = 0x8,
    // The text after the last break is being walked a second time, now with hyphenation points as
    // break opportunities.
    bsHyphenMode = 0x10,
    // Set once a fitted picture is taken; the next character tested ends the line.
    bsFitPicture = 0x20,
    bsHorizontalRule = 0x40,
    // The run carries the font named by a symbol field; SavedFontIndex holds the font to go back
    // to.
    bsSymbolFont = 0x80,
    // The row's height must be worked out again at the next band test.
    bsExtentsChanged = 0x100,
    // A page break and the mark right after it share this line.
    bsMarkKept = 0x200,
    // The piece has run into an exclusion, so its end is no longer a free line end.
    bsPastShape = 0x400,
    // Suppresses kerning for the first character after a restart: the first walk may already have
    // added it to the position at the break.
    bsKernReset = 0x800,
    bsUnicode = 0x1000,
};

// A line may break after a tab, dashes, the optional hyphen, special spaces, a
// space and "-"; nowhere else.
const std::array<bool, 256> BreakAfterTable = [] {
    std::array<bool, 256> T{};
    for (int C : {9, 13, 14, 15, 18, 19, 20, 32, 45}) T[size_t(C)] = true;
    return T;
}();

// Ideographic text (Chinese, Japanese) has no spaces between its words: a line
// may also end before an ideograph, a kana or a full-width sign. Closing signs,
// small kana and the prolonged sound mark never start a line.
bool IsIdeographic(int32_t C) {
    // Hangul syllables (from 0xAC00) lie outside these ranges, so they do not open a break before
    // themselves the way an ideograph does.
    return (C >= 0x2E80 && C <= 0x2FFF) || (C >= 0x3000 && C <= 0x30FF) || (C >= 0x3400 && C <= 0x4DBF) ||
           (C >= 0x4E00 && C <= 0x9FFF) || (C >= 0xF900 && C <= 0xFAFF) || (C >= 0xFF01 && C <= 0xFF9F);
}

// For example the full stop U+3002 stays with the ideograph before it, because UnicodeChar then
// records no break in front of it.
bool NeverStartsALine(int32_t C) {
    static constexpr std::u16string_view Closing = u"\u3001\u3002\u3005\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u3019"
                                                   u"\u301B\u301C\u301E\u301F\u303B\u3041\u3043\u3045\u3047\u3049"
                                                   u"\u3063\u3083\u3085\u3087\u308E\u3095\u3096\u309B\u309C\u309D"
                                                   u"\u309E\u30A0\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5"
                                                   u"\u30E7\u30EE\u30F5\u30F6\u30FB\u30FC\u30FD\u30FE\uFF01\uFF09"
                                                   u"\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF61\uFF63\uFF64"
                                                   u"\uFF65\uFF70\uFF9E\uFF9F";
    return Closing.find(char16_t(C)) != std::u16string_view::npos;
}

// After one of these, UnicodeChar sets NoBreakAt, which makes BreakBeforeHere refuse the place
// between the bracket and what follows.
bool NeverEndsALine(int32_t C) {
    static constexpr std::u16string_view Opening = u"\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301A\u301D"
                                                   u"\uFF08\uFF3B\uFF5B\uFF62";
    return Opening.find(char16_t(C)) != std::u16string_view::npos;
}

// After an ideograph a line may also end before a Latin letter, a digit or any
// other sign that is not closing punctuation: "。NeoOffice" breaks after the stop.
bool MayStartAfterIdeograph(int32_t C) {
    // The closing quotes appear twice, as bytes 0x92 and 0x94 and as U+2019 and U+201D, because
    // MeasureText passes raw code page bytes while UnicodeChar passes code points.
    static constexpr std::u16string_view Closing = u"!%),.:;?]}\u0092\u0094\u00BB\u2019\u201D";
    return C > 32 && C != 45 && Closing.find(char16_t(C)) == std::u16string_view::npos && !NeverStartsALine(C);
}

// Codes that add no height to a line: AddChar zeroes their extents and keeps the real ones as the
// fallback for a line of blanks.
bool IsBlankCode(int32_t C) { return C == 9 || C == 11 || C == 18 || C == 19 || C == 20 || C == 32; }

// Edges that merely touch do not meet: a rectangle ending at 1000 and another starting at 1000 may
// stand side by side.
bool RectsMeet(const TRect& A, const TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// The wrap pieces are 16-byte rectangles packed in a byte buffer, hence the copy in place of a
// cast. The index is not checked; callers derive it from Size / 16.
TRect PieceAt(const TMemory& Pieces, int32_t I) {
    TRect R{};
    std::memcpy(&R, Pieces.Data + I * 16, 16);
    return R;
}

void SetPieceAt(TMemory& Pieces, int32_t I, const TRect& R) { std::memcpy(Pieces.Data + I * 16, &R, 16); }

THyphenationSource HyphSource = nullptr;

// Fills one line and is then thrown away. Fill calls Step for each byte or item; the character
// methods work out width and extents and offer them to AddChar, which takes the character or
// refuses it. A refusal ends the line before the character (CaseA), at the last break (CaseB), or
// sends the walk back once to try hyphenation (Restart). The run format and the selected font live
// in the shared engine, so they outlast the builder and carry over to the next line.
class TLineBuilder {
public:
    // Line.Par must be set, as it is followed here. The content pointer is kept for the whole
    // fill, so the paragraph's content must not be changed meanwhile.
    TLineBuilder(TLine& ALine, int32_t AStart, int32_t ABytes, TWrapContext* AWrap)
        : E(LayoutEngine()), Line(ALine), Par(*ALine.Par), Doc(ALine.Par->Doc), Wrap(AWrap), D(ALine.Par->Content.Data),
          Start(AStart), Bytes(ABytes) {}

    void Fill();

private:
    TLayoutEngine& E;
    TLine& Line;
    TPar& Par;
    TDoc* Doc;
    TWrapContext* Wrap;
    const uint8_t* D;
    int32_t Start;
    int32_t Bytes;
    // Bytes consumed since Start. It runs apart from Line.Length, which counts characters: a text
    // byte adds one to both, a special character's item adds its whole size here but one character
    // there, and a format item adds no character.
    int32_t Scan = 0;
    // Characters up to the last place where the line may end; 0 means no such place yet.
    // Line.ContentLength holds the matching byte count.
    int32_t BreakCount = 0;
    // The line's note references as they stood at the last break, so that a reference after it
    // goes to the next line together with its text.
    TField* BreakFootnote = nullptr;
    TField* BreakEndnote = nullptr;
    // Extents for a line on which nothing had any height, used by FinishLine.
    int32_t FallbackAbove = 0, FallbackBelow = 0;
    // Index of a centred, right or decimal tab whose width is still open, -1 for none, and the
    // distance from the text before it to the stop.
    int32_t TabIndex = -1, TabDistance = 0;
    uint8_t TabKind = 0;
    int32_t Kern = 0, Spacing = 0;
    int32_t SavedFontIndex = 0;
    uint32_t St = 0;
    // The state saved by SaveCheckpoint, valid while bsCheckpoint is set.
    int32_t CpAbove = 0, CpTextAbove = 0, CpBelow = 0, CpBandHeight = 0;
    TCharFormat CpRun{};
    // Tells a refused character that the walk was rewound and goes on, rather than ended.
    bool Restarted = false;
    bool Ended = false;
    bool TabsReady = false;
    // The word being hyphenated, as paragraph offsets; meaningful in hyphenation mode.
    int32_t HyphWordStart = 0, HyphWordLength = 0;
    int32_t NoBreakAt = -1;   // the line may not end after this many characters (an opening bracket)
    bool AfterIdeograph = false;   // the last character taken is an ideograph, a kana or a full-width sign

    // While the engine measures this document again, the overflow test and hyphenation are off:
    // the line's extent is settled and just its positions are wanted.
    bool Remeasuring() const { return Doc && E.RemeasuringDoc == Doc; }
    bool Draft() const { return Doc && (Doc->ViewMode == 1 || Doc->ViewMode == 2); }
    int32_t Len() const { return Line.Length; }
    int32_t XEnd() const { return Line.X(Line.Length); }
    uint8_t CharAt(int32_t K) const { return Par.CharAt(Line.StartOffset + K); }

    void Step();
    void SelectFont() {
        SelectRunFont(Doc, 2 | 4 | 8);
        St &= ~uint32_t(bsFontMarked);
        St |= bsExtentsChanged;
    }
    void SelectFontIfMarked() {
        if (St & bsFontMarked) SelectFont();
    }
    void FallbackFromFont() {
        FallbackAbove = E.FontAbove;
        FallbackBelow = E.FontBelow;
    }
    void SaveCheckpoint();
    void RestoreCheckpoint();
    // Saves before the first change after a break and skips later ones, which would otherwise
    // overwrite the format the line has to fall back to.
    void CheckpointUnlessPending() {
        if (!(St & bsCheckpoint)) SaveCheckpoint();
    }
    // Puts the run's own font back and leaves it marked. MeasureText calls this after selecting
    // the font, so the byte at hand is still measured in the symbol font and the next one is not.
    void GiveBackSymbolFont() {
        if (St & bsSymbolFont) {
            E.Run[csFont] = SavedFontIndex;
            St &= ~uint32_t(bsSymbolFont);
            St |= bsFontMarked;
        }
    }
    int32_t SpacingUnits() const {
        const int32_t S = E.Run[csSpacing];
        return S == UnsetInt32 || S == 0 ? 0 : TwipsToLayout(S, Doc);
    }
    int32_t HyphenWidth() const { return E.Font ? E.Font->Widths['-'] : 0; }
    // A drop cap stands as tall as its letter's own shape, not as its font's
    // lines: a little above the glyph's top and below its bottom.
    void DropCapExtents(uint32_t CodePoint, int32_t& Above, int32_t& Below) const {
        // Leaves Above and Below as given when the line is no drop cap or the glyph box cannot be
        // had. With the glyph top at 40 and a box 60 high, 20 lie below the baseline, giving 42
        // above and 21 below.
        TGlyphBox Glyph;
        if (!Line.HasFlag(lfDropCap) || !E.Font || !E.Font->Handle || !E.Font->Handle->GlyphBlackBox(CodePoint, Glyph))
            return;
        Above = ScaleByPercent(std::max(0, Glyph.OriginY), 105);
        Below = ScaleByPercent(std::max(0, int32_t(Glyph.BlackBoxY) - Glyph.OriginY), 105);
    }

    // Takes one character if it fits. On true the caller must add ContentItemSize - 1 to Scan when
    // the character came from an item (FromRecord), since AddChar itself advances by one byte; on
    // false the caller must call EndAfterFailedChar.
    bool AddChar(int32_t Code, int32_t Advance, int32_t Above, int32_t TextAbove, int32_t Below, bool FromRecord);
    bool CaseA();
    bool CaseB();
    bool Restart(bool FromCaseA);
    // After a restart nothing is finished: Scan is already rewound and Fill goes on stepping from
    // there.
    void EndAfterFailedChar() {
        if (Restarted) return;
        FinishPendingTab();
        FinishLine();
        Ended = true;
    }

    void BreakBeforeHere();
    void MeasureText(uint8_t B);
    void Mark(int32_t Code);
    void Special(int32_t Code);
    void Break(int32_t Code);
    void Tab();
    void UnicodeChar(int32_t Code);
    void InlineObject(int32_t Ref);
    void FieldStart(int32_t Ref);
    void FieldEnd(int32_t Ref);
    int32_t NoteMarkWidth();
    int32_t LineStartX();
    void FinishPendingTab();
    void FinishLine();
    void AddTrailingHyphen();
    uint8_t UpperByte(uint8_t B) const;
    bool IsLowerByte(uint8_t B) const;

    // Automatic hyphenation and wrap bands
    bool Hyphenate();
    bool IsHyphenationPoint() const;
    int32_t CountHyphenatedLinesBefore() const;
    bool WordHasOptionalHyphen(int32_t WordStart, int32_t WordLength) const;
    bool FitsWrapBand(bool HasX, int32_t X, int32_t Above, int32_t Below, int32_t TextAbove);
    bool RowTouchedByShapes() const;
    int32_t LineSpacedHeight(int32_t Above, int32_t Below, int32_t TextAbove) const;
};

// ---------------------------------------------------------------------------
// The walk

void TLineBuilder::Fill() {
    // The first piece of a row has to compute the band height; later pieces begin with the height
    // the row already has.
    St = Line.HasFlag(lfFirstPiece) ? uint32_t(bsExtentsChanged) : 0u;
    Line.Length = 0;
    Line.ContentLength = 0;
    Line.Flags &= ~uint32_t(lfHyphenated | lfFitPicture | lfHorizontalRule | lfSectionBreak | lfPageBreakWithMark);
    Line.GrowXPos(std::max(8, std::min(4 * (Par.Length() - Line.StartOffset), 320)));
    Line.XPos[1] = LineStartX();
    if (!Wrap || Line.HasFlag(lfFirstPiece) || Line.Index == 0) {
        Line.AboveBase = Line.TextAboveBase = Line.BelowBase = 0;
    } else {
        // A further piece of the same row starts with the extents of the piece before it, so its
        // first band test already counts the row's earlier text. The Index check above keeps this
        // access in range.
        const TLine& Previous = *Par.Lines[size_t(Line.Index - 1)];
        Line.AboveBase = Previous.AboveBase;
        Line.TextAboveBase = Previous.TextAboveBase;
        Line.BelowBase = Previous.BelowBase;
    }
    // A new row starts without height; what it takes makes the band grow.
    if (Wrap && Line.HasFlag(lfFirstPiece)) Wrap->BandHeight = 0;
    // On the line after a drop cap the font is selected again before the first character is
    // measured.
    if (Line.Index == 1 && !Par.Lines.empty() && Par.Lines.front()->HasFlag(lfDropCap)) St |= bsFontMarked;
    FallbackFromFont();
    BreakFootnote = Line.Footnote();
    BreakEndnote = Line.Endnote();
    const int32_t Highlight = E.Run[csHighlight];
    // A highlight carried over from the line before has no format item here to set the flag.
    if (Highlight != HighlightNone && Highlight != UnsetInt32) Line.Flags |= lfHighlight;
    while (!Ended && Scan < Bytes) Step();
    // The content ran out without a forced end: the line takes all the bytes and ends here.
    if (!Ended) {
        FinishPendingTab();
        AddTrailingHyphen();
        Line.ContentLength = Bytes;
        FinishLine();
    }
}

// A nonzero byte is a character. A zero byte opens an item of ContentItemSize bytes, with its tag
// in the second byte and a value after it. Every path must advance Scan, rewind it for a restart
// or end the line, or Fill would loop for ever.
void TLineBuilder::Step() {
    const int32_t I = Start + Scan;
    const uint8_t B = D[I];
    if (B != 0) {
        MeasureText(B);
        return;
    }
    if (Bytes - Scan < ContentItemSize) {   // a cut-short item: the stream ends here
        Scan = Bytes;
        return;
    }
    const uint8_t Tag = D[I + 1];
    const int32_t Value = ItemValueAt(D + I);
    if (Tag <= icLastCharFormat) {
        Scan += ContentItemSize;
        // Neither of these changes the width of a character here, so no checkpoint is taken and
        // the font stays selected.
        if (Tag == csCharStyle || Tag == csLanguage) {
            if (Tag == csLanguage) E.Run[csLanguage] = Value;   // kept for capitals and hyphenation
            return;
        }
        if (Tag == csTextColor) {
            // Colour changes no width, but the run is handed on as the next line's starting
            // format, so a return to the break must undo it as well.
            CheckpointUnlessPending();
            E.Run[csTextColor] = Value;
            return;
        }
        if ((St & bsSymbolFont) && Tag == csFont) {
            // Inside a symbol font a font item changes the font to go back to, not the one in use.
            SavedFontIndex = Value;
            return;
        }
        CheckpointUnlessPending();
        int32_t V = Value;
        // The engine's run keeps sizes in layout units, and the kerning threshold too, so that
        // MeasureText can compare the two. Unset and zero pass through unchanged.
        if ((Tag == csSize || Tag == csKerning) && V != UnsetInt32 && V > 0) V = ToLayoutUnitsByZoom(V, Doc);
        E.Run[Tag] = V;
        if (Tag == csHighlight && V != HighlightNone && V != UnsetInt32) Line.Flags |= lfHighlight;
        St |= bsFontMarked;
        return;
    }
    switch (Tag) {
    case icSpecialChar: Special(Value & 0xFF); break;
    case icUnicodeChar: UnicodeChar(Value & 0xFFFF); break;
    case icSectionBreak:
        Line.Flags |= lfSectionBreak;
        Break(tcSectionBreak);
        break;
    case icCellEnd: Mark(tcCellEnd); break;
    case icRowEnd: Mark(tcRowEnd); break;
    case icShape: InlineObject(Value); break;
    case icFieldStart: FieldStart(Value); break;
    case icFieldEnd: FieldEnd(Value); break;
    default: Scan += ContentItemSize; break;
    }
}

// Keeps extents, band height and run as they are just before a change of format or an inline
// object.
void TLineBuilder::SaveCheckpoint() {
    CpAbove = Line.AboveBase;
    CpTextAbove = Line.TextAboveBase;
    CpBelow = Line.BelowBase;
    CpBandHeight = Wrap ? Wrap->BandHeight : 0;
    CpRun = E.Run;
    St |= bsCheckpoint;
}

void TLineBuilder::RestoreCheckpoint() {
    Line.AboveBase = CpAbove;
    Line.TextAboveBase = CpTextAbove;
    Line.BelowBase = CpBelow;
    if (Wrap) {
        Wrap->BandHeight = CpBandHeight;
        // The pieces' rectangles were stretched along with the band, so their bottoms must shrink
        // back with it.
        if (Wrap->Pieces)
            for (int32_t I = 0; I < Wrap->Pieces->Size / 16; ++I) {
                TRect R = PieceAt(*Wrap->Pieces, I);
                R.Bottom = R.Top + CpBandHeight;
                SetPieceAt(*Wrap->Pieces, I, R);
            }
    }
    E.Run = CpRun;
    St &= ~uint32_t(bsCheckpoint);
    // The run was replaced, so the selected font no longer matches it.
    SelectFont();
}

// ---------------------------------------------------------------------------
// The fit decision

bool TLineBuilder::AddChar(int32_t Code, int32_t Advance, int32_t Above, int32_t TextAbove, int32_t Below,
                           bool FromRecord) {
    Restarted = false;
    bool HyphenPoint = false;
    int32_t TestAdvance = Advance;
    // The hyphen must fit behind the character too, so its width is part of the test but not of
    // the stored position. A point that fails this leaves the line to break at an earlier one.
    if ((St & bsHyphenMode) && Code != tcSoftHyphen && IsHyphenationPoint()) {
        HyphenPoint = true;
        TestAdvance += HyphenWidth();
    }
    if (St & bsUnicode) Code = tcUnicode;
    if (St & bsKernReset) Kern = 0;
    // After a horizontal rule, or at the place the engine prescribes, the line ends whatever the
    // width. The length test keeps a prescribed end at the line's own start from giving an empty
    // line.
    const bool Forced = Line.HasFlag(lfHorizontalRule) ||
                        ((Par.Flags & pflLayoutState) && E.ForcedLineEnd >= 0 && Len() > 0 &&
                         Line.StartOffset + Len() == E.ForcedLineEnd);
    const int32_t GivenAbove = Above, GivenBelow = Below;
    const bool Blank = IsBlankCode(Code);
    if (Forced) return CaseA();
    // A large trailing space must not make the line taller; the given extents go to the fallback
    // instead.
    if (Blank) Above = TextAbove = Below = 0;
    const int32_t Offset = E.Run[csOffset];
    // With an exact line height (rule 0, negative spacing) raising or lowering text leaves the
    // extents alone. Otherwise an offset of 3 moves 60 twips from below the baseline to above it,
    // and a negative one does the opposite; neither extent falls below 0.
    if (Offset != 0 && Offset != UnsetInt32 && !(ParAttr(Par, paLineRule) == 0 && ParAttr(Par, paLineSpacing) < 0) &&
        !Line.HasFlag(lfDropCap)) {
        const int32_t O = TwipsToLayout(Offset * 20, Doc);
        Above = std::max(0, Above + O);
        Below = std::max(0, Below - O);
    }
    bool Overflows = false;
    if (!Remeasuring()) {
        const int32_t Right = XEnd() + TestAdvance + Kern;
        if (!Wrap) {
            // Compared in twips, and an end exactly on the limit still fits.
            Overflows = LayoutToTwips(Right, Doc) > Line.RightLimit;
        } else {
            // A blank is tested with the extents flag off so that it does not raise the band, and
            // the flag is put back for the next visible character.
            const uint32_t Marked = St & bsExtentsChanged;
            if (Blank) St &= ~uint32_t(bsExtentsChanged);
            Overflows = !FitsWrapBand(true, Right, Above, Below, TextAbove);
            if (Blank) St |= Marked;
        }
    }
    if (Overflows) {
        // These spaces may hang over the right edge: the line takes them and the next word starts
        // the following line.
        if (Code == ' ' || Code == tcEnSpace || Code == tcEmSpace || Code == tcQuarterEmSpace) {
            St |= bsBlankHangs;
        } else if (Code == tcTab) {
            // One tab may hang, but once a blank hangs already, a tab that overflows ends the line
            // before itself.
            if (St & bsBlankHangs) return CaseA();
            St |= bsBlankHangs;
        } else {
            // A line end may be cut at this very character just where no shape narrows the row;
            // beside a shape the piece goes back to its last break.
            const bool Free = !Wrap || (!(St & bsPastShape) && !RowTouchedByShapes());
            // Either a hanging blank or a forced character stands before this one, or the line has
            // no break at all, as with a word wider than the line, which is then cut between
            // characters.
            if (Free && ((St & (bsBlankHangs | bsForcedChar)) || (Len() > 0 && BreakCount == 0))) return CaseA();
            // Without wrapping, this is reached with no break just when the line is still empty.
            // Refusing the character would give an empty line, and breaking would never advance.
            if (!Wrap && BreakCount == 0) St |= bsForcedChar;
            else return CaseB();
        }
    } else if (St & (bsFitPicture | bsHorizontalRule)) {
        // The character would fit, but a fitted picture or a rule keeps its line to itself.
        return CaseA();
    }
    // Take the character.
    if (Blank) {
        FallbackAbove = GivenAbove;
        FallbackBelow = GivenBelow;
    }
    // Kerning moves the end of the character before, and this character with it.
    if (Kern != 0) Line.X(Len()) += Kern;
    // An optional hyphen has no width inside a line; AddTrailingHyphen gives it one at the end.
    // Strongly condensed spacing or a tab already past its stop must not move the position
    // backwards.
    if (Code == tcSoftHyphen || Advance < 0) Advance = 0;
    Line.PushX(XEnd() + Advance);
    // The first character sets the extents instead of raising them, which replaces those inherited
    // from the previous piece.
    if (Len() == 1) {
        Line.AboveBase = Above;
        Line.TextAboveBase = TextAbove;
        Line.BelowBase = Below;
    } else {
        Line.AboveBase = std::max(Line.AboveBase, Above);
        Line.TextAboveBase = std::max(Line.TextAboveBase, TextAbove);
        Line.BelowBase = std::max(Line.BelowBase, Below);
    }
    Scan += 1;
    if (HyphenPoint || BreakAfterTable[size_t(Code & 0xFF)]) {
        BreakCount = Len();
        BreakFootnote = Line.Footnote();
        BreakEndnote = Line.Endnote();
        St &= ~uint32_t(bsCheckpoint);
        // The caller adds the rest of an item to Scan after this returns, so the bytes up to the
        // break must count it here already.
        Line.ContentLength = Scan + (FromRecord ? ContentItemSize - 1 : 0);
        // The flag follows the latest break: a space taken after a hyphenation point clears it
        // again.
        if (HyphenPoint) Line.Flags |= lfHyphenated;
        else Line.Flags &= ~uint32_t(lfHyphenated);
    }
    St &= ~uint32_t(bsKernReset | bsUnicode);
    // UnicodeChar sets this again after a successful call, so it has to run after AddChar.
    AfterIdeograph = false;
    return true;
}

// Ends the line just before the character at hand. When the line has no break yet, hyphenation is
// tried first, which would send the walk back to the line's start.
bool TLineBuilder::CaseA() {
    if (BreakCount == 0 && Hyphenate()) return Restart(true);
    Line.ContentLength = Scan;
    return false;
}

// Ends the line at the last break, unless hyphenation can fill it further. ContentLength needs no
// change, as it was set along with BreakCount. With no break so far, a wrapped piece ends up empty
// and BreakLine moves the row on.
bool TLineBuilder::CaseB() {
    if (Hyphenate()) return Restart(false);
    Line.Length = BreakCount;
    Line.SetFootnote(BreakFootnote);
    Line.SetEndnote(BreakEndnote);
    if (St & bsCheckpoint) RestoreCheckpoint();
    AddTrailingHyphen();
    return false;
}

// Goes back to the last break and lets the walk run again with hyphenation points. This happens at
// most once in a row: Hyphenate refuses while its mode is on, so the second overflow ends the
// line.
bool TLineBuilder::Restart(bool FromCaseA) {
    Line.Length = BreakCount;
    Line.SetFootnote(BreakFootnote);
    Line.SetEndnote(BreakEndnote);
    Scan = Line.ContentLength;
    if (St & bsCheckpoint) RestoreCheckpoint();
    // Coming from CaseA there was no break, so the walk starts from an empty line, where the first
    // character may have to be forced again.
    if (FromCaseA) St &= ~uint32_t(bsForcedChar);
    St &= ~uint32_t(bsBlankHangs);
    AfterIdeograph = false;
    Restarted = true;
    return false;
}

// ---------------------------------------------------------------------------
// Characters

uint8_t TLineBuilder::UpperByte(uint8_t B) const {
    if (B < 32) return B;
    // Without a language the capitals follow 1033, US English.
    const uint16_t Lang = uint16_t(E.Run[csLanguage] == UnsetInt32 ? 1033 : E.Run[csLanguage]);
    const std::string Upper = WideToCp1252(UpperCaseInLanguage(Cp1252ToWide(std::string(1, char(B))), Lang));
    // A capital that is not exactly one byte in the code page cannot be shown in place of this
    // byte, so the byte stays.
    return Upper.size() == 1 ? uint8_t(Upper[0]) : B;
}

bool TLineBuilder::IsLowerByte(uint8_t B) const {
    int32_t Lang = E.Run[csLanguage] == UnsetInt32 ? 1033 : E.Run[csLanguage];
    const int32_t Primary = Lang & 0x3FF;
    if (Primary == 118 || Primary > 146) Lang = 1033;
    Lang = std::max(Lang, 1024);
    if (B < 32) return false;
    const std::string Upper = WideToCp1252(UpperCaseInLanguage(Cp1252ToWide(std::string(1, char(B))), uint16_t(Lang)));
    // Lower case means having a different one-byte capital. Digits and punctuation are thus not
    // lower case, and small caps measure them at full size.
    return Upper.size() == 1 && uint8_t(Upper[0]) != B;
}

// A break opportunity before the character about to be added (the text before
// it is ideographic), unless an opening bracket holds the two together.
void TLineBuilder::BreakBeforeHere() {
    // An empty line needs no break before its first character, and NoBreakAt marks the place right
    // after an opening bracket.
    if (Len() == 0 || Len() == NoBreakAt) return;
    BreakCount = Len();
    BreakFootnote = Line.Footnote();
    BreakEndnote = Line.Endnote();
    St &= ~uint32_t(bsCheckpoint);
    // The character at hand is not taken yet, so the break lies at Scan itself.
    Line.ContentLength = Scan;
    Line.Flags &= ~uint32_t(lfHyphenated);
}

void TLineBuilder::MeasureText(uint8_t B) {
    if (AfterIdeograph && MayStartAfterIdeograph(B)) BreakBeforeHere();
    SelectFontIfMarked();
    const bool SmallCaps = E.Run[csSmallCaps] != 0 && E.Run[csSmallCaps] != UnsetInt32;
    const bool AllCaps = E.Run[csAllCaps] != 0 && E.Run[csAllCaps] != UnsetInt32;
    // Capitals are measured by the capital's width, but AddChar gets the stored byte, as break and
    // blank rules go by the text and not by its look.
    const uint8_t C = SmallCaps || AllCaps ? UpperByte(B) : B;
    Kern = 0;
    const int32_t Threshold = E.Run[csKerning];
    // Pair kerning applies from the threshold size upward and needs a character before this one on
    // the same line.
    if (Len() >= 1 && Threshold >= 1 && Threshold != UnsetInt32 && E.Run[csSize] >= Threshold) {
        const uint8_t Previous = CharAt(Len() - 1);
        // Codes below 32 are special characters without a kerning pair.
        if (Previous >= 32) {
            // The pairs are fetched just when first needed and then kept in the engine.
            if (!E.Kerning) {
                TCharFormat Key = E.Run;
                if (Key[csScale] <= 0 || Key[csScale] == UnsetInt32) Key[csScale] = 100;
                E.Kerning = FontManager().SelectKerningPairs(Key.Slots.data(),
                                                             HalfPointsToFontHeight(std::max(1, E.Run[csSize])), ScreenDC());
            }
            if (E.Kerning) Kern = KerningAmount(*E.Kerning, SmallCaps || AllCaps ? UpperByte(Previous) : Previous, C);
        }
    }
    Spacing = SpacingUnits();
    // In small caps a capital or digit keeps the full size. The font is selected with small caps
    // switched off for this one byte and marked, so the next byte selects again: in "Ab" the A is
    // full size and the B small.
    if (SmallCaps && !IsLowerByte(B)) {
        E.Run[csSmallCaps] = 0;
        SelectFont();
        E.Run[csSmallCaps] = 1;
        St |= bsFontMarked;
    }
    GiveBackSymbolFont();
    int32_t Width;
    if (E.WideMeasuring) {
        // Through the font's own code page: the bytes are drawn as its characters.
        if (ScreenDC()->CurrentFont() != E.Font->Handle) ScreenDC()->SelectFont(E.Font->Handle);
        Width = E.Font->CodePageCharWidth(ScreenDC(), E.MeasuringCodePage, C);
    } else {
        Width = E.Font->Widths[C];
    }
    int32_t Above = E.FontAbove, Below = E.FontBelow;
    if (Line.HasFlag(lfDropCap)) {
        const std::u16string W = Cp1252ToWide(std::string(1, char(C)));
        if (!W.empty()) DropCapExtents(W[0], Above, Below);
    }
    if (!AddChar(B, Width + Spacing, Above, Above, Below, false)) EndAfterFailedChar();
}

// Takes a paragraph, cell or row mark without a fit test, so a mark is not pushed to a line of its
// own for lack of room.
void TLineBuilder::Mark(int32_t Code) {
    // Text aligned at a tab ends before the mark, so the tab must be settled while the mark's
    // width is not part of it.
    FinishPendingTab();
    SelectFontIfMarked();
    const int32_t Width = E.Font->Widths[Code == tcParMark ? 0xB6 : 0xA4];
    Line.PushX(XEnd() + Width);
    FallbackFromFont();
    Scan += ContentItemSize;
}

// Finds the number shown for an automatic note mark. In the main text or a header, the reference
// field ends among the items right after the mark, so the search runs over items and stops at the
// first text byte or at another field's start. In any other story, the note text field at the
// paragraph's start links to its reference.
int32_t TLineBuilder::NoteMarkWidth() {
    const TField* Note = nullptr;
    const int32_t Story = Doc ? Doc->StoryOfPar(Par.Index) : stMain;
    if (Story == stMain || Story == stHeadersFooters) {
        for (int32_t J = Start + Scan + ContentItemSize; J + ContentItemSize <= Start + Bytes && D[J] == 0;
             J += ContentItemSize) {
            if (D[J + 1] == icFieldStart) break;
            if (D[J + 1] == icFieldEnd) {
                const TField* F = FieldOfRef(ItemValueAt(D + J));
                if (F && F->Kind == fkNoteRef) {
                    Note = F;
                    break;
                }
            }
        }
    } else if (Doc) {
        TDocPos At;
        MakePos(Par.Index, 0, At);
        if (const TField* Text = Doc->FindFieldAt(At, nullptr, 255, fkNoteText)) Note = Text->LinkedField;
    }
    // A note without a number yet is measured as a question mark.
    const std::string Text = Note && !Note->NoteNumberText.empty() ? Note->NoteNumberText : std::string("?");
    int32_t Width = 0;
    for (unsigned char C : Text) Width += E.Font->Widths[C];
    return Width;
}

void TLineBuilder::Special(int32_t Code) {
    Kern = 0;
    switch (Code) {
    case tcParMark:
    case tcCellEnd:
    case tcRowEnd: Mark(Code); return;
    case tcSectionBreak:
    case tcColumnBreak:
    case tcLineBreak:
    case tcPageBreak: Break(Code); return;
    case tcTab: Tab(); return;
    default: break;
    }
    if ((Code >= tcNoBreakSpace && Code <= tcAutoNoteNumber) || (Code >= tcEnSpace && Code <= tcQuarterEmSpace)) {
        SelectFontIfMarked();
        Spacing = SpacingUnits();
        int32_t Width = 0;
        switch (Code) {
        case tcNoBreakSpace: Width = E.Font->Widths[' ']; break;
        case tcNoBreakHyphen:
        case tcSoftHyphen: Width = E.Font->Widths['-']; break;
        case tcEmDash: Width = E.Font->Widths[151]; break;
        case tcEnDash: Width = E.Font->Widths[150]; break;
        case tcEnSpace: Width = ScaleByPercent(E.FontEm, 50); break;
        case tcEmSpace: Width = E.FontEm; break;
        case tcQuarterEmSpace: Width = ScaleByPercent(E.FontEm, 25); break;
        case tcAutoNoteNumber: Width = NoteMarkWidth(); break;
        default: break;
        }
        // AddChar counted one byte of the item; the rest is added here.
        if (AddChar(Code, Width + Spacing, E.FontAbove, E.FontAbove, E.FontBelow, true)) Scan += ContentItemSize - 1;
        else EndAfterFailedChar();
        return;
    }
    // A code the paragraph's own check refuses: it keeps its position, with no width.
    Line.PushX(XEnd());
    Scan += ContentItemSize;
}

void TLineBuilder::Break(int32_t Code) {
    St &= ~uint32_t(bsMarkKept);
    const int32_t Story = Doc ? Doc->StoryOfPar(Par.Index) : stMain;
    // Holds when just one character follows the break: with the line starting at 10 and 5
    // characters taken, the break is at 15 and the length must be 17. The mark then stays with the
    // break instead of opening an empty line, except in draft views and in the story's last
    // paragraph.
    if (Code == tcPageBreak && !Draft() && Par.Length() == Line.StartOffset + Len() + 2 &&
        (!Doc || Par.Index != Doc->LastParOfStory(Story))) {
        St |= bsMarkKept;
        Line.Flags |= lfPageBreakWithMark;
    }
    FinishPendingTab();
    AddTrailingHyphen();
    // In draft views a page, column or section break that follows text is left for the next line;
    // a line break, or any break on an empty line, is taken here.
    if (!Draft() || Len() == 0 || Code == tcLineBreak) {
        int32_t Width;
        if (Code == tcLineBreak) {
            Width = ToLayoutUnits(11, Doc);
        } else {
            const int32_t Alignment = ParAttr(Par, paAlignment);
            // With alignment 0 or 3 the break fills the line up to its limit. Otherwise, with a
            // kept mark or with little room left, it gets the minimum width below.
            Width = (Alignment == 0 || Alignment == 3) && !(St & bsMarkKept) ? TwipsToLayout(Line.RightLimit, Doc) - XEnd() : 0;
            Width = std::max(Width, ToLayoutUnits(150, Doc));
        }
        Line.PushX(XEnd() + Width);
        SelectFont();
        FallbackFromFont();
        Scan += ContentItemSize;
        // Fields that close right after the break close on this line, not at the start of the
        // next.
        if (!(St & bsMarkKept))
            while (Bytes - Scan >= ContentItemSize && D[Start + Scan] == 0 && D[Start + Scan + 1] == icFieldEnd)
                Scan += ContentItemSize;
    } else {
        // Draft views: the break starts the next line.
        Line.ContentLength = Scan;
        FinishLine();
        Ended = true;
        return;
    }
    Line.ContentLength = Scan;
    // The line goes on: Step takes the mark next, and Fill finishes the line when the content is
    // used up.
    if (St & bsMarkKept) return;
    FinishLine();
    if (Wrap) {
        // Without an x the last piece is stretched to the row's right limit, and the band gets the
        // line's full height.
        FitsWrapBand(false, 0, Line.AboveBase, Line.BelowBase, Line.TextAboveBase);
        // A break ends the row: no further piece beside it.
        Wrap->CurrentLeft = Wrap->RightLimit;
    }
    Ended = true;
}

void TLineBuilder::Tab() {
    // The text before may still shift at an earlier open tab, and this tab starts from where that
    // text ends.
    FinishPendingTab();
    SelectFontIfMarked();
    Kern = 0;
    if (!TabsReady) {
        PrepareTabsForPar(Par);
        TabsReady = true;
    }
    // One layout unit is added so that a stop lying exactly at the current end is passed.
    const int32_t X = LayoutToTwips(XEnd() + 1, Doc);
    int32_t Position = INT32_MAX;
    uint8_t Kind = tkLeft;
    const bool AfterChar = Len() >= 1 && CharAt(Len() - 1) != tcTab;
    for (uint32_t S : E.Tabs) {
        if (TabStopKind(S) == tkBar) continue;
        const int32_t P = TabStopPosition(S);
        // A stop exactly at X counts after a character but not after another tab, so two tabs in a
        // row do not share one stop.
        if (P > X || (P == X && AfterChar)) {
            Position = P;
            Kind = TabStopKind(S);
            break;
        }
    }
    const int32_t Left = ParAttr(Par, paLeftIndent), First = ParAttr(Par, paFirstIndent);
    // The paragraph's first line of text: its first line, or the line after leading
    // page or column breaks, which starts at the first-line indent too.
    const bool FirstTextLine = Line.Index == 0 || Par.OnlyBreaksBefore(Line.StartOffset);
    // With a hanging first line the left indent acts as a stop of its own. With a left indent of
    // 720, a first indent of -360 and text ending at 500, the tab goes to 720, while a stop at 600
    // set in the paragraph itself is kept.
    if (FirstTextLine && First < 0 && X < Left) {
        std::vector<uint32_t> Own;
        const bool HasOwn = ParOwnTabStops(Par, Own);
        const bool OwnHasStop = std::any_of(Own.begin(), Own.end(), [&](uint32_t S) { return TabStopPosition(S) == Position; });
        if (Position > Left || !HasOwn || !OwnHasStop) {
            Position = Left;
            Kind = tkLeft;
        }
    }
    if (Par.Flags & pflAuxiliary) Kind = tkLeft;
    // No stop: the tab runs to the line's limit (not to the end of the coordinate range).
    if (Position == INT32_MAX) Position = std::max(Line.RightLimit, X);
    const int32_t Distance = TwipsToLayout(Position, Doc) - XEnd();
    bool Ok;
    if (Kind == tkLeft) {
        Ok = AddChar(tcTab, Distance, E.FontAbove, E.FontAbove, E.FontBelow, true);
    } else {
        // The width of such a tab depends on the text after it, so it is taken with none, and
        // FinishPendingTab fills it in at the next tab, mark or line end.
        const int32_t Index = Len();
        Ok = AddChar(tcTab, 0, E.FontAbove, E.FontAbove, E.FontBelow, true);
        if (Ok) {
            TabIndex = Index;
            TabDistance = Distance;
            TabKind = Kind;
        }
    }
    if (Ok) Scan += ContentItemSize - 1;
    else EndAfterFailedChar();
}

void TLineBuilder::FinishPendingTab() {
    if (TabIndex < 0) return;
    const int32_t Index = TabIndex;
    // Cleared first, so that a later call on the same line cannot shift the text twice.
    TabIndex = -1;
    // The line went back to a break before the tab, so there is nothing to align.
    if (Index >= Len()) return;
    const int32_t W = XEnd() - Line.X(Index), Dist = TabDistance;
    int32_t Shift = 0;
    switch (TabKind) {
    case tkCenter:
        // The middle of the text comes to the stop: a distance of 1000 and text 600 wide give a
        // shift of 700. Text over twice as wide as the distance stays at the tab's start.
        if (W < 2 * Dist) Shift = (2 * Dist - W) / 2;
        break;
    case tkDecimal: {
        const uint8_t Separator = uint8_t(LocaleDecimalSeparator());
        int32_t At = -1;
        // The first separator after the tab comes to the stop: with a distance of 1000 and 400 of
        // text before it, the shift is 600. Text without a separator is aligned as at a right
        // stop.
        for (int32_t K = Index + 1; K < Len(); ++K)
            if (CharAt(K) == Separator) {
                At = K;
                break;
            }
        if (At >= 0) {
            Shift = Dist + Line.X(Index) - Line.X(At);
            break;
        }
        [[fallthrough]];
    }
    case tkRight:
        // The text ends at the stop: a distance of 1000 and a width of 600 give 400.
        if (W < Dist) Shift = Dist - W;
        break;
    default: break;
    }
    // Position Index, the tab's left edge, stays; those after it move, which widens the tab
    // itself.
    if (Shift > 0)
        for (int32_t K = Index + 1; K <= Len(); ++K) Line.X(K) += Shift;
}

void TLineBuilder::UnicodeChar(int32_t Code) {
    // An ideograph opens a break before itself by its own nature; any other sign does so only when
    // the character before it is ideographic.
    if (IsIdeographic(Code) ? !NeverStartsALine(Code) : AfterIdeograph && MayStartAfterIdeograph(Code))
        BreakBeforeHere();
    SelectFontIfMarked();
    Kern = 0;
    Spacing = SpacingUnits();
    GiveBackSymbolFont();
    // Giving back a symbol font leaves the run's font marked, so it is selected at once here: a
    // character item is not measured in the symbol font.
    if (St & bsFontMarked) SelectFont();
    if (ScreenDC()->CurrentFont() != E.Font->Handle) ScreenDC()->SelectFont(E.Font->Handle);
    St |= bsUnicode;
    const int32_t Width = WideCharWidth(ScreenDC(), uint32_t(Code));
    int32_t Above = E.FontAbove, Below = E.FontBelow;
    DropCapExtents(uint32_t(Code), Above, Below);
    if (AddChar(tcUnicode, Width + Spacing, Above, Above, Below, true)) {
        Scan += ContentItemSize - 1;
        // Set after the character is taken, so the barred place is the one behind the bracket.
        if (NeverEndsALine(Code)) NoBreakAt = Len();
        AfterIdeograph = IsIdeographic(Code);
    } else {
        EndAfterFailedChar();
    }
}

// Measures a picture, shape or rule and offers it as one character standing on the baseline. A
// reference without a shape still takes its place in the text, with no size.
void TLineBuilder::InlineObject(int32_t Ref) {
    TShape* Shape = RefTarget<TShape>(Ref);
    SelectFontIfMarked();
    // The object may raise the line far above its text, which has to be undone if the line then
    // ends before it.
    CheckpointUnlessPending();
    St |= bsExtentsChanged;
    Kern = 0;
    const uint32_t Before = St & (bsFitPicture | bsHorizontalRule);
    const bool Rule = Shape && Shape->IsHorizontalRule();
    int32_t W = 0, H = 0, Sx = 100, Sy = 100;
    bool Fit = false;
    if (Shape) {
        TInlineObjectSize Size = InlineObjectSize(*Shape);
        W = Size.Width;
        H = Size.Height;
        if (Par.Flags & pflAuxiliary) {
            Sx = Sy = ListPictureScale(Par);
        } else if (Rule) {
            // A second measuring leaves the rule at the size its shape record gives.
            if (!Remeasuring()) {
                const int32_t A = Line.RightLimit - LayoutToTwips(Line.X(0), Doc);
                const int32_t Percent = Shape->Props.GetProp(spPctHR, 0);
                // The value counts in thousandths of the free width: 500 of 9000 twips gives 4500.
                if (Percent >= 10 && Percent <= 1000) {
                    W = MulDiv(A, Percent, 1000);
                } else {
                    const int32_t Absolute = Shape->Props.GetProp(spDxWidthHR, 0);
                    // A width under one hundredth of the free width means the full width, and a
                    // larger one is capped. With 9000 free, 50 gives 9000, 2000 stays 2000 and
                    // 12000 gives 9000.
                    W = Absolute < MulDiv(A, 10, 1000) ? A : std::min(Absolute, A);
                }
                int32_t Thick = Shape->Props.GetProp(spDxHeightHR, 0);
                // A thickness outside 2 to 31680 becomes 30, and the line gets 100 twips more, so
                // 130 in all.
                if (Thick < 2 || Thick > 31680) Thick = 30;
                H = Thick + 100;
                SetInlineObjectSize(*Shape, W, H);
            }
        } else if (Size.FitToPage) {
            int32_t Available = 0;
            if (Doc) {
                if (const TSection* S = Doc->PageSectionOfPar(Par.Index)) {
                    const TPageParams& P = S->PageParams;
                    Available = P.PageHeight - P.TopMargin - P.BottomMargin;
                    // In a header or footer the picture may take at most a third of the page
                    // between the header and footer distances: with a page of 15840 and distances
                    // of 720 each, that is 4800.
                    if (Doc->StoryOfPar(Par.Index) == stHeadersFooters)
                        Available = std::min(Available, (P.PageHeight - P.HeaderDistance - P.FooterDistance) / 3);
                }
            }
            int32_t S = INT32_MAX;
            // The smaller of the two percentages serves both directions, so the proportions hold:
            // 9000 of width for a picture 18000 wide gives 50, and a height that would allow 65
            // changes nothing.
            if (W > 0) S = std::min(S, MulDiv(Line.RightLimit, 100, W));
            if (H > 0 && Available > 0) S = std::min(S, MulDiv(Available, 100, H));
            if (S == INT32_MAX) S = 100;
            S = std::max(0, S);
            SetInlineObjectFitScale(*Shape, S);
            Sx = Sy = S;
            Fit = true;
        } else {
            Sx = Size.ScaleX;
            Sy = Size.ScaleY;
        }
    }
    const int32_t Height = TwipsToZoomedPixels(ToLayoutUnitsByZoom(H, Doc), Sy);
    const int32_t Width = TwipsToZoomedPixels(ToLayoutUnits(W, Doc), Sx);
    St = (St & ~uint32_t(bsHorizontalRule | bsFitPicture)) | (Before & bsFitPicture) | (Before & bsHorizontalRule);
    // The font's height is passed as the text extent, since multiple line spacing stretches just
    // the text part of a line and not the picture.
    if (!AddChar(tcObject, Width, Height, E.FontAbove, 0, true)) {
        EndAfterFailedChar();
        return;
    }
    Scan += ContentItemSize - 1;
    // The band test inside AddChar clears this flag; setting it again makes the next test count
    // the object's height.
    St |= bsExtentsChanged;
    if (Fit) {
        // Set after the object was taken, as AddChar would otherwise end the line before the
        // object itself.
        St |= bsFitPicture;
        Line.Flags |= lfFitPicture;
    }
    if (Rule) {
        St |= bsHorizontalRule;
        // The line is exactly as high as its rule, without the font's extents.
        Line.AboveBase = Height;
        Line.BelowBase = 0;
        Line.TextAboveBase = Height;
        Line.Flags |= lfHorizontalRule;
    }
}

void TLineBuilder::FieldStart(int32_t Ref) {
    Scan += ContentItemSize;
    const TField* F = FieldOfRef(Ref);
    if (!F || F->Kind != fkField || F->FieldType != 57) return;
    AnsiString FontName;
    ParseSymbolFieldCode(WideToCp1252(F->CodeText), FontName);
    if (FontName.empty() || !FontManagerExists()) return;
    CheckpointUnlessPending();
    // Saved on the first symbol field alone; a second one before any character would save the
    // symbol font as the one to go back to.
    if (!(St & bsSymbolFont)) SavedFontIndex = E.Run[csFont];
    E.Run[csFont] = FontManager().FindOrAddFont(FontName, UnsetInt32, false);
    St |= bsFontMarked | bsSymbolFont;
}

void TLineBuilder::FieldEnd(int32_t Ref) {
    Scan += ContentItemSize;
    TField* F = FieldOfRef(Ref);
    if (!F || F->Kind != fkNoteRef) return;
    // A later reference replaces an earlier one on the line. The value at the last break is kept
    // apart in BreakFootnote and BreakEndnote.
    if (F->LinkedField && F->LinkedField->IsEndnote) Line.SetEndnote(F);
    else Line.SetFootnote(F);
}

// Gives the x where the text begins: the piece's left edge for further pieces of a row, and for a
// first piece the larger of that edge and the indent, moved on past a list label.
int32_t TLineBuilder::LineStartX() {
    if (Line.HasFlag(lfDropCap)) return 0;
    int32_t Band = 0;
    if (Wrap && Wrap->Pieces && Wrap->Pieces->Size >= 16) {
        Band = TwipsToLayout(PieceAt(*Wrap->Pieces, Wrap->Pieces->Size / 16 - 1).Left, Doc);
        if (!Line.HasFlag(lfFirstPiece)) return Band;
    }
    const int32_t Indent = TwipsToLayout(IndentAtTwips(Par, Line.StartOffset), Doc);
    int32_t X = Wrap ? std::max(Band, Indent) : Indent;
    const TPar* Label = Par.NumberPar.get();
    const uint8_t First = Par.CharAt(Line.StartOffset);
    // The label counts on the first line of text, which may come after leading page or column
    // breaks; a line that itself opens with such a break gets no room for it.
    if (Label && Label->Length() > 0 && !Label->Lines.empty() && Par.OnlyBreaksBefore(Line.StartOffset) &&
        First != tcColumnBreak && First != tcPageBreak) {
        const TLine& L = *Label->Lines.front();
        int32_t Width = L.XPos ? L.X(L.Length) - L.X(0) : 0;
        if (ScaledLayout(Doc)) Width = FromLayoutUnitsPlain(Width);
        X += Width - ListLabelOffset(*Label);
    }
    return X;
}

void TLineBuilder::FinishLine() {
    // Nothing on the line had any height, as with blanks alone, so the extents of the last blank,
    // mark or break stand in.
    if (Line.AboveBase == 0 && Line.BelowBase == 0) {
        Line.AboveBase = FallbackAbove;
        Line.BelowBase = FallbackBelow;
        Line.TextAboveBase = FallbackAbove;
        if (Wrap && Line.ContentLength > 0) {
            SelectFont();
            // In a wrapped row this height was not tested before. If a shape is in the way, the
            // piece gives back everything it took, and the text is tried again further on.
            if (!FitsWrapBand(true, Line.X(0), Line.AboveBase, Line.BelowBase, Line.TextAboveBase)) {
                Line.ContentLength = 0;
                Line.Length = 0;
            }
        }
    }
    if (Wrap && Wrap->Pieces && Wrap->Pieces->Size >= 16 && Line.ContentLength > 0) {
        const int32_t Last = Wrap->Pieces->Size / 16 - 1;
        TRect R = PieceAt(*Wrap->Pieces, Last);
        // The right edge is where the last fitting character ended (hanging
        // blanks do not widen the piece into a shape).
        if (R.Right <= R.Left) R.Right = std::max(R.Left + 1, LayoutToTwipsByZoom(XEnd(), Doc));
        // The piece is as high as the row's band, or higher if its own spaced height needs it.
        R.Bottom = R.Top + std::max(Wrap->BandHeight, LineSpacedHeight(Line.AboveBase, Line.BelowBase, Line.TextAboveBase));
        SetPieceAt(*Wrap->Pieces, Last, R);
    }
}

void TLineBuilder::AddTrailingHyphen() {
    if (Len() <= 0) return;
    // The hyphen becomes visible at the line's end, so the last character's end moves right by its
    // width.
    if (Line.HasFlag(lfHyphenated) || CharAt(Len() - 1) == tcSoftHyphen) Line.X(Len()) += HyphenWidth();
}

// ---------------------------------------------------------------------------
// Automatic hyphenation

int32_t TLineBuilder::CountHyphenatedLinesBefore() const {
    int32_t N = 0;
    // Counts the unbroken series of hyphenated lines just above this one; the first line without a
    // hyphen stops it.
    for (int32_t I = Line.Index - 1; I >= 0 && I < Par.LineCount() && Par.Lines[size_t(I)]->HasFlag(lfHyphenated); --I) ++N;
    return N;
}

bool TLineBuilder::WordHasOptionalHyphen(int32_t WordStart, int32_t WordLength) const {
    // Looks at the part of the word on this line, leaving out that part's first and last
    // characters when the word starts here.
    const int32_t From = std::max(Line.StartOffset, WordStart + 1);
    const int32_t To = std::min(WordStart + WordLength, Line.StartOffset + Len()) - 1;
    for (int32_t K = From; K < To; ++K)
        if (Par.CharAt(K) == tcSoftHyphen) return true;
    return false;
}

// Looks for a word that crosses the line's end and has hyphenation points. On success it sets the
// mode and the word for IsHyphenationPoint, and the caller must then rewind with Restart; on false
// the line ends as it would without hyphenation.
bool TLineBuilder::Hyphenate() {
    const bool Mode = (St & bsHyphenMode) != 0;
    St &= ~uint32_t(bsHyphenMode);
    // A call while the mode is on means the second walk has overflowed as well. The mode was just
    // switched off above, and the line ends at what that walk found.
    if (!Doc || Remeasuring() || ParAttr(Par, paNoHyphenation) != 0 || !Doc->HyphenateAuto || Mode) return false;
    // A limit of 0 allows any number of hyphenated lines in a row.
    if (Doc->HyphenationLimit > 0 && CountHyphenatedLinesBefore() >= Doc->HyphenationLimit) return false;
    const int32_t LineEnd = Line.StartOffset + Len();
    const int32_t BreakAt = Line.StartOffset + BreakCount;
    int32_t Distance = 0;
    // Each round tries one word further back; the count bounds the search.
    for (int Guard = 0; Guard < 64; ++Guard) {
        TDocPos At;
        MakePos(Par.Index, std::max(0, LineEnd - Distance), At);
        TDocSpan Word = Doc->GetWordAt(At);
        int32_t WordStart = Word.Pos.Offset, WordLength = Word.Count;
        // The word must have at least two characters, begin before the line's end and reach past
        // the last break, or a hyphen in it could not help this line.
        bool Candidate = WordLength > 1 && WordStart < LineEnd && BreakAt < WordStart + WordLength;
        if (Candidate) {
            TDocPos WordPos;
            MakePos(Par.Index, WordStart, WordPos);
            // Links are not divided, and a word with optional hyphens of its own breaks at those
            // alone.
            if (Doc->LinkTextAt(WordPos).Count > 0 || WordHasOptionalHyphen(WordStart, WordLength)) Candidate = false;
        }
        const uint16_t Language = Candidate ? Doc->LanguageAt(Par.Index, WordStart + 1) : 1024;
        if (Candidate && Language != 1024) {
            AnsiString Text;
            auto Apostrophe = [](uint8_t C) { return C == '\'' || C == '`' || C == 145 || C == 146; };
            const int32_t Primary = Language & 0x3FF;
            for (int32_t K = WordStart; K < WordStart + WordLength; ++K) {
                const uint8_t C = Par.CharAt(K);
                // The engine gets the word without optional hyphens, so its positions count
                // letters alone; IsHyphenationPoint allows for the difference.
                if (C != tcSoftHyphen) Text.push_back(char(C));
            }
            if (Primary == 12 || Primary == 16) {
                // Apostrophes separate words here: take the part that holds the line end.
                const size_t Cut = Text.find_last_of("'`\x91\x92");
                // For "l'amour" the cut is at 1, so the word starts two characters later and is
                // hyphenated as "amour". An apostrophe at the very end leaves the word whole.
                if (Cut != std::string::npos && Cut + 1 < Text.size()) {
                    WordStart += int32_t(Cut) + 1;
                    WordLength -= int32_t(Cut) + 1;
                    Text = Text.substr(Cut + 1);
                }
            } else if (Primary == 9 && !Text.empty()) {
                const size_t N = Text.size();
                // "dog's" is looked up as "dog", and the word's length shrinks with it, so no
                // hyphen falls in the ending.
                if (N >= 2 && Apostrophe(uint8_t(Text[N - 2])) && (Text[N - 1] == 's' || Text[N - 1] == 'S')) {
                    Text.resize(N - 2);
                    WordLength -= 2;
                } else if (Apostrophe(uint8_t(Text[N - 1]))) {
                    // "runnin'" is looked up as "running": the apostrophe stands for the g, so the
                    // length stays the same.
                    if (N >= 2 && (Text[N - 2] == 'n' || Text[N - 2] == 'N')) {
                        Text[N - 1] = 'g';
                    } else {
                        // A plain closing apostrophe, as in "dogs'", is dropped.
                        Text.resize(N - 1);
                        WordLength -= 1;
                    }
                }
            }
            E.HyphenationPoints.clear();
            E.SoftHyphenOffsets.clear();
            bool Success = false;
            if (!Text.empty() && Text.size() <= 48 && HyphenatePoints(Language, Text, E.HyphenationPoints) &&
                !E.HyphenationPoints.empty()) {
                const std::string Upper = WideToCp1252(UpperCaseInLanguage(Cp1252ToWide(Text), 1033));
                // A word equal to its own capitals holds no small letter and is divided just when
                // the document allows it for capitals.
                Success = Doc->HyphenateCaps || Upper != Text;
            }
            if (Success) {
                for (int32_t K = WordStart; K < WordStart + WordLength; ++K)
                    if (Par.CharAt(K) == tcSoftHyphen) E.SoftHyphenOffsets.push_back(K);
                HyphWordStart = WordStart;
                HyphWordLength = WordLength;
                St |= bsHyphenMode | bsKernReset;
                return true;
            }
        }
        // Without a word here there is no start to step back from.
        if (WordLength <= 0) return false;
        // Try the word before, when a separator stands before this one after the last break.
        int32_t Before = WordStart - 1;
        if (Before < BreakAt || !WordSeparators.Contains(Par.CharAt(Before))) return false;
        while (Before > BreakAt && WordSeparators.Contains(Par.CharAt(Before))) --Before;
        if (Before < BreakAt || WordSeparators.Contains(Par.CharAt(Before))) return false;
        // The next round then looks at Before, the last character of the preceding word.
        Distance = LineEnd - Before;
    }
    return false;
}

bool TLineBuilder::IsHyphenationPoint() const {
    const int32_t P = Line.StartOffset + Len();
    int32_t N = 0;
    // Optional hyphens up to this character are counted, since the points were found in a text
    // without them.
    for (int32_t O : E.SoftHyphenOffsets) N += O <= P;
    // K is the number of the character within the word, counted from 1: for a word starting at
    // 100, offset 103 gives 4, so a point of 4 puts the hyphen after this character.
    const int32_t K = P - HyphWordStart - N + 1;
    // A hyphen after the last letter would divide nothing.
    if (K <= 0 || K >= HyphWordLength) return false;
    if (std::find(E.HyphenationPoints.begin(), E.HyphenationPoints.end(), K) == E.HyphenationPoints.end()) return false;
    const int32_t Zone = Doc ? Doc->HyphenationZone : 0;
    // The gap left by the last break must exceed the zone. With a limit of 9000 and a zone of 360,
    // a break at 8500 leaves 500 and allows the hyphen; one at 8700 leaves 300 and does not. Each
    // point taken becomes the last break, so later points face a smaller gap.
    return Zone == 0 || Zone < Line.RightLimit - LayoutToTwips(Line.X(BreakCount), Doc);
}

// ---------------------------------------------------------------------------
// Wrap bands

int32_t TLineBuilder::LineSpacedHeight(int32_t Above, int32_t Below, int32_t TextAbove) const {
    int32_t H = LayoutToTwipsByZoom(Above + Below, Doc);
    const int32_t V = ParAttr(Par, paLineSpacing), Rule = ParAttr(Par, paLineRule);
    if (Rule == 0) {
        // Under rule 0 a negative spacing is the exact height and a positive one the least height.
        H = V < 0 ? -V : std::max(H, V);
    } else {
        if (V != 240) H += MulDiv(LayoutToTwipsByZoom(TextAbove + Below, Doc), V - 240, 240);
        H = std::max(H, 1);
    }
    return H;
}

bool TLineBuilder::RowTouchedByShapes() const {
    // A row divided into several pieces already has a shape in it, and a missing row gets the same
    // cautious answer.
    if (!Wrap || !Wrap->Pieces || Wrap->Pieces->Size != 16) return true;
    TRect R = PieceAt(*Wrap->Pieces, 0);
    R.Left = std::min(R.Left, 0);
    // The test covers the whole row and not just the text so far: a shape further right also keeps
    // the line from ending freely.
    R.Right = INT32_MAX / 2;
    for (int32_t K = 0; K < Wrap->ExclusionCount(); ++K)
        if (RectsMeet(R, Wrap->Exclusion(K))) return true;
    return false;
}

// Tests whether the last piece of the row, reaching to X, stays clear of the exclusions at the
// band's height. On failure the pieces get their rectangles back, and Wrap->CurrentLeft tells
// where the row can go on. Without pieces everything fits.
bool TLineBuilder::FitsWrapBand(bool HasX, int32_t X, int32_t Above, int32_t Below, int32_t TextAbove) {
    if (!Wrap || !Wrap->Pieces || Wrap->Pieces->Size < 16) return true;
    TMemory& Pieces = *Wrap->Pieces;
    const int32_t Count = Pieces.Size / 16;
    const int32_t C = HasX ? LayoutToTwipsByZoom(X, Doc) : Wrap->RightLimit;
    Wrap->PieceWidth = C - PieceAt(Pieces, Count - 1).Left;
    bool FromZero = false;
    if (C > Wrap->RightLimit) {
        // Past the right limit a row that already has height is full. A row without height is not
        // refused for its width, so that something too wide for it can still be placed; just a
        // shape can refuse it then.
        if (Wrap->BandHeight > 0) {
            Wrap->CurrentLeft = Wrap->RightLimit;
            return false;
        }
        FromZero = true;
    }
    const int32_t End = Line.StartOffset + Len();
    const int32_t TextLength = Par.Length();
    // Near the end of a bordered paragraph the space below it belongs to the row, so the band is
    // worked out even if no extent changed.
    const bool ReachesEnd = ParAttr(Par, paBorders) > 0 &&
                            (End >= TextLength - 1 || (End == TextLength - 2 && Par.CharAt(End) != tcColumnBreak &&
                                                       Par.CharAt(End) != tcLineBreak && Par.CharAt(End) != tcPageBreak));
    if ((St & bsExtentsChanged) || ReachesEnd) {
        Above = std::max(Above, Line.AboveBase);
        Below = std::max(Below, Line.BelowBase);
        TextAbove = std::max(TextAbove, Line.TextAboveBase);
        // A list label can be taller than the text beside it, and the row must hold both.
        if (Line.ShowsListLabel() && !Par.NumberPar->Lines.empty()) {
            Above = std::max(Above, Par.NumberPar->Lines.front()->AboveBase);
            TextAbove = std::max(TextAbove, Par.NumberPar->Lines.front()->TextAboveBase);
        }
        int32_t H = LineSpacedHeight(Above, Below, TextAbove) + Line.SpaceAbove();
        if (ReachesEnd) H += Par.BorderSpaceBelow();
        // The band just grows here; RestoreCheckpoint is what lowers it again.
        Wrap->BandHeight = std::max(Wrap->BandHeight, H);
        St &= ~uint32_t(bsExtentsChanged);
    }
    TMemory Copy;
    Copy.Assign(Pieces.Data, Pieces.Size);
    TRect Last = PieceAt(Pieces, Count - 1);
    // At least one twip wide: an empty rectangle at a shape's left edge would not meet the shape.
    Last.Right = C == Last.Left ? Last.Left + 1 : C;
    SetPieceAt(Pieces, Count - 1, Last);
    for (int32_t I = 0; I < Count; ++I) {
        TRect R = PieceAt(Pieces, I);
        R.Bottom = R.Top + Wrap->BandHeight;
        SetPieceAt(Pieces, I, R);
    }
    bool Fits = true;
    // The band may have grown since the earlier pieces were placed, and now one of them may reach
    // into a shape. The row cannot stay as it is then, and the largest CurrentLeft leaves no room
    // for a further piece.
    for (int32_t I = 0; I + 1 < Count && Fits; ++I)
        for (int32_t K = 0; K < Wrap->ExclusionCount(); ++K)
            if (RectsMeet(PieceAt(Pieces, I), Wrap->Exclusion(K))) {
                Wrap->CurrentLeft = 0x7FFFFFFF;
                Fits = false;
                break;
            }
    if (Fits) {
        TRect Test = PieceAt(Pieces, Count - 1);
        if (FromZero) Test.Left = std::min(Test.Left, 0);
        for (int32_t K = Wrap->ExclusionCount() - 1; K >= 0; --K) {
            const TRect Ex = Wrap->Exclusion(K);
            if (!RectsMeet(Test, Ex)) continue;
            Fits = false;
            Wrap->CurrentLeft = Ex.Right;
            St |= bsPastShape;
            // Moves on until a strip one twip wide is free of every exclusion. With shapes at 1000
            // to 2000 and 1900 to 3000, the place goes from 2000 to 3000. Each move goes right, so
            // the loop ends.
            for (bool Moved = true; Moved;) {
                Moved = false;
                const TRect Probe{Wrap->CurrentLeft, Wrap->CurrentTop, Wrap->CurrentLeft + 1,
                                  Wrap->CurrentTop + std::max(1, Wrap->BandHeight)};
                for (int32_t J = 0; J < Wrap->ExclusionCount(); ++J) {
                    const TRect Other = Wrap->Exclusion(J);
                    if (RectsMeet(Probe, Other) && Other.Right > Wrap->CurrentLeft) {
                        Wrap->CurrentLeft = Other.Right;
                        Moved = true;
                    }
                }
            }
            break;
        }
    }
    if (!Fits) std::memcpy(Pieces.Data, Copy.Data, size_t(Copy.Size));
    return Fits;
}

// Connects the paragraph's line breaking with the builder. It has no state of its own; the run,
// font and tabs are in the shared engine, so one line must be finished before another is started.
class TLayoutLineBreaker : public TLineBreaker {
public:
    void BreakLine(TPar& Par, TLine& Line, TContentCursor& Cursor, TWrapContext* Context) override;
    void MeasureLine(TPar& Par, TLine& Line) override;
};

// Breaks one line from the cursor and moves the cursor behind it. The cursor keeps its format in
// document units, the engine in layout units, hence the conversions at both ends.
void TLayoutLineBreaker::BreakLine(TPar& Par, TLine& Line, TContentCursor& Cursor, TWrapContext* Context) {
    TLayoutEngine& E = LayoutEngine();
    TDoc* Doc = Par.Doc;
    Line.Par = &Par;
    E.Run = Cursor.State;
    RunToLayoutUnits(E.Run, Doc);
    SelectRunFont(Doc, 2 | 4 | 8);
    Line.ContentStart = Cursor.ContentIndex;
    Line.StartOffset = Cursor.Offset;
    Line.StateIndex = Doc ? FontRecordIndex(*Doc, E.Run) : 0;
    const int32_t PieceLeft = Context ? Context->CurrentLeft : 0;
    FillLayoutLine(Line, Cursor.ContentIndex, Par.Content.Size - Cursor.ContentIndex, Context);
    // A piece that took nothing must move the row on, or the row would be tried
    // at the same place for ever.
    if (Context && Line.ContentLength == 0 && Context->CurrentLeft <= PieceLeft) Context->CurrentLeft = Context->RightLimit;
    // Bytes and characters advance separately, since an item is several bytes but at most one
    // character.
    Cursor.ContentIndex += Line.ContentLength;
    Cursor.Offset += Line.Length;
    // After a return to a break, RestoreCheckpoint has put back the format from before the later
    // changes, so the next line starts with the right one.
    Cursor.State = E.Run;
    RunFromLayoutUnits(Cursor.State, Doc);
}

void TLayoutLineBreaker::MeasureLine(TPar& Par, TLine& Line) {
    TDoc* Doc = Par.Doc;
    Line.Par = &Par;
    Line.EnsureXPos();
    if (!Line.XPos) {
        // A line the paragraph made itself (the drop cap): measured without breaking.
        TLayoutEngine& E = LayoutEngine();
        TDoc* Saved = E.RemeasuringDoc;
        // Switches off the fit test in AddChar, so the drop cap takes its given bytes even where
        // they pass the limit.
        E.RemeasuringDoc = Doc;
        E.Run = Doc ? GetFontRecord(*Doc, Line.StateIndex) : DefaultCharFormat;
        RunToLayoutUnits(E.Run, Doc);
        SelectRunFont(Doc, 2 | 4 | 8);
        const int32_t Length = Line.Length, Bytes = Line.ContentLength;
        FillLayoutLine(Line, Line.ContentStart, Bytes, nullptr);
        // The builder counts length and bytes anew; the paragraph's own figures for the line stay
        // in force.
        Line.Length = Length;
        Line.ContentLength = Bytes;
        E.RemeasuringDoc = Saved;
    }
    Line.ComputeHeight();
}

TLayoutLineBreaker TheLayoutLineBreaker;

} // namespace

// A line without a paragraph is left untouched, and a negative byte count is taken as none.
void FillLayoutLine(TLine& Line, int32_t Start, int32_t Bytes, TWrapContext* Wrap) {
    if (!Line.Par) return;
    TLineBuilder Builder(Line, Start, std::max(0, Bytes), Wrap);
    Builder.Fill();
    Line.TrimXPos();
}

TLineBreaker& LayoutLineBreaker() { return TheLayoutLineBreaker; }

namespace {

// Where a lone tab starting at X (layout units) of a list label's line ends, by
// the label paragraph's tab table; a label's tabs are always left tabs.
int32_t LabelTabEnd(const TPar& Label, int32_t X, int32_t RightLimit) {
    const TDoc* Doc = Label.Doc;
    PrepareTabsForPar(Label);
    const int32_t XTwips = LayoutToTwips(X + 1, Doc);
    int32_t Position = INT32_MAX;
    for (uint32_t S : LayoutEngine().Tabs) {
        if (TabStopKind(S) == tkBar) continue;
        // The stop must lie truly beyond the place; unlike in TLineBuilder::Tab, one exactly there
        // does not count.
        if (TabStopPosition(S) > XTwips) {
            Position = TabStopPosition(S);
            break;
        }
    }
    const int32_t Left = ParAttr(Label, paLeftIndent), First = ParAttr(Label, paFirstIndent);
    // The hanging indent acts as a stop here as it does in TLineBuilder::Tab.
    if (First < 0 && XTwips < Left) {
        std::vector<uint32_t> Own;
        const bool HasOwn = ParOwnTabStops(Label, Own);
        const bool OwnHasStop =
            std::any_of(Own.begin(), Own.end(), [&](uint32_t S) { return TabStopPosition(S) == Position; });
        if (Position > Left || !HasOwn || !OwnHasStop) Position = Left;
    }
    if (Position == INT32_MAX) Position = std::max(RightLimit, XTwips);
    return std::max(X, TwipsToLayout(Position, Doc));
}

// The label's picture bullet, if any, and the font size in twips set before it.
TShape* LabelPicture(const TPar& Label, int32_t& SizeTwips) {
    int32_t Size = DefaultCharFormat[csSize];
    const uint8_t* D = Label.Content.Data;
    TShape* Shape = nullptr;
    // Walks bytes and items as TLineBuilder::Step does. A size item changes the size until the
    // first shape ends the search, and an incomplete item at the end is not read.
    for (int32_t I = 0; I + ContentItemSize <= Label.Content.Size;) {
        if (D[I] != 0) {
            ++I;
            continue;
        }
        if (D[I + 1] == csSize) Size = ItemValueAt(D + I);
        if (D[I + 1] == icShape) {
            Shape = RefTarget<TShape>(ItemValueAt(D + I));
            break;
        }
        I += ContentItemSize;
    }
    // Sizes are in half points, so 24 becomes 240 twips, which is also the value for an unset
    // size.
    SizeTwips = Size > 0 && Size != UnsetInt32 ? Size * 10 : 240;
    return Shape;
}

} // namespace

// Lays out a list number or picture bullet on one line and shifts it left for centred (1) or right
// (2) alignment. The result stays in the label paragraph: its scale, its offset and the moved
// positions of its line, which LineStartX reads to place the text.
void LayOutListLabel(TPar& Label, int32_t Alignment, bool TabFollows) {
    Label.LabelOffset = 0;
    Label.LabelPictureScale = 100;
    // A picture bullet stands as high as the label's text would.
    int32_t FontTwips = 0;
    if (TShape* Shape = LabelPicture(Label, FontTwips)) {
        const TInlineObjectSize Size = InlineObjectSize(*Shape);
        // With text 240 twips high and a picture 480 high the scale is 50 percent. A picture
        // without height keeps 100.
        if (Size.Height > 0) Label.LabelPictureScale = std::clamp(MulDiv(FontTwips, 100, Size.Height), 1, 1000);
    }
    // A label is one line however long: it is laid out from the indent against the
    // widest line; its alignment is the offset below, not a place in that line.
    const TParFormat Saved = Label.ParFormat;
    // Set for the layout alone; the saved format is put back on both ways out, the exception
    // included.
    SetParFormatField(Label.ParFormat, paAlignment, 0);
    try {
        Label.InvalidateLines(true, 31680);
    } catch (...) {
        Label.ParFormat = Saved;
        throw;
    }
    Label.ParFormat = Saved;
    if (Label.Lines.empty()) return;
    TLine& L = *Label.Lines.front();
    if (!L.XPos || L.Length <= 0 || (Alignment != 1 && Alignment != 2)) return;
    // A closing tab is no part of the number, so it does not count in the width to be centred or
    // right-aligned.
    const int32_t N = TabFollows && L.Length >= 1 && Label.CharAt(L.StartOffset + L.Length - 1) == tcTab ? L.Length - 1
                                                                                                         : L.Length;
    int32_t Offset = L.X(N) - L.X(0);
    // A number 300 wide moves 150 to the left when centred and 300 when right-aligned.
    if (Alignment == 1) Offset /= 2;
    Label.LabelOffset = Offset;
    for (int32_t K = 0; K <= L.Length; ++K) L.X(K) -= Offset;
    if (N < L.Length) {
        // The tab starts where the number ends (the indent for a right-aligned one).
        const int32_t From = L.X(N);
        // The tab's end is found again from the shifted number, since the stop it reaches may be
        // another one now.
        L.X(L.Length) = LabelTabEnd(Label, From, L.RightLimit);
    }
    // The positions were changed by hand, so a width cached from the old ones must not be used.
    L.Flags &= ~uint32_t(lfWidthCacheValid);
}

void SetHyphenationSource(THyphenationSource Source) { HyphSource = Source; }

bool HyphenatePoints(uint16_t Language, const AnsiString& Word, std::vector<int32_t>& Points) {
    // Cleared first, so a missing source or a failed lookup leaves no points of an earlier word.
    Points.clear();
    return HyphSource && HyphSource(Language, Word, Points);
}

} // namespace qv
