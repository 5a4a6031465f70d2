#pragma once
// The ruler control of a document window: shows the ruler model's bitmap, turns
// mouse events into the model's clicks and drags, shows the part hints and the
// value being dragged, and sets the sizing cursors.
#include "foundation/ServiceBitmap.h"
#include "layout/Ruler.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class TRulerBar : public QWidget {
    Q_OBJECT
public:
    TRulerBar(TDoc& Doc, bool Vertical, QWidget* Parent = nullptr);
    ~TRulerBar() override;

    TRuler Model;
    // Shows the dotted guide lines of a drag through the document window (ruler
    // pixels along the ruler); an empty list removes them. Set by the window.
    std::function<void(const std::vector<TRulerGuide>& Guides)> ShowGuides;
    // A drag began or ended (the document's RulerTracking tells which); set by the window.
    std::function<void()> DragStateChanged;

    // Rebuilds the picture when the document changed it.
    void RefreshFromDocument();
    // Paints again from the document's state (the new-tab kind changed, another
    // window's edit).
    void Repaint();
    // Ends a drag without committing it and shows the document's state again.
    void CancelMode();
    QLabel* DragHint() const { return FDragHint; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    std::unique_ptr<TServiceBitmap> FBitmap;
    QLabel* FDragHint = nullptr;
    std::vector<TRulerGuide> FGuides;
    void ShowDragValue(const QPoint& At);
    void HideGuides();
    void SetTracking(bool On);
};

// The height of the horizontal ruler (the width of the vertical one) in pixels.
int32_t RulerThickness();
// Repaints the rulers of every open document window.
void RepaintAllRulerBars();
// Repaints every ruler and plays the tab-switch event.
void RefreshAllRulers();

} // namespace qv
