/*
 * Shows the dialogs that edit the backup settings, choose what happens to existing backups when
 * their folder changes, and delete backups per document. The main dialog edits Record, a private
 * copy: user actions write into it and ShowRecord pushes it back into the controls, while FSetting
 * marks updates made by the code so that handlers ignore them. RunBackupFilesDialog hands the copy
 * back only when the dialog ends with mrOk. Deleting or trimming backups and changing the folder
 * take effect at once, outside that copy. Load must set the size range before it calls ShowRecord,
 * which caps the shown amount to that range.
 */
#include "shell/BackupFilesForm.h"

#include "commands/Command.h"
#include "document/Services.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/NumEditControlsW.h"
#include "foundation/Units.h"
#include "shell/MainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

int32_t Bf(int32_t V) { return ScaleToUIFont(V); }

// The trailing separator lets ChooseFolderClick compare this text directly with a chosen folder
// that went through the same call.
std::string BfFolder() { return AddTrailingBackslash(GetBackupFolder()); }

// A folder that does not exist counts as empty, so callers skip their questions and deletions in
// both cases.
bool BfFolderEmpty() {
    const std::string Folder = BfFolder();
    return !FolderExists(Folder) || IsFolderEmpty(Folder);
}

constexpr const char* BfToggleQuestion = "Toggling this option will remove all current backup files.\rWould you like to proceed?";

} // namespace

// Backup_MinDiff stores the position in this list, not minutes: 4 means "15 minutes". Reordering
// or inserting entries changes the meaning of stored settings, and the clamp to 0..16 in Load must
// follow the length.
const std::array<const char*, 17> BackupIntervalCaptions = {
    "1 minute", "2 minutes", "5 minutes", "10 minutes", "15 minutes", "20 minutes", "30 minutes", "45 minutes", "1 hour",
    "2 hours",  "3 hours",   "4 hours",   "5 hours",    "6 hours",    "9 hours",    "12 hours",   "24 hours"};
// Backup_MaxFiles is a position here too, not a number of files: 3 stands for "4", 5 for "10" and
// 9 for "Max". TrimBackups is given that same position.
const std::array<const char*, 10> BackupLimitCaptions = {"1", "2", "3", "4", "6", "10", "20", "30", "50", "Max"};

// Compares the path with the root of the volume that holds it, both without trailing slashes, so
// "/mnt/disk/" matches a volume mounted at "/mnt/disk".
bool IsFileSystemRoot(const std::string& Folder) {
    QString Path = QString::fromStdString(Folder);
    while (Path.size() > 1 && Path.endsWith(QLatin1Char('/'))) Path.chop(1);
    // The loop above stops at one character, so "/" is still there to be recognised. An empty path
    // counts as a root as well, which makes the folder chooser refuse it.
    if (Path.isEmpty() || Path == QStringLiteral("/")) return true;
    const QStorageInfo Info(Path);
    // A path that Qt cannot tie to a mounted volume is reported as not being a root.
    if (!Info.isValid()) return false;
    QString Root = Info.rootPath();
    while (Root.size() > 1 && Root.endsWith(QLatin1Char('/'))) Root.chop(1);
    return Root == Path;
}

