// The Reveal Formatting report, the comparison of two fragments and the pane's
// link actions, on documents read from small RTF texts.
#include "panels/RevealPanel.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Operations.h"
#include "document/Styles.h"
#include "files/DocOpen.h"
#include "foundation/HyperText.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "panels/RevealReport.h"
#include "panels/SectionReport.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace QV_FILE_NS {

// Keeps the pane's options as a test found them.
class RevealTest : public ::testing::Test {
protected:
    // The options and the pane state are global, so the three option fields are saved before
    // anything is changed. Each test then starts from the same view: no whole-document scope, no
    // direct-only filter and every group open.
    void SetUp() override {
        SavedFlags = Options.Internal.Flags;
        SavedGroups = Options.Internal.RevealCategories;
        SavedEditFlags = Options.Edit.Flags;
        Options.Internal.Flags &= ~int32_t(RevealWholeDocumentBit | RevealDirectOnlyBit);
        // 255 sets all eight bits; a group whose bit is clear shows only its header.
        Options.Internal.RevealCategories = 255;
        // The report text carries colour numbers, so the panel colours are fixed too and the
        // expected texts do not depend on an earlier test.
        RevealPaneState().PanelColor = 0xFFFFFF;
        RevealPaneState().DarkInterface = false;
    }
    // Hooks set by a test may refer to its local variables, so they are emptied here. The reveal
    // state of each document is dropped while the document still exists, since Docs is destroyed
    // only after TearDown.
    void TearDown() override {
        Options.Internal.Flags = SavedFlags;
        Options.Internal.RevealCategories = SavedGroups;
        Options.Edit.Flags = SavedEditFlags;
        RevealReportHooks() = {};
        RevealPaneHooks() = {};
        for (auto& D : Docs) ForgetRevealDocState(*D);
    }
    // Styles is inserted after the Normal style, so a test can add its own entries from \s1 on.
    // The returned reference stays valid when a second document is opened, because the vector
    // holds pointers and moving those leaves the documents in place.
    TDoc& Open(const std::string& Body, const std::string& Styles = "") {
        auto Doc = test::MakeEditableDoc();
        const std::string Rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
                                "{\\stylesheet{\\s0\\f0\\fs24 Normal;}" + Styles + "}" + Body + "}";
        EXPECT_TRUE(OpenRtfText(*Doc, Rtf));
        Doc->SetSwitch(dsHeadless, false);
        Doc->RebuildFieldIndex();
        Docs.push_back(std::move(Doc));
        return *Docs.back();
    }
    // The caret goes to the end of the range, and SelectionChanged is called last, when both range
    // and caret are set.
    void Select(TDoc& Doc, int32_t P1, int32_t O1, int32_t P2, int32_t O2) {
        Doc.Selection->SetSingleRange(P1, O1, P2, O2);
        Doc.Caret = {P2, O2};
        Doc.SelectionChanged();
    }
    void Direct(bool On) {
        if (On) Options.Internal.Flags |= int32_t(RevealDirectOnlyBit);
        else Options.Internal.Flags &= ~int32_t(RevealDirectOnlyBit);
    }
    void WholeDocument(bool On) {
        if (On) Options.Internal.Flags |= int32_t(RevealWholeDocumentBit);
        else Options.Internal.Flags &= ~int32_t(RevealWholeDocumentBit);
    }
    std::vector<std::unique_ptr<TDoc>> Docs;
    int32_t SavedFlags = 0;
    uint8_t SavedGroups = 255;
    uint32_t SavedEditFlags = 0;
};

// A link has an Id for its action, a SubId for its target and sometimes a Data text. This keeps
// the links of one action in the order of the report, so an empty result means that the action is
// not offered.
std::vector<THyperBoxHLink> LinksOf(const WideString& Text, int32_t Id) {
    std::vector<THyperBoxHLink> Out;
    for (const THyperBoxHLink& L : CollectHyperLinks(Text))
        if (L.Id == Id) Out.push_back(L);
    return Out;
}

bool Has(const WideString& Text, const WideString& Part) { return Text.find(Part) != WideString::npos; }

// ---- The report ------------------------------------------------------------------

