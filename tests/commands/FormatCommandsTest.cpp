// The paragraph, font, format-object and tools groups run through the command
// manager on documents read from RTF: enabled rules with their reasons, the
// toggles, the Format Brush, and one Undo that gives back the document's RTF.
#include "commands/CheckedState.h"
#include "commands/FileCommands.h"
#include "commands/FontCommands.h"
#include "commands/FormatCommandServices.h"
#include "commands/FormatObjectCommands.h"
#include "commands/Menus.h"
#include "commands/ParagraphCommands.h"
#include "commands/ToolbarManager.h"
#include "commands/ToolsCommands.h"
#include "document/FormattingEdits.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "files/DocOpen.h"
#include "files/rtf/RtfWords.h"
#include "foundation/PNG.h"
#include "foundation/Constants.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/SystemServices.h"
#include "tests/SharedGraphics.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/document/TableTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <tuple>

QV_TEST_SHARED_GRAPHICS();

namespace qv::test {
namespace QV_FILE_NS {

// The commands write to global settings, to the mouse mode and to the Format Brush, so the fixture
// saves or resets all of these around each test. A test opens a document from RTF, places the
// caret or a selection, runs a command by its number, and compares the RTF or single format
// fields.
class FormatCommands : public TCommandFixture {
protected:
    // Open replaces this document, so pointers to its rows, lists, shapes or sections are good
    // only until the next Open.
    std::unique_ptr<TDoc> Doc;
    TOptions SavedOptions;
    TViewSettings SavedNormal, SavedPreview;

