// Spelling-scan state, editing time, the most common language and the
// word-frequency pass.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/UndoSteps.h"
#include "foundation/Options.h"
#include "foundation/OverusedWords.h"
#include "platform/Locale.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace qv {
namespace QV_FILE_NS {

using test::TStreamBuilder;

// Gives each paragraph an explicit language item ahead of its text, since the language count and
// the word pass depend on it.
std::unique_ptr<TDoc> DsDoc(const std::vector<std::string>& Pars, int32_t Lang = 1033) {
    auto Doc = test::MakeEditableDoc();
    for (size_t I = 0; I < Pars.size(); ++I)
        test::SetParContent(*Doc, int32_t(I), TStreamBuilder().Item(csLanguage, Lang).Run(Pars[I]).Mark());
    return Doc;
}

// Copies both global query tables on construction and puts them back on destruction, so handlers
// set by a test do not reach the next one even when an ASSERT returns early.
struct TDsScope {
    TProofingQueries SavedProofing = ProofingQueries();
    TDispatcherQueries SavedDispatcher = DispatcherQueries();
    ~TDsScope() {
        ProofingQueries() = SavedProofing;
        DispatcherQueries() = SavedDispatcher;
    }
};

TEST(DocServices, EditingTimeCountsShortGapsOnly) {
    auto Doc = DsDoc({"x"});
    Doc->AccumulateEditTimeAt(100000);
    EXPECT_EQ(Doc->EditingTime, 1000);   // the first edit counts one second
    Doc->AccumulateEditTimeAt(120000);
    // Times are in milliseconds: the gap of 20000 is added to the 1000 already counted.
    EXPECT_EQ(Doc->EditingTime, 21000);
    Doc->AccumulateEditTimeAt(150000);   // exactly 30 seconds still counts
    EXPECT_EQ(Doc->EditingTime, 51000);
    Doc->AccumulateEditTimeAt(181000);   // 31 seconds count as one
    EXPECT_EQ(Doc->EditingTime, 52000);

    Doc->DocFileName = "/tmp/notes.rtf";
    Doc->TypedCharCount = 42;
    Doc->StoreWritingData();
    auto& Data = OptionsHolder().WritingData;
    auto It = std::find_if(Data.begin(), Data.end(), [](const TWritingDataEntry& E) { return E.Path == "/tmp/notes.rtf"; });
    ASSERT_NE(It, Data.end());
    // The editing time is stored in whole seconds, 52000 ms as 52.
    EXPECT_EQ(It->Values[0], 52);
    EXPECT_EQ(It->Values[1], 42);
    EXPECT_GT(It->Values[2], 0);
    // The writing data belongs to the global options, so the entry is removed again for later
    // tests.
    Data.erase(It);
}

TEST(DocServices, MostCommonLanguageBreaksTiesTowardTheStart) {
    auto Doc = DsDoc({"a", "b", "c"});
    const int32_t Langs[] = {1036, 1033, 1033};
    for (int32_t I = 0; I < 3; ++I)
        test::SetParContent(*Doc, I, TStreamBuilder().Item(csLanguage, Langs[I]).Run("w").Mark());
    // The loop replaced the languages given by DsDoc: 1033 now stands in two paragraphs, 1036 in
    // one.
    EXPECT_EQ(Doc->MostCommonLanguage(), 1033);
    test::SetParContent(*Doc, 3, TStreamBuilder().Item(csLanguage, 1036).Run("w").Mark());
    // 2 : 2. Walking back, English is first met at paragraph 2, French at 3: English wins.
    EXPECT_EQ(Doc->MostCommonLanguage(), 1033);
}

TEST(DocServices, SpellScanRestartsOnlyForOpenDocuments) {
    TDsScope Scope;
    auto Doc = DsDoc({"x"});
    Doc->SpellScanPhase = 1;
    Doc->RestartSpellScan();
    EXPECT_EQ(Doc->SpellScanPhase, 1);   // not one of the dispatcher's documents

    DispatcherQueries().IsOpenDocument = [](const TDoc&) { return true; };
    // A known misspelt word and a scan position are planted first, so that the checks below prove
    // the restart forgets both.
    Doc->MisspeltWordKnown = true;
    Doc->SpellScanPos.Par = 3;
    Doc->RestartSpellScan();
    EXPECT_EQ(Doc->SpellScanPhase, 5);
    EXPECT_TRUE(Doc->Switch(dsSpellMarksStale));
    EXPECT_FALSE(Doc->MisspeltWordKnown);
    EXPECT_EQ(Doc->SpellScanPos.Par, UnsetInt32);

    // The phase goes back to 1 while the document still counts as open, so an unchanged phase
    // shows that the switch alone blocks the restart.
    Doc->SpellScanPhase = 1;
    Doc->SetSwitch(dsNoBackgroundSpelling, true);
    Doc->RestartSpellScan();
    EXPECT_EQ(Doc->SpellScanPhase, 1);
}

TEST(DocServices, FindStartIsRememberedOnce) {
    auto Doc = DsDoc({"some text"});
    Doc->MoveCaretTo(0, 2, 0, 0);
    Doc->RememberFindStartPos();
    Doc->MoveCaretTo(0, 5, 0, 0);
    // The start at offset 2 is still remembered, so this call changes nothing. Only after
    // ForgetFindStartPos can a new start be taken.
    Doc->RememberFindStartPos();
    EXPECT_EQ(Doc->FindStart.Start.Offset, 2);
    Doc->ForgetFindStartPos();
    Doc->RememberFindStartPos();
    EXPECT_EQ(Doc->FindStart.Start.Offset, 5);
}

TEST(IsRejectedEnglishPhrase, JudgesByTheEdgeWords) {
    EXPECT_TRUE(IsRejectedEnglishPhrase("to be"));
    // The opening "to be" does not condemn a phrase by itself: with "honest" at the end it passes,
    // with "the" it is rejected.
    EXPECT_FALSE(IsRejectedEnglishPhrase("to be honest"));
    EXPECT_TRUE(IsRejectedEnglishPhrase("to be the"));
    // The capital letter makes no difference, and "house and" shows that the last word can reject
    // a phrase too.
    EXPECT_TRUE(IsRejectedEnglishPhrase("The house"));
    EXPECT_TRUE(IsRejectedEnglishPhrase("house and"));
    EXPECT_FALSE(IsRejectedEnglishPhrase("big house"));
}

// The entries of the list with their occurrence counts.
std::map<std::string, int32_t> Frequencies(TDoc& Doc) {
    std::map<std::string, int32_t> Out;
    for (const auto& [Text, Offset] : *Doc.WordFrequencyList) {
        int32_t Count = 0;
        // The list stores byte offsets into WordOccurrences. The group's count is a 4-byte number
        // right behind the first TWordRecord, and memcpy reads it without relying on alignment.
        std::memcpy(&Count, Doc.WordOccurrences.Data + Offset + sizeof(TWordRecord), 4);
        Out[Text] = Count;
    }
    return Out;
}

TEST(WordFrequencies, ListsWordsAndRepeatedPhrases) {
    auto Doc = DsDoc({"To be honest, the house works.", "To be honest, we like the house.", "Go to bed."});
    Doc->ComputeWordFrequencies();
    ASSERT_TRUE(Doc->WordFrequencyList);
    const auto F = Frequencies(*Doc);
    EXPECT_EQ(F.at("to"), 3);   // "to" and "To" form one group, shown as the text writes it inside a sentence
    EXPECT_EQ(F.at("house"), 2);
    EXPECT_EQ(F.at("works"), 1);   // a word that occurs once stays
    EXPECT_EQ(F.at("To be honest"), 2);
    // "the house" occurs twice and is still dropped, because its edge word rejects it. "house
    // works" and "Go to bed" occur once, and a phrase, unlike a single word, has to repeat.
    for (const char* Dropped : {"To be", "the house", "be honest", "house works", "Go to bed"})
        EXPECT_EQ(F.count(Dropped), 0u) << Dropped;
    EXPECT_EQ(Doc->MostCommonLang, 1033);

    // The list runs in the user's collation order.
    const auto& L = *Doc->WordFrequencyList;
    for (size_t I = 1; I < L.size(); ++I)
        EXPECT_LE(CompareStringInLanguage(GetUserDefaultLangID(), AnsiToWide(L[I - 1].first), AnsiToWide(L[I].first), true), 0)
            << L[I - 1].first << " / " << L[I].first;

    // Occurrences of a group run by paragraph, then offset.
    const auto It = std::find_if(L.begin(), L.end(), [](const auto& E) { return E.first == "house"; });
    const auto* R = reinterpret_cast<const TWordRecord*>(Doc->WordOccurrences.Data + It->second);
    // The occurrences of a group lie 20 bytes apart.
    const auto* Second = reinterpret_cast<const TWordRecord*>(Doc->WordOccurrences.Data + It->second + 20);
    EXPECT_EQ(R->Stamp, 0);
    // "To be honest, the " is 18 characters long, so "house" starts at offset 18. Stamp holds the
    // paragraph index here.
    EXPECT_EQ(R->Start, 18);
    EXPECT_EQ(Second->Stamp, 1);
}

TEST(WordFrequencies, CachedUntilTheHistoryMoves) {
    auto Doc = DsDoc({"alpha beta", "alpha beta"});
    Doc->ComputeWordFrequencies();
    const auto* First = Doc->WordFrequencyList.get();
    Doc->ComputeWordFrequencies();
    // The same list address shows that the second call kept the first result.
    EXPECT_EQ(Doc->WordFrequencyList.get(), First);   // nothing changed: nothing done

    auto Op = std::make_unique<TOperation>(*Doc, 0);
    // The step changes no text. The list is rebuilt all the same, because the cache follows the
    // undo history and not the content; the Undo below moves the history once more.
    Op->Steps.push_back(std::make_unique<TNullOperation>(*Doc, 0));
    Doc->CommitOperation(std::move(Op));
    Doc->ComputeWordFrequencies();
    EXPECT_NE(Doc->WordFrequencyList.get(), First);
    const auto* Second = Doc->WordFrequencyList.get();
    Doc->Undo(false);
    Doc->ComputeWordFrequencies();
    EXPECT_NE(Doc->WordFrequencyList.get(), Second);
}

TEST(WordFrequencies, EscLeavesNoListBehind) {
    TDsScope Scope;
    auto Doc = DsDoc({"alpha beta", "alpha beta"});
    ProofingQueries().CancelRequested = [] { return true; };
    Doc->ComputeWordFrequencies();
    // A cancelled pass leaves neither list nor occurrences, so the next call cannot mistake a
    // partial result for a cached one and computes from the start.
    EXPECT_FALSE(Doc->WordFrequencyList);
    EXPECT_EQ(Doc->WordOccurrences.Size, 0);
    ProofingQueries().CancelRequested = nullptr;
    Doc->ComputeWordFrequencies();
    ASSERT_TRUE(Doc->WordFrequencyList);
    EXPECT_EQ(Frequencies(*Doc).at("alpha beta"), 2);
}

TEST(WordFrequencies, ListedWordsAreMarkedAndKept) {
    auto Doc = DsDoc({"rare phrase here", "nothing else"});
    TOverusedWords_LangData& Data = GetOverusedWordsLangData(1033);
    // The phrase occurs once and would normally be dropped as unrepeated. Being on the user's list
    // for the document's language is what keeps it.
    Data.UserWordList.Add("rare phrase");
    Data.UserWordList.Sort();
    Doc->ComputeWordFrequencies();
    // The language data is shared, so the list is emptied right after the pass, before an ASSERT
    // could leave the test early.
    Data.UserWordList.Clear();
    const auto& L = *Doc->WordFrequencyList;
    const auto It = std::find_if(L.begin(), L.end(), [](const auto& E) { return E.first == "rare phrase"; });
    ASSERT_NE(It, L.end());
    EXPECT_EQ(reinterpret_cast<const TWordRecord*>(Doc->WordOccurrences.Data + It->second)->StopWord, 1);
}

} // namespace
} // namespace qv
