#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "files/PostLoadPictures.h"
#include "files/PostLoadShapes.h"
#include "files/rtf/RtfWords.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/PNG.h"
#include "tests/TestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>


namespace qv {
namespace QV_FILE_NS {
using namespace test;

// A PNG of the size; with Band only its middle third is coloured, the rest white.
std::string LinkedPng(int32_t Width, int32_t Height, bool Band = false) {
    TPNGImage Png;
    Png.SetSize(Width, Height, 24);
    for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X) {
            const bool Middle = Y > Height / 3 && Y < 2 * Height / 3;
            Png.SetPixelColor(X, Y, Band && !Middle ? 0xFFFFFF : uint32_t(X * 7919 + Y * 104729) & 0xFFFFFF);
        }
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    return Bytes.AsText();
}

std::string LinkedHex(const std::string& Bytes) {
    std::string Hex(Bytes.size() * 2, '0');
    RtfBytesToHex(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()), Hex.data());
    return Hex;
}

// Read into a document with a window: only those may ask the user.
std::unique_ptr<TDoc> ReadRtfShown(const std::string& Rtf, const TOpenFlags& Flags = {}) {
    auto Doc = MakeEditableDoc();
    EXPECT_TRUE(OpenRtfText(*Doc, Rtf, Flags));
    return Doc;
}

std::string IncludePictureRtf(const std::string& Link, const std::string& Result = "") {
    return "{\\rtf1 a{\\field{\\*\\fldinst INCLUDEPICTURE \"" + Link + "\" \\\\d}{\\fldrslt " + Result + "}}b\\par}";
}

int32_t FieldsOfType(const TDoc& Doc, uint8_t Type) {
    int32_t N = 0;
    for (const auto& F : Doc.Fields) N += F->Kind == fkField && F->FieldType == Type;
    return N;
}

// Restores the linked-picture services and setting after a test.
struct TLinkedPictureScope {
    TLinkedPictureServices Saved = LinkedPictureServices();
    ~TLinkedPictureScope() {
        LinkedPictureServices() = Saved;
        LoadLinkedPicturesFromWeb = false;
    }
};


TEST(PostLoadPictures, LocalLinksLoadOnlyWithConsent) {
    TScratchFolder Folder;
    const std::string Png = LinkedPng(6, 4);
    const std::string Path = Folder.File("linked.png");
    WriteFile(Path, Png);

    for (const std::string& Link : {Path, "file://" + Path}) {
        TMessageBoxScript Script({mrYes});
        auto Doc = ReadRtfShown(IncludePictureRtf(Link));
        ASSERT_EQ(Script.Questions.size(), 1u) << Link;
        EXPECT_EQ(Script.Questions[0].Buttons, mbsYesNo);
        EXPECT_EQ(MainText(*Doc), "a<10>b<2>");
        ASSERT_EQ(Doc->Shapes.size(), 1u);   // the placeholder went
        TShape* Shape = Doc->ShapeAtPos(TDocPos{0, 1});
        ASSERT_TRUE(Shape);
        EXPECT_EQ(Shape->Picture->Kind, pkPng);
        EXPECT_EQ(Shape->Picture->ReadData(), Png);
        EXPECT_EQ(Shape->Props.GoalWidth, 90);
        EXPECT_EQ(Shape->Props.GoalHeight, 60);
        EXPECT_EQ(FieldsOfType(*Doc, 67), 0);   // the picture is embedded now
    }
    // Refused, or a load that may not ask: the link and its placeholder stay.
    for (bool Prompts : {true, false}) {
        TMessageBoxScript Script({mrNo});
        TOpenFlags Flags;
        Flags.NoPrompts = !Prompts;
        auto Doc = ReadRtfShown(IncludePictureRtf(Path), Flags);
        EXPECT_EQ(Script.Questions.size(), Prompts ? 1u : 0u);
        ASSERT_EQ(FieldsOfType(*Doc, 67), 1);
        for (const auto& F : Doc->Fields)
            if (F->FieldType == 67) EXPECT_EQ(F->CodeText, u"INCLUDEPICTURE \"" + AnsiToWide(Path) + u"\"");
        ASSERT_EQ(Doc->Shapes.size(), 1u);
        EXPECT_TRUE(PictureIsBlank(*Doc->Shapes[0]->Picture));
    }
    {   // A document without a window asks nothing and reads nothing.
        TMessageBoxScript Script({mrYes});
        auto Doc = ReadRtfText(IncludePictureRtf(Path));
        EXPECT_TRUE(Script.Questions.empty());
        EXPECT_EQ(FieldsOfType(*Doc, 67), 1);
    }
    // A link to a missing file asks nothing; one to something that is no picture
    // is asked about and stays a link.
    WriteFile(Folder.File("text.png"), "not a picture at all");
    for (const std::string& Link : {Folder.File("missing.png"), Folder.File("text.png")}) {
        TMessageBoxScript Script({mrYes});
        auto Doc = ReadRtfShown(IncludePictureRtf(Link));
        EXPECT_EQ(FieldsOfType(*Doc, 67), 1) << Link;
        EXPECT_EQ(Script.Questions.size(), Link == Folder.File("text.png") ? 1u : 0u);
    }
}

