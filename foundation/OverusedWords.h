#pragma once
// The word data of the overused-words check, per language: the groups of
// inflected forms and of homophones built into the program, the user's own
// groups, the pairs the user never wants reported, a user word list, and the
// remembered answers of the inflection test. The built-in inflections are kept
// in a compressed cache file between runs; the user's lists travel in the
// options as one compressed block ("LangCustomData").
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

// A list of words, each carrying a number; kept sorted ignoring case by the user
// locale (or exactly, when case-sensitive) once Sort has run.
class TWordList {
public:
    struct TItem {
        std::string Word;   // code page text
        int32_t Value = 0;
        std::string Key;    // what the list sorts by
    };

    explicit TWordList(bool CaseSensitive = false) : FCaseSensitive(CaseSensitive) {}

    std::vector<TItem> Items;

    bool CaseSensitive() const { return FCaseSensitive; }
    size_t Count() const { return Items.size(); }
    bool Empty() const { return Items.empty(); }
    void Clear() { Items.clear(); }
    // Appends; the list must be sorted again before it is searched.
    void Add(const std::string& Word, int32_t Value = 0);
    void Sort();
    // Index of an item equal to Word (in a sorted list); -1 when none.
    int IndexOf(const std::string& Word) const;
    // The words joined with CR LF; SetText replaces the list by the lines of a text, sorted.
    std::string Text() const;
    void SetText(const std::string& Text);

private:
    std::string KeyOf(const std::string& Word) const;
    bool FCaseSensitive;
};

class TOverusedWords_LangData {
public:
    int32_t LangId;   // primary language number
    std::vector<std::string> InflectionGroups;
    TWordList InflectionIndex;
    TWordList HomophoneIndex;
    std::vector<std::string> CustomInflections;
    std::vector<std::string> CustomHomophones;
    TWordList CustomInflectionIndex;
    TWordList CustomHomophoneIndex;
    TWordList IgnoredPairs;              // "first,second"
    TWordList UserWordList;
    // "first/second" with the word-form test's answer, looked up by hash: the
    // repetition search asks for every pair of words within its distance.
    std::unordered_map<std::string, bool> InflectionCache;
    std::string DefaultIgnoredPairs;     // the built-in IgnoredPairs text
    bool Loaded = false;                 // the built-in groups have been loaded

    explicit TOverusedWords_LangData(int32_t Language);
    TOverusedWords_LangData(const TOverusedWords_LangData&) = delete;
    TOverusedWords_LangData& operator=(const TOverusedWords_LangData&) = delete;
};

// The built-in ignored pairs of a language (English: "a,a", "a,an" ...), CR LF between them.
std::string BuiltInIgnoredPairs(int32_t Language);

// Loads the built-in groups ("INFLECTEDFORMS_%d" with the inflection cache
// "infl%d.tmp", "HOMOPHONES_%d") and indexes the user's groups.
void LoadOverusedLangData(TOverusedWords_LangData& Data);
// Fills Index (and returns the groups) from the cache file when it is whole, else
// from the TXT resource, and then writes the cache anew. CacheName empty: no cache.
std::vector<std::string> LoadWordGroups(TOverusedWords_LangData& Data, TWordList& Index, const std::string& ResourceName,
                                        const std::string& CacheName);
// The groups and index of an inflection cache file's bytes; false (both empty)
// when the file is damaged or holds nothing.
bool ReadInflectionCache(const std::string& FileBytes, std::vector<std::string>& Groups, TWordList& Index);
void RebuildUserIndexes(TOverusedWords_LangData& Data);
// When Word is in Index, every word of its group is appended to Target with Value.
void AddGroupWords(const TOverusedWords_LangData& Data, const std::string& Word, int32_t Value, TWordList& Target,
                   const TWordList& Index, const std::vector<std::string>& Groups);
bool InSameGroup(const TOverusedWords_LangData& Data, const std::string& First, const std::string& Second,
                 const TWordList& Index);
bool SameWordInLanguage(const TOverusedWords_LangData& Data, const std::string& A, const std::string& B);

// Undoes the front coding of word groups: inside each comma-separated line, a word
// whose first character has a code from 14 to 31 starts with the first (code - 13)
// characters of the word before it.
void ExpandFrontCodedWords(std::vector<std::string>& Lines);

// Where the built-in word lists come from (the program's TXT resources unless
// replaced).
extern std::function<std::vector<std::string>(const std::string& Name)> OverusedWordsResourceLoader;

// ---------------------------------------------------------------------------
// The user data of all languages, as the options keep it.

// The languages' data from a "LangCustomData" block. False when the block is
// damaged (Langs then holds the languages read before the damage).
bool UnpackLangCustomData(const std::vector<uint8_t>& Block, std::vector<std::unique_ptr<TOverusedWords_LangData>>& Langs);
// The block of the languages whose user data differs from the built-in; empty
// when none does.
std::vector<uint8_t> PackLangCustomData(const std::vector<std::unique_ptr<TOverusedWords_LangData>>& Langs);

// The per-language objects behind the options' "LangCustomData" block, unpacked on
// first use.
class TOverusedWordsStore {
public:
    std::vector<std::unique_ptr<TOverusedWords_LangData>> Langs;
    bool Unpacked = false;
    bool Damaged = false;   // the stored block could not be read; it is kept as it was

    // The data of the primary language, loaded and created when missing.
    TOverusedWords_LangData& Get(int32_t Language, const std::vector<uint8_t>& StoredBlock);
    // What to store: the stored block itself when it was never unpacked or is
    // damaged, else the languages packed anew.
    std::vector<uint8_t> Pack(const std::vector<uint8_t>& StoredBlock) const;
};

// The data of a language as the overused-words check asks the options for it:
// the options' "LangCustomData" block is unpacked on first use (a damaged block
// is reported once and kept as it was stored).
TOverusedWords_LangData& GetOverusedWordsLangData(int32_t Language);
// Packs the user data back into the options' block, so that the next save of the
// options writes it; called by whoever changed the user's lists.
void CommitOverusedWordsData();
// Forgets the unpacked data (the options were read again).
void ResetOverusedWordsData();

} // namespace qv
