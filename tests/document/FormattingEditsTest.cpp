// The formatting, style and list edits end to end through the edit entry: each is
// one operation that undoes exactly, and the rules of each edit hold.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/FormatCommands.h"
#include "document/FormattingEdits.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "foundation/MsgBox.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::DocText;
using test::DumpDoc;
using test::MakeEditableDoc;
using test::SetParContent;
using test::TextPar;
using test::TStreamBuilder;

// Each edit is run by number through PerformEdit, with its arguments as a list of pointers whose
// order and types must match what that edit expects. The helpers set up the text and the
// selection, wrap the common edits and read back single attributes, so a test can compare the
// document before and after one operation.
class FormattingEdits : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so every test starts with its own
    // document. It already exists when a derived SetUp runs, which is why SetUp can add styles and
    // lists to it.
    std::unique_ptr<TDoc> Doc = MakeEditableDoc();

    // Fills paragraphs from index 0 upwards, one per text; paragraph numbers in the tests are
    // positions in this list.
    void Pars(std::initializer_list<const char*> Texts) {
        int32_t I = 0;
        for (const char* T : Texts) SetParContent(*Doc, I++, TextPar(T));
    }
    // Places the caret at the end of the range as well, so an edit that looks at the caret and one
    // that looks at the selection work on the same place.
    void Select(int32_t P0, int32_t O0, int32_t P1, int32_t O1) {
        Doc->Selection->SetSingleRange(P0, O0, P1, O1);
        MakePos(P1, O1, Doc->Caret);
    }
    // The selection is collapsed at the document's start, not at the caret. An edit tested this
    // way must therefore find its target from Doc->Caret.
    void CaretAt(int32_t P, int32_t O) {
        Doc->Selection->SetSingleRange(0, 0, 0, 0);
        MakePos(P, O, Doc->Caret);
    }
    // Reads the paragraph's own attribute without resolving its style, so a value that only the
    // style sets does not show up here.
    int32_t Attr(int32_t P, int N) { return GetParFormatField(Doc->Pars[size_t(P)]->ParFormat, N); }
    // GetParCharFormat answers for the character before the given offset, hence the + 1. Slot(0,
    // 6, ...) asks at offset 7 and so describes the character between offsets 6 and 7.
    int32_t Slot(int32_t P, int32_t Offset, int S) { return Doc->GetParCharFormat(P, Offset + 1)[S]; }
    // Tells about the latest edit only: after an edit that records nothing it is false again, even
    // if an earlier edit was committed. Read it before the next PerformEdit.
    bool Committed() const { return Doc->Switch(dsEditCommitted); }
    // Undo gives back the state before, redo the state after, byte for byte.
    void ExpectUndoRedo(const std::string& Before) {
        // Taken before the undo, as the redo is compared with it. The document is left in this
        // later state, so a test can go on from there, but needs one more Undo to get back to the
        // start.
        const std::string After = DumpDoc(*Doc);
        Doc->Undo(false);
        EXPECT_EQ(DumpDoc(*Doc), Before);
        Doc->Redo();
        EXPECT_EQ(DumpDoc(*Doc), After);
    }
    // Attributes left unset in F are not touched in the paragraphs. The const_cast is needed
    // because the argument list takes non-const pointers.
    void FormatParagraphsEdit(const TParFormat& F) {
        TDocRange None{};
        Doc->PerformEdit(1, {Doc->Selection.get(), &None, const_cast<TParFormat*>(&F)});
    }
    // Steps the selected paragraphs' value or list level (pskSpaceBeforeMore, pskDemote ...).
    void StepParagraphs(uint8_t Kind, int32_t Amount = 0) {
        TDocRange None{};
        // Kind and Amount are passed by address; as parameters of this helper they live until the
        // edit returns.
        Doc->PerformEdit(8, {Doc->Selection.get(), &None, &Kind, &Amount});
    }
    void FormatFontEdit(const TCharFormat& F, uint8_t Flags = 0) {
        TDocRange None{};
        Doc->PerformEdit(2, {Doc->Selection.get(), &None, const_cast<TCharFormat*>(&F), &Flags});
    }
};

TEST_F(FormattingEdits, ParagraphIndentsAsAPairAndUndo) {
    Pars({"one", "two"});
    SetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent, 720);
    Select(0, 0, 1, 2);
    const std::string Before = DumpDoc(*Doc);
    TParFormat F = ClearParFormat;
    // Only the first indent is requested, yet the left indent moves too, so that the first line
    // stays where it was. Paragraph 0 had 720 + 0 and ends with 1080 - 360 = 720; paragraph 1 had
    // 0 + 0 and ends with 360 - 360 = 0.
    SetParFormatField(F, paFirstIndent, -360);
    SetParFormatField(F, paAlignment, 1);
    FormatParagraphsEdit(F);
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Attr(0, paLeftIndent), 1080);
    EXPECT_EQ(Attr(0, paFirstIndent), -360);
    EXPECT_EQ(Attr(1, paLeftIndent), 360);
    EXPECT_EQ(Attr(1, paAlignment), 1);
    EXPECT_EQ(Doc->NewestOperation()->NameIndex, 5);
    ExpectUndoRedo(Before);

    // A request that changes nothing records nothing.
    Doc->PerformEdit(1, {Doc->Selection.get(), nullptr, &F});
    // The first indent is already -360, so the left indent must not grow by another 360. Repeating
    // the same request is therefore no change at all.
    EXPECT_FALSE(Committed());
    FormatParagraphsEdit(ClearParFormat);
    EXPECT_FALSE(Committed());
}

