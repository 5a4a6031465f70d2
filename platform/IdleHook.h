#pragma once
// The application's idle hook: a function that runs once each time the event
// queue empties after events were handled, also inside modal loops (every
// nested loop empties its queue the same way). The main window installs
// TIdleWork::AppIdle here.
#include <functional>

namespace qv {

// Replaces the hook; an empty function removes it. Needs the application
// object (QCoreApplication) to exist.
void InstallIdleHook(std::function<void()> Hook);
void RemoveIdleHook();

} // namespace qv
