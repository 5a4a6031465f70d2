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
class TDeviceContext;

enum TLineFlag : uint32_t {
    lfHyphenated = 0x1,         // ends at an automatic hyphenation point (shows a hyphen)
    lfPainting = 0x2,           // being painted
    lfFitPicture = 0x4,         // holds a picture scaled to fit the line width
    lfHorizontalRule = 0x8,     // holds a horizontal rule
    lfFieldShading = 0x10,      // may show field shading
    lfSectionBreak = 0x20,      // ends with a section break
    lfHighlight = 0x40,         // some run has a highlight colour
    lfRowPiece = 0x80,          // a piece of a row split by floating objects
    lfFirstPiece = 0x100,       // the first piece of its row
    lfFirstRowPieces = 0x200,   // in the paragraph's first row of pieces
    lfLastRowPieces = 0x400,    // in the paragraph's last row of pieces
    lfTopFixed = 0x800,         // the top was fixed by wrapping
    lfContinuedRow = 0x1000,    // the next line of the box is a hidden section-break line on this row
    lfHiddenSectionBreak = 0x2000, // a paragraph of only a section break, shown after other lines
    lfPageBreakWithMark = 0x4000,  // a page break that carries the paragraph mark on its line
    lfWidthCacheValid = 0x8000, // the paragraph's width cache holds this line at the cached zoom
    lfDropCap = 0x10000,        // holds the drop cap
    lfXPosReleased = 0x20000,   // the x block was given back; EnsureXPos measures it again
    lfSideRecord = 0x40000,     // the note references and line number stand in the side table
};

class TLine {
public:
    TLine() = default;
    ~TLine();
    // A line owns its x block: copies go through CopyRecordFrom.
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;

    TPar* Par = nullptr;        // the paragraph the line belongs to
    int32_t RightLimit = 0;     // twips: how far the line may extend (the width limit)
    int32_t Index = 0;          // in the paragraph
    int32_t Top = 0;            // twips, in its box
    int32_t StartOffset = 0;    // characters
    int32_t Length = 0;
    int32_t ContentStart = 0;   // bytes in the paragraph's content stream
    int32_t ContentLength = 0;
    int32_t Height = 0;         // twips, with line spacing, space before and after
    int32_t StateIndex = 0;     // run format at its start (TDoc::LayoutStates): the line's start format
    uint32_t Flags = 0;
    TBox* Box = nullptr;        // the box that holds it; owned by the page

    // Filled by the layout's line breaker (layout/LineLayout.h).
    int32_t AboveBase = 0;      // layout units: largest extent above the baseline
    int32_t TextAboveBase = 0;  // the same, characters only
    int32_t BelowBase = 0;      // layout units: largest extent below the baseline
    int32_t BoxIndex = 0;       // in its box's line list
    // X positions: word 0 the capacity in bytes, words 1.. X(0)..X(Length), layout units.
    int32_t* XPos = nullptr;

    // A long document has millions of lines and few of them end a note reference
    // or show a line number: those three stand in a side table, kept only for the
    // lines that have one set (lfSideRecord).
    // The last footnote and endnote whose references end in the line.
    TField* Footnote() const;
    TField* Endnote() const;
    void SetFootnote(TField* Field);
    void SetEndnote(TField* Field);
    // Shown by line numbering; 0 = not numbered.
    int32_t LineNumber() const;
    void SetLineNumber(int32_t Number);

    // Heap lines come from blocks of many lines (no allocator header each, and
    // a block goes back to the system once all its lines are freed).
    static void* operator new(size_t Size);
    static void operator delete(void* Line, size_t Size) noexcept;

