#pragma once
// The Horizontal Line dialog: width (percent of the text width or a length),
// height, colour and alignment of a horizontal line, the default line format
// ("HRProps") and the option that inserts lines without this dialog. The width
// and height arithmetic lives in plain functions over the line's properties.
#include "foundation/BaseForm.h"
#include "document/Shape.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace qv {

class TUpDownEdit;
class TColorPalComboBox;

// Bit of the "Internal" flags: horizontal lines go in without the dialog.
constexpr int32_t HrWithoutDialogBit = 0x8;

// A width that is neither a valid percentage (10-1000 tenths) nor a valid length
// (1-31680 twips) becomes 100 percent; a line in length mode gets pctHR 0.
// True when the line is in percent mode afterwards.
bool HrNormalizeWidth(TShapeProps& Line);
// Switching the width between a length and a percentage of the text width.
void HrWidthToLength(TShapeProps& Line, int32_t TextWidth);
void HrWidthToPercent(TShapeProps& Line, int32_t TextWidth);
// The height shown: 30 twips when outside 2-31680.
int32_t HrShownHeight(const TShapeProps& Line);
// The default line text of "HRProps": the colour and the properties 915-918.
std::string HrDefaultText(const TShapeProps& Line);

class THRForm : public TStdDlgForm {
    Q_OBJECT
public:
    THRForm(TShapeProps& Line, int32_t TextWidth, QWidget* Owner = nullptr);

    TShapeProps& Line;
    int32_t TextWidth;
    QComboBox* WCmbBx;
    TUpDownEdit* WEdt;
    TUpDownEdit* HEdt;
    TColorPalComboBox* ColorBox;
    QRadioButton *LBtn, *CBtn, *RBtn;
    QCheckBox* OmitBox;
    QPushButton* DefBtn;

    bool PercentMode() const { return FPercent; }
    void Refresh();
    void MeasureChange(int Index);
    void ColorChange();
    void OmitClick();
    void DefClick();
    void ButtonClick(QObject* Sender) override;

private:
    bool ValidateBoxes();
    void EditChange(QObject* Sender);
    bool FPercent = true;
    bool FRefreshing = false;
};

// Runs the dialog on a line's properties; true on OK with them changed.
bool RunHorizontalLineDialog(TShapeProps& Line, int32_t TextWidth);

} // namespace qv
