#include "platform/HeapUsage.h"

#include <malloc.h>

namespace qv {

uint64_t GetHeapInUse() {
    struct mallinfo2 Info = ::mallinfo2();
    return uint64_t(Info.uordblks) + uint64_t(Info.hblkhd);
}

} // namespace qv
