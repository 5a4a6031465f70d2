// The ZuzedIrud word cache: its file form, the checks of a damaged cache, the
// background load and its wait, collecting inside the word check, and writing.
#include "proofing/ZuzedIrud.h"

#include "foundation/Files.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "proofing/SpellcheckManager.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace qv {
namespace QV_FILE_NS {

using test::ReadFile;
using test::WriteFile;

// Entries may come in whatever order suits the test, since TZuzedIrudList::Count puts each text in
// its sorted place and keeps its count beside it.
TZuzedIrudList ZiList(std::vector<std::pair<std::string, int32_t>> Entries) {
    TZuzedIrudList L;
    for (const auto& [Text, Count] : Entries) {
        L.Count(Text, Count);
    }
    return L;
}

// Overwrites four bytes in place, lowest byte first, so Out must already reach At + 4. ZiPut(B, 8,
// 4) leaves bytes 8 to 11 as 04 00 00 00.
void ZiPut(std::string& Out, size_t At, uint32_t V) {
    for (int I = 0; I < 4; ++I) Out[At + size_t(I)] = char((V >> (8 * I)) & 0xFF);
}

TEST(ZuzedIrudCache, RoundTripsAndKeepsTheListsSorted) {
    const TZuzedIrudList Words = ZiList({{"zebra", 4}, {"Apple", 0}, {"mango", 2}});
    const TZuzedIrudList Pairs = ZiList({{"in the end", 3}, {"by the way", 1}});
    EXPECT_EQ(Words.Items, (std::vector<std::string>{"Apple", "mango", "zebra"}));
    const std::string Bytes = EncodeZuzedIrudCache(Words, Pairs);
    TZuzedIrudHeader H;
    ASSERT_TRUE(ReadZuzedIrudHeader(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), H));
    EXPECT_EQ(H.Magic, ZuzedIrudCacheMagic);
    // A counts the closing 0 byte after the text. B and D are byte sizes of the count arrays at
    // four bytes a count: three words give 12, two pairs give 8.
    EXPECT_EQ(H.A, Words.Text().size() + 1);
    EXPECT_EQ(H.B, 12u);
    EXPECT_EQ(H.D, 8u);
    TZuzedIrudList W2, P2;
    ASSERT_TRUE(DecodeZuzedIrudCache(Bytes, W2, P2));
    EXPECT_EQ(W2.Items, Words.Items);
    // Counts must move with their words when the list is sorted: zebra 4, Apple 0, mango 2 comes
    // back as 0, 2, 4.
    EXPECT_EQ(W2.Counts, (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(P2.Items, Pairs.Items);
    EXPECT_EQ(P2.Counts, Pairs.Counts);
    EXPECT_EQ(W2.IndexOf("APPLE"), 0) << "found whatever the letter case";
}

TEST(ZuzedIrudCache, DamagedCachesLeaveBothListsEmpty) {
    // Two words and one pair, so the sound header has B = 8 and D = 4. The cases below change one
    // field or one stretch of bytes each, so a failure names a single check.
    const std::string Good = EncodeZuzedIrudCache(ZiList({{"apple", 1}, {"pear", 2}}), ZiList({{"a pair", 1}}));
    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    std::vector<TCase> Cases;
    Cases.push_back({"header only", Good.substr(0, 20)});
    Cases.push_back({"short", Good.substr(0, 12)});
    std::string Magic = Good;
    Magic[0] ^= 1;
    Cases.push_back({"wrong magic", Magic});
    std::string B = Good;
    ZiPut(B, 8, 4);   // one count for two entries
    Cases.push_back({"B below the entries", B});
    B = Good;
    ZiPut(B, 8, 4000);
    Cases.push_back({"B above the stream", B});
    B = Good;
    ZiPut(B, 8, 7);
    Cases.push_back({"B not a multiple of four", B});
    B = Good;
    ZiPut(B, 4, 3);   // the text's 0 byte is not where A says
    Cases.push_back({"A short of the text", B});
    B = Good;
    ZiPut(B, 4, 0x7FFFFFFF);
    Cases.push_back({"A huge", B});
    B = Good;
    ZiPut(B, 16, 40);
    Cases.push_back({"D above the stream", B});
    Cases.push_back({"truncated stream", Good.substr(0, Good.size() - 6)});
    B = Good;
    // Inverts each third byte from 24 on. The header fields, the last of them at byte 16, stay
    // intact, so the damage has to be noticed in the stream and not in the header.
    for (size_t I = 24; I < B.size(); I += 3) B[I] = char(~B[I]);
    Cases.push_back({"corrupt stream", B});
    for (const TCase& C : Cases) {
        // Both lists start with an entry, so the check below proves that a failed decode clears
        // them and does not just leave them untouched.
        TZuzedIrudList W = ZiList({{"left", 1}}), P = ZiList({{"over", 1}});
        EXPECT_FALSE(DecodeZuzedIrudCache(C.Bytes, W, P)) << C.Name;
        EXPECT_TRUE(W.Empty() && P.Empty()) << C.Name;
    }
}

// A stream that hands out its bytes slowly.
class TSlowBuf : public std::stringbuf {
public:
    explicit TSlowBuf(const std::string& S) : std::stringbuf(S) {}

protected:
    // Block reads arrive here and refills of the get area in underflow, so both are delayed;
    // otherwise a loader could get past the wait by its way of reading.
    std::streamsize xsgetn(char* S, std::streamsize N) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return std::stringbuf::xsgetn(S, N);
    }
    int_type underflow() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return std::stringbuf::underflow();
    }
};
struct TSlowStream : std::istream {
    TSlowBuf Buf;
    // The istream base is built before Buf exists, so it starts with a null buffer. Calling rdbuf
    // afterwards attaches Buf and also clears the bad state that the null buffer set.
    explicit TSlowStream(const std::string& S) : std::istream(nullptr), Buf(S) { rdbuf(&Buf); }
};

