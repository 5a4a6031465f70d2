#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"
#include "tests/TestSupport.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "foundation/FontManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

// fontconfig loses a block while it parses its configuration; not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace qv {
namespace QV_FILE_NS {

using test::CharFormatOf;
using test::ItemsOf;
using test::MainText;
using test::ParText;
using test::ReadRtfText;
using test::StoryText;

int32_t ParAttr(const TDoc& Doc, int32_t Par, int Attr) { return GetParFormatField(Doc.Par(Par)->ParFormat, Attr); }

TEST(RtfReaderTest, TextAfterTheOutermostGroupIsNotRead) {
    bool Ok = false;
    auto Doc = ReadRtfText("{\\rtf1 a}b", {}, &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(MainText(*Doc), "a");
}

TEST(RtfReaderTest, GroupsScopeCharacterAndParagraphFormats) {
    auto Doc = ReadRtfText("{\\rtf1 {\\b x}y}");
    EXPECT_EQ(ItemsOf(*Doc, 0), "2:1 'x' 2:0 'y'");
    EXPECT_EQ(CharFormatOf(*Doc, 0, 0)[csBold], 1);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 1)[csBold], 0);

    // A paragraph property set in a group without a "par" goes with the group.
    auto Undone = ReadRtfText("{\\rtf1 {\\qc x}y\\par z}");
    EXPECT_EQ(ParAttr(*Undone, 0, paAlignment), 0);
    auto Kept = ReadRtfText("{\\rtf1 {\\qc x\\par}y}");
    EXPECT_EQ(ParAttr(*Kept, 0, paAlignment), 1);
}

// A group that opens with a word, not a control word, keeps that word, in the
// main text and in a header alike; a word after a control word still is one.
TEST(RtfReaderTest, AGroupOpeningWithTextKeepsItsFirstWord) {
    auto Doc = ReadRtfText("{\\rtf1{\\header \\pard\\plain \\cgrid {First Page Header\\par }}"
                           "\\pard\\plain \\f0\\cgrid {Body Text\\par \\page Body Text page 2\\par }{\\b Bold}}");
    EXPECT_EQ(MainText(*Doc), "Body Text<2>|<8>Body Text page 2<2>|Bold");
    EXPECT_EQ(StoryText(*Doc, stHeadersFooters), "First Page Header<2>");
    EXPECT_EQ(CharFormatOf(*Doc, 2, 0)[csBold], 1);
}

TEST(RtfReaderTest, UnicodeEscapesAndTheirFallbacks) {
    auto Euro = ReadRtfText("{\\rtf1\\uc2\\u8364\\'80\\'80}");
    ASSERT_EQ(Euro->Par(0)->Length(), 1);
    EXPECT_EQ(Euro->Par(0)->TextBytes().Data[0], 0x80);   // the euro sign of code page 1252

    EXPECT_EQ(MainText(*ReadRtfText("{\\rtf1\\u8364?x}")), "\x80x");
    EXPECT_EQ(MainText(*ReadRtfText("{\\rtf1\\u8194?}")), "<18>");
    auto Snowman = ReadRtfText("{\\rtf1\\u9731?}");
    EXPECT_EQ(MainText(*Snowman), "<17>");
    EXPECT_NE(ItemsOf(*Snowman, 0).find("24:9731"), std::string::npos);
    auto Private = ReadRtfText("{\\rtf1\\u-4064?}");
    EXPECT_NE(ItemsOf(*Private, 0).find("24:61472"), std::string::npos);   // 0xF020
}

TEST(RtfReaderTest, SpecialBytesEscapesAndSymbols) {
    const struct {
        const char* Rtf;
        const char* Text;
    } Cases[] = {
        {"{\\rtf1 a\x96" "b}", "a<14>b"},
        {"{\\rtf1 a\\'96b}", "a<14>b"},
        {"{\\rtf1 a\x97\xa0" "b}", "a<13><11>b"},
        {"{\\rtf1 a\\-b\\_c\\~d}", "a<15>b<12>c<11>d"},
        {"{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
        {"{\\rtf1 a\\tab b\\line c}", "a<9>b<7>c"},
        {"{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}", "<13><14>\x95\x91\x92\x93\x94"},
        {"{\\rtf1 a\\:b\\|c}", "abc"},
        {"{\\rtf1 a\r\nb}", "ab"},
        {"{\\rtf1 a\\\nb}", "a<2>|b"},
        {"{\\rtf1 {\\*\\unknown skipped}kept}", "kept"},
        {"{\\rtf1 {\\deleted gone}here}", "here"},
        {"{\\rtf1 a\\bin3 {}}b}", "ab"},
        {"{\\rtf1\\mac \\'8a}", "\xe4"},
        {"{\\rtf1\\mac \\'d2" "A\\'d3 \\'ce}", "\x93" "A\x94 \x8c"},
    };
    for (const auto& C : Cases) EXPECT_EQ(MainText(*ReadRtfText(C.Rtf)), C.Text) << C.Rtf;
}

TEST(RtfReaderTest, CharacterWordsAndTheirLimits) {
    auto Doc = ReadRtfText("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                           "\\fs1 a\\fs2001 b\\fs2 c\\charscalex0 d\\charscalex601 e\\charscalex50 f"
                           "\\cf5 g\\cf1 h\\lang9 i\\up7 j\\dn7 k\\expnd2 l\\ulth m\\ulnone n}");
    const int32_t Size = DefaultCharFormat[csSize];
    EXPECT_EQ(CharFormatOf(*Doc, 0, 0)[csSize], Size);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 1)[csSize], Size);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 2)[csSize], 2);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 4)[csScale], DefaultCharFormat[csScale]);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 5)[csScale], 50);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 6)[csTextColor], ColorAutomatic);   // only three colours
    EXPECT_EQ(CharFormatOf(*Doc, 0, 7)[csTextColor], 0x0000FF);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 8)[csLanguage], 1033);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 9)[csOffset], 3);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 10)[csOffset], -3);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 11)[csSpacing], 10);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 12)[csUnderline], 6);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 13)[csUnderline], 0);
}

TEST(RtfReaderTest, ParagraphWords) {
    auto Doc = ReadRtfText("{\\rtf1{\\stylesheet{\\s0 Normal;}}"
                           "\\s7\\sl0 a\\par\\pard\\sl-300\\slmult1 b\\par\\pard\\outlinelevel12\\sb120\\qj c\\par"
                           "\\pard\\sbauto1 d\\par\\sbauto0 e\\par\\pard\\hyphpar f\\par\\hyphpar0 g\\par}");
    EXPECT_EQ(ParAttr(*Doc, 0, paStyle), 0);   // no style numbered 7
    EXPECT_EQ(ParAttr(*Doc, 0, paLineSpacing), 240);
    EXPECT_EQ(ParAttr(*Doc, 0, paLineRule), 0);
    EXPECT_EQ(ParAttr(*Doc, 1, paLineSpacing), -300);
    EXPECT_EQ(ParAttr(*Doc, 1, paLineRule), 0);
    EXPECT_EQ(ParAttr(*Doc, 2, paOutlineLevel), 9);
    EXPECT_EQ(ParAttr(*Doc, 2, paSpaceBefore), 120);
    EXPECT_EQ(ParAttr(*Doc, 2, paAlignment), 3);
    EXPECT_EQ(ParAttr(*Doc, 3, paSpaceBefore), -20);
    EXPECT_EQ(ParAttr(*Doc, 4, paSpaceBefore), 0);
    EXPECT_EQ(ParAttr(*Doc, 5, paNoHyphenation), 0);
    EXPECT_EQ(ParAttr(*Doc, 6, paNoHyphenation), 1);
}

