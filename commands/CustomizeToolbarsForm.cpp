// The Customize Toolbars window and its hold over the command bars while it is open.
#include "commands/CustomizeToolbarsForm.h"

#include "commands/BarCustomizing.h"
#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandBarBand.h"
#include "commands/CommandBarParts.h"
#include "commands/GuiColorPalForm.h"
#include "commands/HotKeys.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "commands/ToolsCommands.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/SystemServices.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "platform/Keys.h"
#include "platform/Screen.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace qv {

namespace {

// A QPointer turns null by itself when the window is deleted, so a window freed along with its
// owner leaves no stale pointer.
QPointer<TCustomizeToolbarsForm> TheCustomizeForm;

int CtS(int Pixels) { return ScaleToUIFont(Pixels); }

QString CtCategoryCaption(int Category) {
    std::string Name = CommandCategory(Category).Name ? CommandCategory(Category).Name : "";
    std::replace(Name.begin(), Name.end(), '\r', ' ');
    return QString::fromLatin1(Name.c_str());
}

TToolbarSettings& CtSettings() { return ToolbarManager().ActiveSettings(); }

bool CtVerticalBand() { return GetToolbarAlign() != 0; }

bool CtIsCustomBar(int Bar) { return Bar == 7 || Bar == 8 || Bar == 9; }

// Runs Body and, whatever it raises, Always after it.
template <class TBody, class TAlways>
void CtGuarded(TBody Body, TAlways Always) {
    // Always also runs after a plain return inside Body, because that return leaves the lambda
    // alone. After an exception it runs first, and the exception then goes on to the caller.
    try {
        Body();
    } catch (...) {
        Always();
        throw;
    }
    Always();
}

} // namespace

TCustomizeToolbarsForm* CustomizeToolbarsForm() { return TheCustomizeForm; }

