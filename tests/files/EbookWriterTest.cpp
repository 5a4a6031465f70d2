// Exporting e-books: documents built from RTF text are written as EPUB books and
// the members are checked: the ZIP layout, the package document, the navigation,
// the style sheet classes, chapter splitting and the XHTML of the chapters.
#include "document/Doc.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"
#include "foundation/Zip.h"
#include "foundation/Files.h"
#include "platform/FontFiles.h"
#include "formats/Ebook.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace qv {
namespace QV_FILE_NS {

using test::Has;

// Each test builds a document from an RTF string, exports it with SaveDocAsEbook to an EPUB in a
// scratch folder, and reads the archive back into a TBook for text checks on its members. TBook
// keeps the archive order apart from the contents, and its lookup goes through std::map, so asking
// for an absent member adds an empty one; presence has to be tested with Members.count before such
// a lookup. The fixture swaps the global export options for defaults around each test, so a test
// may change them before it exports. Tests of the date rules and the metadata block call those
// functions directly and write no book.
struct TBook {
    bool Ok = false;
    std::string Error;
    std::vector<std::string> Names;   // in archive order
    std::map<std::string, std::string> Members;
    const std::string& operator[](const std::string& Name) { return Members[Name]; }
};

// Keeps the e-book options of a test apart from the others.
class EbookWriter : public testing::Test {
protected:
    // Copied when the fixture object is constructed, which googletest does before SetUp, so this
    // holds the options as they were before the defaults replace them.
    TLoadSaveOptions Saved = Options.LoadSave;
    void SetUp() override {
        // A fixed GUID makes the generated identifier predictable: a book without an identifier of
        // its own gets "QDX-" followed by this value, which tests compare literally.
        EbookFixedGuid = "00000000-1111-2222-3333-444444444444";
        Options.LoadSave = TLoadSaveOptions{};
    }
    // googletest runs this after a failed ASSERT in the test body too, so neither changed options
    // nor the fixed GUID reach the next test.
    void TearDown() override {
        Options.LoadSave = Saved;
        EbookFixedGuid.clear();
    }
    test::TScratchFolder Folder;

    // Writes Doc to the scratch folder and reads the archive back. On failure only Ok and Error
    // are meaningful and the members stay empty, so callers assert Ok before looking at any
    // member. Each call uses the same file name; an earlier TBook is unaffected by a later export
    // because it holds copies of the contents.
    TBook Export(TDoc& Doc, const TSaveDocAsEbook_Options& O) {
        TBook B;
        const std::string File = Folder.File("book.epub");
        B.Ok = SaveDocAsEbook(Doc, File, O, &B.Error);
        if (!B.Ok) return B;
        TUnpackedZip Zip(File, "");
        // Names keeps one entry for each archive member, while Members would keep only the last of
        // two members with the same name.
        for (int I = 0; I < Zip.Count(); ++I) {
            B.Names.push_back(Zip.Names(I));
            B.Members[Zip.Names(I)] = Zip.ReadMember(I);
        }
        return B;
    }
    // Reads Body inside the common RTF frame and exports the result. The document is not handed
    // back, so a test that also has to inspect the document reads it itself and calls Export.
    TBook ExportRtf(const std::string& Body, const TSaveDocAsEbook_Options& O = Titled()) {
        bool Read = false;
        auto Doc = test::ReadRtfText(Rtf(Body), {}, &Read);
        EXPECT_TRUE(Read);
        return Export(*Doc, O);
    }
    // Only the title is filled in, so a test using this alone also shows what the export does with
    // empty metadata, such as the author becoming "Anonymous".
    static TSaveDocAsEbook_Options Titled() {
        TSaveDocAsEbook_Options O;
        O.Title = u"My Book";
        return O;
    }
    // A document with heading styles 1 and 2 and the given body.
    static std::string Rtf(const std::string& Body) {
        // Body is inserted at the top level of the RTF, right behind the style sheet, so it may
        // start with groups of its own, such as list tables or a further style sheet. Tests refer
        // to the entries by number: \f1 is Arial, \f2 is Symbol, \s1 and \s2 are the headings. \fs
        // counts half points, so heading 1 is 16 pt.
        return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}"
               "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32 heading 1;}{\\s2\\b\\fs28 heading 2;}}" +
               Body + "}";
    }
};

// Counts the places where Part starts in Text. The search moves on by one character, so
// overlapping matches count as well: "aa" is found twice in "aaa".
int Count(const std::string& Text, const std::string& Part) {
    int N = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++N;
    return N;
}

