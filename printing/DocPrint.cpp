/*
 * Prints a document, or a copy of its selection, as one job. PrintDocument prepares the view and
 * obtains the choices, RunPrintJob opens the target and builds the page list, PrepareSheetLayout
 * settles the grid and the shrink factor, and DpPrintPasses picks a plan whose steps DpRunPlan
 * carries out. The helpers share one TDpJob. For each page the paper comes first, then the zoom,
 * then measuring and painting, because each step reads what the one before it stored. A target
 * that refuses a page or document throws TDpPrintFailure, which RunPrintJob turns into a message
 * after cleaning up.
 */
#include "printing/DocPrint.h"

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "foundation/Colors.h"
#include "foundation/Constants.h"
#include "foundation/DateFormats.h"
#include "foundation/Feedback.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/PagePainting.h"
#include "layout/Pagination.h"
#include "layout/Painting.h"
#include "panels/VizoBank.h"
#include "platform/Gdi.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv {

namespace {

// One flag for the whole program, not a counter: the TPrintingState constructor sets it and Leave
// clears it.
bool PrintingNow = false;

constexpr const char* CannotInitializePrinter = "Cannot initialize printer.";
constexpr const char* ErrorPrintingDocument = "Error printing document \"%s\".";
constexpr const char* InvalidPageRange = "Page range is invalid.";

// An inch is 1440 twips or 254 tenths of a millimetre, and MulDiv rounds to nearest: 11906 twips
// give 2100 tenths, and 2100 tenths give 11906 twips again.
int32_t DpTwipsToTenthsMm(int32_t Twips) { return MulDiv(Twips, 25400, 144000); }
int32_t DpTenthsMmToTwips(int32_t Tenths) { return MulDiv(Tenths, 1440, 254); }

// A failure while pages are produced: the job stops, the clean-ups run and the
// document's name is reported.
struct TDpPrintFailure {};

// The state of the one job that runs (the module's PrintJobState).
struct TDpJob {
    // Not owned. For a selection it points into the TVizoBank that RunPrintJob keeps alive until
    // the job is over.
    TDoc* Doc = nullptr;            // the document printed: the source or its selection's copy
    std::string DocName;            // the source document's file name, for the printer
    TPrintChoices Choices;
    std::unique_ptr<TPrintTarget> Target;
    std::vector<TPrinterPaperSize> PrinterPapers;
    // Page indexes in printing order. The steps of a plan name positions in this list, not page
    // indexes.
    std::vector<int32_t> PageList;
    int32_t PagesPerSheet = 1;
    int32_t Columns = 1, Rows = 1;
    int32_t SheetWidth = 0, SheetHeight = 0;
    bool SheetLandscape = false;
    bool AllLandscape = false;
    // The paper last put into the printer (twips) and what the printer says of it.
    int32_t PaperWidth = 0, PaperHeight = 0;
    bool PaperLandscape = false;
    // In twips, valid only for the paper last set, so SetPrinterPaper reads it again after each
    // change.
    TRect MinMargins{};
    // The smallest factor that the margin check found over the listed pages, never above 1. It
    // applies to the whole job so that the pages keep one size.
    double Shrink = 1.0;
    // The whole sheet in device pixels at the zoom of the page placed last. FinishSheet draws the
    // cut lines from it.
    TRect SheetRect{};
    // The page size and orientation the zoom was last computed for; -1 matches no page and so
    // forces a new computation.
    int32_t ZoomKeyWidth = -1, ZoomKeyHeight = -1, ZoomKeyOrientation = -1;
    // Counts placed pages and blank slots over the whole job. Its remainder by PagesPerSheet is
    // the next cell, and its value drives the progress bar.
    int32_t SlotCounter = 0;
    bool CutLinesPending = false;
    // The target is inside a document or a page. The clean-up relies on these to end what was
    // begun, and to end it once.
    bool JobOpen = false, PageOpen = false;
    bool ProgressShown = false;
    TPrintJobResult Result;
};

// The status bar's "Printing..." progress counts the placed pages and blank
// slots; it goes when the job ends, however it ends.
void DpBeginProgress(TDpJob& J, int64_t Maximum) {
    if (J.ProgressShown) EndProgressFeedback(false);
    BeginProgressFeedback(Maximum, "Printing...");
    J.ProgressShown = true;
}

void DpEndProgress(TDpJob& J) {
    if (!J.ProgressShown) return;
    J.ProgressShown = false;
    EndProgressFeedback(true);
}

TSection* DpSectionOf(TDpJob& J, int32_t PageIndex) {
    TPage* Page = PageAt(*J.Doc, PageIndex);
    return Page ? Page->Section : nullptr;
}

bool DpLandscape(const TSection* S) { return S && S->PageParams.Orientation == 1; }

// A landscape page is turned only when it shares multi-page sheets with portrait ones.
// AllLandscape must be settled before this is asked.
bool DpRotated(TDpJob& J, const TSection* S) { return J.PagesPerSheet > 1 && DpLandscape(S) && !J.AllLandscape; }

// ---- Paper ----

void SetPrinterPaper(TDpJob& J, int32_t W, int32_t H, bool Landscape) {
    // A chosen paper or a shared sheet is turned to the wanted orientation: 12240 x 15840 with
    // Landscape becomes 15840 x 12240. A page printed on its own paper keeps its sides exactly as
    // the document gives them.
    if (J.Choices.PaperChoice > 0 || J.PagesPerSheet > 1) {
        const int32_t Short = std::min(W, H), Long = std::max(W, H);
        W = Landscape ? Long : Short;
        H = Landscape ? Short : Long;
    }
    // Runs of pages on the same paper leave the printer alone. Setting PaperWidth to 0 defeats
    // this shortcut, which the margin check uses to start afresh.
    if (W == J.PaperWidth && H == J.PaperHeight && Landscape == J.PaperLandscape) return;
    std::vector<TPaperDims> Papers;
    for (const TPrinterPaperSize& P : J.PrinterPapers) Papers.push_back({P.Width, P.Length});
    // Papers are looked up with the short side first; the orientation travels separately in the
    // page setup.
    const int32_t WantShort = DpTwipsToTenthsMm(std::min(W, H)), WantLong = DpTwipsToTenthsMm(std::max(W, H));
    for (int Round = 0; Round < 2; ++Round) {
        bool Exact = false;
        TPaperDims P = FindClosestPrinterPaper(Papers, WantShort, WantLong, Exact);
        // First the exact size; a printer that then reports another size gets its closest paper.
        if (Round == 0 && !Exact) P = TPaperDims{WantShort, WantLong};
        TPrintPageSetup Setup;
        Setup.Width = P.Width;
        Setup.Length = P.Length;
        Setup.Landscape = Landscape;
        int32_t Code = 0;
        if (J.Choices.PaperChoice > 0 && J.Choices.PaperChoice <= CustomPaperSize)
            Code = PaperSizes[size_t(J.Choices.PaperChoice - 1)].PaperCode;
        else
            Code = PaperSizeCode(DpTenthsMmToTwips(P.Width), DpTenthsMmToTwips(P.Length));
        if (Code == 9) Setup.PaperName = "A4";
        else if (Code == 1) Setup.PaperName = "Letter";
        else {
            // Tenths of a millimetre times 100 are thousandths: a width of 2100 is passed as
            // 210000, the unit FindOrAddPrinterForm compares in.
            const std::string Form = FindOrAddPrinterForm(J.PrinterPapers, P.Width * 100, P.Length * 100);
            // A name with this prefix is not handed on, which leaves the paper described by its
            // width and length alone.
            if (Form.rfind("_qvl_", 0) != 0) Setup.PaperName = Form;
        }
        Setup.DuplexMode = PrinterDuplexMode(J.Choices.Code, J.Choices.TwoSided, Landscape);
        J.Target->SetPage(Setup);
        const TSize Phys = J.Target->PhysicalSize();
        // Device pixels back to twips, for comparison with the wanted size: 5100 pixels at 600 dpi
        // are 12240. The lower bound of 1 prevents a division by zero.
        const int32_t PhysW = MulDiv(Phys.Cx, 1440, std::max(1, J.Target->DpiX()));
        const int32_t PhysH = MulDiv(Phys.Cy, 1440, std::max(1, J.Target->DpiY()));
        // An exact paper needs no second round, nor does a printer whose reported size is less
        // than 5 twips off on both sides. After the second round the result stands as it is.
        if (Exact || (std::abs(PhysW - W) < 5 && std::abs(PhysH - H) < 5)) break;
    }
    J.MinMargins = J.Target->MinimumMargins();
    // The wanted size is remembered, not the closest one found. Otherwise the comparison at the
    // top would fail for each page and the scale would follow the substitute paper.
    J.PaperWidth = W;
    J.PaperHeight = H;
    J.PaperLandscape = Landscape;
}

// The paper a page goes on.
void DpPutPagePaper(TDpJob& J, const TSection& S) {
    const TPageParams& PP = S.PageParams;
    const int32_t Choice = J.Choices.PaperChoice;
    // A chosen paper overrides the page's own size but still follows the page's orientation when
    // each page has a sheet to itself. On shared sheets the grid decides the orientation.
    if (Choice > 0 && Choice <= CustomPaperSize) {
        const TPaperSize& Row = PaperSizes[size_t(Choice - 1)];
        SetPrinterPaper(J, Row.Width, Row.Height, J.PagesPerSheet > 1 ? J.SheetLandscape : PP.Orientation == 1);
    } else if (J.PagesPerSheet > 1) {
        SetPrinterPaper(J, J.SheetWidth, J.SheetHeight, J.SheetLandscape);
    } else {
        SetPrinterPaper(J, PP.PageWidth, PP.PageHeight, PP.Orientation == 1);
    }
}

// ---- Zoom ----

void DpSetZoomPercent(TDoc& Doc, int32_t Vertical, int32_t Horizontal) {
    // SetZoom takes a single percentage, so the horizontal resolution is written separately
    // afterwards for printers whose two resolutions differ. The pixel sizes of the pages are
    // updated last, once both are in place.
    Doc.SetZoom(Vertical);
    Doc.ZoomedDpiX = int32_t(int64_t(ScreenDpi) * Horizontal / 100);
    Doc.UpdatePagePixelSizes();
}

double DpPageScale(TDpJob& J, int32_t W, int32_t H) {
    if (W <= 0 || H <= 0) return 1.0;
    // The largest scale at which a W x H page fits one cell of the sheet, keeping its proportions.
    // A 12240 x 15840 page on a 15840 x 12240 sheet with two columns and one row gets min(7920 /
    // 12240, 12240 / 15840), about 0.647.
    return std::min(double(J.PaperWidth) / J.Columns / W, double(J.PaperHeight) / J.Rows / H);
}

void SetPrintZoom(TDpJob& J, double Scale) {
    DpSetZoomPercent(*J.Doc, PrintZoomPercent(J.Target->DpiY(), Scale, J.Shrink, ScreenDpi),
                     PrintZoomPercent(J.Target->DpiX(), Scale, J.Shrink, ScreenDpi));
}

void UpdatePrintZoomForPage(TDpJob& J, const TPageParams& PP, bool Rotated) {
    // The key can leave out paper, grid and rotation because within one job these are either fixed
    // or follow from the page's size and orientation. Anything else that changes the zoom has to
    // reset the key.
    if (PP.PageWidth == J.ZoomKeyWidth && PP.PageHeight == J.ZoomKeyHeight && PP.Orientation == J.ZoomKeyOrientation)
        return;
    J.ZoomKeyWidth = PP.PageWidth;
    J.ZoomKeyHeight = PP.PageHeight;
    J.ZoomKeyOrientation = PP.Orientation;
    // A turned page fills its cell with width and height exchanged, so the scale is computed from
    // the exchanged sides.
    const int32_t W = Rotated ? PP.PageHeight : PP.PageWidth, H = Rotated ? PP.PageWidth : PP.PageHeight;
    SetPrintZoom(J, DpPageScale(J, W, H));
}

// ---- Sheets ----

bool PrepareSheetLayout(TDpJob& J) {
    TDoc& Doc = *J.Doc;
    J.PagesPerSheet = PagesPerSheetOf(J.Choices.PagesPerSheetChoice);
    J.Columns = J.Rows = 1;
    if (J.PagesPerSheet > 1) {
        // Settled before the loop below, since DpRotated reads it. One page that is not landscape,
        // or that has no section, is enough to clear it.
        J.AllLandscape = true;
        for (auto It = J.PageList.rbegin(); It != J.PageList.rend(); ++It)
            if (!DpLandscape(DpSectionOf(J, *It))) {
                J.AllLandscape = false;
                break;
            }
        // The grid has to suit the largest width and the largest height among the listed pages,
        // which may come from different pages. Turned pages count with their sides exchanged.
        int32_t LargestW = 0, LargestH = 0;
        for (int32_t Index : J.PageList) {
            const TSection* S = DpSectionOf(J, Index);
            if (!S) continue;
            const bool Rotated = DpRotated(J, S);
            LargestW = std::max(LargestW, Rotated ? S->PageParams.PageHeight : S->PageParams.PageWidth);
            LargestH = std::max(LargestH, Rotated ? S->PageParams.PageWidth : S->PageParams.PageHeight);
        }
        // Without a chosen paper, the first listed page's paper is the basis for the sheet.
        int32_t PaperW = 0, PaperH = 0;
        if (J.Choices.PaperChoice > 0 && J.Choices.PaperChoice <= CustomPaperSize) {
            PaperW = PaperSizes[size_t(J.Choices.PaperChoice - 1)].Width;
            PaperH = PaperSizes[size_t(J.Choices.PaperChoice - 1)].Height;
        } else if (const TSection* S = J.PageList.empty() ? nullptr : DpSectionOf(J, J.PageList.front())) {
            PaperW = S->PageParams.PageWidth;
            PaperH = S->PageParams.PageHeight;
        }
        const TSheetGrid G = ChooseSheetGrid(J.Choices.PagesPerSheetChoice, LargestW, LargestH, PaperW, PaperH);
        J.Columns = G.Columns;
        J.Rows = G.Rows;
        J.SheetLandscape = G.Landscape;
        J.SheetWidth = G.SheetWidth;
        J.SheetHeight = G.SheetHeight;
    }

    // The margin check.
    J.PaperWidth = 0;
    // The loop only lowers this. It runs backwards, so ProblemSection ends up naming the section
    // of the earliest listed page that does not fit.
    J.Shrink = 1.0;
    int32_t ProblemSection = 0;
    for (auto It = J.PageList.rbegin(); It != J.PageList.rend(); ++It) {
        TPage* Page = PageAt(Doc, *It);
        if (!Page || !Page->Section) continue;
        const TPageParams& PP = Page->Section->PageParams;
        const bool Rotated = DpRotated(J, Page->Section);
        DpPutPagePaper(J, *Page->Section);
        // The printer's minimum margins belong to the paper, not to the page, so they are measured
        // in pixels at full printer resolution, before the page's scale is applied.
        DpSetZoomPercent(Doc, MulDiv(J.Target->DpiY(), 100, ScreenDpi), MulDiv(J.Target->DpiX(), 100, ScreenDpi));
        const int32_t W = Rotated ? PP.PageHeight : PP.PageWidth, H = Rotated ? PP.PageWidth : PP.PageHeight;
        const double S = DpPageScale(J, W, H);
        TSideMargins Min{Doc.TwipsToPixelsX(J.MinMargins.Left), Doc.TwipsToPixelsY(J.MinMargins.Top),
                         Doc.TwipsToPixelsX(J.MinMargins.Right), Doc.TwipsToPixelsY(J.MinMargins.Bottom)};
        // From here on the zoom includes the page's scale, so the page's margins come out in the
        // pixels they will occupy on paper.
        DpSetZoomPercent(Doc, RoundEven(J.Target->DpiY() * 100.0 * S / ScreenDpi),
                         RoundEven(J.Target->DpiX() * 100.0 * S / ScreenDpi));
        // A header or footer reaches further out than the body text, so its distance from the edge
        // counts where the page has one.
        const TSideMargins Margins{Doc.TwipsToPixelsX(PP.LeftMargin),
                                   Doc.TwipsToPixelsY(Page->HeaderBox ? PP.HeaderDistance : PP.TopMargin),
                                   Doc.TwipsToPixelsX(PP.RightMargin),
                                   Doc.TwipsToPixelsY(Page->FooterBox ? PP.FooterDistance : PP.BottomMargin)};
        // The blank strip on each side of a page centred in its cell, in twips of the unscaled
        // page. With the 0.647 scale on a sheet 12240 high with one row, a page 15840 high leaves
        // (18916 - 15840) / 2 = 1538 above and below.
        const int32_t FreeX = Doc.TwipsToPixelsX(RoundEven((J.PaperWidth / S / J.Columns - W) * 0.5));
        const int32_t FreeY = Doc.TwipsToPixelsY(RoundEven((J.PaperHeight / S / J.Rows - H) * 0.5));
        // That strip already covers part of the unprintable border, so only the remainder has to
        // be covered by the page's margins.
        Min.Left -= FreeX;
        Min.Right -= FreeX;
        Min.Top -= FreeY;
        Min.Bottom -= FreeY;
        const double Factor = PageMarginFactor(Margins, Min, Doc.TwipsToPixelsX(RoundEven(J.PaperWidth / S)),
                                               Doc.TwipsToPixelsY(RoundEven(J.PaperHeight / S)), Rotated);
        if (Factor < 1.0) ProblemSection = Page->Section->Number + 1;
        J.Shrink = std::min(J.Shrink, Factor);
    }
    if (J.Shrink < 1.0) {
        int Answer;
        // With a chosen paper or shared sheets the problem is not tied to one section, so only the
        // other message names a section number.
        if (J.Choices.PaperChoice > 0 || J.PagesPerSheet > 1)
            Answer = ShowOptionalMessageBox(OptionalMessages[25].Text, mkConfirmation, 25);
        else
            Answer = ShowOptionalMessageBox(FormatMessage(OptionalMessages[24].Text, std::to_string(ProblemSection)),
                                            mkConfirmation, 24);
        // Cancel ends the job before anything is printed, No prints at full size despite the
        // margins, and any other answer keeps the shrink factor.
        if (Answer == mrCancel) return false;
        if (Answer == mrNo) J.Shrink = 1.0;
    }
    // The check has changed the zoom behind the key's back, so the first printed page must compute
    // it again.
    J.ZoomKeyWidth = J.ZoomKeyHeight = J.ZoomKeyOrientation = -1;
    return true;
}

void FinishSheet(TDpJob& J) {
    // Runs when a sheet is complete or has to be closed early, while the page is still open,
    // because the lines go on that same page.
    if (J.Choices.CutLines && J.CutLinesPending && J.PagesPerSheet > 2) {
        const TRect& R = J.SheetRect;
        if (J.Columns > 3) {
            // A vertical line falls after every second column, not after each: with 4 columns on a
            // sheet 4000 pixels wide, Step is 2000 and the single line stands at 2000.
            const int32_t Step = 2 * RoundEven(double(R.Right - R.Left) / J.Columns);
            for (int32_t B = 1; B <= J.Columns / 2 - 1; ++B)
                J.Target->DrawDottedLine({R.Left + B * Step, R.Top}, {R.Left + B * Step, R.Bottom});
        }
        // Horizontal lines separate all rows: 3 rows on a height of 6000 give lines at 2000 and
        // 4000.
        const int32_t StepY = RoundEven(double(R.Bottom - R.Top) / J.Rows);
        for (int32_t B = 1; B <= J.Rows - 1; ++B)
            J.Target->DrawDottedLine({R.Left, R.Top + B * StepY}, {R.Right, R.Top + B * StepY});
        // On a chosen paper or with shrunk pages the sheet's outline may not coincide with the
        // paper's edge, so it is drawn as well.
        if (J.Choices.PaperChoice > 0 || J.Shrink < 1.0) {
            J.Target->DrawDottedLine({R.Left, R.Top}, {R.Right, R.Top});
            J.Target->DrawDottedLine({R.Left, R.Bottom}, {R.Right, R.Bottom});
            J.Target->DrawDottedLine({R.Left, R.Top}, {R.Left, R.Bottom});
            J.Target->DrawDottedLine({R.Right, R.Top}, {R.Right, R.Bottom});
        }
        // Lines are drawn once per request; the plan has to ask again for a later sheet.
        J.CutLinesPending = false;
    }
    J.PageOpen = false;
    if (!J.Target->EndPage()) throw TDpPrintFailure{};
}

void DpBeginPage(TDpJob& J) {
    // Pages sharing a sheet all call this, and only the first one opens the printer page.
    if (J.PageOpen) return;
    if (!J.Target->BeginPage()) throw TDpPrintFailure{};
    J.PageOpen = true;
    ++J.Result.PrinterPages;
    J.Target->DC().SetBkMode(TRANSPARENT);
}

void PrintPageOnSheet(TDpJob& J, int32_t PageIndex) {
    TDoc& Doc = *J.Doc;
    if (PageIndex < 0 || PageIndex >= Doc.PageCount()) return;
    TPage* Page = PageAt(Doc, PageIndex);
    if (!Page || !Page->Section) return;
    const TPageParams& PP = Page->Section->PageParams;
    const bool Rotated = DpRotated(J, Page->Section);
    // The order matters: the zoom is computed from the paper just set, and the page's pixel
    // rectangles from that zoom.
    DpPutPagePaper(J, *Page->Section);
    UpdatePrintZoomForPage(J, PP, Rotated);
    Page->UpdatePixelRects();
    const int32_t PageW = Doc.TwipsToPixelsX(PP.PageWidth), PageH = Doc.TwipsToPixelsY(PP.PageHeight);
    const int32_t CellW = Rotated ? PageH : PageW, CellH = Rotated ? PageW : PageH;
    const TPoint Offset = J.Target->PrintableOffset();
    // Drawing starts at the corner of the printable area, so subtracting its offset makes the
    // coordinates count from the corner of the physical paper.
    int32_t X0 = -Offset.X, Y0 = -Offset.Y;
    // A landscape page on its own paper, when the sheet in the printer is taller, is moved to the
    // sheet's bottom edge. With 5100 physical pixels at 600 dpi, a paper height of 10080 twips
    // (4200 pixels) and no shrinking, Y0 grows by 900.
    if (J.PagesPerSheet == 1 && J.Choices.PaperChoice == 0 && J.PaperLandscape) {
        const int32_t PaperPx = MulDiv(J.PaperHeight, J.Target->DpiY(), 1440);
        const int32_t Physical = J.Target->PhysicalSize().Cy;
        if (PaperPx < Physical) Y0 += Physical - MulDiv(RoundEven(J.PaperHeight * J.Shrink), J.Target->DpiY(), 1440);
    }
    J.SheetRect.Left = X0;
    J.SheetRect.Top = Y0;
    const double S = DpPageScale(J, Rotated ? PP.PageHeight : PP.PageWidth, Rotated ? PP.PageWidth : PP.PageHeight);
    // Cells fill from left to right, then downwards: with 4 pages per sheet in 2 columns, counter
    // 5 is slot 1, that is column 1, row 0.
    const int32_t Slot = J.SlotCounter % J.PagesPerSheet;
    const int32_t Column = Slot % J.Columns, Row = Slot / J.Columns;
    // The current zoom contains both the scale and the shrink factor. Dividing by S cancels the
    // scale, which leaves the shrunk sheet in pixels: 15840 twips at 600 dpi and a factor of 0.95
    // give 6270 instead of 6600.
    const int32_t SW = Doc.TwipsToPixelsX(RoundEven(J.PaperWidth / S));
    const int32_t SH = Doc.TwipsToPixelsY(RoundEven(J.PaperHeight / S));
    // The start of the cell plus half of what the page leaves free in it, so that the page is
    // centred.
    X0 += RoundEven(double(SW) * Column / J.Columns) + RoundEven((double(SW) / J.Columns - CellW) * 0.5);
    Y0 += RoundEven(double(SH) * Row / J.Rows) + RoundEven((double(SH) / J.Rows - CellH) * 0.5);
    // Half of what shrinking took off the sheet, to centre it on the paper: at 6600 pixels and
    // 0.95 this is 165 on each side, and 6270 + 2 * 165 is 6600 again.
    const int32_t Dx = Doc.TwipsToPixelsX(RoundEven(J.PaperWidth / S / J.Shrink * (1 - J.Shrink) * 0.5));
    const int32_t Dy = Doc.TwipsToPixelsY(RoundEven(J.PaperHeight / S / J.Shrink * (1 - J.Shrink) * 0.5));
    X0 += Dx;
    Y0 += Dy;
    J.SheetRect.Left += Dx;
    J.SheetRect.Top += Dy;
    J.SheetRect.Right = J.SheetRect.Left + SW;
    J.SheetRect.Bottom = J.SheetRect.Top + SH;

    // The printer page is opened only now, after the paper has been set for it.
    DpBeginPage(J);
    TDeviceContext& Dc = J.Target->DC();
    J.Target->PagePlaced(PageIndex, TPoint{X0, Y0}, Rotated);
    TViewPaint Paint;
    Paint.Doc = &Doc;
    TViewPaintScope Scope(Paint);
    if (Rotated) {
        // A quarter turn counter-clockwise: the page's top edge along the cell's
        // left side, its left edge along the bottom. Text stays text.
        const int32_t Saved = Dc.SaveDC();
        // A point (x, y) of the page lands at (X0 + y, Y0 + PageW - x): the top left corner goes
        // to the cell's bottom left and the top right corner to its top left. The offsets are in
        // the matrix, so the page is painted at 0, 0.
        Dc.SetWorldTransform(TXForm{0, -1, 1, 0, double(X0), double(Y0 + PageW)});
        PaintBox(*Page, Dc, 0, nullptr, 0);
        Dc.RestoreDC(Saved);
    } else {
        PaintBox(*Page, Dc, X0, nullptr, Y0);
    }
    Dc.Flush();
    ++J.SlotCounter;
    if (J.SlotCounter % J.PagesPerSheet == 0) FinishSheet(J);
}

void PrintListedPage(TDpJob& J, int32_t Position) {
    // A position outside the list is a blank slot on a shared sheet. It uses up a cell, but a
    // sheet made of blanks alone was never opened and is not closed either. With one page per
    // sheet such a position does nothing.
    if (J.PagesPerSheet >= 2 && (Position < 0 || size_t(Position) >= J.PageList.size())) {
        ++J.SlotCounter;
        if (J.SlotCounter % J.PagesPerSheet == 0 && J.PageOpen) FinishSheet(J);
    } else if (Position >= 0 && size_t(Position) < J.PageList.size()) {
        PrintPageOnSheet(J, J.PageList[size_t(Position)]);
    }
    if (J.ProgressShown) SetProgressFeedback(J.SlotCounter);
}

std::string DpDocumentName(const TDoc& Doc) { return ExtractFileName(Doc.DocFileName); }

void StartPrintJob(TDpJob& J) {
    if (J.JobOpen) return;
    if (!J.Target->BeginDocument(J.DocName)) throw TDpPrintFailure{};
    J.JobOpen = true;
    // RunPrintJob also reads this count to tell a job that never started from one that broke off.
    ++J.Result.PrinterDocuments;
}

void EndPrintJob(TDpJob& J) {
    if (!J.JobOpen) return;
    // The last sheet may have unfilled cells and still be open; it has to be closed before the
    // document ends.
    if (J.PageOpen) FinishSheet(J);
    // Cleared before the call, so that a failure here does not make the clean-up end the document
    // a second time.
    J.JobOpen = false;
    if (!J.Target->EndDocument()) throw TDpPrintFailure{};
}

// The two-sided prompt; without the window's own prompt, a message box asks.
bool DpPrompt(TDpJob& J, int32_t Pass, int32_t Count) {
    if (PrintHooks().ShowTwoSidedPrompt)
        return PrintHooks().ShowTwoSidedPrompt(PrintTargetName(J.Choices.Printer, J.Choices.PdfFile), Count, Pass,
                                               J.Choices.Code);
    std::string Text;
    // Pass 0 comes before printing and asks for blank sheets; a later pass asks for the printed
    // stack to be put back.
    if (Pass == 0) {
        Text = FormatMessage("Please place %d blank paper sheet(s) in the input tray of your printer, then click OK.",
                             std::to_string(Count));
    } else {
        const std::string Facing = (J.Choices.Code.D2 & 1) ? "UP" : "DOWN";
        // Two placeholders are filled in two steps for several pages: the inner call inserts the
        // count, the outer one the facing.
        Text = Count == 1 ? FormatMessage("When printing of the first side is complete, please move the sheet of paper "
                                          "back into the input tray with the blank side facing %s, then click OK.",
                                          Facing)
                          : FormatMessage(FormatMessage("When printing of the %d page(s) is complete, please move the "
                                                        "stack of printed pages back into the input tray with the "
                                                        "blank side facing %s, then click OK.",
                                                        std::to_string(Count)),
                                          Facing);
    }
    return ShowMessageBox(Text, mkInformation, mbsOKCancel) == mrOk;
}

// Runs a plan; false when a prompt was cancelled.
bool DpRunPlan(TDpJob& J, const TPrintPlan& Plan) {
    for (const TPrintStep& Step : Plan) {
        switch (Step.Kind) {
        case psStartJob: StartPrintJob(J); break;
        case psEndJob: EndPrintJob(J); break;
        case psPrompt:
            if (!DpPrompt(J, Step.Value, Step.Count)) return false;
            break;
        case psSlot: PrintListedPage(J, Step.Value); break;
        // Moves on by one cell without opening, closing or painting anything.
        case psSkipSlot: ++J.SlotCounter; break;
        case psBlankPage:
            // An empty printer page of its own: a sheet still open is closed first. EndPage is
            // called directly rather than through FinishSheet, so pending cut lines are kept for a
            // later sheet, and the slot counter stays put.
            if (J.PageOpen) FinishSheet(J);
            DpBeginPage(J);
            J.PageOpen = false;
            if (!J.Target->EndPage()) throw TDpPrintFailure{};
            break;
        case psCutLines: J.CutLinesPending = Step.Value != 0; break;
        }
    }
    return true;
}

// Chooses and runs the printing path; false when the job ended early.
bool DpPrintPasses(TDpJob& J) {
    const TPrintChoices& C = J.Choices;
    const int32_t N = int32_t(J.PageList.size());
    const int32_t Copies = std::clamp(C.Copies, 1, 9999);
    if (C.TwoSided && C.Booklets) {
        const std::vector<int32_t> Sides = BookletSides(N, C.BookletSize, J.PagesPerSheet, J.Columns);
        // No sides means that the chosen layout cannot form a booklet. This is reported before the
        // job starts, so nothing has been printed.
        if (Sides.empty()) {
            ShowInfoBox("Sorry but Landscape mode documents cannot be printed as booklets.\r\rTo print this document as "
                        "a booklet, please change its orientation to Portrait.\rIf this document already has Portrait "
                        "page orientation, please try to print again with a different number of pages per sheet side.");
            return false;
        }
        // The product is formed in 64 bits, since 9999 copies of a long document could exceed 32.
        DpBeginProgress(J, int64_t(Copies) * int64_t(Sides.size()));
        return DpRunPlan(J, BookletPlan(Sides, N, J.PagesPerSheet, Copies, C.Code));
    }
    DpBeginProgress(J, int64_t(Copies) * N);
    if (C.TwoSided && C.Code.D0 == 0) {
        DpRunPlan(J, ManualTwoSidedPlan(N, J.PagesPerSheet, Copies, C.Collate, C.Code.D2));
        return true;   // a cancelled prompt still counts as run to its end
    }
    return DpRunPlan(J, OnePassPlan(N, J.PagesPerSheet, Copies, C.Collate, C.Code.D0 == 1));
}

} // namespace

