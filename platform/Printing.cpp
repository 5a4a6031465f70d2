/*
 * Implements printing twice behind the same interfaces: one device opens jobs on real printers or
 * in a PDF file through Qt, the other writes the steps of a job to a text log. PrintDevice() gives
 * the device in use, and its OpenJob gives a target. A job then runs through SetPage,
 * BeginDocument, BeginPage, drawing on DC(), EndPage and EndDocument, with Finish at the very end.
 * Paper sizes are tenths of a millimetre and margins are twips; both are converted where they meet
 * Qt.
 */
#include "platform/Printing.h"

#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "platform/HeapUsage.h"
#include "platform/PrintingQt.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv {

// Draws along one axis only: equal Y values give a horizontal line, everything else a vertical one
// at From.X. Dots sit where the coordinate itself divides by 3, not at steps from the start, so
// lines that overlap share their dots: X from 4 to 10 gives dots at 6 and 9. Both ends count, in
// either order.
void TPrintTarget::DrawDottedLine(TPoint From, TPoint To) {
    const TBrush Black = SolidBrush(TColor(0));
    if (From.Y == To.Y) {
        for (int32_t X = std::min(From.X, To.X); X <= std::max(From.X, To.X); ++X)
            if (X % 3 == 0) DC().FillRect(TRect{X, From.Y, X + 1, From.Y + 1}, Black);
    } else {
        for (int32_t Y = std::min(From.Y, To.Y); Y <= std::max(From.Y, To.Y); ++Y)
            if (Y % 3 == 0) DC().FillRect(TRect{From.X, Y, From.X + 1, Y + 1}, Black);
    }
}

namespace {

// A point has 20 twips; 14.17 points are 283.4 and round to 283.
int32_t PrnPointsToTwips(double Points) { return int32_t(std::lround(Points * 20)); }

// Each side the larger of the two: what a printer cannot reach and what the user
// keeps free both stay unprinted.
TRect WiderMargins(const TRect& A, const TRect& B) {
    return TRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::max(A.Right, B.Right),
                 std::max(A.Bottom, B.Bottom)};
}

