/*
 * Rebuilds the recent, window and favorites lists inside the main menu and opens what is clicked
 * in them. Each rebuild checks its stale bit, fetches its data from the connected sources, hands a
 * block builder to the shared placeholder walk and then clears the bit. Recent and favorite items
 * carry minus their list index as tag, which the click handlers turn back into an index. The
 * favorites found are kept in the command manager's list, so a click depends on that list being
 * the one the menu was built from.
 */
#include "shell/DocumentMenus.h"

#include "commands/Command.h"
#include "commands/Menus.h"
#include "foundation/Files.h"
#include "foundation/Links.h"

#include <algorithm>
#include <cctype>

namespace qv {

namespace {

constexpr int32_t cmRecentPlaceholder = 1300, cmRecentEnd = 1301;
constexpr int32_t cmWindowPlaceholder = 90300, cmWindowEnd = 90301;
constexpr int32_t cmFavoritesPlaceholder = 1250, cmFavoritesEnd = 1251;
// Marks a folder item while the favorites tree is built and sorted. Link items carry zero or a
// negative index, so they cannot be mistaken for folders.
constexpr int32_t cmFavoriteFolder = 1;
constexpr int32_t cmOtherWindows = 90100;
constexpr int32_t cmRemoveObsolete = 340, cmRemoveAll = 343;
constexpr int32_t OpenedFromListEvent = 2020;

std::unique_ptr<TMenuItem> DmItem(const std::string& Caption, int32_t Tag) {
    return std::make_unique<TMenuItem>(Caption, Tag);
}

std::unique_ptr<TMenuItem> DmEndMarker(int32_t Tag) {
    auto Item = DmItem("?", Tag);
    Item->Visible = false;
    return Item;
}

std::string DmShortened(const std::string& Text) {
    const auto& Shorten = DocumentMenuSources().ShortenToMenu;
    return MenuCaptionText(Shorten ? Shorten(Text) : Text);
}

// The menus whose placeholder the walk met, for the separators to be tidied.
void DmReplaceIn(TMenuItem& Menu, int32_t Placeholder, int32_t EndMarker, const TMenuBlockBuilder& Build,
                 std::vector<TMenuItem*>& Touched) {
    // Submenus are walked before this menu's own blocks are replaced, so the walk does not descend
    // into items it has just inserted.
    for (size_t I = Menu.Count(); I-- > 0;)
        if (Menu[I].Count() > 0) DmReplaceIn(Menu[I], Placeholder, EndMarker, Build, Touched);
    size_t Marker = SIZE_MAX;
    for (size_t I = Menu.Count(); I-- > 0;) {
        const int32_t Tag = Menu[I].Tag;
        if (Tag == EndMarker) {
            Marker = I;
        } else if (Tag == Placeholder) {
            // With the placeholder at 2 and the marker at 5, items 5, 4 and 3 go, in that order,
            // and the placeholder stays for the next rebuild. Without a marker, as on the first
            // build or after an empty block, nothing is deleted.
            if (Marker != SIZE_MAX)
                for (size_t D = Marker + 1; D-- > I + 1;) Menu.Delete(D);
            size_t At = I + 1;
            for (auto& Item : Build()) Menu.Insert(At++, std::move(Item));
            // Forgotten here, or a second placeholder further up in this menu would delete
            // everything down to a marker that is gone.
            Marker = SIZE_MAX;
            if (std::find(Touched.begin(), Touched.end(), &Menu) == Touched.end()) Touched.push_back(&Menu);
        }
    }
}

void DmReplaceAndTidy(TMenuItem& Root, int32_t Placeholder, int32_t EndMarker, const TMenuBlockBuilder& Build) {
    std::vector<TMenuItem*> Touched;
    DmReplaceIn(Root, Placeholder, EndMarker, Build, Touched);
    // Tidied after the walk, as removing separators during it could shift the indexes in use.
    for (TMenuItem* Menu : Touched) TidySeparators(*Menu);
}

std::string DmLower(std::string Text) {
    for (char& C : Text) C = char(std::tolower(static_cast<unsigned char>(C)));
    return Text;
}

// Folder items first, then the others, each in case-insensitive caption order;
// every level of the tree.
void DmSortTree(TMenuItem& Menu) {
    // The items are taken out of the menu, sorted as a list and put back, so ownership passes
    // through Items. The stable sort leaves equal captions in the order they came.
    std::vector<std::unique_ptr<TMenuItem>> Items;
    while (Menu.Count() > 0) Items.push_back(Menu.Extract(0));
    std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) {
        const bool FolderA = A->Tag == cmFavoriteFolder, FolderB = B->Tag == cmFavoriteFolder;
        if (FolderA != FolderB) return FolderA;
        return DmLower(A->Caption) < DmLower(B->Caption);
    });
    for (auto& Item : Items) {
        if (Item->Tag == cmFavoriteFolder) DmSortTree(*Item);
        Menu.Insert(Menu.Count(), std::move(Item));
    }
}

