#pragma once
// What keeps a user's work from being lost, connected by the program's start-up:
// the safe copies and periodic backups of the main window's housekeeping timer,
// the search for safe copies that a crash left behind and the offer to restore
// them, the emergency save of the exception hook, memory faults turned into
// exceptions, memory released under pressure, picture files opened as pictures,
// and the upkeep timers whose bodies exist.
//
// The start-up self-check: RequiredStartupHooks lists every hook the program's
// own start-up must have installed by its end. Debug builds check the list once
// when start-up is done; a test runs the real start-up and asserts it. A unit
// that adds a hook to start-up adds it to the list. The same check covers every
// field of the hook tables: each is filled by start-up, holds its default, or
// is marked as filled later (by its window or pane) where it is declared.
#include <string>
#include <vector>

namespace qv {

// After the main window, the dispatcher and the options exist.
void InstallWorkProtection();
// Before the dispatcher and the main window go.
void RemoveWorkProtection();

struct TRequiredHook {
    const char* Name;
    bool (*Installed)();
};
const std::vector<TRequiredHook>& RequiredStartupHooks();
// The names of the listed hooks that are not installed.
std::vector<std::string> MissingStartupHooks();
// Debug builds: names the missing hooks, and the fields of the hook tables that
// start-up left empty (shell/HookTables.h), on the error output. Answers
// whether none is missing or empty.
bool CheckStartupHooks();

} // namespace qv
