#pragma once
// TDocDispatcher: the one owner of every open document. It keeps the list of
// open documents (at most MaxOpenDocuments) in the order they were opened or
// made, the documents selected together on the Document Bar, and the count of
// documents made in this run; it opens files into new document windows (or
// brings an open one to the front, or reverts it), makes new documents from the
// templates, takes closed documents out of the list and frees them, and runs its
// part of the program's start.
//
// Window work (MDI children, captions, the Document Bar, the status bar) is the
// main window's; it installs TDispatcherWindowHooks. Without them the dispatcher
// still keeps, opens and frees documents, so it runs headless in tests.
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

namespace qv {

class TDoc;
struct TDocOpeningOptions;

constexpr int32_t MaxOpenDocuments = 100;

// Dispatcher flags (TDocDispatcher::Flags).
enum TDispatcherFlag : uint16_t {
    ddfStartingUp = 0x0001,
    ddfReadingFile = 0x0002,
    ddfReopeningSession = 0x0004,
    ddfOpenReadOnly = 0x0008,
    ddfLoadingTemplate = 0x0020,
    ddfNoCopyOffer = 0x0040,
    ddfOpeningProject = 0x0400,
    ddfSideBySide = 0x0800,
};

// Flags of TDocDispatcher::OpenDoc.
enum TOpenDocFlag : uint8_t {
    odfPlainOpen = 0x01,    // no meaning for OpenDoc itself; what OpenFile passes
    odfSafeCopy = 0x02,     // a safe copy being restored: not counted against the limit
    odfNotRecent = 0x04,    // the file stays out of the recent lists
};

// The path that stands for the Varodu Vizo document: a zero byte and "vizobank".
extern const std::string VizoBankMarkerPath;

// A document window's place in the frame: its show state (0 normal, 1
// minimised, 2 maximised) and its rectangle in the normal state.
struct TDocWindowPlacement {
    int32_t ShowState = 0;
    TRect Normal{};
};

// What the dispatcher asks of the main window and of the Parts that own the
// other kinds of files. Each empty member does nothing, or answers the neutral
// value given.
struct TDispatcherWindowHooks {
    // Makes the document's window an MDI child and shows it; Maximize: maximised.
    std::function<void(TDoc&, bool Maximize)> ShowDocWindow;
    std::function<void(TDoc&)> ActivateWindow;     // brings it to the front
    std::function<bool(TDoc&)> IsWindowMaximized;  // false
    std::function<bool(TDoc&)> IsActiveChild;      // the document is the active one
    std::function<void()> UpdateDocCaptions;
    std::function<void()> RefreshUI;
    std::function<void()> HideFloatingWindows;
    std::function<void()> ClearStatusMessage;
    std::function<void()> DocBarRebuild;           // rebuild and refresh of the buttons
    std::function<void()> DocBarRefresh;
    std::function<void()> PostQuit;                // ends the message loop
    std::function<void(TDoc&)> PrintDocument;      // runs "Print document" for it
    // The picture kind of a file (0 none), and pasting a picture file into a document.
    std::function<int32_t(const std::string&)> PictureKindOfFile;
    std::function<void(TDoc&, const std::string&)> PastePictureFile;
    // Document projects: opens one (false when not opened) and whether one is open.
    std::function<bool(const std::string&)> OpenDocProject;
    std::function<std::string()> OpenProjectName;
    // Safe copies of the last run: found at start-up, and the restore offer.
    std::function<std::vector<std::string>()> FindSafeCopies;
    std::function<void(std::vector<std::string>&)> OfferSafeCopies;
    // The clip container's own document (nullptr while there is none).
    std::function<TDoc*()> VizoBankDoc;
    std::function<void()> ShowVizoBankAtIdle;
    // Window placement for side-by-side viewing and re-layout.
    std::function<bool(TDoc&)> IsWindowMinimized;               // false
    std::function<TDocWindowPlacement(TDoc&)> GetWindowPlacement;
    std::function<void(TDoc&, const TDocWindowPlacement&)> SetWindowPlacement;
    std::function<void(TDoc&)> BringWindowToFront;
    // Width and height the frame leaves for document windows.
    std::function<TSize()> DocumentArea;
    // Event sounds held back (true) and allowed again (false).
    std::function<void(bool)> SuspendSounds;
};

class TDocDispatcher {
public:
    TDocDispatcher();
    ~TDocDispatcher();   // removes every document, last first, without questions
    TDocDispatcher(const TDocDispatcher&) = delete;
    TDocDispatcher& operator=(const TDocDispatcher&) = delete;

