// The AutoCorrect Options and Smart Space Management dialogs, driven offscreen:
// Cancel puts everything back, the pair list follows the Replace and With fields,
// Add and Replace enable as the fields say, pair files load and save in UTF-8,
// and the spacing sets follow the Smart Space fields.
#include "foundation/CommonDlg.h"
#include "foundation/ControlsW.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/StrLstEditForm.h"
#include "platform/Locale.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectOptionsForm.h"
#include "tests/TestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QFileDialog>
#include <QRadioButton>


#include <fstream>
#include <sstream>

namespace qv {
namespace QV_FILE_NS {

// Drives the AutoCorrect dialogs through their own widgets and checks what they leave behind in
// the language options and the global flags. On the fixture, RunDialog queues a callback, opens
// the dialog and comes back once the callback has pressed one of its buttons; the checks on the
// outcome follow after that. The dialog edits the manager's English options, which outlive a
// single run, so tests that press OK or add pairs end by assigning a freshly built
// TAutocorrectLangOptions. The Smart Space and list checks use local objects or plain functions
// and need no manager.
constexpr int32_t EnglishUs = 1033;

class AutocorrectOptionsDialog : public ::testing::Test {
protected:
    // True only when SetUp found no manager. TearDown frees the manager in that case alone, so one
    // that existed before the test stays.
    bool MadeManager = false;
    uint16_t SavedFlags = 0;
    std::vector<std::string> SavedExts;
    bool SavedSuppressed = false;

    void SetUp() override {
        // Has to be asked before the create call, because afterwards there is a manager either
        // way.
        MadeManager = AutocorrectManager() == nullptr;
        CreateAutocorrectManager();
        SavedFlags = Options.AutocorrectFlags;
        SavedExts = Options.FileExts;
        // A known start value with bit 0x80 set, so that one click on FractChkBx clears it: 0x1BFF
        // becomes 0x1B7F.
        Options.AutocorrectFlags = 0x1BFF;
        SavedSuppressed = MessageBoxesSuppressed;
        // Some tests count the questions asked and answer them, so message boxes must really come
        // up here.
        MessageBoxesSuppressed = false;
    }
    void TearDown() override {
        // The scripted run of the pair file test captures that test's locals by reference; it must
        // not stay installed once they are gone.
        TOpenDialog::ScriptedRun = nullptr;
        MessageBoxesSuppressed = SavedSuppressed;
        Options.AutocorrectFlags = SavedFlags;
        Options.FileExts = SavedExts;
        if (MadeManager) FreeAutocorrectManager();
    }
    // Returns a reference into the manager, so assigning to English() replaces the options the
    // dialog works on.
    TAutocorrectLangOptions& English() { return AutocorrectManager()->GetLangOptions(EnglishUs); }