TEST_F(RevealTest, DirectOnlyViewAtTheCaretGolden) {
    TDoc& Doc = Open("\\pard\\plain\\s0 plain text\\par");
    Doc.Caret = {0, 3};
    Direct(true);
    // Bit 0 opens header 0. The other four headers still appear in the expected text, but with
    // nothing below them and without the colon.
    Options.Internal.RevealCategories = 1;   // the font group only
    const WideString Text = BuildRevealText(Doc, RevealReportScope(Doc));
    EXPECT_EQ(RevealReportScope(Doc), rsCaret);
    // ShowHyperText writes control characters as decimal numbers in angle brackets, which keeps
    // the expected text readable: the character written \017 in the source is octal and appears as
    // <15>.
    EXPECT_EQ(ShowHyperText(Text),
              "<r>\n<1><2>50<3><9><1> Report only direct formatting (i.e. the formatting that doesn't match the "
              "formatting of the corresponding paragraph styles)<r>\n<r>\n<17><r>\n<1><2>0<3><6><1><12><5><2>0<3>Font "
              "formatting:<12><5><r>\n<15><r>\nNo direct font formatting. The font formatting of the text at current "
              "cursor position completely corresponds to the font formatting of the associated paragraph "
              "style(s).<15><16><16><r>\n<r>\n<17><r>\n<1><2>1<3><7><1><12><5><2>1<3>Paragraph formatting<12><5><r>\n"
              "<r>\n<17><r>\n<1><2>2<3><7><1><12><5><2>2<3>Styles<12><5><r>\n<r>\n<17><r>\n<1><2>3<3><7><1><12><5><2>3<3>"
              "Language<12><5><r>\n<r>\n<17><r>\n<1><2>4<3><7><1><12><5><2>4<3>Objects and special characters<12><5>"
              "<r>\n<r>\n");
}

TEST_F(RevealTest, RowEndContextIsUnavailable) {
    TDoc& Doc = Open("\\trowd\\cellx2000\\cellx4000\\pard\\intbl one\\cell two\\cell\\row\\pard after\\par");
    int32_t RowEnd = -1;
    // The loop ends at the first row end, as RowEnd is then no longer negative. If there is none
    // it stays -1 and the assertion below stops the test before the caret is set.
    for (int32_t P = 0; P < Doc.ParCount() && RowEnd < 0; ++P)
        if (Doc.IsRowEnd(P)) RowEnd = P;
    ASSERT_GE(RowEnd, 0);
    // The caret on a row end: nothing there but the end of the row.
    Doc.Selection->Clear();
    Doc.Caret = {RowEnd, 0};
    Doc.SelectionChanged();
    ASSERT_TRUE(Doc.IsTableRowContext());
    // The whole report is compared, so no group header may appear beside the message.
    EXPECT_EQ(BuildRevealText(Doc, RevealReportScope(Doc)),
              u"\017The formatting information is unavailable because the selected fragment in the active document "
              u"contains only \"end of row\" characters.");
}

TEST_F(RevealTest, TwoUnusedCustomStylesOfferDeletion) {
    TDoc& Doc = Open("\\pard\\plain\\s0 text\\par", "{\\s1\\sbasedon0 Custom A;}{\\s2\\sbasedon0 Custom B;}");
    // The bit 4 is 1 shifted by 2 and opens header 2, the styles.
    Options.Internal.RevealCategories = 4 | 64;
    const WideString Text = BuildRevealText(Doc, rsCaret);
    // The indexes are looked up because the links carry them as SubId. A name that does not exist
    // gives a negative index, which the checks after the deletion rely on.
    const int32_t A = Doc.Styles->IndexOfName("Custom A"), B = Doc.Styles->IndexOfName("Custom B");
    ASSERT_GT(A, 0);
    ASSERT_GT(B, 0);
    // Octal escapes take at most three digits, so \02217\022 is the character 18, the text 17 and
    // the character 18 again. Each unused style has two links with the same index: 61 on its name
    // and 65 beside it.
    EXPECT_TRUE(Has(Text, u"\f" + HyperLink2(61, A, u"Custom A") + u"\f " + HyperLink2(65, A, u"\02217\022")));
    EXPECT_TRUE(Has(Text, u"\f" + HyperLink2(61, B, u"Custom B") + u"\f " + HyperLink2(65, B, u"\02217\022")));
    EXPECT_TRUE(Has(Text, u"\r\r" + HyperLink(66, u"Delete all unused styles")));
    // The style in use is never offered; the link deletes both custom styles in one edit.
    EXPECT_TRUE(LinksOf(Text, 61).size() >= 2u);
    for (const auto& L : LinksOf(Text, 61)) EXPECT_NE(L.SubId, 0);
    // The script must exist before the link runs, as it answers the message boxes; it holds more
    // than one answer, so further questions are covered too.
    TMessageBoxScript Script({mrYes, mrYes, mrYes});
    const int32_t Before = Doc.Styles->Count();
    EXPECT_TRUE(RunRevealLink(Doc, 66, 0, "", false));
    EXPECT_LT(Doc.Styles->Count(), Before);
    EXPECT_LT(Doc.Styles->IndexOfName("Custom A"), 0);
    EXPECT_LT(Doc.Styles->IndexOfName("Custom B"), 0);
    // A single undo must bring the style back, which shows that the deletion was recorded as one
    // step.
    Doc.Undo(true);
    EXPECT_GT(Doc.Styles->IndexOfName("Custom A"), 0);
}

