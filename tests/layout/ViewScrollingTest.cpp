// Scrolling the view: a short scroll moves the window's painted pixels and paints
// only the uncovered strip, one of 17/20 of the view or more paints everything;
// two documents side by side scroll together, keeping their offset, without the
// mirrored scroll bouncing back.
#include "document/Doc.h"
#include "foundation/Colors.h"
#include "foundation/MsgBox.h"
#include "layout/DocForm.h"
#include "layout/ViewGeometry.h"
#include "layout/ViewScrolling.h"
#include "tests/layout/PaintTestSupport.h"

#include <QApplication>
#include <QImage>

namespace qv {
namespace QV_FILE_NS {

class ViewScrollWindow : public test::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        SavedSuppressed = MessageBoxesSuppressed;
        MessageBoxesSuppressed = true;
        Doc = test::MakeEditableDoc();
        test::SetParContent(*Doc, 0, test::Styled(test::TimesFont(), 24).Run("Scrolled").Mark());
        Form = new TDocForm(*Doc);
        Form->resize(500, 300);
        Form->show();
        QApplication::processEvents();
        Doc->PaginateAll();
        Form->RefreshLayout();
        SavedBackground = PaintPalette()[crPageBackground];
    }
    void TearDown() override {
        PaintPalette().Colors[crPageBackground].SetColor(SavedBackground);
        delete Form;
        Doc.reset();
        MessageBoxesSuppressed = SavedSuppressed;
    }
    std::unique_ptr<TDoc> Doc;
    TDocForm* Form = nullptr;
    bool SavedSuppressed = false;
    TColor SavedBackground = 0;
};

// Pixels of the view area where two window images differ, and how many of
// them show the given colour in the first.
struct TViewDiff {
    int32_t Different = 0;
    int32_t FirstShows = 0;
};
TViewDiff CompareViews(const QImage& A, const QImage& B, const TRect& View, int32_t Top, int32_t Bottom, QColor Colour) {
    TViewDiff D;
    for (int32_t Y = Top; Y < Bottom; ++Y)
        for (int32_t X = 0; X < View.Right - View.Left; ++X) {
            const QColor P = A.pixelColor(View.Left + X, View.Top + Y);
            if (P != B.pixelColor(View.Left + X, View.Top + Y)) ++D.Different;
            if (P == Colour) ++D.FirstShows;
        }
    return D;
}

TEST_F(ViewScrollWindow, AShortScrollMovesThePaintedViewAndPaintsOnlyTheStrip) {
    const int32_t H = Form->ViewHeight;
    ASSERT_GT(H, 100);
    ASSERT_GT(Doc->DocExtent.Cy, H * 2);
    const TRect View{Form->ViewRect.Left, Form->ViewRect.Top, Form->ViewRect.Left + Form->ViewWidth, Form->ViewRect.Top + H};
    Form->grab();   // the view is painted once
    Form->HideCaretNow();
    // A new page colour shows only where the view is painted anew.
    const QColor Fresh(200, 230, 200);
    PaintPalette().Colors[crPageBackground].SetColor(RGB(200, 230, 200));
    const int32_t Short = H * 17 / 20 - 1;
    Doc->ScrollViewVert(Doc->ScrollOrigin.Y + Short);
    EXPECT_EQ(Doc->ScrollOrigin.Y, Short);
    const QImage Scrolled = Form->grab().toImage();
    Form->InvalidateView();
    const QImage Repainted = Form->grab().toImage();
    // The uncovered strip at the bottom is what a full paint shows there.
    const TViewDiff Strip = CompareViews(Scrolled, Repainted, View, H - Short, H, Fresh);
    EXPECT_EQ(Strip.Different, 0);
    EXPECT_GT(Strip.FirstShows, 100);
    // Above it the moved pixels still show the old page colour.
    const TViewDiff Moved = CompareViews(Scrolled, Repainted, View, 0, H - Short, Fresh);
    EXPECT_EQ(Moved.FirstShows, 0);
    EXPECT_GT(Moved.Different, 100);
    // A scroll of 17/20 of the view height (or more) paints everything anew.
    PaintPalette().Colors[crPageBackground].SetColor(RGB(230, 200, 200));
    const int32_t Long = (H * 17 + 19) / 20;
    Doc->ScrollViewVert(Doc->ScrollOrigin.Y - Long);
    const QImage Far = Form->grab().toImage();
    Form->InvalidateView();
    const QImage FarRepainted = Form->grab().toImage();
    const TViewDiff Whole = CompareViews(Far, FarRepainted, View, 0, H, QColor(230, 200, 200));
    EXPECT_EQ(Whole.Different, 0);
    EXPECT_GT(Whole.FirstShows, 100);
}

