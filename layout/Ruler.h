#pragma once
// The rulers of a document window: the horizontal one (page margins, paragraph
// indents, tab stops, column gaps, the tab-kind selector) and the vertical one
// (top and bottom margins). TRuler is the ruler's model: it reads its picture of
// the document (TRulerModeInfo), lays out its parts, paints them into a bitmap,
// hit-tests points, runs drags and commits each finished drag as one undoable
// edit. The window control (RulerBar.h) feeds it mouse events and shows the
// bitmap; the model itself needs no window, so it runs headless.
#include "document/Formats.h"
#include "document/Forward.h"
#include "document/Sections.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TServiceBitmap;

// ---------------------------------------------------------------------------
// Program-wide ruler metrics, designed at 96 pixels per inch and scaled once.

struct TRulerMetrics {
    int32_t TallTick = 5, ShortTick = 2, TickWidth = 1;
    int32_t DefaultTabTickWidth = 1, DefaultTabTickLength = 3;
    int32_t StripOffset = 5;       // page strip from the ruler's top (left on the vertical ruler)
    int32_t StripHeight = 13;      // horizontal ruler
    int32_t StripWidth = 14;       // vertical ruler
    int32_t EdgeGrab = 3;          // margin-edge grab width
    int32_t GapEdge = 2;           // column-gap edge line
    int32_t GapHandle = 7;         // column-gap centre handle
    int32_t IndentMarkerWidth = 9;
    int32_t MarkerHeight = 8;      // first-line and hanging markers
    int32_t FirstLineMarkerTop = 2;
    int32_t LeftBoxHeight = 6;
    int32_t SelectorStrip = 24;    // the left strip holding the tab-kind selector
    int32_t SelectorBox = 17;
    int32_t MinTickSpacing = 10;   // least pixel spacing of default tab ticks
    std::array<int32_t, 5> TabMarkWidth{6, 8, 6, 8, 2};
    std::array<int32_t, 5> TabMarkHeight{6, 6, 6, 6, 6};
    std::array<int32_t, 5> TabMarkOffset{0, 3, 4, 3, 0};
};
// Scales the metrics for a screen of Ppi pixels per inch (start-up; tests).
void InitRulerMetrics(int32_t Ppi);
const TRulerMetrics& RulerMetrics();

// The kind new tab stops get: 0 left, 1 centre, 2 right, 3 decimal, 4 bar.
uint8_t NewTabKind();
void SetNewTabKind(uint8_t Kind);

// ---------------------------------------------------------------------------
// Scale

struct TRulerUnitInfo {
    int32_t MajorStep;            // hundredths of the unit
    int32_t LeastLabelDistance;   // pixels
    int32_t Subdivisions;
    int32_t LeastTickDistance;    // pixels
};
const TRulerUnitInfo& RulerUnitInfo(uint8_t Unit);

struct TRulerScale {
    int32_t MajorStep = 100;          // hundredths of the unit
    int32_t MajorStepPixels = 0;
    int32_t Subdivisions = 1;
    double SubdivisionPixels = 0;
};
// The scale of the unit at the document's zoom.
TRulerScale ComputeRulerScale(const TDoc& Doc, uint8_t Unit);

// ---------------------------------------------------------------------------
// The ruler's picture of the document

constexpr int32_t RulerMaxCells = 64;

