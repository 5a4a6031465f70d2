// The Headings pane: the entries of a document's outline, the shown depth,
// collapsing around the caret, the copied outline, dragging headings with
// their body text and changing levels, each undone in one step.
#include "panels/DocMap.h"

#include "document/Formats.h"
#include "foundation/Options.h"
#include "tests/document/EditTestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

using test::DocText;
using test::MakeEditableDoc;
using test::SetParContent;
using test::TextPar;

// Paragraphs as (text, outline level), 9 for body text.
std::unique_ptr<TDoc> OutlineDoc(const std::vector<std::pair<std::string, int>>& Pars) {
    auto Doc = MakeEditableDoc();
    for (size_t I = 0; I < Pars.size(); ++I) {
        TPar& P = SetParContent(*Doc, int32_t(I), TextPar(Pars[I].first));
        // Levels are stored from 0, so "Heading 1" is 0 and "Heading 9" is 8.
        SetParFormatField(P.ParFormat, paOutlineLevel, Pars[I].second);
    }
    // The outline is built again only while this switch is set, so paragraphs filled in directly
    // have to set it themselves.
    Doc->SetSwitch(dsOutlineStale, true);
    return Doc;
}

// Cuts each character down to a char, which is enough for the ASCII texts used here but would
// garble others.
std::string Narrow(const WideString& Text) { return std::string(Text.begin(), Text.end()); }

// Gives each test a pane of its own and puts the changed options back afterwards. The tests never
// hand the pane to RefreshHeadingsPane, which nevertheless fills it, so the pane has to exist
// before Show is called.
class DocMapTest : public ::testing::Test {
protected:
    int32_t SavedLevels = 8;
    uint8_t SavedSize = 2;
    std::unique_ptr<TDocMap> Map;
    void SetUp() override {
        SavedLevels = Options.View.DocMap_Lvls;
        SavedSize = Options.View.DocMap_FntSize;
        // Shows all nine levels, 0 to 8; tests that need a smaller depth set it themselves.
        Options.View.DocMap_Lvls = 8;
        Map = std::make_unique<TDocMap>();
        // A fixed size, as the pane's width decides which headings are cut off.
        Map->resize(300, 400);
    }
    void TearDown() override {
        Map.reset();
        Options.View.DocMap_Lvls = SavedLevels;
        Options.View.DocMap_FntSize = SavedSize;
    }
    void Show(TDoc& Doc) {
        Doc.Caret = TDocPos{};
        RefreshHeadingsPane(&Doc);
    }
    // "Rows" holds indices into the list's items, not the items themselves. Hidden headings have
    // no row, so row and item numbers differ as soon as something is collapsed or too deep.
    std::vector<std::string> RowTexts() const {
        std::vector<std::string> Out;
        for (int32_t Row : Map->Rows) Out.push_back(Narrow(Map->List->Items[size_t(Row)].Text));
        return Out;
    }
    // The middle of a row's text.
    QPoint RowPoint(int Row) const {
        const TDocMapItem& Item = Map->List->Items[size_t(Map->Rows[size_t(Row)])];
        // Only the height is the middle of the row; across, the point lies 3 pixels into the text,
        // past the indent of the item's level. Rows are counted from the first visible one, so
        // scrolling is allowed for.
        return QPoint(Map->TextLeftOf(Item.Level) + 3,
                      DocMapTopMargin + (Row - Map->FirstRow()) * Map->RowHeight + Map->RowHeight / 2);
    }
    // Has to run at the end of each test: the document is a local of the test body and is
    // destroyed before TearDown frees the pane, which would be left with the outline of a document
    // that is gone.
    void ForgetDoc(TDoc& Doc) { ForgetDocumentOutline(Doc); }
};

