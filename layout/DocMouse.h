#pragma once
// The mouse of the document window: the state a mouse operation keeps from
// button-down to button-up and the handlers of the left button and of mouse
// moves (placing the caret, selecting by characters, words, sentences, lines,
// paragraphs, cells, columns, rows and column blocks, Shift and Ctrl ranges, the
// click counts and the tool modes), dragging selected text, the cursor and the
// hover state, and what losing the focus ends.
//
// The handlers work on the document and on a host: the window that owns them
// (capture, cursor, focus, timers, sounds, commands, the outside drag). The
// window passes its mouse messages on with the key state of the message (1 left
// button, 2 right, 4 Shift, 8 Ctrl, 0x10 middle) and whether Alt is down.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "document/ViewState.h"
#include "layout/HitTest.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Bits of the window's mouse state (kept in TDoc::MouseTrackingState, which the
// document reads to know that a mouse operation runs).
enum TMouseStateBit : uint32_t {
    msAutoScroll = 0x1,            // timer 3 runs
    msTextDragPending = 0x2,       // the button went down on the selection
    msDragCopies = 0x4,            // the pending text drag copies (Ctrl was held)
    msOleDragOver = 0x8,           // a drag from elsewhere is over the window
    msOleDragOut = 0x10,           // a drag started here left the window
    msFeedbackBegun = 0x20,        // the drag-start sound was played
    msDragSelect = 0x40,           // drag selection
    msColumnBlock = 0x100,         // column block selection
    msClickToClear = 0x200,        // the selection is cleared at button-up unless the mouse moved
    msPictureResize = 0x400,
    msTableDrag = 0x800,
    msDropCaretShown = 0x4000,
    msHandScroll = 0x20000,
    msMiddleScroll = 0x80000,
    msLinkPending = 0x100000,
    msHitCaret = 0x800000,         // hit-test the caret (keyboard context menu)
    msShapeMove = 0x2000000,
    msShapeResize = 0x4000000,
    msAnchorDrag = 0x8000000,
    msWrapPointDrag = 0x10000000,
};
// What losing the focus clears (unless a drag started here has left the window).
constexpr uint32_t FocusLossClearMask = 0x1E180C4E;
// Object operations and drags during which a mouse move does more than set the cursor.
constexpr uint32_t ObjectOperationMask = msTextDragPending | msDragSelect | msColumnBlock | msPictureResize | msTableDrag |
                                         msShapeMove | msShapeResize | msAnchorDrag | msWrapPointDrag;

enum TDragUnit : uint8_t {
    duCharacter = 0, duSentence = 1, duLine = 2, duParagraph = 3, duWord = 4, duCell = 5, duColumn = 6, duRow = 7
};

// Key state bits of a mouse message.
enum TMouseKeyBit : uint32_t { mkLeft = 1, mkRight = 2, mkShift = 4, mkControl = 8, mkMiddle = 0x10 };

// The main window's mouse modes.
enum TMouseMode : uint8_t {
    mmNormal = 0, mmEasyHand = 1, mmFormatBrush = 2, mmMagnifier = 3, mmHighlight = 4, mmFontColor = 5, mmPickFormat = 6
};

// Cursor numbers of the document window.
enum TDocCursor : int32_t {
    crNoChange = 0, crArrow = 1, crSizeNESW = 2, crSizeNS = 3, crSizeNWSE = 4, crSizeWE = 5, crWait = 6, crNo = 7,
    crDragText = 8, crIBeam = 9, crItCar = 10, crSelLine = 11, crDupText = 12, crFBrNormCar = 13, crFBrItCar = 14,
    crFBrNormArr = 15, crFBrSelLine = 16, crHand = 17, crFist = 18, crMagnGlass = 19, crSystemHand = 20,
    crHltNormCar = 21, crHltItCar = 22, crHltNormArr = 23, crHltSelLine = 24, crFntClrNormCar = 25, crFntClrItCar = 26,
    crFntClrNormArr = 27, crFntClrSelLine = 28, crFmtPick = 29, crWheelScroll00 = 30, crWheelScrollStatic = 39,
    crDragRemove = 40, crShiftHor = 41, crSelBul = 42, crFootnote = 43, crHideWhiteSpace = 44, crShowWhiteSpace = 45,
    crSelectTableCell = 46, crFBrSelCell = 47, crHltSelCell = 48, crFntClrSelCell = 49, crSelectTableCol = 50,
    crFBrSelCol = 51, crHltSelCol = 52, crFntClrSelCol = 53, crHSplit = 54, crVSplit = 55, crMoveTable = 56,
    crSpotlightCaret = 57, crSelectPic = 58, crMovePic = 59, crMoveAnchor = 60, crAddWrapPoint = 61,
    crDelWrapPoint = 62, crMoveWrapPoint = 63,
};
// The resource name or role of a cursor number ("" outside 1..63).
const char* DocCursorName(int32_t Cursor);

