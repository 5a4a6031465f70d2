// The document previewer: a private, windowless document painted into a bitmap.
#include "layout/DocPreview.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/Sections.h"
#include "document/ViewState.h"
#include "files/DocOpen.h"
#include "foundation/Colors.h"
#include "foundation/MsgBox.h"
#include "foundation/ServiceBitmap.h"
#include "layout/LineLayout.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

TDocPreviewer::~TDocPreviewer() { Unload(); }

// Clears the document and the flag together, so it can run twice or before anything was loaded.
void TDocPreviewer::Unload() {
    Doc.reset();
    Loaded = false;
}

bool TDocPreviewer::LoadDocument(const std::string& FileName, int32_t FormatId) {
    // The old document goes before the new file is read, so a failed load leaves the previewer
    // empty instead of showing the earlier file.
    if (Loaded || Doc) Unload();
    // A load that runs while another document is being read takes a read block of
    // its own inside the open routine, so the other reader's buffer is untouched.
    Doc = OpenDocForPreview(FileName, FormatId > dfDetect ? dfDetect : FormatId);
    Loaded = Doc != nullptr;
    return Loaded;
}

std::unique_ptr<TDoc> OpenDocForPreview(const std::string& Path, int32_t Format, bool SkipReading, int32_t* ReadFormat) {
    auto Fresh = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.FromMemory = 0;
    Options.Format = Format;
    Options.FileName = Path;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.NoCopyQuestion = true;
    Flags.Preview = true;
    Flags.ReadOnly = true;
    Flags.SuppressOpenError = true;
    // The main window's status text stays as it was.
    Flags.KeepStatusText = true;
    Flags.SkipReading = SkipReading;
    bool Ok = false;
    // Nothing is asked or shown: a file that cannot be read is simply not previewed.
    const bool WereSuppressed = MessageBoxesSuppressed;
    MessageBoxesSuppressed = true;
    // Puts back the value found on entry instead of plain false, so a caller that had already
    // suppressed messages keeps them suppressed. As a destructor it runs on the return paths and
    // on an exception that the catch below does not take.
    struct TRestore {
        bool Value;
        ~TRestore() { MessageBoxesSuppressed = Value; }
    } Restore{WereSuppressed};
    try {
        TOpenResult Result;
        Ok = OpenDocument(*Fresh, Options, Flags, &Result);
    } catch (const std::exception&) {
        Ok = false;
    }
    if (!Ok) return nullptr;
    // Written only on success; after a failure the caller's variable keeps the value it had.
    if (ReadFormat) *ReadFormat = Options.Format;
    return Fresh;
}

void TDocPreviewer::PaintToBitmap(TServiceBitmap& Bitmap, bool Fit) {
    if (!Loaded || !Doc) return;
    TDoc& D = *Doc;
    EnsureLayoutGraphics();
    // For example, a page of 794 by 1123 pixels on a 1920 by 1080 screen gives a bitmap of 1920 by
    // 1143. Without a section the page counts as 0 by 0 and the screen's size decides.
    if (!Fit) {
        int32_t PageW = 0, PageH = 0;
        if (TSection* Section = D.PageSectionOfPar(0)) {
            PageW = D.ScaledTwipsToPixelsX(Section->PageParams.PageWidth, 100);
            PageH = D.ScaledTwipsToPixelsY(Section->PageParams.PageHeight, 100);
        }
        const TScreenInfo Screen = GetScreenInfo();
        const int32_t W = std::max(Screen.Width, PageW + 20), H = std::max(Screen.Height, PageH + 20);
        // The bits are made again only when the size changes, so painting pages of one size in
        // turn reuses them.
        if (W != Bitmap.Width || H != Bitmap.Height || !Bitmap.DIB) {
            Bitmap.Width = W;
            Bitmap.Height = H;
            Bitmap.AllocateBits();
        }
    }
    if (!Bitmap.DIB) Bitmap.AllocateBits();
    // The zoom has to be set before the pages are arranged, since their pixel rectangles are used
    // by the paint below.
    SetUpPreviewView(D, TSize{Bitmap.Width, Bitmap.Height}, Fit ? fmTextWidth : fmNone);
    D.ArrangePages();
    D.SetSwitch(dsPaintFirstPageOnly, true);
    D.ScrollOrigin = TPoint{0, 0};
    Bitmap.DC.SetBkMode(TRANSPARENT);
    // SetBrushOrg answers the origin it replaces, so this call serves to read it. GDI requires the
    // brush origin to be set again after HALFTONE is chosen, which the second call does with the
    // value read here.
    const TPoint Org = Bitmap.DC.SetBrushOrg(0, 0);
    Bitmap.DC.SetStretchBltMode(HALFTONE);
    Bitmap.DC.SetBrushOrg(Org.X, Org.Y);
    // Handing over the bitmap's context makes this a foreign paint: the shared view bitmap is not
    // touched, and no overlays or page frame are drawn.
    D.Paint(&Bitmap.DC, nullptr);
    Bitmap.DC.Flush();
}

