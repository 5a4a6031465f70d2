/*
 * Checks the sparse property pairs of a shape, its geometry in twips and pixels, and how its
 * picture is stored, loaded, drawn, cached and traced. The picture tests mostly build small images
 * in memory, store their encoded bytes in a shape and, where drawing matters, draw into a white
 * bitmap and read single pixels back. Decoding happens on demand, so a picture can hold data and
 * still be unloaded. The total of loaded bytes, the last drawn shape and the placeholder switch
 * are program-wide, which is why tests compare with a starting value or put the old one back.
 */
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "foundation/Constants.h"
#include "foundation/Memory.h"
#include "foundation/PNG.h"
#include "foundation/Units.h"
#include "platform/Jpeg.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>


namespace qv {
namespace QV_FILE_NS {

// Builds a picture of one colour, given as 0xRRGGBB. The encoded bytes travel in a std::string
// that may contain zeros, so its size() must be used, not a C string length.
std::string ShapeTestPng(int32_t Width, int32_t Height, uint32_t Rgb) {
    TPNGImage Png;
    Png.SetSize(Width, Height, 24);
    for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X) Png.SetPixelColor(X, Y, Rgb);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return Bytes.AsText();
}

// An empty file name with a pointer and a size stores the bytes from memory. The kind is set
// separately, and the bytes are not checked here, which lets tests store damaged data.
void ShapeTestStore(TShape& Shape, const std::string& Bytes, uint8_t Kind) {
    Shape.Picture->StoreData({}, Bytes.data(), int32_t(Bytes.size()));
    Shape.Picture->Kind = Kind;
}

// A white 32-bit bitmap selected into a memory device context.
struct TShapeTestCanvas {
    TShapeTestCanvas(int32_t W, int32_t H) : Bitmap(std::make_shared<TGdiBitmap>(W, H, 32)) {
        Bitmap->Fill(RGB(255, 255, 255));
        Dc.SelectBitmap(Bitmap);
    }
    // Flushes the context first, so that drawing still waiting in it reaches the bitmap before the
    // pixel is read.
    TColor Pixel(int32_t X, int32_t Y) {
        Dc.Flush();
        return Bitmap->GetPixel(X, Y);
    }
    // Declared before Dc, so it is destroyed after it: the device context goes away while the
    // bitmap selected into it still exists.
    HBITMAP Bitmap;
    TDeviceContext Dc;
};


// ---------------------------------------------------------------------------
// Property set

TEST(ShapeProps, SetPropKeepsPairsSortedAndDropsDefaults) {
    TShapeProps P;
    P.SetProp(spPosV, 3);
    P.SetProp(spShapeType, 75);
    P.SetProp(spFillColor, 0x00FF00);
    // Pairs is a flat list of id, value, id, value, ordered by id. The calls came in the order
    // 913, 1, 385 and the list still reads 1, 385, 913.
    EXPECT_EQ(P.Pairs, (std::vector<int32_t>{1, 75, 385, 0x00FF00, 913, 3}));

    struct TCase {
        int32_t Id, Value;
        bool Kept;
    };
    const TCase Cases[] = {
        {spPosRelH, 2, false},           // the default counts as not set
        {spPosRelH, 1, true},
        {spLockAspectRatio, 0, true},    // explicit value always kept
        {spLayoutInCell, 1, true},       // explicit value always kept
        {spDxWrapDistLeft, 114305, false},
        {spPib, ShapePropUnset, false},
    };
    for (const TCase& C : Cases) {
        TShapeProps Q;
        Q.SetProp(C.Id, C.Value);
        EXPECT_EQ(Q.HasProp(C.Id), C.Kept) << C.Id << " = " << C.Value;
        // Reading does not depend on whether the pair was kept: a dropped default still reads as
        // that default, and the unset marker reads as the default of its id.
        EXPECT_EQ(Q.GetProp(C.Id), C.Value == ShapePropUnset ? ShapePropDefault(C.Id) : C.Value);
    }

    // Setting the default or the unset marker removes an existing pair; another value replaces it.
    P.SetProp(spPosV, 5);
    EXPECT_EQ(P.GetProp(spPosV), 5);
    P.SetProp(spPosV, 0);
    EXPECT_FALSE(P.HasProp(spPosV));
    P.SetProp(spFillColor, ShapePropUnset);
    EXPECT_EQ(P.Pairs, (std::vector<int32_t>{1, 75}));
    // The default of spPib is the unset marker itself, so here the marker is the normal answer for
    // a property without a pair.
    EXPECT_EQ(P.GetProp(spPib), ShapePropUnset);
    EXPECT_EQ(P.GetProp(spFillColor), 0xFFFFFF);
}

TEST(ShapeProps, TextFormWritesKnownPairsOnly) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    EXPECT_EQ(Shape.Props.SaveToRtf(), "{\\sp{\\sn shapeType}{\\sv 75}}");
    Shape.Props.SetProp(7, 1);   // not in the vocabulary
    Shape.Props.SetProp(spPosH, -3);
    EXPECT_EQ(Shape.Props.SaveToRtf(), "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn posh}{\\sv -3}}");
}