TEST_F(DocMapTest, NoHeadings) {
    auto Doc = OutlineDoc({{"plain", 9}, {"text", 9}});
    Show(*Doc);
    EXPECT_TRUE(Map->Rows.empty());
    EXPECT_EQ(Narrow(Map->MapText()), "<No heading in document>");
    EXPECT_FALSE(DocMapCommandEnabled(6550)) << "no Expand All without rows";
    EXPECT_FALSE(DocMapCommandEnabled(6582));
    EXPECT_FALSE(DocMapCommandEnabled(6570));
    EXPECT_EQ(DocMapDisabledReason(6583),
              "the document contains no paragraphs associated with the \"Heading 1\"..\"Heading 9\" style");
    // The argument is the shown depth counted from 0: 0 names one style, 1 joins two with "or",
    // and from there on a range is given, so 4 ends at "Heading 5".
    EXPECT_EQ(DocMapNoHeadingsReason(0), "the document contains no paragraphs associated with the \"Heading 1\" style");
    EXPECT_EQ(DocMapNoHeadingsReason(1),
              "the document contains no paragraphs associated with the \"Heading 1\" or \"Heading 2\" style");
    EXPECT_EQ(DocMapNoHeadingsReason(4),
              "the document contains no paragraphs associated with the \"Heading 1\"..\"Heading 5\" style");
    ForgetDoc(*Doc);
    EXPECT_EQ(Map->List, nullptr);
}

TEST_F(DocMapTest, HeadingTexts) {
    // 126 + 2 + 72 makes 200 characters, with the spaces placed right at the cut so that cutting
    // before trimming can be told from the reverse.
    const std::string Long = std::string(126, 'x') + "  " + std::string(72, 'y');
    auto Doc = OutlineDoc({{Long, 0}, {"", 1}, {"  spaced  ", 1}});
    Show(*Doc);
    ASSERT_EQ(Map->Rows.size(), 3u);
    // The first 128 characters (126 x and 2 spaces), then trimmed.
    EXPECT_EQ(RowTexts()[0], std::string(126, 'x'));
    EXPECT_EQ(RowTexts()[1], "_textless heading_");
    EXPECT_EQ(RowTexts()[2], "spaced");
    EXPECT_EQ(Narrow(DocMapItemText(u"\tTab\r")), "Tab");
    ForgetDoc(*Doc);
}

TEST_F(DocMapTest, ShownDepthAndBoxes) {
    auto Doc = OutlineDoc({{"One", 0}, {"Two", 1}, {"Three", 2}, {"Two again", 1}, {"body", 9}});
    // The depth is the deepest level shown, counted from 0, so levels 0 and 1 stay and "Three" at
    // level 2 is hidden.
    Options.View.DocMap_Lvls = 1;
    Show(*Doc);
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"One", "Two", "Two again"}));
    const TDocMapItems& L = *Map->List;
    EXPECT_TRUE(DocMapHasChildren(L, 0, 1));
    EXPECT_FALSE(DocMapHasChildren(L, 1, 1)) << "its child is deeper than the shown depth";
    EXPECT_TRUE(DocMapHasChildren(L, 1, 8));
    EXPECT_FALSE(DocMapHasChildren(L, 3, 8));
    // Entries deeper than the shown depth are never current.
    EXPECT_EQ(L.CurrentForPar(2, 1), 1);
    // Paragraph 4 is body text, so the last shown heading before it is taken, which is item 3.
    EXPECT_EQ(L.CurrentForPar(4, 1), 3);
    EXPECT_EQ(L.CurrentForPar(2, 8), 2);
    // The first shown heading is current even before it.
    TDocMapItems Later;
    Later.Items.resize(2);
    Later.Items[0].ParIndex = 3;
    Later.Items[1].ParIndex = 5;
    // Paragraph 0 comes before both headings, at 3 and 5, and still gives item 0.
    EXPECT_EQ(Later.CurrentForPar(0, 8), 0);
    Later.Items[0].Level = 3;
    EXPECT_EQ(Later.CurrentForPar(0, 1), -1);
    // -1 stands for no current heading.
    EXPECT_EQ(TDocMapItems{}.CurrentForPar(0, 8), -1);
    ForgetDoc(*Doc);
}

