// The Find/Replace pane: the background search of one document in slices with
// its hit records and cap, the context text of a hit, and the pane's results
// list, caption, buttons and clicks, with an injected clock and document lists.
#include "panels/FindPanel.h"

#include "document/Doc.h"
#include "document/SearchScope.h"
#include "foundation/HyperBoxControlsW.h"
#include "foundation/HyperText.h"
#include "foundation/Options.h"
#include "layout/HoverPreview.h"
#include "proofing/FindOperations.h"
#include "proofing/FindPaneSearch.h"
#include "proofing/FindPattern.h"
#include "tests/document/EditTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

std::unique_ptr<TDoc> TextDoc(const std::vector<std::string>& Pars, const std::string& Name = "doc.rtf") {
    auto Doc = test::MakeEditableDoc();
    for (size_t I = 0; I < Pars.size(); ++I) test::SetParContent(*Doc, int32_t(I), test::TextPar(Pars[I]));
    Doc->DocFileName = "/tmp/" + Name;
    return Doc;
}

void SearchAll(TDoc& Doc, const WideString& Text) {
    ResetFindPaneHits(Doc);
    for (int Guard = 0; Guard < 100000 && !FindPaneSearchComplete(Doc); ++Guard) ASSERT_TRUE(SearchDocSlice(Doc, Text));
}

TEST(FindPaneContext, ShortenAtWordBoundaries) {
    struct TCase {
        const char16_t* Text;
        bool FromEnd;
        const char16_t* Expected;
    };
    const TCase Cases[] = {
        {u"short enough", true, u"short enough"},
        {u"alpha beta gamma delta epsilon zeta eta", true, u"alpha beta gamma delta epsilon ... "},
        {u"alpha beta gamma delta epsilon zeta eta", false, u" ... gamma delta epsilon zeta eta"},
        // One long word: shortening stops rather than keep fewer than 9 characters.
        {u"supercalifragilisticexpialidocious-word", true, u"supercalifragilisticexpialidocious ... "},
    };
    for (const TCase& C : Cases) {
        const WideString Out = ShortenHitContext(C.Text, C.FromEnd);
        EXPECT_EQ(QString::fromStdU16String(Out).toStdString(), QString::fromStdU16String(C.Expected).toStdString());
    }
}

TEST(FindPaneContext, HitAtOffsetZeroShowsThePreviousParagraphsEnd) {
    auto Doc = TextDoc({"the previous paragraph ends here", "target then more words follow"});
    TDocRange Hit;
    RangeFromOffsets(1, 0, 1, 6, Hit);
    EXPECT_EQ(BuildHitText(*Doc, Hit),
              u"\017the previous paragraph ends here\017\ftarget\f\017 then more words follow\017");
    RangeFromOffsets(0, 4, 0, 12, Hit);
    EXPECT_EQ(BuildHitText(*Doc, Hit), u"\017the \017\fprevious\f\017 paragraph ends here\017");
}

TEST(FindPaneSearch, SlicesRecordHitsAndEditsVoidThem) {
    auto Doc = TextDoc({"one cat", "no match", "cat and cat"});
    SearchAll(*Doc, u"cat");
    const auto& Hits = FindPaneHitRanges(*Doc);
    ASSERT_EQ(Hits.size(), 3u);
    EXPECT_EQ(Hits[0].Start.Par, 0);
    EXPECT_EQ(Hits[2].Start.Offset, 8);
    const TFindPaneHits& Rec = FindPaneHits(*Doc);
    EXPECT_EQ(Rec.HitTexts.size(), 3u);
    EXPECT_EQ(Rec.WholeMatches.size(), 3u);
    EXPECT_EQ(Rec.NextPar, -1);
    // The shared search state comes back as it was.
    EXPECT_FALSE(FindState().SilentSearch);
    EXPECT_EQ(SearchStateOf(*Doc).Scope, 0);
    Doc->ClearFindHighlight();
    EXPECT_FALSE(FindPaneHitsValid(*Doc));
}

TEST(FindPaneSearch, CapStopsTheSearchAt32768Hits) {
    std::vector<std::string> Pars(400, std::string(100, 'a'));
    auto Doc = TextDoc(Pars);
    SearchAll(*Doc, u"a");
    EXPECT_EQ(int32_t(FindPaneHitRanges(*Doc).size()), FindPaneHitCap);
    EXPECT_TRUE(FindPaneSearchComplete(*Doc));
    bool Listable = false;
    const WideString Text = BuildFindResultsText({Doc.get()}, false, false, [](TDoc*) { return 0; }, Listable);
    EXPECT_EQ(Text, u"Too many matches.\r\r");
    EXPECT_FALSE(Listable);
}

// ---- The pane -------------------------------------------------------------------------

