// E-book style sheet: the formats the book uses, weighted by how often they occur,
// become element rules and classes of "Ops/style.css".
#include "formats/EbookInternal.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "foundation/Colors.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {
namespace ebook {

namespace {

// Marks the extra slot at the end of a character key as holding no line spacing multiple.
// CharFormatToCss tests for it before it writes a line height.
constexpr int32_t EsNoMultiple = -32768;

// The pattern must hold exactly one integer conversion. Results longer than 63 characters are cut
// off.
std::string EsFormat(const char* Pattern, int32_t A) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, Pattern, A);
    return Buffer;
}

// CSS needs no semicolon before the closing brace, so "a:b;" becomes "a:b". An empty string stays
// empty.
void EsTrimSemicolons(std::string& S) {
    while (!S.empty() && S.back() == ';') S.pop_back();
}

// Compares all the fields, including ones that BorderToCss does not write, so two sides that would
// look alike in CSS can still count as different.
bool EsBordersEqual(const TBorderRecord& A, const TBorderRecord& B) {
    return A.Width == B.Width && A.Type == B.Type && A.Color == B.Color && A.Distance == B.Distance &&
           std::memcmp(A.Further, B.Further, sizeof A.Further) == 0;
}

} // namespace

// Converts twips to em for a font size given in half-points: one em is Base * 10 twips. With Base
// 22, 720 twips give 720 / 220 = "3.273em" and 110 twips give ".5em". A zero Base counts as 22,
// which avoids dividing by zero, and zero lengths carry no unit.
std::string TwipsToEm(int32_t Value, int32_t Base) {
    if (Value == 0) return "0";
    if (Base == 0) Base = 22;
    const double X = double(Value) / double(Base) / 10.0;
    int Digits = 0;
    // Counts the digits before the decimal point, because %g takes significant digits. Adding them
    // to 3 keeps three decimals for values of 1 and above: 3.2727 has one such digit, so four are
    // printed.
    for (double I = std::fabs(std::trunc(X)); I >= 1; I /= 10) ++Digits;
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.*g", 3 + Digits, X);
    std::string S = Buffer;
    if (S == "0" || S == "-0") return "0";
    if (S.size() > 2) {
        const size_t Dot = S.find('.');
        // Drops the zero before the point, turning "0.5" into ".5" and "-0.5" into "-.5". The test
        // of the character before it protects values such as "20.5", whose zero belongs to the
        // number.
        if (Dot != std::string::npos && Dot > 0 && S[Dot - 1] == '0' && (Dot == 1 || S[Dot - 2] == '-')) S.erase(Dot - 1, 1);
    }
    return S + "em";
}

