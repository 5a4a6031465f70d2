/*
 * Scans short RTF fragments held in memory and checks the token that comes back, the table id
 * found for it and the number read from it. The scanner has to run first, because its token is
 * what the lookup and parameter calls take. The hex and run-length routines work on plain bytes,
 * without a token.
 */
#include "files/rtf/RtfWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace qv {
namespace QV_FILE_NS {

// Scans the word after the backslash at the start of Text.
TRtfToken Scan(std::string& Text) {
    TRtfToken Token;
    auto* Data = reinterpret_cast<uint8_t*>(Text.data());
    // Starting past the backslash makes Length and End count from the first letter: for "\fs24
    // text" they are 2 and 5.
    RtfScanWord(Data + 1, Data + Text.size(), Token);
    return Token;
}

TEST(RtfWordsTest, LookupFindsWordsWithoutRegardToCase) {
    // A word outside the table gives -1. In "\B1" the digit is the parameter, so the name looked
    // up is just "B".
    const struct {
        const char* Text;
        int32_t Id;
    } Cases[] = {
        {"\\b", rwB},       {"\\f", rwF},           {"\\i", rwI},
        {"\\s", rwS},       {"\\u", rwU},           {"\\Par", rwPar},
        {"\\B1", rwB},      {"\\sl", rwSl},         {"\\listoverridestartat", rwListoverridestartat},
        {"\\vizobank", rwVizobank}, {"\\viewzk", rwViewzk}, {"\\zoomtofitpage", rwZoomtofitpage},
        {"\\ab", -1},       {"\\zz", -1},           {"\\rtf1", -1},
        {"\\ansicpg1252", -1}, {"\\vipadb", -1},    {"\\clpadb", rwClpadb},
    };
    for (const auto& C : Cases) {
        std::string Text = C.Text;
        const TRtfToken Token = Scan(Text);
        EXPECT_EQ(RtfLookupWord(Token), C.Id) << C.Text;
    }
}

TEST(RtfWordsTest, EveryWordOfTheTableIsFoundUnderItsId) {
    // Scanning the table's own spelling must lead back to the same index, so an entry out of step
    // with its id shows up here.
    for (int32_t Id = 0; Id < RtfWordCount; ++Id) {
        if (Id == rwPrivate1) continue;   // a digit ends a word: never met as a control word
        std::string Text = std::string("\\") + RtfWords[size_t(Id)];
        EXPECT_EQ(RtfLookupWord(Scan(Text)), Id) << RtfWords[size_t(Id)];
    }
    EXPECT_TRUE(std::is_sorted(RtfDestinationWords.begin(), RtfDestinationWords.end()));
    EXPECT_TRUE(IsRtfDestinationWord(rwFonttbl));
    EXPECT_FALSE(IsRtfDestinationWord(rwB));
}

TEST(RtfWordsTest, TokenEndsAndParameters) {
    std::string Spaced = "\\fs24 text";
    TRtfToken T = Scan(Spaced);
    EXPECT_EQ(T.Length, 2);
    EXPECT_EQ(T.End, 5);   // the space after the digits is taken
    EXPECT_EQ(RtfWordParam(T), 24);

    std::string Backslash = "\\fs24\\b";
    T = Scan(Backslash);
    EXPECT_EQ(T.End, 4);   // the backslash is left in the input
    EXPECT_EQ(RtfWordParam(T), 24);

    // A minus sign without digits counts as 0.
    std::string Minus = "\\fs-}";
    T = Scan(Minus);
    EXPECT_EQ(RtfWordParam(T), 0);

    std::string Negative = "\\u-4064?";
    T = Scan(Negative);
    EXPECT_EQ(RtfWordParam(T), -4064);
    // The 16-bit cast undoes the signed form: 65536 - 4064 = 61472, which is 0xF020.
    EXPECT_EQ(uint16_t(RtfWordParam(T)), 0xF020);

    std::string Alone = "\\b x";
    T = Scan(Alone);
    EXPECT_EQ(RtfHasParam(T), 0);
    EXPECT_EQ(RtfWordParam(T), 0);
    // A bare word has two readings: 0 from RtfWordParam, 1 here.
    EXPECT_EQ(RtfWordParamOrOne(T), 1);
}

TEST(RtfWordsTest, HugeParametersSaturateInsteadOfOverflowing) {
    std::string Big = "\\fs99999999999999999999 ";
    EXPECT_EQ(RtfWordParam(Scan(Big)), INT32_MAX);
    std::string Small = "\\fs-99999999999999999999 ";
    EXPECT_EQ(RtfWordParam(Scan(Small)), INT32_MIN);
    // One above INT32_MAX, the smallest positive value that has to saturate.
    std::string Edge = "\\fs2147483648 ";
    EXPECT_EQ(RtfWordParam(Scan(Edge)), INT32_MAX);
}

TEST(RtfWordsTest, ScanningStopsAtTheEndOfTheData) {
    std::string Text = "\\abcdef";
    TRtfToken Token;
    auto* Data = reinterpret_cast<uint8_t*>(Text.data());
    RtfScanWord(Data + 1, Data + 4, Token);   // only "abc" is valid
    EXPECT_EQ(Token.Length, 3);
    EXPECT_EQ(Token.End, 3);
}

TEST(RtfWordsTest, HexRoutines) {
    const std::string Digits = "4a7F}";
    const auto* P = reinterpret_cast<const uint8_t*>(Digits.data());
    uint8_t Out[4] = {};
    // P is advanced by the call: after two digit pairs it rests on the brace that stopped it.
    EXPECT_EQ(RtfHexToBytes(P, P + Digits.size(), Out, 4), 2);
    EXPECT_EQ(Out[0], 0x4A);
    EXPECT_EQ(Out[1], 0x7F);
    EXPECT_EQ(*P, '}');

    std::string Escapes = "\\'41\\'e9x";
    int32_t Consumed = 0;
    // Decoding happens in place: two escapes of four characters shrink to two bytes at the front,
    // and "x" ends the run.
    EXPECT_EQ(RtfDecodeHexEscapes(reinterpret_cast<uint8_t*>(Escapes.data()), int32_t(Escapes.size()), Consumed), 2);
    EXPECT_EQ(Consumed, 8);
    EXPECT_EQ(uint8_t(Escapes[0]), 0x41);
    EXPECT_EQ(uint8_t(Escapes[1]), 0xE9);

    const uint8_t Bytes[] = {0x00, 0xAB};
    // Two and four characters per byte leave no room for a terminator, hence the explicit lengths
    // below.
    char Hex[4], Esc[8];
    RtfBytesToHex(Bytes, 2, Hex);
    EXPECT_EQ(std::string(Hex, 4), "00ab");
    RtfBytesToHexEscapes(Bytes, 2, Esc);
    EXPECT_EQ(std::string(Esc, 8), "\\'00\\'ab");

    const uint8_t Mixed[] = {'a', 'b', '{', 0xE9, 0xEA, 'c'};
    EXPECT_EQ(RtfPlainRunLength(Mixed, 6), 2);
    EXPECT_EQ(RtfHighRunLength(Mixed + 3, 3), 2);
}

} // namespace
} // namespace qv
