// The "Specify Password" dialog of saving: the rules and their messages, the
// password remembered for the run and where it may (and may not) be found.
#include "formats/EncPswdForSavingForm.h"

#include "document/Doc.h"
#include "files/Backups.h"
#include "files/DocFormats.h"
#include "files/SaveCommands.h"
#include "foundation/Constants.h"
#include "foundation/Encrypt.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/WriterTestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// Runs the dialog that asks for a password when a document is saved enciphered, from its checks on
// the two entries to what it leaves on disk. Tests fill both edits through Type and press
// Buttons[0] to accept or Buttons[1] to close; some build the form themselves, others go through
// AskPasswordForSaving with SavingPasswordDialogScript acting as the user. The remembered password
// and bit 2 of Options.LoadSave.ReuseEncPass outlive a form and are global, so each test starts
// and ends with the password forgotten. The last larger test drives real saves and searches the
// written files for the password.
class SavingPassword : public ::testing::Test {
protected:
    uint8_t SavedReuse = 0;
    void SetUp() override {
        SavedReuse = Options.LoadSave.ReuseEncPass;
        Options.LoadSave.ReuseEncPass = 0;
        // Zeroing the option is not relied on to drop a password kept by an earlier test, and some
        // tests expect none at the start.
        ForgetSavingPassword();
    }
    void TearDown() override {
        Options.LoadSave.ReuseEncPass = SavedReuse;
        ForgetSavingPassword();
        // A script may hold references to locals of its test, as the one capturing Password does,
        // so it must not outlive that test.
        SavingPasswordDialogScript = nullptr;
    }
    // Takes UTF-8 bytes and replaces the whole text of each edit, including a password the form
    // filled in by itself.
    static void Type(TEncPswdForSavingForm& F, const char* First, const char* Second) {
        F.PasswordEdt->setText(QString::fromUtf8(First));
        F.RetypePasswordEdt->setText(QString::fromUtf8(Second));
    }
    // The stored value is enciphered, so it is deciphered here for comparison; tests that need the
    // stored form call RememberedSavingPassword directly.
    static std::string Remembered() { return EncryptionManager().DecryptText(RememberedSavingPassword()); }
};

