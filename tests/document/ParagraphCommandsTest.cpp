// Joining, splitting, sorting and moving paragraphs, and the case changes: what
// each command leaves in the document and that each undoes to the bytes it began
// from.
#include "document/Doc.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "tests/document/DocDump.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableSoundness.h"
#include "tests/document/TableTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::DocText;
using test::DumpDoc;
using test::EditAndCheckUndo;
using test::MakeEditableDoc;
using test::SetParContent;
using test::TextPar;
using test::TStreamBuilder;

std::unique_ptr<TDoc> ParCmdDoc(std::initializer_list<const char*> Texts) {
    auto Doc = MakeEditableDoc();
    int32_t I = 0;
    for (const char* T : Texts) SetParContent(*Doc, I++, TextPar(T));
    return Doc;
}

void SelectPars(TDoc& Doc, int32_t First, int32_t Last) {
    Doc.Selection->SetSingleRange(First, 0, Last, Doc.ParLength(Last));
    MakePos(First, 0, Doc.Caret);
}

// ---------------------------------------------------------------------------
// Joining

TEST(JoinParagraphs, OneWordParagraphsGetOneSpaceAndBlankOnesSeparate) {
    auto Doc = ParCmdDoc({"alpha", "beta", "", "gamma", "delta"});
    SelectPars(*Doc, 0, 4);
    int32_t First = 0, Last = 4;
    EditAndCheckUndo(*Doc, 19, {&First, &Last});
    EXPECT_EQ(DocText(*Doc), "alpha beta<2>|<2>|gamma delta<2>|");
}

TEST(JoinParagraphs, MiddleBlankParagraphJoinsNothingAndSaysNothing) {
    auto Doc = ParCmdDoc({"one", " ", "two"});
    SelectPars(*Doc, 0, 2);
    int32_t First = 0, Last = 2;
    const std::string Before = DumpDoc(*Doc);
    Doc->PerformEdit(19, {&First, &Last});
    EXPECT_EQ(DumpDoc(*Doc), Before);
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
}

TEST(JoinParagraphs, SingleLineBreaksJoinDoubleOnesSurvive) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0,
                  TStreamBuilder().Run("a").Item(icSpecialChar, tcLineBreak).Run("b").Item(icSpecialChar, tcLineBreak)
                      .Item(icSpecialChar, tcLineBreak).Run("c").Mark());
    Doc->Selection->SetSingleRange(0, 0, 0, Doc->ParLength(0));
    int32_t First = 0, Last = 0;
    EditAndCheckUndo(*Doc, 19, {&First, &Last});
    EXPECT_EQ(DocText(*Doc), "a b<7><7>c<2>|");
}

// ---------------------------------------------------------------------------
// Splitting

TEST(SplitParagraphs, ParagraphOfThreeLinesBecomesThreeWithoutTrailingSpaces) {
    auto Doc = ParCmdDoc({"aaaa bbbb cccc"});
    // Laid out (as shown in a window) in a text width of about one word: three
    // lines, one word each (the spaces end the first two).
    SetParFormatField(Doc->Pars[0]->ParFormat, paRightIndent, Doc->Sections[0]->PageParams.TextWidth - 700);
    Doc->PaginateAll();
    int32_t First = 0, Last = 0;
    EditAndCheckUndo(*Doc, 20, {&First, &Last});
    EXPECT_EQ(DocText(*Doc), "aaaa<2>|bbbb<2>|cccc<2>|");
}

TEST(SplitParagraphs, ParagraphWithoutLinesIsLeftAlone) {
    auto Doc = ParCmdDoc({"aaaa bbbb"});
    int32_t First = 0, Last = 0;
    Doc->PerformEdit(20, {&First, &Last});
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
}

// ---------------------------------------------------------------------------
// Sorting

