/*
 * Follows single spellcheckers from reading the descriptor through opening lexicons and user
 * changes to saving. Tests add a spellchecker straight to the manager's list, without a scan, and
 * usually call LoadDescriptor or Initialize themselves. Lexicons are shared through the manager
 * and counted by use, so a changed user dictionary is written when its last user lets go, and
 * stays with the manager if that write fails. Message boxes are scripted, which lets the tests
 * check both their text and their number. The last group works through the system's Hunspell
 * library.
 */
#include "proofing/Spellchecker.h"

#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "platform/Hunspell.h"
#include "proofing/SpellcheckManager.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace QV_FILE_NS {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class SpellcheckerTest : public testing::Test {
protected:
    test::TManagerFixture F;
    TMessageBoxScript Script;   // nothing is shown; every question is recorded

    // Writes the descriptor before the object is made, but leaves loading it to the test. The
    // manager owns the spellchecker through a pointer, so the returned reference stays valid when
    // more are added to the list.
    TSpellchecker& Add(const std::string& Name, const std::string& Descriptor) {
        WriteFile(F.Path(Name), Descriptor);
        F.Manager->Spellcheckers.push_back(std::make_unique<TSpellchecker>(*F.Manager, F.Path(Name)));
        return *F.Manager->Spellcheckers.back();
    }
    // Strips the folder, so that tests can compare names and their order without knowing the
    // scratch path.
    static std::vector<std::string> Names(const std::vector<TLexiconEntry>& List) {
        std::vector<std::string> Out;
        for (const TLexiconEntry& E : List) Out.push_back(ExtractFileName(E.FileName));
        return Out;
    }
};

TEST_F(SpellcheckerTest, SharedUserDictionaryDropsCommentsAndIsWrittenOnceAtTheLastRelease) {
    // Mixes both comment signs, a blank line, two kinds of line ending and unsorted words, so that
    // reading it has something to tidy up.
    const std::string Original = "#my words\r\n\r\nzebra\r\n;old\nApple";
    WriteFile(F.Path("shared.tlx"), Original);
    const std::string Descriptor = "[Editable Lexicons]\r\nCount=1\r\nLexicon1=shared.tlx\r\n";
    TSpellchecker& Us = Add("us.qsp", "[General]\r\nLanguage=1033\r\n" + Descriptor);
    TSpellchecker& Uk = Add("uk.qsp", "[General]\r\nLanguage=2057\r\n" + Descriptor);
    Us.Initialize();
    Uk.Initialize();
    ASSERT_TRUE(Us.Initialized && Uk.Initialized);
    ASSERT_EQ(F.Manager->SharedLexiconCount(), 1u);
    TSpellcheckLexicon* Shared = Us.EditableLexicons[0].Lexicon;
    ASSERT_EQ(Shared, Uk.EditableLexicons[0].Lexicon);
    // Each Initialize takes one reference to the same object, found by its file path.
    EXPECT_EQ(Shared->RefCount, 2);
    EXPECT_EQ(Shared->Words, (std::vector<std::string>{"Apple", "zebra"}));
    // Nobody has edited a word yet: dropping the comments and sorting are enough to mark the
    // lexicon for writing.
    EXPECT_TRUE(Shared->Changed);
    EXPECT_GE(Shared->Find("APPLE"), 0);
    Us.Finalize();
    // The first Finalize merely lowers the count from 2 to 1, so the file must still hold its old
    // text.
    EXPECT_EQ(ReadFile(F.Path("shared.tlx")), Original) << "written before the last release";
    Uk.Finalize();
    // The words are written sorted and joined by CR LF, with no line break after the last one.
    EXPECT_EQ(ReadFile(F.Path("shared.tlx")), "Apple\r\nzebra");
    EXPECT_EQ(F.Manager->SharedLexiconCount(), 0u);
    EXPECT_TRUE(Script.Questions.empty());
}

