/*
 * Lets the user pick status bar panels from a checklist backed by a bit mask in the global
 * options. The constructor saves the current mask and fills the list from it; each later check
 * change rebuilds the mask and applies it to the live bar. Any modal result other than OK
 * reapplies the saved mask, so cancelling undoes what was already shown.
 */
#include "shell/CustomizeStatBarDlg.h"

#include "foundation/CommonDlg.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"
#include "shell/StatusPanels.h"

#include <QLabel>
#include <QListWidget>

namespace qv {

namespace {

QRect CsRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

// The status bar shows the new set at once; the refresh fills the texts later.
void CsApplyMask(uint32_t Mask) {
    Options.View.SBarPanels3 = int32_t(Mask);
    // The option is stored even when there is no status bar to lay out.
    if (TStatusBar* Bar = MainStatusBar()) {
        Bar->UpdateLayout();
        Bar->update();
    }
    if (MainForm()) MainForm()->RequestUIUpdate();
}

} // namespace

TCustomizeStatusBar::TCustomizeStatusBar(QWidget* Owner) : TStdDlgForm(Owner, 300, 330) {
    setWindowTitle(QStringLiteral("Status Bar"));
    SetHelpTopic(223150);
    Lbl = new QLabel(QStringLiteral("&Check the items that you would like to be displayed on the status bar:"), this);
    Lbl->setWordWrap(true);
    QFont Bold = Lbl->font();
    Bold.setBold(true);
    Lbl->setFont(Bold);
    Lbl->setGeometry(CsRect(12, 10, 276, 34));
    ChkLstBx = new QListWidget(this);
    ChkLstBx->setGeometry(CsRect(12, 48, 276, 232));
    Lbl->setBuddy(ChkLstBx);
    FOpeningMask = uint32_t(Options.View.SBarPanels3);
    for (int P = 0; P < StatusPanelCount; ++P) {
        auto* Item = new QListWidgetItem(QString::fromLatin1(StatusPanelNames[size_t(P)]), ChkLstBx);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        // Row P mirrors bit P: a mask of 5 checks rows 0 and 2.
        Item->setCheckState((FOpeningMask >> P) & 1 ? Qt::Checked : Qt::Unchecked);
    }
    // Connected after the fill, so setting the initial check states does not apply a partial mask.
    QObject::connect(ChkLstBx, &QListWidget::itemChanged, this, [this] { ChkLstBxClickCheck(); });
    FReady = true;
    CenterWindowOnWorkArea(this);
}

void TCustomizeStatusBar::ChkLstBxClickCheck() {
    if (!FReady) return;
    // Rebuilt from zero, so bits without a row are dropped here; only the saved opening mask still
    // holds them.
    uint32_t Mask = 0;
    for (int P = 0; P < StatusPanelCount && P < ChkLstBx->count(); ++P)
        if (ChkLstBx->item(P)->checkState() == Qt::Checked) Mask |= 1u << P;
    CsApplyMask(Mask);
}

void TCustomizeStatusBar::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 1)) CsApplyMask(FOpeningMask);
}

bool RunCustomizeStatusBar() {
    TCustomizeStatusBar Form(nullptr);
    const bool Ok = Form.ShowModal() == mrOk;
    // Closed without OK (Cancel or the window's close box): the panels of opening.
    if (!Ok) CsApplyMask(Form.MaskAtOpening());
    return Ok;
}

} // namespace qv
