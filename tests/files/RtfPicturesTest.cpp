/*
 * Runs RTF snippets and whole files through the reader and checks the shapes, fields and story
 * text that come out. Two helpers build the input: one makes a PNG in memory, the other turns
 * bytes into the hexadecimal digits that a picture group carries. Most tests read a string with
 * ReadRtfText; those that need a real file go through OpenDocument. In the expected texts an
 * inline picture shows up as <10> and a paragraph end as <2>, so a stray or missing <10> tells
 * whether a picture left a mark in the text.
 */
#include "document/Fields.h"
#include "document/Shape.h"
#include "files/rtf/RtfWords.h"
#include "foundation/MsgBox.h"
#include "foundation/PNG.h"
#include "platform/Jpeg.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>


namespace qv {
namespace QV_FILE_NS {
using namespace test;

// The buffer is sized up front because RtfBytesToHex writes into it: two digits for each byte. The
// loop steps by 65, the 64 digits of a row plus the break just inserted, and checks the size
// afresh since the string grows. For 100 bytes, 200 digits get breaks at 64, 129 and 194, giving
// 203 characters. Data of exactly 64 digits gets none. As 64 is even, a break falls between bytes
// and does not split a pair.
std::string RtfPicHex(const std::string& Bytes) {
    std::string Hex(Bytes.size() * 2, '0');
    RtfBytesToHex(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()), Hex.data());
    // Line breaks as writers put them; the reader skips them.
    for (size_t I = 64; I < Hex.size(); I += 65) Hex.insert(I, "\n");
    return Hex;
}

// The colour depends on the position, so neighbouring pixels differ and the data does not compress
// down to almost nothing; the read block test needs a big result. The mask keeps the value within
// 24 bits. The same size gives the same pixels, and the returned string is binary, so tests
// compare it whole with what the document stored.
std::string RtfPicPng(int32_t Width, int32_t Height) {
    TPNGImage Png;
    Png.SetSize(Width, Height, 24);
    for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X) Png.SetPixelColor(X, Y, uint32_t(X * 7919 + Y * 104729) & 0xFFFFFF);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return Bytes.AsText();
}

// Null for no shape as well as for several, so a test that asserts the result checks the count
// too. The document keeps ownership; the pointer is good only while Doc lives.
TShape* RtfPicOnlyShape(TDoc& Doc) { return Doc.Shapes.size() == 1 ? Doc.Shapes[0].get() : nullptr; }


TEST(RtfPictures, InlinePngWithGoalSizes) {
    const std::string Png = RtfPicPng(4, 3);
    // The space after the last keyword matters: without it the first hexadecimal digits would be
    // read as part of the number 200.
    auto Doc = ReadRtfText("{\\rtf1 a{\\pict\\pngblip\\picw4\\pich3\\picwgoal600\\pichgoal450\\picscalex50\\picscaley200 " +
                           RtfPicHex(Png) + "}b\\par}");
    EXPECT_EQ(MainText(*Doc), "a<10>b<2>");
    TShape* Shape = RtfPicOnlyShape(*Doc);
    ASSERT_TRUE(Shape);
    EXPECT_EQ(Shape->Picture->Kind, pkPng);
    // The stored data is the PNG as it came in, byte for byte, not encoded again.
    EXPECT_EQ(Shape->Picture->ReadData(), Png);
    EXPECT_EQ(Shape->Picture->SourceWidth, 4);
    // The goal sizes stay as written; the scales of 50 and 200 percent are kept beside them and
    // not multiplied in.
    EXPECT_EQ(Shape->Props.GoalWidth, 600);
    EXPECT_EQ(Shape->Props.GoalHeight, 450);
    EXPECT_EQ(Shape->Props.ScaleX, 50);
    EXPECT_EQ(Shape->Props.ScaleY, 200);
    EXPECT_EQ(Shape->Props.WrapKind, 0);
    EXPECT_EQ(Shape->Props.GetProp(spLockAspectRatio), 1);   // RTF pictures keep their aspect
    // Position 0 is the "a", so the picture character sits at 1.
    EXPECT_EQ(Doc->ShapeAtPos(TDocPos{0, 1}), Shape);
}

