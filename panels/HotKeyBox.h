#pragma once
// A one-line box that takes the next key pressed in it as a hot key (the
// program's hot-key code: shift byte in bits 0-7, virtual key in bits 8-15) and
// shows its name; Backspace or Delete alone clears it. Used by the style dialog
// and the Format Palette's hot-key dialog.
#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class THotKeyBox : public QLineEdit {
public:
    explicit THotKeyBox(QWidget* Parent);
    uint32_t Key() const { return FKey; }
    void SetKey(uint32_t Key);
    // Called when the box loses the focus (the key is taken then).
    std::function<void()> OnLeave;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    uint32_t FKey = 0;
};

// The text a hot key is shown with; "None" for 0.
std::string HotKeyBoxText(uint32_t Key);

// A small modal dialog with one hot-key box; Caption names what gets the key.
// True and the key on OK.
bool RunHotKeyDialog(uint32_t& Key, const std::string& Caption);

} // namespace qv
