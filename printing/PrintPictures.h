#pragma once
// The pictures of the printing dialogs, kept as picture resources drawn by the
// program's own tool (tools/draw_print_pictures.py): the two-sided printing
// illustrations, put together from a base picture and overlays; the two binding
// pictures; and the strip of envelope feed pictures.
#include <QImage>

#include <cstdint>

namespace qv {

// The bits of a two-sided printing illustration: bit b draws the overlay
// "DPLX<b + 1>". Bits 5 and 6 (the output tray) take the base "DPLXMAIN2".
namespace DuplexPicture {
constexpr uint32_t FrontPrinted = 1u << 0;   // text on the upper side of the sheet
constexpr uint32_t BackPrinted = 1u << 1;    // text on the lower side
constexpr uint32_t BlankSideUp = 1u << 2;
constexpr uint32_t BlankSideDown = 1u << 3;
constexpr uint32_t PaperIn = 1u << 4;        // a stack put into the input tray
constexpr uint32_t OutputText = 1u << 5;     // the output stack's top sheet printed
constexpr uint32_t OutputStack = 1u << 6;
} // namespace DuplexPicture

// A picture resource in 24-bit colour; null when there is none.
QImage LoadPrintPicture(const char* Name);
// Draws Overlay into Target at (X, Y), leaving out every pixel of the colour of
// the overlay's own bottom-right pixel.
void DrawKeyedPicture(QImage& Target, int X, int Y, const QImage& Overlay);
// The illustration of a bit set: the base, then each overlay in bit order, at
// (1, 1) for bits 5 and 6 and in the base's bottom-right corner for the others;
// scaled by the interface font's scale when Scaled.
QImage BuildDuplexPicture(uint32_t Bits, bool Scaled = true);
// A picture resource scaled by the interface font's scale.
QImage LoadScaledBitmap(const char* Name);
// Feed picture Index of the strip "ENVFEED" (12 side by side: 0-5 the feed
// methods face up, 6-11 face down); null outside.
QImage EnvelopeFeedPicture(int32_t Index);

} // namespace qv