TEST(RtfPictures, SizesScalesAndKinds) {
    const std::string Png = RtfPicPng(4, 3);
    // Without goal sizes: the natural size times 15.
    auto Natural = ReadRtfText("{\\rtf1{\\pict\\pngblip\\picscalex70 " + RtfPicHex(Png) + "}\\par}");
    ASSERT_TRUE(RtfPicOnlyShape(*Natural));
    // 4 pixels times 15 gives 60, and 3 times 15 gives 45.
    EXPECT_EQ(Natural->Shapes[0]->Props.GoalWidth, 60);
    EXPECT_EQ(Natural->Shapes[0]->Props.GoalHeight, 45);
    // The 70 in the source is not used here: with no goal sizes given, the scale reads as 100.
    EXPECT_EQ(Natural->Shapes[0]->Props.ScaleX, 100);

    // Scales are held within 1 to 1000: 0 and -3 become 1, 5000 becomes 1000, and 250 passes
    // unchanged. The goal sizes have to be in the string, since without them the given scale would
    // not be used at all.
    for (auto [Given, Read] : {std::pair{0, 1}, {5000, 1000}, {-3, 1}, {250, 250}}) {
        auto Doc = ReadRtfText("{\\rtf1{\\pict\\pngblip\\picwgoal60\\pichgoal45\\picscalex" + std::to_string(Given) +
                               "\\picscaley" + std::to_string(Given) + " " + RtfPicHex(Png) + "}\\par}");
        ASSERT_TRUE(RtfPicOnlyShape(*Doc)) << Given;
        EXPECT_EQ(Doc->Shapes[0]->Props.ScaleX, Read) << Given;
        EXPECT_EQ(Doc->Shapes[0]->Props.ScaleY, Read) << Given;
    }

    // The program's own JPEG data wins over the metafile beside it.
    TDib Dib;
    Dib.SetSize(8, 8, 24);
    const std::string Jpeg = EncodeJpeg(Dib, 80);
    const std::string Wmf = ReadFile(DataPath("metafile-word.wmf"));
    auto Both = ReadRtfText("{\\rtf1{\\pict\\wmetafile8\\picwgoal100\\pichgoal100{\\*\\jpegdata " + RtfPicHex(Jpeg) +
                            "}" + RtfPicHex(Wmf) + "}\\par}");
    ASSERT_TRUE(RtfPicOnlyShape(*Both));
    EXPECT_EQ(Both->Shapes[0]->Picture->Kind, pkJpeg);
    EXPECT_EQ(Both->Shapes[0]->Picture->ReadData(), Jpeg);

    // Metafiles: Windows metafiles keep their mapping mode and their origin.
    auto Meta = ReadRtfText("{\\rtf1{\\pict\\wmetafile8 " + RtfPicHex(Wmf) + "}\\par}");
    ASSERT_TRUE(RtfPicOnlyShape(*Meta));
    const TDocGraphic& Picture = *Meta->Shapes[0]->Picture;
    EXPECT_EQ(Picture.Kind, pkMetafile);
    EXPECT_TRUE(Picture.FromWindowsMetafile);
    // The mapping mode is the number written after the wmetafile keyword.
    EXPECT_EQ(Picture.MappingMode, 8);
    // The source names no goal size, so the width has to be worked out from the metafile; the test
    // asks only that it is positive.
    EXPECT_GT(Meta->Shapes[0]->Props.GoalWidth, 0);
    const std::string Emf = ReadFile(DataPath("metafile-chart.emf"));
    auto Enhanced = ReadRtfText("{\\rtf1{\\pict\\emfblip\\picwgoal1440\\pichgoal720 " + RtfPicHex(Emf) + "}\\par}");
    ASSERT_TRUE(RtfPicOnlyShape(*Enhanced));
    EXPECT_FALSE(Enhanced->Shapes[0]->Picture->FromWindowsMetafile);
    EXPECT_EQ(Enhanced->Shapes[0]->Picture->ReadData(), Emf);
}

TEST(RtfPictures, UnusablePicturesAreDroppedAndTheTextStays) {
    // The third case gives no goal sizes, and its two bytes are no PNG from which a size could be
    // taken. The fourth ends inside the picture group, with no closing braces.
    const char* Cases[] = {
        "{\\rtf1 a{\\pict\\dibitmap0\\picwgoal10\\pichgoal10 0102030405}b\\par}",   // a format not read
        "{\\rtf1 a{\\pict\\pngblip\\picwgoal10\\pichgoal10}b\\par}",                   // no data
        "{\\rtf1 a{\\pict\\pngblip 0102}b\\par}",                                      // cannot be measured
        "{\\rtf1 a{\\pict\\pngblip\\picwgoal10\\pichgoal10 0102",                      // cut short
    };
    for (const char* Rtf : Cases) {
        auto Doc = ReadRtfText(Rtf);
        EXPECT_TRUE(Doc->Shapes.empty()) << Rtf;
        // Only the first character is compared, because the input that is cut short never reaches
        // its "b".
        EXPECT_EQ(MainText(*Doc).substr(0, 1), "a") << Rtf;
    }
    auto Doc = ReadRtfText(Cases[0]);
    // No <10> between the letters: a dropped picture leaves no character behind.
    EXPECT_EQ(MainText(*Doc), "ab<2>");
}

