// The menu model: loading menu streams, binding items to the command manager
// and refreshing them before a popup opens.
#include "commands/Menus.h"

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "commands/MenuResources.h"
#include "foundation/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace qv {

// ---------------------------------------------------------------------------
// Items

TMenuItem& TMenuItem::Add(std::string ACaption, int32_t ATag) {
    // Appends through Insert, so the parent link is set in one place. The reference returned stays
    // good when more items are added, because the list holds pointers and the items themselves do
    // not move.
    Insert(FItems.size(), std::make_unique<TMenuItem>(std::move(ACaption), ATag));
    return *FItems.back();
}

void TMenuItem::Insert(size_t Index, std::unique_ptr<TMenuItem> Item) {
    // The parent link is set while Item still owns the object; after the move in the next
    // statement Item is null. An Index past the end is cut to the item count, so the item is
    // appended.
    Item->FParent = this;
    FItems.insert(FItems.begin() + std::min(Index, FItems.size()), std::move(Item));
}

std::unique_ptr<TMenuItem> TMenuItem::Extract(size_t Index) {
    // Index must be below Count(). The move leaves a null slot, which the erase then removes, and
    // the cleared parent link makes the item a root of its own until it is inserted again.
    std::unique_ptr<TMenuItem> Item = std::move(FItems[Index]);
    FItems.erase(FItems.begin() + Index);
    Item->FParent = nullptr;
    return Item;
}

void TMenuItem::Delete(size_t Index) { FItems.erase(FItems.begin() + Index); }
void TMenuItem::Clear() { FItems.clear(); }

// Climbs the parent links to the root. The cast gives nullptr when that root is a plain TMenuItem,
// so callers must test the result.
TMenu* TMenuItem::OwnerMenu() {
    TMenuItem* Item = this;
    while (Item->FParent)
        Item = Item->FParent;
    return dynamic_cast<TMenu*>(Item);
}

TMenuStateHooks& MenuStateHooks() {
    // One shared set of hooks, created at the first call. Installers and readers get the same
    // object, so a hook set later is seen by menus that are already bound.
    static TMenuStateHooks Hooks;
    return Hooks;
}

// ---------------------------------------------------------------------------
// Loading

bool ReadMenuStream(TMenuItem& Parent, const unsigned char* Data, size_t Size) {
    // The stack of open submenus, with Parent at the bottom and new entries going to the top one.
    // The raw pointers hold while items are appended, because each item is allocated on its own.
    std::vector<TMenuItem*> Open{&Parent};
    TMenuItem* Last = nullptr;
    size_t Pos = 0;
    while (Pos < Size) {
        const unsigned char Byte = Data[Pos];
        if (Byte == 0xFE) {
            ++Pos;
            // A submenu opens under the item read just before; without one the
            // entries stay at the present level.
            if (Last) {
                Open.push_back(Last);
                Last = nullptr;
            }
            continue;
        }
        if (Byte == 0xFF) {
            ++Pos;
            // Parent is not popped, so a surplus end mark has no effect. The submenu just closed
            // becomes Last again, and a start mark right after it would reopen that submenu and
            // append to it.
            if (Open.size() > 1) {
                Last = Open.back();
                Open.pop_back();
            }
            continue;
        }
        // An entry is a length byte (0 to 253, since 0xFE and 0xFF are marks), the caption bytes,
        // and a four-byte id with the lowest byte first. The id bytes 2A 0D 00 00 give 0x0D2A,
        // which is 3370.
        const size_t Length = Byte;
        // Checks the whole entry before any of it is read, so a stream that is cut off adds no
        // half-read item.
        if (Pos + 1 + Length + 4 > Size)
            return false;
        std::string Caption(reinterpret_cast<const char*>(Data + Pos + 1), Length);
        const unsigned char* IdBytes = Data + Pos + 1 + Length;
        const int32_t Id = int32_t(uint32_t(IdBytes[0]) | uint32_t(IdBytes[1]) << 8 | uint32_t(IdBytes[2]) << 16 |
                                   uint32_t(IdBytes[3]) << 24);
        Pos += 1 + Length + 4;
        // Add receives a copy of the caption, so the local string can still be moved into
        // CaptionPattern, which keeps the loaded text when Caption is rewritten later.
        Last = &Open.back()->Add(Caption, Id);
        Last->CaptionPattern = std::move(Caption);
    }
    return true;
}

