/*
 * Shows a list of strings in a frameless window and passes the index of the picked one to a
 * callback. ShowBrowseList replaces a list that is still open, and the constructor computes the
 * size, the scroll buttons and the position. Mouse and key events are forwarded to methods that
 * change two shared values, Top (first visible row) and Selected, which paintEvent draws. The form
 * deletes itself when closed, and its destructor stores both values for the next list to restore.
 */
#include "shell/BrowseStrListForm.h"

#include "foundation/DialogSupport.h"
#include "foundation/InterfaceColors.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace qv {

namespace {

// Each index is kept with its text, so a position is restored only if the next list has the same
// string in the same place. An index of -1 means nothing is stored.
struct TBlMemory {
    int32_t Top = -1;
    std::string TopText;
    int32_t Selected = -1;
    std::string SelectedText;
};

TBlMemory& BlMemory() {
    static TBlMemory Memory;
    return Memory;
}

// The QPointer becomes null by itself when the form is deleted, so nobody has to clear it on
// closing.
QPointer<TBrowseStrListForm>& BlOpen() {
    static QPointer<TBrowseStrListForm> Open;
    return Open;
}

// TColor holds red in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor BlColor(TColor C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

// Compares byte by byte, ignoring case as tolower sees it. The casts are needed because tolower is
// undefined for negative char values, which UTF-8 bytes can be.
bool BlStartsWith(const std::string& Text, const std::string& Prefix) {
    if (Prefix.size() > Text.size()) return false;
    for (size_t I = 0; I < Prefix.size(); ++I)
        if (std::tolower(static_cast<unsigned char>(Text[I])) != std::tolower(static_cast<unsigned char>(Prefix[I])))
            return false;
    return true;
}

// The picture of a scroll button (the "NAVBTNS" strip: first, page up, line up,
// line down, page down, last), drawn as arrows 9 by 10 pixels, scaled.
void BlDrawArrow(QPainter& P, const QRect& R, int32_t Button, const QColor& Color) {
    // One drawing unit per 14 pixels of height: a button 28 high gets S = 2, and lower ones never
    // fall below 1.
    const int S = std::max(1, R.height() / 14);
    const QPoint C = R.center();
    const bool Up = Button <= 2;
    auto Triangle = [&](int Dy) {
        const int Y = C.y() + Dy * S;
        QPolygon Poly;
        if (Up) Poly << QPoint(C.x() - 4 * S, Y + 2 * S) << QPoint(C.x() + 4 * S, Y + 2 * S) << QPoint(C.x(), Y - 2 * S);
        else Poly << QPoint(C.x() - 4 * S, Y - 2 * S) << QPoint(C.x() + 4 * S, Y - 2 * S) << QPoint(C.x(), Y + 2 * S);
        P.drawPolygon(Poly);
    };
    P.setPen(Color);
    P.setBrush(Color);
    // Buttons 3, 4 and 5 map to 2, 1 and 0, so both directions share the shapes below and differ
    // only in where they point.
    const int Kind = Up ? Button : 5 - Button;   // 0 end, 1 page, 2 line
    if (Kind == 2) {
        Triangle(0);
    } else if (Kind == 1) {
        Triangle(-2);
        Triangle(2);
    } else {
        Triangle(1);
        const int Y = C.y() + (Up ? -3 : 3) * S;
        P.drawRect(C.x() - 4 * S, Y - S / 2, 8 * S, std::max(1, S));
    }
}

} // namespace

