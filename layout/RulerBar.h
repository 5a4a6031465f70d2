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

namespace qv {

class TRulerBar : public QWidget {
    Q_OBJECT
public:
    TRulerBar(TDoc& Doc, bool Vertical, QWidget* Parent = nullptr);
    ~TRulerBar() override;

    TRuler Model;
    // Draws or removes the dotted guide line through the document window at a ruler
    // position (window pixels); set by the window.
    std::function<void(int32_t Position, bool Show)> GuideLine;

    // Rebuilds the picture when the document changed it.
    void RefreshFromDocument();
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
    int32_t FGuide = INT32_MIN;
    void Repaint();
    void ShowDragValue(const QPoint& At);
    void HideGuides();
};

// The height of the horizontal ruler (the width of the vertical one) in pixels.
int32_t RulerThickness();

} // namespace qv
