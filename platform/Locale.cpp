#include "platform/Locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace qv {

namespace {

struct TLangCode {
    const char* Code;
    uint16_t LangId;
};

// The usual language of each two-letter code; a region in the locale name picks
// the variant where it matters.
constexpr TLangCode LangCodes[] = {
    {"ar", 0x0401}, {"bg", 0x0402}, {"ca", 0x0403}, {"zh", 0x0804}, {"cs", 0x0405},
    {"da", 0x0406}, {"de", 0x0407}, {"el", 0x0408}, {"en", 0x0409}, {"es", 0x0C0A},
    {"fi", 0x040B}, {"fr", 0x040C}, {"he", 0x040D}, {"hu", 0x040E}, {"is", 0x040F},
    {"it", 0x0410}, {"ja", 0x0411}, {"ko", 0x0412}, {"nl", 0x0413}, {"nb", 0x0414},
    {"no", 0x0414}, {"pl", 0x0415}, {"pt", 0x0816}, {"ro", 0x0418}, {"ru", 0x0419},
    {"hr", 0x041A}, {"sk", 0x041B}, {"sq", 0x041C}, {"sv", 0x041D}, {"th", 0x041E},
    {"tr", 0x041F}, {"uk", 0x0422}, {"be", 0x0423}, {"sl", 0x0424}, {"et", 0x0425},
    {"lv", 0x0426}, {"lt", 0x0427}, {"vi", 0x042A}, {"eu", 0x042D}, {"sr", 0x0C1A},
};

std::optional<uint16_t> LangOverride;

uint16_t LangIdFromLocaleName(const char* Name) {
    if (!Name || !*Name || std::strcmp(Name, "C") == 0 || std::strcmp(Name, "POSIX") == 0) return 1033;
    std::string S(Name);
    std::string Lang = S.substr(0, S.find_first_of("_.@"));
    std::string Region;
    if (auto U = S.find('_'); U != std::string::npos) Region = S.substr(U + 1, 2);
    if (Lang == "en" && Region == "GB") return 0x0809;
    if (Lang == "pt" && Region == "BR") return 0x0416;
    if (Lang == "zh" && (Region == "TW" || Region == "HK")) return 0x0404;
    for (const auto& L : LangCodes)
        if (Lang == L.Code) return L.LangId;
    return 1033;
}

UConverter* Converter1252() {
    static UConverter* Conv = [] {
        UErrorCode Err = U_ZERO_ERROR;
        UConverter* C = ucnv_open("windows-1252", &Err);
        return U_SUCCESS(Err) ? C : nullptr;
    }();
    return Conv;
}

} // namespace

uint16_t GetUserDefaultLangID() {
    if (LangOverride) return *LangOverride;
    for (const char* Var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* V = std::getenv(Var);
        if (V && *V) return LangIdFromLocaleName(V);
    }
    return 1033;
}

void SetUserDefaultLangID(uint16_t LangId) { LangOverride = LangId; }

char LocaleDecimalSeparator() {
    const lconv* L = std::localeconv();
    if (L && L->decimal_point && L->decimal_point[0]) return L->decimal_point[0];
    return '.';
}

std::u16string Cp1252ToWide(const std::string& Text) {
    std::u16string Out(Text.size(), u'\0');
    UErrorCode Err = U_ZERO_ERROR;
    UConverter* C = Converter1252();
    if (!C) {
        for (size_t I = 0; I < Text.size(); ++I) Out[I] = char16_t(uint8_t(Text[I]));
        return Out;
    }
    int32_t N = ucnv_toUChars(C, reinterpret_cast<UChar*>(Out.data()), int32_t(Out.size() + 1), Text.data(),
                              int32_t(Text.size()), &Err);
    if (U_FAILURE(Err) && Err != U_STRING_NOT_TERMINATED_WARNING) N = 0;
    Out.resize(size_t(N));
    return Out;
}

std::string WideToCp1252(const std::u16string& Text) {
    UConverter* C = Converter1252();
    std::string Out(Text.size() * 2 + 1, '\0');
    if (!C) {
        for (size_t I = 0; I < Text.size(); ++I) Out[I] = Text[I] < 256 ? char(Text[I]) : '?';
        Out.resize(Text.size());
        return Out;
    }
    UErrorCode Err = U_ZERO_ERROR;
    int32_t N = ucnv_fromUChars(C, Out.data(), int32_t(Out.size()), reinterpret_cast<const UChar*>(Text.data()),
                                int32_t(Text.size()), &Err);
    if (U_FAILURE(Err)) N = 0;
    Out.resize(size_t(N));
    return Out;
}

std::u16string UpperCaseInLanguage(const std::u16string& Text, uint16_t LangId) {
    const char* Locale = "";
    switch (PrimaryLangId(LangId)) {
    case 0x1F: Locale = "tr"; break;
    case 0x2C: Locale = "az"; break;
    case 0x26: Locale = "lt"; break;
    default: break;
    }
    // Character by character, so the length never changes (ß stays ß, as the
    // Windows mapping keeps it), with the language's special cases on top.
    std::u16string Out(Text);
    for (auto& C : Out) {
        if (Locale[0] == 't' || Locale[0] == 'a') {
            if (C == u'i') { C = u'\u0130'; continue; }
        }
        UChar32 U = u_toupper(C);
        if (U <= 0xFFFF) C = char16_t(U);
    }
    return Out;
}

} // namespace qv
