/*
 * Builds and runs a modal form that takes a new password twice, checks it and hands it back in
 * code page 1252. The constructor prefills both entries from the enciphered string at file scope
 * when the option bit is set; the button handler validates and refreshes that string, which
 * outlives each form. The caller reads the password from the form's widgets after the modal
 * result, so the form must still exist then. Start-up has to run the installer before the save
 * path can reach the dialog through its hook.
 */
#include "formats/EncPswdForSavingForm.h"

#include "files/SaveCommands.h"
#include "foundation/CommonDlg.h"
#include "foundation/Encrypt.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <QCheckBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <string>

namespace qv {

std::function<int(TEncPswdForSavingForm&)> SavingPasswordDialogScript;

namespace {

// Bit 1 of "ReuseEncPass": suggest the remembered password when saving.
constexpr uint8_t SpReuseBit = 0x02;

std::string SpRemembered;   // enciphered under the run's key

// Overwrites before clearing because clear() only resets the length and would leave the old
// characters in the buffer.
void SpWipe(std::string& Text) {
    std::fill(Text.begin(), Text.end(), '\0');
    Text.clear();
}

// Takes the text by value so the wipe at the end hits this function's own string. Both callers
// pass a temporary, which becomes that string.
void SpRemember(std::string Typed) {
    SpWipe(SpRemembered);
    SpRemembered = EncryptionManager().EncryptText(Typed);
    SpWipe(Typed);
}

// Positions in the constructor are unscaled layout units; all four values go through the same
// scaling so the layout keeps its proportions.
QRect SpRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

QLabel* SpLabel(QWidget* Parent, const char* Text, QRect Place, bool Bold) {
    auto* L = new QLabel(QString::fromUtf8(Text), Parent);
    L->setGeometry(Place);
    L->setWordWrap(true);
    if (Bold) {
        QFont F = L->font();
        F.setBold(true);
        L->setFont(F);
    }
    return L;
}

} // namespace

TEncPswdForSavingForm::TEncPswdForSavingForm(QWidget* Owner) : TStdDlgForm(Owner, 500, 300) {
    setWindowTitle(QStringLiteral("Specify Password"));
    SpLabel(this,
            "Please specify the password you would like to use to open this document in future (Quenvale passwords "
            "are case sensitive).",
            SpRect(10, 8, 480, 32), false);
    QLabel* First = SpLabel(this, "&Enter password:", SpRect(10, 50, 130, 18), false);
    PasswordEdt = new QLineEdit(this);
    PasswordEdt->setGeometry(SpRect(150, 48, 340, 22));
    // The buddy link makes the label's "&" shortcut move the focus to the edit.
    First->setBuddy(PasswordEdt);
    QLabel* Second = SpLabel(this, "&Re-enter password:", SpRect(10, 78, 130, 18), false);
    RetypePasswordEdt = new QLineEdit(this);
    RetypePasswordEdt->setGeometry(SpRect(150, 76, 340, 22));
    Second->setBuddy(RetypePasswordEdt);
    for (QLineEdit* E : {PasswordEdt, RetypePasswordEdt}) {
        E->setEchoMode(QLineEdit::Password);
        E->setMaxLength(SavingPasswordMaxLength);
        E->installEventFilter(this);
    }
    MemChkBx = new QCheckBox(QStringLiteral("&Suggest this password when creating other encrypted documents."), this);
    MemChkBx->setGeometry(SpRect(10, 108, 480, 20));
    QFont Bold = MemChkBx->font();
    Bold.setBold(true);
    MemChkBx->setFont(Bold);
    SpLabel(this,
            "For maximum security, this password will be encrypted and stored in RAM for the current Quenvale "
            "working session only. No password will ever be saved to your hard disk.",
            SpRect(28, 130, 462, 44), false);
    // The warning keeps the advice and what losing the password means; it makes
    // no promise about the strength of the cipher.
    SpLabel(this,
            "Attention! Safeguard your password very carefully. If you lose a document password, you will not be "
            "able to open that document and access the information inside. Please be cautious!",
            SpRect(10, 184, 480, 58), true);

    const bool Reuse = (Options.LoadSave.ReuseEncPass & SpReuseBit) != 0;
    // The bit alone is not enough: it can be set while nothing is remembered yet, and then both
    // entries stay empty.
    if (Reuse && !SpRemembered.empty()) {
        std::string Plain = EncryptionManager().DecryptText(SpRemembered);
        const std::u16string Wide = Cp1252ToWide(Plain);
        SpWipe(Plain);
        const QString Text = QString::fromUtf16(Wide.data(), qsizetype(Wide.size()));
        PasswordEdt->setText(Text);
        RetypePasswordEdt->setText(Text);
    }
    MemChkBx->setChecked(Reuse);
    // Qt emits clicked for a click but not for setChecked, so restoring the box's state does not
    // count as the user using it.
    QObject::connect(MemChkBx, &QCheckBox::clicked, this, [this] { MemChkBxClick(); });
    // Without tracking, Qt sends move events only while a mouse button is held, and plain moves
    // would add nothing to the pool.
    setMouseTracking(true);
    FLastKeyTime = GetTickCount31();
    FBuilt = true;
    CenterWindowOnWorkArea(this);
}

std::string TEncPswdForSavingForm::CancelCaption() const {
    // Slot 1 is the Cancel button. The "&" is removed from a copy of its text, so the result can
    // be compared with "Close" while the button keeps its shortcut.
    TDlgButton* Cancel = Buttons->Buttons[1];
    return Cancel ? Cancel->text().remove('&').toStdString() : std::string();
}

std::string TEncPswdForSavingForm::TypedPassword() const {
    const QString Text = PasswordEdt->text();
    return WideToCp1252(std::u16string(reinterpret_cast<const char16_t*>(Text.utf16()), size_t(Text.size())));
}

void TEncPswdForSavingForm::PasswordKeyDown() {
    // The time between keys feeds the random pool.
    const uint32_t Now = GetTickCount31();
    // Only the low byte of the gap is fed: 300 ms between keys gives 300 & 0xFF = 44.
    EncryptionManager().AddEntropy(uint8_t((Now - FLastKeyTime) & 0xFF));
    FLastKeyTime = Now;
}

bool TEncPswdForSavingForm::eventFilter(QObject* Watched, QEvent* Event) {
    if ((Watched == PasswordEdt || Watched == RetypePasswordEdt) && Event->type() == QEvent::KeyPress) PasswordKeyDown();
    // Passing the event on to the base lets the key still reach the edit; this filter only
    // observes it.
    return TStdDlgForm::eventFilter(Watched, Event);
}

void TEncPswdForSavingForm::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    // At (300, 45) the sum 345 is reduced to its low byte, 89.
    EncryptionManager().AddEntropy(uint8_t((P.x() + P.y()) & 0xFF));
    TStdDlgForm::mouseMoveEvent(Event);
}

