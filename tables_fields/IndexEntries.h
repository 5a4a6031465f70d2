#pragma once
// The index entries (XE fields) of a document as the Index pane and index
// generation list them: in document order, or sorted by their texts. The list is
// kept by the document until its field index is rebuilt or the order changes.
#include "document/Forward.h"

#include <vector>

namespace qv {

// Code texts compared in the user's language without regard to case, then with
// it; equal codes by their start position.
int CompareIndexEntryFields(TDoc& Doc, const TField& A, const TField& B);
// The XE fields of the document, sorted alphabetically when Sorted is set; made
// again only when the field index changed since or the order asked differs.
const std::vector<TField*>& UpdateIndexEntryList(TDoc& Doc, bool Sorted);
// Has the next UpdateIndexEntryList make the list again (the sort option changed).
void InvalidateIndexEntryList(TDoc& Doc);

} // namespace qv
