#pragma once

namespace qv {

// Gives the editing group's units what they need of the shell's windows; the
// program's start-up calls it after the main window and the dispatcher exist.
void ConnectEditCommandsToShell();
// Frees the Go To window and the browse list before the main window goes.
void FreeEditCommandWindows();

} // namespace qv
