// Picture services: resources, packed string tables, the glyph strip, bitmap
// lightening, turning and cropping, metafiles as bitmaps and back, and the
// previews of wrapping styles and positions.
#include "foundation/Colors.h"
#include "foundation/FontManager.h"
#include "foundation/PNG.h"
#include "foundation/Pictures.h"
#include "foundation/Units.h"
#include "platform/Exception.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(Resources, FoundByTypeAndName) {
    TResourceData Cat = GetResourceData("CAT", "PNG");
    ASSERT_NE(Cat.Data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Cat.Data) + 1, 3), "PNG");
    TPNGImage Image;
    LoadPngResource("CAT", Image);
    EXPECT_GT(Image.Width, 50);
    EXPECT_EQ(Image.BitsPerPixel, 1);
    EXPECT_THROW(GetResourceData("NO SUCH THING", "PNG"), Exception);
    test::TScratchFolder Folder;
    EXPECT_TRUE(SaveResourceToFile("CAT", "PNG", Folder.File("cat.png")));
    EXPECT_EQ(test::ReadFile(Folder.File("cat.png")).size(), Cat.Size);
    EXPECT_FALSE(SaveResourceToFile("NO SUCH THING", "PNG", Folder.File("x")));
    EXPECT_FALSE(SaveResourceToFile("CAT", "PNG", Folder.File("missing/folder/cat.png")));
}

// A packed table: count, ids, descriptors (length | offset << 10), texts.
std::vector<uint8_t> PackedTable(const std::vector<std::pair<int32_t, std::string>>& Items) {
    std::vector<uint8_t> T;
    auto Put = [&](uint32_t V) {
        for (int I = 0; I < 4; ++I) T.push_back(uint8_t(V >> (8 * I)));
    };
    Put(uint32_t(Items.size()));
    for (auto& [Id, Text] : Items) Put(uint32_t(Id));
    uint32_t Offset = uint32_t(4 + 8 * Items.size());
    for (auto& [Id, Text] : Items) {
        Put(uint32_t(Text.size()) | Offset << 10);
        Offset += uint32_t(Text.size());
    }
    for (auto& [Id, Text] : Items) T.insert(T.end(), Text.begin(), Text.end());
    return T;
}

TEST(PackedStrings, LookupAndList) {
    std::vector<uint8_t> T = PackedTable({{5, "five"}, {9, "nine"}, {12, "twelve"}});
    EXPECT_EQ(FindPackedString(T.data(), T.size(), 9), "nine");
    EXPECT_EQ(FindPackedString(T.data(), T.size(), 12), "twelve");
    EXPECT_EQ(FindPackedString(T.data(), T.size(), 7), "");
    TNameList List;
    FillListFromPackedStrings(T.data(), T.size(), List);
    EXPECT_EQ(List, (TNameList{{"five", 5}, {"nine", 9}, {"twelve", 12}}));
    // A count beyond the table, and a text that runs past its end.
    std::vector<uint8_t> Bad = T;
    Bad[0] = 0xFF, Bad[1] = 0xFF;
    EXPECT_EQ(FindPackedString(Bad.data(), Bad.size(), 12), "");
    std::vector<uint8_t> Cut(T.begin(), T.end() - 3);
    EXPECT_EQ(FindPackedString(Cut.data(), Cut.size(), 12), "");
    EXPECT_EQ(FindPackedString(Cut.data(), Cut.size(), 5), "five");
    EXPECT_EQ(FindPackedString(nullptr, 0, 5), "");
}

