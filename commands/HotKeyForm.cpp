/*
 * Runs two small modal dialogs around hot-key codes: one edits a single key, the other offers the
 * unused ones. EditHotKey loads the form with the present key and shows it; the OK click lands in
 * THotKeyForm::ButtonClick, which refuses reserved keys, looks up the present owner and, after a
 * Yes, takes the key from it. The new key then goes back to the caller, who has to store it. An
 * owner found in the shared HotKeyManager() is remembered by line index, so the lists must not
 * change between the lookup and the removal.
 */
#include "commands/HotKeyForm.h"

#include "commands/Command.h"
#include "commands/HotKeyControlsW.h"
#include "commands/HotKeys.h"
#include "foundation/CommonDlg.h"
#include "foundation/MsgBox.h"
#include "foundation/Units.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <initializer_list>

namespace qv {

// While one of these is empty, its dialog is shown with ShowModal; otherwise the function's result
// is compared with mrOk instead.
std::function<int(TChooseHotKeyFrm&)> ChooseHotKeyScript;
std::function<int(THotKeyForm&)> HotKeyFormScript;

namespace {

// Fills each "%s" or "%d" of Pattern in turn; filled text is never scanned again.
std::string HkFill(const std::string& Pattern, std::initializer_list<std::string> Arguments) {
    std::string Out;
    auto Next = Arguments.begin();
    for (size_t I = 0; I < Pattern.size(); ++I) {
        // A placeholder is replaced only while arguments remain: "'%s' symbol #%d" with "Symbol"
        // and "169" gives "'Symbol' symbol #169". With too few arguments the placeholder stays in
        // the text, and surplus arguments are dropped. I + 1 is tested before the next character
        // is read, so a '%' at the very end is copied as it is.
        if (Pattern[I] == '%' && I + 1 < Pattern.size() && (Pattern[I + 1] == 's' || Pattern[I + 1] == 'd') &&
            Next != Arguments.end()) {
            Out += *Next++;
            ++I;
        } else {
            Out += Pattern[I];
        }
    }
    return Out;
}

QString HkText(const std::string& Text) { return QString::fromStdString(Text); }

} // namespace

// One object serves the whole program and is made on the first call. Its functions may be empty,
// so the code below tests each one before calling it.
THotKeyOwnerHooks& HotKeyOwnerHooks() {
    static THotKeyOwnerHooks Hooks;
    return Hooks;
}

std::string SymbolHotKeyTarget(const std::string& FontName, int32_t Code) {
    return HkFill("'%s' symbol #%d", {FontName, std::to_string(Code)});
}

// The first match wins and later places are not searched. Key 0 means no key and has no owner, so
// a cleared box never raises a conflict.
THotKeyOwner FindHotKeyOwner(uint32_t Key) {
    THotKeyOwner Owner;
    if (Key == 0) return Owner;
    THotKeyManager& Keys = HotKeyManager();
    const int32_t Command = Keys.FindCommand(Key);
    if (Command != -1) {
        Owner.Kind = THotKeyOwner::Command;
        Owner.CommandId = Command;
        Owner.Text = CommandManager().GetHint(Command, false, true, false);
        return Owner;
    }
    int32_t Kind = -1;
    TVarCommand_Param Value;
    const int32_t ComplexLine = Keys.FindComplexHotKey(Key, Kind, Value);
    if (ComplexLine >= 0) {
        Owner.Kind = THotKeyOwner::Complex;
        Owner.ComplexKind = Kind;
        Owner.Line = ComplexLine;
        Owner.Text = CommandManager().GetValuedHint(Kind, Value);
        return Owner;
    }
    std::string ItemName;
    if (HotKeyOwnerHooks().FormatPaletteItemOfKey && HotKeyOwnerHooks().FormatPaletteItemOfKey(Key, ItemName)) {
        Owner.Kind = THotKeyOwner::FormatPalette;
        Owner.Text = HkFill("Format Palette item (%s)", {ItemName});
        return Owner;
    }
    int32_t Code = 0;
    AnsiString Font;
    const int32_t SymbolLine = Keys.FindSymbolHotKey(Key, Code, Font);
    if (SymbolLine >= 0) {
        Owner.Kind = THotKeyOwner::Symbol;
        Owner.Line = SymbolLine;
        Owner.Text = SymbolHotKeyTarget(Font, Code);
    }
    return Owner;
}

// Owner must come from a lookup made on the present lists. Line is a plain index, and after an
// insertion or removal it could name another line; the range tests below only keep it inside the
// list.
void TakeHotKeyFromOwner(const THotKeyOwner& Owner, uint32_t Key) {
    THotKeyManager& Keys = HotKeyManager();
    switch (Owner.Kind) {
    case THotKeyOwner::Command: Keys.RemoveKey(Owner.CommandId, Key); break;
    case THotKeyOwner::Complex: {
        if (Owner.ComplexKind < 0 || Owner.ComplexKind > 3) break;
        auto& Lines = Keys.ComplexHotKeys[Owner.ComplexKind];
        if (Owner.Line >= 0 && size_t(Owner.Line) < Lines.size()) Lines.erase(Lines.begin() + Owner.Line);
        break;
    }
    case THotKeyOwner::FormatPalette:
        if (HotKeyOwnerHooks().ClearFormatPaletteKey) HotKeyOwnerHooks().ClearFormatPaletteKey(Key);
        break;
    case THotKeyOwner::Symbol: {
        auto& Lines = Keys.SymbolHotKeyList;
        if (Owner.Line >= 0 && size_t(Owner.Line) < Lines.size()) Lines.erase(Lines.begin() + Owner.Line);
        break;
    }
    case THotKeyOwner::None: break;
    }
}

// ---------------------------------------------------------------------------
// Choose Hot Key

TChooseHotKeyFrm::TChooseHotKeyFrm(QWidget* Owner) : TStdDlgForm(Owner, 220, 270) {
    setWindowTitle(QStringLiteral("Choose Hot Key"));
    LstBx = new QListWidget(this);
    LstBx->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(204), ScaleToUIFont(220));
    LstBx->setUniformItemSizes(true);
    // A double click counts as OK: it presses the first dialog button, then has the modal result
    // checked. Without a current row there is nothing to choose and the click does nothing.
    QObject::connect(LstBx, &QListWidget::itemDoubleClicked, this, [this] {
        if (LstBx->currentRow() < 0) return;
        if (TDlgButton* Ok = Buttons->Buttons[0]) {
            Ok->Click();
            CheckModalResult();
        }
    });
    CenterWindowOnWorkArea(this);
}

