// The renumbering pass runs after every edit that touches lists and visits every
// paragraph: over a 1,000-page document (20,000 paragraphs, every third one in a
// two-level list) a pass that finds every number unchanged must stay a matter of
// milliseconds. Preparing the tab table of a run of paragraphs with the same tabs
// costs one preparation.
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/TabManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace qv;

std::unique_ptr<TDoc> BuildListDocument() {
    auto Doc = std::make_unique<TDoc>(true);
    TAutoList* List = Doc->AddList();
    List->Levels[0].LevelText = WideString(1, u'\0') + u".";
    List->Levels[1].LevelText = WideString(1, u'\0') + u"." + WideString(1, u'\1') + u".";
    List->Levels[1].NumberStyle = nsLowerLetter;
    TMemory Content;
    for (int32_t I = 0; I < 20000; ++I) {
        Content.Clear();
        Content.AppendText("A paragraph of ordinary text that belongs to the document body.");
        AppendContentItem(Content, icSpecialChar, tcParMark);
        TPar* P = I == 0 ? Doc->Pars[0].get() : Doc->AddPar(stMain);
        P->SetContent(Content.Data, Content.Size);
        if (I % 3 == 0) {
            SetParFormatField(P->ParFormat, paList, List->Ref());
            SetParFormatField(P->ParFormat, paListLevel, (I / 3) % 4 == 0 ? 0 : 1);
        }
    }
    return Doc;
}

void BM_RenumberUnchangedLists(benchmark::State& State) {
    auto Doc = BuildListDocument();
    Doc->UpdateListNumbers();
    for (auto _ : State) Doc->UpdateListNumbers();
}
BENCHMARK(BM_RenumberUnchangedLists)->Unit(benchmark::kMillisecond);

void BM_RenumberFirstPass(benchmark::State& State) {
    for (auto _ : State) {
        State.PauseTiming();
        auto Doc = BuildListDocument();
        State.ResumeTiming();
        Doc->UpdateListNumbers();
        State.PauseTiming();
        Doc.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_RenumberFirstPass)->Unit(benchmark::kMillisecond);

void BM_PrepareTabsForParagraphRun(benchmark::State& State) {
    auto Doc = BuildListDocument();
    TTabTable Own{{PackTabStop(1000, tkLeft, 0), PackTabStop(3000, tkDecimal, 0)}};
    const int32_t Set = TabManager().InternTabList(Own);
    for (auto& P : Doc->Pars) SetParFormatField(P->ParFormat, paTabs, Set);
    for (auto _ : State)
        for (auto& P : Doc->Pars) TabManager().PrepareForPar(*P);
}
BENCHMARK(BM_PrepareTabsForParagraphRun)->Unit(benchmark::kMillisecond);

} // namespace
