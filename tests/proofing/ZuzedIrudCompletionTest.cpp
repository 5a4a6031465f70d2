// Word completion with the real English lexicons: which typed prefixes get
// candidates, the determiner rules, the ranking (phrases before the prefix, the
// text around the caret within the time budget), the second English source,
// French elisions, the learning of typed phrases and the acceptance of a
// candidate, also through a document window's keys.
#include "proofing/SpellcheckManager.h"

#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Par.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/Options.h"
#include "foundation/OverusedWords.h"
#include "layout/DocForm.h"
#include "layout/TypingPopupForm.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/ZuzedIrudWordIndex.h"
#include "shell/ZuzedIrudShell.h"
#include "tests/document/EditTestSupport.h"
#include "tests/layout/DocFormTestSupport.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

class ZuzedIrudCompletion : public test::LayoutTest {
protected:
    test::TManagerFixture F;
    TSpellcheckManager& M = *F.Manager;
    uint32_t SavedEdit = EditFlagsOption();
    int32_t SavedAdded = Options.Edit.ZuzedIrud_SuggAddedLength;
    uint16_t SavedAutocorrect = Options.AutocorrectFlags;
    uint8_t SavedHolderFlags = OptionsHolder().Flags;
    std::unique_ptr<TDoc> Doc = test::MakeEditableDoc();
    TSpellchecker* Us = nullptr;

    void SetUp() override {
        LayoutTest::SetUp();
        for (const char* Name : {"english.zlx", "us.zlx", "uk.zlx"})
            std::filesystem::copy_file(test::ShippedLexicons() + Name, F.Path(Name));
        test::WriteFile(F.Path("en-US.qsp"), "[General]\r\nLanguage=1033\r\n");
        M.ScanDescriptors();
        Us = M.FindSpellchecker(1033, true);
        ASSERT_NE(Us, nullptr);
        SetEditFlagsOption(SavedEdit | 0x1000);
        Options.Edit.ZuzedIrud_SuggAddedLength = 2;
        Options.AutocorrectFlags = 0;
        // Word forms group candidates only once the word sets were loaded in this
        // run; the tests say when.
        OptionsHolder().Flags &= uint8_t(~4);
        SetZuzedIrudClock(nullptr);
    }
    void TearDown() override {
        SetZuzedIrudClock(nullptr);
        SetEditFlagsOption(SavedEdit);
        Options.Edit.ZuzedIrud_SuggAddedLength = SavedAdded;
        Options.AutocorrectFlags = SavedAutocorrect;
        OptionsHolder().Flags = SavedHolderFlags;
        LayoutTest::TearDown();
    }
    static void Words(TSpellchecker& S, const std::vector<std::pair<std::string, int32_t>>& List) {
        for (const auto& [Text, Count] : List) S.ZuzedIrudWords.Count(Text, Count);
    }
    // One paragraph per text; the caret at the end of the last.
    void SetPars(const std::vector<std::string>& Texts, uint16_t Lang = 1033) {
        for (size_t I = 0; I < Texts.size(); ++I) {
            TStreamBuilder B;
            B.Item(csLanguage, Lang).Run(Texts[I]).Mark();
            test::SetParContent(*Doc, int32_t(I), B);
        }
        MakePos(int32_t(Texts.size() - 1), int32_t(Texts.back().size()), Doc->Caret);
    }
    std::vector<std::string> Find(const std::vector<std::string>& Texts, uint16_t Lang = 1033) {
        SetPars(Texts, Lang);
        M.FindZuzedIrudCandidates(Doc.get());
        return M.Candidates;
    }
    std::string ParText(int32_t I = 0) {
        const TPar& P = *Doc->Pars[size_t(I)];
        return std::string(reinterpret_cast<const char*>(P.TextBytes().Data), size_t(P.Length() - 1));
    }
    bool Has(const std::vector<std::string>& List, const std::string& Word) {
        return std::find(List.begin(), List.end(), Word) != List.end();
    }
};