// The column block in progress: start and end positions and their x in the line.
struct TColumnBlock {
    TDocPos Start{};
    TDocPos End{};
    int32_t StartX = 0;
    int32_t EndX = 0;
    uint8_t Flags = 0;
};

// A drag of a table's move handle (kind 0), its size handle (kind 1) or a cell's
// left, right or bottom border (kind 2, borders 4, 5 and 7). Positions are twips
// of the table's rows; the points and rectangles are view pixels, which scrolling
// leaves alone.
struct TTableDrag {
    uint8_t Kind = 0;
    uint8_t Border = 0;
    int32_t TablePar = 0;
    std::vector<TTableRow*> Rows;   // the rows that change
    // Horizontal: the border (kind 2), the table's left edge (kind 0) or its
    // width (kind 1); vertical: the row's height (border 7) or the table's (kind 1).
    int32_t Origin = 0, Min = 0, Max = 0, Current = 0;
    int32_t OriginY = 0, MinY = 0, MaxY = 0, CurrentY = 0;
    int32_t PlainMin = 0, PlainMax = 0;   // a column border's limits without Shift or Ctrl
    // Ctrl with the same whole cells selected in every row: only they scale.
    int32_t SpanLeft = INT32_MIN, SpanRight = INT32_MAX;
    int32_t TableLeft = 0;          // kind 1: where the scaling starts
    int32_t TotalHeight = 0;        // kind 1: of all the table's laid-out pieces
    int32_t PageHeight = 0;         // of the table's section
    bool AllMerged = false;         // border 7: every cell of the row continues a merge
    TPoint StartView{};             // the pointer at the button-down
    TPoint AnchorView{};            // the dragged border, edge or corner at the button-down
    TRect TableView{};              // the table's outline at the button-down
    TPoint StartClient{};
    uint32_t Keys = 0;              // Shift and Ctrl at the button-down
};

// What the window draws while a table drag runs (client pixels): kind 1 a dotted
// vertical line at X, 2 a dotted horizontal line at Y, 3 the table's outline.
struct TTableDragFeedback {
    uint8_t Kind = 0;               // 0 nothing
    int32_t X = 0, Y = 0;
    TRect Rect{};
};

// A dragged position in twips snapped to the ruler unit's grid or to a nearby
// candidate (Current among them); with Alt held it stays where the mouse put it.
int32_t SnapDragPosition(int32_t Value, int32_t Current, const std::vector<int32_t>& Candidates, bool Alt);

// The new data (RowDataWords) of a row after its boundary near Border moved by
// Offset twips: mode 0 only that boundary, 1 (Shift) that boundary and every
// later one, 2 (Ctrl) the cells on either side scaled so that the row's outer
// edges stay. A row without such a boundary is returned as it is.
// With SpanLeft and SpanRight (edges of the row) Ctrl scales only the cells
// between them.
std::vector<int32_t> ColumnBorderMoved(const std::vector<int32_t>& Words, int32_t Border, int32_t Offset, int32_t Mode,
                                       int32_t SpanLeft = INT32_MIN, int32_t SpanRight = INT32_MAX);

// A wrap point the mouse drags, of the shape whose wrap polygon is edited.
struct TWrapPointDrag {
    TShape* Shape = nullptr;
    int32_t Index = 0;        // >= 0 moves that point; < 0 inserts one after point -Index - 1
    TPoint Point{};           // shape units (0..21600 across the shape)
    TPoint PageOrigin{};      // the shape's page's top-left corner, view pixels
    TPoint Grab{};            // the point minus the mouse at the button-down, shape units
};

// A resize of the selected inline picture by one of its eight handles (1 top-left,
// 2 top, 3 top-right, 4 left, 5 right, 6 bottom-left, 7 bottom, 8 bottom-right).
// Rectangles are view pixels; the limits keep the picture between 5 % and 1000 %
// of its own size.
struct TPictureResize {
    TShape* Shape = nullptr;
    uint8_t Handle = 0;
    TRect StartRect{};
    TRect Rect{};
    int32_t OffsetX = 0, OffsetY = 0;   // the dragged edges minus the mouse
    int32_t MinWidth = 1, MinHeight = 1, MaxWidth = 1, MaxHeight = 1;
    bool FrameShown = false;            // the window shows Rect as the resize frame
};

