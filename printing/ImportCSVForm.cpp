/*
 * Lets the user pick columns of a CSV file, arrange them in rows by dragging, and turns the file
 * into address entries. LoadCsvFile must succeed before the dialog is shown: it parses the file,
 * restores the last column choice and lays out the chips. Ticking an item or dropping a chip
 * changes Import and then calls LayoutOrder, which rebuilds the chips, scroll range, sample
 * address and OK state. TCsvOrderBox paints from the form's fields and passes mouse events back to
 * it. OK builds the entries and stores the choice in Options for the next load.
 */
#include "printing/ImportCSVForm.h"

#include "foundation/ControlsW.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace qv {

namespace {

QRect IcfRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

} // namespace

TCsvOrderBox::TCsvOrderBox(TImportCSVForm* Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Painting, layout and the drop position all take their row height from here, so they agree on
// where a row lies.
int TCsvOrderBox::ChipHeight() const { return fontMetrics().tightBoundingRect(QStringLiteral("A")).height() + 2; }

void TCsvOrderBox::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QPalette& Pal = palette();
    P.fillRect(rect(), Pal.color(QPalette::Base));
    P.save();
    // The clip keeps scrolled chips off the two-pixel border. After the translate, drawing uses
    // content coordinates, the same ones the chips are stored in, until the restore.
    P.setClipRect(rect().adjusted(2, 2, -2, -2));
    P.translate(-FForm->ScrollOffset, 0);
    const int H = ChipHeight();
    P.setPen(Pal.color(QPalette::Dark));
    P.drawRect(QRect(QPoint(6, 6), QPoint(FForm->ScrollRange - 6, 6 * H + 34)));
    const TCsvImport& Import = FForm->Import;
    for (size_t I = 0; I < FForm->Chips.size() && I < Import.Chosen.size(); ++I) {
        const TChipRect& C = FForm->Chips[I];
        // A chip's Right and Bottom lie just outside it, while QRect's corner points are
        // inclusive: Left 8 and Right 40 cover pixels 8 to 39.
        const QRect Box(QPoint(C.Left, C.Top), QPoint(C.Right - 1, C.Bottom - 1));
        const bool Dragged = int(I) == FForm->Dragged;
        P.fillRect(Box, Pal.color(Dragged ? QPalette::Highlight : QPalette::Base));
        P.setPen(Pal.color(Dragged ? QPalette::HighlightedText : QPalette::Text));
        P.drawText(C.Left + 2, C.Bottom - 1,
                   WideToQString(Import.Rows[0][size_t(Import.Chosen[I])]));
        P.setPen(Pal.color(QPalette::Dark));
        P.drawRect(Box);
    }
    if (FForm->DropRow >= 0) {
        int Left = 8;
        // Seen counts only the chips of the drop row. With DropCount 2 the bar ends up two pixels
        // right of the row's second chip; with 0 it stays at 8, before the first.
        for (size_t I = 0, Seen = 0; I < FForm->Chips.size(); ++I)
            if (Import.Digits[I] - '0' == FForm->DropRow && int(Seen++) < FForm->DropCount) Left = FForm->Chips[I].Right + 2;
        const int Top = FForm->DropRow * (H + 4) + 7;
        // Inverting what is already drawn keeps the bar visible on plain and highlighted chips
        // alike; the fill colour does not matter.
        P.setCompositionMode(QPainter::RasterOp_NotDestination);
        P.fillRect(QRect(Left, Top, 2, H + 6), Qt::black);
        P.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    P.restore();
    // The sunken two-pixel border.
    const QRect R = rect();
    P.setPen(QColor(0x80, 0x80, 0x80));
    P.drawLine(R.left(), R.top(), R.right(), R.top());
    P.drawLine(R.left(), R.top(), R.left(), R.bottom());
    P.setPen(Pal.color(QPalette::Base));
    P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
    P.drawLine(R.right(), R.top(), R.right(), R.bottom());
    P.setPen(QColor(0x40, 0x40, 0x40));
    P.drawLine(R.left() + 1, R.top() + 1, R.right() - 1, R.top() + 1);
    P.drawLine(R.left() + 1, R.top() + 1, R.left() + 1, R.bottom() - 1);
    P.setPen(QColor(0xC0, 0xC0, 0xC0));
    P.drawLine(R.left() + 1, R.bottom() - 1, R.right() - 1, R.bottom() - 1);
    P.drawLine(R.right() - 1, R.top() + 1, R.right() - 1, R.bottom() - 1);
}

void TCsvOrderBox::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    FPressAt = Event->position().toPoint();
    FDragging = false;
    FForm->ChipMouseDown(FPressAt.x(), FPressAt.y());
}