namespace {

// Reads with ReadMenuStream and not LoadMenuStream, so a part is not searched for further parts
// and cannot pull itself in again. If the named menu is missing, the item has no children.
void LoadMenuPart(TMenuItem& Item, const std::string& Name) {
    TResourceBlock Block = MenuResourceBlock(Name);
    if (Block.Data)
        ReadMenuStream(Item, Block.Data, Block.Size);
}

// The items under Item and Item itself, children first, that get a menu of
// their own in place of their items: the paste options and the cell alignment grid.
void CollectInsertedParts(TMenuItem& Item, std::vector<TMenuItem*>& Parts) {
    // The order matters to LoadMenuStream, which clears the collected items one by one. A part
    // nested in another part comes first in the list and is finished before its parent's Clear
    // frees it; the other order would leave a dangling pointer.
    for (size_t I = 0; I < Item.Count(); ++I)
        CollectInsertedParts(Item[I], Parts);
    if (Item.Tag == cmPasteOptionsMenu || Item.Tag == cmCellAlignmentMenu)
        Parts.push_back(&Item);
}

} // namespace

bool LoadMenuStream(TMenuItem& Menu, const unsigned char* Data, size_t Size) {
    // Remembers where the new items start, so that items Menu held before the call are not
    // searched or refilled.
    const size_t Before = Menu.Count();
    ReadMenuStream(Menu, Data, Size);
    // The paste options and the cell alignment grid are menus of their own; the
    // item gets them even when the stream gave it items of its own, which are
    // then dropped from the end.
    std::vector<TMenuItem*> Parts;
    for (size_t I = Before; I < Menu.Count(); ++I)
        CollectInsertedParts(Menu[I], Parts);
    bool Trimmed = false;
    for (TMenuItem* Item : Parts) {
        const bool Paste = Item->Tag == cmPasteOptionsMenu;
        Item->Caption = Paste ? "Pa&ste Options" : "Cell Alignment";
        if (Item->Count() > 0) {
            Trimmed = true;
            Item->Clear();
        }
        LoadMenuPart(*Item, Paste ? "PASTEOPTIONS" : "CELLALIGN");
    }
    return Trimmed;
}

// False stands both for a missing menu and for one that was loaded with nothing trimmed, so it
// does not tell whether items were added.
bool LoadMenuResource(TMenuItem& Menu, const std::string& Name) {
    TResourceBlock Block = MenuResourceBlock(Name);
    if (!Block.Data)
        return false;
    return LoadMenuStream(Menu, Block.Data, Block.Size);
}

void InsertMenuResource(TMenuItem& Item, const std::string& Name) {
    // The items are loaded into a scratch menu first, because loading appends while these must go
    // to the front. Taking item 0 each time and inserting at a rising index keeps the order: A and
    // B put into a submenu holding X give A, B, X.
    TMenu Scratch(true);
    LoadMenuResource(Scratch, Name);
    for (size_t I = 0; Scratch.Count() > 0; ++I)
        Item.Insert(I, Scratch.Extract(0));
}

// ---------------------------------------------------------------------------
// Binding

namespace {

template <typename TVisit>
void ForEachItemChildrenFirst(TMenuItem& Parent, bool LastFirst, const TVisit& Visit) {
    // The count is taken once per level, so Visit may change an item but must not add or remove
    // siblings. LastFirst reverses the order at each depth; three items are then visited as 2, 1,
    // 0.
    const size_t Count = Parent.Count();
    for (size_t N = 0; N < Count; ++N) {
        TMenuItem& Item = Parent[LastFirst ? Count - 1 - N : N];
        ForEachItemChildrenFirst(Item, LastFirst, Visit);
        Visit(Item);
    }
}

// Scales from 96 dpi, which is also assumed without a hook. The integer division rounds down: 23
// pixels at 120 dpi are 2760 / 96, giving 28.
int MenuDpiScale(int Pixels) {
    const int Dpi = MenuStateHooks().ScreenDpi ? MenuStateHooks().ScreenDpi() : 96;
    return Pixels * Dpi / 96;
}

// With Draw false only the measuring handler is set and OnDrawItem stays as it was. Both handlers
// look up the hooks when they run, so the hooks may be installed after the menu was bound.
void InstallMenuPainter(TMenuItem& Item, bool Draw) {
    if (Draw)
        Item.OnDrawItem = [](TMenuItem& Self, void* Canvas) {
            if (MenuStateHooks().DrawMenuItem)
                MenuStateHooks().DrawMenuItem(Self, Canvas);
        };
    Item.OnMeasureItem = [](TMenuItem& Self, int& Width, int& Height) {
        if (MenuStateHooks().MeasureMenuItem) {
            // The hook takes precedence. Without it the cells of the alignment grid get a fixed
            // scaled size, and other items keep the width and height passed in.
            MenuStateHooks().MeasureMenuItem(Self, Width, Height);
        } else if (Self.Tag >= cmCellAlignTopLeft && Self.Tag <= cmCellAlignBottomRight) {
            Width = MenuDpiScale(23);
            Height = MenuDpiScale(33);
        }
    };
}

} // namespace

