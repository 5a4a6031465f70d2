/*
 * Turns Windows language ids into ICU locale names, code pages and display names through one
 * sorted table, and does case mapping, comparison, sort keys and primary folding on top of ICU. An
 * id is looked up by FindLocaleRecord; the record's ICU name then opens a collator, which
 * CollatorOf keeps in a mutex-guarded cache and lends to the comparison, sort-key and folding
 * code. The ids 0 and 0x400 are replaced by the user's language, from the override or else the
 * environment, but IsKnownLanguage and LanguageDisplayNameW take the id as it stands. Without a
 * collator, comparison falls back to code-unit order and folding to the identity.
 */
#include "platform/Locale.h"
#include "platform/UnicodeClass.h"
#include "platform/CollationFold.h"

#include "platform/CodePages.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unordered_map>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace qv {

namespace {

// Each Windows language id we know: its ICU locale, its default ANSI code page
// (0: written in Unicode only) and, where ICU's name would read oddly in a
// language list, the name to show. Sorted by id.
struct TLocaleRecord {
    // Primary language in the low 10 bits, sublanguage above them: 0x0807 is primary 7 with
    // sublanguage 2.
    uint16_t LangId;
    // May carry a keyword after '@' that ICU understands; LangIdFromLocaleName passes over such
    // rows.
    const char* IcuName;
    uint16_t AnsiCodePage;
    // Widened byte by byte in LanguageDisplayNameW, so keep it plain ASCII. Null means ICU is
    // asked for the name.
    const char* DisplayName;
};

// The order matters twice: FindLocaleRecord halves the table, and LangIdFromLocaleName takes the
// first row that fits. "uz_UZ" therefore becomes 0x0443 (Latin script), which stands before 0x0843
// (Cyrillic).
constexpr TLocaleRecord LocaleRecords[] = {
    {0x0401, "ar_SA", 1256, nullptr},       {0x0402, "bg_BG", 1251, nullptr},
    {0x0403, "ca_ES", 1252, nullptr},       {0x0404, "zh_Hant_TW", 950, "Chinese (Taiwan)"},
    {0x0405, "cs_CZ", 1250, nullptr},       {0x0406, "da_DK", 1252, nullptr},
    {0x0407, "de_DE", 1252, nullptr},       {0x0408, "el_GR", 1253, nullptr},
    {0x0409, "en_US", 1252, nullptr},       {0x040A, "es_ES@collation=traditional", 1252, "Spanish (Spain, Traditional Sort)"},
    {0x040B, "fi_FI", 1252, nullptr},       {0x040C, "fr_FR", 1252, nullptr},
    {0x040D, "he_IL", 1255, nullptr},       {0x040E, "hu_HU", 1250, nullptr},
    {0x040F, "is_IS", 1252, nullptr},       {0x0410, "it_IT", 1252, nullptr},
    {0x0411, "ja_JP", 932, nullptr},        {0x0412, "ko_KR", 949, nullptr},
    {0x0413, "nl_NL", 1252, nullptr},       {0x0414, "nb_NO", 1252, nullptr},
    {0x0415, "pl_PL", 1250, nullptr},       {0x0416, "pt_BR", 1252, nullptr},
    {0x0417, "rm_CH", 1252, nullptr},       {0x0418, "ro_RO", 1250, nullptr},
    {0x0419, "ru_RU", 1251, nullptr},       {0x041A, "hr_HR", 1250, nullptr},
    {0x041B, "sk_SK", 1250, nullptr},       {0x041C, "sq_AL", 1250, nullptr},
    {0x041D, "sv_SE", 1252, nullptr},       {0x041E, "th_TH", 874, nullptr},
    {0x041F, "tr_TR", 1254, nullptr},       {0x0420, "ur_PK", 1256, nullptr},
    {0x0421, "id_ID", 1252, nullptr},       {0x0422, "uk_UA", 1251, nullptr},
    {0x0423, "be_BY", 1251, nullptr},       {0x0424, "sl_SI", 1250, nullptr},
    {0x0425, "et_EE", 1257, nullptr},       {0x0426, "lv_LV", 1257, nullptr},
    {0x0427, "lt_LT", 1257, nullptr},       {0x0428, "tg_Cyrl_TJ", 1251, nullptr},
    {0x0429, "fa_IR", 1256, nullptr},       {0x042A, "vi_VN", 1258, nullptr},
    {0x042B, "hy_AM", 0, nullptr},          {0x042C, "az_Latn_AZ", 1254, nullptr},
    {0x042D, "eu_ES", 1252, nullptr},       {0x042E, "hsb_DE", 1252, nullptr},
    {0x042F, "mk_MK", 1251, nullptr},       {0x0432, "tn_ZA", 1252, nullptr},
    {0x0434, "xh_ZA", 1252, nullptr},       {0x0435, "zu_ZA", 1252, nullptr},
    {0x0436, "af_ZA", 1252, nullptr},       {0x0437, "ka_GE", 0, nullptr},
    {0x0438, "fo_FO", 1252, nullptr},       {0x0439, "hi_IN", 0, nullptr},
    {0x043A, "mt_MT", 0, nullptr},          {0x043B, "se_NO", 1252, nullptr},
    {0x043E, "ms_MY", 1252, nullptr},       {0x043F, "kk_KZ", 1251, nullptr},
    {0x0440, "ky_KG", 1251, nullptr},       {0x0441, "sw_KE", 1252, nullptr},
    {0x0442, "tk_TM", 1250, nullptr},       {0x0443, "uz_Latn_UZ", 1254, nullptr},
    {0x0444, "tt_RU", 1251, nullptr},       {0x0445, "bn_IN", 0, nullptr},
    {0x0446, "pa_Guru_IN", 0, "Punjabi (India)"}, {0x0447, "gu_IN", 0, nullptr},
    {0x0448, "or_IN", 0, nullptr},          {0x0449, "ta_IN", 0, nullptr},
    {0x044A, "te_IN", 0, nullptr},          {0x044B, "kn_IN", 0, nullptr},
    {0x044C, "ml_IN", 0, nullptr},          {0x044D, "as_IN", 0, nullptr},
    {0x044E, "mr_IN", 0, nullptr},          {0x044F, "sa_IN", 0, nullptr},
    {0x0450, "mn_MN", 1251, nullptr},       {0x0451, "bo_CN", 0, nullptr},
    {0x0452, "cy_GB", 1252, nullptr},       {0x0453, "km_KH", 0, nullptr},
    {0x0454, "lo_LA", 0, nullptr},          {0x0456, "gl_ES", 1252, nullptr},
    {0x0457, "kok_IN", 0, nullptr},         {0x045A, "syr_SY", 0, nullptr},
    {0x045B, "si_LK", 0, nullptr},          {0x045D, "iu_Cans_CA", 0, "Inuktitut (Syllabics, Canada)"},
    {0x045E, "am_ET", 0, nullptr},          {0x0461, "ne_NP", 0, nullptr},
    {0x0462, "fy_NL", 1252, nullptr},       {0x0463, "ps_AF", 0, nullptr},
    {0x0464, "fil_PH", 1252, nullptr},      {0x0465, "dv_MV", 0, nullptr},
    {0x0468, "ha_Latn_NG", 1252, nullptr},  {0x046A, "yo_NG", 1252, nullptr},
    {0x046B, "qu_BO", 1252, nullptr},       {0x046E, "lb_LU", 1252, nullptr},
    {0x0478, "ii_CN", 0, nullptr},          {0x047E, "br_FR", 1252, nullptr},
    {0x0480, "ug_CN", 1256, nullptr},       {0x0481, "mi_NZ", 0, nullptr},
    {0x0482, "oc_FR", 1252, nullptr},       {0x0483, "co_FR", 1252, nullptr},
    {0x0485, "sah_RU", 1251, nullptr},      {0x0487, "rw_RW", 1252, nullptr},
    {0x0488, "wo_SN", 1252, nullptr},       {0x0491, "gd_GB", 1252, nullptr},
    {0x0801, "ar_IQ", 1256, nullptr},       {0x0804, "zh_Hans_CN", 936, "Chinese (PRC)"},
    {0x0807, "de_CH", 1252, nullptr},       {0x0809, "en_GB", 1252, nullptr},
    {0x080A, "es_MX", 1252, nullptr},       {0x080C, "fr_BE", 1252, nullptr},
    {0x0810, "it_CH", 1252, nullptr},       {0x0813, "nl_BE", 1252, nullptr},
    {0x0814, "nn_NO", 1252, nullptr},       {0x0816, "pt_PT", 1252, nullptr},
    {0x0818, "ro_MD", 1250, nullptr},       {0x0819, "ru_MD", 1251, nullptr},
    {0x081A, "sr_Latn_RS", 1250, nullptr},  {0x081D, "sv_FI", 1252, nullptr},
    {0x0820, "ur_IN", 1256, nullptr},       {0x082C, "az_Cyrl_AZ", 1251, nullptr},
    {0x083B, "se_SE", 1252, nullptr},       {0x083C, "ga_IE", 1252, nullptr},
    {0x083E, "ms_BN", 1252, nullptr},       {0x0843, "uz_Cyrl_UZ", 1251, nullptr},
    {0x0845, "bn_BD", 0, nullptr},          {0x0851, "bo_BT", 0, nullptr},
    {0x085D, "iu_Latn_CA", 1252, nullptr},  {0x085F, "tzm_Latn_DZ", 1252, "Tamazight (Latin, Algeria)"},
    {0x086B, "qu_EC", 1252, nullptr},       {0x0C01, "ar_EG", 1256, nullptr},
    {0x0C04, "zh_Hant_HK", 950, "Chinese (Hong Kong S.A.R.)"}, {0x0C07, "de_AT", 1252, nullptr},
    {0x0C09, "en_AU", 1252, nullptr},       {0x0C0A, "es_ES", 1252, nullptr},
    {0x0C0C, "fr_CA", 1252, nullptr},       {0x0C1A, "sr_Cyrl_RS", 1251, nullptr},
    {0x0C3B, "se_FI", 1252, nullptr},       {0x0C6B, "qu_PE", 1252, nullptr},
    {0x1001, "ar_LY", 1256, nullptr},       {0x1004, "zh_Hans_SG", 936, "Chinese (Singapore)"},
    {0x1007, "de_LU", 1252, nullptr},       {0x1009, "en_CA", 1252, nullptr},
    {0x100A, "es_GT", 1252, nullptr},       {0x100C, "fr_CH", 1252, nullptr},
    {0x101A, "hr_BA", 1250, nullptr},       {0x1401, "ar_DZ", 1256, nullptr},
    {0x1404, "zh_Hant_MO", 950, "Chinese (Macao S.A.R.)"}, {0x1407, "de_LI", 1252, nullptr},
    {0x1409, "en_NZ", 1252, nullptr},       {0x140A, "es_CR", 1252, nullptr},
    {0x140C, "fr_LU", 1252, nullptr},       {0x141A, "bs_Latn_BA", 1250, nullptr},
    {0x1801, "ar_MA", 1256, nullptr},       {0x1809, "en_IE", 1252, nullptr},
    {0x180A, "es_PA", 1252, nullptr},       {0x180C, "fr_MC", 1252, nullptr},
    {0x181A, "sr_Latn_BA", 1250, nullptr},  {0x1C01, "ar_TN", 1256, nullptr},
    {0x1C09, "en_ZA", 1252, nullptr},       {0x1C0A, "es_DO", 1252, nullptr},
    {0x1C1A, "sr_Cyrl_BA", 1251, nullptr},  {0x2001, "ar_OM", 1256, nullptr},
    {0x2009, "en_JM", 1252, nullptr},       {0x200A, "es_VE", 1252, nullptr},
    {0x201A, "bs_Cyrl_BA", 1251, nullptr},  {0x2401, "ar_YE", 1256, nullptr},
    {0x2409, "en_029", 1252, nullptr},      {0x240A, "es_CO", 1252, nullptr},
    {0x2801, "ar_SY", 1256, nullptr},       {0x2809, "en_BZ", 1252, nullptr},
    {0x280A, "es_PE", 1252, nullptr},       {0x2C01, "ar_JO", 1256, nullptr},
    {0x2C09, "en_TT", 1252, nullptr},       {0x2C0A, "es_AR", 1252, nullptr},
    {0x3001, "ar_LB", 1256, nullptr},       {0x3009, "en_ZW", 1252, nullptr},
    {0x300A, "es_EC", 1252, nullptr},       {0x3401, "ar_KW", 1256, nullptr},
    {0x3409, "en_PH", 1252, nullptr},       {0x340A, "es_CL", 1252, nullptr},
    {0x3801, "ar_AE", 1256, nullptr},       {0x380A, "es_UY", 1252, nullptr},
    {0x3C01, "ar_BH", 1256, nullptr},       {0x3C0A, "es_PY", 1252, nullptr},
    {0x4001, "ar_QA", 1256, nullptr},       {0x4009, "en_IN", 1252, nullptr},
    {0x400A, "es_BO", 1252, nullptr},       {0x4409, "en_MY", 1252, nullptr},
    {0x440A, "es_SV", 1252, nullptr},       {0x4809, "en_SG", 1252, nullptr},
    {0x480A, "es_HN", 1252, nullptr},       {0x4C0A, "es_NI", 1252, nullptr},
    {0x500A, "es_PR", 1252, nullptr},       {0x540A, "es_US", 1252, nullptr},
};

// Runs at compile time, so a row added out of place stops the build. Equal neighbours fail as
// well, which keeps the ids unique.
constexpr bool LocaleRecordsSorted() {
    for (size_t I = 1; I < std::size(LocaleRecords); ++I)
        if (LocaleRecords[I - 1].LangId >= LocaleRecords[I].LangId) return false;
    return true;
}
static_assert(LocaleRecordsSorted(), "the language table is searched by halving");

// The language chosen for each two-letter code when the locale name gives no
// region we know.
struct TLocaleLangDefault {
    // Compared with the whole language part of a locale name, so a longer code matches no shorter
    // one.
    const char* Code;
    uint16_t LangId;
};
// Searched from the start, so the rows need no sorted order. The row for "es" names 0x0C0A and not
// the traditional-sort id 0x040A, and "no" shares its id with "nb".
constexpr TLocaleLangDefault LocaleLangDefaults[] = {
    {"ar", 0x0401}, {"bg", 0x0402}, {"ca", 0x0403}, {"zh", 0x0804}, {"cs", 0x0405},
    {"da", 0x0406}, {"de", 0x0407}, {"el", 0x0408}, {"en", 0x0409}, {"es", 0x0C0A},
    {"fi", 0x040B}, {"fr", 0x040C}, {"he", 0x040D}, {"hu", 0x040E}, {"is", 0x040F},
    {"it", 0x0410}, {"ja", 0x0411}, {"ko", 0x0412}, {"nl", 0x0413}, {"nb", 0x0414},
    {"no", 0x0414}, {"nn", 0x0814}, {"pl", 0x0415}, {"pt", 0x0816}, {"ro", 0x0418},
    {"ru", 0x0419}, {"hr", 0x041A}, {"sk", 0x041B}, {"sq", 0x041C}, {"sv", 0x041D},
    {"th", 0x041E}, {"tr", 0x041F}, {"uk", 0x0422}, {"be", 0x0423}, {"sl", 0x0424},
    {"et", 0x0425}, {"lv", 0x0426}, {"lt", 0x0427}, {"vi", 0x042A}, {"eu", 0x042D},
    {"sr", 0x0C1A}, {"id", 0x0421}, {"fa", 0x0429}, {"hi", 0x0439}, {"ga", 0x083C},
    {"gl", 0x0456}, {"cy", 0x0452}, {"mk", 0x042F}, {"ms", 0x043E}, {"af", 0x0436},
    {"ka", 0x0437}, {"hy", 0x042B}, {"kk", 0x043F}, {"az", 0x042C}, {"uz", 0x0443},
    {"bs", 0x141A}, {"mt", 0x043A}, {"ur", 0x0420},
};

// Empty until SetUserDefaultLangID is called; from then on it wins over the environment.
std::optional<uint16_t> LangOverride;

// Finds the record with exactly this id, or null. There is no fallback to the primary language,
// and 0 and 0x400 have no record, so callers that accept them must resolve them first.
const TLocaleRecord* FindLocaleRecord(uint32_t LangId) {
    uint16_t Id = uint16_t(LangId);
    // Without this test 0x10407 would be cut to 0x0407 and pass for German.
    if (LangId > 0xFFFF) return nullptr;
    // Gives the first record whose id is not below Id. For 0x0430 that is the row of 0x0432, which
    // is why the id is compared again before it is returned.
    auto It = std::lower_bound(std::begin(LocaleRecords), std::end(LocaleRecords), Id,
                               [](const TLocaleRecord& R, uint16_t V) { return R.LangId < V; });
    return (It != std::end(LocaleRecords) && It->LangId == Id) ? &*It : nullptr;
}

// "de_DE" -> language "de", region "DE"; scripts and keywords are skipped.
void SplitIcuName(const char* Name, std::string& Language, std::string& Region, std::string& Script) {
    std::string S(Name);
    // The keywords go first, so that an underscore inside them cannot be taken for a region.
    if (auto At = S.find('@'); At != std::string::npos) S.resize(At);
    size_t Pos = S.find('_');
    // With no underscore Pos is npos and the whole name becomes the language.
    Language = S.substr(0, Pos);
    // Region and Script may be absent from the name, so old contents of the caller's strings are
    // cleared here.
    Region.clear();
    Script.clear();
    while (Pos != std::string::npos) {
        size_t Next = S.find('_', Pos + 1);
        std::string Part = S.substr(Pos + 1, Next == std::string::npos ? std::string::npos : Next - Pos - 1);
        // Length alone tells the two apart: "zh_Hant_TW" gives script "Hant" and region "TW",
        // while "029" in "en_029" is a region.
        if (Part.size() == 4) Script = Part;
        else Region = Part;
        Pos = Next;
    }
}

// Maps a POSIX locale name to a language id in two passes: language and region against
// LocaleRecords, then the language alone against LocaleLangDefaults. A name that fits neither
// gives 1033.
uint16_t LangIdFromLocaleName(const char* Name) {
    if (!Name || !*Name || std::strcmp(Name, "C") == 0 || std::strcmp(Name, "POSIX") == 0) return 1033;
    std::string S(Name);
    // "de_DE.UTF-8@euro" gives "de"; a name without any of these marks is taken whole.
    std::string Lang = S.substr(0, S.find_first_of("_.@"));
    std::string Region;
    // In "de_DE.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters, "DE",
    // are taken. With no dot or '@' the count becomes huge and substr stops at the end.
    if (auto U = S.find('_'); U != std::string::npos) Region = S.substr(U + 1, S.find_first_of(".@", U) - U - 1);
    bool Latin = S.find("@latin") != std::string::npos;
    if (!Region.empty()) {
        for (const auto& R : LocaleRecords) {
            // Leaves out the traditional Spanish sort at 0x040A, so "es_ES" goes on to 0x0C0A.
            if (std::strchr(R.IcuName, '@')) continue;
            std::string L, G, Sc;
            SplitIcuName(R.IcuName, L, G, Sc);
            // The script is not compared here, because POSIX names such as "zh_TW" don't carry
            // one; that name still finds "zh_Hant_TW".
            if (L != Lang || G != Region) continue;
            // Serbian names its script with "@latin"; elsewhere the table's first
            // script of a country is the usual one.
            if (Lang == "sr" && (Sc == "Latn") != Latin) continue;
            // For "sr_RS" the Latin row 0x081A has been passed over by now and 0x0C1A is returned;
            // "sr_RS@latin" stops at 0x081A.
            return R.LangId;
        }
    }
    // Reached when the region is missing or has no row: "de_BE" ends here as 0x0407. Serbian still
    // heeds "@latin".
    for (const auto& L : LocaleLangDefaults)
        if (Lang == L.Code) return (Lang == "sr" && Latin) ? 0x081A : L.LangId;
    return 1033;
}

// Picks the casing rules by primary language, so 0x042C and 0x082C both give "az". The two case
// functions look just at the first letter, 't' or 'a', to choose the dotted-i rules; a new code
// starting with either letter would switch them on too.
const char* CaseLocaleOf(uint16_t LangId) {
    switch (PrimaryLangId(LangId)) {
    case 0x1F: return "tr";
    case 0x2C: return "az";
    case 0x26: return "lt";
    default: return "";
    }
}

// Collators are made once per language and sensitivity and kept for the run.
struct TCollatorCache {
    // Guards Items, both the lookup and the insertion.
    std::mutex Lock;
    // A null value records that ICU could not open the collator, so the attempt is not repeated.
    std::map<uint32_t, UCollator*> Items;
    // The cache owns the collators. Code that got one from CollatorOf must not close it.
    ~TCollatorCache() {
        for (auto& [Key, C] : Items)
            if (C) ucol_close(C);
    }
};
TCollatorCache Collators;

// Returns a shared collator, or null when ICU has none. Callers must not change its attributes,
// since other callers use the same object; TPrimaryFoldBlocks clones it for that reason.
UCollator* CollatorOf(uint32_t LangId, bool IgnoreCase) {
    std::string Name = IcuLocaleOfLanguage(LangId);
    // Bit 16 holds the sensitivity and the low 16 bits the language: German is 0x00407 with case
    // and 0x10407 without.
    uint32_t Key = (uint32_t(IgnoreCase) << 16) | uint16_t(FindLocaleRecord(LangId) ? LangId : 0);
    std::lock_guard Guard(Collators.Lock);
    auto It = Collators.Items.find(Key);
    if (It != Collators.Items.end()) return It->second;
    UErrorCode Err = U_ZERO_ERROR;
    // An empty name opens ICU's root collation order.
    UCollator* C = ucol_open(Name.empty() ? "" : Name.c_str(), &Err);
    // U_FAILURE is false for warnings, so a collator that ICU opened from a parent or default
    // locale is kept.
    if (U_FAILURE(Err)) C = nullptr;
    // Secondary strength leaves out the tertiary level, where case lives, and still tells accents
    // apart.
    if (C && IgnoreCase) ucol_setStrength(C, UCOL_SECONDARY);
    Collators.Items[Key] = C;
    return C;
}

} // namespace

