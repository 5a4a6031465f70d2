#pragma once
// TTreeViewEx: the program's own tree for side panes, shown as a hyperlink box
// with expand boxes and the node texts as links, and two painted scroll bars.
// The owner builds the nodes under Root, sets MaxHeight, the selection and
// (optionally) the integers that keep the scroll position, and calls RefreshView
// after every change.
#include "foundation/HyperBoxControlsW.h"
#include "foundation/TreeNodes.h"

#include <QWidget>

#include <functional>

namespace qv {

class TTreeViewEx : public QWidget {
    Q_OBJECT
public:
    explicit TTreeViewEx(QWidget* Parent = nullptr);

    TScrollBarEx* HorzBar;
    TScrollBarEx* VertBar;
    TTreeNodeEx Root;
    int32_t SelectedId = -1;
    THyperBox* Box;
    int32_t* Offset = nullptr;     // the owner's horizontal offset (0 or negative), or none
    int32_t* TopLine = nullptr;    // the owner's top line, or none
    int32_t MaxHeight = 0;

    std::function<void(TTreeViewEx*, QPoint ClickPoint)> OnSelectionChange;
    std::function<void(TTreeViewEx*)> OnRightClick;
    std::function<void(TTreeViewEx*)> OnExpandCollapse;

    void RefreshView();
    int32_t RowOf(int32_t Id) { return TreeRowOf(Root, Id); }
    void ScrollIntoView(int32_t Id);
    void LinkClick(const THyperBoxHLink& Link, QPoint ClickPoint, int Button);
    void ScrollChanged(TScrollBarEx* Bar);
    const TTreeGeometry& Geometry() const { return FGeometry; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    TTreeGeometry FGeometry;
    bool FRefreshing = false;
};

} // namespace qv
