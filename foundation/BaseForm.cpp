#include "foundation/BaseForm.h"
#include "foundation/Units.h"
#include "foundation/WindowOwner.h"

#include "foundation/ControlsW.h"
#include "foundation/Encrypt.h"
#include "foundation/FitToText.h"
#include "foundation/NumEditControlsW.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QWhatsThis>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace qv {

TFormServices& FormServices() {
    static TFormServices Services;
    return Services;
}

namespace {

// Accelerator underlines stay hidden in a window until the keyboard is used in it
// (Alt, or Tab to move the focus).
class TKeyboardCueWatcher : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::KeyPress) {
            auto* Key = static_cast<QKeyEvent*>(Event);
            bool Keyboard = Key->key() == Qt::Key_Alt || Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab ||
                            (Key->modifiers() & Qt::AltModifier);
            if (Keyboard && Watched->isWidgetType()) ShowKeyboardCues(static_cast<QWidget*>(Watched)->window());
        }
        return false;
    }
};

// After the form grew for its texts, its button row goes back to the bottom right
// corner it was made for, unless that would cover something the form placed there.
void KeepButtonRowAtRight(QWidget* Form, TDlgButtons& Row) {
    std::vector<QWidget*> Shown;
    for (char Digit : Row.ButtonIndexes) {
        const int Kind = Digit - '0';
        if (Kind >= 0 && Kind <= 2 && Row.Buttons[size_t(Kind)] && !Row.Buttons[size_t(Kind)]->isHidden())
            Shown.push_back(Row.Buttons[size_t(Kind)]);
    }
    if (Shown.empty()) return;
    const int Shift = Form->width() - Row.RightMargin - (Shown.back()->x() + Shown.back()->width());
    if (Shift <= 0) return;
    for (QObject* O : Form->children()) {
        auto* Other = qobject_cast<QWidget*>(O);
        if (!Other || Other->isWindow() || Other->isHidden() ||
            std::find(Shown.begin(), Shown.end(), Other) != Shown.end())
            continue;
        for (QWidget* Button : Shown)
            if (Button->geometry().translated(Shift, 0).intersects(Other->geometry())) return;
    }
    for (QWidget* Button : Shown) Button->move(Button->x() + Shift, Button->y());
}

void WatchKeyboardCues() {
    static TKeyboardCueWatcher* Watcher = nullptr;
    if (Watcher || !QCoreApplication::instance()) return;
    Watcher = new TKeyboardCueWatcher;
    Watcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(Watcher);
}

} // namespace

void MeasureInterfaceFont() { SetInterfaceFontHeight(QFontMetrics(QApplication::font()).height()); }

void EnsureInterfaceFontMeasured() {
    if (!InterfaceFontHeightKnown()) MeasureInterfaceFont();
}

// ---------------------------------------------------------------------------
// TFormEx

TFormEx::TFormEx(QWidget* Owner) : QDialog(Owner) {
    EnsureInterfaceFontMeasured();
    WatchKeyboardCues();
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Every window adds a little to the entropy pool: a byte of its address.
    EncryptionManager().AddEntropy(uint8_t(reinterpret_cast<uintptr_t>(this) >> 4));
}

void TFormEx::SetHelpTopic(int32_t Topic) {
    HelpTopic = Topic;
    setWindowFlag(Qt::WindowContextHelpButtonHint, Topic != 0);
}

bool TFormEx::ValidateEdits() {
    for (TValEdit* Edit : findChildren<TValEdit*>()) {
        if (Edit->Undefined || Edit->IsValid()) continue;
        Edit->ReportInvalid();
        return false;
    }
    return true;
}

void TFormEx::SetModalResult(int Result) {
    FModalResult = Result;
    if (Result == mrNone || FHandlerDepth > 0) return;
    // The run ends once the current event is done, as a message loop would see it.
    QueueModalCheck();
}

void TFormEx::QueueModalCheck(int DelayMs) {
    if (FCheckPending) return;
    FCheckPending = true;
    if (DelayMs == 0) FCheckLoopLevel = QThread::currentThread()->loopLevel();
    QPointer<TFormEx> Self(this);
    QTimer::singleShot(DelayMs, this, [Self] {
        if (!Self) return;
        Self->FCheckPending = false;
        Self->RunQueuedModalCheck();
    });
}

