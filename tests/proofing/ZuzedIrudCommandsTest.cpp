// The Zuzed Irud commands through the command manager: 863 edits the list of
// typed words with its page of switches (Cancel restoring them), 864 adds the
// selected texts by the letter-case rules, with their reasons and messages.
#include "proofing/ZuzedIrudCommands.h"

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/ToolsCommands.h"
#include "document/Doc.h"
#include "foundation/BaseForm.h"
#include "foundation/ControlsW.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/StrLstEditForm.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/ZuzedIrudListForm.h"
#include "tests/TestSupport.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/foundation/WindowTestSupport.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <QCheckBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// Runs the commands against a real manager whose folder holds three lexicons and a single
// descriptor, for language 1033. Us is borrowed from that manager and is valid until TearDown
// replaces it.
class ZuzedIrudCommands : public test::TCommandFixture {
protected:
    test::TManagerFixture F;
    TOptions SavedOptions;
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    TSpellchecker* Us = nullptr;

    void SetUp() override {
        TCommandFixture::SetUp();
        // Options is global and the tests change its switches, so the copy is taken before
        // anything else touches it.
        SavedOptions = Options;
        for (const char* Name : {"english.zlx", "us.zlx", "uk.zlx"})
            std::filesystem::copy_file(test::ShippedLexicons() + Name, F.Path(Name));
        test::WriteFile(F.Path("en-US.qsp"), "[General]\r\nLanguage=1033\r\n");
        // The scan has to follow the copying and writing above, since it reads what is in the
        // folder.
        F.Manager->ScanDescriptors();
        // Ownership moves to the global slot where the commands look; F.Manager is empty from here
        // on.
        ReplaceSpellcheckManager(std::move(F.Manager));
        Us = SpellcheckManager().FindSpellchecker(1033, true);
        ASSERT_NE(Us, nullptr);
        InstallFileCommands();
        InstallZuzedIrudCommands();
        SetActiveDoc(Doc.get());
    }
    void TearDown() override {
        // The document is deactivated while it still exists, and the remembered spellchecker is
        // cleared before the manager that owns it goes; the other way round the pointer would
        // dangle for a moment.
        SetActiveDoc(nullptr);
        ToolsCommandServices() = TToolsCommandServices{};
        ZuzedIrudListEditor() = nullptr;
        ZuzedIrudCommandSpellchecker() = nullptr;
        ReplaceSpellcheckManager(nullptr);
        Options = SavedOptions;
        TCommandFixture::TearDown();
    }
    // One paragraph per text, each run in its language.
    void SetPars(const std::vector<std::pair<std::string, uint16_t>>& Pars) {
        for (size_t I = 0; I < Pars.size(); ++I) {
            TStreamBuilder B;
            // The language item comes before the run so that the run's text carries it.
            B.Item(csLanguage, Pars[I].second).Run(Pars[I].first).Mark();
            test::SetParContent(*Doc, int32_t(I), B);
        }
    }
    std::vector<std::string> Entries() const { return Us->ZuzedIrudWords.Items; }
    // -100 stands for a missing entry, because 0 is a real count: that of a word just added. The
    // lookup ignores case, so "house" also finds "House".
    int32_t CountOf(const std::string& Text) const {
        const int32_t I = Us->ZuzedIrudWords.IndexOf(Text);
        return I < 0 ? -100 : Us->ZuzedIrudWords.Counts[size_t(I)];
    }
};

TEST_F(ZuzedIrudCommands, AddingNeedsASelectionOfOneLanguage) {
    SetPars({{"Hello world", 1033}, {"Bonjour", 1036}});
    TCommandManager& M = CommandManager();
    // Editing the list needs no selection; adding does, and reason 7 is given without one.
    EXPECT_TRUE(M.IsEnabled(863));
    EXPECT_FALSE(M.IsEnabled(864));
    EXPECT_EQ(M.Reason(), 7);
    // Covers "world" and "Bon", so two languages meet in one selection and reason 80 replaces 7.
    Doc->SelectRange(0, 6, 1, 3, 0);
    EXPECT_FALSE(M.IsEnabled(864)) << "English and French";
    EXPECT_EQ(M.Reason(), 80);
    Doc->SelectRange(0, 0, 0, 5, 0);
    EXPECT_TRUE(M.IsEnabled(864));
}