// A floating shape operation of the mouse: a move of the selected shapes (the
// grabbed one leads), a resize by one of the grabbed shape's handles, or a drag of
// the anchor marker of the first selected shape. Nothing in the document changes
// before the button goes up.
struct TShapeDrag {
    TShape* Shape = nullptr;           // the grabbed (or first selected) shape
    bool Started = false;              // the mouse went past the drag threshold
    // Move: the new top-left corner (page twips; X INT32_MIN until the first
    // step), the target page, the grab offset (pointer minus the shape's corner,
    // page pixels), the draft views' alignment (0 none, 1 left, 2 centre, 3 right).
    TPoint NewPos{INT32_MIN, 0};
    int32_t PageIndex = -1;
    TPoint GrabOffset{};
    uint8_t Alignment = 0;
    bool AlignmentShown = false;
    // Move and anchor drag: the new anchor (-1: none found yet) and the lines box
    // whose line gave it.
    int32_t AnchorPar = -1;
    int32_t AnchorOffset = -1;
    TBox* AnchorBox = nullptr;
    // Resize: the handle 1-8, the offsets from the pointer to the dragged edges
    // (client pixels), the new size in twips (width INT32_MIN until the first step).
    int32_t Handle = 0;
    TPoint EdgeOffset{};
    int32_t NewWidth = INT32_MIN;
    int32_t NewHeight = INT32_MIN;
    // The window shows the outline while this is set.
    bool OutlineDrawn = false;
};

// Results of a drag out of the window.
enum TDropEffect : int32_t { deNone = 0, deCopy = 1, deMove = 2 };

// What the handlers ask of the window. The defaults suit a window-less use (a
// view at the client origin, no capture, no sounds): the window overrides them.
class TDocMouseHost {
public:
    virtual ~TDocMouseHost() = default;
    // Client pixels to document-view pixels (default: plus the scroll origin).
    virtual TPoint ClientToView(const TDoc& Doc, TPoint Client) const;
    virtual TPoint ViewToClient(const TDoc& Doc, TPoint View) const;
    // The screen position of a client point (default: the same).
    virtual TPoint ClientToScreen(TPoint Client) const { return Client; }
    // The view area in client pixels (default: the document's view size at 0, 0).
    virtual TRect ViewRect(const TDoc& Doc) const;
    virtual void SetMouseCapture(bool On) { Captured = On; }
    virtual bool HasMouseCapture() const { return Captured; }
    virtual bool OtherWindowHasCapture() const { return false; }
    virtual void SetCursorNow(int32_t Cursor) { LastCursor = Cursor; }
    virtual void TakeFocus() {}
    virtual uint32_t TickCount() const;
    virtual uint32_t DoubleClickTime() const { return 500; }
    virtual uint8_t MouseMode() const { return mmNormal; }
    virtual bool ProgramBusy() const { return false; }
    // Commands of the command manager; false when the command did not run.
    virtual bool ExecuteCommand(int32_t Id) { return false; }
    virtual bool ExecuteValuedCommand(int32_t Id, const std::string& Value) { return false; }
    virtual void PlayEventSound(int32_t Event) {}
    virtual void SetAutoScrollTimer(bool On) {}
    virtual void ShowStatusMessage(const std::string& Text) {}
    virtual void ShowMessage(const std::string& Text) {}
    // Runs the outside drag of the selection (the formats of the selection are
    // the window's business); returns the effect the receiver chose.
    virtual TDropEffect RunOutsideDrag(bool SinglePicture) { return deNone; }
    // Whether the left button is still down (after an outside drag that came
    // back into the window it is, and the drag goes on inside).
    virtual bool LeftButtonHeld() const { return false; }
    virtual void Repaint() {}
    // The drag feedback (a border line) moved: drawn again over the view.
    virtual void UpdateFeedback() {}
    // Follows a hyperlink (or a reference field with a hyperlink switch).
    virtual void FollowLink(TField* Field) {}
    // The context menu: merged from the section menus named in Slots (empty
    // names are separators) and shown at a screen point.
    virtual void ShowContextMenu(TPoint Screen, const std::vector<std::string>& Slots) {}
    // The spelling popup: whether the caret lies on a flagged word with the
    // suggestions-in-menu option on, and showing the menu for it.
    virtual bool CaretOnMisspelledWord() { return false; }
    virtual void ShowSpellingMenu(const TDocPos& Pos) {}

