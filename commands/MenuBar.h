#pragma once
// Shows the menu model through the toolkit: a main menu as a menu bar, popups
// as menus. The toolkit menus are rebuilt from the model each time they open,
// after the model was refreshed, so they never hold a stale state. The model
// must outlive the toolkit menus built from it.
class QIcon;
class QMenu;
class QMenuBar;
class QToolButton;
class QPoint;
class QWidget;

#include <cstdint>
#include <vector>

namespace qv {

class TCommandManager;
class TMenu;
class TMenuItem;

// Replaces Target's actions by the items of Source's submenu: captions with
// their key text after a tab, enabled, checked, visible and default (bold)
// switches, separators and submenus. Choosing an action runs the item's click
// handler.
void FillQtMenu(QMenu& Target, TMenuItem& Source);

// A menu bar for a main menu: every top-level menu is refreshed
// (UpdatePopupMenu) and rebuilt when it opens. The bar is owned by Parent.
QMenuBar* BuildQtMenuBar(TCommandManager& Manager, TMenu& Main, QWidget* Parent);

// A toolkit menu for a popup: runs its on-popup handler and the refresh, then
// fills a new menu, which the caller owns (shown with exec or popup).
QMenu* BuildQtPopupMenu(TCommandManager& Manager, TMenu& Popup, QWidget* Parent);

// The document window's context menu merged from several popups (nullptr
// entries stand for separators), shown at the screen point. The previous
// merged menu is freed first.
void ShowMergedPopup(TCommandManager& Manager, int X, int Y, const std::vector<TMenu*>& Popups, QWidget* Owner);

// The picture of a command from the toolbar image strip, as menus show it (at
// the strip's size and at 16 x 16, white made transparent); a null icon for a
// command without one or before the strip is loaded.
QIcon CommandPicture(int32_t CommandId);
// A tool button shows the command's picture; its caption names it for
// accessibility and stands in for the picture until the strip is loaded (or the
// stand-in text when one is given).
void ShowCommandPicture(QToolButton& Button, int32_t CommandId, const char* Caption, const char* StandIn = nullptr);

} // namespace qv
