/*
 * Draws a scrolling grid of characters, keeps one of them selected and shows it enlarged in a
 * separate window. Mouse, keys and the auto-scroll timer all go through SelectIndex to SelectChar,
 * which finds the cell, scrolls it into view, informs the owner and shows or hides the magnifier.
 * SetFont loads the characters, then the scroll range, then the subsets, and selects last, because
 * selecting relies on the row count. Characters and CellFonts run in parallel in the favourites
 * grid. The timer handler is installed while the grid has the focus and must be gone before the
 * grid is destroyed.
 */
#include "panels/CharMap.h"

#include "foundation/FontManager.h"
#include "foundation/SharedFont.h"
#include "foundation/Units.h"
#include "platform/Screen.h"
#include "shell/IdleWork.h"

#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

// A font of the grid at a size in half-points, for the screen's resolution.
QFont CmFontAt(const std::string& Name, int32_t HalfPoints) {
    QFont F(QString::fromStdString(Name));
    const int32_t Ppi = std::max(1, GetScreenInfo().PixelsPerInchY);
    // Half-points to pixels, rounded to nearest: 32 at 96 pixels per inch gives (3072 + 72) / 144
    // = 21. The lower bound of 1 is there because Qt rejects a pixel size of 0.
    F.setPixelSize(std::max(1, (HalfPoints * Ppi + 72) / 144));
    F.setStyleStrategy(QFont::PreferDefault);
    return F;
}

QString CmCharText(uint32_t Code) {
    const char32_t C = Code;
    // Goes through UCS-4 so that a code above U+FFFF becomes a surrogate pair instead of being cut
    // to 16 bits.
    return QString::fromUcs4(&C, 1);
}

// The characters a font offers: its Unicode map's, or 32-255 for a face that is
// not installed or has no such map.
void CmFontCharacters(const std::string& Name, std::vector<uint32_t>& Out, bool& UnicodeMap) {
    std::vector<int32_t> Codes;
    UnicodeMap = false;
    if (FontManagerExists() && FontManager().IndexOfFamily(Name) >= 0) FontManager().FaceCharacters(Name, Codes, UnicodeMap);
    // An empty list means the family is unknown or gave no characters. The stand-by range skips
    // 128 to 160 and 173, which in Unicode are control codes, the no-break space and the soft
    // hyphen.
    if (Codes.empty()) {
        UnicodeMap = false;
        for (int32_t C = 32; C <= 255; ++C)
            if (!(C >= 128 && C <= 160) && C != 173) Codes.push_back(C);
    }
    Out.assign(Codes.begin(), Codes.end());
}

} // namespace

std::string UnicodeBlockOf(uint32_t Code) {
    const int32_t Row = FindUnicodeBlock(Code);
    // A row outside the table falls back to "Specials", the same name SetFont adds for codes
    // without a block, so looking that name up finds them.
    return Row >= 0 && Row < UnicodeBlockCount ? UnicodeBlocks[size_t(Row)].Name : "Specials";
}

std::string FormatSymbolCode(uint32_t Code, bool Hex) {
    char Buffer[16];
    // A 32-bit code needs at most 10 decimal digits, so 16 bytes are enough with the terminator.
    std::snprintf(Buffer, sizeof Buffer, Hex ? "%x" : "%u", unsigned(Code));
    return Buffer;
}

// ---------------------------------------------------------------------------

TSymbolLargePreviewForm::TSymbolLargePreviewForm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::WindowTransparentForInput) {
    // Showing the window must not activate it: the grid would lose the focus, and its
    // focusOutEvent would hide the magnifier at once.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void TSymbolLargePreviewForm::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QPalette& Pal = QApplication::palette();
    P.fillRect(rect(), Pal.color(QPalette::Active, QPalette::Highlight));
    P.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges just past the rectangle, so it is made a
    // pixel smaller to keep them inside the window.
    P.drawRect(rect().adjusted(0, 0, -1, -1));
    P.setPen(Pal.color(QPalette::Active, QPalette::HighlightedText));
    P.setFont(CharFont);
    P.drawText(rect(), Qt::AlignCenter, CmCharText(Code));
}

// ---------------------------------------------------------------------------

