/*
 * Translates between Qt key codes, Windows virtual keys, key names and characters. Letters, digits
 * and function keys are mapped by arithmetic, named keys by switches, and punctuation keys by
 * their place on the keyboard through one shared position table. Names and character lookups also
 * need to know what a key types, which they take from a single layout loaded on first use and kept
 * until the program ends. The Num Lock state at the end stands apart: the key maps here do not
 * consult it.
 */
#include "platform/Keys.h"

#include "platform/Keyboard.h"
#include "platform/Locale.h"

#include <QtCore/qnamespace.h>
#include <unicode/uchar.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace qv {

namespace {

// The punctuation keys of a keyboard, by position: virtual key and the XKB key
// code (the evdev code + 8) of the key in that place on a standard keyboard.
struct TPositionKey {
    uint8_t VirtualKey;
    uint32_t XkbKeyCode;
};
// The order of the rows matters: KeyNameFromLayout uses a row's index to pick its US character
// from UsChars, so a row added or moved here needs the same change there.
constexpr TPositionKey KeyPositionTable[] = {
    {0xBA, 47}, // ; (AC10)
    {0xBB, 21}, // = (AE12)
    {0xBC, 59}, // , (AB08)
    {0xBD, 20}, // - (AE11)
    {0xBE, 60}, // . (AB09)
    {0xBF, 61}, // / (AB10)
    {0xC0, 49}, // ` (TLDE)
    {0xDB, 34}, // [ (AD11)
    {0xDC, 51}, // \ (BKSL)
    {0xDD, 35}, // ] (AD12)
    {0xDE, 48}, // ' (AC11)
    {0xE2, 94}, // the extra key beside left Shift (LSGT)
};

// Names of keys that type no character, where the layout gives none.
struct TNamedKey {
    uint8_t VirtualKey;
    const char* Name;
};
constexpr TNamedKey KeyNameTable[] = {
    {0x14, "Caps Lock"}, {0x2C, "Prnt Scrn"},   {0x5B, "Left Windows"}, {0x5C, "Right Windows"},
    {0x5D, "Application"}, {0x6E, "Num Del"},   {0x90, "Num Lock"},     {0x91, "Scroll Lock"},
    {0x03, "Break"},     {0x2F, "Help"},
};

// Loads the layout once, even if several threads ask together, and hands out the same pointer
// afterwards; the static keeps ownership. Only the first configured layout is tried, then "us".
// The result is nullptr when neither compiles, so callers must check it. A later change of the
// configured layout is not noticed.
const TXkbLayout* KeyNameLayout() {
    static std::once_flag Once;
    static std::unique_ptr<TXkbLayout> Layout;
    std::call_once(Once, [] {
        auto Names = ConfiguredKeyboardLayouts();
        if (!Names.empty())
            Layout = TXkbLayout::Load(Names.front());
        if (!Layout)
            Layout = TXkbLayout::Load("us");
    });
    return Layout.get();
}

} // namespace