// Lays out the window from the font and the screen, restores the last position and starts the
// repeat timer. The form must be created with new, since WA_DeleteOnClose deletes it after
// close().
TBrowseStrListForm::TBrowseStrListForm(const std::vector<std::string>& List, const TPoint& At,
                                       std::function<void(int32_t)> Picked)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), Items(List),
      OnPicked(std::move(Picked)) {
    // Qt does not clear the background with this attribute, so paintEvent has to fill the whole
    // window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is held, and the selection could
    // not follow the pointer.
    setMouseTracking(true);
    const QFontMetrics Metrics(font());
    int32_t Tallest = 0, Widest = 0;
    for (const std::string& S : Items) {
        const QRect B = Metrics.boundingRect(QString::fromStdString(S));
        Tallest = std::max(Tallest, int32_t(std::max(B.height(), Metrics.height())));
        Widest = std::max(Widest, int32_t(Metrics.horizontalAdvance(QString::fromStdString(S))));
    }
    // Leaves 3 pixels above and below the text; paintEvent relies on the same 3.
    RowHeight = Tallest + 6;
    TextWidth = std::min(ScreenWidth * 2 / 3, Widest);
    const int32_t Count = int32_t(Items.size());
    const int32_t Limit = ScreenHeight * 3 / 4;
    const int32_t H = RowHeight;
    int32_t Height;
    // The 64-bit product avoids overflow on very long lists. With a screen height of 1080 the
    // limit is 810: at 22 pixels a row, 36 rows need 798 and fit, while 37 need 820 and switch to
    // scrolling.
    ScrollMode = int64_t(Count) * H + 6 > Limit;
    if (ScrollMode) {
        const int32_t L = std::max(3, (Limit - 6) / H);
        // Two row heights go to the button strips at the top and bottom; the minimum of 3 above
        // leaves at least one row for the list.
        Rows = L - 2;
        Height = L * H + 6;
        Buttons[0] = QRect(3, 3, H, H);
        Buttons[1] = QRect(3 + H, 3, H, H);
        // The third button takes the rest of the strip. For a text width of 200 and rows of 22 it
        // starts at 47 and is 190 wide, ending level with the list area at 237.
        Buttons[2] = QRect(3 + 2 * H, 3, TextWidth - (3 + 2 * H) + 37, H);
        const int32_t Y = Height - H - 3;
        Buttons[3] = QRect(3, Y, TextWidth - 2 * H + 34, H);
        Buttons[4] = QRect(Buttons[3].right() + 1, Y, H, H);
        Buttons[5] = QRect(Buttons[4].right() + 1, Y, H, H);
        ListArea = QRect(3, H + 3, TextWidth + 34, Rows * H);
    } else {
        Rows = Count;
        Height = Count * H + 6;
        ListArea = QRect(3, 3, TextWidth + 34, Rows * H);
    }
    // Back where the user was, when the list there is the same.
    const TBlMemory& M = BlMemory();
    if (M.Top >= 0 && M.Top + Rows <= Count && Items[size_t(M.Top)] == M.TopText) Top = M.Top;
    if (M.Selected >= 0 && M.Selected < Count && Items[size_t(M.Selected)] == M.SelectedText) Selected = M.Selected;
    else Selected = Top;
    // If the restored selection lies outside the visible rows, the view moves to it. With 100
    // items, 34 rows and item 90 selected, Top becomes 66, the last full page.
    if (Selected < Top || Selected >= Top + Rows) Top = std::clamp(Selected, 0, std::max(0, Count - Rows));

    const int32_t Width = TextWidth + 40;
    resize(Width, Height);
    int32_t X = At.X, Y = At.Y;
    if (At.X == BrowseListCentred) {
        QRect Frame(ScreenLeft, ScreenTop, ScreenWidth, ScreenHeight);
        if (MainForm() && MainForm()->Widget()) Frame = MainForm()->Widget()->frameGeometry();
        X = Frame.left() + (Frame.width() - Width) / 2;
        Y = Frame.top() + (Frame.height() - Height) / 2;
    } else {
        const int32_t Right = ScreenLeft + ScreenWidth, Bottom = ScreenTop + ScreenHeight;
        X = std::max(ScreenLeft, std::min(X, Right - Width));
        // A list that would pass the bottom edge opens upwards from the point: Y 900 with height
        // 300 on a 1080 screen gives 600. The next line keeps the top edge on the screen.
        if (Y + Height > Bottom) Y = std::min(Y, Bottom) - Height;
        Y = std::max(ScreenTop, Y);
    }
    move(X, Y);
    FTimer = new QTimer(this);
    FTimer->setInterval(100);
    QObject::connect(FTimer, &QTimer::timeout, this, [this] { Tick(); });
    FTimer->start();
}

// Saving here covers every way the form can go, including deletion by ShowBrowseList.
TBrowseStrListForm::~TBrowseStrListForm() { Remember(); }

void TBrowseStrListForm::Remember() {
    TBlMemory& M = BlMemory();
    const int32_t Count = int32_t(Items.size());
    M.Top = Top;
    M.TopText = Top >= 0 && Top < Count ? Items[size_t(Top)] : std::string();
    M.Selected = Selected;
    M.SelectedText = Selected >= 0 && Selected < Count ? Items[size_t(Selected)] : std::string();
}

// Scrolls just far enough to show the row: with 10 rows and Top 0, index 12 sets Top to 3. An
// index out of range is ignored.
void TBrowseStrListForm::SelectIndex(int32_t Index) {
    if (Index == Selected || Index < 0 || Index >= int32_t(Items.size())) return;
    if (Index < Top) Top = Index;
    else if (Index >= Top + Rows) Top = Index - Rows + 1;
    Selected = Index;
    update();
}

