#pragma once
// The Page Settings dialog: margins, paper size and orientation, the header and
// footer layout flags, suppressed endnotes and (through the Line Numbers dialog)
// the line numbering of a section's page parameters, with the apply-to scope.
// Before it closes with OK it checks the margins against what the default
// printer can print.
#include "document/Sections.h"
#include "foundation/BaseForm.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;

namespace qv {

class TDoc;
class TUpDownEdit;
class TServiceBitmap;

// A picture box that paints through the program's device context: Paint draws
// into a bitmap of the box's size, which is then shown.
class TPagePreviewBox : public QWidget {
public:
    explicit TPagePreviewBox(QWidget* Parent);
    std::function<void(TServiceBitmap& Bitmap, const TRect& Rect)> Paint;
    // The picture as last painted (for tests and screenshots).
    QImage Render();

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TPageFormatForm : public TStdDlgForm {
    Q_OBJECT
public:
    TPageFormatForm(TDoc& Doc, const TPageParams& Params, QWidget* Owner = nullptr);

    QTabWidget* Pages;
    TUpDownEdit *TMEdt, *BMEdt, *LMEdt, *RMEdt, *HMEdt, *FMEdt, *WEdt, *HEdt;
    QLabel *LMLbl, *RMLbl;
    QCheckBox *MirrorBx, *OEBx, *FPBx, *SEBx;
    QComboBox* SizeBx;
    QRadioButton *PortBtn, *LandBtn;
    QLabel *PImg, *LImg;
    QPushButton *LineNumBtn, *DefBtn, *CopyBtn, *PasteBtn;
    QComboBox* ApplyBx;
    TPagePreviewBox* PreviewImg;

    const TPageParams& Params() const { return FParams; }
    uint8_t ApplyTo() const;
    void ControlChange(QObject* Sender);
    void RefreshControls(QObject* Typing = nullptr);
    void CopyClick();
    void PasteClick();
    void DefClick();
    void LineNumClick();
    void ButtonClick(QObject* Sender) override;

    // The tab page active at the last OK, and the record Copy took, for the run.
    static int RememberedPage;
    static TPageParams CopiedParams;
    enum : int { tpMargins = 0, tpPageFormat = 1, tpLayout = 2 };

private:
    TDoc& FDoc;
    TPageParams FParams;
    std::vector<uint8_t> FCodes;
    bool FUpdating = false;
};

// Runs the dialog on a copy of Params; true on OK with the record and the
// apply-to code written.
bool RunPageSettingsDialog(TDoc& Doc, TPageParams& Params, uint8_t& ApplyTo);
// One edit giving the scope the page parameters; true when something changed.
bool ApplyPageSettings(TDoc& Doc, const TPageParams& Params, uint8_t Scope);
// The Page Settings command: the dialog for the caret's section, applied as one
// edit to the chosen scope.
bool RunPageFormatDialog(TDoc& Doc);

} // namespace qv
