#pragma once
// The "Edit Folder History List" dialog: the folders of a file dialog's history,
// in their order, to add to (through the folder browser), remove from, and lock.
#include "foundation/BaseForm.h"

#include <functional>
#include <string>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace qv {

class TFileList;

class TEdtFldrHistoryLstFrm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TEdtFldrHistoryLstFrm(QWidget* Owner = nullptr);
    QListWidget* LstBx;
    QPushButton* AddBtn;
    QPushButton* DelBtn;
    QCheckBox* LockChkBx;
    void LoadFrom(const TFileList& List);
    void StoreTo(TFileList& List) const;
    void AddBtnClick();
    void DelBtnClick();
    // Adds a folder as the browser would hand it back.
    void AddFolder(std::string Folder);
    // The folder browser (tests replace it).
    static std::function<bool(const std::string& Title, std::string& Folder)> BrowseFolder;
};

// Runs the dialog on the list; true (and the list changed) on OK.
bool RunEditFolderHistoryList(TFileList& List);
// Tests answer the dialog: called with the form loaded instead of running it.
extern std::function<int(TEdtFldrHistoryLstFrm&)> EditFolderHistoryScript;

} // namespace qv
