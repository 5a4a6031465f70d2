// AutoCorrect's language options: the built-in lists with the user's changes kept
// as differences, the pair lookup, quotes, spacing sets and their stored form,
// ordinals, and the answers the document model gets through its hooks.
#include "proofing/Autocorrect.h"

#include "document/Editing.h"
#include "document/Services.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "foundation/Utils.h"
#include "platform/Locale.h"
#include "proofing/WordLists.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace QV_FILE_NS {

// Checks a language's AutoCorrect options without any dialog. Most tests build a
// TAutocorrectLangOptions with a null store, which gives the built-in defaults, then change it,
// save it to a registry hive or INI file and build a second object from that to compare. Languages
// are given by primary number, and single-byte text uses Windows-1252 codes, except that the
// spacing sets keep the em and en dash at 13 and 14. The last test differs: it creates the
// process-wide manager and connects it to the document model, so it has to take both down again.
constexpr uint32_t English = 9, French = 12;
const std::string Root = SettingsRootPrefix;

std::string LongValue(TSettingsStorage& S, const std::string& Key, const std::string& Name) {
    S.Prefix = Root + Key;
    const std::string Value = S.ReadLongString(Name, "<none>");
    S.Prefix = Root;
    return Value;
}

// Compares exactly, case included, unlike the lookups of the options themselves.
bool HasEntry(const std::vector<std::string>& List, const std::string& Entry) {
    return std::find(List.begin(), List.end(), Entry) != List.end();
}

TEST(AutocorrectLangOptions, TheUsersChangesAreStoredAsDifferencesAndReadBack) {
    test::TScratchFolder Home;
    // Pairs holds its entries in the form MarkReplacementText gives, so the text to look for has
    // to go through it as well.
    const std::string Builtin = MarkReplacementText("abbout\tabout", 1252);
    TAutocorrectLangOptions Options(English, nullptr);
    ASSERT_TRUE(HasEntry(Options.Pairs, Builtin));
    ASSERT_TRUE(Options.IsCapSentException("ETC."));
    Options.Pairs.erase(std::find(Options.Pairs.begin(), Options.Pairs.end(), Builtin));
    ASSERT_TRUE(Options.SetPair("qvz", u"quiz"));
    // The erase above changed Pairs directly, which the index by first letter cannot notice;
    // rebuilding it brings lookups back in line with the list.
    Options.RebuildPairIndex();
    {
        // This store is gone before the same file is opened again, so the values read below come
        // from the file and not from memory.
        TRegistryEx Store(Home.File("hive"));
        Store.Prefix = Root;
        Options.Save(Store);
        Store.Commit();
    }
    TRegistryEx Store(Home.File("hive"));
    // Only the differences are written: the added pair under RplcTxt, the removed built-in one
    // under RplcTxt_Rmv. The exception list was not changed, so both of its values are there but
    // empty.
    EXPECT_EQ(LongValue(Store, "Autocorrect\\9\\", "RplcTxt"), MarkReplacementText("qvz\tquiz", 1252));
    EXPECT_EQ(LongValue(Store, "Autocorrect\\9\\", "RplcTxt_Rmv"), Builtin);
    EXPECT_EQ(LongValue(Store, "Autocorrect\\9\\", "CapSentEx"), "");
    EXPECT_EQ(LongValue(Store, "Autocorrect\\9\\", "CapSentEx_Rmv"), "");
    // English has built-in ordinals: they are not the user's to store.
    EXPECT_EQ(LongValue(Store, "Autocorrect\\9\\", "Ordinals"), "<none>");

    Store.Prefix = Root;
    TAutocorrectLangOptions Again(English, &Store);
    // Compares the order as well as the entries: a pair is addressed by its position in the list.
    EXPECT_EQ(Again.Pairs, Options.Pairs);
    EXPECT_FALSE(HasEntry(Again.Pairs, Builtin));
    const int32_t At = Again.IndexOfReplace("qvz");
    ASSERT_GE(At, 0);
    EXPECT_EQ(Again.GetPair(At).With, u"quiz");
    // A built-in pair the user never touched is still in effect.
    EXPECT_GE(Again.IndexOfReplace("abotu"), 0);

    // A second save writes the same differences.
    TRegistryEx Second(Home.File("hive2"));
    Second.Prefix = Root;
    // Again was loaded with the changes already applied. Its save must still compare with the
    // built-in lists; measured against what was loaded, both values would come out empty.
    Again.Save(Second);
    EXPECT_EQ(LongValue(Second, "Autocorrect\\9\\", "RplcTxt"), MarkReplacementText("qvz\tquiz", 1252));
    EXPECT_EQ(LongValue(Second, "Autocorrect\\9\\", "RplcTxt_Rmv"), Builtin);
}