TCharMap::TCharMap(QWidget* Parent, TCharMapOwner* AOwner, bool APerCellFonts)
    : QWidget(Parent), Owner(AOwner), PerCellFonts(APerCellFonts) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent has to fill the whole area beside the
    // scroll bar itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    CellWidth = ScaleToUIFont(30);
    CellHeight = ScaleToUIFont(32);
    ScrollBar = new QScrollBar(Qt::Vertical, this);
    // Clicking the bar leaves the focus in the grid, so the selection stays drawn as active and
    // the timer handler stays installed.
    ScrollBar->setFocusPolicy(Qt::NoFocus);
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int Position) { ScrollBarMoved(Position); });
    ArrangeSize();
    UpdateScrollRange();
}

TCharMap::~TCharMap() {
    // The handler captures this grid, and destruction does not go through focusOutEvent of this
    // class, so it is removed here. Without the focus the handler is not this grid's to remove.
    if (hasFocus()) IdleWork().RemoveTimer12Handler();
}

void TCharMap::ArrangeSize() {
    const int Bar = ScrollBar->sizeHint().width();
    // The 3 extra pixels are the closing grid line and a gap of 2 before the bar; the extra pixel
    // in height is the bottom grid line.
    setFixedSize(Columns * CellWidth + Bar + 3, VisibleRows * CellHeight + 1);
    ScrollBar->setGeometry(width() - Bar, 0, Bar, height());
}

void TCharMap::SetFont(const std::string& Name) {
    FontName = Name;
    GridFont = CmFontAt(Name, 32);
    MagnifierFont = CmFontAt(Name, 54);
    TextHeight = QFontMetrics(GridFont).height();
    // The favourites grid keeps its own characters and fonts, so nothing is reloaded or
    // reselected.
    if (PerCellFonts) {
        update();
        return;
    }
    CmFontCharacters(Name, Characters, UnicodeMap);
    if (!RestrictTo.empty()) Characters = RestrictTo;
    // Must come before SelectChar below, which limits TopRow by Rows.
    UpdateScrollRange();
    Subsets.clear();
    bool Outside = false;
    for (uint32_t C : Characters) {
        if (FindUnicodeBlock(C) < 0) {
            Outside = true;
            continue;
        }
        const std::string Block = UnicodeBlockOf(C);
        // Comparing with the last name alone removes duplicates only because codes increase and so
        // a block's characters are adjacent. Codes without a block are gathered into one entry at
        // the end.
        if (Subsets.empty() || Subsets.back() != Block) Subsets.push_back(Block);
    }
    if (Outside) Subsets.push_back("Specials");
    if (Owner) Owner->FillSubsets(Subsets);
    // The selected code survives a change of font if the new one has it; otherwise the first
    // character is taken, or 0 when there are none.
    const uint32_t Code = HasCode(SelectedCode) ? SelectedCode : (Characters.empty() ? 0 : Characters[0]);
    // The characters changed under the selection: choose it again in full.
    SelectedCode = UINT32_MAX;
    SelectChar(Code, std::string(), -1, false);
    update();
}

void TCharMap::UpdateScrollRange() {
    const int32_t Count = int32_t(Characters.size());
    // Rounded up to whole rows: 100 characters in 16 columns need 115 / 16 = 7 rows, so with 5
    // visible the bar runs from 0 to 2. Rows never falls below VisibleRows, which keeps the clamp
    // of TopRow below valid.
    Rows = std::max(VisibleRows, (Count + Columns - 1) / Columns);
    // Setting the range or value makes the bar emit valueChanged. The flag makes ScrollBarMoved
    // ignore that, so only the user's scrolling reaches it. SelectChar guards its own setValue in
    // the same way.
    FScrolling = true;
    if (Rows > VisibleRows) {
        // Qt counts the range in top rows: 0 to Rows - VisibleRows, a page of VisibleRows.
        ScrollBar->setRange(0, Rows - VisibleRows);
        ScrollBar->setPageStep(VisibleRows);
        ScrollBar->setSingleStep(1);
        ScrollBar->setEnabled(true);
    } else {
        ScrollBar->setRange(0, 0);
        ScrollBar->setPageStep(VisibleRows);
        ScrollBar->setEnabled(false);
    }
    TopRow = std::clamp(TopRow, 0, Rows - VisibleRows);
    ScrollBar->setValue(TopRow);
    FScrolling = false;
}

void TCharMap::ScrollBarMoved(int Position) {
    if (FScrolling) return;
    TopRow = std::clamp(Position, 0, Rows - VisibleRows);
    // The magnifier was placed over a cell that has now moved, while the selection itself stays
    // where it was.
    HideMagnifier();
    update();
}

