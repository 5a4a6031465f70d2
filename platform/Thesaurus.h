#pragma once
// The system's installed thesaurus: the index and data files of the thesaurus
// packages (an ".idx" of "word|offset" lines and a ".dat" of entries, each a
// "word|count" line followed by that many "(part of speech)|synonym|..." lines),
// found only at the packages' fixed install place and read by our own reader.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

struct TThesaurusMeaning {
    std::string Definition;              // UTF-8, "(noun)" ...
    std::vector<std::string> Synonyms;   // UTF-8
};

// Parsed index text: the words (as stored) with their data offsets, sorted by
// word; false when the text is no thesaurus index.
bool ParseThesaurusIndex(const std::string& Text, std::string& Encoding,
                         std::vector<std::pair<std::string, uint32_t>>& Entries);
// One entry of the data file read from Chunk (the bytes from the entry's
// offset): the meanings, converted to UTF-8 from Encoding; false when the entry
// is not there or damaged.
bool ParseThesaurusEntry(const std::string& Chunk, const std::string& Word, const std::string& Encoding,
                         std::vector<TThesaurusMeaning>& Meanings);

class TThesaurus {
public:
    // False when either file cannot be read or is no thesaurus.
    bool Open(const std::string& IndexFile, const std::string& DataFile);
    // The meanings of a word (UTF-8); tried as given, then in lower case.
    std::vector<TThesaurusMeaning> Lookup(const std::string& Word) const;
    const std::string& Encoding() const { return FEncoding; }

private:
    std::string FDataFile;
    std::string FEncoding;
    std::vector<std::pair<std::string, uint32_t>> FEntries;
    bool Find(const std::string& Key, uint32_t& Offset) const;
};

// Where the thesaurus of a language is installed ("/usr/share/mythes/th_en_US_v2.idx"
// and its ".dat"); empty when the language has none there.
std::pair<std::string, std::string> ThesaurusFilesOf(uint32_t Language);
// The opened thesaurus of a language, kept for the run; null when there is none
// or its files cannot be read.
TThesaurus* ThesaurusOf(uint32_t Language);

} // namespace qv