QPageSize PrnPageSize(const TPrintPageSetup& Setup) {
    const QSizeF Mm(Setup.Width / 10.0, Setup.Length / 10.0);
    // A printer's own paper keeps its name (and so its tray); anything else is an exact custom size.
    if (!Setup.PaperName.empty()) {
        // The name only tells that a standard paper is wanted; the paper itself is found by its
        // size. The fuzzy match forgives small differences such as those from rounding to tenths
        // of a millimetre, and Custom means that no standard size was near enough.
        QPageSize Fuzzy(Mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
        if (Fuzzy.id() != QPageSize::Custom) return Fuzzy;
    }
    return QPageSize(Mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// Width and Length describe the upright sheet, and the orientation turns it: 2100 x 2970 in
// landscape gives a page 297 mm wide. The margins are zero, so applying this layout to a printer
// also replaces margins set there before.
QPageLayout PrnPageLayout(const TPrintPageSetup& Setup) {
    QPageLayout Layout(PrnPageSize(Setup), Setup.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    Layout.setMode(QPageLayout::FullPageMode);
    return Layout;
}

// The print system's job options of a printer (CUPS keeps them in its print
// engine under this key, as name and value one after the other).
constexpr QPrintEngine::PrintEnginePropertyKey PrnJobOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

} // namespace

// The counterpart of ApplyPrinterSettings, with the same units and the same flat list of job
// options, so that a choice read from one QPrinter can be applied to another.
TPrinterSettings ReadPrinterSettings(QPrinter& Printer) {
    TPrinterSettings Settings;
    Settings.Printer = Printer.printerName().toStdString();
    const QPageLayout Layout = Printer.pageLayout();
    const QSizeF Mm = Layout.pageSize().size(QPageSize::Millimeter);
    // Millimetres become tenths, rounded: 215.9 mm is stored as 2159.
    Settings.Paper.Width = int32_t(std::lround(Mm.width() * 10));
    Settings.Paper.Length = int32_t(std::lround(Mm.height() * 10));
    Settings.Paper.Landscape = Layout.orientation() == QPageLayout::Landscape;
    // A custom size leaves PaperName empty, which makes PrnPageSize take the exact size on the way
    // back.
    if (Layout.pageSize().id() != QPageSize::Custom) Settings.Paper.PaperName = Layout.pageSize().name().toStdString();
    const QMarginsF M = Layout.margins(QPageLayout::Point);
    Settings.Margins = TRect{PrnPointsToTwips(M.left()), PrnPointsToTwips(M.top()), PrnPointsToTwips(M.right()),
                             PrnPointsToTwips(M.bottom())};
    // The options key belongs to the native print engine, so a printer that writes PDF is not
    // asked for it.
    if (Printer.outputFormat() == QPrinter::NativeFormat) {
        const QStringList Options = Printer.printEngine()->property(PrnJobOptionsKey).toStringList();
        // Names and values alternate; the test of I + 1 drops a last name that has no value, and
        // an empty list runs no step.
        for (qsizetype I = 0; I + 1 < Options.size(); I += 2)
            Settings.JobOptions.emplace_back(Options[I].toStdString(), Options[I + 1].toStdString());
    }
    return Settings;
}

void ApplyPrinterSettings(QPrinter& Printer, const TPrinterSettings& Settings) {
    QPageLayout Layout = Printer.pageLayout();
    // The printer keeps its current paper unless both lengths are given. This has to come before
    // the margins, because it replaces the whole layout.
    if (Settings.Paper.Width > 0 && Settings.Paper.Length > 0) Layout = PrnPageLayout(Settings.Paper);
    // Margins are taken as they were chosen (full-page mode checks them against the
    // paper only), so a dialog opened again shows them unchanged.
    Layout.setMode(QPageLayout::FullPageMode);
    // setMargins reads its numbers in the layout's units, so points must be set first; 567 twips
    // then become 28.35 points.
    Layout.setUnits(QPageLayout::Point);
    Layout.setMargins(QMarginsF(Settings.Margins.Left / 20.0, Settings.Margins.Top / 20.0,
                                Settings.Margins.Right / 20.0, Settings.Margins.Bottom / 20.0));
    // Full-page mode was needed for the margins only; the layout returns to the mode the printer
    // is in before it is handed over.
    Layout.setMode(Printer.fullPage() ? QPageLayout::FullPageMode : QPageLayout::StandardMode);
    Printer.setPageLayout(Layout);
    // An empty list leaves the engine's options untouched instead of clearing them.
    if (Printer.outputFormat() == QPrinter::NativeFormat && !Settings.JobOptions.empty()) {
        QStringList Options;
        for (const auto& [Name, Value] : Settings.JobOptions)
            Options << QString::fromStdString(Name) << QString::fromStdString(Value);
        Printer.printEngine()->setProperty(PrnJobOptionsKey, Options);
    }
}

namespace {

// One job on a QPrinter. The painter starts with the first page and stays active from page to
// page; in a PDF it also stays active from document to document, while on a printer each document
// ends it and the next one gets a new QPrinter. FDc draws through the painter only between
// SetPainterTarget with the painter and SetPainterTarget with null, so it is detached before each
// end of the painter.
class TQtPrintTarget : public TPrintTarget {
public:
    TQtPrintTarget(const std::string& PrinterName, const std::string& PdfFile, const TPrinterSettings& Settings)
        : FPrinterName(PrinterName), FPdfFile(PdfFile), FSettings(Settings) {
        // NewPrinter reads the names and settings, which the initialiser list has filled by now.
        FPrinter = NewPrinter();
    }
    ~TQtPrintTarget() override {
        // Also covers a job dropped without Finish: the context lets go of the painter first, then
        // the painter ends while the printer still exists.
        SetPainterTarget(FDc, nullptr);
        if (FPainter.isActive()) FPainter.end();
    }

    bool SetPage(const TPrintPageSetup& Setup) override {
        // The setup is kept, even when Qt refuses it, because NewPrinter applies it again to the
        // printer of each later document.
        FSetup = Setup;
        FHasSetup = true;
        return ApplySetup(*FPrinter);
    }
    int32_t DpiX() const override { return FPrinter->resolution(); }
    int32_t DpiY() const override { return FPrinter->resolution(); }
    TSize PhysicalSize() const override {
        const QRect R = FPrinter->pageLayout().fullRectPixels(FPrinter->resolution());
        return TSize{R.width(), R.height()};
    }
    // NewPrinter prints in full-page mode, whose origin is the corner of the sheet. The strip that
    // cannot be printed is reported by MinimumMargins instead.
    TPoint PrintableOffset() const override { return TPoint{0, 0}; }
    // With 240 twips needed by the printer and 567 chosen by the user, a side gives 567.
    TRect MinimumMargins() const override {
        const QMarginsF M = FPrinter->pageLayout().minimumMargins();
        return WiderMargins(TRect{PrnPointsToTwips(M.left()), PrnPointsToTwips(M.top()), PrnPointsToTwips(M.right()),
                                  PrnPointsToTwips(M.bottom())},
                            FChosenMargins);
    }
    bool BeginDocument(const std::string& DocumentName) override {
        if (!FPdfFile.empty()) {
            // One file takes every document of the job: it is created once, and a
            // later pass goes on in it instead of starting the file again.
            if (FDocuments++ > 0) return true;
            FPrinter->setDocName(QString::fromStdString(DocumentName));
            // Opening the file for writing shows at once whether the path can be used, and empties
            // a file that was there. The pages are written later, through the painter that
            // BeginPage starts.
            QFile File(QString::fromStdString(FPdfFile));
            if (!File.open(QIODevice::WriteOnly)) return false;
            File.close();
            return true;
        }
        // On a printer every document is a job of its own, sent when it ends.
        if (FDocuments++ > 0) {
            // The painter must let go of the old printer before the assignment destroys it. After
            // a normal EndDocument it is already idle, and the call does nothing more.
            EndPainting();
            FPrinter = NewPrinter();
        }
        FPrinter->setDocName(QString::fromStdString(DocumentName));
        return FPrinter->isValid();
    }
    bool BeginPage() override {
        // Starting the painter already opens the first page, so newPage is for the later ones
        // only: three pages take one begin and two newPage calls.
        if (!FPainter.isActive()) {
            if (!FPainter.begin(FPrinter.get())) return false;
            FDc.SetResolution(FPrinter->resolution(), FPrinter->resolution());
            SetPainterTarget(FDc, &FPainter);
        } else if (!FPrinter->newPage()) {
            return false;
        }
        return FPrinter->printerState() != QPrinter::Error;
    }
    TDeviceContext& DC() override { return FDc; }
    bool EndPage() override {
        // Must come before the next BeginPage, since after newPage all drawing lands on the next
        // sheet.
        FDc.Flush();
        return FPrinter->printerState() != QPrinter::Error;
    }
    bool EndDocument() override {
        // The painter stays active here, so the next document of the job continues in the same
        // file; Finish completes it.
        if (!FPdfFile.empty()) return FPrinter->printerState() != QPrinter::Error;
        return EndPainting();
    }
    // Ends the one painter of a PDF job. On a printer EndDocument has done this already, and the
    // answer is simply true.
    bool Finish() override { return EndPainting(); }

private:
    std::string FPrinterName, FPdfFile;
    TPrinterSettings FSettings;
    // Before the printer and the painter: it outlives them (the painter writes
    // the last page when it ends).
    TLargeBlocksFromHeap FHeapBlocks;
    // Members are destroyed in reverse order, so the printer has to stand before the painter that
    // paints on it.
    std::unique_ptr<QPrinter> FPrinter;
    QPainter FPainter;
    TDeviceContext FDc;
    // The user's margins, kept apart from the printer because ApplySetup overwrites the layout's
    // margins with zero. They stay zero when the settings belong to another printer.
    TRect FChosenMargins{};
    TPrintPageSetup FSetup;
    bool FHasSetup = false;
    // Counts the calls of BeginDocument; above zero a document is not the first of the job.
    int32_t FDocuments = 0;

    // The order matters: the saved settings come first, then the fixed full-page mode and single
    // copy, and last the page setup of the job, whose paper wins over the paper in the settings.
    std::unique_ptr<QPrinter> NewPrinter() {
        auto Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!FPdfFile.empty()) {
            Printer->setOutputFormat(QPrinter::PdfFormat);
            Printer->setOutputFileName(QString::fromStdString(FPdfFile));
            Printer->setResolution(600);
        } else {
            Printer->setPrinterName(QString::fromStdString(FPrinterName));
            // Settings hold for the printer they were chosen on; its margins and job options need
            // not suit a different one.
            if (FSettings.Printer == FPrinterName) {
                ApplyPrinterSettings(*Printer, FSettings);
                FChosenMargins = FSettings.Margins;
            }
        }
        // Position 0 is the paper's edge; the printer's own copies stay at one.
        Printer->setFullPage(true);
        Printer->setCopyCount(1);
        Printer->setCollateCopies(false);
        // A later document starts on the paper the job last set.
        if (FHasSetup) ApplySetup(*Printer);
        return Printer;
    }

    // Takes the printer as a parameter because NewPrinter calls it before the new printer is
    // stored in FPrinter.
    bool ApplySetup(QPrinter& Printer) const {
        const bool Ok = Printer.setPageLayout(PrnPageLayout(FSetup));
        // Any mode other than 1, 2 or 3 leaves the duplex setting the printer already has. The
        // result reports on the page layout alone.
        switch (FSetup.DuplexMode) {
        case 1: Printer.setDuplex(QPrinter::DuplexNone); break;
        case 2: Printer.setDuplex(QPrinter::DuplexLongSide); break;
        case 3: Printer.setDuplex(QPrinter::DuplexShortSide); break;
        default: break;
        }
        return Ok;
    }

    // May be called repeatedly: without an active painter there is nothing to end, which counts as
    // success. The printer's state is read after end(), since ending writes the last page and can
    // itself bring an error.
    bool EndPainting() {
        SetPainterTarget(FDc, nullptr);
        if (!FPainter.isActive()) return true;
        return FPainter.end() && FPrinter->printerState() != QPrinter::Error;
    }
};

// Keeps no state: each question goes to the system anew, so printers added or removed meanwhile
// are noticed.
class TQtPrintDevice : public TPrintDevice {
public:
    std::vector<TPrinterInfo> Printers() override {
        std::vector<TPrinterInfo> List;
        for (const QPrinterInfo& P : QPrinterInfo::availablePrinters()) {
            TPrinterInfo I;
            I.Name = P.printerName().toStdString();
            switch (P.state()) {
            case QPrinter::Idle: I.Status = "Ready"; break;
            case QPrinter::Active: I.Status = "Printing"; break;
            case QPrinter::Aborted: I.Status = "Stopped"; break;
            default: I.Status = "Error"; break;
            }
            I.Type = P.makeAndModel().toStdString();
            I.Location = P.location().toStdString();
            I.Comment = P.description().toStdString();
            I.IsDefault = P.isDefault();
            List.push_back(std::move(I));
        }
        return List;
    }
    std::string DefaultPrinter() override { return QPrinterInfo::defaultPrinterName().toStdString(); }
    std::vector<TPrinterPaperSize> PaperSizes(const std::string& Printer) override {
        std::vector<TPrinterPaperSize> List;
        const QPrinterInfo Info = QPrinterInfo::printerInfo(QString::fromStdString(Printer));
        // An unknown printer gives an empty list.
        if (Info.isNull()) return List;
        for (const QPageSize& S : Info.supportedPageSizes()) {
            const QSizeF Mm = S.size(QPageSize::Millimeter);
            List.push_back({int32_t(std::lround(Mm.width() * 10)), int32_t(std::lround(Mm.height() * 10)),
                            S.name().toStdString()});
        }
        return List;
    }
    bool HasDuplex(const std::string& Printer) override {
        const QPrinterInfo Info = QPrinterInfo::printerInfo(QString::fromStdString(Printer));
        // A printer that prints one side only may still list DuplexNone, so a list that is not
        // empty proves nothing by itself.
        for (QPrinter::DuplexMode M : Info.supportedDuplexModes())
            if (M != QPrinter::DuplexNone) return true;
        return false;
    }
    TRect MinimumMargins(const std::string& Printer, const TPrintPageSetup& Setup) override {
        // An unknown name gives zero margins rather than those of a printer Qt might take in its
        // place.
        if (QPrinterInfo::printerInfo(QString::fromStdString(Printer)).isNull()) return TRect{};
        QPrinter P(QPrinter::HighResolution);
        P.setPrinterName(QString::fromStdString(Printer));
        P.setFullPage(true);
        // Set after the printer's name, because the minimum margins depend on the printer, the
        // paper and the orientation together. This QPrinter is never painted on, so no job starts.
        P.setPageLayout(PrnPageLayout(Setup));
        const QMarginsF M = P.pageLayout().minimumMargins();
        return TRect{PrnPointsToTwips(M.left()), PrnPointsToTwips(M.top()), PrnPointsToTwips(M.right()),
                     PrnPointsToTwips(M.bottom())};
    }
    std::unique_ptr<TPrintTarget> OpenJob(const std::string& Printer, const std::string& PdfFile,
                                          const TPrinterSettings& Settings) override {
        // A PDF job needs no printer, so the name is checked only when there is no file. Null
        // tells the caller that the printer does not exist.
        if (PdfFile.empty() && (Printer.empty() || QPrinterInfo::printerInfo(QString::fromStdString(Printer)).isNull()))
            return nullptr;
        return std::make_unique<TQtPrintTarget>(Printer, PdfFile, Settings);
    }
};

// The device that replaces the system's, or null for the system's own. It is not owned, so whoever
// installs it must keep it alive while it is in use.
TPrintDevice* InstalledPrintDevice = nullptr;

// ---- The recording device ----

class TRecordingTarget : public TPrintTarget {
public:
    // Printer may be null for a PDF job; the resolution is then 600. A PDF has no minimum margins
    // even when a printer is named.
    TRecordingTarget(TRecordingPrintDevice& Device, const TRecordingPrintDevice::TPrinter* Printer, bool Pdf,
                     const TRect& ChosenMargins)
        : FDevice(Device), FPrinter(Printer), FDpi(Printer ? Printer->Dpi : 600),
          FMin(Printer && !Pdf ? WiderMargins(Printer->MinMargins, ChosenMargins) : TRect{}) {
        FDc.SetResolution(FDpi, FDpi);
    }
    bool SetPage(const TPrintPageSetup& Setup) override {
        FSetup = Setup;
        // Acts like a printer that takes its own papers only: an equal size wins at once,
        // otherwise the sheet with the smallest sum of width and length that holds the request.
        // For 1480 x 2100, with papers of 2100 x 2970 (sum 5070) and 2159 x 2794 (sum 4953), the
        // second is taken. If none is large enough, the requested size stays.
        if (FDevice.OwnPapersOnly && FPrinter) {
            const TPrinterPaperSize* Best = nullptr;
            for (const TPrinterPaperSize& P : FPrinter->Papers) {
                if (P.Width == Setup.Width && P.Length == Setup.Length) {
                    Best = &P;
                    break;
                }
                if (P.Width >= Setup.Width && P.Length >= Setup.Length &&
                    (!Best || P.Width + P.Length < Best->Width + Best->Length))
                    Best = &P;
            }
            if (Best) {
                FSetup.Width = Best->Width;
                FSetup.Length = Best->Length;
            }
        }
        // The log shows the size that was asked for; a paper chosen in its place shows only in
        // PhysicalSize.
        FDevice.Log.push_back("paper " + std::to_string(Setup.Width) + " x " + std::to_string(Setup.Length) + " " +
                              (Setup.Landscape ? "landscape" : "portrait") + " duplex " +
                              std::to_string(Setup.DuplexMode));
        return true;
    }
    int32_t DpiX() const override { return FDpi; }
    int32_t DpiY() const override { return FDpi; }
    TSize PhysicalSize() const override {
        // An inch has 254 tenths of a millimetre, so a width of 2100 at 600 dots per inch is
        // 4960.6 and rounds to 4961. Landscape swaps the two results.
        const int32_t W = int32_t(std::lround(FSetup.Width * FDpi / 254.0));
        const int32_t L = int32_t(std::lround(FSetup.Length * FDpi / 254.0));
        return FSetup.Landscape ? TSize{L, W} : TSize{W, L};
    }
    TPoint PrintableOffset() const override { return TPoint{0, 0}; }
    TRect MinimumMargins() const override { return FMin; }
    bool BeginDocument(const std::string& DocumentName) override {
        if (FDevice.FailBeginDocument) return false;
        FDevice.Log.push_back("start " + DocumentName);
        return true;
    }
    bool BeginPage() override {
        // The count is compared before it grows, so FailAtPage 0 fails the first page and a
        // negative value fails none. It runs through the whole job and does not restart with a
        // document.
        if (FPages++ == FDevice.FailAtPage) return false;
        FDevice.Log.push_back("page");
        return true;
    }
    TDeviceContext& DC() override { return FDc; }
    bool EndPage() override {
        FDevice.Log.push_back("endpage");
        return true;
    }
    bool EndDocument() override {
        FDevice.Log.push_back("end");
        return true;
    }
    void PagePlaced(int32_t PageIndex, TPoint Origin, bool Rotated) override {
        FDevice.Log.push_back("place " + std::to_string(PageIndex) + " at " + std::to_string(Origin.X) + "," +
                              std::to_string(Origin.Y) + (Rotated ? " rotated" : ""));
    }
    // Logs both ends as one "cut" entry in place of the single dots the base class would draw.
    void DrawDottedLine(TPoint From, TPoint To) override {
        FDevice.Log.push_back("cut " + std::to_string(From.X) + "," + std::to_string(From.Y) + "-" +
                              std::to_string(To.X) + "," + std::to_string(To.Y));
    }

private:
    TRecordingPrintDevice& FDevice;
    // Points into the device's PrinterList, so that entry must stay in place while the target
    // lives.
    const TRecordingPrintDevice::TPrinter* FPrinter;
    TDeviceContext FDc;
    int32_t FDpi;
    TRect FMin;
    TPrintPageSetup FSetup;
    int32_t FPages = 0;
};

} // namespace

TPrintDevice& PrintDevice() {
    // Built at the first call and kept until the program ends. The choice is made anew at each
    // call, so a newly installed device serves the next caller, while open targets stay as they
    // are.
    static TQtPrintDevice System;
    return InstalledPrintDevice ? *InstalledPrintDevice : System;
}

void SetPrintDevice(TPrintDevice* Device) { InstalledPrintDevice = Device; }

// With duplicate names the first entry wins; null means that there is none.
const TRecordingPrintDevice::TPrinter* TRecordingPrintDevice::Find(const std::string& Name) const {
    for (const TPrinter& P : PrinterList)
        if (P.Info.Name == Name) return &P;
    return nullptr;
}

std::vector<TPrinterInfo> TRecordingPrintDevice::Printers() {
    std::vector<TPrinterInfo> List;
    for (const TPrinter& P : PrinterList) List.push_back(P.Info);
    return List;
}

std::string TRecordingPrintDevice::DefaultPrinter() {
    for (const TPrinter& P : PrinterList)
        if (P.Info.IsDefault) return P.Info.Name;
    return std::string();
}

std::vector<TPrinterPaperSize> TRecordingPrintDevice::PaperSizes(const std::string& Printer) {
    const TPrinter* P = Find(Printer);
    return P ? P->Papers : std::vector<TPrinterPaperSize>{};
}

bool TRecordingPrintDevice::HasDuplex(const std::string& Printer) {
    const TPrinter* P = Find(Printer);
    return P && P->Duplex;
}

TRect TRecordingPrintDevice::MinimumMargins(const std::string& Printer, const TPrintPageSetup& Setup) {
    (void)Setup;
    // Counts each query, including those for an unknown printer. The answer is the same for every
    // paper, since Setup plays no part.
    ++MinMarginQueries;
    const TPrinter* P = Find(Printer);
    return P ? P->MinMargins : TRect{};
}

std::unique_ptr<TPrintTarget> TRecordingPrintDevice::OpenJob(const std::string& Printer, const std::string& PdfFile,
                                                             const TPrinterSettings& Settings) {
    const TPrinter* P = Find(Printer);
    if (!P && PdfFile.empty()) return nullptr;
    // Writes the settings as one log line holding just the parts that are set, such as "settings
    // paper 2100 x 2970 portrait margins 567,567,567,567". They are logged even when they belong
    // to another printer.
    if (!Settings.Empty()) {
        std::string Line = "settings";
        if (Settings.Paper.Width > 0)
            Line += " paper " + std::to_string(Settings.Paper.Width) + " x " + std::to_string(Settings.Paper.Length) +
                    (Settings.Paper.Landscape ? " landscape" : " portrait");
        const TRect& M = Settings.Margins;
        if (!(M == TRect{}))
            Line += " margins " + std::to_string(M.Left) + "," + std::to_string(M.Top) + "," + std::to_string(M.Right) +
                    "," + std::to_string(M.Bottom);
        for (const auto& [Name, Value] : Settings.JobOptions) Line += " " + Name + "=" + Value;
        Log.push_back(Line);
    }
    // The same rule as in TQtPrintTarget: chosen margins count only when the settings were made
    // for the printer of this job.
    const bool Own = P && Settings.Printer == Printer;
    return std::make_unique<TRecordingTarget>(*this, P, !PdfFile.empty(), Own ? Settings.Margins : TRect{});
}

} // namespace qv
