/*
 * Runs the dialog in which spellcheckers are uninstalled and their user dictionaries added,
 * created, removed or edited. The form keeps two indexes, the selected spellchecker and the
 * selected user dictionary; the button handlers act on the manager through them and then call
 * RefreshLists, which rebuilds the lists, corrects the indexes and enables the buttons. Changes
 * take effect on the manager and its files at once, so RunSpellcheckEditDialog takes a backup
 * before showing the form and restores it unless the result is mrOk. File choices go through a
 * replaceable function, and only files directly in the data folder are accepted.
 */
#include "proofing/SpellcheckEditForm.h"

#include "foundation/Files.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/MsgBox.h"
#include "foundation/Units.h"
#include "proofing/SpellcheckBackup.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"

#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace qv {

namespace {

const char* const SeFilter = "Dictionaries (*.tlx *.dic *.txt);;All Files (*)";

// Returns an empty string on cancel, which the add and new handlers take as the signal to stop
// asking.
std::string SeDefaultFileDialog(bool Save, const std::string& Folder, const std::string& Proposed) {
    QFileDialog D(nullptr, Save ? QStringLiteral("Create New User Dictionary") : QStringLiteral("Add Dictionary"),
                  QString::fromStdString(Folder), QString::fromUtf8(SeFilter));
    D.setOption(QFileDialog::DontUseNativeDialog);
    D.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile accepts a name that does not exist yet, as a new dictionary needs; ExistingFile
    // insists on a file that is there.
    D.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!Proposed.empty()) D.selectFile(QString::fromStdString(Proposed));
    if (D.exec() != QDialog::Accepted || D.selectedFiles().isEmpty()) return std::string();
    return D.selectedFiles().first().toStdString();
}

// Height is that of the list alone, which starts 18 units below its caption. With Top 8 and Height
// 250 the list covers 26 to 276, just above the Uninstall button at 282.
QListWidget* SeList(QWidget* Parent, const char* Caption, int Left, int Top, int Width, int Height) {
    auto* Label = new QLabel(QString::fromUtf8(Caption), Parent);
    Label->setGeometry(ScaleToUIFont(Left), ScaleToUIFont(Top), ScaleToUIFont(Width), ScaleToUIFont(16));
    auto* List = new QListWidget(Parent);
    List->setGeometry(ScaleToUIFont(Left), ScaleToUIFont(Top + 18), ScaleToUIFont(Width), ScaleToUIFont(Height));
    // Lets the caption's underlined letter move the focus to the list.
    Label->setBuddy(List);
    return List;
}

QPushButton* SeButton(QWidget* Parent, const char* Caption, int Left, int Top) {
    auto* B = new QPushButton(QString::fromUtf8(Caption), Parent);
    B->setGeometry(ScaleToUIFont(Left), ScaleToUIFont(Top), ScaleToUIFont(90), ScaleToUIFont(23));
    return B;
}

// Sets a list's entries, only when they differ (the selection stays otherwise).
void SeFill(QListWidget* List, const QStringList& Entries) {
    QStringList Now;
    for (int I = 0; I < List->count(); ++I) Now << List->item(I)->text();
    // Refilling would lose the current row and send row changes even when nothing is new.
    if (Now == Entries) return;
    List->clear();
    List->addItems(Entries);
}

} // namespace

// Returns a reference, so assigning to it replaces the dialog for all later calls.
TSpellcheckFileDialog& SpellcheckFileDialog() {
    static TSpellcheckFileDialog Dialog = SeDefaultFileDialog;
    return Dialog;
}

