#pragma once
// "Backup Files": whether and how often backups are made, where they go, how
// many stay per document, the sub-folder option and the disk space they may
// take; with "Delete Backup Files" and "Quenvale System Folders" (what happens
// to the backups when the folder changes).
#include "foundation/BaseForm.h"
#include "files/Backups.h"
#include "foundation/Options.h"

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

namespace qv {

class TUpDownEdit;

extern const std::array<const char*, 17> BackupIntervalCaptions;
extern const std::array<const char*, 10> BackupLimitCaptions;

class TBackupFilesForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TBackupFilesForm(QWidget* Owner = nullptr);
    QCheckBox* DoBackupChkBx;
    QComboBox* TimeDiffCmbBx;
    QLineEdit* LocatEdt;
    QPushButton* ChooseFldrBtn;
    QCheckBox* SepFldrChkBx;
    QComboBox* BackupFileNumLimitCmbBx;
    QSlider* TrackBar;
    TUpDownEdit* MaxAmountUpDnEdt;
    QLabel* SizeLbl;
    QPushButton* ViewBtn;
    QPushButton* DelBtn;
    TLoadSaveOptions Record;
    // The folder chooser (tests put their own); true with the chosen folder.
    std::function<bool(const std::string& Title, std::string& Folder)> BrowseFolder;

    void Load(const TLoadSaveOptions& R);
    void ShowRecord();
    void UpdateSize();
    void SetUpSizeLimit();
    void LimitChanged(int Index);
    void SepFolderClicked(bool Checked);
    void ChooseFolderClick();
    void DeleteClick();
    void ButtonClick(QObject* Sender) override;

protected:
    bool event(QEvent* Event) override;

private:
    bool FSetting = false;
    bool FFolderChanged = false;
};
// On a copy of the record; OK copies it back (true).
bool RunBackupFilesDialog(TLoadSaveOptions& Record);
// "a drive root": the root of a mounted file system.
bool IsFileSystemRoot(const std::string& Folder);

class TChangeSysFolderFrm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TChangeSysFolderFrm(QWidget* Owner = nullptr);
    QRadioButton* RadBtn1;
    QRadioButton* RadBtn2;
    QRadioButton* RadBtn3;
    QCheckBox* OverwriteChkBx;
    int Action() const;   // 0 ignore, 1 copy, 2 move
};
// The "Quenvale System Folders" question; false on Cancel.
bool AskSystemFolderAction(int& Action, bool& Overwrite);

class TDelBackupFilesForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TDelBackupFilesForm(QWidget* Owner = nullptr);
    QListWidget* ChkLstBx;
    QPushButton* SelectAllBtn;
    std::vector<TBackupGroup> Groups;   // one line each
    void SelectAll();
    void ButtonClick(QObject* Sender) override;
};

} // namespace qv
