// The font table: binding entries to families, finding and adding entries per
// character set, substitution, the interface's font lists and private fonts.
#include "foundation/Constants.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/SharedFont.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {
namespace QV_FILE_NS {

// A table over a known set of families instead of the installed ones.
struct TSyntheticTable : ::testing::Test {
    std::unique_ptr<TFontManager> M;
    // Read while the fixture is being built, before SetUp changes the setting, so TearDown puts
    // back the value from before the test.
    int32_t SavedDefault = DefaultCharset;

    // The order matters: the default set is pinned before the manager exists, and the entries made
    // from the installed fonts are dropped before the known families are read. With NextFaceId
    // back at 0, the face ids come out the same on every machine.
    void SetUp() override {
        DefaultCharset = ANSI_CHARSET;
        M = std::make_unique<TFontManager>();
        M->Fonts.clear();
        M->NextFaceId = 0;
        // Replaces the family list. Eight records leave four families, sorted by name: Arial 0,
        // Courier New 1, MS Mincho 2, Wingdings 3.
        M->EnumerateFamiliesFrom({
            {"Wingdings", SYMBOL_CHARSET, TMPF_VECTOR},
            {"Arial", ANSI_CHARSET, TMPF_VECTOR | FF_SWISS},
            {"Arial", RUSSIAN_CHARSET, TMPF_VECTOR | FF_SWISS},   // same face: not a second family
            {"@MS Mincho", SHIFTJIS_CHARSET, TMPF_VECTOR},        // vertical variant
            {"Terminal", OEM_CHARSET, TMPF_VECTOR},                // OEM only
            {"Fixedsys", ANSI_CHARSET, 0},                         // raster
            {"Courier New", ANSI_CHARSET, TMPF_VECTOR | FF_MODERN},
            {"MS Mincho", SHIFTJIS_CHARSET, TMPF_VECTOR},
        });
        // Binding an empty table adds one entry per family in family order, so entry and family
        // indexes agree and the next entry added gets index 4. The tests below count on both.
        M->BindFontTable();
    }
    void TearDown() override { DefaultCharset = SavedDefault; }
    // The result is used as an index without a check, so pass only names that are already in the
    // table.
    int32_t Entry(const char* Face) { return M->IndexOfFontName(Face); }
};

TEST_F(TSyntheticTable, EnumerationKeepsOneFamilyPerVectorFace) {
    std::vector<std::string> Names;
    for (auto& F : M->Families) Names.push_back(F->Name);
    // The order is by name, not by record: Wingdings was read first and stands last.
    EXPECT_EQ(Names, (std::vector<std::string>{"Arial", "Courier New", "MS Mincho", "Wingdings"}));
    EXPECT_EQ(M->Families[0]->Charset, ANSI_CHARSET);   // the first record's set
    // Binding gave every family one entry in its own set, with face ids from 0.
    ASSERT_EQ(M->Fonts.size(), 4u);
    for (int I = 0; I < 4; ++I) {
        EXPECT_TRUE(M->Fonts[I]->Installed);
        EXPECT_EQ(M->Fonts[I]->FaceId, I);
        EXPECT_EQ(M->Fonts[I]->Charset, M->Families[I]->Charset);
    }
}

// The steps build on each other: each request may add an entry that a later one is expected to
// find again, so moving a line changes the indexes.
TEST_F(TSyntheticTable, FindOrAddFontPerCharacterSet) {
    int32_t Arial = Entry("Arial"), Wingdings = Entry("Wingdings");
    // Names match whatever their case, and a face already present in the set asked for adds
    // nothing.
    EXPECT_EQ(M->FindOrAddFont("arial", ANSI_CHARSET, false), Arial);
    EXPECT_EQ(M->FindOrAddFont("Wingdings", ANSI_CHARSET, false), Wingdings);   // symbol faces keep their set
    EXPECT_EQ(M->FindOrAddFont("Arial", SYMBOL_CHARSET, false), Arial);         // text faces never take it
    EXPECT_EQ(M->FindOrAddFont("Arial", UnsetInt32, false), Arial);

    // The Russian record of Arial made no family and no entry of its own, so this request adds
    // one. It lands at index 4, after the four bound entries, and shares Arial's face id because
    // only the character set differs.
    int32_t ArialCyr = M->FindOrAddFont("Arial", RUSSIAN_CHARSET, false);
    EXPECT_EQ(ArialCyr, 4);
    EXPECT_EQ(M->Fonts[4]->FaceId, M->Fonts[Arial]->FaceId);
    // A missing face whose first word is a family: the family's entry in that set.
    EXPECT_EQ(M->FindOrAddFont("Arial Black", RUSSIAN_CHARSET, true), ArialCyr);
    // Arial has no entry in this set yet, so here an entry is added. It remembers the name asked
    // for in FaceName, while GetFaceName gives the family that stands in for it.
    int32_t Black = M->FindOrAddFont("Arial Black", EASTEUROPE_CHARSET, true);
    EXPECT_TRUE(M->Fonts[Black]->Installed);
    EXPECT_EQ(M->Fonts[Black]->FaceName, "Arial Black");
    EXPECT_EQ(M->Fonts[Black]->GetFaceName(), "Arial");

    // A missing face: two sets give two entries of one face.
    int32_t A = M->FindOrAddFont("Garamond", ANSI_CHARSET, true);
    int32_t B = M->FindOrAddFont("Garamond", GREEK_CHARSET, true);
    EXPECT_NE(A, B);
    EXPECT_FALSE(M->Fonts[A]->Installed);
    // An entry without a family has index -1 and keeps its own name as the face to use.
    EXPECT_EQ(M->Fonts[A]->FamilyIndex, -1);
    EXPECT_EQ(M->Fonts[A]->FaceId, M->Fonts[B]->FaceId);
    // With no set given, the ANSI entry is chosen over the Greek one, again whatever the case of
    // the name.
    EXPECT_EQ(M->FindOrAddFont("GARAMOND", UnsetInt32, true), A);
    EXPECT_EQ(M->FindOrAddFont("Garamond", GREEK_CHARSET, true), B);
    EXPECT_EQ(M->Fonts[B]->GetFaceName(), "Garamond");

    // A missing face that one file declared in the symbol set: asked for by its name
    // alone, it is still a text face, whatever was read before.
    int32_t SymbolSet = M->FindOrAddFont("Tahoma", SYMBOL_CHARSET, false);
    // Unlike Arial, Tahoma is no known family here, so nothing shows it to be a text face and the
    // symbol set is kept.
    EXPECT_EQ(M->Fonts[SymbolSet]->Charset, SYMBOL_CHARSET);
    int32_t Plain = M->FindOrAddFont("Tahoma", UnsetInt32, false);
    EXPECT_NE(Plain, SymbolSet);
    EXPECT_EQ(M->Fonts[Plain]->Charset, ANSI_CHARSET);
    EXPECT_EQ(M->Fonts[Plain]->FaceId, M->Fonts[SymbolSet]->FaceId);
    // Asking again in either way finds the same two entries, so repeated requests do not make the
    // table grow.
    EXPECT_EQ(M->FindOrAddFont("Tahoma", UnsetInt32, false), Plain);
    EXPECT_EQ(M->FindOrAddFont("Tahoma", SYMBOL_CHARSET, false), SymbolSet);
}

TEST_F(TSyntheticTable, GetFontForCharset) {
    int32_t Arial = Entry("Arial"), Wingdings = Entry("Wingdings");
    int32_t ArialId = M->Fonts[Arial]->FaceId, WingId = M->Fonts[Wingdings]->FaceId;
    // Wingdings exists only in the symbol set, so a request for ANSI comes back to its one entry.
    EXPECT_EQ(M->GetFontForCharset(WingId, ANSI_CHARSET), Wingdings);
    EXPECT_EQ(M->GetFontForCharset(ArialId, ANSI_CHARSET), Arial);
    // This looks up by face id, yet it adds the missing set just as a request by name does: Arial
    // in Greek becomes entry 4, and the second call below finds it.
    int32_t Greek = M->GetFontForCharset(ArialId, GREEK_CHARSET);
    EXPECT_EQ(Greek, 4);
    EXPECT_EQ(M->Fonts[Greek]->Charset, GREEK_CHARSET);
    EXPECT_TRUE(M->Fonts[Greek]->Installed);
    EXPECT_EQ(M->GetFontForCharset(ArialId, GREEK_CHARSET), Greek);
    EXPECT_EQ(M->GetFontForCharset(ArialId, SYMBOL_CHARSET), Arial);
    // An unknown face id has no name to make an entry from, so the answer is -1 and callers must
    // check for it.
    EXPECT_EQ(M->GetFontForCharset(999, ANSI_CHARSET), -1);
}

TEST_F(TSyntheticTable, SymbolEntryMissingFromItsOwnSetDoesNotLoop) {
    // A symbol family whose only entry is in another set (as after a font change)
    // gets a symbol entry instead of redirecting to itself for ever.
    M->Fonts[size_t(Entry("Wingdings"))]->Charset = ANSI_CHARSET;
    // No symbol entry is left to redirect to, so one has to be added under the same face id. The
    // last check shows that the next request finds it and adds no further one.
    int32_t I = M->FindOrAddFont("Wingdings", SYMBOL_CHARSET, false);
    EXPECT_EQ(M->Fonts[I]->Charset, SYMBOL_CHARSET);
    EXPECT_EQ(M->Fonts[I]->FaceId, M->Fonts[Entry("Wingdings")]->FaceId);
    EXPECT_EQ(M->FindOrAddFont("Wingdings", SYMBOL_CHARSET, false), I);
}

TEST_F(TSyntheticTable, BindingAfterFamiliesChange) {
    // Three faces that are no families get entries before the families change. Their indexes are
    // kept to show that binding again leaves each entry in its place.
    int32_t Garamond = M->FindOrAddFont("Garamond", ANSI_CHARSET, false);
    int32_t CourierBold = M->FindOrAddFont("Courier New Bold", ANSI_CHARSET, false);
    int32_t ArialBlack = M->FindOrAddFont("Arial Black", ANSI_CHARSET, false);
    size_t Before = M->Fonts.size();
    // Garamond appears; Wingdings goes.
    M->EnumerateFamiliesFrom({{"Arial", 0, TMPF_VECTOR}, {"Courier New", 0, TMPF_VECTOR}, {"Garamond", 0, TMPF_VECTOR},
                              {"MS Mincho", SHIFTJIS_CHARSET, TMPF_VECTOR}});
    M->BindFontTable();
    EXPECT_EQ(M->Fonts.size(), Before);   // every family already had an entry
    // The entry made while Garamond was missing is bound to the new family; no second entry is
    // added for it.
    EXPECT_TRUE(M->Fonts[Garamond]->Installed);
    EXPECT_EQ(M->Fonts[Garamond]->GetFaceName(), "Garamond");
    // An entry whose family is gone stays in the table under its own name and is only marked as
    // not installed, so an index held elsewhere still means the same face.
    EXPECT_FALSE(M->Fonts[Entry("Wingdings")]->Installed);
    EXPECT_EQ(M->Fonts[Entry("Wingdings")]->GetFaceName(), "Wingdings");
    // Of the entries whose shortened name is a family, only the last is bound.
    EXPECT_TRUE(M->Fonts[ArialBlack]->Installed);
    EXPECT_EQ(M->Fonts[ArialBlack]->GetFaceName(), "Arial");
    // Courier New Bold shortens to the family Courier New, but Arial Black was added after it and
    // is the one that gets bound.
    EXPECT_FALSE(M->Fonts[CourierBold]->Installed);
}

TEST_F(TSyntheticTable, SubstituteNames) {
    // With true, the answer must be an installed family: the substitutes are followed from name to
    // name until one is found, and an empty string means there is none.
    EXPECT_EQ(M->GetSubstituteName("Helvetica", true), "Arial");
    EXPECT_EQ(M->GetSubstituteName("helv", true), "Arial");            // Helv, Helvetica, Arial
    EXPECT_EQ(M->GetSubstituteName("Courier 10cpi", true), "");        // a cycle through Roman 10cpi
    // With false, the answer need not be installed, so the name itself comes back where the cycle
    // offers nothing better.
    EXPECT_EQ(M->GetSubstituteName("Courier 10cpi", false), "Courier 10cpi");
    EXPECT_EQ(M->GetSubstituteName("Tms Rmn", true), "");              // Times Roman... no Times New Roman here
    EXPECT_EQ(M->GetSubstituteName("Unknown Face", true), "");
    // The two lists run in parallel: the face at a position in the first is answered by the face
    // at the same position in the second. The match ignores case.
    M->RequestedFaces = {"Unknown Face"};
    M->ActualFaces = {"Courier New"};
    EXPECT_EQ(M->GetSubstituteName("unknown face", false), "Courier New");
    EXPECT_EQ(RemoveLastWord("Arial Black"), "Arial");
    // A single word leaves nothing, which tells the caller that there is no shorter name to try.
    EXPECT_EQ(RemoveLastWord("Arial"), "");
    EXPECT_EQ(RemoveLastWord("A"), "");
}

TEST_F(TSyntheticTable, FontNameLists) {
    // The favourites and option flags are saved and put back by hand, because TearDown restores
    // only the default character set.
    std::vector<std::string> SavedFavorites = M->FavoriteFonts();
    uint8_t SavedFlags = Options.General.Flags;
    M->FavoriteFonts() = {"Wingdings", "Not Installed", "arial"};
    TNameList List;
    Options.General.Flags |= 0x10;   // favourites only
    M->FillFontNameList(List);
    // Each name comes with its family index. The favourites keep their own order, the one that is
    // not installed is left out, and "arial" takes the family's spelling.
    EXPECT_EQ(List, (TNameList{{"Wingdings", 3}, {"Arial", 0}}));
    Options.General.Flags &= ~0x10;
    // The same list is passed again and ends with four names, not six, so filling starts by
    // emptying it. Favourites come first, then the other families in table order, none of them
    // twice.
    M->FillFontNameList(List);
    M->FavoriteFonts() = SavedFavorites;
    Options.General.Flags = SavedFlags;
    EXPECT_EQ(List, (TNameList{{"Wingdings", 3}, {"Arial", 0}, {"Courier New", 1}, {"MS Mincho", 2}}));
}

TEST_F(TSyntheticTable, ValidateFontName) {
    // The answers are used up in order: No and Yes for the unknown face, then OK for the blank
    // name. A question too many or too few would shift the later ones.
    TMessageBoxScript Script({mrNo, mrYes, mrOk});
    int Focused = 0;
    auto Focus = [&] { ++Focused; };

    int32_t Index = Entry("Courier New");
    EXPECT_FALSE(M->ValidateFontName(Index, "Fancy Face", Focus));
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "The \"Fancy Face\" font is unavailable on this system. Use this font anyway?");
    EXPECT_EQ(Script.Questions[0].OptionalId, 10);
    // After No, the caller's index must be untouched, so the old font stays in force.
    EXPECT_EQ(Index, Entry("Courier New"));
    EXPECT_TRUE(M->ValidateFontName(Index, "Fancy Face", Focus));
    EXPECT_EQ(M->Fonts[Index]->FaceName, "Fancy Face");
    EXPECT_EQ(M->Fonts[Index]->Charset, ANSI_CHARSET);   // the set of the entry it replaces
    // The callback has run once for each of the two questions, so it runs after Yes as well as
    // after No.
    EXPECT_EQ(Focused, 2);

