#pragma once
// The rules of the Bullets and Numbering dialog without its widgets: the level
// text's placeholders, the indents, the bulleted/numbered templates, the three
// working lists of the kinds, loading gallery entries and the "Apply changes to"
// choices. The dialog (ListForm.h) only shows this state.
#include "document/Lists.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDoc;

constexpr size_t MaxLevelTextLength = 255;

// Option flags of RunListFormatDialog.
constexpr uint8_t lfoGallery = 1;      // the lower half (gallery, style-controlled formats)
constexpr uint8_t lfoNoListItem = 2;   // the gallery starts with "(No list)"
constexpr uint8_t lfoFixedKind = 4;    // only the given list's kind
constexpr uint8_t lfoApplyTo = 8;      // "&Apply changes to:"

// The placeholder of a level's own number (that of level 1 in a simple list).
char16_t OwnPlaceholder(const TAutoList& List, int32_t Level);
// Puts the own placeholder into a level text: at the end, or before a last
// non-word character when that is the whole text or follows another one.
void InsertOwnPlaceholder(WideString& Text, char16_t Own);
// "Number st&yle:": None drops the own placeholder, any other style restores it.
void SetLevelNumberStyle(TListLevel& Level, int32_t Style, char16_t Own);
// The level text typed: without its own placeholder a number level has style
// None. True when the style changed.
bool LevelTextEdited(TListLevel& Level, const WideString& Text, char16_t Own);
// The placeholder of level K (0-8) put at the caret (moved there when present);
// the caret ends after it. True when the style changed from None to decimal.
bool InsertLevelPlaceholder(TListLevel& Level, int32_t K, int32_t& Caret, char16_t Own);

// Indents: an unset indent counts as 0; the number or bullet position is
// left + first-line indent.
int32_t LevelTextIndent(const TListLevel& Level);
int32_t LevelNumberPosition(const TListLevel& Level);
// "Indent te&xt at:": the text moves, the number stays.
void SetLevelTextIndent(TListLevel& Level, int32_t Twips);
// "&Indent bullet at:" and the number position: the number moves, the text stays.
void SetLevelNumberPosition(TListLevel& Level, int32_t Twips);

// The nine bullet-level and number-level templates (lists 65552 and 65551 of the
// built-in gallery).
struct TLevelTemplates {
    std::array<TListLevel, ListLevelCount> Bullet;
    std::array<TListLevel, ListLevelCount> Number;
};
void LoadLevelTemplates(TLevelTemplates& Templates);

// The "Apply changes to:" box: its items, the selected one and whether it can change.
struct TApplyToChoices {
    std::vector<std::string> Items;
    int32_t Selected = 0;
    bool Enabled = true;
};
TApplyToChoices GetApplyToChoices(TDoc& Doc, TAutoList* List);

// The working state of the dialog.
class TListFormModel {
public:
    TDoc* Doc = nullptr;
    std::array<std::unique_ptr<TAutoList>, 3> Working;   // by kind
    TAutoList* Current = nullptr;   // nil, MixedListValue() or one of Working
    bool KindChosen = false;        // a kind tab was chosen (or a list given)
    bool NoListLoaded = false;      // "(No list)" was loaded from the gallery
    TAutoList* AssociatedList = nullptr;
    int32_t Level = 0;
    int32_t StartLevel = 0;
    TLevelTemplates Templates;

    // Steps 9 and 10 of opening: the working lists and the templates.
    void Open(TDoc& Document, TAutoList* Given, int32_t GivenLevel);
    // A kind tab: the working list of that kind becomes current.
    void ChooseKind(int32_t Kind);
    // "&bulleted" / "&numbered" on the current level.
    void SetLevelType(bool Bullet);
    // "Load highlighted list format": nil is the "(No list)" item.
    void LoadEntry(const TAutoList* Entry);
    TListLevel* CurrentLevel();
    int32_t CurrentKind() const;
};

} // namespace qv
