// The English lexicon set (english.zlx with us.zlx, compiled by the build into the
// Spellcheck folder beside this program): the time to load it, and the cost of a
// lookup through the lexicon primitives for every word of the 1,000-page document
// (made by gen_big_rtf.py and opened through the RTF reader). The counter
// "allocs/lookup" counts the heap allocations made inside the lookups: it must be 0.
#include "bench/BenchSupport.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "files/DocOpen.h"
#include "foundation/MsgBox.h"
#include "proofing/Zlx.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Replaces the global allocation functions with counting ones, so that a heap allocation made
// through them during a lookup shows up. DocumentWords collects the words once, LoadLexicon
// decodes the files, and LookUpDocumentWords compares the counter before and after each pass over
// the words. Both benchmarks end with an error if their input cannot be had.
std::atomic<uint64_t> Allocations{0};

} // namespace

void* operator new(size_t Size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like running out of memory, so an empty request
    // asks for one byte.
    if (void* P = std::malloc(Size ? Size : 1)) return P;
    throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so both forms must give it back with free.
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, size_t) noexcept { std::free(P); }

namespace {

using namespace qv;

std::string ShippedFolder() {
    // The link leads to the running executable, so the folder is found from any working directory.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/Spellcheck/";
}

bool LoadLexicon(const std::string& Name, TZlxData& Out) {
    std::ifstream In(ShippedFolder() + Name, std::ios::binary);
    std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::string Error;
    return DecodeZlx(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Out, Error);
}

bool IsLetter(uint8_t C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= 192 && C != 215 && C != 247) || C == '\'';
}

// Every word of the benchmark document, in text order.
const std::vector<std::string>& DocumentWords() {
    // Built on the first call and kept, since the benchmark library may run the function several
    // times. The words are copies, so the document can be freed here; a failed opening is kept
    // too, as an empty list.
    static const std::vector<std::string> Words = [] {
        std::vector<std::string> Out;
        const std::unique_ptr<TDoc> Opened = bench::OpenGeneratedBigDocument("lexicon");
        if (!Opened) return Out;
        TDoc& Doc = *Opened;
        for (int32_t P = 0; P < Doc.ParCount(); ++P) {
            const TPar* Par = Doc.Par(P);
            std::string Word;
            // Runs one step past the last character so that a word touching the paragraph's end is
            // stored: in "a cat", step 5 stores "cat". CharAt must therefore accept an index equal
            // to Length.
            for (int32_t I = 0; I <= Par->Length(); ++I) {
                const uint8_t C = Par->CharAt(I);
                if (I < Par->Length() && IsLetter(C)) {
                    Word.push_back(char(C));
                } else if (!Word.empty()) {
                    Out.push_back(Word);
                    Word.clear();
                }
            }
        }
        return Out;
    }();
    return Words;
}

} // namespace

static void LoadEnglishLexicons(benchmark::State& State) {
    for (auto _ : State) {
        TZlxData English, Us;
        if (!LoadLexicon("english.zlx", English) || !LoadLexicon("us.zlx", Us)) {
            State.SkipWithError("the compiled lexicons are missing");
            return;
        }
        benchmark::DoNotOptimize(English.Count + Us.Count);
    }
}
BENCHMARK(LoadEnglishLexicons)->Unit(benchmark::kMillisecond);

static void LookUpDocumentWords(benchmark::State& State) {
    const std::vector<std::string>& Words = DocumentWords();
    TZlxData English, Us;
    if (Words.empty() || !LoadLexicon("english.zlx", English) || !LoadLexicon("us.zlx", Us)) {
        State.SkipWithError("the document or the lexicons could not be had");
        return;
    }
    const TLexiconCollator& Collator = TLexiconCollator::Of(1033);
    uint64_t Found = 0, Allocs = 0;
    for (auto _ : State) {
        const uint64_t Before = Allocations.load();
        // us.zlx is searched only for words that english.zlx lacks, and a word adds at most 1 to
        // Found.
        for (const std::string& W : Words)
            Found += FindZlxEntry(English, Collator, W) >= 0 || FindZlxEntry(Us, Collator, W) >= 0;
        Allocs += Allocations.load() - Before;
    }
    State.SetItemsProcessed(int64_t(State.iterations() * Words.size()));
    State.counters["words"] = double(Words.size());
    // Found sums over all passes, so dividing by passes times words gives a share between 0 and 1.
    State.counters["found"] = double(Found) / double(State.iterations() * Words.size());
    State.counters["allocs/lookup"] = double(Allocs) / double(State.iterations() * Words.size());
}
BENCHMARK(LookUpDocumentWords)->Unit(benchmark::kMillisecond);