// Builds the controls, records what Cancel must put back, enters customise mode and then fills the
// controls through Refresh. The records must be taken before the first change of a setting, and
// Ready is set last so that signals raised while the controls are filled do not reach the
// settings.
TCustomizeToolbarsForm::TCustomizeToolbarsForm(QWidget* Owner) : TFormEx(Owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle("Customize Toolbars");
    SetHelpTopic(223000);
    setFixedSize(CtS(620), CtS(497));
    QFont Bold = font();
    Bold.setBold(true);

    // Left column: the style and the bars.
    auto* StyleLbl = new QLabel("Toolbar style:", this);
    StyleLbl->setGeometry(CtS(12), CtS(10), CtS(180), CtS(18));
    BandBtn = new QRadioButton("Tool b&ands", this);
    ClassicBtn = new QRadioButton("C&lassic toolbars", this);
    BandBtn->setFont(Bold);
    ClassicBtn->setFont(Bold);
    BandBtn->setGeometry(CtS(20), CtS(30), CtS(170), CtS(20));
    ClassicBtn->setGeometry(CtS(20), CtS(52), CtS(170), CtS(20));
    auto* EnabledLbl = new QLabel("&Enabled toolbars:", this);
    EnabledLbl->setGeometry(CtS(12), CtS(80), CtS(180), CtS(18));
    EnabledListBox = new QListWidget(this);
    EnabledListBox->setGeometry(CtS(12), CtS(98), CtS(183), CtS(300));
    EnabledLbl->setBuddy(EnabledListBox);
    CustomizeContextChkBx = new QCheckBox("customize conte&xt toolbars", this);
    CustomizeContextChkBx->setGeometry(CtS(12), CtS(402), CtS(183), CtS(20));
    DefBtn = new QPushButton("Restore &Default", this);
    DefBtn->setGeometry(CtS(12), CtS(460), CtS(130), CtS(26));

    // Right column: the options.
    auto* Group = new QGroupBox("Options", this);
    Group->setGeometry(CtS(207), CtS(6), CtS(402), CtS(112));
    auto* SizeLbl = new QLabel("Button &size:", Group);
    SizeLbl->setGeometry(CtS(10), CtS(20), CtS(80), CtS(20));
    BtnSizeCmbBx = new QComboBox(Group);
    BtnSizeCmbBx->addItems({"Small", "Normal", "Large"});
    BtnSizeCmbBx->setGeometry(CtS(90), CtS(18), CtS(90), CtS(22));
    SizeLbl->setBuddy(BtnSizeCmbBx);
    CompactChkBx = new QCheckBox("Compact button &spacing", Group);
    CompactChkBx->setGeometry(CtS(10), CtS(44), CtS(185), CtS(20));
    CatNamesChkBx = new QCheckBox("Toolbar &banners", Group);
    CatNamesChkBx->setGeometry(CtS(10), CtS(64), CtS(185), CtS(20));
    ExtHintsChkBx = new QCheckBox("Advanced &tooltips", Group);
    ExtHintsChkBx->setGeometry(CtS(10), CtS(84), CtS(185), CtS(20));
    RowLbl = new QLabel("Command &rows:", Group);
    RowLbl->setGeometry(CtS(205), CtS(20), CtS(100), CtS(20));
    RowEdt = new TUpDownEdit(Group);
    RowEdt->SetSepDigits(0);
    RowEdt->Min = 1;
    RowEdt->Max = 5;
    RowEdt->Increment = 1;
    RowEdt->setGeometry(CtS(320), CtS(18), CtS(50), CtS(22));
    RowLbl->setBuddy(RowEdt);
    auto* BrightLbl = new QLabel("Icon &brightness:", Group);
    BrightLbl->setGeometry(CtS(205), CtS(46), CtS(100), CtS(20));
    BrightnessTrackBar = new QSlider(Qt::Horizontal, Group);
    BrightnessTrackBar->setRange(0, 4);
    BrightnessTrackBar->setPageStep(1);
    BrightnessTrackBar->setTickPosition(QSlider::TicksBelow);
    BrightnessTrackBar->setGeometry(CtS(305), CtS(44), CtS(88), CtS(24));
    BrightLbl->setBuddy(BrightnessTrackBar);
    auto* ColorLbl = new QLabel("Back&ground color:", Group);
    ColorLbl->setGeometry(CtS(205), CtS(76), CtS(110), CtS(20));
    ColorCmbBx = new TGUIColorPalComboBox(Group);
    ColorCmbBx->setGeometry(CtS(320), CtS(74), CtS(73), CtS(22));
    ColorLbl->setBuddy(ColorCmbBx);

    // The info labels.
    InfoLbl1 = new QLabel("Click actual toolbar (or enabled toolbar name on the left) to customize it.", this);
    InfoLbl2 = new QLabel("To resize the toolbar, grab && drag its red border.", this);
    InfoLbl3 = new QLabel("Use drag && drop to reorder icons on the toolbar.", this);
    InfoLbl4 = new QLabel("Drag icon off the toolbar to remove command from the toolbar.", this);
    InfoLbl5 = new QLabel("Use the list of available commands to grab and drag icons onto the toolbar.", this);
    // "&&" stands for one ampersand in a caption.
    for (QLabel* L : {InfoLbl2, InfoLbl3}) L->setText(L->text().replace("&&", "&"));
    // A wider interface font than the layout was made for widens the window so
    // that every line is read whole.
    int Longest = 0;
    for (QLabel* L : {InfoLbl1, InfoLbl2, InfoLbl3, InfoLbl4, InfoLbl5})
        Longest = std::max(Longest, L->fontMetrics().horizontalAdvance(L->text()));
    // At scale 1 a longest line of 430 pixels needs 207 + 430 + 8 = 645, so the 620-pixel window
    // grows by 25. OK and Cancel move right by the same amount.
    Widened = std::max(0, CtS(207) + Longest + CtS(8) - width());
    if (Widened > 0) setFixedSize(width() + Widened, height());
    // Y counts unscaled pixels: the five lines start at 122, 138, 154, 170 and 186 and end at 202,
    // just above the palette's labels at 205.
    int Y = 122;
    for (QLabel* L : {InfoLbl1, InfoLbl2, InfoLbl3, InfoLbl4, InfoLbl5}) {
        L->setTextFormat(Qt::PlainText);
        L->setGeometry(CtS(207), CtS(Y), width() - CtS(207) - 2, CtS(16));
        Y += 16;
    }

    // The palette of available commands.
    CmdLbl = new QLabel("Available commands:", this);
    CmdLbl->setGeometry(CtS(207), CtS(205), CtS(150), CtS(18));
    CatLbl = new QLabel("Command &category:", this);
    CatLbl->setGeometry(CtS(340), CtS(205), CtS(115), CtS(18));
    CatCmbBx = new QComboBox(this);
    CatCmbBx->setGeometry(CtS(455), CtS(201), CtS(154), CtS(22));
    CatLbl->setBuddy(CatCmbBx);
    PaletteBox = new QScrollArea(this);
    PaletteBox->setGeometry(CtS(207), CtS(225), CtS(402), CtS(223));
    PaletteBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget gives the bar to the scroll area, which then owns
    // and deletes it.
    PaletteBar = new TCommandBar(nullptr);
    PaletteBar->Palette = true;
    PaletteBox->setWidget(PaletteBar);

    OkBtn = new QPushButton("OK", this);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setProperty("CancelRole", true);
    OkBtn->setDefault(true);
    OkBtn->setGeometry(CtS(446) + Widened, CtS(460), CtS(78), CtS(26));
    CancelBtn->setGeometry(CtS(531) + Widened, CtS(460), CtS(78), CtS(26));

    // Opening.
    DisableWindowAnimation();
    if (MainForm()) {
        MainForm()->HideFloatingWindows();
        // The state is read before the main window is maximized, since FormClose puts this state
        // back.
        WindowStateAtOpening = MainForm()->WindowState();
        MainForm()->SetWindowState(fwsMaximized);
    }
    // Both styles' settings are copied because the user can switch style while the window is open
    // and edit either set before pressing Cancel.
    BandBackup.Assign(ToolbarManager().ToolBandSettings);
    ClassicBackup.Assign(ToolbarManager().ClassicSettings);
    StyleAtOpening = Options.View.ToolbarStyle;
    DocBarAtOpening = Options.View.DocBar;
    DocBarAlignAtOpening = Options.View.DocBarAlign;
    CommandManager().ToolbarsCustomizing = true;
    TBarCustomizeState& St = BarCustomizeState();
    St.CustomizedBar = -1;
    St.ClickedBar = -1;
    St.SetBarRows = [this](int Bar, int Rows) { SetBarRows(Bar, Rows); };
    St.ResetBarRows = [this](int Bar) { ResetBarRows(Bar); };
    St.ListChanged = [this] {
        // The bars are laid out again once the mouse event that changed the list is over.
        RefreshPending = true;
        if (DefBtn) DefBtn->setEnabled(CtSettings().Customized);
        // Several changes before the timer fires lead to one rebuild, because Idle clears
        // RefreshPending. The timer is tied to this and is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { Idle(); });
    };

    // Skipping the custom bars and the document bar makes the row in the box differ from the
    // category number, so the number travels as item data.
    for (int C = 0; C < CommandCategoryCount; ++C)
        if (!CtIsCustomBar(C) && C != BarDocumentBar) CatCmbBx->addItem(CtCategoryCaption(C), C);
    CatCmbBx->setCurrentIndex(0);

    // setChecked and setCurrentIndex do not raise clicked or activated, but changes made by code
    // do raise itemChanged, currentRowChanged and valueChanged; ControlChange drops those while
    // Ready is false.
    QObject::connect(BandBtn, &QRadioButton::clicked, this, [this] { ControlChange(BandBtn); });
    QObject::connect(ClassicBtn, &QRadioButton::clicked, this, [this] { ControlChange(ClassicBtn); });
    QObject::connect(EnabledListBox, &QListWidget::itemChanged, this, [this] { ControlChange(EnabledListBox); });
    QObject::connect(EnabledListBox, &QListWidget::currentRowChanged, this, [this] { ControlChange(EnabledListBox); });
    QObject::connect(CustomizeContextChkBx, &QCheckBox::clicked, this, [this] { ControlChange(CustomizeContextChkBx); });
    QObject::connect(BtnSizeCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this] { ControlChange(BtnSizeCmbBx); });
    QObject::connect(CatCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this] { ControlChange(CatCmbBx); });
    QObject::connect(CompactChkBx, &QCheckBox::clicked, this, [this] { ControlChange(CompactChkBx); });
    QObject::connect(CatNamesChkBx, &QCheckBox::clicked, this, [this] { ControlChange(CatNamesChkBx); });
    QObject::connect(ExtHintsChkBx, &QCheckBox::clicked, this, [this] { ControlChange(ExtHintsChkBx); });
    RowEdt->OnValChange = [this](TValEdit*) { ControlChange(RowEdt); };
    QObject::connect(BrightnessTrackBar, &QSlider::valueChanged, this, [this] { ControlChange(BrightnessTrackBar); });
    ColorCmbBx->Palette()->OnChange = [this] { ControlChange(ColorCmbBx); };
    QObject::connect(DefBtn, &QPushButton::clicked, this, [this] { ControlChange(DefBtn); });
    QObject::connect(OkBtn, &QPushButton::clicked, this, [this] { OkClick(); });
    QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { close(); });

    Refresh();
    TRect Work{};
    GetWorkArea(Work);
    // Centred across the work area with its lower edge 50 pixels above the bottom: on a 1920-pixel
    // area starting at 0, a 620-pixel frame gets its left edge at 650.
    move(Work.Left + (Work.Width() - frameGeometry().width()) / 2, Work.Bottom - 50 - frameGeometry().height());
    ApplyInterfaceColor();
    RestoreWindowAnimation();
    Ready = true;
}

