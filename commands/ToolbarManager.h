#pragma once
// The toolbar manager: owns the toolbar settings of both styles and answers the
// active one; builds the drop-down menus that the arrow halves and menu buttons
// of the command bars open (from menu resources and from live data); shows the
// colour palette window of the colour buttons; checks and runs what is typed
// into the value boxes of the bars; and derives the interface colours from the
// toolbar background colour.
#include "commands/ToolbarSettings.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TMenu;
struct TSectionFormat;
class TMenuItem;
struct TDib;
class TDoc;
class TServiceBitmap;

// Which special window the colour buttons share, and what it shows.
struct TColorWindowRequest {
    int32_t Command = 0;
    TRect Control;                  // the button, in screen coordinates
    std::string SpecialCaption;     // "Auto" or "(None)"
    uint32_t SpecialValue = 0xFF000000;
    uint32_t SpecialSwatch = 0xFE000000;
    uint32_t Current = 0x80000000;  // 0x80000000: mixed, no button pressed
};

// The program's own answers of two hooks below: 24 pixels at the screen's
// resolution; the layout manager reads the system's keyboard layouts again.
int FormatPaletteMenuItemHeight();
void ReloadKeyboardLayouts();

// What the manager asks of window code and of parts other issues build. Each
// hook is neutral (nothing shown, no data) until its owner installs it.
struct TToolbarManagerHooks {
    // Shows the colour window for the request and runs until it hides; the
    // window calls ColorChosen with the picked colour.
    std::function<void(const TColorWindowRequest&)> ShowColorWindow;
    // The clipboard history's captions (newest first) and pasting one of them.
    std::function<std::vector<std::u16string>()> ClipboardHistory;
    std::function<void(size_t Index)> PasteClipboardHistoryItem;
    // The Format Palette's items (captions) and applying or arming one.
    std::function<std::vector<std::string>()> FormatPaletteItems;
    std::function<void(size_t Index, bool ToBrush)> UseFormatPaletteItem;
    // The height of one Format Palette item in the menu.
    std::function<int()> FormatPaletteItemHeight = FormatPaletteMenuItemHeight;
    // The list gallery's entries of a kind (0 bullets, 1 numbering, 2 outlines).
    std::function<size_t(int Kind)> ListGalleryCount;
    // Draws entry Index of a kind into an item of the drop-down (Canvas: the menu
    // window's TMenuItemCanvas), and applies it to the selection (Index SIZE_MAX:
    // "none", the selection leaves its list).
    std::function<void(int Kind, size_t Index, void* Canvas)> DrawListGalleryItem;
    std::function<void(int Kind, size_t Index)> UseListGalleryItem;
    // The main window's mouse mode (2 Format Brush, 4 highlight, 5 font colour).
    std::function<uint8_t()> MouseMode;
    // Whether a spellchecker exists for a language (the language menu's picture).
    std::function<bool(int32_t LangId)> HasSpellchecker;
    // Focus goes back to the document (after a value box or the colour window).
    std::function<void()> FocusDocument;
    // Reads the keyboard layouts anew.
    std::function<void()> ReloadLayouts = ReloadKeyboardLayouts;
};
TToolbarManagerHooks& ToolbarManagerHooks();

class TToolbarManager {
public:
    int32_t DropDownCommand = 0;
    // The button (screen coordinates) whose drop-down opens; the menus that
    // spread over columns fit themselves beside it.
    TRect DropDownButton;
    TToolbarSettings ToolBandSettings{0};
    TToolbarSettings ClassicSettings{1};
    // The drop-down menus: general, Format Palette (702), column presets
    // (15600), quick tables (15900), underline (12160), language (12440).
    std::unique_ptr<TMenu> GeneralMenu, FormatPaletteMenu, ColumnPresetsMenu, QuickTablesMenu, UnderlineMenu,
        LanguageMenu;
    // The colour that 704 and 705 apply.
    uint32_t CurrentHighlightColor = 0x00FFFF;
    uint32_t CurrentFontColor = 0x0000FF;
    // The quick-table previews: file names, their times of day, the pictures.
    std::vector<std::string> QuickTableFiles;
    std::vector<int64_t> QuickTableTimes;
    std::vector<std::shared_ptr<TDib>> QuickTablePreviews;

    TToolbarManager();
    ~TToolbarManager();
    TToolbarManager(const TToolbarManager&) = delete;
    TToolbarManager& operator=(const TToolbarManager&) = delete;

    TToolbarSettings& ActiveSettings();
    void CreatePopupMenus();
    // The menu that the drop-down of a command opens.
    TMenu* DropDownMenuFor(int32_t Command);
    // The popup handler of the drop-down menus: fills Menu for Command.
    void BuildDropDown(TMenu& Menu, int32_t Command, bool FromButton);

