// The editing group: breaks and characters, deleting, cut, copy and paste as
// commands, through the command manager.
#include "commands/EditCommands.h"

#include "commands/ValuedCommands.h"
#include "document/ContentStream.h"
#include "document/Formats.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Clipboard.h"
#include "shell/ClipboardManager.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test {
namespace QV_FILE_NS {

// Every test gets a fresh editable document, made active, and drives the editing group by command
// number through Run. Text fills the paragraphs, MakePos or SelectRange sets the caret or the
// selection, and DocText reads the result back with <2> for a paragraph's end mark and | after
// each paragraph. The command manager, the clipboard manager and the active document are shared by
// the whole process, so TearDown has to detach whatever a test hooked into them.
class EditCommands : public TCommandFixture {
protected:
    std::unique_ptr<TDoc> Doc;

    void SetUp() override {
        TCommandFixture::SetUp();
        InstallEditCommands();
        Doc = MakeEditableDoc();
        Doc->InitNew();
        SetActiveDoc(Doc.get());
    }
    void TearDown() override {
        // The active document is a raw pointer taken from Doc, so it is cleared while Doc still
        // lives; the fixture's members are destroyed after TearDown.
        SetActiveDoc(nullptr);
        // A test's sink may capture its locals by reference, and these are gone by now. The sink
        // is dropped before Close so that closing cannot reach it.
        ClipboardManager().ClipboardSink = nullptr;
        ClipboardManager().Close();
        SetClipboardChangedHandler(nullptr);
        TCommandFixture::TearDown();
    }
    void Text(std::initializer_list<const char*> Pars) {
        // Paragraphs are replaced from index 0 upward. The lists of two rely on SetParContent
        // taking the index just past the last paragraph, since a new document has one.
        int32_t I = 0;
        for (const char* P : Pars) SetParContent(*Doc, I++, TextPar(P));
    }
    void Run(int32_t Id) { CommandManager().ExecuteCommand(Id); }
};

TEST_F(EditCommands, PageBreakTypesTheParagraphEndsItNeeds) {
    Text({"abcd"});
    MakePos(0, 2, Doc->Caret);
    // With the caret between "ab" and "cd" the break needs a paragraph end on both sides: "ab" is
    // closed, the break gets a paragraph of its own and "cd" keeps the old mark, so one paragraph
    // becomes three.
    Run(3002);
    EXPECT_EQ(DocText(*Doc), "ab<2>|<8><2>|cd<2>|");

    Doc = MakeEditableDoc();
    Doc->InitNew();
    // The assignment above destroyed the document that was active, so the new one has to be made
    // active before the next command runs.
    SetActiveDoc(Doc.get());
    Text({"xy"});
    MakePos(0, 0, Doc->Caret);
    Run(3002);
    EXPECT_EQ(DocText(*Doc), "<8><2>|xy<2>|") << "at a paragraph start only the break and its paragraph end";
}

TEST_F(EditCommands, CharacterCommandsPasteTheirCharacter) {
    Text({"ab"});
    MakePos(0, 1, Doc->Caret);
    Run(3004);   // copyright
    EXPECT_EQ(Doc->CharAt(0, 1), char16_t(169));
    // CommandCharacter is asked for the mapping alone; the document is not edited here.
    EXPECT_EQ(CommandCharacter(3025), char16_t(0x2003));
    EXPECT_EQ(CommandCharacter(3022), char16_t(15));
}

TEST_F(EditCommands, BackspaceDoesNothingAtTheStartAndJoinsParagraphsElsewhere) {
    Text({"one", "two"});
    MakePos(0, 0, Doc->Caret);
    Run(3220);
    EXPECT_EQ(DocText(*Doc), "one<2>|two<2>|");
    // At offset 0 of the second paragraph the character before the caret is the first paragraph's
    // end mark, so taking it joins the two.
    MakePos(1, 0, Doc->Caret);
    Run(3220);
    EXPECT_EQ(DocText(*Doc), "onetwo<2>|");
    // The caret is not set again: after the join it stands at offset 3, between "one" and "two",
    // so this run takes the "e".
    Run(3220);
    EXPECT_EQ(DocText(*Doc), "ontwo<2>|");
}

TEST_F(EditCommands, DeleteTakesTheCharacterOrTheSelection) {
    Text({"abcdef"});
    MakePos(0, 1, Doc->Caret);
    Run(3200);
    EXPECT_EQ(DocText(*Doc), "acdef<2>|");
    // The end offset is exclusive: 1 to 3 of "acdef" is "cd", which leaves "aef".
    Doc->SelectRange(0, 1, 0, 3, 0);
    Run(3200);
    EXPECT_EQ(DocText(*Doc), "aef<2>|");
}

TEST_F(EditCommands, DeleteWordCommandsStopAtWordStarts) {
    Text({"alpha beta gamma"});
    MakePos(0, 6, Doc->Caret);
    // Offset 6 is the start of "beta" and the next word starts at 11, so five characters go, the
    // blank after the word included.
    Run(3260);
    EXPECT_EQ(DocText(*Doc), "alpha gamma<2>|");
    // "alpha gamma" has 11 characters, so the caret is at the end of the text and the word before
    // it is taken.
    MakePos(0, 11, Doc->Caret);
    Run(3240);
    EXPECT_EQ(DocText(*Doc), "alpha<2>|") << "smart spacing takes the space the word leaves behind";
}

TEST_F(EditCommands, CopyAndCutNeedSomethingSelected) {
    Text({"abc"});
    EXPECT_FALSE(CommandManager().IsEnabled(3340));
    // Reason() takes no command and speaks of the latest IsEnabled call, so the two have to stay
    // next to each other.
    EXPECT_EQ(CommandManager().Reason(), 7);
    Doc->SelectRange(0, 0, 0, 2, 0);
    EXPECT_TRUE(CommandManager().IsEnabled(3420));
    SetActiveDoc(nullptr);
    EXPECT_FALSE(CommandManager().IsEnabled(3340));
    EXPECT_EQ(CommandManager().Reason(), 0);
    EXPECT_TRUE(CommandManager().IsEnabled(3370)) << "the paste options holder works without a document";
}

TEST_F(EditCommands, CutDeletesOnlyAfterTheCopySucceeded) {
    Text({"keep this"});
    Doc->SelectRange(0, 0, 0, 4, 0);
    // A sink that returns false plays a clipboard that refuses the data; the cut must then keep
    // the text and report the error.
    ClipboardManager().ClipboardSink = [](const TClipboardSource&) { return false; };
    TMessageBoxScript Script({mrOk});
    Run(3420);
    EXPECT_EQ(DocText(*Doc), "keep this<2>|");
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text,
              "Error copying data to the clipboard. This error might be caused by lack of system resources.");