TEST_F(SavingPassword, EachRuleHasItsMessageAndKeepsTheDialogOpen) {
    struct TCase {
        const char* First;
        const char* Second;
        const char* Message;
        bool FirstCleared;
        bool SecondCleared;
    };
    // Each row breaks one rule while passing those before it. "abc" matches its repeat, so only
    // its length is wrong; "Secret12" has exactly 8 characters, so the length rule lets it
    // through; the last pair differs only in the case of the S, which shows that the comparison
    // minds case. Only a blank second entry leaves the first one standing.
    const TCase Cases[] = {
        {"", "whatever", "Please specify a non-blank password.", true, true},
        {"abc", "abc", "The password cannot be shorter than 8 characters.", true, true},
        {"Secret12", "", "Please reenter password.", false, true},
        {"Secret12", "secret12", "Both password entries must match.", true, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        TEncPswdForSavingForm F;
        std::vector<std::string> Shown;
        bool Open = false, FirstEmpty = false, SecondEmpty = false;
        // Shown as the user meets it; the real message answered from outside
        // while its own event loop runs.
        test::RunShownModal(F, [&] {
            Type(F, C.First, C.Second);
            Shown = test::ClickAnsweringMessages(F.Buttons->Buttons[0]);
            // Gives a close that was merely queued the chance to happen, so that isVisible below
            // really means the dialog stayed open.
            for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
            Open = F.isVisible();
            FirstEmpty = F.PasswordEdt->text().isEmpty();
            SecondEmpty = F.RetypePasswordEdt->text().isEmpty();
        });
        // Exactly one message is expected, so an entry that breaks several rules may not bring up
        // a chain of them.
        EXPECT_EQ(Shown, std::vector<std::string>{C.Message});
        EXPECT_TRUE(Open);
        EXPECT_EQ(FirstEmpty, C.FirstCleared);
        EXPECT_EQ(SecondEmpty, C.SecondCleared);
    }
    // The box is never ticked here and every entry was refused, so nothing may have been kept.
    EXPECT_TRUE(RememberedSavingPassword().empty());
}

TEST_F(SavingPassword, AnEightCharacterPasswordIsReturnedAsTyped) {
    SavingPasswordDialogScript = [](TEncPswdForSavingForm& F) {
        // The accented letter is two bytes in UTF-8 but one character, so this text has 9 bytes
        // and 8 characters, the shortest length allowed. It comes back as 8 bytes, with the single
        // byte E9 for that letter.
        Type(F, "Pa\xC3\xA9ss 12", "Pa\xC3\xA9ss 12");
        F.Buttons->Buttons[0]->Click();
        return F.ModalResult();
    };
    std::string Password;
    ASSERT_TRUE(AskPasswordForSaving(Password));
    EXPECT_EQ(Password, "Pa\xE9ss 12");   // in code page 1252
    SavingPasswordDialogScript = [](TEncPswdForSavingForm& F) {
        F.Buttons->Buttons[1]->Click();
        return F.ModalResult();
    };
    EXPECT_FALSE(AskPasswordForSaving(Password));
}

TEST_F(SavingPassword, TheEntriesTakeAtMost64Characters) {
    TEncPswdForSavingForm F;
    for (QLineEdit* E : {F.PasswordEdt, F.RetypePasswordEdt}) {
        EXPECT_EQ(E->echoMode(), QLineEdit::Password);
        // The text is filled exactly to the limit first; insert then acts like typing at the
        // cursor, and the 65th character must be dropped.
        E->setText(QString(64, QChar('k')));
        E->insert(QStringLiteral("z"));
        EXPECT_EQ(E->text(), QString(64, QChar('k')));
    }
}

// Three forms are built one after the other, because what matters is how a new form starts from
// the state the last one left: box off and empty, then box on and both edits filled, then off and
// empty again.
TEST_F(SavingPassword, TheRememberedPasswordIsOfferedOnlyWithTheBoxOn) {
    {
        TEncPswdForSavingForm F;
        EXPECT_FALSE(F.MemChkBx->isChecked());
        Type(F, "Holiday2024", "Holiday2024");
        F.MemChkBx->click();
        // Ticking the box changes the option at once, before any button is pressed. The caption
        // turns to "Close" because leaving the dialog no longer undoes everything.
        EXPECT_EQ(Options.LoadSave.ReuseEncPass & 2, 2);
        EXPECT_EQ(F.CancelCaption(), "Close");
        F.Buttons->Buttons[0]->Click();
        EXPECT_EQ(F.ModalResult(), mrOk);
    }
    EXPECT_EQ(Remembered(), "Holiday2024");
    EXPECT_NE(RememberedSavingPassword(), "Holiday2024");   // kept enciphered
    {
        TEncPswdForSavingForm F;
        EXPECT_TRUE(F.MemChkBx->isChecked());
        EXPECT_EQ(F.PasswordEdt->text(), "Holiday2024");
        EXPECT_EQ(F.RetypePasswordEdt->text(), "Holiday2024");
        // No button follows: unticking alone must be enough for the next form to start empty.
        F.MemChkBx->click();
        EXPECT_EQ(Options.LoadSave.ReuseEncPass & 2, 0);
    }
    TEncPswdForSavingForm F;
    EXPECT_FALSE(F.MemChkBx->isChecked());
    EXPECT_TRUE(F.PasswordEdt->text().isEmpty());
    EXPECT_TRUE(F.RetypePasswordEdt->text().isEmpty());
}

// With the box ticked in this dialog, Close keeps the first entry without applying the rules:
// "abc" is too short and has no repeat, yet it is remembered. The caller still gets false, so no
// file is saved with it.
TEST_F(SavingPassword, CloseKeepsEvenAnInvalidTextButCancelsTheSave) {
    SavingPasswordDialogScript = [](TEncPswdForSavingForm& F) {
        Type(F, "abc", "");
        F.MemChkBx->click();
        F.Buttons->Buttons[1]->Click();
        return F.ModalResult();
    };
    std::string Password;
    EXPECT_FALSE(AskPasswordForSaving(Password));
    EXPECT_EQ(Remembered(), "abc");

    // A plain Cancel changes nothing.
    SavingPasswordDialogScript = [](TEncPswdForSavingForm& F) {
        // The box is not clicked in this run, so the new text is dropped and the value kept by the
        // first run stays.
        F.PasswordEdt->setText(QStringLiteral("different1"));
        F.Buttons->Buttons[1]->Click();
        return F.ModalResult();
    };
    EXPECT_FALSE(AskPasswordForSaving(Password));
    EXPECT_EQ(Remembered(), "abc");
}

TEST_F(SavingPassword, TheRememberedPasswordNeverReachesTheSettings) {
    SavingPasswordDialogScript = [](TEncPswdForSavingForm& F) {
        // An unusual text, so that finding it in the settings file could not be chance.
        Type(F, "Zq7!unique-pass", "Zq7!unique-pass");
        F.MemChkBx->click();
        F.Buttons->Buttons[0]->Click();
        return F.ModalResult();
    };
    std::string Password;
    ASSERT_TRUE(AskPasswordForSaving(Password));
    test::TDocumentFolder Folder;
    const std::string Ini = Folder.File("Saved.ini");
    OptionsHolder().SaveToIni(Ini);
    std::ifstream In(Ini, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    // An empty file would pass the searches below without proving anything; the option's own name
    // shows in addition that the group beside the password was written.
    ASSERT_FALSE(Text.str().empty());
    EXPECT_NE(Text.str().find("ReuseEncPass"), std::string::npos);
    EXPECT_EQ(Text.str().find("Zq7!unique-pass"), std::string::npos);
    // The enciphered form must not be written either. An empty remembered password would make this
    // fail, since an empty text is found at position 0.
    EXPECT_EQ(Text.str().find(RememberedSavingPassword()), std::string::npos);
}

// The regular files under Folder, and (with Since) only those written since then.
std::vector<std::string> FilesUnder(const std::string& Folder,
                                    std::optional<std::filesystem::file_time_type> Since = std::nullopt) {
    namespace fs = std::filesystem;
    std::vector<std::string> Out;
    std::error_code Error;
    // The walk uses error codes throughout: a missing folder gives an empty list, and an error on
    // the way ends the walk with what was found so far instead of throwing.
    for (fs::recursive_directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
        std::error_code E;
        // is_regular_file follows links, so a link to a file has to be turned away separately.
        if (!It->is_regular_file(E) || It->is_symlink(E)) continue;
        // If the time cannot be read, the smallest time is returned and the file counts as old.
        if (Since && It->last_write_time(E) < *Since) continue;
        Out.push_back(It->path().string());
    }
    return Out;
}

// Sends the settings, state and data folders below one scratch root, saves an enciphered document
// twice, makes a safe copy, writes the settings both ways, and then searches the bytes of every
// file found for the password in three forms.
TEST_F(SavingPassword, NoFileThatSavesAndTheSettingsWriteHoldsThePassword) {
    namespace fs = std::filesystem;
    // The run's temporary folder is fixed before the data folders move.
    const std::string Temp = GetTempFolder();
    // Two seconds of margin, as file times can be coarser than the clock and a file written at
    // once might otherwise look older.
    const auto Since = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    test::TScratchFolder Root;
    test::TEnvOverride Config("XDG_CONFIG_HOME", (Root.Path() + "config").c_str());
    test::TEnvOverride State("XDG_STATE_HOME", (Root.Path() + "state").c_str());
    test::TEnvOverride Data("XDG_DATA_HOME", (Root.Path() + "data").c_str());
    struct TRestore {
        std::string Program = ProgramFolder;
        bool Portable = PortableMode;
        // A destructor does this because a failed ASSERT leaves the test early; the hooks would
        // then stay set and refer to locals that are gone.
        ~TRestore() {
            ProgramFolder = Program;
            PortableMode = Portable;
            ResetDataFolders();
            SaveServices().RunSaveDialog = nullptr;
            SaveServices().AskPasswordForSaving = nullptr;
        }
    } Restore;
    ProgramFolder = Root.Path() + "program/";
    fs::create_directories(ProgramFolder);
    PortableMode = true;
    ResetDataFolders();

    const std::string Password = "Zq7!unique-pass";
    SavingPasswordDialogScript = [&Password](TEncPswdForSavingForm& F) {
        Type(F, Password.c_str(), Password.c_str());
        // The script can run for more than one save, and the box is still on the next time; a
        // click without this check would turn it off again.
        if (!F.MemChkBx->isChecked()) F.MemChkBx->click();
        F.Buttons->Buttons[0]->Click();
        return F.ModalResult();
    };
    SaveServices().AskPasswordForSaving = [](std::string& P) { return AskPasswordForSaving(P); };
    const std::string Target = Root.File("docs/Secret.cod");
    fs::create_directories(Root.File("docs"));
    SaveServices().RunSaveDialog = [&Target](TSaveDialogRequest& R) {
        R.FileName = Target;
        R.Format = dfEncrypted;
        return true;
    };
    TMessageBoxScript Answers({mrYes, mrYes, mrYes});
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi confidential figures\\par}");
    Doc->DocFileName = Root.File("docs/Secret.rtf");
    ASSERT_EQ(DocSaveAs(*Doc, Doc->DocFileName, true), srSaved);
    // Again over the first file (a backup of it), then a safe copy of an edit.
    ASSERT_EQ(DocSaveAs(*Doc, Target, true), srSaved);
    Doc->SetSwitch(dsNeedsSafeCopy, true);
    Doc->SetModified(true);
    MakeSafeCopy(*Doc);
    EXPECT_TRUE(Doc->FileState.HasSafeCopy);
    ASSERT_TRUE(OptionsHolder().Save());
    OptionsHolder().SaveToRegistry();
    EXPECT_EQ(Remembered(), Password) << "the box was on";

    // Collected only after all writers have run. The scratch root is taken whole, but the
    // temporary folder is shared with others, so only its recent files count.
    std::vector<std::string> Files = FilesUnder(Root.Path());
    for (const std::string& F : FilesUnder(Temp, Since)) Files.push_back(F);
    const auto Written = [&Files](const std::string& Part) {
        return std::any_of(Files.begin(), Files.end(), [&Part](const std::string& F) { return test::Has(F, Part); });
    };
    // The search covers the document, the settings file, the settings store and the safe copy.
    ASSERT_TRUE(Written("Secret.cod"));
    ASSERT_TRUE(Written(".ini"));
    ASSERT_TRUE(Written("config/Quenvale/Registry"));
    ASSERT_TRUE(Written(Root.Path() + "state/"));
    std::string Utf16;
    // Puts a zero byte after each character, "Z\0q\0" and so on, which is the little-endian UTF-16
    // form of this ASCII password. A copy written from a wide string would escape the plain
    // search.
    for (char C : Password) Utf16 += std::string{C, '\0'};
    for (const std::string& F : Files) {
        const std::string Bytes = test::ReadFile(F);
        EXPECT_FALSE(test::Has(Bytes, Password)) << F;
        EXPECT_FALSE(test::Has(Bytes, Utf16)) << F;
        EXPECT_FALSE(test::Has(Bytes, RememberedSavingPassword())) << F;
    }
}

TEST_F(SavingPassword, TheWarningMakesNoPromiseAboutTheCipher) {
    TEncPswdForSavingForm F;
    bool Found = false;
    // Looks at the direct children only; one without a text property yields an empty string and
    // passes. The second sentence is searched for so that the test cannot succeed without having
    // reached the warning.
    for (QObject* Child : F.children()) {
        const QString Text = Child->property("text").toString();
        EXPECT_FALSE(Text.contains(QStringLiteral("cannot be cracked")));
        Found |= Text.contains(QStringLiteral("Safeguard your password very carefully."));
    }
    EXPECT_TRUE(Found);
}

} // namespace QV_FILE_NS
} // namespace qv
