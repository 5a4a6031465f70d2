#include "platform/HeapUsage.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

int64_t ResidentPrivateBytes() {
    // "size resident shared ..." in pages; shared counts the resident pages of
    // files (the libraries, fonts) and shared memory.
    const int Fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return -1;
    char Text[128];
    const ssize_t Read = ::read(Fd, Text, sizeof(Text) - 1);
    ::close(Fd);
    if (Read <= 0) return -1;
    Text[Read] = 0;
    unsigned long long Size = 0, Resident = 0, Shared = 0;
    if (std::sscanf(Text, "%llu %llu %llu", &Size, &Resident, &Shared) != 3 || Shared > Resident) return -1;
    return int64_t(Resident - Shared) * int64_t(::sysconf(_SC_PAGESIZE));
}

uint64_t GetHeapInUse() {
    static std::mutex Lock;
    static THeapReadSpacing Spacing;
    static uint64_t Last = 0;
    const std::lock_guard<std::mutex> Guard(Lock);
    const int64_t Start = SteadyNs();
    if (!Spacing.ReadDue(Start)) return Last;
    const int64_t Resident = ResidentPrivateBytes();
    if (Resident >= 0) {
        Last = uint64_t(Resident);
    } else {
        struct mallinfo2 Info = ::mallinfo2();
        Last = uint64_t(Info.uordblks) + uint64_t(Info.hblkhd);
    }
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

void SortFreedHeapBlocks() {
    // A request of a size that no cache holds first merges the small freed
    // blocks and then sorts the waiting ones into their lists, up to some
    // thousands of them a request; asking a few times over empties the queue.
    for (int32_t I = 0; I < FreedBlockSortRequests; ++I) {
        void* volatile Block = std::malloc(FreedBlockSortBytes);
        std::free(Block);
    }
}

void KeepHeapForReuse() {
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    ::mallopt(M_TOP_PAD, 64 << 20);
}

} // namespace qv
