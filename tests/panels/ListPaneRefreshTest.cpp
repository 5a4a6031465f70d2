// The list panes' refresh routines against a test double of a pane: the
// bookmark highlight following the caret, the empty states, no reload while
// typing changes nothing shown, the sections a selection touches, the list
// filter, and the Sections report's groups and texts.
#include "panels/ListPaneRefresh.h"
#include "panels/SectionReport.h"

#include "document/Doc.h"
#include "document/Sections.h"
#include "foundation/Options.h"
#include "panels/ControlBoardSettings.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// A pane without widgets that also keeps the row hints and the report text, which the Index and
// Sections panes need. It stores what the refresh routines set and gives it back through the
// getters. Reloads comes from TListPaneView; only the highlight calls are counted here.
class TPaneDouble : public TListPaneView {
public:
    std::vector<TListPaneItem> Items;
    bool Placeholder = false;
    int Index = -1, Top = 0, Visible = 3;
    bool Enabled = true;
    WideString Report;
    int32_t ReportTop = 0;
    std::vector<WideString> Hints;
    int ItemIndexSets = 0;
    const std::vector<TListPaneItem>& PaneItems() const override { return Items; }
    void SetPaneItems(const std::vector<TListPaneItem>& NewItems, bool AsPlaceholder) override {
        Items = NewItems;
        Placeholder = AsPlaceholder;
    }
    int ItemIndex() const override { return Index; }
    void SetItemIndex(int I) override {
        Index = I;
        ++ItemIndexSets;
    }
    int TopRow() const override { return Top; }
    void SetTopRow(int Row) override { Top = Row; }
    int VisibleRows() const override { return Visible; }
    bool PaneEnabled() const override { return Enabled; }
    void SetPaneEnabled(bool On) override { Enabled = On; }
    // One hint for each row, in the order of the items.
    void SetRowHints(const std::vector<WideString>& H) override { Hints = H; }
    const WideString& ReportText() const override { return Report; }
    void SetReportText(const WideString& Text, int32_t TopLine) override {
        Report = Text;
        ReportTop = TopLine;
    }
    int32_t ReportTopLine() const override { return ReportTop; }
    // The text of the highlighted row, or an empty string when the index is -1 or past the end.
    // Each UTF-16 unit is cut to one char, which is right only for the plain ASCII names used
    // here.
    std::string Highlighted() const {
        if (Index < 0 || Index >= int(Items.size())) return "";
        return std::string(Items[size_t(Index)].Text.begin(), Items[size_t(Index)].Text.end());
    }
};

// Leaves the outer RTF group open. Rtf() adds the closing brace after the body, so a body must
// keep its own braces balanced.
const char* RtfHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}";

std::unique_ptr<TDoc> Rtf(const std::string& Body) { return test::ReadRtfText(std::string(RtfHead) + Body + "}"); }

class ListPaneRefresh : public ::testing::Test {
protected:
    TOptions Saved;
    // The change marks and the pane options are global. Without the reset, a sort order or a
    // pending mark set by one test would change what the next one sees.
    void SetUp() override {
        Saved = Options;
        PaneChangeMarks() = TPaneChangeMarks{};
        ListPaneOptions() = TListPaneOptions{};
    }
    void TearDown() override { Options = Saved; }
};

TEST_F(ListPaneRefresh, KeepVisibleRule) {
    // The arguments are the row, the first visible row and the number of visible rows. With four
    // rows from row 5, rows 5 to 8 show. Row 9 must become the last one, so the first is 9 - 4 + 1
    // = 6.
    EXPECT_EQ(KeepRowVisible(2, 5, 4), 2);    // above: becomes the first row
    EXPECT_EQ(KeepRowVisible(6, 5, 4), 5);    // inside
    EXPECT_EQ(KeepRowVisible(9, 5, 4), 6);    // below: the last visible row
    EXPECT_EQ(KeepRowVisible(8, 5, 4), 5);
}

TEST_F(ListPaneRefresh, KeepVisibleRuleInColumns) {
    // Two columns of three rows: rows 6-11 show from first row 6; the first
    // row stays a multiple of the rows per column.
    struct TCase {
        int Row, Top, Expected;
    } Cases[] = {
        {7, 6, 6},     // inside
        {11, 6, 6},    // last visible row
        {4, 6, 3},     // before: its column becomes the first
        {0, 6, 0},
        {12, 6, 9},    // one row past: one column on
        {17, 6, 12},   // its column becomes the last shown
        {13, 7, 9},    // a first row inside a column counts from that column
    };
    // Row 12 is in column 4 (12 / 3). As the last of two columns it needs column 3 first, hence
    // row 9. Row 17 is in column 5, which gives column 4 and row 12. First row 7 counts as 6, so
    // row 13 is outside and leads to 9 as well.
    for (const TCase& C : Cases)
        EXPECT_EQ(KeepRowVisible(C.Row, C.Top, 3, 2), C.Expected) << C.Row << " from " << C.Top;
    // One column keeps the row-by-row rule.
    EXPECT_EQ(KeepRowVisible(4, 6, 3, 1), 4);
    // With one column the first row need not be a multiple of three: 12 - 3 + 1 = 10.
    EXPECT_EQ(KeepRowVisible(12, 6, 3, 1), 10);
}

