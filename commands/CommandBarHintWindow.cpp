// Hovering over command bars: the overflow window an extendable bar opens
// under itself, the banner under it that names the category, and the advanced
// tooltip with a command's long hint; all timed by the bar's 50 ms timer, which
// runs only while the mouse is over the bar, its overflow window or banner, or
// while a tooltip is being timed (an idle program wakes no bar up).
#include "commands/CommandBar.h"
#include "commands/CommandBarHints.h"

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Fields.h"
#include "document/Services.h"
#include "foundation/RichViewerControlsW.h"
#include "foundation/Utils.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

// Masked to 31 bits, so the count wraps to 0 rather than going past 0x7FFFFFFF; HwElapsed relies
// on the same mask.
uint32_t HwNow() { return CommandTickCount() & 0x7FFFFFFF; }
// A stamp of 0 means the clock is not running, and nothing elapses on it. The masked difference
// survives a wrap: from 0x7FFFFFF0 to 0x10 it gives 0x20, that is 32 ms. The limit itself does not
// count as elapsed, only more than it.
bool HwElapsed(uint32_t Since, uint32_t Ms) { return Since != 0 && ((HwNow() - Since) & 0x7FFFFFFF) > Ms; }
// Raises a tick of 0 to 1, because EnterTime, LeaveTime and HoverStart use 0 for "not running".
uint32_t HwStamp() { return std::max<uint32_t>(1, HwNow()); }

bool HwCustomizing() { return CommandBarHooks().Customizing(); }
bool HwAppActive() { return CommandBarHooks().ApplicationActive(); }
bool HwCaptured() { return CommandBarHooks().MouseCaptured(); }
TPoint HwCursor() { return CommandBarHooks().CursorPos(); }
TRect HwWorkArea() { return CommandBarHooks().WorkArea(); }
bool HwBannersOn() { return ToolbarManagerExists() && ToolbarManager().ActiveSettings().Banners; }
bool HwClassicStyle() { return ToolbarManagerExists() && ToolbarManager().ActiveSettings().Style == 1; }

TRect HwScreenRect(const QWidget* W) {
    const QPoint O = W->mapToGlobal(QPoint(0, 0));
    return TRect{O.x(), O.y(), O.x() + W->width(), O.y() + W->height()};
}
// Right and bottom edges are exclusive, so two rectangles that share an edge never both contain
// the pointer.
bool HwInside(const TRect& R, const TPoint& P) { return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom; }

// Category names and banner texts break lines with '\r', while Qt breaks at '\n'. Measuring and
// painting must both go through here, or the measured height would not fit the painted lines.
std::string HwCrs(const std::string& Text) {
    std::string Out = Text;
    std::replace(Out.begin(), Out.end(), '\r', '\n');
    return Out;
}

// One banner serves all bars. The pointer stays null until BannerWindow(true) is called, and the
// window's Bar field tells which bar is using it at the moment.
std::unique_ptr<TCommandBarCatHintWindow>& TheBanner() {
    static std::unique_ptr<TCommandBarCatHintWindow> W;
    return W;
}
std::unique_ptr<TCommandBarExtHintWindow>& TheExtHint() {
    static std::unique_ptr<TCommandBarExtHintWindow> W;
    return W;
}

constexpr Qt::WindowFlags FloatingFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;

} // namespace

// ---------------------------------------------------------------------------
// Windows

TExtCommandBarForm::TExtCommandBarForm(TCommandBar& Owner) : QWidget(nullptr, FloatingFlags), Parent(&Owner) {
    // The overflow must appear without activating its window, so that the keyboard focus stays
    // where the user is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    Bar = new TCommandBar(this);
    Bar->IsOverflowBar = true;
    // ParentBar makes the inner bar hand its timer, hover and tooltip calls to the owner. Timing
    // state therefore lives in the owner alone, and the inner bar never starts a timer of its own.
    Bar->ParentBar = &Owner;
    Bar->Tag = Owner.Tag;
    Bar->Customisable = Owner.Customisable;
    Bar->move(0, 0);
}

TCommandBarCatHintWindow::TCommandBarCatHintWindow() : QWidget(nullptr, FloatingFlags) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    BannerFont = CommandBannerFont();
}

