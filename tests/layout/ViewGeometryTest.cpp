// View geometry without pages: a document is arranged as one page of its first
// section, the draft sizes follow the widest table row, and header/footer labels
// name the section when there are several. With pages: the built pages take their
// place in document space, and hiding white space trims the page tops.
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "layout/DocForm.h"
#include "layout/Pagination.h"
#include "layout/ViewGeometry.h"
#include "tests/layout/PaintTestSupport.h"

#include <QApplication>
#include <QKeyEvent>

#include <functional>
#include <string>

namespace qv {
namespace QV_FILE_NS {

std::unique_ptr<TDoc> ViewDoc(int32_t Width, int32_t Height) {
    auto Doc = std::make_unique<TDoc>(true);
    Doc->SetSwitch(dsHeadless, false);
    Doc->SetSwitch(dsHasWindow, true);
    Doc->SetSwitch(dsViewNotReady, false);
    Doc->ViewSize = TSize{Width, Height};
    Doc->UpdatePagePixelSizes();
    return Doc;
}

TEST(ViewGeometry, ADocumentWithoutPagesIsArrangedAsOnePage) {
    const TViewOptions Saved = Options.View;
    Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
    auto Doc = ViewDoc(800, 600);
    const TPageParams& P = Doc->Sections.front()->PageParams;
    Doc->ArrangePages();
    const int32_t PagePixels = Doc->TwipsToPixelsY(P.PageHeight);
    EXPECT_EQ(Doc->DocExtent.Cy, 10 + PagePixels + 10);
    EXPECT_EQ(Doc->DocExtent.Cx, std::max(800, Doc->MaxPageSizes.ZoomedWidth + 20));
    // With the white space of pages hidden the gaps are 5 pixels.
    Options.View.Flags = uint16_t(Options.View.Flags | 0x08);
    Doc->DocExtent = TSize{};
    Doc->ArrangePages();
    EXPECT_EQ(Doc->DocExtent.Cy, 5 + PagePixels + 5);
    Options.View = Saved;
}

TEST(ViewGeometry, DraftWidthFollowsTheWidestTableRow) {
    auto Doc = ViewDoc(800, 600);
    Doc->ViewMode = vmDraft;
    TDraftSizes D;
    GetDraftSizes(*Doc, D);
    const TPageParams& P = Doc->Sections.front()->PageParams;
    EXPECT_EQ(D.TextWidth, P.PageWidth - P.LeftMargin - P.RightMargin);
    EXPECT_EQ(D.Width, D.TextWidth);
    TTableRow* Row = Doc->AddTableRow();
    Row->LeftEdge = -200;
    Row->Cells.resize(1);
    Row->Cells[0].RightEdge = 12000;
    GetDraftSizes(*Doc, D);   // cached until invalidated
    EXPECT_EQ(D.TextWidth, P.PageWidth - P.LeftMargin - P.RightMargin);
    InvalidateDraftSizes(*Doc);
    GetDraftSizes(*Doc, D);
    EXPECT_EQ(D.TextWidth, 12200);
    EXPECT_TRUE(TakeDraftSizesChanged(*Doc));
    EXPECT_FALSE(TakeDraftSizesChanged(*Doc));
}

TEST(ViewGeometry, MirroredMarginsSwapOnEvenPages) {
    auto Doc = ViewDoc(800, 600);
    TPageParams P = Doc->Sections.front()->PageParams;
    P.LeftMargin = 1000;
    P.RightMargin = 2000;
    P.MirrorMargins = 1;
    int32_t L, R, Lp, Rp;
    SideMarginsOfPage(*Doc, P, 0, L, R, Lp, Rp);
    EXPECT_EQ(L, 1000);
    SideMarginsOfPage(*Doc, P, 1, L, R, Lp, Rp);
    EXPECT_EQ(L, 2000);
    EXPECT_EQ(R, 1000);
}

TEST(ViewGeometry, HeaderLabelNamesTheSectionWhenThereAreSeveral) {
    EnsureLayoutGraphics();
    TDoc Doc(true);
    TPage* Page = CreatePage(&Doc);
    Page->Section = Doc.Sections.front().get();
    EXPECT_EQ(HeaderFooterLabel(Doc, *Page, 0, false), "Header");
    EXPECT_EQ(HeaderFooterLabel(Doc, *Page, 0, true), "Footer");
    TSection* Second = Doc.AddSection(1);
    Second->Number = 1;
    Page->Section = Second;
    EXPECT_EQ(HeaderFooterLabel(Doc, *Page, 3, false), "Section 2 Header");
    Second->PageParams.FacingPages = 1;
    EXPECT_EQ(HeaderFooterLabel(Doc, *Page, 3, false), "Section 2 Even Page Header");
    EXPECT_EQ(HeaderFooterLabel(Doc, *Page, 2, true), "Section 2 Odd Page Footer");
    ReleaseBox(Page);
}

// A document of a few lines, laid out into pages for an 800 x 600 view.
std::unique_ptr<TDoc> PaginatedViewDoc() {
    EnsureLayoutGraphics();   // the fonts the text is laid out in
    auto Doc = ViewDoc(800, 600);
    for (int32_t I = 0; I < 3; ++I)
        test::SetParContent(*Doc, I, test::Styled(test::ArialFont(), 24).Run("Line " + std::to_string(I)).Mark());
    Doc->PaginateAll();
    return Doc;
}

TEST(ViewGeometry, BuiltPagesTakeTheirPlaceInDocumentSpace) {
    const TViewOptions Saved = Options.View;
    Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
    auto Doc = PaginatedViewDoc();
    ASSERT_EQ(Doc->PageCount(), 1);
    TPage& Page = *PageAt(*Doc, 0);
    TRect R;
    Doc->GetPageRect(0, R);
    EXPECT_EQ(R.Top, 10);
    EXPECT_EQ(R.Bottom - R.Top, Doc->TwipsToPixelsY(Page.Height()));
    EXPECT_EQ(Doc->DocExtent.Cy, std::max(600, R.Bottom + 10));
    EXPECT_EQ(FirstVisiblePageIndex(*Doc), 0);
    EXPECT_EQ(LastVisiblePageIndex(*Doc), 0);
    Options.View = Saved;
    Doc->FreePages();
}

TEST(ViewGeometry, HiddenWhiteSpaceTrimsThePageTopAndItsBoxesFollow) {
    const TViewOptions Saved = Options.View;
    Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
    auto Doc = PaginatedViewDoc();
    ASSERT_EQ(Doc->PageCount(), 1);
    TPage& Page = *PageAt(*Doc, 0);
    ASSERT_FALSE(Page.Children.empty());
    TBox& Body = *Page.Children.front();
    const int32_t FullTop = Body.PixelRect.Top;
    EXPECT_EQ(FullTop, Doc->TwipsToPixelsY(Body.Rect.Top));
    // The page is shown from 100 twips above its first box: the box moves up with it
    // and stays inside the shortened page.
    Options.View.Flags = uint16_t(Options.View.Flags | 0x08);
    Doc->ArrangePages();
    const int32_t Cut = Body.Rect.Top - 100;
    ASSERT_GT(Cut, 0);
    EXPECT_EQ(Page.TopTrim, Cut);
    EXPECT_EQ(Body.PixelRect.Top, FullTop - Doc->TwipsToPixelsY(Cut));
    EXPECT_EQ(Page.PixelRect.Bottom - Page.PixelRect.Top, Doc->TwipsToPixelsY(Page.Height() - Cut));
    EXPECT_LE(Body.PixelRect.Bottom, Page.PixelRect.Bottom - Page.PixelRect.Top);
    // Showing white space again puts everything back.
    Options.View = Saved;
    Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
    Doc->ArrangePages();
    EXPECT_EQ(Page.TopTrim, 0);
    EXPECT_EQ(Body.PixelRect.Top, FullTop);
    Options.View = Saved;
    Doc->FreePages();
}

TEST(ViewGeometry, ADraftPageReachesDownToItsLowestFloatingObject) {
    auto Doc = PaginatedViewDoc();
    ASSERT_EQ(Doc->PageCount(), 1);
    Doc->ViewMode = vmDraft;
    TPage& Page = *PageAt(*Doc, 0);
    Doc->ArrangePages();
    const int32_t Boxes = Page.PixelRect.Bottom - Page.PixelRect.Top;
    int32_t Top = INT32_MAX, Bottom = INT32_MIN;
    for (const TBox* C : Page.Children) {
        Top = std::min(Top, C->Rect.Top);
        Bottom = std::max(Bottom, C->Rect.Bottom);
    }
    EXPECT_EQ(Boxes, Doc->TwipsToPixelsY(Bottom - Top) - 1);
    // A floating object hanging below the text makes the page taller, down to its bottom.
    // (Page rectangles stand moved up by the page's trim.)
    TShape* Shape = Doc->AddShape();
    Shape->PageRect = TRect{0, Bottom - Page.TopTrim, 1440, Bottom + 2000 - Page.TopTrim};
    Page.Shapes.push_back(Shape);
    Doc->ArrangePages();
    EXPECT_EQ(Page.PixelRect.Bottom - Page.PixelRect.Top, Doc->TwipsToPixelsY(Bottom + 2000 - Top) - 1);
    // Arranging again keeps the height: the object's rectangle moved with the trim.
    Doc->ArrangePages();
    EXPECT_EQ(Page.PixelRect.Bottom - Page.PixelRect.Top, Doc->TwipsToPixelsY(Bottom + 2000 - Top) - 1);
    Page.Shapes.clear();
    Doc->FreePages();
}

// Every box's pixel rectangle and insets on every built page, with the page's
// place in document space.
std::string DumpPixelRects(TDoc& Doc) {
    std::string Out;
    auto Rect = [&Out](const TRect& R) {
        Out += "[" + std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
               std::to_string(R.Bottom) + "]";
    };
    std::function<void(const TBox&, int)> Walk = [&](const TBox& B, int Depth) {
        Out.append(size_t(Depth) * 2, ' ');
        Rect(B.PixelRect);
        Rect(B.PixelInsets);
        Out += "\n";
        for (const TBox* C : B.Children)
            if (C) Walk(*C, Depth + 1);
    };
    for (int32_t I = 0; I < Doc.PageCount(); ++I) Walk(*PageAt(Doc, I), 0);
    return Out;
}

// A re-pagination from a page leaves the pages before it as they were and does
// not make their pixel rectangles again; whatever changed, the result must be
// what a full arrangement makes from twips.
TEST(ViewGeometry, ARepaginationLeavesEveryPixelRectangleAsAFullArrangementMakesIt) {
    const TViewOptions Saved = Options.View;
    Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
    EnsureLayoutGraphics();
    auto Doc = ViewDoc(800, 600);
    for (int32_t I = 0; I < 300; ++I)
        test::SetParContent(*Doc, I, test::Styled(test::ArialFont(), 24).Run("Line " + std::to_string(I) + " of the text").Mark());
    Doc->PaginateAll();
    ASSERT_GT(Doc->PageCount(), 4);
    auto ExpectFull = [&Doc](const char* Step) {
        const std::string Arranged = DumpPixelRects(*Doc);
        ForgetPagePixels(*Doc, 0);
        Doc->ArrangePages();
        EXPECT_EQ(Arranged, DumpPixelRects(*Doc)) << Step;
    };
    // Text on page 3 grows: pages from 3 on are built again.
    const int32_t OnPage3 = PageAt(*Doc, 3)->FirstLine(StoryBit(stMain))->Par->Index;
    test::SetParContent(*Doc, OnPage3, test::Styled(test::ArialFont(), 72).Run("A much taller line").Mark());
    Doc->Pars[size_t(OnPage3)]->InvalidateLines(false, 0);
    Doc->Paginate(3, 0x7FFFFFFF);
    ExpectFull("after a re-pagination from page 3");
    // Another zoom: the kept pages are made again for it too.
    Doc->Zoom = 150;
    Doc->UpdatePagePixelSizes();
    Doc->Paginate(Doc->PageCount() - 1, 0x7FFFFFFF);
    ExpectFull("after a zoom change");
    // White space hidden: the kept pages take their cut.
    Options.View.Flags = uint16_t(Options.View.Flags | 0x08);
    Doc->Paginate(2, 0x7FFFFFFF);
    ExpectFull("with white space hidden");
    Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
    // All pages freed: the new ones may reuse the old pages' memory.
    Doc->FreePages();
    Doc->Zoom = 100;
    Doc->UpdatePagePixelSizes();
    Doc->PaginateAll();
    ExpectFull("after the pages were freed");
    Options.View = Saved;
    Doc->FreePages();
}


// A scroll in a window arranges the pages again but keeps the pixel rectangles
// already made for a page: whatever the keys, the cut or a re-pagination did in
// between, they must be what a full arrangement makes from twips.
TEST(ViewGeometry, AScrollLeavesEveryPixelRectangleAsAFullArrangementMakesIt) {
    const TViewOptions Saved = Options.View;
    const bool SavedSuppressed = MessageBoxesSuppressed;
    MessageBoxesSuppressed = true;
    Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
    EnsureLayoutGraphics();
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    for (int32_t I = 0; I < 300; ++I)
        test::SetParContent(*Doc, I, test::Styled(test::ArialFont(), 24).Run("Line " + std::to_string(I) + " of the text").Mark());
    auto* Form = new TDocForm(*Doc);
    Form->resize(600, 400);
    Form->show();
    QApplication::processEvents();
    Doc->PaginateAll();
    Form->RefreshLayout();
    ASSERT_GT(Doc->PageCount(), 4);
    auto Key = [Form](int Code, Qt::KeyboardModifiers Mods) {
        QKeyEvent Press(QEvent::KeyPress, Code, Mods);
        QApplication::sendEvent(Form, &Press);
        QApplication::processEvents();
    };
    auto ExpectFull = [&Doc](const char* Step) {
        const std::string Arranged = DumpPixelRects(*Doc);
        const TSize Extent = Doc->DocExtent;
        ForgetPagePixels(*Doc, 0);
        Doc->ArrangePages();
        EXPECT_EQ(Arranged, DumpPixelRects(*Doc)) << Step;
        EXPECT_EQ(Extent.Cy, Doc->DocExtent.Cy) << Step;
    };
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(Doc->ScrollOrigin.Y, 0);
    ExpectFull("after Ctrl+End");
    // White space hidden while the view rests: the next scroll cuts every page.
    Options.View.Flags = uint16_t(Options.View.Flags | 0x08);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Doc->ScrollOrigin.Y, 0);
    ExpectFull("after Ctrl+Home with white space hidden");
    Options.View.Flags = uint16_t(Options.View.Flags & ~0x08);
    // Pages from 2 on built again (their memory may be reused), then Page Downs.
    Doc->Paginate(2, 0x7FFFFFFF);
    for (int I = 0; I < 3; ++I) Key(Qt::Key_PageDown, Qt::NoModifier);
    EXPECT_GT(Doc->ScrollOrigin.Y, 0);
    ExpectFull("after a re-pagination and Page Down");
    delete Form;
    Doc->FreePages();
    Doc.reset();
    Options.View = Saved;
    MessageBoxesSuppressed = SavedSuppressed;
}

} // namespace
} // namespace qv
