#pragma once
// Insert Page Numbers: where the numbers go (top or bottom, the alignment, on the
// first page or not), with a small preview of the page, and a way to the page
// number format dialog.
#include "foundation/BaseForm.h"
#include "foundation/SharedDialogs.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace qv {

class TPageNumForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TPageNumForm(const TPageNumberPlacement& Placement, QWidget* Owner = nullptr);
    QComboBox* PosCmbBx;
    QCheckBox* FirstPageChkBx;
    QComboBox* AlignCmbBx;
    QPushButton* FormatBtn;
    QGroupBox* PreviewGrpBx;
    QLabel* PreviewImg;
    TPageNumberPlacement Choice() const;
    void UpdatePreview();
    void FormatBtnClick();

    // Draws the active document's page (facing pages for inside and outside)
    // with the number at its place. The page-setup preview of the formatting
    // dialogs installs the real drawing; until then a plain page is drawn.
    using TPreviewPainter = std::function<void(QPainter&, const QRect&, const TPageNumberPlacement&)>;
    static TPreviewPainter& PreviewPainter();
};

// True on OK; the record then holds the choices.
bool ShowPageNumberDialog(TPageNumberPlacement& Placement);

} // namespace qv
