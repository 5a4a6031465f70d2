/*
 * Maps between language ids, culture names, character sets and code pages, and converts text
 * between UTF-16, UTF-8, code pages and Mac Roman bytes. Names are looked up in two sorted tables,
 * and one charset table is scanned in either direction. Lookups that find nothing often fall back
 * on the shared Default values, which are set at start-up and again by InitLocaleDefaults. When
 * the page of a text is not given, CodePageForChar judges each character, and its answers are
 * either tallied into one page for the whole text or cut into runs before the conversion. The
 * UTF-8 encoder and decoder work on their own and use none of the defaults.
 */
#include "foundation/Locale.h"

#include "platform/CodePages.h"
#include "platform/Locale.h"

#include <algorithm>
#include <cstring>

namespace qv {

// Rows must stay in strict byte order of the name, so a longer name follows its own prefix
// ("es-ES" before "es-ES-ts"). LanguageIdFromText halves its way through this order, while
// CultureNameOfLanguage scans the codes, which are in no order.
constexpr std::array<TLangStrAndIntCode, 175> CultureNames = {{
    {"af-ZA", 1078}, {"am-ET", 1118}, {"ar-AE", 14337}, {"ar-BH", 15361}, {"ar-DZ", 5121},
    {"ar-EG", 3073}, {"ar-IQ", 2049}, {"ar-JO", 11265}, {"ar-KW", 13313}, {"ar-LB", 12289},
    {"ar-LY", 4097}, {"ar-MA", 6145}, {"ar-OM", 8193}, {"ar-QA", 16385}, {"ar-SA", 1025},
    {"ar-SY", 10241}, {"ar-TN", 7169}, {"ar-YE", 9217}, {"as-IN", 1101}, {"az-AZ-Cyrl", 2092},
    {"az-AZ-Latn", 1068}, {"be-BY", 1059}, {"ber-DZ", 2143}, {"bg-BG", 1026}, {"bn-IN", 1093},
    {"bo-BT", 2129}, {"bo-CN", 1105}, {"ca-AD", 1027}, {"cs-CZ", 1029}, {"cy-GB", 1106},
    {"da-DK", 1030}, {"de-AT", 3079}, {"de-CH", 2055}, {"de-DE", 1031}, {"de-LI", 5127},
    {"de-LU", 4103}, {"div-MV", 1125}, {"el-GR", 1032}, {"en-AU", 3081}, {"en-BZ", 10249},
    {"en-CA", 4105}, {"en-CB", 9225}, {"en-GB", 2057}, {"en-IE", 6153}, {"en-IN", 16393},
    {"en-JA", 8201}, {"en-MY", 17417}, {"en-NZ", 5129}, {"en-PH", 13321}, {"en-SG", 18441},
    {"en-TT", 11273}, {"en-US", 1033}, {"en-ZA", 7177}, {"en-ZW", 12297}, {"es-AR", 11274},
    {"es-BO", 16394}, {"es-CL", 13322}, {"es-CO", 9226}, {"es-CR", 5130}, {"es-DO", 7178},
    {"es-EC", 12298}, {"es-ES", 3082}, {"es-ES-ts", 1034}, {"es-GT", 4106}, {"es-HN", 18442},
    {"es-MX", 2058}, {"es-NI", 19466}, {"es-PA", 6154}, {"es-PE", 10250}, {"es-PR", 20490},
    {"es-PY", 15370}, {"es-SV", 17418}, {"es-UR", 14346}, {"es-US", 21514}, {"es-VE", 8202},
    {"et-EE", 1061}, {"eu-ES", 1069}, {"fa-IR", 1065}, {"fi-FI", 1035}, {"fil-PH", 1124},
    {"fo-FO", 1080}, {"fr-BE", 2060}, {"fr-CA", 3084}, {"fr-CH", 4108}, {"fr-FR", 1036},
    {"fr-LU", 5132}, {"fr-MC", 6156}, {"fy-NL", 1122}, {"ga-IE", 2108}, {"gl-ES", 1110},
    {"gu-IN", 1095}, {"ha-NG-Latn", 1128}, {"he-IL", 1037}, {"hi-IN", 1081}, {"hr-BA", 4122},
    {"hr-HR", 1050}, {"hu-HU", 1038}, {"hy-AM", 1067}, {"id-ID", 1057}, {"ii-CN", 1144},
    {"is-IS", 1039}, {"it-CH", 2064}, {"it-IT", 1040}, {"iu-CA-Cans", 1117}, {"ja-JP", 1041},
    {"ka-GE", 1079}, {"kk-KZ", 1087}, {"km-KH", 1107}, {"kn-IN", 1099}, {"ko-KR", 1042},
    {"kok-IN", 1111}, {"ky-KG", 1088}, {"la-Latn", 1142}, {"lo-LA", 1108}, {"lt-LT", 1063},
    {"lv-LV", 1062}, {"mi-NZ", 1153}, {"mk-MK", 1071}, {"ml-IN", 1100}, {"mn-MN", 1104},
    {"mr-IN", 1102}, {"ms-BN", 2110}, {"ms-MY", 1086}, {"mt-MT", 1082}, {"nb-NO", 1044},
    {"ne-NP", 1121}, {"nl-BE", 2067}, {"nl-NL", 1043}, {"nn-NO", 2068}, {"or-IN", 1096},
    {"pa-IN", 1094}, {"pl-PL", 1045}, {"ps-AF", 1123}, {"pt-BR", 1046}, {"pt-PT", 2070},
    {"quz-BO", 1131}, {"quz-EC", 2155}, {"quz-PE", 3179}, {"ro-RO", 1048}, {"ru-RU", 1049},
    {"sa-IN", 1103}, {"se-SE", 2107}, {"si-LK", 1115}, {"sk-SK", 1051}, {"sl-SI", 1060},
    {"sq-AL", 1052}, {"sr-SP-Cyrl", 3098}, {"sr-SP-Latn", 2074}, {"sv-FI", 2077}, {"sv-SE", 1053},
    {"sw-KE", 1089}, {"syr-SY", 1114}, {"ta-IN", 1097}, {"te-IN", 1098}, {"tg-TJ-Cyrl", 1064},
    {"th-TH", 1054}, {"tk-TM", 1090}, {"tn-ZA", 1074}, {"tr-IN", 2080}, {"tr-TR", 1055},
    {"tt-RU", 1092}, {"ug-CN", 1152}, {"uk-UA", 1058}, {"ur-PK", 1056}, {"uz-UZ-Cyrl", 2115},
    {"uz-UZ-Latn", 1091}, {"vi-VN", 1066}, {"xh-ZA", 1076}, {"yo-NG", 1130}, {"zh-CN", 2052},
    {"zh-HK", 3076}, {"zh-MO", 5124}, {"zh-SG", 4100}, {"zh-TW", 1028}, {"zu-ZA", 1077},
}};

// Holds bare language numbers without the 1024 that LanguageIdFromText adds: "de" is 7 here and
// becomes 1031, the same id as "de-DE" above. Two codes may share a number, as "hr" and "sh" do
// with 26, but the texts must be unique and ascending.
constexpr std::array<TLangStrAndIntCode, 71> LanguageCodes = {{
    {"af", 54}, {"ar", 1}, {"as", 77}, {"az", 44}, {"be", 35}, {"bg", 2}, {"bn", 69}, {"ca", 3},
    {"cs", 5}, {"da", 6}, {"de", 7}, {"el", 8}, {"en", 9}, {"es", 10}, {"et", 37}, {"eu", 45},
    {"fa", 41}, {"fi", 11}, {"fo", 56}, {"fr", 12}, {"gl", 86}, {"gu", 71}, {"he", 13}, {"hi", 57},
    {"hr", 26}, {"hu", 14}, {"hy", 43}, {"id", 33}, {"is", 15}, {"it", 16}, {"ja", 17}, {"ka", 55},
    {"kk", 63}, {"kn", 75}, {"ko", 18}, {"ks", 96}, {"ky", 64}, {"la", 118}, {"lt", 39}, {"lv", 38},
    {"mk", 47}, {"ml", 76}, {"mn", 80}, {"mr", 78}, {"ms", 62}, {"ne", 97}, {"nl", 19}, {"no", 20},
    {"or", 72}, {"pl", 21}, {"pt", 22}, {"ro", 24}, {"ru", 25}, {"sa", 79}, {"sd", 89}, {"sh", 26},
    {"sk", 27}, {"sl", 36}, {"sq", 28}, {"sv", 29}, {"sw", 65}, {"ta", 73}, {"te", 74}, {"th", 30},
    {"tr", 31}, {"tt", 68}, {"uk", 34}, {"ur", 32}, {"uz", 67}, {"vi", 42}, {"zh", 4},
}};

namespace {

// Runs at compile time, so a row added in the wrong place stops the build instead of making some
// lookups miss at run time.
constexpr bool CodeTableSorted(const TLangStrAndIntCode* Table, size_t N) {
    for (size_t I = 1; I < N; ++I) {
        const char* A = Table[I - 1].Text;
        const char* B = Table[I].Text;
        while (*A && *A == *B) ++A, ++B;
        // Equal texts both end on the zero byte and fail the >= test, so duplicates are refused
        // too. A prefix passes, because its zero is below the next character of the longer text.
        // The unsigned comparison matches the order strcmp uses in FindCodeRow.
        if (static_cast<unsigned char>(*A) >= static_cast<unsigned char>(*B)) return false;
    }
    return true;
}
static_assert(CodeTableSorted(CultureNames.data(), CultureNames.size()), "culture names are searched by halving");
static_assert(CodeTableSorted(LanguageCodes.data(), LanguageCodes.size()), "language codes are searched by halving");

// Returns null when the text has no row. The match is exact and minds case, so "DE-de" does not
// find "de-DE".
const TLangStrAndIntCode* FindCodeRow(const TLangStrAndIntCode* First, const TLangStrAndIntCode* Last,
                                      const std::string& Text) {
    auto It = std::lower_bound(First, Last, Text,
                               [](const TLangStrAndIntCode& R, const std::string& T) { return std::strcmp(R.Text, T.c_str()) < 0; });
    // lower_bound gives the first row that is not less than Text, which may be a different name or
    // the end of the table; both have to be ruled out here.
    return (It != Last && Text == It->Text) ? It : nullptr;
}

// One pairing, read from charset to page by CharsetToCodePage and from page to charset by
// KnownCharsetOfCodePage. Both take the first match; since no charset and no page appears twice,
// the order of the rows does not matter.
struct TCharsetCodePage {
    int32_t Charset;
    int32_t CodePage;
};

// OEM and Macintosh fonts convert with the OEM (437) and Mac Roman pages, so that
// their text comes through instead of being read as the user's page.
constexpr TCharsetCodePage CharsetCodePages[] = {
    {ANSI_CHARSET, 1252},        {SYMBOL_CHARSET, 42},         {MAC_CHARSET, 10000},
    {SHIFTJIS_CHARSET, 932},     {HANGEUL_CHARSET, 949},       {JOHAB_CHARSET, 1361},
    {GB2312_CHARSET, 936},       {CHINESEBIG5_CHARSET, 950},   {GREEK_CHARSET, 1253},
    {TURKISH_CHARSET, 1254},     {VIETNAMESE_CHARSET, 1258},   {HEBREW_CHARSET, 1255},
    {ARABIC_CHARSET, 1256},      {BALTIC_CHARSET, 1257},       {RUSSIAN_CHARSET, 1251},
    {THAI_CHARSET, 874},         {EASTEUROPE_CHARSET, 1250},   {OEM_CHARSET, 437},
};

// The character set of a code page, -1 when none is known.
int32_t KnownCharsetOfCodePage(int32_t CodePage) {
    for (const auto& E : CharsetCodePages)
        if (E.CodePage == CodePage) return E.Charset;
    return -1;
}

// Pages 1250 to 1257 give 4 to 11, so 1252 gives 6; a page outside that range gets the same 6 as
// 1252.
int32_t EncodingIdOfCodePage(int32_t CodePage) {
    return (CodePage >= 1250 && CodePage <= 1257) ? CodePage - 1246 : 6;
}

// A page we can convert with: the given one, else DefaultCodePage, else 1252.
int32_t ConvertibleCodePage(int32_t CodePage) {
    // The default is tested as well, because it comes from the system and the converter may not
    // support it.
    if (IsCodePageSupported(CodePage)) return CodePage;
    if (IsCodePageSupported(DefaultCodePage)) return DefaultCodePage;
    return 1252;
}

bool CpInRange(char16_t C, char16_t Low, char16_t High) { return C >= Low && C <= High; }

// Lists the single code points that lie outside the two ranges tested at the end; CodePageForChar
// sends whatever matches here to page 1256.
bool IsArabicLetterOf1256(char16_t C) {
    switch (C) {
    case 0x060C: case 0x061B: case 0x061F: case 0x0679: case 0x067E: case 0x0686: case 0x0688:
    case 0x0691: case 0x0698: case 0x06A9: case 0x06AF: case 0x06BA: case 0x06BE: case 0x06C1:
    case 0x06CC: case 0x06D2:
        return true;
    default:
        return CpInRange(C, 0x0621, 0x063A) || CpInRange(C, 0x0640, 0x0652);
    }
}

// One byte per code unit in the page; "?" where the page has no byte for it.
void ConvertOneBytePerUnit(const char16_t* Text, char* Target, int Length, int32_t CodePage) {
    // If the conversion as a whole fails, the target is filled with "?" so that the caller never
    // reads bytes left from before. A length of zero or less leaves Target untouched.
    if (Length > 0 && !WideToSingleBytePerUnit(ConvertibleCodePage(CodePage), Text, Target, Length))
        std::fill(Target, Target + Length, '?');
}

} // namespace

// ---------------------------------------------------------------------------

int32_t DefaultCodePage = GetACP();
int32_t DefaultCharset = LanguageCharset(GetUserDefaultLangID(), true);
// Statics of one file are initialised in the order of their definitions, so this one has to stay
// below DefaultCodePage, from which it is derived.
int32_t DefaultEncodingId = EncodingIdOfCodePage(DefaultCodePage);
// When true, CodePageForChar gives 0x96, 0x97 and 0xA0 the caller's default instead of 1252, so
// these characters no longer pull a text towards the Western page.
bool NeutralSpecialChars = false;

// Reads the system settings again and replaces all three defaults together, so that page, charset
// and encoding id keep describing the same system. NeutralSpecialChars is left as it is.
void InitLocaleDefaults() {
    DefaultCodePage = GetACP();
    DefaultCharset = LanguageCharset(GetUserDefaultLangID(), true);
    DefaultEncodingId = EncodingIdOfCodePage(DefaultCodePage);
}

int32_t GetLocaleCodePage(uint32_t LangId) { return LocaleAnsiCodePage(LangId); }

// The charset comes from the language's ANSI page, and a page missing from the table counts as
// ANSI_CHARSET. With FallBack, an ANSI result gives way to the charset of the system page: English
// on a system with page 1251 yields RUSSIAN_CHARSET. It asks GetACP directly, so it does not
// depend on DefaultCodePage being set.
int32_t LanguageCharset(uint32_t LangId, bool FallBack) {
    int32_t Charset = KnownCharsetOfCodePage(GetLocaleCodePage(LangId));
    if (Charset < 0) Charset = ANSI_CHARSET;
    if (Charset == ANSI_CHARSET && FallBack) {
        int32_t System = KnownCharsetOfCodePage(GetACP());
        if (System >= 0) Charset = System;
    }
    return Charset;
}

AnsiString GetLanguageDisplayName(uint32_t LangId) {
    WideString Name = LanguageDisplayNameW(LangId);
    return Name.empty() ? AnsiString() : WideToCodePage(Name, DefaultCodePage);
}

// Accepts a decimal id ("1031"), a culture name ("de-DE") or a bare language code ("de"); all
// three of these give 1031. Zero means that the text was not understood.
int32_t LanguageIdFromText(const AnsiString& Text) {
    if (Text.empty()) return 0;
    // A leading digit commits the text to being a number: "12a" gives 0 and is not tried as a
    // name.
    if (Text[0] >= '0' && Text[0] <= '9') {
        int64_t Value = 0;
        for (char C : Text) {
            if (C < '0' || C > '9') return 0;
            Value = Value * 10 + (C - '0');
            // Tested after every digit, so Value is at most INT32_MAX before the next
            // multiplication by ten and the 64-bit sum cannot overflow, however long the text is.
            if (Value > INT32_MAX) return 0;
        }
        return int32_t(Value);
    }
    std::string Code = Text;
    size_t Dash = Text.find('-', 1);
    if (Dash != std::string::npos) {
        if (const auto* R = FindCodeRow(CultureNames.data(), CultureNames.data() + CultureNames.size(), Text))
            return R->Code;
        // An unknown region still keeps its language: "de-XX" is not in the culture table, is cut
        // to "de" and ends as 7 + 1024 = 1031.
        Code = Text.substr(0, Dash);
    }
    // Adding 1024 (0x400) marks the language's default variant. That is not always the variant one
    // might expect: "zh" gives 4 + 1024 = 1028, which is "zh-TW" in the culture table.
    if (const auto* R = FindCodeRow(LanguageCodes.data(), LanguageCodes.data() + LanguageCodes.size(), Code))
        return R->Code + 1024;
    return 0;
}

// An id without a row is returned as decimal digits, which LanguageIdFromText can read back as
// long as the value fits into an int32_t.
AnsiString CultureNameOfLanguage(uint32_t LangId) {
    for (const auto& R : CultureNames)
        if (uint32_t(R.Code) == LangId) return R.Text;
    return std::to_string(LangId);
}

// A charset without a row, such as DEFAULT_CHARSET, means the default page.
int32_t CharsetToCodePage(int32_t Charset) {
    for (const auto& E : CharsetCodePages)
        if (E.Charset == Charset) return E.CodePage;
    return DefaultCodePage;
}

// Unlike KnownCharsetOfCodePage this never reports a miss: a page without a charset, such as
// UTF-8, gets DefaultCharset.
int32_t CodePageToCharset(int32_t CodePage) {
    int32_t Charset = KnownCharsetOfCodePage(CodePage);
    return Charset >= 0 ? Charset : DefaultCharset;
}

// Picks the page for one UTF-16 unit through a cascade in which the first match wins, so moving a
// test changes results. Examples: 0x0141 gives 1250, 0x0416 gives 1251, and 0x4E2D matches nothing
// and gives Default. Callers that must tell "no page" from a real one pass a negative Default.
int32_t CodePageForChar(char16_t C, int32_t Default) {
    if (C == 0x0096 || C == 0x0097 || C == 0x00A0) return NeutralSpecialChars ? Default : 1252;
    if (C < 0x0100) return 1252;
    switch (C) {
    case 0x0178: case 0x017D: case 0x017E: case 0x0189: case 0x0191: case 0x0192: case 0x02C6:
    case 0x02C9: case 0x02CA: case 0x02DA: case 0x02DC: case 0x0301: case 0x0304: case 0x0305:
    case 0x0308: case 0x030A: case 0x0327: case 0x2018: case 0x2019: case 0x201C: case 0x201D:
    case 0x201E: case 0x2026: case 0x20AC:
        return 1252;
    default: break;
    }
    // Everything below 0x0100 has already returned, so this block covers 0x0100 to 0x0113 and
    // settles each of them.
    if (C <= 0x0113) {
        if (C == 0x0100 || C == 0x0101 || C == 0x0112 || C == 0x0113) return 1257;
        if (CpInRange(C, 0x0108, 0x010B)) return Default;
        if (C == 0x0110) return 1252;
        return 1250;
    }
    switch (C) {
    case 0x0116: case 0x0117: case 0x0122: case 0x0123: case 0x012A: case 0x012B: case 0x012E:
    case 0x012F: case 0x0136: case 0x0137: case 0x013B: case 0x013C: case 0x0172: case 0x0173:
        return 1257;
    case 0x0139: case 0x013A: case 0x013D: case 0x013E: case 0x02BB: case 0x02C7: case 0x02D8:
    case 0x02D9: case 0x02DB: case 0x02DD: case 0x0306: case 0x0307: case 0x030C:
        return 1250;
    case 0x011E: case 0x011F: case 0x0130: case 0x0131: case 0x0303: case 0x030E:
        return 1254;
    default: break;
    }
    if (CpInRange(C, 0x0118, 0x011B) || CpInRange(C, 0x0141, 0x0144) || CpInRange(C, 0x016E, 0x0171) ||
        CpInRange(C, 0x0179, 0x017C))
        return 1250;
    // The range mixes several pages: the exceptions are listed and the rest, such as 0x0150 or
    // 0x0158, belongs to 1250. Default is returned here for letters that get none of these pages.
    if (CpInRange(C, 0x0145, 0x016B)) {
        switch (C) {
        case 0x0145: case 0x0146: case 0x014C: case 0x014D: case 0x0156: case 0x0157: case 0x016A: case 0x016B:
            return 1257;
        case 0x0149: case 0x014A: case 0x014B: case 0x014E: case 0x014F: case 0x015C: case 0x015D:
        case 0x0166: case 0x0167: case 0x0168: case 0x0169:
            return Default;
        case 0x0152: case 0x0153: case 0x0160: case 0x0161:
            return 1252;
        default:
            return 1250;
        }
    }
    if (C == 0x030D || CpInRange(C, 0x0384, 0x0386) || CpInRange(C, 0x0388, 0x038A) || C == 0x038C ||
        CpInRange(C, 0x038E, 0x03CE))
        return 1253;
    if (CpInRange(C, 0x0401, 0x040C) || CpInRange(C, 0x040E, 0x044F) || CpInRange(C, 0x0451, 0x045C) || C == 0x045E ||
        C == 0x045F || C == 0x0490 || C == 0x0491)
        return 1251;
    if (CpInRange(C, 0x05B0, 0x05C3) || CpInRange(C, 0x05D0, 0x05EA) || CpInRange(C, 0x05F0, 0x05F4)) return 1255;
    if (IsArabicLetterOf1256(C)) return 1256;
    return Default;
}

// Finds the page that most characters need, with 1252 as the last resort: it wins only when no
// other page was counted. Six Cyrillic letters among forty Latin ones give 1251 and a Count of 6,
// since choosing 1252 would lose the Cyrillic. Text that is empty or has no countable character
// gives Default and a Count of 0.
int32_t DominantCodePage(const char16_t* Text, int Length, int32_t Default, int* Count) {
    std::array<int, 2049> Counts{};
    for (int I = 0; I < Length; ++I) {
        if (Text[I] <= 126) {
            ++Counts[1252];
            continue;
        }
        // The negative marker stands for "no page" and fails the range test below, so such
        // characters have no vote.
        int32_t Page = CodePageForChar(Text[I], int32_t(0x80000000));
        if (Page >= 0 && Page <= 2048) ++Counts[size_t(Page)];
    }
    int32_t Best = -1;
    // The strict > keeps the earlier page on a tie, so the lower page number wins.
    for (int32_t Page = 0; Page <= 2048; ++Page)
        if (Page != 1252 && Counts[size_t(Page)] > 0 && (Best < 0 || Counts[size_t(Page)] > Counts[size_t(Best)])) Best = Page;
    if (Best < 0 && Counts[1252] > 0) Best = 1252;
    if (Count) *Count = Best >= 0 ? Counts[size_t(Best)] : 0;
    return Best >= 0 ? Best : Default;
}

// Converts the whole text with one page and returns that page, which the caller needs to read the
// bytes back. Characters the page lacks become "?"; WideToCodePageRuns avoids much of that by
// switching pages. Target needs room for Length bytes.
int32_t WideToAnsiAuto(const char16_t* Text, char* Target, int Length) {
    int32_t Page = DominantCodePage(Text, Length, DefaultCodePage);
    ConvertOneBytePerUnit(Text, Target, Length, Page);
    return Page;
}

void WideToCodePageRuns(const char16_t* Text, char* Target, int Length, std::vector<int32_t>& Pages,
                        std::vector<int32_t>& Ends) {
    Pages.clear();
    Ends.clear();
    if (Length <= 0) return;
    constexpr int32_t NoPage = int32_t(0x80000000);
    int Start = 0;
    int32_t RunPage = CodePageForChar(Text[0], NoPage);
    for (int I = 1; I <= Length; ++I) {
        int32_t Page = I < Length ? CodePageForChar(Text[I], NoPage) : RunPage;
        if (I < Length && Page == RunPage) continue;
        ConvertOneBytePerUnit(Text + Start, Target + Start, I - Start, RunPage == NoPage ? DefaultCodePage : RunPage);
        // A run without a page is converted with DefaultCodePage but recorded as the negative
        // NoPage, so the caller must expect that value and can tell such a run from one that
        // really has the default page.
        Pages.push_back(RunPage);
        Ends.push_back(I);
        Start = I;
        RunPage = Page;
    }
}

// UTF-8 is handled before ConvertibleCodePage can replace the page, and always reports nothing as
// unmapped. For other pages an unsupported number silently becomes the default page or 1252.
AnsiString WideToCodePage(const WideString& Text, int32_t CodePage, bool* Unmapped) {
    if (CodePage == CP_UTF8) {
        if (Unmapped) *Unmapped = false;
        return WideToUtf8(Text);
    }
    std::string Out;
    WideToMultiByte(ConvertibleCodePage(CodePage), Text, Out, Unmapped);
    return Out;
}

WideString CodePageToWide(const AnsiString& Text, int32_t CodePage) {
    if (CodePage == CP_UTF8) return Utf8ToWide(Text);
    std::u16string Out;
    MultiByteToWide(ConvertibleCodePage(CodePage), Text, Out);
    return Out;
}

// Writes whole characters only and returns the number of bytes written, without adding a
// terminating zero. A return value alone does not tell whether the text was cut short.
int Utf16ToUtf8Buffer(const char16_t* Source, int SourceLength, char* Target, int TargetSize) {
    int Written = 0;
    for (int I = 0; I < SourceLength; ++I) {
        uint32_t C = Source[I];
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < SourceLength && Source[I + 1] >= 0xDC00 && Source[I + 1] <= 0xDFFF) {
            C = 0x10000 + ((C - 0xD800) << 10) + (uint32_t(Source[I + 1]) - 0xDC00);
            ++I;
        } else if (C >= 0xD800 && C <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form and is written as the
            // replacement character U+FFFD, which takes three bytes.
            C = 0xFFFD;
        }
        char Bytes[4];
        int N;
        if (C < 0x80) {
            Bytes[0] = char(C);
            N = 1;
        } else if (C < 0x800) {
            Bytes[0] = char(0xC0 | (C >> 6));
            Bytes[1] = char(0x80 | (C & 0x3F));
            N = 2;
        } else if (C < 0x10000) {
            Bytes[0] = char(0xE0 | (C >> 12));
            Bytes[1] = char(0x80 | ((C >> 6) & 0x3F));
            Bytes[2] = char(0x80 | (C & 0x3F));
            N = 3;
        } else {
            Bytes[0] = char(0xF0 | (C >> 18));
            Bytes[1] = char(0x80 | ((C >> 12) & 0x3F));
            Bytes[2] = char(0x80 | ((C >> 6) & 0x3F));
            Bytes[3] = char(0x80 | (C & 0x3F));
            N = 4;
        }
        // Stops instead of skipping the character, so the output is an unbroken beginning of the
        // text and never ends inside a sequence.
        if (Written + N > TargetSize) break;
        std::memcpy(Target + Written, Bytes, size_t(N));
        Written += N;
    }
    return Written;
}

