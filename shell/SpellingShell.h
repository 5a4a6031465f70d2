#pragma once
// Spelling as you type joined to the program: the spell slice of the main
// window's spelling timer, the check of lines before they are painted, the word
// being typed, the spelling context menu of the document window, "Show next
// misspelling" in the idle handler, the pause while a message box shows, and the
// status text of the spelling panel.
#include <cstdint>
#include <string>

namespace qv {

class TDoc;

// Installs the hooks (start-up, after the proofing queries).
void InstallSpellingAsYouType();

// The status text of the spelling panel for a document's spelling state (0 when
// spelling as you type is off).
const char* SpellingStatusText(uint8_t State);
// The document's spelling state: 0 off, 1 not started, 2 complete and clean, 3
// complete with text no spellchecker covers, 4 complete with misspellings, 5 running.
uint8_t DocSpellingState(TDoc& Doc);

// The command manager's quiet state: no messages and no questions while the
// spelling context menu's Spellcheck Dialog runs its session.
bool CommandsQuiet();

// "Show next misspelling" asked from the idle handler (command 845): runs until
// it shows a word or the document's scan is no longer running.
void RequestShowNextMisspelling();

} // namespace qv
