/*
 * Puts the scroll bar model on a Qt widget and builds the list and combo controls that use it. The
 * bar forwards mouse, wheel and timer events to the model and paints from the rectangles the model
 * computed. The list keeps its native bar hidden as the holder of the top row and lays a
 * TScrollBarEx over its right edge, synchronised at each paint. The combo box reports opening and
 * closing through callbacks, and the hint window chains itself into these to appear beside the
 * open list.
 */
#include "foundation/ScrollControlsW.h"

#include "foundation/DialogSupport.h"
#include "foundation/InterfaceColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QWheelEvent>

namespace qv {

namespace {

QColor ScrollQColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// QRect takes a size where TRect holds edges; its bottom() and right() then name the last pixel
// inside, one less than the TRect edge.
QRect ScrollQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }

// The arrow glyphs, drawn as the symbol font would show them: a small solid
// triangle pointing the given way, centred in the rectangle.
void ScrollDrawArrow(QPainter& Painter, const QRectF& Box, int Direction /* 0 up 1 down 2 left 3 right */) {
    // A quarter of the shorter side, at least 3. The triangle is twice this wide at its base and
    // this high: in a 17-pixel square, 8.5 by 4.25.
    qreal Size = std::max<qreal>(3, std::min(Box.width(), Box.height()) / 4.0);
    QPointF C = Box.center();
    QPolygonF Shape;
    switch (Direction) {
    case 0: Shape << QPointF(C.x() - Size, C.y() + Size / 2) << QPointF(C.x() + Size, C.y() + Size / 2) << QPointF(C.x(), C.y() - Size / 2); break;
    case 1: Shape << QPointF(C.x() - Size, C.y() - Size / 2) << QPointF(C.x() + Size, C.y() - Size / 2) << QPointF(C.x(), C.y() + Size / 2); break;
    case 2: Shape << QPointF(C.x() + Size / 2, C.y() - Size) << QPointF(C.x() + Size / 2, C.y() + Size) << QPointF(C.x() - Size / 2, C.y()); break;
    default: Shape << QPointF(C.x() - Size / 2, C.y() - Size) << QPointF(C.x() - Size / 2, C.y() + Size) << QPointF(C.x() + Size / 2, C.y()); break;
    }
    Painter.drawPolygon(Shape);
}

std::function<TColor()>& ColorSchemeBackgroundQuery() {
    // The built-in default scheme's page background, until the colour manager answers.
    static std::function<TColor()> Query = [] { return RGB(255, 255, 255); };
    return Query;
}

} // namespace

// ---------------------------------------------------------------------------
// TScrollBarEx

TScrollBarEx::TScrollBarEx(QWidget* Parent, bool IsVertical) : QWidget(Parent) {
    Vertical = IsVertical;
    // Must be set before the resize below, which uses it and may lead to a layout.
    Thickness = SystemThickness();
    FRepeat.setInterval(50);
    // The timer carries no pointer position, so the step uses the last one the mouse events
    // stored. At 50 ms a tick, stepping sets in about half a second after the press.
    QObject::connect(&FRepeat, &QTimer::timeout, this, [this] {
        if (RepeatTick()) StepAt(TPoint{FLastMouse.x(), FLastMouse.y()});
    });
    // Without tracking, Qt sends moves only while a button is held, and parts would not light up
    // under a hovering pointer.
    setMouseTracking(true);
    if (Vertical)
        resize(Thickness, 100);
    else
        resize(100, Thickness);
}

int32_t TScrollBarEx::SystemThickness() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// A length of zero or less stands for the widget's own extent along the bar.
void TScrollBarEx::Layout(int32_t Length) { CalcLayout(Length > 0 ? Length : (Vertical ? height() : width())); }

void TScrollBarEx::resizeEvent(QResizeEvent*) { Layout(); }

