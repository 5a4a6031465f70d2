#pragma once
// Favourites and the Clip Library options: the Favorites folder (links to the
// user's favourite documents, in subfolders at any depth), the Add to Favorites
// folder chooser, the Organize Favorites dialog with Add Documents and Remove
// Obsolete, and the Clip Library Options dialog.
//
// Links are the desktop's ".desktop" link files, named after the document's file
// name. Only link files inside the Favorites folder are ever deleted, and only
// when their target is gone.
#include "foundation/BaseForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <string>
#include <vector>

namespace qv {

class TDoc;

// The Favorites folder, with a trailing "/".
std::string FavoritesFolderPath();
// The folder and its subfolders as relative paths with a trailing "/": first ""
// for the folder itself, then each subfolder followed at once by its own (links
// to folders are not entered).
std::vector<std::string> ListFavoritesFolders();
// The Add to Favorites dialog over the list; true on OK, with "LastFavSubfolder"
// then holding the chosen entry.
bool ChooseFavoritesFolder(const std::vector<std::string>& Folders);
// Adds the documents: at once to the folder itself when it has no subfolders,
// else to the folder chosen in the dialog (nothing on Cancel). Each link is made
// by the valued command 200600.
bool AddDocumentsToFavorites(const std::vector<std::string>& Files);
// Command 1260: the active document project or the active document.
void AddToFavoritesCommand(TDoc& Doc);
// Deletes the links whose targets are gone (links that cannot be read count as
// such); subfolders and other files stay. The number of links deleted.
int RemoveObsoleteFavorites();
// The dialogs of commands 1270 and 5215, modal.
void ShowOrganizeFavorites();
void ShowClipLibraryOptions();

// The row text of a folder entry: the folder's own name for "", else the last
// component after 5 spaces for each level.
std::string FavoritesFolderRowText(const std::string& Entry);

class TAddToFavFrm : public TStdDlgForm {
    Q_OBJECT
public:
    TAddToFavFrm(QWidget* Owner, const std::vector<std::string>& Folders);
    QLabel* FolderLbl;
    QListWidget* FolderList;
    std::vector<std::string> Entries;
    void ButtonClick(QObject* Sender) override;
};

class TOrgFavForm : public TFormEx {
    Q_OBJECT
public:
    explicit TOrgFavForm(QWidget* Owner = nullptr);
    QLabel* FolderLbl;
    QLineEdit* FolderEdt;
    QPushButton* ViewBtn;
    QLabel* NoteLbl;
    QPushButton* AddDocsBtn;
    QPushButton* RemoveObsoleteBtn;
    QPushButton* CloseBtn;
    void ViewBtnClick();
    void AddDocsBtnClick();
    void RemoveObsoleteBtnClick();
};

class TOrganizeClipLibForm : public TFormEx {
    Q_OBJECT
public:
    explicit TOrganizeClipLibForm(QWidget* Owner = nullptr);
    QLabel* FolderLbl;
    QLineEdit* FolderEdt;
    QPushButton* ViewBtn;
    QCheckBox* ReplaceChkBx;
    QPushButton* CloseBtn;
    void ViewBtnClick();
    void ReplaceChkBxClick();
};

// Start-up: commands 1260 and 1270 reach these dialogs.
void InstallFavorites();

} // namespace qv
