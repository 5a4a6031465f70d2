/*
 * Puts the formatting, font, paragraph and tools command groups in place at start-up and gives the
 * tools commands callbacks into the main window and the document dispatcher. Callbacks that need
 * the window or the dispatcher look it up at each call, so they also work before it exists or
 * after it is gone. Disconnecting replaces whole service records and clears the mouse-mode hooks.
 */
#include "shell/FormatCommandsShell.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/FontCommands.h"
#include "commands/FormatCommandServices.h"
#include "commands/FormatObjectCommands.h"
#include "commands/ParagraphCommands.h"
#include "commands/ToolbarManager.h"
#include "commands/ToolsCommands.h"
#include "foundation/Constants.h"
#include "layout/DocFormMouse.h"
#include "shell/FormatDialogsDlg.h"
#include "shell/DocDisp.h"
#include "shell/MainForm.h"
#include "shell/ProgramSetup.h"
#include "tables_fields/TableDialogsForm.h"

namespace qv {

void ConnectFormatCommandsToShell() {
    InstallParagraphCommands();
    InstallFontCommands();
    InstallFormatObjectCommands();
    InstallToolsCommands();
    ConnectProgramSetupCommands();
    ConnectFormatDialogs();
    ConnectTableDialogs();
    TToolsCommandServices& S = ToolsCommandServices();
    S.CloseMainWindow = [] {
        TMainForm* Form = MainForm();
        if (!Form) return false;
        Form->Close();
        // A close can be refused, so the answer is what the form recorded and not merely that
        // Close was called.
        return Form->CloseAccepted;
    };
    S.RelayoutAll = [] {
        if (DocDispatcher()) DocDispatcher()->RelayoutAll();
    };
    S.IsPortableCopy = [] { return PortableMode; };
    S.MouseModeChanged = [](uint8_t Mode) {
        if (MainForm()) MainForm()->MouseMode = Mode;
        RefreshCursorUnderMouse();
    };
}

void DisconnectFormatCommandsFromShell() {
    ToolsCommandServices() = TToolsCommandServices{};
    FormatCommandServices() = TFormatCommandServices{};
    DisconnectFormatDialogs();
    DisconnectTableDialogs();
    SetMainMouseModeValue(0);
    CommandHooks().MouseMode = nullptr;
    ToolbarManagerHooks().MouseMode = nullptr;
    CheckedStateHooks().SelectedRowHeaderFlags = nullptr;
}

} // namespace qv
