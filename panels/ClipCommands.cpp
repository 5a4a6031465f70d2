#include "panels/ClipCommands.h"
#include "layout/TypingPopups.h"

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/EditUnits.h"
#include "commands/NameChecks.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Services.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/SaveSelection.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "panels/ClipLibPanel.h"
#include "panels/ClipLibrary.h"
#include "panels/ControlBoard.h"
#include "panels/FavoritesForms.h"
#include "panels/ListPaneRefresh.h"
#include "platform/Clipboard.h"
#include "platform/OsServices.h"
#include "shell/ClipboardManager.h"
#include "shell/DocDisp.h"
#include "shell/FileKinds.h"

#include <QDesktopServices>
#include <QUrl>

#include <filesystem>

namespace qv {

namespace {

namespace fs = std::filesystem;

constexpr uint8_t CcReasonNoClip = 76, CcReasonObjects = 108;
constexpr uint32_t CcSmartSpacingBit = 0x20;

bool CcRefuse(uint8_t Reason) {
    CommandManager().SetReason(Reason);
    return false;
}

bool CcIsPicture(const std::string& Path) {
    static const char* const Pictures[] = {"bmp", "emf", "wmf", "jpg", "jpeg", "gif", "png"};
    std::string Extension = fs::path(Path).extension().string();
    if (!Extension.empty()) Extension.erase(0, 1);
    for (char& C : Extension) C = char(C >= 'A' && C <= 'Z' ? C + 32 : C);
    for (const char* P : Pictures)
        if (Extension == P) return true;
    return false;
}

void CcMarkLibraryChanged() {
    PaneChangeMarks().ClipLibraryChanged = true;
    RequestUIUpdate();
}

// The pane is shown and its list has a clip chosen.
bool CcPaneHasClip() {
    TClipLibPanel* Pane = ClipLibPanel();
    return Pane && Pane->isVisible() && !Pane->SelectedClip().empty();
}

std::string CcStem(const std::string& Path) { return fs::path(Path).stem().string(); }

// Inserts the clip at the caret: a picture is pasted from its file, anything else
// is read as a document. A clip of the "Symbols" folder keeps its font and goes
// in without smart spacing.
void CcInsertClip(TDoc& Doc, const std::string& Path) {
    const TClipLibFolder* Folder =
        ClipLibraryExists() && ClipLibrary().Root ? ClipLibrary().Root->FindByPath(ExtractFilePath(Path)) : nullptr;
    const bool Symbol = IsInSymbolsClipFolder(Folder);
    const uint32_t SavedEdit = EditFlagsOption();
    if (Symbol) SetEditFlagsOption(SavedEdit & ~CcSmartSpacingBit);
    try {
        Doc.PasteFileByPath(Path, dfDetect);
    } catch (...) {
        SetEditFlagsOption(SavedEdit);
        throw;
    }
    SetEditFlagsOption(SavedEdit);
    if (EditUnitServices().FocusDocWindow) EditUnitServices().FocusDocWindow(Doc);
}

// The clip after the deleted one in the pane's list, else the one before it.
std::string CcNeighbour(const std::string& Path) {
    TClipLibPanel* Pane = ClipLibPanel();
    const TClipLibFolder* Folder = Pane ? Pane->CurrentFolder() : nullptr;
    if (!Folder) return {};
    const std::string Name = fs::path(Path).filename().string();
    for (size_t I = 0; I < Folder->Files.size(); ++I) {
        if (Folder->Files[I].Name != Name) continue;
        if (I + 1 < Folder->Files.size()) return Folder->Path + Folder->Files[I + 1].Name;
        return I > 0 ? Folder->Path + Folder->Files[I - 1].Name : std::string();
    }
    return {};
}

void CcDeleteClip(const std::string& Path) {
    const std::string Question = FormatMessage("Are you sure that you want to delete the \"%s\" clip?", CcStem(Path));
    if (ShowOptionalMessageBox(Question, mkConfirmation, 22) != mrYes) return;
    const std::string Next = CcNeighbour(Path);
    if (!MoveToTrash(Path)) {
        ShowWarningBox(FormatMessage(
            "Unable to delete clip \"%s\". It is locked by Quenvale or by another application.", Path));
        return;
    }
    Options.ClipLib.RecentClip = Next;
    CcMarkLibraryChanged();
}

void CcEditClip(const std::string& Path) {
    TDocDispatcher* D = DocDispatcher();
    if (D) {
        if (TDoc* Open = D->FindDoc(Path, true)) {
            D->ActivateDoc(*Open);
            return;
        }
        if (!CcIsPicture(Path) && HasDocumentExtension(Path)) {
            D->OpenFile(Path);
            return;
        }
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Path))))
        ShowWarningBox(FormatMessage("Unable to launch editor for clip \"%s\".", Path));
}

void CcRenameClip(const std::string& Path) {
    auto& Edit = EditUnitServices().EditName;
    if (!Edit) return;
    const fs::path Old(Path);
    const std::string Extension = Old.extension().string();
    const std::string Folder = Old.parent_path().string() + "/";
    std::string Name = Old.stem().string();
    for (;;) {
        if (!Edit(Name, "Rename Clip", 128, nullptr)) return;
        if (CheckClipName(Name, Folder, Extension, Path)) break;
    }
    const std::string Target = Folder + Name + Extension;
    if (Target == Path) return;
    std::error_code Error;
    fs::rename(Old, Target, Error);
    if (Error) {
        ShowWarningBox(FormatMessage(
            "Unable to rename clip \"%s\". It is locked by Quenvale or by another application.", Path));
        return;
    }
    Options.ClipLib.RecentClip = Target;
    CcMarkLibraryChanged();
}

