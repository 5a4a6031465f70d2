// The context menu of a flagged word: which base menu, where suggestions,
// AutoCorrect targets and languages go, the dictionary items, the clipboard
// items with a selection and the context submenus after it.
#include "commands/Menus.h"
#include "layout/ContextMenu.h"
#include "layout/SpellingMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// Searches one menu level and returns the first item whose caption matches exactly, mnemonic
// ampersands included. The pointer leads into the menu itself, so it must not outlive it; a
// missing caption gives null, which the callers assert against before they dereference.
TMenuItem* SubmenuOf(TMenuItem& Menu, const std::string& Caption) {
    for (size_t I = 0; I < Menu.Count(); ++I)
        if (Menu[I].Caption == Caption) return &Menu[I];
    return nullptr;
}

// Separators come out as "-", so an expected list also fixes where the groups are divided.
std::vector<std::string> Captions(const TMenuItem& Menu) {
    std::vector<std::string> Out;
    for (size_t I = 0; I < Menu.Count(); ++I) Out.push_back(Menu[I].Caption);
    return Out;
}

// Sets the language names, and a Replace handler when a vector is passed. That handler keeps the
// raw pointer, so the vector must outlive the menu built with these actions. The other callbacks
// stay unset here, and a test that needs one assigns it afterwards.
TSpellingMenuActions NamedLanguages(std::vector<size_t>* Replaced = nullptr) {
    TSpellingMenuActions A;
    A.LanguageName = [](uint16_t Id) { return Id == 1033 ? "English" : Id == 1031 ? "German" : Id == 1036 ? "French" : "L&" + std::to_string(Id); };
    if (Replaced) A.Replace = [Replaced](size_t I) { Replaced->push_back(I); };
    return A;
}

TEST(SpellingMenu, SuggestionsAutoCorrectAndLanguagesGoToTheirPlaces) {
    TMisspellingState S;
    S.Misspelled = true;
    S.Language = 1033;
    S.Suggestions = {u"there", u"the&re"};
    S.Dictionaries = {"/home/u/custom.dic"};
    std::vector<size_t> Replaced;
    auto Menu = BuildSpellingMenu(S, {1031, 1036}, false, {}, NamedLanguages(&Replaced));
    ASSERT_GE(Menu->Count(), 3u);
    EXPECT_EQ((*Menu)[0].Caption, "there");
    // A single ampersand in a caption marks the next letter as its mnemonic, so one that belongs
    // to the word has to be doubled.
    EXPECT_EQ((*Menu)[1].Caption, "the&&re");
    EXPECT_EQ((*Menu)[2].Tag, 812);
    (*Menu)[1].OnClick((*Menu)[1]);
    // The handler reports the zero-based index of the suggestion, not its text: the second item
    // gives 1.
    EXPECT_EQ(Replaced, std::vector<size_t>{1});
    TMenuItem* Auto = SubmenuOf(*Menu, "Add to AutoCo&rrect");
    ASSERT_NE(Auto, nullptr);
    EXPECT_EQ(Captions(*Auto), (std::vector<std::string>{"there", "the&&re", "-", "&More..."}));
    EXPECT_FALSE((*Auto)[0].Enabled);   // nobody takes AutoCorrect rules here
    TMenuItem* Languages = SubmenuOf(*Menu, "&Language");
    ASSERT_NE(Languages, nullptr);
    // The flagged word's language, 1033, is not in the list {1031, 1036} passed in, so it is added
    // after those two, and it is the one that carries the check mark.
    EXPECT_EQ(Captions(*Languages), (std::vector<std::string>{"German", "French", "English", "-", "&More..."}));
    EXPECT_TRUE((*Languages)[2].Checked);
    EXPECT_FALSE((*Languages)[0].Checked);
    // One dictionary: the edit item asks for more; no subitems.
    EXPECT_EQ(FindMenuItemById(*Menu, 817)->Caption, "&Edit Dictionary...");
    EXPECT_EQ(FindMenuItemById(*Menu, 816)->Count(), 0u);
}

