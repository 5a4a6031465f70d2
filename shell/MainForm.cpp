// The main window: an MDI frame with the main menu, the frame timers, the key
// path to the hot-key manager and the close processing.
#include "shell/MainForm.h"
#include "shell/GoToFrm.h"

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/MenuBar.h"
#include "commands/Menus.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "files/SaveCommands.h"
#include "foundation/BaseForm.h"
#include "foundation/Constants.h"
#include "foundation/DialogSupport.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "layout/DocForm.h"
#include "layout/DocFormFrame.h"
#include "layout/DocFormMouse.h"
#include "panels/ControlBoard.h"
#include "panels/InsertSymbolForm.h"
#include "panels/InsertSymbolWindow.h"
#include "platform/Application.h"
#include "proofing/FindForm.h"
#include "proofing/FindOperations.h"
#include "proofing/OverusedWordsForm.h"
#include "platform/IdleHook.h"
#include "platform/Keys.h"
#include "platform/Locale.h"
#include "shell/DocDisp.h"
#include "shell/DocumentMenus.h"
#include "shell/Emergency.h"
#include "shell/FloatingToolbarForm.h"
#include "shell/LinkFollowing.h"
#include "shell/StatusBar.h"
#include "shell/IdleWork.h"
#include "shell/ViewExtrasIdle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QSessionManager>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace qv {

const std::array<const char*, MainFormMenuSlotCount> MainFormMenuNames = {
    "MAIN",     "TBAR",    "RULER",   "VRULER",      "DOCMAP",  "HYPERBOX", "HSCRLBAR",
    "VSCRLBAR", "DOCBAR",  "STATBAR", "STATBAR_SPLCHCK", "STATBAR_WRITINGDATA",
    "CLIPBRD",  "TXTFMT",  "PIC",     "HR",          "FIELD",   "HLINK",    "TOC",
    "FOOTNOTE", "ENDNOTE", "FOOTENDNOTE", "BLIST",   "NLIST",   "TABLE",    "INDEX",
    "HEADING",  "DROPCAP"};

namespace {

TMainForm* TheMainForm = nullptr;
std::unique_ptr<TMainForm> OwnedMainForm;

QString FrameText(const std::string& Text) { return QString::fromStdU16String(Cp1252ToWide(Text)); }

// The question a modified document's window asks before it closes (none while
// a command runs, none for changes not worth it).
bool BuiltInDocCloseQuery(TDoc& Doc) {
    TCloseQueryContext Context;
    Context.Busy = DocFormHooks().CommandRunning && DocFormHooks().CommandRunning();
    Context.Ask = [&Doc](const std::string& Question) {
        if (DocDispatcher()) DocDispatcher()->ActivateDoc(Doc);
        return int32_t(ShowOptionalMessageBox(Question, mkConfirmation, 6));
    };
    Context.Save = [&Doc] { return DocSave(Doc) == srSaved; };
    return DocFormCloseQuery(Doc, Context);
}

} // namespace

TMainFormHooks& MainFormHooks() {
    static TMainFormHooks Hooks;
    return Hooks;
}

// ---------------------------------------------------------------------------
// The toolkit window

// The document area leaves room at its sides for the side panel's boards,
// which are its children outside the area's viewport.
class TDocumentArea : public QMdiArea {
public:
    using QMdiArea::QMdiArea;
    void SetSideMargins(int Left, int Right) {
        if (viewportMargins() != QMargins(Left, 0, Right, 0)) setViewportMargins(Left, 0, Right, 0);
    }
};

