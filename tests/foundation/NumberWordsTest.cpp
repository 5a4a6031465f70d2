/*
 * Checks how integers become cardinal words, ordinal words, ordinal endings, Roman numerals and
 * repeated letters, and how Roman numerals are read back. The word and ending tests walk tables
 * that pair a number and a language with the exact bytes expected, so a change in spelling,
 * spacing or capitals shows up. The fixture fixes the user's language first, which keeps the
 * results independent of the machine's own setting.
 */
#include "foundation/NumberWords.h"

#include "platform/Locale.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

struct TWordsCase {
    int32_t Number;
    uint16_t Language;
    // A \x escape swallows every hex digit after it, so an accented letter followed by a to f or a
    // digit needs the literal split in two.
    const char* Text;   // code page 1252
};

class NumberWordsTest : public testing::Test {
protected:
    // The low ten bits of 1033 are 9 (1033 = 1024 + 9), the number the tables use for English.
    void SetUp() override { SetUserDefaultLangID(1033); }
};

TEST_F(NumberWordsTest, CardinalWords) {
    // Neighbouring rows pin forms that depend on what follows. In German 1 is "eins" at the end
    // but "ein" before "tausend"; in Spanish 21 shortens before "mil"; in French 80 and 200 lose
    // their final s before another number or "mille".
    const TWordsCase Cases[] = {
        {0, 9, "Zero"},
        {40, 9, "Forty"},
        {121, 9, "One hundred twenty-one"},
        {1000000, 9, "One million"},
        {2147483647, 9,
         "Two billion one hundred forty-seven million four hundred eighty-three thousand six hundred forty-seven"},
        {7, 29, "Seven"},   // other languages get English
        {0, 7, "Null"},
        {1, 7, "Eins"},
        {17, 7, "Siebzehn"},
        {21, 7, "Einundzwanzig"},
        {31, 7, "Einunddrei\xDFig"},
        {100, 7, "Hundert"},
        {101, 7, "Hunderteins"},
        {1000, 7, "Eintausend"},
        {1100, 7, "Eintausendeinhundert"},
        {21345, 7, "Einundzwanzigtausenddreihundertf\xFCnfundvierzig"},
        {0, 10, "Cero"},
        {21, 10, "Veintiuno"},
        {35, 10, "Treinta y cinco"},
        {100, 10, "Cien"},
        {101, 10, "Ciento uno"},
        {500, 10, "Quinientos"},
        {799, 10, "Setecientos noventa y nueve"},
        {1100, 10, "Mil cien"},
        {2000, 10, "Dos mil"},
        {21000, 10, "Veinti\xFAn mil"},
        {31001, 10, "Treinta y un mil uno"},
        {0, 12, "Z\xE9ro"},
        {21, 12, "Vingt et un"},
        {71, 12, "Soixante et onze"},
        {77, 12, "Soixante-dix-sept"},
        {80, 12, "Quatre-vingts"},
        {81, 12, "Quatre-vingt-un"},
        {99, 12, "Quatre-vingt-dix-neuf"},
        {200, 12, "Deux cents"},
        {201, 12, "Deux cent un"},
        {1000, 12, "Mille"},
        {2000, 12, "Deux mille"},
        {80000, 12, "Quatre-vingt mille"},
        {200000, 12, "Deux cent mille"},
        {999999, 12, "Neuf cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf"},
    };
    for (const auto& C : Cases) EXPECT_EQ(NumberToWords(C.Number, C.Language), C.Text) << C.Number << "/" << C.Language;
}

TEST_F(NumberWordsTest, NumbersBeyondTheWordsGiveNothing) {
    // The reach differs by language: 100000 is already too large for 7 and 10, and 1000000 for 12,
    // while 9 goes up to the largest int32.
    const TWordsCase Cases[] = {
        {-1, 9, ""}, {-1, 7, ""}, {-5, 10, ""}, {-1, 12, ""}, {100000, 7, ""}, {100000, 10, ""}, {1000000, 12, ""},
        {INT32_MIN, 9, ""},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(NumberToWords(C.Number, C.Language), C.Text) << C.Number << "/" << C.Language;
        // Ordinals are held to the same limits as cardinals.
        EXPECT_EQ(NumberToOrdinalWords(C.Number, C.Language), C.Text) << C.Number << "/" << C.Language;
    }
}