TEST_F(ZuzedIrudCompletion, PrefixesThatGetNoCandidates) {
    Words(*Us, {{"house", 3}, {"houses", 1}, {"txt", 4}, {"txtfile", 2}});
    struct TCase {
        const char* Typed;
        bool Offered;
    } Cases[] = {
        {"ho", false},           // two characters
        {"hou", true},           // the third can
        {"file.hous", false},    // right after a full stop
        {"file.txtf", false},
        {"a hou ", false},       // after a separator
        {"hou", true},
    };
    for (const TCase& C : Cases) EXPECT_EQ(!Find({C.Typed}).empty(), C.Offered) << C.Typed;
    // Completion switched off.
    SetEditFlagsOption(SavedEdit & ~0x1000u);
    EXPECT_TRUE(Find({"hou"}).empty());
}

TEST_F(ZuzedIrudCompletion, CandidatesMustAddTheConfiguredLength) {
    Words(*Us, {{"house", 3}, {"houses", 1}});
    EXPECT_EQ(Find({"hous"}), (std::vector<std::string>{"houses"}));
    Options.Edit.ZuzedIrud_SuggAddedLength = 1;
    EXPECT_EQ(Find({"hous"}), (std::vector<std::string>{"house", "houses"}));
    EXPECT_EQ(M.PrefixOffset, 0);
    EXPECT_EQ(M.PrefixLength, 4);
    EXPECT_EQ(M.ZuzedIrudSpellchecker, Us);
}

TEST_F(ZuzedIrudCompletion, CaseFollowsTheTypedPrefix) {
    Words(*Us, {{"household", 1}});
    EXPECT_EQ(Find({"Hou"}), (std::vector<std::string>{"Household"}));
    EXPECT_EQ(Find({"HOU"}), (std::vector<std::string>{"HOUSEHOLD"}));
    EXPECT_EQ(Find({"hou"}), (std::vector<std::string>{"household"}));
}

TEST_F(ZuzedIrudCompletion, DeterminersAskForPluralOrSingular) {
    Options.Edit.ZuzedIrud_SuggAddedLength = 1;
    Words(*Us, {{"house", 3}});
    // "two" wants a plural: English adds it beside the singular.
    const auto Two = Find({"we saw two hous"});
    EXPECT_TRUE(Has(Two, "house"));
    EXPECT_TRUE(Has(Two, "houses"));
    EXPECT_FALSE(Has(Find({"we saw the hous"}), "houses"));
    // "one" wants the singular: a plural candidate gives way to it.
    Us->ZuzedIrudWords.Clear();
    Words(*Us, {{"houses", 3}});
    EXPECT_EQ(Find({"just one hous"}), (std::vector<std::string>{"house"}));
    // Two words before the prefix count as one determiner ("there are").
    Us->ZuzedIrudWords.Clear();
    Words(*Us, {{"house", 3}});
    EXPECT_TRUE(Has(Find({"there are hous"}), "houses"));
}

TEST_F(ZuzedIrudCompletion, LongestTypedPhraseWinsWithinTheCap) {
    Words(*Us, {{"new york", 4}, {"newspaper", 1}});
    EXPECT_EQ(Find({"we flew to new yo"}), (std::vector<std::string>{"new york"}));
    EXPECT_EQ(M.PrefixOffset, 11);
    // A prefix never reaches further back than 63 characters: a long word cut by
    // the limit is passed over whole.
    const std::string Long(70, 'x');
    Words(*Us, {{"houses", 1}});
    EXPECT_EQ(Find({Long + " hou"}), (std::vector<std::string>{"houses"}));
    EXPECT_EQ(M.PrefixOffset, 71);
    EXPECT_LE(M.PrefixLength, 63);
}

