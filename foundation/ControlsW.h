#pragma once
// Text controls that show and take text in any script: the find and replace
// boxes, document properties, e-book metadata, hyperlink and field names and the
// string-list editor use them. The wide-text interface (UTF-16) is the contract;
// the ANSI Text of the edit is the same text in code page 1252 for callers that
// keep 8-bit strings. Setting a text equal to the current one notifies nothing;
// a different one notifies exactly once.
#include "platform/Types.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

// A list item: its text and the number the caller keeps with it.
struct TWideItem {
    WideString Text;
    intptr_t Data = 0;
    friend bool operator==(const TWideItem&, const TWideItem&) = default;
};
using TWideItems = std::vector<TWideItem>;

class TEditW : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditW(QWidget* Parent = nullptr);
    std::function<void()> OnChange;   // once per change of the text
    WideString GetWideText() const;
    void SetWideText(const WideString& Text);
    AnsiString GetText() const;
    // Replaces the selection (inserts at the cursor when there is none).
    void SetSelTextW(const WideString& Text);
};

class TMemoW : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemoW(QWidget* Parent = nullptr);
    std::function<void()> OnChange;
    WideString GetWideText() const;
    void SetWideText(const WideString& Text);
};

class TComboBoxW : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBoxW(QWidget* Parent = nullptr);
    std::function<void()> OnChange;   // the edit text changed
    WideString GetWideText() const;
    void SetWideText(const WideString& Text);
    TWideItems GetItemsW() const;
    void SetItemsW(const TWideItems& Items);
    // Takes the other box's items when the two lists differ in their texts.
    void AssignItemsW(const TComboBoxW& Other);
};

class TListBoxW : public QListWidget {
    Q_OBJECT
public:
    explicit TListBoxW(QWidget* Parent = nullptr);
    TWideItems GetItemsW() const;
    void SetItemsW(const TWideItems& Items);
};

// A label whose accelerator letter ("&Name") is underlined only once the keyboard
// has been used in its window; until then the ampersand is simply left out.
class TLabelW : public QLabel {
    Q_OBJECT
public:
    explicit TLabelW(QWidget* Parent = nullptr);
    WideString GetWideText() const;
    void SetWideText(const WideString& Text);
    // The flags the caption is drawn with (alignment, word breaks, mnemonic).
    int DrawFlags() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// Keyboard cues (accelerator underlines) of a window stay hidden until the
// keyboard is used in it.
bool KeyboardCuesShown(const QWidget* Widget);
void ShowKeyboardCues(QWidget* Window);

QString WideToQString(const WideString& Text);
WideString QStringToWide(const QString& Text);

} // namespace qv
