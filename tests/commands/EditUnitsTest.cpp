// The editing group's units through the command manager on real documents:
// selecting, undo, paragraph and case commands, finding, inserting dates and
// page fields, notes, locked selections, browsing, bookmarks and hyperlinks.
// Every command that edits is one undo step that gives the bytes back.
#include "commands/CheckedState.h"
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"

#include "document/Fields.h"
#include "foundation/Constants.h"
#include "foundation/DateFormats.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace QV_FILE_NS {

// Unlike a bare head, this one has a style sheet: \s1 is "heading 1", which the heading test needs
// for its paragraphs. The group is left open for Open to close.
const char* const UnitsRtfHead =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}\\f0 ";

// Each test opens a document from an RTF body, runs commands by number and reads back text, caret,
// selection or fields. Options, services, the browse object and the date settings are shared by
// the process, so SetUp saves them and TearDown restores them. RunAndUndo is the common check for
// editing commands: it proves that one Undo restores the state and then redoes the edit, so a
// caller goes on with the edited document.
class EditUnits : public TCommandFixture {
protected:
    std::unique_ptr<TDoc> Doc;
    TOptions SavedOptions;
    TEditUnitServices SavedServices;
    uint8_t SavedBrowse = 0;
    std::function<int32_t(const std::string&)> SavedSetting;
    uint8_t SavedCase = 0;
    bool SavedAsFields = false;

    void SetUp() override {
        TCommandFixture::SetUp();
        SavedOptions = Options;
        SavedServices = EditUnitServices();
        SavedBrowse = BrowseObject();
        SavedSetting = CheckedStateHooks().Setting;
        SavedCase = DateTimeFormatInfo().CaseFormat;
        SavedAsFields = DateTimeFormatInfo().UpdateFields;
        // Emptied after being saved, so a window or dialog is there only when the test provides
        // it.
        EditUnitServices() = TEditUnitServices{};
        InstallEditCommands();
    }
    void TearDown() override {
        // Deactivated first, then destroyed, so that the shared pointer does not outlive the
        // document.
        SetActiveDoc(nullptr);
        Doc.reset();
        Options = SavedOptions;
        EditUnitServices() = SavedServices;
        BrowseObject() = SavedBrowse;
        CheckedStateHooks().Setting = SavedSetting;
        DateTimeFormatInfo().CaseFormat = SavedCase;
        DateTimeFormatInfo().UpdateFields = SavedAsFields;
        SetClipboardChangedHandler(nullptr);
        TCommandFixture::TearDown();
    }
    // A document read from an RTF body that keeps an undo history.
    void Open(const std::string& Body) {
        // The assignment below destroys the previous document, which is why it stops being the
        // active one first; tests may call Open more than once.
        SetActiveDoc(nullptr);
        Doc = ReadRtfText(std::string(UnitsRtfHead) + Body + "\\par}");
        ASSERT_TRUE(Doc);
        Doc->SetSwitch(dsHeadless, false);
        // Fills the lists of fields and bookmarks that the tests read. After an edit a test calls
        // this again before it looks at them.
        Doc->RebuildFieldIndex();
        SetActiveDoc(Doc.get());
    }
    void Run(int32_t Id) { CommandManager().ExecuteCommand(Id); }
    bool Enabled(int32_t Id) { return CommandManager().IsEnabled(Id); }
    uint8_t Reason() { return CommandManager().Reason(); }
    std::string Selected() {
        // Without a selection the answer is an empty string; with several ranges the first one
        // counts.
        if (!Doc->HasSelection()) return "";
        return Doc->GetRangeText(*Doc->Selection->GetRange(0));
    }
    // Runs a command that must edit: one undo step gives the RTF and the whole
    // document back byte for byte.
    void RunAndUndo(int32_t Id) {
        const std::string Rtf = WriteToMemory(*Doc), Dump = DumpDoc(*Doc);
        const int32_t Steps = Doc->UndoIndex;
        ASSERT_TRUE(Enabled(Id)) << Id << " reason " << int(Reason());
        Run(Id);
        // The index may grow by more than one, since a command can chain steps. What matters is
        // that the single Undo below brings it back to Steps.
        ASSERT_GT(Doc->UndoIndex, Steps) << "command " << Id << " recorded nothing";
        // Without this check a command that recorded a step but changed nothing would pass the
        // undo comparison.
        ASSERT_NE(DumpDoc(*Doc), Dump) << "command " << Id << " changed nothing";
        Run(3840);
        EXPECT_EQ(Doc->UndoIndex, Steps) << "command " << Id << " is one undo step (chained steps together)";
        EXPECT_EQ(WriteToMemory(*Doc), Rtf) << "undo of " << Id;
        EXPECT_EQ(DumpDoc(*Doc), Dump) << "undo of " << Id;
        // Redo leaves the edit in place for the caller's own checks. A caller that needs the
        // original text again runs 3840 itself.
        Run(3860);
    }
};

