// The spelling dialog, the spellchecker files' backup behind the Spellcheckers
// & Dictionaries dialog (Cancel, nested openings, uninstalling, a restore that
// fails) and the language dialogs, offscreen with their windows driven by the
// test.
#include "proofing/SpellcheckBackup.h"

#include "foundation/KeyboardLayouts.h"
#include "foundation/MsgBox.h"
#include "proofing/ChooseLangForm.h"
#include "proofing/LangSpecificFlagsForm.h"
#include "proofing/SpellcheckEditForm.h"
#include "proofing/SpellcheckForm.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"
#include "tests/foundation/WindowTestSupport.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <map>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;

// Every file of a folder (links read as links) with its bytes or link target.
std::map<std::string, std::string> Snapshot(const std::string& Folder) {
    // Keyed by file name, so two snapshots compare equal whatever order the folder is listed in.
    std::map<std::string, std::string> Out;
    // Goes one level deep; a subfolder fits neither branch below and is left out.
    for (const auto& E : fs::directory_iterator(Folder)) {
        const std::string Name = E.path().filename().string();
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be recorded with its target's bytes, and a link replaced by a copy would go
        // unnoticed.
        if (fs::is_symlink(E.symlink_status())) Out[Name] = "-> " + fs::read_symlink(E.path()).string();
        else if (E.is_regular_file()) Out[Name] = test::ReadFile(E.path().string());
    }
    return Out;
}

// The folder holds two spellcheckers, US (1033) and British (2057), that both list shared.tlx,
// while the British one also reaches a file in a second folder through a link. This lets the tests
// tell apart files that belong to one spellchecker, to both, or to neither.
class SpellDialogs : public testing::Test {
protected:
    test::TManagerFixture F;
    TSpellcheckManager& M = *F.Manager;
    TSpellcheckBackup Backup;
    test::TScratchFolder Outside;

    void SetUp() override {
        std::filesystem::copy_file(test::ShippedLexicons() + "english.zlx", F.Path("english.zlx"));
        std::filesystem::copy_file(test::ShippedLexicons() + "us.zlx", F.Path("us.zlx"));
        // The British spellchecker's main lexicon is a link, as the system's dictionaries are.
        test::WriteFile(Outside.File("target.tlx"), "linked\r\n");
        fs::create_symlink(Outside.File("target.tlx"), F.Path("linked.tlx"));
        test::WriteFile(F.Path("user.tlx"), "Quenvalia\r\n");
        test::WriteFile(F.Path("shared.tlx"), "sharedword\r\n");
        // Fixed and editable lexicons are listed apart, each section with its own count, which has
        // to match the number of entries.
        test::WriteFile(F.Path("en-US.qsp"), "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=3\r\n"
                                              "Lexicon1=english.zlx\r\nLexicon2=us.zlx\r\nLexicon3=shared.tlx\r\n"
                                              "[Editable Lexicons]\r\nCount=1\r\nLexicon1=user.tlx\r\n");
        test::WriteFile(F.Path("en-GB.qsp"), "[General]\r\nLanguage=2057\r\n[Fixed Lexicons]\r\nCount=2\r\n"
                                              "Lexicon1=linked.tlx\r\nLexicon2=shared.tlx\r\n"
                                              "[Editable Lexicons]\r\nCount=1\r\nLexicon1=gb user.tlx\r\n");
        test::WriteFile(F.Path("gb user.tlx"), "colour\r\n");
        M.ScanDescriptors();
        // The tests need both spellcheckers; a failure here skips the test body, but TearDown
        // still runs.
        ASSERT_EQ(M.Spellcheckers.size(), 2u);
    }
    // Runs for every test, also for those that never made a backup, and while the manager is still
    // alive.
    void TearDown() override { DiscardSpellcheckBackup(M, Backup); }
    // Finds the spellchecker by language, not by place in the list. The descriptor is loaded
    // first, since the language comes from it. The reference must not be kept across
    // FreeSpellcheckers; call this again after ChangeEverything.
    TSpellchecker& Us() {
        for (auto& S : M.Spellcheckers) {
            if (!S->Loaded) S->LoadDescriptor();
            if (S->Language == 1033) return *S;
        }
        // A reference cannot say "not found", so a missing spellchecker ends the test with an
        // exception.
        throw std::runtime_error("no US spellchecker");
    }
    // Changes of the kind the dialog makes: a word added, a new dictionary, a
    // dictionary removed; all written out as the spellcheckers are freed.
    void ChangeEverything(const std::string& NewName) {
        TSpellchecker& S = Us();
        if (!S.Initialized) S.Initialize();
        S.AddLexiconFile(F.Path(NewName), 2);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(S.AddToUserDictionary("blorptic", 0));
        S.RemoveLexicon(0, true);
        // Freeing writes the changes to disk, so a snapshot taken after this helper sees them. The
        // scan then fills the list again for the next step.
        M.FreeSpellcheckers();
        M.ScanDescriptors();
    }
};

