#pragma once
// The Control Board: the side panel of the main window, one board at the left
// or right edge or one at each edge. A board shows one pane at a time, chosen
// by its row of tabs, with the pane's command bar at the bottom and an inner
// edge that drags the board's width. The pane objects are program-wide: made
// by the first board that shows them and moved between boards by re-parenting.
#include "foundation/Options.h"
#include "panels/ControlBoardSettings.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QPainter;

namespace qv {

class TButtonHost;
class TCommandBar;
class TCommandBarButton;
class TDoc;
class TMenu;

// What a pane class gives the host: its making (the owner is the board), its
// refresh from the active document, and re-applying colours and fonts.
struct TControlBoardPaneClass {
    std::function<QWidget*(QWidget* Owner)> Create;
    std::function<void(QWidget* Pane, TDoc* Doc)> Refresh;
    std::function<void(QWidget* Pane)> ApplyColors;
    // The pane forgets what it shows (the board is hidden).
    std::function<void(QWidget* Pane)> Forget;
};
TControlBoardPaneClass& ControlBoardPaneClass(int Pane);
// The pane's object, nullptr until a board made it.
QWidget* ControlBoardPaneObject(int Pane);

class TBoardEdge;

class TControlBoard : public QWidget {
public:
    TControlBoard(QWidget* Parent, int BoardIndex);
    ~TControlBoard() override;

    const int BoardIndex;
    bool SetUp = false;
    std::unique_ptr<TMenu> Menu;
    QLabel* TitleLbl = nullptr;
    TCommandBar* HeaderBtns = nullptr;   // settings, help, close
    TCommandBar* TabBar = nullptr;
    TCommandBar* PaneBar = nullptr;
    std::array<QFrame*, 3> Separators{};
    std::array<QWidget*, ControlBoardPaneCount> HostPanels{};
    TBoardEdge* Edge = nullptr;
    // The board's own command: 6501 or 6502.
    int32_t OwnCommand() const { return 6501 + BoardIndex; }
    int CurrentPane() const;
    // Board 0 at the left edge (positions 0 and 2); else at the right edge.
    bool AtLeft() const { return BoardIndex == 0 && Options.View.CBAlign != 1; }

    void Arrange();
    void Rebuild();
    void ShowPane(int Pane);
    void UpdatePaneBar();
    void AttachPane();
    void RefreshPane();
    void ButtonClick(TCommandBarButton& Button);
    bool HandleDeleteKey();
    // The width the board asks for: the minimum plus its extra width, never
    // more than half the screen.
    int TargetWidth() const;
    // The inner edge dragged to a new width (kept between the minimum and half
    // the screen); answers the width taken.
    int DragWidthTo(int Width);
    void PopupMenuAt(const QPoint& ScreenPoint);
    // The red frame of the quick personalisation while it discusses the
    // Control Board (nothing otherwise).
    void PaintHighlight(QPainter& Painter);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};

// Board 0 (nullptr before the side panel was first shown) and board 1 (only
// while the position is Left & Right).
TControlBoard* ControlBoard();
TControlBoard* SecondControlBoard();
void ShowControlBoardPane(int Pane);
void RepaintControlBoardLists();
// 7 button extents, 8 gaps and 2 pixels at the current toolbar metrics.
int ControlBoardMinWidth();
// n pixels at 96 ppi on this screen.
int ScaleByDPI(int Pixels);
// The key presses a pane and its direct children do not handle (but Enter and
// Delete) go to the hot-key manager.
void RouteUnhandledKeysToHotKeys(QWidget* Pane);

// The side panel's part of the interface refresh: the boards made, shown or
// hidden, placed and refreshed.
void RefreshControlBoards();
// After the toolbar metrics changed (button size, spacing, colour): every shown
// board takes its width again (its minimum follows the metrics) and lays out
// its tabs, panes and pane bar anew.
void RelayoutControlBoards();
// Runs a Control Board command (6500-6510, 6420-6460) on the settings and the
// boards; the view commands call this.
void RunControlBoardCommand(int32_t Id);
// The pane classes that exist are made known to the boards (start-up).
void RegisterControlBoardPanes();
// The boards go with the main window.
void ForgetControlBoards();

// Where the boards live: the main window's document area, with room left at
// its sides. Installed by the main window.
struct TControlBoardHost {
    std::function<QWidget*()> Area;
    std::function<void(int Left, int Right)> SetMargins;
    std::function<void()> FocusDocument;
    std::function<bool()> PrintPreview;
    std::function<bool()> Customizing;
    std::function<bool()> FullScreen;
    std::function<uint8_t()> MouseMode;
    std::function<void(uint8_t)> SetMouseMode;
    std::function<void()> HideFindReplaceWindow;
};
TControlBoardHost& ControlBoardHost();

} // namespace qv
