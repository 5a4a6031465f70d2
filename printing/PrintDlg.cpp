/*
 * Runs the print dialog and hands its answers to the print job as TPrintChoices. The constructor
 * builds the controls from Options.Print and the kept printer settings, then connects them;
 * changes to two-sided codes and printer properties stay in the dialog's own copies until
 * OkBtnClick has passed its checks and writes them back. Booklets and several pages per sheet
 * force other boxes on, and the file-level Saved values remember what those were, so that
 * ShowPrintDialog can put the user's own flags back into the options. InstallPrintDialog hooks the
 * dialog, the two-sided prompt and the locking of the main window into printing.
 */
#include "printing/PrintDlg.h"

#include "document/Doc.h"
#include "document/Sections.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/Pagination.h"
#include "platform/PrintingQt.h"
#include "printing/TwoSidePrintFrm.h"
#include "printing/TwoSidePrnOptFrm.h"
#include "shell/MainForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>

namespace qv {

namespace {

// The collate state saved when several pages per sheet were chosen, and the
// pages-per-sheet choice and two-sided state saved when booklets were checked;
// they stay from one dialog to the next.
bool SavedCollate = false;
// A choice from 0 to 5, not a row of the list: the booklet list leaves choices out, so its rows
// are numbered differently.
int32_t SavedSheetChoice = 0;
bool SavedTwoSided = false;
// Set by OkBtnClick after a two-sided job and given to the one-sided jobs that follow; "000" until
// then.
TTwoSidedCode LastTwoSidedCode;

// Dialog units of the design to pixels: a quarter of the font's average
// character width across, an eighth of its height down.
double PdUnitX = 1.5, PdUnitY = 1.625;

// Has to run before the first PdPlace, which scales by these two values. The floor of 1 keeps
// controls from collapsing under a very small font.
void PdMeasureUnits(const QFont& Font) {
    const QFontMetrics Metrics(Font);
    const QString Letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    PdUnitX = std::max(1.0, Metrics.horizontalAdvance(Letters) / 52.0 / 4.0);
    PdUnitY = std::max(1.0, Metrics.height() / 8.0);
}

QRect PdUnits(int X, int Y, int W, int H) {
    // Each value is cut down to whole pixels by itself: at the starting units, position 8, 4
    // becomes 12, 6.
    return QRect(int(X * PdUnitX), int(Y * PdUnitY), int(W * PdUnitX), int(H * PdUnitY));
}

// Hands the control back, so that it can be created, placed and stored in one expression.
template <class T>
T* PdPlace(T* Control, int X, int Y, int W, int H) {
    Control->setGeometry(PdUnits(X, Y, W, H));
    return Control;
}

} // namespace

// Returns a reference to the stored function, so a caller can put another in its place;
// PropertiesBtnClick copes with an empty one.
std::function<bool(const std::string& Printer, TPrinterSettings& Settings, QWidget* Owner)>& PrinterPropertiesDialog() {
    static std::function<bool(const std::string&, TPrinterSettings&, QWidget*)> Run =
        [](const std::string& Name, TPrinterSettings& Settings, QWidget* Owner) {
            QPrinter Printer;
            Printer.setPrinterName(QString::fromStdString(Name));
            // Settings made for another printer are not applied; the page setup then starts from
            // what the named printer has.
            if (Settings.Printer == Name) ApplyPrinterSettings(Printer, Settings);
            QPageSetupDialog Setup(&Printer, Owner);
            if (Setup.exec() != QDialog::Accepted) return false;
            // Settings is written only after the dialog was accepted. The name goes in last, as
            // OkBtnClick compares it to decide whether the settings fit the chosen printer.
            Settings = ReadPrinterSettings(Printer);
            Settings.Printer = Name;
            return true;
        };
    return Run;
}

void ShowPrinterStatusRows(const std::string& Printer, QLabel* Status, QLabel* Type, QLabel* Where, QLabel* Comment) {
    for (const TPrinterInfo& P : PrintDevice().Printers()) {
        if (P.Name != Printer) continue;
        Status->setText(QString::fromStdString(P.Status));
        Type->setText(QString::fromStdString(P.Type));
        Where->setText(QString::fromStdString(P.Location));
        Comment->setText(QString::fromStdString(P.Comment));
        return;
    }
    // No printer of that name, as when the list is empty: the rows are cleared so that they don't
    // describe the one shown before.
    for (QLabel* L : {Status, Type, Where, Comment}) L->clear();
}

// Can be replaced like the printer properties function. An empty string means that no file was
// chosen, and OkBtnClick then leaves the dialog open.
std::function<std::string()>& TPrintDlg::ChoosePdfFile() {
    static std::function<std::string()> Choose = [] {
        QFileDialog Dialog(QApplication::activeWindow(), QStringLiteral("Print to File"), QString(),
                           QStringLiteral("PDF files (*.pdf)"));
        Dialog.setOption(QFileDialog::DontUseNativeDialog);
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without its extension still makes a file that opens as a PDF.
        Dialog.setDefaultSuffix(QStringLiteral("pdf"));
        if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::string();
        return Dialog.selectedFiles().front().toStdString();
    };
    return Choose;
}

TPrintDlg::TPrintDlg(TDoc& Doc, int32_t EnvelopePages, QWidget* Owner)
    : TFormEx(Owner), FDoc(Doc), FEnvelopePages(EnvelopePages) {
    setWindowTitle(QStringLiteral("Print"));
    // The units must be known before anything is sized, the dialog itself included.
    PdMeasureUnits(font());
    setFixedSize(PdUnits(0, 0, 308, 272).size());
    SetHelpTopic(4100);
    // A working copy: codes set through the wizard reach the options in OkBtnClick, so Cancel
    // drops them.
    FCodes = TTwoSidedCodeList::FromSetting(Options.Print.PrnDuplexInfoEx);
    FSettings = KeptPrinterSettings();

    PdPlace(new QGroupBox(QStringLiteral("Printer"), this), 8, 4, 292, 80);
    auto* NameLbl = PdPlace(new QLabel(QStringLiteral("&Name:"), this), 16, 18, 36, 8);
    PrinterCmb = PdPlace(new QComboBox(this), 52, 16, 152, 14);
    NameLbl->setBuddy(PrinterCmb);
    PropertiesBtn = PdPlace(new QPushButton(QStringLiteral("&Properties..."), this), 232, 15, 60, 14);
    const char* Captions[] = {"Status:", "Type:", "Where:", "Comment:"};
    // Addresses of the four members, so that the loop can create the captions and fill the labels
    // in one go. The comment row is narrower because the print-to-file box stands to its right.
    QLabel** Details[] = {&StatusLbl, &TypeLbl, &WhereLbl, &CommentLbl};
    for (int I = 0; I < 4; ++I) {
        PdPlace(new QLabel(QString::fromLatin1(Captions[I]), this), 16, 34 + 12 * I, 36, 10);
        *Details[I] = PdPlace(new QLabel(this), 52, 34 + 12 * I, I == 3 ? 152 : 224, 10);
    }
    PrintToFileChk = PdPlace(new QCheckBox(QStringLiteral("Print to fi&le"), this), 232, 68, 64, 12);

    PdPlace(new QGroupBox(QStringLiteral("Print range"), this), 8, 88, 144, 118);
    const int32_t Printable = PrintablePages();
    AllPagesRad = PdPlace(new QRadioButton(QStringLiteral("&All pages (%1)").arg(Printable), this), 14, 99, 100, 12);
    int32_t Current = FDoc.PageOfPos(FDoc.Caret);
    // While the caret has no page yet, the first page counts as the current one.
    if (Current == UnsetInt32) Current = 0;
    CurrentPageRad =
        PdPlace(new QRadioButton(QStringLiteral("Curr&ent page (%1)").arg(Current + 1), this), 14, 112, 77, 12);
    // Envelope pages come last, so an index at or past Printable belongs to the envelope and
    // cannot be chosen here.
    CurrentPageRad->setEnabled(Current < Printable);
    SelectionRad = PdPlace(new QRadioButton(QStringLiteral("&Selection"), this), 95, 112, 50, 12);
    SelectionRad->setEnabled(FDoc.HasSelection());
    PagesRad = PdPlace(new QRadioButton(QStringLiteral("Pa&ges:"), this), 14, 126, 36, 12);
    PagesEdt = PdPlace(new QLineEdit(this), 55, 126, 85, 12);
    PagesEdt->setMaxLength(int(MaxPageRangeText));
    // Lets eventFilter tick the "Pages" button when the keyboard focus enters the box.
    PagesEdt->installEventFilter(this);
    auto* Hint = PdPlace(new QLabel(QStringLiteral("Enter page numbers and/or page ranges separated by commas. "
                                                   "For example, 1,3,7-14"),
                                    this),
                         14, 140, 132, 24);
    Hint->setWordWrap(true);
    ReverseChk = PdPlace(new QCheckBox(QStringLiteral("Re&verse page order (... 3, 2, 1)"), this), 14, 172, 120, 12);
    auto* PrintLbl = PdPlace(new QLabel(QStringLiteral("Pr&int:"), this), 14, 188, 26, 12);
    OddEvenCmb = PdPlace(new QComboBox(this), 40, 186, 100, 14);
    PrintLbl->setBuddy(OddEvenCmb);
    OddEvenCmb->addItems({QStringLiteral("All pages in range"), QStringLiteral("Odd pages only"),
                          QStringLiteral("Even pages only")});
    AllPagesRad->setChecked(true);

    PdPlace(new QGroupBox(this), 8, 210, 144, 55);
    TwoSidedChk = PdPlace(new QCheckBox(QStringLiteral("T&wo-sided printing"), this), 14, 219, 86, 12);
    // In the stored flags 1 is collate, 2 two-sided and 4 cut lines; OkBtnClick writes the same
    // bits.
    TwoSidedChk->setChecked((Options.Print.Flags & 2) != 0);
    OptionsBtn = PdPlace(new QPushButton(QStringLiteral("Op&tions..."), this), 103, 219, 40, 12);
    BookletChk = PdPlace(new QCheckBox(QStringLiteral("Print &booklets:"), this), 14, 237, 60, 12);
    BookletSizeCmb = PdPlace(new QComboBox(this), 75, 237, 31, 14);
    // Rows 0 to 15 are 4 to 64 pages and row 16 is "Max", stored as 0x7FFFFFFF.
    for (int N = 1; N <= 16; ++N) BookletSizeCmb->addItem(QString::number(4 * N));
    BookletSizeCmb->addItem(QStringLiteral("Max"));
    // The reverse of the sum in OkBtnClick: a stored 16 gives (16 - 4) / 4 = row 3. Other values
    // are clamped to the numbered rows, so 0 lands on row 0.
    BookletSizeCmb->setCurrentIndex(Options.Print.BookletSize == 0x7FFFFFFF
                                        ? 16
                                        : std::clamp((Options.Print.BookletSize - 4) / 4, 0, 15));
    // Booklets start unticked whatever the last job used, so their size and cut lines start
    // disabled; BookletChkClick enables them.
    BookletSizeCmb->setEnabled(false);
    auto* BookletLbl = PdPlace(new QLabel(QStringLiteral("pages per boo&klet"), this), 110, 235, 35, 18);
    BookletLbl->setWordWrap(true);
    BookletLbl->setBuddy(BookletSizeCmb);
    CutLinesChk = PdPlace(new QCheckBox(QStringLiteral("Print c&ut lines"), this), 26, 250, 80, 12);
    CutLinesChk->setChecked((Options.Print.Flags & 4) != 0);
    CutLinesChk->setEnabled(false);

    PdPlace(new QGroupBox(QStringLiteral("Copies"), this), 160, 88, 140, 57);
    auto* CopiesLbl = PdPlace(new QLabel(QStringLiteral("Number of &copies:"), this), 168, 101, 68, 8);
    CopiesEdt = PdPlace(new QLineEdit(QStringLiteral("1"), this), 260, 99, 32, 12);
    CopiesLbl->setBuddy(CopiesEdt);
    CollateChk = PdPlace(new QCheckBox(QStringLiteral("C&ollate"), this), 244, 121, 52, 12);
    // With a single page the order of copies makes no difference.
    CollateChk->setEnabled(Printable > 1);
    CollateChk->setChecked((Options.Print.Flags & 1) != 0);

    PdPlace(new QGroupBox(QStringLiteral("Zoom"), this), 160, 149, 140, 57);
    SheetLbl = PdPlace(new QLabel(this), 168, 162, 70, 8);
    PagesPerSheetCmb = PdPlace(new QComboBox(this), 240, 160, 50, 14);
    SheetLbl->setBuddy(PagesPerSheetCmb);
    // Reads TwoSidedChk, which therefore has to exist by now.
    UpdateSheetLabel();
    FillPagesPerSheetList(false);
    PagesPerSheetCmb->setCurrentIndex(0);
    auto* PaperLbl = PdPlace(new QLabel(QStringLiteral("Actual paper si&ze:"), this), 168, 176, 68, 8);
    PaperCmb = PdPlace(new QComboBox(this), 168, 186, 124, 14);
    PaperLbl->setBuddy(PaperCmb);
    PaperCmb->addItem(QStringLiteral("Same as document page size"));
    // The first row means the document's own size, so paper number Row stands one row lower in the
    // list.
    for (int Row = 0; Row < CustomPaperSize; ++Row)
        PaperCmb->addItem(QString::fromStdString(PaperSizeDisplayName(Row, false)));

    OkBtn = PdPlace(new QPushButton(QStringLiteral("OK"), this), 208, 250, 44, 14);
    OkBtn->setDefault(true);
    CancelBtn = PdPlace(new QPushButton(QStringLiteral("Cancel"), this), 256, 250, 44, 14);
    CancelBtn->setProperty("CancelRole", true);   // Escape

    // The printers, the last accepted one (else the default) chosen.
    int Chosen = -1;
    for (const TPrinterInfo& P : PrintDevice().Printers()) {
        PrinterCmb->addItem(QString::fromStdString(P.Name));
        // The kept printer wins wherever it stands in the list; the default is taken only while
        // nothing has been chosen, so it cannot displace the kept one.
        if (P.Name == FSettings.Printer || (Chosen < 0 && P.IsDefault)) Chosen = PrinterCmb->count() - 1;
    }
    // Without printers a file is the one way left to print.
    if (PrinterCmb->count() == 0) PrintToFileChk->setChecked(true);
    PrinterCmb->setCurrentIndex(std::max(Chosen, 0));
    ShowPrinterDetails();

    // Connected after the list was filled, so filling it does not refresh the rows for each
    // printer added.
    connect(PrinterCmb, &QComboBox::currentIndexChanged, this, [this] { ShowPrinterDetails(); });
    connect(PropertiesBtn, &QPushButton::clicked, this, [this] { PropertiesBtnClick(); });
    connect(PagesRad, &QRadioButton::clicked, this, [this] {
        // Clicking the button moves the focus to the edit box; with FReady off, eventFilter leaves
        // that focus change alone.
        FReady = false;
        PagesEdt->setFocus();
        FReady = true;
    });
    connect(OptionsBtn, &QPushButton::clicked, this, [this] { OptionsBtnClick(); });
    // The clicked signal comes from the user and not from setChecked, so the ticks set in code
    // don't run these handlers. That is why BookletChkClick updates the label itself.
    connect(BookletChk, &QCheckBox::clicked, this, [this] {
        if (FReady) BookletChkClick();
    });
    connect(TwoSidedChk, &QCheckBox::clicked, this, [this] {
        if (FReady) UpdateSheetLabel();
    });
    // Activated is sent for the user's choice, not when code refills the list or sets its row.
    connect(PagesPerSheetCmb, &QComboBox::activated, this, [this] {
        if (FReady) SyncCollateWithPagesPerSheet();
    });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    FTimer = new QTimer(this);
    // Ten times a second the timer brings the collate box into line with the chosen pages per
    // sheet.
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, [this] { PrintDialogTimerTick(); });
    FTimer->start();
    // From here on the handlers that test FReady do their work.
    FReady = true;
}