TEST_F(SpellDialogs, CancelPutsEveryFileBackByteForByte) {
    // Taken before the backup, so it would also show a file that making the backup itself had
    // altered.
    const auto Before = Snapshot(F.Folder.Path());
    MakeSpellcheckBackup(M, Backup);
    ChangeEverything("new.tlx");
    // Makes sure the descriptor really changed; without that, the comparison after the restore
    // would prove nothing.
    ASSERT_NE(Snapshot(F.Folder.Path()).at("en-US.qsp"), Before.at("en-US.qsp"));
    // Has no answers ready, because a restore that succeeds must not show a message box; the last
    // check on Questions confirms it.
    TMessageBoxScript Script;
    EXPECT_TRUE(RestoreSpellcheckFiles(M, Backup).empty());
    auto After = Snapshot(F.Folder.Path());
    After.erase("new.tlx");   // made after the opening; no descriptor lists it any more
    EXPECT_EQ(After, Before);
    // The entry still starts with the link prefix, so the restore did not put a plain copy in the
    // link's place.
    EXPECT_EQ(After.at("linked.tlx").rfind("-> ", 0), 0u);
    EXPECT_TRUE(Script.Questions.empty());
    // The spellcheckers are found again, with the restored dictionaries.
    EXPECT_EQ(Us().EditableLexicons.size(), 1u);
}

TEST_F(SpellDialogs, NestedOpeningsRestoreToTheirOwnStart) {
    const auto AtFirst = Snapshot(F.Folder.Path());
    // First opening, closed with OK: its backup stays for the Options dialog.
    test::WhenShown<TSpellcheckEditForm>([this](TSpellcheckEditForm* Form) {
        ChangeEverything("first.tlx");
        // ChangeEverything freed the spellcheckers the form was showing, so its lists are filled
        // again before a button is clicked.
        Form->RefreshLists();
        Form->Buttons->Buttons[0]->Click();
    });
    RunSpellcheckEditDialog(M, Backup);
    ASSERT_TRUE(Backup.Exists);
    // This state includes first.tlx and the other changes accepted with OK, and the second Cancel
    // must bring back just this.
    auto AtSecond = Snapshot(F.Folder.Path());
    // Second opening, cancelled: back to the state at the second opening.
    test::WhenShown<TSpellcheckEditForm>([this](TSpellcheckEditForm* Form) {
        ChangeEverything("second.tlx");
        Form->RefreshLists();
        Form->Buttons->Buttons[1]->Click();
    });
    RunSpellcheckEditDialog(M, Backup);
    auto Now = Snapshot(F.Folder.Path());
    // The restore leaves a file made after the opening on disk, so it is taken out before
    // comparing.
    Now.erase("second.tlx");
    EXPECT_EQ(Now, AtSecond);
    // The Options dialog's Cancel: back to the first opening.
    ASSERT_TRUE(Backup.Exists);
    // The same backup object still holds the state of the first opening: neither the second
    // opening nor its Cancel may have replaced it.
    RestoreSpellcheckFiles(M, Backup);
    Now = Snapshot(F.Folder.Path());
    // Both added dictionaries are still in the folder, though the restored descriptors no longer
    // list them.
    Now.erase("second.tlx");
    Now.erase("first.tlx");
    EXPECT_EQ(Now, AtFirst);
}