// A user dictionary that is listed but absent is an ordinary first start: Initialize creates an
// empty file and opens it. A compiled lexicon that cannot be read leads to a question instead.
TEST_F(SpellcheckerTest, MissingUserDictionaryIsCreatedEmptyWithoutAQuestion) {
    TSpellchecker& S = Add("us.qsp", "[General]\r\nLanguage=1033\r\n[Editable Lexicons]\r\nCount=1\r\nLexicon1=mine.tlx\r\n");
    S.Initialize();
    EXPECT_TRUE(FileExists(F.Path("mine.tlx")));
    EXPECT_EQ(ReadFile(F.Path("mine.tlx")), "");
    ASSERT_NE(S.EditableLexicons[0].Lexicon, nullptr);
    EXPECT_TRUE(Script.Questions.empty());
}

TEST_F(SpellcheckerTest, DamagedLexiconAsksWhetherToKeepIt) {
    std::string Damaged = test::MakeZlx({"alpha", "beta"});
    // Keeps the header whole and just four bytes behind it.
    Damaged.resize(ZlxHeaderSize + 4);
    // Answering No takes the entry off the list and marks the descriptor as changed, so that a
    // save will drop it. Answering Yes leaves both as they were. Either way the spellchecker
    // starts, just without that dictionary's words.
    for (int Answer : {int(mrNo), int(mrYes)}) {
        WriteFile(F.Path("broken.zlx"), Damaged);
        TSpellchecker& S = Add("x" + std::to_string(Answer) + ".qsp",
                               "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=broken.zlx\r\n");
        Script.Add(Answer);
        // The script goes on recording through both passes, so the check counts from here and not
        // from zero.
        const size_t Before = Script.Questions.size();
        S.Initialize();
        ASSERT_EQ(Script.Questions.size(), Before + 1);
        EXPECT_EQ(Script.Questions.back().Text, "Error loading spellcheck dictionary \"" + F.Path("broken.zlx") +
                                                     "\".\r\rDo you wish to retain this dictionary and make another attempt later?");
        EXPECT_TRUE(S.Initialized);
        EXPECT_EQ(S.FixedLexicons.size(), Answer == mrYes ? 1u : 0u);
        EXPECT_EQ(S.DescriptorChanged, Answer == mrNo);
    }
}

// Root may write anywhere, so the failed write is a target that cannot be replaced:
// a folder where the dictionary file was.
TEST_F(SpellcheckerTest, FailedWriteReportsTheErrorAndKeepsTheWords) {
    TSpellchecker& S = Add("us.qsp", "[General]\r\nLanguage=1033\r\n[Editable Lexicons]\r\nCount=1\r\nLexicon1=mine.tlx\r\n");
    S.Initialize();
    TSpellcheckLexicon* Mine = S.EditableLexicons[0].Lexicon;
    Mine->AddWord("quenvale");
    fs::remove(F.Path("mine.tlx"));
    // The inner folder keeps mine.tlx from being an empty folder, which a rename or delete could
    // still replace.
    fs::create_directories(F.Path("mine.tlx/blocked"));
    S.Finalize();
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Error writing file \"" + F.Path("mine.tlx") + "\".");
    // No spellchecker uses the lexicon any more, yet the manager has to keep it: it holds the only
    // copy of the added word.
    ASSERT_EQ(F.Manager->FindSharedLexicon(F.Path("mine.tlx")), Mine) << "the words were dropped";
    EXPECT_TRUE(Mine->Changed);
    fs::remove_all(F.Path("mine.tlx"));
    // With the obstacle gone, destroying the manager writes what is still marked as changed.
    F.Manager.reset();   // the end of the program tries again
    EXPECT_EQ(ReadFile(F.Path("mine.tlx")), "quenvale");
}

