#pragma once
// The one-line string entry: a caption, one edit, OK and Cancel. A check event,
// when given, may refuse the text on OK; the dialog then stays with the edit focused.
#include "foundation/BaseForm.h"
#include "foundation/SharedDialogs.h"

class QLineEdit;

namespace qv {

class TStrEditForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TStrEditForm(QWidget* Owner = nullptr);
    QLineEdit* StrEdt;
    TStringCheck CheckEvent;
    void ButtonClick(QObject* Sender) override;
};

// True and the new text on OK.
bool EditStringDialog(std::string& Text, const std::string& Caption, const TStringCheck& Check);

} // namespace qv
