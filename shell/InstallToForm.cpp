/*
 * Runs the Install To window through three stages in one form: an introduction, the choice of a
 * destination, and the progress of the copy. Next fills the volume list and picks a volume, which
 * fills the folder list and in turn the destination text; Install makes the folder, builds the
 * install list and starts the worker. From then on Timer1 polls the shared status record, showing
 * progress, putting the worker's questions to the user and finishing or cancelling the form.
 * Timer2 watches for removable volumes being connected while a destination is chosen. The form and
 * the worker agree through the status numbers, so each change of state has to keep to their order.
 */
#include "shell/InstallToForm.h"

#include "commands/Command.h"
#include "foundation/CommonDlg.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Pictures.h"
#include "foundation/Units.h"
#include "platform/Folders.h"
#include "platform/OsServices.h"
#include "shell/Associate.h"
#include "shell/InstallLog.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace qv {

namespace {

namespace fs = std::filesystem;

// Bit 11 of the command manager's state: settings are written out for a new copy.
constexpr uint32_t ItExportingSettings = 1u << 11;

// Scales each number on its own, so layouts can be written in unscaled units and follow the font
// of the interface.
QRect ItRect(int X, int Y, int W, int H) {
    return QRect(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(H));
}

// The texts of this window use "\r" as their line break, which a label would not show as one;
// "\r\r" becomes an empty line between paragraphs.
QString ItText(const std::string& Text) {
    return QString::fromStdString(Text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Fills the first two "%s" from left to right in a single pass. Text put in is not searched again,
// so a folder name that itself contains "%s" comes out unchanged; a third "%s" in the pattern is
// copied as it stands.
std::string ItFormat2(const std::string& Pattern, const std::string& First, const std::string& Second) {
    std::string Out;
    int Filled = 0;
    for (size_t I = 0; I < Pattern.size(); ++I) {
        if (Pattern[I] == '%' && I + 1 < Pattern.size() && Pattern[I + 1] == 's' && Filled < 2) {
            Out += Filled++ == 0 ? First : Second;
            ++I;
        } else {
            Out += Pattern[I];
        }
    }
    return Out;
}

// Gives a null image when the resource cannot be loaded or decoded; BuildPicture tests for that
// and leaves the place blank.
QImage ItPng(const char* Name) {
    QImage Image;
    try {
        const TResourceData Data = GetResourceData(Name, "PNG");
        Image.loadFromData(Data.Data, int(Data.Size), "PNG");
    } catch (const std::exception&) {
        // Without a picture the page still says what it must.
    }
    return Image;
}

// Drops the trailing "/" of the root except when the root is "/" itself: "/media/a/" with the
// label "STICK" reads "/media/a  [STICK]".
std::string ItVolumeCaption(const TInstallVolume& V) {
    std::string Root = V.Root.size() > 1 ? V.Root.substr(0, V.Root.size() - 1) : V.Root;
    return V.Label.empty() ? Root : Root + "  [" + V.Label + "]";
}

bool ItFolderExists(const std::string& Folder) { return !Folder.empty() && FolderExists(Folder); }

// The pairs of texts are indexed by direction: 0 for installing to the PC, 1 for making a portable
// copy.
const char* const ItIntro[2] = {
    "This will install a non-portable copy of Quenvale Word Processor on the current host computer.\r\rClick "
    "\"Next\" to proceed.",
    "Installed on a removable drive (memory flash drive, external hard disk, etc), Quenvale Word Processor becomes "
    "portable and will travel with you.\r\r\rOnce created, such a portable copy of Quenvale can be run on any computer "
    "directly from the removable drive. No further install is required. Simply plug the removable drive into the host "
    "PC, then launch Quenvale from the removable drive itself: Quenvale will automatically use the settings stored on "
    "the removable drive. Any change to these settings will automatically be saved back to the removable drive. No "
    "traces will be left on the host PC.\r\r\rClick \"Next\" to proceed."};
const char* const ItDest[2] = {
    "Please choose the fixed drive and the folder where you want to install Quenvale:",
    "Please choose the removable drive and the folder where you want to install Quenvale:"};
const char* const ItPs[2] = {
    "All the settings and files of your portable copy of Quenvale will automatically be transferred to your PC. In "
    "effect, a non-portable clone of your portable Quenvale copy will be created on your PC.\r\rNote that Quenvale "
    "files already present on your PC (if any) will be overwritten with the corresponding Quenvale files from the "
    "removable drive.",
    "All the settings and files of your standard copy of Quenvale will automatically be transferred to that removable "
    "drive.\rIn effect, a portable clone of your current Quenvale copy will be created on the removable drive.\r\rNote "
    "that Quenvale files already present on the removable drive (if any) will be overwritten with the corresponding "
    "Quenvale files from your PC."};
const char* const ItConnect = "\r\rPlease connect a removable drive to your computer.";

} // namespace

// The direction is the opposite of what the running copy is, and is fixed for the life of the
// form. The widgets of all stages are made here, and those of the later ones stay hidden until
// NextBtnClick or Install shows them.
TInstallToForm::TInstallToForm(QWidget* Owner) : TStdDlgForm(Owner, 505, 341, "01"), MakingPortable(!PortableMode) {
    const int D = MakingPortable ? 1 : 0;
    setWindowTitle(MakingPortable ? QStringLiteral("Install to Removable Drive") : QStringLiteral("Install to PC"));
    SetHelpTopic(232000);
    ImgPanel = new QFrame(this);
    ImgPanel->setFrameShape(QFrame::Panel);
    ImgPanel->setFrameShadow(QFrame::Raised);
    ImgPanel->setGeometry(ItRect(0, 0, 120, 341 - 38));
    Img = new QLabel(ImgPanel);
    Img->setGeometry(ItRect(2, 2, 116, 341 - 42));
    BuildPicture();
    IntroLbl = new QLabel(ItText(ItIntro[D]), this);
    IntroLbl->setWordWrap(true);
    IntroLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    IntroLbl->setGeometry(ItRect(132, 12, 361, 280));
    DestLbl = new QLabel(ItText(ItDest[D]), this);
    DestLbl->setWordWrap(true);
    DestLbl->setGeometry(ItRect(132, 10, 361, 40));
    DestDirCmbBx = new QComboBox(this);
    DestDirCmbBx->setGeometry(ItRect(132, 52, 361, 22));
    DestDirEdt = new QLineEdit(this);
    DestDirEdt->setGeometry(ItRect(132, 78, 361, 22));
    DestDirLstBx = new QListWidget(this);
    DestDirLstBx->setGeometry(ItRect(132, 104, 361, 72));
    PSLbl = new QLabel(ItText(ItPs[D]), this);
    PSLbl->setWordWrap(true);
    PSLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PSLbl->setGeometry(ItRect(132, 182, 361, 120));
    ProgressLbl = new QLabel(QStringLiteral("Installing. Please wait..."), this);
    ProgressLbl->setGeometry(ItRect(132, 120, 361, 20));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(ItRect(132, 146, 361, 20));
    ProgressBar->setTextVisible(false);
    for (QWidget* W : std::initializer_list<QWidget*>{DestLbl, DestDirCmbBx, DestDirEdt, DestDirLstBx, PSLbl, ProgressLbl,
                                                      ProgressBar})
        W->hide();

    TDlgButton* Ok = Buttons->Buttons[0];
    NextBtn = new QPushButton(QStringLiteral("Next >"), this);
    if (Ok) {
        // Next takes the exact place of the Install button, which stays hidden until the
        // destination page, so just one of them is visible and the default at a time.
        Ok->setText(QStringLiteral("Install"));
        NextBtn->setGeometry(Ok->geometry());
        Ok->hide();
        Ok->setDefault(false);
    }
    NextBtn->setDefault(true);
    QObject::connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
    // The activated signal comes from the user's choice alone, so the setCurrentIndex calls in
    // SetDrive and FillDriveBox do not come back through here.
    QObject::connect(DestDirCmbBx, &QComboBox::activated, this, [this](int Index) { SetDrive(Index); });
    QObject::connect(DestDirLstBx, &QListWidget::currentRowChanged, this, [this](int Row) {
        // Clearing and refilling the list changes the current row as well; without this test the
        // destination would be rewritten halfway through ReadFolderList. A row of -1 means that
        // there is no item to read.
        if (FFilling || Row < 0) return;
        const std::string Folder = DestDirLstBx->item(Row)->data(Qt::UserRole).toString().toStdString();
        DestDirLstBxChange(Folder);
    });
    QObject::connect(DestDirLstBx, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        // ReadFolderList clears the list and deletes this item with it, so the path is copied out
        // before the call.
        ListFolder = Item->data(Qt::UserRole).toString().toStdString();
        ReadFolderList();
    });
    Timer1 = new QTimer(this);
    Timer1->setInterval(50);
    QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Tick(); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
    QObject::connect(Timer2, &QTimer::timeout, this, [this] { Timer2Tick(); });
    // The status record and the counter live outside the form, so what an earlier installation
    // left in them has to go before this one uses them.
    InstallThreadStatus().Reset();
    InstallCopiedCount() = 0;
    CenterWindowOnWorkArea(this);
}

TInstallToForm::~TInstallToForm() {
    Timer1->stop();
    Timer2->stop();
    FThread.reset();   // a worker still copying is told to stop, then waited for
}

void TInstallToForm::BuildPicture() {
    const QSize Size = Img->size();
    QImage Picture(Size, QImage::Format_RGB32);
    Picture.fill(Qt::white);
    QPainter P(&Picture);
    P.setRenderHint(QPainter::SmoothPixmapTransform);
    // The order from top to bottom is source, arrow, target, which is why the direction swaps the
    // first and last names.
    const char* Names[3] = {MakingPortable ? "PC" : "FLASHDRIVE", "DOWNARROW", MakingPortable ? "FLASHDRIVE" : "PC"};
    const int Third = Size.height() / 3;
    for (int I = 0; I < 3; ++I) {
        const QImage Part = ItPng(Names[I]);
        if (Part.isNull()) continue;
        const int Side = std::min(Size.width() - 8, ScaleToUIFont(I == 1 ? 32 : 64));
        const QImage Scaled = Part.scaled(Side, Side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Each picture is centred in its own third of the height, so a missing one does not shift
        // the others.
        P.drawImage((Size.width() - Scaled.width()) / 2, I * Third + (Third - Scaled.height()) / 2, Scaled);
    }
    P.end();
    Img->setPixmap(QPixmap::fromImage(Picture));
}

// Keeps removable volumes for a portable copy and fixed ones for an installed copy.
std::vector<TInstallVolume> TInstallToForm::OfferedVolumes() const {
    std::vector<TInstallVolume> Out;
    for (const TInstallVolume& V : ListInstallVolumes())
        if (V.Removable == MakingPortable) Out.push_back(V);
    return Out;
}

void TInstallToForm::FillDriveBox() {
    DestDirCmbBx->clear();
    for (const TInstallVolume& V : Volumes) DestDirCmbBx->addItem(QString::fromStdString(ItVolumeCaption(V)));
    if (SelectedVolume >= 0) DestDirCmbBx->setCurrentIndex(SelectedVolume);
}

void TInstallToForm::NextBtnClick() {
    IntroLbl->hide();
    Volumes = OfferedVolumes();
    // No volume counts as selected yet; RefreshDestination takes that as its cue to choose the
    // first one through SetDrive.
    SelectedVolume = -1;
    FillDriveBox();
    PSLbl->setText(ItText(ItPs[MakingPortable ? 1 : 0]));
    RefreshDestination();
    DestLbl->show();
    NextBtn->hide();
    NextBtn->setDefault(false);
    if (TDlgButton* Ok = Buttons->Buttons[0]) {
        Ok->show();
        Ok->setDefault(true);
    }
    Timer2->start();
}

// Brings the destination page in line with Volumes. For a portable copy without a removable volume
// it shows just the request to connect one and disables Install; Timer2Tick calls it again when
// the list changes, which brings the controls back.
void TInstallToForm::RefreshDestination() {
    TDlgButton* Ok = Buttons->Buttons[0];
    QFont Font = DestLbl->font();
    if (MakingPortable && Volumes.empty()) {
        DestLbl->setText(ItText(ItConnect));
        Font.setBold(true);
        DestLbl->setFont(Font);
        for (QWidget* W : std::initializer_list<QWidget*>{DestDirCmbBx, DestDirEdt, DestDirLstBx, PSLbl}) W->hide();
        if (Ok) Ok->setEnabled(false);
        return;
    }
    if (SelectedVolume < 0 && !Volumes.empty()) {
        int Index = 0;
        // VolumeOfPath returns a pointer into Volumes, so subtracting the start of the vector
        // gives the index. When no listed volume holds the programs folder, the first is taken.
        if (!MakingPortable)
            if (const TInstallVolume* V = VolumeOfPath(Volumes, ProgramFilesFolder())) Index = int(V - Volumes.data());
        SelectedVolume = -1;
        SetDrive(Index);
    }
    DestLbl->setText(ItText(ItDest[MakingPortable ? 1 : 0]));
    Font.setBold(false);
    DestLbl->setFont(Font);
    for (QWidget* W : std::initializer_list<QWidget*>{DestDirCmbBx, DestDirEdt, DestDirLstBx, PSLbl}) W->show();
    if (Ok) Ok->setEnabled(true);
}

// Selects a volume and works out which folder to list on it. Choosing the volume already selected
// does nothing, so callers that have replaced Volumes set SelectedVolume to -1 first; otherwise an
// equal index would leave the old folder standing.
void TInstallToForm::SetDrive(int Index) {
    if (Index < 0 || Index >= int(Volumes.size()) || Index == SelectedVolume) return;
    const std::string OldRoot = SelectedVolume >= 0 ? Volumes[size_t(SelectedVolume)].Root : std::string();
    SelectedVolume = Index;
    DestDirCmbBx->setCurrentIndex(Index);
    const TInstallVolume& V = Volumes[size_t(Index)];
    const std::string ProgramFiles = ProgramFilesFolder();
    if (VolumeOfPath(Volumes, ProgramFiles) == &V) {
        // The programs folder is offered even before anything was installed there.
        ListFolder = ItFolderExists(ProgramFiles + "Quenvale/") ? ProgramFiles + "Quenvale/" : ProgramFiles;
    } else {
        std::string Kept;
        // The same folder is tried on the new volume: going from "/media/a/" to "/media/b/" turns
        // "/media/a/Docs/" into "/media/b/Docs/". If that does not exist, or no volume was
        // selected before, the new root is listed.
        if (!OldRoot.empty() && ListFolder.rfind(OldRoot, 0) == 0) Kept = V.Root + ListFolder.substr(OldRoot.size());
        ListFolder = ItFolderExists(Kept) ? Kept : V.Root;
    }
    ReadFolderList();
}

// Rebuilds the list for ListFolder: the folder itself, ".." unless it is the volume's root, then
// its subfolders in sorted order. Each item carries its full path as user data, because the
// caption is for display and may be indented or just "..".
void TInstallToForm::ReadFolderList() {
    FFilling = true;
    DestDirLstBx->clear();
    const std::string Folder = AddTrailingBackslash(ListFolder);
    auto Add = [this](const QString& Caption, const std::string& Path) {
        auto* Item = new QListWidgetItem(Caption, DestDirLstBx);
        Item->setData(Qt::UserRole, QString::fromStdString(Path));
    };
    Add(QString::fromStdString(Folder), Folder);
    const TInstallVolume* V = SelectedVolume >= 0 ? &Volumes[size_t(SelectedVolume)] : nullptr;
    if (V && Folder != V->Root) Add(QStringLiteral(".."), ExtractFilePath(Folder.substr(0, Folder.size() - 1)));
    std::vector<std::string> Names;
    std::error_code Error;
    // With the error argument, a folder that cannot be opened gives an empty range, so the list
    // then holds just the rows added above.
    for (const fs::directory_entry& E : fs::directory_iterator(Folder, Error)) {
        std::error_code Ignored;
        const std::string Name = E.path().filename().string();
        // Hidden folders are left out. The separate error code makes an entry whose type cannot be
        // determined count as no folder instead of throwing.
        if (!Name.empty() && Name[0] != '.' && E.is_directory(Ignored)) Names.push_back(Name);
        // The limit applies before sorting, so in a very large folder the names shown are the
        // first 1000 the system returned.
        if (Names.size() >= 1000) break;
    }
    std::sort(Names.begin(), Names.end());
    for (const std::string& Name : Names) Add(QStringLiteral("    ") + QString::fromStdString(Name), Folder + Name + "/");
    DestDirLstBx->setCurrentRow(0);
    FFilling = false;
    // The row signal was held back during the filling, so the destination is updated here by hand,
    // once.
    DestDirLstBxChange(Folder);
}

std::string TInstallToForm::NormalizedDestination() const {
    const TInstallVolume* V = SelectedVolume >= 0 ? &Volumes[size_t(SelectedVolume)] : nullptr;
    return NormalizeInstallDestination(DestDirEdt->text().toStdString(), V, Volumes, MakingPortable);
}

// The text is set twice because NormalizedDestination reads it back from the edit field: first the
// raw folder, then its normalized form. Picking a volume's root thus shows that root with
// "Quenvale" added.
void TInstallToForm::DestDirLstBxChange(const std::string& Folder) {
    DestDirEdt->setText(QString::fromStdString(Folder));
    DestDirEdt->setText(QString::fromStdString(NormalizedDestination()));
}

// Follows removable volumes as they come and go. A volume new to the list is preferred, then the
// one selected before, then the first. Volumes are compared whole, so one whose label has changed
// counts as new.
void TInstallToForm::Timer2Tick() {
    if (!MakingPortable) return;
    std::vector<TInstallVolume> Now = OfferedVolumes();
    if (Now == Volumes) return;
    // The root is remembered by value, since the old list is replaced below and the same volume
    // may have another index in the new one.
    const std::string Previous = SelectedVolume >= 0 ? Volumes[size_t(SelectedVolume)].Root : std::string();
    int Select = -1;
    // A volume that came: it is the one the user just connected.
    for (size_t I = 0; I < Now.size() && Select < 0; ++I)
        if (std::find(Volumes.begin(), Volumes.end(), Now[I]) == Volumes.end()) Select = int(I);
    if (Select < 0)
        for (size_t I = 0; I < Now.size(); ++I)
            if (Now[I].Root == Previous) Select = int(I);
    if (Select < 0 && !Now.empty()) Select = 0;
    Volumes = std::move(Now);
    // The old index means nothing in the new list, and SetDrive would return early if the new one
    // happened to equal it.
    SelectedVolume = -1;
    FillDriveBox();
    if (Select >= 0) SetDrive(Select);
    RefreshDestination();
}

void TInstallToForm::ButtonClick(QObject* Sender) {
    if (IsDlgButton(Sender, 0)) Install();
}

// Prepares the copy and hands it to the worker, then returns at once; Timer1Tick takes over from
// there. If the folder cannot be made, the destination page stays up so that the user can try
// another.
void TInstallToForm::Install() {
    SetModalResult(mrNone);   // the window stays while the worker copies
    Timer2->stop();
    const std::string Folder = NormalizedDestination();
    DestDirEdt->setText(QString::fromStdString(Folder));
    // The folders made here belong to the installation as much as the worker's.
    FMadeBeforeWorker.clear();
    // This has to look before CreateFolderTree, while the missing folders can still be told apart.
    // It walks upwards and inserts at the front, so parents come first: with ".local" present but
    // "opt" missing, it holds ".../.local/opt" and then ".../.local/opt/Quenvale".
    for (fs::path P(Folder); !P.empty() && !FolderExists(P.string()) && P != P.root_path(); P = P.parent_path())
        FMadeBeforeWorker.insert(FMadeBeforeWorker.begin(), P.string());
    if (Folder.empty() || !CreateFolderTree(Folder)) {
        ShowErrorBoxFmt("Cannot create folder \"%s\".", Folder);
        FMadeBeforeWorker.clear();
        // The watch for volumes was stopped above and is needed again, as the user is back at
        // choosing.
        if (MakingPortable) Timer2->start();
        return;
    }
    // The state is still 0 at this point, and Timer1Tick does nothing for it, so starting the
    // timer ahead of the worker is harmless.
    Timer1->start();
    for (QWidget* W : std::initializer_list<QWidget*>{DestLbl, DestDirCmbBx, DestDirEdt, DestDirLstBx, PSLbl}) W->hide();
    ProgressLbl->show();
    ProgressBar->show();
    if (TDlgButton* Ok = Buttons->Buttons[0]) Ok->setEnabled(false);
    // Building the list below keeps the event loop from running, so the progress page is painted
    // now.
    repaint();
    Destination = AddTrailingBackslash(Folder);

    TInstallList List;
    // The portable copy gets its settings as a file in the install list, so they are written
    // before the list is built. An installed copy receives them after copying, in
    // FinishInstalledCopy.
    if (MakingPortable) {
        FSettingsFile = MakeTempFileName(".ini");
        try {
            OptionsHolder().SaveToIniFile(Options, FSettingsFile);
        } catch (const std::exception& Error) {
            ShowErrorBox(Error.what());
            // The copy goes on after a failed export; the empty name tells BuildInstallList that
            // there is no settings file.
            FSettingsFile.clear();
        }
    }
    BuildInstallList(List, MakingPortable, Destination, FSettingsFile);
    // The range is a tenth longer than the list: 200 entries give 220, so a count of 200 still
    // leaves the bar short of full until the finished state fills it. The cap keeps the value
    // within an int.
    ProgressBar->setRange(0, int(std::min<size_t>(List.Count() * 110 / 100, 0x7FFFFFFF)));
    InstallCopiedCount() = 0;
    // State 1 is set before the worker starts, so that the worker finds itself copying and not
    // idle, and cannot have its own later state overwritten from here.
    InstallThreadStatus().SetState(1);
    FThread = std::make_unique<TInstallThread>(List);
    FThread->Start();
}

// Acts on the state the worker has reached. States 0, 2 and 6 need nothing from the window and
// fall through to the default.
void TInstallToForm::Timer1Tick() {
    TInstallThreadStatus& S = InstallThreadStatus();
    switch (S.GetState()) {
    case 1: ProgressBar->setValue(std::min(InstallCopiedCount().load(), ProgressBar->maximum())); break;
    case 5: {
        std::string Message;
        uint8_t Kind = 0;
        uint16_t Buttons = 0;
        {
            std::lock_guard<std::mutex> Guard(S.Lock);
            // Leaving state 5 in the same locked step as reading the question keeps a later tick,
            // which can arrive while the message box is open, from asking it a second time.
            S.State = 2;
            Message = S.Message;
            Kind = S.MessageKind;
            Buttons = S.Buttons;
        }
        // The lock is not held while the user thinks, since the timer and the close query need it
        // too.
        const int Answer = ShowMessageBox(Message, Kind, Buttons);
        {
            std::lock_guard<std::mutex> Guard(S.Lock);
            S.Answer = uint16_t(Answer);
            // The answer counts as given only if the state is still the one set above; a state
            // changed in the meantime, such as an abort, is not overwritten.
            if (S.State == 2) S.State = 6;
        }
        S.Changed.notify_all();
        break;
    }
    case 4:
        Timer1->stop();
        // This comes before the modal result so that FormCloseQuery lets the form close without
        // asking.
        FCloseAllowed = true;
        SetModalResult(mrCancel);
        break;
    case 3:
        // The finishing steps show message boxes, during which timers can fire; a tick that still
        // found state 3 would run them again.
        Timer1->stop();
        ProgressBar->setValue(ProgressBar->maximum());
        if (MakingPortable) FinishPortableCopy();
        else FinishInstalledCopy();
        FCloseAllowed = true;
        SetModalResult(mrOk);
        break;
    default: break;
    }
}

// Completes an installed copy: writes the log for the uninstaller, makes the launchers, then
// starts the new program with the exported settings. An error in writing the log is shown but does
// not stop the later steps.
void TInstallToForm::FinishInstalledCopy() {
    const std::string LogName = Destination + InstallLogName;
    const std::string Program = Destination + ExtractFileName(ProgramFileName);
    TInstallLog Log;
    // Lines from an earlier installation to the same folder are kept, and the Add calls below skip
    // what they already hold.
    Log.Load(LogName);
    // Folders first and files after, so that the uninstaller, going backwards,
    // empties each folder before it removes it.
    std::vector<std::string> Folders = FMadeBeforeWorker;
    std::vector<std::string> Files;
    if (FThread) {
        for (const std::string& F : FThread->MadeFolders()) Folders.push_back(F);
        Files = FThread->MadeFiles();
    }
    for (const std::string& F : Folders)
        if (AddTrailingBackslash(F).rfind(Destination, 0) == 0 || AddTrailingBackslash(F) == Destination) Log.AddFolder(F);
    for (const std::string& F : Files)
        if (F.rfind(Destination, 0) == 0) Log.AddFile(F);
    // The launchers of the menu and the desktop (only the user's own folders: an
    // all-users choice would need administrator rights).
    for (int Id : {2, 0}) {
        const std::string Folder = GetShellFolderPath(Id);
        if (Folder.empty()) continue;
        const std::string Link = Folder + LauncherDesktopFileName;
        try {
            SaveTextToFile(Link, InstalledLauncherText(Program, Destination));
            std::error_code Error;
            fs::permissions(Link, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add, Error);
            // Logged after the save, so a launcher that could not be written is not listed.
            Log.AddFile(Link);
        } catch (const std::exception&) {
            // A launcher that cannot be written leaves the copy itself usable.
        }
    }
    Log.AddFile(Program);
    Log.AddFile(Destination + HyphenationFileName);
    try {
        Log.Save(LogName);
    } catch (const std::exception& Error) {
        ShowErrorBox(Error.what());
    }
    // The new copy takes this copy's settings and keeps them in its own store.
    const std::string Ini = MakeTempFileName(".ini");
    uint32_t& Flags = CommandManager().StateFlags;
    // The bit must be set for just the duration of the save. The handler catches the exception and
    // goes on, so the line that clears it is reached after a failed save too.
    Flags |= ItExportingSettings;
    try {
        OptionsHolder().SaveToIniFile(Options, Ini);
    } catch (const std::exception& Error) {
        ShowErrorBox(Error.what());
    }
    Flags &= ~ItExportingSettings;
    const std::vector<std::string> Arguments{"-lsi", "-sfn", Ini, "-ssr", "-sd"};
    InstallHooks().StartProgram(Program, Arguments, Destination);
    ShowInfoBox("A non-portable copy of Quenvale has been successfully installed to your PC.\r\rTo launch it, "
                "double-click the Quenvale shortcut on your Desktop.");
}

// Tells the user where the portable copy is and shows its folder. The volume may have left the
// list, in which case the destination stands in for its root in the message.
void TInstallToForm::FinishPortableCopy() {
    const TInstallVolume* V = VolumeOfPath(Volumes, Destination);
    const std::string Drive = V ? V->Root : Destination;
    ShowInfoBox(ItFormat2("A portable copy of your Quenvale has been successfully installed to drive \"%s\".\r\rTo "
                          "launch it, run the following executable file:\r\r%s",
                          Drive, Destination + ExtractFileName(ProgramFileName)));
    if (InstallHooks().OpenFolder) InstallHooks().OpenFolder(Destination);
    else QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Destination)));
}

