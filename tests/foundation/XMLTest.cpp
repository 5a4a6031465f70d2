/*
 * Checks how XML text becomes a tree of TXML nodes and how such a tree is written back as text or
 * to a file. Parse in the fixture hands the text to ParseXML and records the root in Trees, from
 * which TearDown releases it. The attribute lists, the reading and writing switches, the node pool
 * and the deferred zip part are global, so a test has to set them before the call they affect and
 * leave them reset. A failed parse or lookup yields the shared EmptyXMLNode, which lets lookups be
 * chained without checks.
 */
#include "foundation/XML.h"
#include "foundation/Zip.h"
#include "platform/Exception.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

// One parse run: fresh attribute lists and switches, trees released at the end.
class XML : public ::testing::Test {
protected:
    // Roots that TearDown releases. A test that releases a root itself must take it out of here
    // first, or it would be released twice.
    std::vector<TXML*> Trees;
    void SetUp() override { ClearXMLAttributes(); }
    void TearDown() override {
        // Trees go before the attribute lists their nodes refer to. EmptyXMLNode can be among
        // them, once for each failed parse, so ReleaseXMLTree has to accept it.
        for (TXML* T : Trees) ReleaseXMLTree(T);
        ClearXMLAttributes();
        // The switches are global: one left on would change what the next test reads or writes.
        XMLTrimText = XMLOpenDocumentMode = XMLContentNodes = XMLLineBreaks = false;
    }
    TXML* Parse(const std::string& Text) {
        TXML* Root = ParseXML(Text.data(), Text.size());
        Trees.push_back(Root);
        return Root;
    }
    // The marker tells a missing attribute from one with an empty value.
    WideString Attr(const TXML* Node, const std::string& Name) {
        WideString Value;
        return Node->FindAttr(Name, Value) ? Value : u"<none>";
    }
};

TEST_F(XML, ElementsAttributesAndPrefixedNames) {
    TXML* Root = Parse("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                       "<w:document xmlns:w=\"urn:w\"><w:body>"
                       "<w:p w:rsidR='00A1'><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>Hello</w:t></w:r></w:p>"
                       "<w:p><w:r><w:t>World</w:t></w:r></w:p>"
                       "</w:body></w:document>trailing junk");
    EXPECT_EQ(Root->Name, "w:document");
    EXPECT_EQ(Attr(Root, "xmlns:w"), u"urn:w");
    TXML* Body = Root->FindChild("w:body");
    ASSERT_EQ(Body->Count(), 2);
    EXPECT_EQ(Body->Items[0]->FindChild("w:r")->FindChild("w:t")->Text, u"Hello");
    EXPECT_EQ(Body->Items[1]->FindChild("w:r")->FindChild("w:t")->Text, u"World");
    EXPECT_EQ(Attr(Body->Items[0], "w:rsidR"), u"00A1");   // single quotes are read
    AnsiString Jc;
    // FindWAttr supplies the w: prefix itself, so val finds w:val.
    EXPECT_TRUE(Body->Items[0]->FindChild("w:pPr")->FindChild("w:jc")->FindWAttr("val", Jc));
    EXPECT_EQ(Jc, "center");

    // Missing things chain to the empty node and report nothing.
    TXML* Missing = Root->FindChild("w:nope")->FindChild("w:deeper");
    EXPECT_EQ(Missing, EmptyXMLNode);
    // A failed lookup also empties its output: Jc still held "center" from the lookup above.
    EXPECT_FALSE(Missing->FindWAttr("val", Jc));
    EXPECT_EQ(Jc, "");
    EXPECT_EQ(Body->FindChildByAttr("w:p", "w:rsidR", u"00A1"), Body->Items[0]);
    EXPECT_EQ(Body->FindChildByAttr("w:p", "w:rsidR", u"00a1"), EmptyXMLNode);
    // Failed lookups share this one node, so a child added to it would turn up in later misses.
    // Adding must therefore throw.
    EXPECT_THROW(EmptyXMLNode->AddChild("x"), Exception);
}

