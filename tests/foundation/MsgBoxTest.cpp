/*
 * Checks what happens around a message box while a hook answers in place of a user: captions,
 * sounds, button sets, remembered answers and the queue. A TMessageBoxScript hands out its answers
 * in order and records the questions put, and some tests swap in a hook of their own to look at
 * the state while the box is up. The code under test keeps its state in globals (Options,
 * MessageDlgInfo, the services, the queue), so the fixture resets much of it around each of its
 * tests. The tests at the end run without the fixture and check the table of optional messages,
 * placeholder filling and the choice of a system sound.
 */
#include "foundation/DialogSupport.h"
#include "foundation/Options.h"
#include "foundation/MsgBox.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

namespace qv {
namespace QV_FILE_NS {

// Each test starts with no remembered answers, no sounds heard and no queue.
class MessageBoxes : public testing::Test {
protected:
    // The remembered answers are set to zero at full table length, so no box is answered from an
    // earlier test. The sound player writes into this fixture object, which is why TearDown has to
    // take it out again.
    void SetUp() override {
        Options.Internal.OptMsgs.assign(OptionalMessageCount, 0);
        EventSoundPlayer() = [this](int32_t Event) { Sounds.push_back(Event); };
        MainMessageQueue().clear();
    }
    // Runs after the test body has returned. Services set by a test may hold references to its
    // local variables, and the sound player holds a pointer to the fixture, so both are dropped
    // here before something else can call them.
    void TearDown() override {
        MessageBoxServices() = TMessageBoxServices{};
        EventSoundPlayer() = nullptr;
        MessageBoxesSuppressed = false;
        MainMessageQueue().clear();
    }
    // Event numbers in the order they were heard; a silent box leaves no entry.
    std::vector<int32_t> Sounds;
};

// Five boxes take the five scripted answers in turn. Only four sounds are expected, 1000 to 1003,
// because the fifth box is a plain one.
TEST_F(MessageBoxes, KindsGiveCaptionAndSound) {
    TMessageBoxScript Script({mrOk, mrOk, mrOk, mrYes, mrOk});
    ShowWarningBox("w");
    ShowErrorBox("e");
    ShowInfoBox("i");
    EXPECT_EQ(ShowMessageBox("q?", mkConfirmation, mbsYesNo), mrYes);
    // The caption has to be set before the call that uses it. That call empties it again, so a
    // caption cannot leak into the next box.
    MessageDlgInfo.Caption = "Own caption";
    ShowMessageBox("plain", mkPlain, mbsOK);
    // An ASSERT and not an EXPECT, because the lines below index Questions and must not run when
    // it is too short.
    ASSERT_EQ(Script.Questions.size(), 5u);
    EXPECT_EQ(Script.Questions[0].Caption, "Warning");
    EXPECT_EQ(Script.Questions[1].Caption, "Error");
    EXPECT_EQ(Script.Questions[2].Caption, "Information");
    EXPECT_EQ(Script.Questions[2].Buttons, mbsOK);
    EXPECT_EQ(Script.Questions[3].Caption, "Confirm");
    EXPECT_EQ(Script.Questions[4].Caption, "Own caption");
    // Plain boxes are silent; the caption held for one dialog only.
    EXPECT_EQ(Sounds, (std::vector<int32_t>{1000, 1001, 1002, 1003}));
    EXPECT_TRUE(MessageDlgInfo.Caption.empty());
}

// Here mrCancel stands for a box that was closed. If the set has a Cancel button the answer stays
// mrCancel; if not, it becomes No where there is a No button, and OK for a box with OK alone.
TEST_F(MessageBoxes, ClosingWithoutCancelMeansNoOrOk) {
    TMessageBoxScript Script({mrCancel, mrCancel, mrCancel, mrCancel});
    EXPECT_EQ(ShowMessageBox("?", mkConfirmation, mbsYesNo), mrNo);
    EXPECT_EQ(ShowMessageBox("?", mkConfirmation, mbsYesNoCancel), mrCancel);
    EXPECT_EQ(ShowMessageBox("!", mkInformation, mbsOK), mrOk);
    EXPECT_EQ(ShowMessageBox("?", mkWarning, mbsCancelRetry), mrCancel);
}

TEST_F(MessageBoxes, RememberedAnswersAreStoredAndHonoured) {
    // The second member of an answer is the tick for not asking again. Only one answer is
    // scripted, since the two later calls must not reach the script.
    TMessageBoxScript Script({{mrNo, true}});
    std::string Text = FormatMessage(OptionalMessages[0].Text, "a.rtf");
    EXPECT_EQ(ShowOptionalMessageBox(Text, mkConfirmation, 0), mrNo);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "File \"a.rtf\" is used by another program. Make a copy?");
    EXPECT_EQ(Script.Questions[0].OptionalId, 0);
    EXPECT_EQ(Script.Questions[0].Buttons, mbsYesNo);
    // A remembered answer is stored as 128 plus the number of the button: No is button 1, so 128 +
    // 1 = 129. Zero means that nothing is remembered.
    EXPECT_EQ(GetOptionalMessageState(0), 129);
    EXPECT_EQ(Options.Internal.OptMsgs[0], 129);
    // The id is set back to 255, the value for no optional message, so the next ordinary box is
    // not taken for an optional one.
    EXPECT_EQ(MessageDlgInfo.OptionalId, 255);
    Sounds.clear();
    // Later calls answer at once: no question, no sound.
    EXPECT_EQ(ShowOptionalMessageBox(Text, mkConfirmation, 0), mrNo);
    EXPECT_EQ(ShowOptionalMessageBox(Text, mkConfirmation, 128), mrNo);   // ids are taken modulo 128
    EXPECT_EQ(Script.Questions.size(), 1u);
    EXPECT_TRUE(Sounds.empty());
}

// Two ways of not being remembered: a ticked Cancel and an unticked Yes. The second call gets the
// second scripted answer, which shows that the ticked Cancel did not silence the message.
TEST_F(MessageBoxes, CancelAndUntickedAnswersAreNotRemembered) {
    TMessageBoxScript Script({{mrCancel, true}, {mrYes, false}});
    EXPECT_EQ(ShowOptionalMessageBox("Save?", mkConfirmation, 6), mrCancel);
    EXPECT_EQ(ShowOptionalMessageBox("Save?", mkConfirmation, 6), mrYes);
    EXPECT_EQ(GetOptionalMessageState(6), 0);
}

// One call puts two questions: the message itself, then a notice on how to bring it back, which
// needs the second scripted answer. The notice carries id 255, so it cannot be switched off in its
// turn.
TEST_F(MessageBoxes, OkOnlyMessageTellsHowToBringItBack) {
    TMessageBoxScript Script({{mrOk, true}, mrOk});
    ShowOptionalMessageBox("The hyphenation module is not installed.", mkInformation, 26);
    EXPECT_EQ(GetOptionalMessageState(26), 128 + mbOK);
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[1].OptionalId, 255);
    EXPECT_EQ(Script.Questions[1].Kind, mkInformation);
    // Searching backwards from position 0 can match only at position 0, so this tests that the
    // text begins with these words and leaves the rest of it free.
    EXPECT_EQ(Script.Questions[1].Text.rfind("You have just disabled an optional message.\r\r", 0), 0u);
    // Once: the message itself is now answered silently.
    ShowOptionalMessageBox("The hyphenation module is not installed.", mkInformation, 26);
    EXPECT_EQ(Script.Questions.size(), 2u);
}