class TMainFrameWindow : public QMainWindow {
public:
    explicit TMainFrameWindow(TMainForm& Form) : FForm(Form) {
        setMinimumSize(MainFormMinimumSize, MainFormMinimumSize);
        Area = new TDocumentArea(this);
        Area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setCentralWidget(Area);
        QObject::connect(Area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* Window) {
            // The frame losing the activation deactivates every child for a
            // while: the active document stays until no child is left.
            if (!Window && Area->currentSubWindow()) return;
            auto It = Window ? Children.find(Window) : Children.end();
            TDoc* Now = It != Children.end() ? It->second : nullptr;
            TDoc* Before = nullptr;
            for (auto& Child : Children)
                if (Child.second == LastActivated) Before = LastActivated;
            // A removed document's window may live until the event loop deletes
            // it: such a document is gone already.
            auto Open = [](TDoc* Doc) { return Doc && DocDispatcher() && DocDispatcher()->Contains(Doc) ? Doc : nullptr; };
            Now = Open(Now);
            Before = Open(Before);
            LastActivated = Now;
            if (Window && MaximizeNextActivated && It != Children.end()) {
                MaximizeNextActivated = false;
                if (!Window->isMaximized() && !Window->isMinimized()) Window->showMaximized();
            }
            TDocForm::MDIActivationChanged(Before, Now);
            RequestUIUpdate();
        });
        // The 1 ms auto-scroll timer runs only while a unit has given it a step:
        // ticking a thousand times a second for nothing keeps an idle program busy.
        for (const TFrameTimerSpec& Spec : FrameTimerSpecs())
            if (Spec.Id != tmAutoScroll || IdleWork().HasTimerStep(tmAutoScroll)) StartTimer(Spec.Id, Spec.Interval);
        IdleWork().StartTimer = [this](int32_t Id, uint32_t Interval) { StartTimer(Id, Interval); };
        IdleWork().KillTimer = [this](int32_t Id) { KillTimer(Id); };
        qApp->installEventFilter(this);
        // The session ends: every modified document still asks its question
        // (or the logout is cancelled); nothing is dropped unasked.
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& Manager) {
            if (!FForm.CloseAllDocuments() || !FForm.FormCloseQuery()) {
                Manager.cancel();
                return;
            }
            OptionsHolder().SaveOptions();
        });
    }
    ~TMainFrameWindow() override {
        // The children go after this part of the window: their activation
        // changes no longer reach it.
        Area->disconnect(this);
        // A document window still in the area goes with it below, after this
        // part's lists: its end must not reach them.
        for (const auto& Child : Children)
            if (QWidget* Doc = Child.first->widget()) QObject::disconnect(Doc, &QObject::destroyed, this, nullptr);
        if (qApp) qApp->removeEventFilter(this);
        IdleWork().StartTimer = nullptr;
        IdleWork().KillTimer = nullptr;
    }

    // A timer is made once and then only stopped and started: the spelling
    // timer restarts after every slice, and a new object each time would leave
    // a deferred deletion behind every ten milliseconds.
    void StartTimer(int32_t Id, uint32_t Interval) {
        QTimer*& Timer = Timers[Id];
        if (!Timer) {
            Timer = new QTimer(this);
            QObject::connect(Timer, &QTimer::timeout, this, [Id] {
                if (!EmergencyHandling()) IdleWork().WMTimer(Id);
            });
        }
        Timer->start(int(std::min<uint32_t>(Interval, uint32_t(INT32_MAX))));
    }
    void KillTimer(int32_t Id) {
        auto It = Timers.find(Id);
        if (It != Timers.end()) It->second->stop();
    }

    TDocumentArea* Area = nullptr;
    std::map<QMdiSubWindow*, TDoc*> Children;
    TDoc* LastActivated = nullptr;   // compared only, never followed: it may be gone
    std::map<QMdiSubWindow*, QRect> NormalRects;
    // Windows placed while the area had no size of its own yet (before the
    // frame first showed): they are placed again once it has one.
    std::set<QMdiSubWindow*> PlaceWhenShown;

    // The normal rectangle of a new document window, as a cascade step of the
    // windows already there: one title bar lower and further right for each,
    // starting again at the top-left corner after a third of the room, and
    // ending where the steps end, so that it lies inside the room whole.
    QRect NewWindowRect(QMdiSubWindow* Sub) const {
        const QSize Room = Area->viewport()->size();
        int Others = 0;
        for (const auto& Child : Children)
            if (Child.first != Sub && !Child.first->isMinimized()) ++Others;
        const int Step = std::max(8, Sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Sub));
        const int Steps = std::max(0, Room.height() / (3 * Step));
        const int Offset = Step * (Others % (Steps + 1));
        return QRect(Offset, Offset, std::max(1, Room.width() - Steps * Step), std::max(1, Room.height() - Steps * Step));
    }
    // Sets a new window's normal place before it shows: left to the toolkit, a
    // window lands wherever the area has room (off its right edge when the
    // others fill it) and takes the size of its empty content, the size it
    // also returns to when it was shown maximised.
    void PlaceNewWindow(QMdiSubWindow* Sub) {
        const QRect R = NewWindowRect(Sub);
        Sub->setGeometry(R);
        NormalRects[Sub] = R;
        if (!Area->isVisible()) PlaceWhenShown.insert(Sub);
    }
    // The documents are shown maximised as long as the user keeps them so: the
    // window that becomes active when a maximised one closes is maximised too,
    // not dropped back to its normal size in the middle of the area. The current
    // window, not the active one: while another window has the focus (a dialog
    // that closes documents) the area has no active window.
    bool MaximizeNextActivated = false;
    void ForgetDocWindow(QMdiSubWindow* Sub) {
        if (Sub->isMaximized() && Area->currentSubWindow() == Sub) MaximizeNextActivated = true;
        Children.erase(Sub);
        NormalRects.erase(Sub);
        PlaceWhenShown.erase(Sub);
        RestoreToKept.erase(Sub);
        Sub->deleteLater();
    }
    // Windows maximised before the area had its size: the toolkit would give
    // them back the rectangle they had then; they take their kept one instead.
    std::set<QMdiSubWindow*> RestoreToKept;
    // Windows placed before the area had its size take their places again; the
    // maximised ones keep theirs for the time they return to normal.
    void PlaceWaitingWindows() {
        std::vector<QMdiSubWindow*> Waiting(PlaceWhenShown.begin(), PlaceWhenShown.end());
        PlaceWhenShown.clear();
        for (QMdiSubWindow* Sub : Waiting) {
            if (!Children.count(Sub) || Sub->isMinimized()) continue;
            const QRect R = NewWindowRect(Sub);
            if (Sub->isMaximized()) {
                NormalRects[Sub] = R;
                RestoreToKept.insert(Sub);
            } else {
                Sub->setGeometry(R);
            }
        }
    }
    // A window that the program itself gives a place: the kept rectangle no
    // longer applies.
    void PlacedByProgram(QMdiSubWindow* Sub) { RestoreToKept.erase(Sub); }
    std::map<int32_t, QTimer*> Timers;

