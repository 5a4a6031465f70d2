/*
 * Lets the user edit the tab stops of one table and, unless hidden, the default tab width, asking
 * for each stop's position in a second small dialog. The free functions change a table and answer
 * which stop to select next; the click handlers feed that answer to FillList, which rebuilds the
 * list box and ends in RefreshRadios. List rows and table entries share the same indexes, so the
 * list has to be refilled after a change of positions. Nothing reaches the tab manager or the
 * caller's request before OK.
 */
#include "panels/TabsForm.h"

#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Units.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>

#include <algorithm>

namespace qv {

namespace {

void PlaceTabControl(QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(Width), ScaleToUIFont(Height));
}

// The edit counts in hundredths of the measure unit, so the limits, kept in twips, are converted
// before they become its range.
void SetupPositionEdit(TUpDownEdit* Edit) {
    Edit->SetSepDigits(2);
    Edit->SetTailString(MeasureUnitSuffix());
    Edit->Min = TwipsToHundredthsUnit(MinTabPosition);
    Edit->Max = TwipsToHundredthsUnit(TabLineLimit);
}

// Formats through a temporary edit set up like the real ones, so list entries read the same as the
// position box.
std::string PositionText(int32_t Twips) {
    TUpDownEdit Format;
    SetupPositionEdit(&Format);
    return Format.FormatValue(TwipsToHundredthsUnit(Twips));
}

} // namespace

int TabsAddStop(TTabTable& Table, int32_t Position) {
    // Looked up before the count check, so a full table still answers the index of a stop it
    // already has.
    const int Existing = TabListIndexOf(Table, Position);
    if (Existing >= 0) return Existing;
    if (Table.Count() >= MaxTabStops) return -2;
    TabListAddStop(Table, PackTabStop(Position, tkLeft, tlNone));
    TabListSort(Table);
    return TabListIndexOf(Table, Position);
}

int TabsMoveStop(TTabTable& Table, int Index, int32_t Position) {
    if (Index < 0 || Index >= Table.Count()) return -1;
    const TTabStop Old = UnpackTabStop(Table.Stops[size_t(Index)]);
    // Taken out before the lookup, so a stop moved to its own position does not meet itself and is
    // put back unchanged. With stops at 720, 1440 and 2160, moving index 0 to 1440 leaves 1440 and
    // 2160 and answers 0.
    Table.Stops.erase(Table.Stops.begin() + Index);
    if (!TabListHasStop(Table, Position)) {
        TabListAddStop(Table, PackTabStop(Position, Old.Kind, Old.Leader));
        TabListSort(Table);
    }
    return TabListIndexOf(Table, Position);
}

int TabsDeleteStop(TTabTable& Table, int Index) {
    if (Index < 0 || Index >= Table.Count()) return -1;
    Table.Stops.erase(Table.Stops.begin() + Index);
    // Selects the stop that slid into the gap, or the new last one: of three stops, deleting index
    // 0 answers 0 and deleting index 2 answers 1.
    return Table.Count() == 0 ? -1 : std::min(Index, Table.Count() - 1);
}

// The position is kept, so the table stays sorted and Index still names the same stop.
void TabsSetStopKind(TTabTable& Table, int Index, uint8_t Kind, uint8_t Leader) {
    if (Index < 0 || Index >= Table.Count()) return;
    const TTabStop Old = UnpackTabStop(Table.Stops[size_t(Index)]);
    // A bar tab has no leader of its own: leaving it keeps the leader it had.
    Table.Stops[size_t(Index)] = PackTabStop(Old.Position, Kind, Old.Kind == tkBar ? Old.Leader : Leader);
}

// ---------------------------------------------------------------------------
// TEditTabsForm

std::function<bool(uint32_t& Stop)>& TEditTabsForm::PositionAsker() {
    // One asker is shared by all Tabs dialogs, and it is returned by reference so that assigning
    // to it replaces it for later calls.
    static std::function<bool(uint32_t& Stop)> Asker = [](uint32_t& Stop) { return RunTabPositionDialog(Stop); };
    return Asker;
}

