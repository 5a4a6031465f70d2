#pragma once
// The index entries (XE fields) of a document as the Index pane and index
// generation list them: in document order, or sorted by their texts. The list is
// kept by the document until its field index is rebuilt or the order changes.
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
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

// Edit kind 30: an empty index entry (XE field) with the code at the start of
// every selected range, or at the caret.
void InsertIndexEntry(TDoc& Doc, const WideString& Code);
// Edit kind 31: for each text, an entry with its code at the first whole-word
// occurrence in every paragraph of the text stories, unless that entry stands
// there already or the place lies in an index or table of contents; answers the
// count added.
int32_t MarkAllIndexEntries(TDoc& Doc, const std::vector<WideString>& Texts, const std::vector<WideString>& Codes);
// Makes the two kinds known to the document engine.
void RegisterIndexEntryKinds();

} // namespace qv