int32_t TPrintDlg::PrintablePages() const { return FDoc.PageCount() - FEnvelopePages; }

void TPrintDlg::ShowPrinterDetails() {
    ShowPrinterStatusRows(PrinterCmb->currentText().toStdString(), StatusLbl, TypeLbl, WhereLbl, CommentLbl);
    PropertiesBtn->setEnabled(PrinterCmb->count() > 0);
}

void TPrintDlg::PropertiesBtnClick() {
    // What the properties set is the dialog's until OK; Cancel forgets it.
    const std::string Printer = PrinterCmb->currentText().toStdString();
    if (Printer.empty()) return;
    // The properties are edited on a copy, so a cancelled dialog leaves FSettings as it was.
    TPrinterSettings Edited = FSettings;
    if (PrinterPropertiesDialog() && PrinterPropertiesDialog()(Printer, Edited, this)) FSettings = Edited;
}

// Each row carries its choice as data, because rows and choices part company in the booklet list:
// its row 2 is choice 4, "8 pages". Callers must set the current row again afterwards, since the
// old one is cleared.
void TPrintDlg::FillPagesPerSheetList(bool BookletsOnly) {
    static const char* Names[] = {"1 page", "2 pages", "4 pages", "6 pages", "8 pages", "16 pages"};
    PagesPerSheetCmb->clear();
    for (int Choice = 0; Choice < PagesPerSheetChoices; ++Choice)
        if (!BookletsOnly || BookletCapableChoice(Choice))
            PagesPerSheetCmb->addItem(QString::fromLatin1(Names[Choice]), Choice);
}

