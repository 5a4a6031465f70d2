#pragma once
// The last repairs of a load that concern pictures and shapes: every shape's
// property set is brought into the form the layout expects, and the shapes are
// put in drawing order and numbered.
#include "document/Forward.h"

namespace qv {

class TDoc;

// LockAspectByDefault: RTF and encrypted documents, whose pictures keep their
// aspect ratio unless the file says otherwise.
void FixShapesAfterLoad(TDoc& Doc, bool LockAspectByDefault);
// Removes repeated points of a wrap polygon (a point equal to the next one, and a
// last point equal to the first).
void RemoveRepeatedWrapPoints(TShapeProps& Props);

// Whether a picture shows nothing but white outside its middle third (the
// placeholder of a linked picture that was never fetched). A picture that cannot
// be drawn counts as blank.
bool PictureIsBlank(TDocGraphic& Picture);

} // namespace qv
