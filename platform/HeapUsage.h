#pragma once
// How much heap the program has in use, for the caches and pools that stop
// recycling objects when memory runs high.
#include <cstdint>

namespace qv {

// Above this many bytes in use, pools free released objects instead of keeping them.
constexpr uint64_t HeapPressureLimit = 0x40000000;

// Bytes currently allocated from the heap (small blocks and mapped large ones).
uint64_t GetHeapInUse();

// Keeps freed memory at the top of the heap for the next allocations instead of
// handing it back to the system at once. Printing and saving allocate and free
// buffers of a few hundred kilobytes for every page; returning and refetching
// them cost more than the work itself. Called once at start-up.
void KeepHeapForReuse();

} // namespace qv