TEST_F(FormattingEdits, RowEndsKeepTheirOwnFormat) {
    Pars({"cell"});
    TTableRow* Record = Doc->AddTableRow();
    Record->Cells.push_back(TTableCell{1440});
    TStreamBuilder Row;
    // The row-end item carries the row record's reference, which ties this paragraph to the row
    // added above and makes it a row end.
    Row.Item(icRowEnd, Record->Ref());
    SetParContent(*Doc, 1, Row);
    Doc->Pars[1]->ParFormat = DefaultTableParFormat;
    Select(0, 0, 1, 1);
    TParFormat F = ClearParFormat;
    SetParFormatField(F, paAlignment, 2);
    FormatParagraphsEdit(F);
    EXPECT_EQ(Attr(0, paAlignment), 2);
    // The selection covers both paragraphs, but the row end is skipped: it keeps alignment 0 and
    // its table level.
    EXPECT_EQ(Attr(1, paAlignment), 0);
    EXPECT_EQ(Attr(1, paTableLevel), 1);
}

TEST_F(FormattingEdits, FontOnARangeUndoesExactly) {
    Pars({"hello world"});
    // Offsets 6 to 11 are exactly "world"; offset 5 is the space before it, which has to stay
    // plain.
    Select(0, 6, 0, 11);
    const std::string Before = DumpDoc(*Doc);
    TCharFormat F;
    CharFormatClear(F);
    F[csBold] = 1;
    F[csStrike] = 1;
    F[csDoubleStrike] = 1;
    F[csHighlight] = HighlightAny;   // "any highlight" changes nothing
    FormatFontEdit(F);
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Slot(0, 6, csBold), 1);
    EXPECT_EQ(Slot(0, 5, csBold), 0);
    // Single and double strike exclude each other. When a request sets both, the double one is
    // applied and the single one ends as 0.
    EXPECT_EQ(Slot(0, 6, csDoubleStrike), 1);
    EXPECT_EQ(Slot(0, 6, csStrike), 0);
    EXPECT_EQ(Slot(0, 6, csHighlight), HighlightNone);
    ExpectUndoRedo(Before);
}

TEST_F(FormattingEdits, FontWithoutSelectionTakesTheWordOrTheTypingFormat) {
    Pars({"hello world"});
    TCharFormat F;
    CharFormatClear(F);
    F[csBold] = 1;
    // Offset 8 lies inside "world", which spans 6 to 11, so the whole word is formatted: its first
    // character at 6 and its last at 10 turn bold, while "hello" does not.
    CaretAt(0, 8);
    FormatFontEdit(F);
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Slot(0, 6, csBold), 1);
    EXPECT_EQ(Slot(0, 10, csBold), 1);
    EXPECT_EQ(Slot(0, 4, csBold), 0);

    // Takes the bold off the word again, so that the check at the end can show that formatting at
    // the word's start leaves the text alone.
    Doc->Undo(false);
    CaretAt(0, 6);   // at the word's start: only the typing format
    Doc->SetSwitch(dsCaretUpdates, true);
    FormatFontEdit(F);
    // No text changes, so there is no operation to undo. The choice is kept in TypingFormat, and
    // dsCaretFormatChanged reports that it changed.
    EXPECT_FALSE(Committed());
    EXPECT_EQ(Doc->TypingFormat[csBold], 1);
    EXPECT_TRUE(Doc->Switch(dsCaretFormatChanged));
    EXPECT_EQ(Slot(0, 6, csBold), 0);
}