int32_t TPrintDlg::SelectedPagesPerSheetChoice() const {
    // The choice comes from the row's data, not its number; with no row selected it counts as one
    // page.
    return PagesPerSheetCmb->currentIndex() < 0 ? 0 : PagesPerSheetCmb->currentData().toInt();
}

void TPrintDlg::UpdateSheetLabel() {
    SheetLbl->setText(TwoSidedChk->isChecked() ? QStringLiteral("Pages per s&heet side:")
                                               : QStringLiteral("Pages per s&heet:"));
}

void TPrintDlg::BookletChkClick() {
    const bool B = BookletChk->isChecked();
    BookletSizeCmb->setEnabled(B);
    CutLinesChk->setEnabled(B);
    // Must be read before the list is refilled, which loses the current row.
    const int32_t Current = SelectedPagesPerSheetChoice();
    FReady = false;
    FillPagesPerSheetList(B);
    if (B) {
        SavedSheetChoice = Current;
        // Choices that booklets cannot use, 1 page and 6 pages, are not found in the short list;
        // its first row, 2 pages, is taken instead.
        const int Index = PagesPerSheetCmb->findData(Current);
        PagesPerSheetCmb->setCurrentIndex(Index >= 0 ? Index : 0);
        // The state is saved before the tick is forced, so that unticking booklets and
        // ShowPrintDialog can bring it back.
        SavedTwoSided = TwoSidedChk->isChecked();
        TwoSidedChk->setChecked(true);
    } else {
        // The full list is in place again, and the choice made before booklets returns along with
        // the two-sided state.
        PagesPerSheetCmb->setCurrentIndex(std::max(0, PagesPerSheetCmb->findData(SavedSheetChoice)));
        TwoSidedChk->setChecked(SavedTwoSided);
    }
    FReady = true;
    UpdateSheetLabel();
    // A booklet is two-sided by nature, so the box is locked while booklets are on.
    TwoSidedChk->setEnabled(!B);
    SyncCollateWithPagesPerSheet();
    // SyncCollateWithPagesPerSheet has just moved the focus to the pages list; this returns it to
    // the box the user clicked.
    BookletChk->setFocus();
}

