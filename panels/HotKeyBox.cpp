/*
 * Turns a key press into the program's hot-key code and shows it by name, in a read-only line edit
 * that keeps the code beside its text. SetKey is the one place that changes the code, so code and
 * text agree. The modal dialog wraps one such box and hands the key back only on OK.
 */
#include "panels/HotKeyBox.h"

#include "commands/HotKeys.h"
#include "foundation/BaseForm.h"
#include "foundation/CommonDlg.h"
#include "foundation/Units.h"
#include "platform/Keys.h"

#include <QKeyEvent>
#include <QLabel>

namespace qv {

std::string HotKeyBoxText(uint32_t Key) { return Key == 0 ? std::string("None") : THotKeyManager::KeyCodeToText(Key); }

THotKeyBox::THotKeyBox(QWidget* Parent) : QLineEdit(Parent) {
    setReadOnly(true);
    SetKey(0);
}

void THotKeyBox::SetKey(uint32_t Key) {
    FKey = Key;
    setText(QString::fromStdString(HotKeyBoxText(Key)));
}

void THotKeyBox::keyPressEvent(QKeyEvent* Event) {
    const int QtKey = Event->key();
    // These keys go on to the dialog for moving focus, cancelling and confirming, so they cannot
    // be chosen as hot keys here.
    if (QtKey == Qt::Key_Tab || QtKey == Qt::Key_Backtab || QtKey == Qt::Key_Escape || QtKey == Qt::Key_Return ||
        QtKey == Qt::Key_Enter) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    const uint8_t Shift = ShiftByteOfQtModifiers(uint32_t(Event->modifiers()));
    if ((QtKey == Qt::Key_Backspace || QtKey == Qt::Key_Delete) && Shift == 0) {
        SetKey(0);
        return;
    }
    // Backspace or Delete with a modifier gets this far and can become a hot key. Virtual key 0x41
    // with shift byte 0 is stored as 0x4100.
    const uint8_t VirtualKey =
        VirtualKeyOfQtKey(QtKey, (Event->modifiers() & Qt::KeypadModifier) != 0, Event->nativeScanCode());
    // Modifier keys alone make no hot key.
    if (VirtualKey == 0 || VirtualKey == 0x10 || VirtualKey == 0x11 || VirtualKey == 0x12) return;
    SetKey(uint32_t(Shift) | uint32_t(VirtualKey) << 8);
}

void THotKeyBox::focusOutEvent(QFocusEvent* Event) {
    QLineEdit::focusOutEvent(Event);
    if (OnLeave) OnLeave();
}

bool RunHotKeyDialog(uint32_t& Key, const std::string& Caption) {
    TStdDlgForm Form(nullptr, 300, 80);
    Form.setWindowTitle(QStringLiteral("Hot Key"));
    auto* Label = new QLabel(QString::fromStdString("Press the new hot key for " + Caption + ":"), &Form);
    Label->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(284), ScaleToUIFont(16));
    auto* Box = new THotKeyBox(&Form);
    Box->setGeometry(ScaleToUIFont(8), ScaleToUIFont(26), ScaleToUIFont(284), Box->sizeHint().height());
    Box->SetKey(Key);
    Box->setFocus();
    CenterWindowOnWorkArea(&Form);
    if (Form.ShowModal() != mrOk) return false;
    Key = Box->Key();
    return true;
}

} // namespace qv
