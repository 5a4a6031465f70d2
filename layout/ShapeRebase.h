#pragma once
// Moving a floating shape's stored rectangle to other position references
// without moving the shape on its page (the Picture dialog's absolute
// positions).
#include "document/Forward.h"

#include <cstdint>

namespace qv {

class TShapeProps;

// Props (a working copy of the shape's properties) get absolute alignment in one
// direction with NewRel as its reference (posrelh or posrelv), and their
// rectangle is stored again so that the picture stays where those properties put
// it on the page. The document is paginated until the shape's anchor line is
// placed; a rectangle that is not set first gets the natural size at the copy's
// scale. Without a placed anchor line only the references change.
void RebaseShapeRect(TShape& Shape, TShapeProps& Props, bool Vertical, int32_t NewRel);

} // namespace qv
