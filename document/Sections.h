#pragma once
// Sections: the page setup, columns, headers and footers, page numbering and note
// settings of a run of paragraphs. A section ends with the paragraph whose content
// ends with a section-break item referring to it; the last section of a document
// has no such item. The document owns its sections in document order.
#include "document/Formats.h"
#include "document/Forward.h"
#include "document/ObjectRefs.h"

#include <array>
#include <cstdint>

namespace qv {

// Page setup and line numbering of a section, in twips unless said otherwise.
struct TPageParams {
    int32_t PageWidth;
    int32_t PageHeight;
    int32_t Orientation;        // 1 = landscape
    int32_t TextHeightPixels;   // text height in screen pixels at 100 %, kept by the view
    int32_t LeftMargin;
    int32_t RightMargin;
    int32_t TopMargin;
    int32_t BottomMargin;
    int32_t HeaderDistance;     // from the page edge
    int32_t FooterDistance;
    uint8_t MirrorMargins;
    uint8_t FacingPages;
    uint8_t TitlePage;          // different first page
    uint8_t NoEndnotesHere;     // endnotes are not collected at the end of this section
    // Kept by the view: page and margins in screen pixels at 100 %, then page and
    // margins in zoomed pixels.
    int32_t PixelPageWidth, PixelPageHeight, PixelLeft, PixelRight, PixelTop, PixelBottom;
    int32_t ZoomedPageWidth, ZoomedPageHeight, ZoomedLeft, ZoomedRight, ZoomedTop, ZoomedBottom;
    int32_t TextWidth;          // page width less both margins
    int32_t LineNumberCountBy;  // 0 = no line numbers
    int32_t LineNumberDistance;
    int32_t LineNumberStart;
    uint8_t LineNumberRestart;  // 0 each page, 1 each section, 2 continuous
};

// Every value 0, then the defaults: a US Letter page with one-inch margins.
void InitPageParams(TPageParams& Params);
// Keeps page size, margins and header and footer distances inside what a page can hold.
void ClampPageParams(TPageParams& Params);

struct TColumnDef {
    int32_t Left;
    int32_t Width;
    int32_t SpaceAfter;
    int32_t AreaLeft;
    int32_t AreaRight;
};

constexpr int32_t MaxColumns = 64;

enum TSectionBreakKind : uint8_t { sbContinuous = 0, sbNewPage = 1, sbEvenPage = 2, sbOddPage = 3 };

struct TSectionFormat {
    uint8_t BreakKind;       // TSectionBreakKind of the break that ends the section
    int32_t ColumnCount;
    uint8_t EqualColumns;
    int32_t ColumnSpacing;   // between equal columns
    std::array<TColumnDef, MaxColumns> Columns;   // width and space after of explicit columns
    int32_t LineBetween;
};
extern const TSectionFormat DefaultSectionFormat;

// Result of GetColumnPosition: twips from the left edge of the text area.
struct TColumnPosition {
    int32_t Left = 0;
    int32_t Width = 0;
    int32_t SpaceAfter = 0;
    int32_t AreaLeft = 0;    // the column with half the spaces on each side
    int32_t AreaRight = 0;
};
// Geometry of column Column of a section format over the text width of the page.
void GetColumnPosition(const TSectionFormat& Format, const TPageParams& Params, int32_t Column, TColumnPosition& Out);

// Explicit columns (not of equal width) of two or more whose widths and spaces do
// not add up to the text width are scaled so that they do.
void FitColumnWidths(TSectionFormat& Format, const TPageParams& Params);
// Whether two formats lay their columns out alike (count, equal widths, spacing,
// and the explicit widths and spaces).
bool SameColumnSetup(const TSectionFormat& A, const TSectionFormat& B);
// Destination keeps the values both share; the others become unset.
void IntersectSectionFormat(TSectionFormat& Destination, const TSectionFormat& Other);

// The "Apply to" choices of the page setup, column and note dialogs.
enum TApplyTo : uint8_t {
    atWholeDocument = 0, atThisPointForward = 1, atSelectedText = 2, atThisSection = 3, atSelectedSections = 4,
};
const char* ApplyToText(uint8_t Choice);
// What a dialog applies to the chosen scope.
enum TSectionSettingsKind : uint8_t { ssPageSetup = 0, ssColumns = 1, ssNoteSettings = 2 };

struct TNoteSettings {
    int32_t Placement;     // footnotes 1 bottom of page, 2 beneath text; endnotes 0 end of section, 3 end of document
    int32_t NumberStyle;   // 0 arabic, 1/2 upper/lower roman, 3/4 upper/lower letters, 9 symbols
    int32_t StartNumber;
    int32_t RestartMode;   // low byte: 0 continuous, 1 each section, 2 each page
};

inline bool operator==(const TNoteSettings& A, const TNoteSettings& B) {
    return A.Placement == B.Placement && A.NumberStyle == B.NumberStyle && A.StartNumber == B.StartNumber &&
           A.RestartMode == B.RestartMode;
}

// What TDoc::FormatSections applies: the page setup (ssPageSetup), the column
// settings (ssColumns, with the "keep" values of FormatSectionFormat) or the note
// settings with the two note-mark formats (ssNoteSettings).
struct TSectionSettingsRequest {
    TPageParams PageParams{};
    TSectionFormat SectFormat{};
    TNoteSettings FootnoteSettings{};
    TNoteSettings EndnoteSettings{};
    TCharFormat FootnoteRefFormat{};
    TCharFormat EndnoteRefFormat{};
};

// Install the edit kinds of sections, headers and footers, notes and properties.
void RegisterSectionEditKinds();
void RegisterNoteEditKinds();

// Slots of TSection::HeaderFooters.
enum THeaderFooterSlot : uint8_t {
    hfEvenHeader = 0, hfHeader, hfEvenFooter, hfFooter, hfFirstHeader, hfFirstFooter, HeaderFooterSlotCount
};

class TSection : public TReferenced {
public:
    static constexpr TRefKind RefKindOf = TRefKind::Section;

    // Every field zero except the owner and SectionPageCount; the creator calls
    // SetDefaults or Assign.
    explicit TSection(TDoc* Owner);

    TDoc* Doc;
    int32_t Number = 0;     // kept by the section index
    int32_t FirstPar = 0;
    int32_t LastPar = 0;
    TSectionFormat SectFormat{};
    TPageParams PageParams{};
    std::array<TField*, HeaderFooterSlotCount> HeaderFooters{};   // story fields, not owned
    int32_t PageNumberStyle = 0;    // 0 decimal, 1/2 lower/upper letters, 3/4 lower/upper roman
    int32_t PageNumberStart = 0;    // -1 = continue
    TNoteSettings FootnoteSettings{};
    TNoteSettings EndnoteSettings{};
    // Written as a whole section (a copy of everything up to its end): a document
    // poured into an empty one brings its page settings along.
    bool FullSection = false;
    int32_t SectionPageCount = 1;
    int32_t FirstPage = 0;
    int32_t LastPage = 0;

    void SetDefaults();
    // Copies the settings, not the header and footer fields or the ranges.
    void Assign(const TSection& Other);
    void GetColumnPosition(int32_t Column, TColumnPosition& Out) const;
    // Whether a writer at (Par, Offset) has passed the end of the section.
    bool EndsBeforePos(int32_t Par, int32_t Offset) const;
};

} // namespace qv