    Index = UnsetInt32;
    EXPECT_TRUE(M->ValidateFontName(Index, "arial", Focus));   // known: no question
    EXPECT_EQ(Index, Entry("Arial"));
    EXPECT_EQ(Script.Questions.size(), 2u);

    Index = UnsetInt32;
    EXPECT_TRUE(M->ValidateFontName(Index, "", Focus));        // mixed fonts stay mixed
    EXPECT_EQ(Index, UnsetInt32);
    // With a real index there is a font to lose, so a blank name is refused with a message; only
    // the unset index lets it pass.
    Index = 0;
    EXPECT_FALSE(M->ValidateFontName(Index, "", Focus));
    ASSERT_EQ(Script.Questions.size(), 3u);
    EXPECT_EQ(Script.Questions[2].Text, "Font name cannot be blank.");
}

// ---------------------------------------------------------------------------
// The installed fonts

struct TSharedGraphics : ::testing::Test {
    // These tests use the process-wide FontManager() and ServiceBitmap, so each one runs between
    // its own create and free.
    void SetUp() override { CreateSharedGraphics(); }
    void TearDown() override { FreeSharedGraphics(); }
};

TEST_F(TSharedGraphics, StartUpMakesTheFixedEntries) {
    TFontManager& M = FontManager();
    ASSERT_NE(M.Font(M.TimesFont), nullptr);
    EXPECT_TRUE(M.Font(M.TimesFont)->Installed);
    EXPECT_EQ(M.Font(M.TimesFont)->GetFaceName(), "Times New Roman");
    EXPECT_EQ(M.Font(M.ArialFont)->GetFaceName(), "Arial");
    EXPECT_EQ(M.Font(M.SymbolFont)->FaceName, "Symbol");
    EXPECT_EQ(M.Font(M.WingdingsFont)->FaceName, "Wingdings");
    // Font() checks its range: one below the first index and one past the last both give null, not
    // a stray entry.
    EXPECT_EQ(M.Font(-1), nullptr);
    EXPECT_EQ(M.Font(M.FontCount()), nullptr);
    // Every installed family has an entry in its own set.
    for (size_t F = 0; F < M.Families.size(); ++F) {
        // The entry is searched for, as in this table it need not stand at its family's index.
        bool Found = false;
        for (auto& E : M.Fonts)
            Found = Found || (E->Installed && E->FamilyIndex == int32_t(F) && E->Charset == M.Families[F]->Charset);
        EXPECT_TRUE(Found) << M.Families[F]->Name;
    }
    // The same name gave an empty string in the synthetic table; here the chain ends at a family
    // that is installed.
    EXPECT_EQ(M.GetSubstituteName("Tms Rmn", true), "Times New Roman");
    ASSERT_NE(ServiceBitmap, nullptr);
    // ServiceDC points into the bitmap object, so it is valid only as long as ServiceBitmap lives.
    EXPECT_EQ(ServiceDC, &ServiceBitmap->DC);
}

