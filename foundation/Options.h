#pragma once
// The user's options. TOptions is one global record holding every option of the
// program while it runs; dialogs edit a copy and assign it back. TOptionsHolder
// decides once per run where settings come from (nowhere, the INI file or the
// per-user store), keeps that store open for everybody who reads settings, loads
// TOptions at start-up and saves everything at exit.
//
// Values that belong to windows and managers of other parts of the program (the
// main window's placement, the find window, the toolbars, the hot keys, the
// language history, the dispatcher's file lists and writing data ...) are held by
// the holder as the plain data they were stored as, so that nothing is lost from
// one run to the next; those parts take them from here, and install the hooks of
// TOptionsHooks to load and save what only they can.
#include "foundation/ProgramVersion.h"
#include "foundation/Settings.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// The running program's version as "LastRunVer" keeps it: major x 10,000,000 +
// minor x 100,000 + release x 1,000 + build.
constexpr int32_t ProgramVersionNumber = int32_t(ProgramVersionOrdinal);
// Whether the settings were stored by a run of this program, which keeps the
// toolbar and Document Bar choices (0: no run stored any).
constexpr bool StoredByAnEarlierRun(int32_t LastRunVer) { return LastRunVer >= FirstProgramVersionOrdinal; }

// The registry key and INI section prefix of every option section.
extern const char* const SettingsRootPrefix;   // "\Software\Quenvale Word Processor\"
extern const char* const DefaultSettingsFileName;   // "Quenvale.ini"
// Where help pages are looked for until the project has a help site of its own:
// an address under a reserved domain that never resolves.
inline constexpr const char* DefaultHelpSite = "https://help.quenvale.example.invalid/en/";
// The same for the update server (a host name, with ":port" where needed) and
// the web site (release notes, news, tips, help desk, social-network pages).
inline constexpr const char* DefaultUpdateHost = "update.quenvale.example.invalid";
inline constexpr const char* DefaultWebSite = "https://www.quenvale.example.invalid/";

// Set by the clipboard manager to the id it gives the RTF clipboard format; the
// default of "PasteSpec_Fmt".
extern int32_t RtfClipboardFormatId;

// ---------------------------------------------------------------------------
// TOptions and its parts, fields in the order of their sections

struct TInsertSymbolFormState {
    std::string InsSymbol_Font = "Symbol";
    int32_t InsSymbol_Symbol = 32;
};

struct TGenerateTOC_Options {
    uint8_t PageNum = 1;
    uint8_t RightAlign = 1;
    int8_t TabLeader = 1;
    uint8_t ShowTitle = 1;
    int32_t Levels = 3;
    std::u16string TitleW = u"Table Of Contents";
    std::string Template;
};

struct TEnvelopeOptions {
    std::string AddrBookFolder;   // documents data folder + "Address Books"; not stored
    std::string LastAddrBook;
    std::string LastAddr;
    std::string CSVNames;   // "||" list
    std::string CSVTemplate;
    std::string RetAddr;
    int32_t Width = 9360;
    int32_t Height = 5220;
    int32_t DA_Left = 4000;
    int32_t DA_Top = 5000;
    int32_t RA_Left = 1000;
    int32_t RA_Top = 1000;
    uint8_t FeedMethod = 5;
    uint8_t FeedFace = 0;
    uint8_t OmitRetAddr = 0;
    std::string AddrFont;
};