void TChooseHotKeyFrm::Fill(bool WithChords) {
    // ListUnusedKeys appends to the vector it gets, so the old keys have to go first. Keys and
    // items are filled in the same order, which lets ChooseHotKey use the row number as the index
    // into Keys.
    Keys.clear();
    HotKeyManager().ListUnusedKeys(Keys, WithChords);
    LstBx->clear();
    for (uint32_t Key : Keys) LstBx->addItem(HkText(THotKeyManager::KeyCodeToText(Key)));
    if (!Keys.empty()) LstBx->setCurrentRow(0);
}

bool ChooseHotKey(bool WithChords, uint32_t& Key) {
    TChooseHotKeyFrm Form;
    Form.Fill(WithChords);
    const int Result = ChooseHotKeyScript ? ChooseHotKeyScript(Form) : Form.ShowModal();
    const int Row = Form.LstBx->currentRow();
    // Key is left untouched on Cancel and when no row is selected, for instance because the list
    // is empty.
    if (Result != mrOk || Row < 0 || size_t(Row) >= Form.Keys.size()) return false;
    Key = Form.Keys[size_t(Row)];
    return true;
}

// ---------------------------------------------------------------------------
// Hot Key

THotKeyForm::THotKeyForm(QWidget* Owner) : TStdDlgForm(Owner, 290, 150) {
    setWindowTitle(QStringLiteral("Hot Key"));
    auto* Label = new QLabel(QStringLiteral("Hot key:"), this);
    Label->setGeometry(ScaleToUIFont(8), ScaleToUIFont(12), ScaleToUIFont(60), ScaleToUIFont(16));
    HotKey = new THotKey(this);
    HotKey->setGeometry(ScaleToUIFont(70), ScaleToUIFont(8), ScaleToUIFont(134), ScaleToUIFont(22));
    Label->setBuddy(HotKey);
    ChooseBtn = new QPushButton(QStringLiteral("..."), this);
    ChooseBtn->setToolTip(QStringLiteral("Choose from the list of unused hot keys"));
    ChooseBtn->setGeometry(ScaleToUIFont(208), ScaleToUIFont(8), ScaleToUIFont(24), ScaleToUIFont(22));
    // Neither button takes the focus when clicked. The key box would otherwise run its
    // focusOutEvent, which drops a first stroke that still waits for its second.
    ChooseBtn->setFocusPolicy(Qt::NoFocus);
    ClearBtn = new QPushButton(QStringLiteral("Clear"), this);
    ClearBtn->setGeometry(ScaleToUIFont(236), ScaleToUIFont(8), ScaleToUIFont(46), ScaleToUIFont(22));
    ClearBtn->setFocusPolicy(Qt::NoFocus);
    auto* Info = new QLabel(QStringLiteral("Click the \"Hot key\" box above, and press\nthe required hot key on your keyboard.\n"
                                           "Or click the three dots button in this dialog,\nto choose from the list of unused hot keys."),
                            this);
    Info->setGeometry(ScaleToUIFont(8), ScaleToUIFont(38), ScaleToUIFont(274), ScaleToUIFont(70));
    Info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QObject::connect(ChooseBtn, &QPushButton::clicked, this, [this] {
        uint32_t Key = 0;
        // The list offers two-stroke keys only if the box itself accepts them. Afterwards the box
        // gets the focus again, so the next key press is captured there.
        if (ChooseHotKey(HotKey->AllowChords, Key)) HotKey->SetHotKey(Key);
        HotKey->setFocus();
    });
    QObject::connect(ClearBtn, &QPushButton::clicked, this, [this] {
        HotKey->SetHotKey(0);
        HotKey->setFocus();
    });
    HotKey->setFocus();
    CenterWindowOnWorkArea(this);
}

