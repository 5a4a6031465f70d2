#pragma once
// The "Specify Password" dialog that saving an encrypted document asks: the
// password rules, the password remembered for the rest of the run (kept only
// enciphered under the run's key, in memory, never in a setting or file), and the
// key timing and mouse moves it feeds to the random pool.
#include "foundation/BaseForm.h"

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;

namespace qv {

// The least length of a password, and the most.
constexpr int SavingPasswordMinLength = 8;
constexpr int SavingPasswordMaxLength = 64;

class TEncPswdForSavingForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TEncPswdForSavingForm(QWidget* Owner = nullptr);
    QLineEdit* PasswordEdt;
    QLineEdit* RetypePasswordEdt;
    QCheckBox* MemChkBx;
    void MemChkBxClick();
    // The handler of OK and Cancel.
    void ValidateAndApply(QObject* Sender);
    void ButtonClick(QObject* Sender) override { ValidateAndApply(Sender); }
    // The Cancel button's caption ("Cancel", or "Close" once the box was used).
    std::string CancelCaption() const;
    // The first entry in the documents' code page.
    std::string TypedPassword() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    void PasswordKeyDown();
    uint32_t FLastKeyTime = 0;
    bool FBuilt = false;
};

// Runs the dialog: true with the first entry as typed (in code page 1252) on OK.
bool AskPasswordForSaving(std::string& Password);
// Tests answer the dialog: called with the form made instead of running it; the
// answer is the modal result.
extern std::function<int(TEncPswdForSavingForm&)> SavingPasswordDialogScript;

// The password remembered for saving, enciphered (empty: none).
const std::string& RememberedSavingPassword();
void ForgetSavingPassword();

// Installs the dialog in the save path. Called by start-up.
void InstallSavingPasswordDialog();

} // namespace qv
