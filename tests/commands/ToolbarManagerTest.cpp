// The toolbar pictures (the built strip, its id table, lookups, rescaling, bar
// colours), the toolbar manager (option hooks, drop-down menus, value boxes,
// colour choices, interface colours) and the colour palette controls.
#include "tests/commands/CommandTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/document/EditTestSupport.h"

#include "commands/ColorPalForm.h"
#include "commands/CommandBar.h"
#include "commands/FileCommands.h"
#include "foundation/Links.h"
#include "commands/GridMenuWindow.h"
#include "commands/MenuBar.h"
#include "commands/Menus.h"
#include "commands/ToolbarImages.h"
#include "commands/ToolbarManager.h"
#include "document/FormattingEdits.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/InterfaceColors.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Pictures.h"
#include "foundation/Settings.h"
#include "panels/ControlBoardSettings.h"
#include "shell/FloatingToolbarForm.h"
#include "platform/Screen.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>

namespace qv {
namespace QV_FILE_NS {

// Builds a document whose paragraph 0 holds the given text. The caller owns it, and a test that
// makes it the active document has to clear that again before the pointer goes out of scope.
std::unique_ptr<TDoc> TextDoc(const std::string& Text) {
    auto Doc = std::make_unique<TDoc>(true);
    test::SetParContent(*Doc, 0, test::TextPar(Text));
    return Doc;
}

// Blank means pure white in every pixel, and the first other colour ends the scan. Left is a pixel
// column, not a cell number, so cell 3 of a strip with 24-pixel cells is asked for with Left = 72.
// The caller keeps the range inside the strip.
bool CellIsBlank(const TDib& Strip, int Left, int Width, int Height) {
    for (int Y = 0; Y < Height; ++Y)
        for (int X = Left; X < Left + Width; ++X)
            if (Strip.PixelColor(X, Y) != 0xFFFFFF) return false;
    return true;
}

// A toolbar manager of its own, the screen pinned at 96 ppi, and everything the
// manager installs put back afterwards.
class ToolbarManagerFixture : public test::TCommandFixture {
protected:
    // These copies hold process-wide state that the tests change: hooks, colours, options and the
    // format brush. A test that alters other globals, such as the recent files or the language
    // history, has to put them back itself.
    TOptionsHooks SavedOptionHooks;
    TMenuStateHooks SavedMenuHooks;
    TInterfaceColors SavedColors;
    TColorOptions SavedColorOptions;
    TClipLibraryOptions SavedClipLib;
    TFormatBrush SavedBrush;
    uint8_t SavedStyle = 0;

