/*
 * Keeps the program's hot keys and turns key messages into actions. A key code holds the shift
 * byte lowest, then the first stroke, then the second. The message handlers pass keys to
 * ProcessKey, which joins two strokes in PendingKey; RunKey then looks for a command, and
 * RunUnboundKey tries styles, symbols, valued commands and Format Palette items. Built-in keys
 * come from a resource table, and an override record replaces a command's whole list. Symbol and
 * valued keys are text lines, searched from the last. WMSysKeyDown resets KeyHandled, and the
 * WMSysChar after it reads it.
 */
#include "commands/HotKeys.h"

#include "commands/CommandBarParts.h"

#include "document/Doc.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "foundation/Encrypt.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "foundation/Utils.h"
#include "layout/DocForm.h"
#include "platform/OsServices.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// The one-stroke codes that open a two-stroke key: all have K (0x4B) as the first stroke and
// differ in the shift byte. ListUnusedKeys builds its chords from the same shift bytes 4, 5 and 3,
// so both lists have to change together.
constexpr uint32_t ChordPrefixes[3] = {0x00004B04, 0x00004B05, 0x00004B03};
// The lowest 32-bit value marks unreadable text, so it cannot be told from a number: "-2147483648"
// parses to the same value.
constexpr int32_t HotKeyNotANumber = int32_t(0x80000000u);

uint8_t ShiftByteOfKey(uint32_t Key) { return uint8_t(Key & 0xFF); }
uint8_t FirstStrokeOfKey(uint32_t Key) { return uint8_t((Key >> 8) & 0xFF); }
uint8_t SecondStrokeOfKey(uint32_t Key) { return uint8_t((Key >> 16) & 0xFF); }

// Joins the bytes with the lowest first, whatever the machine's byte order or the alignment of
// Offset: 04 4B 00 00 gives 0x4B04. The caller must make sure that four bytes are there.
uint32_t ReadOverrideLong(const uint8_t* Data, size_t Offset) {
    return uint32_t(Data[Offset]) | uint32_t(Data[Offset + 1]) << 8 | uint32_t(Data[Offset + 2]) << 16 |
           uint32_t(Data[Offset + 3]) << 24;
}

// A symbol line: font name, tab, code 32-65535, tab, key; false when malformed.
bool ParseSymbolLine(const std::string& Line, int32_t& Code, AnsiString& FontName, int32_t& Key) {
    // The fields "Symbol", "169" and "16644" give key 0x4104, since 16644 = 65 * 256 + 4. Code and
    // Key may be written even when the line is then refused, so callers pass scratch variables;
    // FontName is set only on success.
    std::vector<std::string> Fields = SplitAtSeparator(Line, "\t");
    if (Fields.size() != 3 || Fields[0].empty())
        return false;
    Code = ParseHotKeyNumber(Fields[1]);
    Key = ParseHotKeyNumber(Fields[2]);
    if (Code == HotKeyNotANumber || Code < 32 || Code > 65535 || Key == HotKeyNotANumber)
        return false;
    FontName = Fields[0];
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Key names

uint16_t HotKeyToShortCut(uint32_t VirtualKey, uint8_t ShiftByte) {
    // The virtual key fills the low byte and the modifiers take bits 13 to 15. A key above 0xFF
    // would spill out of its byte, so it yields 0, which has no name.
    if (VirtualKey > 0xFF)
        return 0;
    uint16_t Value = uint16_t(VirtualKey);
    if (ShiftByte & ssShift)
        Value |= 0x2000;
    if (ShiftByte & ssCtrl)
        Value |= 0x4000;
    if (ShiftByte & ssAlt)
        Value |= 0x8000;
    return Value;
}

// Finds the key's name first and then puts the modifiers in front, the last one added standing
// first. The text thus reads Ctrl+Shift+Alt+key, the same order as in ShiftStateText. A key
// without a name gives an empty text, even with modifiers.
std::string ShortCutToText(uint16_t ShortCut) {
    const uint8_t Key = uint8_t(ShortCut & 0xFF);
    std::string Name;
    static const char* const Navigation[] = {"PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
    switch (Key) {
    case 8: Name = "BkSp"; break;
    case 9: Name = "Tab"; break;
    case 12: Name = "5"; break;
    case 13: Name = "Enter"; break;
    case 19: Name = "Pause"; break;
    case 27: Name = "Esc"; break;
    case 32: Name = "Space"; break;
    case 45: Name = "Ins"; break;
    case 46: Name = "Del"; break;
    case 106: Name = "*"; break;
    case 107: Name = "+"; break;
    case 109: Name = "-"; break;
    case 111: Name = "/"; break;
    default:
        if (Key >= 33 && Key <= 40)
            Name = Navigation[Key - 33];
        else if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z'))
            Name = std::string(1, char(Key));
        else if (Key >= 96 && Key <= 105)
            Name = std::string(1, char('0' + Key - 96));
        else if (Key >= 112 && Key <= 135)
            Name = "F" + std::to_string(Key - 111);
        else {
            // Only keys with no fixed name above get here, so their text depends on the keyboard
            // layout.
            Name = KeyNameFromLayout(Key);
            // A keypad key the layout names with more than one character gets no name.
            if (Key >= 96 && Key <= 111 && Name.size() > 1)
                Name.clear();
        }
        break;
    }
    if (Name.empty())
        return {};
    // Tells keypad keys from the main ones: code 53 reads "5", while 12 and 101 both read "5
    // (NumPad)".
    if (Key == 12 || (Key >= 96 && Key <= 111))
        Name += " (NumPad)";
    if (ShortCut & 0x8000)
        Name = "Alt+" + Name;
    if (ShortCut & 0x2000)
        Name = "Shift+" + Name;
    if (ShortCut & 0x4000)
        Name = "Ctrl+" + Name;
    return Name;
}

std::string ShiftStateText(uint8_t ShiftByte) {
    std::string Text;
    if (ShiftByte & ssCtrl)
        Text += "Ctrl+";
    if (ShiftByte & ssShift)
        Text += "Shift+";
    if (ShiftByte & ssAlt)
        Text += "Alt+";
    return Text;
}

// Windows gives its MOD_ flags other bit values than the shift byte uses, so each bit is
// translated by itself.
uint32_t ShiftToHotKeyModifiers(uint8_t ShiftByte) {
    uint32_t Modifiers = 0;
    if (ShiftByte & ssShift)
        Modifiers |= MOD_SHIFT;
    if (ShiftByte & ssCtrl)
        Modifiers |= MOD_CONTROL;
    if (ShiftByte & ssAlt)
        Modifiers |= MOD_ALT;
    return Modifiers;
}

// Accepts an optional sign followed by decimal digits and nothing else. Empty text, a sign alone
// or a blank anywhere gives HotKeyNotANumber.
int32_t ParseHotKeyNumber(const std::string& Text) {
    size_t I = 0;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == '-' || Text[I] == '+'))
        Negative = Text[I++] == '-';
    if (I == Text.size())
        return HotKeyNotANumber;
    int64_t Value = 0;
    for (; I < Text.size(); ++I) {
        if (Text[I] < '0' || Text[I] > '9')
            return HotKeyNotANumber;
        Value = Value * 10 + (Text[I] - '0');
        // Leaving at once keeps Value far from the 64-bit limit however long the text is.
        // 2147483648 itself passes here because a minus sign may still apply to it; without one
        // the test below refuses it.
        if (Value > 0x80000000ll)
            return HotKeyNotANumber;
    }
    if (Negative)
        Value = -Value;
    if (Value > 0x7FFFFFFFll)
        return HotKeyNotANumber;
    return int32_t(Value);
}