// Bold chosen with nothing selected reaches the characters typed next, key by
// key (the window's test also moves the caret away).
TEST_F(FormattingEdits, TheFormatChosenAtTheCaretGoesToTheTextTypedThere) {
    Pars({"hello world"});
    CaretAt(0, 6);
    Doc->SetSwitch(dsCaretUpdates, true);
    Doc->SelectionCharFormat = Doc->GetCharFormatAt(Doc->Caret);   // as placing the caret in a window does
    TCharFormat F;
    CharFormatClear(F);
    F[csBold] = 1;
    FormatFontEdit(F);
    EXPECT_FALSE(Committed());
    // Each key is an edit of its own, so the chosen format has to survive from one edit to the
    // next and not just reach the first character.
    for (const char* K : {"n", "e", "w", " "}) {
        AnsiString Text(K);
        int32_t Flags = 0;
        Doc->PerformEdit(13, {&Text, &Flags});
    }
    EXPECT_EQ(DocText(*Doc), "hello new world<2>|");
    // The typed characters take offsets 6 to 9, the space included. The "w" of "world" has moved
    // from 6 to 10 and must not pick up the bold, nor must the space at 5.
    for (int32_t O : {6, 7, 8, 9}) EXPECT_EQ(Slot(0, O, csBold), 1) << O;
    EXPECT_EQ(Slot(0, 5, csBold), 0);
    EXPECT_EQ(Slot(0, 10, csBold), 0);
}

TEST_F(FormattingEdits, FontOnAnEmptyParagraphFormatsItsMark) {
    Pars({"text", ""});
    // An empty paragraph has no word to format, but its mark takes the format as a real, undoable
    // change, unlike a caret at the start of a word.
    CaretAt(1, 0);
    TCharFormat F;
    CharFormatClear(F);
    F[csItalic] = 1;
    FormatFontEdit(F);
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Slot(1, 0, csItalic), 1);
}

TEST_F(FormattingEdits, SteppedFontSizes) {
    TStreamBuilder B;
    // Sizes are in half points: 144 is 72 pt and 20 is 10 pt. "big" takes offsets 0 to 3 and
    // "small" 3 to 8.
    B.Item(csSize, 144).Run("big").Item(csSize, 20).Run("small").Mark();
    SetParContent(*Doc, 0, B);
    Select(0, 0, 0, 3);
    int32_t Slot_ = csSize, Step = 2000;
    Doc->PerformEdit(3, {&Slot_, &Step});
    EXPECT_FALSE(Committed());   // 72 pt is the largest standard size

    Select(0, 0, 0, 8);   // mixed sizes step run by run
    // The sign gives the direction, and each run moves to the next standard size from its own: 144
    // goes down to 96 (48 pt) and 20 to 18 (9 pt). One common size for the whole selection would
    // lose the difference between the runs.
    Step = -2000;
    const std::string Before = DumpDoc(*Doc);
    Doc->PerformEdit(3, {&Slot_, &Step});
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Slot(0, 0, csSize), 96);
    EXPECT_EQ(Slot(0, 3, csSize), 18);
    ExpectUndoRedo(Before);
}

TEST_F(FormattingEdits, SteppedParagraphValues) {
    Pars({"a", "b", "c"});
    // A negative spacing is not simply added to: -20 ends at 340, not at 40, while 100 rises by 60
    // to 160. Each paragraph is stepped from its own value.
    SetParFormatField(Doc->Pars[0]->ParFormat, paSpaceBefore, -20);
    SetParFormatField(Doc->Pars[1]->ParFormat, paSpaceBefore, 100);
    SetParFormatField(Doc->Pars[2]->ParFormat, paSpaceBefore, 100);
    Select(0, 0, 2, 1);
    StepParagraphs(pskSpaceBeforeMore);
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Attr(0, paSpaceBefore), 340);
    EXPECT_EQ(Attr(1, paSpaceBefore), 160);
    EXPECT_EQ(Attr(2, paSpaceBefore), 160);
    EXPECT_EQ(Doc->NewestOperation()->NameIndex, 5);
}

TEST_F(FormattingEdits, ListLevelsStepWithinTheList) {
    Pars({"a", "b"});
    TAutoList* List = Doc->AddList();
    // Level L gets a left indent of 360 * (L + 1), so every level has a different one and the
    // indent shows which level a paragraph was given.
    for (int32_t L = 0; L < ListLevelCount; ++L)
        SetParFormatField(List->Levels[size_t(L)].ParFormat, paLeftIndent, 360 * (L + 1));
    for (int32_t P : {0, 1}) {
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paList, List->Ref());
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paListLevel, 0);
    }
    // Only the second paragraph is selected, so the first is still at level 0 for the promotion
    // tried below.
    Select(1, 0, 1, 1);
    StepParagraphs(pskDemote);
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Doc->NewestOperation()->NameIndex, 58);
    EXPECT_EQ(Attr(1, paListLevel), 1);
    // The paragraph takes the indent of its new level, 360 * 2 = 720, together with the level
    // number.
    EXPECT_EQ(Attr(1, paLeftIndent), 720);
    Select(0, 0, 0, 1);
    StepParagraphs(pskPromote);
    EXPECT_FALSE(Committed());   // level 0 cannot go higher
}

