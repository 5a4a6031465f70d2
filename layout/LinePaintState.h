#pragma once
// The state one call of TLine::Paint shares with its steps: the line painter
// itself (LinePainting.cpp), the marks, tabs, underlines and spelling marks
// (LineMarks.cpp) and the paragraph decorations (ParDecorations.cpp). Internal to
// the painters.
#include "document/Formats.h"
#include "document/Forward.h"
#include "platform/Gdi.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TServiceBitmap;
class TSharedFont;
class TLine;
class TPar;

// One painted run with underline.
struct TUnderlineSegment {
    int32_t Start = 0;          // characters of the line
    int32_t End = 0;
    int32_t TextTop = 0;
    uint16_t Above = 0;         // font height above and below the baseline, pixels
    uint16_t Below = 0;
    TCharFormat Format{};
    TColor TextColor = 0;
};

struct TLinePaintState {
    TLine* Line = nullptr;
    TPar* Par = nullptr;
    TDoc* Doc = nullptr;
    TDeviceContext* Dc = nullptr;
    TServiceBitmap* Bitmap = nullptr;   // direct pixel target, null for GDI fills
    int32_t X = 0, Y = 0;               // line origin
    int32_t BoxOffset = 0;              // the box's left inset, pixels
    int32_t H = 0;                      // the line's pixel height
    bool Preview = false;               // a preview document
    bool Marks = false;                 // formatting marks shown for this line
    bool Dimmed = false;
    TColor Shading = TColor(0xFF000000);   // automatic: none
    TRect ParBox{UnsetInt32, 0, 0, 0};

    // The run being painted.
    TCharFormat Run{};
    bool FontDirty = true;
    TSharedFont* Font = nullptr;
    int32_t RunStart = 0;               // first character of the pending run
    int32_t Index = 0;                  // current character
    std::u16string Wide;                // pending UTF-16 characters
    bool ObjectPending = false;
    int32_t SymbolFontBack = UnsetInt32;   // the font to give back after the next run
    bool GiveBackAfterRun = false;
    TColor TextColor = 0;
    int32_t ExtraX = 0;                 // note-mark character offset
    std::string Display;                // the line's text bytes as drawn (marks mapped)
    const uint16_t* Widths = nullptr;   // width-cache entries of the line's characters
    int32_t StartX = 0;                 // the line start at 100 % zoom, pixels (TLine::StartX)
    std::vector<TUnderlineSegment> Underlines;

    // Geometry
    int32_t XAt(int32_t K) const;       // target x of character K's left edge
    int32_t Baseline() const;           // pixels below the line top
    int32_t TextTop() const;            // target y of the run font's top
    TRect SelectionRectOf(int32_t From, int32_t To) const;
    int32_t FontAbove() const;
    int32_t FontBelow() const;
    int32_t FontHeight() const { return FontAbove() + FontBelow(); }

    // Colours
    TColor ComputeTextColor() const;
    TColor MarkColor() const;

    // Runs
    void EnsureRunFont();
    void FlushRun();
    void DrawRunText(int32_t Dx, int32_t Dy, TColor Color);
    void DrawRunChars(const char* Text, int32_t Count, int32_t Dx, int32_t Dy, int32_t From);
    void Fill(const TRect& Rect, TColor Color);
};

// Steps of LineMarks.cpp.
void PaintTab(TLinePaintState& S, int32_t Kind, int32_t Leader);
void PaintBreakLabel(TLinePaintState& S, int32_t LabelIndex);
void PaintLineBreakMark(TLinePaintState& S);
void PaintOptionalHyphenMark(TLinePaintState& S);
void PaintMarkGlyph(TLinePaintState& S, uint8_t Glyph);
void PaintNoteMark(TLinePaintState& S);
void PaintFieldMarker(TLinePaintState& S, bool IsStart, int32_t Kind, int32_t Flags);
void PaintBarTabs(TLinePaintState& S);
void RecordUnderline(TLinePaintState& S, int32_t From, int32_t To);
void DrawUnderlines(TLinePaintState& S);
void PaintSpellingMarks(TLinePaintState& S);
// The break-label texts, by label index.
const char* BreakLabelText(int32_t LabelIndex);

// Steps of ParDecorations.cpp.
void ComputeParagraphBox(TLinePaintState& S);
void PaintParagraphShading(TLinePaintState& S);
void PaintParagraphBorders(TLinePaintState& S);
void PaintListLabel(TLinePaintState& S);
void PaintLineNumber(TLinePaintState& S);
void PaintKeepMarker(TLinePaintState& S);
void PaintOutlineBox(TLinePaintState& S);

} // namespace qv
