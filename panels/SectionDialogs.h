#pragma once
// Puts the page settings, columns, page numbering and note dialogs behind their
// commands (start-up calls it).

namespace qv {

void InstallSectionDialogs();

} // namespace qv
