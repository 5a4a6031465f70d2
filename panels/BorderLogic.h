#pragma once
// The record logic of the Paragraph Borders & Shading dialog: the nine widths,
// applying a width and colour to groups of borders, clicking and picking up a
// border, the border store of Copy and Paste, the hints, and the text of a
// width in points.
#include "document/BorderSets.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

constexpr int BorderWidthCount = 9;
extern const std::array<int32_t, BorderWidthCount> BorderWidths;   // twips
// "¼ pt" ... "6 pt" (UTF-8).
extern const std::array<const char*, BorderWidthCount> BorderWidthNames;
int BorderWidthIndex(int32_t Twips);   // -1 when not one of the nine

// A width in points: 5 twips "1/4", 30 "1 1/2", 60 "3", 7 "0.35".
std::string FormatTwipsAsPoints(int32_t Twips);

// The border store of Copy and Paste; styles start unset (negative).
struct TBorderStore {
    std::array<TBorderRecord, BorderSideCount> Borders;
    bool WholeSet = false;
    TBorderStore();
};
TBorderStore& BorderStore();

// Masks of the five borders (bit n = border n).
constexpr uint8_t bmAll = 0x1F, bmOutside = 0x0F, bmInside = 0x10;

// Sets the borders of SetMask to Width, single line, Color; clears those of
// ClearMask; with Paste takes the store's borders instead. Distances stay.
void ApplyBorders(TBorderSet& Set, uint8_t SetMask, uint8_t ClearMask, bool Paste, int32_t Width, int32_t Color,
                  const TBorderStore& Store);

// A click on border Hot. HeldMs is how long the button was down: over a second
// on a drawn border picks it up (true, with its width and colour written);
// otherwise the border is removed when it is already what would be set, all
// five are set when it is unset, else it alone is set.
bool ClickBorder(TBorderSet& Set, int Hot, uint32_t HeldMs, int32_t& Width, int32_t& Color);

// The picture's hit test: the hot border keeps its place within its rectangle
// grown by a pixel; else the first rectangle holding the point; 255 none.
int BorderHitTest(const std::array<TRect, BorderSideCount>& Rects, int Hot, TPoint Point);

// The hint of a border of the picture.
std::string BorderHint(const TBorderRecord& Border, bool AllowUndefined);

// A set whose styles are all unset (a mixed selection).
TBorderSet UnsetBorderSet();

} // namespace qv