void ShowCommandUnavailable(const std::string& Text) { ShowOptionalMessageBox(Text, mkInformation, 52); }

void ApplyStyleByHotKey(TDoc& Doc, int32_t StyleIndex) {
    uint8_t Flag = 1;
    // Both arguments are passed by address, so they have to be variables that outlive the call.
    Doc.PerformEdit(9, {&StyleIndex, &Flag});
}

void AddKeyEntropy(uint8_t Byte) { EncryptionManager().AddEntropy(Byte); }

bool RegisterNoSystemHotKey(int32_t, uint32_t, uint8_t) { return false; }

void UnregisterNoSystemHotKey(int32_t) {}

THotKeyHooks& HotKeyHooks() {
    static THotKeyHooks Hooks;
    return Hooks;
}

// ---------------------------------------------------------------------------

THotKeyManager::THotKeyManager() {
    TResourceBlock Table = HotKeyTableResource();
    // The table is two arrays of equal length, not pairs: first all keys, then all commands, four
    // bytes each. With 3 rows the keys start at 0, 4 and 8 and their commands at 12, 16 and 20.
    const size_t Rows = Table.Size / 8;
    Keys.reserve(Rows);
    Commands.reserve(Rows);
    for (size_t I = 0; I < Rows; ++I) {
        Keys.push_back(ReadOverrideLong(Table.Data, 4 * I));
        Commands.push_back(int32_t(ReadOverrideLong(Table.Data, 4 * (Rows + I))));
    }
    // Four zero bytes are the empty override block: no records, just the terminator.
    Overrides.SetSize(4);
    std::memset(Overrides.Data, 0, 4);
    // The document model names style hot keys with the same words.
    SetHotKeyTextQuery([](uint32_t Code) -> AnsiString { return THotKeyManager::KeyCodeToText(Code); });
}

THotKeyManager& HotKeyManager() {
    static THotKeyManager Manager;
    return Manager;
}

// Compares the whole code, so a finished two-stroke key such as 0x424B04 is not a prefix although
// it starts with one. ProcessKey relies on this to know when a wait is over.
bool THotKeyManager::IsChordPrefix(uint32_t Key) {
    return Key != 0 && std::find(std::begin(ChordPrefixes), std::end(ChordPrefixes), Key) != std::end(ChordPrefixes);
}

