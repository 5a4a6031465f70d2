#include "platform/HeapUsage.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// A slow reading of the heap (a long document's fragmented heap) is not repeated
// on the next call; a quick one is repeated almost at once.
TEST(HeapUsage, ReadingsAreSpacedByWhatTheLastOneCost) {
    struct TCase {
        int64_t TookNs;
        int64_t LaterNs;   // after the end of the reading
        bool Due;
    };
    const TCase Cases[] = {
        {1'000'000'000, 1'000'000'000, false},
        {1'000'000'000, HeapReadSpacingFactor * 1'000'000'000 - 1, false},
        {1'000'000'000, HeapReadSpacingFactor * 1'000'000'000, true},
        {1'000, HeapReadSpacingFactor * 1'000, true},
    };
    for (const TCase& C : Cases) {
        THeapReadSpacing Spacing;
        EXPECT_TRUE(Spacing.ReadDue(5));   // the first reading is always made
        Spacing.Took(5, 5 + C.TookNs);
        EXPECT_EQ(Spacing.ReadDue(5 + C.TookNs + C.LaterNs), C.Due) << C.TookNs << " " << C.LaterNs;
    }
}

// The memory figure the pools and the idle release go by follows what the
// program holds: 256 MB of private memory written over counts, and stops
// counting once it is handed back.
TEST(HeapUsage, ResidentFigureFollowsMemoryTakenAndGivenBack) {
    const int64_t Before = ResidentPrivateBytes();
    ASSERT_GT(Before, 0);
    constexpr size_t Size = size_t(256) << 20;
    void* Block = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(Block, MAP_FAILED);
    std::memset(Block, 1, Size);
    const int64_t Holding = ResidentPrivateBytes();
    EXPECT_GE(Holding - Before, int64_t(Size) * 9 / 10);
    ::munmap(Block, Size);
    EXPECT_LE(ResidentPrivateBytes(), Holding - int64_t(Size) * 9 / 10);
}

// Small blocks freed between kept ones wait in the allocator's quick lists
// until something makes it sort them; after the call none waits there.
TEST(HeapUsage, FreedSmallBlocksAreSortedAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for the system's";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for the system's";
#endif
#endif
    std::vector<void*> Blocks;
    for (int32_t I = 0; I < 4000; ++I) Blocks.push_back(std::malloc(48));
    for (size_t I = 0; I < Blocks.size(); I += 2) std::free(Blocks[I]);
    EXPECT_GT(::mallinfo2().smblks, 0u);
    SortFreedHeapBlocks();
    EXPECT_EQ(::mallinfo2().smblks, 0u);
    for (size_t I = 1; I < Blocks.size(); I += 2) std::free(Blocks[I]);
}

} // namespace QV_FILE_NS
} // namespace qv
