// Page and view entry points of the layout subsystem that the view state, the
// section queries and header/footer editing call. Until layout gives them their
// bodies a document has no pages: nothing is arranged, no page has a rectangle, a
// section, headers or boxes, and the scroll origin is only kept inside the extent.
#include "document/Doc.h"

#include <algorithm>

namespace qv {

// BestVisiblePage: layout/ViewGeometry.cpp.
// GetPageRect and ArrangePages: layout/ViewGeometry.cpp.

// SetScrollPos: layout/ViewScrolling.cpp.

// ScrollPosToShow and RelayoutAll: layout/Caret.cpp.
// Repaint: layout/DocView.cpp; SetViewMode: layout/ViewGeometry.cpp.

// PageStoryBox, MarkEditedHeaderFooter, ClearEditedHeaderFooter and
// MoveCaretToPageStories: layout/Pagination.cpp.

bool TDoc::PageFooterLineTop(int32_t PageIndex, int32_t& Top) {
    Top = 0;
    return false;
}

// UpdateFieldsInRange, UpdatePageDependentFields and UpdateFieldsForPage:
// document/FieldUpdate.cpp.

} // namespace qv