TEST(ShapeProps, AssignEqualsAndWrapPolygon) {
    TShapeProps A;
    A.SetProp(spPosH, 2);
    A.GoalWidth = 1440;
    A.ZOrder = 4;
    EXPECT_FALSE(A.HasWrapPolygon());
    A.SetDefaultWrapPolygon();
    // The four default points do not count as a polygon of the shape's own; the fifth point, added
    // next, makes the difference.
    EXPECT_FALSE(A.HasWrapPolygon());
    A.AddWrapPoint(10, 10);
    EXPECT_TRUE(A.HasWrapPolygon());

    TShapeProps B(A);
    EXPECT_TRUE(B.Equals(A));
    EXPECT_EQ(B.WrapPoint(4).X, 10);
    // Flips one bit in B's points only. Equals turning false shows that the copy has its own bytes
    // and that the comparison looks into them, not just at the size.
    B.WrapPolygon.Data[0] ^= 1;
    EXPECT_FALSE(B.Equals(A));
    B = A;
    EXPECT_TRUE(B.Equals(A));
    B.StoredRect.Left = 5;
    EXPECT_FALSE(B.Equals(A));

    TShapeProps Three;
    for (int I = 0; I < 3; ++I) Three.AddWrapPoint(I, I);
    EXPECT_TRUE(Three.HasWrapPolygon());
    // A point takes 8 bytes, so 16 bytes cut the three points down to two, too few to enclose an
    // area.
    Three.WrapPolygon.SetSize(16);
    EXPECT_FALSE(Three.HasWrapPolygon());
}

// ---------------------------------------------------------------------------
// Shape

TEST(Shape, NewShapeAndHorizontalRules) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    EXPECT_EQ(Shape.Props.GetProp(spShapeType), 75);
    EXPECT_EQ(Shape.Props.ScaleX, 100);
    // A new shape's rectangle holds the unset marker instead of 0, so it can be told from a
    // rectangle that really lies at 0.
    EXPECT_EQ(Shape.Props.StoredRect.Left, ShapePropUnset);
    EXPECT_EQ(Shape.Props.StoredRect.Bottom, ShapePropUnset);
    ASSERT_TRUE(Shape.Picture);
    EXPECT_EQ(Shape.Picture->Kind, pkNone);
    EXPECT_TRUE(Shape.Picture->Unloaded);
    EXPECT_EQ(Shape.Picture->MappingMode, 8);
    EXPECT_FALSE(Shape.IsHorizontalRule());
    Shape.Props.SetProp(spFHorizRule, 0);
    EXPECT_FALSE(Shape.IsHorizontalRule());
    // Setting the rule width makes the shape a rule even with the value 0, while the flag set to 0
    // above did not.
    Shape.Props.SetProp(spDxWidthHR, 0);
    EXPECT_TRUE(Shape.IsHorizontalRule());
}

TEST(Shape, NaturalSizeScaleAndPixelRect) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    Shape.Props.GoalWidth = 1440;
    Shape.Props.GoalHeight = 1440 * 100;
    // 1440 twips are 96 pixels at 15 twips each. The height would be 144000 / 15 = 9600 pixels and
    // is held at 4000.
    EXPECT_EQ(Shape.NaturalPixelSize(), (TSize{96, 4000}));
    Shape.Props.GoalWidth = 22;   // 1.47 pixels rounds up
    EXPECT_EQ(Shape.NaturalPixelSize().Cx, 1);
    // 23 / 15 = 1.53 rounds to 2, whereas the 22 / 15 = 1.47 before it gave 1.
    Shape.Props.GoalWidth = 23;
    EXPECT_EQ(Shape.NaturalPixelSize().Cx, 2);

    int32_t X = 0, Y = 0;
    Shape.Props.ScaleX = 50;
    Shape.Props.ScaleY = 70;
    Shape.GetScale(X, Y);
    EXPECT_EQ(X, 50);
    EXPECT_EQ(Y, 70);
    // With FitToPage on, the one page scale replaces both single scales, so the 50 and 70 set
    // above no longer show.
    Shape.Props.FitToPage = 1;
    Shape.Props.FitToPageScale = 33;
    Shape.GetScale(X, Y);
    EXPECT_EQ(X, 33);
    EXPECT_EQ(Y, 33);

    Shape.PageRect = TRect{1440, 720, 2880, 1440};
    Doc.Zoom = 200;
    // Twips become pixels and then take the zoom: 1440 / 15 = 96, times 2 is 192; 720 / 15 = 48,
    // times 2 is 96.
    EXPECT_EQ(Shape.GetPixelRect(), (TRect{192, 96, 384, 192}));
}

