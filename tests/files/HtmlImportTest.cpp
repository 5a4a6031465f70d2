// Clipboard HTML: the element tree, white space, CSS and the conversion into a
// document.
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "files/HtmlImport.h"
#include "files/HtmlTree.h"
#include "foundation/FontManager.h"
#include "tests/TestSupport.h"
#include "tests/files/HtmlTestSupport.h"

#include "foundation/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

namespace qv {
namespace QV_FILE_NS {

using test::CharFormatOf;
using test::MainText;
using test::ReadHtmlText;

// Checks the way from HTML text to a document at three depths: the entity decoder and element tree
// alone, the CSS length and colour parsers alone, and whole clipboard pages opened as headless
// documents. The page tests mostly go through ReadHtmlText, which puts the clipboard header in
// front and opens the bytes from memory, and then read the result back from the text, character
// formats, paragraph fields, rows, fields and shapes. Expected texts use the notation of ParText
// and MainText: a code below 32 stands in angle brackets and a bar separates paragraphs. Narrow
// serves the failure messages, showing each UTF-16 unit from 128 up as '#'.
std::string Narrow(const WideString& S) {
    std::string Out;
    for (char16_t C : S) Out += C < 128 ? char(C) : '#';
    return Out;
}

TEST(HtmlTree, EntitiesDecodeOnlyTheKnownForms) {
    // Decoding works in place and must leave anything it does not accept exactly as written. Names
    // are case-sensitive (NBSP in capitals stays), while the hexadecimal prefix may be x or X. A
    // missing semicolon, the control character 9 and a number too large for 32 bits all leave the
    // text untouched.
    const struct {
        const char16_t* In;
        const char16_t* Out;
    } Cases[] = {
        {u"a&amp;b", u"a&b"},          {u"&lt;&gt;&quot;&apos;", u"<>\"'"}, {u"&#65;&#x42;&#X43;", u"ABC"},
        {u"&#9;", u"&#9;"},            {u"&nbsp;", u"\u00A0"},               {u"&NBSP;", u"&NBSP;"},
        {u"&copy;", u"&copy;"},        {u"& x;", u"& x;"},                   {u"&amp", u"&amp"},
        {u"&#99999999999;", u"&#99999999999;"},
    };
    for (const auto& C : Cases) {
        WideString T = C.In;
        DecodeHtmlEntities(T);
        EXPECT_EQ(T, WideString(C.Out)) << Narrow(C.In);
    }
}

TEST(HtmlTree, TagsAttributesAndImpliedEnds) {
    THtmlTree Tree;
    // The markup leaves the second p, both li elements and the img without end tags, so the shape
    // of the tree depends on the implied ends. Every element name in it belongs to the vocabulary,
    // which is why "blink" further down gets the first id after the known ones.
    const std::string Html = "<p a='x y' b=\"q &amp; r\" noval other=1>one<p>two<ul><li>i1<li>i2</ul><br/><IMG src=z>";
    Tree.Parse(reinterpret_cast<const uint8_t*>(Html.data()), Html.size());
    TXML* P = Tree.Root->Items[0];
    EXPECT_EQ(THtmlTree::IdOf(P), heP);
    WideString V;
    ASSERT_TRUE(P->FindAttr("a", V));
    EXPECT_EQ(V, u"'x");                       // single quotes stay part of the value
    ASSERT_TRUE(P->FindAttr("yb", V));         // the rest of 'x y' runs into the next name
    EXPECT_EQ(V, u"q & r");
    EXPECT_TRUE(P->FindAttr("novalother", V)); // a name without value runs into the next
    EXPECT_EQ(V, u"1");
    // A "p" start tag closes the open "p"; an "li" the open "li".
    ASSERT_EQ(Tree.Root->Count(), 5);   // p, p, ul, br, img
    TXML* P2 = Tree.Root->Items[1];
    EXPECT_EQ(THtmlTree::IdOf(P2), heP);
    // The single child is the text "one"; a second child would mean that the next p had been
    // nested inside this one.
    EXPECT_EQ(P->Count(), 1);
    // The list is the root's child and not the second paragraph's, so a ul start tag ends an open
    // p as well.
    TXML* Ul = Tree.Root->Items[2];
    ASSERT_EQ(THtmlTree::IdOf(Ul), heUl);
    ASSERT_EQ(Ul->Count(), 2);
    EXPECT_EQ(THtmlTree::IdOf(Ul->Items[1]), heLi);
    EXPECT_EQ(Ul->Items[1]->Parent, Ul);
    EXPECT_EQ(Tree.Root->Items[3]->Count(), 0);
    // Void and self-closed elements take no children; an unknown name gets a new id.
    EXPECT_EQ(Tree.HtmlElementId("blink"), HtmlVocabularySize);
    // Names are looked up without regard to case, and a known name keeps its vocabulary id even
    // after an unknown one was added.
    EXPECT_EQ(Tree.HtmlElementId("IMG"), heImg);
}

TEST(HtmlTree, BadUtf8CostsOneCharacterAndDeepNestingIsBounded) {
    THtmlTree Tree;
    // The literal is split after each \x80 because b and c are hexadecimal digits and would
    // otherwise be taken into the escape.
    std::string Html = "<p>a\x80" "b\xF0\x9F\x98\x80" "c</p>";
    for (int I = 0; I < 5000; ++I) Html += "<div>";
    Html += "deep";
    Tree.Parse(reinterpret_cast<const uint8_t*>(Html.data()), Html.size());
    // The stray byte 0x80 becomes one question mark and reading resumes at the very next byte,
    // while the valid four-byte sequence comes through as one character, a surrogate pair in
    // UTF-16.
    EXPECT_EQ(Tree.Root->Items[0]->Items[0]->Text, u"a?b\U0001F600c");
    int Depth = 0;
    // Following the last child at each level leads down the chain of div elements. The root counts
    // as a step too, hence the + 1 in the limit below.
    for (TXML* N = Tree.Root; !N->Items.empty(); N = N->Items.back()) ++Depth;
    EXPECT_LE(Depth, HtmlMaxDepth + 1);

    // A surrogate written as a three-byte sequence is no character (it used to
    // come in as an unpaired surrogate).
    THtmlTree Surrogate;
    const std::string Encoded = "<p>x\xED\xA0\x80y</p>";
    Surrogate.Parse(reinterpret_cast<const uint8_t*>(Encoded.data()), Encoded.size());
    // Each of the three bytes is replaced separately, so three question marks stand between x and
    // y.
    EXPECT_EQ(Surrogate.Root->Items[0]->Items[0]->Text, u"x???y");
}

TEST(HtmlImport, WhiteSpaceCollapsesAcrossInlineElements) {
    // In the expected texts code 7 is the line break and code 11 the non-breaking space. White
    // space before a br disappears, whereas pre keeps its double space and turns the newline into
    // a line break.
    const struct {
        const char* Html;
        const char* Text;
    } Cases[] = {
        {"<p>a  \r\n  b</p>", "a b"},
        {"<p>one <b> two</b></p>", "one two"},
        {"<p>x <br>y</p>", "x<7>y"},
        {"<pre>a  b\nc</pre>", "a  b<7>c"},
        {"<p>a&nbsp;&nbsp;b</p>", "a<11><11>b"},
    };
    // The paragraph's closing code 2 is added here, so a case must end with a closed block
    // element.
    for (const auto& C : Cases) {
        auto Doc = ReadHtmlText(C.Html);
        EXPECT_EQ(test::ParText(*Doc, 0), std::string(C.Text) + "<2>") << C.Html;
    }
    // The space is kept at the end of the first text, in its format.
    auto Doc = ReadHtmlText("<p>one <b> two</b></p>");
    // In "one two" offset 3 is the space and offset 4 the t, so the bold run must begin exactly at
    // the t.
    EXPECT_EQ(CharFormatOf(*Doc, 0, 3)[csBold], 0);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 4)[csBold], 1);
}

