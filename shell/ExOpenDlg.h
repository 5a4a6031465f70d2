#pragma once
// The program's file dialogs: the non-native file dialog with the preview panel
// at its right and, below its controls, the "&Folders:" history box that jumps to
// the folders files were chosen from, and the optional "Open as read-only" box.
// Each dialog is tied to one folder-history list of the options; every chosen
// file moves its folder to the top of that list. The main window's nine dialogs
// (open, save, Zip, web page, e-book, projects, pictures) live as long as the
// program.
#include "foundation/CommonDlg.h"

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace qv {

class TFileList;
class TFilePreviewPanel;

// The layout the dialog takes: "OPENDOC" (310 dialog units wide), "OPENDOC_HIRES"
// (390, from 1024 pixels of screen width) or "OPENDOC_NOPREVIEW" (204).
std::string ExDialogTemplate(bool WithPreview, int32_t ScreenPixelWidth);
int32_t ExDialogTemplateUnits(const std::string& Template);

// What choosing an entry of the history box does, by its place in the box.
enum THistoryBoxAction { hbaFolder, hbaSeparator, hbaRemoveObsolete, hbaRemoveAll, hbaEditList, hbaNone };
THistoryBoxAction HistoryBoxActionAt(int32_t Index, int32_t ItemCount);

class TExOpenDialog : public TOpenDialog {
    Q_OBJECT
public:
    explicit TExOpenDialog(QObject* Owner = nullptr);
    ~TExOpenDialog() override;

    TFileList* FolderHistory = nullptr;   // not owned; none: no folders are remembered
    bool PreviewWanted = true;
    bool PictureMode = false;             // the preview shows pictures
    // Set before Execute to offer "Open as read-only"; afterwards whether it was ticked.
    bool ReadOnlyOption = false;
    // The preview kind setting in effect (the template dialog points it elsewhere).
    uint8_t* PreviewKindSetting = nullptr;

    bool Execute() override;

    // The parts added to the dialog while it runs (null otherwise).
    TFilePreviewPanel* PreviewPanel() const { return FPreview; }
    QComboBox* HistoryBox() const { return FHistoryBox; }
    QCheckBox* ReadOnlyBox() const { return FReadOnlyBox; }
    QLabel* FoldersLabel() const { return FFoldersLabel; }
    QLineEdit* FileNameEdit() const;
    // The dialog's folder, with a trailing "/".
    std::string CurrentFolder() const;

    // Refills the history box from the list.
    void FillHistoryBox();
    // The user chose the entry at Index of the history box.
    void HistoryBoxChoose(int32_t Index);
    // The dialog's folder changed; the selection changed; the file type changed.
    void FolderChanged();
    void SelectionChanged();
    void TypeChanged();
    // Forgets the name last previewed (the next preview reads the file again).
    void ForgetPreview();
    // The document format the preview reads the file as: the chosen file type's.
    virtual int32_t PreviewFormat() const;
    virtual bool IsSaveDialog() const { return false; }
    // The width of the preview panel, in pixels, for the template.
    static int32_t PreviewPanelWidth(const std::string& Template);

    // Called when the file type of the running dialog changes (the main window
    // swaps the name's extension in the save dialogs).
    std::function<void(TExOpenDialog&)> OnTypeChangeExtra;
    // Runs the "Edit Folder History List" dialog (tests replace it).
    static std::function<bool(TFileList&)> EditHistoryList;

protected:
    void DoShow() override;

private:
    void PreviewCurrent();
    // The file the preview shows: the one under the list's cursor; empty for a folder.
    std::string ShownFileName() const;
    TFilePreviewPanel* FPreview = nullptr;
    QWidget* FHistoryStrip = nullptr;
    QComboBox* FHistoryBox = nullptr;
    QLabel* FFoldersLabel = nullptr;
    QCheckBox* FReadOnlyBox = nullptr;
    bool FReadOnlyTicked = false;
    bool FLaidOut = false;
    std::string FSavedFileNameText;
    bool FFileNameTextSaved = false;
    std::string FLastPreviewedName;
    bool FFilling = false;
};

class TExSaveDialog : public TExOpenDialog {
    Q_OBJECT
public:
    explicit TExSaveDialog(QObject* Owner = nullptr) : TExOpenDialog(Owner) {}
    bool IsSaveDialog() const override { return true; }
    // The formats of the save filter's entries in order (empty: the fixed positions).
    std::vector<int32_t> FilterFormats;
    int32_t PreviewFormat() const override;
    // The file type box follows the name: a name typed with the extension of one
    // of FilterFormats selects that format's type.
    void NameEdited(const std::string& Name);

protected:
    void DoShow() override;
};

// The main window's file dialogs, made on first use and kept for the run.
struct TMainFileDialogs {
    std::unique_ptr<TExOpenDialog> OpenDocDlg;
    std::unique_ptr<TExSaveDialog> SaveAsDlg;
    std::unique_ptr<TExSaveDialog> SaveAsZipDlg;
    std::unique_ptr<TExSaveDialog> SaveAsWebDlg;
    std::unique_ptr<TExSaveDialog> SaveAsEbookDlg;
    std::unique_ptr<TExOpenDialog> OpenDocProjectDlg;
    std::unique_ptr<TExSaveDialog> SaveDocProjectDlg;
    std::unique_ptr<TExOpenDialog> OpenPicDlg;
    std::unique_ptr<TExSaveDialog> SavePictDlg;
};
TMainFileDialogs& MainFileDialogs();
void FreeMainFileDialogs();

// The filters of the document dialogs.
std::string OpenDocumentFilter();
std::string PictureOpenFilter();
std::string PictureSaveFilter();

} // namespace qv
