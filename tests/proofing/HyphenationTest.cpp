#include "document/Doc.h"
#include "document/Services.h"
#include "files/DocOpen.h"
#include "layout/LayoutDump.h"
#include "tests/layout/LayoutTestSupport.h"
#include "foundation/MsgBox.h"
#include "layout/Hyphenation.h"
#include "tests/document/EditTestSupport.h"
#include "foundation/Settings.h"
#include "proofing/Hyphenation.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <hyphen.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace QV_FILE_NS {

void PutLe32(std::string& S, uint32_t V) {
    for (int I = 0; I < 4; ++I) S.push_back(char((V >> (8 * I)) & 0xFF));
}

// An unpacked language block: patterns, words (already front-coded as given) and masks.
std::string RawBlock(const std::string& Patterns, const std::string& Words, const std::string& Masks) {
    std::string Raw;
    PutLe32(Raw, uint32_t(Patterns.size()));
    Raw += Patterns;
    PutLe32(Raw, uint32_t(Words.size()));
    Raw += Words;
    PutLe32(Raw, 0);
    return Raw + Masks;
}

std::string Pack(const std::string& Raw) {
    uLongf Size = compressBound(uLong(Raw.size()));
    std::string Out(Size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Raw.data()),
                        uLong(Raw.size()), 6),
              Z_OK);
    Out.resize(Size);
    return Out;
}

// A module file of (language, packed block) pairs.
std::string Module(const std::vector<std::pair<uint32_t, std::string>>& Blocks) {
    std::string File, Dir;
    PutLe32(File, HyphModuleTag);
    for (const auto& [Lang, Block] : Blocks) {
        PutLe32(Dir, Lang);
        PutLe32(Dir, uint32_t(File.size()));
        PutLe32(Dir, uint32_t(Block.size()));
        File += Block;
    }
    File += Dir;
    PutLe32(File, uint32_t(Dir.size()));
    return File;
}

struct THyphQueueGuard {
    THyphQueueGuard() { MainMessageQueue().clear(); }
    ~THyphQueueGuard() { MainMessageQueue().clear(); }
    bool Has(const std::string& Part) const {
        for (const TQueuedMessage& M : MainMessageQueue())
            if (M.Text.find(Part) != std::string::npos) return true;
        return false;
    }
};

std::vector<int32_t> Breaks(TLangHyphData& D, const std::string& Word) {
    std::vector<int32_t> P;
    D.Hyphenate(Word, P);
    return P;
}

