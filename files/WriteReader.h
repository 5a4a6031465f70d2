#pragma once
// The reader of Windows Write documents (format 5): text with fonts, sizes, bold,
// italic, underline, super- and subscript, paragraph indents, alignment, line
// spacing, tab stops and metafile pictures. ReadWrite (files/DocOpen.h) is its
// entry. Every page, run, record and offset taken from the file is checked
// against the file before use.
#include <cstdint>

namespace qv {

// Size of a page of a Write file, and of its two property records.
constexpr int32_t WritePageSize = 128;
constexpr int32_t WriteCharRecordSize = 6;
constexpr int32_t WriteParRecordSize = 78;
// Tab stops a paragraph record can hold.
constexpr int32_t WriteMaxTabStops = 14;

} // namespace qv