TEST_F(SpellcheckerTest, AddingAWordWithoutUserDictionaryMakesMyDictionary) {
    WriteFile(F.Path("My Dictionary 1.tlx"), "taken");
    TSpellchecker& S = Add("us.qsp", "[General]\r\nLanguage=1033\r\n");
    S.Initialize();
    // The number goes up until the name is free: 1 is taken by the file above, so 2 is offered.
    EXPECT_EQ(S.NewUserDictionaryName(), F.Path("My Dictionary 2.tlx"));
    // No user dictionary is listed and the index is -1, so the call creates one under the offered
    // name, adds it to the list and puts the word in it.
    ASSERT_TRUE(S.AddToUserDictionary("Quenvale", -1));
    ASSERT_EQ(Names(S.EditableLexicons), std::vector<std::string>{"My Dictionary 2.tlx"});
    EXPECT_GE(S.EditableLexicons[0].Lexicon->Find("quenvale"), 0);
    EXPECT_TRUE(S.DescriptorChanged);
    ASSERT_TRUE(S.SaveDescriptor());
    // The descriptor gets the bare file name, without the folder.
    EXPECT_TRUE(test::Has(ReadFile(F.Path("us.qsp")), "[Editable Lexicons]\r\nCount=1\r\nLexicon1=My Dictionary 2.tlx"));
    const int32_t Before = F.Manager->ChangeCounter;
    S.IgnoreAll("zorp");
    // An ignored word changes earlier results, so the counter has to move for them to be checked
    // again.
    EXPECT_EQ(F.Manager->ChangeCounter, Before + 1);
}

TEST_F(SpellcheckerTest, EditingAUserDictionaryGoesThroughTheListEditor) {
    std::string Caption, Label;
    // Stands in for the dialog: it changes the words in place, and returning true means the user
    // accepted them.
    F.Manager->Hooks.EditStringList = [&](std::vector<std::string>& Words, const std::string& C, const std::string& L,
                                          uint16_t Language) {
        Caption = C, Label = L;
        Words.push_back("the quick brown fox jumps");
        return true;
    };
    WriteFile(F.Path("mine.tlx"), "zebra");
    TSpellchecker& S = Add("us.qsp", "[General]\r\nLanguage=1033\r\n[Editable Lexicons]\r\nCount=1\r\nLexicon1=mine.tlx\r\n");
    S.Initialize();
    const int32_t Before = F.Manager->ChangeCounter;
    S.EditUserDictionary(0);
    EXPECT_EQ(Caption, "Dictionary \"mine.tlx\"");
    EXPECT_EQ(Label, "&Words:");
    // Five words have four spaces between them, and it is the spaces that are counted.
    EXPECT_EQ(S.LongestPhrase, 4);
    EXPECT_EQ(F.Manager->ChangeCounter, Before + 1);
    S.Finalize();
    // The hook put the phrase after "zebra"; the file has it first, so the list is sorted again
    // after editing.
    EXPECT_EQ(ReadFile(F.Path("mine.tlx")), "the quick brown fox jumps\r\nzebra");
}

TEST_F(SpellcheckerTest, IgnoreAllSurvivesReinitialize) {
    TSpellchecker& S = Add("us.qsp", "[General]\r\nLanguage=1033\r\n");
    S.Initialize();
    S.IgnoreAll("zorp");
    S.Reinitialize();
    ASSERT_TRUE(S.Initialized);
    ASSERT_NE(S.SessionLexicon, nullptr);
    EXPECT_GE(S.SessionLexicon->Find("zorp"), 0);
    // The session lexicon comes last and must be there once. A restart that added it again without
    // emptying the active list would leave it there twice.
    EXPECT_EQ(S.ActiveLexicons.back(), S.SessionLexicon.get());
    EXPECT_EQ(std::count(S.ActiveLexicons.begin(), S.ActiveLexicons.end(), S.SessionLexicon.get()), 1);
    // A full stop and start differs from Reinitialize in this one respect: the session words are
    // not carried over.
    S.Finalize();
    S.Initialize();
    EXPECT_LT(S.SessionLexicon->Find("zorp"), 0) << "a new start forgets Ignore All";
}

