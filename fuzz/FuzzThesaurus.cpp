// The installed thesaurus files: the index text, then the entry at each offset
// it gives, read from the same bytes as data.
#include "platform/Thesaurus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    std::string Encoding;
    std::vector<std::pair<std::string, uint32_t>> Entries;
    qv::ParseThesaurusIndex(Text, Encoding, Entries);
    std::vector<qv::TThesaurusMeaning> Meanings;
    for (size_t I = 0; I < Entries.size() && I < 64; ++I) {
        const uint32_t Offset = Entries[I].second;
        if (Offset <= Text.size()) qv::ParseThesaurusEntry(Text.substr(Offset), Entries[I].first, Encoding, Meanings);
    }
    qv::ParseThesaurusEntry(Text, "big", "UTF-8", Meanings);
    qv::ParseThesaurusEntry(Text, "big", "ISO8859-1", Meanings);
    return 0;
}
