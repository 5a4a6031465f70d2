// Background document work on a clock of the test's own: pagination waits for
// a pause in typing and stops at the page limit, the spell scan's wrong-language
// check with a stand-in for the spellcheck manager, and the background
// statistics with the writing target.
#include "tests/shell/ShellTestSupport.h"
#include "tests/foundation/WindowTestSupport.h"

#include "commands/Command.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/DialogSupport.h"
#include "layout/LineLayout.h"
#include "shell/BackgroundWork.h"
#include "shell/IdleWork.h"
#include "files/SaveCommands.h"
#include "shell/TargetForm.h"
#include "shell/WritingTarget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <climits>

namespace qv::test {
namespace QV_FILE_NS {

// Runs the idle-time document work (pagination, spell slices, word counts) by calling its step
// functions directly, so a test decides how much time passes between two steps. The fixture swaps
// program-wide hooks for its own: the tick source reads Now, the sound player records into Sounds,
// and tests fill in SpellSliceServices. Open loads a document and makes it the active one, Type
// edits it, and CountAll repeats statistics steps until the pass ends. The results are then read
// from BackgroundState of the document and from its FileState.
class BackgroundWorkTest : public TShellFixture {
protected:
    uint32_t Now = 100000;
    uint32_t Advance = 0;   // added on every reading of the clock
    std::vector<int32_t> Sounds;
    std::function<void(int32_t)> SavedPlayer;
    TSpellSliceServices SavedSpell;

