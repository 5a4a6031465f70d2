#pragma once
// "Spellcheckers & Dictionaries": the installed spellcheckers with their main
// and user dictionaries; uninstalling a spellchecker and adding, creating,
// removing and editing user dictionaries. The files are backed up before the
// dialog shows, so that its Cancel (or the Options dialog's) undoes everything.
#include "foundation/BaseForm.h"

#include <cstdint>
#include <functional>
#include <string>

class QListWidget;
class QPushButton;

namespace qv {

class TSpellcheckManager;
struct TSpellcheckBackup;

class TSpellcheckEditForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TSpellcheckEditForm(TSpellcheckManager& Manager, QWidget* Owner = nullptr);
    TSpellcheckManager& Manager;
    QListWidget* SystemLstBx;
    QPushButton* UninstallBtn;
    QListWidget* UsrLexLstBx;
    QPushButton* AddUsrLexBtn;
    QPushButton* RmvUsrLexBtn;
    QPushButton* NewUsrLexBtn;
    QPushButton* EdtLexBtn;
    QListWidget* MainLexLstBx;
    int32_t SpellcheckerIndex = 0;
    int32_t UserDictionaryIndex = 0;

    void RefreshLists();
    void UninstallBtnClick();
    void AddUsrLexBtnClick();
    void NewUsrLexBtnClick();
    void RmvUsrLexBtnClick();
    void EdtLexBtnClick();

private:
    bool FRefreshing = false;
};

// The file dialogs of the form: Save false "Add Dictionary" (open), true "Create
// New User Dictionary" (save, asks before overwriting), in Folder, proposing
// Proposed; the chosen path, empty when cancelled. Tests put their own in place.
using TSpellcheckFileDialog =
    std::function<std::string(bool Save, const std::string& Folder, const std::string& Proposed)>;
TSpellcheckFileDialog& SpellcheckFileDialog();

// Runs the dialog over the manager with its backup: a backup made by an earlier
// opening (within one Options dialog) is kept aside and taken back afterwards,
// this opening's own being restored on Cancel and discarded.
void RunSpellcheckEditDialog(TSpellcheckManager& Manager, TSpellcheckBackup& Backup);
// The program's manager and backup.
void RunSpellcheckEditDialog();

} // namespace qv
