/*
 * Runs the file group's commands for the command manager: one group object answers whether an id
 * is enabled and then carries it out, handing tools ids on to ToolsCommands. The bodies reach
 * windows, dialogs and the document list through one shared table of optional functions, which the
 * shell has to fill before most commands become available. The enabling check tests services and
 * the current document, and many bodies then use both without testing again, so the two switches
 * must be kept in step. Closing asks about every document before it removes the first one; saving
 * counts srSaved alone as success.
 */
#include "commands/FileCommands.h"

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/ToolsCommands.h"
#include "document/Doc.h"
#include "document/Sections.h"
#include "document/Services.h"
#include "files/Backups.h"
#include "files/DocFormats.h"
#include "files/SaveCommands.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Utils.h"
#include "platform/OsServices.h"

#include <algorithm>
#include <memory>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qv {

namespace {

constexpr int32_t SoundNewDoc = 2000, SoundOpenDoc = 2020, SoundCloseDoc = 2040, SoundSaveDoc = 2060,
                  SoundPrintDoc = 2080, SoundPrintPreview = 2100, SoundEmailDoc = 2120, SoundWordCount = 2160;

constexpr uint8_t ekDocProps = 79;
constexpr uint32_t AlwaysShowTemplateWindowBit = 0x2;   // "General" Flags bit 1
constexpr int32_t HeaderFooterCommand = 7200;

TFileCommandServices& Fs() { return FileCommandServices(); }

// Gives an empty list when the service is not installed, so callers can loop without testing it.
// Entries are pointers that the loops below still test for null.
std::vector<TDoc*> FcOpenDocs() { return Fs().OpenDocuments ? Fs().OpenDocuments() : std::vector<TDoc*>{}; }
std::vector<TDoc*> FcSelectedDocs() {
    return Fs().SelectedDocuments ? Fs().SelectedDocuments() : std::vector<TDoc*>{};
}
std::string FcProjectName() { return Fs().ProjectFileName ? Fs().ProjectFileName() : std::string(); }
// An empty project name is the one sign that no project is open; no separate flag is kept here.
bool FcProjectOpen() { return !FcProjectName().empty(); }

// The file name without folder and extension.
std::string FcBareName(const std::string& Path) {
    std::string Name = ExtractFileName(Path);
    const size_t Dot = Name.find_last_of('.');
    // Position 0 is excluded so that a name made of a leading dot and text survives: ".notes"
    // stays ".notes", while "report.final.rtf" loses just its last part and becomes
    // "report.final".
    if (Dot != std::string::npos && Dot > 0) Name.erase(Dot);
    return Name;
}

bool FcSameTextIgnoringCase(const std::string& A, const std::string& B) {
    // The sizes are compared first because std::equal reads as many characters from B as A has.
    // The cast to uint8_t is needed since std::tolower is undefined for negative char values. Case
    // is folded byte by byte.
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(uint8_t(X)) == std::tolower(uint8_t(Y));
           });
}

std::string FcFormat(const char* Pattern, const std::string& A) {
    std::string Out = Pattern;
    // Replaces the first "%s" and does not scan the inserted text, so a percent sign in a file
    // name is shown as it is instead of being taken for another placeholder.
    const size_t At = Out.find("%s");
    if (At != std::string::npos) Out.replace(At, 2, A);
    return Out;
}

bool FcIsVizoBank(const TDoc& Doc) { return Doc.FileState.VizoBank; }

void FcRefresh() { RequestUIUpdate(); }

// The window's save question; without a window to ask, only a document with no
// unsaved changes may close (nothing is ever thrown away unasked).
bool FcMayClose(TDoc& Doc) { return Fs().QueryClose ? Fs().QueryClose(Doc) : !Doc.Modified; }

// After closing: with a project open and no document left, offer to close it.
void FcProjectQuestion() {
    // The list is read here, so callers must have removed their documents first. Command 1315
    // comes back to FcCloseProject(true), which asks its own question about saving the project.
    if (!FcProjectOpen() || !FcOpenDocs().empty()) return;
    MessageDlgInfo.Kind = mkConfirmation;
    if (ShowMessageBox(FcFormat("Would you like to close the active document project \"%s\"?", FcBareName(FcProjectName())),
                       mkConfirmation, mbsYesNo) == mrYes)
        CommandManager().ExecuteCommand(1315);
}

void FcNewDocument(int32_t Format, const std::string& Template, int32_t Flags) {
    if (!Fs().NewDocument) return;
    // A refusal returns silently because the service has already shown its limit message. The
    // sound below is tied to a non-null result, so a failed creation stays quiet too.
    if (Fs().CanAddDocument && !Fs().CanAddDocument()) return;
    if (Fs().NewDocument(Format, Template, Flags)) PlayEventSound(SoundNewDoc);
}

// Two commands share the chooser: one opens the template file itself for editing, the other
// creates a new document from it. The preview file is forgotten on every path past the chooser, a
// cancelled one included.
void FcNewFromTemplate(bool OpenTemplateItself) {
    std::string Template;
    if (!Fs().ChooseTemplateFile) return;
    if (Fs().ChooseTemplateFile(OpenTemplateItself ? "Choose Document Template" : "Create Document From Template",
                                Template)) {
        if (OpenTemplateItself) {
            // The chosen name is relative to the templates folder, so opening the file needs the
            // folder in front; NewDocument takes the relative name as it is. The parts are joined
            // without a separator, so the folder has to end with its own. This branch also tests
            // the document limit itself, which FcNewDocument does for the other one.
            const std::string Folder = Fs().TemplatesFolder ? Fs().TemplatesFolder() : std::string();
            if (Fs().OpenDoc && (!Fs().CanAddDocument || Fs().CanAddDocument()) &&
                Fs().OpenDoc(Folder + Template, dfDetect, 4))
                PlayEventSound(SoundOpenDoc);
        } else {
            FcNewDocument(dfDetect, Template, 1);
        }
    }
    if (Fs().ForgetPreviewFile) Fs().ForgetPreviewFile();
}