// Moves the view but not the selection, which may scroll out of sight. Pages move by Rows - 1, so
// one row stays visible as a link.
void TBrowseStrListForm::ScrollStep(int32_t Button) {
    const int32_t Count = int32_t(Items.size());
    const int32_t Old = Top;
    switch (Button) {
    case 0: Top = 0; break;
    case 1: Top = std::max(0, Top - Rows + 1); break;
    case 2: Top = std::max(0, Top - 1); break;
    case 3: Top = std::min(Count - Rows, Top + 1); break;
    case 4: Top = std::min(Count - Rows, Top + Rows - 1); break;
    case 5: Top = Count - Rows; break;
    default: break;
    }
    Top = std::max(0, Top);
    if (Top != Old) update();
}

// Runs every 100 ms and acts only while the pointer is on the held button. The first tick is
// merely counted, so scrolling begins with the second and a short click does not repeat.
void TBrowseStrListForm::Tick() {
    if (PressedButton >= 6 || !Buttons[PressedButton].contains(FMouse)) return;
    ++RepeatCount;
    if (RepeatCount >= 2) ScrollStep(PressedButton);
}

// The index and the callback are copied before close(), which leads to the form's deletion. The
// callback runs last, when the list is already closed.
void TBrowseStrListForm::Pick() {
    const int32_t Index = Selected;
    auto Picked = OnPicked;
    close();
    if (Picked && Index >= 0 && Index < int32_t(Items.size())) Picked(Index);
}

void TBrowseStrListForm::HandleKey(int Key) {
    const int32_t Last = int32_t(Items.size()) - 1;
    switch (Key) {
    case Qt::Key_Return: case Qt::Key_Enter: Pick(); return;
    case Qt::Key_Escape: close(); return;
    case Qt::Key_PageUp: SelectIndex(std::max(0, Selected - Rows + 1)); return;
    case Qt::Key_PageDown: SelectIndex(std::min(Last, Selected + Rows - 1)); return;
    case Qt::Key_Home: SelectIndex(0); return;
    case Qt::Key_End: SelectIndex(Last); return;
    case Qt::Key_Up: SelectIndex(std::max(0, Selected - 1)); return;
    case Qt::Key_Down: SelectIndex(std::min(Last, Selected + 1)); return;
    default: return;
    }
}

// Each character extends the search text, ignoring case. With "Alpha", "Beta" and "Bravo", typing
// b selects "Beta" and then r selects "Bravo"; a further x matches nothing, beeps and starts a new
// search.
void TBrowseStrListForm::HandleChar(char16_t Char) {
    if (Char < 32) return;
    SearchText += QString(QChar(Char)).toStdString();
    int32_t Found = -1;
    for (int32_t I = 0; I < int32_t(Items.size()) && Found < 0; ++I)
        if (BlStartsWith(Items[size_t(I)], SearchText)) Found = I;
    if (Found < 0) {
        SearchText.clear();
        QApplication::beep();
        update();
        return;
    }
    // A selection that still matches is kept, even if an earlier item matches too.
    if (Selected < 0 || !BlStartsWith(Items[size_t(Selected)], SearchText)) SelectIndex(Found);
    else update();
}

// With Top 10, the list area starting at 25 and rows of 22, y = 70 falls in the third visible row,
// index 12. Points outside the list or past the last item give -1.
int32_t TBrowseStrListForm::RowAt(const QPoint& Point) const {
    if (!ListArea.contains(Point) || RowHeight <= 0) return -1;
    const int32_t Row = Top + (Point.y() - ListArea.top()) / RowHeight;
    return Row < int32_t(Items.size()) ? Row : -1;
}

// The value 6 stands for "no button", here and in PressedButton.
int32_t TBrowseStrListForm::ButtonAt(const QPoint& Point) const {
    if (!ScrollMode) return 6;
    for (int32_t I = 0; I < 6; ++I)
        if (Buttons[I].contains(Point)) return I;
    return 6;
}

void TBrowseStrListForm::MouseDownAt(const QPoint& Point) {
    FMouse = Point;
    MouseDown = true;
    const int32_t Row = RowAt(Point);
    if (Row >= 0) {
        SelectIndex(Row);
        return;
    }
    const int32_t Button = ButtonAt(Point);
    if (Button < 6) {
        PressedButton = Button;
        RepeatCount = 0;
        // The grab ensures that the release arrives even outside the window; MouseUpAt ends it.
        grabMouse();
    }
}