TEST_F(TSharedGraphics, RefreshKeepsEveryIndex) {
    TFontManager& M = FontManager();
    // A face that no family matches is added first, since such an entry is the easiest to lose or
    // move when the families are read again.
    int32_t Missing = M.FindOrAddFont("Nowhere Sans", ANSI_CHARSET, false);
    size_t Count = M.Fonts.size();
    std::vector<std::string> Names;
    for (auto& E : M.Fonts) Names.push_back(E->GetFaceName());
    M.RefreshFonts();
    EXPECT_EQ(M.Fonts.size(), Count);
    for (size_t I = 0; I < Count; ++I) EXPECT_EQ(M.Fonts[I]->GetFaceName(), Names[I]);
    EXPECT_FALSE(M.Fonts[Missing]->Installed);
    EXPECT_EQ(CurrentSharedFont, nullptr);
}

// A copy of an installed font under a family name of its own, for private fonts.
std::string MakeRenamedFont(const std::string& Family) {
    // The source font is taken apart into its tables, the name table is swapped for a new one, and
    // the file is put together again with fresh offsets.
    std::string Src = test::ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    // Font files are big-endian. The uint8_t casts keep bytes from 0x80 up from turning negative
    // where char is signed.
    auto Be16 = [&](size_t At) { return uint32_t(uint8_t(Src[At]) << 8 | uint8_t(Src[At + 1])); };
    auto Be32 = [&](size_t At) { return Be16(At) << 16 | Be16(At + 2); };
    auto Put16 = [](std::string& S, uint32_t V) { S += char(V >> 8); S += char(V); };
    auto Put32 = [&](std::string& S, uint32_t V) { Put16(S, V >> 16); Put16(S, V & 0xFFFF); };
    // A name table with the family, style, full and PostScript names.
    std::u16string Wide(Family.begin(), Family.end());
    std::vector<std::pair<int, std::u16string>> Strings = {
        {1, Wide}, {2, u"Regular"}, {4, Wide}, {6, u"QuenvaleTestFace"}};
    std::string Name, Storage;
    Put16(Name, 0);
    Put16(Name, uint32_t(Strings.size()));
    // Where the texts begin: a header of 6 bytes and 12 for each record, so 6 + 12 * 4 = 54.
    Put16(Name, uint32_t(6 + 12 * Strings.size()));
    for (auto& [Id, Text] : Strings) {
        // Platform 3, encoding 1 and language 0x409 mean Windows, Unicode and US English.
        Put16(Name, 3); Put16(Name, 1); Put16(Name, 0x409); Put16(Name, uint32_t(Id));
        // Length and offset are in bytes, and the offset is taken before the text is added.
        // "Quenvale Test Face" has 18 characters, so it takes 36 bytes at 0 and "Regular" follows
        // at 36.
        Put16(Name, uint32_t(Text.size() * 2)); Put16(Name, uint32_t(Storage.size()));
        for (char16_t C : Text) Put16(Storage, C);
    }
    Name += Storage;
    uint32_t Tables = Be16(4);
    std::vector<std::pair<std::string, std::string>> Parts;
    for (uint32_t I = 0; I < Tables; ++I) {
        // The directory follows the 12-byte header, with 16 bytes per table: tag, checksum, offset
        // and length, hence the + 8 and + 12 below.
        size_t E = 12 + 16 * I;
        std::string Tag = Src.substr(E, 4);
        Parts.emplace_back(Tag, Tag == "name" ? Name : Src.substr(Be32(E + 8), Be32(E + 12)));
    }
    // The header can be copied as it is because the number of tables does not change.
    std::string Out = Src.substr(0, 12), Body;
    uint32_t Offset = 12 + 16 * Tables;
    for (auto& [Tag, Data] : Parts) {
        Out += Tag;
        Put32(Out, 0);
        // The offset counts from the start of the file and must be taken before Body grows.
        // Padding each table to four bytes keeps the next offset aligned, while the length written
        // is the one without padding.
        Put32(Out, Offset + uint32_t(Body.size()));
        Put32(Out, uint32_t(Data.size()));
        Body += Data;
        while (Body.size() % 4) Body += '\0';
    }
    return Out + Body;
}

