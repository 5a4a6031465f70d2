#pragma once
// The application's exception hook. An exception that escapes an event
// handler, a timer or the idle hook is reported and the program goes on; but
// when it broke off a change of a document's content, that document may be
// inconsistent: the user is offered to save it under another name and the
// document is closed, so that nobody goes on working in a damaged document.
#include <exception>
#include <functional>
#include <string>

namespace qv {

class TDoc;

// What the hook needs of the main window and the clip container; each empty
// member does nothing.
struct TEmergencyHooks {
    std::function<int()> SaveWindowStateAndMinimize;    // answers the state to restore
    std::function<void(int)> RestoreWindowState;
    std::function<void()> ResetTemporaryStatus;        // the status-message nesting back to 0
    std::function<void()> FreeVizoBank;                 // after its document was closed
    // The Save As dialog offering the name; true when the document was saved.
    // A document whose save the user asked for but which was not saved stays
    // open, so that its changes are not lost with it.
    std::function<bool(TDoc&, const std::string& ProposedName)> SaveAs;
};
TEmergencyHooks& EmergencyHooks();

// Set while the hook handles a document failure: timers, the idle hook, the
// window-position handler and the instance hand-over stand still meanwhile.
bool EmergencyHandling();

// The hook itself (the main window's AppException).
void HandleApplicationException(const std::exception& Error);

} // namespace qv