bool THotKeyManager::IsReservedKey(uint32_t Key) {
    const uint8_t First = FirstStrokeOfKey(Key);
    if (!(ShiftByteOfKey(Key) & ssAlt) &&
        (First == VK_ESCAPE || (First >= VK_PRIOR && First <= VK_DOWN)))
        return true;
    // For a two-stroke key, the second stroke is tested together with the prefix's shift byte.
    // 0x734B04 becomes 0x7304 and is reserved just as the one-stroke 0x7304 is.
    uint32_t Moved = Key;
    if (SecondStrokeOfKey(Key) != 0)
        Moved = (Key & 0xFF) | uint32_t(SecondStrokeOfKey(Key)) << 8;
    return Moved == 0x7302 || Moved == 0x2002 || Moved == 0x7304 || Moved == 0x7504 || Moved == 0x7901;
}

// The second stroke is named without modifiers because the code has no place for them: 0x424B04
// reads "Ctrl+K, B".
std::string THotKeyManager::KeyCodeToText(uint32_t Key) {
    std::string Text = ShortCutToText(HotKeyToShortCut(FirstStrokeOfKey(Key), ShiftByteOfKey(Key)));
    if (SecondStrokeOfKey(Key) != 0)
        Text += ", " + ShortCutToText(HotKeyToShortCut(SecondStrokeOfKey(Key), 0));
    return Text;
}

// ---------------------------------------------------------------------------
// Override block

std::vector<THotKeyManager::TOverrideRecord> THotKeyManager::OverrideRecords() const {
    std::vector<TOverrideRecord> Records;
    const size_t Size = size_t(std::max(Overrides.Size, 0));
    size_t Offset = 0;
    // A record must fit whole before the block's end; a record that does not is
    // taken as the end of the list, so a damaged block never reads past itself.
    while (Size >= 4 && Offset < Size - 4) {
        // A record is the command, the number of keys and the keys, four bytes each, so one with
        // two keys takes 16 bytes. The first two numbers must be inside the block before they are
        // read.
        if (Offset + 8 > Size)
            break;
        const int32_t Command = int32_t(ReadOverrideLong(Overrides.Data, Offset));
        const int32_t Count = int32_t(ReadOverrideLong(Overrides.Data, Offset + 4));
        // The sum is formed in 64 bits so that a huge count cannot wrap around and pass the test.
        if (Count < 0 || uint64_t(Offset) + 8 + 4 * uint64_t(Count) > Size)
            break;
        TOverrideRecord Record{Command, {}, Offset, 8 + 4 * size_t(Count)};
        for (int32_t I = 0; I < Count; ++I)
            Record.Keys.push_back(ReadOverrideLong(Overrides.Data, Offset + 8 + 4 * size_t(I)));
        Records.push_back(std::move(Record));
        Offset += 8 + 4 * size_t(Count);
    }
    return Records;
}

// The result points into Records, which is why the caller supplies that vector and must keep it
// alive and unchanged while using the record. If a command has several records, the first one
// counts.
const THotKeyManager::TOverrideRecord* THotKeyManager::FindOverride(int32_t Command,
                                                                   std::vector<TOverrideRecord>& Records) const {
    Records = OverrideRecords();
    for (const auto& Record : Records)
        if (Record.Command == Command)
            return &Record;
    return nullptr;
}

// Returns true only if the bytes were used exactly as given, or were empty. Whatever comes in, the
// block ends up as whole records followed by four zero bytes, which the other override methods
// expect.
bool THotKeyManager::LoadOverrides(const std::vector<uint8_t>& Bytes) {
    // The four bytes held back from the maximum size leave room for a terminator to be added
    // below.
    Overrides.Assign(Bytes.data(), int32_t(std::min<size_t>(Bytes.size(), TMemory::MaxSize - 4)));
    if (Overrides.Size < 4) {
        Overrides.SetSize(4);
        std::memset(Overrides.Data, 0, 4);
        return Bytes.empty();
    }
    // Keep the records that fit, then the terminator.
    std::vector<TOverrideRecord> Records = OverrideRecords();
    size_t End = Records.empty() ? 0 : Records.back().Offset + Records.back().Size;
    // The size is compared first, so the terminator is read only when it lies inside the block.
    const bool Whole = End + 4 == size_t(Overrides.Size) && ReadOverrideLong(Overrides.Data, End) == 0;
    Overrides.SetSize(int32_t(End + 4));
    std::memset(Overrides.Data + End, 0, 4);
    return Whole;
}

void THotKeyManager::DeleteOverride(int32_t Command) {
    std::vector<TOverrideRecord> Records;
    if (const TOverrideRecord* Record = FindOverride(Command, Records))
        Overrides.Delete(int32_t(Record->Offset), int32_t(Record->Size));
}

// Replaces the command's record. An empty KeyList is still written, with a count of 0, and then
// switches off all built-in keys of the command; DeleteOverride is what brings them back.
void THotKeyManager::SetOverride(int32_t Command, const std::vector<uint32_t>& KeyList) {
    DeleteOverride(Command);
    TMemory Record;
    Record.AppendInt(Command);
    Record.AppendInt(int32_t(KeyList.size()));
    for (uint32_t Key : KeyList)
        Record.AppendInt(int32_t(Key));
    // Going in at the front keeps the terminator last. It also makes the newest record the first
    // one FindCommand sees.
    Overrides.Insert(Record.Data, 0, Record.Size);
}

