#pragma once
// The Writing Target dialog: sets for the active document the amount of text
// the user means to add, in characters without or with spaces, or in words.
#include "foundation/BaseForm.h"
#include "shell/WritingTarget.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace qv {

class TValEdit;

class TTargetForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TTargetForm(QWidget* Owner = nullptr);
    QCheckBox* ChkBx;
    TValEdit* Edt;
    QComboBox* CmbBx;
    QLabel* NoteLbl;
    // The document the dialog works on (the active one when it was made).
    TDoc* Doc = nullptr;
    TWritingTargetChoice Choice() const;
    void ButtonClick(QObject* Sender) override;

private:
    void UpdateEnabled();
};

} // namespace qv
