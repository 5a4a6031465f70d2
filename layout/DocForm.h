#pragma once
// TDocForm: the window of one open document. It lays out its rulers, scroll bars
// and split panes around the document view, hands painting to the document's
// painter, keeps our own caret in step with the document, scrolls from its bars
// and the wheel, and handles the keyboard: typing, code entry, the document keys
// and caret navigation (mouse input lives in the DocFormMouse units).
//
// A window is made for a document by TDocForm::Create (or NewDocForm); the
// document keeps the pointer in TDoc::Window and owns the window.
#include "commands/HotKeys.h"
#include "document/DocPos.h"
#include "document/Forward.h"
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QScrollBar;

namespace qv {

class TBox;
class TDeviceContext;
class TDocFormMouse;
class TPage;
class TRuler;
class TRulerBar;
class TScrollBarEx;
struct TRulerGuide;
class TSystemCaret;

// Window flag bits (TDocForm::WindowFlags). The mouse units own the bits not named here.
enum TDocFormFlag : uint32_t {
    dfAutoScrollTimer = 0x1,        // the auto-scroll timer runs
    dfTextDrag = 0x2,               // a text drag is pending or running over the window
    dfDragCopies = 0x4,             // that drag copies (Ctrl)
    dfOleDragOver = 0x8,            // an outside drag is over the window
    dfOleDragFromHere = 0x10,       // a drag started here is in progress
    dfDragFeedbackBegun = 0x20,     // the drag-start sound has played
    dfShiftNavigation = 0x80,       // a Shift-extended navigation key is being handled
    dfCaretWanted = 0x1000,         // the caret should be visible
    dfCaretShown = 0x2000,          // the caret is shown
    dfDropCaretShown = 0x4000,      // the drop caret is shown
    dfUpdatingScrollBars = 0x8000,  // the window sets its scroll bars itself
    dfThumbHint = 0x10000,          // the thumb-tracking hint exists
    dfCapsLockPressed = 0x200000,   // Caps Lock was just pressed
    dfNumLockPressed = 0x400000,    // Num Lock was just pressed
    dfContextMenuKey = 0x800000,    // a right-button press made from the context-menu key
    dfEscapeHandled = 0x1000000,    // Escape already handled by the program-wide Escape key
};
// Flags of a mouse drag: the caret is not wanted while any is set.
constexpr uint32_t dfMouseDragMask = 0x1E020D02;
// Flags of mouse operations that a cancel clears.
constexpr uint32_t dfCancelModeMask = 0x1E1A0D4F;

// The thumb-tracking hint of the vertical scroll bar.
struct TVerScrollBarTrackBarDraggingInfo {
    int32_t PageIndex = int32_t(0x80000000);   // none
    WideString HintText;
    QWidget* HintWindow = nullptr;              // owned by the window while it exists
};

// Opens the Fast Navigation window on the document (modal, without an owner).
void OpenFastNavigationWindow(TDoc& Doc);

// What the window asks of the main window and the program around it, filled by
// the program's start-up. Each member has a neutral default while it is empty
// (a window without the program around it): no customising, no full screen.
struct TDocFormHooks {
    bool (*Customizing)() = nullptr;              // the toolbar customisation window is open
    bool (*FullScreen)() = nullptr;
    bool (*CommandRunning)() = nullptr;           // the command manager's busy flag
    void (*OpenFastNavigation)(TDoc& Doc) = OpenFastNavigationWindow;   // tests stand in
    void (*HideTypingPopups)(TDoc& Doc) = nullptr;
    // The hooks of the later window units: in-document popups, shapes, sounds.
    bool (*PopupListOpen)(TDoc& Doc) = nullptr;
    bool (*PopupListEnter)(TDoc& Doc) = nullptr;                    // true: handled
    void (*AfterTypedCharacter)(TDoc& Doc, uint8_t Char, bool EditDone) = nullptr;
    void (*PlayEvent)(int32_t Event) = nullptr;
    bool (*EventEnabled)(int32_t Event) = nullptr;
    bool (*TypingSoundsOn)() = nullptr;
};
TDocFormHooks& DocFormHooks();

class TDocForm : public TCommandForm {
    Q_OBJECT
public:
    // Builds the window for a document: rulers (when the ruler unit provides
    // them), the two scroll bars, the controls arranged, the goal column cleared.
    // Sets Doc.Window.
    explicit TDocForm(TDoc& ADoc);
    ~TDocForm() override;
    static TDocForm* Create(TDoc& ADoc) { return new TDocForm(ADoc); }

