// The CSS of the HTML import: style sheets with simple selectors, declarations,
// lengths, colours, and how the properties become character, paragraph and cell
// formats.
#include "files/HtmlImport.h"

#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "foundation/Colors.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

// The index of a name here is its property id, so the order must match the cp constants. It must
// also stay in strcmp order, because CssPropertyId uses a binary search. The range tests in
// ApplyCssProperties, such as cpBorder to cpBorderWidth, rely on the same order.
const std::array<const char*, CssPropCount> CssPropertyNames = {
    "background", "background-color", "border", "border-bottom", "border-bottom-color", "border-bottom-style",
    "border-bottom-width", "border-color", "border-left", "border-left-color", "border-left-style",
    "border-left-width", "border-right", "border-right-color", "border-right-style", "border-right-width",
    "border-style", "border-top", "border-top-color", "border-top-style", "border-top-width", "border-width",
    "color", "float", "font", "font-family", "font-size", "font-style", "font-variant", "font-weight", "height",
    "line-height", "list-style", "list-style-type", "margin", "margin-bottom", "margin-left", "margin-right",
    "margin-top", "padding", "padding-bottom", "padding-left", "padding-right", "padding-top", "quotes",
    "text-align", "text-decoration", "text-decoration-color", "text-decoration-line", "text-decoration-style",
    "text-indent", "text-transform", "vertical-align", "width"};

// Keyword font sizes in 1/1024 half-points.
constexpr std::array<int64_t, 7> CssKeywordSizes = {15 * 1024, 20 * 1024, 24 * 1024, 27 * 1024,
                                                     36 * 1024, 48 * 1024, 72 * 1024};
// Same order as CssKeywordSizes, as ApplySize uses one index for both: "medium" is at 3 and gives
// 27 half-points, or 13.5 pt.
const std::array<const char16_t*, 7> CssKeywordNames = {u"xx-small", u"x-small", u"small", u"medium",
                                                        u"large", u"x-large", u"xx-large"};

// Gives one byte for each UTF-16 unit and "?" for those outside ASCII, so the result can go to
// strcmp and strtoul without a code page.
std::string CssNarrow(const WideString& S) {
    std::string Out;
    for (char16_t C : S) Out += C < 128 ? char(C) : '?';
    return Out;
}

// Bounds the value to 633600 twips (31680 points) either way before the cast, because converting a
// double outside the int32_t range is undefined.
int32_t CssClampTwips(double V) {
    if (V > 31680 * 20.0) return 31680 * 20;
    if (V < -31680 * 20.0) return -31680 * 20;
    return int32_t(std::nearbyint(V));
}

// A whole number token ("700"); false for anything else.
bool CssInteger(const WideString& T, int64_t& Out) {
    // Nine digits at the most keep the value below 2^31, so callers can cast it to int32_t for
    // MulDiv.
    if (T.empty() || T.size() > 9) return false;
    int64_t V = 0;
    for (char16_t C : T) {
        if (C < '0' || C > '9') return false;
        V = V * 10 + (C - '0');
    }
    Out = V;
    return true;
}

// Finds where the size stands in a "font" value. A number is recognised by its first character, so
// "12px/1.5" passes whole and is split at the slash later.
bool CssIsSizeToken(const WideString& T) {
    if (T.empty()) return false;
    if ((T[0] >= '0' && T[0] <= '9') || T[0] == '.') return true;
    if (T == u"larger" || T == u"smaller") return true;
    for (const char16_t* K : CssKeywordNames)
        if (T == K) return true;
    return false;
}

// The four sides top, right, bottom, left from one to four tokens.
std::array<size_t, 4> CssSpread(size_t Count) {
    // The results are token indexes. With two tokens the first serves top and bottom and the
    // second the sides, so "10px 20px" gives 10, 20, 10, 20. With three, left repeats right.
    switch (Count) {
    case 1: return {0, 0, 0, 0};
    case 2: return {0, 1, 0, 1};
    case 3: return {0, 1, 2, 1};
    default: return {0, 1, 2, 3};
    }
}

} // namespace

// Returns the index in CssPropertyNames, or -1 for a name not in it, which makes ParseDeclarations
// drop the declaration. lower_bound gives the first name not below the wanted one, so equality
// still has to be tested.
int32_t CssPropertyId(const std::string& Name) {
    const std::string Lower = HtmlLowerCase(Name);
    const auto It = std::lower_bound(CssPropertyNames.begin(), CssPropertyNames.end(), Lower,
                                     [](const char* A, const std::string& B) { return std::strcmp(A, B.c_str()) < 0; });
    return It != CssPropertyNames.end() && Lower == *It ? int32_t(It - CssPropertyNames.begin()) : -1;
}

