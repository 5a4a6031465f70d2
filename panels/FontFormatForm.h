#pragma once
// The Font Format dialog: edits one character format (23 slots) and hands it
// back on OK. Every control carries the slot it edits (its "slot" property); a
// change writes the slot, applies the couplings of FontFormatLogic.h and shows
// the whole record again. With option fdoAllowUndefined a slot may stay unset:
// check boxes get their grayed state, numeric boxes stay empty, and "&Clear" on
// a control's context menu unsets its slot.
#include "document/Formats.h"
#include "foundation/BaseForm.h"
#include "panels/FontFormatLogic.h"

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QImage;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QTabWidget;

namespace qv {

class TColorPalComboBox;
class TValEdit;
class TUpDownEdit;
class TDoc;

// What the dialogs of this kind ask of the rest of the program.
struct TFormatDialogServices {
    // Applies a change to the template of new documents after asking Question
    // (the document dispatcher's template change); false when it did not.
    std::function<bool(const std::string& Question, const std::function<void(TDoc& Template)>& Change)> ChangeTemplate;
};
TFormatDialogServices& FormatDialogServices();

// A caller may set the text the preview shows (and clears it afterwards).
extern std::u16string FontPreviewText;

class TFontPreview;

class TFontFormatForm : public TStdDlgForm {
    Q_OBJECT
public:
    TFontFormatForm(const TCharFormat& Format, uint32_t Options, int32_t HelpTopic, QWidget* Owner = nullptr);

    QTabWidget* Pages;
    QLineEdit* FontEdt;
    QListWidget* FontLstBx;
    TValEdit* FontSizeEdt;
    QListWidget* FontSizeLstBx;
    TColorPalComboBox* ColorCmbBx;
    TColorPalComboBox* HighlightCmbBx;
    QComboBox* UStyleCmbBx;
    TColorPalComboBox* UColorCmbBx;
    QCheckBox *BChkBx, *IChkBx, *StrikeChkBx, *DblStrikeChkBx, *SupChkBx, *SubChkBx, *SmallCapsChkBx, *AllCapsChkBx,
        *ShadChkBx, *OutlChkBx, *EmbossChkBx, *EngraveChkBx, *KernChkBx;
    TUpDownEdit* CharScaleUpDnEdt;
    QComboBox* IntervalTypeCmbBx;
    TUpDownEdit* IntervalValUpDnEdt;
    QComboBox* LocatTypeCmbBx;
    TUpDownEdit* LocatValUpDnEdt;
    TValEdit* KernEdt;
    QPushButton *CopyBtn, *PasteBtn, *DefBtn;
    TFontPreview* PreviewImg;
    QMenu* UndefMenu = nullptr;

    // The record as it stands and the font name shown.
    const TCharFormat& Format() const { return FFormat; }
    const std::string& FontName() const { return FFontName; }
    // What OK hands back: the record with its language slot unset (the dialog
    // does not edit the language).
    TCharFormat Result() const;
    // The preview as it is drawn, and whether its sample took one line.
    const QImage& PreviewImage() const;
    int PreviewLines() const;
    // The sample the preview shows (without the underscore runs).
    std::u16string PreviewSample() const;

    // The handlers, callable from tests as the controls call them.
    void ControlChange(QObject* Sender);
    void ClearSlotOf(QWidget* Control);
    void CopyClick();
    void PasteClick();
    void DefClick();
    // Validation of OK, Copy and Default: the font name, then every numeric box.
    bool ValidateDialog();
    void ButtonClick(QObject* Sender) override;
    void RefreshControls(QObject* Typing = nullptr);

    // The tab page that was active at the last OK, while the program runs.
    static int RememberedPage;

private:
    TCharFormat FFormat;
    uint32_t FOptions;
    std::string FFontName;
    bool FUpdating = false;   // the controls are being refreshed: their changes are ignored

    void FillLists();
    void SetCheck(QCheckBox* Box, TCheckState State, bool AllowGrayed);
    TCheckState StateOf(QCheckBox* Box) const;
};

// Runs the dialog modally; true on OK with the record written back (its
// language slot always unset).
bool RunFontFormatDialog(TCharFormat& Format, uint32_t Options, int32_t HelpTopic);

} // namespace qv