struct TRulerModeInfo {
    TParFormat ParFormat{};          // the caret paragraph's format
    TParFormat AltFormat{};          // the first selected paragraph's
    uint8_t IndentsDiffer = 0;       // the selected paragraphs differ in: 1 first line, 2 left, 4 right indent
    bool HasParagraph = false;       // the caret has a paragraph to show
    TPageParams PageParams{};
    int32_t PageIndex = 0;
    TRect PageRect{};                // window pixels
    int32_t Zoom = 100;
    TPoint ViewOrigin{};
    uint8_t Unit = 0;
    int32_t DefaultTab = 720;
    bool PrintPreview = false;
    bool HideWhiteSpace = false;
    uint8_t ViewMode = 0;
    TSectionFormat SectFormat{};
    int32_t TabSet = 0;
    int32_t ColumnIndex = 0;
    int32_t EditedStory = 0;          // 0 none, 1 header, 2 footer
    int32_t CellCount = 0;
    std::array<TPoint, RulerMaxCells> CellEdges{};   // X left, Y right (pixels from the core's left)
    int32_t CellLeft = 0, CellRight = 0;
};
bool SameRulerState(const TRulerModeInfo& A, const TRulerModeInfo& B);

// Parts of a ruler (hit-test results).
enum TRulerPart : int32_t {
    rpNone = 0, rpSelector = 1, rpLeftMargin = 2, rpLeftMarginEdge = 3, rpCore = 4, rpRightMarginEdge = 5,
    rpRightMargin = 6, rpFirstLineIndent = 7, rpHangingIndent = 8, rpLeftIndentBox = 9, rpRightIndent = 10,
    rpTabStop = 11, rpCoreStrip = 12, rpTopMargin = 13, rpTopMarginEdge = 14, rpBottomMargin = 15,
    rpBottomMarginEdge = 16, rpColumnGap = 17, rpColumnLeftEdge = 18, rpColumnHandle = 19,
    rpColumnRightEdge = 20, rpCellBoundary = 21,
};

struct TRulerHit {
    int32_t Part = rpNone;
    int32_t Offset = 0;        // pointer offset from the part's reference point
    int32_t Column = -1;       // column gap index (gap after that column)
    int32_t Tab = -1;          // tab index in the paragraph's list
};

enum TRulerDragMode : uint8_t { rdNone = 0, rdMargin = 1, rdIndent = 2, rdTab = 3, rdColumnEdge = 4, rdColumnGap = 5 };
enum TRulerMarginKind : uint8_t { rmLeft = 0, rmRight = 1, rmTop = 2, rmBottom = 3 };
enum TRulerIndentKind : uint8_t { riFirstLine = 0, riHanging = 1, riLeftBox = 2, riRight = 3 };

// Event sounds of the ruler.
constexpr int32_t RulerSoundTabSwitch = 11000;
constexpr int32_t RulerSoundMargin = 11020;
constexpr int32_t RulerSoundIndent = 11040;
constexpr int32_t RulerSoundPlaceTab = 11060;
constexpr int32_t RulerSoundDragTab = 11080;

// What the ruler asks of the window it sits in; every hook may stay empty.
struct TRulerHooks {
    std::function<void(int32_t CommandId, int32_t Argument)> ExecuteCommand;
    std::function<void()> RepaintAllRulers;
};

// A dotted guide line through the document window while a ruler drag runs, in
// ruler pixels along the ruler; Sparse lines mark the two edges of a column gap.
struct TRulerGuide {
    int32_t Position = 0;
    bool Sparse = false;
};

class TRuler {
public:
    TRuler(TDoc& Doc, bool Vertical);

    TDoc& Doc;
    bool Vertical;
    TRulerHooks Hooks;
    int32_t Width = 0, Height = 0;     // the control's size
    // Where the document view starts in ruler pixels (the window places the
    // rulers beside the view): the page is shown shifted by it.
    TPoint ViewOffset{};

    // Geometry in ruler pixels (filled by Layout).
    TRect PageStrip{}, LeftMarginArea{}, RightMarginArea{}, Core{}, CoreColumn{}, TabDragArea{};
    std::array<TRect, 66> PartRects{};  // 0-63 cell boundaries, 64 top and 65 bottom margin
    TRulerScale Scale;
    TRulerModeInfo State;
    bool Valid = false;

