#pragma once
// The colours of the current interface style that the program's own painted
// controls (scroll bars, hyperlink lists, trees) read when they paint. The toolbar
// manager sets them from its style; until it does, the light style below holds.
#include "platform/Types.h"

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
};

const TInterfaceColors& InterfaceColors();
void SetInterfaceColors(const TInterfaceColors& Colors);

// Halfway (or any fraction, Percent of the way) from a colour to white.
TColor LightenColor(TColor Color, int Percent);
// The face darkened to nine tenths, or lightened the same for dark styles.
TColor TrackColorOf(TColor Face, bool DarkStyle);

} // namespace qv