// Wraps the text to the room between R.Left and the right edge of the work area, then makes the
// banner at least as wide as R. With a work area of 0 to 1000, R from 950 to 990 and text 40 wide,
// it first spans 950 to 1002 and is then moved to 948 to 1000.
void TCommandBarCatHintWindow::PlaceUnder(const TRect& R) {
    const TRect Work = HwWorkArea();
    QFontMetrics M(BannerFont);
    const QRect Measured =
        M.boundingRect(QRect(R.Left, R.Bottom, std::max(1, Work.Right - R.Left), 10000), Qt::TextWordWrap, QString::fromLatin1(HwCrs(Text).c_str()));
    TRect Out{R.Left, R.Bottom, R.Left + Measured.width() + 12, R.Bottom + Measured.height() + 8};
    if (Out.Right < R.Right) Out.Right = R.Right;
    if (Out.Right > Work.Right) {
        const int Shift = Out.Right - Work.Right;
        Out.Left -= Shift;
        Out.Right -= Shift;
    }
    // Runs after the right edge is fitted, so the left edge wins when the banner is wider than the
    // work area.
    if (Out.Left < Work.Left) {
        Out.Right += Work.Left - Out.Left;
        Out.Left = Work.Left;
    }
    // Kept in screen coordinates: CursorOverTracking hit-tests it and WMTimer places the long hint
    // beside it.
    Rect = Out;
    setGeometry(Out.Left, Out.Top, Out.Right - Out.Left, Out.Bottom - Out.Top);
}

// Width of the widest line without word wrap. ShowOverflow needs it when a vertical bar's overflow
// has no height and so offers no useful width of its own.
int TCommandBarCatHintWindow::TextWidth() const {
    QFontMetrics M(BannerFont);
    return M.boundingRect(QRect(0, 0, 10000, 10000), 0, QString::fromLatin1(HwCrs(Text).c_str())).width();
}

void TCommandBarCatHintWindow::paintEvent(QPaintEvent*) {
    QPainter P(this);
    // The banner normally has no top edge because it hangs from the window above it. With an
    // overflow of height 0 nothing is shown above, and the banner has to close its own frame.
    const bool TopLine = Bar && Bar->VerticalBand && Bar->OverflowBar() && Bar->OverflowBar()->height() == 0;
    PaintCommandBanner(P, rect(), Text, TopLine);
}

QFont CommandBannerFont() {
    QFont F("Arial");
    F.setPointSize(10);
    F.setBold(true);
    return F;
}

// Gives the height for a fixed width, with the margins PlaceUnder adds: 12 pixels across and 8
// down. A width of 100 wraps the text at 88.
int CommandBannerHeight(const std::string& Text, int Width) {
    const QFontMetrics M(CommandBannerFont());
    const QRect Measured = M.boundingRect(QRect(0, 0, std::max(1, Width - 12), 10000), Qt::TextWordWrap,
                                          QString::fromLatin1(HwCrs(Text).c_str()));
    return Measured.height() + 8;
}

void PaintCommandBanner(QPainter& P, const QRect& R, const std::string& Text, bool TopLine) {
    const bool ClassicGrey = ToolbarManagerExists() && ToolbarManager().ActiveSettings().BackgroundColor == 0xC0C0C0;
    P.fillRect(R, ClassicGrey ? QColor(224, 224, 224) : QColor(240, 240, 240));
    P.setPen(QColor(128, 128, 128));
    P.drawLine(R.left(), R.top(), R.left(), R.bottom());
    P.drawLine(R.right(), R.top(), R.right(), R.bottom());
    P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
    if (TopLine) P.drawLine(R.left(), R.top(), R.right(), R.top());
    P.setFont(CommandBannerFont());
    P.setPen(QColor(0, 0, 128));
    // The 4 pixels at the top are half of the 8 added to the measured text height, which leaves
    // the other half below the text.
    P.drawText(R.adjusted(0, 4, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromLatin1(HwCrs(Text).c_str()));
}

void TCommandBarCatHintWindow::mousePressEvent(QMouseEvent*) {
    // A click on the banner is a click on its bar (nothing outside customising).
}

TCommandBarExtHintWindow::TCommandBarExtHintWindow() : QWidget(nullptr, FloatingFlags) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    Viewer = new TRichViewer(this);
    Viewer->Margin = 7;
    Viewer->TextColor = QToolTip::palette().color(QPalette::ToolTipText);
    Viewer->BackgroundColor = QToolTip::palette().color(QPalette::ToolTipBase);
    setStyleSheet("TCommandBarExtHintWindow { border: 1px solid gray; }");
}