    // Runs the dialog with Act on it; Act ends it with one of its buttons.
    void RunDialog(const std::function<void(TAutocorrectOptionsForm*)>& Act, const std::string& Word = std::string()) {
        // The callback must be queued first: the next call opens the dialog and returns only when
        // it has closed.
        test::WhenShown<TAutocorrectOptionsForm>(Act);
        RunAutocorrectOptions(EnglishUs, Word);
    }
    // A list can have a current item that is not selected, so currentRow alone would report a pair
    // where none is marked. Gives -1 unless the current item is selected too.
    static int Row(TAutocorrectOptionsForm* F) {
        return F->RplcLstBx->currentItem() && F->RplcLstBx->currentItem()->isSelected() ? F->RplcLstBx->currentRow() : -1;
    }
};

TEST_F(AutocorrectOptionsDialog, CancelPutsBackPairsExceptionsSwitchesAndQuotes) {
    const std::vector<std::string> Pairs = English().Pairs;
    const std::vector<std::string> OtherEx = English().OtherEx;
    // The exception editor below takes item(0), which needs at least one entry.
    ASSERT_FALSE(OtherEx.empty());
    const uint8_t Quotes = English().Quotes;
    // Cancel (Buttons[1]) goes first and OK (Buttons[0]) second. The second pass relies on Cancel
    // having restored everything: it adds the same pair again and compares with the copies taken
    // before the loop.
    for (const bool Ok : {false, true}) {
        RunDialog([Ok](TAutocorrectOptionsForm* F) {
            EXPECT_EQ(F->windowTitle().toStdString(), "AutoCorrect Options: English (United States)");
            EXPECT_EQ(F->RplcLstBx->count(), int(F->Options->Pairs.size()));
            EXPECT_EQ(Row(F), -1) << "nothing selected at first";
            F->RplcEdt->insert("qqzv");
            F->WithEdt->insert("quiz");
            ASSERT_TRUE(F->AddBtn->isEnabled());
            F->AddBtn->click();
            EXPECT_EQ(F->RplcLstBx->currentItem()->text(), "qqzv");
            // The exceptions through their own list editor: the first one goes.
            test::WhenShown<TStrLstEditForm>([](TStrLstEditForm* L) {
                EXPECT_EQ(L->windowTitle(), "AutoCorrect Exceptions");
                L->StrEdt->setText(L->StrLstBx->item(0)->text());
                L->DelBtnClick();
                L->StrEdt->clear();
                L->Buttons->Buttons[0]->Click();
            });
            // The editor's callback is already queued at this point, since the click opens the
            // editor and the lines below expect it to be closed again.
            F->OtherExBtn->click();
            F->FractChkBx->click();
            F->GerGuillQuotesRadBtn->click();
            // The global flags change at the click, while the dialog is still open, so Cancel has
            // to write the old value back and not merely skip storing.
            EXPECT_FALSE(Options.AutocorrectFlags & 0x80);
            EXPECT_EQ(F->Options->Quotes, 3);
            (Ok ? F->Buttons->Buttons[0] : F->Buttons->Buttons[1])->Click();
        });
        if (!Ok) {
            EXPECT_EQ(English().Pairs, Pairs);
            EXPECT_EQ(English().OtherEx, OtherEx);
            EXPECT_EQ(Options.AutocorrectFlags, 0x1BFF);
            EXPECT_EQ(English().Quotes, Quotes);
        } else {
            EXPECT_GE(English().IndexOfReplace("qqzv"), 0);
            EXPECT_EQ(English().OtherEx.size(), OtherEx.size() - 1);
            EXPECT_EQ(Options.AutocorrectFlags, 0x1BFF & ~0x80);
            EXPECT_EQ(English().Quotes, 3);
        }
    }
    // OK left the added pair, the shorter exception list and the new quote style in the manager.
    // Default options keep them out of later tests.
    English() = TAutocorrectLangOptions(EnglishUs, nullptr);
}

TEST_F(AutocorrectOptionsDialog, ListFollowsTheFieldsAndAddAndReplaceEnableAsTheyShould) {
    ASSERT_TRUE(English().SetPair("qvzx", u"Quenvale rocks"));
    RunDialog([](TAutocorrectOptionsForm* F) {
        // A With text typed into an empty pair finds the pair it begins.
        F->WithEdt->insert("Quenvale r");
        // "Quenvale r" is the start of the stored "Quenvale rocks". The assertion also guards the
        // next line, which uses currentItem without a null check.
        ASSERT_GE(Row(F), 0);
        EXPECT_EQ(F->RplcLstBx->currentItem()->text(), "qvzx");
        // The click handler is called directly on the row already current; the With field then
        // holds the pair's full text in place of the part typed.
        F->RplcLstBxClick();
        EXPECT_EQ(F->WithEdt->text(), "Quenvale rocks");
        // An existing replace text: Add off; Replace off while With equals the stored text.
        EXPECT_FALSE(F->AddBtn->isEnabled());
        EXPECT_FALSE(F->RplcBtn->isEnabled());
        EXPECT_TRUE(F->DelBtn->isEnabled());
        // The text goes in at the cursor, which must stand at the end of the field for the stored
        // result to be "Quenvale rocks!".
        F->WithEdt->insert("!");
        EXPECT_TRUE(F->RplcBtn->isEnabled());
        F->RplcBtn->click();
        EXPECT_EQ(F->Options->GetPair(F->Options->IndexOfReplace("qvzx")).With, u"Quenvale rocks!");
        // The field and the stored text are equal again, so there is nothing left to replace.
        EXPECT_FALSE(F->RplcBtn->isEnabled());
        // The Replace field selects its pair ignoring case when no exact one exists.
        F->RplcEdt->setText("QVZX");
        EXPECT_EQ(F->RplcLstBx->currentItem()->text(), "qvzx");
        F->RplcEdt->setText("zzqqnew");
        EXPECT_TRUE(F->AddBtn->isEnabled());
        EXPECT_FALSE(F->RplcBtn->isEnabled());
        EXPECT_EQ(Row(F), -1);
        // OK with a pair typed but not added asks; No keeps the dialog open with
        // the pair as typed. The real question, answered from outside.
        const std::vector<std::string> First = test::ClickAnsweringMessages(F->Buttons->Buttons[0], {mbNo});
        EXPECT_EQ(First, std::vector<std::string>{
                             "Are you sure that you want close this dialog without adding \"zzqqnew\" to the list?"});
        // A close that was only queued would take effect in these rounds, so the visibility check
        // after them means something.
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        EXPECT_TRUE(F->isVisible());
        EXPECT_EQ(F->RplcEdt->text(), "zzqqnew");
        const std::vector<std::string> Second = test::ClickAnsweringMessages(F->Buttons->Buttons[0], {mbYes});
        EXPECT_EQ(Second.size(), 1u);
    });
    // Yes closes the dialog and drops the typed pair; it does not add it.
    EXPECT_LT(English().IndexOfReplace("zzqqnew"), 0);
    English() = TAutocorrectLangOptions(EnglishUs, nullptr);
}

TEST_F(AutocorrectOptionsDialog, PairFilesLoadAndSaveInUtf8AndBadLinesStayOut) {
    test::TScratchFolder Folder;
    const std::string In = Folder.File("in.txt"), Out = Folder.File("out.txt");
    {
        // The braces close the stream, so the bytes are in the file before the dialog reads it.
        std::ofstream F(In, std::ios::binary);
        // A byte order mark and four lines. Two are good: one with a Greek letter and a space in
        // its With text, one with a sign of four UTF-8 bytes.
        F << "\xEF\xBB\xBF" "omg\t\xCE\xA9 mega\r\n\tleading tab\tx\r\nsmile\t\xF0\x9F\x98\x80\r\na||b\tc\r\n";
    }
    std::string Offered;
    TOpenDialog::ScriptedRun = [&](TOpenDialog& D) {
        // Runs for the load and then for the save, so Offered ends up with the name proposed by
        // the save.
        Offered = D.FileName;
        D.Dialog()->selectFile(QString::fromStdString(D.Title == "Load From File" ? In : Out));
        return true;
    };
    RunDialog([](TAutocorrectOptionsForm* F) {
        TMessageBoxScript Warning({TMessageBoxAnswer{mrOk}});
        F->LoadBtn->click();
        // Loading replaces the list and does not add to it: the built-in pairs are gone and two of
        // the four lines remain.
        EXPECT_EQ(F->RplcLstBx->count(), 2) << "the line with a leading TAB and the one with \"||\" stay out";
        EXPECT_EQ(Row(F), -1);
        ASSERT_EQ(Warning.Questions.size(), 1u) << "the refused line is reported";
        F->SaveBtn->click();
        F->Buttons->Buttons[1]->Click();
    });
    EXPECT_EQ(Offered, "AutoCorrect Options English (United States).txt");
    std::ifstream Saved(Out, std::ios::binary);
    std::stringstream Bytes;
    Bytes << Saved.rdbuf();
    // The saved file has no byte order mark, ends its lines with CR LF and keeps the order of the
    // loaded pairs.
    EXPECT_EQ(Bytes.str(), "omg\t\xCE\xA9 mega\r\nsmile\t\xF0\x9F\x98\x80\r\n");
    EXPECT_GE(English().IndexOfReplace("teh"), 0) << "Cancel gave the pairs back";

    // Restore Default after its question gives the built-in pairs again.
    RunDialog([](TAutocorrectOptionsForm* F) {
        // With the list emptied by hand, a "teh" found afterwards can only come from the restore.
        F->Options->Pairs.clear();
        TMessageBoxScript Yes({TMessageBoxAnswer{mrYes}});
        F->RestoreBtn->click();
        ASSERT_EQ(Yes.Questions.size(), 1u);
        EXPECT_EQ(Yes.Questions[0].Text, "Do you want to restore the default \"Replace With\" pairs?");
        EXPECT_GE(F->Options->IndexOfReplace("teh"), 0);
        EXPECT_EQ(F->RplcLstBx->count(), int(F->Options->Pairs.size()));
        F->Buttons->Buttons[1]->Click();
    });
}

TEST_F(AutocorrectOptionsDialog, TheWordOfAddToAutoCorrectWaitsInTheReplaceField) {
    RunDialog(
        [](TAutocorrectOptionsForm* F) {
            EXPECT_EQ(F->RplcEdt->text(), "qzwrod");
            // Add is already enabled while the With field is still empty; a Replace text not yet
            // in the list is enough.
            EXPECT_TRUE(F->AddBtn->isEnabled());
            F->WithEdt->insert("word");
            F->AddBtn->click();
            F->Buttons->Buttons[0]->Click();
        },
        "qzwrod");
    const int32_t At = English().IndexOfReplace("qzwrod");
    ASSERT_GE(At, 0);
    EXPECT_EQ(English().GetPair(At).With, u"word");
    English() = TAutocorrectLangOptions(EnglishUs, nullptr);
}

TEST(SmartSpaceDialog, RemovingASignFromBeforeStopsTheSpaceBeforeIt) {
    TAutocorrectLangOptions French(12, nullptr);
    // In SepR a 0 means the sign gets a space before it, a 1 that it joins the text before it. The
    // field edited below lists the signs with a 0, hence "!" but not ".".
    ASSERT_EQ(French.SepR['!'], 0) << "French puts a space before !";
    ASSERT_EQ(French.SepR['.'], 1);
    test::WhenShown<TAutocorrectRulesForm>([](TAutocorrectRulesForm* F) {
        EXPECT_EQ(F->windowTitle(), "Smart Space Management");
        WideString Before = F->RightAdjEdt->GetWideText();
        // Must stop the callback on failure: erase with npos as its position would throw.
        ASSERT_NE(Before.find(u'!'), WideString::npos);
        EXPECT_EQ(Before.find(u'.'), WideString::npos);
        Before.erase(Before.find(u'!'), 1);
        F->RightAdjEdt->SetWideText(Before);
        F->NonbrSpcsChkBx->setChecked(false);
        F->Buttons->Buttons[0]->Click();
    });
    // Taken after the callback is queued but before the dialog runs, so it still holds the
    // untouched set.
    const std::array<uint8_t, 256> Left = French.SepL;
    ASSERT_TRUE(RunSmartSpaceDialog(French));
    EXPECT_EQ(French.SepR['!'], 1);
    EXPECT_EQ(French.SepR['?'], 0) << "the other signs keep their space";
    EXPECT_EQ(French.SepL, Left);
    EXPECT_FALSE(French.NonbrSpcs);
}

TEST(SmartSpaceDialog, DisplayTextRoundTripsEverySeparatorAndKeepsControlCodes) {
    for (const uint32_t Lang : {9u, 12u}) {
        TAutocorrectLangOptions L(Lang, nullptr);
        for (const auto* Set : {&L.SepL, &L.SepR}) {
            // Back starts out equal to the set, so the comparison shows whether reading the text
            // alters any entry.
            std::array<uint8_t, 256> Back = *Set;
            SpacingSetFromDisplayText(SpacingSetDisplayText(*Set), Back);
            EXPECT_EQ(Back, *Set) << Lang;
        }
    }
    std::array<uint8_t, 256> Set{};
    Set[9] = 1;
    // Signs in the text get 0 and separators left out of it get 1. The em dash and "!" are listed,
    // so 13 and "!" are 0; the en dash (14) and "?" are missing and turn to 1. The letter is
    // ignored and keeps its 0.
    SpacingSetFromDisplayText(u"\u2014 ! a", Set);
    EXPECT_EQ(Set[13], 0) << "the em dash stands for code 13";
    EXPECT_EQ(Set[14], 1);
    EXPECT_EQ(Set['!'], 0);
    EXPECT_EQ(Set['?'], 1);
    EXPECT_EQ(Set['a'], 0) << "no separator";
    EXPECT_EQ(Set[9], 1) << "codes below 33 keep their values";
}

TEST(AutocorrectListChecks, ExceptionAndExtensionEntries) {
    // An accepted entry has something before its closing point, "!" or "?". "etc" lacks the
    // closing sign, "a b." holds a space and "a,b." a comma.
    for (const char* Yes : {"etc.", "e.g.", "Mr.", "vs!", "a-b?"}) EXPECT_TRUE(IsValidCapSentException(Yes)) << Yes;
    for (const char* No : {".", "etc", "a b.", "a,b."}) EXPECT_FALSE(IsValidCapSentException(No)) << No;
    EXPECT_TRUE(IsValidFileExtension("txt"));
    EXPECT_FALSE(IsValidFileExtension(""));
    EXPECT_FALSE(IsValidFileExtension(".txt"));
}

} // namespace QV_FILE_NS
} // namespace qv
