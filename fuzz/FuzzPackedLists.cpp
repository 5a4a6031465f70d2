// The dispatcher's packed lists: the input both as a zlib block and as the bytes
// inside one.
#include "foundation/Options.h"

#include <cstddef>
#include <cstdint>
#include <vector>
#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::vector<uint8_t> Bytes(Data, Data + Size);
    qv::UnpackWritingData(Bytes);
    qv::UnpackEbookMeta(Bytes);
    uLongf Packed = compressBound(uLong(Size));
    std::vector<uint8_t> Block(Packed);
    if (compress(Block.data(), &Packed, Data, uLong(Size)) == Z_OK) {
        Block.resize(Packed);
        qv::UnpackWritingData(Block);
        qv::UnpackEbookMeta(Block);
    }
    return 0;
}
