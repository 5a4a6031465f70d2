// Menus: the stream reader, loading the built-in menus, binding items to the
// command manager, the refresh before a popup opens, accelerators and
// separator tidying.
#include "tests/commands/CommandTestSupport.h"
#include "tests/TestSupport.h"

#include "commands/MenuResources.h"
#include "commands/Menus.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace qv {
namespace QV_FILE_NS {

using test::TCommandFixture;

// Follows the menu model from bytes to a popup ready to show: streams and named resources become
// item trees, binding attaches clicks and key texts, and a refresh sets captions, marks and
// visibility. The stream tests encode their input with MenuStream and compare whole trees as one
// string through Shape. The fixture tests answer the state questions from sets and hooks that a
// test can change between two refreshes. The last test takes the built-in menus through load, bind
// and refresh in that order and compares the loaded items with their text sources.
std::string MenuStream(std::initializer_list<std::pair<std::string, int32_t>> Entries) {
    std::string Out;
    for (auto& [Caption, Id] : Entries) {
        // The submenu marks are single bytes standing where a length byte would be, so the id
        // paired with them is dropped. Captions must therefore stay shorter than 254 bytes, or
        // their length would read as a mark.
        if (Caption == "\xFE" || Caption == "\xFF") {
            Out += Caption;
            continue;
        }
        Out += char(Caption.size());
        Out += Caption;
        // The id goes out lowest byte first: 3370 is 0x0D2A and becomes 2A 0D 00 00. The cast to
        // unsigned lets a negative id such as -2 travel as FE FF FF FF.
        for (int I = 0; I < 4; ++I)
            Out += char(uint32_t(Id) >> (8 * I));
    }
    return Out;
}

// The size is passed along because the ids put zero bytes into the stream, so it cannot be read as
// a terminated string. The result tells whether items from the stream were replaced, not whether
// loading worked.
bool LoadText(TMenuItem& Menu, const std::string& Stream) {
    return LoadMenuStream(Menu, reinterpret_cast<const unsigned char*>(Stream.data()), Stream.size());
}

// Writes caption=id pairs joined by semicolons, with children in brackets after their parent, so
// one comparison covers order, ids and nesting.
std::string Shape(const TMenuItem& Item) {
    std::string Out;
    for (size_t I = 0; I < Item.Count(); ++I) {
        Out += (I ? ";" : "") + Item[I].Caption + "=" + std::to_string(Item[I].Tag);
        if (Item[I].Count())
            Out += "[" + Shape(Item[I]) + "]";
    }
    return Out;
}

TEST(MenuStreams, SubmenusNestAndCloseAtTheEnd) {
    TMenu Menu(true);
    // The open mark turns the entries after A into A's children, and the close mark returns to the
    // top level, which makes D a sibling of A.
    EXPECT_FALSE(LoadText(Menu, MenuStream({{"A", 1}, {"\xFE", 0}, {"B", 2}, {"C", 3}, {"\xFF", 0}, {"D", 4}})));
    EXPECT_EQ(Shape(Menu), "A=1[B=2;C=3];D=4");

    TMenu Open(true);
    // Neither submenu is closed here, so the end of the stream has to close both. The id -2 must
    // also come back with its sign.
    LoadText(Open, MenuStream({{"A", 1}, {"\xFE", 0}, {"B", -2}, {"\xFE", 0}, {"C", 3}}));
    EXPECT_EQ(Shape(Open), "A=1[B=-2[C=3]]");

    // A stream cut inside an entry keeps what was read before.
    std::string Cut = MenuStream({{"A", 1}, {"Long caption", 2}});
    // The second entry takes 1 + 12 + 4 = 17 bytes. Cutting two leaves its caption whole but only
    // half of its id, and the reader must drop the entry rather than add it with a partial id.
    Cut.resize(Cut.size() - 2);
    TMenu Partial(true);
    ReadMenuStream(Partial, reinterpret_cast<const unsigned char*>(Cut.data()), Cut.size());
    EXPECT_EQ(Shape(Partial), "A=1");
}

TEST(MenuStreams, PasteOptionsReplaceTheItemsTheStreamGaveAndReportTrimming) {
    TMenu Menu(true);
    // The stream gives 3370 a child of its own, which yields to the six built-in paste items and
    // makes the result true. 16119 has no children in the stream and simply receives its nine.
    EXPECT_TRUE(LoadText(Menu, MenuStream({{"?", 3370}, {"\xFE", 0}, {"Own", 9}, {"\xFF", 0}, {"?", 16119}})));
    ASSERT_EQ(Menu.Count(), 2u);
    EXPECT_EQ(Menu[0].Caption, "Pa&ste Options");
    ASSERT_EQ(Menu[0].Count(), 6u);
    EXPECT_EQ(Menu[0][0].Tag, 3380);
    EXPECT_EQ(Menu[0][5].Caption, "Paste &Special...");
    EXPECT_EQ(Menu[1].Caption, "Cell Alignment");
    EXPECT_EQ(Menu[1].Count(), 9u);

    TMenu Plain(true);
    EXPECT_FALSE(LoadText(Plain, MenuStream({{"?", 3370}})));
    // An unknown name gives false too, so false by itself does not prove that a menu was loaded.
    EXPECT_FALSE(LoadMenuResource(Plain, "NO SUCH MENU"));
}

TEST(MenuResourcesTest, MainHasSevenMenusAndTheEditMenuHoldsThePasteOptions) {
    TMenu Main(false);
    LoadMenuResource(Main, "MAIN");
    std::vector<std::string> Heads;
    for (size_t I = 0; I < Main.Count(); ++I)
        Heads.push_back(Main[I].Caption);
    EXPECT_EQ(Heads, (std::vector<std::string>{"&File", "&Edit", "F&ormat", "&Insert", "&View", "&Tools", "&Help"}));
    TMenuItem* Paste = FindMenuItemById(Main[1], 3370);
    ASSERT_NE(Paste, nullptr);
    EXPECT_EQ(Paste->Caption, "Pa&ste Options");
    EXPECT_EQ(Paste->Count(), 6u);
    // The parent link must point at the item inside this tree, not at a copy made while the paste
    // options were inserted.
    EXPECT_EQ(Paste->Parent(), &Main[1]);
}

// ---------------------------------------------------------------------------
// Binding and refresh

class MenuFixture : public TCommandFixture {
protected:
    // The callbacks look into these two sets at the moment they are asked, so a change made in a
    // test counts from the next refresh without binding again.
    std::set<int32_t> Disabled;
    std::set<int32_t> CheckedIds;
    void SetUp() override {
        TCommandFixture::SetUp();
        // The hooks outlive a single test, so they are emptied before and after it; otherwise a
        // lambda from one test could answer in the next.
        MenuStateHooks() = TMenuStateHooks{};
        InstallRecordingGroups([this](int32_t Id) { return !Disabled.count(Id); });
        CommandHooks().IsChecked = [this](int32_t Id) -> uint8_t { return CheckedIds.count(Id) ? 1 : 0; };
    }
    void TearDown() override {
        MenuStateHooks() = TMenuStateHooks{};
        TCommandFixture::TearDown();
    }
};

TEST_F(MenuFixture, BindingAddsKeyTextOnceAndNeverToWindowItems) {
    TMenu Menu(true);
    Menu.Add("&Save\told text", 180);
    Menu.Add("&1 Doc", 90105);
    Menu.Add("Head").Add("&Undo", 3840);
    // Bound twice on purpose: the text after the tab must be replaced, not appended, so both the
    // old text and the first binding's key text have to go.
    BindMenu(CommandManager(), Menu);
    BindMenu(CommandManager(), Menu);
    // Taking the first key requires that command 180 has at least one; front() on an empty list is
    // undefined.
    EXPECT_EQ(Menu[0].Caption, "&Save\t" + THotKeyManager::KeyCodeToText(HotKeyManager().KeysOfCommand(180).front()));
    EXPECT_EQ(Menu[1].Caption, "&1 Doc");
    EXPECT_NE(Menu[2][0].Caption.find('\t'), std::string::npos);
    EXPECT_FALSE(Menu[2].OnClick);   // id 0: left alone

    Menu[0].OnClick(Menu[0]);
    EXPECT_EQ(Ran, std::vector<int32_t>{180});
}

TEST_F(MenuFixture, PopupClickMarksThePopupCommandWhileItRuns) {
    uint32_t FlagsSeen = 0;
    struct TFlagGroup : TCommandGroup {
        uint32_t* Seen;
        bool IsEnabled(int32_t) override { return true; }
        void Execute(int32_t) override { *Seen = CommandManager().StateFlags; }
    };
    auto Flag = std::make_unique<TFlagGroup>();
    // Seen has no initial value, so it must be set before a click can reach Execute.
    Flag->Seen = &FlagsSeen;
    // From here the manager owns the group, which stands in for the recording one. FlagsSeen is a
    // local declared earlier and stays valid for the clicks below.
    CommandManager().SetGroup(cmgFileTools, std::move(Flag));
    TMenu Popup(true), Main(false);
    Popup.Add("&Save", 180);
    Main.Add("&File").Add("&Save", 180);
    BindMenu(CommandManager(), Popup);
    BindMenu(CommandManager(), Main);
    Popup[0].OnClick(Popup[0]);
    EXPECT_TRUE(FlagsSeen & 0x100);
    // The bit covers just the run of the command and must be gone once the click returns.
    EXPECT_FALSE(CommandManager().StateFlags & 0x100);
    Main[0][0].OnClick(Main[0][0]);
    // Execute overwrites FlagsSeen, so this also shows that the second click ran: without it the
    // bit from the popup click would still be there.
    EXPECT_FALSE(FlagsSeen & 0x100);
}

TEST_F(MenuFixture, OwnerDrawnGridsLoseTheirCaptionsAndBreakIntoThreeColumns) {
    TMenu Menu(true);
    LoadMenuResource(Menu, "PICLAYOUT");
    BindMenu(CommandManager(), Menu);
    UpdatePopupMenu(CommandManager(), Menu);
    TMenuItem* Grid = FindMenuItemById(Menu, 150206);
    ASSERT_NE(Grid, nullptr);
    ASSERT_EQ(Grid->Count(), 9u);
    std::vector<int> Breaks;
    for (size_t I = 0; I < Grid->Count(); ++I) {
        EXPECT_EQ((*Grid)[I].Caption, "");
        EXPECT_TRUE((*Grid)[I].OnDrawItem);
        if ((*Grid)[I].Break == 2)
            Breaks.push_back(int(I));
    }
    // Nine items with breaks before indexes 3 and 6 make three columns of three.
    EXPECT_EQ(Breaks, (std::vector<int>{3, 6}));
    EXPECT_TRUE(FindMenuItemById(Menu, 15082)->OnDrawItem);

    TMenu Cells(true);
    LoadMenuResource(Cells, "CELLALIGN");
    // The pair (1, 2) must mark 16125, which is 1 * 3 + 2 = 5 past 16120, the first of the nine
    // ids.
    MenuStateHooks().CellAlignment = [] { return std::pair<int32_t, int32_t>(1, 2); };
    BindMenu(CommandManager(), Cells);
    UpdatePopupMenu(CommandManager(), Cells);
    // The handler returns its sizes through these references; starting from 0 shows that it sets
    // both.
    int Width = 0, Height = 0;
    Cells[0].OnMeasureItem(Cells[0], Width, Height);
    EXPECT_EQ(Width, 23);
    EXPECT_EQ(Height, 33);
    for (size_t I = 0; I < Cells.Count(); ++I)
        EXPECT_EQ(Cells[I].Checked, Cells[I].Tag == 16125) << Cells[I].Tag;
    EXPECT_EQ(Cells[3].Break, 2);   // 16121 starts the second column
}

TEST_F(MenuFixture, MixedCheckedStateShowsUncheckedAndRulerChecksOnlyInTheMainMenu) {
    TMenu Popup(true), Main(false);
    Popup.Add("&Bullets", 9320);
    Popup.Add("&Hide Ruler", 6060);
    Main.Add("&View").Add("&Horizontal", 6060);
    // The answer has three values: 0 unchecked, 1 checked, 2 mixed. Bullets get 2 and must show no
    // mark, while the ruler gets 1 in both menus.
    CommandHooks().IsChecked = [](int32_t Id) -> uint8_t { return Id == 9320 ? 2 : 1; };
    UpdatePopupMenu(CommandManager(), Popup);
    // The refresh is called on the bar itself and still has to reach the ruler item one level
    // down.
    UpdatePopupMenu(CommandManager(), Main);
    EXPECT_FALSE(Popup[0].Checked);
    EXPECT_FALSE(Popup[1].Checked);
    EXPECT_TRUE(Main[0][0].Checked);
}

TEST_F(MenuFixture, StateCaptionsFollowTheDocument) {
    TMenu Menu(true);
    // The checks below use positions, so the order of this list matters: index 0 is 3840, index 4
    // is 90400, index 8 is 150340.
    for (int32_t Id : {3840, 150200, 150220, 16150, 90400, 9246, 811, 5063, 150340})
        Menu.Add(Id == 811 ? "< no spellchecker for %s >" : "?", Id);
    // These items were added by hand, so the pattern is filled in here. The refresh builds a
    // caption from the pattern, which still holds the %s after the caption itself has lost it.
    for (size_t I = 0; I < Menu.Count(); ++I)
        Menu[I].CaptionPattern = Menu[I].Caption;
    Disabled = {3840};
    auto& H = MenuStateHooks();
    H.UndoOperationName = [](bool) { return std::string("Typing"); };
    H.SelectedPictures = [] { return 3; };
    H.CollectedFields = [] { return 1; };
    H.FirstFieldCaption = [] { return std::string("PAGEREF - \"A&B\""); };
    H.TableSelectionKind = [] { return 2; };
    // The caption names the second document, without its folder. The ampersand in R&D is doubled
    // so that it shows as a character and does not become an accelerator.
    H.OpenDocumentNames = [] { return std::vector<std::string>{"/d/a.rtf", "/d/R&D.rtf"}; };
    H.SpaceBeforeAfter = [] { return std::pair<int32_t, int32_t>(240, 0); };
    H.SpellLanguageName = [] { return std::string("Basque"); };
    H.NotesAroundSelection = [](bool Endnotes) { return Endnotes ? 1 : 2; };
    H.SelectedDocBarButtons = [] { return 1; };
    UpdatePopupMenu(CommandManager(), Menu);
    // Drops the key text after the tab. Without a tab find gives npos, and substr then returns the
    // whole caption.
    auto Cut = [](const std::string& S) { return S.substr(0, S.find('\t')); };
    EXPECT_EQ(Cut(Menu[0].Caption), "&Undo");   // disabled: no operation name
    EXPECT_EQ(Menu[1].Caption, "Pic&tures (3)");
    EXPECT_EQ(Menu[2].Caption, "&Field (PAGEREF - \"A&&B\")");
    EXPECT_EQ(Menu[3].Caption, "Delete Rows");
    EXPECT_EQ(Cut(Menu[4].Caption), "View Side by Side With \"R&&D.rtf\"");
    EXPECT_FALSE(Menu[5].Visible);   // before 240, after 0
    EXPECT_EQ(Menu[6].Caption, "< no spellchecker for Basque >");
    EXPECT_EQ(Menu[7].Caption, "&Delete Footnotes");
    EXPECT_FALSE(Menu[8].Visible);

    Disabled.clear();
    // With 3840 enabled again, the same hook now adds the operation name to the Undo caption.
    UpdatePopupMenu(CommandManager(), Menu);
    EXPECT_EQ(Cut(Menu[0].Caption), "&Undo Typing");
    EXPECT_EQ(Menu[6].Caption, "< no spellchecker for Basque >");   // refilled from the pattern

    // A backslash is part of a file name here, not a folder separator.
    H.OpenDocumentNames = [] { return std::vector<std::string>{"/d/a.rtf", "/d/Q1\\Q2.rtf"}; };
    UpdatePopupMenu(CommandManager(), Menu);
    EXPECT_EQ(Cut(Menu[4].Caption), "View Side by Side With \"Q1\\Q2.rtf\"");
}

TEST_F(MenuFixture, PasteVariantsShowWhenEnabledWithThePasteCommandAsDefault) {
    TMenu Menu(true);
    LoadMenuResource(Menu, "CLIPBRD");
    BindMenu(CommandManager(), Menu);
    // Disabled paste variants are hidden, not merely greyed, so 3382 must disappear while 3381
    // stays.
    Disabled = {3382, 3384};
    // Kind 2 makes 3381 the default item; 3383 is enabled as well but must not be marked.
    CommandManager().ClipboardTableKind = 2;
    UpdatePopupMenu(CommandManager(), Menu);
    TMenuItem* Options = FindMenuItemById(Menu, 3370);
    ASSERT_NE(Options, nullptr);
    EXPECT_TRUE(FindMenuItemById(Menu, 3381)->Visible);
    EXPECT_TRUE(FindMenuItemById(Menu, 3381)->Default);
    EXPECT_FALSE(FindMenuItemById(Menu, 3382)->Visible);
    EXPECT_FALSE(FindMenuItemById(Menu, 3383)->Default);
    // Set to 255 at the end so that the 2 does not stay behind in the manager.
    CommandManager().ClipboardTableKind = 255;
}

// ---------------------------------------------------------------------------
// Accelerators and separators

TEST(MenuAccelerators, CaptionsAndUniqueness) {
    // A doubled ampersand is a literal one and is skipped as a pair, so the C counts here and the
    // next caption has no accelerator. The result is upper case whatever the caption holds.
    EXPECT_EQ(CaptionAccelerator("A&&B&C"), 'C');
    EXPECT_EQ(CaptionAccelerator("&&only"), 0);
    EXPECT_EQ(CaptionAccelerator("S&ave"), 'A');
    // The item at Index gives way to its siblings by moving to its next free letter. In the third
    // case T, O and M are taken, so the mark passes the literal ampersand and lands on J. In the
    // fourth the key text after the tab stays untouched, and the last has no clash and keeps its
    // letter.
    struct TCase {
        std::vector<std::string> Siblings;
        size_t Index;
        std::string Expected;
    } Cases[] = {
        {{"&File", "&Favorites"}, 1, "F&avorites"},
        {{"&Fat", "&Add", "&Tea", "&F"}, 0, "Fat"},   // every letter taken: no accelerator
        {{"&Tom && Jerry", "&To", "&Oh", "&My"}, 0, "Tom && &Jerry"},
        {{"&Save", "&Select\tCtrl+Q"}, 1, "S&elect\tCtrl+Q"},
        {{"&Open", "&Close"}, 1, "&Close"},
    };
    for (auto& Case : Cases) {
        TMenu Menu(true);
        for (auto& Caption : Case.Siblings)
            Menu.Add(Caption);
        MakeAcceleratorUnique(Menu, Case.Index);
        EXPECT_EQ(Menu[Case.Index].Caption, Case.Expected);
    }
}

TEST(MenuSeparators, TidyingDropsLeadingTrailingAndDoubledSeparators) {
    TMenu Menu(true);
    Menu.Add("-");
    Menu.Add("?", 1300).Visible = false;
    Menu.Add("-");
    Menu.Add("Item", 5);
    Menu.Add("-");
    TidySeparators(Menu);
    // The first and last separators go. The hidden placeholder stays in the list, and so does the
    // separator after it, although nothing visible comes before that one.
    EXPECT_EQ(Shape(Menu), "?=1300;-=0;Item=5");

    TMenu Shown(true);
    Shown.Add("A", 1);
    Shown.Add("-");
    Shown.Add("?", 1250);   // a visible placeholder keeps the separator before it
    TidySeparators(Shown);
    EXPECT_EQ(Shape(Shown), "A=1;-=0;?=1250");
}

TEST(MenuItems, FindVisitsChildrenLastFirstAndCopyKeepsEverything) {
    TMenu Menu(true);
    TMenuItem& Head = Menu.Add("Head", 7);
    Head.Add("First", 7);
    Head.Add("Second", 7).Add("Inner", 7);
    // All four items share the id 7. The search goes from Head to its last child, Second, and on
    // to Inner, and takes a child before its parent, so the deepest item wins. With duplicate ids
    // the order of the search decides which item is found.
    EXPECT_EQ(FindMenuItemById(Menu, 7)->Caption, "Inner");
    EXPECT_EQ(FindMenuItemById(Menu, 8), nullptr);

    Head.Checked = true;
    Head.ImageIndex = 4;
    TMenu Copy(true);
    CopyMenuItem(Copy, Head);
    // The copy is added to the target as a new item with its whole subtree, so the two menus print
    // alike.
    EXPECT_EQ(Shape(Copy), Shape(Menu));
    EXPECT_TRUE(Copy[0].Checked);
    EXPECT_EQ(Copy[0].ImageIndex, 4);
}

TEST_F(MenuFixture, MergedPopupRunsEachOnPopupAndAddsSeparators) {
    TMenu A(true), B(true);
    A.Add("&Cut", 3420);
    B.Add("&Font...", 12000);
    int Prepared = 0;
    B.OnPopup = [&Prepared](TMenu&) { ++Prepared; };
    Disabled = {3420};
    // Null entries are skipped and leave no stray separators, neither between the two menus nor at
    // the end. A has no OnPopup, so an empty handler must be tolerated as well.
    auto Merged = MergePopups(CommandManager(), {&A, nullptr, &B, nullptr, nullptr});
    EXPECT_EQ(Shape(*Merged), "&Cut=3420;-=0;&Font...=12000");
    EXPECT_EQ(Prepared, 1);
    // The merged menu comes back already refreshed: 3420 is disabled without a separate
    // UpdatePopupMenu call.
    EXPECT_FALSE((*Merged)[0].Enabled);
    EXPECT_TRUE(Merged->Popup);
}

// ---------------------------------------------------------------------------
// Every built-in menu

struct TSourceItem {
    int Depth;
    std::string Caption;
    int32_t Id;
};

// Reads one item per line: four spaces for each level, the caption, then a tab and the id. Empty
// lines and lines starting with # are skipped, and an item without a tab gets id 0.
std::vector<TSourceItem> ReadMenuSource(const std::string& Name) {
    std::istringstream In(test::ReadFile(test::DataPath("../../resources/menus/" + Name + ".txt")));
    std::vector<TSourceItem> Items;
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line.empty() || Line[0] == '#')
            continue;
        size_t Spaces = Line.find_first_not_of(' ');
        size_t Tab = Line.find('\t');
        // The length is counted from the first character that is not a space. With four spaces
        // before "&Save" the tab is at 9, which gives depth 1 and 9 - 4 = 5 characters. A line of
        // spaces alone would make substr throw.
        Items.push_back({int(Spaces / 4), Line.substr(Spaces, Tab == std::string::npos ? Tab : Tab - Spaces),
                         Tab == std::string::npos ? 0 : std::stoi(Line.substr(Tab + 1))});
    }
    return Items;
}

