// The List Gallery: the built-in gallery against its table, picture bullets from
// the bullet folder, the stored gallery (replaced when damaged or incomplete),
// default indices, the editing operations and the round trip through the settings.
#include "panels/ListGallery.h"

#include "commands/FormatCommandServices.h"
#include "commands/ParagraphCommands.h"
#include "commands/ToolbarManager.h"
#include "document/Doc.h"
#include "document/Shape.h"
#include "foundation/FontManager.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "panels/ClipLibrary.h"
#include "panels/ControlBoardSettings.h"
#include "panels/ListPaneRefresh.h"
#include "tests/TestSupport.h"

#include <QImage>

#include <filesystem>

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// A private settings file, an empty clip library and a fresh gallery for each test.
class ListGalleryFixture : public ::testing::Test {
protected:
    test::TScratchFolder Folder;
    // Tests write to the global options, such as default indices and flags, so both saved copies
    // are put back in TearDown.
    TInternalOptions SavedInternal;
    std::string SavedClipLib;

    // The clip library folder and the settings storage are switched before the gallery is freed,
    // so the next LoadListGallery works from this test's own folder and settings.
    void SetUp() override {
        SavedInternal = Options.Internal;
        SavedClipLib = Options.ClipLib.ClipLibFolder;
        Options.ClipLib.ClipLibFolder = Folder.File("Clip Library");
        OptionsHolder().UseStorage(std::make_unique<TIniFile>(Folder.File("Quenvale.ini"), false));
        FreeListGallery();
    }
    // The hooks and service pointers are process-wide and may have been set by InstallListGallery.
    // They are cleared before the gallery and storage go, so a later test cannot call through them
    // into a gallery that no longer exists.
    void TearDown() override {
        OptionsHolder().Hooks.ListGalleryText = nullptr;
        ToolbarManagerHooks().ListGalleryCount = nullptr;
        SetGalleryListSource(nullptr);
        FormatCommandServices().ListFormatCommand = nullptr;
        SetStyleListFormatEditor(nullptr);
        ToolbarManagerHooks().DrawListGalleryItem = nullptr;
        ToolbarManagerHooks().UseListGalleryItem = nullptr;
        FreeListGallery();
        OptionsHolder().CloseStorage();
        Options.Internal = SavedInternal;
        Options.ClipLib.ClipLibFolder = SavedClipLib;
    }
    // The settings file holds the stored gallery text; the run reads it.
    void Store(const std::string& Rtf) {
        {
            // The inner scope ends the writer's life after its commit, before Reopen reads the
            // same file. The prefix puts the key under the root that the settings code reads.
            TIniFile Writer(Folder.File("Quenvale.ini"), true);
            Writer.Prefix = SettingsRootPrefix;
            Writer.WriteLongString("ListGallery", Rtf);
            Writer.Commit();
        }
        Reopen();
    }
    void Reopen() { OptionsHolder().UseStorage(std::make_unique<TIniFile>(Folder.File("Quenvale.ini"), false)); }
    // Returns the lists in document order, across all kinds. The pointers are not owned: they go
    // stale once an entry is deleted or the gallery is freed, so tests call this again after an
    // edit.
    std::vector<TAutoList*> Entries() {
        std::vector<TAutoList*> Out;
        for (const auto& L : ListGallery().Doc->Lists) Out.push_back(L.get());
        return Out;
    }
    // Gives an empty name when there is no font manager or the level's font index has no font, so
    // a missing font shows up as a failed comparison and not as a crash.
    static std::string FaceOf(const TListLevel& L) {
        const TRegFont* F = FontManagerExists() ? FontManager().Font(L.CharFormat[csFont]) : nullptr;
        return F ? F->GetFaceName() : "";
    }
    // Writes below the clip library folder set in SetUp. The assertion ends only this helper on
    // failure; the calling test goes on.
    void MakeBulletPicture(const std::string& Name, int Width, int Height) {
        const std::string Dir = Folder.File("Clip Library/Images/Bullets");
        std::filesystem::create_directories(Dir);
        QImage Image(Width, Height, QImage::Format_RGB32);
        Image.fill(Qt::red);
        ASSERT_TRUE(Image.save(QString::fromStdString(Dir + "/" + Name), "PNG"));
    }
};

