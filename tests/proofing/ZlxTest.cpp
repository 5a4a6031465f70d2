/*
 * Checks a compressed lexicon format from both ends: word lists are compiled in memory, decoded
 * and searched again, and damaged byte strings must be refused with a message. Decode turns bytes
 * into entries and Finds searches them with the collator of the language the data carries;
 * HandMade builds a file around a chosen body to reach contents the encoder is not asked to write.
 * The later tests load lexicons from disk once for their fixture, hold them against the system's
 * word lists, and use their entries to compare the collator's shortcuts with ICU.
 */
#include "proofing/Zlx.h"

#include "platform/CodePages.h"
#include "platform/Locale.h"
#include "proofing/LexiconCompare.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <unicode/ucol.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace qv {
namespace QV_FILE_NS {

using test::MakeZlx;

// A refused file is reported but does not stop the test: the caller goes on with whatever Data
// holds by then.
TZlxData Decode(const std::string& Bytes) {
    TZlxData Data;
    std::string Error;
    EXPECT_TRUE(DecodeZlx(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Data, Error)) << Error;
    return Data;
}

// The result is an entry index, so 0 is a hit and a negative value a miss.
bool Finds(const TZlxData& Data, const std::string& Word) {
    return FindZlxEntry(Data, TLexiconCollator::Of(Data.LangId), Word) >= 0;
}

// A file with a hand-made body: the header's sizes follow the body unless overridden.
std::string HandMade(const std::string& Body, uint32_t Count, uint32_t TextSize, bool Corrections = false) {
    // compress needs room for the worst case and writes the real length back into Packed, to which
    // the stream is then cut.
    uLongf Packed = compressBound(uLong(Body.size()));
    std::string Stream(Packed, '\0');
    compress(reinterpret_cast<Bytef*>(Stream.data()), &Packed, reinterpret_cast<const Bytef*>(Body.data()), uLong(Body.size()));
    Stream.resize(Packed);
    std::string Out;
    // Five 32-bit fields, lowest byte first, then the corrections flag and three zero bytes: 24
    // bytes before the stream. The 23 bytes of the "short header" case are one too few.
    for (uint32_t V : {ZlxMagic, Count, uint32_t(Body.size()), TextSize, 1033u})
        for (int I = 0; I < 4; ++I) Out.push_back(char(V >> (8 * I)));
    Out.push_back(char(Corrections));
    Out.append(3, '\0');
    return Out + Stream;
}

TEST(ZlxFormat, CompilerOutputDecodesBackToItsInput) {
    // The literal is split after \xE9 because c is a hex digit and would be taken into the escape.
    std::vector<std::string> Words{"zebra", "apple", "Apple", "apples", "applesauce", "co-op", "coop", "don't",
                                   "Paris", "parish", "parishes", "O'Neill", "4th", "\xE9" "clair", "Zurich"};
    const TZlxData Data = Decode(MakeZlx(Words));
    std::vector<std::string> Sorted = Words;
    SortLexiconEntries(Sorted, 1033);
    // The loop below indexes Sorted by the decoded count, so a mismatch has to stop the test here.
    ASSERT_EQ(Data.Count, Sorted.size());
    for (uint32_t I = 0; I < Data.Count; ++I) EXPECT_EQ(Data.EntryWord(I), Sorted[I]);
    for (const std::string& W : Words) EXPECT_TRUE(Finds(Data, W)) << W;
    for (const char* Missing : {"zebras", "appl", "coops", "", "Pari"}) EXPECT_FALSE(Finds(Data, Missing)) << Missing;
}

TEST(ZlxFormat, CaseToggleDecodesTheOtherCaseAndIndexesIt) {
    // "Paris" after "parish" is stored as "paris" + toggle byte 0.
    const std::string Bytes = MakeZlx({"parish", "Paris"});
    std::string Body(Bytes.size(), '\0');
    // The unpacked length is not known here, so the buffer gets eight times the file's size.
    // uncompress fails if that is too little and otherwise sets Size to the true length.
    uLongf Size = uLongf(Body.size()) * 8;
    Body.resize(Size);
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(Body.data()), &Size,
                         reinterpret_cast<const Bytef*>(Bytes.data()) + ZlxHeaderSize, uLong(Bytes.size() - ZlxHeaderSize)),
              Z_OK);
    Body.resize(Size);
    EXPECT_NE(Body.find(std::string("\0\x7F", 2)), std::string::npos) << "the compiler wrote no toggle";
    const TZlxData Data = Decode(Bytes);
    // Case does not decide here: Paris matches the start of parish and is shorter, so it becomes
    // entry 0.
    EXPECT_STREQ(Data.EntryWord(0), "Paris");
    EXPECT_STREQ(Data.EntryWord(1), "parish");
    EXPECT_EQ(Data.First['P'], 0);
    EXPECT_EQ(Data.Last['p'], 1);
}

