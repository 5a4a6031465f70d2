// The painted grid popup of the menus with columns.
#include "commands/GridMenuWindow.h"

#include "commands/Menus.h"
#include "foundation/Pictures.h"
#include "platform/Dib.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWidgetAction>

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t GridPositionFirst = 15097;
constexpr int32_t GridPositionLast = 15105;

// Converts a measure made for 96 dpi into device pixels, and leaves it as it is when there is no
// ScreenDpi hook. At 144 dpi, 24 becomes 24 * 144 / 96 = 36.
int GridScale(int Pixels) {
    const int Dpi = MenuStateHooks().ScreenDpi ? MenuStateHooks().ScreenDpi() : 96;
    return Pixels * Dpi / 96;
}

bool IsPositionItem(const TMenuItem& Item) { return Item.Tag >= GridPositionFirst && Item.Tag <= GridPositionLast; }
bool IsCellAlignItem(const TMenuItem& Item) {
    return Item.Tag >= cmCellAlignTopLeft && Item.Tag <= cmCellAlignBottomRight;
}

bool IsGridCell(const TMenuItem& Item) { return Item.Visible && !Item.IsSeparator(); }

// The first QImage only borrows the bits of Rgb, a local that goes at the return, so copy() is
// needed to give the caller pixels of its own.
QImage DibImage(const TDib& Dib) {
    const TDib Rgb = Dib.BitsPerPixel == 32 ? Dib : Dib.Converted(32);
    QImage Image(Rgb.Bits.data(), Rgb.Width, Rgb.Height, Rgb.Stride(), QImage::Format_RGB32);
    return Image.copy();
}

// The picture of an alignment: three short lines placed in a cell frame as the
// text of a cell with that vertical and horizontal alignment would stand.
void PaintAlignmentGlyph(QPainter& P, const QRect& Cell, int Vertical, int Horizontal, const QColor& Ink) {
    // At 96 dpi a 24 by 24 cell gives Side 16, line widths of 9, 6 and 8, and a Gap of 2. A cell
    // whose shorter side is 14 or less gives at most 6 and is left without a picture.
    const int Side = std::min(Cell.width(), Cell.height()) - GridScale(8);
    if (Side <= 6) return;
    const QRect Box(Cell.center().x() - Side / 2, Cell.center().y() - Side / 2, Side, Side);
    P.setPen(QPen(Ink.lighter(170), 1));
    P.drawRect(Box.adjusted(0, 0, -1, -1));
    const int LineWidths[3] = {Side * 6 / 10, Side * 4 / 10, Side * 5 / 10};
    const int Gap = std::max(2, Side / 7);
    const int Block = 3 * Gap;
    // Vertical and Horizontal both run 0, 1, 2 from top or left to bottom or right. Y is the first
    // of the three lines; the loop moves down by Gap after each.
    int Y = Vertical == 0 ? Box.top() + Gap : Vertical == 1 ? Box.center().y() - Block / 2 + 1 : Box.bottom() - Block;
    P.setPen(QPen(Ink, std::max(1, GridScale(1))));
    for (int W : LineWidths) {
        const int X = Horizontal == 0 ? Box.left() + Gap : Horizontal == 1 ? Box.center().x() - W / 2 : Box.right() - Gap - W;
        P.drawLine(X, Y, X + W, Y);
        Y += Gap;
    }
}

