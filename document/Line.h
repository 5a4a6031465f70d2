#pragma once
// TLine: one laid-out line of a paragraph, as far as the paragraph builds, keeps
// and searches its lines. The layout subsystem places lines in boxes and pages and
// breaks and measures them through the TLineBreaker interface below; until it
// installs its own breaker, a simple measured breaker over a TTextMeasurer (a
// fixed width per character by default) stands behind it, so paragraphs can be
// broken into lines headless and in tests.
#include "document/Formats.h"
#include "document/Forward.h"
#include "foundation/Memory.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

class TBox;

enum TLineFlag : uint32_t {
    lfRowPiece = 0x80,          // a piece of a row split by floating objects
    lfFirstPiece = 0x100,       // the first piece of its row
    lfFirstRowPieces = 0x200,   // in the paragraph's first row of pieces
    lfLastRowPieces = 0x400,    // in the paragraph's last row of pieces
    lfTopFixed = 0x800,         // the top was fixed by wrapping
    lfDropCap = 0x10000,        // holds the drop cap
};

class TLine {
public:
    int32_t RightLimit = 0;     // twips: how far the line may extend
    int32_t Index = 0;          // in the paragraph
    int32_t Row = 0;            // pieces of one row share it
    int32_t Top = 0;            // twips, when wrapping fixed it
    int32_t StartOffset = 0;    // characters
    int32_t Length = 0;
    int32_t ContentStart = 0;   // bytes in the paragraph's content stream
    int32_t ContentLength = 0;
    int16_t Ascent = 0;         // the three vertical metrics, twips
    int16_t Height = 0;
    int16_t Descent = 0;
    int32_t StateIndex = 0;     // saved character-format state at its start (TDoc::LayoutStates)
    TBox* Box = nullptr;        // the box that holds it; owned by the page
    uint32_t Flags = 0;
    int32_t Left = 0;           // twips: where a piece starts (wrapped lines)
    int32_t Width = 0;          // twips: measured width of the content

    int32_t EndOffset() const { return StartOffset + Length; }
    bool HasFlag(uint32_t Flag) const { return (Flags & Flag) != 0; }
};

// A line from the engine's line pool, attached to the paragraph and started where
// its last line ends.
TLine* NewLine(TPar& Par);
// True when the line ends with a column, line or page break, or with a page break
// followed by one more character.
bool LineEndsWithBreak(const TPar& Par, const TLine& Line);

// Given by the box layout when floating objects stand on the page.
struct TWrapContext {
    TMemory Exclusions;          // rectangles: left, top, right, bottom (32-bit twips)
    int32_t CurrentTop = 0;
    TMemory* Pieces = nullptr;   // the pieces of the current row, made by BuildLines
    int32_t CurrentLeft = 0;
    int32_t RightLimit = 0;
    int32_t MinPieceHeight = 0;
    int32_t MinPieceWidth = 1;

    int32_t ExclusionCount() const { return Exclusions.Size / 16; }
    TRect Exclusion(int32_t I) const;
    void AddExclusion(const TRect& Rect);
};

// Where breaking stands in a paragraph's content.
struct TContentCursor {
    int32_t ContentIndex = 0;    // byte in the content stream
    int32_t Offset = 0;          // character offset
    TCharFormat State{};         // character format in force
    bool AtEnd(const TPar& Par) const;
};

// Widths of characters for the simple breaker; twips.
class TTextMeasurer {
public:
    virtual ~TTextMeasurer() = default;
    virtual int32_t CharWidth(const TCharFormat& Format, uint8_t Code) = 0;
    virtual int32_t LineHeight(const TCharFormat& Format) = 0;
};

class TLineBreaker {
public:
    virtual ~TLineBreaker() = default;
    // Fills one line from the cursor, consuming content. With a wrap context it
    // fills the current piece: the piece rectangle's extent is written and the
    // context's left advances past the piece and past obstacles.
    virtual void BreakLine(TPar& Par, TLine& Line, TContentCursor& Cursor, TWrapContext* Context) = 0;
    // Computes the vertical metrics of a broken line.
    virtual void MeasureLine(TPar& Par, TLine& Line) = 0;
};

// The breaker in use; layout installs its own (nullptr puts the simple one back).
TLineBreaker& CurrentLineBreaker();
void SetLineBreaker(TLineBreaker* Breaker);
// The measurer of the simple breaker; nullptr puts the fixed-width one back
// (every character as wide as half its font size, lines 1.2 times the size).
void SetSimpleTextMeasurer(TTextMeasurer* Measurer);

} // namespace qv