AnsiString WideToUtf8(const WideString& Text) {
    // Four bytes per unit are more than enough, since a single unit takes at most three and a pair
    // takes four for two units. The buffer can therefore not cut the text short, and resize then
    // trims it to what was written.
    std::string Out(Text.size() * 4, '\0');
    Out.resize(size_t(Utf16ToUtf8Buffer(Text.data(), int(Text.size()), Out.data(), int(Out.size()))));
    return Out;
}

// Decodes one character; Left must be at least 1, because the first byte is read unchecked. Length
// is never 0, so a caller that advances by it always moves on. On a broken sequence it covers the
// bytes accepted so far but not the offending one: E2 82 41 returns Utf8Broken with Length 2, and
// the 41 is then decoded as "A".
uint32_t DecodeUtf8Char(const uint8_t* Bytes, size_t Left, int& Length) {
    Length = 1;
    const uint8_t B = Bytes[0];
    if (B < 0x80) return B;
    // The length of the sequence and the allowed range of its second byte
    // (which rules out overlong forms, surrogates and values above U+10FFFF).
    int Need = 0;
    uint8_t Low = 0x80, High = 0xBF;
    if (B >= 0xC2 && B <= 0xDF) Need = 2;
    else if (B >= 0xE0 && B <= 0xEF) {
        Need = 3;
        if (B == 0xE0) Low = 0xA0;
        if (B == 0xED) High = 0x9F;
    } else if (B >= 0xF0 && B <= 0xF4) {
        Need = 4;
        if (B == 0xF0) Low = 0x90;
        if (B == 0xF4) High = 0x8F;
    }
    // Reached for bytes that cannot start a character: 80 to C1 and F5 to FF. Each is consumed
    // alone.
    if (Need == 0) return Utf8Broken;
    // Keeps the payload bits of the first byte: five, four or three for sequences of two, three or
    // four bytes. For E2 82 AC, C goes from 0x2 to 0x82 and then to 0x20AC.
    uint32_t C = B & (0xFF >> (Need + 1));
    while (Length < Need) {
        if (size_t(Length) >= Left) return Utf8Broken;
        const uint8_t Next = Bytes[Length];
        // Low and High narrow the second byte only; later ones may be anything from 80 to BF.
        if (Next < (Length == 1 ? Low : 0x80) || Next > (Length == 1 ? High : 0xBF)) return Utf8Broken;
        C = (C << 6) | (Next & 0x3F);
        ++Length;
    }
    return C;
}

