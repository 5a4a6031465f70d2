#pragma once
// Where the Document Bar's buttons stand: sizes and places for each placement
// (top or bottom rows, left or right columns of turned buttons, a left or right
// list with horizontal captions, or inside the command bar band), the window
// of buttons shown when they do not fit with its two scroll buttons, and the
// place in the document order under a point while a button is dragged.
// Plain arithmetic: the bar (shell/DocBar.h) applies it.
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Placements: the values of "DocBarAlign".
enum TDocBarAlign : uint8_t { dbaEmbedded = 0, dbaTop = 1, dbaBottom = 2, dbaLeft = 3, dbaRight = 4 };

// The bar's metrics, scaled to the screen at start-up (ScaleDocBarMetrics).
struct TDocBarMetrics {
    int32_t MinWidth = 60, RowHeight = 26, Margin = 2, BandBarWidth = 100, EmbeddedUnit = 120;
    int32_t DefaultWidth = 80, SmallWidth = 60, LargestWidth = 160, ScrollButton = 32;
    int32_t CaptionRoom = 35, CaptionRoomShort = 45, Icon = 16, CloseButton = 12;
};
TDocBarMetrics& DocBarMetrics();
// Every metric at Dpi (dpi(x) = x * Dpi / 96, truncated).
void ScaleDocBarMetrics(int32_t Dpi);

struct TDocBarLayoutInput {
    uint8_t Align = dbaBottom;
    bool HorizontalCaptions = false;   // side bars: "View" flag 0x800
    int32_t Width = 0, Height = 0;
    int32_t Rows = 1;                  // "DocBarRows"
    int32_t Count = 0;                 // buttons of this part
    int32_t FirstShown = 0;
    int32_t Active = -1;
    bool ScrollToActive = false;
    // Embedded: per row as the rebuild set it, the band's gap and button size.
    int32_t PerRow = 1, Gap = 0, ButtonSize = 0;
    bool VerticalBand = false, SecondPart = false;
};

struct TDocBarLayout {
    bool Done = false;                 // false: the part has no size, nothing changed
    int32_t Extent = 0;                // the bar's height (top, bottom) or width (side bars); 0 unchanged
    int32_t FirstShown = 0;
    int32_t PerRow = 1;
    int32_t RowOffset = 0;
    int32_t ButtonExtent = 0;          // the width a caption is fitted to
    std::vector<TRect> Buttons;        // empty rectangle: hidden
    bool ScrollShown = false;
    TRect Scroll[2]{};
    bool ScrollEnabled[2]{};
};
TDocBarLayout LayoutDocBarButtons(const TDocBarLayoutInput& Input);

// The first shown button after a scroll button (Direction -1 or +1).
int32_t ScrolledFirstShown(const TDocBarLayoutInput& Input, int32_t PerRow, int32_t Direction);

struct TDocBarDropPosition {
    int32_t Button = -1;               // the button the document goes before; Count: after the last
    TPoint Marker{};
    bool FarAway = false;              // more than 10 pixels outside the part
};
// Point in the part's coordinates; the layout is the part's present one.
TDocBarDropPosition GetDocBarDropPosition(const TDocBarLayoutInput& Input, const TDocBarLayout& Layout, TPoint Point);

// The caption shortened one character at a time until it fits, with "..."
// appended: only when the whole caption is wider than Width - 35.
template <typename TMeasure>
std::string FitDocBarCaption(const std::string& Caption, int32_t Width, TMeasure TextWidth) {
    const TDocBarMetrics& M = DocBarMetrics();
    if (TextWidth(Caption) <= Width - M.CaptionRoom) return Caption;
    std::string Short = Caption;
    while (!Short.empty() && TextWidth(Short) > Width - M.CaptionRoomShort) Short.pop_back();
    return Short + "...";
}

} // namespace qv