// Place comes before character: scan code 47 gives 0xBA on a US keyboard, where the key types a
// semicolon, and on a German one, where it types ö. Qt's code decides for everything that is not
// in the position table.
uint8_t VirtualKeyOfQtKey(int QtKey, bool Keypad, uint32_t NativeScanCode) {
    // Keypad keys skip the position table, so that their operators and digits reach the keypad
    // cases below.
    if (NativeScanCode != 0 && !Keypad)
        for (const auto& Key : KeyPositionTable)
            if (Key.XkbKeyCode == NativeScanCode)
                return Key.VirtualKey;
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return uint8_t('A' + (QtKey - Qt::Key_A));
    // A 5 from the keypad gives 0x65 (VK_NUMPAD5), one from the main digit row gives 0x35, the
    // character code of the digit.
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
        return uint8_t(Keypad ? VK_NUMPAD0 + (QtKey - Qt::Key_0) : '0' + (QtKey - Qt::Key_0));
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return uint8_t(VK_F1 + (QtKey - Qt::Key_F1));
    switch (QtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return VK_INSERT;
    // The keypad's decimal key arrives as Delete when Num Lock is off and as a period or comma
    // when it is on; all of these give VK_DECIMAL.
    case Qt::Key_Delete: return Keypad ? VK_DECIMAL : VK_DELETE;
    case Qt::Key_Help: return 0x2F;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    // From here on a key that is not on the keypad leaves this switch by break rather than
    // returning, so that plus, minus, period, comma and slash can still be matched as punctuation
    // below.
    case Qt::Key_Asterisk: if (Keypad) return VK_MULTIPLY; break;
    case Qt::Key_Plus: if (Keypad) return VK_ADD; break;
    case Qt::Key_Minus: if (Keypad) return VK_SUBTRACT; break;
    case Qt::Key_Period: case Qt::Key_Comma: if (Keypad) return VK_DECIMAL; break;
    case Qt::Key_Slash: if (Keypad) return VK_DIVIDE; break;
    default: break;
    }
    // Punctuation without a scan code: the key that types it on a US keyboard.
    switch (QtKey) {
    // Each pair is the plain and the shifted character of one US key, since Qt reports the
    // character typed: with Shift held, the semicolon key arrives as a colon.
    case Qt::Key_Semicolon: case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal: case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma: case Qt::Key_Less: return 0xBC;
    case Qt::Key_Minus: case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Period: case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Slash: case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash: case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return 0xDE;
    default: return 0;
    }
}

// Where several Qt keys share a virtual key, one of them is chosen: VK_RETURN gives Key_Return,
// not Key_Enter. Keypad is written on every call, so the caller need not clear it, and it must be
// passed on with the key: 0x65 gives Key_5 with Keypad true, while 0x35 gives the same Key_5 with
// it false.
int QtKeyOfVirtualKey(uint8_t VirtualKey, bool& Keypad) {
    Keypad = false;
    if (VirtualKey >= 'A' && VirtualKey <= 'Z')
        return Qt::Key_A + (VirtualKey - 'A');
    if (VirtualKey >= '0' && VirtualKey <= '9')
        return Qt::Key_0 + (VirtualKey - '0');
    if (VirtualKey >= VK_NUMPAD0 && VirtualKey <= VK_NUMPAD9) {
        Keypad = true;
        return Qt::Key_0 + (VirtualKey - VK_NUMPAD0);
    }
    if (VirtualKey >= VK_F1 && VirtualKey <= VK_F24)
        return Qt::Key_F1 + (VirtualKey - VK_F1);
    switch (VirtualKey) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_CLEAR: return Qt::Key_Clear;
    case VK_RETURN: return Qt::Key_Return;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    case VK_PAUSE: return Qt::Key_Pause;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_MULTIPLY: Keypad = true; return Qt::Key_Asterisk;
    case VK_ADD: Keypad = true; return Qt::Key_Plus;
    case VK_SUBTRACT: Keypad = true; return Qt::Key_Minus;
    // Period stands for the key even where the layout puts a comma there; VirtualKeyOfQtKey takes
    // either back to VK_DECIMAL when Keypad is set.
    case VK_DECIMAL: Keypad = true; return Qt::Key_Period;
    case VK_DIVIDE: Keypad = true; return Qt::Key_Slash;
    case 0xBA: return Qt::Key_Semicolon;
    case 0xBB: return Qt::Key_Equal;
    case 0xBC: return Qt::Key_Comma;
    case 0xBD: return Qt::Key_Minus;
    case 0xBE: return Qt::Key_Period;
    case 0xBF: return Qt::Key_Slash;
    case 0xC0: return Qt::Key_QuoteLeft;
    case 0xDB: return Qt::Key_BracketLeft;
    case 0xDC: return Qt::Key_Backslash;
    case 0xDD: return Qt::Key_BracketRight;
    case 0xDE: return Qt::Key_Apostrophe;
    default: return Qt::Key_unknown;
    }
}

// Ctrl with Shift gives 4 + 1 = 5. Other modifiers, such as Meta or the keypad flag, are dropped.
uint8_t ShiftByteOfQtModifiers(uint32_t Modifiers) {
    uint8_t Shift = 0;
    if (Modifiers & Qt::ShiftModifier)
        Shift |= ssShift;
    if (Modifiers & Qt::AltModifier)
        Shift |= ssAlt;
    if (Modifiers & Qt::ControlModifier)
        Shift |= ssCtrl;
    return Shift;
}

