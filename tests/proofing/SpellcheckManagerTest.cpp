/*
 * Checks which installed spellchecker answers for a language, how the spellcheck data folder is
 * filled, and how the results reach the query functions the document model uses. The manager tests
 * write small .qsp descriptors into a fixture folder, scan them and then search by language
 * number, so a descriptor has to be on disk before the scan. The set-up tests work on scratch
 * folders for the data and the system dictionaries. The missing-languages list and the installed
 * queries outlive a test, so tests that depend on them use guard objects to reset them.
 */
#include "proofing/SpellcheckManager.h"

#include "document/Services.h"
#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// The missing-languages list is process-wide: each test starts and ends with it empty.
struct TGlobalsGuard {
    TGlobalsGuard() { SpellcheckUnitStart(); }
    ~TGlobalsGuard() { SpellcheckUnitStart(); }
};

// Each descriptor is named after its language and holds just that key, so {1033, 2057} gives
// 1033.qsp and 2057.qsp. The fixture owns the manager, so it must stay alive while a test uses a
// spellchecker found through it.
std::unique_ptr<test::TManagerFixture> Installed(const std::vector<uint32_t>& Languages) {
    auto F = std::make_unique<test::TManagerFixture>();
    for (uint32_t L : Languages) WriteFile(F->Path(std::to_string(L) + ".qsp"), "[General]\r\nLanguage=" + std::to_string(L) + "\r\n");
    F->Manager->ScanDescriptors();
    return F;
}

// Zero can stand for "nothing found" because the scan takes up no spellchecker with language 0.
// Tests that need an initialised spellchecker, or the error from a failed start, pass true
// instead.
uint32_t Found(test::TManagerFixture& F, uint32_t Language) {
    TSpellchecker* S = F.Manager->FindSpellchecker(Language, false);
    return S ? S->Language : 0;
}

// The numbers are Windows language identifiers: the low ten bits give the primary language, the
// bits above them the region. 3084 is 3 * 1024 + 12 and 1036 is 1024 + 12, so both are French. A
// shared primary language is not always enough: 2068 and 1044 are both 20 below, and the Serbian,
// Croatian and Bosnian cases all share 26, yet script or variety rules some pairs out.
TEST(SpellcheckManager, FallbacksBetweenDialects) {
    struct TCase { const char* Name; std::vector<uint32_t> Installed; uint32_t Wanted; uint32_t Expected; };
    const std::vector<TCase> Cases{
        {"Canada uses British", {1033, 2057}, 4105, 2057},
        {"Philippines uses American", {1033, 2057}, 13321, 1033},
        {"US exact", {1033, 2057}, 1033, 1033},
        {"Australian only serves American", {3081}, 1033, 3081},
        {"Australian only serves British", {3081}, 2057, 3081},
        {"Serbian Latin uses Croatian", {1050}, 2074, 1050},
        {"Serbian Cyrillic Bosnia uses Serbian Cyrillic", {3098, 1050}, 7194, 3098},
        {"Bosnian Latin gets nothing from Serbian Cyrillic", {3098}, 5146, 0},
        {"Nynorsk is not Bokmal", {1044}, 2068, 0},
        {"Bokmal exact", {1044}, 1044, 1044},
        {"French Canada by the primary language", {1036}, 3084, 1036},
        {"German without any", {1036}, 1031, 0},
    };
    for (const TCase& C : Cases) {
        // A fresh guard and fixture for each case keep a language missed in one case from showing
        // up in the next.
        TGlobalsGuard Guard;
        auto F = Installed(C.Installed);
        EXPECT_EQ(Found(*F, C.Wanted), C.Expected) << C.Name;
    }
}

