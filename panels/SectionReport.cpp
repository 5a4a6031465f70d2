/*
 * Turns the settings of one document section into a single string of text and control codes, with
 * numbered links behind the actions. BuildSectionReport creates a TSectionReportBuilder for one
 * call; its Build goes through the groups in order, writing a header for each and a body only for
 * an open one, all appended to the shared string R. The SR helpers shape text, numbers and links,
 * and SRFormat puts them into the sentences. Some sentences depend on pagination and appear only
 * once it is complete. Control codes are written as octal escapes, so \014 (also written \f) is
 * code 12, \017 is 15 and \021 is 17.
 */
#include "panels/SectionReport.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Sections.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "layout/Box.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qv {

namespace {

// Widens byte by byte, one character for each byte. The loop variable is unsigned so that bytes
// above 127 do not turn into negative values before the conversion.
WideString SRW(const std::string& Text) {
    WideString Out;
    for (unsigned char C : Text) Out += char16_t(C == 0xA0 ? 0xA0 : C);
    return Out;
}

WideString SRNum(int64_t N) { return SRW(std::to_string(N)); }

// Replaces each "%s" / "%d" of Pattern by the next argument, in order.
WideString SRFormat(const std::string& Pattern, std::initializer_list<WideString> Args) {
    // Inserted arguments are not scanned again, so a percent sign inside one stays as it is. A
    // placeholder with no argument left disappears, surplus arguments are ignored, and a %
    // followed by anything else is copied. Both placeholder forms take ready-made text, so numbers
    // must go through SRNum first.
    WideString Out;
    auto Next = Args.begin();
    for (size_t I = 0; I < Pattern.size(); ++I) {
        if (Pattern[I] == '%' && I + 1 < Pattern.size() && (Pattern[I + 1] == 's' || Pattern[I + 1] == 'd')) {
            if (Next != Args.end()) Out += *Next++;
            ++I;
            continue;
        }
        Out += char16_t(static_cast<unsigned char>(Pattern[I]));
    }
    return Out;
}

// The first character after the link id's closing code 3, upper-cased.
WideString SRCapitalised(WideString Link) {
    // The caption starts after code 3, so the id digits are skipped. Only a to z is changed: the
    // caption "next page section break before." becomes "Next page section break before.".
    const size_t At = Link.find(u'\003');
    if (At != WideString::npos && At + 1 < Link.size() && Link[At + 1] >= u'a' && Link[At + 1] <= u'z')
        Link[At + 1] = char16_t(Link[At + 1] - 32);
    return Link;
}

// Only the box itself is the link; the text after it is plain. Octal 011 is code 9 (on) and 010 is
// code 8 (off).
WideString SRCheckBox(int32_t Id, bool On, const char* Text) {
    return HyperLink(Id, WideString(1, On ? u'\011' : u'\010')) + u" " + SRW(Text);
}

// Ids count from 0 and captions from 1: index 2 gives id 48 and "Section 3". The section ids have
// no upper bound, so srlSectionFirst has to stay above every other link id.
WideString SRSectionLink(int32_t Section) {
    return HyperLink(srlSectionFirst + Section, SRFormat("Section %d", {SRNum(Section + 1)}));
}

// Rounds to two decimals, then drops trailing zeros and a bare point: 250 hundredths give "2.50"
// and then "2.5"; 200 give "2.00", "2." and then "2". The zero loop stops at the point, so 1000
// hundredths still end as "10".
WideString SRLength(int32_t Twips) {
    const int32_t H = TwipsToHundredthsUnit(Twips);
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%.2f", H / 100.0);
    std::string Text = Buffer;
    while (!Text.empty() && Text.back() == '0') Text.pop_back();
    if (!Text.empty() && Text.back() == '.') Text.pop_back();
    return SRW(Text);
}

// Indexed by group number, in the same order as the cases of AppendSectionGroup and the bits
// tested by Expanded.
const char* const SRGroupNames[7] = {"Breaks",        "Page Settings",   "Column Settings",   "Page Numbering",
                                     "Line Numbers",  "Headers/Footers", "Footnotes/Endnotes"};
// Indexed by BreakKind. The names are lower case because SRCapitalised raises the first letter
// after the link is built.
const char* const SRBreakNames[4] = {"continuous section break", "next page section break", "even page section break",
                                     "odd page section break"};
// The index is the story kind, used for HeaderFooters, for SRStoryPages and for the link ids
// alike, so the three must keep the same order.
const char* const SRStoryNames[6] = {"Even Page header", "Odd Page header", "Even Page footer",
                                     "Odd Page footer",  "First Page header", "First Page footer"};
const char* const SRStoryPages[6] = {"The Even pages of Section %d are", "The Odd pages of Section %d are",
                                     "The Even pages of Section %d are", "The Odd pages of Section %d are",
                                     "The First page of Section %d is",  "The First page of Section %d is"};
// Display order only: odd header, odd footer, even header, even footer, then the first-page pair.
// The values are story kinds, so link ids do not depend on this order.
const std::array<int, 6> SRStoryOrder = {1, 3, 0, 2, 4, 5};

// Replaces just the first "#", and runs before SRFormat, which leaves "#" alone.
std::string SRStoryText(const char* Pattern, int Kind) {
    std::string Text = Pattern;
    const size_t At = Text.find("#");
    if (At != std::string::npos) Text.replace(At, 1, SRStoryNames[Kind]);
    return Text;
}

// Holds the state of one report. R is never cleared, so each report needs a new builder, and Sect
// does not check its index, so the group methods rely on the range test at the start of Build.
class TSectionReportBuilder {
public:
    TSectionReportBuilder(TDoc& Doc, int32_t Index) : FDoc(Doc), C(Index) {}
    WideString Build();

private:
    TDoc& FDoc;
    const int32_t C;
    WideString R;

