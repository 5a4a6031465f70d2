#pragma once
// What the main window's status bar shows and where, apart from the window
// itself: the 19 panels with their names and widths, which of them fit, the
// rectangles of the panels and of the zoom slider's parts, the zoom at a point
// of the slider, the panel texts and the hints. Window code (shell/StatusBar.h)
// paints and handles the mouse with these.
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

constexpr int StatusPanelCount = 19;
constexpr uint8_t NoStatusPanel = 255;
enum TStatusPanel : int {
    spCaretPage = 0, spCaretLine, spModified, spInsertMode, spStatusIcons, spLanguage, spSpelling,
    spCharsNoSpaces, spCharsWithSpaces, spWords, spFileSize, spWritingTime, spWritingSpeed, spWritingTarget,
    spDraftView, spDraftWrapView, spPrintLayoutView, spZoomSlider, spZoom
};
// The names in panel order, as the Customize Status Bar dialog lists them.
extern const std::array<const char*, StatusPanelCount> StatusPanelNames;
// Widths in design units (scaled to the interface font).
extern const std::array<int32_t, StatusPanelCount> StatusPanelDesignWidths;
bool StatusPanelPressable(int Panel);

// Layout: the shown panels that do not fit the bar (hidden from 13 down; the
// view buttons and the zoom panels always stay).
uint32_t ComputeHiddenPanels(uint32_t Shown, const std::array<int32_t, StatusPanelCount>& Widths, int32_t BarWidth);
// Empty for a panel that is not shown or is hidden.
TRect StatusPanelRect(int Panel, uint32_t Shown, uint32_t Hidden, const std::array<int32_t, StatusPanelCount>& Widths,
                      int32_t BarWidth, int32_t BarHeight);
// The highest-indexed shown panel containing the point; NoStatusPanel when none.
uint8_t StatusPanelAtPoint(TPoint Point, uint32_t Shown, uint32_t Hidden,
                           const std::array<int32_t, StatusPanelCount>& Widths, int32_t BarWidth, int32_t BarHeight);

// The zoom slider of panel 17. Parts: 0 minus button, 1 track, 2 thumb, 3 plus button.
enum TZoomSliderPart : uint8_t { zsMinus = 0, zsTrack = 1, zsThumb = 2, zsPlus = 3, zsNone = 255 };
struct TZoomSlider {
    std::array<TRect, 4> Parts{};   // the track's rectangle is its hit area
    int32_t Unit = 1;
    int32_t TrackLeft = 0;          // L
    int32_t HalfTrack = 0;          // h
    int32_t TrackY = 0;             // the line's height
};
TZoomSlider GetZoomSliderParts(const TRect& Panel, int32_t Margin, int32_t Unit, int32_t FontHeight, int32_t Zoom);
// Tests plus, thumb, track and minus in this order.
uint8_t ZoomSliderPartAt(const TZoomSlider& Slider, TPoint Point);
// The zoom for a point of the track: the middle snaps to 100, the ends give
// 10 and 500; the left half rounds to 5, the right half to 10.
int32_t ZoomAtX(const TZoomSlider& Slider, int32_t X);
// The zoom after one step of the minus or plus button (unchanged for other parts).
int32_t StepZoomValue(uint8_t Part, int32_t Zoom);

// Filled cells of the 20 of the progress display; 0 for an empty range.
int32_t ProgressCells(int32_t Position, int32_t Minimum, int32_t Maximum);

// Texts.
constexpr double WritingSpeedMinimumMs = 15000;
std::string WritingTimeText(double Milliseconds);
// Empty until 15000 ms of writing time and some typed characters exist.
std::string WritingSpeedText(double Milliseconds, int32_t TypedChars);
// Unit 2 counts words, others characters; a reached target shows its amount.
std::string WritingTargetText(int32_t Progress, int32_t Amount, int32_t Unit);

struct TStatusTextInput {
    bool HasDocument = false;
    bool DraftView = false;
    int32_t Page = 1;
    std::string PageCount = "1";    // "1000+ " once pagination stopped at the limit
    int32_t Section = 1, SectionCount = 1;
    std::string VerticalPosition;   // in the page's measurement unit
    int32_t Line = 1, Column = 1;
    bool Modified = false;
    bool Overwrite = false;
    std::string Language;
    int32_t CharsNoSpaces = 0, CharsWithSpaces = 0, Words = 0;
    int64_t FileSize = -1;          // below 0: none
    double WritingMs = 0;
    int32_t TypedChars = 0;
    bool HasTarget = false;
    int32_t TargetProgress = 0, TargetAmount = 0, TargetUnit = 2;
    int32_t Zoom = 100;
};
std::array<std::string, StatusPanelCount> StatusPanelTexts(const TStatusTextInput& Input);

// Hints.
struct TStatusHintInput {
    bool BookmarksReachable = false;  // bookmarks exist and no header/footer is being edited
    bool Modified = false;
    bool PrintPreview = false;
    uint8_t SpellState = 0;           // 0 when background spelling is off
    uint8_t CountScope = 0;           // 0 document, 1 selected documents, 2 selection
    bool SpeedShown = false;
    bool TargetNegative = false;
    uint8_t StatusIcon = 255;         // panel 4: the icon under the mouse, 255 none
    uint8_t SliderPart = zsNone;
    int32_t ZoomAtMouse = 100;
    std::function<std::string(int32_t Command)> CommandHint;
};
std::string StatusPanelHint(int Panel, const TStatusHintInput& Input);

} // namespace qv
