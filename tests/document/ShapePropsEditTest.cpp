// The shape edit with new properties (kind 85, sub-kind 0) as the mouse uses it:
// an inline picture's scales and a floating shape's wrap polygon change in one
// undo step, and undo and redo exchange the whole property set.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/PasteData.h"
#include "document/Shape.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace QV_FILE_NS {

using test::MakeEditableDoc;
using test::SetParContent;
using test::TStreamBuilder;

void ApplyProps(TDoc& Doc, TShape& Shape, const TShapeProps& Props) {
    std::vector<TShape*> List{&Shape};
    uint8_t Mode = 0;
    TFormatShapesData Data;
    Data.Props.push_back(Props);
    Doc.PerformEdit(85, {&List, &Mode, &Data});
}

TEST(ShapePropsEdit, NewScalesAndWrapPointsAreOneUndoStep) {
    struct TCase {
        const char* Name;
        int32_t WrapKind;
    };
    for (const TCase& C : {TCase{"inline picture", 0}, TCase{"tight floating shape", 4}}) {
        SCOPED_TRACE(C.Name);
        auto Doc = MakeEditableDoc();
        TShape* Shape = Doc->AddShape();
        Shape->Props.GoalWidth = 1440;
        Shape->Props.GoalHeight = 720;
        Shape->Props.WrapKind = C.WrapKind;
        if (C.WrapKind == 0) {
            SetParContent(*Doc, 0, TStreamBuilder().Run("a").Item(icShape, Shape->Ref()).Run("b").Mark());
        } else {
            TField* Anchor = Doc->AddField(fkAnchored);
            Anchor->FieldObject = Shape;
            Shape->AnchorField = Anchor;
            SetParContent(*Doc, 0,
                          TStreamBuilder().Run("a").Item(icFieldStart, Anchor->Ref()).Item(icFieldEnd, Anchor->Ref()).Run("b").Mark());
        }
        const TShapeProps Before = Shape->Props;
        TShapeProps New = Shape->Props;
        New.ScaleX = 250;
        New.ScaleY = 40;
        New.SetDefaultWrapPolygon();
        New.AddWrapPoint(10800, 25000);
        const int32_t Index = Doc->UndoIndex;
        ApplyProps(*Doc, *Shape, New);
        ASSERT_TRUE(Doc->Switch(dsEditCommitted));
        EXPECT_EQ(Doc->UndoIndex, Index + 1);
        EXPECT_EQ(Shape->Props.ScaleX, 250);
        EXPECT_EQ(Shape->Props.ScaleY, 40);
        // Only shapes that wrap to their contour keep a polygon.
        EXPECT_EQ(Shape->Props.WrapPointCount(), C.WrapKind == 4 ? 5 : 0);
        Doc->Undo(true);
        EXPECT_TRUE(Shape->Props.Equals(Before));
        Doc->Redo();
        EXPECT_EQ(Shape->Props.ScaleX, 250);
        EXPECT_EQ(Shape->Props.WrapPointCount(), C.WrapKind == 4 ? 5 : 0);
    }
}

} // namespace
} // namespace qv
