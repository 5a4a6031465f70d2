// The Find/Replace pane: the background search of one document in slices with
// its hit records and cap, the context text of a hit, and the pane's results
// list, caption, buttons and clicks, with an injected clock and document lists;
// the highlighting of hits in the documents and the format buttons.
#include "panels/FindPanel.h"

#include "commands/Command.h"
#include "commands/CommandIds.h"
#include "commands/FontCommands.h"
#include "commands/FormatCommandServices.h"
#include "commands/ParagraphCommands.h"
#include "document/Doc.h"
#include "document/SearchScope.h"
#include "document/Services.h"
#include "files/DocOpen.h"
#include "foundation/HyperBoxControlsW.h"
#include "foundation/HyperText.h"
#include "foundation/Options.h"
#include "layout/DocView.h"
#include "layout/HoverPreview.h"
#include "layout/ViewGeometry.h"
#include "panels/FontFormatLogic.h"
#include "platform/Locale.h"
#include "proofing/FindForm.h"
#include "proofing/FindOperations.h"
#include "proofing/FindPaneSearch.h"
#include "proofing/FindPattern.h"
#include "tests/document/EditTestSupport.h"

#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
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

TEST(FindPaneContext, ANeighbouringParagraphIsSetOffByALineBreak) {
    auto Doc = TextDoc({"the previous paragraph ends here", "target then more words follow",
                        "a longer paragraph before the hit with many words", "hit", "next paragraph"});
    struct TCase {
        int32_t Par, From, To;
        const char16_t* Expected;
    };
    const TCase Cases[] = {
        // At a paragraph's start: the previous paragraph's end leads, then a line break.
        {1, 0, 6, u"\017 ... previous paragraph ends here\r\017\ftarget\f\017 then more words follow\017"},
        // Inside a paragraph: only its own text leads.
        {0, 4, 12, u"\017the \017\fprevious\f\017 paragraph ends here\017"},
        // A long previous paragraph is cut at its start; the break stays. A hit up to
        // its paragraph's mark is followed by a break and the next paragraph.
        {3, 0, 3, u"\017 ... before the hit with many words\r\017\fhit\f\017\rnext paragraph\017"},
        // The last paragraph of the story has nothing after it.
        {4, 5, 14, u"\017next \017\fparagraph\f"},
    };
    for (const TCase& C : Cases) {
        TDocRange Hit;
        RangeFromOffsets(C.Par, C.From, C.Par, C.To, Hit);
        EXPECT_EQ(QString::fromStdU16String(BuildHitText(*Doc, Hit)).toStdString(),
                  QString::fromStdU16String(C.Expected).toStdString())
            << "paragraph " << C.Par << " from " << C.From;
    }
}

TEST(FindPaneContext, AHitInALongParagraphShowsTheWordsNextToIt) {
    std::string Filler;
    for (int I = 0; I < 300; ++I) Filler += "filler ";
    auto Doc = TextDoc({Filler + "one two three four five six seven target after words here"});
    const int32_t Target = int32_t(Filler.size()) + 34;
    struct TCase {
        int32_t From, To;
        const char16_t* Expected;
    };
    const TCase Cases[] = {
        // Late in the paragraph: the words just before the hit lead.
        {Target, Target + 6, u"\017 ... two three four five six seven \017\ftarget\f\017 after words here\017"},
        // A hit of 2,100 characters shows its first words.
        {0, int32_t(Filler.size()), u"\ffiller filler filler filler ... \f\017one two three four five six ... \017"},
    };
    for (const TCase& C : Cases) {
        TDocRange Hit;
        RangeFromOffsets(0, C.From, 0, C.To, Hit);
        EXPECT_EQ(QString::fromStdU16String(BuildHitText(*Doc, Hit)).toStdString(),
                  QString::fromStdU16String(C.Expected).toStdString());
    }
}