TEST(SortParagraphs, SortsAndUndoesExactly) {
    auto Doc = ParCmdDoc({"pear", "apple", "fig"});
    int32_t First = 0, Last = 2;
    uint8_t Descending = 0;
    EditAndCheckUndo(*Doc, 21, {&First, &Last, &Descending});
    EXPECT_EQ(DocText(*Doc), "apple<2>|fig<2>|pear<2>|");
    Descending = 1;
    EditAndCheckUndo(*Doc, 21, {&First, &Last, &Descending});
    EXPECT_EQ(DocText(*Doc), "pear<2>|fig<2>|apple<2>|");
}

TEST(SortParagraphs, TableSplitsTheRunsAndCellsSortOnTheirOwn) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TextPar("zeta"));
    SetParContent(*Doc, 1, TextPar("beta"));
    TTableRow* Row = Doc->AddTableRow();
    Row->Cells.push_back(TTableCell{1440});
    for (int32_t I : {2, 3}) {
        TPar& P = SetParContent(*Doc, I, TextPar(I == 2 ? "yy" : "xx"));
        SetParFormatField(P.ParFormat, paTableLevel, 1);
    }
    TPar& Cell = SetParContent(*Doc, 4, TStreamBuilder().Run("ww").Item(icCellEnd, 0));
    SetParFormatField(Cell.ParFormat, paTableLevel, 1);
    TPar& End = SetParContent(*Doc, 5, TStreamBuilder().Item(icRowEnd, Row->Ref()));
    SetParFormatField(End.ParFormat, paTableLevel, 1);
    SetParContent(*Doc, 6, TextPar("delta"));
    SetParContent(*Doc, 7, TextPar("alpha"));
    int32_t First = 0, Last = 7;
    uint8_t Descending = 0;
    EditAndCheckUndo(*Doc, 21, {&First, &Last, &Descending});
    // Before the table, in the cell (its last paragraph keeps the cell end) and after it.
    EXPECT_EQ(DocText(*Doc), "beta<2>|zeta<2>|ww<2>|xx<2>|yy<4>|<5>|alpha<2>|delta<2>|");
}

TEST(SortParagraphs, ACellWhoseParagraphEndsAfterItsMarkKeepsItsOrder) {
    // A field result that ends with a paragraph mark (an index, "No index entries
    // found.") leaves the field's end after the mark. Traded into the cell end's
    // slot, that end once took the cell end's place and left a paragraph without
    // its end; such a cell keeps its order, and the other cells still sort.
    auto Doc = MakeEditableDoc();
    TField* Index = Doc->AddField(fkField);
    TTableRow* Row = Doc->AddTableRow();
    Row->Cells.push_back(TTableCell{1440});
    Row->Cells.push_back(TTableCell{2880});
    auto InCell = [&](int32_t I, const TStreamBuilder& B) {
        SetParFormatField(SetParContent(*Doc, I, B).ParFormat, paTableLevel, 1);
    };
    InCell(0, TStreamBuilder().Item(icFieldStart, Index->Ref()).Run("yy").Mark().Item(icFieldEnd, Index->Ref()));
    InCell(1, TStreamBuilder().Run("xx").Item(icCellEnd, 0));
    InCell(2, TStreamBuilder().Run("vv").Mark());
    InCell(3, TStreamBuilder().Run("uu").Item(icCellEnd, 0));
    InCell(4, TStreamBuilder().Item(icRowEnd, Row->Ref()));
    SetParContent(*Doc, 5, TextPar("after"));
    Doc->SetSwitch(dsFieldIndexStale, true);
    ASSERT_EQ(test::DocInvariantError(*Doc), "");
    int32_t First = 0, Last = 5;
    uint8_t Descending = 0;
    EditAndCheckUndo(*Doc, 21, {&First, &Last, &Descending});
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(DocText(*Doc), "yy<2>|xx<4>|uu<2>|vv<4>|<5>|after<2>|");
}