// Lists parents before their children, the order of the source lines. The pattern is compared
// because the shown caption may change. The two menus filled in by the loader keep their head, but
// their children are left out when SkipInserted is set.
void Flatten(const TMenuItem& Parent, int Depth, std::vector<TSourceItem>& Out, bool SkipInserted) {
    for (size_t I = 0; I < Parent.Count(); ++I) {
        const TMenuItem& Item = Parent[I];
        Out.push_back({Depth, Item.CaptionPattern, Item.Tag});
        const bool Inserted = Item.Tag == cmPasteOptionsMenu || Item.Tag == cmCellAlignmentMenu;
        if (!(SkipInserted && Inserted))
            Flatten(Item, Depth + 1, Out, SkipInserted);
    }
}

TEST_F(MenuFixture, EveryBuiltInMenuBuildsWithItsItemsKeysAndStates) {
    std::vector<std::string> Names = MenuResourceNames();
    ASSERT_EQ(Names.size(), 62u);
    // 6000 and 15082 are in both sets, to show what a disabled item does with its check mark.
    Disabled = {180, 3340, 6000, 15082, 101220};
    CheckedIds = {6000, 6506, 8100, 825, 15082, 6071};
    std::set<int32_t> SeenChecked;
    for (const std::string& Name : Names) {
        SCOPED_TRACE(Name);
        TMenu Menu(Name != "MAIN");
        LoadMenuResource(Menu, Name);
        std::vector<TSourceItem> Source = ReadMenuSource(Name), Loaded;
        Flatten(Menu, 0, Loaded, true);
        // Must stop the test on a mismatch, since the loop below uses the source's index for both
        // lists.
        ASSERT_EQ(Loaded.size(), Source.size());
        for (size_t I = 0; I < Source.size(); ++I) {
            EXPECT_EQ(Loaded[I].Depth, Source[I].Depth);
            EXPECT_EQ(Loaded[I].Caption, Source[I].Caption);
            EXPECT_EQ(Loaded[I].Id, Source[I].Id);
        }
        BindMenu(CommandManager(), Menu);
        UpdatePopupMenu(CommandManager(), Menu);
        // Accelerators must differ among the visible top-level items. Hidden items and separators
        // are left out because they cannot be chosen; insert reports false for a repeated letter.
        std::set<char> TopKeys;
        for (size_t I = 0; I < Menu.Count(); ++I) {
            char Key = CaptionAccelerator(Menu[I].Caption);
            if (Key != 0 && Menu[I].Visible && !Menu[I].IsSeparator())
                EXPECT_TRUE(TopKeys.insert(Key).second) << Menu[I].Caption;
        }
        // Walks the tree with a stack of pointers, which stay valid because nothing changes the
        // menu during the walk. The visiting order does not matter to these checks.
        std::vector<const TMenuItem*> Stack{&Menu};
        while (!Stack.empty()) {
            const TMenuItem* Parent = Stack.back();
            Stack.pop_back();
            for (size_t I = 0; I < Parent->Count(); ++I) {
                const TMenuItem& Item = (*Parent)[I];
                Stack.push_back(&Item);
                if (Item.Tag == 0)
                    continue;
                EXPECT_EQ(Item.Enabled, !Disabled.count(Item.Tag)) << Item.Tag;
                EXPECT_TRUE(Item.OnClick) << Item.Tag;
                // Here a mark must belong to a checked id. The other direction is tested after the
                // loop, since a command may appear in just some of the menus.
                if (Item.Checked) {
                    EXPECT_TRUE(CheckedIds.count(Item.Tag)) << Item.Tag;
                    SeenChecked.insert(Item.Tag);
                }
                const auto Keys = HotKeyManager().KeysOfCommand(Item.Tag);
                // Grid items have no caption, and "Hide"/"Show" of 6400 is set without key text.
                const bool NoKeyText = (Item.Tag >= 15097 && Item.Tag <= 15105) ||
                                       (Item.Tag >= 16120 && Item.Tag <= 16128) || Item.Tag == 6400;
                // Window items are left out because binding gives them no key text.
                if (!Keys.empty() && !NoKeyText && (Item.Tag < cmWindowItemFirst || Item.Tag > cmWindowItemLast))
                    EXPECT_NE(Item.Caption.find("\t" + THotKeyManager::KeyCodeToText(Keys.front())), std::string::npos)
                        << Item.Caption;
            }
        }
    }
    // Each toggle shows its mark somewhere, also while disabled (6000); the
    // wrapping items draw their own state, so 15082 carries no check mark.
    EXPECT_EQ(SeenChecked, (std::set<int32_t>{6000, 6506, 8100, 825, 6071}));
}

} // namespace
} // namespace qv