protected:
    // Files dropped on the frame open as documents.
    void dragEnterEvent(QDragEnterEvent* Event) override {
        if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* Event) override {
        const std::vector<std::string> Files = DroppedFileNames(*Event->mimeData());
        if (Files.empty()) return;
        Event->acceptProposedAction();
        FForm.DropFiles(Files);
    }

    // Keys reach the hot-key manager before the focused control, as the frame's
    // own key notifications did; but a control that edits text (the boxes of the
    // panes and bars) keeps the keys it uses for editing, so that Backspace, End or
    // Ctrl+A typed into it never act on the document.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (!PlaceWhenShown.empty() && ((Watched == Area && Event->type() == QEvent::Show) ||
                                        (Watched == Area->viewport() && Event->type() == QEvent::Resize && Area->isVisible()))) {
            // The room has its size now.
            PlaceWaitingWindows();
            return false;
        }
        if (Event->type() == QEvent::Move || Event->type() == QEvent::Resize) {
            // A document window's rectangle in the normal state, kept for the
            // times it is maximised or minimised.
            auto* Sub = qobject_cast<QMdiSubWindow*>(Watched);
            if (Sub && Children.count(Sub) && !Sub->isMaximized() && !Sub->isMinimized()) NormalRects[Sub] = Sub->geometry();
            return false;
        }
        if (Event->type() == QEvent::WindowStateChange && !RestoreToKept.empty()) {
            // Back from maximised: the kept rectangle, once the toolkit has put
            // back its own (the events of that restore would overwrite it).
            auto* Sub = qobject_cast<QMdiSubWindow*>(Watched);
            const auto* Change = static_cast<QWindowStateChangeEvent*>(Event);
            if (Sub && RestoreToKept.count(Sub) && (Change->oldState() & Qt::WindowMaximized) && !Sub->isMaximized() &&
                NormalRects.count(Sub)) {
                RestoreToKept.erase(Sub);
                const QRect R = NormalRects[Sub];
                QPointer<QMdiSubWindow> Guard(Sub);
                QTimer::singleShot(0, this, [this, Guard, R] {
                    if (!Guard || !Children.count(Guard) || Guard->isMaximized() || Guard->isMinimized()) return;
                    Guard->setGeometry(R);
                    NormalRects[Guard] = R;
                });
            }
            return false;
        }
        if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease) return false;
        auto* Widget = qobject_cast<QWidget*>(Watched);
        if (!Widget || Widget->window() != this) return false;
        // A document window runs its own keys first (Tab between table cells, Enter
        // on a row end, list levels, selected shapes) and the hot keys after them.
        if (qobject_cast<TDocForm*>(Widget)) return false;
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Event->type() == QEvent::KeyPress && ControlTakesKey(Widget, *Key)) return false;
        const uint8_t Shift = ShiftByteOfQtModifiers(uint32_t(Key->modifiers()));
        const uint8_t Virtual = VirtualKeyOfQtKey(Key->key(), (Key->modifiers() & Qt::KeypadModifier) != 0,
                                                  Key->nativeScanCode());
        if (Virtual == 0) return false;
        TKeyMessage Message;
        Message.Key = Virtual;
        Message.ShiftState = Shift;
        const bool Alt = (Key->modifiers() & Qt::AltModifier) != 0;
        if (Event->type() == QEvent::KeyRelease) {
            if (Alt || Key->key() == Qt::Key_Alt) HotKeyManager().WMSysKeyUp(Message);
            return Message.Result != 0;
        }
        if (Alt) {
            HotKeyManager().WMSysKeyDown(Message);
            if (Message.Result == 0 && !Key->text().isEmpty()) {
                TKeyMessage Char;
                Char.Key = Key->text().at(0).unicode();
                Char.ShiftState = Shift;
                HotKeyManager().WMSysChar(Char);
                return Char.Result != 0;
            }
        } else {
            HotKeyManager().CNKeyDown(Message);
        }
        return Message.Result != 0;
    }

    // Whether the control asks for the key before shortcuts, as text boxes do for
    // their editing keys (the toolkit's shortcut-override question).
    static bool ControlTakesKey(QWidget* Widget, const QKeyEvent& Key) {
        QKeyEvent Override(QEvent::ShortcutOverride, Key.key(), Key.modifiers(), Key.nativeScanCode(),
                           Key.nativeVirtualKey(), Key.nativeModifiers(), Key.text(), Key.isAutoRepeat(), ushort(Key.count()));
        Override.ignore();
        QCoreApplication::sendEvent(Widget, &Override);
        return Override.isAccepted();
    }

    void closeEvent(QCloseEvent* Event) override {
        // The document windows first, then the frame's own close query.
        if (!FForm.CloseAllDocuments() || !FForm.FormCloseQuery()) {
            Event->ignore();
            return;
        }
        Event->accept();
        TerminateApplication();
    }

private:
    TMainForm& FForm;
};

// ---------------------------------------------------------------------------

TMainForm* MainForm() { return TheMainForm; }

namespace {

// The side panel's boards live at the sides of the document area.
void InstallControlBoardHost() {
    RegisterControlBoardPanes();
    TControlBoardHost& H = ControlBoardHost();
    H.Area = []() -> QWidget* { return TheMainForm ? static_cast<TMainFrameWindow*>(TheMainForm->Widget())->Area : nullptr; };
    H.SetMargins = [](int Left, int Right) {
        if (TheMainForm) static_cast<TMainFrameWindow*>(TheMainForm->Widget())->Area->SetSideMargins(Left, Right);
    };
    H.FocusDocument = [] {
        if (!TheMainForm) return;
        if (QMdiSubWindow* Window = static_cast<TMainFrameWindow*>(TheMainForm->Widget())->Area->activeSubWindow())
            if (QWidget* W = Window->widget()) W->setFocus();
    };
    H.PrintPreview = [] { return ActiveDoc() && ActiveDoc()->PrintPreview; };
    H.Customizing = [] { return MainFormHooks().ToolbarsBeingCustomized && MainFormHooks().ToolbarsBeingCustomized(); };
    H.FullScreen = [] { return TheMainForm && TheMainForm->FullScreen; };
    H.MouseMode = [] { return TheMainForm ? TheMainForm->MouseMode : uint8_t(0); };
    H.SetMouseMode = [](uint8_t Mode) {
        if (TheMainForm) TheMainForm->MouseMode = Mode;
    };
    // The Find pane takes over from the Find and Replace window.
    H.HideFindReplaceWindow = [] {
        if (const auto& Show = FindReplaceOps().Host.ShowWindow) Show(false);
    };
}

} // namespace