// Writes a declaration for each slot that is set; unset slots are left to inheritance. ElementRule
// gives the font size as a percentage of 22 half-points, for the rule of a whole element.
// Otherwise the size is in em relative to KindBase, the size of the enclosing element. The result
// ends in a semicolon unless it is empty.
std::string CharFormatToCss(const TCharKey& K, bool ElementRule, int32_t KindBase) {
    auto Set = [&](int S) { return K[size_t(S)] != UnsetInt32; };
    // EmBase is the font size in twips (half-points times 10) and is the length of one em for the
    // spacing and offset below.
    int32_t EmBase = (Set(csSize) ? K[csSize] : KindBase) * 10;
    // Super- and subscript are shown at 65% size. With size 22 and KindBase 22, EmBase goes from
    // 220 to 143, and the class gets "font-size:.65em". This reaches the output only when csSize
    // is set, so callers must keep the size in such keys.
    if (Set(csScript) && (K[csScript] == 1 || K[csScript] == 2)) EmBase = MulDiv(EmBase, 65, 100);
    std::string Out;
    if (Set(csFont) && FontManagerExists())
        if (TRegFont* Font = FontManager().Font(K[csFont])) {
            std::string Face = Font->GetFaceName();
            // A family name with spaces is put in quotes to keep it one name in CSS.
            std::string Name = Face.find(' ') != std::string::npos ? "\"" + Face + "\"" : Face;
            Out += "font-family:" + WideToUtf8(CodePageToWide(Name, 1252));
            if (Font->Installed && Font->FamilyIndex >= 0 &&
                size_t(Font->FamilyIndex) < FontManager().Families.size()) {
                const TFontFamily& Family = *FontManager().Families[size_t(Font->FamilyIndex)];
                // The high four bits of PitchAndFamily hold the Windows font family class, which
                // selects the generic fallback. Symbol fonts get none: another font would show
                // ordinary letters in place of their signs.
                if (Family.Charset != SymbolCharset) switch (Family.PitchAndFamily & 0xF0) {
                    case 0x10: Out += ",serif"; break;
                    case 0x20: Out += ",sans-serif"; break;
                    case 0x30: Out += ",monospace"; break;
                    case 0x40: Out += ",cursive"; break;
                    case 0x50: Out += ",fantasy"; break;
                    default: break;
                    }
            }
            Out += ";";
        }
    if (Set(csSize)) {
        Out += "font-size:" + (ElementRule ? std::to_string(MulDiv(100, K[csSize], 22)) + "%;"
                                           : TwipsToEm(EmBase, KindBase) + ";");
        // The multiple is in 240ths of a line, so 360 gives "150%". It is written together with
        // the size; a key whose size is unset yields no line height.
        if (K[CharFormatSlotCount] != EsNoMultiple && K[CharFormatSlotCount] != UnsetInt32)
            Out += "line-height:" + std::to_string(MulDiv(K[CharFormatSlotCount], 100, 240)) + "%;";
    }
    if (Set(csBold)) Out += K[csBold] ? "font-weight:bold;" : "font-weight:normal;";
    if (Set(csItalic)) Out += K[csItalic] ? "font-style:italic;" : "font-style:normal;";
    // Automatic colour is written as black, since CSS needs a definite value here.
    if (Set(csTextColor))
        Out += "color:" + ColorToHtml(TColor(K[csTextColor] == int32_t(ColorAutomatic) ? 0 : K[csTextColor])) + ";";
    if (Set(csHighlight))
        Out += "background:" + (K[csHighlight] == HighlightNone ? std::string("transparent") : ColorToHtml(TColor(K[csHighlight]))) + ";";
    if (Set(csScript))
        Out += std::string("vertical-align:") + (K[csScript] == 0 ? "baseline;" : K[csScript] == 1 ? "super;" : "sub;");
    if (Set(csSpacing)) Out += "letter-spacing:" + TwipsToEm(K[csSpacing], EmBase / 10) + ";";
    // The offset is in points, hence the factor 20 to reach twips. An offset of 3 at size 22 gives
    // 60 / 220, ".273em". It shares the vertical-align property with csScript, and being written
    // later it wins when both are set.
    if (Set(csOffset))
        Out += K[csOffset] ? "vertical-align:" + TwipsToEm(K[csOffset] * 20, EmBase / 10) + ";" : "vertical-align:baseline;";
    // Underline and strikeout share one CSS property, so they must be written together: two
    // separate declarations would leave the last one in force. A slot that is unset counts as off.
    if (Set(csStrike) || Set(csUnderline)) {
        const bool Under = Set(csUnderline) && K[csUnderline] > 0;
        const bool Strike = Set(csStrike) && K[csStrike] > 0;
        Out += std::string("text-decoration:") +
               (!Under && !Strike ? "none;" : !Under ? "line-through;" : !Strike ? "underline;" : "underline line-through;");
    }
    return Out;
}

// Writes the set paragraph fields as declarations. Lengths are in em of Base, the half-point size
// of the text in the paragraph, so indents and spacing grow with the reader's font size.
std::string ParFormatToCss(const TParFormat& F, int32_t Base) {
    auto Set = [&](int A) { return !IsParFormatFieldUnset(F, A); };
    auto V = [&](int A) { return GetParFormatField(F, A); };
    auto Len = [&](int A) { return TwipsToEm(V(A), Base) + ";"; };
    std::string Out;
    if (Set(paFirstIndent)) Out += "text-indent:" + Len(paFirstIndent);
    if (Set(paLeftIndent)) Out += "margin-left:" + Len(paLeftIndent);
    if (Set(paLineSpacing)) {
        Out += "line-height:";
        // A nonzero rule means a multiple in 240ths of a line, so 480 gives "200%". With rule
        // zero, a negative value is an exact height whose sign is removed, and zero or a positive
        // value becomes the plain factor 1.
        const int32_t Rule = Set(paLineRule) ? V(paLineRule) : 0;
        if (Rule != 0) Out += std::to_string(MulDiv(V(paLineSpacing), 100, 240)) + "%;";
        else if (V(paLineSpacing) < 0) Out += TwipsToEm(-V(paLineSpacing), Base) + ";";
        else Out += "1;";
    }
    if (Set(paRightIndent)) Out += "margin-right:" + Len(paRightIndent);
    if (Set(paAlignment)) {
        static const char* const Aligns[4] = {"left", "center", "right", "justify"};
        // The clamp keeps an alignment outside 0 to 3 from reading past the table.
        Out += std::string("text-align:") + Aligns[std::clamp(V(paAlignment), 0, 3)] + ";";
    }
    if (Set(paKeepWithNext)) Out += std::string("page-break-after:") + (V(paKeepWithNext) ? "avoid" : "auto") + ";";
    if (Set(paKeepTogether)) Out += std::string("page-break-inside:") + (V(paKeepTogether) ? "avoid" : "auto") + ";";
    if (Set(paWidowControl)) {
        // Widow control 1 asks for at least two lines on either side of a page break; 0 gives 1,
        // which switches the protection off.
        char Buffer[64];
        std::snprintf(Buffer, sizeof Buffer, "widows:%d;orphans:%d;", V(paWidowControl) + 1, V(paWidowControl) + 1);
        Out += Buffer;
    }
    if (Set(paSpaceBefore)) Out += "margin-top:" + Len(paSpaceBefore);
    if (Set(paSpaceAfter)) Out += "margin-bottom:" + Len(paSpaceAfter);
    return Out;
}