TEST_F(FormattingEdits, DemotingAnItemOfASingleLevelListMakesItMultilevel) {
    // No list gallery: each new level repeats the first, numbers showing their own level.
    Pars({"a", "b"});
    TAutoList* List = Doc->AddList();
    List->SingleLevel = 1;
    List->Levels[0].NumberStyle = nsDecimal;
    // The character with value 0 stands for the number of level 0. The length 2 must be given,
    // since a string built from the bare literal would end at that zero character and come out
    // empty.
    List->Levels[0].LevelText = std::u16string(u"\u0000.", 2);
    SetParFormatField(List->Levels[0].ParFormat, paLeftIndent, 360);
    for (int32_t P : {0, 1}) {
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paList, List->Ref());
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paListLevel, 0);
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paLeftIndent, 360);
    }
    const std::string Before = DumpDoc(*Doc);
    Select(1, 0, 1, 1);
    StepParagraphs(pskDemote);
    ASSERT_TRUE(Committed());
    // The list itself is changed instead of being replaced by another one, so the first paragraph
    // stays in it at level 0 and still belongs with the demoted one.
    EXPECT_EQ(List->SingleLevel, 0);
    EXPECT_EQ(Attr(1, paListLevel), 1);
    EXPECT_EQ(Attr(1, paLeftIndent), 360 + 360);
    EXPECT_EQ(Attr(0, paListLevel), 0);
    // The placeholder is the level's index: 0 in the first level's text has become 1 here, while
    // the full stop is copied as it is.
    EXPECT_EQ(List->Levels[1].LevelText, std::u16string(u"\u0001."));
    EXPECT_EQ(List->Levels[1].NumberStyle, nsDecimal);
    ExpectUndoRedo(Before);
}

TEST_F(FormattingEdits, PageSettingsLimitsAndOrientation) {
    Pars({"a"});
    TPageParams R;
    InitPageParams(R);
    // Unset fields mean "leave as it is", so the left margin is the only margin requested.
    R.RightMargin = R.TopMargin = R.BottomMargin = R.HeaderDistance = R.FooterDistance = UnsetInt32;
    R.LeftMargin = 12000;
    TDocRange Range;
    RangeFromOffsets(0, 0, 0, 1, Range);
    const std::string Before = DumpDoc(*Doc);
    const TPageParams Old = Doc->Sections[0]->PageParams;
    Doc->PerformEdit(0, {&R, &Range});
    ASSERT_TRUE(Committed());
    // A left margin of 12000 would leave no room for text. It is cut to the page width less the
    // right margin, less 180 that must remain for the text: 12240 - 1440 - 180 = 10620.
    EXPECT_EQ(Doc->Sections[0]->PageParams.LeftMargin, 12240 - 1440 - 180);
    EXPECT_EQ(Doc->Sections[0]->PageParams.TopMargin, Old.TopMargin);

    R.LeftMargin = UnsetInt32;   // nothing set: the orientation turns
    Doc->PerformEdit(0, {&R, &Range});
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Doc->Sections[0]->PageParams.Orientation, 1);
    EXPECT_EQ(Doc->Sections[0]->PageParams.PageWidth, 15840);
    // The margin and the orientation were committed as two operations, so two undos lead back to
    // the first settings.
    Doc->Undo(false);
    Doc->Undo(false);
    // Comparing the raw bytes covers every field of the page settings, not just those checked
    // above.
    EXPECT_EQ(std::memcmp(&Doc->Sections[0]->PageParams, &Old, sizeof Old), 0);
}

TEST_F(FormattingEdits, TabsChangeTheDefaultWidthAndTheTabSet) {
    Pars({"a", "b"});
    Select(0, 0, 0, 1);
    TFormatTabsArgs Args;
    // The default width belongs to the document and the tab set to the selected paragraphs. One
    // edit changes both, and a single Undo takes both back.
    Args.DefaultTab = 1000;
    Args.TabSet = 3;
    Doc->PerformEdit(6, {&Args});
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Doc->DefaultTab, 1000);
    EXPECT_EQ(Attr(0, paTabs), 3);
    EXPECT_EQ(Attr(1, paTabs), 0);
    Doc->Undo(false);
    EXPECT_EQ(Doc->DefaultTab, 720);
    EXPECT_EQ(Attr(0, paTabs), 0);
    // 720 is the width already in force and an unset tab set means no change, so nothing remains
    // to be recorded.
    Args.DefaultTab = 720;
    Args.TabSet = UnsetInt32;
    Doc->PerformEdit(6, {&Args});
    EXPECT_FALSE(Committed());
}

TEST_F(FormattingEdits, ShrinkingFailsWhenThePageCountNeverChanges) {
    TStreamBuilder B;
    B.Item(csSize, 6).Run("tiny").Mark();
    SetParContent(*Doc, 0, B);
    const std::string Before = DumpDoc(*Doc);
    // Has to exist before the edit runs: it answers the message box with mrOk and keeps the
    // question for the checks below.
    TMessageBoxScript Script({mrOk});
    Doc->PerformEdit(5, {nullptr});
    EXPECT_FALSE(Committed());
    // A failed attempt must leave nothing behind, neither changed sizes nor an operation to undo;
    // only the message tells of it.
    EXPECT_EQ(DumpDoc(*Doc), Before);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Cannot shrink page count.");
}