TEST_F(ZuzedIrudCompletion, RankingByPhrasesBeforeThePrefixAndCounts) {
    Words(*Us, {{"household", 1}, {"housing", 9}, {"houses", 4}});
    // Without context the most used comes first.
    EXPECT_EQ(Find({"my hou"}).front(), "housing");
    // A phrase typed before wins: two words before (x60) over one (x20).
    Us->ZuzedIrudPairs.Count("the household", 1);
    Us->ZuzedIrudPairs.Count("buy the houses", 1);
    EXPECT_EQ(Find({"we buy the hou"}), (std::vector<std::string>{"houses", "household", "housing"}));
    EXPECT_EQ(Find({"not the hou"}).front(), "household");
}

TEST_F(ZuzedIrudCompletion, FormsOfOneWordStayTogetherOnceTheWordSetsAreLoaded) {
    Words(*Us, {{"began", 5}, {"beggar", 4}, {"begun", 1}});
    EXPECT_EQ(Find({"we beg"}), (std::vector<std::string>{"began", "beggar", "begun"}));
    GetOverusedWordsLangData(1033);
    OptionsHolder().Flags |= 4;
    EXPECT_EQ(Find({"we beg"}), (std::vector<std::string>{"began", "begun", "beggar"}));
}

TEST_F(ZuzedIrudCompletion, NearbyTextCountsOnlyWithinTheBudget) {
    Words(*Us, {{"household", 2}, {"housing", 3}});
    const std::vector<std::string> Text = {"household chores and household items and household goods", "x", "x", "the hou"};
    // A clock that stands still: the nearby text is read whole and decides
    // (a real clock could run out on a loaded machine).
    uint32_t Now = 1000;
    SetZuzedIrudClock([&Now] { return Now; });
    EXPECT_EQ(Find(Text).front(), "household");
    EXPECT_EQ(M.LastZuzedIrudScanMs, 0u);
    // A clock that jumps 30 ms at every look: reading the paragraphs (all new
    // here) stops before it reaches the far one, and the use counts decide.
    SetZuzedIrudClock([&Now] { return Now += 30; });
    EXPECT_EQ(Find(Text).front(), "housing");
    // Once the kept word index holds every paragraph, the whole text counts
    // without being read again, however slow the clock.
    SetZuzedIrudClock(nullptr);
    M.FindZuzedIrudCandidates(Doc.get());
    ASSERT_TRUE(ZuzedIrudWordIndex(*Doc, 1033).Complete());
    SetZuzedIrudClock([&Now] { return Now += 30; });
    M.FindZuzedIrudCandidates(Doc.get());
    EXPECT_EQ(M.Candidates.front(), "household");
}

TEST_F(ZuzedIrudCompletion, TheBackgroundFillsTheWordIndexSoAKeyCountsTheWholeText) {
    Words(*Us, {{"household", 2}, {"housing", 3}});
    // The word that the text favours stands only far from the caret.
    std::vector<std::string> Text(400, "nothing to see");
    Text.front() = "household chores and household items and household goods";
    Text.back() = "the hou";
    SetPars(Text);
    // A key's own look at the text runs out of time before it gets there.
    uint32_t Now = 1000;
    SetZuzedIrudClock([&Now] { return Now += 30; });
    M.FindZuzedIrudCandidates(Doc.get());
    ASSERT_FALSE(M.Candidates.empty());
    EXPECT_EQ(M.Candidates.front(), "housing");
    // Slices that end on the clock (1 ms a look) fill the index.
    SetZuzedIrudClock([&Now] { return Now += 1; });
    int Slices = 1;
    while (ZuzedIrudIndexSlice(*Doc, 4)) ASSERT_LT(++Slices, 1000);
    EXPECT_GT(Slices, 2) << "one slice did all the work";
    EXPECT_TRUE(ZuzedIrudWordIndex(*Doc, 1033).Complete());
    SetZuzedIrudClock([&Now] { return Now += 30; });
    M.FindZuzedIrudCandidates(Doc.get());
    ASSERT_FALSE(M.Candidates.empty());
    EXPECT_EQ(M.Candidates.front(), "household");
    // Without word completion there is nothing to fill.
    SetEditFlagsOption(EditFlagsOption() & ~0x1000u);
    SetPars({"household goods again"});
    EXPECT_FALSE(ZuzedIrudIndexSlice(*Doc, 1000));
    TZcWordIndex& Index = ZuzedIrudWordIndex(*Doc, 1033);
    Index.Sync();
    EXPECT_FALSE(Index.Complete()) << "the edited paragraph was read without word completion";
}

