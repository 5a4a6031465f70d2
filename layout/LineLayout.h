#pragma once
// Laid-out lines: layout units and their conversions, the engine state that line
// breaking and the width cache share, the table of line font records, and the
// effective tab table of the paragraph being broken.
//
// Horizontal positions inside a line are layout units: a sixteenth of a screen
// pixel at 100 % zoom. Fonts are measured at sixteen times their screen size, so
// their width tables come out in layout units directly. While a line's width cache
// is built the document is in scaled layout, and layout units are device pixels at
// the zoom instead.
#include "document/Formats.h"
#include "document/Forward.h"
#include "document/Line.h"
#include "document/TabManager.h"

#include <cstdint>
#include <vector>

namespace qv {

class TSharedFont;
class TKerningPairs;
struct TBorderSet;

// ---- Layout units (Doc may be null: scaled layout off) ----------------------
int32_t LayoutZoom(const TDoc* Doc);
bool ScaledLayout(const TDoc* Doc);
int32_t ToLayoutUnitsByZoom(int32_t A, const TDoc* Doc);
int32_t ToLayoutUnits(int32_t A, const TDoc* Doc);
int32_t FromLayoutUnitsByZoom(int32_t A, const TDoc* Doc);
int32_t FromLayoutUnits(int32_t A, const TDoc* Doc);
int32_t FromLayoutUnitsPlain(int32_t A);
// Twips to layout units: TwipsToPixels(ToLayoutUnits(t)).
int32_t TwipsToLayout(int32_t Twips, const TDoc* Doc);
// Layout units to twips: FromLayoutUnits(PixelsToTwips(x)).
int32_t LayoutToTwips(int32_t X, const TDoc* Doc);
// The same by the zoom (FromLayoutUnitsByZoom).
int32_t LayoutToTwipsByZoom(int32_t X, const TDoc* Doc);

// Where a list label's first line ends, in pixels at 100 % zoom, placed as a
// line's start is (truncated, where the width cache rounds the end of a tab).
// The label is painted to end where its paragraph's text starts: measured this
// way it then starts on the pixel of its indent, wherever its tab ends.
int32_t ListLabelEndX(TLine& Label);

// ---- Engine state (main thread only, not reentrant) -------------------------
struct TLayoutEngine {
    TCharFormat Run{};            // current run format; size and kerning in layout units
    TSharedFont* Font = nullptr;  // measuring font of Run
    TKerningPairs* Kerning = nullptr;
    int32_t FontAbove = 0;        // extents of the measuring font, layout units
    int32_t FontBelow = 0;
    int32_t FontEm = 0;
    bool WideMeasuring = false;   // the measuring font is measured through its code page
    int32_t MeasuringCodePage = 1252;   // that code page (the one the font's bytes are drawn in)
    TDoc* ScaledDoc = nullptr;    // the document in scaled layout, if any
    TDoc* RemeasuringDoc = nullptr;
    int32_t ForcedLineEnd = -1;   // offset where table layout forces a line end
    std::vector<uint32_t> Tabs;   // effective tab table of the paragraph
    std::vector<int32_t> HyphenationPoints;
    std::vector<int32_t> SoftHyphenOffsets;
    std::vector<uint16_t> Advances;
    TLine Scratch;                // the width cache re-measures into it
};
TLayoutEngine& LayoutEngine();

// Makes the fonts and the measuring context when nobody has (headless use).
void EnsureLayoutGraphics();

// Selects the measuring font for the engine's run format. Flags as the view
// knows them (2, 4, 8: size, script and small capitals apply; 0x10 unscaled).
void SelectRunFont(TDoc* Doc, uint32_t Flags);
// Whether the run's font must be measured through its code page.
bool NeedsWideMeasuring(const TCharFormat& Run);
// The code page the bytes of Run's font are in: that of its character set; 1252
// for the symbol set and the pages below 1250.
int32_t RunFontCodePage(const TCharFormat& Run);

// The index of Run (size and kerning in layout units) in the document's table of
// line font records, appended when missing.
int32_t FontRecordIndex(TDoc& Doc, const TCharFormat& Run);
// A record back with size and kerning in half-points.
TCharFormat GetFontRecord(const TDoc& Doc, int32_t Index);
// Half-point slots of a model format into layout units, and back.
void RunToLayoutUnits(TCharFormat& Run, const TDoc* Doc);
void RunFromLayoutUnits(TCharFormat& Run, const TDoc* Doc);

// ---- Tab stops --------------------------------------------------------------
// A stop: position in twips (bits 0-23), kind (24-27: 0 left, 1 centre, 2 right,
// 3 decimal, 4 bar), leader (28-31).
inline uint8_t TabStopLeader(uint32_t Stop) { return uint8_t(Stop >> 28); }

// The stops of a tab table by its index (paragraph attribute paTabs). The tab
// tables are the tab manager's; tests may put their own source in (nullptr restores it).
using TTabTableSource = bool (*)(const TDoc& Doc, int32_t TableIndex, std::vector<uint32_t>& Stops);
void SetTabTableSource(TTabTableSource Source);
bool ParOwnTabStops(const TPar& Par, std::vector<uint32_t>& Stops);
// The effective table: own stops but bar tabs below 31680 twips less the right
// indent, then default stops up to that limit; at least one stop.
void PrepareTabsForPar(const TPar& Par);

// ---- Border sets --------------------------------------------------------------
// The border set a paragraph format's index names (document/BorderSets.h), when
// it has a visible border.
bool GetVisibleBorderSet(int32_t Index, TBorderSet& Set);

// ---- Note marks (LineMarks.cpp) ------------------------------------------------
// The note whose number a note mark at Offset of the paragraph shows: the
// reference around it in the main text and headers and footers, the note owning
// the text in a note story; nullptr when none (the mark shows "?").
TField* NoteOfMark(TDoc& Doc, int32_t ParIndex, int32_t Offset);

// ---- Line breaking (LineBreaker.cpp) -------------------------------------------
// Fills Line from content byte Start over at most Bytes bytes. The engine's run
// format and measuring font are the caller's; on return the line's ContentLength
// says how far it got.
void FillLayoutLine(TLine& Line, int32_t Start, int32_t Bytes, TWrapContext* Wrap);

// ---- Paragraph helpers used by lines -------------------------------------------
// A format attribute with unset read as 0.
int32_t ParAttr(const TPar& Par, int Attribute);
// Space before and after the paragraph, twips, as box layout grants it.
int32_t EffectiveSpaceBefore(const TPar& Par);
int32_t EffectiveSpaceAfter(const TPar& Par);
// The indent at a line start in twips (first-line indent on the first line or
// after leading column and page breaks; not left of the text area in draft views
// outside tables).
int32_t IndentAtTwips(const TPar& Par, int32_t Offset);
// Neighbouring paragraphs drawn as one border (attribute paBorders) or shading
// (paShading) box.
void GetParGroupRange(TDoc& Doc, int32_t ParIndex, int Attribute, int32_t& First, int32_t& Last);
inline void GetBorderGroupRange(TDoc& Doc, int32_t ParIndex, int32_t& First, int32_t& Last) {
    GetParGroupRange(Doc, ParIndex, paBorders, First, Last);
}
inline void GetShadingGroupRange(TDoc& Doc, int32_t ParIndex, int32_t& First, int32_t& Last) {
    GetParGroupRange(Doc, ParIndex, paShading, First, Last);
}

// The placement of one line, kept while its paragraph is broken again: when the
// paragraph keeps its line count and heights, the new lines take the old places.
class TPaginatedLineInfo {
public:
    explicit TPaginatedLineInfo(const TLine& Line);
    // Writes box, box index, top and line number back and ORs the saved row flags
    // (0x80, 0x100, 0x200, 0x400, 0x800) in; the height is not written back. The
    // caller puts the line into the box's slot.
    void RestoreTo(TLine& Line) const;

    TBox* Box;
    int32_t Top;
    int32_t BoxIndex;
    uint16_t Flags;
    int32_t Height;
    int32_t LineNumber;
};

} // namespace qv
