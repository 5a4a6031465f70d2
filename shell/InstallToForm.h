#pragma once
// The Install To window: clones the running copy with its settings and the
// user's files, as a portable copy onto a removable volume (from an installed
// copy) or as an installed copy in the user's programs folder (from a portable
// copy). Three pages: the introduction, the destination, the progress of the
// worker that copies.
#include "foundation/BaseForm.h"
#include "shell/InstallCopy.h"

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv {

class TInstallToForm : public TStdDlgForm {
    Q_OBJECT
public:
    explicit TInstallToForm(QWidget* Owner = nullptr);
    ~TInstallToForm() override;

    // True: this installed copy makes a portable copy on a removable volume.
    const bool MakingPortable;
    QFrame* ImgPanel;
    QLabel* Img;
    QLabel* IntroLbl;
    QLabel* DestLbl;
    QComboBox* DestDirCmbBx;
    QLineEdit* DestDirEdt;
    QListWidget* DestDirLstBx;
    QLabel* PSLbl;
    QLabel* ProgressLbl;
    QProgressBar* ProgressBar;
    QPushButton* NextBtn;
    QTimer* Timer1;
    QTimer* Timer2;

    // The volumes the drive box offers, and the selected one (-1 none).
    std::vector<TInstallVolume> Volumes;
    int SelectedVolume = -1;
    // The folder the folder list shows.
    std::string ListFolder;
    // The folder being installed to, with a trailing "/", once "Install" was pressed.
    std::string Destination;

    void NextBtnClick();
    void RefreshDestination();
    // The drive box's choice: the folder list moves to the volume.
    void SetDrive(int Index);
    // A folder of the list was picked: it becomes the destination text.
    void DestDirLstBxChange(const std::string& Folder);
    void Timer1Tick();
    void Timer2Tick();
    void ButtonClick(QObject* Sender) override;
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    // The destination text as it will be used.
    std::string NormalizedDestination() const;

private:
    void BuildPicture();
    void FillDriveBox();
    void ReadFolderList();
    void Install();
    void FinishInstalledCopy();
    void FinishPortableCopy();
    std::vector<TInstallVolume> OfferedVolumes() const;
    std::unique_ptr<TInstallThread> FThread;
    std::vector<std::string> FMadeBeforeWorker;
    std::string FSettingsFile;
    bool FCloseAllowed = false;
    bool FFilling = false;
};

void RunInstallToDialog();

} // namespace qv
