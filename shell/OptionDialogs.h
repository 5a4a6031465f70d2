#pragma once
// Connects the option dialogs to their commands: the Zoom dialog (6200), the
// Options dialog (640, 831) and the Backup Files dialog (123).
namespace qv {

void InstallOptionDialogs();

} // namespace qv