TEST_F(RevealTest, ExpandedFragmentListSurvivesTheNextRebuild) {
    TDoc& Doc = Open("\\pard\\plain {\\b one} two {\\b three} four {\\b five}\\par");
    WholeDocument(true);
    Options.Internal.RevealCategories = 1;
    WideString Text = BuildRevealText(Doc, rsDocument);
    // The bold runs and the plain runs each get an expandable list.
    std::vector<THyperBoxHLink> Expand;
    // Data names the list that a link expands. Searching backwards from position 0 finds only a
    // match at the very start, so this is a prefix test that leaves out the lists of the plain
    // runs.
    for (const auto& L : LinksOf(Text, 7000))
        if (L.Data.rfind("font/bold", 0) == 0) Expand.push_back(L);
    ASSERT_EQ(Expand.size(), 1u) << ShowHyperText(Text);
    EXPECT_TRUE(Has(Text, u"\f3\f fragments"));
    // While the list is folded, only the count of three is shown and no range has a link.
    EXPECT_TRUE(LinksOf(Text, 8000).empty());
    EXPECT_EQ(RevealLinkHint(Doc, 7000, 0), "Click to expand fragments");
    ASSERT_TRUE(RunRevealLink(Doc, 7000, 0, Expand[0].Data, false));
    // The first round shows that the click took effect, the second that building the report does
    // not lose the expanded state.
    for (int Round = 0; Round < 2; ++Round) {
        Text = BuildRevealText(Doc, rsDocument);
        const auto Ranges = LinksOf(Text, 8000);
        ASSERT_EQ(Ranges.size(), 3u) << "round " << Round;
        for (int I = 0; I < 3; ++I) EXPECT_TRUE(Has(Text, u"#\f" + WideString(1, char16_t(u'1' + I)) + u"\f"));
        ASSERT_EQ(LinksOf(Text, 7001).size(), 1u);
    }
    // The expanded list offers 7001 in place of 7000, and its Data carries the key needed to fold
    // the same list again.
    ASSERT_TRUE(RunRevealLink(Doc, 7001, 0, LinksOf(Text, 7001)[0].Data, false));
    EXPECT_TRUE(LinksOf(BuildRevealText(Doc, rsDocument), 8000).empty());
}

TEST_F(RevealTest, MissingFontGetsTheRedNote) {
    TDoc& Doc = Open("\\pard\\plain\\f1 typed in a missing face\\par");
    // The hook replaces the check for installed fonts, so the result is the same on every machine,
    // whether or not it has Courier New.
    RevealReportHooks().FontInstalled = [](int32_t) { return false; };
    Select(Doc, 0, 0, 0, 5);
    Options.Internal.RevealCategories = 1;
    const WideString Text = BuildRevealText(Doc, rsSelection);
    EXPECT_TRUE(Has(Text, u"font is unavailable on this system)\016\016"));
    // The octal escape ends after three digits, so the text holds the character 14, the number 255
    // and the character 14, then the note.
    EXPECT_TRUE(Has(Text, u"\016255\016(the \"Courier New\" font is unavailable on this system)"));
    // Only the hook changes here, not the document or the selection, so the note must depend on
    // its answer alone.
    RevealReportHooks().FontInstalled = [](int32_t) { return true; };
    EXPECT_FALSE(Has(BuildRevealText(Doc, rsSelection), u"unavailable"));
}