// The index reads a paragraph whose text stream is kept in its content without
// giving it a copy of its own: it reads every paragraph of a long document.
TEST_F(ZuzedIrudCompletion, IndexLeavesAParagraphsSharedTextShared) {
    SetPars({"household goods again"});
    TPar& P = *Doc->Pars[0];
    P.ShareTextWithContent();
    ASSERT_TRUE(P.TextInContent());
    TZcWordIndex& Index = ZuzedIrudWordIndex(*Doc, 1033);
    Index.Sync();
    Index.Build(0);
    EXPECT_GE(Index.Find("household"), 0);
    EXPECT_GE(Index.Find("goods"), 0);
    EXPECT_TRUE(P.TextInContent());
}

// A document whose paragraphs hold the candidates as words and phrases, with
// the cases that split or join them differently: letter case, typographic
// quotes, hyphens, apostrophes, tabs and double spaces.
class ZuzedIrudNearbyIndex : public ZuzedIrudCompletion {
protected:
    static std::vector<std::string> NearbyTexts() {
        const std::vector<std::string> Kinds = {
            "The house party and the House Party games were held at the house-boat.",
            "\x93Houses\x94 and \x91housing\x92 near the household, the house party games.",
            "houseboat house  party house party games house",
            "HOUSE PARTY GAMES in the house party-games hall",
            "nothing here at all",
            "the house's roof and houses' doors",
            "house,party house party house",
        };
        std::vector<std::string> Texts;
        for (size_t I = 0; I < 31; ++I) Texts.push_back(Kinds[(I * 3) % Kinds.size()]);
        return Texts;
    }
    void SetUp() override {
        ZuzedIrudCompletion::SetUp();
        // The comparisons need every paragraph read: a clock that stands still keeps
        // the time budget from ending a search early on a busy machine.
        SetZuzedIrudClock([] { return 0u; });
        Words(*Us, {{"house", 5}, {"houses", 2}, {"household", 1}, {"housing", 3}, {"house party", 4},
                    {"house party games", 2}, {"houseboat", 1}});
    }
    void TearDown() override {
        SetZuzedIrudWordIndexEnabled(true);
        ZuzedIrudCompletion::TearDown();
    }
    // The caret after "hou" in the paragraph that begins with Typed.
    void PlaceCaret(const std::string& Typed) {
        for (int32_t I = 0; I < Doc->ParCount(); ++I)
            if (ParText(I).rfind(Typed, 0) == 0) {
                MakePos(I, int32_t(Typed.size()), Doc->Caret);
                return;
            }
        FAIL() << "no paragraph begins with " << Typed;
    }
    struct TResult {
        std::vector<std::string> Candidates;
        std::vector<std::pair<std::string, int64_t>> Scores;
    };
    TResult Search(bool WithIndex) {
        SetZuzedIrudWordIndexEnabled(WithIndex);
        LastZuzedIrudNearbyScores().clear();
        M.FindZuzedIrudCandidates(Doc.get());
        SetZuzedIrudWordIndexEnabled(true);
        return {M.Candidates, LastZuzedIrudNearbyScores()};
    }
    // The search through the index gives what reading every paragraph gives, both
    // while it fills the index and once the index holds the whole document.
    void ExpectSameAsReading(const std::string& Where) {
        const TResult Reading = Search(false);
        ASSERT_FALSE(Reading.Scores.empty()) << Where;
        const TResult Filling = Search(true);
        EXPECT_TRUE(ZuzedIrudWordIndex(*Doc, 1033).Complete()) << Where;
        const TResult Kept = Search(true);
        for (const TResult* R : {&Filling, &Kept}) {
            EXPECT_EQ(R->Scores, Reading.Scores) << Where;
            EXPECT_EQ(R->Candidates, Reading.Candidates) << Where;
        }
    }
};