std::string BorderToCss(const TBorderRecord& B, const std::string& Name) {
    // Type 255 means that this side has no border, and it must be stated as "none".
    if (B.Type == 255) return Name + ":none;";
    const char* Style = "solid";
    // CSS has fewer line styles than the document, so several types share one style, and types not
    // listed become solid.
    switch (B.Type) {
    case 3: case 10: case 21: Style = "double"; break;
    case 6: case 9: Style = "dotted"; break;
    case 7: case 8: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 22: case 23:
        Style = "dashed"; break;
    case 24: Style = "ridge"; break;
    case 25: Style = "groove"; break;
    case 26: Style = "outset"; break;
    case 27: Style = "inset"; break;
    default: break;
    }
    std::string Out = Name + ":" + Style;
    // With automatic colour nothing is written, and CSS then draws the border in the element's
    // text colour.
    if (B.Color != int32_t(ColorAutomatic)) Out += " " + ColorToHtml(TColor(B.Color));
    return Out + ";";
}

std::string BordersToCss(const TBorderRecord& L, const TBorderRecord& R, const TBorderRecord& T, const TBorderRecord& B) {
    // One "border" declaration covers four equal sides; otherwise each side gets its own.
    if (EsBordersEqual(L, R) && EsBordersEqual(L, T) && EsBordersEqual(L, B)) return BorderToCss(L, "border");
    return BorderToCss(L, "border-left") + BorderToCss(R, "border-right") + BorderToCss(T, "border-top") +
           BorderToCss(B, "border-bottom");
}

std::string PaddingToCss(int32_t Left, int32_t Right, int32_t Top, int32_t Bottom) {
    // Padding is measured against a fixed size of 22 half-points, not the size of the text inside.
    // Four values must follow the CSS order of top, right, bottom, left, which differs from the
    // order of the parameters.
    if (Left == Right && Left == Top && Left == Bottom) return "padding:" + TwipsToEm(Left, 22) + ";";
    return "padding:" + TwipsToEm(Top, 22) + " " + TwipsToEm(Right, 22) + " " + TwipsToEm(Bottom, 22) + " " +
           TwipsToEm(Left, 22) + ";";
}

// ---------------------------------------------------------------------------

void TEbookWriter::NormalizeEbookCharFormat(TCharFormat& F) const {
    // Reduces a format to what the style sheet can express, so that formats that would look the
    // same in the book give the same key and share a class.
    if (qv::Options.LoadSave.EbookFntSave == 0) F[csFont] = UnsetInt32;
    if (F[csFont] != UnsetInt32 && FontManagerExists()) {
        TFontManager& M = FontManager();
        if (TRegFont* Font = M.Font(F[csFont]); Font && Font->FamilyIndex >= 0) {
            // CSS selects fonts by family and knows no charset. All registrations of a family are
            // therefore replaced by the one with the lowest charset, or text in one face would be
            // split over several classes. On a tie with the current font, the current one stays.
            int32_t Best = F[csFont], BestCharset = Font->Charset;
            for (size_t I = 0; I < M.Fonts.size(); ++I) {
                const TRegFont& O = *M.Fonts[I];
                if (O.FamilyIndex == Font->FamilyIndex && O.Charset < BestCharset) {
                    Best = int32_t(I);
                    BestCharset = O.Charset;
                }
            }
            F[csFont] = Best;
        }
    }
    // These three lines carry effects over to slots that CSS can show: double strikeout to
    // strikeout, shadow to bold, embossed or engraved text to black. They must run before the loop
    // below, which unsets their sources.
    if (F[csDoubleStrike] == 1) F[csStrike] = 1;
    if (F[csShadow] == 1) F[csBold] = 1;
    if (F[csTextColor] == int32_t(ColorAutomatic) || F[csEmboss] == 1 || F[csEngrave] == 1) F[csTextColor] = 0;
    for (int S : {int(csDoubleStrike), int(csUnderlineColor), int(csCharStyle), int(csSmallCaps), int(csAllCaps),
                  int(csShadow), int(csOutline), int(csEmboss), int(csEngrave), int(csScale), int(csKerning),
                  int(csLanguage)})
        F[S] = UnsetInt32;
}

// Builds the record by which runs of text are counted and numbered: the normalised character slots
// plus one slot for the line spacing multiple. The multiple comes from the paragraph, so the same
// characters in paragraphs of different spacing can give different keys.
TCharKey TEbookWriter::MakeKey(const TCharFormat& Running, const TParFormat& Format) const {
    TCharFormat F = Running;
    NormalizeEbookCharFormat(F);
    TCharKey K{};
    std::copy(F.Slots.begin(), F.Slots.end(), K.begin());
    const int32_t Rule = GetParFormatField(Format, paLineRule);
    K[CharFormatSlotCount] = Rule != 0 && Rule != UnsetInt32 && !SingleSpacing ? GetParFormatField(Format, paLineSpacing)
                                                                                : EsNoMultiple;
    return K;
}

