/*
 * Holds the global options record with its built-in tables, and decides where settings are read
 * from and where they are written. The first call of Storage() picks one store for reading and
 * keeps it, while Save() picks its target afresh from the command-line switches and portable mode,
 * so a run may read from one place and write to another. Both ways of writing go through SaveAll
 * and then Commit. The remaining routines work on Options in place: they repair the side panel's
 * pane fields, trim histories and derive folders and file names.
 */
#include "foundation/Options.h"

#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "platform/Exception.h"
#include "platform/Folders.h"

#include <algorithm>
#include <cstdio>

namespace qv {

const char* const SettingsRootPrefix = "\\Software\\Quenvale Word Processor\\";
const char* const DefaultSettingsFileName = "Quenvale.ini";

// Ids of registered clipboard formats start at 0xC000; the clipboard manager puts
// the id it gives RTF here when it registers its formats.
int32_t RtfClipboardFormatId = 0xC000;

TOptions Options;
uint32_t LayoutOptions = 0;

// Half-points in rising order: 16 is 8 pt and 144 is 72 pt.
const std::array<int32_t, 16> BuiltinFontSizes = {16, 18, 20, 22, 24, 28, 32, 36, 40, 44, 48, 52, 56, 72, 96, 144};

const std::array<uint32_t, 72> BuiltinPalette = {
    0x000000, 0x4F4F2F, 0x908070, 0x696969, 0x808080, 0xA9A9A9, 0xC0C0C0, 0xD3D3D3, 0x006400, 0x008000, 0x808000,
    0x008080, 0xAAB220, 0xAACD66, 0x32CD9A, 0x00FF00, 0x800000, 0xFF0000, 0xEE687B, 0xFFBF00, 0xE6D8AD, 0xFFFF00,
    0xD4FF7F, 0xFFFFE0, 0x82004B, 0x800080, 0xCC3299, 0xD355BA, 0xFF00FF, 0xEE82EE, 0xDDA0DD, 0xFAE6E6, 0x8515C7,
    0x9314FF, 0xB469FF, 0xCBC0FF, 0x507FFF, 0x4763FF, 0x008CFF, 0x00A5FF, 0x00008B, 0x2222B2, 0x3C14DC, 0x0000FF,
    0x7A96E9, 0x7280FA, 0x8080F0, 0x7AA0FF, 0x000080, 0x8F8FBC, 0x2A2AA5, 0x1E69D2, 0x60A4F4, 0xB3DEF5, 0xC4E4FF,
    0xDCF8FF, 0x6BB7BD, 0x00D7FF, 0x00FFFF, 0x8CE6F0, 0xB9DAFF, 0xB5E4FF, 0xD2FAFA, 0xE0FFFF, 0xE1E4FF, 0xF5F0FF,
    0xE6F0FA, 0xF0FFFF, 0xDCF5F5, 0xFFF8F0, 0xFFFFF0, 0xFFFFFF};

// Kept in alphabetical order, as TOptions::FileExts is. The array size is repeated in the header;
// with fewer names than the size, the last entries would be null pointers.
const std::array<const char*, 42> BuiltinAutocorrectFileExts = {
    "avi", "bmp", "cab", "cfg", "cod", "com", "css", "dat",  "dll", "doc", "docx", "dot", "emf", "exe",
    "gif", "htm", "html", "ini", "jpeg", "jpg", "js",  "lnk", "log", "mp3", "mpeg", "mpg", "pdf", "php",
    "pl",  "png", "rar", "rtf", "tmp", "ttf", "txt", "wav", "wmf", "wmv", "wri", "xls", "xml", "zip"};

const std::array<const char*, 7> DocFormatShortNames = {"RTF", "DOC", "DOCX", "ODT", "COD", "WRI", "TXT"};

// Indexed by pane, giving the stored code: pane 2 is stored as 7 and pane 6 as 9. Each code from 0
// to 10 occurs once, so the table can also be searched backwards. Changing an entry changes the
// meaning of settings already stored.
const std::array<int, 11> ControlBoardPaneCodes = {0, 1, 7, 2, 3, 4, 9, 8, 10, 5, 6};

// Indexed by TFileListKind. Lists 1 and 2 have section names ending in "_Files", yet the
// constructor marks them as folder lists, so go by Kind and not by the section name.
const std::array<const char*, flCount> FileListSections = {
    "RecentDocs", "OpenDoc_Files", "SaveDocAs_Files", "InsertDoc_Files", "InsertPicture_Folders",
    "InsertPicture_Files"};

// ---------------------------------------------------------------------------

TOptionsHolder::TOptionsHolder() {
    for (int I = 0; I < flCount; ++I) {
        bool Folders = I == flOpenDocFolders || I == flSaveDocAsFolders || I == flInsertPictureFolders;
        FileLists[size_t(I)].Kind = Folders ? 1 : 0;
    }
}

TOptionsHolder::~TOptionsHolder() = default;

TOptionsHolder& OptionsHolder() {
    static TOptionsHolder Holder;
    return Holder;
}

void TOptionsHolder::ReportError(const std::string& Message) {
    if (Hooks.ShowError)
        Hooks.ShowError(Message);
    else
        std::fprintf(stderr, "%s\n", Message.c_str());
}

std::string TOptionsHolder::SettingsFileName() const {
    // The raw argument: a bare name means the documents data folder, so it must not
    // be made absolute against the current folder first.
    std::string Name = DefaultSettingsFileName;
    // The short form of the switch wins over the long one. Index 0 means not found, and an empty
    // argument leaves the default name in place.
    const TSwitchName& Switch = CommandLineSwitches[clsSettingsFileName];
    int At = FindSwitchArgument(Switch.Short);
    if (At == 0) At = FindSwitchArgument(Switch.Long);
    if (At > 0 && size_t(At) < CommandLineArgs.size() && !CommandLineArgs[size_t(At)].empty())
        Name = CommandLineArgs[size_t(At)];
    if (Name.find('/') != std::string::npos) Name = ShellNormalizePath(Name);
    return ResolveDataFileName(Name);
}

// The reference is good only until CloseStorage() or UseStorage() replaces the store, so callers
// should not keep it across those calls.
TSettingsStorage& TOptionsHolder::Storage() {
    if (!FStore) {
        if (HasCommandLineSwitch(clsDontLoadSettings)) {
            FStore = std::make_unique<TSettingsStorage>();
        } else if (HasCommandLineSwitch(clsLoadSettingsFromIni)) {
            std::string FileName = SettingsFileName();
            if (FileExists(FileName)) {
                FStore = std::make_unique<TIniFile>(FileName, false);
            } else {
                // A missing INI file does not fall back to the registry here, unlike in portable
                // mode below. The store is set before the error is reported, so a ShowError hook
                // that calls Storage() finds one and does not start the choice again.
                FStore = std::make_unique<TSettingsStorage>();
                ReportError("Cannot open file \"" + FileName + "\".");
            }
        } else if (HasCommandLineSwitch(clsLoadSettingsFromReg)) {
            FStore = std::make_unique<TRegistryEx>();
        } else if (PortableMode) {
            // A portable copy without its file starts from the per-user store and
            // writes the file at exit.
            std::string FileName = SettingsFileName();
            if (FileExists(FileName))
                FStore = std::make_unique<TIniFile>(FileName, false);
            else
                FStore = std::make_unique<TRegistryEx>();
        } else {
            FStore = std::make_unique<TRegistryEx>();
        }
    }
    // Repeated on every call because callers share this object and may have changed its Prefix.
    FStore->Prefix = SettingsRootPrefix;
    return *FStore;
}

bool TOptionsHolder::Save() {
    // Comes before the switch test, so Options.View is brought up to date even when nothing is
    // written.
    StoreSplitOrientation();
    if (HasCommandLineSwitch(clsDontSaveSettings)) return true;
    try {
        if (HasCommandLineSwitch(clsSaveSettingsToIni))
            SaveToIni(SettingsFileName());
        else if (HasCommandLineSwitch(clsSaveSettingsToReg))
            SaveToRegistry();
        else if (PortableMode)
            SaveToIni(SettingsFileName());
        else
            SaveToRegistry();
    } catch (const Exception& E) {
        // Only Exception is turned into a message and false; other exception types pass through to
        // the caller.
        ReportError("Cannot save the settings. " + E.Message());
        return false;
    }
    return true;
}

void TOptionsHolder::SaveToRegistry() {
    TRegistryEx Store;
    SaveAll(Store);
    Store.Commit();
}

void TOptionsHolder::SaveToIni(const std::string& FileName) {
    // Sets bit 1 of Flags for the length of the save and clears it on leaving, also when SaveAll
    // or Commit throws. Being declared before Store, it outlives it.
    struct TIniBit {
        uint8_t& F;
        explicit TIniBit(uint8_t& Flags) : F(Flags) { F |= 2; }
        ~TIniBit() { F &= uint8_t(~2); }
    } Bit(Flags);
    TIniFile Store(FileName, true);
    SaveAll(Store);
    Store.Commit();
}

void TOptionsHolder::SaveToIniFile(const TOptions& Record, const std::string& FileName) {
    // SaveToIni takes no record, so Record is put into the global Options for the call and the
    // options in use are put back on both the normal and the throwing path. The holder's own
    // values, such as its file lists, are not swapped.
    TOptions InUse = Options;
    Options = Record;
    try {
        SaveToIni(FileName);
    } catch (...) {
        Options = std::move(InUse);
        throw;
    }
    Options = std::move(InUse);
}

void TOptionsHolder::ApplyOptions() {
    int Keep = Options.General.DocsToKeep;
    for (TFileList& L : FileLists) L.Trim(Keep);
    auto TrimHistory = [Keep](std::vector<std::u16string>& H) {
        // Histories have the most recent entry first, so cutting the end drops the oldest. A
        // negative DocsToKeep counts as 0 and empties them.
        if (int(H.size()) > std::max(Keep, 0)) H.resize(size_t(std::max(Keep, 0)));
    };
    TrimHistory(FindReplace.FindHistory);
    TrimHistory(FindReplace.ReplaceHistory);
    if (Hooks.OptionsApplied) Hooks.OptionsApplied();
}

void TOptionsHolder::ApplyViewSettings(const TViewSettings& Group) {
    Options.View.Ruler = Group.Ruler;
    Options.View.VerRuler = Group.VerRuler;
    Options.View.ScrollBars = Group.ScrollBars;
    Options.View.StatusBar = Group.StatusBar;
    // Commands from 700 up select the mouse modes, so mode 3 runs command 703. It runs only when
    // the mode differs and both hooks are installed.
    if (Hooks.MainWindowMouseMode && Hooks.ExecuteCommand && Hooks.MainWindowMouseMode() != Group.MouseMode)
        Hooks.ExecuteCommand(700 + Group.MouseMode);
}

void TOptionsHolder::StoreSplitOrientation() {
    // Bit 0x1000 means a vertical split. With no split or no hook the value is 0 and the bit keeps
    // its last setting.
    int Split = Hooks.ActiveSplitOrientation ? Hooks.ActiveSplitOrientation() : 0;
    if (Split == 2)
        Options.View.Flags |= 0x1000;
    else if (Split == 1)
        Options.View.Flags &= uint16_t(~0x1000);
}

// Declared for the side panel's own code in panels/ControlBoardSettings.h.
void NormalizeControlBoardSettings(TViewOptions& V);

void TOptionsHolder::NormalizeControlBoardTabs() { NormalizeControlBoardSettings(Options.View); }

void NormalizeControlBoardSettings(TViewOptions& V) {
    constexpr int32_t AllTabs = 0x7FF;
    V.DisCBTabs &= AllTabs;
    // At least one pane must stay enabled, so pane 0 is switched back on when all 11 are disabled.
    // The search below relies on this to find a pane.
    if ((V.DisCBTabs & AllTabs) == AllTabs) V.DisCBTabs &= ~1;
    int32_t Current = V.CBTab & 0xFFFF;
    // The range test comes first and keeps the shift within 0 to 10. The highest enabled pane is
    // the replacement: with DisCBTabs 0x600 and current pane 10, panes 10 and 9 are skipped and 8
    // is taken.
    if (Current > 10 || (V.DisCBTabs & (1 << Current))) {
        for (int Tab = 10; Tab >= 0; --Tab) {
            if (!(V.DisCBTabs & (1 << Tab))) {
                Current = Tab;
                break;
            }
        }
        V.CBTab = (V.CBTab & int32_t(0xFFFF0000)) | Current;
    }
    // With one board the high half of CBTab is left as it was, so it means something only while
    // CBAlign is 2.
    if (V.CBAlign != 2) {
        V.CBTabs2 = 0;
        return;
    }
    // The second board may hold neither disabled panes nor the first board's current one. With
    // CBTabs2 0x0C and first pane 3, 0x04 remains, so the second board's current pane can only be
    // 2.
    V.CBTabs2 &= ~V.DisCBTabs;
    V.CBTabs2 &= ~(1 << Current);
    V.CBTabs2 &= AllTabs;
    // A second board without panes cannot be shown, so the layout returns to a single board.
    if (V.CBTabs2 == 0) {
        V.CBAlign = 0;
        return;
    }
    // The mask removes the sign bits that the right shift brings in when CBTab is negative.
    int32_t Second = (V.CBTab >> 16) & 0xFFFF;
    if (Second > 10 || !(V.CBTabs2 & (1 << Second))) {
        for (int Tab = 10; Tab >= 0; --Tab) {
            if (V.CBTabs2 & (1 << Tab)) {
                Second = Tab;
                break;
            }
        }
        V.CBTab = (V.CBTab & 0xFFFF) | (Second << 16);
    }
}

// ---------------------------------------------------------------------------

std::string ResolveDataFileName(const std::string& Name) {
    // The name is appended directly, so the data folder must end with a separator.
    if (Name.find('/') != std::string::npos) return Name;
    return GetDataFolder(4) + Name;
}

std::string ResolveDataFilePath(const std::string& Path) {
    if (FileExists(Path)) return Path;
    std::string InData = GetDataFolder(4) + ExtractFileName(Path);
    return FileExists(InData) ? InData : Path;
}

std::string GetDefaultFilesFolder() {
    if (Options.LoadSave.Flags & 0x80) {
        CreateFolderTree(Options.LoadSave.DocFolder);
        return AddTrailingBackslash(Options.LoadSave.DocFolder);
    }
    return GetCurrentFolder();
}

std::string DefaultTableFileName() { return GetDataFolder(4) + "Default Table.rtf"; }

// The default has no trailing separator, unlike GetTemplatesFolder(), so callers must add one
// before a file name.
std::string GetBackupFolder() {
    const std::string& Folder = OptionsHolder().BackupFolder;
    return Folder.empty() ? GetDataFolder(4) + "Backup" : Folder;
}

std::string GetTemplatesFolder() { return GetDataFolder(4) + "Templates/"; }

int GetToolbarAlign() { return Options.View.ToolbarStyle == 1 ? 0 : Options.View.ToolbarAlign; }

bool IsControlBoardPaneShown(int Tab) {
    const TViewOptions& V = Options.View;
    if ((V.CBTab & 0xFFFF) == Tab) return true;
    // Without the CBAlign test, a leftover high half would count as shown; a CBTab of 5 would
    // report pane 0 as well as pane 5.
    return V.CBAlign == 2 && ((V.CBTab >> 16) & 0xFFFF) == Tab;
}

std::string EbookConverterCommandLine() {
    const std::string& Stored = Options.LoadSave.kindlegen_cmdline;
    return Stored.empty() ? std::string("\"%1\"") : Stored;
}

int32_t TodayDayCount() {
    TLocalTime Now = GetLocalNow();
    // Months count as 31 days, so differences are approximate: from 28 February to 1 March is 4.
    // Use it for rough ages, not for exact dates.
    return Now.Year * 365 + Now.Month * 31 + Now.Day;
}

} // namespace qv