void TFormEx::RunQueuedModalCheck() {
    if (FHandlerDepth > 0 || FModalResult == mrNone) return;   // the handler's end decides
    // An event loop started after the result was set (a message the code that
    // set it shows, a window it opens) is where this check got to run: that code
    // may still refuse once the window is answered. Look again when the loop
    // has ended.
    if (QThread::currentThread()->loopLevel() > FCheckLoopLevel) {
        QueueModalCheck(20);
        return;
    }
    CheckModalResult();
}

TFormEx::THandlerScope::THandlerScope(TFormEx* Form) : FForm(Form) {
    if (FForm) ++FForm->FHandlerDepth;
}

TFormEx::THandlerScope::~THandlerScope() {
    if (!FForm) return;
    if (--FForm->FHandlerDepth == 0 && FForm->FModalResult != mrNone) FForm->QueueModalCheck();
}

void TFormEx::CheckModalResult() {
    if (FModalResult == mrNone || !isVisible()) return;
    if (!CloseQuery()) {
        FModalResult = mrNone;
        return;
    }
    QDialog::done(FModalResult);
}

void KeepAboveOwner(QWidget* Window) {
    if (!Window || !Window->isWindow()) return;
    // A floating window that stays above the others (the Find/Replace window, Go
    // To) would cover a dialog opened from it or beside it, and the window
    // manager left such a dialog unpainted: the dialog then stays above as well.
    if (!(Window->windowFlags() & Qt::WindowStaysOnTopHint))
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W != Window && W->isVisible() && W->isWindow() && (W->windowFlags() & Qt::WindowStaysOnTopHint) &&
                !(W->windowFlags() & Qt::FramelessWindowHint)) {
                Window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
                break;
            }
    // A window without a parent has no owner the window manager knows of, and
    // was put behind the main window: the window that has the keys is its owner.
    if (Window->parentWidget()) return;
    QWidget* Owner = QApplication::activeWindow();
    if (Owner == Window) Owner = nullptr;
    if (!Owner)
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W != Window && W->isVisible() && qobject_cast<QMainWindow*>(W)) {
                Owner = W;
                break;
            }
    if (!Owner || !Owner->windowHandle()) return;
    Window->winId();
    if (QWindow* Handle = Window->windowHandle())
        if (!Handle->transientParent() && Handle != Owner->windowHandle()) Handle->setTransientParent(Owner->windowHandle());
}

int TFormEx::ShowModal() {
    FModalResult = mrNone;
    KeepAboveOwner(this);
    exec();
    return FModalResult;
}

bool TFormEx::CloseQuery() {
    bool CanClose = true;
    FormCloseQuery(this, CanClose);
    return CanClose;
}

void TFormEx::FormCloseQuery(QObject* Sender, bool& CanClose) {
    if (FModalResult != mrCancel) return;
    // The last row with a Cancel button is the one that speaks for the form.
    QList<TDlgButtons*> Rows = findChildren<TDlgButtons*>(Qt::FindDirectChildrenOnly);
    for (auto It = Rows.rbegin(); It != Rows.rend(); ++It) {
        TDlgButtons* Row = *It;
        TDlgButton* Cancel = Row->Buttons[1];
        if (!Cancel) continue;
        if (Row->LastClicked == 1) return;
        Cancel->Click();
        if (FModalResult == mrNone) CanClose = false;
        return;
    }
}

void TFormEx::closeEvent(QCloseEvent* Event) {
    if (!isModal()) {
        bool CanClose = CloseQuery();
        Event->setAccepted(CanClose);
        return;
    }
    // The close box of a modal form answers like Cancel.
    Event->ignore();
    FModalResult = mrCancel;
    CheckModalResult();
}

void TFormEx::reject() {
    if (!isVisible()) {
        QDialog::reject();
        return;
    }
    FModalResult = mrCancel;
    CheckModalResult();
}

void TFormEx::accept() {
    FModalResult = mrOk;
    CheckModalResult();
}

void TFormEx::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        WMHelp();
        return;
    }
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // Escape presses the button that holds the cancel role; a dialog without
        // one closes as its close box would close it.
        for (QPushButton* Button : findChildren<QPushButton*>()) {
            if (Button->property("CancelRole").toBool() && Button->isVisible() && Button->isEnabled()) {
                Button->click();
                return;
            }
        }
        reject();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TFormEx::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (FFirstShowDone || Event->spontaneous()) return;
    FFirstShowDone = true;
    PlaceFirstFocus();
    EnsureDefaultButton();
}

