/*
 * Fills the drop-down menus of the toolbar buttons, turns what is typed or chosen in value boxes
 * and colour windows into commands, and derives the interface colours from the toolbar background.
 * A menu request ends in BuildDropDown, which empties the menu and fills it from a named resource
 * or through one of the Build methods; the click handlers of the items then run commands, document
 * edits or hooks. One instance, created on demand, holds both sets of toolbar settings, the
 * current colours and the cached table previews. Mouse mode 2 sends formatting choices to the
 * Format Brush instead of the document.
 */
#include "commands/ToolbarManager.h"

#include "commands/CheckedState.h"
#include "commands/CommandBarParts.h"
#include "commands/ValuedCommands.h"
#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "foundation/Links.h"
#include "commands/FileCommands.h"
#include "commands/Menus.h"
#include "commands/ToolbarImages.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "foundation/Colors.h"
#include "foundation/DateFormats.h"
#include "foundation/DialogSupport.h"
#include "foundation/Files.h"
#include "foundation/InterfaceColors.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Pictures.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Settings.h"
#include "foundation/Utils.h"
#include "layout/DocPreview.h"
#include "platform/Locale.h"
#include "platform/Screen.h"
#include "platform/WinApi.h"
#include "shell/Main.h"

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

// ToolbarManager() fills this on first use and FreeToolbarManager empties it. Code that may run
// before or after that time asks ToolbarManagerExists, which creates nothing.
std::unique_ptr<TToolbarManager> Instance;

constexpr int32_t cmEditQuickTables = 5260;
constexpr int32_t cmInsertClip = 5200;
constexpr int32_t cmClearClipboardHistory = 355;

// The order here is the order of the underline menu; the numbers are the values held in the
// csUnderline slot.
const std::vector<int32_t> UnderlineStyles = {0, 2, 1, 3, 6, 4, 20, 7, 23, 39, 55, 9, 25, 10, 26, 11, 27, 43};

// Captions of the underline samples where the menu shows them as text.
const char* UnderlineCaption(int32_t Style) {
    switch (Style) {
        case 0: return "None";
        case 1: return "Single";
        case 2: return "Words only";
        case 3: return "Double";
        case 4: return "Dotted";
        case 6: return "Thick";
        case 7: return "Dash";
        case 9: return "Dot dash";
        case 10: return "Dot dot dash";
        case 11: return "Wave";
        case 20: return "Thick dotted";
        case 23: return "Thick dash";
        case 25: return "Thick dot dash";
        case 26: return "Thick dot dot dash";
        case 27: return "Heavy wave";
        case 39: return "Long dash";
        case 43: return "Double wave";
        case 55: return "Thick long dash";
        default: return "Underline";
    }
}

// Menus given by name: load the resource, bind and refresh it.
const char* ResourceMenuOf(int32_t Command) {
    // A command listed here never reaches the menus built in code; nullptr sends BuildDropDown on
    // to them.
    switch (Command) {
        case 100: return "NEW";
        case 120: return "OPEN";
        case 200: return "SAVEDOCAS";
        case 300: return "EMAIL";
        case 640: return "SETTINGS";
        case 850: return "AUTOCORRECT";
        case 1260: return "FAVORITES";
        case 3360: return "PASTEOPTIONS";
        case 3485: return "VIZOBANKCOLLECTSDATA";
        case 3580: return "SYMBOL";
        case 3600: return "INSPIC";
        case 3620: return "INSFILE";
        case 3740: return "SELECT";
        case 4040: return "CASE";
        case 8127: return "SPLITSETTINGS";
        case 9235: return "SPACEBEFOREAFTER";
        case 15001: return "PICLAYOUT";
        case 15049: return "REDUCEPICTUREQUALITY";
        case 15640: return "SECTBREAK";
        case 15670: return "INSSECTBREAK";
        case 15810: return "FMTPALEDIT";
        case 15940: return "INSERTTABLEITEM";
        case 15950: return "TABLESELECT";
        case 16170: return "CELLALIGN";
        case 100000: return "HELP";
        case 101120: return "WEB";
        default: return nullptr;
    }
}

// These commands are left without the general "(Empty)" line: the colour commands open a window
// instead of a menu, and the others look after their own contents.
bool IsOwnMenuCommand(int32_t Command) {
    switch (Command) {
        case 702: case 704: case 705: case 12150: case 12160: case 12440: case 15600: case 15900: case 16180:
            return true;
        default: return false;
    }
}

// The toolbar's own hook goes before the command manager's, and without either the mode is 0. The
// code below tests for 2 (Format Brush), 4 (highlight colour) and 5 (font colour).
uint8_t ToolbarMouseMode() {
    if (ToolbarManagerHooks().MouseMode) return ToolbarManagerHooks().MouseMode();
    return CommandHooks().MouseMode ? CommandHooks().MouseMode() : 0;
}

void WarnInvalid(const std::string& Text) { ShowWarningBox(Text); }

std::string RangeMessage(const char* Low, const char* High) {
    return std::string("The number must be between ") + Low + " and " + High + ".";
}

void LoadResourceMenu(TMenu& Menu, const std::string& Name) {
    LoadMenuResource(Menu, Name);
    BindMenu(CommandManager(), Menu);
    UpdatePopupMenu(CommandManager(), Menu);
}

// Drops the whole days and turns the fraction into milliseconds: 0.5 gives 43200000. A fraction
// just below 1 can round up to 86400000, which the remainder turns into 0.
int64_t TimeOfDayMilliseconds(TDateTime When) {
    const double Fraction = When - std::floor(When);
    return int64_t(std::llround(Fraction * 86400000.0)) % 86400000;
}

void FocusDocumentAfterwards() {
    if (ToolbarManagerHooks().FocusDocument) ToolbarManagerHooks().FocusDocument();
}

// The language of the selection (or of the word at the caret): the font edit
// with only the language slot set, as the language command runs it.
void MarkSelectionLanguage(int32_t Lang) {
    TDoc* Doc = CurrentDoc();
    if (!Doc) return;
    TCharFormat Format;
    CharFormatClear(Format);
    Format[csLanguage] = Lang;
    uint8_t Flags = 0;
    TStateSwitchGuard Language(*Doc, dsLanguageCommand, true);
    Doc->PerformEdit(2, {nullptr, nullptr, &Format, &Flags});
    // BuildLanguageMenu lists this history, so the language is offered the next time that menu is
    // built.
    LangManager().AddToHistory(Lang);
}

} // namespace

int FormatPaletteMenuItemHeight() { return ToolbarDpi(24); }

void ReloadKeyboardLayouts() { LayoutManager().Reload(); }

// The hooks live apart from the manager instance, so they can be set before it is created, and
// FreeToolbarManager does not clear them.
TToolbarManagerHooks& ToolbarManagerHooks() {
    static TToolbarManagerHooks Hooks;
    return Hooks;
}

const std::vector<int32_t>& UnderlineMenuStyles() { return UnderlineStyles; }

// ---------------------------------------------------------------------------
// Creation

TToolbarManager::TToolbarManager() = default;
TToolbarManager::~TToolbarManager() = default;

