// Dialogs that refuse a value, as a user meets them: shown modally, the wrong
// value typed with keys, OK clicked, the program's real message box answered
// from outside while its own event loop runs. The dialog must still be open
// afterwards, with every entry as it was typed and the keys in the field to mend.
#include "formats/BatConvForm.h"
#include "formats/EncPswdForSavingForm.h"
#include "foundation/NumEditControlsW.h"
#include "panels/ParFormatForm.h"
#include "panels/TabsForm.h"
#include "printing/AddrBookFrm.h"
#include "proofing/HyphenationForm.h"
#include "shell/EbookForm.h"
#include "shell/EncPswdForOpeningForm.h"
#include "shell/OptionsEditorForm.h"
#include "shell/TargetForm.h"
#include "tables_fields/TableDialogsForm.h"
#include "tests/foundation/WindowTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace qv::test {
namespace QV_FILE_NS {

// Drives modal dialogs with synthetic keys and clicks, and checks what survives when OK is
// refused. Both table-driven tests walk rows that pair a factory with a callback; the form is
// built per row, shown modally, acted on from inside its own event loop, and judged after the loop
// from values copied into locals. Type and TextOf write and read the fields for them. A third test
// goes through AskPasswordForSaving instead, mending a refused password and following it to the
// returned string.
class DialogsKeepWhatWasTyped : public TShellFixture {
protected:
    void SetUp() override {
        TShellFixture::SetUp();
        Script.reset();   // the real message box answers here
    }
};

// Typing as the user does: the field takes the keys, its text is replaced.
void Type(QLineEdit* Field, const char* Text) {
    // Real key events go through the field's own input handling, which setText would bypass. The
    // old text is deleted separately, so an empty Text, which sends no keys, still leaves the
    // field empty.
    Field->setFocus(Qt::MouseFocusReason);
    Field->selectAll();
    QTest::keyClick(Field, Qt::Key_Delete);
    QTest::keyClicks(Field, QString::fromUtf8(Text));
}

// A null pointer fails both casts, as does any other kind of widget, and gives an empty string.
QString TextOf(QWidget* Field) {
    if (auto* Line = qobject_cast<QLineEdit*>(Field)) return Line->text();
    if (auto* Memo = qobject_cast<QPlainTextEdit*>(Field)) return Memo->toPlainText();
    return {};
}

TEST_F(DialogsKeepWhatWasTyped, ARefusedOkLeavesEachDialogOpenAsTyped) {
    struct TCase {
        // Also read by the loop: a name beginning with "Batch" skips the focus check, so renaming
        // that row changes what is tested.
        const char* Name;
        std::function<std::unique_ptr<TStdDlgForm>()> Make;
        // Types the refused value; answers the field the keys must come back to
        // (nullptr where the refusal is about no one field).
        std::function<QWidget*(TStdDlgForm&)> Spoil;
        // Matched as a substring. Most range rows therefore leave the bounds open, while the
        // histories row pins 0 and 30.
        const char* Message;
        uint8_t Answer = mbOK;
        bool Cleared = false;   // the dialog empties the field on purpose (a password)
    };
    const TCase Cases[] = {
        {"Options: histories",
         [] { return std::make_unique<TOptionsEditorForm>(); },
         [](TStdDlgForm& F) {
             // The downcast is valid only because Make in the same row builds this very type; the
             // two must be changed together.
             auto& O = static_cast<TOptionsEditorForm&>(F);
             // Switches to another page and back before typing, so the refusal is tried on a
             // dialog whose pages have already been changed.
             O.PageControl->setCurrentIndex(3);
             O.PageControl->setCurrentIndex(0);
             Type(O.HistEdt, "999");
             return O.HistEdt;
         },
         "The number must be between 0 and 30."},
        {"Writing Target",
         [] { return std::make_unique<TTargetForm>(); },
         [](TStdDlgForm& F) {
             auto& T = static_cast<TTargetForm&>(F);
             // The box is ticked first because the amount may be disabled until then, and a
             // disabled field cannot take the focus.
             T.ChkBx->setChecked(true);
             Type(T.Edt, "0");
             return T.Edt;
         },
         "The number must be between"},
        {"Paragraph: left indent",
         [] { return std::make_unique<TParFormatForm>(DefaultParFormat, 0, 0); },
         [](TStdDlgForm& F) {
             auto& P = static_cast<TParFormatForm&>(F);
             Type(P.LIEdt, "999");
             return P.LIEdt;
         },
         "The number must be between"},
        {"Tab position",
         [] { return std::make_unique<TEditTabStopForm>(uint32_t(UnsetInt32)); },
         [](TStdDlgForm& F) {
             auto& T = static_cast<TEditTabStopForm&>(F);
             Type(T.TabStopUpDnEdt, "99999");
             return T.TabStopUpDnEdt;
         },
         "The number must be between"},
        {"Insert Table: columns",
         [] { return std::make_unique<TInsTableForm>(0, std::vector<std::string>{}, false); },
         [](TStdDlgForm& F) {
             auto& T = static_cast<TInsTableForm&>(F);
             Type(T.ColEdt, "64");
             return T.ColEdt;
         },
         "The number must be between"},
        {"Convert Text to Table: empty Other",
         [] { return std::make_unique<TInsTableForm>(1, std::vector<std::string>{"a;b", "c;d"}, false); },
         [](TStdDlgForm& F) {
             auto& T = static_cast<TInsTableForm&>(F);
             // click() emits the clicked signal as a user's press does, which setChecked would
             // not.
             T.OtherRadBtn->click();
             Type(T.OtherEdt, "");
             return T.OtherEdt;
         },
         "Please specify character to separate cells."},
        {"Split Cells: columns",
         [] { return std::make_unique<TSplitCellsForm>(2, 1, std::vector<std::pair<int32_t, int32_t>>{}); },
         [](TStdDlgForm& F) {
             auto& S = static_cast<TSplitCellsForm&>(F);
             Type(S.ColEdt, "999");
             return S.ColEdt;
         },
         "The number must be between"},
        {"Hyphenation: zone",
         [] {
             // The form outlives this lambda's call, so a static keeps the options alive should it
             // hold on to them; the assignment restores the defaults on each call.
             static THyphOptions Hyph;
             Hyph = THyphOptions{};
             return std::make_unique<THyphOptForm>(Hyph, 1033);
         },
         [](TStdDlgForm& F) {
             auto& H = static_cast<THyphOptForm&>(F);
             Type(H.HyphZoneEdt, "abc");
             return H.HyphZoneEdt;
         },
         "The specified number is invalid."},
        {"Customize Hyphenation: pattern not added, No",
         [] { return std::make_unique<TCustomizeHyphForm>(1033); },
         [](TStdDlgForm& F) {
             auto& C = static_cast<TCustomizeHyphForm&>(F);
             // The pattern is typed but never added, so OK raises a question. The row answers
             // mbNo, and the dialog has to stay.
             Type(C.PatternEdt, "hy-phen");
             return C.PatternEdt;
         },
         "Are you sure that you want to close this dialog without adding the \"hy-phen\" pattern?", mbNo},
        {"Modify Address: empty title",
         [] { return std::make_unique<TEditAddrForm>(false); },
         [](TStdDlgForm& F) {
             auto& A = static_cast<TEditAddrForm&>(F);
             // The address is filled in first so that the missing title is the only thing to
             // refuse. Only the title field is compared afterwards.
             A.AddrMemo->setFocus();
             QTest::keyClicks(A.AddrMemo, "1 Main Street");
             Type(A.AddrNameEdt, "");
             return A.AddrNameEdt;
         },
         "Please specify address title."},
        {"eBook page margins",
         [] { return std::make_unique<TEbookPgMargForm>(); },
         [](TStdDlgForm& F) {
             auto& M = static_cast<TEbookPgMargForm&>(F);
             // Starts with digits yet is no number: a parser stopping at the first bad character
             // would accept 2012 and miss the expected message.
             Type(M.TopEdt, "2012-7");
             return M.TopEdt;
         },
         "The specified number is invalid."},
        {"Password for saving: too short",
         [] { return std::make_unique<TEncPswdForSavingForm>(); },
         [](TStdDlgForm& F) {
             auto& P = static_cast<TEncPswdForSavingForm&>(F);
             // Both entries match, so the length, 3 against the required 8, is the only ground for
             // refusal.
             Type(P.PasswordEdt, "abc");
             Type(P.RetypePasswordEdt, "abc");
             return P.PasswordEdt;
         },
         "The password cannot be shorter than 8 characters.", mbOK, true},
        {"Batch Conversion: no type ticked",
         [] { return std::make_unique<TBatConvForm>(); },
         [](TStdDlgForm& F) -> QWidget* {
             auto& B = static_cast<TBatConvForm&>(F);
             // The refusal concerns the ticks, not a field. The path is returned just so its text
             // can be checked for survival.
             for (QCheckBox* Box : B.TypeChkBxs) Box->setChecked(false);
             Type(B.SrcPathEdt, "/nowhere/kept");
             return B.SrcPathEdt;
         },
         "Please choose at least one document type to convert."},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::unique_ptr<TStdDlgForm> Form = C.Make();
        QWidget* Field = nullptr;
        QString Typed;
        std::vector<std::string> Shown;
        bool OpenAfterwards = false;
        QString KeptAfterwards;
        QWidget* FocusAfterwards = nullptr;
        RunShownModal(*Form, [&] {
            Field = C.Spoil(*Form);
            // Read back from the field rather than taken from the row, so the comparison starts
            // from what the field really accepted.
            Typed = TextOf(Field);
            Shown = ClickAnsweringMessages(Form->Buttons->Buttons[0], {C.Answer});
            // Whatever the message's loop left queued runs now, as it would.
            for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
            // Taken while the modal loop still runs; once it is over, visibility no longer tells
            // whether the refusal closed the dialog.
            OpenAfterwards = Form->isVisible();
            KeptAfterwards = TextOf(Field);
            // The form's own focus widget is known even when its window is not the active one, so
            // no activation is needed here.
            FocusAfterwards = Form->focusWidget();
        });
        // None would mean the value was accepted silently, two that the user was asked twice. A
        // failure ends the whole test, which also protects Shown[0] below.
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_NE(Shown[0].find(C.Message), std::string::npos) << Shown[0];
        EXPECT_TRUE(OpenAfterwards) << "the dialog closed under its own message";
        EXPECT_EQ(KeptAfterwards, C.Cleared ? QString() : Typed) << "what the user typed is lost";
        if (Field && std::string(C.Name).rfind("Batch", 0) != 0) {
            EXPECT_EQ(FocusAfterwards, Field);
        }
    }
}

// The password for saving that is refused keeps its dialog: the user types a
// longer one and the save goes on with it (it was dropped without a word).
TEST_F(DialogsKeepWhatWasTyped, ATooShortSavingPasswordCanBeMendedInPlace) {
    std::string Password;
    bool Asked = false;
    // Registered before AskPasswordForSaving, since that call opens the dialog and does not return
    // until it is answered.
    WhenShown<TEncPswdForSavingForm>([&](TEncPswdForSavingForm* F) {
        Type(F->PasswordEdt, "short");
        Type(F->RetypePasswordEdt, "short");
        const std::vector<std::string> Shown = ClickAnsweringMessages(F->Buttons->Buttons[0]);
        EXPECT_EQ(Shown, std::vector<std::string>{"The password cannot be shorter than 8 characters."});
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        // Inside a lambda, ASSERT leaves only the lambda. Asked then stays false, and the check
        // after the dialog reports it.
        ASSERT_TRUE(F->isVisible());
        EXPECT_EQ(F->focusWidget(), F->PasswordEdt);
        // Keys go to whatever holds the focus, so a misplaced focus spoils the result. Nothing is
        // deleted first: a leftover "short" would give "shortLonger12" and no longer match the
        // retyped entry. "Longer12" has exactly 8 characters, the shortest length allowed.
        QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : F->PasswordEdt, "Longer12");
        Type(F->RetypePasswordEdt, "Longer12");
        // Set before the click, because an accepted OK ends the dialog.
        Asked = true;
        QTest::mouseClick(F->Buttons->Buttons[0], Qt::LeftButton);
    });
    EXPECT_TRUE(AskPasswordForSaving(Password));
    EXPECT_TRUE(Asked);
    EXPECT_EQ(Password, "Longer12");
    ForgetSavingPassword();
}