class FindPaneTest : public ::testing::Test {
protected:
    uint32_t Now = 100000;
    std::vector<std::unique_ptr<TDoc>> Docs;
    std::vector<TDoc*> Open;
    TDoc* Active = nullptr;
    bool Window = false;
    uint32_t SavedView = 0;
    void SetUp() override {
        FindPaneClock() = [this] { return Now; };
        FindPaneHooks().OpenDocs = [this] { return Open; };
        FindPaneHooks().SelectedDocs = [] { return std::vector<TDoc*>{}; };
        FindPaneHooks().ActiveDoc = [this] { return Active; };
        FindPaneHooks().Activate = [this](TDoc& D) { Active = &D; };
        FindPaneHooks().WindowVisible = [this] { return Window; };
        FindReplaceOps().FindText.clear();
        FindReplaceOps().OptionsShown = false;
        SavedView = Options.View.Flags;
        Options.View.Flags &= ~0x200u;   // no hover previews
    }
    void TearDown() override {
        FindPaneClock() = nullptr;
        FindPaneHooks() = {};
        FindReplaceOps().FindText.clear();
        Options.View.Flags = SavedView;
        for (auto& D : Docs) ForgetFindPaneHits(*D);
    }
    TDoc& Add(const std::vector<std::string>& Pars, const std::string& Name) {
        Docs.push_back(TextDoc(Pars, Name));
        Open.push_back(Docs.back().get());
        if (!Active) Active = Docs.back().get();
        return *Docs.back();
    }
    // Types into the find box and lets the idle step take it.
    void Type(TFindPanel& Pane, const QString& Text) {
        Pane.FindCmb->setEditText(Text);
        Pane.ProcessPendingChange();
        Now += 1500;   // past the pause after a change
    }
    void SearchEverything(TFindPanel& Pane) {
        std::string Message;
        ASSERT_TRUE(Pane.CheckPattern(Message)) << Message;
        for (TDoc* D : Pane.GetSearchDocs())
            while (!FindPaneSearchComplete(*D)) ASSERT_TRUE(SearchDocSlice(*D, FindReplaceOps().FindText));
    }
};

TEST_F(FindPaneTest, TooManyMatchesDisablesSelectAll) {
    std::vector<std::string> Pars(400, std::string(100, 'a'));
    TDoc& Doc = Add(Pars, "big.rtf");
    TFindPanel Pane;
    Pane.resize(300, 600);
    Type(Pane, "a");
    SearchEverything(Pane);
    RefreshFindPane();
    EXPECT_EQ(Pane.ResultsBox->Text, u"Too many matches.\r\r");
    EXPECT_FALSE(Pane.SelectAllBtn->isEnabled());
    EXPECT_EQ(Pane.ResultsLbl->text(), QStringLiteral("Results (32,768):"));
    // "Select All" from the pane clears that document's selection instead.
    Doc.Selection->SetSingleRange(0, 0, 0, 3);
    Pane.SelectAllBtn->setEnabled(true);
    Pane.SelectAll();
    EXPECT_FALSE(Doc.HasSelection());
}

TEST_F(FindPaneTest, ChangingTheFindTextRestartsEveryDocument) {
    std::vector<std::string> Pars(50, "cat dog cat");
    TDoc& A = Add(Pars, "a.rtf");
    TDoc& B = Add(Pars, "b.rtf");
    TFindPanel Pane;
    Pane.DocSet = 2;
    Type(Pane, "cat");
    std::string Message;
    ASSERT_TRUE(Pane.CheckPattern(Message));
    ResetFindPaneHits(A);
    ResetFindPaneHits(B);
    ASSERT_TRUE(SearchDocSlice(A, u"cat", 0));
    ASSERT_TRUE(SearchDocSlice(B, u"cat", 0));
    ASSERT_GT(FindPaneHits(A).NextPar, 0) << "a zero-length slice stops after a paragraph";
    ASSERT_FALSE(FindPaneSearchComplete(A));
    Type(Pane, "dog");
    EXPECT_FALSE(FindPaneHitsValid(A));
    EXPECT_FALSE(FindPaneHitsValid(B));
    ResetFindPaneHits(A);
    EXPECT_EQ(FindPaneHits(A).NextPar, 0);
    SearchEverything(Pane);
    ASSERT_EQ(FindPaneHitRanges(A).size(), 50u);
    EXPECT_EQ(FindPaneHitRanges(A)[0].Start.Par, 0);
    EXPECT_EQ(FindPaneHitRanges(A)[0].Start.Offset, 4);
}

TEST_F(FindPaneTest, ClickWhileCollectingDoesNothing) {
    std::vector<std::string> Pars(20, "cat here");
    TDoc& Doc = Add(Pars, "a.rtf");
    TFindPanel Pane;
    Type(Pane, "cat");
    std::string Message;
    ASSERT_TRUE(Pane.CheckPattern(Message));
    ResetFindPaneHits(Doc);
    ASSERT_TRUE(SearchDocSlice(Doc, u"cat", 0));
    RefreshFindPane();
    EXPECT_FALSE(Pane.ResultsFinal);
    EXPECT_TRUE(Pane.ResultsLbl->text().startsWith(QStringLiteral("Results (")));
    Pane.LinkClick(1000, 0);
    EXPECT_FALSE(Doc.HasSelection());
    // Complete: a click selects the hit.
    SearchEverything(Pane);
    RefreshFindPane();
    ASSERT_TRUE(Pane.ResultsFinal);
    Pane.LinkClick(1000, 3);
    ASSERT_TRUE(Doc.HasSelection());
    EXPECT_EQ(Doc.Selection->GetRange(0)->Start.Par, 3);
    EXPECT_EQ(Doc.Selection->GetRange(0)->End.Offset, 3);
    EXPECT_EQ(SearchStateOf(Doc).FoundItem, 1);
    // A hit link of a former list does nothing.
    Pane.LinkClick(1000, 500);
    Pane.LinkClick(1005, 0);
}