TSpellcheckEditForm::TSpellcheckEditForm(TSpellcheckManager& M, QWidget* Owner)
    : TStdDlgForm(Owner, 520, 330), Manager(M) {
    setWindowTitle(QStringLiteral("Spellcheckers & Dictionaries"));
    SetHelpTopic(30000);
    SystemLstBx = SeList(this, "&Spellcheckers:", 8, 8, 200, 250);
    UninstallBtn = SeButton(this, "Uninstall", 8, 282);
    UsrLexLstBx = SeList(this, "&User dictionaries:", 218, 8, 196, 120);
    AddUsrLexBtn = SeButton(this, "Add...", 422, 26);
    RmvUsrLexBtn = SeButton(this, "Remove", 422, 54);
    NewUsrLexBtn = SeButton(this, "New...", 422, 82);
    EdtLexBtn = SeButton(this, "Edit...", 422, 110);
    MainLexLstBx = SeList(this, "&Main dictionaries:", 218, 160, 196, 98);
    // The main dictionaries are only shown here; no handler changes them.
    MainLexLstBx->setEnabled(false);
    connect(SystemLstBx, &QListWidget::currentRowChanged, this, [this](int Row) {
        // RefreshLists moves the rows itself, and without this test it would be entered again from
        // its own signals. A row of -1 means that the list has no current entry.
        if (FRefreshing || Row < 0) return;
        SpellcheckerIndex = Row;
        // The old position belongs to another spellchecker's list.
        UserDictionaryIndex = 0;
        RefreshLists();
    });
    connect(UsrLexLstBx, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (!FRefreshing && Row >= 0) UserDictionaryIndex = Row;
    });
    connect(UninstallBtn, &QPushButton::clicked, this, [this] { UninstallBtnClick(); });
    connect(AddUsrLexBtn, &QPushButton::clicked, this, [this] { AddUsrLexBtnClick(); });
    connect(NewUsrLexBtn, &QPushButton::clicked, this, [this] { NewUsrLexBtnClick(); });
    connect(RmvUsrLexBtn, &QPushButton::clicked, this, [this] { RmvUsrLexBtnClick(); });
    connect(EdtLexBtn, &QPushButton::clicked, this, [this] { EdtLexBtnClick(); });
    RefreshLists();
}

// Brings the form in line with the manager. Every handler that changes something ends here, and
// the indexes may be out of range on entry because they are clamped before use.
void TSpellcheckEditForm::RefreshLists() {
    FRefreshing = true;
    QStringList Names;
    for (auto& S : Manager.Spellcheckers) {
        if (!S->Loaded) S->LoadDescriptor();
        // A language unknown to the language manager has no name to show, so the descriptor's file
        // name without its extension stands in, as it does when the descriptor did not load.
        const bool Known = S->Loaded && std::any_of(LangManager().Languages.begin(), LangManager().Languages.end(),
                                                    [&S](const auto& E) { return E.second == int32_t(S->Language); });
        const std::string Name = Known ? std::string(LangManager().GetLanguageName(int32_t(S->Language)))
                                       : RemoveFileExt(ExtractFileName(S->DescriptorFileName));
        Names << QString::fromLatin1(Name.data(), qsizetype(Name.size()));
    }
    SeFill(SystemLstBx, Names);
    const int32_t Count = int32_t(Manager.Spellcheckers.size());
    // With two spellcheckers an index of 2 becomes 1. The empty case is separate because clamp
    // needs an upper bound no lower than the lower one, and Count - 1 would be -1.
    SpellcheckerIndex = Count == 0 ? 0 : std::clamp(SpellcheckerIndex, 0, Count - 1);
    TSpellchecker* S = Count > 0 ? Manager.Spellcheckers[size_t(SpellcheckerIndex)].get() : nullptr;
    // Only the selected spellchecker is initialized, and before its lexicon lists are read below.
    if (S && !S->Initialized) S->Initialize();
    if (S) SystemLstBx->setCurrentRow(SpellcheckerIndex);
    UninstallBtn->setEnabled(Count > 0);
    QStringList Fixed, Editable;
    if (S) {
        for (const TLexiconEntry& E : S->FixedLexicons) Fixed << QString::fromStdString(ExtractFileName(E.FileName));
        for (const TLexiconEntry& E : S->EditableLexicons) Editable << QString::fromStdString(ExtractFileName(E.FileName));
    }
    SeFill(MainLexLstBx, Fixed);
    SeFill(UsrLexLstBx, Editable);
    if (!Editable.isEmpty()) {
        // Also raises the -1 that an add handler can leave behind to 0.
        UserDictionaryIndex = std::clamp(UserDictionaryIndex, 0, int32_t(Editable.size()) - 1);
        UsrLexLstBx->setCurrentRow(UserDictionaryIndex);
    }
    // A spellchecker that failed to initialize can still be uninstalled, but its dictionaries
    // cannot be changed.
    const bool CanAdd = S && S->Initialized;
    AddUsrLexBtn->setEnabled(CanAdd);
    NewUsrLexBtn->setEnabled(CanAdd);
    RmvUsrLexBtn->setEnabled(CanAdd && !Editable.isEmpty());
    EdtLexBtn->setEnabled(CanAdd && !Editable.isEmpty());
    // Cleared only after the last row change, so that the handlers see none of them.
    FRefreshing = false;
}

