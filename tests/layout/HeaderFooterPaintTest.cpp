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

// A document whose text holds nothing (read without a paragraph, as a package whose
// body is only its section properties) still has its one page, and that page shows
// its footer: only a page after placed text is a forced blank page.
TEST_F(HeaderFooterPaint, APageOfAnEmptyTextKeepsItsFooter) {
    Doc = test::ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh4320\\margl720\\margr720"
                            "\\margt1080\\margb1080\\footery300{\\footer\\pard\\f0\\fs24 FOOTER TEXT\\par}}");
    ASSERT_TRUE(Doc);
    Doc->PaginateAll();
    ASSERT_EQ(Doc->PageCount(), 1);
    TPage& Page = *PageAt(*Doc, 0);
    ASSERT_TRUE(Page.FooterBox);
    EXPECT_TRUE(Page.FooterField);
    Page.UpdatePixelRects();
    auto Bitmap = test::RenderToBitmap(*Doc, Page);
    const TRect R = Page.FooterBox->PixelRect;
    EXPECT_GT(HeaderPaintInk(*Bitmap, TRect{R.Left + 10, R.Top + 10, R.Right + 10, R.Bottom + 10}), 40);
}

// An odd-page section that follows an odd page forces a blank page between them:
// that page alone shows neither header nor footer.
TEST_F(HeaderFooterPaint, AForcedBlankPageShowsNoFooter) {
    Doc = test::ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw5760\\paperh4320\\margl720\\margr720"
                            "\\margt1080\\margb1080\\footery300{\\footer\\pard\\f0\\fs24 FOOTER TEXT\\par}"
                            "\\pard\\f0\\fs20 first\\par\\sect\\sbkodd\\pard second\\par}");
    ASSERT_TRUE(Doc);
    Doc->PaginateAll();
    ASSERT_EQ(Doc->PageCount(), 3);
    EXPECT_TRUE(PageAt(*Doc, 0)->FooterBox);
    EXPECT_FALSE(PageAt(*Doc, 1)->FooterBox);
    EXPECT_FALSE(PageAt(*Doc, 1)->FooterField);
    EXPECT_TRUE(PageAt(*Doc, 2)->FooterBox);
}

} // namespace
} // namespace qv
