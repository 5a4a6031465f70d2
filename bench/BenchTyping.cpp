// Typing through the real typing edit: 10,000 characters typed one by one into the
// middle of a document, each a committed edit of its own (no layout yet). The time
// of one keystroke must not grow with the document: the same run in a 10-page and
// in a 1,000-page document, reported as the median and the 99th percentile.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Par.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qv;

// About 20 paragraphs of three lines to a page.
std::unique_ptr<TDoc> TypingBenchDocument(int32_t Pages) {
    static const std::string Sentence =
        "The quick brown fox jumps over the lazy dog and keeps running across the field. ";
    auto Doc = std::make_unique<TDoc>(true);
    Doc->SetSwitch(dsHeadless, false);   // keeps its history as a shown document does
    TMemory Content;
    for (int32_t I = 0; I < Pages * 20; ++I) {
        Content.Clear();
        Content.AppendText(Sentence);
        AppendContentItem(Content, csBold, 1);
        Content.AppendText("bold words");
        AppendContentItem(Content, csBold, 0);
        Content.AppendText(" and the rest of the paragraph.");
        AppendContentItem(Content, icSpecialChar, tcParMark);
        TPar* Par = I == 0 ? Doc->Pars[0].get() : Doc->AddPar(stMain);
        Par->SetContent(Content.Data, Content.Size);
    }
    return Doc;
}

void TypeTenThousandCharacters(benchmark::State& State) {
    const int32_t Pages = int32_t(State.range(0));
    std::vector<double> Times;
    for (auto _ : State) {
        State.PauseTiming();
        auto Doc = TypingBenchDocument(Pages);
        Doc->MoveCaretTo(Doc->ParCount() / 2, 20, 0, 0);
        State.ResumeTiming();
        Times.clear();
        Times.reserve(10000);
        const int32_t Flags = 0;
        for (int32_t I = 0; I < 10000; ++I) {
            // Words and a new paragraph now and then, as text is typed.
            AnsiString Key(1, I % 400 == 399 ? '\r' : I % 6 == 5 ? ' ' : char('a' + I % 26));
            const auto Start = std::chrono::steady_clock::now();
            Doc->PerformEdit(13, {&Key, const_cast<int32_t*>(&Flags)});
            Times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - Start).count());
        }
        State.PauseTiming();
        Doc.reset();
        State.ResumeTiming();
    }
    std::sort(Times.begin(), Times.end());
    State.counters["median_us"] = Times[Times.size() / 2];
    State.counters["p99_us"] = Times[Times.size() * 99 / 100];
    State.counters["pages"] = Pages;
}
BENCHMARK(TypeTenThousandCharacters)->Arg(10)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
