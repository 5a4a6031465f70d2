// The hot-key manager: the built-in table through ProcessKey, chords, overrides
// and their settings, complex and symbol hot keys, Alt+keypad entry; key names.
#include "tests/commands/CommandTestSupport.h"
#include "tests/document/EditTestSupport.h"
#include "tests/TestSupport.h"

#include "document/Styles.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "platform/Keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <tuple>

namespace qv {
namespace QV_FILE_NS {

using test::TCommandFixture;

// The rows of the built-in table as written in its source: key text and command.
std::vector<std::pair<std::string, int32_t>> SourceRows() {
    std::ifstream In(std::string(QV_TEST_DATA) + "/../../resources/commands/HotKeyTable.txt");
    std::vector<std::pair<std::string, int32_t>> Rows;
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line.empty() || Line[0] == '#')
            continue;
        size_t Tab = Line.find('\t');
        Rows.emplace_back(Line.substr(0, Tab), std::stoi(Line.substr(Tab + 1)));
    }
    return Rows;
}

std::vector<uint8_t> LongBytes(std::initializer_list<uint32_t> Values) {
    std::vector<uint8_t> Bytes;
    for (uint32_t V : Values)
        for (int I = 0; I < 4; ++I)
            Bytes.push_back(uint8_t(V >> (8 * I)));
    return Bytes;
}

class HotKeys : public TCommandFixture {
protected:
    THotKeyManager& Keys = HotKeyManager();
    std::unique_ptr<TDoc> Doc;

    void OpenDoc() {
        Doc = std::make_unique<TDoc>(true);
        test::SetParContent(*Doc, 0, test::TextPar("Some text"));
        SetActiveDoc(Doc.get());
    }
    // Presses a whole key code the way a window hands keys on.
    bool Press(uint32_t Code) {
        bool Handled = Keys.ProcessKey(uint8_t(Code & 0xFF), uint8_t(Code >> 8));
        if (Code >> 16)
            Handled = Keys.ProcessKey(0, uint8_t(Code >> 16));
        return Handled;
    }
};

// ---------------------------------------------------------------------------
// Key names

TEST(KeyNames, ShortCutsAndKeyCodes) {
    const std::pair<uint32_t, const char*> Cases[] = {
        {0x7407, "Ctrl+Shift+Alt+F5"}, {0x594B04, "Ctrl+K, Y"},   {0x6504, "Ctrl+5 (NumPad)"},
        {0x0C02, "Alt+5 (NumPad)"},    {0x0804, "Ctrl+BkSp"},     {0x2104, "Ctrl+PgUp"},
        {0x2E01, "Shift+Del"},         {0x6F04, "Ctrl+/ (NumPad)"}, {0x6B04, "Ctrl++ (NumPad)"},
        {0x8700, "F24"},               {0x3005, "Ctrl+Shift+0"},  {0x554B05, "Ctrl+Shift+K, U"},
        {0x2E4B04, "Ctrl+K, Del"},     {0x0D00, "Enter"},         {0x1B00, "Esc"},
        {0x2000, "Space"},             {0x1300, "Pause"},         {0x0900, "Tab"},
    };
    for (auto [Code, Text] : Cases)
        EXPECT_EQ(THotKeyManager::KeyCodeToText(Code), Text) << std::hex << Code;
    EXPECT_EQ(HotKeyToShortCut(0x100, 4), 0);
    EXPECT_EQ(HotKeyToShortCut(0x41, 7), 0x41 | 0x2000 | 0x4000 | 0x8000);
    EXPECT_EQ(ShortCutToText(0), "");
    EXPECT_EQ(ShiftStateText(7), "Ctrl+Shift+Alt+");
    EXPECT_EQ(ShiftStateText(0), "");
    // The style descriptions of the document model use the same words.
    HotKeyManager();
    EXPECT_EQ(HotKeyText(0x4B04), "Ctrl+K");
}

