/*
 * Runs the one or two boards docked beside the document area, each with tabs, a host panel per
 * pane and a command row. RefreshControlBoards decides from the options and the host's state
 * whether boards show, creates them when first needed and has CBPlaceBoards position them; Arrange
 * lays out the inside. ShowPane stores the current pane in Options.View, and RefreshPane attaches
 * and refreshes its widget, made on demand by the class registered in RegisterControlBoardPanes.
 * Pane widgets sit in one table shared by both boards, so a pane moves between them instead of
 * being doubled. SetUp keeps resize events from starting a layout inside another.
 */
#include "panels/ClipLibPanel.h"
#include "foundation/PersonalizeControlsW.h"
#include "panels/ControlBoard.h"

#include "panels/BookmarkPanel.h"
#include "panels/DocMap.h"
#include "panels/FormatPalPane.h"
#include "panels/StylePanel.h"
#include "panels/FindPanel.h"
#include "panels/RevealPanel.h"
#include "panels/SectionPanel.h"
#include "panels/ListManager.h"
#include "panels/ListPaneRefresh.h"
#include "panels/SelPanel.h"

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/HotKeys.h"
#include "commands/MenuBar.h"
#include "commands/Menus.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarSettings.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/Application.h"
#include "platform/Keys.h"
#include "shell/Help.h"
#include "shell/InterfaceRefresh.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace qv {

namespace {

// A local static is built at first use, so panes can register without regard to the start-up order
// of other files.
std::array<TControlBoardPaneClass, ControlBoardPaneCount>& CBPaneClasses() {
    static std::array<TControlBoardPaneClass, ControlBoardPaneCount> Classes;
    return Classes;
}

// Indexed by pane number, one widget per pane for both boards. A QPointer turns null when Qt
// deletes the widget with its parent, and AttachPane then makes a new one.
std::array<QPointer<QWidget>, ControlBoardPaneCount>& CBPaneObjects() {
    static std::array<QPointer<QWidget>, ControlBoardPaneCount> Objects;
    return Objects;
}

// Index 0 is the first board, 1 the second. An entry is null until CBMakeBoard fills it and again
// after the board is deleted.
std::array<QPointer<TControlBoard>, 2>& CBBoards() {
    static std::array<QPointer<TControlBoard>, 2> Boards;
    return Boards;
}

// The pictures of the header buttons.
constexpr int32_t CBSettingsImage = 1000000025;
constexpr int32_t CBCloseImage = 1000000027;
constexpr int32_t CBHelpImage = 1000000034;
constexpr int32_t CBHelpTopic = 222100;

// The screen's area without task bars, the basis of the width limits; 1280 stands in when there is
// no screen.
int CBScreenWidth() {
    if (QScreen* S = QGuiApplication::primaryScreen()) return S->availableGeometry().width();
    return 1280;
}

TDoc* CBActiveDoc() { return ActiveDoc(); }

// Keys that a marked control does not handle go to the hot-key manager.
class TCBKeyRouter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress) return false;
        auto* Key = static_cast<QKeyEvent*>(Event);
        // Return, Enter and Delete stay with the control and do not reach the hot keys from here.
        if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter || Key->key() == Qt::Key_Delete) return false;
        if (auto* W = qobject_cast<QWidget*>(Watched)) {
            // Give the control its own chance first: only what it leaves goes on.
            Key->ignore();
            // The filter is off while the key is sent again; left on, sendEvent would call this
            // filter for the same widget without end.
            W->removeEventFilter(this);
            QApplication::sendEvent(W, Key);
            W->installEventFilter(this);
            if (Key->isAccepted()) return true;
        }
        const uint8_t VirtualKey =
            VirtualKeyOfQtKey(Key->key(), (Key->modifiers() & Qt::KeypadModifier) != 0, Key->nativeScanCode());
        // A key without a virtual key code cannot be a hot key and goes on to normal delivery.
        // Otherwise the result of ProcessKey decides whether delivery stops here.
        if (VirtualKey == 0) return false;
        return HotKeyManager().ProcessKey(ShiftByteOfQtModifiers(uint32_t(Key->modifiers())), VirtualKey);
    }
};

} // namespace