// Builds the controls, wires them to Record and ends with Load, so the form has valid contents
// even if nobody calls Load again. The check boxes and combo boxes use clicked and activated,
// which Qt emits for user actions only; the slider's valueChanged also fires when code sets the
// value, so there the FSetting test is essential.
TBackupFilesForm::TBackupFilesForm(QWidget* Owner) : TStdDlgForm(Owner, 351, 309) {
    setWindowTitle(QStringLiteral("Backup Files"));
    SetHelpTopic(31000);
    DoBackupChkBx = new QCheckBox(QStringLiteral("&Back up every"), this);
    DoBackupChkBx->setGeometry(Bf(8), Bf(10), Bf(120), Bf(20));
    TimeDiffCmbBx = new QComboBox(this);
    for (const char* C : BackupIntervalCaptions) TimeDiffCmbBx->addItem(QString::fromUtf8(C));
    TimeDiffCmbBx->setGeometry(Bf(130), Bf(8), Bf(110), Bf(22));
    auto* FolderLbl = new QLabel(QStringLiteral("Backup &Folder:"), this);
    FolderLbl->setGeometry(Bf(8), Bf(38), Bf(200), Bf(16));
    LocatEdt = new QLineEdit(this);
    LocatEdt->setReadOnly(true);
    LocatEdt->setGeometry(Bf(8), Bf(56), Bf(250), Bf(21));
    FolderLbl->setBuddy(LocatEdt);
    ChooseFldrBtn = new QPushButton(QStringLiteral("Br&owse..."), this);
    ChooseFldrBtn->setGeometry(Bf(264), Bf(55), Bf(79), Bf(23));
    SepFldrChkBx = new QCheckBox(QStringLiteral("Each document has a &separate backup sub-folder"), this);
    SepFldrChkBx->setGeometry(Bf(8), Bf(84), Bf(335), Bf(20));
    auto* LimitLbl = new QLabel(QStringLiteral("Maximum &number of backup files for a document:"), this);
    LimitLbl->setWordWrap(true);
    LimitLbl->setGeometry(Bf(8), Bf(108), Bf(250), Bf(32));
    BackupFileNumLimitCmbBx = new QComboBox(this);
    for (const char* C : BackupLimitCaptions) BackupFileNumLimitCmbBx->addItem(QString::fromUtf8(C));
    BackupFileNumLimitCmbBx->setGeometry(Bf(272), Bf(112), Bf(71), Bf(22));
    LimitLbl->setBuddy(BackupFileNumLimitCmbBx);
    auto* SpaceLbl = new QLabel(QStringLiteral("Maximum amount of disk space to use for backup files:"), this);
    SpaceLbl->setGeometry(Bf(8), Bf(148), Bf(335), Bf(18));
    TrackBar = new QSlider(Qt::Horizontal, this);
    TrackBar->setTickPosition(QSlider::TicksBelow);
    TrackBar->setGeometry(Bf(8), Bf(168), Bf(230), Bf(26));
    MaxAmountUpDnEdt = new TUpDownEdit(this);
    MaxAmountUpDnEdt->SetSepDigits(0);
    MaxAmountUpDnEdt->SetTailString(" MB");
    MaxAmountUpDnEdt->Increment = 1;
    MaxAmountUpDnEdt->setGeometry(Bf(244), Bf(170), Bf(80), Bf(21));
    SizeLbl = new QLabel(this);
    SizeLbl->setGeometry(Bf(8), Bf(204), Bf(335), Bf(18));
    ViewBtn = new QPushButton(QStringLiteral("&View Backups..."), this);
    ViewBtn->setGeometry(Bf(8), Bf(232), Bf(130), Bf(23));
    DelBtn = new QPushButton(QStringLiteral("&Delete Backup Files..."), this);
    DelBtn->setGeometry(Bf(144), Bf(232), Bf(150), Bf(23));
    BrowseFolder = [](const std::string& Title, std::string& Folder) { return BrowseForFolder(Title, Folder); };

    connect(DoBackupChkBx, &QCheckBox::clicked, this, [this](bool On) {
        if (FSetting) return;
        // Bit 0x10 switches backups on. ShowRecord then enables or disables the interval list to
        // match.
        Record.Flags = On ? (Record.Flags | 0x10) : (Record.Flags & ~0x10);
        ShowRecord();
    });
    connect(TimeDiffCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this](int I) {
        if (!FSetting) Record.Backup_MinDiff = I;
    });
    connect(BackupFileNumLimitCmbBx, QOverload<int>::of(&QComboBox::activated), this, [this](int I) { LimitChanged(I); });
    connect(SepFldrChkBx, &QCheckBox::clicked, this, [this](bool On) { SepFolderClicked(On); });
    // The slider and the edit box show the same amount and update each other. FSetting is raised
    // around the update so that the partner's change handler does not answer back.
    connect(TrackBar, &QSlider::valueChanged, this, [this](int V) {
        if (FSetting) return;
        Record.Backup_MaxAmount = V;
        FSetting = true;
        MaxAmountUpDnEdt->SetValue(V);
        FSetting = false;
    });
    MaxAmountUpDnEdt->OnValChange = [this](TValEdit*) {
        // While the typed text is not a valid number, Record keeps the last valid amount;
        // ButtonClick checks the text again on OK.
        if (FSetting || !MaxAmountUpDnEdt->IsValid()) return;
        Record.Backup_MaxAmount = MaxAmountUpDnEdt->Value;
        FSetting = true;
        TrackBar->setValue(Record.Backup_MaxAmount);
        FSetting = false;
    };
    connect(ChooseFldrBtn, &QPushButton::clicked, this, [this] { ChooseFolderClick(); });
    connect(ViewBtn, &QPushButton::clicked, this, [] { CommandManager().ExecuteCommand(122); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    Load(Options.LoadSave);
}

// Replaces the working copy and refreshes all that depends on it. The two list positions are
// clamped because they index the caption arrays, so a stored 40 for the interval becomes 16, "24
// hours".
void TBackupFilesForm::Load(const TLoadSaveOptions& R) {
    Record = R;
    Record.Backup_MinDiff = std::clamp(Record.Backup_MinDiff, 0, 16);
    Record.Backup_MaxFiles = std::clamp(Record.Backup_MaxFiles, 0, 9);
    // Only the lower bound is forced here. ShowRecord caps the displayed amount to the volume's
    // range without changing Record, so a larger stored amount survives until the user moves the
    // slider or edits the number.
    Record.Backup_MaxAmount = std::max(1, Record.Backup_MaxAmount);
    const QString Folder = QString::fromStdString(GetBackupFolder());
    LocatEdt->setText(Folder);
    LocatEdt->setCursorPosition(0);
    LocatEdt->setToolTip(Folder);
    SetUpSizeLimit();
    UpdateSize();
    ShowRecord();
}

// Allows up to a fifth of the volume's total size, in units of 1048576 bytes. A volume of 512000
// MB gives a maximum of 102400, ticks every 10240, single steps of 5120 and page steps of 34133.
void TBackupFilesForm::SetUpSizeLimit() {
    std::string Folder = GetBackupFolder();
    // Without a backup folder there is no volume to ask about, so the program folder's volume is
    // measured instead.
    if (!FolderExists(Folder)) Folder = ProgramFolder;
    const QStorageInfo Drive(QString::fromStdString(Folder));
    const double TotalMb = Drive.isValid() ? double(Drive.bytesTotal()) / 1048576.0 : 0.0;
    // An unreadable volume counts as 0 MB; the lower bound of 1 keeps the range from 1 to Max
    // valid.
    const int Max = std::max(1, int(std::lround(TotalMb * 0.2)));
    // Narrowing the range can move the slider and emit valueChanged. Without the flag that would
    // overwrite the amount in Record.
    FSetting = true;
    TrackBar->setRange(1, Max);
    TrackBar->setTickInterval(std::max(1, Max / 10));
    TrackBar->setSingleStep(std::max(1, Max / 20));
    TrackBar->setPageStep(std::max(1, Max / 3));
    MaxAmountUpDnEdt->Min = 1;
    MaxAmountUpDnEdt->Max = Max;
    FSetting = false;
}

void TBackupFilesForm::UpdateSize() {
    const std::string Folder = BfFolder();
    const std::string Size = FolderExists(Folder) ? FormatFolderSize(Folder) : FormatFileSize(0);
    SizeLbl->setText(QString::fromStdString(FormatMessage("Disk space currently used by the backups: %s", Size)));
    DelBtn->setEnabled(!BfFolderEmpty());
}

// Copies Record into the controls. Handlers also call it after a refused question, which is how a
// control the user has already changed returns to its old state.
void TBackupFilesForm::ShowRecord() {
    FSetting = true;
    const bool On = (Record.Flags & 0x10) != 0;
    DoBackupChkBx->setChecked(On);
    TimeDiffCmbBx->setEnabled(On);
    TimeDiffCmbBx->setCurrentIndex(Record.Backup_MinDiff);
    BackupFileNumLimitCmbBx->setCurrentIndex(Record.Backup_MaxFiles);
    // Position 0 means one backup per document, where sub-folders are shown as off and disabled.
    // Bit 0x20 stays in Record, so raising the limit brings the tick back.
    const bool Several = Record.Backup_MaxFiles > 0;
    SepFldrChkBx->setChecked(Several && (Record.Flags & 0x20));
    SepFldrChkBx->setEnabled(Several);
    TrackBar->setValue(std::min(Record.Backup_MaxAmount, TrackBar->maximum()));
    MaxAmountUpDnEdt->SetValue(std::min(Record.Backup_MaxAmount, MaxAmountUpDnEdt->Max));
    FSetting = false;
}

// A higher limit, or an empty folder, is accepted at once because nothing has to go. A lower one
// removes files and asks first: moving from position 5 ("10") to 2 ("3") trims the folder after a
// Yes. Choosing the current entry changes nothing.
void TBackupFilesForm::LimitChanged(int Index) {
    if (FSetting || Index < 0) return;
    const int32_t Old = Record.Backup_MaxFiles;
    if (Index > Old || BfFolderEmpty()) {
        Record.Backup_MaxFiles = Index;
    } else if (Index < Old) {
        // Dropping to a single backup also ends the use of sub-folders. If they were on, the
        // question announces the removal of all backups, and a Yes deletes them instead of
        // trimming.
        const bool Toggles = Index == 0 && (Record.Flags & 0x20);
        const char* Question = Toggles ? BfToggleQuestion
                                       : "Quenvale is about to remove excess backup files.\rWould you like to proceed?";
        if (ShowMessageBox(Question, mkConfirmation, ButtonBit(mbYes) | ButtonBit(mbCancel)) == mrYes) {
            Record.Backup_MaxFiles = Index;
            // Only files named like backups go: the folder may hold the user's other files.
            if (Toggles) DeleteAllBackups(BfFolder());
            else TrimBackups(BfFolder(), Index);
            UpdateSize();
        }
    }
    ShowRecord();
}

// The box has already flipped when this runs. Bit 0x20 follows it only if there are no backups or
// the user agrees to lose them; otherwise ShowRecord flips the box back.
void TBackupFilesForm::SepFolderClicked(bool Checked) {
    if (FSetting) return;
    if (BfFolderEmpty() ||
        ShowMessageBox(BfToggleQuestion, mkConfirmation, ButtonBit(mbYes) | ButtonBit(mbCancel)) == mrYes) {
        if (!BfFolderEmpty()) DeleteAllBackups(BfFolder());
        Record.Flags = Checked ? (Record.Flags | 0x20) : (Record.Flags & ~0x20);
        UpdateSize();
    }
    ShowRecord();
}

// Asks for a folder until it gets a usable one, settles what happens to existing backups, then
// stores the new location. Cancelling either dialog returns before any file or option is touched.
// Copy errors are reported, but the new folder is still adopted.
void TBackupFilesForm::ChooseFolderClick() {
    const std::string Current = BfFolder();
    std::string Chosen = Current;
    for (;;) {
        if (!BrowseFolder("Choose a folder for your backups:", Chosen)) return;
        if (AddTrailingBackslash(Chosen) == Current) return;
        if (!IsFileSystemRoot(Chosen)) break;
        ShowWarningBox("Backups cannot be saved to a drive root. Please select another folder.");
        // Drops the refused root, so the next round starts again from the current folder.
        Chosen = Current;
    }
    const std::string Target = AddTrailingBackslash(Chosen);
    if (!BfFolderEmpty()) {
        int Action = 0;
        bool Overwrite = false;
        if (!AskSystemFolderAction(Action, Overwrite)) return;
        CreateFolderTree(Target);
        // A move deletes each old file only once its copy is in place; a failed
        // copy leaves the file where it was.
        if (Action != 0 && !CopyOrMoveTree(Current, Target, Overwrite, Action == 2))
            ShowErrorBox(FormatMessage("Some backup files could not be copied to \"%s\".", Target));
    }
    // The option is stored without trailing slashes; the size test keeps a lone "/" from becoming
    // empty.
    std::string Stored = Target;
    while (Stored.size() > 1 && Stored.back() == '/') Stored.pop_back();
    // This goes straight into the options, not into Record, so the dialog's Cancel cannot undo it.
    // The button is renamed below for that reason.
    OptionsHolder().BackupFolder = Stored;
    LocatEdt->setText(QString::fromStdString(Stored));
    LocatEdt->setToolTip(QString::fromStdString(Stored));
    if (TDlgButton* Cancel = Buttons->Buttons[1]) Cancel->setText(QStringLiteral("Close"));
    // The new folder may lie on a volume of another size, so the range is recalculated before
    // ShowRecord caps the amount to it.
    SetUpSizeLimit();
    UpdateSize();
    ShowRecord();
    FFolderChanged = true;
}

void TBackupFilesForm::DeleteClick() {
    if (BfFolderEmpty()) return;
    TDelBackupFilesForm Form(this);
    if (Form.ShowModal() == mrOk) UpdateSize();
}

// OK with an invalid amount reports the error, clears the result and returns before the base class
// handles the click. "Close" after a folder change skips that test and uses the last valid amount
// in Record.
void TBackupFilesForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0) && !MaxAmountUpDnEdt->IsValid()) {
        MaxAmountUpDnEdt->ReportInvalid();
        SetModalResult(mrNone);
        return;
    }
    // After a change of folder, which cannot be taken back, "Close" keeps the rest too.
    if (IsDlgButton(Sender, 1) && FFolderChanged) SetModalResult(mrOk);
    TStdDlgForm::ButtonClick(Sender);
}