std::string PrintTargetName(const std::string& Printer, const std::string& PdfFile) {
    if (!PdfFile.empty()) return ExtractFileName(PdfFile);
    return Printer.empty() ? std::string("no printer") : Printer;
}

TPrintHooks& PrintHooks() {
    // Starts without callbacks, so callers test each hook before using it and take their own path
    // when it is not set.
    static TPrintHooks Hooks;
    return Hooks;
}

bool PrintingActive() { return PrintingNow; }

TPrinterSettings& KeptPrinterSettings() {
    static TPrinterSettings Kept;
    return Kept;
}

// Both zoom values are saved by the initializers, before printing changes them. The two states
// pushed here are matched by the two PopState calls in Leave.
TPrintingState::TPrintingState(TDoc& Doc) : FDoc(Doc), FZoom(Doc.Zoom), FEffectiveZoom(Doc.EffectiveZoom) {
    // The window takes its snapshot before the document changes.
    if (PrintHooks().SetPrintingState) PrintHooks().SetPrintingState(true);
    PrintingNow = true;
    Doc.PushStateOn(dsViewNotReady);
    Doc.PushStateOn(dsPreviewOnly);
    ColorManager().UseDefaultPalette();
}

void TPrintingState::Leave() {
    // Repeated calls do nothing, so the states are popped only once.
    if (!FActive) return;
    FActive = false;
    // The zoom at once, while the switches still keep the view from being fitted.
    PrintingNow = false;
    ColorManager().UseSchemePalette();
    FDoc.SetZoom(FZoom);
    // SetZoom alone may not bring back the previous effective zoom; in that case it is restored
    // directly, with both resolutions and the page pixel sizes derived from it.
    if (FDoc.EffectiveZoom != FEffectiveZoom) {
        FDoc.EffectiveZoom = FEffectiveZoom;
        FDoc.ZoomedDpiX = FDoc.ZoomedDpiY = int32_t(int64_t(ScreenDpi) * FEffectiveZoom / 100);
        FDoc.UpdatePagePixelSizes();
    }
    FDoc.PopState();
    FDoc.PopState();
    if (PrintHooks().SetPrintingState) PrintHooks().SetPrintingState(false);
}

