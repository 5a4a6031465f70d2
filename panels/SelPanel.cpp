/*
 * Lists the fragments of the current document's selection and leads from a row back to its place
 * in the text. Refresh collects the locked ranges or, without them, the selection's ranges, and
 * turns each into a row that TSelRowDelegate paints from FragmentTexts. The row number is the only
 * link: double click, hover preview and SelectedLockedFields look the range up again by index and
 * check the bounds, since the document may have changed meanwhile. A hover preview puts its own
 * selection into the document, so Refresh waits until it is over and SelectionRowRange reads the
 * saved selection.
 */
#include "panels/SelPanel.h"

#include "commands/Command.h"
#include "document/Doc.h"
#include "document/Fields.h"
#include "foundation/ControlsW.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "panels/ControlBoard.h"

#include "layout/HoverPreview.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace qv {

namespace {

// Returns the pointer by reference, so SetSelPanel can assign through it.
TSelPanel*& ThePanel() {
    static TSelPanel* Panel = nullptr;
    return Panel;
}

// The rows: the number and ". " in regular type, then the fragment's text in
// bold, cut with "..." where the row ends; the rows are twice the text height.
class TSelRowDelegate : public QStyledItemDelegate {
public:
    // The panel is the delegate's parent and so deletes it, which keeps the reference valid for as
    // long as the delegate lives.
    TSelRowDelegate(TSelPanel& Panel) : QStyledItemDelegate(&Panel), FPanel(Panel) {}

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
        return QSize(Option.rect.width(), 2 * QFontMetrics(Option.font).height());
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const int Row = Index.row();
        // The list and FragmentTexts are changed one after the other in Refresh, so a row without
        // a text is skipped.
        if (Row < 0 || size_t(Row) >= FPanel.FragmentTexts.size()) return;
        Painter->save();
        const QPalette& P = Option.palette;
        QColor Text = FPanel.isEnabled() ? P.color(QPalette::Text) : P.color(QPalette::Disabled, QPalette::Text);
        if (Option.state & QStyle::State_Selected) {
            Painter->fillRect(Option.rect, P.color(QPalette::Highlight));
            Text = P.color(QPalette::HighlightedText);
        }
        Painter->setPen(Text);
        QFont Regular = Option.font;
        Regular.setBold(false);
        QFont Bold = Option.font;
        Bold.setBold(true);
        const QString Number = QString::number(Row + 1) + QStringLiteral(". ");
        QRect R = Option.rect.adjusted(3, 0, 0, 0);
        Painter->setFont(Regular);
        Painter->drawText(R, Qt::AlignLeft | Qt::AlignVCenter, Number);
        // The text begins 3 pixels after the number, measured in the regular font it was drawn in:
        // a left edge of 3 and a number 14 wide give 20.
        R.setLeft(R.left() + QFontMetrics(Regular).horizontalAdvance(Number) + 3);
        const QFontMetrics BoldMetrics(Bold);
        // Measured in bold because it is drawn in bold; regular widths would let the text run past
        // the row's end.
        const WideString Shown = FitRowTextWithEllipsis(
            FPanel.FragmentTexts[size_t(Row)], R.width() - 3,
            [&BoldMetrics](const WideString& T) { return BoldMetrics.horizontalAdvance(WideToQString(T)); });
        Painter->setFont(Bold);
        Painter->drawText(R, Qt::AlignLeft | Qt::AlignVCenter, WideToQString(Shown));
        Painter->restore();
    }

private:
    TSelPanel& FPanel;
};

} // namespace

WideString SelectionRowText(TDoc& Doc, const TDocRange& Range) {
    TDocRange R = Range;
    // A fragment over several paragraphs is shortened to the rest of its first one.
    if (R.End.Par != R.Start.Par) {
        R.End.Par = R.Start.Par;
        R.End.Offset = Doc.ParLength(R.Start.Par);
    }
    // Limits what is fetched: a fragment from offset 250 to 900 is read only up to 350. The text
    // can still come out longer than the offsets suggest, so it is cut again below.
    R.End.Offset = std::min(R.End.Offset, R.Start.Offset + SelRowTextLimit);
    WideString Text = Doc.GetRangeTextW(R, 0);
    if (Text.size() > size_t(SelRowTextLimit)) Text.resize(size_t(SelRowTextLimit));
    // Trims everything up to and including the space character, so tabs and control characters go
    // too. The limit was applied before, so a fragment that starts with 100 blanks gives an empty
    // row.
    size_t A = 0, B = Text.size();
    while (A < B && Text[A] <= u' ') ++A;
    while (B > A && Text[B - 1] <= u' ') --B;
    return Text.substr(A, B - A);
}