TEST_F(EbookWriter, ShortPlainDocumentIsOneChapterTitledWithTheBook) {
    TBook B = ExportRtf("\\pard Hello world.\\par\\pard Second paragraph.\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    // "mimetype" first, stored, holding exactly the media type.
    const std::string Raw = test::ReadFile(Folder.File("book.epub"));
    // A ZIP local file header has 30 fixed bytes, followed by the member name (8 bytes for
    // "mimetype") and then the data (20 bytes), which makes 58. The size is asserted first because
    // substr throws when it starts beyond the end.
    ASSERT_GT(Raw.size(), 58u);
    // Finding the name at offset 30 proves that this member comes first in the archive.
    EXPECT_EQ(Raw.substr(30, 8), "mimetype");
    // Offset 8 of the local header holds the low byte of the compression method, where 0 means
    // stored.
    EXPECT_EQ(Raw[8], 0);   // stored
    // The data starts at 38 only if the header has no extra field between name and data. EPUB
    // requires this so that the media type can be recognised at a fixed position.
    EXPECT_EQ(Raw.substr(38, 20), "application/epub+zip");
    EXPECT_EQ(B["mimetype"], "application/epub+zip");
    EXPECT_EQ(B["META-INF/container.xml"],
              "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
              "<rootfiles><rootfile full-path=\"Ops/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
              "</container>");
    // References into the book stay valid while further members are looked up, because inserting
    // into a std::map does not move its elements.
    const std::string& Ncx = B["Ops/toc.ncx"];
    EXPECT_EQ(Count(Ncx, "<navPoint "), 1);
    EXPECT_TRUE(Has(Ncx, "<text>My Book</text></navLabel>\r\n<content src=\"001.html\"/>"));
    EXPECT_TRUE(Has(Ncx, "<meta name=\"dtb:uid\" content=\"QDX-00000000-1111-2222-3333-444444444444\"/>"));
    const std::string& Opf = B["Ops/content.opf"];
    EXPECT_TRUE(Has(Opf, "<dc:identifier id=\"BookId\">QDX-00000000-1111-2222-3333-444444444444</dc:identifier>"));
    EXPECT_TRUE(Has(Opf, "<dc:creator opf:file-as=\"Anonymous\" opf:role=\"aut\">Anonymous</dc:creator>"));
    EXPECT_TRUE(Has(Opf, "<item id=\"id001\" href=\"001.html\" media-type=\"application/xhtml+xml\"/>"));
    EXPECT_TRUE(Has(Opf, "<itemref idref=\"id001\"/>"));
    EXPECT_FALSE(Has(Opf, "<guide>"));   // neither cover nor table of contents
    // Counted instead of looked up, since a lookup would itself create the member.
    EXPECT_EQ(B.Members.count("Ops/002.html"), 0u);
    const std::string& Chapter = B["Ops/001.html"];
    EXPECT_TRUE(Has(Chapter, "<title>My Book</title>"));
    EXPECT_TRUE(Has(Chapter, "<p class=\"p0\">Hello world.</p>"));
    // One format everywhere: the element rule and no character classes.
    const std::string& Css = B["Ops/style.css"];
    EXPECT_TRUE(Has(Css, "a{text-decoration:inherit;color:inherit}\r\np{"));
    EXPECT_FALSE(Has(Css, ".t"));
    EXPECT_FALSE(Has(Chapter, "<span"));
}

TEST_F(EbookWriter, MetadataAndAuthorFileAs) {
    TSaveDocAsEbook_Options O = Titled();
    O.Author = u"Martin Luther King Jr.";
    O.Identifier = u"ISBN \u00e9\u4e2d";   // written as typed, in UTF-8
    O.Date = u"2012-07";
    O.Price = u"USD 2.99";
    O.Rights = u"a < b & c";
    TBook B = ExportRtf("\\pard Text.\\par", O);
    ASSERT_TRUE(B.Ok) << B.Error;
    const std::string& Opf = B["Ops/content.opf"];
    // The last word moves to the front, but a suffix such as "Jr." is not taken for the surname:
    // "King" is moved and "Jr." stays at the end.
    EXPECT_TRUE(Has(Opf, "opf:file-as=\"King, Martin Luther Jr.\""));
    EXPECT_TRUE(Has(Opf, "<dc:date>2012-07</dc:date>"));
    EXPECT_TRUE(Has(Opf, "<dc:identifier id=\"BookId\">ISBN \xC3\xA9\xE4\xB8\xAD</dc:identifier>"));
    // The navigation carries the same identifier as the package document. One typed by the user
    // replaces the generated GUID form, without the "QDX-" prefix.
    EXPECT_TRUE(Has(B["Ops/toc.ncx"], "content=\"ISBN \xC3\xA9\xE4\xB8\xAD\""));
    EXPECT_TRUE(Has(Opf, "<meta name=\"price\" content=\"USD 2.99\"/>"));
    EXPECT_TRUE(Has(Opf, "<dc:rights>a &lt; b &amp; c</dc:rights>"));
    EXPECT_EQ(ebook::AuthorFileAs(u"John Ronald Tolkien"), u"Tolkien, John Ronald");
    // A surname can take more than its last word: "La" moves with "Fontaine", while "de" stays
    // behind with the first name. A single word, as in the next case, is returned without a comma.
    EXPECT_EQ(ebook::AuthorFileAs(u"Jean de La Fontaine"), u"La Fontaine, Jean de");
    EXPECT_EQ(ebook::AuthorFileAs(u"Plato"), u"Plato");
}

TEST_F(EbookWriter, HeadingsMakeChaptersAndNestedHeadingsShareAFile) {
    TBook B = ExportRtf("\\pard\\s1 First\\par\\pard Body one.\\par\\pard\\s1 Second\\par\\pard\\s2 Inner\\par"
                        "\\pard Body two.\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    const std::string& Ncx = B["Ops/toc.ncx"];
    // First, Second and Inner each get an entry although their text shares one file. Inner is the
    // third entry, hence the number in its target "ncx3" below.
    EXPECT_EQ(Count(Ncx, "<navPoint "), 3);
    EXPECT_TRUE(Has(Ncx, "<meta name=\"dtb:depth\" content=\"2\"/>"));
    // Small chapters are merged into one file; the heading of level 2 is a
    // "#ncx" target in it.
    EXPECT_TRUE(Has(Ncx, "<text>Inner</text></navLabel>\r\n<content src=\"001.html#ncx3\"/>"));
    EXPECT_TRUE(Has(B["Ops/001.html"], "<a id=\"ncx3\"></a>Inner</h2>"));
    // A heading whose base is bold gets no font-weight in its element rule.
    EXPECT_FALSE(Has(B["Ops/style.css"], "h1{font-weight"));
}

TEST_F(EbookWriter, HeadingsBelowLevelSixAreH6Elements) {
    // The body brings a second style sheet group to define heading 7, which the common RTF frame
    // lacks.
    TBook B = ExportRtf("{\\stylesheet{\\s7\\i heading 7;}}\\pard\\s1 Top\\par\\pard\\s7 Deep\\par\\pard Text.\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    EXPECT_TRUE(Has(B["Ops/001.html"], "<h6 class=\"h70\">")) << B["Ops/001.html"];
    EXPECT_FALSE(Has(B["Ops/001.html"], "<h7"));
    // HTML has no h7 element, so the look of such a heading has to be attached to a class; an "h7"
    // element rule would match nothing.
    EXPECT_TRUE(Has(B["Ops/style.css"], "\r\n.h70{")) << B["Ops/style.css"];
    EXPECT_FALSE(Has(B["Ops/style.css"], "\nh7{"));
}

TEST_F(EbookWriter, SizeCutWithEbook300KB) {
    std::string Body;
    const std::string Sentence(400, 'x');
    // 1300 paragraphs of 400 characters are 520,000 bytes before any markup, so with no file above
    // 250,000 at least three files are needed.
    for (int I = 0; I < 1300; ++I) Body += "\\pard " + Sentence + "\\par";
    TBook B = ExportRtf(Body);
    ASSERT_TRUE(B.Ok) << B.Error;
    // Asserted before the loop, because without a second file the size checks below would say
    // nothing about cutting.
    ASSERT_TRUE(B.Members.count("Ops/002.html"));
    // The length test before the comparison keeps Name.size() - 5 from wrapping around on names
    // shorter than the extension.
    for (const auto& [Name, Text] : B.Members)
        if (Name.size() > 5 && Name.compare(Name.size() - 5, 5, ".html") == 0) EXPECT_LE(Text.size(), 250000u) << Name;
    // Only the first file, named by the title-page rule, is in the navigation.
    const std::string& Ncx = B["Ops/toc.ncx"];
    EXPECT_EQ(Count(Ncx, "<navPoint "), 1);
    EXPECT_TRUE(Has(Ncx, "<text>Title page</text>"));

    // With the option off, the same text has to stay in one file, which shows that the cut above
    // comes from the option and not from the amount of text alone.
    Options.LoadSave.Ebook300KB = 0;
    TBook One = ExportRtf(Body);
    ASSERT_TRUE(One.Ok);
    EXPECT_EQ(One.Members.count("Ops/002.html"), 0u);
}

TEST_F(EbookWriter, DocumentStartingWithAPageBreakGetsATitlePage) {
    // The break is the very first content. In the plain short book the only navigation entry
    // carries the book title; here the text ahead of the first heading is listed as "Title page"
    // instead.
    TBook B = ExportRtf("\\pard\\page\\par\\pard Text after the break.\\par\\pard\\s1 Chapter\\par\\pard More.\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    EXPECT_TRUE(Has(B["Ops/toc.ncx"], "<text>Title page</text>"));
}

TEST_F(EbookWriter, TextIsEscapedAndBlanksKept) {
    // RTF takes one blank after \line as the end of the control word, so of the three blanks
    // written there two belong to the text. Between words only the first of two blanks becomes a
    // no-break space, which still lets the line wrap at the second; at the start of a line both
    // become no-break spaces, since HTML would drop ordinary ones. The final \pard\par makes an
    // empty paragraph.
    TBook B = ExportRtf("\\pard a<b & c \"q\"  two\\line   lead\\par\\pard\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    const std::string& C = B["Ops/001.html"];
    EXPECT_TRUE(Has(C, "a&lt;b &amp; c \"q\"\xC2\xA0 two<br/>\xC2\xA0\xC2\xA0lead")) << C;
    // An empty paragraph is given a no-break space, because a "p" element without content would
    // collapse to no height.
    EXPECT_TRUE(Has(C, "<p class=\"p0\">&nbsp;</p>"));
}

TEST_F(EbookWriter, CharacterClassesAndSmallCaps) {
    // The long plain run makes the plain format the most frequent one. That format goes into the
    // element rule and needs no class, so only the differing runs are expected in spans.
    TBook B = ExportRtf("\\pard Plain text that is the most frequent format here. {\\ul under} {\\scaps Hello}\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    const std::string& Css = B["Ops/style.css"];
    EXPECT_TRUE(Has(Css, "text-decoration:underline")) << Css;
    const std::string& C = B["Ops/001.html"];
    EXPECT_TRUE(Has(C, ">under</span>"));
    // Small capitals: H at full size, ELLO at 80 %.
    EXPECT_TRUE(Has(C, "ELLO</span>")) << C;
    // Either form is right for the capital: it may stand in a span of its own, or, having the same
    // format as the paragraph, directly in the text ahead of the span with "ELLO".
    EXPECT_TRUE(Has(C, "H</span>") || Has(C, " H<span")) << C;
}

TEST_F(EbookWriter, LinksOnlyForWebAndMailAddresses) {
    EXPECT_EQ(ebook::LinkHref(u"www.example.com", u""), u"http://www.example.com");
    EXPECT_EQ(ebook::LinkHref(u"https://example.com/a", u"b"), u"https://example.com/a#b");
    EXPECT_EQ(ebook::LinkHref(u"someone@example.com", u""), u"mailto:someone@example.com");
    EXPECT_EQ(ebook::LinkHref(u"mailto:x@y.z", u""), u"mailto:x@y.z");
    EXPECT_EQ(ebook::LinkHref(u"ftp://example.com", u""), u"");
    // This target contains an "@", so looking for that character alone would turn it into a mail
    // link; the script scheme has to rule it out.
    EXPECT_EQ(ebook::LinkHref(u"javascript:alert(1)//@x", u""), u"");
    EXPECT_EQ(ebook::LinkHref(u"file:///etc/passwd", u""), u"");
    TBook B = ExportRtf("\\pard {\\field{\\*\\fldinst HYPERLINK \"www.example.com\"}{\\fldrslt web}} and "
                        "{\\field{\\*\\fldinst HYPERLINK \"ftp://files.example.com\"}{\\fldrslt ftp}}\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    const std::string& C = B["Ops/001.html"];
    EXPECT_TRUE(Has(C, "<a href=\"http://www.example.com\">web</a>")) << C;
    // The refused address must not show up anywhere in the chapter, neither as a link target nor
    // as text.
    EXPECT_FALSE(Has(C, "ftp://"));
}

TEST_F(EbookWriter, MarkupCharacterInTextIsDropped) {
    TBook B = ExportRtf("\\pard a\\u1 ?b\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    EXPECT_TRUE(Has(B["Ops/001.html"], ">ab</p>"));
}

TEST_F(EbookWriter, FootnotesGoToANotesChapterWithLinksBothWays) {
    Options.LoadSave.Flags |= 0x1000;
    TBook B = ExportRtf("\\pard Text{\\super\\chftn{\\footnote\\pard{\\super\\chftn} The note.}} more.\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    ASSERT_TRUE(B.Members.count("Ops/notes.html"));
    const std::string& Main = B["Ops/001.html"];
    const std::string& Notes = B["Ops/notes.html"];
    // The check stops after "#a", leaving the rest of the anchor name open. The link back from the
    // notes is checked in the same way.
    EXPECT_TRUE(Has(Main, "<a href=\"notes.html#a")) << Main;
    EXPECT_TRUE(Has(Main, "{1}")) << Main;
    EXPECT_TRUE(Has(Notes, "<a href=\"001.html#a")) << Notes;
    // The notes file has to be listed in the spine as well, since a reading system pages through
    // the spine items.
    EXPECT_TRUE(Has(B["Ops/content.opf"], "<itemref idref=\"idnotes\"/>"));
}

TEST_F(EbookWriter, TablesGetCellClassesAndFillers) {
    // The cell edges are at 2000 and 4000 twips in the first row and at 3000 in the second.
    // Together they divide the table into columns ending at 2000, 3000 and 4000, so B covers two
    // of them, C covers the first two, and the second row ends 1000 twips short of the first.
    TBook B = ExportRtf("\\pard\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row"
                        "\\trowd\\cellx3000\\pard\\intbl C\\cell\\row\\pard After.\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    const std::string& C = B["Ops/001.html"];
    EXPECT_TRUE(Has(C, "<table style=\"border-spacing:0;border-collapse:collapse\">"));
    EXPECT_TRUE(Has(C, "colspan=\"")) << C;
    EXPECT_TRUE(Has(B["Ops/style.css"], ".td0{border:none}"));
    EXPECT_TRUE(Has(C, "<tr style=\"height:0;border:none\">"));
}

const char* const EwPng =
    "89504e470d0a1a0a0000000d4948445200000004000000040802000000269309290000001049444154789c63f8cfc000470cc47100ae930ff1d"
    "05f239e0000000049454e44ae426082";

TEST_F(EbookWriter, CoverPictureMakesACoverPageAndAGuide) {
    // The blank after \pichgoal5000 is needed: it ends the control word. Without it the leading
    // digits of the picture data would be read as part of the number 5000.
    TBook B = ExportRtf(std::string("\\pard{\\pict\\pngblip\\picw4\\pich4\\picwgoal4000\\pichgoal5000 ") + EwPng +
                        "}\\par\\pard Text after the cover.\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    const std::string& Opf = B["Ops/content.opf"];
    EXPECT_TRUE(Has(Opf, "<meta name=\"cover\" content=\"cover\"/>"));
    EXPECT_TRUE(Has(Opf, "<item id=\"coverstyle\" href=\"cover.css\" media-type=\"text/css\"/>"));
    // The cover page is in the spine but marked as not linear, so normal reading starts with the
    // text in the second file.
    EXPECT_TRUE(Has(Opf, "<itemref idref=\"id001\" linear=\"no\"/>"));
    EXPECT_TRUE(Has(Opf, "<reference type=\"cover\" title=\"Cover\" href=\"001.html\"/>"));
    // The cover is always a JPEG: this PNG is converted.
    EXPECT_TRUE(Has(Opf, "<item id=\"cover\" href=\"images/cover.jpg\" media-type=\"image/jpeg\"/>"));
    // A JPEG file starts with these three bytes, so this checks the converted data itself and not
    // just the name and media type in the package.
    EXPECT_EQ(B["Ops/images/cover.jpg"].substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(B["Ops/cover.css"], "body{margin:0}\r\n.p0{text-indent:0;margin:0;text-align:center}\r\n");
    EXPECT_TRUE(Has(B["Ops/001.html"], "href=\"cover.css\""));
    EXPECT_TRUE(Has(B["Ops/002.html"], "Text after the cover."));
}

// Page breaks and full-page pictures inside paragraphs are put in paragraphs of
// their own for the export, so chapters are cut at them; the document is left
// exactly as it was, with nothing to undo or redo, in a window or not.
TEST_F(EbookWriter, PreparationCutsAtBreaksAndFullPagePicturesAndLeavesTheDocumentAsItWas) {
    // As with the cover picture, the trailing blank separates the last control word from the hex
    // digits. The string is used twice below: once within a paragraph and once in a paragraph of
    // its own after the struck heading.
    const std::string Picture =
        std::string("{\\pict\\pngblip\\zoomtofitpage\\picw4\\pich4\\picwgoal4000\\pichgoal5000 ") + EwPng + "}";
    const std::string Body = "\\pard Before the break.\\page After the break.\\par"
                             "\\pard Look: " + Picture + " and more.\\par"
                             "\\pard Rule: {\\pict{\\*\\picprop{\\sp{\\sn fHorizRule}{\\sv 1}}}\\picwgoal2000\\pichgoal30}"
                             " after the rule.\\par"
                             "\\pard\\s1{\\strike Hidden title}\\par"
                             "\\pard " + Picture + "\\par"
                             "\\pard\\s1 Last\\par\\pard End.\\par";
    for (const bool InWindow : {false, true}) {
        bool Read = false;
        auto Doc = test::ReadRtfText(Rtf(Body), {}, &Read);
        ASSERT_TRUE(Read);
        if (InWindow) Doc->SetSwitch(dsHasWindow, true);
        // Laid out first, as a document on screen is: the written pictures' fitted
        // scale comes from the layout.
        Doc->PaginateAll();
        // Taken after the layout and just before the export, so that a difference found later can
        // only come from the export.
        const std::string Before = test::WriteToMemory(*Doc);
        const int32_t Pars = Doc->ParCount();
        // The length of the list and the position in it are both kept: a step added by the
        // preparation and then undone would bring the index back but leave the list longer.
        const size_t Steps = Doc->UndoList.size();
        const int32_t Index = Doc->UndoIndex;
        const uint8_t View = Doc->ViewMode;
        TBook B = Export(*Doc, Titled());
        ASSERT_TRUE(B.Ok) << B.Error;
        // Paragraphs: "Before the break." | break "After the break." | "Look: " |
        // picture | " and more." | "Rule: " | rule | " after the rule." | struck
        // heading | picture | "Last" | "End.".
        const std::string& First = B["Ops/001.html"];
        EXPECT_TRUE(Has(First, "Before the break.")) << First;
        EXPECT_FALSE(Has(First, "After the break."));
        EXPECT_TRUE(Has(B["Ops/002.html"], "After the break.")) << B["Ops/002.html"];
        EXPECT_TRUE(Has(B["Ops/002.html"], "Look:"));
        EXPECT_FALSE(Has(B["Ops/002.html"], "<img"));
        EXPECT_TRUE(Has(B["Ops/003.html"], "<img")) << B["Ops/003.html"];
        // The words behind the picture must not stay in its file, which proves that the paragraph
        // was cut on both sides of the picture.
        EXPECT_FALSE(Has(B["Ops/003.html"], "more."));
        EXPECT_TRUE(Has(B["Ops/004.html"], "and more.")) << B["Ops/004.html"];
        // A rule inside a paragraph stands alone (it is written only so).
        EXPECT_TRUE(Has(B["Ops/004.html"], "<hr class=\"hr")) << B["Ops/004.html"];
        EXPECT_TRUE(Has(B["Ops/004.html"], "after the rule."));
        // The struck-through heading titles the picture chapter that follows it
        // and is not shown.
        const std::string& Hidden = B["Ops/005.html"];
        EXPECT_TRUE(Has(Hidden, "<img")) << Hidden;
        EXPECT_FALSE(Has(Hidden, "<h1")) << Hidden;
        EXPECT_TRUE(Has(B["Ops/toc.ncx"], "<text>Hidden title</text></navLabel>\r\n<content src=\"005.html\"/>"))
            << B["Ops/toc.ncx"];
        EXPECT_TRUE(Has(B["Ops/006.html"], "End."));
        // The document as it was.
        EXPECT_EQ(test::WriteToMemory(*Doc), Before) << InWindow;
        EXPECT_EQ(Doc->ParCount(), Pars);
        EXPECT_EQ(Doc->UndoList.size(), Steps) << "nothing left to redo";
        EXPECT_EQ(Doc->UndoIndex, Index);
        if (InWindow) EXPECT_EQ(Doc->ViewMode, View) << "a window gets its view back";
    }
}

// The dialog shows the first large picture as the chosen cover wherever it
// stands; the book gets that picture as its cover page, and the words around it
// stay in the text.
TEST_F(EbookWriter, TheCoverTheDialogShowsIsTheBooksCover) {
    bool Read = false;
    // The picture stands in the middle of the third paragraph, with words on both sides, so making
    // it the cover means taking it out of running text.
    auto Doc = test::ReadRtfText(Rtf(std::string("\\pard Opening words.\\par\\pard Second.\\par\\pard Before ") +
                                     "{\\pict\\pngblip\\picw4\\pich4\\picwgoal4000\\pichgoal5000 " + EwPng +
                                     "} after.\\par\\pard Closing words.\\par"),
                                 {}, &Read);
    ASSERT_TRUE(Read);
    const std::vector<TAvailableCover> Covers = ListAvailableCovers(*Doc);
    ASSERT_EQ(Covers.size(), 1u);
    EXPECT_TRUE(Covers[0].Chosen);
    // Paragraphs count from 0: "Opening words." is 0, "Second." is 1 and the paragraph with the
    // picture is 2.
    EXPECT_EQ(Covers[0].Par, 2);
    const std::string Before = test::MainText(*Doc);
    TBook B = Export(*Doc, Titled());
    ASSERT_TRUE(B.Ok) << B.Error;
    const std::string& Opf = B["Ops/content.opf"];
    EXPECT_TRUE(Has(Opf, "<meta name=\"cover\" content=\"cover\"/>")) << Opf;
    EXPECT_TRUE(Has(Opf, "<item id=\"cover\" href=\"images/cover.jpg\" media-type=\"image/jpeg\"/>")) << Opf;
    EXPECT_TRUE(Has(Opf, "<reference type=\"cover\" title=\"Cover\"")) << Opf;
    // The chapters are joined because the test does not care which file the words land in, only
    // that none are lost.
    std::string Text;
    for (const auto& [Name, Member] : B.Members)
        if (Name.size() > 5 && Name.compare(Name.size() - 5, 5, ".html") == 0) Text += Member;
    for (const char* Words : {"Opening words.", "Before", "after.", "Closing words."}) EXPECT_TRUE(Has(Text, Words)) << Words;
    // The document is left as it was.
    EXPECT_EQ(test::MainText(*Doc), Before);

    // An empty "_ebook_cover" bookmark ("(None)" in the dialog) means no cover.
    auto None = test::ReadRtfText(Rtf(std::string("\\pard {\\*\\bkmkstart _ebook_cover}{\\*\\bkmkend _ebook_cover}Text ") +
                                      "{\\pict\\pngblip\\picw4\\pich4\\picwgoal4000\\pichgoal5000 " + EwPng + "}\\par"),
                                  {}, &Read);
    ASSERT_TRUE(Read);
    TBook NoCover = Export(*None, Titled());
    ASSERT_TRUE(NoCover.Ok) << NoCover.Error;
    EXPECT_FALSE(Has(NoCover["Ops/content.opf"], "name=\"cover\""));
}

// Every file the program writes names it with its one version number.
TEST_F(EbookWriter, TheBooksGeneratorIsTheProgramsVersion) {
    TBook B = ExportRtf("\\pard Text.\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    // Compared with ProgramVersion itself, so a new version number needs no change here. The test
    // against stored files pins a version of its own instead.
    EXPECT_TRUE(Has(B["Ops/001.html"], std::string("content=\"Quenvale Word Processor ") + ProgramVersion + "\"")) << B["Ops/001.html"];
}

TEST_F(EbookWriter, ABookOfOnlyACoverKeepsItInTheReadingOrder) {
    TBook B = ExportRtf(std::string("\\pard{\\pict\\pngblip\\picw4\\pich4\\picwgoal4000\\pichgoal5000 ") + EwPng + "}\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    // The match includes the closing "/>" right behind the idref, so it fails if linear="no" is
    // written. With the cover as the only page, that attribute would leave nothing in the linear
    // reading order.
    EXPECT_TRUE(Has(B["Ops/content.opf"], "<itemref idref=\"id001\"/>"));
}

TEST_F(EbookWriter, NoGuideWithoutCoverOrContentsEvenWithAStartBookmark) {
    TBook B = ExportRtf("\\pard {\\*\\bkmkstart start}Begin{\\*\\bkmkend start} here.\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    EXPECT_FALSE(Has(B["Ops/content.opf"], "<guide>"));
}

TEST_F(EbookWriter, LongNotesAreCutIntoNotesChapters) {
    std::string Body = "\\pard Text";
    // 700 notes of 400 characters are 280,000 bytes before markup, more than the 250,000 that the
    // size test allows for one file, so the notes need at least two.
    for (int I = 0; I < 700; ++I) Body += "{\\super\\chftn{\\footnote\\pard{\\super\\chftn} " + std::string(400, 'n') + "}}";
    TBook B = ExportRtf(Body + "\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    EXPECT_TRUE(B.Members.count("Ops/notes.html"));
    // The first notes file has no number and the second is numbered 2.
    EXPECT_TRUE(B.Members.count("Ops/notes2.html"));
    EXPECT_TRUE(Has(B["Ops/content.opf"], "<itemref idref=\"idnotes2\"/>"));
}

TEST_F(EbookWriter, UnwritableTargetFailsAndLeavesNothing) {
    bool Read = false;
    auto Doc = test::ReadRtfText(Rtf("\\pard Text.\\par"), {}, &Read);
    ASSERT_TRUE(Read);
    // Neither of the two folders is created first, so the archive cannot be opened for writing.
    const std::string Target = Folder.File("missing/folder/book.epub");
    std::string Error;
    EXPECT_FALSE(SaveDocAsEbook(*Doc, Target, Titled(), &Error));
    EXPECT_TRUE(Has(Error, "Error writing file"));
    EXPECT_FALSE(std::filesystem::exists(Target));
}

TEST_F(EbookWriter, LengthsInEm) {
    // The second argument is the font size in half points, and one em is ten times that in twips:
    // 22 half points are 11 pt or 220 twips. So 110 twips give 110 / 220 = .5em and -55 give
    // -.25em. The zero before the point is left out, and a zero length has no unit.
    EXPECT_EQ(ebook::TwipsToEm(0, 22), "0");
    EXPECT_EQ(ebook::TwipsToEm(110, 22), ".5em");
    EXPECT_EQ(ebook::TwipsToEm(-55, 22), "-.25em");
    EXPECT_EQ(ebook::TwipsToEm(330, 22), "1.5em");
    EXPECT_EQ(ebook::TwipsToEm(220, 22), "1em");
}

// List tables: 1 a numbered list ("1." and a tab, hanging indent), 2 a list of
// two Symbol-font bullet levels, 3 a numbered list whose numbers are written
// "(1)", which no "ol" element can show.
const char* const EwLists =
    "{\\*\\listtable"
    "{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
    "\\fi-360\\li720}\\listid1}"
    "{\\list\\listtemplateid2{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\'b7;}{\\levelnumbers;}\\f2"
    "\\fi-360\\li720}{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\'a7;}{\\levelnumbers;}\\f2"
    "\\fi-360\\li1440}\\listid2}"
    "{\\list\\listtemplateid3{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'03(\\'00);}{\\levelnumbers\\'02;}"
    "\\fi-360\\li720}\\listid3}}"
    "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}"
    "{\\listoverride\\listid3\\ls3}}";

TEST_F(EbookWriter, NumberedAndBulletListsBecomeHtmlLists) {
    // \ls picks a list through the override table and \ilvl a level counted from 0, so \ilvl1 is
    // the second bullet level of list 2. The paragraphs have the same hanging indent as their list
    // level, which matters because a list without one stays text.
    TBook B = ExportRtf(std::string(EwLists) +
                        "\\pard\\ls1\\fi-360\\li720 First\\par\\pard\\ls1\\fi-360\\li720 Second\\par"
                        "\\pard Between.\\par"
                        "\\pard\\ls2\\fi-360\\li720 Outer\\par\\pard\\ls2\\ilvl1\\fi-360\\li1440 Inner\\par"
                        "\\pard\\ls2\\fi-360\\li720 Outer again\\par\\pard After.\\par");
    ASSERT_TRUE(B.Ok) << B.Error;
    const std::string& C = B["Ops/001.html"];
    // The numbers are the list element's: no number text in the items.
    EXPECT_TRUE(Has(C, "<ol>\r\n<li class=\"li0\">First</li>\r\n<li class=\"li0\">Second</li>\r\n</ol>\r\n"
                       "<p class=\"p1\">Between.</p>")) << C;
    // A deeper level opens inside an item of its own and closes with it.
    EXPECT_TRUE(Has(C, "<ul>\r\n<li class=\"li1\">Outer</li>\r\n<li class=\"linone\">\r\n<ul>\r\n"
                       "<li class=\"li2\">Inner</li>\r\n</ul>\r\n</li>\r\n<li class=\"li1\">Outer again</li>\r\n</ul>\r\n"
                       "<p class=\"p1\">After.</p>")) << C;
    EXPECT_FALSE(Has(C, "First</p>"));
    const std::string& Css = B["Ops/style.css"];
    EXPECT_TRUE(Has(Css, "\r\nol,ul{margin:0}\r\nli{")) << Css;
    EXPECT_TRUE(Has(Css, "\r\n.linone{list-style-type:none}\r\n.p0{")) << Css;
    // Classes go by format and not by item: First and Second share li0, while Outer and Outer
    // again share li1 although Inner stands between them.
    EXPECT_TRUE(Has(Css, ".li0{list-style-type:decimal;margin-left:")) << Css;
    EXPECT_TRUE(Has(Css, ".li1{list-style-type:disc;")) << Css;
    EXPECT_TRUE(Has(Css, ".li2{list-style-type:circle;")) << Css;
    // "li" repeats the paragraph rule.
    const size_t P = Css.find("\r\np{"), L = Css.find("\r\nli{");
    // Both positions must be found before they are used, since adding to npos would wrap around to
    // the start of the style sheet.
    ASSERT_NE(P, std::string::npos);
    ASSERT_NE(L, std::string::npos);
    // P + 3 and L + 4 skip the line break and the element name, so each piece runs from the
    // opening brace up to the closing one and only the declarations are compared.
    EXPECT_EQ(Css.substr(P + 3, Css.find('}', P) - P - 3), Css.substr(L + 4, Css.find('}', L) - L - 4));

    // Every list written as text when the option asks for it.
    Options.LoadSave.EbookForceManualLists = 1;
    TBook M = ExportRtf(std::string(EwLists) + "\\pard\\ls1\\fi-360\\li720 First\\par\\pard\\ls1\\fi-360\\li720 Second\\par");
    ASSERT_TRUE(M.Ok) << M.Error;
    EXPECT_FALSE(Has(M["Ops/001.html"], "<ol>"));
    EXPECT_FALSE(Has(M["Ops/style.css"], "ol,ul"));
    EXPECT_TRUE(Has(M["Ops/001.html"], "2. Second</p>")) << M["Ops/001.html"];
}

// The package, navigation, style sheet and chapter of a small book with lists,
// a heading and a footnote, against stored files (the identifier's GUID, the
// date and the program version fixed). QV_EBOOK_GOLDEN_OUT=folder writes the
// files this build makes there, to renew the stored ones after a wanted change.
TEST_F(EbookWriter, SmallBookMatchesTheStoredFiles) {
    // The generator version is a global outside the options that the fixture restores, so this
    // test has to put it back itself.
    const std::string SavedVersion = EbookGeneratorVersion;
    EbookGeneratorVersion = "9.8.7.6";
    TSaveDocAsEbook_Options O = Titled();
    O.Author = u"Ann Author";
    O.Date = u"2012-07-31";
    TBook B = ExportRtf(std::string(EwLists) +
                        "\\pard\\s1 Steps\\par\\pard\\ls1\\fi-360\\li720 First\\par\\pard\\ls1\\fi-360\\li720 Second"
                        "{\\super\\chftn{\\footnote\\pard{\\super\\chftn} A note.}}\\par"
                        "\\pard\\ls2\\fi-360\\li720 Bullet\\par\\pard {\\b Bold} and {\\i italic}.\\par",
                        O);
    // Restored before the first ASSERT, which would leave the test on failure and let the changed
    // version reach later tests.
    EbookGeneratorVersion = SavedVersion;
    ASSERT_TRUE(B.Ok) << B.Error;
    const char* Out = std::getenv("QV_EBOOK_GOLDEN_OUT");
    for (const char* Name : {"content.opf", "toc.ncx", "style.css", "001.html"}) {
        const std::string& Made = B[std::string("Ops/") + Name];
        // Written before the comparison, and EXPECT does not stop the loop, so a run that renews
        // the files writes all four even where they differ from the stored ones.
        if (Out) test::WriteFile(std::string(Out) + "/" + Name, Made);
        EXPECT_EQ(Made, test::ReadFile(test::DataPath(std::string("ebook/") + Name))) << Name;
    }
}

TEST_F(EbookWriter, ListsAnOlCannotShowStayText) {
    // Name is printed when a case fails. Shown is the end of the expected paragraph, with the
    // number as text and the closing tag, which also proves which element was used.
    struct TCase {
        const char* Name;
        std::string Body;
        const char* Shown;
    };
    // Each case breaks one condition for an HTML list. In the third, Two has to show 2 after an
    // ordinary paragraph, while a fresh "ol" would start again at 1, so One stays text as well.
    const TCase Cases[] = {
        {"number in brackets", "\\pard\\ls3\\fi-360\\li720 Item\\par", "(1) Item</p>"},
        {"no hanging indent", "\\pard\\ls1\\li720 Item\\par", "1. Item</p>"},
        {"continued after other text", "\\pard\\ls1\\fi-360\\li720 One\\par\\pard Text.\\par\\pard\\ls1\\fi-360\\li720 Two\\par",
         "2. Two</p>"},
        {"a heading", "\\pard\\s1\\ls1\\fi-360\\li720 Head\\par", "1. Head</h1>"},
        {"boxed item", "\\pard\\ls2\\fi-360\\li720\\brdrt\\brdrs\\brdrw15 Boxed\\par", "Boxed</p>"},
    };
    for (const TCase& K : Cases) {
        TBook B = ExportRtf(std::string(EwLists) + K.Body);
        ASSERT_TRUE(B.Ok) << B.Error;
        // The member is counted first, because the check of the shown text below looks up both
        // names and would add an empty second file where there is none.
        const std::string& C = B[B.Members.count("Ops/002.html") ? "Ops/002.html" : "Ops/001.html"];
        EXPECT_FALSE(Has(C, "<ol>") || Has(C, "<ul>")) << K.Name << "\n" << C;
        EXPECT_TRUE(Has(B["Ops/001.html"] + B["Ops/002.html"], K.Shown)) << K.Name << "\n" << C;
    }
}

// A font file with its OS/2 embedding permission (fsType) set to Flags.
std::string EwFontWithPermission(const std::string& Source, const std::string& Target, uint16_t Flags) {
    std::string Font = test::ReadFile(Source);
    // Font files store numbers with the high byte first. The casts matter because char may be
    // signed, and a byte from 0x80 up would otherwise turn negative and spoil the bits of the
    // other byte.
    auto U16 = [&](size_t At) { return size_t(uint8_t(Font[At]) << 8 | uint8_t(Font[At + 1])); };
    auto U32 = [&](size_t At) { return U16(At) << 16 | U16(At + 2); };
    // The number of tables is read from offset 4 next, so the 12-byte file header has to be
    // complete.
    if (Font.size() < 12) return {};
    // Behind the header come table records of 16 bytes each: tag, checksum, offset and length. The
    // size condition stops the walk at a record that is cut off, whatever the table count says.
    for (size_t T = 0, N = U16(4); T < N && 12 + T * 16 + 16 <= Font.size(); ++T) {
        const size_t Record = 12 + T * 16;
        if (Font.compare(Record, 4, "OS/2") != 0) continue;
        // The record holds the table's offset from the start of the file at its byte 8. The
        // permission field is also at byte 8, but of the table itself, hence the second 8.
        const size_t At = U32(Record + 8) + 8;
        if (At + 2 > Font.size()) return {};
        // Written back high byte first, so 0x0200 becomes the bytes 02 00.
        Font[At] = char(Flags >> 8);
        Font[At + 1] = char(Flags & 0xFF);
        test::WriteFile(Target, Font);
        return Target;
    }
    // Without an OS/2 table nothing is written, and the empty result tells the caller that there
    // is no changed font.
    return {};
}

TEST_F(EbookWriter, EmbeddedFontsAreCopiedAndDeclared) {
    const std::vector<TInstalledFontFile> Installed = ListFontFiles();
    // Returns a pointer into Installed, which therefore must not change while the results are in
    // use, or null if the family has no such style.
    auto Find = [&](const char* Family, int Style) -> const TInstalledFontFile* {
        for (const TInstalledFontFile& E : Installed)
            if (E.Family == Family && E.Style == Style) return &E;
        return nullptr;
    };
    const TInstalledFontFile* Regular = Find("Arial", 0);
    const TInstalledFontFile* Bold = Find("Arial", 1);
    if (!Regular || !Bold || !FontFileAllowsEmbedding(Regular->File)) GTEST_SKIP() << "no embeddable Arial stand-in";
    // Every family has all four styles.
    for (int Style = 0; Style < 4; ++Style) EXPECT_TRUE(Find("Arial", Style)) << Style;
    // The body uses Arial in regular and in bold, so both font files are expected in the book.
    const std::string Body = "\\pard\\f1 Arial text that is most of the book. {\\b Bold words.}\\par";
    // The three values are tried in turn in this test: 2 embeds the fonts, 1 only names the
    // families in the style sheet, and 0 leaves the families out.
    Options.LoadSave.EbookFntSave = 2;
    TBook B = ExportRtf(Body);
    ASSERT_TRUE(B.Ok) << B.Error;
    // The name a font gets inside the book: the folder is dropped and blanks are removed, so "Some
    // Font.ttf" becomes "SomeFont.ttf".
    auto BookName = [](const std::string& File) {
        std::string N = ExtractFileName(File);
        N.erase(std::remove(N.begin(), N.end(), ' '), N.end());
        return N;
    };
    const std::string& Css = B["Ops/style.css"];
    EXPECT_TRUE(Has(Css, "@font-face{font-family:\"Arial\";font-style:normal;font-weight:normal;src:url(fonts/" +
                             BookName(Regular->File) + ")}\r\n")) << Css;
    EXPECT_TRUE(Has(Css, "@font-face{font-family:\"Arial\";font-style:normal;font-weight:bold;src:url(fonts/" +
                             BookName(Bold->File) + ")}\r\n")) << Css;
    // The embedded font is a byte-for-byte copy of the installed file, neither reduced to the used
    // characters nor altered.
    EXPECT_EQ(B["Ops/fonts/" + BookName(Regular->File)], test::ReadFile(Regular->File));
    const std::string& Opf = B["Ops/content.opf"];
    EXPECT_TRUE(Has(Opf, "<item id=\"idfont1\" href=\"fonts/")) << Opf;
    EXPECT_TRUE(Has(Opf, "media-type=\"application/vnd.ms-opentype\"/>"));
    EXPECT_TRUE(Has(Opf, "href=\"fonts/" + BookName(Bold->File) + "\""));

    // An exception is named in the style sheet but not embedded.
    Options.LoadSave.EbookFntEmbedEx = LinesToBarList("Times New Roman\r\nArial\r\n");
    TBook X = ExportRtf(Body);
    ASSERT_TRUE(X.Ok) << X.Error;
    EXPECT_FALSE(Has(X["Ops/style.css"], "@font-face"));
    EXPECT_TRUE(Has(X["Ops/style.css"], "font-family:Arial,sans-serif")) << X["Ops/style.css"];
    EXPECT_FALSE(Has(X["Ops/content.opf"], "idfont"));
    // Families without embedding, or no families at all.
    Options.LoadSave.EbookFntEmbedEx.clear();
    Options.LoadSave.EbookFntSave = 1;
    TBook N = ExportRtf(Body);
    EXPECT_FALSE(Has(N["Ops/style.css"], "@font-face"));
    EXPECT_TRUE(Has(N["Ops/style.css"], "font-family:Arial"));
    Options.LoadSave.EbookFntSave = 0;
    TBook None = ExportRtf(Body);
    EXPECT_FALSE(Has(None["Ops/style.css"], "font-family"));
}

TEST_F(EbookWriter, FontEmbeddingPermissionIsRead) {
    std::string Source;
    // There is no early exit, so the last matching file is used. Any TrueType font will do, as its
    // permission is overwritten for each case.
    for (const TInstalledFontFile& E : ListFontFiles())
        if (E.File.size() > 4 && E.File.compare(E.File.size() - 4, 4, ".ttf") == 0) Source = E.File;
    if (Source.empty()) GTEST_SKIP() << "no TrueType file installed";
    struct TCase {
        uint16_t Flags;
        bool Allowed;
    };
    // Installable, restricted, preview and print, editable, restricted with a
    // lesser bit beside it, bitmaps only.
    for (const TCase& K : {TCase{0x0000, true}, TCase{0x0002, false}, TCase{0x0004, true}, TCase{0x0008, true},
                           TCase{0x0006, true}, TCase{0x0200, false}}) {
        // Each case gets a file of its own, named after the decimal value of the flags, so 0x0200
        // is tested with "f512.ttf".
        const std::string Font = EwFontWithPermission(Source, Folder.File("f" + std::to_string(K.Flags) + ".ttf"), K.Flags);
        ASSERT_FALSE(Font.empty());
        EXPECT_EQ(FontFileAllowsEmbedding(Font), K.Allowed) << K.Flags;
    }
    // A file that does not exist counts as not allowed, so a caller can ask without checking for
    // the file first.
    EXPECT_FALSE(FontFileAllowsEmbedding(Folder.File("none.ttf")));
}

TEST(EbookMeta, BlockRoundTripAndDamagedLengths) {
    TSaveDocAsEbook_Options O;
    O.Title = u"T\u00eftle";
    O.Publisher = u"Pub";
    O.Date = u"2012";
    // Three fields are filled and the others left empty, so reading the block back has to restore
    // the three and leave a field such as the author empty.
    const std::vector<uint8_t> Block = PackEbookMetaBlock(O);
    EXPECT_EQ(std::string(Block.begin(), Block.begin() + 3), "TTL");
    TSaveDocAsEbook_Options Back;
    UnpackEbookMetaBlock(Block, Back);
    EXPECT_EQ(Back.Title, O.Title);
    EXPECT_EQ(Back.Publisher, O.Publisher);
    EXPECT_EQ(Back.Date, O.Date);
    EXPECT_TRUE(Back.Author.empty());
    // A length beyond the block ends reading there.
    std::vector<uint8_t> Damaged = Block;
    // The length of the first field follows its three-letter tag, from byte 3 to byte 6. Changing
    // the first and last of these bytes makes it far larger than the block.
    Damaged[3] = 0xFF;
    Damaged[6] = 0x7F;
    TSaveDocAsEbook_Options None;
    UnpackEbookMetaBlock(Damaged, None);
    EXPECT_TRUE(None.Title.empty());
    // Only the chosen tags.
    TSaveDocAsEbook_Options Some;
    // The optional list names the fields to take over by number. Here 4 selects the publisher, so
    // the title stays empty although the block contains it.
    const std::vector<int> Only = {4};
    UnpackEbookMetaBlock(Block, Some, &Only);
    EXPECT_TRUE(Some.Title.empty());
    EXPECT_EQ(Some.Publisher, u"Pub");
}

TEST(EbookMeta, Dates) {
    // An empty date is valid because the field is optional. Otherwise a year of four digits may be
    // followed by a month and then a day, each with two digits.
    for (const char16_t* Good : {u"", u"2012", u"2012-07", u"2012-07-31", u"0001-01-01"})
        EXPECT_TRUE(ebook::IsValidEbookDate(Good)) << WideToUtf8(Good);
    // Refused are a month or day with too few digits or out of range, a short year, the year 0000
    // (0001 is the earliest accepted above), a separator other than "-" and letters.
    for (const char16_t* Bad : {u"2012-7", u"12", u"2012-13", u"2012-07-32", u"0000", u"2012/07", u"abcd"})
        EXPECT_FALSE(ebook::IsValidEbookDate(Bad)) << WideToUtf8(Bad);
}

} // namespace QV_FILE_NS
} // namespace qv
