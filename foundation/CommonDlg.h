#pragma once
// The program's wrappers of the common dialogs: opening and saving files (a
// non-native file dialog the program's extended dialog can add panels to),
// pictures, and colours. Every dialog opens centred on the screen that holds the
// main window; the file dialogs open at the size the user last gave them, as a
// share of the screen kept from one run to the next ("OpenDlgSize"), and in the
// initial folder with an empty name box when no file name is given.
#include "foundation/DialogSupport.h"

#include <QObject>
#include <QRect>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QColorDialog;
class QFileDialog;
class QWidget;

namespace qv {

// Open options (the request flags of the system dialog, as stored values).
enum TOpenOption : uint32_t {
    ofReadOnly = 0x1,
    ofOverwritePrompt = 0x2,
    ofHideReadOnly = 0x4,
    ofNoChangeDir = 0x8,
    ofNoValidate = 0x100,
    ofAllowMultiSelect = 0x200,
    ofExtensionDifferent = 0x400,
    ofPathMustExist = 0x800,
    ofFileMustExist = 0x1000,
    ofShareAware = 0x4000,
    ofNoReadOnlyReturn = 0x8000,
    ofNoDereferenceLinks = 0x100000,
};
using TOpenOptions = uint32_t;

// Centres a window on the current screen; its size stays.
void CenterWindowOnWorkArea(QWidget* Window);

class TCommonDialog : public QObject {
    Q_OBJECT
public:
    explicit TCommonDialog(QObject* Owner = nullptr) : QObject(Owner) {}
    QWidget* Handle = nullptr;      // the dialog window while it is shown
    std::string Template;           // the program's extension of the standard dialog, if any
    bool SetupDone = false;         // the extension's one-time set-up of a run
    virtual bool Execute() = 0;
    // The wrapper being run (only one common dialog runs at a time).
    static TCommonDialog* CurrentCommonDialog;

protected:
    // The dialog has been made and placed; an extension adds its parts here.
    virtual void DoShow() {}
    // Runs a dialog modally for this wrapper; focus returns to the window that
    // had it.
    bool TaskModalDialog(const std::function<bool()>& Run);
};

class TOpenDialog : public TCommonDialog {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* Owner = nullptr) : TCommonDialog(Owner) {}
    TOpenOptions Options = ofHideReadOnly;
    std::string Filter;             // "Text files (*.txt)|*.txt|All files (*.*)|*.*"
    int32_t FilterIndex = 1;        // 1-based
    int32_t CurrentFilterIndex = 1;
    std::string Title;
    std::string DefaultExt;
    std::string FileName;
    std::vector<std::string> Files;
    std::function<void(TOpenDialog*)> OnSelectionChange;
    std::function<void(TOpenDialog*)> OnFolderChange;
    std::function<void(TOpenDialog*)> OnTypeChange;

    bool Execute() override;
    const std::string& InitialDir() const { return FInitialDir; }
    // Kept without a trailing separator, except the root.
    void SetInitialDir(const std::string& Folder);
    // While shown, the path entered in the dialog; else FileName.
    std::string GetFileName() const;
    // While shown, the file under the list's cursor as the list reports it (a
    // click moves the cursor before the selection and the name box follow it);
    // empty until the cursor is on a file of the folder shown.
    const std::string& CurrentFile() const { return FCurrentFile; }
    // While shown, the filter chosen in it; else FilterIndex.
    int32_t GetFilterIndex() const;
    // The area of the standard controls, in the dialog's coordinates.
    QRect GetStaticRect() const;
    QFileDialog* Dialog() const { return FDialog; }
    // Tests answer the file dialogs: while set, a dialog is built with its
    // extension but never shown, and this answers in the user's place (true: the
    // dialog was accepted with what it holds then).
    static std::function<bool(TOpenDialog&)> ScriptedRun;

protected:
    bool DoExecute(bool Save);

private:
    std::string FInitialDir;
    std::string FCurrentFile;
    QFileDialog* FDialog = nullptr;
};

class TSaveDialog : public TOpenDialog {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* Owner = nullptr) : TOpenDialog(Owner) {}
    bool Execute() override;
};

// Picture dialogs: the program's picture template (a larger one on wide screens).
class TOpenPictureDialog : public TOpenDialog {
    Q_OBJECT
public:
    explicit TOpenPictureDialog(QObject* Owner = nullptr) : TOpenDialog(Owner) {}
    bool Execute() override;
};

class TSavePictureDialog : public TSaveDialog {
    Q_OBJECT
public:
    explicit TSavePictureDialog(QObject* Owner = nullptr) : TSaveDialog(Owner) {}
    bool Execute() override;
    // The extended dialog records the chosen folder in its history.
    std::function<void(const std::string& Folder)> OnFolderChosen;
};
// "OPENDOC" below 1024 pixels of screen width, "OPENDOC_HIRES" from there.
std::string PictureDialogTemplate();

class TColorDialog : public TCommonDialog {
    Q_OBJECT
public:
    explicit TColorDialog(QObject* Owner = nullptr) : TCommonDialog(Owner) {}
    TColor Color = RGB(0, 0, 0);
    bool Execute() override;
    QColorDialog* Dialog() const { return FDialog; }

private:
    QColorDialog* FDialog = nullptr;
};

} // namespace qv
