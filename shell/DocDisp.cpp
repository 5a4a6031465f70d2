// The document dispatcher: the list of open documents, opening, making and
// removing documents, the built-in templates and the dispatcher's start-up.
#include "shell/DocDisp.h"

#include "files/SaveCommands.h"

#include "commands/Command.h"
#include "commands/ViewCommands.h"
#include "commands/WindowCommands.h"
#include "document/Doc.h"
#include "files/Backups.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/Links.h"
#include "foundation/Memory.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Pictures.h"
#include "foundation/SystemServices.h"
#include "foundation/Utils.h"
#include "layout/FastNav.h"
#include "platform/Application.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace qv {

// Starts with a zero character, which no file path can contain, so it never equals a real file's
// name. It is built from two pieces because a plain literal would end at the zero.
const std::string VizoBankMarkerPath = std::string(1, '\0') + "vizobank";

namespace {

// Owns the dispatcher; DocDispatcher() lends the pointer and answers nullptr before creation and
// from the start of FreeDocDispatcher.
std::unique_ptr<TDocDispatcher> TheDispatcher;

// For hooks without arguments: one that is not connected is skipped, so the dispatcher also runs
// without window code.
void CallHook(const std::function<void()>& Hook) {
    if (Hook) Hook();
}

std::string LowerAscii(std::string Text) {
    // The cast matters: tolower is undefined for negative values, which the bytes of non-ASCII
    // names can be where char is signed.
    for (char& C : Text) C = char(std::tolower(static_cast<unsigned char>(C)));
    return Text;
}

// The system's full path of a name: relative names against the current folder,
// "." and ".." resolved. Links are left as they are (the file is named as the
// user named it).
std::string DispatcherFullPath(const std::string& Path) {
    if (Path.empty()) return Path;
    std::error_code Error;
    std::filesystem::path Full = std::filesystem::absolute(Path, Error);
    if (Error) return Path;
    // Works on the text alone, so the file need not exist: "/a/b/../c.rtf" becomes "/a/c.rtf".
    return Full.lexically_normal().string();
}

// OpenDoc shows files with other extensions, or with none, in the text view, so a format added to
// the program needs its extension here to open in the normal view.
bool IsDocumentExtension(const std::string& Extension) {
    static const char* const Known[] = {"rtf", "doc", "docx", "odt", "cod", "wri", "txt"};
    const std::string E = LowerAscii(Extension);
    return std::any_of(std::begin(Known), std::end(Known), [&](const char* K) { return E == K; });
}

std::string ExtensionWithoutDot(const std::string& Path) {
    std::string E = ExtractFileExt(Path);
    if (!E.empty() && E[0] == '.') E.erase(0, 1);
    return E;
}

// The built-in template resource of a template file name; empty for other names.
std::string BuiltinTemplateResource(const std::string& FileName) {
    // Case is ignored here, while IsBuiltinTemplatePath compares exactly.
    const std::string Name = LowerAscii(FileName);
    if (Name == "normal.rtf") return "NORMAL";
    if (Name == "plain.rtf") return "PLAIN";
    return {};
}

// Sets a flag for the length of a block, also when an exception leaves it. A flag that was set
// before stays set, so nested scopes of the same bit do not clear it for the outer one. Only the
// own bit is touched at the end; changes to other bits in between are kept.
struct TFlagScope {
    TFlagScope(uint16_t& Flags, uint16_t Bit) : FFlags(Flags), FBit(Bit), FWasSet((Flags & Bit) != 0) { Flags |= Bit; }
    ~TFlagScope() {
        if (!FWasSet) FFlags &= uint16_t(~FBit);
    }
    uint16_t& FFlags;
    uint16_t FBit;
    bool FWasSet;
};

} // namespace

bool IsDocProjectFile(const std::string& Path) { return LowerAscii(ExtensionWithoutDot(Path)) == "qdpr"; }

TDocDispatcher* DocDispatcher() { return TheDispatcher.get(); }

void CreateDocDispatcher() {
    if (!TheDispatcher) TheDispatcher = std::make_unique<TDocDispatcher>();
}

void FreeDocDispatcher() {
    // The accessor answers nil while the documents go, as it does for the frame.
    std::unique_ptr<TDocDispatcher> Dispatcher = std::move(TheDispatcher);
    Dispatcher.reset();
}

constexpr int32_t NoPictureKind = 255;

// "/docs/a.rtf" gives "/docs/a_Emergency saving.rtf", so the copy stands beside the document and
// keeps its type. Without an extension the addition ends the name.
std::string EmergencySaveName(const std::string& Path) {
    const std::string Extension = ExtractFileExt(Path);
    const std::string Base = Path.substr(0, Path.size() - Extension.size());
    return Base + "_Emergency saving" + Extension;
}

// ---------------------------------------------------------------------------

