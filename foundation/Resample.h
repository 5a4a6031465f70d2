#pragma once
// Smooth rescaling of bitmaps with the Mitchell-Netravali cubic filter
// (B = C = 1/3), applied separably: first along the rows, then along the
// columns. Enlarging reaches 2 source pixels to each side; shrinking widens the
// reach by the scale so every source pixel counts.
#include "platform/Dib.h"

namespace qv {

// The filter's weight at distance X (in source pixels at scale 1).
double MitchellWeight(double X);

// Draws Source scaled into the whole of Target, which keeps its size and
// becomes 32 bits per pixel. SharpEdges keeps the result's channels inside the
// range of the source pixels that contribute (no ringing halos), as the
// command bars want for their pictures. An empty source or target does nothing.
void ResampleBitmap(const TDib& Source, TDib& Target, bool SharpEdges);

} // namespace qv
