#pragma once
// The small page picture of the page setup, column, section and envelope dialogs:
// a page in the scheme's page colour with its text area drawn as grey line bars in
// the section's columns, or an envelope with its address blocks and stamp.
#include "document/Sections.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

class TServiceBitmap;
struct TEnvelopeOptions;

struct TPagePreviewRequest {
    TRect PageRect;                          // pixels in the bitmap
    const TPageParams* Params = nullptr;     // page mode; page width and height scale the picture
    const TSectionFormat* Format = nullptr;  // columns; nullptr for one column
    uint8_t TextBlocks = 1;                  // 1, or 2 or 3 blocks side by side (a header-like division)
    int8_t PageNumberPosition = -1;          // -1 none, 0 top of page, 1 bottom
    uint8_t PageNumberAlignment = 1;         // 0 left margin, 1 centre, 2 right margin
    const TEnvelopeOptions* Envelope = nullptr;   // envelope mode when given
    bool Frame = false;                      // a frame with a one-pixel shadow right and below
};

constexpr TColor PreviewBarColor = 0x00A0A0A0;
constexpr TColor PreviewFrameColor = 0x00000000;
constexpr TColor PreviewShadowColor = 0x00808080;

void PaintPagePreview(TServiceBitmap& Bitmap, const TPagePreviewRequest& Request);

} // namespace qv