TCustomizeToolbarsForm::~TCustomizeToolbarsForm() {
    // A window freed without a close (its owner went first) still puts back the
    // settings and leaves customise mode; the bars are not rebuilt then.
    if (!FClosed) FormClose(/*Rebuild=*/false);
    if (TheCustomizeForm == this) TheCustomizeForm = nullptr;
}

// The classic style has one entry for its toolbars and one for the document bar. In the band style
// bars 10 to 29 are listed only while CustomizeContextBars is on; the others are listed
// regardless.
std::vector<int> TCustomizeToolbarsForm::ListedBars() const {
    if (Options.View.ToolbarStyle == 1) return {BarCustom1, BarDocumentBar};
    std::vector<int> Bars;
    const bool Context = CtSettings().CustomizeContextBars;
    for (int B = 0; B < ToolbarBarCount; ++B)
        if (Context || B < 10 || B > 29) Bars.push_back(B);
    return Bars;
}

// The document bar is judged by the options, not by HiddenBars, and counts as checked only at
// alignment 0. The classic toolbars count as checked even if HiddenBars names them.
bool TCustomizeToolbarsForm::BarChecked(int Bar) const {
    if (Bar == BarDocumentBar) return Options.View.DocBar != 0 && Options.View.DocBarAlign == 0;
    if (Bar == BarCustom1 && Options.View.ToolbarStyle == 1) return true;
    return !CtSettings().IsBarHidden(Bar);
}

// Offers what the category has and the bar lacks. A command with neither a value box nor a picture
// is left out too. The separator and row break are added without a check against the bar, so they
// stay on offer after one has been used.
std::vector<int32_t> TCustomizeToolbarsForm::PaletteCommands(int Bar, int Category) const {
    const std::vector<int32_t>& Current = CtSettings().BarList(Bar);
    std::vector<int32_t> Out;
    const TCommandCategory& Cat = CommandCategory(Category);
    for (int32_t I = 0; I < Cat.Count; ++I) {
        const int32_t Id = Cat.Ids[I];
        if (std::find(Current.begin(), Current.end(), Id) != Current.end()) continue;
        if (!IsValueCombo(Id) && ToolbarImageIndex(Id) < 0) continue;
        Out.push_back(Id);
    }
    Out.push_back(cmToolbarSeparator);
    Out.push_back(cmToolbarRowBreak);
    return Out;
}

