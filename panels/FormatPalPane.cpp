/*
 * Draws the palette store's entries in a list box and turns clicks on it into calls on the palette
 * manager. The list items hold no text: the delegate asks the store for entry row + 1 at each
 * paint, so the store stays the one source of what is shown. Control runs from a press or key to
 * the manager's Selected, then to a manager call or a command; the manager answers through
 * OnChange and OnRepaint, which the pane fills in when built and empties when destroyed.
 * RegisterFormatPalettePane supplies the factory, so it has to run before the Control Board can
 * create the pane.
 */
#include "panels/FormatPalPane.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/FormatCommandServices.h"
#include "commands/HotKeys.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/Options.h"
#include "foundation/ScrollControlsW.h"
#include "foundation/Units.h"
#include "panels/ControlBoard.h"
#include "panels/ControlBoardSettings.h"
#include "panels/FormatPalManager.h"
#include "panels/FormatPalette.h"
#include "panels/SampleImage.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace qv {

namespace {

// Bit of Options.Internal.Flags; while it is clear, eventFilter swallows the list's tooltips.
constexpr int32_t FPPopupFlag = 0x400;
const QColor FPBackground(255, 255, 255);
const QColor FPFrame(192, 192, 192);

// The QPointer turns null by itself when the widget is destroyed, so the hooks set in
// RegisterFormatPalettePane can test it at any time.
QPointer<TFormatPalPane>& FPPane() {
    static QPointer<TFormatPalPane> Pane;
    return Pane;
}

// The lowest byte is red: 0xFF0000 gives pure blue (the selection frame) and 0x0000FF pure red
// (the brush mark).
QColor FPColor(uint32_t BGR) { return QColor(int(BGR & 0xFF), int((BGR >> 8) & 0xFF), int((BGR >> 16) & 0xFF)); }

// Draws a one-pixel frame Inset pixels inside R. QPainter::drawRect with such a pen covers one
// pixel more than the rectangle's width and height, hence the last adjustment by -1. A rectangle
// used up by the inset draws nothing.
void FPFrameRect(QPainter& P, const QRect& R, int Inset, const QColor& Color) {
    const QRect F = R.adjusted(Inset, Inset, -Inset, -Inset);
    if (F.width() <= 0 || F.height() <= 0) return;
    P.setPen(Color);
    P.setBrush(Qt::NoBrush);
    P.drawRect(F.adjusted(0, 0, -1, -1));
}

// Paints a row from the store. With the Format Brush on, the selection frame gives way to the mark
// on the entry that the brush holds, so a row shows one or the other and not both.
class TFormatPalDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const int Row = Index.row();
        const bool Brush = FormatBrushModeOn();
        const bool Mark = Brush && FormatPalette().IsBrushEntry(Row + 1);
        const bool Selected = !Brush && (Option.state & QStyle::State_Selected);
        int Width = 0;
        DrawFormatPaletteEntry(Row + 1, Painter, Width, 1, true, Mark, Selected, Option.rect);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(1, ScaleToUIFont(28));
    }
};

} // namespace

void DrawFormatPaletteEntry(int32_t Index, QPainter* Painter, int& Width, int Inset, bool ShowHotKey, bool BrushMark,
                            bool Selected, const QRect& Rect) {
    const TFormatPalette& Palette = FormatPalette();
    const std::string Text = Palette.EntryText(Index, ShowHotKey);
    const QImage Sample =
        FormatSampleImage(AnsiToWide(Text), Palette.DrawCharFormat(Index), Palette.DrawParFormat(Index));
    // Set before the painter test, because a call without a painter wants just this number. An
    // empty sample still measures 10.
    Width = (Sample.isNull() ? 0 : Sample.width()) + 10;
    if (!Painter) return;
    QPainter& P = *Painter;
    P.save();
    P.fillRect(Rect.adjusted(2, 2, -2, -2), FPBackground);
    if (!Sample.isNull()) {
        // A sample wider than the row is cut 3 pixels before its edges. The clip has to be off
        // again before the frames are drawn, as their vertical sides lie in those 3 pixels.
        P.setClipRect(Rect.adjusted(3, 0, -3, 0));
        // Centres the sample: one 20 high in a row of 28 starts 4 pixels down.
        const int Top = Rect.top() + (Rect.height() - Sample.height()) / 2;
        P.drawImage(QPoint(Rect.left() + 10, Top), Sample);
        P.setClipping(false);
    }
    FPFrameRect(P, Rect, 1, FPFrame);
    // The frame at Inset 1 covers the grey one drawn just before, so the order of the two calls
    // matters.
    if (Selected) FPFrameRect(P, Rect, Inset, FPColor(0xFF0000));
    else FPFrameRect(P, Rect, 0, FPBackground);
    // Three nested frames make a border 3 pixels thick, over whatever frames are there already.
    if (BrushMark)
        for (int I : {2, 1, 0}) FPFrameRect(P, Rect, I, FPColor(0x0000FF));
    P.restore();
}

