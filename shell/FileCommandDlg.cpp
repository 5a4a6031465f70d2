#include "shell/FileCommandDlg.h"
#include "shell/EditCommandsWindow.h"

#include "commands/EditCommands.h"
#include "commands/FileCommands.h"
#include "commands/ZoomCommands.h"
#include "document/Doc.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "files/SaveCommands.h"
#include "printing/PrintDlg.h"
#include "foundation/CommonDlg.h"
#include "shell/ClipboardManager.h"
#include "shell/DocDisp.h"
#include "shell/MainForm.h"
#include "panels/DropCapForm.h"
#include "panels/SelPanel.h"
#include "tables_fields/FieldForm.h"

#include <algorithm>

namespace qv {

namespace {

// The document formats in id order (so that a filter's index less one is the
// format to read), then every file.
std::string FcdFilter() {
    const char* const Names[7] = {"Rich Text Format", "MS Word DOC", "MS Word DOCX", "OpenDocument ODF",
                                  "Encrypted Document", "Windows Write", "Plain Text"};
    std::string Filter;
    for (int32_t Id = 0; Id < 7; ++Id) {
        const std::string Ext = FormatDefaultExtension(Id);
        Filter += std::string(Names[Id]) + " (*." + Ext + ")|*." + Ext + "|";
    }
    return Filter + "All files (*.*)|*.*";
}
constexpr int32_t AllFilesFilterIndex = 8;

bool FcdRunOpenDialog(TOpenDocRequest& Request) {
    TOpenDialog Dialog;
    Dialog.Title = Request.Title;
    Dialog.Filter = FcdFilter();
    Dialog.FilterIndex = AllFilesFilterIndex;
    Dialog.Options = ofAllowMultiSelect | ofFileMustExist | (Request.OfferReadOnly ? 0u : uint32_t(ofHideReadOnly));
    Dialog.SetInitialDir(DefaultFilesFolder());
    if (!Dialog.Execute()) return false;
    Request.Files = Dialog.Files.empty() ? std::vector<std::string>{Dialog.FileName} : Dialog.Files;
    Request.FilterIndex = Dialog.FilterIndex;
    Request.ReadOnly = (Dialog.Options & ofReadOnly) != 0;
    return !Request.Files.empty();
}

const char* FcdFormatName(int32_t Id) {
    static const char* const Names[7] = {"Rich Text Format", "MS Word DOC", "MS Word DOCX", "OpenDocument ODF",
                                         "Encrypted Document", "Windows Write", "Plain Text"};
    return Id >= 0 && Id < 7 ? Names[Id] : "";
}

bool FcdRunSaveDialog(TSaveDialogRequest& Request) {
    const std::vector<int32_t> Formats = SaveDialogFormats();
    std::string Filter;
    for (int32_t Id : Formats) {
        const std::string Ext = FormatDefaultExtension(Id);
        Filter += std::string(FcdFormatName(Id)) + " (*." + Ext + ")|*." + Ext + "|";
    }
    Filter.pop_back();
    const auto Preset = std::find(Formats.begin(), Formats.end(), Request.Format);
    const int32_t Shown = Preset != Formats.end() ? *Preset : Formats.front();
    TSaveDialog Dialog;
    Dialog.Title = Request.Title.empty() ? "Save Document As" : Request.Title;
    Dialog.Filter = Filter;
    Dialog.FilterIndex = int32_t(Preset != Formats.end() ? Preset - Formats.begin() : 0) + 1;
    Dialog.DefaultExt = FormatDefaultExtension(Shown);
    Dialog.FileName = Request.FileName;
    Dialog.Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist;
    if (!Request.InitialFolder.empty()) Dialog.SetInitialDir(Request.InitialFolder);
    if (!Dialog.Execute()) return false;
    Request.FileName = Dialog.FileName;
    if (Dialog.FilterIndex >= 1 && size_t(Dialog.FilterIndex) <= Formats.size())
        Request.Format = Formats[size_t(Dialog.FilterIndex - 1)];
    else
        Request.Format = Shown;
    return true;
}

TDoc* FcdNewest() {
    TDocDispatcher* D = DocDispatcher();
    return D && !D->Documents().empty() ? D->Documents().back() : nullptr;
}

} // namespace

std::vector<int32_t> SaveDialogFormats() {
    std::vector<int32_t> Formats;
    for (int32_t Id = 0; Id < 7; ++Id)
        if (WritableFormat(Id)) Formats.push_back(Id);
    return Formats;
}

void ConnectFileCommandsToShell() {
    InstallEditCommands();
    EditCommandServices().ChooseFieldCode = [](TDoc& Doc, uint8_t& Type, std::vector<std::u16string>& Codes) {
        return ChooseFieldCode(Doc, Type, Codes);
    };
    EditCommandServices().RunDropCapDialog = [](uint8_t* Settings, std::string& FontName) {
        TDropCapRequest Request = TDropCapRequest::FromBytes(Settings);
        if (!RunDropCapDialog(Request, FontName)) return false;
        const auto Bytes = Request.Bytes();
        std::copy(Bytes.begin(), Bytes.end(), Settings);
        return true;
    };
    EditCommandServices().SelectedLockedRanges = [](TDoc& Doc) {
        return SelPanel() ? SelPanel()->SelectedLockedFields(Doc) : std::vector<TField*>{};
    };
    ConnectEditCommandsToShell();
    InstallFileCommands();
    InstallZoomCommands();
    InstallPrintDialog();
    TFileCommandServices& S = FileCommandServices();
    S.OpenDocuments = [] { return DocDispatcher() ? DocDispatcher()->Documents() : std::vector<TDoc*>{}; };
    S.SelectedDocuments = [] { return DocDispatcher() ? DocDispatcher()->SelectedDocs : std::vector<TDoc*>{}; };
    S.SetSelectedDocuments = [](const std::vector<TDoc*>& List) {
        // A selection of one document is kept empty.
        if (DocDispatcher()) DocDispatcher()->SelectedDocs = List.size() > 1 ? List : std::vector<TDoc*>{};
    };
    S.CanAddDocument = [] { return DocDispatcher() && DocDispatcher()->CanAddDocument(); };
    S.NewDocument = [](int32_t Format, const std::string& Template, int32_t Flags) -> TDoc* {
        TDocDispatcher* D = DocDispatcher();
        if (!D || !D->NewDocument(Template, Format, uint8_t(Flags))) return nullptr;
        return FcdNewest();
    };
    S.OpenDoc = [](const std::string& File, int32_t Format, int32_t Flags) -> TDoc* {
        TDocDispatcher* D = DocDispatcher();
        if (!D || !D->OpenDoc(File, Format >= 0 && Format < 7 ? Format : dfDetect, uint8_t(Flags))) return nullptr;
        TDoc* Doc = D->FindDoc(File, true);
        return Doc ? Doc : FcdNewest();
    };
    S.OpenFile = [](const std::string& File) { return DocDispatcher() && DocDispatcher()->OpenFile(File); };
    S.RemoveDoc = [](TDoc& Doc, bool Now) {
        if (DocDispatcher()) DocDispatcher()->RemoveDoc(&Doc, Now);
    };
    S.SetOpenReadOnly = [](bool On) {
        if (!DocDispatcher()) return;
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
    S.TemplatesFolder = [] { return TDocDispatcher::GetTemplatesFolder(); };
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
    if (!SaveServices().RunSaveDialog) SaveServices().RunSaveDialog = FcdRunSaveDialog;
    if (!MainFormHooks().PrepareForExit) MainFormHooks().PrepareForExit = [] { return ClipboardManager().CanClose(); };
}

} // namespace qv
