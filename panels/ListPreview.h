#pragma once
// DrawListPreview: the one routine that draws a list format as a miniature page
// (the Bullets and Numbering dialog's preview, bullet box and gallery items, the
// picture-size preview, the Lists pane items, the drop-down galleries of the list
// commands and the full-size previews). Each level shows its number or bullet in
// its own font, a grey bar for the text and a second bar for the following line,
// at one fifth of the indents' screen size. Every preview is composed in an
// off-screen bitmap and copied to the target once.
#include "document/Lists.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TDoc;
class TStyle;
class TServiceBitmap;

// The value that stands for "the selection holds several lists".
inline TAutoList* MixedListValue() { return reinterpret_cast<TAutoList*>(uintptr_t(0x80000000u)); }
inline bool IsRealList(const TAutoList* List) { return List && List != MixedListValue(); }
constexpr int32_t NoListLevel = int32_t(0x80000000);
constexpr int32_t AutoPreviewLines = int32_t(0x80000000);

// Draw flags.
constexpr uint32_t lpfDefaultMarker = 1;   // the "D" of the default gallery entry
constexpr uint32_t lpfCentred = 2;         // only the level's number or bullet, centred

// What a preview shows besides the list itself.
class TGenerateListPreviewOptions {
public:
    TAutoList* List = nullptr;        // whose paragraphs give the marks' formats; nil: the selection
    TStyle* Style = nullptr;          // the style being edited, else nil
    int32_t StyleIndex = -1;
    // Display names of styles, each with the level (0-8) it is tied to.
    std::vector<std::pair<std::string, int32_t>> StyleNames;
    bool HideStyleNames = false;
    bool UseStartLevel = false;
    TAutoList* AssociatedList = nullptr;

    TGenerateListPreviewOptions() = default;
    // A copy of the caller's choices without the style names.
    static TGenerateListPreviewOptions Create(const TGenerateListPreviewOptions* From);
};

// The metrics a preview reports (kept per item by its caller).
struct TListPreviewMetrics {
    uint8_t Truncated = 0;          // the whole list does not show at this size
    int32_t Reserved1 = 0;
    int32_t Reserved2 = 0;
    int32_t NeededWidth = 0;        // pixels to show the whole list
    int32_t NeededHeight = 0;       // pixels to show all levels
    int32_t FirstLevelOffset = 0;   // vertical offset of the first level shown
    int32_t ItemIndex = 0;          // set by the caller
};

// Draws List (nil: "(No list)", MixedListValue(): "(None)") into Rect of Canvas.
// Lines: the levels (items of a simple list) to show, or AutoPreviewLines.
void DrawListPreview(const TAutoList* List, int32_t SelectedLevel, TDoc* Doc, TColor Background,
                     TListPreviewMetrics* Metrics, const TGenerateListPreviewOptions* Options, uint32_t DrawFlags,
                     int32_t Lines, const TRect& Rect, TServiceBitmap& Canvas);

// The pixel size a picture bullet is drawn at: the font size in half-points,
// limited to 60 x 60 pixels (or Limit when given). A picture without height
// gives 0 x 0.
TSize PictureBulletDrawnSize(int32_t PictureWidthTwips, int32_t PictureHeightTwips, int32_t SizeHalfPoints,
                             TSize Limit = TSize{60, 60});

// Symbol and Wingdings bullets where no installed face has the symbol code: the
// Unicode character that the code shows (0 when the table has none).
char16_t SymbolBulletCharacter(const std::string& FaceName, char16_t Code);

// The placeholder colour of a level (the level-text box and the level-number list
// draw placeholders on it).
TColor ListLevelPlaceholderColor(int32_t Level);

} // namespace qv
