#pragma once
// The words of a document kept for word completion's look at the text around the
// caret. Each paragraph's words are split, quote-folded and lower-cased once and
// kept as numbers of the index's vocabulary while the paragraph stays unchanged;
// the index also keeps how often each word occurs in the whole document. A search
// then ranks by the text around the caret with a few lookups instead of reading
// every paragraph again. Paragraphs whose text changed (the paragraph watch of
// document/ParWatch.h) and paragraphs that came, went or moved are redone at the
// next search.
#include "foundation/Constants.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace qv {

class TDoc;
class TPar;

// A character that belongs to a word for completion: not a word separator (the
// current table, which a search may change for apostrophes) and not an object.
inline bool ZcIsWordChar(uint8_t C) { return C != 0 && !WordSeparators.Contains(C) && !ObjectCodes.Contains(C); }

class TZcWordIndex {
public:
    // One paragraph's words in text order, as vocabulary numbers.
    struct TParWords {
        const TPar* Par = nullptr;
        std::vector<uint32_t> Words;
        bool Valid = false;
    };

    TZcWordIndex(TDoc& Doc, uint32_t Language);

    TDoc& Doc() const { return *FDoc; }
    int32_t DocSerial() const { return FDocSerial; }
    uint32_t Language() const { return FLanguage; }
    const TCharClass& Separators() const { return FSeparators; }

    // Brings the paragraph list in line with the document's and forgets the words
    // of every paragraph that changed or moved since the last call.
    void Sync();
    // Splits paragraph Index (of the last Sync) when it is not indexed yet.
    void Build(int32_t Index);
    // Splits every paragraph not indexed yet when there are at most Most of them
    // (after a few edits), asking Stop before each; false when there are more or
    // Stop said so.
    bool BuildFew(int32_t Most, const std::function<bool()>& Stop);
    // Splits paragraphs not indexed yet, going on from where the last call
    // stopped, until Stop says so (asked every few paragraphs); true when every
    // paragraph is indexed. The background fills a long document's index this way.
    bool BuildSome(const std::function<bool()>& Stop);
    // Every paragraph of the document is indexed.
    bool Complete() const { return FInvalid == 0; }
    const TParWords& Par(int32_t Index) const { return FPars[size_t(Index)]; }
    int32_t ParCount() const { return int32_t(FPars.size()); }
    // The vocabulary number of a lower-cased, quote-folded word; -1 when the
    // document never held it.
    int32_t Find(const std::string& Word) const;
    size_t VocabularySize() const { return FTotals.size(); }
    // How often a word occurs in the indexed paragraphs.
    int64_t Total(int32_t Word) const { return Word < 0 ? 0 : FTotals[size_t(Word)]; }
    // The text as the index reads it: quotes folded, in the index's language.
    std::string FoldedText(const TPar& Par) const;
    // About how much memory the index holds.
    size_t Bytes() const;

    // From the paragraph watch.
    void Noticed(const TPar& Par, bool Gone);

private:
    // The words the document held, each once: open-addressed tables of numbers
    // over the words' bytes kept one after another, in shards by the hash's top
    // byte so that each growing step stays small (a search grows the tables in
    // many small steps, each within its budget).
    struct TSlot {
        uint32_t Tag;    // middle bits of the word's hash
        uint32_t Word;   // its number plus 1; 0: empty
    };
    struct TShard {
        std::vector<TSlot> Slots;
        uint32_t Count = 0;
    };
    TDoc* FDoc;
    int32_t FDocSerial;
    uint32_t FLanguage;
    TCharClass FSeparators;
    // Per byte of paragraph text: the byte a word's key holds (quotes folded, then
    // lower case), and whether the folded byte belongs to a word.
    uint8_t FKeyByte[256];
    bool FWordByte[256];
    std::vector<TParWords> FPars;   // as the document's paragraphs after Sync
    std::vector<TShard> FShards;
    std::string FBytes;
    std::vector<uint32_t> FStart, FLength;
    std::vector<int32_t> FTotals;
    std::vector<uint64_t> FHashes;
    int32_t FInvalid = 0;
    size_t FBuildCursor = 0;   // where BuildSome goes on
    std::unordered_set<const TPar*> FChanged, FGone;
    std::vector<uint32_t> FScratch;

    uint32_t Intern(const char* Key, size_t Length, uint64_t Hash);
    int32_t Lookup(const char* Key, size_t Length, uint64_t Hash) const;
    void Grow(TShard& Shard);
    void Forget(TParWords& Entry);
    // Forgets every paragraph (the words stay known, uncounted).
    void Reset();
};

// The index of a document's words for a language under the current word
// separators (made when first asked for; a few are kept, the least recently
// used goes first).
TZcWordIndex& ZuzedIrudWordIndex(TDoc& Doc, uint32_t Language);
// Memory held by all kept indexes of a document.
size_t ZuzedIrudWordIndexBytes(const TDoc& Doc);
// Completion reads the text around the caret through the index (on by default);
// off, it reads every paragraph's text as it visits it. For comparisons.
void SetZuzedIrudWordIndexEnabled(bool On);
bool ZuzedIrudWordIndexEnabled();

// The candidates and their scores right after the last look at the text around
// the caret, in candidate order. For tests and measurements.
std::vector<std::pair<std::string, int64_t>>& LastZuzedIrudNearbyScores();

} // namespace qv