TEST(KeyNames, LayoutKeysAndKeypadKeysWithLongNames) {
    // The keypad decimal key has a name of more than one character.
    EXPECT_EQ(ShortCutToText(HotKeyToShortCut(VK_DECIMAL, 4)), "");
    // A code the layout has no key for reads as its character.
    EXPECT_EQ(ShortCutToText(HotKeyToShortCut(0x3D, 2)), "Alt+=");
    auto Layouts = ConfiguredKeyboardLayouts();
    if (!Layouts.empty() && Layouts.front() == "us") {
        EXPECT_EQ(ShortCutToText(HotKeyToShortCut(0xBD, 4)), "Ctrl+-");
    }
    EXPECT_FALSE(KeyNameFromLayout(0xBD).empty());
}

// Key names join Windows-1252 captions and hints, so they are Windows-1252
// too: one byte for a letter of a national layout, upper-cased as the key cap
// shows it, and one byte for a code that no key of the layout has.
TEST(KeyNames, NamesAreWindows1252Text) {
    EXPECT_EQ(KeyNameOfCharacter(U'\u00E4'), "\xC4");   // German AC11: "ä" -> "Ä"
    EXPECT_EQ(KeyNameOfCharacter(U'\u00F1'), "\xD1");   // Spanish AC10: "ñ" -> "Ñ"
    EXPECT_EQ(KeyNameOfCharacter(U'\u00DF'), "\xDF");   // "ß" keeps its single form
    EXPECT_EQ(KeyNameOfCharacter(U'\u0153'), "\x8C");   // "œ" -> "Œ", a 1252 byte above 0x80
    EXPECT_EQ(KeyNameOfCharacter(U'-'), "-");
    EXPECT_EQ(KeyNameOfCharacter(U'\u4E2D'), "?");   // no 1252 byte for it
    EXPECT_EQ(ShortCutToText(HotKeyToShortCut(0xE9, 4)), "Ctrl+\xE9");
}

TEST(KeyNames, QtKeysMapBothWays) {
    for (int Vk = 1; Vk < 256; ++Vk) {
        bool Keypad = false;
        int QtKey = QtKeyOfVirtualKey(uint8_t(Vk), Keypad);
        if (QtKey == 0x01ffffff)
            continue;
        EXPECT_EQ(VirtualKeyOfQtKey(QtKey, Keypad, 0), Vk) << Vk;
    }
    // The punctuation keys go by their place on the keyboard, whatever they type.
    EXPECT_EQ(VirtualKeyOfQtKey(0x5f /* underscore */, false, 20), 0xBD);
    EXPECT_EQ(ShiftByteOfQtModifiers(0x02000000 | 0x04000000), ssShift | ssCtrl);
}

// ---------------------------------------------------------------------------
// The built-in table

// The source rows are what the table holds, and each key reads back as written.
TEST_F(HotKeys, TableMatchesItsSourceAndKeyNames) {
    auto Rows = SourceRows();
    ASSERT_EQ(Rows.size(), 168u);
    ASSERT_EQ(Keys.Keys.size(), 168u);
    EXPECT_TRUE(std::is_sorted(Keys.Commands.begin(), Keys.Commands.end()));
    for (auto [Text, Command] : Rows) {
        if (Text.find('[') != std::string::npos)
            continue;   // named by the keyboard layout
        if (Text == "Alt+Clear")
            Text = "Alt+5 (NumPad)";   // Clear is the keypad 5 without Num Lock
        bool Found = false;
        for (size_t I = 0; I < Keys.Keys.size(); ++I)
            if (Keys.Commands[I] == Command && THotKeyManager::KeyCodeToText(Keys.Keys[I]) == Text)
                Found = true;
        EXPECT_TRUE(Found) << Text << " " << Command;
    }
    for (uint32_t Prefix : {0x4B04u, 0x4B05u, 0x4B03u})
        EXPECT_EQ(Keys.FindCommand(Prefix), 0);
}

