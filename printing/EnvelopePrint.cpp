/*
 * Prints envelope pages to a printer or a PDF file, and adds envelopes to a document through its
 * edit commands. PrintEnvelopePages opens the job and loops over pages and copies;
 * PrintEnvelopePage sets the paper when the envelope size changes, finds the feed offset and
 * paints. A TEpJob carries the target, the paper list and the last size from page to page. Setting
 * the paper also changes the document's zoom, so the job ends by leaving the printing state.
 */
#include "printing/EnvelopePrint.h"

#include "document/Doc.h"
#include "document/Sections.h"
#include "foundation/Colors.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/Box.h"
#include "layout/PagePainting.h"
#include "layout/Pagination.h"
#include "layout/Painting.h"
#include "platform/Gdi.h"
#include "platform/Printing.h"
#include "platform/WinApi.h"
#include "printing/DocPrint.h"
#include "printing/Imposition.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// 1440 twips are 254 tenths of a millimetre: a width of 11906 twips gives 2100, and 2100 converts
// back to 11906 after rounding.
int32_t EpTwipsToTenthsMm(int32_t Twips) { return MulDiv(Twips, 25400, 144000); }
int32_t EpTenthsMmToTwips(int32_t Tenths) { return MulDiv(Tenths, 1440, 254); }

struct TEpJob {
    TDoc* Doc = nullptr;
    std::unique_ptr<TPrintTarget> Target;
    std::vector<TPrinterPaperSize> Papers;
    // No page is -1 wide, so the first page always sets the paper.
    int32_t LastWidth = -1, LastHeight = -1;
};

// Puts the envelope's paper into the printer, in the orientation of the feed
// method, and makes the document's zoom the printer's resolution.
void SetEnvelopePaper(TEpJob& J, int32_t Width, int32_t Height) {
    std::vector<TPaperDims> Papers;
    for (const TPrinterPaperSize& P : J.Papers) Papers.push_back({P.Width, P.Length});
    bool Exact = false;
    // The short side is passed first whatever way the envelope lies; the feed method alone decides
    // the orientation below.
    const TPaperDims P = FindClosestPrinterPaper(Papers, EpTwipsToTenthsMm(std::min(Width, Height)),
                                                 EpTwipsToTenthsMm(std::max(Width, Height)), Exact);
    TPrintPageSetup Setup;
    Setup.Width = P.Width;
    Setup.Length = P.Length;
    Setup.Landscape = Options.Internal.Envelopes.FeedMethod >= 3;
    const int32_t Code = PaperSizeCode(EpTenthsMmToTwips(P.Width), EpTenthsMmToTwips(P.Length));
    if (Code == 9) Setup.PaperName = "A4";
    else if (Code == 1) Setup.PaperName = "Letter";
    else {
        // Tenths of a millimetre times 100 are thousandths, so 2100 becomes 210000. A form whose
        // name starts with "_qvl_" is not named in the setup, which then carries only the
        // measurements.
        const std::string Form = FindOrAddPrinterForm(J.Papers, P.Width * 100, P.Length * 100);
        if (Form.rfind("_qvl_", 0) != 0) Setup.PaperName = Form;
    }
    J.Target->SetPage(Setup);
    TDoc& Doc = *J.Doc;
    // The zoom follows the vertical resolution: 600 dpi with a ScreenDpi of 96 gives 625 percent.
    // ZoomedDpiX is then set from the horizontal resolution, which may differ, before the pixel
    // sizes are recomputed.
    Doc.SetZoom(MulDiv(J.Target->DpiY(), 100, ScreenDpi));
    Doc.ZoomedDpiX = int32_t(int64_t(ScreenDpi) * MulDiv(J.Target->DpiX(), 100, ScreenDpi) / 100);
    Doc.UpdatePagePixelSizes();
}

