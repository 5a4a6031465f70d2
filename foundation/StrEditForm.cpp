/*
 * Prompts for one line of text: EditStringDialog fills the edit, runs the form modally and copies
 * the text back only after mrOk, so Cancel leaves the caller's string untouched.
 */
#include "foundation/StrEditForm.h"
#include "foundation/Units.h"

#include "foundation/CommonDlg.h"

#include <QLineEdit>

namespace qv {

TStrEditForm::TStrEditForm(QWidget* Owner) : TStdDlgForm(Owner, 325, 65) {
    StrEdt = new QLineEdit(this);
    StrEdt->setGeometry(ScaleToUIFont(7), ScaleToUIFont(7), ScaleToUIFont(310), StrEdt->sizeHint().height());
    CenterWindowOnWorkArea(this);
}

void TStrEditForm::ButtonClick(QObject* Sender) {
    // An empty CheckEvent accepts any text. On a refusal, clearing the modal result is what keeps
    // the dialog open.
    if (IsDlgButton(Sender, 0) && CheckEvent && !CheckEvent(StrEdt->text().toStdString())) {
        StrEdt->setFocus();
        SetModalResult(mrNone);
    }
}

bool EditStringDialog(std::string& Text, const std::string& Caption, const TStringCheck& Check) {
    TStrEditForm Form;
    Form.setWindowTitle(QString::fromStdString(Caption));
    Form.StrEdt->setText(QString::fromStdString(Text));
    if (StringDialogMaxLength > 0) Form.StrEdt->setMaxLength(StringDialogMaxLength);
    Form.CheckEvent = Check;
    if (Form.ShowModal() != mrOk) return false;
    Text = Form.StrEdt->text().toStdString();
    return true;
}

} // namespace qv
