#pragma once
// The user's locale as the program sees it, and the locale services that Windows
// programs take from the system: Windows language ids and what they stand for
// (ICU locale, ANSI code page, display name), locale settings, date and time
// pictures, case mapping, string comparison and character classes. Everything
// is answered from ICU and from our own table of Windows language ids.
#include <cstdint>
#include <string>

namespace qv {

// ---------------------------------------------------------------------------
// Language ids

// Windows language id (LCID language part) of the user's default language, worked
// out from LC_ALL, LC_MESSAGES or LANG; 1033 (US English) when none is set.
uint16_t GetUserDefaultLangID();
// Overrides the answer (tests, and a later language choice of the user).
void SetUserDefaultLangID(uint16_t LangId);

inline uint16_t PrimaryLangId(uint32_t LangId) { return uint16_t(LangId & 0x3FF); }
inline uint16_t SubLangId(uint32_t LangId) { return uint16_t((LangId & 0xFFFF) >> 10); }
inline uint16_t MakeLangId(uint16_t Primary, uint16_t Sub) { return uint16_t((Sub << 10) | Primary); }

// 0x400: "the user's default locale" where a language id is expected.
constexpr uint32_t LOCALE_USER_DEFAULT = 0x0400;

// True when the language id is one our locale table knows.
bool IsKnownLanguage(uint32_t LangId);
// The ICU locale name of a language id ("de_DE", "sr_Latn_RS"); empty when unknown.
// The user-default id 0x400 and 0 stand for the user's language.
std::string IcuLocaleOfLanguage(uint32_t LangId);
// The default ANSI code page of the language; 0 when it is unknown or the
// language is written only in Unicode (Hindi, Georgian, ...).
int LocaleAnsiCodePage(uint32_t LangId);
// Stand-in for the system ANSI code page: that of the user's language, or 1252
// when the user's language has none.
int GetACP();
// The language's name in English, as a language list shows it ("German
// (Germany)"); empty when the id is unknown.
std::u16string LanguageDisplayNameW(uint32_t LangId);

// ---------------------------------------------------------------------------
// Locale settings (the Windows LCTYPE numbers, so stored values keep their meaning)

enum : uint32_t {
    LOCALE_SLANGUAGE = 0x0002,
    LOCALE_SNATIVELANGNAME = 0x0004,
    LOCALE_SLIST = 0x000C,
    LOCALE_IMEASURE = 0x000D,
    LOCALE_SDECIMAL = 0x000E,
    LOCALE_STHOUSAND = 0x000F,
    LOCALE_SDATE = 0x001D,
    LOCALE_STIME = 0x001E,
    LOCALE_SSHORTDATE = 0x001F,
    LOCALE_SLONGDATE = 0x0020,
    LOCALE_S1159 = 0x0028,
    LOCALE_S2359 = 0x0029,
    LOCALE_SDAYNAME1 = 0x002A,          // Monday; 0x30 Sunday
    LOCALE_SABBREVDAYNAME1 = 0x0031,    // Mon; 0x37 Sun
    LOCALE_SMONTHNAME1 = 0x0038,        // January; 0x43 December
    LOCALE_SABBREVMONTHNAME1 = 0x0044,  // Jan; 0x4F Dec
    LOCALE_SISO639LANGNAME = 0x0059,
    LOCALE_SISO3166CTRYNAME = 0x005A,
    LOCALE_SENGLANGUAGE = 0x1001,
    LOCALE_STIMEFORMAT = 0x1003,
    LOCALE_IDEFAULTANSICODEPAGE = 0x1004,
    LOCALE_IFIRSTDAYOFWEEK = 0x100C,    // "0" Monday ... "6" Sunday
};

// One locale setting as text; empty when the language or the setting is unknown.
std::u16string GetLocaleInfoW(uint32_t LangId, uint32_t Setting);

// ---------------------------------------------------------------------------
// Date and time pictures (d dd ddd dddd M MM MMM MMMM y yy yyyy g gg, and
// h hh H HH m mm s ss t tt; text in single quotes, '' for a quote)

struct TSystemTime {
    int Year = 0, Month = 0, Day = 0;       // Month 1-12, Day 1-31
    int DayOfWeek = 0;                      // 0 Sunday ... 6 Saturday
    int Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

// The local time now; local wall-clock time to UTC and back, by the system's
// time-zone rules (false, and the time unchanged, when it cannot be converted).
TSystemTime GetLocalTime();
bool LocalTimeToUtc(TSystemTime& Time);
bool UtcToLocalTime(TSystemTime& Time);

// Formats the date pictures of Picture for the language; letters that are not
// date pictures are copied. False (and nothing written) when the language is
// unknown or the date is not a valid calendar date.
bool GetDateFormatW(uint32_t LangId, const TSystemTime& Time, const std::u16string& Picture, std::u16string& Out);
// The same for the time pictures.
bool GetTimeFormatW(uint32_t LangId, const TSystemTime& Time, const std::u16string& Picture, std::u16string& Out);

// ---------------------------------------------------------------------------
// Text

// The locale's decimal separator; "." when the locale gives none.
char LocaleDecimalSeparator();
// The first character of the locale's time separator; ":" when it gives none.
char LocaleTimeSeparator();

// Code page 1252 bytes to UTF-16 and back; a character 1252 has no byte for
// becomes a look-alike or "?".
std::u16string Cp1252ToWide(const std::string& Text);
std::string WideToCp1252(const std::u16string& Text);

// Upper- and lower-cases UTF-16 text by the rules of the language (Turkish dotted
// i, ...), one code unit for one, so the length never changes (German sharp s
// stays one character, as the Windows mapping keeps it).
std::u16string UpperCaseInLanguage(const std::u16string& Text, uint16_t LangId);
std::u16string LowerCaseInLanguage(const std::u16string& Text, uint16_t LangId);
// The canonical decomposition (NFD): "\u00C9" becomes "E" and the combining acute.
std::u16string DecomposeCanonical(const std::u16string& Text);

// Compares two texts by the sorting rules of the language: below 0, 0 or above 0.
// With IgnoreCase, letters that differ only in case are equal (accents still count).
int CompareStringInLanguage(uint32_t LangId, const std::u16string& A, const std::u16string& B, bool IgnoreCase);

// A sort key of the text: two texts compare (as byte strings) as
// CompareStringInLanguage compares them.
std::string CollationSortKey(uint32_t LangId, const std::u16string& Text, bool IgnoreCase);

// Character classes of UTF-16 code units.
bool IsCharAlphaW(char16_t C);
bool IsCharUpperW(char16_t C);
bool IsCharLowerW(char16_t C);

} // namespace qv