void TCsvOrderBox::mouseMoveEvent(QMouseEvent* Event) {
    if (FForm->Dragged < 0 || !(Event->buttons() & Qt::LeftButton)) return;
    const QPoint At = Event->position().toPoint();
    // Until the pointer has moved the system's drag distance, the press counts as a click and
    // shows no drop bar. Once FDragging is set, small moves count too.
    if (!FDragging && (At - FPressAt).manhattanLength() < QApplication::startDragDistance()) return;
    FDragging = true;
    FForm->ChipDragOver(At.x(), At.y());
}

void TCsvOrderBox::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || FForm->Dragged < 0) return;
    // The drop has to come before ChipEndDrag, which clears the Dragged and DropRow it needs.
    if (FDragging) FForm->ChipDragDrop();
    FDragging = false;
    FForm->ChipEndDrag();
}

TImportCSVForm::TImportCSVForm(QWidget* Owner) : TStdDlgForm(Owner, 549, 355) {
    setWindowTitle(QStringLiteral("Import Addresses from CSV File"));
    auto* NamesLbl = new QLabel(QStringLiteral("&Select items to import:"), this);
    NamesLbl->setGeometry(IcfRect(8, 8, 200, 16));
    ValNameLstBx = new QListWidget(this);
    ValNameLstBx->setGeometry(IcfRect(8, 26, 200, 290));
    NamesLbl->setBuddy(ValNameLstBx);
    auto* OrderLbl = new QLabel(QStringLiteral("Specify import order:"), this);
    OrderLbl->setGeometry(IcfRect(216, 8, 325, 16));
    PaintBx = new TCsvOrderBox(this, this);
    PaintBx->setGeometry(IcfRect(216, 26, 325, 146));
    // A label without a buddy shows ampersands as written, so the doubled one is reduced to one.
    auto* NoteLbl = new QLabel(QStringLiteral("Note: use Drag && Drop to reorder items above.").replace(
                                   QStringLiteral("&&"), QStringLiteral("&")),
                               this);
    NoteLbl->setTextFormat(Qt::PlainText);
    NoteLbl->setGeometry(IcfRect(216, 180, 325, 16));
    auto* SampleLbl = new QLabel(QStringLiteral("Sa&mple imported address:"), this);
    SampleLbl->setGeometry(IcfRect(216, 200, 325, 16));
    SampleMemo = new QPlainTextEdit(this);
    SampleMemo->setReadOnly(true);
    SampleMemo->setBackgroundRole(QPalette::Button);
    SampleMemo->setGeometry(IcfRect(216, 218, 325, 98));
    SampleLbl->setBuddy(SampleMemo);
    connect(ValNameLstBx, &QListWidget::itemChanged, this, [this] {
        // itemChanged also fires when the program sets a check mark. Without these flags, each
        // mark set during loading would pass a half-restored selection to SetTicked.
        if (FLoaded && !FTicking) ValNameLstBxClickCheck();
    });
    // OK stays disabled until LayoutOrder finds at least one chosen column.
    if (TDlgButton* Ok = Buttons->Buttons[0]) Ok->setEnabled(false);
}

bool TImportCSVForm::LoadCsvFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::string Bytes;
    // Binary mode hands the line ends to the parser unchanged. A file that cannot be opened leaves
    // Bytes empty and goes through the same check as the rest.
    if (In) Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    Import = TCsvImport();
    Import.Rows = ParseCsvText(Bytes);
    if (!IsImportableCsv(Import.Rows)) {
        ShowInfoBoxFmt("Quenvale cannot import addresses from \"%s\" because it is not a valid CSV file, or it "
                       "contains no information to import.",
                       ExtractFileName(Path));
        return false;
    }
    FTicking = true;
    ValNameLstBx->clear();
    // One item is added per heading, in order, so a list row number is also the column number; the
    // ticking below and ValNameLstBxClickCheck rely on this.
    for (const WideString& Name : Import.Rows[0]) {
        auto* Item = new QListWidgetItem(WideToQString(Name), ValNameLstBx);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Unchecked);
    }
    Import.ChooseColumns(Options.Internal.Envelopes.CSVNames, Options.Internal.Envelopes.CSVTemplate);
    for (int Column : Import.Chosen) ValNameLstBx->item(Column)->setCheckState(Qt::Checked);
    FTicking = false;
    ScrollBar = new QScrollBar(Qt::Horizontal, PaintBx);
    const int BarHeight = ScrollBar->sizeHint().height();
    // The box grows to make room for the bar: with a bar 17 high it gains 13 pixels, and the bar
    // sits inside the two-pixel border.
    PaintBx->resize(PaintBx->width(), PaintBx->height() + BarHeight - 4);
    ScrollBar->setGeometry(2, PaintBx->height() - 2 - BarHeight, PaintBx->width() - 4, BarHeight);
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int Value) {
        ScrollOffset = std::min(Value, std::max(0, ScrollRange - PaintBx->width()));
        PaintBx->update();
    });
    FLoaded = true;
    LayoutOrder();
    return true;
}