void CreateMainForm() {
    if (OwnedMainForm) return;
    OwnedMainForm = std::make_unique<TMainForm>();
    TheMainForm = OwnedMainForm.get();
    // From now on a document that is not headless gets its window when it is made.
    InstallDocFormFactory();
    InstallViewExtrasIdleSteps(IdleWork());
    InstallControlBoardHost();
    // A value typed into a bar's box (style, font, size, zoom) or a colour picked
    // hands the keys back to the document.
    ToolbarManagerHooks().FocusDocument = [] {
        if (ControlBoardHost().FocusDocument) ControlBoardHost().FocusDocument();
    };
    FormServices().PlaceFormAtBottom = [](QWidget* Form, uint8_t Heights) {
        if (TheMainForm && Form) TheMainForm->PlaceFormAtBottom(Form, Heights);
    };
}

void FreeMainForm() {
    FormServices().PlaceFormAtBottom = nullptr;
    ToolbarManagerHooks().FocusDocument = nullptr;
    // Documents made after this have no frame to live in: no windows either.
    SetDocWindowFactory(TDocWindowFactory{});
    TheMainForm = nullptr;
    OwnedMainForm.reset();
}

TMainForm::TMainForm() {
    FWindow = new TMainFrameWindow(*this);
    FWindow->setWindowTitle(FrameText(ApplicationTitle()));
    FWindow->resize(900, 700);
    InstallIdleHook([] {
        if (!EmergencyHandling()) IdleWork().AppIdle();
    });
    IdleWork().RefreshUIBody = [this] { RunInterfaceRefresh(*this, ActiveDoc()); };
    IdleWork().ExceptionHandler = [](const std::exception& Error) { HandleApplicationException(Error); };
    IdleWork().Conditions.EmergencyHandling = [] { return EmergencyHandling(); };
    IdleWork().Conditions.Terminating = [] { return ApplicationTerminated() || !MainForm(); };
    SetApplicationExceptionHook([](const std::exception& Error) { HandleApplicationException(Error); });

    TEmergencyHooks& E = EmergencyHooks();
    E.SaveWindowStateAndMinimize = [this] {
        const int State = WindowState();
        SetWindowState(fwsMinimized);
        return State;
    };
    E.RestoreWindowState = [this](int State) { SetWindowState(State); };
    E.ResetTemporaryStatus = [this] { ResetStatusNesting(); };
}

TMainForm::~TMainForm() {
    if (TheMainForm == this) TheMainForm = nullptr;
    ControlBoardHost() = TControlBoardHost{};
    ForgetControlBoards();
    RemoveIdleHook();
    IdleWork().RefreshUIBody = nullptr;
    IdleWork().ExceptionHandler = nullptr;
    IdleWork().Conditions = TIdleConditions{};
    FreeFloatingToolbars();
    PreviewProviders().clear();
    SetApplicationExceptionHook(nullptr);
    EmergencyHooks() = TEmergencyHooks{};
    // The toolkit menus hold pointers into the model: the window goes first.
    delete FWindow;
    FWindow = nullptr;
}

QMainWindow* TMainForm::Widget() const { return FWindow; }

// ---- Menus ---------------------------------------------------------------

void TMainForm::LoadMenus() {
    auto Main = std::make_unique<TMenu>(false);
    LoadMenuResource(*Main, "MAIN");
    BindMenu(CommandManager(), *Main);
    FMenus[msMain] = std::move(Main);
    FWindow->setMenuBar(BuildQtMenuBar(CommandManager(), *FMenus[msMain], FWindow));
    GetPopupMenu(msToolbar, "TBAR");
    GetPopupMenu(msDocBar, "DOCBAR");
    GetPopupMenu(msStatusBar, "STATBAR");
}

TMenu* TMainForm::GetPopupMenu(int32_t Slot, const char* Name) {
    if (Slot < 0 || Slot >= MainFormMenuSlotCount) return nullptr;
    std::unique_ptr<TMenu>& Menu = FMenus[size_t(Slot)];
    if (!Menu) {
        Menu = std::make_unique<TMenu>(true);
        LoadMenuResource(*Menu, Name);
        Menu->OnPopup = [](TMenu& M) { UpdatePopupMenu(CommandManager(), M); };
        BindMenu(CommandManager(), *Menu);
    }
    return Menu.get();
}

void TMainForm::BindMenus() {
    for (auto& Menu : FMenus)
        if (Menu) BindMenu(CommandManager(), *Menu);
}

void TMainForm::UpdateMainMenu() {
    // The toolkit menus are rebuilt from the model each time they open; the
    // top-level accelerators are made unique by the popup refresh. The lists of
    // recent documents, windows and favorites are rebuilt when stale.
    if (MainFormHooks().RebuildMenuLists) MainFormHooks().RebuildMenuLists();
}

void TMainForm::RefreshCommandBars() {
    if (MainFormHooks().RefreshCommandBars) MainFormHooks().RefreshCommandBars();
}

void TMainForm::PlaceBand() {
    if (MainFormHooks().PlaceBand) MainFormHooks().PlaceBand();
}

// ---- Window --------------------------------------------------------------