// ---------------------------------------------------------------------------
// Styles

class StyleEdits : public FormattingEdits {
protected:
    // The order of the Add calls fixes the indexes the tests use: Normal is 0, Red 1 and Plain 2.
    // BasedOn = 0 therefore refers to Normal.
    void SetUp() override {
        Doc->Styles->Add("Normal");
        TStyle* Red = Doc->Styles->Add("Red");
        Red->BasedOn = 0;
        Red->CharFormat[csTextColor] = 0x0000FF;
        SetParFormatField(Red->ParFormat, paAlignment, 2);
        TStyle* Plain = Doc->Styles->Add("Plain");
        Plain->BasedOn = 0;
        Plain->CharFormat[csBold] = 1;
    }
    // Full = 1 also applies the formats the style sets; with 0 the paragraph only gets the
    // reference to the style.
    void ApplyStyleEdit(int32_t Index, uint8_t Full) { Doc->PerformEdit(9, {&Index, &Full}); }
};

TEST_F(StyleEdits, FullApplicationKeepsMixedFormattingTheStyleDoesNotSet) {
    TStreamBuilder B;
    B.Item(csTextColor, 0x00FF00).Run("green").Item(csTextColor, 0xFF0000).Run("blue").Item(csItalic, 1).Mark();
    SetParContent(*Doc, 0, B);
    // No text is selected: the caret alone makes the whole paragraph the target, including the run
    // it is not in.
    CaretAt(0, 2);
    const std::string Before = DumpDoc(*Doc);
    ApplyStyleEdit(2, 1);   // "Plain": bold, no colour
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Attr(0, paStyle), 2);
    // Plain sets no colour and the paragraph has two, so each run keeps its own, while bold, which
    // Plain does set, reaches both.
    EXPECT_EQ(Slot(0, 0, csTextColor), 0x00FF00);
    EXPECT_EQ(Slot(0, 6, csTextColor), 0xFF0000);
    EXPECT_EQ(Slot(0, 0, csBold), 1);
    EXPECT_EQ(Slot(0, 6, csBold), 1);
    EXPECT_EQ(Doc->NewestOperation()->NameIndex, 7);
    ExpectUndoRedo(Before);

    ApplyStyleEdit(1, 1);   // "Red" sets the colour: it wins everywhere
    EXPECT_EQ(Slot(0, 0, csTextColor), 0x0000FF);
    EXPECT_EQ(Slot(0, 6, csTextColor), 0x0000FF);
    EXPECT_EQ(Attr(0, paAlignment), 2);
}

TEST_F(StyleEdits, WithoutFullApplicationOnlyTheStyleChanges) {
    Pars({"text"});
    // Red sets no indent but does set an alignment and a colour. Keeping 500 and the default
    // alignment and colour shows that the style's formats were not brought in.
    SetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent, 500);
    CaretAt(0, 1);
    ApplyStyleEdit(1, 0);
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Attr(0, paStyle), 1);
    EXPECT_EQ(Attr(0, paLeftIndent), 500);
    EXPECT_EQ(Attr(0, paAlignment), 0);
    EXPECT_EQ(Slot(0, 0, csTextColor), ColorAutomatic);
}

TEST_F(StyleEdits, ResetCharactersFollowsEachParagraphsStyle) {
    TStreamBuilder B;
    B.Item(csItalic, 1).Run("abc").Mark();
    for (int32_t P : {0, 1, 2}) SetParContent(*Doc, P, B);
    SetParFormatField(Doc->Pars[0]->ParFormat, paStyle, 1);
    SetParFormatField(Doc->Pars[1]->ParFormat, paStyle, 2);
    SetParFormatField(Doc->Pars[2]->ParFormat, paStyle, 2);
    // Starts after the first character of paragraph 0 and ends before the last one of paragraph 2,
    // so both edges of the reset can be checked. Paragraph 1 lies wholly inside.
    Select(0, 1, 2, 2);
    uint8_t Characters = 1;
    TDocRange None{};
    Doc->PerformEdit(7, {Doc->Selection.get(), &None, &Characters});
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Doc->NewestOperation()->NameIndex, 9);
    EXPECT_EQ(Slot(0, 0, csItalic), 1);   // before the selection
    EXPECT_EQ(Slot(0, 1, csItalic), 0);
    // The reset returns to the format of the paragraph's own style, not to the plain default: red
    // in paragraph 0, bold with automatic colour in the other two.
    EXPECT_EQ(Slot(0, 1, csTextColor), 0x0000FF);
    EXPECT_EQ(Slot(1, 0, csBold), 1);
    EXPECT_EQ(Slot(1, 0, csTextColor), ColorAutomatic);
    EXPECT_EQ(Slot(2, 1, csBold), 1);
    EXPECT_EQ(Slot(2, 2, csItalic), 1);   // after the selection
}

