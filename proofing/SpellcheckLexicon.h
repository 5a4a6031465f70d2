#pragma once
// TSpellcheckLexicon: one word list of a spellchecker in memory. A compiled
// lexicon (.zlx) is one decoded text block with an entry table and first-letter
// ranges; a text lexicon (user dictionaries .tlx, word lists .txt and .dic) is a
// list kept sorted in the language's order, letter case ignored. Lexicons with a
// file are shared between spellcheckers through the manager's lexicon table and
// counted; the last release writes a changed text lexicon back to its file.
#include "proofing/LexiconCompare.h"
#include "proofing/Zlx.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

constexpr uint8_t lkCompiled = 0;
constexpr uint8_t lkText = 1;
// Text lexicons larger than this are taken for something else than a word list.
constexpr size_t MaxTextLexiconSize = 64u << 20;

class TSpellcheckLexicon {
public:
    std::string FileName;           // full path; empty for lexicons kept only in memory
    uint8_t Kind = lkText;
    bool Changed = false;
    uint32_t Language = 0;
    TZlxData Compiled;              // kind 0
    std::vector<std::string> Words; // kind 1, sorted ignoring case
    std::vector<std::string> Replacements;
    int32_t RefCount = 0;

    TSpellcheckLexicon(uint32_t Lang, uint8_t LexiconKind);
    TSpellcheckLexicon(const TSpellcheckLexicon&) = delete;
    TSpellcheckLexicon& operator=(const TSpellcheckLexicon&) = delete;
    virtual ~TSpellcheckLexicon() = default;

    const TLexiconCollator& Collator() const { return *FCollator; }
    int32_t Count() const { return Kind == lkCompiled ? int32_t(Compiled.Count) : int32_t(Words.size()); }
    // Text: the first entry in list order equal to the word ignoring case; compiled:
    // the entry the binary search meets first. -1 when there is none. No allocation.
    int32_t Find(std::string_view Word) const;
    // The word of an entry (compiled: the first zero-terminated string of its storage).
    std::string_view EntryWord(int32_t Index) const;
    // The corrections a compiled entry carries (none for text lexicons).
    std::vector<std::string> Corrections(int32_t Index) const;

    // The length of the longest entry, and whether an entry holds a space (a
    // phrase): a lookup skips a lexicon that cannot hold the text. Worked out on
    // first use and again after the words changed.
    size_t MaxEntryLength() const;
    bool HoldsPhrases() const;

    // Inserts a word into a text lexicon's sorted list and marks it changed.
    void AddWord(const std::string& Word);
    // Replaces a text lexicon's entries (sorted here).
    void SetWords(std::vector<std::string> Entries);
    // Reads a text lexicon's lines (CR, LF or CR LF); lines that are empty or begin
    // with "#" or ";" are dropped and mark the lexicon changed.
    void LoadText(std::string_view Bytes);
    // The entries one a line, lines separated by CR LF.
    std::string SaveText() const;
    // Writes SaveText to the file through a temporary file renamed over it; false
    // with Error when that fails (the words stay in memory).
    bool WriteBack(std::string& Error);

private:
    const TLexiconCollator* FCollator;
    void Measure() const;
    mutable bool FMeasured = false;
    mutable size_t FMeasuredCount = 0;
    mutable size_t FMaxEntryLength = 0;
    mutable bool FHoldsPhrases = false;
};

// Reads a whole file of at most Limit bytes; false when it cannot be read or is larger.
bool ReadWholeFile(const std::string& Path, std::string& Bytes, size_t Limit);

} // namespace qv
