/*
 * Paints a text in a given character and paragraph format and hands back just the drawn part as an
 * image. Each request becomes a string key of text, formats and style description; a kept image is
 * returned at once, while a new one is laid out, painted on a bitmap, cropped and kept. The store
 * is one map for the whole process, shared by the callers until it fills up or is cleared.
 */
#include "panels/SampleImage.h"

#include "document/Styles.h"
#include "foundation/ServiceBitmap.h"
#include "layout/DocPreview.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <map>
#include <string>

namespace qv {

namespace {

// A few hundred samples at most: the panes show the palette's entries and one
// document's styles.
constexpr size_t SampleCacheLimit = 512;

struct TKeptSample {
    QImage Image;
    int Left = 0;
};

std::map<std::string, TKeptSample>& SampleCache() {
    static std::map<std::string, TKeptSample> Cache;
    return Cache;
}

std::string SampleKey(const WideString& Text, const TCharFormat& Chars, const TParFormat& Pars, const TStyleList* Styles) {
    std::string Key(reinterpret_cast<const char*>(Text.data()), Text.size() * sizeof(char16_t));
    Key.push_back('\0');
    for (int S = 0; S < CharFormatSlotCount; ++S) Key += std::to_string(Chars[S]) + ",";
    Key.push_back('|');
    for (int A = 0; A < ParAttrCount; ++A) Key += std::to_string(GetParFormatField(Pars, A)) + ",";
    // A style's formats resolve through the list: its own description keys it.
    const int32_t StyleIndex = GetParFormatField(Pars, paStyle);
    if (Styles && Styles->At(StyleIndex)) {
        AnsiString Description;
        Styles->At(StyleIndex)->DescriptionText(true, Description);
        Key += "|" + Description;
    }
    return Key;
}

} // namespace

QImage FormatSampleImage(const WideString& Text, const TCharFormat& Chars, const TParFormat& Pars,
                         const TStyleList* Styles, int* Left) {
    const std::string Key = SampleKey(Text, Chars, Pars, Styles);
    auto& Cache = SampleCache();
    if (auto It = Cache.find(Key); It != Cache.end()) {
        if (Left) *Left = It->second.Left;
        return It->second.Image;
    }
    TServiceBitmap Bitmap(1, 1);
    TRect Content;
    // Wide enough for one long line: the panes crop it.
    TSampleLayout Layout;
    // The bitmap starts at 1 by 1 pixel, so its size is read only after this call.
    PaintFormatSample(Text, Chars, Pars, 14400, Styles, Bitmap, Content, 0, INT32_MAX, &Layout);
    QImage Sample;
    int SampleLeft = 0;
    if (!Content.IsEmpty() && Bitmap.Bits()) {
        SampleLeft = std::max(0, Content.Left - Layout.PageRect.Left);
        const QImage Page(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width, Bitmap.Height, Bitmap.Width * 4,
                          QImage::Format_RGB32);
        // Page only wraps the bitmap's memory, which goes when Bitmap leaves this function; copy()
        // gives the sample its own pixels.
        Sample = Page.copy(QRect(Content.Left, Content.Top, Content.Width(), Content.Height()));
    }
    // A full map is emptied as a whole. Null images are kept too, so a text that draws nothing is
    // not laid out again.
    if (Cache.size() >= SampleCacheLimit) Cache.clear();
    Cache.emplace(Key, TKeptSample{Sample, SampleLeft});
    if (Left) *Left = SampleLeft;
    return Sample;
}

void ClearSampleImages() { SampleCache().clear(); }

} // namespace qv