// The board's inner edge: dragged, it sets the width; double-clicked, it closes
// the board.
class TBoardEdge : public QWidget {
public:
    explicit TBoardEdge(TControlBoard& Board) : QWidget(&Board), FBoard(Board) { setCursor(Qt::SizeHorCursor); }

protected:
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::LeftButton) return;
        FDragging = true;
        // Taken in screen coordinates, because the edge itself moves with the board while it is
        // dragged.
        FStartX = int(Event->globalPosition().x());
        FStartWidth = FBoard.width();
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (!FDragging) return;
        const int Dx = int(Event->globalPosition().x()) - FStartX;
        const bool LeftEdge = !FBoard.AtLeft();   // a right board drags its left edge
        // The width is worked out from the start of the drag, so moves cut off by the limits do
        // not add up. Starting at 300, a move 40 pixels to the left gives 340 on a right board and
        // 260 on a left one.
        FBoard.DragWidthTo(LeftEdge ? FStartWidth - Dx : FStartWidth + Dx);
    }
    void mouseReleaseEvent(QMouseEvent*) override { FDragging = false; }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        FDragging = false;
        RunControlBoardCommand(FBoard.OwnCommand());
    }

private:
    TControlBoard& FBoard;
    bool FDragging = false;
    int FStartX = 0, FStartWidth = 0;
};

// The callbacks through which the boards reach the main window. Any of them may be empty, so the
// code here tests each before calling it.
TControlBoardHost& ControlBoardHost() {
    static TControlBoardHost Host;
    return Host;
}

// An index out of range gives the first or last class instead of failing, while
// ControlBoardPaneObject gives null for it.
TControlBoardPaneClass& ControlBoardPaneClass(int Pane) {
    return CBPaneClasses()[size_t(std::clamp(Pane, 0, ControlBoardPaneCount - 1))];
}

QWidget* ControlBoardPaneObject(int Pane) {
    if (Pane < 0 || Pane >= ControlBoardPaneCount) return nullptr;
    return CBPaneObjects()[size_t(Pane)].data();
}

// Pixels are given for 96 dpi and the division cuts off: 12 becomes 18 at 144 dpi.
int ScaleByDPI(int Pixels) { return Pixels * ScreenDpi / 96; }

int ControlBoardMinWidth() {
    const TToolbarMetrics& M = CurrentToolbarMetrics();
    return ControlBoardMinWidthFor(M.ButtonSize, M.Gap);
}

TControlBoard* ControlBoard() { return CBBoards()[0].data(); }

// The second board's widget can outlive a change of alignment, hidden; it counts only while
// CBAlign is 2.
TControlBoard* SecondControlBoard() { return Options.View.CBAlign == 2 ? CBBoards()[1].data() : nullptr; }

// The options tell which board has the pane. If that board has not been made, nothing happens.
void ShowControlBoardPane(int Pane) {
    TControlBoard* Board = CBPaneOnSecondBoard(Options.View, Pane) ? SecondControlBoard() : ControlBoard();
    if (Board) Board->ShowPane(Pane);
}

// Only redraws the visible list-like panes; their contents are not read again, which is the work
// of RefreshPane.
void RepaintControlBoardLists() {
    if (!Options.View.ControlBoard || !ControlBoard()) return;
    for (TControlBoard* Board : {SecondControlBoard(), ControlBoard()}) {
        if (!Board) continue;
        const int Pane = Board->CurrentPane();
        if (Pane == cbpStyles || Pane == cbpLists || Pane == cbpFormatPalette || Pane == cbpClipLibrary)
            if (QWidget* Object = ControlBoardPaneObject(Pane)) Object->update();
    }
}

void RouteUnhandledKeysToHotKeys(QWidget* Pane) {
    if (!Pane) return;
    // The router belongs to the pane and is deleted with it. It covers the pane and its direct
    // children present now, except combo boxes; controls added later are not covered.
    auto* Router = new TCBKeyRouter(Pane);
    Pane->installEventFilter(Router);
    for (QObject* Child : Pane->children()) {
        auto* W = qobject_cast<QWidget*>(Child);
        if (W && !qobject_cast<QComboBox*>(W)) W->installEventFilter(Router);
    }
}

// ---------------------------------------------------------------------------