TEST(Shape, HandlesDependOnTheSize) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    std::array<TRect, 8> Rects;
    // 20 pixels wide, 24 high at 100%: corners and the two side-middle handles.
    Shape.PageRect = TRect{0, 0, 300, 360};
    uint16_t Set = Shape.GetHandleRects(Rects);
    // Handle N has bit N in the set and its rectangle at Rects[N - 1]; bit 0 is unused. The height
    // of 360 / 15 = 24 pixels is just enough for handles 4 and 5, and one pixel less loses them.
    EXPECT_EQ(Set, CornerHandles | (1 << 4) | (1 << 5));
    Shape.PageRect = TRect{0, 0, 300, 345};   // 23 pixels high
    EXPECT_EQ(Shape.GetHandleRects(Rects), CornerHandles);

    // A big one has all eight, placed around the rectangle.
    Shape.PageRect = TRect{1500, 1500, 3000, 3000};   // pixels 100..200
    Set = Shape.GetHandleRects(Rects);
    EXPECT_EQ(Set, 0x1FE);
    EXPECT_EQ(Rects[0], (TRect{97, 97, 105, 105}));     // l - s/2 + 1
    EXPECT_EQ(Rects[1], (TRect{146, 97, 154, 105}));    // mx - s/2
    EXPECT_EQ(Rects[7], (TRect{195, 195, 203, 203}));   // r - s/2 - 1
    // A tiny one keeps its corner handles apart from the middle.
    Shape.PageRect = TRect{1500, 1500, 1530, 1530};     // 2 pixels
    Shape.GetHandleRects(Rects);
    // The 2 pixel shape spans 100 to 102 with its middle at 101. Left handles start 16 before it
    // and right ones 8 after it; being 8 wide, they leave a gap from 93 to 109.
    EXPECT_EQ(Rects[0].Left, 101 - 16);
    EXPECT_EQ(Rects[7].Left, 101 + 8);

    WrapPointEditingShape = &Shape;
    EXPECT_EQ(Shape.GetHandleRects(Rects), 0);
    // The pointer is program-wide and the shape is local to this test, so it must be cleared
    // before the shape is destroyed.
    WrapPointEditingShape = nullptr;
}

TEST(Shape, ResizeByHandle) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    Shape.PageRect = TRect{1000, 1000, 2000, 1500};
    THandleDrag Drag;
    // The drag sizes matter only as factors of this 100 by 50 start. Width 200 and height 100 are
    // both factor 2, which turns the 1000 by 500 page rectangle into 2000 by 1000.
    Drag.StartRect = TRect{0, 0, 100, 50};

    struct TCase {
        int32_t Handle, Width, Height;
        TRect Expected;
    };
    // The side or corner opposite the handle stays put. Handle 1 at half size keeps the corner
    // 2000, 1500 and moves the left to 1500 and the top to 1250; handle 6 keeps the left-lower
    // limit of 72 by measuring from the corner 2000, 1000.
    const TCase Cases[] = {
        {8, 200, 100, TRect{1000, 1000, 3000, 2000}},
        {1, 50, 25, TRect{1500, 1250, 2000, 1500}},
        {2, 300, 100, TRect{1000, 500, 2000, 1500}},   // keeps the width
        {5, 50, 200, TRect{1000, 1000, 1500, 1500}},   // keeps the height
        {6, 0, 0, TRect{1928, 1000, 2000, 1072}},      // almost nothing: 72 x 72
    };
    for (const TCase& C : Cases) {
        Drag.Handle = C.Handle;
        Drag.CurrentWidth = C.Width;
        Drag.CurrentHeight = C.Height;
        EXPECT_EQ(Shape.ResizeByHandle(Drag), C.Expected) << "handle " << C.Handle;
    }
    // Locked aspect ratio: corner handles take the larger factor.
    Shape.Props.SetProp(spLockAspectRatio, 1);
    Drag.Handle = 8;
    Drag.CurrentWidth = 150;
    Drag.CurrentHeight = 50;
    // The factors are 150 / 100 = 1.5 and 50 / 50 = 1, and both directions take 1.5: 1500 by 750.
    // The side handle below ignores the lock and changes the width alone.
    EXPECT_EQ(Shape.ResizeByHandle(Drag), (TRect{1000, 1000, 2500, 1750}));
    Drag.Handle = 5;
    EXPECT_EQ(Shape.ResizeByHandle(Drag), (TRect{1000, 1000, 2500, 1500}));
    // Halves round to even: 1001 x 0.5 = 500.5 -> 500.
    Shape.PageRect = TRect{0, 0, 1001, 1000};
    Drag.Handle = 5;
    Drag.CurrentWidth = 50;
    EXPECT_EQ(Shape.ResizeByHandle(Drag).Right, 500);
}

