#pragma once
// Clipboard HTML into a document: the conversion of the element tree (HtmlTree)
// into paragraphs, character-format items, lists, tables, links, bookmarks, rules
// and pictures, with the small part of CSS it understands (HtmlCss.cpp). The open
// routine runs ReadClipboardHtml for format 61440; the rest is this unit's own.
#include "document/Formats.h"
#include "document/Forward.h"
#include "files/HtmlTree.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qv {

class TDocReader;
class TTableRow;

// CSS property ids (position in the sorted vocabulary).
enum TCssPropId : int32_t {
    cpBackground = 0, cpBackgroundColor, cpBorder, cpBorderBottom, cpBorderBottomColor, cpBorderBottomStyle,
    cpBorderBottomWidth, cpBorderColor, cpBorderLeft, cpBorderLeftColor, cpBorderLeftStyle, cpBorderLeftWidth,
    cpBorderRight, cpBorderRightColor, cpBorderRightStyle, cpBorderRightWidth, cpBorderStyle, cpBorderTop,
    cpBorderTopColor, cpBorderTopStyle, cpBorderTopWidth, cpBorderWidth, cpColor, cpFloat, cpFont, cpFontFamily,
    cpFontSize, cpFontStyle, cpFontVariant, cpFontWeight, cpHeight, cpLineHeight, cpListStyle, cpListStyleType,
    cpMargin, cpMarginBottom, cpMarginLeft, cpMarginRight, cpMarginTop, cpPadding, cpPaddingBottom,
    cpPaddingLeft, cpPaddingRight, cpPaddingTop, cpQuotes, cpTextAlign, cpTextDecoration, cpTextDecorationColor,
    cpTextDecorationLine, cpTextDecorationStyle, cpTextIndent, cpTextTransform, cpVerticalAlign, cpWidth,
    CssPropCount
};
// The id of a property name (any case); -1 for names outside the vocabulary.
int32_t CssPropertyId(const std::string& Name);

// Units of TCSS_NumAttrVal.
enum TCssUnit : uint8_t { cuPercent = 0, cuCm, cuEm, cuIn, cuMm, cuPc, cuPt, cuPx, cuRem, cuOther = 255 };

struct TCSS_NumAttrVal {
    bool Valid = false;
    uint8_t UnitType = cuOther;
    double Number = 0;
    std::string UnitText;
    int32_t Twips = UnsetInt32;   // none for "%" and unknown units
};

// Value tokens: split at spaces outside double quotes and parentheses; a token
// longer than 2 characters in double quotes loses them.
std::vector<WideString> SplitCssValue(const WideString& Value);
// FontHalfPoints and BaseHalfPoints serve "em" and "rem".
TCSS_NumAttrVal ParseCssLength(const WideString& Text, int32_t FontHalfPoints, int32_t BaseHalfPoints);
// "#rrggbb" (the last six digits), "rgb(r, g, b)" with numbers or percentages, or a
// colour name; anything else leaves Color as it was. True when it was a colour.
bool ParseCssColor(const WideString& Text, int32_t& Color);

struct TCssDeclaration {
    int32_t Property = -1;
    WideString Value;
};

// The bytes of clipboard HTML read into a document; false when an error was raised.
bool ReadClipboardHtml(TDocReader& Reader);

// What one element keeps while it and its children are converted.
struct THtmlElementState {
    TXML* Node = nullptr;
    int32_t Id = heText;
    int32_t DeclStart = 0;
    int32_t DeclEnd = 0;
    std::vector<WideString> Quotes;
    bool Block = false;
    bool Plain = false;
    bool Folded = false;
    bool ProperList = false;      // a proper li, ol or ul
    bool ProperTable = false;
    bool ProperRow = false;
    bool ProperCell = false;
    bool Link = false;            // an "a" that made a hyperlink field
    int32_t TableWidth = -100;    // negative: per cent
    WideString CloseQuote;
    TCharFormat Format{};
    int32_t Background = int32_t(0xFF000000);
    // Line spacing a line-height declaration asked for: value and rule; unset when none.
    int32_t LineSpacing = UnsetInt32;
    int32_t LineRule = 0;
    std::array<int32_t, 4> CellPaddings{UnsetInt32, UnsetInt32, UnsetInt32, UnsetInt32};   // left, top, right, bottom
};

// The per-row data of the import besides the TTableRow: spans and preferred widths.
struct THtmlCellSpan {
    int32_t ColSpan = 1;
    int32_t RowSpan = 1;          // what remains of the span from this row down
    int32_t Width = UnsetInt32;   // twips, or negative per cent
};

class THtmlImport {
public:
    THtmlImport(TDocReader& Reader, THtmlTree& Tree);
    ~THtmlImport();

    TDocReader& R;
    TDoc& Doc;
    THtmlTree& Tree;

    // Style sheet rules and the shared declaration list.
    std::vector<std::string> SheetSelectors;
    std::vector<WideString> SheetBlocks;
    std::vector<TCssDeclaration> Decls;
    int32_t DeclCount = 0;

    TCharFormat StartFormat{};
    int32_t BaseFont = 0;
    int32_t BaseHalfPoints = 20;
    int32_t AvailWidth = 12240;
    int32_t AvailHeight = 15840;

    TPar* Cur = nullptr;
    TCharFormat Emitted{};        // the character format the current paragraph's items reached
    int64_t EmitCount = 0;        // positions emitted so far
    TAutoList* List = nullptr;
    int32_t Level = 0;
    // Tables: the rows of the table being read (owned by the document once ended)
    // and the row being filled.
    std::vector<TTableRow*> Rows;
    std::vector<std::vector<THtmlCellSpan>> RowSpans;
    std::unique_ptr<TTableRow> Row;
    std::vector<THtmlCellSpan> RowCells;
    bool PendingBlock = false;
    std::vector<THtmlElementState*> Stack;   // the elements being converted, outermost first
    std::set<WideString> BookmarkNames;
    int LocalPictures = 0;        // 0 not asked, 1 allowed, 2 refused

    // ---- CSS (HtmlCss.cpp) -------------------------------------------------
    void ParseStyleSheet(const WideString& Text);
    void ParseDeclarations(const WideString& Text);
    void AddDeclaration(int32_t Property, const WideString& Value);
    void ApplyStyleSheet(THtmlElementState& E);
    void ApplyCssProperties(THtmlElementState& E, bool StartsParagraph);

    // ---- Conversion (HtmlImport.cpp) -----------------------------------------
    void Run();
    void ConvertHtmlNode(TXML* Node);
    void StartNewParagraph();
    void EmitCharFormat();
    void EmitHtmlText(const WideString& Text);
    void AppendItem(uint8_t Code, int32_t Value);
    bool CurHasText() const;
    THtmlElementState* Top() const { return Stack.empty() ? nullptr : Stack.back(); }
    int32_t CountEnclosing(int32_t Id) const;
    bool InsideRow() const { return Row != nullptr; }

private:
    void ConvertElement(TXML* Node, THtmlElementState& E);
    void SetListLevelKind(int32_t Kind);   // 0 none, 1 decimal, 2 bullet of the level ...
    void DefaultListLevel(int32_t LevelIndex, bool Numbered);
    void StartCell(THtmlElementState& E);
    void EndRow();
    void AddSpanContinuations();
    void FinishTableWidths(const THtmlElementState& E);
    void AddRule(TXML* Node, THtmlElementState& E);
    void AddPicture(TXML* Node, THtmlElementState& E);
    void AddBookmark(const WideString& Name);
};

} // namespace qv