namespace {

// Everything but indents, spacing, alignment, keeps and widow control is unset.
void EsNormalizeParFormat(TParFormat& F) {
    // The first comparison relies on the numeric order of the attributes: the ones up to
    // paKeepTogether are kept as a block. A new attribute inserted before it would become part of
    // the paragraph classes.
    for (int A = 0; A < ParAttrCount; ++A)
        if (!(A <= paKeepTogether || A == paWidowControl || A == paSpaceBefore || A == paSpaceAfter)) UnsetParFormatField(F, A);
}

bool EsSet(int32_t V) { return V != UnsetInt32; }

} // namespace

// Gives the paragraph format in the form in which it is counted and numbered as a class. Two
// paragraphs with equal keys share a class.
TParFormat TEbookWriter::ParKey(int32_t Par) const {
    const TPar& P = *Doc.Pars[size_t(Par)];
    TParFormat F = P.ParFormat;
    EsNormalizeParFormat(F);
    if (PicturePars.count(Par)) {
        // Paragraphs listed in PicturePars are centred without spacing, whatever their own format
        // says; alignment 1 is "center" in ParFormatToCss.
        SetParFormatField(F, paSpaceBefore, 0);
        SetParFormatField(F, paSpaceAfter, 0);
        SetParFormatField(F, paAlignment, 1);
    } else {
        // Automatic spacing is left to the reading program.
        int32_t Before = GetParFormatField(F, paSpaceBefore), After = GetParFormatField(F, paSpaceAfter);
        // The value -20 stands for automatic spacing. It, an unset value and a real 0 all become
        // 0, so they do not produce three different classes.
        if (Before == -20 || Before == UnsetInt32) Before = 0;
        if (After == -20 || After == UnsetInt32) After = 0;
        SetParFormatField(F, paSpaceBefore, Before);
        SetParFormatField(F, paSpaceAfter, After);
    }
    return F;
}

bool TEbookWriter::HasList(int32_t Par) const {
    // The range check lets callers ask about a neighbouring index that may not exist.
    if (Par < 0 || Par >= Doc.ParCount()) return false;
    const TPar& P = *Doc.Pars[size_t(Par)];
    // Both parts are needed: AnalyseEbookFormats reads the content of NumberPar for every
    // paragraph that passes this test but is not an HTML list item.
    return P.List() && P.NumberPar;
}

// The index must be valid here, unlike in HasList. An unset level counts as 0, and so does a
// paragraph without a list.
int32_t TEbookWriter::ListLevelOf(int32_t Par) const {
    const TPar& P = *Doc.Pars[size_t(Par)];
    const TAutoList* L = P.List();
    const int32_t Level = GetParFormatField(P.ParFormat, paListLevel);
    return L ? L->EffectiveLevel(EsSet(Level) ? Level : 0) : 0;
}

// Reads the table filled by FindHtmlLists, so that must have run first. A paragraph without a
// number gives 0.
int32_t TEbookWriter::ListNumberOf(int32_t Par) const {
    const auto It = ListNumbers.find(Doc.Pars[size_t(Par)].get());
    return It == ListNumbers.end() ? 0 : It->second;
}

// Decides between a real list element and a number written as text. The answer depends on
// HtmlLists, so it is valid only after FindHtmlLists. Headings and forced manual lists are
// excluded at once.
bool TEbookWriter::IsHtmlListItem(int32_t Par) const {
    if (qv::Options.LoadSave.EbookForceManualLists || !HasList(Par) || KindOf(Par) > 0) return false;
    const TPar& P = *Doc.Pars[size_t(Par)];
    // A list element holds no border or shading box (a div inside "ol" or "ul"
    // is not valid XHTML): such items keep their number as text.
    const int32_t Borders = GetParFormatField(P.ParFormat, paBorders);
    const int32_t Shading = GetParFormatField(P.ParFormat, paShading);
    // The two limits differ on purpose of meaning: borders count from 1, while shading is a
    // colour, where 0 is black and must count as set.
    if ((Borders > 0 && EsSet(Borders)) || (Shading >= 0 && EsSet(Shading))) return false;
    const TAutoList* L = P.List();
    const TListLevel& Level = L->Levels[size_t(ListLevelOf(Par))];
    // A bullet qualifies by itself if it is a single sign drawn as a picture or in a symbol font,
    // since the reading program draws its own marker instead. Other bullets do not get into
    // HtmlLists and stay text.
    if (IsBulletStyle(Level.NumberStyle) && Level.LevelText.size() == 1 &&
        (Level.PictureBullet || (EsSet(Level.CharFormat[csFont]) && IsSymbolFont(Level.CharFormat[csFont]))))
        return true;
    return HtmlLists.count(L) != 0;
}