// Builds level texts from codes because a level placeholder can be 0, which would end an ordinary
// literal. Text({0, '.'}) is two characters: the placeholder for the first level and a period.
WideString Text(std::initializer_list<int> Codes) {
    WideString S;
    for (int C : Codes) S += char16_t(C);
    return S;
}

TEST_F(ListGalleryFixture, BuiltInGalleryMatchesItsTable) {
    LoadListGallery(false);
    const auto E = Entries();
    ASSERT_EQ(E.size(), 20u);
    EXPECT_FALSE(ListGalleryChanged());
    // Ids do not rise with position: 65555 stands fifth, between 65539 and 65540. The order of the
    // entries is therefore checked by index and not derived from the ids.
    const int32_t Ids[] = {65536, 65537, 65538, 65539, 65555, 65540, 65541, 65542, 65543, 65544,
                           65545, 65546, 65547, 65548, 65549, 65550, 65551, 65552, 65553, 65554};
    for (size_t I = 0; I < 20; ++I) {
        EXPECT_EQ(E[I]->ListId, Ids[I]) << I;
        // Document order groups the kinds: bulleted at 0 to 7, numbered at 8 to 14, outlines at 15
        // to 19.
        EXPECT_EQ(E[I]->Kind(), I < 8 ? 0 : I < 15 ? 1 : 2) << I;
    }
    EXPECT_EQ(ListGallery().Kinds[0].size(), 8u);
    EXPECT_EQ(ListGallery().Kinds[1].size(), 7u);
    EXPECT_EQ(ListGallery().Kinds[2].size(), 5u);

    // The simple bulleted lists: one symbol code in Symbol or Wingdings.
    const std::pair<int, const char*> Bullets[] = {{0xB7, "Symbol"},    {0xB0, "Symbol"},    {0xA7, "Wingdings"},
                                                   {0x71, "Wingdings"}, {0x2D, "Symbol"},    {0x76, "Wingdings"},
                                                   {0xD8, "Wingdings"}, {0xFC, "Wingdings"}};
    for (size_t I = 0; I < 8; ++I) {
        const TListLevel& L = E[I]->Levels[0];
        // A symbol font's codes are kept in the symbol area (0xF000 + code).
        EXPECT_EQ(L.LevelText, Text({0xF000 + Bullets[I].first})) << I;
        EXPECT_TRUE(IsBulletStyle(L.NumberStyle)) << I;
        EXPECT_EQ(FaceOf(L), Bullets[I].second) << I;
        // The first indent is relative to the left one: 720 - 360 puts the bullet at 360 twips and
        // the text at 720.
        EXPECT_EQ(GetParFormatField(L.ParFormat, paFirstIndent), -360) << I;
        EXPECT_EQ(GetParFormatField(L.ParFormat, paLeftIndent), 720) << I;
        EXPECT_EQ(L.Follow, lfTab) << I;
    }
    // The simple numbered lists: style, text and alignment.
    const struct {
        int32_t Style;
        char16_t After;
        uint8_t Align;
    } Numbers[] = {{0, u'.', 0}, {0, u')', 0}, {1, u'.', 2}, {3, u'.', 0}, {4, u')', 0}, {4, u'.', 0}, {2, u'.', 2}};
    for (size_t I = 0; I < 7; ++I) {
        // The numbered lists start at 8 only because this test has no picture bullets, which would
        // push them further down.
        const TListLevel& L = E[8 + I]->Levels[0];
        EXPECT_EQ(L.NumberStyle, Numbers[I].Style) << I;
        EXPECT_EQ(L.LevelText, Text({0, Numbers[I].After})) << I;
        EXPECT_EQ(L.Alignment, Numbers[I].Align) << I;
        EXPECT_EQ(L.StartNumber, 1) << I;
        EXPECT_EQ(GetParFormatField(L.ParFormat, paLeftIndent), 720) << I;
    }
    // Outlines: a few levels of each against the table.
    const TAutoList& O1 = *E[15];
    // A placeholder is the zero-based index of the level whose number it shows, so the fourth
    // level shows just its own number in parentheses.
    EXPECT_EQ(O1.Levels[3].LevelText, Text({'(', 3, ')'}));
    EXPECT_EQ(O1.Levels[8].NumberStyle, nsLowerRoman);
    EXPECT_EQ(GetParFormatField(O1.Levels[8].ParFormat, paLeftIndent), 3240);
    const TAutoList& O2 = *E[16];
    // The ninth level repeats the numbers of all the levels above it, hence nine placeholders,
    // each followed by a period.
    EXPECT_EQ(O2.Levels[8].LevelText, Text({0, '.', 1, '.', 2, '.', 3, '.', 4, '.', 5, '.', 6, '.', 7, '.', 8, '.'}));
    // The hanging indent is wider here to hold the longer number: 2232 - 792 starts it at 1440
    // twips.
    EXPECT_EQ(GetParFormatField(O2.Levels[4].ParFormat, paLeftIndent), 2232);
    EXPECT_EQ(GetParFormatField(O2.Levels[4].ParFormat, paFirstIndent), -792);
    EXPECT_EQ(O2.Levels[4].Follow, lfTab);
    const TAutoList& O3 = *E[17];
    const int Codes[] = {0x76, 0xD8, 0xA7, 0xB7, 0xA8, 0xD8, 0xA7, 0xB7, 0xA8};
    for (int L = 0; L < 9; ++L) {
        EXPECT_EQ(O3.Levels[size_t(L)].LevelText, Text({0xF000 + Codes[L]})) << L;
        // Codes and fonts must agree: 0x76, 0xD8 and 0xA7 are taken from Wingdings, 0xB7 and 0xA8
        // from Symbol.
        EXPECT_EQ(FaceOf(O3.Levels[size_t(L)]), L == 0 || L == 1 || L == 2 || L == 5 || L == 6 ? "Wingdings" : "Symbol");
        EXPECT_EQ(GetParFormatField(O3.Levels[size_t(L)].ParFormat, paLeftIndent), 360 * (L + 1));
    }
    const TAutoList& O4 = *E[18];
    EXPECT_EQ(O4.Levels[0].LevelText, u"Article " + Text({0, '.'}));
    // Joins the first level's number and this level's own; with two digits for the latter the
    // result reads like "Section 1.01".
    EXPECT_EQ(O4.Levels[1].LevelText, u"Section " + Text({0, '.', 1}));
    EXPECT_EQ(O4.Levels[1].NumberStyle, nsDecimalTwoDigits);
    EXPECT_EQ(O4.Levels[1].Legal, 1);
    EXPECT_EQ(GetParFormatField(O4.Levels[3].ParFormat, paFirstIndent), -144);
    EXPECT_EQ(GetParFormatField(O4.Levels[3].ParFormat, paLeftIndent), 864);
    const TAutoList& O5 = *E[19];
    EXPECT_EQ(O5.Levels[0].NumberStyle, nsUpperRoman);
    EXPECT_EQ(O5.Levels[4].LevelText, Text({'(', 4, ')'}));
    EXPECT_EQ(GetParFormatField(O5.Levels[8].ParFormat, paLeftIndent), 5760);
    EXPECT_EQ(GetParFormatField(O5.Levels[8].ParFormat, paFirstIndent), 0);
}