// Paints in two passes: first the flat areas (track and end square), then the parts with a frame
// and a glyph. Nothing here depends on the widget's own place, so with Offset the bar can be drawn
// by a painter for another surface.
void TScrollBarEx::PaintBar(QPainter& Painter, QPoint Offset) {
    const TInterfaceColors& Colors = InterfaceColors();
    Painter.save();
    Painter.translate(Offset);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    for (uint8_t Part = 0; Part < ScrollPartCount; ++Part) {
        if (!IsVisible(Part) || Part == spThumb) continue;
        QRect Box = ScrollQRect(PartRects[Part]);
        if (Part == spTrack) {
            // Before and after the thumb.
            QRect Thumb = ScrollQRect(PartRects[spThumb]);
            // The track is filled on either side of the thumb, not beneath it. QRect edges are
            // inclusive: a thumb from 40 to 60 has its bottom at 59, so the upper piece ends at 39
            // and the lower begins at 60.
            QRect Before = Box, After = Box;
            if (Vertical) {
                Before.setBottom(Thumb.top() - 1);
                After.setTop(Thumb.bottom() + 1);
            } else {
                Before.setRight(Thumb.left() - 1);
                After.setLeft(Thumb.right() + 1);
            }
            Painter.fillRect(Before, ScrollQColor(Colors.Track));
            Painter.fillRect(After, ScrollQColor(Colors.Track));
            continue;
        }
        if (Part == spEndSquare) {
            Painter.fillRect(Box, ScrollQColor(Colors.Track));
            continue;
        }
    }
    for (uint8_t Part : {spFirstArrow, spThumb, spSecondArrow, spPrevious, spBrowse, spNext}) {
        if (!IsVisible(Part)) continue;
        QRect Box = ScrollQRect(PartRects[Part]);
        bool Pressed = PressedPart == Part;
        // A pressed part keeps the lit frame even when it is not the hot one, as MouseDown clears
        // HotPart.
        bool Lit = Pressed || HotPart == Part;
        Painter.fillRect(Box, ScrollQColor(Pressed ? Colors.Highlight : Colors.Face));
        Painter.setPen(ScrollQColor(Lit ? Colors.HighlightFrame : LightenColor(Colors.Highlight, 50)));
        Painter.setBrush(Qt::NoBrush);
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so both
        // are reduced to keep the frame inside the part.
        Painter.drawRect(Box.adjusted(0, 0, -1, -1));
        QColor GlyphColor = ScrollQColor(Pressed ? Colors.HighlightText : Colors.Text);
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(GlyphColor);
        QRectF Glyph(Box);
        // Previous and next show two arrows, set a sixth of the height above and below the middle;
        // they point up and down on horizontal bars too.
        qreal Shift = Box.height() / 6.0;
        switch (Part) {
        case spFirstArrow: ScrollDrawArrow(Painter, Glyph, Vertical ? 0 : 2); break;
        case spSecondArrow: ScrollDrawArrow(Painter, Glyph, Vertical ? 1 : 3); break;
        case spPrevious:
            ScrollDrawArrow(Painter, Glyph.translated(0, -Shift), 0);
            ScrollDrawArrow(Painter, Glyph.translated(0, Shift), 0);
            break;
        case spNext:
            ScrollDrawArrow(Painter, Glyph.translated(0, -Shift), 1);
            ScrollDrawArrow(Painter, Glyph.translated(0, Shift), 1);
            break;
        case spBrowse: {
            qreal R = std::max<qreal>(2, std::min(Box.width(), Box.height()) / 6.0);
            // Smoothing is switched on for the circle alone; the straight edges of the other parts
            // stay crisp without it.
            Painter.setRenderHint(QPainter::Antialiasing, true);
            Painter.drawEllipse(Glyph.center(), R, R);
            Painter.setRenderHint(QPainter::Antialiasing, false);
            break;
        }
        default: break;
        }
        Painter.setBrush(Qt::NoBrush);
    }
    Painter.restore();
}

void TScrollBarEx::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    // Covers any stretch that no part occupies, for instance when the bar is too short for a
    // track.
    Painter.fillRect(rect(), ScrollQColor(InterfaceColors().Track));
    PaintBar(Painter, QPoint(0, 0));
}

void TScrollBarEx::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    // Stored before the model is called, because the repeat timer will step at this point.
    FLastMouse = Event->position().toPoint();
    MouseDown(TPoint{FLastMouse.x(), FLastMouse.y()});
}

void TScrollBarEx::mouseMoveEvent(QMouseEvent* Event) {
    // Kept up to date during a hold as well, so the repeat follows the pointer: off the pressed
    // arrow, the steps stop.
    FLastMouse = Event->position().toPoint();
    MouseMove(TPoint{FLastMouse.x(), FLastMouse.y()});
}

void TScrollBarEx::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    FLastMouse = Event->position().toPoint();
    MouseUp(TPoint{FLastMouse.x(), FLastMouse.y()});
}

void TScrollBarEx::leaveEvent(QEvent*) { MouseLeave(); }

// A hidden bar must not go on stepping.
void TScrollBarEx::hideEvent(QHideEvent*) { FRepeat.stop(); }

