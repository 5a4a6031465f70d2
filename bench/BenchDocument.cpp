// Building a long document in memory is what every reader does on opening a file:
// a 1,000-page document (20,000 paragraphs of about 150 characters, with format
// runs, fields, list paragraphs and a section break every hundred pages) must be
// built, checked and normalised well within a second.
#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Sections.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace qv;

// BuildLongDocument makes the same document on every call, and the three benchmarks differ in what
// they time around it. BuildDocument times making and freeing it, and BuildAndIndexDocument adds
// normalising the paragraphs, the field index and the section ranges. StreamWholeDocument builds
// and writes once outside its loop, so only reading the paragraphs back from the stream is timed.
constexpr int32_t ParsPerPage = 20;
constexpr int32_t Pages = 1000;
const std::string Sentence = "The quick brown fox jumps over the lazy dog and keeps running across the field. ";

std::unique_ptr<TDoc> BuildLongDocument() {
    auto Doc = std::make_unique<TDoc>(true);
    TAutoList* List = Doc->AddList();
    TParFormat InList = DefaultParFormat;
    SetParFormatField(InList, paList, List->Ref());
    TMemory Content;
    for (int32_t I = 0; I < Pages * ParsPerPage; ++I) {
        // One buffer serves all paragraphs; without the clear, each would also carry the content
        // of those before it.
        Content.Clear();
        AppendCharFormatItems(Content, DefaultCharFormat);
        Content.AppendText(Sentence);
        AppendContentItem(Content, csBold, 1);
        Content.AppendText("bold words");
        AppendContentItem(Content, csBold, 0);
        Content.AppendText(" and the rest of the paragraph.");
        if (I % 10 == 0) {
            TField* Link = Doc->AddField(fkField, ftHyperlink);
            // The start and end items carry the same Ref, which ties both to the one field added
            // for this paragraph.
            AppendContentItem(Content, icFieldStart, Link->Ref());
            Content.AppendText(" a link");
            AppendContentItem(Content, icFieldEnd, Link->Ref());
        }
        // With 100 * 20 = 2,000 paragraphs a section, index 1999 is the first to match, as 1999 %
        // 2000 is 1999. Index 19999 matches too, but I + 1 < 20000 fails there, so nine breaks are
        // written and the document's last paragraph ends in an ordinary mark.
        const bool EndsSection = I % (100 * ParsPerPage) == 100 * ParsPerPage - 1 && I + 1 < Pages * ParsPerPage;
        if (EndsSection) {
            TSection* Section = Doc->AddSection(int32_t(Doc->Sections.size()) - 1);
            AppendContentItem(Content, icSectionBreak, Section->Ref());
        } else {
            AppendContentItem(Content, icSpecialChar, tcParMark);
        }
        // A new document already has a paragraph at index 0, so the first content goes there
        // instead of after it.
        TPar* Par = I == 0 ? Doc->Pars[0].get() : Doc->AddPar(stMain);
        Par->ParFormat = I % 7 == 0 ? InList : DefaultParFormat;
        Par->SetContent(Content.Data, Content.Size);
    }
    return Doc;
}

void BuildDocument(benchmark::State& State) {
    for (auto _ : State) {
        auto Doc = BuildLongDocument();
        benchmark::DoNotOptimize(Doc->ParCount());
    }
    State.counters["paragraphs"] = Pages * ParsPerPage;
}
BENCHMARK(BuildDocument)->Unit(benchmark::kMillisecond);

void BuildAndIndexDocument(benchmark::State& State) {
    for (auto _ : State) {
        auto Doc = BuildLongDocument();
        for (auto& Par : Doc->Pars) Par->Normalize();
        Doc->RebuildFieldIndex();
        Doc->UpdateSectionRanges();
        benchmark::DoNotOptimize(Doc->SectionOfPar(Doc->ParCount() - 1));
    }
}
BENCHMARK(BuildAndIndexDocument)->Unit(benchmark::kMillisecond);

void StreamWholeDocument(benchmark::State& State) {
    auto Doc = BuildLongDocument();
    TMemory Stream;
    WriteParStream(*Doc, 0, Doc->ParCount(), true, Stream);
    for (auto _ : State) {
        auto Pars = ReadParStream(*Doc, Stream.Data, Stream.Size, DefaultParFormat);
        benchmark::DoNotOptimize(Pars.size());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * Stream.Size);
}
BENCHMARK(StreamWholeDocument)->Unit(benchmark::kMillisecond);

} // namespace
