#pragma once
// The toolkit-free menu model: items that carry command ids, filled from the
// menu resources, bound to the command manager (click, key text, owner-drawn
// items) and refreshed before a popup opens (enabled, checked, default and
// visible switches, captions that follow the state, unique accelerators).
// Window code shows a menu through the toolkit (commands/MenuBar.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TCommandManager;
class TMenu;

// Items that the menus treat apart.
constexpr int32_t cmPasteOptionsMenu = 3370;     // gets the items of "PASTEOPTIONS"
constexpr int32_t cmCellAlignmentMenu = 16119;   // gets the items of "CELLALIGN"
constexpr int32_t cmWindowItemFirst = 90105;     // numbered window items, no key text
constexpr int32_t cmWindowItemLast = 90113;
constexpr int32_t cmCellAlignTopLeft = 16120;    // the cell alignment grid
constexpr int32_t cmCellAlignBottomRight = 16128;

class TMenuItem {
public:
    TMenuItem() = default;
    TMenuItem(std::string ACaption, int32_t ATag) : Caption(std::move(ACaption)), Tag(ATag) {}
    virtual ~TMenuItem() = default;
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    std::string Caption;       // "-" a separator, "?" set at run time
    std::string CaptionPattern;   // the caption as loaded (holds "%s" where one is filled in)
    int32_t Tag = 0;           // the command id, 0 for none
    bool Enabled = true;
    bool Checked = false;
    bool Visible = true;
    bool Default = false;      // drawn bold; at most one per submenu
    uint8_t Break = 0;         // 2: starts a new column with a bar
    int32_t ImageIndex = -1;   // into the toolbar image strip
    int32_t MarkKind = -1;
    std::function<void(TMenuItem&)> OnClick;
    // Owner-drawn items: drawn entirely by OnDrawItem (the canvas is the
    // window code's); OnMeasureItem may change the size computed for the item.
    std::function<void(TMenuItem&, void* Canvas)> OnDrawItem;
    std::function<void(TMenuItem&, int& Width, int& Height)> OnMeasureItem;

    TMenuItem* Parent() const { return FParent; }
    size_t Count() const { return FItems.size(); }
    TMenuItem& operator[](size_t Index) const { return *FItems[Index]; }
    TMenuItem& Add(std::string ACaption, int32_t ATag = 0);
    // Takes an item (from another menu) into this one at Index.
    void Insert(size_t Index, std::unique_ptr<TMenuItem> Item);
    std::unique_ptr<TMenuItem> Extract(size_t Index);
    void Delete(size_t Index);
    void Clear();
    bool IsSeparator() const { return Caption == "-"; }
    // The menu this item belongs to (the root), nullptr for a loose item.
    TMenu* OwnerMenu();

private:
    TMenuItem* FParent = nullptr;
    std::vector<std::unique_ptr<TMenuItem>> FItems;
};

// A main menu or a popup menu: the root of its items.
class TMenu : public TMenuItem {
public:
    explicit TMenu(bool APopup) : Popup(APopup) {}
    const bool Popup;
    // Run before a popup is shown (and before it is merged into another one).
    std::function<void(TMenu&)> OnPopup;
};

// Reads a menu stream into Parent's items (appended). False when the stream
// ended inside an entry (the entries read so far stay).
bool ReadMenuStream(TMenuItem& Parent, const unsigned char* Data, size_t Size);

// Fills Menu with the items of the named built-in menu (a missing one leaves it
// empty). Items 3370 and 16119 get their captions and the items of
// "PASTEOPTIONS" and "CELLALIGN"; true when items that the stream gave them of
// its own had to be trimmed.
bool LoadMenuResource(TMenuItem& Menu, const std::string& Name);
// The same from a stream in memory.
bool LoadMenuStream(TMenuItem& Menu, const unsigned char* Data, size_t Size);
// Moves the top-level items of the named menu, in order, to the front of
// Item's submenu.
void InsertMenuResource(TMenuItem& Item, const std::string& Name);

