#pragma once
// Connects the option dialogs to their commands: the Options dialog (640, 831)
// and the Backup Files dialog (123). The Zoom dialog (6200) is a view command
// (shell/FrameCommands.h).
namespace qv {

void InstallOptionDialogs();

} // namespace qv