    // ---- Tool modes and the middle-button origin mark ---------------------------
    // Runs the zoom-by-a-step command with the request (default: nothing runs).
    virtual void RunZoomStep(const TZoomStepParams& Step) {}
    // Adds a character format to the Format Palette as a new entry; false when
    // there is no palette to take it.
    virtual bool AddPaletteFormat(const TCharFormat& Format) { return false; }
    // Draws the scrolling origin mark at a client point / takes it away.
    virtual void ShowHandOrigin(TPoint Client) {}
    virtual void HideHandOrigin() {}

    bool Captured = false;
    int32_t LastCursor = crNoChange;
};

class TDocMouse {
public:
    TDocMouse(TDoc& ADoc, TDocMouseHost& AHost) : Doc(ADoc), Host(AHost) {}

    TDoc& Doc;
    TDocMouseHost& Host;

    // The mouse state lives in the document so that it knows when an operation runs.
    uint32_t State() const;
    void SetBits(uint32_t Bits);
    void ClearBits(uint32_t Bits);
    bool Has(uint32_t Bits) const { return (State() & Bits) != 0; }

    uint8_t DragUnit = duCharacter;
    TDocPos AddRangeStart{};
    TBox* AnchorCell = nullptr;
    TDocRange WordAnchor{};
    TPoint DownScreenPoint{};
    TPoint LinkDownPoint{};
    uint32_t LastDblClickTime = 0;
    TPoint LastDblClickPoint{};
    TColumnBlock ColumnBlock{};
    TColumnBlock AppliedBlock{};
    bool WordExtensionKnown = false;
    TDocPos WordExtensionPoint{};   // the pointer position of the last whole-word extension
    TPoint HandOrigin{};
    TPoint HandPoint{};
    TPoint MiddleDownPoint{};
    TPoint AutoScrollPoint{};
    uint32_t AutoScrollStart = 0;
    uint32_t AutoScrollKeys = mkLeft;
    uint32_t AutoScrollLastStep = 0;   // tick of the last auto-scroll step (or of arming)
    bool AltDown = false;           // Alt at the current message
    TPoint DownClient{};            // client point of the last button-down
    TPoint LastClient{};            // client point of the last message

    // The hit test of a client point (TDocForm.HitTest), with the window's
    // switches: the caret while the hit-caret bit is set, the anchor's story while
    // a drag selection runs.
    bool HitTest(TPoint Client, TDocHitInfo& Info, TStorySet Stories);

    // Message handlers.
    void LeftButtonDown(uint32_t Keys, TPoint Client, bool Alt);
    void MouseMove(uint32_t Keys, TPoint Client, bool Alt);
    void LeftButtonUp(uint32_t Keys, TPoint Client, bool Alt);
    void LeftButtonDoubleClick(uint32_t Keys, TPoint Client, bool Alt);
    // The right and middle buttons.
    void RightButtonDown(uint32_t Keys, TPoint Client, bool Alt);
    void RightButtonUp(uint32_t Keys, TPoint Client, bool Alt);
    void MiddleButtonDown(TPoint Client);
    void MiddleButtonUp();
    // The context-menu key: a right click at the caret.
    void KeyboardContextMenu();
    TDocPos ContextPos{};
    // Ends every mouse operation without an edit (cancel mode).
    void CancelMode();
    // The focus went elsewhere.
    void FocusLost();

    // Drag steps.
    void ExtendSelectionTo(const TDocPos& P, bool CtrlHeld);
    void ApplyColumnBlock(const TColumnBlock& Block);
    // Arms or stops the auto-scroll for a client point; true when armed.
    bool CheckAutoScroll(TPoint Client, uint32_t Keys);
    // One tick of the auto-scroll timer; false when nothing scrolled.
    bool AutoScrollTick();
    // The Magnifying Glass: zooms in or out by a step (Ctrl 10, Shift 100, else
    // 25 percent) keeping the document point under the client point; X of
    // 0x80000000 stands for the centre of the view (DocMouseZoom.cpp).
    void ZoomAtPoint(TPoint Client, bool Enlarge, uint32_t Keys);
    // The Easy Hand.
    void StartHandScroll(TPoint Client);
    void HandScroll(TPoint Client);

    // The cursor for a point (no change: crNoChange).
    int32_t ChooseCursor(const TDocHitInfo& Info, uint32_t Keys) const;
    // Stores the hovered heading, table and insert marker in the document;
    // true when they changed.
    bool UpdateHover(const TDocHitInfo& Info);

    // Whether the last click was the third of a triple click (set by button-down).
    bool TripleClick = false;

