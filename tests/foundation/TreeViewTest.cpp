/*
 * Tests the tree control from its nodes up to real mouse clicks. Nodes are turned into one
 * hyperlinked text, a separate calculation places the box and its scroll bars, and the view joins
 * both and reports through callbacks. Rows count only nodes whose parents are all expanded, while
 * ids find a node wherever it is. The view scrolls through integers that its owner lends by
 * pointer, and changes made to the nodes from outside are followed by RefreshView before the
 * result is checked.
 */
#include "foundation/TreeViewControlsW.h"
#include "tests/foundation/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

namespace qv {
namespace QV_FILE_NS {

//  Fruit (0)            Vegetables (3, collapsed)
//    Apple (1)            Carrot (4)
//    Pear (2)
void BuildTree(TTreeNodeEx& Root) {
    TTreeNodeEx* Fruit = Root.AddChild(u"Fruit", 0);
    Fruit->AddChild(u"Apple", 1);
    Fruit->AddChild(u"Pear", 2);
    TTreeNodeEx* Vegetables = Root.AddChild(u"Vegetables", 3);
    Vegetables->AddChild(u"Carrot", 4);
    // Carrot stays in the tree and can be found by id, but it has no row until this flag is
    // cleared.
    Vegetables->Collapsed = true;
}

TEST(TreeNodes, FindRowsAndParents) {
    TTreeNodeEx Root;
    BuildTree(Root);
    // Rows count from 0, depth first, and the root itself takes none. The ids are numbered so that
    // each equals its node's row once everything is expanded.
    EXPECT_EQ(TreeRowOf(Root, 0), 0);
    EXPECT_EQ(TreeRowOf(Root, 2), 2);
    EXPECT_EQ(TreeRowOf(Root, 3), 3);
    EXPECT_EQ(TreeRowOf(Root, 4), -1);   // below a collapsed parent
    EXPECT_EQ(TreeRowOf(Root, 99), -1);
    TTreeNodeEx* Carrot = Root.FindNode(4);
    ASSERT_NE(Carrot, nullptr);
    EXPECT_EQ(Carrot->Text, u"Carrot");
    EXPECT_EQ(Root.FindNode(-7), nullptr);
    // Opens the nodes above Carrot, here Vegetables, so Carrot gets row 4 right after its parent's
    // row 3.
    Carrot->ExpandParents();
    EXPECT_FALSE(Root.FindNode(3)->Collapsed);
    EXPECT_EQ(TreeRowOf(Root, 4), 4);
}

TEST(TreeNodes, TextMarksSelectionAndPath) {
    TTreeNodeEx Root;
    BuildTree(Root);
    // Five different colours show which entry was used: the first is the selected row's
    // background, the second its text, the third the path above it.
    TTreeColors Colors{RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(4, 4, 4), RGB(5, 5, 5)};
    WideString Text = BuildTreeText(Root, 1, Colors);
    auto Links = CollectHyperLinks(Text);
    // Expand boxes carry -1 - id; the collapsed node's children are left out.
    std::vector<int32_t> Ids;
    for (const auto& Link : Links) Ids.push_back(Link.Id);
    // Fruit's box is -1 - 0 = -1 and Vegetables' is -1 - 3 = -4, so a box can never share an id
    // with a node, even node 0. Each box comes just before its node's own link, and the childless
    // Apple and Pear have none.
    EXPECT_EQ(Ids, (std::vector<int32_t>{-1, 0, 1, 2, -4, 3}));
    // The selected row starts with its colours; its ancestor is bold in the path colour.
    EXPECT_NE(Text.find(WideString(1, hcLineEnd) + HyperColorCode(hcBackground, RGB(1, 1, 1)) +
                        HyperColorCode(hcTextColor, RGB(2, 2, 2))),
              WideString::npos);
    EXPECT_NE(Text.find(WideString(1, hcBold) + HyperColorCode(hcTextColor, RGB(3, 3, 3)) + MakeHyperLink(0, u"Fruit")),
              WideString::npos);
    EXPECT_EQ(Text.find(WideString(1, hcCollapsed)) != WideString::npos, true);
}

TEST(TreeNodes, GeometryOfBarsAndBox) {
    TTreeGeometryIn In;
    In.LineCount = 5;
    In.LineHeight = 14;
    In.MaxLineWidth = 100;
    In.TreeWidth = 200;
    In.MaxHeight = 300;
    TTreeGeometry All = ComputeTreeGeometry(In);
    EXPECT_FALSE(All.VBar);
    EXPECT_FALSE(All.HBar);
    EXPECT_EQ(All.Offset, 0);
    EXPECT_EQ(All.Box, (TRect{1, 1, 199, 1 + All.VisibleLines * 14 + 4}));
    // More rows than fit: a vertical bar, the top line clamped.
    In.LineCount = 40;
    In.TopLine = 100;
    TTreeGeometry Tall = ComputeTreeGeometry(In);
    EXPECT_TRUE(Tall.VBar);
    EXPECT_EQ(Tall.VisibleLines, (300 - 8 - 2) / 14);
    EXPECT_EQ(Tall.TopLine, 40 - Tall.VisibleLines);
    EXPECT_EQ(Tall.Box.Width(), 200 - 2 - 17);
    EXPECT_EQ(Tall.VBarRect.Left, 200 - 17 - 1);
    // A wide row: a horizontal bar, fewer rows, and an offset that stops at the end.
    In.MaxLineWidth = 400;
    In.Offset = -1000;
    TTreeGeometry Wide = ComputeTreeGeometry(In);
    EXPECT_TRUE(Wide.HBar);
    // The horizontal bar takes another 17 from the height: 273 / 14 gives 19 rows instead of 20.
    EXPECT_EQ(Wide.VisibleLines, (300 - 8 - 17 - 2) / 14);
    // Offsets are zero or negative. The row needs 16 + 400 = 416, so the text may move left only
    // by what exceeds the box width, and -1000 is cut to that.
    EXPECT_EQ(Wide.Offset, -(16 + 400 - Wide.Box.Width()));
    EXPECT_EQ(Wide.HBarRect.Bottom, Wide.TreeHeight - 1);
}

// Fixture with a shown tree view and one counter per event, so a test can tell which callbacks ran
// and how often. Top plays the owner's scroll position; it is declared before View and therefore
// outlives the view that holds its address.
class TreeView : public testing::Test {
protected:
    void SetUp() override {
        View.resize(220, 10);
        View.MaxHeight = 200;
        View.TopLine = &Top;
        BuildTree(View.Root);
        View.OnSelectionChange = [this](TTreeViewEx*, QPoint) { ++Selections; };
        View.OnRightClick = [this](TTreeViewEx*) { ++RightClicks; };
        View.OnExpandCollapse = [this](TTreeViewEx*) { ++Toggles; };
        // Qt reports a child as visible only while its parents are shown, so the tests of the
        // scroll bars' isVisible need the view on screen.
        View.show();
        View.RefreshView();
    }
    // Clicks the link of the given id through the box, as the mouse would.
    void ClickLink(int32_t Id, Qt::MouseButton Button = Qt::LeftButton) {
        THyperBox& Box = *View.Box;
        for (const THyperBoxHLink& Link : Box.Links) {
            if (Link.Id != Id) continue;
            for (size_t Row = 0; Row < Box.Lines.size(); ++Row) {
                const THyperBoxLine& Line = Box.Lines[Row];
                // Link and line starts are both positions in the whole text; this skips lines that
                // do not contain the link's first character.
                if (Link.Start < Line.Start || Link.Start >= Line.Start + Line.Length) continue;
                int32_t X = HyperLineStartX(Line, Box.Metrics, Box.LayoutWidth);
                int32_t K = Line.Start;
                // Adds up character widths to reach the link's visible text. Characters of zero
                // width after the link's start are stepped over, and the loop stops at the first
                // one with a width, looking at most three characters past the start.
                for (; K <= Link.Start + 3 && K < Line.Start + Line.Length; ++K) {
                    if (Line.Widths[size_t(K - Line.Start)] > 0 && K > Link.Start) break;
                    X += Line.Widths[size_t(K - Line.Start)];
                }
                // The row is counted from the box's current top line, so the link must be scrolled
                // into view before it is clicked. Two pixels to the right and half a line down put
                // the point inside the text.
                QPoint At(Box.Metrics.LeftMargin + Box.ScrollX + X + 2,
                          Box.Metrics.TopMargin + (int(Row) - *Box.TopLine) * Box.LineHeight() + Box.LineHeight() / 2);
                QTest::mouseMove(&Box, At);
                QTest::mouseClick(&Box, Button, {}, At);
                return;
            }
        }
        ADD_FAILURE() << "no link " << Id;
    }
    int32_t Top = 0;
    TTreeViewEx View;
    int Selections = 0, RightClicks = 0, Toggles = 0;
};

TEST_F(TreeView, ExpandCollapseAndSelect) {
    // Fruit, Apple, Pear and Vegetables; Carrot is hidden.
    ASSERT_EQ(View.Box->Lines.size(), 4u);
    EXPECT_FALSE(View.VertBar->isVisible());
    EXPECT_FALSE(View.HorzBar->isVisible());
    EXPECT_EQ(View.Box->ScrollX, 0);
    // The collapsed node's box shows its children.
    ClickLink(-1 - 3);
    EXPECT_EQ(Toggles, 1);
    EXPECT_EQ(View.Box->Lines.size(), 5u);
    EXPECT_EQ(View.RowOf(4), 4);
    // Selecting a child, then collapsing its parent, selects the parent (no event).
    ClickLink(4);
    EXPECT_EQ(View.SelectedId, 4);
    EXPECT_EQ(Selections, 1);
    ClickLink(-1 - 3);
    EXPECT_EQ(View.SelectedId, 3);
    EXPECT_EQ(Selections, 1);
    EXPECT_EQ(Toggles, 2);
    // The selected node again: no selection event, but a right click still reports.
    ClickLink(3);
    EXPECT_EQ(Selections, 1);
    ClickLink(3, Qt::RightButton);
    EXPECT_EQ(Selections, 1);
    EXPECT_EQ(RightClicks, 1);
}

TEST_F(TreeView, ScrollsOnlyWithTheOwnersTopLine) {
    // Adds 30 nodes under the root, which makes 34 rows with the 4 already visible, and node 39 is
    // the last at row 33.
    for (int I = 10; I < 40; ++I) View.Root.AddChild(u"Node " + WideString(1, char16_t(u'a' + I % 26)), I);
    View.RefreshView();
    ASSERT_TRUE(View.VertBar->isVisible());
    int32_t Visible = View.Geometry().VisibleLines;
    View.ScrollIntoView(39);
    // Scrolling down goes only as far as needed: the wanted row becomes the last visible one, not
    // the first.
    EXPECT_EQ(Top, View.RowOf(39) - Visible + 1);
    View.ScrollIntoView(0);
    EXPECT_EQ(Top, 0);
    // A hidden node changes nothing.
    View.ScrollIntoView(4);
    EXPECT_EQ(Top, 0);
    View.VertBar->SetPosition(5);
    // Moving the bar writes the owner's variable, and the box follows it, so both must show 5.
    EXPECT_EQ(Top, 5);
    EXPECT_EQ(*View.Box->TopLine, 5);
    // Without an owner's top line the vertical bar moves nothing.
    View.TopLine = nullptr;
    View.RefreshView();
    int32_t BoxTop = *View.Box->TopLine;
    View.VertBar->SetPosition(9);
    EXPECT_EQ(*View.Box->TopLine, BoxTop);
    View.ScrollIntoView(39);
    EXPECT_EQ(*View.Box->TopLine, BoxTop);
}

TEST_F(TreeView, WideRowsScrollSideways) {
    int32_t Offset = 0;
    View.Offset = &Offset;
    View.Root.AddChild(u"A node with a very long name that cannot fit the narrow tree at all", 50);
    View.SelectedId = 1;
    View.RefreshView();
    ASSERT_TRUE(View.HorzBar->isVisible());
    QImage Shot = View.grab().toImage();
    EXPECT_TRUE(Shot.save(test::ScreenshotPath("tree-view.png")));
    View.HorzBar->SetPosition(30);
    // The bar counts up from 0 while the offset is its negative: position 30 shifts the text 30
    // pixels to the left.
    EXPECT_EQ(Offset, -30);
    EXPECT_EQ(View.Box->ScrollX, -30);
}

} // namespace
} // namespace qv