TEST_F(DocMapTest, CollapsingAroundTheCaretAndKeepingStates) {
    auto Doc = OutlineDoc({{"A", 0}, {"A1", 1}, {"A1a", 2}, {"B", 0}});
    Show(*Doc);
    Doc->Caret.Par = 2;   // in A1a
    RefreshHeadingsPane(Doc.get());
    EXPECT_EQ(Map->CurrentItem(), 2);
    Map->List->Items[0].Collapsed = true;
    // Setting "Collapsed" alone changes no rows; they are worked out again here.
    Map->RebuildView(2);
    EXPECT_EQ(Map->CurrentItem(), 0) << "the collapsed heading becomes current";
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"A", "B"}));
    // Typing elsewhere does not mark the outline: nothing is rebuilt.
    EXPECT_FALSE(BuildDocMapItems(*Doc));
    // A changed heading rebuilds the list; the untouched ones keep their state.
    SetParContent(*Doc, 3, TextPar("B!"));
    // Without the switch the next build would return false, as above, and keep the old text "B".
    Doc->SetSwitch(dsOutlineStale, true);
    EXPECT_TRUE(BuildDocMapItems(*Doc));
    // The state is read from the rebuilt list, so it was carried over from the old item.
    EXPECT_TRUE(DocMapItemsOf(*Doc)->Items[0].Collapsed);
    EXPECT_EQ(Narrow(DocMapItemsOf(*Doc)->Items[3].Text), "B!");
    Map->ExpandAll();
    EXPECT_EQ(Map->Rows.size(), 4u);
    Map->CollapseAll();
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"A", "B!"}));
    ForgetDoc(*Doc);
}

TEST_F(DocMapTest, CutOffHeadingsHintTheirFullText) {
    auto Doc = OutlineDoc({{"Short", 0}, {std::string(60, 'w'), 0}});
    // Narrow enough that sixty w's don't fit while "Short" does.
    Map->resize(120, 300);
    Show(*Doc);
    Map->UpdateHint(RowPoint(0));
    // The hint window may not have been made yet, so no window counts as well as a hidden one.
    EXPECT_TRUE(Map->HintWindow == nullptr || !Map->HintWindow->isVisible()) << "a whole row needs no hint";
    Map->UpdateHint(RowPoint(1));
    ASSERT_NE(Map->HintWindow, nullptr);
    EXPECT_TRUE(Map->HintWindow->isVisible());
    EXPECT_GT(Map->HintWindow->width(), 120);
    // A point below the two rows belongs to no heading and takes the hint away.
    Map->UpdateHint(QPoint(5, 290));
    EXPECT_FALSE(Map->HintWindow->isVisible());
    ForgetDoc(*Doc);
}

TEST_F(DocMapTest, CopiedOutline) {
    auto Doc = OutlineDoc({{"A", 0}, {"text", 9}, {"B", 1}, {"C", 1}});
    Show(*Doc);
    // Each level adds one tab, body text is left out, and the line breaks stand only between
    // headings, with none at the end.
    EXPECT_EQ(Narrow(Map->MapText()), "A\r\n\tB\r\n\tC");
    ForgetDoc(*Doc);
}

TEST_F(DocMapTest, DraggingAHeadingBelowTheNextMovesItsBodyTextInOneStep) {
    auto Doc = OutlineDoc({{"A", 0}, {"a", 9}, {"B", 0}, {"b", 9}, {"C", 0}});
    Show(*Doc);
    const std::string Before = DocText(*Doc);
    const QPoint Press = RowPoint(0);
    Map->BeginDragAt(Press);
    // Down to the top of row 2 (C): A and its body go after B's block.
    const QPoint Drop(Press.x(), DocMapTopMargin + 2 * Map->RowHeight);
    // A short move straight down comes first, so the drag is taken as a move of the heading and
    // not as a change of level.
    Map->DragTo(QPoint(Press.x(), Press.y() + 6));
    Map->DragTo(Drop);
    EXPECT_TRUE(Map->Dragging);
    EXPECT_FALSE(Map->LevelDrag);
    // The drop row is the row the block goes in front of: row 2 is C, so A lands between B's body
    // and C.
    EXPECT_EQ(Map->DropRow, 2);
    Map->DropAt(Drop);
    // Each paragraph takes five characters in this form, so 20 cover the four that changed places.
    EXPECT_EQ(DocText(*Doc).substr(0, 20), "B<2>|b<2>|A<2>|a<2>|");
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"B", "A", "C"}));
    // A single undo has to restore both the place the block left and the place it went to.
    Doc->Undo(true);
    EXPECT_EQ(DocText(*Doc), Before);
    ForgetDoc(*Doc);
}

