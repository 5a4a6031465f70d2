// The hyphenation module "Hyphenation.dat": its directory and every language block.
#include "proofing/Hyphenation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Opens the input as a module from memory and, for each directory entry, hyphenates two fixed
// words and the block's first dictionary word, if any.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::THyphManager M(std::string(reinterpret_cast<const char*>(Data), Size), nullptr, true, 0);
    std::vector<int32_t> Points;
    for (const auto& Entry : std::vector<qv::THyphManager::TDirEntry>(M.Directory())) {
        // The low ten bits pick the block, so 0x0409 and 0x0809 both ask for 9.
        qv::TLangHyphData& D = M.GetLangData(int32_t(Entry.Language & 0x3FF));
        D.Hyphenate("hyphenation", Points);
        D.Hyphenate("Combination", Points);
        if (!D.Dictionary.empty()) D.Hyphenate(D.Dictionary.front().first, Points);
    }
    return 0;
}
