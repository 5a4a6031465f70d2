/*
 * Runs a step-by-step wizard that applies each choice to the live program at once and can take
 * them all back. RunQuickPersonalization builds a TPzSession, which saves the settings and
 * prepares the main window, and then the form. In the form, ControlChange receives the clicks,
 * changes Options or runs a command, and ends in ShowStep, which reads the controls back from the
 * live state. A timer flashes the part being discussed or types sample text. When the session is
 * destroyed it removes the demonstration documents and, unless the result was OK, restores what
 * was saved.
 */
#include "shell/PersonalizeForm.h"

#include "commands/Command.h"
#include "commands/CommandBarParts.h"
#include "commands/HotKeysForm.h"
#include "commands/ToolbarManager.h"
#include "commands/ToolsCommands.h"
#include "commands/ViewCommands.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/CommonDlg.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/PersonalizeControlsW.h"
#include "foundation/SystemServices.h"
#include "foundation/Units.h"
#include "layout/DocForm.h"
#include "panels/ClipLibrary.h"
#include "shell/DocDisp.h"
#include "shell/Help.h"
#include "shell/MainForm.h"
#include "shell/OptionsEditorForm.h"
#include "shell/Sounds.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <random>

namespace qv {

// The index in this table is the step number used throughout: it also selects the panel in Panels
// and the case in ShowStep and TimerTick, so the three must be reordered together. A help topic of
// 0 hides the More Info button for that step.
const std::array<TPersonalizeStep, 10> PersonalizeSteps = {{
    {"Toolbars style", 223000},
    {"Toolbar buttons", 0},
    {"Document Bar", 223100},
    {"Toolbars autohide", 0},
    {"The Control Board", 222100},
    {"GUI background color", 0},
    {"Rulers", 223200},
    {"Colors of the document window", 0},
    {"Sounds", 0},
    {"Backup Files", 31000},
}};

const char* const PersonalizeSampleText =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore "
    "magna aliqua.";

// The order is the layout: entries 0 to 6 form the upper row of boxes and 7 to 13 the lower one.
// All seven of the lower row count as dark in PzIsDark, and none of the upper row does.
const std::array<uint32_t, 14> PersonalizeBoxColors = {0xffffff, 0xffd0d0, 0xd0ffd0, 0xa0ffff, 0xd0d0ff,
                                                       0xffffb0, 0xc0c0c0, 0x505050, 0x483048, 0x304830,
                                                       0x202040, 0x204020, 0x402020, 0x202020};

// When set, it is called in place of ShowModal, and its return value is treated as the modal
// result.
std::function<int(TPersonalizeForm&)> PersonalizeScript;

namespace {

// Set while a TPzSession exists; it stops a second wizard from starting inside the first.
bool PzRunning = false;
// Must equal the number of characters in PersonalizeSampleText, because TimerTick indexes the text
// up to this count.
constexpr int PzSampleLength = 123;

// Windows colour values (0x00BBGGRR) as painting colours.
QColor PzColor(uint32_t C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

// Each channel has to be at most 80, so 0x505050 (80, 80, 80) is still dark while 0xc0c0c0 is not.
bool PzIsDark(uint32_t C) { return (C & 0xFF) <= 80 && ((C >> 8) & 0xFF) <= 80 && ((C >> 16) & 0xFF) <= 80; }

void PzRun(int32_t Command) { CommandManager().ExecuteCommand(Command); }

// Null when there is no toolbar manager, which callers have to check.
TToolbarSettings* PzActiveToolbars() { return ToolbarManagerExists() ? &ToolbarManager().ActiveSettings() : nullptr; }

void PzRefreshMain() {
    if (!MainForm()) return;
    MainForm()->RequestUIUpdate();
    MainForm()->RefreshUI();
}

void PzRebuildDocBar() {
    if (ViewCommandServices().RebuildDocBar) ViewCommandServices().RebuildDocBar();
    PzRefreshMain();
}

// Repaints every window of the main window, so a flashing frame appears or goes.
void PzRepaintMain() {
    if (!MainForm() || !MainForm()->Widget()) return;
    QWidget* Main = MainForm()->Widget();
    Main->update();
    for (QWidget* W : Main->findChildren<QWidget*>()) W->update();
}

void PzRepaintAll() {
    if (DocDispatcher())
        for (TDoc* Doc : DocDispatcher()->Documents()) Doc->Repaint();
    for (QWidget* W : QApplication::topLevelWidgets()) {
        W->update();
        for (QWidget* Child : W->findChildren<QWidget*>()) Child->update();
    }
}

// The scheme is copied into the global one first, since the color manager and the repaint work
// from that. The preview cache is emptied before the repaint so that no preview made with the old
// colors is shown again.
void PzApplyScheme(const TColorScheme& Scheme) {
    CurrentColorScheme.AssignColors(Scheme);
    if (ColorManagerExists()) {
        ColorManager().ApplyScheme();
        ColorManager().UseSchemePalette();
    }
    InlinePreviewCache().Clear();
    PzRepaintAll();
    OptionsHolder().ApplyOptions();
}

// Offers the sound step only if the Basic.qsd file exists and the user has either no scheme or
// this very one. Switching the step's box replaces or clears the scheme, so a user with a
// different scheme does not get to see it.
bool PzBasicSchemeOffered() {
    const std::string Folder = GetDataFolder(4);
    if (Folder.empty() || !FileExists(Folder + "Basic.qsd")) return false;
    TSoundManager* Sounds = SoundManager();
    const std::string Scheme = Sounds ? Sounds->Settings.SoundScheme : std::string();
    return Scheme.empty() || ExtractFileName(Scheme) == "Basic.qsd";
}

// A check box with its text; Tag is the control's own name for ControlChange.
QCheckBox* PzCheck(QWidget* Panel, const char* Text, int Y) {
    auto* Box = new QCheckBox(QString::fromUtf8(Text), Panel);
    Box->setGeometry(ScaleToUIFont(10), ScaleToUIFont(Y), ScaleToUIFont(420), ScaleToUIFont(20));
    return Box;
}

QRadioButton* PzRadio(QWidget* Panel, const char* Text, int X, int Y, int W = 200) {
    auto* Button = new QRadioButton(QString::fromUtf8(Text), Panel);
    Button->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(20));
    return Button;
}

QLabel* PzNote(QWidget* Panel, const char* Text, int Y, int H = 40) {
    auto* Label = new QLabel(QString::fromUtf8(Text), Panel);
    Label->setWordWrap(true);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label->setGeometry(ScaleToUIFont(10), ScaleToUIFont(Y), ScaleToUIFont(430), ScaleToUIFont(H));
    return Label;
}

// A painted box that forwards its painting, hover and click to the wizard.
class TPzPaintBox : public QWidget {
public:
    TPzPaintBox(QWidget* Parent, std::function<void(QPainter&)> Paint) : QWidget(Parent), FPaint(std::move(Paint)) {}
    std::function<void()> OnClick, OnEnter, OnLeave;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        FPaint(Painter);
    }
    // A left button released outside the box does nothing, so a press can be abandoned by dragging
    // away.
    void mouseReleaseEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick) OnClick();
    }
    void enterEvent(QEnterEvent*) override {
        if (OnEnter) OnEnter();
    }
    void leaveEvent(QEvent*) override {
        if (OnLeave) OnLeave();
    }