TEST_F(RevealTest, EveryGroupOfTheWholeDocument) {
    // The text holds at least one of each thing that the report is expected to count: a tab,
    // fields, a hyperlink, a reference to a bookmark that does not exist, a footnote, a page
    // break, a table and text in two languages.
    TDoc& Doc = Open("{\\*\\bkmkstart here}\\pard\\plain\\li720 {\\b bold}\\tab tabbed\\lang1036 bonjour\\lang1033 "
                     "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} "
                     "{\\field{\\*\\fldinst HYPERLINK \"http://example.org\"}{\\fldrslt site}} "
                     "{\\field{\\*\\fldinst PAGEREF nowhere}{\\fldrslt 2}}"
                     "note{\\chftn{\\footnote\\pard\\plain{\\chftn} the note}}\\page\\par"
                     "{\\*\\bkmkend here}\\pard\\plain\\s1 heading\\par"
                     "\\trowd\\cellx2000\\pard\\intbl cell\\cell\\row\\pard end\\par",
                     "{\\s1\\sbasedon0 heading 1;}");
    WholeDocument(true);
    const WideString Text = BuildRevealText(Doc, rsDocument);
    // A colon after a group name means that the group is open, as the folded headers are written
    // without it.
    for (const char16_t* Part :
         {u"Font formatting:", u"Paragraph formatting:", u"Styles:", u"Language:", u"Objects and special characters:",
          u"\rThe document includes:\r", u"tab characters: ", u"page breaks: ", u"tables: ", u"footnote references: ",
          u"hyperlinks: ", u"Fields:", u"PAGE: ", u"Broken bookmark links:", u"\f1\f fragment\001 formatted with",
          u" formatted with the "}) {
        // On failure the missing part and the whole readable report are printed, since the loop
        // alone would not tell which part was meant.
        EXPECT_TRUE(Has(Text, Part)) << QString::fromStdU16String(Part).toStdString() << "\n" << ShowHyperText(Text);
    }
    EXPECT_FALSE(LinksOf(Text, 1000 + 4).empty());           // tab characters
    EXPECT_FALSE(LinksOf(Text, 1000 + rokTables).empty());
    EXPECT_FALSE(LinksOf(Text, 3000 + ftHyperlink).empty());
    EXPECT_FALSE(LinksOf(Text, 12000).empty());               // two languages, each its own link
    EXPECT_FALSE(LinksOf(Text, 6350).empty());                 // the indented paragraph
    // A click on a table link selects it; the links of a former report do nothing.
    const auto Table = LinksOf(Text, 1000 + rokTables);
    ASSERT_EQ(Table.size(), 1u);
    // The SubId is a key to the fragments recorded while the report was built, so the target is
    // looked up before the report is built again.
    const TCompoundFragment* TableFragment = RevealDocState(Doc).Target(Table[0].SubId);
    ASSERT_TRUE(TableFragment);
    EXPECT_TRUE(RunRevealLink(Doc, Table[0].Id, Table[0].SubId, "", false))
        << TableFragment->GetRange(0)->Start.Par << ":" << TableFragment->GetRange(0)->Start.Offset << "-"
        << TableFragment->GetRange(0)->End.Par << ":" << TableFragment->GetRange(0)->End.Offset << " of "
        << Doc.ParCount();
    EXPECT_TRUE(Doc.HasSelection());
    // Collapsed groups keep only their headers.
    Options.Internal.RevealCategories = 0;
    const WideString Folded = BuildRevealText(Doc, rsDocument);
    EXPECT_FALSE(Has(Folded, u"tab characters"));
    EXPECT_TRUE(Has(Folded, u"Objects and special characters"));
    // No fragment was recorded under 100000, so the link finds no target and returns false instead
    // of changing the selection.
    EXPECT_FALSE(RunRevealLink(Doc, 200, 100000, "", false));
}

// ---- Comparing formatting ----------------------------------------------------------