TEST(RtfReaderTest, IndentsInTheParagraphsOwnDirection) {
    // Newer writers give the indents as "lin"/"rin", alone or beside "li"/"ri":
    // in paragraphs, notes, styles and list levels.
    auto Doc = ReadRtfText(
        "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\lin500\\rin400 Quote;}}"
        "{\\*\\listtable{\\list\\listid7{\\listlevel\\levelnfc0\\fi-360\\lin720{\\leveltext\\'02\\'00.;}}}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
        "\\pard\\lin283\\rin144\\fi-283 a\\par\\pard\\li100\\ri50\\lin200\\rin70 b"
        "\\chftn{\\footnote\\pard\\plain\\lin283\\fi-283 {\\up6\\chftn} note}\\par\\pard\\s1 c\\par}");
    EXPECT_EQ(ParAttr(*Doc, 0, paLeftIndent), 283);
    EXPECT_EQ(ParAttr(*Doc, 0, paRightIndent), 144);
    EXPECT_EQ(ParAttr(*Doc, 0, paFirstIndent), -283);
    EXPECT_EQ(ParAttr(*Doc, 1, paLeftIndent), 200);
    EXPECT_EQ(ParAttr(*Doc, 1, paRightIndent), 70);
    EXPECT_EQ(GetParFormatField(Doc->Par(Doc->FirstParOfStory(stFootnotes))->ParFormat, paLeftIndent), 283);
    const int32_t QuoteIndex = Doc->Styles->IndexOfName("Quote");
    ASSERT_GE(QuoteIndex, 0);
    const TStyle* Quote = Doc->Styles->Items[size_t(QuoteIndex)].get();
    EXPECT_EQ(GetParFormatField(Quote->ParFormat, paLeftIndent), 500);
    EXPECT_EQ(GetParFormatField(Quote->ParFormat, paRightIndent), 400);
    ASSERT_EQ(Doc->Lists.size(), 1u);
    EXPECT_EQ(GetParFormatField(Doc->Lists[0]->Levels[0].ParFormat, paLeftIndent), 720);
}

// The stops of a paragraph's tab list as "position:kind:leader" joined with " ".
std::string TabsOf(const TDoc& Doc, int32_t Par) {
    std::string Out;
    const int32_t Index = ParAttr(Doc, Par, paTabs);
    if (const TTabTable* Tabs = TabManager().TabList(Index == UnsetInt32 ? 0 : Index))
        for (const uint32_t Packed : Tabs->Stops) {
            const TTabStop Stop = UnpackTabStop(Packed);
            Out += (Out.empty() ? "" : " ") + std::to_string(Stop.Position) + ":" + std::to_string(Stop.Kind) + ":" +
                   std::to_string(Stop.Leader);
        }
    return Out;
}

TEST(RtfReaderTest, TabStops) {
    // Stops come in pieces (a group opening commits what was read so far); a list
    // stop adds nothing and the next "tx" is a plain left stop again.
    auto Doc = ReadRtfText("{\\rtf1\\pard\\tx720\\tqr\\tldot\\tx5000{\\b a}\\tb3000\\jclisttab\\tx100\\tx2000 "
                           "\\tqc\\tx720 x\\par y\\par\\pard z\\par"
                           "\\pard\\tx0\\tx99999999 w\\par}");
    EXPECT_EQ(TabsOf(*Doc, 0), "720:1:0 2000:0:0 3000:4:0 5000:2:1");
    // The next paragraph keeps the list until "pard".
    EXPECT_EQ(ParAttr(*Doc, 1, paTabs), ParAttr(*Doc, 0, paTabs));
    EXPECT_EQ(ParAttr(*Doc, 2, paTabs), 0);
    // Positions are clamped, not cut.
    EXPECT_EQ(TabsOf(*Doc, 3), "15:0:0 " + std::to_string(MaxTabPosition) + ":0:0");
}

TEST(RtfReaderTest, ParagraphBorders) {
    auto Doc = ReadRtfText("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}"
                           "\\pard\\brdrt\\brdrs\\brdrw15\\brsp40\\brdrcf1\\brdrw99{\\i a}"
                           "\\brdrb\\brdrdb\\brdrw10 b\\par c\\par\\pard\\brdrw30 d\\par}");
    const int32_t Index = ParAttr(*Doc, 0, paBorders);
    ASSERT_GT(Index, 0);
    const TBorderSet Set = GetBorderSet(Index);
    // The top border was given before the group, the bottom one after it: both stay.
    EXPECT_EQ(Set.Borders[bsTop].Type, btSingle);
    EXPECT_EQ(Set.Borders[bsTop].Width, 15);   // a second "brdrw" without a side word changes nothing
    EXPECT_EQ(Set.Borders[bsTop].Distance, 40);
    EXPECT_EQ(Set.Borders[bsTop].Color, 0x0000FF);
    EXPECT_EQ(Set.Borders[bsBottom].Type, btDouble);
    EXPECT_EQ(Set.Borders[bsBottom].Width, 10);
    EXPECT_EQ(Set.Borders[bsBottom].Distance, 20);
    EXPECT_EQ(Set.Borders[bsBottom].Color, int32_t(0xFF000000));
    EXPECT_EQ(Set.Borders[bsLeft].Type, btNone);
    EXPECT_EQ(ParAttr(*Doc, 1, paBorders), Index);
    // "brdrw" with no side word after "pard" gives no borders.
    EXPECT_EQ(ParAttr(*Doc, 2, paBorders), 0);
}

TEST(RtfReaderTest, StylesKeepTheirTabsAndBorders) {
    auto Doc = ReadRtfText("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\tx1440\\brdrb\\brdrs\\brdrw10 Quote;}"
                           "{\\s2\\tx9000{\\*\\stloverrides\\tqr\\tx4000} Own;}{\\*\\cs3\\tx500 Char;}}"
                           "\\pard\\s1 x\\par}");
    const TStyleList& Styles = *Doc->Styles;
    const TStyle* Quote = Styles.At(Styles.IndexOfName("Quote"));
    const TStyle* Own = Styles.At(Styles.IndexOfName("Own"));
    ASSERT_TRUE(Quote && Own);
    const TTabTable* QuoteTabs = TabManager().TabList(GetParFormatField(Quote->ParFormat, paTabs));
    ASSERT_TRUE(QuoteTabs);
    ASSERT_EQ(QuoteTabs->Count(), 1);
    EXPECT_EQ(TabStopPosition(QuoteTabs->Stops[0]), 1440);
    EXPECT_EQ(GetBorderSet(GetParFormatField(Quote->ParFormat, paBorders)).Borders[bsBottom].Type, btSingle);
    // The style's own stops replace the resolved ones written before them.
    const TTabTable* OwnTabs = TabManager().TabList(GetParFormatField(Own->ParFormat, paTabs));
    ASSERT_TRUE(OwnTabs);
    ASSERT_EQ(OwnTabs->Count(), 1);
    EXPECT_EQ(UnpackTabStop(OwnTabs->Stops[0]).Kind, tkRight);
    // Nothing leaks from the style sheet into the text.
    EXPECT_EQ(ParAttr(*Doc, 0, paTabs), 0);
}

TEST(RtfReaderTest, AnEscapedBraceInStyleOverridesDoesNotEndTheGroup) {
    auto Doc = ReadRtfText(R"({\rtf1{\stylesheet{\s0 Normal;}{\s1\i{\*\stloverrides\b\}\{\i0} Own;}})"
                           R"(\pard\s1 x\par})");
    const TStyleList& Styles = *Doc->Styles;
    const TStyle* Own = Styles.At(Styles.IndexOfName("Own"));
    ASSERT_TRUE(Own);
    EXPECT_EQ(Own->CharFormat[csBold], 1);
    EXPECT_EQ(Own->CharFormat[csItalic], 0);
    EXPECT_EQ(MainText(*Doc), "x<2>");
}

