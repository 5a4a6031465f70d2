// Archives and XML that we write, read by independent tools.
#include "foundation/XML.h"
#include "foundation/Zip.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

// Two tests build output with the program's own writers in a scratch folder and let an outside
// tool judge it: unzip for an archive, xmllint for a document part. Each is skipped when its tool
// is not installed. The zip options are globals, set just before ZipFolder and reset right after
// it, and the XML test clears the attribute store before building its tree and again after
// releasing it.
TEST(ContainerPeer, UnzipTestsOurArchive) {
    if (!test::ProgramInstalled("unzip")) GTEST_SKIP() << "unzip is not installed";
    test::TScratchFolder Scratch;
    std::filesystem::create_directories(Scratch.File("pkg/word/media"));
    std::filesystem::create_directories(Scratch.File("pkg/docProps"));
    std::string Big;
    for (int I = 0; I < 20000; ++I) Big += "paragraph " + std::to_string(I * 7919 % 1000) + "\n";
    test::WriteFile(Scratch.File("pkg/word/document.xml"), Big);
    test::WriteFile(Scratch.File("pkg/word/media/image1.png"), std::string(5000, '\x89'));
    test::WriteFile(Scratch.File("pkg/docProps/caf\xC3\xA9.xml"), "<x/>");
    ZipMimeType = "application/epub+zip";
    ZipStorePictures = true;
    bool Zipped = ZipFolder(Scratch.File("pkg"), Scratch.File("out.zip"));
    // Reset before the assertion, because a failing ASSERT_TRUE leaves the test at once and the
    // globals would carry over into later tests.
    ZipMimeType.clear();
    ZipStorePictures = false;
    ASSERT_TRUE(Zipped);

    std::string Output;
    EXPECT_EQ(test::RunProgram({"unzip", "-t", Scratch.File("out.zip")}, &Output), 0) << Output;
    EXPECT_NE(Output.find("No errors detected"), std::string::npos) << Output;
    Output.clear();
    EXPECT_EQ(test::RunProgram({"unzip", "-Z1", Scratch.File("out.zip")}, &Output), 0);
    // An exact match, so it also fixes the order, with mimetype first, and allows no entries for
    // the folders.
    EXPECT_EQ(Output, "mimetype\ndocProps/caf\xC3\xA9.xml\nword/document.xml\nword/media/image1.png\n");
}

TEST(ContainerPeer, XmllintAcceptsOurXml) {
    if (!test::ProgramInstalled("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    test::TScratchFolder Scratch;
    ClearXMLAttributes();
    TXML* Root = NewXMLNode();
    Root->Name = "w:document";
    Root->AddAttr("xmlns:w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    Root->PreserveSpace = 1;
    TXML* T = Root->AddWChild("body")->AddWChild("p")->AddWChild("r")->AddWChild("t");
    // The lone surrogate and U+0001 are not legal XML characters, so xmllint passes only if the
    // writer does not put them out as they are.
    T->Text = WideString(u" <tags> & \"quotes\" 'apostrophes' \U0001F600 \u20AC \xD800 \x01 ");
    TXML* Empty = Root->FindChild("w:body")->AddWChild("sectPr");
    Empty->AddWAttr("rsidR", "\"<&>'");
    TXML* Own = Root->AddChild("qdx:wrtTarg");
    Own->Text = u"a--b-";
    Own->Tag = 1;
    Root->Path = Scratch.File("word/document.xml");
    WriteXMLFile(Root, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n", 4096, false);
    ReleaseXMLTree(Root);
    ClearXMLAttributes();

    std::string Output;
    EXPECT_EQ(test::RunProgram({"xmllint", "--noout", Scratch.File("word/document.xml")}, &Output), 0)
        << Output << test::ReadFile(Scratch.File("word/document.xml"));
}

} // namespace
} // namespace qv