void TSpellcheckEditForm::UninstallBtnClick() {
    // Covers the empty list as well: index 0 is not below size 0.
    if (SpellcheckerIndex >= int32_t(Manager.Spellcheckers.size())) return;
    TSpellchecker& S = *Manager.Spellcheckers[size_t(SpellcheckerIndex)];
    const std::string Question = FormatMessage(
        "Are you sure that you want to remove the %s spellchecker from Quenvale completely?",
        LangManager().GetLanguageName(int32_t(S.Language)));
    if (ShowMessageBox(Question, mkConfirmation, mbsYesNo) != mrYes) return;
    // S refers to the spellchecker being dropped and must not be used after this call.
    UninstallSpellchecker(Manager, size_t(SpellcheckerIndex));
    SpellcheckerIndex = 0;
    UserDictionaryIndex = 0;
    RefreshLists();
}

void TSpellcheckEditForm::AddUsrLexBtnClick() {
    if (SpellcheckerIndex >= int32_t(Manager.Spellcheckers.size())) return;
    TSpellchecker& S = *Manager.Spellcheckers[size_t(SpellcheckerIndex)];
    // Asks again until the file lies in the data folder or the user cancels.
    for (;;) {
        const std::string File = SpellcheckFileDialog()(false, Manager.DataFolder, std::string());
        if (File.empty()) return;
        if (!IsInSpellcheckFolder(Manager, File)) {
            ShowInfoBoxFmt("Spellchecker files should be stored under this folder:\r\r%s", Manager.DataFolder);
            continue;
        }
        S.AddLexiconFile(File, 1);
        break;
    }
    // Selects the last entry. If the list is still empty this gives -1, which RefreshLists does
    // not use then.
    UserDictionaryIndex = int32_t(S.EditableLexicons.size()) - 1;
    RefreshLists();
}

void TSpellcheckEditForm::NewUsrLexBtnClick() {
    if (SpellcheckerIndex >= int32_t(Manager.Spellcheckers.size())) return;
    TSpellchecker& S = *Manager.Spellcheckers[size_t(SpellcheckerIndex)];
    for (;;) {
        // The proposed name comes from the spellchecker; the user may change it, so the folder is
        // checked afterwards just as when adding.
        const std::string File = SpellcheckFileDialog()(true, Manager.DataFolder, S.NewUserDictionaryName());
        if (File.empty()) return;
        if (!IsInSpellcheckFolder(Manager, File)) {
            ShowInfoBoxFmt("Spellchecker files should be stored under this folder:\r\r%s", Manager.DataFolder);
            continue;
        }
        S.AddLexiconFile(File, 2);
        break;
    }
    UserDictionaryIndex = int32_t(S.EditableLexicons.size()) - 1;
    RefreshLists();
}

void TSpellcheckEditForm::RmvUsrLexBtnClick() {
    if (SpellcheckerIndex >= int32_t(Manager.Spellcheckers.size())) return;
    TSpellchecker& S = *Manager.Spellcheckers[size_t(SpellcheckerIndex)];
    // The index is valid because RefreshLists clamps it and disables this button while there are
    // no user dictionaries.
    S.RemoveLexicon(size_t(UserDictionaryIndex), true);
    UserDictionaryIndex = 0;
    RefreshLists();
}

void TSpellcheckEditForm::EdtLexBtnClick() {
    if (SpellcheckerIndex >= int32_t(Manager.Spellcheckers.size())) return;
    Manager.Spellcheckers[size_t(SpellcheckerIndex)]->EditUserDictionary(UserDictionaryIndex);
    RefreshLists();
}

// On the first opening Backup is new and stays after OK, for a later Cancel of the Options dialog.
// On a second opening the first backup waits in Earlier, this opening's own serves its Cancel and
// is discarded, and Backup again holds the state before the first opening.
void RunSpellcheckEditDialog(TSpellcheckManager& Manager, TSpellcheckBackup& Backup) {
    // A backup of an earlier opening stands for the Options dialog's Cancel.
    TSpellcheckBackup Earlier;
    const bool KeptAside = Backup.Exists;
    // Must precede MakeSpellcheckBackup, which clears the record.
    if (KeptAside) Earlier = Backup;
    MakeSpellcheckBackup(Manager, Backup);
    int Result;
    {
        PushCurrentFolder();
        // The block ends the form's life before a restore frees the spellcheckers that it shows.
        TSpellcheckEditForm F(Manager);
        Result = F.ShowModal();
        PopCurrentFolder();
    }
    // Closing the window in any way other than OK counts as Cancel.
    if (Result != mrOk) RestoreSpellcheckFiles(Manager, Backup);
    if (KeptAside) {
        DiscardSpellcheckBackup(Manager, Backup);
        Backup = Earlier;
    }
}

void RunSpellcheckEditDialog() { RunSpellcheckEditDialog(SpellcheckManager(), SpellcheckBackup()); }

} // namespace qv
