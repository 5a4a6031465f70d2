#pragma once
// The Headings pane: the outline of the active document (every main-text
// paragraph with an outline level), indented by level, with plus and minus
// boxes, following the caret. Clicks move the caret; Ctrl and Shift select
// several headings; dragging moves headings with their body text (up and
// down) or changes their levels (left and right). Each document keeps its own
// entry list, so collapsed and selected states survive switching documents.
#include "platform/Types.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace qv {

class TDoc;
class TPar;
class TCompoundFragment;
class TScrollBarEx;

// Metrics of the map, in pixels.
constexpr int DocMapBoxSize = 9;
constexpr int DocMapIndent = 22;
constexpr int DocMapLeftMargin = 7;
constexpr int DocMapTopMargin = 5;
constexpr int DocMapMaxTextLength = 128;
// The font sizes of "DocMap_FntSize" 0 (Largest) to 4 (Smallest).
constexpr int DocMapFontSizes[5] = {16, 14, 11, 9, 8};

struct TDocMapItem {
    WideString Text;
    int32_t ParIndex = 0;
    const TPar* Par = nullptr;   // identity across rebuilds, never followed
    std::string RawText;
    int Level = 0;
    bool Collapsed = false;
    bool Selected = false;
    TRect TextRect{};
    int32_t MoveStart = 0, MoveCount = 0;
    int NewLevel = 0;
};

class TDocMapItems {
public:
    std::vector<TDocMapItem> Items;
    int32_t Current = -1;
    int32_t HorzOffset = 0;
    int32_t FirstRow = 0;

    int32_t Count() const { return int32_t(Items.size()); }
    // The entry the caret in paragraph Par belongs to with the shown depth:
    // the last shown entry at or before it (the first shown one when the caret
    // lies before every heading); -1 for an empty list.
    int32_t CurrentForPar(int32_t Par, int ShownDepth) const;
    int32_t IndexOfPar(int32_t Par) const;
    int32_t SelectedCount() const;
    void ClearSelection();
    // Every entry's new level back to its level.
    void ResetMarks();
};

// The document's entry list (nullptr while none was built).
TDocMapItems* DocMapItemsOf(const TDoc& Doc);
// Rebuilds the document's list when its outline is marked changed (or it has
// none); true when the list changed.
bool BuildDocMapItems(TDoc& Doc);
// A heading's text as the map shows it: cut to 128 characters, trimmed,
// "_textless heading_" when empty.
WideString DocMapItemText(const WideString& ParText);
// The shown depth ("DocMap_Lvls", 0..8).
int DocMapShownDepth();
// The entry indices in display order: entries deeper than the shown depth and
// those under a collapsed entry left out.
std::vector<int32_t> DocMapVisibleRows(const TDocMapItems& List, int ShownDepth);
// The current entry after collapsing: the outermost collapsed ancestor of
// Index, or Index itself.
int32_t DocMapOuterCollapsed(const TDocMapItems& List, int32_t Index);
// Whether the entry has a following deeper entry within the shown depth
// before the next one of its level or above (it gets a plus or minus box).
bool DocMapHasChildren(const TDocMapItems& List, int32_t Index, int ShownDepth);
// The outline as text: one line per visible row, a tab per level, CR LF
// between the lines; "<No heading in document>" when there are no rows.
WideString DocMapClipboardText(const TDocMapItems& List, const std::vector<int32_t>& Rows);
// The selected entries in order, with the hidden descendants of a selected
// collapsed entry.
std::vector<int32_t> DocMapSelectedItems(const TDocMapItems& List);
// The paragraphs of an entry's block: the heading and the body text after it
// up to the next paragraph with a built-in heading style or an outline level
// below the shown depth. Answers the count.
int32_t DocMapBlockLength(TDoc& Doc, int32_t HeadingPar, int ShownDepth);

// The reasons the level commands give when the map has no rows.
std::string DocMapNoHeadingsReason(int ShownDepth);

