#pragma once
// TStatusBar: the main window's own painted status bar at the bottom of the
// frame. It shows the panels of the active document (shell/StatusPanels.h), or
// instead of them a progress display or a message; panels react to hover,
// clicks, right-clicks and hints, and the zoom slider can be dragged and its
// buttons held. The frame fills it on each interface refresh (SetView). Over it
// stands the found-instances panel while a selected word is highlighted.
#include "shell/StatusPanels.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class THyperBox;

// ---- The found-instances panel ---------------------------------------------------
// While the active document highlights the occurrences of its selected word, a
// small yellow box over the status bar says how many there are, with links to
// select them all (resting on that link previews the selection), to the
// options, to help and to close the highlighting.

// The links of the panel's text.
enum TFoundInstancesLink : int32_t { filSelectAll = 1, filOptions = 2, filHelp = 3, filClose = 4 };

// The panel's text in the hyper box's markup. Finished: the scan is over (the
// count is a link); while it runs, Steps turns the indicator after the count.
WideString FoundInstancesText(int32_t Count, bool Finished, int32_t Steps, bool HeaderFooter);
// The hint of a link; EnterSelects: "Edit" flags bit 18 (Enter selects them too).
std::string FoundInstancesLinkHint(int32_t Link, bool EnterSelects, const std::string& HelpHint);
// The panel's place in the status bar: after the last shown left panel (whose
// right edge is LeftEnd) when it fits before the right group (starting at
// RightStart), else over the rightmost left panels, else over part of the right
// group, else over the whole bar.
TRect PlaceFoundInstancesPanel(int32_t Width, int32_t LeftEnd, int32_t RightStart, int32_t BarWidth, int32_t BarHeight);

// What the panel's links and hover do; the frame connects them to the active
// document, the tests record them.
struct TFoundInstancesHooks {
    std::function<void(int32_t Link, QPoint Global)> LinkClicked;
    // The mouse came to rest on the select-all link (true) or left it (false).
    std::function<void(bool OnSelectAll)> HoverChanged;
    std::function<std::string(int32_t Link)> LinkHint;
};
TFoundInstancesHooks& FoundInstancesHooks();

class TContextPanel : public QWidget {
public:
    explicit TContextPanel(QWidget* Parent);
    // Sets the text; true when it changed.
    bool SetText(const WideString& Text);
    const WideString& Text() const { return FText; }
    // The smallest width (from 128 up in steps of 4) that holds the text on one
    // line, plus 2.
    int32_t FittedWidth() const { return FWidth; }
    THyperBox* Box() const { return FBox; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    THyperBox* FBox = nullptr;
    WideString FText;
    int32_t FWidth = 130;
    bool FOnSelectAll = false;
};

// What the panels show of the active document.
struct TStatusBarView {
    bool HasDocument = false;
    std::array<std::string, StatusPanelCount> Texts{};
    uint8_t ViewMode = 0;              // 0 print layout, 1 draft, 2 draft wrapped to the window
    bool PrintPreview = false;
    int32_t Zoom = 100;
    bool Modified = false;
    bool Overwrite = false;
    uint8_t StatusIcons = 0;           // bit 0 safe copy made, 1 restored from one, 2 encrypted
    uint8_t SpellState = 0;
    uint8_t SpellAnimation = 0;        // 0-5 while a scan runs
    bool SeveralSelected = false;      // several documents selected on the Document Bar
    bool CountsOfSelection = false;    // the counts are the selection's
    int32_t SectionCount = 1;
    bool BookmarksReachable = false;
    bool HasTarget = false;
    int32_t TargetProgress = 0, TargetAmount = 0;
    bool TargetReached = false;
    bool SpeedShown = false;
};

// The command manager's answers to the bar: run a command, run a valued
// command, whether a command is enabled, and its clock in milliseconds.
void StatusBarRunCommand(int32_t Command);
void StatusBarRunValuedCommand(int32_t Command, const void* Value);
bool StatusBarCommandEnabled(int32_t Command);
std::string StatusBarCommandHint(int32_t Command);
uint32_t CommandTickCount();   // commands/Command.h

// What the bar's clicks and menus do; each is connected by the frame, and the
// tests record them.
struct TStatusBarHooks {
    std::function<void(int32_t Command)> RunCommand = StatusBarRunCommand;
    std::function<void(int32_t Command, const void* Value)> RunValuedCommand = StatusBarRunValuedCommand;
    std::function<bool(int32_t Command)> CommandEnabled = StatusBarCommandEnabled;
    std::function<std::string(int32_t Command)> CommandHint = StatusBarCommandHint;
    // A menu of the frame ("STATBAR", "STATBAR_SPLCHCK", "STATBAR_WRITINGDATA").
    std::function<void(const char* Menu, QPoint Global)> ShowMenu;
    // The bookmark list at the point; false when there is none to show.
    std::function<bool(QPoint Global)> ShowBookmarkList;
    // The language menu of command 12440; false when the language list is empty.
    std::function<bool(QPoint Global)> ShowLanguageMenu;
    std::function<void()> NextSpellingItem;
    std::function<void()> ClearReachedTarget;
    std::function<void()> OpenWritingTarget;
    // The frame accepts the mouse (active, enabled, no browse list open).
    std::function<bool()> AcceptsMouse;
    std::function<uint32_t()> Clock = CommandTickCount;  // milliseconds
};
TStatusBarHooks& StatusBarHooks();

class TStatusBar : public QWidget {
public:
    explicit TStatusBar(QWidget* Parent);
    ~TStatusBar() override;