namespace {

// A window not shown yet is placed with a guessed frame; the window manager
// frames it only once it is shown, often unlike the main window (a maximised
// main window has no side or bottom borders, a tool window has them), so its
// bottom could stand below the main window's and off the screen. Once the real
// frame is known, the window is set once more on the same line, centred again.
class TBottomPlacementFix : public QObject {
public:
    TBottomPlacementFix(QWidget* Form, const QRect& Main, int32_t Bottom)
        : QObject(Form), FForm(Form), FMain(Main), FBottom(Bottom) {
        setObjectName(QStringLiteral("BottomPlacementFix"));
        Form->installEventFilter(this);
    }
    void Aim(const QRect& Main, int32_t Bottom) {
        FMain = Main;
        FBottom = Bottom;
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FForm) return false;
        const QEvent::Type T = Event->type();
        if (T == QEvent::Show && !FShown.isValid()) FShown.start();
        if (T != QEvent::Move && T != QEvent::Show && T != QEvent::Resize) return false;
        if (FShown.isValid() && FShown.elapsed() > 3000) {
            // Framed by nothing (or the user has taken it since): leave it be.
            Done();
            return false;
        }
        const QRect Frame = FForm->frameGeometry();
        if (!FForm->isVisible() || Frame == FForm->geometry()) return false;
        const QPoint At(FMain.left() + (FMain.width() - Frame.width()) / 2, FBottom - Frame.height());
        Done();
        if (Frame.topLeft() != At) FForm->move(At);
        return false;
    }

private:
    void Done() {
        setObjectName(QString());
        FForm->removeEventFilter(this);
        deleteLater();
    }
    QWidget* FForm;
    QRect FMain;
    int32_t FBottom;
    QElapsedTimer FShown;
};

} // namespace

void TMainForm::PlaceFormAtBottom(QWidget* Form, uint8_t StatusBarHeights) {
    const QRect Frame = FWindow->frameGeometry();
    int32_t BarHeight = 0;
    if (TStatusBar* Bar = MainStatusBar()) BarHeight = Bar->isVisible() ? Bar->height() : Bar->sizeHint().height();
    if (BarHeight <= 0) BarHeight = QStatusBar().sizeHint().height();
    QSize Size = Form->frameGeometry().size();
    // A window not shown yet has no frame: the window manager will give it one like
    // the main window's, which would otherwise push its bottom off the screen.
    if (!Form->isVisible() && Form->frameGeometry() == Form->geometry()) {
        const QRect Outer = FWindow->frameGeometry(), Inner = FWindow->geometry();
        Size += QSize(Outer.width() - Inner.width(), Outer.height() - Inner.height());
    }
    const int32_t Left = Frame.left() + (Frame.width() - Size.width()) / 2;
    const int32_t Bottom = Frame.top() + Frame.height() - int32_t(StatusBarHeights) * BarHeight;
    Form->move(Left, Bottom - Size.height());
    if (!Form->isVisible()) {
        auto* Fix = Form->findChild<TBottomPlacementFix*>(QStringLiteral("BottomPlacementFix"), Qt::FindDirectChildrenOnly);
        if (Fix) Fix->Aim(Frame, Bottom);
        else new TBottomPlacementFix(Form, Frame, Bottom);
    }
}

void TMainForm::Show() {
    // Dropped files are taken when the editing options allow it.
    FWindow->setAcceptDrops((Options.Edit.Flags & 1) != 0);
    FWindow->show();
    // A document maximised while the frame was hidden (the one every start makes)
    // lent its caption to nothing: the frame names it only once the caption is
    // set with the frame shown, as it is after switching documents.
    if (QMdiSubWindow* Sub = FWindow->Area->currentSubWindow(); Sub && Sub->isMaximized()) {
        const QString Caption = Sub->windowTitle();
        Sub->setWindowTitle(QString());
        Sub->setWindowTitle(Caption);
    }
}

int TMainForm::WindowState() const {
    const Qt::WindowStates S = FWindow->windowState();
    if (S & Qt::WindowMinimized) return fwsMinimized;
    if (S & Qt::WindowMaximized) return fwsMaximized;
    return fwsNormal;
}

void TMainForm::SetWindowState(int State) {
    switch (State) {
        case fwsMinimized: FWindow->setWindowState(FWindow->windowState() | Qt::WindowMinimized); break;
        case fwsMaximized: FWindow->setWindowState(Qt::WindowMaximized); break;
        default: FWindow->setWindowState(Qt::WindowNoState); break;
    }
}

bool TMainForm::AcceptsInput() const {
    // A modal dialog disables the frame for its duration.
    return FWindow->isEnabled() && QApplication::activeModalWidget() == nullptr;
}

void TMainForm::BringToFront(const std::string& ActivationToken) {
    if (!FWindow->isVisible()) return;
    // The token of the copy that handed over lets the desktop give this
    // window the focus it would otherwise refuse to a background process.
    if (!ActivationToken.empty()) qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(ActivationToken));
    FWindow->raise();
    FWindow->activateWindow();
    if (QWindow* Handle = FWindow->windowHandle()) Handle->requestActivate();
    if (!ActivationToken.empty()) qunsetenv("XDG_ACTIVATION_TOKEN");
}

void TMainForm::ApplyPlacement(const TMainWindowPlacement& Placement) {
    // First the normal rectangle, inside the work area however the screen changed,
    // then the state.
    const int32_t Width = std::clamp(Placement.Cx, std::min(370, ScreenWidth), ScreenWidth);
    const int32_t Height = std::clamp(Placement.Cy, std::min(370, ScreenHeight), ScreenHeight);
    const int32_t X = std::clamp(Placement.X, ScreenLeft, ScreenLeft + ScreenWidth - Width);
    const int32_t Y = std::clamp(Placement.Y, ScreenTop, ScreenTop + ScreenHeight - Height);
    FWindow->setWindowState(Qt::WindowNoState);
    FWindow->setGeometry(X, Y, Width, Height);
    SetWindowState(Placement.State == 2 ? fwsMaximized : fwsNormal);
}

void TMainForm::OptionsChanged() {
    FWindow->setAcceptDrops((Options.Edit.Flags & 1) != 0);
    RelayoutAllPending = true;   // the dispatcher lays every document out again when idle
    RequestUIUpdate();
}