    // ---- Fields (client pixels of the window unless said) ---------------------
    TRulerBar* Ruler = nullptr;             // horizontal (RulerThickness high)
    TRulerBar* VerRuler = nullptr;          // vertical
    QWidget* InactivePane = nullptr;        // split view: the other pane (made on first split)
    QWidget* SplitBar = nullptr;
    int32_t GoalColumn = int32_t(0x80000000);   // pixels at 100 %, relative to GoalOrigin; unset
    int32_t GoalOrigin = 0;
    int32_t GoalTableBox = -1;
    int32_t AutoScrollKeys = 0;
    TPoint AutoScrollPoint{};
    uint32_t AutoScrollStart = 0;
    TVerScrollBarTrackBarDraggingInfo ThumbTrack;
    int32_t HintWidth = 0;
    uint32_t LastKey = 0;
    uint32_t ShapeKeyMoveStart = 0;
    bool HandOriginShown = false;
    const TRect* ContextMenuBand = nullptr;
    TDoc* Doc = nullptr;                    // not owned
    TScrollBarEx* VertScrollBar = nullptr;  // owned through Qt's parent
    TScrollBarEx* HorzScrollBar = nullptr;
    TRect ViewRect{};
    int32_t ViewWidth = 0;
    int32_t ViewHeight = 0;
    TRect DocArea{};
    TRect InactivePaneRect{};
    TRect SplitBarRect{};
    TRect PageKeyCaretRect{};
    uint32_t WindowFlags = 0;
    std::vector<TTableRow*> TableRowList;
    TPoint EasyHandOrigin{};
    int32_t KeystrokeCounter = 0;
    uint32_t LastSoundedKey = 0;
    // Remembered input-method text not yet entered (UTF-16 units).
    WideString ImeResult;
    // The last Ctrl release of a fast-navigation tap run (0: none) and its count.
    uint32_t LastCtrlRelease = 0;
    int32_t CtrlReleaseCount = 0;
    // Ctrl went down and no other key came before its release: a tap.
    bool CtrlPressedAlone = false;
    // Every key but Ctrl ends a run of Ctrl taps (Ctrl held with other keys is a chord).
    void NoteKeyForCtrlTaps(uint32_t Key, bool AutoRepeat);

    bool HasFlag(uint32_t Flag) const { return (WindowFlags & Flag) != 0; }
    void SetFlag(uint32_t Flag, bool On) { WindowFlags = On ? (WindowFlags | Flag) : (WindowFlags & ~Flag); }

    // ---- The window -----------------------------------------------------------
    bool CanServeInput() const;
    void ArrangeControls(const TRect& Client);
    void RefreshLayout();
    void GetPaneAreaWithoutBars(TRect& Rect) const;
    void SetViewSize(int32_t Width, int32_t Height);
    TPoint ClientToView(TPoint P) const;
    TPoint ViewToClient(TPoint P) const;
    bool ViewIntersects(const TRect& Rect) const;
    void SetCaretPos(const TDocPos& Pos);
    void SetScrollBarLengths();
    void RefreshRulers();
    void UpdateWindowIcon();
    // Whether the rulers and bars would be shown (after ArrangeControls).
    bool HorzRulerVisible = false;
    bool VertRulerVisible = false;
    bool VertBarWanted = false;
    bool HorzBarWanted = false;
    // Arranges the pages anew and puts the scroll bars in step with the document.
    void UpdateScrollBars();
    // Ranges, page sizes and positions of both bars from the document's extent.
    void UpdateScrollBarRanges();
    // The document view must be painted anew (an edit, a scroll, a resize).
    void InvalidateView();
    // The document painted its view into the shared bitmap by itself (after an
    // edit or a selection change): the window paints the view again, unless that
    // paint is its own.
    void ViewPaintedElsewhere();
    // The view scrolled by (Dx, Dy) pixels: the painted view moves with it and only
    // the uncovered strip is painted (layout/DocFormScroll.cpp).
    void ScrollViewPixels(int32_t Dx, int32_t Dy);
    // The document goes away first: the window lets go of it.
    void DetachDocument();
    // The mouse of the window (DocFormMouse.cpp): made with the window.
    std::unique_ptr<TDocFormMouse> MouseInput;
    void AttachMouse();

