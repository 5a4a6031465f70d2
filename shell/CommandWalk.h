#pragma once
// Debug builds only: the walk of every command the program offers, run by the
// test driver's "walk" line (shell/TestDriver.h). It gathers the ids of every
// menu and context menu (the menu resources), every command bar (the toolbar
// categories, the value boxes among them), the Control Board's pane bars and
// the built-in hot keys, and runs each one in the running program with the
// caret in text, in a table cell or with a word selected. Each command must be
// disabled with a reason, or change the document, the selection or the view
// (a tick, the clipboard, the documents open), open a window or show a message.
// Windows it opens are closed with Escape (a question is answered No or
// Cancel) and the walk goes on; the document is opened again whenever a
// command changed it, so the next command meets the same document.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

struct TCommandWalkPlan {
    std::string Context;   // "text", "table" or "word"
    // The walk may go through one part of the ids in their order (Part of
    // Parts, counted from 1), so that a few program starts share them.
    int Part = 1, Parts = 1;
    // Ids left out of the walk, each with its reason (logged as "skipped").
    std::vector<std::pair<int32_t, std::string>> Skipped;
};

// Starts the walk of the active document; Log gets a line for each command,
// Done runs once the last one is through.
void StartCommandWalk(TCommandWalkPlan Plan, std::function<void(const std::string&)> Log,
                      std::function<void()> Done);

} // namespace qv