// Several pages per sheet force collation on and lock the box; going back to one page restores the
// saved tick.
void TPrintDlg::SyncCollateWithPagesPerSheet() {
    const bool Several = SelectedPagesPerSheetChoice() > 0;
    if (Several) {
        // The tick is the user's own only while the box is enabled. On a change from 2 to 4 pages
        // the box is already locked with the forced tick, and saving it would lose the real one.
        if (CollateChk->isEnabled()) SavedCollate = CollateChk->isChecked();
        CollateChk->setChecked(true);
    } else {
        CollateChk->setChecked(SavedCollate);
    }
    CollateChk->setEnabled(!Several && PrintablePages() > 1);
    PagesPerSheetCmb->setFocus();
}

void TPrintDlg::PrintDialogTimerTick() {
    // While the list hangs open the choice is not final, so the box is left alone.
    if (PagesPerSheetCmb->view() && PagesPerSheetCmb->view()->isVisible()) return;
    const bool Several = SelectedPagesPerSheetChoice() > 0;
    // The same rule as in SyncCollateWithPagesPerSheet, but touching the enabled state alone and
    // not the tick.
    if (!Several && !CollateChk->isEnabled() && PrintablePages() > 1) CollateChk->setEnabled(true);
    if (Several && CollateChk->isEnabled()) CollateChk->setEnabled(false);
}

