#pragma once
// The tiny markup of the program's long messages and command hints: "^" and one
// letter is a code, everything else is text. b i u s toggle bold, italic,
// underline and strike-out; A R B G C F set the colour (the viewer's text colour,
// red, blue, dark green, cornflower blue, magenta); d returns to the default
// format; p ends the line. A caret before any other character (a second caret
// too) is skipped with that character, so a caret is never shown.
//
// Laying out cuts a text into lines that fit a width, word by word, measured by
// whatever draws them (TMessageMeasurer); the viewer control draws the lines.
// Texts are UTF-8; a character is one code point.
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The code letters, in table order.
extern const char MessageFormatCodes[];

struct TMessageFormat {
    int32_t Bold = 0;
    int32_t Italic = 0;
    int32_t Underline = 0;
    int32_t StrikeOut = 0;
    int32_t ColorIndex = 5;   // 5 A, 6 R, 7 B, 8 G, 9 C, 10 F
    friend bool operator==(const TMessageFormat&, const TMessageFormat&) = default;
};

// Colour of a colour index; 5 is the viewer's own text colour.
TColor MessageFormatColor(int32_t ColorIndex, TColor TextColor);
// Acts on a code letter: true when it changed the format (d, the style toggles and
// colours); false for p and for letters that are not codes.
bool ApplyMessageFormatCode(char Code, TMessageFormat& Format, const TMessageFormat& Default);

// Measures text as it will be drawn.
class TMessageMeasurer {
public:
    virtual ~TMessageMeasurer() = default;
    virtual int32_t TextWidth(const std::string& Text, const TMessageFormat& Format) = 0;
    virtual int32_t TextHeight(const std::string& Text, const TMessageFormat& Format) = 0;
};

// One laid-out line: the format in force at its start, and the stretch of the
// text it covers, codes included. Lines tile the text.
struct TMessageLine {
    TMessageFormat StartFormat;
    int32_t Start = 0;    // byte offset in the text
    int32_t Length = 0;   // bytes covered
    friend bool operator==(const TMessageLine&, const TMessageLine&) = default;
};

// Lays a text out into lines no wider than AvailableWidth, where it can: a word
// longer than the width stands alone on its line, and a one-letter word may reach
// past the edge rather than wrap.
std::vector<TMessageLine> LayoutMessageText(const std::string& Text, int32_t AvailableWidth,
                                            const TMessageFormat& Default, TMessageMeasurer& Measurer);

// The pieces of text of one line with the format each is drawn in (codes acted
// on, never shown).
struct TMessageRun {
    std::string Text;
    TMessageFormat Format;
};
std::vector<TMessageRun> MessageLineRuns(const std::string& Text, const TMessageLine& Line,
                                         const TMessageFormat& Default);
// The text without its codes (what a reader of the message sees).
std::string StripMessageFormatCodes(const std::string& Text);

} // namespace qv
