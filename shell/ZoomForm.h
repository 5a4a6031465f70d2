#pragma once
// "Zoom": sets the zoom of the current document. Every choice takes effect at
// once through the valued zoom command, so the document shows it while the
// dialog is open; any close but OK gives the document its old zoom back.
#include "foundation/BaseForm.h"

#include <array>
#include <cstdint>

class QRadioButton;
class QPushButton;

namespace qv {

class TValEdit;
class TDoc;

// The value of the valued zoom command: fit mode in bits 16-23, percentage below.
int32_t ZoomCommandValue(const TDoc& Doc);

class TZoomForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TZoomForm(QWidget* Owner = nullptr);
    TValEdit* Edt;
    // "&200%", "&100%", "&75%", "&Page width", "&Text width", "&Whole pages", "Tw&o pages".
    std::array<QRadioButton*, 7> Btns{};
    QPushButton* DefBtn;
    int32_t SavedValue = 0;   // the document's zoom when the dialog opened

    // Applies the choice of a control (a button or the field).
    void ApplyChoice(QObject* Control);
    // Sets the controls from the current document.
    void ShowZoom();
    void DefBtnClick();
    void ButtonClick(QObject* Sender) override;

private:
    bool FSetting = false;
};

void RunZoomDialog();

} // namespace qv
