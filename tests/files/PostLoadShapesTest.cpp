/*
 * Builds small documents in memory, runs FixShapesAfterLoad over them and checks the shape
 * properties, the shape order and the z-order numbers it leaves behind. The tests go on using the
 * pointers from AddShape afterwards, since sorting moves only their owners within Doc.Shapes. The
 * last test hands PictureIsBlank small generated PNG images, and then bytes that are no image.
 */
#include "document/Doc.h"
#include "document/Shape.h"
#include "files/PostLoadShapes.h"
#include "foundation/PNG.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(PostLoadShapes, PropertySetsTakeTheFormTheLayoutExpects) {
    TDoc Doc(true);
    TShape* Inline = Doc.AddShape();
    // With its type removed, the shape must be given type 75 at the front of Pairs, a flat run of
    // ids and values, with the aspect lock slotted in before spPosH.
    Inline->Props.DeleteProp(spShapeType);
    Inline->Props.SetProp(spPosH, 2);

    TShape* Tight = Doc.AddShape();
    Tight->Props.WrapKind = 4;
    Tight->Props.GoalWidth = 300;
    Tight->Props.GoalHeight = 200;
    // A rectangle with unset sides is replaced whole, Left 10 included, by one at the origin with
    // the goal size: {0, 0, 300, 200}.
    Tight->Props.StoredRect.Left = 10;   // the others still unset
    // Five points shrink to three: the second (0,0) repeats its neighbour, and the last one merely
    // closes the outline on the first.
    for (auto [X, Y] : {std::pair{0, 0}, {0, 0}, {5, 5}, {9, 0}, {0, 0}}) Tight->Props.AddWrapPoint(X, Y);

    TShape* Square = Doc.AddShape();
    Square->Props.WrapKind = 2;
    Square->Props.StoredRect = TRect{1, 2, 3, 4};
    // Wrap kind 2 loses the behind-document mark and the wrap polygon, whereas kind 3 below keeps
    // the mark.
    Square->Props.SetProp(spBehindDocument, 1);
    Square->Props.SetDefaultWrapPolygon();
    Square->Props.SetProp(spLockAspectRatio, 0);

    TShape* Front = Doc.AddShape();
    Front->Props.WrapKind = 3;
    Front->Props.StoredRect = TRect{};
    Front->Props.SetProp(spBehindDocument, 1);

    TShape* Box = Doc.AddShape();   // a text box: only the type moves first
    Box->Props.SetProp(spPosH, 1);
    Box->Props.SetProp(spShapeType, 202);
    Box->Props.WrapKind = 2;

    FixShapesAfterLoad(Doc, true);

    EXPECT_EQ(Inline->Props.Pairs, (std::vector<int32_t>{spShapeType, 75, spLockAspectRatio, 1, spPosH, 2}));
    EXPECT_EQ(Tight->Props.StoredRect, (TRect{0, 0, 300, 200}));
    EXPECT_EQ(Tight->Props.GetProp(spBehindDocument), 1);
    EXPECT_TRUE(Tight->Props.HasProp(spLayoutInCell));
    EXPECT_EQ(Tight->Props.WrapPointCount(), 3);   // (0,0) (5,5) (9,0)
    EXPECT_EQ(Tight->Props.WrapPoint(2).X, 9);
    EXPECT_EQ(Square->Props.StoredRect, (TRect{1, 2, 3, 4}));
    EXPECT_FALSE(Square->Props.HasProp(spBehindDocument));
    EXPECT_EQ(Square->Props.WrapPolygon.Size, 0);
    EXPECT_EQ(Square->Props.GetProp(spLockAspectRatio), 0);   // the file's own value stays
    EXPECT_EQ(Front->Props.GetProp(spBehindDocument), 1);
    EXPECT_EQ(Box->Props.Pairs.front(), spShapeType);
    EXPECT_EQ(Box->Props.Pairs[1], 202);
    EXPECT_EQ(Box->Props.GetProp(spPosH), 1);

    // With false as the second argument no aspect lock is added.
    TDoc Plain(true);
    Plain.AddShape();
    FixShapesAfterLoad(Plain, false);
    EXPECT_FALSE(Plain.Shapes[0]->Props.HasProp(spLockAspectRatio));
}

TEST(PostLoadShapes, ShapesAreSortedAndNumbered) {
    TDoc Doc(true);
    TShape* Body1 = Doc.AddShape();
    TShape* Header = Doc.AddShape();
    TShape* Inline = Doc.AddShape();
    TShape* Body2 = Doc.AddShape();
    Body1->Props.WrapKind = 2;
    Body1->Props.ZOrder = 40;
    Body2->Props.WrapKind = 3;
    Body2->Props.ZOrder = -5;
    Header->Props.WrapKind = 2;
    Header->Props.ZOrder = 100;
    // The header shape has the highest z-order set here, yet it must sort first. It is numbered
    // apart from the body, so both stories have a shape with number 1.
    Header->StoryKind = HeaderFooterStoryKind;
    FixShapesAfterLoad(Doc, false);
    ASSERT_EQ(Doc.Shapes.size(), 4u);
    EXPECT_EQ(Doc.Shapes[0].get(), Header);
    EXPECT_EQ(Doc.Shapes[1].get(), Body2);
    EXPECT_EQ(Doc.Shapes[2].get(), Inline);
    EXPECT_EQ(Doc.Shapes[3].get(), Body1);
    EXPECT_EQ(Header->Props.ZOrder, 1);
    EXPECT_EQ(Body2->Props.ZOrder, 1);
    // The inline shape sorted in front of Body1 uses up no number, so Body1 gets 2 and not 3.
    EXPECT_EQ(Body1->Props.ZOrder, 2);
}

TEST(PostLoadShapes, BlankPictures) {
    TDoc Doc(true);
    // Ink fills the rows from InkFrom up to but not including InkTo, so equal bounds leave the
    // image white.
    auto Blank = [&](int32_t Height, int32_t InkFrom, int32_t InkTo) {
        TPNGImage Png;
        Png.SetSize(6, Height, 24);
        for (int32_t Y = 0; Y < Height; ++Y)
            for (int32_t X = 0; X < 6; ++X) Png.SetPixelColor(X, Y, Y >= InkFrom && Y < InkTo ? 0x000000 : 0xFFFFFF);
        TMemory Bytes;
        Png.SaveToStream(Bytes);
        TShape* Shape = Doc.AddShape();
        Shape->Picture->StoreData({}, Bytes.Data, Bytes.Size);
        Shape->Picture->Kind = pkPng;
        return PictureIsBlank(*Shape->Picture);
    };
    // Of nine rows, ink in rows 3 to 6 still counts as blank, while ink in row 2 alone or in rows
    // 7 and 8 does not.
    EXPECT_TRUE(Blank(9, 0, 0));
    EXPECT_TRUE(Blank(9, 3, 7));    // a pattern only in the middle third
    EXPECT_FALSE(Blank(9, 2, 3));   // ink in the top band
    EXPECT_FALSE(Blank(9, 7, 9));   // ink in the bottom band
    TShape* Broken = Doc.AddShape();
    Broken->Picture->StoreData({}, "nothing", 7);
    Broken->Picture->Kind = pkPng;
    // Data that cannot be decoded as a picture counts as blank.
    EXPECT_TRUE(PictureIsBlank(*Broken->Picture));
}

} // namespace
} // namespace qv