TDocDispatcher::TDocDispatcher() {
    // The session list is copied from the options now and opened later by ReopenSessionDocs. The
    // queries installed below capture this dispatcher, which is why the destructor has to take
    // them out again.
    DocsToReopen = Options.LoadSave.DocsToReload;
    DocToActivate = Options.LoadSave.ReloadDoc_ToActivate;
    TDispatcherQueries& Q = DispatcherQueries();
    Q.IsOpenDocument = [this](const TDoc& Doc) { return Contains(&Doc); };
    Q.FindBySerial = [this](int32_t Serial) { return FindDocByKey(Serial); };
    Q.Activate = [this](TDoc& Doc) { ActivateDoc(Doc); };
    Q.TemplateDoc = [this](const std::string& Name, bool& Owned) { return GetTemplateDoc(Name, Owned); };
    // Unlike the queries above, this one asks for the dispatcher at each call, so it finds
    // nothing, instead of a half-destroyed list, while the dispatcher is being freed.
    SetOpenDocFinder([](const std::string& Name) -> TDoc* {
        return DocDispatcher() ? DocDispatcher()->FindDoc(Name, false) : nullptr;
    });
}

TDocDispatcher::~TDocDispatcher() {
    while (!FDocuments.empty()) {
        try {
            RemoveDoc(FDocuments.back(), true);
        } catch (...) {
            // RemoveDoc always takes the document out; keep going with the rest.
        }
    }
    // Done after the loop, so that the queries still answer while documents are being removed;
    // they must not outlive this object.
    DispatcherQueries() = TDispatcherQueries{};
    SetOpenDocFinder(nullptr);
}

// Compares pointers and never reads the document, so it can also be asked about one that may be
// freed by now. A null pointer is not contained.
bool TDocDispatcher::Contains(const TDoc* Doc) const {
    return Doc && std::find(FDocuments.begin(), FDocuments.end(), Doc) != FDocuments.end();
}

// Tells the user itself when the limit is reached, so callers just return.
bool TDocDispatcher::CanAddDocument() {
    if (int32_t(FDocuments.size()) < MaxOpenDocuments) return true;
    ShowInfoBox(FormatMessage("No more than %d documents can be opened at a time. Please close some of the presently "
                              "opened documents before opening or creating any new document.",
                              std::to_string(MaxOpenDocuments)));
    return false;
}

// Searches from the end, so the document added last wins when two have the same name. Without
// Normalize the name must be written exactly as DocFileName holds it.
TDoc* TDocDispatcher::FindDoc(const std::string& Path, bool Normalize) const {
    std::string Name = Path;
    if (Normalize) {
        Name = DispatcherFullPath(Name);
        FixPortableDriveLetter(Name);
    }
    // File names on this system differ by case: two names that differ only in
    // case are two files, so names compare exactly.
    for (auto It = FDocuments.rbegin(); It != FDocuments.rend(); ++It)
        if ((*It)->DocFileName == Name) return *It;
    return nullptr;
}

TDoc* TDocDispatcher::FindDocByKey(int32_t DocSerial) const {
    for (auto It = FDocuments.rbegin(); It != FDocuments.rend(); ++It)
        if ((*It)->DocSerial == DocSerial) return *It;
    return nullptr;
}

// A and B are places in FDocuments, not serials, and a place outside the list throws. Folders do
// not count; equal file names go by serial, which gives the sort a definite order.
bool TDocDispatcher::CompareDocNames(int32_t A, int32_t B) const {
    const TDoc& DA = *FDocuments.at(size_t(A));
    const TDoc& DB = *FDocuments.at(size_t(B));
    const int Order = CompareTextInUserLocale(AnsiToWide(ExtractFileName(DA.DocFileName)),
                                              AnsiToWide(ExtractFileName(DB.DocFileName)), true);
    if (Order != 0) return Order < 0;
    return DA.DocSerial < DB.DocSerial;
}

void TDocDispatcher::MoveDoc(int32_t From, int32_t To) {
    const int32_t Count = int32_t(FDocuments.size());
    if (From < 0 || From >= Count) return;
    To = std::clamp(To, 0, Count);
    // To is a place counted before the document is taken out, so it drops by one when the document
    // moves towards the end. Moving A in A B C D from 0 to 3 gives B C A D. A To equal to From or
    // to From + 1 changes nothing.
    if (To > From) --To;
    if (To == From) return;
    TDoc* Doc = FDocuments[size_t(From)];
    FDocuments.erase(FDocuments.begin() + From);
    FDocuments.insert(FDocuments.begin() + To, Doc);
}

void TDocDispatcher::SortDocsByName() {
    // Places are sorted instead of the list itself, because CompareDocNames looks its documents up
    // in FDocuments, which must not change during the sort.
    std::vector<int32_t> Order(FDocuments.size());
    for (size_t I = 0; I < Order.size(); ++I) Order[I] = int32_t(I);
    std::stable_sort(Order.begin(), Order.end(), [this](int32_t A, int32_t B) { return CompareDocNames(A, B); });
    std::vector<TDoc*> Sorted;
    for (int32_t I : Order) Sorted.push_back(FDocuments[size_t(I)]);
    FDocuments = std::move(Sorted);
}