void TPrintDlg::OptionsBtnClick() {
    const std::string Printer = PrinterCmb->currentText().toStdString();
    TTwoSidedCode Code;
    // The result is ignored on purpose: a printer without an entry leaves Code at "000", and the
    // wizard starts from that.
    FCodes.Find(Printer, Code);
    if (ShowTwoSidedOptionsWizard(Code, PrintTargetName(Printer, std::string()))) FCodes.Set(Printer, Code);
}

// OkBtnClick calls this first. It returns false, which keeps the dialog open, when the printer has
// no code and the user leaves the wizard without giving one.
bool TPrintDlg::ConfirmTwoSidedCode() {
    if (!TwoSidedChk->isChecked()) return true;
    const std::string Printer = PrinterCmb->currentText().toStdString();
    TTwoSidedCode Code;
    if (!FCodes.Find(Printer, Code)) {
        ShowInfoBoxFmt("The Two-Sided Printing options are printer-dependent. These have not been defined for \"%s\" "
                       "yet.\rPlease click on OK to specify adequate settings for your printer.\rQuenvale will "
                       "memorize them once and for all.",
                       PrintTargetName(Printer, std::string()));
        if (!ShowTwoSidedOptionsWizard(Code, PrintTargetName(Printer, std::string()))) return false;
        FCodes.Set(Printer, Code);
    }
    // Set for two-sided jobs only; for the others OkBtnClick fills in the code of the last
    // two-sided job.
    Choices.Code = Code;
    return true;
}