TEST(Shape, FloatingAndBackKeepTheDisplayedSize) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    ShapeTestStore(Shape, ShapeTestPng(10, 20, 0x000000), pkPng);
    Shape.Props.GoalWidth = 150;
    Shape.Props.GoalHeight = 300;
    Shape.Props.ScaleX = 200;
    Shape.Props.ScaleY = 100;
    Shape.Props.FitToPage = 1;
    Shape.Props.FitToPageScale = 200;
    Shape.Props.SetProp(spLockAspectRatio, 1);

    Shape.Props.SetFloating(Shape, true);
    EXPECT_EQ(Shape.Props.Pairs.front(), spShapeType);
    // The page scale of 200 applies to both directions, so the goal size 150 by 300 becomes 300 by
    // 600 and the ScaleY of 100 plays no part.
    EXPECT_EQ(Shape.Props.StoredRect.Width(), 300);
    EXPECT_EQ(Shape.Props.StoredRect.Height(), 600);
    EXPECT_EQ(Shape.Props.GetProp(spPosH), 0);
    EXPECT_TRUE(Shape.Props.HasProp(spLayoutInCell));
    EXPECT_FALSE(Shape.Props.FitToPage);
    // The caller sets the wrap kind, and it is what makes the next call find a shape that is
    // already floating.
    Shape.Props.WrapKind = 2;
    Shape.Props.SetFloating(Shape, true);   // already floating: nothing changes
    EXPECT_EQ(Shape.Props.StoredRect.Width(), 300);

    Shape.Props.StoredRect = TRect{100, 100, 400, 400};
    Shape.Props.SetFloating(Shape, false);
    // Going inline removes the shape type and the position pairs that belong to floating; the
    // aspect lock is kept.
    EXPECT_EQ(Shape.Props.Pairs, (std::vector<int32_t>{spLockAspectRatio, 1}));
    EXPECT_EQ(Shape.Props.GoalWidth, 150);
    EXPECT_EQ(Shape.Props.GoalHeight, 300);
    // The goal size comes from the 10 by 20 pixel picture, 150 by 300 twips, and the scales from
    // the 300 by 300 rectangle: 300 / 150 = 200% and 300 / 300 = 100%.
    EXPECT_EQ(Shape.Props.ScaleX, 200);
    EXPECT_EQ(Shape.Props.ScaleY, 100);
    EXPECT_EQ(Shape.Props.StoredRect, TRect{});

    // No picture data: 1440 x 1440 pixels.
    TShape Empty(&Doc);
    Empty.Props.WrapKind = 3;
    Empty.Props.StoredRect = TRect{0, 0, 21600, 10800};
    Empty.Props.SetFloating(Empty, false);
    EXPECT_EQ(Empty.Props.GoalWidth, 21600);
    // 1440 pixels are 21600 twips, so the rectangle gives 21600 / 21600 = 100% across and 10800 /
    // 21600 = 50% down.
    EXPECT_EQ(Empty.Props.ScaleX, 100);
    EXPECT_EQ(Empty.Props.ScaleY, 50);
}

TEST(Shape, FillColorPictureOfARule) {
    TDoc Doc(true);
    TShape Rule(&Doc);
    Rule.Props.SetProp(spFillColor, RGB(10, 20, 30));
    Rule.MakeFillColorPicture();
    EXPECT_EQ(Rule.Picture->Kind, pkPng);
    const TDib Bitmap = Rule.Picture->GetBitmap();
    ASSERT_EQ(Bitmap.Width, 1);
    // The two colour forms differ in byte order: RGB() keeps red in the lowest byte, while
    // PixelColor has it in the highest of the three, so 10, 20, 30 reads as 0x0A141E.
    EXPECT_EQ(Bitmap.PixelColor(0, 0), 0x0A141Eu);
}

// ---------------------------------------------------------------------------
// Pictures