// Builds the controls first and hooks up the manager last, since Rebuild and the callbacks use
// those controls. The manager has one slot for each callback, so the pane built last is the one it
// notifies.
TFormatPalPane::TFormatPalPane(QWidget* Owner) : QWidget(Owner) {
    FormatsLbl = new QLabel(QStringLiteral("Formats:"), this);
    QFont Bold = FormatsLbl->font();
    Bold.setBold(true);
    FormatsLbl->setFont(Bold);
    FormatLstBx = new TListBoxEx(this);
    FormatLstBx->setItemDelegate(new TFormatPalDelegate(FormatLstBx));
    FormatLstBx->setUniformItemSizes(true);
    // Qt sends tooltip events for a scrolling list to its viewport, so the filter sits there and
    // not on the list itself.
    FormatLstBx->viewport()->installEventFilter(this);
    PopupChk = new QCheckBox(QStringLiteral("Popup descriptions"), this);
    PopupChk->setChecked((Options.Internal.Flags & FPPopupFlag) != 0);
    UpBtn = new QToolButton(this);
    UpBtn->setArrowType(Qt::UpArrow);
    UpBtn->setToolTip(QStringLiteral("Move highlighted format up"));
    DownBtn = new QToolButton(this);
    DownBtn->setArrowType(Qt::DownArrow);
    DownBtn->setToolTip(QStringLiteral("Move highlighted format down"));

    // A press on the row that is already current does not raise currentRowChanged, yet it must
    // load the brush again; hence this separate signal.
    connect(FormatLstBx, &QListWidget::itemPressed, this, [this](QListWidgetItem* Item) {
        ItemClicked(FormatLstBx->row(Item));
    });
    // Covers moves by keyboard. While Rebuild clears and refills the list the row changes too, and
    // without the guard those changes would overwrite the manager's Selected.
    connect(FormatLstBx, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (FRebuilding || Row < 0) return;
        FormatPalManager().Selected = Row;
        RequestUIUpdate();
    });
    connect(FormatLstBx, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { ItemDoubleClicked(); });
    connect(PopupChk, &QCheckBox::clicked, this, [this](bool On) {
        if (On) Options.Internal.Flags |= FPPopupFlag;
        else Options.Internal.Flags &= ~FPPopupFlag;
        LayoutControls();
        FormatLstBx->viewport()->update();
    });
    auto Move = [this](int Step) {
        FormatPalManager().MoveFormat(Step);
        FormatLstBx->setFocus();
    };
    connect(UpBtn, &QToolButton::clicked, this, [Move] { Move(-1); });
    connect(DownBtn, &QToolButton::clicked, this, [Move] { Move(1); });

    TFormatPalManager& Manager = FormatPalManager();
    // These lambdas hold a bare this; the destructor has to clear them before the pane is gone.
    Manager.OnChange = [this] { Rebuild(); };
    Manager.OnRepaint = [this] { Repaint(); };
    ListPaneView(cbpFormatPalette) = this;
    FPPane() = this;
    Rebuild();
}

