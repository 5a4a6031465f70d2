// Painting the view of a 1,000-page document (made by gen_big_rtf.py and opened
// through the RTF reader) costs about the same at any scroll position: only the
// visible pages are found (by a search over the page rows) and painted. Each case
// paints a 1000 x 800 view at 100 % at the top, in the middle and at the end.
// While the document has no pages (pagination not built), the cases paint a
// screenful of lines starting at a paragraph near the top, the middle and the end.
#include "document/Doc.h"
#include "document/Line.h"
#include "document/Par.h"
#include "files/DocOpen.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/ServiceBitmap.h"
#include "layout/Box.h"
#include "layout/DocView.h"
#include "layout/LineLayout.h"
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
    bool Paginated = false;

    TPaintBenchDoc() {
        EnsureLayoutGraphics();
        MessageBoxesSuppressed = true;
        const std::string Path = "/tmp/qv-bench-paint-" + std::to_string(getpid()) + ".rtf";
        const std::string Command = "python3 /work/shared/tools/gen_big_rtf.py 1000 " + Path + " >/dev/null 2>&1";
        if (std::system(Command.c_str()) != 0) return;
        Doc = std::make_unique<TDoc>(true);
        TDocOpeningOptions Options;
        Options.Format = dfDetect;
        Options.FileName = Path;
        TOpenFlags Flags;
        Flags.NoPrompts = true;
        Flags.NoCopyQuestion = true;
        Flags.ReadOnly = true;
        TOpenResult Result;
        const bool Opened = OpenDocument(*Doc, Options, Flags, &Result);
        unlink(Path.c_str());
        if (!Opened) {
            Doc.reset();
            return;
        }
        Doc->ViewSize = TSize{1000, 800};
        Doc->PaginateAll();
        Paginated = Doc->PageCount() > 0 && LaidOutPage(*Doc, 0) != nullptr;
        if (Paginated) Doc->ArrangePages();
        Bitmap = std::make_unique<TServiceBitmap>(1000, 800);
        Bitmap->AllocateBits();
        if (!ServiceBitmap) ServiceBitmap = Bitmap.get();
    }
};

TPaintBenchDoc& BenchDoc() {
    static TPaintBenchDoc Doc;
    return Doc;
}

// A screenful of lines from paragraph First on, painted one below the other.
void PaintLinesFrom(TDoc& Doc, TServiceBitmap& Bitmap, int32_t First) {
    TViewPaint Paint;
    Paint.Doc = &Doc;
    Paint.Bitmap = &Bitmap;
    TViewPaintScope Scope(Paint);
    Bitmap.FillArea(0, 0, Bitmap.Width, Bitmap.Height, RGB(255, 255, 255));
    int32_t Y = 0;
    for (int32_t I = First; I < Doc.LastParOfStory(0) && Y < Bitmap.Height; ++I) {
        TPar& P = *Doc.Par(I);
        if (P.Lines.empty()) P.InvalidateLines(true, 9360);
        for (TLine* L : P.Lines) {
            L->Paint(Bitmap.DC, 20, Y);
            Y += L->PixelHeight();
        }
    }
    GdiFlush();
}

void PaintAt(benchmark::State& State, double Fraction) {
    TPaintBenchDoc& B = BenchDoc();
    if (!B.Doc) {
        State.SkipWithError("the benchmark document could not be made");
        return;
    }
    TDoc& Doc = *B.Doc;
    if (B.Paginated) {
        Doc.ScrollOrigin = TPoint{0, int32_t(std::max(0, Doc.DocExtent.Cy - Doc.ViewSize.Cy) * Fraction)};
        for (auto _ : State) PaintDocView(Doc, nullptr, nullptr, nullptr);
    } else {
        const int32_t First = int32_t((Doc.LastParOfStory(0) - 60) * Fraction);
        for (auto _ : State) PaintLinesFrom(Doc, *B.Bitmap, First);
    }
    State.SetLabel(B.Paginated ? "view" : "lines of a paragraph");
}

void BM_PaintViewTop(benchmark::State& State) { PaintAt(State, 0.0); }
void BM_PaintViewMiddle(benchmark::State& State) { PaintAt(State, 0.5); }
void BM_PaintViewEnd(benchmark::State& State) { PaintAt(State, 1.0); }

BENCHMARK(BM_PaintViewTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintViewMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintViewEnd)->Unit(benchmark::kMillisecond);

} // namespace
