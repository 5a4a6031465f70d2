#pragma once
// Connects the Find and Replace window and the search operations to the program:
// the settings, the editing commands, the checked states, Esc during a search,
// the progress display, sounds and the occurrence highlighting.

namespace qv {

void InstallFindReplace();
// The window is made before the options load and freed at shut-down.
void CreateFindReplaceWindow();
void FreeFindReplaceWindow();

} // namespace qv
