#pragma once
// The Thesaurus command: the word at the caret or the selected word is looked up
// in the system's thesaurus of its language, and the synonym the user chooses
// replaces it with the word's case and apostrophe kept, as one typing edit.
#include "platform/Thesaurus.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;

struct TThesaurusWord {
    bool Usable = false;       // a word that may be replaced
    int32_t Par = 0;
    int32_t Start = 0;
    int32_t End = 0;
    WideString Text;           // apostrophe-like characters as "'", non-breaking hyphens as "-"
    char16_t Apostrophe = 0;   // the last apostrophe-like character found; 0 none
    uint16_t Language = 0;
};

// The word the command works on (selection in one paragraph, shorter than 64
// characters, on word boundaries; else the word at the caret).
TThesaurusWord ThesaurusWordAt(TDoc& Doc);
// The replacement in the case of the word it replaces, with "'" turned back
// into the word's own apostrophe.
WideString ThesaurusReplacementText(const TThesaurusWord& Word, const WideString& Replacement);
// Replaces the word's range as one typing edit; false when nothing changed.
bool ReplaceThesaurusWord(TDoc& Doc, const TThesaurusWord& Word, const WideString& Replacement);
// The meanings of a word in the language's thesaurus; a word not found is
// looked up again by its other forms (its base form). FoundAs tells which word
// gave them.
std::vector<TThesaurusMeaning> LookUpThesaurus(const std::string& WordUtf8, uint32_t Language, std::string* FoundAs);

// A synonym as it goes into the text: without the thesaurus's trailing note
// ("global (similar term)" -> "global").
std::string ThesaurusTermOf(const std::string& Synonym);

// The thesaurus dialog: word in (UTF-8), replacement out; true when the user
// chose one (only asked for when AllowReplace).
using TThesaurusDialog =
    std::function<bool(const std::string& Word, uint32_t Language, bool AllowReplace, std::string& Replacement)>;
TThesaurusDialog& ThesaurusDialog();

// Command 880: enabled when the language at the caret has a thesaurus.
bool ThesaurusCommandEnabled(TDoc* Doc);
void RunThesaurusCommand(TDoc& Doc);

} // namespace qv
