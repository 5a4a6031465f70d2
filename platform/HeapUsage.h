#pragma once
// How much heap the program has in use, for the caches and pools that stop
// recycling objects when memory runs high.
#include <cstddef>
#include <cstdint>

namespace qv {

// Above this many bytes in use, pools free released objects instead of keeping them.
constexpr uint64_t HeapPressureLimit = 0x40000000;

// The memory the program's data holds: its resident private pages, that is the
// heap in use, what the allocator keeps for reuse and the threads' stacks. It is
// read from the system in microseconds. The allocator's own count of the bytes
// in use walked every free block under the heap's lock: 3 to 6 ms after the
// 1,000-page document had opened (inside the first slice of background
// pagination), a second and more on a long session's fragmented heap. Where
// the system gives no figure the allocator's count stands in. The figure is
// read again only after many times as long as the last reading took, and the
// last one is given in between.
uint64_t GetHeapInUse();
// The resident private bytes, -1 when the system does not tell.
int64_t ResidentPrivateBytes();

// When GetHeapInUse reads the heap again: not before HeapReadSpacingFactor times
// the last reading's duration has passed after it.
constexpr int64_t HeapReadSpacingFactor = 50;
struct THeapReadSpacing {
    bool Read = false;
    int64_t NextReadNs = 0;
    bool ReadDue(int64_t NowNs) const;
    void Took(int64_t StartNs, int64_t EndNs);
};

// Has the allocator merge and sort, now, the blocks that were freed since it
// last did. It defers that work to the first request that its caches of freed
// blocks cannot serve: after the 1,000-page document was read (its paragraphs'
// streams made to fit leave some 30,000 small blocks free between the kept
// ones) that request came in the first slice of background pagination, 6 ms of
// it. Called when a document has been read.
void SortFreedHeapBlocks();
// A size between the small blocks' caches and the blocks mapped on their own,
// and how many requests: each sorts at most 10,000 waiting blocks.
constexpr size_t FreedBlockSortBytes = 64 << 10;
constexpr int32_t FreedBlockSortRequests = 16;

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
