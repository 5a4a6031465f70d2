#pragma once
// Note structure rebuilt from runs in the note reference styles after a load.
#include <cstdint>

namespace qv {

class TDoc;
class TPar;

// A note paragraph without an automatic mark whose mark is a bookmarked
// superscript run: the run from the first superscript item to the first item
// that ends it gets the note reference style. False when the paragraph has none.
bool StyleSuperscriptNoteMark(TPar& P, int32_t Style);

// Ties every run in one of the two note reference character styles (given by
// their style numbers as the file's style items carry them) to its note: a note
// reference field that starts right beside the run takes the run (its end moves
// behind it); any other run is a note's own mark and gets a new note-number field
// around it (from a preceding superscript item when the mark is numbered
// automatically).
void TieNoteReferenceRuns(TDoc& Doc, int32_t FootnoteStyle, int32_t EndnoteStyle);

} // namespace qv