TEST(DocGraphic, BackingFileLifetime) {
    TDoc Doc(true);
    test::TScratchFolder Scratch;
    const std::string Own = Scratch.File("mine.png");
    const std::string Bytes = ShapeTestPng(3, 2, 0x102030);
    test::WriteFile(Own, Bytes);
    std::string Copied, Adopted;
    {
        TShape Copy(&Doc), Adopt(&Doc);
        Copy.Picture->StoreData(Own, nullptr, 0);
        Copied = Copy.Picture->FileName;
        EXPECT_NE(Copied, Own);
        EXPECT_EQ(Copy.Picture->ReadData(), Bytes);
        // The last argument makes the picture take over the file itself instead of a copy. From
        // then on the file belongs to the picture, which is why it comes after the copying case.
        Adopt.Picture->StoreData(Own, nullptr, 0, true);
        Adopted = Adopt.Picture->FileName;
        EXPECT_EQ(Adopted, Own);
        EXPECT_TRUE(Adopt.Picture->HasFileHandle());
    }
    EXPECT_FALSE(std::ifstream(Copied).good());
    // The adopted file is gone as well, under the name the caller gave it. Pass true only for
    // files that may be deleted together with the picture.
    EXPECT_FALSE(std::ifstream(Adopted).good());

    // A file that cannot be copied leaves a picture that never loads.
    TShape Missing(&Doc);
    Missing.Picture->StoreData(Scratch.File("none.png"), nullptr, 0);
    Missing.Picture->Kind = pkPng;
    Missing.Picture->SetUnloaded(false);
    EXPECT_TRUE(Missing.Picture->Unloaded);
}

TEST(DocGraphic, LoadingCountsInTheProgramTotal) {
    TDoc Doc(true);
    const int64_t Before = LoadedPictureTotal;
    TShape Png(&Doc), Broken(&Doc), Jpeg(&Doc);
    ShapeTestStore(Png, ShapeTestPng(4, 5, 0xFF0000), pkPng);
    Png.Picture->SetUnloaded(false);
    EXPECT_FALSE(Png.Picture->Unloaded);
    // Counts the decoded size, not the stored one: 4 by 5 pixels of 3 bytes are 60, and the 8 by 6
    // JPEG below adds 144.
    EXPECT_EQ(Png.Picture->LoadedSize, 4 * 5 * 3);
    EXPECT_EQ(LoadedPictureTotal, Before + 60);

    TDib Dib;
    Dib.SetSize(8, 6, 24);
    ShapeTestStore(Jpeg, EncodeJpeg(Dib, 80), pkJpeg);
    Jpeg.Picture->SetUnloaded(false);
    EXPECT_EQ(Jpeg.Picture->LoadedSize, 8 * 6 * 3);
    EXPECT_EQ(LoadedPictureTotal, Before + 60 + 144);

    // Damaged data stays unloaded, silently.
    ShapeTestStore(Broken, "\x89PNG not really", pkPng);
    Broken.Picture->SetUnloaded(false);
    EXPECT_TRUE(Broken.Picture->Unloaded);
    EXPECT_EQ(Broken.Picture->PngImage, nullptr);

    Png.Picture->SetUnloaded(true);
    EXPECT_EQ(Png.Picture->PngImage, nullptr);
    EXPECT_EQ(LoadedPictureTotal, Before + 144);
    Jpeg.Picture->SetUnloaded(true);
    EXPECT_EQ(LoadedPictureTotal, Before);
    // The loader itself throws on bad data, so SetUnloaded has to catch that for a damaged picture
    // to stay unloaded without an error.
    EXPECT_THROW(LoadPngFromBytes("nope", 4), std::exception);
}

TEST(DocGraphic, DrawsAtTheTargetSize) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    // Left half red, right half blue.
    TPNGImage Png;
    Png.SetSize(4, 2, 24);
    for (int32_t Y = 0; Y < 2; ++Y)
        for (int32_t X = 0; X < 4; ++X) Png.SetPixelColor(X, Y, X < 2 ? 0xFF0000 : 0x0000FF);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    Shape.Picture->StoreData({}, Bytes.Data, Bytes.Size);
    Shape.Picture->Kind = pkPng;

    for (int32_t Zoom : {1, 2}) {
        TShapeTestCanvas Canvas(40, 20);
        TPaintRequest Request{&Canvas.Dc, TRect{10, 5, 10 + 4 * Zoom, 5 + 2 * Zoom}};
        Shape.Draw(Request);
        EXPECT_EQ(Canvas.Pixel(10, 5), RGB(255, 0, 0)) << Zoom;
        // The last red pixel: at zoom 2 the picture covers columns 10 to 17 and rows 5 to 8, so
        // this is 13, 8. Column 18, checked below, is already outside.
        EXPECT_EQ(Canvas.Pixel(10 + 2 * Zoom - 1, 5 + 2 * Zoom - 1), RGB(255, 0, 0)) << Zoom;
        EXPECT_EQ(Canvas.Pixel(10 + 2 * Zoom, 5), RGB(0, 0, 255)) << Zoom;
        EXPECT_EQ(Canvas.Pixel(10 + 4 * Zoom - 1, 5), RGB(0, 0, 255)) << Zoom;
        EXPECT_EQ(Canvas.Pixel(10 + 4 * Zoom, 5), RGB(255, 255, 255)) << Zoom;
        EXPECT_EQ(Canvas.Pixel(9, 5), RGB(255, 255, 255)) << Zoom;
    }
    EXPECT_EQ(Shape.Picture->DrawCount, 2);
    EXPECT_EQ(LastDrawnShape, &Shape);

    // Selected: the corner handles invert the picture's corners.
    TShapeTestCanvas Canvas(40, 40);
    Shape.Draw(TPaintRequest{&Canvas.Dc, TRect{0, 0, 40, 40}, ViewBackgroundMarker, prSelected});
    EXPECT_EQ(Canvas.Pixel(1, 1), RGB(0, 255, 255));     // inverted red
    EXPECT_EQ(Canvas.Pixel(38, 38), RGB(255, 255, 0));   // inverted blue
    // Lies between the handles in the red half, so selecting must leave the picture itself
    // unchanged there.
    EXPECT_EQ(Canvas.Pixel(15, 15), RGB(255, 0, 0));
}