TEST(AutocorrectLangOptions, ScalarsAndSpacingRoundTripThroughAPortableIniFile) {
    test::TScratchFolder Home;
    TAutocorrectLangOptions Options(English, nullptr);
    EXPECT_TRUE(Options.TwoSentSpcs);
    EXPECT_TRUE(Options.NonbrSpcs);
    EXPECT_EQ(Options.Flags, 0x7FFFFFFFu);
    // Quotes, Flags and TwoSentSpcs all move away from their defaults, so a value that failed to
    // load would show up as the default.
    Options.Quotes = 3;
    Options.Flags = 0x1234;
    Options.TwoSentSpcs = false;
    Options.SepL['%'] = 1;    // a separator: kept
    Options.SepL[13] = 1;     // the em dash, written as another byte
    // The default right-hand set has no "(", so this entry can only come back through the file.
    Options.SepR['('] = 1;
    ASSERT_TRUE(TAutocorrectLangOptions::AddException(Options.OtherEx, "qvword", English));
    const std::string File = Home.File("Quenvale.ini");
    {
        TIniFile Out(File, true);
        Out.Prefix = Root;
        Options.Save(Out);
        Out.Commit();
    }
    TIniFile In(File, false);
    In.Prefix = Root;
    TAutocorrectLangOptions Again(English, &In);
    EXPECT_EQ(Again.Quotes, 3);
    EXPECT_EQ(Again.Flags, 0x1234u);
    EXPECT_FALSE(Again.TwoSentSpcs);
    EXPECT_EQ(Again.SepL, Options.SepL);
    EXPECT_EQ(Again.SepR, Options.SepR);
    // The exception was added in lower case; the lookup ignores case.
    EXPECT_TRUE(Again.IsOtherException("QVWORD"));
    EXPECT_EQ(Again.OtherEx, Options.OtherEx);
}

TEST(AutocorrectLangOptions, OutOfRangeSettingsAreClamped) {
    TIniFile In("", false);
    In.LoadText("[\\Software\\Quenvale Word Processor\\Autocorrect\\9]\nQuotes=9\nFlags=-5\n");
    In.Prefix = Root;
    TAutocorrectLangOptions Options(English, &In);
    // Style 9 comes down to 3, the highest one used here.
    EXPECT_EQ(Options.Quotes, 3);
    // The negative number becomes 0; a plain conversion to unsigned would give 0xFFFFFFFB, with
    // nearly all switches on.
    EXPECT_EQ(Options.Flags, 0u);
}

