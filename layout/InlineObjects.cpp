// The shape record keeps its natural (goal) size in its stored rectangle until
// the picture layer gives it fields of their own; scales and fitting then come
// from there too. Until then a shape is shown at 100 % and never fitted.
#include "layout/InlineObjects.h"

#include "document/Par.h"
#include "document/Shape.h"

#include <algorithm>

namespace qv {

namespace {
TInlineObjectSource ObjectSource = nullptr;
}

void SetInlineObjectSource(TInlineObjectSource Source) { ObjectSource = Source; }

TInlineObjectSize InlineObjectSize(const TShape& Shape) {
    TInlineObjectSize Size;
    if (ObjectSource && ObjectSource(Shape, Size)) return Size;
    const TRect& R = Shape.Props.Position;
    Size.Width = std::max(0, R.Right - R.Left);
    Size.Height = std::max(0, R.Bottom - R.Top);
    return Size;
}

void SetInlineObjectSize(TShape& Shape, int32_t Width, int32_t Height) {
    TRect& R = Shape.Props.Position;
    R.Right = R.Left + Width;
    R.Bottom = R.Top + Height;
}

void SetInlineObjectFitScale(TShape& Shape, int32_t Percent) {}

int32_t ListPictureScale(const TPar& LabelPar) { return 100; }

// List numbering records no offset yet: every label is placed as left-aligned.
int32_t ListLabelOffset(const TPar& LabelPar) { return 0; }

} // namespace qv