TEST_F(RevealTest, CompareWithoutSelectionGreysOk) {
    TDoc& Doc = Open("\\pard\\plain one two\\par");
    // Nothing is selected at this point, so the comparison starts without a first fragment.
    StartCompareFormatting(Doc);
    Doc.Caret = {0, 1};
    WideString Text = BuildRevealText(Doc, rsCaret);
    // With only a caret, OK is plain text between two control characters and has no link 20000,
    // while link 20001, which cancels, is still offered. Once something is selected, OK becomes a
    // link.
    EXPECT_TRUE(Has(Text, u"\017[    OK    ]\017"));
    EXPECT_TRUE(LinksOf(Text, 20000).empty());
    EXPECT_EQ(LinksOf(Text, 20001).size(), 1u);
    Select(Doc, 0, 0, 0, 3);
    Text = BuildRevealText(Doc, rsSelection);
    EXPECT_EQ(LinksOf(Text, 20000).size(), 1u);
    // The same fragment twice is refused.
    ASSERT_TRUE(RunRevealLink(Doc, 20000, 0, "", false));
    Select(Doc, 0, 0, 0, 3);
    {
        TMessageBoxScript Script({mrOk});
        RunRevealLink(Doc, 20000, 0, "", false);
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].Text, "Please make a selection different from the first recorded selection.");
    }
    // The refusal keeps the first fragment and the state 2, so another selection can still be
    // made.
    EXPECT_EQ(RevealDocState(Doc).CompareState, 2);
    EXPECT_TRUE(Has(BuildRevealText(Doc, rsSelection), u"first selection fragment"));
    RunRevealLink(Doc, 20001, 0, "", false);
    EXPECT_EQ(RevealDocState(Doc).CompareState, 0);
}

// Started on a selection, the comparison takes it: one range as the first
// fragment (the second still to choose), two ranges as both.
TEST_F(RevealTest, CompareStartsFromWhatIsSelected) {
    TDoc& Doc = Open("\\pard\\plain one two three\\par");
    // In "one two three" the word two covers the offsets 4 to 7 and three covers 8 to 13.
    Select(Doc, 0, 4, 0, 7);
    StartCompareFormatting(Doc);
    TRevealDocState& S = RevealDocState(Doc);
    ASSERT_EQ(S.CompareState, 2);
    ASSERT_TRUE(S.Fragment1);
    EXPECT_EQ(S.Fragment1->GetRange(0)->Start.Offset, 4);
    EXPECT_EQ(S.Fragment1->GetRange(0)->End.Offset, 7);
    EXPECT_FALSE(S.Fragment2);
    // Select left the caret at 7; taking the selection as the first fragment moves it to the start
    // of that fragment.
    EXPECT_EQ(Doc.Caret.Offset, 4);
    // The comparison is cancelled first, so the second start below begins from state 0 and not in
    // the middle of a comparison.
    RunRevealLink(Doc, 20001, 0, "", false);
    ASSERT_EQ(S.CompareState, 0);

    Select(Doc, 0, 0, 0, 3);
    TDocRange Second;
    RangeFromOffsets(0, 8, 0, 13, Second);
    // The second range is added to the existing selection at index 1, and the order of the ranges
    // decides which becomes fragment one.
    Doc.Selection->InsertRange(1, Second);
    StartCompareFormatting(Doc);
    // Both fragments are known at once, so the state goes straight to 3 and the result can be
    // shown without pressing OK.
    ASSERT_EQ(S.CompareState, 3);
    ASSERT_TRUE(S.Fragment1 && S.Fragment2);
    EXPECT_EQ(S.Fragment1->GetRange(0)->End.Offset, 3);
    EXPECT_EQ(S.Fragment2->GetRange(0)->Start.Offset, 8);
    EXPECT_TRUE(Has(BuildRevealText(Doc, rsSelection), u" are identically formatted."));
}

// This goes through a full comparison as a user would: start, select, OK, select, OK. Each
// fragment is given as paragraph, start and end and lies within one paragraph. It must be called
// without a selection, because StartCompareFormatting would take that as the first fragment, and
// the two ranges must differ or the second OK is refused.
void Compare(TDoc& Doc, int32_t P1, int32_t O1, int32_t E1, int32_t P2, int32_t O2, int32_t E2) {
    StartCompareFormatting(Doc);
    Doc.Selection->SetSingleRange(P1, O1, P1, E1);
    RunRevealLink(Doc, 20000, 0, "", false);
    Doc.Selection->SetSingleRange(P2, O2, P2, E2);
    RunRevealLink(Doc, 20000, 0, "", false);
}

