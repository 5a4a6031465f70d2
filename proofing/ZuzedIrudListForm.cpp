// The Zuzed Irud page of the word-list editor and the connection of commands
// 863 and 864.
#include "proofing/ZuzedIrudListForm.h"

#include "commands/ToolsCommands.h"
#include "foundation/BaseForm.h"
#include "foundation/ControlsW.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Options.h"
#include "foundation/StrLstEditForm.h"
#include "foundation/Units.h"
#include "proofing/Spellchecker.h"
#include "proofing/ZuzedIrudCommands.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace qv {

namespace {

// Puts option controls above and below the list of a string-list editor and writes each change
// straight to Options or the spellchecker when it is made, not when the editor closes.
// InstallZuzedIrudCommands stores the callbacks that start it: the editor callback runs
// SetupZuzedIrudPage on the new editor and CheckZuzedIrudPage as its check. The functions share no
// control pointers but find the controls by object name, so a name changed in the set-up must
// change in the lookups too.
constexpr int32_t ZlfExcludeProtectedBit = 0x4000;
constexpr int32_t ZlfHelpTopic = 20010;

// Lengths of the design (dialog units at 96 dpi) scaled to the interface font.
int ZlfScale(int Length) { return ScaleToUIFont(Length); }

QCheckBox* ZlfBox(QWidget* Editor, const char* Name) { return Editor->findChild<QCheckBox*>(QString::fromLatin1(Name)); }

// Collect and the length follow the On box, while Exclude needs both On and Collect. With On
// checked and Collect cleared, only Exclude goes grey.
void ZlfUpdateEnabled(QWidget* Editor) {
    QCheckBox* On = ZlfBox(Editor, "ZuzedIrudOnChkBx");
    QCheckBox* Collect = ZlfBox(Editor, "ZuzedIrudCollectChkBx");
    QCheckBox* Exclude = ZlfBox(Editor, "ZuzedIrudExcludeChkBx");
    auto* Length = Editor->findChild<TUpDownEdit*>(QStringLiteral("ZuzedIrudLengthEdt"));
    if (!On || !Collect || !Exclude || !Length) return;
    Collect->setEnabled(On->isChecked());
    Exclude->setEnabled(On->isChecked() && Collect->isChecked());
    Length->setEnabled(On->isChecked());
    // Two labels carry this name, one on each side of the number field, hence findChildren.
    for (auto* Label : Editor->findChildren<QLabel*>(QStringLiteral("ZuzedIrudLengthLbl"))) Label->setEnabled(On->isChecked());
}

} // namespace

