#pragma once
// The Index pane of the Control Board (TIndexPanel): the document's index entries
// with type-ahead, hover preview, go to, edit and delete; and the index-entry
// commands (new entry, AutoMark from a concordance document, edit, delete, go to).
#include "foundation/ScrollControlsW.h"
#include "panels/ListPaneRefresh.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TField;

// Type-ahead over the pane's lines: Key appended to Prefix (restarting with Key
// alone when no line begins with it, compared upper-cased); the line to select
// (Selected when it already begins with the prefix), -1 none.
int IndexTypeAhead(WideString& Prefix, char16_t Key, const std::vector<WideString>& Lines, int Selected);

class TIndexPanel : public TListBoxEx, public TListPaneView {
    Q_OBJECT
public:
    explicit TIndexPanel(QWidget* Owner = nullptr);
    ~TIndexPanel() override;

    WideString Prefix;
    bool Ready = false;   // the list holds entries (not the placeholder)

    // TListPaneView
    const std::vector<TListPaneItem>& PaneItems() const override { return FItems; }
    void SetPaneItems(const std::vector<TListPaneItem>& Items, bool Placeholder) override;
    int ItemIndex() const override { return currentRow(); }
    void SetItemIndex(int Index) override;
    int TopRow() const override { return TopIndex(); }
    void SetTopRow(int Row) override;
    int VisibleRows() const override { return TListBoxEx::VisibleRows(); }
    bool PaneEnabled() const override { return isEnabled(); }
    void SetPaneEnabled(bool Enabled) override { setEnabled(Enabled); }
    bool PaneHasFocus() const override { return hasFocus(); }
    void SetRowHints(const std::vector<WideString>& Hints) override;
    std::vector<bool> RowSelections() const override;
    void SetRowSelections(const std::vector<bool>& Rows) override;

    // The line a row shows: the entry and its reference on one line.
    WideString Line(int Row) const;
    TField* SelectedEntry() const;
    std::vector<TField*> SelectedEntries() const;
    int SelectedCount() const;
    void GoToEntry();
    void EditEntry();
    void DeleteEntries();
    void TypeKey(char16_t Key);
    void ClearPrefix();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    std::vector<TListPaneItem> FItems;
    std::vector<WideString> FLines;
    void RememberSelection();
};

TIndexPanel* IndexPanel();

int ShowMarkIndexEntryDialog(TDoc& Doc, WideString& Code, int Mode);   // tables_fields/XEForm.h

// What the index-entry commands ask of the rest of the program.
struct TIndexEntryServices {
    // The document open dialog with one file only; true with the file chosen.
    std::function<bool(std::string& File)> ChooseDocument;
    // The open documents (a concordance document may be one of them).
    std::function<std::vector<TDoc*>()> OpenDocuments;
    // The Mark Index Entry dialog; tests answer it.
    std::function<int(TDoc& Doc, WideString& Code, int Mode)> RunDialog = ShowMarkIndexEntryDialog;
};
TIndexEntryServices& IndexEntryServices();

// "New index entry" (5300, 5301): the dialog on the selected text or the word at
// the caret, then one entry or every occurrence.
void NewIndexEntry(TDoc& Doc);
// "Index AutoMark" (5303) with the concordance document File: every listed text
// of its first two-column table is marked; false when it has no such table.
bool IndexAutoMark(TDoc& Doc, TDoc& Concordance, const std::string& FileName);
// The index-entry commands: whether one can run (Run false; the reason set when
// not), or run it.
bool IndexEntryCommand(TDoc* Doc, int32_t Id, bool Run);
// The pane's class on the Control Board.
void RegisterIndexPane();

} // namespace qv
