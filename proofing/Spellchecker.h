#pragma once
// TSpellchecker: the spellchecker of one language, described by a descriptor
// (.qsp, INI text) in the spellcheck data folder that names its language, its
// engine and its lexicon files. The manager creates one per descriptor, loads the
// descriptor when it first needs the spellchecker and initialises it (engine and
// lexicons attached) before the first check. This unit holds the spellchecker's
// data, its descriptor, its lifecycle and the operations on its dictionaries.
#include "platform/Hunspell.h"
#include "platform/Types.h"
#include "proofing/SpellcheckLexicon.h"
#include "proofing/ZuzedIrud.h"

#include <array>
#include <cstdint>
#include <future>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace qv {

class TDoc;
class TSpellcheckManager;

// Results of a word check.
constexpr uint8_t wcCorrect = 0;
constexpr uint8_t wcInChangeList = 1;   // the recorded replacement is the only suggestion
constexpr uint8_t wcMisspelt = 2;

// Where a checked word stands: paragraph index, offset and length in the
// paragraph's text. Par -1: no position (a word checked on its own).
struct TWordPosition {
    int32_t Par = -1;
    int32_t Offset = 0;
    int32_t Length = 0;
    bool operator==(const TWordPosition& O) const { return Par == O.Par && Offset == O.Offset && Length == O.Length; }
};

// Whether a word matches a lexicon form in letter case: identical; never for a word
// of mixed case; always for an all-lower form; for a capitalised form when the
// word is capitalised or all capitals. So "paris" does not match "Paris".
bool IsCaseCompatible(const std::string& Word, const std::string& Form, uint32_t Language);
// The word ("s" or "es" in English, "e" or "s" in French) stands directly between
// "(" and ")" in the paragraph's text.
bool IsParenthesizedPluralEnding(std::string_view ParText, const TWordPosition& Pos, const std::string& Word,
                                 uint32_t Language);

// One file of the fixed or editable lexicon list and, while attached, its lexicon.
struct TLexiconEntry {
    std::string FileName;                    // full path
    TSpellcheckLexicon* Lexicon = nullptr;   // shared through the manager's table
};

// The row of the table of languages a dictionary can be had for.
struct TSpellcheckerDownload {
    uint32_t Language;         // a primary id, or a full id for the Norwegian rows
    const char* Code;
    const char* Package;       // the Debian package that gives a Hunspell dictionary
};
extern const std::array<TSpellcheckerDownload, 27> SpellcheckerDownloads;
// The row for a language; -1 when no dictionary can be had for it.
int32_t SpellcheckerDownloadIndex(uint32_t Language);
// The distribution package that gives a dictionary for the language: the one of
// its region where the distribution has one, else its download row's; empty when
// none is to be had.
std::string SpellcheckerPackage(uint32_t Language);

// The built-in lexicon set of a language ("english.zlx", "us.zlx" for 1033 ...); empty for none.
std::vector<std::string> BuiltInLexiconSet(uint32_t Language);
// The English endings that never form the second word of a split suggestion.
extern const std::array<const char*, 11> EnglishSplitEndings;

class TSpellchecker {
public:
    TSpellcheckManager& Manager;
    std::string DescriptorFileName;
    uint32_t Language = 0;
    bool Loaded = false;
    bool Initialized = false;
    bool DescriptorChanged = false;
    bool Hunspell = false;
    bool Utf = true;
    bool ZuzedIrudCollectsWords = true;
    THunspellHandle HunspellHandle = nullptr;

    std::vector<TLexiconEntry> FixedLexicons;
    std::vector<TLexiconEntry> EditableLexicons;
    std::vector<TSpellcheckLexicon*> ActiveLexicons;   // what a lookup consults, in order
    std::unique_ptr<TSpellcheckLexicon> SessionLexicon;            // Ignore All
    std::unique_ptr<TSpellcheckLexicon> AutocorrectExceptions;
    std::unique_ptr<TSpellcheckLexicon> AutocorrectReplacements;   // filled by the word check
    std::unique_ptr<TSpellcheckLexicon> ChangeList;                // Change All of the spelling session
    int32_t UserDictionaryIndex = 0;