std::string DmFileNameOf(const std::string& Path) {
    const size_t Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

} // namespace

TDocumentMenuSources& DocumentMenuSources() {
    static TDocumentMenuSources Sources;
    return Sources;
}

void ReplaceMenuBlocks(TMenuItem& Root, int32_t Placeholder, int32_t EndMarker, const TMenuBlockBuilder& Build) {
    DmReplaceAndTidy(Root, Placeholder, EndMarker, Build);
}

void RebuildRecentMenu(TCommandManager& Manager, TMenuItem& MainMenu) {
    const TDocumentMenuSources& S = DocumentMenuSources();
    // Without a source the bit stays set, so the list is built by a later call once a source is
    // connected.
    if (!(Manager.StateFlags & sfRecentStale) || !S.RecentPaths) return;
    const std::vector<std::string> Paths = S.RecentPaths();
    DmReplaceAndTidy(MainMenu, cmRecentPlaceholder, cmRecentEnd, [&] {
        std::vector<std::unique_ptr<TMenuItem>> Block;
        if (Paths.empty()) return Block;
        Block.push_back(DmItem("-", 0));
        for (size_t I = 0; I < Paths.size(); ++I) {
            // The first path gets tag 0, the second -1, the third -2; OpenRecentDocument negates
            // the tag to find the path again.
            auto Item = DmItem(DmShortened(Paths[I]), -int32_t(I));
            Item->OnClick = [&Manager](TMenuItem& Sender) { OpenRecentDocument(Manager, Sender); };
            Block.push_back(std::move(Item));
        }
        Block.push_back(DmItem("-", 0));
        for (auto [Caption, Id] : {std::pair{"Remove Obsolete", cmRemoveObsolete}, std::pair{"Remove All", cmRemoveAll}}) {
            auto Item = DmItem(Caption, Id);
            Item->OnClick = [&Manager](TMenuItem& Sender) { CommandControlClick(Manager, Sender); };
            Block.push_back(std::move(Item));
        }
        Block.push_back(DmItem("-", 0));
        Block.push_back(DmEndMarker(cmRecentEnd));
        return Block;
    });
    Manager.StateFlags &= ~sfRecentStale;
}

void RebuildWindowMenu(TCommandManager& Manager, TMenuItem& MainMenu) {
    if (!(Manager.StateFlags & sfWindowsStale)) return;
    const TDocumentMenuSources& S = DocumentMenuSources();
    // Here a missing source counts as no windows: the old block is removed and the bit is cleared.
    const std::vector<TDocumentMenuSources::TWindowEntry> Windows =
        S.OpenWindows ? S.OpenWindows() : std::vector<TDocumentMenuSources::TWindowEntry>();
    DmReplaceAndTidy(MainMenu, cmWindowPlaceholder, cmWindowEnd, [&] {
        std::vector<std::unique_ptr<TMenuItem>> Block;
        if (Windows.empty()) return Block;
        Block.push_back(DmItem("-", 0));
        bool ActiveListed = false;
        // Nine at most, so that the access keys stay single digits, &1 to &9.
        for (size_t N = 0; N < Windows.size() && N < 9; ++N) {
            auto Item = DmItem("&" + std::to_string(N + 1) + " " + DmShortened(Windows[N].Caption),
                               cmWindowItemFirst + int32_t(N));
            Item->Checked = Windows[N].Active;
            ActiveListed = ActiveListed || Windows[N].Active;
            Item->OnClick = [&Manager](TMenuItem& Sender) { CommandControlClick(Manager, Sender); };
            Block.push_back(std::move(Item));
        }
        if (Windows.size() > 9) {
            auto Other = DmItem("O&ther...", cmOtherWindows);
            // Checked when none of the nine windows above is the active one.
            Other->Checked = !ActiveListed;
            Other->OnClick = [&Manager](TMenuItem& Sender) { CommandControlClick(Manager, Sender); };
            Block.push_back(std::move(Other));
        }
        Block.push_back(DmItem("-", 0));
        Block.push_back(DmEndMarker(cmWindowEnd));
        return Block;
    });
    Manager.StateFlags &= ~sfWindowsStale;
}

