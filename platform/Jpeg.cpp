/*
 * Turns JPEG data into 32-bit bitmaps and back with libjpeg, and keeps a picture in its compressed
 * form. Two inner functions hold all the libjpeg calls and report failure by a return value and a
 * message. The outer functions turn a failure into an exception or, when only the size is read,
 * into false. TJPEGImage reads just the header when loading and decodes the pixels when its bitmap
 * is asked for.
 */
#include "platform/Jpeg.h"

#include "platform/Exception.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <jerror.h>
#include <jpeglib.h>

namespace qv {

namespace {

// libjpeg reports errors through a callback that must not return; it jumps back
// to the caller's setjmp, and the caller turns it into an exception once no
// libjpeg frame is left on the stack.
struct TJpegErrors {
    // Must stay the first member: libjpeg hands back a pointer to the manager, and the callbacks
    // cast it to the whole structure to reach Jump and Message.
    jpeg_error_mgr Manager;
    jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr Info) {
    auto* E = reinterpret_cast<TJpegErrors*>(Info->err);
    (*Info->err->format_message)(Info, E->Message);
    longjmp(E->Jump, 1);
}

// Replaces libjpeg's default, which prints warnings to stderr. Warnings about damaged data do not
// stop the decoding; only errors take the jump.
void JpegQuietMessage(j_common_ptr, int) {}

// A progressive file can ask for any number of scans, each a pass over the whole
// picture; beyond this many it is taken as hostile.
constexpr int JpegMaxScans = 500;

// libjpeg calls this repeatedly during its passes, so the limit acts in the middle of decoding:
// scan 500 is still accepted, scan 501 jumps out. The is_decompressor test has to come before the
// cast.
void JpegLimitScans(j_common_ptr Info) {
    if (Info->is_decompressor && reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number > JpegMaxScans) {
        auto* E = reinterpret_cast<TJpegErrors*>(Info->err);
        std::snprintf(E->Message, sizeof E->Message, "too many scans");
        longjmp(E->Jump, 1);
    }
}

// Pixels a JPEG of this many bytes may declare: even a picture of one flat colour
// needs a few bits per 8 x 8 block, so anything far beyond is not a real file.
int64_t JpegPixelLimit(size_t Size) { return std::min<int64_t>(TDib::MaxPixels, int64_t(Size) * 1024 + (1 << 20)); }

// Must run before the jpeg_create call, which can itself report an error and needs the handler in
// place. Errors.Jump must be set by then too.
void JpegSetErrors(TJpegErrors& Errors, jpeg_common_struct* Info) {
    Info->err = jpeg_std_error(&Errors.Manager);
    Errors.Manager.error_exit = JpegErrorExit;
    Errors.Manager.emit_message = JpegQuietMessage;
    Errors.Message[0] = 0;
}

// Returns 0 on success, else fills Message. No object with a destructor lives in
// this frame, so the jump back from libjpeg skips nothing.
int JpegDecodeInto(const uint8_t* Data, size_t Size, TDib* Out, bool HeaderOnly, int32_t* Width, int32_t* Height,
                   char* Message) {
    jpeg_decompress_struct Info;
    TJpegErrors Errors;
    jpeg_progress_mgr Progress;
    // Zeroed so that the destroy call after an early jump finds null pointers instead of stray
    // ones.
    std::memset(&Info, 0, sizeof Info);
    JpegSetErrors(Errors, reinterpret_cast<jpeg_common_struct*>(&Info));
    // Returns 0 when first passed and 1 when an error callback jumps back. The text is copied out
    // because Errors ends with this frame.
    if (setjmp(Errors.Jump)) {
        std::memcpy(Message, Errors.Message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&Info);
        return 1;
    }
    jpeg_create_decompress(&Info);
    // Set after jpeg_create_decompress because that call clears the structure, keeping the error
    // handler but not the progress monitor.
    Progress.progress_monitor = JpegLimitScans;
    Info.progress = &Progress;
    Info.mem->max_memory_to_use = long(TDib::MaxPixels) * 4;
    // libjpeg reads straight from Data without copying it, so the bytes must stay valid until
    // decoding ends.
    jpeg_mem_src(&Info, Data, static_cast<unsigned long>(Size));
    jpeg_read_header(&Info, TRUE);
    *Width = int32_t(Info.image_width);
    *Height = int32_t(Info.image_height);
    // Leaves before Out is touched, so Out may be null here. The pixel limit is not applied
    // either: a size can be read from a picture that a full decode then refuses.
    if (HeaderOnly) {
        jpeg_destroy_decompress(&Info);
        return 0;
    }
    // Multiplied in 64 bits to avoid overflow. For 1000 bytes the limit is 1000 * 1024 + 1048576 =
    // 2072576 pixels, unless TDib::MaxPixels is lower: 1439 x 1439 passes, 1440 x 1440 is refused.
    if (int64_t(Info.image_width) * Info.image_height > JpegPixelLimit(Size)) {
        std::snprintf(Message, JMSG_LENGTH_MAX, "the picture is larger than its data can hold");
        jpeg_destroy_decompress(&Info);
        return 1;
    }
    // libjpeg can turn YCCK into CMYK but neither of them into RGB, so both are fetched as CMYK
    // and converted below.
    bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
    Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&Info);
    // Caught here so that the decompressor is destroyed before the failure is reported through
    // Message.
    try {
        Out->SetSize(int32_t(Info.output_width), int32_t(Info.output_height), 32);
    } catch (const std::exception& Failure) {
        std::snprintf(Message, JMSG_LENGTH_MAX, "%s", Failure.what());
        jpeg_destroy_decompress(&Info);
        return 1;
    }
    // One row from libjpeg's own image pool, released with Info, also after an error jump. A
    // vector would need its destructor run, which the jump skips.
    JSAMPARRAY Scratch = Cmyk ? (*Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE,
                                                         Info.output_width * 4, 1)
                              : nullptr;
    while (Info.output_scanline < Info.output_height) {
        int32_t Y = int32_t(Info.output_scanline);
        if (!Cmyk) {
            // Decoded directly into the bitmap, whose four bytes per pixel match the BGRA output.
            JSAMPROW Row = Out->Row(Y);
            jpeg_read_scanlines(&Info, &Row, 1);
            continue;
        }
        jpeg_read_scanlines(&Info, Scratch, 1);
        // Adobe's files store CMYK inverted, which is what the marker tells.
        bool Inverted = Info.saw_Adobe_marker;
        uint8_t* P = Out->Row(Y);
        for (JDIMENSION X = 0; X < Info.output_width; ++X, P += 4) {
            const JSAMPLE* S = Scratch[0] + X * 4;
            unsigned C = S[0], M = S[1], Yl = S[2], K = S[3];
            // From here on 255 means no ink. Plain red ink 0, 255, 255, 0 becomes 255, 0, 0, 255,
            // and the products below give blue 0, green 0, red 255.
            if (!Inverted) {
                C = 255 - C;
                M = 255 - M;
                Yl = 255 - Yl;
                K = 255 - K;
            }
            P[0] = uint8_t(Yl * K / 255);
            P[1] = uint8_t(M * K / 255);
            P[2] = uint8_t(C * K / 255);
            P[3] = 255;
        }
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return 0;
}

// Bitmap must have 32 bits per pixel, as its rows go to libjpeg unconverted; the fourth byte is
// ignored. Buffer and Size are final only after jpeg_finish_compress, and the caller frees the
// buffer.
int JpegEncodeFrom(const TDib* Bitmap, int Quality, unsigned char** Buffer, unsigned long* Size, char* Message) {
    jpeg_compress_struct Info;
    TJpegErrors Errors;
    std::memset(&Info, 0, sizeof Info);
    JpegSetErrors(Errors, reinterpret_cast<jpeg_common_struct*>(&Info));
    if (setjmp(Errors.Jump)) {
        std::memcpy(Message, Errors.Message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&Info);
        return 1;
    }
    jpeg_create_compress(&Info);
    jpeg_mem_dest(&Info, Buffer, Size);
    Info.image_width = JDIMENSION(Bitmap->Width);
    Info.image_height = JDIMENSION(Bitmap->Height);
    Info.input_components = 4;
    Info.in_color_space = JCS_EXT_BGRX;
    // Needs the input colour space set first, since the defaults are chosen from it.
    jpeg_set_defaults(&Info);
    // TRUE keeps the quantization values within the 8 bits of baseline JPEG, which matters at low
    // qualities.
    jpeg_set_quality(&Info, Quality, TRUE);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = const_cast<JSAMPROW>(Bitmap->Row(int32_t(Info.next_scanline)));
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    return 0;
}

} // namespace

void DecodeJpeg(const void* Data, size_t Size, TDib& Out) {
    if (Size == 0) throw Exception("The JPEG picture is empty");
    // Decoded into a local picture first, so Out keeps its old content when the decoding fails.
    TDib Result;
    char Message[JMSG_LENGTH_MAX] = {};
    int32_t Width = 0, Height = 0;
    if (JpegDecodeInto(static_cast<const uint8_t*>(Data), Size, &Result, false, &Width, &Height, Message) != 0)
        throw Exception(std::string("The JPEG picture cannot be read: ") + Message);
    Out = std::move(Result);
}

bool ReadJpegSize(const void* Data, size_t Size, int32_t& Width, int32_t& Height) {
    if (Size == 0) return false;
    char Message[JMSG_LENGTH_MAX] = {};
    // A bad header leaves both at 0; with no data at all the function has already returned and
    // they keep their old values.
    Width = Height = 0;
    return JpegDecodeInto(static_cast<const uint8_t*>(Data), Size, nullptr, true, &Width, &Height, Message) == 0;
}

std::string EncodeJpeg(const TDib& Bitmap, int Quality) {
    if (Bitmap.Empty()) throw Exception("An empty picture cannot be saved as JPEG");
    // Works on a copy because JPEG stores no transparency: the alpha is flattened on white, and
    // the caller's bitmap stays as it is.
    TDib Source = Bitmap;
    Source.FlattenAlphaOnWhite();
    if (Source.BitsPerPixel != 32) Source = Source.Converted(32);
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    char Message[JMSG_LENGTH_MAX] = {};
    // Quality is forced into 1 to 100, so 0 counts as 1 and 150 as 100.
    int Result = JpegEncodeFrom(&Source, std::clamp(Quality, 1, 100), &Buffer, &Size, Message);
    std::string Bytes = Result == 0 && Buffer ? std::string(reinterpret_cast<char*>(Buffer), Size) : std::string();
    // The buffer comes from libjpeg's malloc, hence free. It is released before the throw below,
    // after the bytes have been copied.
    std::free(Buffer);
    if (Result != 0) throw Exception(std::string("The picture cannot be saved as JPEG: ") + Message);
    return Bytes;
}

void TJPEGImage::LoadFromStream(const void* Data, size_t Size) {
    int32_t W = 0, H = 0;
    // Checked before any field changes, so a refused stream leaves the earlier picture whole. Only
    // the header is proved here; damage in the pixel data shows up in Bitmap.
    if (!ReadJpegSize(Data, Size, W, H)) throw Exception("The data is not a JPEG picture");
    FData.assign(static_cast<const char*>(Data), Size);
    FWidth = W;
    FHeight = H;
}

void TJPEGImage::LoadFromFile(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In) throw Exception("Cannot open file \"" + FileName + "\".");
    std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    LoadFromStream(Bytes.data(), Bytes.size());
}

void TJPEGImage::Assign(const TDib& Bitmap) {
    // Encoded before the fields change, so a failure keeps the old picture. The compression is
    // lossy: Bitmap gives back the decoded JPEG, not the exact pixels assigned.
    std::string Bytes = EncodeJpeg(Bitmap, CompressionQuality);
    FData = std::move(Bytes);
    FWidth = Bitmap.Width;
    FHeight = Bitmap.Height;
}

// Decodes anew on each call, so a caller that needs the pixels repeatedly should keep the result.
// Without data it returns an empty bitmap and does not throw.
TDib TJPEGImage::Bitmap() const {
    TDib Result;
    if (!FData.empty()) DecodeJpeg(FData.data(), FData.size(), Result);
    return Result;
}

} // namespace qv