    std::array<std::vector<std::string>, 256> WordCaches;          // correct words by first byte
    std::array<std::vector<std::string>, 2> HyphenCaches;
    int32_t LongestPhrase = 3;
    std::array<bool, 256> WordChars{};
    std::vector<std::string> Letters;                              // WordChars 32..255, sorted
    // ZuzedIrud: the counted word and phrase lists and their cache (filled in the
    // background from the cache file), and the determiners of English and French.
    TZuzedIrudList ZuzedIrudWords, ZuzedIrudPairs;
    std::string ZuzedIrudCacheFile;
    std::vector<std::string> SingularDeterminers, PluralDeterminers;
    std::vector<std::string> PriorityWords;                         // sorted in the language
    std::vector<std::string> SplitEndings;                          // English, once initialised
    std::vector<std::pair<std::string, bool>> ProperFormCache;   // form, uncertain; sorted ignoring case
    int32_t ProperFormGeneration = 0;
    // The AutoCorrect pair generation the replacement lexicon was built from.
    uint32_t AutocorrectPairsSeen = 0;

    TSpellchecker(TSpellcheckManager& Owner, std::string DescriptorFile);
    TSpellchecker(const TSpellchecker&) = delete;
    TSpellchecker& operator=(const TSpellchecker&) = delete;
    virtual ~TSpellchecker();

    // Reads the descriptor; Loaded tells whether it could be read and names a language.
    void LoadDescriptor();
    // Writes the descriptor anew (keys at their defaults left out) through a
    // temporary file; false after "Error writing file" was shown.
    bool SaveDescriptor();
    void Initialize();
    // Initialize keeping the session lexicon (the Ignore All words survive).
    void Reinitialize();
    void Finalize();

    void AttachLexicon(bool Editable, size_t Index);
    void ReleaseLexicon(TSpellcheckLexicon* Lexicon);
    // Mode 0 fixed, 1 editable, 2 editable and the file created when missing.
    void AddLexiconFile(const std::string& FileName, int Mode);
    void RemoveLexicon(size_t Index, bool Editable);
    std::string NewUserDictionaryName() const;
    // Adds a word the user chose to a user dictionary (-1: a new one); false when
    // the user cancelled.
    bool AddToUserDictionary(const std::string& Word, int32_t DictionaryIndex);
    // Edits a user dictionary's words (-1: a new one) in the string-list editor.
    void EditUserDictionary(int32_t DictionaryIndex);
    void IgnoreAll(const std::string& Word);
    void NoteEntryLength(const std::string& Entry);
    void ClearCaches();

    // Conversions between UTF-16 and the ANSI code page of the language.
    WideString ToWide(const AnsiString& Text) const;
    AnsiString FromWide(const WideString& Text) const;
    // The word as the Hunspell dictionary expects it (UTF-8 or the code page).
    std::string HunspellWord(const AnsiString& Word) const;
    bool HunspellSpell(const AnsiString& Word) const;
    std::vector<AnsiString> HunspellSuggestions(const AnsiString& Word) const;

    std::string DataFolder() const;

    // ---- The word check ----
    // Whether a word is right for this spellchecker: 0 correct, 1 in the change
    // list, 2 misspelt. With UseCache, correct words are remembered by first byte.
    // Suggestions (when given) receive what the check itself knows: the change
    // list's replacement, AutoCorrect replacements, the case form of a possessive.
    uint8_t CheckWord(const std::string& Word, const TWordPosition* Pos, bool UseCache,
                      std::vector<std::string>* Suggestions, uint32_t Lang);
    // The core check: change list, forbidden words, the lexicons with their
    // variants, Roman numerals.
    void CheckAndSuggest(const std::string& Word, const TWordPosition* Pos, uint8_t& Result,
                         std::vector<std::string>* Suggestions, uint32_t LookupLang);
    // 0 when the word is part of a phrase of a lexicon, or a correct parenthesised
    // plural ("book(s)"); else 2.
    uint8_t CheckWordInContext(TDoc& Doc, const TWordPosition& Pos, uint32_t Lang, std::vector<std::string>* Suggestions,
                               const std::string& WordText);
    // The letter case the lexicons give a word ("paris" -> "Paris"); the word
    // itself when they do not say.
    std::string GetProperForm(const std::string& Word);
    // The word is rejected (the check with the cache, without suggestions).
    bool IsMisspelled(const std::string& Word, uint32_t Lang) { return CheckWord(Word, nullptr, true, nullptr, Lang) != wcCorrect; }
    // Records a Change All: the word (exact case) is reported as result 1 with Replacement.
    void AddToChangeList(const std::string& Word, const std::string& Replacement);