// ---------------------------------------------------------------------------
// Selection

TEST_F(EditUnits, SelectCurrentWordAtTheParagraphEndTakesTheLastWord) {
    Open("alpha beta\\par gamma");
    // Offset 10 is behind the last letter of "alpha beta", so no word lies to the right of the
    // caret; "beta" at 6 to 10 has to be found to the left.
    MakePos(0, 10, Doc->Caret);
    Run(3760);
    EXPECT_EQ(Selected(), "beta");
    EXPECT_EQ(Doc->Caret.Offset, 6) << "the caret goes to the selection's start";
    MakePos(1, 2, Doc->Caret);
    Doc->ClearSelection(0);
    Run(3800);
    EXPECT_EQ(Selected(), "gamma");
    Run(3740);
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, 0);
    EXPECT_EQ(Doc->Selection->GetRange(0)->End.Par, 1);
}

TEST_F(EditUnits, SelectCurrentPageNeedsThePrintLayout) {
    Open("one\\par two");
    Doc->ViewMode = 1;
    EXPECT_FALSE(Enabled(3805));
    EXPECT_EQ(Reason(), 3);
    EXPECT_NE(CommandManager().GetDisableReasonText().find("Print Layout"), std::string::npos);
    EXPECT_TRUE(Enabled(3810)) << "the section has no view rule";
    // The document has a single section, so selecting it covers both paragraphs.
    Run(3810);
    ASSERT_TRUE(Doc->HasSelection());
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, 0);
    EXPECT_EQ(Doc->Selection->GetRange(0)->End.Par, 1);
}

// ---------------------------------------------------------------------------
// Undo and redo

TEST_F(EditUnits, UndoAndRedoFollowTheUndoList) {
    Open("abc");
    const std::string Original = DocText(*Doc);
    EXPECT_FALSE(Enabled(3840));
    EXPECT_EQ(Reason(), 5);
    EXPECT_FALSE(Enabled(3860));
    EXPECT_EQ(Reason(), 6);
    MakePos(0, 1, Doc->Caret);
    Run(3004);
    EXPECT_TRUE(Enabled(3840));
    // A new edit leaves nothing to redo; redo becomes possible after the Undo below.
    EXPECT_FALSE(Enabled(3860));
    Run(3840);
    EXPECT_EQ(DocText(*Doc), Original);
    EXPECT_TRUE(Enabled(3860)) << "after an undo, redo is possible";
    EXPECT_FALSE(Enabled(3840));
    Run(3860);
    EXPECT_EQ(Doc->CharAt(0, 1), char16_t(169));
    Run(3004);
    // Two insertions stand at this point, the redone one and a new one, and this single command
    // takes both back.
    Run(3880);
    EXPECT_EQ(DocText(*Doc), Original);
    Run(3900);
    EXPECT_EQ(Doc->UndoIndex, 1);
}

// ---------------------------------------------------------------------------
// Paragraph and case commands

TEST_F(EditUnits, JoinParagraphsRefusesOneParagraphAndTwoCells) {
    // This gives paragraph 0 "first", 1 "second", 2 and 3 the cells "a" and "b", and 4 "after".
    Open("first\\par second\\par \\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row after");
    EXPECT_FALSE(Enabled(3920));
    EXPECT_EQ(Reason(), 7);
    Doc->SelectRange(0, 1, 0, 3, 0);
    EXPECT_FALSE(Enabled(3920));
    // Three refusals are told apart: 7 for no selection, 12 for a selection inside one paragraph
    // and 13 for one that spans two cells.
    EXPECT_EQ(Reason(), 12);
    ASSERT_TRUE(Doc->IsTablePar(2) && Doc->IsTablePar(3));
    Doc->SelectRange(2, 0, 3, 1, 0);
    EXPECT_FALSE(Enabled(3920));
    EXPECT_EQ(Reason(), 13);
    Doc->SelectRange(0, 2, 1, 3, 0);
    // The selection reaches from the middle of one paragraph into the middle of the next, so whole
    // paragraphs need not be selected for a join.
    RunAndUndo(3920);
    Run(3840);
    Doc->SelectRange(0, 2, 1, 3, 0);
    Run(3920);
    // The blank after \par in the source only ends the control word, so the one between the words
    // comes from the join: 5 + 1 + 6 = 12 characters.
    EXPECT_EQ(ParText(*Doc, 0).substr(0, 12), "first second");
}