    // A value box of the bars: Text typed, or ItemValue of a chosen list item
    // (ItemChosen). Warnings for invalid numbers; nothing runs then, and false.
    bool ComboChange(int32_t Command, const std::string& Text, bool ItemChosen, int32_t ItemValue);
    // Enter runs the change, Escape goes back to the document; true when consumed.
    bool ComboKeyPress(int32_t Command, int Key, const std::string& Text);
    // The last Enter in a value box gave a warning: the keys stay in the box.
    bool LastValueRefused = false;

    void ShowColorPalette(int32_t Command, const TRect& Control);
    void ColorChosen(int32_t Command, uint32_t Color);

private:
    void BuildDateTimeMenu(TMenu& Menu, bool Time);
    void BuildLayoutConversions(TMenu& Menu);
    void BuildQuickTables(TMenu& Menu);
    void BuildUnderlineMenu(TMenu& Menu);
    void BuildLanguageMenu(TMenu& Menu);
    void BuildColumnPresets(TMenu& Menu);
    void BuildFormatPalette(TMenu& Menu);
    void BuildListGallery(TMenu& Menu, int Kind);
};

bool ToolbarManagerExists();
TToolbarManager& ToolbarManager();
// Creates the manager and installs its option, menu and picture hooks; frees it.
void CreateToolbarManager();
void FreeToolbarManager();
// The start-up parts of the manager (creation, drop-down menus, pictures, end).
void InstallToolbarParts();
// Installs the colour window (window code, commands/ColorPalForm.cpp).
void InstallColorPaletteWindow();
void FreeColorPaletteWindow();
// Installs the painter of owner-drawn menu items (commands/ToolbarMenuWindow.cpp).
void InstallToolbarMenuPainter();

// The interface colours from the active settings' background colour.
void UpdateGuiColors();
bool IsDarkInterfaceColor(TColor Color);
// A dark colour as the bars would show it; other colours as they are.
TColor BarColorFor(TColor Color);
// The menu background of a bar colour, and a colour moved away from it.
TColor MenuBackgroundOf(TColor BarColor, bool Dark);
TColor MenuColorAwayFrom(TColor Color, TColor Background);

// Spreads a menu's items over columns so that they fit beside the button.
void SplitMenuColumns(TMenuItem& Menu, const TRect& Button, int ItemHeight, const TRect& WorkArea);

// The value boxes' reading of typed text. Empty result: valid.
std::string ParseZoomText(const std::string& Text, int32_t& Percent);
// Tenths of a point read with one decimal, as half-points.
std::string ParseFontSizeText(const std::string& Text, int32_t& HalfPoints);

// The columns of a preset of the column presets menu: Count equal columns, or
// (Uneven 1 Left, 2 Right) two columns of a third and two thirds of the text width.
constexpr int32_t ColumnPresetSpacing = 720;   // twips
TSectionFormat ColumnPresetFormat(int Count, int Uneven, int32_t TextWidth);

// The preview hint beside an open value box list (font and font-size boxes):
// the sample text in that font (16 points, or the current size when larger), or
// the size number in the current font at that size (at most 72 points); a font
// that is not installed shows that it is unavailable. Painter is a QPainter.
struct TComboPreview {
    int32_t Command = 0;        // cmFontCombo or cmFontSizeCombo
    std::string Item;           // the font name, or the size text
    std::string Sample;         // the selected text; empty: the font name
    std::string CurrentFont = "Arial";
    int32_t CurrentHalfPoints = 24;
    bool Bold = false, Italic = false, Underline = false;
    TColor Color = 0;
};
void DrawComboPreview(void* Painter, const TRect& Rect, const TComboPreview& Preview);
std::string UnavailableFontText(const std::string& Font);

// The style box's preview: the style's name (with its hot key as "%s (%s)") laid
// out in a private document with the style's paragraph and character formats,
// list included, painted into Bitmap. False when Doc has no style of that
// display name; Content is the part of Bitmap that holds the sample.
bool PaintStylePreview(const TDoc& Doc, const std::string& DisplayName, TServiceBitmap& Bitmap, TRect& Content);

// The underline menu's items: a sample of the style (MarkKind) on the menu colours.
void DrawUnderlineMenuItem(TMenuItem& Item, void* Canvas);
void MeasureUnderlineMenuItem(TMenuItem& Item, int& Width, int& Height);
// The column presets menu's items: a page with the preset's columns and the caption.
void DrawColumnPresetMenuItem(TMenuItem& Item, void* Canvas);
void MeasureColumnPresetMenuItem(TMenuItem& Item, int& Width, int& Height);
// The quick tables menu's items: the cached preview (Tag is its index) over the caption.
void DrawQuickTableMenuItem(TMenuItem& Item, void* Canvas);
void MeasureQuickTableMenuItem(TMenuItem& Item, int& Width, int& Height);

// The underline styles of the underline menu, in menu order.
const std::vector<int32_t>& UnderlineMenuStyles();

} // namespace qv