TEST(SpellcheckManager, CoverageAndMissingLanguages) {
    TGlobalsGuard Guard;
    auto F = Installed({3081, 1044, 1050});
    EXPECT_TRUE(F->Manager->SupportsLanguage(2057));
    EXPECT_FALSE(F->Manager->SupportsLanguage(2068));
    EXPECT_TRUE(F->Manager->SupportsLanguage(2074));    // sr-Latn by hr
    EXPECT_FALSE(F->Manager->SupportsLanguage(3098));   // sr-Cyrl
    // Five searches leave three entries, in the order first asked. The repeated 2057 is not added
    // twice and 1041 is left out because no package offers it. 2057 and 1033 are listed although
    // Australian English serves them: a substitute does not count as the language's own
    // dictionary.
    Found(*F, 2057);
    Found(*F, 2057);
    Found(*F, 1031);
    Found(*F, 1041);   // Japanese: no dictionary to be had
    Found(*F, 1033);
    EXPECT_EQ(SpellcheckGlobals().MissingLanguages, (std::vector<uint32_t>{2057, 1031, 1033}));
    // Each is told once which package gives it (the region's own where there is
    // one), and the program is never closed.
    TMessageBoxScript Script({mrOk, mrOk, mrOk});
    EXPECT_FALSE(OfferSpellcheckerDownloads());
    // Both calls together ask three questions for three languages, so a later offer does not
    // repeat itself.
    EXPECT_FALSE(OfferSpellcheckerDownloads());
    ASSERT_EQ(Script.Questions.size(), 3u);
    EXPECT_TRUE(test::Has(Script.Questions[0].Text, "hunspell-en-gb"));
    EXPECT_TRUE(test::Has(Script.Questions[1].Text, "hunspell-de-de"));
    EXPECT_TRUE(test::Has(Script.Questions[2].Text, "hunspell-en-us"));
    EXPECT_FALSE(test::Has(Script.Questions[2].Text, "hunspell-en-gb"));
}

TEST(SpellcheckManager, LanguageZeroGivesNoSpellchecker) {
    auto F = Installed({});
    WriteFile(F->Path("zero.qsp"), "[General]\r\nLanguage=0\r\n");
    WriteFile(F->Path("none.qsp"), "[General]\r\nEngine=hunspell\r\n");
    // The length is passed because the first byte is zero and would otherwise end the string at
    // once: three bytes and seven letters make 10.
    WriteFile(F->Path("junk.qsp"), std::string("\x00\xFF\x13garbage", 10));
    F->Manager->ScanDescriptors();
    EXPECT_TRUE(F->Manager->Spellcheckers.empty());
}

TEST(SpellcheckManager, OnlyADamagedDescriptorIsRenamedAside) {
    TGlobalsGuard Guard;
    TMessageBoxScript Script;
    auto F = Installed({1033});
    // Damaged after the scan: the descriptor no longer names a language.
    WriteFile(F->Path("1033.qsp"), "[General]\r\nLanguage=garbage\r\n");
    // A leftover from an earlier rename must not block the new one; its content is replaced by the
    // damaged descriptor.
    WriteFile(F->Path("1033._sc"), "an older one");
    EXPECT_EQ(F->Manager->FindSpellchecker(1033, true), nullptr);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Error initializing the \"" + F->Path("1033.qsp") + "\" spellchecker.");
    EXPECT_FALSE(FileExists(F->Path("1033.qsp")));
    EXPECT_EQ(ReadFile(F->Path("1033._sc")), "[General]\r\nLanguage=garbage\r\n");
    // The second search has no descriptor left to try, so it fails silently and the question count
    // stays at one.
    EXPECT_EQ(F->Manager->FindSpellchecker(1033, true), nullptr);
    EXPECT_EQ(Script.Questions.size(), 1u);
}

TEST(SpellcheckManager, InvalidateResultsMovesTheCounterAndClearsCaches) {
    auto F = Installed({1033});
    TSpellchecker* S = F->Manager->FindSpellchecker(1033, true);
    ASSERT_NE(S, nullptr);
    // The cache is filled by hand, so that an empty list afterwards can only come from the
    // invalidation.
    S->WordCaches['a'].push_back("apple");
    F->Manager->InvalidateResults();
    EXPECT_EQ(F->Manager->ChangeCounter, 2);
    EXPECT_TRUE(S->WordCaches['a'].empty());
}