// Every built-in key runs its command through ProcessKey.
TEST_F(HotKeys, EveryBuiltInKeyRunsItsCommand) {
    InstallRecordingGroups();
    OpenDoc();
    for (size_t I = 0; I < Keys.Keys.size(); ++I) {
        const uint32_t Code = Keys.Keys[I];
        const int32_t Command = Keys.Commands[I];
        Ran.clear();
        Keys.PendingKey = 0;
        EXPECT_TRUE(Press(Code)) << std::hex << Code;
        if (Command == 0) {
            EXPECT_EQ(Keys.PendingKey, Code);   // a chord prefix waits
            EXPECT_TRUE(Ran.empty());
        } else {
            EXPECT_EQ(Ran, std::vector<int32_t>{Command}) << std::hex << Code;
            EXPECT_EQ(Keys.PendingKey, 0u);
        }
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(HotKeys, ChordsIgnoreTheSecondStrokesModifiers) {
    InstallRecordingGroups();
    OpenDoc();
    // Ctrl+K, Shift, Y and Ctrl+K, Ctrl+Y both delete the line.
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, 'K'));
    EXPECT_FALSE(Keys.ProcessKey(ssShift, VK_SHIFT));
    EXPECT_EQ(Keys.PendingKey, 0x4B04u);
    EXPECT_TRUE(Keys.ProcessKey(ssShift, 'Y'));
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, 'K'));
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, 'Y'));
    EXPECT_EQ(Ran, (std::vector<int32_t>{3280, 3280}));

    // An unbound second stroke is swallowed and the next key starts afresh.
    Ran.clear();
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, 'K'));
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, 'Q'));
    EXPECT_EQ(Keys.PendingKey, 0u);
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, 'B'));
    EXPECT_EQ(Ran, std::vector<int32_t>{12120});
    // An unbound one-stroke key is not handled.
    EXPECT_FALSE(Keys.ProcessKey(ssCtrl | ssAlt, 'Q'));
}

TEST_F(HotKeys, ClearIsTheKeypadFiveExceptWithAltAlone) {
    InstallRecordingGroups();
    OpenDoc();
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, VK_CLEAR));
    EXPECT_TRUE(Keys.ProcessKey(ssAlt, VK_CLEAR));
    EXPECT_EQ(Ran, (std::vector<int32_t>{3740, 4220}));
}

TEST_F(HotKeys, FastNavigationSlotsComeBeforeCtrlDigits) {
    InstallRecordingGroups();
    OpenDoc();
    std::vector<int32_t> Slots;
    HotKeyHooks().GoToFastNavSlot = [&Slots](int32_t Slot) {
        Slots.push_back(Slot);
        return Slot == 1;
    };
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, '1'));
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, '2'));
    EXPECT_EQ(Slots, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Ran, std::vector<int32_t>{9220});
}

TEST_F(HotKeys, DisabledCommandsExplainThemselvesExceptTheSilentOnes) {
    InstallRecordingGroups([](int32_t) {
        CommandManager().SetReason(7);
        return false;
    });
    OpenDoc();
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, 'B'));
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, 'S'));   // Save stays silent
    EXPECT_TRUE(Keys.ProcessKey(ssCtrl, 'Z'));   // and so does Undo
    EXPECT_TRUE(Ran.empty());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "The \"Bold\" command is currently unavailable because nothing is selected in the active "
                           "document.");
    EXPECT_TRUE(Keys.KeyHandled);
    EXPECT_FALSE(Keys.LookupBusy);
}

TEST_F(HotKeys, ReservedKeys) {
    const std::pair<uint32_t, bool> Cases[] = {
        {0x1B00, true},   {0x2505, true},   {0x2602, false}, {0x7302, true},  {0x2002, true},
        {0x734B04, true}, {0x254B04, false}, {0x7901, true},  {0x7504, true},  {0x4B04, false},
    };
    for (auto [Code, Reserved] : Cases)
        EXPECT_EQ(THotKeyManager::IsReservedKey(Code), Reserved) << std::hex << Code;
}

// ---------------------------------------------------------------------------
// Overrides

TEST_F(HotKeys, OverridesReplaceTheBuiltInKeysOfTheirCommand) {
    EXPECT_EQ(Keys.KeysOfCommand(3340), (std::vector<uint32_t>{0x4304, 0x2D04}));
    Keys.SetOverride(3340, {});
    EXPECT_EQ(Keys.FindCommand(0x4304), -1);
    EXPECT_EQ(Keys.FindCommand(0x2D04), -1);
    EXPECT_TRUE(Keys.KeysOfCommand(3340).empty());
    EXPECT_EQ(CommandManager().GetHotKeyText(3340), "");

    Keys.AddKey(3340, 0x4306);   // Ctrl+Alt+C
    EXPECT_EQ(Keys.FindCommand(0x4306), 3340);
    Keys.RemoveKey(3360, 0x2D01);   // Shift+Ins no longer pastes
    EXPECT_EQ(Keys.KeysOfCommand(3360), std::vector<uint32_t>{0x5604});
    EXPECT_EQ(Keys.FindCommand(0x2D01), -1);
    // A changed record moves to the front.
    EXPECT_EQ(int32_t(Keys.Overrides.Data[0] | Keys.Overrides.Data[1] << 8), 3360);
    EXPECT_EQ(Keys.AppendHotKeyText(3360, "&Paste"), "&Paste\tCtrl+V");
    Keys.DeleteOverride(3340);
    EXPECT_EQ(Keys.FindCommand(0x4304), 3340);
    EXPECT_EQ(Keys.FindCommand(0x4306), -1);
}

