#pragma once
// Each header, footer and note is a story of its own within its story list.
#include "document/Forward.h"

#include <cstdint>

namespace qv {

// The last paragraph of the header, footer or note that holds Par (the story's
// last paragraph outside them, and in the main text).
int32_t HolderLastPar(TDoc& Doc, int32_t Par);

} // namespace qv