void TEncPswdForSavingForm::MemChkBxClick() {
    if (!FBuilt) return;
    if (MemChkBx->isChecked()) {
        Options.LoadSave.ReuseEncPass |= SpReuseBit;
        SpRemember(TypedPassword());
    } else {
        // Clears just this bit and keeps the others: 0x07 becomes 0x05. The remembered password
        // stays, but the next form will not suggest it.
        Options.LoadSave.ReuseEncPass &= uint8_t(~SpReuseBit);
    }
    if (TDlgButton* Cancel = Buttons->Buttons[1]) Cancel->setText(QStringLiteral("Close"));
}

void TEncPswdForSavingForm::ValidateAndApply(QObject* Sender) {
    const bool Ok = IsDlgButton(Sender, 0);
    // The caption doubles as state: MemChkBxClick changes it to "Close", and from then on the
    // button keeps the typed password instead of discarding it.
    const bool Close = IsDlgButton(Sender, 1) && CancelCaption() == "Close";
    if (Ok) {
        // Setting mrNone withdraws the pending result, so the dialog stays open for another try.
        // The retyped entry is always cleared; the first only when its content was rejected.
        auto Refuse = [this](bool ClearFirst) {
            if (ClearFirst) PasswordEdt->clear();
            RetypePasswordEdt->clear();
            PasswordEdt->setFocus();
            SetModalResult(mrNone);
        };
        const QString First = PasswordEdt->text();
        if (First.isEmpty()) {
            ShowInfoBox("Please specify a non-blank password.");
            return Refuse(false);
        }
        // Counts UTF-16 units before conversion to the code page: 7 are refused, 8 pass. The upper
        // limit is enforced by the edits themselves.
        if (First.size() < SavingPasswordMinLength) {
            ShowInfoBox(FormatMessage("The password cannot be shorter than %d characters.", std::to_string(SavingPasswordMinLength)));
            return Refuse(true);
        }
        if (RetypePasswordEdt->text().isEmpty()) {
            ShowInfoBox("Please reenter password.");
            RetypePasswordEdt->setFocus();
            SetModalResult(mrNone);
            return;
        }
        if (RetypePasswordEdt->text() != First) {
            ShowWarningBox("Both password entries must match.");
            return Refuse(true);
        }
    }
    // Reached by OK only after every check has passed. It does not look at the box, whose option
    // bit decides just whether a later form suggests the password. A plain Cancel leaves the
    // remembered one unchanged.
    if (Ok || Close) SpRemember(TypedPassword());
}

bool AskPasswordForSaving(std::string& Password) {
    TEncPswdForSavingForm Form;
    // A script takes the place of the modal loop, so the button handler and its checks run only if
    // the script calls them.
    const int Result = SavingPasswordDialogScript ? SavingPasswordDialogScript(Form) : Form.ShowModal();
    // On any other result the caller's string is left untouched.
    if (Result != mrOk) return false;
    Password = Form.TypedPassword();
    return true;
}

// Returns a reference to the live string, so a later save or ForgetSavingPassword changes what the
// holder sees.
const std::string& RememberedSavingPassword() { return SpRemembered; }
// Leaves the option bit alone; the next form simply has nothing to suggest.
void ForgetSavingPassword() { SpWipe(SpRemembered); }

void InstallSavingPasswordDialog() {
    SaveServices().AskPasswordForSaving = [](std::string& Password) { return AskPasswordForSaving(Password); };
}

} // namespace qv
