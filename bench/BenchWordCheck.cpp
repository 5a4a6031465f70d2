// The spelling pass the background check makes: every unit of a document found
// with FindWordFrom and judged with CheckWord (cache on, no suggestions), and the
// phrase check for what CheckWord rejects. Run over the 10-page and the 1,000-page
// documents of gen_big_rtf.py, so that the cost per word of the two can be
// compared; and the two hostile units: a thousand hyphens and ten thousand letters.
#include "bench/BenchSupport.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "foundation/Memory.h"
#include "proofing/SpellcheckManager.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace qv;
namespace fs = std::filesystem;

// A spellcheck folder of the benchmark's own with the English lexicons of the build.
struct TBenchSpelling {
    // Ends in a slash because file names are appended to it directly. The destructor removes the
    // folder with everything in it.
    std::string Folder;
    std::unique_ptr<TSpellcheckManager> Manager;
    // Stays nullptr when a lexicon can't be copied; the benchmarks test it and skip with an error.
    TSpellchecker* Spellchecker = nullptr;

    TBenchSpelling() {
        // Taken from the path of the running program, so the current directory doesn't matter.
        const std::string Shipped = fs::read_symlink("/proc/self/exe").parent_path().string() + "/Spellcheck/";
        Folder = "/tmp/qv-bench-spelling-" + std::to_string(getpid()) + "/";
        std::error_code Ec;
        fs::create_directories(Folder, Ec);
        for (const char* Name : {"english.zlx", "us.zlx"}) {
            fs::copy_file(Shipped + Name, Folder + Name, fs::copy_options::overwrite_existing, Ec);
            if (Ec) return;
        }
        // The descriptor and both lexicons are in place before ScanDescriptors looks at the
        // folder. 1033 is US English, the language asked for below.
        if (FILE* F = std::fopen((Folder + "en-US.qsp").c_str(), "wb")) {
            std::fputs("[General]\r\nLanguage=1033\r\n", F);
            std::fclose(F);
        }
        Manager = std::make_unique<TSpellcheckManager>(Folder);
        Manager->ScanDescriptors();
        Spellchecker = Manager->FindSpellchecker(1033, true);
    }
    ~TBenchSpelling() {
        // Members outlive the destructor's body, so without this the manager would still exist
        // while its folder is being deleted.
        Manager.reset();
        std::error_code Ec;
        fs::remove_all(Folder, Ec);
    }
};

// Made on first use and shared by all the benchmarks here; the folder goes when the program ends.
TBenchSpelling& Spelling() {
    static TBenchSpelling S;
    return S;
}

// Units counts only what was judged: addresses and words in a language without a spellchecker are
// left out.
struct TPassResult {
    int64_t Units = 0;
    int64_t Misspelt = 0;
};

// One background pass over every paragraph of the document.
TPassResult CheckDocument(TDoc& Doc, TSpellcheckManager& Manager) {
    TPassResult R;
    for (int32_t P = 0; P < Doc.ParCount(); ++P) {
        const int32_t Length = Doc.ParLength(P);
        int32_t Offset = 0;
        while (Offset < Length) {
            TDocPos Pos;
            MakePos(P, Offset, Pos);
            TWordSpan Span;
            uint16_t Lang = 0;
            Manager.FindWordFrom(Doc, Pos, Span, Lang);
            // The last test keeps the walk moving forward. With Offset 10, a span at 4 of length 5
            // ends at 9; following it would set Offset back to 10 and find the same span for ever,
            // so the walk steps to 11 instead.
            if (Span.Length > 0 && !Span.IsAddress && Span.Offset + Span.Length > Offset) {
                TSpellchecker* S = Manager.FindSpellchecker(Lang, true);
                if (S) {
                    const std::string Text = GetSpellText(Doc, Span, Lang);
                    const TWordPosition Where{Span.Par, Span.Offset, Span.Length};
                    ++R.Units;
                    // The context check runs only for units CheckWord rejects, and both must
                    // reject a unit for it to count.
                    if (S->CheckWord(Text, &Where, true, nullptr, Lang) == wcMisspelt &&
                        S->CheckWordInContext(Doc, Where, Lang, nullptr, Text) == wcMisspelt)
                        ++R.Misspelt;
                }
                // Also steps over the character that follows the unit: one at 4 of length 5
                // continues at 10.
                Offset = Span.Offset + Span.Length + 1;
            } else {
                ++Offset;
            }
        }
    }
    return R;
}

