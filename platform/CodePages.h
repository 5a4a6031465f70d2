#pragma once
// Conversion between UTF-16 and the Windows code pages that documents are written
// in: the single-byte pages 874, 1250-1258 and 437, Mac Roman (10000), the
// double-byte pages 932, 936, 949 and 950, and the symbol page (42) of symbol
// fonts. The conversions behave as the Windows ones do, so text read from old
// documents keeps its characters: a character a page has no byte for becomes a
// look-alike of the page (a letter without its accent, a full-width form's
// ASCII letter) or "?".
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

constexpr int CP_SYMBOL = 42;
constexpr int CP_MACROMAN = 10000;
constexpr int CP_UTF8 = 65001;

// True for the code pages listed above (and UTF-8).
bool IsCodePageSupported(int CodePage);
// True for the double-byte pages, where one character may take two bytes.
bool IsDoubleByteCodePage(int CodePage);
// True when B starts a two-byte character in the double-byte page.
bool IsLeadByteOf(int CodePage, uint8_t B);

// Bytes in the code page to UTF-16. A byte the page leaves unassigned gives
// U+FFFD; in a double-byte page a lead byte without its second byte gives one
// U+FFFD. False (and nothing written) for a code page that is not supported.
bool MultiByteToWide(int CodePage, std::string_view Bytes, std::u16string& Out);

// UTF-16 to bytes in the code page. Unmapped, when given, is set when a
// character had no byte of its own in the page and became a look-alike or "?"
// (an unpaired surrogate counts too). False for a code page that is not supported.
bool WideToMultiByte(int CodePage, std::u16string_view Text, std::string& Out, bool* Unmapped = nullptr);

// The one byte that stands for C in the code page (its own byte, else a look-alike);
// -1 when the page has no single byte for it. For the double-byte pages only the
// single-byte range counts.
int WideCharToSingleByte(int CodePage, char16_t C);
// WideCharToSingleByte for each of Length units into Target, "?" where it gives -1
// (so one byte per unit, surrogates included). False, and nothing written, for a
// code page that is not supported.
bool WideToSingleBytePerUnit(int CodePage, const char16_t* Text, char* Target, int Length);
// Whether C has a byte (or two) of its own in the page, without a look-alike.
bool CodePageHasChar(int CodePage, char16_t C);

// True when Bytes are well-formed UTF-8; a sequence cut off by the end of the
// bytes counts as well-formed (the bytes may be the first block of a file).
bool IsValidUtf8(std::string_view Bytes);

// Plain-text files also come in pages documents are never written in: DOS
// Cyrillic (866) and KOI8-R (20866). The 256 characters of such a page (a byte
// the page leaves unassigned is U+FFFD); null for any other page.
constexpr int CP_DOS_CYRILLIC = 866;
constexpr int CP_KOI8R = 20866;
const char16_t* LegacySingleByteTable(int CodePage);

// The Windows code page among Candidates that the statistical detector finds
// the bytes most likely written in (single-byte ISO and DOS relatives count for
// the Windows page of their script), with its confidence 0-100; 0 when none of
// the candidates is found. KOI8-R counts as 20866 when that is a candidate.
int DetectSingleByteCodePage(std::string_view Bytes, const int* Candidates, int CandidateCount, int* Confidence = nullptr);

} // namespace qv
