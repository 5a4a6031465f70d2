/*
 * Lets the user set up a batch conversion and runs it once the dialog has closed with OK. OK
 * builds the job inside the form and refuses to close while something is missing or the targets
 * would hit the sources; the run then takes the job from the form. One form serves every use, so
 * ticked types and chosen folders carry over from one opening to the next. The subfolder choice
 * and the target format are also stored in the options, which fill the form when it is first
 * built.
 */
#include "formats/BatConvForm.h"

#include "commands/FileCommands.h"
#include "document/Services.h"
#include "foundation/CommonDlg.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "shell/StatusBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace qv {

// When set, it replaces the modal dialog and its return value is taken as the dialog's result. A
// script that returns mrOk must have filled Form.Job first, for instance through
// ValidateAndCollect.
std::function<int(TBatConvForm&)> BatConvDialogScript;

namespace {

// Load/save flag: include subfolders.
constexpr uint16_t BcSubfoldersFlag = 0x2000;

QRect BcRect(int X, int Y, int W, int H) { return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H)); }

// The separator at the end is required: the batch code builds paths by plain joining and cuts the
// source folder off as a prefix.
std::string BcFolder(const QLineEdit* Edit) { return AddTrailingBackslash(Edit->text().toStdString()); }

// Without a status bar the text is dropped and the batch carries on.
void BcShowStatus(const std::string& Text) {
    TStatusBar* Bar = MainStatusBar();
    if (!Bar) return;
    Bar->SetMessage(Text.empty() ? 0 : 2, Text);
    // The event loop does not run during the batch.
    Bar->repaint();
}

} // namespace

TBatConvForm::TBatConvForm(QWidget* Owner) : TStdDlgForm(Owner, 400, 196) {
    setWindowTitle(QStringLiteral("Batch Conversion"));
    SetHelpTopic(37620);
    auto* Intro = new QLabel(QStringLiteral("Convert all documents of the following types:"), this);
    Intro->setGeometry(BcRect(8, 8, 384, 18));
    for (int I = 0; I < BatchSourceTypeCount; ++I) {
        auto* Box = new QCheckBox(QString::fromUtf8(BatchSourceNames[I]), this);
        // Boxes are 60 units wide at a step of 62: the first starts at 8, the sixth at 318 and
        // ends at 378, inside the 400 of the form.
        Box->setGeometry(BcRect(8 + I * 62, 28, 60, 20));
        TypeChkBxs[size_t(I)] = Box;
    }
    // Second names for the same boxes, in the order of BatchSourceNames; a change of that order
    // must be followed here.
    RTFChkBx = TypeChkBxs[0];
    DOCChkBx = TypeChkBxs[1];
    DOCXChkBx = TypeChkBxs[2];
    ODTChkBx = TypeChkBxs[3];
    CODChkBx = TypeChkBxs[4];
    TXTChkBx = TypeChkBxs[5];
    auto* From = new QLabel(QStringLiteral("from folder:"), this);
    From->setGeometry(BcRect(8, 58, 70, 18));
    SrcPathEdt = new QLineEdit(this);
    SrcPathEdt->setReadOnly(true);
    SrcPathEdt->setGeometry(BcRect(80, 56, 230, 22));
    SrcBtn = new QPushButton(QStringLiteral("Browse..."), this);
    SrcBtn->setGeometry(BcRect(316, 55, 76, 24));
    SubFoldChkBx = new QCheckBox(QStringLiteral("include subfolders"), this);
    SubFoldChkBx->setGeometry(BcRect(80, 82, 200, 20));
    auto* ToThe = new QLabel(QStringLiteral("to the"), this);
    ToThe->setGeometry(BcRect(8, 112, 40, 18));
    DestFmtCmbBx = new QComboBox(this);
    DestFmtCmbBx->setGeometry(BcRect(50, 110, 80, 22));
    // Added in array order, so the list position can serve directly as the job's target index.
    for (const char* Name : BatchTargetNames) DestFmtCmbBx->addItem(QString::fromUtf8(Name));
    auto* Put = new QLabel(QStringLiteral("format, and put converted files"), this);
    Put->setGeometry(BcRect(136, 112, 256, 18));
    auto* To = new QLabel(QStringLiteral("to folder:"), this);
    To->setGeometry(BcRect(8, 140, 70, 18));
    DestPathEdt = new QLineEdit(this);
    DestPathEdt->setReadOnly(true);
    DestPathEdt->setGeometry(BcRect(80, 138, 230, 22));
    DestBtn = new QPushButton(QStringLiteral("Browse..."), this);
    DestBtn->setGeometry(BcRect(316, 137, 76, 24));
    QObject::connect(SrcBtn, &QPushButton::clicked, this, [this] { SrcBtnClick(); });
    QObject::connect(DestBtn, &QPushButton::clicked, this, [this] { DestBtnClick(); });
    // Needs the widgets and the filled format list, because the stored format is searched for
    // among its items.
    SetDefaults();
    CenterWindowOnWorkArea(this);
}

void TBatConvForm::SetDefaults() {
    SrcPathEdt->setText(QString::fromStdString(AddTrailingBackslash(GetCurrentFolder())));
    SubFoldChkBx->setChecked((Options.LoadSave.Flags & BcSubfoldersFlag) != 0);
    // The setting holds the format's name, not its position. An empty or unknown name gives -1 and
    // falls back to the first entry, RTF.
    const int Stored = DestFmtCmbBx->findText(QString::fromStdString(Options.LoadSave.BatConv_DestFmt));
    DestFmtCmbBx->setCurrentIndex(Stored < 0 ? 0 : Stored);
    DestPathEdt->setText(QString::fromStdString(GetDefaultFilesFolder()));
}

