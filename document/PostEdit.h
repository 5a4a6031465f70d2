#pragma once
// TPostActions: what the view needs after an edit, collected by the undo steps
// while they run (from which page to lay out again, what to repaint, where the
// caret and selection go, a point to scroll to) and carried out at once by
// TDoc::PostEditUpdate. The steps never touch the view themselves.
#include "document/DocPos.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

class TPostActions {
public:
    TPostActions();
    TPostActions(const TPostActions&) = delete;
    TPostActions& operator=(const TPostActions&) = delete;

    int32_t FirstPage = UnsetInt32;   // none: no layout needed
    TDocRange RepaintRange{};         // all zero: repaint the whole window
    TDocPos CaretAfter;
    TPooledFragment SelectionAfter;   // one empty range = no selection
    int32_t ScrollX = UnsetInt32;     // twips; none = no scroll point
    int32_t ScrollY = 0;
    TDocPos ScrollPos;

    // The caret and the scroll position keep their last values.
    void Reset();
    bool RepaintRangeIsWhole() const;
};

// Mouse-tracking states of the document window (the window keeps its own flags;
// these masks select the states in which it is busy with the mouse).
constexpr uint32_t MouseOperationMask = 0x1E0A0D42;
constexpr uint32_t CaretHeldByMouseMask = 0x1E020D02;

} // namespace qv
