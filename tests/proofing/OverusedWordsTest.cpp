// The overused-words check on documents built here with the real English word
// sets: repetitions grown into phrases, overlong sentences, the frequency list
// with grouped forms and unwanted words, the occurrence buttons, the user's list
// lines, and the Overused Words window.
#include "proofing/OverusedWordsCheck.h"

#include "document/Doc.h"
#include "document/Operations.h"
#include "document/UndoSteps.h"
#include "document/Services.h"
#include "foundation/Options.h"
#include "proofing/OverusedWordsForm.h"
#include "tests/document/EditTestSupport.h"
#include "tests/layout/DocFormTestSupport.h"
#include "tests/layout/LayoutTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <map>

#include <functional>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

std::unique_ptr<TDoc> OwDoc(const std::vector<std::string>& Pars, int32_t Lang = 1033) {
    auto Doc = test::MakeEditableDoc();
    for (size_t I = 0; I < Pars.size(); ++I)
        test::SetParContent(*Doc, int32_t(I), TStreamBuilder().Item(csLanguage, Lang).Run(Pars[I]).Mark());
    // The searches set out from the caret, so a caret left elsewhere by the filling would change
    // which finding comes first.
    MakePos(0, 0, Doc->Caret);
    return Doc;
}

// The options, the unwanted-word list, the shown repetition and the status hook are global state
// that outlives a test. The two copies are member initialisers: gtest builds a new fixture object
// for each test, so they are taken before the body runs, and TearDown puts them back.
class OverusedWords : public testing::Test {
protected:
    TOverusedWordsOptions Saved = Options.OverusedWords;
    TWordList SavedUnwanted = GetOverusedWordsLangData(1033).UserWordList;
    void TearDown() override {
        GetOverusedWordsLangData(1033).UserWordList = SavedUnwanted;
        Options.OverusedWords = Saved;
        ShownRepetition() = TRepetitionResult{};
        // The overlong-sentence test installs a lambda that holds a reference to one of its
        // locals. That local is gone by the time TearDown runs, so the hook must not survive into
        // the next test.
        OverusedWordsStatusMessage() = nullptr;
    }
};

// The two texts of the next repetition from the document's start, "" when none.
std::string Repetition(TDoc& Doc, uint8_t Flags, int32_t Distance = 15) {
    // Callers search the same document several times. Each search leaves a new selection and the
    // caret may have moved, so both are reset to give every call the same starting point.
    MakePos(0, 0, Doc.Caret);
    Doc.ClearSelection(0);
    if (!FindRepetition(Doc, true, Flags, Distance, true)) return "";
    const TRepetitionResult& R = ShownRepetition();
    // Both texts are joined with a bar so that one string comparison checks the pair, and "" can
    // mean that nothing was found.
    return R.FirstText + "|" + R.SecondText;
}

TEST_F(OverusedWords, RepetitionsGrowIntoPhrasesAndRespectTheIgnoredPairs) {
    // Found holds the pair as Repetition() returns it, "" for no finding. An ignored pair can
    // still be part of a longer one: "the" twice is passed over alone, yet "The results" is
    // reported whole. A number ends the growth, so "sales rose 1999" repeated gives "sales rose".
    // The homophone and inflected-form rows come twice, with and without their flag, to show that
    // the flag makes the match.
    struct TCase {
        const char* Text;
        uint8_t Flags;
        const char* Found;
    } Cases[] = {
        {"The results show. The results", 0, "The results|The results"},
        {"the cat saw the dog", 0, ""},                       // the ... the is ignored
        {"a cat saw an owl", 0, ""},                           // a ... an too
        {"sales rose 1999 and sales rose 1999.", 0, "sales rose|sales rose"},
        {"their house stood there", owHomophones, "their|there"},
        {"their house stood there", 0, ""},
        {"we go home and she goes out", owInflectedForms, "go|goes"},
        {"we go home and she goes out", 0, ""},
    };
    for (const TCase& C : Cases) {
        auto Doc = OwDoc({C.Text});
        EXPECT_EQ(Repetition(*Doc, C.Flags), C.Found) << C.Text;
    }
    // Farther apart than the distance: nothing.
    auto Doc = OwDoc({"house one two three four house"});
    // The distance is the difference of word positions and the limit itself still counts: the two
    // houses are words 0 and 5, so 5 finds them and 4 does not.
    EXPECT_EQ(Repetition(*Doc, 0, 5), "house|house");
    EXPECT_EQ(Repetition(*Doc, 0, 4), "");
}