// Style 1 takes the classic settings, any other value the tool band's. The choice is made at each
// call, so a kept reference does not follow a change of the option.
TToolbarSettings& TToolbarManager::ActiveSettings() {
    return Options.View.ToolbarStyle == 1 ? ClassicSettings : ToolBandSettings;
}

// Each menu refills itself when it opens, for the command that BuildDropDown last stored in
// DropDownCommand, and without the button sound. A second call replaces the menus and destroys the
// old ones, which ends the life of pointers got from DropDownMenuFor.
void TToolbarManager::CreatePopupMenus() {
    auto Make = [this](std::unique_ptr<TMenu>& Menu) {
        Menu = std::make_unique<TMenu>(true);
        TMenu* Self = Menu.get();
        Menu->OnPopup = [this, Self](TMenu&) { BuildDropDown(*Self, DropDownCommand, false); };
    };
    Make(GeneralMenu);
    Make(FormatPaletteMenu);
    Make(ColumnPresetsMenu);
    Make(QuickTablesMenu);
    Make(UnderlineMenu);
    Make(LanguageMenu);
}

// The six menus are made together, so testing one of them is enough. Commands without a menu of
// their own share the general one, whose contents belong to the command it was last built for.
TMenu* TToolbarManager::DropDownMenuFor(int32_t Command) {
    if (!GeneralMenu) CreatePopupMenus();
    switch (Command) {
        case 702: return FormatPaletteMenu.get();
        case 12160: return UnderlineMenu.get();
        case 12440: return LanguageMenu.get();
        case 15600: return ColumnPresetsMenu.get();
        case 15900: return QuickTablesMenu.get();
        default: return GeneralMenu.get();
    }
}

bool ToolbarManagerExists() { return Instance != nullptr; }

TToolbarManager& ToolbarManager() {
    if (!Instance) Instance = std::make_unique<TToolbarManager>();
    return *Instance;
}

// Creates the instance and connects it to the options, the menu pictures and the hot keys. The two
// sets of settings are stored under different names, so switching the toolbar style loses neither
// of them.
void CreateToolbarManager() {
    ToolbarManager();
    TOptionsHooks& H = OptionsHolder().Hooks;
    H.LoadToolbars = [](TSettingsStorage& S) {
        // Options can be read or written without a manager; this check keeps the hook from
        // creating one.
        if (!ToolbarManagerExists()) return;
        ToolbarManager().ToolBandSettings.Load(S, "Toolbars");
        ToolbarManager().ClassicSettings.Load(S, "ToolbarsClassic");
    };
    H.SaveToolbars = [](TSettingsStorage& S) {
        if (!ToolbarManagerExists()) return;
        ToolbarManager().ToolBandSettings.Save(S, "Toolbars");
        ToolbarManager().ClassicSettings.Save(S, "ToolbarsClassic");
    };
    MenuStateHooks().CommandImage = [](int32_t Id) { return ToolbarImageIndex(Id); };
    // A handler that is already there is kept. FreeToolbarManager leaves this one installed, so it
    // has to check for the manager itself.
    if (!HotKeyHooks().SetCurrentColor) {
        HotKeyHooks().SetCurrentColor = [](int32_t Kind, int32_t Value) {
            if (!ToolbarManagerExists()) return;
            // Every kind other than the highlight is taken as the font colour.
            if (Kind == chkHighlightColor) ToolbarManager().CurrentHighlightColor = uint32_t(Value);
            else ToolbarManager().CurrentFontColor = uint32_t(Value);
        };
    }
}

// The hooks are withdrawn before the pictures and the instance go, so that options and menus no
// longer call into what is being freed.
void FreeToolbarManager() {
    TOptionsHooks& H = OptionsHolder().Hooks;
    H.LoadToolbars = nullptr;
    H.SaveToolbars = nullptr;
    MenuStateHooks().CommandImage = nullptr;
    MenuStateHooks().DrawMenuItem = nullptr;
    MenuStateHooks().MeasureMenuItem = nullptr;
    FreeToolbarImages();
    FreeColorPaletteWindow();
    Instance.reset();
}

// Only registers the steps; nothing is created until the program runs them.
void InstallToolbarParts() {
    TProgramParts& Parts = ProgramParts();
    Parts.CreateToolbarManager = [] {
        const TScreenInfo Screen = GetScreenInfo();
        // Scaling comes before the parts are installed, so that they find the sizes for this
        // screen; 96 pixels per inch is the unscaled base.
        if (Screen.PixelsPerInchX != 96) ScaleMetricsForDpi(Screen.PixelsPerInchX);
        CreateToolbarManager();
        InstallColorPaletteWindow();
        InstallToolbarMenuPainter();
        InstallCommandBarBand();
        InstallCustomizeToolbars();
        InstallValuedCommands();
    };
    Parts.CreatePopupMenus = [] { ToolbarManager().CreatePopupMenus(); };
    Parts.LoadToolbarImages = [] {
        // The button size and spacing come from the active settings, so the pictures match the
        // toolbar style in use at the time of this call.
        const TToolbarSettings& S = ToolbarManager().ActiveSettings();
        LoadToolbarImages(S.CompactSpacing, S.ButtonSize);
    };
    Parts.FreeToolbarManager = [] {
        // The band goes first, while the manager still exists.
        RemoveCommandBarBand();
        FreeToolbarManager();
    };
}

// ---------------------------------------------------------------------------
// Drop-down menus

namespace {

// Gives the place right behind the first item with this id, or the end of the menu when there is
// none, so the result is always a valid place to insert.
size_t IndexAfterCommand(const TMenuItem& Menu, int32_t Id) {
    for (size_t I = 0; I < Menu.Count(); ++I)
        if (Menu[I].Tag == Id) return I + 1;
    return Menu.Count();
}

void OpenListedFile(const std::string& File) {
    if (FileCommandServices().OpenFile) FileCommandServices().OpenFile(File);
}

// The recent documents after the place of 1300, numbered as the File menu shows them.
void InsertRecentDocuments(TMenu& Menu) {
    const TFileList& Recent = OptionsHolder().FileLists[size_t(flRecentDocs)];
    size_t At = IndexAfterCommand(Menu, 1300);
    // At moves on with each insertion, which keeps the order of the list. The first nine files get
    // the digits 1 to 9 as access keys, later ones only their name.
    for (size_t I = 0; I < Recent.Items.size(); ++I) {
        const std::string File = ExpandPortablePath(Recent.Items[I]);
        std::string Caption = MenuSafeCaption(File);
        if (I < 9) Caption = "&" + std::to_string(I + 1) + " " + Caption;
        auto Item = std::make_unique<TMenuItem>(Caption, 0);
        Item->OnClick = [File](TMenuItem&) { OpenListedFile(File); };
        Menu.Insert(At++, std::move(Item));
    }
}

// The links of the favorites folder (sub-folders as submenus) after the place of 1250.
void AddFavoritesOf(TMenuItem& Menu, size_t& At, const std::filesystem::path& Folder, int Depth) {
    namespace fs = std::filesystem;
    // With an error code the iterator does not throw: a folder that cannot be opened or read
    // further ends the loop, and what was found up to then is still listed.
    std::error_code E;
    std::vector<fs::path> Folders, Links;
    for (fs::directory_iterator It(Folder, E), End; !E && It != End; It.increment(E)) {
        if (It->is_directory(E)) Folders.push_back(It->path());
        else if (IsShortcutFile(It->path().string())) Links.push_back(It->path());
    }
    // The order in which a folder delivers its entries is not defined, so both lists are sorted;
    // sub-folders come before links in the menu.
    std::sort(Folders.begin(), Folders.end());
    std::sort(Links.begin(), Links.end());
    for (const fs::path& Sub : Folders) {
        // The favorites folder has depth 0, so submenus nest at most eight deep. This also ends
        // the descent when a folder leads back to one of its parents.
        if (Depth >= 8) break;
        auto Item = std::make_unique<TMenuItem>(MenuSafeCaption(Sub.filename().string()), 0);
        // The new submenu is empty and counts its own places; At goes on counting in the menu
        // above.
        size_t Inner = 0;
        AddFavoritesOf(*Item, Inner, Sub, Depth + 1);
        // A sub-folder that yields no link at any level gets no submenu.
        if (Item->Count() == 0) continue;
        Menu.Insert(At++, std::move(Item));
    }
    for (const fs::path& Link : Links) {
        // The link is resolved while the menu is built, and the click opens the target found then.
        const std::string Target = ResolveShellLink(Link.string());
        auto Item = std::make_unique<TMenuItem>(MenuSafeCaption(Link.stem().string()), 0);
        Item->OnClick = [Target](TMenuItem&) { OpenListedFile(Target); };
        Menu.Insert(At++, std::move(Item));
    }
}

void InsertFavorites(TMenu& Menu) {
    const std::string& Folder = Options.Internal.FavoritesFolder;
    if (Folder.empty()) return;
    size_t At = IndexAfterCommand(Menu, 1250);
    AddFavoritesOf(Menu, At, std::filesystem::path(Folder), 0);
}

} // namespace