TEST_F(ListGalleryFixture, PictureBulletsFollowTheBuiltInBulletsAndWidenTheIndent) {
    MakeBulletPicture("a.png", 16, 16);
    MakeBulletPicture("b.png", 400, 20);
    // A file that cannot be read as a picture gives no entry and does not stop the load, so 20
    // built-in entries and two pictures make 22.
    test::WriteFile(Folder.File("Clip Library/Images/Bullets/broken.png"), "not a picture");
    LoadListGallery(false);
    const auto E = Entries();
    ASSERT_EQ(E.size(), 22u);
    EXPECT_FALSE(ListGalleryChanged());
    for (size_t I = 0; I < 8; ++I) EXPECT_EQ(E[I]->Levels[0].PictureBullet, nullptr) << I;
    ASSERT_NE(E[8]->Levels[0].PictureBullet, nullptr);
    ASSERT_NE(E[9]->Levels[0].PictureBullet, nullptr);
    // The first numbered list, at index 8 without pictures, has moved to 10.
    EXPECT_EQ(E[10]->ListId, 65543);
    // One pixel counts as 15 twips, that is 96 pixels to the inch.
    EXPECT_EQ(E[8]->Levels[0].PictureBullet->Props.GoalWidth, 16 * 15);
    // 400 pixels = 6000 twips: the hanging indent grows in 90-twip steps to 6300.
    EXPECT_EQ(E[9]->Levels[0].PictureBullet->Props.GoalWidth, 6000);
    EXPECT_EQ(GetParFormatField(E[9]->Levels[0].ParFormat, paFirstIndent), -6300);
    // The left indent grows by the same 5940 twips (66 steps of 90) as the hanging indent, so the
    // bullet itself stays at 6660 - 6300 = 360.
    EXPECT_EQ(GetParFormatField(E[9]->Levels[0].ParFormat, paLeftIndent), 720 + 5940);
    // A small picture fits the hanging indent as it is.
    EXPECT_EQ(GetParFormatField(E[8]->Levels[0].ParFormat, paFirstIndent), -360);
    EXPECT_EQ(ListGallery().Kinds[0].size(), 10u);
}