// Builds the record that identifies a ".li" class. The paragraph must have a list, as its pointer
// is used without a test.
TListClass TEbookWriter::ListClassOf(int32_t Par) const {
    const TPar& P = *Doc.Pars[size_t(Par)];
    TParFormat F = P.ParFormat;
    EsNormalizeParFormat(F);
    // The first line indent only makes room for the number in the document; in HTML the marker
    // hangs outside the text by itself. Removing it also lets items that differ in nothing else
    // share a class.
    UnsetParFormatField(F, paFirstIndent);
    TListClass R;
    std::memcpy(R.Format, F.Bytes, ParFormatSize);
    R.Level = ListLevelOf(Par);
    R.Style = P.List()->Levels[size_t(R.Level)].NumberStyle;
    return R;
}

void TEbookWriter::FindHtmlLists() {
    HtmlLists.clear();
    ListNumbers.clear();
    // The numbers are collected before the early return below, so ListNumberOf works for lists
    // written as text too. The shorter of the two arrays sets the limit.
    for (const auto& L : Doc.Lists)
        for (size_t I = 0; I < L->NumberedPars.size() && I < L->NumberedValues.size(); ++I)
            ListNumbers[L->NumberedPars[I]] = L->NumberedValues[I];
    if (Doc.Lists.empty() || qv::Options.LoadSave.EbookForceManualLists) return;
    // Numbered lists of one level, "1." and a tab, starting at 1, each item with a
    // hanging indent, are written as "ol" lists; the others as text.
    std::set<const TAutoList*> Dropped;
    // Each paragraph can qualify or disqualify its whole list. Failures are collected and erased
    // after the loop, because a later good item would otherwise insert the list again.
    for (int32_t I = 0; I < NotesEnd; ++I) {
        if (!HasList(I)) continue;
        const TAutoList* L = Doc.Pars[size_t(I)]->List();
        const TListLevel& First = L->Levels[0];
        if (IsBulletStyle(First.NumberStyle) || First.StartNumber != 1) continue;
        // These are the number styles for which BeginEbookStyleSheet has a matching
        // list-style-type.
        const bool Shape = (First.NumberStyle >= 0 && First.NumberStyle <= 4) || First.NumberStyle == nsDecimalTwoDigits;
        // The zero character in the level text stands for the number of the first level, so the
        // text required is the number followed by a point.
        if (!Shape || First.LevelText != WideString{char16_t(0), u'.'} || First.Follow != lfTab) continue;
        const int32_t Indent = GetParFormatField(Doc.Pars[size_t(I)]->ParFormat, paFirstIndent);
        // An item of a deeper level or with a set indent of 0 or more drops the list. So does a
        // number above 1 that does not directly follow an item of the same list: with items 1, 2,
        // a plain paragraph and then 3, a new "ol" would start at 1 again.
        const bool Drop = ListLevelOf(I) != 0 || (EsSet(Indent) && Indent >= 0) ||
                          (ListNumberOf(I) > 1 && (I == 0 || Doc.Pars[size_t(I - 1)]->List() != L));
        if (Drop) Dropped.insert(L);
        HtmlLists.insert(L);
    }
    for (const TAutoList* L : Dropped) HtmlLists.erase(L);
}

// An explicit colour is returned unchanged. Automatic or unset colour becomes black without a
// background, and otherwise whichever colour PickContrastingColor chooses, so automatic text on
// dark shading stays readable.
int32_t TEbookWriter::ResolveColor(int32_t Color, int32_t Back) const {
    if (Color != int32_t(ColorAutomatic) && Color != UnsetInt32) return Color;
    if (Back < 0 || Back == UnsetInt32) return 0;
    return int32_t(PickContrastingColor(TColor(0), TColor(Back)));
}