void TToolbarManager::BuildDropDown(TMenu& Menu, int32_t Command, bool FromButton) {
    if (FromButton) PlayEventSound(400);
    // The popup handlers rebuild the menu from this value, so it has to name the command whose
    // menu is about to open.
    DropDownCommand = Command;
    Menu.Clear();
    // Recent is set for these two commands only. The test for 3620 below may use it unchecked
    // because that command is one of them.
    const bool RecentFiles = Command == 3600 || Command == 3620;
    const TFileList* Recent =
        RecentFiles ? &OptionsHolder().FileLists[size_t(Command == 3600 ? flInsertPictureFiles : flInsertDocFiles)] : nullptr;
    if (Command == 3620 && Recent->Items.empty()) {
        // Nothing to offer: "(No history)".
    } else if (const char* Name = ResourceMenuOf(Command)) {
        // The picture command gets its resource items even without a history; only 3620 leaves
        // them out when its list is empty.
        LoadResourceMenu(Menu, Name);
        if (Recent) {
            // The recently inserted files or pictures above the resource's items.
            for (size_t I = 0; I < Recent->Items.size(); ++I) {
                const std::string File = ExpandPortablePath(Recent->Items[I]);
                auto Item = std::make_unique<TMenuItem>(MenuSafeCaption(File), 0);
                // The path is copied into the handler because the menu outlives this loop, and the
                // document is looked up at the click because another one may be current by then.
                Item->OnClick = [File](TMenuItem&) {
                    if (TDoc* Doc = CurrentDoc()) Doc->PasteFileByPath(File, 7);
                };
                Menu.Insert(I, std::move(Item));
            }
        }
        if (Command == 120) InsertRecentDocuments(Menu);
        if (Command == 1260) {
            InsertFavorites(Menu);
            TidySeparators(Menu);
        }
        if (Command == 3360 && ToolbarManagerHooks().ClipboardHistory) {
            const std::vector<std::u16string> History = ToolbarManagerHooks().ClipboardHistory();
            if (!History.empty()) {
                Menu.Add("-");
                for (size_t I = 0; I < History.size(); ++I) {
                    TMenuItem& Item = Menu.Add(MenuSafeCaption(WideToCp1252(History[I])), 0);
                    Item.OnClick = [I](TMenuItem&) {
                        // The hook is tested again at the click, as it may have been taken away
                        // while the menu existed.
                        if (ToolbarManagerHooks().PasteClipboardHistoryItem)
                            ToolbarManagerHooks().PasteClipboardHistoryItem(I);
                    };
                }
                Menu.Add("-");
                TMenuItem& Clear = Menu.Add("Cl&ear Clipboard History", cmClearClipboardHistory);
                Clear.OnClick = [](TMenuItem& Self) { CommandControlClick(CommandManager(), Self); };
            }
        }
    } else {
        switch (Command) {
            case 702: BuildFormatPalette(Menu); break;
            // These show the colour window at the button and add nothing to the menu.
            case 704: case 705: case 12150: case 16180: ShowColorPalette(Command, DropDownButton); break;
            case 3540: BuildDateTimeMenu(Menu, false); break;
            case 3560: BuildDateTimeMenu(Menu, true); break;
            case 3960: BuildLayoutConversions(Menu); break;
            case 9320: case 9321: case 9322: BuildListGallery(Menu, Command - 9320); break;
            case 12160: BuildUnderlineMenu(Menu); break;
            case 12440: BuildLanguageMenu(Menu); break;
            case 15600: BuildColumnPresets(Menu); break;
            case 15900: BuildQuickTables(Menu); break;
            default: break;
        }
    }
    // A menu that got no items shows one disabled line, so the user sees that there is nothing to
    // choose.
    if (Menu.Count() == 0 && !IsOwnMenuCommand(Command)) {
        TMenuItem& Empty = Menu.Add(Command == 3620 ? "(No history)" : "(Empty)", 0);
        Empty.Enabled = false;
    }
}

void TToolbarManager::BuildDateTimeMenu(TMenu& Menu, bool Time) {
    TDoc* Doc = CurrentDoc();
    // The language at the caret decides both which formats are offered and how the samples are
    // written; without a document it is 0.
    const int32_t Lang = Doc ? int32_t(Doc->LanguageAtCaret()) : 0;
    TLangDateTimeFormatInfo* Info = DateTimeFormatInfo().LangInfo(Lang);
    // Without formats for the language the menu stays empty and BuildDropDown adds its "(Empty)"
    // line.
    if (!Info) return;
    const TDateTime Now = NowDateTime();
    const int32_t Default = Time ? Info->DefTimeFmt : Info->DefDateFmt;
    for (const TDateTimeFormatItem& F : ListDateTimeFormats(*Info, Time ? 2 : 1, true, Now)) {
        const std::string Caption = FormatDateTimeLocale(F.Format, uint32_t(Lang), Now);
        // The tag carries the format: the one with index 3 gets 4263. The caption shows the
        // present moment in that format.
        TMenuItem& Item = Menu.Add(MenuSafeCaption(Caption), 4260 + F.Index);
        Item.Default = F.Index == Default;
        Item.OnClick = [](TMenuItem& Self) { CommandControlClick(CommandManager(), Self); };
    }
}