// Cuts a value at spaces outside double quotes and parentheses, so "1px solid rgb(1, 2, 3)" gives
// three tokens. Runs of spaces give no empty tokens. Commas do not separate: they stay in the
// token, and the font family code relies on that.
std::vector<WideString> SplitCssValue(const WideString& Value) {
    std::vector<WideString> Out;
    WideString Token;
    bool InQuotes = false;
    int Parens = 0;
    for (char16_t C : Value) {
        if (C == u'"') InQuotes = !InQuotes;
        else if (!InQuotes && C == u'(') ++Parens;
        else if (!InQuotes && C == u')' && Parens > 0) --Parens;
        if (C == u' ' && !InQuotes && Parens == 0) {
            if (!Token.empty()) Out.push_back(Token);
            Token.clear();
            continue;
        }
        Token += C;
    }
    if (!Token.empty()) Out.push_back(Token);
    for (WideString& T : Out)
        if (T.size() > 2 && T.front() == u'"' && T.back() == u'"') T = T.substr(1, T.size() - 2);
    return Out;
}

// Reads a leading number and takes the rest as the unit; em is relative to FontHalfPoints, rem to
// BaseHalfPoints. A half-point is 10 twips, so "1.5em" at 24 half-points is 360 twips, and "12px"
// is 180. Percentages and unknown units are valid but get no Twips here, hence callers must look
// at UnitType or test Twips against UnsetInt32.
TCSS_NumAttrVal ParseCssLength(const WideString& Text, int32_t FontHalfPoints, int32_t BaseHalfPoints) {
    TCSS_NumAttrVal V;
    const WideString T = HtmlTrimSpace(Text);
    size_t I = 0;
    std::string Number;
    while (I < T.size() && (T[I] == u'-' || T[I] == u'.' || (T[I] >= u'0' && T[I] <= u'9'))) Number += char(T[I++]);
    if (Number.empty()) return V;
    if (Number[0] == '.') Number.insert(0, "0");
    else if (Number.size() > 1 && Number[0] == '-' && Number[1] == '.') Number.insert(1, "0");
    char* End = nullptr;
    const double N = std::strtod(Number.c_str(), &End);
    // A run such as "-" holds no digits: strtod stops where it began, and the result is returned
    // without Valid being set.
    if (End == Number.c_str() || !std::isfinite(N)) return V;
    V.Valid = true;
    V.Number = N;
    V.UnitText = CssNarrow(HtmlLowerCase(T.substr(I)));
    // A bare number counts as pixels and gets cuPx too, so UnitText is what tells "2" from "2px".
    const std::string& U = V.UnitText;
    double Twips = 0;
    bool HasTwips = true;
    if (U == "%") V.UnitType = cuPercent, HasTwips = false;
    else if (U == "cm") V.UnitType = cuCm, Twips = N * 566.92913385826771655;
    else if (U == "em") V.UnitType = cuEm, Twips = N * FontHalfPoints * 10.0;
    else if (U == "in") V.UnitType = cuIn, Twips = N * 1440;
    else if (U == "mm") V.UnitType = cuMm, Twips = N * 56.692913385826771654;
    else if (U == "pc") V.UnitType = cuPc, Twips = N * 240;
    else if (U == "pt") V.UnitType = cuPt, Twips = N * 20;
    else if (U == "px" || U.empty()) V.UnitType = cuPx, Twips = N * 15;
    else if (U == "rem") V.UnitType = cuRem, Twips = N * BaseHalfPoints * 10.0;
    else V.UnitType = cuOther, HasTwips = false;
    if (HasTwips) V.Twips = CssClampTwips(Twips);
    return V;
}