// Copies the clip to the clipboard through a document without a window: a
// document clip whole, a plain-text clip as text only, a picture as a picture.
void CcCopyClip(const std::string& Path) {
    auto Doc = std::make_unique<TDoc>(true);
    TCurrentDocScope Scope(Doc.get());
    TClipboardManager& Clip = ClipboardManager();
    if (CcIsPicture(Path)) {
        Doc->InitNew();
        Doc->PasteFileByPath(Path, dfDetect);
        Doc->SelectAll();
        Clip.PlainCopy = true;
    } else {
        TDocOpeningOptions Request;
        Request.Format = dfDetect;
        Request.FileName = Path;
        TOpenFlags Quiet;
        Quiet.NoPrompts = true;
        Quiet.NoCopyQuestion = true;
        Quiet.SuppressOpenError = true;
        if (!OpenDocument(*Doc, Request, Quiet)) return;
        Doc->SelectAll();
        Clip.PlainCopy = Request.Format > 5;
    }
    struct TPlainOff {
        TClipboardManager& M;
        ~TPlainOff() { M.PlainCopy = false; }
    } PlainOff{Clip};
    CommandManager().ExecuteCommand(3340);
}

// Quick Tables: tables kept as clips in the library's "Tables" folder, shown in
// the Clip Library pane.
void CcQuickTables() {
    if (!Options.View.ControlBoard) CommandManager().ExecuteCommand(6500);
    if (Options.View.DisCBTabs & (1 << cbpClipLibrary)) CommandManager().ExecuteCommand(6430);
    else ShowControlBoardPane(cbpClipLibrary);
    if (!Options.ClipLib.ClipLibFolder.empty()) {
        const std::string Tables = AddTrailingBackslash(Options.ClipLib.ClipLibFolder) + "Tables";
        CreateFolderTree(Tables);
        PaneChangeMarks().ClipLibraryChanged = true;
        if (TClipLibPanel* Pane = ClipLibPanel()) Pane->SelectFolder(AddTrailingBackslash(Tables));
    }
    ShowInfoBox("Quick Tables are stored under the \"Tables\" folder of the Clip Library. They can be inserted "
                "directly from the Clip Library panel. Quick Tables can be also edited as any other clip of the Clip "
                "Library.");
}

void CcAddSelection(TDoc& Doc) {
    AddToClipLibrary(Doc);
    CcMarkLibraryChanged();
}

} // namespace

bool IsClipLibraryFile(const std::string& Path) {
    std::error_code Error;
    if (Options.ClipLib.ClipLibFolder.empty() || Path.empty()) return false;
    const fs::path Root = fs::weakly_canonical(Options.ClipLib.ClipLibFolder, Error);
    if (Error) return false;
    const fs::path File = fs::canonical(Path, Error);
    if (Error || !fs::is_regular_file(File, Error)) return false;
    const fs::path Relative = File.lexically_relative(Root);
    return !Relative.empty() && !Relative.is_absolute() && *Relative.begin() != "..";
}

std::string CurrentClipPath() {
    const std::string& Recent = Options.ClipLib.RecentClip;
    return IsClipLibraryFile(Recent) ? Recent : std::string();
}

bool ClipCommandEnabled(TDoc* Doc, int32_t Id) {
    switch (Id) {
    case 5215: return true;
    case 5260: return EditDefaultCheck(Doc);
    case 5200:
        if (!Doc) return false;
        if (CurrentClipPath().empty()) return CcRefuse(CcReasonNoClip);
        return EditDefaultCheck(Doc) || CcRefuse(CcReasonObjects);
    case 5205: case 5210: case 5212: case 5213:
        return (CcPaneHasClip() && !CurrentClipPath().empty()) || CcRefuse(CcReasonNoClip);
    case 5250:
        if (!Doc) return false;
        if (Doc->HasSelection()) return !Doc->SelectionOnRowEndsOnly() || CcRefuse(8);
        return !Doc->ShapeSelection.empty() || SelectionHasObjects(*Doc) || CcRefuse(7);
    default: return false;
    }
}

void RunClipCommand(TDoc* Doc, int32_t Id) {
    if (Id == 5215) {
        ShowClipLibraryOptions();
        return;
    }
    if (Id == 5260) {
        CcQuickTables();
        return;
    }
    if (Id == 5250) {
        if (Doc) CcAddSelection(*Doc);
        return;
    }
    const std::string Path = CurrentClipPath();
    if (Path.empty()) return;
    switch (Id) {
    case 5200:
        if (Doc) CcInsertClip(*Doc, Path);
        break;
    case 5205: CcDeleteClip(Path); break;
    case 5210: CcEditClip(Path); break;
    case 5212: CcRenameClip(Path); break;
    case 5213: CcCopyClip(Path); break;
    default: break;
    }
}

void InstallClipCommands() {
    EditCommandServices().ClipCommand = [](TDoc* Doc, int32_t Id, bool Run) {
        if (!Run) return ClipCommandEnabled(Doc, Id);
        RunClipCommand(Doc, Id);
        return true;
    };
    if (!SelectionSaveServices().ClipLibraryChanged)
        SelectionSaveServices().ClipLibraryChanged = [] { PaneChangeMarks().ClipLibraryChanged = true; };
    // Typed "*name", "**name" and "***name" find clips, folders, and clips of the
    // pane's folder; the library is read again first, and a change shows in the pane.
    SetClipSearch([](int32_t Stars, const std::string& Name) {
        TClipLibrary& Library = ClipLibrary();
        if (Library.Rescan() != 0) PaneChangeMarks().ClipLibraryChanged = true;
        TClipMatches Matches;
        SearchClipsByPrefix(Library.Root.get(), Name, Stars, Matches);
        std::vector<std::string> Items;
        for (const auto& Match : Matches) Items.push_back(Match.first);
        return Items;
    });
}

} // namespace qv