TEST_F(SpellDialogs, ARestoreThatCannotWriteAFileNamesIt) {
    MakeSpellcheckBackup(M, Backup);
    // A folder now stands where the user dictionary was: it cannot be put back.
    fs::remove(F.Path("user.tlx"));
    fs::create_directory(F.Path("user.tlx"));
    // With a file inside, the folder cannot be removed by a plain delete, so the path stays
    // blocked.
    test::WriteFile(F.Path("user.tlx") + "/inside", "x");
    // A second missing file, which can be restored; it shows that one failure does not stop the
    // rest.
    fs::remove(F.Path("en-GB.qsp"));
    TMessageBoxScript Script({mrOk});
    const std::vector<std::string> Failed = RestoreSpellcheckFiles(M, Backup);
    // Stops here on a wrong count, as the next line reads the first element.
    ASSERT_EQ(Failed.size(), 1u);
    EXPECT_EQ(Failed[0], F.Path("user.tlx"));
    // The failure is told in a single message box, which names the path.
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_NE(Script.Questions[0].Text.find(F.Path("user.tlx")), std::string::npos);
    // What could be restored is.
    EXPECT_TRUE(fs::exists(F.Path("en-GB.qsp")));
}

TEST_F(SpellDialogs, UninstallKeepsWhatAnotherSpellcheckerListsAndNeverALinksTarget) {
    // The index is looked up by language, so the test does not rely on the order of the scan.
    size_t Gb = 0;
    for (size_t I = 0; I < M.Spellcheckers.size(); ++I) {
        M.Spellcheckers[I]->LoadDescriptor();
        if (M.Spellcheckers[I]->Language == 2057) Gb = I;
    }
    UninstallSpellchecker(M, Gb);
    EXPECT_EQ(M.Spellcheckers.size(), 1u);
    EXPECT_FALSE(fs::exists(F.Path("en-GB.qsp")));
    EXPECT_FALSE(fs::exists(F.Path("gb user.tlx")));
    // symlink_status asks about the link itself; a plain exists follows it and would answer for
    // the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(F.Path("linked.tlx"))));
    // The link went, its target stays; the lexicon the US spellchecker lists stays.
    EXPECT_TRUE(fs::exists(Outside.File("target.tlx")));
    EXPECT_TRUE(fs::exists(F.Path("shared.tlx")));
    EXPECT_TRUE(fs::exists(F.Path("english.zlx")));
}

TEST_F(SpellDialogs, DictionariesOutsideTheFolderAreRefused) {
    // No mine.tlx exists yet at this point, so the answer depends on the path alone.
    EXPECT_TRUE(IsInSpellcheckFolder(M, F.Path("mine.tlx")));
    EXPECT_FALSE(IsInSpellcheckFolder(M, Outside.File("mine.tlx")));
    EXPECT_FALSE(IsInSpellcheckFolder(M, F.Path("..")));
    // Only files directly in the folder are accepted; a subfolder of it is refused as well.
    EXPECT_FALSE(IsInSpellcheckFolder(M, F.Path("sub/mine.tlx")));
    // The Add... button asks again after the refusal and adds the second choice.
    TSpellcheckEditForm Form(M);
    // One path for each time the file dialog is asked: the first lies outside and is refused, the
    // second is accepted.
    std::vector<std::string> Answers{Outside.File("mine.tlx"), F.Path("mine.tlx")};
    // The file dialog is a function shared by the process. It is put back right after the click,
    // since the replacement refers to the local Answers.
    const TSpellcheckFileDialog Saved = SpellcheckFileDialog();
    SpellcheckFileDialog() = [&Answers](bool, const std::string&, const std::string&) {
        std::string A = Answers.front();
        Answers.erase(Answers.begin());
        return A;
    };
    // Written before the click, so that the second choice is a real dictionary.
    test::WriteFile(F.Path("mine.tlx"), "mineword\r\n");
    // Rows of the list match the indexes of M.Spellcheckers, so the US spellchecker's index
    // selects its row.
    for (size_t I = 0; I < M.Spellcheckers.size(); ++I)
        if (M.Spellcheckers[I]->Language == 1033) Form.SystemLstBx->setCurrentRow(int(I));
    // Provides the single answer needed, to the box that refuses the first path.
    TMessageBoxScript Script({mrOk});
    // Calls the button's handler directly; the form is never shown.
    Form.AddUsrLexBtnClick();
    SpellcheckFileDialog() = Saved;
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text.rfind("Spellchecker files should be stored under this folder:", 0), 0u);
    TSpellchecker& S = *M.Spellcheckers[size_t(Form.SpellcheckerIndex)];
    // The spellchecker keeps the full path, while the list shows the bare file name.
    EXPECT_EQ(S.EditableLexicons.back().FileName, F.Path("mine.tlx"));
    EXPECT_EQ(Form.UsrLexLstBx->currentItem()->text().toStdString(), "mine.tlx");
}

