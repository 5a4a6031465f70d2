#pragma once
// Pagination: the document's stories laid out into its page list. Pages are built
// lazily, one after another, as far as a caller asks (TDoc::Paginate); each page
// is a tree of boxes (layout/Box.h): header and footer boxes, section bands with
// columns, story boxes with lines boxes, tables with cell boxes, and note areas.
//
// The interface others use:
// - TDoc::PageList (Doc.h): the built pages in order; a page's Index is its place.
// - TDoc::PageCount, TDoc::PageOfLine, TDoc::PageOfPos, PageAt below.
// - A page holds its section (TPage::Section), its header and footer fields and
//   boxes, section bands (flag bfSectionBand) with columns (bfColumn) holding story
//   boxes (bfStoryBox: story 0 main text, 1 footnotes, 2 endnotes), lines boxes
//   (bfLinesBox) whose lines have tops relative to the lines box, and table boxes.
#include "document/DocPos.h"
#include "document/Forward.h"
#include "document/TableRow.h"
#include "layout/Box.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Result flags of box layout (LayoutRange and LayoutLines).
enum TLayoutResult : uint8_t {
    lrNothingPlaced = 0x01,
    lrRestart = 0x02,      // a floating object was placed; the page must be laid out again
    lrAllPlaced = 0x04,
    lrBoxFull = 0x08,      // stopped with content left
    lrPageBreak = 0x10,
    lrColumnBreak = 0x20,
    lrSectionEnd = 0x40,
    lrBreaks = 0x70,
};

// Codes of the band filler: the section ended and the page takes the next one;
// the page is finished; restart.
enum TBandCode : int { bcNextSection = 0, bcPageDone = 1, bcRestart = 2 };

// What one pagination run shares between its steps (the UI thread only).
struct TPaginationState {
    TDocPos ContentLimit{};   // the end of what may be placed
    bool Balancing = false;   // column balancing tries heights
    TSection* BandSection = nullptr;   // the section of the band filled last
};
TPaginationState& PaginationState();

// Box layout: places the range into the box as far as it can grow; the range's
// start moves to the first position not placed.
uint8_t LayoutRange(TBox& Box, TDocRange& Range);
// Places the lines of the range's paragraph into a lines box.
uint8_t LayoutLines(TBox& LinesBox, TDocRange& Range);

// The page at an index; nil outside the built pages.
TPage* PageAt(const TDoc& Doc, int32_t Index);

// A page gives back the x blocks of its lines once it is built (TLine::ReleaseXPos)
// when the pages before it hold about this many lines (its index times its own
// line count, so that the tall pages of the draft views count alike): a long
// document's x blocks would otherwise hold several times its text, for pages that
// are seldom looked at. Painting and the caret measure a line again when they need
// its positions.
extern int64_t LinesKeepingXPos;

// The last main-text line placed on any page.
struct TLastPlaced {
    TBox* StoryBox = nullptr;
    TLine* Line = nullptr;
    int32_t Par = -1;         // its paragraph (the end of a hidden range it leads into)
};
TLastPlaced FindLastPlacedLine(TDoc& Doc);
bool LastPlacedEndsPar(const TLastPlaced& Last);
bool IsParPlacedToEnd(TDoc& Doc, int32_t Par);
// Every line of the main text is on a page (a table ending the text: every cell
// of its last row, whose end mark goes with the row's first piece).
bool IsMainTextPlaced(TDoc& Doc);
bool IsLayoutComplete(TDoc& Doc);

// Section bands (SectionBands.cpp).
int FillBandBalanced(TPage& Page);
int FillSectionBand(TPage& Page, int32_t Limit);
// Places the page's carried notes of a story (1 footnotes, 2 endnotes) into the
// column's note box: 1 nothing placed, 4 all placed, 8 column full.
int PlaceCarriedNotes(TBox& Column, int Story);

// One call of box layout: its result flags, checkpoints and keep chain, shared
// with table layout.
struct TLayoutCheckpoint {
    uint8_t Kind;             // 0 new lines box, 1 table, 2 table row, 3 keep chain
    uint8_t Flags;            // the result flags when it was taken
    TDocPos RangeStart;       // where the range stood
    TPageStateRecord* Record;
};

struct TBoxLayoutCall {
    TBoxLayoutCall(TBox& ABox);
    ~TBoxLayoutCall();
    TBox& Box;
    TDoc& Doc;
    TPage* Page;
    uint8_t Flags = 0;
    bool Restart = false;     // a restart was reported by a step
    std::vector<TLayoutCheckpoint> Checkpoints;
    int32_t ChainLast = -1;   // the keep chain's last paragraph
    bool ChainAtTop = false;  // the chain started at the top of its column
    TBox* Table = nullptr;    // the table box table layout is filling, nil outside one

    void PushCheckpoint(uint8_t Kind, const TDocRange& Range);
    bool CheckpointExists(uint8_t Kind) const;
    // Restores the page, the flags and the range start of the latest checkpoint of
    // the kind and drops it with every later one.
    void RollBackToCheckpoint(uint8_t Kind, TDocRange& Range);
    void DropCheckpoint(uint8_t Kind);
    void BeginKeepChain(const TDocRange& Range);
};

// Table layout (TableLayout.cpp): lays out the table whose first paragraph starts
// the range into the call's box; false when box layout must stop.
bool LayoutTable(TBoxLayoutCall& Call, TDocRange& Range);
bool IsKeptWithNext(TBoxLayoutCall& Call, int32_t ParIndex);

// Resolves the shared border widths of a table's rows (in order): vertical edges
// closer than 4 twips are one edge; a row boundary takes the widest border of
// both rows.
void ResolveTableGeometry(const std::vector<TTableRow*>& Rows);
// The resolved widths of a cell; false when its row was never resolved.
bool CellSharedWidths(const TTableRow* Row, int32_t Cell, TCellEdgeWidths& Out, bool Effective = false);

// Whether a box is the last main-text box of its page (the last line of a page's
// last paragraph may then drop its space after).
bool IsLastMainBoxOfPage(const TBox& Box);

// A text dump of the pages: one line per box and per placed line.
std::string DumpPages(const TDoc& Doc);

} // namespace qv
