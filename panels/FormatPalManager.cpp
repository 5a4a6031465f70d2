#include "panels/FormatPalManager.h"

#include <algorithm>

namespace qv {

int32_t TFormatPalManager::AddFormat(const TCharFormat* Format) {
    int32_t Number = 1;
    auto Taken = [&](int32_t N) {
        const std::string Name = "Format " + std::to_string(N);
        return std::any_of(FEntries.begin(), FEntries.end(), [&](const TFormatPalEntry& E) { return E.Name == Name; });
    };
    while (Taken(Number)) ++Number;
    TFormatPalEntry Entry;
    Entry.Name = "Format " + std::to_string(Number);
    if (Format) {
        Entry.HasCharFormat = true;
        Entry.CharFormat = *Format;
    } else {
        CharFormatClear(Entry.CharFormat);
    }
    FEntries.push_back(Entry);
    Highlighted = int32_t(FEntries.size()) - 1;
    if (OnChange) OnChange();
    return Highlighted;
}

void TFormatPalManager::Clear() {
    FEntries.clear();
    Highlighted = -1;
}

TFormatPalManager& FormatPalManager() {
    static TFormatPalManager Manager;
    return Manager;
}

} // namespace qv