TEST_F(EditUnits, SortAndCaseCommandsAreOneUndoStepEach) {
    Open("pear\\par apple\\par fig");
    Doc->SelectRange(0, 0, 2, 3, 0);
    RunAndUndo(3930);
    // RunAndUndo has redone the sort, so the order to be seen is apple, fig, pear.
    EXPECT_EQ(ParText(*Doc, 0).substr(0, 5), "apple");
    EXPECT_EQ(ParText(*Doc, 1).substr(0, 3), "fig");
    // Takes the sort back, so that "pear" is the first paragraph again for the case command.
    Run(3840);
    Doc->ClearSelection(0);
    EXPECT_FALSE(Enabled(3980));
    EXPECT_EQ(Reason(), 7) << "nothing selected";
    Doc->SelectRange(0, 0, 0, 4, 0);
    RunAndUndo(3980);
    // The "<" opens the end mark, so the comparison also shows that nothing follows the four
    // capitals.
    EXPECT_EQ(ParText(*Doc, 0).substr(0, 5), "PEAR<");
}

TEST_F(EditUnits, SortSaysWhyItCannotSortOverBreaksAndSortsDashes) {
    // Paragraphs sorted over a page, column or section break would carry the
    // break (and a section's settings) elsewhere: the command is refused with its
    // reason. Dashes and non-breaking hyphens are text like any other.
    const struct {
        const char* Body;
        bool Sorts;
    } Cases[] = {
        {"beta\\par zeta\\sect\\sbknone alpha", false},
        {"beta\\par ze\\page ta\\par alpha", false},
        {"beta\\par ze\\column ta\\par alpha", false},
        {"beta\\par ze\\endash ta\\par al\\_pha", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Body);
        Open(C.Body);
        // Covers the main story from its first paragraph to its last, end mark included, so a
        // break anywhere in the body falls inside the selection.
        Doc->SelectRange(0, 0, Doc->LastParOfStory(stMain), Doc->ParLength(Doc->LastParOfStory(stMain)), 0);
        ASSERT_EQ(Enabled(3930), C.Sorts);
        if (C.Sorts) {
            RunAndUndo(3930);
            // Just two letters are compared because a non-breaking hyphen follows them in the
            // sorted paragraph.
            EXPECT_EQ(ParText(*Doc, 0).substr(0, 2), "al");
            continue;
        }
        EXPECT_EQ(Reason(), 18);
        EXPECT_EQ(CommandManager().GetDisableReasonText(), "the selection contains page, column or section breaks");
    }
}

// ---------------------------------------------------------------------------
// Finding

TEST_F(EditUnits, FindTakesShortSelectionsAndTheWordAtTheCaret) {
    Open("a needle in the haystack " + std::string(70, 'x'));
    std::vector<std::pair<int32_t, std::string>> Shown;
    EditUnitServices().ShowFindReplace = [&Shown](int32_t Page, const WideString* Text) {
        // A null text means that nothing is proposed; it is recorded as "(none)" to keep it apart
        // from an empty string.
        Shown.emplace_back(Page, Text ? WideToAnsi(*Text) : std::string("(none)"));
    };
    // With this bit set the commands propose text from the document; the last run clears it and
    // gets no text although the caret is still in a word.
    Options.Edit.Flags |= 0x8;
    Doc->SelectRange(0, 2, 0, 8, 0);
    Run(3640);
    // The 25 characters before the x's end at offset 25, so 25 to 95 selects all 70 of them.
    Doc->SelectRange(0, 25, 0, 95, 0);
    Run(3641);
    Doc->ClearSelection(0);
    // "haystack" fills offsets 16 to 23, so 18 is inside it and the whole word is taken.
    MakePos(0, 18, Doc->Caret);
    Run(3640);
    Options.Edit.Flags &= ~0x8;
    Run(3640);
    const std::vector<std::pair<int32_t, std::string>> Want = {
        {0, "needle"}, {1, "(none)"}, {0, "haystack"}, {0, "(none)"}};
    EXPECT_EQ(Shown, Want) << "70 characters are not taken as find text";
}