bool TCharMap::HasCode(uint32_t Code) const {
    return std::find(Characters.begin(), Characters.end(), Code) != Characters.end();
}

void TCharMap::SelectChar(uint32_t Code, const std::string& AFont, int32_t RowHint, bool Magnify) {
    std::string Font = PerCellFonts ? AFont : std::string();
    // A code that is not in the grid is replaced by the first one, together with that cell's font.
    // In an empty grid the code is kept as given.
    if (!Characters.empty() && !HasCode(Code)) {
        Code = Characters[0];
        if (PerCellFonts) Font = CellFonts.empty() ? std::string() : CellFonts[0];
    }
    // Nothing to do, unless a row hint asks for scrolling even though the selection is the same.
    if (Code == SelectedCode && Font == SelectedFont && Magnify == MagnifierShown && RowHint < 0) return;
    const bool Changed = Code != SelectedCode || Font != SelectedFont;
    const int32_t OldIndex = SelectedIndex;
    SelectedCode = Code;
    SelectedFont = Font;
    SelectedIndex = 0;
    // Favourites match on code and font together, since one code may be there in several fonts. If
    // nothing matches, index 0 remains.
    for (size_t I = 0; I < Characters.size(); ++I)
        if (Characters[I] == Code && (!PerCellFonts || (I < CellFonts.size() && CellFonts[I] == Font))) {
            SelectedIndex = int32_t(I);
            break;
        }
    const int32_t OldTop = TopRow;
    int32_t Top = TopRow;
    // The hinted row is brought into view first and the selected row second, so the selection wins
    // if both do not fit. With TopRow 0, 5 visible rows and index 100, row 6 gives a new top of 6
    // - 5 + 1 = 2.
    if (RowHint >= 0) {
        const int32_t Row = RowHint / Columns;
        if (Row < Top) Top = Row;
        else if (Row >= Top + VisibleRows) Top = Row - VisibleRows + 1;
    }
    const int32_t SelectedRow = SelectedIndex / Columns;
    if (SelectedRow < Top) Top = SelectedRow;
    else if (SelectedRow >= Top + VisibleRows) Top = SelectedRow - VisibleRows + 1;
    TopRow = std::clamp(Top, 0, Rows - VisibleRows);
    FScrolling = true;
    ScrollBar->setValue(TopRow);
    FScrolling = false;
    MagnifierShown = Magnify;
    if (Changed && Owner) {
        Owner->SetCodeText(Characters.empty() ? std::string() : FormatSymbolCode(Code, Owner->HexCodes()));
        // Only a grid with a single font has subsets to keep in step with the selection.
        if (!PerCellFonts && !Characters.empty()) Owner->SelectSubset(UnicodeBlockOf(Code));
    }
    if (Owner) Owner->UpdateHotKeyDisplay();
    // Without scrolling only the old and the new cell look different; after scrolling every cell
    // does.
    if (TopRow == OldTop) {
        update(CellRect(OldIndex));
        update(CellRect(SelectedIndex));
    } else {
        update();
    }
    if (MagnifierShown && !Characters.empty()) ShowMagnifier();
    else HideMagnifier();
}

void TCharMap::SelectIndex(int32_t Index, bool Magnify) {
    // A negative index is what CellAt returns for no cell, and is ignored.
    if (Characters.empty() || Index < 0) return;
    Index = std::min(Index, int32_t(Characters.size()) - 1);
    const std::string Font = PerCellFonts && size_t(Index) < CellFonts.size() ? CellFonts[size_t(Index)] : std::string();
    // Passing the index as row hint also gets past the early return in SelectChar, so choosing the
    // same cell again brings it back into view after scrolling.
    SelectChar(Characters[size_t(Index)], Font, Index, Magnify);
}

QRect TCharMap::CellRect(int32_t Index) const {
    const int32_t Row = Index / Columns - TopRow, Column = Index % Columns;
    // One pixel larger than the cell, to take in the right and bottom lines it shares with its
    // neighbours. Rows above the view give a negative top.
    return QRect(Column * CellWidth, Row * CellHeight, CellWidth + 1, CellHeight + 1);
}

