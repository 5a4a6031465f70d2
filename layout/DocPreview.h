#pragma once
// TDocPreviewer: renders a document that is not open into a bitmap (clip
// previews, toolbar menu previews, the envelope dialog). The file goes into a
// private document without a window and without questions; its first page is
// then painted through the normal document painter, at 100% with the bitmap
// grown to the page, or with the zoom fitted to the bitmap's width.
#include "document/Formats.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <climits>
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

// A one-paragraph sample laid out and painted as a document lays it out: Text
// with the character format Chars and the paragraph format Pars (a list of the
// format included) on a page PageWidth twips wide without margins, at 100% into
// Bitmap (made as large as the page needs). Styles, when given, are copied into
// the sample's document so that the formats' style resolves. Content receives the
// rectangle of the bitmap that holds what was drawn (empty when nothing was).
// Only the characters From..To-1 take Chars; the others keep the default format.
// Answers the number of lines the sample took.
// Layout, when given, asks for more paragraphs of the same text and format, for
// margins and a page height, and receives the page's rectangle in Bitmap.
struct TSampleLayout {
    int32_t ParCount = 1;
    int32_t Margin = 0;          // twips, all four
    int32_t PageHeight = 4320;   // twips
    TRect PageRect{};            // out
};
// Opens a file for a preview into a new document without a window: nothing is
// asked or shown but an encrypted document's password, the status text stays,
// and a file that cannot be read gives null. ReadFormat receives the format read
// as; SkipReading reads the properties only.
std::unique_ptr<TDoc> OpenDocForPreview(const std::string& Path, int32_t Format, bool SkipReading = false,
                                        int32_t* ReadFormat = nullptr);

// Readies a document without a window to be painted into a view of the given
// size: no caret, a fixed view scrolled to the top, and the zoom FitMode gives
// for that view (fmNone: 100 percent), kept within 10 to 500 percent.
void SetUpPreviewView(TDoc& Doc, TSize View, uint8_t FitMode);

int32_t PaintFormatSample(const WideString& Text, const TCharFormat& Chars, const TParFormat& Pars, int32_t PageWidth,
                          const TStyleList* Styles, TServiceBitmap& Bitmap, TRect& Content, int32_t From = 0,
                          int32_t To = INT32_MAX, TSampleLayout* Layout = nullptr);

} // namespace qv