TEST(DocGraphic, MissingDataDrawsNothingAndIsNotCounted) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    ShapeTestStore(Shape, "garbage", pkPng);
    TShapeTestCanvas Canvas(10, 10);
    Shape.Draw(TPaintRequest{&Canvas.Dc, TRect{0, 0, 10, 10}});
    // The count rises only when a picture was really drawn. Undecodable data leaves it at 0 and
    // the canvas white.
    EXPECT_EQ(Shape.Picture->DrawCount, 0);
    EXPECT_EQ(Canvas.Pixel(5, 5), RGB(255, 255, 255));
}

TEST(DocGraphic, ScaledCacheAfterThreeDrawsAtOneSize) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    ShapeTestStore(Shape, ShapeTestPng(100, 100, 0x00FF00), pkPng);
    Shape.Props.ScaleX = Shape.Props.ScaleY = 150;
    TShapeTestCanvas Canvas(150, 150);
    const TPaintRequest Request{&Canvas.Dc, TRect{0, 0, 150, 150}};
    for (int I = 0; I < 3; ++I) {
        Shape.Draw(Request);
        EXPECT_EQ(Shape.Picture->ScaledCache, nullptr) << I;
    }
    // Three equal draws only build up the streak; the fourth one creates the scaled copy.
    Shape.Draw(Request);
    ASSERT_NE(Shape.Picture->ScaledCache, nullptr);
    EXPECT_EQ(Canvas.Pixel(149, 149), RGB(0, 255, 0));
    // A new size restarts the count.
    Shape.Draw(TPaintRequest{&Canvas.Dc, TRect{0, 0, 140, 140}});
    EXPECT_EQ(Shape.Picture->SameSizeStreak, 0);

    // Unscaled at its own size: never cached; lightened: always.
    TShape Plain(&Doc);
    ShapeTestStore(Plain, ShapeTestPng(100, 100, 0x000000), pkPng);
    const TPaintRequest Own{&Canvas.Dc, TRect{0, 0, 100, 100}};
    for (int I = 0; I < 5; ++I) Plain.Draw(Own);
    EXPECT_EQ(Plain.Picture->ScaledCache, nullptr);
    Plain.Draw(TPaintRequest{&Canvas.Dc, TRect{0, 0, 100, 100}, ViewBackgroundMarker, prLightened});
    ASSERT_NE(Plain.Picture->ScaledCache, nullptr);
    EXPECT_TRUE(Plain.Picture->CacheLightened);
    const TColor Light = Canvas.Pixel(50, 50);
    // The source is black, so any red above 0 comes from lightening, and equal red and blue show
    // that no tint was added.
    EXPECT_GT(GetRValue(Light), 0);
    EXPECT_EQ(GetRValue(Light), GetBValue(Light));
}