TEST(RtfPictures, FloatingShapes) {
    const std::string Hex = RtfPicHex(RtfPicPng(2, 2));
    // This group is reused below, spliced into other documents and altered by searching for pieces
    // of it. Keep "\\shpz3" and the first "{\\sv 75}" as they are, or the edits below no longer
    // find their place.
    const std::string Shp = "{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright1100\\shpbottom1200\\shpleftpg5"
                            "\\shpz3\\shpwrk1"
                            "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn posh}{\\sv 2}}{\\sp{\\sn unknownProp}{\\sv 9}}"
                            "{\\sp{\\sn fillColor}{\\sv abc}}"
                            "{\\sp{\\sn pWrapPolygonVertices}{\\sv 8;3;(0,0);(-5,21600);(21600,10)}}"
                            "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picwgoal30\\pichgoal30 " +
                            Hex + "}}}}{\\shprslt fallback}}";
    auto Doc = ReadRtfText("{\\rtf1 x" + Shp + "y\\par}");
    // Unlike an inline picture, a floating shape puts no <10> in the text; the anchored field
    // checked below ties it to the document.
    EXPECT_EQ(MainText(*Doc), "xy<2>");
    TShape* Shape = RtfPicOnlyShape(*Doc);
    ASSERT_TRUE(Shape);
    EXPECT_EQ(Shape->Props.WrapKind, 2);   // square when not given
    EXPECT_EQ(Shape->Props.WrapSide, 1);
    EXPECT_EQ(Shape->Props.StoredRect, (TRect{100, 200, 1100, 1200}));
    EXPECT_EQ(Shape->StoredPageRect.Left, 5);
    EXPECT_EQ(Shape->Props.GetProp(spPosH), 2);
    // The value "abc" is not a number, so the property is left out rather than stored as 0.
    EXPECT_FALSE(Shape->Props.HasProp(spFillColor));
    EXPECT_EQ(Shape->Props.Pairs.front(), spShapeType);
    EXPECT_EQ(Shape->Props.WrapPolygon.Size, 0);   // square wrapping keeps no polygon
    EXPECT_EQ(Shape->Picture->Kind, pkPng);
    // The source says 3, but the only shape of the document becomes number 1.
    EXPECT_EQ(Shape->Props.ZOrder, 1);             // renumbered
    ASSERT_EQ(Doc->Fields.size(), 1u);
    EXPECT_EQ(Doc->Fields[0]->Kind, fkAnchored);
    EXPECT_EQ(Doc->Fields[0]->FieldObject, Shape);

    // Tight wrapping keeps the polygon: the count fields go, three points stay.
    std::string Tight = Shp;
    Tight.insert(Tight.find("\\shpz3"), "\\shpwr4");
    auto TightDoc = ReadRtfText("{\\rtf1 x" + Tight + "y\\par}");
    ASSERT_TRUE(RtfPicOnlyShape(*TightDoc));
    const TShapeProps& P = TightDoc->Shapes[0]->Props;
    EXPECT_EQ(P.WrapKind, 4);
    ASSERT_EQ(P.WrapPointCount(), 3);
    // Points count from 0, so this is the second pair of the list; the leading 8 and 3 are not
    // taken for coordinates.
    EXPECT_EQ(P.WrapPoint(1), (TPoint{-5, 21600}));
    EXPECT_EQ(P.GetProp(spBehindDocument), 1);

    // Not a picture frame, or a frame without a picture: dropped.
    std::string TextBox = Shp;
    // The 8 is the length of "{\\sv 75}". The picture stays in the group, so the shape type alone
    // makes the difference.
    TextBox.replace(TextBox.find("{\\sv 75}"), 8, "{\\sv 202}");
    EXPECT_TRUE(ReadRtfText("{\\rtf1 x" + TextBox + "y\\par}")->Shapes.empty());
    EXPECT_TRUE(ReadRtfText("{\\rtf1 x{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 75}}}}y\\par}")->Shapes.empty());
    // The reverse of the line before: a picture but no shape type, and a missing type does not
    // count as 75.
    EXPECT_TRUE(ReadRtfText("{\\rtf1 x{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picwgoal30\\pichgoal30 " +
                            Hex + "}}}}}y\\par}")
                    ->Shapes.empty());

    // In a footnote the picture of a shape becomes an inline picture.
    auto Note = ReadRtfText("{\\rtf1 x{\\footnote n" + Shp + "}y\\par}");
    ASSERT_EQ(Note->Shapes.size(), 1u);
    EXPECT_EQ(Note->Shapes[0]->Props.WrapKind, 0);
    // The picture now has its own character in the footnote text, and so it needs no anchored
    // field.
    EXPECT_NE(StoryText(*Note, stFootnotes).find("<10>"), std::string::npos);
    for (const auto& F : Note->Fields) EXPECT_NE(F->Kind, fkAnchored);

    // In a header: the header story kind.
    auto Header = ReadRtfText("{\\rtf1{\\header h" + Shp + "\\par}x\\par}");
    ASSERT_EQ(Header->Shapes.size(), 1u);
    EXPECT_EQ(Header->Shapes[0]->StoryKind, HeaderFooterStoryKind);
}

