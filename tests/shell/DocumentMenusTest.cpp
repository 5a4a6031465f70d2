// The main menu's lists of recent documents, open windows and favorites: each
// rebuilt between its placeholder and end marker only while stale.
#include "shell/DocumentMenus.h"

#include "commands/Command.h"
#include "commands/Menus.h"
#include "foundation/Links.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

// Feeds the three menu builders from lists held in the test fixture, so no real documents, windows
// or settings are needed. A test fills a list, raises the matching stale flag, calls the rebuild
// and then reads the items that follow the hidden placeholder, by their distance from its tag. The
// two lookup helpers find a submenu by caption and a position by tag, and the fixture puts the
// shared command manager state and sources back afterwards.
TMenuItem* SubmenuNamed(TMenuItem& Menu, const std::string& Caption) {
    for (size_t I = 0; I < Menu.Count(); ++I) {
        // The caption counts up to a tab, so a shortcut text behind it does not disturb the match.
        // Without a tab, find gives npos and the whole caption is compared, ampersand included.
        if (Menu[I].Caption.substr(0, Menu[I].Caption.find('\t')) == Caption) return &Menu[I];
        if (Menu[I].Count() > 0)
            if (TMenuItem* Found = SubmenuNamed(Menu[I], Caption)) return Found;
    }
    return nullptr;
}

// Looks at the direct children only. SIZE_MAX stands for an absent tag, which the tests also use
// to show that an end marker is gone.
size_t IndexOfTag(const TMenuItem& Menu, int32_t Tag) {
    for (size_t I = 0; I < Menu.Count(); ++I)
        if (Menu[I].Tag == Tag) return I;
    return SIZE_MAX;
}

// The visible captions of a submenu.
std::vector<std::string> Captions(const TMenuItem& Menu) {
    std::vector<std::string> List;
    for (size_t I = 0; I < Menu.Count(); ++I)
        if (Menu[I].Visible) List.push_back(Menu[I].Caption);
    return List;
}

class DocumentMenus : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedFlags = CommandManager().StateFlags;
        FSavedFavorites = CommandManager().Favorites;
        FSavedSources = DocumentMenuSources();
        // Emptied before the hooks below are set, so that a hook left by earlier code cannot
        // answer in this test.
        DocumentMenuSources() = TDocumentMenuSources{};
        TDocumentMenuSources& S = DocumentMenuSources();
        // The hooks read the fixture's lists at the time of the call, so a test can change a list
        // between two rebuilds without setting the hook again.
        S.RecentPaths = [this] { return Recent; };
        S.OpenWindows = [this] { return Windows; };
        S.FavoritesFolder = [this] { return Favorites; };
        // The result tells the menu that the document opened. The sound of opening depends on it:
        // the favorites test returns false from its own hook and expects silence.
        S.OpenRecent = [this](const std::string& Path) {
            Opened.push_back(Path);
            return true;
        };
        S.PlaySound = [this](int32_t Event) { Sounds.push_back(Event); };
        LoadMenuResource(Main, "MAIN");
        // The placeholders are hidden, as the menu's first refresh leaves them.
        for (int32_t Tag : {1250, 1300, 90300})
            while (TMenuItem* Item = FindMenuItemById(Main, Tag)) {
                // An item already hidden ends the search. Without this, a lookup that keeps giving
                // the same item would loop forever.
                if (!Item->Visible) break;
                Item->Visible = false;
            }
    }
    void TearDown() override {
        CommandManager().StateFlags = FSavedFlags;
        CommandManager().Favorites = FSavedFavorites;
        // The test's hooks hold a pointer to this fixture, so they must be gone before it is
        // destroyed.
        DocumentMenuSources() = FSavedSources;
    }
    // Adds bits and leaves the other flags alone. A rebuild clears its flag, so each change of a
    // list needs this call again.
    void Stale(uint32_t Bits) { CommandManager().StateFlags |= Bits; }

    TMenu Main{false};
    std::vector<std::string> Recent;
    std::vector<TDocumentMenuSources::TWindowEntry> Windows;
    std::string Favorites;
    std::vector<std::string> Opened;
    std::vector<int32_t> Sounds;

private:
    uint32_t FSavedFlags = 0;
    std::vector<std::string> FSavedFavorites;
    TDocumentMenuSources FSavedSources;
};