// ---------------------------------------------------------------------------

uint16_t GetUserDefaultLangID() {
    // Tested first, so a chosen language holds whatever the environment says.
    if (LangOverride) return *LangOverride;
    // The POSIX order of precedence. The first variable that is set and not empty decides, even if
    // its name is unknown and yields 1033; the later ones are then not read.
    for (const char* Var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* V = std::getenv(Var);
        if (V && *V) return LangIdFromLocaleName(V);
    }
    return 1033;
}

// The id is stored without a table lookup. One that has no record gives an empty ICU name, and
// GetACP then answers 1252.
void SetUserDefaultLangID(uint16_t LangId) { LangOverride = LangId; }

// Does not resolve 0 or 0x400, so both answer false.
bool IsKnownLanguage(uint32_t LangId) { return FindLocaleRecord(LangId) != nullptr; }

std::string IcuLocaleOfLanguage(uint32_t LangId) {
    // Resolved before the lookup, since neither value has a record of its own.
    if (LangId == 0 || LangId == LOCALE_USER_DEFAULT) LangId = GetUserDefaultLangID();
    const TLocaleRecord* R = FindLocaleRecord(LangId);
    // The empty string has a meaning for callers: CollatorOf opens the root collation for it, and
    // LfDataOf reports the language as unknown.
    return R ? std::string(R->IcuName) : std::string();
}

