/*
 * Reads and writes GIF pictures through giflib, with memory buffers standing in for files.
 * DecodeGif walks the records in order: a graphics extension sets the transparent index, and the
 * first image descriptor is then painted onto a 32-bit canvas of the logical screen's size, after
 * which reading stops. EncodeGif goes the other way, turning a TDib into colour indexes and a
 * colour table and collecting giflib's output in a string. TGIFImage keeps the encoded bytes and
 * the decoded bitmap side by side, and changes them only after decoding has succeeded, so the two
 * describe the same picture.
 */
#include "platform/Gif.h"

#include "platform/Exception.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace qv {

namespace {

// The read cursor DecodeGif hands to giflib as UserData. Data is borrowed and must outlive the
// open file, and Position never passes Size, so Size - Position cannot wrap below zero.
struct TGifSource {
    const uint8_t* Data;
    size_t Size;
    size_t Position;
};

// Gives what is left when fewer than Count bytes remain. The short count, down to 0 at the end, is
// how giflib learns that the data is cut off.
int GifReadMemory(GifFileType* File, GifByteType* Buffer, int Count) {
    auto* S = static_cast<TGifSource*>(File->UserData);
    size_t N = std::min(size_t(std::max(Count, 0)), S->Size - S->Position);
    std::memcpy(Buffer, S->Data + S->Position, N);
    S->Position += N;
    return int(N);
}

// UserData is the string whose address EncodeGif passed to EGifOpen. Returning Count reports a
// complete write; giflib takes a smaller number as a failure.
int GifWriteMemory(GifFileType* File, const GifByteType* Buffer, int Count) {
    static_cast<std::string*>(File->UserData)->append(reinterpret_cast<const char*>(Buffer), size_t(Count));
    return Count;
}

// Lets unique_ptr close the file on every way out of DecodeGif, including the exceptions GifFail
// throws halfway through. The error from closing is dropped because the outcome is already settled
// by then.
struct TGifCloser {
    void operator()(GifFileType* File) const {
        int Error = 0;
        DGifCloseFile(File, &Error);
    }
};

// GifErrorString gives null for codes it does not know, hence the fallback text.
[[noreturn]] void GifFail(int Code) {
    const char* Text = GifErrorString(Code);
    throw Exception(std::string("The GIF picture cannot be read: ") + (Text ? Text : "unknown error"));
}

// Pixels a GIF of this many bytes may declare: LZW codes of 12 bits stand for at
// most 4096 pixels, so anything far beyond is not a real file.
int64_t GifPixelLimit(size_t Size) { return std::min<int64_t>(TDib::MaxPixels, int64_t(Size) * 4096 + (1 << 20)); }

} // namespace