TEST_F(XML, TextDecoding) {
    // Line feeds and carriage returns are dropped, typed or as a reference, while a tab stays.
    // Unknown entities, unfinished references and numbers that are no character (0, a lone
    // surrogate, one beyond Unicode) vanish without taking their neighbours along. The bytes ED A0
    // BD and ED B8 80 decode to D83D and DE00, which together are U+1F600. Some literals are split
    // because "\x80bc" would be read as one long hex escape.
    struct TCase {
        std::string Content;
        WideString Text;
    } Cases[] = {
        {"a&#10;b", u"ab"},
        {"A&#x42;C&unknown;D", u"ABCD"},
        {"&lt;&gt;&amp;&apos;&quot;", u"<>&'\""},
        {"line\r\nend\ttab", u"lineend\ttab"},
        {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},          // four bytes: one character
        {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},    // our older files' surrogate pairs
        {"a\x80" "bc", u"abc"},                           // a stray byte costs only itself
        {"a\xE2\x82" "bc", u"abc"},
        {"&#x1F600;&#0;&#xD800;&#99999999999;x", u"\U0001F600x"},
        {"x&amp", u"x"},
    };
    for (const auto& C : Cases) {
        TXML* Root = Parse("<p>" + C.Content + "</p>");
        EXPECT_EQ(Root->Text, C.Text) << C.Content;
    }
    // Input that ends inside a reference, with no end tag, still gives the text read so far.
    TXML* Cut = Parse("<p>ab&am");
    EXPECT_EQ(Cut->Text, u"ab");
}

TEST_F(XML, CDataIsTextAndNoEntityIsEverExpanded) {
    // The DOCTYPE holds > signs inside its brackets, so it must be skipped up to the matching end,
    // not to the first >. Its entities are not remembered: both references in c give no text.
    // Inside CDATA, &amp; stays as five characters.
    TXML* Root = Parse("<!DOCTYPE a [<!ENTITY xxe SYSTEM \"file:///etc/passwd\"><!ENTITY b \"boom\">]>"
                       "<a><b>x<![CDATA[<i>&amp;</i>]]>y</b><c>&xxe;&b;</c></a>");
    EXPECT_EQ(Root->Name, "a");
    EXPECT_EQ(Root->FindChild("b")->Text, u"x<i>&amp;</i>y");
    EXPECT_EQ(Root->FindChild("c")->Text, u"");
}

TEST_F(XML, OwnValuesInCommentsBecomeNodes) {
    // Three of the four comments give no node: the one before the root, the ordinary one, and
    // caretPosChar, which lacks the space after the opening dashes. That leaves caretPosPar and
    // w:zoom as the two children.
    TXML* Root = Parse("<!-- qdx:top=1 --><w:settings><!-- qdx:caretPosPar=12 -->"
                       "<!--qdx:caretPosChar=3--><!-- ordinary comment --><w:zoom/></w:settings>");
    ASSERT_EQ(Root->Count(), 2);
    EXPECT_EQ(Root->Items[0]->Name, "qdx:caretPosPar");
    EXPECT_EQ(Root->Items[0]->Text, u"12");
    EXPECT_EQ(Root->Items[1]->Name, "w:zoom");
}

TEST_F(XML, TrimmingFollowsXmlSpace) {
    XMLTrimText = true;
    // The third text has no xml:space of its own and keeps its blanks because its parent k is
    // marked.
    TXML* Root = Parse("<r><w:t> a </w:t><w:t xml:space=\"preserve\"> b </w:t>"
                       "<k xml:space=\"preserve\"><w:t> inherited </w:t></k></r>");
    EXPECT_EQ(Root->Items[0]->Text, u"a");
    EXPECT_EQ(Root->Items[1]->Text, u" b ");
    EXPECT_EQ(Root->Items[2]->Items[0]->Text, u" inherited ");
    XMLTrimText = false;
    EXPECT_EQ(Parse("<w:t> a </w:t>")->Text, u" a ");
}

