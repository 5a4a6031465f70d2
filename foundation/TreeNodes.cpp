/*
 * Turns a tree of nodes into the text, row numbers and box sizes a view needs. BuildTreeText and
 * TreeRowOf go through the same walk, so a row number from one matches a line of the other.
 * Parents own their children, while Parent is a plain pointer back up. The root is only a
 * container and gets no row.
 */
#include "foundation/TreeNodes.h"

#include <algorithm>
#include <functional>

namespace qv {

TTreeNodeEx* TTreeNodeEx::AddChild(const WideString& ChildText, int32_t ChildId) {
    auto Child = std::make_unique<TTreeNodeEx>();
    Child->Parent = this;
    Child->Text = ChildText;
    Child->Id = ChildId;
    Children.push_back(std::move(Child));
    // The node lives on the heap, so this pointer stays valid when Children grows.
    return Children.back().get();
}

TTreeNodeEx* TTreeNodeEx::FindNode(int32_t NodeId) {
    for (auto It = Children.rbegin(); It != Children.rend(); ++It) {
        if ((*It)->Id == NodeId) return It->get();
        if (TTreeNodeEx* Found = (*It)->FindNode(NodeId)) return Found;
    }
    return nullptr;
}

void TTreeNodeEx::ExpandParents() {
    for (TTreeNodeEx* Node = Parent; Node; Node = Node->Parent) Node->Collapsed = false;
}

// A node is not its own ancestor, and null gives false, which BuildTreeText relies on when nothing
// is selected.
bool TTreeNodeEx::IsAncestorOf(const TTreeNodeEx* Node) const {
    for (const TTreeNodeEx* Up = Node ? Node->Parent : nullptr; Up; Up = Up->Parent)
        if (Up == this) return true;
    return false;
}

namespace {

// Walks the shown nodes in pre-order with their depth (0 for the top level).
void TreeWalkShown(TTreeNodeEx& Node, int Depth, const std::function<void(TTreeNodeEx&, int)>& Visit) {
    // The starting node's own Collapsed is not looked at, so a collapsed root still shows its top
    // level.
    for (auto& Child : Node.Children) {
        Visit(*Child, Depth);
        if (!Child->Collapsed) TreeWalkShown(*Child, Depth + 1, Visit);
    }
}

} // namespace

WideString BuildTreeText(TTreeNodeEx& Root, int32_t SelectedId, const TTreeColors& Colors) {
    // The search also enters collapsed branches, so the shown ancestors of a hidden selected node
    // are still marked as its path.
    const TTreeNodeEx* Selected = SelectedId >= 0 ? Root.FindNode(SelectedId) : nullptr;
    WideString Text;
    bool First = true;
    TreeWalkShown(Root, 0, [&](TTreeNodeEx& Node, int Depth) {
        if (!First) Text += char16_t(hcLineEnd);
        First = false;
        bool IsSelected = &Node == Selected;
        if (IsSelected) {
            Text += HyperColorCode(hcBackground, Colors.SelectedBackground);
            Text += HyperColorCode(hcTextColor, Colors.SelectedText);
        }
        for (int Level = 0; Level < Depth; ++Level) Text += WideString(u" ") + char16_t(hcBoxSpace) + u" ";
        Text += u' ';
        // The formula keeps box links apart from node links and undoes itself: node 0 gives -1,
        // node 5 gives -6, and -1 - (-6) is 5 again.
        if (!Node.Children.empty())
            Text += MakeHyperLink(-1 - Node.Id, WideString(1, Node.Collapsed ? char16_t(hcCollapsed) : char16_t(hcExpanded)));
        else
            Text += char16_t(hcBoxSpace);
        Text += u' ';
        bool OnPath = Node.IsAncestorOf(Selected);
        if (OnPath) Text += char16_t(hcBold) + HyperColorCode(hcTextColor, Colors.PathText);
        Text += MakeHyperLink(Node.Id, Node.Text);
        // Returning to the plain text colour cannot spoil the selected row's colours, since the
        // selected node is never on its own path.
        if (OnPath) Text += char16_t(hcBold) + HyperColorCode(hcTextColor, Colors.Text);
        if (IsSelected) {
            Text += HyperColorCode(hcBackground, Colors.Face);
            Text += HyperColorCode(hcTextColor, Colors.Text);
        }
    });
    return Text;
}

int32_t TreeRowOf(TTreeNodeEx& Root, int32_t Id) {
    int32_t Row = 0;
    int32_t Found = -1;
    TreeWalkShown(Root, 0, [&](TTreeNodeEx& Node, int) {
        if (Found < 0 && Node.Id == Id) Found = Row;
        ++Row;
    });
    return Found;
}

// Each scroll bar takes room that may make the other necessary, so the vertical one is guessed
// first, then decided. Take 10 lines of height 10, MaxHeight 110, TreeWidth 100, MaxLineWidth 90
// and default margins and bars. All 10 rows fit at first, but 98 < 106 calls for a horizontal bar;
// that leaves 83 / 10 = 8 lines, so a vertical bar is needed too.
TTreeGeometry ComputeTreeGeometry(const TTreeGeometryIn& In) {
    TTreeGeometry Out;
    const int32_t Height = std::max(1, In.LineHeight);
    int32_t RowsFitting = (In.MaxHeight - 2 * In.TopMargin - 2) / Height;
    bool VBarProvisional = In.LineCount > RowsFitting;
    Out.HBar = In.TreeWidth - 2 - (VBarProvisional ? In.VBarWidth : 0) < 2 * In.LeftMargin + In.MaxLineWidth;
    Out.VisibleLines = std::max(0, (In.MaxHeight - 2 * In.TopMargin - (Out.HBar ? In.HBarHeight : 0) - 2) / Height);
    Out.TopLine = std::clamp(In.TopLine, 0, std::max(0, In.LineCount - Out.VisibleLines));
    // The second test decides; the first only fed the horizontal one.
    Out.VBar = Out.VisibleLines < In.LineCount;
    int32_t BoxWidth = In.TreeWidth - 2 - (Out.VBar ? In.VBarWidth : 0);
    int32_t BoxHeight = Out.VisibleLines * Height + In.TopMargin;
    Out.Box = TRect{1, 1, 1 + BoxWidth, 1 + BoxHeight};
    // In that example the box is 81 wide and the content 106, so an offset of -40 is limited to
    // -25.
    Out.Offset = -std::min(-In.Offset, std::max(0, 2 * In.LeftMargin + In.MaxLineWidth - BoxWidth));
    // The height follows the whole lines shown, not MaxHeight: 84 + 4 + 2 + 17 = 107 of the 110
    // allowed.
    Out.TreeHeight = BoxHeight + In.TopMargin + 2 + (Out.HBar ? In.HBarHeight : 0);
    if (Out.HBar)
        Out.HBarRect = TRect{1, Out.TreeHeight - In.HBarHeight - 1, 1 + BoxWidth, Out.TreeHeight - 1};
    if (Out.VBar) {
        int32_t Length = Out.TreeHeight - 2 - (Out.HBar ? In.HBarHeight : 0);
        Out.VBarRect = TRect{In.TreeWidth - In.VBarWidth - 1, 1, In.TreeWidth - 1, 1 + Length};
    }
    return Out;
}

} // namespace qv