TEST_F(NumberWordsTest, OrdinalWords) {
    // Only the end of the cardinal changes: 21 gives "Twenty-first", and 101 in German ends in the
    // irregular "erste". French drops or alters letters before its ending (quatre, cinq, neuf) and
    // uses "premier" for 1 alone, not for 21. Spanish 3 and French 0 keep the cardinal.
    const TWordsCase Cases[] = {
        {1, 9, "First"},        {4, 9, "Fourth"},          {11, 9, "Eleventh"},   {12, 9, "Twelfth"},
        {21, 9, "Twenty-first"}, {40, 9, "Fortieth"},      {100, 9, "One hundredth"},
        {0, 7, "Nullte"},       {1, 7, "Erste"},           {3, 7, "Dritte"},      {7, 7, "Siebente"},
        {8, 7, "Achte"},        {20, 7, "Zwanzigste"},     {21, 7, "Einundzwanzigste"},
        {100, 7, "Hundertste"}, {101, 7, "Hunderterste"},  {1000, 7, "Eintausendste"},
        {3, 10, "Tres"},        {0, 12, "Z\xE9ro"},        {1, 12, "Premier"},    {2, 12, "Deuxi\xE8me"},
        {4, 12, "Quatri\xE8me"}, {5, 12, "Cinqui\xE8me"},   {9, 12, "Neuvi\xE8me"}, {21, 12, "Vingt et uni\xE8me"},
        {80, 12, "Quatre-vingti\xE8me"}, {200, 12, "Deux centi\xE8me"}, {1000, 12, "Milli\xE8me"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(NumberToOrdinalWords(C.Number, C.Language), C.Text) << C.Number << "/" << C.Language;
}

TEST_F(NumberWordsTest, OrdinalEndings) {
    // The last digit alone does not decide the English ending: 11 and 112 take "th", but 121 takes
    // "st".
    const TWordsCase Cases[] = {
        {1, 9, "1st"},   {2, 9, "2nd"},   {3, 9, "3rd"},   {4, 9, "4th"},     {11, 9, "11th"},  {112, 9, "112th"},
        {121, 9, "121st"}, {1, 0, "1st"}, {1, 3, "1r"},    {2, 3, "2n"},      {4, 3, "4t"},     {14, 3, "14\xE8"},
        {5, 5, "5."},    {5, 7, "5."},    {5, 11, "5."},   {5, 20, "5."},     {100, 6, "100ende"}, {2, 6, "2nden"},
        {3, 6, "3dje"},  {30, 6, "30te"}, {7, 6, "7nde"},  {3, 10, "3\xBA"},  {3, 16, "3\xBA"}, {3, 22, "3\xBA"},
        {1, 12, "1er"},  {2, 12, "2e"},   {8, 19, "8e"},   {22, 29, "22:a"},  {12, 29, "12:e"}, {31, 29, "31:a"},
    };
    for (const auto& C : Cases) EXPECT_EQ(OrdinalNumberText(C.Number, C.Language), C.Text) << C.Number << "/" << C.Language;
}

TEST_F(NumberWordsTest, RomanNumeralsAndLetters) {
    EXPECT_EQ(IntToRoman(1994), "MCMXCIV");
    EXPECT_EQ(IntToRoman(3888), "MMMDCCCLXXXVIII");
    EXPECT_EQ(IntToRoman(4), "IV");
    EXPECT_EQ(IntToRoman(0), "");
    EXPECT_EQ(IntToRoman(-3), "");
    // The fallback -1 equals no N in the loop, so a numeral that is refused cannot pass unnoticed.
    for (int N = 1; N < 4000; ++N) EXPECT_EQ(RomanToInt(IntToRoman(N), -1), N);
    EXPECT_EQ(RomanToInt("IIX", 0), 10);
    EXPECT_EQ(RomanToInt("IC", 0), 99);
    // Empty text counts as 0 and does not give the fallback, unlike lower case or a foreign
    // letter.
    EXPECT_EQ(RomanToInt("", 7), 0);
    EXPECT_EQ(RomanToInt("mcm", 7), 7);
    EXPECT_EQ(RomanToInt("XIZ", 7), 7);
    // Three million times 1000 is 3000000000, above the int32 limit of 2147483647.
    EXPECT_EQ(RomanToInt(std::string(3000000, 'M'), 7), 7);   // beyond 32 bits

    EXPECT_EQ(IntToLetters(1), "A");
    EXPECT_EQ(IntToLetters(26), "Z");
    EXPECT_EQ(IntToLetters(27), "AA");
    // The letter repeats once more after each 26: 52 is the second round's Z, and 53 = 2 * 26 + 1
    // starts the third with A.
    EXPECT_EQ(IntToLetters(52), "ZZ");
    EXPECT_EQ(IntToLetters(53), "AAA");
    EXPECT_EQ(IntToLetters(0), "");
}

} // namespace
} // namespace qv
