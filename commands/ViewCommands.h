#pragma once
// The view commands (6000-8999): how documents and the main window are shown.
// Most change a view setting and refresh the frame; some act on the current
// document (view modes, header and footer editing, Spotlight, the split view).
// What needs the windows (the full-screen frame, the document windows' layout,
// the side panel and its Headings pane, the dialogs) is reached through
// ViewCommandServices(), which the shell fills at start-up; without it each
// service does nothing (or answers the neutral value given).
#include "shell/DocDisp.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

class TDoc;

// The commands of the hyperlink box's context menu ("HYPERBOX": 6590 Expand All,
// 6591 Collapse All) as the box that has them, the Reveal Formatting pane's
// report, handles them (panels/RevealPanel.cpp).
void HyperBoxMenuCommand(int32_t Id);

struct TViewCommandServices {
    // The document windows (the frame's MDI children), in the frame's order.
    std::function<std::vector<TDoc*>()> DocWindows;
    // The frame into full screen (its placement saved) or back to it.
    std::function<void(bool On)> SetFrameFullScreen;
    // A document window lays out its rulers, bars and panes again.
    std::function<void(TDoc&)> RefreshDocWindow;
    // Every command bar closes its overflow window.
    std::function<void()> CloseOverflowBars;
    // Whether the command-bar band exists and shows (false), and repainting it.
    std::function<bool()> BandVisible;
    std::function<void()> InvalidateBand;
    std::function<void()> RepaintFrame;
    // Dialogs: Zoom (6200) and the Spotlight settings (true on OK).
    std::function<void()> RunZoomDialog;
    std::function<bool(uint16_t& Settings, int32_t& MinimumHeight)> RunSpotlightDialog;
    // The side panel: a board command (6420-6510) and the Headings pane's
    // commands; DocMapExists false while the pane was never made.
    std::function<void(int32_t)> RunControlBoardCommand;
    std::function<bool()> DocMapExists;
    std::function<bool(int32_t)> DocMapCommandEnabled;
    std::function<void(int32_t)> RunDocMapCommand;
    // The Clip Library pane exists, and the frame's mark that refreshes it.
    std::function<bool()> ClipLibraryPaneExists;
    std::function<void()> MarkClipLibraryRefresh;
    // The Document Bar is built anew at the next refresh.
    std::function<void()> RebuildDocBar;
};
TViewCommandServices& ViewCommandServices();

// The command handler of the control whose context menu is open (the "HYPERBOX"
// menu's Expand All 6590 and Collapse All 6591 reach it); empty while no such
// menu is open, and then the commands do nothing.
std::function<void(int32_t)>& ContextMenuControlHandler();

// The view group's check and body (installed by InstallViewCommands).
bool IsViewCommandEnabled(int32_t Id);
void ExecuteViewCommand(int32_t Id);
// Command 7000: the frame into full screen or back, with the document windows'
// placements saved and given back.
void ToggleFullScreen();
void InstallViewCommands();

// The pair View Side by Side showed when full screen came on; the frame
// arranges it again at its next idle pass while SideBySideRestorePending.
struct TSideBySideRestore {
    bool Pending = false;
    TDoc* First = nullptr;
    TDoc* Second = nullptr;
};
TSideBySideRestore& SideBySideRestore();

// Whether the document text is hidden while a header or footer is edited (7300).
bool DocTextHidden(const TDoc& Doc);
// A document that goes away is forgotten by the view commands' records.
void ForgetDocInViewCommands(const TDoc& Doc);

} // namespace qv