namespace {

// Buttons and page tabs are not where typing goes: the keys start in a field.
bool FormFieldTakesFirstFocus(QWidget* W, QWidget* Form) {
    if (W == Form || W->window() != Form || !W->isVisibleTo(Form) || !W->isEnabled()) return false;
    if (!(W->focusPolicy() & Qt::TabFocus)) return false;
    if (qobject_cast<QAbstractButton*>(W) && !qobject_cast<QCheckBox*>(W) && !qobject_cast<QRadioButton*>(W))
        return false;
    return !qobject_cast<QTabBar*>(W);
}

} // namespace

void TFormEx::PlaceFirstFocus() {
    // The button row is made before the dialog's own controls, so it leads the tab
    // chain and would take the keys: a focus the dialog chose is kept, else the
    // first field in tab order gets it.
    QWidget* Chosen = focusWidget();
    if (Chosen && Chosen != this && !qobject_cast<QPushButton*>(Chosen) && Chosen->isVisibleTo(this)) return;
    for (QWidget* W = nextInFocusChain(); W && W != this; W = W->nextInFocusChain()) {
        if (!FormFieldTakesFirstFocus(W, this)) continue;
        W->setFocus(Qt::TabFocusReason);
        return;
    }
}

void TFormEx::EnsureDefaultButton() {
    // Enter answers every dialog: OK when there is one, else the button that
    // closes it.
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;
    for (QPushButton* Button : findChildren<QPushButton*>()) {
        if (Button->window() != this || !Button->isVisibleTo(this)) continue;
        if (Button->isDefault()) return;
        const QString Caption = Button->text().remove(QLatin1Char('&'));
        if (!Ok && Caption == QLatin1String("OK")) Ok = Button;
        if (!Cancel && (Button->property("CancelRole").toBool() || Caption == QLatin1String("Close") ||
                        Caption == QLatin1String("Cancel")))
            Cancel = Button;
    }
    if (QPushButton* Default = Ok ? Ok : Cancel) Default->setDefault(true);
}

bool TFormEx::event(QEvent* Event) {
    if (Event->type() == QEvent::EnterWhatsThisMode) {
        // The title-bar "?" opens the topic at once, without the question-mark cursor.
        QWhatsThis::leaveWhatsThisMode();
        WMHelp();
        return true;
    }
    const bool Result = QDialog::event(Event);
    // After the form's own showing code, before the window reaches the screen.
    if (Event->type() == QEvent::Show && !Event->spontaneous()) {
        if (FitFormToText(this))
            for (TDlgButtons* Row : findChildren<TDlgButtons*>(Qt::FindDirectChildrenOnly)) KeepButtonRowAtRight(this, *Row);
    }
    return Result;
}

void TFormEx::WMHelp() {
    if (HelpTopic == 0) return;
    int32_t Topic = HelpTopic;
    if (QTabWidget* Pages = findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly))
        Topic += std::max(0, Pages->currentIndex());
    if (FormServices().ShowHelpTopic) FormServices().ShowHelpTopic(Topic);
}

// ---------------------------------------------------------------------------
// Buttons

TDlgButton::TDlgButton(uint8_t ButtonKind, QWidget* Parent) : QPushButton(Parent), Kind(ButtonKind) {
    setText(QString::fromStdString(Kind == 0 ? MessageButtonCaptions[mbOK]
                                   : Kind == 1 ? MessageButtonCaptions[mbCancel]
                                               : std::string("Apply")));
    setAutoDefault(false);
    if (Kind == 0) setDefault(true);
    if (Kind == 1) setProperty("CancelRole", true);
    QObject::connect(this, &QPushButton::clicked, this, [this] {
        QPointer<QWidget> Form(window());
        Click();
        if (auto* FormEx = qobject_cast<TFormEx*>(Form.data())) FormEx->CheckModalResult();
    });
}

void TDlgButton::Click() {
    auto* Form = qobject_cast<TFormEx*>(window());
    // The handler may refuse and show why: the form closes only after it returns.
    TFormEx::THandlerScope Handling(Form);
    if (Form) Form->SetModalResult(ButtonModalResult());
    if (auto* Row = qobject_cast<TDlgButtons*>(property("Row").value<QObject*>())) Row->ButtonClicked(this);
}

bool IsDlgButton(QObject* Sender, uint8_t Kind) {
    auto* Button = qobject_cast<TDlgButton*>(Sender);
    return Button && Button->Kind == Kind;
}