TEST_F(DocMapTest, DraggingRightOneAndAHalfStepsDemotesByTwoWithinTheLimits) {
    auto Doc = OutlineDoc({{"A", 0}, {"B", 0}});
    Show(*Doc);
    const QPoint Press = RowPoint(1);
    Map->BeginDragAt(Press);
    // One and a half indents are rounded up to two levels, from 0 to 2, which the hint shows
    // counted from 1 as "Level 3".
    const QPoint To(Press.x() + DocMapIndent * 3 / 2, Press.y());
    Map->DragTo(To);
    EXPECT_TRUE(Map->LevelDrag);
    EXPECT_EQ(Map->List->Items[1].NewLevel, 2);
    EXPECT_EQ(Map->LevelHint.toStdString(), "Level 3");
    Map->DropAt(To);
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paOutlineLevel), 2);
    Doc->Undo(true);
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paOutlineLevel), 0);
    // With the shown depth 1 a far drag right stops at level 2; left never
    // goes above level 1.
    Options.View.DocMap_Lvls = 1;
    // Drops what the pane holds, so that the refresh builds it for the new depth.
    Map->Forget();
    RefreshHeadingsPane(Doc.get());
    Map->BeginDragAt(RowPoint(1));
    // Five indents would ask for level 5, but the shown depth of 1 is the limit, as a deeper
    // heading would vanish from the pane.
    Map->DragTo(QPoint(RowPoint(1).x() + 5 * DocMapIndent, RowPoint(1).y()));
    EXPECT_EQ(Map->List->Items[1].NewLevel, 1);
    // The same drag goes on, still measured from where it was pressed: five indents left of it
    // would be -5, which is held at 0.
    Map->DragTo(QPoint(RowPoint(1).x() - 5 * DocMapIndent, RowPoint(1).y()));
    EXPECT_EQ(Map->List->Items[1].NewLevel, 0);
    Map->CancelDrag();
    EXPECT_EQ(Map->List->Items[1].NewLevel, 0);
    ForgetDoc(*Doc);
}

TEST_F(DocMapTest, PromoteDemoteConvertAndDelete) {
    auto Doc = OutlineDoc({{"A", 0}, {"B", 1}, {"b", 9}, {"C", 1}, {"D", 0}});
    Show(*Doc);
    // Clears whatever the refresh selected, so that just B and C are changed. Items 0 to 3 are A,
    // B, C and D, at paragraphs 0, 1, 3 and 4.
    Map->List->ClearSelection();
    Map->List->Items[1].Selected = true;
    Map->List->Items[2].Selected = true;
    // B and C are at stored level 1, so two steps up would give -1 and the whole change is
    // refused; one step up, tried below, is allowed.
    EXPECT_FALSE(Map->PrepareLevelChange(-2)) << "level 1 cannot be promoted";
    // An empty reason means that nothing stands in the way of the command.
    EXPECT_EQ(DocMapDisabledReason(6582), "");
    Options.View.DocMap_Lvls = 1;
    EXPECT_FALSE(DocMapCommandEnabled(6583));
    // The text counts levels from 1: the stored level 1 is its level 2, the deepest one shown at
    // depth 1.
    EXPECT_EQ(DocMapDisabledReason(6583), "some of the selected headings are of level 2, and can't be demoted even further");
    Options.View.DocMap_Lvls = 8;
    // The preparing call works out the new levels and the next one writes them, so applying makes
    // sense only after it returned true.
    ASSERT_TRUE(Map->PrepareLevelChange(-1));
    Map->ApplyLevelChange();
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paOutlineLevel), 0);
    EXPECT_EQ(GetParFormatField(Doc->Pars[3]->ParFormat, paOutlineLevel), 0);
    // The selection survives the rebuilt list; one undo takes both back.
    EXPECT_EQ(Map->List->SelectedCount(), 2);
    Doc->Undo(true);
    EXPECT_EQ(GetParFormatField(Doc->Pars[1]->ParFormat, paOutlineLevel), 1);
    EXPECT_EQ(GetParFormatField(Doc->Pars[3]->ParFormat, paOutlineLevel), 1);
    // The undo changed the levels in the document, so the pane is refreshed before its items are
    // selected by number again.
    RefreshHeadingsPane(Doc.get());
    Map->List->ClearSelection();
    Map->List->Items[3].Selected = true;   // D
    Map->ConvertToBodyText();
    EXPECT_EQ(GetParFormatField(Doc->Pars[4]->ParFormat, paOutlineLevel), 9);
    EXPECT_EQ(Map->Rows.size(), 3u);
    // Deleting B with its body text leaves A, C.
    RefreshHeadingsPane(Doc.get());
    Map->List->ClearSelection();
    Map->List->Items[1].Selected = true;
    // True takes the body text along: paragraphs 1 and 2 go, and C follows A directly.
    Map->DeleteHeadings(true);
    EXPECT_EQ(DocText(*Doc).substr(0, 10), "A<2>|C<2>|");
    ForgetDoc(*Doc);
}