TEditTabsForm::TEditTabsForm(const TTabsRequest& Request, int32_t PreselectPosition, bool HideDefault, QWidget* Owner)
    : TStdDlgForm(Owner, 330, 260), FRequest(Request), FResult(Request), FHideDefault(HideDefault) {
    setWindowTitle(QStringLiteral("Tabs"));
    SetHelpTopic(11000);
    // A null answer from the manager leaves FTable empty.
    if (const TTabTable* Shared = TabManager().TabList(Request.Table)) FTable = *Shared;
    // Sorted before the cut, so that an oversized table loses stops from the end of the position
    // order.
    TabListSort(FTable);
    if (FTable.Count() > MaxTabStops) FTable.Stops.resize(MaxTabStops);

    auto* ListLbl = new QLabel(QStringLiteral("&Tab stops:"), this);
    PlaceTabControl(ListLbl, 8, 8, 120, 16);
    TabStopLstBx = new QListWidget(this);
    PlaceTabControl(TabStopLstBx, 8, 26, 120, 150);
    ListLbl->setBuddy(TabStopLstBx);
    DefTabStopLbl = new QLabel(QStringLiteral("Default tab &positions:"), this);
    PlaceTabControl(DefTabStopLbl, 8, 186, 130, 16);
    DefTabStopUpDnEdt = new TUpDownEdit(this);
    SetupPositionEdit(DefTabStopUpDnEdt);
    PlaceTabControl(DefTabStopUpDnEdt, 140, 183, 90, 21);
    DefTabStopLbl->setBuddy(DefTabStopUpDnEdt);
    DefTabStopUpDnEdt->SetTwips(std::clamp(Request.DefaultTab, MinTabPosition, TabLineLimit));
    DefTabStopLbl->setVisible(!HideDefault);
    DefTabStopUpDnEdt->setVisible(!HideDefault);

    auto* AlignGroup = new QGroupBox(QStringLiteral("Alignment"), this);
    PlaceTabControl(AlignGroup, 140, 8, 90, 130);
    static const char* const AlignCaptions[5] = {"&left", "&center", "&right", "d&ecimal", "&bar"};
    for (int I = 0; I < 5; ++I) {
        // A button's index is used directly as the stop kind by RefreshRadios and RadioClick, so
        // the captions must keep the numeric order of the kinds. The leader buttons below follow
        // the same rule.
        AlignRadBtns[size_t(I)] = new QRadioButton(QString::fromLatin1(AlignCaptions[I]), AlignGroup);
        PlaceTabControl(AlignRadBtns[size_t(I)], 8, 20 + 21 * I, 76, 19);
    }
    auto* LeaderGroup = new QGroupBox(QStringLiteral("Leader"), this);
    PlaceTabControl(LeaderGroup, 236, 8, 86, 110);
    static const char* const LeaderCaptions[4] = {"&1 none", "&2 ..........", "&3 ----------", "&4 _____"};
    for (int I = 0; I < 4; ++I) {
        LeaderRadBtns[size_t(I)] = new QRadioButton(QString::fromLatin1(LeaderCaptions[I]), LeaderGroup);
        PlaceTabControl(LeaderRadBtns[size_t(I)], 8, 20 + 21 * I, 74, 19);
    }
    // The clicked signal is not sent by setChecked, so RefreshRadios can set the buttons without
    // changing the table.
    for (QRadioButton* B : AlignRadBtns) connect(B, &QRadioButton::clicked, this, [this] { RadioClick(); });
    for (QRadioButton* B : LeaderRadBtns) connect(B, &QRadioButton::clicked, this, [this] { RadioClick(); });

    AddTabStopBtn = new QPushButton(QStringLiteral("&Add..."), this);
    PlaceTabControl(AddTabStopBtn, 140, 146, 56, 22);
    EditTabStopBtn = new QPushButton(QStringLiteral("&Modify..."), this);
    PlaceTabControl(EditTabStopBtn, 200, 146, 60, 22);
    DelTabStopBtn = new QPushButton(QStringLiteral("&Delete"), this);
    PlaceTabControl(DelTabStopBtn, 264, 146, 58, 22);
    connect(AddTabStopBtn, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(EditTabStopBtn, &QPushButton::clicked, this, [this] { ModifyClick(); });
    connect(DelTabStopBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(TabStopLstBx, &QListWidget::itemDoubleClicked, this, [this] { ModifyClick(); });
    connect(TabStopLstBx, &QListWidget::currentRowChanged, this, [this] { RefreshRadios(); });

    const int Preselect = PreselectPosition == UnsetInt32 ? -1 : TabListIndexOf(FTable, PreselectPosition);
    FillList(Preselect >= 0 ? Preselect : 0);
}

int TEditTabsForm::Selected() const { return TabStopLstBx->currentRow(); }

void TEditTabsForm::FillList(int Select) {
    FUpdating = true;
    TabStopLstBx->clear();
    for (uint32_t Stop : FTable.Stops)
        TabStopLstBx->addItem(QString::fromStdString(PositionText(TabStopPosition(Stop))));
    // Clamping also takes -1, as when Delete finds no selected row: a table with stops then
    // selects row 0, an empty one nothing.
    TabStopLstBx->setCurrentRow(FTable.Count() == 0 ? -1 : std::clamp(Select, 0, FTable.Count() - 1));
    FUpdating = false;
    RefreshRadios();
}

void TEditTabsForm::RefreshRadios() {
    // FillList changes rows while its own flag is set, and each row change lands here; restoring
    // the old value keeps the flag up until the filling ends.
    const bool Saved = FUpdating;
    FUpdating = true;
    const bool Any = FTable.Count() > 0;
    const int Index = Selected();
    // While the list is being refilled its current row may not fit the table, hence the check
    // against both ends.
    const bool Valid = Any && Index >= 0 && Index < FTable.Count();
    const TTabStop Stop = Valid ? UnpackTabStop(FTable.Stops[size_t(Index)]) : TTabStop{};
    for (QRadioButton* B : AlignRadBtns) B->setEnabled(Any);
    for (QRadioButton* B : LeaderRadBtns) B->setEnabled(Any && Stop.Kind != tkBar);
    // Radio buttons of a group are exclusive: unchecking all needs the group let go.
    auto SetChecked = [](auto& Buttons, int Which) {
        for (size_t I = 0; I < Buttons.size(); ++I) {
            Buttons[I]->setAutoExclusive(false);
            Buttons[I]->setChecked(int(I) == Which);
            Buttons[I]->setAutoExclusive(true);
        }
    };
    // Index -1 matches no button and so clears the group; an unknown kind is shown that way too.
    SetChecked(AlignRadBtns, Valid && Stop.Kind <= tkBar ? Stop.Kind : -1);
    SetChecked(LeaderRadBtns, Valid && Stop.Kind != tkBar && Stop.Leader <= tlUnderline ? Stop.Leader : -1);
    EditTabStopBtn->setEnabled(Any);
    DelTabStopBtn->setEnabled(Any);
    FUpdating = Saved;
}

void TEditTabsForm::AddClick() {
    if (FTable.Count() >= MaxTabStops) {
        ShowWarningBox("Too many tab stops.");
        return;
    }
    // The unset value marks a new stop, for which the position box starts empty.
    uint32_t Stop = uint32_t(UnsetInt32);
    if (!PositionAsker()(Stop)) return;
    const int Index = TabsAddStop(FTable, TabStopPosition(Stop));
    FillList(Index);
}

void TEditTabsForm::ModifyClick() {
    const int Index = Selected();
    if (Index < 0 || Index >= FTable.Count()) return;
    // A copy goes to the asker, and only its position is used afterwards; cancelling leaves the
    // table as it was.
    uint32_t Stop = FTable.Stops[size_t(Index)];
    if (!PositionAsker()(Stop)) return;
    FillList(TabsMoveStop(FTable, Index, TabStopPosition(Stop)));
}

void TEditTabsForm::DeleteClick() { FillList(TabsDeleteStop(FTable, Selected())); }

// Reads both groups, whichever was clicked. When a left stop with dots becomes a bar, the dots
// stay stored while the leader buttons are cleared; clicking left again reads no leader here, but
// TabsSetStopKind keeps the dots and the refresh shows them.
void TEditTabsForm::RadioClick() {
    if (FUpdating) return;
    int Kind = -1, Leader = tlNone;
    for (size_t I = 0; I < AlignRadBtns.size(); ++I)
        if (AlignRadBtns[I]->isChecked()) Kind = int(I);
    for (size_t I = 0; I < LeaderRadBtns.size(); ++I)
        if (LeaderRadBtns[I]->isChecked()) Leader = int(I);
    if (Kind < 0) return;
    TabsSetStopKind(FTable, Selected(), uint8_t(Kind), uint8_t(Leader));
    RefreshRadios();
}

void TEditTabsForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        // A hidden width box is not checked, since the user could not correct it.
        if (!FHideDefault && !DefTabStopUpDnEdt->IsValid()) {
            DefTabStopUpDnEdt->ReportInvalid();
            SetModalResult(mrNone);
            return;
        }
        // Starting from the request carries Extra through, and the default width too when its box
        // is hidden.
        FResult = FRequest;
        if (!FHideDefault) FResult.DefaultTab = DefTabStopUpDnEdt->GetTwips();
        // Interned only on OK, so a cancelled dialog adds no table to the manager.
        FResult.Table = TabManager().InternTabList(FTable);
    }
    TStdDlgForm::ButtonClick(Sender);
}

