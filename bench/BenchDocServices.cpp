// The word-frequency pass behind the overused-words check must stay close to
// linear in the document's length: a generated document of up to 1,000 pages
// (20 paragraphs of about 25 words a page, a vocabulary of a few thousand words
// and some stock phrases that repeat) is analysed from scratch ("Cold": every
// paragraph's word list is built anew) and after an edit elsewhere ("Warm": the
// paragraphs' word lists are reused). The complexity fit reports the growth.
#include "document/Doc.h"
#include "document/Par.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace qv;

constexpr int32_t ParsPerPage = 20;

struct TBenchRandom {
    uint32_t State = 12345;
    uint32_t Next(uint32_t Limit) {
        State = State * 1664525u + 1013904223u;
        return (State >> 8) % Limit;
    }
};

std::vector<std::string> MakeVocabulary() {
    static const char* const Syllables[] = {"ka", "lo", "mi", "ter", "san", "do", "re", "vi", "nu", "pel",
                                            "or", "an", "bel", "cu", "fen", "gar", "hi", "jo", "qua", "zen"};
    std::vector<std::string> Words = {"the", "a", "and", "of", "to", "in", "is", "that", "it", "was"};
    TBenchRandom R;
    while (Words.size() < 3000) {
        std::string W;
        const uint32_t N = 1 + R.Next(3);
        for (uint32_t I = 0; I < N; ++I) W += Syllables[R.Next(20)];
        Words.push_back(W);
    }
    return Words;
}

std::unique_ptr<TDoc> BuildDocument(int32_t Pages) {
    static const std::vector<std::string> Vocabulary = MakeVocabulary();
    static const char* const Stock[] = {"as a matter of fact", "at the end of the day", "in other words",
                                        "for the time being"};
    auto Doc = std::make_unique<TDoc>(true);
    TBenchRandom R;
    TMemory Content;
    for (int32_t I = 0; I < Pages * ParsPerPage; ++I) {
        Content.Clear();
        AppendCharFormatItems(Content, DefaultCharFormat);
        AppendContentItem(Content, csLanguage, 1033);
        std::string Text;
        for (int32_t S = 0; S < 2; ++S) {
            if (R.Next(4) == 0) Text += std::string(Stock[R.Next(4)]) + ", ";
            const uint32_t Words = 8 + R.Next(8);
            for (uint32_t W = 0; W < Words; ++W) {
                // Common words often, the rest of the vocabulary evenly.
                const std::string& Word = R.Next(3) == 0 ? Vocabulary[R.Next(10)] : Vocabulary[R.Next(3000)];
                Text += W == 0 ? std::string(1, char(Word[0] - 32)) + Word.substr(1) : Word;
                Text += W + 1 < Words ? " " : ". ";
            }
        }
        Content.AppendText(Text);
        AppendContentItem(Content, icSpecialChar, tcParMark);
        TPar* Par = I == 0 ? Doc->Pars[0].get() : Doc->AddPar(stMain);
        Par->SetContent(Content.Data, Content.Size);
    }
    return Doc;
}

// Each benchmark builds and frees its own document, so that no document outlives
// the program-wide pools at exit.
void WordFrequenciesCold(benchmark::State& State) {
    auto Built = BuildDocument(int32_t(State.range(0)));
    TDoc& Doc = *Built;
    for (auto _ : State) {
        State.PauseTiming();
        Doc.WordFrequencyList.reset();
        for (auto& P : Doc.Pars) P->Flags &= uint16_t(~pflWordListValid);
        State.ResumeTiming();
        Doc.ComputeWordFrequencies();
        benchmark::DoNotOptimize(Doc.WordFrequencyList->size());
    }
    State.counters["entries"] = double(Doc.WordFrequencyList->size());
    State.SetComplexityN(State.range(0));
}
BENCHMARK(WordFrequenciesCold)->RangeMultiplier(2)->Range(125, 1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void WordFrequenciesWarm(benchmark::State& State) {
    auto Built = BuildDocument(int32_t(State.range(0)));
    TDoc& Doc = *Built;
    Doc.ComputeWordFrequencies();
    for (auto _ : State) {
        Doc.WordFrequencyList.reset();   // as after an edit: the list is built again
        Doc.ComputeWordFrequencies();
        benchmark::DoNotOptimize(Doc.WordFrequencyList->size());
    }
    State.SetComplexityN(State.range(0));
}
BENCHMARK(WordFrequenciesWarm)->RangeMultiplier(2)->Range(125, 1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void QuickWordCount(benchmark::State& State) {
    auto Built = BuildDocument(int32_t(State.range(0)));
    TDoc& Doc = *Built;
    TDocStatistics S;
    for (auto _ : State) {
        Doc.SetSwitch(dsQuickWordCount, true);
        Doc.GetStatistics(false, S);
        Doc.SetSwitch(dsQuickWordCount, false);
        benchmark::DoNotOptimize(S.Counts[scWords]);
    }
    State.counters["words"] = double(S.Counts[scWords]);
}
BENCHMARK(QuickWordCount)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
