// Painting the view of a 1,000-page document (made by gen_big_rtf.py and opened
// through the RTF reader) costs about the same at any scroll position: only the
// visible pages are found (by a search over the page rows) and painted. Each case
// paints a 1000 x 800 view at 100 % at the top, in the middle and at the end.
#include "bench/BenchSupport.h"
#include "document/Doc.h"
#include "files/DocOpen.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Box.h"
#include "layout/DocView.h"
#include "layout/LineLayout.h"
#include "layout/Pagination.h"
#include "layout/ViewGeometry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace qv;

struct TPaintBenchDoc {
    std::unique_ptr<TDoc> Doc;
    std::unique_ptr<TServiceBitmap> Bitmap;

    TPaintBenchDoc() {
        EnsureLayoutGraphics();
        Doc = bench::OpenGeneratedBigDocument("paint");
        if (!Doc) return;
        // Pagination arranges the pages for the view at the end of its run.
        Doc->ViewSize = TSize{1000, 800};
        Doc->PaginateAll();
        if (Doc->PageCount() == 0) {
            Doc.reset();
            return;
        }
        Bitmap = std::make_unique<TServiceBitmap>(1000, 800);
        Bitmap->AllocateBits();
        if (!ServiceBitmap) ServiceBitmap = Bitmap.get();
    }
};

TPaintBenchDoc& BenchDoc() {
    static TPaintBenchDoc Doc;
    return Doc;
}

void PaintAt(benchmark::State& State, double Fraction) {
    TPaintBenchDoc& B = BenchDoc();
    if (!B.Doc) {
        State.SkipWithError("the benchmark document could not be made or paginated");
        return;
    }
    TDoc& Doc = *B.Doc;
    Doc.ScrollOrigin = TPoint{0, int32_t(std::max(0, Doc.DocExtent.Cy - Doc.ViewSize.Cy) * Fraction)};
    for (auto _ : State) PaintDocView(Doc, nullptr, nullptr, nullptr);
    State.SetLabel(std::to_string(Doc.PageCount()) + " pages, first visible " + std::to_string(FirstVisiblePageIndex(Doc) + 1));
}

void BM_PaintViewTop(benchmark::State& State) { PaintAt(State, 0.0); }
void BM_PaintViewMiddle(benchmark::State& State) { PaintAt(State, 0.5); }
void BM_PaintViewEnd(benchmark::State& State) { PaintAt(State, 1.0); }

BENCHMARK(BM_PaintViewTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintViewMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintViewEnd)->Unit(benchmark::kMillisecond);

} // namespace