    TClipboardSource Put;
    ClipboardManager().ClipboardSink = [&Put](const TClipboardSource& S) {
        Put = S;
        return true;
    };
    // The failed cut left "keep" selected, so the command can run again without a new SelectRange.
    Run(3420);
    EXPECT_EQ(DocText(*Doc), " this<2>|");
    // The length is given because the bytes contain zeros, at which a plain C string would end:
    // four UTF-16 units of two bytes make 8, with no terminator after them.
    EXPECT_EQ(Put.GetData(CF_UNICODETEXT), std::string("k\0e\0e\0p\0", 8));
}

TEST_F(EditCommands, PasteIsUnavailableWithAnEmptyClipboard) {
    Text({"abc"});
    ASSERT_TRUE(EmptySystemClipboard());
    // Bit 1 says that the clipboard has changed. The next availability check of a paste command
    // looks at the clipboard anew and clears the bit, as the last line of this test checks.
    CommandManager().StateFlags |= 1;
    EXPECT_FALSE(CommandManager().IsEnabled(3360));
    EXPECT_EQ(CommandManager().Reason(), 9);

    TClipboardSource Plain;
    Plain.SetData(CF_UNICODETEXT, std::string("z\0", 2));
    ASSERT_TRUE(WriteSystemClipboard(Plain));
    CommandManager().StateFlags |= 1;   // as the main window marks a clipboard change
    EXPECT_TRUE(CommandManager().IsEnabled(3360));
    EXPECT_FALSE(CommandManager().IsEnabled(3383)) << "cell pastes need a table copy";
    EXPECT_EQ(CommandManager().StateFlags & 1, 0u);
}

// Commands of the group whose parts are not built, or whose dialog or partner
// groups are missing, are disabled with that reason instead of doing nothing.
TEST_F(EditCommands, CommandsWithNothingBehindThemAreDisabledWithTheReason) {
    Text({"abc"});
    TClipboardSource Plain;
    Plain.SetData(CF_UNICODETEXT, std::string("z\0", 2));
    ASSERT_TRUE(WriteSystemClipboard(Plain));
    CommandManager().StateFlags |= 1;
    TCommandManager& M = CommandManager();
    for (int32_t Id : {3580, 3630, 3400, 3510, 3511}) {
        EXPECT_FALSE(M.IsEnabled(Id)) << Id;
        EXPECT_EQ(M.GetDisableReasonText(), "it is not available in this version yet") << Id;
    }
    EXPECT_TRUE(M.IsEnabled(3360));
    // With a Paste Special dialog, Paste Special follows the clipboard like Paste.
    EditCommandServices().RunPasteSpecialDialog = [](int32_t&) { return false; };
    EXPECT_TRUE(M.IsEnabled(3400));
    // The services are shared and TearDown does not reset this one, so the test takes its dialog
    // out itself.
    EditCommandServices().RunPasteSpecialDialog = nullptr;
    // With the paragraph and font groups, Copy All Formatting can run.
    InstallRecordingGroups();
    // The editing group is installed once more on top of the recording groups; 3510, refused in
    // the loop above, is then available.
    InstallEditCommands();
    EXPECT_TRUE(M.IsEnabled(3510));
    EmptySystemClipboard();
}