TEST(AutocorrectLangOptions, SpacingSetsHaveAStoredFormThatReadsBackTheSame) {
    std::array<uint8_t, 256> L{}, R{};
    TAutocorrectLangOptions::DefaultSpacingSets(English, L, R);
    // L marks signs that join the text after them, R those that join the text before them. The
    // index is a character code: 171 and 187 are the left and right angle quotes.
    EXPECT_TRUE(L['('] && L['$'] && L[171] && !L[')']);
    EXPECT_TRUE(R[')'] && R['!'] && R[187] && !R['(']);
    // Text of the defaults, read back: the same sets (also the space, never written).
    for (const auto* Set : {&L, &R}) {
        // The set itself is passed as the defaults too, and codes the text does not carry, such as
        // the space, are taken from there.
        std::array<uint8_t, 256> Back{};
        TAutocorrectLangOptions::SpacingSetFromText(TAutocorrectLangOptions::SpacingSetToText(*Set), *Set, Back);
        EXPECT_EQ(Back, *Set);
    }
    std::array<uint8_t, 256> Set{};
    Set[13] = Set[14] = 1;
    Set['+'] = 1;
    Set[9] = 1;   // below 33: not written
    EXPECT_EQ(TAutocorrectLangOptions::SpacingSetToText(Set), std::string("\x97\x96+"));
    std::array<uint8_t, 256> Back{};
    // Letters are no separators and cannot be set; codes below 32 keep their defaults.
    TAutocorrectLangOptions::SpacingSetFromText("\x97" "a+", L, Back);
    // The text decides for separators, whatever the defaults say: "(" is set in L but missing from
    // the text, so it ends up off. 0x97 is read back as code 13.
    EXPECT_TRUE(Back[13] && Back['+'] && !Back['a'] && !Back['(']);
    EXPECT_EQ(Back[9], L[9]);
    // An absent value gives the defaults.
    TAutocorrectLangOptions::SpacingSetFromText(std::string(1, '\0'), L, Back);
    EXPECT_EQ(Back, L);
}

TEST(AutocorrectLangOptions, FrenchSpacingFollowsTheUsersLocale) {
    // The user language is shared by the whole process, so it is kept here and put back at the
    // end.
    const uint16_t Saved = GetUserDefaultLangID();
    std::array<uint8_t, 256> GeneralL{}, GeneralR{}, L{}, R{};
    TAutocorrectLangOptions::DefaultSpacingSets(English, GeneralL, GeneralR);
    // 1036 (0x040C) and 0x0C0C have the same primary language, 12; only the country part differs,
    // and it decides which sets French gets.
    SetUserDefaultLangID(1036);
    TAutocorrectLangOptions::DefaultSpacingSets(French, L, R);
    EXPECT_FALSE(L['$']);
    EXPECT_FALSE(R['!']);
    EXPECT_TRUE(R['=']);
    SetUserDefaultLangID(0x0C0C);   // French (Canada): the general sets
    TAutocorrectLangOptions::DefaultSpacingSets(French, L, R);
    EXPECT_EQ(L, GeneralL);
    EXPECT_EQ(R, GeneralR);
    // Reached even when a check above fails, because EXPECT carries on where ASSERT would leave
    // the test.
    SetUserDefaultLangID(Saved);
}

TEST(AutocorrectLangOptions, IndexOfReplaceIgnoresCaseButPrefersTheExactCase) {
    TAutocorrectLangOptions Options(5, nullptr);   // no lists of its own: the default pairs
    EXPECT_GE(Options.IndexOfReplace("(c)"), 0);
    EXPECT_EQ(Options.IndexOfReplace("qq"), -1);
    ASSERT_TRUE(Options.SetPair("Qq", u"upper"));
    // Only "Qq" exists so far, so "qq" falls back to the match that ignores case.
    EXPECT_EQ(Options.GetPair(Options.IndexOfReplace("qq")).With, u"upper");
    ASSERT_TRUE(Options.SetPair("qq", u"lower"));
    EXPECT_EQ(Options.GetPair(Options.IndexOfReplace("qq")).With, u"lower");
    EXPECT_EQ(Options.GetPair(Options.IndexOfReplace("Qq")).With, u"upper");
    // "QQ" matches neither entry exactly. Which of the two is found is left open; only the length
    // is checked.
    EXPECT_EQ(Options.GetPair(Options.IndexOfReplace("QQ")).Replace.size(), 2u);
    // Overwriting keeps one entry.
    const size_t Count = Options.Pairs.size();
    ASSERT_TRUE(Options.SetPair("qq", u"again"));
    EXPECT_EQ(Options.Pairs.size(), Count);
    EXPECT_EQ(Options.GetPair(Options.IndexOfReplace("qq")).With, u"again");
    // The index by first letter covers both.
    const int32_t First = Options.FirstPairIndex['q'], Last = Options.LastPairIndex['q'];
    // Both ends are inclusive and the letter's case does not count: "Qq" and "qq" are two
    // neighbouring entries, so the difference is 1.
    EXPECT_EQ(Last - First, 1);
    EXPECT_EQ(Options.FirstPairIndex['z'], TAutocorrectLangOptions::NoPairIndex);
}