void PrintEnvelopePage(TEpJob& J, int32_t PageIndex) {
    TDoc& Doc = *J.Doc;
    TPage* Page = PageAt(Doc, PageIndex);
    // A missing page or one without a section is skipped and does not fail the job.
    if (!Page || !Page->Section) return;
    const TPageParams& PP = Page->Section->PageParams;
    if (PP.PageWidth != J.LastWidth || PP.PageHeight != J.LastHeight) {
        SetEnvelopePaper(J, PP.PageWidth, PP.PageHeight);
        J.LastWidth = PP.PageWidth;
        J.LastHeight = PP.PageHeight;
    }
    const TEnvelopeOptions& E = Options.Internal.Envelopes;
    // This must follow SetEnvelopePaper, since both the sheet size and the twips conversion depend
    // on the paper and zoom set there.
    const TPoint Offset = EnvelopeFeedOffset(E.FeedMethod, E.FeedFace != 0, J.Target->PhysicalSize(),
                                             TSize{Doc.TwipsToPixelsX(PP.PageWidth), Doc.TwipsToPixelsY(PP.PageHeight)});
    if (!J.Target->BeginPage()) throw std::runtime_error("page");
    TDeviceContext& Dc = J.Target->DC();
    Dc.SetBkMode(TRANSPARENT);
    Page->UpdatePixelRects();
    const TPoint Printable = J.Target->PrintableOffset();
    // The offset counts from the sheet's edge but drawing starts at the printable area, so its
    // margin is subtracted; At can be negative.
    const TPoint At{Offset.X - Printable.X, Offset.Y - Printable.Y};
    J.Target->PagePlaced(PageIndex, At, false);
    {
        TViewPaint Paint;
        Paint.Doc = &Doc;
        TViewPaintScope Scope(Paint);
        PaintBox(*Page, Dc, At.X, nullptr, At.Y);
    }
    Dc.Flush();
    if (!J.Target->EndPage()) throw std::runtime_error("page");
}

} // namespace

TPoint EnvelopeFeedOffset(int32_t Method, bool FaceUp, TSize Physical, TSize Envelope) {
    // With a sheet 5000 pixels wide and an envelope of 2600, FreeX is 2400: method 1 shifts by
    // 1200 and method 2 by 2400.
    const int32_t FreeX = Physical.Cx - Envelope.Cx, FreeY = Physical.Cy - Envelope.Cy;
    switch (Method) {
    case 0: return TPoint{0, 0};
    case 1: return TPoint{FreeX / 2, 0};
    case 2: return TPoint{FreeX, 0};
    case 3: return TPoint{0, FaceUp ? FreeY : 0};
    case 4: return TPoint{0, FreeY / 2};
    case 5: return TPoint{0, FaceUp ? 0 : FreeY};
    default: return TPoint{0, 0};
    }
}

void AddEnvelopesToDocument(TDoc& Doc, const std::vector<WideString>& Deliveries, const WideString& Return,
                            bool FirstEnvelope) {
    bool First = true;
    for (const WideString& Delivery : Deliveries) {
        // The edit gets pointers, so each round hands it fresh copies and the caller's strings
        // stay untouched.
        WideString D = Delivery, R = Return;
        uint8_t Keep = FirstEnvelope ? 1 : 0;
        if (First) Doc.PerformEdit(48, {&D, &R, &Keep});
        else Doc.PerformChainedEdit(48, {&D, &R, &Keep});
        First = false;
    }
}

TEnvelopePrintHooks& EnvelopePrintHooks() {
    static TEnvelopePrintHooks Hooks;
    return Hooks;
}

bool PrintEnvelopePages(TDoc& Doc, const std::vector<int32_t>& Pages, const TEnvelopePrintChoices& Choices) {
    TEpJob J;
    J.Doc = &Doc;
    // Settings made for another printer are dropped in favour of defaults.
    J.Target = PrintDevice().OpenJob(Choices.Printer, Choices.PdfFile,
                                     Choices.Settings.Printer == Choices.Printer ? Choices.Settings : TPrinterSettings{});
    if (!J.Target) {
        ShowErrorBox("Cannot initialize printer.");
        return false;
    }
    if (Choices.PdfFile.empty()) J.Papers = PrintDevice().PaperSizes(Choices.Printer);
    TPrintingState State(Doc);
    bool Ok = true;
    try {
        if (!J.Target->BeginDocument("Quenvale - Envelopes")) throw std::runtime_error("start");
        const int32_t Copies = std::clamp(Choices.Copies, 1, 9999);
        if (Choices.Collate) {
            // Pages 4 and 5 in two copies come out as 4, 5, 4, 5 when collated, otherwise as 4, 4,
            // 5, 5.
            for (int32_t Copy = 0; Copy < Copies; ++Copy)
                for (int32_t Page : Pages) PrintEnvelopePage(J, Page);
        } else {
            for (int32_t Page : Pages)
                for (int32_t Copy = 0; Copy < Copies; ++Copy) PrintEnvelopePage(J, Page);
        }
        if (!J.Target->EndDocument() || !J.Target->Finish()) throw std::runtime_error("end");
    } catch (const std::runtime_error&) {
        // Failures thrown as runtime_error end here, so the cleanup below runs for them too.
        Ok = false;
    }
    // The target is released first, so the job no longer exists when the added forms are deleted.
    J.Target.reset();
    State.Leave();
    DeleteAddedPrinterForms();
    if (!Ok) ShowErrorBox("Cannot initialize printer.");
    return Ok;
}

} // namespace qv
