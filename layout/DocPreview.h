#pragma once
// TDocPreviewer: renders a document that is not open into a bitmap (clip
// previews, toolbar menu previews, the envelope dialog). The file goes into a
// private document without a window and without questions; its first page is
// then painted through the normal document painter, at 100% with the bitmap
// grown to the page, or with the zoom fitted to the bitmap's width.
#include "document/Forward.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TServiceBitmap;

class TDocPreviewer {
public:
    TDocPreviewer() = default;
    ~TDocPreviewer();
    TDocPreviewer(const TDocPreviewer&) = delete;
    TDocPreviewer& operator=(const TDocPreviewer&) = delete;

    // The loaded document; null when none. A caller may also put a document of its
    // own here (and set Loaded) and only paint it.
    std::unique_ptr<TDoc> Doc;
    bool Loaded = false;

    // Replaces any loaded document by the file read as FormatId (an id above 6
    // asks for detection). False, without a message, when it cannot be read.
    bool LoadDocument(const std::string& FileName, int32_t FormatId);
    // Paints the first page. Without Fit the bitmap is made at least the page's
    // size at 100% plus 20 pixels (and at least the screen's size); with Fit the
    // zoom is the text-width fit for the bitmap's width. Needs a loaded document.
    void PaintToBitmap(TServiceBitmap& Bitmap, bool Fit);
    void Unload();
};

} // namespace qv