TEST_F(EditUnits, FindCommandsWaitForTheFindWindowAndWholeWordsExcludesWildcards) {
    Open("text");
    EXPECT_FALSE(Enabled(3640));
    EXPECT_EQ(Reason(), drNotAvailableYet);
    EditUnitServices().ShowFindReplace = [](int32_t, const WideString*) {};
    int32_t Wildcards = 1;
    // The variable is captured by reference, so setting it to 0 further down changes the answer
    // without a new hook.
    CheckedStateHooks().Setting = [&Wildcards](const std::string& Name) {
        return Name == "FindWildcards" ? Wildcards : 0;
    };
    EXPECT_FALSE(Enabled(3670));
    EXPECT_EQ(Reason(), 0);
    Wildcards = 0;
    EXPECT_TRUE(Enabled(3670));
}

// "Use instead of the Find/Replace dialog" switches the pane bit; "Open the
// Find/Replace dialog" opens the window on its current tab with the bit off for
// that call only.
TEST_F(EditUnits, FindPaneSwitchAndOpeningTheWindowOnce) {
    Open("text");
    const uint32_t Saved = Options.Edit.Flags;
    std::vector<std::pair<int32_t, bool>> Shown;
    EditUnitServices().ShowFindReplace = [&Shown](int32_t Page, const WideString*) {
        // The bit is read while the window is being opened, because it is off just during that
        // call and back on when the command returns.
        Shown.emplace_back(Page, (Options.Edit.Flags & 0x200000) != 0);
    };
    Options.Edit.Flags |= 0x200000;
    Run(3675);
    // The same command works as a switch: the first run clears the bit and the second sets it.
    EXPECT_EQ(Options.Edit.Flags & 0x200000, 0u);
    Run(3675);
    EXPECT_NE(Options.Edit.Flags & 0x200000, 0u);
    Run(3676);
    // The one entry shows that neither run of 3675 opened the window. Page -1 asks for the current
    // tab, and false is the pane bit during the call.
    const std::vector<std::pair<int32_t, bool>> Want = {{-1, false}};
    EXPECT_EQ(Shown, Want);
    EXPECT_NE(Options.Edit.Flags & 0x200000, 0u);
    Options.Edit.Flags = Saved;
}

// ---------------------------------------------------------------------------
// Inserting

TEST_F(EditUnits, InsertCurrentDateAsFieldWithLowerCaseSwitch) {
    Open("when");
    MakePos(0, 4, Doc->Caret);
    // With UpdateFields on, the command inserts a field instead of plain text, and case setting 2
    // becomes the field's "Lower" switch.
    DateTimeFormatInfo().UpdateFields = true;
    DateTimeFormatInfo().CaseFormat = 2;
    RunAndUndo(3540);
    Doc->RebuildFieldIndex();
    ASSERT_EQ(Doc->FieldOrder.size(), 1u);
    const TField& Date = *Doc->FieldOrder[0];
    EXPECT_EQ(Date.FieldType, ftDate);
    const std::string Code = WideToAnsi(Date.CodeText);
    EXPECT_EQ(Code.substr(0, 8), "DATE \\@ ");
    // The date picture between the first 8 and the last 9 characters depends on the format, so it
    // is not compared.
    EXPECT_EQ(Code.substr(Code.size() - 9), " \\* Lower") << Code;
}

TEST_F(EditUnits, FormatsAfterTheDateFormatsMakeTimeFields) {
    Open("x");
    DateTimeFormatInfo().UpdateFields = true;
    DateTimeFormatInfo().CaseFormat = 0;
    // The list of formats depends on the language at the caret, so its length is asked for and not
    // written as a number.
    const int Group = DateTimePresetGroup(Doc->LanguageAtCaret());
    const int32_t Dates = DateFormatCount(Group);
    ASSERT_LT(Dates, DateTimeFormatCount(Group));
    // Command 4260 + N inserts format N. Counting from 0, the format at Dates is the first one for
    // times and the one before it the last for dates.
    Run(4260 + Dates);
    Run(4260 + Dates - 1);
    Doc->RebuildFieldIndex();
    ASSERT_EQ(Doc->FieldOrder.size(), 2u);
    std::vector<uint8_t> Types;
    for (TField* F : Doc->FieldOrder) Types.push_back(F->FieldType);
    // The types are counted, not compared by position, so the test does not depend on which field
    // comes first in the text.
    EXPECT_EQ(std::count(Types.begin(), Types.end(), uint8_t(ftTime)), 1);
    EXPECT_EQ(std::count(Types.begin(), Types.end(), uint8_t(ftDate)), 1);
    // Case setting 0 adds no switch to the field code.
    for (TField* F : Doc->FieldOrder) EXPECT_EQ(WideToAnsi(F->CodeText).find("\\*"), std::string::npos);
}