// Counts the paragraph and character formats of each kind and picks the most frequent character
// format as the base of that kind. The position of a format in its list later becomes the number
// of its class, so BeginEbookStyleSheet must follow and the lists must not be reordered in
// between.
void TEbookWriter::AnalyseEbookFormats() {
    for (TKindRecord& K : KindRecords) {
        for (TFrequencyMemList* L : {&K.Pars, &K.Chars}) {
            L->Items.clear();
            L->Counts.clear();
            L->MaxCount = 0;
            L->MaxIndex = 0;
        }
        K.Base = TCharFormat{};
        K.EmptyClasses.clear();
    }
    ListClasses.Items.clear();
    ListClasses.Counts.clear();
    ListClasses.MaxCount = 0;
    ListClasses.MaxIndex = 0;
    // Must come before the loop, which asks IsHtmlListItem about each paragraph.
    FindHtmlLists();
    int32_t Footnotes = 0, Endnotes = 0;
    for (int32_t I = 0; I < NotesEnd; ++I) {
        const TPar& P = *Doc.Pars[size_t(I)];
        TKindRecord& R = KindRecords[size_t(KindOf(I))];
        const TParFormat Key = ParKey(I);
        R.Pars.Add(Key.Bytes, 1);
        const int32_t Shading = GetParFormatField(P.ParFormat, paShading);
        // Every paragraph starts from the default format; the codes in its content then change
        // single slots.
        TCharFormat Run = DefaultCharFormat;
        Run[csTextColor] = ResolveColor(Run[csTextColor], Shading);
        int32_t Pending = 0;
        // Books the text gathered so far under the current format. It has to run before Run
        // changes, or that text would be counted for the next format.
        auto Flush = [&] {
            if (Pending <= 0) return;
            TCharKey K = MakeKey(Run, P.ParFormat);
            R.Chars.Add(K.data(), Pending);
            // MakeKey drops small capitals, so their smaller letters get a second key at 80% size:
            // size 22 gives 18. Both keys receive the full weight, as the text is not split by
            // letter here.
            if (Run[csSmallCaps] != 0 && Run[csSmallCaps] != UnsetInt32 && K[csSize] != UnsetInt32) {
                K[csSize] = MulDiv(K[csSize], 80, 100);
                R.Chars.Add(K.data(), Pending);
            }
            Pending = 0;
        };
        // The content mixes text with fixed-size items. A nonzero byte starts text up to the next
        // zero byte; a zero byte starts an item with its code in the next byte and then a value.
        auto Walk = [&](const TMemory& M) {
            for (int32_t K = 0; K < M.Size;) {
                if (M.Data[K] != 0) {
                    const int32_t N = FindZeroByte(M.Data + K, M.Size - K);
                    Pending += N;
                    K += N;
                    continue;
                }
                // An incomplete item at the end stops the walk before its value would be read past
                // the buffer.
                if (M.Size - K < ContentItemSize) break;
                const uint8_t Code = M.Data[K + 1];
                const int32_t Value = ItemValueAt(M.Data + K);
                K += ContentItemSize;
                if (IsCharFormatCode(Code)) {
                    Flush();
                    // The format code doubles as the slot index. Colours are resolved at once,
                    // because the shading they must contrast with is known only here.
                    Run[Code] = Code == csTextColor ? ResolveColor(Value, Shading) : Value;
                } else if (Code == icSpecialChar) {
                    // A paragraph end mark is not visible text and must not add weight to a
                    // format.
                    if (!IsParEndTextCode(uint8_t(Value))) ++Pending;
                } else if (Code == icUnicodeChar || Code == icShape) {
                    ++Pending;
                } else if (Code == icFieldStart) {
                    TField* F = FieldOfRef(Value);
                    // Automatic notes are numbered in the order of their references, with separate
                    // counts for footnotes and endnotes. The lookup keeps a field that already has
                    // a number from getting another.
                    if (F && F->Kind == fkNoteRef && (F->NoteFlags & nfAutoNumbered) && !NoteNumbers.count(F)) {
                        const bool Endnote = F->LinkedField && F->LinkedField->IsEndnote;
                        NoteNumbers[F] = Endnote ? ++Endnotes : ++Footnotes;
                    }
                }
            }
        };
        if (IsHtmlListItem(I)) {
            const TListClass Record = ListClassOf(I);
            ListClasses.Add(&Record, 1);
        } else if (HasList(I)) {
            // A list written as text: its number counts with the paragraph's text.
            Walk(P.NumberPar->Content);
        }
        Walk(P.Content);
        Flush();
    }
    for (size_t Kind = 0; Kind < KindRecords.size(); ++Kind) {
        TKindRecord& R = KindRecords[Kind];
        if (R.Chars.Count() == 0) continue;
        TCharKey Dominant{};
        std::memcpy(Dominant.data(), R.Chars.Items[size_t(R.Chars.MaxIndex)].get(), sizeof Dominant);
        // Underline, strikeout and highlight must not become the base: a text-decoration on an
        // element also runs through the parts inside it, and a class there cannot remove it.
        const bool Marked = (Dominant[csUnderline] != 0 && Dominant[csUnderline] != UnsetInt32) ||
                            (Dominant[csStrike] != 0 && Dominant[csStrike] != UnsetInt32) ||
                            (Dominant[csHighlight] != HighlightNone && Dominant[csHighlight] != UnsetInt32);
        if (Marked) {
            Dominant[csUnderline] = 0;
            Dominant[csStrike] = 0;
            Dominant[csHighlight] = HighlightNone;
            auto Copy = std::make_unique<uint8_t[]>(sizeof Dominant);
            std::memcpy(Copy.get(), Dominant.data(), sizeof Dominant);
            // The plain copy goes in front and becomes the base, while the marked format stays in
            // the list and gets its own class. Items and Counts must shift together, and since all
            // positions move by one this has to happen before class numbers are used.
            R.Chars.Items.insert(R.Chars.Items.begin(), std::move(Copy));
            R.Chars.Counts.insert(R.Chars.Counts.begin(), R.Chars.MaxCount);
            R.Chars.MaxIndex = 0;
        }
        std::copy(Dominant.begin(), Dominant.begin() + CharFormatSlotCount, R.Base.Slots.begin());
    }
}

