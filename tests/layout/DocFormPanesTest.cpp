// The parts around a document window's view: the rulers lined up with the page
// and edited by real mouse drags (one undoable edit each, with guide lines
// through the view), the split view's dimmed picture pane and its bar, and the
// ruler's picture of a table row.
#include "document/Doc.h"
#include "document/Sections.h"
#include "document/TabManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/ScrollControlsW.h"
#include "foundation/ServiceBitmap.h"
#include "layout/DocForm.h"
#include "layout/DocFormPanes.h"
#include "layout/RulerBar.h"
#include "layout/SplitView.h"
#include "layout/ViewGeometry.h"
#include "platform/WinApi.h"
#include "tests/layout/HitTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qv {

namespace QV_FILE_NS {

class DocFormPanes : public test::LayoutTest {
protected:
    std::unique_ptr<TDoc> Doc;
    TDocForm* Form = nullptr;
    TViewOptions SavedView;
    uint8_t SavedUnit = 0;
    bool SavedSuppressed = false;

    void SetUp() override {
        LayoutTest::SetUp();
        InitRulerMetrics(96);
        SetNewTabKind(tkLeft);
        SavedView = Options.View;
        SavedUnit = Options.General.Measurements;
        SavedSuppressed = MessageBoxesSuppressed;
        MessageBoxesSuppressed = true;
        Options.General.Measurements = 1;   // inches: half an inch is 48 px and snaps
        Doc = test::MakeEditableDoc();
        for (int32_t I = 0; I < 6; ++I) test::SetParContent(*Doc, I, test::TextPar("paragraph " + std::to_string(I)));
        MakePos(0, 1, Doc->Caret);
    }
    void TearDown() override {
        delete Form;
        Form = nullptr;
        Doc.reset();
        Options.View = SavedView;
        Options.General.Measurements = SavedUnit;
        MessageBoxesSuppressed = SavedSuppressed;
    }
    void Show(int32_t Width, int32_t Height) {
        Form = new TDocForm(*Doc);
        Form->resize(Width, Height);
        Form->show();
        Doc->PaginateAll();
        Form->RefreshLayout();
        QApplication::processEvents();
    }
    void Drag(QWidget* W, QPoint From, QPoint To) {
        QTest::mousePress(W, Qt::LeftButton, Qt::NoModifier, From);
        QTest::mouseMove(W, (From + To) / 2);
        QTest::mouseMove(W, To);
        QTest::mouseRelease(W, Qt::LeftButton, Qt::NoModifier, To);
    }
    TPaneFeedback& Feedback() { return *static_cast<TPaneFeedback*>(Form->PaneFeedback); }
    // Window x of the page's left text edge and y of its top text edge, as the view shows them.
    TPoint TextCorner() {
        const TRect Page = DocPageRect(*Doc, 0);
        const TPageParams& P = Doc->Sections[0]->PageParams;
        return Form->ViewToClient(TPoint{Page.Left + Doc->TwipsToPixelsX(P.LeftMargin), Page.Top + Doc->TwipsToPixelsY(P.TopMargin)});
    }
    QRgb PixelAt(const QImage& Image, TPoint P) { return Image.pixel(P.X, P.Y) & 0xFFFFFF; }
};

TEST_F(DocFormPanes, RulersLineUpWithThePageAndTheirDragsAreOneEditEach) {
    Options.View.Ruler = 1;
    Options.View.VerRuler = 1;
    Show(900, 700);
    TRulerBar* H = Form->Ruler;
    TRulerBar* V = Form->VerRuler;
    ASSERT_TRUE(H && V && H->isVisible() && V->isVisible());
    EXPECT_EQ(Form->ViewRect.Left, V->x() + V->width());
    EXPECT_EQ(Form->ViewRect.Top, H->y() + H->height());
    // The cores begin where the view shows the text begin.
    H->RefreshFromDocument();
    V->RefreshFromDocument();
    EXPECT_EQ(H->x() + H->Model.Core.Left, TextCorner().X);
    EXPECT_EQ(V->y() + V->Model.Core.Top, TextCorner().Y);

    const int32_t Start = Doc->UndoIndex;
    // The left margin edge, half an inch right; the guide runs through the view at the new edge.
    const int32_t Edge = H->Model.Core.Left;
    QTest::mousePress(H, Qt::LeftButton, Qt::NoModifier, QPoint(Edge - 1, 10));
    QTest::mouseMove(H, QPoint(Edge + 49, 10));
    ASSERT_EQ(Feedback().Lines.size(), 1u);
    EXPECT_TRUE(Feedback().isVisible());
    EXPECT_TRUE(Doc->RulerTracking);
    const int32_t Guide = Feedback().Lines[0].At;
    EXPECT_EQ(Feedback().Lines[0].From, Form->ViewRect.Top);
    QTest::mouseRelease(H, Qt::LeftButton, Qt::NoModifier, QPoint(Edge + 49, 10));
    EXPECT_FALSE(Doc->RulerTracking);
    EXPECT_FALSE(Feedback().isVisible());
    EXPECT_EQ(Doc->Sections[0]->PageParams.LeftMargin, 1440 + 720);
    EXPECT_EQ(Doc->UndoIndex, Start + 1);
    Doc->ArrangePages();
    EXPECT_EQ(Guide, TextCorner().X);

    // The hanging indent marker, now at the moved edge.
    H->RefreshFromDocument();
    Drag(H, QPoint(H->Model.Core.Left, 14), QPoint(H->Model.Core.Left + 48, 14));
    EXPECT_EQ(GetParFormatField(Doc->Pars[0]->ParFormat, paLeftIndent), 720);
    EXPECT_EQ(Doc->UndoIndex, Start + 2);
    // A click on the core adds a tab stop two inches in.
    QTest::mouseClick(H, Qt::LeftButton, Qt::NoModifier, QPoint(H->Model.Core.Left + 192, 10));
    const TTabTable* List = TabManager().TabList(GetParFormatField(Doc->Pars[0]->ParFormat, paTabs));
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->Count(), 1);
    EXPECT_EQ(Doc->UndoIndex, Start + 3);
    // The top margin on the vertical ruler.
    V->RefreshFromDocument();
    Drag(V, QPoint(10, V->Model.Core.Top - 1), QPoint(10, V->Model.Core.Top + 47));
    EXPECT_EQ(Doc->Sections[0]->PageParams.TopMargin, 1440 + 720);
    EXPECT_EQ(Doc->UndoIndex, Start + 4);
    for (int I = 0; I < 4; ++I) Doc->Undo(false);
    EXPECT_EQ(Doc->Sections[0]->PageParams.LeftMargin, 1440);
    EXPECT_EQ(Doc->Sections[0]->PageParams.TopMargin, 1440);
}

