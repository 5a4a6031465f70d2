/*
 * Checks the helpers an RTF reader leans on, first one by one and then through whole documents.
 * The ReaderRoutinesTest cases call them directly, on a bare reader or on a style list built by
 * hand. The PostLoadTest cases parse short RTF texts with ReadRtfText and look at the finished
 * document, where references between styles, lists, bookmarks and notes must already be resolved.
 * Expected item strings hold kind:value pairs in stream order.
 */
#include "tests/files/FilesTestSupport.h"

#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "files/PostLoad.h"
#include "files/ReaderRoutines.h"
#include "platform/Locale.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// A reader over an empty document. Members are initialised in the order they are declared, so Doc
// and Options must stay ahead of Reader, which is built from both. CurPar is set by hand because
// the field routines work on the reader's current paragraph.
struct TReaderFixture {
    TDoc Doc{true};
    TDocOpeningOptions Options;
    TDocReader Reader{Doc, Options};
    TReaderFixture() { Reader.CurPar = Doc.Pars[0].get(); }
};

// Type 255 leaves the type to be found from the first word of the code, which comes out in its
// standard English spelling: E and EX turn into XE. Format names are translated only after the \*
// switch, so the quoted ARABE stays. A type given by the caller wins over the text: "whatever"
// with ftPage becomes PAGE.
TEST(ReaderRoutinesTest, FieldsFromCodes) {
    const struct {
        const char16_t* Code;
        uint8_t Type;
        const char16_t* Result;   // nullptr: no field
        uint8_t ResultType;
    } Cases[] = {
        {u"ref Intro \\h", 255, u"REF Intro \\h", ftRef},
        {u"  eq \\f(1,2)\x01 ", 255, u"EQ \\f(1,2)", 49},
        {u"E \"entry\"", 255, u"XE \"entry\"", ftXE},
        {u"EX \"entry\"", 255, u"XE \"entry\"", ftXE},
        {u"PAGE \\* ARABE \"ARABE\"", 255, u"PAGE \\* ARABIC \"ARABE\"", ftPage},
        {u"DATE \\* FUSIONFORMAT", 255, u"DATE \\* MERGEFORMAT", ftDate},
        {u"nonsense here", 255, nullptr, 0},
        {u"   ", 255, nullptr, 0},
        {u"whatever", ftPage, u"PAGE", ftPage},
    };
    for (const auto& C : Cases) {
        TReaderFixture F;
        TField* Field = CreateFieldFromCode(F.Reader, C.Code, C.Type, false);
        if (!C.Result) {
            EXPECT_EQ(Field, nullptr);
            continue;
        }
        ASSERT_NE(Field, nullptr);
        EXPECT_EQ(Field->CodeText, C.Result);
        EXPECT_EQ(Field->FieldType, C.ResultType);
        ASSERT_EQ(F.Reader.OpenFields.size(), 1u);
        EXPECT_TRUE(FieldStartsCurPar(F.Reader, Field));
    }
    // With the last argument true, TOC and XE codes make no field at all, while SHAPE still makes
    // one and queues it in ShapeFieldsToRemove.
    TReaderFixture Skip;
    EXPECT_EQ(CreateFieldFromCode(Skip.Reader, u"TOC \\o", 255, true), nullptr);
    EXPECT_EQ(CreateFieldFromCode(Skip.Reader, u"XE \"x\"", 255, true), nullptr);
    TField* Shape = CreateFieldFromCode(Skip.Reader, u"SHAPE x", 255, true);
    ASSERT_NE(Shape, nullptr);
    EXPECT_EQ(Skip.Reader.ShapeFieldsToRemove.size(), 1u);
    // Closing must write the end item (30) to match the start item (29), both with the same field
    // reference, as well as empty the list.
    CloseOpenFields(Skip.Reader);
    EXPECT_TRUE(Skip.Reader.OpenFields.empty());
    Skip.Reader.CurPar->ContentChanged();
    EXPECT_EQ(test::ItemsOf(Skip.Doc, 0), "29:" + std::to_string(Shape->Ref()) + " 30:" + std::to_string(Shape->Ref()));
}