// 0xFF is 128 + 127, so the mark for a remembered answer is set but its button number is of no
// use. Such a state counts as nothing remembered, and the question is put as usual.
TEST_F(MessageBoxes, DamagedStateIsAskedAgain) {
    Options.Internal.OptMsgs[9] = 0xFF;   // remembered, but button 127 does not exist
    TMessageBoxScript Script({mrYes});
    EXPECT_EQ(ShowOptionalMessageBox("Add style?", mkConfirmation, 9), mrYes);
    EXPECT_EQ(Script.Questions.size(), 1u);
}

// The store may be shorter than the id asked for. Reading past its end gives 0, and writing id 40
// grows it from 5 to 41 entries, with zeros in the gap so that the ids between stay unanswered.
TEST_F(MessageBoxes, ShortStoreGrowsWhenWritten) {
    Options.Internal.OptMsgs.resize(5);
    EXPECT_EQ(GetOptionalMessageState(40), 0);
    SetOptionalMessageState(40, 0x81);
    ASSERT_EQ(Options.Internal.OptMsgs.size(), 41u);
    EXPECT_EQ(Options.Internal.OptMsgs[39], 0);
    EXPECT_EQ(Options.Internal.OptMsgs[40], 0x81);
}

TEST_F(MessageBoxes, SpellcheckRestsWhileABoxShows) {
    std::vector<bool> Marks;
    // Records each pause and resume; one box must give exactly true and then false.
    MessageBoxServices().SetSpellcheckPaused = [&](bool Paused) { Marks.push_back(Paused); };
    uint16_t Saved = Options.SpellcheckFlags2;
    Options.SpellcheckFlags2 |= 0x80;
    // Created before the test's own hook is set, so that the hook below is the one in force; the
    // script takes it away when it goes out of scope.
    TMessageBoxScript Script;
    bool OnDuringBox = true;
    SetMessageBoxHook([&](const TMessageBoxQuestion&) {
        // The flag can be seen cleared only from inside the hook, because it is set again by the
        // time ShowInfoBox returns.
        OnDuringBox = (Options.SpellcheckFlags2 & 0x80) != 0;
        return TMessageBoxAnswer(mrOk);
    });
    ShowInfoBox("x");
    EXPECT_FALSE(OnDuringBox);
    EXPECT_TRUE(Options.SpellcheckFlags2 & 0x80);
    EXPECT_EQ(Marks, (std::vector<bool>{true, false}));
    // The fixture does not reset these flags, so the test puts the old value back itself.
    Options.SpellcheckFlags2 = Saved;
}

