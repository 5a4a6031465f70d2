#pragma once
// Start-up's connection of the formatting, mouse-mode and tools commands: their
// command groups, the main window's mouse mode, and the services of the shell
// that these commands use. Shut-down takes the services away again.

namespace qv {

void ConnectFormatCommandsToShell();
void DisconnectFormatCommandsFromShell();

} // namespace qv