    void SetUp() override {
        TCommandFixture::SetUp();
        SavedOptions = Options;
        SavedNormal = OptionsHolder().NormalView;
        SavedPreview = OptionsHolder().PreviewView;
        InstallParagraphCommands();
        InstallFontCommands();
        InstallFormatObjectCommands();
        InstallFileCommands();
        InstallToolsCommands();
        // The mouse mode and the brush outlive a document, and many commands act on the brush
        // instead of the text while it is on; a leftover from another test would change their
        // result.
        SetMainMouseModeValue(0);
        ClearFormatBrush();
    }
    // The active pointer is cleared before the document is freed. The services are reset because
    // the lambdas put there by tests refer to local variables that no longer exist.
    void TearDown() override {
        SetActiveDoc(nullptr);
        Doc.reset();
        SetMainMouseModeValue(0);
        ClearFormatBrush();
        FormatCommandServices() = TFormatCommandServices{};
        ToolsCommandServices() = TToolsCommandServices{};
        CheckedStateHooks().SelectedRowHeaderFlags = nullptr;
        ToolbarManagerHooks().MouseMode = nullptr;
        Options = SavedOptions;
        OptionsHolder().NormalView = SavedNormal;
        OptionsHolder().PreviewView = SavedPreview;
        TCommandFixture::TearDown();
    }
    // A document read from the RTF body (paragraphs after the header).
    void Open(const std::string& Body) {
        Doc = MakeEditableDoc();
        // The header gives every body the same start: Arial at 24 half-points, which is 12 points.
        // The ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + Body + "}"));
        Doc->SetSwitch(dsHeadless, false);
        SetActiveDoc(Doc.get());
        // Selection offsets and commands start from a known place, the caret before the first
        // character; SelectionChanged makes the document take note of it.
        MakePos(0, 0, Doc->Caret);
        Doc->SelectionChanged();
    }
    // Both ends are given as paragraph and offset, with the end offset exclusive: 0, 0, 0, 3
    // covers the first three characters.
    void Select(int32_t P0, int32_t O0, int32_t P1, int32_t O1) { Doc->SelectRange(P0, O0, P1, O1, 0); }
    // The selection is cleared first, because many commands act on a selection in preference to
    // the caret.
    void Caret(int32_t P, int32_t O) {
        Doc->ClearSelection(0);
        MakePos(P, O, Doc->Caret);
        Doc->SelectionChanged();
    }
    std::string Rtf() { return WriteToMemory(*Doc); }
    // Runs a command that must edit: one undo step, Undo gives the RTF back and
    // Redo the edited one, which stays.
    void RunAndUndo(int32_t Id) {
        // The whole document is compared as written RTF, so Undo has to restore everything that
        // gets saved, not just the field a test looks at.
        const std::string Before = Rtf();
        const size_t Steps = Doc->UndoList.size();
        Run(Id);
        // A failed ASSERT returns from this helper only and the calling test carries on. A command
        // that edits nothing fails here, so it cannot be tested through this function.
        ASSERT_EQ(Doc->UndoList.size(), Steps + 1) << "command " << Id << " leaves one undo step";
        const std::string After = Rtf();
        EXPECT_NE(After, Before) << "command " << Id;
        Doc->Undo(true);
        EXPECT_EQ(Rtf(), Before) << "undo of command " << Id;
        // Ending with Redo leaves the edit in place, so callers can check the result afterwards or
        // run the next command on top of it.
        Doc->Redo();
        EXPECT_EQ(Rtf(), After) << "redo of command " << Id;
    }
    void Run(int32_t Id) { CommandManager().ExecuteCommand(Id); }
    bool Enabled(int32_t Id) { return CommandManager().IsEnabled(Id); }
    uint8_t Reason() { return CommandManager().Reason(); }
    int32_t CharSlot(int32_t P, int32_t O, int Slot) {
        TDocPos Pos;
        MakePos(P, O, Pos);
        return Doc->GetCharFormatAt(Pos)[Slot];
    }
    int32_t ParAttr(int32_t P, int A) { return GetParFormatField(Doc->Par(P)->ParFormat, A); }
};

// ---------------------------------------------------------------------------
// Fonts

TEST_F(FormatCommands, BoldOnPartlyBoldTextMakesAllBoldThenPlain) {
    // The text is "abcdef" with only c and d bold. A mixed selection counts as not bold, so the
    // first run sets all six characters; the second finds them all bold and clears them.
    Open("ab{\\b cd}ef\\par");
    Select(0, 0, 0, 6);
    RunAndUndo(12120);
    for (int32_t O = 0; O < 6; ++O) EXPECT_EQ(CharSlot(0, O, csBold), 1) << O;
    Run(12120);
    for (int32_t O = 0; O < 6; ++O) EXPECT_EQ(CharSlot(0, O, csBold), 0) << O;
}

TEST_F(FormatCommands, UnderlineAndEffectToggles) {
    // Each case names the slot the command sets and a second slot that must change along with it.
    // Where no second slot matters, the same one is given twice.
    struct TCase {
        const char* Body;
        int32_t Command;
        int Slot;
        int32_t Expected;
        int OtherSlot;
        int32_t OtherExpected;
    };
    const TCase Cases[] = {
        {"{\\uldb abc}\\par", 12162, csUnderline, 0, csUnderline, 0},              // double off again
        {"{\\ul abc}\\par", 12162, csUnderline, ulDouble, csUnderline, ulDouble},  // single becomes double
        {"{\\striked1 abc}\\par", 12170, csStrike, 1, csDoubleStrike, 0},          // strike replaces double strike
        {"{\\caps abc}\\par", 12210, csSmallCaps, 1, csAllCaps, 0},                 // small caps switch all caps off
        {"abc\\par", 12180, csScript, 1, csScript, 1},
        {"{\\super abc}\\par", 12180, csScript, 0, csScript, 0},
        {"{\\super abc}\\par", 12200, csScript, 2, csScript, 2},
    };
    // Each case opens its own document, so the effect of one toggle cannot leak into the next.
    for (const TCase& C : Cases) {
        Open(C.Body);
        Select(0, 0, 0, 3);
        RunAndUndo(C.Command);
        EXPECT_EQ(CharSlot(0, 1, C.Slot), C.Expected) << C.Body << " " << C.Command;
        EXPECT_EQ(CharSlot(0, 1, C.OtherSlot), C.OtherExpected) << C.Body << " " << C.Command;
    }
}

TEST_F(FormatCommands, SizeStepsAndScaling) {
    // Font sizes in RTF are half-points, so 144 is 72 points.
    Open("{\\fs144 big}\\par");
    Select(0, 0, 0, 3);
    const size_t Steps = Doc->UndoList.size();
    Run(12280);   // 72 points is the largest standard size
    EXPECT_EQ(CharSlot(0, 1, csSize), 144);
    EXPECT_EQ(Doc->UndoList.size(), Steps) << "nothing to grow: no undo step";
    // RunAndUndo leaves the size reduced, and the second run reduces it again. Only "smaller than
    // 144" is checked, so the test does not depend on the list of standard sizes.
    RunAndUndo(12260);
    Run(12260);
    EXPECT_LT(CharSlot(0, 1, csSize), 144);

    int32_t Percent = 100;
    FormatCommandServices().RunScaleFontDialog = [&Percent](int32_t& P) {
        P = Percent;
        return true;
    };
    const std::string Before = Rtf();
    const size_t Before2 = Doc->UndoList.size();
    Run(12300);
    EXPECT_EQ(Rtf(), Before) << "100 percent makes no edit";
    EXPECT_EQ(Doc->UndoList.size(), Before2);
    Percent = 50;
    RunAndUndo(12300);
}

TEST_F(FormatCommands, ShrinkPageCountNeedsPrintLayoutAndMorePages) {
    Open("one\\par");
    // The rule compares page counts, so the document is laid out in full before it is asked.
    Doc->SetSwitch(dsPaginationComplete, true);
    Doc->PaginateAll();
    EXPECT_FALSE(Enabled(12310));
    EXPECT_EQ(Reason(), 4);
    // The document still has a single page, yet the reason changes from 4 to 3: the view mode is
    // checked before the number of pages.
    Doc->ViewMode = 1;
    EXPECT_FALSE(Enabled(12310));
    EXPECT_EQ(Reason(), 3);
}

TEST_F(FormatCommands, FontCommandsRefuseWithoutDocumentAndForRowEnds) {
    // Reason 0 stands for no open document, and the later tests use it in the same sense.
    SetActiveDoc(nullptr);
    EXPECT_FALSE(Enabled(12120));
    EXPECT_EQ(Reason(), 0);
    EXPECT_TRUE(Enabled(12600)) << "clearing the language history needs no document";
    Open("x\\par");
    EXPECT_FALSE(Enabled(12040));
    EXPECT_EQ(Reason(), 21) << "nothing copied yet";
    Select(0, 0, 0, 1);
    // 12020 copies the character format, and that alone enables 12040, which was refused with 21
    // just before.
    Run(12020);
    EXPECT_TRUE(Enabled(12040));
    EXPECT_FALSE(Enabled(12000));
    EXPECT_EQ(Reason(), drNotAvailableYet) << "the Font Format dialog is not installed";
}

// ---------------------------------------------------------------------------
// Paragraphs

TEST_F(FormatCommands, FirstLineIndentOnMixedIndentsGives720) {
    // One paragraph is indented by 200 twips and the other not at all. The mixed state counts as
    // having no indent, so both get 720 twips, half an inch, rather than losing what they have.
    Open("{\\pard\\fi200 one\\par}{\\pard two\\par}");
    Select(0, 0, 1, 3);
    RunAndUndo(9170);
    EXPECT_EQ(ParAttr(0, paFirstIndent), 720);
    EXPECT_EQ(ParAttr(1, paFirstIndent), 720);
}

TEST_F(FormatCommands, KeepWithNextOnMixedSelectionSwitchesOnThenToggles) {
    // Only the first paragraph has the attribute. Mixed counts as off, so the first run switches
    // both on and the second switches both off; the third run, inside RunAndUndo, switches them on
    // again.
    Open("{\\pard\\keepn one\\par}{\\pard two\\par}");
    Select(0, 0, 1, 3);
    Run(9270);
    EXPECT_EQ(ParAttr(0, paKeepWithNext), 1);
    EXPECT_EQ(ParAttr(1, paKeepWithNext), 1);
    Run(9270);
    EXPECT_EQ(ParAttr(1, paKeepWithNext), 0);
    RunAndUndo(9270);
}

TEST_F(FormatCommands, AlignmentAndIndentsAreOneUndoStepEach) {
    Open("one\\par two\\par");
    Caret(1, 1);
    // The commands build on each other, since every RunAndUndo leaves its edit in place. Each one
    // must therefore still change something in the state the previous one left, or the comparison
    // of the RTF fails.
    for (int32_t Id : {9081, 9082, 9083, 9100, 9140, 9180 + 20, 9240, 9251}) RunAndUndo(Id);
    Run(9081);
    EXPECT_EQ(ParAttr(1, paAlignment), 1);
    // The caret stands in the second paragraph, so the first one must keep its alignment.
    EXPECT_NE(ParAttr(0, paAlignment), 1) << "only the caret's paragraph";
}

TEST_F(FormatCommands, BulletsRemoveABulletListAndReplaceANumberedOne) {
    Open("one\\par two\\par");
    Select(0, 0, 1, 3);
    // The same command has three outcomes depending on the list it finds: without a list it makes
    // bullets, with bullets it removes the list, and with numbers it changes them to bullets.
    RunAndUndo(9320);
    TAutoList* Bullets = Doc->Par(0)->List();
    ASSERT_NE(Bullets, nullptr);
    EXPECT_TRUE(Bullets->IsBulletLevel(0));
    Run(9320);
    EXPECT_EQ(Doc->Par(0)->List(), nullptr) << "bullets again take the list away";
    Run(9321);
    ASSERT_NE(Doc->Par(1)->List(), nullptr);
    EXPECT_TRUE(Doc->Par(1)->List()->IsNumberLevel(0));
    Run(9320);
    ASSERT_NE(Doc->Par(1)->List(), nullptr);
    EXPECT_TRUE(Doc->Par(1)->List()->IsBulletLevel(0)) << "numbered paragraphs become bulleted";
}

TEST_F(FormatCommands, StartNewListWithCaretRestartsToTheStoryEnd) {
    Open("a\\par b\\par c\\par d\\par");
    Select(0, 0, 3, 1);
    // All four paragraphs share one list at first, so comparing list pointers shows which
    // paragraphs have moved to the new one.
    Run(9321);
    TAutoList* First = Doc->Par(0)->List();
    ASSERT_NE(First, nullptr);
    Caret(0, 0);
    EXPECT_FALSE(Enabled(9350));
    EXPECT_EQ(Reason(), 47) << "the list starts here already";
    // With the caret in c, the paragraphs c and d get a new list while a and b keep the first.
    Caret(2, 0);
    ASSERT_TRUE(Enabled(9350));
    RunAndUndo(9350);
    EXPECT_EQ(Doc->Par(1)->List(), First);
    EXPECT_NE(Doc->Par(2)->List(), First);
    EXPECT_EQ(Doc->Par(3)->List(), Doc->Par(2)->List()) << "the caret's paragraph to the story end";

    Open("a\\par b\\par c\\par d\\par");
    Select(0, 0, 3, 1);
    Run(9321);
    // The list is fetched again because Open has replaced the document that owned the earlier one.
    First = Doc->Par(0)->List();
    // Now b and c are selected. They take the new list together and d stays in the first, where
    // the caret alone would have taken d along too.
    Select(1, 0, 2, 1);
    Run(9350);
    EXPECT_NE(Doc->Par(1)->List(), First);
    EXPECT_EQ(Doc->Par(2)->List(), Doc->Par(1)->List());
    EXPECT_EQ(Doc->Par(3)->List(), First) << "with a selection only the selection";
}

TEST_F(FormatCommands, BulletSizeOnAStyleControlledListAsksAndMakesNoEdit) {
    Open("one\\par");
    Select(0, 0, 0, 3);
    Run(9320);
    TAutoList* List = Doc->Par(0)->List();
    ASSERT_NE(List, nullptr);
    // The default style takes the list: the list is now style-controlled.
    SetParFormatField(Doc->Styles->Items[0]->ParFormat, paList, List->Ref());
    // This guards the setup: if the list did not count as used by a style, the command would edit
    // without asking and the checks below would test something else.
    ASSERT_TRUE(Doc->IsListUsedByStyle(List));
    ASSERT_TRUE(Enabled(9371)) << "a bullet of the default size can grow";
    const size_t Steps = Doc->UndoList.size();
    const std::string Before = Rtf();
    // The one scripted answer is No, so the command must stop after its question, with neither an
    // undo step nor a change in the RTF.
    TMessageBoxScript Script({mrNo});
    Run(9371);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_NE(Script.Questions[0].Text.find("style-controlled"), std::string::npos);
    EXPECT_EQ(Doc->UndoList.size(), Steps);
    EXPECT_EQ(Rtf(), Before);
}

// ---------------------------------------------------------------------------
// The Format Brush

TEST_F(FormatCommands, BrushCommandsChangeTheBrushNotTheDocument) {
    Open("{\\b bold} text\\par next\\par");
    // In "bold text" the word "text" covers offsets 5 to 9, which stops short of the paragraph
    // end. The brush therefore takes a character format and no paragraph format.
    Select(0, 5, 0, 9);   // "text": inside one paragraph
    Run(cmFormatBrush);
    // Mouse mode 2 is the Format Brush; while it is on, formatting commands change what the brush
    // carries.
    ASSERT_EQ(MainMouseMode(), 2);
    EXPECT_TRUE(ParFormatIsClear(FormatBrush().ParFormat)) << "no paragraph end selected: no paragraph format";
    const std::string Before = Rtf();
    // "text" is not bold, so the brush holds bold as 0, meaning that it would switch bold off in
    // its target. Toggling makes the field unset, and an unset field leaves the target's bold as
    // it is.
    Run(12120);   // the brush's bold is off: it becomes unset
    EXPECT_EQ(FormatBrush().CharFormat[csBold], UnsetInt32);
    // Alignment starts unset because no paragraph format was captured. The first run sets it to
    // left and the second finds left and unsets it.
    Run(9080);
    Run(9080);
    EXPECT_TRUE(IsParFormatFieldUnset(FormatBrush().ParFormat, paAlignment)) << "left twice leaves it unset";
    // Commands that cannot be expressed in the brush are refused with reason 23 as long as the
    // brush is on.
    EXPECT_FALSE(Enabled(9100));
    EXPECT_EQ(Reason(), 23);
    EXPECT_EQ(Rtf(), Before);
    // Running the command a second time ends the brush mode.
    Run(cmFormatBrush);
    EXPECT_EQ(MainMouseMode(), 0);

    Select(0, 0, 1, 0);   // across a paragraph end
    Run(cmFormatBrush);
    EXPECT_FALSE(ParFormatIsClear(FormatBrush().ParFormat));
    EXPECT_FALSE(Enabled(706));
    EXPECT_EQ(Reason(), 23);
    // Reason 23 and not 0: the check for the brush comes before the check for an open document.
    SetActiveDoc(nullptr);
    EXPECT_FALSE(Enabled(706)) << "also without documents";
    EXPECT_EQ(Reason(), 23);
}

TEST_F(FormatCommands, BrushAppliesAsOneUndoStep) {
    Open("{\\b\\i from} to\\par");
    Select(0, 0, 0, 4);
    Run(cmFormatBrush);
    // "from" covers 0 to 4 and "to" covers 5 to 7, so offset 6 below is the second letter of the
    // target. Bold and italic arrive together, and a single Undo must remove both.
    Select(0, 5, 0, 7);
    const std::string Before = Rtf();
    ApplyMouseModeFormat();
    EXPECT_EQ(CharSlot(0, 6, csBold), 1);
    EXPECT_EQ(CharSlot(0, 6, csItalic), 1);
    Doc->Undo(true);
    EXPECT_EQ(Rtf(), Before);
}

// Cells carry their borders, shading and alignment to the cells the brush is
// applied to (never their widths); a capture of whole rows carries the row's
// own format too. Each application is one undo step.
TEST_F(FormatCommands, BrushCarriesTableCellAndRowFormats) {
    // The two cells are formatted differently: the first has shading and a top border, the second
    // centres its text vertically. The row has a height of 600. The plain row has none of this,
    // and other edges, so anything carried over shows.
    const std::string Styled = "\\trowd\\trrh600\\clshdng2500\\clbrdrt\\brdrs\\brdrw30\\cellx2000\\clvertalc\\cellx4000"
                               "\\intbl a\\cell b\\cell\\row";
    const std::string Plain = "\\trowd\\cellx2500\\cellx5000\\intbl c\\cell d\\cell\\row";
    // Paragraphs: 0 text, 1 a, 2 b, 3 row end, 4 c, 5 d, 6 row end, 7 after.
    const std::string Body = "text\\par" + Styled + Plain + "\\pard after\\par";
    // Applies the brush to a selection and checks that it made exactly one undo step. It ends with
    // Redo, so the formatted table is there for the checks that follow.
    const auto Apply = [&](int32_t P0, int32_t O0, int32_t P1, int32_t O1) {
        Select(P0, O0, P1, O1);
        const std::string Before = Rtf();
        const size_t Steps = Doc->UndoList.size();
        ApplyMouseModeFormat();
        EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
        const std::string After = Rtf();
        Doc->Undo(true);
        EXPECT_EQ(Rtf(), Before);
        Doc->Redo();
        EXPECT_EQ(Rtf(), After);
    };

    // One cell: both target cells take its format (the last captured cell repeats).
    Open(Body);
    // The format is copied and not referenced, so it remains the captured state however the table
    // is edited later.
    const TTableCellFormat First = Doc->GetTableRow(1)->Cells[0].Format;
    // If the source cell had only default formatting, the comparisons below would hold even when
    // the brush carried nothing.
    ASSERT_NE(First, TTableCellFormat{});
    // Offsets 0 to 2 cover the letter and the cell's end mark. The end mark is what makes this a
    // whole cell and not a piece of text.
    Select(1, 0, 1, 2);
    ASSERT_TRUE(Doc->FragmentIsWholeCells(*Doc->Selection));
    Run(cmFormatBrush);
    ASSERT_EQ(FormatBrush().CapturedRows.size(), 1u);
    ASSERT_EQ(FormatBrush().CapturedRows[0].Cells.size(), 1u);
    // One captured cell is applied to two target cells, c and d.
    Apply(4, 0, 5, 2);
    // The row is looked up after Apply, so the pointer is to the row as it stands after the Redo.
    const TTableRow* To = Doc->GetTableRow(4);
    EXPECT_EQ(To->Cells[0].Format, First);
    EXPECT_EQ(To->Cells[1].Format, First);
    EXPECT_EQ(To->Cells[0].RightEdge, 2500) << "widths stay";
    EXPECT_EQ(To->Cells[1].RightEdge, 5000);
    EXPECT_EQ(To->Format.Height, 0) << "a capture of cells carries no row format";
    // Ends the brush mode; otherwise the next run of the command would switch the brush off
    // instead of capturing.
    Run(cmFormatBrush);

    // The whole first row: cell by cell, and its height.
    Open(Body);
    const TTableRow* From = Doc->GetTableRow(1);
    // The selection goes through paragraph 3, the row's end, which turns a capture of cells into a
    // capture of the row.
    Select(1, 0, 3, 1);
    Run(cmFormatBrush);
    ASSERT_EQ(FormatBrush().TableCapture, 2);
    Apply(4, 0, 6, 1);
    To = Doc->GetTableRow(4);
    // Captured and target rows have two cells each, so they are matched by position. The right
    // edge at 5000 is still the target's own.
    EXPECT_EQ(To->Cells[0].Format, From->Cells[0].Format);
    EXPECT_EQ(To->Cells[1].Format, From->Cells[1].Format);
    EXPECT_EQ(To->Format.Height, From->Format.Height);
    EXPECT_EQ(To->Cells[1].RightEdge, 5000);
    Run(cmFormatBrush);

    // Text, not cells: nothing of the table is carried.
    Open(Body);
    // Only the letter is selected, without the cell's end mark.
    Select(1, 0, 1, 1);
    Run(cmFormatBrush);
    EXPECT_TRUE(FormatBrush().CapturedRows.empty());
}

TEST_F(FormatCommands, HighlightWithAndWithoutSelectionAndInBrushMode) {
    Open("word here\\par");
    Select(0, 0, 0, 4);
    // The edit stays in place, and the brush part at the end needs the word to be highlighted.
    RunAndUndo(cmHighlight);
    EXPECT_EQ(MainMouseMode(), 0) << "over a selection the colour goes on at once";
    EXPECT_NE(CharSlot(0, 1, csHighlight), HighlightNone);
    Caret(0, 6);
    // There is nothing to colour at a bare caret, so the command switches to mouse mode 4, and the
    // same command switches it off again.
    Run(cmHighlight);
    EXPECT_EQ(MainMouseMode(), 4) << "without a selection the mode stays on";
    Run(cmHighlight);
    EXPECT_EQ(MainMouseMode(), 0);

    Select(0, 0, 0, 4);
    Run(cmFormatBrush);
    // The highlight made at the start is part of the captured format, so cmHighlight finds a
    // colour in the brush and unsets it rather than leaving for mode 4.
    ASSERT_NE(FormatBrush().CharFormat[csHighlight], UnsetInt32);
    Run(cmHighlight);
    EXPECT_EQ(MainMouseMode(), 2) << "Format Brush stays on";
    EXPECT_EQ(FormatBrush().CharFormat[csHighlight], UnsetInt32);
}

// ---------------------------------------------------------------------------
// Pictures and tables

// A picture of Colors different colours, as RTF.
std::string PictureRtf(int32_t Colors) {
    // The image has 8 x 8 = 64 pixels, so Colors must lie between 1 and 64: zero would divide by
    // zero, and more than 64 could not all appear. Pixels are numbered row by row and take their
    // number modulo Colors times a fixed step; with 12 colours, pixel 13 gets colour 1, which is
    // 0x030507.
    TPNGImage Png;
    Png.SetSize(8, 8, 24);
    for (int32_t Y = 0; Y < 8; ++Y)
        for (int32_t X = 0; X < 8; ++X) Png.SetPixelColor(X, Y, uint32_t(((Y * 8 + X) % Colors) * 0x030507) & 0xFFFFFF);
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    const std::string Data = Bytes.AsText();
    // Two hex digits are needed for each byte, and the conversion writes straight into this
    // buffer, so it must have its full length beforehand.
    std::string Hex(Data.size() * 2, '0');
    RtfBytesToHex(reinterpret_cast<const uint8_t*>(Data.data()), int32_t(Data.size()), Hex.data());
    return "{\\pict\\pngblip\\picwgoal600\\pichgoal600 " + Hex + "}";
}

TEST_F(FormatCommands, PictureLayoutCommands) {
    // A picture takes one character position: a is at 0, the picture at 1 and b at 2.
    Open("a" + PictureRtf(12) + "b\\par");
    EXPECT_FALSE(Enabled(15082));
    EXPECT_EQ(Reason(), 87) << "no picture selected";
    Select(0, 1, 0, 2);
    ASSERT_TRUE(Enabled(15082));
    EXPECT_FALSE(Enabled(15053)) << "12 colours cannot be reduced to 16";
    EXPECT_EQ(Reason(), 89);
    EXPECT_TRUE(Enabled(15052)) << "but to 8";
    EXPECT_FALSE(Enabled(15090));
    EXPECT_EQ(Reason(), 88) << "an in-line picture has no order";
    // The text is kept to show that a command can be enabled and still have nothing to do for an
    // in-line picture.
    const std::string Before = Rtf();
    Run(15096);
    EXPECT_EQ(Rtf(), Before) << "fixing an in-line picture on the page does nothing";

    // The wrapping command takes the picture out of the line and makes it floating; the commands
    // that follow work on that shape. Wrap kind 4 is tight and 5 is through.
    RunAndUndo(15086);   // tight: the wrap points are traced
    TShape* Shape = Doc->Shapes.empty() ? nullptr : Doc->Shapes[0].get();
    ASSERT_NE(Shape, nullptr);
    EXPECT_EQ(Shape->Props.WrapKind, 4);
    ASSERT_TRUE(Shape->Props.HasWrapPolygon());
    // The points are copied out as bytes, so that the comparison after the next command is not
    // made against the shape's own changed data.
    const std::string Points(reinterpret_cast<const char*>(Shape->Props.WrapPolygon.Data), size_t(Shape->Props.WrapPolygon.Size));
    Run(15087);   // through keeps them
    EXPECT_EQ(Shape->Props.WrapKind, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Shape->Props.WrapPolygon.Data), size_t(Shape->Props.WrapPolygon.Size)), Points);
    // The grid position sets an alignment in each direction, 1 horizontally and 3 vertically. The
    // anchoring part below relies on that vertical alignment being there to lose.
    Run(15099);   // a grid position keeps tight-or-through wrapping and moves the picture
    EXPECT_EQ(Shape->Props.WrapKind, 5);
    EXPECT_EQ(Shape->Props.GetProp(spPosH), 1);
    EXPECT_EQ(Shape->Props.GetProp(spPosV), 3);