int LocaleAnsiCodePage(uint32_t LangId) {
    if (LangId == 0 || LangId == LOCALE_USER_DEFAULT) LangId = GetUserDefaultLangID();
    const TLocaleRecord* R = FindLocaleRecord(LangId);
    return R ? R->AnsiCodePage : 0;
}

int GetACP() {
    // Hindi (0x0439), for example, gives 0 here and so 1252 below.
    int Cp = LocaleAnsiCodePage(GetUserDefaultLangID());
    return Cp ? Cp : 1252;
}

std::u16string LanguageDisplayNameW(uint32_t LangId) {
    const TLocaleRecord* R = FindLocaleRecord(LangId);
    if (!R) return {};
    // The table's own name goes before ICU's.
    if (R->DisplayName) {
        std::u16string Out;
        // The step through uint8_t keeps a byte above 0x7F from being sign-extended into a wrong
        // character.
        for (const char* P = R->DisplayName; *P; ++P) Out.push_back(char16_t(uint8_t(*P)));
        return Out;
    }
    UChar Buffer[256];
    UErrorCode Err = U_ZERO_ERROR;
    int32_t N = uloc_getDisplayName(R->IcuName, "en", Buffer, 256, &Err);
    // A name longer than the buffer sets an overflow error and ends here as an empty string, not
    // as a cut one.
    if (U_FAILURE(Err) || N <= 0) return {};
    // A name of exactly 256 units brings just a warning that it is unterminated; it is cut to 255.
    return std::u16string(reinterpret_cast<const char16_t*>(Buffer), size_t(std::min(N, 255)));
}

