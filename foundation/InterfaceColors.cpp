/*
 * Holds one shared set of interface colours, replaced whole by the setter and read by reference,
 * and derives lighter and darker shades channel by channel.
 */
#include "foundation/InterfaceColors.h"

namespace qv {

namespace {
TInterfaceColors CurrentInterfaceColors;

// Integer division rounds down: channel 240 at 10 percent gains 15 * 10 / 100 = 1.
uint8_t TowardsWhite(uint8_t Channel, int Percent) { return uint8_t(Channel + (255 - Channel) * Percent / 100); }
} // namespace

const TInterfaceColors& InterfaceColors() { return CurrentInterfaceColors; }
void SetInterfaceColors(const TInterfaceColors& Colors) { CurrentInterfaceColors = Colors; }

TColor LightenColor(TColor Color, int Percent) {
    return RGB(TowardsWhite(GetRValue(Color), Percent), TowardsWhite(GetGValue(Color), Percent),
               TowardsWhite(GetBValue(Color), Percent));
}

TColor TrackColorOf(TColor Face, bool DarkStyle) {
    if (DarkStyle) return LightenColor(Face, 10);
    return RGB(uint8_t(GetRValue(Face) * 9 / 10), uint8_t(GetGValue(Face) * 9 / 10), uint8_t(GetBValue(Face) * 9 / 10));
}

} // namespace qv
