#pragma once
// The Picture dialog: text wrapping, distances from the text, position and size
// of one or more pictures at once. It edits one working copy of the properties
// per shape (TShpFormatData); the caller applies the copies that changed.
#include "foundation/BaseForm.h"
#include "panels/PictureFormatLogic.h"

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTabWidget;

namespace qv {

class TUpDownEdit;
class TValEdit;
class TShpWrapPicture;

class TShpFormatForm : public TStdDlgForm {
    Q_OBJECT
public:
    TShpFormatForm(const std::vector<TShape*>& Shapes, std::vector<TShapeProps>& Props, QWidget* Owner = nullptr);

    TShpFormatData Data;
    QTabWidget* Pages;
    QWidget* WrapStylePanel;
    std::array<TShpWrapPicture*, 7> WrapPictures{};
    std::array<QLabel*, 7> WrapLabels{};
    QRadioButton *BothSidesBtn, *LSideBtn, *RSideBtn, *LargestSideBtn;
    TUpDownEdit *LDistEdt, *RDistEdt, *TDistEdt, *BDistEdt;
    QRadioButton *HorAlignBtn, *HorAbsBtn, *VerAlignBtn, *VerAbsBtn;
    QComboBox *HorAlignBox, *HorAlignRelBox, *HorAbsRelBox;
    QComboBox *VerAlignBox, *VerAlignRelBox, *VerAbsRelBox;
    TUpDownEdit *HorAbsEdit, *VerAbsEdit;
    TUpDownEdit *WidthEdit, *HeightEdit, *ScaleXEdit, *ScaleYEdit;
    QCheckBox* LockAspectBox;
    QCheckBox* ZoomPageBox;
    QLabel* InfoLbl2;

    // The selected wrap picture (-1 none), as the refresh left it.
    int32_t SelectedWrapPicture() const { return FWrapPicture; }
    // A wrap picture or its label chosen, as a click does it.
    void ChooseWrapStyle(int32_t Index);
    // Every control from the copies.
    void Refresh();
    void ButtonClick(QObject* Sender) override;

private:
    void ControlChange(QObject* Sender);
    void EditChange(TValEdit* Edit);
    void BuildWrapPage(QWidget* Page);
    void BuildPositionPage(QWidget* Page);
    void BuildSizePage(QWidget* Page);
    void RefreshPosition(const TShpMerged& M, bool Vertical);
    bool FRefreshing = false;
    int32_t FWrapPicture = -1;
    QObject* FTyping = nullptr;
};

// Runs the dialog on the shapes and their working copies; true on OK.
bool RunPictureFormatDialog(const std::vector<TShape*>& Shapes, std::vector<TShapeProps>& Props);

} // namespace qv