char LocaleDecimalSeparator() {
    // Reads the C runtime's current locale, which is "C" until setlocale is called. The language
    // override has no effect on it.
    const lconv* L = std::localeconv();
    if (L && L->decimal_point && L->decimal_point[0]) return L->decimal_point[0];
    return '.';
}

char LocaleTimeSeparator() {
    // The first literal character of the locale's time format ("%H:%M:%S").
    for (const char* F = nl_langinfo(T_FMT); F && *F; ++F) {
        // Skips a conversion such as "%H" as a pair, so its letter is not taken for the separator.
        if (*F == '%') {
            // With a lone '%' at the end the pointer stays, so that the loop's own step lands on
            // the terminator and not beyond it.
            if (F[1]) ++F;
            continue;
        }
        if (*F != ' ') return *F;
    }
    // Reached for formats made up of conversions and blanks, such as "%r".
    return ':';
}

std::u16string Cp1252ToWide(const std::string& Text) {
    std::u16string Out;
    if (MultiByteToWide(1252, Text, Out)) return Out;
    // Used when the conversion reports failure: whatever it left in Out is replaced, and each byte
    // becomes the character of the same number.
    Out.assign(Text.size(), u'\0');
    for (size_t I = 0; I < Text.size(); ++I) Out[I] = char16_t(uint8_t(Text[I]));
    return Out;
}