// Setting up the spellcheck data folder from the shipped lexicons and the system's dictionaries.
class SpellcheckSetUp : public testing::Test {
protected:
    test::TScratchFolder Data, Hunspell;
    // Built from the two folders above, which therefore have to be declared first.
    TSpellcheckPlaces Places{Data.Path(), test::ShippedLexicons(), {Hunspell.Path()}};
    // Handed to every set-up call and updated by it, so a later run can know what an earlier one
    // did.
    std::string Remembered;

    void SetUp() override {
        // Debian's layout: fr.dic with locale-named links, en_US, and one dictionary in ISO 8859-1.
        for (const char* Ext : {".aff", ".dic"}) {
            fs::create_symlink(std::string("/usr/share/hunspell/fr") + Ext, Hunspell.File(std::string("fr") + Ext));
            // These links are relative and lead to fr in the same folder, so four names stand for
            // one dictionary and must yield one spellchecker.
            for (const char* Variant : {"fr_FR", "fr_BE", "fr_CA"})
                fs::create_symlink(std::string("fr") + Ext, Hunspell.File(std::string(Variant) + Ext));
            WriteFile(Hunspell.File(std::string("en_US") + Ext), "SET UTF-8\n");
        }
        // The encoding stands behind a comment line, so the set-up has to look past the first line
        // to find it.
        WriteFile(Hunspell.File("de_DE.aff"), "# German\nSET ISO8859-1\n");
        WriteFile(Hunspell.File("de_DE.dic"), "1\nHaus\n");
    }
    // Records content and write time, so even a rewrite with the same bytes shows up as a change.
    // A link is recorded by its target with a default time, because last_write_time would follow
    // it to the dictionary itself.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> Listing() const {
        std::map<std::string, std::pair<std::string, fs::file_time_type>> Out;
        for (const auto& E : fs::directory_iterator(Data.Path()))
            Out[E.path().filename().string()] = {fs::is_symlink(E.path()) ? fs::read_symlink(E.path()).string() : ReadFile(E.path().string()),
                                                  fs::symlink_status(E.path()).type() == fs::file_type::symlink ? fs::file_time_type{} : fs::last_write_time(E.path())};
        return Out;
    }
};

TEST_F(SpellcheckSetUp, EmptyFolderGetsEnglishAndOneSpellcheckerPerDictionaryFile) {
    SetUpSpellcheckFolder(Places, Remembered);
    TSpellcheckManager Manager(Data.Path());
    Manager.ScanDescriptors();
    std::vector<uint32_t> Languages;
    for (auto& S : Manager.Spellcheckers) {
        S->LoadDescriptor();
        Languages.push_back(S->Language);
    }
    std::sort(Languages.begin(), Languages.end());
    // 1033 and 2057 come from the shipped lexicons, 1031 from de_DE and 1036 from fr. The system's
    // en_US adds no second American spellchecker.
    EXPECT_EQ(Languages, (std::vector<uint32_t>{1031, 1033, 1036, 2057}));
    EXPECT_TRUE(test::Has(ReadFile(Data.File("de_DE.qsp")), "UTF=0"));
    EXPECT_FALSE(test::Has(ReadFile(Data.File("fr.qsp")), "UTF"));
    EXPECT_EQ(ReadFile(Data.File("en-US.qsp")), "[General]\r\nLanguage=1033");
    EXPECT_TRUE(SameFileBytes(Data.File("us.zlx"), Places.ShippedFolder + "us.zlx"));
    TSpellchecker* Uk = Manager.FindSpellchecker(2057, true);
    ASSERT_NE(Uk, nullptr);
    ASSERT_EQ(Uk->FixedLexicons.size(), 2u);
    // Find gives a negative number for an unknown word. The common English words are in the first
    // lexicon and the regional spellings in the second.
    EXPECT_GE(Uk->FixedLexicons[1].Lexicon->Find("colour"), 0);
    EXPECT_LT(Uk->FixedLexicons[1].Lexicon->Find("color"), 0);
    EXPECT_GE(Uk->FixedLexicons[0].Lexicon->Find("house"), 0);
    // Canadian French is served by the one French spellchecker.
    EXPECT_EQ(Manager.FindSpellchecker(3084, false), Manager.FindSpellchecker(1036, false));
}

