/*
 * Runs the settings holder through loading and saving with INI text, INI files and the per-user
 * store, then checks the global Options and the holder's own members. The fixture moves the home,
 * configuration and program folders into a scratch folder and resets the shared globals around
 * each test. OptionsTest cases that load hand a storage over themselves, while SettingsChoice
 * cases leave the choice to LoadAll, which follows the command line switches and PortableMode. A
 * save that reaches a store writes RunCount one higher, so the counter tells which store was read.
 */
#include "foundation/Options.h"

#include "foundation/Colors.h"
#include "foundation/Constants.h"
#include "foundation/Files.h"
#include "foundation/SystemServices.h"
#include "platform/Locale.h"
#include "platform/Screen.h"
#include "tests/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Stands in for the real drive query, so that results do not depend on the volumes of the machine
// running the tests.
bool NoVolumeIsRemovable(const std::string&) { return false; }

// The search goes on behind the inserted text, so To may contain From without an endless loop.
// From must not be empty, because an empty text is found again at every position.
std::string ReplaceAllText(std::string Text, const std::string& From, const std::string& To) {
    for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

// The settings code works on process-wide globals (Options, CurrentColorScheme, PortableMode, the
// screen and the folders). Both SetUp and TearDown reset them, so a test neither inherits values
// nor leaves them to tests of other fixtures. A new global touched by loading belongs in both.
class OptionsTest : public testing::Test {
protected:
    // As a member, the folder exists before SetUp runs and outlives TearDown.
    test::TScratchFolder Home;

    void SetUp() override {
        // The environment must point into the scratch folder before the folders are worked out
        // again below; otherwise a test could read or overwrite the real settings of the person
        // running it.
        setenv("HOME", Home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Home.Path() + "config").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        std::filesystem::create_directories(Home.Path() + "prog");
        PortableMode = false;
        ProgramFolder = Home.Path() + "prog/";
        // Makes the scratch folder count as the program's own volume, which decides how missing
        // files in the packed lists are judged.
        ProgramDrive = Home.Path();
        SetScreenInfoForTests(TScreenInfo{});
        SetRemovableDriveQuery(NoVolumeIsRemovable);
        InitConstants({});
        // Comes after the constants and the environment are set, so that no folder worked out for
        // an earlier test stays in use.
        ResetDataFolders();
        Options = TOptions{};
    }
    void TearDown() override {
        // Loading settings sets the program's colour scheme.
        CurrentColorScheme = TColorScheme{};
        // The default scheme is put back first and then applied, so an existing manager does not
        // keep the colours a test loaded. Without a manager there is nothing to apply.
        if (ColorManagerExists()) ColorManager().ApplyScheme();
        PortableMode = false;
        ResetScreenInfo();
        SetRemovableDriveQuery(nullptr);
        InitConstants({});
        ResetDataFolders();
        Options = TOptions{};
    }

    // The stored settings contain absolute paths, but the scratch folder differs from run to run,
    // so the file carries a marker that is replaced here.
    std::string Fixture() {
        return ReplaceAllText(test::ReadFile(test::DataPath("settings/AllOptions.ini")), "@HOME@", Home.Path());
    }
    // Loads without a file on disk: the text goes into the store first, then the holder takes
    // ownership of the store. LoadAll fills the global Options as well as the returned holder, so
    // callers that only look at Options may drop the result. Being static, it can also be called
    // from a lambda that captures nothing.
    static std::unique_ptr<TOptionsHolder> LoadFromText(const std::string& Text) {
        auto Holder = std::make_unique<TOptionsHolder>();
        auto Store = std::make_unique<TIniFile>("", false);
        Store->LoadText(Text);
        Holder->UseStorage(std::move(Store));
        Holder->LoadAll();
        return Holder;
    }
    // Writes through a real file, so the comparison also covers line ends and the end of the file.
    // The holder's run counter is one higher in the result than it was when loaded.
    std::string SaveToIniText(TOptionsHolder& Holder) {
        std::string File = Home.File("saved.ini");
        TIniFile Store(File, true);
        Holder.SaveAll(Store);
        Store.Commit();
        return test::ReadFile(File);
    }
};

TEST_F(OptionsTest, EveryValueSurvivesAnIniRoundTrip) {
    std::string Data = GetDataFolder(4);
    // The folder must exist before loading, since a document folder that cannot be found is
    // replaced by the default one.
    std::filesystem::create_directories(Data + "Docs");
    std::string Text = Fixture();
    auto Holder = LoadFromText(Text);

    // A sample of what the values mean once loaded.
    const TOptions& O = Options;
    EXPECT_EQ(O.Internal.TOC.Levels, 5);
    EXPECT_EQ(O.Internal.TOC.TabLeader, -1);
    EXPECT_EQ(O.Internal.TOC.TitleW, u"Inhaltsverzeichnis \u2013 \u00dcbersicht");
    EXPECT_EQ(O.Internal.NoteKind, 2);
    EXPECT_EQ(O.Internal.SaveSelAs_DefDocFmt, 2);
    // More answers than the 54 the messages need are kept, while a shorter list is padded.
    EXPECT_EQ(O.Internal.OptMsgs.size(), 56u);
    EXPECT_EQ(O.Internal.DropCapProps[0], 2);
    EXPECT_EQ(O.Internal.Envelopes.AddrFont, "Arial,12,0");
    EXPECT_EQ(O.Internal.LastBulPic, Data + "Bullets/star.png");
    EXPECT_EQ(O.General.FontSizes, std::vector<int32_t>({20, 24, 32}));
    EXPECT_EQ(O.General.DefDocTemplates.DefDocFmt, 4);
    EXPECT_EQ(O.NewDoc_Index, 12);
    EXPECT_EQ(O.Internal.SavePict_Index, 77);
    // The low 16 bits hold the current tab and the high 16 bits the second one.
    EXPECT_EQ(O.View.CBTab, 2 | (6 << 16));   // stored as the pane codes 7 and 9
    EXPECT_EQ(O.View.DisCBTabs, 1 << 4);        // code 3 is pane 4
    EXPECT_EQ(O.View.Ruler, 1);
    EXPECT_EQ(O.LoadSave.DocFolder, Data + "Docs/");
    EXPECT_EQ(O.LoadSave.DocsToReload, ";" + Data + "Docs/a.rtf;/srv/b.rtf");
    EXPECT_EQ(Holder->BackupFolder, Home.Path() + "Backups");
    // Nothing in the test creates this folder, so loading must have done it.
    EXPECT_TRUE(FolderExists(Home.Path() + "Backups"));
    EXPECT_EQ(O.Print.BookletSize, 16);
    EXPECT_EQ(O.Internal.HelpSite, "https://help.example.org/quenvale/");
    EXPECT_EQ(O.Internal.UpdateHost, "updates.example.org:8443");
    EXPECT_EQ(O.Internal.WebSite, "https://www.example.org/quenvale/");
    EXPECT_EQ(O.ColorScheme.Palette, std::vector<uint32_t>({0xFF000000u, 0x0000FFu, 0xFF0000u}));
    EXPECT_EQ(O.ColorScheme.CustomColors[0], 0x33221100u);
    EXPECT_EQ(O.ColorScheme.UserSchemes.size(), 1u);
    EXPECT_EQ(O.FileExts, std::vector<std::string>({"bak", "DOC", "txt"}));
    EXPECT_EQ(O.DateTime.Langs.size(), 2u);
    EXPECT_EQ(O.DateTime.Langs[0].Lang, 1031);
    EXPECT_EQ(O.OverusedWords.LangCustomData.size(), 10u);
    EXPECT_EQ(Holder->MainWindow.State, 0);
    EXPECT_EQ(Holder->MainWindow.Cx, 1000);
    // The second entry contains a character outside the 16-bit range, which takes two UTF-16
    // units; both must come through the file.
    EXPECT_EQ(Holder->FindReplace.FindHistory,
              std::vector<std::u16string>({u"caf\u00e9", u"\U0001F600 smile"}));
    EXPECT_EQ(Holder->PreviewView.MouseMode, 5);
    EXPECT_EQ(Holder->FileLists[flRecentDocs].Items, std::vector<std::string>({Data + "Docs/a.rtf", "/srv/b.rtf"}));
    EXPECT_TRUE(Holder->FileLists[flOpenDocFolders].Locked);
    EXPECT_EQ(Holder->HotKeys.ComplexCmd[3], "z");
    EXPECT_EQ(Holder->LangHistory, std::vector<int32_t>({1031, 1036}));
    EXPECT_EQ(Holder->Toolbars, std::vector<uint8_t>({0x0A, 0x0B, 0x0C}));

    // Saving writes the same file back, byte for byte, apart from the run counter.
    EXPECT_EQ(SaveToIniText(*Holder), ReplaceAllText(Text, "RunCount=41", "RunCount=42"));
}

TEST_F(OptionsTest, TheShiftChoicesOfTheCellDialogsAreKeptInTheFlags) {
    const std::string Text = Fixture();   // "Flags=1234567": 0x2000 clear, 0x4000 set
    auto Holder = LoadFromText(Text);
    EXPECT_FALSE(Options.Internal.DelCellsShiftLeft);
    EXPECT_TRUE(Options.Internal.InsCellsShiftDown);
    Options.Internal.DelCellsShiftLeft = true;
    Options.Internal.InsCellsShiftDown = false;
    const std::string Saved = SaveToIniText(*Holder);
    // From 1234567 the first change adds 8192 and the second removes 16384, so the expected text
    // is "Flags=1226375". The other bits must stay as they were loaded.
    EXPECT_NE(Saved.find("Flags=" + std::to_string((1234567 | 0x2000) & ~0x4000)), std::string::npos);
    // Without this reset the checks below could pass on values still in memory instead of those
    // read back.
    Options = TOptions{};
    LoadFromText(Saved);
    EXPECT_TRUE(Options.Internal.DelCellsShiftLeft);
    EXPECT_FALSE(Options.Internal.InsCellsShiftDown);
}

TEST_F(OptionsTest, EveryValueSurvivesTheUserStore) {
    std::filesystem::create_directories(GetDataFolder(4) + "Docs");
    std::string Text = Fixture();
    auto First = LoadFromText(Text);
    // The same settings take the way through the per-user store, here kept in a scratch file, and
    // are compared as INI text again. Types the store keeps differently from INI text must come
    // back equal.
    TRegistryEx Store(Home.File("hive"));
    First->SaveAll(Store);
    Store.Commit();

    Options = TOptions{};
    TOptionsHolder Second;
    Second.UseStorage(std::make_unique<TRegistryEx>(Home.File("hive")));
    Second.LoadAll();
    // Two saves lie between the fixture and this text, one into the store and one into the INI
    // file, hence 41 + 2.
    EXPECT_EQ(SaveToIniText(Second), ReplaceAllText(Text, "RunCount=41", "RunCount=43"));
}

// The scheme read from the settings is the one the page and the selection are
// painted with.
TEST_F(OptionsTest, TheLoadedColourSchemeIsApplied) {
    // An earlier test in the process may have left a manager. Only one created here is freed at
    // the end.
    const bool HadManager = ColorManagerExists();
    if (!HadManager) CreateColorManager();
    // Eight digits make one colour, read as a hexadecimal number: the second group gives the
    // selection and the fourth the page background.
    auto Holder = LoadFromText("[\\Software\\Quenvale Word Processor\\ColorScheme]\nColors2=FFFFFFFF00FF0000FFFFFFFF0000FFFF\n");
    EXPECT_EQ(CurrentColorScheme.Colors[crSelection], 0x00FF0000);
    EXPECT_EQ(CurrentColorScheme.Colors[crPageBackground], 0x0000FFFF);
    EXPECT_EQ(ColorManager().SchemePalette[crSelection], TColor(0x00FF0000));
    EXPECT_EQ(ColorManager().SchemePalette[crPageBackground], TColor(0x0000FFFF));
    // The colours are undone before the manager may be freed, so one that lives on does not keep
    // them.
    CurrentColorScheme = TColorScheme{};
    ColorManager().ApplyScheme();
    if (!HadManager) FreeColorManager();
}

TEST_F(OptionsTest, AnEmptyStoreGivesTheDefaultsAndTheyRoundTrip) {
    TOptionsHolder Holder;
    // The plain base storage holds no values, so each setting falls back to its built-in default.
    Holder.UseStorage(std::make_unique<TSettingsStorage>());
    Holder.LoadAll();
    const TOptions& O = Options;
    std::string Data = GetDataFolder(4);
    EXPECT_EQ(O.Internal.RunCount, 0);
    EXPECT_EQ(O.Internal.Flags, 0x139F1);   // bit 0 is always set after loading
    EXPECT_EQ(O.Internal.InitDir, Data + "Documents/");
    // The default is one zero for each of the 54 answers, not an empty list.
    EXPECT_EQ(O.Internal.OptMsgs, std::vector<uint8_t>(54, 0));
    EXPECT_EQ(O.Internal.DropCapProps, (std::array<uint8_t, 8>{1, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(O.Internal.LastChkForUpd, TodayDayCount());
    EXPECT_EQ(O.Internal.PasteSpec_Fmt, RtfClipboardFormatId);
    EXPECT_EQ(O.Internal.Envelopes.AddrBookFolder, Data + "Address Books");
    EXPECT_EQ(O.General.Flags, 0x25);
    EXPECT_EQ(O.General.Measurements, 0);   // the tests' "C" locale is metric
    EXPECT_EQ(O.General.UsrName, GetUserNameText());
    EXPECT_EQ(O.General.FontSizes.size(), 16u);
    // 1920 / 1080 is about 1.78. The small-screen test expects 8998 instead, which is exactly 4096
    // (0x1000) less, so the wide screen switches on one more bit.
    EXPECT_EQ(O.View.Flags, 13094);        // 1920 x 1080 is wider than 1.4 : 1
    EXPECT_EQ(O.View.DocBarAlign, 0);      // a wide screen and no earlier run
    EXPECT_EQ(O.View.DocBarWidth, 170);
    EXPECT_EQ(O.View.SBarPanels3, int32_t(DefaultStatusBarPanels));
    EXPECT_EQ(O.View.SpotlightH, 72);
    EXPECT_EQ(O.Edit.Flags, 0x2095BF);
    EXPECT_EQ(O.LoadSave.DocFolder, Data + "Documents/");
    EXPECT_TRUE(FolderExists(Data + "Documents/"));   // LoadSave bit 7 creates it
    EXPECT_TRUE(FolderExists(Data + "Backup"));
    EXPECT_EQ(EbookConverterCommandLine(), "\"%1\"");
    EXPECT_EQ(O.Print.BookletSize, 0x7FFFFFFF);
    EXPECT_EQ(O.SpellcheckFlags2, 0x1F0);
    EXPECT_EQ(O.ColorScheme.Palette.size(), 73u);
    EXPECT_EQ(O.ColorScheme.Palette[0], 0xFF000000u);
    EXPECT_EQ(O.FileExts.size(), 42u);
    EXPECT_EQ(O.SaveAsWeb.BkClr, UnsetInt32);
    EXPECT_EQ(O.OverusedWords.x, UnsetInt32);
    EXPECT_EQ(Holder.MainWindow.X, 320);
    EXPECT_EQ(Holder.MainWindow.Cy, 720);
    EXPECT_EQ(Holder.FontHistory, std::vector<std::string>({"Arial", "Times New Roman", "Verdana"}));
    // With no history stored, the list starts with the user's own language as its single entry.
    EXPECT_EQ(Holder.LangHistory, std::vector<int32_t>({int32_t(GetUserDefaultLangID())}));
    EXPECT_EQ(Holder.PreviewView.ScrollBars, 2);

    std::string First = SaveToIniText(Holder);
    // The version written is the program's one version number.
    EXPECT_EQ(First.rfind("[\\Software\\Quenvale Word Processor\\Internal]\r\nRunCount=1\r\nLastRunVer=" +
                              std::to_string(ProgramVersionOrdinal) + "\r\n",
                          0),
              0u);
    EXPECT_NE(First.find("\r\n\r\n[\\Software\\Quenvale Word Processor\\General]\r\nFlags=37\r\n"), std::string::npos);
    EXPECT_EQ(First.back(), '0');   // no line break after the last line

    auto Again = LoadFromText(First);
    // Defaults written out as explicit values must load as the same values; a default outside its
    // own permitted range would show up here.
    EXPECT_EQ(SaveToIniText(*Again), ReplaceAllText(First, "RunCount=1", "RunCount=2"));
}

TEST_F(OptionsTest, HandEditedValuesAreClampedOrFallBack) {
    // Each section holds values a person could mistype: numbers out of range, text in place of
    // numbers, lists of the wrong length and counts that promise more than is stored. The line
    // before the first section must be skipped, and the mix of \r\n and \n must not matter.
    // Nothing may stop the load, because the last section is checked too.
    auto Holder = LoadFromText(
        "garbage without a section\r\n"
        "[\\Software\\Quenvale Word Processor\\Internal]\n"
        "RunCount=-7\nFlags=abc\nOptMsgs=0102030405\nSavePict_Digits=99\nInsSymbol_Symbol=5\n"
        "OpenDlgSize=99999999\nDropCapProps=0902\nSaveSelAs_DefDocFmt=ODT\n"
        "[\\Software\\Quenvale Word Processor\\Internal\\MainWnd]\n"
        "State=1\ncx_1920x1080=100\ncy_1920x1080=5000\n"
        "[\\Software\\Quenvale Word Processor\\Internal\\FindReplace]\n"
        "x=-5\ny=-2147483648\nStringsToFindW=500\n"
        "[\\Software\\Quenvale Word Processor\\General]\n"
        "Flags=$FF00\nDocsToKeep=31\nMeasurements=9\nFontSizes=140000001400000001000000b80b000010000000\n"
        "[\\Software\\Quenvale Word Processor\\DefDocTemplates]\n"
        "DefDocFmt=rtf\nTemplate_TXT=BROUILLON.RTF\n"
        "[\\Software\\Quenvale Word Processor\\View]\n"
        "DefZoom=5\nSpotlightH=10\nDocBarWidth=1\nCBTab=99\nToolbars=7\n"
        "[\\Software\\Quenvale Word Processor\\LoadSave]\n"
        "DocFolder=/no/such/folder\nTxtEncoding=-9\n"
        "[\\Software\\Quenvale Word Processor\\Print]\n"
        "BookletSize=30\n"
        "[\\Software\\Quenvale Word Processor\\ColorScheme]\n"
        "ColPal=?\nColDlg_CustCols=00\n"
        "[\\Software\\Quenvale Word Processor\\ColorScheme\\UsrSchemes2]\n"
        "Count=2147483647\nName0=\nData0=x\nName1=Kept\nData1=y\n"
        "[\\Software\\Quenvale Word Processor\\DateTime]\n"
        "Count=3\n"
        "[\\Software\\Quenvale Word Processor\\DateTime\\1]\n"
        "Lang=1031\n"
        "[\\Software\\Quenvale Word Processor\\WritingData]\n"
        "Count=1\n0=78zz\n");
    const TOptions& O = Options;
    std::string Data = GetDataFolder(4);
    EXPECT_EQ(O.Internal.RunCount, 0);
    EXPECT_EQ(O.Internal.Flags, 0x139F1);   // not a number: the built-in default
    // Ten characters of answers are padded to the 54 the messages need.
    ASSERT_EQ(O.Internal.OptMsgs.size(), 54u);
    // Two digits make one answer, so "0102030405" fills the first five places, the fifth with 5,
    // and the padding starts at index 5.
    EXPECT_EQ(O.Internal.OptMsgs[4], 5);
    EXPECT_EQ(O.Internal.OptMsgs[5], 0);
    EXPECT_EQ(O.Internal.SavePict_Digits, 10);
    EXPECT_EQ(O.Internal.InsertSymbol.InsSymbol_Symbol, 32);
    // The value packs two 16-bit numbers. 99999999 is 0x05F5E0FF, with halves 1525 and 57599, and
    // each is limited to 95 (0x5F) on its own.
    EXPECT_EQ(O.Internal.OpenDlgSize, 0x005F005F);
    EXPECT_EQ(O.Internal.DropCapProps[0], 1);   // not 16 characters: the default
    EXPECT_EQ(O.Internal.SaveSelAs_DefDocFmt, 0);
    EXPECT_EQ(Holder->MainWindow.State, 0);   // never starts minimised
    // The width is raised to the minimum and the height cut to that of the screen. The keys carry
    // the screen size in their names, so these match only the 1920 x 1080 default set by the
    // fixture.
    EXPECT_EQ(Holder->MainWindow.Cx, 370);
    EXPECT_EQ(Holder->MainWindow.Cy, 1080);
    EXPECT_EQ(Holder->FindReplace.X, 0);
    // The lowest int32 means that no position was stored and must survive as such, while an
    // ordinary negative like -5 becomes 0.
    EXPECT_EQ(Holder->FindReplace.Y, UnsetInt32);
    EXPECT_TRUE(Holder->FindReplace.FindHistory.empty());
    // "$" marks a hexadecimal number. Had the text been refused, the default 0x25 would appear
    // here.
    EXPECT_EQ(O.General.Flags, 0x00);   // a byte: the low 8 bits of what was stored
    EXPECT_EQ(O.General.DocsToKeep, 30);
    EXPECT_EQ(O.General.Measurements, 4);
    // Of the five groups of eight digits stored, two sizes remain, in ascending order. The
    // repeated first group yields 20 only once.
    EXPECT_EQ(O.General.FontSizes, std::vector<int32_t>({16, 20}));
    EXPECT_EQ(O.General.DefDocTemplates.DefDocFmt, 0);
    EXPECT_EQ(O.General.DefDocTemplates.Template_TXT, "Plain.rtf");
    EXPECT_EQ(O.View.DefZoom, 0);
    // Values that are too small are not all treated alike: this one falls to 0, whereas the
    // Document Bar width just below is raised to its minimum of 60.
    EXPECT_EQ(O.View.SpotlightH, 0);
    EXPECT_EQ(O.View.DocBarWidth, 60);
    EXPECT_EQ(O.View.CBTab, 0);   // not a pane code
    EXPECT_EQ(O.View.Toolbars, 2);
    EXPECT_EQ(O.LoadSave.DocFolder, Data + "Documents/");
    EXPECT_EQ(O.LoadSave.TxtEncoding, -1);
    // The page count is cut to a multiple of four: 30 becomes 28.
    EXPECT_EQ(O.Print.BookletSize, 28);
    // "?" leaves just the fixed first entry, whereas an empty or damaged text brings back the full
    // default palette.
    EXPECT_EQ(O.ColorScheme.Palette, std::vector<uint32_t>({0xFF000000u}));
    EXPECT_EQ(O.ColorScheme.CustomColors[15], 0xFFFFFFFFu);
    // Count claims 2147483647 schemes but two are stored, so reading must not rely on it. Scheme 0
    // has no name and is skipped, which moves "Kept" to index 0.
    ASSERT_EQ(O.ColorScheme.UserSchemes.size(), 1u);
    EXPECT_EQ(O.ColorScheme.UserSchemes[0].Name, "Kept");
    // Count says 3 but only section 1 exists; the gaps at the other numbers must not produce empty
    // entries.
    ASSERT_EQ(O.DateTime.Langs.size(), 1u);
    EXPECT_EQ(O.DateTime.Langs[0].Lang, 1031);
    // "78zz" is not valid hexadecimal, so the whole entry is dropped.
    EXPECT_TRUE(Holder->WritingData.empty());
}

TEST_F(OptionsTest, OtherPaletteAndBookletForms) {
    // Colours includes the fixed first entry, so one group of eight digits gives 2. A length that
    // is no multiple of eight or a wrong digit brings back the 73 defaults. Booklet sizes end up
    // between 4 and 64: 3 is raised to 4, while 65 and 100 are cut to 64.
    struct TCase {
        const char* ColPal;
        size_t Colours;
        const char* Booklet;
        int32_t Pages;
    } Cases[] = {
        {"", 73, "100", 64},
        {"0123456789ab", 73, "3", 4},
        {"00112233xx112233", 73, "64", 64},
        {"00000000", 2, "65", 64},
    };
    for (const auto& C : Cases) {
        // Adds the palette text to failure messages, since the checks themselves do not name the
        // row.
        SCOPED_TRACE(C.ColPal);
        LoadFromText(std::string("[\\Software\\Quenvale Word Processor\\ColorScheme]\nColPal=") + C.ColPal +
                     "\n[\\Software\\Quenvale Word Processor\\Print]\nBookletSize=" + C.Booklet + "\n");
        EXPECT_EQ(Options.ColorScheme.Palette.size(), C.Colours);
        EXPECT_EQ(Options.Print.BookletSize, C.Pages);
    }
}

TEST_F(OptionsTest, FirstRunOnASmallScreenAndLaterRuns) {
    // 1024 / 768 is about 1.33, below the limit of 1.4 that makes a screen wide.
    SetScreenInfoForTests(TScreenInfo{1024, 768, 96, 96, {0, 0, 1024, 768}});
    const std::string View = "[\\Software\\Quenvale Word Processor\\View]\nToolbars=1\nDocBarAlign=3\n";
    auto First = LoadFromText(View);
    EXPECT_EQ(Options.Internal.RunCount, 0);
    // The stored 1 is ignored and the default 2 used, because the text has no LastRunVer.
    EXPECT_EQ(Options.View.Toolbars, 2);      // no earlier run of 3.0 or later
    EXPECT_EQ(Options.View.DocBarAlign, 3);   // narrow screens keep their choice
    EXPECT_EQ(Options.View.Flags, 8998);
    std::string Saved = SaveToIniText(*First);
    EXPECT_NE(Saved.find("RunCount=1\r\n"), std::string::npos);

    // Settings written by an earlier run keep the choices, whether the run wrote the
    // number runs used to write or the program's version.
    for (const int64_t Earlier : {int64_t(30100000), ProgramVersionOrdinal}) {
        auto Later = LoadFromText("[\\Software\\Quenvale Word Processor\\Internal]\nLastRunVer=" +
                                  std::to_string(Earlier) + "\n" + View);
        EXPECT_EQ(Options.View.Toolbars, 1) << Earlier;
        EXPECT_EQ(Options.View.DocBarAlign, 3) << Earlier;
    }
    // A wide screen: the Document Bar choice needs an earlier run too.
    SetScreenInfoForTests(TScreenInfo{1920, 768, 96, 96, {0, 0, 1920, 768}});
    LoadFromText(View);
    EXPECT_EQ(Options.View.DocBarAlign, 0);
    LoadFromText("[\\Software\\Quenvale Word Processor\\Internal]\nLastRunVer=" + std::to_string(ProgramVersionOrdinal) +
                 "\n" + View);
    EXPECT_EQ(Options.View.DocBarAlign, 3);
}

TEST_F(OptionsTest, NumberingRestartsUnlessKeptAcrossRuns) {
    // The text ends in an open "Flags=" so that each load can add its own number. 33 and 37 differ
    // only by 4, which is bit 2.
    const std::string Stored = "[\\Software\\Quenvale Word Processor\\Internal]\nSavePict_Index=40\n"
                               "[\\Software\\Quenvale Word Processor\\General]\nNewDoc_Index=9\nFlags=";
    LoadFromText(Stored + "33\n");   // bit 2 off
    // Both counters go back to 1 although 9 and 40 are stored.
    EXPECT_EQ(Options.NewDoc_Index, 1);
    EXPECT_EQ(Options.Internal.SavePict_Index, 1);
    LoadFromText(Stored + "37\n");
    EXPECT_EQ(Options.NewDoc_Index, 9);
    EXPECT_EQ(Options.Internal.SavePict_Index, 40);
}

TEST_F(OptionsTest, WordCompletionWaitsForSpellingAsYouType) {
    // Takes the two flag words that depend on each other: whether Edit bit 0x1000 may stay is
    // decided by bit 0x80 of the spelling flags.
    auto Load = [](int Flags2, int EditFlags) {
        LoadFromText("[\\Software\\Quenvale Word Processor\\Edit]\nFlags=" + std::to_string(EditFlags) +
                     "\n[\\Software\\Quenvale Word Processor\\Spellcheck]\nFlags2=" + std::to_string(Flags2) + "\n");
    };
    Load(0, 0x1000);
    // With 0x80 off, the request in 0x1000 is parked in 0x2000, and the spelling flags gain 0x20.
    EXPECT_EQ(Options.Edit.Flags, 0x2000);
    EXPECT_EQ(Options.SpellcheckFlags2, 0x20);
    Load(0x80, 0x1000);
    // With 0x80 on, the bit stays where it was stored.
    EXPECT_EQ(Options.Edit.Flags, 0x1000);
    Load(0, 0);
    // Nothing was requested, so nothing may be parked either.
    EXPECT_EQ(Options.Edit.Flags, 0);
}

TEST_F(OptionsTest, ControlBoardTabsStayAmongTheEnabledOnes) {
    // Disabled and SecondSet are bit masks in which bit n stands for tab n, so 0x3FF covers tabs 0
    // to 9 and 0x7FF all eleven. Align 0 means the board is not split.
    struct TCase {
        int32_t Current, Second, Disabled, SecondSet, Align;
        // In the last row the set 0x1A holds tabs 1, 3 and 4. Tab 1 is the current one and leaves
        // the set, which gives 0x18; the second tab 5 is not in it, so the highest member, 4,
        // takes over. In the row before, tab 1 is current and tab 2 disabled, so the set 0x6
        // empties and the split ends.
        int32_t WantCurrent, WantSecond, WantDisabled, WantSecondSet, WantAlign;
    } Cases[] = {
        {3, 0, 0x3FF, 0, 0, 10, 0, 0x3FF, 0, 0},         // tabs 0-9 off: tab 10
        {3, 0, 0x7FF, 0, 0, 0, 0, 0x7FE, 0, 0},          // all off: tab 0 comes back
        {1, 0, 0, 0x6, 0, 1, 0, 0, 0, 0},                // not split: no second set
        {1, 2, 0x4, 0x6, 2, 1, 2, 0x4, 0, 0},            // nothing left for the second board
        {1, 5, 0, 0x1A, 2, 1, 4, 0, 0x18, 2},            // second tab not in its set: the highest
    };
    // One holder serves all rows, because the method works on the global Options.View, which each
    // row sets in full.
    TOptionsHolder Holder;
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Current << "/" << C.Disabled);
        Options.View.CBTab = C.Current | (C.Second << 16);
        Options.View.DisCBTabs = C.Disabled;
        Options.View.CBTabs2 = C.SecondSet;
        Options.View.CBAlign = uint8_t(C.Align);
        Holder.NormalizeControlBoardTabs();
        EXPECT_EQ(Options.View.CBTab & 0xFFFF, C.WantCurrent);
        EXPECT_EQ(Options.View.CBTab >> 16, C.WantSecond);
        EXPECT_EQ(Options.View.DisCBTabs, C.WantDisabled);
        EXPECT_EQ(Options.View.CBTabs2, C.WantSecondSet);
        EXPECT_EQ(Options.View.CBAlign, C.WantAlign);
    }
    Options.View.CBTab = 3 | (7 << 16);
    Options.View.CBAlign = 2;
    EXPECT_TRUE(IsControlBoardPaneShown(7));
    Options.View.CBAlign = 0;
    // The stored second tab 7 is still there, but without a split only the current tab counts as
    // shown.
    EXPECT_FALSE(IsControlBoardPaneShown(7));
    EXPECT_TRUE(IsControlBoardPaneShown(3));
}

TEST_F(OptionsTest, PackedListsKeepLiveEntriesOnly) {
    std::string Docs = Home.Path() + "docs/";
    std::filesystem::create_directories(Docs);
    // The files have to exist, since entries for missing files on this volume are dropped.
    for (const char* Name : {"report-2024-final.rtf", "report-2024-draft.rtf", "old.rtf"}) test::WriteFile(Docs + Name, "x");
    int32_t Today = TodayDayCount();
    // The third value of an entry is the day it was last touched, which decides whether it is too
    // old; 5 days pass and 181 do not.
    std::vector<TWritingDataEntry> Entries = {
        {Docs + "report-2024-final.rtf", {120, 3000, Today}},
        {Docs + "report-2024-draft.rtf", {60, 10, Today - 5}},   // shares a long head with the one before
        {Docs + "old.rtf", {1, 1, Today - 181}},                 // too old
        {Docs + "gone.rtf", {1, 1, Today}},                      // missing on the program's volume
        {"/other-volume/x.rtf", {7, 8, Today}},                  // missing elsewhere: maybe unplugged
        {"/" + std::string(300, 'a'), {1, 1, Today}},            // too long to store
    };
    auto Back = UnpackWritingData(PackWritingData(Entries));
    // Three of six entries remain and keep their order. "gone.rtf" lies on the volume named by
    // ProgramDrive, so its absence means it was deleted, while the file on the other volume gets
    // the benefit of the doubt.
    ASSERT_EQ(Back.size(), 3u);
    EXPECT_EQ(Back[0].Path, Entries[0].Path);
    EXPECT_EQ(Back[1].Path, Entries[1].Path);
    EXPECT_EQ(Back[1].Values, Entries[1].Values);
    EXPECT_EQ(Back[2].Path, "/other-volume/x.rtf");

    PortableMode = true;   // a portable copy trusts every "missing"
    // Now the entry on the other volume goes too, which leaves the two files that really exist.
    EXPECT_EQ(UnpackWritingData(PackWritingData(Entries)).size(), 2u);
    PortableMode = false;

    // The last entry has no data bytes but an existing file. It must be kept, so an empty block is
    // not a sign of a dead entry.
    std::vector<TEbookMetaEntry> Meta = {{Docs + "report-2024-final.rtf", {1, 2, 3}}, {Docs + "gone.rtf", {4}},
                                         {Docs + "report-2024-draft.rtf", {}}};
    auto MetaBack = UnpackEbookMeta(PackEbookMeta(Meta));
    ASSERT_EQ(MetaBack.size(), 2u);
    EXPECT_EQ(MetaBack[0].Data, std::vector<uint8_t>({1, 2, 3}));
    EXPECT_EQ(MetaBack[1].Path, Docs + "report-2024-draft.rtf");
    // An empty list packs to no bytes at all, not to a stream that holds nothing.
    EXPECT_TRUE(PackWritingData({}).empty());
}

TEST_F(OptionsTest, DamagedPackedListsReadWhatTheyCan) {
    int32_t Today = TodayDayCount();
    // Both files must exist. Otherwise the entries would be dropped as missing, and the empty
    // results below would prove nothing about the damage.
    test::WriteFile(Home.File("a.rtf"), "x");
    test::WriteFile(Home.File("b.rtf"), "x");
    std::vector<uint8_t> Packed =
        PackWritingData({{Home.File("a.rtf"), {1, 2, Today}}, {Home.File("b.rtf"), {3, 4, Today}}});
    // Must stop the test on failure, because the next step takes an iterator five bytes before the
    // end.
    ASSERT_FALSE(Packed.empty());
    // Cut short: the stream is incomplete, nothing is trusted.
    EXPECT_TRUE(UnpackWritingData(std::vector<uint8_t>(Packed.begin(), Packed.end() - 5)).empty());
    // Bytes that do not unpack must give an empty list and not an exception, for both kinds of
    // list.
    EXPECT_TRUE(UnpackWritingData({0x78, 0x9C, 0xFF, 0xFF}).empty());
    EXPECT_TRUE(UnpackEbookMeta({1, 2, 3}).empty());
}

// ---------------------------------------------------------------------------
// Where settings come from and go to

class SettingsChoice : public OptionsTest {
protected:
    // Collects the messages of every Start in a test, so the expected counts cover all holders
    // made so far.
    std::vector<std::string> Errors;
    // Imitates a program start. The arguments are read first and the folders worked out after
    // them; the holder gets no storage, so LoadAll has to pick one. The error hook is set before
    // LoadAll because loading itself can report a file it cannot open. The hook refers to the
    // fixture, so the holder must not outlive the test.
    std::unique_ptr<TOptionsHolder> Start(const std::vector<std::string>& Args) {
        InitConstants(Args);
        ResetDataFolders();
        auto Holder = std::make_unique<TOptionsHolder>();
        Holder->Hooks.ShowError = [this](const std::string& M) { Errors.push_back(M); };
        Holder->LoadAll();
        return Holder;
    }
    // Lies under the XDG_CONFIG_HOME that SetUp points into the scratch folder.
    std::string Hive() { return Home.Path() + "config/Quenvale/Registry"; }
    std::string PortableIni() { return ProgramFolder + "Quenvale.ini"; }
};

TEST_F(SettingsChoice, AnInstalledCopyUsesTheUserStore) {
    auto Holder = Start({});
    // The class of the storage shows which source was picked, even where the values alone would
    // look the same.
    EXPECT_NE(dynamic_cast<TRegistryEx*>(&Holder->Storage()), nullptr);
    EXPECT_TRUE(Holder->Save());
    // Section names in this store have no leading backslash, unlike those in the INI files.
    EXPECT_NE(test::ReadFile(Hive()).find("[Software\\Quenvale Word Processor\\Internal]"), std::string::npos);
    auto Next = Start({});
    EXPECT_EQ(Options.Internal.RunCount, 1);
}

TEST_F(SettingsChoice, APortableCopyWithoutItsFileStartsFromTheUserStoreAndWritesTheFile) {
    {
        // Without a path the store opens the same per-user file that Start reads. The prefix has
        // to be set before the section is opened, and Commit has to come before Start, or the 6
        // would not be found.
        TRegistryEx Store;
        Store.Prefix = SettingsRootPrefix;
        Store.OpenSection("Internal");
        Store.WriteInteger("RunCount", 6);
        Store.Commit();
    }
    PortableMode = true;
    auto Holder = Start({});
    // Where settings are read and where they go differ on this first portable run: the values come
    // from the user store, the save goes to the INI file beside the program.
    EXPECT_NE(dynamic_cast<TRegistryEx*>(&Holder->Storage()), nullptr);
    EXPECT_EQ(Options.Internal.RunCount, 6);
    EXPECT_TRUE(Holder->Save());
    EXPECT_NE(test::ReadFile(PortableIni()).find("RunCount=7"), std::string::npos);

    // The file exists by now, so this start reads it and leaves the user store aside.
    auto Next = Start({});
    EXPECT_NE(dynamic_cast<TIniFile*>(&Next->Storage()), nullptr);
    EXPECT_EQ(Options.Internal.RunCount, 7);
}

TEST_F(SettingsChoice, LoadFromIniFindsBareNamesInTheDataFolder) {
    auto Missing = Start({"-lsi", "-sfn", "my.ini"});
    // Asked for after Start, which has worked out the folders anew.
    std::string Expected = GetDataFolder(4) + "my.ini";
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Cannot open file \"" + Expected + "\".");
    // A missing file does not lead back to the user store: the storage is neither of the two
    // kinds, so defaults apply.
    EXPECT_EQ(dynamic_cast<TIniFile*>(&Missing->Storage()), nullptr);
    EXPECT_EQ(dynamic_cast<TRegistryEx*>(&Missing->Storage()), nullptr);

    test::WriteFile(Expected, "[\\Software\\Quenvale Word Processor\\Internal]\r\nRunCount=3");
    // The long names with a slash must work like the short ones with a dash.
    auto Bare = Start({"/LoadSettingsFromIni", "/SettingsFileName", "my.ini"});
    EXPECT_EQ(Options.Internal.RunCount, 3);

    test::WriteFile(Home.File("full.ini"), "[\\Software\\Quenvale Word Processor\\Internal]\r\nRunCount=4");
    // A name with a folder is taken as it stands and not looked up in the data folder.
    auto Full = Start({"-lsi", "-sfn", Home.File("full.ini")});
    EXPECT_EQ(Options.Internal.RunCount, 4);
}

TEST_F(SettingsChoice, DefaultsCanBeWrittenToAnIniFile) {
    {
        TRegistryEx Store;
        Store.Prefix = SettingsRootPrefix;
        Store.OpenSection("Internal");
        Store.WriteInteger("RunCount", 6);
        Store.Commit();
    }
    std::string HiveBefore = test::ReadFile(Hive());
    auto Holder = Start({"-dls", "-ssi"});
    // The 6 in the user store must be passed over, since "-dls" asks for the defaults.
    EXPECT_EQ(Options.Internal.RunCount, 0);
    EXPECT_TRUE(Holder->Save());
    // Without "-sfn" the file gets its standard name, and as this copy is not portable it goes to
    // the data folder and not beside the program.
    EXPECT_NE(test::ReadFile(GetDataFolder(4) + "Quenvale.ini").find("RunCount=1"), std::string::npos);
    // Comparing the whole file shows that the save left the user store alone.
    EXPECT_EQ(test::ReadFile(Hive()), HiveBefore);
}

TEST_F(SettingsChoice, SwitchesOverrideThePortableMode) {
    PortableMode = true;
    test::WriteFile(PortableIni(), "[\\Software\\Quenvale Word Processor\\Internal]\r\nRunCount=9");
    auto NoSave = Start({"-dss"});
    EXPECT_EQ(Options.Internal.RunCount, 9);
    // With "-dss" a save counts as successful although nothing is written; the file keeps 9 and
    // does not move to 10.
    EXPECT_TRUE(NoSave->Save());
    EXPECT_NE(test::ReadFile(PortableIni()).find("RunCount=9"), std::string::npos);

    auto FromStore = Start({"-lsr", "-ssr"});
    EXPECT_NE(dynamic_cast<TRegistryEx*>(&FromStore->Storage()), nullptr);
    // Nothing was saved to the user store before, so a 9 here would mean that the INI file had
    // been read in spite of "-lsr".
    EXPECT_EQ(Options.Internal.RunCount, 0);
    EXPECT_TRUE(FromStore->Save());
    EXPECT_NE(test::ReadFile(Hive()).find("\"RunCount\"=dword:00000001"), std::string::npos);
    EXPECT_NE(test::ReadFile(PortableIni()).find("RunCount=9"), std::string::npos);
}

TEST_F(SettingsChoice, AFailedSaveIsReportedAndTheOldFileStays) {
    PortableMode = true;
    // Creates a folder with the name of the INI file. Having something inside, it cannot simply be
    // replaced by a file, so the save is bound to fail.
    std::filesystem::create_directories(PortableIni() + "/in-the-way");
    auto Holder = Start({});
    EXPECT_FALSE(Holder->Save());
    // The count is one, so loading reported nothing and the single message comes from the save. It
    // must stop the test, as the next line reads the first message.
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(PortableIni()), std::string::npos);
    EXPECT_TRUE(FolderExists(PortableIni() + "/in-the-way"));
}