// Brings the controls in line with the settings and chooses the bar being customised. Ready is off
// meanwhile, so signals raised by setting values do not come back as user changes; its former
// value is restored afterwards, which keeps it false during the constructor.
void TCustomizeToolbarsForm::Refresh() {
    const bool WasReady = Ready;
    Ready = false;
    CtGuarded([&] {
        TToolbarSettings& S = CtSettings();
        BandBtn->setChecked(Options.View.ToolbarStyle == 0);
        ClassicBtn->setChecked(Options.View.ToolbarStyle == 1);

        // The list of bars, rebuilt only when its bars or checks differ.
        const std::vector<int> Bars = ListedBars();
        // Leaving an unchanged list alone keeps its selection and scroll position. Both the bar
        // numbers and the check marks are compared, in order.
        bool Same = EnabledListBox->count() == int(Bars.size());
        for (int I = 0; Same && I < int(Bars.size()); ++I) {
            const QListWidgetItem* Item = EnabledListBox->item(I);
            Same = Item->data(Qt::UserRole).toInt() == Bars[size_t(I)] &&
                   (Item->checkState() == Qt::Checked) == BarChecked(Bars[size_t(I)]);
        }
        if (!Same) {
            const int Selected = EnabledListBox->currentRow();
            // The item near the upper left corner is the first visible row, remembered so that the
            // list can be scrolled back to it. An empty list gives no item, and row 0 is used.
            QListWidgetItem* TopItem = EnabledListBox->itemAt(2, 2);
            const int Top = TopItem ? EnabledListBox->row(TopItem) : 0;
            QSignalBlocker Block(EnabledListBox);
            EnabledListBox->clear();
            int FirstChecked = -1;
            for (int Bar : Bars) {
                const QString Caption =
                    Bar == BarCustom1 && Options.View.ToolbarStyle == 1 ? QString("Classic toolbars") : CtCategoryCaption(Bar);
                auto* Item = new QListWidgetItem(Caption, EnabledListBox);
                Item->setData(Qt::UserRole, Bar);
                Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
                Item->setCheckState(BarChecked(Bar) ? Qt::Checked : Qt::Unchecked);
                if (FirstChecked < 0 && BarChecked(Bar)) FirstChecked = EnabledListBox->count() - 1;
            }
            // The former row is kept if it still exists. Going from row 12 of the bands to the
            // two-row classic list, 12 is out of range and the first checked row, 0, is taken. Row
            // 0 also serves when nothing is checked.
            int Select = Selected >= 0 && Selected < EnabledListBox->count() ? Selected : FirstChecked;
            if (Select < 0 && EnabledListBox->count() > 0) Select = 0;
            EnabledListBox->setCurrentRow(Select);
            if (Top >= 0 && Top < EnabledListBox->count())
                EnabledListBox->scrollToItem(EnabledListBox->item(Top), QAbstractItemView::PositionAtTop);
        }

        // The bar being customised.
        const QListWidgetItem* Current = EnabledListBox->currentItem();
        // Selecting an unchecked bar leaves no bar to customise (-1), which also hides the palette
        // below.
        const int Bar = Current && Current->checkState() == Qt::Checked ? Current->data(Qt::UserRole).toInt() : -1;
        BarCustomizeState().CustomizedBar = Bar;
        InfoLbl2->setVisible((Bar >= 0 && Bar != BarHelp) || CtVerticalBand());
        for (QLabel* L : {InfoLbl3, InfoLbl4, InfoLbl5}) L->setVisible(Bar >= 0 && Bar != BarDocumentBar);

        // The palette of available commands.
        const bool WithPalette = Bar >= 0 && Bar != BarDocumentBar;
        const bool Custom = WithPalette && CtIsCustomBar(Bar);
        CatLbl->setVisible(Custom);
        CatCmbBx->setVisible(Custom);
        CmdLbl->setVisible(WithPalette);
        PaletteBox->setVisible(WithPalette);
        if (WithPalette) {
            if (Custom && CatCmbBx->currentIndex() < 0) CatCmbBx->setCurrentIndex(0);
            const int Category = Custom ? CatCmbBx->currentData().toInt() : Bar;
            // The viewport's width is known only once the window is shown; the
            // box's own width less its frame and scroll bar is known at once.
            const int Width = PaletteBox->width() - 2 * PaletteBox->frameWidth() -
                              PaletteBox->verticalScrollBar()->sizeHint().width();
            PaletteBar->Tag = Category;
            // Like the band bar of its category, the palette names it in a banner;
            // the Help bar never shows one.
            PaletteBar->PaletteBanner = Category != BarHelp;
            PaletteBar->LayoutButtons(PaletteCommands(Bar, Category), 0, blfPalette, Category, UnlimitedRows, Width);
            PaletteBar->update();
        }

        // The border and the grips of the bar being customised.
        if (TCommandBarBand* Band = CommandBarBand())
            for (TCommandBar* B : Band->Bars)
                if (B) {
                    B->update();
                    if (B->OverflowBar()) B->OverflowBar()->update();
                }
        // Must follow the choice of CustomizedBar above, which decides the bar whose frame is
        // active.
        SetResizeFrames();

        // The options.
        CustomizeContextChkBx->setChecked(S.CustomizeContextBars);
        BtnSizeCmbBx->setCurrentIndex(std::clamp<int>(S.ButtonSize, 0, 2));
        CompactChkBx->setChecked(S.CompactSpacing);
        CatNamesChkBx->setChecked(S.Banners);
        ExtHintsChkBx->setChecked(S.AdvancedTooltips);
        RowLbl->setVisible(!CtVerticalBand());
        RowEdt->setVisible(!CtVerticalBand());
        if (RowEdt->Value != S.CommandRows || !RowEdt->IsValid()) RowEdt->SetValue(S.CommandRows);
        BrightnessTrackBar->setValue(S.IconBrightness);
        ColorCmbBx->update();
        DefBtn->setEnabled(S.Customized);
    }, [&] { Ready = WasReady; });
}

