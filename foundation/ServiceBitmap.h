#pragma once
// TServiceBitmap: the off-screen buffer into which document windows, rulers, bars
// and panels paint before the result goes to the screen. Besides drawing through
// its device context, the painting code fills rectangles, frames and patterned
// lines by writing pixels directly, within ClipRect and never outside the bitmap.
// The same device context measures text. Also here: small drawing and geometry
// routines the interface shares (regions, contrast, wavy and dotted lines, the
// samples of underline styles).
#include "foundation/Memory.h"
#include "platform/Gdi.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>


namespace qv {

// Thickness in pixels of the dotted lines of this unit.
extern int32_t DottedLineWidth;
// Holds the points of wavy lines; made by CreateSharedGraphics (a local buffer
// serves until then).
extern TMemory* ScratchBuffer;

class TServiceBitmap {
public:
    HBITMAP DIB;             // 32 bits per pixel, top row first
    TDeviceContext DC;       // transparent background, smooth stretching
    int32_t Width = 0;
    int32_t Height = 0;
    TRect ClipRect;          // direct pixel operations write only inside it
    int32_t PatternOrgX = 0; // origin of the dotted-line patterns
    int32_t PatternOrgY = 0;

    // Screen size plus 32 in each direction; no pixels until AllocateBits.
    TServiceBitmap();
    TServiceBitmap(int32_t Width, int32_t Height);
    TServiceBitmap(const TServiceBitmap&) = delete;
    TServiceBitmap& operator=(const TServiceBitmap&) = delete;

    void AllocateBits();
    // Grows (never shrinks) for a window of that size: the window plus 32, or the old size.
    void EnsureSizeFor(int32_t WindowWidth, int32_t WindowHeight);
    // The pixels (blue, green, red, 0xFF), Width a row; null before AllocateBits.
    uint32_t* Bits();

    void FillArea(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, TColor Color);
    void FillBox(int32_t Left, int32_t Top, int32_t Width, int32_t Height, TColor Color);
    void FillRect(const TRect& Rect, TColor Color) { FillArea(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, Color); }
    void FrameBox(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, TColor Color);
    void FrameBoxWH(int32_t Left, int32_t Top, int32_t Width, int32_t Height, TColor Color);
    void FrameRect(const TRect& Rect, TColor Color) { FrameBox(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, Color); }
    // The outline of the rectangle shrunk by one pixel on each side.
    void InnerFrameRect(const TRect& Rect, TColor Color) {
        FrameBox(Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1, Color);
    }
    // Checked against the whole bitmap, not ClipRect.
    void SetPixel(int32_t X, int32_t Y, TColor Color);
    void ClipRectToBuffer(TRect& Rect) const;
    // Patterned lines, ends inclusive; kinds 0-4 (see the pattern table).
    void DottedHLine(int32_t X1, int32_t X2, int32_t Y, TColor Color, int Kind);
    void DottedVLine(int32_t X, int32_t Y1, int32_t Y2, TColor Color, int Kind);

private:
    TRect WritableRect() const;
};

// The shared service bitmap and its device context (made by CreateSharedGraphics).
extern TServiceBitmap* ServiceBitmap;
extern HDC ServiceDC;
// Makes the shared service bitmap anew at its size (after the system colours
// changed) and points ServiceDC at it.
void RecreateServiceBitmap();

void AddRectToRegion(const TRect& Rect, TRegion& Region);
void ExcludeRectFromRegion(const TRect& Rect, TRegion& Region);
// Intersects in place; true when something is left. The horizontal extent is
// tested before the vertical one is clipped.
bool ClipRectTo(TRect& Rect, const TRect& Limit);
inline bool PointsEqual(TPoint A, TPoint B) { return A.X == B.X && A.Y == B.Y; }
bool PointNearSegment(TPoint Point, TPoint Start, TPoint End, int32_t Distance);

// GetCursorScreenPos, GetCursorClientPos and MouseOverControl are in platform/Gdi.h.
// Screen and workspace coordinates are the same on Linux desktops.
inline TRect WorkspaceToScreenRect(const TRect& Rect) { return Rect; }

void FillRectColor(HDC Dc, const TRect& Rect, TColor Color);
void DrawTwoColorFrame(HDC Dc, const TRect& Rect, TColor Color1, TColor Color2);
void DrawEtchedLine(HDC Dc, int32_t X1, int32_t X2, int32_t Y);
// Every fifth pixel from From to To (inclusive), DottedLineWidth thick.
void DrawDottedHLineDC(HDC Dc, int32_t From, int32_t To, TColor Color, int32_t Y);
void DrawDottedVLineDC(HDC Dc, int32_t From, int32_t To, TColor Color, int32_t X);
void DrawWavyLine(HDC Dc, int32_t X1, int32_t X2, int32_t Y, int32_t Phase, int32_t Period, int32_t Amplitude,
                  int32_t PenWidth, TColor Color);
// A sample of an underline style in a list item: texts in the text colour, marks
// in the brush colour.
void DrawUnderlineSample(HDC Dc, const TRect& Rect, int32_t Style, bool Centre);

double SrgbToLinear(uint8_t Channel);
double RelativeLuminance(TColor Color);
double ContrastRatio(TColor A, TColor B);
TColor PickContrastingColor(TColor Color, TColor Background);
// A colour meant for a white page, moved so that it stays visible on the background.
TColor VisibleColorOn(TColor Color, TColor Background);
int FindByte(const uint8_t* Bytes, uint8_t Value, int Count);

} // namespace qv
