#pragma once
// A table that makes comparing two characters under the user's collation, with
// case and accents ignored, one lookup each.
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// For every UTF-16 code unit, a representative of its class under the primary
// strength of the language's collation (case and accents ignored): two units
// compare equal there when their entries are equal. Ignorable units stand for
// themselves.
std::vector<char16_t> BuildPrimaryFoldTable(uint32_t LangId);

// The same classes worked out a block of 256 units at a time, for a search that
// meets a few blocks: the whole table takes a collation key for each of 63,000
// units. The first block is worked out at once, so a class with a member below
// 256 has the lowest one as its representative, as in the whole table; a class
// first met in a later block has the first of its members met there (any member
// of the class, never a unit below 256).
class TPrimaryFoldBlocks {
public:
    explicit TPrimaryFoldBlocks(uint32_t LangId);
    ~TPrimaryFoldBlocks();
    TPrimaryFoldBlocks(const TPrimaryFoldBlocks&) = delete;
    TPrimaryFoldBlocks& operator=(const TPrimaryFoldBlocks&) = delete;

    // The representatives of the units Block * 256 to Block * 256 + 255 into
    // Out[0..255]; a block asked for again gives the same entries.
    void Fill(uint32_t Block, char16_t* Out);

private:
    struct TState;
    std::unique_ptr<TState> State;
};

} // namespace qv