// Binding and refresh (the command manager's side of every menu).
void BindMenu(TCommandManager& Manager, TMenuItem& Menu);
void UpdatePopupMenu(TCommandManager& Manager, TMenu& Menu);
// The click handler of bound items.
void CommandControlClick(TCommandManager& Manager, TMenuItem& Sender);

// Removes leading, trailing and doubled separators of Item's submenu.
void TidySeparators(TMenuItem& Item);
// Depth-first, children (last first) before the item itself; nullptr if none.
TMenuItem* FindMenuItemById(TMenuItem& Popup, int32_t Id);
void CopyMenuItem(TMenuItem& Parent, const TMenuItem& Source);

// The accelerator of a caption (upper case), 0 when it has none.
char CaptionAccelerator(const std::string& Caption);
// Makes the accelerator of Parent's item Index unique among its siblings.
void MakeAcceleratorUnique(TMenuItem& Parent, size_t Index);
// Doubles "&" in a text a menu shows from data.
std::string MenuSafeCaption(const std::string& Text);

// Merges popups (nullptr entries stand for separators) into one popup menu and
// refreshes it; the window code tracks it at the screen point.
std::unique_ptr<TMenu> MergePopups(TCommandManager& Manager, const std::vector<TMenu*>& Popups);

// What the refresh of the special items asks of the rest of the program. Each
// answer is neutral (nothing shown, nothing counted) until its owner installs it.
struct TMenuStateHooks {
    std::function<bool()> RecentPicturesExist;
    std::function<int32_t()> DocBarAlign;                 // -1 unknown
    std::function<std::string()> SpellLanguageName;
    std::function<bool()> HasIgnoredWords;
    std::function<int32_t()> DefaultNewFormat;            // -1 none
    std::function<bool()> OverwriteMode;
    std::function<std::string(bool Redo)> UndoOperationName;
    std::function<bool()> HasBookmarks;
    std::function<int32_t()> FirstFieldType;              // -1 none
    std::function<bool(int32_t FieldType)> FieldHasProperties;
    std::function<int32_t(bool Endnotes)> NotesAroundSelection;
    std::function<bool(bool Endnotes)> CaretInNoteStory;
    std::function<std::pair<int32_t, int32_t>()> SpaceBeforeAfter;   // twips
    std::function<bool()> LanguageHistoryExists;
    std::function<bool()> PictureDialogOpen;
    std::function<int32_t()> SectionBreakKindAtCaret;     // -1 none
    std::function<std::pair<int32_t, int32_t>()> CellAlignment;     // vertical, horizontal
    std::function<int32_t()> TableSelectionKind;          // 0 cells, 1 columns, 2 rows, 3 table, -1 none
    std::function<bool()> SideBySide;
    std::function<std::vector<std::string>()> OpenDocumentNames;   // file names, active first
    std::function<int32_t()> SelectedPictures;
    std::function<int32_t()> SelectedHorizontalLines;
    std::function<int32_t()> CollectedDropCaps;
    std::function<bool()> SelectionListMultilevel;
    // The collected fields: their count and the caption part of the first one
    // ("TYPE", or "TYPE - "name"" for style and page references).
    std::function<int32_t()> CollectedFields;
    std::function<std::string()> FirstFieldCaption;
    std::function<int32_t()> CollectedHyperlinks;
    std::function<int32_t(bool Endnotes)> CollectedNotes;
    std::function<int32_t()> SelectedDocBarButtons;
    std::function<int32_t()> CollectedHeadings;
    // The toolbar manager's menu painter for owner-drawn items.
    std::function<void(TMenuItem&, void* Canvas)> DrawMenuItem;
    std::function<void(TMenuItem&, int& Width, int& Height)> MeasureMenuItem;
    // The toolbar image of a command (through the image aliases), -1 none.
    std::function<int32_t(int32_t Id)> CommandImage;
    std::function<int()> ScreenDpi;
};
TMenuStateHooks& MenuStateHooks();

} // namespace qv
