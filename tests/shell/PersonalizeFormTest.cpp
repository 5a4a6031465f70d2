// The Quick Personalization wizard over a real main window, document windows,
// toolbar settings and sound manager, run through its script (never shown): the
// step list, the demonstration documents and typing, Cancel giving everything
// back, the first-run texts, and the first start's offer.
#include "tests/shell/SoundTestSupport.h"

#include "commands/ToolbarManager.h"
#include "commands/ViewCommands.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "foundation/Colors.h"
#include "foundation/PersonalizeControlsW.h"
#include "shell/FrameCommands.h"
#include "shell/MainForm.h"
#include "shell/OptionsEditorForm.h"
#include "shell/PersonalizeForm.h"
#include "shell/Sounds.h"
#include "tests/document/EditTestSupport.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>

namespace qv::test {
namespace QV_FILE_NS {

// Closing message of a first run, shared by both ways out: it stands alone after a confirmed
// Cancel and follows the "ready to be used" line after Finish. The texts are compared whole, so
// the \r\r paragraph breaks count too.
const std::string PzAgain =
    "To open the \"Quick Personalization\" dialog again, please choose the \"Tools | Quick Personalization...\" "
    "command of the main menu at the top of the Quenvale window.\r\rFor more personalization options, please use "
    "the \"View\" and \"Tools\" commands of the main menu. You can also right-click various GUI elements for "
    "additional settings.";

// Builds the frame the wizard works on: toolbar manager, main form, dispatcher and frame commands,
// on top of the sound fixture. A test sets Options, queues its replies with Answer, puts its
// clicks into PersonalizeScript and then starts the wizard, since the script runs inside that
// call.
class PersonalizeIsolated : public TSoundFixture {
protected:
    void SetUp() override {
        TSoundFixture::SetUp();
        CreateToolbarManager();
        CreateMainForm();
        CreateDocDispatcher();
        ConnectDispatcherToFrame();
        MainForm()->Widget()->resize(900, 700);
        MainForm()->Show();
        InstallFrameCommands();
        // The tests start with a document open. If this fails, the test body is skipped, but
        // TearDown still runs.
        ASSERT_TRUE(DocDispatcher()->NewDocument("", dfRtf, 0));
    }
    void TearDown() override {
        // The scripts capture locals of the test body by reference, and those are gone by now, so
        // the script must not outlive its test.
        PersonalizeScript = nullptr;
        RemoveFrameCommands();
        FreeDocDispatcher();
        FreeMainForm();
        FreeToolbarManager();
        SetActiveDoc(nullptr);
        TSoundFixture::TearDown();
    }
    // Returns the form's result after the click. mrNone means the wizard goes on; another value
    // ends the run when the script returns it.
    static int Click(TPersonalizeForm& Form, QAbstractButton* Button) {
        Button->click();
        return Form.ModalResult();
    }
    // Goes forward until the step shows.
    static void GoToStep(TPersonalizeForm& Form, int Step) {
        while (Form.CurrentStep() != Step && Form.Position + 1 < int(Form.StepList.size())) Form.NextBtn->click();
        // The loop also ends on the last step, so a step that is missing from the list or lies
        // behind the current one fails here. Without the basic scheme, for example, asking for
        // step 8 ends on step 9. ASSERT leaves this helper but not the script that called it.
        ASSERT_EQ(Form.CurrentStep(), Step);
    }
    void WriteBasicScheme() { InstallBasicScheme(); }
};

TEST_F(PersonalizeIsolated, HiddenToolbarsShowWhileItRunsAndHideAgainOnCancel) {
    Options.View.Toolbars = 0;
    Answer({mrYes});
    // 255 is neither 0 nor the expected 1, so a script that did not run shows up as a failure.
    uint8_t While = 255;
    PersonalizeScript = [&](TPersonalizeForm& Form) {
        While = Options.View.Toolbars;
        EXPECT_TRUE(PersonalizationRunning());
        return Click(Form, Form.CancelBtn);
    };
    RunQuickPersonalization(false);
    EXPECT_EQ(While, 1);
    EXPECT_EQ(Options.View.Toolbars, 0);
    EXPECT_FALSE(PersonalizationRunning());
    // Not the first run: only the question, no closing message.
    EXPECT_EQ(QuestionTexts(), (std::vector<std::string>{"Are you sure that you want to cancel the personalization of Quenvale?"}));
}

TEST_F(PersonalizeIsolated, TheSoundsStepNeedsTheBasicScheme) {
    {
        TPersonalizeForm Form(false);
        // Step 8, the sounds, is missing, so step numbers and list positions part here: step 9
        // sits at position 8. That is why GoToStep compares steps, not positions.
        EXPECT_EQ(Form.StepList, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
        GoToStep(Form, 9);
        EXPECT_EQ(Form.NextBtn->text(), "&Finish");
    }
    WriteBasicScheme();
    {
        // The constructor has already filled the step list, so a changed scheme is tested with a
        // new form.
        TPersonalizeForm Form(false);
        EXPECT_EQ(Form.StepList.size(), 10u);
        // isHidden asks for the button's own state. isVisible would be false for both buttons, as
        // the form is not shown.
        EXPECT_TRUE(Form.BackBtn->isHidden());
        EXPECT_FALSE(Form.MoreInfoBtn->isHidden());   // step 0 has a help topic
        Form.NextBtn->click();
        EXPECT_FALSE(Form.BackBtn->isHidden());
        EXPECT_TRUE(Form.MoreInfoBtn->isHidden());
    }
    // Another scheme of the user's own keeps the step out.
    M().Settings.SoundScheme = Scratch.File("Other.qsd");
    TPersonalizeForm Form(false);
    EXPECT_EQ(Form.StepList.size(), 9u);
}

TEST_F(PersonalizeIsolated, TheFirstRunsCancelAndFinishTexts) {
    // Used up in order: No to the first Cancel, Yes to the second, OK to the closing message.
    Answer({mrNo, mrYes, mrOk});
    PersonalizeScript = [](TPersonalizeForm& Form) {
        EXPECT_EQ(Click(Form, Form.CancelBtn), mrNone);   // No: it goes on
        return Click(Form, Form.CancelBtn);
    };
    RunQuickPersonalization(true);
    const std::string Question = "Are you sure that you want to cancel the personalization of Quenvale? In this case, "
                                 "the default settings of Quenvale will be used.";
    EXPECT_EQ(QuestionTexts(), (std::vector<std::string>{Question, Question, PzAgain}));

    Answer({mrOk});
    PersonalizeScript = [](TPersonalizeForm& Form) {
        // The same button is Next and, on the last step, Finish. The result stays mrNone until
        // that last click, so the loop walks the whole list whatever its length.
        int Result = mrNone;
        while (Result == mrNone) Result = Click(Form, Form.NextBtn);
        return Result;
    };
    RunQuickPersonalization(true);
    EXPECT_EQ(QuestionTexts(), (std::vector<std::string>{"Quenvale Word Processor is ready to be used.\r\r" + PzAgain}));
}

TEST_F(PersonalizeIsolated, TheDocumentBarStepOpensDocumentsUntilTenAreOpen) {
    const size_t Before = DocDispatcher()->Documents().size();
    Answer({mrYes});
    size_t During = 0;
    PersonalizeScript = [&](TPersonalizeForm& Form) {
        GoToStep(Form, 2);
        During = DocDispatcher()->Documents().size();
        Form.NextBtn->click();   // leaving the step keeps them
        // Going back enters step 2 a second time. The count must stay at ten, not grow by another
        // set.
        Form.BackBtn->click();
        EXPECT_EQ(DocDispatcher()->Documents().size(), 10u);
        return Click(Form, Form.CancelBtn);
    };
    RunQuickPersonalization(false);
    EXPECT_EQ(During, 10u);
    EXPECT_EQ(DocDispatcher()->Documents().size(), Before);
}

TEST_F(PersonalizeIsolated, TheTypingDemonstrationStartsAgainAfterTheWholeSample) {
    WriteBasicScheme();
    Answer({mrYes});
    std::string Empty, Typed, AfterRestart, AfterLeaving;
    PersonalizeScript = [&](TPersonalizeForm& Form) {
        uint32_t Now = 0;
        // Time moves only when the test changes Now, so the typing does not depend on the speed of
        // the machine.
        Form.Clock = [&Now] { return Now; };
        Form.Random = [](int) { return 0; };
        GoToStep(Form, 8);
        TDoc* Demo = ActiveDoc();
        EXPECT_NE(Demo, nullptr);
        // A plain check instead of ASSERT, which returns no value and so cannot be used in a
        // lambda that returns int.
        if (!Demo) return Click(Form, Form.CancelBtn);
        Empty = DocText(*Demo);   // a new document's text: its section end alone
        Form.LastTick = 0;
        // A round adds 50 ms twice. The first tick comes 50 ms after the last typed character and
        // does nothing, the second comes at 100 ms and types one. After 123 rounds Now is 12300
        // and the whole sample stands in the document.
        for (int I = 0; I < 123; ++I) {
            Now += 50;
            Form.TimerTick();   // too early: nothing
            Now += 50;
            Form.TimerTick();
        }
        Typed = DocText(*Demo);
        EXPECT_TRUE(PersonalizeFlashFlags & pfTyping);
        // One more interval after the full sample: the text is cleared and typing starts again,
        // leaving just the first letter, "L".
        Now += 100;
        Form.TimerTick();
        AfterRestart = DocText(*Demo);
        Form.BackBtn->click();
        AfterLeaving = DocText(*Demo);
        EXPECT_EQ(PersonalizeFlashFlags, 0);
        return Click(Form, Form.CancelBtn);
    };
    RunQuickPersonalization(false);
    // The typed text goes in front of the section end, so the new document's own text comes last.
    EXPECT_EQ(Typed, std::string(PersonalizeSampleText) + Empty);
    EXPECT_EQ(AfterRestart, "L" + Empty);
    EXPECT_EQ(AfterLeaving, Empty);
}

TEST_F(PersonalizeIsolated, BlinkingFramesFollowTheStepAndStopWithIt) {
    Answer({mrYes});
    PersonalizeScript = [&](TPersonalizeForm& Form) {
        uint32_t Now = 5000;
        Form.Clock = [&Now] { return Now; };
        // With Now at 5000 the first tick is long due and turns the frame on. At 5500 it stays on;
        // at 6100, 1100 ms after the change, it goes off.
        Form.LastTick = 0;
        Form.TimerTick();
        EXPECT_EQ(PersonalizeFlashFlags, pfCommandBand);
        Now += 500;
        Form.TimerTick();   // within the second: unchanged
        EXPECT_EQ(PersonalizeFlashFlags, pfCommandBand);
        Now += 600;
        Form.TimerTick();
        EXPECT_EQ(PersonalizeFlashFlags, 0);
        GoToStep(Form, 4);
        Now += 1000;
        Form.TimerTick();
        // The frame went off at the last change, so this tick turns it on again, now for step 4. A
        // control board that is not shown has nothing to blink, hence the 0.
        EXPECT_EQ(PersonalizeFlashFlags, Options.View.ControlBoard ? pfControlBoard : 0);
        return Click(Form, Form.CancelBtn);
    };
    RunQuickPersonalization(false);
    EXPECT_EQ(PersonalizeFlashFlags, 0);
}

TEST_F(PersonalizeIsolated, CancelGivesBackOptionsToolbarsColorsAndSounds) {
    WriteBasicScheme();
    TToolbarSettings& Bands = ToolbarManager().ActiveSettings();
    const uint32_t Color = Bands.BackgroundColor;
    const uint8_t Size = Bands.ButtonSize;
    const TColorScheme Scheme = CurrentColorScheme;
    const std::string Sounds = M().Settings.SoundScheme;
    const uint16_t LoadSave = Options.LoadSave.Flags;
    // The bit is set beforehand so that both its clearing during the run and its return after
    // Cancel can be seen.
    const uint16_t Spelling = Options.SpellcheckFlags2 | 0x80;
    Options.SpellcheckFlags2 = Spelling;
    Answer({mrYes});
    PersonalizeScript = [&](TPersonalizeForm& Form) {
        EXPECT_EQ(Options.SpellcheckFlags2 & 0x80, 0);   // no spelling marks while it runs
        // The steps are visited in rising order because GoToStep only moves forward.
        GoToStep(Form, 1);
        Form.LargeRdBtn->click();
        EXPECT_EQ(ToolbarManager().ActiveSettings().ButtonSize, 2);
        GoToStep(Form, 5);
        Form.ColorBoxClick(8);
        EXPECT_EQ(ToolbarManager().ActiveSettings().BackgroundColor, PersonalizeBoxColors[8]);
        GoToStep(Form, 7);
        Form.SchemeLstBx->setCurrentRow(3);
        EXPECT_TRUE(TColorManager::SameColors(CurrentColorScheme, Form.Schemes[3]));
        GoToStep(Form, 8);
        Form.SoundsChkBx->click();
        EXPECT_NE(M().Settings.SoundScheme, Sounds);
        GoToStep(Form, 9);
        Form.BackupChkBx->click();
        EXPECT_NE(Options.LoadSave.Flags, LoadSave);
        return Click(Form, Form.CancelBtn);
    };
    RunQuickPersonalization(false);
    // The active settings are fetched anew, so the check covers what is in force after Cancel.
    EXPECT_EQ(ToolbarManager().ActiveSettings().BackgroundColor, Color);
    EXPECT_EQ(ToolbarManager().ActiveSettings().ButtonSize, Size);
    EXPECT_TRUE(TColorManager::SameColors(CurrentColorScheme, Scheme));
    EXPECT_EQ(M().Settings.SoundScheme, Sounds);
    EXPECT_EQ(Options.LoadSave.Flags, LoadSave);
    EXPECT_EQ(Options.SpellcheckFlags2, Spelling);
}

TEST_F(PersonalizeIsolated, FinishKeepsTheChoices) {
    // No replies are queued, since Finish outside a first run is expected to ask nothing.
    Answer({});
    PersonalizeScript = [&](TPersonalizeForm& Form) {
        GoToStep(Form, 1);
        Form.SmallRdBtn->click();
        int Result = mrNone;
        while (Result == mrNone) Result = Click(Form, Form.NextBtn);
        return Result;
    };
    RunQuickPersonalization(false);
    EXPECT_EQ(ToolbarManager().ActiveSettings().ButtonSize, 0);
    EXPECT_TRUE(Script->Questions.empty());
}

TEST_F(PersonalizeIsolated, TheFirstStartOffersTheWizard) {
    // The caption table is shared by other message boxes, so the offer has to leave it, and the
    // wide button setting, as before.
    const std::string Yes = MessageButtonCaptions[mbYes];
    Options.Internal.RunCount = 3;
    OfferQuickPersonalization();
    EXPECT_TRUE(Script->Questions.empty());

    Options.Internal.RunCount = 0;
    bool Started = false, FirstRun = false;
    PersonalizeScript = [&](TPersonalizeForm& Form) {
        Started = true;
        FirstRun = Form.FirstRun;
        // Ends the wizard at once with OK, without walking through the steps. The second reply
        // queued below is for the closing message.
        return int(mrOk);
    };
    Answer({mrYes, mrOk});
    OfferQuickPersonalization();
    EXPECT_TRUE(Started);
    EXPECT_TRUE(FirstRun);
    ASSERT_EQ(Script->Questions.size(), 2u);
    EXPECT_EQ(Script->Questions[0].Text, "Thanks for installing Quenvale Word Processor.\r\rYou might want to set up "
                                         "Quenvale right away to suit your own tastes. This will take only a couple of "
                                         "minutes.\r");
    EXPECT_EQ(Script->Questions[0].Buttons, mbsYesNo);
    EXPECT_EQ(MessageButtonCaptions[mbYes], Yes);
    EXPECT_FALSE(WideMessageButtons);

    Started = false;
    // RunCount is not set again, so the offer must still appear. No leads to the hint about the
    // menus instead of the wizard, and OK closes that hint.
    Answer({mrNo, mrOk});
    OfferQuickPersonalization();
    EXPECT_FALSE(Started);
    ASSERT_EQ(Script->Questions.size(), 2u);
    EXPECT_EQ(Script->Questions[1].Text,
              "You can always personalize Quenvale to your liking through the \"View\" and \"Tools\" commands of the "
              "main menu at the top of the Quenvale window. You can also right-click various GUI elements for "
              "additional settings.");
}

} // namespace QV_FILE_NS
} // namespace qv::test
