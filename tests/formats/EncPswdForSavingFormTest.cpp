// The "Specify Password" dialog of saving: the rules and their messages, the
// password remembered for the run and where it may (and may not) be found.
#include "formats/EncPswdForSavingForm.h"

#include "files/SaveCommands.h"
#include "foundation/Encrypt.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "tests/files/WriterTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qv {
namespace QV_FILE_NS {

class SavingPassword : public ::testing::Test {
protected:
    uint8_t SavedReuse = 0;
    void SetUp() override {
        SavedReuse = Options.LoadSave.ReuseEncPass;
        Options.LoadSave.ReuseEncPass = 0;
        ForgetSavingPassword();
    }
    void TearDown() override {
        Options.LoadSave.ReuseEncPass = SavedReuse;
        ForgetSavingPassword();
        SavingPasswordDialogScript = nullptr;
    }
    static void Type(TEncPswdForSavingForm& F, const char* First, const char* Second) {
        F.PasswordEdt->setText(QString::fromUtf8(First));
        F.RetypePasswordEdt->setText(QString::fromUtf8(Second));
    }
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
    const TCase Cases[] = {
        {"", "whatever", "Please specify a non-blank password.", true, true},
        {"abc", "abc", "The password cannot be shorter than 8 characters.", true, true},
        {"Secret12", "", "Please reenter password.", false, true},
        {"Secret12", "secret12", "Both password entries must match.", true, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        TEncPswdForSavingForm F;
        Type(F, C.First, C.Second);
        TMessageBoxScript Script({mrOk});
        F.Buttons->Buttons[0]->Click();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, C.Message);
        EXPECT_EQ(F.ModalResult(), mrNone);
        EXPECT_EQ(F.PasswordEdt->text().isEmpty(), C.FirstCleared);
        EXPECT_EQ(F.RetypePasswordEdt->text().isEmpty(), C.SecondCleared);
    }
    EXPECT_TRUE(RememberedSavingPassword().empty());
}

TEST_F(SavingPassword, AnEightCharacterPasswordIsReturnedAsTyped) {
    SavingPasswordDialogScript = [](TEncPswdForSavingForm& F) {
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
        E->setText(QString(64, QChar('k')));
        E->insert(QStringLiteral("z"));
        EXPECT_EQ(E->text(), QString(64, QChar('k')));
    }
}

TEST_F(SavingPassword, TheRememberedPasswordIsOfferedOnlyWithTheBoxOn) {
    {
        TEncPswdForSavingForm F;
        EXPECT_FALSE(F.MemChkBx->isChecked());
        Type(F, "Holiday2024", "Holiday2024");
        F.MemChkBx->click();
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
        F.MemChkBx->click();
        EXPECT_EQ(Options.LoadSave.ReuseEncPass & 2, 0);
    }
    TEncPswdForSavingForm F;
    EXPECT_FALSE(F.MemChkBx->isChecked());
    EXPECT_TRUE(F.PasswordEdt->text().isEmpty());
    EXPECT_TRUE(F.RetypePasswordEdt->text().isEmpty());
}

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
        F.PasswordEdt->setText(QStringLiteral("different1"));
        F.Buttons->Buttons[1]->Click();
        return F.ModalResult();
    };
    EXPECT_FALSE(AskPasswordForSaving(Password));
    EXPECT_EQ(Remembered(), "abc");
}

TEST_F(SavingPassword, TheRememberedPasswordNeverReachesTheSettings) {
    SavingPasswordDialogScript = [](TEncPswdForSavingForm& F) {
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
    ASSERT_FALSE(Text.str().empty());
    EXPECT_NE(Text.str().find("ReuseEncPass"), std::string::npos);
    EXPECT_EQ(Text.str().find("Zq7!unique-pass"), std::string::npos);
    EXPECT_EQ(Text.str().find(RememberedSavingPassword()), std::string::npos);
}

TEST_F(SavingPassword, TheWarningMakesNoPromiseAboutTheCipher) {
    TEncPswdForSavingForm F;
    bool Found = false;
    for (QObject* Child : F.children()) {
        const QString Text = Child->property("text").toString();
        EXPECT_FALSE(Text.contains(QStringLiteral("cannot be cracked")));
        Found |= Text.contains(QStringLiteral("Safeguard your password very carefully."));
    }
    EXPECT_TRUE(Found);
}

} // namespace QV_FILE_NS
} // namespace qv