TEST(SortParagraphs, TheEndsOfAFieldOverSeveralParagraphsKeepTheirPlaces) {
    // A bookmark from "delta" to "alpha": moved apart by the sort, its end could
    // come before its start.
    auto Doc = ParCmdDoc({"zeta", "delta", "beta", "alpha", "gamma", "epsilon"});
    TField* Mark = Doc->AddField(fkBookmark);
    SetParContent(*Doc, 1, TStreamBuilder().Run("delta").Item(icFieldStart, Mark->Ref()).Mark());
    SetParContent(*Doc, 3, TStreamBuilder().Run("alpha").Item(icFieldEnd, Mark->Ref()).Mark());
    Doc->SetSwitch(dsFieldIndexStale, true);
    int32_t First = 0, Last = 5;
    uint8_t Descending = 0;
    EditAndCheckUndo(*Doc, 21, {&First, &Last, &Descending});
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
    EXPECT_EQ(DocText(*Doc), "zeta<2>|delta<2>|beta<2>|alpha<2>|epsilon<2>|gamma<2>|");
}

TEST(SortParagraphs, SectionBreaksKeepTheirPlaces) {
    // The paragraph that ends a section stays; the runs on either side sort alone.
    auto Doc = ParCmdDoc({"delta", "beta", "zeta", "gamma", "alpha"});
    TSection* Ended = Doc->AddSection(0);
    SetParContent(*Doc, 2, TStreamBuilder().Run("zeta").Item(icSectionBreak, Ended->Ref()));
    Doc->OrderSections();
    ASSERT_EQ(Doc->Sections.size(), 2u);
    int32_t First = 0, Last = 4;
    uint8_t Descending = 0;
    EditAndCheckUndo(*Doc, 21, {&First, &Last, &Descending});
    EXPECT_EQ(DocText(*Doc), "beta<2>|delta<2>|zeta<3>|alpha<2>|gamma<2>|");
    ASSERT_EQ(Doc->Sections.size(), 2u);
    Doc->UpdateSectionRanges();
    EXPECT_EQ(Doc->SectionOfPar(2), Ended);
    EXPECT_EQ(Doc->SectionOfPar(3), Doc->Sections[1].get());

    // Three paragraphs with the break in the middle: nothing to sort, nothing lost.
    auto Small = ParCmdDoc({"beta", "zeta", "alpha"});
    TSection* Middle = Small->AddSection(0);
    SetParContent(*Small, 1, TStreamBuilder().Run("zeta").Item(icSectionBreak, Middle->Ref()));
    Small->OrderSections();
    Last = 2;
    Small->PerformEdit(21, {&First, &Last, &Descending});
    EXPECT_EQ(DocText(*Small), "beta<2>|zeta<3>|alpha<2>|");
    EXPECT_EQ(Small->Sections.size(), 2u);
}

// ---------------------------------------------------------------------------
// Moving

TEST(MoveParagraphs, UpAndDownUndoExactlyAndStopAtTheEdges) {
    auto Doc = ParCmdDoc({"one", "two", "three"});
    MakePos(1, 1, Doc->Caret);
    int32_t Up = -1, Down = 1;
    EditAndCheckUndo(*Doc, 22, {&Up});
    EXPECT_EQ(DocText(*Doc), "two<2>|one<2>|three<2>|");
    EXPECT_EQ(Doc->Caret.Par, 0);
    EditAndCheckUndo(*Doc, 22, {&Up});   // at the story's start: refused
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
    EditAndCheckUndo(*Doc, 22, {&Down});
    EXPECT_EQ(DocText(*Doc), "one<2>|two<2>|three<2>|");
    SelectPars(*Doc, 0, 1);
    EditAndCheckUndo(*Doc, 22, {&Down});
    EXPECT_EQ(DocText(*Doc), "three<2>|one<2>|two<2>|");
}

