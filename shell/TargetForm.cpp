/*
 * Builds the dialog, fills it from ProposedWritingTarget for the document active at that moment,
 * and on button 0 checks the amount and applies the choice to that same document. Choice reads the
 * controls back into the kind of struct they were filled from, and UpdateEnabled ties the amount
 * and unit fields to the check box.
 */
#include "shell/TargetForm.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/CommonDlg.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace qv {

namespace {

QRect TgRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

} // namespace

TTargetForm::TTargetForm(QWidget* Owner) : TStdDlgForm(Owner, 330, 220) {
    setWindowTitle(QStringLiteral("Writing Target"));
    SetHelpTopic(20030);
    Doc = ActiveDoc();
    ChkBx = new QCheckBox(QStringLiteral("&Set the target amount of text that you want to add to the document:"), this);
    ChkBx->setGeometry(TgRect(12, 12, 306, 34));
    QFont Bold = ChkBx->font();
    Bold.setBold(true);
    ChkBx->setFont(Bold);
    Edt = new TValEdit(this);
    Edt->setGeometry(TgRect(30, 56, 90, 22));
    Edt->SetSepDigits(0);
    Edt->SetNumberStyle(nsDecimal);
    Edt->Min = WritingTargetMin;
    Edt->Max = WritingTargetMax;
    CmbBx = new QComboBox(this);
    CmbBx->setGeometry(TgRect(128, 56, 190, 22));
    // The item order is the Unit value: the index is stored as it is, and 2 must stay words, as
    // WritingTargetText treats it.
    CmbBx->addItems({QStringLiteral("characters (without spaces)"), QStringLiteral("characters (with spaces)"),
                     QStringLiteral("words")});
    NoteLbl = new QLabel(
        QStringLiteral("Progress towards the target will be indicated through the corresponding section of the status bar."),
        this);
    NoteLbl->setWordWrap(true);
    NoteLbl->setGeometry(TgRect(12, 96, 306, 48));

    const TWritingTargetChoice C = Doc ? ProposedWritingTarget(*Doc) : TWritingTargetChoice{};
    ChkBx->setChecked(C.On);
    Edt->SetValue(C.Amount);
    Edt->Loaded();
    CmbBx->setCurrentIndex(C.Unit);
    QObject::connect(ChkBx, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // The signal reports only later changes, so the starting state needs this call.
    UpdateEnabled();
    CenterWindowOnWorkArea(this);
}

void TTargetForm::UpdateEnabled() {
    Edt->setEnabled(ChkBx->isChecked());
    CmbBx->setEnabled(ChkBx->isChecked());
}

TWritingTargetChoice TTargetForm::Choice() const {
    TWritingTargetChoice C;
    C.On = ChkBx->isChecked();
    C.Amount = Edt->Value;
    // A combo box without a selection has index -1, which becomes unit 0.
    C.Unit = std::max(0, CmbBx->currentIndex());
    return C;
}

void TTargetForm::ButtonClick(QObject* Sender) {
    if (!IsDlgButton(Sender, 0)) return;
    // With the box cleared the amount is not validated here, since its field is disabled and the
    // user could not correct it.
    if (ChkBx->isChecked() && !Edt->IsValid()) {
        Edt->ReportInvalid();   // the range error; the dialog stays open
        SetModalResult(mrNone);
        return;
    }
    // ApplyWritingTarget can still refuse the choice, which is then handled like a range error.
    if (Doc && !ApplyWritingTarget(*Doc, Choice())) {
        Edt->ReportInvalid();
        SetModalResult(mrNone);
    }
}

bool RunWritingTargetDialog() {
    if (!ActiveDoc()) return false;
    return ExecuteFormClass<TTargetForm>();
}

} // namespace qv