TEST(HtmlImport, HeaderAndParagraphs) {
    bool Ok = false;
    // ReadHtmlText still writes the header, so this is a valid clipboard block around an empty
    // page, unlike the headerless text below.
    auto Empty = ReadHtmlText("", &Ok);
    EXPECT_TRUE(Ok);
    // No "StartHTML:": nothing is read, without error.
    TDoc Doc(true);
    // The options are filled by hand because ReadHtmlText would add the header. Data is a plain
    // pointer into Bare, so the string has to outlive the call to OpenDocument.
    const std::string Bare = "<p>x</p>";
    TDocOpeningOptions Options;
    Options.FromMemory = 1;
    Options.Format = dfClipboardHtml;
    Options.Data = reinterpret_cast<const uint8_t*>(Bare.data());
    Options.Size = int32_t(Bare.size());
    EXPECT_TRUE(OpenDocument(Doc, Options));
    EXPECT_EQ(MainText(Doc), "");

    // Neither the title nor the style rule may reach the text, and the p is read although no body
    // element surrounds it.
    auto NoBody = ReadHtmlText("<html><head><title>T</title><style>p{color:red}</style></head><p>x</p></html>");
    EXPECT_EQ(MainText(*NoBody), "x");
    // The second p ends the first, and loose text between two blocks becomes a paragraph of its
    // own.
    auto D = ReadHtmlText("<html><body><p>one<p>two</p>tail<div>block</div></body></html>");
    EXPECT_EQ(MainText(*D), "one<2>|two<2>|tail<2>|block<2>");
    // Inline content at the end adds no paragraph mark of its own beyond the last.
    auto Inline = ReadHtmlText("<span>only</span>");
    EXPECT_EQ(MainText(*Inline), "only");
}

