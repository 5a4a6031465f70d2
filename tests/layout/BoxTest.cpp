// Layout boxes and pages: the tree queries, growing, page states, the hit test,
// free lists and the box dump.
#include "document/Services.h"
#include "document/TableRow.h"
#include "layout/Box.h"
#include "layout/LayoutDump.h"
#include "tests/layout/LayoutTestSupport.h"

namespace qv {
namespace QV_FILE_NS {

using test::SetParContent;
using test::Styled;

// A page with one band, one column, one main story box holding one lines box.
struct TSmallTree {
    // Doc is declared before Page because Page's initializer passes its address to CreatePage.
    // Members are built in declaration order, so the order must stay.
    TDoc Doc{true};
    TPage* Page = CreatePage(&Doc);
    TBox* Band = nullptr;
    TBox* Column = nullptr;
    TBox* Story = nullptr;
    TBox* Lines = nullptr;

    // Builds the chain page, band, column, story, lines. Story and Lines start with zero height,
    // so the growth tests can read the granted amounts directly as heights.
    TSmallTree() {
        Page->Rect = TRect{0, 0, 12240, 15840};
        Band = Add(Page, bfSectionBand, 12240, 14400);
        Column = Add(Band, bfColumn, 12240, 14400);
        Column->Column = 255;
        Story = Add(Column, bfStoryBox, 12240, 0);
        Story->Story = stMain;
        Lines = Add(Story, bfLinesBox, 12240, 0);
        Lines->Story = stMain;
    }
    // Releasing the page releases the boxes below it too. This body runs before the members are
    // destroyed, so Doc still exists while its boxes go.
    ~TSmallTree() { ReleaseBox(Page); }
    // A box is linked both ways: CreateBox gets the parent, and the parent's Children gets the
    // box. Tests that build boxes without this helper do both steps themselves.
    TBox* Add(TBox* Parent, uint32_t Flags, int32_t Width, int32_t Height) {
        TBox* B = CreateBox(bkBox, Parent);
        B->Flags = Flags;
        B->Rect = TRect{0, 0, Width, Height};
        Parent->Children.push_back(B);
        return B;
    }
};

TEST(Boxes, StoryFiltersAndLineQueries) {
    EnsureLayoutGraphics();
    TSmallTree T;
    TPar& P = SetParContent(T.Doc, 0, Styled(test::ArialFont(), 20).Run("one two three four five six seven").Mark());
    P.InvalidateLines(true, 1440);
    // Stops the test here if the text did not wrap, because P.Lines[1] is read below.
    ASSERT_GE(P.LineCount(), 2);
    for (TLine* L : P.Lines) T.Lines->AddLine(L);
    // A filter of 0 accepts any story. A story bit accepts only matching boxes, so the footnote
    // bit finds nothing in this stMain tree.
    EXPECT_EQ(T.Page->FirstLine(0), P.Lines.front());
    EXPECT_EQ(T.Page->LastLine(StoryBit(stMain)), P.Lines.back());
    EXPECT_EQ(T.Page->FirstLine(StoryBit(stFootnotes)), nullptr);
    T.Lines->Story = NoStory;   // a box without a story passes every filter
    EXPECT_EQ(T.Page->CountLines(StoryBit(stFootnotes)), P.LineCount());
    EXPECT_EQ(T.Page->FirstLineOfPar(P), 0);
    EXPECT_EQ(T.Page->IndexOfLine(*P.Lines[1]), 1);
    EXPECT_EQ(T.Lines->ColumnBox(), T.Column);
    EXPECT_TRUE(T.Lines->HasAncestor(T.Band));
    EXPECT_TRUE(P.Lines[0]->IsFitPictureLine(T.Lines) == false);
    // Releasing a line takes it out of its box's slot.
    P.InvalidateLines(false, 0);
    // The band, column, story and lines boxes still stand, so IsEmpty is about lines and not about
    // child boxes.
    EXPECT_TRUE(T.Page->IsEmpty());
}

TEST(Boxes, GrowChildGrantsWholeOrNothingUnlessForced) {
    TSmallTree T;
    T.Column->MaxHeight = 14400;
    int32_t Granted = 0;
    EXPECT_TRUE(T.Story->GrowChild(T.Lines, 1000, false, Granted));
    EXPECT_EQ(Granted, 1000);
    EXPECT_EQ(T.Lines->Height(), 1000);
    EXPECT_EQ(T.Story->Height(), 1000);   // the story box grew with it
    T.Lines->MaxHeight = 1500;
    // Only 1500 - 1000 = 500 is left under the ceiling. Without force the request for 1000 is
    // refused whole, and Granted is overwritten with 0 instead of keeping the earlier 1000.
    EXPECT_FALSE(T.Story->GrowChild(T.Lines, 1000, false, Granted));
    EXPECT_EQ(Granted, 0);
    EXPECT_EQ(T.Lines->Height(), 1000);
    // With force the same request takes the 500 that is left, which brings Lines to its ceiling of
    // 1500.
    EXPECT_TRUE(T.Story->GrowChild(T.Lines, 1000, true, Granted));
    EXPECT_EQ(Granted, 500);
    // At its ceiling even force gets nothing.
    EXPECT_FALSE(T.Story->GrowChild(T.Lines, 10, true, Granted));
    EXPECT_EQ(Granted, 0);
}

TEST(Boxes, ExactRowHeightCellGrowsOnce) {
    TSmallTree T;
    TTableRow Row;
    // A negative height means an exact one: the cell becomes 600 high whatever its content asks
    // for.
    Row.Format.Height = -600;
    Row.Cells.push_back(TTableCell{2000});
    // CreateBox returns a TBox pointer and the kind selects the concrete type, so the cast must
    // match the kind passed.
    TTableBox* Table = static_cast<TTableBox*>(CreateBox(bkTableBox, T.Story));
    Table->Flags = bfTableBox;
    T.Story->Children.push_back(Table);
    TCellBox* Cell = static_cast<TCellBox*>(CreateBox(bkCellBox, Table));
    Cell->Flags = bfCellBox;
    Cell->Row = &Row;
    Cell->Rect = TRect{0, 0, 2000, 0};
    Table->Children.push_back(Cell);
    TBox* Inner = CreateBox(bkBox, Cell);
    Inner->Flags = bfLinesBox;
    Cell->Children.push_back(Inner);
    int32_t Granted = 0;
    // The content asks for 200, but the cell goes from 0 straight to 600. The next 300 is granted
    // inside that height, so the cell stays as it is.
    EXPECT_TRUE(Cell->GrowChild(Inner, 200, false, Granted));
    EXPECT_EQ(Cell->Height(), 600);
    EXPECT_TRUE(Cell->GrowChild(Inner, 300, false, Granted));
    EXPECT_EQ(Cell->Height(), 600);   // never further
    int32_t Left, Right;
    Cell->Index = 0;
    Cell->GetColumnEdges(Left, Right);
    EXPECT_EQ(Left, 0);
    EXPECT_EQ(Right, 2000);
    Cell->Index = -1;   // a row-end box
    // With no cell to look up, both edges come back as the same huge value instead of Cells being
    // indexed with -1.
    Cell->GetColumnEdges(Left, Right);
    EXPECT_EQ(Left, 0x3FFFFFFF);
    EXPECT_EQ(Right, 0x3FFFFFFF);
}

TEST(Boxes, RestoringAStateTwiceGivesTheSameTree) {
    EnsureLayoutGraphics();
    TSmallTree T;
    TPar& P = SetParContent(T.Doc, 0, Styled(test::ArialFont(), 20).Run("alpha beta gamma delta epsilon").Mark());
    P.InvalidateLines(true, 1440);
    T.Lines->AddLine(P.Lines[0]);
    T.Lines->Rect.Bottom = 300;
    T.Page->NextFootnote = 4;
    // The state is pushed before the dump is taken, and nothing changes in between, so Saved
    // describes exactly what RestoreState must bring back.
    T.Page->PushState();
    const std::string Saved = DumpBoxTree(*T.Page);
    // Trial placement: more lines, a new box, changed numbers.
    T.Lines->AddLine(P.Lines[1]);
    T.Lines->Rect.Bottom = 600;
    TBox* Extra = T.Add(T.Story, bfLinesBox, 100, 100);
    // Takes the third line if the text wrapped that far, otherwise the second.
    Extra->AddLine(P.Lines[2 < P.LineCount() ? 2 : 1]);
    T.Page->NextFootnote = 9;
    T.Page->RestoreState();
    EXPECT_EQ(DumpBoxTree(*T.Page), Saved);
    EXPECT_EQ(T.Page->NextFootnote, 4);
    EXPECT_EQ(P.Lines[1]->Box, nullptr);   // lines of the trial lost their box
    // RestoreState leaves the state on the stack, so it can be repeated for another trial.
    // DropState below is what removes it.
    T.Page->RestoreState();
    EXPECT_EQ(DumpBoxTree(*T.Page), Saved);
    T.Page->DropState();
    EXPECT_TRUE(T.Page->StateStack.empty());
    P.InvalidateLines(false, 0);
}

TEST(Boxes, HitTestPrefersContainingThenDeepestThenNearest) {
    TDoc Doc(true);
    TPage* Page = CreatePage(&Doc);
    Page->Rect = TRect{0, 0, 1500, 1500};
    auto Add = [](TBox* Parent, const TRect& R) {
        TBox* B = CreateBox(bkBox, Parent);
        B->Rect = R;
        Parent->Children.push_back(B);
        return B;
    };
    TBox* A = Add(Page, TRect{0, 0, 1500, 150});     // pixels 0..10
    TBox* B = Add(Page, TRect{0, 300, 1500, 450});   // pixels 20..30
    TBox* Inner = Add(B, TRect{0, 0, 300, 75});      // pixels 0..20 x 0..5 of B
    // The hit test works in pixels, 15 layout units each here (150 / 15 = 10), so this call is
    // repeated after B->Rect changes.
    Page->UpdatePixelRects();
    EXPECT_EQ(Page->FindNearestBox(10, 5, 0, true), A);
    EXPECT_EQ(Page->FindNearestBox(10, 22, 0, true), Inner);   // contained, and deepest
    // Row 28 is 8 pixels into B, below Inner's 5, and column 100 is right of Inner's 20, so B
    // itself is the answer.
    EXPECT_EQ(Page->FindNearestBox(100, 28, 0, true), B);
    // At equal distance the first child wins (children are visited last to first).
    B->Rect = TRect{0, 435, 1500, 600};               // pixels 29..40
    // Inner would otherwise remain a deeper candidate inside B and could be returned in its place.
    B->ReleaseChildren();
    Page->UpdatePixelRects();
    EXPECT_EQ(Page->FindNearestBox(10, 19, 0, true), A);
    // One pixel lower B is nearer: 29 - 20 = 9 pixels, against at least 10 back up to A.
    EXPECT_EQ(Page->FindNearestBox(10, 20, 0, true), B);
    ReleaseBox(Page);
}

TEST(Boxes, FreeListsRecycleBoxes) {
    TDoc Doc(true);
    // The pools outlive a single test, so they are emptied first to make the counts below exact.
    FreeBoxPools();
    TBox* B = CreateBox(bkBox, nullptr, &Doc);
    B->Flags = bfColumn;
    B->Children.push_back(CreateBox(bkCellBox, B));
    // The child is released along with its parent, and each goes to the free list of its own kind.
    ReleaseBox(B);
    EXPECT_EQ(FreeBoxCount(bkBox), 1);
    EXPECT_EQ(FreeBoxCount(bkCellBox), 1);
    TBox* Again = CreateBox(bkBox, nullptr, &Doc);
    EXPECT_EQ(Again, B);
    // B was given bfColumn and a child before its release, so these checks show that a recycled
    // box comes back with its fields reset.
    EXPECT_EQ(Again->Flags, 0u);
    EXPECT_EQ(Again->Story, NoStory);
    EXPECT_EQ(Again->MaxHeight, UnlimitedHeight);
    EXPECT_TRUE(Again->Children.empty());
    ReleaseBox(Again);
    FreeBoxPools();
    EXPECT_EQ(FreeBoxCount(bkBox), 0);
}

// Kept outside the test because the reader lambda captures nothing.
int32_t BoxTestHeapReads = 0;

// Closing a long document gives back its boxes and lines by the hundred thousand:
// the heap figure is read once per interval, and above the limit what is given
// back is still destroyed instead of kept.
TEST(Boxes, PoolsReadTheHeapOncePerIntervalAndStopKeepingAboveTheLimit) {
    TDoc Doc(true);
    FreeBoxPools();
    BoxTestHeapReads = 0;
    SetPoolHeapReader([]() -> int64_t {
        ++BoxTestHeapReads;
        return 0;
    });
    for (int32_t I = 0; I < 3 * PoolHeapCheckInterval; ++I) ReleaseBox(CreateBox(bkBox, nullptr, &Doc));
    EXPECT_EQ(BoxTestHeapReads, 3);
    // Each round reuses the box the previous round gave back, so a single box circulates and the
    // list never grows.
    EXPECT_EQ(FreeBoxCount(bkBox), 1);

    FreeBoxPools();
    SetPoolHeapReader([]() -> int64_t { return PoolHeapLimit + 1; });
    TBox* B = CreateBox(bkBox, nullptr, &Doc);
    B->Children.push_back(CreateBox(bkCellBox, B));
    ReleaseBox(B);
    EXPECT_EQ(FreeBoxCount(bkBox), 0);
    EXPECT_EQ(FreeBoxCount(bkCellBox), 0);
    // The reader is shared by the whole program, so the test's own must not stay installed for
    // later tests.
    SetPoolHeapReader(nullptr);
}

TEST(Boxes, StackingKeepsHeights) {
    TSmallTree T;
    TBox* Footer = T.Add(T.Page, bfFooter, 12240, 0);
    Footer->Rect = TRect{0, 0, 12240, 1000};
    TBox* One = T.Add(Footer, 0, 12240, 200);
    TBox* Two = T.Add(Footer, 0, 12240, 300);
    Footer->Insets.Bottom = 100;
    Footer->StackBottomUp(false);
    // Stacking starts above the bottom inset: 1000 - 100 = 900. Two takes 600 to 900 and One 400
    // to 600, so child order still runs from top to bottom.
    EXPECT_EQ(Two->Rect.Bottom, 900);
    EXPECT_EQ(One->Rect.Top, 400);
    Footer->StackCentered();
    EXPECT_EQ(One->Rect.Top, 200);   // (1000 - 100 - 500) / 2
    EXPECT_EQ(Two->Rect.Bottom, 700);
    Footer->StackTopDown();
    EXPECT_EQ(One->Rect.Top, 0);
    // The dump records the positions left by StackTopDown, so changing the order of the stacking
    // calls would change the golden text.
    test::ExpectGolden("box_tree", DumpBoxTree(*T.Page));
}

} // namespace
} // namespace qv
