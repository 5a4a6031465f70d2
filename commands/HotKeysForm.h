#pragma once
// The Hot Keys dialog: gives commands further hot keys, takes keys away,
// restores the built-in keys, and binds keys to font names, font sizes, font
// colours and highlight colours. It edits the hot-key manager's live tables;
// ShowHotKeysDialog keeps copies to put back on Cancel. The Assigned Hot Keys
// window lists every key in use and copies the list to the clipboard.
#include "commands/Command.h"
#include "foundation/BaseForm.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace qv {

class THotKey;

// What the dialog asks of the main window: the menus show the new keys.
struct THotKeysDialogHooks {
    std::function<void()> BindMenus;
};
THotKeysDialogHooks& HotKeysDialogHooks();

// Objects of the category list's items: 0-31 a category, 32 all commands, and
// ~kind (-1 .. -4) for fonts, font sizes, font colours and highlight colours.
constexpr int32_t HotKeysAllCommands = 32;

class THotKeysFrm : public TStdDlgForm {
public:
    explicit THotKeysFrm(QWidget* Owner = nullptr);

    QListWidget* CategoryLstBx;
    QListWidget* CmdLstBx;
    QListWidget* AssignedLstBx;
    QPushButton* RmvBtn;
    THotKey* HotKey;
    QPushButton* ChooseBtn;
    QPushButton* AssignBtn;
    QListWidget* OriginalLstBx;
    QPushButton* RestoreBtn;
    QPushButton* RestoreAllBtn;
    QPushButton* ShowAllBtn;
    int32_t AllCommandsIndex = -1;

    void CategoryLstBxClick();
    void CmdLstBxClick();
    void UpdateAssignButton();
    void ChooseBtnClick();
    void AssignBtnClick();
    void RmvBtnClick();
    void RestoreBtnClick();
    void RestoreAllBtnClick();
    void ButtonClick(QObject* Sender) override;

    // The selected category's object (see above); 0 when none is selected.
    int32_t CategoryObject() const;
    // The complex kind 0-3 of the shown list, -1 for commands.
    int32_t ComplexKind() const;
    // The selected command id (-1 when none or a value is selected).
    int32_t SelectedCommand() const;
    // The keys the two key lists show.
    std::vector<uint32_t> AssignedKeys, OriginalKeys;

    // Per row of "Commands:": the command id (-1 for a value) and the value.
    std::vector<int32_t> RowCommands;
    std::vector<TVarCommand_Param> RowValues;

    std::string TargetText() const;
    bool SelectedValue(TVarCommand_Param& Value) const;
};

class TAssignedHotKeysForm : public TFormEx {
public:
    explicit TAssignedHotKeysForm(QWidget* Owner = nullptr);
    QLabel* HotKeyLbl;
    QLabel* CmdLbl;
    QListWidget* LstBx;
    QPushButton* CopyBtn;
    QPushButton* CloseBtn;
    // Key text, tab, target; bold (1) for a key the user assigned.
    void Fill();
    void CopyBtnClick();
};

// Tests put their own run of the two windows here (the answer is the modal result).
extern std::function<int(THotKeysFrm&)> HotKeysDialogScript;
extern std::function<int(TAssignedHotKeysForm&)> AssignedHotKeysScript;

// The items of Assigned Hot Keys, sorted: text ("key\ttarget") and the bold mark.
std::vector<std::pair<std::string, int>> AssignedHotKeyItems();

// Body of command 642.
void ShowHotKeysDialog();
void ShowAssignedHotKeys();

} // namespace qv
