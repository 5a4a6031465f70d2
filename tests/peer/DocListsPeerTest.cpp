// DOC files we write with lists, a drop cap, a metafile picture and text
// outside Latin-1, read by LibreOffice: its flat ODF must keep the bullet and
// the numbered levels, the drop cap's lines, the metafile at its size and every
// character. antiword must show the lists' labels.
#include "document/Doc.h"
#include "files/DocWriter.h"
#include "formats/WinWordWriter.h"
#include "layout/LineLayout.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/peer/DocPeerSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace qv {
namespace QV_FILE_NS {

std::string DlpHex(const std::string& Bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string Hex;
    Hex.reserve(Bytes.size() * 2 + Bytes.size() / 32);
    for (size_t I = 0; I < Bytes.size(); ++I) {
        const uint8_t B = uint8_t(Bytes[I]);
        Hex += Digits[B >> 4];
        Hex += Digits[B & 15];
        if (I % 32 == 31) Hex += '\n';
    }
    return Hex;
}

// A bullet list, a two-level numbered list, a drop cap, an EMF picture of
// 2 x 1 inch and Cyrillic, Chinese and above-U+FFFF text.
std::string DlpRtf() {
    const std::string Emf = test::ReadFile(test::DataPath("metafile-chart.emf"));
    return "{\\rtf1\\ansi\\uc1{\\fonttbl{\\f0 Times New Roman;}{\\f1 Symbol;}}"
           "{\\*\\listtable"
           "{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc23\\levelstartat1\\leveljc0\\levelfollow0"
           "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}\\listid1}"
           "{\\list\\listtemplateid2"
           "{\\listlevel\\levelnfc0\\levelstartat1\\leveljc0\\levelfollow0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
           "\\fi-360\\li720}"
           "{\\listlevel\\levelnfc4\\levelstartat1\\leveljc0\\levelfollow0{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}"
           "\\fi-360\\li1440}\\listid2}}"
           "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
           "{\\listoverride\\listid2\\listoverridecount0\\ls2}}"
           "\\pard\\pvpara\\dropcapli3\\dropcapt1 O\\par\\pard nce upon a time there was a drop cap\\par"
           "\\pard\\ls1\\fi-360\\li720 bulletone\\par\\pard\\ls1\\fi-360\\li720 bullettwo\\par"
           "\\pard\\ls2\\ilvl0\\fi-360\\li720 numberone\\par"
           "\\pard\\ls2\\ilvl1\\fi-360\\li1440 letterone\\par"
           "\\pard\\ls2\\ilvl0\\fi-360\\li720 numbertwo\\par"
           "\\pard Metafile {\\pict\\emfblip\\picwgoal2880\\pichgoal1440 " +
           DlpHex(Emf) +
           "}\\par"
           "\\pard \\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090? \\u20013?\\u25991? \\u-10179?\\u-8704? end\\par}";
}

TEST(DocListsPeer, LibreOfficeKeepsListsDropCapMetafileAndScripts) {
    if (!test::ProgramInstalled("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    EnsureLayoutGraphics();
    bool Ok = false;
    auto Doc = test::ReadRtfText(DlpRtf(), {}, &Ok);
    ASSERT_TRUE(Ok);
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    ASSERT_NE(Doc->DropCapOfPar(0), nullptr);

    test::TScratchFolder Scratch;
    const std::string F = test::DocAsLibreOfficeFlatOdf(*Doc, Scratch, "lists");
    ASSERT_FALSE(F.empty());

    for (const char* Text : {"nce upon a time", "bulletone", "bullettwo", "numberone", "letterone", "numbertwo",
                             "Привет", "中文", "\xF0\x9F\x98\x80"})
        EXPECT_NE(F.find(Text), std::string::npos) << Text;

    // The bullet level and the numbered levels: decimal with "." and lower
    // letters with ")" at the second level.
    EXPECT_NE(F.find("text:bullet-char=\"•\""), std::string::npos);
    EXPECT_TRUE(std::regex_search(F, std::regex("<text:list-level-style-number text:level=\"1\"[^>]*style:num-suffix=\"\\.\""
                                                "[^>]*style:num-format=\"1\"")))
        << "decimal first level";
    EXPECT_TRUE(std::regex_search(F, std::regex("<text:list-level-style-number text:level=\"2\"[^>]*style:num-suffix=\"\\)\""
                                                "[^>]*style:num-format=\"a\"")))
        << "lower-letter second level";
    // The second-level item sits inside a nested list.
    const size_t Letter = F.find("letterone");
    const size_t Number = F.find("numberone");
    ASSERT_NE(Letter, std::string::npos);
    ASSERT_NE(Number, std::string::npos);
    const std::string Between = F.substr(Number, Letter - Number);
    EXPECT_NE(Between.find("<text:list"), std::string::npos) << Between;

    // The drop cap keeps its three lines and its one letter.
    EXPECT_TRUE(std::regex_search(F, std::regex("<style:drop-cap[^>]*style:lines=\"3\""))) << "drop cap";

    // The metafile keeps its 2 x 1 inch size.
    EXPECT_NE(F.find("svg:width=\"2in\" svg:height=\"1in\""), std::string::npos);
}

TEST(DocListsPeer, AntiwordShowsTheBulletsAndTheNumbersOfEachLevel) {
    if (!test::ProgramInstalled("antiword")) GTEST_SKIP() << "antiword is not installed";
    EnsureLayoutGraphics();
    bool Ok = false;
    auto Doc = test::ReadRtfText(DlpRtf(), {}, &Ok);
    ASSERT_TRUE(Ok);
    test::TScratchFolder Scratch;
    const std::string File = test::SaveAsDocFile(*Doc, Scratch.File("lists.doc"));
    ASSERT_FALSE(File.empty());
    std::string Output;
    ASSERT_EQ(test::RunProgram({"antiword", "-m", "UTF-8.txt", "-w", "0", File}, &Output), 0) << Output;
    for (const char* Line : {"\xE2\x80\xA2 bulletone", "\xE2\x80\xA2 bullettwo", "1. numberone", "a) letterone", "2. numbertwo"})
        EXPECT_NE(Output.find(Line), std::string::npos) << Line << "\n" << Output;
}

} // namespace QV_FILE_NS
} // namespace qv