TEST(RtfReaderTest, DocumentWords) {
    auto Doc = ReadRtfText("{\\rtf1\\deftab0\\viewscale150\\viewzk5\\hyphauto\\hyphhotz200 x}");
    EXPECT_EQ(Doc->DefaultTab, 720);
    EXPECT_EQ(Doc->Zoom, 150);
    EXPECT_EQ(Doc->FitMode, 0);   // zoom kind 5 is ignored
    EXPECT_EQ(Doc->HyphenateAuto, 1);
    EXPECT_EQ(Doc->HyphenationZone, 200);
    EXPECT_EQ(ReadRtfText("{\\rtf1\\viewzk1 x}")->FitMode, 3);
}

TEST(RtfReaderTest, TablesRowsAndCells) {
    auto Doc = ReadRtfText("{\\rtf1\\trowd\\trleft100\\trwwidth5000\\trbrdrt\\brdrs\\brdrw15\\brdrw30"
                           "\\clvmgf\\cellx1000\\cellx40000 \\intbl a\\cell b\\cell\\row\\pard after\\par}");
    EXPECT_EQ(MainText(*Doc), "a<4>|b<4>|<5>|after<2>");
    ASSERT_EQ(Doc->TableRows.size(), 1u);
    const TTableRow& Row = *Doc->TableRows[0];
    EXPECT_EQ(Row.LeftEdge, 100);
    EXPECT_EQ(Row.Format.PreferredWidth, 0);   // no width unit 2 given
    EXPECT_EQ(Row.Format.Borders[1].Style, 1);
    EXPECT_EQ(Row.Format.Borders[1].Width, 15);   // the second width has no side word
    ASSERT_EQ(Row.Cells.size(), 2u);
    EXPECT_EQ(Row.Cells[0].RightEdge, 1000);
    EXPECT_EQ(Row.Cells[0].FirstMerged, 1);
    EXPECT_EQ(Row.Cells[1].RightEdge, 31680);
    EXPECT_EQ(ParAttr(*Doc, 0, paTableLevel), 1);
    EXPECT_TRUE(Doc->FileState.HasTables);

    // Rows keep their definition until "trowd"; missing definitions are made up.
    auto Second = ReadRtfText("{\\rtf1\\trowd\\cellx1000 a\\cell\\row b\\cell c\\cell\\row}");
    ASSERT_EQ(Second->TableRows.size(), 2u);
    ASSERT_EQ(Second->TableRows[1]->Cells.size(), 2u);
    EXPECT_EQ(Second->TableRows[1]->Cells[1].RightEdge, 1720);
}

TEST(RtfReaderTest, ARowEndWithoutCellsKeepsItsTextAndMakesNoEmptyRow) {
    // A damaged cell word leaves "Notes:" without its cell mark; a second row end
    // has nothing to end.
    auto Doc = ReadRtfText("{\\rtf1\\trowd\\cellx1000\\intbl a\\cell\\row\\trowd\\cellx1000\\intbl Notes:\\cel@\\row"
                           "\\row\\pard z\\par}");
    EXPECT_EQ(MainText(*Doc), "a<4>|<5>|Notes:@<4>|<5>|z<2>");
    EXPECT_EQ(Doc->TableRows.size(), 2u);
}

TEST(RtfReaderTest, OldHorizontalMergesGiveOneWideCell) {
    // "clmgf" starts a merge, "clmrg" cells join it: the first cell reaches to the
    // last merged cell's edge and keeps the text of all; the next row, which states
    // no definitions of its own, is merged the same way.
    auto Doc = ReadRtfText("{\\rtf1\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\clmrg\\cellx3000\\cellx4000"
                           "\\intbl wide\\cell\\cell x\\cell last\\cell\\row\\intbl a\\cell\\cell\\cell b\\cell\\row"
                           "\\pard after\\par}");
    EXPECT_EQ(MainText(*Doc), "widex<4>|last<4>|<5>|a<4>|b<4>|<5>|after<2>");
    ASSERT_EQ(Doc->TableRows.size(), 2u);
    for (const auto& Row : Doc->TableRows) {
        ASSERT_EQ(Row->Cells.size(), 2u);
        EXPECT_EQ(Row->Cells[0].RightEdge, 3000);
        EXPECT_EQ(Row->Cells[1].RightEdge, 4000);
    }
}

TEST(RtfReaderTest, NestedTablesKeepTheirTextOnce) {
    // The nested row's cells become paragraphs of the enclosing cell; the plain
    // stand-in for readers without nested tables is not read as well.
    auto Doc = ReadRtfText("{\\rtf1\\trowd\\cellx4000\\cellx8000\\pard\\intbl a\\cell"
                           "\\pard\\intbl\\itap2 n1\\nestcell n2\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000"
                           "\\cellx2000\\nestrow}{\\nonesttables n1\\tab n2\\par}\\pard\\intbl after\\cell\\row"
                           "\\pard z\\par}");
    EXPECT_EQ(MainText(*Doc), "a<4>|n1<2>|n2<2>|after<4>|<5>|z<2>");
    ASSERT_EQ(Doc->TableRows.size(), 1u);
    EXPECT_EQ(Doc->TableRows[0]->Cells.size(), 2u);
}

// A nested cell's end that opens a group (as some writers put it) still ends
// the paragraph: the text on either side stays apart.
TEST(RtfReaderTest, ANestedCellEndOpeningAGroupEndsItsParagraph) {
    auto Doc = ReadRtfText("{\\rtf1\\trowd\\cellx4000\\pard\\intbl\\itap2 inner{\\nestcell{\\nonesttables\\par}\\pard}"
                           "{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}\\intbl\\itap1 outer\\cell\\row}");
    EXPECT_EQ(MainText(*Doc), "inner<2>|outer<4>|<5>");
}

// Word and the programs that follow it name a cell's left padding "clpadt" and
// its top padding "clpadl"; a row's own paddings keep their plain names.
TEST(RtfReaderTest, CellPaddingsAreReadAsTheirWritersMeanThem) {
    auto Doc = ReadRtfText("{\\rtf1\\trowd\\trpaddl50\\trpaddt7\\clpadt108\\clpadft3\\clpadr96\\clpadl12\\clpadb4"
                           "\\cellx4000\\pard\\intbl a\\cell\\row}");
    ASSERT_EQ(Doc->TableRows.size(), 1u);
    const TTableRow& Row = *Doc->TableRows[0];
    EXPECT_EQ(Row.Format.Paddings[0], 50);   // row: left, top, right, bottom
    EXPECT_EQ(Row.Format.Paddings[1], 7);
    ASSERT_EQ(Row.Cells.size(), 1u);
    EXPECT_EQ(Row.Cells[0].Format.Paddings, (std::array<int32_t, 4>{12, 108, 96, 4}));   // top, left, right, bottom
}

TEST(RtfReaderTest, ASixtyFourthCellIsAParagraphMark) {
    std::string Rtf = "{\\rtf1\\trowd ";
    for (int I = 0; I < 64; ++I) Rtf += "\\cellx" + std::to_string(100 * (I + 1));
    for (int I = 0; I < 64; ++I) Rtf += "x\\cell ";
    Rtf += "}";
    auto Doc = ReadRtfText(Rtf);
    // Without "intbl" the cells are no table: once loaded, their cell ends are
    // paragraph marks too, or layout would end a cell it never opened.
    EXPECT_EQ(ParText(*Doc, 62), "x<2>");
    EXPECT_EQ(ParText(*Doc, 63), "x<2>");
    // A 64th definition is ignored too.
    auto Defs = ReadRtfText(Rtf + "\\row");
    EXPECT_EQ(Defs->TableRows.empty() ? size_t(0) : Defs->TableRows[0]->Cells.size(), size_t(0));
}