TEST_F(DocMapTest, AMoveNeverLeavesTheMainTextEndingWithASectionBreak) {
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
                                 "\\pard\\outlinelevel0 A\\par\\pard a\\par\\sect"
                                 "\\pard\\outlinelevel0 B\\par\\pard b\\par}");
    ASSERT_TRUE(Doc);
    Doc->SetSwitch(dsHeadless, false);
    const int32_t Last = Doc->LastParOfStory(stMain);
    int32_t BreakPar = -1;
    // Keeps the last paragraph with a section break. The checks below make sure that there is one
    // and that it doesn't end the main text already, or the test would prove nothing.
    for (int32_t I = 0; I <= Last; ++I)
        if (Doc->Pars[size_t(I)]->SectionBreak()) BreakPar = I;
    ASSERT_GE(BreakPar, 0);
    ASSERT_LT(BreakPar, Last);
    Show(*Doc);
    ASSERT_EQ(RowTexts(), (std::vector<std::string>{"A", "B"}));
    const std::string Before = DocText(*Doc);
    // B and its body go above A: A's block, which ends with the break, comes last.
    const QPoint Press = RowPoint(1);
    Map->BeginDragAt(Press);
    const QPoint Drop(Press.x(), DocMapTopMargin);
    Map->DragTo(QPoint(Press.x(), Press.y() - 6));
    Map->DragTo(Drop);
    ASSERT_EQ(Map->DropRow, 0);
    Map->DropAt(Drop);
    const int32_t NewLast = Doc->LastParOfStory(stMain);
    // A's block now comes last and brings its break along, so a paragraph has to be added after
    // it; the break stays on the paragraph before.
    EXPECT_EQ(Doc->Pars[size_t(NewLast)]->SectionBreak(), nullptr);
    EXPECT_NE(Doc->Pars[size_t(NewLast - 1)]->SectionBreak(), nullptr);
    // The length counts the paragraph's end, so an empty paragraph has length 1.
    EXPECT_EQ(Doc->ParLength(NewLast), 1) << "an empty paragraph ends the text";
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"B", "A"}));
    Doc->Undo(true);
    // The added paragraph goes with the same undo, or the text would be longer than before.
    EXPECT_EQ(DocText(*Doc), Before);
    ForgetDoc(*Doc);
}

TEST_F(DocMapTest, CaretInAFootnoteSelectsTheHeadingBeforeItsReference) {
    // The note is referred to from the paragraph "text", which stands below B and before C.
    auto Doc = test::ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
                                 "\\pard\\outlinelevel0 A\\par\\pard\\outlinelevel0 B\\par"
                                 "\\pard text{\\super\\chftn{\\footnote\\pard\\plain\\chftn note\\par}}\\par"
                                 "\\pard\\outlinelevel0 C\\par}");
    ASSERT_TRUE(Doc);
    ASSERT_GT(Doc->StoryParCounts[stFootnotes], 0);
    Show(*Doc);
    ASSERT_EQ(RowTexts(), (std::vector<std::string>{"A", "B", "C"}));
    Doc->Caret = TDocPos{};
    // The caret's own paragraph is in the footnotes and has no heading above it, so the place of
    // the reference in the main text decides, which gives B, item 1.
    Doc->Caret.Par = Doc->FirstParOfStory(stFootnotes);
    Doc->Caret.Offset = 1;
    RefreshHeadingsPane(Doc.get());
    EXPECT_EQ(Map->CurrentItem(), 1);
    ForgetDoc(*Doc);
}

} // namespace QV_FILE_NS
} // namespace qv