void TDocDispatcher::ActivateDoc(TDoc& Doc) {
    if (Hooks.ActivateWindow) Hooks.ActivateWindow(Doc);
    // A document without a window (no window code) is made active here; a window
    // makes its document active when it becomes the active child.
    if (!Doc.Window) SetActiveDoc(&Doc);
}

void TDocDispatcher::AddToRecentLists(const std::string& Path) {
    // The program's own list; the desktop's shared list of recent files is
    // left to the programs that own it.
    OptionsHolder().FileLists[flRecentDocs].AddRecent(Path);
    OptionsHolder().FileLists[flOpenDocFolders].AddRecent(ExtractFilePath(Path));
}

// Takes the first entry with the document's key and leaves the document untouched if there is
// none. The clip container's document has a fixed key instead of its file name. The first stored
// value is multiplied by 1000: 90 becomes 90000.
void TDocDispatcher::ApplyWritingData(TDoc& Doc) {
    const std::string Key = Doc.FileState.VizoBank ? std::string("Varodu Vizo") : Doc.DocFileName;
    for (const TWritingDataEntry& E : OptionsHolder().WritingData) {
        if (E.Path != Key) continue;
        Doc.EditingTime = double(E.Values[0]) * 1000.0;
        Doc.TypedCharCount = E.Values[1];
        return;
    }
}

void TDocDispatcher::RegisterAndShow(TDoc& Doc, bool WasActiveBefore) {
    // The document enters the list before the hooks run, since captions and buttons are made from
    // the list.
    FDocuments.push_back(&Doc);
    CallHook(Hooks.UpdateDocCaptions);
    CallHook(Hooks.DocBarRebuild);
    DisableWindowAnimation();
    try {
        // A window is opened maximized only if no document was active before it; otherwise the
        // hook is told not to. That is why callers ask for the active document before they add the
        // new one.
        if (Hooks.ShowDocWindow) Hooks.ShowDocWindow(Doc, Options.Maximize != 0 && !WasActiveBefore);
    } catch (...) {
        // Animation has to come back on both ways out, and the exception still reaches the caller.
        RestoreWindowAnimation();
        throw;
    }
    RestoreWindowAnimation();
    if (!Doc.Window) SetActiveDoc(&Doc);
}

// ---------------------------------------------------------------------------
// Opening

bool TDocDispatcher::OpenFile(const std::string& Given) {
    // A project is no document itself, so it passes the limit here; its files are not counted at
    // this point.
    const bool Project = IsDocProjectFile(Given);
    if (!Project && !CanAddDocument()) return false;
    std::string Path = Given;
    FixPortableDriveLetter(Path);

    // Picture kinds run from 0 (BMP) to 5 (PNG); 255 is no picture.
    if (!Project && Hooks.PictureKindOfFile && Hooks.PictureKindOfFile(Path) != NoPictureKind) {
        // A picture is not opened as a file: a new document is made and the picture is put into
        // it.
        TDoc* Doc = NewDocumentByCommand();
        if (!Doc) return false;
        CommandManager().ExecuteCommand(9081);
        CommandManager().ExecuteCommand(4220);
        if (Hooks.PastePictureFile) Hooks.PastePictureFile(*Doc, Path);
        // Inserting the picture counted as editing. With the steps dropped and the mark cleared,
        // the document closes like an untouched one.
        Doc->DiscardUndoSteps();
        Doc->SetModified(false);
        const std::string Default = Doc->DocFileName;
        // Folder and extension come from the new document, the name from the picture:
        // "/docs/New.rtf" and "/pics/cat.png" give "/docs/cat.rtf". If an open document has that
        // name already, the default one is kept.
        const std::string Name = ExtractFilePath(Default) + RemoveFileExt(ExtractFileName(Path)) + ExtractFileExt(Default);
        if (!FindDoc(Name, false)) {
            Doc->DocFileName = Name;
            CallHook(Hooks.UpdateDocCaptions);
            CallHook(Hooks.DocBarRebuild);
            RequestUIUpdate();
        }
        return true;
    }

    if (Project) {
        // The flag is set below for as long as the project hook runs, so a project named inside a
        // project is refused instead of opening without end.
        if (Flags & ddfOpeningProject) return false;
        const std::string OpenProject = Hooks.OpenProjectName ? Hooks.OpenProjectName() : std::string();
        // During start-up a project opens only as the first thing: not over another project and
        // not beside documents that are already open.
        if ((Flags & ddfStartingUp) && (!OpenProject.empty() || !FDocuments.empty())) return false;
        if (!OpenProject.empty() && LowerAscii(OpenProject) == LowerAscii(Path)) return false;
        if (!Hooks.OpenDocProject) return false;   // projects are not there
        TFlagScope Opening(Flags, ddfOpeningProject);
        return Hooks.OpenDocProject(Path);
    }
    return OpenDoc(Path, dfDetect, (Flags & ddfReopeningSession) ? 0x05 : odfPlainOpen);
}

