/*
 * Runs two kinds of small floating window: the toolbar for choosing a browse object, and the hover
 * button that opens a full preview of a list item. Input seen by an application-wide filter sets a
 * flag; the next idle step clears it, asks the registered providers what lies under the mouse and
 * places or hides the button. A click on the button opens the preview, which the provider paints
 * and which goes at the next key, click or loss of focus. The windows are held in shared guarded
 * pointers, and InstallFloatingWindows must run to connect it all.
 */
#include "shell/FloatingToolbarForm.h"

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/EditUnits.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarSettings.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/ScrollControlsW.h"
#include "foundation/Units.h"
#include "foundation/Utils.h"
#include "layout/DocForm.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QObject>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace qv {

// Help topic, caption and commands of the toolbar. FloatingToolbarRowBreak starts a new row and 0
// ends the list, so this one gives a row of seven buttons above a row of six.
const TFloatingToolbarKind FloatingToolbarKinds[1] = {
    {37900, "Select object", {4230, 4232, 4236, 4238, 4240, 4242, 4234, FloatingToolbarRowBreak, 4231, 4235, 4237, 4239,
                              4241, 4233, 0}},
};

// True only while ButtonClick shows and activates the preview. Focus and activation can move about
// during that time, and without this flag the preview would release itself while opening.
bool ShowingFullPreview = false;

namespace {

// The preview button's host: a plain button host paints nothing of its own.
class TFtPreviewButtonHost : public TButtonHost {
public:
    using TButtonHost::TButtonHost;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        // The colour keeps red in its lowest byte, so the parts are taken from the bottom up:
        // 0x00C08040 gives red 0x40, green 0x80 and blue 0xC0.
        const TColor Back = BarBackgroundColor();
        P.fillRect(rect(), QColor(int(Back & 0xFF), int((Back >> 8) & 0xFF), int((Back >> 16) & 0xFF)));
        for (auto& B : Buttons) PaintButton(P, *B);
    }
};

// A QPointer turns null by itself when its widget is destroyed, so callers here test for null
// instead of tracking lifetimes. The next two holders work the same way.
QPointer<TFloatingToolbar>& FtBrowseToolbar() {
    static QPointer<TFloatingToolbar> Toolbar;
    return Toolbar;
}

QPointer<TFullListPreviewButtonForm>& FtPreviewButton() {
    static QPointer<TFullListPreviewButtonForm> Button;
    return Button;
}

QPointer<TFullListPreviewForm>& FtFullPreview() {
    static QPointer<TFullListPreviewForm> Preview;
    return Preview;
}

constexpr int32_t FtFullPreviewImage = 1000000024;

TPoint FtCursorPos() { return CommandBarHooks().CursorPos(); }

// A widget counts as inside itself, and the walk crosses window borders, which
// QWidget::isAncestorOf does not. A null widget is inside nothing.
bool FtInside(QWidget* Widget, QWidget* Ancestor) {
    for (QWidget* W = Widget; W; W = W->parentWidget())
        if (W == Ancestor) return true;
    return false;
}

// Set by any input the program receives, and by a new provider: only then can
// another item lie under the mouse. Asking the window system where the mouse
// is costs a round trip on X whose answer wakes the event loop, and so would run
// the idle hook again: asked on every pass, the program would never rest.
bool& FtPointerNews() {
    // Starts true so that the first idle pass looks once even before any input.
    static bool News = true;
    return News;
}

class TFtPointerWatch : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::DragMove: FtPointerNews() = true; break;
        default: break;
        }
        // The filter only takes note; each event goes on to its receiver.
        return false;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The floating toolbar