// Gives the bars, their overflow bars and their value boxes the frames by which they are resized
// with the mouse. The frames live in the bar objects, so this must run again after
// ApplyInterfaceColor has made the bars anew.
void TCustomizeToolbarsForm::SetResizeFrames() {
    TCommandBarBand* Band = CommandBarBand();
    if (!Band || !ToolbarManagerExists()) return;
    TToolbarSettings& S = CtSettings();
    const bool Vertical = CtVerticalBand();
    const int Customized = BarCustomizeState().CustomizedBar;
    // On a vertical band the bars share one width, so its lower limit is the largest minimum among
    // the visible bars: minimums of 120, 150 and 135 give 150. Bit J of VisibleSet stands for bar
    // J.
    int BandMin = 0;
    for (int J = 0; J < ToolbarBarCount; ++J)
        if ((Band->VisibleSet >> J) & 1u) BandMin = std::max(BandMin, S.MinBarWidth(J));
    const TScreenInfo Screen = GetScreenInfo();
    const int ClientWidth = MainForm() && MainForm()->Widget() ? MainForm()->Widget()->width() : Screen.Width;
    for (int J = 0; J < ToolbarBarCount; ++J) {
        TCommandBar* Bar = Band->Bars[size_t(J)];
        if (!Bar) continue;
        // The Help bar can be resized on a vertical band alone, where the drag changes the width
        // of the whole band.
        const bool Active = J == Customized && (Vertical || J != BarHelp);
        TBarSizeFrame F;
        F.Active = Active;
        F.Kind = Bar->OverflowBar() && Bar->OverflowBar()->RowsUsed > 0 ? 4 : 3;
        F.SizesBand = Vertical;
        if (Vertical) {
            F.Leftwards = Bar->Alignment == 2;
            F.Min = BandMin;
            F.Max = ClientWidth / 3;
        } else {
            F.Leftwards = Bar->SizesLeftwards;
            F.Min = S.MinBarWidth(J);
            F.Max = Screen.Width;
        }
        F.Dropped = [this, J](int Width) { ResizeBar(J, Width); };
        F.DoubleClicked = [this, J] { ResetBarWidth(J); };
        Bar->SizeFrame = F;
        TCommandBar* Over = Bar->OverflowBar();
        if (Over) {
            // The overflow part shares the frame on a horizontal band.
            Over->SizeFrame = F;
            // On a vertical band the main bar's frame sizes the whole band, so the overflow bar
            // gets an inactive one.
            Over->SizeFrame.Active = Active && !Vertical;
        }
        const int ScrollBar = ToolbarDpi(17);
        for (TCommandBar* Holder : {Bar, Over}) {
            if (!Holder) continue;
            for (TCommandBarComboBox* C : Holder->Combos) {
                TBarSizeFrame CF;
                CF.Active = Active;
                CF.Kind = 3;
                // A value box keeps room for two scroll bar widths and may grow to a quarter of
                // the screen, 480 of 1920 pixels.
                CF.Min = 2 * ScrollBar;
                CF.Max = Screen.Width / 4;
                // The callbacks keep the command id and not the box, since the box may be replaced
                // when the bars are made anew.
                const int32_t Id = C->Tag;
                CF.Dropped = [this, Id](int Width) { SetComboWidth(Id, Width); };
                CF.DoubleClicked = [this, Id] { ResetComboWidth(Id); };
                C->SizeFrame = CF;
            }
        }
    }
}

namespace {
// Does nothing for a bar that already has a place in the last layout; otherwise it has the band
// lay itself out again with this bar brought into view.
void CtShowBarOnBand(int Bar) {
    TCommandBarBand* Band = CommandBarBand();
    if (!Band || Bar < 0 || Bar >= ToolbarBarCount) return;
    if (Band->LastLayout.Pos[size_t(Bar)] >= 0) return;
    Band->BringIntoView = Bar;
    Band->LayoutBars(false);
}
} // namespace

void TCustomizeToolbarsForm::ShowBar(int Bar) { CtShowBarOnBand(Bar); }