TEST(PrivateFonts, APortableCopyAddsTheFontsOfItsFolder) {
    test::TScratchFolder Folder;
    // The subfolder and the upper-case extension are deliberate: the search must go below the
    // fonts folder and accept any case.
    std::filesystem::create_directories(Folder.File("fonts/sub"));
    test::WriteFile(Folder.File("fonts/sub/Private.TTF"), MakeRenamedFont("Quenvale Test Face"));
    bool SavedPortable = PortableMode;
    std::string SavedFolder = ProgramFolder;
    // Both settings must be in place before the manager is constructed, as its constructor looks
    // for the private fonts.
    PortableMode = true;
    ProgramFolder = Folder.Path();
    {
        TFontManager M;
        ASSERT_EQ(M.PrivateFontFiles.size(), 1u);
        EXPECT_NE(M.IndexOfFamily("Quenvale Test Face"), -1);
        TDeviceContext Dc;
        TLogFont Lf;
        // A negative height asks for the em size, here 16 pixels. The W is about 0.94 em wide,
        // which gives the 15 checked below.
        Lf.Height = -16;
        Lf.SetFaceName("Quenvale Test Face");
        Dc.SelectFont(CreateFontIndirect(Lf));
        EXPECT_EQ(Dc.GetTextFace(), "Quenvale Test Face");
        int32_t W = 0;
        Dc.GetCharWidth('W', 'W', &W);
        EXPECT_EQ(W, 15);   // Liberation Sans' W
    }
    PortableMode = SavedPortable;
    ProgramFolder = SavedFolder;
    // The first manager ended with its block, so a family still listed here would mean its private
    // font had stayed registered.
    TFontManager After;
    EXPECT_EQ(After.IndexOfFamily("Quenvale Test Face"), -1);   // removed with the manager
}