void FcOpen() {
    if (Fs().CanAddDocument && !Fs().CanAddDocument()) return;
    TOpenDocRequest Request;
    Request.Title = "Open Document";
    Request.OfferReadOnly = true;
    // The encoding question of plain-text files comes again for this opening.
    const int32_t SavedEncoding = Options.LoadSave.TxtEncoding;
    Options.LoadSave.TxtEncoding = -1;
    const bool Chosen = Fs().RunOpenDialog(Request);
    // A cancelled dialog puts the earlier encoding back. After a choice the option is left with
    // whatever the dialog and the openings put there.
    if (!Chosen) Options.LoadSave.TxtEncoding = SavedEncoding;
    if (Chosen) {
        if (Request.ReadOnly && Fs().SetOpenReadOnly) Fs().SetOpenReadOnly(true);
        // The destructor switches read-only opening off when the block ends, even if an opening
        // throws. Otherwise the setting would carry over to documents opened later by other
        // commands.
        struct TReadOnlyOff {
            ~TReadOnlyOff() {
                if (FileCommandServices().SetOpenReadOnly) FileCommandServices().SetOpenReadOnly(false);
            }
        } Off;
        for (const std::string& File : Request.Files) {
            // Each opened file uses up room, so the limit is tested again before the next. The
            // first refusal ends the batch; files opened before it stay open.
            if (Fs().CanAddDocument && !Fs().CanAddDocument()) break;
            // The dialog's filter index is 1-based and format ids start at 0, so the default index
            // 1 asks for format 0.
            if (Fs().OpenDoc(File, Request.FilterIndex - 1, 0)) PlayEventSound(SoundOpenDoc);
        }
    }
    if (Fs().ForgetPreviewFile) Fs().ForgetPreviewFile();
    if (Fs().UpdateDocCaptions) Fs().UpdateDocCaptions();
}

// The order matters: the question comes first, and the project question last because it looks at
// the documents still open. Doc may no longer exist once RemoveDoc has run, so nothing after that
// call may use it.
void FcCloseActive(TDoc& Doc) {
    if (!FcMayClose(Doc)) return;
    Fs().RemoveDoc(Doc, false);
    PlayEventSound(SoundCloseDoc);
    FcProjectQuestion();
}

void FcSaveAsZip(const std::vector<TDoc*>& Docs) {
    if (Docs.empty()) return;
    TFileSaveRequest Request;
    Request.Title = "Save Document(s) As Zip...";
    Request.DefaultExtension = "zip";
    // This is a proposal; the dialog writes the user's choice into the same field, and the archive
    // is created under that name.
    Request.FileName = ZipNameForDocuments(Docs, false);
    if (Fs().RunSaveAsZipDialog(Request)) Fs().SaveDocsAsZip(Docs, Request.FileName);
}

void FcSendZipped(const std::vector<TDoc*>& Docs) {
    if (Docs.empty()) return;
    const std::string Name = ZipNameForDocuments(Docs, true);
    std::string Folder = GetTempFolder();
    if (!Folder.empty() && Folder.back() != '/') Folder += '/';
    std::string Path = Folder + Name;
    std::error_code Error;
    // A file of that name already in the temporary folder is left alone and the archive goes to
    // another path. The message still shows the readable name, which is passed separately: with
    // "3_docs.zip" taken, the path differs but the attachment is called "3_docs.zip".
    if (std::filesystem::exists(Path, Error)) Path = MakeTempFileName(".zip");
    if (Fs().SaveDocsAsZip(Docs, Path)) Fs().SendFilesByMail(Path, Name);
    // The archive holds the documents' text: it never stays behind in the
    // temporary folder, sent or not.
    std::filesystem::remove(Path, Error);
}

// Writes the document to a temporary file and hands that file to MakeBackup, so the document's own
// file is not the target of the save. The temporary file is removed whether the save succeeds,
// fails or throws.
void FcSaveToBackups(TDoc& Doc) {
    const std::string Temp = MakeTempFileNameExt(0);
    // The previous mark is remembered and put back, not simply cleared, so a mark that was already
    // set when this was called survives.
    const bool SavedMark = Doc.FileState.MakingBackup;
    Doc.FileState.MakingBackup = true;
    int32_t Result = srNotSaved;
    try {
        Result = DocSaveToPath(Doc, Temp, false);
    } catch (...) {
        // Without this step an exception would leave the document marked as making a backup. The
        // file is removed through the error_code form so that a failed removal cannot replace the
        // exception being passed on.
        Doc.FileState.MakingBackup = SavedMark;
        std::error_code Error;
        std::filesystem::remove(Temp, Error);
        throw;
    }
    Doc.FileState.MakingBackup = SavedMark;
    if (Result == srSaved) {
        // The name the backup is filed under, which can differ from the document's. The clip
        // collection uses a fixed name, and the two formats below keep folder and bare name but
        // take the .rtf extension: "notes.odt" is filed as "notes.rtf".
        std::string Name = Doc.DocFileName;
        if (FcIsVizoBank(Doc)) Name = "Varodu Vizo.rtf";
        else if (Doc.FormatId == dfOdt || Doc.FormatId == dfWrite)
            Name = ExtractFilePath(Doc.DocFileName) + FcBareName(Doc.DocFileName) + ".rtf";
        MakeBackup(Doc, Name, Temp, true);
    }
    std::error_code Error;
    std::filesystem::remove(Temp, Error);
}

