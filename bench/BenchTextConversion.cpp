// Every paste of Unicode text and every DOCX/ODT/HTML reader converts text into
// code-page runs; every writer of those formats converts it back to UTF-8.
#include "foundation/Locale.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Mixes Latin, Cyrillic, Greek and accented letters so that no single-byte page holds the whole
// text. No character here needs a surrogate pair, so the cut to Length can't split one.
std::u16string MixedText(size_t Length) {
    const std::u16string Piece = u"The quick \u0436\u0443\u043A brown \u03B1\u03B2 fox, na\u00EFve caf\u00E9 \u0151\u0171 ";
    std::u16string Text;
    while (Text.size() < Length) Text += Piece;
    Text.resize(Length);
    return Text;
}

} // namespace

static void CodePageRuns(benchmark::State& State) {
    std::u16string Text = MixedText(size_t(State.range(0)));
    // One byte for each UTF-16 unit.
    std::string Target(Text.size(), '\0');
    std::vector<int32_t> Pages, Ends;
    for (auto _ : State) {
        qv::WideToCodePageRuns(Text.data(), Target.data(), int(Text.size()), Pages, Ends);
        benchmark::DoNotOptimize(Target.data());
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(CodePageRuns)->Range(1 << 10, 1 << 18);

// Both directions are timed together; the items counted are UTF-16 units, not UTF-8 bytes.
static void Utf8RoundTrip(benchmark::State& State) {
    std::u16string Text = MixedText(size_t(State.range(0)));
    for (auto _ : State) {
        std::string Utf8 = qv::WideToUtf8(Text);
        benchmark::DoNotOptimize(qv::Utf8ToWide(Utf8));
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(Utf8RoundTrip)->Range(1 << 10, 1 << 18);

static void DoubleBytePage(benchmark::State& State) {
    std::u16string Text;
    // Runs through the ideographs 0x4E00 to 0x55CF and then starts again: 1,024 characters are all
    // different, while 8,192 go round about four times.
    for (int I = 0; I < State.range(0); ++I) Text.push_back(char16_t(0x4E00 + I % 2000));
    for (auto _ : State) {
        std::string Bytes = qv::WideToCodePage(Text, 936);
        benchmark::DoNotOptimize(qv::CodePageToWide(Bytes, 936));
    }
    State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(DoubleBytePage)->Range(1 << 10, 1 << 16);