void TCommandBarExtHintWindow::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.setPen(QColor(118, 118, 118));
    P.drawRect(0, 0, width() - 1, height() - 1);
}

// Finds the narrowest width, in steps of 5, that needs no more lines than StartWidth does. From
// 300, if 285 still gives three lines and 280 gives four, the result is 285. The window itself is
// made 2 pixels larger both ways for its frame.
int TCommandBarExtHintWindow::LayOut(const std::string& Hint, int StartWidth, int MinWidth) {
    Text = Hint;
    int W = StartWidth;
    Viewer->resize(W, 100);
    Viewer->SetText(Hint);
    size_t Lines = Viewer->Lines.size();
    // Narrow in 5-pixel steps while the lines stay as many.
    while (W - 5 >= MinWidth) {
        Viewer->resize(W - 5, 100);
        Viewer->SetText(Hint);
        if (Viewer->Lines.size() > Lines) {
            // The failed attempt has already broken the text anew, so the last good width must be
            // laid out again before the lines are counted.
            Viewer->resize(W, 100);
            Viewer->SetText(Hint);
            break;
        }
        W -= 5;
    }
    LineCount = int(std::max<size_t>(1, Viewer->Lines.size()));
    // The 2 * 7 is the viewer's Margin above and below the text; the two must change together.
    // Both factors are held to at least 1, so an empty hint still gets a height.
    const int H = 2 * 7 + LineCount * std::max(1, Viewer->LineHeight);
    // The offset of 1 leaves the outer pixel free for the frame drawn in paintEvent, which the
    // child viewer would otherwise cover.
    Viewer->setGeometry(1, 1, W, H);
    resize(W + 2, H + 2);
    return W;
}

// With Create false this only looks the window up and may return null.
TCommandBarCatHintWindow* BannerWindow(bool Create) {
    if (!TheBanner() && Create) TheBanner() = std::make_unique<TCommandBarCatHintWindow>();
    return TheBanner().get();
}
TCommandBarExtHintWindow* ExtHintWindow(bool Create) {
    if (!TheExtHint() && Create) TheExtHint() = std::make_unique<TCommandBarExtHintWindow>();
    return TheExtHint().get();
}

// Both windows sit in function statics, which would otherwise hold them until after main returns;
// widgets must be gone before the QApplication is. A later call with Create true makes them anew.
void FreeCommandBarHintWindows() {
    TheBanner().reset();
    TheExtHint().reset();
}

// Copies the banner's state without creating the window; if there is none, the default state is
// returned.
TBannerState BannerState() {
    TBannerState S;
    if (TCommandBarCatHintWindow* W = TheBanner().get()) {
        S.Text = W->Text;
        S.Rect = W->Rect;
        S.Bar = W->Bar;
        S.Visible = W->isVisible();
    }
    return S;
}

TExtHintState ExtHintState() {
    TExtHintState S;
    if (TCommandBarExtHintWindow* W = TheExtHint().get()) {
        S.Rect = HwScreenRect(W);
        S.Rect = TRect{W->x(), W->y(), W->x() + W->width(), W->y() + W->height()};
        S.Bar = W->Bar;
        S.Visible = W->isVisible();
        S.Text = W->Text;
        S.Lines = W->LineCount;
    }
    return S;
}

// ---------------------------------------------------------------------------
// Banner texts

