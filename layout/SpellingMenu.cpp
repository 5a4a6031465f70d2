/*
 * Turns the spellchecker's findings and the caret's context flags into one popup menu.
 * SpellingMenuName picks the base resource; BuildSpellingMenu loads it, inserts suggestions,
 * AutoCorrect targets and languages ahead of placeholder items found by id, then appends the
 * clipboard and context items. SpellingContextMenus produces the kind of name list the builder
 * takes as ContextMenus, where an empty name becomes a separator. Own actions are attached while
 * the items are created, and BindMenu has to come last so that it sees the complete menu.
 */
#include "layout/SpellingMenu.h"

#include "commands/Command.h"
#include "commands/Menus.h"
#include "foundation/Locale.h"
#include "layout/ContextMenu.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t SmSuggestionsPlace = 812, SmNoSpellchecker = 811, SmAddToDictionary = 816, SmEditDictionary = 817,
                  SmAutoCorrectPlace = 818, SmLanguagesPlace = 820;
constexpr size_t SmRecentLanguages = 6;

// Inserts an item before the item with the given id (wherever it lies).
TMenuItem* SmInsertBefore(TMenuItem& Menu, int32_t Id, const std::string& Caption) {
    // A base menu without this id yields nullptr, and the callers then skip the item. The
    // placeholder moves down with each insertion, so items inserted in turn keep their order.
    TMenuItem* Place = FindMenuItemById(Menu, Id);
    if (!Place || !Place->Parent()) return nullptr;
    TMenuItem& Parent = *Place->Parent();
    size_t Index = 0;
    while (Index < Parent.Count() && &Parent[Index] != Place) ++Index;
    Parent.Insert(Index, std::make_unique<TMenuItem>(Caption, 0));
    return &Parent[Index];
}

std::string SmCaption(const WideString& Text) { return MenuSafeCaption(WideToUtf8(Text)); }

template <class TAction, class TValue>
void SmBind(TMenuItem& Item, const TAction& Action, TValue Value) {
    if (!Action) {
        Item.Enabled = false;
        return;
    }
    // Action and value are copied into the handler, so the menu may outlive the
    // TSpellingMenuActions it was built from. The action receives an index or a language id, not
    // the caption.
    Item.OnClick = [Action, Value](TMenuItem&) { Action(Value); };
}

} // namespace

const char* SpellingMenuName(const TMisspellingState& S) {
    // The first match wins: a doubled word outranks a missing spellchecker, which outranks an
    // empty suggestion list.
    if (S.DoubledWord) return "DBLDWRD";
    if (S.NoSpellchecker) return "NOSPELLCHECKER";
    if (S.Suggestions.empty()) return "MSPLTWRD_NOSUGG";
    return "MSPLTWRD";
}

std::string DictionaryCaption(const std::string& Path) {
    std::string Name = Path;
    const size_t Slash = Name.find_last_of("/\\");
    if (Slash != std::string::npos) Name = Name.substr(Slash + 1);
    // Just the last dot counts, and a leading dot starts no extension: "C:\Dict\my.words.dic"
    // gives "my.words", while ".dic" stays ".dic".
    const size_t Dot = Name.rfind('.');
    if (Dot != std::string::npos && Dot > 0) Name.resize(Dot);
    if (Name == "-") return "- ";
    return MenuSafeCaption(Name);
}

std::vector<std::string> SpellingContextMenus(uint32_t S) {
    std::vector<std::string> Out;
    if (S & (csField | csHyperlink | csToc | csIndex)) {
        Out.push_back("");
        if (S & csField) Out.push_back("FIELD");
        if (S & csHyperlink) Out.push_back("HLINK");
        if (S & csToc) Out.push_back("TOC");
        if (S & csIndex) Out.push_back("INDEX");
    }
    if (S & (csFootnote | csEndnote | csFootEndnote)) {
        Out.push_back("");
        Out.push_back((S & csFootEndnote) || ((S & csFootnote) && (S & csEndnote)) ? "FOOTENDNOTE"
                      : (S & csEndnote)                                               ? "ENDNOTE"
                                                                                      : "FOOTNOTE");
    }
    if (S & csHeading) {
        Out.push_back("");
        Out.push_back("HEADING");
    }
    if (S & (csBulletList | csNumberedList)) {
        Out.push_back("");
        Out.push_back((S & csBulletList) ? "BLIST" : "NLIST");
    }
    if (S & csDropCap) {
        Out.push_back("");
        Out.push_back("DROPCAP");
    }
    return Out;
}

