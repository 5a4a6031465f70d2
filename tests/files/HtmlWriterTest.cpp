// The HTML writer: the page, paragraphs and text, links and anchors, notes,
// rules, pictures and tables; and pages that come back through the importer.
#include "document/Fields.h"
#include "document/Shape.h"
#include "files/HtmlWriter.h"
#include "tests/TestSupport.h"
#include "tests/files/HtmlTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

using test::MainText;
using test::ReadRtfText;
using test::WriteHtmlToMemory;

using test::Has;

// Cuts the page down to the part between the two fragment markers, so that a search cannot hit the
// head or its style rule. The start marker itself stays in the result. A page that lacks either
// marker is returned whole.
std::string HtmlBodyOf(const std::string& Html) {
    const size_t Start = Html.find("<!--StartFragment-->");
    const size_t End = Html.find("<!--EndFragment-->");
    return Start == std::string::npos || End == std::string::npos ? Html : Html.substr(Start, End - Start);
}

TEST(HtmlWriter, Units) {
    // There are 20 twips in a point: 240 / 20 = 12pt and 30 / 20 = 1.5pt. Zero is written without
    // a unit.
    EXPECT_EQ(TwipsToCssPt(0), "0");
    EXPECT_EQ(TwipsToCssPt(240), "12pt");
    EXPECT_EQ(TwipsToCssPt(30), "1.5pt");
    EXPECT_EQ(TwipsToCssPt(-720), "-36pt");
    // Browsers collapse runs of blanks, so three blanks become two no-break spaces (C2 A0 in
    // UTF-8) and one ordinary blank, where the line can still wrap. The second argument is for
    // attribute values, where the quote has to be escaped too.
    EXPECT_EQ(HtmlEscapeText(u"a   b<&>\"", false), "a\xC2\xA0\xC2\xA0 b&lt;&amp;&gt;\"");
    EXPECT_EQ(HtmlEscapeText(u"\"", true), "&quot;");
    EXPECT_EQ(HtmlEscapeText(u"\U0001F600", false), "\xF0\x9F\x98\x80");   // one four-byte sequence
    // Colours hold red in the lowest byte, so 0x0000FF is red. The width of 20 twips is 1pt.
    EXPECT_EQ(BorderSideToCss(20, 1, 0x0000FF, "border"), "border:1pt solid red;");
    // Style 255 gives "none" whatever the width and colour say.
    EXPECT_EQ(BorderSideToCss(20, 255, 0, "border-left"), "border-left:none;");
    EXPECT_EQ(BorderSideToCss(20, 0, ColorAutomatic, "border-top"), "border-top:1pt  black;");
    EXPECT_EQ(BorderSideToCss(40, 26, 0, "border"), "border:2pt outset;");
    // Four equal sides shrink to one value. The arguments come as left, top, right, bottom, while
    // CSS wants top, right, bottom, left: 20, 40, 60, 80 becomes 2pt 3pt 4pt 1pt.
    EXPECT_EQ(PaddingToCss(20, 20, 20, 20), "padding:1pt;");
    EXPECT_EQ(PaddingToCss(20, 40, 60, 80), "padding:2pt 3pt 4pt 1pt;");
}

TEST(HtmlWriter, PageParagraphsAndText) {
    // Three justified paragraphs share one format and the centred one differs. The title holds the
    // literal text T&amp, so its ampersand must be escaped once more.
    auto Doc = ReadRtfText("{\\rtf1{\\info{\\title T&amp}{\\author A\"B}}\\pard\\qj\\sb120 one\\par\\pard\\qj\\sb120 two"
                           "\\par\\pard\\qj\\sb120\\par\\pard\\qc centred   spaced {\\b bold}\\line next\\par}");
    const std::string Html = WriteHtmlToMemory(*Doc);
    EXPECT_EQ(Html.compare(0, 8, "<html>\r\n"), 0);
    EXPECT_TRUE(Has(Html, "charset=utf-8"));
    EXPECT_TRUE(Has(Html, "<title>T&amp;amp</title>"));
    EXPECT_TRUE(Has(Html, "<meta name=\"Author\" content=\"A&quot;B\">"));
    // The format of the three justified paragraphs goes into the page's rule for p, which lets
    // them be written as bare tags. \sb120 is 120 / 20 = 6pt.
    EXPECT_TRUE(Has(Html, "<style>p{text-align:justify;margin-top:6pt;margin-bottom:0;"));
    const std::string Body = HtmlBodyOf(Html);
    // The empty paragraph needs the no-break space, since browsers give an empty p element no
    // height.
    EXPECT_TRUE(Has(Body, "<p>one</p>\r\n<p>two</p>\r\n<p>&nbsp;</p>\r\n")) << Body;
    // Just the differences from the p rule are written: the alignment, and a zero top margin that
    // cancels the rule's 6pt.
    EXPECT_TRUE(Has(Body, "<p style=\"text-align:center;margin-top:0\">centred\xC2\xA0\xC2\xA0 spaced <b>bold</b><br>next</p>")) << Body;
    EXPECT_TRUE(Has(Html, "</body>\r\n</html>"));
}