TDlgButtons::TDlgButtons(QWidget* Form) : QObject(Form), FForm(Form) {}

void TDlgButtons::ScaleLayout() {
    ButtonWidth = ScaleToUIFont(ButtonWidth);
    ButtonHeight = ScaleToUIFont(ButtonHeight);
    RightMargin = ScaleToUIFont(RightMargin);
    BottomMargin = ScaleToUIFont(BottomMargin);
    ButtonGap = ScaleToUIFont(ButtonGap);
    CreateButtons();
}

void TDlgButtons::CreateButtons() {
    for (TDlgButton*& Button : Buttons) {
        if (!Button) continue;
        // The old button may be the one whose click is running: free it afterwards.
        Button->hide();
        Button->setParent(nullptr);
        Button->deleteLater();
        Button = nullptr;
    }
    int N = int(ButtonIndexes.size());
    std::vector<std::pair<int, TDlgButton*>> Row;
    // The row's buttons share one width, wide enough for the longest caption.
    int Width = ButtonWidth;
    for (int I = 0; I < N; ++I) {
        int Kind = ButtonIndexes[size_t(I)] - '0';
        if (Kind < 0 || Kind > 2) continue;
        auto* Button = new TDlgButton(uint8_t(Kind), FForm);
        Button->setProperty("Row", QVariant::fromValue<QObject*>(this));
        Width = std::max(Width, NeededTextWidth(Button));
        Row.emplace_back(I, Button);
        Buttons[size_t(Kind)] = Button;
    }
    for (auto [I, Button] : Row) {
        int Left = FForm->width() - (N - I) * Width - (N - I - 1) * ButtonGap - RightMargin;
        int Top = FForm->height() - BottomMargin - ButtonHeight;
        Button->setGeometry(Left, Top, Width, ButtonHeight);
        Button->show();
    }
}

void TDlgButtons::ButtonClicked(TDlgButton* Button) {
    LastClicked = Button->Kind;
    if (OnClick) OnClick(Button);
}

TStdDlgForm::TStdDlgForm(QWidget* Owner, int ClientWidth, int ClientHeight, const std::string& ButtonIndexes)
    : TFormEx(Owner) {
    setFixedSize(ScaleToUIFont(ClientWidth), ScaleToUIFont(ClientHeight));
    Buttons = new TDlgButtons(this);
    Buttons->ButtonIndexes = ButtonIndexes;
    Buttons->OnClick = [this](QObject* Sender) { ButtonClick(Sender); };
    Buttons->ScaleLayout();
}

void TStdDlgForm::ButtonClick(QObject* Sender) {
    if (!qobject_cast<TDlgButton*>(Sender)) SetModalResult(mrOk);
}

// ---------------------------------------------------------------------------
// Floating tool windows and popups

TFloatingNonModalForm::TFloatingNonModalForm(QWidget* Owner) : TFormEx(Owner) {
    setModal(false);
    setWindowFlag(Qt::Tool, true);
}

void TFloatingNonModalForm::ShowFloating(bool Show) {
    if (isVisible()) return;
    if (ShowCount == 0) {
        if (SavedLeft == UnsetInt32) {
            if (FormServices().PlaceFormAtBottom) {
                FormServices().PlaceFormAtBottom(this, BottomOffset);
            } else {
                // No main window to stand by: centred on the current screen.
                TPoint At = CenterOnScreen(width(), height());
                move(At.X, At.Y);
            }
        } else {
            move(ClampToScreen(SavedLeft, ScreenLeft, ScreenWidth, width()),
                 ClampToScreen(SavedTop, ScreenTop, ScreenHeight, height()));
        }
    }
    if (Show) show();
    ++ShowCount;
}

TShadowedForm::TShadowedForm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {}

TPopupStayOnTopForm::TPopupStayOnTopForm(QWidget* Owner) : TShadowedForm(Owner) {}

void TPopupStayOnTopForm::CancelMode() { deleteLater(); }

bool TPopupStayOnTopForm::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowDeactivate) deleteLater();
    return TShadowedForm::event(Event);
}

// ---------------------------------------------------------------------------

QEvent::Type TClipboardMessageEvent::EventType() {
    static const QEvent::Type Type = QEvent::Type(QEvent::registerEventType());
    return Type;
}

bool TCommandForm::event(QEvent* Event) {
    if (FormServices().CommandFormEvent) FormServices().CommandFormEvent(this, Event);
    return QWidget::event(Event);
}

} // namespace qv
