#pragma once
// The pane hypertext that the report panes show in their hypertext boxes, and
// the Sections report: the highlighted section's properties in seven
// collapsible groups, with a numbered link behind every action (the Sections
// pane carries a click out by the link's number).
//
// Markup: 13 line break; 1 ... 1 a link (2 id 3, optionally 4 key 4, then the
// caption); 5 ... 5 a link painted as plain text; 6 / 7 minus / plus box; 11
// a box's blank width; 8 / 9 check box off / on; 12 bold toggle; 14 n 14 text
// colour; 15 grey toggle; 16 n 16 background; 17 separator line; 18 n 18 an
// icon of the small-icon strip; 20, 21 indentation toggles; 22 centring toggle.
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TDoc;

// The link ids of the Sections report.
enum TSectionReportLink : int32_t {
    srlBreakBefore = 7, srlBreakAfter = 8, srlColumns = 9, srlPaper = 10, srlMargins = 11, srlMirrorMargins = 12,
    srlSuppressEndnotes = 13, srlFootnoteSeparator = 14, srlEndnoteSeparator = 15, srlPageNumbering = 16,
    srlLineNumbers = 17, srlHeaderFooterFirst = 18,   // 18 + 4k create, 19 + 4k view, 20 + 4k create own, 21 + 4k delete
    srlDifferentFirstPage = 42, srlDifferentOddEven = 43, srlFootnotes = 44, srlEndnotes = 45, srlSectionFirst = 46
};

// A link: code 1, code 2, the id, code 3, the caption, code 1.
WideString HyperLink(int32_t Id, const WideString& Caption);
// The same with the id "n:m".
WideString HyperLink2(int32_t N, int32_t M, const WideString& Caption);
// The same painted as plain text (code 5).
WideString PlainHyperLink(int32_t Id, const WideString& Caption);
// The control codes shown visibly ("<1>", "<13>" ...), for comparing reports.
std::string ShowHyperText(const WideString& Text);

// Whether section Index ends (on its last page) with footnotes at the bottom of
// the page before a continuous break, so that the next section starts a new
// page; known only in the page view once every page is made.
bool SectionEndsWithBottomFootnotes(TDoc& Doc, int32_t Index);
// The report of section Index (0-based) of the document.
WideString BuildSectionReport(TDoc& Doc, int32_t Index);

// The name of the paper format of a page size, from the printing part's
// paper-format table; without it the report names every size as custom.
struct TSectionReportHooks {
    std::function<std::string(int32_t Width, int32_t Height, bool Landscape)> PaperFormatName;
};
TSectionReportHooks& SectionReportHooks();

} // namespace qv
