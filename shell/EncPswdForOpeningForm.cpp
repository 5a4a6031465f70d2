/*
 * Asks for the password of an encrypted document and keeps two passwords for later openings, one
 * for the whole run and one for the file last previewed. The dialog stores the typed text as the
 * run's password, enciphered, when its box is ticked or when it is left by OK or by a button
 * captioned Close. The caller that asked gets the plain typed text instead. The document loader
 * reaches all of this through hooks, so they have to be installed before the first encrypted
 * document is opened.
 */
#include "shell/EncPswdForOpeningForm.h"

#include "files/EncryptedDocs.h"
#include "foundation/CommonDlg.h"
#include "foundation/Encrypt.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/WinApi.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

namespace qv {

std::function<int(TEncPswdForOpeningForm&)> EncPasswordDialogScript;

namespace {

// Only this bit of ReuseEncPass is read or changed here; the other bits keep their values.
constexpr uint8_t EpReuseBit = 0x01;

std::string EpRunPassword;                    // enciphered
std::string EpPreviewPath, EpPreviewPassword;  // the preview's file and its held password

// The characters are overwritten first because clear() only sets the length to zero and can leave
// the old text in the buffer.
void EpWipe(std::string& Text) {
    std::fill(Text.begin(), Text.end(), '\0');
    Text.clear();
}

void EpSetRunPassword(const std::string& Typed) {
    EpWipe(EpRunPassword);
    EpRunPassword = EncryptionManager().EncryptText(Typed);
}

QRect EpRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

} // namespace

TEncPswdForOpeningForm::TEncPswdForOpeningForm(QWidget* Owner) : TStdDlgForm(Owner, 360, 126) {
    setWindowTitle(QStringLiteral("Specify Password"));
    auto* Label = new QLabel(QStringLiteral("This document is password-protected. Specify &password:"), this);
    Label->setGeometry(EpRect(12, 10, 336, 18));
    PasswordEdt = new QLineEdit(this);
    PasswordEdt->setGeometry(EpRect(12, 30, 336, 22));
    PasswordEdt->setEchoMode(QLineEdit::Password);
    PasswordEdt->setMaxLength(64);
    Label->setBuddy(PasswordEdt);
    MemChkBx = new QCheckBox(QStringLiteral("Try opening &all encrypted documents with this password."), this);
    MemChkBx->setGeometry(EpRect(12, 60, 336, 20));
    MemChkBx->setChecked((Options.LoadSave.ReuseEncPass & EpReuseBit) != 0);
    QObject::connect(MemChkBx, &QCheckBox::clicked, this, [this] { MemChkBxClick(); });
    // Keys go to the edit box and not to the form, so a filter is needed to time them.
    PasswordEdt->installEventFilter(this);
    // Without tracking, Qt reports mouse moves only while a button is held down.
    setMouseTracking(true);
    FLastKeyTime = uint16_t(GetTickCount31());
    CenterWindowOnWorkArea(this);
}

// Drops the "&" shortcut mark so that ButtonClick can compare the plain caption.
std::string TEncPswdForOpeningForm::CancelCaption() const {
    TDlgButton* Cancel = Buttons->Buttons[1];
    return Cancel ? Cancel->text().remove('&').toStdString() : std::string();
}

bool TEncPswdForOpeningForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == PasswordEdt && Event->type() == QEvent::KeyPress) {
        // The time between keys feeds the random pool.
        const uint16_t Now = uint16_t(GetTickCount31());
        // Cutting the difference to 16 bits keeps it right when the counter wraps: from 65530 to 4
        // gives 10. Only the low byte is passed on, so a gap of 300 gives 44.
        EncryptionManager().AddEntropy(uint8_t(uint16_t(Now - FLastKeyTime) & 0xFF));
        FLastKeyTime = Now;
    }
    return TStdDlgForm::eventFilter(Watched, Event);
}

void TEncPswdForOpeningForm::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    EncryptionManager().AddEntropy(uint8_t((P.x() + P.y()) & 0xFF));
    TStdDlgForm::mouseMoveEvent(Event);
}

// Ticking stores what is typed so far at once. Unticking leaves the stored password in place, but
// AllDocumentsPassword tests the option first and no longer offers it.
void TEncPswdForOpeningForm::MemChkBxClick() {
    if (MemChkBx->isChecked()) {
        Options.LoadSave.ReuseEncPass |= EpReuseBit;
        std::string Typed = PasswordEdt->text().toLatin1().toStdString();
        EpSetRunPassword(Typed);
        EpWipe(Typed);
    } else {
        Options.LoadSave.ReuseEncPass &= uint8_t(~EpReuseBit);
    }
    // The caption doubles as state: ButtonClick stores the password on this button only when it
    // reads "Close", so both texts must change together.
    if (TDlgButton* Cancel = Buttons->Buttons[1]) Cancel->setText(QStringLiteral("Close"));
}

void TEncPswdForOpeningForm::ButtonClick(QObject* Sender) {
    const bool Ok = IsDlgButton(Sender, 0);
    const bool Close = IsDlgButton(Sender, 1) && CancelCaption() == "Close";
    if (Ok && PasswordEdt->text().isEmpty()) {
        ShowInfoBox("Please specify a non-blank password.");
        PasswordEdt->setFocus();
        // Takes back the modal result so that a blank password does not end the dialog.
        SetModalResult(mrNone);
        return;
    }
    if (Ok || Close) {
        std::string Typed = PasswordEdt->text().toLatin1().toStdString();
        EpSetRunPassword(Typed);
        EpWipe(Typed);
    }
}

bool AskPasswordForOpening(std::string& Password) {
    TEncPswdForOpeningForm Form;
    const int Result = EncPasswordDialogScript ? EncPasswordDialogScript(Form) : Form.ShowModal();
    if (Result != mrOk) return false;
    // The dialog's text is in the documents' code page (1252); a character outside
    // Latin-1 cannot be part of a stored password.
    Password = Form.PasswordEdt->text().toLatin1().toStdString();
    return !Password.empty();
}

const std::string& RunPassword() { return EpRunPassword; }
void ClearRunPassword() { EpWipe(EpRunPassword); }

// The password is stored as given, so the caller must pass it already enciphered. Only one file is
// remembered; a new one replaces it.
void RememberPreviewPassword(const std::string& Path, const std::string& HeldPassword) {
    EpPreviewPath = Path;
    EpWipe(EpPreviewPassword);
    EpPreviewPassword = HeldPassword;
}

void ForgetPreviewPassword() {
    EpPreviewPath.clear();
    EpWipe(EpPreviewPassword);
}

void InstallEncPasswordServices() {
    TEncryptedDocServices& S = EncryptedDocServices();
    S.AskPasswordForOpening = AskPasswordForOpening;
    S.RememberedPassword = [](const std::string& FileName, std::string& Held) {
        // Paths are compared as exact text, so another spelling of the same file finds nothing.
        // Held stays untouched on false.
        if (EpPreviewPassword.empty() || FileName != EpPreviewPath) return false;
        Held = EpPreviewPassword;
        return true;
    };
    S.AllDocumentsPassword = [](std::string& Held) {
        if (!(Options.LoadSave.ReuseEncPass & EpReuseBit) || EpRunPassword.empty()) return false;
        Held = EpRunPassword;
        return true;
    };
}

} // namespace qv