    // Drag state.
    uint8_t DragMode = rdNone;
    uint8_t MarginKind = rmLeft;
    uint8_t IndentKind = riFirstLine;
    int32_t DragStart = 0, DragValue = 0;             // margins (twips), tab positions (twips)
    int32_t DragFirst = 0, DragLeft = 0, DragRight = 0; // working indents (twips: first-line position, left, right)
    int32_t DragTab = -1;
    bool DragTabRemoved = false;
    int32_t DragColumn = -1;
    int32_t DragSpacing = 0, DragWidth = 0, DragNextWidth = 0;     // during the drag
    int32_t StartSpacing = 0, StartWidth = 0, StartNextWidth = 0;  // before it
    int32_t GrabOffset = 0;
    bool Committing = false;
    // The new-tab preview mark.
    bool NewTabShown = false;
    int32_t NewTabPos = 0;
    bool MouseInside = false;
    std::string LastHint;

    // Rebuilds the state from the document and paints when it changed; true when painted.
    bool Refresh();
    // The state the document gives now.
    TRulerModeInfo ReadState() const;
    // Stores the state, lays the parts out and paints into Bitmap (when given).
    void PaintState(const TRulerModeInfo& NewState, TServiceBitmap* Bitmap);
    void Layout();
    void Paint(TServiceBitmap& Bitmap);

    TRulerHit HitTest(TPoint Point) const;
    // The caret column's pixel offsets from the core's edges and its width in twips.
    void CaretColumnOffsets(int32_t& LeftOffset, int32_t& RightOffset, int32_t& WidthTwips) const;

    // Twips along the ruler from the text's start (left margin, top margin) and back.
    int32_t PixelOfTwips(int32_t Twips) const;
    int32_t TwipsOfPixel(int32_t Pixel) const;
    int32_t TextWidthTwips() const;

    // Mouse. Positions in ruler pixels; Alt: place without snapping.
    void MouseDown(TPoint Point, bool Alt);
    void MouseMove(TPoint Point, bool Alt, bool LeftButton);
    void MouseUp(TPoint Point, bool Alt);
    void DoubleClick(TPoint Point);
    void CancelMode();
    void MouseLeave();
    // The hint for a point; empty when none (also while a drag runs).
    std::string HintAt(TPoint Point) const;
    // The text the drag hint window shows now.
    std::string DragValueText() const;
    // The guide lines of the drag in progress (none without a drag, or while a
    // dragged tab stop is being removed).
    std::vector<TRulerGuide> DragGuides() const;
    // Sizing cursor wanted at a point: 0 arrow, 1 horizontal, 2 vertical.
    int32_t CursorAt(TPoint Point) const;

private:
    int32_t TwipsOfPointer(TPoint Point) const;
    int32_t LeftMarginPixels(const TRulerModeInfo& S) const;
    void ReadCaretLine(TRulerModeInfo& S) const;
    int32_t Snap(int32_t Twips, int32_t Current, bool Alt) const;
    void UpdateDrag(TPoint Point, bool Alt);
    void CommitDrag();
    void CommitMargin();
    void CommitIndents();
    void CommitTab();
    void CommitColumns();
    void AddTabAt(int32_t Position);
    std::vector<int32_t> TabPositions() const;
    void PaintHorizontal(TServiceBitmap& Bitmap);
    void PaintVertical(TServiceBitmap& Bitmap);
    void PaintScale(TServiceBitmap& Bitmap);
    void PaintIndentMarkers(TServiceBitmap& Bitmap);
    void PaintTabMarks(TServiceBitmap& Bitmap);
};

// The indent values of a paragraph format as the ruler shows them (twips, from
// the text's left edge): the first-line position, the left indent and the right
// indent; unset fields read as 0.
void RulerIndents(const TParFormat& Format, int32_t& FirstLine, int32_t& Left, int32_t& Right);
// The hint text of a ruler part (with the value already formatted where it takes one).
std::string RulerPartHint(int32_t Part, const std::string& Value, int32_t Variant);

} // namespace qv