void BindMenu(TCommandManager& Manager, TMenuItem& Menu) {
    // Items without a command id, such as separators and plain submenu titles, are passed over,
    // but their children are still bound because the walk visits those separately.
    ForEachItemChildrenFirst(Menu, true, [&Manager](TMenuItem& Item) {
        const int32_t Id = Item.Tag;
        if (Id == 0)
            return;
        // A handler set before binding is kept. The lambda holds the manager by reference, so the
        // manager must outlive the menu and any copies of its items.
        if (!Item.OnClick)
            Item.OnClick = [&Manager](TMenuItem& Sender) { CommandControlClick(Manager, Sender); };
        // Cuts off key text from an earlier binding, so binding twice does not add it twice:
        // "Open\tCtrl+O" becomes "Open" before the present key is appended. A caption without a
        // tab is kept whole.
        std::string Caption = Item.Caption.substr(0, Item.Caption.find('\t'));
        if (Id < cmWindowItemFirst || Id > cmWindowItemLast)
            Caption = HotKeyManager().AppendHotKeyText(Id, Caption);
        if ((Id >= 15081 && Id <= 15087) || Id == 150204) {
            InstallMenuPainter(Item, true);
        } else if (Id >= 15097 && Id <= 15105) {
            InstallMenuPainter(Item, true);
            Caption.clear();
        } else if (Id >= cmCellAlignTopLeft && Id <= cmCellAlignBottomRight) {
            // Without the image hook the index is -1, meaning no image. These items get a
            // measuring handler but no drawing handler.
            Item.ImageIndex = MenuStateHooks().CommandImage ? MenuStateHooks().CommandImage(Id) : -1;
            InstallMenuPainter(Item, false);
        }
        Item.Caption = Caption;
    });
}

void CommandControlClick(TCommandManager& Manager, TMenuItem& Sender) {
    TMenu* Menu = Sender.OwnerMenu();
    const bool FromPopup = Menu && Menu->Popup;
    // Clears the popup flag when the function is left, also when the command throws, so the flag
    // does not stay set for a later command that comes from elsewhere.
    struct TPopupFlagScope {
        TCommandManager& Manager;
        bool Set;
        ~TPopupFlagScope() {
            if (Set)
                Manager.StateFlags &= ~uint32_t(0x100);
        }
    } Scope{Manager, FromPopup};
    if (FromPopup)
        Manager.StateFlags |= 0x100;
    // Bit 0x100 is set by now if the item's root is a popup, so the command can tell during its
    // run where it was called from. Items of a merged popup count too, since their root is the
    // merged menu.
    Manager.ExecuteCommand(Sender.Tag);
}

// ---------------------------------------------------------------------------
// Accelerators and separators

char CaptionAccelerator(const std::string& Caption) {
    // A doubled "&" is a literal character and is skipped as a pair, so "Save && E&xit" gives X.
    // The bound I + 1 also covers an empty caption and a lone "&" at the end, which both give 0.
    for (size_t I = 0; I + 1 < Caption.size(); ++I) {
        if (Caption[I] != '&')
            continue;
        if (Caption[I + 1] == '&') {
            ++I;
            continue;
        }
        return char(std::toupper(static_cast<unsigned char>(Caption[I + 1])));
    }
    return 0;
}

