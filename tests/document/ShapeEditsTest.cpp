// Shape operations: the z-order rules of floating shapes and the shape-formatting
// edit, each undoing to the values it started from.
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Shape.h"
#include "foundation/Options.h"
#include "foundation/PNG.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::DocText;
using test::DumpDoc;
using test::MakeEditableDoc;
using test::SetParContent;
using test::TextPar;
using test::TStreamBuilder;

// Adds one shape for each listed value and returns them in list order, so Shapes[I] stays the same
// shape however the edits renumber it. The properties are written directly, not through
// PerformEdit.
std::vector<TShape*> FloatingShapes(TDoc& Doc, std::initializer_list<int32_t> ZOrders) {
    std::vector<TShape*> Out;
    for (int32_t Z : ZOrders) {
        TShape* S = Doc.AddShape();
        S->Props.WrapKind = 2;
        S->Props.ZOrder = Z;
        Out.push_back(S);
    }
    return Out;
}

// Reports by position in the list, not from back to front: {1, 0, 3} means that the second shape
// lies lowest and the third highest.
std::vector<int32_t> ZOrdersOf(const std::vector<TShape*>& Shapes) {
    std::vector<int32_t> Out;
    for (const TShape* S : Shapes) Out.push_back(S->Props.ZOrder);
    return Out;
}

// Mode 4 makes edit 85 reorder the shape, so Data.Props stays empty and Command alone is filled
// in: 0 moves forward, 1 backward, 2 to the front, 3 to the back.
void ZOrderCommand(TDoc& Doc, TShape* Shape, uint8_t Command) {
    std::vector<TShape*> List{Shape};
    uint8_t Mode = 4;
    TFormatShapesData Data;
    Data.Command = Command;
    Doc.PerformEdit(85, {&List, &Mode, &Data});
}

TEST(ShapeZOrder, ForwardBackwardAndUndoRenumber) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("x"));
    std::vector<TShape*> Shapes = FloatingShapes(*Doc, {1, 2, 3});
    EXPECT_EQ(Doc->NextZOrder(0), 4);
    ZOrderCommand(*Doc, Shapes[2], 0);   // the top one forward: above all others
    // Nothing lies above the third shape, yet it still goes from 3 to 4, the value NextZOrder
    // gave. That leaves a gap at 3, which the backward command then takes up.
    EXPECT_EQ(ZOrdersOf(Shapes), (std::vector<int32_t>{1, 2, 4}));
    ZOrderCommand(*Doc, Shapes[2], 1);   // and back again
    EXPECT_EQ(ZOrdersOf(Shapes), (std::vector<int32_t>{1, 2, 3}));
    ZOrderCommand(*Doc, Shapes[1], 3);   // the middle one to the back
    EXPECT_EQ(ZOrdersOf(Shapes), (std::vector<int32_t>{1, 0, 3}));
    ZOrderCommand(*Doc, Shapes[0], 2);   // the first one to the front
    // The first shape takes 3 and the third drops from 3 to 1, so from back to front the order is
    // now second, third, first. A command can change shapes it was not given.
    EXPECT_EQ(ZOrdersOf(Shapes), (std::vector<int32_t>{3, 0, 1}));
    Doc->Undo(true);
    EXPECT_EQ(ZOrdersOf(Shapes), (std::vector<int32_t>{1, 0, 3}));
    // Each command is its own undo step, so two undos reach the state before the third command.
    // The forward and backward steps are not undone; their effects cancel out.
    Doc->Undo(true);
    EXPECT_EQ(ZOrdersOf(Shapes), (std::vector<int32_t>{1, 2, 3}));
}

TEST(ShapeZOrder, HeaderLayerCountsApart) {
    TDoc Doc(true);
    std::vector<TShape*> Body = FloatingShapes(Doc, {0, 1});
    std::vector<TShape*> Header = FloatingShapes(Doc, {0, 1, 2});
    // Both groups use 0 and 1 without a clash, since each layer counts on from its own highest
    // value: 1 + 1 = 2 for the body, 2 + 1 = 3 for the header.
    for (TShape* S : Header) S->StoryKind = HeaderFooterStoryKind;
    EXPECT_EQ(Doc.NextZOrder(0), 2);
    EXPECT_EQ(Doc.NextZOrder(HeaderFooterStoryKind), 3);
    Body[1]->Deleted = true;
    EXPECT_EQ(Doc.NextZOrder(0), 1);
}

