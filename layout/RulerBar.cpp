// The ruler control: the model's bitmap on screen and the mouse turned into drags.
#include "layout/RulerBar.h"

#include "document/Doc.h"
#include "foundation/DialogSupport.h"
#include "foundation/PersonalizeControlsW.h"
#include "platform/GdiQt.h"

#include <QApplication>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace qv {

// Puts the ruler model on screen and feeds it the mouse, leaving all geometry and document edits
// to the model. A left press refreshes the model and may start a drag; while one runs, the widget
// holds the mouse grab, the document's RulerTracking flag is set, and the value hint and guide
// lines follow each move. Release, a right press or a lost grab ends it, and the flag, hint and
// guides are then cleared together. Painting reads the document's state anew except during a drag,
// when the model's own state is kept.
int32_t RulerThickness() {
    const TRulerMetrics& M = RulerMetrics();
    // With the unscaled default metrics this is 2 + 2 * 8 + 6 + 2 = 26 pixels: the two markers and
    // the left box stacked, with a margin above and below.
    return M.FirstLineMarkerTop + 2 * M.MarkerHeight + M.LeftBoxHeight + 2;
}

TRulerBar::TRulerBar(TDoc& Doc, bool Vertical, QWidget* Parent) : QWidget(Parent), Model(Doc, Vertical) {
    // Without tracking Qt sends moves only while a button is held, and the sizing cursors and the
    // new-tab preview mark need moves with no button down.
    setMouseTracking(true);
    // Qt no longer erases the background, so paintEvent has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (Vertical) setFixedWidth(RulerThickness());
    else setFixedHeight(RulerThickness());
    FDragHint = new QLabel(this, Qt::ToolTip);
    FDragHint->setAutoFillBackground(true);
    FDragHint->setMargin(2);
    FDragHint->hide();
    Model.Hooks.RepaintAllRulers = [] { RepaintAllRulerBars(); };
}

void RepaintAllRulerBars() {
    for (QWidget* W : QApplication::allWidgets())
        if (auto* Bar = dynamic_cast<TRulerBar*>(W)) Bar->Repaint();
}

void RefreshAllRulers() {
    RepaintAllRulerBars();
    PlayEventSound(RulerSoundTabSwitch);
}

TRulerBar::~TRulerBar() = default;

void TRulerBar::Repaint() {
    Model.Valid = false;
    update();
}

void TRulerBar::RefreshFromDocument() {
    if (Model.Refresh()) update();
}

void TRulerBar::CancelMode() {
    const bool Dragging = Model.DragMode != rdNone;
    if (!Dragging) return;
    // The model is cancelled before the grab is released: releaseMouse can deliver an UngrabMouse
    // event, and event() would start a second cancel if a drag were still marked as running.
    Model.CancelMode();
    HideGuides();
    if (QWidget::mouseGrabber() == this) releaseMouse();
    SetTracking(false);
    update();
}

void TRulerBar::SetTracking(bool On) {
    // The flag lives in the document, which both of its rulers can share; the callback runs on a
    // real change and not on repeated calls.
    if (Model.Doc.RulerTracking == On) return;
    Model.Doc.RulerTracking = On;
    if (DragStateChanged) DragStateChanged();
}

void TRulerBar::resizeEvent(QResizeEvent* Event) {
    Model.Width = width();
    Model.Height = height();
    Repaint();
    QWidget::resizeEvent(Event);
}

void TRulerBar::paintEvent(QPaintEvent*) {
    Model.Width = width();
    Model.Height = height();
    // The bitmap is replaced only when it is too small, so after the widget shrinks it stays
    // larger and just its top left part is drawn.
    if (!FBitmap || FBitmap->Width < width() || FBitmap->Height < height()) {
        FBitmap = std::make_unique<TServiceBitmap>(std::max(1, width()), std::max(1, height()));
        FBitmap->AllocateBits();
    }
    // The state is read afresh, and painted with any drag in progress.
    Model.PaintState(Model.DragMode == rdNone ? Model.ReadState() : Model.State, FBitmap.get());
    QPainter Painter(this);
    Painter.drawImage(QPoint(0, 0), BitmapImage(*FBitmap->DIB), QRect(0, 0, width(), height()));
    PaintPersonalizeHighlight(Painter, rect(), pfRulers);
}

