/*
 * Asks for one percentage from 1 to 1000 and reports it only when it would change something. The
 * constructor fills the edit from the stored option, the OK button checks the number and stores
 * it, and the outcome is read from the closed form, which still holds the value.
 */
#include "panels/ScaleFontForm.h"

#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Units.h"

#include <QLabel>

#include <algorithm>

namespace qv {

TScaleFontForm::TScaleFontForm(QWidget* Owner) : TStdDlgForm(Owner, 250, 80) {
    setWindowTitle(QStringLiteral("Proportional Font Scaling"));
    SetHelpTopic(17000);
    auto* Label = new QLabel(QStringLiteral("&Scale by"), this);
    Label->setGeometry(ScaleToUIFont(12), ScaleToUIFont(15), ScaleToUIFont(100), ScaleToUIFont(16));
    PercentageUpDnEdt = new TUpDownEdit(this);
    PercentageUpDnEdt->SetSepDigits(0);
    PercentageUpDnEdt->Min = 1;
    PercentageUpDnEdt->Max = 1000;
    PercentageUpDnEdt->Increment = 10;
    PercentageUpDnEdt->SetTailString("%");
    PercentageUpDnEdt->setGeometry(ScaleToUIFont(120), ScaleToUIFont(12), ScaleToUIFont(100), ScaleToUIFont(21));
    Label->setBuddy(PercentageUpDnEdt);
    // The stored factor is forced into the edit's range: 0 becomes 1, 5000 becomes 1000.
    PercentageUpDnEdt->SetValue(std::clamp(Options.Internal.LastFntScaleFactor, 1, 1000));
}

int32_t TScaleFontForm::Percent() const { return PercentageUpDnEdt->Value; }

void TScaleFontForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        // An invalid number skips the base handler, and the option keeps its former value.
        if (!PercentageUpDnEdt->IsValid()) {
            PercentageUpDnEdt->ReportInvalid();
            SetModalResult(mrNone);
            return;
        }
        Options.Internal.LastFntScaleFactor = PercentageUpDnEdt->Value;
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool ScaleFontDialogResult(const TScaleFontForm& Form, int32_t& Percent) {
    // 100 percent counts like a cancel; Percent is then not written.
    if (Form.ModalResult() != mrOk || Form.Percent() == 100) return false;
    Percent = Form.Percent();
    return true;
}

bool RunScaleFontDialog(int32_t& Percent) {
    TScaleFontForm Form;
    Form.ShowModal();
    return ScaleFontDialogResult(Form, Percent);
}

} // namespace qv