TEST_F(HotKeys, OverridesRoundTripThroughTheSettings) {
    Keys.SetOverride(3340, {});
    Keys.SetOverride(12120, {0x4204, 0x424B04});
    Keys.AddComplexHotKey(chkFontName, {"Liberation Serif", 0}, 0x3106);
    Keys.AddComplexHotKey(chkFontSize, {"", 24}, 0x3206);
    Keys.SymbolHotKeyList = {"Symbol\t183\t" + std::to_string(0x3306)};
    const std::vector<uint8_t> Block(Keys.Overrides.Data, Keys.Overrides.Data + Keys.Overrides.Size);

    test::TScratchFolder Folder;
    {
        TIniFile Out(Folder.File("Quenvale.ini"), true);
        Keys.SaveToSettings(Out);
        Out.Commit();
    }
    ResetHotKeys();
    EXPECT_EQ(Keys.FindCommand(0x4304), 3340);
    TIniFile In(Folder.File("Quenvale.ini"), false);
    Keys.LoadFromSettings(In);
    EXPECT_EQ(std::vector<uint8_t>(Keys.Overrides.Data, Keys.Overrides.Data + Keys.Overrides.Size), Block);
    EXPECT_EQ(Keys.FindCommand(0x4304), -1);
    EXPECT_EQ(Keys.FindCommand(0x424B04), 12120);
    int32_t Kind = -1, Code = 0;
    TVarCommand_Param Value;
    EXPECT_EQ(Keys.FindComplexHotKey(0x3206, Kind, Value), 0);
    EXPECT_EQ(Kind, chkFontSize);
    EXPECT_EQ(Value.Value, 24);
    AnsiString Font;
    EXPECT_EQ(Keys.FindSymbolHotKey(0x3306, Code, Font), 0);
    EXPECT_EQ(Font, "Symbol");
    EXPECT_EQ(Code, 183);

    // Missing values give the empty block.
    TIniFile Empty(Folder.File("none.ini"), false);
    Keys.LoadFromSettings(Empty);
    EXPECT_EQ(Keys.Overrides.Size, 4);
    EXPECT_EQ(Keys.FindCommand(0x4304), 3340);
}

TEST_F(HotKeys, OverridesGoThroughTheOptionsHolderValues) {
    Keys.SetOverride(3340, {0x4306});
    Keys.AddComplexHotKey(chkHighlightColor, {"", 255}, 0x3706);
    Keys.SymbolHotKeyList = {"Symbol\t183\t1", "Symbol\t184\t2"};
    THotKeySettings Values;
    Keys.StoreToOptions(Values);
    EXPECT_EQ(Values.Overrides, LongBytes({3340, 1, 0x4306, 0}));
    EXPECT_EQ(Values.ComplexCmd[3], "255\t" + std::to_string(0x3706));
    EXPECT_EQ(Values.Symbols, "Symbol\t183\t1||Symbol\t184\t2");
    ResetHotKeys();
    Keys.LoadFromOptions(Values);
    EXPECT_EQ(Keys.FindCommand(0x4306), 3340);
    EXPECT_EQ(Keys.SymbolHotKeyList.size(), 2u);
    int32_t Line = -1;
    EXPECT_EQ(Keys.FindComplexKeyOfValue(chkHighlightColor, {"", 255}, Line), 0x3706u);
    // Nothing stored: the empty block.
    Keys.LoadFromOptions(THotKeySettings{});
    EXPECT_EQ(Keys.Overrides.Size, 4);
    EXPECT_TRUE(Keys.ComplexHotKeys[3].empty());
}

