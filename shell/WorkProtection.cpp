// The safety nets of a user's work, installed by start-up, and the list of hooks
// start-up must have installed.
#include "shell/WorkProtection.h"
#include "files/PostLoadPictures.h"

#include "commands/EditCommands.h"
#include "commands/FileCommands.h"
#include "commands/FormatCommandServices.h"
#include "commands/HotKeys.h"
#include "commands/Menus.h"
#include "commands/ToolsCommands.h"
#include "document/Doc.h"
#include "document/DocPos.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "files/Backups.h"
#include "files/DocFormats.h"
#include "files/SaveCommands.h"
#include "foundation/BaseForm.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "foundation/XML.h"
#include "layout/Box.h"
#include "platform/Application.h"
#include "platform/FaultHandler.h"
#include "platform/Gdi.h"
#include "shell/BackgroundWork.h"
#include "shell/DocDisp.h"
#include "shell/HandOver.h"
#include "shell/HookTables.h"
#include "shell/Emergency.h"
#include "shell/IdleWork.h"
#include "shell/Main.h"
#include "shell/MainForm.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace qv {

namespace {

constexpr uint8_t WpPasteEditKind = 14;
constexpr int32_t SoundSafeCopiesFound = 2070, SoundSafeCopiesRestored = 2075;

bool WpTakesPart(TDoc& Doc, bool TenSecondsIdle) { return TenSecondsIdle || Doc.ParCount() < LargeDocumentParagraphs; }

// The open documents as they are when a pass starts; a message box inside the
// pass may close some, so each is looked up again before it is used.
std::vector<TDoc*> WpOpenDocuments() { return DocDispatcher() ? DocDispatcher()->Documents() : std::vector<TDoc*>{}; }
bool WpStillOpen(TDoc* Doc) { return DocDispatcher() && DocDispatcher()->Contains(Doc); }

void WpSafeCopyPass(bool TenSecondsIdle) {
    for (TDoc* Doc : WpOpenDocuments())
        if (WpStillOpen(Doc) && WpTakesPart(*Doc, TenSecondsIdle)) MakeSafeCopy(*Doc);
}

bool BackupPassRunning = false;

void WpBackupPass(bool TenSecondsIdle) {
    if (BackupPassRunning) return;
    struct TRunning {
        TRunning() { BackupPassRunning = true; }
        ~TRunning() { BackupPassRunning = false; }
    } Running;
    const int32_t Index = std::clamp(Options.LoadSave.Backup_MinDiff, 0, int32_t(BackupIntervalMinutes.size()) - 1);
    const double IntervalDays = BackupIntervalMinutes[size_t(Index)] / 1440.0;
    for (TDoc* Doc : WpOpenDocuments()) {
        if (!WpStillOpen(Doc) || !WpTakesPart(*Doc, TenSecondsIdle)) continue;
        if (!Doc->Modified || Doc->UndoIndex == Doc->BackupIndex) continue;
        if (CurrentDateTime() - Doc->FileState.LastBackupTime < IntervalDays) continue;
        // A backup that cannot be written ends the pass; the document's next due
        // time tries again.
        if (!BackupDocumentNow(*Doc, false)) return;
    }
}

// Milliseconds until the first document is due for its periodic backup.
uint32_t WpBackupDueIn() {
    const int32_t Index = std::clamp(Options.LoadSave.Backup_MinDiff, 0, int32_t(BackupIntervalMinutes.size()) - 1);
    const double IntervalDays = BackupIntervalMinutes[size_t(Index)] / 1440.0;
    uint32_t Next = TIdleWork::NoWork;
    for (TDoc* Doc : WpOpenDocuments()) {
        if (!WpStillOpen(Doc) || !Doc->Modified || Doc->UndoIndex == Doc->BackupIndex) continue;
        const double Left = (Doc->FileState.LastBackupTime + IntervalDays - CurrentDateTime()) * 86400000.0;
        if (Left <= 0) return 0;
        Next = std::min(Next, uint32_t(std::min(Left + 1.0, 1073741824.0)));
    }
    return Next;
}

// In side-by-side mode, the other of the two documents (not the active one).
TDoc* WpSideBySidePartner(TDoc* Active) {
    TDocDispatcher* D = DocDispatcher();
    if (!D || !D->SideBySideOn()) return nullptr;
    TDoc* Other = D->SideBySideFirst() == Active ? D->SideBySideSecond() : D->SideBySideFirst();
    return Other && Other != Active && D->Contains(Other) ? Other : nullptr;
}

// The document the palette last followed, and whether it was in print preview.
const TDoc* WpPaletteDoc = nullptr;   // compared only, never followed
bool WpPalettePreview = false;

// Under memory pressure the pools give back their free blocks, then a sample of
// paragraphs of the open documents, picked at random, drop their width caches,
// which layout rebuilds when it next needs them.
void WpReleaseMemory() {
    EmptyPools();
    FreeBoxPools();
    EmptyXMLNodePool();
    const std::vector<TDoc*> Docs = WpOpenDocuments();
    if (Docs.empty()) return;
    static std::minstd_rand Pick;
    for (int32_t I = 0; I < 1024; ++I) {
        TDoc& Doc = *Docs[size_t(Pick() % Docs.size())];
        if (Doc.ParCount() == 0) continue;
        if (TPar* Par = Doc.Par(int32_t(Pick() % uint32_t(Doc.ParCount())))) Par->WidthCache.reset();
    }
}

int32_t DebugAutoSaveSeconds = 0;

void WpReadHousekeepingOptions() {
    TIdleWork& W = IdleWork();
    W.AutoSaveMinutes = Options.LoadSave.AutoSave;
    W.AutoSaveSeconds = DebugAutoSaveSeconds;
    W.PeriodicBackupsOn = (Options.LoadSave.Flags & 0x10) != 0 && !SaveServices().BatchConversionActive;
}

void WpSuspendSounds(bool On) {
    if (ProgramParts().SuspendSounds) ProgramParts().SuspendSounds(On);
}

// The offer of the safe copies found at start-up, and the restore.
void WpOfferSafeCopies(std::vector<std::string>& Found) {
    if (Found.empty()) return;
    PlayEventSound(SoundSafeCopiesFound);
    WpSuspendSounds(true);
    if (MainForm()) MainForm()->RefreshUI();
    const bool Restore = AskRestoreSafeCopies(Found);
    WpSuspendSounds(false);
    if (!Restore || !DocDispatcher()) return;
    bool LastOpened = false;
    for (const std::string& Path : Found) LastOpened = DocDispatcher()->OpenDoc(Path, dfDetect, odfSafeCopy);
    if (LastOpened) PlayEventSound(SoundSafeCopiesRestored);
}

void WpPastePictureFile(TDoc& Doc, const std::string& Path) {
    TPasteData Data;
    Data.Kind = 1;
    Data.Path = Path;
    Data.Command = pcPaste;
    Doc.PerformEdit(WpPasteEditKind, {&Data});
}

// The emergency save offers the proposed name in the document's own folder
// (not the default documents folder Save As would otherwise start in).
bool WpEmergencySaveAs(TDoc& Doc, const std::string& ProposedName) {
    return DocSaveAs(Doc, ProposedName, true, ExtractFilePath(ProposedName)) == srSaved;
}

// The open documents in the order their last copies are written: the one
// whose change a failure broke off goes last, since its text may be what fails.
std::vector<TDoc*> WpDocumentsForLastCopies() {
    std::vector<TDoc*> Docs = WpOpenDocuments();
    for (TDoc* Failed : {DocOfFailedChange(), DocInCriticalChange()}) {
        auto It = std::find(Docs.begin(), Docs.end(), Failed);
        if (Failed && It != Docs.end()) std::rotate(It, It + 1, Docs.end());
    }
    return Docs;
}

// A failure ends the program: nothing the documents hold on disk goes any more,
// and what no safe copy holds yet goes into emergency copies. Nobody is asked.
void WpWriteEmergencyCopies() {
    KeepSafeCopiesOnDisk(true);
    MessageBoxesSuppressed = true;
    for (TDoc* Doc : WpDocumentsForLastCopies())
        if (WpStillOpen(Doc)) WriteEmergencyCopy(*Doc);
}

// SIGTERM and SIGHUP (a logout, a closed terminal): a safe copy of every
// changed document, as the periodic pass makes them, and the settings, as an
// ordinary end saves them (a logout must not undo the choices of the session),
// then the end. A SIGSEGV or SIGBUS that another process sent ends it as a crash
// would, with emergency copies; the settings of a failing program are not trusted.
void WpEndingSignal(int Signal) {
    KeepSafeCopiesOnDisk(true);
    MessageBoxesSuppressed = true;
    if (!IsFaultSignal(Signal)) {
        for (TDoc* Doc : WpOpenDocuments())
            if (WpStillOpen(Doc)) MakeSafeCopy(*Doc);
        if (!ProgramState().DriveGone) OptionsHolder().SaveOptions();
    }
    WpWriteEmergencyCopies();
    StopInstanceListener();
    EndBySignal(Signal);
}

} // namespace

