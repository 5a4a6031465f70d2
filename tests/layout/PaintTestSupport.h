#pragma once
// Painting tests: a hand-made page that stacks a document's main paragraphs in
// one lines box (no pagination needed), rendered at 96 ppi into a bitmap, and
// golden PNG files compared within a small tolerance. With QV_UPDATE_GOLDEN=1 the
// PNG is written instead (look at it before committing it).
#include "document/Sections.h"
#include "foundation/PNG.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Box.h"
#include "layout/DocView.h"
#include "layout/PagePainting.h"
#include "platform/Dib.h"
#include "tests/layout/LayoutTestSupport.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace qv::test {

// Breaks the main-story paragraphs at the text width and stacks their lines in a
// lines box inside the margins of a page of Width x Height twips.
inline TPage* StackOnPage(TDoc& Doc, int32_t Width, int32_t Height, int32_t Margin) {
    TPage* Page = CreatePage(&Doc);
    Page->Rect = TRect{0, 0, Width, Height};
    if (!Doc.Sections.empty()) {
        // The section's page is the hand-made one, so margin lines fall on the text area.
        TPageParams& P = Doc.Sections.front()->PageParams;
        P.PageWidth = Width;
        P.PageHeight = Height;
        P.LeftMargin = P.RightMargin = P.TopMargin = P.BottomMargin = Margin;
        Doc.UpdatePagePixelSizes();
        Page->Section = Doc.Sections.front().get();
    }
    TBox* Box = CreateBox(bkBox, Page, &Doc);
    Page->Children.push_back(Box);
    Box->Flags = bfColumn | bfStoryBox | bfLinesBox;
    Box->Story = 0;
    Box->Rect = TRect{Margin, Margin, Width - Margin, Height - Margin};
    int32_t Y = 0;
    for (int32_t I = 0; I <= Doc.LastParOfStory(0); ++I) {
        TPar& P = *Doc.Par(I);
        P.InvalidateLines(true, Width - 2 * Margin);
        for (TLine* L : P.Lines) {
            L->Top = Y;
            Box->AddLine(L);
            Y += L->Height;
        }
    }
    Page->UpdatePixelRects();
    return Page;
}

// A page painted into its own bitmap with a 10-pixel border of interpage space.
inline std::unique_ptr<TServiceBitmap> RenderToBitmap(TDoc& Doc, TPage& Page) {
    const int32_t W = Page.PixelRect.Right - Page.PixelRect.Left + 20;
    const int32_t H = Page.PixelRect.Bottom - Page.PixelRect.Top + 20;
    auto Bitmap = std::make_unique<TServiceBitmap>(W, H);
    Bitmap->AllocateBits();
    RenderPage(Doc, Page, *Bitmap, 10, 10);
    GdiFlush();
    return Bitmap;
}

inline TColor PixelAt(TServiceBitmap& B, int32_t X, int32_t Y) { return PixelToColor(B.Bits()[size_t(Y) * size_t(B.Width) + size_t(X)]); }

// Compares with tests/layout/golden/<Name>.png: at most 0.3 % of the pixels may
// differ by more than 64 in a channel (antialiasing of glyph edges varies).
inline void ExpectGoldenImage(const std::string& Name, TServiceBitmap& Bitmap) {
    const std::string Path = GoldenFolder() + "/" + Name + ".png";
    if (const char* Update = std::getenv("QV_UPDATE_GOLDEN"); Update && std::string(Update) == "1") {
        ASSERT_TRUE(SaveBitmapAsPng(*Bitmap.DIB, Path));
        return;
    }
    TPNGImage Golden;
    try {
        Golden.LoadFromFile(Path);
    } catch (...) {
        FAIL() << "no golden image " << Path << " (run with QV_UPDATE_GOLDEN=1 to make it)";
    }
    ASSERT_EQ(Golden.Width, Bitmap.Width) << Name;
    ASSERT_EQ(Golden.Height, Bitmap.Height) << Name;
    int64_t Differing = 0;
    for (int32_t Y = 0; Y < Bitmap.Height; ++Y) {
        for (int32_t X = 0; X < Bitmap.Width; ++X) {
            const TColor Mine = PixelAt(Bitmap, X, Y);
            const uint32_t C = Golden.PixelColor(X, Y);
            const int R = int(C >> 16) & 255, G = int(C >> 8) & 255, B = int(C) & 255;
            if (std::abs(R - GetRValue(Mine)) > 64 || std::abs(G - GetGValue(Mine)) > 64 || std::abs(B - GetBValue(Mine)) > 64)
                ++Differing;
        }
    }
    EXPECT_LE(Differing, int64_t(Bitmap.Width) * Bitmap.Height * 3 / 1000)
        << Name << ": " << Differing << " pixels differ from " << Path;
}

} // namespace qv::test