TEST_F(StyleEdits, UpdatingAStyleThatWouldNotChangeRecordsNothing) {
    Pars({"text"});
    SetParFormatField(Doc->Pars[0]->ParFormat, paStyle, 0);
    CaretAt(0, 1);
    // With -1 the edit takes the style from the paragraph at the caret, here style 0.
    int32_t Index = -1;
    Doc->PerformEdit(11, {&Index});
    EXPECT_FALSE(Committed());

    SetParFormatField(Doc->Pars[0]->ParFormat, paAlignment, 1);
    Doc->PerformEdit(11, {&Index});
    ASSERT_TRUE(Committed());
    EXPECT_EQ(GetParFormatField(Doc->Styles->At(0)->ParFormat, paAlignment), 1);
    Doc->Undo(false);
    // The undo brings back "unset" and not alignment 0: the style again says nothing about
    // alignment, which is different from setting it to its default.
    EXPECT_EQ(GetParFormatField(Doc->Styles->At(0)->ParFormat, paAlignment), UnsetInt32);
}

TEST_F(StyleEdits, UpdatingMixedStylesIsRefused) {
    Pars({"a", "b"});
    SetParFormatField(Doc->Pars[1]->ParFormat, paStyle, 1);
    Select(0, 0, 1, 1);
    TMessageBoxScript Script({mrOk});
    // With -1 the style must come from the selection, but its paragraphs have different ones, so
    // there is no single style to update.
    int32_t Index = -1;
    Doc->PerformEdit(11, {&Index});
    EXPECT_FALSE(Committed());
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text,
              "The \"update style\" operation can only be applied to a selection of paragraphs of the same style.");
}

TEST_F(StyleEdits, FormatBrushAppliesItsStyleOrItsFormats) {
    Pars({"one"});
    CaretAt(0, 1);
    // A name that matches no style makes the brush do nothing, without an error or an operation.
    FormatBrush().StyleName = "Missing";
    Doc->PerformEdit(4, {nullptr});
    EXPECT_FALSE(Committed());
    FormatBrush().StyleName = "Red";
    Doc->PerformEdit(4, {nullptr});
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Attr(0, paStyle), 1);
    // Once the name is cleared, the brush applies its own formats, here alignment 3 in place of
    // the 2 that came with Red.
    FormatBrush().StyleName.clear();
    SetParFormatField(FormatBrush().ParFormat, paAlignment, 3);
    Doc->PerformEdit(4, {nullptr});
    EXPECT_EQ(Attr(0, paAlignment), 3);
    // The brush is shared by the whole program and not part of the document, so it is put back to
    // its initial state for the tests that follow.
    FormatBrush() = TFormatBrush();
}

// ---------------------------------------------------------------------------
// Lists

class ListEdits : public FormattingEdits {
protected:
    TAutoList* Numbered = nullptr;
    TAutoList* Bullets = nullptr;
    // Adds lists but no styles, so the first style a test adds gets index 0. Both pointers belong
    // to the current Doc and have to be set anew when Doc is replaced.
    void SetUp() override {
        Numbered = Doc->AddList();
        Numbered->SingleLevel = 1;
        // A string of one zero character, the placeholder for the level's number, followed by a
        // full stop: the items show as "1.", "2." and so on.
        Numbered->Levels[0].LevelText = WideString(1, u'\0') + u".";
        SetParFormatField(Numbered->Levels[0].ParFormat, paFirstIndent, -360);
        SetParFormatField(Numbered->Levels[0].ParFormat, paLeftIndent, 720);
        Bullets = Doc->AddList();
        Bullets->SingleLevel = 1;
        Bullets->Levels[0].NumberStyle = 23;
        Bullets->Levels[0].LevelText = u"\u2022";
    }
    // The list pointer is itself the argument, unlike the style index, which is passed by address.
    void ApplyListEdit(TAutoList* L) { Doc->PerformEdit(51, {L}); }
};

TEST_F(ListEdits, ApplyingRemovesTypedMarkers) {
    Pars({"1. first", "2. second"});
    Select(0, 0, 1, 3);
    const std::string Before = DumpDoc(*Doc);
    ApplyListEdit(Numbered);
    ASSERT_TRUE(Committed());
    // The marker goes together with the space after it. "1. " and "2. " would otherwise stand next
    // to the numbers the list now supplies.
    EXPECT_EQ(DocText(*Doc), "first<2>|second<2>|");
    EXPECT_EQ(Attr(0, paList), Numbered->Ref());
    EXPECT_EQ(Attr(1, paLeftIndent), 720);
    EXPECT_EQ(Attr(1, paFirstIndent), -360);
    EXPECT_EQ(Doc->NewestOperation()->NameIndex, 58);
    ExpectUndoRedo(Before);
}

