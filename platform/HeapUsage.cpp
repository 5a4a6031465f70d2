#include "platform/HeapUsage.h"

#include <malloc.h>

#include <chrono>
#include <mutex>

namespace qv {

bool THeapReadSpacing::ReadDue(int64_t NowNs) const { return !Read || NowNs >= NextReadNs; }

void THeapReadSpacing::Took(int64_t StartNs, int64_t EndNs) {
    Read = true;
    NextReadNs = EndNs + (EndNs - StartNs) * HeapReadSpacingFactor;
}

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

uint64_t GetHeapInUse() {
    static std::mutex Lock;
    static THeapReadSpacing Spacing;
    static uint64_t Last = 0;
    const std::lock_guard<std::mutex> Guard(Lock);
    const int64_t Start = SteadyNs();
    if (!Spacing.ReadDue(Start)) return Last;
    struct mallinfo2 Info = ::mallinfo2();
    Last = uint64_t(Info.uordblks) + uint64_t(Info.hblkhd);
    Spacing.Took(Start, SteadyNs());
    return Last;
}

namespace {

// The allocator's own starting limit for mapped blocks.
constexpr int DefaultMappedBlockBytes = 128 << 10;
int LargeBlockScopes = 0;

} // namespace

TLargeBlocksFromHeap::TLargeBlocksFromHeap() {
    if (LargeBlockScopes++ == 0) ::mallopt(M_MMAP_THRESHOLD, LargeHeapBlockBytes);
}

TLargeBlocksFromHeap::~TLargeBlocksFromHeap() {
    if (--LargeBlockScopes == 0) ::mallopt(M_MMAP_THRESHOLD, DefaultMappedBlockBytes);
}

void KeepHeapForReuse() {
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    ::mallopt(M_TOP_PAD, 64 << 20);
}

} // namespace qv