TEST_F(SpellcheckerTest, BuiltInSetOnlyWhenAllItsFilesExistAndOnlyOnce) {
    WriteFile(F.Path("english.zlx"), test::MakeZlx({"colour", "the"}));
    TSpellchecker& Us = Add("us.qsp", "[General]\r\nLanguage=1033\r\n");
    Us.LoadDescriptor();
    EXPECT_TRUE(Us.FixedLexicons.empty()) << "us.zlx is missing";
    WriteFile(F.Path("us.zlx"), test::MakeZlx({"color"}));
    // Loading again takes a fresh look at the folder, so the set appears as soon as its second
    // file exists.
    Us.LoadDescriptor();
    EXPECT_EQ(Names(Us.FixedLexicons), (std::vector<std::string>{"english.zlx", "us.zlx"}));
    ASSERT_TRUE(Us.SaveDescriptor());
    Us.LoadDescriptor();
    // The set is filled in on loading, so a load after a save must still give two names, not four.
    EXPECT_EQ(Names(Us.FixedLexicons), (std::vector<std::string>{"english.zlx", "us.zlx"}));
    Us.Initialize();
    EXPECT_EQ(F.Manager->SharedLexiconCount(), 2u);
    // French has its own compiled set when the file is there.
    WriteFile(F.Path("fran\xC3\xA7" "ais.zlx"), test::MakeZlx({"\xE9l\xE8ve", "fran\xE7" "ais"}, 1036));
    TSpellchecker& Fr = Add("fr.qsp", "[General]\r\nLanguage=1036\r\n");
    Fr.Initialize();
    // File names are in UTF-8, while the words inside are in Windows-1252. The literal is split
    // because the "a" that follows would be read as part of the hex escape.
    ASSERT_EQ(Names(Fr.FixedLexicons), std::vector<std::string>{"fran\xC3\xA7" "ais.zlx"});
    // Ignoring case has to work for accented letters too: 0xC9 must match 0xE9.
    EXPECT_GE(Fr.FixedLexicons[0].Lexicon->Find("\xC9L\xC8VE"), 0);   // ÉLÈVE
    // A Hunspell spellchecker has exactly its one dictionary.
    TSpellchecker& Hun = Add("h.qsp", "[General]\r\nLanguage=1033\r\nEngine=hunspell\r\n");
    // Both English files are in the folder by now, so an empty list shows that the built-in set is
    // not offered to this engine.
    Hun.LoadDescriptor();
    EXPECT_TRUE(Hun.FixedLexicons.empty());
}

TEST_F(SpellcheckerTest, DescriptorKeysAndDefaults) {
    // Of the five entries two survive. Folders are cut off at either kind of slash, leaving fr.dic
    // and x.tlx, while "..", "." and the empty name are dropped. A descriptor can therefore only
    // name files in its own folder.
    TSpellchecker& S = Add("fr.qsp", "[General]\r\nLanguage=1036\r\nEngine=hunspell\r\n[Fixed Lexicons]\r\nCount=5\r\n"
                                     "Lexicon1=../../etc/fr.dic\r\nLexicon2=..\r\nLexicon3=\r\nLexicon4=.\r\nLexicon5=sub\\x.tlx\r\n");
    S.LoadDescriptor();
    ASSERT_TRUE(S.Loaded);
    EXPECT_TRUE(S.Hunspell);
    EXPECT_TRUE(S.Utf) << "UTF absent means UTF-8";
    EXPECT_TRUE(S.ZuzedIrudCollectsWords);
    EXPECT_EQ(Names(S.FixedLexicons), (std::vector<std::string>{"fr.dic", "x.tlx"}));
    for (const TLexiconEntry& E : S.FixedLexicons) EXPECT_EQ(ExtractFilePath(E.FileName), F.Folder.Path());
    EXPECT_FALSE(S.PluralDeterminers.empty());
    ASSERT_TRUE(S.SaveDescriptor());
    std::string Text = ReadFile(F.Path("fr.qsp"));
    // Values equal to the default are left out on saving; the second save below shows them written
    // once they differ.
    EXPECT_FALSE(test::Has(Text, "UTF"));
    EXPECT_FALSE(test::Has(Text, "ZuzedIrud"));
    S.Utf = false;
    S.ZuzedIrudCollectsWords = false;
    ASSERT_TRUE(S.SaveDescriptor());
    Text = ReadFile(F.Path("fr.qsp"));
    EXPECT_TRUE(test::Has(Text, "UTF=0"));
    EXPECT_TRUE(test::Has(Text, "ZuzedIrudCollectsWords=0") || test::Has(Text, "ZuzedIrudCollectsWords=false"));
}