TEST(AutocorrectLangOptions, EntriesThatCouldNotBeStoredAreRefused) {
    TAutocorrectLangOptions Options(English, nullptr);
    const auto Pairs = Options.Pairs;
    EXPECT_FALSE(Options.SetPair("a||b", u"x"));
    // A tab divides Replace from With inside an entry, so it cannot be part of the Replace text.
    EXPECT_FALSE(Options.SetPair("a\tb", u"x"));
    EXPECT_FALSE(Options.SetPair("", u"x"));
    // A refused call must leave the list as it was.
    EXPECT_EQ(Options.Pairs, Pairs);
    EXPECT_FALSE(TAutocorrectLangOptions::AddException(Options.CapSentEx, "x||y.", English));
    EXPECT_FALSE(TAutocorrectLangOptions::AddException(Options.CapSentEx, "", English));
    // A single bar at the end is refused too, not just a double one inside.
    EXPECT_FALSE(TAutocorrectLangOptions::AddException(Options.CapSentEx, "y.|", English));
    EXPECT_TRUE(TAutocorrectLangOptions::AddException(Options.CapSentEx, "qvz.", English));
    EXPECT_TRUE(Options.IsCapSentException("Qvz."));
}

TEST(AutocorrectLangOptions, QuoteStylesDecideOpeningAndClosingSigns) {
    // The codes are Windows-1252 quotes: 132 is the low one, 147 and 148 the curly pair, 171 and
    // 187 the angle pair. The style can turn a sign round: 147 opens in style 0 but closes in
    // style 2, and 171 opens in styles 0 and 1 but closes in 3. Brackets are listed with style 0
    // only.
    struct Row {
        uint8_t Style, Ch;
        bool Opening, Closing;
    } Rows[] = {
        {0, 147, true, false}, {0, 148, false, true}, {0, 171, true, false}, {0, 187, false, true},
        {0, 132, true, false}, {2, 147, false, true}, {2, 132, true, false}, {3, 187, true, false},
        {3, 171, false, true}, {1, 171, true, false}, {0, '(', true, false}, {0, '}', false, true},
    };
    TAutocorrectLangOptions Options(English, nullptr);
    for (const Row& R : Rows) {
        Options.Quotes = R.Style;
        EXPECT_EQ(Options.IsOpeningSign(R.Ch), R.Opening) << int(R.Style) << " " << int(R.Ch);
        EXPECT_EQ(Options.IsClosingSign(R.Ch), R.Closing) << int(R.Style) << " " << int(R.Ch);
    }
}