// With 10 units a character and a Width of 50, "abcdef" needs 60 and is cut until "ab..." fits at
// exactly 50. When even the dots are too wide, the dots alone are returned.
WideString FitRowTextWithEllipsis(const WideString& Text, int Width, const std::function<int(const WideString&)>& Measure) {
    if (Measure(Text) <= Width) return Text;
    WideString Cut = Text;
    while (!Cut.empty() && Measure(Cut + u"...") > Width) Cut.pop_back();
    return Cut + u"...";
}

bool SelectionRowRange(TDoc& Doc, int Row, TDocRange& Range) {
    if (Row < 0) return false;
    // Renewed first, so that LockedRanges matches the present text.
    Doc.RebuildFieldIndex();
    if (!Doc.LockedRanges.empty()) {
        if (size_t(Row) >= Doc.LockedRanges.size()) return false;
        Range = Doc.LockedRanges[size_t(Row)]->Range;
        return true;
    }
    // While a preview runs, the document's selection is the previewed fragment; the user's own is
    // in SavedSelection.
    THighlightState& H = HighlightState(Doc);
    const TCompoundFragment* From = H.Stage != 0 ? H.SavedSelection.get() : Doc.Selection.get();
    if (!From || Row >= From->RangeCount()) return false;
    Range = *From->GetRange(Row);
    return true;
}

TSelPanel::TSelPanel(QWidget* Owner) : QWidget(Owner) {
    CaptionLbl = new QLabel(this);
    FragmentLstBx = new QListWidget(this);
    FragmentLstBx->setItemDelegate(new TSelRowDelegate(*this));
    FragmentLstBx->setUniformItemSizes(true);
    // Without tracking, Qt sends mouse moves only while a button is held, and hovering would go
    // unnoticed.
    FragmentLstBx->setMouseTracking(true);
    // The list's mouse events arrive at its viewport, so the filter has to sit there.
    FragmentLstBx->viewport()->installEventFilter(this);
    FragmentLstBx->hide();
    CaptionLbl->setText(QStringLiteral("<No selected fragments>"));
    // A double click puts the caret at the start of the row's fragment; a locked
    // selection stays as it is.
    connect(FragmentLstBx, &QListWidget::itemDoubleClicked, this, [this] {
        TDoc* Doc = CurrentDoc();
        const int Row = FragmentLstBx->currentRow();
        if (!Doc || Row < 0 || NoFragments) return;
        // A running preview gives the caret and the selection back first.
        Doc->EndHoverPreview();
        TDocPos Start;
        if (ShowsLocked) {
            if (Doc->EditedHeaderFooter && CommandManager().IsEnabled(7200)) CommandManager().ExecuteCommand(7200);
            Doc->RebuildFieldIndex();
            // The list may have shrunk since the rows were last filled.
            if (size_t(Row) >= Doc->LockedRanges.size()) return;
            Start = Doc->LockedRanges[size_t(Row)]->Range.Start;
        } else {
            if (!Doc->HasSelection() || Row >= Doc->Selection->RangeCount()) return;
            Start = Doc->Selection->GetRange(Row)->Start;
        }
        Doc->MoveCaretTo(Start.Par, Start.Offset, ShowsLocked ? 4 : 0, 0);
        Doc->ScrollCaretIntoView(1);
        if (const auto& Focus = ControlBoardHost().FocusDocument) Focus();
    });
}

bool TSelPanel::HoverPreviewAllowed() const {
    TDoc* Doc = CurrentDoc();
    // No preview while another widget holds the mouse, while the application has no active window,
    // or while a header or footer is edited with locked ranges present.
    return Doc && (Options.View.Flags & 0x200) && !QWidget::mouseGrabber() && QApplication::activeWindow() &&
           FragmentLstBx->isEnabled() && !(Doc->EditedHeaderFooter && !Doc->LockedRanges.empty());
}

void TSelPanel::PreviewRow(int Row) {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    TDocRange R;
    // A row of -1 fails in SelectionRowRange, which makes it the way to end a preview.
    if (NoFragments || !SelectionRowRange(*Doc, Row, R)) {
        Doc->EndHoverPreview();
        return;
    }
    Doc->BeginHoverPreview(nullptr, &R, false);
}

