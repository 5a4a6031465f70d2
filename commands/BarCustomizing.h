#pragma once
// What the command bars and the Customize Toolbars window share while the
// toolbars are customised: the bar being customised, the bar last clicked on
// the band, and the window's answers to what the bars do with the mouse (rows
// resized on a vertical band, lists edited by drag and drop).
#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

struct TBarCustomizeState {
    int CustomizedBar = -1;   // the bar being customised; -1 none
    int ClickedBar = -1;      // the bar last clicked on the band; -1 none
    // Installed by the Customize Toolbars window while it is open.
    std::function<void(int Bar, int Rows)> SetBarRows;
    std::function<void(int Bar)> ResetBarRows;
    // A list of the bar being customised changed (the window refreshes).
    std::function<void()> ListChanged;
};
TBarCustomizeState& BarCustomizeState();

// A click on a band bar (or a control on it) while the toolbars are customised
// makes it the window's current bar at the next idle pass.
void SelectBarForCustomizing(int Bar);

// The list of the bar being customised, made from its default list when it has
// no stored one yet; nullptr without a toolbar manager or a bar.
std::vector<int32_t>* EditedBarList(int Bar);

// Where a dragged command goes in a list (plain rules, so they are testable):
// From the palette, the command is inserted at DropIndex (the end for an index
// past it); after an insert a stored width below MinWidth rises to it.
// Moving within the bar: the entry at OldIndex goes to DropIndex (one less when
// OldIndex lies before it).
void InsertDroppedCommand(std::vector<int32_t>& List, int32_t DropIndex, int32_t Command);
void MoveDroppedCommand(std::vector<int32_t>& List, int32_t OldIndex, int32_t DropIndex);
// Whether a drop of the entry at OldIndex at DropIndex changes nothing.
bool DropChangesNothing(int32_t OldIndex, int32_t DropIndex, size_t ListSize);

} // namespace qv