TEST(AutocorrectLangOptions, LanguageDefaults) {
    TAutocorrectLangOptions De(7, nullptr), Fr(French, nullptr), Es(10, nullptr), En(English, nullptr);
    EXPECT_EQ(De.Quotes, 2);
    EXPECT_EQ(Fr.Quotes, 1);
    EXPECT_EQ(En.Quotes, 0);
    // The French default lacks bit 0x2 of the general 0x7FFFFFFF.
    EXPECT_EQ(Fr.Flags, 0x7FFFFFFDu);
    // ExtraIndex is a position in AutocorrectExtraLangs, or -1 for a language without an entry, as
    // English shows. It needs checking before a cast to size_t like this one.
    EXPECT_EQ(AutocorrectExtraLangs[size_t(Fr.ExtraIndex)].Count, 3);
    EXPECT_EQ(AutocorrectExtraLangs[size_t(Es.ExtraIndex)].Count, 1);
    EXPECT_EQ(En.ExtraIndex, -1);
    EXPECT_FALSE(En.OrdinalsFromSettings);
    EXPECT_FALSE(En.Ordinals.empty());
}

TEST(AutocorrectLangOptions, OrdinalEndings) {
    TAutocorrectLangOptions En(English, nullptr);
    // Start counts from 0 and Length 0 means no ordinal: in "21st" the ending starts at 2 and is 2
    // long. The ending must suit the number, so "111th" passes and "11st" does not. Roman numbers
    // count in "XIth", but not with the ending in capitals, although "2ND" is accepted.
    struct Row {
        const char* Word;
        int32_t Start, Length;
    } Rows[] = {
        {"1st", 1, 2},  {"21st", 2, 2}, {"111th", 3, 2}, {"11th", 2, 2}, {"11st", 0, 0}, {"2ND", 1, 2},
        {"3th", 0, 0},  {"st", 0, 0},   {"42", 0, 0},    {"XIth", 2, 2}, {"XLth", 0, 0}, {"XITH", 0, 0},
    };
    for (const Row& R : Rows) {
        const auto Span = En.FindOrdinalSuffix(R.Word);
        EXPECT_EQ(Span.second, R.Length) << R.Word;
        // Without an ending only the zero length matters; the start is not checked then.
        if (R.Length) {
            EXPECT_EQ(Span.first, R.Start) << R.Word;
        }
    }
    // A language without built-in ordinals reads them from the settings; one empty
    // line is no list at all.
    TIniFile In("", false);
    In.LoadText("[\\Software\\Quenvale Word Processor\\Autocorrect\\5\\Ordinals]\nCount=1\n0=\n");
    In.Prefix = Root;
    TAutocorrectLangOptions Other(5, &In);
    EXPECT_TRUE(Other.OrdinalsFromSettings);
    EXPECT_TRUE(Other.Ordinals.empty());
    EXPECT_EQ(Other.FindOrdinalSuffix("1st").second, 0);
}

TEST(AutocorrectLangOptions, LigaturesAreTakenApart) {
    // 0x9C and 0x8C are the small and capital oe ligature, 0xE6 and 0xC6 the ae one. A capital
    // ligature follows the letters after it: "Oe" before "uvre", "OE" before "UVRE".
    struct Row {
        const char* In;
        const char* Out;
    } Rows[] = {{"c\x9Cur", "coeur"}, {"\x8Cuvre", "Oeuvre"}, {"\x8CUVRE", "OEUVRE"}, {"\xC6gis", "Aegis"},
                {"ex \xE6quo", "ex aequo"}, {"plain", "plain"}};
    for (const Row& R : Rows) {
        std::string Word = R.In;
        // The word is changed in place, and the result tells whether anything was replaced.
        EXPECT_EQ(TAutocorrectLangOptions::RemoveLigatures(Word), std::string(R.In) != R.Out) << R.In;
        EXPECT_EQ(Word, R.Out);
    }
}