TEST(SpellingMenu, TheBaseMenuFollowsTheKindOfFlag) {
    TMisspellingState S;
    S.Misspelled = true;
    S.Language = 1033;
    EXPECT_STREQ(SpellingMenuName(S), "MSPLTWRD_NOSUGG");
    auto NoSuggestions = BuildSpellingMenu(S, {}, false, {}, NamedLanguages());
    EXPECT_EQ((*NoSuggestions)[0].Caption, "(no spelling suggestions)");

    // The state is carried on from step to step: S still has Misspelled set, and the flags below
    // are added to it.
    S.NoSpellchecker = true;
    S.Language = 1031;
    auto NoChecker = BuildSpellingMenu(S, {}, false, {}, NamedLanguages());
    EXPECT_EQ((*NoChecker)[0].Caption, "< no spellchecker for German >");
    EXPECT_EQ(FindMenuItemById(*NoChecker, 816), nullptr);

    // NoSpellchecker is still set here, so this also shows that a doubled word takes precedence.
    // The suggestion is filled in just to prove that it is left out of the menu.
    S.DoubledWord = true;
    S.Suggestions = {u"ignored"};
    auto Doubled = BuildSpellingMenu(S, {1033}, false, {}, NamedLanguages());
    EXPECT_EQ((*Doubled)[0].Tag, 840);
    EXPECT_EQ(FindMenuItemById(*Doubled, 820), nullptr);
    for (size_t I = 0; I < Doubled->Count(); ++I) EXPECT_NE((*Doubled)[I].Caption, "ignored");
}

TEST(SpellingMenu, DictionariesSelectionAndContextSubmenus) {
    TMisspellingState S;
    S.Misspelled = true;
    S.Language = 1033;
    S.Suggestions = {u"word"};
    S.Dictionaries = {"/d/Main.dic", "/d/R&D.txt"};
    std::vector<size_t> Added;
    TSpellingMenuActions A = NamedLanguages();
    A.AddToDictionary = [&Added](size_t K) { Added.push_back(K); };
    auto Menu = BuildSpellingMenu(S, {}, true, SpellingContextMenus(csHyperlink), A);
    TMenuItem* Add = SubmenuOf(*Menu, "&Add to Dictionary");
    ASSERT_NE(Add, nullptr);
    // With two dictionaries the item opens a submenu and has no command tag of its own; the
    // subitems do the adding.
    EXPECT_EQ(Add->Tag, 0);
    // The caption is the file name without folder and extension, with ampersands doubled:
    // "/d/R&D.txt" becomes "R&&D".
    EXPECT_EQ(Captions(*Add), (std::vector<std::string>{"Main", "R&&D"}));
    (*Add)[1].OnClick((*Add)[1]);
    EXPECT_EQ(Added, std::vector<size_t>{1});
    // After the spelling items: the clipboard commands, then the hyperlink menu.
    std::vector<int32_t> Tags;
    for (size_t I = 0; I < Menu->Count(); ++I) Tags.push_back((*Menu)[I].Tag);
    // Tags has one entry per menu item in the same order, so the distance from its start is also
    // the item's index in the menu. The assertion after it must hold before that position is used
    // in arithmetic.
    const auto Cut = std::find(Tags.begin(), Tags.end(), 3420);
    ASSERT_NE(Cut, Tags.end());
    EXPECT_TRUE((*Menu)[size_t(Cut - Tags.begin()) - 1].IsSeparator());
    EXPECT_EQ(std::vector<int32_t>(Cut, Cut + 4), (std::vector<int32_t>{3420, 3340, 3360, 3200}));
    EXPECT_TRUE((*Menu)[size_t(Cut - Tags.begin()) + 4].IsSeparator());
    // With Cut at index c, the clipboard items fill c to c + 3 and the separator is c + 4, so a
    // count above c + 5 means that at least one item stands after the separator.
    EXPECT_GT(Menu->Count(), size_t(Cut - Tags.begin()) + 5);   // the hyperlink items follow

    // A bare "-" would turn the item into a separator; the trailing space keeps it an ordinary
    // one.
    EXPECT_EQ(DictionaryCaption("/x/-.dic"), "- ");
    // The footnote and endnote bits share one menu, so five bits give four names.
    EXPECT_EQ(SpellingContextMenus(csField | csToc | csFootnote | csEndnote | csNumberedList),
              (std::vector<std::string>{"", "FIELD", "TOC", "", "FOOTENDNOTE", "", "NLIST"}));
}

} // namespace
} // namespace qv
