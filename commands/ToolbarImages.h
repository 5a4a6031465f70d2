#pragma once
// The pictures of the commands: one built-in strip of pictures of 24 x 24
// pixels ("TOOLBARIMAGES") with the command id of each ("TOOLBARIMAGECOMMANDS"),
// rescaled to the chosen button size; the lookup of a command's picture through
// the alias table; and the bar colour derived from the toolbar background.
#include "commands/ToolbarSettings.h"
#include "platform/Dib.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace qv {

constexpr int ToolbarPseudoImageCount = 35;
constexpr int32_t FirstPseudoImageId = 1000000000;
constexpr int32_t cmDropDownArrowImage = 151130;

// The ids of the pictures as the resource gives them (entry 0 is 0); read on
// first use. A damaged table gives the ids read up to the damage.
const std::vector<uint32_t>& ToolbarImageIds();
// The pictures in the strip, one for each id: every command that can stand on a
// bar has one, so the count follows the list rather than a fixed number.
int ToolbarImageCount();
// The strip: picture i at x = i x icon size; ToolbarImageCount() x icon size by
// max(24, icon size) pixels, 32 bits; empty before LoadToolbarImages.
const TDib& ToolbarImageStrip();
// The metrics computed by the last LoadToolbarImages.
const TToolbarMetrics& CurrentToolbarMetrics();

// Computes the metrics, loads the strip and rescales it to the icon size, then
// recomputes the bar colours and the interface colours.
void LoadToolbarImages(bool CompactSpacing, int ButtonSize);
// Frees the strip (the program's end; tests).
void FreeToolbarImages();

// The picture of a command (through the aliases), -1 when it has none.
int32_t ToolbarImageIndex(int32_t CommandId);
// A 32-bit bitmap of icon size x icon size holding the command's picture; left
// white (blank) for a command without one.
void GetToolbarImage(int32_t CommandId, TDib& Bitmap);
// Picture Index of the strip at icon size (blank for an index outside).
void GetToolbarImageByIndex(int32_t Index, TDib& Bitmap);

// Every channel of the background pulled toward white by the colour's mean
// brightness, computed in single precision as the bars always did.
TColor BarColorOfBackground(uint32_t BackgroundColor);
// Recomputes the bar background colour from the active settings.
void UpdateToolbarColors();
TColor BarBackgroundColor();

} // namespace qv