TEST(FindPaneSearch, ASliceOverItsTimeEndsAtTheParagraphOfItsNextHit) {
    auto Doc = TextDoc(std::vector<std::string>(5, "cat and cat"));
    // Every reading of the clock is 60 ms later: a 100 ms slice sees its time run
    // out at the second hit after its first paragraph.
    uint32_t Tick = 5000;
    FindPaneClock() = [&Tick] { return Tick += 60; };
    struct TClockBack {
        ~TClockBack() { FindPaneClock() = nullptr; }
    } ClockBack;
    ResetFindPaneHits(*Doc);
    ASSERT_TRUE(SearchDocSlice(*Doc, u"cat", 100));
    EXPECT_EQ(FindPaneHits(*Doc).NextPar, 1);
    ASSERT_EQ(FindPaneHitRanges(*Doc).size(), 2u) << "the hit already taken from paragraph 1 is dropped";
    EXPECT_EQ(FindPaneHits(*Doc).HitTexts.size(), 2u);
    int Slices = 1;
    while (!FindPaneSearchComplete(*Doc) && Slices < 20) {
        ASSERT_TRUE(SearchDocSlice(*Doc, u"cat", 100));
        ++Slices;
    }
    EXPECT_EQ(Slices, 5);
    const auto& Hits = FindPaneHitRanges(*Doc);
    ASSERT_EQ(Hits.size(), 10u);
    for (size_t I = 0; I < Hits.size(); ++I) {
        EXPECT_EQ(Hits[I].Start.Par, int32_t(I / 2));
        EXPECT_EQ(Hits[I].Start.Offset, I % 2 == 0 ? 0 : 8);
    }
    EXPECT_EQ(FindPaneHits(*Doc).WholeMatches.size(), 10u);
    EXPECT_EQ(FindPaneHits(*Doc).HitTexts.size(), 10u);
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

TEST(FindPaneSearch, CollapsingOrExpandingHeadingsVoidsTheHits) {
    auto Doc = TextDoc({"cat heading", "body cat", "cat next heading"});
    for (int32_t P : {0, 2}) SetParFormatField(Doc->Pars[size_t(P)]->ParFormat, paOutlineLevel, 0);
    auto Collapse = [&](bool On) {
        // As the Headings pane and the heading's box do it.
        SetParFormatField(Doc->Pars[0]->ParFormat, paCollapsed, On ? 1 : 0);
        Doc->SetSwitch(dsCollapsedListStale, true);
    };
    // What the pane's idle step does: slices until the document is searched.
    auto Search = [&] {
        for (int Guard = 0; Guard < 1000 && !FindPaneSearchComplete(*Doc); ++Guard)
            ASSERT_TRUE(SearchDocSlice(*Doc, u"cat"));
    };
    SearchAll(*Doc, u"cat");
    ASSERT_EQ(FindPaneHitRanges(*Doc).size(), 3u);
    Collapse(true);
    EXPECT_FALSE(FindPaneHitsValid(*Doc)) << "the body's hit is hidden now";
    Search();
    ASSERT_EQ(FindPaneHitRanges(*Doc).size(), 2u);
    EXPECT_EQ(FindPaneHitRanges(*Doc)[1].Start.Par, 2);
    EXPECT_EQ(FindPaneHits(*Doc).HitTexts.size(), 2u);
    // A stale list that rebuilds to the same ranges keeps the hits.
    Doc->SetSwitch(dsCollapsedListStale, true);
    EXPECT_TRUE(FindPaneHitsValid(*Doc));
    Collapse(false);
    EXPECT_FALSE(FindPaneHitsValid(*Doc));
    Search();
    EXPECT_EQ(FindPaneHitRanges(*Doc).size(), 3u);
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

TEST_F(FindPaneTest, TheComparisonTableOfANewLanguageTakesAnIdleStepOfItsOwn) {
    // Making the table costs about a whole slice: inside the first slice it
    // doubled that step.
    const uint16_t SavedLang = GetUserDefaultLangID();
    struct TLangBack {
        uint16_t Lang;
        ~TLangBack() { SetUserDefaultLangID(Lang); }
    } LangBack{SavedLang};
    SetUserDefaultLangID(0x0425);   // a language no other test searches in
    TDoc& Doc = Add({"cat one", "two cat", "cat"}, "a.rtf");
    TFindPanel Pane;
    FindPaneHooks().PaneShown = [] { return true; };
    Type(Pane, "cat");
    std::string Message;
    ASSERT_TRUE(Pane.CheckPattern(Message)) << Message;
    RunFindPaneIdleStep();
    EXPECT_TRUE(FindPaneHitRanges(Doc).empty());
    EXPECT_FALSE(FindPaneSearchComplete(Doc));
    EXPECT_FALSE(PrepareFindComparison()) << "made once";
    RunFindPaneIdleStep();
    EXPECT_TRUE(FindPaneSearchComplete(Doc));
    EXPECT_EQ(FindPaneHitRanges(Doc).size(), 3u);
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

// Opening the search selects the find text the pane shows, also when the pane
// took that text over before it was asked to select it, so typing replaces it.
TEST_F(FindPaneTest, OpeningTheSearchSelectsTheFindText) {
    Add({"cat"}, "a.rtf");
    TFindPanel Pane;
    FindReplaceOps().FindText = u"The";
    RefreshFindPane();
    ASSERT_EQ(Pane.FindCmb->currentText(), QStringLiteral("The"));
    EXPECT_FALSE(Pane.FindCmb->lineEdit()->hasSelectedText());
    Pane.SelectText = true;
    RefreshFindPane();
    EXPECT_EQ(Pane.FindCmb->lineEdit()->selectedText(), QStringLiteral("The"));
    EXPECT_FALSE(Pane.SelectText);
}

// The pane's "Add special symbol" buttons, clicked as a user clicks them: the
// menu opens at the button's top right corner, whether or not the Find and
// Replace window was ever made, and the chosen code goes into the pane's own box.
TEST_F(FindPaneTest, TheSpecialSymbolButtonsInsertIntoThePanesBoxes) {
    Add({"call 555-1234"}, "a.rtf");
    FindReplaceOps().OptionsShown = true;
    TFindPanel Pane;
    Pane.resize(300, 600);
    Pane.show();
    Pane.Arrange(300, 600);
    QApplication::processEvents();
    struct TCase { QToolButton* Button; QComboBox* Box; const char* Item; QString Code; };
    for (const TCase& C : {TCase{Pane.FindSymBtn, Pane.FindCmb, "Any Di&git", QStringLiteral("555-^#")},
                           TCase{Pane.ReplaceSymBtn, Pane.ReplaceCmb, "Find What Text", QStringLiteral("555-^&")}}) {
        SCOPED_TRACE(C.Item);
        C.Box->setEditText(QStringLiteral("555-"));
        QPoint MenuAt;
        bool Chosen = false;
        QTimer::singleShot(200, [&] {
            auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!Menu) return;
            MenuAt = Menu->pos();
            for (QAction* A : Menu->actions())
                if (A->text() == QString::fromUtf8(C.Item)) {
                    Chosen = true;
                    Menu->setActiveAction(A);
                    QTest::keyClick(Menu, Qt::Key_Return);
                    return;
                }
            Menu->close();
        });
        QTest::mouseClick(C.Button, Qt::LeftButton);
        EXPECT_TRUE(Chosen);
        EXPECT_EQ(C.Box->currentText(), C.Code);
        EXPECT_EQ(MenuAt, C.Button->mapToGlobal(QPoint(C.Button->width(), 0)));
    }
    EXPECT_EQ(FindReplaceForm(), nullptr);
}

// The painter's question: the hits of a searched document are highlighted while
// the pane is shown with a valid pattern and the window hidden; not those of a
// document outside the search, and not once the hits are void. The repaint that
// shows them comes due and is not put off by the checks that keep asking for it.
TEST_F(FindPaneTest, HitsAreHighlightedInSearchedDocumentsOnly) {
    TDoc& Searched = Add({"a cat here", "no match"}, "a.rtf");
    TDoc& Other = Add({"cat too"}, "b.rtf");
    bool Shown = true;
    FindPaneHooks().PaneShown = [&Shown] { return Shown; };
    SetFindPanelHighlightQuery(FindPaneHighlights);
    TFindPanel Pane;
    Type(Pane, "cat");
    SearchEverything(Pane);
    ResetFindPaneHits(Other);
    ASSERT_TRUE(SearchDocSlice(Other, u"cat"));
    ASSERT_EQ(FindPaneHitRanges(Searched).size(), 1u);
    EXPECT_TRUE(Searched.FindHitsVisible());
    EXPECT_FALSE(Other.FindHitsVisible()) << "only the current document is searched";
    Window = true;
    EXPECT_FALSE(Searched.FindHitsVisible());
    Window = false;
    Shown = false;
    EXPECT_FALSE(Searched.FindHitsVisible());
    Shown = true;
    // The repaint asked for when the hits appear: asked again, it stays due.
    GeometryCache(Searched).RepaintPending = false;
    ASSERT_TRUE(CheckFindHitsShown(Searched));
    const uint32_t Due = GeometryCache(Searched).RepaintDeadline;
    Searched.ScheduleRepaint(100);
    Searched.ScheduleRepaint(500);
    EXPECT_EQ(GeometryCache(Searched).RepaintDeadline, Due);
    EXPECT_FALSE(RunDueRepaint(Searched, Due - 1));
    EXPECT_TRUE(RunDueRepaint(Searched, Due));
    EXPECT_FALSE(GeometryCache(Searched).RepaintPending);
    // An edit voids the hits: nothing is highlighted any more.
    Searched.ClearFindHighlight();
    EXPECT_FALSE(Searched.FindHitsVisible());
    SetFindPanelHighlightQuery(nullptr);
}

// ---- The format buttons ------------------------------------------------------------

// The font, paragraph and language commands edit the find or the replace format
// through their dialogs, keep the other side and the other slots, and say what
// is set in their hints.
class FindFormatCommandsTest : public ::testing::Test {
protected:
    std::unique_ptr<TDoc> Doc;
    int Told = 0;
    uint32_t FontOptions = 0;
    bool Accept = true;
    void SetUp() override {
        Doc = test::MakeEditableDoc();
        ASSERT_TRUE(OpenRtfText(*Doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard text\\par}"));
        Doc->SetSwitch(dsHeadless, false);
        SetActiveDoc(Doc.get());
        InstallFontCommands();
        InstallParagraphCommands();
        FormatCommandServices().EditFindFormat = [](int32_t Id) { RunFindFormatCommand(Id); };
        FindReplaceOps().Host.Changed = [this] { ++Told; };
        FindState().FindFormat.Clear();
        FindState().ReplaceFormat.Clear();
        // Scripted dialogs: bold, centred, French; or Cancel.
        TFindFormatDialogs& D = FindFormatDialogs();
        D.Font = [this](TCharFormat& F, uint32_t Options, int32_t Help) {
            FontOptions = Options;
            EXPECT_EQ(Help, 9000);
            EXPECT_EQ(F[csLanguage], UnsetInt32) << "the font dialog never shows the language";
            F[csBold] = 1;
            return Accept;
        };
        D.Paragraph = [this](TParFormat& F, int32_t Help) {
            EXPECT_EQ(Help, 10000);
            SetParFormatField(F, paAlignment, 1);
            return Accept;
        };
        D.Language = [this](int32_t& Language, int32_t Help) {
            EXPECT_EQ(Help, 16000);
            Language = 1036;
            return Accept;
        };
    }
    void TearDown() override {
        FindFormatDialogs() = TFindFormatDialogs{};
        FindReplaceOps().Host.Changed = nullptr;
        FindState().FindFormat.Clear();
        FindState().ReplaceFormat.Clear();
        FormatCommandServices() = TFormatCommandServices{};
        CommandManager().SetGroup(cmgParagraph, nullptr);
        CommandManager().SetGroup(cmgFont, nullptr);
        SetActiveDoc(nullptr);
        Doc.reset();
    }
};

TEST_F(FindFormatCommandsTest, EachButtonEditsItsSideOnly) {
    struct TCase {
        int32_t Id;
        bool Replace;
        int Kind;   // 0 font, 1 paragraph, 2 language
    };
    const TCase Cases[] = {{12001, false, 0}, {12002, true, 0}, {9001, false, 1},
                           {9002, true, 1},   {12441, false, 2}, {12442, true, 2}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Id);
        FindState().FindFormat.Clear();
        FindState().ReplaceFormat.Clear();
        Told = 0;
        ASSERT_TRUE(CommandManager().IsEnabled(C.Id));
        CommandManager().ExecuteCommand(C.Id);
        const TFindFormat& Mine = C.Replace ? FindState().ReplaceFormat : FindState().FindFormat;
        const TFindFormat& Other = C.Replace ? FindState().FindFormat : FindState().ReplaceFormat;
        EXPECT_TRUE(Other.IsEmpty());
        EXPECT_EQ(Told, 1);
        switch (C.Kind) {
        case 0:
            EXPECT_EQ(Mine.CharFormat[csBold], 1);
            // Only the find side may look for "any" highlight.
            EXPECT_EQ(FontOptions, C.Replace ? fdoAllowUndefined : fdoAllowUndefined | fdoAnyHighlight);
            break;
        case 1: EXPECT_EQ(GetParFormatField(Mine.ParFormat, paAlignment), 1); break;
        default: EXPECT_EQ(Mine.CharFormat[csLanguage], 1036); break;
        }
    }
}

TEST_F(FindFormatCommandsTest, CancelAndSameValueChangeNothingAndTheFontKeepsTheLanguage) {
    FindState().FindFormat.CharFormat[csLanguage] = 1036;
    FindState().FindFormat.StyleName = "Heading 1";
    SetParFormatField(FindState().FindFormat.ParFormat, paStyle, 3);
    // The font dialog leaves the language of the language button where it was.
    EXPECT_TRUE(RunFindFormatCommand(12001));
    EXPECT_EQ(FindState().FindFormat.CharFormat[csBold], 1);
    EXPECT_EQ(FindState().FindFormat.CharFormat[csLanguage], 1036);
    // The paragraph dialog does not choose the style.
    EXPECT_TRUE(RunFindFormatCommand(9001));
    EXPECT_EQ(GetParFormatField(FindState().FindFormat.ParFormat, paStyle), 3);
    EXPECT_EQ(FindState().FindFormat.StyleName, "Heading 1");
    Told = 0;
    // The same answers again: nothing new.
    EXPECT_FALSE(RunFindFormatCommand(12001));
    EXPECT_FALSE(RunFindFormatCommand(12441));
    Accept = false;
    FindState().ReplaceFormat.Clear();
    EXPECT_FALSE(RunFindFormatCommand(12002));
    EXPECT_FALSE(RunFindFormatCommand(9002));
    EXPECT_FALSE(RunFindFormatCommand(12442));
    EXPECT_TRUE(FindState().ReplaceFormat.IsEmpty());
    EXPECT_EQ(Told, 0);
}

TEST_F(FindFormatCommandsTest, HintsSayWhatIsSet) {
    TFindFormat F;
    EXPECT_EQ(FindFormatHint(F, false, 0), u"No font format specified to search for");
    EXPECT_EQ(FindFormatHint(F, true, 1), u"No paragraph format specified to format found text with");
    EXPECT_EQ(FindFormatHint(F, false, 2), u"No style specified to search for");
    EXPECT_EQ(FindFormatHint(F, true, 3), u"No language specified to mark found text with");
    // A language alone is no font format.
    F.CharFormat[csLanguage] = 1036;
    EXPECT_EQ(FindFormatHint(F, false, 0), u"No font format specified to search for");
    F.CharFormat[csBold] = 1;
    SetParFormatField(F.ParFormat, paAlignment, 1);
    F.StyleName = "Quote";
    const WideString Font = FindFormatHint(F, false, 0);
    EXPECT_EQ(Font.rfind(u"Search for ", 0), 0u);
    EXPECT_NE(Font.find(u"bold"), WideString::npos);
    EXPECT_EQ(Font.find(u"French"), WideString::npos) << "the language has its own button";
    EXPECT_EQ(FindFormatHint(F, true, 1).rfind(u"Format found text with ", 0), 0u);
    EXPECT_NE(FindFormatHint(F, true, 1).find(u"cent"), WideString::npos);
    EXPECT_EQ(FindFormatHint(F, true, 2), u"Apply \"Quote\" style to found text");
    EXPECT_EQ(FindFormatHint(F, false, 2), u"Search for \"Quote\" style");
    const WideString Lang = FindFormatHint(F, false, 3);
    EXPECT_EQ(Lang.rfind(u"Search for text marked with the \"", 0), 0u);
    EXPECT_NE(Lang.find(u"French"), WideString::npos);
}

} // namespace QV_FILE_NS
} // namespace qv
