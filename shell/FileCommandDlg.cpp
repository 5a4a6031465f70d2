/*
 * Connects the command modules to the running program by filling their service tables with
 * callbacks. ConnectFileCommandsToShell runs the group installers and then assigns lambdas that
 * look up the dispatcher, the main window or the file dialogs at the moment of the call, so they
 * can be installed early and give a neutral answer while the object behind them is absent. The
 * dialog runners share one pattern: copy the request into a long-lived dialog object, execute it,
 * and write the answer back to the request after the user accepts. Since those dialog objects are
 * reused, values from an earlier run stay in them unless a runner sets them again.
 */
#include "shell/FileCommandDlg.h"
#include "shell/FrameCommands.h"
#include "shell/EditCommandsWindow.h"

#include "commands/EditCommands.h"
#include "proofing/Autocorrect.h"
#include "commands/FileCommands.h"
#include "commands/ZoomCommands.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "files/FormatRegistry.h"
#include "files/SaveCommands.h"
#include "files/SaveSelection.h"
#include "printing/EnvelopeForm.h"
#include "printing/PrintDlg.h"
#include "foundation/CommonDlg.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "platform/Shell.h"
#include "shell/ClipboardManager.h"
#include "shell/DocDisp.h"
#include "shell/EncPswdForOpeningForm.h"
#include "shell/EbookForm.h"
#include "shell/ExOpenDlg.h"
#include "shell/FileKinds.h"
#include "shell/InstallCopy.h"
#include "shell/PasteSpecialForm.h"
#include "shell/TemplateDlg.h"
#include "shell/TextConvForm.h"
#include "shell/MainForm.h"
#include "shell/OptionDialogs.h"
#include "panels/DropCapForm.h"
#include "panels/FontFormatForm.h"
#include "panels/SectionDialogs.h"
#include "panels/SelPanel.h"
#include "tables_fields/FieldDialogs.h"
#include "tables_fields/FieldForm.h"
#include "tables_fields/TOCForm.h"
#include "tables_fields/DocPropertiesForm.h"
#include "formats/EncPswdForSavingForm.h"
#include "formats/SaveAsWebForm.h"
#include "formats/BatConvForm.h"

#include <QLineEdit>

#include <algorithm>

