// Pagination keeps only the size of a page's header and footer boxes: the page
// painter lays their text out for the page it paints, draws it and gives the
// boxes' contents back. With white space hidden they are left out.
#include "foundation/Colors.h"
#include "foundation/Options.h"
#include "layout/Pagination.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/layout/PaintTestSupport.h"

#include <algorithm>

namespace qv {
namespace QV_FILE_NS {

using test::PixelAt;

// Painted pixels of a bitmap inside a rectangle (header text outside header
// editing is drawn dimmed, so anything but the page background counts).
int32_t HeaderPaintInk(TServiceBitmap& Bitmap, const TRect& R) {
    int32_t N = 0;
    for (int32_t Y = std::max(0, R.Top); Y < std::min(Bitmap.Height, R.Bottom); ++Y)
        for (int32_t X = std::max(0, R.Left); X < std::min(Bitmap.Width, R.Right); ++X)
            N += PixelAt(Bitmap, X, Y) != PaintPalette()[crPageBackground];
    return N;
}

class HeaderFooterPaint : public test::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        Saved = Options.View;
        Options.View.Flags = uint16_t(Options.View.Flags & ~(0x08 | 0x20));   // white space shown, no margin lines
    }
    void TearDown() override {
        Options.View = Saved;
        if (Doc) Doc->FreePages();
    }
    TViewOptions Saved;
    std::unique_ptr<TDoc> Doc;
};

TEST_F(HeaderFooterPaint, EveryPageShowsItsHeaderAndFooterText) {
    Doc = test::ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh4320\\margl720\\margr720"
                            "\\margt1080\\margb1080\\headery300\\footery300"
                            "{\\header\\pard\\f0\\fs24 HEADER TEXT\\par}{\\footer\\pard\\f0\\fs24 FOOTER TEXT\\par}"
                            "\\pard\\f0\\fs20 first page\\par\\page second page\\par}");
    ASSERT_TRUE(Doc);
    Doc->PaginateAll();
    ASSERT_GE(Doc->PageCount(), 2);
    for (int32_t I = 0; I < 2; ++I) {
        TPage& Page = *PageAt(*Doc, I);
        ASSERT_TRUE(Page.HeaderBox && Page.FooterBox) << "page " << I + 1;
        Page.UpdatePixelRects();
        auto Bitmap = test::RenderToBitmap(*Doc, Page);
        auto OnBitmap = [](const TRect& R) { return TRect{R.Left + 10, R.Top + 10, R.Right + 10, R.Bottom + 10}; };
        EXPECT_GT(HeaderPaintInk(*Bitmap, OnBitmap(Page.HeaderBox->PixelRect)), 40) << "page " << I + 1;
        EXPECT_GT(HeaderPaintInk(*Bitmap, OnBitmap(Page.FooterBox->PixelRect)), 40) << "page " << I + 1;
        EXPECT_TRUE(Page.HeaderBox->Children.empty()) << "the header's layout is given back";
        EXPECT_TRUE(Page.FooterBox->Children.empty()) << "the footer's layout is given back";

        Options.View.Flags = uint16_t(Options.View.Flags | 0x08);
        auto Hidden = test::RenderToBitmap(*Doc, Page);
        EXPECT_EQ(HeaderPaintInk(*Hidden, OnBitmap(Page.HeaderBox->PixelRect)), 0) << "page " << I + 1;
        Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
    }
}

} // namespace
} // namespace qv