TControlBoard::TControlBoard(QWidget* Parent, int Index) : QWidget(Parent), BoardIndex(Index) {
    setAutoFillBackground(true);
    AttachPersonalizeOverlay(this, pfControlBoard);
    Menu = std::make_unique<TMenu>(true);
    LoadMenuResource(*Menu, "CBOARD");
    if (BoardIndex == 1) {
        // The second board's "Panels" items address the second board.
        std::function<void(TMenuItem&)> Shift = [&Shift](TMenuItem& Item) {
            for (size_t I = 0; I < Item.Count(); ++I) {
                TMenuItem& Child = Item[I];
                // The second board's ids lie 30 higher: 6422 becomes 6452, the range CBMenuStates
                // checks for board 1. This must come before the binding and the click handlers
                // below, which go by Tag.
                if (Child.Tag >= 6420 && Child.Tag <= 6449) Child.Tag += 30;
                Shift(Child);
            }
        };
        Shift(*Menu);
    }
    BindMenu(CommandManager(), *Menu);
    // While no command group runs the board's commands, the board runs them.
    std::function<void(TMenuItem&)> Own = [&Own](TMenuItem& Item) {
        for (size_t I = 0; I < Item.Count(); ++I) {
            TMenuItem& Child = Item[I];
            const int32_t Id = Child.Tag;
            if ((Id >= 6420 && Id <= 6460) || (Id >= 6500 && Id <= 6510))
                Child.OnClick = [](TMenuItem& Sender) {
                    // Decided at each click, so the board's own handling gives way as soon as a
                    // command group takes over the id.
                    if (CommandManager().GroupMissingFor(Sender.Tag)) RunControlBoardCommand(Sender.Tag);
                    else CommandManager().ExecuteCommand(Sender.Tag);
                };
            Own(Child);
        }
    };
    Own(*Menu);
    TitleLbl = new QLabel(QStringLiteral("Control Board"), this);
    QFont Bold = TitleLbl->font();
    Bold.setBold(true);
    Bold.setPointSize(10);
    TitleLbl->setFont(Bold);
    TitleLbl->move(ScaleToUIFont(5), ScaleToUIFont(4));
    TitleLbl->setContextMenuPolicy(Qt::NoContextMenu);

    HeaderBtns = new TCommandBar(this);
    const int Size = ScaleByDPI(12);
    const std::array<std::pair<int32_t, std::string>, 3> Header = {
        std::pair<int32_t, std::string>{CBSettingsImage, "Control Board settings"},
        {CBHelpImage, CommandManager().GetHint(100000, false, true, false)},
        {CBCloseImage, "Close"}};
    for (size_t I = 0; I < Header.size(); ++I) {
        TCommandBarButton* B = HeaderBtns->AddButton();
        // ButtonClick tells the three buttons apart by position: settings, help, close. Only the
        // last carries a command id.
        B->Tag = I == 2 ? OwnCommand() : 0;
        // A picture that is not found gives a negative index, which is raised to 0.
        B->ImageIndex = std::max(0, ToolbarImageIndex(Header[I].first));
        B->GlyphWidth = B->GlyphHeight = Size;
        B->Hint = Header[I].second.empty() ? std::string("Help") : Header[I].second;
        // At 96 dpi the buttons start at 0, 16 and 32 and end at 44, the header width Arrange
        // works out; the two must stay in step.
        B->Bounds = TRect{int(I) * (Size + ScaleByDPI(4)), 0, int(I) * (Size + ScaleByDPI(4)) + Size, Size};
    }
    HeaderBtns->OnButtonClick = [this](TCommandBarButton& B) { ButtonClick(B); };

    TabBar = new TCommandBar(this);
    PaneBar = new TCommandBar(this);
    for (QFrame*& Line : Separators) {
        Line = new QFrame(this);
        Line->setFrameShape(QFrame::HLine);
        Line->setFrameShadow(QFrame::Sunken);
    }
    // Each board has its own host panel for every pane, hidden until ShowPane picks one.
    for (QWidget*& Panel : HostPanels) {
        Panel = new QWidget(this);
        Panel->setAutoFillBackground(true);
        Panel->hide();
    }
    Edge = new TBoardEdge(*this);
}

// The pane objects go with the board that holds them (with the main window).
TControlBoard::~TControlBoard() = default;

int TControlBoard::CurrentPane() const { return CBCurrentPane(Options.View, BoardIndex); }

// The options store only the excess over the minimum width, so the board grows and shrinks with
// the toolbar button size.
int TControlBoard::TargetWidth() const {
    return NewControlBoardWidth(CBScreenWidth(), ControlBoardMinWidth(), CBExtraWidth(Options.View, BoardIndex));
}

int TControlBoard::DragWidthTo(int Width) {
    const int Min = ControlBoardMinWidth();
    // At most half the screen, but never below the minimum, which wins when the two conflict. With
    // a minimum of 200 on a 1280 screen, a drag to 700 gives 640 and stores 440.
    const int W = std::max(Min, std::min(Width, CBScreenWidth() / 2));
    CBSetExtraWidth(Options.View, BoardIndex, W - Min);
    // Moves the board, by way of TargetWidth, which reads the excess just stored.
    RefreshControlBoards();
    return W;
}

