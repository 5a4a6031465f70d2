#pragma once
// The AutoCorrect settings that depend on the language of the text: one
// TAutocorrectLangOptions per primary language id (replacement pairs, exception
// lists, ordinal endings, quote style, spacing around punctuation and the
// language's extra switches), made on first use from the built-in word lists and
// the user's settings. The user's changes to a built-in list are kept as
// differences (additions and removed built-in entries), so that a newer built-in
// list still reaches the user.
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TSettingsStorage;

// One replacement pair as the rule engine uses it.
struct TReplaceText_Pair {
    std::string Replace;       // the text typed
    std::string WithMarked;    // the replacement in marked form
    WideString With;           // the replacement as wide text
};

// The language-specific extra switches of AutoCorrect.
struct TAutocorrectExtraLang {
    uint32_t Lang;
    int32_t Count;
    const char* Captions[3];
};
extern const std::array<TAutocorrectExtraLang, 2> AutocorrectExtraLangs;

class TAutocorrectLangOptions {
public:
    static constexpr int32_t NoPairIndex = int32_t(0x80000000u);

    bool OrdinalsSorted = false;
    uint32_t Lang = 0;
    std::vector<std::string> CapSentEx;   // sorted, letter case ignored
    std::vector<std::string> OtherEx;     // sorted, letter case ignored
    std::vector<std::string> Pairs;       // replace text, TAB, marked replacement; sorted by replace text
    std::array<int32_t, 256> FirstPairIndex{};
    std::array<int32_t, 256> LastPairIndex{};
    int32_t MaxReplaceLen = 0;
    // Moves on (program-wide unique) whenever the pair index is rebuilt, so that the
    // spellcheckers know to take the pairs in again.
    uint32_t PairsGeneration = 0;
    std::vector<std::pair<std::string, int32_t>> PairDecisions;   // replace text, 1 accept / 2 reject
    bool OrdinalsFromSettings = false;
    std::vector<std::string> Ordinals;
    int32_t ExtraIndex = -1;
    uint32_t Flags = 0x7FFFFFFF;
    bool AllowQuotes = true;
    uint8_t Quotes = 0;
    std::array<uint8_t, 256> SepL{};
    std::array<uint8_t, 256> SepR{};
    bool TwoSentSpcs = true;
    bool NonbrSpcs = true;

    // Reads the language's settings from Storage (nullptr: none, every default).
    TAutocorrectLangOptions(uint32_t LangId, TSettingsStorage* Storage);
    TAutocorrectLangOptions(const TAutocorrectLangOptions&) = default;
    TAutocorrectLangOptions& operator=(const TAutocorrectLangOptions&) = default;
    static std::unique_ptr<TAutocorrectLangOptions> CreateCopy(const TAutocorrectLangOptions& Source) {
        return std::make_unique<TAutocorrectLangOptions>(Source);
    }
    void Assign(const TAutocorrectLangOptions& Source) { *this = Source; }

    void RebuildPairIndex();
    // The pair whose replace text is Text ignoring letter case, the one of exactly
    // that case when there is one; -1 when none.
    int32_t IndexOfReplace(const std::string& Text) const;
    TReplaceText_Pair GetPair(int32_t Index) const;
    // Adds or overwrites a pair. An entry holding "||" or a TAB in its replace text
    // could not be stored and read back as it is: refused (false).
    bool SetPair(const std::string& Replace, const WideString& WithText);
    // The list entry of a pair: the replace text, a TAB and the marked replacement.
    static std::string PairEntry(const std::string& Replace, const WideString& WithText);
    // Sorts the pairs into list order and rebuilds the index (after the list was edited).
    void SortPairs();
    // The pairs become the language's built-in list (or the general default list).
    void RestoreDefaultPairs();
    // Adds a word to an exception list (CapSentEx or OtherEx); refuses one holding
    // "||", ending with "|", or empty.
    static bool AddException(std::vector<std::string>& List, const std::string& Word, uint32_t LangId);
    bool IsCapSentException(const std::string& Word) const;
    bool IsOtherException(const std::string& Word) const;

