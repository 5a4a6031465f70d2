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
#include <QPointer>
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
    // The buttons are made again at the next refresh (a bar inside the band
    // whose room changed, or whose documents were reordered by a drag).
    std::function<void()> RequestRebuild;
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
    // The second part of a bar inside the band: it stands in the band bar's
    // overflow window and shows the documents the first part has no room for.
    TDocBar(QWidget* Parent, TDocBar& FirstPart);
    ~TDocBar() override;

    bool IsSecondPart() const { return FFirstPart != nullptr; }
    // The other part of a bar inside the band (nullptr while there is none).
    TDocBar* SecondPart() const { return FSecondPart.data(); }
    // The place in the dispatcher's order of this part's first button.
    int32_t DocOffset() const { return FDocOffset; }
    // The second part's "More..." button (nullptr while not shown).
    TDocBarButton* MoreButton() const { return FMore && FMore->Visible ? FMore.get() : nullptr; }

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
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TDocBarButton* ButtonAt(QPoint Point) const;
    TDocBarButton* AddDocButton(TDoc* Doc);
    void RebuildEmbedded(const std::vector<TDoc*>& Docs, TDoc* Active);
    void FillSecondPart(const std::vector<TDoc*>& Docs, TDoc* Active, int32_t From);
    // Where a drop at a point of this part lands: the part, its position and the
    // place in the dispatcher's order (-1 none).
    struct TPartDrop {
        TDocBar* Part = nullptr;
        TDocBarDropPosition Pos;
        int32_t DocIndex = -1;
    };
    TPartDrop DropAt(QPoint Point) const;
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
    // Inside the band: the frame's area the bar returns to when docked, the
    // band bar that holds it, the buttons per row and the other part.
    QPointer<QWidget> FHome;
    QPointer<QWidget> FHost;
    int32_t FPerRow = 1;
    int32_t FDocOffset = 0;
    int32_t FEmbeddedRows = 1;
    TDocBar* FFirstPart = nullptr;
    QPointer<TDocBar> FSecondPart;
    std::unique_ptr<TDocBarButton> FMore;
};

// The frame's Document Bar (nullptr while there is none).
TDocBar* MainDocBar();
void SetMainDocBar(TDocBar* Bar);

} // namespace qv