void FcChangeOrientation(TDoc& Doc) {
    std::vector<uint8_t> Choices;
    uint8_t Default = 0;
    Doc.FillApplyToList(ssPageSetup, Choices, Default);
    auto Offered = [&Choices](uint8_t C) { return std::find(Choices.begin(), Choices.end(), C) != Choices.end(); };
    // The narrowest wish of the user wins: selected sections if offered, then the section at the
    // caret, and the whole document when neither is in the list. FillApplyToList decides what is
    // offered, so its answer must be read first.
    const uint8_t Scope = Offered(atSelectedSections) ? atSelectedSections : Offered(atThisSection) ? atThisSection
                                                                                                      : atWholeDocument;
    TSectionSettingsRequest Request;
    int32_t* Fields = reinterpret_cast<int32_t*>(&Request.PageParams);
    // The filling loop below writes whole 32-bit fields. A 40-byte structure takes 10 writes; one
    // of 42 bytes would keep 2 bytes unfilled, which this check turns into a compile error.
    static_assert(sizeof(TPageParams) % sizeof(int32_t) == 0, "page parameters are whole 32-bit fields");
    // Every page parameter gets the same filler value before Orientation is overwritten, so the
    // order of the two steps must not be swapped.
    for (size_t I = 0; I < sizeof(TPageParams) / sizeof(int32_t); ++I) Fields[I] = int32_t(0x80000000);
    const TSection* Caret = Doc.SectionOfPar(Doc.Caret.Par);
    Request.PageParams.Orientation = Caret ? Caret->PageParams.Orientation : 0;
    TDocRange Range{};
    if (Scope == atThisSection && Caret) {
        // The range runs from the start of the section's first paragraph to the end of its last,
        // so it covers the section wherever the caret stands in it.
        RangeFromOffsets(Caret->FirstPar, 0, Caret->LastPar, Doc.ParLength(Caret->LastPar), Range);
        Range = Doc.ExpandRangeToSections(Range);
    } else if (Scope == atSelectedSections) {
        TDocRange Extent;
        Doc.Selection->GetExtent(Extent);
        // A selection can begin in one section and end in another. The range is widened from the
        // first paragraph of the starting section to the last paragraph of the ending one, which
        // takes in the sections between them.
        const TSection* First = Doc.SectionOfPar(Extent.Start.Par);
        const TSection* Last = Doc.SectionOfPar(Extent.End.Par);
        if (First && Last) RangeFromOffsets(First->FirstPar, 0, Last->LastPar, Doc.ParLength(Last->LastPar), Range);
        Range = Doc.ExpandRangeToSections(Range);
    }
    // For the whole document no range was built, so null is passed in place of the empty one.
    Doc.FormatSections(Scope, Scope == atWholeDocument ? nullptr : &Range, Request, ssPageSetup);
}

// Document projects.
void FcNewProject() {
    if (!Fs().RunSaveProjectDialog || !Fs().NewProject) return;
    TFileSaveRequest Request;
    Request.Title = "Save Document Project As...";
    Request.DefaultExtension = "qdpr";
    Request.FileName = DefaultFilesFolder() + "New project";
    if (!Fs().RunSaveProjectDialog(Request)) return;
    // The open project is closed through its own command, which may be cancelled. That command
    // hands back no answer here, so the test is repeated: a project that is still open must not be
    // replaced by the new one.
    if (FcProjectOpen()) CommandManager().ExecuteCommand(1315);
    if (FcProjectOpen()) return;
    Fs().NewProject(Request.FileName);
    if (Fs().UpdateCaption) Fs().UpdateCaption();
}

// The result travels through Run to Execute, where true means "request a refresh"; it is not shown
// as success or failure. When a document is not saved, the refresh is requested here and false is
// returned, so it is not requested twice. The clip collection is passed over, as it is in the
// project text.
bool FcSaveProject() {
    for (TDoc* Doc : FcOpenDocs())
        if (Doc && !FcIsVizoBank(*Doc) && Doc->NeedsSaving() && DocSave(*Doc) != srSaved) {
            FcRefresh();
            return false;
        }
    return Fs().WriteProject && Fs().WriteProject();
}

void FcSaveProjectAs() {
    TFileSaveRequest Request;
    Request.Title = "Save Document Project As...";
    Request.DefaultExtension = "qdpr";
    Request.FileName = FcProjectName();
    if (!Fs().RunSaveProjectDialog || !Fs().RunSaveProjectDialog(Request)) return;
    // Choosing the present name again, even in other letter case, ends the command without writing
    // anything.
    if (FcSameTextIgnoringCase(Request.FileName, FcProjectName())) return;
    // Renaming has to come before command 1313, because WriteProject takes no path and so depends
    // on the name the project has at that moment.
    Fs().RenameProject(Request.FileName);
    CommandManager().ExecuteCommand(1313);
    if (Fs().UpdateCaption) Fs().UpdateCaption();
}

