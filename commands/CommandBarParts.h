#pragma once
// The start-up's and other parts' entry points to the command bar band, without
// the window classes.
namespace qv {

// Connects the band to the main window's refresh (bars made at the first
// refresh, placed by "ToolbarAlign", hidden by "Toolbars"); the start-up runs it.
void InstallCommandBarBand();
void RemoveCommandBarBand();
// Installs the Customize Toolbars window (commands 645 and 646), its idle step
// and the customise-mode answers of the main window.
void InstallCustomizeToolbars();
// After a change of the toolbar settings: tooltips hidden, the pictures loaded
// again for the active button size and spacing, the overflow bars collapsed and
// every bar made anew by a refresh that runs at once.
void ApplyInterfaceColor();
void HideAllExtHints();
// Opens the band's control of a command (a value list drops down, a menu button
// opens its menu, any other button runs); false when the command is disabled or
// no bar shows it.
bool BandDropDownCommand(int Command);
// Set when the font and size boxes of the bars must be built again (the
// favourite fonts or the font sizes changed); the next refresh rebuilds the bars.
extern bool CommandBarFontBoxesStale;

} // namespace qv