class TGridMenuWidget : public QWidget {
public:
    TGridMenuWidget(TMenuItem& Popup, QMenu* Host) : QWidget(Host), FPopup(Popup), FHost(Host) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        FCells = LayoutMenuGrid(Popup);
        int Right = 0, Bottom = 0;
        for (const TRect& R : FCells) {
            Right = std::max(Right, R.Right);
            Bottom = std::max(Bottom, R.Bottom);
        }
        setFixedSize(Right, Bottom);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        const QPalette Colors = palette();
        P.fillRect(rect(), Colors.color(QPalette::Window));
        for (size_t I = 0; I < FCells.size(); ++I) {
            if (FCells[I].IsEmpty()) continue;
            TMenuItem& Item = FPopup[I];
            const QRect Cell(FCells[I].Left, FCells[I].Top, FCells[I].Width(), FCells[I].Height());
            // FHot may point at a disabled item, which then gets no highlight.
            const bool Hot = int(I) == FHot && Item.Enabled;
            // An item with its own draw handler paints its whole cell: the highlight, the dimming
            // and the red frame below are skipped for it. The canvas lives on the stack and is
            // good only during the call.
            if (Item.OnDrawItem && MenuStateHooks().DrawMenuItem) {
                TMenuItemCanvas Canvas{&P, FCells[I], Hot};
                Item.OnDrawItem(Item, &Canvas);
                continue;
            }
            if (Hot) P.fillRect(Cell, Colors.color(QPalette::Highlight));
            P.setOpacity(Item.Enabled ? 1.0 : 0.4);
            if (IsPositionItem(Item)) {
                const auto& Preview = PositionPreviews[size_t(Item.Tag - GridPositionFirst)];
                if (Preview && !Preview->Empty()) {
                    const QImage Image = DibImage(*Preview);
                    P.drawImage(Cell.center().x() - Image.width() / 2, Cell.center().y() - Image.height() / 2, Image);
                } else {
                    // The position tags run down the columns: tag 15100 gives N = 3, so row 0 and
                    // column 1, the top centre.
                    const int N = Item.Tag - GridPositionFirst;
                    PaintAlignmentGlyph(P, Cell, N % 3, N / 3, Colors.color(QPalette::WindowText));
                }
            } else if (IsCellAlignItem(Item)) {
                // The cell alignment tags run along the rows instead, so quotient and remainder
                // change places: N = 5 is row 1, column 2, the middle right.
                const int N = Item.Tag - cmCellAlignTopLeft;
                PaintAlignmentGlyph(P, Cell, N / 3, N % 3,
                                    Hot ? Colors.color(QPalette::HighlightedText) : Colors.color(QPalette::WindowText));
            } else {
                P.setPen(Colors.color(Hot ? QPalette::HighlightedText : QPalette::WindowText));
                P.drawText(Cell, Qt::AlignCenter, QString::fromStdString(Item.Caption));
            }
            // Full opacity comes back before the frame, so the check mark of a disabled item is
            // not dimmed, nor is the next cell.
            P.setOpacity(1.0);
            if (Item.Checked) {
                // A checked cell has the red frame.
                P.setPen(QPen(QColor(255, 0, 0), GridScale(2)));
                // The rectangle is drawn in by a pixel so that a pen two pixels wide stays inside
                // the cell.
                P.drawRect(Cell.adjusted(1, 1, -2, -2));
            }
        }
    }

    void mouseMoveEvent(QMouseEvent* Event) override { SetHot(CellAt(Event->position().toPoint())); }
    void leaveEvent(QEvent*) override { SetHot(-1); }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton) Choose(CellAt(Event->position().toPoint()));
    }
    void keyPressEvent(QKeyEvent* Event) override {
        switch (Event->key()) {
            case Qt::Key_Up: MoveHot(-1); return;
            case Qt::Key_Down: MoveHot(1); return;
            // Items are numbered down the columns, so a step of 3 reaches the neighbouring column
            // where columns hold three items; Up and Down move by one item.
            case Qt::Key_Left: MoveHot(-3); return;
            case Qt::Key_Right: MoveHot(3); return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space: Choose(FHot); return;
            default: QWidget::keyPressEvent(Event);
        }
    }