std::string CategoryBannerText(int Category, bool Custom) {
    // An index out of range gives an empty text instead of reading past the category table.
    if (Category < 0 || Category >= CommandCategoryCount) return std::string();
    std::string Text = CommandCategory(Category).Name ? CommandCategory(Category).Name : "";
    TDoc* Doc = CurrentDoc();
    // While customising, or with no document open, the counts mean nothing and the plain category
    // name is used.
    if (Custom || !Doc) return Text;
    int Hyperlinks = 0, Footnotes = 0, Endnotes = 0, DropCaps = 0;
    for (const auto& F : Doc->Fields) {
        if (!F) continue;
        if (F->Kind == fkField && F->FieldType == ftHyperlink) ++Hyperlinks;
        else if (F->Kind == fkNoteText) (F->IsEndnote ? Endnotes : Footnotes)++;
        else if (F->Kind == fkDropCap) ++DropCaps;
    }
    char Buffer[128];
    // A pattern with a single %d ignores B, since printf skips surplus arguments. Longer results
    // would be cut at the buffer's size.
    auto Fmt = [&Buffer](const char* Pattern, int A, int B = 0) {
        std::snprintf(Buffer, sizeof Buffer, Pattern, A, B);
        return std::string(Buffer);
    };
    switch (Category) {
        // A count is shown from two upwards: three hyperlinks give "Hyperlinks (3)", a single one
        // leaves the plain name.
        case 11: if (Hyperlinks > 1) return Fmt("Hyperlinks (%d)", Hyperlinks); break;
        case 16: case 17:
            if (const TAutoList* List = CaretParagraphList(*Doc); List && List->SingleLevel == 0)
                return Category == 16 ? "Bulleted\rOutline List" : "Numbered\rOutline List";
            break;
        case 20: {
            // Unlike the hyperlink and note counts, which cover all the document's fields, this
            // one counts selected objects only.
            const int N = Doc->CollectSelectedObjects(nullptr, nullptr, 1);
            if (N > 1) return Fmt("Pictures (%d)", N);
            break;
        }
        case 21: {
            const int N = Doc->CollectSelectedObjects(nullptr, nullptr, 2);
            if (N > 1) return Fmt("Horizontal\rLines (%d)", N);
            break;
        }
        case 22: if (Footnotes > 1) return Fmt("Footnotes (%d)", Footnotes); break;
        case 23: if (Endnotes > 1) return Fmt("Endnotes (%d)", Endnotes); break;
        // Both counts are shown here even when they are 0 or 1.
        case 24: return Fmt("Footnotes (%d) &\rEndnotes (%d)", Footnotes, Endnotes);
        case 28: if (DropCaps > 1) return Fmt("Drop Caps (%d)", DropCaps); break;
        default: break;
    }
    return Text;
}


// ---------------------------------------------------------------------------
// The bar's side

TCommandBar* TCommandBar::OverflowBar() const { return OverflowForm ? OverflowForm->Bar : nullptr; }

bool TCommandBar::ShowsBanner() const { return !(Tag == 7 && HwClassicStyle()); }

std::string TCommandBar::BannerText() const { return CategoryBannerText(Tag, HwCustomizing()); }

namespace {
// Declared ahead because EnsureTimer comes before the typing filter that the definition needs.
void HwWatchTyping();
} // namespace

void TCommandBar::EnsureTimer() {
    // From the pointer's first visit on, keys and presses are watched (a click
    // may come before the first tick).
    HwWatchTyping();
    if (ParentBar) {
        ParentBar->EnsureTimer();
        return;
    }
    // Calling this again while the timer runs changes nothing, so callers need not check first.
    if (FTimer == 0) FTimer = startTimer(50);
}

void TCommandBar::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != FTimer) {
        TButtonHost::timerEvent(Event);
        return;
    }
    // Must come before the check below: this tick may close the overflow or hide the tooltip, and
    // the timer can then stop at once.
    WMTimer();
    // Nothing left to watch: the timer stops until the mouse comes back.
    if (!Expanded && HoverStart == 0 && !IsExtHintShown() && !CursorOverTracking() && EnterTime == 0) {
        killTimer(FTimer);
        // Zero is what lets EnsureTimer start the timer again.
        FTimer = 0;
    }
}

// True over the bar itself, its open overflow or the banner while that belongs to this bar. Moving
// from the bar into either window thus does not count as leaving.
bool TCommandBar::CursorOverTracking() const {
    if (!isVisible()) return false;
    const TPoint C = HwCursor();
    if (HwInside(HwScreenRect(this), C)) return true;
    if (Expanded && OverflowForm && OverflowForm->isVisible() && HwInside(HwScreenRect(OverflowForm), C)) return true;
    if (TCommandBarCatHintWindow* B = TheBanner().get())
        if (B->Bar == this && B->isVisible() && HwInside(B->Rect, C)) return true;
    return false;
}

