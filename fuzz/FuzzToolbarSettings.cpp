// The stored toolbar settings ("Toolbars", "ToolbarsClassic"): tagged records of
// any length read into both styles, the widths and lists asked as the bars ask
// them, and the saved form read back to the same bytes. The same input read as
// the stored colour palette text ("ColPal").
#include "commands/ToolbarSettings.h"
#include "foundation/Options.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    for (uint8_t Style : {uint8_t(0), uint8_t(1)}) {
        qv::TToolbarSettings Settings(Style);
        Settings.LoadFromBytes(Data, Size);
        for (int Bar = 0; Bar < qv::ToolbarBarCount; ++Bar) {
            Settings.BarWidth(Bar);
            Settings.VerticalBarRows(Bar);
            Settings.ComboWidth(Bar, qv::cmFontCombo);
        }
        Settings.VerticalBandWidth();
        const std::vector<uint8_t> Saved = Settings.SaveToBytes();
        qv::TToolbarSettings Again(Style);
        Again.LoadFromBytes(Saved.data(), Saved.size());
        if (Again.SaveToBytes() != Saved) std::abort();
    }
    const std::vector<uint32_t> Palette = qv::PaletteFromText(std::string(reinterpret_cast<const char*>(Data), Size));
    if (Palette.empty() || Palette[0] != 0xFF000000u) std::abort();
    return 0;
}