TEST(DocGraphic, PlaceholderRuleAndMetafile) {
    TDoc Doc(true);
    TShape Shape(&Doc);
    ShapeTestStore(Shape, ShapeTestPng(10, 10, 0xFF0000), pkPng);
    ShowPicturePlaceholders = true;
    {
        TShapeTestCanvas Canvas(60, 30);
        Shape.Draw(TPaintRequest{&Canvas.Dc, TRect{0, 0, 60, 30}});
        EXPECT_NE(Canvas.Pixel(0, 0), RGB(255, 255, 255));    // frame
        EXPECT_NE(Canvas.Pixel(30, 15), RGB(255, 0, 0));      // no picture
        EXPECT_EQ(Shape.Picture->DrawCount, 0);
        // Print preview shows the picture all the same.
        Doc.PrintPreview = true;
        // The placeholder switch is still on here; the document's preview flag alone brings the
        // picture back.
        Shape.Draw(TPaintRequest{&Canvas.Dc, TRect{0, 0, 60, 30}});
        EXPECT_EQ(Canvas.Pixel(30, 15), RGB(255, 0, 0));
        Doc.PrintPreview = false;
    }
    ShowPicturePlaceholders = false;

    // A rule is a band in its fill colour 50 twips below the top.
    TShape Rule(&Doc);
    Rule.Props.SetProp(spPctHR, 100);
    Rule.Props.SetProp(spFillColor, RGB(0, 0, 200));
    Rule.Props.GoalHeight = 130;   // 30 twips of rule: 2 pixels
    TShapeTestCanvas Canvas(50, 20);
    Rule.Draw(TPaintRequest{&Canvas.Dc, TRect{0, 0, 50, 20}, RGB(255, 255, 255)});
    // The band starts at 50 / 15 = 3.33, row 3, and is 2 pixels high. Rows 3 and 4 are filled, and
    // rows 2 and 5 keep the background.
    EXPECT_EQ(Canvas.Pixel(10, 2), RGB(255, 255, 255));
    EXPECT_EQ(Canvas.Pixel(10, 3), RGB(0, 0, 200));
    EXPECT_EQ(Canvas.Pixel(49, 4), RGB(0, 0, 200));
    EXPECT_EQ(Canvas.Pixel(10, 5), RGB(255, 255, 255));

    // A metafile picture plays into the target.
    TShape Meta(&Doc);
    const std::string Wmf = test::ReadFile(test::DataPath("metafile-drawing.wmf"));
    ShapeTestStore(Meta, Wmf, pkMetafile);
    TShapeTestCanvas MetaCanvas(200, 200);
    Meta.Draw(TPaintRequest{&MetaCanvas.Dc, TRect{0, 0, 200, 200}});
    EXPECT_FALSE(Meta.Picture->Unloaded);
    // A metafile counts with the size of its stored bytes, unlike the PNG and JPEG pictures, which
    // count their decoded pixels.
    EXPECT_EQ(Meta.Picture->LoadedSize, int32_t(Wmf.size()));
    int32_t Ink = 0;
    for (int32_t Y = 0; Y < 200; Y += 4)
        for (int32_t X = 0; X < 200; X += 4) Ink += MetaCanvas.Pixel(X, Y) != RGB(255, 255, 255);
    EXPECT_GT(Ink, 0);
    Meta.Props.GoalWidth = Meta.Props.GoalHeight = 1440;
    Meta.Picture->EnsurePngData();
    // A PNG signature alone takes 8 bytes, so a larger copy holds more than that. Its width
    // follows from the goal size: 1440 / 15 = 96 pixels.
    ASSERT_GT(Meta.Picture->PngCopy.Size, 8);
    const auto Copy = LoadPngFromBytes(Meta.Picture->PngCopy.Data, Meta.Picture->PngCopy.Size);
    EXPECT_EQ(Copy->Width, 96);
}

TEST(DocGraphic, ColorCount) {
    TDoc Doc(true);
    TShape Two(&Doc), Many(&Doc);
    TPNGImage Png;
    Png.SetSize(4, 1, 24);
    Png.SetPixelColor(0, 0, 0xFF0000);
    Png.SetPixelColor(1, 0, 0xFF0000);
    Png.SetPixelColor(2, 0, 0x00FF00);
    // Red comes back after green, so the expected 2 holds only if colours are looked up in the
    // whole list, not just compared with the pixel before.
    Png.SetPixelColor(3, 0, 0xFF0000);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    ShapeTestStore(Two, Bytes.AsText(), pkPng);
    EXPECT_EQ(Two.Picture->ColorCount(), 2);

    Png.SetSize(300, 3, 24);
    // All 900 pixels differ, 300 new colours in each row. The first row is finished and already
    // exceeds 256, so the answer is 300, neither 257 nor 900.
    for (int32_t Y = 0; Y < 3; ++Y)
        for (int32_t X = 0; X < 300; ++X) Png.SetPixelColor(X, Y, uint32_t(X + 1000 * Y));
    Bytes.Clear();
    Png.SaveToStream(Bytes);
    ShapeTestStore(Many, Bytes.AsText(), pkPng);
    // The scan stops after the first row that brings the list above 256.
    EXPECT_EQ(Many.Picture->ColorCount(), 300);
}