// Checks the key before OK may close the dialog. The plain returns let the answer stand; a refusal
// sets the modal result to mrNone, so the dialog stays open, and puts the focus back into the key
// box.
void THotKeyForm::ButtonClick(QObject* Sender) {
    if (!IsDlgButton(Sender, 0)) return;
    const uint32_t Key = HotKey->HotKeyValue;
    // A cleared box needs no check, and an unchanged key would be found as owned by the very item
    // being edited.
    if (Key == 0 || Key == OriginalKey) return;
    const std::string KeyText = HotKey->text().toStdString();
    if (THotKeyManager::IsReservedKey(Key)) {
        ShowMessageBox(HkFill("The \"%s\" hot key is reserved. Please choose another hot key.", {KeyText}),
                       mkInformation, mbsOK);
        HotKey->setFocus();
        SetModalResult(mrNone);
        return;
    }
    const THotKeyOwner Owner = FindHotKeyOwner(Key);
    if (Owner.Kind == THotKeyOwner::None) return;
    const std::string Question = HkFill("The \"%s\" hot key is already assigned to the \"%s\" command.\r"
                                        "Would you like to reassign this hot key to the \"%s\" command?",
                                        {KeyText, Owner.Text, TargetText});
    // Any answer other than Yes keeps the present owner, and the user can press another key.
    if (ShowMessageBox(Question, mkConfirmation, mbsYesNo) != mrYes) {
        HotKey->setFocus();
        SetModalResult(mrNone);
        return;
    }
    // The old owner loses the key here, before the caller has given it to the new one.
    TakeHotKeyFromOwner(Owner, Key);
}

bool EditHotKey(uint32_t& Key, const std::string& TargetText, bool AllowChords) {
    THotKeyForm Form;
    // AllowChords limits what can be typed into the box; SetHotKey does not look at it, so a
    // two-stroke key the item already has is still shown.
    Form.HotKey->AllowChords = AllowChords;
    Form.HotKey->SetHotKey(Key);
    Form.OriginalKey = Key;
    Form.TargetText = TargetText;
    const int Result = HotKeyFormScript ? HotKeyFormScript(Form) : Form.ShowModal();
    if (Result != mrOk) return false;
    Key = Form.HotKey->HotKeyValue;
    return true;
}

} // namespace qv
