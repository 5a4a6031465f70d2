#pragma once
// The Columns dialog: the column layout of the selected sections, from five
// pattern pictures, the count, equal or individual widths and gaps, and the
// line between columns, applied to the chosen scope.
#include "document/Sections.h"
#include "foundation/BaseForm.h"

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollBar;

namespace qv {

class TDoc;
class TUpDownEdit;
class TPagePreviewBox;
class TColumnPatternBox;

class TColumnEditForm : public TStdDlgForm {
    Q_OBJECT
public:
    TColumnEditForm(TDoc& Doc, QWidget* Owner = nullptr);

    std::array<TColumnPatternBox*, 5> PresetBoxes{};   // Preset1Bx, Preset2Bx, Preset3Bx, PresetLBx, PresetRBx
    TUpDownEdit* ColCountEdt;
    QCheckBox *LineBetweenChkBx, *EqualWidthChkBx;
    QScrollBar* ScrlBar;
    std::array<QLabel*, 3> ColLbls{};
    std::array<TUpDownEdit*, 3> WidthEdts{}, SpacingEdts{};
    QLabel *ColHdr, *WidthHdr, *SpacingHdr;
    QComboBox* ApplyToCmbBx;
    TPagePreviewBox* PreviewImg;

    const TSectionFormat& Format() const { return FFormat; }
    const TPageParams& Page() const { return FPage; }
    const TSectionFormat& Preset(int Pattern) const { return FPresets[size_t(Pattern)]; }
    int32_t FirstShown() const { return FFirst; }
    uint8_t ApplyTo() const;
    void PatternClick(int Pattern);
    void ControlChange(QObject* Sender);
    void RefreshControls(QObject* Typing = nullptr);
    void ButtonClick(QObject* Sender) override;

    // The scope chosen at the last OK (255: let the list propose one), for the run.
    static uint8_t RememberedApplyTo;

private:
    TDoc& FDoc;
    TSectionFormat FFormat;
    TPageParams FPage;
    std::vector<TSectionFormat> FPresets;
    std::vector<uint8_t> FCodes;
    int32_t FFirst = 0;
    bool FUpdating = false;
};

// What OK does: Print Layout, then one edit giving the chosen scope the layout
// (individual widths fitted to the text width).
bool ApplyColumns(TDoc& Doc, const TColumnEditForm& Form);
// The Columns command: the dialog on the selection's section format; on OK the
// view goes to Print Layout and the layout is applied to the chosen scope.
bool RunColumnsDialog(TDoc& Doc);

} // namespace qv