TEST_F(ListPaneRefresh, BookmarkHighlightFollowsTheCaret) {
    // The bookmarks are in paragraphs 0, 2 and 3. Paragraphs 1 and 4 hold none, so with the caret
    // there the highlight has to come from the last bookmark before it.
    auto Doc = Rtf("\\pard {\\*\\bkmkstart One}x{\\*\\bkmkend One}\\par "
                   "\\pard text\\par "
                   "\\pard {\\*\\bkmkstart Two}y{\\*\\bkmkend Two}\\par "
                   "\\pard {\\*\\bkmkstart Three}z{\\*\\bkmkend Three}\\par\\pard end\\par ");
    ASSERT_TRUE(Doc);
    TPaneDouble Pane;
    // With a single visible row, each change of the highlighted row also has to scroll.
    Pane.Visible = 1;
    Doc->Caret = TDocPos{};
    Doc->Caret.Par = 1;
    RefreshBookmarksPane(Doc.get(), Pane);
    ASSERT_EQ(Pane.Items.size(), 3u);
    EXPECT_EQ(Pane.Highlighted(), "One");
    EXPECT_EQ(Pane.Reloads, 1);
    Doc->Caret.Par = 4;
    RefreshBookmarksPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.Highlighted(), "Three");
    EXPECT_EQ(Pane.Top, 2) << "brought into view";
    // Moving the caret without a bookmark change reloads nothing.
    EXPECT_EQ(Pane.Reloads, 1);
    const int Sets = Pane.ItemIndexSets;
    RefreshBookmarksPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.ItemIndexSets, Sets) << "nothing changed: nothing touched";
    // A highlight the user chose stays.
    PaneMemory(*Doc, cbpBookmarks).Highlighted = Pane.Items[1].Object;
    RefreshBookmarksPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.Highlighted(), "Two");
    // A new selection forgets it (unless the pane items are kept).
    {
        // The switch is on only within this block. The same SelectRange call is made twice, first
        // with it and then without it, so the switch alone explains the different outcome.
        TStateSwitchGuard Keep(*Doc, dsKeepPaneItems, true);
        Doc->SelectRange(4, 0, 4, 1, 0);
    }
    EXPECT_NE(PaneMemory(*Doc, cbpBookmarks).Highlighted, nullptr);
    Doc->SelectRange(4, 0, 4, 1, 0);
    EXPECT_EQ(PaneMemory(*Doc, cbpBookmarks).Highlighted, nullptr);
    RefreshBookmarksPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.Highlighted(), "Three");
    ForgetPaneMemory(*Doc);
    // Sorted by name: Three before Two.
    ListPaneOptions().BookmarksByName = true;
    RefreshBookmarksPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.Reloads, 2);
    EXPECT_EQ(std::string(Pane.Items[1].Text.begin(), Pane.Items[1].Text.end()), "Three");
    ForgetPaneMemory(*Doc);
}

TEST_F(ListPaneRefresh, EmptyStates) {
    auto Doc = Rtf("\\pard plain\\par ");
    ASSERT_TRUE(Doc);
    TPaneDouble Pane;
    RefreshBookmarksPane(Doc.get(), Pane);
    ASSERT_EQ(Pane.Items.size(), 1u);
    EXPECT_TRUE(Pane.Placeholder);
    EXPECT_EQ(Pane.Items[0].Text, u"<No bookmark in document>");
    EXPECT_FALSE(Pane.Enabled);
    TPaneDouble Index;
    RefreshIndexPane(Doc.get(), Index);
    EXPECT_EQ(Index.Items[0].Text, u"<No index entries in document>");
    EXPECT_FALSE(Index.Enabled);
    // The placeholder row is compared like ordinary items, so a document that stays empty causes
    // no further load.
    RefreshIndexPane(Doc.get(), Index);
    EXPECT_EQ(Index.Reloads, 1) << "the placeholder is not loaded again";
    TPaneDouble Lists;
    RefreshListsPane(Doc.get(), Lists);
    EXPECT_EQ(Lists.Items[0].Text, u"<No list in document>");
    ForgetPaneMemory(*Doc);
}

