#pragma once
// Small language rules that prepare words for the spellchecker and relate words to
// each other: apostrophe-like characters, the folding of quotes before a lookup,
// the languages that elide articles, letter-case kinds and, for English and French,
// the inflected and derived forms of a word.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// ' ` and the bytes 145, 146; 180 when it stands for the same accent in the
// language's code page and in the system's.
bool IsApostropheChar(uint8_t Ch, uint32_t Language);
// French and Italian.
bool IsElisionLanguage(uint32_t Language);
// Typographic double quotes become '"', apostrophe-like characters "'".
std::string NormalizeQuotes(const std::string& Word, uint32_t Language);
// The word as the spellchecker looks it up: no-break hyphens as "-", apostrophes
// as "'"; with Strip, English and Dutch words lose a final apostrophe or their
// possessive or contraction ending; English and French ligatures are taken apart.
void NormalizeSpellWord(std::string& Word, uint32_t Language, bool Strip);
// 0 all lower case, 1 capitalised, 2 mixed, 3 all capitals (in the language).
int32_t WordCaseKind(const std::string& Word, uint32_t Language);

extern const std::vector<std::string> EnglishSuffixes;   // by last letter
extern const std::vector<std::string> EnglishPrefixes;   // alphabetical

struct TTaggedWord {
    std::string Word;
    int32_t Tag = 0;
};
// Appends the word in lower case and its generated forms, each tagged. Forms shorter
// than 4 characters, and those InInflectedGroup names, are left out. SkipPrefixes
// while completions are searched.
void GenerateWordForms(const std::string& Word, uint32_t Language, int32_t Tag, std::vector<TTaggedWord>& List,
                       bool SkipPrefixes = false,
                       const std::function<bool(const std::string&)>& InInflectedGroup = nullptr);

class TOverusedWords_LangData;
class TSpellchecker;

// Whether two words are forms of one word: they share a member of their
// families (the user's word group, the built-in inflection group or else the
// generated forms). Words whose lexicon forms differ in case kind ("Bill" and
// "bill") are related only when a group says so. The answer is cached in the
// language's overused-words data.
bool AreRelatedWordForms(const std::string& Word1, const std::string& Word2, uint32_t Language);
// The same with the data and spellchecker given (nullptr: no spellchecker).
bool AreRelatedWordForms(const std::string& Word1, const std::string& Word2, uint32_t Language,
                         TOverusedWords_LangData& Data, TSpellchecker* Spellchecker);

} // namespace qv