void TToolbarManager::BuildLayoutConversions(TMenu& Menu) {
    if (!LayoutManagerInstance.Exists()) return;
    TLayoutManager& Layouts = LayoutManager();
    ToolbarManagerHooks().ReloadLayouts();
    const int Count = Layouts.Count();
    // A conversion needs a source and a different target, so fewer than two layouts offer nothing.
    if (Count < 2) return;
    const int Active = Layouts.ActiveIndex;
    // The suggested target is the layout before the active one, going round at the start: of three
    // layouts, active 2 suggests 1 and active 0 suggests 2.
    const int DefaultTarget = Active == 0 ? Count - 1 : Active - 1;
    // Counts the lines of the present column, separators included. A new column starts only with a
    // new source layout and only after more than 25 lines, so a group is not torn apart. With six
    // layouts the first five groups take 29 lines, and the sixth group opens the second column.
    int InColumn = 0;
    for (int M = 0; M < Count; ++M) {
        bool First = true;
        for (int V = 0; V < Count; ++V) {
            if (V == M) continue;
            if (First && Count > 2 && Menu.Count() > 0) {
                Menu.Add("-");
                ++InColumn;
            }
            char Caption[512];
            std::snprintf(Caption, sizeof Caption, "%s >>> %s", Layouts.Items[size_t(M)]->Name.c_str(),
                          Layouts.Items[size_t(V)]->Name.c_str());
            // The tag packs both layouts: source 2 and target 1 give 513, which the click handler
            // splits again into 513 / 256 = 2 and 513 % 256 = 1. This works for target numbers up
            // to 255.
            TMenuItem& Item = Menu.Add(MenuSafeCaption(Caption), V + 256 * M);
            if (First && InColumn > 25) {
                Item.Break = 2;
                InColumn = 0;
            }
            ++InColumn;
            First = false;
            Item.Default = M == Active && V == DefaultTarget;
            Item.OnClick = [](TMenuItem& Self) {
                const int32_t Value[3] = {2, Self.Tag / 256, Self.Tag % 256};
                CommandManager().ExecuteValuedCommand(204000, Value);
            };
        }
    }
}

void TToolbarManager::BuildUnderlineMenu(TMenu& Menu) {
    // No style in the list has the value -1, so without a document nothing is checked.
    int32_t Current = -1;
    if (ToolbarMouseMode() == 2) {
        Current = FormatBrush().CharFormat[csUnderline];
    } else if (TDoc* Doc = CurrentDoc()) {
        Current = Doc->SelectionCharFormat[csUnderline];
    }
    for (int32_t Style : UnderlineStyles) {
        TMenuItem& Item = Menu.Add(UnderlineCaption(Style), Style);
        Item.Checked = Style == Current;
        Item.MarkKind = Style;
        Item.OnDrawItem = DrawUnderlineMenuItem;
        Item.OnMeasureItem = MeasureUnderlineMenuItem;
        Item.OnClick = [](TMenuItem& Self) {
            // The value is passed by address, so it is copied into a local of the type the command
            // reads.
            const int32_t Value = Self.Tag;
            CommandManager().ExecuteValuedCommand(212400, &Value);
        };
    }
}

void TToolbarManager::BuildLanguageMenu(TMenu& Menu) {
    TMenu Loaded(true);
    LoadMenuResource(Loaded, "LNGHIST");
    for (size_t I = 0; I < Loaded.Count(); ++I) CopyMenuItem(Menu, Loaded[I]);
    // Runs before the history is added, so it handles the resource's items only; the history
    // entries bring their own click handlers.
    BindMenu(CommandManager(), Menu);
    UpdatePopupMenu(CommandManager(), Menu);
    const std::vector<int32_t> History = LangManager().History;
    for (size_t I = 0; I < History.size(); ++I) {
        const int32_t Lang = History[I];
        // The negative tag keeps a language apart from the positive command ids of the other
        // items.
        auto Item = std::make_unique<TMenuItem>(MenuSafeCaption(LangManager().GetLanguageName(Lang)), -Lang);
        if (ToolbarManagerHooks().HasSpellchecker && ToolbarManagerHooks().HasSpellchecker(Lang)) Item->ImageIndex = 13;
        Item->OnClick = [Lang](TMenuItem&) { MarkSelectionLanguage(Lang); };
        // The history goes above the resource's items, in its own order.
        Menu.Insert(I, std::move(Item));
    }
}

// Uneven 0 makes equal columns, where only count and spacing are set. With 1 the narrow column
// comes first, with any other value the wide one; both fill exactly the first two columns, so
// Count has to be 2 then.
TSectionFormat ColumnPresetFormat(int Count, int Uneven, int32_t TextWidth) {
    TSectionFormat F = DefaultSectionFormat;
    F.BreakKind = 255;              // each section keeps its break
    F.LineBetween = UnsetInt32;     // and its line between the columns
    F.ColumnCount = Count;
    F.ColumnSpacing = ColumnPresetSpacing;
    F.EqualColumns = Uneven == 0 ? 1 : 0;
    if (Uneven != 0) {
        // Left: the narrow column first (a third of the width less the spacing); Right: the wide one.
        const int32_t Room = std::max<int32_t>(TextWidth - ColumnPresetSpacing, 2);
        // The wide column takes what the division leaves, so the two always add up to Room: 10000
        // gives 3333 and 6667. The lower limit of 2 keeps Room positive when the margins leave
        // hardly any text width.
        const int32_t Narrow = Room / 3, Wide = Room - Narrow;
        F.Columns[0].Width = Uneven == 1 ? Narrow : Wide;
        F.Columns[0].SpaceAfter = ColumnPresetSpacing;
        F.Columns[1].Width = Uneven == 1 ? Wide : Narrow;
        F.Columns[1].SpaceAfter = 0;
    }
    return F;
}

void TToolbarManager::BuildColumnPresets(TMenu& Menu) {
    // The order runs down the two menu columns: the first four entries form the left one, and
    // entry 4 starts the right one.
    static const char* const Captions[8] = {"1 column", "3 columns", "5 columns", "Left",
                                            "2 columns", "4 columns", "6 columns", "Right"};
    for (int I = 0; I < 8; ++I) {
        TMenuItem& Item = Menu.Add(Captions[I], I);
        if (I == 4) Item.Break = 2;
        Item.OnDrawItem = DrawColumnPresetMenuItem;
        Item.OnMeasureItem = MeasureColumnPresetMenuItem;
        Item.OnClick = [](TMenuItem& Self) {
            TDoc* Doc = CurrentDoc();
            if (!Doc) return;
            // Goes by the same index as the captions, so the two tables have to change together.
            // "Left" (3) and "Right" (7) both have two columns and differ only in the Uneven value
            // passed below.
            static const int Counts[8] = {1, 3, 5, 2, 2, 4, 6, 2};
            const int Preset = Self.Tag;
            TPageParams Page{};
            Doc->GetCaretPageParams(Page);
            TSectionSettingsRequest Request;
            Request.SectFormat = ColumnPresetFormat(Counts[Preset], Preset == 3 ? 1 : Preset == 7 ? 2 : 0,
                                                    Page.PageWidth - Page.LeftMargin - Page.RightMargin);
            Doc->SetViewMode(0);
            std::vector<uint8_t> Choices;
            uint8_t Scope = 0;
            // Scope is filled in here, and FormatSections then works on that range; the user is
            // not asked.
            Doc->FillApplyToList(ssColumns, Choices, Scope);
            Doc->FormatSections(Scope, nullptr, Request, ssColumns);
        };
    }
}