    void SetUp() override {
        TCommandFixture::SetUp();
        // The screen and the metrics are fixed before the manager exists, so that the pixel sizes
        // expected below do not depend on the machine running the tests.
        SetScreenInfoForTests(TScreenInfo{});
        ScaleMetricsForDpi(96);
        // Both hook sets are copied before CreateToolbarManager, because creating the manager
        // replaces hooks in them; a later copy would keep the manager's own entries and TearDown
        // would restore those.
        SavedOptionHooks = OptionsHolder().Hooks;
        SavedMenuHooks = MenuStateHooks();
        SavedColors = InterfaceColors();
        SavedColorOptions = Options.ColorScheme;
        SavedClipLib = Options.ClipLib;
        SavedBrush = FormatBrush();
        SavedStyle = Options.View.ToolbarStyle;
        ToolbarManagerHooks() = TToolbarManagerHooks{};
        CreateToolbarManager();
    }
    void TearDown() override {
        // The manager goes first, while its hooks are still in place, and the saved hooks are
        // written back afterwards so that no entry of the freed manager remains.
        FreeToolbarManager();
        // Tests put lambdas here that capture their local variables by reference. Emptying the
        // hooks drops them before another test could call into variables that are gone; the colour
        // dialog runner is cleared below for the same reason.
        ToolbarManagerHooks() = TToolbarManagerHooks{};
        OptionsHolder().Hooks = SavedOptionHooks;
        MenuStateHooks() = SavedMenuHooks;
        SetInterfaceColors(SavedColors);
        Options.ColorScheme = SavedColorOptions;
        Options.ClipLib = SavedClipLib;
        FormatBrush() = SavedBrush;
        Options.View.ToolbarStyle = SavedStyle;
        ColorDialogRunner() = nullptr;
        ScaleMetricsForDpi(96);
        ResetScreenInfo();
        TCommandFixture::TearDown();
    }
    // Lists the captions of the top level only, separators included, so a position in the result
    // is also the item's index in the menu. The items inside a submenu do not appear.
    std::vector<std::string> Captions(const TMenuItem& Menu) {
        std::vector<std::string> Out;
        for (size_t I = 0; I < Menu.Count(); ++I) Out.push_back(Menu[I].Caption);
        return Out;
    }
};

// ---------------------------------------------------------------------------
// The strip

TEST(ToolbarImageStrip, ResourcesHaveTheirShape) {
    const std::vector<uint32_t>& Ids = ToolbarImageIds();
    const size_t Count = Ids.size();
    ASSERT_GT(Count, 460u);
    EXPECT_EQ(size_t(ToolbarImageCount()), Count);
    const TResourceData Png = GetResourceData("TOOLBARIMAGES", "PNG");
    // The 8-byte PNG signature and the 25 bytes of the IHDR chunk make 33, so the fixed offsets
    // read below are inside the data.
    ASSERT_GT(Png.Size, 33u);
    // PNG stores its numbers with the high byte first. Each byte is widened to unsigned before the
    // shift, because a byte of 128 or more moved up by 24 bits would not fit a signed int.
    auto Be32 = [&](size_t At) {
        return uint32_t(Png.Data[At]) << 24 | uint32_t(Png.Data[At + 1]) << 16 | uint32_t(Png.Data[At + 2]) << 8 | Png.Data[At + 3];
    };
    EXPECT_EQ(Be32(16), 24u * Count);   // width: one cell a picture
    EXPECT_EQ(Be32(20), 24u);           // height
    EXPECT_EQ(Png.Data[24], 8);         // bit depth
    EXPECT_EQ(Png.Data[25], 3);         // palette colour
    const std::string Bytes(reinterpret_cast<const char*>(Png.Data), Png.Size);
    EXPECT_EQ(Bytes.find("tRNS"), std::string::npos);
    const size_t Palette = Bytes.find("PLTE");
    ASSERT_NE(Palette, std::string::npos);
    // A chunk's length stands in the four bytes before its type name. A palette entry takes three
    // bytes, so 256 entries make 768.
    EXPECT_EQ(Be32(Palette - 4), 768u);   // 256 entries

    // The id table holds one 32-bit id per picture, which ties its size to the width of the strip:
    // both have to grow together when a picture is added.
    EXPECT_EQ(GetResourceData("TOOLBARIMAGECOMMANDS", "TOOLBARIMAGECOMMANDS").Size, 4 * Count);
    // Cell 0 belongs to id 0 and is the blank one, so real pictures start at index 1 with command
    // 100.
    EXPECT_EQ(Ids[0], 0u);
    EXPECT_EQ(Ids[1], 100u);
    // The arrows come last of the ordinary pictures, the 35 pseudo ids after them.
    const size_t Arrows = Count - 35 - 5;
    EXPECT_EQ((std::vector<uint32_t>(Ids.begin() + std::ptrdiff_t(Arrows), Ids.begin() + std::ptrdiff_t(Arrows + 5))),
              (std::vector<uint32_t>{151120, 151121, 151122, 151123, 151130}));
    for (uint32_t K = 0; K < 35; ++K) EXPECT_EQ(Ids[Count - 35 + K], 1000000000u + K);
}

TEST(ToolbarImageStrip, LookupThroughTheAliases) {
    const int32_t Count = ToolbarImageCount();
    struct TCase {
        int32_t Id;
        int32_t Index;
    };
    // Id 0 gives -1 although it stands in the table at index 0. Command 4234 has no cell of its
    // own and shares that of 100. The last arrow is directly before the 35 pseudo ids, at Count -
    // 36, and an id without a picture gives -1.
    for (const TCase& C : {TCase{0, -1}, TCase{100, 1}, TCase{4234, 1}, TCase{151130, Count - 36}, TCase{90105, -1},
                           TCase{206100, -1}, TCase{1000000000, Count - 35}}) {
        SCOPED_TRACE(C.Id);
        EXPECT_EQ(ToolbarImageIndex(C.Id), C.Index);
    }
    // Aliases are compared with each other and not with a fixed number, so pictures can be
    // inserted into the strip without changing these lines.
    EXPECT_EQ(ToolbarImageIndex(291), ToolbarImageIndex(7410));
    EXPECT_EQ(ToolbarImageIndex(9562), ToolbarImageIndex(9330));
    EXPECT_GT(ToolbarImageIndex(150200), 0);
}

// A button of a bar without a picture is an empty square: every command that a
// bar, a pane bar of the Control Board or the floating toolbar shows has one.
TEST(ToolbarImageStrip, EveryCommandThatCanStandOnABarHasAPicture) {
    std::vector<std::pair<std::string, int32_t>> Missing;
    auto Check = [&](const std::string& Where, int32_t Id) {
        // Separators, row breaks and value boxes take a place in a bar's list but are not picture
        // buttons, so they are exempt. For the rest, index 0 counts as missing just as -1 does,
        // because cell 0 is blank.
        if (Id == 0 || Id == cmToolbarSeparator || Id == cmToolbarRowBreak || IsValueCombo(Id)) return;
        if (ToolbarImageIndex(Id) <= 0) Missing.emplace_back(Where, Id);
    };
    // The default bars differ by toolbar style, so both styles are walked. Each of the 32 possible
    // bars is asked for its list.
    for (uint8_t Style : {uint8_t(0), uint8_t(1)}) {
        const TToolbarSettings Defaults(Style);
        for (int Bar = 0; Bar < 32; ++Bar)
            for (int32_t Id : Defaults.BarList(Bar)) Check("bar " + std::to_string(Bar), Id);
    }
    for (int Pane = 0; Pane < ControlBoardPaneCount; ++Pane)
        for (int32_t Id : ControlBoardPaneCommands(Pane)) Check(ControlBoardPanes[size_t(Pane)].Caption, Id);
    for (int Pane = 0; Pane < ControlBoardPaneCount; ++Pane) Check("Control Board tab", ControlBoardTabBase + Pane);
    for (const TFloatingToolbarKind& Kind : FloatingToolbarKinds)
        for (int32_t Id : Kind.Commands) {
            // A kind's command list is ended by a 0 when it is shorter than its array, so the walk
            // stops there; the row break marker in between is skipped.
            if (Id == 0) break;
            if (Id != FloatingToolbarRowBreak) Check(Kind.Caption, Id);
        }
    // All gaps are gathered into one message of place and id, so a single run names every command
    // that still needs a picture instead of stopping at the first.
    std::string Listed;
    for (const auto& [Where, Id] : Missing) Listed += " " + Where + ":" + std::to_string(Id);
    EXPECT_TRUE(Missing.empty()) << "commands without a picture:" << Listed;
}

TEST_F(ToolbarManagerFixture, EveryOrdinaryCellHoldsAPicture) {
    LoadToolbarImages(true, 1);
    const int Count = ToolbarImageCount();
    const TDib& Strip = ToolbarImageStrip();
    ASSERT_EQ(Strip.Width, 24 * Count);
    ASSERT_EQ(Strip.Height, 24);
    EXPECT_TRUE(CellIsBlank(Strip, 0, 24, 24));
    // Every command picture and the arrows; the pseudo pictures are small.
    for (int I = 1; I < Count - 35; ++I) {
        SCOPED_TRACE(I);
        EXPECT_FALSE(CellIsBlank(Strip, I * 24, 24, 24));
    }
    TDib Picture;
    GetToolbarImage(12120, Picture);
    EXPECT_EQ(Picture.Width, 24);
    EXPECT_FALSE(CellIsBlank(Picture, 0, 24, 24));
    // The same bitmap is passed again on purpose: an id without a picture must overwrite the
    // earlier picture with a white cell, not leave it standing.
    GetToolbarImage(90105, Picture);
    EXPECT_TRUE(CellIsBlank(Picture, 0, 24, 24));
}

TEST_F(ToolbarManagerFixture, LargeButtonsRescaleAllButThePseudoPictures) {
    LoadToolbarImages(true, 2);
    const TDib& Strip = ToolbarImageStrip();
    ASSERT_EQ(Strip.Width, ToolbarImageCount() * 28);
    ASSERT_EQ(Strip.Height, 28);
    EXPECT_FALSE(CellIsBlank(Strip, 28 * 1, 28, 28));
    // The close cross keeps its own 24 x 24: nothing right of or below that in its cell.
    const int Close = ToolbarImageIndex(1000000000);
    // The cross is looked for in the top left 24 x 24 of its 28-pixel cell; the four rows below
    // that have to stay white, which shows that it was copied and not stretched.
    EXPECT_FALSE(CellIsBlank(Strip, Close * 28, 24, 24));
    for (int Y = 24; Y < 28; ++Y)
        for (int X = Close * 28; X < Close * 28 + 28; ++X) EXPECT_EQ(Strip.PixelColor(X, Y), 0xFFFFFFu);
}

TEST_F(ToolbarManagerFixture, BarColoursOfGreys) {
    // Greys come out lighter than the setting, for instance 128 becomes 191 and 192 becomes 239,
    // while white stays white.
    EXPECT_EQ(BarColorOfBackground(0xFFFFFF), RGB(255, 255, 255));
    EXPECT_EQ(BarColorOfBackground(0xC0C0C0), RGB(239, 239, 239));
    EXPECT_EQ(BarColorOfBackground(0x808080), RGB(191, 191, 191));
    ToolbarManager().ActiveSettings().BackgroundColor = 0xC0C0C0;
    UpdateToolbarColors();
    EXPECT_EQ(BarBackgroundColor(), RGB(239, 239, 239));
    // A dark colour shown as the bars would show it; the setting stays.
    EXPECT_EQ(BarColorFor(RGB(40, 40, 40)), BarColorOfBackground(0x282828));
    // Asking for the colour of another background must not disturb the current one, so both the
    // setting and the colour in use are read again after the call.
    EXPECT_EQ(ToolbarManager().ActiveSettings().BackgroundColor, 0xC0C0C0u);
    EXPECT_EQ(BarBackgroundColor(), RGB(239, 239, 239));
    // The three channels differ here, so the colour is no grey and comes back unchanged.
    EXPECT_EQ(BarColorFor(RGB(100, 40, 40)), RGB(100, 40, 40));
}

TEST_F(ToolbarManagerFixture, InterfaceColoursFollowTheBarColour) {
    UpdateGuiColors();
    EXPECT_FALSE(InterfaceColors().DarkStyle);
    // Colours keep red in the lowest byte, so 0xFF902A is red 0x2A, green 0x90 and blue 0xFF. The
    // Qt highlight colour checked in the menu test is this same colour written in red, green, blue
    // order.
    EXPECT_EQ(InterfaceColors().Gui[4], TColor(0xFF902A));
    EXPECT_EQ(InterfaceColors().MenuBackground, RGB(229, 229, 229));
    // Black text on that background: d = -687, t = -(765 - 687) / 30 = -2.
    EXPECT_EQ(InterfaceColors().MenuText, RGB(0, 0, 0));
    ToolbarManager().ActiveSettings().BackgroundColor = 0x303030;
    UpdateGuiColors();
    const TInterfaceColors& Dark = InterfaceColors();
    EXPECT_TRUE(Dark.DarkStyle);
    EXPECT_EQ(Dark.Gui[1], TColor(0xF0F0F0));
    EXPECT_EQ(Dark.Gui[12], TColor(0xA0A0A0));
    const uint8_t Bar = GetRValue(BarColorOfBackground(0x303030));
    // The menu is lighter than the bar by 1.2 times the bar's grey, at most 48. A bar of 30 would
    // give 30 + 36 = 66; from 40 upwards the limit applies, as 40 * 12 / 10 is already 48.
    const uint8_t Menu = uint8_t(Bar + std::min(48, Bar * 12 / 10));
    EXPECT_EQ(Dark.MenuBackground, RGB(Menu, Menu, Menu));
    // The brightest channel decides, not the sum: 80, 80, 80 still counts as dark, while a single
    // channel of 81 with the others at zero does not.
    EXPECT_TRUE(IsDarkInterfaceColor(RGB(80, 80, 80)));
    EXPECT_FALSE(IsDarkInterfaceColor(RGB(81, 0, 0)));
}

// ---------------------------------------------------------------------------
// The manager

TEST_F(ToolbarManagerFixture, OptionHooksLoadAndSaveBothStyles) {
    test::TScratchFolder Home;
    TRegistryEx Store(Home.File("hive"));
    ToolbarManager().ClassicSettings.Customized = true;
    ToolbarManager().ClassicSettings.CommandRows = 5;
    OptionsHolder().Hooks.SaveToolbars(Store);
    // Freeing and creating the manager between save and load throws the values in memory away, so
    // the 5 rows read afterwards can only come from the store. The other style's settings were not
    // touched and must still be uncustomized.
    FreeToolbarManager();
    CreateToolbarManager();
    OptionsHolder().Hooks.LoadToolbars(Store);
    EXPECT_EQ(ToolbarManager().ClassicSettings.CommandRows, 5);
    EXPECT_FALSE(ToolbarManager().ToolBandSettings.Customized);
    // Style 1 selects the classic settings. The addresses are compared, because callers change the
    // settings through this reference and must reach the real object, not a copy.
    Options.View.ToolbarStyle = 1;
    EXPECT_EQ(&ToolbarManager().ActiveSettings(), &ToolbarManager().ClassicSettings);
    ASSERT_TRUE(MenuStateHooks().CommandImage);
    // The image hook goes through the aliases as well: 4234 gives the index of command 100.
    EXPECT_EQ(MenuStateHooks().CommandImage(4234), 1);
}

TEST_F(ToolbarManagerFixture, MenusShowTheCommandsPictures) {
    // The strip is loaded first because the icons come from it. Command 90105 has no picture, and
    // its item must get no icon at all instead of a blank white one.
    LoadToolbarImages(true, 1);
    TMenu Menu(true);
    Menu.Add("New", 100);
    Menu.Add("Window", 90105);
    QMenu Shown;
    FillQtMenu(Shown, Menu);
    ASSERT_EQ(Shown.actions().size(), 2);
    EXPECT_FALSE(Shown.actions()[0]->icon().isNull());
    EXPECT_TRUE(Shown.actions()[1]->icon().isNull());
    // The menu takes the interface's menu colours.
    EXPECT_EQ(Shown.palette().color(QPalette::Window), QColor(229, 229, 229));
    EXPECT_EQ(Shown.palette().color(QPalette::Highlight), QColor(0x2A, 0x90, 0xFF));
}

TEST_F(ToolbarManagerFixture, DropDownsFromResourcesAndEmptyOnes) {
    TToolbarManager& M = ToolbarManager();
    M.CreatePopupMenus();
    TMenu* Menu = M.DropDownMenuFor(100);
    // Every build empties the menu before filling it, so the same TMenu can serve one command
    // after another; the count of 1 for command 9321 below relies on that.
    M.BuildDropDown(*Menu, 100, false);
    EXPECT_GT(Menu->Count(), 0u);
    EXPECT_EQ(M.DropDownCommand, 100);
    // The list gallery is not there: one disabled "(Empty)".
    M.BuildDropDown(*Menu, 9321, false);
    ASSERT_EQ(Menu->Count(), 1u);
    EXPECT_EQ((*Menu)[0].Caption, "(Empty)");
    EXPECT_FALSE((*Menu)[0].Enabled);
    // The underline menu has its 18 styles; the Format Palette menu stays empty.
    M.BuildDropDown(*M.DropDownMenuFor(12160), 12160, false);
    EXPECT_EQ(M.UnderlineMenu->Count(), 18u);
    // The items of this menu come from a hook, which SetUp has cleared, so there is nothing to
    // list. Unlike the list gallery, it gets no "(Empty)" line.
    M.BuildDropDown(*M.DropDownMenuFor(702), 702, false);
    EXPECT_EQ(M.FormatPaletteMenu->Count(), 0u);

    // Insert File: "(No history)" without recent files, else the files above the
    // resource's items.
    std::vector<std::string>& Files = OptionsHolder().FileLists[flInsertDocFiles].Items;
    const std::vector<std::string> Kept = Files;
    Files.clear();
    M.BuildDropDown(*Menu, 3620, false);
    EXPECT_EQ(Captions(*Menu), (std::vector<std::string>{"(No history)"}));
    Files = {"/tmp/a&b.rtf"};
    M.BuildDropDown(*Menu, 3620, false);
    ASSERT_GT(Menu->Count(), 1u);
    // A single ampersand in a caption marks the access key, so one that belongs to the file name
    // has to be doubled to be shown.
    EXPECT_EQ((*Menu)[0].Caption, "/tmp/a&&b.rtf");
    Files = Kept;
}

TEST_F(ToolbarManagerFixture, FormatPaletteItemsSpreadOverColumns) {
    TToolbarManager& M = ToolbarManager();
    M.CreatePopupMenus();
    ToolbarManagerHooks().FormatPaletteItems = [] {
        std::vector<std::string> Items;
        for (int I = 0; I < 30; ++I) Items.push_back("Item " + std::to_string(I));
        return Items;
    };
    ToolbarManagerHooks().FormatPaletteItemHeight = [] { return 24; };
    M.DropDownButton = TRect{100, 40, 130, 70};
    M.BuildDropDown(*M.FormatPaletteMenu, 702, false);
    ASSERT_EQ(M.FormatPaletteMenu->Count(), 30u);
    // 1010 pixels below the button hold 12 rows: three columns of ten.
    std::vector<size_t> Breaks;
    // Break value 2 on an item starts a new column with that item. The first column needs no mark,
    // so three columns give two breaks, at items 10 and 20.
    for (size_t I = 0; I < 30; ++I)
        if ((*M.FormatPaletteMenu)[I].Break == 2) Breaks.push_back(I);
    EXPECT_EQ(Breaks, (std::vector<size_t>{10, 20}));
    // The tag is the item's position counted from one and made negative: item 3 has -4 and item 0
    // has -1, so no item ends up with tag 0.
    EXPECT_EQ((*M.FormatPaletteMenu)[3].Tag, -4);
}

TEST_F(ToolbarManagerFixture, OpenAndFavoritesDropDownsListTheirFiles) {
    TToolbarManager& M = ToolbarManager();
    M.CreatePopupMenus();
    TMenu* Menu = M.DropDownMenuFor(120);
    std::vector<std::string>& Recent = OptionsHolder().FileLists[flRecentDocs].Items;
    const std::vector<std::string> KeptRecent = Recent;
    const std::string KeptFavorites = Options.Internal.FavoritesFolder;
    std::vector<std::string> Opened;
    const auto KeptOpen = FileCommandServices().OpenFile;
    FileCommandServices().OpenFile = [&Opened](const std::string& File) {
        Opened.push_back(File);
        return true;
    };
    Recent = {"/tmp/one.rtf", "/tmp/t&wo.rtf"};
    M.BuildDropDown(*Menu, 120, false);
    const std::vector<std::string> Open = Captions(*Menu);
    const auto One = std::find(Open.begin(), Open.end(), "&1 /tmp/one.rtf");
    ASSERT_NE(One, Open.end());
    // The next line reads the entry after the first file, so that entry must exist before it is
    // dereferenced.
    ASSERT_NE(One + 1, Open.end());
    EXPECT_EQ(*(One + 1), "&2 /tmp/t&&wo.rtf");
    (*Menu)[size_t(One - Open.begin()) + 1].OnClick((*Menu)[size_t(One - Open.begin()) + 1]);
    EXPECT_EQ(Opened, (std::vector<std::string>{"/tmp/t&wo.rtf"}));

    // Favorites: the links of the folder, sub-folders as submenus.
    const std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("qv-fav-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder / "Work");
    // The link files end in .desktop, but the menu shows the name without that ending, so the
    // captions looked for below are "Report.rtf" and, for the folder, plain "Work".
    ASSERT_TRUE(CreateShellLink((Folder / "Report.rtf.desktop").string(), "/tmp/Report.rtf", "", "", "/tmp"));
    ASSERT_TRUE(CreateShellLink((Folder / "Work" / "Plan.rtf.desktop").string(), "/tmp/w/Plan.rtf", "", "", "/tmp/w"));
    Options.Internal.FavoritesFolder = Folder.string();
    TMenu* Favorites = M.DropDownMenuFor(1260);
    M.BuildDropDown(*Favorites, 1260, false);
    const std::vector<std::string> Fav = Captions(*Favorites);
    EXPECT_NE(std::find(Fav.begin(), Fav.end(), "Report.rtf"), Fav.end());
    const auto Work = std::find(Fav.begin(), Fav.end(), "Work");
    ASSERT_NE(Work, Fav.end());
    // The link inside the sub-folder is found in the submenu of "Work" and not at the top level.
    EXPECT_EQ((*Favorites)[size_t(Work - Fav.begin())].Count(), 1u);

    std::filesystem::remove_all(Folder);
    Options.Internal.FavoritesFolder = KeptFavorites;
    FileCommandServices().OpenFile = KeptOpen;
    Recent = KeptRecent;
}

TEST_F(ToolbarManagerFixture, ThreeLayoutsGiveSixConversionsInThreeGroups) {
    // Another test may already have made the layout manager. One created here is freed again; one
    // that existed before is kept and reloaded, so that it does not go on with the three fixed
    // layouts.
    const bool Created = !LayoutManagerInstance.Exists();
    if (Created) LayoutManagerInstance.Create();
    // The hook replaces the reading of the machine's own layouts with a known list of three, the
    // first of them active.
    ToolbarManagerHooks().ReloadLayouts = [] { LayoutManager().ReloadFrom({"us", "de", "fr"}, 0); };
    TToolbarManager& M = ToolbarManager();
    M.CreatePopupMenus();
    M.BuildDropDown(*M.GeneralMenu, 3960, false);
    if (Created) LayoutManagerInstance.Free();
    else LayoutManager().Reload();
    ASSERT_GT(M.GeneralMenu->Count(), 1u) << "the us, de and fr layouts did not compile (xkb-data missing?)";
    int Items = 0, Separators = 0;
    for (size_t I = 0; I < M.GeneralMenu->Count(); ++I) ((*M.GeneralMenu)[I].IsSeparator() ? Separators : Items)++;
    // Each of the three layouts can be converted into the two others, 3 x 2 = 6 items. One group
    // per source layout leaves two separators between the groups.
    EXPECT_EQ(Items, 6);
    EXPECT_EQ(Separators, 2);
    // The default: the active layout into the one before it (the last).
    const TMenuItem* Default = nullptr;
    for (size_t I = 0; I < M.GeneralMenu->Count(); ++I)
        if ((*M.GeneralMenu)[I].Default) Default = &(*M.GeneralMenu)[I];
    ASSERT_NE(Default, nullptr);
    // The active layout has index 0, so the one before it wraps round to index 2.
    EXPECT_EQ(Default->Tag, 2);
}

TEST_F(ToolbarManagerFixture, QuickTablesShowAPreviewPerFile) {
    test::TScratchFolder Lib;
    std::filesystem::create_directories(Lib.File("Tables"));
    std::filesystem::copy_file(test::CorpusPath("rtf/chess_tournament.rtf"), Lib.File("Tables/Chess.rtf"));
    std::filesystem::copy_file(test::CorpusPath("rtf/bullet_list.rtf"), Lib.File("Tables/Bullets.rtf"));
    // The link points to a file that does not exist. It still counts as an entry of the folder, so
    // it is listed, but reading it fails.
    std::filesystem::create_symlink(Lib.File("gone.rtf"), Lib.File("Tables/Broken.rtf"));   // cannot be opened
    Options.ClipLib.ClipLibFolder = Lib.Path();
    TToolbarManager& M = ToolbarManager();
    M.CreatePopupMenus();
    M.BuildDropDown(*M.QuickTablesMenu, 15900, false);
    EXPECT_EQ(Captions(*M.QuickTablesMenu),
              (std::vector<std::string>{"Broken", "Bullets", "Chess", "Edit Quick Tables..."}));
    // Previews run parallel to the files, in menu order: 0 is Broken, 1 Bullets, 2 Chess. The
    // command at the end has no entry here. A file that fails keeps an empty pointer in its place,
    // otherwise the later pictures would move to the wrong items.
    ASSERT_EQ(M.QuickTablePreviews.size(), 3u);
    EXPECT_FALSE(M.QuickTablePreviews[0]);   // cannot be read: no picture, the menu goes on
    ASSERT_TRUE(M.QuickTablePreviews[2]);
    EXPECT_EQ(M.QuickTablePreviews[2]->Width, 250);
    EXPECT_EQ(M.QuickTablePreviews[2]->Height, 100);

    std::filesystem::remove_all(Lib.File("Tables"));
    // With the folder gone the rebuilt menu has only the placeholder; the edit command is left out
    // as well.
    M.BuildDropDown(*M.QuickTablesMenu, 15900, false);
    EXPECT_EQ(Captions(*M.QuickTablesMenu), (std::vector<std::string>{"(Empty)"}));
}

TEST_F(ToolbarManagerFixture, ValueBoxesCheckWhatIsTyped) {
    // Size chooses the parser: font size when true, zoom when false. Font sizes come back in half
    // points, so 10.5 gives 21 and 12 gives 24, with comma and point both accepted. Zoom is a
    // whole percentage and tolerates trailing percent signs and spaces.
    struct TCase {
        const char* Text;
        bool Size;
        int32_t Value;
        const char* Message;
    };
    const TCase Cases[] = {
        {"150 %", false, 150, ""},
        {"150%% ", false, 150, ""},
        {"9", false, 0, "The number must be between 10 and 500."},
        {"abc", false, 0, "The specified number is invalid."},
        {"10,5", true, 21, ""},
        {"10.5", true, 21, ""},
        {"12", true, 24, ""},
        {"0.4", true, 0, "The number must be between 1 and 1000."},
        {"1,2,3", true, 0, "The specified number is invalid."},
        {"1001", true, 0, "The number must be between 1 and 1000."},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        int32_t Value = 0;
        const std::string Message = C.Size ? ParseFontSizeText(C.Text, Value) : ParseZoomText(C.Text, Value);
        EXPECT_EQ(Message, C.Message);
        // An empty message means the text was accepted. Only then is the number compared; for
        // refused text the 0 in the table is just a filler.
        if (Message.empty()) {
            EXPECT_EQ(Value, C.Value);
        }
    }

    // Through the value box: a valid zoom runs 206100, an invalid one warns and runs nothing.
    InstallRecordingGroups();
    auto Doc = TextDoc("Text");
    SetActiveDoc(Doc.get());
    std::vector<int32_t> Seen;
    // The value reaches the command as an untyped pointer, so it is copied here while the command
    // runs. Both boxes pass a 32-bit integer, which makes the one cast right for zoom and font
    // size.
    InspectValue = [&Seen](int32_t, const void* Value) { Seen.push_back(*static_cast<const int32_t*>(Value)); };
    TMessageBoxScript Script({mrOk});
    ToolbarManager().ComboChange(cmZoomCombo, "abc", false, 0);
    ToolbarManager().ComboChange(cmZoomCombo, "150 %", false, 0);
    ToolbarManager().ComboChange(cmFontSizeCombo, "10,5", false, 0);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "The specified number is invalid.");
    // The refused "abc" leaves no trace: only the 150 and the 21 half points arrive, in the order
    // they were entered.
    EXPECT_EQ(Seen, (std::vector<int32_t>{150, 21}));
    // The active document is only a plain pointer to Doc, so it is cleared while Doc is still
    // alive.
    SetActiveDoc(nullptr);
}

TEST_F(ToolbarManagerFixture, FontColourInFormatBrushModeChangesOnlyTheBrush) {
    InstallRecordingGroups();
    // Mouse mode 2 stands for the format brush being active. The chosen colour then goes into the
    // brush's character format, while the current font colour and the document stay as they are
    // and no command runs.
    ToolbarManagerHooks().MouseMode = [] { return uint8_t(2); };
    const uint32_t Before = ToolbarManager().CurrentFontColor;
    ToolbarManager().ColorChosen(705, 0x00FF00);
    EXPECT_EQ(FormatBrush().CharFormat[csTextColor], 0x00FF00);
    EXPECT_EQ(ToolbarManager().CurrentFontColor, Before);
    EXPECT_TRUE(Ran.empty());
    EXPECT_TRUE(RanValued.empty());

    // Outside the brush the colour becomes current and the command runs.
    ToolbarManagerHooks().MouseMode = [] { return uint8_t(0); };
    auto Doc = TextDoc("Text");
    SetActiveDoc(Doc.get());
    ToolbarManager().ColorChosen(705, 0x0000FF);
    EXPECT_EQ(ToolbarManager().CurrentFontColor, 0x0000FFu);
    EXPECT_EQ(Ran, (std::vector<int32_t>{705}));
    SetActiveDoc(nullptr);
}

TEST_F(ToolbarManagerFixture, SplitsLongMenusIntoColumns) {
    TMenu Menu(true);
    for (int I = 0; I < 30; ++I) Menu.Add("Item", I);
    // Thirty items with at most twelve rows need 30 / 12 rounded up, that is three columns, and
    // are then shared out evenly as ten each instead of 12, 12 and 6.
    SplitMenuColumns(Menu, TRect{0, 0, 20, 20}, 20, TRect{0, 0, 1920, 1080});
    // 12 rows at most: 3 columns of 10.
    int Breaks = 0;
    for (size_t I = 0; I < Menu.Count(); ++I) Breaks += Menu[I].Break ? 1 : 0;
    EXPECT_EQ(Breaks, 2);
    EXPECT_EQ(Menu[10].Break, 2);
    EXPECT_EQ(Menu[20].Break, 2);
}

// ---------------------------------------------------------------------------
// Colour palettes

TEST_F(ToolbarManagerFixture, PaletteLayoutAndPressedButtons) {
    // Twenty colours at eight to a row need three rows. The height is 25 + 14 + 21 x 3 = 102, and
    // the width agrees with 8 x 21 + 14 = 182.
    const TColorPalLayout L = ComputeColorPalLayout(20, 0, false, 70, 96);
    EXPECT_EQ(L.Width, 182);
    EXPECT_EQ(L.Height, 102);

    // A stored palette starts with the automatic colour, followed by the real ones. Buttons count
    // only the real ones from zero, so button 5 below shows entry 6 of this list.
    Options.ColorScheme.Palette = {PalAutoColor};
    for (uint32_t C = 0; C < 20; ++C) Options.ColorScheme.Palette.push_back(C * 0x010101);
    TColorPal Pal;
    Pal.Specials[0].Shown = false;
    // The mixed value belongs to no colour: nothing is pressed and no custom slot appears for it.
    Pal.Value = PalMixed;
    Pal.BuildButtons();
    EXPECT_EQ(Pal.width(), 182);
    EXPECT_EQ(Pal.height(), 102);
    EXPECT_FALSE(Pal.Layout().Custom);
    for (int I = 0; I < 20; ++I) EXPECT_FALSE(Pal.IsPressed(I));

    // A colour in the palette: pressed, no custom slot. One outside: the custom slot.
    Pal.Value = 5 * 0x010101;
    Pal.BuildButtons();
    EXPECT_TRUE(Pal.IsPressed(5));
    EXPECT_FALSE(Pal.Layout().Custom);
    int Changed = 0;
    Pal.OnChanged = [&Changed] { ++Changed; };
    // Takes the place of the colour dialog: it sets the colour and returns true, as if the user
    // had accepted it.
    ColorDialogRunner() = [](TColor& C) {
        C = RGB(1, 2, 3);
        return true;
    };
    Pal.MoreColors();
    EXPECT_EQ(Pal.Value, uint32_t(RGB(1, 2, 3)));
    EXPECT_TRUE(Pal.Layout().Custom);
    // The custom slot takes the index right after the palette, 20 here, because the colours use 0
    // to 19.
    EXPECT_TRUE(Pal.IsPressed(20));
    EXPECT_EQ(Options.ColorScheme.MoreCols, RGB(1, 2, 3));
    EXPECT_EQ(Changed, 1);
    // Picking the colour that is current still notifies.
    Pal.PickColor(20);
    EXPECT_EQ(Changed, 2);
    Pal.AddCustomColor();
    // The added colour joins the palette as an ordinary button, so the value is now found there
    // and the custom slot disappears.
    EXPECT_EQ(Options.ColorScheme.Palette.back(), uint32_t(RGB(1, 2, 3)));
    EXPECT_FALSE(Pal.Layout().Custom);

    // With "Auto" shown, the automatic value presses the special only.
    Pal.Specials[0].Shown = true;
    Pal.Value = PalAutoColor;
    Pal.BuildButtons();
    // Specials have negative indexes, the first being -1, which keeps them apart from the colour
    // buttons.
    EXPECT_TRUE(Pal.IsPressed(-1));
    EXPECT_FALSE(Pal.Layout().Custom);
    // The special's row adds 21 pixels and a gap of 4 to the 102 of the plain palette; the last
    // term is zero because no further row is added.
    EXPECT_EQ(Pal.height(), 102 + 21 + 4 + 21 * 0);
}

TEST_F(ToolbarManagerFixture, StoredPaletteText) {
    // Each colour takes eight hex digits. Text of another length or with a bad digit is refused as
    // a whole and gives the default palette: the automatic colour and 72 others, 73 in all.
    EXPECT_EQ(PaletteFromText("0000FF00FF00").size(), 73u);   // 12 digits: the default
    EXPECT_EQ(PaletteFromText("0000FF00ZZ000000").size(), 73u);
    // A lone question mark stands for a palette without colours. It has to differ from empty text,
    // which means the default palette.
    EXPECT_EQ(PaletteFromText("?"), (std::vector<uint32_t>{PalAutoColor}));
    // The digits are bytes with the lowest first: 00 00 FF 00 is the number 0x00FF0000.
    EXPECT_EQ(PaletteFromText("0000FF00"), (std::vector<uint32_t>{PalAutoColor, 0x00FF0000}));

    TEditColPalFrm Editor;
    Editor.LoadPalette(PaletteFromText(""));
    // The editor leaves out the automatic entry, so 73 stored colours become 72 rows, and
    // ResultPalette supplies a list that can be stored again.
    ASSERT_EQ(Editor.Colors.size(), 72u);
    while (!Editor.Colors.empty()) Editor.DelClick();
    EXPECT_EQ(Editor.LstBx->currentRow(), -1);
    EXPECT_FALSE(Editor.EditBtn->isEnabled());
    EXPECT_FALSE(Editor.DelBtn->isEnabled());
    EXPECT_FALSE(Editor.UpBtn->isEnabled());
    EXPECT_FALSE(Editor.DownBtn->isEnabled());
    EXPECT_EQ(PaletteToText(Editor.ResultPalette()), "?");
    Editor.RestoreClick();
    // The default palette is written as empty text and not spelled out, and reading that text
    // gives the full 73 entries again.
    EXPECT_EQ(PaletteToText(Editor.ResultPalette()), "");
    EXPECT_EQ(PaletteFromText(PaletteToText(Editor.ResultPalette())).size(), 73u);

    // "New..." with a colour already there selects it and adds nothing.
    ColorDialogRunner() = [](TColor& C) {
        C = TColor(0x808080);
        return true;
    };
    Editor.NewClick();
    EXPECT_EQ(Editor.Colors.size(), 72u);
    EXPECT_EQ(Editor.LstBx->currentRow(), 4);
    Editor.MoveClick(true);
    // Moving up swaps the colour into row 3 and the selection follows it, so a repeated click goes
    // on moving the same colour.
    EXPECT_EQ(Editor.Colors[3], 0x808080u);
    EXPECT_EQ(Editor.LstBx->currentRow(), 3);
}

TEST_F(ToolbarManagerFixture, ColourWindowShowsTheCurrentColours) {
    TColorWindowRequest Seen;
    // The hook keeps a copy of the request in place of opening a window. The highlight command 704
    // offers "(None)" as its special, the font colour command 705 offers "Auto".
    ToolbarManagerHooks().ShowColorWindow = [&Seen](const TColorWindowRequest& R) { Seen = R; };
    ToolbarManager().CurrentHighlightColor = 0x00FF00;
    ToolbarManager().ShowColorPalette(704, TRect{10, 10, 30, 30});
    EXPECT_EQ(Seen.Command, 704);
    EXPECT_EQ(Seen.SpecialCaption, "(None)");
    EXPECT_EQ(Seen.Current, 0x00FF00u);
    ToolbarManager().ShowColorPalette(705, TRect{});
    EXPECT_EQ(Seen.SpecialCaption, "Auto");
}

// The bars' colour drop-downs open under their button, and closing one (by a
// pick, by Escape, or for Customize Colors) gives the keys back to the window
// they came from; the palette editor stands over that window.
TEST_F(ToolbarManagerFixture, BarColourDropDownOpensUnderItsButtonAndGivesTheKeysBack) {
    Options.ColorScheme.Palette = PaletteFromText("");
    TToolbarManager& M = ToolbarManager();
    M.CreatePopupMenus();
    InstallColorPaletteWindow();
    QWidget Main;
    Main.setWindowTitle(QStringLiteral("Document"));
    Main.setGeometry(300, 200, 600, 400);
    auto* Edit = new QLineEdit(&Main);
    Main.show();
    Main.activateWindow();
    Edit->setFocus();
    // Without an active window no widget has the keyboard focus, so the focus checks below would
    // mean nothing; the test stops here in that case.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
    int Focused = 0;
    ToolbarManagerHooks().FocusDocument = [&Focused] { ++Focused; };
    M.DropDownButton = TRect{400, 240, 423, 262};

    enum class TClose { Pick, Escape, Customize };
    for (TClose How : {TClose::Pick, TClose::Escape, TClose::Customize}) {
        SCOPED_TRACE(int(How));
        // The starting position is one the form cannot have here, so a form that never opened
        // fails the position check below.
        QPoint Shown(-1, -1);
        bool MenuModeSeen = false;
        QWidget* EditorOwner = nullptr;
        // The timer is set before the drop-down is built, because BuildDropDown returns only once
        // the window is closed. The work is done from the event loop that runs meanwhile, and the
        // form is closed from there.
        QTimer::singleShot(0, [&] {
            for (QWidget* W : QApplication::topLevelWidgets())
                if (auto* Form = dynamic_cast<TColorPalForm*>(W); Form && Form->isVisible()) {
                    Shown = Form->pos();
                    MenuModeSeen = MenuOrValueListOpen();
                    if (How == TClose::Pick) Form->Palette->PickColor(3);
                    else if (How == TClose::Escape) QTest::keyClick(Form->Palette, Qt::Key_Escape);
                    else {
                        // Customize opens a modal editor and does not return until that closes, so
                        // its closing has to be queued before the call. The owner is read first,
                        // while the editor is still open.
                        QTimer::singleShot(0, [&] {
                            if (auto* Editor = dynamic_cast<TEditColPalFrm*>(QApplication::activeModalWidget())) {
                                EditorOwner = Editor->parentWidget();
                                Editor->reject();
                            }
                        });
                        Form->Palette->Customize();
                    }
                    // The form is closed by now, so the walk over the widget list ends here
                    // instead of touching entries that may no longer exist.
                    return;
                }
        });
        M.BuildDropDown(*M.GeneralMenu, 705, true);
        // The window's top left corner is the button's left and bottom, 400 and 262.
        EXPECT_EQ(Shown, QPoint(400, 262));
        EXPECT_TRUE(MenuModeSeen) << "an open colour drop-down has the keys as a menu would";
        if (How == TClose::Customize) EXPECT_EQ(EditorOwner, &Main);
        // The window system activates the main window with some delay, so this waits up to two
        // seconds before the focus is checked.
        EXPECT_TRUE(QTest::qWaitFor([&Main] { return QApplication::activeWindow() == &Main; }, 2000));
        EXPECT_EQ(QApplication::focusWidget(), Edit);
    }
    // The document is given the focus once for each of the three ways of closing.
    EXPECT_EQ(Focused, 3);
}

TEST_F(ToolbarManagerFixture, ColorComboOpensThePaletteBelowItself) {
    Options.ColorScheme.Palette = PaletteFromText("");
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Colour palette"));
    Window.resize(320, 260);
    TColorPalComboBox Combo(&Window);
    Combo.setGeometry(20, 20, 120, 24);
    Combo.Palette()->Specials[0] = TColorPal::TSpecial{PalAutoColor, 0x000000, "Auto", true};
    // The value is set before OnChange is installed, so the count of changes at the end can only
    // come from the pick.
    Combo.SetValue(RGB(10, 20, 30));   // not in the palette: the custom slot
    int Changes = 0;
    Combo.OnChange = [&Changes] { ++Changes; };
    Window.show();
    Combo.showPopup();
    TColorPalForm* Form = Combo.Form;
    EXPECT_TRUE(Form->isVisible());
    // Here the popup opens without blocking, unlike the drop-down of a bar, so the form can be
    // examined directly after showPopup.
    EXPECT_EQ(Form->pos(), Combo.mapToGlobal(QPoint(0, Combo.height())));
    const TColorPalLayout& L = Combo.Palette()->Layout();
    EXPECT_TRUE(L.Custom);
    EXPECT_EQ(Form->size(), QSize(L.Width, L.Height));
    // 72 colours in 9 rows, "Auto", the custom row: 25 + 14 + 21 x 11 + 18.
    EXPECT_EQ(L.Height, 25 + 14 + 21 * 11 + 18);
    // The 72 palette colours use 0 to 71, which leaves 72 for the custom slot.
    EXPECT_TRUE(Combo.Palette()->IsPressed(72));
    // Writes a picture only when the environment variable names a folder; the checks do not depend
    // on it.
    if (const char* Shots = std::getenv("QV_SCREENSHOT_DIR")) {
        // The window with its open drop-down, as the screen shows them.
        QImage Shot(Window.width() + 40, Window.height() + 300, QImage::Format_RGB32);
        Shot.fill(Qt::darkGray);
        QPainter P(&Shot);
        P.drawPixmap(0, 0, Window.grab());
        P.drawPixmap(Combo.mapTo(&Window, QPoint(0, Combo.height())), Form->grab());
        P.end();
        Shot.save(QString::fromLocal8Bit(Shots) + QStringLiteral("/color-combo.png"));
    }
    // Picking closes the form, sets the value and notifies once. Button 3 of the default palette
    // is the grey 0x696969.
    Combo.Palette()->PickColor(3);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Combo.Value(), 0x696969u);
    EXPECT_EQ(Changes, 1);
}

TEST_F(ToolbarManagerFixture, PictureLayoutItemsAreMeasuredAndDrawn) {
    InstallToolbarMenuPainter();
    TMenu Menu(true);
    // The references are used after further items have been added, so Add must not move the items
    // already in the menu.
    TMenuItem& Wrap = Menu.Add("&Square", 15082);
    TMenuItem& Position = Menu.Add("?", 15099);
    TMenuItem& Line = Menu.Add("-", 0);
    int W = 0, H = 0;
    MenuStateHooks().MeasureMenuItem(Position, W, H);
    EXPECT_EQ(W, PositionPreviewWidth + 6);
    EXPECT_EQ(H, PositionPreviewHeight + 6);
    MenuStateHooks().MeasureMenuItem(Line, W, H);
    EXPECT_EQ(H, 10);
    // This item is measured last because W and H then give the size of the image it is drawn into.
    // The extra width over the height leaves room for the caption beside the picture.
    MenuStateHooks().MeasureMenuItem(Wrap, W, H);
    EXPECT_GE(H, WrapPreviewSize + 6);
    EXPECT_GT(W, H + 10);
    // A checked item has the red frame reaching the cell's left edge.
    Wrap.Checked = true;
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read below.
        QPainter P(&Image);
        TMenuItemCanvas Canvas{&P, TRect{0, 0, W, H}, false};
        MenuStateHooks().DrawMenuItem(Wrap, &Canvas);
    }
    EXPECT_EQ(QColor(Image.pixel(1, H / 2)), QColor(255, 0, 0));
}

