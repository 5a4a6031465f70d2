// A PNG decoded; a picture that loads is saved again and reduced to a palette.
#include "foundation/Memory.h"
#include "foundation/PNG.h"
#include "foundation/Quantizer.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::TPNGImage Image;
    try {
        Image.LoadFromStream(Data, Size);
    } catch (const qv::Exception&) {
        return 0;
    }
    qv::TMemory Stream;
    Image.SaveToStream(Stream);
    qv::TDib Copy = Image;
    qv::ReduceBitmapToPalette(Copy);
    return 0;
}