// A library scanned before a picture arrived is scanned again before the bullet
// folder is read, and the Clip Library pane is told; while that pane is current
// on a shown board it keeps the library up to date itself.
TEST_F(ListGalleryFixture, TheClipLibraryIsScannedAgainBeforeTheBulletFolderIsRead) {
    const TViewOptions SavedView = Options.View;
    std::filesystem::create_directories(Folder.File("Clip Library/Images/Bullets"));
    // Scanning while the bullet folder is still empty leaves a library that does not know the
    // picture added next.
    ClipLibrary().Root.reset();
    ClipLibrary().Rescan();
    MakeBulletPicture("late.png", 16, 16);
    // Cleared marks ensure that those checked below were set by the load itself.
    PaneChangeMarks() = TPaneChangeMarks{};
    Options.View.ControlBoard = 0;
    LoadListGallery(false);
    ASSERT_EQ(Entries().size(), 21u);
    EXPECT_NE(Entries()[8]->Levels[0].PictureBullet, nullptr);
    EXPECT_TRUE(PaneChangeMarks().ClipLibraryChanged);
    EXPECT_TRUE(PaneChangeMarks().ClipLibraryRescan);
    // Without this the second load would find the gallery already built and not look at the
    // bullets again.
    FreeListGallery();
    MakeBulletPicture("later.png", 16, 16);
    PaneChangeMarks() = TPaneChangeMarks{};
    // Shows the board with the Clip Library as its current pane, the case in which the load leaves
    // scanning to the pane.
    Options.View.ControlBoard = 1;
    Options.View.CBAlign = 0;
    Options.View.DisCBTabs = 0;
    CBSetCurrentPane(Options.View, 0, cbpClipLibrary);
    LoadListGallery(false);
    // later.png is not picked up: 20 built-in entries plus late.png, known from the earlier scan.
    EXPECT_EQ(Entries().size(), 21u) << "the library as the pane last scanned it";
    EXPECT_FALSE(PaneChangeMarks().ClipLibraryChanged);
    Options.View = SavedView;
    PaneChangeMarks() = TPaneChangeMarks{};
    // The library is global, so its tree of this test's folder must not reach the next test.
    ClipLibrary().Root.reset();
}

TEST(ListGalleryIndent, WideningIsClampedAndNeedsBothIndents) {
    TListLevel L;
    L.ParFormat = ClearParFormat;
    SetParFormatField(L.ParFormat, paFirstIndent, -360);
    SetParFormatField(L.ParFormat, paLeftIndent, 720);
    // Two billion is close to the 32-bit maximum, so adding to the indents unclamped could
    // overflow.
    WidenPictureBulletIndent(L, 2000000000);
    EXPECT_GE(GetParFormatField(L.ParFormat, paFirstIndent), -PictureBulletIndentLimit);
    EXPECT_LE(GetParFormatField(L.ParFormat, paLeftIndent), PictureBulletIndentLimit);
    // Shows that the indent really was widened; the two bounds above would also hold for an
    // untouched -360.
    EXPECT_LT(GetParFormatField(L.ParFormat, paFirstIndent), -20000);
    TListLevel Unset;
    Unset.ParFormat = ClearParFormat;
    SetParFormatField(Unset.ParFormat, paLeftIndent, 720);
    WidenPictureBulletIndent(Unset, 6000);
    // With one indent unset there is nothing to widen from, so neither value changes.
    EXPECT_EQ(GetParFormatField(Unset.ParFormat, paFirstIndent), UnsetInt32);
    EXPECT_EQ(GetParFormatField(Unset.ParFormat, paLeftIndent), 720);
}