TEST_F(ListPaneRefresh, IndexEntriesAndTheirHints) {
    // Four backslashes in this source are two in the RTF text, and those stand for the single
    // backslash that starts a switch in the field code.
    auto Doc = Rtf("\\pard Apple{\\field{\\*\\fldinst XE \"Apple\" \\\\b}{\\fldrslt }}\\par "
                   "\\pard Pear{\\field{\\*\\fldinst XE \"Pear\" \\\\t \"see Fruit\"}{\\fldrslt }}\\par ");
    ASSERT_TRUE(Doc);
    TPaneDouble Pane;
    // Starts disabled, as after a document without entries, so that the check below shows the
    // refresh enabling it.
    Pane.Enabled = false;
    Doc->Caret = TDocPos{};
    Doc->Caret.Par = 1;   // before Pear's entry
    RefreshIndexPane(Doc.get(), Pane);
    ASSERT_EQ(Pane.Items.size(), 2u);
    EXPECT_TRUE(Pane.Enabled) << "entries enable the pane";
    EXPECT_EQ(Pane.Highlighted(), "Apple") << "the last entry before the caret";
    ASSERT_EQ(Pane.Hints.size(), 2u);
    EXPECT_EQ(Pane.Hints[0], u"Apple\r(bold)");
    EXPECT_EQ(Pane.Hints[1], u"Pear\r(cross-reference: \"see Fruit\")");
    // Past Pear's entry it is highlighted; the list is not loaded again.
    PaneMemory(*Doc, cbpIndex) = TPaneMemory{};
    // "Pear" takes offsets 0 to 3 and its entry field follows, so offset 4 is the first position
    // at which this entry counts.
    Doc->Caret.Offset = 4;
    RefreshIndexPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.Highlighted(), "Pear");
    EXPECT_EQ(Pane.Reloads, 1);
    // The hint is built from the field code and the entry's text: the text, a carriage return,
    // then the switches in words within one pair of brackets. Without switches only the text is
    // left, with no empty brackets.
    EXPECT_EQ(IndexEntryHint(u"XE \"A\" \\b \\i", u"A"), u"A\r(bold & italic)");
    EXPECT_EQ(IndexEntryHint(u"XE \"A\" \\r Mark \\i", u"A"), u"A\r(page range - bookmark \"Mark\", italic)");
    EXPECT_EQ(IndexEntryHint(u"XE \"A\"", u"A"), u"A");
    ForgetPaneMemory(*Doc);
}

TEST_F(ListPaneRefresh, SectionsHighlightAndNoSectionSelected) {
    auto Doc = Rtf("\\pard one\\par\\sect\\sectd\\sbknone\\pard two\\par\\sect\\sectd\\pard three\\par ");
    ASSERT_TRUE(Doc);
    ASSERT_EQ(Doc->Sections.size(), 3u);
    TPaneDouble Pane;
    // FirstPar is valid only after the ranges have been updated, so this has to come before the
    // next line reads it.
    Doc->UpdateSectionRanges();
    const int32_t Second = Doc->Sections[1]->FirstPar;
    Doc->Caret = TDocPos{};
    Doc->Caret.Par = Second;
    RefreshSectionsPane(Doc.get(), Pane);
    ASSERT_EQ(Pane.Items.size(), 3u);
    EXPECT_EQ(Pane.Highlighted(), "Section 2");
    EXPECT_EQ(Pane.Report, BuildSectionReport(*Doc, 1));
    // A selection over two sections highlights none.
    Doc->Selection->SetSingleRange(0, 0, Second, 2);
    RefreshSectionsPane(Doc.get(), Pane);
    EXPECT_EQ(Pane.Index, -1);
    EXPECT_EQ(Pane.Report, u"\017<No section selected>");
    EXPECT_EQ(Pane.Reloads, 1) << "the same sections: no reload";
    ForgetPaneMemory(*Doc);
}

TEST_F(ListPaneRefresh, ListFilter) {
    EXPECT_TRUE(ListPassesFilter(0, 3));
    EXPECT_TRUE(ListPassesFilter(2, 3));
    // A filter below 3 passes only the kind with the same number. Filter 3 passes every kind
    // tested here.
    EXPECT_TRUE(ListPassesFilter(1, 1));
    EXPECT_FALSE(ListPassesFilter(1, 0)) << "numbered lists are not bulleted ones";
    EXPECT_FALSE(ListPassesFilter(0, 2));
}