bool TBackupFilesForm::event(QEvent* Event) {
    // The window is activated again when the user returns from another one, where backups may have
    // been added or deleted, so the size and the Delete button are refreshed then.
    if (Event->type() == QEvent::WindowActivate) UpdateSize();
    return TStdDlgForm::event(Event);
}

bool RunBackupFilesDialog(TLoadSaveOptions& Record) {
    TBackupFilesForm Form;
    // Replaces the settings that the constructor loaded from the global options with the caller's.
    Form.Load(Record);
    if (Form.ShowModal() != mrOk) return false;
    Record = Form.Record;
    return true;
}

// ---------------------------------------------------------------------------

TChangeSysFolderFrm::TChangeSysFolderFrm(QWidget* Owner) : TStdDlgForm(Owner, 380, 220) {
    setWindowTitle(QStringLiteral("Quenvale System Folders"));
    auto* Text = new QLabel(QStringLiteral("You are changing the location of one of the system folders of Quenvale.\n\n"
                                           "Files present in the current Quenvale system folder can be either ignored, "
                                           "copied, or moved to the new folder. Please specify which action should be taken:"),
                            this);
    Text->setWordWrap(true);
    Text->setGeometry(Bf(8), Bf(8), Bf(364), Bf(80));
    RadBtn1 = new QRadioButton(QStringLiteral("&Ignore files from the current folder"), this);
    RadBtn2 = new QRadioButton(QStringLiteral("&Copy files to the new folder"), this);
    RadBtn3 = new QRadioButton(QStringLiteral("&Move files to the new folder"), this);
    int Y = 92;
    for (QRadioButton* B : {RadBtn1, RadBtn2, RadBtn3}) {
        QFont Bold = B->font();
        Bold.setBold(true);
        B->setFont(Bold);
        B->setGeometry(Bf(16), Bf(Y), Bf(350), Bf(20));
        Y += 22;
        connect(B, &QRadioButton::toggled, this, [this] { OverwriteChkBx->setEnabled(!RadBtn1->isChecked()); });
    }
    OverwriteChkBx = new QCheckBox(QStringLiteral("Over&write files in the new folder (if any)"), this);
    OverwriteChkBx->setGeometry(Bf(16), Bf(Y + 4), Bf(350), Bf(20));
    // This fires toggled, whose handler uses OverwriteChkBx, so it must come after that box is
    // created.
    RadBtn1->setChecked(true);
    OverwriteChkBx->setEnabled(false);
}

