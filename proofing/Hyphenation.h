#pragma once
// Hyphenation data: the hyphenation module "Hyphenation.dat" beside the program
// (per language a zlib block of patterns and of dictionary words with their break
// masks) and the user's own hyphenations of words, kept per language in the
// settings. The layout asks for a word's break positions through the hyphenation
// source installed at start-up; the hyphenation dialogs edit the user patterns.
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

class TDoc;
class TSettingsStorage;
struct THyphenationCandidate;

constexpr uint32_t HyphModuleTag = 0xAA07C3D2;
// The most one language block may unpack to: a damaged or hostile block cannot
// make the reader take more memory than this.
constexpr size_t HyphBlockInflateLimit = size_t(64) << 20;

// The patterns of a language kept for lookup: applying each pattern at the first
// place its letters occur gives the same gap values as walking the patterns in
// file order (a gap keeps the largest digit, so the order does not matter), but a
// word is looked up by its substrings instead of trying every pattern, which
// keeps languages with tens of thousands of patterns fast in the layout.
class THyphPatternIndex {
public:
    void Build(const std::vector<AnsiString>& Patterns);
    size_t Count() const { return FCount; }
    // The gap values of S ("." + word + "."): one character per character of S,
    // "#" where no pattern spoke.
    std::string Values(const std::string& S) const;

private:
    struct TEntry {
        std::string Letters;
        std::vector<std::pair<uint32_t, char>> Digits;   // letter index following the digit, digit
    };
    // Patterns without "?" by their letters; patterns with "?" tried one by one.
    std::unordered_map<std::string, std::vector<TEntry>> FExact;
    std::vector<TEntry> FWild;
    size_t FLongest = 0;
    size_t FCount = 0;
};

// One language: its patterns, its dictionary of words with break masks and the
// user's hyphenations ("com-bi-na-tion").
class TLangHyphData {
public:
    uint16_t Language = 0;                    // primary language id
    std::vector<AnsiString> Patterns;         // file order
    // Lower-case words sorted for lookup, each with its break mask (bit p: a
    // break after the first p letters).
    std::vector<std::pair<AnsiString, uint32_t>> Dictionary;
    bool HasData = false;
    // The user patterns without hyphens, sorted ignoring case, and their
    // hyphenated forms in the same order.
    std::vector<AnsiString> UserList;
    std::vector<AnsiString> UserForms;
    bool UserPatternsChanged = false;
    // Patterns kept for lookup; made by LoadBlock and SetPatterns.
    THyphPatternIndex PatternIndex;

    // The patterns and their lookup index.
    void SetPatterns(std::vector<AnsiString> NewPatterns);
    // Clears Positions and fills it with the word's break positions (a position p
    // is a break after the first p letters), left to right.
    void Hyphenate(const AnsiString& Word, std::vector<int32_t>& Positions) const;
    // Unpacks a language block of the module; false when it is damaged (the object
    // then holds no data).
    bool LoadBlock(const uint8_t* Block, size_t Size);
    // The user forms become the two lists (sorted by their letters).
    void SetUserForms(const std::vector<AnsiString>& Forms);
    // Index in UserList of the letters (ignoring case); -1 when absent.
    int32_t FindUserPattern(const AnsiString& Letters) const;
};

// Positions of the hyphens of a hyphenated form: "com-bi-na-tion" -> 3, 5, 7.
std::vector<int32_t> HyphenPositionsOf(const AnsiString& Form);
// The pre-hyphenation of a lower-case word (a first guess of the syllables,
// refined by the patterns).
AnsiString PreHyphenate(const AnsiString& Word, uint16_t PrimaryLanguage);
// The patterns applied to the lower-case word and its pre-hyphenated form: the
// hyphenated form.
AnsiString ApplyHyphenationPatterns(const AnsiString& Word, const AnsiString& PreHyphenated,
                                    const std::vector<AnsiString>& Patterns, uint16_t PrimaryLanguage);
AnsiString ApplyHyphenationPatterns(const AnsiString& Word, const AnsiString& PreHyphenated,
                                    const THyphPatternIndex& Index, uint16_t PrimaryLanguage);
// Code page 1252 lower case of a word.
AnsiString HyphLowerCase(const AnsiString& Word);

// A pattern as the user typed it: spaces removed, runs of "-" made one, leading
// and trailing "-" removed ("com--bi-na-tion-" -> "com-bi-na-tion").
AnsiString NormalizeHyphPattern(const AnsiString& Text);
// The patterns of a pattern file (one a line), each normalised; empty lines and
// patterns that cannot be stored ("||") are left out.
std::vector<AnsiString> ReadHyphPatternText(const std::string& Text);

class THyphManager {
public:
    struct TDirEntry {
        uint32_t Language = 0;
        uint32_t Offset = 0;
        uint32_t Size = 0;
    };
    // Opens the module FileName; the user patterns come from Store (none when
    // null). Quiet: no message is queued (the options are being saved).
    THyphManager(const std::string& FileName, TSettingsStorage* Store, bool Quiet = false);
    // The module from bytes in memory (tests, fuzzing).
    THyphManager(std::string Bytes, TSettingsStorage* Store, bool Quiet, int /*FromBytes*/);

    bool Loaded() const { return FLoaded; }
    const std::vector<TDirEntry>& Directory() const { return FDirectory; }
    // The object of the language's primary id, created on first use; never null.
    TLangHyphData& GetLangData(int32_t Language);
    // The language's data when it can hyphenate (patterns or user patterns), else null.
    TLangHyphData* ForLanguage(int32_t Language);
    // Writes the user patterns of every language whose patterns changed, or of
    // every language that has any when All (a new INI file, shutting down).
    void SaveUserPatterns(TSettingsStorage& Store, bool All);
    const std::vector<std::unique_ptr<TLangHyphData>>& Languages() const { return FLangs; }
    // From now on the user patterns come from and go to the options' store.
    void FollowOptionsStorage() { FFollowsOptions = true; }

private:
    std::string FFileName;
    std::string FBytes;
    TSettingsStorage* FStore = nullptr;
    // The program's own module reads the options' store of the moment: that store
    // can be closed and opened again while the module lives.
    bool FFollowsOptions = false;
    bool FLoaded = false;
    bool FQuiet = false;
    std::vector<TDirEntry> FDirectory;
    std::vector<std::unique_ptr<TLangHyphData>> FLangs;

    TSettingsStorage* Store() const;
    void Open(bool Exists);
    void Queue(const std::string& Text, uint8_t OptionalId);
    void LoadUserPatterns(TLangHyphData& D);
};

// The program's module: ProgramFolder + "Hyphenation.dat", created on first use.
THyphManager& HyphManager();
bool HyphManagerExists();
void FreeHyphManager();
// Manual hyphenation's word of a line: the first word of the next line, when the
// hyphenation data can break it.
bool HyphenationCandidateAtLine(TDoc& Doc, int32_t ParIndex, int32_t LineIndex, THyphenationCandidate& W);
// Hyphenation joined to the program: the layout's source of break positions and
// the saving of the user patterns with the options.
void InstallHyphenation();

} // namespace qv
