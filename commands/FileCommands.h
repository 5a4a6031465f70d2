#pragma once
// The file group of the command manager (ids 100-2999): creating, opening,
// closing, saving, printing and sending documents, document projects, the recent
// lists, writing statistics and the commands on the documents selected in the
// Document Bar. The commands reach the document dispatcher, the main window and
// the dialogs through FileCommandServices(); the shell installs them. A command
// whose service is not installed is disabled (with the reason of its row).
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;
struct TDocProps;
struct TDocStatistics;

// What the Open dialog is asked and answers.
struct TOpenDocRequest {
    std::string Title;
    bool OfferReadOnly = false;          // the "Open as\rread-only" check box
    std::vector<std::string> Files;      // out: the chosen files in the dialog's order
    int32_t FilterIndex = 1;             // out: 1-based
    bool ReadOnly = false;               // out: the box was ticked
};

// What a save dialog of the file commands (Zip, projects) is asked and answers.
struct TFileSaveRequest {
    std::string Title;
    std::string DefaultExtension;
    std::string FileName;                // in: proposed; out: chosen
};

// The keyboard's Ctrl key is down; the running command came from a hot key.
bool CtrlKeyHeld();
bool CommandFromHotKey();

struct TFileCommandServices {
    // ---- The document dispatcher ----
    std::function<std::vector<TDoc*>()> OpenDocuments;           // in opening order
    std::function<std::vector<TDoc*>()> SelectedDocuments;       // the Document Bar selection
    std::function<void(const std::vector<TDoc*>&)> SetSelectedDocuments;
    // False after showing the limit message when no further document may open.
    std::function<bool()> CanAddDocument;
    // A new document: format id (7 with a template), template name, flags; nullptr on failure.
    std::function<TDoc*(int32_t Format, const std::string& Template, int32_t Flags)> NewDocument;
    // Opens a file: format hint (or 7), flags; nullptr on failure.
    std::function<TDoc*(const std::string& FileName, int32_t Format, int32_t Flags)> OpenDoc;
    // Opens a document or a document project file.
    std::function<bool(const std::string& FileName)> OpenFile;
    // Takes a document out; DestroyWindowNow frees its window at once.
    std::function<void(TDoc& Doc, bool DestroyWindowNow)> RemoveDoc;
    std::function<void(bool On)> SetOpenReadOnly;
    std::function<bool(const std::vector<TDoc*>&, const std::string& ZipFile)> SaveDocsAsZip;
    std::function<bool(const std::vector<TDoc*>&)> SendDocsByMail;
    // The loaded clip collection document, nullptr when not loaded.
    std::function<TDoc*()> LoadedVizoBank;
    // ---- The document window ----
    // Asks the save question of the window; false when the document may not close.
    std::function<bool(TDoc& Doc)> QueryClose;
    // ---- The main window ----
    std::function<bool(TOpenDocRequest&)> RunOpenDialog;
    std::function<bool(TFileSaveRequest&)> RunSaveAsZipDialog;
    std::function<bool(TFileSaveRequest&)> RunSaveProjectDialog;
    std::function<bool(std::string& FileName)> RunOpenProjectDialog;
    std::function<void()> ForgetPreviewFile;
    std::function<void()> UpdateDocCaptions;
    std::function<void()> UpdateCaption;
    std::function<void()> RefreshUI;
    std::function<void()> MarkDocBarForRefresh;
    std::function<bool()> MainWindowEnabled;
    std::function<void()> CloseMainWindow;
    // Whether a key was down when the command started (Ctrl), and whether it came from a hot key.
    std::function<bool()> CtrlKeyDown = CtrlKeyHeld;
    std::function<bool()> FromHotKey = CommandFromHotKey;
    // ---- Other subsystems ----
    // Chooses a template (its name relative to the templates folder); false on Cancel.
    std::function<bool(const std::string& Title, std::string& Template)> ChooseTemplateFile;
    std::function<std::string()> TemplatesFolder;
    std::function<void()> RunBackupFilesDialog;
    std::function<void()> RunSoundSettingsDialog;                  // command 641
    std::function<void(TDoc&)> PrintDocument;
    std::function<void(TDoc&)> SaveAsWebPage;
    std::function<void(TDoc&)> SaveAsEbook;
    std::function<void()> RunBatchConversion;
    std::function<bool(TDocProps&)> RunDocPropertiesDialog;
    std::function<bool(TDoc&)> RunPageFormatDialog;     // runs the dialog and applies it
    std::function<bool(const std::string& File, const std::string& DisplayName)> SendFilesByMail;
    std::function<void()> ClearClipboardHistory;
    std::function<void()> RunOrganizeFavorites;
    std::function<void(TDoc&)> AddToFavorites;          // the whole Add to Favorites command
    std::function<void(const std::string& Folder)> OpenFolder;   // the shell verb "open"
    // ---- Document projects ----
    std::function<std::string()> ProjectFileName;       // empty: no project open
    std::function<void(const std::string&)> NewProject; // becomes the open project (nothing written)
    std::function<void(const std::string&)> RenameProject;
    std::function<bool()> WriteProject;
    std::function<void()> FreeProject;
    std::function<std::vector<std::string>*()> RecentProjects;
};
TFileCommandServices& FileCommandServices();

// Installs the group's check and body in the command manager.
void InstallFileCommands();

// Closes the documents (each asked first; one refusal closes none); true when closed.
bool CloseDocuments(const std::vector<TDoc*>& Docs, bool KeepCurrentWithCtrl);
// Saves every document that needs it, then the loaded clip collection and the
// project file; false at the first document not saved.
bool SaveAllDocuments();

// Names of the Zip files: "report.zip" for one document, "%d_Documents.zip" (Save
// As Zip) or "%d_docs.zip" (e-mail) for more.
std::string ZipNameForDocuments(const std::vector<TDoc*>& Docs, bool ForMail);
// The text of the selected-documents word count.
std::string SelectedDocumentsStatisticsText(const std::vector<TDoc*>& Docs);
// The text of a document project file: one line per document, the active one
// marked with "*", paths in their portable form.
std::string DocumentProjectText(const std::vector<TDoc*>& Docs, const TDoc* Active);

} // namespace qv
