/*
 * Runs a modal dialog on private copies of a table's row formats and, after OK, passes the edited
 * copies to the document as one edit. Fields, lists, check boxes and step buttons report to
 * ControlChange, which changes Copies and ends in Refresh; Refresh works out from Copies what the
 * controls and the border preview show. FLoading stops values written by Refresh from coming back
 * as user changes. A typed width waits in FPendingWidth, so code that depends on current widths
 * calls ApplyPendingWidth first. Previous and Next move the real selection, after which
 * ReadSelection rebuilds the row, column and cell targets that index into Copies.
 */
#include "tables_fields/TablePropsForm.h"

#include "commands/ColorPalForm.h"
#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/RowFormats.h"
#include "document/Sections.h"
#include "files/DocFormats.h"
#include "files/DocWriter.h"
#include "foundation/Colors.h"
#include "foundation/Memory.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "panels/BorderForm.h"
#include "panels/BorderLogic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qv {

namespace {

// Positions in this file are design units. Scaling them by the interface font keeps captions and
// fields in proportion, so new controls should be placed through here and not with raw pixels.
QRect TpRect(int X, int Y, int W, int H) {
    return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H));
}

// Remembered for the program run: the page, the border and the shading target.
int GTpLastPage = 0;
// Holds the item data of the target list, 0 for the cells and 1 for the whole table, not the
// item's index, because the first item can be missing. It is written only on OK.
int32_t GTpBorderTarget = 0;
int32_t GTpShadingTarget = 0;

// These must match the order in which the constructor adds its pages. They mark the pages between
// which a row or column selection may choose; the later pages are kept as remembered.
constexpr int TpTablePage = 0, TpRowPage = 1, TpColumnPage = 2;
// In twips, 1440 to the inch, so lengths are limited to 22 inches.
constexpr int32_t TpMaxLength = 31680;

const char* TpUnitName() {
    switch (MeasureUnit()) {
    case 0: return "Centimeters";
    case 1: return "Inches";
    case 2: return "Points";
    case 3: return "Picas";
    default: return "Millimeters";
    }
}

// With a caption the label takes the first LabelWidth units and the field follows it: X 10 and a
// label of 90 put the field at 100. The buddy link sends the caption's shortcut key to the field.
// Without a caption the field sits at X itself and LabelWidth has no effect. Parent owns both
// widgets.
TValEdit* TpEdit(QWidget* Parent, const char* Caption, int X, int Y, int LabelWidth = 90, int Width = 80) {
    if (Caption) {
        auto* L = new QLabel(QString::fromUtf8(Caption), Parent);
        L->setGeometry(TpRect(X, Y + 3, LabelWidth, 16));
        X += LabelWidth;
        auto* E = new TValEdit(Parent);
        L->setBuddy(E);
        E->setGeometry(TpRect(X, Y, Width, 21));
        return E;
    }
    auto* E = new TValEdit(Parent);
    E->setGeometry(TpRect(X, Y, Width, 21));
    return E;
}

// A length field in hundredths of the user's unit.
void TpLengthField(TValEdit* E, int32_t MinTwips, int32_t MaxTwips) {
    // Value, Min and Max are integers in the displayed unit with two implied decimals. In inches,
    // 1440 twips are held as 100 and read as 1.00, so limits have to be converted just as values
    // are.
    E->SetSepDigits(2);
    E->SetTailString(MeasureUnitSuffix());
    E->Min = TwipsToHundredthsUnit(MinTwips);
    E->Max = TwipsToHundredthsUnit(MaxTwips);
}

// A percentage field in tenths.
void TpPercentField(TValEdit* E, int32_t MinTenths, int32_t MaxTenths) {
    // One implied decimal: 505 reads as 50.5 %.
    E->SetSepDigits(1);
    E->SetTailString(" %");
    E->Min = MinTenths;
    E->Max = MaxTenths;
}

// The field the user is typing in: a refresh leaves its text alone.
TValEdit* GTpTyping = nullptr;

// Shows a value even outside the field's limits (OK reports it if typed).
void TpShow(TValEdit* E, int32_t Value) {
    // ControlChange refreshes the whole dialog after a keystroke. Writing the value back into the
    // field being typed in would reformat the text under the cursor.
    if (E == GTpTyping) return;
    E->CheckRange = false;
    E->SetValue(Value);
    E->CheckRange = true;
}

void TpShowTwips(TValEdit* E, int32_t Twips) { TpShow(E, TwipsToHundredthsUnit(Twips)); }
// Used where the targets disagree or have no value. The field then takes no part in a change until
// the user types into it, since an empty text fails TpValidTyped.
void TpUndefined(TValEdit* E) {
    if (E != GTpTyping) E->SetUndefined(true);
}

// The order matters: the rest of the form takes index 0 as percent and index 1 as the length unit.
QComboBox* TpUnitCombo(QWidget* Parent, int X, int Y) {
    auto* C = new QComboBox(Parent);
    C->addItem(QStringLiteral("Percent"));
    C->addItem(QString::fromLatin1(TpUnitName()));
    C->setGeometry(TpRect(X, Y, 100, 22));
    return C;
}

// An empty or half-typed field means no change, not zero, and a disabled field is ignored. Callers
// skip the change and leave Copies as it was.
bool TpValidTyped(const TValEdit* E) { return E->isEnabled() && !E->text().trimmed().isEmpty() && E->IsValid(); }

// The glyph of a border button: the preview's shape with the lines the button sets.
QIcon TpButtonGlyph(int Button, int Rows, int Columns) {
    // Button counts as in the constructor's hints: 0 none, 1 inside, 2 outside, 3 all. The grey
    // dotted shape is drawn first and the black lines go over it, so a line the button removes
    // stays visible as dotted.
    QPixmap Pix(16, 16);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    const bool Outer = Button == 2 || Button == 3, Inner = Button == 1 || Button == 3;
    P.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
    P.drawRect(1, 1, 13, 13);
    if (Rows > 1) P.drawLine(1, 8, 14, 8);
    if (Columns > 1) P.drawLine(8, 1, 8, 14);
    P.setPen(QPen(Qt::black, 1));
    if (Outer) P.drawRect(1, 1, 13, 13);
    if (Inner && Rows > 1) P.drawLine(1, 8, 14, 8);
    if (Inner && Columns > 1) P.drawLine(8, 1, 8, 14);
    return QIcon(Pix);
}

} // namespace