// The question reaches the hook as the caller wrote it, while the copy in MessageDlgInfo has its
// ampersand doubled. Code reading that copy has to expect the doubled form.
TEST_F(MessageBoxes, TextsKeepTheirAmpersands) {
    TMessageBoxScript Script({mrOk});
    ShowInfoBox("Salt & pepper");
    EXPECT_EQ(Script.Questions[0].Text, "Salt & pepper");
    EXPECT_EQ(MessageDlgInfo.Text, "Salt && pepper");
}

TEST_F(MessageBoxes, SuppressedShowsAndQueuesNothing) {
    TMessageBoxScript Script({mrYes});
    MessageBoxesSuppressed = true;
    // Suppression gives a bare mrCancel even though this set has no Cancel button; the change to
    // No that a closed box gets does not apply. Callers must be ready for Cancel from any set of
    // buttons.
    EXPECT_EQ(ShowMessageBox("?", mkConfirmation, mbsYesNo), mrCancel);
    QueueMessageBox("later", mkInformation, mbsOK, 255);
    // Switched off before the checks: the message queued meanwhile must have been dropped, not
    // held back for later.
    MessageBoxesSuppressed = false;
    EXPECT_TRUE(Script.Questions.empty());
    EXPECT_TRUE(Sounds.empty());
    EXPECT_TRUE(MainMessageQueue().empty());
}

// Two messages are queued before a hook is set, so queueing alone shows nothing. Each call of
// ShowNextQueuedMessage then shows one and returns true, and the third finds the queue empty and
// returns false.
TEST_F(MessageBoxes, QueueShowsOneAtATimeInOrder) {
    QueueMessageBox("first", mkInformation, mbsOK, 255);
    QueueMessageBox("Sorry but the hyphenation module currently doesn't support the \"X\" language.",
                    mkInformation, mbsYesNo, 27);
    TMessageBoxScript Script;   // its record, with a hook of this test's own
    // A queued message being shown blocks the next one (the timer fires inside it).
    SetMessageBoxHook([&](const TMessageBoxQuestion& Question) {
        // The test's hook has replaced the script's own, so it must record the question itself.
        Script.Questions.push_back(Question);
        // The second message is still waiting here, so false means that the open box blocks it and
        // not that the queue is empty.
        EXPECT_FALSE(ShowNextQueuedMessage());
        return TMessageBoxAnswer(mrOk);
    });
    EXPECT_TRUE(ShowNextQueuedMessage());
    EXPECT_TRUE(ShowNextQueuedMessage());
    EXPECT_FALSE(ShowNextQueuedMessage());
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[0].Text, "first");
    // An optional message takes its buttons from the table, not from the queue.
    EXPECT_EQ(Script.Questions[1].OptionalId, 27);
    // The message was queued with Yes and No, but entry 27 of the table allows OK alone.
    EXPECT_EQ(Script.Questions[1].Buttons, mbsOK);
}

TEST_F(MessageBoxes, EndFollowsEveryShownBox) {
    const TMessageBoxServices Saved = MessageBoxServices();
    std::vector<std::string> Calls;
    // The service refers to the local Calls, so it must be replaced before Calls goes out of
    // scope. TearDown would come too late for that, hence the copy kept in Saved.
    MessageBoxServices().End = [&] { Calls.push_back("end"); };
    {
        TMessageBoxScript Script;   // removes this test's hook at the end
        SetMessageBoxHook([&](const TMessageBoxQuestion&) {
            Calls.push_back("shown");
            return TMessageBoxAnswer(mrOk);
        });
        ShowInfoBox("x");
    }
    MessageBoxServices() = Saved;
    // The order matters as well as the count: End is called after the box has been answered.
    EXPECT_EQ(Calls, (std::vector<std::string>{"shown", "end"}));
}

