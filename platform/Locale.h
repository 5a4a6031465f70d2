#pragma once
// The user's locale as the program sees it: the Windows language id of the user's
// default language, the decimal separator, and case mapping in a language.
#include <cstdint>
#include <string>

namespace qv {

// Windows language id (LCID language part) of the user's default language, worked
// out from LC_ALL, LC_MESSAGES or LANG; 1033 (US English) when none is set.
uint16_t GetUserDefaultLangID();
// Overrides the answer (tests, and a later language choice of the user).
void SetUserDefaultLangID(uint16_t LangId);

inline uint16_t PrimaryLangId(uint32_t LangId) { return uint16_t(LangId & 0x3FF); }

// The locale's decimal separator; "." when the locale gives none.
char LocaleDecimalSeparator();

// Code page 1252 bytes to UTF-16 and back; characters 1252 has no byte for become "?".
std::u16string Cp1252ToWide(const std::string& Text);
std::string WideToCp1252(const std::u16string& Text);

// Upper-cases UTF-16 text by the rules of the language (Turkish dotted i, German
// sharp s staying one character where the length must not change).
std::u16string UpperCaseInLanguage(const std::u16string& Text, uint16_t LangId);

} // namespace qv
