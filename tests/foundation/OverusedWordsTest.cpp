/*
 * Exercises per-language word groups: how they are merged, indexed, looked up, cached on disk,
 * packed into a byte block and kept in the global options. SetUp and TearDown run around each
 * test, redirecting the data folder through XDG_DATA_HOME and saving and restoring the global
 * resource loader. The earlier tests work on a TOverusedWords_LangData directly, filled by
 * LoadOverusedLangData or by hand; groups set by hand pass through RebuildUserIndexes before they
 * are looked up. The last two tests add the layers above: a store that unpacks a block when data
 * is asked for, and the options that receive the packed result on commit.
 */
#include "foundation/OverusedWords.h"

#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "platform/Locale.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv {
namespace QV_FILE_NS {

// Keeps the per-user data folder (where the inflection cache goes) in a scratch folder.
class OverusedWordsTest : public testing::Test {
protected:
    // The order matters: the default language is set before InitLocaleDefaults, and XDG_DATA_HOME
    // is changed before ResetDataFolders, so that folders asked for afterwards lie under the
    // scratch folder.
    void SetUp() override {
        SetUserDefaultLangID(1033);
        InitLocaleDefaults();
        const char* Old = std::getenv("XDG_DATA_HOME");
        // Copied into a string because the setenv below may invalidate the pointer that getenv
        // returned.
        if (Old) OldDataHome = Old;
        setenv("XDG_DATA_HOME", Folder.Path().c_str(), 1);
        ResetDataFolders();
        SavedLoader = OverusedWordsResourceLoader;
    }
    void TearDown() override {
        OverusedWordsResourceLoader = SavedLoader;
        // An empty copy means there is no value to put back. A variable that was set but empty is
        // removed as well, which the XDG convention treats the same.
        if (OldDataHome.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", OldDataHome.c_str(), 1);
        ResetDataFolders();
    }
    // Takes the primary language number, as LangId holds it: French is 12, so its file is
    // infl12.tmp.
    std::string CacheFile(int Lang) const { return GetDataFolder(3) + "infl" + std::to_string(Lang) + ".tmp"; }

    test::TScratchFolder Folder;
    std::string OldDataHome;
    std::function<std::vector<std::string>(const std::string&)> SavedLoader;
};

// Returns the group numbers of the entries spelled exactly like Word, in index order and with
// duplicates kept, so a test can see how often a word was entered.
std::vector<std::string> GroupsOf(const TWordList& Index, const std::string& Word) {
    std::vector<std::string> Out;
    for (const auto& Item : Index.Items)
        if (Item.Word == Word) Out.push_back(std::to_string(Item.Value));
    return Out;
}

TEST_F(OverusedWordsTest, UserGroupsThatShareAWordBecomeOne) {
    TOverusedWords_LangData Data(9);
    // The first, second and fourth groups form a chain: "went" links the first two and "gone"
    // links the fourth to the second, although the cat group stands between them.
    Data.CustomInflections = {"go,went", "went,gone", "cat,cats", "gone, going"};
    Data.CustomHomophones = {"there,their", "to,too"};
    RebuildUserIndexes(Data);
    // Merging joins the texts with commas and leaves repeated words and the space before "going"
    // as they were. The index drops that space and lists "went" twice under group 0. Group numbers
    // are positions in the merged list, so "cats" moves from 2 to 1.
    EXPECT_EQ(Data.CustomInflections, (std::vector<std::string>{"go,went,went,gone,gone, going", "cat,cats"}));
    EXPECT_EQ(GroupsOf(Data.CustomInflectionIndex, "went"), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(GroupsOf(Data.CustomInflectionIndex, "going"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(GroupsOf(Data.CustomInflectionIndex, "cats"), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(InSameGroup(Data, "Go", "GONE", Data.CustomInflectionIndex));
    EXPECT_FALSE(InSameGroup(Data, "go", "cat", Data.CustomInflectionIndex));
    EXPECT_TRUE(InSameGroup(Data, "too", "to", Data.CustomHomophoneIndex));
}

TEST_F(OverusedWordsTest, BuiltInEnglishGroups) {
    // 1033 is 1024 + 9. The low ten bits hold the primary language, and LangId keeps that part.
    TOverusedWords_LangData Data(1033);
    EXPECT_EQ(Data.LangId, 9);
    LoadOverusedLangData(Data);
    EXPECT_TRUE(Data.Loaded);
    EXPECT_FALSE(Data.InflectionGroups.empty());
    EXPECT_TRUE(InSameGroup(Data, "Went", "GONE", Data.InflectionIndex));
    EXPECT_TRUE(InSameGroup(Data, "children", "child", Data.InflectionIndex));
    EXPECT_FALSE(InSameGroup(Data, "went", "child", Data.InflectionIndex));
    EXPECT_FALSE(InSameGroup(Data, "walked", "walk", Data.InflectionIndex));   // regular forms are not listed
    EXPECT_TRUE(InSameGroup(Data, "their", "they're", Data.HomophoneIndex));
    // "lay" is the past of "lie" and a verb of its own: both groups count.
    EXPECT_TRUE(InSameGroup(Data, "lay", "lain", Data.InflectionIndex));
    EXPECT_TRUE(InSameGroup(Data, "lay", "laid", Data.InflectionIndex));

    TWordList Target;
    // Finds the group of "Swam" regardless of case and appends its words in list order and list
    // spelling, the searched word included, with the given value 7.
    AddGroupWords(Data, "Swam", 7, Target, Data.InflectionIndex, Data.InflectionGroups);
    std::vector<std::string> Words;
    for (const auto& Item : Target.Items) {
        Words.push_back(Item.Word);
        EXPECT_EQ(Item.Value, 7);
    }
    EXPECT_EQ(Words, (std::vector<std::string>{"swim", "swims", "swam", "swum", "swimming"}));
    // A word without a group adds nothing, so the five words from before remain.
    AddGroupWords(Data, "nonword", 7, Target, Data.InflectionIndex, Data.InflectionGroups);
    EXPECT_EQ(Target.Count(), 5u);

    // The pairs are sorted and joined with CR LF, with no line break after the last one.
    EXPECT_EQ(Data.IgnoredPairs.Text(), "a,a\r\na,an\r\nan,an\r\nas,as\r\nof,of\r\nthe,the\r\nto,to");
    EXPECT_GE(Data.IgnoredPairs.IndexOf("THE,the"), 0);
}

TEST_F(OverusedWordsTest, ALanguageWithoutWordListsWritesNoCache) {
    TOverusedWords_LangData Data(7);
    LoadOverusedLangData(Data);
    EXPECT_TRUE(Data.InflectionIndex.Empty());
    EXPECT_TRUE(Data.HomophoneIndex.Empty());
    EXPECT_TRUE(Data.IgnoredPairs.Empty());
    EXPECT_FALSE(FileExists(CacheFile(7)));
}

TEST_F(OverusedWordsTest, TheSecondRunReadsTheCache) {
    int Calls = 0;
    // The lambda holds a reference to Calls, which ends with the test body. TearDown puts the
    // saved loader back before the next test can load anything.
    OverusedWordsResourceLoader = [&Calls](const std::string& Name) {
        ++Calls;
        // The byte \x0F stands for the start of the preceding word: after "va", the coded "s"
        // expands to "vas".
        return Name == "INFLECTEDFORMS_12" ? std::vector<std::string>{"aller,va,\x0F" "s,allons", "faire,fait"}
                                           : std::vector<std::string>{};
    };
    TOverusedWords_LangData First(12);
    LoadOverusedLangData(First);
    // One call for the inflections and one for the homophones.
    EXPECT_EQ(Calls, 2);
    ASSERT_TRUE(FileExists(CacheFile(12)));
    EXPECT_EQ(First.InflectionGroups[0], "aller,va,vas,allons");   // front coding undone

    TOverusedWords_LangData Second(12);
    LoadOverusedLangData(Second);
    EXPECT_EQ(Calls, 3);   // only the homophones came from the resource
    EXPECT_EQ(Second.InflectionGroups, First.InflectionGroups);
    EXPECT_TRUE(InSameGroup(Second, "Vas", "allons", Second.InflectionIndex));
    EXPECT_FALSE(InSameGroup(Second, "fait", "va", Second.InflectionIndex));

    // A damaged cache is not trusted: the lists come from the resource and the
    // cache is written anew.
    const std::string Damaged[] = {std::string("garbage"), test::ReadFile(CacheFile(12)).substr(0, 20)};
    // Both damaged contents were built while the good cache still existed, so writing the garbage
    // first does not affect the truncated copy.
    for (const std::string& Bytes : Damaged) {
        test::WriteFile(CacheFile(12), Bytes);
        TOverusedWords_LangData Third(12);
        int Before = Calls;
        LoadOverusedLangData(Third);
        // Two more calls mean that the inflections came from the resource again, not from the
        // damaged file.
        EXPECT_EQ(Calls, Before + 2);
        EXPECT_EQ(Third.InflectionGroups, First.InflectionGroups);
        EXPECT_NE(test::ReadFile(CacheFile(12)), Bytes);
    }
}

TEST_F(OverusedWordsTest, UserDataTravelsInOneBlock) {
    std::vector<std::unique_ptr<TOverusedWords_LangData>> Langs;
    Langs.push_back(std::make_unique<TOverusedWords_LangData>(9));
    Langs.push_back(std::make_unique<TOverusedWords_LangData>(7));
    // Untouched data is not stored.
    EXPECT_TRUE(PackLangCustomData(Langs).empty());

    Langs[1]->CustomInflections = {"gehen,ging,gegangen"};
    Langs[1]->UserWordList.SetText("Haus\r\nBaum");
    std::vector<uint8_t> Block = PackLangCustomData(Langs);
    ASSERT_FALSE(Block.empty());
    std::vector<std::unique_ptr<TOverusedWords_LangData>> Back;
    ASSERT_TRUE(UnpackLangCustomData(Block, Back));
    // English was left untouched, so German is the sole entry and sits at index 0.
    ASSERT_EQ(Back.size(), 1u);
    EXPECT_EQ(Back[0]->LangId, 7);
    EXPECT_EQ(Back[0]->CustomInflections, Langs[1]->CustomInflections);
    // The word list comes back sorted, not in the order it was entered.
    EXPECT_EQ(Back[0]->UserWordList.Text(), "Baum\r\nHaus");

    // Changed ignored pairs of English count as user data.
    Langs[0]->IgnoredPairs.SetText("a,a");
    // Back still holds one entry here. The count of two below shows that unpacking replaces the
    // old contents; appending would give three.
    ASSERT_TRUE(UnpackLangCustomData(PackLangCustomData(Langs), Back));
    ASSERT_EQ(Back.size(), 2u);
    EXPECT_EQ(Back[0]->IgnoredPairs.Text(), "a,a");
}

TEST_F(OverusedWordsTest, ADamagedBlockIsKeptAsStored) {
    std::vector<std::unique_ptr<TOverusedWords_LangData>> Langs;
    Langs.push_back(std::make_unique<TOverusedWords_LangData>(7));
    Langs[0]->CustomHomophones = {"mehr,Meer"};
    std::vector<uint8_t> Good = PackLangCustomData(Langs);
    std::vector<uint8_t> Cut(Good.begin(), Good.begin() + long(Good.size() / 2));
    std::vector<std::unique_ptr<TOverusedWords_LangData>> Back;
    EXPECT_FALSE(UnpackLangCustomData(Cut, Back));
    EXPECT_FALSE(UnpackLangCustomData({1, 2, 3}, Back));

    TOverusedWordsStore Store;
    // 1031 is 1024 + 7, so this asks for language 7. A block that cannot be unpacked still yields
    // a usable object, and the failure is remembered in Damaged.
    TOverusedWords_LangData& German = Store.Get(1031, Cut);
    EXPECT_TRUE(Store.Damaged);
    German.CustomInflections = {"x,y"};
    // With Damaged set, Pack hands back the stored bytes and drops the edit above, so user data
    // that could not be read is not overwritten.
    EXPECT_EQ(Store.Pack(Cut), Cut);

    TOverusedWordsStore Fresh;
    EXPECT_EQ(Fresh.Pack(Good), Good);   // never unpacked: written back unchanged
    TOverusedWords_LangData& Again = Fresh.Get(7, Good);
    EXPECT_FALSE(Fresh.Damaged);
    // Get does more than unpack: it also loads the built-in lists and builds the user indexes, so
    // the lookup below works without a call to RebuildUserIndexes.
    EXPECT_TRUE(Again.Loaded);
    EXPECT_TRUE(InSameGroup(Again, "MEHR", "meer", Again.CustomHomophoneIndex));
    // 1031 and 7 name the same language, so both lead to one object and no second entry is added.
    EXPECT_EQ(&Fresh.Get(1031, Good), &Again);
    EXPECT_EQ(Fresh.Langs.size(), 1u);
    Fresh.Get(1033, Good);
    EXPECT_EQ(Fresh.Langs.size(), 2u);
    ASSERT_TRUE(UnpackLangCustomData(Fresh.Pack(Good), Back));
    EXPECT_EQ(Back.size(), 1u);   // English untouched
}

TEST_F(OverusedWordsTest, TheOptionsHoldTheUserData) {
    // The options and the error hook are global, so both are saved here and put back at the end.
    // The checks in this test are EXPECTs, which carry on after a failure, so a failed check does
    // not skip that.
    std::vector<uint8_t> Saved = Options.OverusedWords.LangCustomData;
    auto SavedError = OptionsHolder().Hooks.ShowError;
    std::vector<std::string> Errors;
    OptionsHolder().Hooks.ShowError = [&Errors](const std::string& M) { Errors.push_back(M); };

    Options.OverusedWords.LangCustomData.clear();
    // Drops the data held in memory, so the next request has to read the options just changed.
    ResetOverusedWordsData();
    TOverusedWords_LangData& German = GetOverusedWordsLangData(1031);
    EXPECT_TRUE(OptionsHolder().Flags & 4);
    German.CustomInflections = {"gehen,ging"};
    // Edits made through the reference reach the options with this call. The reset that follows
    // then proves that the groups can be read back from there.
    CommitOverusedWordsData();
    EXPECT_FALSE(Options.OverusedWords.LangCustomData.empty());
    ResetOverusedWordsData();
    EXPECT_EQ(GetOverusedWordsLangData(1031).CustomInflections, (std::vector<std::string>{"gehen,ging"}));
    EXPECT_TRUE(Errors.empty());

    Options.OverusedWords.LangCustomData = {1, 2, 3};
    ResetOverusedWordsData();
    GetOverusedWordsLangData(1031).CustomInflections = {"x,y"};
    // A second language is requested from the same damaged block, yet the user sees one error in
    // total.
    GetOverusedWordsLangData(1033);
    CommitOverusedWordsData();
    EXPECT_EQ(Options.OverusedWords.LangCustomData, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Errors.size(), 1u);

    // The reset keeps the test's edits from reaching later tests, and the hook must go back
    // because the lambda refers to the local Errors.
    ResetOverusedWordsData();
    Options.OverusedWords.LangCustomData = Saved;
    OptionsHolder().Hooks.ShowError = SavedError;
}

} // namespace
} // namespace qv
