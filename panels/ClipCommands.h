#pragma once
// The commands that act on the clip chosen in the Clip Library pane ("RecentClip"):
// Insert clip (5200), Delete clip (5205), Edit clip (5210), Rename clip (5212),
// Copy to clipboard (5213), the Clip Library Options dialog (5215) and Add
// document selection to Clip Library (5250).
//
// Every clip path is checked to lie inside the library before a command reads,
// moves or deletes it.
#include <cstdint>
#include <string>

namespace qv {

class TDoc;

// The clip the commands act on: "RecentClip" when it names a file inside the
// library; empty otherwise.
std::string CurrentClipPath();
// Whether the path names a file inside the clip library folder.
bool IsClipLibraryFile(const std::string& Path);

// Whether the command can run (the reason set when not), and running it.
bool ClipCommandEnabled(TDoc* Doc, int32_t Id);
void RunClipCommand(TDoc* Doc, int32_t Id);

// Start-up: the clip commands in the editing group.
void InstallClipCommands();

} // namespace qv
