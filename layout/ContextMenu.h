#pragma once
// The document window's context menu: which of its sixteen sections fit the
// place clicked and how they merge into one popup (separators between groups,
// none inside the field group). Showing the merged menu is the window's.
#include "document/Forward.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum TContextSection : uint32_t {
    csClipboard = 1u << 0, csTextFormat = 1u << 1, csPicture = 1u << 2, csHorizontalRule = 1u << 3,
    csField = 1u << 4, csHyperlink = 1u << 5, csToc = 1u << 6, csFootnote = 1u << 7, csEndnote = 1u << 8,
    csFootEndnote = 1u << 9, csBulletList = 1u << 10, csNumberedList = 1u << 11, csTable = 1u << 12,
    csIndex = 1u << 13, csHeading = 1u << 14, csDropCap = 1u << 15,
};

// The menu resource of section bit N (0..15): "CLIPBRD", "TXTFMT" ... "DROPCAP".
const char* ContextSectionName(int32_t Bit);

// The slots of the merged popup: section names with empty slots as separators
// (none before "HLINK" after "FIELD", none before "TOC" after "FIELD" or
// "HLINK"), trailing separators dropped. The list grows with the sections: every
// section that applies is shown.
std::vector<std::string> ContextMenuSlots(uint32_t Sections);

// Bits 0, 4-9 and 13-15 from what lies at the selection (or the caret): fields
// of the clicked field's type (255: none clicked, any field then), hyperlinks,
// tables of contents, notes, index fields, headings and drop caps.
uint32_t CollectContextSections(TDoc& Doc, uint8_t ClickedFieldType);
// The field type of the last right-click (255: no field was clicked), which the
// "FIELD" section's items name and count.
uint8_t LastContextFieldType();
// The fields the "FIELD" section acts on at the selection (or the caret), in the
// order of their starts: those of the clicked type, or every field but
// hyperlinks and tables of contents when none was clicked.
std::vector<TField*> ContextFields(TDoc& Doc, uint8_t ClickedFieldType);
// Bits 10-12: the first selected paragraph's list (bullet or number) and a
// selection inside one table.
uint32_t ListAndTableSections(TDoc& Doc);

} // namespace qv