TEST_F(OverusedWords, EscEndsALongWalkWithoutARepetition) {
    // Six hundred different words, then the only repetition.
    std::string Text;
    // The words w0 to w599 are all different, so the walk has to pass every one of them before it
    // can reach "end end". That makes it long enough to stop for input on the way.
    for (int I = 0; I < 600; ++I) Text += "w" + std::to_string(I) + " ";
    auto Doc = OwDoc({Text + "end end"});
    TProofingQueries& Q = ProofingQueries();
    // The hooks are global and the replacement below refers to the local Asked, so the earlier
    // ones are kept and put back before the test ends.
    const auto SavedCancel = Q.CancelRequested;
    const auto SavedInput = Q.ProcessPendingInput;
    int Asked = 0;
    Q.ProcessPendingInput = [&Asked] { ++Asked; };
    Q.CancelRequested = [] { return true; };
    // With a cancel request always pending the walk gives up at its first check, long before "end
    // end", and reports the same as a search without a finding.
    EXPECT_EQ(Repetition(*Doc, 0), "");
    EXPECT_EQ(Asked, 1);   // asked once, after the first stretch of words
    EXPECT_FALSE(ShownRepetition().Shown);
    Q.CancelRequested = [] { return false; };
    // The same document and starting point now give the repetition, which shows that the empty
    // result above came from the cancel and that nothing of it was kept.
    EXPECT_EQ(Repetition(*Doc, 0), "end|end");
    Q.CancelRequested = SavedCancel;
    Q.ProcessPendingInput = SavedInput;
}

TEST_F(OverusedWords, RepetitionIsSelectedAndPreviousWalksBack) {
    auto Doc = OwDoc({"apple pie", "pear tart or pear cake", "apple juice with apple cider"});
    // Apple also occurs in the first and third paragraphs, but seven words lie between those
    // positions, more than the distance of 5, so the pears are the first finding. The second pear
    // starts at offset 13 of its paragraph, after "pear tart or ".
    ASSERT_EQ(Repetition(*Doc, 0, 5), "pear|pear");
    ASSERT_EQ(Doc->Selection->RangeCount(), 2);
    EXPECT_EQ(Doc->Selection->GetRange(0)->Start.Par, 1);
    EXPECT_EQ(Doc->Selection->GetRange(1)->Start.Offset, 13);
    // Next from the caret goes on to the apples of the third paragraph...
    MakePos(1, 19, Doc->Caret);
    Doc->ClearSelection(0);
    // The caret stands inside "cake", behind both pears, so the search cannot report them again.
    // The apples of the third paragraph are three words apart.
    ASSERT_TRUE(FindRepetition(*Doc, true, 0, 5, true));
    EXPECT_EQ(ShownRepetition().First.Start.Par, 2);
    // ...and Previous from that result comes back to the pears.
    ASSERT_TRUE(FindRepetition(*Doc, false, 0, 5, true));
    EXPECT_EQ(ShownRepetition().FirstText, "pear");
}

TEST_F(OverusedWords, OverlongSentencesFromTheirSizeOn) {
    std::string Message;
    // The kind is a uint8_t; to_string writes it as a number, where appending it directly would
    // add a character with that code. The hook records the last message alone.
    OverusedWordsStatusMessage() = [&Message](uint8_t Kind, const std::string& Text) { Message = std::to_string(Kind) + ":" + Text; };
    auto Doc = OwDoc({"Short one here. Now five words are here. End."});
    // The sentences have 3, 5 and 1 words. A limit of 5 finds the middle one, so the limit is
    // inclusive, and the limit of 6 further down finds none.
    EXPECT_TRUE(FindOverlongSentence(*Doc, true, 5, true));
    EXPECT_EQ(Message, "2:Words in sentence: 5");
    // The range is copied because the selection it comes from is cleared before WordsInRange needs
    // it.
    const TDocRange R = *Doc->Selection->GetRange(0);
    EXPECT_EQ(Doc->GetRangeText(R).substr(0, 8), "Now five");
    MakePos(0, 0, Doc->Caret);
    Doc->ClearSelection(0);
    EXPECT_FALSE(FindOverlongSentence(*Doc, true, 6, true));
    EXPECT_EQ(WordsInRange(*Doc, R), 5);
}

