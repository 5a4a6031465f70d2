#pragma once
// The document a paste reads its source for, while it is read (nullptr at other
// times): a reader whose source names no look, as clipboard HTML often does,
// takes the look of the place the paste goes to.
#include "document/Forward.h"

namespace qv {

TDoc* DocBeingPastedInto();

} // namespace qv
