#pragma once
// The hot-key edit control: a read-only line that captures the next key press,
// two-stroke keys included, and shows it as text. Letters, digits and
// punctuation alone or with Shift type text and are ignored; a chord prefix
// (Ctrl+K ...) waits for its second stroke when chords are allowed. The control
// takes Tab and the Alt keys itself, so neither moves the focus nor opens a menu.
#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class THotKey : public QLineEdit {
public:
    explicit THotKey(QWidget* Parent = nullptr);

    bool AllowChords = true;
    bool WaitingSecondStroke = false;
    uint32_t HotKeyValue = 0;              // key code; 0 for none
    std::string EmptyText = "(None)";      // shown while there is no key

    // Sets the key (0 for Caps Lock, Escape, Num Lock or Scroll Lock as the
    // first key) and shows its text; ends a wait for a second stroke.
    void SetHotKey(uint32_t Key);

    // The text changed (the control's change event).
    std::function<void()> OnChange;
    // The control lost the focus.
    std::function<void()> OnLeave;

    // The key-down and key-up handling of the control with the shift byte and
    // virtual key already worked out; Types tells whether the key types exactly
    // one character of code 32 or more in the current keyboard state.
    void HotKeyDown(uint8_t Shift, uint8_t VirtualKey, bool Types);
    void HotKeyUp(uint8_t ShiftAfter, uint8_t VirtualKey);

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

private:
    void ShowText(const std::string& Text);
    bool PassesToDialog(const QKeyEvent* Event) const;
};

} // namespace qv