TEST(MoveParagraphs, ALastParagraphWithoutItsMarkStaysLast) {
    // An opened document may end its text without a paragraph mark; moved up, or
    // with a paragraph moved below it, it would run into the next paragraph.
    auto Doc = ParCmdDoc({"one", "two"});
    TStreamBuilder Unmarked;
    Unmarked.Run("two");
    Doc->Pars[1]->SetContent(Unmarked.Data(), Unmarked.Size(), TContentShape::Piece);
    const std::string Before = DumpDoc(*Doc);
    int32_t Up = -1, Down = 1;
    MakePos(0, 1, Doc->Caret);
    Doc->PerformEdit(22, {&Down});
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
    MakePos(1, 1, Doc->Caret);
    Doc->PerformEdit(22, {&Up});
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
    EXPECT_EQ(DumpDoc(*Doc), Before);
}

TEST(MoveParagraphs, AMoveThatWouldPutAFieldsEndBeforeItsStartIsRefused) {
    // A bookmark from "one" to "two": moving "one" below "two" (or "two" above
    // "one") would reverse it; moves that keep its order go ahead.
    auto Doc = ParCmdDoc({"one", "two", "three", "four"});
    TField* Mark = Doc->AddField(fkBookmark);
    SetParContent(*Doc, 0, TStreamBuilder().Item(icFieldStart, Mark->Ref()).Run("one").Mark());
    SetParContent(*Doc, 1, TStreamBuilder().Run("two").Item(icFieldEnd, Mark->Ref()).Mark());
    Doc->SetSwitch(dsFieldIndexStale, true);
    const std::string Before = DumpDoc(*Doc);
    int32_t Up = -1, Down = 1;
    MakePos(0, 1, Doc->Caret);
    Doc->PerformEdit(22, {&Down});
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
    MakePos(1, 1, Doc->Caret);
    Doc->PerformEdit(22, {&Up});
    EXPECT_FALSE(Doc->Switch(dsEditCommitted));
    EXPECT_EQ(DumpDoc(*Doc), Before);

    // "two" (the end) moves down past "three": the bookmark only grows.
    MakePos(1, 1, Doc->Caret);
    EditAndCheckUndo(*Doc, 22, {&Down});
    EXPECT_EQ(DocText(*Doc), "one<2>|three<2>|two<2>|four<2>|");
    EXPECT_EQ(test::DocInvariantError(*Doc), "");
}

TEST(MoveParagraphs, ABlockReachingIntoATableTakesTheWholeRowsItTouches) {
    // "top", a row a|b, a row c|d, "bottom", "end": a part of a row moved alone would
    // leave cells that no row ends.
    struct TCase {
        const char* Name;
        int32_t P1, O1, P2, O2, Direction;
        const char* Want;
    };
    const TCase Cases[] = {
        {"a cell of each row, up", 1, 0, 4, 1, -1, "a<4>|b<4>|<5>|c<4>|d<4>|<5>|top<2>|bottom<2>|end<2>|"},
        {"text into the first row, down", 0, 1, 1, 1, 1, "c<4>|d<4>|<5>|top<2>|a<4>|b<4>|<5>|bottom<2>|end<2>|"},
        {"the last row into text, up", 5, 0, 7, 2, -1, "top<2>|c<4>|d<4>|<5>|bottom<2>|a<4>|b<4>|<5>|end<2>|"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Doc = MakeEditableDoc();
        test::TTableDocBuilder B(*Doc);
        B.Text("top");
        B.Row({1000, 2000}, {"a", "b"});
        B.Row({1000, 2000}, {"c", "d"});
        B.Text("bottom");
        B.Text("end");
        Doc->Selection->SetSingleRange(C.P1, C.O1, C.P2, C.O2);
        MakePos(C.P1, C.O1, Doc->Caret);
        int32_t Direction = C.Direction;
        EditAndCheckUndo(*Doc, 22, {&Direction});
        EXPECT_TRUE(Doc->Switch(dsEditCommitted));
        EXPECT_EQ(test::TableStructureError(*Doc), "");
        EXPECT_EQ(DocText(*Doc), C.Want);
    }
}

TEST(MoveParagraphs, SeveralRangesAreRefused) {
    auto Doc = ParCmdDoc({"one", "two", "three", "four"});
    Doc->Selection->SetRangeCount(2);
    RangeFromOffsets(0, 0, 0, 2, *Doc->Selection->GetRange(0));
    RangeFromOffsets(2, 0, 2, 2, *Doc->Selection->GetRange(1));
    const std::string Before = DumpDoc(*Doc);
    TMessageBoxScript Script;
    int32_t Down = 1;
    Doc->PerformEdit(22, {&Down});
    EXPECT_EQ(DumpDoc(*Doc), Before);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text.rfind("Currently, a number of non-contiguous fragments are selected in this document.", 0), 0u);
}

