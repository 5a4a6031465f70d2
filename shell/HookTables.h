#pragma once
// Every hook field of the program's hook tables (shell/HookTables.cpp is written
// by tools/gen_hook_tables.py from their declarations), so that debug builds can
// name the fields that start-up left empty.
#include <string>
#include <vector>

namespace qv {

struct THookField {
    const char* Name;     // "TTable.Field"
    bool FilledLater;     // filled after start-up: its window, pane or call fills it
    bool (*Filled)();
};
const std::vector<THookField>& ProgramHookFields();
// The fields that are empty now, apart from those filled later.
std::vector<std::string> EmptyHookFields();

} // namespace qv
