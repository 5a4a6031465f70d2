#pragma once
// The overused-words check: repetitions of a word (or of an inflected form or a
// homophone of it) within a number of words, grown into the longest repeated
// phrase; sentences of too many words; and the frequency list of the document's
// words and phrases with the unwanted ones flagged.
#include "document/DocPos.h"
#include "foundation/OverusedWords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;

// Option bits of the "OverusedWords" "Flags" setting.
constexpr uint8_t owInflectedForms = 0x01;
constexpr uint8_t owHomophones = 0x02;
constexpr uint8_t owAlphabetical = 0x04;
constexpr uint8_t owUnwantedOnTop = 0x08;
constexpr uint8_t owGroupInflected = 0x10;
constexpr uint8_t owNumerals = 0x20;
constexpr uint8_t owPhrases = 0x40;

// A word of the text as the check reads it: quotes folded, apostrophes at its
// edges taken off (the span shrinks with them).
struct TOwWord {
    int32_t Par = 0, Start = 0, End = 0;
    std::string Text;
    uint16_t Language = 1024;
    bool Usable() const;   // not empty, not digits only
};
// The words of one paragraph.
std::vector<TOwWord> OverusedWordsOfPar(TDoc& Doc, int32_t Par);

// A repetition: equal ignoring case, or related forms (owInflectedForms), or
// members of one homophone set (owHomophones, built-in or the user's).
bool WordsMatch(const std::string& A, const std::string& B, TOverusedWords_LangData& Data, uint8_t Flags);
// The pair a,b or b,a is among the words to ignore.
bool IsIgnoredPair(const std::string& A, const std::string& B, const TOverusedWords_LangData& Data);
// Both words belong to one set of the index (the homophone indexes).
bool InSameWordSet(const TOverusedWords_LangData& Data, const std::string& A, const std::string& B, const TWordList& Index);

// The repetition shown last (Previous starts from it, Always Ignore adds it).
struct TRepetitionResult {
    bool Shown = false;
    TDoc* Doc = nullptr;
    TDocRange First{}, Second{};
    std::string FirstText, SecondText;
};
TRepetitionResult& ShownRepetition();

// The status bar's message (kind, text); the window installs it.
std::function<void(uint8_t Kind, const std::string& Text)>& OverusedWordsStatusMessage();

// The searches in a direction from the caret. True when one was found (it is
// then selected and shown); else the "No ..." message (not when Quiet).
bool FindRepetition(TDoc& Doc, bool Next, uint8_t Flags, int32_t MinDistance, bool Quiet = false);
bool FindOverlongSentence(TDoc& Doc, bool Next, int32_t SentSize, bool Quiet = false);
// How many words a range holds, as the statistics count them.
int32_t WordsInRange(TDoc& Doc, const TDocRange& Range);

// One entry of the frequency list: its caption (a grouped entry's forms joined
// by " / "), its count and its occurrences in document order.
struct TFrequencyEntry {
    std::string Text;
    int32_t Count = 0;
    bool Unwanted = false, Numeral = false, Phrase = false;
    std::vector<TDocRange> Occurrences;
};
// The frequency list of the document's current statistics (built when out of
// date; false when the build was cancelled) under the option bits.
bool BuildFrequencyEntries(TDoc& Doc, uint8_t Flags, std::vector<TFrequencyEntry>& Out, int32_t& Language);
// Sorts and brings the unwanted entries to the top as the options say.
void SortFrequencyEntries(std::vector<TFrequencyEntry>& Entries, uint8_t Flags, int32_t Language);
// The clipboard text of the list: "text TAB count" lines, CR LF between them.
std::string FrequencyListText(const std::vector<TFrequencyEntry>& Entries);
// Adds the words of an entry (its text split at " / ") to the unwanted list of the
// language, or removes them; the entry's flag follows.
void SetEntryUnwanted(TFrequencyEntry& Entry, int32_t Language, bool Unwanted);
bool EntryHasUnwantedWord(const TFrequencyEntry& Entry, int32_t Language);

// The occurrence after (Next) or before the caret, wrapping round; it is
// selected with the caret at its start. The index taken, or -1 for none.
int32_t GoToOccurrence(TDoc& Doc, const std::vector<TDocRange>& Occurrences, bool Next);
// Every occurrence selected, the caret at the first.
void SelectOccurrences(TDoc& Doc, const std::vector<TDocRange>& Occurrences);
// The statistics of every open document are counted again when next asked.
void MarkAllStatisticsOutOfDate();

// The user's word lists: a line of the words to ignore (Tag 0: exactly two
// words) or of a set (Tags 1 and 2: at least two), comma-separated, no empty
// part, no comma at the end.
bool OverusedListLineValid(const std::string& Line, int Tag);
// The lines after editing: trimmed, no blanks around commas, empty parts dropped,
// lines of fewer than two words left out.
std::vector<std::string> CleanOverusedListLines(const std::vector<std::string>& Lines);

} // namespace qv
