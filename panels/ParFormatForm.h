#pragma once
// The Paragraph Format dialog: edits one paragraph format (24 attributes) and
// hands it back on OK. Each control carries the attribute it edits; a change
// writes it (ParFormatLogic.h holds the rules) and shows the whole record again.
#include "document/Formats.h"
#include "foundation/BaseForm.h"
#include "panels/ParFormatLogic.h"

#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QTabWidget;

namespace qv {

class TValEdit;
class TUpDownEdit;

// The dialogs the "More" menu opens on the same record; a menu item whose
// dialog is not installed is disabled.
struct TParFormatMoreDialogs {
    // The tab table index (0 none) of the record; false on Cancel.
    std::function<bool(int32_t& TabTable)> EditTabs;
    // Border set and shading of the record, undefined values allowed or not.
    std::function<bool(int32_t& Borders, int32_t& Shading, bool AllowUndefined)> EditBorders;
};
TParFormatMoreDialogs& ParFormatMoreDialogs();

class TParFormatForm : public TStdDlgForm {
    Q_OBJECT
public:
    TParFormatForm(const TParFormat& Format, uint32_t Options, int32_t HelpTopic, QWidget* Owner = nullptr);

    QTabWidget* Pages;
    QComboBox* AlignBx;
    QComboBox* OutlineBx;
    TUpDownEdit* LIEdt;
    TUpDownEdit* RIEdt;
    QComboBox* FIBx;
    TUpDownEdit* FIEdt;
    TUpDownEdit* SBEdt;
    TUpDownEdit* SAEdt;
    QComboBox* LSpBx;
    TUpDownEdit* LSpEdt;
    QCheckBox *ContextBx, *KWNChkBx, *IntactBx, *BreakBx, *WOBx, *HyphBx, *NumBx;
    QPushButton *CopyBtn, *PasteBtn, *DefBtn, *MoreBtn;
    QMenu* MoreMenu;
    QAction *TabMItem, *BrdMItem;
    QMenu* UndefMenu = nullptr;

    const TParFormat& Format() const { return FFormat; }
    bool PointsMode() const { return FPointsMode; }

    void ControlChange(QObject* Sender);
    void ClearAttrOf(QWidget* Control);
    void CopyClick();
    void PasteClick();
    void DefClick();
    void TabsClick();
    void BordersClick();
    void ButtonClick(QObject* Sender) override;
    void RefreshControls(QObject* Typing = nullptr);

    static int RememberedPage;

private:
    TParFormat FFormat;
    uint32_t FOptions;
    bool FPointsMode = false;
    bool FUpdating = false;

    void SetLineSpacingMode(bool Points);
    void ShowSpacing(TUpDownEdit* Edit, int Attr);
};

// Runs the dialog modally; true on OK with the record written back.
bool RunParagraphFormatDialog(TParFormat& Format, uint32_t Options, int32_t HelpTopic);

} // namespace qv
