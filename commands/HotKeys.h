#pragma once
// The hot-key manager: turns key presses into actions. It holds the built-in
// key table, the user's overrides of it, the hot keys bound to font names,
// sizes and colours (complex hot keys) and to single characters of a font
// (symbol hot keys); it knows two-stroke keys (a chord prefix such as Ctrl+K
// and a second key), the keys that may never be hot keys, the program's
// system-wide hot keys and the Alt+numeric-keypad entry of character codes.
//
// Key code: byte 0 the shift byte (bit 0 Shift, bit 1 Alt, bit 2 Ctrl), byte 1
// the virtual key, byte 2 the second stroke (0 for none), byte 3 zero; 0 is no key.
#include "commands/Command.h"
#include "foundation/Memory.h"
#include "platform/Keys.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TSettingsStorage;
struct THotKeySettings;

// 16-bit shortcut value: bits 0-7 the virtual key, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt.
uint16_t HotKeyToShortCut(uint32_t VirtualKey, uint8_t ShiftByte);
std::string ShortCutToText(uint16_t ShortCut);
// "Ctrl+", "Shift+", "Alt+" for the modifiers held, in that order.
std::string ShiftStateText(uint8_t ShiftByte);

// Kinds of complex hot keys.
enum TComplexHotKeyKind : int32_t { chkFontName = 0, chkFontSize = 1, chkFontColor = 2, chkHighlightColor = 3 };

// The program's own answers of the hooks below: optional message 52 for a key
// that hits a disabled command; the encryption manager's pool for key entropy;
// a system-wide key is not registered (this desktop offers the program no
// key grab, which is what Windows reports for a key another program holds).
void ShowCommandUnavailable(const std::string& Text);
void ApplyStyleByHotKey(TDoc& Doc, int32_t StyleIndex);   // edit kind 9
void AddKeyEntropy(uint8_t Byte);
bool RegisterNoSystemHotKey(int32_t Id, uint32_t Modifiers, uint8_t VirtualKey);
void UnregisterNoSystemHotKey(int32_t Id);

// What the manager asks of the rest of the program; neutral answers until the
// owning units install theirs, the program's own answers where there is a default.
struct THotKeyHooks {
    std::function<void(int32_t HelpId)> ShowHelpTopic;
    std::function<bool(int32_t Slot)> GoToFastNavSlot;
    std::function<void(TDoc&, int32_t StyleIndex)> ApplyStyle = ApplyStyleByHotKey;
    std::function<void(TDoc&, int32_t Code, const AnsiString& FontName)> InsertSymbol;
    // Makes a colour current for the font colour (kind 2) or highlight (kind 3)
    // buttons, and repaints the format bars.
    std::function<void(int32_t Kind, int32_t Color)> SetCurrentColor;
    // Format Palette: whether an item has the key, and running it (true when one did).
    std::function<bool(uint32_t Key)> FormatPaletteHasKey;
    std::function<bool(uint32_t Key)> RunFormatPaletteKey;
    // The message when a key hits a disabled command.
    std::function<void(const std::string& Text)> ShowUnavailableMessage = ShowCommandUnavailable;
    std::function<bool()> IsFullScreen;
    std::function<void(TDoc&, const std::string& Text)> TypeCharCode;
    std::function<void(uint8_t Byte)> AddEntropy = AddKeyEntropy;
    // System-wide hot keys of the main window; false when not registered.
    std::function<bool(int32_t Id, uint32_t Modifiers, uint8_t VirtualKey)> RegisterHotKey = RegisterNoSystemHotKey;
    std::function<void(int32_t Id)> UnregisterHotKey = UnregisterNoSystemHotKey;
};
THotKeyHooks& HotKeyHooks();

// Modifiers of a system-wide hot key.
constexpr uint32_t MOD_ALT = 1, MOD_CONTROL = 2, MOD_SHIFT = 4;
uint32_t ShiftToHotKeyModifiers(uint8_t ShiftByte);

// A key message: the virtual key (or character), and the result the window
// gets back (non-zero: consumed).
struct TKeyMessage {
    uint32_t Key = 0;
    uint8_t ShiftState = 0;
    intptr_t Result = 0;
};