TEST_F(HotKeys, DamagedStoredOverridesAreDroppedSafely) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Bytes;
        int32_t KeptRecords;
    };
    std::vector<uint8_t> Short = LongBytes({3340, 0, 0});
    Short.resize(6);
    const TCase Cases[] = {
        {"count beyond the block", LongBytes({3340, 0x10000000, 0x4306, 0}), 0},
        {"negative count", LongBytes({3340, 0xFFFFFFFF, 0}), 0},
        {"good record then a torn one", LongBytes({3340, 1, 0x4306, 12120, 5, 0x4206, 0}), 1},
        {"no terminator", LongBytes({3340, 1, 0x4306}), 1},
        {"shorter than a terminator", {1, 2}, 0},
        {"torn header", Short, 0},
    };
    for (const TCase& Case : Cases) {
        EXPECT_FALSE(Keys.LoadOverrides(Case.Bytes)) << Case.Name;
        EXPECT_EQ(Keys.FindCommand(0x4306), Case.KeptRecords ? 3340 : -1) << Case.Name;
        EXPECT_EQ(Keys.FindCommand(0x4206), -1) << Case.Name;
        EXPECT_EQ(Keys.FindCommand(0x4304), Case.KeptRecords ? -1 : 3340) << Case.Name;
        // What is left is whole: records, then the 4-byte terminator.
        ASSERT_GE(Keys.Overrides.Size, 4);
        EXPECT_EQ(std::memcmp(Keys.Overrides.Data + Keys.Overrides.Size - 4, "\0\0\0\0", 4), 0);
    }
    EXPECT_TRUE(Keys.LoadOverrides(LongBytes({0})));
    EXPECT_EQ(Keys.FindCommand(0x4304), 3340);
}

// ---------------------------------------------------------------------------
// Keys without a command

TEST_F(HotKeys, StyleSymbolAndComplexKeysOfTheActiveDocument) {
    InstallRecordingGroups();
    OpenDoc();
    TStyle* Quote = Doc->Styles->Add("Quote");
    Quote->HotKey = 0x3107;   // Ctrl+Shift+Alt+1
    const int32_t QuoteIndex = Doc->Styles->Count() - 1;
    std::vector<int32_t> Styles;
    HotKeyHooks().ApplyStyle = [&Styles](TDoc&, int32_t Index) { Styles.push_back(Index); };
    EXPECT_TRUE(Keys.ProcessKey(7, '1'));
    EXPECT_EQ(Styles, std::vector<int32_t>{QuoteIndex});

    // Malformed symbol lines go at the next lookup.
    Keys.SymbolHotKeyList = {"Arial\t20\t" + std::to_string(0x3207), "\t65\t1", "Symbol\t183\t" + std::to_string(0x3207),
                             "Wingdings\t74\tkey"};
    std::vector<std::pair<int32_t, AnsiString>> Symbols;
    HotKeyHooks().InsertSymbol = [&Symbols](TDoc&, int32_t Code, const AnsiString& Font) {
        Symbols.emplace_back(Code, Font);
    };
    EXPECT_TRUE(Keys.ProcessKey(7, '2'));
    EXPECT_EQ(Symbols, (std::vector<std::pair<int32_t, AnsiString>>{{183, "Symbol"}}));
    EXPECT_EQ(Keys.SymbolHotKeyList, std::vector<std::string>{"Symbol\t183\t" + std::to_string(0x3207)});

    // Complex keys: a font name, a size and a colour.
    Keys.AddComplexHotKey(chkFontName, {"Liberation Sans", 0}, 0x3307);
    Keys.AddComplexHotKey(chkFontSize, {"", 20}, 0x3407);
    Keys.AddComplexHotKey(chkHighlightColor, {"", 0xFFFF}, 0x3507);
    std::vector<std::pair<int32_t, int32_t>> Colors;
    HotKeyHooks().SetCurrentColor = [&Colors](int32_t Kind, int32_t Color) { Colors.emplace_back(Kind, Color); };
    std::vector<std::string> Values;
    InspectValue = [&Values](int32_t Id, const void* Value) {
        Values.push_back(Id == 212100 ? *static_cast<const AnsiString*>(Value)
                                      : std::to_string(*static_cast<const int32_t*>(Value)));
    };
    EXPECT_TRUE(Keys.ProcessKey(7, '3'));
    EXPECT_TRUE(Keys.ProcessKey(7, '4'));
    EXPECT_TRUE(Keys.ProcessKey(7, '5'));
    ASSERT_EQ(RanValued.size(), 2u);
    EXPECT_EQ(RanValued[0].first, 212100);
    EXPECT_EQ(RanValued[1].first, 212200);
    EXPECT_EQ(Values, (std::vector<std::string>{"Liberation Sans", "20"}));
    EXPECT_EQ(Colors, (std::vector<std::pair<int32_t, int32_t>>{{3, 0xFFFF}}));
    EXPECT_EQ(Ran, std::vector<int32_t>{704});
    int32_t Line = 0;
    EXPECT_EQ(Keys.FindComplexKeyOfValue(chkFontSize, {"", 20}, Line), 0x3407u);
    EXPECT_EQ(Line, 0);

    // Without an active document none of them applies.
    SetActiveDoc(nullptr);
    EXPECT_FALSE(Keys.ProcessKey(7, '1'));
}

