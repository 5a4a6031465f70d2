#pragma once
// The Lists pane (pane 5 of the Control Board): every list of the active
// document as a titled preview, filtered by kind ("LstMan_ShowLists"), with the
// paragraphs of a list highlighted while the mouse rests on it, and the pane's
// commands 9330-9335: select a list's paragraphs, include the selection in the
// highlighted list, format the selection as a new list (from the gallery or
// from the highlighted list), edit and remove the highlighted list. The
// operations are plain functions over the document (tests call them); the pane
// shows and runs them.
#include "foundation/ScrollControlsW.h"
#include "panels/ListPaneRefresh.h"
#include "panels/ListPreview.h"
#include "platform/Types.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace qv {

class TCompoundFragment;
class TDoc;
struct TPreviewItem;
struct TPreviewProvider;

// ---- The document side ---------------------------------------------------------

// The paragraphs of List: those of the header or footer being edited when one
// is, else those before the first header or footer paragraph (main text and
// notes); one range per paragraph, stopping before the cell mark of a cell
// whose other paragraphs are not all in the list. True when there is one.
bool CollectListParagraphs(TDoc& Doc, const TAutoList* List, TCompoundFragment& Fragment);

// The paragraphs a hover preview over List shows: false when there are none
// or when they are exactly the current selection (nothing new to show).
bool ListHoverPreviewRange(TDoc& Doc, const TAutoList* List, TCompoundFragment& Fragment);

// The list highlighted in the pane for the document (the pane's current item
// while it shows the document, else the one the document remembers); nil when
// none or when it is no longer a list of the document.
TAutoList* HighlightedPaneList(TDoc& Doc);
// The document remembers List as the pane's highlighted list (nil forgets it).
void SetHighlightedPaneList(TDoc& Doc, const TAutoList* List);

// The names of the document's styles that carry List, each with its level (0
// for a simple list), for the preview's bars.
void CollectListStyleNames(TDoc& Doc, const TAutoList* List, TGenerateListPreviewOptions& Options);
// Copy is List with each level taking the first-line and left indents that all
// of that level's paragraphs share (levels without such a pair keep theirs).
void TakeUsedListIndents(TDoc& Doc, const TAutoList& List, TAutoList& Copy);

// The gallery kind a new list starts from: the filter's kind, or with "lists of
// all types" (3) the highlighted list's kind (simple bulleted without one).
int32_t NewListGalleryKind(int32_t Filter, const TAutoList* Highlighted);

// The Bullets and Numbering dialog as the Lists pane runs it (no "Apply to").
bool RunListsPaneFormatDialog(TAutoList*& List, int32_t& Level, TDoc& Doc, const std::string& Caption,
                              const TGenerateListPreviewOptions* Options, uint8_t Flags, std::unique_ptr<TAutoList>* Owned);

// What the operations ask of the list format dialog (tests script it); the
// arguments are those of RunListFormatDialog.
struct TListPaneHooks {
    std::function<bool(TAutoList*& List, int32_t& Level, TDoc& Doc, const std::string& Caption,
                       const TGenerateListPreviewOptions* Options, uint8_t Flags, std::unique_ptr<TAutoList>* Owned)>
        RunListFormatDialog = RunListsPaneFormatDialog;
};
TListPaneHooks& ListPaneHooks();

// 9330: the list's paragraphs become the selection; false (with a message) when
// it has none that can be reached.
bool SelectListInDocument(TDoc& Doc, TAutoList* List);
// 9331: the selected paragraphs join List (one edit); refused for a list that a
// style carries.
bool IncludeSelectionInList(TDoc& Doc, TAutoList* List);
// 9332: the list format dialog on a copy of the default gallery entry of the
// kind; on OK the selection becomes a new list of that format (one edit).
bool NewListForSelection(TDoc& Doc, int32_t Filter, const TAutoList* Highlighted);
// 9333: the selection becomes a new list with List's format (one edit); the
// pane's highlight is forgotten.
bool FormatSelectionLikeList(TDoc& Doc, TAutoList* List);
// 9334: the dialog on a copy of List with the indents its paragraphs use (a
// hybrid list keeps its own); on OK the list takes the edited format (one edit).
bool EditPaneListFormat(TDoc& Doc, TAutoList* List, int32_t Filter);
// 9335: every item of List becomes an ordinary paragraph (one edit).
bool RemovePaneListFormat(TDoc& Doc, TAutoList* List);

// Enabled (recording the reason) and run, for the command group.
bool ListPaneCommandEnabled(int32_t Id);
void RunListPaneCommand(int32_t Id);

// ---- The pane ------------------------------------------------------------------

class TListManager;

// The pane's list: fixed-height owner-drawn items, each a titled preview.
class TListManListBox : public TNonFlickListBox {
    Q_OBJECT
public:
    explicit TListManListBox(TListManager& Pane);

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    TListManager& FPane;
};

class TListManager : public QWidget, public TListPaneView {
    Q_OBJECT
public:
    explicit TListManager(QWidget* Owner);
    ~TListManager() override;

    QLabel* ShowLbl;
    QComboBox* FilterCmbBx;
    TListManListBox* ListBx;
    // The document the pane shows (set by each refresh) and its serial.
    TDoc* ShownDoc = nullptr;
    int32_t ShownDocSerial = 0;
    // ShownDoc while it is still open; nil otherwise.
    TDoc* LiveDoc() const;
    void ShowDoc(TDoc* Doc);
    // The layout may run (after the constructor); a resize without a document
    // leaves it pending.
    bool LayoutAllowed = false;
    bool LayoutPending = false;
    std::vector<TListPreviewMetrics> Metrics;
    std::unique_ptr<TPreviewProvider> Provider;

    void LayoutControls();
    void ApplyColors();
    // The filter box shows the setting (unless it has the focus).
    void ShowFilter(int32_t Filter);
    void FilterChange(int Index);
    // The list of an item, nil for the placeholder or beyond the items.
    TAutoList* ItemList(int Row) const;
    TAutoList* SelectedList() const { return ItemList(ItemIndex()); }
    void DrawItem(QPainter& Painter, const QRect& Rect, int Row, bool Selected);
    // The title's height in the pane's title font.
    int TitleHeight() const;
    // The full-size preview service: the item under a screen point whose
    // preview is truncated.
    bool PreviewHitTest(const TPoint& Mouse, TPoint& ButtonPos, TPreviewItem& Item, TPoint& Anchor);
    void PaintFullPreview(QPainter& Painter, const QRect& Client, const TPreviewItem& Item);
    void HoverAt(const QPoint& Pos);
    void EndHover();
    void ItemClicked();

    // TListPaneView
    const std::vector<TListPaneItem>& PaneItems() const override { return FItems; }
    void SetPaneItems(const std::vector<TListPaneItem>& Items, bool Placeholder) override;
    int ItemIndex() const override;
    void SetItemIndex(int Index) override;
    int TopRow() const override;
    void SetTopRow(int Row) override;
    int VisibleRows() const override;
    bool PaneEnabled() const override;
    void SetPaneEnabled(bool Enabled) override;
    bool PaneHasFocus() const override;
    void Repaint() override;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    std::vector<TListPaneItem> FItems;
    bool FPlaceholder = true;
    bool FFilling = false;
    bool FFilterFilled = false;
};

TListManager* ListManager();
// Registers pane 5 with the Control Board and the pane's commands.
void RegisterListsPane();

} // namespace qv