TEST_F(ZuzedIrudNearbyIndex, RanksAsReadingEveryParagraphDoes) {
    struct TCase {
        size_t Par;
        const char* Text;
        const char* Typed;   // the caret after it
    } Cases[] = {
        {15, "we went to the house party and the hou", "we went to the house party and the hou"},
        {0, "so the hou", "so the hou"},
        {30, "we like the hou and house party", "we like the hou"},
        {12, "the house party hou", "the house party hou"},
    };
    for (const TCase& C : Cases) {
        std::vector<std::string> Texts = NearbyTexts();
        Texts[C.Par] = C.Text;
        SetPars(Texts);
        PlaceCaret(C.Typed);
        ExpectSameAsReading(C.Text);
    }
    // The text counted: the scores moved from the use count plus 1 they start
    // from, the phrases' through the phrases grown from "house" (a longer phrase
    // found takes 3 from the shorter one it grew from).
    const TResult R = Search(true);
    auto ScoreOf = [&](const std::string& Text) {
        for (const auto& [T, S] : R.Scores)
            if (T == Text) return S;
        return int64_t(-1000);
    };
    EXPECT_NE(ScoreOf("house party"), 5);
    EXPECT_GT(ScoreOf("house party games"), 3);
    EXPECT_GT(ScoreOf("household"), 2);
}

TEST_F(ZuzedIrudNearbyIndex, EditedParagraphsAreReadAgain) {
    std::vector<std::string> Texts = NearbyTexts();
    const std::string Typed = "we went to the house party and the hou";
    Texts[15] = Typed;
    SetPars(Texts);
    PlaceCaret(Typed);
    ExpectSameAsReading("before editing");
    const int32_t Flags = 0;
    auto Edited = [&](const std::string& What) {
        PlaceCaret(Typed);
        ExpectSameAsReading(What);
    };
    // Text replaced inside a paragraph far from the caret.
    TDocPos A, B;
    MakePos(4, 0, A);
    MakePos(4, 7, B);
    AnsiString Text = "household house party games, housing";
    Doc->PerformEdit(17, {&A, &B, &Text, const_cast<int32_t*>(&Flags)});
    ASSERT_TRUE(Doc->Switch(dsEditCommitted));
    ASSERT_EQ(ParText(4).rfind("household house party", 0), 0u);
    Edited("a paragraph's text replaced");
    // Paragraphs removed (their objects go), then brought back and removed again.
    MakePos(20, 3, A);
    MakePos(24, 5, B);
    const int32_t Before = Doc->ParCount();
    Doc->PerformEdit(16, {nullptr, &A, &B, const_cast<int32_t*>(&Flags)});
    ASSERT_EQ(Doc->ParCount(), Before - 4);
    Edited("paragraphs deleted");
    Doc->Undo(true);
    ASSERT_EQ(Doc->ParCount(), Before);
    Edited("deletion undone");
    Doc->Redo();
    Edited("deletion redone");
    // Many paragraphs changed without a search in between: the index starts over.
    for (int32_t I = Doc->ParCount(), End = I + 1100; I < End; ++I)
        test::SetParContent(*Doc, I, test::TextPar(I % 2 ? "house party games" : "the household"));
    Edited("many paragraphs added");
    // Typing in the caret's paragraph: the word being typed grows.
    PlaceCaret(Typed);
    AnsiString Key = "s";
    Doc->PerformEdit(13, {&Key, const_cast<int32_t*>(&Flags)});
    const TResult Reading = Search(false);
    EXPECT_EQ(Search(true).Scores, Reading.Scores);
}