// Never fails: each broken sequence becomes one Replacement and decoding goes on behind it.
WideString Utf8ToWide(const AnsiString& Text, char16_t Replacement) {
    std::u16string Out;
    // One unit per byte is an upper bound, as even a four-byte sequence gives only two units.
    Out.reserve(Text.size());
    const auto* P = reinterpret_cast<const uint8_t*>(Text.data());
    size_t N = Text.size();
    // The text ends at its first zero byte, and anything behind it is dropped. WideToUtf8 does not
    // stop at zeros, so text with an embedded zero does not survive a round trip.
    if (const void* Zero = std::memchr(P, 0, N)) N = size_t(static_cast<const uint8_t*>(Zero) - P);
    for (size_t I = 0; I < N;) {
        int Length = 0;
        uint32_t C = DecodeUtf8Char(P + I, N - I, Length);
        I += size_t(Length);
        // Tested before the code point range, so that the error marker is never split into
        // surrogates.
        if (C == Utf8Broken) {
            Out.push_back(Replacement);
        } else if (C >= 0x10000) {
            // Reverses the joining in Utf16ToUtf8Buffer: 0x1F600 leaves 0xF600, whose upper bits
            // give D83D and whose lower ten bits give DE00.
            C -= 0x10000;
            Out.push_back(char16_t(0xD800 + (C >> 10)));
            Out.push_back(char16_t(0xDC00 + (C & 0x3FF)));
        } else {
            Out.push_back(char16_t(C));
        }
    }
    return Out;
}