// Covers a dropped combo list or an open menu button, on the bar or on its overflow. TrackHover
// uses it to keep the bar expanded when the pointer is in such a popup, outside the tracked
// rectangles.
bool TCommandBar::OwnsActivePopup() const {
    if (auto* Combo = dynamic_cast<TCommandBarComboBox*>(QApplication::focusWidget()))
        if (Combo->ListShown && (Combo->Bar == this || (Combo->Bar && Combo->Bar->ParentBar == this))) return true;
    if (TCommandBarButton* B = OpenMenuButton())
        return B->Owner == this || (OverflowBar() && B->Owner == OverflowBar());
    return false;
}

namespace {

// Keys typed anywhere but on a bar, or a press on a bar: the user is writing or
// clicking, not resting on the bar. A bar the pointer happens to stay on must not
// drop its overflow over the line being written, so typing collapses an open
// overflow, and both disarm the rest until the pointer moves.
struct TRestMark {
    bool Disarmed = false;
    TPoint At;
};
TRestMark& RestMark() {
    static TRestMark Mark;
    return Mark;
}

// Climbs the parents because the event may go to a child, such as a combo box inside the bar.
// Anything that is not a widget counts as not on a bar.
bool HwOnABar(QObject* Object) {
    for (auto* W = qobject_cast<QWidget*>(Object); W; W = W->parentWidget())
        if (dynamic_cast<TCommandBar*>(W) || dynamic_cast<TExtCommandBarForm*>(W)) return true;
    return false;
}

void HwDisarmRest() {
    TRestMark& Mark = RestMark();
    Mark.Disarmed = true;
    Mark.At = HwCursor();
    // Throws away rests already under way; otherwise a bar could open on time counted before the
    // key or press.
    for (TCommandBar* Bar : AllCommandBars()) Bar->EnterTime = 0;
}

// An overflow that holds the focus widget is spared, since the typing then belongs to it.
void HwKeysTyped() {
    HwDisarmRest();
    for (TCommandBar* Bar : AllCommandBars())
        if (Bar->Expanded && !(Bar->OverflowForm && Bar->OverflowForm->isAncestorOf(QApplication::focusWidget())))
            Bar->CloseOverflow();
}

class TBarTypingFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Only observes: it returns false on every path, so keys and presses reach their targets
    // unchanged. Auto-repeats are skipped, as the first press of a held key has already done the
    // work.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (!Watched->isWidgetType()) return false;
        if (Event->type() == QEvent::KeyPress && !HwOnABar(Watched) && !static_cast<QKeyEvent*>(Event)->isAutoRepeat())
            HwKeysTyped();
        // An open overflow stays open under a click in it; a closed one waits
        // for the pointer to move.
        else if (Event->type() == QEvent::MouseButtonPress && HwOnABar(Watched))
            HwDisarmRest();
        return false;
    }
};

void HwWatchTyping() {
    static bool Watching = false;
    // Without an application nothing is marked as done, so a later call can still install the
    // filter. Once installed, a single filter serves all bars and is owned by qApp.
    if (Watching || !qApp) return;
    Watching = true;
    qApp->installEventFilter(new TBarTypingFilter(qApp));
}

// The rest on a bar counts only once the pointer moved after the last keys or press.
bool HwRestDisarmed() {
    TRestMark& Mark = RestMark();
    if (!Mark.Disarmed) return false;
    const TPoint C = HwCursor();
    // Compared with the position saved at the key or press, so a move of one pixel is enough to
    // arm the rest again.
    if (C.X == Mark.At.X && C.Y == Mark.At.Y) return true;
    Mark.Disarmed = false;
    return false;
}

} // namespace