    TSection& Sect(int32_t I) { return *FDoc.Sections[size_t(I)]; }
    int32_t SectionCount() const { return int32_t(FDoc.Sections.size()); }
    // One bit for each group: a value of 5 (binary 101) opens groups 0 and 2 and leaves the others
    // collapsed.
    bool Expanded(int G) const { return (Options.Internal.SectMan_PropCategories >> G) & 1; }
    // A section stores the break that follows it, so the break before section C is read from
    // section C - 1. The first section has none.
    bool ContinuousBefore() { return C > 0 && Sect(C - 1).SectFormat.BreakKind == sbContinuous; }
    TField* Story(int32_t S, int Kind) { return Sect(S).HeaderFooters[size_t(Kind)]; }
    // Blank means a single paragraph of length 1 or less. A null story is missing, not blank, and
    // gives false.
    bool StoryBlank(TField* F) {
        return F && F->Range.Start.Par == F->Range.End.Par && FDoc.ParLength(F->Range.Start.Par) <= 1;
    }
    void AppendReportText(const WideString& Text) { R += Text; }
    // In the page view, once every page is made: no page shows the story.
    bool StoryUnusedByPages(TField* Story) {
        // While pagination is unfinished the answer is unknown; false then keeps the "none of the
        // document pages" note out of the report.
        if (FDoc.ViewMode != 0 || !FDoc.Switch(dsPaginationComplete) || FDoc.PageList.empty()) return false;
        for (const TPage* Page : FDoc.PageList)
            if (Page && (Page->HeaderField == Story || Page->FooterField == Story)) return false;
        return true;
    }
    void AppendSectionGroupHeader(int G);
    void AppendSectionGroup(int G);
    void Breaks();
    void PageSettings();
    void Columns();
    void PageNumbering();
    void LineNumbers();
    void HeadersFooters();
    void Notes();
    WideString OwnStoryLine(int Kind, const char* Pattern);
};

// An empty R marks the first group written, which gets no separator line above it. The box and the
// bold caption carry the same id, the group number, so either one acts on the group. Numbers 0 to
// 6 are taken this way, which is why the other link ids start at 7.
void TSectionReportBuilder::AppendSectionGroupHeader(int G) {
    AppendReportText(R.empty() ? WideString(u"\r") : WideString(u"\r\r\021\r"));
    const bool Open = Expanded(G);
    AppendReportText(HyperLink(G, WideString(1, Open ? u'\006' : u'\007')));
    WideString Caption = SRW(SRGroupNames[G]);
    if (Open) Caption += u":";
    AppendReportText(u"\014\005\002" + SRNum(G) + u"\003" + Caption + u"\014\005");
}

void TSectionReportBuilder::AppendSectionGroup(int G) {
    if (!Expanded(G)) return;
    // Each body starts its text with a line break of its own, so this one leaves an empty line
    // under the caption.
    AppendReportText(u"\r");
    switch (G) {
    case 0: Breaks(); break;
    case 1: PageSettings(); break;
    case 2: Columns(); break;
    case 3: PageNumbering(); break;
    case 4: LineNumbers(); break;
    case 5: HeadersFooters(); break;
    default: Notes(); break;
    }
}

void TSectionReportBuilder::Breaks() {
    if (C > 0) {
        // Values above 3 are read as 3, which keeps the index inside SRBreakNames.
        const uint8_t Kind = std::min<uint8_t>(Sect(C - 1).SectFormat.BreakKind, 3);
        AppendReportText(u"\r" + SRCapitalised(HyperLink(srlBreakBefore, SRFormat("%s before.", {SRW(SRBreakNames[Kind])}))));
        // True only if the previous section ends with a continuous break, which the wording of the
        // note takes for granted. With C = 1 the note links to Section 1 and says that Section 2
        // will start on a new page.
        if (SectionEndsWithBottomFootnotes(FDoc, C - 1))
            AppendReportText(u"\r\r" + SRFormat("\fNote:\f %s includes bottom-aligned footnotes on its last page. To avoid "
                                                 "mixing footnotes from different sections on the same page, Section %d "
                                                 "will start on a new page despite the fact that a continuous section "
                                                 "break precedes it.",
                                                 {SRSectionLink(C - 1), SRNum(C + 1)}));
    }
    // The last section has no break after it, so it gets no link here.
    if (C < SectionCount() - 1) {
        const uint8_t Kind = std::min<uint8_t>(Sect(C).SectFormat.BreakKind, 3);
        AppendReportText(u"\r" + SRCapitalised(HyperLink(srlBreakAfter, SRFormat("%s after.", {SRW(SRBreakNames[Kind])}))));
        if (SectionEndsWithBottomFootnotes(FDoc, C))
            AppendReportText(u"\r\r" + SRFormat("\fNote:\f Section %d includes bottom-aligned footnotes on its last page. "
                                                 "To avoid mixing footnotes from different sections on the same page, %s "
                                                 "will start on a new page despite the fact that a continuous section "
                                                 "break precedes it.",
                                                 {SRNum(C + 1), SRSectionLink(C + 1)}));
    }
}

void TSectionReportBuilder::PageSettings() {
    const TPageParams& P = Sect(C).PageParams;
    const bool Landscape = P.Orientation == 1;
    std::string Paper;
    // The hook is optional. If it is unset or returns an empty name, the size is written out as
    // custom with the width and height in the current unit.
    if (SectionReportHooks().PaperFormatName) Paper = SectionReportHooks().PaperFormatName(P.PageWidth, P.PageHeight, Landscape);
    const WideString PaperText = !Paper.empty() ? SRW(Paper)
                                                : SRFormat("custom, %s x %s%s", {SRLength(P.PageWidth), SRLength(P.PageHeight),
                                                                                 SRW(MeasureUnitSuffix())});
    AppendReportText(u"\r" + SRFormat("Paper format: %s, %s. %s",
                                      {PaperText, SRW(Landscape ? "landscape orientation" : "portrait orientation"),
                                       HyperLink(srlPaper, u"Change...")}));
    const WideString U = SRW(MeasureUnitSuffix());
    AppendReportText(u"\r\r" + SRFormat("Margins: left %s%s, top %s%s, right %s%s, bottom %s%s, header %s%s, footer %s%s. %s",
                                        {SRLength(P.LeftMargin), U, SRLength(P.TopMargin), U, SRLength(P.RightMargin), U,
                                         SRLength(P.BottomMargin), U, SRLength(P.HeaderDistance), U,
                                         SRLength(P.FooterDistance), U, HyperLink(srlMargins, u"Change...")}));
    if (ContinuousBefore()) {
        // Walks back over continuous breaks to the section whose page settings are really in use.
        // With C = 3 and continuous breaks after indexes 1 and 2 but not after 0, W goes from 2 to
        // 1, so the note names Section 2. W stays at C - 1 when there is just one such break,
        // which selects the singular wording.
        int32_t W = C - 1;
        while (W > 0 && Sect(W - 1).SectFormat.BreakKind == sbContinuous) --W;
        const std::string Pattern =
            std::string("\fNote:\f The above settings are those of Section %d. Even so, the pages of Section %d currently "
                        "display with the margins and page format of %s. This is because Section %d is separated from %s ") +
            (W == C - 1 ? "by a \fContinuous\f Section Break" : "by a series of \fContinuous\f Section Breaks") +
            ". If you want the Section %d pages to display with their own individual settings, you need to change the "
            "\ftype\f of section break separating Section %d from %s.\r%s";
        // The arguments must follow the placeholders one for one. The first two links go to W, the
        // source of the settings, but the last goes to C - 1, because the break to change is the
        // one directly before this section.
        AppendReportText(u"\r\r" + SRFormat(Pattern, {SRNum(C + 1), SRNum(C + 1), SRSectionLink(W), SRNum(C + 1),
                                                      SRSectionLink(W), SRNum(C + 1), SRNum(C + 1), SRSectionLink(C - 1),
                                                      HyperLink(srlBreakBefore, u"Click here to change break type.")}));
    }
    AppendReportText(u"\r\r" + SRCheckBox(srlMirrorMargins, P.MirrorMargins != 0, "Mirror margins in all the document sections"));
}

void TSectionReportBuilder::Columns() {
    const TSectionFormat& F = Sect(C).SectFormat;
    const WideString Change = HyperLink(srlColumns, u"Change...");
    // A count of 0 is reported as one column too. Width and separator details are left out because
    // they only matter between columns.
    if (F.ColumnCount <= 1) {
        AppendReportText(u"\r" + SRFormat("1 column. %s", {Change}));
        return;
    }
    AppendReportText(u"\r" + SRFormat("%d columns; %s%s. %s",
                                      {SRNum(F.ColumnCount),
                                       SRW(F.EqualColumns ? "equal column width" : "columns can have different widths"),
                                       SRW(F.LineBetween ? "; line between columns" : ""), Change}));
}

void TSectionReportBuilder::PageNumbering() {
    const TSection& S = Sect(C);
    WideString Numbers;
    // Shows the style by example: plain decimal numbers give "1, 2, 3, 4, 5, ...".
    for (int N = 1; N <= 5; ++N) Numbers += SRW(NumberToStyledText(N, S.PageNumberStyle)) + u", ";
    Numbers += u"...";
    // Any negative start means that numbering continues, so 0 is a real starting number.
    const WideString Start = S.PageNumberStart < 0
                                 ? SRW("numbering continues from previous section")
                                 : SRFormat("numbering starts at %s", {SRW(NumberToStyledText(S.PageNumberStart, S.PageNumberStyle))});
    AppendReportText(u"\r" + SRFormat("Default number format: %s; %s. %s",
                                      {Numbers, Start, HyperLink(srlPageNumbering, u"Change...")}));
}

void TSectionReportBuilder::LineNumbers() {
    const TPageParams& P = Sect(C).PageParams;
    // A count of 0 or less means that line numbering is off. Both branches end with a space
    // because the link follows on the same line.
    if (P.LineNumberCountBy > 0) {
        static const char* const Restart[3] = {"restart numbering each page", "restart numbering each section",
                                               "continue numbering from previous section"};
        // A distance of 0 stands for automatic and is shown as "Auto". Restart modes above 2 are
        // read as 2, continuing from the previous section.
        AppendReportText(SRFormat("\rStart at: %d; distance from text: %s; count by: %d; %s. ",
                                  {SRNum(P.LineNumberStart),
                                   P.LineNumberDistance == 0 ? WideString(u"Auto") : SRW(FormatTwipsInUnit(P.LineNumberDistance)),
                                   SRNum(P.LineNumberCountBy), SRW(Restart[std::min<int>(P.LineNumberRestart, 2)])}));
    } else {
        AppendReportText(u"\rNo line numbers. ");
    }
    AppendReportText(HyperLink(srlLineNumbers, u"Change..."));
}

// Each story kind owns four ids in a row. For kind 2 H is 26, so View / Edit is 27 and Delete is
// 29; kind 5 ends at 41, just below srlDifferentFirstPage. The no-break spaces keep the first
// caption on one line.
WideString TSectionReportBuilder::OwnStoryLine(int Kind, const char* Pattern) {
    const int32_t H = srlHeaderFooterFirst + 4 * Kind;
    return SRFormat(SRStoryText(Pattern, Kind),
                    {HyperLink(H + 1, u"View\u00A0/\u00A0Edit"), HyperLink(H + 3, u"Delete")});
}

// After a continuous break the section's own stories are not shown on the pages, so the report
// only lists those that exist and returns early, without the first-page check box. Otherwise each
// of the six kinds gets one line: its own story, the one it takes from an earlier section, or an
// offer to create one.
void TSectionReportBuilder::HeadersFooters() {
    const TPageParams& P = Sect(C).PageParams;
    if (ContinuousBefore()) {
        AppendReportText(SRFormat("\rThe document pages of Section %d use headers and footers of previous section because "
                                  "Section %d is separated from previous section by a \fContinuous\f Section Break.",
                                  {SRNum(C + 1), SRNum(C + 1)}));
        bool Own = false;
        for (int K = 0; K < 6; ++K) Own |= Story(C, K) != nullptr;
        if (Own) {
            AppendReportText(SRFormat(" But Section %d still has its own headers/footers that aren't used by any of the "
                                      "document pages:\r",
                                      {SRNum(C + 1)}));
            for (int K : SRStoryOrder) {
                if (!Story(C, K)) continue;
                const int32_t H = srlHeaderFooterFirst + 4 * K;
                AppendReportText(u"\r" + SRFormat(SRStoryText("#. %s or %s", K),
                                                  {HyperLink(H + 1, u"View"), HyperLink(H + 3, u"Delete")}));
            }
        }
        AppendReportText(u"\r\r" + SRCheckBox(srlDifferentOddEven, P.FacingPages != 0,
                                              "Different headers/footers on odd and even pages in all the document sections"));
        return;
    }
    bool First = true;
    for (int K : SRStoryOrder) {
        const int32_t H = srlHeaderFooterFirst + 4 * K;
        WideString Line;
        TField* Own = Story(C, K);
        // A blank story counts as none in the first section, which has nothing before it to take
        // over. In a later section it is a real story that hides the earlier one, so it is listed
        // as blank and can be deleted.
        if (Own && StoryBlank(Own)) {
            Line = C > 0 ? OwnStoryLine(K, "Blank #. %s or %s")
                         : SRFormat(SRStoryText("No own #. %s", K), {HyperLink(H, u"Create")});
        } else if (Own) {
            Line = OwnStoryLine(K, "#. %s or %s");
            if (StoryUnusedByPages(Own))
                Line += SRFormat(" \017\fNote:\f currently, none of the document pages use this %s.\017",
                                 {SRW(K == 0 || K == 1 || K == 4 ? "header" : "footer")});
        } else {
            // Finds the nearest earlier section with this story. With C = 3 and nothing in indexes
            // 2 and 3, a story in index 1 gives "of Section 2". A blank story stops the search as
            // well, but one found in the first section is treated as if nothing was found.
            int32_t S = C - 1;
            while (S >= 0 && !Story(S, K)) --S;
            if (S < 0 || (S == 0 && StoryBlank(Story(S, K)))) {
                Line = SRFormat(SRStoryText("No own #. %s", K), {HyperLink(H, u"Create")});
            } else {
                // The SRStoryPages text brings its own %d, so the pattern needs the section number
                // twice before the two links.
                const std::string Pattern = std::string("Section %d has no defined individual ") + SRStoryNames[K] + ". " +
                                            SRStoryPages[K] + " currently using the " + SRStoryNames[K] + " of %s. %s.";
                Line = SRFormat(Pattern, {SRNum(C + 1), SRNum(C + 1), SRSectionLink(S),
                                          HyperLink(H + 2, SRFormat(std::string("Create own ") + SRStoryNames[K] +
                                                                        " for Section %d",
                                                                    {SRNum(C + 1)}))});
            }
        }
        AppendReportText((First ? WideString(u"\r") : WideString(u"\r")) + Line);
        First = false;
    }
    // SRCheckBox takes fixed text without placeholders, so the caption with the section number is
    // appended separately.
    AppendReportText(u"\r\r" + SRCheckBox(srlDifferentFirstPage, P.TitlePage != 0, "") +
                     SRFormat("Different header and footer on the first page of Section %d", {SRNum(C + 1)}));
    AppendReportText(u"\r\r" + SRCheckBox(srlDifferentOddEven, P.FacingPages != 0,
                                          "Different headers/footers on odd and even pages in all the document sections"));
}

void TSectionReportBuilder::Notes() {
    const TSection& S = Sect(C);
    // Four sample numbers in the note style, ending in "...".
    auto Numbers = [](int32_t Style) {
        WideString Out;
        for (int N = 1; N <= 4; ++N) Out += SRW(ListNumberText(N, Style)) + u", ";
        return Out + u"...";
    };
    static const char* const FootRestart[3] = {"numbering continues from previous section",
                                               "numbering restarts with each new section",
                                               "numbering restarts on each new page"};
    const TNoteSettings& F = S.FootnoteSettings;
    // Only the low byte of RestartMode is used, then limited to 0 to 2: 0x102 gives 2, restarting
    // on each page. Any placement other than 1 is shown as below text.
    AppendReportText(u"\r" + SRFormat("Footnote location: %s; number format: %s; footnote numbering starts at: %s; %s. %s",
                                      {SRW(F.Placement == 1 ? "bottom of page" : "below text"), Numbers(F.NumberStyle),
                                       SRW(ListNumberText(F.StartNumber, F.NumberStyle)),
                                       SRW(FootRestart[std::clamp(F.RestartMode & 0xFF, 0, 2)]),
                                       HyperLink(srlFootnotes, u"Change...")}));
    // Endnotes have no page restart: a low byte of 1 means a restart with each section, and every
    // other value is shown as continuing.
    const TNoteSettings& E = S.EndnoteSettings;
    AppendReportText(u"\r\r" + SRFormat("Endnote location: %s; number format: %s; endnote numbering starts at: %s; %s. %s",
                                        {SRW(E.Placement == 3 ? "end of document" : "end of section"), Numbers(E.NumberStyle),
                                         SRW(ListNumberText(E.StartNumber, E.NumberStyle)),
                                         SRW((E.RestartMode & 0xFF) == 1 ? FootRestart[1] : FootRestart[0]),
                                         HyperLink(srlEndnotes, u"Change...")}));
    AppendReportText(u"\r\r" + SRCheckBox(srlSuppressEndnotes, S.PageParams.NoEndnotesHere != 0, "Suppress endnotes"));
    // NoteSeparator belongs to the document, not the section. Bit 1 is for footnotes and bit 2 for
    // endnotes, so a value of 2 ticks only the endnote box.
    AppendReportText(u"\r\r" + SRCheckBox(srlFootnoteSeparator, (FDoc.NoteSeparator & 1) != 0,
                                          "Footnote separators in all the document sections"));
    AppendReportText(u"\r\r" + SRCheckBox(srlEndnoteSeparator, (FDoc.NoteSeparator & 2) != 0,
                                          "Endnote separators in all the document sections"));
}

WideString TSectionReportBuilder::Build() {
    // An index out of range gives an empty report; the rest of the class depends on this test.
    if (C < 0 || C >= SectionCount()) return WideString();
    // A document with a single section has no breaks, so its report starts with Page Settings, and
    // that group then gets the header without a separator line.
    const int FirstGroup = SectionCount() > 1 ? 0 : 1;
    for (int G = FirstGroup; G < 7; ++G) {
        AppendSectionGroupHeader(G);
        AppendSectionGroup(G);
    }
    AppendReportText(u"\r\r");
    return R;
}

} // namespace