TFormatPalPane::~TFormatPalPane() {
    // Another pane may have registered since, so the slot is emptied just when it still points
    // here.
    if (ListPaneView(cbpFormatPalette) == this) ListPaneView(cbpFormatPalette) = nullptr;
    TFormatPalManager& Manager = FormatPalManager();
    Manager.OnChange = nullptr;
    Manager.OnRepaint = nullptr;
}

// Places the bottom row first and gives the list what is left. With a height of 300 and a row of
// 20, ListBottom is 272, the list is 252 high, and the check box starts at 278, which is 6 below
// the list.
void TFormatPalPane::LayoutControls() {
    const int W = width(), H = height();
    const int Row = StdRowHeight();
    FormatsLbl->setGeometry(2, 0, std::max(1, W - 4), Row);
    const int ButtonSize = Row;
    const int ListBottom = H - 4 - ButtonSize - 4;
    FormatLstBx->setGeometry(2, Row, std::max(1, W - 4), std::max(1, ListBottom - Row));
    // QRect::bottom() is top + height - 1, hence the + 1.
    const int CheckTop = FormatLstBx->geometry().bottom() + 1 + 6;
    const int CheckWidth = PopupChk->fontMetrics().horizontalAdvance(PopupChk->text()) + 2 * Row;
    PopupChk->setGeometry(2, CheckTop, CheckWidth, Row);
    const int ButtonTop = CheckTop + (Row - ButtonSize) / 2;
    // With a width of 200 and buttons of 20 the two stand at 156 and 178, leaving 2 pixels between
    // them and 2 at the right.
    UpBtn->setGeometry(W - 2 * (2 + ButtonSize), ButtonTop, ButtonSize, ButtonSize);
    DownBtn->setGeometry(W - ButtonSize - 2, ButtonTop, ButtonSize, ButtonSize);
}

void TFormatPalPane::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    LayoutControls();
}

// Brings the list in line with the store. Items are remade just when their number differs; after a
// rename or a reorder the repaint is enough, because rows carry no data of their own.
void TFormatPalPane::Rebuild() {
    FRebuilding = true;
    const int Count = FormatPalette().EntryCount();
    // Read before clear(), which loses the scroll position.
    const int Top = TopRow();
    if (FormatLstBx->count() != Count) {
        FormatLstBx->clear();
        for (int I = 0; I < Count; ++I) {
            auto* Item = new QListWidgetItem(FormatLstBx);
            Item->setSizeHint(QSize(1, ScaleToUIFont(28)));
        }
    }
    TFormatPalManager& Manager = FormatPalManager();
    FormatLstBx->setCurrentRow(Manager.Highlighted());
    SetTopRow(Top);
    // Comes after the old top row is restored, so the list scrolls further just when the
    // highlighted row would be out of view.
    if (Manager.Selected >= 0) FormatLstBx->scrollToItem(FormatLstBx->item(Manager.Selected));
    FormatLstBx->viewport()->update();
    ++Reloads;
    FRebuilding = false;
}

void TFormatPalPane::Repaint() { FormatLstBx->viewport()->update(); }

// Selected is set before the brush is loaded, so the manager already sees the new row if it looks.
void TFormatPalPane::ItemClicked(int Row) {
    if (Row < 0) return;
    TFormatPalManager& Manager = FormatPalManager();
    Manager.Selected = Row;
    if (FormatBrushModeOn()) {
        Manager.LoadFormatIntoBrush(Row);
        return;
    }
    RequestUIUpdate();
}

void TFormatPalPane::ItemDoubleClicked() {
    TFormatPalManager& Manager = FormatPalManager();
    if (Manager.Selected < 0) {
        if (ControlBoardHost().FocusDocument) ControlBoardHost().FocusDocument();
        return;
    }
    // The press that began the double click has already loaded the entry into the brush.
    if (FormatBrushModeOn()) return;
    TDoc* Doc = CurrentDoc();
    CommandManager().ExecuteCommand(Doc && Doc->HasSelection() ? 15835 : 15830);
}