// One step of the open and close logic, run on each tick. Resting on the bar runs EnterTime and
// leads to ShowOverflow; being away from an expanded bar runs LeaveTime and leads to
// CloseOverflow. Bars that are not Extendable have neither.
void TCommandBar::TrackHover() {
    HwWatchTyping();
    if (!Extendable) return;
    if (!isVisible() || !HwAppActive()) {
        CloseOverflow();
        return;
    }
    if (HwCustomizing()) {
        // The bar being customised stays expanded, so that its hidden commands
        // can be edited too; every other bar collapses.
        if (BeingCustomized() && !IsOverflowBar) {
            if (!Expanded && OverflowBar() && OverflowBar()->RowsUsed > 0) ShowOverflow();
        } else if (Expanded) {
            CloseOverflow();
        }
        return;
    }
    const bool Menu = IsMenuModeActive();
    const bool Over = CursorOverTracking();
    if (!Over && !(Menu && OwnsActivePopup())) {
        if (Expanded) {
            // A captured mouse or focus inside the overflow means that the user is still working
            // there, even with the pointer elsewhere, so the leave clock is not consulted.
            if (HwCaptured()) return;
            if (OverflowForm && OverflowForm->isAncestorOf(QApplication::focusWidget())) return;
            if (auto* Combo = dynamic_cast<TCommandBarComboBox*>(QApplication::focusWidget()))
                if (Combo->Bar == OverflowBar()) return;
            if (Menu && !OwnsActivePopup()) {
                CloseOverflow();
                return;
            }
            // The first tick outside only stamps LeaveTime; a later one closes the overflow once
            // more than 200 ms have passed. Brief slips off the edge are forgiven, because coming
            // back resets the stamp.
            if (LeaveTime != 0 && HwElapsed(LeaveTime, 200)) CloseOverflow();
            else if (LeaveTime == 0) LeaveTime = HwStamp();
        } else {
            EnterTime = 0;
        }
        return;
    }
    LeaveTime = 0;
    const TToolbarMetrics& M = CurrentToolbarMetrics();
    // Only the inside of the bar starts a rest. With a Gap of 4, a bar from 100 to 300 reacts from
    // 104 up to 296, while its rim still counts as being over the bar.
    TRect Shrunk = HwScreenRect(this);
    Shrunk.Left += M.Gap;
    Shrunk.Top += M.Gap;
    Shrunk.Right -= M.Gap;
    Shrunk.Bottom -= M.Gap;
    if (Expanded || !HwInside(Shrunk, HwCursor())) return;
    if (HwRestDisarmed()) {
        EnterTime = 0;
        return;
    }
    if (EnterTime != 0) {
        // Not while a menu or drop-down is open, even one of this bar's own: the
        // overflow would drop over it and take the click meant for it.
        if (HwElapsed(EnterTime, 500) && !Menu && !HwCaptured() &&
            !CommandBarHooks().MouseOperationActive())
            ShowOverflow();
    } else {
        EnterTime = HwStamp();
    }
}

// Places and shows the overflow and, if enabled, the banner under it. Does nothing when already
// expanded.
void TCommandBar::ShowOverflow() {
    if (!Extendable || Expanded) return;
    Expanded = true;
    const bool Banners = HwBannersOn();
    TCommandBarCatHintWindow* Banner = nullptr;
    if (Banners) {
        Banner = BannerWindow(true);
        // The banner is shared, so its present bar must collapse before this one claims it;
        // closing later would hide the banner just set up here.
        if (Banner->Bar && Banner->Bar != this) Banner->Bar->CloseOverflow();
    }
    if (!OverflowForm) OverflowForm = new TExtCommandBarForm(*this);
    TCommandBar* Over = OverflowBar();
    Over->SizesLeftwards = SizesLeftwards;
    if (!VerticalBand) update(0, height() - 3, width(), 3);
    int W = VerticalBand ? Over->width() : width();
    if (VerticalBand && Over->height() == 0 && Banners && Banner) {
        Banner->Text = BannerText();
        // An empty overflow has no width worth using, so the banner's text decides it, with 50
        // pixels to spare.
        W = Banner->TextWidth() + 50;
    }
    const QPoint O = mapToGlobal(QPoint(0, 0));
    const TRect Work = HwWorkArea();
    int X, Y;
    if (VerticalBand) {
        // Both sides overlap the bar by one pixel. With Alignment 2, a bar at 1000 and a width of
        // 200 put the overflow at 801, ending at 1001; otherwise it starts on the bar's last pixel
        // column.
        X = Alignment == 2 ? O.x() + 1 - W : O.x() + width() - 1;
        // Moves the overflow up when it would come too near the bottom. With a work area ending at
        // 1000, a height of 300 and banners on, the lowest top is 640, so a bar at 700 opens it at
        // 640.
        Y = std::min(O.y(), Work.Bottom - Over->height() - (Banners ? 30 : 0) - 30);
    } else {
        X = O.x();
        Y = O.y() + height() - (Tag == 31 && Over->height() > 0 ? 1 : 0);
    }
    OverflowForm->setGeometry(X, Y, std::max(1, W), std::max(0, Over->height()));
    Over->setFixedWidth(std::max(1, W));
    // With no height the form stays hidden, yet the bar still counts as expanded and may show its
    // banner alone.
    if (Over->height() > 0) OverflowForm->show();
    Over->show();
    if (Banners && Banner) {
        Banner->Bar = this;
        Banner->Text = BannerText();
        if (ShowsBanner()) {
            Banner->PlaceUnder(TRect{X, Y, X + W, Y + std::max(0, Over->height())});
            Banner->show();
            Banner->update();
        } else {
            Banner->hide();
        }
    }
    EnterTime = LeaveTime = 0;
    update();
}

