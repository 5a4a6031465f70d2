#pragma once
// The record logic of the page settings, columns, line numbering, page numbering
// and note dialogs, kept apart from their widgets so that it can be checked on
// records alone: paper rows and orientation, the printable-area check, the page
// picture's geometry, column patterns and counts, and the numbering texts.
#include "document/Sections.h"
#include "foundation/SharedDialogs.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TServiceBitmap;
struct TEnvelopeOptions;

// The command manager's state bit that the Sections pane sets while it runs a
// section dialog for its one highlighted section: the dialogs then offer only
// "This section".
constexpr uint32_t SectionPaneDialogFlag = 0x400;
bool SectionPaneDialogActive();

// ---- Page settings ----------------------------------------------------------

// Width and height of paper row Row (not "custom"), exchanged on a landscape page.
void PageSetPaperRow(TPageParams& Params, int Row);
// Portrait or landscape: the sides are exchanged only when the page does not
// already have the asked shape; the flag follows the choice.
void PageSetLandscape(TPageParams& Params, bool Landscape);
// Margins (left, top, right, bottom in Min) that the default printer cannot
// print; the header and footer distances count only when the document has a
// header or footer on some page.
bool PageMarginsOutside(const TPageParams& Params, const TRect& Min, bool HeadersOrFooters);
void PageRaiseMargins(TPageParams& Params, const TRect& Min, bool HeadersOrFooters);
// Whether any laid-out page of the document shows a header or a footer.
bool DocHasHeadersOrFooters(const TDoc& Doc);

// What the page settings dialog asks of the printing side: the default printer's
// minimum margins for a page size (all 0 without a printer).
struct TPageSetupServices {
    std::function<TRect(int32_t Width, int32_t Height, bool Landscape)> PrinterMinMargins;
};
TPageSetupServices& PageSetupServices();

// ---- The page picture -------------------------------------------------------

constexpr uint8_t ppfFrame = 1;      // the page frame with its shadow
constexpr uint8_t ppfEnvelope = 2;   // an envelope in place of text


struct TPageSetupPreviewGeometry {
    int32_t Scale = 1;       // twips per pixel
    bool TwoPages = false;   // facing pages of mirrored margins
    TRect First, Second;     // pixels inside the rectangle
};
TPageSetupPreviewGeometry PageSetupPreviewGeometry(const TPageParams& Params, int32_t Width, int32_t Height,
                                                   bool WithColumns);
// Draws the page picture (with a page number where Number says; nullptr none) into Rect of Canvas through an off-screen bitmap filled
// with Back first. Mirrored margins draw two facing pages, the left-hand one with
// its margins exchanged (unless a column format is given).
void PaintPageSetupPreview(TServiceBitmap& Canvas, const TRect& Rect, const TPageParams& Params, uint8_t Flags,
                           uint8_t ApplyTo, const TPageNumberPlacement* Number, const TSectionFormat* Columns,
                           TColor Back, const TEnvelopeOptions* Envelope = nullptr);

// ---- Columns ------------------------------------------------------------------

enum TColumnPattern : uint8_t { cpOne = 0, cpTwo, cpThree, cpLeft, cpRight, ColumnPatternCount };
// The pattern's section format for a text width ("&Left" and "&Right" depend on it).
TSectionFormat ColumnPatternFormat(int Pattern, int32_t TextWidth);
// Recomputes the "&Left" and "&Right" patterns of a list for a new text width.
void UpdateColumnPresets(std::vector<TSectionFormat>& Presets, int32_t TextWidth);
// Whether the working layout is the pattern (count, equal flag and gap, and for
// individual widths every width and gap); the line between does not count.
bool ColumnPatternMatches(const TSectionFormat& Pattern, const TSectionFormat& Work);
// A pattern chosen: it replaces the working format except the line between.
void ApplyColumnPattern(TSectionFormat& Work, const TSectionFormat& Pattern);
// Every column entry rewritten with the positions of equal columns.
void SetEqualColumnEntries(TSectionFormat& Work, const TPageParams& Params);
// The count typed: 1 is the "&One" pattern; more columns start equal; fewer only
// change the count.
void ChangeColumnCount(TSectionFormat& Work, int32_t Count, const TPageParams& Params);
// A width typed for column Column: with equal widths the common gap follows.
void ChangeColumnWidth(TSectionFormat& Work, int32_t Column, int32_t Width, const TPageParams& Params);
void ChangeColumnGap(TSectionFormat& Work, int32_t Column, int32_t Gap);

// ---- Numbering ----------------------------------------------------------------

// "1, 2, 3, 4, 5, 6, 7, ..." in a page-number format (0-4).
std::string PageNumberFormatSample(int32_t Format);
// The same for a note number format (0, 1, 2, 3, 4, 9).
std::string NoteNumberFormatSample(int32_t Format);
// Note n in a note format (9: the symbol marks, UTF-8).
std::string NoteNumberText(int32_t Number, int32_t Format);
// The note number formats in the order of the dialog's list.
extern const int32_t NoteNumberFormats[6];
// The apply-to code a note dialog proposes from the remembered one.
uint8_t NoteApplyToDefault(uint8_t Remembered, const std::vector<uint8_t>& Choices);

} // namespace qv
