/*
 * Writes two partly set format records as one string, testing the attributes in a fixed order that
 * is also the order of the text. A single TDescription carries the output, the separator and the
 * flags through DescribeChars and then DescribePars, so the separator also falls between the two
 * halves. The helpers before them turn raw values such as twips, colours, tab stops and border
 * widths into words. Attributes whose meaning depends on another one, such as left indent and
 * first line or line spacing and its rule, are read together.
 */
#include "document/FormatDescriptions.h"

#include "document/BorderSets.h"
#include "document/Lists.h"
#include "document/TabManager.h"
#include "foundation/Colors.h"
#include "foundation/FontManager.h"
#include "foundation/Units.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

// Separator and output are held by reference, so both must outlive the object. They must also be
// different strings, because the constructor empties the output before the separator is first
// used.
class TDescription {
public:
    TDescription(const AnsiString& Separator, AnsiString& Out, int32_t Flags)
        : FSeparator(Separator), FOut(Out), FFlags(Flags) {
        FOut.clear();
    }

    void Item(const AnsiString& Text) {
        // FAny records that an item was written, rather than testing the output for emptiness, so
        // an item with empty text still counts as the first.
        if (FAny) FOut += FSeparator;
        FOut += Text;
        FAny = true;
    }
    bool Has(int32_t Flag) const { return (FFlags & Flag) != 0; }

    // Spaces become non-breaking with dfNoBreakSpaces.
    AnsiString Tight(AnsiString Text) const {
        // The replacement is byte for byte and keeps the length; 0xA0 is the no-break space of
        // Latin-1 and the Windows code pages.
        if (Has(dfNoBreakSpaces))
            for (char& C : Text)
                if (C == ' ') C = char(0xA0);
        return Text;
    }
    AnsiString Measure(int32_t Twips) const { return Tight(FormatTwipsInUnit(Twips)); }
    // The unit brings its own leading space, so with dfNoBreakSpaces a number and its "pt" stay on
    // one line.
    AnsiString Points() const { return Tight(" pt"); }
    AnsiString ColorText(int32_t Color) const {
        AnsiString Name = TColorManager::GetColorName(TColor(Color));
        // Only ASCII capitals are lowered, so other bytes of a name stay as they are.
        for (char& C : Name)
            if (C >= 'A' && C <= 'Z') C = char(C + 32);
        Name = Tight(Name);
        // The prefix is put on after Tight, so its space stays an ordinary one. For the value 255
        // the text is byte 0x13, "255", byte 0x13, a space and the name; the value 0xFF000000 gets
        // the name alone.
        if (Has(dfColorPrefix) && uint32_t(Color) != 0xFF000000u)
            return "\x13" + std::to_string(Color) + "\x13 " + Name;
        return Name;
    }

private:
    const AnsiString& FSeparator;
    AnsiString& FOut;
    int32_t FFlags;
    bool FAny = false;
};

// "%g" of a value.
AnsiString GeneralNumber(double Value) {
    // "%g" gives at most six significant digits and drops trailing zeros, so 12.0 reads "12" and
    // 10.5 reads "10.5".
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%g", Value);
    return Buffer;
}

// Twips as points in tenths, halves rounded away from zero: 30 -> "1.5", -3 -> "-0.2".
AnsiString TwipsAsPoints(int32_t Twips) {
    // A point is 20 twips, so half the twips are tenths of a point: 25 twips are 12.5 tenths,
    // rounded to 13, which reads "1.3".
    const double Tenths = std::round(double(Twips) / 2.0);
    return GeneralNumber(Tenths / 10.0);
}

// Without a font manager or a font of that number the name is empty, and the caller still writes
// its "font: " label.
AnsiString FontNameOf(int32_t Font) {
    if (!FontManagerExists()) return {};
    const TRegFont* F = FontManager().Font(Font);
    return F ? F->GetFaceName() : AnsiString();
}

// ulNone is a set value and gets words of its own; only an unset underline is left out, and that
// is tested by the caller.
AnsiString UnderlineName(int32_t Kind) {
    switch (Kind) {
    case ulNone: return "not underline";
    case ulSingle: return "single underline";
    case ulWords: return "word underline";
    case ulDouble: return "double underline";
    case ulDotted: return "dotted underline";
    case ulThick: return "thick underline";
    case ulDash: return "dash underline";
    case ulDotDash: return "dash-dot underline";
    case ulDotDotDash: return "dash-dot-dot underline";
    case ulWave: return "wave underline";
    case ulThickDotted: return "thick dotted underline";
    case ulThickDash: return "thick dash underline";
    case ulThickDotDash: return "thick dash-dot underline";
    case ulThickDotDotDash: return "thick dash-dot-dot underline";
    case ulHeavyWave: return "heavy wave underline";
    case ulLongDash: return "long dash underline";
    case ulDoubleWave: return "double wave underline";
    case 55: return "thick long dash underline";
    default: return "other underline";
    }
}