TMainWindowPlacement TMainForm::CurrentPlacement() const {
    TMainWindowPlacement P;
    const QRect Normal = FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)
                             ? FWindow->normalGeometry()
                             : FWindow->geometry();
    if (Normal.isValid()) {
        P.X = Normal.x();
        P.Y = Normal.y();
        P.Cx = Normal.width();
        P.Cy = Normal.height();
    }
    P.State = WindowState() == fwsMaximized ? 2 : 0;
    return P;
}

std::string TMainForm::Caption() const { return FWindow->windowTitle().toStdString(); }

void TMainForm::SetCaption(const std::string& Text) { FWindow->setWindowTitle(QString::fromStdString(Text)); }

void TMainForm::UpdateCaption(const std::string& ProjectFile) {
    if (ProjectFile.empty()) {
        SetCaption(BaseCaption);
        return;
    }
    std::string Name = ProjectFile.substr(ProjectFile.find_last_of('/') + 1);
    const size_t Dot = Name.find_last_of('.');
    if (Dot != std::string::npos && Dot > 0) Name.erase(Dot);
    SetCaption(BaseCaption + " - [Project \"" + Name + "\"]");
}

void TMainForm::Close() { FWindow->close(); }

// ---- Refresh -------------------------------------------------------------

void TMainForm::RequestUIUpdate() { IdleWork().RequestUIUpdate(); }

void TMainForm::RefreshUI() { RunInterfaceRefresh(*this, ActiveDoc()); }

namespace {

// A document window's caption: its file name as the document keeps it, how it was
// opened, and " *" while it has changes.
QString DocWindowCaption(const TDoc& Doc) {
    // The Varodu Vizo goes by its own name, not its file's.
    std::string Caption = Doc.FileState.VizoBank ? std::string("Varodu Vizo") : Doc.DocFileName;
    if (Doc.FileState.OpenedFromCopy) Caption += " (copy)";
    else if (Doc.FileState.ReadOnly) Caption += " (read-only)";
    else if (Doc.FileState.RestoredFromSafeCopy) Caption += " (restored)";
    if (Doc.Modified) Caption += " *";
    return QString::fromStdString(Caption);
}

// Sets the caption of every window whose document is still open (a closed
// document's window may be released later).
void UpdateOpenDocCaptions(const std::map<QMdiSubWindow*, TDoc*>& Children) {
    TDocDispatcher* D = DocDispatcher();
    if (!D) return;
    const std::vector<TDoc*>& Open = D->Documents();
    for (auto& [Window, Doc] : Children) {
        if (std::find(Open.begin(), Open.end(), Doc) == Open.end()) continue;
        if (const QString Caption = DocWindowCaption(*Doc); Window->windowTitle() != Caption) Window->setWindowTitle(Caption);
    }
}

} // namespace

void TMainForm::UpdateDocCaptions() {
    UpdateOpenDocCaptions(FWindow->Children);
    // A name may have changed (Save As): the Document Bar's buttons and the
    // menus' window and recent lists are made again at the next refresh.
    if (TDocDispatcher* D = DocDispatcher(); D && D->Hooks.DocBarRebuild) D->Hooks.DocBarRebuild();
    CommandManager().StateFlags |= sfRecentStale | sfWindowsStale;
    RequestUIUpdate();
}

void TMainForm::RefreshStatusTexts() {
    UpdateOpenDocCaptions(FWindow->Children);
    if (MainFormHooks().RefreshStatusBar) MainFormHooks().RefreshStatusBar();
}

void TMainForm::RefreshDocBar() {
    if (MainFormHooks().RefreshDocBar) MainFormHooks().RefreshDocBar();
}

void TMainForm::RefreshGoToWindow() { qv::RefreshGoToWindow(); }

void TMainForm::RefreshControlBoard() { RefreshControlBoards(); }

void TMainForm::PushStatusMessage() {
    if (FStatusNesting++ == 0) FSavedStatusText = FStatusText;
}

void TMainForm::PopStatusMessage() {
    if (FStatusNesting <= 0) return;
    if (--FStatusNesting == 0) SetStatusMessage(FSavedStatusText);
}

void TMainForm::SetStatusMessage(const std::string& Text) {
    FStatusText = Text;
    if (MainFormHooks().StatusMessageChanged) MainFormHooks().StatusMessageChanged(Text);
}

// ---- Documents -----------------------------------------------------------

void TMainForm::ShowDocWindow(TDoc& Doc, bool Maximize) {
    QWidget* Widget = Doc.Window;   // none while no window code made one
    if (!Widget) return;
    // A new window joins the state of the active one: while the documents are
    // shown maximised, the new one is too.
    QMdiSubWindow* Active = FWindow->Area->activeSubWindow();
    if (Active && FWindow->Children.count(Active) && Active->isMaximized()) Maximize = true;
    FWindow->MaximizeNextActivated = false;
    QMdiSubWindow* Sub = FWindow->Area->addSubWindow(Widget);
    Sub->setAttribute(Qt::WA_DeleteOnClose, false);
    FWindow->Children[Sub] = &Doc;
    QObject::connect(Widget, &QObject::destroyed, FWindow, [this, Sub] { FWindow->ForgetDocWindow(Sub); });
    FWindow->PlaceNewWindow(Sub);
    if (Maximize) Sub->showMaximized();
    else Sub->showNormal();
    FWindow->Area->setActiveSubWindow(Sub);
    SetActiveDoc(&Doc);
    UpdateDocCaptions();
}

void TMainForm::ActivateDocWindow(TDoc& Doc) {
    for (auto& [Window, Owner] : FWindow->Children) {
        if (Owner != &Doc) continue;
        if (Window->isMinimized()) Window->showNormal();
        FWindow->Area->setActiveSubWindow(Window);
        SetActiveDoc(&Doc);
        return;
    }
}

