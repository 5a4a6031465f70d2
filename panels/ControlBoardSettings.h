#pragma once
// The Control Board's settings and their transitions, without windows: which
// pane sits on which board, what the board commands change, and the balanced
// rows of the pane tabs. The boards (panels/ControlBoard.h) carry out what a
// transition answers.
#include <array>
#include <cstdint>
#include <vector>

namespace qv {

struct TViewOptions;

constexpr int ControlBoardPaneCount = 11;
// The tab of pane i carries the command id 150230 + i.
constexpr int32_t ControlBoardTabBase = 150230;

enum TControlBoardPane : int {
    cbpHeadings = 0, cbpBookmarks, cbpIndex, cbpSections, cbpStyles, cbpLists, cbpReveal, cbpSelection,
    cbpFindReplace, cbpFormatPalette, cbpClipLibrary
};

struct TControlBoardPaneInfo {
    const char* Caption;
    int StoredId;
    // The pane command bar, 0 ends the list.
    std::array<int32_t, 7> Commands;
};
extern const std::array<TControlBoardPaneInfo, ControlBoardPaneCount> ControlBoardPanes;

// The pane of a stored id (an id no pane has gives Headings), and back.
int ControlBoardPaneFromStoredId(int StoredId);
int ControlBoardStoredIdOfPane(int Pane);
// The pane command ids of a pane, in bar order.
std::vector<int32_t> ControlBoardPaneCommands(int Pane);
bool PaneHasCommands(int Pane);

// Reading the settings record.
bool CBPaneSwitchedOff(const TViewOptions& V, int Pane);
bool CBPaneOnSecondBoard(const TViewOptions& V, int Pane);
// 0 or 1: the board a switched-on pane belongs to; -1 for a switched-off one.
int CBBoardOfPane(const TViewOptions& V, int Pane);
int CBCurrentPane(const TViewOptions& V, int Board);
void CBSetCurrentPane(TViewOptions& V, int Board, int Pane);
int CBExtraWidth(const TViewOptions& V, int Board);
void CBSetExtraWidth(TViewOptions& V, int Board, int Width);
// The panes whose tabs a board shows, in index order.
std::vector<int> CBBoardTabs(const TViewOptions& V, int Board);
// The pane shown by board 0, or by board 1 in position 2.
bool CBPaneShown(const TViewOptions& V, int Pane);

// What the boards must do after a transition (the settings are already changed
// and normalised).
struct TBoardActions {
    std::array<bool, 2> Arrange{};
    std::array<int, 2> Show{-1, -1};     // the pane each board shows afterwards
    std::array<bool, 2> Repaint{};
    bool FocusDocument = false;          // the keyboard goes to the document window
    bool EndFormatPicker = false;        // mouse mode 6 ends (command 700)
    bool ToggleShown = false;            // the command became 6500
};

// The commands 6500, 6501, 6502, 6505-6507, 6420-6430, 6450-6460 and 6510 on
// the settings record V; any other id changes nothing.
TBoardActions ApplyControlBoardCommand(TViewOptions& V, int32_t Id);
// The rules every change ends with: at least one pane on, each board's
// current pane on that board, no pane on two boards.
void NormalizeControlBoardSettings(TViewOptions& V);

// The tab bar's rows: capacity per row, the number of rows, the buttons per
// row, and the width the bar is laid out with.
struct TTabRows {
    int PerRow = 0;
    int Rows = 0;
    int ButtonsPerRow = 0;
    int LayoutWidth = 0;
};
TTabRows BalancedTabRows(int TabCount, int BoardWidth, int Extent, int Gap);
// How far a row of buttons moves right to be centred in a bar of BarWidth.
int CentreRowShift(int BarWidth, int SmallestLeft, int LargestRight);

// 7 button extents, 8 gaps and 2 pixels.
int ControlBoardMinWidthFor(int Extent, int Gap);

} // namespace qv
