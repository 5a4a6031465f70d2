#pragma once
// TMainForm: the program's one main window, an MDI frame whose client area
// holds the document windows. It owns the main menu and the shell's popup
// menus, the frame timers and the application's idle and exception hooks,
// hands key presses to the hot-key manager first, runs the interface refresh,
// and asks the documents and its own close query before the program ends.
//
// The toolkit window behind it is private to MainForm.cpp, so code outside
// window code uses the frame through this header without seeing the toolkit.
#include "platform/Types.h"
#include "shell/InterfaceRefresh.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMainWindow;
class QWidget;

namespace qv {

class TDoc;
class TMenu;
class TMainFrameWindow;
struct TMainWindowPlacement;
struct TPreviewProvider;

// The popup-menu slots of the frame and the menu resource of each.
constexpr int32_t MainFormMenuSlotCount = 28;
extern const std::array<const char*, MainFormMenuSlotCount> MainFormMenuNames;
enum TMainMenuSlot : int32_t {
    msMain = 0, msToolbar, msRuler, msVerticalRuler, msDocMap, msHyperBox, msHorzScrollBar, msVertScrollBar,
    msDocBar, msStatusBar, msStatusBarSpelling, msStatusBarWritingData,
    msFirstDocContext = 12   // the 16 document context menus, "CLIPBRD" to "DROPCAP"
};

// Window states as the frame stores them.
enum TFrameWindowState : int { fwsNormal = 0, fwsMinimized = 1, fwsMaximized = 2 };

// The smallest frame.
constexpr int MainFormMinimumSize = 370;

// What the frame asks of other parts; each empty member does nothing.
struct TMainFormHooks {
    // The clipboard manager's word before the program closes; true: may close.
    std::function<bool()> PrepareForExit;
    // Writes the open document project back; true when none or written.
    std::function<bool()> WriteOpenProject;
    std::function<bool()> ToolbarsBeingCustomized;
    std::function<void()> RunDueUpdateCheck;
    // The command bar band's side of the refresh (made and connected by the
    // toolbar start-up): bars brought up to date, the band placed and shown.
    std::function<void()> RefreshCommandBars;
    std::function<void()> PlaceBand;
    // The status bar, the Document Bar and the menu lists (shell/FrameBars.h).
    std::function<void()> RefreshStatusBar;
    std::function<void()> RefreshDocBar;
    std::function<void()> RebuildMenuLists;
    std::function<void(const std::string&)> StatusMessageChanged;
};
TMainFormHooks& MainFormHooks();
// A document window's close question: the save question (optional question 6, saving on Yes).
bool DocCloseQuery(TDoc& Doc);
// Installs what the document windows ask of the program: the close question and
// the removal of a closed document, the status message, dropped file lists.
void ConnectDocWindowsToShell();

class TMainForm : public TRefreshTarget {
public:
    TMainForm();
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    QMainWindow* Widget() const;

    // ---- Menus -----------------------------------------------------------
    void LoadMenus();
    // The slot's menu, made from the menu resource Name on first use.
    TMenu* GetPopupMenu(int32_t Slot, const char* Name);
    TMenu* MainMenu() const { return FMenus[msMain].get(); }
    void BindMenus();

    // ---- Window ----------------------------------------------------------
    void Show();
    int WindowState() const;
    void SetWindowState(int State);
    // The stored placement (normal rectangle and state), kept inside the work area
    // of the screen; and the present one, for storing.
    void ApplyPlacement(const TMainWindowPlacement& Placement);
    // Changed options: dropped files, and every document laid out again.
    void OptionsChanged();
    TMainWindowPlacement CurrentPlacement() const;
    // No modal dialog holds the frame.
    bool AcceptsInput() const;
    // Restored windows come to the front and take the focus (the hand-over).
    void BringToFront(const std::string& ActivationToken);
    std::string Caption() const;
    void SetCaption(const std::string& Text);
    std::string BaseCaption;
    // The base caption, or "%s - [Project \"%s\"]" while a project is open.
    void UpdateCaption(const std::string& ProjectFile = std::string());
    void Close();

