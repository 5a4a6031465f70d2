#pragma once
// The print job: a document carried from the Print command (or the command line)
// through the print dialog, the layout of its pages on sheets, the paper of the
// printer and the printing passes, and back to how it was. Copies, collation,
// page order, pages per sheet and two-sided order are made here, never by the
// printer. One job runs at a time.
#include "document/Forward.h"
#include "platform/Printing.h"
#include "platform/Types.h"
#include "printing/Imposition.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// What the print dialog (or the command line) chose.
struct TPrintChoices {
    std::string Printer;         // the printer's name
    std::string PdfFile;         // "Print to file": the PDF written instead of printing
    TPrintRange Range = prAllPages;
    std::string PagesText;       // for prPageRanges
    uint8_t OddEven = oeAllPages;
    bool Reverse = false;
    int32_t Copies = 1;
    bool Collate = false;
    bool TwoSided = false;
    bool Booklets = false;
    int32_t BookletSize = 0x7FFFFFFF;
    bool CutLines = false;
    int32_t PagesPerSheetChoice = 0;   // 0-5: 1, 2, 4, 6, 8, 16 pages
    int32_t PaperChoice = 0;           // 0 same as document, else 1 + paper table row
    TTwoSidedCode Code;                // of the printer
    // Set under "Properties..." for this printer (kept from the last accepted
    // dialog unless changed there).
    TPrinterSettings Settings;
};

// What a job did.
struct TPrintJobResult {
    bool Printed = false;        // ran to its end
    bool Cancelled = false;      // a question or prompt was answered Cancel
    std::string Error;           // the message shown; empty when none
    int32_t ListedPages = 0;     // the page list's length
    int32_t PrinterPages = 0;    // sheet sides sent to the printer, over all documents
    int32_t PrinterDocuments = 0;
};

// The dialog and the window side of a job; window code installs them at start-up.
struct TPrintHooks {
    // The print dialog: fills the choices, false on Cancel.
    std::function<bool(TDoc& Doc, int32_t EnvelopePages, TPrintChoices& Choices)> ShowPrintDialog;
    // The two-sided prompt before each pass (pass 0 or 1, the sheets to put in); false on Cancel.
    std::function<bool(const std::string& Printer, int32_t Count, int32_t Pass, const TTwoSidedCode& Code)>
        ShowTwoSidedPrompt;
    // While pages are produced: the main window disabled and painted from a snapshot.
    std::function<void(bool Printing)> SetPrintingState;
};
TPrintHooks& PrintHooks();

// True while pages are being produced; document windows then paint the snapshot.
bool PrintingActive();

// The printing state of a document while a job produces its pages: the window
// painted from its snapshot, the view kept from being fitted, the default
// palette. Leave (or the destructor) puts back the zoom, the palette and the window.
class TPrintingState {
public:
    explicit TPrintingState(TDoc& Doc);
    ~TPrintingState() { Leave(); }
    TPrintingState(const TPrintingState&) = delete;
    TPrintingState& operator=(const TPrintingState&) = delete;
    void Leave();

private:
    TDoc& FDoc;
    int32_t FZoom, FEffectiveZoom;
    bool FActive = true;
};

// What the two-sided wizard and prompts call the job's target: the PDF file
// (its name, without folder), else the printer, else "no printer".
std::string PrintTargetName(const std::string& Printer, const std::string& PdfFile);

// The body of the "Print document" command and of printing at start-up.
void PrintDocument(TDoc& Doc);

// The job itself after the dialog: the page list, the sheets and the passes, on
// the installed print device. Reports its failures itself (message boxes).
TPrintJobResult RunPrintJob(TDoc& Doc, const TPrintChoices& Choices, int32_t EnvelopePages);

// The printer and its properties of the last accepted print dialog, while the
// program runs: the next dialog starts from them. They are not stored.
TPrinterSettings& KeptPrinterSettings();

// Puts the choices of the command line's "pt" switch or of a dialog that
// confirms itself ("npd") together: the stored options, all pages, one page per
// sheet.
TPrintChoices DefaultPrintChoices(const std::string& Printer, bool TwoSidedAllowed);

// The name of a printer paper of that size (thousandths of a millimetre, either
// way round, within 1 mm); else the name of a custom size. Custom sizes are page
// sizes of the job alone: nothing is added to the system's printer set-up.
std::string FindOrAddPrinterForm(const std::vector<TPrinterPaperSize>& Papers, int32_t Width, int32_t Height);
// Nothing was added to the system, so nothing is deleted.
void DeleteAddedPrinterForms();

// The default printer's minimum margins (twips) for a page size, asked once per
// size and orientation while the default printer stays the same; empty without a
// default printer.
TRect GetPrinterMinMargins(int32_t Width, int32_t Height, bool Landscape);

// Installs the Print command's body; start-up calls it.
void InstallPrinting();

} // namespace qv