TEST_F(XML, OpenDocumentModeTrimsByElementName) {
    // XMLTrimText stays off here, so the trimming comes from this mode alone. Each element says
    // xml:space="preserve", yet the name decides: office:text and text:note-citation are trimmed,
    // so neither the prefix nor the word "text" is enough to keep blanks.
    XMLOpenDocumentMode = true;
    struct TCase {
        const char* Name;
        bool Kept;
    } Cases[] = {{"text:p", true},          {"text:span", true},          {"text:a", true},
                 {"text:h", true},          {"text:bookmark", true},      {"text:bookmark-start", true},
                 {"text:bookmark-end", true}, {"text:ref-point", true},   {"number:text", true},
                 {"style:name", false},     {"text:note-citation", false}, {"office:text", false}};
    for (const auto& C : Cases) {
        std::string Name = C.Name;
        TXML* Root = Parse("<" + Name + " xml:space=\"preserve\"> x </" + Name + ">");
        EXPECT_EQ(Root->Text, C.Kept ? u" x " : u"x") << Name;
    }
}

TEST_F(XML, ContentNodesKeepRunsAndElementsInOrder) {
    XMLContentNodes = true;
    // With the switch on, each run of text becomes a child of its own, named content:qdx, so its
    // place among the elements is not lost. The four children are "one", text:s, "two" and the
    // span, whose own text is again a child.
    TXML* Root = Parse("<text:p>one<text:s/>two<text:span>three</text:span></text:p>");
    ASSERT_EQ(Root->Count(), 4);
    EXPECT_EQ(Root->Items[0]->Name, "content:qdx");
    EXPECT_EQ(Root->Items[0]->Text, u"one");
    EXPECT_EQ(Root->Items[1]->Name, "text:s");
    EXPECT_EQ(Root->Items[2]->Text, u"two");
    EXPECT_EQ(Root->Items[3]->Items[0]->Text, u"three");
}

TEST_F(XML, DeepNestingIsCutAtTheDepthLimit) {
    std::string Deep;
    // The attribute value contains />, so code that skips elements below the limit must respect
    // quotes. Taking it for the end of an empty element would upset the count of open tags.
    for (int I = 0; I < 5000; ++I) Deep += "<d a=\"/>\">";
    Deep += "text";
    for (int I = 0; I < 5000; ++I) Deep += "</d>";
    TXML* Root = Parse("<r>" + Deep + "<after/></r>");
    int Depth = 0;
    // Follows the first child down, counting levels, until a node without children.
    for (TXML* N = Root; N->Count() > 0; N = N->Items[0]) ++Depth;
    EXPECT_LE(Depth, XMLMaxDepth + 1);
    // Finding "after" as the second child of r shows that the end tags of the skipped levels were
    // matched too.
    EXPECT_EQ(Root->Count(), 2);
    EXPECT_EQ(Root->Items[1]->Name, "after");
}

TEST_F(XML, NothingButJunkReadsAsTheEmptyNode) {
    for (std::string Junk : {"", "plain text", "<?xml version=\"1.0\"?>", "<!-- only a comment -->", "</a>", "<", "< a>"})
        EXPECT_EQ(Parse(Junk), EmptyXMLNode) << Junk;
    // A file that cannot be read gives the empty node as well, not an exception.
    EXPECT_EQ(ReadXMLFile("/nonexistent/file.xml"), EmptyXMLNode);
}

