#pragma once
// Small routines shared across the program: text helpers on code page 1252 and
// UTF-16 strings, the weighted record counter, portable forms of stored paths,
// integer-array fills, and a few questions about the screen.
#include "foundation/Memory.h"
#include "platform/Types.h"
#include "platform/WinApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// ---------------------------------------------------------------------------
// String and list helpers

int FindWideChar(const char16_t* Buffer, char16_t Char, int Count);
// Index of the first byte below 32 among N bytes; N when there is none.
int FindControlByte(const void* Block, int N);
// Rounded to an integer, digits grouped by three with a blank: 1234567 -> "1 234 567".
std::string FormatGroupedNumber(double Number);
std::string ReplaceChar(const std::string& Text, char Old, char New);
// The lines of a text split at CR LF, CR or LF; no empty line for a final break.
std::vector<std::string> SplitLines(const std::string& Text);
// "||" <-> CR LF: how a multi-line text is kept in one settings value.
std::string BarListToLines(const std::string& Text);
std::string LinesToBarList(const std::string& Text);
// The parts of a text between separators: "a||||b" -> "a", "", "b"; an empty
// text is one empty part.
std::vector<std::string> SplitAtSeparator(const std::string& Text, const std::string& Separator);
// A "||" list as a setting keeps it; an empty text is an empty list.
std::vector<std::string> SplitBarList(const std::string& Text);
std::string JoinBarList(const std::vector<std::string>& Items);
// Accented capitals (code page 1252) to their plain letters; Source may equal Destination.
void StripCapitalAccents(const char* Source, char* Destination, int N);
void StripCapitalAccentsW(const char16_t* Source, char16_t* Destination, int N);
// Equal when upper-cased in the language; French may also ignore accents on
// capitals, when its AutoCorrect option says so.
bool SameTextInLanguage(uint16_t PrimaryLanguage, const char* A, const char* B, int LengthA, int LengthB);
// The French AutoCorrect option "Accept unaccented UPPERCASE characters (EDITION)"
// as SameTextInLanguage reads it; AutoCorrect installs the real answer.
using TFrenchUnaccentedCapsQuery = bool (*)();
void SetFrenchUnaccentedCapsQuery(TFrenchUnaccentedCapsQuery Query);
std::string WideStrToHex(const std::u16string& Text);
std::u16string HexToWideStr(const std::string& Hex);
// Value of a hexadecimal text; 0x80000000 for an empty or invalid text or a value
// above 0x7FFFFFFF.
int32_t ParseHex(const std::string& Text);
// Standard Base64 decoded into the same string; empty on any malformed input.
void Base64DecodeInPlace(std::string& Text);
// Every "," and "." becomes the locale's decimal separator.
std::string UseDecimalSeparator(const std::string& Text);

// ---------------------------------------------------------------------------
// Weighted counter of fixed-size records that tracks the heaviest one.

class TFrequencyMemList {
public:
    std::vector<std::unique_ptr<uint8_t[]>> Items;   // owned copies
    std::vector<int32_t> Counts;                     // weights, parallel to Items
    int ItemSize;
    int32_t MaxCount = 0;
    int32_t MaxIndex = 0;

    explicit TFrequencyMemList(int ItemSizeInBytes) : ItemSize(ItemSizeInBytes) {}
    TFrequencyMemList(const TFrequencyMemList&) = delete;
    TFrequencyMemList& operator=(const TFrequencyMemList&) = delete;

    void Add(const void* Record, int32_t Weight);
    int IndexOf(const void* Record) const;
    int Count() const { return int(Items.size()); }
};

// ---------------------------------------------------------------------------
// Portable path forms: "%" + path inside the documents data folder; "%%" + path
// on the volume the program runs from (portable mode only); otherwise plain.

std::string MakePortablePath(const std::string& Path);
std::string ExpandPortablePath(const std::string& Stored);
void FixPortableDriveLetter(std::string& Path);
// Set by the command manager while stored paths must keep their full form.
extern bool KeepDriveLettersInPaths;

// ---------------------------------------------------------------------------

void FillInt32(int32_t* Array, int Count, int32_t Value);
void FillUnset(int32_t* Array, int Count);
void CopyInt32(const int32_t* Source, int32_t* Destination, int Count);
// A new zero-filled block of the same size holding a copy; nullptr for nullptr.
HGLOBAL DuplicateGlobalMemory(HGLOBAL Block);

void GetWorkArea(TRect& Area);
// A desktop panel that hides itself is not something Linux desktops report, so
// this leaves the rectangle as it is.
void AdjustForAutoHideTaskbar(int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height);
// The themed padded border width; the desktop draws window frames itself, so 0.
int ThemedPaddedBorderWidth();

} // namespace qv
