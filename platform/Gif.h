#pragma once
// GIF pictures through giflib. Decoding gives the first frame on its logical
// screen as a 32-bit TDib: transparent pixels are white with alpha 0 (HasAlpha is
// set when there are any). Encoding writes one frame: palette bitmaps keep their
// palette, others are reduced to 256 colours.
//
// Only the first frame is decoded, record by record, so that neither the number of
// frames nor a frame's declared size can make it allocate more than the data can
// plausibly hold.
#include "platform/Dib.h"

#include <cstddef>
#include <string>

namespace qv {

// Raises Exception naming what is wrong when the data is not a readable GIF.
void DecodeGif(const void* Data, size_t Size, TDib& Out);
std::string EncodeGif(const TDib& Bitmap);

class TGIFImage {
public:
    // Decodes the data and keeps it; raises Exception (leaving the image as it
    // was) when it is not a readable GIF.
    void LoadFromStream(const void* Data, size_t Size);
    void LoadFromFile(const std::string& FileName);
    const std::string& Data() const { return FData; }
    const TDib& Bitmap() const { return FBitmap; }
    // Encodes the bitmap into this image.
    void Assign(const TDib& Bitmap);
    int32_t Width() const { return FBitmap.Width; }
    int32_t Height() const { return FBitmap.Height; }

private:
    std::string FData;
    TDib FBitmap;
};

} // namespace qv