TEST_F(DocumentMenus, RecentDocuments) {
    TMenuItem* Sub = SubmenuNamed(Main, "Recent &Documents");
    ASSERT_NE(Sub, nullptr);
    const std::vector<std::string> Fixed = {"&View Backups...", "&Backup Options..."};
    // No recent documents: only the fixed items.
    Stale(sfRecentStale);
    RebuildRecentMenu(CommandManager(), Main);
    EXPECT_EQ(Captions(*Sub), Fixed);
    // The flag is cleared even when there was nothing to list.
    EXPECT_FALSE(CommandManager().StateFlags & sfRecentStale);

    Recent = {"/docs/Tom & Jerry.rtf", "/docs/b.rtf"};
    Stale(sfRecentStale);
    RebuildRecentMenu(CommandManager(), Main);
    // A single ampersand in a caption marks the access key, so the one in the file name is doubled
    // to be shown as text.
    const std::vector<std::string> Expected = {"/docs/Tom && Jerry.rtf", "/docs/b.rtf", "Remove Obsolete", "Remove All",
                                               "&View Backups...", "&Backup Options..."};
    std::vector<std::string> Shown = Captions(*Sub);
    // Separators are taken out here, so this comparison is about the entries and their order
    // alone.
    Shown.erase(std::remove(Shown.begin(), Shown.end(), "-"), Shown.end());
    EXPECT_EQ(Shown, Expected);
    // The block's leading separator went with the tidying: nothing visible stands before it.
    const size_t First = IndexOfTag(*Sub, 1300) + 1;
    EXPECT_EQ((*Sub)[First].Tag, 0);
    // The tag is the negated position in the recent list: 0 for the first entry, -1 for the
    // second. That is how the click below finds the second path.
    EXPECT_EQ((*Sub)[First + 1].Tag, -1);
    // A click opens the entry and plays the sound of opening from a list.
    (*Sub)[First + 1].OnClick((*Sub)[First + 1]);
    EXPECT_EQ(Opened, std::vector<std::string>{"/docs/b.rtf"});
    EXPECT_EQ(Sounds, std::vector<int32_t>{2020});

    // Without a change nothing is rebuilt; after one exactly the old block goes.
    const size_t Count = Sub->Count();
    // The address is kept because a rebuilt entry would have the same caption and could not be
    // told apart by it.
    TMenuItem* Kept = &(*Sub)[First];
    RebuildRecentMenu(CommandManager(), Main);
    EXPECT_EQ(&(*Sub)[First], Kept);
    Recent.pop_back();
    Stale(sfRecentStale);
    RebuildRecentMenu(CommandManager(), Main);
    // Two entries became one, while the separators and the two removing commands stay, so the
    // count falls by exactly one.
    EXPECT_EQ(Sub->Count(), Count - 1);
    Recent.clear();
    Stale(sfRecentStale);
    RebuildRecentMenu(CommandManager(), Main);
    EXPECT_EQ(Captions(*Sub), Fixed);
}

TEST_F(DocumentMenus, TenWindowsGiveNineNumberedItemsAndOther) {
    // Only the tenth window is active, the one that gets no numbered item.
    for (int I = 0; I < 10; ++I) Windows.push_back({"/docs/d" + std::to_string(I) + ".rtf", I == 9});
    Stale(sfWindowsStale);
    RebuildWindowMenu(CommandManager(), Main);
    TMenuItem* View = SubmenuNamed(Main, "&View");
    ASSERT_NE(View, nullptr);
    const size_t At = IndexOfTag(*View, 90300);
    ASSERT_NE(At, SIZE_MAX);
    EXPECT_TRUE((*View)[At + 1].IsSeparator());
    for (int N = 0; N < 9; ++N) {
        // The block starts with a separator at At + 1, so window N stands at At + 2 + N. The last
        // numbered one, N = 8, is at At + 10 with caption "&9 /docs/d8.rtf" and tag 90113.
        const TMenuItem& Item = (*View)[At + 2 + size_t(N)];
        EXPECT_EQ(Item.Caption, "&" + std::to_string(N + 1) + " /docs/d" + std::to_string(N) + ".rtf");
        EXPECT_EQ(Item.Tag, 90105 + N);
        EXPECT_FALSE(Item.Checked);
    }
    const TMenuItem& Other = (*View)[At + 11];
    EXPECT_EQ(Other.Caption, "O&ther...");
    EXPECT_EQ(Other.Tag, 90100);
    // The active window is not among the nine, so this item carries the check mark for it.
    EXPECT_TRUE(Other.Checked);
    EXPECT_EQ(IndexOfTag(*View, 90301), At + 12);   // the trailing separator was tidied away
    // The first one active: it is checked, "Other..." is not.
    Windows[9].Active = false;
    // There are still ten windows, so the block keeps its size and At still fits after the
    // rebuild.
    Windows[0].Active = true;
    Stale(sfWindowsStale);
    RebuildWindowMenu(CommandManager(), Main);
    EXPECT_TRUE((*View)[At + 2].Checked);
    EXPECT_FALSE((*View)[At + 11].Checked);
    // No document: no block.
    Windows.clear();
    Stale(sfWindowsStale);
    RebuildWindowMenu(CommandManager(), Main);
    EXPECT_EQ(IndexOfTag(*View, 90301), SIZE_MAX);
}