// Code 1 both opens and closes the link, so a caption must not contain it. HyperLink(8, u"x")
// reads as "<1><2>8<3>x<1>" in ShowHyperText.
WideString HyperLink(int32_t Id, const WideString& Caption) { return u"\001\002" + SRNum(Id) + u"\003" + Caption + u"\001"; }

WideString HyperLink2(int32_t N, int32_t M, const WideString& Caption) {
    return u"\001\002" + SRNum(N) + u":" + SRNum(M) + u"\003" + Caption + u"\001";
}

WideString PlainHyperLink(int32_t Id, const WideString& Caption) {
    return u"\005\002" + SRNum(Id) + u"\003" + Caption + u"\005";
}

// A line break becomes "<r>" followed by a real new line, so that long reports can be compared
// line by line. Other codes below 32 appear as decimal numbers, and characters from 128 up as
// "<u233>" and the like, except the no-break space.
std::string ShowHyperText(const WideString& Text) {
    std::string Out;
    for (char16_t C : Text) {
        if (C == u'\r') Out += "<r>\n";
        else if (C < 32) Out += "<" + std::to_string(int(C)) + ">";
        else if (C == 0xA0) Out += "<nbsp>";
        else if (C < 128) Out += char(C);
        else Out += "<u" + std::to_string(int(C)) + ">";
    }
    return Out;
}