void RebuildFavoritesMenu(TCommandManager& Manager, TMenuItem& MainMenu) {
    if (!(Manager.StateFlags & sfFavoritesStale)) return;
    const TDocumentMenuSources& S = DocumentMenuSources();
    std::string Folder = S.FavoritesFolder ? S.FavoritesFolder() : std::string();
    Manager.Favorites.clear();
    if (!Folder.empty()) {
        if (Folder.back() != '/') Folder += '/';
        // The walk lists links to folders without following them, so a link
        // loop in the tree cannot make it endless.
        ListFilesInTree(Folder, "*.desktop", Manager.Favorites, true);
    }
    DmReplaceAndTidy(MainMenu, cmFavoritesPlaceholder, cmFavoritesEnd, [&] {
        std::vector<std::unique_ptr<TMenuItem>> Block;
        if (Manager.Favorites.empty()) return Block;
        Block.push_back(DmItem("-", 0));
        TMenuItem Tree;
        for (size_t I = 0; I < Manager.Favorites.size(); ++I) {
            const std::string& Path = Manager.Favorites[I];
            // With Folder "/f/", the path "/f/a/b.desktop" gives "a/b.desktop" and the single
            // folder name "a"; an entry "/f/a/c/" is an empty folder and gives the names "a" and
            // "c".
            std::string Relative = Path.compare(0, Folder.size(), Folder) == 0 ? Path.substr(Folder.size()) : Path;
            const bool EmptyFolder = !Relative.empty() && Relative.back() == '/';
            if (EmptyFolder) Relative.pop_back();
            std::vector<std::string> Folders;
            size_t Start = 0;
            for (size_t Slash; (Slash = Relative.find('/', Start)) != std::string::npos; Start = Slash + 1)
                Folders.push_back(Relative.substr(Start, Slash - Start));
            if (EmptyFolder) Folders.push_back(Relative.substr(Start));
            TMenuItem* Level = &Tree;
            for (const std::string& Name : Folders) {
                const std::string Caption = MenuCaptionText(Name);
                // Folders are compared by converted caption, since that is what the items hold; a
                // name met before reuses its item instead of adding a second one.
                TMenuItem* Found = nullptr;
                for (size_t J = 0; J < Level->Count() && !Found; ++J)
                    if ((*Level)[J].Tag == cmFavoriteFolder && (*Level)[J].Caption == Caption) Found = &(*Level)[J];
                Level = Found ? Found : &Level->Add(Caption, cmFavoriteFolder);
            }
            if (EmptyFolder) {
                Level->Add("(Empty)", 0).Enabled = false;
                continue;
            }
            // A link that cannot be read resolves to itself and is listed by its
            // own name; opening it reports the error.
            TMenuItem& Leaf = Level->Add(MenuCaptionText(DmFileNameOf(ResolveShellLink(Path))), -int32_t(I));
            Leaf.OnClick = [&Manager](TMenuItem& Sender) { OpenFavorite(Manager, Sender); };
        }
        // Sorting moves the items but not their tags: a link keeps its index into
        // Manager.Favorites, whose own order is not touched.
        DmSortTree(Tree);
        while (Tree.Count() > 0) Block.push_back(Tree.Extract(0));
        Block.push_back(DmItem("-", 0));
        Block.push_back(DmEndMarker(cmFavoritesEnd));
        return Block;
    });
    Manager.StateFlags &= ~sfFavoritesStale;
}

void OpenRecentDocument(TCommandManager&, const TMenuItem& Sender) {
    const TDocumentMenuSources& S = DocumentMenuSources();
    if (!S.RecentPaths || !S.OpenRecent || Sender.Tag > 0) return;
    const std::vector<std::string> Paths = S.RecentPaths();
    // Widened before the negation, as the smallest 32-bit value has no positive counterpart. Tag 0
    // gives the first path, -2 the third.
    const size_t Index = size_t(-int64_t(Sender.Tag));
    // The list is read again at the click and may be shorter than when the menu was built.
    if (Index >= Paths.size()) return;
    if (S.OpenRecent(Paths[Index]) && S.PlaySound) S.PlaySound(OpenedFromListEvent);
}

void OpenFavorite(TCommandManager& Manager, const TMenuItem& Sender) {
    const TDocumentMenuSources& S = DocumentMenuSources();
    if (!S.OpenFile || Sender.Tag > 0) return;
    const size_t Index = size_t(-int64_t(Sender.Tag));
    if (Index >= Manager.Favorites.size()) return;
    if (S.OpenFile(ResolveShellLink(Manager.Favorites[Index])) && S.PlaySound) S.PlaySound(OpenedFromListEvent);
}

} // namespace qv
