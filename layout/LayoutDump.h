#pragma once
// A headless dump of laid-out lines and boxes as text: one line of text per laid
// -out line (paragraph, start, length, content bytes, x positions, extents,
// height and flags) and the box tree. Golden files of these dumps pin the layout
// in tests; they are reviewed by eye when they change.
#include "document/Forward.h"

#include <cstdint>
#include <string>

namespace qv {

class TBox;

// The lines a paragraph has now.
std::string DumpParLines(const TPar& Par);
// Breaks every paragraph of the document at Width twips (less its right indent)
// and dumps the lines of each.
std::string DumpDocLines(TDoc& Doc, int32_t Width);
// The box tree below a box, indented by depth.
std::string DumpBoxTree(const TBox& Box);

} // namespace qv
