#pragma once
// TPNGImage: a bitmap that loads from and saves to PNG. Reading turns every valid
// PNG into a bitmap of 1, 4, 8 (with palette) or 24 bits per pixel; transparency
// is flattened onto white. Writing gives palette PNGs for 1-, 4- and 8-bit bitmaps
// and 8-bit RGB for everything else, with critical chunks only.
//
// PNGs come from strangers: the size, every chunk length and the image data are
// checked, and memory stays bounded by what the file can really hold.
#include "foundation/Memory.h"
#include "platform/Dib.h"

#include <cstddef>
#include <string>

namespace qv {

class TPNGImage : public TDib {
public:
    // Replaces the bitmap with the picture. A file that is not a valid PNG raises
    // EAbort (the silent abort picture loaders catch); damaged image data raises
    // Exception. The bitmap is unchanged when loading fails.
    void LoadFromStream(const void* Data, size_t Size);
    void LoadFromFile(const std::string& FileName);
    // Appends the PNG form of the bitmap.
    void SaveToStream(TMemory& Stream) const;
    void SaveToFile(const std::string& FileName) const;

    TPNGImage& operator=(const TDib& Bitmap) {
        TDib::operator=(Bitmap);
        return *this;
    }
};

// The PNG file signature, 8 bytes.
extern const uint8_t PNGSignature[8];

} // namespace qv