private:
    std::function<void(QPainter&)> FPaint;
};

// Milliseconds since the first call, which itself returns about 0. The 32-bit value wraps after
// some 49 days, but the unsigned subtraction Now - LastTick in TimerTick still gives the right
// distance across the wrap.
uint32_t PzDefaultClock() {
    static QElapsedTimer Since;
    if (!Since.isValid()) Since.start();
    return uint32_t(Since.elapsed());
}

} // namespace

bool PersonalizationRunning() { return PzRunning; }

// ---------------------------------------------------------------------------
// The form

TPersonalizeForm::TPersonalizeForm(bool AFirstRun, QWidget* Owner) : TFormEx(Owner), FirstRun(AFirstRun) {
    setWindowTitle(QStringLiteral("Quick Personalization"));
    setFixedSize(ScaleToUIFont(620), ScaleToUIFont(430));
    // Clock and Random are replaceable members, so the timing and the typing rhythm can be driven
    // from outside. Clock has to be set before LastTick is read from it further down.
    Clock = PzDefaultClock;
    Random = [](int Below) {
        static std::mt19937 Generator(std::random_device{}());
        // The check for zero or less avoids a modulo by zero; otherwise the result lies between 0
        // and Below - 1.
        return Below <= 0 ? 0 : int(Generator() % uint32_t(Below));
    };
    // StepList holds the step numbers that take part, and Position is a place in that list, not a
    // step number. Without the sound step the list is 0 to 7 followed by 9, so place 8 means step
    // 9.
    for (int Step = 0; Step < 10; ++Step)
        if (Step != 8 || PzBasicSchemeOffered()) StepList.push_back(Step);

    PaintBoxL = new TPzPaintBox(this, [this](QPainter& P) { PaintBoxLPaint(P); });
    PaintBoxL->setGeometry(0, 0, ScaleToUIFont(150), height());
    PaintBoxT = new TPzPaintBox(this, [this](QPainter& P) { PaintBoxTPaint(P); });
    PaintBoxT->setGeometry(ScaleToUIFont(150), 0, width() - ScaleToUIFont(150), ScaleToUIFont(56));
    BuildPanels();

    MoreInfoBtn = new QPushButton(QStringLiteral("More &Info..."), this);
    BackBtn = new QPushButton(QStringLiteral("< &Back"), this);
    NextBtn = new QPushButton(QStringLiteral("&Next >"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setProperty("CancelRole", true);   // Escape
    const int Y = height() - ScaleToUIFont(34);
    MoreInfoBtn->setGeometry(ScaleToUIFont(160), Y, ScaleToUIFont(90), ScaleToUIFont(24));
    BackBtn->setGeometry(ScaleToUIFont(340), Y, ScaleToUIFont(86), ScaleToUIFont(24));
    NextBtn->setGeometry(ScaleToUIFont(430), Y, ScaleToUIFont(86), ScaleToUIFont(24));
    CancelBtn->setGeometry(ScaleToUIFont(526), Y, ScaleToUIFont(86), ScaleToUIFont(24));
    NextBtn->setDefault(true);
    for (QPushButton* B : {MoreInfoBtn, BackBtn, NextBtn, CancelBtn})
        connect(B, &QPushButton::clicked, this, [this, B] { ControlChange(B); });

    // The timer is only prepared here. RunQuickPersonalization starts it, so a form that is merely
    // constructed does not flash or type.
    Timer = new QTimer(this);
    Timer->setInterval(50);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTick(); });
    LastTick = Clock();
    // Comes after all panels and buttons exist, because ShowStep touches them without checking for
    // null.
    ShowStep();
    CenterWindowOnWorkArea(this);
}

TPersonalizeForm::~TPersonalizeForm() = default;