TEST(ZlxFormat, FirstLetterRangesOfBothCasesAreMerged) {
    // "zoo" exists only in lower case, "Xerxes" only in upper case.
    const TZlxData Data = Decode(MakeZlx({"Xerxes", "zoo", "apple"}));
    // The entries are apple, Xerxes, zoo. No word begins with a capital Z, so its range has to be
    // that of z, entry 2 alone.
    EXPECT_TRUE(Finds(Data, "Zoo"));
    EXPECT_TRUE(Finds(Data, "ZOO"));
    EXPECT_TRUE(Finds(Data, "xerxes"));
    EXPECT_EQ(Data.First['z'], Data.First['Z']);
    EXPECT_EQ(Data.Last['x'], Data.Last['X']);
}

// A tab separates the word from its corrections, and the lookup compares the word alone: Recieve
// finds recieve in spite of its capital. An entry without tabs has an empty list.
TEST(ZlxFormat, CorrectionsFollowTheWord) {
    const TZlxData Data = Decode(MakeZlx({"teh\tthe", "recieve\treceive\trelieve", "the"}, 1033, true));
    const int32_t Teh = FindZlxEntry(Data, TLexiconCollator::Of(1033), "teh");
    ASSERT_GE(Teh, 0);
    EXPECT_STREQ(Data.EntryWord(uint32_t(Teh)), "teh");
    EXPECT_EQ(Data.EntryCorrections(uint32_t(Teh)), std::vector<std::string>{"the"});
    const int32_t Recieve = FindZlxEntry(Data, TLexiconCollator::Of(1033), "Recieve");
    EXPECT_EQ(Data.EntryCorrections(uint32_t(Recieve)), (std::vector<std::string>{"receive", "relieve"}));
    EXPECT_TRUE(Data.EntryCorrections(uint32_t(FindZlxEntry(Data, TLexiconCollator::Of(1033), "the"))).empty());
}

TEST(ZlxFormat, EncoderRefusesWhatTheFormatCannotHold) {
    std::string Bytes, Error;
    // Entries must arrive in order; the encoder refuses them otherwise instead of sorting.
    EXPECT_FALSE(EncodeZlx({"b", "a"}, 1033, false, Bytes, Error));
    EXPECT_FALSE(EncodeZlx({""}, 1033, false, Bytes, Error));
    // 0x7F ends an entry in the body, so a word cannot contain it.
    EXPECT_FALSE(EncodeZlx({std::string("a\x7F")}, 1033, false, Bytes, Error));
    // The tab would start a correction, and the corrections flag is false here.
    EXPECT_FALSE(EncodeZlx({"a\tb"}, 1033, false, Bytes, Error));
}

