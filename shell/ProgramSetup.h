#pragma once
// Start-up's connection of the program's own set-up: factory settings, file
// associations, installing a copy and uninstalling, for the switches "assoc" and
// "ui" and the commands 647, 650 and 660.

namespace qv {

struct TProgramParts;

// Fills the start-up's parts for "assoc" and "ui" where they are empty.
void InstallProgramSetupParts(TProgramParts& Parts);
// The dialogs behind the tools commands 647, 650 and 660.
void ConnectProgramSetupCommands();

} // namespace qv
