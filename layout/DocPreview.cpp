// The document previewer: a private, windowless document painted into a bitmap.
#include "layout/DocPreview.h"

#include "document/Doc.h"
#include "document/Sections.h"
#include "document/ViewState.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "foundation/ServiceBitmap.h"
#include "layout/LineLayout.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

TDocPreviewer::~TDocPreviewer() { Unload(); }

void TDocPreviewer::Unload() {
    Doc.reset();
    Loaded = false;
}

bool TDocPreviewer::LoadDocument(const std::string& FileName, int32_t FormatId) {
    if (Loaded || Doc) Unload();
    auto Fresh = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.FromMemory = 0;
    Options.Format = FormatId > dfDetect ? dfDetect : FormatId;
    Options.FileName = FileName;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.NoCopyQuestion = true;
    Flags.Preview = true;
    Flags.ReadOnly = true;
    Flags.SuppressOpenError = true;
    // The main window's status text stays as it was.
    Flags.KeepStatusText = true;
    // A load that runs while another document is being read takes a read block of
    // its own inside the open routine, so the other reader's buffer is untouched.
    bool Ok = false;
    // Nothing is asked or shown: a file that cannot be read is simply not previewed.
    const bool WereSuppressed = MessageBoxesSuppressed;
    MessageBoxesSuppressed = true;
    struct TRestore {
        bool Value;
        ~TRestore() { MessageBoxesSuppressed = Value; }
    } Restore{WereSuppressed};
    try {
        TOpenResult Result;
        Ok = OpenDocument(*Fresh, Options, Flags, &Result);
    } catch (const EAbort&) {
        Ok = false;
    } catch (const std::exception&) {
        Ok = false;
    }
    if (Ok) {
        Doc = std::move(Fresh);
        Loaded = true;
    }
    return Loaded;
}

void TDocPreviewer::PaintToBitmap(TServiceBitmap& Bitmap, bool Fit) {
    if (!Loaded || !Doc) return;
    TDoc& D = *Doc;
    EnsureLayoutGraphics();
    if (!Fit) {
        int32_t PageW = 0, PageH = 0;
        if (TSection* Section = D.PageSectionOfPar(0)) {
            PageW = D.ScaledTwipsToPixelsX(Section->PageParams.PageWidth, 100);
            PageH = D.ScaledTwipsToPixelsY(Section->PageParams.PageHeight, 100);
        }
        const TScreenInfo Screen = GetScreenInfo();
        const int32_t W = std::max(Screen.Width, PageW + 20), H = std::max(Screen.Height, PageH + 20);
        if (W != Bitmap.Width || H != Bitmap.Height || !Bitmap.DIB) {
            Bitmap.Width = W;
            Bitmap.Height = H;
            Bitmap.AllocateBits();
        }
    }
    if (!Bitmap.DIB) Bitmap.AllocateBits();
    D.SetSwitch(dsCaretUpdates, false);
    D.ViewSize = TSize{Bitmap.Width, Bitmap.Height};
    D.ScrollOrigin = TPoint{0, 0};
    D.SetSwitch(dsFixedViewSize, true);
    D.SetSwitch(dsPreviewOnly, true);
    if (Fit) {
        D.FitMode = fmTextWidth;
        int32_t Percent;
        {
            // The fit is measured against the bitmap as the document's view.
            TStateSwitchGuard View(D, dsHasWindow, true);
            Percent = D.FitZoomPercent();
        }
        D.SetZoom(Percent);
    } else {
        D.FitMode = fmNone;
        D.SetZoom(100);
    }
    D.ArrangePages();
    D.SetSwitch(dsPaintFirstPageOnly, true);
    D.ScrollOrigin = TPoint{0, 0};
    Bitmap.DC.SetBkMode(TRANSPARENT);
    const TPoint Org = Bitmap.DC.SetBrushOrg(0, 0);
    Bitmap.DC.SetStretchBltMode(HALFTONE);
    Bitmap.DC.SetBrushOrg(Org.X, Org.Y);
    D.Paint(&Bitmap.DC, nullptr);
    Bitmap.DC.Flush();
}

} // namespace qv
