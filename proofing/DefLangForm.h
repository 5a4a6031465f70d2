#pragma once
// "Default Language": the language that new text of the current document takes,
// or none; "&Default..." gives the default document template the same choice.
#include "foundation/BaseForm.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace qv {

class TDoc;

class TDefLangForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TDefLangForm(QWidget* Owner = nullptr);
    QCheckBox* DefLangChkBx;
    QComboBox* LangCmbBx;
    QPushButton* DefBtn;
    // The value the dialog gives: the selected language when the box is checked, else 0.
    int32_t Value() const;
    void DefBtnClick();
    void ButtonClick(QObject* Sender) override;
};

// Runs the dialog on the current document (the command's body).
void RunDefaultLanguageDialog();

} // namespace qv