TEST_F(DocFormPanes, RulersFollowTheViewOptions) {
    Options.View.Ruler = 1;
    Options.View.VerRuler = 0;
    Show(600, 400);
    EXPECT_TRUE(Form->Ruler->isVisible());
    EXPECT_FALSE(Form->VerRuler->isVisible());
    EXPECT_EQ(Form->ViewRect.Left, 0);
    // Draft wrapped to the window has no rulers at all.
    Options.View.VerRuler = 1;
    Doc->SetViewMode(vmDraftWrapped);
    Form->RefreshLayout();
    EXPECT_FALSE(Form->Ruler->isVisible());
    EXPECT_FALSE(Form->VerRuler->isVisible());
    EXPECT_EQ(Form->ViewRect.Top, 0);
}

TEST_F(DocFormPanes, SplitShowsTwoPanesWithTheInactiveOneDimmed) {
    Options.View.Flags = uint16_t((Options.View.Flags | 0x2000) & ~0x1000);   // dimmed, stacked
    Show(600, 500);
    Doc->ToggleSplitView();
    QApplication::processEvents();
    ASSERT_TRUE(Form->InactivePane && Form->SplitBar);
    EXPECT_TRUE(Form->InactivePane->isVisible());
    EXPECT_TRUE(Form->SplitBar->isVisible());
    EXPECT_EQ(Form->InactivePane->geometry(), QRect(0, 252, 600, 248));
    EXPECT_EQ(Form->SplitBar->geometry(), QRect(0, 248, 600, 4));
    EXPECT_LE(Form->ViewRect.Bottom, 248);
    EXPECT_FALSE(Doc->Switch(dsInactivePaneStale));
    // The same place of the page, white in the live pane, 10/12 of white in the picture.
    const QImage Shot = Form->grab().toImage();
    const TRect Page = DocPageRect(*Doc, 0);
    const TPoint InPage{Page.Left + 10, Page.Top + 10};   // the top-left margin: no text
    const TPoint Live = Form->ViewToClient(InPage);
    const TPoint Other = SplitState(*Doc).Other.Scroll;
    const TPoint Pictured{InPage.X - Other.X + Form->ViewRect.Left, InPage.Y - Other.Y + 252};
    ASSERT_LT(Live.Y, 248);
    EXPECT_EQ(PixelAt(Shot, Live), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(Shot, Pictured), 0xD4D4D4u);

    // A click on the picture makes it the live pane.
    QTest::mouseClick(Form->InactivePane, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(SplitState(*Doc).ActivePane, 1);
    EXPECT_EQ(Form->InactivePane->geometry(), QRect(0, 0, 600, 248));
    EXPECT_GE(Form->ViewRect.Top, 252);

    // The bar dragged far up stops at 20%, its hint showing the ratio on the way.
    auto* Bar = static_cast<TSVResizer*>(Form->SplitBar);
    QTest::mousePress(Bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 2));
    QTest::mouseMove(Bar, QPoint(100, -400));
    EXPECT_TRUE(Bar->Hint()->isVisible());
    EXPECT_EQ(Bar->Hint()->text(), "20%");
    ASSERT_EQ(Feedback().Rects.size(), 1u);
    EXPECT_EQ(Feedback().Rects[0].Top, 0 + MulDiv(496, 2000, 10000));
    QTest::mouseRelease(Bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, -400));
    EXPECT_FALSE(Bar->Hint()->isVisible());
    EXPECT_EQ(Doc->SplitPosition, 2000);
    EXPECT_EQ(Form->SplitBar->geometry().top(), MulDiv(496, 2000, 10000));

    Doc->ToggleSplitView();
    EXPECT_FALSE(Form->InactivePane->isVisible());
    EXPECT_EQ(Form->ViewRect.Bottom, 500 - (Form->HorzScrollBar->isVisible() ? TScrollBarEx::SystemThickness() : 0));
}