TEST_F(SpellcheckerTest, AutocorrectExceptionsWithoutSeparatorsBecomeWords) {
    // Six entries give three words: "a b" has a space, "x/y" a slash, and one is empty. Full stops
    // and hyphens do not separate. The order ignores case, otherwise "IDs" would come before
    // "co-op".
    F.Manager->Hooks.AutocorrectExceptionLists = [](uint32_t) {
        return std::vector<std::string>{"e.g.", "a b", "", "co-op", "x/y", "IDs"};
    };
    TSpellchecker& S = Add("us.qsp", "[General]\r\nLanguage=1033\r\n");
    S.Initialize();
    ASSERT_NE(S.AutocorrectExceptions, nullptr);
    EXPECT_EQ(S.AutocorrectExceptions->Words, (std::vector<std::string>{"co-op", "e.g.", "IDs"}));
    EXPECT_NE(std::find(S.ActiveLexicons.begin(), S.ActiveLexicons.end(), S.AutocorrectExceptions.get()),
              S.ActiveLexicons.end());
}

TEST_F(SpellcheckerTest, FailedDescriptorWriteIsReported) {
    TSpellchecker& S = Add("us.qsp", "[General]\r\nLanguage=1033\r\n");
    S.LoadDescriptor();
    S.AddLexiconFile(F.Path("extra.tlx"), 2);
    fs::remove(F.Path("us.qsp"));
    fs::create_directories(F.Path("us.qsp/blocked"));
    EXPECT_FALSE(S.SaveDescriptor());
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Error writing file \"" + F.Path("us.qsp") + "\".");
    // The flag may be cleared only after a successful write, or the added lexicon would be lost
    // from the descriptor.
    EXPECT_TRUE(S.DescriptorChanged) << "a later save tries again";
    fs::remove_all(F.Path("us.qsp"));
}

TEST_F(SpellcheckerTest, PhraseLengthAndDownloadTable) {
    TSpellchecker& S = Add("us.qsp", "[General]\r\nLanguage=1033\r\n");
    S.NoteEntryLength("a b");
    // One space does not bring the value below 3.
    EXPECT_EQ(S.LongestPhrase, 3);
    S.NoteEntryLength("a b c d e");
    EXPECT_EQ(S.LongestPhrase, 4);
    S.NoteEntryLength(std::string(30, ' '));
    // Thirty spaces are cut to the upper limit of 11, so one odd entry cannot make the phrase
    // search grow without end.
    EXPECT_EQ(S.LongestPhrase, 11);
    EXPECT_EQ(SpellcheckerDownloads[size_t(SpellcheckerDownloadIndex(1036))].Package, std::string("hunspell-fr"));
    EXPECT_EQ(SpellcheckerDownloads[size_t(SpellcheckerDownloadIndex(3084))].Code, std::string("fr"));
    EXPECT_EQ(SpellcheckerDownloads[size_t(SpellcheckerDownloadIndex(2068))].Code, std::string("no_nynorsk"));
    // This is 3092, region 3 of primary language 20. Norwegian is not matched by its primary
    // language alone, whereas 3084 above does get the French entry. The result -1 must be ruled
    // out before it is used as an index.
    EXPECT_EQ(SpellcheckerDownloadIndex(1044 | (3 << 10)), -1);
    EXPECT_EQ(SpellcheckerDownloadIndex(1041), -1);
}

// Hunspell through the system library, with Debian's dictionaries.
class HunspellTest : public SpellcheckerTest {
protected:
    // Links the system's files into the fixture folder and describes them. Lexicon2 is always
    // written, but it is read only when Count is 2.
    TSpellchecker& HunspellChecker(const std::string& Stem, uint32_t Lang, int Count = 1) {
        for (const char* Ext : {".aff", ".dic"}) {
            // Taking the error code keeps a link that already exists from throwing.
            std::error_code Ec;
            fs::create_symlink("/usr/share/hunspell/" + Stem + Ext, F.Path(Stem + Ext), Ec);
        }
        std::string D = "[General]\r\nLanguage=" + std::to_string(Lang) + "\r\nEngine=hunspell\r\n[Fixed Lexicons]\r\nCount=" +
                        std::to_string(Count) + "\r\nLexicon1=" + Stem + ".dic\r\nLexicon2=other.dic\r\n";
        return Add(Stem + ".qsp", D);
    }
};

