#pragma once
// Word completion while typing: after each typed character the spellcheck
// manager's candidates are shown in the popup under the caret; Enter or a double
// click puts the highlighted one in place of the typed prefix.
#include <cstdint>

namespace qv {

class TDoc;

// Looks for candidates at the caret and shows or hides the popup. Allowed is
// false when the keystroke must not offer any (AutoCorrect changed the text,
// typing into several places, an edit that did not take effect).
void OfferZuzedIrudCompletion(TDoc& Doc, bool Allowed);
// Enter in the shown popup: the highlighted candidate replaces the prefix; false
// when nothing was accepted (the key then does its ordinary work).
bool AcceptShownZuzedIrudCandidate(TDoc& Doc);
// Connects the document window's popup hooks.
void InstallZuzedIrudTyping();
// The idle pass fills the active document's word index for completion in short
// slices once typing pauses, so that a key's search never reads the text itself.
constexpr uint32_t ZuzedIrudIndexPauseMs = 200;
constexpr uint32_t ZuzedIrudIndexSliceMs = 4;
void ZuzedIrudIndexIdleStep();
void InstallZuzedIrudIndexUpkeep();

} // namespace qv
