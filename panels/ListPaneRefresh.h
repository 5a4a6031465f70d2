#pragma once
// The refresh routines of the side panel's list panes (Bookmarks, Index,
// Sections, Styles, Lists, Format Palette, Clip Library). Each reads the
// active document and changes its pane only where what it shows differs, so
// that typing which changes none of the listed things touches nothing. The
// panes are reached through a small interface that each pane class
// implements; until a pane class exists its routine has no pane and does
// nothing.
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;

struct TListPaneItem {
    WideString Text;
    const void* Object = nullptr;   // the bookmark, entry, section, style or list shown
    bool operator==(const TListPaneItem& Other) const { return Text == Other.Text && Object == Other.Object; }
};

// What the refresh routines ask of a list pane.
class TListPaneView {
public:
    virtual ~TListPaneView() = default;
    virtual const std::vector<TListPaneItem>& PaneItems() const = 0;
    // One reload of the list (inside one update bracket). Placeholder: the
    // items are one grey "<No ...>" text.
    virtual void SetPaneItems(const std::vector<TListPaneItem>& Items, bool Placeholder) = 0;
    virtual int ItemIndex() const = 0;
    virtual void SetItemIndex(int Index) = 0;
    virtual int TopRow() const = 0;
    virtual void SetTopRow(int Row) = 0;
    // Client height div row height (the rows of one column).
    virtual int VisibleRows() const = 0;
    // The columns a multi-column list box shows side by side; its items run
    // down each column in turn and it scrolls by whole columns.
    virtual int VisibleColumns() const { return 1; }
    virtual bool PaneEnabled() const = 0;
    virtual void SetPaneEnabled(bool Enabled) = 0;
    virtual bool PaneHasFocus() const { return false; }
    virtual void SetHintText(const WideString&) {}
    // The hints of the rows (the Index pane's details).
    virtual void SetRowHints(const std::vector<WideString>&) {}
    // The multiple selection of the rows, kept around a reload.
    virtual std::vector<bool> RowSelections() const { return {}; }
    virtual void SetRowSelections(const std::vector<bool>&) {}
    // The Sections pane's report box.
    virtual const WideString& ReportText() const {
        static const WideString None;
        return None;
    }
    // The report with the first line to show (clamped by the box); the box's
    // first line as the user left it.
    virtual void SetReportText(const WideString&, int32_t /*TopLine*/) {}
    virtual int32_t ReportTopLine() const { return 0; }
    // Reloads (Format Palette, Clip Library) and repaints.
    virtual void Reload() {}
    virtual void Repaint() {}
    virtual void UpdatePaneButtons() {}
    // Counts of reloads for tests and the pane's own use.
    int Reloads = 0;
};

// The list panes by pane index (1 Bookmarks, 2 Index, 3 Sections, 4 Styles,
// 5 Lists, 9 Format Palette, 10 Clip Library); nullptr until the pane exists.
TListPaneView*& ListPaneView(int Pane);

// Per document and pane: the highlighted item and the first visible row. A
// negative first row (the complement of a row) asks the next refresh to bring
// the highlight into view.
struct TPaneMemory {
    const void* Highlighted = nullptr;
    std::string StyleName;
    int FirstRow = 0;
    int32_t ReportTop = 0;   // the Sections report's first shown line
};
TPaneMemory& PaneMemory(const TDoc& Doc, int Pane);
void ForgetPaneMemory(const TDoc& Doc);
// A selection change forgets the remembered highlighted items (not their rows).
void ForgetRememberedPaneItems(const TDoc& Doc);

// The main window's marks that the routines read and clear.
struct TPaneChangeMarks {
    bool SectionsChanged = false;
    bool StylesChanged = false;
    bool ListsChanged = false;
    bool FormatPaletteChanged = false;
    bool FormatPaletteRepaint = false;
    bool ClipLibraryChanged = false;
    bool ClipLibraryRescan = false;
    bool StyleListRefreshRequested = false;
};
TPaneChangeMarks& PaneChangeMarks();

// Options the panes keep: bookmarks sorted by name (4534/4535), index entries
// sorted by text (5315/5316).
struct TListPaneOptions {
    bool BookmarksByName = false;
    bool IndexAlphabetical = false;
};
TListPaneOptions& ListPaneOptions();

// The keep-visible rule: the first visible row that shows Row.
int KeepRowVisible(int Row, int TopRow, int VisibleRows);
// The same for a list box of Columns columns of RowsPerColumn rows: the first
// visible row stays a multiple of RowsPerColumn.
int KeepRowVisible(int Row, int TopRow, int RowsPerColumn, int Columns);

void RefreshBookmarksPane(TDoc* Doc, TListPaneView& View);
void RefreshIndexPane(TDoc* Doc, TListPaneView& View);
// The report of the highlighted section comes from Report (the Sections report).
void RefreshSectionsPane(TDoc* Doc, TListPaneView& View);
void RefreshStylesPane(TDoc* Doc, TListPaneView& View);
void RefreshListsPane(TDoc* Doc, TListPaneView& View);
void RefreshFormatPalettePane(TListPaneView& View);
void RefreshClipLibraryPane(TListPaneView& View);
// The same for the active document and the registered pane.
void RefreshBookmarksPane();
void RefreshIndexPane();
void RefreshSectionsPane();
void RefreshStylesPane();
void RefreshListsPane();
void RefreshFormatPalettePane();
void RefreshClipLibraryPane();

// The Lists pane's record of what it last collected (the pane going away).
void ForgetListsPaneSnapshot();

// Filter 3 passes every list; 0, 1 and 2 the lists of that kind.
bool ListPassesFilter(int32_t ListKind, int Filter);

// The index entry's hint: its text, with details "\r(...)" when it has any.
WideString IndexEntryHint(const WideString& Code, const WideString& Text);

// The style tree: roots are the styles based on none, children in name order.
struct TStyleTreeNode {
    WideString Name;
    bool Used = false;
    int32_t StyleIndex = -1;
    std::vector<TStyleTreeNode> Children;
};
std::vector<TStyleTreeNode> BuildStyleTree(TDoc& Doc);

} // namespace qv
