#pragma once
// TDocBar: the Document Bar, one button per open document in the dispatcher's
// order with the file-type icon and the file name; the active document's
// button is marked. A click activates a document, a double click saves it, the
// small close button on the hovered button closes it, and dragging a button
// moves its document to another place (or, dropped far off the bar, closes
// it). Data dragged from elsewhere and resting on a button activates that
// document after a second, so that the data can be dropped into it. The
// places of the buttons are shell/DocBarLayout.h's.
#include "commands/CommandBar.h"
#include "shell/DocBarLayout.h"

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// What the bar asks of the program; the frame connects it to the dispatcher.
struct TDocBarHooks {
    std::function<std::vector<TDoc*>()> Documents;        // dispatcher order
    std::function<TDoc*()> ActiveDocument;
    std::function<void(TDoc&)> Activate;
    std::function<void(int32_t Command)> RunCommand;
    std::function<void(int32_t From, int32_t To)> MoveDocument;
    std::function<void()> SortDocuments;
    std::function<std::vector<TDoc*>&()> Selection;      // the dispatcher's multiple selection
    std::function<void()> SelectionChanged;
    std::function<void()> RefreshUI;
    std::function<void(QPoint Global)> ShowMenu;         // "DOCBAR"
    std::function<void(TDoc*)> StartDropActivation;      // nullptr stops it
    // Dropped data that holds no files: the explanation on the next idle step.
    std::function<void()> RefuseDrop;
};
TDocBarHooks& DocBarHooks();

class TDocBar;

class TDocBarButton : public TCommandBarButton {
public:
    TDocBar* Bar = nullptr;
    TDoc* Doc = nullptr;
    std::string FullCaption;   // the file name, without its extension unless "View" flag 0x80
    std::string ShownCaption;  // fitted to the button
    std::string Path;
    QIcon Icon;
    int32_t FittedWidth = -1;
    void FitCaption(int32_t Width, bool Force);
    void RefreshIcon();
};

class TDocBar : public QWidget {
public:
    explicit TDocBar(QWidget* Parent);
    ~TDocBar() override;

    // The settings in effect: the options' placement, rows and view flags.
    uint8_t Align() const { return FAlign; }
    void ApplySettings();

    void Rebuild();
    void SetActive(TDoc* Doc, bool ScrollIntoView);
    TDocBarButton* FindButton(const TDoc* Doc) const;
    int32_t IndexOfDoc(const TDoc* Doc) const;
    void DeleteButton(int32_t Index);
    void LayoutButtons(bool ScrollToActive);
    void Scroll(int32_t Direction);
    void TrackHover();

    int32_t ButtonCount() const { return int32_t(FButtons.size()); }
    TDocBarButton& Button(int32_t Index) const { return *FButtons[size_t(Index)]; }
    int32_t ActiveIndex() const { return FActiveIndex; }
    int32_t FirstShown() const { return FLayout.FirstShown; }
    const TDocBarLayout& Layout() const { return FLayout; }
    TDocBarLayoutInput LayoutInput() const;
    bool Dragging() const { return FDragButton != nullptr && FDragStarted; }
    TDocBarButton* HoveredButton() const { return FHovered; }
    QRect CloseButtonRect() const;
    // The icon of a file name: by its MIME type from the desktop's icon theme,
    // the generic document icon when the theme has none; one per extension.
    QIcon IconForPath(const std::string& Path);
    size_t CachedIconCount() const { return FIconCache.size(); }
    // Drop activation: the document under a resting drag, activated by the frame's timer.
    TDoc* DropDocument() const { return FDropDoc; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    TDocBarButton* ButtonAt(QPoint Point) const;
    void EndDrag();
    void PaintButton(QPainter& Painter, TDocBarButton& Button);
    void SetHovered(TDocBarButton* Button);
    void ButtonClick(TDocBarButton& Button, Qt::KeyboardModifiers Modifiers);
    void CloseButtonClick();
    bool DropAllowed() const;
    // The inner edge of a top or bottom bar, which sizes its rows.
    bool OnSizingEdge(QPoint Point) const;
    void SizeRowsTo(QPoint Point);

    uint8_t FAlign = dbaBottom;
    int32_t FRows = 1;
    bool FHorizontalCaptions = false, FSorted = false, FKeepExtension = false, FOnlyWithSeveral = false;
    std::vector<std::unique_ptr<TDocBarButton>> FButtons;
    int32_t FActiveIndex = -1;
    int32_t FFirstShown = 0;
    TDocBarLayout FLayout;
    std::map<std::string, QIcon> FIconCache;
    TDocBarButton* FHovered = nullptr;
    bool FCloseHot = false;
    // Dragging a button.
    TDocBarButton* FDragButton = nullptr;
    QPoint FPressPoint;
    bool FDragStarted = false;
    TDocBarDropPosition FDropPos;
    int32_t FPressedScroll = -1;
    bool FEdgeResize = false;
    // Dragging data from elsewhere.
    TDoc* FDropDoc = nullptr;
    Qt::DropAction FDropAction = Qt::IgnoreAction;
};

// The frame's Document Bar (nullptr while there is none).
TDocBar* MainDocBar();
void SetMainDocBar(TDocBar* Bar);

} // namespace qv