TEST_F(EditUnits, InsertDateAsTextAppliesTheCase) {
    Open("x");
    DateTimeFormatInfo().UpdateFields = false;
    DateTimeFormatInfo().CaseFormat = 1;
    MakePos(0, 1, Doc->Caret);
    RunAndUndo(4261);   // the long date: it has letters
    // Drops the "x" that was there before; it is lower case and would fail the loop below.
    const std::string Text = ParText(*Doc, 0).substr(1);
    EXPECT_GT(Text.size(), 6u);
    // A date written in digits alone would pass the loop below, so at least one capital letter is
    // asked for.
    EXPECT_TRUE(std::any_of(Text.begin(), Text.end(), [](char C) { return C >= 'A' && C <= 'Z'; })) << Text;
    for (char C : Text) EXPECT_FALSE(C >= 'a' && C <= 'z') << Text;
}

TEST_F(EditUnits, PageFieldsAndDropCapRules) {
    // The head ends with its own blank, so the one that begins this body is real text and the
    // first paragraph starts with a blank.
    Open(" starts with a blank\\par \\trowd\\cellx1000\\intbl cell\\cell\\row end");
    MakePos(0, 3, Doc->Caret);
    RunAndUndo(3570);
    // RunAndUndo leaves each edit redone, so the page field is still there and the second field
    // goes in behind it.
    RunAndUndo(3571);
    Doc->RebuildFieldIndex();
    ASSERT_EQ(Doc->FieldOrder.size(), 2u);
    EXPECT_EQ(Doc->FieldOrder[0]->FieldType, ftPage);
    EXPECT_EQ(Doc->FieldOrder[1]->FieldType, ftNumPages);
    MakePos(0, 0, Doc->Caret);
    EXPECT_FALSE(Enabled(3595));
    // Two different refusals of the drop cap: 111 for the paragraph that starts with a blank and
    // 13 below for the one in a table cell.
    EXPECT_EQ(Reason(), 111);
    MakePos(1, 0, Doc->Caret);
    EXPECT_FALSE(Enabled(3595));
    EXPECT_EQ(Reason(), 13);
}

TEST_F(EditUnits, HorizontalLineBreaksTheParagraphAroundIt) {
    Open("abcd\\par tail");
    EXPECT_FALSE(Enabled(3590)) << "the horizontal-line dialog is not there";
    Options.Internal.Flags |= 0x8;   // inserted without the dialog
    const int32_t Pars = Doc->ParCount();
    MakePos(0, 2, Doc->Caret);
    RunAndUndo(3590);
    // Offset 2 splits "abcd" into "ab", the line and "cd", which is two paragraphs more.
    EXPECT_EQ(Doc->ParCount(), Pars + 2) << "broken before and after: " << DocText(*Doc);
    EXPECT_EQ(ParText(*Doc, 0).substr(0, 3), "ab<");
    // Back to the original text, so that Pars is still the right base for the second case, where
    // nothing follows the caret and just one paragraph is added.
    Run(3840);
    MakePos(0, 4, Doc->Caret);
    RunAndUndo(3590);
    EXPECT_EQ(Doc->ParCount(), Pars + 1) << "at the paragraph's end only before: " << DocText(*Doc);
}

// ---------------------------------------------------------------------------
// Notes, field menu, locked selections, instance highlighting