// True means that the user wants to pick a paper: OkBtnClick then stops and opens the paper list.
// The size tested is that of the section holding the first paragraph, and codes 1 and 9 pass
// without a question.
bool TPrintDlg::CheckDocumentPaperSize() {
    TSection* Section = FDoc.PageSectionOfPar(0);
    if (!Section) return false;
    const int16_t Code = PaperSizeCode(Section->PageParams.PageWidth, Section->PageParams.PageHeight);
    if (Code == 1 || Code == 9) return false;
    return ShowOptionalMessageBox(OptionalMessages[8].Text, mkInformation, 8) == mrNo;
}

void TPrintDlg::OkBtnClick() {
    // The checks come first, and each failure returns with the dialog still open. The options and
    // kept settings are written after the last of them, so a refused OK changes neither.
    if (!ConfirmTwoSidedCode()) return;
    std::vector<TPagePair> Pairs;
    const TPrintRange Range = PagesRad->isChecked()         ? prPageRanges
                              : CurrentPageRad->isChecked() ? prCurrentPage
                              : SelectionRad->isChecked()   ? prSelection
                                                            : prAllPages;
    // This parse is a test: Pairs is dropped, and the job receives the range and its text through
    // Choices. That is why 0 can stand in for the current page.
    if (!ParsePageRanges(Range, PagesEdt->text().toStdString(), FDoc.PageCount(), FEnvelopePages, 0, Pairs)) {
        ShowWarningBox("Page range is invalid.");
        PagesEdt->setFocus();
        return;
    }
    // Asked only for two-sided jobs on the document's own paper size; once another paper is picked
    // the question does not come again.
    if (TwoSidedChk->isChecked() && PaperCmb->currentIndex() == 0 && CheckDocumentPaperSize()) {
        PaperCmb->setFocus();
        PaperCmb->showPopup();
        return;
    }
    std::string PdfFile;
    if (PrintToFileChk->isChecked()) {
        PdfFile = ChoosePdfFile() ? ChoosePdfFile()() : std::string();
        // A cancelled file choice returns to the dialog instead of printing to the printer.
        if (PdfFile.empty()) return;
    }
    Choices.Printer = PrinterCmb->currentText().toStdString();
    Choices.PdfFile = PdfFile;
    Choices.Range = Range;
    Choices.PagesText = PagesEdt->text().toStdString();
    Choices.OddEven = uint8_t(std::max(0, OddEvenCmb->currentIndex()));
    Choices.Reverse = ReverseChk->isChecked();
    Choices.TwoSided = TwoSidedChk->isChecked();
    Choices.Booklets = BookletChk->isChecked();
    // Row 3 gives 16 pages and row 16 the "Max" value.
    Choices.BookletSize = BookletSizeCmb->currentIndex() >= 16 ? 0x7FFFFFFF : 4 * (BookletSizeCmb->currentIndex() + 1);
    Choices.CutLines = CutLinesChk->isChecked();
    // The first 7 characters, when they are a number; never fewer than 1 nor more than 9999 copies.
    bool IsNumber = false;
    const int Copies = CopiesEdt->text().left(7).toInt(&IsNumber);
    Choices.Copies = IsNumber ? std::clamp(Copies, 1, 9999) : 1;
    Choices.Collate = CollateChk->isChecked();
    Choices.PagesPerSheetChoice = SelectedPagesPerSheetChoice();
    Choices.PaperChoice = std::max(0, PaperCmb->currentIndex());
    // Without two-sided printing the job keeps the code of the last two-sided job.
    if (Choices.TwoSided) LastTwoSidedCode = Choices.Code;
    else Choices.Code = LastTwoSidedCode;

    // The three low bits are rebuilt and the rest kept: stored flags of 9 with two-sided as the
    // only tick become 10.
    uint8_t Flags = uint8_t(Options.Print.Flags & ~7);
    if (Choices.Collate) Flags |= 1;
    if (Choices.TwoSided) Flags |= 2;
    if (Choices.CutLines) Flags |= 4;
    Options.Print.Flags = Flags;
    // Here the codes gathered by the wizard reach the options, including those set for printers
    // other than the chosen one.
    Options.Print.PrnDuplexInfoEx = FCodes.ToSetting();
    Options.Print.BookletSize = Choices.BookletSize;
    // The properties belong to the printer they were set for; another printer
    // prints with its own. They are kept for the next dialog.
    Choices.Settings = FSettings.Printer == Choices.Printer ? FSettings : TPrinterSettings{};
    // Fresh settings have no printer name yet. With it, the next dialog selects this printer again
    // and applies the settings to it.
    Choices.Settings.Printer = Choices.Printer;
    KeptPrinterSettings() = Choices.Settings;
    SetModalResult(mrOk);
}