struct TInternalOptions {
    std::string FavoritesFolder;   // documents data folder + "Favorites"; not stored
    int32_t RunCount = 0;
    int32_t LastRunVer = 0;
    int32_t Flags = 0x139F0;
    uint8_t SectMan_PropCategories = 255;
    uint8_t RevealCategories = 255;
    std::string InitDir;
    int32_t SavePict_Index = 1;
    int32_t SavePict_Digits = 3;
    std::string SavePict_Template = "Picture%s.%s";
    TInsertSymbolFormState InsertSymbol;
    int32_t LastFntScaleFactor = 200;
    int32_t PasteSpec_Fmt = 0;
    std::string LastUsedDocTemplate;
    std::string ImportStyles_LastUsedFile;
    int32_t HiliteCol = 0x00FFFF;
    int32_t FontCol = 0x0000FF;
    int32_t LastChkForUpd = 0;
    std::u16string INDEX_Instr = u"INDEX";
    TGenerateTOC_Options TOC;
    uint8_t OpenDlgPreview = 1;
    uint8_t TemplateDlgPreview = 2;
    int32_t OpenDlgSize = 0x004B004B;
    // The help site's base address: an https address ending in "/".
    std::string HelpSite = DefaultHelpSite;
    // The update server's host and the web site's base address (https, ending in "/").
    std::string UpdateHost = DefaultUpdateHost;
    std::string WebSite = DefaultWebSite;
    std::string LastFavSubfolder;
    int32_t SaveSelAs_DefDocFmt = 0;   // a format id; stored by name
    int32_t DefBulList = 0;
    int32_t DefNumList = 0;
    int32_t DefOutlList = 0;
    std::string LastBulPic;
    uint8_t NoteKind = 1;   // 1 footnote, 2 endnote; stored as kind - 1
    std::string Ftn_CustomMarkFont = "Wingdings";
    int32_t Ftn_CustMarkSymb = 0xF081;
    int32_t Ftn_CustomMarkLang = 0;
    std::vector<uint8_t> OptMsgs = std::vector<uint8_t>(54, 0);   // one answer per optional message
    TEnvelopeOptions Envelopes;
    int32_t SideBySide_Zoom = 100;
    uint8_t SideBySide_ZoomKind = 2;
    uint8_t NavObjType = 4;
    int32_t InsTableCols = 5;
    int32_t InsTableRows = 5;
    int32_t SplitCellsCols = 2;
    int32_t SplitCellsRows = 1;
    int32_t TableToText_CellSep = 2;
    // The last choices of the Delete Cells and Insert Cells dialogs.
    bool DelCellsShiftLeft = false;
    bool InsCellsShiftDown = false;
    int32_t WritingTarget = 500;
    uint8_t WritingTargetType = 2;
    std::string HRProps = "{\\sp{\\sn fillColor}{\\sv 8421504}}{\\sp{\\sn alignHR}{\\sv 1}}";
    std::array<uint8_t, 8> DropCapProps{1, 3, 0, 0, 0, 0, 0, 0};
    std::string DropCapFont;
};

struct TDefDocTemplates {
    int32_t DefDocFmt = 0;   // format id 0..6; stored by name
    std::string Template_RTF = "Normal.rtf";
    std::string Template_DOC = "Normal.rtf";
    std::string Template_DOCX = "Normal.rtf";
    std::string Template_COD = "Normal.rtf";
    std::string Template_TXT = "Plain.rtf";
};

struct TGeneralOptions {
    uint8_t Flags = 0x25;
    uint8_t Measurements = 0;   // 0 cm, 1 inch, 2 pt, 3 pica, 4 mm
    int32_t DocsToKeep = 10;
    TDefDocTemplates DefDocTemplates;
    std::vector<int32_t> FontSizes;   // half-points, sorted
    std::string UsrName;
};

struct TViewOptions {
    uint16_t Flags = 0x2326;
    uint8_t SpecSymbTypesEx = 255;
    uint8_t FldShading = 2;
    uint8_t Toolbars = 1;
    uint8_t ToolbarStyle = 0;
    uint8_t ToolbarAlign = 0;
    uint8_t DocBar = 1;
    uint8_t DocBarAlign = 2;
    int32_t DocBarWidth = 170;
    int32_t DocBarRows = 1;
    int32_t SBarPanels3 = 0x7C075;
    uint8_t ControlBoard = 1;
    uint8_t CBAlign = 0;       // 2: two boards, left and right
    int32_t CB_cx = 0;         // widths of the first (low 16 bits) and second board
    int32_t CBTab = 0;         // current panes (not pane codes) of the two boards
    int32_t DisCBTabs = 0;     // disabled panes, one bit per pane
    int32_t CBTabs2 = 0;       // panes of the second board, one bit per pane
    int32_t DocMap_Lvls = 8;
    uint8_t DocMap_FntSize = 2;
    uint8_t LstMan_ShowLists = 3;
    int32_t FS_GUI = 128;
    int32_t DefZoom = 0;
    uint16_t Spotlight = 201;
    int32_t SpotlightH = 72;
    uint8_t Ruler = 0;
    uint8_t VerRuler = 0;
    uint8_t ScrollBars = 3;
    uint8_t StatusBar = 1;
};

struct TEditOptions {
    int32_t Flags = 0x2095BF;
    // The underline and colour slots of the hyperlink character format; its other
    // slots are all unset.
    int32_t HLinkULine = 1;
    int32_t HLinkColor = 0xFF0000;
    int32_t ZuzedIrud_SuggAddedLength = 2;
    uint8_t CaretFlags = 0;
    int32_t CaretCX = 0;
    int32_t CaretCol = 0;
    int32_t CaretOvrCX = 5;
    int32_t CaretOvrCol = 255;
    int32_t CaretIndCX = 1;
    int32_t CaretIndCol = 0x00FF00;
};

