// A hyperlink-box text (panes build them around names taken from documents, which
// may hold control characters), laid out at a width taken from the input, its
// links collected and every line hit-tested.
#include "foundation/HyperText.h"

#include <string>

namespace {
class TFuzzMeasurer : public qv::THyperMeasurer {
public:
    int32_t CharWidth(char16_t Char, bool Bold) override { return 3 + (Char % 7) + (Bold ? 1 : 0); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    int32_t Width = int32_t(Data[0]) * 4 - 20;   // narrower than a character, too
    qv::WideString Text;
    for (size_t I = 1; I + 1 < Size; I += 2) Text += char16_t(Data[I] | (Data[I + 1] << 8));
    TFuzzMeasurer Measurer;
    qv::THyperMetrics Metrics;
    auto Lines = qv::LayoutHyperLines(Text, Width, Metrics, Measurer, 0, 0xFFFFFF, 0xA0A0A0);
    auto Links = qv::CollectHyperLinks(Text);
    int32_t Covered = 0;
    for (const auto& Line : Lines) {
        Covered += Line.Length;
        for (int32_t X = -5; X < Line.Width + 5; X += 3) {
            int32_t Position = qv::HyperLineCharAt(Line, Metrics, Width, X);
            if (Position >= 0) qv::FindHyperLink(Links, Position, true);
        }
    }
    if (Covered != int32_t(Text.size())) __builtin_trap();   // lines must tile the text
    return 0;
}