TEST_F(ListPaneRefresh, FormatPaletteAndClipLibraryMarks) {
    struct TCounting : TPaneDouble {
        int Loads = 0, Paints = 0;
        // Replaces the inherited Reload, so the loads asked for by these two routines are counted
        // in Loads and not in Reloads.
        void Reload() override { ++Loads; }
        void Repaint() override { ++Paints; }
    } Pane;
    PaneChangeMarks().FormatPaletteRepaint = true;
    RefreshFormatPalettePane(Pane);
    EXPECT_EQ(Pane.Paints, 1);
    // Both marks are set. Loading the pane again covers the repaint, so Loads goes up while Paints
    // stays at 1, and the next call finds neither mark.
    PaneChangeMarks().FormatPaletteChanged = true;
    PaneChangeMarks().FormatPaletteRepaint = true;
    RefreshFormatPalettePane(Pane);
    EXPECT_EQ(Pane.Loads, 1);
    EXPECT_EQ(Pane.Paints, 1);
    RefreshFormatPalettePane(Pane);
    EXPECT_EQ(Pane.Loads, 1) << "the marks were cleared";
    PaneChangeMarks().ClipLibraryChanged = true;
    RefreshClipLibraryPane(Pane);
    RefreshClipLibraryPane(Pane);
    // One load came from the format palette and one from the clip library. The second clip library
    // call adds none, because the first has cleared the mark.
    EXPECT_EQ(Pane.Loads, 2);
}

// ---------------------------------------------------------------------------
// The Sections report

class SectionReport : public ListPaneRefresh {
protected:
    // The base SetUp saves Options and must run first. Were the values set before it, TearDown
    // would restore them instead of the original ones.
    void SetUp() override {
        ListPaneRefresh::SetUp();
        Options.General.Measurements = 1;   // inches
        // 255 shows the groups opened. A test that wants them collapsed sets 0 afterwards.
        Options.Internal.SectMan_PropCategories = 255;
    }
    // The report marks its links and styles with control characters. ShowHyperText turns them into
    // numbers in angle brackets, which makes the expected strings readable.
    static std::string Shown(TDoc& Doc, int Index) { return ShowHyperText(BuildSectionReport(Doc, Index)); }
};

TEST_F(SectionReport, LinksAndMarkup) {
    // A link is its number and its text between marks. HyperLink2 joins two numbers with a colon,
    // and the plain form differs only in the mark at both ends.
    EXPECT_EQ(ShowHyperText(HyperLink(7, u"Go")), "<1><2>7<3>Go<1>");
    EXPECT_EQ(ShowHyperText(HyperLink2(3, 12, u"It")), "<1><2>3:12<3>It<1>");
    EXPECT_EQ(ShowHyperText(PlainHyperLink(2, u"Name")), "<5><2>2<3>Name<5>");
}

TEST_F(SectionReport, OneSectionHasNoBreaksGroupAndCollapsedGroupsShowOnlyTheirNames) {
    auto Doc = Rtf("\\pard one\\par ");
    ASSERT_TRUE(Doc);
    // Overrides the 255 from SetUp. Each of the six groups is then reduced to its numbered name,
    // and as the document has one section there is no group for breaks.
    Options.Internal.SectMan_PropCategories = 0;
    EXPECT_EQ(Shown(*Doc, 0),
              "<r>\n<1><2>1<3><7><1><12><5><2>1<3>Page Settings<12><5>"
              "<r>\n<r>\n<17><r>\n<1><2>2<3><7><1><12><5><2>2<3>Column Settings<12><5>"
              "<r>\n<r>\n<17><r>\n<1><2>3<3><7><1><12><5><2>3<3>Page Numbering<12><5>"
              "<r>\n<r>\n<17><r>\n<1><2>4<3><7><1><12><5><2>4<3>Line Numbers<12><5>"
              "<r>\n<r>\n<17><r>\n<1><2>5<3><7><1><12><5><2>5<3>Headers/Footers<12><5>"
              "<r>\n<r>\n<17><r>\n<1><2>6<3><7><1><12><5><2>6<3>Footnotes/Endnotes<12><5><r>\n<r>\n");
    Options.Internal.SectMan_PropCategories = 255;
    const std::string Open = Shown(*Doc, 0);
    EXPECT_EQ(Open.find("Breaks"), std::string::npos);
    // An open group differs from a collapsed one in the mark before its name, <6> instead of <7>,
    // and in the colon after the name. Its text follows.
    EXPECT_NE(Open.find("<1><2>2<3><6><1><12><5><2>2<3>Column Settings:<12><5><r>\n<r>\n1 column. <1><2>9<3>Change...<1>"),
              std::string::npos);
}