TEST(ReaderRoutinesTest, StyleCyclesAndToggles) {
    TDoc Doc(true);
    TStyleList& Styles = *Doc.Styles;
    // The names take indices 0 to 5 in this order, and their formats are cleared so that a style
    // holds only what is set below.
    for (const char* Name : {"Normal", "A", "B", "C", "D", "E"}) {
        TStyle* S = Styles.Add(Name);
        CharFormatClear(S->CharFormat);
        S->ParFormat = ClearParFormat;
    }
    // Styles 3 and 5 form a loop, and style 4 is based on itself. The loop is cut at one link
    // only: 5 falls back to style 0 while 3 keeps 5 as its base. The self-reference becomes -1, no
    // base.
    Styles.Items[3]->BasedOn = 5;
    Styles.Items[5]->BasedOn = 3;
    Styles.Items[4]->BasedOn = 4;
    Styles.Items[1]->CharFormat[csBold] = 1;
    Styles.Items[2]->BasedOn = 1;
    // A toggle is replaced by the opposite of the inherited value: bold 1 in style 1 gives 0 here,
    // and italic, unset in the parent, gives 1.
    Styles.Items[2]->CharFormat[csBold] = CharToggleValue;   // under a bold parent
    Styles.Items[2]->CharFormat[csItalic] = CharToggleValue;  // nothing set above: the default
    SetParFormatField(Styles.Items[2]->ParFormat, paKeepWithNext, ParToggleValue);
    FixStyleInheritance(Styles, DefaultCharFormat, DefaultParFormat);
    EXPECT_EQ(Styles.Items[5]->BasedOn, 0);
    EXPECT_EQ(Styles.Items[3]->BasedOn, 5);
    EXPECT_EQ(Styles.Items[4]->BasedOn, -1);
    EXPECT_EQ(Styles.Items[2]->CharFormat[csBold], 0);
    EXPECT_EQ(Styles.Items[2]->CharFormat[csItalic], 1);
    EXPECT_EQ(GetParFormatField(Styles.Items[2]->ParFormat, paKeepWithNext), 1);
}

TEST(ReaderRoutinesTest, SmallConversions) {
    EXPECT_EQ(MapToggleValue(129), 127);
    EXPECT_EQ(MapToggleValue(1), 1);
    // A bare primary language gets the default sublanguage, 9 + 1024 = 1033, an id that already
    // has one is kept, and 0 means the user's own language.
    EXPECT_EQ(NormalizeLanguageId(9), 1033);
    EXPECT_EQ(NormalizeLanguageId(1031), 1031);
    EXPECT_EQ(NormalizeLanguageId(0), GetUserDefaultLangID());
    EXPECT_EQ(NormalizePathSeparators("a/b//c\\\\d"), "a\\b\\c\\d");
    const uint8_t Run[] = {'a', 0xE9, ' ', 9, 'b'};
    // The tab at index 3 ends the run, but the space and the byte 0xE9 do not. The second call
    // stops at the given length instead.
    EXPECT_EQ(OrdinaryByteRunLength(Run, 5), 3);
    EXPECT_EQ(OrdinaryByteRunLength(Run, 2), 2);
    TTableCell Cell;
    Cell.RightEdge = 5;
    InitCellRecord(Cell);
    EXPECT_EQ(Cell.RightEdge, UnsetInt32);
    EXPECT_EQ(Cell.Format.Paddings[0], UnsetInt32);
    EXPECT_EQ(Cell.Format.Background, int32_t(0xFF000000));

    TReaderFixture F;
    TAutoList* List = F.Doc.AddList();
    List->ListId = 12;
    EXPECT_TRUE(AddListIdAlias(F.Reader, 12, 99));
    // An unknown list id is refused, and the alias list checked next still holds just the one
    // entry.
    EXPECT_FALSE(AddListIdAlias(F.Reader, 13, 99));
    EXPECT_EQ(F.Reader.ListIdAliases[List], std::vector<int32_t>{99});
}