TEST(HtmlImport, CharacterFormats) {
    auto Doc = ReadHtmlText(
        "<p><b>B</b><i>I</i><u>U</u><s>S</s><sup>P</sup><sub>D</sub><font color=\"#ff0000\">R</font>"
        "<span style=\"color:white\">W</span><span style=\"background-color:yellow\">Y</span></p>");
    const TCharFormat B = CharFormatOf(*Doc, 0, 0), I = CharFormatOf(*Doc, 0, 1), U = CharFormatOf(*Doc, 0, 2);
    EXPECT_EQ(B[csBold], 1);
    EXPECT_EQ(I[csItalic], 1);
    EXPECT_EQ(U[csUnderline], ulSingle);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 4)[csScript], 1);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 5)[csScript], 2);
    // Colours hold red in the lowest byte, so #ff0000 is stored as 0x0000FF, and yellow below, red
    // plus green, as 0x00FFFF.
    EXPECT_EQ(CharFormatOf(*Doc, 0, 6)[csTextColor], 0x0000FF);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 7)[csTextColor], ColorAutomatic);   // white on no background
    EXPECT_EQ(CharFormatOf(*Doc, 0, 8)[csHighlight], 0x00FFFF);
}

TEST(HtmlCss, LengthsAndColours) {
    const struct {
        const char16_t* Text;
        bool Valid;
        uint8_t Unit;
        int32_t Twips;
    } Lengths[] = {
        {u"12pt", true, cuPt, 240},  {u"10px", true, cuPx, 150},     {u"10", true, cuPx, 150},
        {u"1in", true, cuIn, 1440},  {u"2em", true, cuEm, 480},      {u"1rem", true, cuRem, 200},
        {u".5cm", true, cuCm, 283},  {u"-.5in", true, cuIn, -720},   {u"50%", true, cuPercent, UnsetInt32},
        {u"3vw", true, cuOther, UnsetInt32}, {u"auto", false, cuOther, UnsetInt32},
    };
    for (const auto& L : Lengths) {
        // The two sizes passed are in half points: 24 is the element's own, so 2em is 2 * 24 * 10
        // = 480 twips, and 20 is the root's, so 1rem is 200. A pixel is 15 twips, a bare number
        // counts as pixels, and .5cm is cut from 283.46 to 283. Percentages and unknown units are
        // valid but have no length in twips.
        const TCSS_NumAttrVal V = ParseCssLength(L.Text, 24, 20);
        EXPECT_EQ(V.Valid, L.Valid) << Narrow(L.Text);
        // For an invalid length only the flag is checked; the unit and twips in that row of the
        // table are fillers.
        if (!L.Valid) continue;
        EXPECT_EQ(V.UnitType, L.Unit) << Narrow(L.Text);
        EXPECT_EQ(V.Twips, L.Twips) << Narrow(L.Text);
    }
    const struct {
        const char16_t* Text;
        int32_t Color;
    } Colors[] = {
        {u"#ff0000", 0x0000FF}, {u"#FFF", 7},          {u"rgb(0, 128, 255)", 0xFF8000}, {u"rgb(100%,0%,0%)", 0xFF},
        {u"rgb(1,2)", 7},       {u"rgb(300,0,0)", 7},  {u"Navy", 0x800000},            {u"nocolour", 7},
    };
    for (const auto& C : Colors) {
        // The colour starts as 7, so a rejected text shows by leaving 7 in place. That holds for
        // the three-digit form, for a missing component and for one above 255. An accepted rgb(0,
        // 128, 255) gives 0xFF8000, blue in the highest byte.
        int32_t Color = 7;
        ParseCssColor(C.Text, Color);
        EXPECT_EQ(Color, C.Color) << Narrow(C.Text);
    }
}

