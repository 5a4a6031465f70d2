#pragma once
// The state of a search in one document: the range searched, the scope (0 the
// whole document, 1 the selection, 2 the rest of the document), whether the
// selection was made by a search, the flag the search sets while it moves the
// caret or selects by itself, and the last whole match. While that flag is
// clear, every caret move and edit ends the scope, and every selection change
// also forgets that the selection was found.
#include "document/DocPos.h"

#include <cstdint>

namespace qv {

class TDoc;

struct TDocSearchState {
    TPooledFragment SearchRange{AcquireFragment()};
    uint8_t Scope = 0;
    uint8_t FoundItem = 0;
    uint8_t Selecting = 0;
    TDocRange LastWholeMatch{};
};

TDocSearchState& SearchStateOf(TDoc& Doc);
// A caret move or edit (ClearFound false) or a selection change (true) made
// while no search is selecting.
void EndSearchScope(TDoc& Doc, bool ClearFound);

} // namespace qv