class ZuzedIrudSpellchecker : public testing::Test {
protected:
    TMessageBoxScript Script;   // outlives the manager, whose spellcheckers may report at their end
    test::TManagerFixture F;
    TSpellchecker* S = nullptr;
    // Rewrites the descriptor on each call but keeps a user.tlx that is already there, so a second
    // call in one test acts like opening the same dictionary again. S and the returned reference
    // point into Manager->Spellcheckers and dangle once that list is cleared.
    TSpellchecker& Make() {
        WriteFile(F.Path("en-US.qsp"), "[General]\r\nLanguage=1033\r\n[Editable Lexicons]\r\nCount=1\r\nLexicon1=user.tlx\r\n");
        if (!FileExists(F.Path("user.tlx"))) WriteFile(F.Path("user.tlx"), "typed\r\nwords\r\nox\r\n");
        F.Manager->Spellcheckers.push_back(std::make_unique<TSpellchecker>(*F.Manager, F.Path("en-US.qsp")));
        S = F.Manager->Spellcheckers.back().get();
        return *S;
    }
};

TEST_F(ZuzedIrudSpellchecker, ASlowLoaderIsWaitedForAndADamagedOneEndsTheWait) {
    TSpellchecker& Sp = Make();
    const std::string Good = EncodeZuzedIrudCache(ZiList({{"apple", 5}}), ZiList({{"a pair", 1}}));
    TZuzedIrudHeader H;
    ASSERT_TRUE(ReadZuzedIrudHeader(reinterpret_cast<const uint8_t*>(Good.data()), Good.size(), H));
    // The sound pass has to run first: it leaves "apple" in the list, so an empty list after the
    // damaged pass shows that the old words did not survive.
    for (bool Damaged : {false, true}) {
        // The loader gets the parsed header separately, so its stream begins after the header
        // bytes.
        std::string Body = Good.substr(ZuzedIrudHeaderSize);
        if (Damaged) Body.resize(Body.size() / 2);
        const auto Start = std::chrono::steady_clock::now();
        Sp.StartZuzedIrudLoad(std::make_unique<TSlowStream>(Body), H);
        // Relies on the 200 ms delay in the stream: with a fast one the load could already be over
        // here.
        EXPECT_TRUE(Sp.ZuzedIrudLoading());
        Sp.WaitForZuzedIrudLoad();
        EXPECT_FALSE(Sp.ZuzedIrudLoading());
        EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(30));
        if (Damaged) {
            EXPECT_TRUE(Sp.ZuzedIrudWords.Empty());
        } else {
            ASSERT_EQ(Sp.ZuzedIrudWords.Items, std::vector<std::string>{"apple"});
            EXPECT_EQ(Sp.ZuzedIrudWords.Counts[0], 5);
        }
    }
}

