// The program-wide answers to the lower units' hooks (see the header).
#include "shell/ProgramHooks.h"

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/ToolbarManager.h"
#include "commands/ValuedCommands.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "files/SaveSelection.h"
#include "foundation/BaseForm.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/PageNumForm.h"
#include "layout/DocForm.h"
#include "layout/SplitView.h"
#include "layout/TypingPopups.h"
#include "panels/ListPaneRefresh.h"
#include "proofing/FindPattern.h"
#include "shell/DocumentMenus.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

// A cancellable long operation holds the command manager: the search of Find,
// Replace and Replace All, which lets the user press Esc meanwhile.
bool LongOperationRunning() { return FindState().SearchRunning; }

// The clipboard messages a command form receives run the clipboard commands.
void RunClipboardMessage(QWidget*, QEvent* Event) {
    if (Event->type() != TClipboardMessageEvent::EventType()) return;
    auto* Message = static_cast<TClipboardMessageEvent*>(Event);
    static const uint32_t Messages[] = {WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR};
    intptr_t Result = 0;
    if (CommandManager().HandleClipboardMessage(Messages[Message->Kind], Result)) Message->Result = int(Result);
}

void InstallDocumentHooks() {
    TDocWindowHooks Window = DocWindowHooks();
    Window.AskPageNumberPlacement = ShowPageNumberDialog;
    Window.IsOpenDocument = IsDispatcherDocument;
    SetDocWindowHooks(Window);

    TDocFormHooks& Form = DocFormHooks();
    Form.Customizing = [] { return CommandManager().ToolbarsCustomizing; };
    Form.FullScreen = [] { return MainForm() && MainForm()->FullScreen; };
    Form.CommandRunning = LongOperationRunning;
    IdleWork().Conditions.LongOperationRunning = LongOperationRunning;
}

void InstallOptionsHooks() {
    TOptionsHooks& H = OptionsHolder().Hooks;
    H.ExecuteCommand = [](int Id) { CommandManager().ExecuteCommand(Id); };
    H.MainWindowMouseMode = [] { return MainForm() ? int(MainForm()->MouseMode) : 0; };
    H.ActiveSplitOrientation = [] {
        TDoc* Doc = ActiveDoc();
        if (!Doc || !SplitOpen(*Doc)) return 0;
        return Doc->SplitView && Doc->SplitView->Vertical ? 2 : 1;
    };
}

void InstallInterfaceHooks() {
    CommandHooks().HideTypingPopups = HideTypingPopupLists;
    ValuedCommandHooks().RefreshUI = [] {
        if (MainForm()) MainForm()->RefreshUI();
    };
    // The language menu marks the languages that have a spellchecker.
    ToolbarManagerHooks().HasSpellchecker = [](int32_t Language) { return HasSpellchecker(uint16_t(Language)); };
    FormServices().CommandFormEvent = RunClipboardMessage;
    MessageBoxServices().End = [] {
        if (MainForm()) MainForm()->RequestUIUpdate();
        // The edit's end puts the document window's state back.
        if (TDoc* Doc = ActiveDoc(); Doc && Doc->Switch(dsEditRunning)) Doc->SetSwitch(dsMessageShownInEdit, true);
    };
    // The styles pane and the bars' style box show a changed style list.
    ValuedCommandHooks().StylesShown = [] { PaneChangeMarks().StylesChanged = true; };
    ValuedCommandHooks().StyleBoxStale = [] { PaneChangeMarks().StylesChanged = true; };
    CommandBarHooks().StylesChanged = [] { return PaneChangeMarks().StylesChanged; };
    // Save Selection As added a file to the recent list.
    SelectionSaveServices().FileListsChanged = [] {
        CommandManager().StateFlags |= sfRecentStale;
        RequestUIUpdate();
    };
}

} // namespace

void InstallProgramHooks() {
    InstallDocumentHooks();
    InstallOptionsHooks();
    InstallInterfaceHooks();
}

} // namespace qv
