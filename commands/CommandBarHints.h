#pragma once
// The windows of hovering over command bars: the overflow window of an
// extendable bar, the shared banner naming a bar's category and the shared
// advanced tooltip with a command's long hint.
#include "commands/CommandBar.h"

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <functional>
#include <string>

namespace qv {

class TRichViewer;

// A borderless window under its bar holding the bar's overflow bar; it never
// takes the activation.
class TExtCommandBarForm : public QWidget {
public:
    explicit TExtCommandBarForm(TCommandBar& Owner);
    TCommandBar* Parent = nullptr;
    TCommandBar* Bar = nullptr;
};

class TCommandBarCatHintWindow : public QWidget {
public:
    TCommandBarCatHintWindow();
    std::string Text;
    TRect Rect;
    TCommandBar* Bar = nullptr;
    QFont BannerFont;
    // Computes the rectangle under R (screen) and places the window there.
    void PlaceUnder(const TRect& R);
    int TextWidth() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
};

// The banner's look, shared by the banner window and the palette of the
// Customize Toolbars window: its font, its height for a width, and its drawing.
QFont CommandBannerFont();
int CommandBannerHeight(const std::string& Text, int Width);
void PaintCommandBanner(QPainter& P, const QRect& R, const std::string& Text, bool TopLine);

class TCommandBarExtHintWindow : public QWidget {
public:
    TCommandBarExtHintWindow();
    TRichViewer* Viewer = nullptr;
    TCommandBar* Bar = nullptr;
    std::string Text;
    int LineCount = 0;
    // Lays the hint out at the starting width, narrowed in 5-pixel steps while
    // no line is added; answers the width.
    int LayOut(const std::string& Hint, int StartWidth, int MinWidth);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

} // namespace qv
