#pragma once
// The HTML writer: a document as one UTF-8 web page with a small page style rule,
// inline CSS, pictures as files in a picture folder beside the page, links,
// bookmark anchors, notes with back links and tables. It runs inside
// WriteDocument for a saving request with the HTML flag; a request to memory, and
// a page prepared for the clipboard, is framed by fragment markers.
#include "document/Formats.h"
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TDocWriter;
struct TBorderLine;

// Result WriteSucceeded or WriteFailed.
int32_t WriteHtml(TDocWriter& Writer);

// What the Save As Web Page step prepares for the page being written: the names
// of the picture files (by picture number, the shapes' ExportNumber; each with
// the folder prefix), the page's head fields, and whether it is the clipboard's
// page. While Prepared is false the writer names its pictures itself.
struct THtmlPagePlan {
    bool Prepared = false;
    bool Clipboard = false;              // fragment markers, pictures by full path, no background
    std::string FolderPrefix;            // "Report_files/" or empty
    std::vector<std::string> PictureNames;
    int32_t BackgroundNumber = 0;        // the background picture's number; 0: none
    WideString Title, Keywords, Author;
};
extern THtmlPagePlan HtmlPagePlan;

// The address the generator element names after the product and its version.
extern std::string HtmlGeneratorAddress;

// Draws one character of a symbol font with the font, size, bold, italic and
// colour of Format on a white picture of its extent and saves it, reduced to a
// palette, as a PNG file (the web page and the e-book writers' symbol glyphs).
void SaveSymbolGlyphPng(const TCharFormat& Format, char16_t Code, const std::string& Path);

// The style attribute of a floating picture: a block of its own, or floated to
// the left or right with its wrapping distances as margins, each length written
// by Length (twips in). The web page and the e-book writers share it.
std::string FloatingPictureStyle(const TShape& Shape, const std::function<std::string(int32_t Twips)>& Length);

// The rows of the table starting at paragraph First (up to Last): each row's record
// and the paragraph range of each of its cells. End is the paragraph after the
// table; Whole is false when the range cuts a row or a row has no record.
struct THtmlTableRow {
    TTableRow* Row = nullptr;
    std::vector<std::pair<int32_t, int32_t>> Cells;
};
struct THtmlTableRows {
    std::vector<THtmlTableRow> Rows;
    int32_t End = 0;
    bool Whole = false;
};
THtmlTableRows CollectHtmlTableRows(const TDoc& Doc, int32_t First, int32_t Last);

// Building blocks, exposed for the tests.
// Twips as points: hundredths rounded to tenths, "." as the decimal point, "pt"
// after it; zero is "0".
std::string TwipsToCssPt(int32_t Twips);
// HTML text in UTF-8: of two adjacent spaces the first becomes a no-break space;
// "&", "<", ">" escaped, and the double quote too with Attribute.
std::string HtmlEscapeText(const WideString& Text, bool Attribute);
// The CSS declarations of the set attributes of a paragraph format.
std::string ParFormatToCss(const TParFormat& Format);
// StyleOnly: the style text; else opening tags in Open and closing tags in Close.
std::string CharFormatToHtml(const TCharFormat& Format, bool StyleOnly, std::string* Close = nullptr,
                             int32_t DefaultSize = 20);
// One border side as a declaration: "border-left:1pt solid #ff0000;".
std::string BorderSideToCss(int32_t Width, int32_t Kind, int32_t Color, const std::string& Property);
// Padding with the top length; all four when they differ.
std::string PaddingToCss(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);

} // namespace qv