TEST(RtfReaderTest, SectionsAndBreaks) {
    auto Doc = ReadRtfText("{\\rtf1\\paperw12240\\margl1000 a\\sect\\sectd\\sbkodd\\cols2 b\\page c\\column d}");
    EXPECT_EQ(MainText(*Doc), "a<3>|b<8>c<6>d");
    ASSERT_EQ(Doc->Sections.size(), 2u);
    EXPECT_EQ(Doc->Sections[0]->SectFormat.BreakKind, sbOddPage);
    EXPECT_EQ(Doc->Sections[1]->SectFormat.ColumnCount, 2);
    EXPECT_EQ(Doc->Sections[1]->PageParams.LeftMargin, 1000);   // "sectd" copies the first section's page

    auto One = ReadRtfText("{\\rtf1\\sbkodd x}");
    EXPECT_EQ(One->Sections[0]->SectFormat.BreakKind, DefaultSectionFormat.BreakKind);

    TOpenFlags InCell;
    InCell.InTable = true;
    auto Pasted = ReadRtfText("{\\rtf1 a\\sect b\\page c}", InCell);
    EXPECT_EQ(MainText(*Pasted), "a<2>|b<7>c");
    EXPECT_EQ(Pasted->Sections.size(), 1u);
}

TEST(RtfReaderTest, FontAndColourTables) {
    auto Doc = ReadRtfText("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f3\\fcharset2 Symbol;}{\\f4 ;}}"
                           "{\\colortbl;\\red255;}\\f3 s\\f0 a\\f9 d\\cf1 r}");
    const TFontManager& Fonts = FontManager();
    ASSERT_NE(Fonts.Font(CharFormatOf(*Doc, 0, 0)[csFont]), nullptr);
    EXPECT_EQ(Fonts.Font(CharFormatOf(*Doc, 0, 0)[csFont])->FaceName, "Symbol");
    EXPECT_EQ(Fonts.Font(CharFormatOf(*Doc, 0, 1)[csFont])->FaceName, "Arial");
    // An unknown number gives the first font read.
    EXPECT_EQ(Fonts.Font(CharFormatOf(*Doc, 0, 2)[csFont])->FaceName, "Arial");
    EXPECT_EQ(CharFormatOf(*Doc, 0, 3)[csTextColor], 0x0000FF);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 0)[csTextColor], DefaultCharFormat[csTextColor]);
}

// The text of a paragraph in UTF-16, without its mark.
std::u16string WideParText(TDoc& Doc, int32_t Index) {
    TPar& P = *Doc.Pars[size_t(Index)];
    P.EnsureUnicodeText();
    std::u16string T = P.Side().UnicodeText;
    if (!T.empty() && T.back() == tcParMark) T.pop_back();
    return T;
}

TEST(RtfReaderTest, TheDocumentCodePageIsThatOfFontsWithoutACharset) {
    const std::string Body = "\\f0 \\'cf\\'f0\\'e8\\f1 \\'e9\\par}";
    auto Doc = ReadRtfText("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Times New Roman;}{\\f1\\fcharset0 Arial;}}" + Body);
    EXPECT_EQ(WideParText(*Doc, 0), u"\u041f\u0440\u0438\u00e9");
    // Without a code page of the header the text is Western.
    auto Western = ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1\\fcharset0 Arial;}}" + Body);
    EXPECT_EQ(WideParText(*Western, 0), u"\u00cf\u00f0\u00e8\u00e9");
}

TEST(RtfReaderTest, DoubleByteTextIsReadAsItsCharacters) {
    // Shift-JIS pairs: a trail byte that is a special byte in Western text (A0),
    // a pair split by a formatting word, and a trail byte written as plain text.
    auto Doc = ReadRtfText("{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 "
                           "\\'82\\'b1\\'82\\fs24\\'ea\\'82\\'a0\\'83A x\\par}");
    EXPECT_EQ(WideParText(*Doc, 0), u"\u3053\u308c\u3042\u30a2 x");
}

TEST(RtfReaderTest, MacJapaneseTextIsReadAsItsCharacters) {
    struct Case {
        const char* Rtf;
        const char16_t* Text;
    } Cases[] = {
        // The document's code page names Mac Japanese; its fonts name no character set.
        {"{\\rtf1\\mac\\ansicpg10001{\\fonttbl{\\f0 Osaka;}}\\f0 \\'82\\'b1\x82\xea x\\par}", u"\u3053\u308c x"},
        // A font of the Japanese character set in a Mac file, beside a Mac Roman one;
        // the single bytes of Mac Japanese that Shift-JIS leaves unassigned.
        {"{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset128 Osaka;}{\\f1 Times;}}\\f0 \\'82\\'a0\\'fd\\'fe\\'ff\\f1 \\'8e\\par}",
         u"\u3042\u00a9\u2122\u2026\u00e9"},
        // The Mac character set of Japanese.
        {"{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset78 Osaka;}}\\f0 \\'83\\'41\\par}", u"\u30a2"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Rtf);
        auto Doc = ReadRtfText(C.Rtf);
        EXPECT_EQ(WideParText(*Doc, 0), C.Text);
    }
}

// A paragraph on a page 3 in wide: "ab ", Before hiragana, Middle (RTF), 30
// more kana, laid out in print layout at 100%, its UTF-16 text made.
std::unique_ptr<TDoc> LaidOutKanaParagraph(int32_t Before, const char* Middle) {
    std::string Rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh8000\\margl720\\margr720\\f0\\fs24 ab ";
    for (int32_t K = 0; K < Before; ++K) Rtf += "\\u12354?";   // hiragana a
    Rtf += Middle;
    for (int32_t K = 0; K < 30; ++K) Rtf += "\\u12356?";
    Rtf += "\\par}";
    auto Doc = ReadRtfText(Rtf);
    Doc->ViewMode = 0;
    Doc->SetZoom(100);
    Doc->PaginateAll();
    Doc->Par(0)->EnsureUnicodeText();
    return Doc;
}

// Japanese text has no spaces between its words: lines fill to the margin by
// breaking between ideographs and kana, not only at the spaces before Latin
// words, and a closing sign never starts a line nor an opening one ends it.
TEST(RtfReaderTest, IdeographicTextBreaksBetweenItsCharacters) {
    for (int32_t Before = 10; Before <= 34; ++Before) {
        SCOPED_TRACE(Before);
        auto Doc = LaidOutKanaParagraph(Before, "\\u12290?\\u12300?\\u12356?\\u12301? Mac OS X ");   // full stop, brackets round i
        TDoc& D = *Doc;
        TPar& P = *D.Par(0);
        ASSERT_GE(P.Lines.size(), 3u);
        for (size_t L = 0; L + 1 < P.Lines.size(); ++L) {
            TLine& Line = *P.Lines[L];
            const char16_t Next = P.Side().UnicodeText[size_t(Line.StartOffset + Line.Length)];
            const char16_t Last = P.Side().UnicodeText[size_t(Line.StartOffset + Line.Length - 1)];
            // Before an ideograph a line is short of the margin by less than the
            // bracketed sign that may not be split (three ideographs of 12 points
            // and the stop before it); only a Latin word goes whole to the next line.
            if (Next >= 0x3000) EXPECT_GT(Line.MeasuredWidth(), 4320 - 960) << "line " << L;
            EXPECT_NE(Next, u'\u3002') << "line " << L + 1 << " starts with the full stop";
            EXPECT_NE(Next, u'\u300D') << "line " << L + 1 << " starts with the closing bracket";
            EXPECT_NE(Last, u'\u300C') << "line " << L << " ends with the opening bracket";
        }
        D.FreePages();
    }
}