TEST_F(XML, WriterEscapesAndReadsBack) {
    TXML* Root = NewXMLNode();
    Trees.push_back(Root);
    Root->Name = "w:document";
    Root->AddAttr("xmlns:w", "urn:w");
    TXML* T = Root->AddWChild("p")->AddWChild("t");
    T->Text = u"a<b>&\"c\" 'd' \U0001F600 \u00E9";
    TXML* Jc = Root->AddWChild("jc");
    // Attribute values have both kinds of quote escaped; in element text they stay as they are,
    // and only <, > and & are replaced.
    Jc->AddWVal("\"q\" & 'a' <x>");
    Jc->AddWAttrInt("pos", -5);
    TXML* Comment = Root->AddChild("qdx:caretPosPar");
    Comment->SetTextInt(12);
    // Tag 1 makes the writer put the node out as a comment of name=text, the form the parser turns
    // back into a node.
    Comment->Tag = 1;

    std::string Out = XMLToText(Root, "<?xml version=\"1.0\"?>\r\n");
    EXPECT_EQ(Out, "<?xml version=\"1.0\"?>\r\n<w:document xmlns:w=\"urn:w\"><w:p><w:t>"
                   "a&lt;b&gt;&amp;\"c\" 'd' \xF0\x9F\x98\x80 \xC3\xA9</w:t></w:p>"
                   "<w:jc w:val=\"&quot;q&quot; &amp; &apos;a&apos; &lt;x&gt;\" w:pos=\"-5\"/>"
                   "<!-- qdx:caretPosPar=12 --></w:document>");

    TXML* Back = Parse(Out);
    EXPECT_EQ(Back->FindChild("w:p")->FindChild("w:t")->Text, T->Text);
    EXPECT_EQ(Attr(Back->FindChild("w:jc"), "w:val"), u"\"q\" & 'a' <x>");
    EXPECT_EQ(Back->FindChild("qdx:caretPosPar")->Text, u"12");
}

TEST_F(XML, WriterKeepsOutputWellFormed) {
    TXML* Root = NewXMLNode();
    Trees.push_back(Root);
    Root->Name = "r";
    // The lone surrogate is written as U+FFFD (EF BF BD), and the bell, which XML 1.0 does not
    // allow, is left out.
    Root->Text = WideString(u"lone \xD800 surrogate, bell \x07, ok\ttab");
    TXML* Comment = Root->AddChild("qdx:wrtTarg");
    // XML forbids two hyphens in a row inside a comment, and one just before its end, so "a--b-"
    // comes out as "a-b".
    Comment->Text = u"a--b-";
    Comment->Tag = 1;
    EXPECT_EQ(XMLToText(Root, ""), "<r>lone \xEF\xBF\xBD surrogate, bell , ok\ttab<!-- qdx:wrtTarg=a-b --></r>");
}

TEST_F(XML, PreserveSpaceMarksAndLineBreaks) {
    TXML* Root = NewXMLNode();
    Trees.push_back(Root);
    Root->Name = "w:body";
    // Set on the root, this governs the nodes below: the text with a leading blank gets xml:space,
    // the one without blanks at its ends does not.
    Root->PreserveSpace = 1;
    TXML* T = Root->AddWChild("t");
    T->AddWVal("x");
    T->Text = u" lead";
    Root->AddWChild("t")->Text = u"none";
    EXPECT_EQ(XMLToText(Root, ""),
              "<w:body><w:t w:val=\"x\" xml:space=\"preserve\"> lead</w:t><w:t>none</w:t></w:body>");
    XMLLineBreaks = true;
    Root->PreserveSpace = 0;
    // Breaks go before start tags and before the end tag of an element with children. None goes
    // before the end tag of w:t, where it would become part of the text.
    EXPECT_EQ(XMLToText(Root, ""), "\r\n<w:body>\r\n<w:t w:val=\"x\"> lead</w:t>\r\n<w:t>none</w:t>\r\n</w:body>");
}