int32_t PaintFormatSample(const WideString& Text, const TCharFormat& Chars, const TParFormat& Pars, int32_t PageWidth,
                          const TStyleList* Styles, TServiceBitmap& Bitmap, TRect& Content, int32_t From, int32_t To,
                          TSampleLayout* Layout) {
    Content = TRect{0, 0, 0, 0};
    TDocPreviewer Previewer;
    Previewer.Doc = std::make_unique<TDoc>(true);
    TDoc& D = *Previewer.Doc;
    if (Styles) D.Styles->AssignStyles(*Styles);
    if (TSection* Section = D.PageSectionOfPar(0)) {
        TPageParams& Page = Section->PageParams;
        Page.PageWidth = std::max<int32_t>(PageWidth, 1440);
        // Room for a sample of a few lines.
        Page.PageHeight = Layout ? std::max<int32_t>(Layout->PageHeight, 720) : 4320;
        Page.LeftMargin = Page.RightMargin = Page.TopMargin = Page.BottomMargin = Layout ? Layout->Margin : 0;
    }
    TMemory Stream;
    TCharFormat Outside = DefaultCharFormat;
    TCharFormat Inside = DefaultCharFormat;
    CharFormatOverwriteSet(Inside, Chars);
    // With "abcdef", From 2 and To 4 the stream holds the outside format, "ab", the inside format,
    // "cd", the outside format and "ef". When To is at or past the text's end there is no switch
    // back, so the paragraph mark follows the inside format.
    AppendCharFormatItems(Stream, From > 0 ? Outside : Inside);
    std::string Run;
    // Gathered text must be written before a format or a character item is appended, or it would
    // land behind that item.
    auto FlushRun = [&] {
        if (!Run.empty()) Stream.AppendText(Run);
        Run.clear();
    };
    for (size_t I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I];
        if (From > 0 && int32_t(I) == From) {
            FlushRun();
            AppendCharFormatItems(Stream, Inside);
        }
        if (To < int32_t(Text.size()) && int32_t(I) == To) {
            FlushRun();
            AppendCharFormatItems(Stream, Outside);
        }
        // Control characters are left out, tabs and line breaks included. The test comes after the
        // two format switches, so a boundary that falls on such a character still takes effect.
        if (C < 32) continue;
        if (C < 128) {
            Run += char(C);
        } else {
            FlushRun();
            AppendContentItem(Stream, icUnicodeChar, int32_t(C));
        }
    }
    FlushRun();
    AppendContentItem(Stream, icSpecialChar, tcParMark);
    D.Pars[0]->SetContent(Stream.Data, Stream.Size);
    D.Pars[0]->ParFormat = Pars;
    for (int32_t I = 1; Layout && I < Layout->ParCount; ++I) {
        TPar* Par = D.AddPar(stMain);
        Par->SetContent(Stream.Data, Stream.Size);
        Par->ParFormat = Pars;
    }
    // The document was put in by hand, and PaintToBitmap returns at once without this flag.
    Previewer.Loaded = true;
    Previewer.PaintToBitmap(Bitmap, false);
    TRect PageRect;
    D.GetPageRect(0, PageRect);
    // The scan below indexes the bits without a check of its own, so the rectangle is first cut to
    // the bitmap.
    PageRect.Left = std::max(PageRect.Left, 0);
    PageRect.Top = std::max(PageRect.Top, 0);
    PageRect.Right = std::min(PageRect.Right, Bitmap.Width);
    PageRect.Bottom = std::min(PageRect.Bottom, Bitmap.Height);
    if (Layout) Layout->PageRect = PageRect;
    const uint32_t* Bits = Bitmap.Bits();
    // Counts the first paragraph only, even when Layout asked for more.
    const int32_t Lines = D.Pars[0]->LineCount();
    if (!Bits || PageRect.Right <= PageRect.Left || PageRect.Bottom <= PageRect.Top) return Lines;
    // What differs from the page's own colour is the sample (the page's frame and
    // shadow lie outside its rectangle).
    const TColor Back = ColorManagerExists() ? (*ColorManager().Current)[crPageBackground] : RGB(255, 255, 255);
    // A TColor keeps red in its lowest byte, a bitmap pixel keeps it in bits 16 to 23: RGB(255, 0,
    // 0) becomes 0xFF0000. The scan masks off the pixel's top byte to match.
    const uint32_t BackPixel = uint32_t(GetRValue(Back)) << 16 | uint32_t(GetGValue(Back)) << 8 | GetBValue(Back);
    // The bounds start inside out, so the first differing pixel sets all four: one at (5, 7) gives
    // 5, 7, 6, 8. If none differs they stay inverted and Content remains empty.
    int32_t Left = PageRect.Right, Top = PageRect.Bottom, Right = PageRect.Left, Bottom = PageRect.Top;
    for (int32_t Y = PageRect.Top + 1; Y < PageRect.Bottom - 1; ++Y)
        for (int32_t X = PageRect.Left + 1; X < PageRect.Right - 1; ++X)
            if ((Bits[size_t(Y) * size_t(Bitmap.Width) + size_t(X)] & 0xFFFFFF) != BackPixel) {
                Left = std::min(Left, X);
                Right = std::max(Right, X + 1);
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y + 1);
            }
    if (Right > Left && Bottom > Top) Content = TRect{Left, Top, Right, Bottom};
    return Lines;
}

void SetUpPreviewView(TDoc& D, TSize View, uint8_t FitMode) {
    D.SetSwitch(dsCaretUpdates, false);
    D.ViewSize = View;
    D.ScrollOrigin = TPoint{0, 0};
    D.SetSwitch(dsFixedViewSize, true);
    D.SetSwitch(dsPreviewOnly, true);
    D.FitMode = FitMode;
    if (FitMode == fmNone) {
        D.SetZoom(100);
        return;
    }
    int32_t Percent;
    {
        // The fit is measured against the given view as the document's window.
        TStateSwitchGuard Window(D, dsHasWindow, true);
        Percent = D.FitZoomPercent();
    }
    // A fit of 7 percent becomes 10, one of 620 becomes 500.
    D.SetZoom(std::clamp(Percent, 10, 500));
}

} // namespace qv
