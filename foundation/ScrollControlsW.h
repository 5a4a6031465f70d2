#pragma once
// The program's own painted scroll bar (TScrollBarEx: interface colours, extra
// previous / browse / next buttons), the list boxes that use it or erase without
// flicker, a scroll bar with a page size, and the combo box that keeps quiet
// while its list is open and can show a hint window beside the list.
#include "foundation/ControlsW.h"
#include "foundation/ScrollBarModel.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qv {

class TScrollBarEx : public QWidget, public TScrollBarModel {
    Q_OBJECT
public:
    explicit TScrollBarEx(QWidget* Parent = nullptr, bool IsVertical = true);
    // Lays out for the control's own length (0) or the given one.
    void Layout(int32_t Length = 0);
    // Paints the bar at an offset into an owner's painter (its own buffer).
    void PaintBar(QPainter& Painter, QPoint Offset);
    // Wheel input passed on by a control that names this bar as its wheel target.
    void HandleWheel(QWheelEvent* Event);
    // The system's thickness of a scroll bar.
    static int32_t SystemThickness();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

    void Invalidate() override { update(); }
    void CaptureMouse(bool) override {}
    void StartRepeat() override { FRepeat.start(); }
    void StopRepeat() override { FRepeat.stop(); }

private:
    QTimer FRepeat;
    QPoint FLastMouse;
};

// A system scroll bar with a page size.
class TScrollBar95 : public QScrollBar {
    Q_OBJECT
public:
    explicit TScrollBar95(Qt::Orientation Orientation, QWidget* Parent = nullptr);
    int32_t PageSize = 18;
    void SetPageSize(int32_t Size);
};

// A list box whose vertical scroll bar is a TScrollBarEx over its right inner
// edge, shown exactly when the items do not all fit.
class TListBoxEx : public QListWidget {
    Q_OBJECT
public:
    explicit TListBoxEx(QWidget* Parent = nullptr);
    TScrollBarEx* ScrollBar;
    int ItemHeight() const;
    int VisibleRows() const;
    int TopIndex() const;
    bool NeedsScrollBar() const;
    // After each paint: the bar's range, place and visibility follow the list.
    void UpdateScrollBar();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
};

// A list box that erases only what its items do not cover.
class TNonFlickListBox : public TListBoxEx {
    Q_OBJECT
public:
    explicit TNonFlickListBox(QWidget* Parent = nullptr);
    // UnsetInt32: the system window colour; 0xFF000000: the colour scheme's
    // background; else an RGB colour.
    TColor BackgroundColor = UnsetInt32;
    QColor EffectiveBackground() const;
    // The client area below the rows from the top item to the last.
    QRect UncoveredRect() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// A combo box whose selection changes stay quiet while its list is open and
// whose arrow keys open the list.
class TAdvComboBox : public TComboBoxW {
    Q_OBJECT
public:
    explicit TAdvComboBox(QWidget* Parent = nullptr);
    bool SelectionCancelled = false;
    std::function<void()> OnCloseUp;
    std::function<void()> OnDropDown;
    std::function<void()> OnSelect;   // a choice was made
    void DropDown();
    bool DroppedDown() const { return FDropped; }
    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FDropped = false;
};

// A hint window beside the open list of a combo box, repainted for each
// highlighted item.
class TComboBoxHint : public QWidget {
    Q_OBJECT
public:
    TComboBoxHint(TAdvComboBox* Box, std::function<void(TComboBoxHint*, QPainter&, int Item)> OnPaintHint,
                  int HintWidth, int HintHeight);
    std::function<void(TComboBoxHint*, QPainter&, int Item)> OnPaintHint;
    int LastItem = -1;
    int HintWidth;
    int HintHeight;
    TAdvComboBox* Box;
    void ShowHint();
    void HideHint();

protected:
    void paintEvent(QPaintEvent* Event) override;
};

} // namespace qv