// Lays out the inside for the present size. CBPlaceBoards calls it after moving the board, and
// resizeEvent after any other size change.
void TControlBoard::Arrange() {
    if (width() <= 0 || height() <= 0) return;
    // Keeps the actual width as the stored one; it has to come before Rebuild, which lays out the
    // tabs for TargetWidth.
    CBSetExtraWidth(Options.View, BoardIndex, std::max(0, width() - ControlBoardMinWidth()));
    // The tab bar gets its height here, and the line below it and the tops of the panels are
    // measured from that.
    Rebuild();
    const int W = width(), H = height();
    Separators[0]->setGeometry(-1, 0, W + 2, 1);
    const int C = ScaleByDPI(4), Size = ScaleByDPI(12);
    const int HeaderWidth = 3 * Size + 2 * C;
    // Puts the right end of the header C pixels from the board's edge: at 96 dpi and W 200, the 44
    // pixels run from 152 to 196.
    HeaderBtns->setGeometry(W - Size - C - (HeaderWidth - Size), C, HeaderWidth, Size);
    Separators[1]->setGeometry(-1, TabBar->geometry().bottom() + 1 + 2, W + 2, 1);
    const TToolbarMetrics& M = CurrentToolbarMetrics();
    const int Top = Separators[1]->geometry().bottom() + 1 + 2;
    // All panels are sized, not just the visible one. Those whose pane has commands end higher,
    // leaving room for the command row: with buttons of 24 and a gap of 2, that is 34 pixels.
    for (int Pane = 0; Pane < ControlBoardPaneCount; ++Pane) {
        int Bottom = H;
        if (PaneHasCommands(Pane)) Bottom -= M.ButtonSize + 2 * M.Gap + 6;
        HostPanels[size_t(Pane)]->setGeometry(5, Top, std::max(0, W - 3 - 5), std::max(0, Bottom - Top));
    }
    const int BarTop = H - (M.ButtonSize + 2 * M.Gap + 2);
    PaneBar->move(1, BarTop);
    Separators[2]->setGeometry(-1, BarTop - 2, W + 2, 1);
    Edge->setGeometry(AtLeft() ? W - 4 : 0, 0, 4, H);
    // The edge overlaps its neighbours and must lie on top to get the mouse.
    Edge->raise();
    ShowPane(CurrentPane());
    update();
}

// Remakes the tab buttons from the options, spreads them over balanced rows and applies the pane
// colours.
void TControlBoard::Rebuild() {
    const int W = TargetWidth();
    const TToolbarMetrics& M = CurrentToolbarMetrics();
    std::vector<int32_t> Ids;
    // The tag is the tab base plus the pane number; ButtonClick subtracts the base to get the pane
    // back.
    for (int Pane : CBBoardTabs(Options.View, BoardIndex)) Ids.push_back(ControlBoardTabBase + Pane);
    const TTabRows Rows = BalancedTabRows(int(Ids.size()), W, M.ButtonSize, M.Gap);
    TabBar->move(1, ScaleToUIFont(22) + M.Gap);
    TabBar->LayoutButtons(Ids, 0, 0, 0, UnlimitedRows, Rows.LayoutWidth);
    TabBar->resize(std::max(1, W - 2), std::max(1, TabBar->LastLayout.Height));
    // Each row centred.
    std::vector<int> Tops;
    for (auto& B : TabBar->Buttons)
        if (std::find(Tops.begin(), Tops.end(), B->Bounds.Top) == Tops.end()) Tops.push_back(B->Bounds.Top);
    // A row is the set of buttons with the same top. Its outer limits are found first, then the
    // whole row is shifted as one, and HomeX follows so that it matches the new place.
    for (int Top : Tops) {
        int Left = 1 << 30, Right = -(1 << 30);
        for (auto& B : TabBar->Buttons)
            if (B->Bounds.Top == Top) {
                Left = std::min(Left, B->Bounds.Left);
                Right = std::max(Right, B->Bounds.Right);
            }
        const int Shift = CentreRowShift(TabBar->width(), Left, Right);
        for (auto& B : TabBar->Buttons)
            if (B->Bounds.Top == Top) {
                B->Bounds.Left += Shift;
                B->Bounds.Right += Shift;
                B->HomeX = B->Bounds.Left;
                B->Hint = CommandManager().GetHint(B->Tag, false, true, false);
            }
    }
    TabBar->OnButtonClick = [this](TCommandBarButton& B) { ButtonClick(B); };
    for (auto& B : TabBar->Buttons) B->CheckState = B->Tag == ControlBoardTabBase + CurrentPane() ? 1 : 0;
    TabBar->update();
    // Reaches the existing widgets of all panes, also one that is now on the other board.
    for (int Pane = 0; Pane < ControlBoardPaneCount; ++Pane) {
        QWidget* Object = ControlBoardPaneObject(Pane);
        const TControlBoardPaneClass& Class = ControlBoardPaneClass(Pane);
        if (Object && Class.ApplyColors) Class.ApplyColors(Object);
    }
}