std::string FindOrAddPrinterForm(const std::vector<TPrinterPaperSize>& Papers, int32_t Width, int32_t Height) {
    for (const TPrinterPaperSize& P : Papers) {
        // Everything is compared in thousandths of a millimetre, in either orientation, with each
        // side less than 1 mm off: a listed 2100 x 2970 paper matches 297000 x 210000. The first
        // match wins, and without one the name is made from the size.
        const int32_t W = P.Width * 100, L = P.Length * 100;
        if ((std::abs(W - Width) < 1000 && std::abs(L - Height) < 1000) ||
            (std::abs(W - Height) < 1000 && std::abs(L - Width) < 1000))
            return P.Name;
    }
    return CustomPaperName(Width, Height);
}

void DeleteAddedPrinterForms() {}

TRect GetPrinterMinMargins(int32_t Width, int32_t Height, bool Landscape) {
    struct TCachedMinMargins {
        int32_t Width, Height;
        bool Landscape;
        TRect Margins;
    };
    static std::vector<TCachedMinMargins> Cache;
    static std::string CachePrinter = "?";
    // The cache holds for one printer at a time and is emptied as soon as the default printer is a
    // different one. Without a default printer the margins are zero and are not kept.
    const std::string Printer = PrintDevice().DefaultPrinter();
    if (Printer.empty()) return TRect{};
    if (Printer == CachePrinter) {
        for (auto It = Cache.rbegin(); It != Cache.rend(); ++It)
            if (It->Width == Width && It->Height == Height && It->Landscape == Landscape) return It->Margins;
    } else {
        Cache.clear();
        CachePrinter = Printer;
    }
    std::vector<TPaperDims> Papers;
    for (const TPrinterPaperSize& P : PrintDevice().PaperSizes(Printer)) Papers.push_back({P.Width, P.Length});
    bool Exact = false;
    const TPaperDims P = FindClosestPrinterPaper(Papers, DpTwipsToTenthsMm(std::min(Width, Height)),
                                                 DpTwipsToTenthsMm(std::max(Width, Height)), Exact);
    TPrintPageSetup Setup;
    Setup.Width = P.Width;
    Setup.Length = P.Length;
    Setup.Landscape = Landscape;
    const TRect Margins = PrintDevice().MinimumMargins(Printer, Setup);
    // Stored under the size asked for, not the paper found, so that the same request hits the
    // cache next time.
    Cache.push_back({Width, Height, Landscape, Margins});
    return Margins;
}

