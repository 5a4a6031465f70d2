/*
 * Shows a node tree as a hyperlink box with two scroll bars and turns clicks and scrolling back
 * into tree state. RefreshView is the centre: it builds the box's text from Root, measures it, has
 * ComputeTreeGeometry place box and bars, and writes the resulting top line and offset back to the
 * owner's integers. ScrollChanged and LinkClick change the state first and then refresh, so the
 * view is rebuilt from that state. ScrollIntoView relies on the geometry of the last refresh, so
 * new nodes need a RefreshView before it.
 */
#include "foundation/TreeViewControlsW.h"
#include "foundation/Units.h"

#include "foundation/DialogSupport.h"
#include "foundation/InterfaceColors.h"

#include <QPainter>
#include <QWheelEvent>

namespace qv {

namespace {
QColor TreeQColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }
QRect TreeQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }
} // namespace

TTreeViewEx::TTreeViewEx(QWidget* Parent) : QWidget(Parent) {
    HorzBar = new TScrollBarEx(this, false);
    HorzBar->SmallChange = ScaleToUIFont(10);
    VertBar = new TScrollBarEx(this, true);
    HorzBar->hide();
    VertBar->hide();
    HorzBar->OnChange = [this] { ScrollChanged(HorzBar); };
    VertBar->OnChange = [this] { ScrollChanged(VertBar); };
    Box = new THyperBox(this);
    Box->StyleLinks = false;
    Box->Border = false;
    Box->OwnerSetsVisibleLines = true;
    Box->WheelTarget = VertBar;
    // The link is taken by value, so LinkClick can still read it while a refresh replaces the
    // box's text.
    Box->OnLinkClick = [this](THyperBox*, THyperBoxHLink Link, QPoint Point, int Button) { LinkClick(Link, Point, Button); };
    Box->OnAutoScroll = [this](THyperBox*) {
        // The owner's line must follow the box, because RefreshView prefers it and would otherwise
        // go back to the old top line.
        if (TopLine) *TopLine = *Box->TopLine;
        VertBar->SetPosition(*Box->TopLine);
    };
}

void TTreeViewEx::RefreshView() {
    // Should setting up the bars report a change, the flag keeps it from starting a second layout
    // inside this one.
    if (FRefreshing) return;
    FRefreshing = true;
    const TInterfaceColors& Colors = InterfaceColors();
    Box->Updating = true;
    Box->Text = BuildTreeText(Root, SelectedId,
                              TTreeColors{Colors.HighlightFrame, Colors.HighlightText, Colors.SelectedPath, Colors.Text, Colors.Face});
    // Lifted while measuring, since the number of lines that fit is known only after
    // ComputeTreeGeometry has run.
    Box->VisibleLines = INT32_MAX;
    Box->Reformat(1 << 20, TopLine);

    TTreeGeometryIn In;
    In.LineCount = int32_t(Box->Lines.size());
    In.LineHeight = Box->LineHeight();
    In.MaxLineWidth = Box->MaxLineWidth;
    In.TreeWidth = width();
    In.MaxHeight = MaxHeight;
    In.TopMargin = Box->Metrics.TopMargin;
    In.LeftMargin = Box->Metrics.LeftMargin;
    In.VBarWidth = VertBar->Thickness;
    In.HBarHeight = HorzBar->Thickness;
    In.TopLine = TopLine ? *TopLine : *Box->TopLine;
    In.Offset = Offset ? *Offset : Box->ScrollX;
    FGeometry = ComputeTreeGeometry(In);

    Box->VisibleLines = FGeometry.VisibleLines;
    if (TopLine) *TopLine = FGeometry.TopLine;
    *Box->TopLine = FGeometry.TopLine;
    Box->setGeometry(TreeQRect(FGeometry.Box));
    Box->ScrollX = FGeometry.Offset;
    if (Offset) *Offset = FGeometry.Offset;
    // Laid out with no width limit: centring and layout width keep to the box.
    Box->LayoutWidth = FGeometry.Box.Width() - 2 * Box->Metrics.LeftMargin;
    resize(width(), FGeometry.TreeHeight);

    if (FGeometry.HBar) {
        HorzBar->setGeometry(TreeQRect(FGeometry.HBarRect));
        HorzBar->Min = 0;
        HorzBar->Max = Box->MaxLineWidth + 2 * Box->Metrics.LeftMargin;
        HorzBar->PageSize = FGeometry.Box.Width();
        HorzBar->LargeChange = FGeometry.Box.Width() * 9 / 10;
        // The offset is 0 or negative and the bar counts from 0 up: an offset of -30 is position
        // 30.
        HorzBar->Position = -FGeometry.Offset;
        HorzBar->Layout();
        HorzBar->update();
        HorzBar->show();
    } else {
        HorzBar->hide();
    }
    if (FGeometry.VBar) {
        VertBar->setGeometry(TreeQRect(FGeometry.VBarRect));
        VertBar->Min = 0;
        VertBar->Max = int32_t(Box->Lines.size());
        VertBar->PageSize = FGeometry.VisibleLines;
        // A page keeps one line of the old view: with 10 visible lines it moves by 9.
        VertBar->LargeChange = std::max(1, FGeometry.VisibleLines - 1);
        if (TopLine) VertBar->Position = *TopLine;
        VertBar->Layout();
        VertBar->update();
        VertBar->show();
    } else {
        VertBar->hide();
    }
    Box->Updating = false;
    Box->update();
    update();
    FRefreshing = false;
}

void TTreeViewEx::ScrollChanged(TScrollBarEx* Bar) {
    if (FRefreshing) return;
    if (Bar == HorzBar) {
        Box->ScrollX = -HorzBar->Position;
        if (Offset) *Offset = -HorzBar->Position;
    } else {
        // Without an owner's top line there is nothing to keep the position in.
        if (!TopLine) return;
        *TopLine = VertBar->Position;
    }
    RefreshView();
}

void TTreeViewEx::LinkClick(const THyperBoxHLink& Link, QPoint ClickPoint, int Button) {
    // Negative ids are expand boxes, coded as -1 minus the node id so that node 0 has one too: -1
    // is node 0 and -6 is node 5.
    if (Link.Id < 0) {
        if (TTreeNodeEx* Node = Root.FindNode(-1 - Link.Id)) {
            Node->Collapsed = !Node->Collapsed;
            // A selection that went out of view moves to the collapsed node.
            if (SelectedId >= 0 && RowOf(SelectedId) == -1) SelectedId = Node->Id;
            if (OnExpandCollapse) OnExpandCollapse(this);
        }
    } else {
        if (Link.Id != SelectedId) {
            SelectedId = Link.Id;
            if (OnSelectionChange) OnSelectionChange(this, ClickPoint);
        }
        // Runs after the selection is set, so the handler finds the clicked node already selected.
        if (Button == 1 && OnRightClick) OnRightClick(this);
    }
    RefreshView();
}

void TTreeViewEx::ScrollIntoView(int32_t Id) {
    if (!TopLine || FGeometry.VisibleLines < 1) return;
    int32_t Row = RowOf(Id);
    if (Row < 0) return;
    if (Row < *TopLine)
        *TopLine = Row;
    else if (Row >= *TopLine + FGeometry.VisibleLines)
        *TopLine = Row - FGeometry.VisibleLines + 1;
    else
        return;
    RefreshView();
}

void TTreeViewEx::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), TreeQColor(InterfaceColors().Face));
    Painter.setPen(TreeQColor(InterfaceColors().Frame));
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TTreeViewEx::wheelEvent(QWheelEvent* Event) {
    if (VertBar->isVisible()) VertBar->HandleWheel(Event);
}

} // namespace qv
