#pragma once
// Start-up of the field dialogs: the Date & Time dialog, the Hyperlink dialog,
// the index-entry commands and the Index pane become reachable from the
// editing commands and the Control Board.

namespace qv {

void InstallFieldDialogs();

} // namespace qv
