#pragma once
// The "Specify Password" dialog that opening an encrypted document asks, the
// password remembered for the rest of the run (tried first on every further
// encrypted document while its option is on), and the password the file preview
// remembers for the file it just read. Passwords are kept only enciphered under
// the run's key, never in a log, setting or file.
#include "foundation/BaseForm.h"

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;

namespace qv {

class TEncPswdForOpeningForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TEncPswdForOpeningForm(QWidget* Owner = nullptr);
    QLineEdit* PasswordEdt;
    QCheckBox* MemChkBx;
    void ButtonClick(QObject* Sender) override;
    // The Cancel button's caption ("Cancel", or "Close" once the box was used).
    std::string CancelCaption() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    void MemChkBxClick();
    uint16_t FLastKeyTime = 0;
};

// Runs the dialog: true with the typed password on OK; false on Cancel or Close.
bool AskPasswordForOpening(std::string& Password);
// Tests answer the dialog: called with the form made instead of running it; the
// answer is the modal result.
extern std::function<int(TEncPswdForOpeningForm&)> EncPasswordDialogScript;

// The password of the run, enciphered (empty: none).
const std::string& RunPassword();
void ClearRunPassword();
// The password of the file the preview read last (held form), offered when the
// same file is opened next.
void RememberPreviewPassword(const std::string& Path, const std::string& HeldPassword);
void ForgetPreviewPassword();

// Fills the password hooks of opening encrypted documents. Called by start-up.
void InstallEncPasswordServices();

} // namespace qv