    // Anchoring: moving with the text measures from the paragraph, fixing it on
    // the page from the page again; each is one step, and asking for the
    // anchoring the picture has already does nothing.
    ASSERT_EQ(Shape->Props.GetProp(spPosRelV), 0);
    const std::string Fixed = Rtf();
    // The picture is measured from the page already, so this run must leave the RTF alone; only
    // after 15095 does the same command have something to change.
    Run(15096);
    EXPECT_EQ(Rtf(), Fixed);
    RunAndUndo(15095);
    // The value 2 measures the vertical position from the paragraph and 0 from the page.
    EXPECT_EQ(Shape->Props.GetProp(spPosRelV), 2);
    EXPECT_EQ(Shape->Props.GetProp(spPosV), 0) << "placed where it was, no longer aligned";
    RunAndUndo(15096);
    EXPECT_EQ(Shape->Props.GetProp(spPosRelV), 0);

    // Edit Wrap Points toggles the editing of this picture's points.
    ASSERT_TRUE(Enabled(15088));
    Run(15088);
    EXPECT_EQ(WrapPointEditingShape, Shape);
    EXPECT_EQ(IsCommandChecked(15088), 1);
    // The second run ends the editing and leaves the global pointer null, so it does not point to
    // a shape of a document that is about to be freed.
    Run(15088);
    EXPECT_EQ(WrapPointEditingShape, nullptr);
    EXPECT_EQ(IsCommandChecked(15088), 0);
}