TEST_F(ListEdits, BulletMarkersNeedTheirSeparator) {
    Pars({"* word", "*word"});
    Select(0, 0, 1, 2);
    ApplyListEdit(Bullets);
    // An asterisk directly followed by a letter counts as text and stays.
    EXPECT_EQ(DocText(*Doc), "word<2>|*word<2>|");
}

TEST_F(ListEdits, EmptyParagraphsCountOnlyWhenAllAreEmpty) {
    Pars({"a", "", "b"});
    Select(0, 0, 2, 1);
    ApplyListEdit(Bullets);
    EXPECT_EQ(Attr(0, paList), Bullets->Ref());
    EXPECT_EQ(Attr(1, paList), 0);
    EXPECT_EQ(Attr(2, paList), Bullets->Ref());

    auto Empty = MakeEditableDoc();
    // Replacing the document destroys the old one along with its lists, so SetUp has to run again
    // before Bullets can be used.
    Doc = std::move(Empty);
    SetUp();
    Pars({"", ""});
    Select(0, 0, 1, 0);
    ApplyListEdit(Bullets);
    EXPECT_EQ(Attr(0, paList), Bullets->Ref());
}

TEST_F(ListEdits, OutlineLevelsFromIndents) {
    TAutoList* Outline = Doc->AddList();
    Pars({"a", "b", "c"});
    // Levels follow from the different indents in the selection: 0 gives level 0 and 720 gives
    // level 1. Equal indents share a level, so the third paragraph does not go deeper than the
    // second.
    SetParFormatField(Doc->Pars[1]->ParFormat, paLeftIndent, 720);
    SetParFormatField(Doc->Pars[2]->ParFormat, paLeftIndent, 720);
    Select(0, 0, 2, 1);
    ApplyListEdit(Outline);
    EXPECT_EQ(Attr(0, paListLevel), 0);
    EXPECT_EQ(Attr(1, paListLevel), 1);
    EXPECT_EQ(Attr(2, paListLevel), 1);
}

TEST_F(ListEdits, RemovingTakesTheIndentsOfThePlainParagraphBefore) {
    Pars({"plain", "item", "item"});
    SetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent, 100);
    for (int32_t P : {1, 2}) {
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paList, Numbered->Ref());
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paLeftIndent, 720);
    }
    Select(1, 0, 2, 1);
    // No list is named; the edit works on whatever lists the selected paragraphs are in.
    Doc->PerformEdit(52, {nullptr});
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Attr(1, paList), 0);
    // The 100 comes from paragraph 0, the plain one before the items, and reaches the second item
    // as well, although an item stands directly before that one.
    EXPECT_EQ(Attr(2, paLeftIndent), 100);
}

TEST_F(ListEdits, NumberSizesStep) {
    Pars({"item"});
    SetParFormatField(Doc->Pars[0]->ParFormat, paList, Numbered->Ref());
    Numbered->Levels[0].CharFormat[csSize] = 20;
    CaretAt(0, 1);
    // Grow gives the direction, Changed is written by the edit, and Perform = 0 only asks whether
    // the step is possible without making it.
    uint8_t Grow = 1, Changed = 0, Perform = 1;
    Doc->PerformEdit(57, {&Grow, &Changed, &Perform});
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Changed, 1);
    EXPECT_EQ(Numbered->Levels[0].CharFormat[csSize], 24);
    Doc->Undo(false);
    EXPECT_EQ(Numbered->Levels[0].CharFormat[csSize], 20);

    Numbered->Levels[0].CharFormat[csSize] = 8;
    Grow = 0;
    Perform = 0;
    Doc->PerformEdit(57, {&Grow, &Changed, &Perform});
    EXPECT_FALSE(Committed());
    // At 8 the number cannot shrink any further. Changed still held 1 from the first call, so the
    // edit has to write the 0 itself.
    EXPECT_EQ(Changed, 0);
}

TEST_F(ListEdits, ConvertingNumbersToText) {
    Pars({"first", "second"});
    for (int32_t P : {0, 1}) SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paList, Numbered->Ref());
    // The character that follows the number becomes text too, which is where the space in "1.
    // first" comes from.
    Numbered->Levels[0].Follow = lfSpace;
    CaretAt(1, 2);
    const std::string Before = DumpDoc(*Doc);
    // The whole list is converted, not only the paragraph with the caret, and each number is the
    // one the item showed: 1 and 2.
    Doc->PerformEdit(55, {Numbered});
    ASSERT_TRUE(Committed());
    EXPECT_EQ(DocText(*Doc), "1. first<2>|2. second<2>|");
    EXPECT_EQ(Attr(0, paList), 0);
    EXPECT_EQ(Attr(1, paLeftIndent), 0);   // indents are left as they were
    ExpectUndoRedo(Before);
}

