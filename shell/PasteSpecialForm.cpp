/*
 * Builds a list of pasteable formats from the clipboard and returns the one the user confirms.
 * RunPasteSpecialDialog creates the form, whose constructor calls FillFormats, and then reads
 * SelectedFormat from the item data once the dialog has ended. The remembered format lives in
 * Options, so both a refill and the next run start from it.
 */
#include "shell/PasteSpecialForm.h"

#include "foundation/CommonDlg.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "shell/ClipboardManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

namespace qv {

std::function<int(TPasteSpecialForm&)> PasteSpecialDialogScript;

namespace {

// A list whose double click is handed to the dialog with its place.
class TPsFormatList : public QListWidget {
public:
    TPasteSpecialForm* Form = nullptr;
    using QListWidget::QListWidget;

protected:
    // The base handler is not called, so the list's own double-click signals do not fire.
    void mouseDoubleClickEvent(QMouseEvent* Event) override {
        if (Form) Form->ListDoubleClick(Event->position().toPoint());
    }
};

} // namespace

TPasteSpecialForm::TPasteSpecialForm(QWidget* Owner) : TStdDlgForm(Owner, 270, 141) {
    setWindowTitle(QStringLiteral("Paste Special"));
    auto* Label = new QLabel(QStringLiteral("Paste contents of clipboard &as:"), this);
    Label->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(254), ScaleToUIFont(16));
    auto* List = new TPsFormatList(this);
    List->Form = this;
    FmtLstBx = List;
    FmtLstBx->setGeometry(ScaleToUIFont(8), ScaleToUIFont(26), ScaleToUIFont(254), ScaleToUIFont(76));
    Label->setBuddy(FmtLstBx);
    FillFormats();
    // The list follows the clipboard while the dialog is open.
    if (QClipboard* Clipboard = QGuiApplication::clipboard())
        QObject::connect(Clipboard, &QClipboard::dataChanged, this, [this] { FillFormats(); });
    CenterWindowOnWorkArea(this);
}

// Opens the clipboard unless it is already open, and closes it again only in that case, so a
// caller's open session survives. If opening fails, the list stays empty and OK is disabled.
void TPasteSpecialForm::FillFormats() {
    FmtLstBx->clear();
    TClipboardManager& M = ClipboardManager();
    const bool WasOpen = M.IsOpen();
    if (!WasOpen && !M.Open(0)) {
        if (TDlgButton* Ok = Buttons->Buttons[0]) Ok->setEnabled(false);
        return;
    }
    const struct {
        const char* Text;
        int32_t Format;
    } Table[] = {{"Plain Text", CF_TEXT},   {"Plain UNICODE Text", CF_UNICODETEXT}, {"Rich Text Format", M.RtfFormat},
                 {"HTML", M.HtmlFormat},     {"Metafile", CF_ENHMETAFILE},          {"Bitmap", CF_DIB},
                 {"Files", CF_HDROP}};
    int Selected = -1;
    for (const auto& Row : Table) {
        // The RTF and HTML numbers are read at run time, and a zero one is skipped.
        if (Row.Format == 0 || !M.HasFormat(Row.Format)) continue;
        auto* Item = new QListWidgetItem(QString::fromUtf8(Row.Text), FmtLstBx);
        Item->setData(Qt::UserRole, Row.Format);
        if (Row.Format == Options.Internal.PasteSpec_Fmt) Selected = FmtLstBx->count() - 1;
    }
    // With plain text, HTML and a bitmap present and CF_DIB remembered, row 2 is selected; without
    // a match, row 0.
    if (FmtLstBx->count() > 0) FmtLstBx->setCurrentRow(Selected >= 0 ? Selected : 0);
    if (TDlgButton* Ok = Buttons->Buttons[0]) Ok->setEnabled(M.CanPaste());
    if (!WasOpen) M.Close();
}

int32_t TPasteSpecialForm::SelectedFormat() const {
    const QListWidgetItem* Item = FmtLstBx->currentItem();
    return Item ? Item->data(Qt::UserRole).toInt() : -1;
}

void TPasteSpecialForm::ListDoubleClick(const QPoint& At) {
    if (!FmtLstBx->itemAt(At) || !FmtLstBx->currentItem()) return;
    if (TDlgButton* Ok = Buttons->Buttons[0]; Ok && Ok->isEnabled()) Ok->Click();
}

bool RunPasteSpecialDialog(int32_t& Format) {
    TPasteSpecialForm Form;
    const int Result = PasteSpecialDialogScript ? PasteSpecialDialogScript(Form) : Form.ShowModal();
    // On failure Format and the remembered value stay untouched.
    if (Result != mrOk || Form.SelectedFormat() < 0) return false;
    Format = Form.SelectedFormat();
    Options.Internal.PasteSpec_Fmt = Format;
    return true;
}

} // namespace qv