    // ---- Refresh ---------------------------------------------------------
    void RequestUIUpdate();
    void RefreshUI();
    void UpdateDocCaptions();
    // Hides the Find/Replace window and, when they were made, the Symbols, Go To
    // and Overused Words windows; each keeps its place for its next showing.
    void HideFloatingWindows();
    // The temporary status message nesting.
    void PushStatusMessage();
    void PopStatusMessage();
    void ResetStatusNesting() { FStatusNesting = 0; }
    std::string StatusMessage() const { return FStatusText; }
    void SetStatusMessage(const std::string& Text);
    // The status bar's progress display in place of its panels (shell/FrameBarsWindow.cpp).
    void BeginProgress(int32_t Maximum, const std::string& Message);
    void EndProgress();

    // ---- Documents -------------------------------------------------------
    void ShowDocWindow(TDoc& Doc, bool Maximize);
    // Centres a floating window over the frame with its bottom edge that many
    // status-bar heights above the frame's bottom edge.
    void PlaceFormAtBottom(QWidget* Form, uint8_t StatusBarHeights);
    void ActivateDocWindow(TDoc& Doc);
    bool IsDocWindowMaximized(TDoc& Doc) const;
    bool IsDocWindowMinimized(TDoc& Doc) const;
    TDoc* ActiveChildDoc() const;
    // The document window's show state (0 normal, 1 minimised, 2 maximised) and
    // normal rectangle in the client area, and putting them into effect.
    void GetDocWindowPlacement(TDoc& Doc, int32_t& ShowState, TRect& Normal) const;
    void SetDocWindowPlacement(TDoc& Doc, int32_t ShowState, const TRect& Normal);
    void BringDocWindowToFront(TDoc& Doc);
    // Width and height left for document windows in the client area.
    TSize GetDocumentArea() const;
    // The documents that have a window in the frame, in the frame's order.
    std::vector<TDoc*> DocWindowDocs() const;
    // The document windows overlapping, or tiled one above the other
    // (Horizontal) or side by side; minimised windows stay as they are.
    void CascadeDocWindows();
    void TileDocWindows(bool Horizontal);
    // Full screen: the frame maximised without its border (or, when "FS_GUI"
    // bit 0x80 keeps the desktop's panels, frameless on the work area), its
    // placement saved; back: the border and the saved placement again.
    void SetFrameFullScreen(bool On);
    // Files dropped on the frame: each is opened as the Open command would.
    void DropFiles(const std::vector<std::string>& Files);
    // Every document window's close query, first to last; only when all agreed
    // are the documents removed, last to first. False: something refused.
    bool CloseAllDocuments();

    // ---- Close query -----------------------------------------------------
    bool FormCloseQuery();
    bool ClosingInProgress = false;
    bool CloseAccepted = false;

    // ---- State the commands read -----------------------------------------
    // Every document window is laid out again at the next idle pass.
    bool RelayoutAllPending = false;
    uint8_t MouseMode = 0;
    bool FullScreen = false;

    // ---- Refresh target --------------------------------------------------
    void UpdateMainMenu() override;
    void RefreshCommandBars() override;
    void PlaceBand() override;
    // Each document window shows whether its document has changes (" *" after
    // its name), until the status bar shows it too.
    void RefreshStatusTexts() override;
    void RefreshDocBar() override;
    void RefreshGoToWindow() override;
    // The floating toolbar's buttons follow the active document.
    void UpdateFloatingToolbar(TDoc& Doc) override;
    // Lists whose items offer a full preview (shell/FloatingToolbarForm.h).
    void AddPreviewProvider(TPreviewProvider* Provider);
    void RemovePreviewProvider(TPreviewProvider* Provider);
    // The side panel (panels/ControlBoard.h): boards made, shown and placed.
    void RefreshControlBoard() override;

private:
    friend class TMainFrameWindow;
    TMainFrameWindow* FWindow = nullptr;   // owned by the toolkit's parent chain; deleted here
    std::array<std::unique_ptr<TMenu>, MainFormMenuSlotCount> FMenus;
    int32_t FStatusNesting = 0;
    std::string FStatusText, FSavedStatusText;
    // The placement and window flags full screen replaced.
    std::shared_ptr<TMainWindowPlacement> FSavedPlacement;
    int FSavedFlags = 0;
};

// The frame of the running program; nullptr before it is made and from the
// start of its destruction on.
TMainForm* MainForm();
void CreateMainForm();
void FreeMainForm();

} // namespace qv