namespace qv {

namespace {

// The folder a dialog opens in: that of the file it chose last, else the
// default documents folder.
void FcdStartFolder(TExOpenDialog& Dialog) {
    // The folder is taken out of FileName before that field is cleared below, so the order
    // matters. An empty name, or a folder that has since been deleted, leads to the default
    // folder.
    const std::string Last = ExtractFilePath(Dialog.FileName);
    Dialog.SetInitialDir(!Last.empty() && FolderExists(Last) ? Last : DefaultFilesFolder());
    Dialog.FileName.clear();
}

// Fills Request from the shared open dialog. On cancel it returns false and leaves the request as
// the caller passed it, while the saved filter choice is also left unchanged.
bool FcdRunOpenDialog(TOpenDocRequest& Request) {
    TExOpenDialog& Dialog = *MainFileDialogs().OpenDocDlg;
    Dialog.Title = Request.Title.empty() ? "Open Document" : Request.Title;
    // The saved filter number is 1-based and is forced into 1 to 9 both here and when it is stored
    // again, so a stored 0 opens as 1 and a stored 12 as 9.
    Dialog.FilterIndex = std::clamp(OptionsHolder().DialogFilters.OpenDocDlgFilter, 1, 9);
    // The same dialog field carries the offer in and is read back below as the answer.
    Dialog.ReadOnlyOption = Request.OfferReadOnly;
    FcdStartFolder(Dialog);
    if (!Dialog.Execute()) return false;
    OptionsHolder().DialogFilters.OpenDocDlgFilter = std::clamp(Dialog.FilterIndex, 1, 9);
    // A dialog that filled no list still yields a list with its single FileName, so callers need
    // to look at Files alone.
    Request.Files = Dialog.Files.empty() ? std::vector<std::string>{Dialog.FileName} : Dialog.Files;
    Request.FilterIndex = Dialog.FilterIndex;
    Request.ReadOnly = Dialog.ReadOnlyOption;
    return !Request.Files.empty();
}

// The save dialog's file type changed: the name in the box takes its extension.
void FcdSaveTypeChanged(TExOpenDialog& Dialog) {
    // The cast is valid because FcdRunSaveDialog attaches this handler to a TExSaveDialog.
    // Attaching it to a plain TExOpenDialog would make the access to FilterFormats undefined.
    auto& Save = static_cast<TExSaveDialog&>(Dialog);
    const int32_t Index = Dialog.GetFilterIndex();
    // The filter index is 1-based and FilterFormats is 0-based in the same order. An index outside
    // the list leaves both the extension and the typed name alone.
    if (Index < 1 || size_t(Index) > Save.FilterFormats.size()) return;
    const std::string Ext = FormatDefaultExtension(Save.FilterFormats[size_t(Index - 1)]);
    Dialog.DefaultExt = Ext;
    QLineEdit* Edit = Dialog.FileNameEdit();
    if (!Edit || Edit->text().isEmpty()) return;
    QString Name = Edit->text();
    const int Dot = Name.lastIndexOf('.');
    // A dot counts as the start of an extension when it is neither the first character nor part of
    // a folder name. With "rtf" chosen, "notes.txt" becomes "notes.rtf", ".profile" becomes
    // ".profile.rtf" and "a.b/notes" becomes "a.b/notes.rtf".
    if (Dot > 0 && Name.lastIndexOf('/') < Dot) Name.truncate(Dot);
    Edit->setText(Name + "." + QString::fromStdString(Ext));
}

// Builds the filter text and the parallel list of format ids from one source, so that a filter
// position can be turned back into a format after the dialog closes. Reordering one without the
// other would save in the wrong format.
bool FcdRunSaveDialog(TSaveDialogRequest& Request) {
    const std::vector<int32_t> Formats = SaveDialogFormats();
    std::string Filter;
    for (int32_t Id : Formats) Filter += std::string(DocFormatHandler(Id).FilterEntry) + "|";
    // Drops the separator after the last entry. This and the front() call below need at least one
    // writable format, as both are undefined on an empty container.
    Filter.pop_back();
    // The requested format is preselected if it can be written, otherwise the first one in the
    // list. With formats 0, 2, 4 and a request for 2, the position is 1 and the dialog gets filter
    // index 2.
    const auto Preset = std::find(Formats.begin(), Formats.end(), Request.Format);
    const int32_t Shown = Preset != Formats.end() ? *Preset : Formats.front();
    TExSaveDialog& Dialog = *MainFileDialogs().SaveAsDlg;
    Dialog.Title = Request.Title.empty() ? "Save Document As" : Request.Title;
    Dialog.Filter = Filter;
    Dialog.FilterFormats = Formats;
    Dialog.FilterIndex = int32_t(Preset != Formats.end() ? Preset - Formats.begin() : 0) + 1;
    Dialog.DefaultExt = FormatDefaultExtension(Shown);
    Dialog.FileName = Request.FileName;
    Dialog.OnTypeChangeExtra = FcdSaveTypeChanged;
    Dialog.SetInitialDir(Request.InitialFolder);
    if (!Dialog.Execute()) return false;
    Request.FileName = Dialog.FileName;
    // Translates the 1-based filter position back to a format id. An index outside the list falls
    // back to the type that was shown when the dialog opened.
    if (Dialog.FilterIndex >= 1 && size_t(Dialog.FilterIndex) <= Formats.size())
        Request.Format = Formats[size_t(Dialog.FilterIndex - 1)];
    else
        Request.Format = Shown;
    return true;
}

// Serves both the zip and the project save dialogs. An empty title in the request keeps the title
// the dialog already has, and an accepted dialog without a name still counts as cancelled.
bool FcdRunFileSave(TExSaveDialog& Dialog, TFileSaveRequest& Request) {
    if (!Request.Title.empty()) Dialog.Title = Request.Title;
    Dialog.FileName = Request.FileName;
    Dialog.SetInitialDir(std::string());
    if (!Dialog.Execute()) return false;
    Request.FileName = Dialog.FileName;
    return !Request.FileName.empty();
}

// Chooses one project file, starting in the folder of the previous choice. The title and filter
// are those already set on the dialog, and FileName is not touched on cancel.
bool FcdRunOpenProject(std::string& FileName) {
    TExOpenDialog& Dialog = *MainFileDialogs().OpenDocProjectDlg;
    FcdStartFolder(Dialog);
    if (!Dialog.Execute()) return false;
    FileName = Dialog.FileName;
    return !FileName.empty();
}

bool FcdRunPictureDialog(TPictureDialogRequest& Request) {
    TExSaveDialog& Dialog = *MainFileDialogs().SavePictDlg;
    Dialog.Title = Request.Title.empty() ? "Save Picture As" : Request.Title;
    Dialog.FileName = Request.FileName;
    Dialog.SetInitialDir(Request.InitialFolder);
    // Request.Type counts from 0 and the filter from 1, so type 3 selects filter 4. The reverse
    // step below subtracts the 1 again after clamping.
    Dialog.FilterIndex = std::clamp(Request.Type + 1, 1, int32_t(PictureFileTypeCount));
    if (!Dialog.Execute()) return false;
    Request.FileName = Dialog.FileName;
    Request.Type = std::clamp(Dialog.FilterIndex, 1, int32_t(PictureFileTypeCount)) - 1;
    // The option is kept in the filter's 1-based form, unlike Request.Type.
    OptionsHolder().DialogFilters.SavePictDlgFilter = Request.Type + 1;
    return true;
}

// Takes the last entry of the dispatcher's list as the newest document; null without a dispatcher
// or with no document open.
TDoc* FcdNewest() {
    TDocDispatcher* D = DocDispatcher();
    return D && !D->Documents().empty() ? D->Documents().back() : nullptr;
}

} // namespace

// Filters the offered formats without reordering them, since the save dialog's filter positions
// are derived from this order.
std::vector<int32_t> SaveDialogFormats() {
    std::vector<int32_t> Formats;
    for (int32_t Id : OfferedSaveFormats())
        if (WritableFormat(Id)) Formats.push_back(Id);
    return Formats;
}

void ConnectFileCommandsToShell() {
    InstallEditCommands();
    InstallSectionDialogs();
    EditCommandServices().ChooseFieldCode = [](TDoc& Doc, uint8_t& Type, std::vector<std::u16string>& Codes) {
        return ChooseFieldCode(Doc, Type, Codes);
    };
    InstallFieldDialogs();
    // Settings is a raw byte record. It is decoded into a request for the dialog and written back
    // only after OK, so a cancelled dialog leaves the caller's bytes intact; the buffer must have
    // room for everything Bytes() returns.
    EditCommandServices().RunDropCapDialog = [](uint8_t* Settings, std::string& FontName) {
        TDropCapRequest Request = TDropCapRequest::FromBytes(Settings);
        if (!RunDropCapDialog(Request, FontName)) return false;
        const auto Bytes = Request.Bytes();
        std::copy(Bytes.begin(), Bytes.end(), Settings);
        return true;
    };
    // Without a selection panel there are no selected locked fields, so the list is empty.
    EditCommandServices().SelectedLockedRanges = [](TDoc& Doc) {
        return SelPanel() ? SelPanel()->SelectedLockedFields(Doc) : std::vector<TField*>{};
    };
    EditCommandServices().RunPasteSpecialDialog = [](int32_t& Format) { return RunPasteSpecialDialog(Format); };
    EditCommandServices().RunTocCommand = [](TDoc& Doc, int32_t Id) { RunTocCommand(Doc, Id); };
    EditCommandServices().DateBlanksNoBreak = [](uint16_t Lang) {
        TAutocorrectManager* A = AutocorrectManager();
        return A && A->GetLangOptions(Lang).NonbrSpcs;
    };
    EditCommandServices().RunIndexCommand = [](TDoc& Doc, bool Modify, bool SkipDialog) {
        RunIndexCommand(Doc, Modify, SkipDialog);
    };
    ConnectEditCommandsToShell();
    InstallEncPasswordServices();
    InstallTextConversionDialog();
    // The formatting dialogs' "Default..." buttons change the template of new documents.
    FormatDialogServices().ChangeTemplate = [](const std::string& Question,
                                               const std::function<void(TDoc& Template)>& Change) {
        return DocDispatcher() && DocDispatcher()->ChangeTemplate(Question, Change);
    };
    InstallFileCommands();
    InstallZoomCommands();
    InstallOptionDialogs();
    InstallEbookExport();
    InstallDocPropertiesDialog();
    InstallSavingPasswordDialog();
    InstallSaveAsWebPage();
    InstallBatchConversion();
    InstallFrameCommands();
    InstallPrintDialog();
    InstallEnvelopes();
    TFileCommandServices& S = FileCommandServices();
    // Folders open in the desktop's file manager: View Backups, the favourites'
    // "View...", and a copy just installed to another drive.
    // A desktop that cannot show the folder (no file manager) is reported, at
    // once or when its opener ends, rather than leaving the command silent.
    S.OpenFolder = [](const std::string& Folder) {
        // Folder is captured by value because the failure callback can run after this lambda has
        // returned, when the reference parameter may no longer be valid.
        ShellOpenFileOrReport(Folder, [Folder] { ShowErrorBoxFmt("Cannot open file \"%s\".", Folder); });
    };
    // Copies the function assigned just above, so this line has to stay after that assignment;
    // moved before it, the hook would not receive this function.
    InstallHooks().OpenFolder = S.OpenFolder;
    // Hands out a copy of the list, so opening or closing documents does not disturb a caller that
    // is looping over it.
    S.OpenDocuments = [] { return DocDispatcher() ? DocDispatcher()->Documents() : std::vector<TDoc*>{}; };
    S.SelectedDocuments = [] { return DocDispatcher() ? DocDispatcher()->SelectedDocs : std::vector<TDoc*>{}; };
    S.SetSelectedDocuments = [](const std::vector<TDoc*>& List) {
        // A selection of one document is kept empty.
        if (DocDispatcher()) DocDispatcher()->SelectedDocs = List.size() > 1 ? List : std::vector<TDoc*>{};
    };
    S.CanAddDocument = [] { return DocDispatcher() && DocDispatcher()->CanAddDocument(); };
    // The dispatcher's result is used as success or failure here, so the new document is fetched
    // as the last one in its list. Flags is narrowed to 8 bits and higher bits are lost.
    S.NewDocument = [](int32_t Format, const std::string& Template, int32_t Flags) -> TDoc* {
        TDocDispatcher* D = DocDispatcher();
        if (!D || !D->NewDocument(Template, Format, uint8_t(Flags))) return nullptr;
        return FcdNewest();
    };
    S.OpenDoc = [](const std::string& File, int32_t Format, int32_t Flags) -> TDoc* {
        TDocDispatcher* D = DocDispatcher();
        // Format ids 0 to 6 are passed on; anything else, such as -1 or 7, asks for detection.
        if (!D || !D->OpenDoc(File, Format >= 0 && Format < 7 ? Format : dfDetect, uint8_t(Flags))) return nullptr;
        // The document is looked up by its file name first, and the last one in the list serves as
        // the answer when that finds nothing.
        TDoc* Doc = D->FindDoc(File, true);
        return Doc ? Doc : FcdNewest();
    };
    S.OpenFile = [](const std::string& File) { return DocDispatcher() && DocDispatcher()->OpenFile(File); };
    S.RemoveDoc = [](TDoc& Doc, bool Now) {
        if (DocDispatcher()) DocDispatcher()->RemoveDoc(&Doc, Now);
    };
    S.SetOpenReadOnly = [](bool On) {
        if (!DocDispatcher()) return;
        // Sets or clears a single bit and keeps the dispatcher's other flags. The bit stays as set
        // until the next call changes it.
        if (On) DocDispatcher()->Flags |= ddfOpenReadOnly;
        else DocDispatcher()->Flags &= uint16_t(~ddfOpenReadOnly);
    };
    S.LoadedVizoBank = []() -> TDoc* {
        TDocDispatcher* D = DocDispatcher();
        return D && D->Hooks.VizoBankDoc ? D->Hooks.VizoBankDoc() : nullptr;
    };
    S.ProjectFileName = [] {
        TDocDispatcher* D = DocDispatcher();
        return D && D->Hooks.OpenProjectName ? D->Hooks.OpenProjectName() : std::string();
    };
    S.QueryClose = [](TDoc& Doc) { return DocCloseQuery(Doc); };
    S.SaveDocsAsZip = [](const std::vector<TDoc*>& Docs, const std::string& Zip) {
        return DocDispatcher() && DocDispatcher()->SaveDocsAsZip(Docs, Zip);
    };
    S.SendDocsByMail = [](const std::vector<TDoc*>& Docs) {
        return DocDispatcher() && DocDispatcher()->SendDocsByMail(Docs);
    };
    S.SendFilesByMail = [](const std::string& File, const std::string& DisplayName) {
        return SendFilesByMail({DisplayName}, {File});
    };
    S.RunOpenDialog = FcdRunOpenDialog;
    S.RunSaveAsZipDialog = [](TFileSaveRequest& R) { return FcdRunFileSave(*MainFileDialogs().SaveAsZipDlg, R); };
    S.RunSaveProjectDialog = [](TFileSaveRequest& R) { return FcdRunFileSave(*MainFileDialogs().SaveDocProjectDlg, R); };
    S.RunOpenProjectDialog = FcdRunOpenProject;
    // Clears the dialog's preview together with the password kept by the preview panel, so neither
    // outlives the other.
    S.ForgetPreviewFile = [] {
        MainFileDialogs().OpenDocDlg->ForgetPreview();
        ForgetPreviewPassword();
    };
    // Installed only when the slot is still empty, so a dialog put there earlier is kept. The save
    // dialog and the exit question at the end follow the same rule.
    if (!SelectionSaveServices().RunPictureDialog) SelectionSaveServices().RunPictureDialog = FcdRunPictureDialog;
    S.TemplatesFolder = [] { return TDocDispatcher::GetTemplatesFolder(); };
    S.ChooseTemplateFile = [](const std::string& Title, std::string& Template) {
        // The dialog starts at the template chosen last.
        std::string Relative = Template.empty() ? Options.Internal.LastUsedDocTemplate : Template;
        // The dialog works on the copy Relative. Cancelling therefore changes neither the caller's
        // Template nor the remembered last template.
        if (!ChooseTemplateFile(Relative, Title)) return false;
        Options.Internal.LastUsedDocTemplate = Relative;
        Template = Relative;
        return true;
    };
    S.UpdateDocCaptions = [] {
        if (MainForm()) MainForm()->UpdateDocCaptions();
    };
    S.UpdateCaption = [] {
        if (MainForm()) MainForm()->UpdateCaption(FileCommandServices().ProjectFileName());
    };
    S.RefreshUI = [] {
        if (MainForm()) MainForm()->RefreshUI();
    };
    S.MarkDocBarForRefresh = [] {
        if (DocDispatcher() && DocDispatcher()->Hooks.DocBarRefresh) DocDispatcher()->Hooks.DocBarRefresh();
    };
    S.MainWindowEnabled = [] { return MainForm() != nullptr; };
    S.CloseMainWindow = [] {
        if (MainForm()) MainForm()->Close();
    };
    if (!SaveServices().RunSaveDialog) SaveServices().RunSaveDialog = RunSaveDocumentDialog;
    // The clipboard manager's answer is returned as the answer to whether the program may exit.
    if (!MainFormHooks().PrepareForExit) MainFormHooks().PrepareForExit = [] { return ClipboardManager().CanClose(); };
}

bool RunSaveDocumentDialog(TSaveDialogRequest& Request) { return FcdRunSaveDialog(Request); }

} // namespace qv
