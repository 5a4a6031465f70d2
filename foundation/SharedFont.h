#pragma once
// Shared fonts: a realised font for a character format at a height, kept in the
// font manager's cache with its metrics and the widths of the 256 single-byte
// characters, so layout measures text without asking the font layer per
// character. Beside it: kerning pairs per format, which characters a face covers,
// family names of font files, and the Unicode blocks of the symbol windows.
//
// Character formats are passed as their 23 signed 32-bit slots (slot 0 font-table
// index, 1 size, 2 bold, 3 italic, 4 strike-out, 5 double strike-out, 6 underline,
// 18 horizontal scale).
#include "foundation/FontManager.h"
#include "foundation/Memory.h"
#include "platform/Gdi.h"

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace qv {

constexpr int FormatKeySlotCount = 23;
using TFormatKey = std::array<int32_t, FormatKeySlotCount>;

// The format as a key: slot 1 replaced by the height.
TFormatKey MakeFormatKey(const int32_t* Format, int32_t Height);
// Keys are equal when the font, height, bold, italic, strike-outs, underline and
// scale are; other slots (colours, language...) play no part.
bool SameSharedFontKey(const TFormatKey& Key, const int32_t* Format, int32_t Height);

class TSharedFont {
public:
    HFONT Handle;
    TFormatKey Key{};
    TTextMetric Metrics;
    int32_t BelowBase = 0;    // descent + external leading
    int32_t LineHeight = 0;   // ascent + BelowBase
    std::array<int32_t, 256> Widths{};
    int32_t UseCount = 0;

    // Makes the font for the format (slot 1 ignored; Height is a font height in
    // the device's units, negative for the character height), selects it into Dc
    // and measures it. DoNotRemember: a face the font layer replaces is not noted.
    TSharedFont(const int32_t* Format, int32_t Height, HDC Dc, bool DoNotRemember);
    TSharedFont(const TSharedFont&) = delete;
    TSharedFont& operator=(const TSharedFont&) = delete;

    int32_t TextWidth(const std::string& Text) const;
    // The width of byte B read in CodePage (as the font draws it when its own
    // character set is not the ANSI one), measured in Dc, where this font must be
    // selected, on first use and then remembered for that page.
    int32_t CodePageCharWidth(HDC Dc, int32_t CodePage, uint8_t B);
    int32_t Ascent() const { return Metrics.Ascent; }
    int32_t EmHeight() const { return Metrics.Height - Metrics.InternalLeading; }

private:
    // Measuring such bytes through the font layer one by one was most of the
    // layout time of documents whose fonts name another character set.
    static constexpr int32_t NotMeasured = INT32_MIN;
    int32_t CodePageWidthsPage = 0;              // 0: none measured yet
    std::array<int32_t, 256> CodePageWidths{};   // NotMeasured where not yet asked
};

// Advance of a Unicode character in the font selected into Dc (the sum of its
// A, B and C widths); 0 when there is no context.
int32_t WideCharWidth(HDC Dc, uint32_t Code);

// The logical font for a format whose slot 1 holds the height.
void MakeLogFont(const int32_t* Format, TLogFont& LogFont);

// Kerning pairs of one format and height: the pairs as the font layer gives them
// (8 bytes each: first, second, amount) and an index by first character.
class TKerningPairs : public TMemory {
public:
    struct TIndexEntry {
        int32_t First = 0;   // index of the first pair with that first character
        int32_t Count = 0;
    };
    std::array<TIndexEntry, 256> Index{};
    TFormatKey Key{};

    // Reads the pairs of the font selected into Dc (which must be the key's).
    TKerningPairs(const int32_t* Format, int32_t Height, HDC Dc);
    TKerningPair PairAt(int32_t I) const;
    int32_t PairCount() const { return Size / 8; }
};
int32_t KerningAmount(const TKerningPairs& Pairs, uint8_t First, uint8_t Second);

// The codes the face selected into Dc covers, from its Unicode character map
// (32 and up, without 128-160 and 173); Flag tells whether the map was read.
// Without one: 32-255 less those.
void ReadFontCmapRanges(HDC Dc, std::vector<int32_t>& Codes, bool& Flag);

struct TUnicodeBlock {
    uint16_t First;
    uint16_t Last;
    const char* Name;
};
constexpr int UnicodeBlockCount = 120;
extern const std::array<TUnicodeBlock, UnicodeBlockCount> UnicodeBlocks;
// Row of the block holding the code, 0x80000000 when none.
int32_t FindUnicodeBlock(uint32_t Code);
inline bool IsPrivateUseChar(uint32_t Code) { return Code >= 0xE000 && Code <= 0xF8FF; }

inline uint16_t SwapWord(uint16_t V) { return uint16_t((V >> 8) | (V << 8)); }
inline uint32_t SwapLong(uint32_t V) {
    return (V >> 24) | ((V >> 8) & 0xFF00u) | ((V << 8) & 0xFF0000u) | (V << 24);
}

// Family names and style bits of one font in an open file (read position just
// after its 12-byte offset table). Appends each family name to Names with the
// index of its file in Files, and the path to Files with the style (bit 0 bold,
// bit 1 italic). A damaged file adds nothing.
void ReadFontFileFamilyNames(std::istream& File, int TableCount, const std::string& Path, TNameList& Names,
                             TNameList& Files);

// The shared font returned last, the context it was selected into, and the
// kerning pairs made current last. Whoever empties the caches resets them.
extern TSharedFont* CurrentSharedFont;
extern HDC CurrentFontDC;
extern TKerningPairs* CurrentKerningPairs;

} // namespace qv