TEST(HtmlCss, FontSizesCompoundAndShorthandsSplit) {
    // Base 10 points: 200% of 2em is four times the starting size.
    auto Doc = ReadHtmlText("<div style=\"font-size:2em\"><span style=\"font-size:200%\">x</span></div><p>n</p>"
                            "<p style=\"font-size:11pt\"><big>y</big></p>"
                            "<p style=\"font:italic bold 12px/30px Georgia, serif\">z</p>"
                            "<p style=\"font:12px/30px 'Courier New'\">m</p>");
    // The unstyled paragraph "n" supplies the base size, so the factor of four does not depend on
    // the default's actual value.
    const int32_t Base = CharFormatOf(*Doc, 1, 0)[csSize];
    EXPECT_EQ(CharFormatOf(*Doc, 0, 0)[csSize], Base * 4);
    EXPECT_EQ(CharFormatOf(*Doc, 2, 0)[csSize], 25);   // 11pt larger: 12.5pt
    const TCharFormat Z = CharFormatOf(*Doc, 3, 0);
    EXPECT_EQ(Z[csItalic], 1);
    EXPECT_EQ(Z[csBold], 1);
    // Sizes are in half points: 12px is 180 twips or 9 points, hence 18. The 30px after the slash
    // is the line height, 30 * 15 = 450 twips.
    EXPECT_EQ(Z[csSize], 18);
    EXPECT_EQ(GetParFormatField(Doc->Pars[3]->ParFormat, paLineSpacing), 450);
    EXPECT_EQ(GetParFormatField(Doc->Pars[3]->ParFormat, paLineRule), 0);
    // Telling the two families apart needs a font manager, so without one the comparison is left
    // out.
    if (FontManagerExists()) {
        EXPECT_NE(CharFormatOf(*Doc, 4, 0)[csFont], Z[csFont]);   // a monospace family
    }
}

TEST(HtmlCss, MarginsSelectorsAndAlignment) {
    auto Doc = ReadHtmlText(
        "<html><head><style>p.note { text-align: right } div p { color: red } #k { text-indent: 1in }</style></head>"
        "<body><p style=\"margin:10px 20px\">m</p><p class=\"x note y\">c</p><p id=\"k\">k</p>"
        "<h2>head</h2></body></html>");
    const TParFormat& M = Doc->Pars[0]->ParFormat;
    // The two-value margin gives the vertical distance first: 10px is 150 twips before and after,
    // 20px is 300 twips at the left.
    EXPECT_EQ(GetParFormatField(M, paLeftIndent), 300);
    EXPECT_EQ(GetParFormatField(M, paSpaceBefore), 150);
    EXPECT_EQ(GetParFormatField(M, paSpaceAfter), 150);
    // The class selector matches "note" as one word among the three in the class attribute.
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paAlignment), 2);
    EXPECT_EQ(CharFormatOf(*Doc, 1, 0)[csTextColor], DefaultCharFormat[csTextColor]);   // descendant selector ignored
    EXPECT_EQ(GetParFormatField(Doc->Pars[2]->ParFormat, paFirstIndent), 1440);
    const TParFormat& H = Doc->Pars[3]->ParFormat;
    // Checked first because two lookups that both gave -1 would make the next comparison pass
    // without any heading style.
    ASSERT_NE(Doc->Styles->IndexOfBuiltIn(2), -1);
    EXPECT_EQ(GetParFormatField(H, paStyle), Doc->Styles->IndexOfBuiltIn(2));
    EXPECT_EQ(CharFormatOf(*Doc, 3, 0)[csBold], 1);
}

