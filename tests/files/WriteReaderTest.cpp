// Windows Write documents: text with its character and paragraph properties, the
// font table, pictures, and the paragraphs that are left out.
#include "document/DocGraphic.h"
#include "document/Shape.h"
#include "document/TabManager.h"
#include "files/DocOpen.h"
#include "files/WriteReader.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <fstream>

namespace qv {
namespace QV_FILE_NS {

using test::CharFormatOf;
using test::MainText;

std::unique_ptr<TDoc> OpenWriteFile(const std::string& Path, int32_t Format = dfDetect, bool* Ok = nullptr) {
    return test::OpenFileAs(Format, Path, Ok);
}

std::unique_ptr<TDoc> ReadWriteBytes(const std::string& Bytes, bool* Ok = nullptr) {
    TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    return test::ReadBytesAs(dfWrite, Bytes, Flags, Ok);
}

class WriteReader : public testing::Test {
protected:
    void SetUp() override { CreateSharedGraphics(); }
};

// The fixture: a centred paragraph with a bold word in the second font and two
// tab stops, a double-spaced one, a header, a bitmap picture, a metafile
// picture, and a last paragraph with italic-underlined superscript and a
// subscript around a page break.
TEST_F(WriteReader, TextPropertiesAndPicturesAreRead) {
    bool Ok = false;
    auto Doc = OpenWriteFile(test::DataPath("write/sample.wri"), dfDetect, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(Doc->FormatId, dfWrite);
    // The header paragraph and the bitmap picture leave nothing behind.
    EXPECT_EQ(MainText(*Doc), "Hello bold<2>|1.5<9>2<2>|<10><2>|xsup<8>sub<2>");

    const TCharFormat Plain = CharFormatOf(*Doc, 0, 0);
    const TCharFormat Bold = CharFormatOf(*Doc, 0, 6);
    EXPECT_EQ(Plain[csBold], 0);
    EXPECT_EQ(Plain[csSize], 24);
    EXPECT_EQ(FontManager().Font(Plain[csFont])->GetFaceName().empty(), false);
    EXPECT_EQ(FontManager().Font(Plain[csFont])->FaceName, "Arial");
    EXPECT_EQ(Bold[csBold], 1);
    EXPECT_EQ(Bold[csSize], 28);
    EXPECT_EQ(FontManager().Font(Bold[csFont])->FaceName, "Courier New");

    const TCharFormat Sup = CharFormatOf(*Doc, 3, 1);
    EXPECT_EQ(Sup[csScript], 1);
    EXPECT_EQ(Sup[csItalic], 1);
    EXPECT_EQ(Sup[csUnderline], 1);
    EXPECT_EQ(CharFormatOf(*Doc, 3, 0)[csScript], 0);
    EXPECT_EQ(CharFormatOf(*Doc, 3, 6)[csScript], 2);

    const TParFormat& First = Doc->Pars[0]->ParFormat;
    EXPECT_EQ(GetParFormatField(First, paAlignment), 1);
    EXPECT_EQ(GetParFormatField(First, paLeftIndent), 720);
    EXPECT_EQ(GetParFormatField(First, paFirstIndent), -360);
    const TTabTable* Tabs = TabManager().TabList(GetParFormatField(First, paTabs));
    ASSERT_NE(Tabs, nullptr);
    ASSERT_EQ(Tabs->Count(), 2);
    EXPECT_EQ(UnpackTabStop(Tabs->Stops[0]).Kind, tkDecimal);
    EXPECT_EQ(UnpackTabStop(Tabs->Stops[0]).Position, 1440);
    EXPECT_EQ(UnpackTabStop(Tabs->Stops[1]).Kind, tkLeft);
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paLineSpacing), 480);
    EXPECT_EQ(GetParFormatField(Doc->Pars[3]->ParFormat, paAlignment), 0);