// Returns false when the project stays open.
bool FcCloseProject(bool CloseDocs) {
    const int Answer = ShowMessageBox(
        FcFormat("Would you like to save the active document project \"%s\" before closing?", FcBareName(FcProjectName())),
        mkConfirmation, mbsYesNoCancel);
    // Anything other than a clear Yes or No, such as Cancel, keeps the project and its documents
    // open.
    if (Answer != mrYes && Answer != mrNo) return false;
    if (Answer == mrYes) {
        if (!SaveAllDocuments()) return false;
        // SaveAllDocuments also writes the project but does not report how that went. Writing
        // again here gives a result that can stop the closing before the project is released.
        if (!Fs().WriteProject || !Fs().WriteProject()) return false;
    }
    if (CloseDocs) {
        // "No" declines saving the project, not the documents: each document with
        // changes still gets its own save question, and a refusal keeps it open.
        std::vector<TDoc*> Docs = FcOpenDocs();
        // The clip collection does not belong to the project and stays loaded. Null entries must
        // go as well, since the removal loop below dereferences each pointer.
        Docs.erase(std::remove_if(Docs.begin(), Docs.end(), [](TDoc* D) { return !D || FcIsVizoBank(*D); }), Docs.end());
        if (Answer == mrNo && !qv::CloseDocuments(Docs, false)) return false;
        // After Yes everything has been saved, so the documents are removed without another
        // question.
        if (Answer == mrYes)
            for (auto It = Docs.rbegin(); It != Docs.rend(); ++It) Fs().RemoveDoc(**It, true);
    }
    // The project is released last: each early return above leaves it open, and the false result
    // also keeps Execute from requesting a refresh.
    if (Fs().FreeProject) Fs().FreeProject();
    if (Fs().UpdateCaption) Fs().UpdateCaption();
    return true;
}

void FcWordCount(const std::vector<TDoc*>& Docs) {
    const std::string Text = SelectedDocumentsStatisticsText(Docs);
    PlayEventSound(SoundWordCount);
    // ShowMessageBox takes no caption argument, so it is passed through the shared MessageDlgInfo,
    // which must be filled before the call.
    MessageDlgInfo.Caption = "Selected Documents Statistics";
    ShowMessageBox(Text, mkPlain, mbsOK);
}

// Repeats until the text is written or the user gives up; true means the file was opened, written
// and closed without an error.
bool FcWriteProjectFile(const std::string& Path, const std::string& Text) {
    for (;;) {
        // Truncation makes each retry start from an empty file, so a half-written attempt leaves
        // nothing behind. Binary mode keeps the "\r\n" line ends from being translated on Windows.
        std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
        if (!Out) {
            // This box offers Ignore as well, but every answer except Retry ends the same way,
            // with false.
            if (ShowMessageBox(FcFormat("Error writing file \"%s\".", Path), mkError,
                               ButtonBit(mbCancel) | ButtonBit(mbRetry) | ButtonBit(mbIgnore)) == mrRetry)
                continue;
            return false;
        }
        Out.write(Text.data(), std::streamsize(Text.size()));
        // Buffered text may reach the disk only on closing, so an error such as a full disk can
        // appear here. The stream is therefore tested after the close and not after the write.
        Out.close();
        if (Out) return true;
        if (ShowMessageBox(FcFormat("Error writing file \"%s\".", Path), mkError, mbsCancelRetry) != mrRetry) return false;
    }
}

void FcSaveSelectionAsProject(const std::vector<TDoc*>& Docs) {
    if (!Fs().RunSaveProjectDialog) return;
    TFileSaveRequest Request;
    Request.Title = "Save Document Project As...";
    Request.DefaultExtension = "qdpr";
    Request.FileName = DefaultFilesFolder() + "New project";
    if (!Fs().RunSaveProjectDialog(Request)) return;
    // An untitled document has no file the project could point to, so it is saved first. One
    // refusal ends the command before the project file is touched; documents saved up to then stay
    // saved.
    for (TDoc* Doc : Docs)
        if (Doc && Doc->Switch(dsUntitled) && DocSave(*Doc) != srSaved) return;
    // This writes a file and nothing more: the open project, if there is one, remains the open
    // project. The active mark appears in the text when the current document is among the selected
    // ones.
    FcWriteProjectFile(Request.FileName, DocumentProjectText(Docs, CurrentDoc()));
}

void FcResetStatistics(TDoc& Doc) {
    Doc.EditingTime = 0;
    Doc.TypedCharCount = 0;
    auto& Data = OptionsHolder().WritingData;
    // Log entries are matched by exact path, letter case included, so entries of other documents
    // stay.
    Data.erase(std::remove_if(Data.begin(), Data.end(), [&Doc](const TWritingDataEntry& E) { return E.Path == Doc.DocFileName; }),
               Data.end());
}

// Keeps no state: each call looks up the current document and the services afresh. Run
// dereferences the document and calls services on the strength of what IsEnabled tested, so a new
// case in Run needs its matching test there.
class TFileToolsGroup : public TCommandGroup {
public:
    bool IsEnabled(int32_t Id) override;
    void Execute(int32_t Id) override;

private:
    bool Run(int32_t Id);   // false: the command requested its own refresh or none
};

// Ids refused outright when there is no current document. The list is wider than the bodies that
// use the document: 225 and 320 work on all open documents, and 349, 350 and 355 touch none.
// Commands 180 and 1400 are absent because IsEnabled tests the document for them itself.
bool NeedsCurrentDoc(int32_t Id) {
    switch (Id) {
    case 140: case 160: case 200: case 202: case 203: case 205: case 225: case 230: case 231: case 235: case 240:
    case 260: case 265: case 280: case 290: case 291: case 300: case 305: case 320: case 325: case 349: case 350:
    case 355: case 1260:
        return true;
    default: return false;
    }
}