TEST(HtmlWriter, LinksBookmarksAndNotes) {
    // Four backslashes in the source are two in the RTF and one in the field code, where \o gives
    // the tip. The first link looks like a link (blue, underlined), the second does not.
    auto Doc = ReadRtfText("{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}"
                           "{\\field{\\*\\fldinst HYPERLINK \"www.example.com\" \\\\o \"Tip\"}{\\fldrslt "
                           "{\\ul\\cf1 go{\\*\\bkmkstart in}{\\*\\bkmkend in}}}} "
                           "{\\field{\\*\\fldinst HYPERLINK \"http://x.org/?a=1&b=2\"}{\\fldrslt plain}}"
                           "{\\*\\bkmkstart out}{\\*\\bkmkend out} ref{\\super\\chftn{\\footnote\\pard{\\super\\chftn} "
                           "note}}\\par}");
    const std::string Html = WriteHtmlToMemory(*Doc);
    EXPECT_TRUE(Has(Html, "<a href=\"http://www.example.com\" title=\"Tip\">go<span id=\"in\"></span></a>")) << Html;
    // A link formatted as plain text must switch off the browser's own link colour and underline.
    EXPECT_TRUE(Has(Html, "<a href=\"http://x.org/?a=1&amp;b=2\" style=\"color:black;text-decoration:none\">plain</a>")) << Html;
    EXPECT_TRUE(Has(Html, "<a id=\"out\"></a>")) << Html;
    EXPECT_TRUE(Has(Html, "<hr align=\"left\" size=\"1\" width=\"33%\">")) << Html;
    // The reference links to the note text, whose number links back.
    size_t RefAt = Html.find("<a id=\"_");
    ASSERT_NE(RefAt, std::string::npos);
    // The 8 skipped characters are <a id="_ so RefId lacks the underscore, which the link back has
    // to add again.
    const std::string RefId = Html.substr(RefAt + 8, Html.find('"', RefAt + 8) - RefAt - 8);
    EXPECT_TRUE(Has(Html, "<a href=\"#_" + RefId + "\">")) << Html;
}

TEST(HtmlWriter, TablesAndRules) {
    // \clvmgf starts a vertical merge and \clvmrg continues it. The right edge at 3000 twips gives
    // the table's 150pt.
    auto Doc = ReadRtfText("{\\rtf1\\trowd\\clvmgf\\cellx1000\\clbrdrt\\brdrs\\brdrw20\\cellx3000\\intbl a\\cell b\\cell\\row"
                           "\\trowd\\clvmrg\\cellx1000\\cellx3000\\intbl \\cell c\\cell\\row\\pard after\\par}");
    const std::string Html = WriteHtmlToMemory(*Doc);
    EXPECT_TRUE(Has(Html, "<table style=\"border-spacing:0;border-collapse:collapse;width:150pt\">")) << Html;
    EXPECT_TRUE(Has(Html, "rowspan=\"2\"")) << Html;
    EXPECT_TRUE(Has(Html, "border-top:1pt solid black;")) << Html;
    // The second row has one cell: the continuation is not written.
    const size_t Second = Html.find("<tr>", Html.find("</tr>"));
    ASSERT_NE(Second, std::string::npos);
    const std::string Row2 = Html.substr(Second, Html.find("</tr>", Second) - Second);
    // The inner search finds the first cell and the outer one starts behind it, so a hit would be
    // a second cell.
    EXPECT_EQ(Row2.find("<td", Row2.find("<td") + 3), std::string::npos) << Row2;
    EXPECT_TRUE(Has(Html, "</table>\r\n<p>after</p>")) << Html;

    // A rule of half the width, centred.
    TDoc Ruled(true);
    auto Shape = std::make_unique<TShape>(&Ruled);
    // The width is in tenths of a percent: 500 is 50%, and the other half is split into two
    // margins of 25%.
    Shape->Props.SetProp(spPctHR, 500);
    SetHorizontalLineProps(Shape->Props);
    // Shape is moved into the document, so the code below works through the returned pointer.
    TShape* Rule = Ruled.AddShape(std::move(Shape));
    test::TStreamBuilder B;
    B.AppendFormats().Item(icShape, Rule->Ref()).Mark();
    Ruled.Pars[0]->SetContent(B.Data(), B.Size());
    const std::string R = WriteHtmlToMemory(Ruled);
    EXPECT_TRUE(Has(R, "<div><hr style=\"width:50%;margin-left:25%;margin-right:25%;;height:1.5pt;background:")) << R;
}