std::string WideToCp1252(const std::u16string& Text) {
    std::string Out;
    if (WideToMultiByte(1252, Text, Out)) return Out;
    Out.resize(Text.size());
    // Fallback by number: units below 256 keep their value and the rest become '?'. A surrogate
    // pair gives two of them.
    for (size_t I = 0; I < Text.size(); ++I) Out[I] = Text[I] < 256 ? char(Text[I]) : '?';
    return Out;
}

std::u16string UpperCaseInLanguage(const std::u16string& Text, uint16_t LangId) {
    const char* Locale = CaseLocaleOf(LangId);
    // True for "tr" and "az"; "lt" and the empty name take the ordinary path.
    bool DottedI = Locale[0] == 't' || Locale[0] == 'a';
    std::u16string Out(Text);
    for (auto& C : Out) {
        // Turkish and Azeri pair i with the dotted capital, which u_toupper, knowing no language,
        // would turn into plain I.
        if (DottedI && C == u'i') {
            C = u'\u0130';
            continue;
        }
        // The simple mapping gives one character for one, and a surrogate half maps to itself.
        UChar32 U = u_toupper(C);
        // A result beyond 16 bits would need two units, so the character is then left as it was.
        if (U <= 0xFFFF) C = char16_t(U);
    }
    return Out;
}

