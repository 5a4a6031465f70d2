// The calls the document model makes into painting and the document window
// (pagination has its own bodies in layout/Pagination.cpp). Until the window
// exists nothing is painted or scrolled. Edits, undo and selections are fully usable
// without them.
#include "platform/KeptFile.h"
#include "document/Doc.h"

#include "document/Line.h"
#include "document/Par.h"

#include <algorithm>

namespace qv {

void TDoc::SetZoom(int32_t Percent) { ChangeZoom(Percent, nullptr); }


// Documents keep no file open before the file layer does.
void TDoc::CloseFileHandle() { File.reset(); }

// LastVisiblePage: layout/ViewGeometry.cpp.

void TDoc::DiscardLayout() {
    // Each step on its own: whatever breaks, the rest is still let go.
    for (auto& P : Pars) {
        try {
            P->InvalidateLines(false, 0);
        } catch (...) {
        }
    }
    try {
        FreePages();
    } catch (...) {
    }
}

void TDoc::RenumberPars(int32_t From) {
    const int32_t Notes = FirstParOfStory(stFootnotes);
    for (int32_t I = std::max({From, Notes, 0}); I < ParCount(); ++I) Pars[size_t(I)]->Index = I;
}


// Paint and ScheduleRepaint: layout/DocView.cpp. The caret: layout/Caret.cpp.

// ClearWordHighlight and ClearFindHighlight: layout/HoverPreview.cpp. IsRangeVisible: layout/Caret.cpp.
// SpotlightActive and RequestSpotlightRefresh: layout/Spotlight.cpp.
// SetZoomMode: layout/ViewGeometry.cpp.

// List numbers are computed by the list-numbering unit; the stale mark stays for it.

// UpdateFields: document/FieldUpdate.cpp.

} // namespace qv
