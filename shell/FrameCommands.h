#pragma once
// Connects the view commands (6000-8999) and the window commands (90000-92999)
// to the main window, the document windows, the side panel and the dialogs
// they open, and installs both groups (start-up).
namespace qv {

void InstallFrameCommands();
// Takes all of it away again (tests, shut-down).
void RemoveFrameCommands();

} // namespace qv
