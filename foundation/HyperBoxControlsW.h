#pragma once
// THyperBox: a list of word-wrapped lines with clickable links, small pictures,
// colour swatches, check and expand boxes, rules and per-line backgrounds, shown
// from a text with control codes (HyperText.h). Side panes and dialogs build such
// texts for lists whose parts react to the mouse; the owner sets Text and calls
// Reformat. The box draws itself in one off-screen pass, so it never flickers.
#include "foundation/HyperText.h"
#include "foundation/ScrollControlsW.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace qv {

class THyperBox : public QWidget {
    Q_OBJECT
public:
    explicit THyperBox(QWidget* Parent = nullptr);
    ~THyperBox() override;

    WideString Text;
    std::vector<THyperBoxLine> Lines;
    std::vector<THyperBoxHLink> Links;
    int32_t* TopLine;                  // the box's own, or an integer its owner keeps
    int32_t VisibleLines = 0;
    bool OwnerSetsVisibleLines = false;   // else Reformat takes them from the height
    int32_t ScrollX = 0;               // 0 or negative: the horizontal offset
    int32_t MaxLineWidth = 0;
    int32_t LayoutWidth = 0;
    THyperMetrics Metrics;
    TColor BackgroundColor;
    TColor TextColor;
    TColor LinkColor = RGB(0, 0, 255);
    TColor HotLinkColor = RGB(255, 0, 0);
    TColor AltColor = RGB(160, 160, 160);
    bool StyleLinks = true;
    bool Border = true;
    bool InvertPictures = false;
    bool AllowDrag = false;
    bool Updating = false;
    int HotLink = -1;                  // index into Links
    int PressedLink = -1;
    QPoint PressPoint;
    bool Dragging = false;
    TScrollBarEx* ScrollBar;
    TScrollBarEx* WheelTarget;         // the own bar, or the tree view's

    // Button 0 left, 1 right. The link comes as a copy: a handler may rebuild the box.
    std::function<void(THyperBox*, THyperBoxHLink, QPoint, int Button)> OnLinkClick;
    std::function<Qt::CursorShape(THyperBox*, int32_t Id)> OnGetCursor;
    std::function<void(THyperBox*, const THyperBoxHLink&, TColor& Color)> OnLinkColor;
    std::function<std::string(THyperBox*, int32_t Id, int32_t SubId)> OnGetHint;
    std::function<void(THyperBox*)> OnHotChange;
    std::function<Qt::CursorShape(THyperBox*, const THyperBoxHLink&)> OnDragLink;
    std::function<void(THyperBox*)> OnDragEnd;
    std::function<void(THyperBox*)> OnAutoScroll;   // the tree's bar follows
    // The top line was moved by the user (scroll bar, wheel or a drag's
    // auto-scroll), not by Reformat.
    std::function<void(THyperBox*)> OnScroll;

    // Lays the text out for Width (0: the control's width), with the owner's top
    // line (nullptr: the box's own), sets up the scroll bar and finds the links.
    void Reformat(int32_t Width = 0, int32_t* TopLineReference = nullptr);
    int32_t LineHeight() const;
    void LoadColors();
    // The link (active or not) under a point of the control; -1 when none.
    int LinkAt(QPoint Point) const;
    // Drops a drag, the pressed and the hot link.
    void CancelMode();
    // One step of the drag's auto-scroll (every 200 ms while a drag runs).
    void AutoScrollTick();
    // The text position under a point; -1 when none.
    int32_t PositionAt(QPoint Point) const;

    // Draws picture Index of the program's small-icon strip; a test that stands
    // in for it puts it back.
    using TStripGlyphPainter = std::function<void(QPainter&, const QRect&, int32_t Index, bool Lighter, bool Inverted)>;
    static TStripGlyphPainter& PaintStripGlyph();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void PaintLine(QPainter& Painter, const THyperBoxLine& Line, int X, int Y);
    bool IsLit(int Link) const;
    void SetHotLink(int Link);
    QFont BoxFont(bool Bold) const;
    int32_t FOwnTopLine = 0;
    mutable int32_t FLineHeight = 0;
    int32_t FTextHeight = 0;
    QTimer FAutoScroll;
    QPoint FLastMouse;
};

} // namespace qv
