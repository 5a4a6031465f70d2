#pragma once
// The Table Properties dialog: table width, alignment and indent, default cell
// margins, row heights and flags, column and cell widths, cell alignment and
// margins, borders through a clickable preview, and shading. It works on copies
// of the table's row formats; the command applies them as one edit on OK.
#include "document/TableRow.h"
#include "foundation/BaseForm.h"
#include "platform/Types.h"
#include "tables_fields/TableProps.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace qv {

class TColorPal;
class TColorPalComboBox;
class TDoc;
class TValEdit;
class TTableBorderBox;

constexpr int32_t TablePropsHelpTopic = 37630;

class TTablePropsForm : public TStdDlgForm {
    Q_OBJECT
public:
    // Rows: the table's rows in order; Copies: their formats, one per row.
    TTablePropsForm(TDoc& Doc, const std::vector<TTableRow*>& Rows, const std::vector<TRowFormatBlock>& Copies,
                    int32_t TablePar, QWidget* Owner = nullptr);

    std::vector<TRowFormatBlock> Copies;

    QTabWidget* PageCtrl;
    QWidget *TableTabSheet, *RowTabSheet, *ColumnTabSheet, *CellTabSheet, *BorderTabSheet, *ShadingTabSheet;
    // Table
    TValEdit* TableWidthEdt;
    QComboBox* TableWidthCmbBx;
    QRadioButton *TableLAlignRadBtn, *TableCAlignRadBtn, *TableRAlignRadBtn;
    TValEdit* LeftIndentEdt;
    TValEdit *DefLMarginEdt, *DefTMarginEdt, *DefRMarginEdt, *DefBMarginEdt;
    // Row
    QPushButton *PrevRowBtn, *NextRowBtn;
    QLabel* RowLbl;
    QCheckBox* RowHeightChkBx;
    QComboBox* RowHeightCmbBx;
    TValEdit* RowHeightEdt;
    QCheckBox* CantSplitChkBx;
    QCheckBox* HeaderRowChkBx;
    // Column
    QPushButton *PrevColBtn, *NextColBtn;
    QLabel* ColLbl;
    TValEdit* ColWidthEdt;
    QComboBox* ColWidthCmbBx;
    // Cell
    TValEdit* CellWidthEdt;
    QComboBox* CellWidthCmbBx;
    QRadioButton *CellTAlignRadBtn, *CellCAlignRadBtn, *CellBAlignRadBtn;
    QCheckBox* SameAsTableChkBx;
    TValEdit *CellLMarginEdt, *CellTMarginEdt, *CellRMarginEdt, *CellBMarginEdt;
    // Borders
    QComboBox* BorderCmbBx;
    QComboBox* BorderWidthCmbBx;
    TColorPalComboBox* BorderColorCmbBx;
    TTableBorderBox* BorderPaintBox;
    std::array<QToolButton*, 4> BorderBtns{};   // remove all, inside, outside, all
    QMenu* BorderMenu;
    QAction *CopyBorderItem, *CopyAllBordersItem, *PasteBorderItem, *PasteAllBordersItem;
    // Shading
    QComboBox* ShadingCmbBx;
    TColorPal* ShadingColorPal;
    TColorPalComboBox* ShadingColorCmbBx;
    QPushButton* DefBtn;

    // Brings every page up to date with the copies.
    void Refresh();
    // The handler of every control.
    void ControlChange(QObject* Sender);
    // The border preview's mouse, in its pixels.
    void BorderPaintBoxMouseMove(TPoint Point);
    void BorderPaintBoxMouseDown();
    void BorderPaintBoxMouseUp(bool RightButton);
    // The press time, for tests of the long press.
    void SetBorderPressTime(uint32_t Ms) { FPressedAt = Ms; }
    void BorderPaintBoxPaint();
    void BorderButtonClick(int Button);
    void CopyBorders(bool All);
    void PasteBorders(bool All);
    void UpdateBorderMenu();
    void DefBtnClick();
    void ButtonClick(QObject* Sender) override;

    // State the tests read.
    const TBorderView& Borders() const { return FView; }
    int HotBorder() const { return FHot; }
    const std::array<TRect, BorderKindCount>& HitAreas() const { return FAreas; }
    const QImage& PreviewImage() const { return FPreview; }
    std::string HotBorderHint() const;
    int32_t ChosenBorderWidth() const;
    int32_t ChosenBorderColor() const;
    TBorderTargets BorderTargets() const;
    TBorderTargets ShadingTargets() const;
    int32_t AvailableWidth() const { return FAvailable; }

private:
    TDoc& FDoc;
    std::vector<TTableRow*> FRows;
    std::vector<TRowFormatBlock> FOriginal;
    int32_t FTablePar;
    int32_t FAvailable = 0;
    std::vector<int32_t> FSelRows;                         // row indexes
    std::vector<int32_t> FSelCells;                        // positions in the cell set
    std::vector<std::pair<int32_t, int32_t>> FColCells;    // (row, cell) of the selected columns
    std::vector<int32_t> FSelColumns;                      // column numbers
    bool FWholeCells = false;
    bool FFirstItemOut = false;
    bool FLoading = false;
    bool FPercentTable = false;
    int32_t FShownPercent = 0;                             // tenths, as the table field shows it
    TValEdit* FPendingWidth = nullptr;
    std::set<TValEdit*> FTouched;
    TBorderView FView;
    std::array<TRect, BorderKindCount> FAreas{};
    int FHot = 255;
    uint32_t FPressedAt = 0;
    bool FWidthChosen = false;
    QImage FPreview;

    void ReadSelection();
    void ApplyPendingWidth();
    void ApplyWidthField(TValEdit* Edit);
    void ApplyBorders(uint8_t RemoveMask, uint8_t SetMask, bool Paste);
    void FillTargetList(QComboBox* Box, int32_t Remembered);
    void StepRow(int Step);
    void StepColumn(int Step);
    void SetCheck(QCheckBox* Box, int State);   // 0, 1, 2 grey
    std::vector<std::pair<int32_t, int32_t>> CellPageTargets() const;
    std::vector<std::pair<int32_t, int32_t>> PositionsToCells(const std::vector<int32_t>& Positions) const;
};

// What command 16000 does: the dialog on the table at the selection, its
// copies applied as one row-format edit on OK. False when there is no table or
// the dialog was cancelled.
bool RunTablePropertiesCommand(TDoc& Doc);
// Runs the command's dialog instead of ShowModal (tests drive the form and
// answer with a modal result).
std::function<int(TTablePropsForm&)>& TablePropsFormRunner();

} // namespace qv