// The border preview: the form paints it and handles its mouse.
class TTableBorderBox : public QWidget {
public:
    explicit TTableBorderBox(TTablePropsForm* Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {
        // Without tracking, Qt sends move events only while a button is held, and no border would
        // light up under a resting mouse.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        // Only copies the finished image. Refresh must have painted it once before the first show,
        // which the constructor sees to.
        P.drawImage(0, 0, FForm->PreviewImage());
    }
    void mouseMoveEvent(QMouseEvent* E) override {
        // The form updates the hot border first, so the hint read next belongs to the border now
        // under the mouse.
        FForm->BorderPaintBoxMouseMove(TPoint{E->pos().x(), E->pos().y()});
        const std::string Hint = FForm->HotBorderHint();
        if (Hint.empty()) QToolTip::hideText();
        else
            QToolTip::showText(E->globalPosition().toPoint(),
                               QString::fromUtf8(Hint.c_str()).replace(QLatin1Char('\r'), QLatin1Char('\n')), this);
    }
    // The point lies outside every border area, even a widened one, so leaving the box clears the
    // hot border.
    void leaveEvent(QEvent*) override { FForm->BorderPaintBoxMouseMove(TPoint{-100, -100}); }
    void mousePressEvent(QMouseEvent* E) override {
        if (E->button() == Qt::LeftButton) FForm->BorderPaintBoxMouseDown();
    }
    void mouseReleaseEvent(QMouseEvent* E) override {
        if (E->button() == Qt::LeftButton) FForm->BorderPaintBoxMouseUp(false);
        else if (E->button() == Qt::RightButton) {
            // The menu items are enabled or disabled for the hot border before the menu opens.
            FForm->BorderPaintBoxMouseUp(true);
            FForm->BorderMenu->popup(E->globalPosition().toPoint());
        }
    }

private:
    TTablePropsForm* FForm;
};

// Given is stored twice. Copies takes the user's changes; FOriginal stays as it came, so a check
// box put back to its partial state can return each row's own old value.
TTablePropsForm::TTablePropsForm(TDoc& Doc, const std::vector<TTableRow*>& Rows,
                                 const std::vector<TRowFormatBlock>& Given, int32_t TablePar, QWidget* Owner)
    : TStdDlgForm(Owner, 430, 372), Copies(Given), FDoc(Doc), FRows(Rows), FOriginal(Given), FTablePar(TablePar) {
    setWindowTitle(QStringLiteral("Table Properties"));
    SetHelpTopic(TablePropsHelpTopic);
    // Stays set until the controls are built and the lists filled, so that nothing done here is
    // handled as a user change.
    FLoading = true;
    PageCtrl = new QTabWidget(this);
    PageCtrl->setGeometry(TpRect(6, 6, 418, 322));
    auto Page = [this](const char* Caption) {
        auto* W = new QWidget;
        PageCtrl->addTab(W, QString::fromUtf8(Caption));
        return W;
    };
    // The order of these calls fixes the page indexes, which the remembered page and the Tp page
    // constants rely on.
    TableTabSheet = Page("Table");
    RowTabSheet = Page("Row");
    ColumnTabSheet = Page("Column");
    CellTabSheet = Page("Cell");
    BorderTabSheet = Page("Borders");
    ShadingTabSheet = Page("Shading");

    // Table
    {
        QWidget* P = TableTabSheet;
        TableWidthEdt = TpEdit(P, "&Width:", 10, 12, 90, 90);
        TableWidthCmbBx = TpUnitCombo(P, 196, 12);
        auto* Align = new QLabel(QStringLiteral("Alignment:"), P);
        Align->setGeometry(TpRect(10, 48, 120, 16));
        TableLAlignRadBtn = new QRadioButton(QStringLiteral("&Left"), P);
        TableLAlignRadBtn->setGeometry(TpRect(20, 68, 80, 18));
        TableCAlignRadBtn = new QRadioButton(QStringLiteral("&Center"), P);
        TableCAlignRadBtn->setGeometry(TpRect(110, 68, 80, 18));
        TableRAlignRadBtn = new QRadioButton(QStringLiteral("&Right"), P);
        TableRAlignRadBtn->setGeometry(TpRect(200, 68, 80, 18));
        LeftIndentEdt = TpEdit(P, "&Indent from left:", 20, 96, 120, 90);
        TpLengthField(LeftIndentEdt, -TpMaxLength, TpMaxLength);
        auto* Margins = new QLabel(QStringLiteral("Default cell margins"), P);
        Margins->setGeometry(TpRect(10, 136, 200, 16));
        DefLMarginEdt = TpEdit(P, "L&eft:", 20, 158, 50);
        DefTMarginEdt = TpEdit(P, "&Top:", 200, 158, 50);
        DefRMarginEdt = TpEdit(P, "Ri&ght:", 20, 188, 50);
        DefBMarginEdt = TpEdit(P, "&Bottom:", 200, 188, 50);
        for (TValEdit* E : {DefLMarginEdt, DefTMarginEdt, DefRMarginEdt, DefBMarginEdt}) TpLengthField(E, 0, TpMaxLength);
    }
    // Row
    {
        QWidget* P = RowTabSheet;
        PrevRowBtn = new QPushButton(QStringLiteral("<< &Previous"), P);
        PrevRowBtn->setGeometry(TpRect(10, 10, 90, 24));
        RowLbl = new QLabel(P);
        RowLbl->setAlignment(Qt::AlignCenter);
        RowLbl->setGeometry(TpRect(104, 14, 196, 16));
        NextRowBtn = new QPushButton(QStringLiteral("&Next >>"), P);
        NextRowBtn->setGeometry(TpRect(304, 10, 90, 24));
        RowHeightChkBx = new QCheckBox(QStringLiteral("Specify &height:"), P);
        RowHeightChkBx->setGeometry(TpRect(10, 50, 130, 18));
        RowHeightCmbBx = new QComboBox(P);
        RowHeightCmbBx->addItem(QStringLiteral("at least"));
        RowHeightCmbBx->addItem(QStringLiteral("exactly"));
        RowHeightCmbBx->setGeometry(TpRect(144, 48, 90, 22));
        RowHeightEdt = TpEdit(P, nullptr, 240, 48, 0, 90);
        TpLengthField(RowHeightEdt, 0, TpMaxLength);
        // The caption says the opposite of the stored flag: checked means KeepTogether is 0.
        // Refresh and ControlChange both turn it around.
        CantSplitChkBx = new QCheckBox(QStringLiteral("Allow row to &break across pages"), P);
        CantSplitChkBx->setGeometry(TpRect(10, 84, 380, 18));
        HeaderRowChkBx = new QCheckBox(QStringLiteral("&Repeat as header row at the top of each page"), P);
        HeaderRowChkBx->setGeometry(TpRect(10, 108, 380, 18));
    }
    // Column
    {
        QWidget* P = ColumnTabSheet;
        PrevColBtn = new QPushButton(QStringLiteral("<< &Previous"), P);
        PrevColBtn->setGeometry(TpRect(10, 10, 90, 24));
        ColLbl = new QLabel(P);
        ColLbl->setAlignment(Qt::AlignCenter);
        ColLbl->setGeometry(TpRect(104, 14, 196, 16));
        NextColBtn = new QPushButton(QStringLiteral("&Next >>"), P);
        NextColBtn->setGeometry(TpRect(304, 10, 90, 24));
        ColWidthEdt = TpEdit(P, "&Width:", 10, 50, 60, 90);
        ColWidthCmbBx = TpUnitCombo(P, 166, 50);
    }
    // Cell
    {
        QWidget* P = CellTabSheet;
        CellWidthEdt = TpEdit(P, "&Width:", 10, 12, 60, 90);
        CellWidthCmbBx = TpUnitCombo(P, 166, 12);
        auto* Align = new QLabel(QStringLiteral("Vertical alignment"), P);
        Align->setGeometry(TpRect(10, 48, 200, 16));
        CellTAlignRadBtn = new QRadioButton(QStringLiteral("&Top"), P);
        CellTAlignRadBtn->setGeometry(TpRect(20, 68, 80, 18));
        CellCAlignRadBtn = new QRadioButton(QStringLiteral("&Center"), P);
        CellCAlignRadBtn->setGeometry(TpRect(110, 68, 80, 18));
        CellBAlignRadBtn = new QRadioButton(QStringLiteral("&Bottom"), P);
        CellBAlignRadBtn->setGeometry(TpRect(200, 68, 80, 18));
        auto* Margins = new QLabel(QStringLiteral("Margins"), P);
        Margins->setGeometry(TpRect(10, 102, 200, 16));
        SameAsTableChkBx = new QCheckBox(QStringLiteral("&Same as the whole table"), P);
        SameAsTableChkBx->setGeometry(TpRect(20, 122, 300, 18));
        CellLMarginEdt = TpEdit(P, "Left:", 20, 150, 50);
        CellTMarginEdt = TpEdit(P, "Top:", 200, 150, 50);
        CellRMarginEdt = TpEdit(P, "Right:", 20, 180, 50);
        CellBMarginEdt = TpEdit(P, "Bottom:", 200, 180, 50);
        for (TValEdit* E : {CellLMarginEdt, CellTMarginEdt, CellRMarginEdt, CellBMarginEdt}) TpLengthField(E, 0, TpMaxLength);
    }
    // Borders
    {
        QWidget* P = BorderTabSheet;
        auto* TargetLbl = new QLabel(QStringLiteral("&Modify borders of:"), P);
        TargetLbl->setGeometry(TpRect(10, 10, 130, 16));
        BorderCmbBx = new QComboBox(P);
        BorderCmbBx->setGeometry(TpRect(140, 7, 160, 22));
        TargetLbl->setBuddy(BorderCmbBx);
        auto* WidthLbl = new QLabel(QStringLiteral("Border &width to apply:"), P);
        WidthLbl->setGeometry(TpRect(10, 38, 190, 16));
        BorderWidthCmbBx = new QComboBox(P);
        FillBorderWidthList(BorderWidthCmbBx);
        BorderWidthCmbBx->setGeometry(TpRect(10, 56, 190, 22));
        WidthLbl->setBuddy(BorderWidthCmbBx);
        auto* ColorLbl = new QLabel(QStringLiteral("Border &color to apply:"), P);
        ColorLbl->setGeometry(TpRect(210, 38, 190, 16));
        BorderColorCmbBx = new TColorPalComboBox(P);
        BorderColorCmbBx->Palette()->Specials[0] = TColorPal::TSpecial{PalAutoColor, 0x000000, "Auto", true};
        BorderColorCmbBx->setGeometry(TpRect(210, 56, 190, 22));
        BorderColorCmbBx->SetValue(PalAutoColor);
        ColorLbl->setBuddy(BorderColorCmbBx);
        auto* BoxLbl = new QLabel(QStringLiteral("Click below to apply borders:"), P);
        BoxLbl->setGeometry(TpRect(10, 86, 300, 16));
        BorderPaintBox = new TTableBorderBox(this, P);
        BorderPaintBox->setGeometry(TpRect(60, 104, 290, 140));
        // Square buttons one button width apart, centred under the preview.
        const int Side = 26, Left = 60 + (290 - (4 * Side + 3 * Side)) / 2;
        const char* Hints[4] = {"Remove all borders", "Set inside borders", "Set outside borders", "Set all borders"};
        // The index is also the number given to BorderButtonClick and TpButtonGlyph. Four buttons
        // and three gaps of 26 units take 182 of the preview's 290, which leaves 54 on each side,
        // so the buttons start at 114, 166, 218 and 270.
        for (int I = 0; I < 4; ++I) {
            auto* B = new QToolButton(P);
            B->setGeometry(TpRect(Left + 2 * Side * I, 252, Side, Side));
            B->setToolTip(QString::fromLatin1(Hints[I]));
            connect(B, &QToolButton::clicked, this, [this, I] { BorderButtonClick(I); });
            BorderBtns[size_t(I)] = B;
        }
        BorderMenu = new QMenu(this);
        CopyBorderItem = BorderMenu->addAction(QStringLiteral("Copy Border"));
        CopyAllBordersItem = BorderMenu->addAction(QStringLiteral("Copy All Borders"));
        BorderMenu->addSeparator();
        PasteBorderItem = BorderMenu->addAction(QStringLiteral("Paste Border"));
        PasteAllBordersItem = BorderMenu->addAction(QStringLiteral("Paste All Borders"));
        connect(CopyBorderItem, &QAction::triggered, this, [this] { CopyBorders(false); });
        connect(CopyAllBordersItem, &QAction::triggered, this, [this] { CopyBorders(true); });
        connect(PasteBorderItem, &QAction::triggered, this, [this] { PasteBorders(false); });
        connect(PasteAllBordersItem, &QAction::triggered, this, [this] { PasteBorders(true); });
    }
    // Shading
    {
        QWidget* P = ShadingTabSheet;
        auto* TargetLbl = new QLabel(QStringLiteral("&Modify shading of:"), P);
        TargetLbl->setGeometry(TpRect(10, 10, 130, 16));
        ShadingCmbBx = new QComboBox(P);
        ShadingCmbBx->setGeometry(TpRect(140, 7, 160, 22));
        TargetLbl->setBuddy(ShadingCmbBx);
        ShadingColorPal = new TColorPal(P);
        // PalAutoColor reads as (None) for shading, while the border colour list shows the same
        // value as Auto.
        ShadingColorPal->Specials[0] = TColorPal::TSpecial{PalAutoColor, 0xFFFFFF, "(None)", true};
        ShadingColorPal->move(ScaleToUIFont(10), ScaleToUIFont(40));
        ShadingColorPal->BuildButtons();
        ShadingColorCmbBx = new TColorPalComboBox(P);
        ShadingColorCmbBx->Palette()->Specials[0] = TColorPal::TSpecial{PalAutoColor, 0xFFFFFF, "(None)", true};
        ShadingColorCmbBx->setGeometry(TpRect(10, 40, 160, 22));
        ShadingColorPal->OnChanged = [this] { ControlChange(ShadingColorPal); };
        ShadingColorCmbBx->OnChange = [this] { ControlChange(ShadingColorCmbBx); };
    }
    DefBtn = new QPushButton(QStringLiteral("Default..."), this);
    DefBtn->setGeometry(TpRect(8, 340, 90, 24));
    // The button is off while the default table file itself is the edited document, because its
    // handler deletes and rewrites that file.
    DefBtn->setEnabled(FDoc.DocFileName != DefaultTableFileName());
    connect(DefBtn, &QPushButton::clicked, this, [this] { DefBtnClick(); });

    // Every control reports to ControlChange; width fields only when left.
    for (TValEdit* E : {TableWidthEdt, LeftIndentEdt, DefLMarginEdt, DefTMarginEdt, DefRMarginEdt, DefBMarginEdt,
                        RowHeightEdt, ColWidthEdt, CellWidthEdt, CellLMarginEdt, CellTMarginEdt, CellRMarginEdt,
                        CellBMarginEdt}) {
        // Qt sends textEdited for typing only, not when a program sets the text, so values shown
        // by Refresh do not return here.
        connect(E, &QLineEdit::textEdited, this, [this, E] { ControlChange(E); });
        // Fires on Enter or when the field loses focus. For a field without a pending width the
        // call returns at once.
        connect(E, &QLineEdit::editingFinished, this, [this] { ApplyPendingWidth(); });
    }
    // The activated signal comes only from the user's choice, even of the item already shown. The
    // two target lists have no branch of their own in ControlChange: the Refresh at its end reads
    // the new target.
    for (QComboBox* C : {TableWidthCmbBx, RowHeightCmbBx, ColWidthCmbBx, CellWidthCmbBx, BorderCmbBx, BorderWidthCmbBx,
                         ShadingCmbBx})
        connect(C, QOverload<int>::of(&QComboBox::activated), this, [this, C] { ControlChange(C); });
    BorderColorCmbBx->OnChange = [this] { ControlChange(BorderColorCmbBx); };
    for (QRadioButton* B : {TableLAlignRadBtn, TableCAlignRadBtn, TableRAlignRadBtn, CellTAlignRadBtn, CellCAlignRadBtn,
                            CellBAlignRadBtn})
        connect(B, &QRadioButton::clicked, this, [this, B] { ControlChange(B); });
    for (QCheckBox* B : {RowHeightChkBx, CantSplitChkBx, HeaderRowChkBx, SameAsTableChkBx})
        connect(B, &QCheckBox::clicked, this, [this, B] { ControlChange(B); });
    for (QPushButton* B : {PrevRowBtn, NextRowBtn, PrevColBtn, NextColBtn})
        connect(B, &QPushButton::clicked, this, [this, B] { ControlChange(B); });

    // The available width: what the layout gave the table, else the text width.
    for (const TTableRow* R : FRows)
        if (R && R->LaidOutWidth > 0) {
            // The first row with a laid-out width speaks for the whole table.
            FAvailable = R->LaidOutWidth;
            break;
        }
    // Page width less both margins: a page of 12240 twips with margins of 1440 gives 9360. Margins
    // wider than the page give 0 and lead to the fixed value below.
    if (FAvailable <= 0)
        if (TSection* S = FDoc.PageSectionOfPar(std::max(0, FTablePar)))
            FAvailable = std::max(0, S->PageParams.PageWidth - S->PageParams.LeftMargin - S->PageParams.RightMargin);
    // Percentages divide by this value, so it must end up positive.
    if (FAvailable <= 0) FAvailable = 9360;

    // Must come before the page choice and the target lists, since the lists depend on FWholeCells
    // and FFirstItemOut.
    ReadSelection();
    // The selection overrules the remembered page only among the first three: kind 1 opens Column
    // and kind 2 opens Row. A remembered Cell, Borders or Shading page opens whatever is selected.
    int Shown = GTpLastPage;
    const uint8_t Kind = FDoc.GetTableSelectionKind();
    if (Shown <= TpColumnPage && Kind == 1) Shown = TpColumnPage;
    if (Shown <= TpColumnPage && Kind == 2) Shown = TpRowPage;
    PageCtrl->setCurrentIndex(std::clamp(Shown, 0, PageCtrl->count() - 1));
    // When whole cells are selected the lists start at those cells, not at the remembered target.
    FillTargetList(BorderCmbBx, FWholeCells ? 0 : GTpBorderTarget);
    FillTargetList(ShadingCmbBx, FWholeCells ? 0 : GTpShadingTarget);
    FLoading = false;
    Refresh();
}

// ---------------------------------------------------------------------------
// What the selection picks

std::vector<std::pair<int32_t, int32_t>> TTablePropsForm::PositionsToCells(const std::vector<int32_t>& Positions) const {
    // Turns positions that count through the table, row after row, into pairs of row and cell.
    // Positions outside the set are dropped, so callers may index Copies with the result.
    const std::vector<TPropsCell> All = CellSetOfRows(Copies);
    std::vector<std::pair<int32_t, int32_t>> Out;
    for (int32_t P : Positions)
        if (P >= 0 && size_t(P) < All.size()) Out.emplace_back(All[size_t(P)].Row, All[size_t(P)].Cell);
    return Out;
}

// Rebuilds every target list from the document's current selection or caret. It has to run again
// whenever the form moves the selection, and before the next Refresh, which shows what these lists
// name. Row R of Spans is taken to be row R of Copies.
void TTablePropsForm::ReadSelection() {
    const std::vector<TTableRowPars> Spans = TableRowParsOf(FDoc, FTablePar);
    FSelRows.clear();
    FSelCells.clear();
    auto RowOfPar = [&Spans](int32_t Par) {
        for (size_t R = 0; R < Spans.size(); ++R)
            if (Par >= Spans[R].First && Par <= Spans[R].End) return int32_t(R);
        return -1;
    };
    if (FDoc.HasSelection()) {
        // A selection can consist of several ranges, as a column does. A row counts as soon as a
        // range touches one of its paragraphs, and the search keeps it from being listed twice.
        for (int32_t I = 0; I < FDoc.Selection->RangeCount(); ++I) {
            const TDocRange& Range = *FDoc.Selection->GetRange(I);
            for (size_t R = 0; R < Spans.size(); ++R)
                if (Range.Start.Par <= Spans[R].End && Range.End.Par >= Spans[R].First &&
                    std::find(FSelRows.begin(), FSelRows.end(), int32_t(R)) == FSelRows.end())
                    FSelRows.push_back(int32_t(R));
        }
    } else if (const int32_t R = RowOfPar(FDoc.Caret.Par); R >= 0) {
        FSelRows.push_back(R);
    }
    // StepRow takes the first and last entries as the outermost rows, and the header row test in
    // Refresh compares neighbours, so both need ascending order.
    std::sort(FSelRows.begin(), FSelRows.end());
    // Cell positions: row by row, as the cell set numbers them.
    std::vector<int32_t> Offsets(Copies.size() + 1, 0);
    // Each entry is the number of cells in the rows above. Rows of 3, 2 and 4 cells give 0, 3, 5,
    // 9, so cell 1 of row 2 is position 6.
    for (size_t R = 0; R < Copies.size(); ++R) Offsets[R + 1] = Offsets[R] + int32_t(Copies[R].Cells.size());
    // Each start paragraph is looked up first by row and then by cell. A start outside the table,
    // or in a row that has no copy, is skipped.
    for (int32_t Start : FDoc.GetSelectedCellStarts()) {
        const int32_t R = RowOfPar(Start);
        if (R < 0 || size_t(R) >= Copies.size()) continue;
        const auto& Cells = Spans[size_t(R)].Cells;
        for (size_t C = 0; C < Cells.size() && C < Copies[size_t(R)].Cells.size(); ++C)
            if (Cells[C].first <= Start && Start <= Cells[C].second) FSelCells.push_back(Offsets[size_t(R)] + int32_t(C));
    }
    FWholeCells = FDoc.HasSelection() && FDoc.FragmentIsWholeCells(*FDoc.Selection);
    // Decides whether the target lists leave out their cell entry: for selection kind 3, for a
    // selection in row context, or for a caret at a row end. Only the whole table can then be
    // chosen.
    FFirstItemOut = FDoc.GetTableSelectionKind() == 3 || (FDoc.HasSelection() && FDoc.IsTableRowContext()) ||
                    (!FDoc.HasSelection() && FDoc.IsRowEnd(FDoc.Caret.Par));
    // Columns: the spaces between the table's distinct boundaries that the
    // selected cells cover; their cells are the column cells.
    std::vector<int32_t> Bounds;
    for (const TRowFormatBlock& R : Copies) {
        Bounds.push_back(R.LeftEdge);
        for (const TTableCell& C : R.Cells) Bounds.push_back(C.RightEdge);
    }
    std::sort(Bounds.begin(), Bounds.end());
    // Boundaries of different rows that nearly agree count as one. Sorting has put such values
    // side by side, so comparing with the last one kept is enough. N distinct boundaries make N -
    // 1 columns.
    std::vector<int32_t> Distinct;
    for (int32_t B : Bounds)
        if (Distinct.empty() || !WithinTolerance(Distinct.back(), B)) Distinct.push_back(B);
    const std::vector<TPropsCell> All = CellSetOfRows(Copies);
    FSelColumns.clear();
    for (int32_t P : FSelCells) {
        const TPropsCell& C = All[size_t(P)];
        // The 3 twips keep a cell from claiming a column it merely touches. With boundaries 0,
        // 1000, 2000 and 3000, a cell from 1000 to 2000 covers column 1 only, and a cell from 0 to
        // 2000 covers columns 0 and 1.
        for (size_t K = 0; K + 1 < Distinct.size(); ++K)
            if (Distinct[K] < C.Right - 3 && Distinct[K + 1] > C.Left + 3 &&
                std::find(FSelColumns.begin(), FSelColumns.end(), int32_t(K)) == FSelColumns.end())
                FSelColumns.push_back(int32_t(K));
    }
    std::sort(FSelColumns.begin(), FSelColumns.end());
    FColCells.clear();
    if (!FSelColumns.empty()) {
        // The band runs from the first to the last selected column, with any unselected ones
        // between them. Only cells lying wholly inside it are taken: a wider cell that sticks out
        // is left alone, and so are continuation cells.
        const int32_t From = Distinct[size_t(FSelColumns.front())], To = Distinct[size_t(FSelColumns.back()) + 1];
        for (const TPropsCell& C : All)
            if (!C.Continuation && C.Left >= From - 3 && C.Right <= To + 3) FColCells.emplace_back(C.Row, C.Cell);
    }
}

TBorderTargets TTablePropsForm::BorderTargets() const {
    TBorderTargets T;
    // Item data 1 means the whole table, and Cells then stays empty, so users of the result must
    // look at WholeTable first.
    T.WholeTable = BorderCmbBx->currentData().toInt() == 1;
    if (!T.WholeTable) T.Cells = FSelCells;
    return T;
}

TBorderTargets TTablePropsForm::ShadingTargets() const {
    TBorderTargets T;
    T.WholeTable = ShadingCmbBx->currentData().toInt() == 1;
    if (!T.WholeTable) T.Cells = FSelCells;
    return T;
}

std::vector<std::pair<int32_t, int32_t>> TTablePropsForm::CellPageTargets() const { return PositionsToCells(FSelCells); }

// Remembered is matched against the items' data. If it asks for the cells while that entry is left
// out, the search fails and the first item, the whole table, is chosen.
void TTablePropsForm::FillTargetList(QComboBox* Box, int32_t Remembered) {
    Box->clear();
    if (!FFirstItemOut) Box->addItem(FDoc.HasSelection() ? QStringLiteral("selected cells") : QStringLiteral("current cell"), 0);
    Box->addItem(QStringLiteral("whole table"), 1);
    const int Found = Box->findData(Remembered);
    Box->setCurrentIndex(Found >= 0 ? Found : 0);
}

// ---------------------------------------------------------------------------
// Refresh

void TTablePropsForm::SetCheck(QCheckBox* Box, int State) {
    // State is 0 for off, 1 for on and 2 for values that differ.
    Box->setCheckState(State == 2 ? Qt::PartiallyChecked : State ? Qt::Checked : Qt::Unchecked);
}

// Reads Copies without changing it. Besides filling controls it renews FPercentTable,
// FShownPercent and FView, which the width, mouse and border code use later, so a change to Copies
// must be followed by this call.
void TTablePropsForm::Refresh() {
    FLoading = true;
    const TTableExtent Extent = TableExtentOf(Copies);
    const TRowFormatBlock* First = Copies.empty() ? nullptr : &Copies.front();
    // Table
    FPercentTable = First && First->PercentWidth > 0;
    // The first row's preferred width decides the unit for the whole table.
    TableWidthCmbBx->setCurrentIndex(FPercentTable ? 0 : 1);
    // A pending width exists only as text in its field. Writing the table's old width there would
    // lose it.
    if (TableWidthEdt != FPendingWidth) {
        if (FPercentTable) {
            TpPercentField(TableWidthEdt, 50, 2000);
            // Tenths of a percent, rounded down: 4680 of 9360 twips give 500, shown as 50.0.
            FShownPercent = FAvailable > 0 ? int32_t(int64_t(Extent.Width) * 1000 / FAvailable) : 1000;
            // PercentWidth counts fiftieths of a percent, so dividing by 5 gives tenths. A table
            // 4677 wide in 9360 computes to 499; with 2500 stored, which is 500 tenths, the
            // difference is 1 and 500 is shown.
            if (First->PercentWidth > 0 && FShownPercent > 0 &&
                std::abs(FShownPercent - First->PercentWidth / 5) <= 1)
                FShownPercent = First->PercentWidth / 5;   // the stored percentage, not a rounding of it
            TpShow(TableWidthEdt, FShownPercent);
        } else {
            TpLengthField(TableWidthEdt, 180, TpMaxLength);
            TpShowTwips(TableWidthEdt, Extent.Width);
        }
    }
    const uint8_t Align = First ? First->Format.Alignment : 0;
    TableLAlignRadBtn->setChecked(Align == 0);
    TableCAlignRadBtn->setChecked(Align == 1);
    TableRAlignRadBtn->setChecked(Align == 2);
    TpShowTwips(LeftIndentEdt, Extent.Left);
    // The indent can be set only for a left-aligned table. A disabled field also fails
    // TpValidTyped, so it cannot move a centred or right-aligned one.
    LeftIndentEdt->setEnabled(Align == 0);
    if (First) {
        // Row paddings run left, top, right, bottom, while cell paddings start with top. The first
        // row's values are shown for the table, but typing a margin writes it to every row.
        TpShowTwips(DefLMarginEdt, First->Format.Paddings[0]);
        TpShowTwips(DefTMarginEdt, First->Format.Paddings[1]);
        TpShowTwips(DefRMarginEdt, First->Format.Paddings[2]);
        TpShowTwips(DefBMarginEdt, First->Format.Paddings[3]);
    }

    // Row
    RowLbl->setText(QString::fromStdString(NumberedItemsLabel(FSelRows, "Row", "Rows", "rows")));
    PrevRowBtn->setEnabled(Copies.size() > 1);
    NextRowBtn->setEnabled(Copies.size() > 1);
    // Returns a state and a value for one property over the selected rows: -1 for no rows, 1 when
    // they agree, 2 when a row differs from the first. The value is that of the first row, so it
    // has no meaning for state 2.
    auto Common = [this](auto Get, const std::vector<TRowFormatBlock>& From) {
        int State = -1;
        int32_t Value = 0;
        for (int32_t R : FSelRows) {
            const int32_t V = Get(From[size_t(R)]);
            if (State < 0) {
                State = 1;
                Value = V;
            } else if (V != Value) {
                State = 2;
            }
        }
        return std::pair<int, int32_t>(State, Value);
    };
    const auto Height = Common([](const TRowFormatBlock& B) { return B.Format.Height; }, Copies);
    // The third state is offered only if the rows differed when the dialog opened, for only then
    // is there something to go back to. That is why this looks at FOriginal and not at Copies.
    const bool HeightsDiffered = Common([](const TRowFormatBlock& B) { return B.Format.Height; }, FOriginal).first == 2;
    RowHeightChkBx->setTristate(HeightsDiffered);
    if (Height.first == 2) {
        SetCheck(RowHeightChkBx, 2);
        TpUndefined(RowHeightEdt);
    } else {
        // The sign of the height carries the rule: positive is at least, negative is exactly, 0 is
        // unspecified. A height of -400 ticks the box, picks exactly and shows the length of 400
        // twips.
        SetCheck(RowHeightChkBx, Height.second != 0);
        RowHeightCmbBx->setCurrentIndex(Height.second < 0 ? 1 : 0);
        if (Height.second != 0) TpShowTwips(RowHeightEdt, std::abs(Height.second));
        else TpUndefined(RowHeightEdt);
    }
    const auto Keep = Common([](const TRowFormatBlock& B) { return int32_t(B.Format.KeepTogether != 0); }, Copies);
    CantSplitChkBx->setTristate(Common([](const TRowFormatBlock& B) { return int32_t(B.Format.KeepTogether != 0); },
                                       FOriginal).first == 2);
    // KeepTogether is shown inverted: a set flag leaves the box empty.
    SetCheck(CantSplitChkBx, Keep.first == 2 ? 2 : Keep.second ? 0 : 1);
    const auto Header = Common([](const TRowFormatBlock& B) { return int32_t(B.Format.HeaderRow != 0); }, Copies);
    HeaderRowChkBx->setTristate(
        Common([](const TRowFormatBlock& B) { return int32_t(B.Format.HeaderRow != 0); }, FOriginal).first == 2);
    SetCheck(HeaderRowChkBx, Header.first == 2 ? 2 : Header.second ? 1 : 0);
    bool Consecutive = !FSelRows.empty();
    for (size_t I = 1; I < FSelRows.size(); ++I) Consecutive = Consecutive && FSelRows[I] == FSelRows[I - 1] + 1;
    // Header rows must form one block from the top. Selected rows qualify if they follow each
    // other and either start at row 0 or come right after a header row. Testing Consecutive first
    // also protects the front() calls, as it is false for an empty list.
    HeaderRowChkBx->setEnabled(Consecutive &&
                               (FSelRows.front() == 0 || Copies[size_t(FSelRows.front() - 1)].Format.HeaderRow != 0));

    // Column and cell widths
    auto ShowWidths = [this, &Extent](const std::vector<std::pair<int32_t, int32_t>>& Cells, TValEdit* Edit,
                                      QComboBox* Unit) {
        if (Edit == FPendingWidth) return;
        // The first listed cell decides the unit for them all. The width loop below it marks the
        // field as mixed when any two neighbours in the list differ, even by one twip.
        const bool Relative = !Cells.empty() &&
                              Copies[size_t(Cells.front().first)].Cells[size_t(Cells.front().second)].Format.RelativeWidth;
        Unit->setCurrentIndex(Relative ? 0 : 1);
        int32_t Width = -1;
        bool Mixed = Cells.empty();
        for (const auto& [R, C] : Cells) {
            const int32_t W = PropsCellWidth(Copies[size_t(R)], size_t(C));
            if (Width >= 0 && W != Width) Mixed = true;
            Width = W;
        }
        if (Relative) TpPercentField(Edit, 10, 1000);
        else TpLengthField(Edit, 180, TpMaxLength);
        // Percentages are tenths of the table's width, not of the available width: a cell of 2340
        // in a table of 9360 shows 25.0. Cells that differ, or an empty list, leave the field
        // blank.
        if (Mixed) TpUndefined(Edit);
        else if (Relative) TpShow(Edit, Extent.Width > 0 ? int32_t(int64_t(Width) * 1000 / Extent.Width) : 0);
        else TpShowTwips(Edit, Width);
    };
    ColLbl->setText(QString::fromStdString(NumberedItemsLabel(FSelColumns, "Column", "Columns", "columns")));
    ShowWidths(FColCells, ColWidthEdt, ColWidthCmbBx);
    const std::vector<std::pair<int32_t, int32_t>> CellTargets = CellPageTargets();
    ShowWidths(CellTargets, CellWidthEdt, CellWidthCmbBx);
    CellTabSheet->setEnabled(!CellTargets.empty());
    int32_t VAlign = -1;
    for (const auto& [R, C] : CellTargets) {
        const int32_t V = Copies[size_t(R)].Cells[size_t(C)].Format.VerticalAlign;
        // Here -1 means no cell seen yet and -2 means the cells differ. Once reached, -2 stays,
        // because no alignment equals it.
        VAlign = VAlign == -1 ? V : VAlign == V ? V : -2;
    }
    // Qt does not let the checked button of an exclusive group be unchecked by code. When the
    // cells differ all three must be off, so exclusiveness is suspended while they are set.
    for (QRadioButton* B : {CellTAlignRadBtn, CellCAlignRadBtn, CellBAlignRadBtn}) B->setAutoExclusive(false);
    CellTAlignRadBtn->setChecked(VAlign == 0);
    CellCAlignRadBtn->setChecked(VAlign == 1);
    CellBAlignRadBtn->setChecked(VAlign == 2);
    for (QRadioButton* B : {CellTAlignRadBtn, CellCAlignRadBtn, CellBAlignRadBtn}) B->setAutoExclusive(true);
    // The value 0x80000000 marks a cell padding that follows the table. If all are unset the box
    // is ticked, if none is it is empty, otherwise it is partial: two cells have 8 paddings, and 3
    // unset ones give the partial state.
    int Unset = 0;
    for (const auto& [R, C] : CellTargets)
        for (int32_t P : Copies[size_t(R)].Cells[size_t(C)].Format.Paddings) Unset += P == int32_t(0x80000000);
    const int AllPads = int(CellTargets.size()) * 4;
    const int Same = AllPads > 0 && Unset == AllPads ? 1 : Unset == 0 ? 0 : 2;
    SameAsTableChkBx->setTristate(Same == 2);
    SetCheck(SameAsTableChkBx, Same);
    // Cell paddings are top, left, right, bottom.
    const std::array<std::pair<TValEdit*, size_t>, 4> Pads{{{CellTMarginEdt, 0}, {CellLMarginEdt, 1},
                                                           {CellRMarginEdt, 2}, {CellBMarginEdt, 3}}};
    for (const auto& [Edit, K] : Pads) {
        // The four fields open only when every listed cell has paddings of its own; otherwise they
        // are blank and closed.
        Edit->setEnabled(Same == 0);
        if (Same != 0) {
            TpUndefined(Edit);
            continue;
        }
        // V holds the padding of the cell before. If no cell was read it keeps its start value and
        // the field is left blank.
        int32_t V = UnsetInt32;
        bool Mixed = false;
        for (const auto& [R, C] : CellTargets) {
            const int32_t P = Copies[size_t(R)].Cells[size_t(C)].Format.Paddings[K];
            if (V != UnsetInt32 && P != V) Mixed = true;
            V = P;
        }
        if (Mixed || V == UnsetInt32) TpUndefined(Edit);
        else TpShowTwips(Edit, V);
    }

    // Borders
    FView = CurrentTableBorders(Copies, BorderTargets());
    // A single cell has no inner edges, so inside and outside borders would mean nothing apart
    // from none and all. Those two buttons are hidden.
    const bool OneCell = FView.Rows == 1 && FView.Columns == 1;
    for (int I = 0; I < 4; ++I) BorderBtns[size_t(I)]->setIcon(TpButtonGlyph(I, FView.Rows, FView.Columns));
    BorderBtns[1]->setVisible(!OneCell);
    BorderBtns[2]->setVisible(!OneCell);
    // Until the user picks a width or colour, both lists follow the first kind that holds a line,
    // in the order left, top, right, bottom, inside. A width that is not in the list is shown as
    // 10 twips, half a point. FWidthChosen ends this for the rest of the dialog.
    if (!FWidthChosen) {
        int32_t Width = 10, Color = int32_t(PalAutoColor);
        for (const TBorderLine& K : FView.Kinds)
            if (BorderKindHoldsLine(K)) {
                Width = BorderWidthIndex(K.Width) >= 0 ? K.Width : 10;
                Color = K.Color;
                break;
            }
        BorderWidthCmbBx->setCurrentIndex(std::max(0, BorderWidthIndex(Width)));
        BorderColorCmbBx->SetValue(uint32_t(Color));
    }
    // Must follow the renewal of FView, which supplies the lines and the shape to paint.
    BorderPaintBoxPaint();

    // Shading
    const int32_t Shade = CurrentTableShading(Copies, ShadingTargets());
    // A palette of fewer than 50 colours is shown as a grid of buttons, a larger one as a
    // drop-down list. Both carry the same value, so it does not matter which is visible.
    const bool Small = Options.ColorScheme.Palette.size() < 50;
    ShadingColorPal->setVisible(Small);
    ShadingColorCmbBx->setVisible(!Small);
    const uint32_t Value = Shade == MixedBorderStyle ? PalMixed : uint32_t(Shade);
    if (ShadingColorPal->Value != Value) {
        ShadingColorPal->Value = Value;
        ShadingColorPal->UpdateDown();
    }
    ShadingColorCmbBx->SetValue(Value);
    FLoading = false;
}

// ---------------------------------------------------------------------------
// Changes

void TTablePropsForm::ApplyWidthField(TValEdit* Edit) {
    // Text that is empty or not valid changes nothing; the Refresh that follows shows the old
    // width again.
    if (!TpValidTyped(Edit)) return;
    const TTableExtent Extent = TableExtentOf(Copies);
    if (Edit == TableWidthEdt) {
        // FShownPercent comes from the last Refresh and is the base of the scaling: 600 typed over
        // 500 makes the table 1.2 times as wide.
        if (FPercentTable) SetTablePercent(Copies, Edit->Value, FShownPercent);
        else ScaleTableWidth(Copies, Edit->GetTwips(), Extent.Width);
        return;
    }
    const bool Column = Edit == ColWidthEdt;
    const auto Cells = Column ? FColCells : CellPageTargets();
    QComboBox* Unit = Column ? ColWidthCmbBx : CellWidthCmbBx;
    // The edit's value is read in the unit its field was set up for. With percent chosen, 250 in a
    // table of 9360 twips asks for 2340 for each cell; otherwise the typed length is taken as it
    // is.
    if (Unit->currentIndex() == 0) SetCellsPercent(Copies, Cells, Edit->Value, Extent.Width);
    else SetCellsWidth(Copies, Cells, Edit->GetTwips());
}

void TTablePropsForm::ApplyPendingWidth() {
    // Cleared before the work, because Refresh skips the pending field and the applied width
    // should now appear in it. This also makes a second call harmless.
    TValEdit* Edit = std::exchange(FPendingWidth, nullptr);
    if (!Edit) return;
    ApplyWidthField(Edit);
    Refresh();
}

// The single entry for changes to the controls. Each branch changes Copies or the selection for
// its sender, and the Refresh at the end brings the other controls into line.
void TTablePropsForm::ControlChange(QObject* Sender) {
    if (FLoading) return;
    auto* Edit = qobject_cast<TValEdit*>(Sender);
    // Only fields the user has typed in are checked on OK. A value the table already had may lie
    // outside the limits without blocking the dialog.
    if (Edit) FTouched.insert(Edit);
    // Names the field being typed in for as long as this call runs. The destructor puts the former
    // value back on every return, so a nested call cannot leave the wrong field protected.
    struct TTyping {
        TValEdit* Was;
        ~TTyping() { GTpTyping = Was; }
    } Typing{std::exchange(GTpTyping, Edit)};
    const bool WidthField = Sender == TableWidthEdt || Sender == ColWidthEdt || Sender == CellWidthEdt;
    if (WidthField) {
        // Typing a width applies when the user moves on, not at every key.
        if (FPendingWidth && FPendingWidth != Edit) ApplyPendingWidth();
        // If another width was pending it has been applied by now. This field's text survived that
        // refresh because GTpTyping already named it.
        FPendingWidth = Edit;
        return;
    }
    // A width typed earlier takes effect before this change, so the branches below start from the
    // current cell edges.
    ApplyPendingWidth();
    auto EachRow = [this](auto Do) {
        for (TRowFormatBlock& R : Copies) Do(R);
    };
    // Passes each selected row together with its state at opening, which the three-state boxes
    // need for going back.
    auto EachSelRow = [this](auto Do) {
        for (int32_t R : FSelRows) Do(Copies[size_t(R)], FOriginal[size_t(R)]);
    };
    const auto CellTargets = CellPageTargets();
    auto EachCell = [this, &CellTargets](auto Do) {
        for (const auto& [R, C] : CellTargets) Do(Copies[size_t(R)], Copies[size_t(R)].Cells[size_t(C)]);
    };
    if (Sender == TableWidthCmbBx) {
        SetTablePercentMode(Copies, TableWidthCmbBx->currentIndex() == 0, FAvailable);
    } else if (Sender == TableLAlignRadBtn || Sender == TableCAlignRadBtn || Sender == TableRAlignRadBtn) {
        const uint8_t A = Sender == TableLAlignRadBtn ? 0 : Sender == TableCAlignRadBtn ? 1 : 2;
        EachRow([A](TRowFormatBlock& R) { R.Format.Alignment = A; });
    } else if (Sender == LeftIndentEdt) {
        if (TpValidTyped(LeftIndentEdt)) MoveTableLeft(Copies, LeftIndentEdt->GetTwips());
    } else if (Sender == DefLMarginEdt || Sender == DefTMarginEdt || Sender == DefRMarginEdt || Sender == DefBMarginEdt) {
        const size_t K = Sender == DefLMarginEdt ? 0 : Sender == DefTMarginEdt ? 1 : Sender == DefRMarginEdt ? 2 : 3;
        if (TpValidTyped(Edit)) {
            const int32_t V = Edit->GetTwips();
            EachRow([K, V](TRowFormatBlock& R) { R.Format.Paddings[K] = V; });
        }
    } else if (Sender == PrevRowBtn || Sender == NextRowBtn) {
        StepRow(Sender == PrevRowBtn ? -1 : 1);
    } else if (Sender == PrevColBtn || Sender == NextColBtn) {
        StepColumn(Sender == PrevColBtn ? -1 : 1);
    } else if (Sender == RowHeightChkBx) {
        // Unticking clears the height and the partial state brings back each row's old one.
        // Ticking uses the typed height if there is one; otherwise a row without a height takes
        // the size of its old height, at least 1, since 0 would mean unspecified and untick the
        // box again. A row that has a height keeps it.
        const Qt::CheckState S = RowHeightChkBx->checkState();
        const int32_t Sign = RowHeightCmbBx->currentIndex() == 1 ? -1 : 1;
        const int32_t Typed = TpValidTyped(RowHeightEdt) ? RowHeightEdt->GetTwips() : 0;
        EachSelRow([&](TRowFormatBlock& R, const TRowFormatBlock& O) {
            if (S == Qt::Unchecked) R.Format.Height = 0;
            else if (S == Qt::PartiallyChecked) R.Format.Height = O.Format.Height;
            else if (Typed > 0) R.Format.Height = Sign * Typed;
            else if (R.Format.Height == 0) R.Format.Height = Sign * std::max(1, std::abs(O.Format.Height));
        });
    } else if (Sender == RowHeightCmbBx) {
        const int32_t Sign = RowHeightCmbBx->currentIndex() == 1 ? -1 : 1;
        // Only the sign changes, so a row without a height stays at 0.
        EachSelRow([Sign](TRowFormatBlock& R, const TRowFormatBlock&) { R.Format.Height = Sign * std::abs(R.Format.Height); });
    } else if (Sender == RowHeightEdt) {
        if (TpValidTyped(RowHeightEdt)) {
            // A length of 400 twips typed with exactly chosen is stored as -400. A typed 0 makes
            // the height unspecified.
            const int32_t V = (RowHeightCmbBx->currentIndex() == 1 ? -1 : 1) * RowHeightEdt->GetTwips();
            EachSelRow([V](TRowFormatBlock& R, const TRowFormatBlock&) { R.Format.Height = V; });
        }
    } else if (Sender == CantSplitChkBx || Sender == HeaderRowChkBx) {
        const Qt::CheckState S = static_cast<QCheckBox*>(Sender)->checkState();
        const bool Header = Sender == HeaderRowChkBx;
        EachSelRow([&](TRowFormatBlock& R, const TRowFormatBlock& O) {
            // One expression serves both boxes. For the header row, checked gives 1 and unchecked
            // 0; for KeepTogether, whose caption says the opposite, checked gives 0 and unchecked
            // 1. The partial state returns each row to its old flag.
            uint8_t& Flag = Header ? R.Format.HeaderRow : R.Format.KeepTogether;
            const uint8_t Was = Header ? O.Format.HeaderRow : O.Format.KeepTogether;
            if (S == Qt::PartiallyChecked) Flag = Was;
            else Flag = uint8_t((S == Qt::Checked) == Header ? 1 : 0);
        });
    } else if (Sender == ColWidthCmbBx || Sender == CellWidthCmbBx) {
        // Changes only how the width is expressed. The cell edges stay, and the refresh shows the
        // same width in the other unit.
        const uint8_t Relative = static_cast<QComboBox*>(Sender)->currentIndex() == 0;
        for (const auto& [R, C] : Sender == ColWidthCmbBx ? FColCells : CellTargets)
            Copies[size_t(R)].Cells[size_t(C)].Format.RelativeWidth = Relative;
    } else if (Sender == CellTAlignRadBtn || Sender == CellCAlignRadBtn || Sender == CellBAlignRadBtn) {
        const uint8_t V = Sender == CellTAlignRadBtn ? 0 : Sender == CellCAlignRadBtn ? 1 : 2;
        EachCell([V](TRowFormatBlock&, TTableCell& C) { C.Format.VerticalAlign = V; });
    } else if (Sender == SameAsTableChkBx) {
        // The partial state counts as ticked, so one click takes the cells out of a mixed state.
        // Unticking gives each cell its row's current margins, with the first two swapped because
        // the row stores left before top and the cell top before left.
        const bool Same = SameAsTableChkBx->checkState() != Qt::Unchecked;
        EachCell([Same](TRowFormatBlock& R, TTableCell& C) {
            if (Same) C.Format.Paddings.fill(int32_t(0x80000000));
            else C.Format.Paddings = {R.Format.Paddings[1], R.Format.Paddings[0], R.Format.Paddings[2], R.Format.Paddings[3]};
        });
    } else if (Sender == CellLMarginEdt || Sender == CellTMarginEdt || Sender == CellRMarginEdt || Sender == CellBMarginEdt) {
        const size_t K = Sender == CellTMarginEdt ? 0 : Sender == CellLMarginEdt ? 1 : Sender == CellRMarginEdt ? 2 : 3;
        if (TpValidTyped(Edit)) {
            const int32_t V = Edit->GetTwips();
            EachCell([K, V](TRowFormatBlock&, TTableCell& C) { C.Format.Paddings[K] = V; });
        }
    } else if (Sender == BorderWidthCmbBx || Sender == BorderColorCmbBx) {
        // Copies does not change here: the chosen width and colour are used when a border is next
        // clicked.
        FWidthChosen = true;
    } else if (Sender == ShadingColorPal || Sender == ShadingColorCmbBx) {
        const uint32_t V = Sender == ShadingColorPal ? ShadingColorPal->Value : ShadingColorCmbBx->Value();
        // PalMixed only says that the cells differ; it is not a colour to apply.
        if (V != PalMixed) ApplyTableShading(Copies, ShadingTargets(), int32_t(V));
    }
    Refresh();
}

void TTablePropsForm::StepRow(int Step) {
    // Going back starts at the topmost selected row, going forward at the lowest, and both wrap
    // around. In three rows, stepping back from row 0 gives (-1 % 3 + 3) % 3 = 2; the added N is
    // needed because the remainder of a negative number is negative in C++.
    const std::vector<TTableRowPars> Spans = TableRowParsOf(FDoc, FTablePar);
    if (Spans.size() < 2) return;
    const int32_t N = int32_t(Spans.size());
    const int32_t From = FSelRows.empty() ? 0 : Step < 0 ? FSelRows.front() : FSelRows.back();
    const int32_t To = ((From + Step) % N + N) % N;
    const TTableRowPars& R = Spans[size_t(To)];
    // Selects the row in the document itself, from its first paragraph to the end of its last one.
    // ReadSelection then takes the targets from there, so the two cannot drift apart.
    FDoc.SelectRange(R.First, 0, R.End, FDoc.ParLength(R.End), 0);
    FDoc.ScrollCaretIntoView(0);
    ReadSelection();
}

void TTablePropsForm::StepColumn(int Step) {
    // The boundaries must be built just as ReadSelection builds them, or the indexes in
    // FSelColumns would point at other columns.
    std::vector<int32_t> Bounds;
    for (const TRowFormatBlock& R : Copies) {
        Bounds.push_back(R.LeftEdge);
        for (const TTableCell& C : R.Cells) Bounds.push_back(C.RightEdge);
    }
    std::sort(Bounds.begin(), Bounds.end());
    std::vector<int32_t> Distinct;
    for (int32_t B : Bounds)
        if (Distinct.empty() || !WithinTolerance(Distinct.back(), B)) Distinct.push_back(B);
    const int32_t N = int32_t(Distinct.size()) - 1;
    if (N < 1) return;
    const int32_t From = FSelColumns.empty() ? 0 : Step < 0 ? FSelColumns.front() : FSelColumns.back();
    const int32_t To = ((From + Step) % N + N) % N;
    TDocRange Table;
    FDoc.GetTableRange(FTablePar, Table);
    // The strip is drawn in by 3 twips on each side, so cells that only touch the column's edge
    // stay out: a column from 1000 to 2000 is searched from 1003 to 1997.
    TPooledFragment Cells =
        FDoc.CollectColumnCells(Table, int32_t(0x80000000), Distinct[size_t(To)] + 3, Distinct[size_t(To) + 1] - 3,
                                int32_t(0x80000000));
    // With no cell found, the selection and the targets stay as they were.
    if (!Cells || Cells->RangeCount() == 0) return;
    FDoc.Selection->AssignMemory(*Cells);
    // The caret is put at the start of the first range before the document is told of the new
    // selection, and ReadSelection comes last so that it sees both.
    FDoc.Caret = Cells->GetRange(0)->Start;
    FDoc.SelectionChanged();
    FDoc.ScrollCaretIntoView(0);
    ReadSelection();
}

// ---------------------------------------------------------------------------
// Borders

int32_t TTablePropsForm::ChosenBorderWidth() const {
    // With no item chosen the data converts to 0, which gives way to the default of 10 twips.
    const int32_t W = BorderWidthCmbBx->currentData().toInt();
    return W > 0 ? W : 10;
}
int32_t TTablePropsForm::ChosenBorderColor() const { return int32_t(BorderColorCmbBx->Value()); }

void TTablePropsForm::ApplyBorders(uint8_t RemoveMask, uint8_t SetMask, bool Paste) {
    // A pending width goes in first, so the border change works on the final cell edges. Those
    // decide which cells are neighbours.
    ApplyPendingWidth();
    ApplyTableBorders(Copies, BorderTargets(), RemoveMask, SetMask, ChosenBorderWidth(), ChosenBorderColor(),
                      Paste ? &TableBorderClip().Kinds : nullptr);
    Refresh();
}

void TTablePropsForm::BorderButtonClick(int Button) {
    // Bits 0 to 3 are the outer kinds (0x0F), bits 4 and 5 the inside ones (0x30), together 0x3F.
    // Setting the inside borders also removes the outer ones and the reverse, so the result
    // matches the glyph on the button.
    switch (Button) {
    case 0: ApplyBorders(0x3F, 0, false); break;
    case 1: ApplyBorders(0x0F, 0x30, false); break;
    case 2: ApplyBorders(0x30, 0x0F, false); break;
    default: ApplyBorders(0, 0x3F, false); break;
    }
}

void TTablePropsForm::BorderPaintBoxMouseMove(TPoint Point) {
    int Hot = 255;
    // The border that is already hot keeps its claim in an area one pixel larger on each side.
    // This stops it from flickering at its edge and from passing to another border where the areas
    // overlap.
    if (FHot < BorderKindCount) {
        TRect Wide = FAreas[size_t(FHot)];
        Wide.Inflate(1, 1);
        if (!FAreas[size_t(FHot)].IsEmpty() && Wide.Contains(Point)) Hot = FHot;
    }
    // Areas are tried in the order of the kinds, so in the top left corner, where two overlap, the
    // left border wins.
    if (Hot == 255)
        for (int K = 0; K < BorderKindCount; ++K)
            if (FAreas[size_t(K)].Contains(Point)) {
                Hot = K;
                break;
            }
    // This runs at every mouse move, so the full refresh is done only when the hot border changes.
    if (Hot == FHot) return;
    // Set before the refresh, because the painting tints the area of this kind.
    FHot = Hot;
    ApplyPendingWidth();
    Refresh();
}

// Only the time is noted. The release decides between a click and a long press.
void TTablePropsForm::BorderPaintBoxMouseDown() { FPressedAt = CommandTickCount(); }

void TTablePropsForm::BorderPaintBoxMouseUp(bool RightButton) {
    if (RightButton) {
        UpdateBorderMenu();
        return;
    }
    if (FHot >= BorderKindCount) return;
    const TBorderLine K = FView.Kinds[size_t(FHot)];
    // Held for more than 1000 ticks, the press takes over the border's width and colour and
    // changes no border. FWidthChosen then keeps Refresh from overwriting them. A width missing
    // from the list leaves the chosen width as it was.
    if (CommandTickCount() - FPressedAt > 1000) {
        // A long press picks the border up.
        if (K.Style > 0 && K.Style < 255) {
            if (BorderWidthIndex(K.Width) >= 0) BorderWidthCmbBx->setCurrentIndex(BorderWidthIndex(K.Width));
            BorderColorCmbBx->SetValue(uint32_t(K.Color));
            FWidthChosen = true;
        }
        return;
    }
    // A click works as a switch: a border that is already a single line of the chosen width and
    // colour is removed, any other state is set to it. The right border is kind 2, so its mask is
    // 4.
    const uint8_t Bit = uint8_t(1u << FHot);
    if (K.Style == 1 && K.Width == ChosenBorderWidth() && K.Color == ChosenBorderColor()) ApplyBorders(Bit, 0, false);
    else ApplyBorders(0, Bit, false);
}

void TTablePropsForm::UpdateBorderMenu() {
    const TTableBorderClip& Clip = TableBorderClip();
    const bool Hot = FHot < BorderKindCount;
    const int32_t Style = Hot ? FView.Kinds[size_t(FHot)].Style : AbsentBorderStyle;
    // A border that is none may be copied, to carry its absence elsewhere; mixed and absent ones
    // have no single record to copy.
    CopyBorderItem->setEnabled(Hot && Style != MixedBorderStyle && Style != AbsentBorderStyle);
    // One copied border and a full set exclude each other through Clip.All, so at most one of the
    // two paste items is enabled. A style of 0 or more rules out both the mixed and the absent
    // mark, which are negative.
    PasteBorderItem->setEnabled(!Clip.All && Hot && Clip.Kinds[0].Style >= 0);
    PasteAllBordersItem->setEnabled(
        Clip.All && std::any_of(Clip.Kinds.begin(), Clip.Kinds.end(), [](const TBorderLine& K) { return K.Style >= 0; }));
}

void TTablePropsForm::CopyBorders(bool All) {
    // Applies a typed width first, which also renews FView, the source of the copy.
    ApplyPendingWidth();
    TTableBorderClip& Clip = TableBorderClip();
    if (All) {
        // Mixed and absent kinds are copied too. Their negative styles leave those kinds alone
        // when the set is pasted.
        Clip.Kinds = FView.Kinds;
        Clip.All = true;
        return;
    }
    if (FHot >= BorderKindCount) return;
    const TBorderLine& K = FView.Kinds[size_t(FHot)];
    if (K.Style == MixedBorderStyle || K.Style == AbsentBorderStyle) return;
    // The first record holds a single border whatever side it came from, so it can be pasted on
    // any side.
    Clip.Kinds[0] = K;
    Clip.All = false;
}

void TTablePropsForm::PasteBorders(bool All) {
    TTableBorderClip& Clip = TableBorderClip();
    if (All) {
        if (Clip.All) ApplyBorders(0, 0x3F, true);
        return;
    }
    if (Clip.All || FHot >= BorderKindCount || Clip.Kinds[0].Style < 0) return;
    // The paste takes its record by kind, so the single border is first put in the place of the
    // hot kind. The mask limits the effect to that kind, and the first record stays ready for the
    // next paste.
    Clip.Kinds[size_t(FHot)] = Clip.Kinds[0];
    ApplyBorders(0, uint8_t(1u << FHot), true);
}

std::string TTablePropsForm::HotBorderHint() const {
    if (FHot >= BorderKindCount) return std::string();
    const TBorderLine& K = FView.Kinds[size_t(FHot)];
    // Tested first, because BorderKindHoldsLine is false for a mixed kind as well and the hint
    // would then deny a border that some cells have.
    if (K.Style == MixedBorderStyle) return "Mix of different border types";
    if (!BorderKindHoldsLine(K)) return "No border";
    return "Width: " + FormatTwipsAsPoints(K.Width) + " pt\rColor: " + TColorManager::GetColorName(TColor(K.Color));
}

void TTablePropsForm::BorderPaintBoxPaint() {
    // An image without size cannot be painted on, so the design size stands in while the box has
    // none.
    const QSize Size = BorderPaintBox->size().isEmpty() ? QSize(290, 140) : BorderPaintBox->size();
    const int W = Size.width(), H = Size.height();
    FPreview = QImage(Size, QImage::Format_RGB32);
    FPreview.fill(palette().color(QPalette::Window));
    // The page as wide as the preview with 25-pixel margins; rows of equal
    // exact height, columns of equal width.
    const int Rows = FView.Rows, Cols = FView.Columns;
    // The margins take 25 pixels above and below. At a height of 140, two rows get (140 - 50) / 2
    // = 45 each and the bottom line lies at 25 + 90 = 115.
    const int RowH = std::max(1, (H - 50) / Rows);
    const int L = 25, T = 25, R = std::max(L + 2, W - 25), B = T + RowH * Rows;
    QPainter P(&FPreview);
    P.fillRect(QRect(0, 0, W, H), Qt::white);
    // Draws one kind by its state: nothing if absent, grey dashes if mixed, light dots if there is
    // no border, otherwise a pen of its own colour and width. The automatic colour is drawn black,
    // and a thin line gets at least one pixel.
    auto Line = [&](int Kind, int X1, int Y1, int X2, int Y2) {
        const TBorderLine& K = FView.Kinds[size_t(Kind)];
        if (K.Style == AbsentBorderStyle) return;
        if (K.Style == MixedBorderStyle) P.setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
        else if (!BorderKindHoldsLine(K)) P.setPen(QPen(QColor(192, 192, 192), 1, Qt::DotLine));
        else {
            const TColor C = K.Color == int32_t(0xFF000000) ? RGB(0, 0, 0) : TColor(K.Color);
            P.setPen(QPen(QColor(GetRValue(C), GetGValue(C), GetBValue(C)), std::max(1, TwipsToPixels(K.Width)),
                          K.Style == btDotted ? Qt::DotLine : K.Style == btDashed ? Qt::DashLine : Qt::SolidLine,
                          Qt::SquareCap));
        }
        P.drawLine(X1, Y1, X2, Y2);
    };
    // The inside lines come first, so the outer lines cover their ends.
    if (Rows > 1) Line(bkInsideH, L, T + RowH, R, T + RowH);
    if (Cols > 1) Line(bkInsideV, (L + R) / 2, T, (L + R) / 2, B);
    Line(bkLeft, L, T, L, B);
    Line(bkTop, L, T, R, T);
    Line(bkRight, R, T, R, B);
    Line(bkBottom, L, B, R, B);
    // Qt allows one active painter on an image at a time, and the tinting below reads and writes
    // its pixels directly.
    P.end();
    const int MidY = (T + B) / 2, MidX = ((L - 5) + (R - 5)) / 2;
    // The mouse areas are wider than the lines they stand for: with L at 25, the left one runs
    // from 20 to 29. A preview without inside lines gets empty areas for them, so those kinds
    // cannot become hot.
    FAreas[bkLeft] = TRect{L - 5, T, L + 4, B};
    FAreas[bkTop] = TRect{L, T - 5, R, T + 4};
    FAreas[bkRight] = TRect{R - 5, T, R + 4, B};
    FAreas[bkBottom] = TRect{L, B - 5, R, B + 4};
    FAreas[bkInsideH] = Rows > 1 ? TRect{L - 1, MidY - 4, R, MidY + 5} : TRect{};
    FAreas[bkInsideV] = Cols > 1 ? TRect{MidX, T, MidX + 9, B} : TRect{};
    if (FHot < BorderKindCount && !FAreas[size_t(FHot)].IsEmpty()) {
        // The hot border's area is tinted; the preview gets a frame.
        const QColor Hc = palette().color(QPalette::Highlight);
        const TRect& A = FAreas[size_t(FHot)];
        // White becomes the highlight colour itself and darker pixels become darker shades of it,
        // so the line stays visible. For a channel of 200, white gives 200, a value of 105 gives
        // 200 - 100 = 100 and black gives 30.
        auto Tint = [](int H, int C) { return std::max(0, H - 2 * (255 - C) / 3); };
        for (int Y = std::max(0, A.Top); Y < std::min(H, A.Bottom); ++Y)
            for (int X = std::max(0, A.Left); X < std::min(W, A.Right); ++X) {
                const QRgb C = FPreview.pixel(X, Y);
                FPreview.setPixel(X, Y, qRgb(Tint(Hc.red(), qRed(C)), Tint(Hc.green(), qGreen(C)), Tint(Hc.blue(), qBlue(C))));
            }
        QPainter F(&FPreview);
        F.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        F.drawRect(0, 0, W - 1, H - 1);
    }
    // Asks Qt for a repaint, in which the box copies the new image to the screen.
    BorderPaintBox->update();
}

// ---------------------------------------------------------------------------
// Default table, OK

void TTablePropsForm::DefBtnClick() {
    ApplyPendingWidth();
    // A field with a bad value is reported before the question is asked. Untouched, disabled and
    // empty fields pass.
    for (TValEdit* E : FTouched)
        if (E->isEnabled() && !E->text().trimmed().isEmpty() && !E->IsValid()) {
            E->ReportInvalid();
            return;
        }
    if (ShowMessageBox("Do you want the current table properties to be used to create new tables?", mkConfirmation,
                       mbsYesNo) != mrYes)
        return;
    const std::string Name = DefaultTableFileName();
    // The open default table goes before its file is replaced.
    TFileCommandServices& Files = FileCommandServices();
    if (Files.OpenDocuments && Files.RemoveDoc)
        for (TDoc* D : Files.OpenDocuments())
            if (D && D != &FDoc && D->DocFileName == Name) Files.RemoveDoc(*D, true);
    std::remove(Name.c_str());

    // The table is built in a scratch document: an empty paragraph first, then the rows from
    // Copies, with the changes not yet confirmed by OK. From the edited document only character
    // formats are read.
    TDoc Table(true);
    Table.AddPar(stMain);
    TMemory Empty;
    AppendCharFormatItems(Empty, DefaultCharFormat);
    AppendContentItem(Empty, icSpecialChar, tcParMark);
    Table.Pars[0]->SetContent(Empty.Data, Empty.Size);
    // A local copy, because the merges are removed next and the dialog must keep its own.
    std::vector<TRowFormatBlock> Rows = Copies;
    for (TRowFormatBlock& R : Rows)
        for (TTableCell& C : R.Cells) C.Merged = C.FirstMerged = 0;   // one empty paragraph per cell
    Table.PerformEdit(61, {nullptr, nullptr, nullptr, &Rows});
    int32_t First = 0;
    while (First < Table.ParCount() && !Table.IsTablePar(First)) ++First;
    // Each cell's paragraph takes the character format at that cell's start here.
    const std::vector<TTableRowPars> Here = TableRowParsOf(FDoc, FTablePar);
    const std::vector<TTableRowPars> There = TableRowParsOf(Table, First);
    // Cells are paired by row and column, up to the shorter of both sides, so a difference in
    // counts leaves the remaining cells as they were created.
    for (size_t R = 0; R < There.size() && R < Here.size(); ++R)
        for (size_t C = 0; C < There[R].Cells.size() && C < Here[R].Cells.size(); ++C) {
            TMemory Bytes;
            AppendCharFormatItems(Bytes, FDoc.GetCharFormatAt(TDocPos{Here[R].Cells[C].first, 0}));
            // The content is just the format and the cell end mark, so no text of the table gets
            // into the default file.
            AppendContentItem(Bytes, icCellEnd, 0);
            if (TPar* P = Table.Par(There[R].Cells[C].first)) P->SetContent(Bytes.Data, Bytes.Size);
        }
    // The paragraphs were changed directly and not through an edit, so cached table data is
    // dropped before writing.
    Table.ClearTableCache();
    TMemory Out;
    TDocSavingOptions Saving;
    Saving.ToMemory = 1;
    Saving.Output = &Out;
    Saving.Format = dfRtf;
    Saving.Range = Table.GetMainTextRange();
    // The document is written to memory first, and the file is opened only if that succeeded.
    // QSaveFile puts the data under the real name only at commit, so a failed write leaves no half
    // file there. A failure at any step leads to the same warning.
    QSaveFile File(QString::fromStdString(Name));
    if (WriteDocument(Table, Saving) != WriteSucceeded || !File.open(QIODevice::WriteOnly) ||
        File.write(reinterpret_cast<const char*>(Out.Data), Out.Size) != Out.Size || !File.commit())
        ShowWarningBox("The default table properties could not be saved.");
}

void TTablePropsForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        // The width just typed must be in Copies, because the caller takes them after the dialog
        // closes.
        ApplyPendingWidth();
        // Fields are checked in page order and the first bad one stops the closing. Returning
        // before the base class is called keeps the dialog open.
        for (TValEdit* E : {TableWidthEdt, LeftIndentEdt, DefLMarginEdt, DefTMarginEdt, DefRMarginEdt, DefBMarginEdt,
                            RowHeightEdt, ColWidthEdt, CellWidthEdt, CellLMarginEdt, CellTMarginEdt, CellRMarginEdt,
                            CellBMarginEdt})
            if (FTouched.count(E) && E->isEnabled() && !E->text().trimmed().isEmpty() && !E->IsValid()) {
                E->ReportInvalid();
                SetModalResult(mrNone);
                return;
            }
        // Reached only when the fields have passed. Cancel leaves the remembered page and targets
        // alone.
        GTpLastPage = PageCtrl->currentIndex();
        GTpBorderTarget = BorderCmbBx->currentData().toInt();
        GTpShadingTarget = ShadingCmbBx->currentData().toInt();
    }
    TStdDlgForm::ButtonClick(Sender);
}