TEST(HtmlImport, ListsNestAndFold) {
    auto Doc = ReadHtmlText("<ul><li>a<ul><li>b</ul><li>c<ol><li>d</ol><li><p>e</p><p>f</p></ul>");
    // Two p elements in one list item fold into a single paragraph joined by a line break, so five
    // items give five paragraphs and the indices below follow the order a, b, c, d, e.
    EXPECT_EQ(MainText(*Doc), "a<2>|b<2>|c<2>|d<2>|e<7>f<2>");
    auto ListOf = [&](int I) { return GetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paList); };
    auto LevelOf = [&](int I) { return GetParFormatField(Doc->Pars[size_t(I)]->ParFormat, paListLevel); };
    // A ul inside a ul stays in the same list and only moves one level down.
    EXPECT_EQ(ListOf(0), ListOf(1));
    EXPECT_EQ(LevelOf(0), 0);
    EXPECT_EQ(LevelOf(1), 1);
    EXPECT_NE(ListOf(3), ListOf(2));   // an "ol" in a "ul" starts a new list
    EXPECT_EQ(LevelOf(3), 1);
    TAutoList* Bullets = ListOfRef(ListOf(0));
    ASSERT_NE(Bullets, nullptr);
    EXPECT_TRUE(IsBulletStyle(Bullets->Levels[0].NumberStyle));
    EXPECT_EQ(Bullets->Levels[0].LevelText, WideString(1, char16_t(0xF0B7)));
    TAutoList* Numbers = ListOfRef(ListOf(3));
    ASSERT_NE(Numbers, nullptr);
    // The new list is used from level 1 and not level 0, because its ol is nested one deep.
    EXPECT_EQ(Numbers->Levels[1].NumberStyle, nsDecimal);
    // The first unit is the code 1, not the digit; the full stop after it is ordinary text.
    EXPECT_EQ(Numbers->Levels[1].LevelText, (WideString{char16_t(1), u'.'}));
    // The style overrides the decimal numbering an ol otherwise gets, and a ul without li elements
    // leaves its paragraph outside any list.
    auto Styled = ReadHtmlText("<ol style=\"list-style-type:upper-roman\"><li>x</ol><ul><p>no items</p></ul>");
    EXPECT_EQ(ListOfRef(GetParFormatField(Styled->Pars[0]->ParFormat, paList))->Levels[0].NumberStyle, nsUpperRoman);
    EXPECT_EQ(GetParFormatField(Styled->Pars[1]->ParFormat, paList), 0);
}

TEST(HtmlImport, TablesSpansAndWidths) {
    auto Doc = ReadHtmlText("<table><tr><td width=100>a</td><td>b</td><td width=\"20%\">c</td></tr>"
                            "<tr><td rowspan=2>d</td><td colspan=2>e</td></tr><tr><td>f</td><td>g</td></tr></table>"
                            "<p>after</p>");
    // Code 4 ends a cell and code 5 a row. The third row begins with an empty cell, the place
    // covered by the rowspan of "d", so it has three cells although the markup gives it two.
    EXPECT_EQ(MainText(*Doc), "a<4>|b<4>|c<4>|<5>|d<4>|e<4>|<5>|<4>|f<4>|g<4>|<5>|after<2>");
    ASSERT_EQ(Doc->TableRows.size(), 3u);
    const TTableRow& R0 = *Doc->TableRows[0];
    ASSERT_EQ(R0.Cells.size(), 3u);
    // 100 pixels are 1500 twips. The third column takes 20% of 12240, which is 2448, and the
    // column without a width gets the remaining 8292, so its right edge lies at 9792.
    EXPECT_EQ(R0.Cells[0].RightEdge, 1500);
    EXPECT_EQ(R0.Cells[2].RightEdge - R0.Cells[1].RightEdge, 12240 * 20 / 100);
    EXPECT_EQ(R0.Cells[2].RightEdge, 12240);
    // A rowspan is stored as a pair: the top cell is marked FirstMerged and the cell below it
    // Merged.
    EXPECT_EQ(Doc->TableRows[1]->Cells[0].FirstMerged, 1);
    EXPECT_EQ(Doc->TableRows[2]->Cells[0].Merged, 1);
    // The cell with colspan=2 is one cell whose right edge is that of the last column it covers.
    EXPECT_EQ(Doc->TableRows[1]->Cells[1].RightEdge, 12240);
    EXPECT_GT(GetParFormatField(Doc->Pars[0]->ParFormat, paTableLevel), 0);
    // Cell and row ends count as paragraphs: four in each of the first two rows and in the third
    // gives 0 to 10, so "after" has index 11.
    EXPECT_EQ(GetParFormatField(Doc->Pars[11]->ParFormat, paTableLevel), 0);

    // A row holds at most 63 cells here, so 70 cells continue in a second row with the other 7.
    std::string Wide = "<table><tr>";
    for (int I = 0; I < 70; ++I) Wide += "<td>" + std::to_string(I) + "</td>";
    Wide += "</tr></table>";
    auto Long = ReadHtmlText(Wide);
    ASSERT_EQ(Long->TableRows.size(), 2u);
    EXPECT_EQ(Long->TableRows[0]->Cells.size(), 63u);
    EXPECT_EQ(Long->TableRows[1]->Cells.size(), 7u);
    // A nested table is plain text in the outer cell; without tables allowed, all is plain.
    auto Nested = ReadHtmlText("<table><tr><td>x<table><tr><td>y</td></tr></table></td></tr></table>");
    EXPECT_EQ(Nested->TableRows.size(), 1u);
    TOpenFlags NoTables;
    NoTables.NoTables = true;
    auto Plain = ReadHtmlText("<table><tr><td>x</td></tr></table>", nullptr, NoTables);
    EXPECT_TRUE(Plain->TableRows.empty());
    EXPECT_EQ(MainText(*Plain), "x<2>");
}