    // Table drags: start at button-down, follow the mouse, edit at button-up.
    TTableDrag TableDrag;
    bool StartTableDrag(uint32_t Keys, const TDocHitInfo& Info, TPoint Client);
    void TableDragStep(TPoint Client);
    void CommitTableDrag();
    // What the window draws for the running table drag (nothing after it ends).
    TTableDragFeedback TableDragFeedback() const;
    // Keeps a scroll origin where the dragged element stays in view.
    void ClampTableDragScroll(TPoint& Origin) const;
    // Inserts a row or a column at an insert marker of the table whose first
    // paragraph is given (one undoable edit); false when nothing was inserted.
    bool InsertAtMarker(const TTableInsertMarker& Marker, int32_t TablePar);
    // The first paragraph of the table a hit names (-1 none).
    int32_t TableParOfHit(const TDocHitInfo& Info) const;

    // Wrap points and inline picture resizing (DocMousePictures.cpp). A wrap
    // point drag starts on a point or an edge of the edited wrap polygon (Ctrl on
    // a point deletes it at once); a picture resize on a handle of the selected
    // inline picture. Each ends in at most one shape edit at button-up.
    TWrapPointDrag WrapPointDrag;
    TPictureResize PictureResize;
    void StartWrapPointDrag(uint32_t Keys, const TDocHitInfo& Info);
    void WrapPointDragStep(TPoint Client);
    void CommitWrapPointDrag(TPoint Client);
    TPoint WrapPointAt(TPoint Client) const;
    bool StartPictureResize(const TDocHitInfo& Info, TPoint Client);
    void PictureResizeStep(TPoint Client);
    void CommitPictureResize(TPoint Client);
    // Shows or hides the resize frame (the window draws it over the view).
    void ToggleResizeFrame();
    // Takes away what either operation shows over the view (every end of them).
    void EndPicturesFeedback();
    // The mouse move of either operation; false when neither runs.
    bool PicturesMouseMove(uint32_t Keys, TPoint Client);
    // Button-up with the state saved before the operation ended.
    void PicturesButtonUp(uint32_t Saved, TPoint Client);

    // Floating shapes: move, resize and anchor drags (DocMouseShapes.cpp).
    TShapeDrag ShapeDrag;
    void PrepareShapeMove(const TDocHitInfo& Info, TPoint Client);
    void StartShapeResize(const TDocHitInfo& Info, TPoint Client);
    bool StartAnchorDrag(TPoint Client);
    void ShapeDragStep(uint32_t Keys, TPoint Client);
    // At button-up with the mouse state the operation ran under: one edit, or none
    // when nothing changed.
    void CommitShapeDrag(uint32_t SavedState);
    // Takes the outline off the window (every end of the operation).
    void EndShapeFeedback();
    // The outline the window draws, client pixels; empty when none is shown.
    std::vector<TRect> ShapeOutlineRects() const;
    // Snap candidates on a page (page twips): box edges and content edges, each as
    // is and less Extent, so that either edge of a shape Extent long may align.
    static std::vector<int32_t> CollectSnapPositions(const TPage& Page, bool Vertical, int32_t Extent);

private:
    void ClickOnText(uint32_t Keys, const TDocHitInfo& Info);
    void BandClick(uint32_t Keys, const TDocHitInfo& Info);
    void DragSelectStep(uint32_t Keys, const TDocHitInfo& Info);
    void TextDragStep(uint32_t Keys, TPoint Client, const TDocHitInfo& Info);
    void TextDrop(uint32_t SavedState, const TDocHitInfo& Info, TPoint Client);
    void PlaceCaretClearing(const TDocPos& Pos);
    void Capture();
    int32_t CaretCursor(const TDocHitInfo& Info, bool Plain) const;
    bool InWindowRect(TPoint Client) const;
};

// The program-wide state of a drag that left its window: the document dragged
// from, and the operation a drop into a window of the program recorded (so that
// the source can link its deletion to it).
struct TOleDragState {
    TDoc* SourceDoc = nullptr;
    TOperation* DropOperation = nullptr;
};
TOleDragState& OleDragSource();
// A window of the program calls this after a drop pasted into its document: when
// the drag came from a document window, the paste's operation is remembered so
// that the source links its deletion to it.
void NoteDropOperation(TDoc& Target);

// Step of the auto-scroll: d x 5 / 9, rounded.
int32_t AutoScrollStep(int32_t Distance);
// The auto-scroll takes one step every this many milliseconds, however often
// its timer fires.
constexpr uint32_t AutoScrollPeriodMs = 20;

} // namespace qv