TEST(PostLoadTest, ClashingBookmarksAreRenamed) {
    auto Doc = test::ReadRtfText(
        "{\\rtf1{\\*\\bkmkstart Intro}a{\\*\\bkmkend Intro}{\\*\\bkmkstart Other}b{\\*\\bkmkend Other}"
        "{\\*\\bkmkstart ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkl}c{\\*\\bkmkend ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkl}"
        "{\\field{\\*\\fldinst PAGEREF Intro \\\\h}{\\fldrslt 1}}"
        "{\\field{\\*\\fldinst HYPERLINK \\\\l \"Other\"}{\\fldrslt go}}\\par}");
    // The names already taken are compared without regard to case, so "intro" clashes with Intro.
    // One counter serves all the bookmarks, which is why the numbers run on from 1 to 3 to 4.
    RenameClashingBookmarks(*Doc, {"intro", "Other", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkl", "Other_qdx2"});
    std::vector<std::string> Names;
    for (const auto& F : Doc->Fields)
        if (F->Kind == fkBookmark) Names.push_back(WideToAnsi(F->CodeText));
    ASSERT_EQ(Names.size(), 3u);
    EXPECT_EQ(Names[0], "Intro_qdx1");
    EXPECT_EQ(Names[1], "Other_qdx3");   // _qdx2 is taken in the target
    // The name has 38 characters and the suffix 5, so it is cut to 35 to stay within 40.
    EXPECT_EQ(Names[2], "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi_qdx4");
    EXPECT_LE(Names[2].size(), 40u);
    for (const auto& F : Doc->Fields) {
        // Fields that point at a renamed bookmark must follow it, or they would lose their target.
        if (F->FieldType == ftPageRef) EXPECT_EQ(F->CodeText, u"PAGEREF Intro_qdx1 \\h");
        if (F->FieldType == ftHyperlink) {
            AnsiString Address, Bookmark;
            ParseHyperlinkFieldCode(F->CodeText, Address, Bookmark, nullptr);
            EXPECT_EQ(Bookmark, "Other_qdx3");
        }
    }
}

TEST(PostLoadTest, StylesListsAndNoteReferences) {
    // The style names list 1 before the list tables have been read, so the link can only be
    // resolved later.
    auto Doc = test::ReadRtfText(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}"
        "{\\stylesheet{\\s0 Normal;}{\\s1\\ls1\\ilvl12 Listed;}{\\*\\cs5\\super\\b Footnote Reference;}}"
        "{\\*\\listtable{\\list\\listid4{\\listlevel\\levelnfc23{\\leveltext\\'01\\'b7;}\\f1}}}"
        "{\\*\\listoverridetable{\\listoverride\\listid4\\ls1}}"
        "\\s1 item{\\footnote\\chftn note}\\par}");
    ASSERT_EQ(Doc->Lists.size(), 1u);
    const TStyle* Listed = Doc->Styles->At(Doc->Styles->IndexOfName("Listed"));
    ASSERT_NE(Listed, nullptr);
    EXPECT_EQ(GetParFormatField(Listed->ParFormat, paList), Doc->Lists[0]->Ref());
    EXPECT_EQ(GetParFormatField(Listed->ParFormat, paListLevel), 8);   // clamped to 0-8
    // The paragraph itself names only the style, so its list comes from there.
    EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paList), Doc->Lists[0]->Ref());
    // A bullet in a symbol font moves to the private-use area.
    EXPECT_EQ(Doc->Lists[0]->Levels[0].LevelText, u"\uF0B7");
    EXPECT_EQ(Doc->FootnoteRefFormat[csBold], 1);
    // The note mark in the note story is wrapped in the reference style, and that
    // run is held by the field of the note's own mark.
    const TField* Number = nullptr;
    for (const auto& F : Doc->Fields)
        if (F->Kind == fkNoteNumber) Number = F.get();
    ASSERT_NE(Number, nullptr);
    const std::string Ref = std::to_string(Number->Ref());
    const std::string Items = test::ItemsOf(*Doc, Doc->FirstParOfStory(stFootnotes));
    // Inside the field, item 8 switches to style 5 ahead of the mark, and 8:-1 ends the style
    // after the field has closed.
    EXPECT_NE(Items.find("29:" + Ref + " 8:5 23:16 30:" + Ref + " 8:-1"), std::string::npos) << Items;
}

// Two separate \pn definitions must share one list, with \pnlvl1 as level 0 and \pnlvl2 as level
// 1.
TEST(PostLoadTest, OldStyleNumberingBecomesOneMultilevelList) {
    auto Doc = test::ReadRtfText("{\\rtf1{\\pn\\pnlvl1\\pndec{\\pntxta .}}a\\par{\\pn\\pnlvl2\\pnlcltr{\\pntxta )}}b\\par}");
    ASSERT_EQ(Doc->Lists.size(), 1u);
    EXPECT_EQ(Doc->Lists[0]->SingleLevel, 0);
    EXPECT_EQ(GetParFormatField(Doc->Par(0)->ParFormat, paList), Doc->Lists[0]->Ref());
    EXPECT_EQ(GetParFormatField(Doc->Par(1)->ParFormat, paList), Doc->Lists[0]->Ref());
    EXPECT_EQ(GetParFormatField(Doc->Par(1)->ParFormat, paListLevel), 1);
}

} // namespace
} // namespace qv
