// The view and window commands' side in the windows: the frame's full screen
// and arrangements, the document windows' layout, the band, the side panel,
// the Headings pane and the dialogs.
#include "shell/FrameCommands.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/EditUnits.h"
#include "commands/CommandBarBand.h"
#include "commands/ViewCommands.h"
#include "commands/WindowCommands.h"
#include "document/Doc.h"
#include "layout/DocForm.h"
#include "panels/ControlBoard.h"
#include "panels/DocMap.h"
#include "panels/ListPaneRefresh.h"
#include "shell/DocDisp.h"
#include "shell/DocListForm.h"
#include "shell/FloatingToolbarForm.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"
#include "shell/SpotlightForm.h"
#include "shell/ZoomForm.h"

#include <QMainWindow>

namespace qv {

// Fills the two service structs with lambdas first and installs the commands afterwards. The
// lambdas capture nothing and look up the main form, band or dispatcher at the time of the call,
// so they can be set before those exist. A call made while one of them is missing does nothing or
// gives an empty or false result.
void InstallFrameCommands() {
    TViewCommandServices& V = ViewCommandServices();
    V.DocWindows = [] { return MainForm() ? MainForm()->DocWindowDocs() : std::vector<TDoc*>{}; };
    V.SetFrameFullScreen = [](bool On) {
        if (MainForm()) MainForm()->SetFrameFullScreen(On);
    };
    V.RefreshDocWindow = [](TDoc& Doc) {
        if (Doc.Window) Doc.Window->RefreshLayout();
    };
    V.CloseOverflowBars = [] {
        // A slot in Bars may be null, so the bar is tested as well as the band.
        if (TCommandBarBand* Band = CommandBarBand())
            for (TCommandBar* Bar : Band->Bars)
                if (Bar) Bar->CloseOverflow();
    };
    V.BandVisible = [] { return CommandBarBand() && CommandBarBand()->isVisible(); };
    V.InvalidateBand = [] {
        if (CommandBarBand()) CommandBarBand()->update();
    };
    V.RepaintFrame = [] {
        if (MainForm()) MainForm()->Widget()->update();
    };
    V.RunZoomDialog = [] { RunZoomDialog(); };
    V.RunSpotlightDialog = [](uint16_t& Settings, int32_t& Height) { return RunSpotlightDialog(Settings, Height); };
    V.RunControlBoardCommand = [](int32_t Id) { RunControlBoardCommand(Id); };
    V.DocMapExists = [] { return DocMap() != nullptr; };
    V.DocMapCommandEnabled = [](int32_t Id) { return DocMapCommandEnabled(Id); };
    V.RunDocMapCommand = [](int32_t Id) { RunDocMapCommand(Id); };
    V.ClipLibraryPaneExists = [] { return ControlBoardPaneObject(cbpClipLibrary) != nullptr; };
    V.MarkClipLibraryRefresh = [] { PaneChangeMarks().ClipLibraryChanged = true; };
    // The dispatcher and its hook are tested separately, because a dispatcher can exist without a
    // rebuild hook.
    V.RebuildDocBar = [] {
        if (DocDispatcher() && DocDispatcher()->Hooks.DocBarRebuild) DocDispatcher()->Hooks.DocBarRebuild();
    };

    TWindowCommandServices& W = WindowCommandServices();
    W.ChooseDocumentFromList = [](const std::string& Caption, TDoc* Excluded, int32_t HelpTopic) {
        return ChooseDocumentFromList(Caption, Excluded, HelpTopic);
    };
    W.CascadeWindows = [] {
        if (MainForm()) MainForm()->CascadeDocWindows();
    };
    W.TileWindows = [](bool Horizontal) {
        if (MainForm()) MainForm()->TileDocWindows(Horizontal);
    };

    InstallViewCommands();
    InstallWindowCommands();
    InstallFloatingWindows();

    // The pair that View Side by Side showed before full screen came on (or
    // off) is arranged again at the next idle pass.
    IdleWork().SetIdleStep(TIdleStep::SideBySide, [] {
        TSideBySideRestore& R = SideBySideRestore();
        if (!R.Pending) return;
        // The request is copied and cleared before anything is arranged. It is therefore used up
        // even when one of the documents has gone, and a new request made while SideBySide runs is
        // not wiped out afterwards.
        const TSideBySideRestore Pair = R;
        R = TSideBySideRestore{};
        TDocDispatcher* D = DocDispatcher();
        // The idle pass comes later than the request, so a document may have been closed
        // meanwhile; the dispatcher must still contain both before they are passed on.
        if (D && Pair.First && Pair.Second && D->Contains(Pair.First) && D->Contains(Pair.Second))
            D->SideBySide(Pair.First, Pair.Second);
    });
}

// Takes the command groups out before emptying the services. The two service structs are replaced
// whole, while the hooks in the shared structs are cleared one by one, so a hook added there needs
// its own line here.
void RemoveFrameCommands() {
    CommandManager().SetGroup(cmgView, nullptr);
    CommandManager().SetGroup(cmgWindow, nullptr);
    ViewCommandServices() = TViewCommandServices{};
    WindowCommandServices() = TWindowCommandServices{};
    CommandHooks().AnyDocWindowNotMinimized = nullptr;
    CommandHooks().HasMinimizedByCommand = nullptr;
    TCheckedStateHooks& Checked = CheckedStateHooks();
    Checked.HideTextWhileHeaderFooter = nullptr;
    Checked.HeaderFooterFromPreviousSection = nullptr;
    Checked.SplitView = nullptr;
    Checked.SplitDirection = nullptr;
    Checked.SideBySide = nullptr;
    EditUnitServices().ShowBrowseObjectChooser = nullptr;
    IdleWork().SetIdleStep(TIdleStep::SideBySide, nullptr);
    IdleWork().SetIdleStep(TIdleStep::HoverPreviewButton, nullptr);
    // Drops a pending pair too, so that no document pointers stay behind and a later install does
    // not begin by arranging old windows.
    SideBySideRestore() = TSideBySideRestore{};
}

} // namespace qv