TFloatingToolbar::TFloatingToolbar(uint8_t AKind) : TFormEx(nullptr), Kind(AKind) {
    const TFloatingToolbarKind& K = FloatingToolbarKinds[0];
    setModal(false);
    // The window must not take the focus, neither when shown nor when clicked: FocusMoved hides it
    // as soon as the focus lands outside the document and the toolbar.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QString::fromLatin1(K.Caption));
    SetHelpTopic(K.HelpTopic);
    const TToolbarMetrics& M = CurrentToolbarMetrics();
    Bar = new TCommandBar(this);
    Bar->setFocusPolicy(Qt::NoFocus);
    // X is the left edge of the next button. With a gap of 2 and buttons of 24, the first row
    // starts at 4 and steps by 26, so seven buttons end at X = 186; the second row starts at 2 and
    // reaches 158. Widest is then 186 and the height 2 * 26 + 2 + 2 = 56.
    int Row = 0, X = M.Gap + 2, Widest = 0;
    for (const int32_t Id : K.Commands) {
        if (Id == 0) break;
        if (Id == FloatingToolbarRowBreak) {
            ++Row;
            X = M.Gap;
            continue;
        }
        TCommandBarButton* B = Bar->AddButton();
        // The click handler reads the command back from Tag.
        B->Tag = Id;
        // A command without an image, reported as a negative index, gets image 0.
        B->ImageIndex = std::max(0, ToolbarImageIndex(Id));
        B->GlyphWidth = B->GlyphHeight = M.IconSize;
        B->Hint = CommandManager().GetHint(Id, true, true, false);
        const int Top = M.Gap + Row * (M.ButtonSize + M.Gap);
        B->Bounds = TRect{X, Top, X + M.ButtonSize, Top + M.ButtonSize};
        X += M.ButtonSize + M.Gap;
        Widest = std::max(Widest, X);
    }
    const int Height = (Row + 1) * (M.ButtonSize + M.Gap) + M.Gap + 2;
    Bar->setGeometry(0, 0, Widest, Height);
    Bar->OnButtonClick = [](TCommandBarButton& B) {
        TCurrentDocScope Current(ActiveDoc());
        CommandManager().ExecuteCommand(B.Tag);
    };
    setFixedSize(Widest, Height);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) { FocusMoved(Now); });
    // Filtering the application rather than this window lets eventFilter see keys typed in the
    // document, since the toolbar itself never holds the focus.
    qApp->installEventFilter(this);
}

// The application object must still exist here, so the toolbar has to be freed before it.
TFloatingToolbar::~TFloatingToolbar() { qApp->removeEventFilter(this); }

void TFloatingToolbar::ShowAt(int32_t Left, int32_t Top) {
    // Stored before the move: if the toolbar is already visible, moveEvent compares with these
    // values and would send it back to the old place.
    FixedLeft = Left;
    FixedTop = Top;
    Bar->UpdateButtons();
    move(Left, Top);
    show();
}

void TFloatingToolbar::moveEvent(QMoveEvent* Event) {
    TFormEx::moveEvent(Event);
    // It cannot be dragged away while it serves a document.
    if (FRestoring || !isVisible() || !ActiveDoc()) return;
    if (pos() != QPoint(FixedLeft, FixedTop)) {
        // The move below raises another move event; the flag stops that one from starting a
        // correction of its own.
        FRestoring = true;
        move(FixedLeft, FixedTop);
        FRestoring = false;
    }
}

void TFloatingToolbar::FocusMoved(QWidget* Now) {
    // Now is null when the focus leaves the program altogether; the toolbar then stays.
    if (!isVisible() || !Now) return;
    // The focus stays in the document while its buttons are used; anywhere else, it goes.
    TDoc* Doc = ActiveDoc();
    if (Doc && Doc->Window && FtInside(Now, Doc->Window)) return;
    if (FtInside(Now, this)) return;
    hide();
    // The browse button that opened it is drawn up again.
    if (Doc && Doc->Window && Doc->Window->VertScrollBar) {
        Doc->Window->VertScrollBar->PressedPart = spNone;
        Doc->Window->VertScrollBar->update();
    }
}

bool TFloatingToolbar::eventFilter(QObject* Watched, QEvent* Event) {
    // Any key press in the program hides the toolbar, but the event is passed on, so the key still
    // does its work.
    if (Event->type() == QEvent::KeyPress && isVisible()) hide();
    return TFormEx::eventFilter(Watched, Event);
}

TFloatingToolbar* BrowseObjectToolbar() { return FtBrowseToolbar().data(); }

void FreeBrowseObjectToolbar() {
    // Freed later: the call may come from inside one of its own events.
    if (TFloatingToolbar* T = FtBrowseToolbar().data()) {
        T->hide();
        T->deleteLater();
    }
    // Cleared at once, not when the deletion happens, so that a show in the meantime builds a new
    // toolbar instead of reusing the one about to go.
    FtBrowseToolbar() = nullptr;
}