TEST_F(HotKeys, UnusedKeysLeaveOutBoundReservedAndUserKeys) {
    Keys.AddComplexHotKey(chkFontName, {"Liberation Sans", 0}, 0x4606);   // Ctrl+Alt+F is already taken
    Keys.AddComplexHotKey(chkFontName, {"Liberation Mono", 0}, 0x4706);   // Ctrl+Alt+G
    std::vector<uint32_t> Free;
    Keys.ListUnusedKeys(Free, true);
    auto Has = [&Free](uint32_t Code) { return std::find(Free.begin(), Free.end(), Code) != Free.end(); };
    EXPECT_FALSE(Has(0x4304));       // Ctrl+C
    EXPECT_FALSE(Has(0x7304));       // Ctrl+F4 reserved
    EXPECT_FALSE(Has(0x4706));       // a complex hot key
    EXPECT_FALSE(Has(0x4100));       // letters alone are never offered
    EXPECT_FALSE(Has(0x4101));
    EXPECT_FALSE(Has(0x7B00));       // F12 saves as
    EXPECT_TRUE(Has(0x7A00));        // F11 is free
    EXPECT_FALSE(Has(0x3104));       // Ctrl+1 is single spacing
    EXPECT_TRUE(Has(0x3904));        // Ctrl+9 is free
    EXPECT_TRUE(Has(0x514B04));      // Ctrl+K, Q
    EXPECT_FALSE(Has(0x594B04));     // Ctrl+K, Y
    std::vector<uint32_t> NoChords;
    Keys.ListUnusedKeys(NoChords, false);
    EXPECT_TRUE(std::none_of(NoChords.begin(), NoChords.end(), [](uint32_t Code) { return Code >> 16; }));
}

// ---------------------------------------------------------------------------
// Message entries

TEST_F(HotKeys, AltKeypadEntryCollectsTheCode) {
    OpenDoc();
    std::vector<std::string> Typed;
    HotKeyHooks().TypeCharCode = [&Typed](TDoc&, const std::string& Text) { Typed.push_back(Text); };
    auto Down = [this](uint32_t Key) {
        TKeyMessage M{Key, ssAlt, 0};
        Keys.WMSysKeyDown(M);
        return M.Result;
    };
    auto UpAlt = [this] {
        TKeyMessage M{VK_MENU, 0, 0};
        Keys.WMSysKeyUp(M);
    };
    EXPECT_EQ(Down(VK_NUMPAD0 + 2), 1);
    EXPECT_TRUE(Keys.AltCodeMode);
    EXPECT_EQ(Down(VK_NUMPAD0 + 3), 1);
    EXPECT_EQ(Down(VK_NUMPAD0 + 4), 1);
    UpAlt();
    EXPECT_EQ(Down('X'), 1);
    EXPECT_TRUE(Keys.KeyHandled);
    EXPECT_EQ(Down(VK_NUMPAD0 + 4), 1);
    EXPECT_EQ(Down('A'), 1);
    UpAlt();
    EXPECT_EQ(Typed, (std::vector<std::string>{"234", "X4A"}));
    EXPECT_FALSE(Keys.AltCodeMode);

    // Num Lock (pressed around each keypad key by keyboard programs), Caps Lock
    // and Shift neither type nor end the entry: every digit counts.
    EXPECT_EQ(Down(VK_NUMPAD0 + 1), 1);
    EXPECT_EQ(Down(0x90), 1);
    EXPECT_EQ(Down(VK_NUMPAD0 + 2), 1);
    EXPECT_EQ(Down(0x90), 1);
    EXPECT_EQ(Down(0x14), 1);
    EXPECT_EQ(Down(VK_SHIFT), 1);
    EXPECT_EQ(Down(VK_NUMPAD0 + 3), 1);
    UpAlt();
    EXPECT_EQ(Typed, (std::vector<std::string>{"234", "X4A", "123"}));
    Typed.pop_back();

    // Another key ends the entry without typing.
    Down(VK_NUMPAD0 + 6);
    TKeyMessage Other{'Q', ssAlt, 0};
    Keys.WMSysKeyDown(Other);
    EXPECT_FALSE(Keys.AltCodeMode);
    UpAlt();
    EXPECT_EQ(Typed.size(), 2u);
}

