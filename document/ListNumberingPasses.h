#pragma once
// A program-wide count of the list renumbering passes. Every change that can
// alter which paragraphs belong to which list, at which level and indent, or
// what a list looks like marks a document's list numbers stale, and the next
// pass clears that mark; so a reader that saw the same count and no stale
// mark knows that no document's lists changed in between.
#include <cstdint>

namespace qv {

uint32_t ListNumberingPasses();

} // namespace qv