// A Latin word written straight after a Japanese full stop, with no space, may
// start the next line: the line before keeps the kana and the stop that fit,
// and does not end short before them as if "あ。NeoOffice/J" were one word.
TEST(RtfReaderTest, LatinWordAfterIdeographicTextMayStartALine) {
    int32_t WordStartsALine = 0;
    for (int32_t Before = 10; Before <= 34; ++Before) {
        SCOPED_TRACE(Before);
        auto Doc = LaidOutKanaParagraph(Before, "\\u12290?NeoOffice/J\\u12399?");   // full stop, the word, hiragana ha
        TDoc& D = *Doc;
        TPar& P = *D.Par(0);
        const std::u16string& Text = P.Side().UnicodeText;
        for (size_t L = 1; L < P.Lines.size(); ++L) {
            const TLine& Line = *P.Lines[L];
            const size_t At = size_t(Line.StartOffset);
            if (Text.compare(At, 3, u"\u3042\u3002N") != 0) continue;
            // The kana and the stop (two signs of 12 points) went to this line only
            // when they did not fit on the line before.
            EXPECT_GT(P.Lines[L - 1]->MeasuredWidth(), 4320 - 480) << "line " << L;
        }
        for (size_t L = 0; L + 1 < P.Lines.size(); ++L) {
            const TLine& Line = *P.Lines[L];
            const size_t Next = size_t(Line.StartOffset + Line.Length);
            EXPECT_NE(Text[Next], u'/') << "line " << L + 1 << " splits the word";
            if (Text[Next] == u'N') {
                EXPECT_EQ(Text[Next - 1], u'\u3002');
                ++WordStartsALine;
            }
        }
        D.FreePages();
    }
    // Some of the lengths put the word across the margin: it then starts the next line.
    EXPECT_GT(WordStartsALine, 0);
}

TEST(RtfReaderTest, MacRomanSignsOutsideTheWesternPageAreReadAsTheirCharacters) {
    struct Case {
        const char* Rtf;
        const char16_t* Text;
    } Cases[] = {
        // Escaped and plain bytes: lozenge, fraction slash, not-equal (a soft hyphen in
        // the Western page), the fi ligature, dotless i, caron, beside letters the table
        // maps (curly quotes, a-umlaut) and plain ASCII.
        {"{\\rtf1\\mac{\\fonttbl{\\f0 Times;}}\\f0 a\\'d7b\\'da\\'ad\\'de\\'f5\\'ff \\'d2x\\'d3\\'8a\\par}",
         u"a\u25cab\u2044\u2260\ufb01\u0131\u02c7 \u201cx\u201d\u00e4"},
        {"{\\rtf1\\mac{\\fonttbl{\\f0 Times;}}\\f0 \xd7\xb9r\xb2\\par}", u"\u25ca\u03c0r\u2264"},
        // A symbol font's bytes are its signs: they keep the table's bytes.
        {"{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'d7\\par}", u"\u00d7"},
        // Without the Mac mark the bytes are Western letters.
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0 \\'d7\\'f5\\par}", u"\u00d7\u00f5"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Rtf);
        auto Doc = ReadRtfText(C.Rtf);
        EXPECT_EQ(WideParText(*Doc, 0), C.Text);
    }
}

// A Mac file that lists each byte with the code point it stands for: every byte
// reads as the current Mac Roman character ("\\'db" the euro sign, "\\'fb" the
// ring above), and the "\\fcharset256" of its font is written back as a set the
// format knows.
TEST(RtfReaderTest, MacRomanCorpusFileReadsEveryByteAsItsCodePoint) {
    const std::string Path = test::CorpusPath("rtf") + "/char_upper_ranges_hex.rtf";
    if (!std::filesystem::exists(Path)) GTEST_SKIP() << "no corpus";
    auto Doc = ReadRtfText(test::ReadFile(Path));
    int32_t Checked = 0;
    for (int32_t P = 0; P < Doc->StoryParCounts[stMain]; ++P) {
        const std::u16string Text = WideParText(*Doc, P);
        const size_t Colon = Text.rfind(u':');
        if (Text.size() < 3 || Colon == std::u16string::npos || Text.find(u"no unicode") != std::u16string::npos) continue;
        std::string Hex;
        for (size_t I = Colon + 1; I < Text.size(); ++I) Hex += char(Text[I]);
        char32_t Expected = char32_t(std::stoul(Hex, nullptr, 16));
        // The file names the breve, dot above and ring above (U+02D8 to U+02DA)
        // with a slip of one digit.
        if (Expected >= 0x0D28 && Expected <= 0x0D2A) Expected = Expected - 0x0D28 + 0x02D8;
        EXPECT_EQ(uint32_t(Text[0]), uint32_t(Expected)) << "paragraph " << P << ": " << Hex;
        ++Checked;
    }
    EXPECT_GT(Checked, 75);
    const std::string Written = test::WriteToMemory(*Doc);
    EXPECT_EQ(Written.find("\\fcharset256"), std::string::npos);
}

TEST(RtfReaderTest, StyleSheet) {
    auto Doc = ReadRtfText("{\\rtf1{\\stylesheet{\\s0\\fs30 Normal;}{\\s1\\sbasedon0\\b heading 1;}"
                           "{\\s2\\sbasedon1\\i heading 1;}{\\s3\\sbasedon222 ;}{\\s4\\snext3 ;}{\\*\\ds5 section;}"
                           "{\\*\\cs10\\super Footnote Reference;}{\\s6\\sbasedon7 six;}{\\s7\\sbasedon6 seven;}}"
                           "\\s1 x\\par}");
    const TStyleList& Styles = *Doc->Styles;
    ASSERT_GE(Styles.Count(), 6);
    EXPECT_EQ(Styles.Items[0]->Name, "Normal");
    EXPECT_EQ(Styles.Items[0]->CharFormat[csSize], 30);
    EXPECT_EQ(Styles.IndexOfName("heading 1"), 1);
    EXPECT_EQ(Styles.Items[1]->BasedOn, 0);
    EXPECT_EQ(Styles.Items[2]->Name, "Style 1");
    EXPECT_EQ(Styles.Items[2]->BasedOn, -1);
    EXPECT_EQ(Styles.Items[3]->Name, "Style 2");
    EXPECT_EQ(Styles.Items[3]->NextStyle, 2);
    EXPECT_EQ(Styles.IndexOfName("section"), -1);
    EXPECT_EQ(Styles.IndexOfName("Footnote Reference"), -1);   // character styles stay with the reader
    // A cycle of two styles is broken: the second points at style 0.
    const int32_t Six = Styles.IndexOfName("six"), Seven = Styles.IndexOfName("seven");
    ASSERT_GE(Six, 0);
    ASSERT_GE(Seven, 0);
    EXPECT_EQ(Styles.Items[size_t(Six)]->BasedOn, Seven);
    EXPECT_EQ(Styles.Items[size_t(Seven)]->BasedOn, 0);
    // The paragraph refers to the style by index; the heading gives it its outline level.
    EXPECT_EQ(ParAttr(*Doc, 0, paStyle), 1);
    EXPECT_EQ(ParAttr(*Doc, 0, paOutlineLevel), 0);
    // The style table's own words left nothing in the text.
    EXPECT_EQ(ParText(*Doc, 0), "x<2>");
}

