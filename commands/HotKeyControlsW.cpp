#include "commands/HotKeyControlsW.h"

#include "commands/HotKeys.h"
#include "platform/Keys.h"
#include "platform/Locale.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace qv {

namespace {

bool IsModifierKey(uint8_t VirtualKey) {
    return VirtualKey == VK_SHIFT || VirtualKey == VK_CONTROL || VirtualKey == VK_MENU;
}

uint8_t ShiftBitOfModifierKey(uint8_t VirtualKey) {
    switch (VirtualKey) {
    case VK_SHIFT: return ssShift;
    case VK_CONTROL: return ssCtrl;
    case VK_MENU: return ssAlt;
    default: return 0;
    }
}

// Keys that can never be a hot key's first key.
bool IsLockOrEscapeKey(uint8_t VirtualKey) {
    return VirtualKey == 0x14 || VirtualKey == VK_ESCAPE || VirtualKey == 0x90 || VirtualKey == 0x91;
}

uint8_t VirtualKeyOfEvent(const QKeyEvent* Event) {
    return VirtualKeyOfQtKey(Event->key(), (Event->modifiers() & Qt::KeypadModifier) != 0, Event->nativeScanCode());
}

} // namespace

THotKey::THotKey(QWidget* Parent) : QLineEdit(Parent) {
    setReadOnly(true);
    // The box shows keys, not a text to edit: no context menu of its own.
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) OnChange();
    });
    SetHotKey(0);
}

void THotKey::ShowText(const std::string& Text) {
    setText(QString::fromStdU16String(Cp1252ToWide(Text)));
    setCursorPosition(int(text().size()));
}

void THotKey::SetHotKey(uint32_t Key) {
    if (IsLockOrEscapeKey(uint8_t(Key >> 8))) Key = 0;
    HotKeyValue = Key;
    WaitingSecondStroke = false;
    ShowText(Key ? THotKeyManager::KeyCodeToText(Key) : EmptyText);
}

void THotKey::HotKeyDown(uint8_t Shift, uint8_t VirtualKey, bool Types) {
    if (VirtualKey == VK_CLEAR && Shift != ssAlt) VirtualKey = VK_NUMPAD5;
    if (WaitingSecondStroke) {
        if (IsModifierKey(VirtualKey) || VirtualKey == 0) return;
        // The second stroke's own modifiers are never part of the code.
        SetHotKey((HotKeyValue & 0xFFFFu) | uint32_t(VirtualKey) << 16);
        return;
    }
    if (IsModifierKey(VirtualKey)) {
        HotKeyValue = 0;
        ShowText(ShiftStateText(Shift));
        return;
    }
    if (VirtualKey == 0) return;
    const bool Taken = !Types || (Shift & ssAlt) || (VirtualKey == VK_SPACE && Shift == ssCtrl);
    if (!Taken) return;
    const uint32_t Code = uint32_t(Shift) | uint32_t(VirtualKey) << 8;
    if (!THotKeyManager::IsChordPrefix(Code)) {
        SetHotKey(Code);
        return;
    }
    if (!AllowChords) {
        SetHotKey(0);
        return;
    }
    SetHotKey(Code);
    ShowText(THotKeyManager::KeyCodeToText(Code) + ", ");
    WaitingSecondStroke = true;
}

void THotKey::HotKeyUp(uint8_t ShiftAfter, uint8_t VirtualKey) {
    if (WaitingSecondStroke || !IsModifierKey(VirtualKey) || HotKeyValue != 0) return;
    ShowText(ShiftAfter ? ShiftStateText(ShiftAfter) : EmptyText);
}

// Escape and Enter alone still cancel or confirm the dialog the box stands in,
// unless a second stroke is awaited.
bool THotKey::PassesToDialog(const QKeyEvent* Event) const {
    if (WaitingSecondStroke) return false;
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    if (Mods != Qt::NoModifier) return false;
    const int Key = Event->key();
    return Key == Qt::Key_Escape || Key == Qt::Key_Return || Key == Qt::Key_Enter;
}

bool THotKey::event(QEvent* Event) {
    // Every key the box takes is the box's: no mnemonic of the dialog and no
    // shortcut of the window fires while it has the focus.
    if (Event->type() == QEvent::ShortcutOverride) {
        if (!PassesToDialog(static_cast<QKeyEvent*>(Event))) {
            Event->accept();
            return true;
        }
    }
    return QLineEdit::event(Event);
}

void THotKey::keyPressEvent(QKeyEvent* Event) {
    if (PassesToDialog(Event)) {
        Event->ignore();
        return;
    }
    Event->accept();
    const uint8_t VirtualKey = VirtualKeyOfEvent(Event);
    const uint8_t Shift = ShiftByteOfQtModifiers(uint32_t(Event->modifiers())) | ShiftBitOfModifierKey(VirtualKey);
    // Ctrl turns letters into control codes and digits into nothing, so a key
    // typed with Ctrl (and without Alt) never counts as typing a character.
    const QString Text = Event->text();
    const bool Types = !(Shift & ssCtrl) && Text.size() == 1 && Text.at(0).unicode() >= 32 && Text.at(0).unicode() != 0x7F;
    HotKeyDown(Shift, VirtualKey, Types);
}

void THotKey::keyReleaseEvent(QKeyEvent* Event) {
    Event->accept();
    if (Event->isAutoRepeat()) return;
    const uint8_t VirtualKey = VirtualKeyOfEvent(Event);
    const uint8_t After = ShiftByteOfQtModifiers(uint32_t(Event->modifiers())) & ~ShiftBitOfModifierKey(VirtualKey);
    HotKeyUp(After, VirtualKey);
}

void THotKey::focusOutEvent(QFocusEvent* Event) {
    QLineEdit::focusOutEvent(Event);
    if (WaitingSecondStroke) {
        WaitingSecondStroke = false;
        HotKeyValue = 0;
    }
    if (HotKeyValue == 0) ShowText(EmptyText);
    if (OnLeave) OnLeave();
}

bool THotKey::focusNextPrevChild(bool Next) {
    // Tab is a key like any other here.
    if (hasFocus()) return false;
    return QLineEdit::focusNextPrevChild(Next);
}

} // namespace qv