class TDocMap : public QWidget {
public:
    explicit TDocMap(QWidget* Owner = nullptr);
    ~TDocMap() override;

    TDoc* Doc = nullptr;                 // whose list is shown
    TDocMapItems* List = nullptr;        // nullptr: the empty placeholder
    std::vector<int32_t> Rows;
    TScrollBarEx* VertBar = nullptr;
    TScrollBarEx* HorzBar = nullptr;
    int RowHeight = 11;
    int ContentWidth = 0;
    int VisibleHeight = 0;
    bool Filled = false;
    bool RefreshInProgress = false;
    bool RebuildPending = false;
    bool ProgrammaticScroll = false;
    bool Dragging = false;
    bool LevelDrag = false;
    bool SameLevelDrag = false;
    bool IgnoreNextRelease = false;
    int DropRow = -1;
    int LevelDelta = 0;
    bool LevelDeltaSet = false;
    QPoint PressPoint;
    int32_t PressedItem = -1;
    QTimer* ScrollTimer = nullptr;       // timer 7
    int DragMinLevel = 0, DragRoom = 0;
    QString LevelHint;                   // "Level %d" during a same-level drag

    const TDocMapItems& Items() const;
    int32_t CurrentItem() const { return List ? List->Current : -1; }
    int FirstRow() const { return List ? List->FirstRow : 0; }

    void RebuildView(int32_t Index);
    void LayoutScrollBars(int Width, int Height);
    void SetTopRow(int Row);
    // The map forgets the list it shows (the next refresh rebuilds the view).
    void Forget();
    // The pane's commands.
    std::vector<int32_t> SelectedItems() const;
    void SelectionFragment(bool WithBody, TCompoundFragment& Out);
    void DeleteHeadings(bool WithBody);
    void ConvertToBodyText();
    void SelectHeadings(bool WithBody);
    bool PrepareLevelChange(int Delta);
    void ApplyLevelChange();
    void CopyMapToClipboard();
    WideString MapText() const;
    void ExpandAll();
    void CollapseAll();
    void SetShownDepth(int Depth);
    void SetFontSize(int Size);
    // A click at a point of the map (Ctrl, Shift as the keyboard says).
    void ClickAt(int X, int Y, bool Double, bool Ctrl, bool Shift);
    // The drag operations, for the mouse handlers and for tests.
    void BeginDragAt(const QPoint& Press);
    void DragTo(const QPoint& Point);
    void DropAt(const QPoint& Point);
    void CancelDrag();
    // The row under a y coordinate (-1 outside the rows).
    int RowAt(int Y) const;
    int TextLeftOf(int Level) const;
    // The full text of a cut-off row shown over it (nullptr until first needed).
    QWidget* HintWindow = nullptr;
    // The hint for a mouse point: the row's full text where the row is cut off
    // (right or bottom edge, or scrolled at the left); hidden elsewhere.
    void UpdateHint(const QPoint& Point);
    // Shows the "DOCMAP" menu (set by the side panel's start-up).
    std::function<void(const QPoint& ScreenPoint)> DocMapPopup;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void ScrollBarChange();
    void AutoScrollTick();
    void DropLevels();
    void DropMove();
    void MoveCaretToItem(int32_t Item);
    void UpdateFontSize();
    int FAutoScrollDirection = 0;
};

// The one Headings pane (nullptr before the side panel made it).
TDocMap* DocMap();
// The pane's refresh from the active document.
void RefreshHeadingsPane(TDoc* Doc);
// The pane's commands (6570-6585, 6550, 6551, 6520-6528, 6560-6564): whether
// one may run now, and running it on the pane.
bool DocMapCommandEnabled(int32_t Id);
void RunDocMapCommand(int32_t Id);
// Why a level command is disabled (empty when it is enabled).
std::string DocMapDisabledReason(int32_t Id);
// Registers the Headings pane with the side panel.
void RegisterHeadingsPane();

} // namespace qv