namespace {
TPoint RulerPointOf(const QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    return TPoint{P.x(), P.y()};
}
bool RulerAltHeld(const QMouseEvent* Event) { return (Event->modifiers() & Qt::AltModifier) != 0; }
} // namespace

void TRulerBar::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::RightButton) {
        CancelMode();
        QWidget::mousePressEvent(Event);
        return;
    }
    if (Event->button() != Qt::LeftButton) return;
    // The press must be hit-tested against parts laid out from the document as it is now, so the
    // model is refreshed first.
    Model.Refresh();
    Model.MouseDown(RulerPointOf(Event), RulerAltHeld(Event));
    if (Model.DragMode != rdNone) {
        SetTracking(true);
        grabMouse();
        ShowDragValue(Event->position().toPoint());
    }
    update();
}

void TRulerBar::mouseMoveEvent(QMouseEvent* Event) {
    const bool Left = (Event->buttons() & Qt::LeftButton) != 0;
    const bool WasShown = Model.NewTabShown;
    const int32_t WasPos = Model.NewTabPos;
    Model.MouseMove(RulerPointOf(Event), RulerAltHeld(Event), Left);
    if (Model.DragMode != rdNone && Left) {
        ShowDragValue(Event->position().toPoint());
        update();
        return;
    }
    switch (Model.CursorAt(RulerPointOf(Event))) {
    case 1: setCursor(Qt::SizeHorCursor); break;
    case 2: setCursor(Qt::SizeVerCursor); break;
    default: unsetCursor(); break;
    }
    // Plain moves repaint only if the preview mark appeared, vanished or moved, which keeps idle
    // pointer motion cheap.
    if (WasShown != Model.NewTabShown || WasPos != Model.NewTabPos) update();
}

void TRulerBar::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    // Read before MouseUp, which may end the drag and leave no trace that a grab has to be
    // released.
    const bool Dragging = Model.DragMode != rdNone;
    Model.MouseUp(RulerPointOf(Event), RulerAltHeld(Event));
    if (Dragging) {
        releaseMouse();
        HideGuides();
        SetTracking(false);
    }
    Repaint();
}

void TRulerBar::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) Model.DoubleClick(RulerPointOf(Event));
    Repaint();
}

void TRulerBar::leaveEvent(QEvent* Event) {
    Model.MouseLeave();
    update();
    QWidget::leaveEvent(Event);
}

bool TRulerBar::event(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        // No hint while the mouse is captured.
        const std::string Hint = Model.DragMode != rdNone ? std::string() : Model.HintAt(TPoint{Help->pos().x(), Help->pos().y()});
        Model.LastHint = Hint;
        if (Hint.empty()) QToolTip::hideText();
        else QToolTip::showText(Help->globalPos(), QString::fromStdString(Hint), this);
        return true;
    }
    // The grab can be taken away by the system or another widget; no release event would then
    // arrive, so the drag is dropped uncommitted here.
    if (Event->type() == QEvent::UngrabMouse && Model.DragMode != rdNone) CancelMode();
    return QWidget::event(Event);
}

void TRulerBar::ShowDragValue(const QPoint& At) {
    FDragHint->setText(QString::fromStdString(Model.DragValueText()));
    FDragHint->adjustSize();
    // Below the horizontal ruler, beside the vertical one, 20 pixels off.
    const QPoint Place = Model.Vertical ? mapToGlobal(QPoint(width() + 20, At.y())) : mapToGlobal(QPoint(At.x(), height() + 20));
    FDragHint->move(Place);
    FDragHint->show();
    // The guides follow the value, not the pointer: they move only when it does.
    std::vector<TRulerGuide> Guides = Model.DragGuides();
    const bool Same = Guides.size() == FGuides.size() &&
                      std::equal(Guides.begin(), Guides.end(), FGuides.begin(), [](const TRulerGuide& A, const TRulerGuide& B) {
                          return A.Position == B.Position && A.Sparse == B.Sparse;
                      });
    if (Same) return;
    FGuides = std::move(Guides);
    if (ShowGuides) ShowGuides(FGuides);
}

void TRulerBar::HideGuides() {
    FDragHint->hide();
    // An empty list is the signal to remove the guides, so it is sent only when some were shown.
    if (FGuides.empty()) return;
    FGuides.clear();
    if (ShowGuides) ShowGuides(FGuides);
}

} // namespace qv
