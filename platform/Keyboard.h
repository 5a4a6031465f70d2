#pragma once
// Keyboard layouts over xkbcommon: which layouts the user has set up and what each
// key of a layout types, with and without Shift. The desktop owns the active
// layout; a program cannot switch it, and only learns of it through the keys it
// is sent, so the first configured layout stands for the active one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// The layouts the user has configured, as XKB names with an optional variant
// ("us", "de", "fr(azerty)"): from XKB_DEFAULT_LAYOUT / XKB_DEFAULT_VARIANT, else
// the system keyboard settings (/etc/default/keyboard), else "us".
std::vector<std::string> ConfiguredKeyboardLayouts();

// The Windows language id a layout is written for ("de" 1031, "gb" 2057,
// "ch(fr)" 4108); 0 when we do not know the layout.
uint16_t LanguageOfKeyboardLayout(const std::string& Name);

// One compiled layout.
class TXkbLayout {
public:
    // Nullptr when the layout cannot be compiled (unknown name, no keyboard data).
    static std::unique_ptr<TXkbLayout> Load(const std::string& Name);
    ~TXkbLayout();
    TXkbLayout(const TXkbLayout&) = delete;
    TXkbLayout& operator=(const TXkbLayout&) = delete;

    uint32_t MinKeyCode() const { return FMin; }
    uint32_t MaxKeyCode() const { return FMax; }
    // The character the key types with or without Shift (no other modifier);
    // 0 when it types none.
    char32_t CharOf(uint32_t KeyCode, bool Shift) const;

private:
    TXkbLayout() = default;
    struct TData;
    std::unique_ptr<TData> FData;
    uint32_t FMin = 0, FMax = 0;
};

} // namespace qv
