#pragma once
// Scrolling the document view: the scroll origin, the scrolls that move the
// window's pixels and paint only the uncovered strip, and the synchronised
// scrolling of two documents shown side by side.
#include "document/Forward.h"

#include <functional>

namespace qv {

// A scroll moves the window's pixels when it is shorter than this share of the
// view (in twentieths); a longer one paints the whole view.
constexpr int32_t ScrollMovesPixelsBelow = 17;

// The two documents shown side by side (both null: none). The side-by-side
// commands set it and clear it before either document goes away.
void SetSideBySidePair(TDoc* First, TDoc* Second);
// Turns synchronised scrolling of the pair on or off. Turning it on stores in each
// document the distance from its vertical origin to the other's.
void SetSynchronisedScrolling(bool On);
bool SynchronisedScrolling();
// The document the user acts on (the main window's current document, or the
// active one); only its scrolls are mirrored. Without a query every document of
// the pair counts.
void SetActingDocumentQuery(std::function<TDoc*()> Query);

} // namespace qv