private:
    int CellAt(const QPoint& Point) const {
        for (size_t I = 0; I < FCells.size(); ++I)
            if (FCells[I].Contains(TPoint{Point.x(), Point.y()})) return int(I);
        return -1;
    }
    void SetHot(int Index) {
        if (Index == FHot) return;
        FHot = Index;
        update();
    }
    void MoveHot(int Step) {
        const int Count = int(FCells.size());
        if (Count == 0) return;
        // With nothing highlighted, any arrow key starts at the first cell. A step past either end
        // is dropped, not wrapped: with nine cells, Right from cell 7 would give 10 and the
        // highlight stays.
        int Next = FHot < 0 ? 0 : FHot + Step;
        if (Next < 0 || Next >= Count) return;
        SetHot(Next);
    }
    void Choose(int Index) {
        // Takes -1 as well, which CellAt returns between cells and FHot holds when nothing is
        // highlighted. Cells of hidden items and separators are empty and cannot be chosen.
        if (Index < 0 || Index >= int(FCells.size()) || FCells[size_t(Index)].IsEmpty()) return;
        TMenuItem& Item = FPopup[size_t(Index)];
        if (!Item.Enabled) return;
        // The menus close first: the command may open a dialog of its own.
        for (QWidget* W = FHost; W; W = W->parentWidget()) {
            // The climb hides the host and each menu directly above it, and ends at the first
            // parent that is not a menu.
            auto* Menu = qobject_cast<QMenu*>(W);
            if (!Menu) break;
            Menu->hide();
        }
        if (Item.OnClick) Item.OnClick(Item);
    }

    TMenuItem& FPopup;
    QPointer<QMenu> FHost;
    std::vector<TRect> FCells;
    int FHot = -1;
};

} // namespace

// Hidden items do not count. A draw handler makes a grid only while the DrawMenuItem hook is set,
// the same condition the painting uses.
bool MenuShowsAsGrid(const TMenuItem& Popup) {
    // Columns, or items that draw themselves (samples and previews), which a
    // plain menu would show as captions only.
    for (size_t I = 0; I < Popup.Count(); ++I)
        if (Popup[I].Visible && (Popup[I].Break != 0 || (Popup[I].OnDrawItem && MenuStateHooks().DrawMenuItem)))
            return true;
    return false;
}

std::vector<TRect> LayoutMenuGrid(TMenuItem& Popup) {
    std::vector<TRect> Cells(Popup.Count());
    // The list starts with one empty column, and a break opens another only if the last has items,
    // so a break on the first item leaves no blank column.
    std::vector<std::vector<size_t>> Columns(1);
    std::vector<std::pair<int, int>> Sizes(Popup.Count());
    for (size_t I = 0; I < Popup.Count(); ++I) {
        TMenuItem& Item = Popup[I];
        if (!IsGridCell(Item)) continue;
        int Width = 0, Height = 0;
        if (Item.OnMeasureItem) Item.OnMeasureItem(Item, Width, Height);
        // If either measure is missing, both are replaced by the default size.
        if (Width <= 0 || Height <= 0) {
            if (IsPositionItem(Item)) {
                Width = GridScale(PositionPreviewWidth + 6);
                Height = GridScale(PositionPreviewHeight + 6);
            } else {
                Width = GridScale(24);
                Height = GridScale(24);
            }
        }
        Sizes[I] = {Width, Height};
        if (Item.Break != 0 && !Columns.back().empty()) Columns.emplace_back();
        Columns.back().push_back(I);
    }
    int Left = 0;
    for (const auto& Column : Columns) {
        int Width = 0;
        for (size_t I : Column) Width = std::max(Width, Sizes[I].first);
        int Top = 0;
        for (size_t I : Column) {
            // Each cell takes the full column width but its own height. With four items of 24 by
            // 24 and a break on the third, the cells start at (0, 0), (0, 24), (24, 0) and (24,
            // 24).
            Cells[I] = TRect{Left, Top, Left + Width, Top + Sizes[I].second};
            Top += Sizes[I].second;
        }
        Left += Width;
    }
    return Cells;
}

void FillGridMenu(QMenu& Target, TMenuItem& Popup) {
    // The action belongs to Target and the grid widget to the action, so clearing the menu also
    // deletes the grid of an earlier fill.
    Target.clear();
    auto* Action = new QWidgetAction(&Target);
    Action->setDefaultWidget(new TGridMenuWidget(Popup, &Target));
    Target.addAction(Action);
}

} // namespace qv