TEST(HtmlImport, LinksBookmarksRulesAndQuotes) {
    auto Doc = ReadHtmlText("<p id=\"top\"><a href=\"http://example.com/x#frag\" title=\"Tip\">link</a> "
                            "<a href=\"#top\"></a><q>q</q></p><hr width=\"50%\" align=left>");
    TField* Link = nullptr;
    TField* Mark = nullptr;
    int Links = 0;
    // Link keeps the first hyperlink, the one with an address and a title; the second, empty one
    // is only counted.
    for (auto& F : Doc->Fields) {
        if (F->Kind == fkField && F->FieldType == ftHyperlink && !Link) Link = F.get();
        if (F->Kind == fkField && F->FieldType == ftHyperlink) ++Links;
        if (F->Kind == fkBookmark) Mark = F.get();
    }
    ASSERT_NE(Link, nullptr);
    EXPECT_EQ(Links, 2);
    AnsiString Address, Bookmark;
    WideString Tip;
    // The part after the # in the href is split off as the bookmark, and the title attribute
    // arrives as the tip.
    ParseHyperlinkFieldCode(Link->CodeText, Address, Bookmark, &Tip);
    EXPECT_EQ(Address, "http://example.com/x");
    EXPECT_EQ(Bookmark, "frag");
    EXPECT_EQ(Tip, u"Tip");
    ASSERT_NE(Mark, nullptr);
    EXPECT_EQ(Mark->CodeText, u"top");
    // The empty link gets a space; the quote its marks.
    EXPECT_NE(MainText(*Doc).find("link  \"q\""), std::string::npos) << MainText(*Doc);
    // Underlining of links follows the program's setting, so the expectation is taken from the
    // option and not fixed.
    EXPECT_EQ(CharFormatOf(*Doc, 0, 0)[csUnderline], Options.Edit.HLinkULine ? ulSingle : 0);
    ASSERT_FALSE(Doc->Shapes.empty());
    const TShape& Rule = *Doc->Shapes.back();
    EXPECT_TRUE(Rule.IsHorizontalRule());
    // The width is in tenths of a percent, so 50% is stored as 500.
    EXPECT_EQ(Rule.Props.GetProp(spPctHR), 500);
    EXPECT_EQ(Rule.Props.GetProp(spAlignHR), 0);
}