std::unique_ptr<TMenu> BuildSpellingMenu(const TMisspellingState& S, const std::vector<uint16_t>& RecentLanguages,
                                         bool TextSelected, const std::vector<std::string>& ContextMenus,
                                         const TSpellingMenuActions& A) {
    // Without a LanguageName action the id itself is shown, so 1033 appears as "1033".
    auto LanguageName = [&A](uint16_t Id) { return A.LanguageName ? A.LanguageName(Id) : std::to_string(Id); };
    auto Menu = std::make_unique<TMenu>(true);
    const std::string Base = SpellingMenuName(S);
    LoadMenuResource(*Menu, Base);

    // Dictionary items: one subitem per custom dictionary when there are several.
    for (int32_t Id : {SmAddToDictionary, SmEditDictionary}) {
        TMenuItem* Item = FindMenuItemById(*Menu, Id);
        if (!Item) continue;
        // With one dictionary or none, no submenu is made and the item is left to BindMenu at the
        // end; only the edit item's caption changes. A subitem's action receives K, the position
        // in S.Dictionaries.
        if (S.Dictionaries.size() > 1) {
            Item->Tag = 0;
            for (size_t K = 0; K < S.Dictionaries.size(); ++K) {
                TMenuItem& Sub = Item->Add(DictionaryCaption(S.Dictionaries[K]));
                SmBind(Sub, Id == SmAddToDictionary ? A.AddToDictionary : A.EditDictionary, K);
            }
        } else if (Id == SmEditDictionary) {
            Item->Caption += "...";
        }
    }
    if (TMenuItem* Item = FindMenuItemById(*Menu, SmNoSpellchecker)) {
        const size_t At = Item->Caption.find("%s");
        if (At != std::string::npos) Item->Caption.replace(At, 2, MenuSafeCaption(LanguageName(S.Language)));
    }

    if (Base != "DBLDWRD") {
        for (size_t I = 0; I < S.Suggestions.size(); ++I) {
            const std::string Caption = SmCaption(S.Suggestions[I]);
            if (TMenuItem* Item = SmInsertBefore(*Menu, SmSuggestionsPlace, Caption)) SmBind(*Item, A.Replace, I);
            if (TMenuItem* Item = SmInsertBefore(*Menu, SmAutoCorrectPlace, Caption)) SmBind(*Item, A.AddAutoCorrect, I);
        }
        std::vector<uint16_t> Languages(RecentLanguages.begin(),
                                        RecentLanguages.begin() + std::min(RecentLanguages.size(), SmRecentLanguages));
        // Up to seven entries result. If the word's language is eighth in the recent list, the
        // first six are offered and it is appended, so that there is an entry to check.
        if (std::find(Languages.begin(), Languages.end(), S.Language) == Languages.end()) Languages.push_back(S.Language);
        for (uint16_t Language : Languages) {
            if (TMenuItem* Item = SmInsertBefore(*Menu, SmLanguagesPlace, MenuSafeCaption(LanguageName(Language)))) {
                Item->Checked = Language == S.Language;
                SmBind(*Item, A.SetLanguage, Language);
            }
        }
    }

    if (TextSelected) {
        Menu->Add("-");
        for (int32_t Id : {3420, 3340, 3360, 3200}) {
            Menu->Add(CommandManager().GetHint(Id, true, true, false), Id);
        }
    }

    for (const std::string& Name : ContextMenus) {
        if (Name.empty()) {
            Menu->Add("-");
            continue;
        }
        TMenu Sub(true);
        LoadMenuResource(Sub, Name);
        // Sub is never shown, so its popup handler is called by hand to let it prepare the items
        // before they are copied. They have to be copied because Sub ends with this iteration.
        if (Sub.OnPopup) Sub.OnPopup(Sub);
        for (size_t I = 0; I < Sub.Count(); ++I) CopyMenuItem(*Menu, Sub[I]);
    }
    // The items the actions above did not take run their commands (Ignore All,
    // the dictionary, the dialogs, the spelling options, the clipboard ...).
    BindMenu(CommandManager(), *Menu);
    return Menu;
}

} // namespace qv
