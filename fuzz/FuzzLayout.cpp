// A document of any format opened from memory, paginated to its end, and its
// first page painted as the document view paints it: never a crash, never a
// layout that does not finish.
#include "fuzz/FuzzDocSupport.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Box.h"
#include "layout/DocView.h"
#include "layout/Pagination.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::PrepareFuzzGraphics();
    qv::TDoc Doc(true);
    qv::TDocOpeningOptions Options;
    Options.FromMemory = 1;
    Options.Data = Data;
    Options.Size = int32_t(std::min<size_t>(Size, 1 << 22));
    // RTF, Write or plain text, as the first bytes say (the readers of packaged
    // formats work on files and have targets of their own).
    Options.Format = qv::DetectFormat(Data, Options.Size, Options.Size, std::string());
    qv::TOpenFlags Flags;
    Flags.SuppressOpenError = true;
    Flags.NoPrompts = true;
    if (!qv::OpenDocument(Doc, Options, Flags)) return 0;
    Doc.ViewMode = 0;
    Doc.PaginateAll();
    if (qv::TPage* Page = qv::PageAt(Doc, 0)) {
        Page->UpdatePixelRects();
        const int32_t W = std::clamp(Page->PixelRect.Right - Page->PixelRect.Left, 1, 2000);
        const int32_t H = std::clamp(Page->PixelRect.Bottom - Page->PixelRect.Top, 1, 2000);
        qv::TServiceBitmap Bitmap(W + 20, H + 20);
        Bitmap.AllocateBits();
        qv::RenderPage(Doc, *Page, Bitmap, 10, 10);
        qv::GdiFlush();
    }
    return 0;
}