TEST_F(FormatCommands, EditWrapPointsMakesAnInlinePictureWrapTightly) {
    // The positions are a at 0, a picture at 1, b at 2 and the second picture at 3, so selecting 0
    // to 4 covers both pictures and 1 to 2 just the first.
    Open("a" + PictureRtf(12) + "b" + PictureRtf(4) + "\\par");
    Select(0, 0, 0, 4);
    EXPECT_FALSE(Enabled(15088));
    EXPECT_EQ(Reason(), 109) << "two pictures";
    Select(0, 1, 0, 2);
    ASSERT_TRUE(Enabled(15088));
    const size_t Steps = Doc->UndoList.size();
    // A single run does two things to an in-line picture: it changes the wrapping to tight, which
    // is an edit that can be undone, and it starts the editing of the points, which leaves no
    // step.
    Run(15088);
    TShape* Shape = Doc->Shapes[0].get();
    EXPECT_EQ(Shape->Props.WrapKind, 4);
    EXPECT_TRUE(Shape->Props.HasWrapPolygon());
    EXPECT_EQ(WrapPointEditingShape, Shape);
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1) << "the change to tight wrapping is the one step";
    Run(15088);
    EXPECT_EQ(WrapPointEditingShape, nullptr);
    EXPECT_EQ(Shape->Props.WrapKind, 4) << "ending the editing keeps the wrapping";
}

TEST_F(FormatCommands, SelectAndDeletePicture) {
    Open("a" + PictureRtf(4) + "b\\par");
    // The selection covers a, the picture and b. The select command narrows it to the picture at 1
    // to 2.
    Select(0, 0, 0, 3);
    Run(15045);
    ASSERT_TRUE(Doc->HasSelection());
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Offset, 1);
    EXPECT_EQ(Doc->Selection->GetRange(0)->End.Offset, 2);
    // The wider selection is made again, so that the delete command has letters on both sides that
    // it must spare.
    Select(0, 0, 0, 3);
    RunAndUndo(15047);
    // DocText shows the paragraph end as <2>; between a and b nothing is left of the picture.
    EXPECT_EQ(DocText(*Doc), "ab<2>|") << "only the picture goes";
}

// Two horizontal lines, one on a paragraph of its own and one between letters,
// among text and a picture.
TEST_F(FormatCommands, SelectAndDeleteHorizontalLines) {
    const std::string Line = "{\\pict{\\*\\picprop{\\sp{\\sn pctHR}{\\sv 1000}}{\\sp{\\sn fHorizRule}{\\sv 1}}}}";
    // The paragraphs are 0 "a", 1 a line alone, 2 "b", line, "c" and picture, and 3 "d". With the
    // picture, that makes the three shapes checked next.
    Open("a\\par " + Line + "\\par b" + Line + "c" + PictureRtf(4) + "\\par d\\par");
    ASSERT_EQ(Doc->Shapes.size(), 3u);
    Select(0, 0, 3, 1);
    ASSERT_TRUE(Enabled(15115));
    Run(15115);
    ASSERT_EQ(Doc->Selection->RangeCount(), 2) << "the two lines, not the picture or the text";
    // The ranges are copied, because the next Select replaces the ones in the selection.
    const TDocRange First = *Doc->Selection->GetRange(0), Second = *Doc->Selection->GetRange(1);
    EXPECT_EQ(std::make_tuple(First.Start.Par, First.Start.Offset, First.End.Par, First.End.Offset), std::make_tuple(1, 0, 1, 1));
    // In the third paragraph the line follows b, so it covers offsets 1 to 2.
    EXPECT_EQ(std::make_tuple(Second.Start.Par, Second.Start.Offset, Second.End.Offset), std::make_tuple(2, 1, 2));
    EXPECT_EQ(Doc->Caret.Par, 1) << "the caret moves to the first line";

    // The select command has narrowed the selection to the two lines, so the wide one is made
    // again for the delete command.
    Select(0, 0, 3, 1);
    RunAndUndo(15120);
    // The second paragraph stays as an empty one, since the line in it is deleted and not its
    // paragraph end. The <10> is the picture.
    EXPECT_EQ(DocText(*Doc), "a<2>|<2>|bc<10><2>|d<2>|") << "only the lines go, the picture stays";

    // Without a line in the selection there is nothing to select or delete.
    Select(3, 0, 3, 1);
    const std::string Before = Rtf();
    const size_t Steps = Doc->UndoList.size();
    Run(15120);
    EXPECT_EQ(Doc->UndoList.size(), Steps);
    EXPECT_EQ(Rtf(), Before);
    // The select command replaces the selection by what it finds; finding no line, it leaves none.
    Run(15115);
    EXPECT_FALSE(Doc->HasSelection());

    SetActiveDoc(nullptr);
    EXPECT_FALSE(Enabled(15115));
    EXPECT_EQ(Reason(), 0);
    EXPECT_FALSE(Enabled(15120));
}

TEST_F(FormatCommands, TableRowCommandsNeedATable) {
    Open("text\\par\\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row\\pard after\\par");
    // Open puts the caret into the first paragraph, which lies outside the table; reason 86 stands
    // for that. The table's first cell is paragraph 1.
    EXPECT_FALSE(Enabled(15911));
    EXPECT_EQ(Reason(), 86);
    Caret(1, 0);
    ASSERT_TRUE(Enabled(15911));
    RunAndUndo(15911);
}

TEST_F(FormatCommands, SelectColumnTakesTheCellsOverlappingTheCaretCellInEveryRow) {
    // Row 1: a 0-2000, b 2000-4000, c 4000-6000; row 2: d 0-1000, e 1000-5000, f 5000-6000.
    Open("text\\par\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl a\\cell b\\cell c\\cell\\row"
         "\\trowd\\cellx1000\\cellx5000\\cellx6000\\intbl d\\cell e\\cell f\\cell\\row\\pard after\\par");
    EXPECT_FALSE(Enabled(15952));
    EXPECT_EQ(Reason(), 86) << "outside a table";
    // Each range is closed by a bar and the line ends are dropped, so neighbouring cells in one
    // range read "abc|" and separate ranges would read "a|b|".
    auto SelectedText = [&] {
        std::string Text;
        for (int32_t I = 0; I < Doc->Selection->RangeCount(); ++I)
            Text += WideToUtf8(Doc->GetMultiParRangeTextW(*Doc->Selection->GetRange(I), 0)) + "|";
        std::erase_if(Text, [](char C) { return C == '\r' || C == '\n'; });
        return Text;
    };
    // Paragraph 0 is the text, 1 to 3 are a to c, 4 is the row end and 5 to 7 are d to f. Merely
    // touching does not count: b ends at 4000 where c begins, while e, from 1000 to 5000, reaches
    // into all three cells above it.
    const struct {
        int32_t Par;
        const char* Expected;
    } Cases[] = {
        {2, "b|e|"},     // b's edges overlap only e below
        {6, "abc|e|"},    // e reaches into a and c: one range of three cells
        {5, "a|d|"},
        {7, "c|f|"},
    };
    for (const auto& C : Cases) {
        Caret(C.Par, 0);
        ASSERT_TRUE(Enabled(15952)) << C.Par;
        const std::string Before = Rtf();
        Run(15952);
        EXPECT_EQ(SelectedText(), C.Expected) << "caret in paragraph " << C.Par;
        // The ranges must take in the cells' end marks, as otherwise later commands would see
        // selected text instead of selected cells.
        EXPECT_TRUE(Doc->FragmentIsWholeCells(*Doc->Selection)) << C.Par;
        EXPECT_EQ(Rtf(), Before) << "selecting changes nothing";
    }
}