// Describes entry Row + 1, with its hot key in brackets if it has one; a row without an entry
// gives an empty hint, which eventFilter takes as nothing to show.
QString TFormatPalPane::ItemHint(int Row) const {
    const TStyle* E = FormatPalette().Entry(Row + 1);
    if (!E) return QString();
    AnsiString Text;
    E->DescriptionText(false, Text);
    // Capitalises a plain a to z by subtracting 32 ('b' 98 becomes 'B' 66); other first bytes stay
    // as they are.
    if (!Text.empty() && Text[0] >= 'a' && Text[0] <= 'z') Text[0] = char(Text[0] - 32);
    if (E->HotKey != 0) Text = Text + " (" + THotKeyManager::KeyCodeToText(E->HotKey) + ")";
    return QString::fromStdU16String(AnsiToWide(Text));
}

// Returns true for each tooltip event of the viewport, so that Qt's own handling does not follow,
// even when no hint is shown.
bool TFormatPalPane::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FormatLstBx->viewport() && Event->type() == QEvent::ToolTip) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        if (!(Options.Internal.Flags & FPPopupFlag)) return true;
        QListWidgetItem* Item = FormatLstBx->itemAt(Help->pos());
        const QString Hint = Item ? ItemHint(FormatLstBx->row(Item)) : QString();
        if (Hint.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        // The hint wraps at one and a half times the list's width.
        const int Limit = FormatLstBx->width() * 3 / 2;
        // The hint is escaped because it sits inside markup. It is also filled in after the width,
        // so a percent sign with a digit in it is not taken for a place marker.
        QToolTip::showText(Help->globalPos(),
                           QStringLiteral("<div style='max-width:%1px'>%2</div>").arg(Limit).arg(Hint.toHtmlEscaped()),
                           FormatLstBx->viewport());
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

int TFormatPalPane::ItemIndex() const { return FormatLstBx->currentRow(); }
// Goes through currentRowChanged, so outside a rebuild it also moves the manager's Selected; -1
// clears the row but leaves Selected alone.
void TFormatPalPane::SetItemIndex(int Index) { FormatLstBx->setCurrentRow(Index); }
int TFormatPalPane::TopRow() const { return FormatLstBx->TopIndex(); }
// A row out of range is ignored, which lets Rebuild pass a top row that a deletion has removed.
void TFormatPalPane::SetTopRow(int Row) {
    if (Row >= 0 && Row < FormatLstBx->count())
        FormatLstBx->scrollToItem(FormatLstBx->item(Row), QAbstractItemView::PositionAtTop);
}
int TFormatPalPane::VisibleRows() const { return FormatLstBx->VisibleRows(); }

void RegisterFormatPalettePane() {
    InstallFormatPalette();
    TControlBoardPaneClass& Class = ControlBoardPaneClass(cbpFormatPalette);
    Class.Create = [](QWidget* Owner) -> QWidget* { return new TFormatPalPane(Owner); };
    // The hooks look the pane up when called, so they do nothing before it is created and after it
    // is destroyed.
    CheckedStateHooks().RepaintFormatPalette = [] {
        if (TFormatPalPane* Pane = FPPane()) Pane->Repaint();
    };
    FormatCommandServices().RepaintFormatPaletteList = [] {
        if (TFormatPalPane* Pane = FPPane()) Pane->Repaint();
    };
    TToolbarManagerHooks& Bars = ToolbarManagerHooks();
    Bars.FormatPaletteItems = [] {
        std::vector<std::string> Items;
        const TFormatPalette& P = FormatPalette();
        for (int32_t I = 1; I <= P.EntryCount(); ++I) Items.push_back(P.EntryText(I, true));
        return Items;
    };
    // Index counts from 0 like the manager's items, so it is passed on unshifted: the text of
    // entry 1 is item 0 in the list above.
    Bars.UseFormatPaletteItem = [](size_t Index, bool ToBrush) {
        if (ToBrush) FormatPalManager().LoadFormatIntoBrush(int32_t(Index));
        else FormatPalManager().ApplyFormat(int32_t(Index));
    };
}

} // namespace qv
