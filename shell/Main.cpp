// The start-up and shut-down of the program, in their fixed order.
#include "shell/Main.h"
#include "shell/MenuStateHooks.h"
#include "shell/EditCommandsWindow.h"
#include "shell/FindReplaceWindow.h"

#include "commands/CheckedState.h"
#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/ToolbarManager.h"
#include "panels/ClipHistory.h"
#include "panels/InsertSymbolForm.h"
#include "document/Doc.h"
#include "document/DefaultFont.h"
#include "foundation/Colors.h"
#include "foundation/Constants.h"
#include "foundation/DialogSupport.h"
#include "foundation/FontManager.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "foundation/StrLstEditForm.h"
#include "foundation/SystemServices.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/FaultHandler.h"
#include "commands/ToolsCommands.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/AutocorrectForm.h"
#include "proofing/AutocorrectOptionsForm.h"
#include "proofing/Hyphenation.h"
#include "proofing/HyphenationForm.h"
#include "proofing/SpellcheckForm.h"
#include "proofing/ThesaurusForm.h"
#include "proofing/ZuzedIrudListForm.h"
#include "proofing/SpellcheckManager.h"
#include "shell/DocDisp.h"
#include "shell/CheckForUpdate.h"
#include "shell/DocProject.h"
#include "shell/Emergency.h"
#include "shell/IdleWork.h"
#include "shell/BackgroundWork.h"
#include "shell/FileCommandDlg.h"
#include "shell/FormatCommandsShell.h"
#include "shell/HandOver.h"
#include "shell/FrameBars.h"
#include "shell/MainForm.h"
#include "shell/ProgramHooks.h"
#include "shell/ProgramSetup.h"
#include "shell/PersonalizeForm.h"
#include "shell/ProgramSounds.h"
#include "shell/SpellingShell.h"
#include "shell/ZuzedIrudShell.h"
#include "shell/StatusBar.h"
#include "proofing/OverusedWordsForm.h"
#include "shell/UserFeedback.h"
#include "shell/TestDriver.h"
#include "shell/WorkProtection.h"
#include "formats/WinWordWriter.h"
#include "panels/ListGallery.h"
#include "panels/SelectionContainer.h"
#include "panels/VizoBank.h"
#include "panels/ClipCommands.h"
#include "panels/FavoritesForms.h"
#include "shell/ClipboardManager.h"

#include <climits>