// Changes the item only if a sibling already uses its accelerator. With C taken by a sibling,
// "&Copy" is stripped to "Copy", C is refused, O is free, and the result is "C&opy".
void MakeAcceleratorUnique(TMenuItem& Parent, size_t Index) {
    TMenuItem& Item = Parent[Index];
    const char Own = CaptionAccelerator(Item.Caption);
    if (Own == 0)
        return;
    // Siblings without an accelerator put a 0 in the set. That does no harm, because Own is not 0
    // here and the candidates below are letters or digits.
    std::set<char> Taken;
    for (size_t I = 0; I < Parent.Count(); ++I)
        if (I != Index)
            Taken.insert(CaptionAccelerator(Parent[I].Caption));
    if (!Taken.count(Own))
        return;
    // The caption without its accelerator mark. Doubled "&&" pairs are kept, since they show as a
    // character of the text.
    std::string Plain;
    for (size_t I = 0; I < Item.Caption.size(); ++I) {
        if (Item.Caption[I] == '&') {
            if (I + 1 < Item.Caption.size() && Item.Caption[I + 1] == '&') {
                Plain += "&&";
                ++I;
            }
            continue;
        }
        Plain += Item.Caption[I];
    }
    // Stops at the tab, so a letter of the key text is not marked. If no letter or digit is free,
    // the item is left without an accelerator.
    for (size_t I = 0; I < Plain.size() && Plain[I] != '\t'; ++I) {
        if (Plain[I] == '&' && I + 1 < Plain.size() && Plain[I + 1] == '&') {
            ++I;
            continue;
        }
        const unsigned char C = static_cast<unsigned char>(Plain[I]);
        if (std::isalnum(C) && !Taken.count(char(std::toupper(C)))) {
            Plain.insert(I, "&");
            break;
        }
    }
    Item.Caption = Plain;
}

std::string MenuSafeCaption(const std::string& Text) {
    std::string Out;
    for (char C : Text) {
        Out += C;
        if (C == '&')
            Out += '&';
    }
    return Out;
}

namespace {

// The ids that ApplySpecialItem hides at each refresh. They keep their place in the list, so the
// separator tests must look past them.
bool IsMenuPlaceholder(const TMenuItem& Item) {
    switch (Item.Tag) {
    case 1250: case 1251: case 1300: case 1301: case 90300: case 90301: return true;
    default: return false;
    }
}

bool IsHiddenPlaceholder(const TMenuItem& Item) { return IsMenuPlaceholder(Item) && !Item.Visible; }

} // namespace

void TidySeparators(TMenuItem& Item) {
    // Runs from the end, so deleting item N does not shift the items still to be tested. The list
    // -, A, -, -, B, - becomes A, -, B. Only this level is tidied, not the submenus below it.
    for (size_t N = Item.Count(); N-- > 0;) {
        if (!Item[N].IsSeparator())
            continue;
        // Both flags start true, so a separator with nothing before it or nothing after it is
        // removed. Only hidden placeholders are looked past here, while the test for doubled
        // separators below passes over visible ones as well.
        bool Leading = true;
        for (size_t I = 0; I < N && Leading; ++I)
            Leading = IsHiddenPlaceholder(Item[I]);
        bool Trailing = true;
        for (size_t I = N + 1; I < Item.Count() && Trailing; ++I)
            Trailing = IsHiddenPlaceholder(Item[I]);
        // Of a run of separators with only placeholders between them the last
        // one stays, the one nearest the item that follows.
        bool Doubled = false;
        for (size_t I = N + 1; I < Item.Count(); ++I) {
            if (Item[I].IsSeparator()) {
                Doubled = true;
                break;
            }
            if (!IsMenuPlaceholder(Item[I]))
                break;
        }
        if (Leading || Trailing || Doubled)
            Item.Delete(N);
    }
}

TMenuItem* FindMenuItemById(TMenuItem& Popup, int32_t Id) {
    // Popup itself is not compared with Id. If an id occurs more than once among siblings, the
    // later one is found.
    for (size_t N = Popup.Count(); N-- > 0;) {
        if (TMenuItem* Found = FindMenuItemById(Popup[N], Id))
            return Found;
        if (Popup[N].Tag == Id)
            return &Popup[N];
    }
    return nullptr;
}

void CopyMenuItem(TMenuItem& Parent, const TMenuItem& Source) {
    // Appends a deep copy whose parent is the new place, while Source is not changed. A field
    // added to TMenuItem must be added here too, or merged popups will show its default value.
    TMenuItem& Copy = Parent.Add(Source.Caption, Source.Tag);
    // Items whose caption is filled in at every refresh keep what they fill.
    Copy.CaptionPattern = Source.CaptionPattern;
    Copy.Checked = Source.Checked;
    Copy.Enabled = Source.Enabled;
    Copy.Default = Source.Default;
    Copy.Visible = Source.Visible;
    Copy.OnClick = Source.OnClick;
    Copy.OnDrawItem = Source.OnDrawItem;
    Copy.OnMeasureItem = Source.OnMeasureItem;
    Copy.ImageIndex = Source.ImageIndex;
    Copy.MarkKind = Source.MarkKind;
    Copy.Break = Source.Break;
    for (size_t I = 0; I < Source.Count(); ++I)
        CopyMenuItem(Copy, Source[I]);
}