    ASSERT_EQ(Doc->Shapes.size(), 1u);
    const TShape& Shape = *Doc->Shapes[0];
    EXPECT_EQ(Shape.Props.GoalWidth, 1440);
    EXPECT_EQ(Shape.Props.GoalHeight, 720);
    EXPECT_EQ(Shape.Props.ScaleX, 100);
    EXPECT_EQ(Shape.Props.ScaleY, 50);
    EXPECT_EQ(Shape.Picture->Kind, pkMetafile);
    EXPECT_EQ(Shape.Picture->MappingMode, 8);
}

// Runs that go back to plain text within a paragraph, and a picture paragraph
// whose record sits on a second paragraph page at the same offset as the first
// page's normal record.
TEST_F(WriteReader, EachRunTakesItsOwnFormatAndPicturesAreNeverText) {
    bool Ok = false;
    auto Doc = OpenWriteFile(test::DataPath("write/runs.wri"), dfDetect, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(MainText(*Doc), "ab cd<2>|<10><2>|after<2>");
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    EXPECT_EQ(Doc->Shapes[0]->Picture->Kind, pkMetafile);
    const TCharFormat Small = CharFormatOf(*Doc, 0, 1);
    EXPECT_EQ(Small[csBold], 1);
    EXPECT_EQ(Small[csSize], 16);
    EXPECT_EQ(Small[csScript], 1);
    for (int32_t Offset : {2, 4}) {
        const TCharFormat Plain = CharFormatOf(*Doc, 0, Offset);
        EXPECT_EQ(Plain[csBold], 0) << Offset;
        EXPECT_EQ(Plain[csSize], 24) << Offset;
        EXPECT_EQ(Plain[csScript], 0) << Offset;
    }
    EXPECT_EQ(CharFormatOf(*Doc, 2, 0)[csSize], 24);
}

TEST_F(WriteReader, DashesAndNoBreakSpacesAreSpecialCharacters) {
    // As RTF reads them: kept as plain bytes they would change on the way through RTF.
    std::ifstream In(test::DataPath("write/sample.wri"), std::ios::binary);
    std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const size_t At = Bytes.find("Hello ");
    ASSERT_NE(At, std::string::npos);
    Bytes[At + 5] = '\xA0';
    Bytes[At + 1] = '\x96';
    bool Ok = false;
    auto Doc = ReadWriteBytes(Bytes, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(MainText(*Doc).substr(0, 16), "H<14>llo<11>bold");
}

TEST_F(WriteReader, FileWithoutFontTableUsesTheDefaultFont) {
    bool Ok = false;
    auto Doc = OpenWriteFile(test::DataPath("write/nofonts.wri"), dfWrite, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 6)[csFont], DefaultCharFormat[csFont]);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 6)[csBold], 1);
}

TEST_F(WriteReader, DamagedFilesAreReadSafely) {
    const std::string Good = test::ReadFile(test::DataPath("write/sample.wri"));
    ASSERT_GT(Good.size(), 600u);
    auto Patch = [&](size_t At, std::initializer_list<uint8_t> Bytes) {
        std::string Bad = Good;
        for (uint8_t B : Bytes) Bad[At++] = char(B);
        return Bad;
    };
    const std::string Cases[] = {
        Patch(14, {0xFF, 0xFF, 0xFF, 0x7F}),          // text end far past the file
        Patch(18, {0xFF, 0x7F}),                      // paragraph pages past the file
        Patch(28, {0x00, 0x00}),                      // the header page as the font table
        Good.substr(0, 300),                          // cut inside the text
        Good.substr(0, Good.size() - 128),            // the font table missing
    };
    for (const std::string& Bad : Cases) {
        EXPECT_EQ(test::FirstBrokenParagraph(*ReadWriteBytes(Bad)), "");
    }
    // Every record offset and run count of the property pages.
    const size_t CharPage = 128 * 4;
    for (size_t At = CharPage; At < CharPage + 256; ++At) {
        std::string Bad = Good;
        Bad[At] = char(0xFF);
        ReadWriteBytes(Bad);
    }
}

TEST_F(WriteReader, CorpusWriteFilesOpen) {
    const std::string Folder = test::CorpusPath("wri");
    if (!std::filesystem::exists(Folder)) GTEST_SKIP() << "no corpus";
    MessageBoxesSuppressed = true;
    int32_t Read = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
        // Some files named .wri are Word documents, whose reader is not here.
        const std::string Bytes = test::ReadFile(Entry.path().string());
        const int32_t Format = DetectFormat(reinterpret_cast<const uint8_t*>(Bytes.data()), int32_t(Bytes.size()),
                                            int64_t(Bytes.size()), Entry.path().string());
        if (Format != dfWrite && Format != dfText) continue;
        bool Ok = false;
        auto Doc = OpenWriteFile(Entry.path().string(), dfDetect, &Ok);
        EXPECT_TRUE(Ok) << Entry.path();
        if (Ok && Doc->FormatId == dfWrite) {
            ++Read;
            EXPECT_GT(Doc->ParCount(), 1) << Entry.path();
        }
    }
    MessageBoxesSuppressed = false;
    EXPECT_GT(Read, 0);
}

} // namespace
} // namespace qv
