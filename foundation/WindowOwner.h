#pragma once
// The owner of a window that opens above the others.

class QWidget;

namespace qv {

// Before a window opens as a modal one: it stays above the windows that stay
// above the others, and a window without a parent gets the active window (else
// the main window) as its owner, which the window manager keeps it above.
void KeepAboveOwner(QWidget* Window);

} // namespace qv