TEST(StripGlyphs, PlacesAndTransparency) {
    // A strip whose columns carry their own x in the green channel.
    auto Strip = std::make_unique<TPNGImage>();
    Strip->SetSize(21 * 30, 16, 24);
    for (int32_t X = 0; X < Strip->Width; ++X)
        for (int32_t Y = 0; Y < 16; ++Y) Strip->SetPixelColor(X, Y, uint32_t(X & 0xFF) << 8 | uint32_t(X >> 8));
    Strip->SetPixelColor(337, 3, 0x808000);   // transparent
    std::swap(SharedGlyphs, Strip);
    TDib G;
    PaintStripGlyph(21, G, RGB(1, 2, 3));
    EXPECT_EQ(G.Width, 16);
    EXPECT_EQ(G.PixelColor(0, 0), uint32_t(336 & 0xFF) << 8 | 1);
    EXPECT_EQ(G.PixelColor(1, 3), 0x010203u);   // the background shows through
    PaintStripGlyph(22, G, 0);
    EXPECT_EQ(G.Width, 21);
    EXPECT_EQ(G.PixelColor(0, 0), uint32_t(352 & 0xFF) << 8 | 1);
    PaintStripGlyph(23, G, 0);
    EXPECT_EQ(G.PixelColor(0, 0), uint32_t(373 & 0xFF) << 8 | 1);
    std::swap(SharedGlyphs, Strip);
}

// The built-in strip draws every picture the program asks for: the folder,
// the sound states, the spellchecker mark of the language lists and of the
// formatting report, the report's action pictures and the replace mark.
TEST(StripGlyphs, TheBuiltInStripDrawsEveryUsedCell) {
    const bool Had = SharedGlyphs != nullptr;
    if (!Had) LoadSharedGlyphs();
    for (int Index : {0, 5, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21}) {
        SCOPED_TRACE(Index);
        TDib G;
        PaintStripGlyph(Index, G, RGB(1, 2, 3));
        int Drawn = 0;
        for (int32_t Y = 0; Y < G.Height; ++Y)
            for (int32_t X = 0; X < G.Width; ++X) Drawn += G.PixelColor(X, Y) != 0x010203u;
        EXPECT_GT(Drawn, 20);
        // The corner stays transparent: drawn pictures take their top-left pixel as such.
        EXPECT_EQ(G.PixelColor(0, 0), 0x010203u);
    }
    if (!Had) FreeSharedGlyphs();
}

TEST(BitmapServices, LightenAndRotate) {
    EXPECT_EQ(LightenColor(0), 0xB2B2B2);
    EXPECT_EQ(LightenColor(0xFFFFFF), 0xFFFFFF);
    TDib B;
    B.SetSize(3, 2, 24);
    B.SetPixelColor(0, 0, 0x102030);
    B.SetPixelColor(2, 1, 0x0000FF);
    TDib L = B;
    LightenBitmap(L, 10);
    EXPECT_EQ(L.PixelColor(0, 0), 0xFFFFFFu);
    EXPECT_EQ(LightenFraction, 7);   // restored
    RotateBitmap90(B);
    EXPECT_EQ(B.Width, 2);
    EXPECT_EQ(B.Height, 3);
    EXPECT_EQ(B.PixelColor(0, 2), 0x102030u);   // (0, 0) -> (0, 3 - 1 - 0)
    EXPECT_EQ(B.PixelColor(1, 0), 0x0000FFu);   // (2, 1) -> (1, 0)
    TDib C;
    C.SetSize(3, 2, 32);
    C.SetPixelColor(0, 0, 0x123456);
    RotateBitmap90(C);
    EXPECT_EQ(C.Width, 2);
    EXPECT_EQ(C.PixelColor(0, 2), 0u);   // other depths: an empty picture of the new size
}

struct TPictureGraphics : ::testing::Test {
    void SetUp() override { CreateSharedGraphics(); }
    void TearDown() override { FreeSharedGraphics(); }
};

TEST_F(TPictureGraphics, CropKeepsAMarginAroundTheContent) {
    TDib B;
    B.SetSize(100, 80, 24);
    for (auto& Byte : B.Bits) Byte = 0xFF;
    TRect R;
    CropBitmapToContent(B, R);
    EXPECT_EQ(R, (TRect{95, 75, 100, 80}));   // only background: the corner, never empty
    B.SetPixelColor(40, 30, 0);
    B.SetPixelColor(60, 50, 0);
    CropBitmapToContent(B, R);
    EXPECT_EQ(R, (TRect{35, 25, 65, 55}));
}