// ---------------------------------------------------------------------------
// The spelling dialog

TEST_F(SpellDialogs, SpellingDialogShowsTheFindingAndAnswersWithTheChosenSuggestion) {
    TSpellchecker& S = Us();
    S.Initialize();
    // Goes in as the proposed replacement and comes back as the text chosen in the dialog.
    std::string Replacement = "the";
    test::WhenShown<TSpellcheckForm>([](TSpellcheckForm* Form) {
        EXPECT_EQ(Form->windowTitle().toStdString().rfind("Spellcheck - ", 0), 0u);
        EXPECT_EQ(Form->MisspeltWordLbl->text().toStdString(), "&Missing from the dictionary:");
        EXPECT_EQ(Form->MisspeltWordEdt->text().toStdString(), "teh");
        EXPECT_EQ(Form->SuggestLstBx->currentRow(), 0);
        EXPECT_EQ(Form->ChangeBtn->toolTip().toStdString(), "Replace current document occurrence of \"teh\" with \"the\"");
        // Hints wait three times as long as elsewhere while the dialog shows.
        const int Usual = QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
        EXPECT_EQ(Form->ChangeBtn->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 3 * Usual);
        EXPECT_EQ(Form->SuggestLstBx->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 3 * Usual);
        EXPECT_EQ(Form->ChangeBtn->toolTipDuration(), 40000);
        // A click on a suggestion puts it into the replacement.
        emit Form->SuggestLstBx->itemClicked(Form->SuggestLstBx->item(1));
        // Item 1 is "ten", so the edit field no longer holds the "the" it was opened with.
        EXPECT_EQ(Form->RplcWithEdt->text().toStdString(), "ten");
        Form->ChangeBtn->click();
    });
    // The result tells the caller what was chosen: 1 for a change here, 3 for Cancel and 0 for
    // Ignore All in the calls below.
    EXPECT_EQ(ShowSpellingDialog(S, "teh", Replacement, {"the", "ten"}, false), 1);
    EXPECT_EQ(Replacement, "ten");

    test::WhenShown<TSpellcheckForm>([](TSpellcheckForm* Form) {
        // With no suggestions the list shows a placeholder row, and being disabled it cannot be
        // picked as a replacement.
        EXPECT_FALSE(Form->SuggestLstBx->isEnabled());
        EXPECT_EQ(Form->SuggestLstBx->item(0)->text().toStdString(), "(no suggestions)");
        Form->CancelBtn->click();
    });
    Replacement.clear();
    EXPECT_EQ(ShowSpellingDialog(S, "qxzzv", Replacement, {}, false), 3);

    test::WhenShown<TSpellcheckForm>([](TSpellcheckForm* Form) {
        EXPECT_EQ(Form->MisspeltWordLbl->text().toStdString(), "&Doubled words:");
        EXPECT_EQ(Form->SuggestLstBx->count(), 1);
        Form->IgnoreAllBtn->click();
    });
    Replacement = "the";
    EXPECT_EQ(ShowSpellingDialog(S, "the the", Replacement, {"the"}, true), 0);
    // Ignore All returns the same 0 as a plain ignore; what differs is that the whole pair "the
    // the" is now in the session lexicon, where Find gives its index, or a negative number if
    // absent.
    EXPECT_GE(S.SessionLexicon->Find("the the"), 0);
    // Done before the fixture takes down the manager and its spellcheckers.
    FreeSpellcheckForm();
}