TEST_F(ZuzedIrudCommands, AddingFollowsTheLetterCaseRules) {
    Us->ZuzedIrudWords.Count("house", 4);
    SetPars({{"  house", 1033}, {"Garden", 1033}, {"Xqzzt", 1033}, {"new york city", 1033}, {"Paris", 1033}});
    struct TCase {
        int32_t Par;
        const char* Expected;   // the entry that holds the text afterwards
        int32_t Count;
    } Cases[] = {
        {0, "house", 5},           // present (leading blanks dropped): counted once more
        {1, "garden", 0},          // capital only at the start: the lexicons take "garden"
        {2, "Xqzzt", 0},           // no word: kept as typed
        {3, "new york city", 0},   // no capitals: as it is
        {4, "Paris", 0},           // "paris" is wrong; the first suggestion is "Paris"
    };
    for (const TCase& C : Cases) {
        // The paragraph's length includes its mark, so one less selects just the text.
        Doc->SelectRange(C.Par, 0, C.Par, Doc->ParLength(C.Par) - 1, 0);
        // Cleared for each case, so that a change left over from the case before cannot satisfy
        // the check.
        Us->DescriptorChanged = false;
        CommandManager().ExecuteCommand(864);
        const int32_t I = Us->ZuzedIrudWords.IndexOf(C.Expected);
        ASSERT_GE(I, 0) << C.Expected;
        // IndexOf would also find "Garden" when asked for "garden"; only this comparison proves
        // the stored spelling.
        EXPECT_EQ(Us->ZuzedIrudWords.Items[size_t(I)], C.Expected);
        EXPECT_EQ(CountOf(C.Expected), C.Count) << C.Expected;
        EXPECT_TRUE(Us->DescriptorChanged) << C.Expected;
    }
    // The command remembers the spellchecker it last worked with.
    EXPECT_EQ(ZuzedIrudCommandSpellchecker(), Us);
}

TEST_F(ZuzedIrudCommands, OverlongTextsAndMissingSpellcheckers) {
    // One character over the limit of 63.
    const std::string Long(64, 'a');
    SetPars({{Long, 1033}, {"Hallo", 1031}, {"none", 1024}});
    struct TCase {
        int32_t Par;
        const char* Message;
    } Cases[] = {
        {0, "The string that you want to add to Zuzed Irud is overlong. The maximum allowed is 63 characters."},
        {1, "Zuzed Irud is not available for the \"German (Germany)\" language because you do not have a spellchecker "
            "for this language. Please install a spellchecker for \"German (Germany)\" first."},
        {2, "Zuzed Irud is not available for text fragments marked with the \"<none>\" language."},
    };
    for (const TCase& C : Cases) {
        Doc->SelectRange(C.Par, 0, C.Par, Doc->ParLength(C.Par) - 1, 0);
        // A fresh script for each case: it answers one message with OK and starts with no recorded
        // questions.
        TMessageBoxScript Script{{mrOk}};
        CommandManager().ExecuteCommand(864);
        ASSERT_EQ(Script.Questions.size(), 1u) << C.Par;
        EXPECT_EQ(Script.Questions[0].Text, C.Message);
    }
    EXPECT_TRUE(Us->ZuzedIrudWords.Empty()) << "nothing was added";
}

TEST_F(ZuzedIrudCommands, EditingTheListKeepsCountsAndCancelRestoresTheSwitches) {
    Us->ZuzedIrudWords.Count("house", 7);
    Us->ZuzedIrudWords.Count("garden", 2);
    SetPars({{"text", 1033}});
    Doc->SelectRange(0, 0, 0, 4, 0);
    // Has no answers prepared; the last check of the test shows that no message was asked for.
    TMessageBoxScript Script;
    // Starts with 0x1000 and 0x2000 set and 0x4000 clear, which is why the masked value after
    // Cancel must be 0x3000 again.
    Options.Edit.Flags = (Options.Edit.Flags | 0x1000 | 0x2000) & ~0x4000;
    Options.Edit.ZuzedIrud_SuggAddedLength = 2;
    Options.SpellcheckFlags2 |= 0x80;
    Us->ZuzedIrudCollectsWords = true;
    std::string Caption;
    // Cancel: every switch the page changed comes back, the list stays.
    ZuzedIrudListEditor() = [&](TSpellchecker&, std::vector<std::string>& Items, const std::string& C) {
        Caption = C;
        Items = {"other"};
        Options.Edit.Flags &= ~0x1000;
        Options.Edit.Flags |= 0x4000;
        Options.Edit.ZuzedIrud_SuggAddedLength = 9;
        Us->ZuzedIrudCollectsWords = false;
        return false;
    };
    CommandManager().ExecuteCommand(863);
    EXPECT_EQ(Caption, "Zuzed Irud - English (United States)");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"garden", "house"}));
    EXPECT_EQ(Options.Edit.Flags & 0x7000, 0x3000);
    EXPECT_EQ(Options.Edit.ZuzedIrud_SuggAddedLength, 2);
    EXPECT_TRUE(Us->ZuzedIrudCollectsWords);
    // OK: kept entries keep their counts, new ones start at 0, the offer bit goes.
    ZuzedIrudListEditor() = [](TSpellchecker&, std::vector<std::string>& Items, const std::string&) {
        // House and house are one entry. The first spelling given wins, yet the count of 7 carries
        // over from the old "house"; garden is not in the list and goes.
        Items = {"House", "apple", "house"};
        return true;
    };
    Us->DescriptorChanged = false;
    CommandManager().ExecuteCommand(863);
    // The list is kept sorted without regard to case, whatever order the editor returned.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"apple", "House"}));
    EXPECT_EQ(CountOf("house"), 7);
    EXPECT_EQ(CountOf("apple"), 0);
    EXPECT_EQ(CountOf("garden"), -100);
    EXPECT_EQ(Options.Edit.Flags & 0x2000, 0);
    EXPECT_TRUE(Us->DescriptorChanged);
    EXPECT_TRUE(Script.Questions.empty());
}

