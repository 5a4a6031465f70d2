#pragma once
// The caret of a document: where it is drawn (document-space pixels), the font it
// takes its height from, and its bitmap built from the user's caret options
// (thickness, colour, indicator dots, a stepped slant for italics). The caret
// routines of TDoc (LocatePos, PlaceCaret, MoveCaretByKey, ScrollCaretIntoView...)
// live in Caret.cpp; the window shows the result through TCaretWindowHooks.
#include "document/Formats.h"
#include "document/Forward.h"
#include "platform/Gdi.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

// Size of the caret bitmap: width, height, the pixels it starts left of the
// character edge, and the indicator's height above the text top.
struct TCaretSize {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t XShift = 0;
    int32_t TopDot = 0;
};

// What TDoc keeps of its caret besides the position.
struct TCaretGeometry {
    TCaretSize Size;
    int32_t X = 0;                 // top-left of the caret bitmap, document space
    int32_t Y = 0;
    bool Valid = false;            // X and Y describe a laid-out line
    TCharFormat Format{};          // the format the caret takes its font from
    int32_t FontHeight = 0;        // pixels at the zoom
    int32_t FontAscent = 0;
    int32_t FontDescent = 0;       // below the baseline
    bool Italic = false;
    bool SmallCaps = false;
    int32_t LineAboveBase = 0;     // the caret line's extent above its baseline, pixels at the zoom
    bool PreferLineEnd = false;    // the window's end-of-line flag
};
TCaretGeometry& CaretGeometryOf(TDoc& Doc);

// The caret options ("CaretFlags", "CaretCX", "CaretCol", "CaretOvrCX",
// "CaretOvrCol", "CaretIndCX", "CaretIndCol"). Flags bit 1: indicator on.
struct TCaretOptions {
    uint8_t Flags = 0;
    int32_t Thickness = 0;
    TColor Color = 0;
    int32_t OverwriteThickness = 5;
    TColor OverwriteColor = 255;
    int32_t IndicatorSize = 1;
    TColor IndicatorColor = 0x00FF00;
};
TCaretOptions CurrentCaretOptions();

// What the bitmap needs of the caret font, pixels at the zoom.
struct TCaretFontInfo {
    int32_t Height = 0;
    int32_t Descent = 0;
    bool Italic = false;
    bool SmallCaps = false;
};

// Flags of BuildCaretBitmap.
constexpr uint32_t cbDraw = 1, cbOverwrite = 2;
// The system caret width (2 when the desktop gives none) and whether the
// interface demonstration mode shows the indicator at size 9.
int32_t SystemCaretWidth();
void SetSystemCaretWidth(int32_t Width);
extern bool CaretDemonstrationMode;
// Computes the caret size; with cbDraw the shared caret bitmap is redrawn.
void BuildCaretBitmap(const TCaretOptions& Options, const TCaretFontInfo& Font, TCaretSize& Out, uint32_t Flags);
// The program's one caret bitmap (XOR: black leaves the text, the drawing
// colour changes it).
HBITMAP SharedCaretBitmap();

// What the caret code asks of the window that shows the document. Members may
// be null: a document without a window has no system caret.
struct TCaretWindowHooks {
    bool (*HasFocus)(TDoc& Doc) = nullptr;
    void (*DestroyCaret)(TDoc& Doc) = nullptr;         // hidden, then destroyed
    void (*CreateCaret)(TDoc& Doc) = nullptr;          // from the shared bitmap
    void (*SetCaretPos)(TDoc& Doc, TPoint Client) = nullptr;
    bool (*UpdateCaretWanted)(TDoc& Doc) = nullptr;
    void (*ViewScrolled)(TDoc& Doc) = nullptr;         // the scroll origin changed
    void (*CancelMouseModes)(TDoc& Doc) = nullptr;
    void (*XorCaret)(TDoc& Doc, TPoint Client) = nullptr;
    // The document painted its view (an edit, a selection change) outside the
    // window's own paint: what the window shows is out of date.
    void (*ViewPainted)(TDoc& Doc) = nullptr;
};
void SetCaretWindowHooks(const TCaretWindowHooks& Hooks);
const TCaretWindowHooks& CaretWindowHooks();

// Placement kinds of TDoc::ScrollCaretIntoView / ScrollPosToShow.
enum TCaretScrollKind : int32_t {
    ckNearest = 0, ckMiddle = 1, ckNearTop = 2, ckContext = 3, ckPadded = 4, ckSpaceAbove = 5,
    ckSpaceBelow = 6, ckAtBottom = 7
};

// The paragraph's cell is covered by the cell above it (a vertical merge).
bool IsMergedCellContinuation(TDoc& Doc, int32_t ParIndex);

} // namespace qv