TEST(PostLoadPictures, ShownPicturesStayUnlessBlank) {
    TScratchFolder Folder;
    const std::string Linked = LinkedPng(5, 5);
    WriteFile(Folder.File("new.png"), Linked);
    // A real picture in the result is kept and the field goes, without a question.
    {
        const std::string Shown = LinkedPng(3, 3);
        TMessageBoxScript Script;
        auto Doc = ReadRtfShown(IncludePictureRtf(Folder.File("new.png"), "{\\pict\\pngblip " + LinkedHex(Shown) + "}"));
        EXPECT_TRUE(Script.Questions.empty());
        EXPECT_EQ(FieldsOfType(*Doc, 67), 0);
        ASSERT_EQ(Doc->Shapes.size(), 1u);
        EXPECT_EQ(Doc->Shapes[0]->Picture->ReadData(), Shown);
        EXPECT_EQ(MainText(*Doc), "a<10>b<2>");
    }
    // White above and below, a pattern only in the middle third: blank, so the
    // link is loaded in its place.
    {
        const std::string Banded = LinkedPng(9, 9, true);
        TMessageBoxScript Script({mrYes});
        auto Doc = ReadRtfShown(IncludePictureRtf(Folder.File("new.png"), "{\\pict\\pngblip " + LinkedHex(Banded) + "}"));
        EXPECT_EQ(FieldsOfType(*Doc, 67), 0);
        ASSERT_EQ(Doc->Shapes.size(), 1u);
        EXPECT_EQ(Doc->Shapes[0]->Picture->ReadData(), Linked);
    }
}

TEST(PostLoadPictures, EmptyResultGetsTheObjectInsideTheField) {
    TScratchFolder Folder;
    WriteFile(Folder.File("p.png"), LinkedPng(2, 2));
    auto Doc = MakeEditableDoc();
    TField* Field = Doc->AddField(fkField, 67);
    Field->CodeText = u"INCLUDEPICTURE " + AnsiToWide(Folder.File("p.png"));
    TStreamBuilder B;
    B.Run("x").Item(icFieldStart, Field->Ref()).Item(icFieldEnd, Field->Ref()).Run("after").Mark();
    SetParContent(*Doc, 0, B);
    TMessageBoxScript Script({mrYes});
    LoadLinkedPictures(*Doc, true);
    EXPECT_EQ(DocText(*Doc), "x<10>after<2>|");
    EXPECT_TRUE(Doc->Fields.empty());
    EXPECT_TRUE(Doc->ShapeAtPos(TDocPos{0, 1}));
}

