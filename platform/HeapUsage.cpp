#include "platform/HeapUsage.h"

#include <malloc.h>

namespace qv {

uint64_t GetHeapInUse() {
    struct mallinfo2 Info = ::mallinfo2();
    return uint64_t(Info.uordblks) + uint64_t(Info.hblkhd);
}

void KeepHeapForReuse() {
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    ::mallopt(M_TOP_PAD, 64 << 20);
}

} // namespace qv