    // The normal-position rectangle of a new document window inside the main
    // window's document area (program-wide stagger: back to the corner for the
    // only window, or when twice the minimum size no longer fits beyond the
    // offset). Step is the frame plus title height of a child window.
    static TRect NextStaggeredRect(TSize Available, bool OnlyWindow, int32_t Step);
    static int32_t StaggerStep();

    // ---- Caret -----------------------------------------------------------------
    void HideCaretNow();
    bool CaretWanted() const;
    bool UpdateCaretWanted();
    void ShowCaretNow();
    void RecreateCaret();
    // Moves our caret to the document's caret position (TDoc::SetSystemCaretPos);
    // the caret's positions are relative to the view's top-left corner.
    void PlaceSystemCaret(TPoint ViewPoint);
    TSystemCaret& Caret() { return *FCaret; }
    // Shows or hides the caret as CaretWanted says (after every handled event).
    void SyncCaretVisibility();
    // The drop caret of a drag (TDoc::XorCaret): drawn, then removed by the next call.
    void ToggleDropCaret(TPoint ViewPoint);

    // ---- Scroll bars and wheel ------------------------------------------------
    void VertScrollChange(int32_t Position);
    void HorzScrollChange(int32_t Position);
    void VertScrollTrack(int32_t Position);
    void VertScrollEndTrack();
    void BrowseButton(int32_t Index);
    // Shift 1, Ctrl 4, left button 8, right button 16; Direction +1 towards the user.
    void MouseWheel(uint32_t Keys, int32_t Delta, int32_t LinesPerNotch, int32_t Direction);
    // The thumb-tracking hint's text for a page (tests).
    WideString ThumbHintText(int32_t PageIndex);

    // ---- Painting and cancel --------------------------------------------------
    void PaintWindow(TDeviceContext* Dc);
    void CancelMode();

    // ---- Keyboard --------------------------------------------------------------
    // Key messages: Key the virtual key (or character), ShiftState the shift byte;
    // Result non-zero when handled. AutoRepeat is the previous-state bit.
    void CNKeyDown(TKeyMessage& Message, bool AutoRepeat = false);
    void WMKeyDown(TKeyMessage& Message);
    void WMKeyUp(TKeyMessage& Message);
    void CNChar(TKeyMessage& Message);
    void WMImeChar(TKeyMessage& Message);
    void WMSysKeyDown(TKeyMessage& Message);
    void WMSysKeyUp(TKeyMessage& Message);
    void WMSysChar(TKeyMessage& Message);
    // Alt+keypad codes, input-method units and hex entry: "X" hex, "00" Unicode,
    // "0" ANSI of the current font, no zero OEM.
    void EnterCharacterCode(const std::string& Text);
    // Text handed over by an input method, entered one code point at a time.
    void EnterInputMethodText(const WideString& Text);
    // One typed character: a byte of the code page through the typing path, any
    // other character as a Unicode code.
    void EnterTypedCodePoint(uint32_t CodePoint);
    void SelectNextShape(bool Backwards);
    void MoveSelectedShapesByKey(uint8_t Key, bool Shift);

    // ---- Caret navigation --------------------------------------------------------
    // The navigation keys that no earlier rule took; true when handled.
    bool NavigateByKey(uint8_t Key, uint8_t ShiftState, bool AutoRepeat);
    void CaptureGoalColumn();
    int32_t OffsetAtGoalColumn(TLine& Line);
    TLine* FindLineAbove(TLine& Line, uint8_t StoryFilter);
    TLine* FindLineBelow(TLine& Line, uint8_t StoryFilter);
    TLine* SearchLineVertically(TPage& Page, TLine& Line, int32_t ReferenceY, uint8_t StoryFilter, int32_t Pass,
                                int32_t Direction);
    TLine* PickLineInRow(TLine& Line);
    bool ComputeCellBlock();
    void ApplyCellBlock();
    void SelectedRowSpan(int32_t& Lowest, int32_t& Highest);
    bool CaretOutsideAnchorTable();
    void AfterKeyNavigation();