// ---------------------------------------------------------------------------
// Changing case

std::string ParCmdChangeText(const char* Text, uint8_t Mode, uint16_t Language = 1033) {
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TStreamBuilder().Item(csLanguage, Language).Run(Text).Mark());
    TDocRange All;
    RangeFromOffsets(0, 0, 0, Doc->ParLength(0), All);
    uint8_t Flags = 0;
    EditAndCheckUndo(*Doc, 23, {nullptr, &All, &Mode, &Flags, nullptr});
    // The undo menu names the change by its mode.
    const std::string Name = Doc->UndoIndex >= 0 ? OperationName(Doc->UndoList[size_t(Doc->UndoIndex)]->NameIndex) : "";
    return DocText(*Doc) + " / " + Name;
}

TEST(ChangeText, CaseModes) {
    struct TCase {
        const char* Text;
        uint8_t Mode;
        const char* Expected;
    } Cases[] = {
        {"Hello World", 1, "HELLO WORLD<2>| / upper case"},
        {"Hello World", 2, "hello world<2>| / lower case"},
        {"aBc", 3, "AbC<2>| / invert case"},
        {"the NASA team met. it went well.", 4, "The NASA team met. It went well.<2>| / change case (sentence)"},
        {"ALL IN CAPITALS. SECOND ONE.", 4, "All in capitals. Second one.<2>| / change case (sentence)"},
        {"three little words", 5, "Three Little Words<2>| / change case (heading)"},
        {"the NASA report", 5, "The NASA Report<2>| / change case (heading)"},
    };
    for (const TCase& C : Cases) EXPECT_EQ(ParCmdChangeText(C.Text, C.Mode), C.Expected) << C.Text << " mode " << int(C.Mode);
}

TEST(ChangeText, TurkishLowerIBecomesDottedCapital) {
    // In Turkish the capital of i is the dotted capital, which code page 1252 lacks.
    auto Doc = MakeEditableDoc();
    SetParContent(*Doc, 0, TStreamBuilder().Item(csLanguage, 1055).Run("iz").Mark());
    TDocRange All;
    RangeFromOffsets(0, 0, 0, 2, All);
    uint8_t Mode = 1, Flags = 0;
    EditAndCheckUndo(*Doc, 23, {nullptr, &All, &Mode, &Flags, nullptr});
    EXPECT_EQ(Doc->ParDisplayText(0).substr(0, 2), u"\u0130Z");
}

TEST(ChangeText, UpperCaseKeepsFieldMarksInPlace) {
    auto Doc = MakeEditableDoc();
    TField* Bookmark = Doc->AddField(fkBookmark);
    Bookmark->CodeText = u"mark";
    SetParContent(*Doc, 0,
                  TStreamBuilder().Run("ab").Item(icFieldStart, Bookmark->Ref()).Run("cd").Item(icFieldEnd, Bookmark->Ref())
                      .Run("ef").Mark());
    TDocRange All;
    RangeFromOffsets(0, 0, 0, Doc->ParLength(0), All);
    uint8_t Mode = 1, Flags = 0;
    EditAndCheckUndo(*Doc, 23, {nullptr, &All, &Mode, &Flags, nullptr});
    EXPECT_EQ(DocText(*Doc), "ABCDEF<2>|");
    Doc->RebuildFieldIndex();
    EXPECT_EQ(Bookmark->Range.Start.Offset, 2);
    EXPECT_EQ(Bookmark->Range.End.Offset, 4);
}

} // namespace
} // namespace qv