void TScrollBarEx::HandleWheel(QWheelEvent* Event) {
    QPoint Angle = Event->angleDelta();
    // Falls back on sideways movement when there is no vertical one. Qt reports 120 for a usual
    // wheel notch, the same unit the model expects.
    int Delta = Angle.y() != 0 ? Angle.y() : Angle.x();
    Wheel(Delta, Event->modifiers() & Qt::ShiftModifier, Event->modifiers() & Qt::ControlModifier,
          Event->buttons() != Qt::NoButton, QApplication::wheelScrollLines(), false);
    // Accepted even if the position stays put, so that the wheel at the end of the range does not
    // scroll the parent.
    Event->accept();
}

void TScrollBarEx::wheelEvent(QWheelEvent* Event) { HandleWheel(Event); }

// ---------------------------------------------------------------------------

TScrollBar95::TScrollBar95(Qt::Orientation Orientation, QWidget* Parent) : QScrollBar(Orientation, Parent) {
    // Hands the initial page size to Qt, whose own default page step would otherwise remain in
    // force.
    SetPageSize(PageSize);
}

void TScrollBar95::SetPageSize(int32_t Size) {
    PageSize = Size;
    setPageStep(Size);
}

// ---------------------------------------------------------------------------
// TListBoxEx

TListBoxEx::TListBoxEx(QWidget* Parent) : QListWidget(Parent) {
    // The native bar is only hidden from view: its value still decides what the list shows.
    // Scrolling per item makes that value a row number, on which TopIndex and the bar's positions
    // rely.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setUniformItemSizes(true);
    // Created without a parent because it will be a sibling of the list, not a child;
    // UpdateScrollBar attaches it to the list's parent. Until then nothing else owns it, hence the
    // deletion tied to the list's end below.
    ScrollBar = new TScrollBarEx(nullptr, true);
    ScrollBar->hide();
    // The bar moves the list through the native bar; the repaint that follows brings the new top
    // row back to it.
    ScrollBar->OnChange = [this] { verticalScrollBar()->setValue(ScrollBar->Position); };
    QObject::connect(this, &QObject::destroyed, ScrollBar, &QObject::deleteLater);
}

int TListBoxEx::ItemHeight() const {
    // The first row stands for all, as the item sizes are uniform. An empty list has no row to
    // ask, so the font height takes over.
    int Row = count() > 0 ? sizeHintForRow(0) : -1;
    return Row > 0 ? Row : fontMetrics().height();
}

// Counts whole rows only: a viewport of 100 with rows of 16 shows 6, and a partly visible seventh
// does not count.
int TListBoxEx::VisibleRows() const { return viewport()->height() / std::max(1, ItemHeight()); }

int TListBoxEx::TopIndex() const { return verticalScrollBar()->value(); }

bool TListBoxEx::NeedsScrollBar() const { return VisibleRows() < count(); }

// Runs after each paint of the list, so changes in rows, size or top row reach the bar without
// separate notifications. The bar is shown only for a visible top-to-bottom list that has a parent
// and more rows than fit.
void TListBoxEx::UpdateScrollBar() {
    QWidget* Host = parentWidget();
    if (!Host || flow() != QListView::TopToBottom || !NeedsScrollBar() || !isVisible()) {
        ScrollBar->hide();
        return;
    }
    // Changing the parent hides a widget in Qt, so show() is needed again further down.
    if (ScrollBar->parentWidget() != Host) ScrollBar->setParent(Host);
    int Rows = VisibleRows();
    ScrollBar->Min = 0;
    ScrollBar->Max = count();
    // Paging keeps one row in common: with 10 rows visible it moves by 9.
    ScrollBar->LargeChange = std::max(1, Rows - 1);
    ScrollBar->PageSize = Rows;
    // Assigned directly, not with SetPosition, which would fire OnChange and send the value back
    // to the list in the middle of its paint.
    ScrollBar->Position = TopIndex();
    int Border = frameWidth();
    int Thick = ScrollBar->Thickness;
    // Coordinates are those of the shared parent: the bar lies inside the list's frame, against
    // its right edge.
    ScrollBar->setGeometry(x() + width() - Border - Thick, y() + Border, Thick, viewport()->height());
    ScrollBar->Layout(viewport()->height());
    ScrollBar->raise();
    ScrollBar->show();
    ScrollBar->update();
}

void TListBoxEx::paintEvent(QPaintEvent* Event) {
    QListWidget::paintEvent(Event);
    UpdateScrollBar();
}

void TListBoxEx::hideEvent(QHideEvent* Event) {
    QListWidget::hideEvent(Event);
    // A sibling does not disappear along with the list, so it is hidden here.
    ScrollBar->hide();
}