TEST_F(SpellcheckSetUp, SecondStartChangesNothingAndRemovedStaysRemoved) {
    SetUpSpellcheckFolder(Places, Remembered);
    const auto First = Listing();
    const std::string FirstKeys = Remembered;
    SetUpSpellcheckFolder(Places, Remembered);
    EXPECT_EQ(Listing(), First);
    EXPECT_EQ(Remembered, FirstKeys);
    // The user uninstalls French and British English.
    for (const char* Name : {"fr.qsp", "fr.aff", "fr.dic", "en-GB.qsp", "uk.zlx"}) fs::remove(Data.File(Name));
    const auto Removed = Listing();
    SetUpSpellcheckFolder(Places, Remembered);
    EXPECT_EQ(Listing(), Removed);
    // A copy that differs from the shipped lexicon (an older build) is replaced.
    WriteFile(Data.File("english.zlx"), "old");
    SetUpSpellcheckFolder(Places, Remembered);
    EXPECT_TRUE(SameFileBytes(Data.File("english.zlx"), Places.ShippedFolder + "english.zlx"));
}

TEST(SpellcheckQueries, InstalledAnswersReachTheDocumentModel) {
    const TProofingQueries Saved = ProofingQueries();
    struct TRestore {
        TProofingQueries Saved;
        ~TRestore() {
            ProofingQueries() = Saved;
            ReplaceSpellcheckManager(nullptr);
        }
    } Restore{Saved};
    auto F = Installed({1033});
    WriteFile(F->Path("english.zlx"), test::MakeZlx({"Paris", "the"}));
    WriteFile(F->Path("us.zlx"), test::MakeZlx({"color"}));
    ReplaceSpellcheckManager(std::move(F->Manager));
    InstallProofingQueries();
    EXPECT_EQ(SpellcheckerCount(), 1);
    EXPECT_TRUE(HasSpellchecker(1033));
    // British English counts as covered because the American spellchecker stands in for it.
    EXPECT_TRUE(HasSpellchecker(2057));
    EXPECT_FALSE(HasSpellchecker(1036));
    EXPECT_EQ(DictionarySpelling(1033, "PARIS"), "Paris");
    EXPECT_EQ(DictionarySpelling(1033, "parsi"), "parsi");
    // The word list and the user dictionaries take possessive endings off.
    EXPECT_EQ(NormalizeWordForSpelling(1033, "John\x92s"), "John");
    EXPECT_EQ(NormalizeWordForSpelling(1033, "don\x92t"), "don't");
    EXPECT_FALSE(SpellcheckerRejects(1033, "the"));
    EXPECT_TRUE(SpellcheckerRejects(1033, "teh"));
    // The list holds "Paris", so the lower-case form is rejected even though a lookup by itself
    // ignores case.
    EXPECT_TRUE(SpellcheckerRejects(1033, "paris"));
    // Byte 0x9C is the oe ligature, written out as two letters; this works without a French
    // spellchecker installed.
    EXPECT_EQ(NormalizeWordForSpelling(1036, "c\x9Cur"), "coeur");
    EXPECT_TRUE(LanguageElidesArticles(1036));
    EXPECT_FALSE(LanguageElidesArticles(1033));
    EXPECT_TRUE(IsApostropheInLanguage(146, 1033));
    EXPECT_FALSE(IsApostropheInLanguage('-', 1033));
    const uint32_t Before = SpellChangeCounter();
    SpellcheckManager().InvalidateResults();
    EXPECT_EQ(SpellChangeCounter(), Before + 1);
}

} // namespace QV_FILE_NS
} // namespace qv