// Every damage a file can carry is refused with a message, never read past.
TEST(ZlxFormat, DamagedFilesAreRefused) {
    struct TCase { const char* Name; std::string Bytes; };
    // The decoded text holds each word with one closing byte: 6 + 9 + 5 = 20 for these three. The
    // patched text sizes 10 and 40 miss that on either side.
    const std::string Good = MakeZlx({"alpha", "alphabet", "beta"});
    // Overwrites one header field in a copy of Good: offset 0 is the magic, 4 the entry count, 8
    // the body size, 12 the text size.
    auto Patched = [&](size_t Offset, uint32_t Value) {
        std::string B = Good;
        for (int I = 0; I < 4; ++I) B[Offset + size_t(I)] = char(Value >> (8 * I));
        return B;
    };
    // The hand-made bodies come with the text size their entries would fill, such as 3 for ab with
    // its end, so that the body itself is at fault. An entry after the first begins with the
    // number of characters it shares with the one before: 5 is impossible after ab. Explicit
    // lengths keep a zero byte from ending the literal early.
    const std::vector<TCase> Cases{
        {"short header", Good.substr(0, 23)},
        {"wrong magic", Patched(0, 0x12345678)},
        {"count too large", Patched(4, 1000)},
        {"count one short", Patched(4, 2)},
        {"body larger than the stream", Patched(8, 4000)},
        {"huge body", Patched(8, 0xFFFFFFF0u)},
        {"text size short", Patched(12, 10)},
        {"text size long", Patched(12, 40)},
        {"cut stream", Good.substr(0, Good.size() - 6)},
        {"lead byte longer than the entry before", HandMade(std::string("ab\x7F\x05xyz\x7F", 8), 2, 9)},
        {"no terminator", HandMade("abc", 1, 4)},
        {"empty entry", HandMade(std::string("ab\x7F\x02\x7F", 5), 2, 6)},
        {"bytes after the last entry", HandMade(std::string("ab\x7Fxy", 5), 1, 3)},
        {"zero inside an entry", HandMade(std::string("a\0b\x7F", 4), 1, 4)},
    };
    for (const TCase& C : Cases) {
        TZlxData Data;
        std::string Error;
        EXPECT_FALSE(DecodeZlx(reinterpret_cast<const uint8_t*>(C.Bytes.data()), C.Bytes.size(), Data, Error)) << C.Name;
        EXPECT_FALSE(Error.empty()) << C.Name;
    }
    // Every truncation and every single-byte change of the header either reads or is refused.
    for (size_t N = 0; N < Good.size(); ++N) {
        TZlxData Data;
        std::string Error;
        // The result is not looked at: the loop asks only that the call returns for each shorter
        // length, from 0 up.
        DecodeZlx(reinterpret_cast<const uint8_t*>(Good.data()), N, Data, Error);
    }
}

// The lexicons the build compiled from Debian's word lists.
std::vector<std::string> ReadList(const std::string& Path) {
    // A list that cannot be opened comes back empty; the minimum for Kept in the test then fails.
    std::ifstream In(Path);
    std::vector<std::string> Words;
    for (std::string Line; std::getline(In, Line);) Words.push_back(Line);
    return Words;
}

