/*
 * Loads the text lists by name, unpacks their shorthand and checks the results, down to each
 * English typing error against the decoded lexicons. LoadTxtList hands out lines that may still be
 * packed, so ExpandPackedList has to run before a packed list's pairs are read; comma-separated
 * groups have ExpandPackedGroups instead. Both work in place and build each entry on the one
 * before, so the order of the lines matters. Marking, which writes a replacement text as hex
 * digits, is tested apart from the lists.
 */
#include "proofing/WordLists.h"

#include "foundation/Resources.h"
#include "proofing/Zlx.h"
#include "tests/proofing/ProofingTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qv {
namespace QV_FILE_NS {

using Lines = std::vector<std::string>;

TEST(WordLists, EveryListLoadsInAnyLetterCase) {
    for (const char* Name : {"RPLCTXT_DEF", "RPLCTXT_7", "RPLCTXT_9", "RPLCTXT_10", "RPLCTXT_12", "CAPSENTEX_7",
                             "CAPSENTEX_9", "CAPSENTEX_10", "CAPSENTEX_12", "OTHEREX_7", "OTHEREX_9", "OTHEREX_10",
                             "OTHEREX_12", "ORDINALS_9", "ORDINALS_12", "PRIORITYWORDS_9", "HOMOPHONES_9", "INFLECTEDFORMS_9"})
        EXPECT_FALSE(LoadTxtList(Name).empty()) << Name;
    EXPECT_EQ(LoadTxtList("RplcTxt_9"), LoadTxtList("RPLCTXT_9"));
    EXPECT_EQ(LoadTxtList("CapSentEx_9"), LoadTxtList("CAPSENTEX_9"));
    // An unknown name gives an empty list, not an error.
    EXPECT_TRUE(LoadTxtList("RplcTxt_31").empty());
    EXPECT_GT(LoadTxtList("PRIORITYWORDS_9").size(), 3000u);
}

TEST(WordLists, DefaultPairsAndOrdinals) {
    Lines Pairs = LoadTxtList("RplcTxt_Def");
    ExpandPackedList(Pairs);
    EXPECT_EQ(Pairs, (Lines{"(c)\t\xA9", "(r)\t\xAE", "(tm)\t\x99", "- \t\x96 ", "--\t\x96", "...\t\x85", "<<\t\xAB", ">>\t\xBB"}));
    // This list is searched as loaded, without expansion, so the two entries must be stored in
    // full.
    const Lines French = LoadTxtList("RplcTxt_12");
    EXPECT_NE(std::find(French.begin(), French.end(), "1er\t1^^er"), French.end());
    EXPECT_NE(std::find(French.begin(), French.end(), "No \tN^^o^s^"), French.end());
    const Lines Ordinals = LoadTxtList("Ordinals_9");
    for (const char* O : {"1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", "22nd", "23rd"})
        EXPECT_NE(std::find(Ordinals.begin(), Ordinals.end(), O), Ordinals.end()) << O;
}

TEST(WordLists, PackedPairsAndItems) {
    struct TCase { const char* Name; Lines Packed, Expanded; };
    // A leading control byte stands for its value less 13 characters copied from the entry before.
    // In the first row 0x0F copies 2, "Ap", giving "Appenines", and 0x16 copies 9, the whole
    // "Apennines". Left and right sides each refer to their own side. Asking for more than there
    // is takes what there is: 0x1F wants 18 and gets "ab". A line without TAB leaves nothing for
    // the next right side to copy, and a list of one entry is not expanded at all.
    const std::vector<TCase> Cases{
        {"the Part's example", {"Apenines\tApennines", "\x0Fpenines\t\x16"}, {"Apenines\tApennines", "Appenines\tApennines"}},
        {"more than the reference holds", {"ab\tcd", "\x1Fz\t\x1Fy"}, {"ab\tcd", "abz\tcdy"}},
        {"right refers to right even when lefts differ", {"teh\tthe", "xyz\t\x0Fm"}, {"teh\tthe", "xyz\tthm"}},
        {"a line without TAB empties the right reference", {"a\tbc", "abc", "x\t\x0Fz"}, {"a\tbc", "abc", "x\tz"}},
        {"single items chain", {"apple", "\x12s", "\x12" "sauce"}, {"apple", "apples", "applesauce"}},
        {"one entry stays", {"\x0Fx"}, {"\x0Fx"}},
    };
    for (const TCase& C : Cases) {
        Lines L = C.Packed;
        ExpandPackedList(L);
        EXPECT_EQ(L, C.Expanded) << C.Name;
    }
}

TEST(WordLists, PackedGroups) {
    // Each item refers to the one before it: 0x10 copies 3, so "aahs" leads to "aahed". The
    // reference outlives the empty line, where 0x0F still finds "aa" and makes "aab".
    Lines L{"aah,\x10s,\x10" "ed", "", "\x0F" "b,c", "x,\x0E"};
    ExpandPackedGroups(L);
    EXPECT_EQ(L, (Lines{"aah,aahs,aahed", "", "aab,c", "x,x"}));
}

TEST(WordLists, MarkedReplacementTexts) {
    // Only the part after the TAB is marked. The digits are UTF-16 units with the low byte first,
    // so U+0153 is written 5301.
    EXPECT_EQ(MarkReplacementText("oe\t\x9C", 1252), "oe\t^_#U5301");
    const std::string Marked = MarkReplacementText("(c)\t\xA9", 1252);
    EXPECT_EQ(Marked, "(c)\t^_#UA900");
    // Marking twice changes nothing, so text already marked can be passed again.
    EXPECT_EQ(MarkReplacementText(Marked, 1252), Marked);
    EXPECT_EQ(MarkReplacementText("^_#U4100", 1252), "^_#U4100");
    // The prefix without digits counts as ordinary text, and its own four characters are encoded.
    EXPECT_EQ(MarkReplacementText("^_#U", 1252), "^_#U5E005F0023005500");
    EXPECT_EQ(UnmarkReplacementText("^_#U53014100"), u"\u0153A");
    // An incomplete unit at the end, here "41", is dropped.
    EXPECT_EQ(UnmarkReplacementText("^_#U530141"), u"\u0153");
}

// The English typing errors: each is rejected by both English sets and its
// correction accepted by one of them (word by word for "a lot").
TEST(WordLists, EnglishTypingErrorsAgainstTheLexicons) {
    auto Load = [](const char* Name) {
        std::ifstream In(test::ShippedLexicons() + Name, std::ios::binary);
        std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        TZlxData Data;
        std::string Error;
        EXPECT_TRUE(DecodeZlx(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), Data, Error)) << Error;
        return Data;
    };
    const TZlxData English = Load("english.zlx"), Us = Load("us.zlx"), Uk = Load("uk.zlx");
    const TLexiconCollator& C = TLexiconCollator::Of(1033);
    // FindZlxEntry returns an index, so 0 is a hit and only a negative value means absent.
    auto In = [&](const TZlxData& D, const std::string& W) { return FindZlxEntry(D, C, W) >= 0; };
    Lines Pairs = LoadTxtList("RplcTxt_9");
    ExpandPackedList(Pairs);
    size_t Typos = 0;
    for (const std::string& Pair : Pairs) {
        const size_t Tab = Pair.find('\t');
        // The check must stop the test, because Tab is used to cut the pair in two.
        ASSERT_NE(Tab, std::string::npos) << Pair;
        const std::string Typo = Pair.substr(0, Tab), Fix = Pair.substr(Tab + 1);
        if (Typo.find_first_of("()<>.-") != std::string::npos) continue;   // the typographic pairs
        ++Typos;
        EXPECT_FALSE(In(English, Typo) || In(Us, Typo) || In(Uk, Typo)) << Typo;
        size_t P = 0;
        // Each word of the correction is looked up by itself: for "a lot", P goes 0, 2, 6 and the
        // loop ends past the length of 5.
        while (P <= Fix.size()) {
            size_t Space = Fix.find(' ', P);
            if (Space == std::string::npos) Space = Fix.size();
            const std::string Word = Fix.substr(P, Space - P);
            EXPECT_TRUE(In(English, Word) || In(Us, Word) || In(Uk, Word)) << Typo << " -> " << Word;
            P = Space + 1;
        }
    }
    // Guards against a pass in which nearly every pair was skipped or the list came back short.
    EXPECT_GT(Typos, 300u);
}

} // namespace QV_FILE_NS
} // namespace qv
