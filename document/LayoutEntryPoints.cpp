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

void TDoc::MoveCaretTo(int32_t ParIndex, int32_t Offset, int32_t Flags, int32_t LineHint) {
    ParIndex = std::clamp(ParIndex, 0, ParCount() - 1);
    MakePos(ParIndex, std::clamp(Offset, 0, std::max(0, ParLength(ParIndex) - 1)), Caret);
    Caret.Line = LineHint;
}

// Documents keep no file open before the file layer does.
void TDoc::CloseFileHandle() { File.reset(); }

int32_t TDoc::LastVisiblePage() { return 0; }
void TDoc::LocatePos(TDocPos& Pos, int32_t Flags) {}

void TDoc::PlaceCaret(const TDocPos& Pos, int32_t Flags) {
    const int32_t P = std::clamp(Pos.Par, 0, ParCount() - 1);
    Caret = Pos;
    Caret.Par = P;
    Caret.Offset = std::clamp(Pos.Offset, 0, std::max(0, ParLength(P) - 1));
    if (!Switch(dsKeepShapeSelection)) ShapeSelection.clear();
}

void TDoc::ScrollCaretIntoView(int32_t Placement) {}
// Paint and ScheduleRepaint: layout/DocView.cpp.
void TDoc::UpdateCaretFont() {}
void TDoc::UpdateCaretMetrics() {}

// Without pages nothing has to be brought into view.
bool TDoc::IsRangeVisible(const TDocRange& Range) { return true; }
// ClearWordHighlight and ClearFindHighlight: layout/HoverPreview.cpp.
bool TDoc::SpotlightActive() const { return false; }
void TDoc::RequestSpotlightRefresh() {}
// SetZoomMode: layout/ViewGeometry.cpp.

// List numbers are computed by the list-numbering unit; the stale mark stays for it.

// Field evaluation belongs to the field services; without them results stay.
void TDoc::UpdateFields(const TCompoundFragment* Fragment, const TDocRange& Range, const uint8_t* TypeSet) {}

} // namespace qv
