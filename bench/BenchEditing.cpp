// Typing in a long document must cost the same as in a short one: one character
// through the edit entry (recorded, post-edit update, committed) in a 1,000-page
// document (20,000 paragraphs), and undoing and redoing a thousand of them.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/PostEdit.h"
#include "document/UndoSteps.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace qv;

const std::string Sentence = "The quick brown fox jumps over the lazy dog and keeps running across the field. ";

std::unique_ptr<TDoc> LongEditableDocument(int32_t Pars) {
    auto Doc = std::make_unique<TDoc>(true);
    Doc->SetSwitch(dsHeadless, false);   // keeps its history as a shown document does
    TMemory Content;
    for (int32_t I = 0; I < Pars; ++I) {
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

// A one-character insertion at the caret, as typing makes it.
void BenchTypeAtCaret(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    const TMemory& Text = Call.Arg<TMemory>(0);
    auto Step = TInsDelOperation::Insertion(Doc, Doc.Caret, Text.Data, Text.Size, 0);
    TInsDelOperation* Raw = Step.get();
    TSubOperation::Perform(std::move(Step));
    Doc.CurrentPostActions().CaretAfter = Raw->EndPosition();
}

void TypeInLongDocument(benchmark::State& State) {
    TEditKindOverride Typing(12, BenchTypeAtCaret);
    auto Doc = LongEditableDocument(int32_t(State.range(0)));
    Doc->MoveCaretTo(Doc->ParCount() / 2, 10, 0, 0);
    TMemory Text;
    Text.AppendText("x");
    int32_t Breaks = 0;
    for (auto _ : State) Doc->PerformEdit(12, {&Text, &Breaks, nullptr});
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(TypeInLongDocument)->Arg(200)->Arg(20000)->Unit(benchmark::kMicrosecond);

void UndoAndRedoAThousandEdits(benchmark::State& State) {
    TEditKindOverride Typing(12, BenchTypeAtCaret);
    auto Doc = LongEditableDocument(20000);
    Doc->MoveCaretTo(10000, 10, 0, 0);
    TMemory Text;
    Text.AppendText("x");
    int32_t Breaks = 0;
    for (int32_t I = 0; I < 1000; ++I) Doc->PerformEdit(12, {&Text, &Breaks, nullptr});
    for (auto _ : State) {
        Doc->UndoAll();
        Doc->RedoAll();
    }
}
BENCHMARK(UndoAndRedoAThousandEdits)->Unit(benchmark::kMillisecond);

} // namespace