TEST_F(SettingsChoice, OwnersOfOtherValuesAreAskedAndOtherwiseTheirValuesAreCopied) {
    PortableMode = true;
    // The entries stand after Count here but before it in the checks below, so a match proves that
    // the save wrote the sections anew and did not leave the old text untouched.
    test::WriteFile(PortableIni(), "[\\Software\\Quenvale Word Processor\\ListGallery]\r\nCount=1\r\n0=gallery\r\n"
                                   "[\\Software\\Quenvale Word Processor\\FormatPalette]\r\nCount=1\r\n0=palette");
    auto Holder = Start({});
    // Writing to an INI file keeps what parts that did not load their values stored.
    EXPECT_TRUE(Holder->Save());
    std::string Text = test::ReadFile(PortableIni());
    EXPECT_NE(Text.find("ListGallery]\r\n0=gallery\r\nCount=1"), std::string::npos);
    EXPECT_NE(Text.find("FormatPalette]\r\n0=palette\r\nCount=1"), std::string::npos);

    bool SoundsSaved = false;
    // Returning true makes the text from the hook replace the stored "gallery". An INI value has
    // to fit on one line, so the backslash and line break in the text must come out as the
    // equivalent "\par ".
    Holder->Hooks.ListGalleryText = [](std::string& Rtf) {
        Rtf = "{\\rtf1 a\\\r\nb}";
        return true;
    };
    Holder->Hooks.SaveSounds = [&SoundsSaved](TSettingsStorage& S) {
        // The hook extends the prefix and does not put it back, so the saving code has to restore
        // it.
        S.Prefix += "Sounds\\";
        S.OpenSection("General Settings");
        SoundsSaved = true;
    };
    EXPECT_TRUE(Holder->Save());
    EXPECT_TRUE(SoundsSaved);
    Text = test::ReadFile(PortableIni());
    EXPECT_NE(Text.find("0={\\rtf1 a\\par b}"), std::string::npos);
    EXPECT_NE(Text.find("[\\Software\\Quenvale Word Processor\\Sounds\\General Settings]"), std::string::npos);
    // The prefix is the root again for what follows the sounds.
    EXPECT_NE(Text.find("[\\Software\\Quenvale Word Processor\\FormatPalette]"), std::string::npos);
}

} // namespace
} // namespace qv