TEST_F(RevealTest, CompareIgnoresListDetails) {
    TDoc& Doc = Open("\\pard\\plain first\\par\\pard\\plain second\\par");
    // The list, its level and the two indents are written directly into the second paragraph only,
    // so the paragraphs really differ. The comparison must still call them identical.
    SetParFormatField(Doc.Pars[1]->ParFormat, paList, 7);
    SetParFormatField(Doc.Pars[1]->ParFormat, paListLevel, 2);
    SetParFormatField(Doc.Pars[1]->ParFormat, paLeftIndent, 720);
    SetParFormatField(Doc.Pars[1]->ParFormat, paFirstIndent, -360);
    // The words first and second have 5 and 6 letters, so each range covers the text of its
    // paragraph.
    Compare(Doc, 0, 0, 5, 1, 0, 6);
    ASSERT_EQ(RevealDocState(Doc).CompareState, 3);
    const WideString Text = BuildRevealText(Doc, rsSelection);
    EXPECT_TRUE(Has(Text, u" are identically formatted.")) << ShowHyperText(Text);
    EXPECT_EQ(LinksOf(Text, 20001).size(), 1u);
}

TEST_F(RevealTest, CompareBoldDifferenceAndApplyIsOneUndo) {
    TDoc& Doc = Open("\\pard\\plain plain {\\b bold}\\par");
    // In "plain bold" the first range is the word plain at 0 to 5 and the second the word bold at
    // 6 to 10.
    Compare(Doc, 0, 0, 5, 0, 6, 10);
    const WideString Text = BuildRevealText(Doc, rsSelection);
    EXPECT_TRUE(Has(Text, u"\r\fFormatting differences:\f"));
    // One difference gives two links, one for the value of each fragment.
    const auto Font = LinksOf(Text, 5000);
    ASSERT_EQ(Font.size(), 2u) << ShowHyperText(Text);
    EXPECT_EQ(CollectHyperLinks(Text).size() > 0, true);
    // The space may be a no-break space or a plain one; both are accepted.
    EXPECT_TRUE(Has(Text, u"not\u00A0bold") || Has(Text, u"not bold")) << ShowHyperText(Text);
    EXPECT_TRUE(Has(Text, u"\fApply the above formatting to the fragment #2.\f"));
    EXPECT_TRUE(Has(Text, u"\fApply the above formatting to the fragment #1.\f"));
    ASSERT_EQ(LinksOf(Text, 20005).size(), 2u);

    // Fragment #1's formatting goes to fragment #2; one Undo restores #2 whole.
    const std::string Before = test::DumpDoc(Doc);
    const size_t Ops = Doc.UndoList.size();
    // The SubId 1 names the fragment that gives its formatting, so the bold word, fragment two,
    // becomes plain.
    ASSERT_TRUE(RunRevealLink(Doc, 20005, 1, "", false));
    TDocRange Bold;
    RangeFromOffsets(0, 6, 0, 10, Bold);
    EXPECT_EQ(Doc.GetCommonCharFormat(Bold)[csBold], 0);
    // The edit may add more than one entry to the list, so only growth is required; the single
    // undo below must still restore everything.
    ASSERT_GT(Doc.UndoList.size(), Ops);
    EXPECT_EQ(Doc.UndoList.back()->NameIndex, 14) << "named \"paste all formatting\"";
    Doc.Undo(true);
    // The dumps are compared as a whole, so a leftover in any dumped property would show, not just
    // in bold.
    EXPECT_EQ(test::DumpDoc(Doc), Before);
}

// ---- Pane actions ---------------------------------------------------------------------

TEST_F(RevealTest, ExpandAllAndCollapseAllStoreTheGroups) {
    TRevealPanel Pane;
    // The value 5 opens some groups and not others, so both commands have something to change.
    Options.Internal.RevealCategories = 5;
    Pane.MenuCommand(6590);
    EXPECT_EQ(Options.Internal.RevealCategories, 255);
    Pane.MenuCommand(6591);
    EXPECT_EQ(Options.Internal.RevealCategories, 0);
    // A group header toggles its bit.
    TDoc& Doc = Open("\\pard\\plain x\\par");
    // The header links have the group number as Id: group 3 toggles 1 shifted by 3, so 0 becomes
    // 8.
    RunRevealLink(Doc, 3, 0, "", false);
    EXPECT_EQ(Options.Internal.RevealCategories, 8);
    // The scope list sets and clears the whole-document bit.
    Pane.ScopeChange(1);
    EXPECT_TRUE(RevealFlags() & RevealWholeDocumentBit);
    Pane.ScopeChange(0);
    EXPECT_FALSE(RevealFlags() & RevealWholeDocumentBit);
}