TEST(RtfReaderTest, StyleEntriesSplitByLineBreaks) {
    // Files that end lines with a lone LF, a CR LF pair or a lone CR break style
    // entries between words; every break is one separator, never part of a word.
    for (const char* Break : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(Break)));
        const std::string B = Break;
        auto Doc = ReadRtfText("{\\rtf1{\\stylesheet{\\s0 Normal;}" + B + "{\\s1\\sbasedon0" + B + "\\keepn" + B +
                               "\\b heading 1;}" + B + "{\\s2" + B + "\\sbasedon0 Quote;}}\\s1 x\\par}");
        const TStyleList& Styles = *Doc->Styles;
        EXPECT_EQ(Styles.IndexOfName("heading 1"), 1);
        EXPECT_GE(Styles.IndexOfName("Quote"), 2);
        ASSERT_GE(Styles.Count(), 2);
        EXPECT_EQ(Styles.Items[1]->BasedOn, 0);
        EXPECT_EQ(ParAttr(*Doc, 0, paStyle), 1);
    }
}

TEST(RtfReaderTest, EveryStyleBelongsToTheDocumentsList) {
    // Without a style sheet the standard styles are added after reading; with one,
    // the character styles go to the reader's own list.
    for (const char* Rtf : {"{\\rtf1 x\\par}", "{\\rtf1{\\stylesheet{\\*\\cs10\\b Strong;}}x\\par}"}) {
        SCOPED_TRACE(Rtf);
        auto Doc = ReadRtfText(Rtf);
        const TStyleList& Styles = *Doc->Styles;
        ASSERT_GE(Styles.Count(), 1);
        for (const auto& S : Styles.Items) {
            EXPECT_EQ(S->Owner, &Styles) << S->Name;
            // Resolving walks the base chain through the owner.
            TCharFormat C;
            TParFormat P;
            S->GetEffectiveFormats(&C, &P, 0);
        }
        // Resetting the paragraph to its style resolves the style the same way.
        Doc->SetSwitch(dsHeadless, false);
        TDocRange All;
        RangeFromOffsets(0, 0, 0, 1, All);
        uint8_t Characters = 0;
        Doc->PerformEdit(7, {nullptr, &All, &Characters});
        EXPECT_EQ(MainText(*Doc), "x<2>");
    }
}

TEST(RtfReaderTest, ListTableAndOverrides) {
    const std::string Table =
        "{\\*\\listtable{\\list\\listid7{\\listlevel\\levelnfc0\\levelstartat3\\fi-360\\li720"
        "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}{\\listname L;}}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}{\\listoverride\\listid7\\ls2}"
        "{\\listoverride\\listid7\\listoverridecount1\\listoverridestartat{\\lfolevel\\levelstartat9}\\ls3}}";
    auto Doc = ReadRtfText("{\\rtf1" + Table + "\\ls1 a\\par\\ls2 b\\par\\ls3 c\\par}");
    ASSERT_EQ(Doc->Lists.size(), 2u);
    const TAutoList& First = *Doc->Lists[0];
    EXPECT_EQ(First.ListId, 7);
    EXPECT_EQ(First.Levels[0].StartNumber, 3);
    EXPECT_EQ(First.Levels[0].LevelText, std::u16string(u"\u0000.", 2));
    EXPECT_EQ(GetParFormatField(First.Levels[0].ParFormat, paLeftIndent), 720);
    EXPECT_EQ(ParAttr(*Doc, 0, paList), First.Ref());
    EXPECT_EQ(ParAttr(*Doc, 1, paList), First.Ref());   // the same list id without own starts
    EXPECT_EQ(Doc->Lists[1]->Levels[0].StartNumber, 9);
    EXPECT_EQ(ParAttr(*Doc, 2, paList), Doc->Lists[1]->Ref());
    EXPECT_EQ(MainText(*Doc), "a<2>|b<2>|c<2>");   // list names and numbers leave no text

    // The spaces a file lays its tables out with are not text of the document.
    auto Spaced = ReadRtfText("{\\rtf1{\\*\\listtable\n  {\\list\\listid7\n    {\\listlevel\\levelnfc0"
                              "{\\leveltext\\'02\\'00.;}}\n  }\n}\n{\\*\\listoverridetable\n  {\\listoverride"
                              "\\listid7\\ls1}\n  {\\listoverride\\listid7\\ls2}\n}\n\\ls2 a\\par}");
    EXPECT_EQ(MainText(*Spaced), "a<2>");
    ASSERT_EQ(Spaced->Lists.size(), 1u);
    EXPECT_EQ(ParAttr(*Spaced, 0, paList), Spaced->Lists[0]->Ref());
}

// A damaged file may hold a list table inside another: the outer table's lists
// after the inner one are still read, and the text after both is the document's.
TEST(RtfReaderTest, AListTableInsideAListTableLeavesTheOuterOneWhole) {
    auto Doc = ReadRtfText("{\\rtf1{\\*\\listtable{\\*\\listtable{\\list\\listid1{\\listlevel\\levelnfc23"
                           "{\\leveltext\\'01\\'b7;}}}}{\\list\\listid7{\\listlevel\\levelnfc0"
                           "{\\leveltext\\'02\\'00.;}}{\\b x}}}{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
                           "\\ls1 a\\par}");
    EXPECT_EQ(MainText(*Doc), "a<2>");
    ASSERT_EQ(Doc->Lists.size(), 1u);
    EXPECT_EQ(Doc->Lists[0]->ListId, 7);
    EXPECT_EQ(ParAttr(*Doc, 0, paList), Doc->Lists[0]->Ref());
}

TEST(RtfReaderTest, OldStyleNumbering) {
    auto Bare = ReadRtfText("{\\rtf1{\\pn\\pnlvlblt\\pnf0}x\\par}");
    EXPECT_TRUE(Bare->Lists.empty());
    auto Doc = ReadRtfText("{\\rtf1{\\pn\\pnlvlbody\\pnstart2{\\pntxta .}}x\\par}");
    ASSERT_EQ(Doc->Lists.size(), 1u);
    // The number stands before the text after it: "2.", not ".".
    EXPECT_EQ(Doc->Lists[0]->Levels[0].LevelText, std::u16string(u"\u0000.", 2));
    EXPECT_EQ(Doc->Lists[0]->Levels[0].StartNumber, 2);
    EXPECT_EQ(ParAttr(*Doc, 0, paList), Doc->Lists[0]->Ref());
    // A bullet shows its text alone; a number without texts still shows.
    auto Bullet = ReadRtfText("{\\rtf1{\\pn\\pnlvlblt\\pnf0{\\pntxtb o}}x\\par}");
    ASSERT_EQ(Bullet->Lists.size(), 1u);
    EXPECT_EQ(Bullet->Lists[0]->Levels[0].LevelText, u"o");
    auto Plain = ReadRtfText("{\\rtf1{\\pn\\pnlvlbody\\pndec\\pnstart1}x\\par}");
    ASSERT_EQ(Plain->Lists.size(), 1u);
    EXPECT_EQ(Plain->Lists[0]->Levels[0].LevelText, std::u16string(u"\u0000", 1));
    // A continuation paragraph shows no number.
    EXPECT_TRUE(ReadRtfText("{\\rtf1{\\pn\\pnlvlcont\\pndec}x\\par}")->Lists.empty());
}