TEST_F(DocumentMenus, FavoritesFoldersComeFirstInOrder) {
    test::TScratchFolder Folder;
    namespace fs = std::filesystem;
    // Folders and links are made in reverse order, so the expected order cannot come from the
    // order of creation.
    fs::create_directories(Folder.File("Work"));
    fs::create_directories(Folder.File("Old"));
    ASSERT_TRUE(CreateShellLink(Folder.File("Work/b.desktop"), "/docs/Plan B.rtf", "", "", ""));
    ASSERT_TRUE(CreateShellLink(Folder.File("Work/a.desktop"), "/docs/agenda.rtf", "", "", ""));
    ASSERT_TRUE(CreateShellLink(Folder.File("top.desktop"), "/docs/Q&A.rtf", "", "", ""));
    Favorites = Folder.Path();
    Stale(sfFavoritesStale);
    RebuildFavoritesMenu(CommandManager(), Main);
    TMenuItem* Sub = SubmenuNamed(Main, "&Favorites");
    ASSERT_NE(Sub, nullptr);
    const size_t At = IndexOfTag(*Sub, 1250);
    ASSERT_NE(At, SIZE_MAX);
    const TMenuItem& Old = (*Sub)[At + 2];
    const TMenuItem& Work = (*Sub)[At + 3];
    EXPECT_EQ(Old.Caption, "Old");
    EXPECT_EQ(Old.Tag, 1);
    ASSERT_EQ(Old.Count(), 1u);
    EXPECT_EQ(Old[0].Caption, "(Empty)");
    EXPECT_FALSE(Old[0].Enabled);
    EXPECT_EQ(Work.Caption, "Work");
    ASSERT_EQ(Work.Count(), 2u);
    // The caption is the file name of the link's target, not "a.desktop". A plain byte comparison
    // of the two captions would put "Plan B.rtf" first, as capitals sort before small letters.
    EXPECT_EQ(Work[0].Caption, "agenda.rtf");
    EXPECT_EQ(Work[1].Caption, "Plan B.rtf");
    EXPECT_EQ((*Sub)[At + 4].Caption, "Q&&A.rtf");
    EXPECT_EQ(CommandManager().Favorites.size(), 4u);   // three links and the empty folder
    // The item's tag picks the entry it opens.
    std::vector<std::string> Files;
    DocumentMenuSources().OpenFile = [&Files](const std::string& Path) {
        Files.push_back(Path);
        return false;
    };
    Work[1].OnClick(const_cast<TMenuItem&>(Work[1]));
    EXPECT_EQ(Files, std::vector<std::string>{"/docs/Plan B.rtf"});
    EXPECT_TRUE(Sounds.empty());   // not opened: no sound
    // A second rebuild after a change replaces the block.
    fs::remove(Folder.File("top.desktop"));
    Stale(sfFavoritesStale);
    RebuildFavoritesMenu(CommandManager(), Main);
    // The end marker moves up to where "Q&&A.rtf" stood. Old and Work refer to items of the
    // replaced block and must not be read after the rebuild.
    EXPECT_EQ(IndexOfTag(*Sub, 1251), At + 4);   // Old, Work, and no trailing separator
}

} // namespace QV_FILE_NS
} // namespace qv