    static void SetUpTestSuite() { EnsureLayoutGraphics(); }
    void SetUp() override {
        TShellFixture::SetUp();
        // Now moves before it is returned, so with Advance at zero the clock stands still until a
        // test adds to it. The lambda holds this, which is why TearDown has to take it out again.
        SetCommandTickSource([this] {
            Now += Advance;
            return Now;
        });
        // Kept before the recorder goes in; saved afterwards, TearDown would put back a lambda
        // that points at a finished fixture.
        SavedPlayer = EventSoundPlayer();
        EventSoundPlayer() = [this](int32_t Id) { Sounds.push_back(Id); };
        SavedSpell = SpellSliceServices();
        CreateDocDispatcher();
    }
    void TearDown() override {
        SetActiveDoc(nullptr);
        SpellSliceServices() = SavedSpell;
        EventSoundPlayer() = SavedPlayer;
        SetCommandTickSource(nullptr);
        RemoveBackgroundWork();
        TShellFixture::TearDown();
    }
    // The document opened last is the active one, so a test with two documents names the one it
    // wants with SetActiveDoc.
    TDoc& Open(const std::string& Name, const std::string& Rtf) {
        const std::string Path = WriteRtf(Name, Rtf);
        EXPECT_TRUE(DocDispatcher()->OpenDoc(Path, 0, 0));
        TDoc* Doc = DocDispatcher()->FindDoc(Path, true);
        EXPECT_NE(Doc, nullptr);
        // Edits keep their history as in a document window.
        Doc->SetSwitch(dsHeadless, false);
        SetActiveDoc(Doc);
        return *Doc;
    }
    // The caret goes one position short of the paragraph's length, ahead of its last position.
    // Callers begin Text with a space, so that the first new word does not join the last old one.
    static void Type(TDoc& Doc, int32_t Par, const std::string& Text) {
        Doc.MoveCaretTo(Par, Doc.ParLength(Par) - 1, 0, 0);
        Doc.ClearSelection(0);
        AnsiString Typed(Text);
        int32_t Flags = 0;
        Doc.PerformEdit(13, {&Typed, &Flags});
    }
    // Idle passes 60 ms apart until the document's pass is complete.
    void CountAll(TDoc& Doc) {
        // 60 ms is longer than the gap kept between two statistics slices, so each round may do
        // work. A cursor below zero marks a finished pass; the cap of 100 rounds turns an endless
        // one into a failure instead of a hang.
        for (int I = 0; I < 100; ++I) {
            Now += 60;
            BackgroundStatisticsStep();
            if (BackgroundState(Doc).StatisticsCursor < 0) return;
        }
        ADD_FAILURE() << "the statistics pass did not complete";
    }
};

TEST_F(BackgroundWorkTest, PaginationWaitsForAPauseAndStopsAtThePageLimit) {
    std::string Pages;
    // 1010 page breaks make 1011 pages, because the last break opens one more. That is over the
    // background limit, which the test needs.
    for (int I = 0; I < 1010; ++I) Pages += "Page " + std::to_string(I) + "\\page ";
    TDoc& Doc = Open("long.rtf", Pages);
    const int32_t Before = Doc.PageCount();
    MarkUserActivity();   // a key
    // One millisecond short of the pause; the single millisecond added further down completes it,
    // so a pause of exactly PaginationIdleMs is enough.
    Now += PaginationIdleMs - 1;
    UpkeepDocument(Doc);
    EXPECT_EQ(Doc.PageCount(), Before) << "typing keeps pagination waiting";
    Now += 1;
    // Each reading of the clock takes 10 ms: a tick paginates for its slice, page by page.
    Advance = 10;
    UpkeepDocument(Doc);
    const int32_t AfterOneTick = Doc.PageCount();
    EXPECT_GT(AfterOneTick, Before);
    // At 10 ms a reading, PaginationSliceMs / 10 steps fit in the slice, and one more may already
    // be under way when it runs out. Each step adds at most PaginationStepPages. Were the slice 50
    // ms, the bound would be six steps.
    EXPECT_LE(AfterOneTick - Before, (int32_t(PaginationSliceMs / 10) + 1) * PaginationStepPages);
    Advance = 0;
    // With the clock still again, time no longer ends a slice, so a few calls reach the limit. The
    // cap keeps a missing stop from looping for ever.
    for (int I = 0; I < 10 && !BackgroundState(Doc).StoppedAtPageLimit; ++I) UpkeepDocument(Doc);
    EXPECT_TRUE(BackgroundState(Doc).StoppedAtPageLimit);
    EXPECT_EQ(Doc.PageCount(), BackgroundPageLimit);
    EXPECT_EQ(PageCountText(Doc), "1000+ ");
    // A further call must not lay out pages beyond the limit once the stop is recorded.
    UpkeepDocument(Doc);
    EXPECT_EQ(Doc.PageCount(), BackgroundPageLimit);
    // Laid out to its end (Ctrl+End does it), the document shows its real count
    // at once, and the mark stays gone.
    Doc.PaginateAll();
    EXPECT_EQ(PageCountText(Doc), "1011");
    // The count text was already right before this call; what the call has to show is that
    // StoppedAtPageLimit is cleared.
    UpkeepDocument(Doc);
    EXPECT_FALSE(BackgroundState(Doc).StoppedAtPageLimit);
    EXPECT_EQ(PageCountText(Doc), "1011");

    TDoc& Short = Open("short.rtf", "One page");
    Now += PaginationIdleMs;
    UpkeepDocument(Short);
    EXPECT_TRUE(BackgroundState(Short).PaginationComplete);
    EXPECT_EQ(PageCountText(Short), "1");
}

// Three conditions must hold together: Best is below MarkedNow - 10, below 90 percent of
// MarkedNow, and below Characters / 70. At 100 marks the first two limits meet at 90, so 89 passes
// and 90 does not. With Best at 10, 700 characters give a limit of exactly 10 and fail, while 771
// give just over 11 and pass.
TEST(WrongLanguage, ThresholdsOfTheQuestion) {
    struct TCase {
        int32_t MarkedNow, Best;
        int64_t Characters;
        bool Suspected;
    };
    const TCase Cases[] = {
        {12, 1, 1000, true},      // 1 < 2, 1 < 10.8, 1 < 14.3
        {12, 2, 1000, false},     // not fewer than marked now less 10
        {100, 89, 100000, true},  // 89 < 90 percent of 100
        {100, 90, 100000, false}, // 90 is not fewer than 90 percent
        {100, 10, 700, false},    // 10 is not fewer than 700 / 70
        {100, 10, 771, true},
        {0, 0, 100000, false},
        {10, 0, 100000, false},   // marked now must exceed 10
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(WrongLanguageSuspected(C.MarkedNow, C.Best, C.Characters), C.Suspected)
            << C.MarkedNow << " " << C.Best << " " << C.Characters;
}

TEST_F(BackgroundWorkTest, WrongLanguageCheckWaitsForAPauseAndYesIsOneUndo) {
    TDoc& Doc = Open("lang.rtf", "Bonjour tout le monde, ceci est un texte\\par Encore une ligne");
    // One flag per paragraph plays the part of its stored spelling marks: SpellSlice sets it and
    // ParMarksValid reads it, so the scan can see that a paragraph is done and go on to the next.
    std::vector<bool> Valid(size_t(Doc.ParCount()), false);
    std::vector<int32_t> Sliced;
    int32_t Steps = 0;
    TSpellSliceServices& S = SpellSliceServices();
    S.BackgroundSpelling = [] { return true; };
    S.HeapBytes = [] { return int64_t(0); };
    S.SpellSlice = [&](TDoc&, int32_t Par) {
        Sliced.push_back(Par);
        Valid[size_t(Par)] = true;
    };
    S.ParMarksValid = [&](TDoc&, int32_t Par, bool& Misspelt, bool& Unknown) {
        Misspelt = Par == 0;
        Unknown = false;
        return Par < int32_t(Valid.size()) && Valid[size_t(Par)];
    };
    // Twelve marks now against none for the best language clear the first two thresholds tested
    // above: 0 < 12 - 10 and 0 < 10.8.
    S.ParMarkCount = [](TDoc&, int32_t Par) { return Par == 0 ? 12 : 0; };
    S.SpellcheckerCount = [] { return 2; };
    // Reports completion from the second call on, so the check needs more than one slice before
    // its result is there.
    S.WrongLanguageStep = [&Steps](TDoc&, int32_t&) { return ++Steps >= 2; };
    S.BestSpellchecker = [](TDoc&, int32_t& Language, int32_t& Marks, std::string& Name) {
        Language = 1036;
        Marks = 0;
        Name = "French (France)";
    };
    MarkUserActivity();
    // The scan ends in ssMisspellings because paragraph 0 is reported as misspelt. Sliced then
    // shows that each paragraph was handled once, in order.
    for (int I = 0; I < 20 && BackgroundState(Doc).SpellState != ssMisspellings; ++I) BackgroundSpellSlice();
    EXPECT_EQ(Sliced, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(BackgroundState(Doc).SpellState, ssMisspellings);
    ASSERT_TRUE(BackgroundState(Doc).WrongLanguageArmed);

    // Typing goes on: the check collects but does not ask.
    Now += WrongLanguageIdleMs - 1;
    // The clock has not moved since MarkUserActivity except for this one wait, so the pause is a
    // millisecond short. Five slices are more than the two steps the check needs, which leaves
    // only the pause to hold the question back.
    for (int I = 0; I < 5; ++I) BackgroundSpellSlice();
    EXPECT_TRUE(Script->Questions.empty());
    const uint16_t LanguageBefore = Doc.LanguageAt(0, 0);
    const int32_t DefaultBefore = Doc.DefaultLanguage;
    const size_t UndoBefore = Doc.UndoList.size();
    Now += 1;
    // The answer has to be ready beforehand, since the question is asked and answered inside the
    // next slice.
    Answer({mrYes});
    BackgroundSpellSlice();
    ASSERT_EQ(Script->Questions.size(), 1u);
    EXPECT_TRUE(Has(Script->Questions[0].Text, "following language/dialect:\r\rFrench (France)"));
    // The new language reaches both paragraphs, though only the first had marks, and the
    // document's default as well.
    EXPECT_EQ(Doc.LanguageAt(0, 0), 1036);
    EXPECT_EQ(Doc.LanguageAt(1, 2), 1036);
    EXPECT_EQ(Doc.DefaultLanguage, 1036);
    // Asked once only.
    Now += 10000;
    for (int I = 0; I < 5; ++I) BackgroundSpellSlice();
    EXPECT_EQ(Script->Questions.size(), 1u);
    // One Undo takes the whole change back.
    ASSERT_GT(Doc.UndoList.size(), UndoBefore);
    Doc.Undo(true);
    EXPECT_EQ(Doc.LanguageAt(0, 0), LanguageBefore);
    EXPECT_EQ(Doc.DefaultLanguage, DefaultBefore);
}

TEST_F(BackgroundWorkTest, SlicesStopWhenAKeyIsPressedAndGoOnAfterIt) {
    std::string Text;
    // The break stands before every page but the first, which gives 30 pages and not 31. Each page
    // holds five words, its number included, so the body has 150.
    for (int I = 0; I < 30; ++I) Text += std::string(I ? "\\page " : "") + "Page " + std::to_string(I) + " one two three\\par ";
    TDoc& Doc = Open("pressed.rtf", Text);
    ASSERT_GT(Doc.ParCount(), 20);
    bool Held = true;
    int32_t Asked = 0;
    // The program's probe comes back however the test ends.
    struct TProbeBack {
        // Taken while ProbeBack is being built, so its declaration must stay ahead of the
        // assignment below; any later it would save the test's own lambda, which refers to locals
        // of this test.
        std::function<bool()> Saved = InputWaitingProbe();
        ~TProbeBack() { InputWaitingProbe() = Saved; }
    } ProbeBack;
    InputWaitingProbe() = [&] {
        ++Asked;
        return Held;
    };
    // The clock stands still: only the key ends a slice early.
    MarkUserActivity();
    Now += PaginationIdleMs;
    const int32_t Before = Doc.PageCount();
    UpkeepDocument(Doc);
    EXPECT_GT(Asked, 0);
    // Even with a key waiting, one step is completed before the slice gives way, so held input
    // slows pagination but does not stop it.
    EXPECT_EQ(Doc.PageCount(), Before + PaginationStepPages) << "one step, then the key goes first";
    Held = false;
    UpkeepDocument(Doc);
    EXPECT_TRUE(BackgroundState(Doc).PaginationComplete);
    EXPECT_EQ(Doc.PageCount(), 30);

    StatusBarShowsCounts() = [] { return true; };
    Held = true;
    Now += 60;
    BackgroundStatisticsStep();
    // The statistics cursor runs downwards from the last paragraph to be counted, so Last - 1
    // means that exactly one has been dealt with.
    const int32_t Last = std::min(Doc.LastParOfStory(stEndnotes), Doc.ParCount() - 1);
    EXPECT_EQ(BackgroundState(Doc).StatisticsCursor, Last - 1) << "one paragraph counted";
    Held = false;
    CountAll(Doc);
    TDocStatistics Whole;
    Doc.GetStatistics(false, Whole);
    // A pass that was broken off and resumed must agree with a count made in one go; a paragraph
    // skipped or counted twice at the break would show here.
    EXPECT_EQ(BackgroundState(Doc).Words, Whole.Counts[scWords]);
    EXPECT_GE(BackgroundState(Doc).Words, 30 * 5);
    // TearDown does not touch this hook, so each test that sets it clears it at its end.
    StatusBarShowsCounts() = nullptr;
}

TEST_F(BackgroundWorkTest, WithoutASpellcheckManagerTheSliceDoesNothing) {
    TDoc& Doc = Open("plain.rtf", "Text");
    // An empty set of services stands for a program without the manager; TearDown brings the saved
    // set back.
    SpellSliceServices() = TSpellSliceServices{};
    BackgroundSpellSlice();
    EXPECT_EQ(BackgroundState(Doc).SpellState, ssOff);
}

TEST_F(BackgroundWorkTest, WritingTargetIsReachedOnceAndEditsRecountOnlyTheirParagraph) {
    TDoc& Doc = Open("target.rtf", "one two\\par three four\\par five six");
    ASSERT_EQ(Doc.ParCount(), 3);
    // Ten more words (unit 2) are wanted on top of those already there. The base kept in
    // WritingTargetRelTo is therefore 6, and the target is met at 16 words in all.
    ASSERT_TRUE(ApplyWritingTarget(Doc, {true, 10, 2}));
    EXPECT_EQ(Doc.FileState.WritingTargetRelTo, 6);
    CountAll(Doc);
    EXPECT_EQ(BackgroundState(Doc).Words, 6);
    EXPECT_EQ(Doc.FileState.WritingTargetEnd, 0);
    // A zero in the first cache entry means the paragraph has to be counted again, so after a full
    // pass none may be zero.
    for (int32_t P = 0; P < 3; ++P) EXPECT_NE(Doc.Pars[size_t(P)]->StatisticsCache[0], 0) << P;

    Type(Doc, 1, " a b c d e");
    // Only the edited paragraph lost its count.
    EXPECT_NE(Doc.Pars[0]->StatisticsCache[0], 0);
    EXPECT_EQ(Doc.Pars[1]->StatisticsCache[0], 0);
    EXPECT_NE(Doc.Pars[2]->StatisticsCache[0], 0);
    CountAll(Doc);
    EXPECT_EQ(BackgroundState(Doc).Words, 11);
    // Progress is measured from the base: 11 words less 6 gives 5.
    EXPECT_EQ(Doc.FileState.WritingTargetEnd, 5);
    EXPECT_TRUE(Sounds.empty());

    // Five more words make 16, and 16 - 6 reaches the ten asked for. WritingTargetEnd then holds
    // INT_MAX as the mark of a reached target instead of the number 10.
    Type(Doc, 2, " f g h i j");
    CountAll(Doc);
    EXPECT_EQ(Doc.FileState.WritingTargetEnd, INT_MAX);
    EXPECT_EQ(Sounds, std::vector<int32_t>{WritingTargetReachedEvent});
    // At 18 words the mark must stay and the sound must not play a second time.
    Type(Doc, 2, " k l");
    CountAll(Doc);
    EXPECT_EQ(Doc.FileState.WritingTargetEnd, INT_MAX) << "the progress stays";
    EXPECT_EQ(Sounds.size(), 1u) << "reached once";
}

TEST_F(BackgroundWorkTest, SelectedDocumentsAreCountedInTurnActiveFirst) {
    TDoc& B = Open("b.rtf", "bee bee");
    TDoc& A = Open("a.rtf", "ay");
    SetActiveDoc(&A);
    // B comes first in the selection, so A being counted first shows that the active document
    // takes precedence over the list order.
    DocDispatcher()->SelectedDocs = {&B, &A};
    StatusBarShowsCounts() = [] { return true; };
    Now += 60;
    BackgroundStatisticsStep();
    EXPECT_LT(BackgroundState(A).StatisticsCursor, 0);
    // INT_MAX in the cursor means the pass has not begun, as a value below zero means it has
    // ended.
    EXPECT_EQ(BackgroundState(B).StatisticsCursor, INT_MAX) << "one document per idle pass";
    Now += 10;
    BackgroundStatisticsStep();
    EXPECT_EQ(BackgroundState(B).StatisticsCursor, INT_MAX) << "50 ms between slices";
    // 70 ms have now gone by since A's slice, which is past the gap, so B gets its turn.
    Now += 60;
    BackgroundStatisticsStep();
    EXPECT_LT(BackgroundState(B).StatisticsCursor, 0);
    EXPECT_EQ(BackgroundState(A).Words, 1);
    EXPECT_EQ(BackgroundState(B).Words, 2);
    StatusBarShowsCounts() = nullptr;
}

TEST_F(BackgroundWorkTest, StatisticsSlicesAskForTheIdlePassAfterTheirGap) {
    // With the timers at rest nothing else brings the next idle pass.
    std::vector<uint32_t> Wakes;
    const auto SavedStart = IdleWork().StartTimer;
    // Only requests for the idle wake are recorded and no timer is started, so the test has to
    // deliver the wake itself through WMTimer.
    IdleWork().StartTimer = [&Wakes](int32_t Id, uint32_t Ms) {
        if (Id == tmIdleWake) Wakes.push_back(Ms);
    };
    IdleWork().WMTimer(tmIdleWake);   // no wake of an earlier test pending
    TDoc& B = Open("b.rtf", "bee bee");
    TDoc& A = Open("a.rtf", "ay");
    SetActiveDoc(&A);
    DocDispatcher()->SelectedDocs = {&B, &A};
    StatusBarShowsCounts() = [] { return true; };
    Now += 60;
    BackgroundStatisticsStep();   // A, then a wake after the gap
    Now += 10;
    BackgroundStatisticsStep();   // within the gap: the wake asked for already serves
    IdleWork().WMTimer(tmIdleWake);
    // 10 + 41 makes 51 ms since A was counted, the moment at which the requested wake would have
    // come.
    Now += 41;
    BackgroundStatisticsStep();   // B
    EXPECT_LT(BackgroundState(B).StatisticsCursor, 0);
    // One request follows A's slice and one follows B's. The call in between, still inside the
    // gap, adds none.
    EXPECT_EQ(Wakes, (std::vector<uint32_t>{StatisticsGapMs + 1, StatisticsGapMs + 1}));
    StatusBarShowsCounts() = nullptr;
    IdleWork().StartTimer = SavedStart;
}

TEST_F(BackgroundWorkTest, TimersOneAndNineHaveWorkOnlyUntilTheDocumentIsDone) {
    std::string Pages;
    for (int I = 0; I < 40; ++I) Pages += "Page " + std::to_string(I) + "\\page ";
    TDoc& Doc = Open("pages.rtf", Pages);
    ASSERT_FALSE(Doc.Switch(dsPaginationComplete));
    EXPECT_TRUE(UpkeepHasWork(Doc));
    Now += PaginationIdleMs;
    for (int I = 0; I < 50 && !Doc.Switch(dsPaginationComplete); ++I) UpkeepDocument(Doc);
    ASSERT_TRUE(Doc.Switch(dsPaginationComplete));
    EXPECT_FALSE(UpkeepHasWork(Doc));
    RequestFullRelayout(Doc);
    EXPECT_TRUE(UpkeepHasWork(Doc));

    std::vector<bool> Valid(size_t(Doc.ParCount()), false);
    TSpellSliceServices& S = SpellSliceServices();
    // The service below reads this variable by reference, so changing it later switches background
    // spelling off in the middle of the test.
    bool Spelling = true;
    S.BackgroundSpelling = [&Spelling] { return Spelling; };
    S.HeapBytes = [] { return int64_t(0); };
    S.SpellSlice = [&Valid](TDoc&, int32_t Par) { Valid[size_t(Par)] = true; };
    S.ParMarksValid = [&Valid](TDoc&, int32_t Par, bool& Misspelt, bool& Unknown) {
        Misspelt = Unknown = false;
        return Par < int32_t(Valid.size()) && Valid[size_t(Par)];
    };
    S.SpellcheckerCount = [] { return 1; };
    EXPECT_TRUE(BackgroundSpellingHasWork()) << "not started";
    for (int I = 0; I < 200 && BackgroundState(Doc).SpellState != ssClean; ++I) BackgroundSpellSlice();
    ASSERT_EQ(BackgroundState(Doc).SpellState, ssClean);
    EXPECT_FALSE(BackgroundSpellingHasWork()) << "the scan is done";
    // The flags in Valid stay set through this edit, so the renewed work comes from the edit
    // itself and not from marks reported as invalid.
    Type(Doc, 0, " more");
    EXPECT_TRUE(BackgroundSpellingHasWork()) << "an edit restarts the scan";
    Spelling = false;
    EXPECT_FALSE(BackgroundSpellingHasWork()) << "background spelling off";
}

TEST_F(BackgroundWorkTest, TheTargetDialogsRules) {
    TDoc& Doc = Open("dialog.rtf", "one two three");
    // First time: 500 words proposed.
    Options.Internal.WritingTarget = 500;
    Options.Internal.WritingTargetType = 2;
    TWritingTargetChoice C = ProposedWritingTarget(Doc);
    EXPECT_FALSE(C.On);
    EXPECT_EQ(C.Amount, 500);
    EXPECT_EQ(C.Unit, 2);
    // Out of range: refused, nothing changes.
    EXPECT_FALSE(ApplyWritingTarget(Doc, {true, 5, 2}));
    EXPECT_FALSE(HasWritingTarget(Doc));
    ASSERT_TRUE(ApplyWritingTarget(Doc, {true, 20, 2}));
    EXPECT_EQ(Doc.FileState.WritingTargetRelTo, 3);
    EXPECT_EQ(Options.Internal.WritingTarget, 20);
    // Only the amount changes: the base stays even though the text grew.
    Type(Doc, 0, " four");
    // Had the base been counted again it would be 4, since the text now has four words; staying at
    // 3 keeps the progress made so far.
    ASSERT_TRUE(ApplyWritingTarget(Doc, {true, 30, 2}));
    EXPECT_EQ(Doc.FileState.WritingTargetRelTo, 3);
    // Another unit: counted again (characters without spaces of "one two three four").
    ASSERT_TRUE(ApplyWritingTarget(Doc, {true, 30, 0}));
    EXPECT_EQ(Doc.FileState.WritingTargetRelTo, 15);
    C = ProposedWritingTarget(Doc);
    EXPECT_TRUE(C.On);
    EXPECT_EQ(C.Amount, 30);
    EXPECT_EQ(C.Unit, 0);
    // Cleared: no target.
    ASSERT_TRUE(ApplyWritingTarget(Doc, {false, 30, 0}));
    EXPECT_FALSE(HasWritingTarget(Doc));
    EXPECT_EQ(ProposedWritingTarget(Doc).Amount, 30) << "the last values set";
}

TEST_F(BackgroundWorkTest, ATargetSavedWithTheDocumentIsOpenAgainAfterReopening) {
    TDoc& Doc = Open("saved.rtf", "one two three");
    ASSERT_TRUE(ApplyWritingTarget(Doc, {true, 40, 2}));
    // Saved under a second name, so that opening it reads the file afresh instead of finding the
    // document that is already open.
    const std::string Copy = Scratch.File("copy.rtf");
    ASSERT_EQ(DocSaveToPath(Doc, Copy, false), srSaved);
    ASSERT_TRUE(DocDispatcher()->OpenDoc(Copy, 0, 0));
    TDoc* Reopened = DocDispatcher()->FindDoc(Copy, true);
    ASSERT_NE(Reopened, nullptr);
    EXPECT_TRUE(HasWritingTarget(*Reopened));
    EXPECT_FALSE(WritingTargetReached(*Reopened)) << "a stored target is not reached yet";
    EXPECT_EQ(Reopened->FileState.WritingTarget, 40);
    EXPECT_EQ(Reopened->FileState.WritingTargetRelTo, 3);
}

TEST_F(BackgroundWorkTest, TheTargetDialogRefusesAnAmountOutOfRange) {
    TDoc& Doc = Open("form.rtf", "one two three");
    Options.Internal.WritingTarget = 500;
    Options.Internal.WritingTargetType = 2;
    TTargetForm Form;
    QLineEdit* Amount = Form.findChild<QLineEdit*>();
    ASSERT_NE(Amount, nullptr);
    EXPECT_EQ(Form.windowTitle(), "Writing Target");
    EXPECT_FALSE(Form.ChkBx->isChecked());
    EXPECT_FALSE(Amount->isEnabled()) << "no target: the amount waits for the box";
    EXPECT_EQ(Form.Choice().Amount, 500);
    EXPECT_EQ(Form.CmbBx->currentText(), "words");
    Form.ChkBx->setChecked(true);
    EXPECT_TRUE(Amount->isEnabled());
    // Shown as the user meets it: the real warning, answered from outside.
    Script.reset();
    std::vector<std::string> Shown;
    // Both start opposite to what is expected, so the checks fail if the steps inside the dialog
    // never run.
    bool Open = false, TargetSet = true;
    QString Kept;
    // These steps run while the dialog is up. What they see is kept in locals and checked after it
    // has closed.
    test::RunShownModal(Form, [&] {
        Amount->setText("5");
        Shown = test::ClickAnsweringMessages(Form.Buttons->Buttons[0]);
        // Gives a close that might be waiting in the event queue the chance to happen before
        // visibility is read.
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        Open = Form.isVisible();
        Kept = Amount->text();
        TargetSet = HasWritingTarget(Doc);
        Amount->setText("25");
        Form.CmbBx->setCurrentIndex(1);
        // This amount is in range, so the click is accepted and closes the dialog, which lets
        // RunShownModal return.
        QTest::mouseClick(Form.Buttons->Buttons[0], Qt::LeftButton);
    });
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_TRUE(Has(Shown[0], "between 10 and")) << Shown[0];
    EXPECT_TRUE(Open) << "the dialog stays open";
    EXPECT_EQ(Kept, "5");
    EXPECT_FALSE(TargetSet);
    EXPECT_EQ(Doc.FileState.WritingTarget, 25);
    EXPECT_EQ(Doc.FileState.WritingTargetKind, 1);
    // The base is counted in the unit just chosen: 3 + 1 + 3 + 1 + 5 gives 13, where words would
    // have given 3.
    EXPECT_EQ(Doc.FileState.WritingTargetRelTo, 13) << "characters with spaces of \"one two three\"";
}

} // namespace QV_FILE_NS
} // namespace qv::test