class THotKeyManager {
public:
    THotKeyManager();
    THotKeyManager(const THotKeyManager&) = delete;
    THotKeyManager& operator=(const THotKeyManager&) = delete;

    // Built-in table, parallel lists ordered by command.
    std::vector<uint32_t> Keys;
    std::vector<int32_t> RegisteredIds;
    std::vector<int32_t> Commands;
    uint32_t PendingKey = 0;
    TMemory Overrides;                       // override records + 4-byte terminator
    std::vector<std::string> ComplexHotKeys[4];
    std::vector<std::string> SymbolHotKeyList;
    std::vector<std::string> FavoriteSymbols;
    bool KeyHandled = false;
    bool LookupBusy = false;
    bool NumPadAltKey = false;
    bool AltCodeMode = false;
    bool EscapeRegistered = false;
    std::string AltCodeText;
    int32_t ExtHintHelpId = 0;
    int32_t CtrlTapTime = 0, CtrlTapCount = 0;

    // Key entries.
    bool ProcessKey(uint8_t ShiftByte, uint8_t VirtualKey);
    bool RunKey(uint32_t Key);
    void CNKeyDown(TKeyMessage& Message);
    void WMSysKeyDown(TKeyMessage& Message);
    void WMSysKeyUp(TKeyMessage& Message);
    void WMSysChar(TKeyMessage& Message);

    // Tables.
    int32_t FindCommand(uint32_t Key) const;
    std::vector<uint32_t> KeysOfCommand(int32_t Command) const;
    std::vector<uint32_t> BuiltInKeysOfCommand(int32_t Command) const;
    static bool IsChordPrefix(uint32_t Key);
    static bool IsReservedKey(uint32_t Key);
    static std::string KeyCodeToText(uint32_t Key);
    std::string AppendHotKeyText(int32_t Command, const std::string& Caption) const;
    void AddKey(int32_t Command, uint32_t Key);
    void RemoveKey(int32_t Command, uint32_t Key);
    void SetOverride(int32_t Command, const std::vector<uint32_t>& KeyList);
    void DeleteOverride(int32_t Command);
    // Sets the override block from stored bytes; records that do not fit are
    // dropped with everything after them. False when something was dropped.
    bool LoadOverrides(const std::vector<uint8_t>& Bytes);

    int32_t FindComplexHotKey(uint32_t Key, int32_t& Kind, TVarCommand_Param& Value) const;
    uint32_t FindComplexKeyOfValue(int32_t Kind, const TVarCommand_Param& Value, int32_t& Line) const;
    void AddComplexHotKey(int32_t Kind, const TVarCommand_Param& Value, uint32_t Key);
    int32_t FindSymbolHotKey(uint32_t Key, int32_t& Code, AnsiString& FontName) const;
    uint32_t FindSymbolKey(int32_t Code, const AnsiString& FontName, int32_t& Line) const;
    void ListUnusedKeys(std::vector<uint32_t>& List, bool WithChords);

    void RegisterGlobalHotKeys(const std::vector<int32_t>& Ids);
    void UnregisterGlobalHotKeys();
    void RegisterEscapeKey();
    void UnregisterEscapeKey();

    // Settings "HotKeyOverridesEx", "ComplexCmdHotKeys0".."3", "SymbolHotKeys":
    // straight from a store, or from the raw values the options holder read at
    // start-up (and back into them before the options are saved).
    void LoadFromSettings(TSettingsStorage& Storage);
    void SaveToSettings(TSettingsStorage& Storage) const;
    void LoadFromOptions(const THotKeySettings& Settings);
    void StoreToOptions(THotKeySettings& Settings) const;

private:
    struct TOverrideRecord {
        int32_t Command;
        std::vector<uint32_t> Keys;
        size_t Offset, Size;
    };
    std::vector<TOverrideRecord> OverrideRecords() const;
    const TOverrideRecord* FindOverride(int32_t Command, std::vector<TOverrideRecord>& Records) const;
    bool RunUnboundKey(uint32_t Key);
    void CleanSymbolList();
};

THotKeyManager& HotKeyManager();

// Text values of the hot-key settings parsed as signed numbers, 0x80000000 for
// text that is not a number.
int32_t ParseHotKeyNumber(const std::string& Text);

} // namespace qv
