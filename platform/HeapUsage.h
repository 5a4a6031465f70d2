#pragma once
// How much heap the program has in use, for the caches and pools that stop
// recycling objects when memory runs high.
#include <cstdint>

namespace qv {

// Above this many bytes in use, pools free released objects instead of keeping them.
constexpr uint64_t HeapPressureLimit = 0x40000000;

// Bytes currently allocated from the heap (small blocks and mapped large ones).
// Reading the figure walks the allocator's free lists, which a long document's
// heap makes take a second and more; the figure is read again only after many
// times as long as the last reading took, and the last one is given in between.
uint64_t GetHeapInUse();

// When GetHeapInUse reads the heap again: not before HeapReadSpacingFactor times
// the last reading's duration has passed after it.
constexpr int64_t HeapReadSpacingFactor = 50;
struct THeapReadSpacing {
    bool Read = false;
    int64_t NextReadNs = 0;
    bool ReadDue(int64_t NowNs) const;
    void Took(int64_t StartNs, int64_t EndNs);
};

// Keeps freed memory at the top of the heap for the next allocations instead of
// handing it back to the system at once. Printing and saving allocate and free
// buffers of a few hundred kilobytes for every page; returning and refetching
// them cost more than the work itself. Called once at start-up.
void KeepHeapForReuse();

// While one lives, blocks of up to LargeHeapBlockBytes come from the heap (and
// go back to it) instead of being mapped from the system and unmapped when
// freed. Qt's PDF writer reads every finished page through a buffer of
// megabytes and compresses it into another; mapped afresh and unmapped for each
// page, with their page tables, they cost more than the compression. Setting
// the heap's thresholds at start-up (above) ended the allocator's own raising
// of that limit, which would otherwise have kept them in the heap too.
constexpr int LargeHeapBlockBytes = 32 << 20;
class TLargeBlocksFromHeap {
public:
    TLargeBlocksFromHeap();
    ~TLargeBlocksFromHeap();
    TLargeBlocksFromHeap(const TLargeBlocksFromHeap&) = delete;
    TLargeBlocksFromHeap& operator=(const TLargeBlocksFromHeap&) = delete;
};

} // namespace qv
