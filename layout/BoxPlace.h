#pragma once

#include "platform/Types.h"

namespace qv {

class TBox;

// A box's rectangle on its page in twips: its own rectangle moved by the tops and
// lefts of every box above it up to the page (a page's own rectangle is not added).
TRect BoxRectOnPage(const TBox* Box);

} // namespace qv
