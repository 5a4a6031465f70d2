#pragma once
// Keys as the program stores them: Windows virtual-key codes (hot-key tables,
// settings) and their names. The two-way map to Qt's keys lives here, so that
// window code hands every key press to the command layer as a virtual key.
#include <cstdint>
#include <string>

namespace qv {

// Virtual keys the command layer names.
constexpr uint8_t VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
                  VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
                  VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
                  VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_NUMPAD0 = 0x60,
                  VK_NUMPAD5 = 0x65, VK_NUMPAD9 = 0x69, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D,
                  VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F4 = 0x73, VK_F6 = 0x75, VK_F10 = 0x79,
                  VK_F24 = 0x87;

// Shift byte of the hot-key tables: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
constexpr uint8_t ssShift = 1, ssAlt = 2, ssCtrl = 4;

// The virtual key of a key press: Qt's key code, whether it came from the
// numeric keypad, and the platform scan code (the XKB key code on X11 and
// Wayland, 0 when unknown), which decides the punctuation keys whose
// characters depend on the layout. 0 when the key has no virtual key.
uint8_t VirtualKeyOfQtKey(int QtKey, bool Keypad, uint32_t NativeScanCode);
// Qt's key code of a virtual key (Qt::Key_unknown, 0x01ffffff, when none); for
// keypad keys Keypad is set.
int QtKeyOfVirtualKey(uint8_t VirtualKey, bool& Keypad);
// The shift byte of Qt keyboard modifiers (Qt::ShiftModifier ...).
uint8_t ShiftByteOfQtModifiers(uint32_t Modifiers);

// The name of a virtual key in the keyboard layout the program started with:
// the character the key types (upper case) for keys that type one, the key's
// own name for the others; the single character with code VirtualKey when the
// layout has no such key (empty for 0). Key names are Windows-1252 text, as the
// captions and hints they join are.
std::string KeyNameFromLayout(uint8_t VirtualKey);
// The name of a key that types Char: the character upper-cased, in
// Windows-1252 (a look-alike or "?" where that has no byte for it).
std::string KeyNameOfCharacter(char32_t Char);
// The virtual key that types Char in that layout (0 when none).
uint8_t VirtualKeyOfCharInLayout(char32_t Char);

// Whether Num Lock is on. Qt tells only per key whether it came from the keypad,
// so the window code sets the state from what the keypad sends (a digit: on; a
// cursor key: off); it counts as on until then.
bool NumLockOn();
void SetNumLockState(bool On);

} // namespace qv