std::u16string LowerCaseInLanguage(const std::u16string& Text, uint16_t LangId) {
    const char* Locale = CaseLocaleOf(LangId);
    bool DottedI = Locale[0] == 't' || Locale[0] == 'a';
    std::u16string Out(Text);
    for (auto& C : Out) {
        if (DottedI && C == u'I') {
            C = u'\u0131';
            continue;
        }
        // Applies in each language. One plain i is written, not i with a combining dot, so the
        // length holds.
        if (C == u'\u0130') {
            C = u'i';
            continue;
        }
        UChar32 U = u_tolower(C);
        if (U <= 0xFFFF) C = char16_t(U);
    }
    return Out;
}

int CompareStringInLanguage(uint32_t LangId, const std::u16string& A, const std::u16string& B, bool IgnoreCase) {
    UCollator* C = CollatorOf(LangId, IgnoreCase);
    // Orders by the numeric value of the code units; IgnoreCase has no effect on this path.
    if (!C) return A < B ? -1 : (A == B ? 0 : 1);
    // The lengths are passed explicitly, so a zero character inside a text does not end it.
    UCollationResult R = ucol_strcoll(C, reinterpret_cast<const UChar*>(A.data()), int32_t(A.size()),
                                      reinterpret_cast<const UChar*>(B.data()), int32_t(B.size()));
    return R == UCOL_LESS ? -1 : (R == UCOL_EQUAL ? 0 : 1);
}