    // ---- Rulers and split panes (DocFormPanes.cpp) ------------------------------
    QWidget* PaneFeedback = nullptr;        // inverted drag feedback over the window
    // The rulers, the feedback overlay and the split view's window hooks.
    void CreatePanes();
    // The split view's division of the client area: DocArea (the live pane),
    // InactivePaneRect and SplitBarRect.
    void ArrangeSplitPanes(const TRect& Client);
    // Places the rulers beside the view and the split parts on their rectangles
    // (after the view rectangle is known).
    void PlacePaneControls();
    // The guide lines of a ruler drag through the view (ruler pixels along it).
    void ShowRulerGuides(bool FromVerticalRuler, const std::vector<TRulerGuide>& Guides);
    // The document goes away: the parts that read it go first.
    void DetachPanes();
    // Ends a drag on a ruler or the split bar without committing it.
    void CancelPaneModes();

    // ---- Activation, focus, sizing, closing and the tool modes (DocFormActivation.cpp)
    // The MDI activation moved from one document's window to another's (either
    // may be null): the bookkeeping of the main window and the program-wide
    // active document.
    static void MDIActivationChanged(TDoc* Deactivated, TDoc* Activated);
    // The close question of the window: true when it may close.
    bool FormCloseQuery();
    // The window agreed to close: the document and its window go away.
    void FormClose();
    // Zooms by a step around a client point (X 0x80000000: the view's centre);
    // Flags 8 steps by 10 percent, 4 by 100, else by 25.
    void ZoomStep(TPoint Client, bool In, uint32_t Flags);
    // The middle-button scrolling origin mark.
    void ShowHandOrigin(TPoint Client);
    void HideHandOrigin();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;
    // Mouse and drag events (DocFormMouse.cpp).
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    std::unique_ptr<TSystemCaret> FCaret;
    bool FDestroying = false;
    // Sizing and focus (DocFormActivation.cpp).
    void ClientSizeChanged();
    void FocusReceived();
    void FocusGone();
    void PaintHandOrigin(QPainter& Painter);
    bool FViewStale = true;
    bool FPaintingView = false;     // the window's own paint of the view is running
    QImage FViewImage;              // the last painted view, without the caret
    bool FDropCaretShown = false;
    TPoint FDropCaretPos{};
    void AfterViewScrolled();
    // Cell-block navigation state of one key.
    struct TCellBlock {
        int32_t AnchorColumn = 0, LeftColumn = 0, RightColumn = 0;
        int32_t LeftPar = -1, RightPar = -1;
        int32_t AnchorRow = 0, MovingRow = 0, CaretColumn = 0;
        int32_t LeftEdge = 0, RightEdge = 0;
        int32_t SpanLow = 0, SpanHigh = 0;
    } FBlock;
    int32_t FNavMode = 1;
    bool FShiftExtends = false;
    // The merged cell Left or Right stepped into last: the covered paragraph and
    // the first paragraph of the cell that covers it (-1: none).
    int32_t FMergedPar = -1;
    int32_t FMergedCellStart = -1;
    int32_t NavCoveringCell(int32_t ParIndex);
    void InsertSupplementaryCharacter(char32_t Point);
    bool TypeOneCharacter(uint8_t Char);
    bool TypeAtCaret(uint8_t Char, bool IntoPlace, bool& Joined);
    bool TypeAtTypingPlaces(uint8_t Char, bool Joined);
    TLine* EditNeighbourHeaderFooter(bool Up, TDocPos& Target);
    bool NavigateVertically(uint8_t Key, uint8_t ShiftState);
    bool NavigatePageKey(uint8_t Key);
    bool NavigateCellBlock(uint8_t Key);
    TLine* LineListTarget(uint8_t Key, TDocPos& Target);
    void MoveByKey(TDocPos Target, uint8_t Key);
};

// The window of a document, made and remembered in TDoc::Window.
TDocForm* NewDocForm(TDoc& Doc);
// From now on every document made with a window gets a TDocForm (start-up calls
// it; documents made before stay headless).
void InstallDocFormFactory();
// The smallest size of a document window in pixels (100 at 96 dpi).
int32_t DocFormMinimumPixels();

} // namespace qv