// A border width in points: quarters as fractions ("1 1/2", "3/4") when the twips
// are a multiple of 5, else a decimal number.
AnsiString BorderWidthText(int32_t Twips) {
    // Five twips are a quarter of a point. 30 twips are 6 quarters, whole 1 and rest 2, hence "1
    // 1/2"; 8 twips are no multiple of 5 and read "0.4".
    if (Twips % 5 != 0) return GeneralNumber(Twips / 20.0);
    const int32_t Quarters = Twips / 5;
    const int32_t Whole = Quarters / 4, Rest = std::abs(Quarters % 4);
    static const char* const Fractions[4] = {"", "1/4", "1/2", "3/4"};
    if (Rest == 0) return std::to_string(Whole);
    // Division drops the sign when the whole part is 0, so it is put back by hand: -15 twips are
    // -3 quarters and read "-3/4".
    if (Whole == 0) return AnsiString(Quarters < 0 ? "-" : "") + Fractions[Rest];
    return std::to_string(Whole) + " " + Fractions[Rest];
}

// A toggle has three states: unset writes nothing, 0 writes the Off text and any other value the
// On text.
void DescribeToggle(TDescription& D, int32_t Value, const char* On, const char* Off) {
    if (Value != UnsetInt32) D.Item(Value ? On : Off);
}

void DescribeChars(TDescription& D, const TCharFormat& C) {
    int32_t Font = C[csFont];
    // Only font and size can fall back on the defaults; every other unset attribute stays out
    // whatever the flags are.
    if (Font == UnsetInt32 && D.Has(dfDefaultFontAndSize)) Font = DefaultCharFormat[csFont];
    if (Font != UnsetInt32) D.Item("font: " + D.Tight(FontNameOf(Font)));
    int32_t Size = C[csSize];
    if (Size == UnsetInt32 && D.Has(dfDefaultFontAndSize)) Size = DefaultCharFormat[csSize];
    // Sizes are stored in half-points, so 21 reads "10.5 pt".
    if (Size != UnsetInt32) D.Item("font size: " + GeneralNumber(Size / 2.0) + D.Points());
    DescribeToggle(D, C[csBold], "bold", "not bold");
    DescribeToggle(D, C[csItalic], "italic", "not italic");
    // Without dfSwitchedOff, "not strike" appears only when double strike is explicitly off too. A
    // format that has double strike on and strike at 0 therefore reads just "double strike".
    if (C[csStrike] == 1) D.Item("strike");
    else if (C[csStrike] != UnsetInt32 && (C[csDoubleStrike] == 0 || D.Has(dfSwitchedOff))) D.Item("not strike");
    if (C[csDoubleStrike] == 1) D.Item("double strike");
    else if (C[csDoubleStrike] != UnsetInt32 && D.Has(dfSwitchedOff)) D.Item("not double strike");
    if (C[csUnderline] != UnsetInt32) D.Item(UnderlineName(C[csUnderline]));
    if (C[csUnderlineColor] != UnsetInt32) D.Item("underline color: " + D.ColorText(C[csUnderlineColor]));
    DescribeToggle(D, C[csSmallCaps], "small caps", "no small caps");
    DescribeToggle(D, C[csAllCaps], "all caps", "no all caps");
    DescribeToggle(D, C[csShadow], "shadow", "no shadow");
    DescribeToggle(D, C[csOutline], "outline", "no outline");
    DescribeToggle(D, C[csEmboss], "emboss", "no emboss");
    DescribeToggle(D, C[csEngrave], "engrave", "no engrave");
    if (C[csTextColor] != UnsetInt32) D.Item("font color: " + D.ColorText(C[csTextColor]));
    // HighlightAny and HighlightNone are markers and not colours, so they are sorted out before a
    // colour name is looked up.
    if (const int32_t H = C[csHighlight]; H != UnsetInt32) {
        if (H == HighlightAny) D.Item("highlight color: (Any)");
        else if (H == HighlightNone) D.Item("highlight color: (None)");
        else D.Item("highlight color: " + D.ColorText(H));
    }
    // Any set value other than 1 and 2 counts as normal script, 0 included.
    switch (C[csScript]) {
    case UnsetInt32: break;
    case 1: D.Item("superscript"); break;
    case 2: D.Item("subscript"); break;
    default: D.Item("no scripts"); break;
    }
    if (const int32_t S = C[csScale]; S != UnsetInt32)
        D.Item(S == 100 ? AnsiString("no character scaling") : "character scale: " + std::to_string(S) + "%");
    if (const int32_t S = C[csSpacing]; S != UnsetInt32)
        D.Item(S == 0 ? AnsiString("normal character spacing")
                      : "character spacing: " + TwipsAsPoints(S) + D.Points());
    // The sign becomes "up" or "down". The value is widened before it is negated, because the
    // lowest 32-bit number has no positive counterpart.
    if (const int32_t O = C[csOffset]; O != UnsetInt32) {
        if (O == 0) D.Item("no vertical offset");
        else if (O < 0) D.Item("vertical offset down: " + std::to_string(-int64_t(O)) + D.Points());
        else D.Item("vertical offset up: " + std::to_string(O) + D.Points());
    }
    // Kerning is the smallest font size it applies to, in half-points: 16 reads "kerning: 8 pt and
    // greater".
    if (const int32_t K = C[csKerning]; K != UnsetInt32)
        D.Item(K == 0 ? AnsiString("no kerning") : "kerning: " + std::to_string(K / 2) + D.Points() + " and greater");
}

