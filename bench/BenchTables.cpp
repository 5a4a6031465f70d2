// Table queries in a document made of one 2,000-row table: the first
// GetTableRange walks the table, every later one is a cache look-up; the
// selection kind asked for at each command-state refresh likewise. Typing into
// the middle of such a table, laid out in pages, with the post-edit update of a
// shown document: the 99th percentile of a keystroke must stay under 5 ms, also
// for the keys that make a row grow by a line and move the rows below it.
// `docbench type` gives the same figures for the file that QV_TABLE_BENCH_RTF
// names (written here when it is set).
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "foundation/FontManager.h"
#include "document/Par.h"
#include "document/TableRow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr int32_t BenchTableRows = 2000;

std::unique_ptr<TDoc> TableBenchDocument(int32_t Cells = 3) {
    auto Doc = std::make_unique<TDoc>(true);
    Doc->SetSwitch(dsHeadless, false);
    auto Mark = [](TPar& P) { SetParFormatField(P.ParFormat, paTableLevel, 1); };
    TMemory Content;
    for (int32_t R = 0; R < BenchTableRows; ++R) {
        TTableRow* Row = Doc->AddTableRow();
        for (int32_t C = 0; C < Cells; ++C) {
            Row->Cells.push_back(TTableCell{2000 * (C + 1)});
            Row->Format.Paddings = {108, 0, 108, 0};
            Content.Clear();
            AppendCharFormatItems(Content, DefaultCharFormat);
            Content.AppendText("cell " + std::to_string(R) + "." + std::to_string(C));
            AppendContentItem(Content, icCellEnd, 0);
            TPar* P = R == 0 && C == 0 ? Doc->Pars[0].get() : Doc->AddPar(stMain);
            P->SetContent(Content.Data, Content.Size);
            Mark(*P);
        }
        Content.Clear();
        AppendCharFormatItems(Content, DefaultCharFormat);
        AppendContentItem(Content, icRowEnd, Row->Ref());
        TPar* End = Doc->AddPar(stMain);
        End->SetContent(Content.Data, Content.Size);
        Mark(*End);
    }
    Content.Clear();
    AppendContentItem(Content, icSpecialChar, tcParMark);
    Doc->AddPar(stMain)->SetContent(Content.Data, Content.Size);
    return Doc;
}

// The same table as RTF, for `docbench type`.
void WriteTableBenchRtf(const std::string& Path) {
    std::ofstream Out(Path, std::ios::binary);
    Out << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24\n";
    for (int32_t R = 0; R < BenchTableRows; ++R) {
        Out << "\\trowd\\cellx2000\\cellx4000\\cellx6000";
        for (int32_t C = 0; C < 3; ++C) Out << "\\intbl cell " << R << "." << C << "\\cell";
        Out << "\\row\n";
    }
    Out << "\\pard\\par}\n";
}

void TableRangeFirstQuery(benchmark::State& State) {
    auto Doc = TableBenchDocument();
    TDocRange R;
    for (auto _ : State) {
        Doc->ClearTableCache();
        Doc->GetTableRange(Doc->ParCount() / 2, R);
        benchmark::DoNotOptimize(R);
    }
}
BENCHMARK(TableRangeFirstQuery)->Unit(benchmark::kMicrosecond);

void TableRangeCachedQuery(benchmark::State& State) {
    auto Doc = TableBenchDocument();
    TDocRange R;
    Doc->GetTableRange(0, R);
    int32_t P = 0;
    for (auto _ : State) {
        P = (P + 7919) % (Doc->ParCount() - 1);
        Doc->GetTableRange(P, R);
        benchmark::DoNotOptimize(R);
    }
    State.counters["walks"] = double(Doc->TableCacheMisses);
}
BENCHMARK(TableRangeCachedQuery)->Unit(benchmark::kNanosecond);

// A table of one column: the caret's row is a whole row, so the classification
// goes on to the table's range.
void TableSelectionKindAtCaret(benchmark::State& State) {
    auto Doc = TableBenchDocument(1);
    if (const char* Path = std::getenv("QV_TABLE_BENCH_RTF")) WriteTableBenchRtf(Path);
    Doc->MoveCaretTo(Doc->ParCount() / 2, 0, 0, 0);
    Doc->SelectionChanged();
    for (auto _ : State) benchmark::DoNotOptimize(Doc->GetTableSelectionKind());
    State.counters["walks"] = double(Doc->TableCacheMisses);
}
BENCHMARK(TableSelectionKindAtCaret)->Unit(benchmark::kMicrosecond);

// 1,000 keys typed into a cell in the middle of the laid-out table, each a
// committed edit followed by the post-edit update (pagination of the pages it
// changed), as a document window runs it. About one key in fifteen wraps the
// cell's text onto a new line, so the row grows and every row below it moves.
void TableTypingKeystroke(benchmark::State& State) {
    CreateSharedGraphics();
    std::vector<double> Times;
    for (auto _ : State) {
        State.PauseTiming();
        auto Doc = TableBenchDocument();
        Doc->PaginateAll();
        Doc->MoveCaretTo(Doc->ParCount() / 2, 4, 0, 0);
        State.ResumeTiming();
        Times.clear();
        const int32_t Flags = 0;
        for (int32_t I = 0; I < 1000; ++I) {
            AnsiString Key(1, I % 6 == 5 ? ' ' : char('a' + I % 26));
            const auto Start = std::chrono::steady_clock::now();
            Doc->PerformEdit(13, {&Key, const_cast<int32_t*>(&Flags)});
            Times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
        }
        State.PauseTiming();
        Doc.reset();
        State.ResumeTiming();
    }
    std::sort(Times.begin(), Times.end());
    State.counters["median_ms"] = Times[Times.size() / 2];
    State.counters["p99_ms"] = Times[Times.size() * 99 / 100];
    State.counters["max_ms"] = Times.back();
}
BENCHMARK(TableTypingKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