void TToolbarManager::BuildFormatPalette(TMenu& Menu) {
    // Comes before the palette entries are added, so their own click handlers are not touched by
    // it.
    BindMenu(CommandManager(), Menu);
    if (!ToolbarManagerHooks().FormatPaletteItems) return;
    const std::vector<std::string> Items = ToolbarManagerHooks().FormatPaletteItems();
    for (size_t I = 0; I < Items.size(); ++I) {
        // Tags run downward from -1, so entry 0 does not get the tag 0 and no entry looks like a
        // command id.
        TMenuItem& Item = Menu.Add(MenuSafeCaption(Items[I]), -int32_t(I) - 1);
        Item.OnClick = [I](TMenuItem&) {
            TDoc* Doc = CurrentDoc();
            // Without a selection there is no text to format, so the entry goes to the brush, just
            // as it does in Format Brush mode.
            const bool ToBrush = ToolbarMouseMode() == 2 || !Doc || !Doc->HasSelection();
            if (ToolbarManagerHooks().UseFormatPaletteItem) ToolbarManagerHooks().UseFormatPaletteItem(I, ToBrush);
        };
    }
    const int ItemHeight = ToolbarManagerHooks().FormatPaletteItemHeight();
    SplitMenuColumns(Menu, DropDownButton, ItemHeight, GetScreenInfo().WorkArea);
    UpdatePopupMenu(CommandManager(), Menu);
}

void TToolbarManager::BuildListGallery(TMenu& Menu, int Kind) {
    const size_t Count = ToolbarManagerHooks().ListGalleryCount ? ToolbarManagerHooks().ListGalleryCount(Kind) : 0;
    if (Count == 0) return;   // the gallery is not there: "(Empty)"
    const int32_t Command = 9320 + Kind;
    auto Run = [Command](TMenuItem&) { CommandManager().ExecuteCommand(Command); };
    const TToolbarManagerHooks& H = ToolbarManagerHooks();
    TMenuItem& None = Menu.Add("none", -1);
    // Running the gallery's own command is the fallback; the handler is replaced when the hook for
    // using an entry is installed.
    None.OnClick = Run;
    // SIZE_MAX stands for "none", since 0 is already the first real entry.
    if (H.UseListGalleryItem)
        None.OnClick = [Kind](TMenuItem&) { ToolbarManagerHooks().UseListGalleryItem(Kind, SIZE_MAX); };
    for (size_t I = 0; I < Count; ++I) {
        TMenuItem& Item = Menu.Add(std::to_string(I + 1), int32_t(I));
        Item.OnClick = Run;
        if (H.UseListGalleryItem)
            Item.OnClick = [Kind, I](TMenuItem&) { ToolbarManagerHooks().UseListGalleryItem(Kind, I); };
        if (H.DrawListGalleryItem) {
            // The entries are drawn as list previews, in columns beside the button.
            Item.OnDrawItem = [Kind, I](TMenuItem&, void* Canvas) {
                if (ToolbarManagerHooks().DrawListGalleryItem) ToolbarManagerHooks().DrawListGalleryItem(Kind, I, Canvas);
            };
            Item.OnMeasureItem = [Kind](TMenuItem&, int& Width, int& Height) {
                Width = ToolbarDpi(96);
                // SplitMenuColumns below gets the same height; the two must agree, or the columns
                // are counted for items of another size.
                Height = ToolbarDpi(Kind == 0 ? 40 : 110);
            };
        }
    }
    if (H.DrawListGalleryItem)
        SplitMenuColumns(Menu, DropDownButton, ToolbarDpi(Kind == 0 ? 40 : 110), GetScreenInfo().WorkArea);
}

