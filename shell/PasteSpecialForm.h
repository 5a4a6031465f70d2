#pragma once
// The "Paste Special" dialog: the clipboard's formats the program can paste,
// refilled whenever the clipboard changes while the dialog is open; the format
// chosen last is preselected and remembered ("PasteSpec_Fmt").
#include "foundation/BaseForm.h"

#include <cstdint>
#include <functional>

class QListWidget;

namespace qv {

class TPasteSpecialForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TPasteSpecialForm(QWidget* Owner = nullptr);
    QListWidget* FmtLstBx;
    void FillFormats();
    // The clipboard format of the selected item; -1 when none.
    int32_t SelectedFormat() const;
    // A double click closes with OK when it hits an item.
    void ListDoubleClick(const QPoint& At);
};

// Runs the dialog; true with the chosen format (also remembered) on OK.
bool RunPasteSpecialDialog(int32_t& Format);
// Tests answer the dialog: called with the form made instead of running it.
extern std::function<int(TPasteSpecialForm&)> PasteSpecialDialogScript;

} // namespace qv