void SpellcheckDocument(benchmark::State& State, int Pages) {
    TBenchSpelling& S = Spelling();
    if (!S.Spellchecker) {
        State.SkipWithError("the compiled lexicons are missing");
        return;
    }
    // The document is generated and opened before the timed loop, so neither is part of the
    // figure.
    const std::unique_ptr<TDoc> Doc = bench::OpenGeneratedBigDocument("spelling", Pages);
    if (!Doc) {
        State.SkipWithError("the benchmark document could not be made");
        return;
    }
    // Every pass checks the same unchanged document, so the counts of the last one, times the
    // iterations, give the total.
    TPassResult Last;
    for (auto _ : State) {
        // Each pass starts cold, as after a dictionary change.
        S.Manager->InvalidateResults();
        Last = CheckDocument(*Doc, *S.Manager);
    }
    State.SetItemsProcessed(State.iterations() * Last.Units);
    State.counters["units"] = double(Last.Units);
    State.counters["misspelt"] = double(Last.Misspelt);
    // kIsRate divides the units by the time and kInvert turns that round into seconds per unit:
    // 10,000 units in each of 3 passes taking 0.03 s together give one microsecond.
    State.counters["ns/unit"] = benchmark::Counter(double(Last.Units) * double(State.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SpellcheckTenPages(benchmark::State& State) { SpellcheckDocument(State, 10); }
void SpellcheckThousandPages(benchmark::State& State) { SpellcheckDocument(State, 1000); }

// The hostile units: one paragraph holding only that unit.
void HostileUnit(benchmark::State& State, const std::string& Text) {
    TBenchSpelling& S = Spelling();
    if (!S.Spellchecker) {
        State.SkipWithError("the compiled lexicons are missing");
        return;
    }
    TDoc Doc(true);
    TMemory Content;
    // The language item comes first so that it applies to all the text after it.
    AppendContentItem(Content, csLanguage, 1033);
    Content.AppendText(Text);
    AppendContentItem(Content, icSpecialChar, tcParMark);
    Doc.Pars[0]->SetContent(Content.Data, Content.Size);
    for (auto _ : State) {
        S.Manager->InvalidateResults();
        TDocPos Pos;
        // Starts inside the unit, with about half of it on either side: at 1,000 of 2,001
        // characters for the hyphens, at 5,000 of 10,000 for the letters.
        MakePos(0, int32_t(Text.size() / 2), Pos);
        TWordSpan Span;
        uint16_t Lang = 1033;
        S.Manager->FindWordFrom(Doc, Pos, Span, Lang);
        const std::string Unit = GetSpellText(Doc, Span, 1033);
        const TWordPosition Where{Span.Par, Span.Offset, Span.Length};
        if (S.Spellchecker->CheckWord(Unit, &Where, true, nullptr, 1033) == wcMisspelt)
            benchmark::DoNotOptimize(S.Spellchecker->CheckWordInContext(Doc, Where, 1033, nullptr, Unit));
    }
}

// 1,001 letters joined by 1,000 hyphens, 2,001 characters in all.
void ThousandHyphens(benchmark::State& State) {
    std::string Text = "a";
    for (int I = 0; I < 1000; ++I) Text += "-a";
    HostileUnit(State, Text);
}
void TenThousandLetters(benchmark::State& State) { HostileUnit(State, std::string(10000, 'q')); }

} // namespace

BENCHMARK(SpellcheckTenPages)->Unit(benchmark::kMillisecond);
// A fixed three passes, so the library doesn't run this long case again and again to choose a
// count.
BENCHMARK(SpellcheckThousandPages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ThousandHyphens)->Unit(benchmark::kMicrosecond);
BENCHMARK(TenThousandLetters)->Unit(benchmark::kMicrosecond);