void InstallWorkProtection() {
    TIdleWork& W = IdleWork();
#ifndef NDEBUG
    {
        // The tests that run the program make safe copies within seconds.
        TSettingsStorage& Store = OptionsHolder().Storage();
        Store.OpenSection("LoadSave");
        DebugAutoSaveSeconds = Store.ReadInteger("DebugAutoSaveSeconds", 0, 3600, 0);
    }
#endif
    W.ReadHousekeepingOptions = WpReadHousekeepingOptions;
    WpReadHousekeepingOptions();
    W.SafeCopyPass = WpSafeCopyPass;
    W.BackupPass = WpBackupPass;
    W.BackupDueIn = WpBackupDueIn;
    W.ReleaseMemory = WpReleaseMemory;
    // Timer 1: the document palette follows the active document (the document
    // upkeep of the background work joins when it exists). Timer 2: the shared
    // fonts most used first.
    W.SetTimerStep(tmDocumentUpkeep, [] {
        TDocDispatcher::SelectPalette(ActiveDoc());
        WpPaletteDoc = ActiveDoc();
        WpPalettePreview = WpPaletteDoc && WpPaletteDoc->PrintPreview;
        // The upkeep and background pagination of the active document and of
        // its side-by-side partner.
        TDoc* Active = ActiveDoc();
        if (Active) UpkeepDocument(*Active);
        if (TDoc* Other = WpSideBySidePartner(Active)) UpkeepDocument(*Other);
    });
    // Timer 1 ticks while the palette has a document to follow or an upkeep has work.
    W.SetTimerDemand(tmDocumentUpkeep, [] {
        TDoc* Active = ActiveDoc();
        if (Active != WpPaletteDoc || (Active && Active->PrintPreview != WpPalettePreview)) return 0u;
        if (Active && UpkeepHasWork(*Active)) return 0u;
        if (TDoc* Other = WpSideBySidePartner(Active); Other && UpkeepHasWork(*Other)) return 0u;
        return TIdleWork::NoWork;
    });
    W.SetTimerStep(tmFontSort, [] {
        if (!FontManagerExists()) return;
        // Fonts installed or removed while the program runs are taken up.
        if (InstalledFontsChanged()) FontManager().RefreshFonts();
        FontManager().SortSharedFontsByUse();
    });

    if (DocDispatcher()) {
        TDispatcherWindowHooks& H = DocDispatcher()->Hooks;
        H.FindSafeCopies = [] { return FindLeftSafeCopies(); };
        H.OfferSafeCopies = WpOfferSafeCopies;
        H.PictureKindOfFile = [](const std::string& Path) { return int32_t(PictureKindOfExtension(Path)); };
        H.PastePictureFile = WpPastePictureFile;
    }
    EmergencyHooks().SaveAs = WpEmergencySaveAs;
    SaveServices().UpdateDocCaptions = [] {
        if (MainForm()) MainForm()->UpdateDocCaptions();
    };
    InstallFaultHandler();
    SetFatalFaultHook(WpWriteEmergencyCopies);
    InstallEndingSignalWatch(WpEndingSignal);
}