// The painted pixels moved in place up and down show what a full paint shows.
TEST_F(ViewScrollWindow, ShortScrollsBothWaysShowWhatAFullPaintShows) {
    const int32_t H = Form->ViewHeight;
    ASSERT_GT(Doc->DocExtent.Cy, H * 2);
    const TRect View{Form->ViewRect.Left, Form->ViewRect.Top, Form->ViewRect.Left + Form->ViewWidth, Form->ViewRect.Top + H};
    Form->grab();
    Form->HideCaretNow();
    for (const int32_t Step : {H / 3, -H / 5, H / 2, -H / 4, 1, -1}) {
        const int32_t Before = Doc->ScrollOrigin.Y;
        Doc->ScrollViewVert(Before + Step);
        ASSERT_EQ(Doc->ScrollOrigin.Y, Before + Step);
        const QImage Scrolled = Form->grab().toImage();
        Form->InvalidateView();
        const QImage Repainted = Form->grab().toImage();
        EXPECT_EQ(CompareViews(Scrolled, Repainted, View, 0, H, QColor()).Different, 0) << Step;
    }
}

// Two documents with a page each, arranged for an 800 x 300 view.
std::unique_ptr<TDoc> ScrollDoc() {
    EnsureLayoutGraphics();
    auto Doc = std::make_unique<TDoc>(true);
    Doc->SetSwitch(dsHeadless, false);
    Doc->SetSwitch(dsHasWindow, true);
    Doc->SetSwitch(dsViewNotReady, false);
    Doc->ViewSize = TSize{800, 300};
    Doc->UpdatePagePixelSizes();
    test::SetParContent(*Doc, 0, test::Styled(test::ArialFont(), 24).Run("Side by side").Mark());
    Doc->PaginateAll();
    Doc->ArrangePages();
    return Doc;
}

TEST(ViewScrollSync, TheOtherDocumentFollowsKeepingItsOffsetWithoutBouncing) {
    auto A = ScrollDoc(), B = ScrollDoc();
    ASSERT_GT(A->DocExtent.Cy, 600);
    B->ScrollVertTo(50);
    SetSideBySidePair(A.get(), B.get());
    // Not synchronised yet: nothing follows.
    A->ScrollVertTo(20);
    EXPECT_EQ(B->ScrollOrigin.Y, 50);
    SetSynchronisedScrolling(true);
    A->ScrollVertTo(200);
    EXPECT_EQ(B->ScrollOrigin.Y, 230);
    EXPECT_EQ(A->ScrollOrigin.Y, 200);
    B->ScrollVertTo(100);
    EXPECT_EQ(A->ScrollOrigin.Y, 70);
    // Only the document the user acts on leads.
    SetActingDocumentQuery([&] { return A.get(); });
    B->ScrollVertTo(150);
    EXPECT_EQ(A->ScrollOrigin.Y, 70);
    A->ScrollVertTo(90);
    EXPECT_EQ(B->ScrollOrigin.Y, 120);
    SetActingDocumentQuery(nullptr);
    SetSynchronisedScrolling(false);
    A->ScrollVertTo(10);
    EXPECT_EQ(B->ScrollOrigin.Y, 120);
    SetSideBySidePair(nullptr, nullptr);
    A->FreePages();
    B->FreePages();
}

} // namespace
} // namespace qv
