#pragma once
// The parts of a document window around its view: the split view's picture pane
// and bar, and the overlay that shows inverted drag feedback (the split bar's
// outline, the rulers' dotted guide lines) over the window without touching the
// document's own picture. The window's side of them lives in DocFormPanes.cpp.
#include "layout/Ruler.h"
#include "platform/Types.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;

namespace qv {

class TDocForm;

// Inverted feedback drawn over the window: whole rectangles (the split bar being
// dragged) and dotted lines (ruler guides). Drawing inverts what lies below, so
// the feedback shows on any background; it takes no mouse input.
class TPaneFeedback : public QWidget {
public:
    explicit TPaneFeedback(QWidget* Parent);

    struct TLine {
        bool Vertical = true;   // a vertical line at X from Top to Bottom, else horizontal at Y
        int32_t At = 0, From = 0, To = 0;
        bool Sparse = false;    // dots at 0 and 4 of every 8 pixels instead of 0, 2 and 4
    };
    std::vector<TRect> Rects;
    std::vector<TLine> Lines;
    void Clear();

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// Whether a dotted guide has a dot at this step along it.
bool GuideDotAt(int32_t Step, bool Sparse);

// The inactive pane of a split window: shows the pane picture the document drew,
// and becomes the live pane when clicked or turned with the wheel.
class TSVInactivePane : public QWidget {
public:
    explicit TSVInactivePane(TDocForm& Form);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;

private:
    TDocForm& FForm;
    bool FInWheel = false;
    bool FRedrawQueued = false;
};

// The split bar between the panes: dragging moves the division in half-percent
// steps between 20% and 80%, with an inverted outline and a hint of the ratio;
// a double-click closes the split.
class TSVResizer : public QWidget {
public:
    explicit TSVResizer(TDocForm& Form);
    ~TSVResizer() override;

    bool Dragging = false;
    int32_t StartCoordinate = 0;    // the pointer's x (side by side) or y when the drag began
    int32_t Offset = 0;             // of the feedback from the bar's place
    bool FeedbackShown = false;
    QLabel* Hint() const { return FHint; }
    // The ratio the bar would give at the current offset.
    int32_t DragRatio() const;
    // Ends a drag without changing the division.
    void CancelDrag();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    TDocForm& FForm;
    QLabel* FHint = nullptr;
    bool SideBySide() const;
    int32_t PointerCoordinate(const QMouseEvent* Event) const;
    void AreaOf(int32_t& BarStart, int32_t& AreaStart, int32_t& PanesLength, int32_t& AreaLength) const;
    void ToggleFeedback();
};

} // namespace qv
