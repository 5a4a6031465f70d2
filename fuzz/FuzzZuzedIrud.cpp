// A ZuzedIrud cache as a damaged or hostile file may hold it: read, and when it
// reads, every entry counted once more and the lists written out again.
#include "proofing/ZuzedIrud.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::TZuzedIrudList Words, Pairs;
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    if (!qv::DecodeZuzedIrudCache(Bytes, Words, Pairs)) {
        if (!Words.Empty() || !Pairs.Empty()) __builtin_trap();
        return 0;
    }
    if (Words.Counts.size() != Words.Items.size() || Pairs.Counts.size() != Pairs.Items.size()) __builtin_trap();
    for (size_t I = 0; I < Words.Size() && I < 256; ++I) Words.Count(Words.Items[I], 0);
    qv::TZuzedIrudList W2, P2;
    if (!qv::DecodeZuzedIrudCache(qv::EncodeZuzedIrudCache(Words, Pairs), W2, P2) && !Words.Empty() && !Pairs.Empty())
        __builtin_trap();
    return 0;
}
