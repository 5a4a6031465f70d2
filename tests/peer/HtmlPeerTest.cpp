// HTML that we write, read by independent programs: an HTML parser finds it well
// formed, and a word processor finds the text we wrote.
#include "tests/RunProgram.h"
#include "tests/TestSupport.h"
#include "tests/files/HtmlTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Reads one RTF sample and writes it as HTML, which xmllint then checks for form and LibreOffice
// turns back into plain text. The sample holds the things that need care in HTML: characters to
// escape, an accented letter, a link, an empty bookmark, merged cells and a footnote. A change to
// its words must be matched in the list that the last test searches for.
std::unique_ptr<TDoc> SampleDoc() {
    return test::ReadRtfText("{\\rtf1{\\info{\\title Sample}}Plain {\\b bold} & <escaped> caf\\'e9\\par"
                             "{\\field{\\*\\fldinst HYPERLINK \"http://example.com/\"}{\\fldrslt link}}"
                             "{\\*\\bkmkstart here}{\\*\\bkmkend here}\\par"
                             "\\trowd\\clvmgf\\cellx2000\\cellx4000\\intbl cell one\\cell cell two\\cell\\row"
                             "\\trowd\\clvmrg\\cellx2000\\cellx4000\\intbl \\cell cell three\\cell\\row"
                             "\\pard Last ref{\\super\\chftn{\\footnote\\pard{\\super\\chftn} note text}}\\par}");
}

TEST(HtmlPeer, XmllintFindsTheHtmlWellFormed) {
    if (!test::ProgramInstalled("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    test::TScratchFolder Scratch;
    auto Doc = SampleDoc();
    ASSERT_TRUE(test::WriteHtmlToFile(*Doc, Scratch.File("page.html")));
    std::string Output;
    const int Code = test::RunProgram({"xmllint", "--html", "--noout", Scratch.File("page.html")}, &Output);
    EXPECT_EQ(Code, 0) << Output;
    // xmllint's HTML parser recovers from many errors, so silence is asked for as well as the exit
    // code.
    EXPECT_EQ(Output, "");
    // The clipboard form too.
    test::WriteFile(Scratch.File("clip.html"), test::WriteHtmlToMemory(*Doc));
    // Cleared so that the next check sees only messages about the clipboard form.
    Output.clear();
    EXPECT_EQ(test::RunProgram({"xmllint", "--html", "--noout", Scratch.File("clip.html")}, &Output), 0) << Output;
    EXPECT_EQ(Output, "");
}

TEST(HtmlPeer, LibreOfficeFindsTheSameText) {
    if (!test::ProgramInstalled("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    test::TScratchFolder Scratch;
    auto Doc = SampleDoc();
    ASSERT_TRUE(test::WriteHtmlToFile(*Doc, Scratch.File("page.html")));
    std::string Output;
    // The input filter makes LibreOffice open the page as a Writer document, and the output is
    // asked for in UTF-8.
    const int Code = test::RunProgram({"soffice", "-env:UserInstallation=file://" + Scratch.File("profile"), "--headless",
                                       "--infilter=HTML (StarWriter)", "--convert-to", "txt:Text (encoded):UTF8",
                                       "--outdir", Scratch.File("out"), Scratch.File("page.html")},
                                      &Output);
    ASSERT_EQ(Code, 0) << Output;
    const std::string Text = test::ReadFile(Scratch.File("out/page.txt"));
    // The brackets around "escaped" must survive as text; unescaped, they would have been read as
    // a tag. The accented letter, \'e9 in the RTF, is the two bytes C3 A9 in UTF-8.
    for (const char* Part : {"Plain bold & <escaped> caf\xC3\xA9", "link", "cell one", "cell two", "cell three", "Last ref",
                             "note text"})
        EXPECT_NE(Text.find(Part), std::string::npos) << Part << " in:\n" << Text;
}

} // namespace
} // namespace qv