// Gives the banner back, hides the overflow and restores the bar's lower edge. The tooltip and
// both clocks are reset even if the bar was not expanded, which TrackHover counts on when the
// application loses activity.
void TCommandBar::CloseOverflow() {
    if (Expanded) {
        if (TCommandBarCatHintWindow* B = TheBanner().get())
            if (B->Bar == this) {
                B->hide();
                B->Bar = nullptr;
            }
        if (OverflowForm) OverflowForm->hide();
        Expanded = false;
        if (!VerticalBand) update(0, height() - 3, width(), 3);
    }
    HideExtHint();
    EnterTime = LeaveTime = 0;
}

// Starts the wait for the long hint; a new call restarts it for the new control. An overflow bar
// passes the call on, so HoverControl may point to a control on either bar.
void TCommandBar::BeginHover(void* Control, int32_t Command) {
    if (ParentBar) {
        ParentBar->BeginHover(Control, Command);
        return;
    }
    if (!AdvancedTooltips || HwCaptured()) return;
    if ((Command == cmToolbarSeparator) && !HwCustomizing()) return;
    HoverControl = Control;
    HoverCommand = Command;
    HoverStart = HwStamp();
    EnsureTimer();
}

void TCommandBar::HideExtHint() {
    if (ParentBar) {
        ParentBar->HideExtHint();
        return;
    }
    // Also cancels a hint still waiting to appear. After this, no hint comes up until BeginHover
    // is called again.
    HoverStart = 0;
    TCommandBarExtHintWindow* W = TheExtHint().get();
    // The hint window is shared too, so a bar may hide it and clear the help id only while it is
    // the owner.
    if (W && W->Bar == this) {
        W->hide();
        W->Bar = nullptr;
        HotKeyManager().ExtHintHelpId = 0;
    }
}

bool TCommandBar::IsExtHintShown() const {
    const TCommandBar* Owner = ParentBar ? ParentBar : this;
    TCommandBarExtHintWindow* W = TheExtHint().get();
    return W && W->Bar == Owner && W->isVisible();
}

// Works from its input alone and reads no window. Beside a vertical bar the hint goes 3 pixels off
// its outer side, under the overflow or banner if there is one, else level with the cursor.
TPoint PlaceExtHint(const TExtHintPlaceInput& In) {
    TPoint P;
    const TRect& Work = In.WorkArea;
    if (In.VerticalBand) {
        P.X = In.Alignment == 2 ? In.Bar.Left - In.Width - 3 : In.Bar.Right + 3;
        if (In.Below.Right > In.Below.Left || In.Below.Bottom > In.Below.Top) {
            P.Y = In.Below.Bottom + 3;
            if (P.Y + In.Height > Work.Bottom - 30) P.Y = In.Below.Top - In.Height - 3;
        } else {
            P.Y = std::min(In.Cursor.Y, Work.Bottom - In.Height - 30);
        }
        return P;
    }
    P.X = In.UseCursorX ? In.Cursor.X : In.Bar.Left + 2 + In.RightOfBar;
    // With the bar's left at 100, RightOfBar 300 and a hint 150 wide, X is 402. In a work area
    // from 0 to 500 that ends at 552, so X becomes -52 and the next line brings it to 0.
    if (P.X + In.Width > Work.Right) P.X = In.Bar.Left - In.Width - 2;
    if (P.X < Work.Left) P.X = Work.Left;
    P.Y = In.Bar.Bottom + 3;
    // Keeps 30 pixels free at the bottom of the work area; a hint that would reach into them goes
    // above the bar instead.
    if (P.Y + In.Height > Work.Bottom - 30) P.Y = In.Bar.Top - In.Height - 3;
    return P;
}

