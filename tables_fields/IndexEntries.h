#pragma once
// The index entries (XE fields) of a document as the Index pane and index
// generation list them: in document order, or sorted by their texts.
#include "document/Forward.h"

#include <vector>

namespace qv {

// Code texts compared in the user's language without regard to case, then with
// it; equal codes by their start position.
int CompareIndexEntryFields(TDoc& Doc, const TField& A, const TField& B);
// The XE fields of the document, sorted alphabetically when Sorted is set.
std::vector<TField*> UpdateIndexEntryList(TDoc& Doc, bool Sorted);

} // namespace qv