    // Kind 0 panels, 1 progress, 2 a message instead of the panels.
    void SetMessage(uint8_t Kind, const std::string& Text);
    uint8_t MessageKind() const { return FMessageKind; }
    const std::string& MessageText() const { return FMessageText; }
    void SetProgressRange(int32_t Minimum, int32_t Maximum);
    void SetProgressPosition(int32_t Position);
    int32_t ProgressPosition() const { return FProgressPos; }
    int32_t ProgressCellsAt(int32_t Position) const { return ProgressCells(Position, FProgressMin, FProgressMax); }

    void SetView(const TStatusBarView& View);
    const TStatusBarView& View() const { return FView; }
    // Panels are painted only after start-up.
    void SetStarted(bool Started);

    uint32_t ShownPanels() const;
    uint32_t HiddenPanels() const { return FHidden; }
    TRect PanelRect(int Panel) const;
    int32_t PanelWidth(int Panel) const { return FWidths[size_t(Panel)]; }
    TZoomSlider Slider() const;
    std::string HintAt(QPoint Point) const;
    // The blink of a reached writing target: every 500 ms of the clock.
    void BlinkTick(uint32_t Now);
    uint8_t BlinkPhase() const { return FBlinkPhase; }
    // Lays the panels out again (the shown set or the width changed).
    void UpdateLayout();
    // The zoom buttons held: one step (the frame's zoom repeat calls it).
    void StepZoom();
    // The found-instances panel's text (FoundInstancesText); empty
    // hides it. The panel is made on first need.
    void SetFoundInstances(const WideString& Text);
    TContextPanel* FoundInstancesPanel() const { return FContext; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    uint8_t PanelAt(QPoint Point) const;
    void RunPanelClick(uint8_t Panel, QPoint Point);
    void SetZoom(int32_t Zoom);
    void PaintPanels(QImage& Image);
    bool Pressable(uint8_t Panel) const;

    int32_t FMarginX, FMarginY;
    bool FMouseInside = false;
    uint8_t FHotPanel = NoStatusPanel, FPressedPanel = NoStatusPanel;
    uint8_t FHotPart = zsNone, FPressedPart = zsNone;
    bool FStepped = false;
    uint32_t FLastThumbClick = 0;
    uint32_t FHidden = 0;
    uint32_t FLastShown = 0;
    uint8_t FMessageKind = 0;
    std::string FMessageText;
    std::array<int32_t, StatusPanelCount> FWidths{};
    int32_t FProgressMin = 0, FProgressMax = 100, FProgressPos = 0;
    uint8_t FBlinkPhase = 0;
    uint32_t FLastBlink = 0;
    bool FStarted = false;
    TStatusBarView FView;
    QImage FBuffer;
    TContextPanel* FContext = nullptr;
    void PlaceFoundInstances();
};

// The frame's status bar (nullptr while there is none).
TStatusBar* MainStatusBar();
void SetMainStatusBar(TStatusBar* Bar);

} // namespace qv