void TListBoxEx::wheelEvent(QWheelEvent* Event) {
    // With the bar showing, the wheel follows the model's rules for notches and pages; otherwise
    // Qt handles it.
    if (ScrollBar->isVisible())
        ScrollBar->HandleWheel(Event);
    else
        QListWidget::wheelEvent(Event);
}

// ---------------------------------------------------------------------------

TNonFlickListBox::TNonFlickListBox(QWidget* Parent) : TListBoxEx(Parent) {
    // paintEvent fills the viewport itself, so Qt need not do so first.
    viewport()->setAutoFillBackground(false);
}

// Three cases: unset takes the palette's base colour, the special value 0xFF000000 asks the colour
// scheme, and anything else is the colour itself. The comparison is unsigned because that value is
// negative as a signed 32-bit number.
QColor TNonFlickListBox::EffectiveBackground() const {
    if (BackgroundColor == UnsetInt32) return palette().color(QPalette::Base);
    if (uint32_t(BackgroundColor) == 0xFF000000u) return ScrollQColor(ColorSchemeBackgroundQuery()());
    return ScrollQColor(BackgroundColor);
}

// The strip below the last row, or an empty rectangle when the rows fill the height. With 3 rows
// of 16 from the top index on and a height of 100, it starts at 48 and is 52 high.
QRect TNonFlickListBox::UncoveredRect() const {
    int Covered = std::max(0, count() - TopIndex()) * ItemHeight();
    QRect Client = viewport()->rect();
    if (Covered >= Client.height()) return QRect();
    return QRect(Client.left(), Client.top() + Covered, Client.width(), Client.height() - Covered);
}

void TNonFlickListBox::paintEvent(QPaintEvent* Event) {
    {
        // The frame is composed off screen, so filling under the rows cannot flicker
        // either; what matters is that nothing is left unpainted.
        QPainter Painter(viewport());
        Painter.fillRect(viewport()->rect(), EffectiveBackground());
    }
    // The painter above is confined to its own block because the base class opens another on the
    // same viewport, and Qt allows one at a time.
    TListBoxEx::paintEvent(Event);
}

// ---------------------------------------------------------------------------
// TAdvComboBox

TAdvComboBox::TAdvComboBox(QWidget* Parent) : TComboBoxW(Parent) {
    QObject::connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        // Index changes made while the list counts as dropped down are not reported; those made by
        // code in the closed state are, since the signal does not tell them apart.
        if (!FDropped && OnSelect) OnSelect();
    });
    view()->installEventFilter(this);
}

// Only notes the key and passes the event on, so the list still closes in its usual way. The flag
// stays set until the next opening clears it.
bool TAdvComboBox::eventFilter(QObject* Watched, QEvent* Event) {
    // Escape in the open list cancels the choice: nothing is selected.
    if (Watched == view() && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape)
        SelectionCancelled = true;
    return TComboBoxW::eventFilter(Watched, Event);
}

void TAdvComboBox::DropDown() { showPopup(); }

void TAdvComboBox::showPopup() {
    SelectionCancelled = false;
    // Set before OnDropDown runs, so index changes its handler makes do not count as selections.
    // The handler comes before the popup itself and can still alter the items.
    FDropped = true;
    PlayEventSound(410);
    if (OnDropDown) OnDropDown();
    TComboBoxW::showPopup();
}

void TAdvComboBox::hidePopup() {
    // The toolkit also hides the list when the box itself hides: a list that
    // never opened does not close up.
    if (FDropped && OnCloseUp) OnCloseUp();
    TComboBoxW::hidePopup();
    // Cleared last, so OnCloseUp still runs in the dropped state; a further hide then finds it
    // false and does not report again.
    FDropped = false;
}