TEST_F(RevealTest, CtrlClickLocksWithoutChangingTheSelection) {
    TDoc& Doc = Open("\\pard\\plain {\\b one} two {\\b three}\\par");
    WholeDocument(true);
    const WideString Text = BuildRevealText(Doc, rsDocument);
    const auto Fragments = LinksOf(Text, 200);
    ASSERT_FALSE(Fragments.empty());
    // The selection is set after the report is built and covers the plain word two, so it can be
    // told apart from a fragment that the click might select.
    Select(Doc, 0, 4, 0, 7);
    const std::string Selected = std::to_string(Doc.Selection->GetRange(0)->Start.Offset);
    // The last argument says that Ctrl was held. The fragment is then locked instead of selected.
    ASSERT_TRUE(RunRevealLink(Doc, 200, Fragments[0].SubId, "", true));
    // The index is rebuilt before LockedRanges is read.
    Doc.RebuildFieldIndex();
    EXPECT_FALSE(Doc.LockedRanges.empty());
    ASSERT_EQ(Doc.Selection->RangeCount(), 1);
    // Both ends are still those set above, so the lock did not touch the selection.
    EXPECT_EQ(Doc.Selection->GetRange(0)->Start.Offset, 4);
    EXPECT_EQ(Doc.Selection->GetRange(0)->End.Offset, 7);
}

TEST_F(RevealTest, ClickOnTheSelectedTextOnlyScrolls) {
    TDoc& Doc = Open("\\pard\\plain {\\b one} two\\par");
    Select(Doc, 0, 0, 0, 3);
    const WideString Text = BuildRevealText(Doc, rsSelection);
    // The selection is bold: one fragment, the selection itself.
    WholeDocument(true);
    // The targets belong to the last report built, so the links are taken from this one and not
    // from the selection report above.
    const WideString Whole = BuildRevealText(Doc, rsDocument);
    int32_t Bold = -1;
    // Among the fragment links the one is sought whose target is a single range from 0 to 3,
    // exactly the selected bold word. If none matches, Bold stays -1 and the assertion prints the
    // report.
    for (const auto& L : LinksOf(Whole, 200)) {
        const TCompoundFragment* F = RevealDocState(Doc).Target(L.SubId);
        if (F && F->RangeCount() == 1 && F->GetRange(0)->Start.Offset == 0 && F->GetRange(0)->End.Offset == 3)
            Bold = L.SubId;
    }
    ASSERT_GE(Bold, 0) << ShowHyperText(Whole);
    Doc.Caret = {0, 2};   // not where a new selection would put it
    // The target equals the selection, so the link counts as done and returns true, but it neither
    // selects again nor moves the caret.
    ASSERT_TRUE(RunRevealLink(Doc, 200, Bold, "", false));
    EXPECT_EQ(Doc.Caret.Offset, 2) << "the caret stays";
    EXPECT_EQ(Doc.Selection->GetRange(0)->End.Offset, 3);
    (void)Text;
}

TEST_F(RevealTest, RemovingDirectBoldKeepsTheLanguage) {
    TDoc& Doc = Open("\\pard\\plain\\s0 plain {\\b\\lang1036 gras} plain\\par");
    Direct(true);
    WholeDocument(true);
    const WideString Text = BuildRevealText(Doc, rsDocument);
    const auto Remove = LinksOf(Text, 6000);
    // The word has both bold and a language of its own, yet just one link of this kind may appear.
    ASSERT_EQ(Remove.size(), 1u) << ShowHyperText(Text);
    EXPECT_EQ(RevealLinkHint(Doc, 6000, Remove[0].SubId), "Click to remove direct formatting");
    ASSERT_TRUE(RunRevealLink(Doc, 6000, Remove[0].SubId, "", false));
    TDocRange Word;
    // The word gras starts after "plain " and covers the offsets 6 to 10.
    RangeFromOffsets(0, 6, 0, 10, Word);
    const TCharFormat After = Doc.GetCommonCharFormat(Word);
    EXPECT_EQ(After[csBold], 0);
    // The language was set directly on the same run, so clearing all direct formatting of the word
    // would lose it; 1036 must survive.
    EXPECT_EQ(After[csLanguage], 1036);
    // Nothing direct is left to report.
    EXPECT_TRUE(Has(BuildRevealText(Doc, rsDocument), u"No direct font formatting. "));
}

