#pragma once
// Samples of formats for the side panes' owner-drawn lists: a text laid out and
// painted with a character and paragraph format, cropped to what was drawn.
// Samples are kept by their text and formats, so a repaint of a list that did
// not change lays nothing out again.
#include "document/Formats.h"
#include "platform/Types.h"

#include <QImage>

namespace qv {

class TStyleList;

// The painted sample (a null image when nothing was drawn). Styles, when given,
// let the paragraph format's style resolve. Left, when given, receives where the
// drawing starts on the line (indents and list labels), in pixels.
QImage FormatSampleImage(const WideString& Text, const TCharFormat& Chars, const TParFormat& Pars,
                         const TStyleList* Styles = nullptr, int* Left = nullptr);
// Forgets the kept samples.
void ClearSampleImages();

} // namespace qv
