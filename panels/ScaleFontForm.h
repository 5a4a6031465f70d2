#pragma once
// "Proportional Font Scaling": one percentage by which the font commands scale
// every font size of the selection; it starts at the last one used.
#include "foundation/BaseForm.h"

#include <cstdint>

namespace qv {

class TUpDownEdit;

class TScaleFontForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TScaleFontForm(QWidget* Owner = nullptr);
    TUpDownEdit* PercentageUpDnEdt;
    int32_t Percent() const;
    // OK with a valid value stores it as the last percentage used.
    void ButtonClick(QObject* Sender) override;
};

// True only on OK with a percentage other than 100.
bool RunScaleFontDialog(int32_t& Percent);
// The outcome of a form closed with OK (what RunScaleFontDialog hands back).
bool ScaleFontDialogResult(const TScaleFontForm& Form, int32_t& Percent);

} // namespace qv