bool TSelPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FragmentLstBx->viewport()) {
        if (Event->type() == QEvent::MouseMove) {
            const QPoint At = static_cast<QMouseEvent*>(Event)->position().toPoint();
            QListWidgetItem* Over = FragmentLstBx->itemAt(At);
            // Moving over the blank part of the list, or over a row while previews are not
            // allowed, ends a running preview.
            PreviewRow(Over && HoverPreviewAllowed() ? FragmentLstBx->row(Over) : -1);
        } else if (Event->type() == QEvent::Leave) {
            if (TDoc* Doc = CurrentDoc()) Doc->EndHoverPreview();
        }
    }
    // The event is passed on after being looked at, so the list still reacts to it.
    return QWidget::eventFilter(Watched, Event);
}

void TSelPanel::Layout(int Width, int Height) {
    // The caption takes one standard row and the list the rest: with a height of 200, a row of 20
    // and a margin of 2, the list gets 178. Negative sizes are held at 0.
    const int M = ScaleToUIFont(2), Row = StdRowHeight();
    CaptionLbl->setGeometry(M, 0, std::max(0, Width - 2 * M), Row);
    FragmentLstBx->setGeometry(M, Row, std::max(0, Width - 2 * M), std::max(0, Height - Row - M));
}

void TSelPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // Before the first Refresh there is no layout to renew.
    if (LaidOut && CurrentDoc()) Layout(width(), height());
}

void TSelPanel::Refresh(TDoc* Doc) {
    if (!LaidOut) {
        LaidOut = true;
        Layout(width(), height());
    }
    // A running preview's selection is not the user's.
    if (Doc && HighlightState(*Doc).Stage != 0) return;
    std::vector<TDocRange> Ranges;
    if (Doc) {
        Doc->RebuildFieldIndex();
        ShowsLocked = !Doc->LockedRanges.empty();
        if (ShowsLocked)
            for (TField* F : Doc->LockedRanges) Ranges.push_back(F->Range);
        else if (Doc->HasSelection())
            for (int32_t I = 0; I < Doc->Selection->RangeCount(); ++I) Ranges.push_back(*Doc->Selection->GetRange(I));
    }
    QFont Font = CaptionLbl->font();
    // Covers a missing document as well as an empty selection. ShowsLocked is reset here because
    // without a document it would keep its last value.
    if (Ranges.empty()) {
        NoFragments = true;
        ShowsLocked = false;
        Font.setBold(false);
        CaptionLbl->setFont(Font);
        CaptionLbl->setText(QStringLiteral("<No selected fragments>"));
        CaptionLbl->setEnabled(false);
        FragmentTexts.clear();
        FragmentLstBx->clear();
        FragmentLstBx->hide();
        return;
    }
    NoFragments = false;
    Font.setBold(true);
    CaptionLbl->setFont(Font);
    CaptionLbl->setEnabled(true);
    CaptionLbl->setText((ShowsLocked ? QStringLiteral("Locked fragments (%1):") : QStringLiteral("Selected fragments (%1):"))
                            .arg(int(Ranges.size())));
    // Several locked rows can be highlighted together, as SelectedLockedFields returns all of
    // them; plain selection rows are picked one at a time.
    FragmentLstBx->setSelectionMode(ShowsLocked ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
    std::vector<WideString> Texts;
    for (const TDocRange& R : Ranges) Texts.push_back(SelectionRowText(*Doc, R));
    // Rebuilt only when a text changed, because clearing the list on each refresh would lose the
    // user's highlighted rows.
    if (Texts != FragmentTexts || FragmentLstBx->count() != int(Texts.size())) {
        FragmentTexts = Texts;
        FragmentLstBx->clear();
        for (size_t I = 0; I < Texts.size(); ++I)
            FragmentLstBx->addItem(QString::number(I + 1) + QStringLiteral(". ") + WideToQString(Texts[I]));
    }
    FragmentLstBx->show();
}

// The pointers belong to the document's list of locked ranges, so they should be used before that
// list changes. Rows beyond its end are left out.
std::vector<TField*> TSelPanel::SelectedLockedFields(TDoc& Doc) const {
    std::vector<TField*> Out;
    if (!ShowsLocked || NoFragments) return Out;
    Doc.RebuildFieldIndex();
    for (int I = 0; I < FragmentLstBx->count(); ++I)
        if (FragmentLstBx->item(I)->isSelected() && size_t(I) < Doc.LockedRanges.size())
            Out.push_back(Doc.LockedRanges[size_t(I)]);
    return Out;
}

TSelPanel* SelPanel() { return ThePanel(); }
void SetSelPanel(TSelPanel* Panel) { ThePanel() = Panel; }

void RefreshSelectionPane(TDoc* Doc) {
    if (TSelPanel* P = SelPanel()) P->Refresh(Doc);
}

} // namespace qv