TEST(DocGraphic, WrapContour) {
    TDoc Doc(true);
    auto Contour = [&](const std::string& Png) {
        TShape Shape(&Doc);
        ShapeTestStore(Shape, Png, pkPng);
        TMemory Out;
        Shape.Picture->TraceWrapContour(Out);
        std::vector<int32_t> Values;
        // Reads the contour as 32-bit values, X and Y in turn, so the four corners of a full
        // rectangle give 8 values.
        for (int32_t I = 0; I + 4 <= Out.Size; I += 4) Values.push_back(Out.IntAt(I));
        return Values;
    };
    const std::vector<int32_t> Default(DefaultWrapPolygon.begin(), DefaultWrapPolygon.end());
    EXPECT_EQ(Contour(ShapeTestPng(40, 30, 0xFFFFFF)), Default);
    // Entirely dark: the grid border simplified to its corners.
    EXPECT_EQ(Contour(ShapeTestPng(40, 30, 0x000000)),
              (std::vector<int32_t>{0, 21600, 21600, 21600, 21600, 0, 0, 0}));
    EXPECT_EQ(Contour(ShapeTestPng(1, 1, 0x000000)).size(), 8u);
    EXPECT_EQ(Contour(ShapeTestPng(1, 1, 0xFFFFFF)), Default);

    // A dark square in the middle of a white picture: the outline shrinks to it.
    TPNGImage Png;
    Png.SetSize(40, 40, 24);
    for (int32_t Y = 0; Y < 40; ++Y)
        for (int32_t X = 0; X < 40; ++X) Png.SetPixelColor(X, Y, (X >= 14 && X < 26 && Y >= 14 && Y < 26) ? 0 : 0xFFFFFF);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    const std::vector<int32_t> Square = Contour(Bytes.AsText());
    ASSERT_GE(Square.size(), 6u);
    // The square covers 14 / 40 to 26 / 40 of the width, about 7560 to 14040 on the 21600 scale.
    // The wider bounds leave room for the tracing grid but rule out the picture's border.
    for (int32_t V : Square) {
        EXPECT_GT(V, 4000);
        EXPECT_LT(V, 17600);
    }
}

TEST(DocGraphic, KeepPictureLoadedMakesRoomFromTheLeastDrawn) {
    TDoc Doc(true);
    TShape A(&Doc), B(&Doc);
    ShapeTestStore(A, ShapeTestPng(2, 2, 0), pkPng);
    ShapeTestStore(B, ShapeTestPng(2, 2, 0), pkPng);
    A.Picture->SetUnloaded(false);
    B.Picture->SetUnloaded(false);
    A.Picture->DrawCount = 1;
    B.Picture->DrawCount = 5;
    EXPECT_TRUE(KeepPictureLoaded(&B));   // not exceeded

    // Raises the total past the limit without loading anything. The same amount is subtracted at
    // the end, so the bytes counted for real pictures stay right.
    LoadedPictureTotal += PictureMemoryLimit;
    LastDrawnShape = nullptr;
    // A is drawn less than B: B may stay, A goes.
    EXPECT_TRUE(KeepPictureLoaded(&B));
    // A frees only 2 * 2 * 3 = 12 bytes and the total is still above the limit. A true answer thus
    // means that another picture gave way, not that the limit is met.
    EXPECT_TRUE(A.Picture->Unloaded);
    // Nothing else loaded: B answers false.
    EXPECT_FALSE(KeepPictureLoaded(&B));
    // The picture drawn last may push out a more drawn one.
    A.Picture->SetUnloaded(false);
    // A now has 9 draws against 5 for B, so by the counts alone B could not push it out; being
    // drawn last decides.
    A.Picture->DrawCount = 9;
    LastDrawnShape = &B;
    EXPECT_TRUE(KeepPictureLoaded(&B));
    EXPECT_TRUE(A.Picture->Unloaded);
    LoadedPictureTotal -= PictureMemoryLimit;
    LastDrawnShape = nullptr;
}

TEST(DocGraphic, CloneIntoAnotherDocumentCopiesTheData) {
    auto Source = std::make_unique<TDoc>(true);
    TDoc Target(true);
    TShape* Original = Source->AddShape();
    const std::string Bytes = ShapeTestPng(3, 3, 0x123456);
    ShapeTestStore(*Original, Bytes, pkPng);
    Original->Props.GoalWidth = 45;
    TShape* Copy = Target.CloneShapeInto(*Original);
    // Destroys the source document before the copy is read, so a copy that still leaned on the
    // original's data would fail here.
    Source.reset();
    EXPECT_EQ(Copy->Picture->ReadData(), Bytes);
    EXPECT_EQ(Copy->Picture->Kind, pkPng);
    EXPECT_EQ(Copy->Props.GoalWidth, 45);
    // The cloned picture must point back to its own new shape, not to the original, which no
    // longer exists.
    EXPECT_EQ(Copy->Picture->Shape, Copy);
}

} // namespace
} // namespace qv
