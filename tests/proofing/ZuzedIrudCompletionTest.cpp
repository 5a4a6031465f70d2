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
        return std::string(reinterpret_cast<const char*>(P.Text.Data), size_t(P.Length() - 1));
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
    EXPECT_EQ(Find(Text).front(), "household");
    EXPECT_LE(M.LastZuzedIrudScanMs, ZuzedIrudScanBudgetMs);
    // A clock that jumps 30 ms at every look: the scan stops before it reaches
    // the far paragraph, and the use counts decide.
    uint32_t Now = 1000;
    SetZuzedIrudClock([&Now] { return Now += 30; });
    EXPECT_EQ(Find(Text).front(), "housing");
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