// Position and kind are both unpacked from the one 32-bit stop. A kind without a case here is
// shown by its position alone.
AnsiString TabStopText(TDescription& D, uint32_t Stop) {
    const AnsiString Position = D.Measure(TabStopPosition(Stop));
    switch (TabStopKind(Stop)) {
    case tkCenter: return Position + " centered";
    case tkRight: return Position + " right";
    case tkDecimal: return Position + " decimal";
    case tkBar: return Position + " bar";
    case tkList: return Position + " list";
    default: return Position;
    }
}

void DescribePars(TDescription& D, const TParFormat& P) {
    // First is kept beyond its own item, because the left indent below is shown relative to it.
    const int32_t First = GetParFormatField(P, paFirstIndent);
    if (First != UnsetInt32) {
        if (First == 0) D.Item("no first line indent/outdent");
        else if (First < 0) D.Item("first line outdent: " + D.Measure(-First));
        else D.Item("first line indent: " + D.Measure(First));
    }
    // The leftmost line is shown, not the stored value: left 720 with first -360 reads as 360
    // twips. This matches how CollectParFormatChanges takes a left indent given alone.
    if (const int32_t Left = GetParFormatField(P, paLeftIndent); Left != UnsetInt32)
        D.Item("left indent: " + D.Measure(Left + (First != UnsetInt32 && First < 0 ? First : 0)));
    // Neither value means anything without the other, so both must be set. Under rule 0 the sign
    // separates the two wordings: -240 is "exactly" 12 pt and 240 is "at least" 12 pt. Under other
    // rules 240 stands for one line, so 300 is a multiple of 1.25.
    const int32_t Spacing = GetParFormatField(P, paLineSpacing), Rule = GetParFormatField(P, paLineRule);
    if (Spacing != UnsetInt32 && Rule != UnsetInt32) {
        if (Rule == 0)
            D.Item(AnsiString(Spacing <= 0 ? "line spacing exactly: " : "line spacing at least: ") +
                   TwipsAsPoints(std::abs(Spacing)) + D.Points());
        else if (Spacing == 240) D.Item("single line spacing");
        else if (Spacing == 360) D.Item("1.5 lines spacing");
        else if (Spacing == 480) D.Item("double line spacing");
        else D.Item("single line spacing multiple: " + GeneralNumber(Spacing / 240.0));
    }
    if (const int32_t R = GetParFormatField(P, paRightIndent); R != UnsetInt32) D.Item("right indent: " + D.Measure(R));
    switch (GetParFormatField(P, paAlignment)) {
    case UnsetInt32: break;
    case 0: D.Item("left alignment"); break;
    case 1: D.Item("centered alignment"); break;
    case 2: D.Item("right alignment"); break;
    default: D.Item("justified alignment"); break;
    }
    DescribeToggle(D, GetParFormatField(P, paKeepWithNext), "keep with next paragraph", "do not keep with next paragraph");
    DescribeToggle(D, GetParFormatField(P, paKeepTogether), "keep paragraph lines together",
                   "do not keep paragraph lines together");
    DescribeToggle(D, GetParFormatField(P, paPageBreakBefore), "page break before", "no page break before");
    DescribeToggle(D, GetParFormatField(P, paWidowControl), "widow/orphan control", "no widow/orphan control");
    DescribeToggle(D, GetParFormatField(P, paNoHyphenation), "do not hyphenate", "\"do not hyphenate\" turned off");
    // The value -20 has to be caught before the conversion, which would turn it into "-1 pt".
    for (int N : {int(paSpaceBefore), int(paSpaceAfter)}) {
        const int32_t V = GetParFormatField(P, N);
        if (V == UnsetInt32) continue;
        const AnsiString Label = N == paSpaceBefore ? "spacing before: " : "spacing after: ";
        D.Item(Label + (V == -20 ? AnsiString("Auto") : TwipsAsPoints(V) + D.Points()));
    }
    DescribeToggle(D, GetParFormatField(P, paContextualSpacing),
                   "don't add space between paragraphs of the same style",
                   "\"don't add space between paragraphs of the same style\" turned off");
    DescribeToggle(D, GetParFormatField(P, paNoLineNumbers), "suppress line numbers", "don't suppress line numbers");
    // Levels are stored from 0 and shown from 1, so 0 reads "1"; the value 9 is body text.
    if (const int32_t O = GetParFormatField(P, paOutlineLevel); O != UnsetInt32)
        D.Item("outline level: " + (O == 9 ? AnsiString("body text") : std::to_string(O + 1)));
    // The field is a number of a shared tab table, with 0 for no stops. A number that has no table
    // writes nothing.
    if (const int32_t T = GetParFormatField(P, paTabs); T != UnsetInt32) {
        if (T == 0) {
            if (D.Has(dfSwitchedOff)) D.Item("no tab stops");
        } else if (const TTabTable* Table = TabManager().TabList(T)) {
            AnsiString Stops;
            // All stops make up one item, joined by commas whatever the separator between items
            // is.
            for (uint32_t S : Table->Stops) {
                if (!Stops.empty()) Stops += ", ";
                Stops += TabStopText(D, S);
            }
            D.Item("tab stops: " + Stops);
        }
    }
    // A reference that is 0 or leads to no list adds nothing. An unset level counts as the first,
    // stored as 0 and shown as 1.
    if (const int32_t Ref = GetParFormatField(P, paList); Ref != UnsetInt32 && Ref != 0) {
        if (const TAutoList* L = ListOfRef(Ref)) {
            const int32_t Level = GetParFormatField(P, paListLevel);
            if (L->SingleLevel) D.Item(L->IsBulletLevel(0) ? "simple bulleted list" : "simple numbered list");
            else D.Item("outline list (level " + std::to_string((Level == UnsetInt32 ? 0 : Level) + 1) + ")");
        }
    }
    if (const int32_t B = GetParFormatField(P, paBorders); B != UnsetInt32) {
        if (B == 0) {
            D.Item("no paragraph borders");
        } else {
            const TBorderSet Set = GetBorderSet(B);
            // The names are matched to Set.Borders by index, so their order must follow the order
            // of the sides there. A side without a border is still named.
            static const char* const Sides[BorderSideCount] = {"left", "top", "right", "bottom", "inside"};
            AnsiString Text = "paragraph borders: ";
            for (int S = 0; S < BorderSideCount; ++S) {
                const TBorderRecord& R = Set.Borders[S];
                if (S) Text += ", ";
                Text += AnsiString(Sides[S]) + " - ";
                if (R.Type == btNone) Text += "no border";
                else Text += D.Tight(BorderWidthText(R.Width)) + D.Points() + " " + D.ColorText(R.Color);
            }
            D.Item(Text);
        }
    }
    // Negative values mean no shading, so 0 is treated as a colour here.
    if (const int32_t S = GetParFormatField(P, paShading); S != UnsetInt32)
        D.Item(S < 0 ? AnsiString("no paragraph shading") : "paragraph shading: " + D.ColorText(S));
}

} // namespace

// Out is replaced, not appended to. It ends up empty when both records are all unset and
// dfDefaultFontAndSize is not given.
void DescribeFormatting(const TCharFormat& Chars, const TParFormat& Pars, const AnsiString& Separator,
                        AnsiString& Out, int32_t Flags) {
    TDescription D(Separator, Out, Flags);
    DescribeChars(D, Chars);
    DescribePars(D, Pars);
}

} // namespace qv
