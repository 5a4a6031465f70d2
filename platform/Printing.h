#pragma once
// Printers and print jobs. The program prints through a print device: the
// system's printers (over Qt's print support and CUPS) by default, and a
// recording fake in tests. A job goes to a printer or into a PDF file; its pages
// are painted through an ordinary device context whose target is the printer
// page, so text stays text. Copies and collation are never left to the printer.
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TDeviceContext;

struct TPrinterInfo {
    std::string Name;
    std::string Status;     // "Ready", "Printing", "Stopped"
    std::string Type;       // make and model
    std::string Location;
    std::string Comment;    // the description
    bool IsDefault = false;
};

// A paper a printer offers: tenths of a millimetre, portrait.
struct TPrinterPaperSize {
    int32_t Width = 0, Length = 0;
    std::string Name;
};

// The paper of the pages that follow.
struct TPrintPageSetup {
    int32_t Width = 0, Length = 0;   // tenths of a millimetre, portrait
    std::string PaperName;           // a printer paper's name; empty: a custom size
    bool Landscape = false;
    int32_t DuplexMode = 0;          // 0 leave alone, 1 one-sided, 2 long edge, 3 short edge
    bool operator==(const TPrintPageSetup&) const = default;
};

// What a printer's properties dialog set: kept from one accepted print dialog to
// the next while the program runs, and given to the jobs on that printer. A job
// still sets the paper, orientation and two-sided mode of each page itself; what
// it leaves alone (the print system's options, such as several pages on a sheet)
// comes from here. The margins chosen there narrow the printable area of every
// sheet: a page reaching into them is shrunk as for the printer's own margins.
struct TPrinterSettings {
    std::string Printer;            // whose settings they are; empty: none
    TPrintPageSetup Paper;          // the paper chosen there; Width 0: none
    std::vector<std::pair<std::string, std::string>> JobOptions;   // name and value
    TRect Margins{};                // twips from each edge of the sheet; 0: none
    bool Empty() const {
        return Paper.Width <= 0 && JobOptions.empty() && Margins == TRect{};
    }
    bool operator==(const TPrinterSettings&) const = default;
};

// One print job of one or more printer documents (a two-sided job prints a pass
// a document). Every step reports failure; the job is over after Finish or when
// the object goes.
class TPrintTarget {
public:
    virtual ~TPrintTarget() = default;
    // For the next page begun (and, before the first page, for the job).
    virtual bool SetPage(const TPrintPageSetup& Setup) = 0;
    virtual int32_t DpiX() const = 0;
    virtual int32_t DpiY() const = 0;
    // The paper of the current setup in device pixels, in its orientation, and the
    // top-left corner of the printable area on it (pixels).
    virtual TSize PhysicalSize() const = 0;
    virtual TPoint PrintableOffset() const = 0;
    // The printer's minimum margins for the current setup, twips.
    virtual TRect MinimumMargins() const = 0;
    virtual bool BeginDocument(const std::string& DocumentName) = 0;
    virtual bool BeginPage() = 0;
    // Where the page is painted: device pixels, origin at the paper's corner.
    virtual TDeviceContext& DC() = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDocument() = 0;
    // Ends the job. On a printer every document went out as a job of its own at
    // EndDocument; a PDF file holds every document of the job one after the
    // other, and is complete only now.
    virtual bool Finish() { return true; }
    // Told where each document page goes (a recording device keeps it).
    virtual void PagePlaced(int32_t PageIndex, TPoint Origin, bool Rotated) {
        (void)PageIndex;
        (void)Origin;
        (void)Rotated;
    }
    // Draws a dotted cut line: one device pixel every 3 along it.
    virtual void DrawDottedLine(TPoint From, TPoint To);
};

class TPrintDevice {
public:
    virtual ~TPrintDevice() = default;
    virtual std::vector<TPrinterInfo> Printers() = 0;
    virtual std::string DefaultPrinter() = 0;   // empty: none
    virtual std::vector<TPrinterPaperSize> PaperSizes(const std::string& Printer) = 0;
    virtual bool HasDuplex(const std::string& Printer) = 0;
    // The minimum margins (twips) of a printer for a paper.
    virtual TRect MinimumMargins(const std::string& Printer, const TPrintPageSetup& Setup) = 0;
    // A job on a printer, or into a PDF file when PdfFile is given; null when the
    // printer does not exist. Settings of that printer apply to the job.
    virtual std::unique_ptr<TPrintTarget> OpenJob(const std::string& Printer, const std::string& PdfFile,
                                                  const TPrinterSettings& Settings) = 0;
};

// The device the program prints through: the system's unless one was installed.
TPrintDevice& PrintDevice();
// Installs a device (tests); null puts the system's back.
void SetPrintDevice(TPrintDevice* Device);

// A device that prints nothing and records what a job does, one line a step:
// "settings [paper W x L portrait|landscape] [margins L,T,R,B] [NAME=VALUE ...]"
// when the job was given settings, "start NAME", "paper W x L portrait|landscape duplex D",
// "page", "place N at X,Y [rotated]", "cut X1,Y1-X2,Y2", "endpage", "end".
// Printers are given by the test.
class TRecordingPrintDevice : public TPrintDevice {
public:
    struct TPrinter {
        TPrinterInfo Info;
        std::vector<TPrinterPaperSize> Papers;
        bool Duplex = false;
        TRect MinMargins{};     // twips
        int32_t Dpi = 600;
    };
    std::vector<TPrinter> PrinterList;
    std::vector<std::string> Log;
    int32_t MinMarginQueries = 0;
    bool FailBeginDocument = false;
    // A printer that takes only its own papers: any other size comes out on the
    // smallest of them that holds it (what PhysicalSize then reports).
    bool OwnPapersOnly = false;
    int32_t FailAtPage = -1;    // BeginPage fails for this page of the job (0-based)

    std::vector<TPrinterInfo> Printers() override;
    std::string DefaultPrinter() override;
    std::vector<TPrinterPaperSize> PaperSizes(const std::string& Printer) override;
    bool HasDuplex(const std::string& Printer) override;
    TRect MinimumMargins(const std::string& Printer, const TPrintPageSetup& Setup) override;
    std::unique_ptr<TPrintTarget> OpenJob(const std::string& Printer, const std::string& PdfFile,
                                          const TPrinterSettings& Settings) override;
    const TPrinter* Find(const std::string& Name) const;
};

} // namespace qv