// Answers true only when a document was added to the list. A file that is already open is brought
// to the front and gives false, unless the user chooses to revert; then the open document is
// removed and the file is read anew. Until the reading has succeeded nothing is registered, so a
// failure leaves the list without the new document.
bool TDocDispatcher::OpenDoc(const std::string& Given, int32_t FormatId, uint8_t OpenFlags) {
    const bool Vizo = Given == VizoBankMarkerPath;
    std::string Path = Given;
    if (!Path.empty() && !Vizo) Path = DispatcherFullPath(Path);

    if (!Vizo) {
        if (TDoc* Open = FindDoc(Path, true)) {
            ActivateDoc(*Open);
            bool Revert = false;
            // An untitled document, or one restored from a safe copy, counts as changed even
            // without edits, as its text may differ from the file on the disk. During start-up the
            // question is not asked and the open document stays.
            const bool Changed =
                Open->Modified || Open->Switch(dsUntitled) || Open->FileState.RestoredFromSafeCopy;
            if (!(Flags & ddfStartingUp) && Changed) {
                const std::string Question =
                    "You are trying to open \"" + Path +
                    "\". This document is already being edited in Quenvale.\rDo you want to ignore all possible "
                    "changes made to the currently open document and revert to the version of \"" +
                    Path + "\" that was last saved on your hard drive?";
                Revert = ShowOptionalMessageBox(Question, mkConfirmation, 1) == mrYes;
            }
            if (!Revert) {
                if (!(OpenFlags & odfNotRecent)) AddToRecentLists(Path);
                CallHook(Hooks.UpdateDocCaptions);
                return false;
            }
            try {
                // Open must not be used after this, as RemoveDoc may have freed it. The name is
                // now unused in the list, and the file is read below like one that was not open.
                RemoveDoc(Open, true);
            } catch (...) {
            }
        }
    }

    // Safe copies are let in beyond the limit, so that rescued work is not refused for want of a
    // place.
    if (!(OpenFlags & odfSafeCopy) && !Vizo && !CanAddDocument()) return false;

    // Read now, because showing the new document may make it the active one.
    const bool WasActive = ActiveDoc() != nullptr;
    TDoc* Doc = nullptr;
    // Owns the document until it is registered, so every early return frees it. The clip
    // container's document is not put here, as it belongs to the container.
    std::unique_ptr<TDoc> Made;
    if (Vizo) {
        Doc = Hooks.VizoBankDoc ? Hooks.VizoBankDoc() : nullptr;
        // The container's document can stand in the list once; a second request does nothing.
        if (!Doc || Contains(Doc)) return false;
    } else {
        Made = std::make_unique<TDoc>(false);
        Doc = Made.get();
        const std::string Extension = LowerAscii(ExtensionWithoutDot(Path));
        Doc->ViewMode = (Extension == "txt" || !IsDocumentExtension(Extension)) ? Options.ViewModeTXT : Options.ViewMode;
        if (OpenFlags & odfSafeCopy) Doc->FileState.RestoredFromSafeCopy = true;

        TFlagScope Reading(Flags, ddfReadingFile);
        // The first document of the start-up is read before the message loop runs:
        // the window paints and the progress moves meanwhile. No document stands in
        // the window yet, and input, closing, timers and sockets wait until the
        // loop runs, so nothing meets this one half-read.
        TPaintWhileReading Paint((Flags & ddfStartingUp) && FDocuments.empty());
        bool Read;
        // A file on the disk goes before the built-in template of the same path, so an edited
        // template is used. The built-in one serves when the file is missing.
        if (FileExists(Path) || !IsBuiltinTemplatePath(Path)) {
            TDocOpeningOptions Request;
            Request.Format = FormatId;
            Request.FileName = Path;
            TOpenFlags OpenMarks;
            OpenMarks.RestoringSafeCopy = (OpenFlags & odfSafeCopy) != 0;
            OpenMarks.ReadOnly = (Flags & ddfOpenReadOnly) != 0;
            OpenMarks.NoCopyQuestion = (Flags & ddfNoCopyOffer) != 0;
            Read = OpenDocument(*Doc, Request, OpenMarks);
        } else {
            Read = LoadBuiltinTemplate(Path, *Doc);
        }
        if (!Read) return false;   // Made frees the document
        if (OpenFlags & odfSafeCopy) {
            // The safe copy's own name says nothing of the document it keeps: the
            // view follows the name the document has again.
            const std::string Own = LowerAscii(ExtensionWithoutDot(Doc->DocFileName));
            const uint8_t View = (Own == "txt" || !IsDocumentExtension(Own)) ? Options.ViewModeTXT : Options.ViewMode;
            if (Doc->ViewMode != View) Doc->SetViewMode(View);
        }
    }

    if (Vizo) Doc->Selection->Clear();
    // Done after the reading, because the entry is looked up by the name the document has by then.
    ApplyWritingData(*Doc);
    if (!(OpenFlags & (odfSafeCopy | odfNotRecent)) && !Vizo) AddToRecentLists(Path);

    // From here the list owns the document, and RemoveDoc is what frees it.
    Made.release();
    RegisterAndShow(*Doc, WasActive);

    // The empty document made at start-up goes when the first real one comes.
    if (DocsCreated == 1 && (Options.General.Flags & 0x01) && !Vizo && !FDocuments.empty()) {
        TDoc* First = FDocuments.front();
        if (First != Doc && First->Switch(dsUntitled) && First->UndoList.empty()) {
            try {
                RemoveDoc(First, true);
            } catch (...) {
            }
        }
    }
    ++DocsCreated;
    if (!(Flags & ddfReopeningSession)) CallHook(Hooks.ClearStatusMessage);
    CallHook(Hooks.DocBarRefresh);
    return true;
}