TEST_F(ZuzedIrudCompletion, FrenchElisionCompletesTheWordAfterTheApostrophe) {
    test::WriteFile(F.Path("fr.tlx"), "homme\r\nhommes\r\n");
    test::WriteFile(F.Path("fr-FR.qsp"), "[General]\r\nLanguage=1036\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=fr.tlx\r\n");
    M.Spellcheckers.push_back(std::make_unique<TSpellchecker>(M, F.Path("fr-FR.qsp")));
    TSpellchecker* Fr = M.FindSpellchecker(1036, true);
    ASSERT_NE(Fr, nullptr);
    ASSERT_EQ(Fr->Language, 1036u);
    Words(*Fr, {{"homme", 2}});
    EXPECT_EQ(Find({"l'hom"}, 1036), (std::vector<std::string>{"homme"}));
    EXPECT_EQ(M.PrefixOffset, 2);
    // The apostrophe is a letter again afterwards.
    EXPECT_FALSE(WordSeparators.Contains('\''));
}

TEST_F(ZuzedIrudCompletion, BritishTextAlsoOffersAmericanWordsItAccepts) {
    test::WriteFile(F.Path("en-GB.qsp"), "[General]\r\nLanguage=2057\r\n");
    M.Spellcheckers.push_back(std::make_unique<TSpellchecker>(M, F.Path("en-GB.qsp")));
    TSpellchecker* Gb = M.FindSpellchecker(2057, true);
    Us = M.FindSpellchecker(1033, true);
    ASSERT_TRUE(Gb && Us && Gb != Us);
    ASSERT_EQ(Gb->CheckWord("colours", nullptr, false, nullptr, 2057), wcCorrect);
    ASSERT_NE(Gb->CheckWord("colors", nullptr, false, nullptr, 2057), wcCorrect);
    Words(*Gb, {{"colourful", 1}});
    Words(*Us, {{"colours", 5}, {"colors", 7}, {"colony", 1}});
    const auto List = Find({"the colo"}, 2057);
    EXPECT_TRUE(Has(List, "colourful"));
    EXPECT_TRUE(Has(List, "colours"));
    EXPECT_TRUE(Has(List, "colony"));
    EXPECT_FALSE(Has(List, "colors"));
    EXPECT_EQ(M.ZuzedIrudSpellchecker, Gb);
}

TEST_F(ZuzedIrudCompletion, LearningCountsTheWordWithTheWordsBeforeIt) {
    SetPars({"we bought the house", "Garden"});
    auto Learn = [&](int32_t Par, int32_t From, int32_t To) {
        TDocRange R;
        RangeFromOffsets(Par, From, Par, To, R);
        M.LearnZuzedIrudPhrases(*Doc, R, *Us);
    };
    Learn(0, 14, 19);
    Learn(0, 14, 19);
    Learn(1, 0, 6);
    EXPECT_EQ(Us->ZuzedIrudPairs.Counts[size_t(Us->ZuzedIrudPairs.IndexOf("the house"))], 2);
    EXPECT_EQ(Us->ZuzedIrudPairs.Counts[size_t(Us->ZuzedIrudPairs.IndexOf("bought the house"))], 2);
    EXPECT_GE(Us->ZuzedIrudPairs.IndexOf("Garden"), 0);
    EXPECT_LT(Us->ZuzedIrudPairs.IndexOf("house"), 0);
    EXPECT_EQ(Us->ZuzedIrudPairs.Size(), 3u);
    // Two characters are too few.
    Learn(0, 11, 13);
    EXPECT_EQ(Us->ZuzedIrudPairs.Size(), 3u);
    // A password-protected document adds nothing while the exclusion is on.
    Doc->FormatId = 4;
    SetEditFlagsOption(EditFlagsOption() | 0x4000);
    Learn(0, 3, 9);
    EXPECT_EQ(Us->ZuzedIrudPairs.Size(), 3u);
    SetEditFlagsOption(EditFlagsOption() & ~0x4000u);
    Learn(0, 3, 9);
    EXPECT_GE(Us->ZuzedIrudPairs.IndexOf("we bought"), 0);
}