TEST(HyphenationRules, PreHyphenationAndPatternRules) {
    EXPECT_EQ(PreHyphenate("cat", 9), "cat");
    EXPECT_EQ(PreHyphenate("hyphenation", 9), "hyph-en-ation");
    // A prefix is split off first, the rest guessed on its own.
    EXPECT_EQ(PreHyphenate("understand", 9), "un-der-st-and");
    EXPECT_EQ(PreHyphenate("replay", 9), "re-play");
    struct TCase {
        std::vector<AnsiString> Patterns;
        AnsiString Expected;
    };
    const std::vector<TCase> Cases{
        {{}, "hyph-en-ation"},                 // no pattern speaks: the guesses stay
        {{"n2a"}, "hyph-enation"},             // an even value forbids the break
        {{"e5n2a"}, "hyph-e-nation"},          // ... and a strong odd one to its left takes it
        {{"h2e5n"}, "hyphen-ation"},           // moved right onto the hyphen already there
        {{"zz9"}, "hyph-en-ation"},            // a pattern that does not occur
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(ApplyHyphenationPatterns("hyphenation", "hyph-en-ation", C.Patterns, 9), C.Expected)
            << (C.Patterns.empty() ? "" : C.Patterns[0]);
    EXPECT_EQ(HyphenPositionsOf("com-bi-na-tion"), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(HyphenPositionsOf("-ab--cd-"), (std::vector<int32_t>{2}));
}

TEST(HyphenationRules, PatternNormalisationAndFiles) {
    EXPECT_EQ(NormalizeHyphPattern("  com--bi-na-tion-  "), "com-bi-na-tion");
    EXPECT_EQ(NormalizeHyphPattern("--a - b"), "a-b");
    EXPECT_EQ(NormalizeHyphPattern("---"), "");
    EXPECT_EQ(ReadHyphPatternText("com--bi-na-tion\r\n\r\nbad||pat\nhy-phen-ation-\n"),
              (std::vector<AnsiString>{"com-bi-na-tion", "hy-phen-ation"}));
}

TEST(HyphenationModule, UserPatternBeatsTheModuleAndDictionaryMasksAreExact) {
    // "combination" in the dictionary with a break after 4 letters only; "example" after 2 and 5.
    const std::string Words = "combination\n0example";
    std::string Masks;
    Masks += char(0x10);
    Masks += char(0x00);   // 11 letters: two bytes
    Masks += char(0x24);   // 7 letters: one byte
    THyphQueueGuard Queue;
    THyphManager M(Module({{9, Pack(RawBlock("n2a\n", Words, Masks))}}), nullptr, false, 0);
    ASSERT_TRUE(M.Loaded());
    TLangHyphData& D = M.GetLangData(0x0409);
    ASSERT_TRUE(D.HasData);
    EXPECT_EQ(&D, &M.GetLangData(0x0809));   // one object per primary language
    EXPECT_EQ(Breaks(D, "Combination"), (std::vector<int32_t>{4}));
    EXPECT_EQ(Breaks(D, "EXAMPLE"), (std::vector<int32_t>{2, 5}));
    // Not in the dictionary: the patterns decide.
    EXPECT_EQ(Breaks(D, "hyphenation"), (std::vector<int32_t>{4}));
    EXPECT_TRUE(Breaks(D, "abc").empty());
    D.SetUserForms({"com-bi-na-tion"});
    EXPECT_EQ(Breaks(D, "Combination"), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_FALSE(Queue.Has("doesn't support"));
}

TEST(HyphenationModule, MissingEmptyAndDamagedModules) {
    {
        THyphQueueGuard Queue;
        THyphManager M(std::string("/nonexistent/Hyphenation.dat"), nullptr);
        EXPECT_FALSE(M.Loaded());
        EXPECT_TRUE(Queue.Has("not installed"));
        TLangHyphData& D = M.GetLangData(9);
        D.SetUserForms({"com-bi-na-tion"});
        EXPECT_EQ(M.ForLanguage(9), &D);   // user patterns still work
        EXPECT_EQ(Breaks(D, "combination"), (std::vector<int32_t>{3, 5, 7}));
    }
    {
        // A directory entry with an empty block: no data and message 27.
        THyphQueueGuard Queue;
        THyphManager M(Module({{9, ""}}), nullptr, false, 0);
        ASSERT_TRUE(M.Loaded());
        EXPECT_FALSE(M.GetLangData(9).HasData);
        EXPECT_TRUE(Queue.Has("doesn't support"));
        EXPECT_EQ(M.ForLanguage(9), nullptr);
    }
    const std::string Good = Pack(RawBlock("n2a\n", "combination\n0example", std::string("\x10\x00\x24", 3)));
    const std::vector<std::pair<std::string, std::string>> Damaged{
        {"wrong tag", "XXXX" + Module({{9, Good}}).substr(4)},
        {"directory larger than the file", [&] {
             std::string F = Module({{9, Good}});
             F[F.size() - 4] = char(0xF0);
             return F;
         }()},
        {"block beyond the directory", [&] {
             std::string F = Module({{9, Good}});
             F[F.size() - 8] = char(0x7F);   // the block's size
             return F;
         }()},
        {"truncated", Module({{9, Good}}).substr(0, 10)},
        {"not zlib", Module({{9, "garbage!"}})},
        {"pattern length beyond the block", Module({{9, Pack(std::string("\xFF\xFF\xFF\x0F", 4) + "abc")}})},
        {"prefix count beyond the previous word", Module({{9, Pack(RawBlock("", "ab\n9cd", "\x01\x01"))}})},
        {"prefix count below zero", Module({{9, Pack(RawBlock("", "ab\n#cd", "\x01\x01"))}})},
        {"masks missing", Module({{9, Pack(RawBlock("", "abc\n0defghijklmno", "\x01"))}})},
    };
    for (const auto& [Name, Bytes] : Damaged) {
        THyphQueueGuard Queue;
        THyphManager M(Bytes, nullptr, false, 0);
        if (M.Loaded()) EXPECT_FALSE(M.GetLangData(9).HasData) << Name;
        EXPECT_TRUE(Queue.Has("wrong version, or is corrupted")) << Name;
    }
}

TEST(HyphenationModule, UserPatternsAreSavedOnlyWhenChangedUnlessAll) {
    test::TScratchFolder Folder;
    const std::string Ini = Folder.File("Quenvale.ini");
    {
        TIniFile Store(Ini, true);
        THyphManager M(std::string(), nullptr, true, 0);
        TLangHyphData& D = M.GetLangData(9);
        D.SetUserForms({"pro-ject", "com-bi-na-tion"});
        M.GetLangData(12).SetUserForms({"ex-em-ple"});
        D.UserPatternsChanged = true;
        M.SaveUserPatterns(Store, false);
        EXPECT_FALSE(D.UserPatternsChanged);
        Store.Commit();
    }
    TIniFile Reader(Ini, false);
    THyphManager Back(std::string(), &Reader, true, 0);
    EXPECT_EQ(Back.GetLangData(9).UserForms, (std::vector<AnsiString>{"com-bi-na-tion", "pro-ject"}));
    EXPECT_TRUE(Back.GetLangData(12).UserForms.empty());   // unchanged: not written

    // Writing everything reads every stored language first and writes them all.
    const std::string Ini2 = Folder.File("All.ini");
    {
        TIniFile Store(Ini2, true);
        THyphManager M(std::string(), &Reader, true, 0);
        M.SaveUserPatterns(Store, true);
        Store.Commit();
    }
    TIniFile Reader2(Ini2, false);
    THyphManager Back2(std::string(), &Reader2, true, 0);
    EXPECT_EQ(Back2.GetLangData(9).UserForms, (std::vector<AnsiString>{"com-bi-na-tion", "pro-ject"}));
}

// The module the build made from Debian's English patterns: every dictionary
// word's mask is what libhyphen gives it, and common words break where the
// patterns put them.
TEST(HyphenationShipped, EnglishModuleMatchesThePatterns) {
    std::ifstream In(QV_SHIPPED_HYPHENATION, std::ios::binary);
    ASSERT_TRUE(In) << QV_SHIPPED_HYPHENATION;
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    THyphQueueGuard Queue;
    THyphManager M(Bytes.str(), nullptr, false, 0);
    ASSERT_TRUE(M.Loaded());
    TLangHyphData& D = M.GetLangData(1033);
    ASSERT_TRUE(D.HasData);
    EXPECT_GT(D.Patterns.size(), 4000u);
    EXPECT_GT(D.Dictionary.size(), 50000u);
    EXPECT_TRUE(Queue.Has("doesn't support") == false);

    HyphenDict* Dict = hnj_hyphen_load(QV_HYPH_PATTERNS);
    ASSERT_NE(Dict, nullptr);
    size_t Compared = 0;
    for (size_t I = 0; I < D.Dictionary.size(); I += 97) {
        const auto& [Word, Mask] = D.Dictionary[I];
        if (Word.size() > 31 || std::any_of(Word.begin(), Word.end(), [](char C) { return uint8_t(C) >= 128; }))
            continue;
        std::vector<char> H(Word.size() + 5, '0');
        char** Rep = nullptr;
        int* Pos = nullptr;
        int* Cut = nullptr;
        ASSERT_EQ(hnj_hyphen_hyphenate3(Dict, Word.c_str(), int(Word.size()), H.data(), nullptr, &Rep, &Pos, &Cut, 2, 3,
                                        2, 3),
                  0);
        uint32_t Expected = 0;
        for (size_t K = 0; K + 1 < Word.size(); ++K)
            if ((H[K] - '0') & 1) Expected |= uint32_t(1) << (K + 1);
        EXPECT_EQ(Mask, Expected) << Word;
        ++Compared;
    }
    hnj_hyphen_free(Dict);
    EXPECT_GT(Compared, 500u);

    struct TWord {
        const char* Word;
        std::vector<int32_t> Breaks;
    };
    const std::vector<TWord> Table{
        {"hyphenation", {2, 6}},   // hy-phen-ation
        {"computer", {3}},         // com-puter
        {"document", {3, 4}},      // doc-u-ment
        {"processor", {3, 6}},     // pro-ces-sor
        {"beautiful", {4, 6}},     // beau-ti-ful
        {"information", {2, 5, 7}},   // in-for-ma-tion
        {"the", {}},
    };
    for (const TWord& W : Table) EXPECT_EQ(Breaks(D, W.Word), W.Breaks) << W.Word;
}

// The gap values by trying every pattern in order at the first place its letters
// occur: what the lookup index must give.
std::string LinearPatternValues(const std::string& S, const std::vector<AnsiString>& Patterns) {
    std::string V(S.size(), '#');
    for (const AnsiString& Pattern : Patterns) {
        std::string Letters;
        std::vector<std::pair<size_t, char>> Digits;
        for (char C : Pattern) {
            if (C >= '0' && C <= '9') Digits.emplace_back(Letters.size(), C);
            else Letters.push_back(C);
        }
        if (Letters.empty() || Letters.size() > S.size()) continue;
        for (size_t P = 0; P + Letters.size() <= S.size(); ++P) {
            bool Match = true;
            for (size_t K = 0; K < Letters.size() && Match; ++K)
                Match = Letters[K] == '?' ? S[P + K] != '.' : Letters[K] == S[P + K];
            if (!Match) continue;
            for (const auto& [Index, Digit] : Digits)
                if (P + Index < V.size() && Digit > V[P + Index]) V[P + Index] = Digit;
            break;
        }
    }
    return V;
}

TEST(HyphenationRules, PatternLookupGivesWhatTryingEveryPatternGives) {
    // Repeated letters (only the first place counts), wildcards, word edges,
    // duplicate letters with other digits, digits after the last letter.
    const std::vector<AnsiString> Patterns{"a1b", "ab3", "b2a", ".a4", "1?b", "a?5a", "n2a", "9", "ta5",
                                           "t?o3", ".ab1a2b.", "xyz1"};
    THyphPatternIndex Index;
    Index.Build(Patterns);
    EXPECT_EQ(Index.Count(), Patterns.size());
    for (const char* Word : {"ababab", "banana", "abba", "tattoo", "a", "xyzxyz", "nab"}) {
        const std::string S = std::string(".") + Word + ".";
        EXPECT_EQ(Index.Values(S), LinearPatternValues(S, Patterns)) << Word;
    }
}

// The shipped English patterns looked up by their letters give the gap values of
// trying every pattern in order, for words the dictionary does not hold.
TEST(HyphenationShipped, PatternLookupMatchesTheFullWalkOnTheShippedPatterns) {
    std::ifstream In(QV_SHIPPED_HYPHENATION, std::ios::binary);
    ASSERT_TRUE(In) << QV_SHIPPED_HYPHENATION;
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    THyphManager M(Bytes.str(), nullptr, true, 0);
    TLangHyphData& D = M.GetLangData(9);
    ASSERT_TRUE(D.HasData);
    ASSERT_EQ(D.PatternIndex.Count(), D.Patterns.size());
    for (const char* Word : {"quenvale", "hyphenations", "unbelievably", "antidisestablishmentarianism", "xyzzy",
                             "supercalifragilistic", "rhythm", "aaaaaaaa", "deinstitutionalisations"}) {
        const std::string S = std::string(".") + Word + ".";
        EXPECT_EQ(D.PatternIndex.Values(S), LinearPatternValues(S, D.Patterns)) << Word;
    }
}

THyphManager* ShippedHyphManager = nullptr;

bool ShippedHyphSource(uint16_t Language, const AnsiString& Word, std::vector<int32_t>& Points) {
    TLangHyphData* D = ShippedHyphManager->ForLanguage(Language);
    if (!D) return false;
    D->Hyphenate(Word, Points);
    return true;
}

// Manual hyphenation over a document: the first word of each next line that the
// module can break is offered, and the chosen hyphens go in as optional hyphens;
// one undo takes the whole run back and one redo puts it in again.
TEST(HyphenationManual, OptionalHyphensGoInAsOneUndoableRun) {
    std::ifstream In(QV_SHIPPED_HYPHENATION, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    THyphManager M(Bytes.str(), nullptr, true, 0);
    ShippedHyphManager = &M;
    const THyphenationQueries Saved = HyphenationQueries();
    SetHyphenationSource(ShippedHyphSource);
    std::vector<WideString> Asked;
    HyphenationQueries().CandidateAtLine = HyphenationCandidateAtLine;
    HyphenationQueries().AskHyphenPosition = [&Asked](TDoc&, const THyphenationCandidate& W, int32_t& Position) {
        Asked.push_back(W.Text);
        Position = W.Points.empty() ? -1 : W.Points.back();
        return true;
    };
    auto Doc = test::MakeEditableDoc();
    std::string Text;
    for (int I = 0; I < 12; ++I)
        Text += "Extraordinary circumstances necessitated comprehensive reorganization of departmental "
                "infrastructure. ";
    test::TStreamBuilder B;
    B.Item(csLanguage, 1033).Run(Text).Mark();
    test::SetParContent(*Doc, 0, B);
    const std::string Before = test::DocText(*Doc);
    const int32_t ZoneBefore = Doc->HyphenationZone;
    ASSERT_NE(ZoneBefore, 357);
    {
        TMessageBoxScript Script({mrOk});
        Doc->HyphenateManually(1 << 8, 357, 0);
    }
    const std::string After = test::DocText(*Doc);
    size_t Hyphens = 0;
    for (size_t At = After.find("<15>"); At != std::string::npos; At = After.find("<15>", At + 1)) ++Hyphens;
    EXPECT_GT(Asked.size(), 1u) << After << " lines=" << Doc->Pars[0]->LineCount();
    EXPECT_EQ(Hyphens, Asked.size());
    EXPECT_EQ(Doc->HyphenationZone, 357);
    Doc->Undo(false);
    EXPECT_EQ(test::DocText(*Doc), Before);
    EXPECT_EQ(Doc->HyphenationZone, ZoneBefore);
    Doc->Redo();
    EXPECT_EQ(test::DocText(*Doc), After);
    // A run that leaves the options as they were still comes back with one undo,
    // and what was typed before it stays.
    const std::string Typed = test::DocText(*Doc);
    Asked.clear();
    {
        TMessageBoxScript Script({mrOk});
        Doc->HyphenateManually(1 << 8, 357, 0);
    }
    Doc->Undo(false);
    EXPECT_EQ(test::DocText(*Doc), Typed);
    HyphenationQueries() = Saved;
    SetHyphenationSource(nullptr);
    ShippedHyphManager = nullptr;
}

// A justified English paragraph of a real document, laid out with automatic
// hyphenation from the shipped module: lines end in hyphens where the module
// allows a break, pinned by a golden dump.
class HyphenationCorpus : public test::LayoutTest {
protected:
    void TearDown() override {
        SetHyphenationSource(nullptr);
        ShippedHyphManager = nullptr;
    }
};

TEST_F(HyphenationCorpus, AJustifiedParagraphBreaksLinesAtHyphens) {
    const std::string Source = test::CorpusPath("rtf/compdocfileformat.lo74.rtf");
    if (!std::filesystem::exists(Source)) GTEST_SKIP() << "no corpus";
    test::TScratchFolder Scratch;
    const std::string Copy = Scratch.File("format.rtf");
    std::filesystem::copy_file(Source, Copy);
    TDoc Doc(true);
    TDocOpeningOptions Opening;
    Opening.Format = dfDetect;
    Opening.FileName = Copy;
    TOpenFlags Flags;
    Flags.NoPrompts = true;
    Flags.NoCopyQuestion = true;
    Flags.ReadOnly = true;
    ASSERT_TRUE(OpenDocument(Doc, Opening, Flags));

    std::ifstream In(QV_SHIPPED_HYPHENATION, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    THyphManager M(Bytes.str(), nullptr, true, 0);
    ShippedHyphManager = &M;
    SetHyphenationSource(ShippedHyphSource);

    // The first long justified paragraph of the main text in English.
    int32_t Index = -1;
    for (int32_t I = 0; I <= Doc.LastParOfStory(stMain) && Index < 0; ++I) {
        const TPar& P = *Doc.Pars[size_t(I)];
        if (GetParFormatField(P.ParFormat, paAlignment) == 3 && P.Length() >= 400 &&
            (Doc.LanguageAt(I, 1) & 0x3FF) == 9)
            Index = I;
    }
    ASSERT_GE(Index, 0);
    TPar& P = *Doc.Pars[size_t(Index)];
    constexpr int32_t ThreeInches = 4320;
    auto HyphenatedLines = [&P] {
        int32_t N = 0;
        for (const auto& L : P.Lines) N += L->HasFlag(lfHyphenated) ? 1 : 0;
        return N;
    };
    Doc.HyphenateAuto = 0;
    P.InvalidateLines(true, ThreeInches);
    EXPECT_EQ(HyphenatedLines(), 0);
    const int32_t Unhyphenated = P.LineCount();

    Doc.HyphenateAuto = 1;
    P.InvalidateLines(true, ThreeInches);
    EXPECT_GT(HyphenatedLines(), 0);
    EXPECT_LE(P.LineCount(), Unhyphenated);
    // Every hyphenated line ends inside a word, at a place the module gives.
    for (const auto& L : P.Lines) {
        if (!L->HasFlag(lfHyphenated)) continue;
        const int32_t End = L->EndOffset();
        int32_t Start = End;
        while (Start > 0 && std::isalpha(P.CharAt(Start - 1))) --Start;
        int32_t Stop = End;
        while (Stop < P.Length() && std::isalpha(P.CharAt(Stop))) ++Stop;
        AnsiString Word;
        for (int32_t K = Start; K < Stop; ++K) Word.push_back(char(std::tolower(P.CharAt(K))));
        std::vector<int32_t> Points;
        ASSERT_TRUE(HyphenatePoints(1033, Word, Points)) << Word;
        EXPECT_NE(std::find(Points.begin(), Points.end(), End - Start), Points.end()) << Word << " at " << End - Start;
    }
    test::ExpectGolden("hyphenated-corpus-paragraph",
                       "par " + std::to_string(Index) + " lines=" + std::to_string(P.LineCount()) + "\n" + DumpParLines(P));
}

} // namespace QV_FILE_NS
} // namespace qv