bool TMainForm::IsDocWindowMaximized(TDoc& Doc) const {
    for (auto& [Window, Owner] : FWindow->Children)
        if (Owner == &Doc) return Window->isMaximized();
    return false;
}

bool TMainForm::IsDocWindowMinimized(TDoc& Doc) const {
    for (auto& [Window, Owner] : FWindow->Children)
        if (Owner == &Doc) return Window->isMinimized();
    return false;
}

namespace {
QMdiSubWindow* SubWindowOf(const std::map<QMdiSubWindow*, TDoc*>& Children, const TDoc& Doc) {
    for (auto& [Window, Owner] : Children)
        if (Owner == &Doc) return Window;
    return nullptr;
}
} // namespace

void TMainForm::GetDocWindowPlacement(TDoc& Doc, int32_t& ShowState, TRect& Normal) const {
    ShowState = fwsNormal;
    Normal = TRect{};
    QMdiSubWindow* Sub = SubWindowOf(FWindow->Children, Doc);
    if (!Sub) return;
    ShowState = Sub->isMinimized() ? fwsMinimized : Sub->isMaximized() ? fwsMaximized : fwsNormal;
    auto Kept = FWindow->NormalRects.find(Sub);
    const QRect R = ShowState == fwsNormal || Kept == FWindow->NormalRects.end() ? Sub->geometry() : Kept->second;
    Normal = TRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

void TMainForm::SetDocWindowPlacement(TDoc& Doc, int32_t ShowState, const TRect& Normal) {
    QMdiSubWindow* Sub = SubWindowOf(FWindow->Children, Doc);
    if (!Sub) return;
    FWindow->PlacedByProgram(Sub);
    if (Sub->isMinimized() || Sub->isMaximized()) Sub->showNormal();
    if (Normal.Right > Normal.Left && Normal.Bottom > Normal.Top) {
        const QRect R(Normal.Left, Normal.Top, Normal.Right - Normal.Left, Normal.Bottom - Normal.Top);
        Sub->setGeometry(R);
        FWindow->NormalRects[Sub] = R;
    }
    if (ShowState == fwsMinimized) Sub->showMinimized();
    else if (ShowState == fwsMaximized) Sub->showMaximized();
}

void TMainForm::BringDocWindowToFront(TDoc& Doc) {
    if (QMdiSubWindow* Sub = SubWindowOf(FWindow->Children, Doc)) Sub->raise();
}

TSize TMainForm::GetDocumentArea() const {
    const QSize Size = FWindow->Area->viewport()->size();
    return TSize{Size.width(), Size.height()};
}

std::vector<TDoc*> TMainForm::DocWindowDocs() const {
    std::vector<TDoc*> List;
    for (QMdiSubWindow* Sub : FWindow->Area->subWindowList(QMdiArea::CreationOrder)) {
        auto It = FWindow->Children.find(Sub);
        if (It != FWindow->Children.end() && DocDispatcher() && DocDispatcher()->Contains(It->second))
            List.push_back(It->second);
    }
    return List;
}

namespace {
// Puts arranged windows in their places, and again once the events already
// queued have run: windows that were maximised a moment ago (right after
// start-up) finish their return to the normal state from the queue and would
// otherwise take back their old size.
void PlaceArrangedWindows(QWidget* Frame, std::map<QMdiSubWindow*, QRect>& Kept,
                          const std::vector<std::pair<QMdiSubWindow*, QRect>>& Places) {
    std::vector<std::pair<QPointer<QMdiSubWindow>, QRect>> Again;
    for (const auto& [Sub, R] : Places) {
        Sub->setGeometry(R);
        Kept[Sub] = R;
        Again.emplace_back(Sub, R);
    }
    QTimer::singleShot(0, Frame, [Again] {
        for (const auto& [Sub, R] : Again)
            if (Sub && !Sub->isMinimized() && !Sub->isMaximized() && Sub->geometry() != R) Sub->setGeometry(R);
    });
}
} // namespace

void TMainForm::CascadeDocWindows() {
    // Overlapping, each one title bar lower and further right than the one
    // before, all ending at the room's bottom-right corner. (The toolkit's own
    // cascade sizes windows by their content's size hint, next to nothing for a
    // document window, and waits until the area is shown: right after start-up
    // that gave small windows.)
    std::vector<QMdiSubWindow*> Windows;
    for (QMdiSubWindow* Sub : FWindow->Area->subWindowList(QMdiArea::CreationOrder))
        if (FWindow->Children.count(Sub) && !Sub->isMinimized()) Windows.push_back(Sub);
    if (Windows.empty()) return;
    const QSize Room = FWindow->Area->viewport()->size();
    const int Step = std::max(8, Windows[0]->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Windows[0]));
    // At most a third of the room goes to the steps; further windows start again.
    const int PerRun = std::max(1, std::min<int>(int(Windows.size()), Room.height() / 3 / Step + 1));
    const QSize Size(std::max(1, Room.width() - (PerRun - 1) * Step), std::max(1, Room.height() - (PerRun - 1) * Step));
    std::vector<std::pair<QMdiSubWindow*, QRect>> Places;
    for (size_t I = 0; I < Windows.size(); ++I) {
        QMdiSubWindow* Sub = Windows[I];
        FWindow->PlacedByProgram(Sub);
        if (Sub->isMaximized()) Sub->showNormal();
        const int Offset = int(I % size_t(PerRun)) * Step;
        Places.emplace_back(Sub, QRect(QPoint(Offset, Offset), Size));
    }
    PlaceArrangedWindows(FWindow, FWindow->NormalRects, Places);
}