std::vector<uint32_t> THotKeyManager::BuiltInKeysOfCommand(int32_t Command) const {
    std::vector<uint32_t> List;
    // The binary search needs the resource table sorted by command in ascending order. Rows of one
    // command lie together, and their order decides which key a menu shows.
    auto First = std::lower_bound(Commands.begin(), Commands.end(), Command);
    for (auto It = First; It != Commands.end() && *It == Command; ++It)
        List.push_back(Keys[size_t(It - Commands.begin())]);
    return List;
}

// An override record replaces the built-in list entirely; the two are never merged.
std::vector<uint32_t> THotKeyManager::KeysOfCommand(int32_t Command) const {
    std::vector<TOverrideRecord> Records;
    if (const TOverrideRecord* Record = FindOverride(Command, Records))
        return Record->Keys;
    return BuiltInKeysOfCommand(Command);
}

int32_t THotKeyManager::FindCommand(uint32_t Key) const {
    // Override records are searched before the built-in table, so a built-in key that was given to
    // another command finds its new owner.
    for (const auto& Record : OverrideRecords())
        if (std::find(Record.Keys.begin(), Record.Keys.end(), Key) != Record.Keys.end())
            return Record.Command;
    auto Row = std::find(Keys.begin(), Keys.end(), Key);
    if (Row == Keys.end())
        return -1;
    const int32_t Command = Commands[size_t(Row - Keys.begin())];
    // A built-in key whose command got an override record without it is no
    // longer active.
    std::vector<uint32_t> Active = KeysOfCommand(Command);
    return std::find(Active.begin(), Active.end(), Key) != Active.end() ? Command : -1;
}

// Only the first key of the list is shown, set off from the caption by a tab.
std::string THotKeyManager::AppendHotKeyText(int32_t Command, const std::string& Caption) const {
    std::vector<uint32_t> List = KeysOfCommand(Command);
    if (List.empty())
        return Caption;
    return Caption + "\t" + KeyCodeToText(List.front());
}

// Copies the active list, built-in keys included, into an override record and adds Key at its end.
// A key already shown in menus therefore stays first. Nothing here checks whether another command
// holds Key.
void THotKeyManager::AddKey(int32_t Command, uint32_t Key) {
    std::vector<uint32_t> List = KeysOfCommand(Command);
    List.push_back(Key);
    SetOverride(Command, List);
}

void THotKeyManager::RemoveKey(int32_t Command, uint32_t Key) {
    std::vector<uint32_t> List = KeysOfCommand(Command);
    auto It = std::find(List.begin(), List.end(), Key);
    if (It != List.end())
        List.erase(It);
    // The record is written even if the key was not in the list, so from here on the command no
    // longer follows the built-in table.
    SetOverride(Command, List);
}

// ---------------------------------------------------------------------------
// Complex and symbol hot keys

int32_t THotKeyManager::FindComplexHotKey(uint32_t Key, int32_t& Kind, TVarCommand_Param& Value) const {
    for (int32_t K = 0; K < 4; ++K) {
        const auto& Lines = ComplexHotKeys[K];
        // Searching from the end lets the line added last win when several have the same key. Kind
        // and Value are written only on a match, and the returned index is good only until the
        // list changes.
        for (int32_t I = int32_t(Lines.size()) - 1; I >= 0; --I) {
            size_t Tab = Lines[size_t(I)].find('\t');
            if (Tab == std::string::npos)
                continue;
            if (ParseHotKeyNumber(Lines[size_t(I)].substr(Tab + 1)) != int32_t(Key))
                continue;
            Kind = K;
            Value = {};
            std::string Text = Lines[size_t(I)].substr(0, Tab);
            if (K == chkFontName)
                Value.Text = Text;
            else
                Value.Value = ParseHotKeyNumber(Text);
            return I;
        }
    }
    return -1;
}

// The reverse search, from value to key. It returns 0 with Line at -1 when the value has no key or
// Kind is out of range. Font names must match exactly, while the other kinds compare as numbers,
// so "012" equals 12.
uint32_t THotKeyManager::FindComplexKeyOfValue(int32_t Kind, const TVarCommand_Param& Value, int32_t& Line) const {
    Line = -1;
    if (Kind < 0 || Kind > 3)
        return 0;
    const auto& Lines = ComplexHotKeys[Kind];
    for (int32_t I = int32_t(Lines.size()) - 1; I >= 0; --I) {
        size_t Tab = Lines[size_t(I)].find('\t');
        if (Tab == std::string::npos)
            continue;
        std::string Text = Lines[size_t(I)].substr(0, Tab);
        const bool Same = Kind == chkFontName ? Text == Value.Text : ParseHotKeyNumber(Text) == Value.Value;
        if (Same) {
            Line = I;
            return uint32_t(ParseHotKeyNumber(Lines[size_t(I)].substr(Tab + 1)));
        }
    }
    return 0;
}

// Adds a line of value, tab and key in decimal. An older line for the same value or key stays in
// the list but is hidden, as both searches start at the end.
void THotKeyManager::AddComplexHotKey(int32_t Kind, const TVarCommand_Param& Value, uint32_t Key) {
    if (Kind < 0 || Kind > 3)
        return;
    std::string Text = Kind == chkFontName ? Value.Text : std::to_string(Value.Value);
    ComplexHotKeys[Kind].push_back(Text + "\t" + std::to_string(int32_t(Key)));
}