TEST_F(ListGalleryFixture, StoredGalleryWithoutAKindOrDamagedIsReplaced) {
    // Well-formed, but with only a bulleted and a numbered list. In the level text the first byte
    // is the length: '02 announces two characters, the placeholder 00 and a period.
    const std::string NoOutline =
        "{\\rtf1{\\*\\listtable{\\list\\listsimple{\\listlevel\\levelnfc23{\\leveltext\\'01\\'b7;}}\\listid1}"
        "{\\list\\listsimple{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid2}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}}}";
    // Besides the missing kind: plain text, a list cut off inside its level text, an override
    // naming a list that no table defines, and stray bytes before an empty table.
    const std::string Cases[] = {NoOutline,
                                 "not rtf at all",
                                 "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc999{\\leveltext\\'ff",
                                 "{\\rtf1{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}}",
                                 "{\\rtf1\xff\xfe{\\*\\listtable}}"};
    for (const std::string& Stored : Cases) {
        FreeListGallery();
        Store(Stored);
        // Raised by hand, since Store writes only the text. Falling back to the built-in gallery
        // must lower it again.
        Options.Internal.Flags |= ListGalleryChangedFlag;
        LoadListGallery(false);
        ASSERT_TRUE(ListGalleryLoaded());
        EXPECT_EQ(Entries().size(), 20u) << Stored;
        for (int K = 0; K < 3; ++K) EXPECT_FALSE(ListGallery().Kinds[size_t(K)].empty());
        EXPECT_FALSE(ListGalleryChanged());
    }
}

TEST_F(ListGalleryFixture, DefaultIndexBeyondItsKindFallsBackToTheFirst) {
    // There are seven numbered lists, so 12 is out of range and is itself reset to 0; 3 is valid
    // among the eight bulleted lists and stays.
    Options.Internal.DefNumList = 12;
    Options.Internal.DefBulList = 3;
    LoadListGallery(false);
    EXPECT_EQ(Options.Internal.DefNumList, 0);
    EXPECT_EQ(ListGalleryDefaultEntry(1)->ListId, 65543);
    EXPECT_EQ(ListGalleryDefaultEntry(0)->ListId, 65539);
}

TEST_F(ListGalleryFixture, NothingIsStoredWhenTheGalleryWasNotUsed) {
    std::string Rtf;
    // Asking for the text does not build a gallery; with none loaded the answer is false.
    EXPECT_FALSE(ListGalleryRtf(Rtf));
    InstallListGallery();
    Store("kept as it was");
    // Saving to a second file shows that the old text is carried over unread, even though it is no
    // valid gallery, and that saving does not trigger a load.
    OptionsHolder().SaveToIni(Folder.File("Saved.ini"));
    EXPECT_FALSE(ListGalleryLoaded());
    TIniFile Saved(Folder.File("Saved.ini"), false);
    Saved.Prefix = SettingsRootPrefix;
    EXPECT_EQ(Saved.ReadLongString("ListGallery", ""), "kept as it was");
}

TEST_F(ListGalleryFixture, EditingKeepsOrderAndDefaults) {
    LoadListGallery(false);
    // A reference to the live index, so positions in it shift with each edit; the default entry is
    // therefore also held by pointer.
    auto& Numbered = ListGallery().Kinds[1];
    SetListGalleryDefault(Numbered[3]);
    TAutoList* Default = Numbered[3];
    EXPECT_TRUE(IsListGalleryDefault(Default));
    // The default entry cannot be deleted; the one before it can, and the default stays.
    EXPECT_FALSE(DeleteListGalleryEntry(Default));
    ASSERT_TRUE(DeleteListGalleryEntry(Numbered[2]));
    // Removing the entry at 2 moves the default from 3 to 2, so the stored index has to follow.
    EXPECT_EQ(Options.Internal.DefNumList, 2);
    EXPECT_EQ(ListGalleryDefaultEntry(1), Default);
    EXPECT_EQ(Entries().size(), 19u);
    // Moving follows the default entry; the ends refuse.
    EXPECT_FALSE(MoveListGalleryEntry(Numbered[0], -1));
    EXPECT_FALSE(MoveListGalleryEntry(Numbered.back(), 1));
    ASSERT_TRUE(MoveListGalleryEntry(Default, -1));
    EXPECT_EQ(Numbered[1], Default);
    EXPECT_EQ(Options.Internal.DefNumList, 1);
    // Document order moves along with the kind's index: eight bulleted lists, then position 1
    // among the numbered ones.
    EXPECT_EQ(Entries()[9], Default);
    // A new outline goes after the last outline, a new bulleted list after the bulleted ones.
    TAutoList Outline;
    Outline.Assign(*ListGallery().Kinds[2][0]);
    // Entries are matched by their format, so another start number is enough to make this copy
    // unknown to the gallery.
    Outline.Levels[0].StartNumber = 5;
    EXPECT_EQ(FindListGalleryEntry(Outline), nullptr);
    TAutoList* AddedOutline = InsertListGalleryEntry(Outline);
    EXPECT_EQ(Entries().back(), AddedOutline);
    TAutoList Bullet;
    Bullet.Assign(*ListGallery().Kinds[0][0]);
    Bullet.Levels[0].LevelText = u"*";
    TAutoList* AddedBullet = InsertListGalleryEntry(Bullet);
    // Inserted at the end of its kind, not of the document: index 8 is the first place after the
    // eight built-in bullets.
    EXPECT_EQ(Entries()[8], AddedBullet);
    EXPECT_EQ(ListGallery().Kinds[0].back(), AddedBullet);
    EXPECT_EQ(FindListGalleryEntry(Bullet), AddedBullet);
}