// Translates byte by byte through a table that is built once, on the first call. Each byte is read
// before its own position is written, so Source and Target may be the same buffer.
void MacRomanToAnsiBytes(const uint8_t* Source, uint8_t* Target, int N) {
    static const std::array<uint8_t, 256> Map = [] {
        static const uint8_t Pairs[][2] = {
            {128, 196}, {129, 197}, {130, 199}, {131, 201}, {132, 209}, {133, 214}, {134, 220}, {135, 225},
            {136, 224}, {137, 226}, {138, 228}, {139, 227}, {140, 229}, {141, 231}, {142, 233}, {143, 232},
            {144, 234}, {145, 235}, {146, 237}, {147, 236}, {148, 238}, {149, 239}, {150, 241}, {151, 243},
            {152, 242}, {153, 244}, {154, 246}, {155, 245}, {156, 250}, {157, 249}, {158, 251}, {159, 252},
            {161, 176}, {164, 167}, {166, 182}, {167, 223}, {168, 174}, {171, 180}, {172, 168}, {174, 198},
            {175, 216}, {180, 165}, {187, 170}, {188, 186}, {190, 230}, {191, 248}, {192, 191}, {193, 161},
            {194, 172}, {199, 171}, {200, 187}, {202, 160}, {203, 192}, {204, 195}, {205, 213}, {214, 247},
            // 219 is the euro sign, as Mac Roman has had it since 1998 (the
            // currency sign before).
            {216, 255}, {219, 128}, {225, 183}, {229, 194}, {230, 202}, {231, 193}, {232, 203}, {233, 200},
            {234, 205}, {235, 206}, {236, 207}, {237, 204}, {238, 211}, {239, 212}, {241, 210}, {242, 218},
            {243, 219}, {244, 217}, {248, 175}, {252, 184},
            // Letters and punctuation the ANSI page holds below 0xA0: left as
            // they were, a curly quote would read as a capital O with a grave.
            {160, 134}, {165, 149}, {170, 153}, {196, 131}, {201, 133}, {206, 140}, {207, 156}, {208, 150},
            {209, 151}, {210, 147}, {211, 148}, {212, 145}, {213, 146}, {217, 159}, {220, 139}, {221, 155},
            {224, 135}, {226, 130}, {227, 132}, {228, 137}, {246, 136}, {247, 152},
        };
        std::array<uint8_t, 256> M{};
        // Starts with every byte mapped to itself, so the pairs need to list only the differences;
        // 0 to 127 and unlisted bytes such as 169 pass through unchanged, while 210 becomes 147.
        for (int I = 0; I < 256; ++I) M[size_t(I)] = uint8_t(I);
        for (const auto& P : Pairs) M[P[0]] = P[1];
        return M;
    }();
    for (int I = 0; I < N; ++I) Target[I] = Map[Source[I]];
}

} // namespace qv
