#pragma once
// What the program asks of the screen: its size, resolution and the work area
// (the screen less any panels the desktop keeps). Headless runs get a fixed 96 ppi
// screen of 1920 x 1080 so that results repeat.
#include "platform/Types.h"

namespace qv {

struct TScreenInfo {
    int32_t Width = 1920;
    int32_t Height = 1080;
    int32_t PixelsPerInchX = 96;
    int32_t PixelsPerInchY = 96;
    TRect WorkArea{0, 0, 1920, 1080};
};

TScreenInfo GetScreenInfo();
// Pins the answer (tests); cleared by ResetScreenInfo.
void SetScreenInfoForTests(const TScreenInfo& Info);
void ResetScreenInfo();

} // namespace qv