    TDispatcherWindowHooks Hooks;

    // The open documents in the order they came; the list owns them.
    const std::vector<TDoc*>& Documents() const { return FDocuments; }
    int32_t DocumentCount() const { return int32_t(FDocuments.size()); }
    std::vector<TDoc*> SelectedDocs;   // a selection of one is kept empty
    int32_t DocsCreated = 0;
    uint16_t Flags = 0;
    std::string DocToActivate;
    std::string DocsToReopen;
    std::vector<std::string> SafeCopiesFound;

    // ---- Opening, making and closing -------------------------------------
    // "Open this file": document projects, pictures and documents.
    bool OpenFile(const std::string& Path);
    // Opens one document file; FormatId 0..6 reads that format, 7 and above detect.
    bool OpenDoc(const std::string& Path, int32_t FormatId, uint8_t OpenFlags);
    // A new document from a template; TemplateFlags 0 takes the format's default
    // template, 1 the named one (a path relative to the templates folder).
    bool NewDocument(const std::string& TemplateName, int32_t FormatId, uint8_t TemplateFlags);
    // Takes a document that agreed to close out of the list and frees it.
    void RemoveDoc(TDoc* Doc, bool FreeWindowAtOnce);
    // Fewer than MaxOpenDocuments are open; else shows the limit message.
    bool CanAddDocument();
    // Files dropped on the program: mode 0 opens each as a document (stopping at
    // the document limit), mode 1 inserts each into Target (the current document
    // when nullptr; a new one when none is open), mode 2 inserts a hyperlink to
    // each, separated by single blanks; modes 1 and 2 make one undoable change.
    // Links are replaced by their targets first (ReadDroppedFiles). True when
    // something was opened or inserted.
    bool DropFiles(const std::vector<std::string>& Files, int32_t Mode, TDoc* Target = nullptr);

    // ---- Sending and packing ---------------------------------------------
    // A file for each document: its own file when it is saved, unchanged and
    // not opened from a copy (Temporary false), else a copy written in the
    // private temporary folder (Temporary true). False at the first write that
    // fails (its message was shown); the copies written so far stay listed.
    struct TTempCopy {
        std::string Path;
        bool Temporary = false;
    };
    bool SaveDocsToTemp(const std::vector<TDoc*>& Docs, std::vector<TTempCopy>& List);
    static void DeleteTempCopies(std::vector<TTempCopy>& List);
    // A ZIP file of the documents under their file names; a failed one is deleted.
    bool SaveDocsAsZip(const std::vector<TDoc*>& Docs, const std::string& ZipPath);
    // A new mail message with the documents attached; the copies are deleted afterwards.
    bool SendDocsByMail(const std::vector<TDoc*>& Docs);

    // ---- Finding ---------------------------------------------------------
    TDoc* FindDoc(const std::string& Path, bool Normalize) const;
    bool IsFileOpen(const std::string& Path) const { return FindDoc(Path, true) != nullptr; }
    TDoc* FindDocByKey(int32_t DocSerial) const;
    bool Contains(const TDoc* Doc) const;
    // Sorting by file name without folder, ignoring case; ties by document number.
    bool CompareDocNames(int32_t A, int32_t B) const;
    void ActivateDoc(TDoc& Doc);
    // The Document Bar's order: a document moved to a place of the list (the
    // place counted before it leaves), and the list sorted by file name.
    void MoveDoc(int32_t From, int32_t To);
    void SortDocsByName();

    // ---- Start-up --------------------------------------------------------
    void StartUp();
    void ReopenSessionDocs();

    // ---- Templates -------------------------------------------------------
    static std::string GetTemplatesFolder();   // with trailing "/"
    static bool EnsureTemplatesFolder();
    static bool IsInTemplatesFolder(const std::string& Path);
    static bool IsBuiltinTemplatePath(const std::string& Path);
    // Reads the document from the built-in template of the path's file name.
    static bool LoadBuiltinTemplate(const std::string& Path, TDoc& Doc);
    // The template's document; Owned tells that the caller frees it.
    TDoc* GetTemplateDoc(const std::string& Name, bool& Owned);
    void CopyTemplateIntoNewDoc(TDoc& Doc, const std::string& TemplateName, int32_t FormatId, uint8_t TemplateFlags);
    static void InstallBuiltinTemplates();
    // Asks whether the change Message names goes into the default template; on
    // Yes applies it to the template's document, which is saved unless it is
    // open (an open one keeps the change unsaved). True when applied.
    bool ChangeTemplate(const std::string& Message, const std::function<void(TDoc& Template)>& Change);
    static void ListTemplateFiles(std::vector<std::string>& List);
    void ListTemplateCandidates(std::vector<std::string>& List) const;