int32_t TCharMap::CellAt(QPoint Point, bool Nearest) const {
    // Points outside are pulled to the edge, so a drag beyond the grid keeps choosing border
    // cells. A point over the scroll bar counts as the last column.
    const int32_t X = std::clamp(Point.x(), 0, std::max(0, width() - 1));
    const int32_t Y = std::clamp(Point.y(), 0, std::max(0, height() - 1));
    const int32_t Column = std::min(X / std::max(1, CellWidth), Columns - 1);
    const int32_t Row = std::min(Y / std::max(1, CellHeight), VisibleRows - 1) + TopRow;
    const int32_t Index = Column + Columns * Row;
    const int32_t Count = int32_t(Characters.size());
    if (Index < Count) return Index;
    if (!Nearest) return -1;
    // Takes the visible filled cell with the fewest column and row steps, the first one on a tie.
    // With 20 characters and TopRow 0, a point at column 10 of row 2 goes to index 10, 2 steps
    // away, rather than index 19, which is 8 away.
    int32_t Best = -1, BestDistance = INT32_MAX;
    for (int32_t R = TopRow; R < TopRow + VisibleRows; ++R)
        for (int32_t C = 0; C < Columns; ++C) {
            const int32_t I = C + Columns * R;
            if (I >= Count) continue;
            const int32_t Distance = std::abs(C - Column) + std::abs(R - Row);
            if (Distance < BestDistance) {
                BestDistance = Distance;
                Best = I;
            }
        }
    return Best;
}

int32_t TCharMap::FirstIndexOfSubset(const std::string& Name) const {
    for (size_t I = 0; I < Characters.size(); ++I)
        if (UnicodeBlockOf(Characters[I]) == Name) return int32_t(I);
    return -1;
}

int32_t TCharMap::AddFavorite(uint32_t Code, const std::string& Font) {
    // A favourite is a pair of code and font: the same code in another font becomes a new cell.
    // Both vectors grow together to keep their indexes matched.
    for (size_t I = 0; I < Characters.size(); ++I)
        if (Characters[I] == Code && I < CellFonts.size() && CellFonts[I] == Font) return int32_t(I);
    Characters.push_back(Code);
    CellFonts.push_back(Font);
    UpdateScrollRange();
    update();
    return int32_t(Characters.size()) - 1;
}

void TCharMap::DeleteAt(int32_t Index) {
    if (Index < 0 || size_t(Index) >= Characters.size()) return;
    Characters.erase(Characters.begin() + Index);
    // The font must go with its character, or every later cell would be drawn in its neighbour's
    // font.
    if (size_t(Index) < CellFonts.size()) CellFonts.erase(CellFonts.begin() + Index);
    UpdateScrollRange();
    update();
}

QFont TCharMap::FontForCell(int32_t Index, bool Magnifier) const {
    // Favourites have no prepared font, so one is made on each call, in the same two sizes SetFont
    // uses.
    if (PerCellFonts && Index >= 0 && size_t(Index) < CellFonts.size())
        return CmFontAt(CellFonts[size_t(Index)], Magnifier ? 54 : 32);
    return Magnifier ? MagnifierFont : GridFont;
}

void TCharMap::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QPalette& Pal = palette();
    // Without an owner the grid counts as active. Otherwise just the owner's active grid gets the
    // strong highlight, and the selection elsewhere is drawn paler.
    const bool Active = !Owner || Owner->ActiveGrid() == this;
    const int32_t Count = int32_t(Characters.size());
    P.fillRect(QRect(0, 0, Columns * CellWidth + 1, height()), Pal.color(QPalette::Base));
    P.fillRect(QRect(Columns * CellWidth + 1, 0, width() - Columns * CellWidth - 1 - ScrollBar->width(), height()),
               Pal.color(QPalette::Window));
    for (int32_t R = 0; R < VisibleRows; ++R)
        for (int32_t C = 0; C < Columns; ++C) {
            const int32_t Index = (TopRow + R) * Columns + C;
            const QRect Cell(C * CellWidth, R * CellHeight, CellWidth, CellHeight);
            const bool Selected = Index == SelectedIndex && Index < Count;
            QColor Back = Pal.color(QPalette::Base), Text = Pal.color(QPalette::Text);
            if (Selected && Active) {
                Back = Pal.color(QPalette::Active, QPalette::Highlight);
                Text = Pal.color(QPalette::Active, QPalette::HighlightedText);
            } else if (Selected) {
                Back = Pal.color(QPalette::Inactive, QPalette::Highlight).lighter(130);
                Text = Pal.color(QPalette::Inactive, QPalette::HighlightedText);
            }
            // The fill starts a pixel in from the left and top lines. The outline's right and
            // bottom lines fall on the next cell's left and top, so adjoining cells share one
            // line.
            P.fillRect(Cell.adjusted(1, 1, 0, 0), Back);
            P.setPen(Qt::black);
            P.drawRect(Cell);
            if (Index < Count) {
                const QFont Font = FontForCell(Index, false);
                const QFontMetrics Metrics(Font);
                const QString Ch = CmCharText(Characters[size_t(Index)]);
                const int32_t Height = PerCellFonts ? Metrics.height() : TextHeight;
                const int32_t X = Cell.left() + (CellWidth - Metrics.horizontalAdvance(Ch) - 1) / 2;
                // drawText expects the baseline, so the ascent is added to the centred top. In a
                // cell of 32, text 21 high starts (32 - 21 - 1) / 2 = 5 pixels down.
                const int32_t Y = Cell.top() + (CellHeight - Height - 1) / 2 + Metrics.ascent();
                P.save();
                // A glyph may be larger than its cell; the clip keeps it off the grid lines and
                // the neighbours.
                P.setClipRect(Cell.adjusted(1, 1, 0, 0));
                P.setFont(Font);
                P.setPen(Text);
                P.drawText(X, Y, Ch);
                P.restore();
            }
            // The focus frame is left out while the magnifier is up or the mouse is grabbed by a
            // drag.
            if (Selected && !MagnifierShown && hasFocus() && !QWidget::mouseGrabber()) {
                QStyleOptionFocusRect Focus;
                Focus.initFrom(this);
                Focus.rect = Cell.adjusted(2, 2, -1, -1);
                Focus.backgroundColor = Back;
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, &P, this);
            }
        }
}