// A capital that only starts a sentence does not make the word's entry
// capitalised: the list shows the form the text writes inside sentences.
TEST_F(OverusedWords, FrequencyEntriesShowTheLowerCaseFormWhenTheTextHasOne) {
    // "At", "at" and "at" make 3, and "a", "a" and "A" make 3, all listed in lower case. Paris is
    // written "Paris" and "PARIS", never in lower case, so its entry keeps the form met first,
    // with a count of 2.
    auto Doc = OwDoc({"At noon a man sat at a table. A dog sat at the door.", "Paris was in May. PARIS was grey."});
    std::vector<TFrequencyEntry> List;
    int32_t Lang = 0;
    // The rule for capitals has to hold with and without grouping of inflected forms, so the list
    // is built both ways.
    for (uint8_t Flags : {uint8_t(0), uint8_t(owGroupInflected)}) {
        SCOPED_TRACE(int(Flags));
        ASSERT_TRUE(BuildFrequencyEntries(*Doc, Flags, List, Lang));
        std::map<std::string, int32_t> Counts;
        for (const TFrequencyEntry& E : List) Counts[E.Text] = E.Count;
        EXPECT_EQ(Counts["at"], 3);
        EXPECT_EQ(Counts["a"], 3);
        // count() is used because indexing the map would insert the missing key with a zero.
        EXPECT_EQ(Counts.count("At") + Counts.count("A"), 0u);
        // A word the text never writes in lower case keeps its first form.
        EXPECT_EQ(Counts["Paris"], 2);
    }
}

TEST_F(OverusedWords, FrequencyListGroupsFormsAndFlagsUnwantedWords) {
    auto Doc = OwDoc({"We go there. He goes there. They went there. We go."});
    std::vector<TFrequencyEntry> List;
    int32_t Lang = 0;
    ASSERT_TRUE(BuildFrequencyEntries(*Doc, owGroupInflected, List, Lang));
    EXPECT_EQ(Lang, 1033);
    // The pointer returned leads into List, so it is good only until the next
    // BuildFrequencyEntries refills the vector. Results are therefore checked, or copied, before
    // building again.
    auto Find = [&List](const std::string& Text) -> const TFrequencyEntry* {
        for (const TFrequencyEntry& E : List)
            if (E.Text == Text) return &E;
        return nullptr;
    };
    // A grouped entry is named by its forms joined with " / ". Its count is their sum: go twice,
    // goes once and went once make 4, ahead of "there" with 3.
    const TFrequencyEntry* Go = Find("go / goes / went");
    ASSERT_NE(Go, nullptr);
    EXPECT_EQ(Go->Count, 4);
    ASSERT_EQ(Go->Occurrences.size(), 4u);
    EXPECT_LT(Go->Occurrences[0].Start.Offset, Go->Occurrences[1].Start.Offset);   // in document order
    EXPECT_EQ(List.front().Text, "go / goes / went");   // by count, the highest first
    EXPECT_EQ(List[1].Text, "there");
    // Without grouping the forms stand alone.
    ASSERT_TRUE(BuildFrequencyEntries(*Doc, 0, List, Lang));
    EXPECT_EQ(Find("go")->Count, 2);
    EXPECT_EQ(Find("went")->Count, 1);
    // Adding the grouped entry to the unwanted list adds all three words.
    ASSERT_TRUE(BuildFrequencyEntries(*Doc, owGroupInflected | owUnwantedOnTop, List, Lang));
    // This is a copy: SetEntryUnwanted changes its flag and the user's list, while the entry in
    // List stays as it was until the list is built again.
    TFrequencyEntry Entry = *Find("go / goes / went");
    SetEntryUnwanted(Entry, Lang, true);
    EXPECT_TRUE(Entry.Unwanted);
    const TWordList& Unwanted = GetOverusedWordsLangData(1033).UserWordList;
    for (const char* W : {"go", "goes", "went"}) EXPECT_GE(Unwanted.IndexOf(W), 0) << W;
    // The text has not changed since the last build, so the statistics are marked stale and the
    // document's serial is reset to have the next build start afresh.
    MarkAllStatisticsOutOfDate();
    Doc->WordFrequencySerial = UnsetInt32;
    ASSERT_TRUE(BuildFrequencyEntries(*Doc, owGroupInflected | owUnwantedOnTop, List, Lang));
    EXPECT_EQ(List.front().Text, "go / goes / went");
    EXPECT_TRUE(List.front().Unwanted);
    // Each line is the text, a tab and the count. CR LF stands between lines, with none after the
    // last.
    EXPECT_EQ(FrequencyListText({List[0], List[1]}), "go / goes / went\t4\r\nthere\t3");
}