void TControlBoard::ShowPane(int Pane) {
    if (Pane < 0 || Pane >= ControlBoardPaneCount || CBPaneSwitchedOff(Options.View, Pane)) return;
    // Nothing to do when the pane is already up; RefreshPane is the call that renews its contents.
    if (HostPanels[size_t(Pane)]->isVisible() && CurrentPane() == Pane) return;
    // Stored first, because UpdatePaneBar and RefreshPane ask CurrentPane for the pane to work on.
    CBSetCurrentPane(Options.View, BoardIndex, Pane);
    TControlBoardHost& H = ControlBoardHost();
    if (Pane == cbpFindReplace && H.HideFindReplaceWindow) H.HideFindReplaceWindow();
    // Mouse mode 6 is the format picker, which ends when a pane other than the format palette
    // comes up. Command 700 ends it if a group runs that command; otherwise the mode is set to 0
    // directly.
    if (Pane != cbpFormatPalette && H.MouseMode && H.MouseMode() == 6) {
        if (CommandManager().GroupMissingFor(700) && H.SetMouseMode) H.SetMouseMode(0);
        else CommandManager().ExecuteCommand(700);
    }
    UpdatePaneBar();
    for (int I = 0; I < ControlBoardPaneCount; ++I) HostPanels[size_t(I)]->setVisible(I == Pane);
    RefreshPane();
    if (TDoc* Doc = CBActiveDoc()) Doc->EndHoverPreview();
}

void TControlBoard::UpdatePaneBar() {
    const int Pane = CurrentPane();
    // Without commands the row and its line are hidden; Arrange gives the panel the freed height
    // by the same test.
    if (!PaneHasCommands(Pane)) {
        PaneBar->hide();
        Separators[2]->hide();
        return;
    }
    // Laid out as one row for the minimum width, so the row does not depend on how wide the board
    // was dragged.
    PaneBar->LayoutButtons(ControlBoardPaneCommands(Pane), 0, 0, 0, 1, ControlBoardMinWidth());
    PaneBar->resize(std::max(1, width() - 2), std::max(1, PaneBar->LastLayout.Height));
    PaneBar->show();
    Separators[2]->show();
}

// Brings the current pane's widget into this board's host panel, making it if there is none.
void TControlBoard::AttachPane() {
    const int Pane = CurrentPane();
    QWidget* Host = HostPanels[size_t(Pane)];
    QPointer<QWidget>& Object = CBPaneObjects()[size_t(Pane)];
    if (Object) {
        if (Object->parentWidget() != Host) {
            Object->setParent(Host);
            // setParent hides a widget, so it has to be shown again after moving over from the
            // other board.
            Object->show();
        }
    } else {
        const TControlBoardPaneClass& Class = ControlBoardPaneClass(Pane);
        if (!Class.Create) return;   // no pane of this kind yet: the host panel stays empty
        Object = Class.Create(this);
        if (!Object) return;
        // A new pane has no contents yet; it is marked as changed before RefreshPane calls its
        // Refresh routine.
        if (Pane == cbpFormatPalette) PaneChangeMarks().FormatPaletteChanged = true;
        if (Pane == cbpClipLibrary) PaneChangeMarks().ClipLibraryChanged = true;
        Object->setParent(Host);
        RouteUnhandledKeysToHotKeys(Object);
        Object->show();
    }
    Object->setGeometry(0, 0, Host->width(), Host->height());
}

