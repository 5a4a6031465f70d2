#pragma once
// The Zuzed Irud commands: 863 edits the typed words and phrases that word
// completion offers, for the selection's language, with the completion
// switches; 864 adds the selected texts to that list. The list editor itself is
// window code (ZuzedIrudListForm.cpp) reached through a hook.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TSpellchecker;

constexpr size_t ZuzedIrudLongestEntry = 63;

// The language of the selection's character format; when mixed, the language at
// the start of the first selected range.
uint16_t ZuzedIrudCommandLanguage(TDoc& Doc);

// The spellchecker the commands last worked on (the list editor's page reads it).
TSpellchecker*& ZuzedIrudCommandSpellchecker();

// The switches the list editor's page changes; Cancel puts them back.
struct TZuzedIrudSwitches {
    bool On = false;                 // "Edit" flag 0x1000
    bool Collects = true;            // the spellchecker collects typed words
    bool ExcludeProtected = false;   // "Edit" flag 0x4000
    int32_t SuggAddedLength = 2;
};
TZuzedIrudSwitches CurrentZuzedIrudSwitches(const TSpellchecker& S);
void RestoreZuzedIrudSwitches(TSpellchecker& S, const TZuzedIrudSwitches& Switches);

// The list editor: true on OK with Items edited. Installed by the window code.
using TZuzedIrudListEditor =
    std::function<bool(TSpellchecker& S, std::vector<std::string>& Items, const std::string& Caption)>;
TZuzedIrudListEditor& ZuzedIrudListEditor();

// The list takes the edited entries: entries that stay keep their counts, new
// ones start at 0; sorted in the list's language, case-insensitive duplicates once.
void SetZuzedIrudEntries(TSpellchecker& S, const std::vector<std::string>& Items);

// One text added as 864 adds it (the text in the spellchecker's code page).
void AddTextToZuzedIrud(TSpellchecker& S, const std::string& Text);

// 863 and 864 on the document.
void RunZuzedIrudEditor(TDoc& Doc);
void AddSelectionToZuzedIrud(TDoc& Doc);

} // namespace qv
