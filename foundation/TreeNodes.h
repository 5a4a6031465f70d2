#pragma once
// The nodes of the program's own tree view and what the view makes of them: the
// hyperlink-box text of the shown rows (indentation, expand boxes and node texts
// as links), the row of a node, and the sizes of the box and its two scroll
// bars for the room the tree has. The view is rebuilt from the nodes after every
// change; nothing is updated in place.
#include "foundation/HyperText.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class TTreeNodeEx {
public:
    TTreeNodeEx* Parent = nullptr;
    WideString Text;
    bool Collapsed = false;
    int32_t Id = 0;   // 0 or more, unique in the tree
    std::vector<std::unique_ptr<TTreeNodeEx>> Children;

    // Appends a child (Parent set) and returns it.
    TTreeNodeEx* AddChild(const WideString& ChildText, int32_t ChildId);
    // The node with that id below this one (this one excluded): children from the
    // last to the first, each before its own subtree; nullptr when none.
    TTreeNodeEx* FindNode(int32_t NodeId);
    // Clears Collapsed of every ancestor, the root included.
    void ExpandParents();
    bool IsAncestorOf(const TTreeNodeEx* Node) const;
};

// The colours the rows are written with.
struct TTreeColors {
    TColor SelectedBackground;   // the interface's highlight frame colour
    TColor SelectedText;         // its highlight text colour
    TColor PathText;             // ancestors of the selected node
    TColor Text;
    TColor Face;
};

// The box text of the shown nodes below Root, in pre-order (children of collapsed
// nodes left out). Expand boxes are links with id -1 - node id.
WideString BuildTreeText(TTreeNodeEx& Root, int32_t SelectedId, const TTreeColors& Colors);
// The row among the shown rows (pre-order, from 0); -1 when hidden or absent.
int32_t TreeRowOf(TTreeNodeEx& Root, int32_t Id);

struct TTreeGeometryIn {
    int32_t LineCount = 0;
    int32_t LineHeight = 1;
    int32_t MaxLineWidth = 0;
    int32_t TreeWidth = 0;
    int32_t MaxHeight = 0;
    int32_t TopMargin = 4;
    int32_t LeftMargin = 8;
    int32_t VBarWidth = 17;
    int32_t HBarHeight = 17;
    int32_t TopLine = 0;        // the owner's, when it keeps one
    int32_t Offset = 0;         // the horizontal offset: 0 or negative
};

struct TTreeGeometry {
    int32_t VisibleLines = 0;
    bool VBar = false;
    bool HBar = false;
    TRect Box;                  // in the tree's client coordinates
    int32_t TreeHeight = 0;
    int32_t TopLine = 0;        // clamped
    int32_t Offset = 0;         // limited so the widest line's end is not passed
    TRect HBarRect;
    TRect VBarRect;
};

TTreeGeometry ComputeTreeGeometry(const TTreeGeometryIn& In);

} // namespace qv
