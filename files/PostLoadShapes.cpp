/*
 * Brings shape properties into a uniform form after a load, then sorts the shapes for drawing and
 * numbers the floating ones. FixShapesAfterLoad does this in that order, since the numbers follow
 * the sorted list, and cleans each wrap polygon through RemoveRepeatedWrapPoints. PictureIsBlank
 * stands apart and serves the loading of linked pictures.
 */
#include "files/PostLoadShapes.h"

#include "document/Doc.h"
#include "document/Shape.h"

#include "foundation/Pictures.h"

#include <algorithm>

namespace qv {

void RemoveRepeatedWrapPoints(TShapeProps& Props) {
    std::vector<TPoint> Points;
    for (int32_t I = 0; I < Props.WrapPointCount(); ++I) Points.push_back(Props.WrapPoint(I));
    if (Points.size() < 2) return;
    std::vector<TPoint> Kept;
    // Keeps the last point of each run: A A B B A becomes A B A, and dropping the closing point
    // leaves A B.
    for (size_t I = 0; I < Points.size(); ++I)
        if (I + 1 >= Points.size() || !(Points[I] == Points[I + 1])) Kept.push_back(Points[I]);
    if (Kept.size() >= 2 && Kept.back() == Kept.front()) Kept.pop_back();
    Props.WrapPolygon.Clear();
    for (const TPoint& P : Kept) Props.AddWrapPoint(P.X, P.Y);
}

bool PictureIsBlank(TDocGraphic& Picture) {
    TDib Bitmap;
    Picture.SetUnloaded(false);
    if (Picture.Kind == pkMetafile && Picture.Metafile) {
        RenderMetafileToBitmap(*Picture.Metafile, Bitmap, TSize{});
        // The scan below reads three bytes a pixel.
        if (!Bitmap.Empty()) Bitmap = Bitmap.Converted(24);
    } else {
        Bitmap = Picture.GetBitmap();
    }
    bool Blank = true;
    const int32_t H = Bitmap.Height;
    for (int32_t Y = 0; Blank && Y < H && !Bitmap.Empty(); ++Y) {
        // With 90 rows, rows 30 to 60 are skipped.
        if (Y >= H / 3 && Y <= 2 * H / 3) continue;
        const uint8_t* Row = Bitmap.Row(Y);
        for (int32_t X = 0; X < Bitmap.Width * 3; ++X)
            if (Row[X] != 255) {
                Blank = false;
                break;
            }
    }
    if (PictureMemoryExceeded()) Picture.SetUnloaded(true);
    return Blank;
}

void FixShapesAfterLoad(TDoc& Doc, bool LockAspectByDefault) {
    for (size_t I = Doc.Shapes.size(); I-- > 0;) {
        TShapeProps& P = Doc.Shapes[I]->Props;
        // A shape without a type counts as a picture frame. The type is then written at the front
        // of the properties, even if it was already present.
        const int32_t Type = P.HasProp(spShapeType) ? P.GetProp(spShapeType) : PictureFrameShapeType;
        P.PutPropFirst(spShapeType, Type);
        if (Type == PictureFrameShapeType) {
            if (P.WrapKind != 0) {
                const TRect& R = P.StoredRect;
                // One unset side is enough to replace the whole rectangle by the goal size at the
                // origin.
                if (R.Left == ShapePropUnset || R.Top == ShapePropUnset || R.Right == ShapePropUnset ||
                    R.Bottom == ShapePropUnset)
                    P.StoredRect = TRect{0, 0, P.GoalWidth, P.GoalHeight};
                if (!P.HasProp(spLayoutInCell)) P.SetProp(spLayoutInCell, 1);
            }
            // Wrap kinds 4 and 5 keep their polygon and go behind the text. The others lose the
            // polygon, and only kind 3 keeps its own behind-document setting.
            if (P.WrapKind == 4 || P.WrapKind == 5) {
                P.SetProp(spBehindDocument, 1);
            } else {
                P.WrapPolygon.Clear();
                if (P.WrapKind != 3) P.DeleteProp(spBehindDocument);
            }
        }
        RemoveRepeatedWrapPoints(P);
        if (LockAspectByDefault && !P.HasProp(spLockAspectRatio)) P.SetProp(spLockAspectRatio, 1);
    }
    // Stable, so shapes that compare equal keep their loaded order.
    std::stable_sort(Doc.Shapes.begin(), Doc.Shapes.end(),
                     [](const auto& A, const auto& B) { return CompareShapesForDrawing(A.get(), B.get()) < 0; });
    // Floating shapes are numbered in that order; body shapes start again after
    // the header and footer ones.
    int32_t Number = 0;
    bool InHeaders = true;
    for (const auto& Shape : Doc.Shapes) {
        // Relies on the sort putting header and footer shapes first. Two floating shapes there and
        // two in the body get 1, 2, 1, 2; shapes with wrap kind 0 use up no number.
        if (InHeaders && Shape->StoryKind != HeaderFooterStoryKind) {
            InHeaders = false;
            Number = 0;
        }
        if (Shape->Props.WrapKind != 0) Shape->Props.ZOrder = ++Number;
    }
}

} // namespace qv