TEST_F(HunspellTest, EnglishAndFrenchWordsAndSuggestions) {
    if (!FileExists("/usr/share/hunspell/fr.dic") || !FileExists("/usr/share/hunspell/en_US.dic"))
        GTEST_SKIP() << "hunspell-en-us and hunspell-fr are needed";
    TSpellchecker& En = HunspellChecker("en_US", 1033);
    En.Initialize();
    ASSERT_TRUE(En.Initialized);
    ASSERT_EQ(En.FixedLexicons.size(), 1u);
    EXPECT_EQ(En.FixedLexicons[0].Lexicon->Kind, lkCompiled);
    // The words stay inside the Hunspell library, so the lexicon object itself counts none.
    EXPECT_EQ(En.FixedLexicons[0].Lexicon->Count(), 0);
    EXPECT_TRUE(En.HunspellSpell("color"));
    EXPECT_FALSE(En.HunspellSpell("colr"));
    const std::vector<AnsiString> Suggestions = En.HunspellSuggestions("colr");
    EXPECT_NE(std::find(Suggestions.begin(), Suggestions.end(), "color"), Suggestions.end());
    TSpellchecker& Fr = HunspellChecker("fr", 1036);
    Fr.Initialize();
    ASSERT_TRUE(Fr.Initialized);
    EXPECT_TRUE(Fr.HunspellSpell("\xE9l\xE8ve"));   // élève, in Windows-1252
    EXPECT_TRUE(Fr.HunspellSpell("bonjour"));
    EXPECT_FALSE(Fr.HunspellSpell("bonjuor"));
    EXPECT_FALSE(Fr.HunspellSuggestions("bonjuor").empty());
    // Text is kept in Windows-1252 and converted for a UTF-8 dictionary: the byte E9 becomes C3
    // A9.
    EXPECT_EQ(Fr.HunspellWord("\xE9l\xE8ve"), "\xC3\xA9l\xC3\xA8ve");
    Fr.Utf = false;   // a dictionary in the language's own code page gets the bytes as they are
    EXPECT_EQ(Fr.HunspellWord("\xE9l\xE8ve"), "\xE9l\xE8ve");
    Fr.Utf = true;
    Fr.Finalize();
    EXPECT_EQ(Fr.HunspellHandle, nullptr);
}

TEST_F(HunspellTest, TwoFixedLexiconsDoNotInitialise) {
    TSpellchecker& S = HunspellChecker("en_US", 1033, 2);
    S.Initialize();
    EXPECT_FALSE(S.Initialized);
}

TEST_F(HunspellTest, WithoutTheLibraryTheManagerReportsTheSpellcheckerOnce) {
    const std::vector<std::string> None{"libhunspell-missing.so.0"};
    SetHunspellLibraryNames(&None);
    // Earlier tests may have left the library loaded. Unloading it after the names are changed
    // forces the next start to look for the missing one.
    UnloadHunspellLibrary();
    // The library names and the process-wide missing-languages list are put back.
    struct TRestore {
        ~TRestore() {
            SetHunspellLibraryNames(nullptr);
            SpellcheckUnitStart();
        }
    } Restore;
    // The stem says English but the descriptor says 1036, and the search goes by the descriptor.
    HunspellChecker("en_US", 1036);
    EXPECT_EQ(F.Manager->FindSpellchecker(1036, true), nullptr);
    // The first failure takes the spellchecker off the list, so this search has nothing to start
    // and asks nothing.
    EXPECT_EQ(F.Manager->FindSpellchecker(1036, true), nullptr);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Error initializing the \"" + F.Path("en_US.qsp") + "\" spellchecker.");
    EXPECT_TRUE(FileExists(F.Path("en_US.qsp"))) << "a missing library is no damage of the descriptor";
    EXPECT_TRUE(F.Manager->Spellcheckers.empty());
}

} // namespace QV_FILE_NS
} // namespace qv