TEST_F(ListGalleryFixture, ChangedGalleryRoundTripsThroughTheSettings) {
    MakeBulletPicture("a.png", 24, 24);
    LoadListGallery(false);
    TAutoList Bullet;
    Bullet.Assign(*ListGallery().Kinds[0][1]);
    Bullet.Levels[0].LevelText = u"+";
    Bullet.Levels[0].CharFormat[csFont] = UnsetInt32;   // a text bullet, not a symbol font's
    InsertListGalleryEntry(Bullet);
    // Together with the insertion and the move this changes content, count and order, all of which
    // must survive the save.
    ASSERT_TRUE(DeleteListGalleryEntry(ListGallery().Kinds[1][6]));
    MoveListGalleryEntry(ListGallery().Kinds[2][4], -1);
    SetListGalleryChanged(true);
    // Copies without their pictures, which belong to the gallery document.
    std::vector<std::unique_ptr<TAutoList>> Before;
    std::vector<bool> Pictures;
    auto Stripped = [](const TAutoList& L) {
        auto Copy = std::make_unique<TAutoList>();
        Copy->Assign(L);
        // Freeing the gallery would leave these pointers dangling, so whether a picture was there
        // is recorded separately.
        for (auto& Level : Copy->Levels) Level.PictureBullet = nullptr;
        return Copy;
    };
    for (TAutoList* L : Entries()) {
        Before.push_back(Stripped(*L));
        Pictures.push_back(L->Levels[0].PictureBullet != nullptr);
    }
    // Must come before SaveAll, which gets the gallery's text through the installed hook.
    InstallListGallery();
    {
        TIniFile Writer(Folder.File("Quenvale.ini"), true);
        OptionsHolder().SaveAll(Writer);
        Writer.Commit();
    }
    // Both steps are needed: reopening makes the saved file the source, and freeing makes the load
    // build the gallery from it and not keep the one in memory.
    Reopen();
    FreeListGallery();
    LoadListGallery(false);
    const auto After = Entries();
    ASSERT_EQ(After.size(), Before.size());
    for (size_t I = 0; I < After.size(); ++I) {
        EXPECT_TRUE(Stripped(*After[I])->SameFormat(*Before[I], 0)) << I;
        EXPECT_EQ(After[I]->Levels[0].PictureBullet != nullptr, Pictures[I]) << I;
    }
    // After the picture entry, which follows the built-in bullets.
    EXPECT_EQ(After[9]->Levels[0].LevelText, u"+");
}

TEST_F(ListGalleryFixture, RestoreBuildsTheBuiltInGalleryAgain) {
    LoadListGallery(false);
    ASSERT_TRUE(DeleteListGalleryEntry(ListGallery().Kinds[0][5]));
    // 3 is a valid index among five outlines, so its return to 0 comes from the restore and not
    // from the range check.
    Options.Internal.DefOutlList = 3;
    DiscardListGallery();
    // The entries are there without another LoadListGallery call, the deleted bullet among them.
    EXPECT_EQ(Entries().size(), 20u);
    EXPECT_EQ(Options.Internal.DefOutlList, 0);
}

} // namespace QV_FILE_NS
} // namespace qv
