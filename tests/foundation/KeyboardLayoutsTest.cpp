/*
 * Checks how layout names become layouts, how a character is carried to the same key of another
 * layout, and how the language list and its history behave. The layout tests share one manager,
 * loaded once for the suite. The history tests follow a list from memory to an ini file and to the
 * options. The user language, the spelling hook and the options are process-wide state, so tests
 * set what they depend on before calling the code.
 */
#include "foundation/KeyboardLayouts.h"

#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "tests/TestSupport.h"
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace QV_FILE_NS {

class KeyboardLayoutsTest : public testing::Test {
protected:
    // The language comes first because InitLocaleDefaults derives the defaults from it. The third
    // name does not compile and is left out, so "de" ends up at index 2.
    static void SetUpTestSuite() {
        SetUserDefaultLangID(1033);
        InitLocaleDefaults();
        Manager.ReloadFrom({"us", "ru", "nosuchlayout", "de"}, 0);
    }
    static TLayoutManager Manager;
};
TLayoutManager KeyboardLayoutsTest::Manager;

TEST_F(KeyboardLayoutsTest, ListsTheLayoutsThatCompile) {
    ASSERT_EQ(Manager.Count(), 3);
    EXPECT_EQ(Manager.Items[0]->Language(), 1033);
    EXPECT_EQ(Manager.Items[1]->Language(), 1049);
    EXPECT_EQ(Manager.Items[1]->Name, "Russian (Russia)");
    EXPECT_EQ(Manager.Items[1]->Charset, RUSSIAN_CHARSET);
    EXPECT_EQ(Manager.Items[2]->XkbName, "de");
    EXPECT_NE(Manager.Items[0]->Handle, Manager.Items[2]->Handle);
    EXPECT_EQ(Manager.IndexOfLanguage(1031), 2);
    // No layout for 1036 was loaded, so the lookup falls back to the active index.
    EXPECT_EQ(Manager.IndexOfLanguage(1036), Manager.ActiveIndex);
    EXPECT_EQ(Manager.GetCurrentLayout(), Manager.Items[0]->Handle);
    // Plain keys are preferred: "q" needs no Shift, "Q" does.
    int16_t Q = Manager.Items[0]->KeyOfChar['q'];
    // Must stop here on failure: -1 | 0x100 is still -1, so the next check would pass if neither
    // character had a key.
    ASSERT_GE(Q, 0);
    EXPECT_EQ(Manager.Items[0]->KeyOfChar['Q'], Q | 0x100);
}

TEST_F(KeyboardLayoutsTest, TranslatesCharactersKeyByKey) {
    const TLayout& Us = *Manager.Items[0];
    const TLayout& Ru = *Manager.Items[1];
    const TLayout& De = *Manager.Items[2];
    struct Case {
        const TLayout* Source;
        const TLayout* Target;
        uint8_t From;
        uint8_t To;
    };
    // A byte is read in its own layout's code page: 0xE9 is й coming from Ru and gives 'q', but é
    // coming from Us, where no key types it.
    const Case Cases[] = {
        {&Us, &Ru, 'q', 0xE9},    // й in code page 1251
        {&Us, &Ru, 'Q', 0xC9},    // Й
        {&Us, &Ru, '[', 0xF5},    // х
        {&Ru, &Us, 0xE9, 'q'},
        {&Ru, &Us, 0xFF, 'z'},    // я
        {&Us, &De, 'y', 'z'},     // the same physical key
        {&De, &Us, 'z', 'y'},
        {&De, &Us, 0xFC, '['},    // ü
        {&Us, &Ru, 0xE9, 0xE9},   // no key of the source types é: unchanged
        {&Us, &Ru, '\t', ' '},    // a control character comes out as a blank
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Manager.TranslateChar(C.From, *C.Source, *C.Target), C.To) << int(C.From);
}

TEST(LangManager, NamesEveryLanguageOnce) {
    SetUserDefaultLangID(1033);
    TLangManager M;
    M.Fill();
    EXPECT_GT(M.Languages.size(), 150u);
    std::set<int32_t> Ids;
    for (const auto& L : M.Languages) EXPECT_TRUE(Ids.insert(L.second).second) << L.first;
    EXPECT_TRUE(Ids.count(1142));
    // Neighbours are compared as UTF-16 under language 1033; equal names are allowed, a descending
    // pair is not.
    for (size_t I = 1; I < M.Languages.size(); ++I)
        EXPECT_LE(CompareStringInLanguage(1033, CodePageToWide(M.Languages[I - 1].first, 1252),
                                          CodePageToWide(M.Languages[I].first, 1252), true),
                  0);
    EXPECT_EQ(M.GetLanguageName(1024), "<none>");
    EXPECT_EQ(M.GetLanguageName(int32_t(0x80000000)), "<none>");
    EXPECT_EQ(M.GetLanguageName(1031), "German (Germany)");
    EXPECT_EQ(M.GetLanguageName(1142), "Latin");
    EXPECT_EQ(M.GetLanguageName(0x7777), "<Another language (ID: 30583)>");
}

TEST(LangManager, HistoryKeepsTheLastEight) {
    TLangManager M;
    // The newest id goes to the front, so the ninth call pushes 1 off the end.
    for (int32_t Id = 1; Id <= 9; ++Id) M.AddToHistory(Id);
    EXPECT_EQ(M.History, (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2}));
    // An id already present moves to the front instead of being repeated, so nothing drops out.
    M.AddToHistory(5);
    EXPECT_EQ(M.History, (std::vector<int32_t>{5, 9, 8, 7, 6, 4, 3, 2}));

    std::vector<int32_t> Stored{1049, 1031, 1036};
    M.LoadHistory(&Stored);
    EXPECT_EQ(M.History, Stored);

    SetUserDefaultLangID(1033);
    auto Saved = SpellingEngineLanguages;
    SpellingEngineLanguages = [] { return std::vector<int32_t>{1031, 1036}; };
    // Without a stored list the history is built from the spelling languages. The user's 1033 is
    // appended only if missing; in the second list it keeps its middle place.
    M.LoadHistory(nullptr);
    EXPECT_EQ(M.History, (std::vector<int32_t>{1031, 1036, 1033}));
    SpellingEngineLanguages = [] { return std::vector<int32_t>{1031, 1033, 1036}; };
    M.LoadHistory(nullptr);
    EXPECT_EQ(M.History, (std::vector<int32_t>{1031, 1033, 1036}));
    SpellingEngineLanguages = Saved;
}