struct TLoadSaveOptions {
    uint16_t Flags = 0x1AB3;
    int32_t Backup_MaxFiles = 5;
    int32_t Backup_MinDiff = 2;
    int32_t Backup_MaxAmount = 100;
    std::string DocsToReload;          // ";" + path per document, or a project file
    std::string ReloadDoc_ToActivate;
    int32_t AutoSave = 3;
    std::string DocFolder;             // with trailing "/"
    uint8_t ReuseEncPass = 0;
    int32_t EbookMargUnit = 2;
    std::string EbookMargL = "0.5";
    std::string EbookMargR = "0.5";
    std::string EbookMargT = "0.5";
    std::string EbookMargB = "0.5";
    int32_t EbookFntSave = 1;
    std::string EbookFntEmbedEx;
    uint8_t EbookForceManualLists = 0;
    uint8_t Ebook300KB = 1;
    std::string kindlegen_cmdline;     // empty: "\"%1\"" (EbookConverterCommandLine)
    std::string Ebook_LastSavedDoc;
    std::string BatConv_DestFmt;
    int32_t TxtEncoding = -1;
    uint8_t TxtLineEnd = 0;
};

struct TPrintOptions {
    uint8_t Flags = 5;
    std::string PrnDuplexInfoEx;
    int32_t BookletSize = 0x7FFFFFFF;   // no limit
};

struct TPageNumOptions {
    uint8_t PageNumPos = 1;
    uint8_t PageNumAlign = 2;
    uint8_t FirstPage = 1;   // "1stPage"
};

struct TUserColorScheme {
    std::string Name;
    std::string Data;   // the text form of the scheme
};

struct TColorOptions {
    std::string Colors2;                    // the current scheme in its text form
    std::vector<TUserColorScheme> UserSchemes;
    std::vector<uint32_t> Palette;          // entry 0 is the automatic marker 0xFF000000
    int32_t MoreCols = 0;
    std::array<uint32_t, 16> CustomColors;  // "ColDlg_CustCols"
    TColorOptions() { CustomColors.fill(0xFFFFFFFFu); }
};

struct TSaveAsWebOptions {
    std::string KWrds;
    std::string Author;
    uint8_t SepFldr = 1;
    int32_t BkClr = UnsetInt32;
    std::string BkImg;
};

struct TClipLibraryOptions {
    uint8_t Flags = 3;
    std::string ClipLibFolder;   // documents data folder + "Clip Library"; not stored
    std::string RecentClip;
    std::string AddTextClip_RecentFolder;
    std::string AddGraphicClip_RecentFolder = "Images";
};

// One stored language entry of the date and time presets, as the options keep it
// until the date formats take it over.
struct TStoredDateTimeFormat {
    int32_t Lang = 0;
    int32_t DefDateFmt = -1;
    int32_t DefTimeFmt = -1;
    int32_t LastDateFmt = -1;
    std::string Overrides;   // "||" list
};

struct TDateTimeOptions {
    uint8_t CaseFormat = 0;     // "LastUsedDateTimeCaseFormat"
    uint8_t UpdateFields = 0;   // "UpdDtTm"
    std::vector<TStoredDateTimeFormat> Langs;
};

struct TOverusedWordsOptions {
    uint8_t Flags = 91;
    int32_t x = UnsetInt32;
    int32_t y = UnsetInt32;
    int32_t MinDistance = 15;
    int32_t SentSize = 25;
    std::vector<uint8_t> LangCustomData;   // raw zlib block, unpacked on first need
};

struct TOptions {
    TInternalOptions Internal;
    uint8_t Maximize = 1;
    int32_t NewDoc_Index = 1;
    uint8_t ViewMode = 0;
    uint8_t ViewModeTXT = 2;
    TGeneralOptions General;
    TViewOptions View;
    TEditOptions Edit;
    TLoadSaveOptions LoadSave;
    TPrintOptions Print;
    uint16_t SpellcheckFlags2 = 0x1F0;
    std::string SpellcheckersSetUp;            // "|"-separated: the spellcheckers set up once
    TPageNumOptions PageNum;
    TColorOptions ColorScheme;
    uint16_t AutocorrectFlags = 0x1BFF;
    std::vector<std::string> FileExts;         // sorted, ignoring case
    // Address endings the link recogniser knows, sorted.
    std::vector<std::string> AddressEndings = {"au", "com", "de", "edu", "fr", "gov", "net", "nz", "org", "tv", "uk"};
    TSaveAsWebOptions SaveAsWeb;
    TClipLibraryOptions ClipLib;
    TDateTimeOptions DateTime;
    TOverusedWordsOptions OverusedWords;
};

extern TOptions Options;