// The radio buttons share a parent, so Qt keeps at most one checked. ChooseFolderClick skips
// copying on 0 and asks for a move on 2.
int TChangeSysFolderFrm::Action() const { return RadBtn2->isChecked() ? 1 : RadBtn3->isChecked() ? 2 : 0; }

// Both outputs are written only on OK. Overwrite can be true together with action 0 if the box was
// ticked before "Ignore" was chosen; ChooseFolderClick does not use it then.
bool AskSystemFolderAction(int& Action, bool& Overwrite) {
    TChangeSysFolderFrm Form;
    if (Form.ShowModal() != mrOk) return false;
    Action = Form.Action();
    Overwrite = Form.OverwriteChkBx->isChecked();
    return true;
}

// ---------------------------------------------------------------------------

TDelBackupFilesForm::TDelBackupFilesForm(QWidget* Owner) : TStdDlgForm(Owner, 340, 300) {
    setWindowTitle(QStringLiteral("Delete Backup Files"));
    auto* Label = new QLabel(QStringLiteral("&Choose documents whose Backup Files you want to delete:"), this);
    Label->setGeometry(Bf(8), Bf(6), Bf(324), Bf(18));
    ChkLstBx = new QListWidget(this);
    ChkLstBx->setGeometry(Bf(8), Bf(26), Bf(324), Bf(200));
    Label->setBuddy(ChkLstBx);
    SelectAllBtn = new QPushButton(QStringLiteral("Select &All"), this);
    SelectAllBtn->setGeometry(Bf(8), Bf(232), Bf(90), Bf(23));
    connect(SelectAllBtn, &QPushButton::clicked, this, [this] { SelectAll(); });
    if (TDlgButton* Ok = Buttons->Buttons[0]) Ok->setText(QStringLiteral("Delete"));
    // One line per document. Two documents of one name from different folders are
    // two lines, told apart by the folder each backup records.
    Groups = ListBackupGroups(GetBackupFolder());
    std::stable_sort(Groups.begin(), Groups.end(), [](const TBackupGroup& A, const TBackupGroup& B) {
        return QString::fromStdString(A.Base).compare(QString::fromStdString(B.Base), Qt::CaseInsensitive) < 0;
    });
    for (size_t I = 0; I < Groups.size(); ++I) {
        const TBackupGroup& G = Groups[I];
        bool Shared = false;
        for (const TBackupGroup& O : Groups)
            if (&O != &G && QString::fromStdString(O.Base).compare(QString::fromStdString(G.Base), Qt::CaseInsensitive) == 0)
                Shared = true;
        std::string Text = G.Base;
        // Only names that occur more than once get their folder in brackets; a group without a
        // recorded origin shows its bare name.
        if (Shared && !G.Origin.empty()) Text += " (" + ExtractFilePath(G.Origin) + ")";
        auto* Item = new QListWidgetItem(QString::fromStdString(Text), ChkLstBx);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws the check box only once an item has a check state, so the state is set
        // explicitly even though it is unchecked.
        Item->setCheckState(Qt::Unchecked);
    }
}

