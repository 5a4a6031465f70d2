#pragma once
// TSlotBlocks: equal-sized slots for records made by the million (a long
// document's lines), carved from blocks aligned to their own size: a slot costs
// no allocator header, and the block of a slot is found from its address. A
// block whose slots have all been given back returns to the system, unless it is
// the only block with room (a slot taken and given back in turn does not make
// and free a block each time). Not thread-safe.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

class TSlotBlocks {
public:
    static constexpr size_t BlockBytes = 64 * 1024;

    // SlotBytes: at least a pointer's size, a multiple of 8.
    explicit TSlotBlocks(size_t SlotBytes);
    // Frees the blocks with room: give every slot back first.
    ~TSlotBlocks();
    TSlotBlocks(const TSlotBlocks&) = delete;
    TSlotBlocks& operator=(const TSlotBlocks&) = delete;

    // A slot of SlotBytes, aligned to 8; throws std::bad_alloc.
    void* Take();
    // A slot from Take of this object; nothing for nullptr.
    void Give(void* Slot) noexcept;

    int32_t SlotsPerBlock() const { return FPerBlock; }
    // Blocks held now, full or not.
    size_t BlockCount() const { return FBlockCount; }

private:
    struct TBlock;
    size_t FSlotBytes;
    int32_t FPerBlock;
    std::vector<TBlock*> FWithRoom;   // each block knows its index here
    size_t FBlockCount = 0;
};

} // namespace qv