void ShowBrowseObjectToolbar(TDoc& Doc) {
    if (!FtBrowseToolbar()) FtBrowseToolbar() = new TFloatingToolbar(0);
    TFloatingToolbar* T = FtBrowseToolbar().data();
    // Left of the browse-object button at the foot of the vertical scroll bar, its
    // top level with the button's, and ending at least 5 pixels and the frame
    // above the bottom of the work area.
    QPoint At(0, 0);
    if (TDocForm* W = Doc.Window) {
        TScrollBarEx* Bar = W->VertScrollBar;
        if (Bar && Bar->IsVisible(spBrowse)) {
            const TRect& B = Bar->PartRects[spBrowse];
            At = Bar->mapToGlobal(QPoint(B.Left, B.Top));
        } else {
            // Without a visible browse button the toolbar goes to the bottom right corner of the
            // document window.
            At = W->mapToGlobal(QPoint(W->width(), W->height() - T->height()));
        }
        At.setX(At.x() - T->width());
        TRect Work;
        GetWorkArea(Work);
        int Frame = T->frameGeometry().height() - T->height();
        // Before its first show it has no frame yet: the window manager will give
        // it one like the main window's.
        if (Frame <= 0 && MainForm() && MainForm()->Widget()) {
            const QWidget* Main = MainForm()->Widget();
            Frame = std::max(0, Main->frameGeometry().height() - Main->height());
        }
        // With the button's top at 1000, a work area ending at 1040, a frame of 30 and a height of
        // 56, the limit is 1040 - 5 - 30 - 56 = 949, so the toolbar moves up to 949. A button
        // higher than the limit keeps its own top.
        At.setY(std::min(At.y(), Work.Bottom - 5 - Frame - T->height()));
    }
    T->ShowAt(At.x(), At.y());
}

void TMainForm::UpdateFloatingToolbar(TDoc&) {
    if (TFloatingToolbar* T = FtBrowseToolbar().data(); T && T->isVisible()) T->Bar->UpdateButtons();
}

// Deletes at once, unlike FreeBrowseObjectToolbar, so it must not be called from an event of one
// of these windows. Those never made are null, which delete accepts.
void FreeFloatingToolbars() {
    delete FtBrowseToolbar().data();
    delete FtPreviewButton().data();
    delete FtFullPreview().data();
}

// ---------------------------------------------------------------------------
// Hover previews

std::vector<TPreviewProvider*>& PreviewProviders() {
    static std::vector<TPreviewProvider*> Providers;
    return Providers;
}

// Null and already listed providers are ignored. The list holds plain pointers and does not own
// them, so a provider must be removed before it is destroyed.
void TMainForm::AddPreviewProvider(TPreviewProvider* Provider) {
    if (Provider && std::find(PreviewProviders().begin(), PreviewProviders().end(), Provider) == PreviewProviders().end()) {
        PreviewProviders().push_back(Provider);
        FtPointerNews() = true;
    }
}

void TMainForm::RemovePreviewProvider(TPreviewProvider* Provider) {
    auto& List = PreviewProviders();
    List.erase(std::remove(List.begin(), List.end(), Provider), List.end());
    // The button and an open preview keep their own pointer to the provider, so both are detached
    // too. The button is only hidden and serves the next provider.
    if (FtPreviewButton() && FtPreviewButton()->Provider == Provider) {
        FtPreviewButton()->Provider = nullptr;
        FtPreviewButton()->hide();
    }
    if (FtFullPreview() && FtFullPreview()->Provider == Provider) FtFullPreview()->Release();
}

