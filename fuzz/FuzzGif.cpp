// A GIF decoded to its first frame.
#include "platform/Exception.h"
#include "platform/Gif.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::TDib Image;
    try {
        qv::DecodeGif(Data, Size, Image);
    } catch (const qv::Exception&) {
    }
    return 0;
}