    int32_t EndOffset() const { return StartOffset + Length; }
    bool HasFlag(uint32_t Flag) const { return (Flags & Flag) != 0; }
    int32_t X(int32_t K) const { return XPos[K + 1]; }
    int32_t& X(int32_t K) { return XPos[K + 1]; }
    // Makes the x block at least Bytes long (above 320 bytes in 32-byte steps).
    void GrowXPos(int32_t Bytes);
    // Gives back the part of the x block past X(Length) when it is large (a line of
    // a long paragraph starts with room for more characters than fit); the block
    // keeps GrowXPos's sizes.
    void TrimXPos();
    // Appends X(Length + 1) = Value and counts one more character.
    void PushX(int32_t Value);
    void FreeXPos();
    // Copies every field but the x block, which stays this line's own.
    void CopyRecordFrom(const TLine& Source);
    // Back to a fresh line (the x block is freed).
    void Reset();
    // A placed line far from the view need not keep its x block: a long document's
    // blocks outweigh its text several times. Lines whose positions depend on more
    // than their own content and format (pieces around floating objects, pictures,
    // rules, drop caps, list labels, hidden section breaks) keep theirs. False when
    // the line keeps it (layout/LineLayout.cpp).
    bool ReleaseXPos();
    // Measures a released x block again, as line breaking made it; nothing for a
    // line that has its block.
    void EnsureXPos();
    bool XPosReleased() const { return (Flags & lfXPosReleased) != 0; }

    // Queries of a laid-out line (layout/LineLayout.cpp). X values in screen pixels
    // at 100 % zoom.
    int32_t OffsetToX(int32_t N);
    int32_t XToOffset(int32_t X);
    // Characters inside a column selection between two view x positions at the zoom.
    void ColumnRange(int32_t LeftX, int32_t RightX, int32_t& First, int32_t& Last);
    bool EndsWithBreak() const;
    bool EndsWithPageBreak() const;
    bool IsLoneBreak() const;
    bool StartsParagraphText() const;
    bool ShowsListLabel() const;
    bool HoldsSelectedObject() const;
    // Indexes of the first and last ranges of the document's selection that meet
    // the line; false when none does.
    bool SelectionRangesIn(int32_t& First, int32_t& Last) const;
    // The same for the ranges of another fragment (sorted by position).
    bool SelectionRangesIn(const TCompoundFragment& Fragment, int32_t& First, int32_t& Last) const;
    // Appends the story ranges of the notes of a kind (0 footnotes, 1 endnotes)
    // whose references end in the line; the fragment is made when nil.
    void CollectNoteRanges(int32_t NoteKind, TCompoundFragment*& Fragment) const;
    // The pieces of a row split by floating objects follow each other in the
    // paragraph: a piece that is not its row's first continues the line before.
    TLine* FirstOfRow();
    TLine* LastOfRow();
    // Twips from the line's first character to the end of its last, as laid out;
    // a released x block is measured again.
    int32_t MeasuredWidth();
    // The x of the line start in screen pixels at 100 % zoom, as the width cache
    // places it (after EnsureWidthCache).
    int32_t StartX() const;
    bool IsFitPictureLine(const TBox* InBox) const;
    void ComputeHeight();
    int32_t SpaceAbove() const;
    int32_t PixelHeight() const;
    void EnsureWidthCache();
    void Align();
    // Paints the line into a device context with its top-left pixel origin (the
    // box's left in the view and the line's top); layout/LinePainting.cpp.
    void Paint(TDeviceContext& Dc, int32_t X, int32_t Y);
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
    int32_t BandHeight = 0;      // twips the current row needs so far (tallest piece)
    int32_t PieceWidth = 0;      // twips of the current piece up to the character being tested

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

// The breaker in use: the layout's own (LayoutLineBreaker) unless one is set;
// nullptr puts the layout's back.
TLineBreaker& CurrentLineBreaker();
void SetLineBreaker(TLineBreaker* Breaker);
// The layout's breaker, measuring with the installed fonts (layout/LineBreaker.cpp).
TLineBreaker& LayoutLineBreaker();
// The simple breaker: every character as wide as its measurer says, for tests of
// the paragraph's side of line building.
TLineBreaker& SimpleLineBreaker();
// Clears a placed line's slot in its box (layout/Box.cpp).
void DetachLineFromBox(TLine& Line);
// Lays out a list number paragraph's first line and places it for its alignment
// (0 left, 1 centre, 2 right): sets the label offset, moves the line's x positions
// left by it and, when TabFollows, ends the line where a lone tab laid out in the
// label paragraph from the number's end (the indent for a right-aligned number) ends.
void LayOutListLabel(TPar& Label, int32_t Alignment, bool TabFollows);
// The measurer of the simple breaker; nullptr puts the fixed-width one back
// (every character as wide as half its font size, lines 1.2 times the size).
void SetSimpleTextMeasurer(TTextMeasurer* Measurer);

} // namespace qv
