#pragma once
// The paragraph group of the command manager (ids 9000-11999): alignment,
// indents, spacing, pagination switches, borders, copying and pasting paragraph
// formats, styles and automatic lists. In Format Brush mode the brush commands
// change the brush's paragraph format instead of the document.
#include <cstdint>

namespace qv {

class TAutoList;

// Installs the group's check and body in the command manager.
void InstallParagraphCommands();

// The Style command (9300): the Style dialog on the selection's style; OK
// applies the request as one edit.
void RunStyleDialogForSelection();

// The list the gallery offers for a kind (0 bullets, 1 numbering, 2 outline):
// the program's built-in lists until the List Gallery keeps the user's own.
const TAutoList& GalleryList(int Kind);
// The List Gallery's default entry of a kind (nil when it has none), installed by
// the gallery at start-up; GalleryList answers from it.
using TGalleryListSource = const TAutoList* (*)(int Kind);
void SetGalleryListSource(TGalleryListSource Source);

} // namespace qv
