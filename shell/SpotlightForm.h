#pragma once
// The "Spotlight Settings" dialog: how Spotlight keeps the current line or
// paragraph clear (blurring, dimming, centring, a minimum height, the hidden
// caret), shown live on a small sample document.
#include "foundation/BaseForm.h"

#include <QImage>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTimer;

namespace qv {

class TUpDownEdit;

class TSpotlightForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TSpotlightForm(QWidget* Owner = nullptr);
    ~TSpotlightForm() override;

    // The dialog's copy of the settings word and the minimum height.
    uint16_t Settings = 0;
    int32_t MinHeight = 0;

    QRadioButton* LineRb;
    QRadioButton* ParagraphRb;
    QCheckBox* BlurChkBx;
    QCheckBox* DimChkBx;
    QComboBox* DimBox2;
    QCheckBox* CenterChkBx;
    QCheckBox* HeightChkBx;
    TUpDownEdit* HEdit;
    QLabel* PixelsLbl;
    QCheckBox* HideCaretChkBx;
    QLabel* PreviewImg;
    QTimer* BlinkTimer;
    // The sample's caret: "|" or empty, flipped by the timer.
    bool CaretShown = true;
    // How often the sample was drawn (tests watch the blinking).
    int32_t PreviewRenders = 0;

    void ShowSettings();
    void ControlChange(QObject* Sender);
    void FormActivate();
    void RenderPreview();
    void BlinkCaret();
    void ButtonClick(QObject* Sender) override;
    // The interface-scaled 72 pixels the minimum height falls back to.
    static int32_t DefaultMinHeight();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FSetting = false;
    bool FActivated = false;
};

// Runs the dialog on the settings word and minimum height: true on OK (both
// written back). In every case the "not yet chosen" bit 0x80 is cleared in
// Settings and in the program's "Spotlight" setting.
bool RunSpotlightDialog(uint16_t& Settings, int32_t& MinHeight);

} // namespace qv