TEST_F(ToolbarManagerFixture, ColumnPresetsAndLanguagesAct) {
    const TSectionFormat Left = ColumnPresetFormat(2, 1, 9360);
    EXPECT_EQ(Left.EqualColumns, 0);
    // The width of 9360 less the gap of 720 leaves 8640. The narrow column gets a third, 2880, and
    // the wide one the remaining 5760; taking the rest by subtraction keeps the sum exact. The
    // other variant swaps the two, so its first column is the wide one.
    EXPECT_EQ(Left.Columns[0].Width, (9360 - 720) / 3);
    EXPECT_EQ(Left.Columns[1].Width, 9360 - 720 - (9360 - 720) / 3);
    EXPECT_EQ(ColumnPresetFormat(2, 2, 9360).Columns[0].Width, Left.Columns[1].Width);

    auto Doc = TextDoc("Some text here");
    SetActiveDoc(Doc.get());
    TToolbarManager& M = ToolbarManager();
    M.CreatePopupMenus();
    M.BuildDropDown(*M.ColumnPresetsMenu, 15600, false);
    ASSERT_EQ(M.ColumnPresetsMenu->Count(), 8u);
    // The eight presets stand in two columns of four, so the second column starts at item 4.
    EXPECT_EQ((*M.ColumnPresetsMenu)[4].Break, 2);
    TMenuItem& Three = (*M.ColumnPresetsMenu)[1];
    Three.OnClick(Three);
    EXPECT_EQ(Doc->Sections[0]->SectFormat.ColumnCount, 3);
    EXPECT_EQ(Doc->Sections[0]->SectFormat.EqualColumns, 1);

    // A language of the history marks the word at the caret.
    const std::vector<int32_t> KeptHistory = LangManager().History;
    LangManager().History = {1031};
    M.BuildDropDown(*M.LanguageMenu, 12440, false);
    ASSERT_GT(M.LanguageMenu->Count(), 0u);
    TMenuItem& German = (*M.LanguageMenu)[0];
    // A language item carries its id as a negative tag.
    EXPECT_EQ(German.Tag, -1031);
    Doc->MoveCaretTo(0, 2, 0, 0);
    German.OnClick(German);
    // The caret stands at offset 2, inside "Some". The character before it is checked to show that
    // the whole word is marked and not only the part after the caret.
    EXPECT_EQ(Doc->GetCharFormatAt(TDocPos{0, 1})[csLanguage], 1031);
    LangManager().History = KeptHistory;
    SetActiveDoc(nullptr);
}

