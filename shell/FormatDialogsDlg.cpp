/*
 * Joins commands to dialogs through function slots, so the commands need no knowledge of the
 * panels. Each slot turns the caller's mode or flag into the dialog's options, runs the dialog on
 * the caller's data and hands back its answer. The slot for the Tabs command goes further and
 * edits the document itself once the dialog is confirmed. Disconnecting empties the same slots,
 * partly by single fields and partly by resetting whole records.
 */
#include "shell/FormatDialogsDlg.h"

#include "commands/FormatCommandServices.h"
#include "commands/PictureCommandServices.h"
#include "commands/ToolsCommands.h"
#include "commands/ValuedCommands.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "foundation/Options.h"
#include "panels/BorderForm.h"
#include "panels/DocFmtAssocForm.h"
#include "panels/FontFormatForm.h"
#include "panels/HRForm.h"
#include "panels/ParFormatForm.h"
#include "panels/PictureFormatForm.h"
#include "panels/ScaleFontForm.h"
#include "panels/TabsForm.h"
#include "shell/MainForm.h"

namespace qv {

void ConnectFormatDialogs() {
    TFormatCommandServices& Dialogs = FormatCommandServices();
    // In Format Brush mode every attribute may stay undefined (the brush carries
    // only what is set).
    Dialogs.RunFontFormatDialog = [](TCharFormat& Format, bool FormatBrush, int32_t HelpTopic) {
        return RunFontFormatDialog(Format, FormatBrush ? fdoAllowUndefined : 0, HelpTopic);
    };
    // Modes: 0 normal, 1 find and replace, 2 a heading is selected, 3 Format Brush.
    Dialogs.RunParFormatDialog = [](TParFormat& Format, int32_t Mode, int32_t HelpTopic) {
        // The two options never combine: modes 1 and 3 give pdoAllowUndefined alone, mode 2 gives
        // pdoFixedOutline alone, and mode 0 gives 0.
        const uint32_t Options = (Mode == 1 || Mode == 3 ? pdoAllowUndefined : 0) | (Mode == 2 ? pdoFixedOutline : 0);
        return RunParagraphFormatDialog(Format, Options, HelpTopic);
    };
    Dialogs.RunScaleFontDialog = [](int32_t& Percent) { return RunScaleFontDialog(Percent); };
    PictureCommandServices().RunPictureFormatDialog = [](const std::vector<TShape*>& Shapes, std::vector<TShapeProps>& Props) {
        return RunPictureFormatDialog(Shapes, Props);
    };
    PictureCommandServices().RunHorizontalLineDialog = [](TShapeProps& Line, int32_t TextWidth) {
        return RunHorizontalLineDialog(Line, TextWidth);
    };
    ToolsCommandServices().RunDocFormatsDialog = [] {
        // The dialog gets the option itself, not a copy. The interface is refreshed whatever the
        // dialog's outcome.
        RunDocFmtAssocDialog(Options.General.DefDocTemplates);
        if (MainForm()) MainForm()->RefreshUI();
    };
    Dialogs.RunBordersDialog = [](int32_t& Borders, int32_t& Shading, bool FormatBrush) {
        return RunBordersDialog(Borders, Shading, FormatBrush);
    };
    ParFormatMoreDialogs().EditBorders = [](int32_t& Borders, int32_t& Shading, bool AllowUndefined) {
        return RunBordersDialog(Borders, Shading, AllowUndefined);
    };
    // The Tabs dialog: from the paragraph dialog on its record (without the
    // default width), and from the Tabs command on the selection's paragraphs.
    ParFormatMoreDialogs().EditTabs = [](int32_t& Table) {
        TTabsRequest Request;
        // The paragraph dialog may run without an active document, and 720 then serves as the
        // default tab width.
        Request.DefaultTab = ActiveDoc() ? ActiveDoc()->DefaultTab : 720;
        Request.Table = Table;
        // Table is written back only after a confirmed dialog, so cancelling leaves the caller's
        // value as it was.
        if (!RunTabsDialog(Request, UnsetInt32, true)) return false;
        Table = Request.Table;
        return true;
    };
    ValuedCommandHooks().OpenTabsDialog = [](TDoc& Doc, int32_t TabPosition) {
        TTabsRequest Request;
        Request.DefaultTab = Doc.DefaultTab;
        const int32_t Tabs = GetParFormatField(Doc.SelectionParFormat, paTabs);
        // An unset tab field becomes table 0, so the dialog never receives UnsetInt32 as a table.
        Request.Table = Tabs == UnsetInt32 ? 0 : Tabs;
        if (!RunTabsDialog(Request, TabPosition, false)) return;
        TFormatTabsArgs Args;
        Args.DefaultTab = Request.DefaultTab;
        Args.TabSet = Request.Table;
        // Reached only after confirmation, so a cancelled dialog makes no edit. Default width and
        // tab table travel together in one edit.
        Doc.PerformEdit(6, {&Args});
    };
}

void DisconnectFormatDialogs() {
    TFormatCommandServices& Dialogs = FormatCommandServices();
    Dialogs.RunFontFormatDialog = nullptr;
    Dialogs.RunParFormatDialog = nullptr;
    Dialogs.RunBordersDialog = nullptr;
    Dialogs.RunScaleFontDialog = nullptr;
    // Resetting the record clears the picture dialog and the horizontal line dialog together.
    PictureCommandServices() = TPictureCommandServices{};
    ToolsCommandServices().RunDocFormatsDialog = nullptr;
    ParFormatMoreDialogs() = TParFormatMoreDialogs{};
    ValuedCommandHooks().OpenTabsDialog = nullptr;
}

} // namespace qv
