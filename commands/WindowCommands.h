#pragma once
// The window commands (90000-92999): the document windows arranged inside the
// main window (cascade, tiles, minimise all and undo it, activation by list or
// number, the active window's state) and two documents viewed side by side.
// The document list dialog is the shell's, reached through
// WindowCommandServices().
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TDoc;

struct TWindowCommandServices {
    // The document list dialog: the chosen document, or nullptr (Cancel, or OK
    // on an empty list).
    std::function<TDoc*(const std::string& Caption, TDoc* Excluded, int32_t HelpTopic)> ChooseDocumentFromList;
    // The frame's arrangements of its document windows.
    std::function<void()> CascadeWindows;
    std::function<void(bool Horizontal)> TileWindows;
};
TWindowCommandServices& WindowCommandServices();

bool IsWindowCommandEnabled(int32_t Id);
void ExecuteWindowCommand(int32_t Id);
void MinimizeAllDocuments();
void UndoMinimizeAll();
void ActivateDocumentFromList();
// 0 normal, 1 minimised, 2 maximised.
void SetActiveDocumentWindowState(int32_t State);
void ToggleSideBySide();
void SwapSideBySide();
void InstallWindowCommands();
// A document that goes away loses its minimised-by-command mark.
void ForgetDocInWindowCommands(const TDoc& Doc);

} // namespace qv