TEST(PaneFeedbackGuides, DotsAtTwoAndFourOfEightOrSparser) {
    const bool Dense[8] = {true, false, true, false, true, false, false, false};
    const bool Sparse[8] = {true, false, false, false, true, false, false, false};
    for (int32_t Step = 0; Step < 16; ++Step) {
        EXPECT_EQ(GuideDotAt(Step, false), Dense[Step % 8]) << Step;
        EXPECT_EQ(GuideDotAt(Step, true), Sparse[Step % 8]) << Step;
    }
}

// ---------------------------------------------------------------------------
// The ruler's picture of the caret's table row

class RulerCells : public test::HitFixture {};

TEST_F(RulerCells, TheCaretRowsCellBoundariesAndTheCellsTextArea) {
    Row({1440, 2880}, {"a1", "b1"});
    Text(NextPar()->Index, "after");
    Layout();
    MakePos(1, 0, Doc.Caret);   // in b1
    Doc.Caret.Line = 0;
    InitRulerMetrics(96);
    TRuler Ruler(Doc, false);
    Ruler.Width = 600;
    Ruler.Height = 26;
    Ruler.Refresh();
    const TRulerModeInfo& S = Ruler.State;
    // Two cells: the row's left edge, the boundary between them and the right edge.
    ASSERT_EQ(S.CellCount, 3);
    const int32_t Inch = Doc.TwipsToPixelsX(1440);
    EXPECT_LE(S.CellEdges[1].X, Inch);
    EXPECT_GE(S.CellEdges[1].Y, Inch);
    EXPECT_LT(S.CellEdges[0].X, S.CellEdges[1].X);
    EXPECT_NEAR(S.CellEdges[2].Y, 2 * Inch, 1);
    // The caret's cell is b1: its text lies between the boundaries.
    EXPECT_EQ(S.CellLeft, S.CellEdges[1].Y);
    EXPECT_EQ(S.CellRight, S.CellEdges[2].X);
    // The indent markers stand at the cell's text, and the boundary is a part.
    EXPECT_EQ(Ruler.HitTest({Ruler.Core.Left + S.CellLeft, 14}).Part, rpHangingIndent);
    // (the row's left edge: the markers stand on the inner boundaries of b1)
    EXPECT_EQ(Ruler.HitTest({Ruler.Core.Left + S.CellEdges[0].X + 1, 10}).Part, rpCellBoundary);
    // Outside the table the ruler shows no cells.
    MakePos(Doc.ParCount() - 1, 0, Doc.Caret);
    Ruler.Refresh();
    EXPECT_EQ(Ruler.State.CellCount, 0);
}

} // namespace
} // namespace qv