bool ServicesInstalled(int32_t Id);

// Whether the services a command's body calls are installed; when they are
// not, the command is disabled with the reason that holds.
bool ServicesPresent(int32_t Id) {
    if (ServicesInstalled(Id)) return true;
    CommandManager().SetReason(drNotAvailableYet);
    return false;
}

// Pairs command ids with the services their bodies call without a test. A body that starts calling
// another service must add it here, because calling an empty std::function throws.
bool ServicesInstalled(int32_t Id) {
    auto& S = Fs();
    switch (Id) {
    case 100: return S.NewDocument != nullptr;
    case 105: case 125: return S.ChooseTemplateFile != nullptr;
    case 120: return S.RunOpenDialog && S.OpenDoc;
    case 122: return S.OpenFolder != nullptr;
    case 123: return S.RunBackupFilesDialog != nullptr;
    case 641: return S.RunSoundSettingsDialog != nullptr;
    case 140: case 160: case 1427: return S.RemoveDoc != nullptr;
    case 202: case 225: case 1422: return S.RunSaveAsZipDialog && S.SaveDocsAsZip;
    case 230: return S.SaveAsWebPage != nullptr;
    case 231: return S.SaveAsEbook != nullptr;
    case 233: return S.RunBatchConversion != nullptr;
    case 240: return S.RunDocPropertiesDialog != nullptr;
    case 260: return S.RunPageFormatDialog != nullptr;
    case 280: return S.PrintDocument != nullptr;
    case 300: case 320: case 1423: return S.SendDocsByMail != nullptr;
    case 305: case 325: case 1424: return S.SaveDocsAsZip && S.SendFilesByMail;
    case 351: case 352: return S.RecentProjects != nullptr;
    case 355: return S.ClearClipboardHistory != nullptr;
    case 360: return S.CloseMainWindow != nullptr;
    case 1260: return S.AddToFavorites != nullptr;
    case 1270: return S.RunOrganizeFavorites != nullptr;
    case 1311: return S.RunSaveProjectDialog && S.NewProject;
    case 1312: return S.RunOpenProjectDialog && S.OpenFile;
    case 1425: return S.NewDocument != nullptr;
    case 1428: return S.RunSaveProjectDialog != nullptr;
    // Ids 1000 to 1099 create documents and need NewDocument; other ids without a row need no
    // service. So 1002 depends on the service, while 235 passes.
    default: return Id < 1000 || Id > 1099 || S.NewDocument != nullptr;
    }
}

bool TFileToolsGroup::IsEnabled(int32_t Id) {
    // Tools ids are answered before any test of this group, just as Execute hands them over before
    // Run.
    if (IsToolsCommand(Id)) return ToolsCommandEnabled(Id);
    TCommandManager& M = CommandManager();
    TDoc* Doc = CurrentDoc();
    if (NeedsCurrentDoc(Id) && !Doc) return false;
    switch (Id) {
    case 180:
        if (!Doc) return false;
        if (!Doc->NeedsSaving()) {
            M.SetReason(1);
            return false;
        }
        return true;
    case 220: {
        // Looks in the same places SaveAllDocuments saves from: the open documents, then the clip
        // collection, which is fetched through its own service.
        bool Any = false;
        for (TDoc* D : FcOpenDocs()) Any |= D && D->NeedsSaving();
        if (Fs().LoadedVizoBank)
            if (TDoc* Bank = Fs().LoadedVizoBank()) Any |= Bank->NeedsSaving();
        if (!Any) M.SetReason(2);
        return Any;
    }
    case 1260:
        // Both refusals apply just while no project is open. Doc can be dereferenced because 1260
        // is among the ids of NeedsCurrentDoc.
        if (!FcProjectOpen()) {
            if (FcIsVizoBank(*Doc)) {
                M.SetReason(19);
                return false;
            }
            if (Doc->Switch(dsUntitled)) {
                M.SetReason(77);
                return false;
            }
        }
        return ServicesPresent(Id);
    case 1313: case 1314: case 1315: case 1316: return FcProjectOpen();
    case 1400: return Doc && Doc->EditingTime != 0;
    case 1401: {
        // Enabled as soon as there is something to reset: a log entry, or editing time in an open
        // document or the clip collection. These are the places the command clears.
        if (!OptionsHolder().WritingData.empty()) return true;
        for (TDoc* D : FcOpenDocs())
            if (D && D->EditingTime != 0) return true;
        if (Fs().LoadedVizoBank)
            if (TDoc* Bank = Fs().LoadedVizoBank(); Bank && Bank->EditingTime != 0) return true;
        return false;
    }
    case 1420: return FcOpenDocs().size() > 1;
    case 1421: case 1422: case 1423: case 1424: case 1425: case 1426: case 1427: case 1428:
        // These work on a group, so a selection of one document leaves them disabled; the count is
        // tested before the services, and the missing-service reason is set just when the count
        // was sufficient.
        return FcSelectedDocs().size() > 1 && ServicesPresent(Id);
    case 360: return ServicesPresent(Id) && (!Fs().MainWindowEnabled || Fs().MainWindowEnabled());
    case 1245: case 1250: case 1310: case 340: case 343: case 345: case 346: return true;
    default: break;
    }
    if (Id == 290 || Id == 291 || Id == 200 || Id == 203 || Id == 205 || Id == 235 || Id == 265 || Id == 349 ||
        Id == 350)
        return Doc != nullptr;
    return ServicesPresent(Id);
}