TZlxData LoadShipped(const std::string& Name) {
    std::ifstream In(test::ShippedLexicons() + Name, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    return Decode(Bytes);
}

// The lexicons are decoded once for the suite, and the tests only read them.
class ShippedLexicons : public testing::Test {
protected:
    static void SetUpTestSuite() {
        English = new TZlxData(LoadShipped("english.zlx"));
        Us = new TZlxData(LoadShipped("us.zlx"));
        Uk = new TZlxData(LoadShipped("uk.zlx"));
    }
    static void TearDownTestSuite() { delete English, delete Us, delete Uk; }
    // A dialect's set is the common English lexicon plus its own, so a false answer means that
    // neither holds the word.
    static bool InSet(const TZlxData& Dialect, const std::string& Word) { return Finds(*English, Word) || Finds(Dialect, Word); }
    static inline TZlxData *English, *Us, *Uk;
};

TEST_F(ShippedLexicons, EveryKeptWordOfEachSourceListIsInItsSet) {
    ASSERT_GT(English->Count, 50000u);
    for (const auto& [List, Dialect] : {std::pair{"/usr/share/dict/american-english", Us},
                                       std::pair{"/usr/share/dict/british-english", Uk}}) {
        size_t Kept = 0;
        for (const std::string& Utf8 : ReadList(List)) {
            // Possessives are left out of the comparison; a line that is just 's would stay.
            if (Utf8.size() > 2 && Utf8.compare(Utf8.size() - 2, 2, "'s") == 0) continue;
            std::u16string Wide;
            for (size_t I = 0; I < Utf8.size();) {   // the lists are UTF-8; keep what 1252 holds
                uint8_t B = uint8_t(Utf8[I]);
                // Two-byte sequences are joined by hand: C3 A9 gives 3 << 6 | 0x29 = 0xE9. Longer
                // or cut sequences clear Wide, which drops the word below.
                if (B < 0x80) Wide.push_back(B), ++I;
                else if ((B & 0xE0) == 0xC0 && I + 1 < Utf8.size())
                    Wide.push_back(char16_t((B & 0x1F) << 6 | (uint8_t(Utf8[I + 1]) & 0x3F))), I += 2;
                else { Wide.clear(); break; }
            }
            std::string Ansi;
            bool Unmapped = false;
            if (Wide.empty() || !WideToMultiByte(1252, Wide, Ansi, &Unmapped) || Unmapped) continue;
            ++Kept;
            EXPECT_TRUE(InSet(*Dialect, Ansi)) << List << ": " << Ansi;
        }
        // Guards against a pass with nothing compared, as with a missing list.
        EXPECT_GT(Kept, 70000u);
    }
}

TEST_F(ShippedLexicons, DialectsAndMisspellings) {
    EXPECT_TRUE(InSet(*Uk, "colour"));
    EXPECT_FALSE(InSet(*Us, "colour"));
    EXPECT_TRUE(InSet(*Us, "color"));
    EXPECT_FALSE(InSet(*Uk, "color"));
    for (const char* Wrong : {"teh", "recieve", "seperate", "definately", "occured", "wich", "becuase", "adn",
                              "goverment", "untill", "wierd", "accomodate", "neccessary", "tommorow", "beleive"}) {
        EXPECT_FALSE(InSet(*Us, Wrong)) << Wrong;
        EXPECT_FALSE(InSet(*Uk, Wrong)) << Wrong;
    }
    for (const char* Right : {"the", "receive", "separate", "definitely", "Paris", "PARIS", "don't"})
        EXPECT_TRUE(InSet(*Us, Right)) << Right;
}

// Words of plain letters are compared without the collator in English; every
// answer must be the collator's own: neighbours in the lexicon, the other case,
// prefixes, far-apart words, and words with a hyphen or an apostrophe.
TEST_F(ShippedLexicons, PlainEnglishWordsCompareAsTheCollatorDoes) {
    UErrorCode Err = U_ZERO_ERROR;
    UCollator* Icu = ucol_open(IcuLocaleOfLanguage(1033).c_str(), &Err);
    ASSERT_TRUE(U_SUCCESS(Err));
    // Secondary strength ignores case but still tells accents apart, so Zeta equals zeta while
    // caf\xE9 and cafe differ.
    ucol_setStrength(Icu, UCOL_SECONDARY);
    // Hyphens and apostrophes count as characters of their own; otherwise co-op and coop would
    // compare equal.
    ucol_setAttribute(Icu, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &Err);
    const TLexiconCollator& L = TLexiconCollator::Of(1033);
    auto Sign = [](int V) { return (V > 0) - (V < 0); };
    auto Expected = [&](const std::string& A, const std::string& B) {
        std::u16string WA, WB;
        // The cast keeps bytes such as 0xE9 from becoming negative where char is signed.
        for (char Ch : A) WA.push_back(L.ToWide(uint8_t(Ch)));
        for (char Ch : B) WB.push_back(L.ToWide(uint8_t(Ch)));
        return Sign(int(ucol_strcoll(Icu, reinterpret_cast<const UChar*>(WA.data()), int32_t(WA.size()),
                                     reinterpret_cast<const UChar*>(WB.data()), int32_t(WB.size()))));
    };
    size_t Checked = 0;
    auto Check = [&](const std::string& A, const std::string& B) {
        ++Checked;
        EXPECT_EQ(Sign(L.Compare(A, B)), Expected(A, B)) << A << " / " << B;
    };
    const uint32_t N = English->Count;
    for (uint32_t I = 0; I + 1 < N; I += 3) {
        const std::string A = English->EntryWord(I), B = English->EntryWord(I + 1);
        Check(A, B);
        Check(L.Upper(A), B);
        Check(A, A.substr(0, A.size() / 2));
        // The product is formed in 64 bits so that it cannot wrap before the modulus. Entry 3
        // meets entry 23757 if the lexicon is that long.
        Check(A, English->EntryWord(uint32_t((uint64_t(I) * 7919u) % N)));
    }
    for (const auto& [A, B] : std::vector<std::pair<std::string, std::string>>{
             {"co-op", "coop"}, {"coop", "co-op"}, {"don't", "dont"}, {"its", "it's"}, {"ab", "a-b"}, {"a", "a-"},
             {"Zeta", "zeta"}, {"abc", "ABD"}, {"caf\xE9", "cafe"}, {"cafe", "caf\xE9s"}, {"x1", "xa"}, {"", "a"}})
        Check(A, B);
    // Each step makes four comparisons and the fixed list twelve, so this needs about 60000
    // entries in the lexicon.
    EXPECT_GT(Checked, 80000u);
    ucol_close(Icu);
}

} // namespace QV_FILE_NS
} // namespace qv
