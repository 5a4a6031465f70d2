// The RTF writer, checked on the text it writes for documents built in memory.
#include "document/BorderSets.h"
#include "document/Lists.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "document/TabManager.h"
#include "document/TableRow.h"
#include "files/rtf/RtfWriter.h"
#include "foundation/Encrypt.h"
#include "foundation/FontManager.h"
#include "foundation/Options.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace qv {
namespace QV_FILE_NS {

using test::AddStreamPar;
using test::BodyOf;
using test::TextDoc;
using test::TStreamBuilder;
using test::WriteToMemory;

using test::Has;

TEST(RtfWriter, SkeletonAndHeaderTables) {
    auto Doc = TextDoc("Hello");
    const std::string Rtf = WriteToMemory(*Doc);
    // Searching backwards from position 0 can match at the very start and nowhere else, so a
    // result of 0 means "begins with".
    EXPECT_EQ(Rtf.rfind("{\\rtf1\\ansi\\deflang1033{\\fonttbl{\\f0\\fcharset0 ", 0), 0u) << Rtf;
    EXPECT_TRUE(Has(Rtf, "{\\colortbl;}")) << Rtf;
    // No styles: the three character styles are numbered from 0.
    EXPECT_TRUE(Has(Rtf, "{\\*\\cs0\\additive Default Paragraph Font;}"));
    // The number after "sbasedon" is a style number of the same file, so it has to move together
    // with the numbering of the default character style.
    EXPECT_TRUE(Has(Rtf, "{\\*\\cs1\\additive\\sbasedon0\\super Footnote Reference;}"));
    EXPECT_TRUE(Has(Rtf, std::string("{\\*\\generator Quenvale Word Processor ") + ProgramVersion + ";}"));
    EXPECT_TRUE(Has(Rtf, "\\htmautsp\\useltbaln\\alntblind"));
    EXPECT_TRUE(Has(BodyOf(Rtf), "Hello\\par\r\n}")) << Rtf;
    EXPECT_EQ(Rtf.back(), '}');
}

TEST(RtfWriter, OnlyUsedFontsNumberedInTableOrder) {
    CreateSharedGraphics();
    // Font-table entries 7 and 9: the file numbers them 0 and 1 in that order, so
    // the bytes do not depend on what else the session's font table holds.
    auto Doc = std::make_unique<TDoc>(true);
    TCharFormat F = DefaultCharFormat;
    // Font 7 is both the document's default and the first format in the stream, so it has text of
    // its own and belongs in the table.
    F[csFont] = 7;
    Doc->DocCharFormat = F;
    TStreamBuilder B;
    AppendCharFormatItems(B.M, F);
    B.Run("x");
    B.Item(csFont, 9);
    B.Run("y").Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    const std::string Rtf = WriteToMemory(*Doc);
    // Without these checks a missing font would be dereferenced for its name and charset below.
    ASSERT_NE(FontManager().Font(7), nullptr);
    ASSERT_NE(FontManager().Font(9), nullptr);
    const std::string Name7 = FontManager().Font(7)->GetFaceName(), Name9 = FontManager().Font(9)->GetFaceName();
    EXPECT_TRUE(Has(Rtf, "{\\fonttbl{\\f0\\fcharset" + std::to_string(FontManager().Font(7)->Charset) + " " + Name7 + ";}{\\f1\\fcharset"))
        << Rtf;
    EXPECT_TRUE(Has(Rtf, Name9 + ";}}")) << Rtf;
    // The session's own number must not leak into the file: text in font 9 is introduced by "\f1",
    // its position in the file's table.
    EXPECT_FALSE(Has(Rtf, "\\f7")) << Rtf;
    EXPECT_TRUE(Has(BodyOf(Rtf), "x\\f1 y")) << Rtf;
}

TEST(RtfWriter, AFontReplacedBeforeAnyTextIsNotListed) {
    CreateSharedGraphics();
    // Nothing is written in font 7: listing it would make a file that loses the
    // entry when it is read and written again.
    auto Doc = std::make_unique<TDoc>(true);
    TStreamBuilder B;
    // Font 9 follows font 7 with no run between them, so "x" is the first text and is already in
    // font 9.
    B.Item(csFont, 7).Item(csFont, 9).Run("x").Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    ASSERT_NE(FontManager().Font(7), nullptr);
    ASSERT_NE(FontManager().Font(9), nullptr);
    const std::string Rtf = WriteToMemory(*Doc);
    // The first "}}" after the table's start is the end of the last entry together with the end of
    // the table.
    const size_t Table = Rtf.find("{\\fonttbl"), TableEnd = Rtf.find("}}", Table);
    ASSERT_NE(Table, std::string::npos);
    const std::string Fonts = Rtf.substr(Table, TableEnd - Table);
    EXPECT_TRUE(Has(Fonts, FontManager().Font(9)->GetFaceName() + ";")) << Fonts;
    // The document's default font and font 9: two entries, not three.
    const int32_t Default = Doc->DocCharFormat[csFont] == UnsetInt32 ? DefaultCharFormat[csFont] : Doc->DocCharFormat[csFont];
    // If the default were font 7, it would be listed for that reason and the count below would
    // prove nothing.
    ASSERT_NE(Default, 7);
    size_t Entries = 0;
    // Starts at 1 because "{\fonttbl" itself begins with "{\f" and would be counted as an entry.
    for (size_t At = Fonts.find("{\\f", 1); At != std::string::npos; At = Fonts.find("{\\f", At + 1)) ++Entries;
    EXPECT_EQ(Entries, Default == 9 ? 1u : 2u) << Fonts;
}

TEST(RtfWriter, TextEscapes) {
    struct TCase {
        std::string Bytes;   // a run of the paragraph
        int32_t Unicode;     // a Unicode item after it, or 0
        const char* Expected;
    };
    const TCase Cases[] = {
        {"a{b}c\\", 0, "a\\{b\\}c\\\\"},
        {"caf\xE9", 0, "caf\\'e9"},
        {"x", 0x4E2D, "x\\u20013?"},
        {"x", 0xF020, "x\\u-4064?"},
    };
    for (const auto& C : Cases) {
        auto Doc = std::make_unique<TDoc>(true);
        TStreamBuilder B;
        B.AppendFormats().Run(C.Bytes);
        // Zero means that the case has no Unicode item, so the paragraph holds just the run.
        if (C.Unicode) B.Item(icUnicodeChar, C.Unicode);
        B.Mark();
        Doc->Pars[0]->SetContent(B.Data(), B.Size());
        EXPECT_TRUE(Has(BodyOf(WriteToMemory(*Doc)), C.Expected)) << C.Expected;
    }
}

TEST(RtfWriter, SpecialCharacters) {
    auto Doc = std::make_unique<TDoc>(true);
    TStreamBuilder B;
    B.AppendFormats().Run("a");
    for (int32_t Code : {tcTab, tcLineBreak, tcNoBreakSpace, tcNoBreakHyphen, tcEmDash, tcEnDash, tcSoftHyphen, tcEnSpace})
        B.Item(icSpecialChar, Code);
    B.Run("b").Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    EXPECT_TRUE(Has(BodyOf(WriteToMemory(*Doc)), "a\\tab\\line\\~\\_\\emdash\\endash\\-\\u8194  b\\par"))
        << BodyOf(WriteToMemory(*Doc));
}

TEST(RtfWriter, FormatRunThatRevertsBecomesAGroup) {
    auto Doc = std::make_unique<TDoc>(true);
    TStreamBuilder B;
    B.AppendFormats().Run("a ").Item(csBold, 1).Run("bold").Item(csBold, 0).Run(" b ");
    // A change that is not taken back stays a plain word.
    B.Item(csItalic, 1).Run("rest").Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    // The closing brace brings back the format from before the group, which is why no "\b0" is
    // needed after "bold". The italic lasts to the end of the paragraph, so there is nothing to
    // restore and no group.
    const std::string Body = BodyOf(WriteToMemory(*Doc));
    EXPECT_TRUE(Has(Body, "a {\\b bold} b \\i rest\\par")) << Body;
    EXPECT_FALSE(Has(Body, "\\b0"));
}

TEST(RtfWriter, CharacterSlots) {
    struct TCase {
        int Slot;
        int32_t Value;
        const char* Expected;
    };
    const TCase Cases[] = {
        {csSize, 28, "\\fs28 "},       {csUnderline, 3, "\\uldb "},     {csUnderline, 99, "\\ulthldash "},
        {csScript, 2, "\\sub "},       {csScale, 80, "\\charscalex80 "}, {csSpacing, 40, "\\expnd8\\expndtw40 "},
        {csOffset, -3, "\\dn6 "},      {csOffset, 2, "\\up4 "},          {csKerning, 16, "\\kerning16 "},
        {csLanguage, 1049, "\\lang1049 "}, {csDoubleStrike, 1, "\\striked1 "},
    };
    for (const auto& C : Cases) {
        auto Doc = std::make_unique<TDoc>(true);
        TStreamBuilder B;
        B.AppendFormats().Item(uint8_t(C.Slot), C.Value).Run("x").Mark();
        Doc->Pars[0]->SetContent(B.Data(), B.Size());
        // The space closing the expected word is its delimiter and not text, so "x" must follow it
        // at once.
        EXPECT_TRUE(Has(BodyOf(WriteToMemory(*Doc)), std::string(C.Expected) + "x")) << C.Expected;
    }
    // Colours go to the colour table; a highlight of a standard colour uses "highlight".
    auto Doc = std::make_unique<TDoc>(true);
    TStreamBuilder B;
    // Red is the low byte: 0x0000FF is written as red 255 and 0x00FFFF as red 255 with green 255.
    // The empty entry at the front of the colour table takes index 0, so these two become 1 and 2,
    // the numbers after "\cf" and "\highlight".
    B.AppendFormats().Item(csTextColor, 0x0000FF).Item(csHighlight, 0x00FFFF).Run("x").Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    const std::string Rtf = WriteToMemory(*Doc);
    EXPECT_TRUE(Has(Rtf, "{\\colortbl;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}")) << Rtf;
    EXPECT_TRUE(Has(BodyOf(Rtf), "\\cf1\\chshdng0\\chcfpat0\\chcbpat0\\highlight2 x")) << BodyOf(Rtf);
}

TEST(RtfWriter, ParagraphFormatsAgainstThePrevious) {
    auto Doc = std::make_unique<TDoc>(true);
    TAutoList* List = Doc->AddList();
    List->SingleLevel = 1;
    List->Levels[0].NumberStyle = nsDecimal;
    // The character 0 is the placeholder for the number of level 0. With its brackets the text has
    // three characters, so the list table starts it with \'03, and the placeholder is the second
    // of them, so "levelnumbers" holds \'02.
    List->Levels[0].LevelText = std::u16string(u"(") + char16_t(0) + u")";
    auto Par = [&](const std::string& Text, int32_t Align, bool InList) {
        TStreamBuilder B;
        B.AppendFormats().Run(Text).Mark();
        // The first call fills the empty paragraph that a new document starts with; the later
        // calls append. Otherwise an empty paragraph would stand before "one" and take part in the
        // comparison of formats.
        TPar& P = Doc->ParCount() == 1 && Doc->Pars[0]->Length() == 0 ? *Doc->Pars[0] : *Doc->AddPar(stMain);
        P.SetContent(B.Data(), B.Size());
        SetParFormatField(P.ParFormat, paAlignment, Align);
        if (InList) SetParFormatField(P.ParFormat, paList, List->Ref());
    };
    Par("one", 1, true);
    Par("two", 1, true);
    // "\pard" resets the whole paragraph format, so the centring has to be written again although
    // it is the same as before.
    Par("three", 1, false);
    const std::string Rtf = WriteToMemory(*Doc);
    const std::string Body = BodyOf(Rtf);
    // The same format twice: no words before the second paragraph; turning the list off: "pard".
    EXPECT_TRUE(Has(Body, "\\qc\\ls1 one\\par\r\ntwo\\par\r\n\\pard\\qc three\\par")) << Body;
    // The list table: one level, the level text with its length and the placeholder escaped.
    EXPECT_TRUE(Has(Rtf, "{\\list\\listsimple{\\listlevel\\levelstartat1\\levelnfc0\\leveljc0{\\leveltext \\'03(\\'00);}"
                         "{\\levelnumbers \\'02;}\\levelfollow0}\\listid65536}"))
        << Rtf;
    EXPECT_TRUE(Has(Rtf, "{\\*\\listoverridetable{\\listoverride\\listid65536\\listoverridecount0\\ls1}}")) << Rtf;
}

TEST(RtfWriter, TabStopsAndParagraphBorders) {
    auto Doc = TextDoc("x");
    TTabTable Tabs;
    // Kind and leader come before the position they apply to, as in "\tqr\tldot\tx5000". A plain
    // left stop needs neither, and a bar stop has its own position word, "\tb".
    for (const uint32_t Stop : {PackTabStop(720, tkLeft, tlNone), PackTabStop(3000, tkBar, tlNone),
                                PackTabStop(5000, tkRight, tlDots), PackTabStop(6000, tkDecimal, tlUnderline)})
        TabListAddStop(Tabs, Stop);
    TBorderSet Set;
    InitBorderSet(Set);
    Set.Borders[bsTop] = TBorderRecord{15, btSingle, 0x0000FF, 40};
    // This colour value produces no "\brdrcf" word and no entry in the colour table, which is left
    // with the red of the top border. The distance of 20 is not what goes out: the expected text
    // has 40 for both borders.
    Set.Borders[bsInside] = TBorderRecord{10, btDouble, int32_t(0xFF000000), 20};
    // The paragraph stores just the number that the shared tab and border tables return, so both
    // sets must be complete before they are handed over.
    SetParFormatField(Doc->Pars[0]->ParFormat, paTabs, TabManager().InternTabList(Tabs));
    SetParFormatField(Doc->Pars[0]->ParFormat, paBorders, FindOrAddBorderSet(Set));
    const std::string Rtf = WriteToMemory(*Doc);
    EXPECT_TRUE(Has(Rtf, "\\tx720\\tb3000\\tqr\\tldot\\tx5000\\tqdec\\tlul\\tx6000")) << Rtf;
    // Sides other than none, top first; the border colour is in the colour table. (A
    // set keeps the top distance for the border between paragraphs.)
    EXPECT_TRUE(Has(Rtf, "\\brdrt\\brdrs\\brdrw15\\brdrcf1\\brsp40\\brdrbtw\\brdrdb\\brdrw10\\brsp40 x")) << Rtf;
    EXPECT_TRUE(Has(Rtf, "{\\colortbl;\\red255\\green0\\blue0;}")) << Rtf;

    // A hanging list paragraph gets a list stop at its left indent for other readers;
    // the document keeps its own (empty) tab list.
    auto Listed = TextDoc("item");
    TAutoList* List = Listed->AddList();
    List->SingleLevel = 1;
    List->Levels[0].LevelText = std::u16string(1, char16_t(0)) + u".";
    // F refers to the format inside the document and is not a copy, so the last check of this test
    // would notice if writing had changed it.
    TParFormat& F = Listed->Pars[0]->ParFormat;
    SetParFormatField(F, paList, List->Ref());
    SetParFormatField(F, paLeftIndent, 720);
    // The first line starts at 720 - 360 = 360 and the other lines at 720, which is where the list
    // stop is expected.
    SetParFormatField(F, paFirstIndent, -360);
    const std::string ListRtf = BodyOf(WriteToMemory(*Listed));
    EXPECT_TRUE(Has(ListRtf, "\\jclisttab\\tx720")) << ListRtf;
    EXPECT_EQ(GetParFormatField(F, paTabs), 0);
}

TEST(RtfWriter, CellsWithoutWidthsShareTheTextWidth) {
    auto Doc = std::make_unique<TDoc>(true);
    TTableRow* Row = Doc->AddTableRow();
    for (int C = 0; C < 3; ++C) {
        TStreamBuilder B;
        // A cell's paragraph ends in icCellEnd instead of a paragraph mark. The row is closed by a
        // paragraph at the same table level whose icRowEnd item refers to the row record.
        B.AppendFormats().Run("cell").Item(icCellEnd, 0);
        SetParFormatField(AddStreamPar(*Doc, stMain, B).ParFormat, paTableLevel, 1);
        // UnsetInt32 stands for a cell without a stated right edge, so the writer has to work one
        // out. The page leaves 12240 - 2 * 1440 = 9360 twips, and "\cellx" gives right edges, not
        // widths: 3120, 6240 and 9360.
        Row->Cells.push_back(TTableCell{UnsetInt32});
    }
    TStreamBuilder E;
    E.Item(icRowEnd, Row->Ref());
    SetParFormatField(AddStreamPar(*Doc, stMain, E).ParFormat, paTableLevel, 1);
    const std::string Rtf = WriteToMemory(*Doc);
    // A letter page less one-inch margins: 9360 twips in three.
    EXPECT_TRUE(Has(Rtf, "\\cellx3120")) << Rtf;
    EXPECT_TRUE(Has(Rtf, "\\cellx6240")) << Rtf;
    EXPECT_TRUE(Has(Rtf, "\\cellx9360")) << Rtf;
}

TEST(RtfWriter, Stylesheet) {
    auto Doc = TextDoc("x");
    TStyle* Normal = Doc->Styles->Add("Normal");
    Normal->BuiltInId = 0;
    TStyle* Heading = Doc->Styles->Add("Heading 1");
    Heading->BuiltInId = 1;
    // Style numbers are positions in the order of adding, so 0 is Normal and the heading itself
    // becomes "\s1". Its name goes out in lower case, as the expected text shows.
    Heading->BasedOn = 0;
    Heading->NextStyle = 0;
    Heading->CharFormat[csBold] = 1;
    SetParFormatField(Heading->ParFormat, paOutlineLevel, 0);
    TStyle* Mine = Doc->Styles->Add("My Style");
    // The low byte holds the modifier keys and the next byte the key: 116 is the Windows key code
    // of F5, written as "\fn5".
    Mine->HotKey = 5u | (116u << 8);   // Ctrl+Shift+F5
    const std::string Rtf = WriteToMemory(*Doc);
    EXPECT_TRUE(Has(Rtf, "{\\s1\\sbasedon0\\snext0\\b{\\*\\stloverrides\\b\\s1} heading 1;}")) << Rtf;
    EXPECT_TRUE(Has(Rtf, "{\\s2{\\*\\keycode \\shift\\ctrl \\fn5}")) << Rtf;
    EXPECT_TRUE(Has(Rtf, "} My Style;}")) << Rtf;
    // Three paragraph styles take the numbers 0 to 2, so the character styles move up to 3, 4 and
    // 5, and "sbasedon" moves with them.
    EXPECT_TRUE(Has(Rtf, "{\\*\\cs3\\additive Default Paragraph Font;}{\\*\\cs4\\additive\\sbasedon3\\super Footnote Reference;}"
                         "{\\*\\cs5\\additive\\sbasedon3\\super Endnote Reference;}"))
        << Rtf;
}

TEST(RtfWriter, DocumentInformation) {
    auto Doc = TextDoc("x");
    Doc->DocProps.Title = u"Plain title";
    Doc->DocProps.Subject = u"\xC0 la carte";   // a character above 127
    // The time is counted in days from 30 December 1899: 45000 is 15 March 2023 and the half day
    // is noon. Both times are set to the same value on purpose, because the revision time is
    // expected to be left out in that case.
    Doc->DocProps.CreationTime = Doc->DocProps.RevisionTime = 45000.5;
    Doc->DocProps.Version = 3;
    const std::string Rtf = WriteToMemory(*Doc);
    EXPECT_TRUE(Has(Rtf, "{\\title Plain title}")) << Rtf;
    EXPECT_TRUE(Has(Rtf, "{\\upr{\\subject \\'c0 la carte}{\\*\\ud{\\subject \\u192? la carte}}}")) << Rtf;
    EXPECT_TRUE(Has(Rtf, "{\\creatim\\yr2023\\mo3\\dy15\\hr12\\min0\\sec0}")) << Rtf;
    EXPECT_FALSE(Has(Rtf, "\\revtim"));
    EXPECT_TRUE(Has(Rtf, "{\\version3}"));
}

TEST(RtfWriter, FieldsAndBookmarks) {
    auto Doc = std::make_unique<TDoc>(true);
    TField* Field = Doc->AddField(fkField, ftRef);
    // The field code contains a backslash of its own, which has to arrive in the file doubled, or
    // a reader would take "\*" for RTF syntax.
    Field->CodeText = u"REF a \\* MERGEFORMAT";
    TField* Mark = Doc->AddField(fkBookmark);
    Mark->CodeText = u"place";
    // This bookmark encloses the same run as the visible one, so the checks show that its marks
    // disappear while "see " stays.
    TField* Hidden = Doc->AddField(fkBookmark);
    Hidden->CodeText = u"_hidden";
    Hidden->NoteFlags = nfHiddenBookmark;
    TField* Symbol = Doc->AddField(fkField, ftSymbol);
    Symbol->CodeText = u"SYMBOL 183 \\f \"Symbol\"";
    TStreamBuilder B;
    B.AppendFormats()
        .Item(icFieldStart, Mark->Ref())
        .Item(icFieldStart, Hidden->Ref())
        .Run("see ")
        .Item(icFieldEnd, Hidden->Ref())
        .Item(icFieldEnd, Mark->Ref())
        .Item(icFieldStart, Field->Ref())
        .Run("result")
        .Item(icFieldEnd, Field->Ref())
        .Item(icFieldStart, Symbol->Ref())
        .Run("\xB7")
        .Item(icFieldEnd, Symbol->Ref())
        .Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    const std::string Body = BodyOf(WriteToMemory(*Doc));
    EXPECT_TRUE(Has(Body, "{\\*\\bkmkstart place}see {\\*\\bkmkend place}")) << Body;
    EXPECT_FALSE(Has(Body, "_hidden"));
    EXPECT_TRUE(Has(Body, "{{\\field{\\*\\fldinst{\\f0  REF a \\\\* MERGEFORMAT }}{\\fldrslt{\\f0 result}}}}")) << Body;
    // The result of a SYMBOL field keeps no text.
    EXPECT_TRUE(Has(Body, "SYMBOL 183 \\\\f \"Symbol\" }}{\\fldrslt{\\f0}}}}")) << Body;

    // Without field records only the results remain.
    const std::string Plain = BodyOf(WriteToMemory(*Doc, dsfFieldResultsOnly));
    EXPECT_FALSE(Has(Plain, "\\field"));
    // The two runs can stand side by side only if the bookmark end and the field code between them
    // are gone as well.
    EXPECT_TRUE(Has(Plain, "see result")) << Plain;
}

TEST(RtfWriter, FootnoteFollowsItsReferenceMark) {
    auto Doc = std::make_unique<TDoc>(true);
    TField* Ref = Doc->AddField(fkNoteRef);
    TField* Text = Doc->AddField(fkNoteText);
    // Mark and text are separate fields in different stories, linked in both directions. Through
    // the link the writer gets from the mark in the main text to the paragraph in the footnote
    // story.
    Ref->LinkedField = Text;
    Text->LinkedField = Ref;
    TStreamBuilder Main;
    Main.AppendFormats().Run("see").Item(icFieldStart, Ref->Ref()).Item(icSpecialChar, tcAutoNoteNumber)
        .Item(icFieldEnd, Ref->Ref()).Run(".").Mark();
    Doc->Pars[0]->SetContent(Main.Data(), Main.Size());
    TStreamBuilder Note;
    Note.AppendFormats().Item(icFieldStart, Text->Ref()).Run("The note.").Item(icFieldEnd, Text->Ref()).Mark();
    AddStreamPar(*Doc, stFootnotes, Note);
    const std::string Body = BodyOf(WriteToMemory(*Doc));
    // The note's text goes into a group right after its mark. Inside, "\pard\plain" drops the
    // formats of the surrounding text, so font and size are written anew. "\cs1" is the footnote
    // reference style, as the document has no styles of its own, and "\cs0" ends it before the
    // full stop.
    EXPECT_TRUE(Has(Body, "see\\cs1\\chftn{\\footnote\\pard\\plain\\f0\\fs24 The note.\r\n}\\cs0 .\\par")) << Body;
    EXPECT_EQ(Body.rfind("\\fet0", 0), 0u);
    EXPECT_TRUE(Has(Body, "{\\*\\ftnsep\\pard\\plain\\chftnsep\\par}")) << Body;
}

TEST(RtfWriter, SectionsHeadersAndBreaks) {
    auto Doc = std::make_unique<TDoc>(true);
    TSection& First = *Doc->Sections[0];
    TSection* Second = Doc->AddSection(1);
    // Starting from a copy leaves the page width as the one page property that differs, so it is
    // the one that the second section has to state.
    Second->Assign(First);
    Second->PageParams.PageWidth = 16838;
    // The kind belongs to the break that ends this section, yet "\sbkodd" is expected after
    // "\sectd", among the properties of the section that follows.
    First.SectFormat.BreakKind = sbOddPage;
    TStreamBuilder A;
    A.AppendFormats().Run("one").Item(icSectionBreak, First.Ref());
    Doc->Pars[0]->SetContent(A.Data(), A.Size());
    TStreamBuilder B;
    B.AppendFormats().Run("two").Mark();
    AddStreamPar(*Doc, stMain, B);
    // Left and right headers in the first section.
    TField* Right = Doc->AddField(fkStory);
    TField* Left = Doc->AddField(fkStory);
    TStreamBuilder H1, H2;
    H1.AppendFormats().Item(icFieldStart, Right->Ref()).Run("right").Item(icFieldEnd, Right->Ref()).Mark();
    H2.AppendFormats().Item(icFieldStart, Left->Ref()).Run("left").Item(icFieldEnd, Left->Ref()).Mark();
    AddStreamPar(*Doc, stHeadersFooters, H1);
    AddStreamPar(*Doc, stHeadersFooters, H2);
    First.HeaderFooters[hfHeader] = Right;
    First.HeaderFooters[hfEvenHeader] = Left;
    // Both updates come last, when the fields, the paragraphs and the section's header references
    // are in place; earlier they would work on an unfinished document.
    Doc->RebuildFieldIndex();
    Doc->UpdateSectionRanges();

    // Section properties come before the body.
    const std::string Body = WriteToMemory(*Doc);
    const size_t Paper = Body.find("\\paperw12240");
    // The ordinary header goes out for right-hand pages and the even one for left-hand pages, in
    // this order.
    const size_t HeaderR = Body.find("{\\headerr\\pard\\plain\\f0\\fs24 right\\par");
    const size_t HeaderL = Body.find("{\\headerl\\pard\\plain\\f0\\fs24 left\\par");
    EXPECT_NE(Paper, std::string::npos) << Body;
    EXPECT_NE(HeaderR, std::string::npos) << Body;
    EXPECT_LT(HeaderR, HeaderL);
    // The break: the second section against the first, then the kind of the break that ended the first.
    EXPECT_TRUE(Has(Body, "one\\sect\\sectd\\pgwsxn16838\\endnhere\\pgndec\\pgncont\\sftnbj")) << Body;
    EXPECT_TRUE(Has(Body, "\\sbkodd")) << Body;
    EXPECT_FALSE(Has(Body.substr(Body.find("\\sectd")), "\\margl"));
}

TEST(RtfWriter, TableRowsAndCells) {
    auto Doc = std::make_unique<TDoc>(true);
    TTableRow* Row = Doc->AddTableRow();
    Row->LeftEdge = -108;
    for (int C = 0; C < 2; ++C) {
        TStreamBuilder B;
        B.AppendFormats().Run(C == 0 ? "a" : "b").Item(icCellEnd, 0);
        TPar& P = C == 0 ? *Doc->Pars[0] : *Doc->AddPar(stMain);
        P.SetContent(B.Data(), B.Size());
        SetParFormatField(P.ParFormat, paTableLevel, 1);
        // The value is the cell's right edge, not its width: 2000 and 4000 for two cells of equal
        // nominal size.
        Row->Cells.push_back(TTableCell{2000 * (C + 1)});
    }
    Row->Cells[1].FirstMerged = 1;
    Row->Format.HeaderRow = 1;
    Row->Format.Alignment = 1;
    // Index 0 is the left padding of a row. It appears twice, as "\trgaph108" and as
    // "\trpaddl108", and the three sides left at 0 are still written. The 3 in words like
    // "\trpaddfl3" says that the unit is twips.
    Row->Format.Paddings[0] = 108;
    Row->Cells[0].Format.VerticalAlign = 1;
    Row->Cells[0].Format.Background = 0x00FF00;
    TStreamBuilder End;
    End.Item(icRowEnd, Row->Ref());
    TPar& RowEnd = AddStreamPar(*Doc, stMain, End);
    SetParFormatField(RowEnd.ParFormat, paTableLevel, 1);
    TStreamBuilder After;
    After.AppendFormats().Run("after").Mark();
    AddStreamPar(*Doc, stMain, After);
    const std::string Body = BodyOf(WriteToMemory(*Doc));
    EXPECT_TRUE(Has(Body, "\\trowd\\trhdr\\trqc\\trgaph108\\trleft-108\\trpaddfb3\\trpaddb0\\trpaddfl3\\trpaddl108"
                          "\\trpaddfr3\\trpaddr0\\trpaddft3\\trpaddt0\\clvertalc\\clcbpat1\\cellx2000\\clvmgf\\cellx4000"
                          "\\intbl a\\cell\r\nb\\cell\r\n\\row\r\n"))
        << Body;

    // A range ending in a cell closes the row.
    TDocRange Range{};
    Range.End.Par = 0;
    // Offset 2 takes in both the letter and the cell end, so the range covers a complete cell but
    // not the second cell or the row end.
    Range.End.Offset = 2;
    const std::string Part = BodyOf(WriteToMemory(*Doc, 0, &Range));
    EXPECT_TRUE(Has(Part, "a\\cell\\row\\pard\\par")) << Part;
}

// Other programs write a cell's left padding as "clpadt" and its top padding as
// "clpadl"; ours go out the same way and come back as they were.
TEST(RtfWriter, CellPaddingsGoOutAsOtherProgramsReadThem) {
    auto Doc = std::make_unique<TDoc>(true);
    TTableRow* Row = Doc->AddTableRow();
    TStreamBuilder B;
    B.AppendFormats().Run("a").Item(icCellEnd, 0);
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    SetParFormatField(Doc->Pars[0]->ParFormat, paTableLevel, 1);
    Row->Cells.push_back(TTableCell{2000});
    // Four different values, so that a swap of two sides cannot go unnoticed. Note that top 30 is
    // expected in "clpadl" and left 120 in "clpadt".
    Row->Cells[0].Format.Paddings = {30, 120, 90, 15};   // top, left, right, bottom
    TStreamBuilder End;
    End.Item(icRowEnd, Row->Ref());
    SetParFormatField(AddStreamPar(*Doc, stMain, End).ParFormat, paTableLevel, 1);
    const std::string Rtf = WriteToMemory(*Doc);
    EXPECT_TRUE(Has(BodyOf(Rtf), "\\clpadl30\\clpadt120\\clpadb15\\clpadr90")) << Rtf;
    auto Back = test::ReadRtfText(Rtf);
    ASSERT_FALSE(Back->TableRows.empty());
    ASSERT_EQ(Back->TableRows[0]->Cells.size(), 1u);
    // Reading has to reverse the exchange, otherwise 30 and 120 would come back in each other's
    // place. The parentheses keep the macro from splitting the array at its commas.
    EXPECT_EQ(Back->TableRows[0]->Cells[0].Format.Paddings, (std::array<int32_t, 4>{30, 120, 90, 15}));
}

TEST(RtfWriter, ARangeInACellBeyondADamagedRowRecordReadsNoCellItLacks) {
    // Three cell ends, a row record of one cell: a range from the third cell
    // writes the row without reading past the record's cells.
    auto Doc = std::make_unique<TDoc>(true);
    TTableRow* Row = Doc->AddTableRow();
    for (int C = 0; C < 3; ++C) {
        TStreamBuilder B;
        B.AppendFormats().Run(std::string(1, char('a' + C))).Item(icCellEnd, 0);
        TPar& P = C == 0 ? *Doc->Pars[0] : *Doc->AddPar(stMain);
        P.SetContent(B.Data(), B.Size());
        SetParFormatField(P.ParFormat, paTableLevel, 1);
    }
    Row->Cells.push_back(TTableCell{2000});
    // Asks for a buffer without spare room, so that a read of Cells[1] or Cells[2] would fall
    // outside it, where a memory checker can report it.
    Row->Cells.shrink_to_fit();
    TStreamBuilder End;
    End.Item(icRowEnd, Row->Ref());
    SetParFormatField(AddStreamPar(*Doc, stMain, End).ParFormat, paTableLevel, 1);
    TDocRange Range{};
    // The range begins at the start of the third cell and ends after its one letter, before the
    // cell end. The index of that cell, 2, is beyond the single cell of the record.
    Range.Start.Par = 2;
    Range.End.Par = 2;
    Range.End.Offset = 1;
    const std::string Part = BodyOf(WriteToMemory(*Doc, 0, &Range));
    EXPECT_TRUE(Has(Part, "\\trowd")) << Part;
    EXPECT_TRUE(Has(Part, "\\intbl c")) << Part;
}

TEST(RtfWriter, PartialParagraphAddsParOnlyForFiles) {
    auto Doc = TextDoc("Hello world");
    TDocRange Range{};
    // Offset 5 ends the range after "Hello", inside the paragraph, so the paragraph mark is not
    // part of it. In memory the output then has no "\par".
    Range.End.Offset = 5;
    const std::string Memory = BodyOf(WriteToMemory(*Doc, 0, &Range));
    EXPECT_TRUE(Has(Memory, "Hello\r\n}")) << Memory;

    test::TScratchFolder Folder;
    // The target is taken from the document's file state; the options carry the range and the
    // flags but no path.
    Doc->FileState.WritePath = Folder.File("part.rtf");
    TDocSavingOptions R;
    R.Range = Range;
    R.Flags = dsfCopy;
    ASSERT_EQ(WriteDocument(*Doc, R), WriteSucceeded);
    const std::string File = test::ReadFile(Folder.File("part.rtf"));
    EXPECT_TRUE(Has(File, "Hello\\par}")) << File;
}

TEST(RtfWriter, RawModeInFilesWritesHighBytesAsTheyAre) {
    auto Doc = TextDoc("caf\xE9");
    test::TScratchFolder Folder;
    Doc->FileState.WritePath = Folder.File("raw.rtf");
    // Options is shared with the other tests of the program, so the flags are saved here and put
    // back after the write.
    const uint16_t Saved = Options.LoadSave.Flags;
    Options.LoadSave.Flags |= 1;
    TDocSavingOptions R;
    R.Range = Doc->GetMainTextRange();
    R.Flags = dsfCopy;
    ASSERT_EQ(WriteDocument(*Doc, R), WriteSucceeded);
    Options.LoadSave.Flags = Saved;
    const std::string File = test::ReadFile(Folder.File("raw.rtf"));
    // The byte 0xE9 stays as it is instead of becoming \'e9. The paragraph ends in a backslash and
    // a carriage return, which RTF readers take as "\par".
    EXPECT_TRUE(Has(File, "caf\xE9\\\r}")) << File;
}

TEST(RtfWriter, LineBreaksInDocumentInformationAreEscapedAndReadBack) {
    // Raw, a reader skips them (in files or not), and the comment loses its lines.
    for (const uint16_t Raw : {uint16_t(0), uint16_t(1)}) {
        auto Doc = TextDoc("x");
        Doc->DocProps.Comments = u"first\nsecond";
        test::TScratchFolder Folder;
        Doc->FileState.WritePath = Folder.File("info.rtf");
        const uint16_t Saved = Options.LoadSave.Flags;
        // Clears bit 0 before setting it from Raw, so both modes are tested whatever the setting
        // was before.
        Options.LoadSave.Flags = uint16_t((Saved & ~1) | Raw);
        TDocSavingOptions R;
        R.Range = Doc->GetMainTextRange();
        R.Flags = dsfCopy;
        ASSERT_EQ(WriteDocument(*Doc, R), WriteSucceeded);
        Options.LoadSave.Flags = Saved;
        const std::string File = test::ReadFile(Folder.File("info.rtf"));
        // The line feed is character 10, written as \'0a, and the same text is expected in both
        // modes.
        EXPECT_TRUE(Has(File, "{\\doccomm first\\'0asecond}")) << File;
        bool Ok = false;
        auto Back = test::ReadRtfText(File, {}, &Ok);
        ASSERT_TRUE(Ok);
        EXPECT_EQ(Back->DocProps.Comments, u"first\nsecond");
    }
}

TEST(RtfWriter, InlinePictureInItsOwnForm) {
    auto Doc = std::make_unique<TDoc>(true);
    TShape* Shape = Doc->AddShape();
    Shape->Picture->Kind = pkPng;
    // The four bytes are no complete picture, so nothing could be measured from them; the sizes
    // come from the goal fields below. The bytes themselves must reappear as hex digits after the
    // picture words.
    const uint8_t Png[] = {0x89, 'P', 'N', 'G'};
    Shape->Picture->StoreData("", Png, sizeof Png);
    // 1440 twips are one inch, which is 2540 hundredths of a millimetre, so "\picw2540" belongs to
    // this width; the height of 720 gives 1270 in the same way.
    Shape->Props.GoalWidth = 1440;
    Shape->Props.GoalHeight = 720;
    TStreamBuilder B;
    B.AppendFormats().Item(icShape, Shape->Ref()).Mark();
    Doc->Pars[0]->SetContent(B.Data(), B.Size());
    const std::string Body = BodyOf(WriteToMemory(*Doc));
    EXPECT_TRUE(Has(Body, "{\\pict")) << Body;
    EXPECT_TRUE(Has(Body, "\\pngblip\\picw2540\\pich1270\\picwgoal1440\\pichgoal720 89504e47}")) << Body;
}

TEST(RtfWriter, EncryptedDocumentFile) {
    auto Doc = TextDoc("secret text");
    // The file state holds the password in encrypted form, while the checking and decrypting calls
    // below take it in plain form.
    Doc->FileState.Password = EncryptionManager().EncryptText("pass word");
    test::TScratchFolder Folder;
    Doc->FileState.WritePath = Folder.File("a.cod");
    TDocSavingOptions R;
    R.Range = Doc->GetMainTextRange();
    R.Format = dfEncrypted;
    R.Flags = dsfCopy;
    ASSERT_EQ(WriteDocument(*Doc, R), WriteSucceeded);
    const std::string File = test::ReadFile(Folder.File("a.cod"));
    EXPECT_EQ(File.compare(0, 10, "987D Ttcad"), 0);
    EXPECT_FALSE(Has(File, "secret"));
    EXPECT_TRUE(CheckDocumentPassword(File.data(), File.size(), "pass word"));
    // The beginning of the right password must be refused: the comparison has to cover its full
    // length.
    EXPECT_FALSE(CheckDocumentPassword(File.data(), File.size(), "pass"));
    // What comes out is an ordinary RTF file, so the usual checks on its start and its text apply.
    const std::string Rtf = DecryptDocument(File.data(), File.size(), "pass word");
    EXPECT_EQ(Rtf.rfind("{\\rtf1\\ansi", 0), 0u);
    EXPECT_TRUE(Has(Rtf, "secret text")) << Rtf;
}

} // namespace
} // namespace qv

