#pragma once
// The sound manager and the help manager in the program: start-up fills the
// program parts that create and free them, play the start and exit sounds and
// hold sounds back, and connects the windows' sound and help hooks to them.
#include <cstdint>

namespace qv {

struct TProgramParts;

// Fills the parts of the sound and help managers that are still empty (a test
// may have put its own there) and the hooks that open the Sounds dialog.
void InstallSoundAndHelpParts(TProgramParts& Parts);
// Connects the window hooks (event sounds of the document windows, F1 of the
// forms and of the hot-key manager, the sound settings save) to the managers;
// the disconnection takes them away again.
void ConnectSoundAndHelpHooks();
void DisconnectSoundAndHelpHooks();

// The Sounds dialog (command 641): true when closed with OK.
bool RunSoundSettingsDialog();
// The About box.
void RunAboutBox();
// The program's icon (the About box's picture) on every window.
void InstallProgramIcon();

} // namespace qv