TEST_F(FindPaneTest, WindowShownMakesThePaneUnavailable) {
    Add({"cat"}, "a.rtf");
    TFindPanel Pane;
    Type(Pane, "cat");
    Window = true;
    RefreshFindPane();
    EXPECT_EQ(Pane.ResultsBox->Text, u"This tool is unavailable because the \"Find/Replace\" dialog is diplaying.");
    EXPECT_FALSE(Pane.FindCmb->isEnabled());
    EXPECT_FALSE(Pane.PatternValid);
    Window = false;
    RefreshFindPane();
    EXPECT_TRUE(Pane.FindCmb->isEnabled());
    EXPECT_TRUE(Pane.PatternValid);
    // An empty box asks for text.
    Type(Pane, "");
    RefreshFindPane();
    EXPECT_EQ(Pane.ResultsBox->Text, u"Please specify text to find.");
}

TEST_F(FindPaneTest, ThreeDocumentsOneWithoutMatches) {
    Add({"a cat", "another cat"}, "first.rtf");
    Add({"nothing here"}, "second.rtf");
    Add({"cat"}, "third.rtf");
    TFindPanel Pane;
    Pane.DocSet = 2;
    Type(Pane, "cat");
    SearchEverything(Pane);
    RefreshFindPane();
    const WideString& Text = Pane.ResultsBox->Text;
    std::vector<int32_t> Headers;
    for (const THyperBoxHLink& L : CollectHyperLinks(Text))
        if (L.Id == 50 && !L.Inactive) Headers.push_back(L.SubId);
    EXPECT_EQ(Headers, (std::vector<int32_t>{0, 2}));
    EXPECT_NE(Text.find(u"\ffirst.rtf\f"), WideString::npos);
    EXPECT_EQ(Text.find(u"second.rtf"), WideString::npos);
    EXPECT_NE(Text.find(u"(2)"), WideString::npos);
    EXPECT_NE(Text.find(u"(1)"), WideString::npos);
    EXPECT_EQ(Pane.ResultsLbl->text(), QStringLiteral("Results (3):"));
    EXPECT_TRUE(Pane.SelectAllBtn->isEnabled());
    // A header collapses its document's block.
    Pane.LinkClick(50, 0);
    RefreshFindPane();
    EXPECT_TRUE(FindPaneHits(*Open[0]).Collapsed);
    EXPECT_EQ(Pane.ResultsBox->Text.find(u"another"), WideString::npos);
    // No match anywhere.
    Type(Pane, "zebra");
    SearchEverything(Pane);
    RefreshFindPane();
    EXPECT_EQ(Pane.ResultsBox->Text, u"No matches.");
    EXPECT_EQ(Pane.ResultsLbl->text(), QStringLiteral("Results:"));
    EXPECT_FALSE(Pane.SelectAllBtn->isEnabled());
}

TEST_F(FindPaneTest, CaptionAnimatesAndListRebuildsAtMostOnceASecond) {
    std::vector<std::string> Pars(30, "cat");
    TDoc& Doc = Add(Pars, "a.rtf");
    TFindPanel Pane;
    Type(Pane, "cat");
    std::string Message;
    ASSERT_TRUE(Pane.CheckPattern(Message));
    ResetFindPaneHits(Doc);
    ASSERT_TRUE(SearchDocSlice(Doc, u"cat", 0));
    std::vector<QString> Captions;
    for (int Step = 0; Step < 4; ++Step) {
        Now = 300000 + uint32_t(Step) * 300;
        RefreshFindPane();
        Captions.push_back(Pane.ResultsLbl->text());
    }
    const QString Count = QString::number(FindPaneHitRanges(Doc).size());
    EXPECT_EQ(Captions[0], "Results (" + Count + "...  ):");
    EXPECT_EQ(Captions[1], "Results (" + Count + " ... ):");
    EXPECT_EQ(Captions[2], "Results (" + Count + "  ...):");
    EXPECT_EQ(Captions[3], "Results (" + Count + " ... ):");
    // Complete, but a change in the pane 500 ms ago holds the rebuild back.
    SearchEverything(Pane);
    Pane.NoteChange(Pane.ReplaceCmb);
    Pane.ProcessPendingChange();
    const WideString Before = Pane.ResultsBox->Text;
    Now += 500;
    RefreshFindPane();
    EXPECT_EQ(Pane.ResultsBox->Text, Before);
    Now += 600;
    RefreshFindPane();
    EXPECT_NE(Pane.ResultsBox->Text, Before);
    EXPECT_EQ(Pane.LastChangeTick, 0u);
}

} // namespace QV_FILE_NS
} // namespace qv