TEST_F(FormatCommands, TheDeleteItemIsNamedByWhatTheSelectCommandsSelect) {
    // The caret's cell holds two paragraphs.
    Open("text\\par\\trowd\\cellx2000\\cellx4000\\intbl a\\par a2\\cell b\\cell\\row"
         "\\trowd\\cellx2000\\cellx4000\\intbl c\\cell d\\cell\\row\\pard after\\par");
    TMenu Menu(true);
    Menu.Add("?", 16150);
    // The pattern is the text from which the caption is worked out at each update, so one menu can
    // serve all the cases in turn.
    Menu[0].CaptionPattern = Menu[0].Caption;
    // Command 0 means that nothing is run and only the caret stands in the cell; the item is then
    // named as for a selected cell.
    const struct {
        int32_t Command;
        const char* Caption;
    } Cases[] = {{0, "Delete Cells..."}, {15951, "Delete Cells..."}, {15952, "Delete Columns"},
                 {15953, "Delete Rows"}, {15954, "Delete Table"}};
    for (const auto& C : Cases) {
        // Each case starts from the bare caret, so the selection made by the case before cannot
        // decide the caption.
        Caret(1, 0);
        if (C.Command) Run(C.Command);
        UpdatePopupMenu(CommandManager(), Menu);
        EXPECT_EQ(Menu[0].Caption, C.Caption) << "after command " << C.Command;
        if (C.Command == 15951) {
            // The cell holds paragraphs 1 and 2, and its selection has to span both without
            // reaching into the cell beside it.
            ASSERT_EQ(Doc->Selection->RangeCount(), 1);
            const TDocRange& R = *Doc->Selection->GetRange(0);
            EXPECT_EQ(std::make_pair(R.Start.Par, R.End.Par), std::make_pair(1, 2)) << "the cell's two paragraphs, not the row";
        }
    }
    // This hook is not among those that the fixture's TearDown clears, so the test removes it
    // itself.
    MenuStateHooks().TableSelectionKind = nullptr;
}

TEST_F(FormatCommands, SplittingASelectedMergedCellOfALaidOutTable) {
    // The selection is taken away inside the split, while the pages still hold
    // the boxes of the cells the split replaced: nothing may paint from them.
    const std::string Row = "\\trowd\\cellx3000\\cellx6000\\cellx9000\\intbl a\\cell b\\cell c\\cell\\row";
    Open("text\\par" + Row + Row + "\\pard after\\par");
    // The table must be laid out before the edit, since the case depends on pages that hold boxes
    // for the old cells.
    Doc->PaginateAll();
    Select(1, 0, 2, 1);   // a and b
    ASSERT_TRUE(Enabled(16110));
    Run(16110);
    // The merged cell (two paragraphs) stays selected, as the window shows it.
    ASSERT_EQ(Doc->Selection->RangeCount(), 1);
    EXPECT_EQ(Doc->Selection->GetRange(0)->End.Par, 2) << "the selection is the merged cell, not its row";
    // The merge has changed the table, so the pages are built again; the split then starts from
    // boxes that belong to the merged cell.
    Doc->ViewSize = TSize{900, 700};
    Doc->PaginateAll();
    FormatCommandServices().RunSplitCellsDialog = [](int32_t& Columns, int32_t& Rows) {
        Columns = 3;
        Rows = 2;
        return true;
    };
    ASSERT_TRUE(Enabled(16111));
    const std::string Merged = Rtf();
    Run(16111);
    const auto Rows = TableRowParsOf(*Doc, 1);
    // The merged cell becomes two rows of pieces, and the untouched second row of the table makes
    // the third.
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0].Cells.size(), 4u) << "three pieces and c";
    EXPECT_EQ(Rows[1].Cells.size(), 4u) << "the second row of pieces and c's continuation";
    // One Undo must bring back the merged table, even though the split changed both cells and
    // rows.
    Doc->Undo(true);
    EXPECT_EQ(Rtf(), Merged);
}

TEST_F(FormatCommands, InsertTableAndSplitCells) {
    Open("text\\par");
    EXPECT_FALSE(Enabled(15900));
    EXPECT_EQ(Reason(), drNotAvailableYet) << "without the dialog";
    int32_t Shown = 0;
    FormatCommandServices().RunInsertTableDialog = [&Shown](TFormatCommandServices::TInsertTableRequest& R) {
        ++Shown;
        R.Columns = 3;
        R.Rows = 2;
        return true;
    };
    ASSERT_TRUE(Enabled(15900));
    RunAndUndo(15900);
    // The chosen number of columns is stored in the options, where the next use of the dialog can
    // start from it.
    EXPECT_EQ(Options.Internal.InsTableCols, 3);
    EXPECT_TRUE(Doc->IsTablePar(Doc->Caret.Par));
    // The caret has moved into the new table, so a second table is refused with 13.
    EXPECT_FALSE(Enabled(15900));
    EXPECT_EQ(Reason(), 13) << "the caret is in a table";

    int32_t AskedColumns = 0;
    FormatCommandServices().RunSplitCellsDialog = [&AskedColumns](int32_t& Columns, int32_t& Rows) {
        AskedColumns = Columns;
        Columns = 1;
        Rows = 1;
        return true;
    };
    // The stored value must reach the dialog as its starting number, which AskedColumns records
    // before the answer overwrites it.
    Options.Internal.SplitCellsCols = 4;
    ASSERT_TRUE(Enabled(16111));
    const std::string Before = Rtf();
    Run(16111);
    EXPECT_EQ(AskedColumns, 4);
    EXPECT_EQ(Rtf(), Before) << "1 x 1 makes no edit";
    // The answer of 1 column is not stored as it is: 2 is kept in its place.
    EXPECT_EQ(Options.Internal.SplitCellsCols, 2) << "and remembers two columns";
}

TEST_F(FormatCommands, CellAlignmentAndTablePropertiesWorkOnTheTable) {
    const std::string Row = "\\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row";
    Open("text\\par" + Row + Row + "\\pard after\\par");
    EXPECT_FALSE(Enabled(16124));
    EXPECT_EQ(Reason(), 86) << "outside a table";
    // Paragraph 0 is the text, 1 is a, 2 is b and 3 the row end; the second row follows from 4.
    Caret(2, 0);   // "b" of the first row
    ASSERT_TRUE(Enabled(16124));   // centre, centre
    RunAndUndo(16124);
    // The command sets two things of different owners: the vertical alignment belongs to the cell,
    // the horizontal one to the paragraphs in it.
    EXPECT_EQ(Doc->GetTableRow(2)->Cells[1].Format.VerticalAlign, 1);
    EXPECT_EQ(Doc->GetTableRow(2)->Cells[0].Format.VerticalAlign, 0) << "only the caret's cell";
    EXPECT_EQ(ParAttr(2, paAlignment), 1);
    // The menu's hook reports both alignments of the caret's cell, here centre and centre.
    EXPECT_EQ(MenuStateHooks().CellAlignment(), (std::pair<int32_t, int32_t>(1, 1)));
    Caret(3, 0);   // a row end
    EXPECT_FALSE(Enabled(16120));
    EXPECT_EQ(Reason(), 8);

    Caret(1, 0);
    EXPECT_FALSE(Enabled(16000));
    EXPECT_EQ(Reason(), drNotAvailableYet) << "without the dialog";
    TDoc* Asked = nullptr;
    FormatCommandServices().RunTablePropertiesDialog = [&Asked](TDoc& D) {
        Asked = &D;
        return false;
    };
    ASSERT_TRUE(Enabled(16000));
    Run(16000);
    EXPECT_EQ(Asked, Doc.get());
    MenuStateHooks().CellAlignment = nullptr;
}

