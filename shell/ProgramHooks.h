#pragma once
// The hooks whose answers belong to the program as a whole rather than to one
// unit's start-up: what the lower units (the document model, the base forms,
// the message boxes, the options, the document windows, saving) ask of the main
// window, the command manager and the panes. Start-up installs them once the
// main window, the dispatcher and the options exist; the tests that run the
// program's start-up get them the same way.
namespace qv {

void InstallProgramHooks();

} // namespace qv