TEST(HtmlImport, PicturesFromDataAddressesOnly) {
    // A 1 x 1 PNG.
    const std::string Png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";
    // Nothing is written for a picture: no file in the program's temporary
    // folder, and none anywhere in the system's named after the address.
    const auto Listing = [](const std::string& Folder) {
        std::set<std::string> Names;
        for (auto& E : std::filesystem::directory_iterator(Folder)) Names.insert(E.path().filename().string());
        return Names;
    };
    // A temporary folder of the test's own: other test programs running beside
    // this one write theirs into the shared one.
    test::TScratchFolder OwnTemp;
    // What the system's folder held before: other programs' files there may
    // bear any name.
    const std::string SystemTemp = std::filesystem::temp_directory_path().string();
    const std::set<std::string> SystemBefore = Listing(SystemTemp);
    struct TPrivateTemp {
        test::TEnvOverride Tmp;
        // Tmp is initialised before this body runs, so the folders are reset when TMPDIR already
        // names the private folder.
        explicit TPrivateTemp(const std::string& Folder) : Tmp("TMPDIR", Folder.c_str()) { ResetDataFolders(); }
        ~TPrivateTemp() { ResetDataFolders(); }
    };
    // An optional lets the override end in the middle of the test, before the system's folder is
    // listed again.
    std::optional<TPrivateTemp> Private(std::in_place, OwnTemp.File(""));
    const std::set<std::string> OwnBefore = Listing(GetTempFolder());
    // Four images, two shapes: the web address is not fetched, and the third lacks the base64
    // marker, so its data is not taken as a picture.
    auto Doc = ReadHtmlText("<p><img src=\"data:image/png;base64," + Png + "\" width=\"30\">"
                            "<img src=\"http://example.com/a.png\"><img src=\"data:image/png," + Png + "\">"
                            "<img style=\"float:right\" src=\"data:image/png;base64," + Png + "\"></p>");
    ASSERT_EQ(Doc->Shapes.size(), 2u);
    const TShape& Inline = *Doc->Shapes[0];
    // The goal size is the picture's own, 1 pixel or 15 twips; width="30" is reached by scaling it
    // to 3000 percent.
    EXPECT_EQ(Inline.Props.GoalWidth, 15);
    EXPECT_EQ(Inline.Props.ScaleX, 3000);
    EXPECT_EQ(Inline.Props.WrapKind, 0);
    const TShape& Floating = *Doc->Shapes[1];
    EXPECT_EQ(Floating.Props.WrapKind, 2);
    EXPECT_EQ(Floating.Props.GetProp(spPosH), 3);
    // The two pictures keep their bytes in backing files of the program's
    // temporary folder; nothing is written for the web address (the clipboard's
    // folder of this run may appear: a folder, no file).
    int32_t Backing = 0;
    // The count must come before the override ends, as GetTempFolder has to name the private
    // folder both here and in the listing taken before.
    for (const std::string& Name : Listing(GetTempFolder()))
        if (!OwnBefore.count(Name) && !std::filesystem::is_directory(GetTempFolder() + Name)) ++Backing;
    EXPECT_EQ(Backing, int32_t(Doc->Shapes.size()));
    Private.reset();
    for (const std::string& Name : Listing(SystemTemp))
        if (!SystemBefore.count(Name))
            EXPECT_TRUE(Name.find("example.com") == std::string::npos && Name.find("a.png") == std::string::npos) << Name;
    // A picture wider than the text area is scaled down, proportions kept.
    auto Wide = ReadHtmlText("<img width=\"20000\" height=\"10\" src=\"data:image/png;base64," + Png + "\">");
    ASSERT_EQ(Wide->Shapes.size(), 1u);
    const TShapeProps& P = Wide->Shapes[0]->Props;
    // Goal width times scale is the width shown. The 20000 pixels asked for would be 300000 twips,
    // so the scale has to be cut to fit 12240; the product is formed in 64 bits to rule out
    // overflow.
    EXPECT_LE(int64_t(P.GoalWidth) * P.ScaleX / 100, 12240);
    EXPECT_GE(P.ScaleY, 5);
}

TEST(HtmlImport, CorpusFilesOpen) {
    const std::filesystem::path Folder = test::CorpusPath("html");
    if (!std::filesystem::exists(Folder)) GTEST_SKIP() << "no corpus";
    int Files = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
        if (!Entry.is_regular_file()) continue;
        const std::string Bytes = test::ReadFile(Entry.path().string());
        bool Ok = false;
        TOpenFlags Quiet;
        Quiet.NoPrompts = true;
        auto Doc = ReadHtmlText(Bytes, &Ok, Quiet);
        EXPECT_TRUE(Ok) << Entry.path();
        for (const auto& Par : Doc->Pars) {
            std::string Error;
            // Only paragraphs closed by an end code are checked, since the last one of a page may
            // have none, as with the lone span in HeaderAndParagraphs.
            if (Par->Length() > 0 && IsParEndTextCode(Par->CharAt(Par->Length() - 1))) {
                EXPECT_TRUE(Par->CheckInvariants(&Error)) << Entry.path() << ": " << Error;
            }
        }
        ++Files;
    }
    // Guards against a nearly empty folder, with which the loop would pass having tested next to
    // nothing.
    EXPECT_GT(Files, 50);
}

} // namespace
} // namespace qv