TEST_F(EditUnits, FootnotesInsertMoveAndRefuseTheOtherKind) {
    Open("one two three");
    MakePos(0, 3, Doc->Caret);
    RunAndUndo(5051);
    // The first reference takes one position at offset 3, which moves "two" to 5 to 7; offset 8 is
    // right behind it.
    MakePos(0, 8, Doc->Caret);
    Run(5051);
    Doc->RebuildFieldIndex();
    std::vector<TField*> Notes;
    Doc->CollectStoryFields(Notes, stFootnotes);
    ASSERT_EQ(Notes.size(), 2u);
    MakePos(0, 0, Doc->Caret);
    Run(5068);
    // A note in the footnote story is linked to its reference in the text, and the caret must land
    // on that reference.
    EXPECT_TRUE(SamePos(Doc->Caret, Notes[0]->LinkedField->Range.Start)) << "next footnote: its reference";
    Run(5065);
    EXPECT_EQ(Doc->StoryOfPar(Doc->Caret.Par), stFootnotes) << "go to footnote: its text";
    // The whole first paragraph is selected, and both footnote references with it; this is what
    // the four availability checks below look at.
    Doc->SelectRange(0, 0, 0, Doc->ParLength(0), 0);
    EXPECT_FALSE(Enabled(5064));
    EXPECT_EQ(Reason(), 82) << "no endnote selected";
    EXPECT_TRUE(Enabled(5063));
    EXPECT_FALSE(Enabled(5075));
    EXPECT_EQ(Reason(), 36) << "two notes selected";
    const std::string Before = DumpDoc(*Doc);
    const int32_t Length = Doc->ParLength(0);
    Run(5063);
    // Each reference is one position, so deleting two notes shortens the paragraph by 2.
    EXPECT_EQ(Doc->ParLength(0), Length - 2) << "both references go: " << DocText(*Doc);
    Run(3840);
    EXPECT_EQ(DumpDoc(*Doc), Before) << "one undo brings both notes back";
}

TEST_F(EditUnits, FieldMenuDeletesFieldsWithTheirTextAsOneStep) {
    Open("a {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} b");
    MakePos(0, 2, Doc->Caret);
    RunAndUndo(4925);
    EXPECT_TRUE(Doc->FieldOrder.empty() || Doc->FieldOrder[0]->FieldType != ftPage);
    Run(3840);
    MakePos(0, 2, Doc->Caret);
    // Unlike 4925, this command removes the field but keeps its result: the 7 stays behind as
    // plain text.
    RunAndUndo(4920);
    EXPECT_EQ(ParText(*Doc, 0).substr(0, 6), "a 7 b<");
}

TEST_F(EditUnits, LockSelectionLocksThenReleases) {
    Open("lock this part");
    EXPECT_FALSE(Enabled(5350));
    EXPECT_EQ(Reason(), 7);
    EXPECT_FALSE(Enabled(5351));
    EXPECT_EQ(Reason(), 100);
    // Offsets 5 to 9 are the word "this".
    Doc->SelectRange(0, 5, 0, 9, 0);
    RunAndUndo(5350);
    Doc->RebuildFieldIndex();
    EXPECT_EQ(Doc->LockedRanges.size(), 1u);
    Doc->SelectRange(0, 5, 0, 9, 0);
    EXPECT_FALSE(Enabled(5351));
    EXPECT_EQ(Reason(), 102) << "already locked";
    // The same command locks a selection and, once a locked range exists and nothing is selected,
    // releases it.
    Doc->ClearSelection(0);
    RunAndUndo(5350);
    Doc->RebuildFieldIndex();
    EXPECT_TRUE(Doc->LockedRanges.empty()) << "with locked fragments present, Lock selection releases them";
}

TEST_F(EditUnits, HighlightInstancesTurnsOffAndSaysSo) {
    Open("x");
    // The bit works in reverse: set means that highlighting is off. Clearing it makes the first
    // run the one that turns it off.
    Options.Edit.Flags &= ~(1 << 16);
    TMessageBoxScript Script({mrOk});
    Run(5800);
    EXPECT_NE(Options.Edit.Flags & (1 << 16), 0);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text.substr(0, 50), "\"Highlight instances of selected text\" is now off.");
    Run(5800);
    EXPECT_EQ(Options.Edit.Flags & (1 << 16), 0);
    // Still the one question from the first run; the second run used no further answer.
    EXPECT_EQ(Script.Questions.size(), 1u) << "turning it on says nothing";
}

// ---------------------------------------------------------------------------
// Browsing, bookmarks, hyperlinks

TEST_F(EditUnits, NextHeadingStaysOnTheLastHeading) {
    Open("{\\s1 Head one\\par}body\\par{\\s1 Head two\\par}tail");
    // Browse object 2 stands for headings. They are paragraphs 0 and 2, with "body" and "tail" as
    // 1 and 3.
    BrowseObject() = 2;
    MakePos(1, 2, Doc->Caret);
    Run(4226);
    EXPECT_EQ(Doc->Caret.Par, 2);
    Run(4226);
    EXPECT_EQ(Doc->Caret.Par, 2) << "no heading follows: the caret stays";
    Run(4225);
    EXPECT_EQ(Doc->Caret.Par, 0);
}