// Out is assigned only at the very end, so a failure at any record leaves the caller's bitmap as
// it was.
void DecodeGif(const void* Data, size_t Size, TDib& Out) {
    TGifSource Source {static_cast<const uint8_t*>(Data), Size, 0};
    int Error = 0;
    std::unique_ptr<GifFileType, TGifCloser> File(DGifOpen(&Source, GifReadMemory, &Error));
    if (!File) GifFail(Error);

    // For 1,000 bytes of input this is 4,096,000 + 1,048,576 = 5,144,576 pixels, unless
    // TDib::MaxPixels is lower.
    int64_t Limit = GifPixelLimit(Size);
    TDib Canvas;
    bool CanvasReady = false;
    // -1 means no transparent colour; it can never equal a pixel, since those are bytes from 0 to
    // 255.
    int Transparent = -1;
    for (;;) {
        GifRecordType Record;
        if (DGifGetRecordType(File.get(), &Record) == GIF_ERROR) GifFail(File->Error);
        if (Record == TERMINATE_RECORD_TYPE) break;
        if (Record == EXTENSION_RECORD_TYPE) {
            int Code = 0;
            GifByteType* Block = nullptr;
            if (DGifGetExtension(File.get(), &Code, &Block) == GIF_ERROR) GifFail(File->Error);
            // Block[0] is the block's length, bit 0 of Block[1] says whether a transparent colour
            // is given, and Block[4] is its index. A later graphics block replaces an earlier one,
            // back to -1 when its bit is clear.
            if (Code == GRAPHICS_EXT_FUNC_CODE && Block && Block[0] >= 4) Transparent = (Block[1] & 1) ? Block[4] : -1;
            // All sub-blocks have to be read, wanted or not, to bring giflib to the start of the
            // next record.
            while (Block) {
                if (DGifGetExtensionNext(File.get(), &Block) == GIF_ERROR) GifFail(File->Error);
            }
            continue;
        }
        if (Record != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(File.get()) == GIF_ERROR) GifFail(File->Error);
        const GifImageDesc& Frame = File->Image;
        // A logical screen without a size takes the frame's own.
        int ScreenWidth = File->SWidth > 0 ? File->SWidth : Frame.Width;
        int ScreenHeight = File->SHeight > 0 ? File->SHeight : Frame.Height;
        // Checked before SetSize and the line buffer allocate anything. The products are formed in
        // 64 bits: 65535 x 65535 would not fit an int.
        if (ScreenWidth <= 0 || ScreenHeight <= 0 || int64_t(ScreenWidth) * ScreenHeight > Limit ||
            int64_t(Frame.Width) * Frame.Height > Limit || Frame.Width < 0 || Frame.Height < 0)
            throw Exception("The GIF picture is larger than its data can hold");
        Canvas.SetSize(ScreenWidth, ScreenHeight, 32);
        // Untouched screen pixels show the page behind: white, fully transparent.
        std::fill(Canvas.Bits.begin(), Canvas.Bits.end(), uint8_t(255));
        for (int32_t Y = 0; Y < ScreenHeight; ++Y) {
            uint8_t* P = Canvas.Row(Y);
            for (int32_t X = 0; X < ScreenWidth; ++X) P[4 * X + 3] = 0;
        }
        // The frame's own colour table takes precedence over the one shared by the whole file.
        const ColorMapObject* Map = Frame.ColorMap ? Frame.ColorMap : File->SColorMap;
        if (!Map) throw Exception("The GIF picture has no colour table");
        std::vector<GifPixelType> Line(size_t(std::max(Frame.Width, 1)));
        // Interlaced frames come as rows 0, 8, 16 ...; 4, 12 ...; 2, 6 ...; 1, 3 ...
        std::vector<int> Rows;
        if (Frame.Interlace) {
            for (int Start : {0, 4, 2, 1}) {
                // A frame 10 rows high gives the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
                int Step = Start == 0 ? 8 : Start == 4 ? 8 : Start == 2 ? 4 : 2;
                for (int R = Start; R < Frame.Height; R += Step) Rows.push_back(R);
            }
        } else {
            for (int R = 0; R < Frame.Height; ++R) Rows.push_back(R);
        }
        for (int R : Rows) {
            // Each row is decoded even if it falls outside the screen, because the compressed data
            // can only be read in sequence; the clipping comes afterwards.
            if (DGifGetLine(File.get(), Line.data(), Frame.Width) == GIF_ERROR) GifFail(File->Error);
            int32_t Y = Frame.Top + R;
            if (Y < 0 || Y >= ScreenHeight) continue;
            uint8_t* P = Canvas.Row(Y);
            for (int I = 0; I < Frame.Width; ++I) {
                int32_t X = Frame.Left + I;
                // Skipped pixels keep the white, fully transparent value the canvas was filled
                // with.
                if (X < 0 || X >= ScreenWidth || Line[size_t(I)] == Transparent) continue;
                uint8_t* D = P + 4 * X;
                // An index beyond the colour table is drawn black.
                if (Line[size_t(I)] < Map->ColorCount) {
                    const GifColorType& C = Map->Colors[Line[size_t(I)]];
                    D[0] = C.Blue;
                    D[1] = C.Green;
                    D[2] = C.Red;
                } else {
                    D[0] = D[1] = D[2] = 0;
                }
                D[3] = 255;
            }
        }
        CanvasReady = true;
        break;   // only the first frame is shown
    }
    if (!CanvasReady) throw Exception("The GIF picture has no image");
    // Looks at the finished canvas rather than at Transparent: a frame smaller than the screen
    // leaves clear pixels without a transparent colour, and a declared transparent colour may not
    // occur at all.
    bool AnyTransparent = false;
    for (int32_t Y = 0; Y < Canvas.Height && !AnyTransparent; ++Y) {
        const uint8_t* P = Canvas.Row(Y);
        for (int32_t X = 0; X < Canvas.Width; ++X)
            if (P[4 * X + 3] == 0) {
                AnyTransparent = true;
                break;
            }
    }
    Canvas.HasAlpha = AnyTransparent;
    Out = std::move(Canvas);
}