// Stores a width dropped by the mouse and applies it. The rebuild comes before SetResizeFrames
// because the frames must go on the new bars.
void TCustomizeToolbarsForm::ResizeBar(int Bar, int Width) {
    if (Bar < 0 || Bar >= ToolbarBarCount) return;
    TToolbarSettings& S = CtSettings();
    if (CtVerticalBand()) {
        if (Width == S.VerticalBandWidth()) return;
        S.StoredVerticalBandWidth = Width;
    } else {
        // 0 stands for the default width, so a bar dragged back to exactly its default is stored
        // as if never resized: with a default of 200, dropping at 200 stores 0 and dropping at 240
        // stores 240.
        S.BarWidths[size_t(Bar)] = Width == S.DefaultBarWidth(Bar) ? 0 : Width;
    }
    S.Customized = true;
    ApplyInterfaceColor();
    SetResizeFrames();
    ShowBar(Bar);
    if (MainForm()) MainForm()->RequestUIUpdate();
    DefBtn->setEnabled(true);
}

// Runs on a double-click of the border. On a horizontal band a bar already at its default returns
// without marking the settings customised.
void TCustomizeToolbarsForm::ResetBarWidth(int Bar) {
    if (Bar < 0 || Bar >= ToolbarBarCount) return;
    TToolbarSettings& S = CtSettings();
    if (CtVerticalBand()) {
        S.StoredVerticalBandWidth = 0;
    } else {
        if (S.BarWidths[size_t(Bar)] == 0) return;
        S.BarWidths[size_t(Bar)] = 0;
    }
    S.Customized = true;
    ApplyInterfaceColor();
    SetResizeFrames();
    ShowBar(Bar);
    if (MainForm()) MainForm()->RequestUIUpdate();
    DefBtn->setEnabled(true);
}

// Stores the width of a value box for the customised bar and command, then leaves the rebuild to
// Idle. Without a customised bar nothing happens.
void TCustomizeToolbarsForm::SetComboWidth(int32_t Command, int Width) {
    const int Bar = BarCustomizeState().CustomizedBar;
    if (Bar < 0) return;
    TToolbarSettings& S = CtSettings();
    if (Width != S.ComboWidth(Bar, Command)) S.SetComboWidth(Bar, Command, Width);
    // A wider box can raise the bar's minimum above its stored width: stored 200 with a minimum of
    // 230 becomes 230. A stored 0 is the default width and is left alone.
    if (!CtVerticalBand() && S.BarWidths[size_t(Bar)] != 0 && S.BarWidths[size_t(Bar)] < S.MinBarWidth(Bar))
        S.BarWidths[size_t(Bar)] = S.MinBarWidth(Bar);
    S.Customized = true;
    // The box is being dragged: the bar is made anew only after its event.
    RefreshPending = true;
    QTimer::singleShot(0, this, [this] { Idle(); });
}

// Clears the stored width first, then goes through SetComboWidth for what follows a change: the
// bar's minimum, the Customized mark and the delayed rebuild.
void TCustomizeToolbarsForm::ResetComboWidth(int32_t Command) {
    const int Bar = BarCustomizeState().CustomizedBar;
    if (Bar < 0) return;
    CtSettings().SetComboWidth(Bar, Command, 0);
    SetComboWidth(Command, 0);
}

void TCustomizeToolbarsForm::SetBarRows(int Bar, int Rows) {
    if (Bar < 0 || Bar >= ToolbarBarCount) return;
    TToolbarSettings& S = CtSettings();
    // At least 1, because 0 is the mark for the default number of rows, which ResetBarRows stores.
    S.BarRows[size_t(Bar)] = std::max(1, Rows);
    S.Customized = true;
    ApplyInterfaceColor();
    SetResizeFrames();
    ShowBar(Bar);
    DefBtn->setEnabled(true);
}

void TCustomizeToolbarsForm::ResetBarRows(int Bar) {
    if (Bar < 0 || Bar >= ToolbarBarCount) return;
    TToolbarSettings& S = CtSettings();
    if (S.BarRows[size_t(Bar)] != 0) S.BarRows[size_t(Bar)] = 0;
    S.Customized = true;
    ApplyInterfaceColor();
    SetResizeFrames();
    ShowBar(Bar);
    DefBtn->setEnabled(true);
}

// Carries the list's check marks over to the settings. It runs for a changed selection as well as
// for a changed mark, so it goes through the whole list and marks the settings customised only
// where a bar's hidden state differs.
void TCustomizeToolbarsForm::ListChange(QListWidgetItem*) {
    TToolbarSettings& S = CtSettings();
    const bool Classic = Options.View.ToolbarStyle == 1;
    for (int I = 0; I < EnabledListBox->count(); ++I) {
        const QListWidgetItem* Item = EnabledListBox->item(I);
        const int Bar = Item->data(Qt::UserRole).toInt();
        const bool WasHidden = S.IsBarHidden(Bar);
        // The bar is taken out first and added back below if unchecked, so it cannot appear twice
        // in HiddenBars. Bars that are not listed, such as context bars while these are switched
        // off, keep their state.
        S.HiddenBars.erase(std::remove(S.HiddenBars.begin(), S.HiddenBars.end(), Bar), S.HiddenBars.end());
        // The classic toolbars cannot be switched off here, whatever their mark says.
        const bool Checked = Item->checkState() == Qt::Checked || (Bar == BarCustom1 && Classic);
        if (Checked) {
            if (Bar == BarDocumentBar) {
                Options.View.DocBar = 1;
                Options.View.DocBarAlign = 0;
            } else if (WasHidden) {
                S.Customized = true;
            }
        } else if (Bar == BarDocumentBar) {
            // If the document bar stood at another alignment when the window opened, unchecking
            // sends it back there instead of turning it off. These options are not part of the
            // toolbar settings, so Customized stays as it is.
            if (DocBarAlignAtOpening != 0) Options.View.DocBarAlign = DocBarAlignAtOpening;
            else Options.View.DocBar = 0;
        } else {
            S.HiddenBars.push_back(Bar);
            if (!WasHidden) S.Customized = true;
        }
    }
    if (const QListWidgetItem* Current = EnabledListBox->currentItem()) ShowBar(Current->data(Qt::UserRole).toInt());
}