TEST_F(OverusedWords, NextAndPreviousOccurrenceWrapRound) {
    auto Doc = OwDoc({"cat dog cat dog cat"});
    std::vector<TDocRange> Cats(3);
    // A cat and a dog with their spaces take 8 characters, so the cats start at 0, 8 and 16 and
    // each range covers 3 characters.
    for (int I = 0; I < 3; ++I) RangeFromOffsets(0, I * 8, 0, I * 8 + 3, Cats[size_t(I)]);
    MakePos(0, 17, Doc->Caret);
    // Offset 17 is inside the last cat, whose start is already behind the caret. Each call moves
    // the caret to the start of its finding, and the calls below go on from there, so their order
    // matters.
    EXPECT_EQ(GoToOccurrence(*Doc, Cats, true), 0);   // past the last: the first
    EXPECT_EQ(Doc->Caret.Offset, 0);
    EXPECT_EQ(GoToOccurrence(*Doc, Cats, true), 1);
    EXPECT_EQ(GoToOccurrence(*Doc, Cats, false), 0);
    EXPECT_EQ(GoToOccurrence(*Doc, Cats, false), 2);  // before the first: the last
    SelectOccurrences(*Doc, Cats);
    EXPECT_EQ(Doc->Selection->RangeCount(), 3);
    EXPECT_EQ(Doc->Caret.Offset, 0);
}

// The tag selects the rules of one list: three words are refused under tag 0 and accepted under
// tag 1. Empty words and a lone word are refused, whereas cleaning drops empty words, trims
// spaces, and discards a line left with fewer than two words.
TEST(OverusedWordLists, LinesOfTheUsersLists) {
    struct TCase {
        const char* Line;
        int Tag;
        bool Valid;
    } Cases[] = {
        {"problem,problematic", 0, true}, {"bad,worse,worst", 0, false}, {"bad,worse,worst", 1, true},
        {"close,", 1, false},             {"close,,closing", 2, false},  {"single", 2, false},
    };
    for (const TCase& C : Cases) EXPECT_EQ(OverusedListLineValid(C.Line, C.Tag), C.Valid) << C.Line;
    EXPECT_EQ(CleanOverusedListLines({"  I , eye ", "lone", "a,,b", ""}), (std::vector<std::string>{"I,eye", "a,b"}));
}

class OverusedWordsWindow : public test::LayoutTest {
protected:
    TOverusedWordsOptions Saved = Options.OverusedWords;
    std::unique_ptr<TDoc> Doc;
    TOverusedWordsForm* Form = nullptr;
    // The document is made active before the form is created, so the form has one to work on from
    // the start. The tests use the page at index 1, which holds the frequency list.
    void SetUp() override {
        LayoutTest::SetUp();
        Doc = OwDoc({"We go there. He goes there. They went there. We go."});
        SetActiveDoc(Doc.get());
        Form = new TOverusedWordsForm;
        Form->PgCtrl->setCurrentIndex(1);
    }
    // The form goes first, while its document still exists; the active document is then cleared
    // before the document itself is freed. The options are restored after the form's destructor
    // has run.
    void TearDown() override {
        delete Form;
        SetActiveDoc(nullptr);
        Doc.reset();
        Options.OverusedWords = Saved;
        LayoutTest::TearDown();
    }
};

TEST_F(OverusedWordsWindow, ListIsCountedAgainOnlyAfterAnEdit) {
    const int32_t Builds = Form->Builds;
    ASSERT_GT(Form->WordLstBx->count(), 0);
    Form->FormActivate();
    EXPECT_EQ(Form->Builds, Builds);
    // An operation with a single null step counts as an edit although the text stays the same, so
    // the rebuild is caused by the commit and not by different words.
    auto Op = std::make_unique<TOperation>(*Doc, 0);
    Op->Steps.push_back(std::make_unique<TNullOperation>(*Doc, 0));
    Doc->CommitOperation(std::move(Op));
    Form->FormActivate();
    EXPECT_EQ(Form->Builds, Builds + 1);
    // A sort order change only sorts.
    Form->ToggleBtnClick(0);
    EXPECT_EQ(Form->Builds, Builds + 1);
    EXPECT_TRUE(Form->ToggleBtns[0]->isChecked());
    EXPECT_FALSE(Form->ToggleBtns[1]->isChecked());
    EXPECT_EQ(Form->Entries.front().Text.substr(0, 2), "go");
}