TEST_F(SpellDialogs, ChangeAllRecordsThePairAndInAQuietSessionAsksForTheWholeDocument) {
    TSpellchecker& S = Us();
    S.Initialize();
    std::string Replacement = "the";
    test::WhenShown<TSpellcheckForm>([](TSpellcheckForm* Form) { Form->ChangeAllBtn->click(); });
    // To the caller Change All looks like a single change; the pair it recorded shows in the next
    // CheckWord.
    EXPECT_EQ(ShowSpellingDialog(S, "teh", Replacement, {"the"}, false), 1);
    std::vector<std::string> Suggestions;
    // The word is still not correct, but it has a verdict of its own, and the recorded replacement
    // comes first in the list.
    EXPECT_EQ(S.CheckWord("teh", nullptr, false, &Suggestions, 1033), wcInChangeList);
    ASSERT_FALSE(Suggestions.empty());
    EXPECT_EQ(Suggestions[0], "the");

    M.Hooks.SessionQuiet = [] { return true; };
    // Cleared so that the bit tested at the end can only come from this click.
    M.Flags = 0;
    test::WhenShown<TSpellcheckForm>([](TSpellcheckForm* Form) {
        EXPECT_FALSE(Form->IgnoreBtn->isEnabled());
        // Made inside the handler because the question is asked during the click; Yes agrees to
        // the whole document.
        TMessageBoxScript Script({mrYes});
        Form->ChangeAllBtn->click();
        EXPECT_EQ(Script.Questions.size(), 1u);
    });
    // Returns 3, as Cancel does, although Yes was answered: the request for the whole document is
    // passed on in the lowest bit of M.Flags.
    EXPECT_EQ(ShowSpellingDialog(S, "wrod", Replacement, {"word"}, false), 3);
    EXPECT_EQ(M.Flags & 1, 1);
    FreeSpellcheckForm();
}

// ---------------------------------------------------------------------------
// Language dialogs

TEST(LanguageDialogs, ChooserReportsAnUnchangedLanguageOnlyWhenAsked) {
    // The same unchanged pick is confirmed twice, without and with the option, so only the option
    // can make the result differ.
    for (uint8_t Options : {uint8_t(0), clReportUnchanged}) {
        test::WhenShown<TChooseLangForm>([](TChooseLangForm* Form) {
            ASSERT_NE(Form->LangLstBx->currentItem(), nullptr);
            EXPECT_EQ(Form->LangLstBx->currentItem()->data(Qt::UserRole).toInt(), 1036);
            Form->Buttons->Buttons[0]->Click();
        });
        // Passed in as the current language; the handler checks that its row is selected and
        // confirms it as it is.
        int32_t Language = 1036;
        EXPECT_EQ(RunChooseLangDialog(Language, Options, "Language", 16000), Options == clReportUnchanged);
        EXPECT_EQ(Language, 1036);
    }
    // The neutral entry comes after the recent languages when offered.
    int32_t LastRecent = -1;
    const std::vector<int32_t> Entries = LanguageListEntries(true, UnsetInt32, LastRecent);
    ASSERT_GT(Entries.size(), size_t(LastRecent + 1));
    EXPECT_EQ(Entries[size_t(LastRecent + 1)], 1024);
    // Confirming a language puts it at the front of the recent ones, even when it did not change.
    EXPECT_EQ(LangManager().History.front(), 1036);
}

TEST(LanguageDialogs, FlagListSetsAndClearsItsBitsAndKeepsTheOthers) {
    // The place of a name gives its bit: the first is 0x1, the second 0x2, the third 0x4.
    const TLangFlagNames Table{1036, {"Un", "Deux", "Trois"}};
    test::WhenShown<TLangSpecificFlagsForm>([](TLangSpecificFlagsForm* Form) {
        ASSERT_EQ(Form->ChkLstBx->count(), 3);
        EXPECT_EQ(Form->ChkLstBx->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(Form->ChkLstBx->item(1)->checkState(), Qt::Unchecked);
        Form->ChkLstBx->item(0)->setCheckState(Qt::Unchecked);
        Form->ChkLstBx->item(2)->setCheckState(Qt::Checked);
        Form->Buttons->Buttons[0]->Click();
    });
    // Bit 0x100 has no name in the table and must survive. Clearing the first box and ticking the
    // third takes 0x101 to 0x100 and then to 0x104.
    uint32_t Flags = 0x101;
    EXPECT_TRUE(RunLangSpecificFlagsDialog("Options", Table, Flags));
    EXPECT_EQ(Flags, 0x104u);
    // Ticks the second box and cancels: OK would have given 0x106, but the flags stay at 0x104.
    test::WhenShown<TLangSpecificFlagsForm>([](TLangSpecificFlagsForm* Form) {
        Form->ChkLstBx->item(1)->setCheckState(Qt::Checked);
        Form->Buttons->Buttons[1]->Click();
    });
    EXPECT_FALSE(RunLangSpecificFlagsDialog("Options", Table, Flags));
    EXPECT_EQ(Flags, 0x104u);
}

} // namespace QV_FILE_NS
} // namespace qv