std::unique_ptr<TMenu> MergePopups(TCommandManager& Manager, const std::vector<TMenu*>& Popups) {
    auto Merged = std::make_unique<TMenu>(true);
    // Drops the nullptr entries at the end, so the merged menu does not end in a separator of
    // their making. Those at the start or in a row still add one each.
    size_t Count = Popups.size();
    while (Count > 0 && !Popups[Count - 1])
        --Count;
    for (size_t N = 0; N < Count; ++N) {
        TMenu* Popup = Popups[N];
        if (!Popup) {
            Merged->Add("-");
            continue;
        }
        // Must run before the copying, so that items the handler adds or changes are in the merged
        // menu.
        if (Popup->OnPopup)
            Popup->OnPopup(*Popup);
        for (size_t I = 0; I < Popup->Count(); ++I)
            CopyMenuItem(*Merged, (*Popup)[I]);
    }
    // The refresh works on the copies, so the switches and captions of the source popups stay as
    // their own handlers left them.
    UpdatePopupMenu(Manager, *Merged);
    return Merged;
}

// ---------------------------------------------------------------------------
// Refresh

namespace {

bool IsToggleOrRadio(int32_t Id) {
    // Both ends of a range are included. For an id outside the list the refresh leaves Checked
    // alone unless ApplySpecialItem sets it, as it does for 5800 and 6133.
    static const std::pair<int32_t, int32_t> Ranges[] = {
        {290, 291}, {700, 706}, {825, 825}, {828, 828}, {875, 875}, {3485, 3486}, {3670, 3672}, {3675, 3675},
        {4534, 4535}, {5315, 5316}, {5801, 5803}, {6000, 6000}, {6020, 6020}, {6060, 6060}, {6065, 6065},
        {6070, 6072}, {6075, 6081}, {6100, 6100}, {6120, 6125}, {6131, 6132}, {6140, 6140}, {6170, 6190},
        {6420, 6479}, {6500, 6500}, {6505, 6507}, {6510, 6510}, {6520, 6528}, {6560, 6564}, {7000, 7000},
        {7200, 7200}, {7300, 7300}, {7340, 7340}, {8100, 8102}, {8110, 8110}, {8120, 8120}, {8125, 8125},
        {8129, 8132}, {9320, 9322}, {15088, 15088}, {15095, 15096}, {16100, 16100}};
    for (auto& Range : Ranges)
        if (Id >= Range.first && Id <= Range.second)
            return true;
    return false;
}

// Toggles whose check mark is shown in a main menu but held off in popups.
bool MainMenuOnlyCheck(int32_t Id) {
    return Id == 6060 || Id == 6065 || Id == 6080 || Id == 6081 || Id == 6100 || Id == 6140;
}

// Callers compare the answer with 1, so any other value counts as not checked.
uint8_t MenuIsChecked(int32_t Id) { return CommandHooks().IsChecked ? CommandHooks().IsChecked(Id) : 0; }

// T is deduced from both the hook and Neutral, so the two types must match exactly. That is why
// callers pass std::string() and not a literal.
template <typename T, typename... TArgs>
auto MenuHook(const std::function<T(TArgs...)>& Hook, T Neutral, TArgs... Args) -> T {
    return Hook ? Hook(Args...) : Neutral;
}

// Pattern is used as a format string and must hold a single %d, so it has to be a constant of the
// code and not text from a document. Results over 127 characters are cut.
std::string FormatCount(const char* Pattern, int32_t Count) {
    char Buffer[128];
    std::snprintf(Buffer, sizeof Buffer, Pattern, int(Count));
    return Buffer;
}

std::string SingularOrPlural(int32_t Count, const char* One, const char* Several) {
    return Count == 1 ? One : FormatCount(Several, Count);
}

bool IsShownFieldType(int32_t Type) {
    switch (Type) {
    case 10: case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23:
    case 26: case 27: case 28: case 29: case 31: case 32: case 33: case 37: case 65: case 66: case 69: case 72:
        return true;
    default:
        return false;
    }
}

// Visible, Checked and Caption come in with their present values, and an id that does not assign
// one leaves it as it is. Default and Break are written straight to the item. Item.Enabled must
// already be up to date, since several cases depend on it.
void ApplySpecialItem(TCommandManager& Manager, TMenuItem& Item, bool InPopup, bool& Visible, bool& Checked,
                      std::string& Caption) {
    const TMenuStateHooks& H = MenuStateHooks();
    const int32_t Id = Item.Tag;
    const bool Enabled = Item.Enabled;
    auto WithKey = [Id](const std::string& Text) { return HotKeyManager().AppendHotKeyText(Id, Text); };
    auto NoteCount = [&H](bool Endnotes) { return MenuHook(H.NotesAroundSelection, 0, Endnotes); };
    switch (Id) {
    case 349: case 350: case 150315: case 150320:
        Visible = MenuHook(H.RecentPicturesExist, false);
        return;
    case 646: case 150333:
        Visible = MenuHook(H.DocBarAlign, -1) == 0;
        return;
    case 660:
        Caption = MenuHook(CommandHooks().IsPortableCopy, false) ? "Install to PC..." : "Install to Removable Drive...";
        return;
    case 811: {
        // Starts from CaptionPattern, because Caption loses its "%s" at the first refresh and a
        // later change of language could not be filled in.
        const size_t At = Item.CaptionPattern.find("%s");
        if (At != std::string::npos) {
            Caption = Item.CaptionPattern;
            Caption.replace(At, 2, MenuSafeCaption(MenuHook(H.SpellLanguageName, std::string())));
        }
        return;
    }
    case 814: Visible = MenuHook(H.HasIgnoredWords, false); return;
    case 880: case 150330: Visible = Manager.IsEnabled(880); return;
    case 1250: case 1251: case 1300: case 1301: case 90300: case 90301: Visible = false; return;
    case 3360:
        Caption = HotKeyManager().AppendHotKeyText(3360, Manager.GetClipboardCaption(Manager.GetPasteCommand()));
        return;
    case 3381: case 3382: case 3383: case 3384:
        Visible = Enabled;
        // Compared anew at each refresh, so the bold item follows the paste command that applies
        // at present.
        Item.Default = Manager.GetPasteCommand() == Id;
        return;
    case 3720: Checked = !MenuHook(H.OverwriteMode, false); return;
    case 3840: case 3860: {
        // The caption is built from the constant each time, so operation names do not pile up. An
        // enabled item with the name "Typing" becomes "&Undo Typing" before the key text is added;
        // a disabled one shows no name.
        Caption = Id == 3840 ? "&Undo" : "&Redo";
        const std::string Name = Enabled ? MenuHook(H.UndoOperationName, std::string(), Id == 3860) : std::string();
        if (!Name.empty())
            Caption += " " + MenuSafeCaption(Name);
        Caption = WithKey(Caption);
        return;
    }
    case 4510: case 4511: Visible = MenuHook(H.HasBookmarks, false); return;
    case 4900: Visible = IsShownFieldType(MenuHook(H.FirstFieldType, -1)); return;
    case 4930: {
        const int32_t Type = MenuHook(H.FirstFieldType, -1);
        // A type of -1 hides the item without asking the second hook.
        Visible = Type >= 0 && MenuHook(H.FieldHasProperties, false, Type);
        return;
    }
    case 5057: Caption = NoteCount(false) > 1 ? "&Convert To Footnotes" : "&Convert To Footnote"; return;
    case 5058: Caption = NoteCount(false) > 1 ? "&Convert To Endnotes" : "&Convert To Endnote"; return;
    case 5063: Caption = NoteCount(false) > 1 ? "&Delete Footnotes" : "&Delete Footnote"; return;
    case 5064: Caption = NoteCount(true) > 1 ? "&Delete Endnotes" : "&Delete Endnote"; return;
    case 5080: Caption = NoteCount(false) > 1 ? "&Select Footnote References" : "&Select Footnote Reference"; return;
    case 5081: Caption = NoteCount(true) > 1 ? "&Select Endnote References" : "&Select Endnote Reference"; return;
    case 5085: Caption = NoteCount(false) > 1 ? "Se&lect Footnotes" : "Se&lect Footnote"; return;
    case 5086: Caption = NoteCount(true) > 1 ? "Selec&t Endnotes" : "Selec&t Endnote"; return;
    case 5075:
        // The first false is the answer used without a hook; the last argument picks footnotes
        // (false) or endnotes (true).
        Caption = MenuHook(H.CaretInNoteStory, false, false) ? "&Go To Footnote Reference" : "&Go To Footnote";
        return;
    case 5076:
        Caption = MenuHook(H.CaretInNoteStory, false, true) ? "&Go To Endnote Reference" : "&Go To Endnote";
        return;
    case 5200: Item.Default = true; return;
    case 5800:
        Checked = MenuIsChecked(Id) == 1;
        Item.Default = true;
        return;
    case 6133:
        Checked = MenuIsChecked(Id) == 1;
        Visible = Enabled;
        return;
    case 6400: Caption = MenuIsChecked(6400) == 1 ? "&Hide" : "&Show"; return;
    case 9240: case 9243: case 9246: {
        const auto Space = MenuHook(H.SpaceBeforeAfter, std::pair<int32_t, int32_t>(0, 0));
        if (Id == 9240) {
            Caption = Space.first == 240 ? "Remove Spacing &Before" : "Add Spacing &Before";
        } else if (Id == 9243) {
            Caption = Space.second == 240 ? "Remove Spacing &After" : "Add Spacing &After";
        } else {
            // 240 twips are 12 points. The combined item is hidden when just one side has 240:
            // (240, 0) hides it, (240, 240) offers to remove, and (0, 0) or (120, 60) offers to
            // add.
            Visible = Space.first == Space.second || (Space.first != 240 && Space.second != 240);
            Caption = Space.first == 240 && Space.second == 240 ? "Remove &Spacing Before && After"
                                                                : "Add &Spacing Before && After";
        }
        Caption = WithKey(Caption);
        return;
    }
    case 12600: case 12601: case 12602: Visible = MenuHook(H.LanguageHistoryExists, false); return;
    case 15000:
        if (InPopup)
            Item.Default = Enabled && !MenuHook(H.PictureDialogOpen, false);
        return;
    case 15050: case 15051: case 15052: case 15053: case 15054: case 15055: case 15056: case 15057: case 15089:
        Visible = Enabled;
        return;
    case 15100: case 15103: Item.Break = 2; return;
    case 15650: case 15651: case 15652: case 15653:
        // The kind is the distance from 15650, so 15652 is checked for kind 2. The neutral -1
        // matches none of the four.
        Checked = Enabled && MenuHook(H.SectionBreakKindAtCaret, -1) == Id - 15650;
        return;
    case 16150: {
        static const char* const Captions[] = {"Delete Cells...", "Delete Columns", "Delete Rows", "Delete Table"};
        const int32_t Kind = MenuHook(H.TableSelectionKind, -1);
        // The range test guards the array index; -1 and unknown kinds fall back to the caption for
        // cells.
        Caption = Kind >= 0 && Kind <= 3 ? Captions[Kind] : Captions[0];
        return;
    }
    case 90400: {
        if (MenuHook(H.SideBySide, false)) {
            Caption = "Close Side by Side";
        } else {
            const auto Names = MenuHook(H.OpenDocumentNames, std::vector<std::string>());
            // The active document comes first, so with exactly two open Names[1] is the other one.
            // With any other number the caption stays general.
            Caption = Names.size() == 2 ? "View Side by Side With \"" + MenuSafeCaption(ExtractFileName(Names[1])) + "\""
                                        : "View Side by Side With ...";
        }
        Caption = WithKey(Caption);
        return;
    }
    case 150200: Caption = SingularOrPlural(MenuHook(H.SelectedPictures, 0), "Pic&ture", "Pic&tures (%d)"); return;
    case 150201:
        Caption = SingularOrPlural(MenuHook(H.SelectedHorizontalLines, 0), "Horizon&tal Line", "Horizon&tal Lines (%d)");
        return;
    case 150202: Caption = SingularOrPlural(MenuHook(H.CollectedDropCaps, 0), "Drop Cap", "Drop Caps (%d)"); return;
    case 150205: Visible = Manager.IsEnabled(15050); return;
    case 150210:
        Caption = MenuHook(H.SelectionListMultilevel, false) ? "Bulleted Outline &List" : "Bulleted &List";
        return;
    case 150211:
        Caption = MenuHook(H.SelectionListMultilevel, false) ? "Numbered Outline &List" : "Numbered &List";
        return;
    case 150220: {
        const int32_t Count = MenuHook(H.CollectedFields, 0);
        const std::string First = MenuSafeCaption(MenuHook(H.FirstFieldCaption, std::string()));
        if (Count == 1) {
            Caption = "&Field (" + First + ")";
        } else {
            // Several fields are named by the type of the first one, the part before " - ". With a
            // count of 3, TYPE - "name" gives "&Fields (TYPE) (3)". The name is joined outside
            // FormatCount, so a "%" in it is not read as a format.
            const std::string TypeName = First.substr(0, First.find(" - "));
            Caption = "&Fields (" + TypeName + ") " + FormatCount("(%d)", Count);
        }
        return;
    }
    case 150222: Caption = SingularOrPlural(MenuHook(H.CollectedHyperlinks, 0), "&Hyperlink", "&Hyperlinks (%d)"); return;
    case 150224:
        Caption = SingularOrPlural(MenuHook(H.CollectedNotes, 0, false), "&Footnote", "&Footnotes (%d)");
        return;
    case 150225:
        Caption = SingularOrPlural(MenuHook(H.CollectedNotes, 0, true), "&Endnote", "&Endnotes (%d)");
        return;
    case 150226: {
        char Buffer[96];
        std::snprintf(Buffer, sizeof Buffer, "&Footnotes (%d) && Endnotes (%d)",
                      int(MenuHook(H.CollectedNotes, 0, false)), int(MenuHook(H.CollectedNotes, 0, true)));
        Caption = Buffer;
        return;
    }
    case 150310: case 150311: Visible = Manager.IsEnabled(15650); return;
    case 150340: {
        const int32_t Count = MenuHook(H.SelectedDocBarButtons, 0);
        Caption = FormatCount("Se&lected Documents (%d)", Count);
        // A single selected button does not show this item, though its caption is still set.
        Visible = Count > 1;
        return;
    }
    case 150350: Caption = SingularOrPlural(MenuHook(H.CollectedHeadings, 0), "Heading", "Headings (%d)"); return;
    default: break;
    }
    if (Id >= 1000 && Id <= 1099) {
        // Without a default format the hook's -1 gives 999, which lies outside this range, so no
        // item is bold. In a main menu the switch is cleared.
        Item.Default = InPopup && Id == 1000 + MenuHook(H.DefaultNewFormat, -1);
    } else if (Id >= cmCellAlignTopLeft && Id <= cmCellAlignBottomRight) {
        Caption.clear();
        if (Id == 16121 || Id == 16122)
            Item.Break = 2;
        const auto Align = MenuHook(H.CellAlignment, std::pair<int32_t, int32_t>(-1, -1));
        // The grid is numbered row by row: 16125 is offset 5, so vertical 5 / 3 = 1 and horizontal
        // 5 % 3 = 2. The neutral pair of -1 matches no cell.
        Checked = Enabled && Align.first == (Id - 16120) / 3 && Align.second == (Id - 16120) % 3;
    }
}

} // namespace