std::string CollationSortKey(uint32_t LangId, const std::u16string& Text, bool IgnoreCase) {
    UCollator* C = CollatorOf(LangId, IgnoreCase);
    if (!C) {
        std::string Raw;
        for (char16_t U : Text) {
            // High byte first, so that comparing bytes gives code-unit order: U+00FF becomes 00 FF
            // and sorts before U+0100 as 01 00.
            Raw.push_back(char(U >> 8));
            Raw.push_back(char(U & 0xFF));
        }
        return Raw;
    }
    // A first guess at the room needed: 10 characters get 56 bytes.
    std::string Key(Text.size() * 4 + 16, '\0');
    const auto* Source = reinterpret_cast<const UChar*>(Text.data());
    int32_t N = ucol_getSortKey(C, Source, int32_t(Text.size()), reinterpret_cast<uint8_t*>(Key.data()), int32_t(Key.size()));
    // ucol_getSortKey returns the full length even if the buffer was too small, so one retry with
    // that size is enough.
    if (N > int32_t(Key.size())) {
        Key.resize(size_t(N));
        N = ucol_getSortKey(C, Source, int32_t(Text.size()), reinterpret_cast<uint8_t*>(Key.data()), int32_t(Key.size()));
    }
    // The key ends with a zero byte that takes no part in comparisons.
    Key.resize(N > 0 ? size_t(N - 1) : 0);
    return Key;
}

