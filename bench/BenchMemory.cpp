// Appends of single bytes and integers are the writers' inner loop; doubling
// keeps them amortised constant.
#include "foundation/Memory.h"

#include <benchmark/benchmark.h>

static void AppendBytes(benchmark::State& State) {
    for (auto _ : State) {
        qv::TMemory M;
        for (int I = 0; I < State.range(0); ++I) M.AppendByte(uint8_t(I));
        benchmark::DoNotOptimize(M.Data);
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(AppendBytes)->Range(1 << 10, 1 << 20);

static void InsertInMiddle(benchmark::State& State) {
    qv::TMemory M;
    M.SetSize(int32_t(State.range(0)));
    for (auto _ : State) {
        M.Insert("abcd", M.Size / 2, 4);
        M.Delete(M.Size / 2, 4);
    }
}
BENCHMARK(InsertInMiddle)->Range(1 << 10, 1 << 20);
