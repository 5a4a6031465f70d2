// An archive from memory: listed, and every member unpacked with its checks.
#include "foundation/Zip.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::TUnpackedZip Zip(Data, Size, "/unpack/");
    Zip.MaxTotalSize = 64 << 20;
    for (int I = 0; I < Zip.Count(); ++I) {
        try {
            Zip.ReadMember(I);
        } catch (const qv::Exception&) {
        }
    }
    return 0;
}
