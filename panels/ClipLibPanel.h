#pragma once
// The Clip Library pane (pane 10 of the Control Board): the library's folder tree
// above the clips of the current folder, as icons with names or as thumbnails,
// with an optional preview box below. A double click inserts the clip, Delete
// deletes it, and a clip dragged onto a document window is inserted there. The
// clip selected here is "RecentClip", on which the clip commands act.
#include "panels/ClipLibrary.h"
#include "panels/ListPaneRefresh.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <string>

namespace qv {

class TDoc;
class TClipLibPanel;

// The clip list: Delete runs "Delete clip", and a press followed by a move beyond
// the platform's drag distance drags the clip.
class TClipListBox : public QListWidget {
    Q_OBJECT
public:
    TClipListBox(TClipLibPanel* Panel, QWidget* Parent);
    QPoint PressPoint;
    bool Pressed = false;
    int DragsStarted = 0;
    // The drag itself (a test may replace it): the data carries the clip's path.
    static std::function<void(QMimeData*)>& DragRunner();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TClipLibPanel* FPanel;
};

class TClipLibPanel : public QWidget, public TListPaneView {
    Q_OBJECT
public:
    explicit TClipLibPanel(QWidget* Owner = nullptr);
    ~TClipLibPanel() override;

    QLabel* FoldersLbl;
    QTreeWidget* FolderTree;
    QLabel* ClipsLbl;
    QCheckBox* ThumbnailsChkBx;
    TClipListBox* ClipList;
    QWidget* PreviewPanel;
    QCheckBox* ShowPreviewChkBx;
    QToolButton* PreviewBtn;
    QLabel* PreviewBox;
    TClipIconCache Icons;
    bool ThumbnailMode = false;
    std::string FolderPath;
    bool PreviewShowsClip = false;
    bool EventsEnabled = false;
    int TreeBuilds = 0;

    TClipLibFolder* CurrentFolder() const;
    void BuildFolderTree();
    void FillClipList();
    void SelectionChanged();
    void UpdatePreview();
    void LayoutParts();
    // Selects the folder of "RecentClip" (the root when it is gone) and its file.
    void SelectRecentClip();
    // Rescans, then makes the folder at FolderPath (with a trailing "/") the
    // tree's current item, scrolled into view and with the focus; false when the
    // library has no such folder.
    bool SelectFolder(const std::string& FolderPath);
    bool FolderHasClips() const;
    // The clip under the list's selection; empty for none.
    std::string SelectedClip() const;

    // TListPaneView: the refresh rescans when the library is marked changed.
    const std::vector<TListPaneItem>& PaneItems() const override { return FNoItems; }
    void SetPaneItems(const std::vector<TListPaneItem>&, bool) override {}
    int ItemIndex() const override { return ClipList->currentRow(); }
    void SetItemIndex(int Index) override { ClipList->setCurrentRow(Index); }
    int TopRow() const override { return 0; }
    void SetTopRow(int) override {}
    int VisibleRows() const override { return 0; }
    bool PaneEnabled() const override { return isEnabled(); }
    void SetPaneEnabled(bool Enabled) override { setEnabled(Enabled); }
    void Reload() override;
    void UpdatePaneButtons() override { SelectionChanged(); }

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    std::vector<TListPaneItem> FNoItems;
    void AddFolderNode(QTreeWidgetItem* Parent, TClipLibFolder& Folder);
    void FolderSelected();
};

// The preview box's picture of a document clip: its first page at the box's
// width; null when the clip cannot be read or is empty.
QImage ClipDocumentPreview(const std::string& Path, int Width, int Height);
// The pane's object once made.
TClipLibPanel* ClipLibPanel();
// Start-up: the pane class of pane 10.
void RegisterClipLibraryPane();
// A clip dropped on a document: inserted when the path lies inside the library.
bool DropClipOnDocument(TDoc& Doc, const std::string& Path);
// The MIME type of a dragged clip: its UTF-8 path.
extern const char* const ClipLibraryMimeType;

} // namespace qv
