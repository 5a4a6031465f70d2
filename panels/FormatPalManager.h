#pragma once
// The Format Palette's list of named formats, as far as picking a format from
// the document needs it: entries can be added and one is highlighted. The pane
// that shows the list, the stored palette and the apply, edit and delete
// commands are not here.
#include "document/Formats.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

struct TFormatPalEntry {
    std::string Name;
    bool HasCharFormat = false;
    TCharFormat CharFormat{};
};

class TFormatPalManager {
public:
    const std::vector<TFormatPalEntry>& Entries() const { return FEntries; }
    // The highlighted entry, -1 when none.
    int32_t Highlighted = -1;
    // Adds an entry "Format %d" (the first number no entry uses) with the
    // character format, or with none, highlights it and answers its index.
    int32_t AddFormat(const TCharFormat* Format);
    // Called after the list changed (the pane shows it again).
    std::function<void()> OnChange;
    void Clear();

private:
    std::vector<TFormatPalEntry> FEntries;
};

TFormatPalManager& FormatPalManager();

} // namespace qv
