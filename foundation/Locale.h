#pragma once
// Text conversion between the program's 8-bit paragraph text (Windows code pages,
// run by run) and UTF-16 / UTF-8; which code page a character or a text needs;
// GDI character sets and their code pages; language ids, their names and their
// culture names ("de-DE").
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// ---------------------------------------------------------------------------
// Language ids and culture names

struct TLangStrAndIntCode {
    const char* Text;
    int32_t Code;
};

// Culture names with their Windows language ids, in exact byte order of the name.
extern const std::array<TLangStrAndIntCode, 175> CultureNames;
// Two-letter language codes with their Windows primary language numbers, sorted.
extern const std::array<TLangStrAndIntCode, 71> LanguageCodes;

// The default ANSI code page of the language; 0 when it is unknown or has none.
int32_t GetLocaleCodePage(uint32_t LangId);
// The GDI character set of the language's code page; when that is ANSI_CHARSET
// (0) and FallBack is set, the character set of the system's ANSI code page.
int32_t LanguageCharset(uint32_t LangId, bool FallBack);
// The language's name ("German (Germany)") in DefaultCodePage; empty when unknown.
AnsiString GetLanguageDisplayName(uint32_t LangId);
// A language id from a decimal number, a culture name ("en-US") or a two-letter
// code ("de", "de-XX": the primary language with its default sub-language); 0
// when the text names none.
int32_t LanguageIdFromText(const AnsiString& Text);
// The culture name of the first row of CultureNames with that id; else the id in decimal.
AnsiString CultureNameOfLanguage(uint32_t LangId);

// ---------------------------------------------------------------------------
// Character sets and code pages

enum TCharsetId : int32_t {
    ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, MAC_CHARSET = 77, SHIFTJIS_CHARSET = 128,
    HANGEUL_CHARSET = 129, JOHAB_CHARSET = 130, GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136,
    GREEK_CHARSET = 161, TURKISH_CHARSET = 162, VIETNAMESE_CHARSET = 163, HEBREW_CHARSET = 177,
    ARABIC_CHARSET = 178, BALTIC_CHARSET = 186, RUSSIAN_CHARSET = 204, THAI_CHARSET = 222,
    EASTEUROPE_CHARSET = 238, OEM_CHARSET = 255,
};

// The system ANSI code page, the GDI character set of the user's language (with
// the code page's as fall back) and the text-encoding number of the code page
// (code page - 1246 for 1250..1257, else 6). Set at start-up by InitLocaleDefaults.
extern int32_t DefaultCodePage;
extern int32_t DefaultCharset;
extern int32_t DefaultEncodingId;
// Works the three values out from the user's language (again after it changed).
void InitLocaleDefaults();

// Set only while the DOCX reader converts text: the en and em dash and the
// no-break space then belong to no code page of their own.
extern bool NeutralSpecialChars;

// The code page of a GDI character set; DefaultCodePage for one we do not know.
int32_t CharsetToCodePage(int32_t Charset);
// The GDI character set of a code page; DefaultCharset for one we do not know.
int32_t CodePageToCharset(int32_t CodePage);

// The code page whose 8-bit set holds the UTF-16 code unit; Default when no
// particular one does.
int32_t CodePageForChar(char16_t C, int32_t Default);
// The code page most of the text's characters above 126 need (other than 1252,
// the lowest number on a tie), 1252 when only 1252 was needed, else Default.
// Count, when given, receives the number of characters that need the page.
int32_t DominantCodePage(const char16_t* Text, int Length, int32_t Default, int* Count = nullptr);
// Converts Length code units into Length bytes of Target, one byte per code unit
// (a character without a byte becomes "?"), in the text's dominant code page
// (default DefaultCodePage), which it returns.
int32_t WideToAnsiAuto(const char16_t* Text, char* Target, int Length);
// Cuts the text into runs of one code page each and converts each run into Target
// at the same positions, one byte per code unit. Pages receives each run's code
// page (0x80000000: a run no particular page holds, converted with DefaultCodePage)
// and Ends its end position (exclusive). Nothing happens for a Length of 0 or less.
void WideToCodePageRuns(const char16_t* Text, char* Target, int Length, std::vector<int32_t>& Pages,
                        std::vector<int32_t>& Ends);

// UTF-16 to the code page (65001: UTF-8). Single-byte pages give one byte per
// character; a double-byte page may give two. A character the page lacks becomes
// a look-alike or "?", and sets Unmapped when given. A code page we cannot
// convert is taken as DefaultCodePage.
AnsiString WideToCodePage(const WideString& Text, int32_t CodePage, bool* Unmapped = nullptr);
// The code page's bytes to UTF-16 (precomposed); as long as the text for
// single-byte pages.
WideString CodePageToWide(const AnsiString& Text, int32_t CodePage);

// UTF-8. Characters above U+FFFF (surrogate pairs) are one four-byte sequence; an
// unpaired surrogate is written as U+FFFD.
// Encodes SourceLength code units into at most TargetSize bytes and returns the
// bytes written; a character that does not fit whole is left out with the rest.
int Utf16ToUtf8Buffer(const char16_t* Source, int SourceLength, char* Target, int TargetSize);
AnsiString WideToUtf8(const WideString& Text);
// Reads up to the first zero byte. Four-byte sequences give surrogate pairs; a
// byte that starts no valid sequence (or breaks one off) gives one Replacement and
// reading goes on with the next byte; a sequence cut short by the end also gives
// one Replacement.
WideString Utf8ToWide(const AnsiString& Text, char16_t Replacement = 0xFFFD);
// One UTF-8 character at Bytes (Left > 0 bytes): its code point, and in Length
// the bytes it takes. A byte that starts no valid sequence, or the valid
// beginning of a sequence that breaks off or is cut short, gives Utf8Broken.
constexpr uint32_t Utf8Broken = 0xFFFFFFFF;
uint32_t DecodeUtf8Char(const uint8_t* Bytes, size_t Left, int& Length);

// Translates N bytes of Macintosh Roman text into Windows-1252 (bytes without a
// counterpart stay as they are). Source may equal Target.
void MacRomanToAnsiBytes(const uint8_t* Source, uint8_t* Target, int N);

} // namespace qv
