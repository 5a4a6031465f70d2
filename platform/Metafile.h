#pragma once
// Windows metafiles (WMF, with or without the placeable header, and EMF) as they
// come in documents and on the clipboard: a player that draws their common records
// through our device context, the natural size of a picture, and the small writer
// the formats need (an enhanced metafile that holds one bitmap). Every record
// length, count and offset is checked against what is there; a damaged record
// ends the playback, it never reads past the data.
#include "platform/Gdi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class TMetafile {
public:
    enum TKind { mkNone, mkWmf, mkEmf };

    // Recognises the bytes; Kind is mkNone when they are neither form.
    TMetafile(const void* Data, size_t Size);
    explicit TMetafile(std::vector<uint8_t> Bytes);

    TKind Kind() const { return FKind; }
    bool IsValid() const { return FKind != mkNone; }
    const std::vector<uint8_t>& Bytes() const { return FBytes; }
    // The picture's frame in hundredths of a millimetre (EMF: the header's frame;
    // placeable WMF: its box and units per inch; other WMF: its window extent
    // taken as pixels at 96 per inch). Empty when unknown.
    TRect FrameHiMetric() const;
    TSize SizeHiMetric() const;
    // The frame in pixels of a device with that resolution, at least 1 x 1.
    TSize SizeInPixels(int32_t PixelsPerInchX, int32_t PixelsPerInchY) const;
    // Draws the picture so that its frame fills the target rectangle (logical units
    // of Dc). The context's state and clip are the same afterwards. false when the
    // data is not a metafile or a record was damaged (what came before is drawn).
    bool Play(TDeviceContext& Dc, const TRect& Target) const;

private:
    TKind FKind = mkNone;
    std::vector<uint8_t> FBytes;
    size_t FWmfStart = 0;    // the standard header after a placeable one
    TRect FPlaceableBox;     // logical units
    int32_t FPlaceableInch = 0;
    void Recognise();
};
using HENHMETAFILE = std::shared_ptr<TMetafile>;

// A device-independent bitmap (BITMAPINFO then pixels) as a bitmap: 1, 4, 8, 16,
// 24 and 32 bits per pixel, uncompressed, with bit fields, or run-length encoded.
// Null when the header is damaged or the pixels are missing.
HBITMAP DibToBitmap(const uint8_t* Info, size_t InfoSize, const uint8_t* Bits, size_t BitsSize);
// The same from one block holding the header, colours and pixels.
HBITMAP PackedDibToBitmap(const uint8_t* Data, size_t Size);
// A bitmap as a packed DIB (BITMAPINFOHEADER, colour table, bottom-up rows).
std::vector<uint8_t> BitmapToPackedDib(const TGdiBitmap& Bitmap);

// An enhanced metafile of the bitmap's size (at Dpi) that draws the bitmap.
std::vector<uint8_t> MakeBitmapEnhMetafile(const TGdiBitmap& Bitmap, int32_t PixelsPerInch = 96);

} // namespace qv
