#pragma once
// The frame's status bar and Document Bar, and the main menu's lists of recent
// documents, windows and favorites: made and connected by the program's start-up
// (InstallFrameBars), kept in line with the active document at each interface
// refresh, and taken down with the frame.
#include <cstdint>

namespace qv {

class TDoc;
struct TStatusBarView;

void InstallFrameBars();
void RemoveFrameBars();

// The status bar is wanted: the option of the current view is on, toolbars are
// not being customised, and in full-screen mode "FS_GUI" bit 6 keeps it.
bool StatusBarWanted(bool OptionOn, bool Customizing, bool FullScreen, uint32_t FsGui);

// What the status bar shows of a document (the active one, and the documents
// selected together on the Document Bar for the counts).
TStatusBarView StatusViewOfDocument(TDoc* Active);

} // namespace qv