TEST_F(SectionReport, GroupTexts) {
    // RTF measures in twips, 1440 to the inch, so each margin of 1440 has to appear as 1" in the
    // report.
    auto Doc = Rtf("\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440 "
                   "\\pard one\\par\\sect\\sectd\\sbkpage\\cols2\\linebetcol\\pgnlcrm\\pgnstarts3\\pgnrestart"
                   "\\linemod5\\linex0\\linestarts1\\linerestart "
                   "\\pard two\\par ");
    ASSERT_TRUE(Doc);
    ASSERT_EQ(Doc->Sections.size(), 2u);
    const std::string First = Shown(*Doc, 0);
    // The break belongs to the second section's settings, but the report of the first section
    // shows it too, as the break after it. The second section shows the same break as the one
    // before it.
    EXPECT_NE(First.find("<1><2>8<3>Next page section break after.<1>"), std::string::npos) << First;
    EXPECT_EQ(First.find("before."), std::string::npos);
    EXPECT_NE(First.find("Margins: left 1\", top 1\", right 1\", bottom 1\""), std::string::npos) << First;
    EXPECT_NE(First.find("<1><2>12<3><8><1> Mirror margins in all the document sections"), std::string::npos);
    const std::string Second = Shown(*Doc, 1);
    EXPECT_NE(Second.find("<1><2>7<3>Next page section break before.<1>"), std::string::npos) << Second;
    EXPECT_NE(Second.find("2 columns; equal column width; line between columns. <1><2>9<3>Change...<1>"),
              std::string::npos)
        << Second;
    // The expected text stops before the start number, so only the number format and the presence
    // of a start are checked here.
    EXPECT_NE(Second.find("Default number format: i, ii, iii, iv, v, ...; numbering starts at "),
              std::string::npos)
        << Second;
    // Each part comes from one RTF word: \linestarts1 gives the start, \linex0 the automatic
    // distance, \linemod5 the count and \linerestart the restart in each section.
    EXPECT_NE(Second.find("Start at: 1; distance from text: Auto; count by: 5; restart numbering each section. "
                          "<1><2>17<3>Change...<1>"),
              std::string::npos)
        << Second;
    EXPECT_NE(Second.find("Footnote location: "), std::string::npos);
    EXPECT_NE(Second.find("<1><2>13<3><8><1> Suppress endnotes"), std::string::npos);
}

TEST_F(SectionReport, ContinuousBreaksAndInheritedHeaders) {
    auto Doc = Rtf("{\\header \\pard Head\\par}\\pard one\\par\\sect\\sectd\\sbknone\\pard two\\par"
                   "\\sect\\sectd\\sbknone\\pard three\\par ");
    ASSERT_TRUE(Doc);
    ASSERT_EQ(Doc->Sections.size(), 3u);
    // Sections 2 and 3 both begin with a continuous break. The report of Section 3 therefore looks
    // back over both breaks to Section 1 and speaks of a series, while Section 2 has just one
    // break to name.
    const std::string Third = Shown(*Doc, 2);
    EXPECT_NE(Third.find("is separated from <1><2>46<3>Section 1<1> by a series of <12>Continuous<12> Section Breaks"),
              std::string::npos)
        << Third;
    const std::string Second = Shown(*Doc, 1);
    EXPECT_NE(Second.find("by a <12>Continuous<12> Section Break. If you want"), std::string::npos) << Second;
    // Only the first section defines a header. The second has none of its own, so its report says
    // that it uses the previous section's.
    EXPECT_NE(Second.find("The document pages of Section 2 use headers and footers of previous section"),
              std::string::npos);
    EXPECT_NE(Second.find("<1><2>43<3>"), std::string::npos);
    EXPECT_EQ(Second.find("<1><2>42<3>"), std::string::npos) << "only the odd/even check box";
    // The first section owns the odd header: "View / Edit" and "Delete".
    const std::string First = Shown(*Doc, 0);
    EXPECT_NE(First.find("Odd Page header. <1><2>23<3>View<nbsp>/<nbsp>Edit<1> or <1><2>25<3>Delete<1>"),
              std::string::npos)
        << First;
    // The document has a header but no footer, so the footer offers only to create one, where the
    // header offers to edit or delete it.
    EXPECT_NE(First.find("No own Odd Page footer. <1><2>30<3>Create<1>"), std::string::npos);
    EXPECT_NE(First.find("<1><2>42<3><8><1> Different header and footer on the first page of Section 1"),
              std::string::npos);
}

} // namespace QV_FILE_NS
} // namespace qv