// First updates the overflow, then either shows a hint that is due or checks whether the one shown
// should go. Overflow bars return at once because the owner handles their controls too.
void TCommandBar::WMTimer() {
    if (ParentBar) return;
    TrackHover();
    TCommandBarExtHintWindow* W = TheExtHint().get();
    const bool Owned = W && W->Bar == this;
    if (HoverStart != 0 && HwElapsed(HoverStart, 3000) && HwAppActive() && !Owned && !HwCaptured()) {
        if (IsMenuModeActive()) {
            // Clears HoverStart as well, so the hint does not pop up as soon as the menu closes.
            HideExtHint();
            return;
        }
        QToolTip::hideText();
        W = ExtHintWindow(true);
        // The former owner's hide clears the shared help id, so it must run before the new id is
        // stored below.
        if (W->Bar && W->Bar != this) W->Bar->HideExtHint();
        W->Bar = this;
        int32_t HelpId = 0;
        const std::string Hint = CommandManager().GetExtHint(HoverCommand, HelpId);
        HotKeyManager().ExtHintHelpId = HelpId;
        const TScaledToolbarSizes& Sizes = ScaledToolbarSizes();
        const int Width = W->LayOut(Hint, Sizes.TooltipInitialWidth, Sizes.TooltipMinWidth);
        TExtHintPlaceInput In;
        In.Bar = HwScreenRect(this);
        In.WorkArea = HwWorkArea();
        In.Cursor = HwCursor();
        In.Width = W->width();
        In.Height = W->height();
        (void)Width;
        In.VerticalBand = VerticalBand && !Palette && Extendable;
        In.Alignment = Alignment;
        TCommandBarCatHintWindow* Banner = TheBanner().get();
        const bool OwnBanner = Banner && Banner->Bar == this && Banner->isVisible();
        if (In.VerticalBand) {
            if ((HwBannersOn() && OwnBanner) ) In.Below = Banner->Rect;
            else if (Expanded && OverflowForm && OverflowForm->isVisible() && OverflowBar()->height() > 0)
                In.Below = HwScreenRect(OverflowForm);
        }
        const bool EmptyOverflow = !OverflowBar() || OverflowBar()->Buttons.empty();
        In.UseCursorX = (Tag == 7 && HwClassicStyle()) || (Extendable && EmptyOverflow && !HwBannersOn());
        In.RightOfBar = width();
        // A banner wider than the bar pushes the hint further right, so that it does not cover the
        // banner.
        if (Expanded && OwnBanner) In.RightOfBar = std::max(width(), Banner->Rect.Right - Banner->Rect.Left);
        const TPoint P = PlaceExtHint(In);
        W->move(P.X, P.Y);
        W->show();
        W->raise();
        return;
    }
    // From the tick after showing, the hint stays only while the pointer is over the control that
    // called for it.
    if (Owned) {
        const TPoint C = HwCursor();
        bool OverControl = false;
        if (auto* B = static_cast<TCommandBarButton*>(HoverControl)) {
            // HoverControl is matched against the buttons that exist now before its Bounds are
            // read. A button removed meanwhile matches nothing, and the hint is hidden.
            for (auto& Own : Buttons)
                if (Own.get() == B && HwInside(HwScreenRect(this), C)) {
                    // Bounds are relative to the bar, so the screen position is converted first.
                    // Combo boxes are widgets and are compared by their screen rectangles.
                    const QPoint L = mapFromGlobal(QPoint(C.X, C.Y));
                    OverControl = L.x() >= B->Bounds.Left && L.x() < B->Bounds.Right && L.y() >= B->Bounds.Top && L.y() < B->Bounds.Bottom;
                }
            for (TCommandBarComboBox* Combo : Combos)
                if (static_cast<void*>(Combo) == HoverControl) OverControl = HwInside(HwScreenRect(Combo), C);
            if (TCommandBar* Over = OverflowBar()) {
                for (auto& Own : Over->Buttons)
                    if (Own.get() == B && Over->isVisible()) {
                        const QPoint L = Over->mapFromGlobal(QPoint(C.X, C.Y));
                        OverControl = L.x() >= B->Bounds.Left && L.x() < B->Bounds.Right && L.y() >= B->Bounds.Top && L.y() < B->Bounds.Bottom;
                    }
                for (TCommandBarComboBox* Combo : Over->Combos)
                    if (static_cast<void*>(Combo) == HoverControl) OverControl = HwInside(HwScreenRect(Combo), C);
            }
        }
        if (!OverControl) HideExtHint();
    }
}

} // namespace qv