TEST_F(EditUnits, NextFieldSkipsHyperlinksIndexEntriesAndSymbols) {
    Open("a {\\field{\\*\\fldinst HYPERLINK \\\\l \"m\"}{\\fldrslt link}} b {\\field{\\*\\fldinst XE \"e\"}{\\fldrslt }}"
         " {\\field{\\*\\fldinst SYMBOL 65}{\\fldrslt A}} c {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} d");
    // Browse object 5 steps through fields and 6, further down, through hyperlinks. The page field
    // is the last of four, so landing on it means that the three before it were passed over.
    BrowseObject() = 5;
    MakePos(0, 0, Doc->Caret);
    Run(4226);
    ASSERT_TRUE(Doc->HasSelection());
    TField* F = Doc->FindFieldAt(Doc->Selection->GetRange(0)->Start, nullptr, 255, fkField);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->FieldType, ftPage);
    BrowseObject() = 6;
    // ParLength counts the end mark, so one less is the end of the text, behind all the fields;
    // the search backwards has to pass three of them to reach the link.
    MakePos(0, Doc->ParLength(0) - 1, Doc->Caret);
    Doc->ClearSelection(0);
    Run(4225);
    EXPECT_EQ(Selected(), "link");
}

TEST_F(EditUnits, PreviousAndNextPageAreUnavailableInDraft) {
    Open("x");
    BrowseObject() = 4;
    Doc->ViewMode = 1;
    EXPECT_FALSE(Enabled(4226));
    EXPECT_FALSE(Enabled(4225));
    // The view is still draft: the refusal belongs to browsing by page, not to the step commands
    // themselves.
    BrowseObject() = 2;
    EXPECT_TRUE(Enabled(4226));
    Run(4232);
    EXPECT_EQ(BrowseObject(), 2);
    Run(4242);
    // The number chosen is the command less 4230: 4232 gives 2 and 4242 gives 12.
    EXPECT_EQ(BrowseObject(), 12);
}

TEST_F(EditUnits, BookmarksPreviousNextAndShowList) {
    // In the text "a x b y c" the bookmark "one" covers offset 2 and "two" offset 6.
    Open("a {\\*\\bkmkstart one}x{\\*\\bkmkend one} b {\\*\\bkmkstart two}y{\\*\\bkmkend two} c");
    ASSERT_EQ(Doc->Bookmarks.size(), 2u);
    // Stepping goes to a bookmark's start without selecting it.
    MakePos(0, 0, Doc->Caret);
    Run(4511);
    EXPECT_EQ(Doc->LastBookmarkGoneTo, "one");
    EXPECT_EQ(Doc->Caret.Offset, 2);
    EXPECT_EQ(Selected(), "");
    MakePos(0, 5, Doc->Caret);
    Run(4511);
    EXPECT_EQ(Doc->LastBookmarkGoneTo, "two");
    // Offset 6 is the start of "two" itself; stepping back from there must go to "one" and not
    // stay where it is.
    MakePos(0, 6, Doc->Caret);
    Run(4510);
    EXPECT_EQ(Doc->LastBookmarkGoneTo, "one");
    std::vector<std::string> Offered;
    EditUnitServices().ShowBrowseList = [&Offered](const std::vector<std::string>& Items,
                                                   std::function<void(int32_t)> Picked) {
        Offered = Items;
        // The index counts from 0, so this picks "two". Unlike stepping, a pick from the list
        // selects the bookmark's text, here "y".
        Picked(1);
    };
    Run(4538);
    EXPECT_EQ(Offered, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Selected(), "y");

    Open("no marks");
    EXPECT_FALSE(Enabled(4510));
    EXPECT_EQ(Reason(), 64);
    EXPECT_FALSE(Enabled(4538));
    EXPECT_EQ(Reason(), 64);
}

TEST_F(EditUnits, NewBookmarkNamesWithBlanksGetUnderscores) {
    Open("mark these words");
    Doc->SelectRange(0, 5, 0, 10, 0);
    std::string Proposed;
    EditUnitServices().EditName = [&Proposed](std::string& Text, const std::string& Caption, int32_t MaxLength,
                                              const std::function<bool(std::string&)>&) {
        // Records what the command offers: the selected word as the name, the caption and the
        // greatest length.
        Proposed = Text + "|" + Caption + "|" + std::to_string(MaxLength);
        // The hook does not call the checking function it is given, so the underscore in "my_mark"
        // is put in outside the hook.
        Text = "my mark";
        return true;
    };
    RunAndUndo(4531);
    EXPECT_EQ(Proposed, "these|New bookmark|40");
    Doc->RebuildFieldIndex();
    ASSERT_EQ(Doc->Bookmarks.size(), 1u);
    EXPECT_EQ(WideToAnsi(Doc->Bookmarks[0]->CodeText), "my_mark");
    EXPECT_EQ(Doc->Bookmarks[0]->Range.Start.Offset, 5);
    EditUnitServices().EditName = [](std::string&, const std::string&, int32_t,
                                     const std::function<bool(std::string&)>&) { return false; };
    const int32_t Steps = Doc->UndoIndex;
    Run(4531);
    EXPECT_EQ(Doc->UndoIndex, Steps) << "Cancel leaves the document untouched";
}