// Reads a hex form, "rgb(...)" or a colour name into a value with red in the lowest byte:
// "#FF8000" becomes 0x0080FF. Color is written just before a true return, so callers can pass a
// value in use and keep it when the text is no colour.
bool ParseCssColor(const WideString& Text, int32_t& Color) {
    const WideString T = HtmlLowerCase(HtmlTrimSpace(Text));
    if (!T.empty() && T[0] == u'#') {
        if (T.size() <= 6) return false;
        for (size_t I = 1; I < T.size(); ++I)
            if (!std::isxdigit(T[I] < 128 ? int(T[I]) : 0)) return false;
        const std::string Hex = CssNarrow(T.substr(T.size() - 6));
        const uint32_t RGB = uint32_t(std::strtoul(Hex.c_str(), nullptr, 16));
        Color = int32_t(((RGB >> 16) & 0xFF) | (RGB & 0xFF00) | ((RGB & 0xFF) << 16));
        return true;
    }
    // The shortest full form, "rgb(1,2,3)", has 10 characters, so anything shorter goes on to the
    // name search.
    if (T.size() > 9 && T.compare(0, 4, u"rgb(") == 0 && T.back() == u')') {
        WideString Inner;
        for (char16_t C : T.substr(4, T.size() - 5))
            if (C != u' ') Inner += C;
        std::vector<WideString> Parts;
        size_t Start = 0;
        for (size_t I = 0; I <= Inner.size(); ++I)
            if (I == Inner.size() || Inner[I] == u',') {
                Parts.push_back(Inner.substr(Start, I - Start));
                Start = I + 1;
            }
        if (Parts.size() != 3) return false;
        int32_t RGB[3];
        for (int K = 0; K < 3; ++K) {
            WideString P = Parts[size_t(K)];
            const bool Percent = !P.empty() && P.back() == u'%';
            if (Percent) P.pop_back();
            int64_t N = 0;
            if (!CssInteger(P, N)) return false;
            if (Percent) {
                if (N > 100) return false;
                // MulDiv rounds to the nearest whole number, so 50% gives 128 and 100% gives 255.
                N = MulDiv(255, int32_t(N), 100);
            } else if (N > 255) {
                return false;
            }
            RGB[K] = int32_t(N);
        }
        Color = RGB[0] | (RGB[1] << 8) | (RGB[2] << 16);
        return true;
    }
    const std::string Name = CssNarrow(T);
    // The search needs NamedColorTable in strcmp order, with its names in lower case as Name is.
    const auto It = std::lower_bound(NamedColorTable.begin(), NamedColorTable.end(), Name,
                                     [](const TColorKeyword& A, const std::string& B) { return std::strcmp(A.Name, B.c_str()) < 0; });
    if (It != NamedColorTable.end() && Name == It->Name) {
        Color = int32_t(It->Value);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Style sheets and declarations

void THtmlImport::ParseStyleSheet(const WideString& Text) {
    // SheetSelectors and SheetBlocks grow together, so one index serves both in ApplyStyleSheet.
    // Selectors go to lower case because names, ids and classes are compared that way; blocks keep
    // their case, which the strings of "quotes" need. A last block without its "}" runs to the end
    // of the text.
    size_t I = 0;
    while (I < Text.size()) {
        const size_t Open = Text.find(u'{', I);
        if (Open == WideString::npos) break;
        const size_t Close = Text.find(u'}', Open + 1);
        const WideString Selector = HtmlTrimSpace(Text.substr(I, Open - I));
        const WideString Block = HtmlTrimSpace(Text.substr(Open + 1, (Close == WideString::npos ? Text.size() : Close) - Open - 1));
        if (!Selector.empty() && !Block.empty()) {
            SheetSelectors.push_back(CssNarrow(HtmlLowerCase(Selector)));
            SheetBlocks.push_back(Block);
        }
        if (Close == WideString::npos) break;
        I = Close + 1;
    }
}

void THtmlImport::AddDeclaration(int32_t Property, const WideString& Value) {
    // Slots from DeclCount on are free and get overwritten before the vector grows. DeclCount, not
    // Decls.size(), is therefore the length to use when reading.
    if (DeclCount < int32_t(Decls.size())) Decls[size_t(DeclCount)] = TCssDeclaration{Property, Value};
    else Decls.push_back(TCssDeclaration{Property, Value});
    ++DeclCount;
}

void THtmlImport::ParseDeclarations(const WideString& Text) {
    // The known "name: value" pairs are appended to Decls in text order. ApplyCssProperties works
    // through them in that order, so a later declaration overrides an earlier one.
    const size_t N = Text.size();
    size_t I = 0;
    while (I < N) {
        while (I < N && Text[I] <= 32) ++I;
        const size_t NameStart = I;
        while (I < N && Text[I] != u' ' && Text[I] != u':' && Text[I] != u';' && Text[I] <= 255) ++I;
        const WideString Name = Text.substr(NameStart, I - NameStart);
        while (I < N && Text[I] == u' ') ++I;
        if (I < N && Text[I] == u':') ++I;
        while (I < N && Text[I] == u' ') ++I;
        const size_t ValueStart = I;
        while (I < N && Text[I] != u';') ++I;
        WideString Value = Text.substr(ValueStart, I - ValueStart);
        while (!Value.empty() && Value.back() <= 32) Value.pop_back();
        // Stepping over the ";" moves the scan on even when name and value are empty, as in ";;".
        // Without a ";" the text has ended, and if the name would have started there too, nothing
        // is left to read.
        if (I < N) ++I;   // the ";"
        else if (I == NameStart) break;
        if (Name.empty()) {
            if (I == NameStart) ++I;
            continue;
        }
        const int32_t Id = CssPropertyId(CssNarrow(Name));
        if (Id >= 0) AddDeclaration(Id, Value);
    }
}

// Adds the blocks whose selectors match the element to Decls. Matches go in sheet order and no
// kind of selector outranks another: where two matching rules set the same property, the later one
// wins.
void THtmlImport::ApplyStyleSheet(THtmlElementState& E) {
    if (SheetSelectors.empty() || !E.Node || E.Id < 0) return;
    const std::string Name = HtmlLowerCase(E.Node->Name);
    WideString IdAttr, ClassAttr;
    const bool HasId = THtmlTree::Attr(E.Node, "id", IdAttr);
    const bool HasClass = THtmlTree::Attr(E.Node, "class", ClassAttr);
    const std::string Id = CssNarrow(HtmlLowerCase(IdAttr));
    std::vector<std::string> Classes;
    if (HasClass) {
        std::string Word;
        // The added space closes the last class name, so no extra step is needed after the loop.
        for (char C : CssNarrow(HtmlLowerCase(ClassAttr)) + " ") {
            if (C == ' ' || C == '\t') {
                if (!Word.empty()) Classes.push_back(Word);
                Word.clear();
            } else {
                Word += C;
            }
        }
    }
    for (size_t Rule = 0; Rule < SheetSelectors.size(); ++Rule) {
        const std::string& Group = SheetSelectors[Rule];
        // A selector may be a group such as "h1, .note", whose parts are matched one by one. After
        // the last part Start is size + 1, which ends the loop.
        size_t Start = 0;
        while (Start <= Group.size()) {
            size_t Comma = Group.find(',', Start);
            if (Comma == std::string::npos) Comma = Group.size();
            std::string S = Group.substr(Start, Comma - Start);
            Start = Comma + 1;
            while (!S.empty() && uint8_t(S.front()) <= 32) S.erase(0, 1);
            while (!S.empty() && uint8_t(S.back()) <= 32) S.pop_back();
            // An inner space means a selector that depends on other elements, such as "div p".
            // Those parts are passed over, as the matching below looks at the element alone.
            if (S.empty() || S.find(' ') != std::string::npos) continue;
            bool Match = false;
            if (S == "*") Match = true;
            else if (S[0] == '#') Match = HasId && S.substr(1) == Id;
            else if (const size_t Dot = S.find('.'); Dot != std::string::npos) {
                // "p.note" needs both the element name and the class; ".note" leaves Element empty
                // and fits whatever element has the class.
                const std::string Element = S.substr(0, Dot), Class = S.substr(Dot + 1);
                Match = (Element.empty() || Element == Name) &&
                        std::find(Classes.begin(), Classes.end(), Class) != Classes.end();
            } else {
                Match = S == Name;
            }
            if (Match) ParseDeclarations(SheetBlocks[Rule]);
        }
    }
}

// ---------------------------------------------------------------------------
// Properties to formats

void THtmlImport::ApplyCssProperties(THtmlElementState& E, bool StartsParagraph) {
    // The live declarations are replayed from StartFormat, those of outer elements included, which
    // is how character properties are inherited. A first pass builds the character format, a
    // second the paragraph and cell formats; the second needs the final font size of the first for
    // em lengths.
    TCharFormat F = StartFormat;
    // Size is kept in 1/1024 half-points so that chained percentages do not round to whole
    // half-points at each step. An unset size starts at 20 half-points, which is 10 pt, or 20480
    // here.
    int64_t Size = int64_t(StartFormat[csSize] == UnsetInt32 ? 20 : StartFormat[csSize]) * 1024;
    // This value stands for "no background". Hex and rgb() colours leave the top byte 0, so they
    // cannot give it.
    int32_t Background = int32_t(0xFF000000);
    E.Quotes.clear();
    E.LineSpacing = UnsetInt32;
    const int32_t Base = BaseFont;

    auto CurHalfPoints = [&] { return int32_t(std::clamp<int64_t>(Size / 1024, 1, 4000)); };
    auto ApplyFamilies = [&](const std::vector<WideString>& Tokens, size_t From) {
        // The font goes back to Base first, so a list without a fixed-width name ends with the
        // base font and not with an inherited Courier New.
        F[csFont] = Base;
        // SplitCssValue cut the names at their spaces, so "courier new, monospace" arrives as
        // three tokens. They are joined again here and then cut at the commas.
        WideString Joined;
        for (size_t K = From; K < Tokens.size(); ++K) Joined += (K > From ? u" " : u"") + Tokens[K];
        size_t Start = 0;
        while (Start <= Joined.size()) {
            size_t Comma = Joined.find(u',', Start);
            if (Comma == WideString::npos) Comma = Joined.size();
            WideString Family = HtmlTrimSpace(Joined.substr(Start, Comma - Start));
            Start = Comma + 1;
            // Quotes can still be here: SplitCssValue strips double quotes just when they enclose
            // the whole token, which a following comma prevents, and it does not look at single
            // quotes.
            if (Family.size() >= 2 && (Family.front() == u'"' || Family.front() == u'\'') && Family.back() == Family.front())
                Family = Family.substr(1, Family.size() - 2);
            if ((Family == u"monospace" || Family == u"courier new") && FontManagerExists()) {
                const int32_t Courier = FontManager().FindOrAddFont("Courier New", 0, false);
                if (Courier >= 0) F[csFont] = Courier;
                break;
            }
        }
    };
    auto ApplyWeight = [&](const WideString& T) {
        // From 700 up is bold, 100 to 699 is not, and a lower number changes nothing. Testing four
        // letters lets "bolder" in with "bold". "normal" has no branch, because the callers set
        // csBold to 0 first.
        int64_t N;
        if (CssInteger(T, N)) {
            if (N >= 700) F[csBold] = 1;
            else if (N >= 100) F[csBold] = 0;
        } else if (T.compare(0, 4, u"bold") == 0) {
            F[csBold] = 1;
        }
    };
    auto ApplySize = [&](const WideString& T) {
        for (size_t K = 0; K < CssKeywordNames.size(); ++K)
            if (T == CssKeywordNames[K]) {
                Size = CssKeywordSizes[K];
                return;
            }
        // Moves by the gap between neighbouring keyword sizes, measured from the nearest one. At
        // 30 half-points the nearest is 27, so "larger" adds 36 - 27 and gives 39, while "smaller"
        // takes away 27 - 24 and gives 27. At the ends of the table the factors 133% and 75% take
        // over.
        if (T == u"larger" || T == u"smaller") {
            size_t Nearest = 0;
            for (size_t K = 1; K < CssKeywordSizes.size(); ++K)
                if (std::llabs(CssKeywordSizes[K] - Size) <= std::llabs(CssKeywordSizes[Nearest] - Size)) Nearest = K;
            if (T == u"larger") {
                if (Nearest + 1 == CssKeywordSizes.size()) Size = Size * 133 / 100;
                else Size += CssKeywordSizes[Nearest + 1] - CssKeywordSizes[Nearest];
            } else {
                if (Nearest == 0) Size = Size * 75 / 100;
                else Size -= CssKeywordSizes[Nearest] - CssKeywordSizes[Nearest - 1];
            }
            return;
        }
        // Percent and em scale the running size, so they build on the declarations before them.
        // 2048 is one point (two half-points of 1024) and a pixel is 0.75 pt: "16px" is 12 pt, or
        // 24576.
        const TCSS_NumAttrVal L = ParseCssLength(T, CurHalfPoints(), BaseHalfPoints);
        if (!L.Valid) return;
        double New;
        switch (L.UnitType) {
        case cuPercent: New = double(Size) * L.Number / 100; break;
        case cuEm: New = double(Size) * L.Number; break;
        case cuPt: New = L.Number * 2048; break;
        case cuPx: New = L.Number * 0.75 * 2048; break;
        case cuRem: New = double(BaseHalfPoints) * 1024 * L.Number; break;
        default: return;
        }
        // These limits turn a negative size into 0 and keep the double within int64_t for the
        // cast. The bounds of the final font size are applied after the loop.
        Size = int64_t(std::clamp(New, 0.0, 1e12));
    };
    auto ApplyLineHeight = [&](const WideString& T) {
        // With LineRule 1 the spacing is in 240ths of a line, with 0 it is in twips. So "1.5" and
        // "150%" give 360 with rule 1, while "18pt" gives 360 with rule 0. Zero and negative
        // heights are ignored.
        if (T == u"normal") {
            E.LineSpacing = 240;
            E.LineRule = 1;
            return;
        }
        const TCSS_NumAttrVal L = ParseCssLength(T, CurHalfPoints(), BaseHalfPoints);
        if (!L.Valid || L.Number <= 0) return;
        // The missing unit must be tested before the twips: ParseCssLength reads a bare number as
        // pixels, so "1.5" would otherwise become a height of 22 twips.
        if (L.UnitText.empty()) {
            E.LineSpacing = int32_t(std::min(std::nearbyint(L.Number * 240), 32767.0));
            E.LineRule = 1;
        } else if (L.UnitType == cuPercent) {
            E.LineSpacing = std::min(MulDiv(240, int32_t(std::min(std::nearbyint(L.Number), 10000.0)), 100), 32767);
            E.LineRule = 1;
        } else if (L.Twips != UnsetInt32 && L.Twips > 0) {
            E.LineSpacing = std::min(L.Twips, 32767);
            E.LineRule = 0;
        }
    };

    for (int32_t I = 0; I < DeclCount; ++I) {
        const TCssDeclaration& D = Decls[size_t(I)];
        // Handled on the untouched value, since lower-casing would change the strings and
        // splitting could take their quotes off. An opening quote without a partner ends the
        // search.
        if (D.Property == cpQuotes) {
            size_t P = 0;
            for (;;) {
                const size_t Open = D.Value.find(u'"', P);
                if (Open == WideString::npos) break;
                const size_t Close = D.Value.find(u'"', Open + 1);
                if (Close == WideString::npos) break;
                E.Quotes.push_back(D.Value.substr(Open + 1, Close - Open - 1));
                P = Close + 1;
            }
            continue;
        }
        const WideString Value = HtmlLowerCase(D.Value);
        const std::vector<WideString> Tokens = SplitCssValue(Value);
        switch (D.Property) {
        case cpBackground:
            // The first token that is a colour wins; tokens before it, such as a position, leave
            // Background as it was.
            for (const WideString& T : Tokens)
                if (ParseCssColor(T, Background)) break;
            break;
        case cpBackgroundColor: ParseCssColor(Value, Background); break;
        case cpColor: ParseCssColor(Value, F[csTextColor]); break;
        case cpFont: {
            F[csFont] = Base;
            F[csItalic] = 0;
            F[csSmallCaps] = 0;
            F[csBold] = 0;
            // The size divides the shorthand: style and weight are read before it, the families
            // after it. "italic bold 12px/1.5 courier new" gives italic, bold, 18 half-points,
            // line spacing 360 and Courier New. Without a size token, the whole value is read as
            // style and weight.
            size_t SizeAt = Tokens.size();
            for (size_t K = 0; K < Tokens.size(); ++K)
                if (CssIsSizeToken(Tokens[K])) {
                    SizeAt = K;
                    break;
                }
            for (size_t K = 0; K < SizeAt; ++K) {
                const WideString& T = Tokens[K];
                if (T == u"italic" || T == u"oblique") F[csItalic] = 1;
                else if (T == u"small-caps") F[csSmallCaps] = 1;
                else ApplyWeight(T);
            }
            if (SizeAt < Tokens.size()) {
                const WideString& T = Tokens[SizeAt];
                const size_t Slash = T.find(u'/');
                // The size must come before the line height, because a height in em is reckoned
                // from the new size.
                ApplySize(T.substr(0, Slash));
                if (Slash != WideString::npos) ApplyLineHeight(T.substr(Slash + 1));
                ApplyFamilies(Tokens, SizeAt + 1);
            }
            break;
        }
        case cpFontFamily: ApplyFamilies(Tokens, 0); break;
        case cpFontStyle:
            // Cleared first, so "normal" turns an inherited italic off without a test of its own.
            // Variant and weight below work the same way.
            F[csItalic] = 0;
            for (const WideString& T : Tokens)
                if (T == u"italic" || T == u"oblique") F[csItalic] = 1;
            break;
        case cpFontVariant:
            F[csSmallCaps] = 0;
            for (const WideString& T : Tokens)
                if (T == u"small-caps") F[csSmallCaps] = 1;
            break;
        case cpFontWeight:
            F[csBold] = 0;
            for (const WideString& T : Tokens) ApplyWeight(T);
            break;
        case cpFontSize:
            if (!Tokens.empty()) ApplySize(Tokens[0]);
            break;
        case cpLineHeight:
            if (!Tokens.empty()) ApplyLineHeight(Tokens[0]);
            break;
        case cpTextTransform: F[csAllCaps] = Value == u"uppercase" ? 1 : 0; break;
        default: break;
        }
        if (D.Property == cpTextDecoration || D.Property == cpTextDecorationLine) {
            // "inherit" keeps the lines set so far. Otherwise the new value replaces them, so
            // "none" ends with neither underline nor strike.
            if (std::find(Tokens.begin(), Tokens.end(), u"inherit") == Tokens.end()) {
                F[csUnderline] = 0;
                F[csStrike] = 0;
            }
            for (const WideString& T : Tokens) {
                if (T == u"underline") F[csUnderline] = ulSingle;
                else if (T == u"line-through") F[csStrike] = 1;
            }
        }
        // Runs after the lines are set, so "wavy underline" and "underline wavy" both end as
        // ulWave. Without an underline there is nothing to style and the loop stops at once. A
        // token that is no line style is tried as the underline colour.
        if (D.Property == cpTextDecoration || D.Property == cpTextDecorationLine ||
            D.Property == cpTextDecorationColor || D.Property == cpTextDecorationStyle) {
            for (const WideString& T : Tokens) {
                if (F[csUnderline] == 0 || F[csUnderline] == UnsetInt32) break;
                if (T == u"dashed") F[csUnderline] = ulDash;
                else if (T == u"double") F[csUnderline] = ulDouble;
                else if (T == u"dotted") F[csUnderline] = ulDotted;
                else if (T == u"solid") F[csUnderline] = ulSingle;
                else if (T == u"wavy") F[csUnderline] = ulWave;
                else ParseCssColor(T, F[csUnderlineColor]);
            }
        }
    }
    // Back to whole half-points, cut and not rounded, within 1 to 1000 pt.
    F[csSize] = int32_t(std::clamp<int64_t>(Size / 1024, 2, 2000));
    const int32_t NoColor = int32_t(0xFF000000);

    // The background: the cell's shading, else the highlight.
    if (E.ProperCell) {
        if (Row && !Row->Cells.empty() && Background != NoColor) Row->Cells.back().Format.Background = Background;
    } else if (Background != NoColor) {
        // Text in a shaded cell can meet the cell's own background again when the declarations are
        // replayed. A highlight of the same colour would add nothing and is left out.
        const bool SameAsCell = Row && !Row->Cells.empty() && Row->Cells.back().Format.Background == Background;
        if (!SameAsCell) F[csHighlight] = Background;
    }
    // Subscript and superscript come from the open elements, not from CSS. The search starts at
    // the innermost element, so in a sub inside a sup the sub decides.
    for (auto It = Stack.rbegin(); It != Stack.rend(); ++It) {
        if ((*It)->Id == heSub || (*It)->Id == heSup) {
            F[csScript] = (*It)->Id == heSub ? 2 : 1;
            break;
        }
    }
    // White text with no background, or on a white one, would not show on a white page, so it
    // becomes automatic.
    if (F[csTextColor] == 0xFFFFFF && (Background == NoColor || Background == 0xFFFFFF)) F[csTextColor] = ColorAutomatic;
    E.Format = F;
    E.Background = Background;

    // An element that starts no paragraph is finished here: E has its character format and
    // background, and the format of the current paragraph is not touched.
    if (!StartsParagraph || !Cur) return;

    // ---- Paragraph and cell properties ----------------------------------------
    TParFormat& P = Cur->ParFormat;
    // Starts from the defaults, so nothing set earlier on this paragraph's format survives.
    P = DefaultParFormat;
    std::array<int32_t, 4> Margins{UnsetInt32, UnsetInt32, UnsetInt32, UnsetInt32};    // top, right, bottom, left
    // Unset sides stay UnsetInt32, so a padding of 0 can be told from none. E.CellPaddings takes
    // them over at the end, reordered to left, top, right, bottom.
    std::array<int32_t, 4> Paddings{UnsetInt32, UnsetInt32, UnsetInt32, UnsetInt32};
    // Margins and padding are not inherited in CSS, so they are taken from the declarations of the
    // innermost open block alone.
    const THtmlElementState* NearestBlock = nullptr;
    for (auto It = Stack.rbegin(); It != Stack.rend(); ++It)
        if ((*It)->Block) {
            NearestBlock = *It;
            break;
        }
    const int32_t HalfPoints = F[csSize];
    // Null when E is not a proper cell, which switches off the border and vertical-align branches
    // below.
    TTableCell* Cell = E.ProperCell && Row && !Row->Cells.empty() ? &Row->Cells.back() : nullptr;
    // Cell borders are kept left, top, right, bottom; CSS sides run top, right, bottom, left.
    static constexpr std::array<int, 4> CellSideOfCss = {1, 2, 3, 0};
    // Tries a token as a style, then a colour, then a width, and stops at the first fit. With What
    // 0 the parts of "1px solid red" can therefore come in any order: width 15, style 1, red.
    auto ReadBorderToken = [&](const WideString& T, TBorderLine& Side, int What) {
        // What: 0 any, 1 style, 2 colour, 3 width.
        if ((What == 0 || What == 1) && (T == u"none" || T == u"hidden" || T == u"initial")) {
            Side.Style = 255;
            Side.Width = 0;
            return;
        }
        // The visible styles share line style 1, so a dotted and a double border come out alike.
        if ((What == 0 || What == 1) && (T == u"dotted" || T == u"dashed" || T == u"solid" || T == u"double" ||
                                         T == u"groove" || T == u"ridge" || T == u"inset" || T == u"outset")) {
            Side.Style = 1;
            return;
        }
        // Parsed into a copy, so that black can be turned into the automatic colour before it is
        // stored.
        int32_t Color = Side.Color;
        if ((What == 0 || What == 2) && ParseCssColor(T, Color)) {
            Side.Color = Color == 0 ? ColorAutomatic : Color;
            return;
        }
        if (What == 0 || What == 3) {
            const TCSS_NumAttrVal L = ParseCssLength(T, HalfPoints, BaseHalfPoints);
            if (L.Valid && L.Twips != UnsetInt32 && L.Twips >= 0) Side.Width = L.Twips;
        }
    };

    // Borders use the declarations of E itself, margins and padding those of the nearest block.
    // The branches without such a test, text-align and text-indent among them, take values from
    // outer elements too, and the last usable one wins.
    for (int32_t I = 0; I < DeclCount; ++I) {
        const TCssDeclaration& D = Decls[size_t(I)];
        const bool Own = I >= E.DeclStart && I < E.DeclEnd;
        const bool OfBlock = NearestBlock && I >= NearestBlock->DeclStart && I < NearestBlock->DeclEnd;
        const WideString Value = HtmlLowerCase(D.Value);
        const std::vector<WideString> Tokens = SplitCssValue(Value);
        const int32_t Prop = D.Property;
        if (Prop >= cpBorder && Prop <= cpBorderWidth) {
            if (!Cell || !Own || Tokens.empty()) continue;
            int OneSide = -1;   // CSS side index
            if (Prop == cpBorderTop) OneSide = 0;
            else if (Prop == cpBorderRight) OneSide = 1;
            else if (Prop == cpBorderBottom) OneSide = 2;
            else if (Prop == cpBorderLeft) OneSide = 3;
            // "border" and the four one-side shorthands take style, colour and width together, so
            // their tokens are read with What 0. OneSide -1 lets the loop go round the whole cell.
            if (Prop == cpBorder || OneSide >= 0) {
                for (int S = 0; S < 4; ++S) {
                    if (OneSide >= 0 && S != OneSide) continue;
                    for (const WideString& T : Tokens) ReadBorderToken(T, Cell->Format.Borders[size_t(CellSideOfCss[size_t(S)])], 0);
                }
                continue;
            }
            int What = 0;
            if (Prop == cpBorderStyle || Prop == cpBorderTopStyle || Prop == cpBorderRightStyle ||
                Prop == cpBorderBottomStyle || Prop == cpBorderLeftStyle)
                What = 1;
            else if (Prop == cpBorderColor || Prop == cpBorderTopColor || Prop == cpBorderRightColor ||
                     Prop == cpBorderBottomColor || Prop == cpBorderLeftColor)
                What = 2;
            else
                What = 3;
            const auto Spread = CssSpread(std::min<size_t>(Tokens.size(), 4));
            for (int S = 0; S < 4; ++S)
                ReadBorderToken(Tokens[Spread[size_t(S)]], Cell->Format.Borders[size_t(CellSideOfCss[size_t(S)])], What);
            continue;
        }
        if (Prop >= cpMargin && Prop <= cpPaddingTop) {
            if (!OfBlock || Tokens.empty()) continue;
            // Margin ids come before padding ids in CssPropertyNames, so one comparison tells them
            // apart.
            const bool IsPadding = Prop >= cpPadding;
            auto& Target = IsPadding ? Paddings : Margins;
            auto Length = [&](const WideString& T) {
                // Negative lengths and those without twips come back as UnsetInt32 and leave the
                // side as an earlier declaration set it. In "margin: 10px; margin-left: 0" the
                // left side goes from 150 to 0.
                const TCSS_NumAttrVal L = ParseCssLength(T, HalfPoints, BaseHalfPoints);
                return L.Valid && L.Twips != UnsetInt32 && L.Twips >= 0 ? L.Twips : UnsetInt32;
            };
            if (Prop == cpMargin || Prop == cpPadding) {
                // Tokens beyond the fourth are ignored, and the indexes from CssSpread stay within
                // Tokens.
                const auto Spread = CssSpread(std::min<size_t>(Tokens.size(), 4));
                for (int S = 0; S < 4; ++S) {
                    const int32_t V = Length(Tokens[Spread[size_t(S)]]);
                    if (V != UnsetInt32) Target[size_t(S)] = V;
                }
            } else {
                int S = 0;
                if (Prop == cpMarginTop || Prop == cpPaddingTop) S = 0;
                else if (Prop == cpMarginRight || Prop == cpPaddingRight) S = 1;
                else if (Prop == cpMarginBottom || Prop == cpPaddingBottom) S = 2;
                else S = 3;
                const int32_t V = Length(Tokens[0]);
                if (V != UnsetInt32) Target[size_t(S)] = V;
            }
            continue;
        }
        if (Prop == cpTextAlign) {
            if (Value == u"left") SetParFormatField(P, paAlignment, 0);
            else if (Value == u"center") SetParFormatField(P, paAlignment, 1);
            else if (Value == u"right") SetParFormatField(P, paAlignment, 2);
            else if (Value == u"justify") SetParFormatField(P, paAlignment, 3);
        } else if (Prop == cpTextIndent && !Tokens.empty()) {
            // A percentage is taken of AvailWidth: 10% of 9000 twips is 900. Lengths may be
            // negative, for a hanging first line. The bound of 31680 twips is 22 inches.
            const TCSS_NumAttrVal L = ParseCssLength(Tokens[0], HalfPoints, BaseHalfPoints);
            if (!L.Valid) continue;
            if (L.UnitType == cuPercent) {
                if (L.Number >= 0)
                    SetParFormatField(P, paFirstIndent,
                                      std::min(MulDiv(AvailWidth, int32_t(std::min(L.Number, 1000.0)), 100), 31680));
            } else if (L.Twips != UnsetInt32) {
                SetParFormatField(P, paFirstIndent, std::clamp(L.Twips, -31680, 31680));
            }
        } else if (Prop == cpVerticalAlign && Cell) {
            if (Value == u"top") Cell->Format.VerticalAlign = 0;
            else if (Value == u"middle") Cell->Format.VerticalAlign = 1;
            else if (Value == u"bottom") Cell->Format.VerticalAlign = 2;
        }
    }

    if (Margins[3] != UnsetInt32 && Margins[3] >= 0) SetParFormatField(P, paLeftIndent, std::min(Margins[3], 31680));
    auto NonNegative = [](int32_t V) { return V == UnsetInt32 ? 0 : std::max(0, V); };
    // Margin and padding add up, as the paragraph has one value for the space above it: 10px and
    // 5px give 150 + 75 = 225 twips. Space before and after are written even when no side was set,
    // and are then 0.
    SetParFormatField(P, paSpaceBefore, std::min(NonNegative(Margins[0]) + NonNegative(Paddings[0]), 31680));
    SetParFormatField(P, paSpaceAfter, std::min(NonNegative(Margins[2]) + NonNegative(Paddings[2]), 31680));
    if (E.LineSpacing != UnsetInt32) {
        SetParFormatField(P, paLineSpacing, E.LineSpacing);
        SetParFormatField(P, paLineRule, E.LineRule);
    }
    // Must come after the margins and the text indent: the list level's own indents replace the
    // left and first-line indents set above. Levels deeper than 8 use level 8.
    if (List) {
        SetParFormatField(P, paList, List->Ref());
        const int32_t L = std::min(Level, 8);
        SetParFormatField(P, paListLevel, L);
        const TParFormat& LP = List->Levels[size_t(L)].ParFormat;
        SetParFormatField(P, paLeftIndent, GetParFormatField(LP, paLeftIndent));
        SetParFormatField(P, paFirstIndent, GetParFormatField(LP, paFirstIndent));
    }
    if (Row) SetParFormatField(P, paTableLevel, 1);
    // The innermost open heading gives the style, also for elements inside it. The heading ids
    // must be consecutive for the subtraction: h3 asks for built-in style 3. When no such style is
    // found, paStyle keeps its default.
    for (auto It = Stack.rbegin(); It != Stack.rend(); ++It) {
        if (!IsHtmlHeading((*It)->Id)) continue;
        const int32_t Style = Doc.Styles ? Doc.Styles->IndexOfBuiltIn((*It)->Id - heH1 + 1) : -1;
        if (Style >= 0) SetParFormatField(P, paStyle, Style);
        break;
    }
    // Paddings kept for a cell.
    E.CellPaddings = {Paddings[3], Paddings[0], Paddings[1], Paddings[2]};
}

} // namespace qv
