#pragma once
// The attention frame of the Quick Personalization wizard: while the wizard
// points at an element (the command-bar band, the Control Board, the Document
// Bar, the rulers), a bit of one program-wide byte is set and the element draws a
// red frame round itself when it paints.
#include <cstdint>

class QPainter;
class QRect;
class QWidget;

namespace qv {

enum TPersonalizeFlash : uint8_t {
    pfCommandBand = 0x01,
    pfControlBoard = 0x02,
    pfDocBar = 0x04,
    pfRulers = 0x08,
    pfTyping = 0x10,   // the typing demonstration runs
};

extern uint8_t PersonalizeFlashFlags;

// Draws the frame inside Area when Flag is set: red, as many nested one-pixel
// rectangles as the interface-scaled 3 plus one.
void PaintPersonalizeHighlight(QPainter& Painter, const QRect& Area, uint8_t Flag);

// For an element whose child windows cover its edges: a see-through child kept
// on top of the others that paints the frame over the whole element.
void AttachPersonalizeOverlay(QWidget* Host, uint8_t Flag);

} // namespace qv