void TFileToolsGroup::Execute(int32_t Id) {
    if (IsToolsCommand(Id)) {
        ExecuteToolsCommand(Id);
        return;
    }
    if (Run(Id)) FcRefresh();
}

bool TFileToolsGroup::Run(int32_t Id) {
    TDoc* Doc = CurrentDoc();
    auto& Lists = OptionsHolder().FileLists;
    if (Id >= 1000 && Id <= 1099) {
        // The format id is the command id minus 1000: 1002 creates format 2, the DOCX entry of
        // FormatNames. Ids of this range that are not listed do nothing.
        if (Id == 1000 || Id == 1001 || Id == 1002 || Id == 1004 || Id == 1006) FcNewDocument(Id - 1000, std::string(), 0);
        return true;
    }
    switch (Id) {
    case 100:
        if (Options.General.Flags & AlwaysShowTemplateWindowBit) FcNewFromTemplate(false);
        else FcNewDocument(DefaultSaveFormat(), std::string(), 0);
        break;
    case 105: FcNewFromTemplate(false); break;
    case 125: FcNewFromTemplate(true); break;
    case 120: FcOpen(); break;
    case 122: {
        const std::string Folder = GetBackupFolder();
        // The folder is created first so that there is something to open even when no backup has
        // been made yet.
        CreateFolderTree(Folder);
        Fs().OpenFolder(Folder);
        break;
    }
    case 123: Fs().RunBackupFilesDialog(); break;
    case 641: Fs().RunSoundSettingsDialog(); break;
    case 140: FcCloseActive(*Doc); break;
    case 160: {
        // Ctrl held while choosing the command spares the current document. With a hot key, Ctrl
        // may simply be part of the key combination, so it is not taken as that wish.
        const bool KeepCurrent = Fs().CtrlKeyDown() && !Fs().FromHotKey();
        if (CloseDocuments(FcOpenDocs(), KeepCurrent)) FcProjectQuestion();
        break;
    }
    case 180:
        if (DocSave(*Doc) == srSaved) PlayEventSound(SoundSaveDoc);
        break;
    case 200:
        if (DocSaveAs(*Doc, Doc->DocFileName, true) == srSaved) PlayEventSound(SoundSaveDoc);
        break;
    case 202: FcSaveAsZip({Doc}); break;
    case 203:
        if (DocSaveCopyAs(*Doc) == srSaved) PlayEventSound(SoundSaveDoc);
        break;
    case 205:
        if (DocSaveAsTemplate(*Doc) == srSaved) PlayEventSound(SoundSaveDoc);
        break;
    case 220: SaveAllDocuments(); break;
    case 225: FcSaveAsZip(FcOpenDocs()); break;
    case 230: Fs().SaveAsWebPage(*Doc); break;
    case 231: Fs().SaveAsEbook(*Doc); break;
    case 233: Fs().RunBatchConversion(); break;
    case 235: FcSaveToBackups(*Doc); break;
    case 240: {
        // The dialog works on a copy, so Cancel leaves the document untouched. Accepted values go
        // in through PerformEdit instead of being assigned directly.
        TDocProps Props = Doc->DocProps;
        if (Fs().RunDocPropertiesDialog(Props)) Doc->PerformEdit(ekDocProps, {&Props});
        break;
    }
    case 260: Fs().RunPageFormatDialog(*Doc); break;
    case 265: FcChangeOrientation(*Doc); break;
    case 280:
        PlayEventSound(SoundPrintDoc);
        Fs().PrintDocument(*Doc);
        break;
    case 290: case 291:
        // Preview is not entered with a header or footer still being edited: its command runs
        // first, and then the view changes. On the way out of preview the condition is false and
        // only the switch back happens.
        if (!Doc->PrintPreview && Doc->EditedHeaderFooter) CommandManager().ExecuteCommand(HeaderFooterCommand);
        Doc->SetPrintPreview(!Doc->PrintPreview);
        PlayEventSound(SoundPrintPreview);
        break;
    case 300:
        PlayEventSound(SoundEmailDoc);
        Fs().SendDocsByMail({Doc});
        break;
    case 305:
        PlayEventSound(SoundEmailDoc);
        FcSendZipped({Doc});
        break;
    case 320:
        PlayEventSound(SoundEmailDoc);
        Fs().SendDocsByMail(FcOpenDocs());
        break;
    case 325:
        PlayEventSound(SoundEmailDoc);
        FcSendZipped(FcOpenDocs());
        break;
    case 340: case 343:
        if (Id == 340) Lists[flRecentDocs].RemoveMissing();
        else Lists[flRecentDocs].TrimTo(0);
        CommandManager().StateFlags |= 0x40;   // the recent-documents list changed
        break;
    case 345: Lists[flInsertDocFiles].RemoveMissing(); break;
    case 346: Lists[flInsertDocFiles].TrimTo(0); break;
    case 349: Lists[flInsertPictureFiles].RemoveMissing(); break;
    case 350: Lists[flInsertPictureFiles].TrimTo(0); break;
    case 351: case 352: {
        // The service returns a pointer to the list itself, so the changes below act on it in
        // place; null means there is no list to change.
        std::vector<std::string>* Projects = Fs().RecentProjects();
        if (!Projects) break;
        if (Id == 352) Projects->clear();
        else
            Projects->erase(std::remove_if(Projects->begin(), Projects->end(), [](const std::string& F) { return !FileExists(F); }),
                            Projects->end());
        break;
    }
    case 355: Fs().ClearClipboardHistory(); break;
    case 360: Fs().CloseMainWindow(); break;
    case 1260: Fs().AddToFavorites(*Doc); break;
    case 1270: Fs().RunOrganizeFavorites(); break;
    case 1311: FcNewProject(); break;
    case 1312: {
        std::string File;
        if (Fs().RunOpenProjectDialog(File)) Fs().OpenFile(File);
        break;
    }
    case 1313: return FcSaveProject();
    case 1314: FcSaveProjectAs(); break;
    // 1315 closes the project together with its documents, 1316 leaves the documents open.
    case 1315: case 1316: return FcCloseProject(Id == 1315);
    case 1400: FcResetStatistics(*Doc); break;
    case 1401:
        // The open documents, the clip collection and the whole log are cleared together; leaving
        // one out would keep the command enabled after it has run.
        for (TDoc* D : FcOpenDocs())
            if (D) {
                D->EditingTime = 0;
                D->TypedCharCount = 0;
            }
        if (Fs().LoadedVizoBank)
            if (TDoc* Bank = Fs().LoadedVizoBank()) {
                Bank->EditingTime = 0;
                Bank->TypedCharCount = 0;
            }
        OptionsHolder().WritingData.clear();
        break;
    case 1420:
        if (Fs().SetSelectedDocuments) Fs().SetSelectedDocuments(FcOpenDocs());
        if (Fs().MarkDocBarForRefresh) Fs().MarkDocBarForRefresh();
        break;
    case 1421:
        if (Fs().SetSelectedDocuments) Fs().SetSelectedDocuments({});
        if (Fs().MarkDocBarForRefresh) Fs().MarkDocBarForRefresh();
        break;
    case 1422: FcSaveAsZip(FcSelectedDocs()); break;
    case 1423:
        PlayEventSound(SoundEmailDoc);
        Fs().SendDocsByMail(FcSelectedDocs());
        break;
    case 1424:
        PlayEventSound(SoundEmailDoc);
        FcSendZipped(FcSelectedDocs());
        break;
    case 1426: FcWordCount(FcSelectedDocs()); break;
    case 1427:
        if (CloseDocuments(FcSelectedDocs(), false)) FcProjectQuestion();
        break;
    case 1428: FcSaveSelectionAsProject(FcSelectedDocs()); break;
    default: break;
    }
    return true;
}

} // namespace