void TControlBoard::RefreshPane() {
    if (height() < 1) return;
    // Cleared while the pane is attached and refreshed, so that a resize in between does not start
    // Arrange; set again at the end.
    SetUp = false;
    for (auto& B : TabBar->Buttons) {
        const uint8_t State = B->Tag == ControlBoardTabBase + CurrentPane() ? 1 : 0;
        // The tabs are the board's own: no command group answers for them.
        if (!B->Enabled) {
            B->Enabled = true;
            B->Invalidate();
        }
        if (B->CheckState != State) {
            B->CheckState = State;
            B->Invalidate();
        }
    }
    // Must come before the refresh, as it may create the widget that Refresh is given. The
    // document passed along can be null.
    AttachPane();
    const int Pane = CurrentPane();
    const TControlBoardPaneClass& Class = ControlBoardPaneClass(Pane);
    if (QWidget* Object = ControlBoardPaneObject(Pane)) {
        if (Class.Refresh) Class.Refresh(Object, CBActiveDoc());
    }
    if (PaneBar->isVisible()) PaneBar->UpdateButtons();
    SetUp = true;
}

void TControlBoard::ButtonClick(TCommandBarButton& Button) {
    if (Button.Owner == HeaderBtns) {
        size_t Found = 0;
        for (size_t I = 0; I < HeaderBtns->Buttons.size(); ++I)
            if (HeaderBtns->Buttons[I].get() == &Button) Found = I;
        if (Found == 0) {
            // The menu opens at the lower left corner of the settings button.
            PopupMenuAt(HeaderBtns->mapToGlobal(QPoint(Button.Bounds.Left, Button.Bounds.Bottom)));
        } else if (Found == 1) {
            HelpManager().ShowHelpTopic(CBHelpTopic);
        } else {
            if (CommandManager().GroupMissingFor(OwnCommand())) RunControlBoardCommand(OwnCommand());
            else CommandManager().ExecuteCommand(OwnCommand());
        }
        return;
    }
    const int Pane = Button.Tag - ControlBoardTabBase;
    if (Pane < 0 || Pane >= ControlBoardPaneCount) return;
    ShowPane(Pane);
    // A click on a tab changes the pane but hands the keyboard back to the document.
    if (ControlBoardHost().FocusDocument) ControlBoardHost().FocusDocument();
}

// With a document open, Delete pressed on the board itself only moves focus to the document and
// counts as handled; nothing is deleted by it.
bool TControlBoard::HandleDeleteKey() {
    if (!CBActiveDoc()) return false;
    if (ControlBoardHost().FocusDocument) ControlBoardHost().FocusDocument();
    return true;
}

namespace {

// While no command group runs the board's commands, the board answers for
// their states itself.
void CBMenuStates(TMenuItem& Item) {
    for (size_t I = 0; I < Item.Count(); ++I) {
        TMenuItem& Child = Item[I];
        const int32_t Id = Child.Tag;
        const TViewOptions& V = Options.View;
        // Items that a command group answers for keep the state UpdatePopupMenu gave them, and
        // items without an id are skipped.
        if (Id != 0 && CommandManager().GroupMissingFor(Id)) {
            if (Id >= 6420 && Id <= 6430) {
                Child.Enabled = true;
                // Checked when the pane is on the first board: 6423 asks about pane 3. The range
                // from 6450 asks the same of the second board.
                Child.Checked = CBBoardOfPane(V, Id - 6420) == 0;
            } else if (Id >= 6450 && Id <= 6460) {
                Child.Enabled = true;
                Child.Checked = CBBoardOfPane(V, Id - 6450) == 1;
            } else if (Id >= 6505 && Id <= 6507) {
                Child.Enabled = V.ControlBoard != 0;
                // 6505 to 6507 stand for alignments 0 to 2, of which 2 uses both boards.
                Child.Checked = V.CBAlign == Id - 6505;
            } else if (Id == 6510) {
                Child.Enabled = true;
                Child.Checked = (V.Flags & 0x200) != 0;
            }
        }
        CBMenuStates(Child);
    }
}

} // namespace

void TControlBoard::PopupMenuAt(const QPoint& ScreenPoint) {
    UpdatePopupMenu(CommandManager(), *Menu);
    // Runs after the general update, so that for ids without a group the board's answer is the one
    // shown.
    CBMenuStates(*Menu);
    auto* Popup = new QMenu(this);
    FillQtMenu(*Popup, *Menu);
    // popup returns at once, so the menu lives on the heap and deletes itself when closed.
    Popup->setAttribute(Qt::WA_DeleteOnClose);
    Popup->popup(ScreenPoint);
}

void TControlBoard::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // Skipped while CBPlaceBoards or RefreshPane has SetUp cleared, and when the application is
    // ending.
    if (SetUp && !ApplicationTerminated()) Arrange();
}

void TControlBoard::PaintHighlight(QPainter& Painter) { PaintPersonalizeHighlight(Painter, rect(), pfControlBoard); }