// ---------------------------------------------------------------------------
// Making new documents

bool TDocDispatcher::NewDocument(const std::string& TemplateName, int32_t FormatId, uint8_t TemplateFlags) {
    if (!CanAddDocument()) return false;
    const bool WasActive = ActiveDoc() != nullptr;
    std::unique_ptr<TDoc> Doc;
    try {
        // Failures leave by exceptions in two stages. Before the document is listed, the pointer
        // frees it; afterwards the inner handler takes it out and deletes it. The outer handler
        // turns both into false.
        Doc = std::make_unique<TDoc>(false);
        Doc->ViewMode = FormatId == dfText ? Options.ViewModeTXT : Options.ViewMode;
        CopyTemplateIntoNewDoc(*Doc, TemplateName, FormatId, TemplateFlags);
        if (Doc->FormatId == dfEncrypted) {
            // A refused password ends the making here, before the document is in the list.
            if (!AskSavingPassword(*Doc)) Abort();
        }
        Doc->InitNew();
        // Listed before the pointer lets go, so that the document is still freed if the list
        // cannot grow.
        FDocuments.push_back(Doc.get());
        TDoc* Raw = Doc.release();
        try {
            CallHook(Hooks.UpdateDocCaptions);
            CallHook(Hooks.DocBarRebuild);
            DisableWindowAnimation();
            try {
                if (Hooks.ShowDocWindow) Hooks.ShowDocWindow(*Raw, Options.Maximize != 0 && !WasActive);
            } catch (...) {
                RestoreWindowAnimation();
                throw;
            }
            RestoreWindowAnimation();
            // The updated fields would count as the user's edits, so the undo steps, the saved
            // position and the modified mark are reset after this line, not before it.
            Raw->UpdateFieldsInRange(nullptr, Raw->GetMainTextRange());
            Raw->DiscardUndoSteps();
            Raw->SavedIndex = Raw->UndoIndex;
            Raw->SetModified(false);
            if (!Raw->Window) SetActiveDoc(Raw);
        } catch (...) {
            // The half-made document goes again.
            FDocuments.erase(std::find(FDocuments.begin(), FDocuments.end(), Raw));
            // The active document must not point at one that is about to be deleted.
            if (ActiveDoc() == Raw) SetActiveDoc(nullptr);
            delete Raw;
            throw;
        }
    } catch (...) {
        return false;
    }
    ++DocsCreated;
    CallHook(Hooks.ClearStatusMessage);
    CallHook(Hooks.DocBarRefresh);
    return true;
}

// Passes template flags 0, with which CopyTemplateIntoNewDoc ignores the empty name and takes the
// default template of the format.
TDoc* NewDocumentByCommand() {
    TDocDispatcher* D = DocDispatcher();
    if (!D) return nullptr;
    // "Create a new document" without the template window: the default
    // template of the default format.
    D->NewDocument(std::string(), Options.General.DefDocTemplates.DefDocFmt, 0);
    return D->Documents().empty() ? nullptr : D->Documents().back();
}

// ---------------------------------------------------------------------------
// Removing