void TImportCSVForm::ValNameLstBxClickCheck() {
    std::vector<int> Ticked;
    for (int I = 0; I < ValNameLstBx->count(); ++I)
        if (ValNameLstBx->item(I)->checkState() == Qt::Checked) Ticked.push_back(I);
    // The complete set of ticked columns goes over in ascending order, not just the one that
    // changed.
    Import.SetTicked(Ticked);
    LayoutOrder();
}

void TImportCSVForm::LayoutOrder() {
    const int H = PaintBx->ChipHeight();
    std::vector<int> Widths;
    for (int Column : Import.Chosen)
        Widths.push_back(PaintBx->fontMetrics().horizontalAdvance(WideToQString(Import.Rows[0][size_t(Column)])));
    Chips = LayoutCsvChips(Import.Digits, Widths, H);
    int Widest = 0;
    for (const TChipRect& C : Chips) Widest = std::max(Widest, C.Right);
    // Ten pixels are kept free after the widest row. If it ends at 400 in a box 325 wide, the
    // range is 410 and the bar runs from 0 to 85; if it ends at 200, the range is 325 and the bar
    // is hidden.
    ScrollRange = std::max(Widest + 10, PaintBx->width());
    ScrollOffset = 0;
    if (ScrollBar) {
        // The offset is already reset, so the bar's valueChanged handler need not run while the
        // range and value are being set.
        QSignalBlocker Block(ScrollBar);
        ScrollBar->setRange(0, ScrollRange - PaintBx->width());
        ScrollBar->setPageStep(PaintBx->width());
        ScrollBar->setValue(0);
        ScrollBar->setVisible(PaintBx->width() < Widest + 10);
    }
    PaintBx->update();
    // Line ends are reduced to a single newline for the memo.
    SampleMemo->setPlainText(WideToQString(Import.BuildCsvAddress(Import.SampleRow())).replace(QStringLiteral("\r\n"),
                                                                                               QStringLiteral("\n")));
    if (TDlgButton* Ok = Buttons->Buttons[0]) Ok->setEnabled(!Import.Chosen.empty());
}

void TImportCSVForm::ChipMouseDown(int X, int Y) {
    Dragged = -1;
    DropRow = -1;
    for (size_t I = 0; I < Chips.size(); ++I) {
        const TChipRect& C = Chips[I];
        // The mouse position is relative to the box and chips to the scrolled content: at offset
        // 50, a press at X 30 hits a chip spanning 60 to 90. Rows do not scroll, so Y is compared
        // directly. With no hit Dragged stays -1 and later moves are ignored.
        if (X + ScrollOffset >= C.Left && X + ScrollOffset < C.Right && Y >= C.Top && Y < C.Bottom) Dragged = int(I);
    }
    PaintBx->update();
}

void TImportCSVForm::ChipDragOver(int X, int Y) {
    const int Row = CsvDropRow(Y, PaintBx->ChipHeight());
    const int Count = CsvDropCount(Chips, Import.Digits, Row, X, ScrollOffset);
    // Repaints only when the bar would move. A negative DropRow draws no bar and makes
    // ChipDragDrop do nothing.
    if (Row == DropRow && Count == DropCount) return;
    DropRow = Row;
    DropCount = Count;
    PaintBx->update();
}

void TImportCSVForm::ChipDragDrop() {
    if (Dragged < 0 || DropRow < 0) return;
    Import.DropChip(Dragged, DropRow, DropCount);
    // The indexes are cleared before LayoutOrder rebuilds the chips, as the old number may then
    // mean another chip.
    Dragged = -1;
    DropRow = -1;
    LayoutOrder();
}

void TImportCSVForm::ChipEndDrag() {
    Dragged = -1;
    DropRow = -1;
    PaintBx->update();
}

void TImportCSVForm::ButtonClick(QObject* Sender) {
    // Button 1 returns before anything is stored, so Result and Options keep their values.
    if (IsDlgButton(Sender, 1)) return;
    if (Import.Chosen.empty()) {
        // Without a chosen column there is nothing to import, and mrNone keeps the dialog open.
        SetModalResult(mrNone);
        return;
    }
    Result = Import.MakeEntries();
    // Names and row digits are stored together, because ChooseColumns takes both to restore the
    // choice at the next load.
    Options.Internal.Envelopes.CSVNames = Import.StoredNames();
    Options.Internal.Envelopes.CSVTemplate = Import.Digits;
    SetModalResult(mrOk);
}

bool ImportAddressesFromCSV(const std::string& Path, TAddressList& Result) {
    TImportCSVForm Form(QApplication::activeWindow());
    // The caller's Result is replaced only after OK; a refused file or a cancelled dialog leaves
    // it as it was.
    if (!Form.LoadCsvFile(Path)) return false;
    if (Form.ShowModal() != mrOk) return false;
    Result = std::move(Form.Result);
    return true;
}

} // namespace qv