void TControlBoard::paintEvent(QPaintEvent* Event) {
    QWidget::paintEvent(Event);
    QPainter Painter(this);
    PaintHighlight(Painter);
}

void TControlBoard::contextMenuEvent(QContextMenuEvent* Event) { PopupMenuAt(Event->globalPos()); }

void TControlBoard::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Delete && HandleDeleteKey()) return;
    QWidget::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------

namespace {

// The boards placed at the sides of the document area, which leaves them room.
void CBPlaceBoards() {
    TControlBoardHost& H = ControlBoardHost();
    QWidget* Area = H.Area ? H.Area() : nullptr;
    if (!Area) return;
    int Left = 0, Right = 0;
    const int Height = Area->height();
    for (int Index = 0; Index < 2; ++Index) {
        TControlBoard* Board = CBBoards()[size_t(Index)];
        // Asks about visibility relative to the area, so boards are also placed while the main
        // window is not yet on screen.
        if (!Board || !Board->isVisibleTo(Area)) continue;
        const int W = Board->TargetWidth();
        const bool AtLeft = Board->AtLeft();
        // In an area 1000 wide, a right board of 240 starts at 760 and leaves the document a right
        // margin of 240.
        const QRect Wanted(AtLeft ? 0 : Area->width() - W, 0, W, Height);
        if (AtLeft) Left = W;
        else Right = W;
        if (Board->geometry() != Wanted) {
            // Keeps setGeometry from running Arrange through resizeEvent, so the one call below
            // does the layout.
            Board->SetUp = false;
            Board->setGeometry(Wanted);
            Board->SetUp = true;
            Board->Arrange();
        }
    }
    if (H.SetMargins) H.SetMargins(Left, Right);
}

class TCBAreaWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        // The boards follow the area's size; the event is passed on for the area to handle as
        // well.
        if (Event->type() == QEvent::Resize) CBPlaceBoards();
        return false;
    }
};

TControlBoard* CBMakeBoard(int Index, QWidget* Area) {
    QPointer<TControlBoard>& Board = CBBoards()[size_t(Index)];
    // Also true after the old board was deleted, so a new one is made then.
    if (!Board) {
        Board = new TControlBoard(Area, Index);
        Board->resize(Board->TargetWidth(), std::max(1, Area->height()));
        // Both boards share the area, so the property makes sure that it gets one watcher only; a
        // second would place the boards twice at each resize.
        if (!Area->property("qvBoardWatcher").toBool()) {
            Area->installEventFilter(new TCBAreaWatcher(Area));
            Area->setProperty("qvBoardWatcher", true);
        }
    }
    return Board;
}

void CBHideBoards() {
    bool WasShown = false;
    for (auto& Board : CBBoards())
        if (Board && Board->isVisible()) {
            WasShown = true;
            Board->hide();
            // A control on the board that still holds the mouse would go on getting its input
            // after being hidden.
            if (QWidget* Grabber = QWidget::mouseGrabber(); Grabber && Board->isAncestorOf(Grabber))
                Grabber->releaseMouse();
        }
    // The headings pane is told to forget only when a board really was visible, not on each
    // repeated call.
    if (WasShown) {
        QWidget* Map = ControlBoardPaneObject(cbpHeadings);
        if (Map && ControlBoardPaneClass(cbpHeadings).Forget) ControlBoardPaneClass(cbpHeadings).Forget(Map);
    }
    if (ControlBoardHost().SetMargins) ControlBoardHost().SetMargins(0, 0);
}

} // namespace

// The central update, called after changes to options or state. It may be called at any time:
// without an area it does nothing, and missing callbacks count as false.
void RefreshControlBoards() {
    TControlBoardHost& H = ControlBoardHost();
    QWidget* Area = H.Area ? H.Area() : nullptr;
    if (!Area) return;
    TControlBoardInput In;
    In.Customizing = H.Customizing && H.Customizing();
    In.ControlBoardOn = Options.View.ControlBoard != 0;
    In.HasActiveDocument = CBActiveDoc() != nullptr;
    In.PrintPreview = H.PrintPreview && H.PrintPreview();
    In.FullScreen = H.FullScreen && H.FullScreen();
    In.FsGui = uint32_t(Options.View.FS_GUI);
    if (!ControlBoardShown(In)) {
        CBHideBoards();
        return;
    }
    // Has to come before the boards are made, as their width and panes are read from these
    // options.
    NormalizeControlBoardSettings(Options.View);
    TControlBoard* Board0 = CBMakeBoard(0, Area);
    // Shown before the placement, which passes over hidden boards.
    Board0->show();
    TControlBoard* Board1 = nullptr;
    if (Options.View.CBAlign == 2) {
        Board1 = CBMakeBoard(1, Area);
        Board1->show();
    } else if (CBBoards()[1]) {
        // Kept for a later return to two boards, not deleted.
        CBBoards()[1]->hide();
    }
    CBPlaceBoards();
    for (TControlBoard* Board : {Board0, Board1})
        if (Board) {
            // A board that already had the wanted geometry was not arranged by the placement and
            // gets its first layout here.
            if (!Board->SetUp) {
                Board->SetUp = true;
                Board->Arrange();
            }
            Board->RefreshPane();
        }
}