void TDelBackupFilesForm::SelectAll() {
    for (int I = 0; I < ChkLstBx->count(); ++I) ChkLstBx->item(I)->setCheckState(Qt::Checked);
}

// Deletes the ticked groups before the base class handles the click. With nothing ticked it warns
// and returns, leaving the list as it was.
void TDelBackupFilesForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) {
        std::vector<std::string> Keys;
        for (int I = 0; I < ChkLstBx->count(); ++I)
            if (ChkLstBx->item(I)->checkState() == Qt::Checked) Keys.push_back(Groups[size_t(I)].Key);
        if (Keys.empty()) {
            ShowWarningBox("Please specify documents whose backup files you want to delete.");
            SetModalResult(mrNone);
            return;
        }
        const std::string Folder = AddTrailingBackslash(GetBackupFolder());
        // With every line ticked the folder is handled in one call, without progress steps. Keys
        // is not empty here, so an empty list cannot pass as "all ticked".
        if (Keys.size() == size_t(ChkLstBx->count())) {
            DeleteAllBackups(Folder);
        } else {
            // One step of the status bar's progress per ticked line.
            BeginProgress(int32_t(Keys.size()), "Deleting Backup Files...");
            DeleteBackupGroups(Folder, Keys, [](int32_t Done) { SetProgressPosition(Done); });
            EndProgress(false);
        }
    }
    TStdDlgForm::ButtonClick(Sender);
}

} // namespace qv
