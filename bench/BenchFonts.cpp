// Measuring is layout's inner loop: the shared-font cache must answer without
// making fonts, and text width is a sum over a width table. Making a font and
// drawing a line of text into the service bitmap are measured for scale.
#include "foundation/FontManager.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/SharedFont.h"
#include "platform/Gdi.h"

#include <benchmark/benchmark.h>

namespace {

// Times font lookup, text measuring, font making and drawing, each in its own benchmark. Those
// that use the shared service bitmap or its device context hold a TGraphics, which must be made
// before FontManager or ServiceDC is used and frees the shared graphics when the function returns.
// MakeFontAtANewSize works on a device context of its own and needs only the headless start.
struct TGraphics {
    TGraphics() {
        qv::InitHeadlessGraphics();
        qv::CreateSharedGraphics();
    }
    ~TGraphics() { qv::FreeSharedGraphics(); }
};

qv::TFormatKey PlainFormat(int32_t Font) {
    // The braces set every other entry to zero, so two keys made here differ in the font alone.
    qv::TFormatKey F{};
    F[0] = Font;
    F[1] = 24;
    F[18] = 100;
    return F;
}

} // namespace

static void SelectCachedSharedFont(benchmark::State& State) {
    TGraphics G;
    qv::TFontManager& M = qv::FontManager();
    qv::TFormatKey A = PlainFormat(M.TimesFont), B = PlainFormat(M.ArialFont);
    for (auto _ : State) {
        // Two fonts take turns, so no request repeats the one just before it. Each pass makes two
        // selections, hence the factor 2 in the item count.
        benchmark::DoNotOptimize(M.SelectSharedFont(A.data(), -16, qv::ServiceDC, true, false));
        benchmark::DoNotOptimize(M.SelectSharedFont(B.data(), -16, qv::ServiceDC, true, false));
    }
    State.SetItemsProcessed(State.iterations() * 2);
}
BENCHMARK(SelectCachedSharedFont);

static void TextWidthOfAParagraphLine(benchmark::State& State) {
    TGraphics G;
    qv::TFormatKey F = PlainFormat(qv::FontManager().TimesFont);
    // The font is selected before the loop, which leaves only the width sum inside the timing.
    qv::TSharedFont* Font = qv::FontManager().SelectSharedFont(F.data(), -16, qv::ServiceDC, true, false);
    std::string Line = "The quick brown fox jumps over the lazy dog while the word processor measures it.";
    for (auto _ : State) benchmark::DoNotOptimize(Font->TextWidth(Line));
    State.SetBytesProcessed(State.iterations() * int64_t(Line.size()));
}
BENCHMARK(TextWidthOfAParagraphLine);

static void MakeFontAtANewSize(benchmark::State& State) {
    qv::InitHeadlessGraphics();
    int32_t Height = -8;
    for (auto _ : State) {
        qv::TLogFont Lf;
        Lf.Height = Height;
        // Heights run from -8 down to -200 and then start over, so 193 different sizes are asked
        // for before one comes again.
        Height = Height <= -200 ? -8 : Height - 1;
        Lf.SetFaceName("Times New Roman");
        qv::HFONT Font = qv::CreateFontIndirect(Lf);
        int32_t Widths[256];
        qv::TDeviceContext Dc;
        Dc.SelectFont(Font);
        Dc.GetCharWidth(0, 255, Widths);
        benchmark::DoNotOptimize(Widths[65]);
    }
}
BENCHMARK(MakeFontAtANewSize);

static void DrawALineOfText(benchmark::State& State) {
    TGraphics G;
    qv::TFormatKey F = PlainFormat(qv::FontManager().TimesFont);
    qv::FontManager().SelectSharedFont(F.data(), -16, qv::ServiceDC, true, false);
    qv::ServiceDC->SetBkMode(qv::TRANSPARENT);
    std::string Line = "The quick brown fox jumps over the lazy dog while the word processor draws it.";
    for (auto _ : State) {
        qv::ServiceDC->TextOut(10, 10, Line.data(), int32_t(Line.size()));
        // GDI may hold drawing calls back in a batch; flushing in each pass keeps that work inside
        // the timing.
        qv::GdiFlush();
    }
    State.SetItemsProcessed(State.iterations() * int64_t(Line.size()));
}
BENCHMARK(DrawALineOfText);

static void FillAreaOfAPage(benchmark::State& State) {
    TGraphics G;
    for (auto _ : State) qv::ServiceBitmap->FillArea(0, 0, 816, 1056, 0xFFFFFF);
    // One fill counts as 816 * 1056 * 4 = 3,446,784 bytes, at four bytes a pixel.
    State.SetBytesProcessed(State.iterations() * 816 * 1056 * 4);
}
BENCHMARK(FillAreaOfAPage);