TEST(PostLoadPictures, WebLinksOnlyWithTheOptionAndFetchedOnce) {
    TLinkedPictureScope Scope;
    const std::string Png = LinkedPng(4, 4);
    std::vector<std::string> Fetched, Files;
    // Temporary names are numbered per process, so another test program may take a
    // name this one has just given up: a file left behind is one still holding what
    // the download wrote.
    const auto LeftBehind = [](const std::string& Name, const std::string& Written) {
        return FileExists(Name) && ReadFile(Name) == Written;
    };
    const std::string FailedWrite = "a download that failed half-way";
    LinkedPictureServices().Download = [&](const AnsiString& Address, const std::string& FileName, int64_t Limit) {
        Fetched.push_back(Address);
        Files.push_back(FileName);
        EXPECT_EQ(Limit, LinkedPictureSizeLimit);
        WriteFile(FileName, Png);
        return true;
    };
    const std::string Rtf = "{\\rtf1 {\\field{\\*\\fldinst INCLUDEPICTURE \"https://example.org/a.png\"}{\\fldrslt }}"
                            "{\\field{\\*\\fldinst INCLUDEPICTURE \"https://example.org/a.png\"}{\\fldrslt }}\\par}";
    {
        auto Doc = ReadRtfText(Rtf);
        EXPECT_TRUE(Fetched.empty());   // the option is off by default
        EXPECT_EQ(FieldsOfType(*Doc, 67), 2);
    }
    LoadLinkedPicturesFromWeb = true;
    {
        TMessageBoxScript Script;
        auto Doc = ReadRtfText(Rtf);
        EXPECT_TRUE(Script.Questions.empty());
        ASSERT_EQ(Fetched, (std::vector<std::string>{"https://example.org/a.png"}));
        EXPECT_EQ(Files[0].find("example"), std::string::npos);   // no name from the address
        EXPECT_FALSE(LeftBehind(Files[0], Png));                   // the download is deleted
        EXPECT_EQ(FieldsOfType(*Doc, 67), 0);
        ASSERT_EQ(Doc->Shapes.size(), 2u);
        for (const auto& S : Doc->Shapes) EXPECT_EQ(S->Picture->ReadData(), Png);
    }
    // A failed download leaves the links and no file behind.
    Fetched.clear();
    Files.clear();
    LinkedPictureServices().Download = [&](const AnsiString& Address, const std::string& FileName, int64_t) {
        Fetched.push_back(Address);
        Files.push_back(FileName);
        WriteFile(FileName, FailedWrite);
        return false;
    };
    auto Doc = ReadRtfText(Rtf);
    EXPECT_EQ(Fetched.size(), 1u);
    EXPECT_FALSE(LeftBehind(Files[0], FailedWrite));
    EXPECT_EQ(FieldsOfType(*Doc, 67), 2);
}

TEST(PostLoadPictures, HyperlinksResolveAgainstTheBaseAddress) {
    TLinkedPictureScope Scope;
    const std::string Rtf = "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"pics/page.html\"}{\\fldrslt go}}\\par}";
    {
        auto Doc = ReadRtfText(Rtf);
        ASSERT_EQ(FieldsOfType(*Doc, ftHyperlink), 1);
        AnsiString Address, Bookmark;
        ParseHyperlinkFieldCode(Doc->Fields[0]->CodeText, Address, Bookmark, nullptr);
        EXPECT_EQ(Address, "pics/page.html");
    }
    LinkedPictureServices().BaseAddress = [] { return AnsiString("https://example.org/dir/index.html"); };
    auto Doc = ReadRtfText(Rtf);
    TField* Link = nullptr;
    for (const auto& F : Doc->Fields)
        if (F->FieldType == ftHyperlink) Link = F.get();
    ASSERT_TRUE(Link);
    AnsiString Address, Bookmark;
    ParseHyperlinkFieldCode(Link->CodeText, Address, Bookmark, nullptr);
    EXPECT_EQ(Address, "https://example.org/dir/pics/page.html");
}

TEST(PostLoadPictures, DropFieldKeepResultKeepsTheText) {
    auto Doc = MakeEditableDoc();
    TField* Field = Doc->AddField(fkField, ftDate);
    TStreamBuilder B;
    B.Run("a").Item(icFieldStart, Field->Ref()).Run("result").Item(icFieldEnd, Field->Ref()).Run("b").Mark();
    SetParContent(*Doc, 0, B);
    DropFieldKeepResult(*Doc, Field);
    EXPECT_EQ(DocText(*Doc), "aresultb<2>|");
    EXPECT_TRUE(Doc->Fields.empty());
    EXPECT_EQ(Doc->UndoIndex, -1);
}

} // namespace
} // namespace qv