TEST(FontFiles, FamilyNamesAndStyleFromTheFile) {
    test::TScratchFolder Folder;
    test::WriteFile(Folder.File("f.ttf"), MakeRenamedFont("Quenvale Test Face"));
    TNameList Names, Files;
    for (const std::string& Path : {Folder.File("f.ttf"), std::string("/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf")}) {
        std::ifstream In(Path, std::ios::binary);
        char Head[12];
        // Reading the 12 header bytes leaves the stream at the table directory, where
        // ReadFontFileFamilyNames expects it.
        In.read(Head, 12);
        int Tables = uint8_t(Head[4]) << 8 | uint8_t(Head[5]);
        ReadFontFileFamilyNames(In, Tables, Path, Names, Files);
    }
    // Both calls add to the same lists, and the number beside each name matches the position of
    // its file in Files.
    EXPECT_EQ(Names, (TNameList{{"Quenvale Test Face", 0}, {"Liberation Serif", 1}}));
    ASSERT_EQ(Files.size(), 2u);
    EXPECT_EQ(Files[0].second, 0);
    EXPECT_EQ(Files[1].second, 3);   // bold and italic
    // A directory that points past the end of the file adds nothing.
    std::string Broken = MakeRenamedFont("X").substr(0, 400);
    // With 18 tables the directory ends at 12 + 16 * 18 = 300, so 400 bytes keep it whole but cut
    // off nearly all the data it points to.
    std::istringstream In(Broken);
    // Skips the header, as the read in the loop above did.
    In.seekg(12);
    TNameList N2, F2;
    ReadFontFileFamilyNames(In, 18, "broken", N2, F2);
    EXPECT_TRUE(N2.empty());
}

} // namespace
} // namespace qv