// Closing during state 1 pauses the worker and asks. In other states, or once the form has allowed
// closing, the base class decides.
void TInstallToForm::FormCloseQuery(QObject* Sender, bool& CanClose) {
    TInstallThreadStatus& S = InstallThreadStatus();
    // The worker waits while the user decides; a worker asking its own question is left to it.
    if (FCloseAllowed || !S.Transition(1, 2)) {
        TStdDlgForm::FormCloseQuery(Sender, CanClose);
        return;
    }
    const bool Abort = ShowMessageBox("Are you sure that you want to abort the installation?", mkConfirmation,
                                      ButtonBit(mbAbort) | ButtonBit(mbNo)) == mrAbort;
    if (Abort) {
        // Letting the form close and marking the state as aborted go together: the flag stops a
        // second question, and state 4 makes Timer1Tick end the form with mrCancel.
        FCloseAllowed = true;
        S.SetState(4);
    } else {
        CanClose = false;
        // Resumes from the pause only if the state is still 2, so a state set in the meantime
        // stays.
        S.Transition(2, 1);
    }
}

void RunInstallToDialog() {
    // The form lives on the stack, so its destructor has stopped the timers and released the
    // worker before this returns.
    TInstallToForm Form(nullptr);
    Form.ShowModal();
}

} // namespace qv