TEST(HtmlWriter, PicturesGoToTheFolderBesideThePage) {
    test::TDocumentFolder Folder;
    const std::string Png =
        "89504e470d0a1a0a0000000d49484452000000010000000108020000009077" "53de0000000c4944415478da63f8cfc000000301010018dd8db00000000049454e44ae426082";
    // The goal size counts, not the single pixel: 1440 twips are one inch, which is 96 CSS pixels.
    auto Doc = ReadRtfText("{\\rtf1 x{\\pict\\pngblip\\picw1\\pich1\\picwgoal1440\\pichgoal1440 " + Png + "}\\par}");
    ASSERT_EQ(Doc->Shapes.size(), 1u);
    ASSERT_TRUE(test::WriteHtmlToFile(*Doc, Folder.File("page.html")));
    const std::string Html = test::ReadFile(Folder.File("page.html"));
    EXPECT_TRUE(Has(Html, "<img border=\"0\" src=\"page_files/image1.png\" width=\"96\" height=\"96\">")) << Html;
    EXPECT_TRUE(std::filesystem::exists(Folder.File("page_files/image1.png")));

    // Characters of a symbol font become glyph pictures, one per character and format.
    auto Symbols = ReadRtfText("{\\rtf1{\\fonttbl{\\f0 Times New Roman;}{\\f1\\fcharset2 Symbol;}}\\f1 aba\\f0  x\\par}");
    ASSERT_TRUE(test::WriteHtmlToFile(*Symbols, Folder.File("sym.html")));
    const std::string S = test::ReadFile(Folder.File("sym.html"));
    std::vector<std::string> Sources;
    for (size_t At = S.find("src=\"sym_files/symbol"); At != std::string::npos; At = S.find("src=\"sym_files/symbol", At + 1))
        Sources.push_back(S.substr(At, S.find('"', At + 5) - At));
    // The text "aba" refers to three pictures, but both letters "a" share one file, so the folder
    // holds two. The x in the other font stays text.
    ASSERT_EQ(Sources.size(), 3u) << S;
    EXPECT_EQ(Sources[0], Sources[2]);
    EXPECT_NE(Sources[0], Sources[1]);
    int Files = 0;
    for (const auto& E : std::filesystem::directory_iterator(Folder.File("sym_files"))) (void)E, ++Files;
    EXPECT_EQ(Files, 2);
}

TEST(HtmlWriter, PagesComeBackThroughTheImporter) {
    auto Doc = ReadRtfText("{\\rtf1 Plain {\\b bold} {\\i italic} caf\\'e9\\par"
                           "\\pard\\qc Second & <third>\\par"
                           "\\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row\\pard end\\par}");
    const std::string Html = WriteHtmlToMemory(*Doc);
    auto Back = test::ReadHtmlText(Html);
    EXPECT_EQ(MainText(*Back), MainText(*Doc)) << Html;
    // In "Plain bold italic" the bold word starts at offset 6 and the italic one at 11.
    EXPECT_EQ(test::CharFormatOf(*Back, 0, 6)[csBold], 1);
    EXPECT_EQ(test::CharFormatOf(*Back, 0, 11)[csItalic], 1);
    EXPECT_EQ(GetParFormatField(Back->Pars[1]->ParFormat, paAlignment), 1);
    EXPECT_EQ(Back->TableRows.size(), 1u);
}

} // namespace
} // namespace qv
