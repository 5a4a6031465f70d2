#pragma once
// TDocGraphic: the picture of one shape, an enhanced or Windows metafile, a PNG or
// a JPEG image. Every picture keeps its bytes in a backing file of its own (held
// open for reading while the picture lives), so decoded forms are only caches:
// they are loaded when needed and dropped again when the pictures of all open
// documents together hold more than 256 MB.
#include "document/Forward.h"
#include "foundation/Memory.h"
#include "platform/Gdi.h"
#include "platform/Metafile.h"
#include "platform/Types.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace qv {

class TPNGImage;
class TJPEGImage;
struct TDib;

// Picture kinds.
constexpr uint8_t pkMetafile = 0, pkPng = 1, pkJpeg = 2, pkNone = 255;

// Program-wide bytes of decoded pictures in memory.
extern int64_t LoadedPictureTotal;
constexpr int64_t PictureMemoryLimit = 0x10000000;   // 256 MB
bool PictureMemoryExceeded();

// The view setting that draws pictures as "Picture" placeholders.
extern bool ShowPicturePlaceholders;
// The shape whose picture was drawn last.
extern TShape* LastDrawnShape;
// Whether the shape's picture may stay loaded after a draw; when the total is
// exceeded it unloads the least drawn other picture, or answers false so that the
// caller unloads its own.
bool KeepPictureLoaded(TShape* Shape);

// The background value of a paint request that stands for the view's background.
constexpr TColor ViewBackgroundMarker = TColor(0xFF000000);
constexpr uint32_t prSelected = 1, prLightened = 2;

struct TPaintRequest {
    TDeviceContext* Dc = nullptr;
    TRect Target{};                 // view pixels
    TColor Background = ViewBackgroundMarker;
    uint32_t Flags = 0;             // prSelected, prLightened
};

// Decodes PNG bytes into a new image; a decoding error is passed on.
std::unique_ptr<TPNGImage> LoadPngFromBytes(const void* Data, int32_t Size);

class TDocGraphic {
public:
    explicit TDocGraphic(TShape* Owner);
    virtual ~TDocGraphic();
    TDocGraphic(const TDocGraphic&) = delete;
    TDocGraphic& operator=(const TDocGraphic&) = delete;

    int32_t ColorCountCache = 0;    // 0 = not yet counted
    TShape* Shape;                  // the owner (not owned)
    std::string FileName;           // backing file; empty until data is stored
    int32_t LoadedSize = 0;         // bytes added to LoadedPictureTotal while loaded
    int32_t DrawCount = 0;
    int32_t SameSizeStreak = 0;
    int32_t LastWidth = 0;
    int32_t LastHeight = 0;
    HENHMETAFILE Metafile;          // kind 0 while loaded
    int32_t MappingMode = 8;        // as read from the source
    int32_t SourceWidth = 0;        // the source's own size (RTF picw, pich)
    int32_t SourceHeight = 0;
    TMemory PngCopy;                // PNG form of a metafile, for the writers
    std::unique_ptr<TPNGImage> PngImage;
    std::unique_ptr<TJPEGImage> JpegImage;
    HBITMAP ScaledCache;            // the picture at the last target size
    bool CacheLightened = false;
    bool FromWindowsMetafile = false;
    bool Unloaded = true;
    uint8_t Kind = pkNone;

    bool HasFileHandle() const { return FFile != nullptr; }
    // Gives the picture its backing file. With Adopt (a temporary file the caller
    // has just written) the given file itself becomes the backing file; otherwise
    // the file, or without one the bytes, are copied to a new temporary file.
    // Failing to write the bytes raises Exception; a file that cannot be copied
    // leaves a picture that never loads.
    void StoreData(const std::string& ExistingFile, const void* Bytes, int32_t Count, bool Adopt = false);
    // The picture's bytes as stored; empty when it has none.
    std::string ReadData() const;
    // True drops every decoded form; false loads the picture by its kind (an error
    // leaves it unloaded, silently).
    void SetUnloaded(bool Value);
    void EnsurePngData();
    // A new 24-bit bitmap of the picture (metafiles at the shape's natural pixel
    // size on white); empty when it cannot be loaded.
    TDib GetBitmap();
    // Distinct colours, counting stops a little over 256.
    int32_t ColorCount();
    // The wrap polygon traced from the pixels (pairs of 32-bit integers 0..21600).
    void TraceWrapContour(TMemory& Out);
    void Draw(const TPaintRequest& Request);
    int32_t ComputeLoadedSize() const;

private:
    std::FILE* FFile = nullptr;
    void Load();
    void FreeForms();
    void DrawPicture(TDeviceContext& Dc, const TRect& Target);
    void DrawSelectionMarks(TDeviceContext& Dc, const TRect& Target);
    void DrawPlaceholder(TDeviceContext& Dc, const TRect& Target, bool Selected);
    void DrawRule(TDeviceContext& Dc, const TPaintRequest& Request);
    bool UseScaledCache(const TRect& Target, bool Lightened);
};

} // namespace qv