TEST_F(ListEdits, RedefiningMovesTheParagraphsWithTheirLevel) {
    Pars({"a", "b"});
    for (int32_t P : {0, 1}) {
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paList, Numbered->Ref());
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paLeftIndent, 720);
        SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paFirstIndent, -360);
    }
    CaretAt(0, 0);
    const std::string Before = DumpDoc(*Doc);
    TAutoList Definition;
    // Starting from a copy leaves the number style and the left indent as the only differences
    // from the list in use.
    Definition.Assign(*Numbered);
    Definition.Levels[0].NumberStyle = nsUpperRoman;
    SetParFormatField(Definition.Levels[0].ParFormat, paLeftIndent, 1440);
    Doc->PerformEdit(58, {Numbered, &Definition});
    ASSERT_TRUE(Committed());
    EXPECT_EQ(Numbered->Levels[0].NumberStyle, nsUpperRoman);
    // Both paragraphs go from 720 to 1440 although the caret is in the first one: the edit follows
    // the list, not the selection.
    EXPECT_EQ(Attr(1, paLeftIndent), 1440);
    ExpectUndoRedo(Before);
    // ExpectUndoRedo ends with a redo, so the new definition is in force again and has to be
    // undone once more before the old number style can be checked.
    Doc->Undo(false);
    EXPECT_EQ(Numbered->Levels[0].NumberStyle, nsDecimal);
}

TEST_F(ListEdits, DeletingAListTakesItFromStylesAndParagraphs) {
    Pars({"a", "b"});
    TStyle* Listed = Doc->Styles->Add("Listed");
    // The list is referred to from a style as well as from the paragraphs. The deletion has to
    // clear both kinds of reference, and the undo has to restore both.
    SetParFormatField(Listed->ParFormat, paList, Numbered->Ref());
    SetParFormatField(Doc->Pars[0]->ParFormat, paList, Numbered->Ref());
    SetParFormatField(Doc->Pars[1]->ParFormat, paList, Numbered->Ref());
    CaretAt(1, 1);
    Doc->PerformEdit(53, {Numbered});
    ASSERT_TRUE(Committed());
    EXPECT_FALSE(Doc->Styles->At(0)->HasList());
    EXPECT_EQ(Attr(0, paList), 0);
    EXPECT_EQ(Attr(1, paList), 0);
    Doc->Undo(false);
    EXPECT_TRUE(Doc->Styles->At(0)->HasList());
    EXPECT_EQ(Attr(1, paList), Numbered->Ref());
}

TEST_F(ListEdits, NearbyEqualListsToContinue) {
    Pars({"a", "b", "c", "d", "e", "f"});
    TAutoList* Copy = Doc->AddList();
    // The copy has the same content but is a separate list with its own reference; the search has
    // to compare the content.
    Copy->Assign(*Numbered);
    SetParFormatField(Doc->Pars[0]->ParFormat, paList, Copy->Ref());
    SetParFormatField(Doc->Pars[1]->ParFormat, paList, Copy->Ref());
    TPooledFragment At(AcquireFragment());
    At->SetSingleRange(2, 0, 2, 1);
    EXPECT_EQ(Doc->FindNearbyEqualList(Numbered, At.get()), Copy);
    At->SetSingleRange(3, 0, 3, 1);
    // Paragraph 2 is in no list and now separates the place from the copy's last item, so the
    // numbered list is not offered for continuing.
    EXPECT_EQ(Doc->FindNearbyEqualList(Numbered, At.get()), nullptr);

    TAutoList* BulletCopy = Doc->AddList();
    BulletCopy->Assign(*Bullets);
    SetParFormatField(Doc->Pars[5]->ParFormat, paList, BulletCopy->Ref());
    // A bullet list is found even five paragraphs away, further on in the text, where a numbered
    // one was not found across a single plain paragraph.
    At->SetSingleRange(0, 0, 0, 1);
    EXPECT_EQ(Doc->FindNearbyEqualList(Bullets, At.get()), BulletCopy);
}

TEST_F(ListEdits, StyleControlledListsAreNotFormattedDirectly) {
    Pars({"item"});
    TStyle* S = Doc->Styles->Add("Listed");
    SetParFormatField(S->ParFormat, paList, Numbered->Ref());
    // The paragraph has no list of its own; it gets one only through its style, and that is the
    // case that raises the question.
    SetParFormatField(Doc->Pars[0]->ParFormat, paStyle, 0);
    CaretAt(0, 1);
    TMessageBoxScript Script({mrNo});
    EXPECT_FALSE(Doc->CanFormatListDirectly());
    ASSERT_EQ(Script.Questions.size(), 1u);
    // Looks only for the part of the question that names the style, so the rest of the wording may
    // change.
    EXPECT_NE(Script.Questions[0].Text.find("\"Listed\" style right now?"), std::string::npos);
}

} // namespace
} // namespace qv