TEST_F(HotKeys, SystemCharactersNameLettersByTheirCapitals) {
    InstallRecordingGroups();
    OpenDoc();
    // Alt+b as a character: the capital's key, never the keypad key 0x62.
    TKeyMessage Char{'b', ssShift | ssAlt, 0};
    Keys.KeyHandled = false;
    Keys.WMSysChar(Char);
    EXPECT_EQ(Char.Result, 1);
    EXPECT_EQ(Ran, std::vector<int32_t>{4531});
    // A key already consumed drops its character.
    Keys.KeyHandled = true;
    TKeyMessage Again{'b', ssShift | ssAlt, 0};
    Keys.WMSysChar(Again);
    EXPECT_EQ(Again.Result, 0);
    EXPECT_EQ(Ran.size(), 1u);
}

TEST_F(HotKeys, EscapeLeavesFullScreenAndF1OpensTheTooltipsHelp) {
    InstallRecordingGroups();
    OpenDoc();
    HotKeyHooks().IsFullScreen = [] { return true; };
    TKeyMessage Esc{VK_ESCAPE, 0, 0};
    Keys.CNKeyDown(Esc);
    EXPECT_EQ(Esc.Result, 1);
    EXPECT_EQ(Ran, std::vector<int32_t>{7000});

    std::vector<int32_t> Topics;
    HotKeyHooks().ShowHelpTopic = [&Topics](int32_t Id) { Topics.push_back(Id); };
    Keys.ExtHintHelpId = 225000;
    EXPECT_TRUE(Keys.ProcessKey(0, VK_F1));
    EXPECT_EQ(Topics, std::vector<int32_t>{225000});
    EXPECT_EQ(Ran.size(), 1u);
}

TEST_F(HotKeys, GlobalHotKeysRegisterTheFirstKey) {
    std::vector<std::tuple<int32_t, uint32_t, uint8_t>> Registered;
    std::vector<int32_t> Unregistered;
    HotKeyHooks().RegisterHotKey = [&Registered](int32_t Id, uint32_t Modifiers, uint8_t Key) {
        Registered.emplace_back(Id, Modifiers, Key);
        return false;   // held by another program: still recorded
    };
    HotKeyHooks().UnregisterHotKey = [&Unregistered](int32_t Id) { Unregistered.push_back(Id); };
    Keys.SetOverride(845, {0x4D07});
    Keys.RegisterGlobalHotKeys({845, 18000});
    ASSERT_EQ(Registered.size(), 1u);
    EXPECT_EQ(Registered[0], std::make_tuple(845, MOD_SHIFT | MOD_CONTROL | MOD_ALT, uint8_t('M')));
    EXPECT_EQ(Keys.RegisteredIds, std::vector<int32_t>{845});
    Keys.RegisterEscapeKey();
    Keys.RegisterEscapeKey();
    EXPECT_EQ(Registered.size(), 2u);
    Keys.UnregisterEscapeKey();
    Keys.UnregisterGlobalHotKeys();
    EXPECT_EQ(Unregistered, (std::vector<int32_t>{50, 845}));
    EXPECT_TRUE(Keys.RegisteredIds.empty());
}

} // namespace
} // namespace qv
