#pragma once
// The idle work of the document windows' view extras: hover-preview stages, the
// redraw of a split window's stale picture pane, the find hits' visibility and
// the search for the selected word's occurrences, run for every open document.
#include <cstdint>

namespace qv {

class TIdleWork;

// Adds the view extras to the idle steps they belong to (the per-document
// upkeep, the find highlight and the word highlight scan).
void InstallViewExtrasIdleSteps(TIdleWork& Work);
// One pass over the open documents (what the installed steps run); Now is the
// tick count, InputIdle500 whether 500 ms passed without user input.
void RunViewExtrasUpkeep(uint32_t Now, bool InputIdle500);
void RunViewExtrasFindHighlight();
void RunViewExtrasWordScan(uint32_t Now);

} // namespace qv