TEST(AutocorrectLangOptions, FrenchLigaturesAreJoinedOutsideTheExceptions) {
    TAutocorrectLangOptions Fr(French, nullptr), En(English, nullptr);
    // "moelle" and "coexister" keep their letters apart while "loess" is joined, so the letter
    // pair alone does not decide. In the last row both sides of the tab are converted.
    struct Row {
        const char* In;
        const char* Out;
    } Rows[] = {
        {"coeur", "c\x9Cur"},   {"OEuvre", "\x8Cuvre"},  {"ex aequo", "ex \xE6quo"}, {"moelle", "moelle"},
        {"loess", "l\x9Css"},   {"coexister", "coexister"}, {"GOETHE", "GOETHE"},      {"Caen", "Caen"},
        {"soeur\tcoeur", "s\x9Cur\tc\x9Cur"},
    };
    for (const Row& R : Rows) EXPECT_EQ(Fr.ApplyLigatures(R.In), R.Out) << R.In;
    EXPECT_EQ(En.ApplyLigatures("coeur"), "coeur");
    // Bit 0x1000 switches the joining on; without it even French text comes back unchanged.
    Fr.Flags &= ~0x1000u;
    EXPECT_EQ(Fr.ApplyLigatures("coeur"), "coeur");
}

// The manager answers the document model once it is connected, and leaves the
// built-in answers behind when it goes.
TEST(AutocorrectManager, ConnectedItAnswersSpacingAndCapitalisationQuestions) {
    // The answers without a manager are checked first, so none may be left over from elsewhere.
    ASSERT_EQ(AutocorrectManager(), nullptr);
    TSpacingOptions Before;
    SpacingOptionsOf(1033, Before);
    EXPECT_FALSE(Before.TwoSentSpcs);
    EXPECT_FALSE(IsCapitalisationException("etc.", 1033));

    CreateAutocorrectManager();
    ConnectAutocorrect();
    // Cleans up even when an ASSERT leaves the test early. Disconnecting comes first, so that no
    // hook can still lead to the manager once it is freed.
    struct TGuard {
        ~TGuard() {
            DisconnectAutocorrect();
            FreeAutocorrectManager();
        }
    } Guard;
    TAutocorrectManager& M = *AutocorrectManager();
    TSpacingOptions Spacing;
    SpacingOptionsOf(1033, Spacing);
    EXPECT_TRUE(Spacing.TwoSentSpcs);
    // Changed on the object itself after a first query; the next query must see it, so the answers
    // may not be kept from earlier.
    M.GetLangOptions(1033).TwoSentSpcs = false;
    M.GetLangOptions(2057).Quotes = 2;   // English (United Kingdom): the same object
    SpacingOptionsOf(1033, Spacing);
    EXPECT_FALSE(Spacing.TwoSentSpcs);
    EXPECT_EQ(Spacing.Quotes, 2);
    // 1033 (0x0409) and 2057 (0x0809) share primary language 9, so the requests for both loaded
    // one entry.
    EXPECT_EQ(M.Languages.size(), 1u);
    EXPECT_TRUE(IsCapitalisationException("etc.", 1033));
    EXPECT_TRUE(IsCapitalisationException("E.G.", 2057));
    EXPECT_FALSE(IsCapitalisationException("house.", 1033));
    ASSERT_TRUE(OptionsHolder().Hooks.SaveAutocorrect);
    // The options save writes the loaded languages.
    test::TScratchFolder Home;
    {
        TIniFile Out(Home.File("Quenvale.ini"), true);
        Out.Prefix = Root;
        OptionsHolder().Hooks.SaveAutocorrect(Out);
        Out.Commit();
    }
    TIniFile In(Home.File("Quenvale.ini"), false);
    In.Prefix = Root;
    // The section is named after the primary language, 9, and not after 1033.
    EXPECT_TRUE(In.SectionExists("Autocorrect\\9"));
    EXPECT_FALSE(TAutocorrectLangOptions(English, &In).TwoSentSpcs);

    // A pair decision lasts no longer than a review: once BeginReview and EndReview have both run,
    // none is left.
    M.GetLangOptions(1033).PairDecisions.push_back({"teh", 1});
    M.BeginReview();
    M.EndReview();
    EXPECT_TRUE(M.GetLangOptions(1033).PairDecisions.empty());
}

} // namespace QV_FILE_NS
} // namespace qv