TEST(RtfReaderTest, OldStyleNumberKindsAndFixedSpaces) {
    const struct {
        const char* Word;
        int32_t Style;
    } Cases[] = {{"pnucrm", nsUpperRoman}, {"pnlcrm", nsLowerRoman}, {"pnucltr", nsUpperLetter},
                 {"pnlcltr", nsLowerLetter}, {"pndec", nsDecimal}};
    for (const auto& Case : Cases) {
        auto Doc = ReadRtfText(std::string("{\\rtf1{\\pn\\pnlvlbody\\") + Case.Word + "\\pnstart1{\\pntxta .}}x\\par}");
        ASSERT_EQ(Doc->Lists.size(), 1u) << Case.Word;
        EXPECT_EQ(Doc->Lists[0]->Levels[0].NumberStyle, Case.Style) << Case.Word;
    }
    auto Doc = ReadRtfText("{\\rtf1 a\\enspace b\\emspace c\\qmspace d\\par}");
    const std::u16string Expected = {u'a', tcEnSpace, u'b', tcEmSpace, u'c', tcQuarterEmSpace, u'd'};
    EXPECT_EQ(WideParText(*Doc, 0), Expected);
}

TEST(RtfReaderTest, DocumentInformation) {
    auto Doc = ReadRtfText("{\\rtf1{\\info{\\title T\\'e9}{\\author A}{\\company C}{\\operator O}"
                           "{\\creatim\\yr2020\\mo2\\dy3\\hr4\\min5}{\\revtim\\yr0}\\nofwords12"
                           "{\\*\\autosavedorigfmt DOC}\\dskparnr2}x}");
    EXPECT_EQ(Doc->DocProps.Title, u"T\xe9");
    EXPECT_EQ(Doc->DocProps.Author, u"A");
    EXPECT_EQ(Doc->DocProps.Company, u"C");
    EXPECT_EQ(Doc->DocProps.LastAuthor, u"O");
    EXPECT_EQ(Doc->DocProps.Words, 12);
    EXPECT_NEAR(Doc->DocProps.CreationTime, 43864.0 + (4 * 60 + 5) / 1440.0, 1e-6);   // 3 February 2020 04:05
    EXPECT_GT(Doc->DocProps.RevisionTime, 44000.0);   // an invalid date gives now
    EXPECT_EQ(MainText(*Doc), "x");

    // Text between the information entries is not text of the document.
    auto Spaced = ReadRtfText("{\\rtf1{\\info\n  {\\title T}\n  {\\author A} stray\\tab\\par\n}x}");
    EXPECT_EQ(Spaced->DocProps.Title, u"T");
    EXPECT_EQ(Spaced->DocProps.Author, u"A");
    EXPECT_EQ(MainText(*Spaced), "x");
}

TEST(RtfReaderTest, Bookmarks) {
    auto Doc = ReadRtfText("{\\rtf1 a{\\*\\bkmkstart one}b{\\*\\bkmkstart one}c\\par{\\*\\bkmkend one}d\\par}");
    Doc->RebuildFieldIndex();
    ASSERT_EQ(Doc->Bookmarks.size(), 1u);
    const TField& B = *Doc->Bookmarks[0];
    EXPECT_EQ(B.Range.Start.Par, 0);
    EXPECT_EQ(B.Range.Start.Offset, 1);
    // Ended right after "par": it ends with the previous paragraph.
    EXPECT_EQ(B.Range.End.Par, 0);
    EXPECT_EQ(MainText(*Doc), "abc<2>|d<2>");
}

TEST(RtfReaderTest, Fields) {
    auto Doc = ReadRtfText("{\\rtf1{\\field{\\*\\fldinst ref Intro \\\\* ARABE}{\\fldrslt 1}} "
                           "{\\field{\\*\\fldinst HYPERLINK \"http://a\"}{\\fldrslt }}"
                           "{\\field{\\*\\fldinst PAGE}}"
                           "{\\field{\\*\\fldinst PRIVATE x}{\\fldrslt }}end}");
    ASSERT_EQ(Doc->Fields.size(), 2u);
    EXPECT_EQ(Doc->Fields[0]->FieldType, ftRef);
    EXPECT_EQ(Doc->Fields[0]->CodeText, u"REF Intro \\* ARABIC");
    EXPECT_EQ(Doc->Fields[1]->FieldType, ftPage);
    // The PAGE field without a result shows a question mark; the empty link and PRIVATE are gone.
    EXPECT_EQ(MainText(*Doc), "1 ?end");
}

TEST(RtfReaderTest, AFieldWrittenWithAnEmptyResultKeepsItEmpty) {
    // Check boxes and drop-downs are written with an empty result: no "?" may
    // appear in their place. A field with no result group at all still gets one.
    struct TCase {
        const char* Rtf;
        const char* Text;
    } Cases[] = {
        {"a{\\field{\\*\\fldinst FORMCHECKBOX }{\\fldrslt }}b", "ab<2>"},
        {"a{\\field{\\*\\fldinst{\\f0  FORMDROPDOWN }}{\\fldrslt{\\f0}}}b", "ab<2>"},
        {"a{\\field{\\*\\fldinst QUOTE }{\\fldrslt }}b", "ab<2>"},
        {"a{\\field{\\*\\fldinst QUOTE }}b", "a?b<2>"},
        // A nested field's result does not count for the field around it.
        {"a{\\field{\\*\\fldinst QUOTE {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}}}b", "a?b<2>"},
        // An empty field inside another's result, and the outer one's own result.
        {"a{\\field{\\*\\fldinst QUOTE }{\\fldrslt x{\\field{\\*\\fldinst QUOTE }{\\fldrslt }}y}}b", "axyb<2>"},
        {"a{\\field{\\*\\fldinst QUOTE }{\\fldrslt x{\\field{\\*\\fldinst QUOTE }}y}}b", "ax?yb<2>"},
    };
    for (const TCase& C : Cases) {
        auto Doc = ReadRtfText(std::string("{\\rtf1{\\fonttbl{\\f0 Arial;}}") + C.Rtf + "\\par}");
        EXPECT_EQ(MainText(*Doc), C.Text) << C.Rtf;
        EXPECT_FALSE(Doc->Fields.empty()) << C.Rtf;
    }
    // Alone in a paragraph or a cell, the empty field ends where it starts (an end
    // in the paragraph before would leave it open to the end of the text).
    for (const char* Body : {"a\\par{\\field{\\*\\fldinst FORMCHECKBOX }{\\fldrslt }}\\par b\\par",
                             "a\\par\\trowd\\cellx1000\\cellx2000\\intbl x\\cell{\\field{\\*\\fldinst FORMCHECKBOX }"
                             "{\\fldrslt }}\\cell\\row\\pard b\\par"}) {
        auto Doc = ReadRtfText(std::string("{\\rtf1 ") + Body + "}");
        Doc->RebuildFieldIndex();
        ASSERT_EQ(Doc->Fields.size(), 1u) << Body;
        const TDocRange R = Doc->Fields[0]->Range;
        EXPECT_GT(R.Start.Par, 0) << Body;
        EXPECT_EQ(R.End.Par, R.Start.Par) << Body;
        EXPECT_EQ(R.End.Offset, R.Start.Offset) << Body;
    }
}

TEST(RtfReaderTest, IndexEntries) {
    auto Doc = ReadRtfText("{\\rtf1 x{\\xe\\bxe {\\v Main\\:part}{\\txe See \"other\"}}y{\\xe }}");
    ASSERT_EQ(Doc->Fields.size(), 1u);
    EXPECT_EQ(Doc->Fields[0]->FieldType, ftXE);
    EXPECT_EQ(Doc->Fields[0]->CodeText, u"XE \"Main:part\" \\t \"See \\\"other\\\"\" \\b");
    EXPECT_EQ(MainText(*Doc), "xy");
}

