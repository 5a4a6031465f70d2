#pragma once
// The Control Board's Sections pane: the document's sections in a list and the
// Sections report of the highlighted one in a hypertext box, whose links change
// a setting at once ("format sections") or open its dialog for that section.
#include "panels/ListPaneRefresh.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;

namespace qv {

class TDoc;
class TMenu;
class TSection;
class THyperBox;

// What a link of the report does for a section; false when the section (or the
// document) is gone and nothing was done.
bool RunSectionPaneLink(TDoc& Doc, TSection* Section, int32_t Code);
// The hint of a link.
std::string SectionLinkHint(int32_t Code);
// Toggle links get the toggle cursor.
bool IsSectionToggleLink(int32_t Code);

class TSectionPanel : public QWidget, public TListPaneView {
public:
    explicit TSectionPanel(QWidget* Owner = nullptr);
    ~TSectionPanel() override;

    QLabel *SectLbl, *PropLbl;
    QListWidget* SectionLst;
    THyperBox* PropBox;
    bool LayoutPending = false;

    const std::vector<TListPaneItem>& PaneItems() const override { return FItems; }
    void SetPaneItems(const std::vector<TListPaneItem>& Items, bool Placeholder) override;
    int ItemIndex() const override;
    void SetItemIndex(int Index) override;
    int TopRow() const override;
    void SetTopRow(int Row) override;
    int VisibleRows() const override;
    bool PaneEnabled() const override { return isEnabled(); }
    void SetPaneEnabled(bool Enabled) override { setEnabled(Enabled); }
    const WideString& ReportText() const override { return FReport; }
    void SetReportText(const WideString& Text, int32_t TopLine) override;
    int32_t ReportTopLine() const override { return FReportTop; }

    TSection* HighlightedSection() const;
    void LayoutControls();
    // The "SECTBREAK" menu at a screen point; its command changes the break at
    // the caret. The menu deletes itself when closed.
    QMenu* PopupBreakMenu(const QPoint& ScreenPoint);
    // The section of a row previewed in the document (hover preview), or the
    // preview ended for a row that is none.
    void PreviewSectionRow(int Row);
    // Whether the mouse over the list may preview now.
    bool HoverPreviewAllowed() const;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<TMenu> FBreakMenu;
    std::vector<TListPaneItem> FItems;
    WideString FReport;
    bool FFilling = false;
    int32_t FReportTop = 0;
};

TSectionPanel* SectionPanel();
void RegisterSectionsPane();

} // namespace qv