TEST_F(RevealTest, LinkActionRunsWithFormatWithoutSelectionOff) {
    TDoc& Doc = Open("\\pard\\plain word\\par");
    Options.Edit.Flags |= 0x80;
    // All bits are set at first, so the check of bit 0x80 fails if the dialog hook is never
    // called.
    uint32_t Seen = 0xFFFFFFFF;
    // The hook notes the flags as they are while the action runs. Returning false acts as a
    // cancelled dialog, so no formatting is applied.
    RevealPaneHooks().FontDialog = [&](TCharFormat&) {
        Seen = Options.Edit.Flags;
        return false;
    };
    Select(Doc, 0, 0, 0, 4);
    BuildRevealText(Doc, rsSelection);
    RunRevealLink(Doc, 4900, 0, "", false);
    EXPECT_EQ(Seen & 0x80, 0u);
    // The bit was off only during the action and must be back afterwards, or clicking a link would
    // change the user's option for good.
    EXPECT_TRUE(Options.Edit.Flags & 0x80);
}

// With the whole-document scope a refresh without a change takes the last report
// as it is; an edit, its undo, the options and the expanded lists build it again.
TEST_F(RevealTest, WholeDocumentReportIsBuiltOnlyAfterAChange) {
    TDoc& Doc = Open("\\pard\\plain\\s0 one {\\b two} three\\par\\pard\\plain\\s0 four\\par");
    WholeDocument(true);
    TRevealDocState& S = RevealDocState(Doc);
    const WideString First = RevealTextForRefresh(Doc, rsDocument);
    // Analyses counts the reports really built. The checks below compare it with this first value,
    // so each expected rebuild adds exactly one.
    const uint32_t Built = S.Analyses;
    const TCharFormat Chars = RevealPaneState().CommonChars;
    // Moving the caret and refreshing again: nothing analysed, the pane's formats
    // are those of this document's report.
    Select(Doc, 1, 0, 1, 2);
    // A wrong value is planted in the shared pane state. The refresh must put back the formats
    // kept with the report, although it analyses nothing.
    RevealPaneState().CommonChars[csBold] = 77;
    EXPECT_EQ(RevealTextForRefresh(Doc, rsDocument), First);
    EXPECT_EQ(RevealTextForRefresh(Doc, rsDocument), First);
    EXPECT_EQ(S.Analyses, Built);
    EXPECT_TRUE(CharFormatsEqual(RevealPaneState().CommonChars, Chars));
    // An edit.
    TCharFormat Italic;
    // All fields are cleared first, so the edit changes italic and nothing else in the selected
    // text.
    CharFormatClear(Italic);
    Italic[csItalic] = 1;
    uint8_t Flags = 0;
    Doc.PerformEdit(2, {nullptr, nullptr, &Italic, &Flags});
    const WideString Edited = RevealTextForRefresh(Doc, rsDocument);
    EXPECT_EQ(S.Analyses, Built + 1);
    EXPECT_NE(Edited, First);
    EXPECT_EQ(RevealTextForRefresh(Doc, rsDocument), Edited);
    EXPECT_EQ(S.Analyses, Built + 1);
    // Its undo.
    Doc.Undo(true);
    // The undo brings back the first text, but it counts as a change of its own: the report is
    // built again, not found among older ones.
    EXPECT_EQ(RevealTextForRefresh(Doc, rsDocument), First);
    EXPECT_EQ(S.Analyses, Built + 2);
    // A group folded, the direct-only view and an expanded list each change the report.
    Options.Internal.RevealCategories = 1;
    RevealTextForRefresh(Doc, rsDocument);
    EXPECT_EQ(S.Analyses, Built + 3);
    Direct(true);
    RevealTextForRefresh(Doc, rsDocument);
    EXPECT_EQ(S.Analyses, Built + 4);
    // The document has no shapes, so the list itself adds nothing; the change of the expanded
    // state alone must cause a new build.
    S.ToggleExpanded(u"shapes", true);
    RevealTextForRefresh(Doc, rsDocument);
    EXPECT_EQ(S.Analyses, Built + 5);
    // The selection and the caret follow every refresh.
    RevealTextForRefresh(Doc, rsSelection);
    RevealTextForRefresh(Doc, rsSelection);
    EXPECT_EQ(S.Analyses, Built + 7);
}

} // namespace QV_FILE_NS
} // namespace qv
