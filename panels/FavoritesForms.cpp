/*
 * Keeps the user's favorites, a folder tree of .desktop links, and shows the windows for adding to
 * it, tidying it and setting clip library options. Adding goes from AddToFavoritesCommand, which
 * settles on the project or the document, through AddDocumentsToFavorites, which asks for a
 * subfolder if there are several folders, to one valued command per file. The chosen subfolder
 * travels in Options.Internal.LastFavSubfolder, which is both the dialog's result and the
 * preselected row next time. InstallFavorites connects the add and organize commands to
 * FileCommandServices.
 */
#include "panels/FavoritesForms.h"

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/ValuedCommands.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "foundation/Files.h"
#include "foundation/Links.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "panels/ListPaneRefresh.h"

#include <QCollator>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace qv {

namespace {

namespace fs = std::filesystem;

// How deep the folder list goes below the Favorites folder.
constexpr int FfMaxDepth = 24;

QString FfQ(const std::string& S) { return QString::fromStdString(S); }

// Adds each folder before its own subfolders, as a path relative to the start with a closing
// slash, such as "Work/" and then "Work/Letters/". The first call passes depth 1, so folders down
// to level 24 are listed. A folder that cannot be opened yields no entries, because the error goes
// into Error.
void FfListFolders(const fs::path& Folder, const std::string& Relative, int Depth, std::vector<std::string>& Out) {
    if (Depth > FfMaxDepth) return;
    std::error_code Error;
    for (const auto& Entry : fs::directory_iterator(Folder, Error)) {
        std::error_code E;
        // A link to a folder is not entered: it could lead back up the tree.
        if (Entry.is_symlink(E) || !Entry.is_directory(E)) continue;
        const std::string Name = Entry.path().filename().string();
        const std::string Path = Relative + Name + "/";
        Out.push_back(Path);
        FfListFolders(Entry.path(), Path, Depth + 1, Out);
    }
}

// Gathers .desktop files from the whole tree within the same depth limit. A symbolic link is
// judged by its own name and not followed, so a linked folder is skipped unless it is itself named
// .desktop.
void FfCollectLinks(const fs::path& Folder, int Depth, std::vector<fs::path>& Out) {
    if (Depth > FfMaxDepth) return;
    std::error_code Error;
    for (const auto& Entry : fs::directory_iterator(Folder, Error)) {
        std::error_code E;
        if (Entry.is_symlink(E)) {
            if (Entry.path().extension() == ".desktop") Out.push_back(Entry.path());
            continue;
        }
        if (Entry.is_directory(E)) FfCollectLinks(Entry.path(), Depth + 1, Out);
        else if (Entry.is_regular_file(E) && Entry.path().extension() == ".desktop") Out.push_back(Entry.path());
    }
}

// A read-only edit whose hint is its text when the text does not fit.
void FfSetFolderText(QLineEdit* Edit, const std::string& Text) {
    Edit->setText(FfQ(Text));
    // setText leaves the cursor at the end, which would show the tail of a long path instead of
    // its start.
    Edit->setCursorPosition(0);
    const QFontMetrics Metrics(Edit->font());
    // The 8 pixels allow for the frame and margins: a box 262 pixels wide gets a hint once its
    // text is wider than 254. The edit must already have its geometry, so FfFolderRow has to run
    // first.
    Edit->setToolTip(Metrics.horizontalAdvance(Edit->text()) > Edit->width() - 8 ? Edit->text() : QString());
}

// The folder is created first so that there is something to open even before the first favorite
// exists. The OpenFolder hook takes precedence over the desktop's own handler.
void FfOpenInShell(const std::string& Folder) {
    CreateFolderTree(Folder);
    if (FileCommandServices().OpenFolder) FileCommandServices().OpenFolder(Folder);
    else QDesktopServices::openUrl(QUrl::fromLocalFile(FfQ(Folder)));
}

// Value lives only for the length of this call, so the command must not keep the pointer.
void FfAddOne(const std::string& File, const std::string& SubFolder) {
    TAddToFavorites_Options Value;
    Value.FileName = File;
    Value.SubFolder = SubFolder;
    CommandManager().ExecuteValuedCommand(200600, &Value);
}

QPushButton* FfButton(QWidget* Parent, const char* Caption, int X, int Y, int W) {
    auto* B = new QPushButton(QString::fromUtf8(Caption), Parent);
    B->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(23));
    return B;
}