bool TPrintDlg::eventFilter(QObject* Watched, QEvent* Event) {
    // Moving into the page box, by mouse or by Tab, selects the "Pages" range. Nothing happens
    // before the constructor is done or while the PagesRad handler sets the focus.
    if (Watched == PagesEdt && Event->type() == QEvent::FocusIn && FReady && !PagesRad->isChecked()) {
        FReady = false;
        PagesRad->setChecked(true);
        FReady = true;
    }
    // The event is passed on, so the box still gets its focus as usual.
    return TFormEx::eventFilter(Watched, Event);
}

bool ShowPrintDialog(TDoc& Doc, int32_t EnvelopePages, TPrintChoices& Choices) {
    TPrintDlg Dialog(Doc, EnvelopePages);
    // On Cancel the caller's Choices stay untouched.
    if (Dialog.ShowModal() != mrOk) return false;
    Choices = Dialog.Choices;
    // Booklets and several pages per sheet forced two-sided printing and
    // collation on for this job only: the stored flags keep what they were.
    if (Choices.Booklets) Options.Print.Flags = uint8_t((Options.Print.Flags & ~2) | (SavedTwoSided ? 2 : 0));
    // OkBtnClick has stored the forced tick by now, so this must come after it. With collation
    // unticked before 4 pages per sheet were chosen, the job collates but bit 1 is cleared again
    // in the options.
    if (Choices.PagesPerSheetChoice > 0) Options.Print.Flags = uint8_t((Options.Print.Flags & ~1) | (SavedCollate ? 1 : 0));
    return true;
}