// ---------------------------------------------------------------------------
// TEditTabStopForm

TEditTabStopForm::TEditTabStopForm(uint32_t Stop, QWidget* Owner) : TStdDlgForm(Owner, 230, 80) {
    setWindowTitle(QStringLiteral("Tab position"));
    auto* Label = new QLabel(QStringLiteral("&Tab position:"), this);
    PlaceTabControl(Label, 8, 13, 100, 16);
    TabStopUpDnEdt = new TUpDownEdit(this);
    SetupPositionEdit(TabStopUpDnEdt);
    PlaceTabControl(TabStopUpDnEdt, 110, 10, 100, 21);
    Label->setBuddy(TabStopUpDnEdt);
    // A position outside the limits is moved to the nearest one, so the box opens with a value in
    // its range.
    if (Stop == uint32_t(UnsetInt32)) TabStopUpDnEdt->SetUndefined(true);
    else TabStopUpDnEdt->SetTwips(std::clamp(TabStopPosition(Stop), MinTabPosition, TabLineLimit));
}

// Kind and leader are only fillers: the Tabs dialog takes the position alone from this value.
uint32_t TEditTabStopForm::Result() const { return PackTabStop(TabStopUpDnEdt->GetTwips(), tkLeft, tlNone); }

void TEditTabStopForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0) && !TabStopUpDnEdt->IsValid()) {
        TabStopUpDnEdt->ReportInvalid();
        SetModalResult(mrNone);
        return;
    }
    TStdDlgForm::ButtonClick(Sender);
}

bool RunTabPositionDialog(uint32_t& Stop) {
    // Stop is written only after OK, so a caller's value survives a cancel.
    TEditTabStopForm Form(Stop);
    if (Form.ShowModal() != mrOk) return false;
    Stop = Form.Result();
    return true;
}

bool RunTabsDialog(TTabsRequest& Request, int32_t PreselectPosition, bool HideDefault) {
    TEditTabsForm Form(Request, PreselectPosition, HideDefault);
    if (Form.ShowModal() != mrOk) return false;
    Request = Form.Result();
    return true;
}

} // namespace qv
