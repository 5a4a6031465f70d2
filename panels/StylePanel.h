#pragma once
// The Styles pane (pane 4 of the Control Board): the active document's styles
// as a list of samples or as a tree of their based-on relations, with "Popup
// descriptions", and the pane's commands 9600-9625 (new, modify, delete,
// update, import, apply a style and select its paragraphs). The highlighted
// style is remembered per document by its display name. Every change of the
// style sheet is prepared on a copy (panels/StyleEditing.h) and applied as one
// edit (kind 10).
#include "panels/ListPaneRefresh.h"
#include "platform/Types.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QRadioButton;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class TDoc;
class TListBoxEx;
class TStyle;

// What the pane's operations ask of dialogs (tests script them): the style
// dialog on a style at an index with flags.
bool RunEditStyleDialog(TStyle& Style, int32_t Index, int32_t Flags);   // panels/EditStyleForm.h
struct TStylePaneHooks {
    std::function<bool(TStyle& Style, int32_t Index, int32_t Flags)> EditStyle = RunEditStyleDialog;
};
TStylePaneHooks& StylePaneHooks();

// The document's highlighted style (its display name; empty for none), and its
// index (-1 when none or gone).
std::string HighlightedStyleName(TDoc& Doc);
int32_t HighlightedStyleIndex(TDoc& Doc);
void SetHighlightedStyle(TDoc& Doc, const std::string& DisplayName);

// 9600 (new), 9601 (modify) and 9625 (import): the style sheet changed as one
// edit; true when something was applied.
bool EditStyles(TDoc& Doc, int32_t Command);
// 9610: the highlighted style deleted (after the questions) as one edit.
bool DeleteHighlightedStyle(TDoc& Doc);
// 9620: selects the paragraphs of the highlighted style (of the header or footer
// being edited, else of the main text and notes); CountOnly only counts them.
int32_t SelectStyleParagraphs(TDoc& Doc, bool CountOnly);
// A tree drop: Dragged becomes based on Target as one edit; false when refused.
bool RebaseStyleByDrag(TDoc& Doc, int32_t Dragged, int32_t Target);

bool StylePaneCommandEnabled(int32_t Id);
void RunStylePaneCommand(int32_t Id);

class TStylePanel : public QWidget, public TListPaneView {
    Q_OBJECT
public:
    explicit TStylePanel(QWidget* Owner);
    ~TStylePanel() override;

    QLabel* StylesLbl;
    QRadioButton* TreeRb;
    QRadioButton* ListRb;
    TListBoxEx* StyleLstBx;
    QTreeWidget* StyleTree;
    QCheckBox* PopupChk;
    TDoc* ShownDoc = nullptr;
    int32_t ShownDocSerial = 0;
    // The shown document while it is still open: one closed since the pane was
    // filled is gone, and the pane may paint before its next refresh.
    TDoc* LiveDoc() const;

    bool ListView() const;
    void LayoutControls();
    void RebuildTree();
    // The style index of a list row or tree node; -1 for none.
    int32_t StyleOfRow(int Row) const;
    void DrawItem(QPainter& Painter, const QRect& Rect, int Row, bool Selected) const;
    QString StyleHint(int32_t Index) const;
    void DropOnNode(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target);

    // TListPaneView
    const std::vector<TListPaneItem>& PaneItems() const override { return FItems; }
    void SetPaneItems(const std::vector<TListPaneItem>& Items, bool Placeholder) override;
    int ItemIndex() const override;
    void SetItemIndex(int Index) override;
    int TopRow() const override;
    void SetTopRow(int Row) override;
    int VisibleRows() const override;
    bool PaneEnabled() const override { return isEnabled(); }
    void SetPaneEnabled(bool Enabled) override { setEnabled(Enabled); }
    void Repaint() override;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::vector<TListPaneItem> FItems;
    bool FFilling = false;
};

// Registers pane 4 with the Control Board and the pane's commands.
void RegisterStylesPane();

} // namespace qv
