#pragma once
// Our own painted popup for menus whose items stand in columns (the picture
// position grid, the cell alignment grid): the toolkit's menus know only one
// column of captions. The items keep their model: column breaks, measure and
// draw handlers, enabled and checked switches, click handlers. The grid sits
// inside a toolkit menu, so opening, closing and the menu chain stay the
// toolkit's.
#include "platform/Types.h"

#include <functional>
#include <vector>

class QMenu;
class QPainter;
class QWidget;

namespace qv {

class TMenuItem;

// Whether a submenu is shown as a grid: one of its visible items starts a new
// column.
bool MenuShowsAsGrid(const TMenuItem& Popup);

// The cell of each item of the submenu (an empty rectangle for hidden items and
// separators): items fill a column top down, an item with a break starts the
// next column; a column is as wide as its widest item. Sizes come from the
// items' measure handlers, else from the picture they show.
std::vector<TRect> LayoutMenuGrid(TMenuItem& Popup);

// What a grid hands an item's draw handler as its canvas.
struct TMenuItemCanvas {
    QPainter* Painter = nullptr;
    TRect Rect;
    bool Selected = false;
};

// Puts the grid of Popup's items into Target (which it empties). Choosing an
// enabled item closes Target and the menus it belongs to, then runs the item.
void FillGridMenu(QMenu& Target, TMenuItem& Popup);

} // namespace qv