TEST_F(ZuzedIrudSpellchecker, TypedWordsAreCollectedWrittenAndLoadedAgain) {
    TSpellchecker& Sp = Make();
    Sp.Initialize();
    ASSERT_TRUE(Sp.Initialized);
    // The last number is the word's length, 5 for "typed". The pending word gets the same
    // position, which makes CheckWord treat it as the one being typed.
    TWordPosition Pos{0, 4, 5};
    F.Manager->PendingWord.Pos = Pos;
    F.Manager->PendingWord.Checking = true;
    // Only the word being typed, at its position, is collected.
    EXPECT_EQ(Sp.CheckWord("typed", &Pos, false, nullptr, 1033), 0);
    EXPECT_EQ(Sp.ZuzedIrudWords.Items, std::vector<std::string>{"typed"});
    // The first sighting enters the word with count 0, and only a repeat raises it.
    EXPECT_EQ(Sp.ZuzedIrudWords.Counts[0], 0);
    EXPECT_EQ(Sp.CheckWord("TYPED", &Pos, false, nullptr, 1033), 0);
    EXPECT_EQ(Sp.ZuzedIrudWords.Counts[0], 1) << "the lexicon's form is counted";
    const TWordPosition Elsewhere{0, 9, 5};
    EXPECT_EQ(Sp.CheckWord("words", &Elsewhere, false, nullptr, 1033), 0);
    EXPECT_EQ(Sp.CheckWord("words", nullptr, false, nullptr, 1033), 0);
    // The pending position is moved along with the word, so only the length of 2 can keep "ox"
    // out.
    TWordPosition Short{0, 4, 2};
    F.Manager->PendingWord.Pos = Short;
    EXPECT_EQ(Sp.CheckWord("ox", &Short, false, nullptr, 1033), 0);
    EXPECT_EQ(Sp.ZuzedIrudWords.Size(), 1u) << "no words under three characters";
    F.Manager->PendingWord = TPendingWordCheck{};

    // Nothing is written while the pair list is empty.
    EXPECT_TRUE(Sp.SaveZuzedIrudCache());
    EXPECT_FALSE(FileExists(F.Path("en-US.cache")));
    Sp.CountZuzedIrudEntry("typed words");
    Sp.CountZuzedIrudEntry("typed words");
    // Pairs start at 1 where collected words start at 0, so two calls give 2.
    EXPECT_EQ(Sp.ZuzedIrudPairs.Counts, std::vector<int32_t>{2});
    EXPECT_TRUE(Sp.DescriptorChanged);
    F.Manager->Spellcheckers.clear();   // the destructor writes descriptor and cache
    ASSERT_TRUE(FileExists(F.Path("en-US.cache")));

    // Sp is gone after the clear above; only Again may be used from here. LoadDescriptor starts
    // the cache load in the background, so the lists may be read only after the wait.
    TSpellchecker& Again = Make();
    Again.LoadDescriptor();
    Again.WaitForZuzedIrudLoad();
    EXPECT_EQ(Again.ZuzedIrudWords.Items, std::vector<std::string>{"typed"});
    EXPECT_EQ(Again.ZuzedIrudWords.Counts, std::vector<int32_t>{1});
    EXPECT_EQ(Again.ZuzedIrudPairs.Items, std::vector<std::string>{"typed words"});
}

TEST_F(ZuzedIrudSpellchecker, ShortOrForeignCacheFilesAreIgnored) {
    for (const std::string& Bytes : {std::string(20, '\x04'), std::string("\x04\x4B\xE5\xBF") + std::string(16, '\0'),
                                     std::string(64, 'x')}) {
        WriteFile(F.Path("en-US.cache"), Bytes);
        TSpellchecker& Sp = Make();
        Sp.LoadDescriptor();
        Sp.WaitForZuzedIrudLoad();
        EXPECT_TRUE(Sp.ZuzedIrudWords.Empty());
        EXPECT_TRUE(Sp.ZuzedIrudPairs.Empty());
        // Destroying the spellchecker runs its writing step. The pair list is empty, so the
        // unusable file must come through unchanged.
        F.Manager->Spellcheckers.clear();
        EXPECT_EQ(ReadFile(F.Path("en-US.cache")), Bytes) << "left as it was";
    }
}

TEST_F(ZuzedIrudSpellchecker, AFailedWriteKeepsThePreviousCache) {
    TSpellchecker& Sp = Make();
    Sp.LoadDescriptor();
    Sp.WaitForZuzedIrudLoad();
    Sp.ZuzedIrudCacheFile = F.Path("missing-folder/en-US.cache");
    // Both a word and a pair are needed: with an empty pair list the save would return true
    // without trying the bad path.
    Sp.CountZuzedIrudWord("apple");
    Sp.CountZuzedIrudEntry("an apple");
    Script.Add(mrOk);
    EXPECT_FALSE(Sp.SaveZuzedIrudCache());
    EXPECT_EQ(Script.Questions.size(), 1u);
    // Counting the pair marked the descriptor as changed. The flag is cleared so the destructor
    // does not find it set, as only one message box answer was scripted.
    Sp.DescriptorChanged = false;
}

} // namespace QV_FILE_NS
} // namespace qv
