#pragma once
// The wrap point the mouse of a document window drags, as the wrap polygon's
// painter shows it before anything is stored: the shape (nil when no point is
// dragged), the index (>= 0 replaces that point, < 0 inserts one at position
// -index) and the point in shape units. One mouse drags at a time, so the
// program keeps one.
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

struct TWrapPointDragShown {
    const TShape* Shape = nullptr;
    int32_t Index = 0;
    TPoint Point{};
};
extern TWrapPointDragShown WrapPointDragShown;

} // namespace qv
