#pragma once
// Parting a table in two, shared by Table > Split Table and the section commands
// that must not put a break into a row.
#include <cstdint>

namespace qv {

class TDoc;

// Parts the table in front of the row that holds paragraph P with an ordinary
// paragraph (in front of the first row: a paragraph above the table), inside the
// current edit; the new paragraph's index, -1 when P's row has no record.
int32_t SplitTableBefore(TDoc& Doc, int32_t P);

} // namespace qv