std::string KeyNameOfCharacter(char32_t Char) {
    // This maps one character to one character, so a letter whose upper case needs two, such as ß,
    // stays as it is.
    const UChar32 Upper = u_toupper(UChar32(Char));
    // The upper bound ensures that the character fits the single UTF-16 unit built here; anything
    // beyond it becomes a question mark.
    return Upper > 0 && Upper < 0x10000 ? WideToCp1252(std::u16string(1, char16_t(Upper))) : std::string("?");
}

std::string KeyNameFromLayout(uint8_t VirtualKey) {
    if (VirtualKey == 0)
        return {};
    for (const auto& Key : KeyPositionTable) {
        if (Key.VirtualKey != VirtualKey)
            continue;
        const TXkbLayout* Layout = KeyNameLayout();
        char32_t Char = Layout ? Layout->CharOf(Key.XkbKeyCode, false) : 0;
        // The US character is used only when no layout could be loaded. If there is a layout but
        // its key types nothing, Char stays 0 and the name is empty.
        if (Char == 0 && !Layout) {
            // No keyboard data: the US character of the key.
            static const char UsChars[] = ";=,-./`[\\]'<";
            // The address difference is the row's index: 0xBD is in row 3, which picks the minus
            // sign.
            Char = char32_t(UsChars[&Key - KeyPositionTable]);
        }
        return Char ? KeyNameOfCharacter(Char) : std::string();
    }
    for (const auto& Key : KeyNameTable)
        if (Key.VirtualKey == VirtualKey)
            return Key.Name;
    // No key of the layout in that place: the character with that code.
    return std::string(1, char(VirtualKey));
}

// Latin letters, digits and the space are their own virtual keys, wherever the layout puts them.
// Other characters are searched for in the layout, first on the punctuation keys and then over the
// whole key range, with and without Shift.
uint8_t VirtualKeyOfCharInLayout(char32_t Char) {
    if (Char >= 'a' && Char <= 'z')
        return uint8_t(Char - 32);
    if ((Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9') || Char == ' ')
        return uint8_t(Char);
    const TXkbLayout* Layout = KeyNameLayout();
    if (Layout) {
        for (const auto& Key : KeyPositionTable)
            if (Layout->CharOf(Key.XkbKeyCode, false) == Char || Layout->CharOf(Key.XkbKeyCode, true) == Char)
                return Key.VirtualKey;
        // Letters of other alphabets sit on the letter and digit keys.
        for (uint32_t Code = Layout->MinKeyCode(); Code <= Layout->MaxKeyCode(); ++Code) {
            // A key that types Char but lies outside the letter and digit rows does not end the
            // search; a later key may still match.
            if (Layout->CharOf(Code, false) != Char && Layout->CharOf(Code, true) != Char)
                continue;
            // The US letter of that position (the evdev rows of letters).
            static const char Rows[][11] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
            // XKB key codes of the first key in each row. On a Russian layout ф is typed by key
            // 38, the start of the second row, so the result is 'A'.
            static const uint32_t RowStarts[] = {24, 38, 52};
            for (int Row = 0; Row < 3; ++Row) {
                uint32_t Start = RowStarts[Row];
                size_t Length = std::char_traits<char>::length(Rows[Row]);
                if (Code >= Start && Code < Start + Length)
                    return uint8_t(Rows[Row][Code - Start]);
            }
            // Keys 10 to 19 are the digit row, with 0 at its right end: key 12 gives '3' and key
            // 19 gives '0'. An exclamation mark on a US layout is found on key 10 and gives '1'.
            if (Code >= 10 && Code <= 19)
                return uint8_t(Code == 19 ? '0' : '1' + (Code - 10));
        }
    }
    return 0;
}

namespace {
// Holds what SetNumLockState was last told; nothing here asks the system for the real state.
bool NumLockState = true;
} // namespace

bool NumLockOn() {
    return NumLockState;
}

void SetNumLockState(bool On) {
    NumLockState = On;
}

} // namespace qv