TFullListPreviewButtonForm::TFullListPreviewButtonForm()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    const int Glyph = ToolbarDpi(20);
    int Width = ToolbarDpi(26);
    // Width and glyph must be both even or both odd for the glyph to sit exactly in the middle: a
    // glyph of 25 in a width of 32 makes the width 33, with 4 pixels on either side.
    if ((Width & 1) != (Glyph & 1)) ++Width;
    Host = new TFtPreviewButtonHost(this);
    TCommandBarButton* B = Host->AddButton();
    B->ImageIndex = std::max(0, ToolbarImageIndex(FtFullPreviewImage));
    B->Hint = "Full preview";
    B->AlwaysFramed = true;
    B->GlyphWidth = Glyph;
    B->GlyphHeight = ToolbarDpi(19);
    B->Bounds = TRect{0, 0, Width, Width};
    Host->setGeometry(0, 0, Width, Width);
    Host->OnButtonClick = [this](TCommandBarButton&) { ButtonClick(); };
    setFixedSize(Width, Width);
}

void TFullListPreviewButtonForm::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.fillRect(rect(), palette().color(QPalette::WindowText));
}

void TFullListPreviewButtonForm::ButtonClick() {
    hide();
    // Null once the provider has been removed; there is then nothing to paint.
    if (!Provider) return;
    if (FtFullPreview()) FtFullPreview()->Release();
    auto* Preview = new TFullListPreviewForm(Provider, Item);
    // One pixel is added on each side for the border. An item of 100 x 80 gives 102 x 82; with the
    // anchor at 300, 200 and a VertOffset of 15 the window starts at 299, 184, which lays the
    // item's content over its place in the list.
    const int32_t W = Item.Rect.Right - Item.Rect.Left + 2, H = Item.Rect.Bottom - Item.Rect.Top + 2;
    TRect R{Anchor.X - 1, Anchor.Y - Item.VertOffset - 1, 0, 0};
    R.Right = R.Left + W;
    R.Bottom = R.Top + H;
    TRect Work{};
    GetWorkArea(Work);
    R = FitRectIntoWorkArea(R, Work);
    Preview->setGeometry(R.Left, R.Top, W, H);
    // Registered before it is shown, so that an idle step during the showing already finds a
    // preview open and leaves the hover button alone.
    FtFullPreview() = Preview;
    ShowingFullPreview = true;
    Preview->show();
    Preview->activateWindow();
    ShowingFullPreview = false;
}

TFullListPreviewForm::TFullListPreviewForm(TPreviewProvider* AProvider, const TPreviewItem& AItem)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), Provider(AProvider),
      Item(AItem) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
}

TFullListPreviewForm::~TFullListPreviewForm() {
    if (FtFullPreview() == this) FtFullPreview() = nullptr;
}

// The event handlers of the preview call this, so the object must outlive the call and is deleted
// later. The shared pointer is cleared first, which lets hovering resume at once; hiding may bring
// a focus event that enters here again, and repeating the steps does no harm.
void TFullListPreviewForm::Release() {
    if (FtFullPreview() == this) FtFullPreview() = nullptr;
    hide();
    deleteLater();
}

void TFullListPreviewForm::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.fillRect(rect(), Qt::white);
    if (Provider && Provider->Paint) Provider->Paint(this, P, Item);
    // Drawn after the provider's painting so that the border stays on top. The rectangle is one
    // less each way because a one-pixel pen draws on its right and bottom edges.
    P.setPen(palette().color(QPalette::WindowText));
    P.drawRect(0, 0, width() - 1, height() - 1);
}

void TFullListPreviewForm::mousePressEvent(QMouseEvent*) { Release(); }

void TFullListPreviewForm::keyPressEvent(QKeyEvent*) { Release(); }

void TFullListPreviewForm::focusOutEvent(QFocusEvent*) {
    if (!ShowingFullPreview) Release();
}

bool TFullListPreviewForm::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowDeactivate && !ShowingFullPreview) Release();
    // Still valid after Release, which only schedules the deletion.
    return QWidget::event(Event);
}

TFullListPreviewButtonForm* PreviewButton() { return FtPreviewButton().data(); }

TFullListPreviewForm* FullListPreview() { return FtFullPreview().data(); }

// Moves the rectangle without changing its size. One from 299 to 401 in an area of 0 to 350 gets
// its left edge at 350 - 102 = 248 and ends at 350. When it is larger than the area, the left and
// top edges win and it sticks out at the right or bottom.
TRect FitRectIntoWorkArea(const TRect& Rect, const TRect& Work) {
    TRect R = Rect;
    const int32_t W = R.Right - R.Left, H = R.Bottom - R.Top;
    if (R.Right > Work.Right) R.Left = std::max(Work.Left, Work.Right - W);
    if (R.Left < Work.Left) R.Left = Work.Left;
    if (R.Top + H > Work.Bottom) R.Top = std::max(Work.Top, Work.Bottom - H);
    if (R.Top < Work.Top) R.Top = Work.Top;
    R.Right = R.Left + W;
    R.Bottom = R.Top + H;
    return R;
}