TPrintChoices DefaultPrintChoices(const std::string& Printer, bool TwoSidedAllowed) {
    TPrintChoices C;
    C.Printer = Printer;
    C.Collate = false;
    C.TwoSided = TwoSidedAllowed && (Options.Print.Flags & 2) != 0;
    C.CutLines = (Options.Print.Flags & 4) != 0;
    C.BookletSize = Options.Print.BookletSize;
    // The two-sided code is stored per printer and is looked up only when two-sided printing is
    // on.
    if (C.TwoSided) TTwoSidedCodeList::FromSetting(Options.Print.PrnDuplexInfoEx).Find(Printer, C.Code);
    return C;
}

TPrintJobResult RunPrintJob(TDoc& Doc, const TPrintChoices& Choices, int32_t EnvelopePages) {
    TDpJob J;
    // A range text that does not parse prints nothing, as the dialog refuses it:
    // the pages before its bad item are no choice of the user's.
    std::vector<TPagePair> Checked;
    if (Choices.Range == prPageRanges &&
        !ParsePageRanges(Choices.Range, Choices.PagesText, Doc.PageCount(), EnvelopePages, 0, Checked)) {
        J.Result.Error = InvalidPageRange;
        ShowWarningBox(J.Result.Error);
        return J.Result;
    }
    J.Doc = &Doc;
    J.DocName = DpDocumentName(Doc);
    J.Choices = Choices;
    J.Choices.Copies = std::clamp(Choices.Copies, 1, 9999);
    // Settings kept for another printer are replaced by empty ones.
    J.Target = PrintDevice().OpenJob(Choices.Printer, Choices.PdfFile,
                                     Choices.Settings.Printer == Choices.Printer ? Choices.Settings : TPrinterSettings{});
    if (!J.Target) {
        J.Result.Error = CannotInitializePrinter;
        ShowErrorBox(J.Result.Error);
        return J.Result;
    }
    // When printing to a PDF file the list stays empty, so there are no printer papers to match
    // against.
    if (Choices.PdfFile.empty()) J.PrinterPapers = PrintDevice().PaperSizes(Choices.Printer);

    const bool UpdateFields = (Options.General.Flags & 0x20) != 0;
    // "Selection" prints a copy of the selection, laid out in a document of its own
    // with the source's styles; the source's print date stays as it was.
    std::unique_ptr<TVizoBank> Bank;
    if (Choices.Range == prSelection && Doc.HasSelection()) {
        // Declared before the printing state, and so destroyed after it: the state holds a
        // reference to the copy inside.
        Bank = std::make_unique<TVizoBank>(&Doc);
        TDoc& Copy = *Bank->Doc;
        Copy.Styles->AssignStyles(*Doc.Styles);
        Bank->AddSelection(Doc);
        Copy.SetSwitch(dsCaretUpdates, false);
        Copy.SetViewMode(0);
        Copy.PaginateAll();
        if (UpdateFields) Copy.UpdateFieldsInRange(nullptr, Copy.GetMainTextRange());
        J.Doc = &Copy;
        // Envelope pages are counted in the source; none are held back from the copy.
        EnvelopePages = 0;
    } else {
        if (UpdateFields) Doc.UpdateFieldsInRange(nullptr, Doc.GetMainTextRange());
        Doc.DocProps.PrintTime = NowDateTime();
    }
    TDoc& PrintDoc = *J.Doc;

    TPrintingState State(PrintDoc);
    bool Failed = false;
    bool RanToEnd = false;
    try {
        try {
            std::vector<TPagePair> Pairs;
            // Parsed again because the page count now belongs to the document really printed,
            // which may be the copy.
            ParsePageRanges(Choices.Range, Choices.PagesText, PrintDoc.PageCount(), EnvelopePages, 0, Pairs);
            if (Choices.Range == prCurrentPage) {
                const int32_t Current = Doc.PageOfPos(Doc.Caret);
                // If the caret's page is unknown, the pairs found by ParsePageRanges stay.
                if (Current != UnsetInt32) Pairs = {{Current, Current}};
            }
            // No range means all pages except the envelopes at the end: 10 pages with 1 envelope
            // page give 0 to 8.
            if (Pairs.empty()) Pairs.push_back({0, PrintDoc.PageCount() - 1 - EnvelopePages});
            J.PageList = BuildPageList(Pairs, Choices.OddEven, Choices.Reverse);
            J.Result.ListedPages = int32_t(J.PageList.size());
            J.SlotCounter = 0;
            if (PrepareSheetLayout(J)) {
                RanToEnd = DpPrintPasses(J);
                // Also reached after a cancelled prompt, so that the sheets printed up to then are
                // properly ended.
                EndPrintJob(J);
            } else {
                J.Result.Cancelled = true;
            }
        } catch (const TDpPrintFailure&) {
            Failed = true;
        }
    } catch (...) {
        // Foreign exceptions get the same clean-up and travel on, so the document does not stay in
        // its printing state.
        if (J.JobOpen) J.Target->EndDocument();
        DpEndProgress(J);
        State.Leave();
        throw;
    }
    // Clean-up of the printing state.
    if (J.JobOpen) {
        J.PageOpen = false;
        J.JobOpen = false;
        J.Target->EndDocument();
    }
    DpEndProgress(J);
    // A file written pass after pass is complete only now; what a cancelled
    // prompt left printed stays in it.
    if (!J.Target->Finish()) Failed = true;
    J.Target.reset();
    State.Leave();
    DeleteAddedPrinterForms();
    if (Failed) {
        // Nothing started, or the job broke off while pages were produced.
        J.Result.Error = J.Result.PrinterDocuments == 0 ? std::string(CannotInitializePrinter)
                                                         : FormatMessage(ErrorPrintingDocument, DpDocumentName(Doc));
        ShowErrorBox(J.Result.Error);
        return J.Result;
    }
    J.Result.Printed = RanToEnd;
    // Reached without an error, so a job that did not run to its end was stopped by a prompt or a
    // refused layout.
    if (!RanToEnd) J.Result.Cancelled = true;
    return J.Result;
}