// Turns the results of AnalyseEbookFormats into rules: one for the element of each kind, then
// classes holding the differences. Also records in EmptyClasses the character formats that need no
// class.
void TEbookWriter::BeginEbookStyleSheet() {
    CssLines.clear();
    const TLoadSaveOptions& L = qv::Options.LoadSave;
    for (const TInstalledFontFile& F : EmbeddedFonts) {
        std::string Family;
        for (char C : F.Family) {
            // A quote or backslash in a family name would end or alter the CSS string, so it is
            // escaped.
            if (C == '"' || C == '\\') Family += '\\';
            Family += C;
        }
        CssLines.push_back("@font-face{font-family:\"" + Family + "\";font-style:" + ((F.Style & 2) ? "italic" : "normal") +
                           ";font-weight:" + ((F.Style & 1) ? "bold" : "normal") + ";src:url(fonts/" + F.File + ")}");
    }
    if (L.Flags & 0x400) {
        static const char* const Units[6] = {"%", "in", "cm", "em", "pt", "px"};
        const char* Unit = Units[std::clamp(L.EbookMargUnit, 0, 5)];
        auto Number = [](std::string S) {
            // Accepts a decimal comma: "1,5" becomes "1.5". Signs, spaces and letters are dropped,
            // and a text with no digits or points becomes "0".
            std::replace(S.begin(), S.end(), ',', '.');
            std::string Out;
            for (char C : S)
                if ((C >= '0' && C <= '9') || C == '.') Out += C;   // the stored text is a plain number
            return Out.empty() ? std::string("0") : Out;
        };
        CssLines.push_back("@page{margin:" + Number(L.EbookMargT) + Unit + " " + Number(L.EbookMargR) + Unit + " " +
                           Number(L.EbookMargB) + Unit + " " + Number(L.EbookMargL) + Unit + "}");
        // Otherwise the reading program's own body margin could be added to the page margins.
        CssLines.push_back("body{margin:0}");
    }
    // Links would get the reading program's colour and underline; this makes them look like the
    // surrounding text.
    CssLines.push_back("a{text-decoration:inherit;color:inherit}");
    for (int32_t Kind = 0; Kind < 10; ++Kind) {
        TKindRecord& R = KindRecords[size_t(Kind)];
        if (R.Chars.Count() == 0) continue;
        TCharFormat B = R.Base;
        CharFormatUnsetEqual(B, DefaultCharFormat);
        // Font and size are restored even when they equal the defaults, because the defaults of
        // the reading program may differ.
        B[csFont] = R.Base[csFont];
        B[csSize] = R.Base[csSize];
        // Headings are bold by default in HTML, so a heading that is not bold has to say so.
        if (Kind > 0 && R.Base[csBold] != 1) B[csBold] = 0;
        // Black is left out of the element rule, so the reading program can use its own text
        // colour, for example on a dark page.
        if (B[csTextColor] == 0) B[csTextColor] = UnsetInt32;
        B[csScript] = UnsetInt32;
        TCharKey K{};
        std::copy(B.Slots.begin(), B.Slots.end(), K.begin());
        K[CharFormatSlotCount] = EsNoMultiple;
        std::string Css = CharFormatToCss(K, true, R.BaseSize());
        EsTrimSemicolons(Css);
        // Headings below level 6 are h6 elements: their rule goes to their classes.
        std::string Selector = Tag(Kind);
        if (Kind > 6) {
            Selector.clear();
            // With two paragraph formats of this kind, the selector names classes 0 and 1, joined
            // by a comma.
            for (int M = 0; M < R.Pars.Count(); ++M) Selector += (M ? ",." : ".") + Tag(Kind) + std::to_string(M);
        }
        if (!Selector.empty()) CssLines.push_back(Selector + "{" + Css + "}");
        if (Kind == 0 && ListClasses.Count() > 0 && !L.EbookForceManualLists) {
            CssLines.push_back("ol,ul{margin:0}");
            // List items are not inside the body text element, so they need the same character
            // rule of their own.
            CssLines.push_back("li{" + Css + "}");
            CssLines.push_back(".linone{list-style-type:none}");
        }
        for (int M = 0; M < R.Pars.Count(); ++M) {
            TParFormat F;
            std::memcpy(F.Bytes, R.Pars.Items[size_t(M)].get(), ParFormatSize);
            TParFormat U = F;
            ParFormatUnsetEqual(U, DefaultParFormat);
            // Removing values equal to the defaults would also remove zeros that are needed:
            // without an explicit margin, the reading program applies its own paragraph spacing.
            // These fields are therefore copied back from the full format.
            for (int A : {int(paFirstIndent), int(paLeftIndent), int(paRightIndent), int(paWidowControl), int(paSpaceBefore),
                          int(paSpaceAfter)})
                CopyParFormatField(U, A, F);
            std::string P = ParFormatToCss(U, R.BaseSize());
            EsTrimSemicolons(P);
            CssLines.push_back("." + Tag(Kind) + std::to_string(M) + "{" + P + "}");
        }
    }
    for (int N = 0; N < ListClasses.Count(); ++N) {
        TListClass Record;
        std::memcpy(&Record, ListClasses.Items[size_t(N)].get(), sizeof Record);
        TParFormat F;
        std::memcpy(F.Bytes, Record.Format, ParFormatSize);
        TParFormat U = F;
        ParFormatUnsetEqual(U, DefaultParFormat);
        // The same fields as for paragraphs, except the first line indent, which ListClassOf has
        // unset.
        for (int A : {int(paLeftIndent), int(paRightIndent), int(paWidowControl), int(paSpaceBefore), int(paSpaceAfter)})
            CopyParFormatField(U, A, F);
        const char* Type = "decimal";
        switch (Record.Style) {
        case 1: Type = "upper-roman"; break;
        case 2: Type = "lower-roman"; break;
        case 3: Type = "upper-alpha"; break;
        case 4: Type = "lower-alpha"; break;
        case nsDecimalTwoDigits: Type = "decimal-leading-zero"; break;
        default:
            // Bullets change with the level and repeat after three: levels 0, 1, 2 and 3 give
            // disc, circle, square and disc.
            if (IsBulletStyle(Record.Style)) Type = Record.Level % 3 == 1 ? "circle" : Record.Level % 3 == 2 ? "square" : "disc";
            break;
        }
        // List items belong to kind 0, so their lengths are measured in its base size.
        std::string Css = std::string("list-style-type:") + Type + ";" + ParFormatToCss(U, KindRecords[0].BaseSize());
        EsTrimSemicolons(Css);
        CssLines.push_back(".li" + std::to_string(N) + "{" + Css + "}");
    }
    for (int32_t Kind = 0; Kind < 10; ++Kind) {
        TKindRecord& R = KindRecords[size_t(Kind)];
        for (int L2 = 0; L2 < R.Chars.Count(); ++L2) {
            // The most frequent format is already covered by the element rule.
            if (L2 == R.Chars.MaxIndex) continue;
            TCharKey K{};
            std::memcpy(K.data(), R.Chars.Items[size_t(L2)].get(), sizeof K);
            TCharFormat F;
            std::copy(K.begin(), K.begin() + CharFormatSlotCount, F.Slots.begin());
            // The size is saved because the next call clears it when it equals the base. Super-
            // and subscript need it back, since their reduction is written through the font size:
            // a superscript of 22 in text of 22 would otherwise stay at full size.
            const int32_t OwnSize = F[csSize];
            CharFormatUnsetEqual(F, R.Base);
            if (K[csScript] == 1 || K[csScript] == 2) F[csSize] = OwnSize;
            // Text in this format looks like its element, so no class is needed.
            if (CharFormatIsClear(F) && K[CharFormatSlotCount] == EsNoMultiple) {
                R.EmptyClasses.insert(L2);
                continue;
            }
            std::copy(F.Slots.begin(), F.Slots.end(), K.begin());
            std::string Css = CharFormatToCss(K, false, R.BaseSize());
            EsTrimSemicolons(Css);
            // Reached, for instance, when just the line spacing multiple differs: the size has
            // been unset, and CharFormatToCss writes no line height without it.
            if (Css.empty()) {
                R.EmptyClasses.insert(L2);
                continue;
            }
            // The number is the position in the list, so skipped formats leave gaps. Closing them
            // would break the link between a format and its class.
            CssLines.push_back(".t" + CharTag(Kind) + std::to_string(L2) + "{" + Css + "}");
        }
    }
}

// Joins the collected rules and saves them. It must run once CellStyles and RuleStyles are
// complete, because their positions become the numbers of the ".td" and ".hr" classes.
void TEbookWriter::FinishEbookStyleSheet() {
    std::string Text;
    for (const std::string& L : CssLines) Text += L + "\r\n";
    for (size_t I = 0; I < CellStyles.size(); ++I) Text += EsFormat(".td%d{", int32_t(I)) + CellStyles[I] + "}\r\n";
    for (size_t I = 0; I < RuleStyles.size(); ++I) Text += EsFormat(".hr%d{", int32_t(I)) + RuleStyles[I] + "}\r\n";
    SaveText(Ops + "style.css", Text);
    // The cover page has a small style sheet of its own, which centres the picture without
    // margins. It is saved when there is both a cover and a chapter for it.
    if (Cover && CoverPageChapter >= 0) SaveText(Ops + "cover.css", "body{margin:0}\r\n.p0{text-indent:0;margin:0;text-align:center}\r\n");
}

} // namespace ebook
} // namespace qv