std::string EncodeGif(const TDib& Bitmap) {
    if (Bitmap.Empty()) throw Exception("An empty picture cannot be saved as GIF");
    // GIF stores width and height in 16 bits each.
    if (Bitmap.Width > 0xFFFF || Bitmap.Height > 0xFFFF) throw Exception("The picture is too large for a GIF");
    const int W = Bitmap.Width, H = Bitmap.Height;
    std::vector<GifPixelType> Indexes(size_t(W) * size_t(H));
    std::vector<GifColorType> Colors;
    // Up to 8 bits a pixel, indexes and palette order go over unchanged, so no colour is lost.
    // Palette entries are 0xRRGGBB: 0x336699 becomes red 0x33, green 0x66, blue 0x99.
    if (Bitmap.BitsPerPixel <= 8) {
        for (int32_t Y = 0; Y < H; ++Y)
            for (int32_t X = 0; X < W; ++X) Indexes[size_t(Y) * size_t(W) + size_t(X)] = GifPixelType(Bitmap.PixelIndex(X, Y));
        for (uint32_t C : Bitmap.Palette) Colors.push_back({GifByteType(C >> 16), GifByteType(C >> 8), GifByteType(C)});
    } else {
        TDib Flat = Bitmap;
        // No transparent index is written, so alpha is blended into white beforehand, on a copy
        // because the source is const.
        Flat.FlattenAlphaOnWhite();
        std::vector<GifByteType> R(Indexes.size()), G(Indexes.size()), B(Indexes.size());
        for (int32_t Y = 0; Y < H; ++Y)
            for (int32_t X = 0; X < W; ++X) {
                uint32_t C = Flat.PixelColor(X, Y);
                size_t I = size_t(Y) * size_t(W) + size_t(X);
                R[I] = GifByteType(C >> 16);
                G[I] = GifByteType(C >> 8);
                B[I] = GifByteType(C);
            }
        // Goes in as the most colours allowed and comes back as the number in use, to which the
        // table is then cut.
        int MapSize = 256;
        Colors.resize(256);
        if (GifQuantizeBuffer(unsigned(W), unsigned(H), &MapSize, R.data(), G.data(), B.data(), Indexes.data(), Colors.data()) ==
            GIF_ERROR)
            throw Exception("The picture cannot be reduced to 256 colours");
        Colors.resize(size_t(std::max(MapSize, 1)));
    }
    // A colour table holds a power of two entries, at least two.
    int Bits = 1;
    while ((1 << Bits) < int(Colors.size()) && Bits < 8) ++Bits;
    // Five colours need Bits = 3, so the table is filled up with black to eight entries.
    // GifMakeMapObject refuses a count that is not a power of two.
    Colors.resize(size_t(1) << Bits, GifColorType {0, 0, 0});
    ColorMapObject* Map = GifMakeMapObject(1 << Bits, Colors.data());
    if (!Map) throw Exception("Out of memory");

    std::string Out;
    int Error = 0;
    GifFileType* File = EGifOpen(&Out, GifWriteMemory, &Error);
    if (!File) {
        GifFreeMapObject(Map);
        throw Exception("The picture cannot be saved as GIF");
    }
    // The chain stops at the first failure, and the row loop below does not start unless both
    // descriptors were written.
    bool Ok = EGifPutScreenDesc(File, W, H, Bits, 0, Map) != GIF_ERROR && EGifPutImageDesc(File, 0, 0, W, H, false, nullptr) != GIF_ERROR;
    for (int Y = 0; Ok && Y < H; ++Y) Ok = EGifPutLine(File, Indexes.data() + size_t(Y) * size_t(W), W) != GIF_ERROR;
    // The close stands before Ok in the expression so that it runs even after a failed write; it
    // also frees File and writes the end of the stream.
    Ok = EGifCloseFile(File, &Error) != GIF_ERROR && Ok;
    // Still owned here, since EGifPutScreenDesc works with a copy of its own.
    GifFreeMapObject(Map);
    if (!Ok) throw Exception("The picture cannot be saved as GIF");
    return Out;
}

// Decodes into a local first: an exception then leaves FData and FBitmap as they were.
void TGIFImage::LoadFromStream(const void* Data, size_t Size) {
    TDib Decoded;
    DecodeGif(Data, Size, Decoded);
    FData.assign(static_cast<const char*>(Data), Size);
    FBitmap = std::move(Decoded);
}

void TGIFImage::LoadFromFile(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In) throw Exception("Cannot open file \"" + FileName + "\".");
    std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    LoadFromStream(Bytes.data(), Bytes.size());
}

// Decodes its own output again, so that FBitmap shows what the stored bytes hold, with colours
// reduced and alpha flattened, rather than the bitmap passed in.
void TGIFImage::Assign(const TDib& Bitmap) {
    std::string Bytes = EncodeGif(Bitmap);
    TDib Decoded;
    DecodeGif(Bytes.data(), Bytes.size(), Decoded);
    FData = std::move(Bytes);
    FBitmap = std::move(Decoded);
}

} // namespace qv