namespace {

// Whether a visible widget's rectangle holds a screen point.
bool FtCovers(QWidget* Widget, const QPoint& Screen) {
    // A test of geometry alone: another window may lie on top, which is why the caller still asks
    // for the widget under the point.
    return Widget && Widget->isVisible() && Widget->rect().contains(Widget->mapFromGlobal(Screen));
}

} // namespace

void UpdateHoverPreviewButton() {
    // While a widget holds the mouse or a preview is open, the button stays as it is.
    if (QWidget::mouseGrabber() || FtFullPreview()) return;
    const TPoint Mouse = FtCursorPos();
    const QPoint At(Mouse.X, Mouse.Y);
    auto& List = PreviewProviders();
    // The window system is asked for the widget under the pointer only when a
    // provider's list or the button lies there: this step runs on every idle
    // pass, and on X the question is a round trip to the server.
    bool Candidate = FtCovers(FtPreviewButton().data(), At);
    for (TPreviewProvider* P : List) Candidate = Candidate || FtCovers(P->Control, At);
    QWidget* Under = Candidate ? QApplication::widgetAt(At) : nullptr;
    // Walked from the newest provider to the oldest, so the one added last wins where two share a
    // control.
    for (auto It = List.rbegin(); It != List.rend(); ++It) {
        TPreviewProvider* P = *It;
        // With the pointer on the button itself, the button keeps its item. Otherwise it would
        // vanish the moment the mouse reached it, since the list is no longer the widget under the
        // mouse.
        if (FtPreviewButton() && Under && FtInside(Under, FtPreviewButton())) return;
        if (!P->Control || Under != P->Control || !P->HitTest) continue;
        TPoint ButtonPos{}, Anchor{};
        TPreviewItem Item;
        if (!P->HitTest(Mouse, ButtonPos, Item, Anchor)) continue;
        if (!FtPreviewButton()) FtPreviewButton() = new TFullListPreviewButtonForm;
        TFullListPreviewButtonForm* B = FtPreviewButton().data();
        // Refreshed on every hit, even when the button stays in place, because a click uses the
        // provider, anchor and item stored here.
        B->Provider = P;
        B->Anchor = Anchor;
        B->Item = Item;
        if (B->pos() != QPoint(ButtonPos.X, ButtonPos.Y) || !B->isVisible()) {
            B->move(ButtonPos.X, ButtonPos.Y);
            B->show();
        }
        return;
    }
    // Reached when no provider claims the point, also when nothing was a candidate and Under is
    // null.
    if (FtPreviewButton() && FtPreviewButton()->isVisible()) FtPreviewButton()->hide();
}

void HoverPreviewIdleStep() {
    // Input met while the mouse was held or a full preview was open waits.
    if (!FtPointerNews() || QWidget::mouseGrabber() || FtFullPreview()) return;
    // Cleared before the update, so input noted while it runs is kept for the next idle pass.
    FtPointerNews() = false;
    UpdateHoverPreviewButton();
}

void InstallFloatingWindows() {
    static TFtPointerWatch* Watch = nullptr;
    // The watch is installed once, however often this is called, and belongs to the application,
    // which deletes it.
    if (!Watch && qApp) {
        Watch = new TFtPointerWatch;
        Watch->setParent(qApp);
        qApp->installEventFilter(Watch);
    }
    IdleWork().SetIdleStep(TIdleStep::HoverPreviewButton, [] { HoverPreviewIdleStep(); });
    EditUnitServices().ShowBrowseObjectChooser = [](TDoc& Doc) { ShowBrowseObjectToolbar(Doc); };
    EditUnitServices().HideBrowseObjectChooser = [] {
        if (TFloatingToolbar* T = BrowseObjectToolbar(); T && T->isVisible()) T->hide();
    };
}

} // namespace qv
