#pragma once
// The context menu of a word that spell-as-you-type flagged: the base menu for
// the kind of flag, the suggestions, the AutoCorrect targets and the proofing
// languages put in at their placeholders, the dictionary items, the clipboard
// items with a selection, then the context submenus of the caret position.
#include "document/Forward.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TMenu;
class TMenuItem;

// What the spellchecker found at the caret.
struct TMisspellingState {
    bool Misspelled = false;
    bool NoSpellchecker = false;
    bool DoubledWord = false;
    uint16_t Language = 1024;                  // 1024: no proofing
    std::vector<WideString> Suggestions;
    std::vector<std::string> Dictionaries;     // the custom dictionaries' paths
};

// The actions of the items (the spellchecker's and the command manager's); an
// item whose action is not installed is disabled.
struct TSpellingMenuActions {
    std::function<void(size_t Suggestion)> Replace;
    std::function<void(size_t Suggestion)> AddAutoCorrect;
    std::function<void(uint16_t Language)> SetLanguage;
    std::function<void(size_t Dictionary)> AddToDictionary;
    std::function<void(size_t Dictionary)> EditDictionary;
    std::function<std::string(uint16_t Language)> LanguageName;   // display name
};

// The name of the base menu: "DBLDWRD", "NOSPELLCHECKER", "MSPLTWRD_NOSUGG" or "MSPLTWRD".
const char* SpellingMenuName(const TMisspellingState& State);

// The whole menu. RecentLanguages: the recent-languages list (its first six are
// offered, and the word's own language when not among them). TextSelected adds
// Cut, Copy, Paste and Delete. ContextMenus: the submenu resources that fit the
// caret ("FIELD", "HLINK" ..., in the order they go in; an empty name starts a
// new group after a separator). Every item with a command id runs its command,
// as the items of the ordinary context menu do.
std::unique_ptr<TMenu> BuildSpellingMenu(const TMisspellingState& State, const std::vector<uint16_t>& RecentLanguages,
                                         bool TextSelected, const std::vector<std::string>& ContextMenus,
                                         const TSpellingMenuActions& Actions);

// The file name of a dictionary path without folder and extension, made safe
// for a menu ("&" doubled, a lone "-" becomes "- ").
std::string DictionaryCaption(const std::string& Path);

// The context submenus for what lies at the caret, each group after an empty
// name (a separator): fields, hyperlinks, tables of contents and index entries
// as one group; notes; headings; the caret paragraph's list; drop caps.
std::vector<std::string> SpellingContextMenus(uint32_t Sections);

} // namespace qv
