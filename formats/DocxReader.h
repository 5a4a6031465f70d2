#pragma once
// The DOCX reader (Office Open XML word-processing packages, also their template
// and macro-enabled forms, whose macros are neither run nor kept).

namespace qv {

class TDocReader;

// Fills the open routine's document from the package it opened (the file, or the
// bytes in its buffer). False when the package has no content types or no main
// part with content; the reason, when there is one, is left in the reader.
bool ReadDocxPackage(TDocReader& Reader);

} // namespace qv