    // ---- ZuzedIrud ----
    // Starts loading the lists from a cache stream positioned after its header, in
    // a background thread at idle priority.
    void StartZuzedIrudLoad(std::unique_ptr<std::istream> Stream, const TZuzedIrudHeader& Header);
    // Waits (raising the loader to normal priority) until the lists are loaded.
    void WaitForZuzedIrudLoad();
    void WaitZuzedIrudLoaded() { WaitForZuzedIrudLoad(); }
    bool ZuzedIrudLoading() const { return ZuzedIrudLoader.joinable(); }
    // True while the loader still runs; a loader that has finished is joined here.
    bool ZuzedIrudStillLoading();
    // A typed form the lexicons accepted: counted in the word list (0 the first time).
    void CountZuzedIrudWord(const std::string& Form);
    // A typed phrase: counted in the pair list (1 the first time).
    void CountZuzedIrudEntry(const std::string& Text);
    // Writes the lists to the cache file (through a temporary file) when both have
    // entries; false when the write failed (the previous cache then stays).
    bool SaveZuzedIrudCache();

private:
    std::thread ZuzedIrudLoader;
    std::future<void> ZuzedIrudLoaded;
    void LoadZuzedIrudCache();
    bool LookUp(const std::string& Word, std::vector<std::string>* Suggestions, bool Counting, uint32_t LookupLang);
    bool LookUpWithVariants(const std::string& Word, std::vector<std::string>* Suggestions, bool Counting,
                            uint32_t LookupLang);
    bool IsForbidden(const std::string& Word) const;
    void RefreshAutocorrectReplacements();
    uint8_t CheckLevel(const std::string& Word, const TWordPosition* Pos, bool UseCache,
                       std::vector<std::string>* Suggestions, uint32_t Lang);
    bool ZuzedIrudCounting(const TWordPosition* Pos) const;
    // Words found misspelt (background checks, without suggestions): the word
    // finder and the check that follows ask the same word several times. Keyed by
    // language and word; valid for one setting of the options and of the lexicons.
    // Open addressing over one flat table, the words in one buffer: a look-up is
    // one probe in most cases, and an insertion allocates nothing per word.
    class TMisspeltWords {
    public:
        bool Contains(uint32_t Lang, std::string_view Word) const;
        void Insert(uint32_t Lang, std::string_view Word);
        size_t Size() const { return Count; }
        size_t TextSize() const { return Text.size(); }
        void Clear();

    private:
        struct TSlot {
            uint64_t Hash = 0;   // 0: free
            uint32_t Offset = 0, Length = 0;
        };
        std::vector<TSlot> Slots;   // a power of two, never more than half full
        std::string Text;
        size_t Count = 0;
        // The slots met last: the same word is asked again at once (the word
        // finder, then the check), and these are still in the processor's cache.
        mutable std::array<uint32_t, 4> Recent{};
        mutable uint32_t RecentNext = 0;
        size_t Find(uint64_t Hash, uint32_t Lang, std::string_view Word) const;
        bool Holds(const TSlot& S, uint64_t Hash, uint32_t Lang, std::string_view Word) const;
    };
    struct TMisspeltCache {
        TMisspeltWords Words;
        uint16_t Flags = 0;
        uint64_t Lexicons = 0;
    } FMisspelt;
    uint64_t LexiconsFingerprint() const;
    uint8_t CheckWordUncached(const std::string& Word, char Apostrophe, const TWordPosition* Pos, bool UseCache,
                              std::vector<std::string>* Suggestions, uint32_t Lang);
    // The suggestion search for a misspelt word (Suggestions.cpp); never nested.
    void SuggestCorrections(const std::string& Word, std::vector<std::string>& List, uint32_t LookupLang);
    bool FSuggesting = false;

    bool LoadEngine();
    void FillWordCharacters();
    void FillDeterminers();
    void FillAutocorrectExceptions();
    std::unique_ptr<TSpellcheckLexicon> MakeMemoryLexicon() const;
    TSpellcheckLexicon* LoadLexiconFile(const std::string& FileName, bool Editable);
};

} // namespace qv
