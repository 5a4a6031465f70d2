#pragma once
// JPEG pictures through libjpeg. Decoding gives a 32-bit TDib (blue, green, red,
// 255); encoding takes a bitmap of any depth. Files from strangers are decoded
// within bounds: the picture's size must be one the data can plausibly hold, and
// progressive files may not run to endless scans.
#include "platform/Dib.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// Raises Exception naming what is wrong when the data is not a readable JPEG.
void DecodeJpeg(const void* Data, size_t Size, TDib& Out);
// Width and height from the header alone; false when the data is not a JPEG.
bool ReadJpegSize(const void* Data, size_t Size, int32_t& Width, int32_t& Height);
// Baseline JPEG at Quality 1 to 100; alpha is flattened onto white.
std::string EncodeJpeg(const TDib& Bitmap, int Quality);

// A JPEG picture kept in its compressed form and decoded when drawn.
class TJPEGImage {
public:
    int CompressionQuality = 90;   // used when a bitmap is assigned

    // Takes the bytes after reading their size; raises Exception for data that is
    // not a JPEG (the image stays as it was).
    void LoadFromStream(const void* Data, size_t Size);
    void LoadFromFile(const std::string& FileName);
    const std::string& Data() const { return FData; }
    // Compresses the bitmap into this image.
    void Assign(const TDib& Bitmap);
    // The decoded picture; raises Exception when the data is damaged.
    TDib Bitmap() const;
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FData.empty(); }

private:
    std::string FData;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};

} // namespace qv