TEST(RtfReaderTest, NotesHeadersAndFooters) {
    auto Doc = ReadRtfText("{\\rtf1{\\header Head\\par}{\\footerf Foot}a\\chftn{\\footnote\\chftn note"
                           "{\\header skipped}}b\\chftn{\\footnote\\ftnalt\\chftn end\\par}c\\par}");
    EXPECT_EQ(MainText(*Doc), "a<16>b<16>c<2>");
    EXPECT_EQ(StoryText(*Doc, stFootnotes), "<16>note<2>");   // ends with a mark without a "par"
    EXPECT_EQ(StoryText(*Doc, stEndnotes), "<16>end<2>");   // no empty paragraph after "par"
    EXPECT_EQ(StoryText(*Doc, stHeadersFooters), "Head<2>|Foot<2>");   // no empty paragraph after "par"
    const TSection& S = *Doc->Sections[0];
    ASSERT_NE(S.HeaderFooters[hfHeader], nullptr);
    ASSERT_NE(S.HeaderFooters[hfFirstFooter], nullptr);
    int32_t Notes = 0, Holders = 0;
    for (const auto& F : Doc->Fields) {
        if (F->Kind == fkNoteRef) {
            ++Notes;
            ASSERT_NE(F->LinkedField, nullptr);
            EXPECT_EQ(F->LinkedField->LinkedField, F.get());
            EXPECT_TRUE(F->NoteFlags & nfAutoNumbered);
        }
        if (F->Kind == fkNoteText) ++Holders;
    }
    EXPECT_EQ(Notes, 2);
    EXPECT_EQ(Holders, 2);

    // A note ending with a cell end outside a table: once loaded, the cell end is a
    // paragraph mark; the note's own mark follows in a paragraph of its own.
    auto Cell = ReadRtfText("{\\rtf1 a{\\footnote x\\cell}}");
    EXPECT_EQ(StoryText(*Cell, stFootnotes), "x<2>|<2>");

    auto Inner = ReadRtfText("{\\rtf1{\\header h{\\footnote x}\\par}body}");
    EXPECT_EQ(StoryText(*Inner, stHeadersFooters), "h<2>");
    EXPECT_EQ(Inner->StoryParCounts[stFootnotes], 0);

    // A note where none can stand (a header, a note) goes with the number mark
    // written for it: alone the mark showed as a stray number.
    auto Marked = ReadRtfText("{\\rtf1{\\header h{\\super\\chftn}{\\footnote\\chftn x}i\\par}a\\chftn{\\footnote\\chftn "
                              "n{\\super\\chftn{\\footnote\\chftn y}}o}b\\par}");
    EXPECT_EQ(StoryText(*Marked, stHeadersFooters), "hi<2>");
    EXPECT_EQ(StoryText(*Marked, stFootnotes), "<16>no<2>");
    EXPECT_EQ(MainText(*Marked), "a<16>b<2>");
}

TEST(RtfReaderTest, NoteReferenceStyleRunsBecomeNoteMarks) {
    auto Doc = ReadRtfText("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\*\\cs15\\additive\\super Footnote Reference;}}"
                           "x{\\cs15\\super\\chftn}{\\footnote\\pard{\\cs15\\super\\chftn} note}y\\par}");
    Doc->RebuildFieldIndex();
    const int32_t NoteStart = Doc->FirstParOfStory(stFootnotes);
    std::vector<const TField*> Numbers;
    for (const auto& F : Doc->Fields)
        if (F->Kind == fkNoteNumber) Numbers.push_back(F.get());
    // The run in the note story gets the field that holds a note's own mark; the run
    // beside the reference in the text belongs to the reference field already.
    ASSERT_EQ(Numbers.size(), 1u);
    EXPECT_EQ(Numbers[0]->Range.Start.Par, NoteStart);
    EXPECT_EQ(Numbers[0]->Range.Start.Offset, 0);
    EXPECT_EQ(Numbers[0]->Range.End.Offset, 1);
    EXPECT_EQ(StoryText(*Doc, stFootnotes), "<16> note<2>");
    EXPECT_EQ(MainText(*Doc), "x<16>y<2>");
    // Reading it twice ties nothing twice.
    auto Plain = ReadRtfText("{\\rtf1 x\\chftn{\\footnote\\chftn note}\\par}");
    for (const auto& F : Plain->Fields) EXPECT_NE(F->Kind, fkNoteNumber);

    // A note met inside the reference's superscript starts in it; its mark's field
    // still starts inside the note's text, never in front of it.
    auto Inside = ReadRtfText("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\*\\cs15\\additive\\super Footnote Reference;}}"
                              "x\\super\\chftn{\\footnote\\pard{\\cs15\\chftn} note}\\nosupersub y\\par}");
    const TPar& NotePar = *Inside->Par(Inside->FirstParOfStory(stFootnotes));
    std::vector<uint8_t> StartKinds;
    for (int32_t I = 0; I + ContentItemSize <= NotePar.Content.Size;) {
        const uint8_t* D = NotePar.Content.Data + I;
        if (D[0] != 0) {
            ++I;
            continue;
        }
        if (D[1] == icFieldStart) StartKinds.push_back(FieldOfRef(ItemValueAt(D))->Kind);
        I += ContentItemSize;
    }
    EXPECT_EQ(StartKinds, (std::vector<uint8_t>{fkNoteText, fkNoteNumber}));
    EXPECT_EQ(StoryText(*Inside, stFootnotes), "<16> note<2>");
}

TEST(RtfReaderTest, UnicodeAlternativeGroups) {
    auto Doc = ReadRtfText("{\\rtf1{\\info{\\upr{\\title ansi}{\\*\\ud{\\title wide\\u8364?}}}}x}");
    EXPECT_EQ(Doc->DocProps.Title, u"wide\u20ac");
}

TEST(RtfReaderTest, NoteSeparatorsWithoutTheirMark) {
    auto Doc = ReadRtfText("{\\rtf1{\\*\\ftnsep line}{\\*\\aftnsep \\chftnsep}x}");
    EXPECT_EQ(Doc->FileState.NoteSeparators, 2);
}

// Mail programs wrap each run of a message in a group of its own without closing
// them, so the text of a long message lies thousands of groups deep.
TEST(RtfReaderTest, TextOfDeeplyNestedGroupsIsKeptWithItsFormat) {
    std::string Rtf = "{\\rtf1 a";
    for (int32_t I = 0; I < 3000; ++I) Rtf += "{\\lang1033 ";
    Rtf += "{\\b deep}{\\*\\htmltag84 <SPAN>} text\\par";
    Rtf += std::string(3000, '}') + "z\\par}";
    auto Doc = ReadRtfText(Rtf);
    EXPECT_EQ(MainText(*Doc), "adeep text<2>|z<2>");
    // The bold run ends with its group, however deep.
    EXPECT_EQ(CharFormatOf(*Doc, 0, 1)[csBold], 1);
    EXPECT_EQ(CharFormatOf(*Doc, 0, 5)[csBold], 0);
    EXPECT_EQ(CharFormatOf(*Doc, 1, 0)[csBold], 0);
}

TEST(RtfReaderTest, BrokenInputReadsWhatItCan) {
    // A missing closing brace ends the read at the end of the data.
    EXPECT_EQ(MainText(*ReadRtfText("{\\rtf1 {\\b open")), "open");
    // Deep nesting is read without recursing without end, and its text is kept.
    const std::string Deep = "{\\rtf1 a" + std::string(100000, '{') + "x" + std::string(100000, '}') + "b}";
    bool Ok = false;
    auto Doc = ReadRtfText(Deep, {}, &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(MainText(*Doc), "axb");
    // A binary run longer than the data.
    EXPECT_EQ(MainText(*ReadRtfText("{\\rtf1 a\\bin999999 b}")), "a");
    // Escapes cut short at the end.
    EXPECT_EQ(MainText(*ReadRtfText("{\\rtf1 a\\'4")), "a");
    EXPECT_EQ(MainText(*ReadRtfText("{\\rtf1 a\\")), "a");
}

} // namespace
} // namespace qv