TEST_F(XML, WritingToFilesAndDeferringToTheZipWriter) {
    test::TScratchFolder Scratch;
    TXML* Root = NewXMLNode();
    Trees.push_back(Root);
    Root->Name = "a";
    Root->Text = u"1";
    Root->Path = Scratch.File("sub/dir/a.xml");
    WriteXMLFile(Root, "<?xml version=\"1.0\"?>", 1000, false);
    EXPECT_EQ(test::ReadFile(Root->Path), "<?xml version=\"1.0\"?><a>1</a>");

    Root->Path = Scratch.File("p1.xml");
    // The last argument defers the write: the file on disk is only an empty placeholder, and the
    // text waits in ZipMemoryData under the path in ZipMemoryPath.
    WriteXMLFile(Root, "", 0, true);
    EXPECT_EQ(test::ReadFile(Root->Path), "");
    EXPECT_EQ(ZipMemoryPath, Root->Path);
    // A second deferred part writes the first one out instead of losing it.
    Root->Path = Scratch.File("p2.xml");
    Root->Text = u"2";
    WriteXMLFile(Root, "", 0, true);
    EXPECT_EQ(test::ReadFile(Scratch.File("p1.xml")), "<a>1</a>");
    EXPECT_EQ(ZipMemoryPath, Scratch.File("p2.xml"));
    EXPECT_EQ(ZipMemoryData->AsText(), "<a>2</a>");
    // Without this the next deferred write would try to write p2.xml into a scratch folder that no
    // longer exists.
    ZipMemoryPath.clear();
    ZipMemoryData.reset();
}

TEST_F(XML, ReleasedNodesComeBackClean) {
    TXML* Root = Parse("<a x=\"1\"><b>t</b></a>");
    // The root is released by hand below, so TearDown must not see it.
    Trees.clear();
    Root->Tag = 7;
    ReleaseXMLTree(Root);
    // Two requests, as the released tree had two nodes.
    for (int I = 0; I < 2; ++I) {
        TXML* Node = NewXMLNode();
        EXPECT_TRUE(Node->Name.empty() && Node->Text.empty() && Node->Items.empty());
        EXPECT_EQ(Node->FirstAttr, -1);
        EXPECT_EQ(Node->Tag, 0);
        Trees.push_back(Node);
    }
    EmptyXMLNodePool();
}

// A long document's tree is not kept in the pool once read: the pool keeps what
// ordinary parts reuse and frees the rest.
TEST_F(XML, ReleasingAHugeTreeKeepsOnlyAPoolsWorth) {
    // Nodes left by earlier tests would otherwise count towards the total checked below.
    EmptyXMLNodePool();
    std::string Rows = "<tbl>";
    // Each row gives two nodes, so with the root the tree has at least 20 more than the pool may
    // keep.
    for (size_t I = 0; I < MaxPooledXMLNodes / 2 + 10; ++I) Rows += "<tr><tc/></tr>";
    TXML* Root = Parse(Rows + "</tbl>");
    Trees.clear();
    ASSERT_EQ(size_t(Root->Count()), MaxPooledXMLNodes / 2 + 10);
    ReleaseXMLTree(Root);
    EXPECT_EQ(PooledXMLNodeCount(), MaxPooledXMLNodes);
    EmptyXMLNodePool();
}

TEST_F(XML, PartsOfRealPackagesParse) {
    if (!std::filesystem::exists(test::CorpusPath("docx"))) GTEST_SKIP() << "the shared corpus is not here";
    int Parsed = 0;
    for (const std::string Folder : {"docx", "odt", "malformed/docx", "malformed/odt"}) {
        for (const auto& File : std::filesystem::directory_iterator(test::CorpusPath(Folder))) {
            TUnpackedZip Zip(File.path().string(), "");
            for (int I = 0; I < Zip.Count(); ++I) {
                // The length is checked first because size() - 4 is unsigned and would wrap for a
                // shorter name.
                if (Zip.Names(I).size() < 4 || Zip.Names(I).substr(Zip.Names(I).size() - 4) != ".xml") continue;
                std::string Bytes;
                try {
                    Bytes = Zip.ReadMember(I);
                } catch (const Exception&) {
                    continue;
                }
                TXML* Root = Parse(Bytes);
                Parsed += Root != EmptyXMLNode;
            }
            // Releasing after each package keeps the whole corpus from piling up in memory. The
            // order is that of TearDown.
            for (TXML* T : Trees) ReleaseXMLTree(T);
            Trees.clear();
            ClearXMLAttributes();
        }
    }
    // Guards against a run that passes because nearly nothing was read.
    EXPECT_GT(Parsed, 500);
}

} // namespace
} // namespace qv
