#pragma once
// The Tabs dialog (the stops of one tab table and the document's default tab
// width) and the Tab position dialog that asks where a stop goes. The dialog
// edits its own copy of the table, sorted by position and never more than
// MaxTabStops stops; OK interns the copy and hands back its index.
#include "document/TabManager.h"
#include "foundation/BaseForm.h"

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QListWidget;
class QRadioButton;

namespace qv {

class TUpDownEdit;

// What the Tabs dialog edits.
struct TTabsRequest {
    int32_t DefaultTab = 720;   // twips
    int32_t Table = 0;          // tab table index, 0 none
    int32_t Extra = 0;          // passed through
};

// The table operations of the dialog. Each answers the index of the stop to
// select afterwards (-1 for none).
// A left stop without leader at Position, unless one is there already; -2 when
// the table is full.
int TabsAddStop(TTabTable& Table, int32_t Position);
// Moves stop Index to Position with its alignment and leader; a stop already
// there stays and the moved one is dropped.
int TabsMoveStop(TTabTable& Table, int Index, int32_t Position);
int TabsDeleteStop(TTabTable& Table, int Index);
// The alignment and leader radio buttons: the stop takes Kind, and Leader
// unless it was a bar tab.
void TabsSetStopKind(TTabTable& Table, int Index, uint8_t Kind, uint8_t Leader);

class TEditTabsForm : public TStdDlgForm {
    Q_OBJECT
public:
    TEditTabsForm(const TTabsRequest& Request, int32_t PreselectPosition, bool HideDefault, QWidget* Owner = nullptr);

    QListWidget* TabStopLstBx;
    QLabel* DefTabStopLbl;
    TUpDownEdit* DefTabStopUpDnEdt;
    std::array<QRadioButton*, 5> AlignRadBtns{};   // left, center, right, decimal, bar
    std::array<QRadioButton*, 4> LeaderRadBtns{};  // none, dots, hyphens, underline
    QPushButton *AddTabStopBtn, *EditTabStopBtn, *DelTabStopBtn;

    // Asks for a stop's position (the Tab position dialog); tests put their own.
    static std::function<bool(uint32_t& Stop)>& PositionAsker();

    const TTabTable& Table() const { return FTable; }
    int Selected() const;
    // The request as OK leaves it: the default width (when shown) and the
    // interned table.
    TTabsRequest Result() const { return FResult; }

    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void RadioClick();
    void ButtonClick(QObject* Sender) override;

private:
    TTabsRequest FRequest, FResult;
    TTabTable FTable;
    bool FHideDefault;
    bool FUpdating = false;

    void FillList(int Select);
    void RefreshRadios();
};

class TEditTabStopForm : public TStdDlgForm {
    Q_OBJECT
public:
    // Stop 0x80000000: a new stop, the box starts empty.
    explicit TEditTabStopForm(uint32_t Stop, QWidget* Owner = nullptr);
    TUpDownEdit* TabStopUpDnEdt;
    // A left stop without leader at the box's position.
    uint32_t Result() const;
    void ButtonClick(QObject* Sender) override;
};

bool RunTabPositionDialog(uint32_t& Stop);
// True on OK; the request then holds the default width (when shown) and the table.
bool RunTabsDialog(TTabsRequest& Request, int32_t PreselectPosition, bool HideDefault);

} // namespace qv