TEST_F(OverusedWordsWindow, EscPressedWhileCountingShowsResume) {
    TProofingQueries& Q = ProofingQueries();
    const auto SavedCancel = Q.CancelRequested;
    const auto SavedInput = Q.ProcessPendingInput;
    InstallOverusedWordsWindow();
    // Without a fresh edit FormActivate would keep the list it has and never count, so there would
    // be nothing for the waiting key to interrupt.
    auto Edit = [this] {
        auto Op = std::make_unique<TOperation>(*Doc, 0);
        Op->Steps.push_back(std::make_unique<TNullOperation>(*Doc, 0));
        Doc->CommitOperation(std::move(Op));
    };
    // A key other than Esc waiting in the queue is dropped and ends nothing.
    Edit();
    // postEvent queues the event and takes ownership of it. The key is still waiting when
    // FormActivate starts, so it is met during the count.
    QApplication::postEvent(Form, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    Form->FormActivate();
    EXPECT_FALSE(Form->Cancelled);
    EXPECT_GT(Form->WordLstBx->count(), 0);
    // Esc waiting while the statistics are counted ends the count.
    Edit();
    QApplication::postEvent(Form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    Form->FormActivate();
    EXPECT_TRUE(Form->Cancelled);
    EXPECT_EQ(Form->WordLstBx->count(), 0);
    // The panel takes the place of the list when a count is ended. isHidden reports the state set
    // on the widget itself, whether or not the form around it is on screen.
    EXPECT_FALSE(Form->AbortedPanel->isHidden());
    EXPECT_TRUE(Form->WordLstBx->isHidden());
    // The Esc of the ended pass is not kept for the next; Resume counts again.
    EXPECT_FALSE(CancelRequested());
    Form->ResumeBtnClick();
    EXPECT_FALSE(Form->Cancelled);
    EXPECT_GT(Form->WordLstBx->count(), 0);
    EXPECT_TRUE(Form->AbortedPanel->isHidden());
    Q.CancelRequested = SavedCancel;
    Q.ProcessPendingInput = SavedInput;
}

TEST_F(OverusedWordsWindow, SendToClipboardAndTheHintOfAWideItem) {
    Form->SendToClipboardMenuItemClick();
    const QString Text = QApplication::clipboard()->text();
    EXPECT_TRUE(Text.startsWith("go / goes / went\t4\r\nthere\t3\r\n")) << Text.toStdString();
    Form->resize(120, 300);
    Form->show();
    QApplication::processEvents();
    int Wide = -1, Narrow = -1;
    for (int I = 0; I < Form->WordLstBx->count(); ++I) {
        // The item's user data holds the index into Entries, which is how a row is tied to its
        // entry.
        const std::string& T = Form->Entries[size_t(Form->WordLstBx->item(I)->data(Qt::UserRole).toInt())].Text;
        if (T == "go / goes / went") Wide = I;
        if (T == "there") Narrow = I;
    }
    ASSERT_GE(Wide, 0);
    ASSERT_GE(Narrow, 0);
    // At 90 pixels the grouped text no longer fits while "there" still does. The first must bring
    // up the hint, with its full text and count in a window wider than the list; the second must
    // not.
    Form->WordLstBx->setFixedWidth(90);
    QApplication::processEvents();
    EXPECT_FALSE(Form->WordLstBxHint(Form->WordLstBx->visualItemRect(Form->WordLstBx->item(Narrow)).center()));
    const QRect R = Form->WordLstBx->visualItemRect(Form->WordLstBx->item(Wide));
    ASSERT_TRUE(Form->WordLstBxHint(R.center()));
    ASSERT_NE(Form->HintWindow, nullptr);
    EXPECT_EQ(Form->HintWindow->Text, "go / goes / went");
    EXPECT_EQ(Form->HintWindow->Count, 4);
    EXPECT_GT(Form->HintWindow->width(), 90);
}

TEST_F(OverusedWordsWindow, AddingAGroupedEntryColoursIt) {
    // This fixture restores the options but not the word list, so the test keeps its own copy of
    // the list that the button changes.
    const TWordList SavedUnwanted = GetOverusedWordsLangData(1033).UserWordList;
    int Row = -1;
    for (int I = 0; I < Form->WordLstBx->count(); ++I)
        if (Form->Entries[size_t(Form->WordLstBx->item(I)->data(Qt::UserRole).toInt())].Text == "go / goes / went") Row = I;
    ASSERT_GE(Row, 0);
    Form->WordLstBx->setCurrentRow(Row);
    EXPECT_TRUE(Form->AddToUnwantedBtn->isEnabled());
    EXPECT_FALSE(Form->RmvFromUnwantedBtn->isEnabled());
    Form->AddRmvUnwantedBtnClick(true);
    QListWidgetItem* Item = Form->WordLstBx->currentItem();
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->text().toStdString(), "go / goes / went");
    // The colour is not read from the screen; this item role carries the unwanted flag, and the
    // two buttons must swap their enabled state to match.
    EXPECT_TRUE(Item->data(Qt::UserRole + 2).toBool());
    EXPECT_TRUE(Form->RmvFromUnwantedBtn->isEnabled());
    EXPECT_FALSE(Form->AddToUnwantedBtn->isEnabled());
    GetOverusedWordsLangData(1033).UserWordList = SavedUnwanted;
}

// Each finding is brought into the document window's view, far below the top and
// back up again, not only selected.
class OverusedWordsView : public test::LayoutTest {
protected:
    TOverusedWordsOptions Saved = Options.OverusedWords;
    void TearDown() override {
        SetActiveDoc(nullptr);
        Options.OverusedWords = Saved;
        ShownRepetition() = TRepetitionResult{};
        LayoutTest::TearDown();
    }
};

TEST_F(OverusedWordsView, EachFindingScrollsTheDocumentViewToIt) {
    // The empty paragraphs between the two sentences push the last one far out of a window 300
    // high. Both sentences reach the limit of 7 words, with 8 and 15, and both repeat a word
    // within distance 5.
    std::vector<std::string> Pars(90, "");
    Pars.front() = "The apple and the apple pie were good.";
    Pars.back() = "The pear tart or the pear cake was eaten by the whole family at noon.";
    std::unique_ptr<TDoc> Doc = OwDoc(Pars);
    // Declared after the document, the view is destroyed before it.
    std::unique_ptr<TDocForm> View(test::ShowFocusedDocForm(*Doc, 600, 300));
    ASSERT_GT(Doc->PageCount(), 1);
    const int32_t Last = Doc->ParCount() - 1;
    // GoToOccurrence takes its ranges as given, so any range in the last paragraph will do;
    // offsets 60 to 66 lie within its 69 characters.
    const TDocRange LastWord{TDocPos{Last, 60, 0, 0}, TDocPos{Last, 66, 0, 0}};
    const struct {
        const char* Finding;
        std::function<bool()> Next, Previous;
    } Cases[] = {
        {"an overlong sentence", [&] { return FindOverlongSentence(*Doc, true, 7, true); },
         [&] { return FindOverlongSentence(*Doc, false, 7, true); }},
        {"a repetition", [&] { return FindRepetition(*Doc, true, 0, 5, true); },
         [&] { return FindRepetition(*Doc, false, 0, 5, true); }},
        {"an occurrence", [&] { return GoToOccurrence(*Doc, {LastWord}, true) == 0; },
         [&] { return GoToOccurrence(*Doc, {TDocRange{TDocPos{0, 0, 0, 0}, TDocPos{0, 3, 0, 0}}}, false) == 0; }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Finding);
        Doc->ClearSelection(0);
        // The caret starts just past the first sentence, so Next has to travel down to the last
        // paragraph. The scroll position is noted before the search, as the value to compare with.
        Doc->PlaceCaret(TDocPos{1, 0, 0, 0}, 0);
        const int32_t Top = Doc->ScrollOrigin.Y;
        ASSERT_TRUE(C.Next());
        ASSERT_EQ(Doc->Selection->GetRange(0)->Start.Par, Last);
        EXPECT_GT(Doc->ScrollOrigin.Y, Top);
        EXPECT_TRUE(Doc->IsRangeVisible(*Doc->Selection->GetRange(0)));
        // A repetition selects two ranges, so the last one is checked as well; for a single range
        // this is the same one again.
        EXPECT_TRUE(Doc->IsRangeVisible(*Doc->Selection->LastRange));
        EXPECT_TRUE(Doc->IsCaretInView());
        // Previous from near the end goes back to the top.
        Doc->ClearSelection(0);
        Doc->PlaceCaret(TDocPos{Last - 1, 0, 0, 0}, 0);
        const int32_t Bottom = Doc->ScrollOrigin.Y;
        ASSERT_TRUE(C.Previous());
        ASSERT_EQ(Doc->Selection->GetRange(0)->Start.Par, 0);
        EXPECT_LT(Doc->ScrollOrigin.Y, Bottom);
        EXPECT_TRUE(Doc->IsRangeVisible(*Doc->Selection->GetRange(0)));
        EXPECT_TRUE(Doc->IsCaretInView());
    }
}

} // namespace QV_FILE_NS
} // namespace qv
