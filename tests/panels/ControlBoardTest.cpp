// The Control Board: the settings transitions of the board commands, the
// balanced tab rows, and the boards in the main window (left, right, both,
// the dragged inner edge, the layout surviving a restart).
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"

#include "foundation/Options.h"

#include <gtest/gtest.h>

#include <random>

namespace qv {
namespace QV_FILE_NS {

// Turns pane numbers into the bit mask that "DisCBTabs" and "CBTabs2" use, bit P for pane P: panes
// 8, 9 and 10 give 0x100 + 0x200 + 0x400 = 0x700. Repeated numbers do no harm, as the bits are
// or-ed.
int32_t Set(std::initializer_list<int> Panes) {
    int32_t Bits = 0;
    for (int P : Panes) Bits |= 1 << P;
    return Bits;
}

TViewOptions Settings(uint8_t Align, int32_t Off, int32_t Second, int Current0, int Current1 = 0) {
    TViewOptions V;
    V.ControlBoard = 1;
    V.CBAlign = Align;
    // A set bit means that the pane is switched off, on whichever board; the bits of "CBTabs2"
    // name the panes of board 1. A pane in neither mask belongs to board 0.
    V.DisCBTabs = Off;
    V.CBTabs2 = Second;
    // The low 16 bits hold the choice of board 0, the high ones that of board 1: 0 and 9 give
    // 0x90000.
    V.CBTab = Current0 | (Current1 << 16);
    return V;
}

// Every pane on no board or on exactly one; each board's pane is its own.
void ExpectInvariants(const TViewOptions& V, const std::string& Where) {
    SCOPED_TRACE(Where);
    // The eleven panes fill bits 0 to 10, hence 0x7FF; at least one pane has to stay on.
    EXPECT_NE(V.DisCBTabs & 0x7FF, 0x7FF);
    EXPECT_EQ(V.DisCBTabs & V.CBTabs2, 0);
    EXPECT_EQ(CBBoardOfPane(V, CBCurrentPane(V, 0)), 0);
    // Alignment 2 means two boards, 0 one at the left and 1 one at the right. Two boards need a
    // pane on the second, while a single board needs the second set empty, or panes would belong
    // to a board that isn't there.
    if (V.CBAlign == 2) {
        EXPECT_NE(V.CBTabs2, 0);
        EXPECT_EQ(CBBoardOfPane(V, CBCurrentPane(V, 1)), 1);
    } else {
        EXPECT_EQ(V.CBTabs2, 0);
    }
}

TEST(ControlBoardSettings, PaneTableAndStoredIds) {
    EXPECT_STREQ(ControlBoardPanes[0].Caption, "Headings");
    EXPECT_STREQ(ControlBoardPanes[6].Caption, "Reveal formatting");
    EXPECT_STREQ(ControlBoardPanes[10].Caption, "Clip Library");
    // Every stored id maps back to its pane; ids no pane has select Headings.
    for (int Pane = 0; Pane < ControlBoardPaneCount; ++Pane)
        EXPECT_EQ(ControlBoardPaneFromStoredId(ControlBoardStoredIdOfPane(Pane)), Pane);
    EXPECT_EQ(ControlBoardPaneFromStoredId(7), cbpIndex);
    EXPECT_EQ(ControlBoardPaneFromStoredId(0), cbpHeadings);
    EXPECT_EQ(ControlBoardPaneFromStoredId(11), cbpHeadings);
    EXPECT_EQ(ControlBoardPaneFromStoredId(-3), cbpHeadings);
    // "CBTab" 0 selects Headings on both boards.
    TViewOptions V = Settings(2, 0, Set({10}), 0, 0);
    EXPECT_EQ(CBCurrentPane(V, 0), cbpHeadings);
    // Headings is not among board 1's panes here, so the stored choice is read as it is, without a
    // check against the board's set. Keeping the two in step is the work of the commands and of
    // the normalizing.
    EXPECT_EQ(CBCurrentPane(V, 1), cbpHeadings);
    EXPECT_EQ(ControlBoardPaneCommands(cbpHeadings),
              (std::vector<int32_t>{6582, 6583, 6570, 6571, 6575, 6580, 6581}));
    EXPECT_EQ(ControlBoardPaneCommands(cbpSections), (std::vector<int32_t>{15670, 15664, 15662, 15663, 15661}));
    EXPECT_FALSE(PaneHasCommands(cbpFindReplace));
}

// One row of the transition table: the settings before, the command, and the alignment, masks and
// shown panes expected after it.
struct TTransitionCase {
    const char* Name;
    TViewOptions Before;
    int32_t Command;
    uint8_t Align;
    int32_t Off, Second;
    int Current0, Current1;   // -1: not compared
};

TEST(ControlBoardSettings, Transitions) {
    const int32_t All = 0x7FF;
    // Commands 6420 to 6430 act on panes 0 to 10 for board 0, 6450 to 6460 on the same panes for
    // board 1. In the first case only pane 3 is on (mask 0x7F7); switching it off would give
    // 0x7FF, so Headings comes back and the mask ends as 0x7FE.
    const TTransitionCase Cases[] = {
        {"the last pane of the only board switched off: Headings again", Settings(0, All & ~Set({3}), 0, 3), 6423, 0,
         All & ~Set({0}), 0, 0, -1},
        {"a pane of board 0 switched off: the highest one left is shown", Settings(0, 0, 0, 4), 6424, 0, Set({4}), 0,
         10, -1},
        {"a switched-off pane switched on is shown", Settings(0, Set({5}), 0, 0), 6425, 0, 0, 0, 5, -1},
        {"a pane of board 1 taken to board 0", Settings(2, 0, Set({8, 9, 10}), 0, 9), 6429, 2, 0, Set({8, 10}), 9,
         10},
        {"the last pane of the left board moved right: one board at the right",
         Settings(2, 0, All & ~Set({2}), 2, 10), 6452, 1, 0, 0, 2, -1},
        {"a pane of board 0 moved right: board 0 shows its highest pane", Settings(2, 0, Set({10}), 3), 6453, 2, 0,
         Set({3, 10}), 9, 3},
        {"a pane of board 1 switched off", Settings(2, 0, Set({9, 10}), 0, 10), 6460, 2, Set({10}), Set({9}), 0, 9},
        {"the last pane of board 1 switched off: one board at the left", Settings(2, 0, Set({10}), 0, 10), 6460, 0,
         Set({10}), 0, 0, -1},
        {"a switched-off pane put on board 1", Settings(2, Set({7}), Set({10}), 0, 10), 6457, 2, 0, Set({7, 10}), 0,
         7},
        {"Left & Right with nothing switched off: panes 10 to 6 go right", Settings(0, 0, 0, 0), 6507, 2, 0,
         Set({6, 7, 8, 9, 10}), 0, 10},
        {"Left & Right while board 0 shows pane 8: 10, 9, 7, 6, 5", Settings(0, 0, 0, 8), 6507, 2, 0,
         Set({5, 6, 7, 9, 10}), 8, 10},
        {"Left & Right with switched-off panes: exactly those go right", Settings(0, Set({1, 4}), 0, 0), 6507, 2, 0,
         Set({1, 4}), 0, 4},
        {"Right: one board, the second set emptied", Settings(2, 0, Set({9, 10}), 0, 9), 6506, 1, 0, 0, 0, -1},
        {"Left", Settings(1, 0, 0, 3), 6505, 0, 0, 0, 3, -1},
        {"closing the right board switches its panes off", Settings(2, 0, Set({9, 10}), 0, 9), 6502, 0,
         Set({9, 10}), 0, 0, -1},
    };
    for (const TTransitionCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TViewOptions V = C.Before;
        ApplyControlBoardCommand(V, C.Command);
        // The casts make a failure print numbers; a uint8_t would be printed as a character.
        EXPECT_EQ(int(V.CBAlign), int(C.Align));
        EXPECT_EQ(V.DisCBTabs, C.Off);
        EXPECT_EQ(V.CBTabs2, C.Second);
        EXPECT_EQ(CBCurrentPane(V, 0), C.Current0);
        if (C.Current1 >= 0) {
            EXPECT_EQ(CBCurrentPane(V, 1), C.Current1);
        }
        ExpectInvariants(V, C.Name);
    }
}

TEST(ControlBoardSettings, ClosingTheLeftOfTwoBoardsKeepsTheRightOne) {
    TViewOptions V = Settings(2, Set({1}), Set({8, 9, 10}), 0, 9);
    V.CB_cx = 5 | (40 << 16);
    const TBoardActions A = ApplyControlBoardCommand(V, 6501);
    EXPECT_EQ(V.CBAlign, 1);
    // The panes of the closed board join pane 1, which was off already: 0x7FF without 0x700 is
    // 0xFF.
    EXPECT_EQ(V.DisCBTabs, 0x7FF & ~Set({8, 9, 10}));
    EXPECT_EQ(V.CBTabs2, 0);
    EXPECT_EQ(CBCurrentPane(V, 0), 9);
    // The remaining board becomes board 0, so its extra width moves from the high half of "CB_cx"
    // to the low one, and the actions below name index 0.
    EXPECT_EQ(CBExtraWidth(V, 0), 40);
    EXPECT_TRUE(A.Arrange[0]);
    EXPECT_EQ(A.Show[0], 9);
    EXPECT_EQ(CBBoardTabs(V, 0), (std::vector<int>{8, 9, 10}));
}

TEST(ControlBoardSettings, SwitchingAndHoverPreviews) {
    TViewOptions V = Settings(0, 0, 0, 0);
    TBoardActions A = ApplyControlBoardCommand(V, 6500);
    EXPECT_EQ(V.ControlBoard, 0);
    EXPECT_TRUE(A.FocusDocument);
    EXPECT_TRUE(A.EndFormatPicker);
    A = ApplyControlBoardCommand(V, 6500);
    EXPECT_EQ(V.ControlBoard, 1);
    EXPECT_FALSE(A.FocusDocument);
    // With one board, closing it switches the side panel off.
    ApplyControlBoardCommand(V, 6501);
    EXPECT_EQ(V.ControlBoard, 0);
    V.Flags = 0x2326;
    ApplyControlBoardCommand(V, 6510);
    // 0x2326 contains 0x200, so the first run clears the bit and the second sets it again.
    EXPECT_EQ(V.Flags & 0x200, 0);
    ApplyControlBoardCommand(V, 6510);
    EXPECT_EQ(V.Flags & 0x200, 0x200);
}

// No sequence of commands from any stored combination breaks the rules.
TEST(ControlBoardSettings, RandomCommandSequencesKeepTheInvariants) {
    // A fixed seed, so that a failing sequence can be run again.
    std::mt19937 Random(57);
    std::vector<int32_t> Commands = {6501, 6502, 6505, 6506, 6507};
    for (int32_t Id = 6420; Id <= 6430; ++Id) Commands.push_back(Id);
    for (int32_t Id = 6450; Id <= 6460; ++Id) Commands.push_back(Id);
    for (int Run = 0; Run < 200; ++Run) {
        // The masks may have bits above the eleven panes and may overlap, and 11 is an id without
        // a pane; normalizing has to mend all this before the first command.
        TViewOptions V = Settings(uint8_t(Random() % 3), int32_t(Random() & 0xFFFF), int32_t(Random() & 0xFFFF),
                                  int(Random() % 12), int(Random() % 12));
        NormalizeControlBoardSettings(V);
        ExpectInvariants(V, "loaded");
        for (int Step = 0; Step < 12; ++Step) {
            // Closing the only board switches the panel off, so it is switched on again before
            // each step.
            V.ControlBoard = 1;
            const int32_t Id = Commands[Random() % Commands.size()];
            ApplyControlBoardCommand(V, Id);
            ExpectInvariants(V, "after " + std::to_string(Id));
            // Stops at the first broken rule, since later steps would start from settings that are
            // already wrong.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(ControlBoardSettings, BalancedTabRows) {
    // Extent 32, gap 4: a 260-pixel board has room for 7 tabs a row.
    TTabRows R = BalancedTabRows(11, 260, 32, 4);
    // Each tab takes 32 + 4 pixels, with one more gap and 2 pixels for the row: 7 tabs need 258 of
    // the 260, 8 would need 294.
    EXPECT_EQ(R.PerRow, 7);
    EXPECT_EQ(R.Rows, 2);
    EXPECT_EQ(R.ButtonsPerRow, 6);   // rows of 6 and 5
    EXPECT_EQ(R.LayoutWidth, 6 * 36 + 4 + 2);
    R = BalancedTabRows(11, 500, 32, 4);
    EXPECT_EQ(R.Rows, 1);
    EXPECT_EQ(R.ButtonsPerRow, 11);
    R = BalancedTabRows(7, 260, 32, 4);
    EXPECT_EQ(R.Rows, 1);
    // An exact fit counts: 4 * 36 + 4 + 2 is 150.
    R = BalancedTabRows(8, 150, 32, 4);   // 4 a row: 4 and 4
    EXPECT_EQ(R.Rows, 2);
    EXPECT_EQ(R.ButtonsPerRow, 4);
    R = BalancedTabRows(3, 10, 32, 4);    // never less than one a row
    EXPECT_EQ(R.PerRow, 1);
    EXPECT_EQ(R.Rows, 3);
    // A row from 4 to 220 in a 258-pixel bar moves right by 17; the row of 5
    // (4 to 184) by 35.
    EXPECT_EQ(CentreRowShift(258, 4, 220), 17);
    // The shift is half of what is left when both ends are taken from the bar's width: (258 - 4 -
    // 184) / 2 = 35.
    EXPECT_EQ(CentreRowShift(258, 4, 184), 35);
    // The smallest width is that of one row of seven tabs, here 258.
    EXPECT_EQ(ControlBoardMinWidthFor(32, 4), 7 * 32 + 8 * 4 + 2);
}

} // namespace QV_FILE_NS
} // namespace qv