// The tests run from cheap to costly, and the fields are searched only when a continuous break and
// bottom placement make the answer matter. The last section always gives false, as no section
// follows it.
bool SectionEndsWithBottomFootnotes(TDoc& Doc, int32_t Index) {
    // What pagination knows only once every page is made.
    if (Index < 0 || Index + 1 >= int32_t(Doc.Sections.size()) || Doc.ViewMode != 0 || !Doc.Switch(dsPaginationComplete))
        return false;
    const TSection& S = *Doc.Sections[size_t(Index)];
    if (S.SectFormat.BreakKind != sbContinuous || S.FootnoteSettings.Placement != 1) return false;
    Doc.RebuildFieldIndex();
    TDocPos End;
    // The last position in the section's last paragraph; the lower limit of 0 covers an empty
    // paragraph.
    MakePos(S.LastPar, std::max(0, Doc.ParLength(S.LastPar) - 1), End);
    const int32_t LastPage = Doc.PageOfPos(End);
    // Without this test, a reference whose page is also unset would count as being on the last
    // page.
    if (LastPage == UnsetInt32) return false;
    for (const auto& F : Doc.Fields) {
        // Keeps only note references linked to a footnote; endnotes do not sit at the bottom of
        // the page.
        if (!F || F->Kind != fkNoteRef || !F->LinkedField || F->LinkedField->IsEndnote) continue;
        if (F->Range.Start.Par < S.FirstPar || F->Range.Start.Par > S.LastPar) continue;
        // What counts is the page of the reference mark in the text, and one match is enough.
        if (Doc.PageOfPos(F->Range.Start) == LastPage) return true;
    }
    return false;
}

WideString BuildSectionReport(TDoc& Doc, int32_t Index) { return TSectionReportBuilder(Doc, Index).Build(); }

// One shared object, created on first use and returned by reference, so that a PaperFormatName set
// here serves every later report.
TSectionReportHooks& SectionReportHooks() {
    static TSectionReportHooks Hooks;
    return Hooks;
}

} // namespace qv