// Offers the table files of the "Tables" folder with a preview of each. The previews are
// expensive, as each one loads and paints a document, so they are kept in the manager until the
// list of files or one of their times changes.
void TToolbarManager::BuildQuickTables(TMenu& Menu) {
    const std::string Folder = AddTrailingBackslash(Options.ClipLib.ClipLibFolder) + "Tables";
    std::vector<std::string> Files;
    for (const char* Mask : {"*.rtf", "*.doc", "*.docx"}) ListFilesInTree(Folder, Mask, Files, false);
    // Sorting gives the menu a fixed order, and the removal of duplicates relies on it: a file
    // that answers to two masks is dropped only when its two entries are neighbours.
    std::sort(Files.begin(), Files.end());
    Files.erase(std::unique(Files.begin(), Files.end()), Files.end());
    if (Files.empty()) {
        // The cache goes with the files, so no preview is left without a file it belongs to.
        QuickTableFiles.clear();
        QuickTableTimes.clear();
        QuickTablePreviews.clear();
        TMenuItem& Empty = Menu.Add("(Empty)", 0);
        Empty.Enabled = false;
        return;
    }
    std::vector<int64_t> Times;
    for (const std::string& F : Files) Times.push_back(TimeOfDayMilliseconds(GetFileModifiedTime(F)));
    // Any difference, even in one file, rebuilds all previews. The three lists go by the same
    // index.
    if (Files != QuickTableFiles || Times != QuickTableTimes) {
        QuickTableFiles = Files;
        QuickTableTimes = Times;
        QuickTablePreviews.clear();
        const TScaledToolbarSizes& Sizes = ScaledToolbarSizes();
        for (const std::string& F : Files) {
            std::shared_ptr<TDib> Preview;
            // A table file that cannot be read gets no picture; the menu goes on.
            try {
                TDocPreviewer Previewer;
                if (Previewer.LoadDocument(F, 7)) {
                    const TScreenInfo Screen = GetScreenInfo();
                    // The page is as wide as the preview and as high as the screen; the part that
                    // shows is cut from it afterwards.
                    TServiceBitmap Page(Sizes.QuickTablePreviewWidth, std::max(Screen.Height, 1));
                    Previewer.PaintToBitmap(Page, true);
                    TDib Painted;
                    Painted.SetSize(Page.Width, Page.Height, 24);
                    // The painted page has 32 bits a pixel; the mask drops the top byte for the
                    // 24-bit copy.
                    if (const uint32_t* Bits = Page.Bits())
                        for (int Y = 0; Y < Page.Height; ++Y)
                            for (int X = 0; X < Page.Width; ++X)
                                Painted.SetPixelColor(X, Y, Bits[size_t(Y) * size_t(Page.Width) + size_t(X)] & 0xFFFFFF);
                    TRect Content;
                    CropBitmapToContent(Painted, Content);
                    Preview = std::make_shared<TDib>();
                    Preview->SetSize(Sizes.QuickTablePreviewWidth, Sizes.QuickTablePreviewHeight, 24);
                    const TColor Window = ColorManagerExists() ? (*ColorManager().Current)[crPageBackground] : RGB(255, 255, 255);
                    for (int Y = 0; Y < Preview->Height; ++Y)
                        for (int X = 0; X < Preview->Width; ++X) {
                            // Leaves six rows of window colour above the table: row 0 lies six
                            // rows above the content, and row 6 shows its first row. The columns
                            // are taken over unshifted.
                            const int SY = Content.Top + Y - 6;
                            // The bitmap's pixels carry red in the highest of three bytes, unlike
                            // TColor, so the window colour is put together again from its
                            // channels. It stays wherever the content does not reach.
                            uint32_t C = uint32_t(GetRValue(Window)) << 16 | uint32_t(GetGValue(Window)) << 8 | GetBValue(Window);
                            if (SY >= Content.Top && SY < Content.Bottom && X < Painted.Width) C = Painted.PixelColor(X, SY);
                            // The bottom 40 rows fade into the window colour.
                            const int FromBottom = Preview->Height - Y;
                            if (FromBottom <= 40) {
                                // At 40 rows from the bottom the picture keeps its own colour, at
                                // 20 it is half mixed. In the last row black on a white window
                                // gives (0 * 1 + 255 * 39) / 40 = 248.
                                auto Mix = [FromBottom](int A, int B) { return (A * FromBottom + B * (40 - FromBottom)) / 40; };
                                C = uint32_t(Mix(int(C >> 16 & 0xFF), GetRValue(Window))) << 16 |
                                    uint32_t(Mix(int(C >> 8 & 0xFF), GetGValue(Window))) << 8 |
                                    uint32_t(Mix(int(C & 0xFF), GetBValue(Window)));
                            }
                            Preview->SetPixelColor(X, Y, C);
                        }
                }
            } catch (const std::exception&) {
                // Drops a preview that was only partly drawn when the failure came.
                Preview.reset();
            }
            // An entry is added even when there is no picture, otherwise the previews after it
            // would belong to the wrong files.
            QuickTablePreviews.push_back(Preview);
        }
    }
    for (size_t I = 0; I < Files.size(); ++I) {
        TMenuItem& Item = Menu.Add(MenuSafeCaption(RemoveFileExt(ExtractFileName(Files[I]))), int32_t(I));
        Item.OnDrawItem = DrawQuickTableMenuItem;
        Item.OnMeasureItem = MeasureQuickTableMenuItem;
        const std::string File = Files[I];
        Item.OnClick = [File](TMenuItem&) {
            // The file is handed to the insert command through the recent clip setting, and the
            // user's own value is put back afterwards.
            const std::string Kept = Options.ClipLib.RecentClip;
            Options.ClipLib.RecentClip = File;
            CommandManager().ExecuteCommand(cmInsertClip);
            Options.ClipLib.RecentClip = Kept;
        };
    }
    TMenuItem& Edit = Menu.Add("Edit Quick Tables...", cmEditQuickTables);
    Edit.Default = true;
    Edit.OnClick = [](TMenuItem& Self) { CommandControlClick(CommandManager(), Self); };
    // As many previews as fit on the screen; the rest behind "More...".
    const TScaledToolbarSizes& Sizes = ScaledToolbarSizes();
    const int ItemHeight = ToolbarDpi(4) + Sizes.QuickTablePreviewHeight + Sizes.QuickTableCaption;
    TRect Work;
    GetWorkArea(Work);
    // Between 1 and 12 rows. With 1000 pixels of work area, items of 200 and 6 for the border,
    // (1000 - 6) / 200 gives 4 rows; a screen of 1920 and previews of 300 give 6 columns, so 24
    // entries fit.
    const int Rows = std::max(1, std::min(12, (Work.Height() - ToolbarDpi(6)) / std::max(1, ItemHeight)));
    const int Columns = std::max(1, GetScreenInfo().Width / std::max(1, Sizes.QuickTablePreviewWidth));
    const size_t Fit = size_t(Rows) * size_t(Columns);
    // The menu holds one item more than there are files. With 30 files and room for 24, the cut
    // from the end takes the "Edit Quick Tables..." item first and then six files; "More..." runs
    // the same command in its place.
    if (Files.size() > Fit) {
        while (Menu.Count() > Fit) Menu.Delete(Menu.Count() - 1);
        TMenuItem& More = Menu.Add("More...", cmEditQuickTables);
        More.OnClick = [](TMenuItem& Self) { CommandControlClick(CommandManager(), Self); };
    }
}

// Uses the larger of the spaces above and below the button and spreads the items evenly instead of
// filling the first columns. With 30 items and 12 rows there are 3 columns of 10, so items 10 and
// 20 start a new one. The other items get 0, which removes breaks from an earlier split.
void SplitMenuColumns(TMenuItem& Menu, const TRect& Button, int ItemHeight, const TRect& WorkArea) {
    const int Below = WorkArea.Bottom - Button.Bottom, Above = Button.Top - WorkArea.Top;
    const int Room = std::max(Below, Above);
    const int Rows = std::max(1, std::min(12, (Room - ToolbarDpi(6)) / std::max(1, ItemHeight)));
    const int Count = int(Menu.Count());
    // An empty menu would give 0 columns and a division by zero two lines further on.
    if (Count == 0) return;
    const int Columns = (Count + Rows - 1) / Rows;
    const int PerColumn = (Count + Columns - 1) / Columns;
    for (int I = 0; I < Count; ++I) Menu[size_t(I)].Break = (I > 0 && I % PerColumn == 0) ? 2 : 0;
}

// ---------------------------------------------------------------------------
// Value boxes

std::string ParseZoomText(const std::string& Text, int32_t& Percent) {
    // An empty result means success, otherwise it is the message to show. Spaces around the number
    // and percent signs behind it are dropped, so " 150 % " gives 150.
    std::string T = Text;
    while (!T.empty() && (T.back() == ' ' || T.back() == '%')) T.pop_back();
    size_t Start = 0;
    while (Start < T.size() && T[Start] == ' ') ++Start;
    T = T.substr(Start);
    // Nine digits at most keep the conversion below within 32 bits. Signs and decimals are refused
    // because each character has to be a digit.
    if (T.empty() || T.size() > 9 || !std::all_of(T.begin(), T.end(), [](char C) { return std::isdigit(uint8_t(C)); }))
        return "The specified number is invalid.";
    Percent = int32_t(std::stol(T));
    // Percent has been written by now even if it is out of range, so callers go by the returned
    // text.
    if (Percent < 10 || Percent > 500) return RangeMessage("10", "500");
    return std::string();
}

// Reads points and gives half points; HalfPoints is written only on success, when the returned
// text is empty. "10,5" becomes 105 tenths and (105 + 2) / 5 = 21 half points, "10.2" becomes 20.
std::string ParseFontSizeText(const std::string& Text, int32_t& HalfPoints) {
    std::string T = Text;
    while (!T.empty() && T.back() == ' ') T.pop_back();
    size_t Start = 0;
    while (Start < T.size() && T[Start] == ' ') ++Start;
    T = T.substr(Start);
    // Digits, at most one separator ("," or "."), one decimal kept.
    int64_t Whole = 0;
    int Tenths = 0, Digits = 0, Decimals = 0;
    bool Separator = false;
    for (char C : T) {
        if (C == ',' || C == '.') {
            if (Separator) return "The specified number is invalid.";
            Separator = true;
        } else if (std::isdigit(uint8_t(C))) {
            ++Digits;
            if (!Separator) {
                // Stops a long row of digits before the number can overflow; such a value is far
                // above the limit anyway.
                if (Whole > 100000) return RangeMessage("1", "1000");
                Whole = Whole * 10 + (C - '0');
            } else if (Decimals++ == 0) {
                // Later decimals are checked to be digits but not used, so "10.59" counts as 10.5.
                Tenths = C - '0';
            }
        } else {
            return "The specified number is invalid.";
        }
    }
    // Catches an empty text and a separator standing alone.
    if (Digits == 0) return "The specified number is invalid.";
    const int64_t InTenths = Whole * 10 + Tenths;
    const int64_t Half = (InTenths + 2) / 5;   // tenths / 5, rounded
    // The limits are 1 and 1000 points in half points. The value is already rounded, so 0.8 is
    // accepted as 1 point, while 0.5 is refused.
    if (Half < 2 || Half > 2000) return RangeMessage("1", "1000");
    HalfPoints = int32_t(Half);
    return std::string();
}