// The one table shared by all file commands, created on first use. It starts with its functions
// empty except CtrlKeyDown and FromHotKey, which have defaults; the returned reference stays
// valid, so the shell can fill the table through it.
TFileCommandServices& FileCommandServices() {
    static TFileCommandServices Services;
    return Services;
}

bool CtrlKeyHeld() { return IsVirtualKeyDown(OsKey::Control); }

bool CommandFromHotKey() { return HotKeyManager().LookupBusy; }

bool CloseDocuments(const std::vector<TDoc*>& Docs, bool KeepCurrentWithCtrl) {
    std::vector<TDoc*> List = Docs;
    // Works on the copy, and before the questions, so the spared document is not asked about
    // either.
    if (KeepCurrentWithCtrl) List.erase(std::remove(List.begin(), List.end(), CurrentDoc()), List.end());
    List.erase(std::remove(List.begin(), List.end(), nullptr), List.end());
    // All questions come before the first removal. If the third of three documents refuses, the
    // first two are still open, though one of them may have been saved by its answer.
    for (TDoc* Doc : List)
        if (!FcMayClose(*Doc)) return false;
    if (!Fs().RemoveDoc) return false;
    // Removal goes from the last document to the first: A, B, C leave as C, B, A. The pointers in
    // the list must not be used after this loop.
    for (auto It = List.rbegin(); It != List.rend(); ++It) Fs().RemoveDoc(**It, true);
    // An empty list makes no sound yet still counts as closed, for instance when Ctrl spares the
    // single open document.
    if (!List.empty()) PlayEventSound(SoundCloseDoc);
    if (Fs().RefreshUI) Fs().RefreshUI();
    return true;
}

bool SaveAllDocuments() {
    bool Saved = false;
    for (TDoc* Doc : FcOpenDocs()) {
        if (!Doc || !Doc->NeedsSaving()) continue;
        // Stops at the first document not saved. Those before it keep their saved state, and
        // neither the clip collection nor the project file is written.
        if (DocSave(*Doc) != srSaved) return false;
        Saved = true;
    }
    if (Fs().LoadedVizoBank)
        if (TDoc* Bank = Fs().LoadedVizoBank(); Bank && Bank->NeedsSaving()) {
            if (DocSave(*Bank) != srSaved) return false;
            Saved = true;
        }
    // The project is written even when no document needed saving. The sound below depends on
    // documents alone.
    if (FcProjectOpen() && Fs().WriteProject) Fs().WriteProject();
    if (Saved) PlayEventSound(SoundSaveDoc);
    return true;
}

std::string ZipNameForDocuments(const std::vector<TDoc*>& Docs, bool ForMail) {
    // A single document lends its own name: "report.rtf" gives "report.zip". A single null entry
    // falls through to the counted form, "1_Documents.zip".
    if (Docs.size() == 1 && Docs[0]) return FcBareName(Docs[0]->DocFileName) + ".zip";
    char Buffer[48];
    // An int takes at most 11 characters and "_Documents.zip" 14, so with the final zero 26 of the
    // 48 bytes are enough.
    std::snprintf(Buffer, sizeof Buffer, ForMail ? "%d_docs.zip" : "%d_Documents.zip", int(Docs.size()));
    return Buffer;
}