void TCharMap::ShowMagnifier() {
    TSymbolLargePreviewForm* M = Owner ? Owner->Magnifier() : nullptr;
    if (!M) return;
    const QRect Cell = CellRect(SelectedIndex);
    // The magnifier is a window of its own, so it needs screen coordinates. A third of a cell up
    // and left at 5/3 of the size centres it: a 30 pixel wide cell gives 50 pixels with 10 to
    // spare on each side.
    const QPoint Corner = mapToGlobal(QPoint(Cell.left() - CellWidth / 3, Cell.top() - CellHeight / 3));
    M->Code = SelectedCode;
    M->CharFont = FontForCell(SelectedIndex, true);
    M->Hint.clear();
    M->setGeometry(Corner.x(), Corner.y(), CellWidth * 5 / 3, CellHeight * 5 / 3);
    M->show();
    M->raise();
    // When the window is already up, show() changes nothing, so the new character needs its own
    // repaint request.
    M->update();
}

void TCharMap::HideMagnifier() {
    TSymbolLargePreviewForm* M = Owner ? Owner->Magnifier() : nullptr;
    // Hides the window but leaves MagnifierShown alone; SelectChar and focusOutEvent set the flag
    // themselves.
    if (M && M->isVisible()) M->hide();
}

void TCharMap::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || Characters.empty()) return;
    // Focus comes first because focusInEvent installs the timer handler that AutoScroll needs
    // during the drag.
    setFocus(Qt::MouseFocusReason);
    SelectIndex(CellAt(Event->position().toPoint(), true), true);
    if (Owner) Owner->SetActiveGrid(this);
    // With the mouse grabbed, moves and the release still arrive when the cursor leaves the grid.
    // EndDrag must undo both the grab and the hidden cursor.
    grabMouse();
    setCursor(Qt::BlankCursor);
    Dragging = true;
    LastPressTime = QDateTime::currentMSecsSinceEpoch();
}

void TCharMap::mouseMoveEvent(QMouseEvent* Event) {
    if (Dragging) SelectIndex(CellAt(Event->position().toPoint(), true), true);
}

void TCharMap::EndDrag() {
    // May be called again without harm: a double click ends the drag here, and the release that
    // follows finds nothing to do.
    if (!Dragging) return;
    Dragging = false;
    releaseMouse();
    unsetCursor();
}

void TCharMap::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) EndDrag();
}

void TCharMap::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || Characters.empty()) return;
    EndDrag();
    // Selects the same character again without magnifying, so the enlarged window is gone before
    // the callback runs.
    SelectChar(SelectedCode, SelectedFont, -1, false);
    if (OnDblClick) OnDblClick();
}