void InstallPrintDialog() {
    InstallPrinting();
    PrintHooks().ShowPrintDialog = [](TDoc& Doc, int32_t EnvelopePages, TPrintChoices& Choices) {
        return ShowPrintDialog(Doc, EnvelopePages, Choices);
    };
    // No second job can start while one runs; afterwards every document window is
    // laid out again at its own zoom.
    PrintHooks().ShowTwoSidedPrompt = ShowTwoSidedPrintPrompt;
    // While pages are produced the document windows stand at the printer's zoom:
    // they show a picture of themselves taken before, and the main window takes
    // no input. The status bar stays live for the job's progress.
    PrintHooks().SetPrintingState = [](bool Printing) {
        // Both outlive the call: the one that starts printing fills them and the one that ends it
        // uses them. As QPointers they turn null if their widget is destroyed in between.
        static QPointer<QLabel> Snapshot;
        static QPointer<QWidget> HadTheKeys;
        QMainWindow* Window = MainForm() ? MainForm()->Widget() : nullptr;
        if (!Window) return;
        if (Printing) {
            // Has to be read before the window is disabled, which takes the focus away.
            HadTheKeys = QApplication::focusWidget();
            QWidget* Documents = Window->findChild<QMdiArea*>();
            // Without a document area the whole window is pictured.
            if (!Documents) Documents = Window;
            if (Documents->isVisible()) {
                auto* Picture = new QLabel(Documents);
                // The label is still hidden when the picture is taken, so it does not appear in
                // it.
                Picture->setPixmap(Documents->grab());
                Picture->setGeometry(Documents->rect());
                Picture->show();
                Picture->raise();
                Snapshot = Picture;
            }
            Window->setEnabled(false);
        } else {
            // Deleting null does nothing, which covers the case where no picture was made because
            // the area was hidden.
            delete Snapshot.data();
            // Enabled before the focus is handed back, as a disabled widget cannot take it.
            Window->setEnabled(true);
            // Disabled, the frame lost its keys; left without any, it would give
            // them to its first document window when it is activated again, and
            // that document would become the active one.
            if (HadTheKeys && HadTheKeys->window() == Window) HadTheKeys->setFocus(Qt::OtherFocusReason);
            HadTheKeys = nullptr;
            MainForm()->RelayoutAllPending = true;
        }
    };
}

} // namespace qv