// Paragraph 0 "ab" with the anchor field of a floating shape before "b".
TShape* AnchoredShape(TDoc& Doc, std::vector<TShape*>& Others) {
    Others = FloatingShapes(Doc, {1, 2, 3});
    TShape* Shape = Others[1];
    TField* Anchor = Doc.AddField(fkAnchored);
    // Field and shape are linked both ways, and the field must exist before the text is built,
    // because its start and end items carry its Ref. The other two shapes get no anchor.
    Anchor->FieldObject = Shape;
    Shape->AnchorField = Anchor;
    SetParContent(Doc, 0,
                  TStreamBuilder().Run("a").Item(icFieldStart, Anchor->Ref()).Item(icFieldEnd, Anchor->Ref()).Run("b").Mark());
    return Shape;
}

TEST(FormatShapes, FloatingToInlineLeavesAnObjectAndClosesTheZOrder) {
    auto Doc = MakeEditableDoc();
    std::vector<TShape*> Shapes;
    TShape* Shape = AnchoredShape(*Doc, Shapes);
    const std::string Before = DumpDoc(*Doc);
    std::vector<TShape*> List{Shape};
    uint8_t Mode = 0;
    TFormatShapesData Data;
    Data.Props.push_back(Shape->Props);
    Data.Props.back().WrapKind = 0;
    Doc->PerformEdit(85, {&List, &Mode, &Data});
    ASSERT_TRUE(Doc->Switch(dsEditCommitted));
    // The field's start and end items have become the single item <10> between "a" and "b"; <2> is
    // the paragraph mark.
    EXPECT_EQ(DocText(*Doc), "a<10>b<2>|");
    EXPECT_EQ(Shape->Props.WrapKind, 0);
    EXPECT_EQ(Shapes[2]->Props.ZOrder, 2);   // the one above moved down
    Doc->Undo(true);
    EXPECT_EQ(DumpDoc(*Doc), Before);
    EXPECT_EQ(ZOrdersOf(Shapes), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Shape->Props.WrapKind, 2);
}

// The object character that replaces the anchor is what the edit leaves
// selected, alone or after the ranges selected before.
TEST(FormatShapes, FloatingToInlineSelectsTheObjectCharacter) {
    for (const bool Selected : {false, true}) {
        auto Doc = MakeEditableDoc();
        std::vector<TShape*> Shapes;
        TShape* Shape = AnchoredShape(*Doc, Shapes);
        SetParContent(*Doc, 1, TextPar("cd"));
        // Selects the "c" of paragraph 1, away from the anchor, so the edit has an earlier range
        // to keep: two ranges are expected then, one otherwise.
        if (Selected) Doc->SelectRange(1, 0, 1, 1, 0);
        std::vector<TShape*> List{Shape};
        uint8_t Mode = 0;
        TFormatShapesData Data;
        Data.Props.push_back(Shape->Props);
        Data.Props.back().WrapKind = 0;
        Doc->PerformEdit(85, {&List, &Mode, &Data});
        ASSERT_TRUE(Doc->Switch(dsEditCommitted)) << Selected;
        ASSERT_EQ(Doc->Selection->RangeCount(), Selected ? 2 : 1) << Selected;
        bool ObjectSelected = false;
        for (int32_t I = 0; I < Doc->Selection->RangeCount(); ++I) {
            const TDocRange R = *Doc->Selection->GetRange(I);
            ObjectSelected |= R.Start.Par == 0 && R.Start.Offset == 1 && R.End.Par == 0 && R.End.Offset == 2;
        }
        EXPECT_TRUE(ObjectSelected) << Selected;
        EXPECT_EQ(Doc->ShapeAtPos(TDocPos{0, 1, 0, 0}), Shape) << Selected;
    }
}

