/*
 * Bridges UTF-16 wide strings and Qt's edit, memo, combo, list and label widgets. Text setters
 * compare with the current text first and return when nothing differs, while Qt's change signals
 * are forwarded to an optional OnChange callback. Item lists travel as text plus a number, which
 * is kept in the Qt item data, and replacing them is silent. Whether accelerators are underlined
 * is a dynamic property of the top-level window, which labels look up each time they paint.
 */
#include "foundation/ControlsW.h"

#include "platform/Locale.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace qv {

QString WideToQString(const WideString& Text) {
    // The explicit length keeps embedded nulls and needs no terminator.
    return QString::fromUtf16(Text.data(), qsizetype(Text.size()));
}

WideString QStringToWide(const QString& Text) {
    return WideString(reinterpret_cast<const char16_t*>(Text.utf16()), size_t(Text.size()));
}

bool KeyboardCuesShown(const QWidget* Widget) {
    const QWidget* Window = Widget ? Widget->window() : nullptr;
    // A window that never had the property set yields an invalid variant, which reads as false.
    return Window && Window->property("KeyboardCuesShown").toBool();
}

void ShowKeyboardCues(QWidget* Window) {
    if (!Window || KeyboardCuesShown(Window)) return;
    Window->setProperty("KeyboardCuesShown", true);
    // Labels read the property only while painting, so all descendants must be repainted for
    // underlines to appear.
    for (QWidget* Child : Window->findChildren<QWidget*>()) Child->update();
}

// ---------------------------------------------------------------------------

TEditW::TEditW(QWidget* Parent) : QLineEdit(Parent) {
    QObject::connect(this, &QLineEdit::textChanged, this, [this] {
        // OnChange is tested at each signal, so it may be assigned after construction or left
        // empty; calling an empty std::function would throw.
        if (OnChange) OnChange();
    });
}

WideString TEditW::GetWideText() const { return QStringToWide(text()); }

void TEditW::SetWideText(const WideString& Text) {
    if (Text == GetWideText()) return;
    setText(WideToQString(Text));
}

AnsiString TEditW::GetText() const { return WideToCp1252(GetWideText()); }

void TEditW::SetSelTextW(const WideString& Text) { insert(WideToQString(Text)); }

TMemoW::TMemoW(QWidget* Parent) : QPlainTextEdit(Parent) {
    QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnChange) OnChange();
    });
}

WideString TMemoW::GetWideText() const { return QStringToWide(toPlainText()); }

void TMemoW::SetWideText(const WideString& Text) {
    if (Text == GetWideText()) return;
    setPlainText(WideToQString(Text));
}

TComboBoxW::TComboBoxW(QWidget* Parent) : QComboBox(Parent) {
    QObject::connect(this, &QComboBox::currentTextChanged, this, [this] {
        if (OnChange) OnChange();
    });
}

WideString TComboBoxW::GetWideText() const { return QStringToWide(currentText()); }

void TComboBoxW::SetWideText(const WideString& Text) {
    if (Text == GetWideText()) return;
    if (isEditable()) {
        setEditText(WideToQString(Text));
    } else {
        int Index = findText(WideToQString(Text), Qt::MatchExactly);
        // findText gives -1 when no item matches, and that index deselects the current item.
        setCurrentIndex(Index);
    }
}

TWideItems TComboBoxW::GetItemsW() const {
    TWideItems Items;
    for (int I = 0; I < count(); ++I)
        Items.push_back({QStringToWide(itemText(I)), intptr_t(itemData(I).toLongLong())});
    return Items;
}

void TComboBoxW::SetItemsW(const TWideItems& Items) {
    // Clearing and refilling would otherwise emit text changes and call OnChange for intermediate
    // states.
    const QSignalBlocker Blocker(this);
    // clear() also empties the edit field, so what the user typed is saved here and put back after
    // the refill.
    QString Edit = currentText();
    clear();
    for (const TWideItem& Item : Items) addItem(WideToQString(Item.Text), QVariant::fromValue<qlonglong>(Item.Data));
    if (isEditable()) setEditText(Edit);
}

void TComboBoxW::AssignItemsW(const TComboBoxW& Other) {
    TWideItems Theirs = Other.GetItemsW();
    TWideItems Ours = GetItemsW();
    // Only texts are joined, each ended by a line break: "a" and "b" give "a\r\nb\r\n". Lists that
    // differ only in Data count as equal and leave this box untouched.
    auto Joined = [](const TWideItems& Items) {
        WideString All;
        for (const TWideItem& Item : Items) All += Item.Text + u"\r\n";
        return All;
    };
    if (Joined(Theirs) != Joined(Ours)) SetItemsW(Theirs);
}

TListBoxW::TListBoxW(QWidget* Parent) : QListWidget(Parent) {}

TWideItems TListBoxW::GetItemsW() const {
    TWideItems Items;
    for (int I = 0; I < count(); ++I)
        Items.push_back({QStringToWide(item(I)->text()), intptr_t(item(I)->data(Qt::UserRole).toLongLong())});
    return Items;
}

void TListBoxW::SetItemsW(const TWideItems& Items) {
    const QSignalBlocker Blocker(this);
    clear();
    for (const TWideItem& Item : Items) {
        // Passing the list as parent appends the row and gives the list ownership, so clear()
        // deletes it later.
        auto* Row = new QListWidgetItem(WideToQString(Item.Text), this);
        Row->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(Item.Data));
    }
}

TLabelW::TLabelW(QWidget* Parent) : QLabel(Parent) { setWordWrap(true); }

WideString TLabelW::GetWideText() const { return QStringToWide(text()); }

void TLabelW::SetWideText(const WideString& Text) {
    if (Text == GetWideText()) return;
    setText(WideToQString(Text));
}

int TLabelW::DrawFlags() const {
    int Flags = int(alignment()) | Qt::TextWordWrap;
    Flags |= KeyboardCuesShown(this) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
    return Flags;
}

void TLabelW::paintEvent(QPaintEvent*) {
    // Drawn on the parent's background, with the accelerator as the cues say.
    QPainter Painter(this);
    // The label's margin is taken off every side: a margin of 4 turns a 100 by 20 area into 92 by
    // 12.
    QRect Area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&Painter, Area, DrawFlags(), palette(), isEnabled(), text(), foregroundRole());
}

} // namespace qv