TEST_F(FormatCommands, TableCellCommandsMergeSplitInsertDeleteAndConvert) {
    const std::string Row = "\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl a\\cell b\\cell c\\cell\\row";
    // Each part starts again from two equal rows of three cells. Paragraph 0 is the text, 1 to 3
    // are the cells and 4 is the first row's end.
    auto Fresh = [&] { Open("text\\par" + Row + Row + "\\pard after\\par"); };
    Fresh();
    // Merge: only a block of several cells.
    Caret(1, 0);
    EXPECT_FALSE(Enabled(16110));
    EXPECT_EQ(Reason(), 49);
    // The selection runs to offset 2 of paragraph 2, past b's end mark, so it consists of the two
    // whole cells a and b.
    Select(1, 0, 2, 2);
    ASSERT_TRUE(Enabled(16110));
    RunAndUndo(16110);
    // Saved as RTF and read again, the merged table is the same.
    {
        // A merge can look right in memory and still be written wrongly, so the RTF is read into a
        // second document and both tables are compared cell by cell.
        auto Again = MakeEditableDoc();
        ASSERT_TRUE(OpenRtfText(*Again, Rtf()));
        EXPECT_EQ(test::AllTablesDump(*Again), test::AllTablesDump(*Doc));
        EXPECT_EQ(test::TableInvariantProblems(*Again), "");
    }
    Fresh();
    // Split cells runs the edit with the dialog's values and remembers them.
    FormatCommandServices().RunSplitCellsDialog = [](int32_t& Columns, int32_t& Rows) {
        Columns = 2;
        Rows = 1;
        return true;
    };
    Caret(1, 0);
    ASSERT_TRUE(Enabled(16111));
    const std::string Unsplit = Rtf();
    Run(16111);   // the split and its chained even row heights
    // One of the three cells is split in two, which gives four.
    EXPECT_EQ(Doc->GetTableRow(1)->Cells.size(), 4u);
    EXPECT_EQ(Options.Internal.SplitCellsCols, 2);
    // UndoAll is used here because the only concern is that the original table comes back; the
    // number of steps is checked in a test of its own.
    Doc->UndoAll();
    EXPECT_EQ(Rtf(), Unsplit);
    Fresh();
    // Delete cells: a whole row goes without the dialog; a cell asks.
    int32_t Asked = 0;
    // The counter tells whether the dialog was shown, which separates the two ways of deleting.
    FormatCommandServices().RunDelCellsDialog = [&Asked](bool& Left) {
        ++Asked;
        Left = true;
        return true;
    };
    // Paragraphs 1 to 4 include the row end, so the whole row is selected and there is no question
    // of which way to shift.
    Select(1, 0, 4, 1);
    ASSERT_TRUE(Enabled(16150));
    RunAndUndo(16150);
    EXPECT_EQ(Asked, 0);
    Fresh();
    Caret(2, 0);
    RunAndUndo(16150);
    // Exactly one question, although RunAndUndo also goes through Undo and Redo: redoing replays
    // the edit without the dialog.
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(Options.Internal.DelCellsShiftLeft);
    Fresh();
    // Insert cells shifting down, as remembered.
    FormatCommandServices().RunInsCellsDialog = [](bool& Down) {
        Down = true;
        return true;
    };
    Caret(2, 0);
    ASSERT_TRUE(Enabled(15930));
    RunAndUndo(15930);
    EXPECT_TRUE(Options.Internal.InsCellsShiftDown);
    Fresh();
    // Columns left and right.
    Caret(2, 0);
    RunAndUndo(15920);
    Fresh();
    Caret(2, 0);
    RunAndUndo(15921);
    Fresh();
    Caret(2, 0);
    // Table to text stores the separator.
    FormatCommandServices().RunTableToTextDialog = [](uint8_t& Separator) {
        // 44 is the character code of the comma.
        Separator = 44;
        return true;
    };
    ASSERT_TRUE(Enabled(16160));
    RunAndUndo(16160);
    EXPECT_EQ(Options.Internal.TableToText_CellSep, 44);
    EXPECT_FALSE(Doc->IsTablePar(1));
}

TEST_F(FormatCommands, InsertTableConvertsTheSelectedTextAndRefusesMultipleSelections) {
    Open("a,b,c\\par d,e,f\\par after\\par");
    FormatCommandServices().RunInsertTableDialog = [](TFormatCommandServices::TInsertTableRequest& R) {
        // With text selected, the command offers to convert it, and the dialog is told so through
        // this flag.
        EXPECT_TRUE(R.Convert);
        R.Columns = 3;
        R.Rows = 2;
        R.Separator = 44;
        return true;
    };
    // Each of the two paragraphs is five characters long, "a,b,c" and "d,e,f". Split at the commas
    // they fill the 2 rows and 3 columns given above.
    Select(0, 0, 1, 5);
    ASSERT_TRUE(Enabled(15900));
    RunAndUndo(15900);
    EXPECT_TRUE(Doc->IsTablePar(0));
    EXPECT_EQ(Doc->GetTableRow(0)->Cells.size(), 3u);
    Open("a,b,c\\par d,e,f\\par after\\par");
    // Two fragments: refused with the message, nothing changes.
    TDocRange A, B;
    RangeFromOffsets(0, 0, 0, 1, A);
    RangeFromOffsets(1, 0, 1, 1, B);
    // The helper Select makes a single range only, so the two fragments are put into the selection
    // directly; SelectionChanged must follow for the document to take notice.
    Doc->Selection->SetRangeCount(0);
    Doc->Selection->InsertRange(0, A);
    Doc->Selection->InsertRange(1, B);
    Doc->SelectionChanged();
    TMessageBoxScript Answers{TMessageBoxAnswer(mrOk)};
    const std::string Before = Rtf();
    Run(15900);
    ASSERT_EQ(Answers.Questions.size(), 1u);
    EXPECT_NE(Answers.Questions[0].Text.find("non-contiguous fragments"), std::string::npos);
    EXPECT_EQ(Rtf(), Before);
}

TEST_F(FormatCommands, RepeatAsHeaderRowFromTheFirstRowOnly) {
    const std::string Row = "\\trowd\\cellx2000\\intbl x\\cell\\row";
    Open(Row + Row + Row + "\\pard after\\par");
    int32_t Second = 1;   // the first paragraph of the second row
    while (Second < Doc->ParCount() && Doc->GetTableRow(Second) == Doc->GetTableRow(0)) ++Second;
    // The loop also ends at the end of the document; this makes sure that it stopped at another
    // row.
    ASSERT_LT(Second, Doc->ParCount());
    Caret(Second, 0);   // the second row alone
    EXPECT_FALSE(Enabled(cmRepeatHeaderRow));
    EXPECT_EQ(Reason(), 94);
    // The selection has to begin in the first row. Reaching one character into the second row is
    // enough to include that row.
    Select(0, 0, Second, 1);   // rows 1 and 2
    ASSERT_TRUE(Enabled(cmRepeatHeaderRow));
    RunAndUndo(cmRepeatHeaderRow);
    EXPECT_EQ(IsCommandChecked(cmRepeatHeaderRow), 1);
    // Both rows are header rows now, so the same command with the same selection takes the mark
    // off again.
    Run(cmRepeatHeaderRow);
    EXPECT_EQ(IsCommandChecked(cmRepeatHeaderRow), 0) << "again: both off";

    // Distributing rows needs more than one row, next to each other.
    Caret(Second, 0);
    EXPECT_TRUE(Enabled(16155)) << "without a selection: the table has three rows";
    // Here the selection lies in a single row, which leaves nothing to even out; with the bare
    // caret the whole table counted.
    Select(Second, 0, Second, 1);
    EXPECT_FALSE(Enabled(16155));
    EXPECT_EQ(Reason(), 52);
}

// Right edges of a row's cells, the row's left edge first.
std::vector<int32_t> FcRowEdges(const TTableRow* Row) {
    std::vector<int32_t> Out;
    // A missing row gives an empty list, so a comparison fails with a readable message instead of
    // a crash.
    if (!Row) return Out;
    Out.push_back(Row->LeftEdge);
    for (const TTableCell& C : Row->Cells) Out.push_back(C.RightEdge);
    return Out;
}

TEST_F(FormatCommands, DistributeColumnsEvenlyKeepsTheTableWidthAndUndoes) {
    const std::string Row = "\\trowd\\cellx1000\\cellx1500\\cellx4000\\intbl a\\cell b\\cell c\\cell\\row";
    Open(Row + Row + "\\pard after\\par");
    // Cells a, b and c are paragraphs 0 to 2, so the row ends are 3 and 7; both are used below to
    // look up the rows.
    ASSERT_TRUE(Doc->IsRowEnd(3));
    Caret(0, 0);
    ASSERT_TRUE(Enabled(16156)) << int(Reason());
    RunAndUndo(16156);   // one step; Undo gives the exact RTF back, Redo the even one
    // A third of 4000 is 1333.33. Rounding the edges and not the widths gives 1333 and 2667, so
    // the columns are 1333, 1334 and 1333 wide and the table still ends at exactly 4000.
    const std::vector<int32_t> Even{0, 1333, 2667, 4000};
    EXPECT_EQ(FcRowEdges(Doc->GetTableRow(3)), Even);
    EXPECT_EQ(FcRowEdges(Doc->GetTableRow(7)), Even);

    // A selected row is evened alone.
    Doc->Undo(true);
    Select(0, 0, 2, Doc->ParLength(2));
    ASSERT_TRUE(Enabled(16156)) << int(Reason());
    Run(16156);
    EXPECT_EQ(FcRowEdges(Doc->GetTableRow(3)), Even);
    // The second row was not selected and keeps its uneven edges.
    EXPECT_EQ(FcRowEdges(Doc->GetTableRow(7)), (std::vector<int32_t>{0, 1000, 1500, 4000}));
}

// Split cells evens the rows of its pieces, in the split's own undo step: with
// cells of two rows split, both rows get one height and the row below keeps its own.
TEST_F(FormatCommands, SplitCellsEvensTheRowsOfItsPieces) {
    // The first cell has four paragraphs and the others one each, so the first two rows differ in
    // height until they are evened.
    Open("\\trowd\\cellx2000\\cellx4000\\intbl one\\par two\\par three\\par four\\cell b\\cell\\row"
         "\\trowd\\cellx2000\\cellx4000\\intbl c\\cell d\\cell\\row"
         "\\trowd\\cellx2000\\cellx4000\\intbl e\\cell f\\cell\\row\\pard after\\par");
    // Paragraphs: 0-3 the first cell, 4 "b", 5 row end; 6 "c", 7 "d", 8 row end; ...
    ASSERT_TRUE(Doc->IsRowEnd(5));
    ASSERT_TRUE(Doc->IsRowEnd(8));
    FormatCommandServices().RunSplitCellsDialog = [](int32_t& Columns, int32_t& Rows) {
        Columns = 2;
        Rows = 1;
        return true;
    };
    // Two separate ranges, the first cell of row one and the first cell of row two, are entered
    // directly because Select makes only one.
    Doc->Selection->SetRangeCount(0);
    TDocRange First, Second;
    RangeFromOffsets(0, 0, 3, Doc->ParLength(3), First);
    RangeFromOffsets(6, 0, 6, Doc->ParLength(6), Second);
    Doc->Selection->InsertRange(0, First);
    Doc->Selection->InsertRange(1, Second);
    MakePos(0, 0, Doc->Caret);
    Doc->SelectionChanged();
    ASSERT_TRUE(Enabled(16111)) << int(Reason());
    const std::string Before = Rtf();
    const size_t Steps = Doc->UndoList.size();
    Run(16111);
    // The split and the evening of the heights must show up as a single step.
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
    TDocRange Table;
    const std::vector<TTableRowPars> Rows = TableRowParsOf(*Doc, 0, &Table);
    ASSERT_EQ(Rows.size(), 3u);
    // Two pieces in place of the first cell, plus the cell beside it, make three.
    EXPECT_EQ(Rows[0].Row->Cells.size(), 3u);
    EXPECT_EQ(Rows[1].Row->Cells.size(), 3u);
    // Zero means that no height is set. The evened rows carry an explicit height, equal in both,
    // which is how the evening shows in the format.
    EXPECT_GT(Rows[0].Row->Format.Height, 0);
    EXPECT_EQ(Rows[1].Row->Format.Height, Rows[0].Row->Format.Height);
    EXPECT_EQ(Rows[2].Row->Format.Height, 0) << "no piece in the third row";
    Doc->Undo(true);
    EXPECT_EQ(Rtf(), Before);
}