// ---------------------------------------------------------------------------
// The command

std::function<int(TTablePropsForm&)>& TablePropsFormRunner() {
    // Empty until someone sets it. RunTablePropertiesCommand then calls it in place of showing the
    // dialog and takes its return value as the dialog's result, so it must return mrOk for the
    // changes to be applied.
    static std::function<int(TTablePropsForm&)> Runner;
    return Runner;
}

// Returns true only if the edit was made: with no table rows at the selection, or with any result
// but OK, the row formats stay untouched.
bool RunTablePropertiesCommand(TDoc& Doc) {
    std::vector<TTableRow*> Rows;
    TDocRange Table;
    Doc.GetTableRowsAtSelection(Rows, Table);
    // Null entries are removed before the copies are made, so that a row and its format block
    // share one index.
    Rows.erase(std::remove(Rows.begin(), Rows.end(), nullptr), Rows.end());
    if (Rows.empty()) return false;
    // Row indexes and ranges are current once the table is laid out.
    Doc.EnsureParLaidOut(std::min(Doc.ParCount() - 1, Table.End.Par));
    std::vector<TRowFormatBlock> Copies;
    // One block per row in the same order. The request below hands both lists over in this order,
    // so neither may be sorted or shortened in between.
    for (TTableRow* R : Rows) Copies.push_back(RowFormatOf(*R));
    TTablePropsForm Form(Doc, Rows, Copies, Table.Start.Par);
    const int Result = TablePropsFormRunner() ? TablePropsFormRunner()(Form) : Form.ShowModal();
    // Copies goes away with the form here, which is all that Cancel has to undo. A selection moved
    // by Previous or Next stays where it is.
    if (Result != mrOk) return false;
    // The selection may have moved with Previous and Next: the rows stay those listed.
    TRowFormatRequest Request;
    Request.Rows = Rows;
    Request.NewBlocks = Form.Copies;
    Request.TextAlignment = 0xFF;
    // The range is looked up again from the present selection or caret, and its first paragraph
    // goes into the request.
    Doc.GetTableRange(Doc.HasSelection() ? Doc.Selection->GetRange(0)->Start.Par : Doc.Caret.Par, Table);
    Request.TablePar = Table.Start.Par;
    // The state is switched before the edit, and the guard holds it until the function returns, so
    // the edit runs with it on.
    TStateSwitchGuard Normalize(Doc, dsNormalizeAfterRowFormat, true);
    Doc.PerformEdit(63, {&Request});
    return true;
}

} // namespace qv
