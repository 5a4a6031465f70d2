/*
 * Reads and writes the text of field codes, maps field types to keywords and display names, and
 * formats the results of TField objects. SplitFieldCode is the base: most of the parsers take its
 * tokens and walk them by index, and a switch that has an argument moves the index past it so that
 * the argument is not read again as something else. The symbol parser instead works on the raw
 * text. The builders quote and escape their arguments in the form the splitter undoes. TField's
 * formatting methods go back to CodeText on each call, so a changed code takes effect without any
 * cached state.
 */
#include "document/Fields.h"
#include "document/FieldSwitches.h"

#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TemplateStyles.h"

#include <algorithm>

namespace qv {

// ---------------------------------------------------------------------------
// Field types

namespace {

struct TFieldTypeName {
    uint8_t Type;
    const char* Text;
};

// The names must stay in upper case, because FieldTypeOfKeyword raises only the caller's text
// before comparing. Type 0 must stay out of the table, as that value is the answer for "no such
// keyword". Some numbers, such as 76, 82 and 86, have no entry and give an empty keyword.
constexpr TFieldTypeName FieldKeywords[] = {
    {2, "BOOKMARK"},      {3, "REF"},           {4, "XE"},             {6, "SET"},          {7, "IF"},            {8, "INDEX"},
    {9, "TC"},            {10, "STYLEREF"},      {11, "RD"},          {12, "SEQ"},          {13, "TOC"},
    {14, "INFO"},         {15, "TITLE"},         {16, "SUBJECT"},     {17, "AUTHOR"},       {18, "KEYWORDS"},
    {19, "COMMENTS"},     {20, "LASTSAVEDBY"},   {21, "CREATEDATE"},  {22, "SAVEDATE"},     {23, "PRINTDATE"},
    {24, "REVNUM"},       {25, "EDITTIME"},      {26, "NUMPAGES"},    {27, "NUMWORDS"},     {28, "NUMCHARS"},
    {29, "FILENAME"},     {30, "TEMPLATE"},      {31, "DATE"},        {32, "TIME"},         {33, "PAGE"},
    {34, "="},            {35, "QUOTE"},         {36, "INCLUDE"},     {37, "PAGEREF"},      {38, "ASK"},
    {39, "FILLIN"},       {40, "DATA"},          {41, "NEXT"},        {42, "NEXTIF"},       {43, "SKIPIF"},
    {44, "MERGEREC"},     {45, "DDE"},           {46, "DDEAUTO"},     {47, "GLOSSARY"},     {48, "PRINT"},
    {49, "EQ"},           {50, "GOTOBUTTON"},    {51, "MACROBUTTON"}, {52, "AUTONUMOUT"},   {53, "AUTONUMLGL"},
    {54, "AUTONUM"},      {55, "IMPORT"},        {56, "LINK"},        {57, "SYMBOL"},       {58, "EMBED"},
    {59, "MERGEFIELD"},   {60, "USERNAME"},      {61, "USERINITIALS"}, {62, "USERADDRESS"}, {63, "BARCODE"},
    {64, "DOCVARIABLE"},  {65, "SECTION"},       {66, "SECTIONPAGES"}, {67, "INCLUDEPICTURE"}, {68, "INCLUDETEXT"},
    {69, "FILESIZE"},     {70, "FORMTEXT"},      {71, "FORMCHECKBOX"}, {72, "NOTEREF"},     {73, "TOA"},
    {74, "TA"},           {75, "MERGESEQ"},      {77, "PRIVATE"},     {78, "DATABASE"},     {79, "AUTOTEXT"},
    {80, "COMPARE"},      {81, "ADDIN"},         {83, "FORMDROPDOWN"}, {84, "ADVANCE"},     {85, "DOCPROPERTY"},
    {87, "CONTROL"},      {88, "HYPERLINK"},     {89, "AUTOTEXTLIST"}, {90, "LISTNUM"},     {91, "HTMLCONTROL"},
    {92, "BIDIOUTLINE"},  {93, "ADDRESSBLOCK"},  {94, "GREETINGLINE"}, {95, "SHAPE"},
};

// Only some types have an entry here. For the others, 8 for example, TField::KindName falls back
// to the first word of the field code.
constexpr TFieldTypeName FieldDisplayNames[] = {
    {10, "Style Reference"},   {13, "TOC"},              {15, "Document Title"},     {16, "Document Subject"},
    {17, "Document Author"},   {18, "Document Keywords"}, {19, "Document Comments"}, {20, "Last Saved By"},
    {21, "Creation Date"},     {22, "Last Save Date"},   {23, "Print Date"},         {26, "Page Count"},
    {27, "Word Count"},        {28, "Character Count"},  {29, "Document Filename"},  {31, "Current Date"},
    {32, "Current Time"},      {33, "Current Page Number"}, {37, "Page Reference"},  {57, "Symbol"},
    {65, "Number of Current Section"}, {66, "Section Page Count"}, {69, "Document File Size"},
    {72, "Note Reference"},    {88, "Hyperlink"},        {90, "List Element"},
};

const char* FindFieldTypeName(const TFieldTypeName* Begin, const TFieldTypeName* End, uint8_t Type) {
    for (const auto* P = Begin; P != End; ++P)
        if (P->Type == Type) return P->Text;
    return nullptr;
}

char16_t FieldAsciiUpper(char16_t C) { return C >= u'a' && C <= u'z' ? char16_t(C - 32) : C; }

bool IsFieldBlank(char16_t C) { return C == u' '; }

// Only U+0020 counts as a blank; tabs and line breaks stay. Text made only of blanks gives an
// empty string, since B then reaches E.
WideString TrimFieldBlanks(const WideString& Text) {
    size_t B = 0, E = Text.size();
    while (B < E && IsFieldBlank(Text[B])) ++B;
    while (E > B && IsFieldBlank(Text[E - 1])) --E;
    return Text.substr(B, E - B);
}

AnsiString TrimFieldAnsiBlanks(const AnsiString& Text) {
    size_t B = 0, E = Text.size();
    while (B < E && Text[B] == ' ') ++B;
    while (E > B && Text[E - 1] == ' ') --E;
    return Text.substr(B, E - B);
}

// Whether a token is the switch "\" + Letter; switch letters are matched without
// regard to case, as field codes from files write them either way.
bool IsFieldSwitch(const WideString& Token, char16_t Letter) {
    // The size must be exactly 2, so forms with something attached, such as "\r3" or "\*roman", do
    // not match here and are tested separately by their parsers.
    return Token.size() == 2 && Token[0] == u'\\' && FieldAsciiUpper(Token[1]) == FieldAsciiUpper(Letter);
}

bool IsFieldDigit(char16_t C) { return C >= u'0' && C <= u'9'; }

// The leading decimal number of a token ("12", "-3"); 0 when there is none. Large
// values saturate instead of overflowing.
int32_t FieldArgToInt(const WideString& Text) {
    size_t I = 0;
    while (I < Text.size() && IsFieldBlank(Text[I])) ++I;
    bool Negative = I < Text.size() && Text[I] == u'-';
    if (Negative || (I < Text.size() && Text[I] == u'+')) ++I;
    int64_t V = 0;
    // The limit is applied after each digit, so the 64-bit value never exceeds INT32_MAX * 10 + 9
    // on the way. "99999999999" gives 2147483647, and with a minus sign -2147483647. Reading stops
    // at the first character that is not a digit, so "12pt" gives 12.
    for (; I < Text.size() && IsFieldDigit(Text[I]); ++I) V = std::min<int64_t>(V * 10 + (Text[I] - u'0'), INT32_MAX);
    return int32_t(Negative ? -V : V);
}


WideString QuotedFieldArg(const WideString& Text) {
    WideString Out;
    Out.reserve(Text.size() + 2);
    Out += u'"';
    Out += EscapeFieldArg(Text);
    Out += u'"';
    return Out;
}

uint16_t FieldProgramLanguage() { return uint16_t(DefaultCharFormat[csLanguage]); }

} // namespace

AnsiString FieldTypeKeyword(uint8_t Type) {
    const char* Name = FindFieldTypeName(std::begin(FieldKeywords), std::end(FieldKeywords), Type);
    return Name ? Name : "";
}

// Compares against the keyword table by length first, then character by character. The casts
// through uint8_t keep bytes from 0x80 up from turning into negative values where char is signed.
uint8_t FieldTypeOfKeyword(const AnsiString& Keyword) {
    for (const auto& K : FieldKeywords) {
        AnsiString Name(K.Text);
        if (Name.size() != Keyword.size()) continue;
        bool Same = true;
        for (size_t I = 0; I < Name.size() && Same; ++I)
            Same = FieldAsciiUpper(char16_t(uint8_t(Keyword[I]))) == char16_t(uint8_t(Name[I]));
        if (Same) return K.Type;
    }
    // Two further spellings name index entries.
    if (Keyword == "EX" || Keyword == "ex" || Keyword == "Ex" || Keyword == "eX" || Keyword == "E" || Keyword == "e")
        return ftXE;
    return 0;
}

// The set is built on the first call and shared by later ones. The three sets below hold only
// types that are also in this one, so a type added to one of them probably belongs here as well.
const TTypeSet& AutoUpdateTypes() {
    static const TTypeSet Set{10, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29, 31, 32, 33, 37, 65, 66, 69, 72};
    return Set;
}
const TTypeSet& PageDependentTypes() {
    static const TTypeSet Set{10, 26, 33, 37, 66, 72};
    return Set;
}
const TTypeSet& StatisticsTypes() {
    static const TTypeSet Set{27, 28};
    return Set;
}
const TTypeSet& DateTimeTypes() {
    static const TTypeSet Set{21, 22, 23, 31, 32};
    return Set;
}

AnsiString FieldTypeDisplayName(uint8_t Type) {
    const char* Name = FindFieldTypeName(std::begin(FieldDisplayNames), std::end(FieldDisplayNames), Type);
    return Name ? Name : "";
}

// ---------------------------------------------------------------------------
// Splitting and escaping

std::vector<WideString> SplitFieldCode(const WideString& Code) {
    // A line break serves as the separator between tokens, so one that already stands in the code
    // also splits it, even inside quotes.
    constexpr char16_t Break = u'\n';
    WideString S(Code);
    bool InQuotes = false;
    // Going from the end to the start keeps the positions still to be visited valid when a break
    // is inserted behind the current one. For TOC \o "1-3"\h the closing quote is directly
    // followed by a backslash, so a break goes between them and the tokens become \o, 1-3 and \h.
    // A quote with a backslash before it is text and does not change InQuotes.
    for (size_t K = S.size(); K-- > 0;) {
        const char16_t C = S[K];
        if (IsFieldBlank(C) && !InQuotes) {
            S[K] = Break;
        } else if (C == u'"' && (K == 0 || S[K - 1] != u'\\')) {
            // Met from the end, a quote found outside quotes closes an argument; the
            // argument after it starts a token of its own.
            if (!InQuotes && K + 1 < S.size() && S[K + 1] != Break) S.insert(K + 1, 1, Break);
            InQuotes = !InQuotes;
        }
    }
    WideString Unescaped;
    Unescaped.reserve(S.size());
    // Each pair of backslashes becomes one. Stepping over the second keeps it from starting
    // another pair, so four backslashes become two and not one.
    for (size_t K = 0; K < S.size(); ++K) {
        Unescaped += S[K];
        if (S[K] == u'\\' && K + 1 < S.size() && S[K + 1] == u'\\') ++K;
    }
    std::vector<WideString> Tokens;
    size_t From = 0;
    // K runs one past the last character so that the final token, which has no break after it, is
    // cut as well.
    for (size_t K = 0; K <= Unescaped.size(); ++K) {
        if (K < Unescaped.size() && Unescaped[K] != Break) continue;
        WideString T = Unescaped.substr(From, K - From);
        From = K + 1;
        if (!T.empty() && T.front() == u'"') T.erase(0, 1);
        if (!T.empty() && T.back() == u'"') T.pop_back();
        // Runs of blanks leave empty pieces, which are dropped here, and so is an argument written
        // as "". Callers can therefore rely on T[0] and back() of each token.
        if (T.empty()) continue;
        // Erasing the backslash moves the quote to Q, so the search goes on at Q + 1, behind the
        // quote just uncovered.
        for (size_t Q = T.find(u"\\\""); Q != WideString::npos; Q = T.find(u"\\\"", Q + 1)) T.erase(Q, 1);
        Tokens.push_back(std::move(T));
    }
    // The first token is the type keyword. It is removed after the empty pieces are gone, so
    // blanks in front of the keyword do not matter.
    if (!Tokens.empty()) Tokens.erase(Tokens.begin());
    return Tokens;
}

WideString EscapeFieldArg(const WideString& Text) {
    WideString Out;
    Out.reserve(Text.size());
    for (char16_t C : Text) {
        if (C == u'"' || C == u'\\') Out += u'\\';
        Out += C;
    }
    return Out;
}

// ---------------------------------------------------------------------------
// Parsers and builders

void ParseHyperlinkFieldCode(const WideString& Code, AnsiString& Address, AnsiString& Bookmark, WideString* Tooltip) {
    Address.clear();
    Bookmark.clear();
    if (Tooltip) Tooltip->clear();
    const auto Tokens = SplitFieldCode(Code);
    bool HaveAddress = false, HaveBookmark = false;
    for (size_t K = 0; K < Tokens.size(); ++K) {
        if (IsFieldSwitch(Tokens[K], u'l')) {
            // The index moves on before the test, so a \l at the very end of the code is simply
            // ignored and sets no bookmark.
            if (++K < Tokens.size()) {
                Bookmark = WideToAnsi(Tokens[K]);
                HaveBookmark = true;
            }
        } else if (IsFieldSwitch(Tokens[K], u'o')) {
            // The increment stands first in the condition so that the argument is passed over even
            // when the caller wants no tooltip. Otherwise the tooltip text could be taken for the
            // address.
            if (++K < Tokens.size() && Tooltip) *Tooltip = Tokens[K];
        } else if (!HaveAddress) {
            Address = WideToAnsi(Tokens[K]);
            HaveAddress = true;
        }
    }
    // An address that starts with "#" is a target inside the document: "#top" gives the bookmark
    // "top" and an empty address. With an explicit \l the address is left as it stands.
    if (!HaveBookmark && !Address.empty() && Address[0] == '#') {
        Bookmark = Address.substr(1);
        Address.clear();
    }
}

WideString BuildHyperlinkFieldCode(const AnsiString& Address, const AnsiString& Bookmark, const WideString& Tooltip) {
    AnsiString Target = Address;
    // Text with an "@" is taken for a mail address and gets the mailto: prefix, unless it has the
    // prefix already or contains "//", as a full URL with an "@" in it does.
    if (Target.find('@') != AnsiString::npos && Target.find("//") == AnsiString::npos &&
        Target.find("mailto:") == AnsiString::npos)
        Target = "mailto:" + Target;
    WideString Code = u"HYPERLINK ";
    // With a bookmark and no address the quoted address is left out altogether, giving HYPERLINK
    // \l "top". With neither, an empty pair of quotes still follows the keyword.
    if (!Bookmark.empty()) {
        if (!Target.empty()) Code += QuotedFieldArg(AnsiToWide(Target)) + u" ";
        Code += u"\\l " + QuotedFieldArg(AnsiToWide(Bookmark));
    } else {
        Code += QuotedFieldArg(AnsiToWide(Target));
    }
    if (!Tooltip.empty()) Code += u" \\o " + QuotedFieldArg(Tooltip);
    return Code;
}

void ParseTocFieldCode(const WideString& Code, TGenerateTOC_Options& Options) {
    // What a code does not say takes these values; the stored template stays.
    Options.PageNum = 1;
    Options.RightAlign = 0;
    Options.TabLeader = 0;
    Options.ShowTitle = 0;
    Options.Levels = 3;
    Options.TitleW.clear();
    const auto Tokens = SplitFieldCode(Code);
    for (size_t K = 0; K < Tokens.size(); ++K) {
        const WideString& T = Tokens[K];
        // T stays bound to the switch itself when a branch below moves K on to the argument, and
        // HasNext guards that move at the end of the list.
        const bool HasNext = K + 1 < Tokens.size();
        if (IsFieldSwitch(T, u'e')) {
            if (HasNext) {
                Options.ShowTitle = 1;
                Options.TitleW = Tokens[++K];
            }
        } else if (IsFieldSwitch(T, u'n')) {
            Options.PageNum = 0;
        } else if (IsFieldSwitch(T, u'o')) {
            // Only a range from level 1 is taken; anything else is left to be read as
            // a token of its own.
            if (HasNext && !Tokens[K + 1].empty() && Tokens[K + 1][0] == u'1') {
                // The level is the last character of the range, so "1-3" gives 3 and "1" gives 1.
                // The clamp keeps the result within 1 to 9 whatever that character is.
                Options.Levels = std::clamp(int32_t(Tokens[++K].back()) - int32_t(u'0'), 1, 9);
            }
        } else if (IsFieldSwitch(T, u'p')) {
            // The separator itself is not stored; its token is only passed over.
            if (HasNext) ++K;
        } else if (T.size() == 3 && T[0] == u'\\' && FieldAsciiUpper(T[1]) == u'R' && IsFieldDigit(T[2])) {
            Options.RightAlign = 1;
            // The digit is one more than the stored leader: \r3 gives 2 and \r0 gives -1.
            // BuildTocFieldCode adds the one back.
            Options.TabLeader = int8_t(T[2] - u'0' - 1);
        }
    }
}

// Writes the switches ParseTocFieldCode reads. Three levels with right-aligned page numbers and
// leader 2 give TOC \h \o "1-3" \r3. Page numbers that are not right-aligned are written as \p
// with a blank, which the parser passes over, leaving its defaults of PageNum 1 and RightAlign 0.
WideString BuildTocFieldCode(const TGenerateTOC_Options& Options) {
    // One character is written for the level, so it has to be limited to 1 to 9 before it is added
    // to u'0'.
    const int32_t Levels = std::clamp(Options.Levels, 1, 9);
    WideString Code = u"TOC \\h \\o \"1-" + WideString(1, char16_t(u'0' + Levels)) + u"\"";
    if (Options.PageNum) {
        if (Options.RightAlign) Code += u" \\r" + WideString(1, char16_t(u'0' + std::clamp(Options.TabLeader + 1, 0, 9)));
        else Code += u" \\p \" \"";
    } else {
        Code += u" \\n";
    }
    if (Options.ShowTitle) Code += u" \\e " + QuotedFieldArg(Options.TitleW);
    return Code;
}

// The record is reset first, so nothing from an earlier code survives in it. The entry text is the
// last token that no switch claims, as each such token replaces the one before.
void ParseXeFieldCode(const WideString& Code, TXEOptions& Options) {
    Options = TXEOptions{};
    const auto Tokens = SplitFieldCode(Code);
    for (size_t K = 0; K < Tokens.size(); ++K) {
        const WideString& T = Tokens[K];
        const bool HasNext = K + 1 < Tokens.size();
        if (IsFieldSwitch(T, u't')) {
            if (HasNext) Options.CrossReference = Tokens[++K];
        } else if (IsFieldSwitch(T, u'r')) {
            if (HasNext) Options.RangeBookmark = WideToAnsi(Tokens[++K]);
        } else if (IsFieldSwitch(T, u'b')) {
            Options.Bold = 1;
        } else if (IsFieldSwitch(T, u'i')) {
            Options.Italic = 1;
        } else if (IsFieldSwitch(T, u'y')) {
            // The argument of \y is not kept, but it must be passed over or it would end up as the
            // entry text.
            if (HasNext) ++K;
        } else {
            Options.Text = T;
        }
    }
    Options.Text = TrimFieldBlanks(Options.Text);
    Options.RangeBookmark = TrimFieldAnsiBlanks(Options.RangeBookmark);
}

void ParseIndexFieldCode(const WideString& Code, TIndexFieldOptions& Options) {
    Options = TIndexFieldOptions{};
    const auto Tokens = SplitFieldCode(Code);
    for (size_t K = 0; K < Tokens.size(); ++K) {
        const WideString& T = Tokens[K];
        const bool HasNext = K + 1 < Tokens.size();
        if (IsFieldSwitch(T, u'c')) {
            // Column counts outside 0 to 4 are pulled to the nearer end: "7" gives 4, and text
            // without a number gives 0.
            if (HasNext) Options.Columns = std::clamp(FieldArgToInt(Tokens[++K]), 0, 4);
        } else if (IsFieldSwitch(T, u'e')) {
            // The argument is consumed whatever it holds, but only a single tab character sets the
            // flag. The tab reaches this point intact because the splitter cuts at spaces and line
            // breaks only.
            if (HasNext && Tokens[++K] == u"\t") Options.TabSeparator = 1;
        } else if (IsFieldSwitch(T, u'h')) {
            Options.HeadingLetters = 1;
            if (HasNext) ++K;
        } else if (IsFieldSwitch(T, u'r')) {
            Options.RunIn = 1;
        } else if (IsFieldSwitch(T, u'z')) {
            if (HasNext) Options.Language = FieldArgToInt(Tokens[++K]);
        } else if (T.size() == 3 && T[0] == u'\\' && FieldAsciiUpper(T[1]) == u'Y' && IsFieldDigit(T[2])) {
            // \y3 gives 2. The lower limit makes \y0 give 0 as well, where the subtraction alone
            // would wrap to 255 in the unsigned byte.
            Options.DigitOption = uint8_t(std::max(0, T[2] - u'0' - 1));
        }
    }
    if (Options.Language == 0) Options.Language = FieldProgramLanguage();
}

// The words of the general-format switches ("\\* roman"): only they format a
// result. The same word inside a bookmark name ("Chapter_3_Analphabetic") or a
// quoted argument formats nothing.
std::vector<WideString> FieldFormatWords(const WideString& Code) {
    std::vector<WideString> Words;
    const auto Tokens = SplitFieldCode(Code);
    for (size_t K = 0; K < Tokens.size(); ++K) {
        const WideString& T = Tokens[K];
        if (T.size() < 2 || T[0] != u'\\' || T[1] != u'*') continue;
        if (T.size() > 2) Words.push_back(T.substr(2));   // written without a blank: "\\*roman"
        else if (K + 1 < Tokens.size()) Words.push_back(Tokens[++K]);
    }
    return Words;
}

namespace {
// The comparison is exact, and case carries meaning: "roman" and "ROMAN" select different number
// formats.
bool HasFormatWord(const std::vector<WideString>& Words, const char16_t* Word) {
    return std::find(Words.begin(), Words.end(), WideString(Word)) != Words.end();
}
} // namespace

// When a code holds several number words, the order of these tests decides, not their order in the
// code. Words for letter case, such as "Upper", match none of them and leave Default in force; a
// Default of 255 becomes ntArabic.
int32_t NumberFormatKindOf(const WideString& Code, int32_t Default) {
    const std::vector<WideString> Words = FieldFormatWords(Code);
    if (HasFormatWord(Words, u"alphabetic")) return ntLowerLetters;
    if (HasFormatWord(Words, u"ALPHABETIC")) return ntUpperLetters;
    if (HasFormatWord(Words, u"roman")) return ntLowerRoman;
    if (HasFormatWord(Words, u"ROMAN")) return ntUpperRoman;
    return Default == 255 ? ntArabic : Default;
}

AnsiString DateTimePictureOf(const WideString& Code) {
    const auto Tokens = SplitFieldCode(Code);
    AnsiString Picture;
    // The bound K + 1 leaves out a \@ with nothing after it. The loop does not stop at the first
    // hit, so a later picture replaces an earlier one.
    for (size_t K = 0; K + 1 < Tokens.size(); ++K)
        if (Tokens[K] == u"\\@") Picture = WideToAnsi(Tokens[K + 1]);
    return Picture;
}

// Reads the raw text without SplitFieldCode. SYMBOL 183 \f "Symbol" gives 183 and the font Symbol.
// The number must start right after the first blank, or the result is 0. Without any blank the
// result is 63 and FontName keeps what the caller had in it.
int32_t ParseSymbolFieldCode(const AnsiString& Code, AnsiString& FontName) {
    const size_t Blank = Code.find(' ');
    if (Blank == AnsiString::npos) return 63;
    int64_t CharCode = 0;
    for (size_t I = Blank + 1; I < Code.size() && Code[I] >= '0' && Code[I] <= '9'; ++I)
        CharCode = std::min<int64_t>(CharCode * 10 + (Code[I] - '0'), INT32_MAX);
    FontName.clear();
    const size_t Switch = Code.find("\\f");
    if (Switch != AnsiString::npos) {
        size_t From = Switch + 2;
        if (From < Code.size() && Code[From] == ' ') ++From;
        if (From < Code.size() && Code[From] == '"') ++From;
        // The name ends at the next double quote. If there is none, FontName stays empty.
        const size_t Close = Code.find('"', From);
        if (Close != AnsiString::npos) FontName = Code.substr(From, Close - From);
    }
    return int32_t(CharCode);
}

AnsiString BuildSymbolFieldCode(int32_t CharCode, const AnsiString& FontName) {
    AnsiString Code = "SYMBOL " + std::to_string(CharCode) + " \\f \"" + FontName + "\"";
    if (CharCode >= 256) Code += " \\u";
    return Code;
}

// Picks the first plain token as the style name and looks it up in several ways, each tried only
// when the one before found nothing. If none succeeds, StyleIndex is -1 and StyleName holds the
// name as written in the code; with no name in the code it is empty.
bool ParseStyleRefFieldCode(const TStyleList& Styles, const WideString& Code, int32_t& StyleIndex, bool& NumberFlag,
                            AnsiString& StyleName) {
    bool LFlag = false;
    NumberFlag = false;
    StyleIndex = -1;
    StyleName.clear();
    bool HaveName = false;
    const auto Tokens = SplitFieldCode(Code);
    for (size_t K = 0; K < Tokens.size(); ++K) {
        const WideString& T = Tokens[K];
        if (IsFieldSwitch(T, u'l')) {
            LFlag = true;
        } else if (IsFieldSwitch(T, u'n')) {
            NumberFlag = true;
        } else if (T == u"\\*") {
            // Passes over the format word, which would otherwise be taken for the style name when
            // it stands before it.
            ++K;
        } else if (!HaveName && T[0] != u'\\') {
            // Only the part before the first comma is used. Without a comma, find returns npos and
            // substr takes the whole token.
            StyleName = WideToAnsi(T.substr(0, T.find(u',')));
            HaveName = true;
        }
    }
    if (!HaveName) return LFlag;
    StyleIndex = Styles.IndexOfName(StyleName);
    if (StyleIndex < 0) StyleIndex = Styles.IndexOfDisplayName(StyleName);
    if (StyleIndex < 0) {
        const AnsiString Standard = TranslateFrenchStyleName(StyleName);
        if (!Standard.empty()) StyleIndex = Styles.IndexOfName(Standard);
    }
    // "STYLEREF 1" is how word processors write "the nearest Heading 1": a lone digit
    // that names no style of its own means the built-in heading of that level.
    if (StyleIndex < 0 && StyleName.size() == 1 && StyleName[0] >= '1' && StyleName[0] <= '9')
        StyleIndex = IndexOfBuiltInStyle(Styles, StyleName[0] - '0');
    // A match may have come through the display name, a French name or a digit, so the caller gets
    // the name the style has in the list.
    if (StyleIndex >= 0) StyleName = Styles.At(StyleIndex)->Name;
    return LFlag;
}

namespace {
// Shared by the PAGEREF and REF parsers, which differ only in their second switch. Either flag
// pointer may be null when the caller has no use for it. The first token without a leading
// backslash is the bookmark, so the word of a later "\* Upper" is not mistaken for it.
void ParseBookmarkFieldCode(const std::vector<WideString>& Tokens, char16_t FirstSwitch, bool* FirstFlag,
                            char16_t SecondSwitch, bool* SecondFlag, AnsiString& Bookmark) {
    Bookmark.clear();
    if (FirstFlag) *FirstFlag = false;
    if (SecondFlag) *SecondFlag = false;
    bool HaveBookmark = false;
    for (const auto& T : Tokens) {
        if (IsFieldSwitch(T, FirstSwitch)) {
            if (FirstFlag) *FirstFlag = true;
        } else if (IsFieldSwitch(T, SecondSwitch)) {
            if (SecondFlag) *SecondFlag = true;
        } else if (!HaveBookmark && T[0] != u'\\') {
            Bookmark = WideToAnsi(T);
            HaveBookmark = true;
        }
    }
}
} // namespace

void ParsePageRefFieldCode(const WideString& Code, bool* HyperlinkFlag, bool* PositionFlag, AnsiString& Bookmark) {
    ParseBookmarkFieldCode(SplitFieldCode(Code), u'h', HyperlinkFlag, u'p', PositionFlag, Bookmark);
}

void ParseRefFieldCode(const AnsiString& Code, bool* HyperlinkFlag, bool* FootnoteFlag, AnsiString& Bookmark) {
    ParseBookmarkFieldCode(SplitFieldCode(AnsiToWide(Code)), u'h', HyperlinkFlag, u'f', FootnoteFlag, Bookmark);
}

// Both indices must be valid positions in List. A difference in case on one level decides before
// deeper levels are looked at, so "apple:z" and "Apple:a" are ordered by their first level alone.
int CompareIndexEntryTexts(const std::vector<WideString>& List, int32_t I, int32_t J) {
    const WideString& A = List[size_t(I)];
    const WideString& B = List[size_t(J)];
    size_t PosA = 0, PosB = 0;
    for (;;) {
        // A text has ended when its position is past size(), not at it: an empty text, or one
        // ending in ":", still has an empty level to compare. For "Fruit" and "Fruit:Apple" the
        // first level is equal and both positions become 6; that is past the end of the first text
        // only, so the result is -1.
        const bool EndA = PosA > A.size(), EndB = PosB > B.size();
        if (EndA || EndB) return EndA == EndB ? 0 : (EndA ? -1 : 1);
        size_t StopA = std::min(A.find(u':', PosA), A.size());
        size_t StopB = std::min(B.find(u':', PosB), B.size());
        const WideString LevelA = A.substr(PosA, StopA - PosA), LevelB = B.substr(PosB, StopB - PosB);
        int C = CompareTextInUserLocale(LevelA, LevelB, true);
        if (C == 0) C = CompareTextInUserLocale(LevelA, LevelB, false);
        if (C != 0) return C < 0 ? -1 : 1;
        PosA = StopA + 1;
        PosB = StopB + 1;
    }
}

// ---------------------------------------------------------------------------
// TField

WideString TField::KindName() const {
    const AnsiString Display = FieldTypeDisplayName(FieldType);
    if (Kind == fkField && !Display.empty()) return AnsiToWide(Display);
    // Trimming first keeps a leading blank in the code from giving an empty name.
    const WideString Code = TrimFieldBlanks(CodeText);
    return Code.substr(0, Code.find(u' '));
}

bool TField::HasHyperlinkSwitch() const {
    if (Kind != fkField) return false;
    bool Flag = false;
    AnsiString Bookmark;
    // Only PAGEREF and NOTEREF fields are examined; for other types Flag stays false.
    if (FieldType == ftPageRef) ParsePageRefFieldCode(CodeText, &Flag, nullptr, Bookmark);
    else if (FieldType == ftNoteRef) ParseRefFieldCode(WideToAnsi(CodeText), &Flag, nullptr, Bookmark);
    return Flag;
}

TField* TField::FindRefTarget(TDoc& Doc) const {
    // Field ranges are kept current by the field index, so it is rebuilt before a bookmark's Range
    // is used for a lookup.
    Doc.RebuildFieldIndex();
    AnsiString Name;
    ParseRefFieldCode(WideToAnsi(CodeText), nullptr, nullptr, Name);
    const TField* Bookmark = Doc.FindBookmark(Name);
    if (!Bookmark) return nullptr;
    TField* Target = Doc.FindFieldAt(Bookmark->Range.Start, nullptr, 255, fkNoteRef);
    // When no note reference is found at the start of the bookmark, the position just before its
    // end is tried. The tests keep out an empty bookmark and an offset that would fall below 0.
    if (!Target && !IsRangeEmpty(Bookmark->Range) && Bookmark->Range.End.Offset > 0) {
        TDocPos Before = Bookmark->Range.End;
        --Before.Offset;
        Target = Doc.FindFieldAt(Before, nullptr, 255, fkNoteRef);
    }
    return Target;
}

// The number is stored in any case, while the return value reports only on the text. A new number
// style can thus give true for the same number. A reference with no linked note text is numbered
// in the footnote style.
bool TField::SetNoteNumber(const TSection& Section, int32_t Number) {
    NoteNumber = Number;
    const bool Endnote = LinkedField && LinkedField->IsEndnote == 1;
    const int32_t Style = (Endnote ? Section.EndnoteSettings : Section.FootnoteSettings).NumberStyle;
    AnsiString Text = ListNumberText(Number, Style);
    if (Text == NoteNumberText) return false;
    NoteNumberText = std::move(Text);
    return true;
}

// The number word picks the style first, and the case switch then works on the finished text. With
// PAGE \* ROMAN the number is written in ntUpperRoman whatever DefaultKind is.
WideString TField::FormatNumberResult(int32_t Number, int32_t DefaultKind) const {
    return ApplyCaseSwitch(AnsiToWide(NumberToStyledText(Number, NumberFormatKindOf(CodeText, DefaultKind))));
}

WideString TField::FormatDateResult(uint16_t Language, TDateTime Value) const {
    // A value of 0 stands for no date and gives an empty result.
    if (Value == 0) return {};
    AnsiString Picture = DateTimePictureOf(CodeText);
    if (Picture.empty()) Picture = FirstDateFormatOf(Language, FieldType == ftTime);
    return ApplyCaseSwitch(FormatDateTimePicture(Picture, Language, Value));
}

namespace {
// Letters and digits for the Caps switch: ASCII, Latin-1 letters, and everything
// from U+0100 on except general and CJK punctuation.
bool IsCapsWordUnit(char16_t C) {
    if ((C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z')) return true;
    // 0xD7 and 0xF7 are the multiplication and division signs, which lie among the Latin-1
    // letters.
    if (C >= 0xC0 && C <= 0xFF) return C != 0xD7 && C != 0xF7;
    if (C >= 0x2000 && C <= 0x2BFF) return false;
    if (C >= 0x3000 && C <= 0x303F) return false;
    // Surrogate units also count as part of a word, so a character stored as a pair does not split
    // the word it stands in.
    return C >= 0x100;
}
} // namespace

// If several case words are present, Upper wins over Lower, Lower over FirstCap and FirstCap over
// Caps. Except for Upper, the text is lowered first, so Caps turns "NEW york" into "New York".
// Without a case word the text comes back unchanged.
WideString TField::ApplyCaseSwitch(const WideString& Text) const {
    const uint16_t Language = FieldProgramLanguage();
    const std::vector<WideString> Words = FieldFormatWords(CodeText);
    if (HasFormatWord(Words, u"Upper")) return UpperCaseText(Text, Language);
    if (!HasFormatWord(Words, u"Lower") && !HasFormatWord(Words, u"FirstCap") && !HasFormatWord(Words, u"Caps"))
        return Text;
    WideString Out = LowerCaseText(Text, Language);
    // The test for empty text also protects the access to Out[0] below.
    if (HasFormatWord(Words, u"Lower") || Out.empty()) return Out;
    if (HasFormatWord(Words, u"FirstCap")) {
        Out[0] = UpperCaseText(Out.substr(0, 1), Language)[0];
        return Out;
    }
    // A unit is raised only where a word begins, that is at the start of the text or after a unit
    // that belongs to no word. Taking just the first unit of the raised text keeps the length of
    // Out, and with it the loop positions, unchanged.
    for (size_t K = 0; K < Out.size(); ++K)
        if (IsCapsWordUnit(Out[K]) && (K == 0 || !IsCapsWordUnit(Out[K - 1])))
            Out[K] = UpperCaseText(Out.substr(K, 1), Language)[0];
    return Out;
}

} // namespace qv
