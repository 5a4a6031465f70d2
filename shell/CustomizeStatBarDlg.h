#pragma once
// The Customize Status Bar dialog: the user checks which status-bar panels are
// shown. Each check applies at once; Cancel puts back the panels of opening.
#include "foundation/BaseForm.h"

#include <cstdint>

class QLabel;
class QListWidget;

namespace qv {

class TCustomizeStatusBar : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TCustomizeStatusBar(QWidget* Owner = nullptr);
    QLabel* Lbl;
    QListWidget* ChkLstBx;
    void ChkLstBxClickCheck();
    void ButtonClick(QObject* Sender) override;
    uint32_t MaskAtOpening() const { return FOpeningMask; }

private:
    uint32_t FOpeningMask = 0;
    bool FReady = false;
};

// Command 644: shows the dialog modally; true on OK.
bool RunCustomizeStatusBar();

} // namespace qv