// Creates the ten panels on top of each other in the same area, all hidden; ShowStep reveals one.
// Most controls report through the clicked signal, which Qt sends for user clicks but not for
// setChecked, and they all end in ControlChange with themselves as the sender.
void TPersonalizeForm::BuildPanels() {
    const QRect Area(ScaleToUIFont(160), ScaleToUIFont(66), width() - ScaleToUIFont(170), height() - ScaleToUIFont(110));
    for (int I = 0; I < 10; ++I) {
        Panels[size_t(I)] = new QWidget(this);
        Panels[size_t(I)]->setGeometry(Area);
        Panels[size_t(I)]->hide();
    }
    auto Wire = [this](QAbstractButton* B) { connect(B, &QAbstractButton::clicked, this, [this, B] { ControlChange(B); }); };

    QWidget* P = Panels[0];
    PzNote(P, "Choose how the commands are shown: tool bands group the command bars by task; classic toolbars keep them "
              "in rows under the menu.", 0);
    ToolBandsRdBtn = PzRadio(P, "Tool ban&ds", 10, 50);
    ClassicRdBtn = PzRadio(P, "&Classic toolbars", 10, 76);
    Wire(ToolBandsRdBtn);
    Wire(ClassicRdBtn);

    P = Panels[1];
    PzNote(P, "Choose the size of the toolbar buttons and how closely they stand.", 0, 24);
    // Qt makes radio buttons with the same parent exclude each other. Size and spacing share this
    // panel, so without two button groups choosing "Large" would clear "Compact".
    auto* SizeGrp = new QButtonGroup(P);
    SmallRdBtn = PzRadio(P, "&Small", 10, 36);
    NormalRdBtn = PzRadio(P, "Nor&mal", 10, 62);
    LargeRdBtn = PzRadio(P, "&Large", 10, 88);
    for (QRadioButton* B : {SmallRdBtn, NormalRdBtn, LargeRdBtn}) SizeGrp->addButton(B), Wire(B);
    auto* SpaceGrp = new QButtonGroup(P);
    CompactRdBtn = PzRadio(P, "&Compact", 220, 36);
    UncondensedRdBtn = PzRadio(P, "&Uncondensed", 220, 62);
    for (QRadioButton* B : {CompactRdBtn, UncondensedRdBtn}) SpaceGrp->addButton(B), Wire(B);

    P = Panels[2];
    PzNote(P, "The Document Bar shows a button for every open document.", 0, 24);
    ShowDocBarChkBx = PzCheck(P, "&Show Document Bar", 30);
    Wire(ShowDocBarChkBx);
    // A separate parent widget lets ShowStep hide all the position controls in one call while the
    // bar is off.
    DocBarPosGrp = new QWidget(P);
    DocBarPosGrp->setGeometry(0, ScaleToUIFont(56), P->width(), ScaleToUIFont(120));
    DocBarTopRdBtn = PzRadio(DocBarPosGrp, "&Top", 30, 0);
    DocBarLeftRdBtn = PzRadio(DocBarPosGrp, "&Left", 30, 24);
    DocBarRightRdBtn = PzRadio(DocBarPosGrp, "&Right", 30, 48);
    DocBarBottomRdBtn = PzRadio(DocBarPosGrp, "B&ottom", 30, 72);
    DocBarEmbeddedRdBtn = PzRadio(DocBarPosGrp, "&Embedded in toolbars", 220, 0);
    for (QRadioButton* B : {DocBarTopRdBtn, DocBarLeftRdBtn, DocBarRightRdBtn, DocBarBottomRdBtn, DocBarEmbeddedRdBtn}) Wire(B);
    HideSingleDocBarChkBx = PzCheck(DocBarPosGrp, "&Hide Document Bar for single open document", 98);
    Wire(HideSingleDocBarChkBx);

    P = Panels[3];
    PzNote(P, "With autohide the toolbars appear only when the mouse points at the top of the window.", 0);
    AutohideChkBx = PzCheck(P, "Enable toolbar auto&hide", 50);
    Wire(AutohideChkBx);

    P = Panels[4];
    PzNote(P, "The Control Board holds the panes of headings, bookmarks, styles, the Format Palette and more.", 0);
    ShowCBChkBx = PzCheck(P, "&Show Control Board", 44);
    Wire(ShowCBChkBx);
    CBPosGrp = new QWidget(P);
    CBPosGrp->setGeometry(0, ScaleToUIFont(70), P->width(), ScaleToUIFont(80));
    CBLeftRdBtn = PzRadio(CBPosGrp, "&Left", 30, 0);
    CBRightRdBtn = PzRadio(CBPosGrp, "&Right", 30, 24);
    CBBothRdBtn = PzRadio(CBPosGrp, "L&eft && Right", 30, 48);
    for (QRadioButton* B : {CBLeftRdBtn, CBRightRdBtn, CBBothRdBtn}) Wire(B);

    P = Panels[5];
    PzNote(P, "Click the color of the toolbars and the other parts of the window.", 0);
    for (int I = 0; I < 14; ++I) {
        auto* Box = new TPzPaintBox(P, [this, I](QPainter& Painter) { PaintColorBox(Painter, I); });
        Box->OnClick = [this, I] { ColorBoxClick(I); };
        // HoveredBox is shared by the fourteen boxes, and PaintColorBox compares its own index
        // with it. Only the box concerned is repainted on entering and leaving.
        Box->OnEnter = [this, I, Box] {
            HoveredBox = I;
            Box->update();
        };
        Box->OnLeave = [this, Box] {
            HoveredBox = -1;
            Box->update();
        };
        ColorBoxes[size_t(I)] = Box;
    }
    LayoutColorBoxes();

    P = Panels[6];
    PzNote(P, "The rulers show the margins, indents and tab stops of the text.", 0, 24);
    RulersChkBx = PzCheck(P, "&Show the rulers", 40);
    // The third state stands for one ruler shown and the other hidden.
    RulersChkBx->setTristate(true);
    Wire(RulersChkBx);

    P = Panels[7];
    PzNote(P, "Choose the colors of the document window.", 0, 20);
    SchemeLstBx = new QListWidget(P);
    SchemeLstBx->setGeometry(ScaleToUIFont(10), ScaleToUIFont(24), ScaleToUIFont(260), P->height() - ScaleToUIFont(30));
    Schemes = AllColorSchemes();
    for (const TColorScheme& S : Schemes) SchemeLstBx->addItem(QString::fromStdString(S.Name));
    // Preselects the first scheme whose colors equal the current ones; if none does, no row is
    // chosen here. This must stay ahead of the connect below, or the preselection would itself be
    // taken as a choice and apply a scheme.
    for (size_t I = 0; I < Schemes.size(); ++I)
        if (TColorManager::SameColors(Schemes[I], CurrentColorScheme)) {
            SchemeLstBx->setCurrentRow(int(I));
            break;
        }
    connect(SchemeLstBx, &QListWidget::currentRowChanged, this, [this] { ControlChange(SchemeLstBx); });

    P = Panels[8];
    PzNote(P, "A typewriter sound can accompany every key you type.", 0, 24);
    SoundsChkBx = PzCheck(P, "&Play typewriter sounds when I type text in Quenvale", 40);
    Wire(SoundsChkBx);

    P = Panels[9];
    PzNote(P, "Backup files keep earlier versions of your documents each time you save them.", 0);
    BackupChkBx = PzCheck(P, "&Enable automatic creation of Backup Files", 44);
    Wire(BackupChkBx);
    BackupCustomizeBtn = new QPushButton(QStringLiteral("&Customize..."), P);
    BackupCustomizeBtn->setGeometry(ScaleToUIFont(30), ScaleToUIFont(74), ScaleToUIFont(100), ScaleToUIFont(24));
    Wire(BackupCustomizeBtn);
}