TEST(RtfPictures, RulesBulletsAndPlaceholders) {
    // A picture that is a horizontal rule gets the rule properties and a fill picture.
    auto Rule = ReadRtfText("{\\rtf1{\\pict{\\*\\picprop{\\sp{\\sn fHorizRule}{\\sv 1}}{\\sp{\\sn fillColor}{\\sv 255}}}"
                            "\\picwgoal2000\\pichgoal30}\\par}");
    // The group has neither a picture format nor data, so the picture checked below is made by the
    // reader.
    TShape* Shape = RtfPicOnlyShape(*Rule);
    ASSERT_TRUE(Shape);
    EXPECT_TRUE(Shape->IsHorizontalRule());
    EXPECT_EQ(Shape->Props.GetProp(spDxHeightHR), 30);
    EXPECT_EQ(Shape->Props.GetProp(spLine), 0);
    EXPECT_EQ(Shape->Picture->Kind, pkPng);
    // In the property 255 is red in the lowest byte; the pixel value has red in the highest, hence
    // 0xFF0000.
    EXPECT_EQ(Shape->Picture->GetBitmap().PixelColor(0, 0), 0xFF0000u);

    // Pictures of the list table become picture bullets.
    const std::string Hex = RtfPicHex(RtfPicPng(2, 2));
    auto Bullets = ReadRtfText("{\\rtf1{\\*\\listtable{\\*\\listpicture{\\pict\\pngblip\\picwgoal30\\pichgoal30 " + Hex +
                               "}}}x\\par}");
    // The bullet picture is kept among the shapes although the main text has no <10> for it.
    EXPECT_EQ(Bullets->Shapes.size(), 1u);
    EXPECT_EQ(MainText(*Bullets), "x<2>");

    // SHAPE fields: pictures in the instructions are skipped, shapes in the result inline.
    auto Field = ReadRtfText("{\\rtf1{\\field{\\*\\fldinst SHAPE {\\pict\\pngblip\\picwgoal30\\pichgoal30 " + Hex +
                             "}}{\\fldrslt{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv "
                             "{\\pict\\pngblip\\picwgoal30\\pichgoal30 " +
                             Hex + "}}}}}}}\\par}");
    // The source holds two pictures. A count of 2 would mean that the one in the instructions was
    // read as well.
    ASSERT_EQ(Field->Shapes.size(), 1u);
    EXPECT_EQ(Field->Shapes[0]->Props.WrapKind, 0);

    // A SHAPE field whose drawing is not kept (a line) leaves no text behind, while
    // another field without a result still shows its "?".
    auto Lines = ReadRtfText("{\\rtf1 A{\\field{\\*\\fldinst SHAPE }{\\fldrslt{\\shp{\\*\\shpinst\\shpright900\\shpbottom400"
                             "{\\sp{\\sn shapeType}{\\sv 20}}}}}}{\\field{\\*\\fldinst SHAPE }{\\fldrslt }}Root"
                             "{\\field{\\*\\fldinst QUOTE }}\\par}");
    EXPECT_TRUE(Lines->Shapes.empty());
    // Both SHAPE fields vanish, the one with a line and the one with an empty result. The "?"
    // comes from the QUOTE field, which has no result group.
    EXPECT_EQ(MainText(*Lines), "ARoot?<2>");
    EXPECT_EQ(FirstBrokenParagraph(*Lines), "");

    // An INCLUDEPICTURE without result gets an inch-square white placeholder.
    auto Linked = ReadRtfText("{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"pic.png\"}{\\fldrslt }}\\par}");
    ASSERT_EQ(Linked->Shapes.size(), 1u);
    EXPECT_EQ(Linked->Shapes[0]->Props.GoalWidth, 1440);
    EXPECT_EQ(Linked->Shapes[0]->Picture->GetBitmap().PixelColor(0, 0), 0xFFFFFFu);
}