// The form outlives a single use, so a folder shown last time may be gone by now. Only a missing
// folder is replaced; one that still exists is kept.
void TBatConvForm::CheckFolders() {
    if (!FolderExists(BcFolder(SrcPathEdt)))
        SrcPathEdt->setText(QString::fromStdString(AddTrailingBackslash(GetCurrentFolder())));
    if (!FolderExists(BcFolder(DestPathEdt))) DestPathEdt->setText(QString::fromStdString(GetDefaultFilesFolder()));
}

void TBatConvForm::SrcBtnClick() {
    // Goes in as the current folder and comes back as the chosen one; when the browser is
    // cancelled the edit keeps its text.
    std::string Folder = BcFolder(SrcPathEdt);
    if (BrowseForFolder("Choose a folder with documents to convert:", Folder))
        SrcPathEdt->setText(QString::fromStdString(Folder));
}

void TBatConvForm::DestBtnClick() {
    std::string Folder = BcFolder(DestPathEdt);
    if (BrowseForFolder("Choose a folder to save converted documents to:", Folder))
        DestPathEdt->setText(QString::fromStdString(Folder));
}

// Returns true only when Job is ready to run. Every refusal shows its reason, except Cancel in the
// last question, which the user has just chosen.
bool TBatConvForm::ValidateAndCollect() {
    std::vector<const char*> Patterns;
    for (int I = 0; I < BatchSourceTypeCount; ++I)
        if (TypeChkBxs[size_t(I)]->isChecked()) Patterns.push_back(BatchSourcePatterns[I]);
    if (Patterns.empty()) {
        ShowInfoBox("Please choose at least one document type to convert.");
        return false;
    }
    // Starts afresh, so files and skipped targets from an earlier attempt at OK don't linger.
    Job = TBatchJob{};
    Job.SourceFolder = BcFolder(SrcPathEdt);
    Job.DestFolder = BcFolder(DestPathEdt);
    Job.Target = DestFmtCmbBx->currentIndex();
    // The patterns have different extensions and each is compared whole, so no file is listed
    // twice.
    for (const char* Pattern : Patterns) CollectBatchFiles(Job.SourceFolder, Pattern, SubFoldChkBx->isChecked(), Job.Files);
    // Must come before the target checks: the order decides which of two clashing files gets the
    // number, and the run uses this same order.
    SortBatchFiles(Job.Files);
    if (Job.Files.empty()) {
        ShowInfoBox("The specified source folder doesn't contain document files of the requested type.");
        return false;
    }
    // A conversion never writes over the documents it converts.
    if (BatchTargetsReplaceSources(Job)) {
        ShowWarningBox("The converted documents would replace the documents being converted. Please choose another folder.");
        return false;
    }
    // Nor over other files without the user's say: one question for all of them.
    const std::vector<std::string> Existing = ExistingBatchTargets(Job);
    if (!Existing.empty()) {
        const int Answer = ShowMessageBox(
            FormatMessage("%d converted document(s) would replace files that already exist in the destination folder. "
                          "Replace them?",
                          std::to_string(Existing.size())),
            mkConfirmation, mbsYesNoCancel);
        if (Answer == mrCancel) return false;
        // With 10 files of which 3 targets exist, No converts the other 7 and Yes leaves Skip
        // empty and converts all 10.
        if (Answer == mrNo) Job.Skip.insert(Existing.begin(), Existing.end());
    }
    return true;
}

void TBatConvForm::ButtonClick(QObject* Sender) {
    // Setting the result back to mrNone keeps the dialog open after a refusal, with the user's
    // choices intact.
    if (IsDlgButton(Sender, 0) && !ValidateAndCollect()) SetModalResult(mrNone);
}

TBatConvForm& BatConvForm() {
    // Kept for the whole run (reachable to the end, never destroyed after the
    // application object).
    static TBatConvForm* Form = new TBatConvForm();
    return *Form;
}

void RunBatchConversion() {
    TBatConvForm& Form = BatConvForm();
    Form.CheckFolders();
    const int Result = BatConvDialogScript ? BatConvDialogScript(Form) : Form.ShowModal();
    if (Result != mrOk) return;
    // Options change only after OK. The inverted mask is computed as an int, so it is cast back to
    // 16 bits, 0xDFFF, which clears this one flag and leaves the others.
    if (Form.SubFoldChkBx->isChecked()) Options.LoadSave.Flags |= BcSubfoldersFlag;
    else Options.LoadSave.Flags &= uint16_t(~BcSubfoldersFlag);
    Options.LoadSave.BatConv_DestFmt = BatchTargetNames[Form.Job.Target];
    TBatchHooks Hooks;
    Hooks.ShowStatus = BcShowStatus;
    RunBatch(Form.Job, Hooks);
    // Releases the file list, which would otherwise stay in memory with the form.
    Form.Job = TBatchJob{};
    RequestUIUpdate();
}

// Lets the file commands start the dialog through a function slot without knowing the form.
// Calling it again just sets the same function.
void InstallBatchConversion() { FileCommandServices().RunBatchConversion = [] { RunBatchConversion(); }; }

} // namespace qv