TEST(ToolbarStoredColours, CustomColoursWithABadDigitGiveTheDefaults) {
    test::TScratchFolder Home;
    TRegistryEx Store(Home.File("hive"));
    Store.OpenSection("ColorScheme");
    // The length is right, 128 digits for 64 bytes, and only the last digit is bad. The whole
    // value must still be dropped for the defaults, with none of the good bytes kept.
    Store.WriteString("ColDlg_CustCols", std::string(126, '0') + "0Z");
    std::array<uint8_t, 64> Defaults;
    Defaults.fill(0xFF);
    std::array<uint8_t, 64> Read{};
    Store.ReadBinaryValue("ColDlg_CustCols", Read.data(), Defaults.data(), 64);
    EXPECT_EQ(Read, Defaults);
    Store.WriteString("ColDlg_CustCols", std::string(128, '0'));
    Store.ReadBinaryValue("ColDlg_CustCols", Read.data(), Defaults.data(), 64);
    // Read holds 0xFF from the first call, so a zero here proves that the good value was really
    // written into it.
    EXPECT_EQ(Read[0], 0);
}

TEST_F(ToolbarManagerFixture, ComboPreviewsDrawTheSampleOrTheUnavailableFont) {
    auto Inked = [](const QImage& Image) {
        int Count = 0;
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X) Count += QColor(Image.pixel(X, Y)) != QColor(Qt::white);
        return Count;
    };
    auto Draw = [](const TComboPreview& Preview) {
        QImage Image(230, 50, QImage::Format_RGB32);
        // The image starts black, so the preview has to paint its own white background; every
        // pixel it left out would count as ink. That gives the check for zero ink its force when
        // the size is not a number.
        Image.fill(Qt::black);
        QPainter P(&Image);
        DrawComboPreview(&P, TRect{0, 0, 230, 50}, Preview);
        return Image;
    };
    TComboPreview Font;
    Font.Command = cmFontCombo;
    Font.Item = "DejaVu Sans";
    EXPECT_GT(Inked(Draw(Font)), 50);
    Font.Item = "No Such Face 123";
    const QImage Missing = Draw(Font);
    EXPECT_GT(Inked(Missing), 50);
    EXPECT_EQ(UnavailableFontText("X"), "The \"X\" font is unavailable on this system");
    TComboPreview Size;
    Size.Command = cmFontSizeCombo;
    Size.CurrentFont = "DejaVu Sans";
    Size.Item = "abc";
    EXPECT_EQ(Inked(Draw(Size)), 0);
    Size.Item = "12";
    const int Small = Inked(Draw(Size));
    Size.Item = "28";
    // The same sample at a larger size covers more pixels, which shows that the typed size is used
    // without fixing an exact picture.
    EXPECT_GT(Inked(Draw(Size)), Small);
}

