/*
 * Draws the red attention frame, either straight from an element's own paint code or through an
 * overlay widget laid over it. Both ways test the element's bit in PersonalizeFlashFlags at the
 * moment of painting, so a changed bit shows at the next repaint. The overlay follows its host's
 * size and stacking through an event filter.
 */
#include "foundation/PersonalizeControlsW.h"

#include "foundation/Units.h"

#include <QEvent>
#include <QPainter>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace qv {

uint8_t PersonalizeFlashFlags = 0;

void PaintPersonalizeHighlight(QPainter& Painter, const QRect& Area, uint8_t Flag) {
    if (!(PersonalizeFlashFlags & Flag)) return;
    Painter.save();
    Painter.setPen(QPen(QColor(255, 0, 0), 1));
    Painter.setBrush(Qt::NoBrush);
    const int Count = ScaleToUIFont(3) + 1;
    for (int I = 0; I < Count; ++I) {
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height, hence the extra 1: an Area 100 wide gives 99 at I = 0 and stays inside.
        const QRect Frame = Area.adjusted(I, I, -I - 1, -I - 1);
        if (Frame.width() <= 0 || Frame.height() <= 0) break;
        Painter.drawRect(Frame);
    }
    Painter.restore();
}

namespace {

class TPersonalizeOverlay : public QWidget {
public:
    TPersonalizeOverlay(QWidget* Host, uint8_t Flag) : QWidget(Host), FFlag(Flag) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(Host->rect());
        Host->installEventFilter(this);
        raise();
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == parent()) {
            // The raise waits for the event loop, since a new child may still be under
            // construction when ChildAdded arrives.
            if (Event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
            else if (Event->type() == QEvent::ChildAdded) QTimer::singleShot(0, this, [this] { raise(); });
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        if (!(PersonalizeFlashFlags & FFlag)) return;
        QPainter Painter(this);
        PaintPersonalizeHighlight(Painter, rect(), FFlag);
    }

private:
    uint8_t FFlag;
};

} // namespace

void AttachPersonalizeOverlay(QWidget* Host, uint8_t Flag) {
    // The host owns the overlay as its Qt parent and deletes it.
    if (Host) new TPersonalizeOverlay(Host, Flag);
}

} // namespace qv
