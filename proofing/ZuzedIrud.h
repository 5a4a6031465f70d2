#pragma once
// The ZuzedIrud word cache: the words and phrases the user typed, with how often,
// kept per spellchecker and saved beside its descriptor in a compressed ".cache"
// file. The cache is outside data: every size in its header is checked against
// what the stream actually holds, and a damaged cache leaves both lists empty.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace qv {

constexpr uint32_t ZuzedIrudCacheMagic = 0xBFE54B04;
constexpr size_t ZuzedIrudHeaderSize = 20;
// A list text or count block larger than this is taken for damage.
constexpr uint32_t ZuzedIrudMaxBlock = 64u << 20;
// Forms shorter than this are never collected.
constexpr size_t ZuzedIrudMinWordLength = 3;

// A list of typed words or phrases with their counts, sorted in the language
// with letter case ignored; a text is found whatever its letter case.
struct TZuzedIrudList {
    uint32_t Language = 1033;
    std::vector<std::string> Items;
    std::vector<int32_t> Counts;

    size_t Size() const { return Items.size(); }
    bool Empty() const { return Items.empty(); }
    void Clear() {
        Items.clear();
        Counts.clear();
    }
    // The entry equal to Text ignoring case; -1 when none.
    int32_t IndexOf(const std::string& Text) const;
    // A text in the list gets its count raised by one; a new one is added with Initial.
    void Count(const std::string& Text, int32_t Initial);
    // The entries joined by CR LF, no line break after the last.
    std::string Text() const;
};

struct TZuzedIrudHeader {
    uint32_t Magic = 0;
    uint32_t A = 0, B = 0, C = 0, D = 0;
};
// The header of a cache's first 20 bytes; false when there are fewer.
bool ReadZuzedIrudHeader(const uint8_t* Data, size_t Size, TZuzedIrudHeader& Header);

// Reads both lists from the compressed stream that follows the header. False with
// both lists emptied when the stream is damaged or disagrees with the header (a
// text of A bytes ending in its 0 byte whose entries number B / 4, and so on).
bool ReadZuzedIrudLists(std::istream& Stream, const TZuzedIrudHeader& Header, TZuzedIrudList& Words,
                        TZuzedIrudList& Pairs);
// The same for a whole cache file's bytes (header included).
bool DecodeZuzedIrudCache(const std::string& Bytes, TZuzedIrudList& Words, TZuzedIrudList& Pairs);
// The cache file's bytes for the two lists.
std::string EncodeZuzedIrudCache(const TZuzedIrudList& Words, const TZuzedIrudList& Pairs);

} // namespace qv