TEST(OptionalMessageTable, EntriesAndButtons) {
    // The unused ids. They keep their places in the table with an empty text and a button set of
    // 0, so the ids after them do not shift.
    for (int Id : {7, 11, 17, 36, 46, 47}) {
        EXPECT_STREQ(OptionalMessages[size_t(Id)].Text, "") << Id;
        EXPECT_EQ(OptionalMessages[size_t(Id)].Buttons, 0) << Id;
    }
    int Filled = 0;
    for (const TOptionalMessage& Entry : OptionalMessages)
        if (Entry.Buttons != 0) {
            EXPECT_STRNE(Entry.Text, "");
            ++Filled;
        }
    // Together with the loop over the six unused ids this shows that no other entry is empty: a
    // seventh would bring the count one below the expected number.
    EXPECT_EQ(Filled, OptionalMessageCount - 6);
    EXPECT_EQ(OptionalMessages[8].Buttons, mbsNoIgnore);
    EXPECT_EQ(OptionalMessages[26].Buttons, mbsOK);
    EXPECT_EQ(OptionalMessages[33].Buttons, mbsYesNoCancel);
    EXPECT_EQ(OptionalMessages[52].Buttons, mbsOK);
}

// Nothing speaks of the Windows clipboard or offers to download and install a
// program: the messages say what to install from the distribution instead, and
// offer no Yes that would start a download.
TEST(OptionalMessageTable, MessagesOfferNoDownloadsAndNoWindowsParts) {
    for (const TOptionalMessage& Entry : OptionalMessages) {
        const std::string Text = Entry.Text;
        EXPECT_EQ(Text.find("Windows clipboard"), std::string::npos) << Text;
        EXPECT_EQ(Text.find("download and install"), std::string::npos) << Text;
        EXPECT_EQ(Text.find("download & install"), std::string::npos) << Text;
        EXPECT_EQ(Text.find("setup of Quenvale"), std::string::npos) << Text;
    }
    for (int Id : {26, 49, 53}) EXPECT_EQ(OptionalMessages[size_t(Id)].Buttons, mbsOK) << Id;
}

// Entry 7 has no buttons of its own, so the box gets OK in their place. Id 99 is not passed on at
// all: the question carries 255, like an ordinary box.
TEST(OptionalMessageTable, EmptyOrUnknownIdsAreShownAsPlainNotices) {
    TMessageBoxScript Script({mrOk, mrOk});
    EXPECT_EQ(ShowOptionalMessageBox("x", mkInformation, 7), mrOk);
    EXPECT_EQ(ShowOptionalMessageBox("y", mkInformation, 99), mrOk);
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[0].Buttons, mbsOK);
    EXPECT_EQ(Script.Questions[1].OptionalId, 255);
}

// The value is text even for %d, and %% gives a single percent sign. Only the first placeholder is
// filled; a second one stays in the text as it is.
TEST(MessageText, FormatFillsOnePlaceholder) {
    EXPECT_EQ(FormatMessage("Cannot open \"%s\".", "a b"), "Cannot open \"a b\".");
    EXPECT_EQ(FormatMessage("%d copies, 100%% sure", "3"), "3 copies, 100% sure");
    EXPECT_EQ(FormatMessage("%s and %s", "x"), "x and %s");
}

TEST(MessageSounds, QuestionFallsBackToExclamation) {
    // Stands in for the lookup of installed sounds: the returned function says whether a name is
    // in the list. It holds its own copy of the list, because it outlives the call that made it.
    auto Has = [](std::initializer_list<const char*> Names) {
        std::vector<std::string> List(Names.begin(), Names.end());
        return [List](const std::string& Name) {
            return std::find(List.begin(), List.end(), Name) != List.end();
        };
    };
    EXPECT_EQ(SystemSoundForIcon(0x20, Has({"Question"})), "Question");
    EXPECT_EQ(SystemSoundForIcon(0x20, Has({"Exclamation"})), "Exclamation");
    // An empty name means that no sound is found. Only the question icon falls back to
    // Exclamation; icon 0x10 gets nothing when that is the one sound there is.
    EXPECT_EQ(SystemSoundForIcon(0x20, Has({})), "");
    EXPECT_EQ(SystemSoundForIcon(0x10, Has({"Exclamation"})), "");
    EXPECT_EQ(SystemSoundForIcon(0x40, Has({"Asterisk"})), "Asterisk");
}

} // namespace
} // namespace qv
