// The shape record keeps its natural (goal) size in its stored rectangle until
// the picture layer gives it fields of their own; scales and fitting then come
// from there too. Until then a shape is shown at 100 % and never fitted.
#include "layout/InlineObjects.h"

#include "document/Line.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/LineLayout.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

namespace {
TInlineObjectSource ObjectSource = nullptr;
}

void SetInlineObjectSource(TInlineObjectSource Source) { ObjectSource = Source; }

namespace {

// Where the anchor character of a picture stands in the laid-out text, for turning
// it floating: x from the left of its line's box, and the baseline below the top of
// the anchor paragraph's first line on the same page (the picture's new rectangle is
// relative to that paragraph, and the picture keeps sitting on the baseline).
bool PlaceShapeAtAnchor(const TShape& Shape, int32_t& LeftTwips, int32_t& BaselineTwips) {
    TLine* Line = const_cast<TShape&>(Shape).AnchorLine();
    if (!Line || !Line->Par || !Line->Box) return false;
    TPar& Par = *Line->Par;
    const TDoc* Doc = Par.Doc;
    const TLine* First = Line;
    if (const TPage* Page = Line->Box->Page) {
        const int32_t Index = Page->FirstLineOfPar(Par);
        if (Index >= 0 && Index < Par.LineCount()) First = Par.Lines[size_t(Index)];
    }
    LeftTwips = PixelsToTwips(Line->OffsetToX(Shape.AnchorOffset - Line->StartOffset));
    BaselineTwips = Line->Top + Line->SpaceAbove() + FromLayoutUnitsByZoom(PixelsToTwips(Line->AboveBase), Doc) -
                    First->Top;
    return true;
}

const bool ShapeAnchorPlacementInstalled = (ShapeAnchorPlacement = &PlaceShapeAtAnchor, true);

} // namespace

TInlineObjectSize InlineObjectSize(const TShape& Shape) {
    TInlineObjectSize Size;
    if (ObjectSource && ObjectSource(Shape, Size)) return Size;
    // The picture's own scale: fitting it to the line is the line builder's choice.
    const int32_t ScaleX = Shape.Props.ScaleX > 0 ? Shape.Props.ScaleX : 100;
    const int32_t ScaleY = Shape.Props.ScaleY > 0 ? Shape.Props.ScaleY : 100;
    Size.Width = std::max(0, MulDiv(Shape.Props.GoalWidth, ScaleX, 100));
    Size.Height = std::max(0, MulDiv(Shape.Props.GoalHeight, ScaleY, 100));
    Size.FitToPage = Shape.Props.FitToPage != 0;
    return Size;
}

void SetInlineObjectSize(TShape& Shape, int32_t Width, int32_t Height) {
    // The size becomes the object's own, unscaled: a rule is painted from its goal
    // height, which must be the height its line was given, not that of the picture
    // the file stored with it.
    TShapeProps& P = Shape.Props;
    P.GoalWidth = Width;
    P.GoalHeight = Height;
    P.ScaleX = P.ScaleY = 100;
}

void SetInlineObjectFitScale(TShape& Shape, int32_t Percent) { Shape.Props.FitToPageScale = Percent; }

int32_t ListPictureScale(const TPar& LabelPar) { return LabelPar.LabelPictureScale > 0 ? LabelPar.LabelPictureScale : 100; }

int32_t ListLabelOffset(const TPar& LabelPar) { return LabelPar.LabelOffset; }

} // namespace qv