// The global layout options. Flag 0x10: floating shapes keep the rectangle a
// mouse drag left them at through later paginations (by default pagination
// forgets it once the shape has been placed).
extern uint32_t LayoutOptions;
constexpr uint32_t loKeepShapeDragRects = 0x10;

// The built-in lists behind defaults.
extern const std::array<int32_t, 16> BuiltinFontSizes;
extern const std::array<uint32_t, 72> BuiltinPalette;
extern const std::array<const char*, 42> BuiltinAutocorrectFileExts;
extern const std::array<const char*, 7> DocFormatShortNames;   // "RTF" ... "TXT"
// Pane codes of the Control Board's panes 0 to 10 in the stored values.
extern const std::array<int, 11> ControlBoardPaneCodes;

// ---------------------------------------------------------------------------
// Plain data held for other parts of the program

struct TViewSettings {
    uint8_t Ruler = 0;
    uint8_t VerRuler = 0;
    uint8_t ScrollBars = 3;
    uint8_t StatusBar = 1;
    uint8_t MouseMode = 0;
};

// The main window's normal-state rectangle and state (0 normal, 2 maximised) for
// the screen size of this run.
struct TMainWindowPlacement {
    int32_t State = 2;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Cx = 0;
    int32_t Cy = 0;
};

struct TFindReplaceState {
    int32_t X = UnsetInt32;
    int32_t Y = UnsetInt32;
    uint8_t Size = 0;
    uint8_t FindTextFlags = 0;
    std::vector<std::u16string> FindHistory;      // most recent first
    std::vector<std::u16string> ReplaceHistory;
};

struct TDialogFilters {
    int32_t OpenDocDlgFilter = 8;
    int32_t OpenPictDlgFilter = 7;
    int32_t SavePictDlgFilter = 1;
};

struct THotKeySettings {
    std::vector<uint8_t> Overrides;          // "HotKeyOverridesEx"
    std::array<std::string, 4> ComplexCmd;   // "ComplexCmdHotKeys0".."3", "||" lists
    std::string Symbols;                     // "SymbolHotKeys", "||" list
};

// Per-document writing data of the dispatcher: editing seconds, keystrokes and the
// day count of the last use.
struct TWritingDataEntry {
    std::string Path;
    std::array<int32_t, 3> Values{};
};

struct TEbookMetaEntry {
    std::string Path;
    std::vector<uint8_t> Data;
};

// The six recent-file and folder lists of the document dispatcher.
enum TFileListKind : int {
    flRecentDocs = 0, flOpenDocFolders, flSaveDocAsFolders, flInsertDocFiles, flInsertPictureFolders,
    flInsertPictureFiles, flCount
};
extern const std::array<const char*, flCount> FileListSections;

// The packed forms of "WritingData" and "EbookMeta": zlib streams of front-coded
// portable paths with their records. Unpacking reads what it can of a damaged
// block; packing drops entries of files that are gone (and writing data older than
// 180 days).
std::vector<TWritingDataEntry> UnpackWritingData(const std::vector<uint8_t>& Packed);
std::vector<uint8_t> PackWritingData(const std::vector<TWritingDataEntry>& Entries);
std::vector<TEbookMetaEntry> UnpackEbookMeta(const std::vector<uint8_t>& Packed);
std::vector<uint8_t> PackEbookMeta(const std::vector<TEbookMetaEntry>& Entries);

// The user's colour palette from its stored text ("ColPal"), entry 0 the
// automatic colour.
std::vector<uint32_t> PaletteFromText(const std::string& Text);
std::string PaletteToText(const std::vector<uint32_t>& Palette);

// What other parts of the program install so that the holder loads, saves and
// applies what only they hold. An empty hook means that part is not there.
struct TOptionsHooks {
    std::function<void(const std::string&)> ShowError;   // an error message box
    std::function<void(TSettingsStorage&)> LoadToolbars;  // replaces the raw "Toolbars" values
    std::function<void(TSettingsStorage&)> SaveToolbars;
    // The list gallery's RTF text when the gallery document is loaded.
    std::function<bool(std::string&)> ListGalleryText;
    // Writes the format palette; Force: create it first (it is being saved to an INI
    // file or the program shuts down at once).
    std::function<void(TSettingsStorage&, bool Force)> SaveFormatPalette;
    std::function<void(TSettingsStorage&)> SaveHyphenation;
    std::function<void(TSettingsStorage&)> SaveSounds;
    std::function<void(TSettingsStorage&)> SaveAutocorrect;
    // Windows and managers put their present state into the holder and TOptions.
    std::function<void()> BeforeSave;
    // Split orientation of the active document window: 0 none, 1 horizontal, 2 vertical.
    std::function<int()> ActiveSplitOrientation;
    // Palette, dispatcher, main window, Control Board, clipboard history, command
    // bars and spelling take up changed options.
    std::function<void()> OptionsApplied;
    std::function<int()> MainWindowMouseMode;
    std::function<void(int)> ExecuteCommand;
};