    void SortOrdinals();
    // The span (start, length) of the ordinal ending of Word; length 0 when none.
    std::pair<int32_t, int32_t> FindOrdinalSuffix(const std::string& Word);

    bool IsOpeningQuote(uint8_t Ch) const;
    bool IsClosingQuote(uint8_t Ch) const;
    bool IsOpeningSign(uint8_t Ch) const { return IsOpeningQuote(Ch) || Ch == '(' || Ch == '[' || Ch == '{'; }
    bool IsClosingSign(uint8_t Ch) const { return IsClosingQuote(Ch) || Ch == ')' || Ch == ']' || Ch == '}'; }

    // French: "ae" and "oe" joined into æ and œ (control codes and the exception
    // words kept); other languages, and French with the switch off, unchanged.
    std::string ApplyLigatures(const std::string& Text) const;
    // Œ, œ, Æ, æ back to two letters; whether the word changed.
    static bool RemoveLigatures(std::string& Word);

    void Save(TSettingsStorage& Storage);

    // The stored form of a spacing set, and the set read back from it (an absent
    // value is the one-character string holding NUL).
    static std::string SpacingSetToText(const std::array<uint8_t, 256>& Set);
    static void SpacingSetFromText(const std::string& Text, const std::array<uint8_t, 256>& Defaults,
                                   std::array<uint8_t, 256>& Set);
    // The built-in spacing sets of a language.
    static void DefaultSpacingSets(uint32_t LangId, std::array<uint8_t, 256>& Left, std::array<uint8_t, 256>& Right);
};

// Pair files: UTF-8 text, one "replace text TAB replacement" a line (CR LF
// between lines when written). They are outside input: bad UTF-8 sequences cost
// one character each, a line that starts with a TAB or has no TAB is dropped, a
// replace text longer than the engine looks back (MaxPairFileReplaceLen) is
// dropped, and one holding "||" is refused (it could not be stored so that it
// reloads as saved).
constexpr int32_t MaxPairFileReplaceLen = 64;
struct TPairFileResult {
    int32_t Pairs = 0;     // pairs read
    int32_t Dropped = 0;   // lines that are no pair
    int32_t Refused = 0;   // pairs that cannot be kept
};
// The pairs of a file's bytes, each entry marked as the list keeps it (unsorted).
std::vector<std::string> ReadPairFileText(const std::string& Bytes, TPairFileResult& Result);
// The file's bytes for a language's pairs (UTF-8 without a byte-order mark).
std::string PairFileText(const TAutocorrectLangOptions& Options);
// Replaces the language's pairs by the file's (sorted, indexed); false when it cannot be read.
bool LoadPairFile(TAutocorrectLangOptions& Options, const std::string& Path, TPairFileResult& Result);
// Written to a new file that replaces the old one only when complete; false on failure.
bool SavePairFile(const TAutocorrectLangOptions& Options, const std::string& Path);

class TAutocorrectManager {
public:
    std::vector<std::unique_ptr<TAutocorrectLangOptions>> Languages;
    bool ReviewShown = false;
    bool ReviewActive = false;

    // The options of the primary language of LangId (low 10 bits), made on first use.
    TAutocorrectLangOptions& GetLangOptions(uint32_t LangId);
    TAutocorrectLangOptions* FindLangOptions(uint32_t LangId) const;
    void BeginReview();
    void EndReview();
    // Writes every loaded language; an export (to an INI file, or "sd") first loads
    // every language the per-user store holds, so that the export carries them all.
    void Save(TSettingsStorage& Storage, bool Export);
};

// The one manager, from start-up to exit.
TAutocorrectManager* AutocorrectManager();
void CreateAutocorrectManager();
void FreeAutocorrectManager();
// Connects what the document model and the options holder ask of AutoCorrect
// (spacing sets, capitalisation exceptions, the French unaccented option, saving),
// and disconnects it again.
void ConnectAutocorrect();
void DisconnectAutocorrect();

} // namespace qv