void TCharMap::AutoScroll(QPoint CursorInGrid) {
    if (!Dragging || Characters.empty()) return;
    const int32_t Count = int32_t(Characters.size());
    // Moves the selection by one row in the same column, and SelectChar scrolls the view after it.
    // With TopRow 0 and 5 visible rows, index 70 in row 4 becomes 86 in row 5, which makes TopRow
    // 1.
    if (CursorInGrid.y() < 0 && TopRow > 0) {
        if (SelectedIndex - Columns >= 0) SelectIndex(SelectedIndex - Columns, true);
    } else if (CursorInGrid.y() >= height() && TopRow + VisibleRows < Rows) {
        SelectIndex(std::min(SelectedIndex + Columns, Count - 1), true);
    }
}

void TCharMap::keyPressEvent(QKeyEvent* Event) {
    const int32_t Count = int32_t(Characters.size());
    if (Count == 0) {
        QWidget::keyPressEvent(Event);
        return;
    }
    const int32_t Index = SelectedIndex;
    // A page is one row less than the view, so one row of the old page remains visible.
    const int32_t Step = std::max(1, VisibleRows - 1);
    switch (Event->key()) {
    case Qt::Key_Home: SelectIndex(0, true); break;
    case Qt::Key_End: SelectIndex(Count - 1, true); break;
    case Qt::Key_Left: SelectIndex(std::max(0, Index - 1), true); break;
    case Qt::Key_Right: SelectIndex(std::min(Count - 1, Index + 1), true); break;
    case Qt::Key_Up:
        if (Index >= Columns) SelectIndex(Index - Columns, true);
        break;
    case Qt::Key_Down:
        // Down works as long as a further row exists, even a shorter one: with 20 characters,
        // index 10 would go to 26 and is held at 19.
        if (Index / Columns + 1 < (Count + Columns - 1) / Columns) SelectIndex(std::min(Count - 1, Index + Columns), true);
        break;
    // Goes to the first cell of the target row: TopRow 6 with a step of 4 gives row 2, index 32.
    case Qt::Key_PageUp: SelectIndex(std::max(0, TopRow - Step) * Columns, true); break;
    case Qt::Key_PageDown:
        if (TopRow + VisibleRows < Rows) {
            // TopRow is moved before selecting, so SelectChar sees no scrolling and repaints just
            // two cells. The update() after it is therefore needed to redraw the rest.
            TopRow = std::min(TopRow + Step, Rows - VisibleRows);
            SelectIndex(std::min(Count - 1, TopRow * Columns), true);
            update();
        }
        break;
    // Returns before accept(), so keys the grid does not use are left to the base class and can
    // reach the parent.
    default: QWidget::keyPressEvent(Event); return;
    }
    Event->accept();
}

void TCharMap::focusInEvent(QFocusEvent* Event) {
    QWidget::focusInEvent(Event);
    update();
    // The cursor position is read on each tick because a mouse held still outside the grid sends
    // no move events.
    IdleWork().InstallTimer12Handler([this] { AutoScroll(mapFromGlobal(QCursor::pos())); });
    if (!Owner) return;
    Owner->SetActiveGrid(this);
    Owner->SetCodeText(Characters.empty() ? std::string() : FormatSymbolCode(SelectedCode, Owner->HexCodes()));
    Owner->UpdateHotKeyDisplay();
    Owner->RepaintGrids();
}

void TCharMap::focusOutEvent(QFocusEvent* Event) {
    QWidget::focusOutEvent(Event);
    IdleWork().RemoveTimer12Handler();
    HideMagnifier();
    // Cleared so that the focus frame is drawn again when the grid gets the focus back without a
    // new selection.
    MagnifierShown = false;
    update();
}

bool TCharMap::event(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip && PerCellFonts) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        // Asks for the exact cell, so empty cells get no hint and any hint still showing is
        // hidden.
        const int32_t Index = CellAt(Help->pos(), false);
        if (Index < 0 || size_t(Index) >= CellFonts.size()) {
            QToolTip::hideText();
            Event->ignore();
            return true;
        }
        const std::string Text = CellFonts[size_t(Index)] + " (" +
                                 FormatSymbolCode(Characters[size_t(Index)], Owner && Owner->HexCodes()) + ")";
        QToolTip::showText(Help->globalPos(), QString::fromStdString(Text), this);
        return true;
    }
    if (Event->type() == QEvent::KeyPress) {
        // The grid takes the arrow keys instead of moving the focus.
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Left || Key->key() == Qt::Key_Right || Key->key() == Qt::Key_Up ||
            Key->key() == Qt::Key_Down) {
            keyPressEvent(Key);
            return true;
        }
    }
    return QWidget::event(Event);
}

} // namespace qv