void RemoveWorkProtection() {
    RemoveEndingSignalWatch();
    SetFatalFaultHook(nullptr);
    RemoveFaultHandler();
    TIdleWork& W = IdleWork();
    W.ReadHousekeepingOptions = nullptr;
    W.SafeCopyPass = nullptr;
    W.BackupPass = nullptr;
    W.BackupDueIn = nullptr;
    W.ReleaseMemory = nullptr;
    W.AutoSaveSeconds = DebugAutoSaveSeconds = 0;
    W.SetTimerStep(tmDocumentUpkeep, nullptr);
    W.SetTimerDemand(tmDocumentUpkeep, nullptr);
    W.SetTimerStep(tmFontSort, nullptr);
    if (DocDispatcher()) {
        TDispatcherWindowHooks& H = DocDispatcher()->Hooks;
        H.FindSafeCopies = nullptr;
        H.OfferSafeCopies = nullptr;
        H.PictureKindOfFile = nullptr;
        H.PastePictureFile = nullptr;
    }
    EmergencyHooks().SaveAs = nullptr;
    SaveServices().UpdateDocCaptions = nullptr;
}

const std::vector<TRequiredHook>& RequiredStartupHooks() {
    static const std::vector<TRequiredHook> List = {
        // Event sounds and help pages.
        {"EventSoundPlayer", [] { return bool(EventSoundPlayer()); }},
        {"FormServices.ShowHelpTopic", [] { return bool(FormServices().ShowHelpTopic); }},
        {"Options.SaveSounds", [] { return bool(OptionsHolder().Hooks.SaveSounds); }},
        // AutoCorrect's language options.
        {"Options.SaveAutocorrect", [] { return bool(OptionsHolder().Hooks.SaveAutocorrect); }},
        // The List Gallery's stored text.
        {"Options.ListGalleryText", [] { return bool(OptionsHolder().Hooks.ListGalleryText); }},
        // Safe copies, backups and the restore offer.
        {"IdleWork.ReadHousekeepingOptions", [] { return bool(IdleWork().ReadHousekeepingOptions); }},
        {"IdleWork.SafeCopyPass", [] { return bool(IdleWork().SafeCopyPass); }},
        {"IdleWork.BackupPass", [] { return bool(IdleWork().BackupPass); }},
        {"IdleWork.ReleaseMemory", [] { return bool(IdleWork().ReleaseMemory); }},
        {"IdleWork.Timer1", [] { return IdleWork().HasTimerStep(tmDocumentUpkeep); }},
        {"IdleWork.Timer2", [] { return IdleWork().HasTimerStep(tmFontSort); }},
        {"IdleWork.Timer9", [] { return IdleWork().HasTimerStep(tmSpellSlice); }},
        // The spelling session, its commands and the language dialogs.
        {"ToolsCommands.RunSpellingCommand", [] { return bool(ToolsCommandServices().RunSpellingCommand); }},
        {"ToolsCommands.RunZuzedIrudCommand", [] { return bool(ToolsCommandServices().RunZuzedIrudCommand); }},
        {"FormatCommands.RunChooseLangDialog", [] { return bool(FormatCommandServices().RunChooseLangDialog); }},
        {"FormatCommands.EditFindFormat", [] { return bool(FormatCommandServices().EditFindFormat); }},
        {"FormatCommands.ShowDefaultLanguageDialog",
         [] { return bool(FormatCommandServices().ShowDefaultLanguageDialog); }},
        {"HandOver.BringToFront", [] { return bool(InstanceReceiverHooks().BringToFront); }},
        {"Dispatcher.FindSafeCopies", [] { return DocDispatcher() && bool(DocDispatcher()->Hooks.FindSafeCopies); }},
        {"Dispatcher.OfferSafeCopies", [] { return DocDispatcher() && bool(DocDispatcher()->Hooks.OfferSafeCopies); }},
        // The emergency save and the exception hooks.
        {"Emergency.SaveAs", [] { return bool(EmergencyHooks().SaveAs); }},
        {"Emergency.SaveWindowStateAndMinimize", [] { return bool(EmergencyHooks().SaveWindowStateAndMinimize); }},
        {"Emergency.RestoreWindowState", [] { return bool(EmergencyHooks().RestoreWindowState); }},
        {"ApplicationExceptionHook", [] { return ApplicationExceptionHookInstalled(); }},
        {"IdleWork.ExceptionHandler", [] { return bool(IdleWork().ExceptionHandler); }},
        {"FaultHandler", [] { return FaultHandlerInstalled(); }},
        {"EndingSignalWatch", [] { return EndingSignalWatchInstalled(); }},
        // Opening and saving.
        {"LinkedPictures.BaseAddress", [] { return bool(LinkedPictureServices().BaseAddress); }},
        {"LinkedPictures.Download", [] { return bool(LinkedPictureServices().Download); }},
        {"Dispatcher.PictureKindOfFile", [] { return DocDispatcher() && bool(DocDispatcher()->Hooks.PictureKindOfFile); }},
        {"Dispatcher.PastePictureFile", [] { return DocDispatcher() && bool(DocDispatcher()->Hooks.PastePictureFile); }},
        {"Dispatcher.ShowDocWindow", [] { return DocDispatcher() && bool(DocDispatcher()->Hooks.ShowDocWindow); }},
        {"Dispatcher.UpdateDocCaptions", [] { return DocDispatcher() && bool(DocDispatcher()->Hooks.UpdateDocCaptions); }},
        {"SaveServices.RunSaveDialog", [] { return bool(SaveServices().RunSaveDialog); }},
        {"SaveServices.UpdateDocCaptions", [] { return bool(SaveServices().UpdateDocCaptions); }},
        {"IdleWork.RefreshUIBody", [] { return bool(IdleWork().RefreshUIBody); }},
        // The toolbar settings and the pictures of the menus.
        {"Options.LoadToolbars", [] { return bool(OptionsHolder().Hooks.LoadToolbars); }},
        {"Menus.CommandImage", [] { return bool(MenuStateHooks().CommandImage); }},
        // What the menus' special items name and count.
        {"Menus.UndoOperationName", [] { return bool(MenuStateHooks().UndoOperationName); }},
        {"Menus.CollectedFields", [] { return bool(MenuStateHooks().CollectedFields); }},
        {"ToolsCommands.RunCustomizeToolbars", [] { return bool(ToolsCommandServices().RunCustomizeToolbars); }},
        // The status bar, the Document Bar and the menu lists of the frame.
        {"MainForm.RefreshStatusBar", [] { return bool(MainFormHooks().RefreshStatusBar); }},
        {"MainForm.RefreshDocBar", [] { return bool(MainFormHooks().RefreshDocBar); }},
        {"MainForm.RebuildMenuLists", [] { return bool(MainFormHooks().RebuildMenuLists); }},
        // The section dialogs behind their commands.
        {"FileCommands.RunPageFormatDialog", [] { return bool(FileCommandServices().RunPageFormatDialog); }},
        {"FormatCommands.RunColumnsDialog", [] { return bool(FormatCommandServices().RunColumnsDialog); }},
        {"EditCommands.RunNoteCommand", [] { return bool(EditCommandServices().RunNoteCommand); }},
        {"EditCommands.DateBlanksNoBreak", [] { return bool(EditCommandServices().DateBlanksNoBreak); }},
        // The Symbols & Characters window and the symbol hot keys.
        {"EditCommands.ShowInsertSymbolForm", [] { return bool(EditCommandServices().ShowInsertSymbolForm); }},
        {"HotKeys.InsertSymbol", [] { return bool(HotKeyHooks().InsertSymbol); }},
        // The Quick Personalization wizard and the Hot Keys dialog.
        {"Tools.RunQuickPersonalization", [] { return bool(ToolsCommandServices().RunQuickPersonalization); }},
        {"Tools.RunHotKeysDialog", [] { return bool(ToolsCommandServices().RunHotKeysDialog); }},
        // The update check at close and the help commands.
        {"MainForm.RunDueUpdateCheck", [] { return bool(MainFormHooks().RunDueUpdateCheck); }},
        // Factory settings, file associations, installing a copy and uninstalling.
        {"Tools.RunFactorySettingsDialog", [] { return bool(ToolsCommandServices().RunFactorySettingsDialog); }},
        {"Tools.RunFileAssociations", [] { return bool(ToolsCommandServices().RunFileAssociations); }},
        {"Tools.RunInstallDialog", [] { return bool(ToolsCommandServices().RunInstallDialog); }},
        {"ProgramParts.RegisterFileAssociations", [] { return bool(ProgramParts().RegisterFileAssociations); }},
        {"ProgramParts.UninstallProgram", [] { return bool(ProgramParts().UninstallProgram); }},
    };
    return List;
}

std::vector<std::string> MissingStartupHooks() {
    std::vector<std::string> Missing;
    for (const TRequiredHook& Hook : RequiredStartupHooks())
        if (!Hook.Installed()) Missing.push_back(Hook.Name);
    return Missing;
}

std::vector<std::string> EmptyHookFields() {
    std::vector<std::string> Empty;
    for (const THookField& Field : ProgramHookFields())
        if (!Field.FilledLater && !Field.Filled()) Empty.push_back(Field.Name);
    return Empty;
}

bool CheckStartupHooks() {
    const std::vector<std::string> Missing = MissingStartupHooks();
    const std::vector<std::string> Empty = EmptyHookFields();
#ifndef NDEBUG
    for (const std::string& Name : Missing) std::fprintf(stderr, "Start-up did not install the hook %s.\n", Name.c_str());
    for (const std::string& Name : Empty) std::fprintf(stderr, "Start-up left the hook field %s empty.\n", Name.c_str());
#endif
    return Missing.empty() && Empty.empty();
}

} // namespace qv