void UpdatePopupMenu(TCommandManager& Manager, TMenu& Menu) {
    const bool InPopup = Menu.Popup;
    ForEachItemChildrenFirst(Menu, false, [&](TMenuItem& Item) {
        const int32_t Id = Item.Tag;
        if (Id == 0)
            return;
        // Must come before ApplySpecialItem, which reads Item.Enabled to set visibility, check
        // marks and captions.
        Item.Enabled = Manager.IsEnabled(Id);
        bool Visible = Item.Visible;
        bool Checked = Item.Checked;
        std::string Caption = Item.Caption;
        // The general check state is set first, so that a special case can still override it.
        if (IsToggleOrRadio(Id))
            Checked = (InPopup && MainMenuOnlyCheck(Id)) ? false : MenuIsChecked(Id) == 1;
        ApplySpecialItem(Manager, Item, InPopup, Visible, Checked, Caption);
        Item.Visible = Visible;
        Item.Checked = Checked;
        Item.Caption = Caption;
    });
    // Runs after the captions are final, since new text can bring new clashes. It goes from the
    // last item down to index 1, so of two items with the same letter the later one changes and
    // the first item is left alone. Submenus are not treated.
    for (size_t N = Menu.Count(); N-- > 1;)
        MakeAcceleratorUnique(Menu, N);
}

} // namespace qv
