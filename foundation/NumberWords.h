#pragma once
// Numbers written out: as words and ordinal words (German, English, Spanish,
// French; other languages get English), with the ordinal ending of a language
// ("1st", "2.", "3e"), as Roman numerals and as letters, and Roman numerals read
// back. Texts are code page 1252; languages are Windows primary language ids.
#include "platform/Types.h"

#include <cstdint>

namespace qv {

// The number in words, its first letter capitalised ("Twenty-one"). Empty for a
// negative number and for numbers beyond a language's words: German and Spanish
// go to 99,999, French to 999,999, English to 2,147,483,647.
AnsiString NumberToWords(int32_t Number, uint16_t PrimaryLanguage);
// The ordinal in words, capitalised ("Twenty-first", "Dritte", "Deuxième"); Spanish
// gives the cardinal words.
AnsiString NumberToOrdinalWords(int32_t Number, uint16_t PrimaryLanguage);
// The digits with the language's ordinal ending: "112th", "2.", "1er", "22:a".
AnsiString OrdinalNumberText(int32_t Number, uint16_t PrimaryLanguage);

// Upper-case Roman numeral; empty for 0 and below.
AnsiString IntToRoman(int32_t Number);
// The value of an upper-case Roman numeral (non-standard forms such as "IIX" are
// read too); Default for any other character or a value beyond 32 bits; 0 for "".
int32_t RomanToInt(const AnsiString& Text, int32_t Default);
// "A" .. "Z", then "AA" .. "ZZ", "AAA" ...; empty for 0 and below.
AnsiString IntToLetters(int32_t Number);

} // namespace qv
