#pragma once
// The colours of the current interface style that the program's own painted
// controls (scroll bars, hyperlink lists, trees) read when they paint. The toolbar
// manager sets them from its style; until it does, the light style below holds.
#include "platform/Types.h"

#include <array>

namespace qv {

struct TInterfaceColors {
    TColor Face = RGB(240, 240, 240);
    TColor Track = RGB(216, 216, 216);          // the face darkened to nine tenths
    TColor Highlight = RGB(204, 228, 247);
    TColor HighlightText = RGB(0, 0, 0);
    TColor HighlightFrame = RGB(80, 150, 225);
    TColor Text = RGB(0, 0, 0);
    TColor Link = RGB(0, 0, 255);
    TColor HotLink = RGB(255, 0, 0);
    TColor SelectedPath = RGB(0, 0, 160);       // the path to a selected tree node
    TColor Frame = RGB(160, 160, 160);          // the frame brush
    bool DarkStyle = false;
    // The twelve interface colours by number (1-12; 0 unused): text, grey text,
    // highlighted text and background, links, hot links, separators, the edge
    // brush, alert text, attention text, the hot frame, the menu grey source.
    std::array<TColor, 13> Gui{0,        0x000000, 0x808080, 0xFFFFFF, 0xFF902A, 0xFF0000, 0x0000FF,
                               0x808080, 0x808080, 0x0000FF, 0x0000E0, 0xFF8080, 0xB8B8B8};
    TColor HotFrame = 0xFF8080;
    TColor BarColor = RGB(255, 255, 255);
    // Menus and the program's drop-down lists.
    TColor MenuBackground = RGB(229, 229, 229);
    TColor MenuText = RGB(0, 0, 0);
    TColor MenuGrayText = RGB(164, 164, 164);
};

const TInterfaceColors& InterfaceColors();
void SetInterfaceColors(const TInterfaceColors& Colors);

// Halfway (or any fraction, Percent of the way) from a colour to white.
TColor LightenColor(TColor Color, int Percent);
// The face darkened to nine tenths, or lightened the same for dark styles.
TColor TrackColorOf(TColor Face, bool DarkStyle);

} // namespace qv