void TDocDispatcher::RemoveDoc(TDoc* Doc, bool FreeWindowAtOnce) {
    // Everything that may keep a pointer to the document lets go of it first, and the document is
    // freed near the end. Most hooks are called inside their own try blocks, so that one failure
    // does not leave the document half removed. A document that is not in the list is ignored, so
    // a second call with the same pointer does nothing.
    if (!Doc) return;
    auto It = std::find(FDocuments.begin(), FDocuments.end(), Doc);
    if (It == FDocuments.end()) return;
    const bool Terminating = ApplicationTerminating();
    DisableWindowAnimation();

    try {
        // The side by side view is ended while both documents still exist and are listed.
        if (FSideBySide.On && (Doc == FSideBySide.First || Doc == FSideBySide.Second)) EndSideBySide(Doc);
    } catch (...) {
    }
    // The view and window commands forget what they keep of its window.
    ForgetDocInViewCommands(*Doc);
    ForgetDocInWindowCommands(*Doc);
    try {
        // When the last document closes, its window tells how the next one should open. At the
        // program's end this is skipped, and so it is if the document's window is not the active
        // one.
        if (!Terminating && FDocuments.size() == 1 && (!Hooks.IsActiveChild || Hooks.IsActiveChild(*Doc))) {
            if (Doc->PrintPreview) Doc->RestoreOwnZoom();
            if (Hooks.IsWindowMaximized) Options.Maximize = Hooks.IsWindowMaximized(*Doc) ? 1 : 0;
        }
    } catch (...) {
    }

    // From here the lookups no longer find the document, though it still exists.
    FDocuments.erase(It);
    auto Selected = std::find(SelectedDocs.begin(), SelectedDocs.end(), Doc);
    if (Selected != SelectedDocs.end()) {
        SelectedDocs.erase(Selected);
        // One remaining document is no multiple selection, so the rest is cleared too.
        if (SelectedDocs.size() == 1) SelectedDocs.clear();
        if (!Terminating) {
            try {
                CallHook(Hooks.DocBarRebuild);
            } catch (...) {
            }
            RequestUIUpdate();
        }
    }
    if (DispatcherReturnPlace().Doc == Doc) DispatcherReturnPlace() = TReturnPlace{};
    ForgetFastNavMarks(*Doc);
    ValidateFastNavSlots();
    try {
        // The bar's buttons hold plain pointers to their documents, so they are made again from
        // the shortened list before the document is deleted.
        CallHook(Hooks.DocBarRebuild);
    } catch (...) {
    }

    // Cleared before the delete, so that nothing reaches the freed document through the active
    // one.
    if (ActiveDoc() == Doc) SetActiveDoc(nullptr);
    // A closed document takes its safe copy with it; only a crash leaves one
    // behind to be offered at the next start.
    try {
        if (!Doc->FileState.SafeCopyPath.empty()) DeleteSafeCopy(*Doc);
        if (!Doc->FileState.UntitledBackups.empty()) DeleteUntitledBackups(*Doc);
    } catch (...) {
    }
    if (Doc->FileState.VizoBank) {
        // The clip container keeps its document; it only leaves the list.
    } else {
        // Has to be set before the delete, which is the document's last chance to see it.
        if (FreeWindowAtOnce) Doc->SetSwitch(dsDestroyWindowWithDoc, true);
        delete Doc;
    }
    RestoreWindowAnimation();

    // With nothing left to edit, the floating windows go and the interface is refreshed. This
    // comes after the delete, so the hooks meet an empty list.
    if (FDocuments.empty()) {
        SetActiveDoc(nullptr);
        try {
            CallHook(Hooks.RefreshUI);
            CallHook(Hooks.HideFloatingWindows);
        } catch (...) {
        }
    }
    try {
        CallHook(Hooks.DocBarRefresh);
    } catch (...) {
    }
    RequestUIUpdate();
}

void TDocDispatcher::ValidateFastNavSlots() {
    // The Fast Navigation unit owns the rule (closed documents, vanished or
    // unmarked fields, the option off).
    ::qv::ValidateFastNavSlots();
}

// ---------------------------------------------------------------------------
// Start-up

void TDocDispatcher::ReopenSessionDocs() {
    // With this flag OpenFile passes other opening flags and OpenDoc leaves the status message
    // alone; the message is cleared once at the end instead of after each file.
    TFlagScope Reopening(Flags, ddfReopeningSession);
    std::string Rest = DocsToReopen;
    while (!Rest.empty()) {
        const size_t Semicolon = Rest.find(';');
        // The last item has no semicolon, and substr then takes all that remains. "a.rtf;;b.rtf"
        // gives two files, as the empty item between them is skipped.
        const std::string Item = Rest.substr(0, Semicolon);
        Rest = Semicolon == std::string::npos ? std::string() : Rest.substr(Semicolon + 1);
        if (Item.empty()) continue;
        // The answer is not looked at, so a file that is gone does not keep the rest of the
        // session from opening.
        OpenFile(DispatcherFullPath(ExpandPortablePath(Item)));
    }
    if (!DocToActivate.empty()) {
        // Comes after the loop because each opened document may become the active one. A name that
        // is not among the open documents is forgotten.
        if (TDoc* Doc = FindDoc(DocToActivate, true)) ActivateDoc(*Doc);
        else DocToActivate.clear();
    }
    CallHook(Hooks.ClearStatusMessage);
}