// Picks the selected row or finishes a scroll button. A release whose press did not reach this
// window is ignored.
void TBrowseStrListForm::MouseUpAt(const QPoint& Point) {
    FMouse = Point;
    if (!MouseDown) return;
    MouseDown = false;
    if (PressedButton >= 6) {
        if (RowAt(Point) >= 0) Pick();
        return;
    }
    const int32_t Button = PressedButton;
    // The line buttons step here only if Tick has not already been repeating them; the other four
    // step on release in any case.
    if (Buttons[Button].contains(Point) && (Button == 0 || Button == 1 || Button == 4 || Button == 5 || RepeatCount < 2))
        ScrollStep(Button);
    releaseMouse();
    PressedButton = 6;
    RepeatCount = 0;
}

void TBrowseStrListForm::MouseMoveAt(const QPoint& Point) {
    FMouse = Point;
    // While a scroll button is held, the pointer must not change the selection.
    if (PressedButton < 6) return;
    const int32_t Row = RowAt(Point);
    if (Row >= 0) SelectIndex(Row);
}

void TBrowseStrListForm::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const TInterfaceColors& C = InterfaceColors();
    const QColor Menu = BlColor(C.MenuBackground), MenuText = BlColor(C.MenuText), Gray = BlColor(C.MenuGrayText);
    P.fillRect(rect(), Menu);
    P.setPen(palette().color(QPalette::Mid));
    P.drawRect(rect().adjusted(0, 0, -1, -1));
    const int32_t Count = int32_t(Items.size());
    if (ScrollMode)
        for (int32_t I = 0; I < 6; ++I) {
            const bool Enabled = I <= 2 ? Top > 0 : Top + Rows < Count;
            // Limits the arrow to a square at the button's left end, as buttons 2 and 3 are much
            // wider than high.
            BlDrawArrow(P, Buttons[I].intersected(QRect(Buttons[I].topLeft(), QSize(RowHeight, RowHeight))),
                        I, Enabled ? MenuText : Gray);
        }
    const QFontMetrics Metrics(font());
    for (int32_t R = 0; R < Rows && Top + R < Count; ++R) {
        const int32_t Index = Top + R;
        const QRect Row(ListArea.left(), ListArea.top() + R * RowHeight, ListArea.width(), RowHeight);
        const bool Sel = Index == Selected;
        if (Sel) P.fillRect(Row, BlColor(C.Highlight));
        P.setPen(Sel ? BlColor(C.HighlightText) : MenuText);
        // The 34 pixels are margins of 17 on each side, which leaves the TextWidth set in the
        // constructor; longer strings end in an ellipsis.
        const QString Text = Metrics.elidedText(QString::fromStdString(Items[size_t(Index)]), Qt::ElideRight,
                                                Row.width() - 34);
        P.drawText(Row.left() + 17, Row.top() + 3 + Metrics.ascent(), Text);
    }
}

void TBrowseStrListForm::keyPressEvent(QKeyEvent* Event) {
    const QString Text = Event->text();
    switch (Event->key()) {
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Up: case Qt::Key_Down: HandleKey(Event->key()); return;
    default: break;
    }
    for (QChar Ch : Text) HandleChar(Ch.unicode());
}

void TBrowseStrListForm::mousePressEvent(QMouseEvent* Event) { MouseDownAt(Event->position().toPoint()); }
// Qt sends this event in place of the second press of a quick pair. Without it, the second of two
// fast clicks on a scroll button would be lost.
void TBrowseStrListForm::mouseDoubleClickEvent(QMouseEvent* Event) { MouseDownAt(Event->position().toPoint()); }
void TBrowseStrListForm::mouseReleaseEvent(QMouseEvent* Event) { MouseUpAt(Event->position().toPoint()); }
void TBrowseStrListForm::mouseMoveEvent(QMouseEvent* Event) { MouseMoveAt(Event->position().toPoint()); }

void TBrowseStrListForm::focusOutEvent(QFocusEvent* Event) {
    QWidget::focusOutEvent(Event);
    // Losing the focus closes the list, except while a scroll button is held.
    if (PressedButton >= 6) close();
}

// An empty list does nothing and leaves an open one alone. The old form is deleted before the new
// one is built, so that its position is already stored when the new constructor reads it. The
// callback is not called if the user closes the list without picking.
void ShowBrowseList(const std::vector<std::string>& Items, const TPoint& At, std::function<void(int32_t)> Picked) {
    if (Items.empty()) return;
    if (TBrowseStrListForm* Old = BlOpen().data()) delete Old;
    auto* Form = new TBrowseStrListForm(Items, At, std::move(Picked));
    BlOpen() = Form;
    Form->show();
    Form->raise();
    Form->activateWindow();
    Form->setFocus();
}

TBrowseStrListForm* OpenBrowseList() { return BlOpen().data(); }

void ResetBrowseListMemory() { BlMemory() = TBlMemory{}; }

} // namespace qv
