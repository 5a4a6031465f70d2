// A JPEG read for its size and decoded.
#include "platform/Exception.h"
#include "platform/Jpeg.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    int32_t Width = 0, Height = 0;
    qv::ReadJpegSize(Data, Size, Width, Height);
    qv::TDib Image;
    try {
        qv::DecodeJpeg(Data, Size, Image);
    } catch (const qv::Exception&) {
    }
    return 0;
}
