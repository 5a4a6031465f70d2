/*
 * Checks a packed id-text block once, copies it, and then looks texts up by binary search. Load
 * tests the order of the ids and the range of each text before it keeps the block, so Find can
 * read ids and descriptors without bounds checks of its own. A refused block leaves the count at
 * 0, and Find's loop then does not run.
 */
#include "commands/CommandTables.h"

#include <cstring>

namespace qv {

namespace {

uint32_t PackedLongAt(const std::string& Block, size_t Offset) {
    const auto* Bytes = reinterpret_cast<const unsigned char*>(Block.data()) + Offset;
    return uint32_t(Bytes[0]) | uint32_t(Bytes[1]) << 8 | uint32_t(Bytes[2]) << 16 | uint32_t(Bytes[3]) << 24;
}

} // namespace

void TPackedIdTexts::Clear() {
    FBlock.clear();
    FCount = 0;
    FLoaded = false;
}

bool TPackedIdTexts::Load(const unsigned char* Data, size_t Size) {
    Clear();
    // Set before the checks, so Loaded also answers true after a refused block.
    FLoaded = true;
    if (!Data || Size < 4)
        return false;
    std::string Block(reinterpret_cast<const char*>(Data), Size);
    // N is 64 bits wide so that 4 + 8 * N cannot wrap for a huge count.
    const uint64_t N = PackedLongAt(Block, 0);
    if (4 + 8 * N > Size)
        return false;
    uint32_t Previous = 0;
    for (uint64_t I = 0; I < N; ++I) {
        const uint32_t Id = PackedLongAt(Block, size_t(4 + 4 * I));
        if (I > 0 && Id <= Previous)
            return false;
        Previous = Id;
        const uint32_t Descriptor = PackedLongAt(Block, size_t(4 + 4 * N + 4 * I));
        const uint64_t Length = Descriptor & 0x3FF, Offset = Descriptor >> 10;
        if (Offset + Length > Size)
            return false;
    }
    FBlock = std::move(Block);
    FCount = int32_t(N);
    return true;
}

uint32_t TPackedIdTexts::IdAt(int32_t Index) const {
    return PackedLongAt(FBlock, size_t(4 + 4 * Index));
}

bool TPackedIdTexts::Find(uint32_t Id, std::string& Text) const {
    Text.clear();
    int32_t Low = 0, High = FCount - 1;
    while (Low <= High) {
        const int32_t Middle = Low + (High - Low) / 2;
        const uint32_t Here = IdAt(Middle);
        if (Here == Id) {
            const uint32_t Descriptor = PackedLongAt(FBlock, size_t(4 + 4 * FCount + 4 * Middle));
            // A descriptor of 20485 is 20 * 1024 + 5: five bytes from offset 20.
            Text.assign(FBlock, Descriptor >> 10, Descriptor & 0x3FF);
            return true;
        }
        if (Here < Id)
            Low = Middle + 1;
        else
            High = Middle - 1;
    }
    return false;
}

std::string TPackedIdTexts::Find(uint32_t Id) const {
    std::string Text;
    Find(Id, Text);
    return Text;
}

} // namespace qv