struct TPrimaryFoldBlocks::TState {
    // A private clone at primary strength, owned here. Null if no collator could be had, and then
    // Fill writes the identity.
    UCollator* Collator = nullptr;
    // The collation key of each class met so far and its representative.
    std::unordered_map<std::string, char16_t> First;
};

// The shared collator is cloned because lowering its strength in place would change the results of
// CompareStringInLanguage and CollationSortKey too.
TPrimaryFoldBlocks::TPrimaryFoldBlocks(uint32_t LangId) : State(std::make_unique<TState>()) {
    if (UCollator* Shared = CollatorOf(LangId, false)) {
        UErrorCode Err = U_ZERO_ERROR;
        UCollator* C = ucol_clone(Shared, &Err);
        if (U_FAILURE(Err) || !C) {
            if (C) ucol_close(C);
        } else {
            // At primary strength accents and case don't count, so in most languages e, E and an
            // accented e share one key.
            ucol_setStrength(C, UCOL_PRIMARY);
            State->Collator = C;
        }
    }
    char16_t First[256];
    // The output is thrown away; the call is made to fill State->First. Block 0 thus supplies the
    // representatives first, whichever block is asked for later: "E" (0x45) is met before "e"
    // (0x65) and stands for both.
    Fill(0, First);
}

TPrimaryFoldBlocks::~TPrimaryFoldBlocks() {
    if (State->Collator) ucol_close(State->Collator);
}

// Writes 256 entries to Out, one for each character of the block. State->First grows with each
// call, so outside block 0 the representative of a class can depend on the order in which blocks
// are filled.
void TPrimaryFoldBlocks::Fill(uint32_t Block, char16_t* Out) {
    // Block 3 covers 0x0300 to 0x03FF. The mask keeps the base within 16 bits.
    const uint32_t Base = (Block & 0xFF) << 8;
    // Starts from the identity, so characters skipped below stand for themselves.
    for (uint32_t I = 0; I < 256; ++I) Out[I] = char16_t(Base + I);
    if (!State->Collator) return;
    uint8_t Key[64];
    for (uint32_t I = 0; I < 256; ++I) {
        const uint32_t U = Base + I;
        // Zero and lone surrogate halves are left as themselves and not given to the collator.
        if (U == 0 || (U >= 0xD800 && U <= 0xDFFF)) continue;
        const UChar Unit = UChar(U);
        const int32_t N = ucol_getSortKey(State->Collator, &Unit, 1, Key, int32_t(sizeof(Key)));
        // An ignorable character (an empty key) equals nothing but itself.
        if (N <= 1 || N > int32_t(sizeof(Key))) continue;
        // emplace leaves an existing entry alone, so the first character met with a key stays its
        // representative. N - 1 drops the closing zero byte.
        auto [It, Added] =
            State->First.emplace(std::string(reinterpret_cast<const char*>(Key), size_t(N - 1)), char16_t(U));
        Out[I] = It->second;
    }
}

std::vector<char16_t> BuildPrimaryFoldTable(uint32_t LangId) {
    std::vector<char16_t> Table(65536);
    TPrimaryFoldBlocks Blocks(LangId);
    // Going upward makes the lowest character of a class its representative. Block 0, already met
    // in the constructor, finds its own entries again.
    for (uint32_t B = 0; B < 256; ++B) Blocks.Fill(B, &Table[B << 8]);
    return Table;
}

// These four tests see one code unit, so either half of a surrogate pair answers false.
bool IsCharAlphaW(char16_t C) { return u_isalpha(C); }
bool IsCharAlphaNumericW(char16_t C) { return u_isalnum(C); }
bool IsCharUpperW(char16_t C) { return u_isupper(C); }
bool IsCharLowerW(char16_t C) { return u_islower(C); }

std::u16string DecomposeCanonical(const std::u16string& Text) {
    UErrorCode Status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be closed.
    const UNormalizer2* Nfd = unorm2_getNFDInstance(&Status);
    if (U_FAILURE(Status) || Text.empty()) return Text;
    // One UTF-16 unit decomposes into at most four: U+1F82 becomes alpha and three marks.
    std::u16string Out(Text.size() * 4 + 4, u'\0');
    const int32_t Length = unorm2_normalize(Nfd, reinterpret_cast<const UChar*>(Text.data()), int32_t(Text.size()),
                                            reinterpret_cast<UChar*>(Out.data()), int32_t(Out.size()), &Status);
    // On failure the caller gets the text undecomposed, not an empty one.
    if (U_FAILURE(Status)) return Text;
    Out.resize(size_t(Length));
    return Out;
}

} // namespace qv