TEST_F(EditCommands, CopyAndPasteCarryFormattingBetweenDocuments) {
    Text({"plain bold"});
    TDocRange Bold;
    RangeFromOffsets(0, 6, 0, 10, Bold);
    TCharFormat F = ClearCharFormat;
    F[csBold] = 1;
    int32_t Flags = 0;
    TDocRange None{};
    TPooledFragment Sel(CloneFragment(*Doc->Selection));
    // The range is set on a clone, so the document's own selection stays as it was while offsets 6
    // to 10, the word "bold", are formatted.
    Sel->SetSingleRange(0, 6, 0, 10);
    Doc->PerformEdit(2, {Sel.get(), &None, &F, &Flags});
    ASSERT_EQ(Doc->GetCharFormatAt(TDocPos{0, 7})[csBold], 1);

    Doc->SelectRange(0, 0, 0, 10, 0);
    Run(3340);

    auto Other = MakeEditableDoc();
    Other->InitNew();
    SetParContent(*Other, 0, TextPar("x"));
    MakePos(0, 0, Other->Caret);
    SetActiveDoc(Other.get());
    CommandManager().StateFlags |= 1;
    ASSERT_TRUE(CommandManager().IsEnabled(3360));
    Run(3360);
    EXPECT_EQ(DocText(*Other), "plain bold x<2>|") << "whole words are pasted with smart spacing";
    // The paste went in at offset 0, so the offsets match the source: 7 lies in "bold" and 2 in
    // "plain".
    EXPECT_EQ(Other->GetCharFormatAt(TDocPos{0, 7})[csBold], 1);
    EXPECT_NE(Other->GetCharFormatAt(TDocPos{0, 2})[csBold], 1);
}

TEST_F(EditCommands, DuplicateCopiesTheSelectionAfterItself) {
    Text({"one two"});
    Doc->SelectRange(0, 0, 0, 3, 0);
    Run(3500);
    EXPECT_EQ(DocText(*Doc), "one one two<2>|") << "whole words are duplicated with smart spacing";

    Text({"first", "last"});
    // ParLength counts the end mark, so this range takes in the whole paragraph with its mark, not
    // just the four letters.
    Doc->SelectRange(1, 0, 1, Doc->ParLength(1), 0);
    Run(3500);
    EXPECT_EQ(DocText(*Doc), "first<2>|last<2>|last<2>|")
        << "a whole last paragraph becomes a paragraph of its own, with no empty one after it";
}

TEST_F(EditCommands, WordCharactersTestIsDecidedByTheLastSingleParagraphRange) {
    Text({"word, more"});
    Doc->SelectRange(0, 0, 0, 4, 0);
    EXPECT_TRUE(SelectionIsWordCharsOnly(*Doc));
    // One character more than before brings in the comma, which is enough to turn the answer.
    Doc->SelectRange(0, 0, 0, 5, 0);
    EXPECT_FALSE(SelectionIsWordCharsOnly(*Doc));
}

// The Clipart gallery is the picture dialog opened in the Clip Library's
// "Images" folder, which it makes when it is missing.
TEST_F(EditCommands, ClipartGalleryOpensThePictureDialogInTheClipLibraryImages) {
    InstallValuedCommands();
    TScratchFolder Scratch;
    const std::string Saved = Options.ClipLib.ClipLibFolder;
    Options.ClipLib.ClipLibFolder = Scratch.File("Clip Library");
    std::vector<std::string> Asked;
    const auto SavedHook = ValuedCommandHooks().ChoosePictureFiles;
    ValuedCommandHooks().ChoosePictureFiles = [&Asked](const std::string& Folder) {
        Asked.push_back(Folder);
        return std::vector<std::string>{};
    };
    ASSERT_TRUE(CommandManager().IsEnabled(3605));
    Run(3605);
    // The hook captures the local Asked, so the saved one goes back before the test ends, and
    // before the ASSERT below, which leaves the test when it fails.
    ValuedCommandHooks().ChoosePictureFiles = SavedHook;
    Options.ClipLib.ClipLibFolder = Saved;
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], Scratch.File("Clip Library/Images"));
    // The test made neither folder, so both "Clip Library" and "Images" inside it come from the
    // command.
    EXPECT_TRUE(std::filesystem::is_directory(Scratch.File("Clip Library/Images")));
}

} // namespace
} // namespace qv::test