void TDocDispatcher::StartUp() {
    TFlagScope Starting(Flags, ddfStartingUp);
    // The steps depend on this order: templates come first because new documents are made from
    // them, and safe copies are offered before the session is opened.
    InstallBuiltinTemplates();
    if (!SafeCopiesFound.empty() && Hooks.OfferSafeCopies) Hooks.OfferSafeCopies(SafeCopiesFound);
    SafeCopiesFound.clear();

    // Mode 2 prints the given files and quits, so the last session is not opened for it.
    if (CommandLineMode != 2) ReopenSessionDocs();
    if (CommandLineMode == 1 || CommandLineMode == 2) {
        for (const std::string& File : CommandLineFiles) {
            std::string Path = File;
            // A shortcut is followed to its target first, so that the document is opened and
            // listed under its own path.
            if (LowerAscii(ExtensionWithoutDot(Path)) == "lnk" || LowerAscii(ExtensionWithoutDot(Path)) == "desktop")
                Path = ResolveShellLink(Path);
            Path = DispatcherFullPath(Path);
            if (!OpenFile(Path)) break;
            DocToActivate = Path;
        }
        if (CommandLineMode == 2) {
            // The loop runs over a copy, because printing may close documents and change the list.
            // Contains then skips those already freed.
            const std::vector<TDoc*> ToPrint = FDocuments;
            for (TDoc* Doc : ToPrint) {
                if (!Contains(Doc)) continue;
                ActivateDoc(*Doc);
                if (Hooks.PrintDocument) Hooks.PrintDocument(*Doc);
            }
            CallHook(Hooks.PostQuit);
        }
    }

    std::string InitDir = Options.Internal.InitDir;
    if (InitDir.empty()) InitDir = GetDataFolder(4) + "Documents/";
    std::error_code Error;
    std::filesystem::current_path(InitDir, Error);   // a folder that is gone leaves the current one

    CallHook(Hooks.UpdateDocCaptions);
    // An empty document is made only if nothing was opened, the program is not just printing, and
    // neither the options nor the command line are against it. It is the one OpenDoc removes when
    // the first real document comes.
    if (FDocuments.empty() && CommandLineMode < 2 && (Options.General.Flags & 0x01) &&
        !HasCommandLineSwitch(clsDontCreateNewDoc))
        NewDocumentByCommand();
    if ((Options.View.Flags & 0x10) && Hooks.ShowVizoBankAtIdle) Hooks.ShowVizoBankAtIdle();
}

// ---------------------------------------------------------------------------
// Templates

std::string TDocDispatcher::GetTemplatesFolder() { return qv::GetTemplatesFolder(); }

// What counts is whether the folder is there afterwards, so one that existed before is as good as
// a new one.
bool TDocDispatcher::EnsureTemplatesFolder() {
    const std::string Folder = GetTemplatesFolder();
    CreateFolderTree(Folder);
    return FolderExists(Folder);
}

bool TDocDispatcher::IsInTemplatesFolder(const std::string& Path) {
    const std::string Folder = GetTemplatesFolder();
    // The folder ends with a separator, so subfolders count but neighbours do not: with
    // "/data/Templates/", a file in "/data/Templates/Letters/" is inside and one in
    // "/data/Templates2/" is not.
    return ExtractFilePath(Path).size() >= Folder.size() && Path.compare(0, Folder.size(), Folder) == 0;
}

// Tells only that the path is a built-in one's, not that a file exists there; callers test that
// themselves.
bool TDocDispatcher::IsBuiltinTemplatePath(const std::string& Path) {
    const std::string Folder = GetTemplatesFolder();
    return Path == Folder + "Normal.rtf" || Path == Folder + "Plain.rtf";
}

bool TDocDispatcher::LoadBuiltinTemplate(const std::string& Path, TDoc& Doc) {
    const std::string Resource = BuiltinTemplateResource(ExtractFileName(Path));
    TResourceData Data;
    if (!Resource.empty()) Data = GetResourceData(Resource, "DOCTEMPLATE");
    TDocOpeningOptions Request;
    Request.FromMemory = 1;
    Request.Format = dfRtf;
    Request.FileName = Path;
    Request.Data = Data.Data;
    Request.Size = int32_t(Data.Size);
    const bool Read = OpenDocument(Doc, Request, TOpenFlags{});
    // Set after the reading, whether it succeeded or not, so the document bears the template's
    // path although its text came from memory.
    Doc.DocFileName = Path;
    return Read;
}

// Never gives nullptr. An open document is taken first, so its unsaved changes go into the new
// document; then comes the file, then the built-in template. Owned tells the caller whether to
// delete the result: open documents belong to the list, loaded ones to the caller.
TDoc* TDocDispatcher::GetTemplateDoc(const std::string& Given, bool& Owned) {
    TFlagScope Loading(Flags, ddfLoadingTemplate);
    Owned = false;
    std::string Name = Given.empty() ? std::string("Normal.rtf") : Given;
    if (TDoc* Open = FindDoc(Name, false)) return Open;
    std::string Full = GetTemplatesFolder() + Name;
    if (TDoc* Open = FindDoc(Full, false)) return Open;

    const bool Builtin = IsBuiltinTemplatePath(Full);
    std::unique_ptr<TDoc> Doc;
    if (FileExists(Full)) {
        Doc = std::make_unique<TDoc>(true);
        TDocOpeningOptions Request;
        Request.Format = dfDetect;
        Request.FileName = Full;
        TOpenFlags Quiet;
        Quiet.NoPrompts = true;
        Quiet.Template = true;
        Quiet.ReadOnly = true;
        // A file that cannot be read is dropped, and the built-in template below takes its place.
        if (!OpenDocument(*Doc, Request, Quiet)) Doc.reset();
    } else if (!Builtin) {
        ShowErrorBoxFmt("Cannot open file \"%s\".", Full);
    }
    if (!Doc) {
        Doc = std::make_unique<TDoc>(true);
        // A built-in name keeps its own resource, so a missing Plain.rtf is still plain. Any other
        // name falls back to Normal.rtf.
        if (!Builtin) Full = GetTemplatesFolder() + "Normal.rtf";
        LoadBuiltinTemplate(Full, *Doc);
    }
    Owned = true;
    return Doc.release();
}

