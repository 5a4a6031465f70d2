/*
 * Runs the file dialogs with a folder-history box and a preview panel added to them. Execute
 * prepares the state and runs the dialog, DoShow adds the widgets, and from then on the folder,
 * selection and type events lead to PreviewCurrent, which hands the current file name to the
 * panel. The box's entries are known by position alone, so the code that fills it and the code
 * that reads a choice must agree on the order. The main window's dialogs are made together on
 * first use and share history lists that belong to the options.
 */
#include "shell/ExOpenDlg.h"

#include "files/DocFormats.h"
#include "files/FormatRegistry.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "foundation/Units.h"
#include "shell/EdtFldrHistoryLstFrm.h"
#include "shell/FileKinds.h"
#include "shell/FilePreviewForm.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>
#include <cctype>

namespace qv {

std::function<bool(TFileList&)> TExOpenDialog::EditHistoryList = [](TFileList& List) {
    return RunEditFolderHistoryList(List);
};

namespace {

// Both sides of a folder comparison go through this, so that a path with and without its closing
// separator counts as the same folder.
std::string ExdFolderKey(const std::string& Folder) { return AddTrailingBackslash(Folder); }

} // namespace

std::string ExDialogTemplate(bool WithPreview, int32_t ScreenPixelWidth) {
    if (!WithPreview) return "OPENDOC_NOPREVIEW";
    return ScreenPixelWidth >= 1024 ? "OPENDOC_HIRES" : "OPENDOC";
}

// An unknown name counts as the narrowest layout, which leaves no room for a preview panel.
int32_t ExDialogTemplateUnits(const std::string& Template) {
    if (Template == "OPENDOC_HIRES") return 390;
    if (Template == "OPENDOC") return 310;
    return 204;
}

// Positions are counted from the end because the number of folders varies. With three folders the
// box has seven entries: 0 to 2 are folders, 3 is the separator, 4 removes obsolete ones, 5
// removes all and 6 edits the list. With no folders the single entry at 0 is still the edit
// command. The order must match FillHistoryBox.
THistoryBoxAction HistoryBoxActionAt(int32_t Index, int32_t ItemCount) {
    if (Index < 0 || Index >= ItemCount) return hbaNone;
    const int32_t FromEnd = ItemCount - 1 - Index;
    switch (FromEnd) {
    case 0: return hbaEditList;
    case 1: return hbaRemoveAll;
    case 2: return hbaRemoveObsolete;
    case 3: return hbaSeparator;
    default: return hbaFolder;
    }
}

// ---------------------------------------------------------------------------

TExOpenDialog::TExOpenDialog(QObject* Owner) : TOpenDialog(Owner) {
    OnSelectionChange = [this](TOpenDialog*) { SelectionChanged(); };
    OnFolderChange = [this](TOpenDialog*) { FolderChanged(); };
    OnTypeChange = [this](TOpenDialog*) { TypeChanged(); };
}

TExOpenDialog::~TExOpenDialog() = default;

int32_t TExOpenDialog::PreviewPanelWidth(const std::string& Template) {
    // A dialog unit across is a quarter of the interface font's average character
    // (six pixels at the standard size).
    const int32_t Units = ExDialogTemplateUnits(Template) - 204;
    // Before scaling, the 390-unit layout gives 186 * 3 / 2 = 279 pixels, the 310-unit one 159 and
    // the 204-unit one none.
    return Units > 0 ? ScaleToUIFont(Units * 3 / 2) : 0;
}

QLineEdit* TExOpenDialog::FileNameEdit() const {
    return Dialog() ? Dialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
}

std::string TExOpenDialog::CurrentFolder() const {
    return Dialog() ? ExdFolderKey(Dialog()->directory().absolutePath().toStdString()) : std::string();
}

namespace {
// Declared early because Execute has to look at the holder itself; asking MainFileDialogs() would
// make all the dialogs just to compare a pointer.
std::unique_ptr<TMainFileDialogs>& ExdDialogsHolder();
}

// The order matters: Template and the cleared state must be ready before DoExecute, since DoShow
// and the event handlers use them, and the widget pointers are dropped right after it so that the
// accessors return null between runs.
bool TExOpenDialog::Execute() {
    // The picture open dialog starts on the file type last used ("All Picture
    // Types" at first), so that pictures of every kind show.
    const bool PictureOpen = ExdDialogsHolder() && ExdDialogsHolder()->OpenPicDlg.get() == this;
    // The range is that of the eight entries in PictureOpenFilter; a stored 0 becomes 1 and a
    // stored 12 becomes 8.
    if (PictureOpen) FilterIndex = std::clamp(OptionsHolder().DialogFilters.OpenPictDlgFilter, 1, 8);
    // A folder set by the caller comes first, then the folder of FileName, then the current
    // folder. Execute empties InitialDir at its end, so a caller's folder holds for one run only.
    if (InitialDir().empty()) {
        const std::string Folder = ExtractFilePath(FileName);
        SetInitialDir(!Folder.empty() ? Folder : GetCurrentFolder());
    }
    Template = ExDialogTemplate(PreviewWanted, ScreenWidth);
    FReadOnlyTicked = false;
    FFileNameTextSaved = false;
    FSavedFileNameText.clear();
    FLastPreviewedName.clear();
    const bool Ok = DoExecute(IsSaveDialog());
    FPreview = nullptr;
    FHistoryStrip = nullptr;
    FHistoryBox = nullptr;
    FFoldersLabel = nullptr;
    FReadOnlyBox = nullptr;
    FLaidOut = false;
    // The field turns from a question into an answer here: true only if the box was offered,
    // ticked and the dialog accepted. A caller that wants to offer the box must therefore set it
    // again before each run. Save dialogs leave it alone.
    if (!IsSaveDialog()) ReadOnlyOption = Ok && ReadOnlyOption && FReadOnlyTicked;
    if (Ok && PictureOpen) OptionsHolder().DialogFilters.OpenPictDlgFilter = std::clamp(FilterIndex, 1, 8);
    if (Ok && FolderHistory) {
        // Files holds the names of a multiple selection; when it is empty the single FileName
        // stands in for it.
        const std::vector<std::string> Chosen = Files.empty() ? std::vector<std::string>{FileName} : Files;
        for (const std::string& File : Chosen)
            if (!File.empty()) FolderHistory->AddRecent(ExtractFilePath(File));
    }
    SetInitialDir(std::string());
    return Ok;
}

void TExOpenDialog::DoShow() {
    QFileDialog* D = Dialog();
    if (!D) return;
    auto* Grid = qobject_cast<QGridLayout*>(D->layout());
    // The grid's size is taken before anything is added. In a grid of 4 rows and 3 columns the
    // strip goes into row 4 across columns 0 to 2, and the panel into column 3 across rows 0 to 4.
    const int Rows = Grid ? Grid->rowCount() : 0, Columns = Grid ? Grid->columnCount() : 1;

    // The history strip below the standard controls.
    FHistoryStrip = new QWidget(D);
    auto* Strip = new QHBoxLayout(FHistoryStrip);
    Strip->setContentsMargins(0, 0, 0, 0);
    FFoldersLabel = new QLabel(QStringLiteral("&Folders:"), FHistoryStrip);
    FHistoryBox = new QComboBox(FHistoryStrip);
    FHistoryBox->setMaxVisibleItems(16);
    FHistoryBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FHistoryBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FFoldersLabel->setBuddy(FHistoryBox);
    FReadOnlyBox = new QCheckBox(QStringLiteral("Open as\nread-only"), FHistoryStrip);
    FReadOnlyBox->setChecked(false);
    FReadOnlyBox->setMinimumHeight(ScaleToUIFont(28));
    FReadOnlyBox->setVisible(ReadOnlyOption && !IsSaveDialog());
    // The tick is copied into a field because Execute needs it after the box's pointer has been
    // dropped.
    QObject::connect(FReadOnlyBox, &QCheckBox::toggled, this, [this](bool On) { FReadOnlyTicked = On; });
    Strip->addWidget(FFoldersLabel);
    Strip->addWidget(FHistoryBox, 1);
    Strip->addWidget(FReadOnlyBox);
    // Qt sends activated for a choice by the user, not for setCurrentIndex; the FFilling test also
    // turns away a choice that arrives while the box is being rebuilt.
    QObject::connect(FHistoryBox, qOverload<int>(&QComboBox::activated), this, [this](int Index) {
        if (!FFilling) HistoryBoxChoose(Index);
    });
    if (Grid) Grid->addWidget(FHistoryStrip, Rows, 0, 1, Columns);

    // The preview panel at the right.
    const int32_t PanelWidth = PreviewWanted ? PreviewPanelWidth(Template) : 0;
    if (PanelWidth > 0) {
        FPreview = new TFilePreviewPanel(this, D);
        FPreview->PictureMode = PictureMode;
        FPreview->setMinimumWidth(PanelWidth);
        FPreview->setFixedWidth(PanelWidth);
        if (Grid) Grid->addWidget(FPreview, 0, Columns, Rows + 1, 1);
        // The panel and the strip take their room inside the size the user left
        // the dialog at, which is stored whole: growing it here made it larger,
        // and so higher on the screen, at every opening.
        const QSize Needed = D->minimumSizeHint();
        D->resize(std::max(D->width(), Needed.width()), std::max(D->height(), Needed.height()));
        FPreview->Place(QRect(0, 0, PanelWidth, std::max(200, D->height() - 40)));
        CenterWindowOnWorkArea(D);
    }
    // PreviewCurrent does nothing until this is set, so events that arrive while the widgets are
    // being built load no file.
    FLaidOut = true;
    FillHistoryBox();
    PreviewCurrent();
}

// Rebuilds the whole box from the list. The folders are added first and in list order, so an
// entry's index is also its index in FolderHistory; the shown text may be shortened and cannot
// lead back to the folder.
void TExOpenDialog::FillHistoryBox() {
    if (!FHistoryBox) return;
    FFilling = true;
    FHistoryBox->clear();
    if (FolderHistory && FolderHistory->Count() > 0) {
        const QFontMetrics Metrics(FHistoryBox->font());
        // The box may not have its final width yet, so at least 200 scaled pixels are assumed.
        const int BoxWidth = std::max(FHistoryBox->width(), ScaleToUIFont(200));
        // A box 300 pixels wide with a scroll bar of 17 leaves 270 for the text.
        const int Room = BoxWidth - FHistoryBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 13;
        const TTextWidthFunc Width = [&Metrics](const std::string& Text) {
            return Metrics.horizontalAdvance(QString::fromStdString(Text));
        };
        for (const std::string& Folder : FolderHistory->Items)
            FHistoryBox->addItem(QString::fromStdString(ShortenPathToWidth(Folder, Width, Room)));
        // Dashes are added until the line is at least as wide as the room: with dashes of 7 pixels
        // and a room of 100 it takes 15.
        QString Separator = QStringLiteral("-");
        while (Metrics.horizontalAdvance(Separator) < Room) Separator += '-';
        FHistoryBox->addItem(Separator);
        FHistoryBox->addItem(QStringLiteral("Remove Obsolete"));
        FHistoryBox->addItem(QStringLiteral("Remove All"));
    }
    FHistoryBox->addItem(QStringLiteral("Edit History List..."));
    // The dialog's own folder is the one shown.
    int Current = -1;
    // Compares the full paths from the list, not the shortened entries. Without a match the index
    // stays -1 and the box shows no entry.
    if (FolderHistory) {
        const std::string Here = CurrentFolder();
        for (int I = 0; I < FolderHistory->Count(); ++I)
            if (ExdFolderKey(FolderHistory->Items[size_t(I)]) == Here) Current = I;
    }
    FHistoryBox->setCurrentIndex(Current);
    FFilling = false;
}

// The entry's meaning comes from its index and the present entry count. Each command that can
// change the list refills the box afterwards, which brings indexes and list back in step and
// selects the dialog's folder again.
void TExOpenDialog::HistoryBoxChoose(int32_t Index) {
    if (!FHistoryBox) return;
    switch (HistoryBoxActionAt(Index, FHistoryBox->count())) {
    case hbaEditList:
        // The result is not needed, since the box is refilled whether or not the list was changed.
        if (FolderHistory && EditHistoryList) EditHistoryList(*FolderHistory);
        FillHistoryBox();
        break;
    case hbaRemoveAll:
        if (FolderHistory) FolderHistory->Items.clear();
        FillHistoryBox();
        break;
    case hbaRemoveObsolete:
        if (FolderHistory) FolderHistory->RemoveMissing();
        FillHistoryBox();
        break;
    case hbaSeparator:
        // The separator is no real choice, so the selection is emptied; FFilling marks the change
        // as the program's own.
        FFilling = true;
        FHistoryBox->setCurrentIndex(-1);
        FFilling = false;
        break;
    case hbaFolder: {
        // The list is checked again because it could have become shorter since the box was filled.
        if (!FolderHistory || Index >= FolderHistory->Count() || !Dialog()) break;
        // What the user typed comes back once the dialog shows the folder.
        if (!FFileNameTextSaved) {
            QLineEdit* Edit = FileNameEdit();
            FSavedFileNameText = Edit ? Edit->text().toStdString() : std::string();
            FFileNameTextSaved = true;
        }
        Dialog()->setDirectory(QString::fromStdString(FolderHistory->Items[size_t(Index)]));
        // Called directly so that the typed name comes back even if setDirectory reports no
        // change. If it did report one, the flag is already off and the text is not set twice.
        FolderChanged();
        break;
    }
    case hbaNone: break;
    }
}

void TExOpenDialog::FolderChanged() {
    // The flag and not the text tells whether a name was saved, because an empty name is also a
    // value to put back.
    if (FFileNameTextSaved) {
        if (QLineEdit* Edit = FileNameEdit()) Edit->setText(QString::fromStdString(FSavedFileNameText));
        FFileNameTextSaved = false;
        FSavedFileNameText.clear();
    }
    if (FHistoryBox && FolderHistory) {
        int Current = -1;
        const std::string Here = CurrentFolder();
        for (int I = 0; I < FolderHistory->Count(); ++I)
            if (ExdFolderKey(FolderHistory->Items[size_t(I)]) == Here) Current = I;
        FFilling = true;
        FHistoryBox->setCurrentIndex(Current);
        FFilling = false;
    }
    PreviewCurrent();
}

// Repeated events for the file already shown are dropped here, so it is not previewed again each
// time.
void TExOpenDialog::SelectionChanged() {
    if (ShownFileName() != FLastPreviewedName) PreviewCurrent();
}

std::string TExOpenDialog::ShownFileName() const {
    if (!Dialog()) return std::string();
    // The list reports the file clicked before the dialog's selection follows it.
    std::string Name = CurrentFile();
    // When the list reports no file, the first of the selected files is taken.
    if (Name.empty()) {
        const QStringList Chosen = Dialog()->selectedFiles();
        if (!Chosen.isEmpty()) Name = Chosen.first().toStdString();
    }
    // A folder is never previewed.
    return FolderExists(Name) ? std::string() : Name;
}

// The preview is forgotten first because the same file may now have to be read in another format.
// The extra handler runs before the new preview, so a name it changes is the one that gets
// previewed.
void TExOpenDialog::TypeChanged() {
    ForgetPreview();
    if (OnTypeChangeExtra) OnTypeChangeExtra(*this);
    PreviewCurrent();
}

// Two memories have to go: the name that SelectionChanged compares with, and the path the panel
// keeps for itself.
void TExOpenDialog::ForgetPreview() {
    FLastPreviewedName.clear();
    if (FPreview) FPreview->ForgetLastPath();
}

// An empty name is passed on too, so the panel also learns that there is no file to show.
void TExOpenDialog::PreviewCurrent() {
    if (!FPreview || !FLaidOut) return;
    const std::string Name = ShownFileName();
    FLastPreviewedName = Name;
    FPreview->PreviewFile(Name);
}

// Filter indexes start at 1 and formats at 0: index 1 gives 0 and index 7 gives 6. Everything
// else, such as 0 or 8, gives 7.
int32_t TExOpenDialog::PreviewFormat() const {
    const int32_t Index = GetFilterIndex();
    return Index >= 1 && Index <= 7 ? Index - 1 : 7;
}

// FilterFormats goes before the fixed positions. With the formats 0 and 2 in it, index 2 gives
// format 2 and index 3, past its end, gives 7.
int32_t TExSaveDialog::PreviewFormat() const {
    const int32_t Index = GetFilterIndex();
    if (!FilterFormats.empty())
        return Index >= 1 && size_t(Index) <= FilterFormats.size() ? FilterFormats[size_t(Index - 1)] : 7;
    const int32_t Format = FormatFromSaveFilterIndex(Index);
    return Format >= 0 && Format <= 6 ? Format : 7;
}

// The base class must run first. textEdited is sent only for the user's typing, so names set by
// the program do not change the file type.
void TExSaveDialog::DoShow() {
    TExOpenDialog::DoShow();
    if (QLineEdit* Edit = FileNameEdit())
        QObject::connect(Edit, &QLineEdit::textEdited, this,
                         [this](const QString& Text) { NameEdited(Text.toStdString()); });
}

void TExSaveDialog::NameEdited(const std::string& Name) {
    QFileDialog* D = Dialog();
    std::string Ext = ExtractFileExt(Name);
    // A name without an extension, or one ending in a bare dot, leaves the type as it is.
    if (!D || Ext.size() < 2) return;
    Ext.erase(0, 1);
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    const QStringList Filters = D->nameFilters();
    // "Report.DOCX" is compared as "docx" with each format's extension. The loop ends with the
    // shorter of the two lists, so an index is valid in both.
    for (size_t I = 0; I < FilterFormats.size() && int(I) < Filters.size(); ++I) {
        if (DocFormatExtension(FilterFormats[I]) != Ext) continue;
        // This runs at every key typed, so nothing is done when the matching type is already
        // selected.
        if (int32_t(I) + 1 == CurrentFilterIndex) return;
        D->selectNameFilter(Filters[int(I)]);
        // The filter index counts from 1, the loop from 0.
        CurrentFilterIndex = int32_t(I) + 1;
        DefaultExt = Ext;
        D->setDefaultSuffix(QString::fromStdString(Ext));
        ForgetPreview();
        return;
    }
}

// ---------------------------------------------------------------------------
// The main window's dialogs

std::string OpenDocumentFilter() {
    std::string Filter;
    // The formats come first and in id order, which lets PreviewFormat get the format by taking 1
    // from the filter index.
    for (int32_t Id = 0; Id < DocFormatCount; ++Id) Filter += std::string(DocFormatHandler(Id).FilterEntry) + "|";
    return Filter + "All Document Types|*.rtf;*.doc;*.docx;*.dot;*.odt;*.cod;*.wri;*.txt|All Files (*.*)|*.*";
}

// The order is relied on elsewhere: the options store the index of the entry last used, Execute
// limits it to 1 to 8, and PictureSaveFilter takes the first six entries.
std::string PictureOpenFilter() {
    return "Windows Bitmaps (*.bmp)|*.bmp|Enhanced Metafile (*.emf)|*.emf|Windows Metafile (*.wmf)|*.wmf|"
           "JPEG File Interchange Format (*.jpg;*.jpeg)|*.jpg;*.jpeg|CompuServe GIF (*.gif)|*.gif|"
           "Portable Network Graphics (*.png)|*.png|All Picture Types|*.bmp;*.emf;*.wmf;*.jpg;*.jpeg;*.gif;*.png|"
           "All Files (*.*)|*.*";
}

std::string PictureSaveFilter() {
    // The first six entries (twelve fields) of the open filter.
    const std::string All = PictureOpenFilter();
    std::string Out;
    size_t Start = 0;
    // Field 0 is "Windows Bitmaps (*.bmp)", field 1 its pattern, and field 11 is "*.png". The bar
    // goes before each field but the first, so the result does not end in one.
    for (int Field = 0; Field < 12; ++Field) {
        const size_t Bar = All.find('|', Start);
        if (Field > 0) Out += '|';
        Out += All.substr(Start, Bar == std::string::npos ? std::string::npos : Bar - Start);
        if (Bar == std::string::npos) break;
        Start = Bar + 1;
    }
    return Out;
}

namespace {

// Returned by reference so that callers can test, fill and empty the holder without making the
// dialogs.
std::unique_ptr<TMainFileDialogs>& ExdDialogsHolder() {
    static std::unique_ptr<TMainFileDialogs> Holder;
    return Holder;
}

template <class T>
std::unique_ptr<T> ExdMake(const char* Title, const char* Ext, const std::string& Filter, TFileList* History,
                           TOpenOptions Options) {
    auto D = std::make_unique<T>();
    D->Title = Title;
    D->DefaultExt = Ext;
    D->Filter = Filter;
    D->FolderHistory = History;
    D->Options = Options;
    return D;
}

} // namespace

// Makes all the dialogs at the first call and returns the same set afterwards. They hold plain
// pointers into the options' file lists, so those lists must stay in place as long as the dialogs
// exist. Opening documents and projects shares one list, the five document and project save
// dialogs another, and the two picture dialogs a third.
TMainFileDialogs& MainFileDialogs() {
    std::unique_ptr<TMainFileDialogs>& Holder = ExdDialogsHolder();
    if (Holder) return *Holder;
    Holder = std::make_unique<TMainFileDialogs>();
    TMainFileDialogs& M = *Holder;
    auto& Lists = OptionsHolder().FileLists;
    TFileList* DocFolders = &Lists[size_t(flOpenDocFolders)];
    TFileList* SaveFolders = &Lists[size_t(flSaveDocAsFolders)];
    TFileList* PictureFolders = &Lists[size_t(flInsertPictureFolders)];
    const TOpenOptions Open = ofAllowMultiSelect | ofPathMustExist | ofFileMustExist;
    const TOpenOptions Save = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoReadOnlyReturn;
    M.OpenDocDlg = ExdMake<TExOpenDialog>("Open Document", "rtf", OpenDocumentFilter(), DocFolders, Open);
    // No filter is given here and FilterFormats stays empty; until that is filled, PreviewFormat
    // goes by the fixed positions and NameEdited selects nothing.
    M.SaveAsDlg = ExdMake<TExSaveDialog>("Save Document As", "rtf", std::string(), SaveFolders, Save);
    M.SaveAsZipDlg = ExdMake<TExSaveDialog>("Save Document(s) As Zip...", "zip", "Zip Files (*.zip)|*.zip|",
                                            SaveFolders, Save);
    M.SaveAsWebDlg = ExdMake<TExSaveDialog>("Save Document As Web Page...", "htm",
                                            "Web Page (*.htm; *.html)|*.htm;*.html", SaveFolders, Save);
    M.SaveAsEbookDlg = ExdMake<TExSaveDialog>("Save Document As eBook...", "epub", "eBook (*.epub)|*.epub",
                                              SaveFolders, Save);
    M.OpenDocProjectDlg = ExdMake<TExOpenDialog>("Open Document Project", "qdpr",
                                                 "Quenvale Document Project (*.qdpr)|*.qdpr", DocFolders, Open);
    M.SaveDocProjectDlg = ExdMake<TExSaveDialog>("Save Document Project As...", "qdpr",
                                                 "Quenvale Document Project (*.qdpr)|*.qdpr", SaveFolders, Save);
    M.OpenPicDlg = ExdMake<TExOpenDialog>("Open Picture", "", PictureOpenFilter(), PictureFolders, Open);
    M.OpenPicDlg->PictureMode = true;
    M.SavePictDlg = ExdMake<TExSaveDialog>("Save Picture As", "bmp", PictureSaveFilter(), PictureFolders, Save);
    M.SavePictDlg->PictureMode = true;
    return M;
}

// References obtained from MainFileDialogs() are invalid after this; a later call makes a new set.
void FreeMainFileDialogs() { ExdDialogsHolder().reset(); }

} // namespace qv
