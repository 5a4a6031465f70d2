#pragma once
// The Print dialog: the printer with its details and properties, printing to a
// PDF file, the page range in the program's own syntax, odd or even pages,
// reverse order, two-sided printing with the printer's two-sided options,
// booklets with their size and cut lines, copies and collation, pages per sheet
// and the paper actually loaded.
#include "foundation/BaseForm.h"
#include "printing/DocPrint.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace qv {

class TPrintDlg : public TFormEx {
    Q_OBJECT
public:
    TPrintDlg(TDoc& Doc, int32_t EnvelopePages, QWidget* Owner = nullptr);

    QComboBox* PrinterCmb;
    QPushButton* PropertiesBtn;
    QLabel* StatusLbl;
    QLabel* TypeLbl;
    QLabel* WhereLbl;
    QLabel* CommentLbl;
    QCheckBox* PrintToFileChk;
    QRadioButton* AllPagesRad;
    QRadioButton* CurrentPageRad;
    QRadioButton* SelectionRad;
    QRadioButton* PagesRad;
    QLineEdit* PagesEdt;
    QCheckBox* ReverseChk;
    QComboBox* OddEvenCmb;
    QCheckBox* TwoSidedChk;
    QPushButton* OptionsBtn;
    QCheckBox* BookletChk;
    QComboBox* BookletSizeCmb;
    QCheckBox* CutLinesChk;
    QLineEdit* CopiesEdt;
    QCheckBox* CollateChk;
    QLabel* SheetLbl;
    QComboBox* PagesPerSheetCmb;
    QComboBox* PaperCmb;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // The choices taken over at OK.
    TPrintChoices Choices;

    void BookletChkClick();
    void SyncCollateWithPagesPerSheet();
    void UpdateSheetLabel();
    void PrintDialogTimerTick();
    void OkBtnClick();
    bool ConfirmTwoSidedCode();
    bool CheckDocumentPaperSize();
    void OptionsBtnClick();
    void PropertiesBtnClick();
    // The file a "Print to file" job writes; empty when none was chosen.
    static std::function<std::string()>& ChoosePdfFile();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TDoc& FDoc;
    int32_t FEnvelopePages;
    TTwoSidedCodeList FCodes;
    TPrinterSettings FSettings;   // the properties of the printer they name
    QTimer* FTimer = nullptr;
    bool FReady = false;
    void FillPagesPerSheetList(bool BookletsOnly);
    void ShowPrinterDetails();
    int32_t PrintablePages() const;
    int32_t SelectedPagesPerSheetChoice() const;
};

// Runs a printer's properties (its page set-up) on Settings, which start from
// the printer's own when they name another printer; true on OK, with Settings
// then naming Printer.
std::function<bool(const std::string& Printer, TPrinterSettings& Settings, QWidget* Owner)>& PrinterPropertiesDialog();

// Fills a printer's status, type, location and comment rows; empty for a
// printer the system does not list.
void ShowPrinterStatusRows(const std::string& Printer, QLabel* Status, QLabel* Type, QLabel* Where, QLabel* Comment);

// Runs the dialog; true on OK with the choices filled in.
bool ShowPrintDialog(TDoc& Doc, int32_t EnvelopePages, TPrintChoices& Choices);

// The two-sided options of a printer (the wizard); true on OK with the code edited.
bool ShowTwoSidedOptionsWizard(TTwoSidedCode& Code, const std::string& Printer);

// Connects the dialog and the window side of printing; start-up calls it.
void InstallPrintDialog();

} // namespace qv
