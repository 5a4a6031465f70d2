// Update Fields over the main text of a paginated document of up to 1,000 pages
// (a footer with PAGE, and in the text a PAGE, NUMPAGES, TITLE and a PAGEREF to
// the chapter's bookmark about every page), and the page-count refresh that
// follows a full pagination. The complexity fit shows the growth with the page
// count, which must stay linear.
#include "document/Doc.h"
#include "document/Fields.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "foundation/Locale.h"
#include "layout/LineLayout.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace qv;

std::string FieldDocumentRtf(int32_t Pages) {
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    std::string Rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\info{\\title Field bench}}"
                      "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440"
                      "{\\footer\\pard\\qc Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} of "
                      "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}\\pard\\f0\\fs24 ";
    uint32_t State = 7;
    for (int32_t Page = 0; Page < Pages; ++Page) {
        const std::string Mark = "ch" + std::to_string(Page / 10);
        if (Page % 10 == 0) Rtf += "{\\*\\bkmkstart " + Mark + "}Chapter{\\*\\bkmkend " + Mark + "}\\par ";
        for (int32_t Par = 0; Par < 5; ++Par) {
            for (int32_t W = 0; W < 80; ++W) {
                State = State * 1664525u + 1013904223u;
                Rtf += Words[(State >> 8) % 8];
                Rtf += ' ';
            }
            Rtf += "\\par ";
        }
        Rtf += "See page {\\field{\\*\\fldinst PAGEREF " + Mark + "}{\\fldrslt 1}} of "
               "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}, here {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}, "
               "{\\field{\\*\\fldinst TITLE}{\\fldrslt x}}\\par ";
    }
    return Rtf + "}";
}

std::unique_ptr<TDoc> OpenFieldDocument(int32_t Pages) {
    EnsureLayoutGraphics();
    const std::string Rtf = FieldDocumentRtf(Pages);
    auto Doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.FromMemory = 1;
    Options.Format = dfRtf;
    Options.Data = reinterpret_cast<const uint8_t*>(Rtf.data());
    Options.Size = int32_t(Rtf.size());
    OpenDocument(*Doc, Options, TOpenFlags{});
    Doc->PaginateAll();
    return Doc;
}

void UpdateFieldsOfMainText(benchmark::State& State) {
    const int32_t Pages = int32_t(State.range(0));
    auto Doc = OpenFieldDocument(Pages);
    for (auto _ : State) {
        State.PauseTiming();
        // Results that differ each time: the title changes.
        Doc->DocProps.Title = Utf8ToWide("Title " + std::to_string(State.iterations()));
        State.ResumeTiming();
        TDocRange R = Doc->GetMainTextRange();
        Doc->UpdateFields(nullptr, R, nullptr);
    }
    State.counters["pages"] = Doc->PageCount();
    State.SetComplexityN(Pages);
}
BENCHMARK(UpdateFieldsOfMainText)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

void PageCountRefresh(benchmark::State& State) {
    const int32_t Pages = int32_t(State.range(0));
    auto Doc = OpenFieldDocument(Pages);
    for (auto _ : State) {
        Doc->NeedsPageRefresh = true;
        Doc->UpdatePageDependentFields(true);
    }
    State.counters["pages"] = Doc->PageCount();
    State.SetComplexityN(Pages);
}
BENCHMARK(PageCountRefresh)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

// The same two over a file given in QV_BIG_RTF (the 1,000-page benchmark
// document of ../shared/tools/gen_big_rtf.py): skipped without it.
void BigFileUpdateAndRefresh(benchmark::State& State) {
    const char* Path = std::getenv("QV_BIG_RTF");
    if (!Path) {
        State.SkipWithError("QV_BIG_RTF is not set");
        return;
    }
    EnsureLayoutGraphics();
    auto Doc = std::make_unique<TDoc>(true);
    TDocOpeningOptions Options;
    Options.Format = dfRtf;
    Options.FileName = Path;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    OpenDocument(*Doc, Options, Flags);
    Doc->PaginateAll();
    for (auto _ : State) {
        TDocRange R = Doc->GetMainTextRange();
        if (State.range(0) == 0) {
            Doc->UpdateFields(nullptr, R, nullptr);
        } else {
            Doc->NeedsPageRefresh = true;
            Doc->UpdatePageDependentFields(true);
        }
    }
    State.counters["pages"] = Doc->PageCount();
}
BENCHMARK(BigFileUpdateAndRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
