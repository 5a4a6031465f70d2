#pragma once
// The table repair that ends a load for formats whose readers ask for it: every
// run of table paragraphs is closed by proper row-end paragraphs (or stops being
// a table), and every row is made consistent with the table's first row: cell
// margins, edges on shared column boundaries, borders complete and in the two
// forms the layout draws, merged cells and header rows in order.
#include "document/Forward.h"

#include <cstdint>

namespace qv {

class TDoc;
class TPar;
struct TBorderLine;

// A border without style takes Default first (when given); then style 0 becomes
// none (255, width 0), 255 stays, any other style a single line (1) of 10..120
// twips (a width below 5 becomes 10).
void NormalizeBorder(TBorderLine& Border, const TBorderLine* Default);

// The item of a paragraph's last character (its end mark), which zero-width
// items such as a field end or a format may follow; null when the content does
// not end in items or holds no such item.
uint8_t* LastPositionItem(TPar& P);
// Turns a paragraph's end mark of kind Code (a cell end, a row end, a section
// break) into a plain paragraph mark; false, changing nothing, when its end is
// another kind.
bool MakeParagraphMark(TPar& P, uint8_t Code);
// Makes the table paragraph ParIndex a proper row end: field ends of bookmarks and
// header/footer stories after its last character move to a new ordinary paragraph
// after it (one is added too when it ends its story), and a row end holding more
// than its row-end character is reduced to that character with its row record.
void MakeRowEnd(TDoc& Doc, int32_t ParIndex);

// Every read document: row records get as many cells as their rows have cell
// ends. With Formats (the readers that ask for it) runs are also closed by row
// ends in documents with a window and the rows' formats are normalised.
void FixTablesAfterLoad(TDoc& Doc, bool Formats = true);

} // namespace qv