// Places two rows of seven square boxes, centered horizontally. For a panel 450 wide, Side is 45,
// Gap is 6 and RowWidth is 7 * 45 + 6 * 6 = 351, which leaves 49 on the left. Box 8 is in column 1
// of row 1, so its x is 49 + 51 = 100.
void TPersonalizeForm::LayoutColorBoxes() {
    QWidget* P = Panels[5];
    const int Side = P->width() / 10;
    const int Gap = Side / 7;
    const int RowWidth = 7 * Side + 6 * Gap;
    const int Left = (P->width() - RowWidth) / 2;
    const int Top = ScaleToUIFont(70);
    for (int I = 0; I < 14; ++I)
        ColorBoxes[size_t(I)]->setGeometry(Left + (I % 7) * (Side + Gap), Top + (I / 7) * (Side + Gap), Side, Side);
}

// Copies the live settings into the controls of the current step and updates the navigation. It
// runs after nearly every ControlChange, so a command that did not take effect shows up as the
// control falling back to the real state.
void TPersonalizeForm::ShowStep() {
    // While this is set ControlChange returns at once, so filling in the controls cannot be
    // mistaken for a user's choice.
    FShowing = true;
    const int Step = CurrentStep();
    for (int I = 0; I < 10; ++I) Panels[size_t(I)]->setVisible(I == Step);
    const TViewOptions& V = Options.View;
    const TToolbarSettings* T = PzActiveToolbars();
    switch (Step) {
    case 0:
        ToolBandsRdBtn->setChecked(V.ToolbarStyle == 0);
        ClassicRdBtn->setChecked(V.ToolbarStyle == 1);
        break;
    case 1:
        // Without toolbar settings the five buttons keep whatever state they had.
        if (T) {
            SmallRdBtn->setChecked(T->ButtonSize == 0);
            NormalRdBtn->setChecked(T->ButtonSize == 1);
            LargeRdBtn->setChecked(T->ButtonSize == 2);
            CompactRdBtn->setChecked(T->CompactSpacing);
            UncondensedRdBtn->setChecked(!T->CompactSpacing);
        }
        break;
    case 2:
        ShowDocBarChkBx->setChecked(V.DocBar != 0);
        DocBarPosGrp->setVisible(V.DocBar != 0);
        // DocBarAlign uses 0 for embedded, 1 top, 2 bottom, 3 left and 4 right; ControlChange
        // writes the same numbers.
        DocBarTopRdBtn->setChecked(V.DocBarAlign == 1);
        DocBarBottomRdBtn->setChecked(V.DocBarAlign == 2);
        DocBarLeftRdBtn->setChecked(V.DocBarAlign == 3);
        DocBarRightRdBtn->setChecked(V.DocBarAlign == 4);
        DocBarEmbeddedRdBtn->setChecked(V.DocBarAlign == 0);
        HideSingleDocBarChkBx->setChecked((V.Flags & 0x100) != 0);
        break;
    case 3: AutohideChkBx->setChecked(V.Toolbars == 2); break;
    case 4:
        ShowCBChkBx->setChecked(V.ControlBoard != 0);
        CBPosGrp->setVisible(V.ControlBoard != 0);
        CBLeftRdBtn->setChecked(V.CBAlign == 0);
        CBRightRdBtn->setChecked(V.CBAlign == 1);
        CBBothRdBtn->setChecked(V.CBAlign == 2);
        break;
    case 5:
        for (QWidget* Box : ColorBoxes) Box->update();
        break;
    case 6:
        RulersChkBx->setCheckState(V.Ruler && V.VerRuler    ? Qt::Checked
                                   : !V.Ruler && !V.VerRuler ? Qt::Unchecked
                                                             : Qt::PartiallyChecked);
        break;
    case 8: SoundsChkBx->setChecked(SoundManager() && SoundManager()->HasSound(12000)); break;
    case 9:
        BackupChkBx->setChecked((Options.LoadSave.Flags & 0x10) != 0);
        BackupCustomizeBtn->setEnabled((Options.LoadSave.Flags & 0x10) != 0);
        break;
    default: break;
    }
    MoreInfoBtn->setVisible(PersonalizeSteps[size_t(Step)].HelpTopic != 0);
    BackBtn->setVisible(Position > 0);
    // The last place in StepList turns Next into Finish. ControlChange uses the same comparison to
    // decide that the wizard ends with OK, so the two must agree.
    NextBtn->setText(Position + 1 >= int(StepList.size()) ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
    PaintBoxL->update();
    PaintBoxT->update();
    FShowing = false;
}

// The demonstration is stopped before Position changes and before new documents open, because the
// cleanup undoes the typing in whichever document is active at that moment. The caller has to
// follow with ShowStep, as ControlChange does.
void TPersonalizeForm::GoTo(int NewPosition) {
    StopDemonstrations();
    Position = std::clamp(NewPosition, 0, int(StepList.size()) - 1);
    OpenDemoDocs(CurrentStep());
}

// Tops the open documents up to ten for the Document Bar and sound steps. With 3 open it adds 7;
// with 12 open it adds none for the Document Bar but one for the sound step, so that typing does
// not start without a new document. Each one is noted in DemoDocs, from which the session removes
// them at the end.
void TPersonalizeForm::OpenDemoDocs(int Step) {
    if ((Step != 2 && Step != 8) || !DocDispatcher()) return;
    TDocDispatcher& D = *DocDispatcher();
    // Enough documents to fill the Document Bar; the typing gets one of its own.
    bool Opened = false;
    while (D.Documents().size() < 10 || (Step == 8 && !Opened)) {
        const size_t Before = D.Documents().size();
        D.NewDocument(std::string(), Options.General.DefDocTemplates.DefDocFmt, 0);
        // If the count did not grow, no document was made, and going on would loop forever.
        if (D.Documents().size() == Before) break;
        DemoDocs.push_back(D.Documents().back());
        Opened = true;
    }
}

void TPersonalizeForm::ColorBoxClick(int Index) {
    TToolbarSettings* T = PzActiveToolbars();
    if (!T || Index < 0 || Index >= 14) return;
    T->BackgroundColor = PersonalizeBoxColors[size_t(Index)];
    T->Customized = true;
    ApplyInterfaceColor();
    // All boxes are repainted, since the previously chosen one has to lose its thick frame too.
    for (QWidget* Box : ColorBoxes) Box->update();
}

void TPersonalizeForm::ControlChange(QObject* Sender) {
    if (FShowing) return;
    TViewOptions& V = Options.View;
    TToolbarSettings* T = PzActiveToolbars();
    // A value of -1 leaves that setting alone, so SetButtons(2, -1) changes the size and keeps the
    // spacing. The change goes into the toolbar set that is active now, bands or classic, and
    // marks it as customized.
    auto SetButtons = [&](int Size, int Compact) {
        if (!T) return;
        if (Size >= 0) T->ButtonSize = uint8_t(Size);
        if (Compact >= 0) T->CompactSpacing = Compact != 0;
        T->Customized = true;
        ApplyInterfaceColor();
    };
    if (Sender == ToolBandsRdBtn) PzRun(6078);
    else if (Sender == ClassicRdBtn) PzRun(6079);
    else if (Sender == SmallRdBtn) SetButtons(0, -1);
    else if (Sender == NormalRdBtn) SetButtons(1, -1);
    else if (Sender == LargeRdBtn) SetButtons(2, -1);
    else if (Sender == CompactRdBtn) SetButtons(-1, 1);
    else if (Sender == UncondensedRdBtn) SetButtons(-1, 0);
    else if (Sender == ShowDocBarChkBx) {
        V.DocBar = ShowDocBarChkBx->isChecked() ? 1 : 0;
        PzRebuildDocBar();
    } else if (Sender == DocBarTopRdBtn || Sender == DocBarBottomRdBtn || Sender == DocBarLeftRdBtn ||
               Sender == DocBarRightRdBtn || Sender == DocBarEmbeddedRdBtn) {
        V.DocBarAlign = Sender == DocBarTopRdBtn      ? 1
                        : Sender == DocBarBottomRdBtn ? 2
                        : Sender == DocBarLeftRdBtn   ? 3
                        : Sender == DocBarRightRdBtn  ? 4
                                                      : 0;
        PzRebuildDocBar();
    } else if (Sender == HideSingleDocBarChkBx) {
        V.Flags = uint16_t(HideSingleDocBarChkBx->isChecked() ? V.Flags | 0x100 : V.Flags & ~0x100);
        PzRebuildDocBar();
    } else if (Sender == AutohideChkBx) {
        PzRun(AutohideChkBx->isChecked() ? 6072 : 6071);
    } else if (Sender == ShowCBChkBx) {
        // Command 6500 is treated as a toggle, so it is run only when the board's state differs
        // from the box. The ruler commands below follow the same rule.
        if ((V.ControlBoard != 0) != ShowCBChkBx->isChecked()) PzRun(6500);
    } else if (Sender == CBLeftRdBtn) PzRun(6505);
    else if (Sender == CBRightRdBtn) PzRun(6506);
    else if (Sender == CBBothRdBtn) PzRun(6507);
    else if (Sender == RulersChkBx) {
        // A click on the greyed box shows both rulers.
        const bool On = RulersChkBx->checkState() != Qt::Unchecked;
        // Qt moves a tristate box from unchecked to partially checked, so a click with both rulers
        // hidden arrives as the middle state and must count as on. With only the horizontal ruler
        // shown, a click gives On and just 6065 is run.
        if (On != (V.Ruler != 0)) PzRun(6060);
        if (On != (V.VerRuler != 0)) PzRun(6065);
    } else if (Sender == SchemeLstBx) {
        const int Row = SchemeLstBx->currentRow();
        if (Row >= 0 && size_t(Row) < Schemes.size()) PzApplyScheme(Schemes[size_t(Row)]);
    } else if (Sender == SoundsChkBx) {
        if (TSoundManager* Sounds = SoundManager()) {
            // The decision rests on whether the sound is available now, not on the box. Turning it
            // on also drops custom sounds and disabled events, which leaves the plain Basic
            // scheme, and LoadScheme then loads the result. ShowStep afterwards checks the box
            // only if the sound is really there.
            if (Sounds->HasSound(12000)) {
                Sounds->Settings.SoundScheme.clear();
            } else {
                Sounds->Settings.SoundScheme = "Basic.qsd";
                Sounds->Settings.CustomSounds.clear();
                Sounds->Settings.DisabledEvents.clear();
            }
            Sounds->LoadScheme();
        }
    } else if (Sender == BackupChkBx) {
        Options.LoadSave.Flags = uint16_t(BackupChkBx->isChecked() ? Options.LoadSave.Flags | 0x10
                                                                   : Options.LoadSave.Flags & ~0x10);
    } else if (Sender == BackupCustomizeBtn) {
        PzRun(123);
    } else if (Sender == MoreInfoBtn) {
        const int32_t Topic = PersonalizeSteps[size_t(CurrentStep())].HelpTopic;
        if (Topic && FormServices().ShowHelpTopic) FormServices().ShowHelpTopic(Topic);
    } else if (Sender == BackBtn) {
        if (Position > 0) GoTo(Position - 1);
    } else if (Sender == NextBtn) {
        if (Position + 1 >= int(StepList.size())) {
            // Returns without ShowStep, as the form is about to close.
            SetModalResult(mrOk);
            return;
        }
        GoTo(Position + 1);
    } else if (Sender == CancelBtn) {
        CancelClick();
        return;
    }
    ShowStep();
}

void TPersonalizeForm::CancelClick() {
    std::string Question = "Are you sure that you want to cancel the personalization of Quenvale?";
    if (FirstRun) Question += " In this case, the default settings of Quenvale will be used.";
    if (ShowMessageBox(Question, mkConfirmation, mbsYesNo) != mrYes) return;
    // Has to be set before the modal result, because FormCloseQuery looks at it and would
    // otherwise ask the same question again.
    CancelConfirmed = true;
    SetModalResult(mrCancel);
}

// Catches a cancel that did not pass through CancelClick and asks there. Closing is allowed
// straight away for other results, for a cancel already confirmed and while the application is
// terminating, when a question would hold up the shutdown.
void TPersonalizeForm::FormCloseQuery(QObject*, bool& CanClose) {
    CanClose = true;
    if (ModalResult() != mrCancel || CancelConfirmed || IsApplicationTerminating()) return;
    CancelClick();
    CanClose = CancelConfirmed;
}

// Runs on each timer tick, about every 50 ms, and drives the demonstration of the current step.
// LastTick is shared by flashing and typing and moves only when something was actually done.
void TPersonalizeForm::TimerTick() {
    const uint32_t Now = Clock();
    const int Step = CurrentStep();
    const TViewOptions& V = Options.View;
    // Flips the flag once at least 1000 ms have passed, so the frame is on for about a second and
    // off for about a second. A part that is not shown is left out, which includes toolbars set to
    // autohide, because only the value 1 passes the test.
    auto Blink = [&](bool Shown, uint8_t Flag) {
        if (!Shown || Now - LastTick < 1000) return;
        PersonalizeFlashFlags ^= Flag;
        PzRepaintMain();
        LastTick = Now;
    };
    switch (Step) {
    case 0: case 1: case 3: Blink(V.Toolbars == 1, pfCommandBand); break;
    case 2: Blink(V.DocBar != 0, pfDocBar); break;
    case 4: Blink(V.ControlBoard != 0, pfControlBoard); break;
    case 6: Blink(V.Ruler != 0 || V.VerRuler != 0, pfRulers); break;
    case 8: {
        // The wait is between 100 and 799 ms, drawn anew on each tick rather than once per letter.
        // After 450 ms, 351 of the 700 possible draws let the next letter through.
        if (Now - LastTick < uint32_t(100 + Random(700))) break;
        TDoc* Doc = ActiveDoc();
        if (!Doc) break;
        if (Doc->Window) Doc->Window->ShowCaretNow();
        // CharIndex counts letters from 1, so the first tick types element 0. When it reaches 124
        // the whole text is undone and the count returns to 1, and the same tick types the first
        // letter again.
        if (++CharIndex > PzSampleLength) {
            Doc->UndoAll();
            CharIndex = 1;
        }
        if (Doc->Window) {
            TKeyMessage Message;
            Message.Key = uint8_t(PersonalizeSampleText[CharIndex - 1]);
            Doc->Window->CNChar(Message);
            Doc->Window->HideCaretNow();
        }
        // Tells StopDemonstrations that there is typed text to undo and a caret to bring back.
        PersonalizeFlashFlags |= pfTyping;
        LastTick = Now;
        break;
    }
    default: break;
    }
}

// Called on every change of step and when the session closes. The flags are cleared before
// repainting, so the repaint draws the parts without their frames. Text is undone only if typing
// took place, which leaves the active document alone after the other steps.
void TPersonalizeForm::StopDemonstrations() {
    const uint8_t Was = PersonalizeFlashFlags;
    PersonalizeFlashFlags = 0;
    if (Was & ~pfTyping) PzRepaintMain();
    if (Was & pfTyping) {
        if (TDoc* Doc = ActiveDoc()) {
            if (Doc->Window) Doc->Window->ShowCaretNow();
            Doc->UndoAll();
        }
        CharIndex = 0;
    }
}

void TPersonalizeForm::PaintBoxLPaint(QPainter& P) {
    const QRect R = PaintBoxL->rect();
    P.fillRect(R, PzColor(0xf0f0f0));
    P.fillRect(R.right(), 0, 1, R.height(), PzColor(0x800000));
    QFont Font = font();
    Font.setBold(true);
    P.setFont(Font);
    P.setPen(PzColor(0x800000));
    const int Top = ScaleToUIFont(150);
    P.drawText(QRect(0, Top, R.width(), ScaleToUIFont(20)), Qt::AlignCenter, QStringLiteral("Step"));
    // Shows the place within StepList, so the total is 9 when the sound step is left out.
    P.drawText(QRect(0, Top + ScaleToUIFont(20), R.width(), ScaleToUIFont(20)), Qt::AlignCenter,
               QStringLiteral("%1 of %2").arg(Position + 1).arg(StepList.size()));
    const QRect Bar(ScaleToUIFont(20), Top + ScaleToUIFont(48), R.width() - ScaleToUIFont(40), ScaleToUIFont(10));
    // The bar's inner width is shared out by place. With a bar 110 wide and the third of ten
    // steps, Filled is 108 * 3 / 10 = 32, and the adjustment below leaves exactly 32 pixels; on
    // the last step it fills all 108.
    const int Filled = StepList.empty() ? 0 : (Bar.width() - 2) * (Position + 1) / int(StepList.size());
    P.fillRect(Bar.adjusted(1, 1, -(Bar.width() - 1 - Filled), -1), PzColor(0xee687b));
    P.setPen(PzColor(0x696969));
    P.drawRect(Bar.adjusted(0, 0, -1, -1));
}

void TPersonalizeForm::PaintBoxTPaint(QPainter& P) {
    const QRect R = PaintBoxT->rect();
    P.fillRect(R, PzColor(0xf5f5f5));
    P.fillRect(0, R.bottom(), R.width(), 1, PzColor(0x800000));
    QFont Font(QStringLiteral("Arial"));
    Font.setPointSize(16);
    Font.setBold(true);
    P.setFont(Font);
    P.setPen(PzColor(0x800000));
    P.drawText(R.adjusted(ScaleToUIFont(12), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(PersonalizeSteps[size_t(CurrentStep())].Title));
}

void TPersonalizeForm::PaintColorBox(QPainter& P, int Index) {
    const QRect R = ColorBoxes[size_t(Index)]->rect();
    const uint32_t Color = PersonalizeBoxColors[size_t(Index)];
    const bool Dark = PzIsDark(Color);
    // Dark choices are shown in the shade BarColorFor returns for them, not in the raw value from
    // the table.
    P.fillRect(R, PzColor(Dark ? uint32_t(BarColorFor(TColor(Color))) : Color));
    const TToolbarSettings* T = PzActiveToolbars();
    const bool Current = T && T->BackgroundColor == Color;
    // Draws the frame as nested one-pixel rectangles moving inwards. The extra -1 is needed
    // because drawRect with a thin pen reaches one pixel beyond the rectangle's width and height.
    auto Frame = [&](uint32_t FrameColor, int Width) {
        for (int I = 0; I < Width; ++I) {
            P.setPen(PzColor(FrameColor));
            P.drawRect(R.adjusted(I, I, -I - 1, -I - 1));
        }
    };
    // The chosen color gets a red frame of 4 pixels, which takes precedence over the thin red one
    // for hovering. Otherwise the frame is light on dark boxes and grey on light ones.
    if (Current) Frame(0x0000ff, 4);
    else if (Index == HoveredBox) Frame(0x0000ff, 1);
    else Frame(Dark ? 0xf0f0f0 : 0xa0a0a0, 1);
}

// ---------------------------------------------------------------------------
// Running

namespace {

// What the wizard changes for its run and what it gives back, also when a step
// raised or the program shuts down while it runs.
class TPzSession {
public:
    // Full screen and print preview are left before Options is copied, so these two are not
    // brought back at the end. Everything changed after the copy can be compared with Saved or
    // restored from it.
    explicit TPzSession(bool AFirstRun) : FirstRun(AFirstRun) {
        TMainForm* Main = MainForm();
        if (Main && Main->FullScreen) PzRun(7000);
        if (TDoc* Doc = ActiveDoc(); Doc && Doc->PrintPreview) PzRun(290);
        Saved = Options;
        PzRunning = true;
        if (Main) {
            Main->HideFloatingWindows();
            // The state is read before maximizing; Close returns the window to it whether or not
            // the user finished.
            SavedState = Main->WindowState();
            DisableWindowAnimation();
            Main->SetWindowState(fwsMaximized);
            RestoreWindowAnimation();
        }
        if (Options.View.Toolbars == 0) {
            PzRun(6071);
            // If the command did not show the toolbars, the option is set directly, because the
            // toolbar steps need something visible. Saved still holds 0, so cancelling hides them
            // again.
            if (Options.View.Toolbars == 0) {
                Options.View.Toolbars = 1;
                PzRefreshMain();
            }
        }
        if (ToolbarManagerExists()) {
            SavedBands.Assign(ToolbarManager().ToolBandSettings);
            SavedClassic.Assign(ToolbarManager().ClassicSettings);
        }
        SavedScheme.AssignColors(CurrentColorScheme);
        if (SoundManager()) SavedSounds.Assign(SoundManager()->Settings);
        // These two bits and the view mode are switched off just for the run. Close puts them back
        // after OK as well as after a cancel.
        Options.SpellcheckFlags2 &= uint16_t(~0x80);
        Options.Edit.Flags &= ~0x1000;
        Options.ViewMode = 0;
        if (TDoc* Doc = ActiveDoc(); Doc && Doc->ViewMode != 0) {
            SavedDocMode = Doc->ViewMode;
            PzRun(8101);
        }
    }
    // An exception escaping a destructor would end the program, so Close is guarded. The form is
    // destroyed after it because Close still needs its timer and its list of documents.
    ~TPzSession() {
        try {
            Close();
        } catch (...) {
            // Giving back the settings must not leave the program half restored.
        }
        Form.reset();
        PersonalizeFlashFlags = 0;
        PzRunning = false;
    }
    TPzSession(const TPzSession&) = delete;
    TPzSession& operator=(const TPzSession&) = delete;

    // Stays false if running the form throws, so an exception is handled like a cancel.
    bool Ok = false;
    std::unique_ptr<TPersonalizeForm> Form;   // made once the session changed what it changes

private:
    bool FirstRun;
    TOptions Saved;
    int SavedState = fwsNormal;
    TToolbarSettings SavedBands{0}, SavedClassic{1};
    TColorScheme SavedScheme;
    TSoundSettings SavedSounds;
    int SavedDocMode = 0;

    void Close() {
        const bool ShuttingDown = IsApplicationTerminating();
        if (!ShuttingDown) {
            // The typing must be undone while the demonstration documents still exist, so this
            // precedes their removal below. During shutdown both this and the return of the
            // settings are skipped.
            if (Form) Form->StopDemonstrations();
            if (!Ok) GiveBack();
        }
        if (Form) Form->Timer->stop();
        if (Form && DocDispatcher())
            for (TDoc* Doc : Form->DemoDocs) DocDispatcher()->RemoveDoc(Doc, true);
        Options.ViewMode = Saved.ViewMode;
        Options.NewDoc_Index = Saved.NewDoc_Index;
        // Modes 1 and 2 each have their own command; 0 means the active document was not switched,
        // so nothing is run.
        if (SavedDocMode == 1) PzRun(8100);
        else if (SavedDocMode == 2) PzRun(8102);
        if (Saved.Edit.Flags & 0x1000) Options.Edit.Flags |= 0x1000;
        Options.SpellcheckFlags2 = Saved.SpellcheckFlags2;
        if (TMainForm* Main = MainForm()) {
            DisableWindowAnimation();
            Main->SetWindowState(SavedState);
            RestoreWindowAnimation();
        }
        // The closing message belongs to the first run and appears after OK as well as after a
        // cancel, with a different opening.
        if (ShuttingDown || !FirstRun) return;
        const std::string Again =
            "To open the \"Quick Personalization\" dialog again, please choose the \"Tools | Quick Personalization...\" "
            "command of the main menu at the top of the Quenvale window.\r\rFor more personalization options, please use "
            "the \"View\" and \"Tools\" commands of the main menu. You can also right-click various GUI elements for "
            "additional settings.";
        ShowMessageBox(Ok ? "Quenvale Word Processor is ready to be used.\r\r" + Again : Again, mkInformation, mbsOK);
    }

    // Undoes the user's choices after a cancel. Rulers and board side go back through commands
    // first, because these comparisons need the live values, which the assignment of Saved
    // overwrites.
    void GiveBack() {
        TViewOptions& V = Options.View;
        if (V.Ruler != Saved.View.Ruler) PzRun(6060);
        if (V.VerRuler != Saved.View.VerRuler) PzRun(6065);
        // The commands 6505, 6506 and 6507 match CBAlign 0, 1 and 2, so the saved value can simply
        // be added.
        if (V.CBAlign != Saved.View.CBAlign) PzRun(6505 + Saved.View.CBAlign);
        // Must be noted now: V refers to Options.View, so after the assignment below it would show
        // the saved state.
        const bool BoardWasOff = V.ControlBoard == 0;
        const TOptions Kept = Options;
        Options = Saved;
        // What the session itself changed goes back in Close.
        Options.SpellcheckFlags2 = Kept.SpellcheckFlags2;
        // Takes all bits from Saved except 0x1000, which stays as it is during the run. With
        // 0x1004 saved and the bit now off, the result is 0x0004, and Close then adds 0x1000.
        Options.Edit.Flags = (Saved.Edit.Flags & ~0x1000) | (Kept.Edit.Flags & 0x1000);
        Options.ViewMode = Kept.ViewMode;
        if (BoardWasOff && Options.View.ControlBoard != 0) PzRun(6505 + Options.View.CBAlign);
        if (ToolbarManagerExists()) {
            ToolbarManager().ToolBandSettings.Assign(SavedBands);
            ToolbarManager().ClassicSettings.Assign(SavedClassic);
        }
        CurrentColorScheme.AssignColors(SavedScheme);
        if (ColorManagerExists()) ColorManager().ApplyScheme();
        InlinePreviewCache().Clear();
        PzRepaintAll();
        OptionsHolder().ApplyOptions();
        ApplyInterfaceColor();
        if (ViewCommandServices().RebuildDocBar) ViewCommandServices().RebuildDocBar();
        PzRefreshMain();
        if (TSoundManager* Sounds = SoundManager()) {
            Sounds->Settings.Assign(SavedSounds);
            Sounds->LoadScheme();
        }
    }
};

} // namespace

// The session is made before the form, since the form's constructor already reads the settings the
// session prepares. Restoring happens when Session goes out of scope, so Ok has to be set before
// the function returns.
void RunQuickPersonalization(bool FirstRun) {
    if (PzRunning) return;
    TPzSession Session(FirstRun);
    Session.Form = std::make_unique<TPersonalizeForm>(FirstRun);
    TPersonalizeForm& Form = *Session.Form;
    Form.Timer->start();
    const int Result = PersonalizeScript ? PersonalizeScript(Form) : Form.ShowModal();
    Session.Ok = Result == mrOk;
}

// Asks once the program starts with a run count of 0. The button captions are global, so they are
// put back on both the normal and the exception path, and before the wizard opens, whose own
// cancel question uses the same Yes and No buttons.
void OfferQuickPersonalization() {
    if (Options.Internal.RunCount != 0) return;
    const std::string SavedYes = MessageButtonCaptions[mbYes], SavedNo = MessageButtonCaptions[mbNo];
    MessageButtonCaptions[mbYes] = "Yes, let's do it right now";
    MessageButtonCaptions[mbNo] = "No, I will do it later";
    WideMessageButtons = true;
    int Answer = mrNo;
    try {
        Answer = ShowMessageBox("Thanks for installing Quenvale Word Processor.\r\rYou might want to set up Quenvale "
                                "right away to suit your own tastes. This will take only a couple of minutes.\r",
                                mkConfirmation, mbsYesNo);
    } catch (...) {
        MessageButtonCaptions[mbYes] = SavedYes;
        MessageButtonCaptions[mbNo] = SavedNo;
        WideMessageButtons = false;
        throw;
    }
    MessageButtonCaptions[mbYes] = SavedYes;
    MessageButtonCaptions[mbNo] = SavedNo;
    WideMessageButtons = false;
    if (Answer == mrYes) RunQuickPersonalization(true);
    else
        ShowInfoBox("You can always personalize Quenvale to your liking through the \"View\" and \"Tools\" commands of "
                    "the main menu at the top of the Quenvale window. You can also right-click various GUI elements "
                    "for additional settings.");
}

// Connects the wizard and the hot key dialog to the command services, which call them through
// these hooks. A start from the menu passes false, so the first-run texts do not appear.
void InstallPersonalization() {
    ToolsCommandServices().RunQuickPersonalization = [] { RunQuickPersonalization(false); };
    ToolsCommandServices().RunHotKeysDialog = [] { ShowHotKeysDialog(); };
    HotKeysDialogHooks().BindMenus = [] {
        if (MainForm()) MainForm()->BindMenus();
    };
}

} // namespace qv
