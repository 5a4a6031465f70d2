#pragma once
// Spotlight: a view mode that keeps the current line or paragraph clear and dims
// or blurs the rest of the view. The range in the spotlight is recomputed at every
// paint; lines outside it are painted dimmed, and after the pages are painted the
// pixels outside its rectangle are turned grey.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

class TLine;
class TServiceBitmap;

// The "Spotlight" setting's bits.
enum TSpotlightBit : uint16_t {
    slBlur = 0x0001,
    slDimLight = 0x0002,
    slDimModerate = 0x0004,
    slDimStrong = 0x0008,
    slDimHeavy = 0x0010,
    slParagraph = 0x0020,   // the spotlight is the current paragraph (clear: the current line)
    slCentre = 0x0040,      // keep the spotlight in the middle of the view
};

// Turns Spotlight on or off for a document (the view is arranged again, so that
// centring gains or loses its half screen above the first page) and repaints.
void SetSpotlightOn(TDoc& Doc, bool On);

// While the Spotlight settings dialog is open the views paint without the effect.
void SetSpotlightSettingsOpen(bool Open);
bool SpotlightSettingsOpen();

// The text in the spotlight: the selection from its first to its last range
// (whole paragraphs in paragraph mode; across table cells whole rows), or without
// a selection the caret's line (line mode, when laid out) or paragraph.
TDocRange GetSpotlightRange(TDoc& Doc);

// Whether a line is painted dimmed because it lies outside the range the current
// paint keeps in the spotlight.
bool LineOutsideSpotlight(TDoc& Doc, const TLine& Line);

// Dimming level of the setting: 4 heavy, 3 strong, 2 moderate, 1 light, 0 none.
int32_t SpotlightDimLevel(uint16_t Setting);

// Greys one row of 32-bit pixels outside [Left, Right] (inclusive): plain dimming
// (6 - L) x (R + G + B) / 18, or blurred (6 - L) x S / 198 with S = 765 plus the
// sums of the pixel, the four before and the five after it (samples before the
// row's start and the look-ahead within six columns of its end count as white).
// Width is the view's width; the sums read the row as it was before.
void DimSpotlightRow(uint32_t* Row, int32_t Width, int32_t Left, int32_t Right, int32_t Level, bool Blur);

// The spotlight's rectangle in view pixels (inclusive edges) for the range of the
// current paint; false when the range's lines are not laid out or it spans
// columns it cannot be cut to (nothing is dimmed then).
bool SpotlightRect(TDoc& Doc, const TDocRange& Range, TRect& Out);

// The view paint's Spotlight step, after the pages (a paint with the Spotlight
// is always a full one): dims and blurs the bitmap outside the spotlight, or, when a refresh asks to centre it and the view must
// move, scrolls there and returns true (the caller paints again; nothing is
// dimmed in this round).
bool PaintSpotlight(TDoc& Doc, TServiceBitmap& Bitmap);

} // namespace qv