int32_t THotKeyManager::FindSymbolHotKey(uint32_t Key, int32_t& Code, AnsiString& FontName) const {
    for (int32_t I = int32_t(SymbolHotKeyList.size()) - 1; I >= 0; --I) {
        int32_t LineCode, LineKey;
        AnsiString Font;
        // Each line is parsed into locals, so a malformed or different line leaves the caller's
        // Code and FontName alone.
        if (ParseSymbolLine(SymbolHotKeyList[size_t(I)], LineCode, Font, LineKey) && LineKey == int32_t(Key)) {
            Code = LineCode;
            FontName = Font;
            return I;
        }
    }
    return -1;
}

// The font name and the code must both match, since the same code can have one key in each font.
// Without a match the result is 0 and Line is -1.
uint32_t THotKeyManager::FindSymbolKey(int32_t Code, const AnsiString& FontName, int32_t& Line) const {
    Line = -1;
    for (int32_t I = int32_t(SymbolHotKeyList.size()) - 1; I >= 0; --I) {
        int32_t LineCode, LineKey;
        AnsiString Font;
        if (ParseSymbolLine(SymbolHotKeyList[size_t(I)], LineCode, Font, LineKey) && Font == FontName &&
            LineCode == Code) {
            Line = I;
            return uint32_t(LineKey);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Key entries

bool THotKeyManager::ProcessKey(uint8_t ShiftByte, uint8_t VirtualKey) {
    // A modifier pressed by itself leaves PendingKey alone, so Ctrl can be released and pressed
    // again between the two strokes.
    if (VirtualKey == VK_SHIFT || VirtualKey == VK_CONTROL || VirtualKey == VK_MENU)
        return false;
    // A key typed with AltGr makes a character of the layout, never a hot key.
    if (AltGrDown())
        return false;
    if (ShiftByte != ssAlt && VirtualKey == VK_CLEAR)
        VirtualKey = VK_NUMPAD5;
    // After a prefix, the key goes into the second-stroke byte and its own modifiers are dropped:
    // 0x4B04 followed by B (0x42) gives 0x424B04.
    if (IsChordPrefix(PendingKey))
        PendingKey = (PendingKey & 0xFF00FFFFu) | uint32_t(VirtualKey) << 16;
    else
        PendingKey = uint32_t(ShiftByte) | uint32_t(VirtualKey) << 8;
    const bool Handled = RunKey(PendingKey);
    // A prefix stays pending for the next call. Any other key, found or not, ends the sequence, so
    // an unknown second stroke does not leave the manager waiting.
    if (!IsChordPrefix(PendingKey))
        PendingKey = 0;
    return Handled;
}

namespace {

// Clears a flag when the lookup ends, also when a command raises.
class THotKeyLookupScope {
public:
    explicit THotKeyLookupScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
    // Runs on every way out of RunKey once the scope exists. The two returns before that point
    // have to hide the hints themselves.
    ~THotKeyLookupScope() {
        FFlag = false;
        HideAllExtHints();
    }
    THotKeyLookupScope(const THotKeyLookupScope&) = delete;
    THotKeyLookupScope& operator=(const THotKeyLookupScope&) = delete;

private:
    bool& FFlag;
};

} // namespace

// The order matters: help for an open hint comes first, then the Ctrl+digit slots, then commands,
// then the other bindings. True means the key is used up.
bool THotKeyManager::RunKey(uint32_t Key) {
    auto& Hooks = HotKeyHooks();
    if (ExtHintHelpId != 0 && Key == 0x7000) {
        if (Hooks.ShowHelpTopic)
            Hooks.ShowHelpTopic(ExtHintHelpId);
        HideAllExtHints();
        return true;
    }
    const uint8_t First = FirstStrokeOfKey(Key);
    // The hook may refuse by returning false, and the key then goes on as an ordinary hot key. For
    // 0x3304 the first stroke is '3', so slot 3 is asked for.
    if (ShiftByteOfKey(Key) == ssCtrl && SecondStrokeOfKey(Key) == 0 && First >= '0' && First <= '9' && Hooks.GoToFastNavSlot &&
        Hooks.GoToFastNavSlot(First - '0')) {
        HideAllExtHints();
        return true;
    }
    THotKeyLookupScope Lookup(LookupBusy);
    const int32_t Command = FindCommand(Key);
    if (Command != -1) {
        // Set before the command runs and also when it is disabled, so that a WMSysChar for the
        // same press does not try the key again.
        KeyHandled = true;
        TCommandManager& Manager = CommandManager();
        // A disabled command still uses up its key. The user is told the reason, except for the
        // listed commands, which do nothing without a word.
        if (Manager.IsEnabled(Command)) {
            Manager.ExecuteCommand(Command);
        } else if (!(Command == 140 || Command == 180 || Command == 220 || Command == 3840 || Command == 3860 ||
                     Command == 4225 || Command == 4226)) {
            const std::string Hint = Manager.GetHint(Command, false, true, false);
            const std::string Reason = Manager.GetDisableReasonText();
            std::string Text = Hint.empty()
                                   ? "This command is currently unavailable because " + Reason + "."
                                   : "The \"" + Hint + "\" command is currently unavailable because " + Reason + ".";
            Hooks.ShowUnavailableMessage(Text);
        }
        return true;
    }
    const bool Handled = RunUnboundKey(Key);
    MarkUserActivity();
    return Handled;
}

bool THotKeyManager::RunUnboundKey(uint32_t Key) {
    auto& Hooks = HotKeyHooks();
    TDoc* Doc = CurrentDoc();
    // Everything below acts on the current document, so without one, or while its window cannot
    // serve input, not even a two-stroke key is swallowed.
    if (!Doc || (Doc->Window && !Doc->Window->CanServeInput()))
        return false;
    // Style hot keys.
    if (Doc->Styles && Doc->Styles->HotKeyInUse(Key)) {
        KeyHandled = true;
        int32_t Index = Doc->Styles->IndexOfHotKey(Key);
        Hooks.ApplyStyle(*Doc, Index);
        return true;
    }
    // Symbol hot keys; malformed lines go on the way.
    CleanSymbolList();
    int32_t Code = 0;
    AnsiString FontName;
    if (FindSymbolHotKey(Key, Code, FontName) >= 0) {
        KeyHandled = true;
        if (Hooks.InsertSymbol)
            Hooks.InsertSymbol(*Doc, Code, FontName);
        return true;
    }
    // Complex hot keys.
    int32_t Kind = 0;
    TVarCommand_Param Value;
    if (FindComplexHotKey(Key, Kind, Value) >= 0) {
        KeyHandled = true;
        TCommandManager& Manager = CommandManager();
        const uint8_t Mode = CommandHooks().MouseMode ? CommandHooks().MouseMode() : 0;
        switch (Kind) {
        case chkFontName: Manager.ExecuteValuedCommand(cmFont, &Value.Text); break;
        case chkFontSize: Manager.ExecuteValuedCommand(cmFontSize, &Value.Value); break;
        default: {
            const bool Highlight = Kind == chkHighlightColor;
            // The colour is handed over before any command runs. If the mouse mode is not yet the
            // one for this kind, 4 for highlighting or 5 for font colour, the plain command
            // follows. If it is, the last-colour command runs only when text is selected.
            if (Hooks.SetCurrentColor)
                Hooks.SetCurrentColor(Kind, Value.Value);
            if (Mode != (Highlight ? 4 : 5))
                Manager.ExecuteCommand(Highlight ? cmHighlight : cmFontColor);
            else if (Doc->HasSelection())
                Manager.ExecuteCommand(Highlight ? cmHighlightLastColor : cmFontColorLastColor);
            break;
        }
        }
        return true;
    }
    // Format Palette items.
    if (Hooks.RunFormatPaletteKey && Hooks.RunFormatPaletteKey(Key)) {
        KeyHandled = true;
        return true;
    }
    // An unbound two-stroke key is swallowed.
    return SecondStrokeOfKey(Key) != 0;
}

void THotKeyManager::CleanSymbolList() {
    // Going backwards, an erased line shifts only lines that were already looked at.
    for (int32_t I = int32_t(SymbolHotKeyList.size()) - 1; I >= 0; --I) {
        int32_t Code, Key;
        AnsiString Font;
        if (!ParseSymbolLine(SymbolHotKeyList[size_t(I)], Code, Font, Key))
            SymbolHotKeyList.erase(SymbolHotKeyList.begin() + I);
    }
}

namespace {

void FeedKeyEntropy(uint8_t Byte) { HotKeyHooks().AddEntropy(Byte); }

} // namespace

void THotKeyManager::CNKeyDown(TKeyMessage& Message) {
    FeedKeyEntropy(uint8_t(Message.Key));
    auto& Hooks = HotKeyHooks();
    // Leaving full screen takes precedence over anything bound to Escape, and the key does not
    // reach ProcessKey.
    if (Message.Key == VK_ESCAPE && Hooks.IsFullScreen && Hooks.IsFullScreen()) {
        CommandManager().ExecuteCommand(cmFullScreen);
        Message.Result = 1;
        return;
    }
    Message.Result = ProcessKey(Message.ShiftState, uint8_t(Message.Key)) ? 1 : 0;
}

// Handles keys pressed with Alt and collects character codes typed on the keypad. With Alt held
// and Num Lock on, 0, 1, 6, 9 build the text "0169", which WMSysKeyUp hands over when Alt is
// released. A leading X allows the letters A to F as well, as in "XA9".
void THotKeyManager::WMSysKeyDown(TKeyMessage& Message) {
    FeedKeyEntropy(uint8_t(Message.Key));
    KeyHandled = false;
    const uint8_t Shift = Message.ShiftState;
    const uint32_t Key = Message.Key;
    const bool NumLock = NumLockOn();
    const bool KeypadDigit = Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9;
    // With Num Lock off the keypad sends navigation keys, with it on digits; either counts here if
    // Alt is the only modifier.
    NumPadAltKey = Shift == ssAlt && ((!NumLock && ((Key >= VK_PRIOR && Key <= VK_DOWN) || Key == VK_CLEAR ||
                                                    Key == VK_INSERT)) ||
                                      (NumLock && KeypadDigit));
    // An entry starts only with a document to type into. This first key replaces whatever
    // AltCodeText held from an earlier entry.
    if (CurrentDoc() && !AltCodeMode && Shift == ssAlt && NumLock && (KeypadDigit || Key == 'X')) {
        AltCodeMode = true;
        if (Key == 'X') {
            AltCodeText = "X";
            // The letter must not come back through WMSysChar and run a hot key for Alt+X. The
            // letters A to F below are marked for the same reason.
            KeyHandled = true;
        } else {
            AltCodeText = std::string(1, char('0' + (Key - VK_NUMPAD0)));
        }
        Message.Result = 1;
        return;
    }
    // The lock keys and the other modifiers neither type a digit nor end the
    // entry: a keyboard program that toggles Num Lock around each keypad key,
    // or a finger on Shift, otherwise left only the last digit's code.
    constexpr uint32_t CapsLockKey = 0x14, NumLockKey = 0x90, ScrollLockKey = 0x91;
    if (AltCodeMode && (Key == NumLockKey || Key == CapsLockKey || Key == ScrollLockKey || Key == VK_SHIFT ||
                        Key == VK_CONTROL || Key == VK_MENU)) {
        Message.Result = 1;
        return;
    }
    if (AltCodeMode && Shift == ssAlt &&
        ((NumLock && KeypadDigit) || (!AltCodeText.empty() && AltCodeText[0] == 'X' && Key >= 'A' && Key <= 'F'))) {
        if (KeypadDigit) {
            AltCodeText += char('0' + (Key - VK_NUMPAD0));
        } else {
            AltCodeText += char(Key);
            KeyHandled = true;
        }
        Message.Result = 1;
        return;
    }
    // Any other key abandons the entry without typing a character and is then treated as a normal
    // hot key.
    AltCodeMode = false;
    if (Key != VK_SHIFT && Key != VK_CONTROL && Key != VK_MENU)
        Message.Result = ProcessKey(Shift, uint8_t(Key)) ? 1 : 0;
}

void THotKeyManager::WMSysKeyUp(TKeyMessage& Message) {
    if (Message.Key == VK_MENU) {
        // Releasing Alt ends the entry in any case, but the collected text is passed on only if
        // there is a document and a hook to receive it.
        if (AltCodeMode) {
            TDoc* Doc = CurrentDoc();
            if (Doc && HotKeyHooks().TypeCharCode)
                HotKeyHooks().TypeCharCode(*Doc, AltCodeText);
        }
        AltCodeMode = false;
        return;
    }
    // Key releases between the digits are used up while the entry goes on.
    if (AltCodeMode)
        Message.Result = 1;
}

void THotKeyManager::WMSysChar(TKeyMessage& Message) {
    FeedKeyEntropy(uint8_t(Message.Key));
    // WMSysKeyDown has already acted on this press. Otherwise the key gets a second chance here,
    // found by its character instead of its key code.
    if (KeyHandled)
        return;
    uint32_t Key = Message.Key;
    if (Key < 128) {
        // A letter is named by its capital's virtual key; the small letters'
        // codes are those of the keypad keys.
        if (Key >= 'a' && Key <= 'z')
            Key -= 32;
    } else {
        // Characters from 128 up are traced back to a key of the current layout. Only the low byte
        // is kept, as ProcessKey takes an 8-bit virtual key.
        Key = VirtualKeyOfCharInLayout(char32_t(Key)) & 0xFF;
    }
    Message.Result = ProcessKey(Message.ShiftState, uint8_t(Key)) ? 1 : 0;
}

// ---------------------------------------------------------------------------

void THotKeyManager::ListUnusedKeys(std::vector<uint32_t>& List, bool WithChords) {
    // Appends to List without clearing it. Before the filters there are 198 candidates: 12
    // function keys for each of 7 shift bytes, 26 letters for 4 of them and 10 digits for one.
    // Chords add 3 * (26 + 10 + 12) = 144 more.
    struct TCandidateSet {
        uint8_t Shift;
        uint8_t Prefix;   // 0 or K for the chords
    };
    std::vector<TCandidateSet> Sets = {{0, 0}, {4, 0}, {1, 0}, {5, 0}, {6, 0}, {3, 0}, {7, 0}};
    if (WithChords) {
        Sets.push_back({4, 'K'});
        Sets.push_back({5, 'K'});
        Sets.push_back({3, 'K'});
    }
    auto& Hooks = HotKeyHooks();
    // Keeps a key only if it is neither reserved nor held by a command, a valued command, a symbol
    // or a Format Palette item.
    auto Consider = [&](uint32_t Key) {
        if (IsReservedKey(Key) || FindCommand(Key) != -1)
            return;
        int32_t Kind, Code;
        TVarCommand_Param Value;
        AnsiString Font;
        if (FindComplexHotKey(Key, Kind, Value) >= 0 || FindSymbolHotKey(Key, Code, Font) >= 0)
            return;
        if (Hooks.FormatPaletteHasKey && Hooks.FormatPaletteHasKey(Key))
            return;
        List.push_back(Key);
    };
    for (const auto& Set : Sets) {
        auto Make = [&](uint8_t VirtualKey) {
            // Shift byte 4, prefix K and B give 0x424B04; without the prefix, B moves down to the
            // first-stroke byte and gives 0x4204.
            return Set.Prefix ? uint32_t(Set.Shift) | uint32_t(Set.Prefix) << 8 | uint32_t(VirtualKey) << 16
                              : uint32_t(Set.Shift) | uint32_t(VirtualKey) << 8;
        };
        const bool Chord = Set.Prefix != 0;
        // Shift bytes 0, 1 and 6 get no letters, only function keys. After a prefix each letter
        // and digit is offered.
        if (Chord || (Set.Shift != 0 && Set.Shift != 1 && Set.Shift != 6))
            for (uint8_t Letter = 'A'; Letter <= 'Z'; ++Letter)
                Consider(Make(Letter));
        if (Chord || Set.Shift == 4)
            for (uint8_t Digit = '0'; Digit <= '9'; ++Digit)
                Consider(Make(Digit));
        for (uint8_t F = VK_F1; F < VK_F1 + 12; ++F)
            Consider(Make(F));
    }
}

void THotKeyManager::RegisterGlobalHotKeys(const std::vector<int32_t>& Ids) {
    // Starting from nothing keeps an id from being registered twice and drops those no longer in
    // Ids.
    UnregisterGlobalHotKeys();
    auto& Hooks = HotKeyHooks();
    for (int32_t Id : Ids) {
        std::vector<uint32_t> List = KeysOfCommand(Id);
        if (List.empty())
            continue;
        // A key another program holds fails silently; the id is still recorded.
        Hooks.RegisterHotKey(Id, ShiftToHotKeyModifiers(ShiftByteOfKey(List.front())), FirstStrokeOfKey(List.front()));
        RegisteredIds.push_back(Id);
    }
}

void THotKeyManager::UnregisterGlobalHotKeys() {
    auto& Hooks = HotKeyHooks();
    // Goes through every recorded id, whether or not its registration succeeded, in the reverse of
    // the order they were added.
    for (auto It = RegisteredIds.rbegin(); It != RegisteredIds.rend(); ++It)
        Hooks.UnregisterHotKey(*It);
    RegisteredIds.clear();
}

void THotKeyManager::RegisterEscapeKey() {
    // The flag makes repeated calls harmless. Escape has the fixed id 50 and is not entered in
    // RegisteredIds, so it needs its own call to be released.
    if (EscapeRegistered)
        return;
    HotKeyHooks().RegisterHotKey(50, 0, VK_ESCAPE);
    EscapeRegistered = true;
}

void THotKeyManager::UnregisterEscapeKey() {
    if (!EscapeRegistered)
        return;
    HotKeyHooks().UnregisterHotKey(50);
    EscapeRegistered = false;
}

// ---------------------------------------------------------------------------
// Settings

void THotKeyManager::LoadFromSettings(TSettingsStorage& Storage) {
    // The result is ignored: from a damaged block the whole records at its start are kept and the
    // rest is dropped.
    LoadOverrides(Storage.ReadBinary("HotKeyOverridesEx"));
    for (int N = 0; N < 4; ++N)
        ComplexHotKeys[N] = SplitBarList(Storage.ReadLongString("ComplexCmdHotKeys" + std::to_string(N), ""));
    SymbolHotKeyList = SplitBarList(Storage.ReadLongString("SymbolHotKeys", ""));
}

// Writes the same names LoadFromSettings reads, and the block with its terminator, so that it
// loads again as whole.
void THotKeyManager::SaveToSettings(TSettingsStorage& Storage) const {
    Storage.WriteBinary("HotKeyOverridesEx", Overrides.Data, Overrides.Size);
    for (int N = 0; N < 4; ++N)
        Storage.WriteLongString("ComplexCmdHotKeys" + std::to_string(N), JoinBarList(ComplexHotKeys[N]));
    Storage.WriteLongString("SymbolHotKeys", JoinBarList(SymbolHotKeyList));
}

// Does the same as LoadFromSettings but from an options record, and replaces all present bindings.
// StoreToOptions is its counterpart, so a new field has to be added to both.
void THotKeyManager::LoadFromOptions(const THotKeySettings& Settings) {
    LoadOverrides(Settings.Overrides);
    for (int N = 0; N < 4; ++N)
        ComplexHotKeys[N] = SplitBarList(Settings.ComplexCmd[size_t(N)]);
    SymbolHotKeyList = SplitBarList(Settings.Symbols);
}

void THotKeyManager::StoreToOptions(THotKeySettings& Settings) const {
    // Copies the bytes, so later changes to the overrides do not reach the options record.
    Settings.Overrides.assign(Overrides.Data, Overrides.Data + Overrides.Size);
    for (int N = 0; N < 4; ++N)
        Settings.ComplexCmd[size_t(N)] = JoinBarList(ComplexHotKeys[N]);
    Settings.Symbols = JoinBarList(SymbolHotKeyList);
}

} // namespace qv
