#pragma once
// The compiled lexicon file (.zlx): a 24-byte header (magic, entry count, unpacked
// body size, text block size, language, corrections flag) and a zlib stream with
// the front-coded body. The writer is what the build's lexicon compiler uses; the
// reader distrusts every number of the file: counts, sizes, lead bytes and decoded
// lengths are checked against the header and against what is left, so a damaged
// file is refused with a message and never read past its end or looped on.
#include "proofing/LexiconCompare.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

constexpr uint32_t ZlxMagic = 0xBFE54C02;
constexpr size_t ZlxHeaderSize = 24;
// Larger bodies are taken for damage: the English lexicons unpack to about 1 MB.
constexpr uint32_t ZlxMaxBodySize = 256u << 20;
constexpr int32_t ZlxNoEntry = int32_t(0x80000000);

// A compiled lexicon in memory: the decoded entries, each zero-terminated (with
// corrections: the word and each correction zero-terminated one after the other).
struct TZlxData {
    uint32_t Count = 0;
    uint32_t LangId = 0;
    bool Corrections = false;
    std::vector<char> Text;                 // text block (+4 spare zero bytes)
    std::vector<uint32_t> Offsets;          // Count + 1 entry starts; the last is the block's end
    std::array<int32_t, 256> First{};       // by first byte (either case); ZlxNoEntry none
    std::array<int32_t, 256> Last{};
    std::vector<std::string> Letters;       // the bytes 32..255 that occur, sorted in the language

    const char* EntryWord(uint32_t I) const { return Text.data() + Offsets[I]; }
    // The corrections of an entry (empty without).
    std::vector<std::string> EntryCorrections(uint32_t I) const;
};

// Sorts words into lexicon order (ignoring case, then by case) and drops exact repeats.
void SortLexiconEntries(std::vector<std::string>& Entries, uint32_t LangId);

// The file's bytes for entries already in lexicon order. An entry is the word, or
// with Corrections the word, TAB and corrections separated by TABs. False with
// Error for an entry the format cannot hold (empty, bytes 0 or 127, out of order).
bool EncodeZlx(const std::vector<std::string>& Entries, uint32_t LangId, bool Corrections, std::string& Out,
               std::string& Error);

// Reads a file's bytes. False with Error naming what was wrong for a damaged file.
bool DecodeZlx(const uint8_t* Data, size_t Size, TZlxData& Out, std::string& Error);

// The index of the entry equal to Word ignoring case (the first probe of the
// binary search inside the range of the word's first byte that compares equal);
// -1 when there is none. Allocates nothing.
int32_t FindZlxEntry(const TZlxData& Lexicon, const TLexiconCollator& Collator, std::string_view Word);

} // namespace qv