// Returns false only for a refused number, after the warning; the focus then stays where it is so
// that the text can be corrected. After an accepted value the focus goes back to the document.
// Commands that have no box here return true and change nothing.
bool TToolbarManager::ComboChange(int32_t Command, const std::string& Text, bool ItemChosen, int32_t ItemValue) {
    TCommandManager& M = CommandManager();
    switch (Command) {
        case cmZoomCombo: {
            if (ItemChosen) {
                // A chosen entry carries its finished value, which skips the parsing and the
                // limits that apply to typed text.
                M.ExecuteValuedCommand(cmZoomCombo, &ItemValue);
                break;
            }
            int32_t Percent = 0;
            const std::string Error = ParseZoomText(Text, Percent);
            if (!Error.empty()) {
                WarnInvalid(Error);
                return false;
            }
            const int32_t Value = Percent & 0xFFFF;   // fit mode 0
            M.ExecuteValuedCommand(cmZoomCombo, &Value);
            break;
        }
        case cmStyleCombo: {
            // The text commands get the address of an AnsiString, the numeric ones the address of
            // an int32_t; the two must not be mixed up, as the pointer does not carry its type.
            const AnsiString Name = Text;
            M.ExecuteValuedCommand(cmStyleCombo, &Name);
            break;
        }
        case cmOutlineLevelCombo:
            // Text typed here has no effect; only an entry of the list changes the level.
            if (ItemChosen) M.ExecuteValuedCommand(cmOutlineLevelCombo, &ItemValue);
            break;
        case cmFontCombo: {
            const AnsiString Name = Text;
            M.ExecuteValuedCommand(cmFontCombo, &Name);
            break;
        }
        case cmFontSizeCombo: {
            std::string Trimmed = Text;
            Trimmed.erase(std::remove(Trimmed.begin(), Trimmed.end(), ' '), Trimmed.end());
            if (Trimmed.empty()) {
                // An emptied box means "no size" for the brush, which can leave the size open.
                // Outside the brush mode nothing is changed.
                if (ToolbarMouseMode() == 2) {
                    const int32_t None = int32_t(0x80000000);
                    M.ExecuteValuedCommand(cmFontSizeCombo, &None);
                }
                break;
            }
            int32_t Half = 0;
            const std::string Error = ParseFontSizeText(Text, Half);
            if (!Error.empty()) {
                WarnInvalid(Error);
                return false;
            }
            M.ExecuteValuedCommand(cmFontSizeCombo, &Half);
            break;
        }
        default: return true;
    }
    FocusDocumentAfterwards();
    return true;
}