namespace {

std::string FcGrouped(long long Value) {
    // The sign is taken off for grouping and put back afterwards; otherwise -123 would be split as
    // "- 123".
    std::string Digits = std::to_string(Value < 0 ? -Value : Value);
    // Inserting from the right keeps the positions further left valid. 1234567 has 7 digits: a
    // space at 4 gives "1234 567", then one at 1 gives "1 234 567". Stopping above 0 keeps "123"
    // free of a leading space.
    for (int I = int(Digits.size()) - 3; I > 0; I -= 3) Digits.insert(size_t(I), " ");
    return (Value < 0 ? "-" : "") + Digits;
}

// Indexed by format id, so the order must follow the ids. The size 7 is repeated in the counters
// and loops of SelectedDocumentsStatisticsText and has to change with them.
const char* const FormatNames[7] = {"Rich Text Format", "MS Word DOC", "MS Word DOCX", "OpenDocument ODF",
                                    "Encrypted Document", "Windows Write", "Plain Text"};

} // namespace

std::string SelectedDocumentsStatisticsText(const std::vector<TDoc*>& Docs) {
    long long Sum[StatisticsCountCount] = {};
    int PerFormat[7] = {};
    long long Size = 0;
    for (TDoc* Doc : Docs) {
        if (!Doc) continue;
        TDocStatistics S;
        Doc->GetStatistics(false, S);
        // Relies on the counts from scWords to scTables being numbered without gaps.
        for (int I = scWords; I <= scTables; ++I) Sum[I] += S.Counts[size_t(I)];
        // Pages are left out for documents in view mode 2. If that applies to all of them the sum
        // stays 0 and the text has no "Pages" line.
        if (Doc->ViewMode != 2) Sum[scPages] += S.Counts[scPages];
        // The range test protects the array. A document with another format id still adds to the
        // totals but is not named in the format line.
        if (Doc->FormatId >= 0 && Doc->FormatId < 7) ++PerFormat[Doc->FormatId];
        std::error_code Error;
        // An untitled document has been counted above but adds nothing to the file size.
        if (Doc->Switch(dsUntitled)) continue;
        if (FcIsVizoBank(*Doc)) Size += int64_t(std::filesystem::file_size(GetDataFolder(4) + "Varodu Vizo.rtf", Error));
        else if (S.Counts[scFileSize] > 0) Size += S.Counts[scFileSize];
        else if (!Doc->DocFileName.empty()) {
            const auto Bytes = std::filesystem::file_size(Doc->DocFileName, Error);
            if (!Error) Size += int64_t(Bytes);
        }
    }
    std::string Formats;
    int Kinds = 0;
    // Counts the different formats present, which decides the form of the last line. Three RTF
    // documents give "Rich Text Format"; two RTF and one text file give "Rich Text Format (2),
    // Plain Text (1)".
    for (int F = 0; F < 7; ++F) Kinds += PerFormat[F] > 0;
    for (int F = 0; F < 7; ++F) {
        if (!PerFormat[F]) continue;
        if (Kinds == 1) {
            Formats = FormatNames[F];
            break;
        }
        Formats += (Formats.empty() ? "" : ", ") + std::string(FormatNames[F]) + " (" + std::to_string(PerFormat[F]) + ")";
    }
    std::string Text;
    if (Sum[scPages] > 0) Text += "Pages: " + FcGrouped(Sum[scPages]) + "\r";
    Text += "Words: " + FcGrouped(Sum[scWords]) + "\rSentences: " + FcGrouped(Sum[scSentences]) +
            "\rChar. (without spaces): " + FcGrouped(Sum[scCharsWithoutSpaces]) + "\rChar. (with spaces): " +
            FcGrouped(Sum[scCharsWithSpaces]) + "\rParagraphs: " + FcGrouped(Sum[scParagraphs]) +
            "\rLines: " + FcGrouped(Sum[scLines]) + "\rFootnotes: " + std::to_string(Sum[scFootnotes]) +
            "\rEndnotes: " + std::to_string(Sum[scEndnotes]) + "\rTables: " + std::to_string(Sum[scTables]) +
            "\rPictures: " + std::to_string(Sum[scPictures]) + "\r\r\rFile size: " + FcGrouped(std::max(0LL, Size)) +
            " bytes\rFormat: " + Formats;
    return Text;
}

std::string DocumentProjectText(const std::vector<TDoc*>& Docs, const TDoc* Active) {
    std::string Text;
    for (TDoc* Doc : Docs) {
        if (!Doc || FcIsVizoBank(*Doc)) continue;
        // An untitled document is skipped when no file exists under its name, since the project
        // would point to nothing.
        if (Doc->Switch(dsUntitled) && !FileExists(Doc->DocFileName)) continue;
        // The line break goes in front of each further entry, so skipped documents leave no blank
        // line and the text has no break at its end. With the second of two documents active the
        // result is the first path, a line break, then "*" and the second path.
        if (!Text.empty()) Text += "\r\n";
        if (Doc == Active) Text += "*";
        Text += MakePortablePath(Doc->DocFileName);
    }
    return Text;
}

// The command manager takes ownership of the group. Services are looked up at each call, so they
// can be installed before or after this.
void InstallFileCommands() { CommandManager().SetGroup(cmgFileTools, std::make_unique<TFileToolsGroup>()); }

} // namespace qv