void RelayoutControlBoards() {
    CBPlaceBoards();
    for (const auto& Board : CBBoards())
        if (Board && Board->isVisible() && Board->SetUp) Board->Arrange();
    // Arrange may have stored a different width, so the boards and margins are brought into line
    // once more.
    CBPlaceBoards();
}

void RunControlBoardCommand(int32_t Id) {
    // Changes the options and returns what is left to do on screen, with one entry per board for
    // Arrange, Show and Repaint.
    const TBoardActions A = ApplyControlBoardCommand(Options.View, Id);
    TControlBoardHost& H = ControlBoardHost();
    if (A.EndFormatPicker && H.MouseMode && H.MouseMode() == 6 && H.SetMouseMode) H.SetMouseMode(0);
    if (A.FocusDocument && H.FocusDocument) H.FocusDocument();
    RefreshControlBoards();
    for (int Index = 0; Index < 2; ++Index) {
        // Looked up after the refresh, which may have made or hidden a board.
        TControlBoard* Board = CBBoards()[size_t(Index)];
        if (!Board || !Board->isVisible()) continue;
        if (A.Arrange[size_t(Index)]) Board->Arrange();
        // A negative number means that this board keeps its pane.
        if (A.Show[size_t(Index)] >= 0) Board->ShowPane(A.Show[size_t(Index)]);
        if (A.Repaint[size_t(Index)]) Board->HostPanels[size_t(Board->CurrentPane())]->update();
    }
    CBPlaceBoards();
}

// Fills the table of pane classes. It has to run before a pane is first shown, since AttachPane
// leaves the host panel empty for a class without Create.
void RegisterControlBoardPanes() {
    RegisterHeadingsPane();
    TControlBoardPaneClass& Selection = ControlBoardPaneClass(cbpSelection);
    Selection.Create = [](QWidget* Owner) -> QWidget* {
        auto* Panel = new TSelPanel(Owner);
        SetSelPanel(Panel);
        return Panel;
    };
    Selection.Refresh = [](QWidget*, TDoc* Doc) { RefreshSelectionPane(Doc); };
    // The list panes refresh through their views (made by the pane classes
    // when they arrive); until then their host panels stay empty.
    auto ListRefresh = [](int Pane, void (*Routine)(TDoc*, TListPaneView&)) {
        // Pane and Routine are captured by value, because the stored function outlives this call.
        // Without a view the refresh does nothing.
        ControlBoardPaneClass(Pane).Refresh = [Pane, Routine](QWidget*, TDoc* Doc) {
            if (TListPaneView* View = ListPaneView(Pane)) Routine(Doc, *View);
        };
    };
    ListRefresh(cbpBookmarks, &RefreshBookmarksPane);
    ListRefresh(cbpIndex, &RefreshIndexPane);
    ListRefresh(cbpSections, &RefreshSectionsPane);
    ListRefresh(cbpStyles, &RefreshStylesPane);
    ListRefresh(cbpLists, &RefreshListsPane);
    ControlBoardPaneClass(cbpFormatPalette).Refresh = [](QWidget*, TDoc*) { RefreshFormatPalettePane(); };
    ControlBoardPaneClass(cbpClipLibrary).Refresh = [](QWidget*, TDoc*) { RefreshClipLibraryPane(); };
    // These calls come after the Refresh routines above, so a pane that sets its own Refresh
    // replaces the one given here.
    RegisterFormatPalettePane();
    RegisterStylesPane();
    RegisterListsPane();
    RegisterBookmarksPane();
    RegisterSectionsPane();
    RegisterClipLibraryPane();
    RegisterRevealPane();
    RegisterFindPane();
}

// Drops the pointers without deleting the boards, which their parent widget owns. The next
// RefreshControlBoards that shows boards makes new ones.
void ForgetControlBoards() {
    for (auto& Board : CBBoards()) Board.clear();
}

} // namespace qv
