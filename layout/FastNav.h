#pragma once
// Fast navigation marks: up to ten caret places, one per digit, each a hidden
// marker field in its document (so the place moves with the text). The slots
// themselves are the dispatcher's (FastNavSlot in document/Services.h); here is
// what the Fast Navigation window needs of them.
#include "document/Forward.h"

#include <cstdint>
#include <string>

namespace qv {

// The marker bit of a fast-navigation mark field's flags.
constexpr uint8_t FastNavMarkerFlag = 0x08;

// Whether the edit option "Fast na&vigation" is on (Edit flags bit 20 clear).
bool FastNavigationEnabled();
// Frees every slot whose document is no longer open, whose mark field is gone
// from its document or has lost its marker flag; frees all while the option is off.
void ValidateFastNavSlots();
// The hint of a digit's button: the document's name (the full path only with the
// "Show &full paths" option), its page (Print Layout) or paragraph, and how to
// remove the place; empty for a free digit.
std::string FastNavHint(int32_t Digit);
// A digit chosen in the window: a marked digit is freed (true: the window stays
// open); a free digit marks the caret of Doc as one undoable edit (false: the
// window closes).
bool SelectFastNavDigit(TDoc* Doc, int32_t Digit);

} // namespace qv