// The top row both option windows share: a captioned, read-only folder box and "View...".
void FfFolderRow(QWidget* Parent, const char* Caption, QLabel*& Label, QLineEdit*& Edit, QPushButton*& View) {
    Label = new QLabel(QString::fromUtf8(Caption), Parent);
    Label->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(260), ScaleToUIFont(16));
    Edit = new QLineEdit(Parent);
    Edit->setReadOnly(true);
    Edit->setGeometry(ScaleToUIFont(8), ScaleToUIFont(26), ScaleToUIFont(262), ScaleToUIFont(22));
    Label->setBuddy(Edit);
    View = FfButton(Parent, "&View...", 278, 25, 74);
}

} // namespace

// The result always ends in a slash. The configured folder wins, and the default is used when none
// is set, so back() is never called on an empty string.
std::string FavoritesFolderPath() {
    std::string Folder = Options.Internal.FavoritesFolder;
    if (Folder.empty()) Folder = GetDataFolder(4) + "Favorites";
    if (Folder.back() != '/') Folder += '/';
    return Folder;
}

std::vector<std::string> ListFavoritesFolders() {
    // The leading empty entry stands for the Favorites folder itself, so the list is never empty
    // and a size of 1 means there are no subfolders.
    std::vector<std::string> List{std::string()};
    FfListFolders(fs::path(FavoritesFolderPath()), std::string(), 1, List);
    return List;
}

std::string FavoritesFolderRowText(const std::string& Entry) {
    // The closing slash makes parent_path drop just the slash: "/data/Favorites/" becomes
    // "/data/Favorites", whose file name is "Favorites".
    if (Entry.empty()) return fs::path(FavoritesFolderPath()).parent_path().filename().string();
    const fs::path Path = fs::path(Entry).parent_path();
    // Each level indents by five spaces. "Work/Letters/" has two parts, so the row is ten spaces
    // followed by "Letters".
    const int Levels = int(std::distance(Path.begin(), Path.end()));
    return std::string(size_t(5 * Levels), ' ') + Path.filename().string();
}

// ---------------------------------------------------------------------------
// Add to Favorites

TAddToFavFrm::TAddToFavFrm(QWidget* Owner, const std::vector<std::string>& Folders)
    : TStdDlgForm(Owner, 260, 240), Entries(Folders) {
    setWindowTitle(QStringLiteral("Add to Favorites"));
    FolderLbl = new QLabel(QStringLiteral("Choose a &folder:"), this);
    FolderLbl->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(244), ScaleToUIFont(16));
    FolderList = new QListWidget(this);
    FolderList->setGeometry(ScaleToUIFont(8), ScaleToUIFont(26), ScaleToUIFont(244), ScaleToUIFont(170));
    FolderLbl->setBuddy(FolderList);
    // Row 0 stays selected when the remembered subfolder is no longer in the list.
    int Row = 0;
    for (size_t I = 0; I < Entries.size(); ++I) {
        FolderList->addItem(FfQ(FavoritesFolderRowText(Entries[I])));
        if (Entries[I] == Options.Internal.LastFavSubfolder) Row = int(I);
    }
    FolderList->setCurrentRow(Row);
    // A double click counts as OK. The result is set first, then ButtonClick is called directly to
    // store the choice.
    connect(FolderList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
        SetModalResult(mrOk);
        ButtonClick(FolderList);
    });
}

// Stores the choice on OK only, so Cancel leaves the remembered subfolder alone. Rows and Entries
// share one order, which the list widget must not change by sorting.
void TAddToFavFrm::ButtonClick(QObject* Sender) {
    if (ModalResult() != mrOk && Sender != FolderList) return;
    const int Row = FolderList->currentRow();
    if (Row >= 0 && size_t(Row) < Entries.size()) Options.Internal.LastFavSubfolder = Entries[size_t(Row)];
}

bool ChooseFavoritesFolder(const std::vector<std::string>& Folders) {
    TAddToFavFrm Form(nullptr, Folders);
    return Form.ShowModal() == mrOk;
}