class TOptionsHolder {
public:
    // Bit 0: a save is running; bit 1: the save goes to an INI file; bit 2: the
    // overused-words data has been unpacked.
    uint8_t Flags = 0;
    std::string BackupFolder;
    int32_t PreviewZoomFactor = 100;
    int32_t PreviewZoomKind = 4;
    TViewSettings NormalView{0, 0, 3, 1, 0};
    TViewSettings PreviewView{0, 0, 2, 1, 3};

    TDialogFilters DialogFilters;
    TMainWindowPlacement MainWindow;
    TFindReplaceState FindReplace;
    std::vector<std::string> FontHistory;
    std::vector<std::string> FavSymbols;
    std::vector<uint8_t> Toolbars;
    std::vector<uint8_t> ToolbarsClassic;
    THotKeySettings HotKeys;
    std::vector<int32_t> LangHistory;   // most recent first, at most 8
    std::array<TFileList, flCount> FileLists;
    std::vector<TWritingDataEntry> WritingData;
    std::vector<TEbookMetaEntry> EbookMeta;
    TOptionsHooks Hooks;

    TOptionsHolder();
    ~TOptionsHolder();
    TOptionsHolder(const TOptionsHolder&) = delete;
    TOptionsHolder& operator=(const TOptionsHolder&) = delete;

    // The store of this run, chosen on the first call; its Prefix is set to the
    // root prefix on every call.
    TSettingsStorage& Storage();
    // The INI file of the switches and of portable mode: the value of "sfn" or
    // "Quenvale.ini", a bare name taken in the documents data folder.
    std::string SettingsFileName() const;

    // Loads every option from Storage() into Options and this holder.
    void LoadAll();
    // The hot-key values, which start-up reads before everything else.
    void LoadHotKeySettings(TSettingsStorage& Store);
    // Writes every option to Store.
    void SaveAll(TSettingsStorage& Store);
    // The save at exit as the switches and portable mode say; a failure is reported
    // through Hooks.ShowError and gives false.
    bool Save();
    // Throw Exception when the file or store cannot be written; the previous one
    // then stays whole.
    void SaveToRegistry();
    void SaveToIni(const std::string& FileName);
    // Writes Record instead of the options in use (the factory settings, a new
    // portable copy) to an INI file.
    void SaveToIniFile(const TOptions& Record, const std::string& FileName);
    // Closes the store of this run, so that the next Storage() chooses again.
    void CloseStorage() { FStore.reset(); }
    // Makes Store the store of this run instead of the one the switches choose.
    void UseStorage(std::unique_ptr<TSettingsStorage> Store) { FStore = std::move(Store); }

    // The names other parts of the program know these routines by.
    void LoadOptions() { LoadAll(); }
    void WriteOptions(TSettingsStorage& Store) { SaveAll(Store); }
    bool SaveOptions() { return Save(); }

    void ApplyOptions();
    void ApplyViewSettings(const TViewSettings& Group);
    void StoreSplitOrientation();
    // Keeps the Control Board's current panes among the enabled ones.
    void NormalizeControlBoardTabs();
    void ReportError(const std::string& Message);

private:
    std::unique_ptr<TSettingsStorage> FStore;
};

TOptionsHolder& OptionsHolder();

// A name with a folder part unchanged; a bare name in the documents data folder.
std::string ResolveDataFileName(const std::string& Name);
// The path itself when the file exists or the documents data folder has no file of
// its bare name; else that file in the documents data folder.
std::string ResolveDataFilePath(const std::string& Path);
// The folder file dialogs offer first: "DocFolder" when the LoadSave option says
// so (created when missing), else the current folder.
std::string GetDefaultFilesFolder();
std::string DefaultTableFileName();
std::string GetBackupFolder();
std::string GetTemplatesFolder();
// "ToolbarAlign", but 0 while "ToolbarStyle" is 1.
int GetToolbarAlign();
bool IsControlBoardPaneShown(int Tab);
inline void NormalizeControlBoardPanes() { OptionsHolder().NormalizeControlBoardTabs(); }
// The outside e-book converter's command line ("\"%1\"" when none is set).
std::string EbookConverterCommandLine();
// A cheap day number (year x 365 + month x 31 + day) for the ages of stored entries.
int32_t TodayDayCount();

} // namespace qv
