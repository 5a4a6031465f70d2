#pragma once
// Connects the file, editing and clipboard commands to the running shell: the
// document dispatcher, the main window's close question and file dialogs, and
// the clipboard manager's word before the program closes.
#include <cstdint>
#include <vector>

namespace qv {

struct TSaveDialogRequest;

// Installs the command groups and fills FileCommandServices() and the save
// dialog of SaveServices() from the dispatcher and the main window. Called once
// at start-up, after the dispatcher is connected to the frame.
void ConnectFileCommandsToShell();
// The document formats the save dialog offers, in its order: those that can be
// written now.
std::vector<int32_t> SaveDialogFormats();
// The program's own save dialog (what ConnectFileCommandsToShell installs).
bool RunSaveDocumentDialog(TSaveDialogRequest& Request);

} // namespace qv