TEST_F(EditUnits, OpeningSeveralHyperlinksAsksFirst) {
    Open("{\\*\\bkmkstart t}T{\\*\\bkmkend t} {\\field{\\*\\fldinst HYPERLINK \\\\l \"t\"}{\\fldrslt one}} "
         "{\\field{\\*\\fldinst HYPERLINK \\\\l \"t\"}{\\fldrslt two}} {\\field{\\*\\fldinst HYPERLINK \\\\l \"t\"}"
         "{\\fldrslt three}}");
    // All three links point to the bookmark "t" at the start of the text, so following any of them
    // would move the caret there.
    Doc->SelectRange(0, 0, 0, Doc->ParLength(0) - 1, 0);
    {
        // The inner block ends this script before the second one below is made.
        TMessageBoxScript Script({mrNo});
        Run(4545);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_NE(Script.Questions[0].Text.find("Opening multiple hyperlinks at once"), std::string::npos);
        // The selection is still whole, which it would not be after a jump to the bookmark.
        EXPECT_EQ(Selected().size(), size_t(Doc->ParLength(0) - 1)) << "No follows none";
    }
    // "T" and a blank come first, so offset 4 is inside the first link's "one".
    MakePos(0, 4, Doc->Caret);
    Doc->ClearSelection(0);
    // No answers are prepared, since a single link must not ask anything.
    TMessageBoxScript Script({});
    Run(4545);
    EXPECT_TRUE(Script.Questions.empty()) << "one hyperlink opens at once";
    EXPECT_EQ(Doc->LastBookmarkGoneTo, "t") << "the link to the bookmark was followed";
    EXPECT_EQ(Doc->Caret.Offset, 0);
}

TEST_F(EditUnits, ConvertHyperlinkToUrlOnlyWhenTheTextDiffers) {
    Open("{\\field{\\*\\fldinst HYPERLINK \"http://a.example/\"}{\\fldrslt http://a.example/}} "
         "{\\field{\\*\\fldinst HYPERLINK \"http://b.example/\" \\\\l \"part\"}{\\fldrslt http://b.example/#part}} "
         "{\\field{\\*\\fldinst HYPERLINK \"http://c.example/\"}{\\fldrslt see c}}");
    // The first link shows 17 characters and the second, after a blank, 22, so 0 to 40 covers
    // exactly these two. The second counts as showing its address because its text is the address,
    // "#" and the part.
    Doc->SelectRange(0, 0, 0, 40, 0);
    EXPECT_FALSE(Enabled(4561));
    EXPECT_EQ(Reason(), 35);
    Doc->SelectRange(0, 0, 0, Doc->ParLength(0) - 1, 0);
    ASSERT_TRUE(Enabled(4561)) << "the third link shows other text";
    RunAndUndo(4561);
    Doc->SelectRange(0, 0, 0, Doc->ParLength(0) - 1, 0);
    Run(4561);
    Doc->RebuildFieldIndex();
    ASSERT_EQ(Doc->FieldOrder.size(), 3u);
    // The third field is still a hyperlink; its shown text "see c" has given way to its address.
    EXPECT_EQ(Doc->GetMultiParRangeTextW(Doc->FieldOrder[2]->Range, 0), u"http://c.example/");
}

TEST_F(EditUnits, DeleteHyperlinkIsOneStep) {
    Open("a {\\field{\\*\\fldinst HYPERLINK \"http://a.example/\"}{\\fldrslt site}} b");
    MakePos(0, 3, Doc->Caret);
    RunAndUndo(4565);
    // The link goes together with its text, and the blanks on both sides stay, so two stand side
    // by side.
    EXPECT_EQ(ParText(*Doc, 0).substr(0, 5), "a  b<");
}

} // namespace QV_FILE_NS
} // namespace qv::test
