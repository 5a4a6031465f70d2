#pragma once
// The page numbers of a table of contents settle: filling them in can make entries
// wrap and the table grow, which moves the headings after it to other pages.
#include "document/Forward.h"

#include <cstdint>
#include <vector>

namespace qv {

// The pages of the headings the page references of the table point at (unset for
// a missing bookmark), with the document laid out up to the last of them. Unread
// (if given) counts the references showing "?" whose heading now has a page.
std::vector<int32_t> TocTargetPages(TDoc& Doc, TField& Toc, int32_t* Unread = nullptr);

// After the page references of the table were evaluated from the pages Read, as
// part of the operation under way: evaluates them again, chained to it, while
// their headings still move (at most three more times).
void SettleTocPageNumbers(TDoc& Doc, TField* Toc, std::vector<int32_t> Read);

} // namespace qv
