// DOC files we write with text between tables, a table that ends the text and
// notes with automatic numbers and marks of their own, read by LibreOffice: the
// text around the tables stays out of their cells, the last table stays a table
// and each note keeps its kind of mark.
#include "document/Doc.h"
#include "files/DocWriter.h"
#include "formats/WinWordWriter.h"
#include "layout/LineLayout.h"
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/peer/DocPeerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

TEST(DocTablesPeer, LibreOfficeKeepsTablesApartFromTheTextAroundThemAndNoteMarks) {
    if (!test::ProgramInstalled("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    EnsureLayoutGraphics();
    bool Ok = false;
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi\\pard Intro{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} numbered}"
                                 " and{\\super $}{\\footnote\\pard{\\super $} marked}\\par"
                                 "\\trowd\\cellx2000\\cellx4000\\pard\\intbl A1\\cell B1\\cell\\row"
                                 "\\trowd\\cellx2000\\cellx4000\\pard\\intbl A2\\cell B2\\cell\\row"
                                 "\\pard Middle\\par"
                                 "\\trowd\\cellx3000\\cellx6000\\pard\\intbl C1\\cell D1\\cell\\row"
                                 "\\pard Before the last\\par"
                                 "\\trowd\\cellx3000\\cellx6000\\pard\\intbl E1\\cell F1\\cell\\row}",
                                 {}, &Ok);
    ASSERT_TRUE(Ok);

    test::TScratchFolder Scratch;
    const std::string F = test::DocAsLibreOfficeFlatOdf(*Doc, Scratch, "tables");
    ASSERT_FALSE(F.empty());
    const std::string Body = F.substr(F.find("<office:text"));

    // Tables and the text between them, in order: each text outside every table.
    std::vector<size_t> Opens, Closes;
    for (size_t At = Body.find("<table:table "); At != std::string::npos; At = Body.find("<table:table ", At + 1))
        Opens.push_back(At);
    for (size_t At = Body.find("</table:table>"); At != std::string::npos; At = Body.find("</table:table>", At + 1))
        Closes.push_back(At);
    ASSERT_EQ(Opens.size(), 3u);
    ASSERT_EQ(Closes.size(), 3u);
    const size_t Intro = Body.find("Intro"), Middle = Body.find("Middle"), Before = Body.find("Before the last");
    ASSERT_NE(Intro, std::string::npos);
    ASSERT_NE(Middle, std::string::npos);
    ASSERT_NE(Before, std::string::npos);
    EXPECT_LT(Intro, Opens[0]);
    EXPECT_GT(Middle, Closes[0]);
    EXPECT_LT(Middle, Opens[1]);
    EXPECT_GT(Before, Closes[1]);
    EXPECT_LT(Before, Opens[2]);
    for (const char* Cell : {"A1", "B2", "C1", "D1", "E1", "F1"}) EXPECT_NE(Body.find(Cell), std::string::npos) << Cell;
    EXPECT_GT(Body.find("F1"), Opens[2]);
    EXPECT_LT(Body.find("F1"), Closes[2]);

    // The numbered note is numbered by LibreOffice; the marked one keeps "$".
    EXPECT_NE(Body.find("<text:note-citation>1</text:note-citation>"), std::string::npos);
    EXPECT_NE(Body.find("text:label=\"$\">$</text:note-citation>"), std::string::npos);
}

} // namespace QV_FILE_NS
} // namespace qv