// A mouse move, resize or anchor drag hands over finished property sets and the
// rectangle the drag left the shape at; one undo takes back the properties, the
// rectangle and the anchor together.
TEST(FormatShapes, DragEditsSetPropertiesRectangleAndAnchorWithOneUndo) {
    // The layout after the edit would forget the rectangle once the shape is placed.
    const uint32_t SavedLayoutOptions = LayoutOptions;
    LayoutOptions = loKeepShapeDragRects;
    for (uint8_t Mode : {1, 2, 3}) {
        auto Doc = MakeEditableDoc();
        std::vector<TShape*> Shapes;
        TShape* Shape = AnchoredShape(*Doc, Shapes);
        SetParContent(*Doc, 1, TextPar("cd"));
        Shape->Props.StoredRect = TRect{0, 0, 1000, 500};
        const TShapeProps Before = Shape->Props;
        const std::string Text = DocText(*Doc);
        std::vector<TShape*> List{Shape};
        TFormatShapesData Data;
        Data.Props.push_back(Shape->Props);
        // The stored rectangle moves by 300 and 200 and keeps its size of 1000 by 500. The drag
        // rectangle has the same size at another place, so mixing up the two would show.
        Data.Props.back().StoredRect = TRect{300, 200, 1300, 700};
        Data.DragRects.push_back(TRect{1020, 1200, 2020, 1700});
        // -1 names no paragraph, so a resize (mode 2) leaves the anchor in paragraph 0. The other
        // two modes send it to paragraph 1, offset 1, between "c" and "d".
        Data.AnchorPar = Mode == 2 ? -1 : 1;
        Data.AnchorOffset = 1;
        const int32_t Undo = Doc->UndoIndex;
        Doc->PerformEdit(85, {&List, &Mode, &Data});
        ASSERT_TRUE(Doc->Switch(dsEditCommitted)) << int(Mode);
        EXPECT_EQ(Doc->UndoIndex, Undo + 1) << int(Mode);
        EXPECT_EQ(Shape->Props.StoredRect, (TRect{300, 200, 1300, 700})) << int(Mode);
        EXPECT_EQ(Shape->DragRect, (TRect{1020, 1200, 2020, 1700})) << int(Mode);
        // The anchor moves for a move or an anchor drag that names a paragraph.
        Doc->RebuildFieldIndex();
        EXPECT_EQ(Shape->AnchorField->Range.Start.Par, Mode == 2 ? 0 : 1) << int(Mode);
        Doc->Undo(true);
        EXPECT_TRUE(Shape->Props.Equals(Before)) << int(Mode);
        EXPECT_TRUE(Shape->DragRect.IsEmpty()) << int(Mode);
        EXPECT_EQ(DocText(*Doc), Text) << int(Mode);
        // The index is rebuilt before the field's Range is read, since the undo has put its items
        // back into another paragraph.
        Doc->RebuildFieldIndex();
        EXPECT_EQ(Shape->AnchorField->Range.Start.Par, 0) << int(Mode);
    }
    LayoutOptions = SavedLayoutOptions;
}

TEST(FormatShapes, InlinePictureInAFootnoteStaysInline) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("body"));
    TShape* Shape = Doc->AddShape();
    Doc->AddPar(stFootnotes);
    const int32_t Note = Doc->ParCount() - 1;
    Doc->Pars[size_t(Note)]->SetContent(
        reinterpret_cast<const uint8_t*>(TStreamBuilder().Item(icShape, Shape->Ref()).Mark().Bytes().data()),
        int32_t(TStreamBuilder().Item(icShape, Shape->Ref()).Mark().Bytes().size()));
    std::vector<TShape*> List{Shape};
    uint8_t Mode = 0;
    TFormatShapesData Data;
    Data.Props.push_back(Shape->Props);
    // Asks for a floating shape, but in a footnote the request has no effect: the wrap kind stays
    // 0 and the item stays in the note.
    Data.Props.back().WrapKind = 2;
    Doc->PerformEdit(85, {&List, &Mode, &Data});
    EXPECT_EQ(Shape->Props.WrapKind, 0);
    EXPECT_EQ(test::ShowText(Doc->Pars[size_t(Note)]->TextBytes()), "<10><2>");
}

TEST(AddShape, PictureOverTheMemoryLimitIsUnloadedAtOnce) {
    TDoc Doc(true);
    auto Shape = std::make_unique<TShape>(&Doc);
    TPNGImage Png;
    Png.SetSize(4, 4, 24);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    Shape->Picture->StoreData({}, Bytes.Data, Bytes.Size);
    Shape->Picture->Kind = pkPng;
    const int64_t Saved = LoadedPictureTotal;
    // Puts the total just above the limit before the shape is added. The picture is then left
    // unloaded and the total does not move, as no decoded bytes are counted for it.
    LoadedPictureTotal = PictureMemoryLimit + 1;
    TShape* Added = Doc.AddShape(std::move(Shape));
    EXPECT_TRUE(Added->Picture->Unloaded);
    EXPECT_EQ(LoadedPictureTotal, PictureMemoryLimit + 1);
    LoadedPictureTotal = Saved;
    TShape* Second = Doc.AddShape(std::make_unique<TShape>(&Doc));
    EXPECT_EQ(Doc.Shapes.size(), 2u);
    (void)Second;
}

} // namespace
} // namespace qv