// DefBtn is set here because some changes skip Refresh, which also sets it. The bars are rebuilt
// before Refresh, so the frames it sets go on the new bars.
void TCustomizeToolbarsForm::AfterChange(bool RefreshDialog) {
    DefBtn->setEnabled(CtSettings().Customized);
    ApplyInterfaceColor();
    if (RefreshDialog) Refresh();
}

// The common entry for changes to the controls. A call that arrives while Ready is false, such as
// a signal from a control being filled or from a change already in progress, is dropped. A branch
// stores its value and says whether the dialog needs Refresh; AfterChange then applies the result
// to the bars.
void TCustomizeToolbarsForm::ControlChange(QObject* Sender) {
    if (!Ready || FClosed || !ToolbarManagerExists()) return;
    Ready = false;
    CtGuarded([&] {
        TToolbarSettings& S = CtSettings();
        bool RefreshDialog = true;
        if (Sender == BandBtn || Sender == ClassicBtn) {
            // S still refers to the former style's settings after this; AfterChange and Refresh
            // fetch the active ones themselves.
            Options.View.ToolbarStyle = Sender == ClassicBtn ? 1 : 0;
        } else if (Sender == EnabledListBox) {
            ListChange(EnabledListBox->currentItem());
        } else if (Sender == CustomizeContextChkBx) {
            S.CustomizeContextBars = CustomizeContextChkBx->isChecked();
            S.Customized = true;
        } else if (Sender == BtnSizeCmbBx) {
            S.ButtonSize = uint8_t(std::max(0, BtnSizeCmbBx->currentIndex()));
            S.Customized = true;
        } else if (Sender == CatCmbBx) {
            // Only the palette changes.
        } else if (Sender == CompactChkBx) {
            S.CompactSpacing = CompactChkBx->isChecked();
            // Spacing affects the minimum widths, so a stored vertical width may now be too small:
            // 180 stored with a visible bar needing 195 becomes 195. A stored 0 means the default
            // and is left alone. Without a band, the full mask counts the bars regardless of
            // visibility.
            if (S.StoredVerticalBandWidth != 0) {
                const uint32_t Visible = CommandBarBand() ? CommandBarBand()->VisibleSet : 0xFFFFFFFFu;
                for (int J = 0; J < ToolbarBarCount; ++J)
                    if ((Visible >> J) & 1u) S.StoredVerticalBandWidth = std::max(S.StoredVerticalBandWidth, S.MinBarWidth(J));
            }
            S.Customized = true;
        } else if (Sender == CatNamesChkBx) {
            S.Banners = CatNamesChkBx->isChecked();
            S.Customized = true;
            RefreshDialog = false;
        } else if (Sender == ExtHintsChkBx) {
            S.AdvancedTooltips = ExtHintsChkBx->isChecked();
            S.Customized = true;
            RefreshDialog = false;
        } else if (Sender == RowEdt) {
            // An invalid number is ignored and the last valid one stays in the settings. The
            // return leaves the lambda, and Ready is still set again.
            if (!RowEdt->IsValid()) return;
            S.CommandRows = uint8_t(RowEdt->Value);
            S.Customized = true;
            RefreshDialog = false;
        } else if (Sender == BrightnessTrackBar) {
            S.IconBrightness = uint8_t(std::clamp(BrightnessTrackBar->value(), 0, 4));
            S.Customized = true;
            PaletteBar->update();
            RefreshDialog = false;
        } else if (Sender == ColorCmbBx) {
            // The palette applied the colour itself.
            ColorCmbBx->update();
            PaletteBar->update();
            RefreshDialog = false;
        } else if (Sender == DefBtn) {
            if (ShowMessageBox("Do you want to restore the original toolbar settings of Quenvale?", mkConfirmation, mbsYesNo) !=
                mrYes)
                return;
            // The defaults go to the active style's settings; the other style keeps its own. The
            // document bar lives in the options, so it goes back to how it was when the window
            // opened.
            S.SetDefaults();
            Options.View.DocBar = DocBarAtOpening;
            Options.View.DocBarAlign = DocBarAlignAtOpening;
        } else {
            return;
        }
        Ready = true;
        AfterChange(RefreshDialog);
    }, [&] { Ready = true; });
}

