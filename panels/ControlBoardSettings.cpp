/*
 * Holds the rules of the Control Board as functions over the settings record, with no window
 * calls. Board membership lives in two bit masks, DisCBTabs for panes switched off and CBTabs2 for
 * panes on the second board, with bit n standing for pane n. A command enters through
 * ApplyControlBoardCommand, which picks a transition; that changes the record, normalises it where
 * pane placement changed, and returns the actions the boards must carry out. The remaining
 * functions compute tab rows and widths from plain numbers.
 */
#include "panels/ControlBoardSettings.h"

#include "foundation/Options.h"

#include <algorithm>

namespace qv {

// Indexed by pane number, so the rows must stay in the order of TControlBoardPane. The stored ids
// follow another order: Index is pane 2 but has stored id 7.
const std::array<TControlBoardPaneInfo, ControlBoardPaneCount> ControlBoardPanes = {{
    {"Headings", 0, {6582, 6583, 6570, 6571, 6575, 6580, 6581}},
    {"Bookmarks", 1, {4537, 4532, 4533, 4536, 4534, 4535, 4530}},
    {"Index", 7, {5301, 5305, 5310, 5303, 5315, 5316, 5320}},
    {"Sections", 2, {15670, 15664, 15662, 15663, 15661, 0, 0}},
    {"Styles", 3, {9600, 9601, 9610, 9609, 9625, 9615, 9620}},
    {"Lists", 4, {9332, 9333, 9334, 9335, 9331, 9330, 0}},
    {"Reveal formatting", 9, {17000, 17001, 17002, 17005, 0, 0, 0}},
    {"Selection", 8, {5350, 5351, 5352, 5353, 5354, 5355, 0}},
    {"Find/Replace", 10, {0, 0, 0, 0, 0, 0, 0}},
    {"Format Palette", 5, {15800, 706, 15810, 15820, 15835, 15830, 15825}},
    {"Clip Library", 6, {5200, 5210, 5212, 5205, 5213, 5250, 5215}},
}};

namespace {

// Eleven panes give 0x7FF. Complementing a mask also sets the bits above pane 10, and this cuts
// them off again.
constexpr int32_t CBAllPanes = (1 << ControlBoardPaneCount) - 1;

bool CBValidPane(int Pane) { return Pane >= 0 && Pane < ControlBoardPaneCount; }

// An invalid pane gives an empty mask, so testing it is false and setting or clearing it changes
// nothing.
int32_t CBBit(int Pane) { return CBValidPane(Pane) ? int32_t(1) << Pane : 0; }

} // namespace

int ControlBoardPaneFromStoredId(int StoredId) {
    for (int Pane = ControlBoardPaneCount - 1; Pane >= 0; --Pane)
        if (ControlBoardPanes[size_t(Pane)].StoredId == StoredId) return Pane;
    return cbpHeadings;
}

int ControlBoardStoredIdOfPane(int Pane) { return CBValidPane(Pane) ? ControlBoardPanes[size_t(Pane)].StoredId : 0; }

std::vector<int32_t> ControlBoardPaneCommands(int Pane) {
    std::vector<int32_t> Ids;
    if (!CBValidPane(Pane)) return Ids;
    for (int32_t Id : ControlBoardPanes[size_t(Pane)].Commands) {
        if (Id == 0) break;
        Ids.push_back(Id);
    }
    return Ids;
}

// Checking the first slot is enough because a 0 ends the list; Find/Replace starts with 0 and so
// has no commands.
bool PaneHasCommands(int Pane) { return CBValidPane(Pane) && ControlBoardPanes[size_t(Pane)].Commands[0] != 0; }

bool CBPaneSwitchedOff(const TViewOptions& V, int Pane) { return (V.DisCBTabs & CBBit(Pane)) != 0; }

// The CBTabs2 bits count only in position 2; in the other positions a leftover bit has no effect.
bool CBPaneOnSecondBoard(const TViewOptions& V, int Pane) {
    return V.CBAlign == 2 && (V.CBTabs2 & CBBit(Pane)) != 0;
}

// Switched off wins over the second-board bit, so a pane with both bits set belongs to no board.
int CBBoardOfPane(const TViewOptions& V, int Pane) {
    if (!CBValidPane(Pane) || CBPaneSwitchedOff(V, Pane)) return -1;
    return CBPaneOnSecondBoard(V, Pane) ? 1 : 0;
}

// CBTab packs both boards: board 0 in the low 16 bits, board 1 in the high 16. The mask after the
// shift removes the sign extension of a negative value. A stored number beyond the last pane reads
// as Headings.
int CBCurrentPane(const TViewOptions& V, int Board) {
    const int Pane = Board == 0 ? (V.CBTab & 0xFFFF) : ((V.CBTab >> 16) & 0xFFFF);
    return CBValidPane(Pane) ? Pane : int(cbpHeadings);
}

void CBSetCurrentPane(TViewOptions& V, int Board, int Pane) {
    if (!CBValidPane(Pane)) return;
    if (Board == 0) V.CBTab = (V.CBTab & int32_t(0xFFFF0000)) | Pane;
    else V.CBTab = (V.CBTab & 0xFFFF) | (Pane << 16);
}

int CBExtraWidth(const TViewOptions& V, int Board) {
    return Board == 0 ? (V.CB_cx & 0xFFFF) : ((V.CB_cx >> 16) & 0xFFFF);
}

// Clamping to 16 bits keeps one board's width from spilling into the other half of CB_cx.
void CBSetExtraWidth(TViewOptions& V, int Board, int Width) {
    const int32_t W = std::clamp(Width, 0, 0xFFFF);
    if (Board == 0) V.CB_cx = (V.CB_cx & int32_t(0xFFFF0000)) | W;
    else V.CB_cx = (V.CB_cx & 0xFFFF) | (W << 16);
}

std::vector<int> CBBoardTabs(const TViewOptions& V, int Board) {
    std::vector<int> Tabs;
    for (int Pane = 0; Pane < ControlBoardPaneCount; ++Pane)
        if (CBBoardOfPane(V, Pane) == Board) Tabs.push_back(Pane);
    return Tabs;
}

bool CBPaneShown(const TViewOptions& V, int Pane) {
    if (CBCurrentPane(V, 0) == Pane) return true;
    return V.CBAlign == 2 && CBCurrentPane(V, 1) == Pane;
}

namespace {

// The highest-numbered pane that a board holds; -1 when none.
int CBHighestOnBoard(const TViewOptions& V, int Board) {
    for (int Pane = ControlBoardPaneCount - 1; Pane >= 0; --Pane)
        if (CBBoardOfPane(V, Pane) == Board) return Pane;
    return -1;
}

TBoardActions CBToggleShown(TViewOptions& V) {
    TBoardActions A;
    V.ControlBoard = V.ControlBoard ? 0 : 1;
    if (!V.ControlBoard) {
        A.FocusDocument = true;
        A.EndFormatPicker = true;
    }
    A.ToggleShown = true;
    return A;
}

// Outside position 2 there is a single board, so closing it just toggles the whole panel.
TBoardActions CBCloseBoard(TViewOptions& V, int Board) {
    if (V.CBAlign != 2) return CBToggleShown(V);
    TBoardActions A;
    if (Board == 0) {
        // The right board's panes stay, now on board 0 at the right edge.
        const int Pane = CBCurrentPane(V, 1);
        V.CBAlign = 1;
        // Every pane not on the right board is switched off. With CBTabs2 at 0x600 (panes 9 and
        // 10), panes 0 to 8 are added to DisCBTabs.
        V.DisCBTabs |= ~V.CBTabs2 & CBAllPanes;
        V.CBTabs2 = 0;
        CBSetCurrentPane(V, 0, Pane);
        CBSetExtraWidth(V, 0, CBExtraWidth(V, 1));
        NormalizeControlBoardSettings(V);
        A.Arrange[0] = true;
        A.Show[0] = CBCurrentPane(V, 0);
    } else {
        V.CBAlign = 0;
        V.DisCBTabs |= V.CBTabs2 & CBAllPanes;
        V.CBTabs2 = 0;
        NormalizeControlBoardSettings(V);
        A.Arrange[0] = true;
        A.Show[0] = CBCurrentPane(V, 0);
    }
    return A;
}

// Clearing CBTabs2 first brings the second board's panes back to board 0. For position 2 the
// switched-off panes, if there are any, are switched on and become the second board.
TBoardActions CBSetPosition(TViewOptions& V, int Position) {
    TBoardActions A;
    V.CBAlign = uint8_t(Position);
    V.CBTabs2 = 0;
    if (Position == 2) {
        if (V.DisCBTabs & CBAllPanes) {
            V.CBTabs2 = V.DisCBTabs & CBAllPanes;
            V.DisCBTabs = 0;
        } else {
            const int Current = CBCurrentPane(V, 0);
            int Taken = 0;
            // With no pane switched off, the five highest-numbered panes move over, skipping the
            // current one so that it stays on board 0. If pane 9 is current, panes 10, 8, 7, 6 and
            // 5 are taken.
            for (int Pane = ControlBoardPaneCount - 1; Pane >= 0 && Taken < 5; --Pane) {
                if (Pane == Current) continue;
                V.CBTabs2 |= CBBit(Pane);
                ++Taken;
            }
        }
    }
    NormalizeControlBoardSettings(V);
    A.Arrange = {true, V.CBAlign == 2};
    A.Show = {CBCurrentPane(V, 0), V.CBAlign == 2 ? CBCurrentPane(V, 1) : -1};
    return A;
}

// Switches an absent pane on, fetches one from the second board, or switches off one already on
// board 0.
TBoardActions CBToggleFirstBoardPane(TViewOptions& V, int Pane) {
    TBoardActions A;
    switch (CBBoardOfPane(V, Pane)) {
    case -1:
        V.DisCBTabs &= ~CBBit(Pane);
        // A leftover second-board bit would put the pane on board 1 in position 2 instead of here.
        V.CBTabs2 &= ~CBBit(Pane);
        CBSetCurrentPane(V, 0, Pane);
        NormalizeControlBoardSettings(V);
        A.Arrange[0] = true;
        A.Show[0] = CBCurrentPane(V, 0);
        break;
    case 1:
        V.CBTabs2 &= ~CBBit(Pane);
        CBSetCurrentPane(V, 0, Pane);
        NormalizeControlBoardSettings(V);
        A.Arrange = {true, V.CBAlign == 2};
        A.Show = {CBCurrentPane(V, 0), V.CBAlign == 2 ? CBCurrentPane(V, 1) : -1};
        break;
    default:
        V.DisCBTabs |= CBBit(Pane);
        NormalizeControlBoardSettings(V);
        A.Arrange[0] = true;
        A.Repaint[0] = true;
        A.Show[0] = CBCurrentPane(V, 0);
        if (V.CBAlign == 2) A.Arrange[1] = true;
        break;
    }
    return A;
}

TBoardActions CBToggleSecondBoardPane(TViewOptions& V, int Pane) {
    TBoardActions A;
    switch (CBBoardOfPane(V, Pane)) {
    case -1:
        V.DisCBTabs &= ~CBBit(Pane);
        V.CBTabs2 |= CBBit(Pane);
        CBSetCurrentPane(V, 1, Pane);
        NormalizeControlBoardSettings(V);
        A.Arrange[1] = V.CBAlign == 2;
        A.Show[1] = V.CBAlign == 2 ? CBCurrentPane(V, 1) : -1;
        break;
    case 1:
        V.DisCBTabs |= CBBit(Pane);
        V.CBTabs2 &= ~CBBit(Pane);
        NormalizeControlBoardSettings(V);
        A.Arrange = {true, V.CBAlign == 2};
        A.Show = {CBCurrentPane(V, 0), V.CBAlign == 2 ? CBCurrentPane(V, 1) : -1};
        break;
    default:
        V.CBTabs2 |= CBBit(Pane);
        // The pane's bit is already set here, so in position 2 the search sees board 0 without it.
        if (V.CBAlign != 2 || CBHighestOnBoard(V, 0) < 0) {
            // Nothing is left on the left board: one board, at the right.
            V.CBTabs2 = 0;
            V.CBAlign = 1;
            CBSetCurrentPane(V, 0, Pane);
            NormalizeControlBoardSettings(V);
            A.Arrange[0] = true;
            A.Show[0] = CBCurrentPane(V, 0);
        } else {
            // Board 0 goes to its highest remaining pane, even if the moved pane was not its
            // current one: moving pane 3 away from panes 0, 2 and 3 shows pane 2.
            CBSetCurrentPane(V, 0, CBHighestOnBoard(V, 0));
            CBSetCurrentPane(V, 1, Pane);
            NormalizeControlBoardSettings(V);
            A.Arrange = {true, true};
            A.Repaint[0] = true;
            A.Show = {CBCurrentPane(V, 0), CBCurrentPane(V, 1)};
        }
        break;
    }
    return A;
}

} // namespace

// Offsets within each id range become the argument: 6507 is position 2, 6423 is pane 3. Command
// 6510 only flips a flag and, like an unknown id, answers no actions.
TBoardActions ApplyControlBoardCommand(TViewOptions& V, int32_t Id) {
    if (Id == 6500) return CBToggleShown(V);
    if (Id == 6501 || Id == 6502) return CBCloseBoard(V, Id - 6501);
    if (Id >= 6505 && Id <= 6507) return CBSetPosition(V, Id - 6505);
    if (Id >= 6420 && Id <= 6430) return CBToggleFirstBoardPane(V, Id - 6420);
    if (Id >= 6450 && Id <= 6460) return CBToggleSecondBoardPane(V, Id - 6450);
    if (Id == 6510) V.Flags ^= 0x200;
    return {};
}

// Spreads the tabs evenly instead of filling the first row. With 11 tabs, width 186, extent 24 and
// gap 2, 7 fit per row, so 2 rows are needed with up to 6 buttons each, laid out 160 wide. Both
// maximums guard against a zero divisor.
TTabRows BalancedTabRows(int TabCount, int BoardWidth, int Extent, int Gap) {
    TTabRows R;
    R.PerRow = std::max(1, (BoardWidth - 2 - Gap) / std::max(1, Extent + Gap));
    R.Rows = TabCount <= 0 ? 0 : (TabCount + R.PerRow - 1) / R.PerRow;
    R.ButtonsPerRow = R.Rows == 0 ? 0 : (TabCount + R.Rows - 1) / R.Rows;
    R.LayoutWidth = R.ButtonsPerRow * (Extent + Gap) + Gap + 2;
    return R;
}

// Makes the margins equal: in a bar of 200 with buttons from 4 to 160 the shift is 18, leaving 22
// on either side. A row wider than the bar can give a negative shift.
int CentreRowShift(int BarWidth, int SmallestLeft, int LargestRight) {
    return (BarWidth - LargestRight - SmallestLeft) / 2;
}

// At this width BalancedTabRows fits exactly seven buttons per row, so a change to either formula
// must be matched in the other.
int ControlBoardMinWidthFor(int Extent, int Gap) { return 7 * Extent + 8 * Gap + 2; }

} // namespace qv
