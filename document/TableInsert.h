#pragma once
// Inserting a row or a column at a table's insert marker (edit kind 70): a row
// copies the formats of the row the marker names and goes before the row it was
// hit on (after the table for the marker below it); a column goes in at the
// marker's boundary in every row that has one, the other rows stretching over it.
// One undoable step, named "format table".
#include "document/Forward.h"
#include "document/InsertMarker.h"
#include "document/TableRow.h"

#include <cstddef>
#include <cstdint>

namespace qv {

// Shown when a column would give a row more cells than a row may hold.
extern const char* const TooManyColumnsMessage;

// Whether every row of the paragraph's table can take one more cell (none has
// more than 62).
bool TableCanTakeColumn(const TDoc& Doc, int32_t TablePar);

// The body of edit kind 70. Parameter 0: the marker to act on (the window passes
// the document's ActiveInsertMarker); without it, Enter on a row end: a copy of
// the caret's row goes after it. For a row: Row is the row to copy,
// RowHit the row to insert before (nil: after the table's last row). For a
// column: Boundary is twips from the left edge of the table's first row.
void RegisterTableInsertKind();

// Inserts a copy of M.Row before M.RowHit (nil: after the table's last row, its
// merge marks cleared) as steps of the open operation; the caret goes to the
// start of the new row.
void InsertTableRowAtMarker(TDoc& Doc, const TTableInsertMarker& M);

// The table edits of the table commands and keys (kinds 61, 62, 66, 68, 69, 71,
// 72 and 76).
void RegisterTableEditKinds();

// The row format of new tables when no template says otherwise (equal columns
// resolved by the layout, single automatic borders, 108-twip side margins).
TRowFormatBlock BuiltInTableRow(int32_t Columns);
// The template row (or cell) that new row (cell) I of Wanted takes from Count:
// first from first, last from last, any other from max(0, min(I, Count - 2)).
size_t TemplateRowIndex(size_t I, size_t Wanted, size_t Count);

} // namespace qv