void TMainForm::TileDocWindows(bool Horizontal) {
    // Tiles in one direction: each window not minimised gets an equal band.
    std::vector<QMdiSubWindow*> Windows;
    for (QMdiSubWindow* Sub : FWindow->Area->subWindowList(QMdiArea::StackingOrder))
        if (FWindow->Children.count(Sub) && !Sub->isMinimized()) Windows.push_back(Sub);
    if (Windows.empty()) return;
    const QSize Area = FWindow->Area->viewport()->size();
    const int Count = int(Windows.size());
    std::reverse(Windows.begin(), Windows.end());   // the active window first
    std::vector<std::pair<QMdiSubWindow*, QRect>> Places;
    for (int I = 0; I < Count; ++I) {
        QMdiSubWindow* Sub = Windows[size_t(I)];
        FWindow->PlacedByProgram(Sub);
        if (Sub->isMaximized()) Sub->showNormal();
        QRect R;
        if (Horizontal) {
            const int Top = Area.height() * I / Count, Bottom = Area.height() * (I + 1) / Count;
            R = QRect(0, Top, Area.width(), Bottom - Top);
        } else {
            const int Left = Area.width() * I / Count, Right = Area.width() * (I + 1) / Count;
            R = QRect(Left, 0, Right - Left, Area.height());
        }
        Places.emplace_back(Sub, R);
    }
    PlaceArrangedWindows(FWindow, FWindow->NormalRects, Places);
}

void TMainForm::SetFrameFullScreen(bool On) {
    if (On) {
        FSavedPlacement = std::make_shared<TMainWindowPlacement>(CurrentPlacement());
        FSavedFlags = int(FWindow->windowFlags());
        if (Options.View.FS_GUI & 0x80) {
            // The desktop's panels stay: a frameless window on the work area.
            const QRect Work = FWindow->screen() ? FWindow->screen()->availableGeometry() : QRect();
            FWindow->setWindowFlags(FWindow->windowFlags() | Qt::FramelessWindowHint);
            FWindow->setWindowState(Qt::WindowNoState);
            if (Work.isValid()) FWindow->setGeometry(Work);
            FWindow->show();
        } else {
            FWindow->showFullScreen();
        }
        return;
    }
    if (FWindow->windowFlags() & Qt::FramelessWindowHint) {
        FWindow->setWindowFlags(Qt::WindowFlags(FSavedFlags));
        FWindow->show();
    }
    FWindow->setWindowState(Qt::WindowNoState);
    if (FSavedPlacement) ApplyPlacement(*FSavedPlacement);
    FWindow->show();
}

void TMainForm::DropFiles(const std::vector<std::string>& Files) {
    if (TDocDispatcher* D = DocDispatcher()) D->DropFiles(Files, 0);
}

// The document windows' links to the program: closing through the dispatcher,
// the status bar on activation and during mouse operations, and dropped file
// lists.
void ConnectDocWindowsToShell() {
    TDocFormFrameHooks& Frame = DocFormFrameHooks();
    Frame.CloseQuery = [](TDoc& Doc) { return DocCloseQuery(Doc); };
    Frame.RemoveDoc = [](TDoc& Doc) {
        // The window asked from its own close handler: it goes after the event.
        if (DocDispatcher()) DocDispatcher()->RemoveDoc(&Doc, false);
    };
    Frame.ClearStatusMessage = [] {
        if (MainForm()) MainForm()->SetStatusMessage(std::string());
    };
    // Texts of running mouse operations (picture size, drop effect) go to the
    // status bar's message panel.
    DocFormMouseHooks().ShowStatusMessage = [](const std::string& Text) {
        if (MainForm()) MainForm()->SetStatusMessage(Text);
    };
    DocFormMouseHooks().DropFiles = [](TDoc& Doc, const std::vector<std::string>& Files, int32_t Mode) {
        return DocDispatcher() && DocDispatcher()->DropFiles(Files, Mode, &Doc);
    };
    // Clicked hyperlinks and Ctrl+clicked addresses.
    ConnectLinksToShell();
}

TDoc* TMainForm::ActiveChildDoc() const {
    auto It = FWindow->Children.find(FWindow->Area->activeSubWindow());
    return It == FWindow->Children.end() ? nullptr : It->second;
}

bool DocCloseQuery(TDoc& Doc) { return BuiltInDocCloseQuery(Doc); }

bool TMainForm::CloseAllDocuments() {
    TDocDispatcher* D = DocDispatcher();
    if (!D) return true;
    if (HasCommandLineSwitch(clsShutDown)) return true;
    const std::vector<TDoc*> Docs = D->Documents();
    for (TDoc* Doc : Docs)
        if (!DocCloseQuery(*Doc)) return false;
    for (auto It = Docs.rbegin(); It != Docs.rend(); ++It)
        if (D->Contains(*It)) D->RemoveDoc(*It, true);
    return true;
}

// ---- Close query ---------------------------------------------------------

bool TMainForm::FormCloseQuery() {
    CloseAccepted = false;
    if (HasCommandLineSwitch(clsShutDown)) return true;
    ClosingInProgress = true;
    const TMainFormHooks& H = MainFormHooks();
    bool MayClose = !(H.ToolbarsBeingCustomized && H.ToolbarsBeingCustomized());
    if (MayClose && H.PrepareForExit) MayClose = H.PrepareForExit();
    if (MayClose && H.WriteOpenProject) MayClose = H.WriteOpenProject();
    if (MayClose) {
        if (H.RunDueUpdateCheck) H.RunDueUpdateCheck();
        if (FullScreen) CommandManager().ExecuteCommand(7000);
        CloseAccepted = true;
    }
    ClosingInProgress = false;
    return MayClose;
}

void TMainForm::HideFloatingWindows() {
    const std::vector<QWidget*> Windows{FindReplaceForm(), InsertSymbolForm(), GoToFormIfMade(),
                                        OverusedWordsFormIfMade()};
    for (QWidget* W : Windows)
        if (W) W->hide();
}

} // namespace qv
