#include "platform/HeapUsage.h"

#include <gtest/gtest.h>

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

} // namespace QV_FILE_NS
} // namespace qv