TEST(LangManager, HistoryIsStoredLetterByLetter) {
    test::TScratchFolder Folder;
    std::string File = Folder.File("history.ini");
    TLangManager M;
    std::vector<int32_t> Stored{1049, 1031, 1036};
    M.LoadHistory(&Stored);
    {
        // The block ends the writer's lifetime before the same file is opened for reading.
        TIniFile Out(File, true);
        M.SaveHistory(Out);
        Out.Commit();
    }
    TIniFile In(File, false);
    In.OpenSection("LangHistory");
    // The fallback -1 lies outside 0 to 8, so a missing count cannot pass for a real one.
    EXPECT_EQ(In.ReadInteger("Count", 0, 8, -1), 3);
    EXPECT_EQ(In.ReadInteger("A", 0, 65535, 0), 1049);
    EXPECT_EQ(In.ReadInteger("B", 0, 65535, 0), 1031);
    EXPECT_EQ(In.ReadInteger("C", 0, 65535, 0), 1036);

    // The options' copy: the user's language alone means nothing was stored.
    std::vector<int32_t> SavedHistory = OptionsHolder().LangHistory;
    SetUserDefaultLangID(1033);
    OptionsHolder().LangHistory = {1033};
    EXPECT_EQ(StoredLanguageHistory(), nullptr);
    OptionsHolder().LangHistory = {1031, 1033};
    ASSERT_NE(StoredLanguageHistory(), nullptr);
    EXPECT_EQ(*StoredLanguageHistory(), (std::vector<int32_t>{1031, 1033}));
    // The program's manager keeps the options' copy current.
    LangManager().LoadHistory(StoredLanguageHistory());
    LangManager().AddToHistory(1049);
    EXPECT_EQ(OptionsHolder().LangHistory, (std::vector<int32_t>{1049, 1031, 1033}));
    OptionsHolder().LangHistory = SavedHistory;
}

TEST(LangManager, FindLangRecord) {
    const TLangRecord Records[] = {{1033, 0}, {1031, 2}, {1033, 5}, {1036, 1}};
    // 1033 stands at indexes 0 and 2. The entry at 0 is passed over, so the answer is 2, and -1
    // once the range is cut to 1.
    EXPECT_EQ(FindLangRecord(Records, 3, 1033), 2);
    EXPECT_EQ(FindLangRecord(Records, 1, 1033), -1);
    EXPECT_EQ(FindLangRecord(Records, 3, 1049), -1);
}

} // namespace
} // namespace qv