namespace qv {

namespace {

void Trace(const std::string& Step) {
    if (StartupTraceSink()) StartupTraceSink()(Step);
}

// Runs a part when it is there; the trace names the step either way.
void RunPart(const char* Step, const std::function<void()>& Part) {
    Trace(Step);
    if (Part) Part();
}

void PlayProgramSound(int32_t EventId, bool Synchronous) {
    if (ProgramParts().PlaySound) ProgramParts().PlaySound(EventId, Synchronous);
    else PlayEventSound(EventId);
}

} // namespace

// The dispatcher's window work goes to the frame.
void ConnectDispatcherToFrame() {
    ConnectDocWindowsToShell();
    TDispatcherWindowHooks& H = DocDispatcher()->Hooks;
    H.ShowDocWindow = [](TDoc& Doc, bool Maximize) {
        if (MainForm()) MainForm()->ShowDocWindow(Doc, Maximize);
    };
    H.ActivateWindow = [](TDoc& Doc) {
        if (MainForm()) MainForm()->ActivateDocWindow(Doc);
    };
    H.IsWindowMaximized = [](TDoc& Doc) { return MainForm() && MainForm()->IsDocWindowMaximized(Doc); };
    H.IsActiveChild = [](TDoc& Doc) { return !MainForm() || MainForm()->ActiveChildDoc() == &Doc || !Doc.Window; };
    H.UpdateDocCaptions = [] {
        if (MainForm()) MainForm()->UpdateDocCaptions();
    };
    H.RefreshUI = [] {
        if (MainForm()) MainForm()->RefreshUI();
    };
    H.HideFloatingWindows = [] {
        if (MainForm()) MainForm()->HideFloatingWindows();
    };
    H.ClearStatusMessage = [] {
        if (MainForm()) MainForm()->SetStatusMessage(std::string());
    };
    H.IsWindowMinimized = [](TDoc& Doc) { return MainForm() && MainForm()->IsDocWindowMinimized(Doc); };
    H.GetWindowPlacement = [](TDoc& Doc) {
        TDocWindowPlacement P;
        if (MainForm()) MainForm()->GetDocWindowPlacement(Doc, P.ShowState, P.Normal);
        return P;
    };
    H.SetWindowPlacement = [](TDoc& Doc, const TDocWindowPlacement& P) {
        if (MainForm()) MainForm()->SetDocWindowPlacement(Doc, P.ShowState, P.Normal);
    };
    H.BringWindowToFront = [](TDoc& Doc) {
        if (MainForm()) MainForm()->BringDocWindowToFront(Doc);
    };
    H.DocumentArea = [] { return MainForm() ? MainForm()->GetDocumentArea() : TSize{}; };
    H.SuspendSounds = [](bool On) {
        if (ProgramParts().SuspendSounds) ProgramParts().SuspendSounds(On);
    };
    H.PostQuit = [] { TerminateApplication(); };
    HotKeyHooks().GoToFastNavSlot = [](int32_t Slot) { return DocDispatcher() && DocDispatcher()->GoToFastNavSlot(Slot); };
    IdleWork().SetIdleStep(TIdleStep::RelayoutAll, [] {
        if (!MainForm() || !MainForm()->RelayoutAllPending || !DocDispatcher()) return;
        MainForm()->RelayoutAllPending = false;
        DocDispatcher()->RelayoutAll();
    });
    H.PrintDocument = [](TDoc& Doc) {
        TCurrentDocScope Current(&Doc);
        CommandManager().ExecuteCommand(280);
    };
}

namespace {

// The main window takes the placement the settings keep for this screen size,
// inside the screen's work area, and gives its placement back when the settings
// are saved ("pt" keeps the state it had before it was minimised for printing).
void RestoreMainWindowPlacement() {
    MainForm()->ApplyPlacement(OptionsHolder().MainWindow);
    auto Previous = std::move(OptionsHolder().Hooks.BeforeSave);
    OptionsHolder().Hooks.BeforeSave = [Previous = std::move(Previous)] {
        if (Previous) Previous();
        if (!MainForm()) return;
        TMainWindowPlacement Now = MainForm()->CurrentPlacement();
        if (HasCommandLineSwitch(clsPrintTo)) Now.State = ProgramState().SavedWindowState == fwsMaximized ? 2 : 0;
        OptionsHolder().MainWindow = Now;
    };
}

// Changed options (the options dialog, a personalisation) reach what exists of
// the program: the colour palette, the main window and the document windows.
// The Control Board, the command bars, spelling and the clipboard history add
// theirs when they are built.
void InstallOptionsApplied() {
    OptionsHolder().Hooks.OptionsApplied = [] {
        if (ColorManagerExists()) ColorManager().ApplyScheme();
        if (MainForm()) MainForm()->OptionsChanged();
    };
}

// The checked states read the view settings by their stored names.
void InstallSettingQueries() {
    CheckedStateHooks().Setting = [](const std::string& Name) -> int32_t {
        const TViewOptions& V = Options.View;
        if (Name == "Flags") return V.Flags;
        if (Name == "Ruler") return V.Ruler;
        if (Name == "VerRuler") return V.VerRuler;
        if (Name == "Toolbars") return V.Toolbars;
        if (Name == "ToolbarStyle") return V.ToolbarStyle;
        if (Name == "ToolbarAlign") return V.ToolbarAlign;
        if (Name == "ScrollBars") return V.ScrollBars;
        if (Name == "DocBar") return V.DocBar;
        if (Name == "DocBarAlign") return V.DocBarAlign;
        if (Name == "StatusBar") return V.StatusBar;
        if (Name == "ControlBoard") return V.ControlBoard;
        if (Name == "CBAlign") return V.CBAlign;
        if (Name == "DisCBTabs") return V.DisCBTabs;
        if (Name == "CBTabs2") return V.CBTabs2;
        if (Name == "DocMap_Lvls") return V.DocMap_Lvls;
        if (Name == "DocMap_FntSize") return V.DocMap_FntSize;
        if (Name == "SideBySideSync") return (Options.Internal.Flags & 0x1000) != 0;
        if (Name == "SideBySideHorizontal") return (Options.Internal.Flags & 0x80000) != 0;
        // The Bookmarks and Index panes' sort orders, kept with the internal flags.
        if (Name == "BookmarksByName") return (Options.Internal.Flags & 0x20000) != 0;
        if (Name == "IndexAlphabetical") return (Options.Internal.Flags & 0x40000) != 0;
        // Spelling as you type and its underlines ("Spellcheck" Flags2 bits 7 and 8).
        if (Name == "SpellAsYouType") return (Options.SpellcheckFlags2 & 0x80) != 0;
        if (Name == "UnderlineMisspellings") return (Options.SpellcheckFlags2 & 0x100) != 0;
        // The Varodu Vizo's collection switches ("Edit" Flags bit 9: plain text).
        if (Name == "VizoCollectsClipboard") return ClipboardManager().VizoCollectsClipboard;
        if (Name == "VizoCollectsPlainText") return (Options.Edit.Flags & 0x200) != 0;
        // The highlighting of instances of the selected text ("Edit" Flags bits 16-19).
        const uint32_t Edit = uint32_t(Options.Edit.Flags);
        if (Name == "NoInstanceHighlight") return (Edit & (1u << 16)) != 0;
        if (Name == "InstanceExactMatch") return (Edit & (1u << 17)) != 0;
        if (Name == "EnterSelectsInstances") return (Edit & (1u << 18)) != 0;
        if (Name == "NoInstanceHoverPreview") return (Edit & (1u << 19)) != 0;
        return 0;   // the Find options and the browse target are answered by their owners
    };
    CheckedStateHooks().FullScreen = [] { return MainForm() && MainForm()->FullScreen; };
    // Escape leaves full screen.
    HotKeyHooks().IsFullScreen = [] { return MainForm() && MainForm()->FullScreen; };
}

// Spelling: the spellcheck manager comes up on first use (it then sets up the
// spellcheck data folder and finds the spellcheckers); what it needs of the
// program and what the document model asks of it are connected here.
void InstallProofing() {
    SpellcheckUnitStart();
    TSpellcheckHooks& Hooks = DefaultSpellcheckHooks();
    Hooks.ForEachOpenDoc = [](const std::function<void(TDoc&)>& Visit) {
        if (!DocDispatcher()) return;
        for (TDoc* Doc : std::vector<TDoc*>(DocDispatcher()->Documents())) Visit(*Doc);
    };
    Hooks.PortableDriveLost = [] { return ProgramState().DriveGone; };
    Hooks.EditStringList = [](std::vector<std::string>& Words, const std::string& Caption, const std::string& Label,
                              uint16_t Language) {
        return EditStringList(Words, nullptr, Caption, Label, Language, 0, true);
    };
    InstallProofingQueries();
    InstallSpellingAsYouType();
    InstallZuzedIrudTyping();
    InstallZuzedIrudIndexUpkeep();
    InstallZuzedIrudCommands();
    InstallOverusedWordsWindow();
    OverusedWordsStatusMessage() = [](uint8_t Kind, const std::string& Text) {
        if (TStatusBar* Bar = MainStatusBar()) Bar->SetMessage(Kind, Text);
    };
    InstallHyphenation();
    InstallHyphenationDialogs();
    InstallThesaurusDialog();
    // AutoCorrect entries and spelling options feed the spellcheckers' lexicons.
    auto Previous = std::move(OptionsHolder().Hooks.OptionsApplied);
    OptionsHolder().Hooks.OptionsApplied = [Previous = std::move(Previous)] {
        if (Previous) Previous();
        if (SpellcheckManagerExists()) SpellcheckManager().ReloadUserLexicons();
    };
    if (!ProgramParts().FreeSpellcheckers) ProgramParts().FreeSpellcheckers = FreeSpellcheckGlobals;
    IdleWork().MissingSpellcheckerOffer = OfferSpellcheckerDownloads;
}

// The start-up-done notification: "sd" closes the program right away.
void StartupDone() {
#ifndef NDEBUG
    CheckStartupHooks();
#endif
    if (ProgramParts().StartupDone) ProgramParts().StartupDone();
    // The spellcheckers are set up and found once the window is there, so that a
    // fresh installation has them before the first word is checked.
    if (!SpellcheckManagerExists()) SpellcheckManager();
    if (HasCommandLineSwitch(clsShutDown) && MainForm()) MainForm()->Close();
    else if (MainForm()) OfferQuickPersonalization();
}

void Teardown() {
    Trace("UnregisterGlobalHotKeys");
    HotKeyManager().UnregisterGlobalHotKeys();
    Trace("SaveOptions");
    if (!ProgramState().DriveGone) OptionsHolder().SaveOptions();
    RemoveWorkProtection();
    StopInstanceListener();
    RemoveBackgroundWork();
    RemoveDocProjects();
    Trace("FreeDocDispatcher");
    FreeDocDispatcher();
    // The Varodu Vizo is a document too, with its window in the main window's
    // document area: it goes with the others, before that window.
    ClipboardManager().FreeVizoBank();
    DisconnectFormatCommandsFromShell();
    HotKeyHooks().GoToFastNavSlot = nullptr;
    IdleWork().SetIdleStep(TIdleStep::RelayoutAll, nullptr);
    RunPart("FreeFindReplaceForm", ProgramParts().FreeFindReplaceForm);
    RunPart("FreeSideWindows", ProgramParts().FreeSideWindows);
    FreeEditCommandWindows();
    FreeSpellcheckForm();
    RunPart("FreeInlinePreviewCache", ProgramParts().FreeInlinePreviewCache);
    RunPart("FreeClipboardManager", ProgramParts().FreeClipboardManager);
    Trace("FreeMainForm");
    RemoveFrameBars();
    FreeMainForm();
    RunPart("FreeToolbarManager", ProgramParts().FreeToolbarManager);
    Trace("FreeSharedGraphics");
    FreeSharedGraphics();
    Trace("ExitSound");
    PlayProgramSound(220, true);
    RunPart("FreeAutocorrectManager", ProgramParts().FreeAutocorrectManager);
    RunPart("FreeSpellcheckers", ProgramParts().FreeSpellcheckers);
    RunPart("FreeHelpManager", ProgramParts().FreeHelpManager);
    RunPart("FreeSoundManager", ProgramParts().FreeSoundManager);
    RunPart("FreeFormatPalette", ProgramParts().FreeFormatPalette);
}

} // namespace

TProgramParts& ProgramParts() {
    static TProgramParts Parts;
    return Parts;
}

TProgramState& ProgramState() {
    static TProgramState State;
    return State;
}

std::function<void(const std::string&)>& StartupTraceSink() {
    static std::function<void(const std::string&)> Sink;
    return Sink;
}

int RunProgram(const std::vector<std::string>& Args) {
    TProgramState& State = ProgramState();
    State = TProgramState{};
    State.Starting = true;
    ResetApplicationTerminated();
    TProgramParts& Parts = ProgramParts();
    InstallSoundAndHelpParts(Parts);
    InstallUpdateCheck(Parts);
    InstallProgramSetupParts(Parts);
    if (!Parts.CreateToolbarManager) InstallToolbarParts();
    if (!Parts.CreateFindReplaceForm) Parts.CreateFindReplaceForm = CreateFindReplaceWindow;
    if (!Parts.FreeFindReplaceForm) Parts.FreeFindReplaceForm = FreeFindReplaceWindow;
    // AutoCorrect: the language options are read on first use; the document model's
    // spacing and capitalisation questions and the options save reach them from here.
    if (!Parts.CreateAutocorrectManager)
        Parts.CreateAutocorrectManager = [] {
            CreateAutocorrectManager();
            ConnectAutocorrect();
            ToolsCommandServices().AutocorrectSelection = [](TDoc& Doc) { AutocorrectDocument(Doc); };
            InstallAutocorrectReviewWindow();
            InstallAutocorrectOptions();
        };
    if (!Parts.FreeAutocorrectManager)
        Parts.FreeAutocorrectManager = [] {
            ToolsCommandServices().AutocorrectSelection = nullptr;
            RemoveAutocorrectOptions();
            RemoveAutocorrectReviewWindow();
            DisconnectAutocorrect();
            FreeAutocorrectManager();
        };
    // The switches choose the settings store, which the first step reads.
    CommandLineArgs = Args;
    // From here on a failed settings read or write, or a damaged file, is shown.
    InstallUserFeedback();
    StartTestDriver();

    // The system is always new enough and nothing here asks for administrator
    // rights, so the version check and the elevated restart of "ui" fall away.
    Trace("LastRunVer");
    {
        TSettingsStorage& Store = OptionsHolder().Storage();
        Store.OpenSection("Internal");
        State.LastRunVersion = Store.ReadInteger("LastRunVer", INT_MIN, INT_MAX, 0);
    }
    RunPart("CreateSoundManager", Parts.CreateSoundManager);
    Trace("ParseCommandLine");
    InitConstants(Args);
    RunPart("CreateClipboardManager", Parts.CreateClipboardManager);
    RunPart("CreateInlinePreviewCache", Parts.CreateInlinePreviewCache);
    RunPart("CreateAutocorrectManager", Parts.CreateAutocorrectManager);

    bool Failed = false;
    try {
        bool Done = false;
        if (!PortableMode && HasCommandLineSwitch(clsAssociate)) {
            Trace("RegisterFileAssociations");
            if (Parts.RegisterFileAssociations)
                Parts.RegisterFileAssociations(CommandLineSwitchValue(clsAssociate, std::string()));
            Done = true;
        } else if (!PortableMode && HasCommandLineSwitch(clsUninstall)) {
            Trace("UninstallProgram");
            if (Parts.SuspendSounds) Parts.SuspendSounds(true);
            SetApplicationTitle("Uninstall Quenvale");
            if (Parts.UninstallProgram) Parts.UninstallProgram();
            Done = true;
        } else if (!PortableMode) {
            RunPart("FinishUpdate", Parts.FinishUpdate);
        }
        Trace("HandOver");
        const bool HandedOver = !Done && (Parts.HandOverToRunningInstance ? Parts.HandOverToRunningInstance()
                                                                            : HandOverToRunningInstance());
        if (Done || HandedOver) Abort();

        Trace("LoadHotKeys");
        {
            TSettingsStorage& Store = OptionsHolder().Storage();
            OptionsHolder().LoadHotKeySettings(Store);
            HotKeyManager().LoadFromOptions(OptionsHolder().HotKeys);
        }
        Trace("ApplicationTitle");
        SetApplicationTitle("Quenvale Word Processor");
        Trace("StartSound");
        PlayProgramSound(200, false);
        Trace("CreateSharedGraphics");
        CreateSharedGraphics();
        TakeDefaultFontFromFontManager();   // the engine started before the fonts existed
        InitScreenGlobals();   // windows are placed inside the screen's work area

        RunPart("CreateToolbarManager", Parts.CreateToolbarManager);
        Trace("CreateMainForm");
        CreateMainForm();
        IdleWork().Conditions.Starting = [] { return ProgramState().Starting; };
        Trace("LoadMenus");
        InstallCheckedState();
        InstallSettingQueries();
        MainForm()->LoadMenus();
        RunPart("CreatePopupMenus", Parts.CreatePopupMenus);
        RunPart("CreateFindReplaceForm", Parts.CreateFindReplaceForm);
        Trace("CreateDocDispatcher");
        CreateDocDispatcher();
        ConnectDispatcherToFrame();
        InstallFrameBars();
        ConnectFileCommandsToShell();
        ConnectFormatCommandsToShell();
        InstallPersonalization();
        // From here a second start may hand its documents to this copy.
        InstallDocProjects();
        InstallInstanceHandOver();
        StartInstanceListener();
        Trace("LoadOptions");
        OptionsHolder().LoadOptions();
        OptionsHolder().Hooks.BeforeSave = [] { HotKeyManager().StoreToOptions(OptionsHolder().HotKeys); };
        RestoreMainWindowPlacement();
        InstallOptionsApplied();
        InstallSymbolsWindow();
        InstallClipboardHistory();
        InstallLinkedPictureServices();
        InstallProofing();
        InstallFindReplace();
        InstallMenuStateHooks();
        InstallListGallery();
        DocDispatcher()->DocsToReopen = Options.LoadSave.DocsToReload;
        DocDispatcher()->DocToActivate = Options.LoadSave.ReloadDoc_ToActivate;
        RunPart("LoadToolbarImages", Parts.LoadToolbarImages);
        InstallWorkProtection();
        InstallBackgroundWork();
        InstallVizoBank();
        InstallSelectionContainer();
        InstallClipCommands();
        InstallFavorites();
        InstallProgramHooks();

        Trace("BaseCaption");
        MainForm()->SetCaption(ApplicationTitle());
        MainForm()->BaseCaption = MainForm()->Caption();

        Trace("EarlyShow");
        if (HasCommandLineSwitch(clsPrintTo)) {
            State.SavedWindowState = MainForm()->WindowState();
            MainForm()->SetWindowState(fwsMinimized);
        } else {
            if (DocDispatcher()->Hooks.FindSafeCopies)
                DocDispatcher()->SafeCopiesFound = DocDispatcher()->Hooks.FindSafeCopies();
            if (!DocDispatcher()->SafeCopiesFound.empty() || !DocDispatcher()->DocsToReopen.empty() ||
                CommandLineMode == 1 || CommandLineMode == 2) {
                MainForm()->RefreshUI();
                MainForm()->Show();
                if (Parts.RepaintBand) Parts.RepaintBand();
            }
        }
        if (HasCommandLineSwitch(clsFullScreen)) {
            Trace("FullScreen");
            if (Parts.SuspendSounds) Parts.SuspendSounds(true);
            CommandManager().ExecuteCommand(7000);
            if (Parts.SuspendSounds) Parts.SuspendSounds(false);
        }
        Trace("DispatcherStartUp");
        DocDispatcher()->StartUp();
        Trace("PostStartupDone");
        QueueCall(StartupDone);
        Trace("Show");
        if (MainForm()->WindowState() != fwsMinimized) {
            MainForm()->RefreshUI();
            MainForm()->Show();
        }
        MainForm()->RequestUIUpdate();
        Trace("RegisterGlobalHotKeys");
        HotKeyManager().RegisterGlobalHotKeys({845});

        Trace("MessageLoop");
        State.Starting = false;
        RunMessageLoop();
        TerminateApplication();   // the terminated flag also when the loop ended otherwise

        Teardown();
    } catch (const EAbort&) {
    } catch (const std::exception& Error) {
        // A failure that left the message loop ends the program: what the
        // documents hold goes into emergency copies first, and their safe copies
        // stay for the next start.
        RunFatalFaultHook();
        Failed = true;
        if (!State.DriveGone) ShowErrorBoxFmt("Exception:\r%s", Error.what());
    }
    State.Starting = false;
    // What a failure left standing goes without saving anything, as the end of
    // the process would take it.
    RemoveWorkProtection();
    StopInstanceListener();
    RemoveBackgroundWork();
    RemoveDocProjects();
    if (DocDispatcher()) FreeDocDispatcher();
    ClipboardManager().FreeVizoBank();
    RemoveFrameBars();
    if (MainForm()) FreeMainForm();

    RemoveUserFeedback();
    RemoveClipHistoryFolder();
    OptionsHolder().Hooks.OptionsApplied = nullptr;
    Trace("RunQueuedProgram");
    if (!State.DriveRemovalClosing) RunQueuedProgram();
    Trace("RemoveTempFiles");
    if (!State.DriveGone) RemoveTempFiles();
    StopTestDriver();
    if (!State.DriveRemovalClosing && State.ElevatedRestartRequested) {
        Trace("RestartElevated");
        RestartElevated();
    }
    return Failed ? 1 : 0;
}

} // namespace qv
