#pragma once
// Split view: a document window shows two places of one document. The active
// pane is the live view; the other pane is a picture of the document painted with
// that pane's own selection, caret, scroll position, zoom, fit and view mode
// (optionally dimmed). The split bar between them moves the division in steps of
// half a percent between 20% and 80%.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TServiceBitmap;

constexpr int32_t SplitBarThickness = 4;
constexpr int32_t MinSplitRatio = 2000;
constexpr int32_t MaxSplitRatio = 8000;

// The state of the pane that is not live.
struct TSplitViewPaneData {
    TPooledFragment Selection{AcquireFragment()};
    TDocPos Caret{};
    TPoint Scroll{};
    int32_t Zoom = 100;
    uint8_t FitMode = 0;
    uint8_t ViewMode = 0;
};

struct TSplitViewState {
    bool Open = false;
    bool Vertical = false;          // panes side by side
    uint8_t ActivePane = 0;         // 0 the first (left or top), 1 the second
    TSplitViewPaneData Other;
    std::unique_ptr<TServiceBitmap> PaneBitmap;
    bool Drawing = false;           // the inactive pane is being drawn
    ~TSplitViewState();
};
TSplitViewState& SplitState(TDoc& Doc);
bool SplitOpen(const TDoc& Doc);

// The three rectangles of a split window area (window pixels): the live pane, the
// bar and the picture pane. The first pane is MulDiv(L - 4, Ratio, 10000) long.
struct TSplitLayout {
    TRect Active, Bar, Inactive;
};
TSplitLayout ComputeSplitLayout(const TRect& Area, int32_t Ratio, bool Vertical, uint8_t ActivePane);

// The ratio for a bar dragged by Offset pixels: rounded to 50 and kept within
// 20%..80% of the area (which starts at AreaStart and is Length pixels long,
// both panes together).
int32_t SplitRatioOfOffset(int32_t Offset, int32_t BarStart, int32_t AreaStart, int32_t Length);
// The pixel offset of the bar for a ratio (the reverse, for the drag feedback).
int32_t SplitOffsetOfRatio(int32_t Ratio, int32_t BarStart, int32_t AreaStart, int32_t AreaLength);
// "52.5%": the ratio in percent as the drag hint shows it.
std::string SplitRatioText(int32_t Ratio);
// Each colour channel of the rectangle's pixels times 10/12.
void DimPaneBitmap(TServiceBitmap& Bitmap, const TRect& Rect);

// What the window does for the split view; all empty without a window.
struct TSplitViewHooks {
    void (*RefreshLayout)(TDoc& Doc) = nullptr;        // re-arranges panes, rulers and scroll bars
    void (*InvalidateWindow)(TDoc& Doc) = nullptr;
    void (*UpdateCaretWanted)(TDoc& Doc) = nullptr;
    // Paints the pane's rulers and scroll bars into the pane picture.
    void (*PaintPaneControls)(TDoc& Doc, TServiceBitmap& Bitmap) = nullptr;
    // The rectangle of the inactive pane in the window (for dimming), empty: the whole bitmap.
    TRect (*InactivePaneRect)(TDoc& Doc) = nullptr;
    void (*ExecuteCommand)(int32_t Id) = nullptr;       // 290: close print preview
};
void SetSplitViewHooks(const TSplitViewHooks& Hooks);
const TSplitViewHooks& SplitViewHooks();

// The idle handler's step: redraws a stale inactive pane 500 ms after the last
// input (not while a header or footer is edited); clears the flag when closed.
bool RunInactivePaneRedraw(TDoc& Doc, uint32_t IdleMilliseconds);

} // namespace qv
