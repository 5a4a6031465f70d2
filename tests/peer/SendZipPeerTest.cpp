// The ZIP file of "Save documents as Zip", listed by an independent tool.
#include "document/Doc.h"
#include "layout/LineLayout.h"
#include "shell/DocDisp.h"
#include "tests/RunProgram.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

class SendZipPeer : public test::TShellFixture {
protected:
    // Runs once, before the first test of the suite.
    static void SetUpTestSuite() { EnsureLayoutGraphics(); }
};

TEST_F(SendZipPeer, UnzipListsTheDocumentsUnderTheirNames) {
    if (!test::ProgramInstalled("unzip")) GTEST_SKIP() << "unzip is not installed";
    CreateDocDispatcher();
    std::vector<TDoc*> Docs;
    // The second name has a space and a two-byte UTF-8 letter, so the listing also shows how names
    // are encoded.
    for (const char* Name : {"Letter.rtf", "caf\xC3\xA9 notes.rtf"}) {
        const std::string Path = WriteRtf(Name, "Text");
        ASSERT_TRUE(DocDispatcher()->OpenDoc(Path, 0, 0));
        Docs.push_back(DocDispatcher()->FindDoc(Path, true));
    }
    ASSERT_TRUE(DocDispatcher()->SaveDocsAsZip(Docs, Scratch.File("out.zip")));
    std::string Output;
    // With -t unzip unpacks each entry in memory and compares its checksum, writing no files.
    EXPECT_EQ(test::RunProgram({"unzip", "-t", Scratch.File("out.zip")}, &Output), 0) << Output;
    Output.clear();
    // With -Z1 it prints bare names, one to a line. Comparing the whole output also rules out
    // extra entries, folder prefixes and another order.
    EXPECT_EQ(test::RunProgram({"unzip", "-Z1", Scratch.File("out.zip")}, &Output), 0);
    EXPECT_EQ(Output, "Letter.rtf\ncaf\xC3\xA9 notes.rtf\n");
}

} // namespace QV_FILE_NS
} // namespace qv
