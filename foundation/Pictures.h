#pragma once
// Small picture services: PNG and JPEG pictures and raw data from the program's
// built-in resources, texts from packed id tables, metafiles turned into bitmaps
// and bitmaps into metafiles, one glyph of the shared glyph strip, lightening,
// turning and cropping bitmaps, and the little preview pictures of the text
// wrapping styles and picture positions.
#include "foundation/FontManager.h"
#include "foundation/Memory.h"
#include "platform/Dib.h"
#include "platform/Metafile.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TPNGImage;
class TJPEGImage;

// The shared glyph strip: 16 pixels high; glyphs 0-21 16 pixels wide at 16 x
// index, glyphs from 22 on 21 pixels wide at 21 x index - 110. The colour 0x808000
// (red 128, green 128, blue 0) marks transparent pixels. Loaded by
// CreateSharedGraphics; empty when the program carries no strip.
extern std::unique_ptr<TPNGImage> SharedGlyphs;
void LoadSharedGlyphs();
void FreeSharedGlyphs();

// A resource of the program: the file resources/<type>/<name> with the type in
// lower case, with or without an extension ("PNG", "CAT" is png/CAT.png).
struct TResourceData {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
};
// Raises Exception naming the resource when the program has none of that name.
TResourceData GetResourceData(const std::string& Name, const std::string& Type);
void LoadPngResource(const std::string& Name, TPNGImage& Image);
void LoadJpegResource(const std::string& Name, TJPEGImage& Image);
// Writes the resource's bytes to the file; false on any failure.
bool SaveResourceToFile(const std::string& Name, const std::string& Type, const std::string& FileName);

// Packed id tables: a 32-bit count n, n increasing ids, n descriptors (bits 0-9
// the text's length, bits 10-31 its offset from the table's start), the texts.
// Damaged tables give what can be read safely.
std::string FindPackedString(const uint8_t* Table, size_t Size, int32_t Id);
void FillListFromPackedStrings(const uint8_t* Table, size_t Size, TNameList& List);
// The list cleared, then every text of the table with its id, in table order.
inline void LoadPackedStringList(const uint8_t* Table, size_t Size, TNameList& List) {
    FillListFromPackedStrings(Table, Size, List);
}

// One glyph of the strip on the background, as a 24-bit bitmap; scaled smoothly
// when the screen has another resolution than 96 pixels per inch.
void PaintStripGlyph(int Index, TDib& Bitmap, TColor Background);

// Tenths of the way to white that LightenColor goes; 7 at start.
extern int32_t LightenFraction;
TColor LightenColor(TColor Color);
// Every channel of every pixel lightened by Fraction; the bitmap becomes 24-bit.
void LightenBitmap(TDib& Bitmap, int32_t Fraction);
// A quarter turn counter-clockwise of an 8- or 24-bit bitmap (other depths give an
// empty picture of the turned size).
void RotateBitmap90(TDib& Bitmap);

// The metafile on white, at Size or (Size.Cx 0) at its own frame size on the
// screen; then made a palette bitmap when it has at most 256 colours.
void RenderMetafileToBitmap(const TMetafile& Metafile, TDib& Bitmap, TSize Size);
// The same as a bitmap handle; null when anything fails.
HBITMAP RenderMetafileToHBitmap(const TMetafile& Metafile, TSize Size);
void RenderMetafileToJpeg(const TMetafile& Metafile, TJPEGImage& Image, TSize Size);
// An enhanced metafile of the bitmap's size holding it; a transparent bitmap is
// drawn with its transparent colour made white.
HENHMETAFILE BitmapToEnhMetafile(const TDib& Bitmap);
// The part of the bitmap that is not page background, with a margin of 5 pixels;
// never empty.
void CropBitmapToContent(const TDib& Bitmap, TRect& Rect);

// Previews of the seven text-wrapping styles and nine picture positions, built
// from the program's "CAT" picture in the current colours.
extern std::array<std::unique_ptr<TDib>, 7> WrapPreviews;
extern std::array<std::unique_ptr<TDib>, 9> PositionPreviews;
extern int32_t WrapPreviewSize;         // 36, scaled with the screen at start-up
extern int32_t PositionPreviewWidth;    // 40
extern int32_t PositionPreviewHeight;   // 56
void CreateWrapPreviewImages();
void FreeWrapPreviewImages();

} // namespace qv
