/*
 * Runs a modal dialog in which the user picks two keyboard layouts from two lists of the same
 * installed layouts. The constructor fills the lists and selects the starting choices; from then
 * on a row change goes to ListClick, which updates the stored handles and has SelectCurrent redraw
 * both lists from them. The handles are the state that counts, and the selected rows only mirror
 * it. The two ChooseKeyboardLayouts functions wrap the dialog and hand the choices back after OK.
 */
#include "foundation/ChooseKeyLayoutForm.h"
#include "foundation/Units.h"

#include "foundation/CommonDlg.h"

#include <QLabel>
#include <QListWidget>

namespace qv {

namespace {
QRect LayoutFormRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }
} // namespace

TChooseKeyLayoutForm::TChooseKeyLayoutForm(intptr_t Source, intptr_t Target, QWidget* Owner)
    : TStdDlgForm(Owner, 385, 158), CurrentSource(Source), CurrentTarget(Target) {
    setWindowTitle(QStringLiteral("Convert Between Keyboard Layouts"));
    auto* SrcLbl = new QLabel(QStringLiteral("Keyboard layout &wrongly used to type text:"), this);
    SrcLbl->setGeometry(LayoutFormRect(10, 6, 177, 28));
    SrcLbl->setWordWrap(true);
    SrcBx = new QListWidget(this);
    SrcBx->setGeometry(LayoutFormRect(10, 36, 177, 84));
    SrcLbl->setBuddy(SrcBx);
    auto* DestLbl = new QLabel(QStringLiteral("Keyboard layout to be u&sed to type text:"), this);
    DestLbl->setGeometry(LayoutFormRect(198, 6, 177, 28));
    DestLbl->setWordWrap(true);
    DestBx = new QListWidget(this);
    DestBx->setGeometry(LayoutFormRect(198, 36, 177, 84));
    DestLbl->setBuddy(DestBx);

    Layouts = InstalledKeyboardLayouts();
    for (QListWidget* List : {SrcBx, DestBx}) {
        for (const TKeyboardLayoutChoice& Choice : Layouts) {
            auto* Item = new QListWidgetItem(QString::fromStdString(Choice.Name), List);
            Item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(Choice.Layout));
        }
        QObject::connect(List, &QListWidget::currentRowChanged, this, [this, List] {
            if (Reacting) ListClick(List);
        });
        // A double click acts as OK.
        QObject::connect(List, &QListWidget::itemDoubleClicked, this, [this] {
            // A null sender is no dialog button, so the base handler takes it as OK. The handler
            // is called directly here, so CheckModalResult has to follow to end the modal run.
            ButtonClick(nullptr);
            CheckModalResult();
        });
    }
    SelectCurrent();
    CenterWindowOnWorkArea(this);
}

// Reacting is off meanwhile because setCurrentRow emits currentRowChanged, which would lead back
// into ListClick. Clearing the row first leaves a list without a selection when its handle is not
// among the installed layouts.
void TChooseKeyLayoutForm::SelectCurrent() {
    bool Saved = Reacting;
    Reacting = false;
    for (auto [List, Layout] : {std::pair{SrcBx, CurrentSource}, std::pair{DestBx, CurrentTarget}}) {
        List->setCurrentRow(-1);
        for (int I = 0; I < List->count(); ++I)
            if (List->item(I)->data(Qt::UserRole).toLongLong() == Layout) List->setCurrentRow(I);
    }
    Reacting = Saved;
}

void TChooseKeyLayoutForm::ListClick(QListWidget* List) {
    QListWidgetItem* Item = List->currentItem();
    if (!Item) return;
    intptr_t Chosen = intptr_t(Item->data(Qt::UserRole).toLongLong());
    intptr_t& Mine = List == SrcBx ? CurrentSource : CurrentTarget;
    intptr_t& Other = List == SrcBx ? CurrentTarget : CurrentSource;
    Mine = Chosen;
    // Picking the layout the other list already holds moves that other list to a different one.
    if (Other == Chosen) Other = OtherLayout(Layouts, Chosen);
    SelectCurrent();
}

bool ChooseKeyboardLayouts(TLayout*& Source, TLayout*& Target) {
    intptr_t SourceId = reinterpret_cast<intptr_t>(Source);
    intptr_t TargetId = reinterpret_cast<intptr_t>(Target);
    // Works on local copies, so Cancel leaves the caller's pointers untouched.
    if (!ChooseKeyboardLayouts(SourceId, TargetId)) return false;
    Source = reinterpret_cast<TLayout*>(SourceId);
    Target = reinterpret_cast<TLayout*>(TargetId);
    return true;
}

bool ChooseKeyboardLayouts(intptr_t& Source, intptr_t& Target) {
    TChooseKeyLayoutForm Form(Source, Target);
    if (Form.ShowModal() != mrOk) return false;
    Source = Form.CurrentSource;
    Target = Form.CurrentTarget;
    return true;
}

} // namespace qv