void SetupZuzedIrudPage(TStrLstEditForm* Editor) {
    if (!Editor) return;
    TSpellchecker* S = ZuzedIrudCommandSpellchecker();
    Editor->StrEdt->setMaxLength(int(ZuzedIrudLongestEntry));
    QFont Bold = Editor->font();
    Bold.setBold(true);

    // Everything of the editor moves down by the height of the first box; the
    // button row is made again at the new bottom.
    const int Shift = ZlfScale(20);
    // Room for the controls below the list: before scaling, a gap of 6, then the lowest label from
    // 40 to 68, which takes 74 of the 80.
    const int Extra = ZlfScale(80);
    // This has to run before the page's own controls are created, or they would be shifted as
    // well. Child windows are skipped because their position is not relative to the editor.
    for (QObject* Child : Editor->children()) {
        auto* W = qobject_cast<QWidget*>(Child);
        if (!W || W->isWindow()) continue;
        W->move(W->x(), W->y() + Shift);
    }
    Editor->setFixedSize(Editor->width(), Editor->height() + Shift + Extra);
    Editor->Buttons->CreateButtons();

    auto* On = new QCheckBox(QStringLiteral("E&nable Zuzed Irud"), Editor);
    On->setObjectName(QStringLiteral("ZuzedIrudOnChkBx"));
    On->setFont(Bold);
    On->setGeometry(ZlfScale(10), ZlfScale(6), ZlfScale(260), ZlfScale(17));
    On->setChecked((Options.Edit.Flags & 0x1000) != 0);
    QWidget::setTabOrder(On, Editor->StrEdt);

    // Read after the move above, so the shift is already included.
    const int Below = Editor->StrLstBx->geometry().bottom() + ZlfScale(6);
    auto* Collect = new QCheckBox(QStringLiteral("&Collect words for Zuzed Irud"), Editor);
    Collect->setObjectName(QStringLiteral("ZuzedIrudCollectChkBx"));
    Collect->setFont(Bold);
    Collect->setGeometry(ZlfScale(10), Below, ZlfScale(270), ZlfScale(17));
    // Without a spellchecker the box shows as checked.
    Collect->setChecked(S ? S->ZuzedIrudCollectsWords : true);
    auto* Exclude = new QCheckBox(QStringLiteral("Exclude &password-protected documents"), Editor);
    Exclude->setObjectName(QStringLiteral("ZuzedIrudExcludeChkBx"));
    Exclude->setGeometry(ZlfScale(30), Below + ZlfScale(19), ZlfScale(250), ZlfScale(17));
    Exclude->setChecked((Options.Edit.Flags & ZlfExcludeProtectedBit) != 0);

    auto* Longer = new QLabel(QStringLiteral("Suggestions must be &longer\nthan the typed word by at least"), Editor);
    Longer->setObjectName(QStringLiteral("ZuzedIrudLengthLbl"));
    Longer->setGeometry(ZlfScale(10), Below + ZlfScale(40), ZlfScale(160), ZlfScale(28));
    auto* Length = new TUpDownEdit(Editor);
    Length->setObjectName(QStringLiteral("ZuzedIrudLengthEdt"));
    Length->SetSepDigits(0);
    Length->Min = 1;
    Length->Max = 20;
    Length->Increment = 1;
    Length->setGeometry(ZlfScale(172), Below + ZlfScale(44), ZlfScale(40), ZlfScale(21));
    // A stored 0 shows as 1 and a stored 35 as 20. OnValChange is assigned only further down.
    Length->SetValue(std::clamp(Options.Edit.ZuzedIrud_SuggAddedLength, 1, 20));
    Longer->setBuddy(Length);
    auto* Characters = new QLabel(QStringLiteral("character(s)"), Editor);
    Characters->setObjectName(QStringLiteral("ZuzedIrudLengthLbl"));
    Characters->setGeometry(ZlfScale(232), Below + ZlfScale(47), ZlfScale(60), ZlfScale(17));

    // The call returns the state that really holds, which may differ from the one asked for; the
    // box is then set back. Since setChecked does not emit clicked, this does not run the handler
    // again.
    QObject::connect(On, &QCheckBox::clicked, Editor, [Editor, On](bool Checked) {
        const bool Now = ZuzedIrudEnableClicked(Checked);
        if (On->isChecked() != Now) On->setChecked(Now);
        ZlfUpdateEnabled(Editor);
    });
    QObject::connect(Collect, &QCheckBox::clicked, Editor, [Editor](bool Checked) {
        // Asked for again at each click instead of keeping S from the set-up; with none, the click
        // is not stored.
        if (TSpellchecker* Remembered = ZuzedIrudCommandSpellchecker()) Remembered->ZuzedIrudCollectsWords = Checked;
        ZlfUpdateEnabled(Editor);
    });
    QObject::connect(Exclude, &QCheckBox::clicked, Editor, [Editor](bool Checked) {
        if (Checked) Options.Edit.Flags |= ZlfExcludeProtectedBit;
        else Options.Edit.Flags &= ~ZlfExcludeProtectedBit;
        ZlfUpdateEnabled(Editor);
    });
    Length->OnValChange = [](TValEdit* Sender) {
        // While the field holds an invalid entry, the option keeps its last valid value.
        if (Sender->IsValid()) Options.Edit.ZuzedIrud_SuggAddedLength = Sender->Value;
    };
    ZlfUpdateEnabled(Editor);
}

// A missing or disabled field passes, since the user could not correct it there.
bool CheckZuzedIrudPage(TStrLstEditForm* Editor) {
    auto* Length = Editor ? Editor->findChild<TUpDownEdit*>(QStringLiteral("ZuzedIrudLengthEdt")) : nullptr;
    if (!Length || !Length->isEnabled() || Length->IsValid()) return true;
    Length->setFocus();
    Length->ReportInvalid();
    return false;
}

void InstallZuzedIrudCommands() {
    ZuzedIrudListEditor() = [](TSpellchecker& S, std::vector<std::string>& Items, const std::string& Caption) {
        // The check callback receives no editor, so the set-up callback records it here. Both hold
        // this local by reference and must not outlive the call; until set-up has run, it is null
        // and the check passes.
        TStrLstEditForm* Shown = nullptr;
        return EditStringList(
            Items, nullptr, Caption, "Typed &words and phrases:", uint16_t(S.Language), ZlfHelpTopic, true, nullptr,
            [&Shown] { return CheckZuzedIrudPage(Shown); },
            [&Shown](TStrLstEditForm* Editor) {
                Shown = Editor;
                SetupZuzedIrudPage(Editor);
            });
    };
    // Any other id does nothing.
    ToolsCommandServices().RunZuzedIrudCommand = [](TDoc& Doc, int32_t Id) {
        if (Id == 863) RunZuzedIrudEditor(Doc);
        else if (Id == 864) AddSelectionToZuzedIrud(Doc);
    };
}

} // namespace qv