// False means the user cancelled the folder choice and nothing was added. True does not tell
// whether each file's command succeeded.
bool AddDocumentsToFavorites(const std::vector<std::string>& Files) {
    std::vector<std::string> Folders = ListFavoritesFolders();
    std::string SubFolder;
    // Without subfolders there is nothing to choose, and SubFolder stays empty for the Favorites
    // folder itself.
    if (Folders.size() > 1) {
        QCollator Order;
        Order.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(Folders.begin(), Folders.end(),
                  [&Order](const std::string& A, const std::string& B) { return Order.compare(FfQ(A), FfQ(B)) < 0; });
        if (!ChooseFavoritesFolder(Folders)) return false;
        SubFolder = Options.Internal.LastFavSubfolder;
    }
    for (const std::string& File : Files) FfAddOne(File, SubFolder);
    return true;
}

void AddToFavoritesCommand(TDoc& Doc) {
    // The hook is optional; without it there is no project to ask about.
    const std::string Project = FileCommandServices().ProjectFileName ? FileCommandServices().ProjectFileName() : std::string();
    if (!Project.empty()) {
        std::string Question = "Would you like to add the active document project \"%s\" to your Quenvale Favorites?\r\r"
                               "If you click \"No\", only the active document (\"%s\") will be added to your Quenvale "
                               "Favorites.";
        // Each call fills the next open %s, so the project name has to come before the document
        // name.
        Question = FormatMessage(Question, fs::path(Project).stem().string());
        Question = FormatMessage(Question, fs::path(Doc.DocFileName).filename().string());
        const int Answer = ShowMessageBox(Question, mkConfirmation, mbsYesNoCancel);
        if (Answer == mrCancel) return;
        // Yes adds the project alone and ends here, while No goes on to the document. The checks
        // on the document come later because they do not matter for a project.
        if (Answer == mrYes) {
            AddDocumentsToFavorites({Project});
            return;
        }
    }
    if (Doc.FileState.VizoBank) {
        ShowInfoBox("The Varodu Vizo cannot be added to Favorites.");
        return;
    }
    // A favorite is a link to a file, so the document needs one on disk.
    if (Doc.Switch(dsUntitled) || Doc.DocFileName.empty()) {
        ShowInfoBox("The active document is newly created, and doesn't have a corresponding file on a disk yet. It "
                    "cannot be added to Favorites.");
        return;
    }
    AddDocumentsToFavorites({Doc.DocFileName});
}

int RemoveObsoleteFavorites() {
    // The links are collected before any is deleted, so no folder changes while it is being
    // walked.
    std::vector<fs::path> Links;
    FfCollectLinks(fs::path(FavoritesFolderPath()), 1, Links);
    int Removed = 0;
    for (const fs::path& Link : Links) {
        const std::string Target = ResolveShellLink(Link.string());
        // A link that cannot be read resolves to itself: it has no target.
        std::error_code Error;
        const bool Gone = Target.empty() || Target == Link.string() || !fs::exists(Target, Error);
        // remove reports failure through Error and returns false, so only links really deleted are
        // counted. Folders left empty stay.
        if (Gone && fs::remove(Link, Error)) ++Removed;
    }
    // The flag is set and the update requested even when nothing was removed.
    CommandManager().StateFlags |= 0x20;
    RequestUIUpdate();
    return Removed;
}

// ---------------------------------------------------------------------------
// Organize Favorites