bool TToolbarManager::ComboKeyPress(int32_t Command, int Key, const std::string& Text) {
    if (Key == VK_RETURN) {
        // The return value only tells that the key was used, so a refused number is recorded in
        // LastValueRefused.
        LastValueRefused = !ComboChange(Command, Text, false, 0);
        return true;
    }
    if (Key == VK_ESCAPE) {
        // Leaves the box without running a command, so the typed text has no effect.
        FocusDocumentAfterwards();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Colour window

void TToolbarManager::ShowColorPalette(int32_t Command, const TRect& Control) {
    // Only describes the window; the hook shows it, and without the hook nothing happens.
    // Highlight and font colour start from the brush or from the colour last chosen, the underline
    // colour from the brush or the selection.
    TColorWindowRequest R;
    R.Command = Command;
    R.Control = Control;
    const bool Brush = ToolbarMouseMode() == 2;
    TDoc* Doc = CurrentDoc();
    const TColor Window = ColorManagerExists() ? (*ColorManager().Current)[crPageBackground] : RGB(255, 255, 255);
    const TColor DefaultText = ColorManagerExists() ? (*ColorManager().Current)[crAutoText] : RGB(0, 0, 0);
    switch (Command) {
        case 704:
            R.SpecialCaption = "(None)";
            R.SpecialSwatch = uint32_t(Window);
            R.Current = Brush ? uint32_t(FormatBrush().CharFormat[csHighlight]) : CurrentHighlightColor;
            break;
        case 705:
            R.SpecialCaption = "Auto";
            R.SpecialSwatch = uint32_t(DefaultText);
            R.Current = Brush ? uint32_t(FormatBrush().CharFormat[csTextColor]) : CurrentFontColor;
            break;
        case 16180:
            R.SpecialCaption = "(None)";
            R.Current = 0x80000000;
            break;
        case 12150: {
            R.SpecialCaption = "Auto";
            int32_t Font = Doc ? Doc->SelectionCharFormat[csTextColor] : int32_t(0xFF000000);
            // An automatic underline follows the text colour, so the swatch shows that. When the
            // text is automatic itself or has no single colour, the default text colour stands in.
            R.SpecialSwatch = uint32_t(Font == int32_t(0xFF000000) || Font == UnsetInt32 ? DefaultText : Font);
            R.Current = uint32_t(Brush ? FormatBrush().CharFormat[csUnderlineColor]
                                       : (Doc ? Doc->SelectionCharFormat[csUnderlineColor] : int32_t(0xFF000000)));
            break;
        }
        default: return;
    }
    if (ToolbarManagerHooks().ShowColorWindow) ToolbarManagerHooks().ShowColorWindow(R);
}

void TToolbarManager::ColorChosen(int32_t Command, uint32_t Color) {
    TCommandManager& M = CommandManager();
    const bool Brush = ToolbarMouseMode() == 2;
    const int32_t C = int32_t(Color);
    switch (Command) {
        case 12150:
            if (Brush) {
                TCharFormat& F = FormatBrush().CharFormat;
                F[csUnderlineColor] = C;
                const int32_t Kind = F[csUnderline];
                // A colour shows nothing without an underline, so a brush with none, or with the
                // underline left open, gets a single one. The automatic colour does not add it.
                if (Color != 0xFF000000 && (Kind == 0 || Kind == UnsetInt32)) F[csUnderline] = 1;
                DropBrushName();
                RepaintFormatBars();
            } else {
                M.ExecuteValuedCommand(212500, &C);
                TDoc* Doc = CurrentDoc();
                // At a caret the colour alone would show nothing, so a single underline is
                // switched on after it. A selection is left with the underlines it has.
                if (Doc && !Doc->HasSelection() && Doc->SelectionCharFormat[csUnderline] == 0) {
                    const int32_t Single = 1;
                    M.ExecuteValuedCommand(212400, &Single);
                }
            }
            break;
        case 16180: M.ExecuteValuedCommand(215100, &C); break;
        case 704:
        case 705:
            if (Brush) {
                FormatBrush().CharFormat[Command == 704 ? csHighlight : csTextColor] = C;
                RepaintFormatBars();
                DropBrushName();
                break;
            }
            // Stored before the repaint, so that the bars show the new colour.
            if (Command == 704) CurrentHighlightColor = Color;
            else CurrentFontColor = Color;
            RepaintFormatBars();
            // When the mode of this colour is not on, the button's command is run. When it is on
            // already, the colour goes straight to the selection, and without a selection the
            // stored colour is all that changes.
            if (ToolbarMouseMode() != (Command == 704 ? 4 : 5)) {
                M.ExecuteCommand(Command);
            } else if (TDoc* Doc = CurrentDoc(); Doc && Doc->HasSelection()) {
                M.ExecuteCommand(Command == 704 ? cmHighlightLastColor : cmFontColorLastColor);
            }
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Interface colours

bool IsDarkInterfaceColor(TColor Color) {
    // Each channel has to be 80 or less: (80, 80, 80) is dark, (0, 0, 90) is not.
    return GetRValue(Color) <= 80 && GetGValue(Color) <= 80 && GetBValue(Color) <= 80;
}

TColor MenuBackgroundOf(TColor BarColor, bool Dark) {
    auto Channel = [Dark](int C) {
        // On a light bar the menu is a tenth darker: 200 gives 180. On a dark bar it is lighter,
        // by 48 at most: 30 gives 30 + 36 = 66, 80 gives 128.
        return uint8_t(Dark ? std::min(255, C + std::min(48, C * 12 / 10)) : C * 9 / 10);
    };
    return RGB(Channel(GetRValue(BarColor)), Channel(GetGValue(BarColor)), Channel(GetBValue(BarColor)));
}

// Moves a colour further from the background, the more the closer the two are. The shift is a
// thirtieth of the contrast still missing from 765: grey 184 on 229 differs by -135 in sum, so T
// is -630 / 30 = -21 and the result is 163. Black on white is not moved. Equal colours are moved
// up by 25.
TColor MenuColorAwayFrom(TColor Color, TColor Background) {
    const int D = (GetRValue(Color) - GetRValue(Background)) + (GetGValue(Color) - GetGValue(Background)) +
                  (GetBValue(Color) - GetBValue(Background));
    const int T = D >= 0 ? (765 - D) / 30 : -(765 + D) / 30;
    auto Move = [T](int C) { return uint8_t(std::clamp(C + T, 0, 255)); };
    return RGB(Move(GetRValue(Color)), Move(GetGValue(Color)), Move(GetBValue(Color)));
}

void UpdateGuiColors() {
    const uint32_t Background = ToolbarManagerExists() ? ToolbarManager().ActiveSettings().BackgroundColor : 0xFFFFFF;
    const bool Dark = IsDarkInterfaceColor(TColor(Background & 0xFFFFFF));
    static const TColor Light[13] = {0,        0x000000, 0x808080, 0xFFFFFF, 0xFF902A, 0xFF0000, 0x0000FF,
                                     0x808080, RGB(128, 128, 128), 0x0000FF, 0x0000E0, 0xFF8080, 0xB8B8B8};
    static const TColor DarkSet[13] = {0,        0xF0F0F0, 0xC0C0C0, 0x000000, 0xF7DFC8, 0xFFC0A0, 0xD0D0FF,
                                       0xC0C0C0, RGB(192, 192, 192), 0x8080FF, 0xB0B0FF, 0xFFD0D0, 0xA0A0A0};
    TInterfaceColors Colors = InterfaceColors();
    // Entry 0 is not taken from the tables, so it keeps its present value.
    for (int I = 1; I <= 12; ++I) Colors.Gui[size_t(I)] = Dark ? DarkSet[I] : Light[I];
    const TColor Bar = BarColorOfBackground(Background);
    Colors.BarColor = Bar;
    // The order matters from here on: the bar gives the menu background, and both menu text
    // colours are measured against that background.
    Colors.MenuBackground = MenuBackgroundOf(Bar, Dark);
    Colors.MenuText = MenuColorAwayFrom(Colors.Gui[1], Colors.MenuBackground);
    Colors.MenuGrayText = MenuColorAwayFrom(Colors.Gui[12], Colors.MenuBackground);
    Colors.DarkStyle = Dark;
    Colors.Text = Colors.Gui[1];
    Colors.HighlightText = Colors.Gui[3];
    Colors.Highlight = Colors.Gui[4];
    Colors.Link = Colors.Gui[5];
    Colors.HotLink = Colors.Gui[6];
    Colors.Frame = Colors.Gui[7];
    Colors.HotFrame = Colors.Gui[11];
    if (Dark) {
        Colors.Face = Bar;
        Colors.Track = TrackColorOf(Bar, true);
    }
    SetInterfaceColors(Colors);
}

TColor BarColorFor(TColor Color) {
    if (!IsDarkInterfaceColor(Color)) return Color;
    if (!ToolbarManagerExists()) return BarColorOfBackground(uint32_t(Color) & 0xFFFFFF);
    // The bar colour is worked out from the active settings, so the given colour is put there for
    // a moment. The second update after restoring brings the stored bar colour back to the real
    // background.
    TToolbarSettings& S = ToolbarManager().ActiveSettings();
    const uint32_t Kept = S.BackgroundColor;
    S.BackgroundColor = uint32_t(Color) & 0xFFFFFF;
    UpdateToolbarColors();
    const TColor Result = BarBackgroundColor();
    S.BackgroundColor = Kept;
    UpdateToolbarColors();
    return Result;
}

bool PaintStylePreview(const TDoc& Doc, const std::string& DisplayName, TServiceBitmap& Bitmap, TRect& Content) {
    // Content is emptied first, so a caller that gets false for a missing style finds no area to
    // draw.
    Content = TRect{0, 0, 0, 0};
    if (!Doc.Styles) return false;
    const int32_t Index = Doc.Styles->IndexOfDisplayName(DisplayName);
    const TStyle* Style = Index >= 0 ? Doc.Styles->At(Index) : nullptr;
    if (!Style) return false;
    TCharFormat Chars;
    TParFormat Pars;
    // Character and paragraph formats are asked for separately because only the latter are wanted
    // with the indents of the list level.
    Style->GetEffectiveFormats(&Chars, nullptr, 0);
    Style->GetEffectiveFormats(nullptr, &Pars, effListLevelIndents);
    std::string Sample = DisplayName;
    if (Style->HotKey) Sample += " (" + THotKeyManager::KeyCodeToText(Style->HotKey) + ")";
    // The page is as wide as the widest hint the screen allows.
    const TScreenInfo Screen = GetScreenInfo();
    // Half the screen, at least 200 pixels, converted to 1440 units an inch: a screen of 1920
    // pixels at 96 per inch gives 960 * 1440 / 96 = 14400.
    const int32_t PageWidth = MulDiv(std::max(200, Screen.Width / 2), 1440, std::max(1, Screen.PixelsPerInchX));
    PaintFormatSample(Cp1252ToWide(Sample), Chars, Pars, PageWidth, Doc.Styles.get(), Bitmap, Content);
    return true;
}

} // namespace qv