void TAdvComboBox::keyPressEvent(QKeyEvent* Event) {
    // A plain arrow key on the closed box opens the list where Qt would change the selection. With
    // Alt held, or with the list open, Qt's own handling applies.
    if ((Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) && !FDropped &&
        !(Event->modifiers() & Qt::AltModifier)) {
        DropDown();
        return;
    }
    TComboBoxW::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// TComboBoxHint

namespace {

// Serves both before and after the list has opened: ShowHint runs too early for real list geometry
// and gets an estimate, which the list watcher then corrects.
void PlaceComboHint(TComboBoxHint& Hint) {
    TAdvComboBox* Box = Hint.Box;
    const QPoint BoxTopLeft = Box->mapToGlobal(QPoint(0, 0));
    const QWidget* List = Box->view()->window();
    if (!List || List == Box->window() || !List->isVisible()) {
        // Before the list shows: the width it will get (a view never shown
        // reports a default width of its own), below the box.
        const int DropWidth = std::max(Box->width(), Box->view()->minimumWidth());
        Hint.move(ComboHintLeft(BoxTopLeft.x(), Box->width(), DropWidth, Hint.width()), BoxTopLeft.y() + Box->height());
        return;
    }
    // Beside the list as it stands (the toolkit may have widened it, or opened
    // it above the box where there is no room below), and never reaching
    // beyond its ends: a hint asked as tall as the list takes the rows the
    // list really shows.
    const QRect L = List->geometry();
    // Measured from the box's left edge to the list's right one, as ComboHintLeft adds it to the
    // box position. right() is the last pixel inside, hence the 1: a box at 100 and a list ending
    // at pixel 299 give 200.
    const int DropWidth = std::max(Box->width(), L.right() + 1 - BoxTopLeft.x());
    if (Hint.height() > L.height()) Hint.resize(Hint.width(), L.height());
    Hint.move(ComboHintLeft(BoxTopLeft.x(), Box->width(), DropWidth, Hint.width()), L.top());
}

// Places the hint again each time the open list shows, moves or is resized.
class TComboListWatcher : public QObject {
public:
    TComboListWatcher(TComboBoxHint* Hint, QObject* Owner) : QObject(Owner), FHint(Hint) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        const QEvent::Type T = Event->type();
        if (FHint && FHint->isVisible() && (T == QEvent::Show || T == QEvent::Move || T == QEvent::Resize))
            PlaceComboHint(*FHint);
        // Never swallows an event: the watcher only reacts, and the list must still receive it.
        return false;
    }

private:
    // The watcher belongs to the list's window and may outlive the hint; this pointer turns null
    // when the hint is destroyed.
    QPointer<TComboBoxHint> FHint;
};

} // namespace

TComboBoxHint::TComboBoxHint(TAdvComboBox* ComboBox, std::function<void(TComboBoxHint*, QPainter&, int)> PaintHint,
                             int Width, int Height)
    : QWidget(ComboBox, Qt::ToolTip | Qt::FramelessWindowHint), OnPaintHint(std::move(PaintHint)),
      HintWidth(Width), HintHeight(Height), Box(ComboBox) {
    // Taking the activation would draw keyboard input away from the open list.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Handlers already set on the box are kept and called from the new ones. A handler assigned to
    // the box later replaces the hint's, so the owner should set its own first. The new ones hold
    // this hint, which must live as long as the box can call them.
    auto PreviousDrop = Box->OnDropDown;
    Box->OnDropDown = [this, PreviousDrop] {
        if (PreviousDrop) PreviousDrop();
        ShowHint();
    };
    auto PreviousClose = Box->OnCloseUp;
    Box->OnCloseUp = [this, PreviousClose] {
        HideHint();
        if (PreviousClose) PreviousClose();
    };
    // The highlighted item of the open list decides what the hint shows.
    QObject::connect(Box, qOverload<int>(&QComboBox::highlighted), this, [this](int Item) {
        // Repeated signals for the same item would only repaint the same picture.
        if (Item == LastItem) return;
        LastItem = Item;
        update();
    });
    // The list's own window is placed by the toolkit only once it shows: the
    // hint follows it then, and whenever it moves or changes size.
    if (QWidget* List = Box->view()->window(); List && List != Box->window())
        List->installEventFilter(new TComboListWatcher(this, List));
}

void TComboBoxHint::ShowHint() {
    QPalette Colors = palette();
    Colors.setColor(QPalette::Window, Colors.color(QPalette::ToolTipBase));
    setPalette(Colors);
    setAutoFillBackground(true);
    // Back to the requested size on each opening, since the last placement may have cut the height
    // down to the list's.
    resize(HintWidth, HintHeight);
    PlaceComboHint(*this);
    // Starts from the box's current item; the highlight signals take over from there.
    LastItem = Box->currentIndex();
    show();
    raise();
}

void TComboBoxHint::HideHint() { hide(); }

void TComboBoxHint::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    if (OnPaintHint) {
        // A handler paints everything itself, background included. LastItem can be -1 when the box
        // has no current item, so it must cope with that.
        OnPaintHint(this, Painter, LastItem);
        return;
    }
    Painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    Painter.setPen(palette().color(QPalette::ToolTipText));
    // Without a handler the hint shows the item's full text, wrapped; for -1 Qt returns an empty
    // text and only the background appears.
    Painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::TextWordWrap, Box->itemText(LastItem));
}

} // namespace qv
