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

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TSpellcheckManager;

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
    // ZuzedIrud: the counted word and phrase lists and their cache (filled by the
    // word cache when it exists), and the determiners of English and French.
    std::vector<std::string> ZuzedIrudWords, ZuzedIrudPairs;
    std::string ZuzedIrudCacheFile;
    std::vector<std::string> SingularDeterminers, PluralDeterminers;
    std::vector<std::string> PriorityWords;                         // sorted in the language
    std::vector<std::string> SplitEndings;                          // English, once initialised
    std::vector<std::string> ProperFormCache;
    int32_t ProperFormGeneration = 0;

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

private:
    bool LoadEngine();
    void FillWordCharacters();
    void FillDeterminers();
    void FillAutocorrectExceptions();
    std::unique_ptr<TSpellcheckLexicon> MakeMemoryLexicon() const;
    TSpellcheckLexicon* LoadLexiconFile(const std::string& FileName, bool Editable);
};

} // namespace qv