// Does the work put off from mouse events, called by the idle step and by the zero timers. Both
// may come for the same request; the marks are cleared as they are read, so the second call finds
// nothing to do.
void TCustomizeToolbarsForm::Idle() {
    if (FClosed) return;
    TBarCustomizeState& St = BarCustomizeState();
    const int Clicked = St.ClickedBar;
    St.ClickedBar = -1;
    if (Clicked >= 0 && Clicked != St.CustomizedBar) {
        for (int I = 0; I < EnabledListBox->count(); ++I)
            if (EnabledListBox->item(I)->data(Qt::UserRole).toInt() == Clicked) {
                {
                    // With signals blocked the selection does not reach ControlChange, which is
                    // called by hand below. This gives exactly one call even when the row was
                    // already current, in which case no signal would come.
                    QSignalBlocker Block(EnabledListBox);
                    EnabledListBox->setCurrentRow(I);
                }
                ControlChange(EnabledListBox);
                break;
            }
    }
    if (RefreshPending) {
        RefreshPending = false;
        DefBtn->setEnabled(CtSettings().Customized);
        ApplyInterfaceColor();
        Refresh();
    }
    if (FramesPending) {
        FramesPending = false;
        SetResizeFrames();
    }
}

// An invalid row count keeps the window open with the focus on the field; on a vertical band the
// field is hidden and not tested. Accepted must be set before close, because closing runs
// FormClose, which restores the backups when it is false.
void TCustomizeToolbarsForm::OkClick() {
    if (RowEdt->isVisible() && !RowEdt->IsValid()) {
        RowEdt->setFocus();
        return;
    }
    Accepted = true;
    close();
}

void TCustomizeToolbarsForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        // Over an advanced tooltip with a help page, F1 opens that page.
        if (ExtHintState().Visible && HotKeyManager().ExtHintHelpId != 0 && HotKeyManager().ProcessKey(0, VK_F1)) return;
        WMHelp();
        return;
    }
    TFormEx::keyPressEvent(Event);
}

void TCustomizeToolbarsForm::closeEvent(QCloseEvent* Event) {
    TFormEx::closeEvent(Event);
    // The base class may refuse the close; customise mode then goes on.
    if (Event->isAccepted()) FormClose(/*Rebuild=*/true);
}

// Leaves customise mode, restores the backups unless OK was pressed, and with Rebuild also remakes
// the bars and gives the main window its former state. FClosed makes it run once: after a normal
// close the destructor finds it set and does not call it again.
void TCustomizeToolbarsForm::FormClose(bool Rebuild) {
    if (FClosed) return;
    FClosed = true;
    CancelBarDrag();
    CtGuarded([&] {
        CommandManager().ToolbarsCustomizing = false;
        TBarCustomizeState& St = BarCustomizeState();
        St.CustomizedBar = -1;
        St.ClickedBar = -1;
        // These callbacks point into this window and must not outlive it.
        St.SetBarRows = nullptr;
        St.ResetBarRows = nullptr;
        St.ListChanged = nullptr;
        if (!Accepted && ToolbarManagerExists()) {
            ToolbarManager().ToolBandSettings.Assign(BandBackup);
            ToolbarManager().ClassicSettings.Assign(ClassicBackup);
            Options.View.ToolbarStyle = StyleAtOpening;
            Options.View.DocBar = DocBarAtOpening;
            Options.View.DocBarAlign = DocBarAlignAtOpening;
        }
    }, [&] {
        // The marks and grips go whatever happened above.
        if (TCommandBarBand* Band = CommandBarBand())
            for (TCommandBar* B : Band->Bars)
                if (B) {
                    // The frames' callbacks hold this window too, so empty frames replace them
                    // before it is deleted.
                    B->SizeFrame = TBarSizeFrame{};
                    if (B->OverflowBar()) B->OverflowBar()->SizeFrame = TBarSizeFrame{};
                }
    });
    if (!Rebuild) return;
    ApplyInterfaceColor();
    if (MainForm()) {
        DisableWindowAnimation();
        MainForm()->SetWindowState(WindowStateAtOpening);
        RestoreWindowAnimation();
    }
    // Closing deletes the window a little later, so the pointer is cleared now and a new request
    // opens a fresh window instead of raising this one.
    if (TheCustomizeForm == this) TheCustomizeForm = nullptr;
}

void ShowCustomizeToolbars() {
    if (!ToolbarManagerExists()) return;
    if (TheCustomizeForm) {
        TheCustomizeForm->raise();
        TheCustomizeForm->activateWindow();
        return;
    }
    QWidget* Owner = MainForm() ? MainForm()->Widget() : nullptr;
    TheCustomizeForm = new TCustomizeToolbarsForm(Owner);
    TheCustomizeForm->show();
}

void InstallCustomizeToolbars() {
    ToolsCommandServices().RunCustomizeToolbars = [] { ShowCustomizeToolbars(); };
    MainFormHooks().ToolbarsBeingCustomized = [] { return CommandManager().ToolbarsCustomizing; };
    // The step stays installed between openings and does nothing while no window is open.
    IdleWork().SetIdleStep(TIdleStep::CustomizeToolbars, [] {
        if (TheCustomizeForm && CommandManager().ToolbarsCustomizing) TheCustomizeForm->Idle();
    });
}

} // namespace qv
