// The overused-words inflection cache file and the stored "LangCustomData" block.
#include "foundation/OverusedWords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Gives the same bytes to two independent readers, the cache parser and the block unpacker; user
// indexes are rebuilt for each unpacked language, and only when the unpacker reports success.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    std::vector<std::string> Groups;
    qv::TWordList Index;
    qv::ReadInflectionCache(Bytes, Groups, Index);
    std::vector<std::unique_ptr<qv::TOverusedWords_LangData>> Langs;
    if (qv::UnpackLangCustomData(std::vector<uint8_t>(Data, Data + Size), Langs))
        for (auto& L : Langs) qv::RebuildUserIndexes(*L);
    return 0;
}