TEST_F(ToolbarManagerFixture, StylePreviewLaysTheNameOutWithTheStylesFormats) {
    auto Doc = TextDoc("Body");
    TStyle* Plain = Doc->Styles->Add("Sample Plain");
    TStyle* Big = Doc->Styles->Add("Sample Big Right");
    // Sizes are in half points: 10 against 28 points, a ratio of 2.8, which leaves a margin over
    // the factor of two checked below.
    Plain->CharFormat[csSize] = 20;
    Big->CharFormat[csSize] = 56;
    SetParFormatField(Big->ParFormat, paAlignment, 2);
    TServiceBitmap PlainBitmap(1, 1), BigBitmap(1, 1);
    TRect PlainRect, BigRect;
    ASSERT_TRUE(PaintStylePreview(*Doc, "Sample Plain", PlainBitmap, PlainRect));
    ASSERT_TRUE(PaintStylePreview(*Doc, "Sample Big Right", BigBitmap, BigRect));
    ASSERT_FALSE(PlainRect.IsEmpty());
    ASSERT_FALSE(BigRect.IsEmpty());
    // The character format: the larger size gives a taller sample.
    EXPECT_GT(BigRect.Height(), PlainRect.Height() * 2);
    // The paragraph format: right alignment puts the sample at the page's right
    // end (the page is half the screen wide), the plain one at its left.
    EXPECT_GT(BigRect.Left, PlainRect.Left + 300);
    TRect None;
    // An unknown style gives false and leaves the rectangle empty. The plain bitmap can be reused
    // here because its results have been checked already.
    EXPECT_FALSE(PaintStylePreview(*Doc, "No Such Style", PlainBitmap, None));
    EXPECT_TRUE(None.IsEmpty());
}

} // namespace QV_FILE_NS
} // namespace qv
