#pragma once
// What the formatting, style and list edits share: the fragment an edit works on,
// the arguments of the tab edit, the format brush, and the registration of the
// edit kinds with the edit entry.
#include "document/DocPos.h"
#include "document/Formats.h"
#include "document/Forward.h"
#include "document/TableRow.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace qv {

// The single range when it is given (not empty), else the fragment, else the
// selection; a pooled copy, normalised.
TPooledFragment FormattingTarget(TDoc& Doc, const TCompoundFragment* Fragment, const TDocRange* Range);
// The paragraphs a range covers (one that ends at offset 0 of a later paragraph
// does not take that paragraph).
void ParsOfFormattingRange(const TDoc& Doc, const TDocRange& Range, int32_t& First, int32_t& Last);

// The argument record of the format-tabs edit (kind 6). TabSet 0x80000000 leaves
// the paragraphs' tabs alone.
struct TFormatTabsArgs {
    int32_t DefaultTab = 720;
    int32_t TabSet = UnsetInt32;
};

// The format brush: what the copy-format commands took, for the paste-format edit.
struct TFormatBrush {
    TFormatBrush();
    TCharFormat CharFormat;
    TParFormat ParFormat;    // style, outline level, list, level, table level and collapsed state unset
    AnsiString StyleName;    // the display name of a style to apply; empty for none
    uint8_t TableCapture = 0;   // 0 cells, 1 columns, 2 rows, 3 whole table
    // Rows captured from a selection of whole cells: each row's format with only
    // the selected cells, in order; empty when the brush carries no table format.
    std::vector<TRowFormatBlock> CapturedRows;
};
// Fills the brush's captured rows from a selection of whole table cells (one
// captured row per table row the selection touches).
void CaptureBrushTableRows(TDoc& Doc, const TCompoundFragment& Selection);
TFormatBrush& FormatBrush();

// The first multilevel list of the list gallery whose levels are all bullets (or
// all numbers); nullptr while the gallery cannot be read.
using TGalleryOutlineListFinder = const TAutoList* (*)(bool Bullets);
void SetGalleryOutlineListFinder(TGalleryOutlineListFinder Finder);
const TAutoList* FindGalleryOutlineList(bool Bullets);

// Installs the bodies of edit kinds 0-11 and 51-58.
void RegisterFormattingEditKinds();
void RegisterStyleEditKinds();
void RegisterListEditKinds();

} // namespace qv
