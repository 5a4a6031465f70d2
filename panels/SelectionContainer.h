#pragma once
// A copy of a selection in a document of its own, for the commands that write a
// selection which is not one plain range of its document (several ranges, or
// pictures with the text): Save Selection As and the clipboard's copy.
#include <memory>

namespace qv {

class TDoc;

// A window-less document holding a copy of the source's selection (the source's
// page format, the selection pasted as RTF); null when nothing could be copied.
std::unique_ptr<TDoc> MakeSelectionContainer(TDoc& Source);

// Start-up: offers the container to the selection writers.
void InstallSelectionContainer();

} // namespace qv
