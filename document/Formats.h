#pragma once
// The two fixed-size format records of the program. TCharFormat holds 23 signed
// 32-bit slots; TParFormat packs 24 attributes of 1, 2 or 4 bytes into 40 bytes.
// Both serve as complete formats, as partial formats (a change to apply, a style's
// own settings) and as the common format of a selection, where the unset marker
// stands for "mixed". Content streams carry character formats slot by slot; the
// paragraph format travels as its 40 bytes, so its layout is fixed.
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qv {

// ---------------------------------------------------------------------------
// Character format

enum TCharSlot : uint8_t {
    csFont = 0,          // index into the program-wide font table
    csSize,              // half-points
    csBold,
    csItalic,
    csStrike,
    csDoubleStrike,
    csUnderline,         // underline kind
    csUnderlineColor,
    csCharStyle,         // index in the style list; -1 = none
    csSmallCaps,
    csAllCaps,
    csShadow,
    csOutline,
    csEmboss,
    csEngrave,
    csTextColor,
    csHighlight,
    csScript,            // 0 normal, 1 superscript, 2 subscript
    csScale,             // percent
    csSpacing,           // twips
    csOffset,            // points, positive = raised
    csKerning,           // minimum size in half-points, 0 = none
    csLanguage,          // Windows language id
    CharFormatSlotCount
};

// Underline kinds of slot csUnderline.
enum TUnderlineKind : int32_t {
    ulNone = 0, ulSingle = 1, ulWords = 2, ulDouble = 3, ulDotted = 4, ulThick = 6, ulDash = 7,
    ulDotDash = 9, ulDotDotDash = 10, ulWave = 11, ulThickDotted = 20, ulThickDash = 23,
    ulThickDotDash = 25, ulThickDotDotDash = 26, ulHeavyWave = 27, ulLongDash = 39, ulDoubleWave = 43
};

constexpr int32_t ColorAutomatic = int32_t(0xFF000000);   // text and underline colour
constexpr int32_t HighlightNone = int32_t(0xFF000000);
constexpr int32_t HighlightAny = int32_t(0xFE000000);     // shown as "any" by descriptions

struct TCharFormat {
    std::array<int32_t, CharFormatSlotCount> Slots;

    int32_t& operator[](int Slot) { return Slots[size_t(Slot)]; }
    int32_t operator[](int Slot) const { return Slots[size_t(Slot)]; }
};
static_assert(sizeof(TCharFormat) == 92, "a character format is 23 32-bit slots");

void CharFormatClear(TCharFormat& F);
bool CharFormatIsClear(const TCharFormat& F);
bool CharFormatHasUnset(const TCharFormat& F);
bool CharFormatsEqual(const TCharFormat& A, const TCharFormat& B);
void CharFormatFillUnset(TCharFormat& Destination, const TCharFormat& Source);
void CharFormatOverwriteSet(TCharFormat& Destination, const TCharFormat& Source);
// Slots that differ become unset; the font stays when both fonts are one family.
void CharFormatIntersect(TCharFormat& F, const TCharFormat& Other);
// Removes from F what Base already says (the font by family).
void CharFormatUnsetEqual(TCharFormat& F, const TCharFormat& Base);

// ---------------------------------------------------------------------------
// Paragraph format

enum TParAttr : uint8_t {
    paFirstIndent = 0,     // 2 bytes, twips relative to the left indent
    paLeftIndent,          // 2
    paLineSpacing,         // 2, read with paLineRule
    paLineRule,            // 2: 0 at least / exactly; else a multiple in 240ths
    paRightIndent,         // 2
    paAlignment,           // 1: 0 left, 1 centred, 2 right, 3 justified
    paKeepWithNext,        // 1
    paKeepTogether,        // 1
    paPageBreakBefore,     // 1
    paWidowControl,        // 1
    paNoHyphenation,       // 1
    paSpaceBefore,         // 2, -20 = automatic
    paSpaceAfter,          // 2, -20 = automatic
    paContextualSpacing,   // 1: no space between paragraphs of the same style
    paNoLineNumbers,       // 1
    paStyle,               // 2: index in the style list
    paOutlineLevel,        // 1: 0..8, 9 = body text
    paTabs,                // 2: tab table index, 0 = none
    paList,                // 4: reference of a TAutoList, 0 = none
    paListLevel,           // 1: 0..8
    paTableLevel,          // 1: 0 = not in a table
    paCollapsed,           // 1
    paBorders,             // 2: border set index, 0 = none
    paShading,             // 4: colour; negative = none
    ParAttrCount
};

constexpr int ParFormatSize = 40;

struct TParAttrInfo {
    uint8_t Offset;
    uint8_t Width;   // 1, 2 or 4 bytes
};
// The attribute table: the only way the generic functions reach an attribute.
extern const std::array<TParAttrInfo, ParAttrCount> ParAttrTable;

struct TParFormat {
    uint8_t Bytes[ParFormatSize];
};
static_assert(sizeof(TParFormat) == ParFormatSize, "a paragraph format is exactly 40 bytes");

// 1- and 2-byte attributes are sign-extended and their unset marker reads as
// 0x80000000; 4-byte attributes are returned as stored.
int32_t GetParFormatField(const TParFormat& F, int N);
bool IsParFormatFieldUnset(const TParFormat& F, int N);
// 0x80000000 writes the width's unset marker; other values are truncated to the width.
void SetParFormatField(TParFormat& F, int N, int32_t Value);
void CopyParFormatField(TParFormat& Destination, int N, const TParFormat& Source);
void UnsetParFormatField(TParFormat& F, int N);

inline bool ParFormatsEqual(const TParFormat& A, const TParFormat& B) {
    return std::memcmp(A.Bytes, B.Bytes, ParFormatSize) == 0;
}
bool ParFormatIsClear(const TParFormat& F);
void ParFormatFillUnset(TParFormat& Destination, const TParFormat& Source);
void ParFormatOverwriteSet(TParFormat& Destination, const TParFormat& Source);
void ParFormatIntersect(TParFormat& F, const TParFormat& Other);
void ParFormatUnsetEqual(TParFormat& F, const TParFormat& Base);

// ---------------------------------------------------------------------------
// Format constants: set once when the engine starts (InitFormatConstants, called
// by InitDocumentEngine), read-only afterwards.

extern TCharFormat DefaultCharFormat;
extern TCharFormat ClearCharFormat;
extern TCharFormat WriterBaseCharFormat;
extern TCharFormat LayoutBaseCharFormat;
extern TCharFormat BoldCharFormat;
extern TParFormat DefaultParFormat;
extern TParFormat ClearParFormat;
extern TParFormat DocWriterBaseParFormat;
extern TParFormat RtfWriterBaseParFormat;
extern TParFormat DefaultTableParFormat;

// DefaultLanguage is the program's default language for slot csLanguage.
void InitFormatConstants(uint16_t DefaultLanguage);

} // namespace qv