TEST_F(ZuzedIrudCompletion, AcceptingReplacesThePrefixAndUndoesAsOne) {
    Words(*Us, {{"household", 3}, {"housing", 1}});
    ASSERT_FALSE(Find({"my hou"}).empty());
    ASSERT_TRUE(M.AcceptZuzedIrudCandidate(*Doc, "household"));
    EXPECT_EQ(ParText(), "my household");
    EXPECT_EQ(Doc->Caret.Offset, 12);
    // Up by two, down by one for the word itself: one more than before.
    EXPECT_EQ(Us->ZuzedIrudWords.Counts[size_t(Us->ZuzedIrudWords.IndexOf("household"))], 4);
    EXPECT_GE(Us->ZuzedIrudPairs.IndexOf("my household"), 0);
    Doc->Undo(true);
    EXPECT_EQ(ParText(), "my hou");
    // A stale prefix (the caret moved) accepts nothing.
    Find({"my hou"});
    MakePos(0, 2, Doc->Caret);
    EXPECT_FALSE(M.AcceptZuzedIrudCandidate(*Doc, "household"));
    EXPECT_EQ(ParText(), "my hou");
}

TEST_F(ZuzedIrudCompletion, AcceptingAPhraseRunsAutoCorrectAtItsFirstSeparator) {
    const bool MadeManager = AutocorrectManager() == nullptr;
    CreateAutocorrectManager();
    const bool HadKinds = EditKindAvailable(25);
    RegisterAutocorrectEditKinds();
    Options.AutocorrectFlags = 0x1BFF;
    Words(*Us, {{"teh end of it", 2}});
    ASSERT_FALSE(Find({"at teh e"}).empty());
    ASSERT_TRUE(M.AcceptZuzedIrudCandidate(*Doc, "teh end of it"));
    EXPECT_EQ(ParText(), "at the end of it");
    EXPECT_EQ(Doc->Caret.Offset, 16);
    if (!HadKinds) {
        RegisterEditKind(25, nullptr);
        RegisterEditKind(26, nullptr);
    }
    if (MadeManager) FreeAutocorrectManager();
}

TEST_F(ZuzedIrudCompletion, TypingInAWindowShowsThePopupAndEnterAccepts) {
    ReplaceSpellcheckManager(std::move(F.Manager));
    const TDocFormHooks Saved = DocFormHooks();
    InstallZuzedIrudTyping();
    DocFormHooks().AfterTypedCharacter = [](TDoc& D, uint8_t, bool Done) { OfferZuzedIrudCompletion(D, Done); };
    TSpellchecker* S = SpellcheckManager().FindSpellchecker(1033, true);
    ASSERT_NE(S, nullptr);
    Words(*S, {{"household", 3}, {"housing", 1}});
    TStreamBuilder B;
    B.Item(csFont, test::TimesFont()).Item(csSize, 24).Item(csLanguage, 1033).Mark();
    test::SetParContent(*Doc, 0, B);
    TDocForm* Form = test::ShowFocusedDocForm(*Doc, 600, 300);
    auto Send = [Form](int Key, const QString& Text) {
        QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
        QApplication::sendEvent(Form, &Press);
        QKeyEvent Release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
        QApplication::sendEvent(Form, &Release);
    };
    for (char C : std::string("ho")) Send(C - 32, QString(QChar(C)));
    EXPECT_FALSE(WordCompletionPopupShown());
    Send('U', QStringLiteral("u"));
    ASSERT_TRUE(WordCompletionPopupShown());
    ASSERT_NE(WordCompletionForm(), nullptr);
    EXPECT_EQ(WordCompletionForm()->LstBx->count(), 2);
    Send(Qt::Key_Down, QString());
    const std::string Chosen = WordCompletionChoice();
    Send(Qt::Key_Return, QString());
    EXPECT_FALSE(WordCompletionPopupShown());
    EXPECT_EQ(ParText(), Chosen);
    EXPECT_EQ(Doc->ParCount(), 1);
    HideTypingPopupLists();
    delete Form;
    Doc.reset();
    SetActiveDoc(nullptr);
    DocFormHooks() = Saved;
    ReplaceSpellcheckManager(nullptr);
}

} // namespace QV_FILE_NS
} // namespace qv