    // ---- Fast navigation -------------------------------------------------
    void ValidateFastNavSlots();
    // Jumps to the marks of slot 0-9; false when the slot is empty. The first
    // jump remembers where it came from (DispatcherReturnPlace).
    bool GoToFastNavSlot(int32_t Slot);

    // ---- Views of all documents ------------------------------------------
    // Two documents side by side in the frame; two nullptrs end it (and put
    // both windows and zooms back as they were).
    void SideBySide(TDoc* First, TDoc* Second);
    bool SideBySideOn() const { return FSideBySide.On; }
    TDoc* SideBySideFirst() const { return FSideBySide.First; }
    TDoc* SideBySideSecond() const { return FSideBySide.Second; }
    // The pair's documents change places: their windows exchange placements,
    // and what each gets back at the end (state, rectangle, zoom) goes with it.
    void SwapSideBySide();
    // Every window not minimised arranges its controls again and re-applies its zoom.
    void RelayoutAll();
    // Every document laid out anew (installed fonts changed).
    void ReformatAll();
    void ClearFindHighlights();
    // The palette the document paints with: the default one in print preview.
    static void SelectPalette(TDoc* Doc);

private:
    void AddToRecentLists(const std::string& Path);
    void RegisterAndShow(TDoc& Doc, bool WasActiveBefore);
    void ApplyWritingData(TDoc& Doc);
    void ApplySideBySideZoom(TDoc& Doc, int32_t Percent, int32_t Kind);
    // Ends side-by-side viewing; Leaving (when not nullptr) is about to be removed.
    void EndSideBySide(TDoc* Leaving);
    std::vector<TDoc*> FDocuments;
    struct TSideBySideState {
        bool On = false;
        TDoc* First = nullptr;
        TDoc* Second = nullptr;
        TDoc* WasActive = nullptr;
        TDocWindowPlacement Placement[2];
        int32_t Zoom[2] = {100, 100};
        int32_t ZoomKind[2] = {0, 0};
    } FSideBySide;
};

// Puts the view elements of the document's view (print preview or normal)
// into effect: the mouse mode that view asks for (print preview: the preview
// set's, normal view: none), with the document made current.
void ApplyViewElementsFor(TDoc* Doc);

// The files of a drop as they are handled: cut at a zero byte, a symbolic
// link or a ".desktop" link to a local file replaced by its target, and in mode
// 1 an internet shortcut (".url") replaced by a private temporary file holding
// only its address. Nothing is run.
std::vector<std::string> ReadDroppedFiles(const std::vector<std::string>& Names, int32_t Mode);
// The local files of a drag's text/uri-list.
std::vector<std::string> DroppedFileNames(const QMimeData& Data);

// Attaches the files to a new message of the mail program, named as Names
// (without folders; a repeated name becomes "Name (1).ext" ...). The copies go
// to a new private temporary folder, removed with the program's temporary files
// at exit (the mail program may read them late). False (after
// "Error launching mail client.") when the mail program cannot be started.
bool SendFilesByMail(const std::vector<std::string>& Names, const std::vector<std::string>& Paths);
// The attachment names SendFilesByMail gives.
std::vector<std::string> MailAttachmentNames(const std::vector<std::string>& Names);

// A document project file: the extension ".qdpr" in any case.
bool IsDocProjectFile(const std::string& Path);

// The dispatcher of the running program (nullptr before start-up made it and
// after shut-down freed it).
TDocDispatcher* DocDispatcher();
void CreateDocDispatcher();
void FreeDocDispatcher();

// A new document exactly as "Create a new document" makes it, never with the
// template window; the newest document, or nullptr.
TDoc* NewDocumentByCommand();

// The name the emergency save proposes: the path without its extension,
// "_Emergency saving", then the extension.
std::string EmergencySaveName(const std::string& Path);

} // namespace qv