// Copies by writing the template's main text as RTF into memory and reading it into the new
// document, so the template is not changed. With TemplateFlags 0 the given name is ignored and
// FormatId decides both template and format; otherwise the name decides and FormatId is not used.
void TDocDispatcher::CopyTemplateIntoNewDoc(TDoc& Doc, const std::string& Given, int32_t FormatId,
                                            uint8_t TemplateFlags) {
    const std::string Name = TemplateFlags == 0 ? DefaultTemplateName(FormatId) : Given;
    bool Owned = false;
    TDoc* Template = GetTemplateDoc(Name, Owned);
    // Frees a template that was loaded just for this on every way out, also when Abort leaves; an
    // open one is left alone.
    std::unique_ptr<TDoc> OwnedTemplate(Owned ? Template : nullptr);

    TMemory Buffer;
    TDocSavingOptions Saving;
    Saving.ToMemory = 1;
    Saving.Output = &Buffer;
    Saving.Format = dfRtf;
    Saving.Range = Template->GetMainTextRange();
    if (WriteDocument(*Template, Saving) != WriteSucceeded) Abort();

    TDocOpeningOptions Reading;
    Reading.FromMemory = 1;
    Reading.Format = dfRtf;
    Reading.Data = Buffer.Data;
    Reading.Size = Buffer.Size;
    if (!OpenDocument(Doc, Reading, TOpenFlags{})) Abort();

    if (TemplateFlags == 0) {
        Doc.FormatId = FormatId;
    } else {
        const int32_t Own = Template->FormatId;
        // The template's format is taken over only if it is one of these five; a template in
        // another format gives a document in the default one.
        Doc.FormatId = (Own == dfRtf || Own == dfDoc || Own == dfDocx || Own == dfEncrypted || Own == dfText)
                           ? Own
                           : Options.General.DefDocTemplates.DefDocFmt;
    }
    Doc.DocFileName = Doc.MakeDefaultFileName();
    // Names compare exactly, as the file system does.
    if (TemplateFlags == 1 && Template->DocFileName == Name) {
        const std::string Extension = ExtractFileExt(Name);
        Doc.DocFileName = Doc.DocFileName.substr(0, Doc.DocFileName.size() - ExtractFileExt(Doc.DocFileName).size()) +
                          Extension;
    }
}

void TDocDispatcher::InstallBuiltinTemplates() {
    // A run that must not save settings does not write templates either; the built-in ones are
    // then loaded from the resources.
    if (HasCommandLineSwitch(clsDontSaveSettings)) return;
    if (!EnsureTemplatesFolder()) return;
    const std::string Folder = GetTemplatesFolder();
    const struct {
        const char* File;
        const char* Resource;
    } Builtins[] = {{"Normal.rtf", "NORMAL"}, {"Plain.rtf", "PLAIN"}, {"Varodu Vizo.rtf", "NORMAL"}};
    // An existing file is left as it is, so the user's changes to a template survive each start,
    // and a deleted one comes back.
    for (const auto& B : Builtins)
        if (!FileExists(Folder + B.File)) SaveResourceToFile(B.Resource, "DOCTEMPLATE", Folder + B.File);
}

void TDocDispatcher::ListTemplateFiles(std::vector<std::string>& List) {
    List.clear();
    const std::string Folder = GetTemplatesFolder();
    for (const char* Mask : {"*.rtf", "*.doc", "*.docx", "*.cod", "*.wri", "*.txt"})
        ListFilesInTree(Folder, Mask, List, false);
    for (const char* Builtin : {"Normal.rtf", "Plain.rtf"}) {
        // The built-in templates are listed even when their files are missing, since they can be
        // loaded without them. The search first keeps those on the disk from appearing twice.
        const std::string Full = Folder + Builtin;
        if (std::find(List.begin(), List.end(), Full) == List.end()) List.push_back(Full);
    }
}

// Open documents can serve as templates too and come after the files. One that is already listed
// as a file is not added again.
void TDocDispatcher::ListTemplateCandidates(std::vector<std::string>& List) const {
    ListTemplateFiles(List);
    for (const TDoc* Doc : FDocuments)
        if (std::find(List.begin(), List.end(), Doc->DocFileName) == List.end()) List.push_back(Doc->DocFileName);
}

} // namespace qv