TEST_F(FormatCommands, DistributeColumnsEvenlyRefusesWithItsReasons) {
    struct TCase {
        const char* Name;
        std::string Body;
        bool SelectText;   // the text of the first cell, else the caret there
        uint8_t Reason;
    };
    const std::string Plain = "\\trowd\\cellx1000\\cellx3000\\intbl a\\cell b\\cell\\row";
    // In RTF, \clvmgf starts a vertical merge and \clvmrg continues it. The merges here join a row
    // of two cells to one of three, and then a row ending at 3000 to one ending at 3500. Rows of a
    // single cell have no columns to distribute.
    const TCase Cases[] = {
        {"text inside one cell", Plain + Plain, true, 54},
        {"a merge through rows of different cell counts",
         "\\trowd\\clvmgf\\cellx1000\\cellx3000\\intbl a\\cell b\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\cellx2000\\cellx3000\\intbl \\cell c\\cell d\\cell\\row",
         false, 55},
        {"a merge through rows of different edges",
         "\\trowd\\clvmgf\\cellx1000\\cellx3000\\intbl a\\cell b\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\cellx3500\\intbl \\cell c\\cell\\row",
         false, 56},
        {"rows of one cell each", "\\trowd\\cellx3000\\intbl a\\cell\\row\\trowd\\cellx3000\\intbl b\\cell\\row", false, 57},
    };
    for (const TCase& C : Cases) {
        Open(C.Body + "\\pard after\\par");
        // Selected text refuses where the bare caret at the same place would not, because the
        // caret stands for the whole table.
        if (C.SelectText) Select(0, 0, 0, 1);
        else Caret(0, 0);
        EXPECT_FALSE(Enabled(16156)) << C.Name;
        EXPECT_EQ(Reason(), C.Reason) << C.Name;
    }
    // The same merge with equal rows may be evened.
    Open("\\trowd\\clvmgf\\cellx1000\\cellx3000\\intbl a\\cell b\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\cellx3000\\intbl \\cell c\\cell\\row\\pard after\\par");
    Caret(0, 0);
    // This is the counterpart to the refusals: a merge alone is no obstacle as long as the joined
    // rows have the same cells and edges.
    EXPECT_TRUE(Enabled(16156)) << int(Reason());
}

// ---------------------------------------------------------------------------
// Sections and tools

TEST_F(FormatCommands, SectionBreakCommandsNeedABreakAtTheCaret) {
    // \sect ends the first paragraph with a section break; the second paragraph, in the last
    // section, has no break after it.
    Open("one\\sect two\\par");
    Caret(1, 0);
    EXPECT_FALSE(Enabled(15651));
    EXPECT_EQ(Reason(), 90);
    Caret(0, 0);
    ASSERT_TRUE(Enabled(15650));
    RunAndUndo(15650);
    // This runs on the result of the command before, whose edit RunAndUndo has left in place.
    RunAndUndo(15641);
}

// The Sections pane's commands act on the section the pane highlights; here a
// stand-in holds that section. Three sections: one column, two, three.
TEST_F(FormatCommands, SectionPaneCommandsActOnTheHighlightedSection) {
    // The service reads this variable by reference, so assigning it is the same as highlighting
    // another section in the pane.
    TSection* Highlighted = nullptr;
    FormatCommandServices().HighlightedSection = [&](TDoc&) { return Highlighted; };
    // Section 0 has paragraphs 0 and 1, section 1 has paragraph 2 and section 2 has paragraph 3.
    // The column counts 1, 2 and 3 show later whose settings survived.
    const std::string Three = "\\sectd one\\par uno\\sect\\sectd\\cols2 two\\sect\\sectd\\cols3 three\\par";
    Open(Three);
    ASSERT_EQ(Doc->Sections.size(), 3u);
    // Sections are looked up each time, because merging and deleting change the list and each Open
    // replaces it.
    auto Section = [&](size_t I) { return Doc->Sections[I].get(); };
    // The words left, in order.
    auto Text = [&] {
        std::string All;
        for (const char* Word : {"one", "uno", "two", "three"})
            if (DocText(*Doc).find(Word) != std::string::npos) All += std::string(Word) + "|";
        return All;
    };

    // Nothing highlighted: every one refuses with 66.
    for (int32_t Id : {15660, 15661, 15662, 15663, 15664, 15675}) {
        EXPECT_FALSE(Enabled(Id)) << Id;
        EXPECT_EQ(Reason(), 66) << Id;
    }
    // Merging towards a side that has no section.
    Highlighted = Section(0);
    EXPECT_FALSE(Enabled(15662));
    // Reason 67 means no section before and 68 no section after; the first section can still merge
    // forwards and the last one backwards.
    EXPECT_EQ(Reason(), 67);
    EXPECT_TRUE(Enabled(15663));
    Highlighted = Section(2);
    EXPECT_FALSE(Enabled(15663));
    EXPECT_EQ(Reason(), 68);

    // Go to and select.
    Caret(0, 1);
    Highlighted = Section(0);
    // The caret stands at offset 1 inside section 0. Command 15660 only moves a caret that is
    // outside the highlighted section, while 15675 moves it in either case.
    Run(15660);
    EXPECT_EQ(Doc->Caret.Par, 0);
    EXPECT_EQ(Doc->Caret.Offset, 1) << "a caret inside the section stays";
    Run(15675);
    EXPECT_EQ(Doc->Caret.Offset, 0) << "15675 always goes to the section's start";
    Highlighted = Section(1);
    Run(15660);
    EXPECT_EQ(Doc->Caret.Par, Section(1)->FirstPar);
    Run(15661);
    ASSERT_TRUE(Doc->HasSelection());
    TDocRange Sel;
    Doc->Selection->GetExtent(Sel);
    EXPECT_EQ(Sel.Start.Par, Section(1)->FirstPar);
    EXPECT_EQ(Sel.End.Par, Section(1)->LastPar);

    // Merging with the previous section keeps the previous one's columns.
    Caret(0, 0);
    Highlighted = Section(1);
    RunAndUndo(15662);
    ASSERT_EQ(Doc->Sections.size(), 2u);
    // One column is the first section's setting; the merged section had two, which are given up.
    EXPECT_EQ(Doc->Sections[0]->SectFormat.ColumnCount, 1);

    // Deleting a middle section takes its text and break.
    Open(Three);
    // The section must be highlighted anew, since the one set before belonged to the document that
    // Open has replaced.
    Highlighted = Section(1);
    RunAndUndo(15664);
    ASSERT_EQ(Doc->Sections.size(), 2u);
    EXPECT_EQ(Text(), "one|uno|three|");

    // Deleting the last section keeps the previous section's settings.
    // Two steps chained into one: one Undo takes both back.
    Open(Three);
    Highlighted = Section(2);
    const std::string Before = Rtf();
    // Undo and Redo are checked by hand here and the number of steps is not, since the deletion is
    // made of two chained ones.
    Run(15664);
    const std::string After = Rtf();
    Doc->Undo(true);
    EXPECT_EQ(Rtf(), Before);
    Doc->Redo();
    EXPECT_EQ(Rtf(), After);
    ASSERT_EQ(Doc->Sections.size(), 2u);
    EXPECT_EQ(Text(), "one|uno|two|");
    // The last section now has the two columns of "two", not the three of the deleted section.
    EXPECT_EQ(Doc->Sections[1]->SectFormat.ColumnCount, 2);
    // The chained steps appear under the name of the text deletion.
    EXPECT_STREQ(OperationName(Doc->NewestOperation()->NameIndex), "delete text");

    // One section left: nothing to merge with or to delete into.
    Open("\\sectd only\\par");
    Highlighted = Section(0);
    EXPECT_FALSE(Enabled(15664));
    EXPECT_EQ(Reason(), 65);
    // Selecting the only section remains possible; it is just the deletion that needs a neighbour.
    EXPECT_TRUE(Enabled(15661));
}

