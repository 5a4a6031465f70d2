#pragma once
// Bookmarks: the dialog that picks one by name (TBookmarkForm, ChooseBookmark)
// and the Control Board's Bookmarks pane (TBookmarkPanel: the list by name or
// location, type-ahead, hover preview, go to, rename, delete and a hyperlink to
// the highlighted bookmark). The name rules and the list decisions are plain
// functions beside them.
#include "foundation/BaseForm.h"
#include "foundation/ScrollControlsW.h"
#include "panels/ListPaneRefresh.h"
#include "platform/Types.h"

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QRadioButton;

namespace qv {

class TDoc;
class TField;

// ---- Names and list decisions ----------------------------------------------------

// Every character that is not part of words and every quotation mark becomes "_".
WideString SanitizeBookmarkName(const WideString& Name);
// "_PictureBullets" in any letter case; the refusal is shown with the reserved spelling.
bool IsReservedBookmarkName(const WideString& Name);
// The rename check: empty, reserved, a digit first, or (after the sanitising) the
// name of another item than Selected; each refusal shows its message.
bool ValidateBookmarkName(const WideString& Name, const std::vector<WideString>& Items, int Selected);
// The row to select after deleting the selected rows: the first unselected row at
// or after Current, else the last unselected row; -1 when every row goes. The
// index is that of the list before the deletion.
int BookmarkAfterDelete(const std::vector<bool>& Selected, int Current);
// Type-ahead: Key appended to Prefix (restarting with Key alone when no item
// begins with it); the row to select (Selected when it already begins with the
// prefix; -1 none).
int BookmarkTypeAhead(WideString& Prefix, char16_t Key, const std::vector<WideString>& Items, int Selected);

// The document operations of the pane.
// Renames (sanitised) and offers to repoint the hyperlinks to the old name.
bool RenameBookmark(TDoc& Doc, TField* Bookmark, const WideString& NewName);
// Deletes the bookmarks; one Undo restores them all.
void DeleteBookmarks(TDoc& Doc, const std::vector<TField*>& Bookmarks);
// The selection becomes a hyperlink to the bookmark (links in it are removed first).
void MakeHyperlinkToBookmark(TDoc& Doc, TField* Bookmark);

// ---- The dialog ------------------------------------------------------------------

class TBookmarkForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TBookmarkForm(TDoc& Doc, QWidget* Owner = nullptr);
    QLineEdit* NameEdt;
    QListWidget* NameLstBx;
    QRadioButton *NBtn, *LBtn;
    std::string ChosenName;
    void Fill(const WideString& Select);
    void NameChange();
    void SortClick(bool ByName);
    void ButtonClick(QObject* Sender) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TDoc& FDoc;
    bool FUpdating = false;
};

// The dialog modally; true with the chosen name on OK.
bool ChooseBookmark(TDoc& Doc, std::string& Name);

// ---- The pane ------------------------------------------------------------------

class TBookmarkPanel : public TListBoxEx, public TListPaneView {
    Q_OBJECT
public:
    explicit TBookmarkPanel(QWidget* Owner = nullptr);
    ~TBookmarkPanel() override;

    WideString Prefix;          // typed for type-ahead
    bool Ready = false;         // the list holds bookmarks (not the placeholder)
    bool DeleteKey = false;

    // TListPaneView
    const std::vector<TListPaneItem>& PaneItems() const override { return FItems; }
    void SetPaneItems(const std::vector<TListPaneItem>& Items, bool Placeholder) override;
    int ItemIndex() const override;
    void SetItemIndex(int Index) override;
    int TopRow() const override { return TopIndex(); }
    void SetTopRow(int Row) override;
    int VisibleRows() const override { return TListBoxEx::VisibleRows(); }
    bool PaneEnabled() const override { return isEnabled(); }
    void SetPaneEnabled(bool Enabled) override { setEnabled(Enabled); }
    bool PaneHasFocus() const override { return hasFocus(); }
    std::vector<bool> RowSelections() const override;
    void SetRowSelections(const std::vector<bool>& Rows) override;

    TField* SelectedBookmark() const;
    std::vector<TField*> SelectedBookmarks() const;
    void GoToSelected();
    void RenameSelected();
    void DeleteSelected();
    void MakeHyperlink();
    bool ValidateName(const WideString& Name) const;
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
    bool FPlaceholder = true;
    void RememberSelection();
};

TBookmarkPanel* BookmarkPanel();
// The pane's class on the Control Board and its commands (4530-4536).
void RegisterBookmarksPane();
// Runs a pane command on the pane; false when it is not one or there is no pane.
bool RunBookmarkPaneCommand(int32_t Id);

} // namespace qv
