#pragma once
// The rules of the direct-formatting commands that do not depend on a document:
// stepped font values and their limits, standard font sizes, exclusive character
// effects, how a requested paragraph format becomes attribute changes of a
// paragraph, the page-settings modes and limits, and the paragraph steps.
#include "document/Formats.h"
#include "document/Forward.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qv {

// The user's standard font sizes in half-points, increasing (the option
// "FontSizes", else the built-in list from 8 to 72 points).
std::vector<int32_t> StandardFontSizes();
// The largest standard size below Size, else Size; the smallest above it, else Size.
int32_t NextSmallerStandardSize(int32_t Size);
int32_t NextLargerStandardSize(int32_t Size);

// Steps of the font size: -2000 and 2000 go to the neighbouring standard size;
// -1999..1999 are added; any other value v scales by v - 2000 per cent.
int32_t SteppedCharValue(int32_t Current, int32_t Step, int Slot);
// Size 2..2000 half-points, spacing -20000..20000, offset -1000..1000.
int32_t ClampCharSlotValue(int Slot, int32_t Value);

// Among the slots set to a positive value, an effect clears the ones it excludes
// (strike / double strike, small / all caps, shadow and outline / emboss /
// engrave), visiting the slots from the last to the first.
void ResolveExclusiveEffects(TCharFormat& Requested);

using TParChanges = std::vector<std::pair<uint8_t, int32_t>>;
// The attribute changes that give a paragraph of format Current the set attributes
// of Requested (the indents as a pair, a left indent alone meaning the leftmost
// line). Attribute 21 is never changed.
void CollectParFormatChanges(const TParFormat& Current, const TParFormat& Requested, TParChanges& Changes);

// Modes of a page-settings change, chosen by which fields of the request are set.
enum TPageParamsMode : uint8_t {
    ppmLeft = 0, ppmRight, ppmTop, ppmBottom, ppmHeader, ppmFooter, ppmOrientation, ppmAll
};
uint8_t PageParamsModeOf(const TPageParams& Requested);
// The requested value of a single-value mode, limited by the governing page.
int32_t LimitPageParamValue(uint8_t Mode, int32_t Value, const TPageParams& Governing);
int32_t PageParamValue(const TPageParams& Params, uint8_t Mode);
void SetPageParamValue(TPageParams& Params, uint8_t Mode, int32_t Value);

// Step kinds of the paragraph-step edit.
enum TParStepKind : uint8_t {
    pskLeftIndent = 0, pskFirstLineOutdent, pskSpaceBeforeLess, pskSpaceBeforeMore, pskSpaceAfterLess,
    pskSpaceAfterMore, pskPromote, pskDemote
};
// The changed attributes of one step of a group whose first paragraph has format
// Current (unset everywhere else). TextWidth limits indents, PageHeight spacing.
TParFormat SteppedParFormat(const TParFormat& Current, uint8_t Kind, int32_t Amount, int32_t TextWidth,
                            int32_t PageHeight);

// The next size of a list number: steps of 15 per cent, at least 2 points, within
// 4..72 points.
int32_t SteppedListNumberSize(int32_t Size, bool Grow);

} // namespace qv