TOrgFavForm::TOrgFavForm(QWidget* Owner) : TFormEx(Owner) {
    setWindowTitle(QStringLiteral("Organize Favorites"));
    SetHelpTopic(2700);
    setFixedSize(ScaleToUIFont(360), ScaleToUIFont(170));
    // Gives the folder box its size, which FfSetFolderText needs further down to decide on the
    // hint.
    FfFolderRow(this, "Favorites &folder:", FolderLbl, FolderEdt, ViewBtn);
    NoteLbl = new QLabel(QStringLiteral("Note: the Quenvale Favorites folder does not contain actual documents but only "
                                        "links to your favorite documents."),
                         this);
    NoteLbl->setWordWrap(true);
    NoteLbl->setGeometry(ScaleToUIFont(8), ScaleToUIFont(56), ScaleToUIFont(344), ScaleToUIFont(34));
    AddDocsBtn = FfButton(this, "&Add Documents...", 8, 100, 130);
    RemoveObsoleteBtn = FfButton(this, "&Remove Obsolete", 146, 100, 130);
    CloseBtn = FfButton(this, "Close", 278, 138, 74);
    CloseBtn->setProperty("CancelRole", true);   // Escape
    FfSetFolderText(FolderEdt, FavoritesFolderPath());
    connect(ViewBtn, &QPushButton::clicked, this, [this] { ViewBtnClick(); });
    connect(AddDocsBtn, &QPushButton::clicked, this, [this] { AddDocsBtnClick(); });
    connect(RemoveObsoleteBtn, &QPushButton::clicked, this, [this] { RemoveObsoleteBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TOrgFavForm::ViewBtnClick() { FfOpenInShell(FavoritesFolderPath()); }

void TOrgFavForm::AddDocsBtnClick() {
    // Without an open dialog installed the button does nothing. Cancelling that dialog or choosing
    // no files also ends here.
    auto& Run = FileCommandServices().RunOpenDialog;
    if (!Run) return;
    TOpenDocRequest Request;
    Request.Title = "Add Documents To Favorites";
    if (!Run(Request) || Request.Files.empty()) return;
    AddDocumentsToFavorites(Request.Files);
}

// The button stays disabled until the window is opened again, even if no link was obsolete.
void TOrgFavForm::RemoveObsoleteBtnClick() {
    RemoveObsoleteFavorites();
    RemoveObsoleteBtn->setEnabled(false);
}

void ShowOrganizeFavorites() {
    TOrgFavForm Form(nullptr);
    Form.ShowModal();
}

// ---------------------------------------------------------------------------
// Clip Library Options

TOrganizeClipLibForm::TOrganizeClipLibForm(QWidget* Owner) : TFormEx(Owner) {
    setWindowTitle(QStringLiteral("Clip Library Options"));
    SetHelpTopic(37200);
    setFixedSize(ScaleToUIFont(360), ScaleToUIFont(120));
    FfFolderRow(this, "Clip Library &Folder:", FolderLbl, FolderEdt, ViewBtn);
    ReplaceChkBx = new QCheckBox(QStringLiteral("&Replace clip names As-You-Type"), this);
    ReplaceChkBx->setGeometry(ScaleToUIFont(8), ScaleToUIFont(58), ScaleToUIFont(340), ScaleToUIFont(20));
    // Set before the signal is connected, and clicked reports only user action, so opening the
    // window does not write the option.
    ReplaceChkBx->setChecked(Options.ClipLib.Flags & 0x4);
    CloseBtn = FfButton(this, "Close", 278, 90, 74);
    CloseBtn->setProperty("CancelRole", true);   // Escape
    FfSetFolderText(FolderEdt, Options.ClipLib.ClipLibFolder);
    connect(ViewBtn, &QPushButton::clicked, this, [this] { ViewBtnClick(); });
    connect(ReplaceChkBx, &QCheckBox::clicked, this, [this] { ReplaceChkBxClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// With no folder configured the button does nothing, as there is no default path here.
void TOrganizeClipLibForm::ViewBtnClick() {
    if (!Options.ClipLib.ClipLibFolder.empty()) FfOpenInShell(Options.ClipLib.ClipLibFolder);
}

// Changes bit 0x4 and leaves the other flags as they are: 0x05 becomes 0x01 when the box is
// cleared and 0x05 again when it is checked.
void TOrganizeClipLibForm::ReplaceChkBxClick() {
    // Stored at once: Close undoes nothing.
    if (ReplaceChkBx->isChecked()) Options.ClipLib.Flags |= 0x4;
    else Options.ClipLib.Flags &= uint8_t(~0x4);
}

void ShowClipLibraryOptions() {
    {
        // The inner block destroys the form before the refresh is requested.
        TOrganizeClipLibForm Form(nullptr);
        Form.ShowModal();
    }
    // Marked as changed after every visit, whether or not the user altered an option.
    PaneChangeMarks().ClipLibraryChanged = true;
    RequestUIUpdate();
}

// Fills two hooks that other code calls through FileCommandServices. Calling it again only assigns
// the same handlers.
void InstallFavorites() {
    FileCommandServices().AddToFavorites = [](TDoc& Doc) { AddToFavoritesCommand(Doc); };
    FileCommandServices().RunOrganizeFavorites = [] { ShowOrganizeFavorites(); };
}

} // namespace qv
