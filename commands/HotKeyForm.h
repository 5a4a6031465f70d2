#pragma once
// The small hot-key dialogs: Choose Hot Key lists the keys no command, value,
// symbol or Format Palette item has yet; the Hot Key dialog edits the one hot
// key of a Format Palette item or of a symbol and settles a conflict with the
// key's current owner. The owner search and the taking away of a key are shared
// with the Hot Keys dialog.
#include "commands/Command.h"
#include "foundation/BaseForm.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QListWidget;
class QPushButton;

namespace qv {

class THotKey;

// What the hot-key dialogs ask of the Format Palette, which lives elsewhere;
// without answers no item has a key.
struct THotKeyOwnerHooks {
    // The name of the item with that key; false when none has it.
    std::function<bool(uint32_t Key, std::string& Name)> FormatPaletteItemOfKey;
    // The item with that key loses it.
    std::function<void(uint32_t Key)> ClearFormatPaletteKey;
    // Every item with a hot key (the palette's first style excepted): key, name.
    std::function<std::vector<std::pair<uint32_t, std::string>>()> FormatPaletteKeys;
};
THotKeyOwnerHooks& HotKeyOwnerHooks();

// Who has a key now, searched in the order command, complex hot key, Format
// Palette item, symbol.
struct THotKeyOwner {
    enum TKind { None, Command, Complex, FormatPalette, Symbol } Kind = None;
    int32_t CommandId = -1;
    int32_t ComplexKind = -1;
    int32_t Line = -1;          // complex or symbol line
    std::string Text;           // as the questions name it
};
THotKeyOwner FindHotKeyOwner(uint32_t Key);
// The owner loses the key: the command's key list, the complex or symbol line,
// or the item's key.
void TakeHotKeyFromOwner(const THotKeyOwner& Owner, uint32_t Key);
// "'%s' symbol #%d".
std::string SymbolHotKeyTarget(const std::string& FontName, int32_t Code);

class TChooseHotKeyFrm : public TStdDlgForm {
public:
    explicit TChooseHotKeyFrm(QWidget* Owner = nullptr);
    QListWidget* LstBx;
    std::vector<uint32_t> Keys;   // parallel to the list's items
    void Fill(bool WithChords);
};

class THotKeyForm : public TStdDlgForm {
public:
    explicit THotKeyForm(QWidget* Owner = nullptr);
    THotKey* HotKey;
    QPushButton* ChooseBtn;
    QPushButton* ClearBtn;
    uint32_t OriginalKey = 0;
    std::string TargetText;
    void ButtonClick(QObject* Sender) override;
};

// Tests put their own run of the dialogs here (the form as made; the answer is
// the modal result).
extern std::function<int(TChooseHotKeyFrm&)> ChooseHotKeyScript;
extern std::function<int(THotKeyForm&)> HotKeyFormScript;

// The unused keys in a list; true and the chosen key on OK with an item selected.
bool ChooseHotKey(bool WithChords, uint32_t& Key);
// The Hot Key dialog for one item; true and the control's key (0 when cleared)
// on OK.
bool EditHotKey(uint32_t& Key, const std::string& TargetText, bool AllowChords);

} // namespace qv