TEST_F(ZuzedIrudCommands, ThePageOfTheListEditor) {
    Us->ZuzedIrudWords.Count("house", 1);
    SetPars({{"text", 1033}});
    Doc->SelectRange(0, 0, 0, 4, 0);
    Options.Edit.Flags = (Options.Edit.Flags | 0x1000) & ~0x4000;
    Options.Edit.ZuzedIrud_SuggAddedLength = 3;
    Options.SpellcheckFlags2 |= 0x80;
    Us->ZuzedIrudCollectsWords = true;
    bool Checked = false;
    // Has to be set up before the command runs, because the command returns only after the dialog
    // closes; the lambda does its work while the dialog is open.
    test::WhenShown<TStrLstEditForm>([&](TStrLstEditForm* Form) {
        Checked = true;
        auto* On = Form->findChild<QCheckBox*>(QStringLiteral("ZuzedIrudOnChkBx"));
        auto* Collect = Form->findChild<QCheckBox*>(QStringLiteral("ZuzedIrudCollectChkBx"));
        auto* Exclude = Form->findChild<QCheckBox*>(QStringLiteral("ZuzedIrudExcludeChkBx"));
        auto* Length = Form->findChild<TUpDownEdit*>(QStringLiteral("ZuzedIrudLengthEdt"));
        // A failed ASSERT leaves only the lambda, not the test.
        ASSERT_TRUE(On && Collect && Exclude && Length);
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("Zuzed Irud - English (United States)"));
        EXPECT_EQ(Form->StrLstBx->count(), 1);
        // The same limit of 63 that adding a selection enforces.
        EXPECT_EQ(Form->StrEdt->maxLength(), 63);
        EXPECT_TRUE(On->isChecked());
        EXPECT_TRUE(Collect->isChecked());
        EXPECT_EQ(Length->Value, 3);
        // The page's boxes lie above and below the list, clear of the button row.
        EXPECT_LT(On->geometry().bottom(), Form->StrEdt->y());
        EXPECT_GT(Collect->y(), Form->StrLstBx->geometry().bottom());
        EXPECT_LT(Length->geometry().bottom(), Form->Buttons->Buttons[0]->y());
        // Excluding needs collecting, which needs the switch.
        Collect->click();
        EXPECT_FALSE(Us->ZuzedIrudCollectsWords);
        EXPECT_FALSE(Exclude->isEnabled());
        Collect->click();
        Exclude->click();
        EXPECT_NE(Options.Edit.Flags & 0x4000, 0);
        // Switching completion off disables the controls that depend on it but does not clear the
        // exclusion bit, which is still expected after the dialog closes.
        On->click();
        EXPECT_EQ(Options.Edit.Flags & 0x1000, 0);
        EXPECT_FALSE(Collect->isEnabled());
        EXPECT_FALSE(Length->isEnabled());
        On->click();
        // Setting the text is enough to store a valid length; no button is needed.
        Length->setText(QStringLiteral("5"));
        EXPECT_EQ(Options.Edit.ZuzedIrud_SuggAddedLength, 5);
        // An invalid length keeps the dialog open, as typed, past its warning
        // (the real one, answered from outside while its own loop runs).
        Length->setText(QStringLiteral("50"));
        const std::vector<std::string> Warned = test::ClickAnsweringMessages(Form->Buttons->Buttons[0]);
        EXPECT_EQ(Warned.size(), 1u);
        // Gives a close that might still be queued the chance to happen, so that the visibility
        // check means something.
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Length->text(), "50");
        Length->setText(QStringLiteral("4"));
        // With a valid length the same button closes the dialog and lets the command return.
        Form->Buttons->Buttons[0]->click();
    });
    CommandManager().ExecuteCommand(863);
    // Without this the test would pass even if the dialog had never appeared.
    EXPECT_TRUE(Checked);
    // The last valid length is kept, neither the earlier 5 nor the refused 50.
    EXPECT_EQ(Options.Edit.ZuzedIrud_SuggAddedLength, 4);
    EXPECT_NE(Options.Edit.Flags & 0x4000, 0);
    EXPECT_NE(Options.Edit.Flags & 0x1000, 0);
}

} // namespace QV_FILE_NS
} // namespace qv