namespace qv {
namespace QV_FILE_NS {

TEST(DocWriter, FileOutputGoesOutInBlocksOfAtMost64KB) {
    auto Doc = test::TextDoc("x");
    test::TScratchFolder Folder;
    TDocSavingOptions R;
    // The writer is used directly, without WriteDocument, so the test opens, flushes and commits
    // the file itself.
    TDocWriter W(*Doc, R);
    ASSERT_TRUE(W.File.Open(Folder.File("blocks.bin")));
    const std::string Bytes(200 * 1024, 'b');
    W.WriteBytes(Bytes.data(), 100 * 1024);
    // One call passes more than a block holds, so the writer has to send out data during the call
    // and keep at most one block back.
    EXPECT_LE(W.BufUsed(), 65536);
    W.WriteBytes(Bytes.data(), 100 * 1024);
    // The rest still in the buffer has to be flushed before the commit, or the byte count and the
    // file would fall short. 200 KB is 3.125 blocks of 64 KB, which makes at least four flushes.
    W.FlushOutput();
    W.File.Commit();
    EXPECT_GE(W.FlushCount, 4);
    EXPECT_EQ(W.BytesFlushed, int64_t(Bytes.size()));
    EXPECT_EQ(test::ReadFile(Folder.File("blocks.bin")), Bytes);
}

TEST(DocWriter, SaveToMemoryLeavesTheDocumentAlone) {
    auto Doc = test::TextDoc("x");
    // The three values are set beforehand to something recognisable, so that an update meant for a
    // real save would show after writing to memory.
    Doc->Modified = 1;
    Doc->DocProps.RevisionTime = 1234.5;
    Doc->SetSwitch(dsUntitled, true);
    WriteToMemory(*Doc);
    EXPECT_TRUE(Doc->Modified);
    EXPECT_EQ(Doc->DocProps.RevisionTime, 1234.5);
    EXPECT_TRUE(Doc->Switch(dsUntitled));
    // Writing must not leave this switch set once it is done, since the document stays in use.
    EXPECT_FALSE(Doc->Switch(dsBeingWritten));
}

} // namespace
} // namespace qv