// The keys start in the dialog's first field, so a password can be typed at
// once (the button row, made first, took them); typing goes there.
TEST_F(DialogsKeepWhatWasTyped, EachDialogStartsWithTheKeysInItsFirstField) {
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<TStdDlgForm>()> Make;
        // Answers nullptr when the first stop is not a line edit that can be typed in; the loop
        // then expects the check box instead.
        std::function<QLineEdit*(TStdDlgForm&)> First;
    };
    const TCase Cases[] = {
        {"Password for opening", [] { return std::make_unique<TEncPswdForOpeningForm>(); },
         [](TStdDlgForm& F) { return static_cast<TEncPswdForOpeningForm&>(F).PasswordEdt; }},
        {"Password for saving", [] { return std::make_unique<TEncPswdForSavingForm>(); },
         [](TStdDlgForm& F) { return static_cast<TEncPswdForSavingForm&>(F).PasswordEdt; }},
        {"Insert Table", [] { return std::make_unique<TInsTableForm>(0, std::vector<std::string>{}, false); },
         [](TStdDlgForm& F) -> QLineEdit* { return static_cast<TInsTableForm&>(F).ColEdt; }},
        {"Writing Target", [] { return std::make_unique<TTargetForm>(); }, [](TStdDlgForm& F) -> QLineEdit* {
             auto& T = static_cast<TTargetForm&>(F);
             // Evaluated once the dialog is showing, so it reflects the state the user would meet.
             return T.Edt->isEnabled() ? T.Edt : nullptr;
         }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::unique_ptr<TStdDlgForm> Form = C.Make();
        QWidget* Focus = nullptr;
        QLineEdit* First = nullptr;
        QString Typed;
        RunShownModal(*Form, [&] {
            QApplication::setActiveWindow(Form.get());   // as the window manager does
            QCoreApplication::processEvents();
            // Unlike the form's own focus widget, this is where real keystrokes would land, and it
            // is null while no window of the program is active.
            Focus = QApplication::focusWidget();
            First = C.First(*Form);
            // Typed into the focused widget but read from First, so the text matches only when the
            // two are the same.
            if (Focus) QTest::keyClicks(Focus, "12");
            if (First) Typed = First->text();
        });
        if (!First) {
            // The first field is a box to tick before the amount: it has the keys.
            EXPECT_EQ(Focus, static_cast<TTargetForm*>(Form.get())->ChkBx);
            continue;
        }
        EXPECT_EQ(Focus, First);
        // Only the ending is compared, as a field may open with a value: "5" becomes "512", or
        // "12" if it was selected, and both pass.
        EXPECT_TRUE(Typed.endsWith("12")) << Typed.toStdString();
    }
}

} // namespace QV_FILE_NS
} // namespace qv::test