TEST(RtfPictures, PictureDataAcrossReadBlocks) {
    // A picture larger than one read block, from a file.
    const std::string Png = RtfPicPng(180, 150);
    // Guards the purpose of the test: the digits are twice as many as the bytes, so this ensures
    // more than 80000 of them.
    ASSERT_GT(Png.size(), 40000u);
    TScratchFolder Folder;
    WriteFile(Folder.File("big.rtf"), "{\\rtf1 a{\\pict\\pngblip\\picwgoal100\\pichgoal100 " + RtfPicHex(Png) + "}b\\par}");
    TDoc Doc(true);
    TDocOpeningOptions Options;
    Options.FileName = Folder.File("big.rtf");
    Options.Format = dfRtf;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.ReadOnly = true;
    Flags.NoCopyQuestion = true;   // a copy when another run holds the shared file
    ASSERT_TRUE(OpenDocument(Doc, Options, Flags));
    EXPECT_EQ(MainText(Doc), "a<10>b<2>");
    ASSERT_EQ(Doc.Shapes.size(), 1u);
    // Comparing the whole data shows a digit lost or read twice where two blocks meet.
    EXPECT_EQ(Doc.Shapes[0]->Picture->ReadData(), Png);
}

TEST(RtfPictures, TextAfterPictureDataOfManyReadBlocksIsKept) {
    // Hexadecimal data over more than three read blocks, starting at an odd
    // offset so that every block ends inside a pair; the picture cannot be
    // decoded and is dropped, the text before and after it stays.
    TScratchFolder Folder;
    // The text before the digits is 47 characters long, which gives the odd offset. Adding or
    // removing a single character there would line the pairs up with blocks of even size, and the
    // test would no longer cover a split pair.
    WriteFile(Folder.File("long.rtf"), "{\\rtf1 a1\\par{\\pict\\wmetafile8\\picw100\\pich100 " + std::string(200000, '0') +
                                           "}b\\par c\\par}");
    TDoc Doc(true);
    TDocOpeningOptions Options;
    Options.FileName = Folder.File("long.rtf");
    Options.Format = dfRtf;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.ReadOnly = true;
    Flags.NoCopyQuestion = true;
    ASSERT_TRUE(OpenDocument(Doc, Options, Flags));
    EXPECT_EQ(MainText(Doc), "a1<2>|b<2>|c<2>");
}

TEST(RtfPictures, PropertyTextFormRoundTrip) {
    TShapeProps Props;
    Props.SetProp(spPosH, 3);
    Props.SetProp(spPosRelV, 1);
    // The three bytes of the colour differ, so a swapped order would show after reading.
    Props.SetProp(spFillColor, 0x123456);
    TShapeProps Read;
    Read.LoadFromRtf(Props.SaveToRtf());
    EXPECT_EQ(Read.GetProp(spPosH), 3);
    EXPECT_EQ(Read.GetProp(spPosRelV), 1);
    EXPECT_EQ(Read.GetProp(spFillColor), 0x123456);
}

TEST(RtfPictures, CorpusPicturesLoad) {
    const char* const Names[] = {"rtf/image.rtf", "rtf/logo_in_text.lo74.rtf", "rtf/ckpfo_wrapped_input.chrome.word2016.rtf"};
    // All names are checked before a document is opened, so one absent file skips the whole test.
    for (const char* Name : Names)
        if (!std::filesystem::exists(CorpusPath(Name))) GTEST_SKIP() << "the corpus has no " << Name;
    // A flag shared beyond this test, so it is set back at the end for the tests that follow.
    MessageBoxesSuppressed = true;
    for (const char* Name : Names) {
        const std::string Path = CorpusPath(Name);
        TDoc Doc(true);
        TDocOpeningOptions Options;
        Options.FileName = Path;
        TOpenFlags Flags;
        Flags.NoPrompts = true;
        Flags.ReadOnly = true;
        Flags.NoCopyQuestion = true;   // a copy when another run holds the shared file
        ASSERT_TRUE(OpenDocument(Doc, Options, Flags)) << Name;
        EXPECT_FALSE(Doc.Shapes.empty()) << Name;
        for (const auto& Shape : Doc.Shapes) {
            EXPECT_NE(Shape->Picture->Kind, pkNone) << Name;
            EXPECT_GT(Shape->Props.GoalWidth, 0) << Name;
        }
    }
    MessageBoxesSuppressed = false;
}

} // namespace
} // namespace qv