// The commands that only open a bar's menu or palette: enabled as their menus
// are, and running one does nothing but ask the bar.
TEST_F(FormatCommands, DropDownCommandsAskTheBarAndEditNothing) {
    std::vector<int32_t> Asked;
    FormatCommandServices().DropDownCommand = [&](int32_t Id) {
        Asked.push_back(Id);
        return true;
    };
    TSection* Remembered = nullptr;
    bool Shown = false;
    FormatCommandServices().HighlightSection = [&](TDoc&, TSection* S, bool Show) {
        Remembered = S;
        Shown = Show;
    };
    // Paragraph 0 is the table cell, 1 the row end, 2 "one" with the section break and 3 "two".
    // The caret in 3 is thus outside the table and without a break, which gives both refusals.
    Open("\\trowd\\cellx3000\\intbl a\\cell\\row\\pard one\\sect\\sectd two\\par");
    Caret(3, 0);
    for (int32_t Id : {15940, 15950, 16170, 16180}) {
        EXPECT_FALSE(Enabled(Id)) << Id;
        EXPECT_EQ(Reason(), 86) << Id;
    }
    EXPECT_FALSE(Enabled(15640));
    EXPECT_EQ(Reason(), 90);
    Caret(0, 0);
    const std::string Before = Rtf();
    for (int32_t Id : {15001, 15670, 12150, 15940, 15950, 16170, 16180, 9060, 9235, 12060, 12080}) {
        EXPECT_TRUE(Enabled(Id)) << Id << " reason " << int(Reason());
        Run(Id);
    }
    // Eleven commands ran and seven reached this hook: 15001, 15670, 12150 and 16180 do not ask
    // through it. 9060, 12060 and 12080 arrive as cmStyle, cmFont and cmFontSize.
    EXPECT_EQ(Asked, (std::vector<int32_t>{15940, 15950, 16170, cmStyle, 9235, cmFont, cmFontSize}));
    Caret(2, 0);
    ASSERT_TRUE(Enabled(15640));
    Run(15640);
    EXPECT_EQ(Asked.back(), 15640);
    ASSERT_TRUE(Enabled(15643));
    // Showing a section goes through the other hook, with the section that the break in the
    // caret's paragraph ends.
    Run(15643);
    EXPECT_EQ(Remembered, Doc->Sections[0].get());
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Rtf(), Before);
    // Opening menus and showing a section must leave no undo step behind, not even one without
    // effect.
    EXPECT_TRUE(Doc->UndoList.empty());
}

TEST_F(FormatCommands, SpellAsYouTypeOffTurnsZuzedIrudOffAndOffersItBack) {
    Open("x\\par");
    // Both settings start switched on: bit 0x80 is spelling as you type, and bit 0x1000 is the one
    // that depends on it.
    Options.SpellcheckFlags2 |= 0x80;
    Options.Edit.Flags |= 0x1000;
    {
        TMessageBoxScript Script({mrYes});
        Run(825);
        EXPECT_EQ(Options.SpellcheckFlags2 & 0x80, 0);
        EXPECT_EQ(Options.Edit.Flags & 0x1000, 0);
        // Switching off leaves bit 0x2000 set, and with it the offer made when spelling is
        // switched on again.
        EXPECT_NE(Options.Edit.Flags & 0x2000, 0);
    }
    {
        TMessageBoxScript Script({mrNo});
        Run(825);
        // Spelling itself comes back whatever the answer is; the question concerns only the
        // setting that went off along with it.
        EXPECT_NE(Options.SpellcheckFlags2 & 0x80, 0);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_NE(Script.Questions[0].Text.find("now enabled"), std::string::npos);
        EXPECT_NE(Options.Edit.Flags & 0x2000, 0) << "No: offered again next time";
    }
}

TEST_F(FormatCommands, LanguageItemsFormatTheSelectionOrTheWordAtTheCaret) {
    // Choosing a language writes to both histories, and this fixture does not save them, so the
    // test keeps copies and puts them back at the end.
    const std::vector<int32_t> SavedHistory = LangManager().History;
    const std::vector<int32_t> SavedStored = OptionsHolder().LangHistory;
    Open("bonjour monde\\par");
    Select(0, 0, 0, 7);
    const std::string Before = Rtf();
    SetLanguageItem(1036, true);
    EXPECT_EQ(CharSlot(0, 3, csLanguage), 1036);
    ASSERT_FALSE(Doc->UndoList.empty());
    // The index of the step's name is checked, because the edit is a character format like any
    // other and would otherwise carry a general name.
    EXPECT_EQ(Doc->UndoList.back()->NameIndex, 39) << "named \"change language\"";
    EXPECT_EQ(LangManager().History.front(), 1036);
    Doc->Undo(true);
    EXPECT_EQ(Rtf(), Before);

    // "bonjour " takes 8 characters, so "monde" covers 8 to 13 and offset 10 is inside the word.
    Caret(0, 10);   // inside "monde"
    const size_t Steps = Doc->UndoList.size();
    // The second argument tells where the choice came from: true is a control, where a bare caret
    // changes only the format for typing and leaves no undo step; false is the spelling menu,
    // where the whole word is formatted.
    SetLanguageItem(1031, true);
    EXPECT_EQ(Doc->UndoList.size(), Steps) << "from a control only the typing format changes";
    SetLanguageItem(1031, false);
    EXPECT_EQ(CharSlot(0, 9, csLanguage), 1031) << "from the spelling menu the word takes it";
    EXPECT_NE(CharSlot(0, 3, csLanguage), 1031);
    LangManager().History = SavedHistory;
    OptionsHolder().LangHistory = SavedStored;
}

TEST_F(FormatCommands, HyphenationSettingsAndTheAutomaticToggle) {
    Open("word\\par");
    EXPECT_FALSE(Enabled(870));
    EXPECT_EQ(Reason(), drNotAvailableYet);
    std::string Caption;
    int Result = 1;
    ToolsCommandServices().RunHyphenationDialog = [&](TToolsCommandServices::THyphenationSettings& H, const std::string& C) {
        Caption = C;
        H.Auto = 1;
        H.Zone = 500;
        return Result;
    };
    const std::string Before = Rtf();
    Run(870);
    EXPECT_EQ(Rtf(), Before) << "Cancel changes nothing";
    EXPECT_EQ(Caption.rfind("Hyphenation: ", 0), 0u);
    Result = 0;
    Run(870);
    EXPECT_EQ(Doc->HyphenateAuto, 1);
    EXPECT_EQ(Doc->HyphenationZone, 500);
    const size_t Steps = Doc->UndoList.size();
    // Automatic hyphenation was switched on by the accepted dialog, so the toggle switches it off,
    // as one undo step.
    Run(875);
    EXPECT_EQ(Doc->HyphenateAuto, 0);
    EXPECT_EQ(Doc->UndoList.size(), Steps + 1);
}

TEST_F(FormatCommands, EnablingZuzedIrudNeedsSpellingAsYouType) {
    // Both settings are switched off, which is the state in which enabling the second has to ask
    // about the first.
    Options.SpellcheckFlags2 &= uint16_t(~0x80);
    Options.Edit.Flags &= ~0x1000;
    {
        TMessageBoxScript Script({mrNo});
        // The return value is the state the box should show afterwards, not whether the call
        // worked.
        EXPECT_FALSE(ZuzedIrudEnableClicked(true)) << "No leaves the box unchecked";
        EXPECT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Options.Edit.Flags & 0x1000, 0);
        EXPECT_EQ(Options.SpellcheckFlags2 & 0x80, 0);
    }
    TMessageBoxScript Script({mrYes});
    // Yes switches on both settings, since the one cannot be on without the other.
    EXPECT_TRUE(ZuzedIrudEnableClicked(true));
    EXPECT_NE(Options.Edit.Flags & 0x1000, 0);
    EXPECT_NE(Options.SpellcheckFlags2 & 0x80, 0);
    EXPECT_FALSE(ZuzedIrudEnableClicked(false));
    EXPECT_EQ(Options.Edit.Flags & 0x1000, 0);
}

TEST_F(FormatCommands, FactorySettingsQueueTheSameSettingsFile) {
    // The command line and the pending program are global to the process, so they are saved here
    // and restored at the end for the tests that follow.
    const std::vector<std::string> SavedArgs = CommandLineArgs;
    const std::string SavedProgram = PendingProgram;
    const std::vector<std::string> SavedProgramArgs = PendingProgramArgs;
    InitConstants({"-ssi", "-sfn", "my settings.ini"});
    Open("x\\par");
    ToolsCommandServices().RunFactorySettingsDialog = [] { return true; };
    // The main window's answer is read by reference: the first run is refused, the second
    // accepted.
    bool Accept = false;
    ToolsCommandServices().CloseMainWindow = [&Accept] { return Accept; };
    PendingProgram.clear();
    Run(647);
    // The restart may be queued only after the window has agreed to close; otherwise a user who
    // cancels would still get a second program.
    EXPECT_TRUE(PendingProgram.empty()) << "a refused close starts nothing";
    Accept = true;
    Run(647);
    EXPECT_EQ(PendingProgram, ProgramFileName);
    ASSERT_EQ(PendingProgramArgs.size(), 4u);
    // The new switch goes in front and the three original arguments follow in their order, so the
    // restarted program works with the same settings file.
    EXPECT_EQ(PendingProgramArgs[0], "-dls");
    EXPECT_EQ(PendingProgramArgs[1], "-ssi");
    EXPECT_EQ(PendingProgramArgs[2], "-sfn");
    // Only the file's name is looked for, which leaves room for a folder in front of it.
    EXPECT_NE(PendingProgramArgs[3].find("my settings.ini"), std::string::npos);
    PendingProgram = SavedProgram;
    PendingProgramArgs = SavedProgramArgs;
    InitConstants(SavedArgs);
}

} // namespace QV_FILE_NS
} // namespace qv::test