void PrintDocument(TDoc& Doc) {
    // Prepared for printing: print layout, white space shown, every page laid out.
    const uint8_t SavedViewMode = Doc.ViewMode;
    const bool WhiteSpaceHidden = (Options.View.Flags & 8) != 0;
    Doc.SetViewMode(0);
    if (WhiteSpaceHidden) CommandManager().ExecuteCommand(8110);
    // Command 8110 is run both to show and to hide the white space, so it is repeated only if the
    // option is still off; otherwise it would undo a change already made.
    auto Restore = [&] {
        Doc.SetViewMode(SavedViewMode);
        if (WhiteSpaceHidden && (Options.View.Flags & 8) == 0) CommandManager().ExecuteCommand(8110);
    };
    TPrintJobResult Result;
    try {
        // Page-dependent fields and the envelope count need finished pages, so the layout comes
        // first.
        Doc.PaginateAll();
        Doc.UpdatePageDependentFields(true);
        const int32_t EnvelopePages = Doc.CountEnvelopePages();
        TPrintChoices Choices;
        bool Accepted = false;
        const bool FromCommandLine = HasCommandLineSwitch(clsPrint) || HasCommandLineSwitch(clsPrintTo);
        if (HasCommandLineSwitch(clsPrintTo)) {
            // No dialog and no two-sided printing from the command line.
            // "-pt FILE PRINTER": the printer is the third argument.
            const std::string Printer = CommandLineArgs.size() >= 3 ? CommandLineArgs[2] : std::string();
            Choices = DefaultPrintChoices(Printer.empty() ? PrintDevice().DefaultPrinter() : Printer, false);
            Accepted = true;
        } else if ((FromCommandLine && HasCommandLineSwitch(clsNoPrintDialog)) || !PrintHooks().ShowPrintDialog) {
            // The dialog would confirm itself with its defaults and the printer
            // settings kept from the last dialog.
            Choices = DefaultPrintChoices(PrintDevice().DefaultPrinter(), true);
            // Settings are taken over only if they were kept for the very printer being used.
            if (KeptPrinterSettings().Printer == Choices.Printer) Choices.Settings = KeptPrinterSettings();
            Accepted = true;
        } else {
            Accepted = PrintHooks().ShowPrintDialog(Doc, EnvelopePages, Choices);
        }
        if (Accepted) Result = RunPrintJob(Doc, Choices, EnvelopePages);
        // The view is put back before the envelope question, so that the dialog and the selection
        // below work on the user's normal view.
        Restore();
        if (Result.Printed && EnvelopePages > 0 &&
            ShowOptionalMessageBox(OptionalMessages[18].Text, mkConfirmation, 18) == mrYes) {
            // The envelope pages selected, the Envelopes dialog offers to print them.
            const int32_t Pages = Doc.PageCount();
            // Envelope pages are the last ones: with 5 pages and 2 envelopes, they are indexes 3
            // and 4.
            TPage* First = PageAt(Doc, Pages - EnvelopePages);
            TPage* Last = PageAt(Doc, Pages - 1);
            TLine* From = First ? First->FirstLine(StoryBit(0)) : nullptr;
            TLine* To = Last ? Last->LastLine(StoryBit(0)) : nullptr;
            // Selects from the first line of the first envelope page to the end of the last page's
            // final paragraph. If a page has no such line, the selection stays as it is and the
            // dialog opens all the same.
            if (From && To && From->Par && To->Par)
                Doc.SelectRange(From->Par->Index, From->StartOffset, To->Par->Index, Doc.ParLength(To->Par->Index), 0);
            CommandManager().ExecuteCommand(1200);
        }
    } catch (...) {
        Restore();
        throw;
    }
}

void InstallPrinting() {
    // The print command reaches PrintDocument through this callback, so this has to run before the
    // command is used.
    FileCommandServices().PrintDocument = [](TDoc& Doc) { PrintDocument(Doc); };
}

} // namespace qv