TEST_F(TPictureGraphics, MetafilesAsBitmapsAndBack) {
    TDib Source;
    Source.SetSize(6, 4, 24);
    for (int32_t Y = 0; Y < 4; ++Y)
        for (int32_t X = 0; X < 6; ++X) Source.SetPixelColor(X, Y, X < 3 ? 0xFF0000 : 0x0000FF);
    Source.SetPixelColor(0, 0, 0x00FF00);
    Source.Transparent = true;
    Source.TransparentColor = 0x00FF00;
    HENHMETAFILE Meta = BitmapToEnhMetafile(Source);
    ASSERT_TRUE(Meta && Meta->IsValid());
    TDib Back;
    RenderMetafileToBitmap(*Meta, Back, TSize{0, 0});   // its own frame size
    ASSERT_EQ(Back.Width, 6);
    ASSERT_EQ(Back.Height, 4);
    EXPECT_LE(Back.BitsPerPixel, 8);                    // few colours: a palette bitmap
    EXPECT_EQ(Back.PixelColor(0, 0), 0xFFFFFFu);        // the transparent colour became white
    EXPECT_EQ(Back.PixelColor(1, 3), 0xFF0000u);
    EXPECT_EQ(Back.PixelColor(5, 3), 0x0000FFu);
    RenderMetafileToBitmap(*Meta, Back, TSize{12, 8});
    EXPECT_EQ(Back.Width, 12);
    EXPECT_EQ(Back.PixelColor(11, 7), 0x0000FFu);
    // A frame smaller than a pixel still gives a picture.
    TDib One;
    One.SetSize(1, 1, 24);
    HENHMETAFILE Tiny = BitmapToEnhMetafile(One);
    std::vector<uint8_t> Bytes = Tiny->Bytes();
    for (int I : {32, 36}) Bytes[size_t(I)] = 0, Bytes[size_t(I) + 1] = 0;   // frame right, bottom: 0
    TDib Small;
    RenderMetafileToBitmap(TMetafile(Bytes), Small, TSize{0, 0});
    EXPECT_EQ(Small.Width, 1);
    EXPECT_EQ(Small.Height, 1);
    EXPECT_TRUE(RenderMetafileToHBitmap(*Meta, TSize{3, 3}));
    EXPECT_FALSE(RenderMetafileToHBitmap(*Meta, TSize{100000, 100000}));
}

TEST_F(TPictureGraphics, PreviewsOfWrappingAndPositions) {
    CreateWrapPreviewImages();
    for (auto& P : WrapPreviews) {
        ASSERT_TRUE(P);
        EXPECT_EQ(P->Width, WrapPreviewSize);
        EXPECT_EQ(P->Height, WrapPreviewSize);
    }
    for (auto& P : PositionPreviews) {
        ASSERT_TRUE(P);
        EXPECT_EQ(P->Width, PositionPreviewWidth);
        EXPECT_EQ(P->Height, PositionPreviewHeight);
    }
    auto Dark = [](const TDib& D, int32_t X0, int32_t X1) {
        for (int32_t Y = 0; Y < D.Height; ++Y)
            for (int32_t X = X0; X < X1; ++X)
                if ((D.PixelColor(X, Y) & 0xFF) < 0x40) return true;
        return false;
    };
    EXPECT_TRUE(Dark(*WrapPreviews[0], 3, 8));    // the picture at the left margin
    EXPECT_FALSE(Dark(*WrapPreviews[1], 3, 8));   // centred
    uint32_t Border = 0;
    TColor B = (*ColorManager().Current)[crPageBorder];
    Border = uint32_t(GetRValue(B)) << 16 | uint32_t(GetGValue(B)) << 8 | GetBValue(B);
    EXPECT_EQ(PositionPreviews[4]->PixelColor(0, 10), Border);
    EXPECT_TRUE(Dark(*PositionPreviews[0], 5, 15));    // left
    EXPECT_FALSE(Dark(*PositionPreviews[8], 5, 15));   // right
    FreeWrapPreviewImages();
    EXPECT_FALSE(WrapPreviews[0]);
}

} // namespace
} // namespace qv
