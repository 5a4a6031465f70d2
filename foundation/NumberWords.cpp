/*
 * Turns 32-bit integers into number words, ordinal texts, Roman numerals and letter labels, and
 * reads Roman numerals back. For words, the public functions pick a builder by primary language
 * id, with English for ids that have none, and capitalise the first letter last. A builder answers
 * a number outside its range with an empty string, and the later steps hand that on unchanged.
 * Ordinal words for German, English and French start from the cardinal words and change the
 * ending, so a spelling changed in a cardinal table may need the same change in the ordinal code.
 * No state is kept between calls.
 */
#include "foundation/NumberWords.h"

#include "platform/Locale.h"

#include <string>

namespace qv {

namespace {

// Code page 1252 throughout.
const char* const GermanOnes[20] = {
    "null", "eins", "zwei", "drei", "vier", "f\xFCnf", "sechs", "sieben", "acht", "neun", "zehn", "elf",
    "zw\xF6lf", "dreizehn", "vierzehn", "f\xFCnfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};
// Indexed by the tens digit; 0 and 1 stay empty because numbers below 20 come whole from the table
// above. A hex escape swallows hex digits that follow it, so a letter from a to f right after one
// would need a split literal.
const char* const GermanTens[10] = {"", "", "zwanzig", "drei\xDFig", "vierzig", "f\xFCnfzig", "sechzig", "siebzig",
                                    "achtzig", "neunzig"};

const char* const EnglishOnes[20] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                                     "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
                                     "seventeen", "eighteen", "nineteen"};
const char* const EnglishTens[10] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty",
                                     "ninety"};

// Runs to 29 because 21 to 29 are single words in Spanish; composing with "y" starts at 30.
const char* const SpanishOnes[30] = {
    "cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve", "diez", "once", "doce",
    "trece", "catorce", "quince", "diecis\xE9is", "diecisiete", "dieciocho", "diecinueve", "veinte", "veintiuno",
    "veintid\xF3s", "veintitr\xE9s", "veinticuatro", "veinticinco", "veintis\xE9is", "veintisiete", "veintiocho",
    "veintinueve"};
const char* const SpanishTens[10] = {"", "", "", "treinta", "cuarenta", "cincuenta", "sesenta", "setenta", "ochenta",
                                     "noventa"};
// Entry 1 is the form used when more digits follow (101, "ciento uno"); SpanishWords puts "cien"
// for a bare hundred.
const char* const SpanishHundreds[10] = {"", "ciento", "doscientos", "trescientos", "cuatrocientos", "quinientos",
                                         "seiscientos", "setecientos", "ochocientos", "novecientos"};

// Goes up to 19 because 70 to 79 and 90 to 99 add 10 to 19 to sixty and eighty.
const char* const FrenchOnes[20] = {"z\xE9ro", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit",
                                    "neuf", "dix", "onze", "douze", "treize", "quatorze", "quinze", "seize",
                                    "dix-sept", "dix-huit", "dix-neuf"};
const char* const FrenchTens[7] = {"", "", "vingt", "trente", "quarante", "cinquante", "soixante"};

struct TOrdinalPair {
    const char* Cardinal;
    const char* Ordinal;
};

// No entry is an ending of another, so their order does not matter; "ig" serves the tens from 20
// to 90.
const TOrdinalPair GermanOrdinals[] = {{"null", "nullte"},     {"eins", "erste"},          {"drei", "dritte"},
                                       {"acht", "achte"},      {"ig", "igste"},            {"hundert", "hundertste"},
                                       {"tausend", "tausendste"}};

const TOrdinalPair EnglishOrdinals[] = {
    {"one", "first"},       {"two", "second"},       {"three", "third"},      {"five", "fifth"},
    {"eight", "eighth"},    {"nine", "ninth"},       {"twelve", "twelfth"},   {"twenty", "twentieth"},
    {"thirty", "thirtieth"}, {"forty", "fortieth"},  {"fifty", "fiftieth"},   {"sixty", "sixtieth"},
    {"seventy", "seventieth"}, {"eighty", "eightieth"}, {"ninety", "ninetieth"}};

bool WordsEndWith(const std::string& Text, const std::string& End) {
    // The size test comes first because the unsigned subtraction would wrap for an End longer than
    // Text.
    return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

// First letter in the user's upper or lower case (1252 text).
std::string WithFirstLetterCased(std::string Text, bool Upper) {
    if (Text.empty()) return Text;
    std::u16string First = Cp1252ToWide(Text.substr(0, 1));
    uint16_t Lang = GetUserDefaultLangID();
    std::string Cased = WideToCp1252(Upper ? UpperCaseInLanguage(First, Lang) : LowerCaseInLanguage(First, Lang));
    // The letter is replaced only when it comes back as exactly one 1252 byte, so the text keeps
    // its length.
    if (Cased.size() == 1) Text[0] = Cased[0];
    return Text;
}

// English ----------------------------------------------------------------------

std::string EnglishGroup(int M) {
    // M is 1 to 999: callers skip zero groups, which would read "zero" here. 342 gives "three
    // hundred forty-two".
    std::string Out;
    if (M >= 100) {
        Out = std::string(EnglishOnes[M / 100]) + " hundred";
        M %= 100;
        if (M == 0) return Out;
        Out += ' ';
    }
    if (M >= 20) {
        Out += EnglishTens[M / 10];
        if (M % 10) Out += std::string("-") + EnglishOnes[M % 10];
    } else {
        Out += EnglishOnes[M];
    }
    return Out;
}

std::string EnglishWords(int32_t N) {
    if (N < 0) return {};
    if (N == 0) return "zero";
    std::string Out;
    auto Add = [&Out](const std::string& Part) {
        if (!Out.empty()) Out += ' ';
        Out += Part;
    };
    // Groups are cut off from the left and empty ones skipped: 1,002,000 gives "one million two
    // thousand". An int32_t holds at most two billions, so no larger unit is needed.
    int64_t Rest = N;
    if (Rest >= 1000000000) {
        Add(EnglishGroup(int(Rest / 1000000000)) + " billion");
        Rest %= 1000000000;
    }
    if (Rest >= 1000000) {
        Add(EnglishGroup(int(Rest / 1000000)) + " million");
        Rest %= 1000000;
    }
    if (Rest >= 1000) {
        Add(EnglishGroup(int(Rest / 1000)) + " thousand");
        Rest %= 1000;
    }
    if (Rest > 0) Add(EnglishGroup(int(Rest)));
    return Out;
}

// German: one word, built from the right ----------------------------------------

// 1 - 99; "eins" stands alone only at the end of a number, "ein" in front of more.
std::string GermanTwoDigits(int R, bool AtEnd) {
    // Units stand before the tens: 42 is "zwei" + "und" + "vierzig", and a unit of 1 shortens to
    // "ein" as in "einundzwanzig".
    if (R >= 20) {
        std::string Out;
        if (R % 10) Out = std::string(R % 10 == 1 ? "ein" : GermanOnes[R % 10]) + "und";
        return Out + GermanTens[R / 10];
    }
    if (R == 1 && !AtEnd) return "ein";
    return GermanOnes[R];
}

std::string GermanWords(int32_t N) {
    if (N < 0 || N > 99999) return {};
    if (N == 0) return "null";
    std::string Out;
    if (N % 100) Out = GermanTwoDigits(N % 100, true);
    int Hundreds = (N / 100) % 10;
    // "hundert" gets "ein" only when thousands stand in front: 100 is "hundert", 1100 is
    // "eintausendeinhundert".
    if (Hundreds) Out = std::string(N >= 200 ? (Hundreds == 1 ? "ein" : GermanOnes[Hundreds]) : "") + "hundert" + Out;
    if (N >= 1000) Out = GermanTwoDigits(N / 1000, false) + "tausend" + Out;
    return Out;
}

// Spanish --------------------------------------------------------------------------

std::string SpanishTwoDigits(int R) {
    if (R >= 30) {
        std::string Out = SpanishTens[R / 10];
        if (R % 10) Out += std::string(" y ") + SpanishOnes[R % 10];
        return Out;
    }
    return SpanishOnes[R];
}

// Built from the right: last two digits, then hundreds, then thousands, each put in front with a
// space. The upper limit keeps the thousands within SpanishTwoDigits.
std::string SpanishWords(int32_t N) {
    if (N < 0 || N > 99999) return {};
    if (N == 0) return "cero";
    std::string Out;
    int Rest = N % 100;
    if (Rest) Out = SpanishTwoDigits(Rest);
    int Hundreds = (N / 100) % 10;
    if (Hundreds) {
        // 100 is "cien" and 101 "ciento uno"; only the last two digits decide, so 1100 is "mil
        // cien".
        std::string H = (Hundreds == 1 && Rest == 0) ? "cien" : SpanishHundreds[Hundreds];
        Out = Out.empty() ? H : H + " " + Out;
    }
    int Thousands = N / 1000;
    if (Thousands) {
        std::string T = "mil";
        if (Thousands > 1) {
            // "uno" loses its ending in front of "mil": veintiún mil, treinta y un mil.
            std::string Count = SpanishTwoDigits(Thousands);
            if (Count == "veintiuno") Count = "veinti\xFAn";
            else if (WordsEndWith(Count, "uno")) Count.resize(Count.size() - 1);
            T = Count + " mil";
        }
        Out = Out.empty() ? T : T + " " + Out;
    }
    return Out;
}

// French ---------------------------------------------------------------------------

// 0 - 999. Final says whether the group ends the number: "cents" and
// "quatre-vingts" take their plural only there, not in front of "mille".
std::string FrenchGroup(int M, bool Final) {
    std::string Out;
    if (M >= 100) {
        int H = M / 100;
        Out = H == 1 ? "cent" : std::string(FrenchOnes[H]) + " cent";
        M %= 100;
        // 200 is "deux cents" at the end but "deux cent mille" in front of "mille"; a single
        // "cent" takes no plural.
        if (M == 0) return (H > 1 && Final) ? Out + "s" : Out;
        Out += ' ';
    }
    if (M >= 20) {
        int Tens = M / 10;
        int Unit;
        if (Tens >= 8) {
            Out += "quatre-vingt";
            if (M == 80) return Final ? Out + "s" : Out;
            return Out + "-" + FrenchOnes[M - 80];
        }
        // 60 to 79 count on from sixty, so Unit runs to 19: 71 is "soixante et onze", 75
        // "soixante-quinze".
        if (Tens >= 6) {
            Out += FrenchTens[6];
            Unit = M - 60;
        } else {
            Out += FrenchTens[Tens];
            Unit = M % 10;
        }
        if (Unit > 0) Out += std::string(Unit == 1 || Unit == 11 ? " et " : "-") + FrenchOnes[Unit];
        return Out;
    }
    return Out + FrenchOnes[M];
}

std::string FrenchWords(int32_t N) {
    if (N < 0 || N > 999999) return {};
    if (N == 0) return "z\xE9ro";
    std::string Out;
    if (N >= 1000) {
        if (N / 1000 != 1) Out = FrenchGroup(N / 1000, false) + " ";
        Out += "mille";
        N %= 1000;
    }
    if (N > 0) {
        if (!Out.empty()) Out += ' ';
        Out += FrenchGroup(N, true);
    }
    return Out;
}

std::string CardinalWords(int32_t N, uint16_t Language) {
    switch (Language) {
    case 7: return GermanWords(N);
    case 10: return SpanishWords(N);
    case 12: return FrenchWords(N);
    default: return EnglishWords(N);
    }
}

// The first matching ending is swapped: 101 goes from "hunderteins" to "hunderterste". Without a
// match "te" is added, as in "vierte".
std::string GermanOrdinal(int32_t N) {
    std::string Text = WithFirstLetterCased(GermanWords(N), false);
    if (Text.empty()) return Text;
    for (const auto& P : GermanOrdinals)
        if (WordsEndWith(Text, P.Cardinal)) return Text.substr(0, Text.size() - std::string(P.Cardinal).size()) + P.Ordinal;
    return Text + "te";
}

std::string EnglishOrdinal(int32_t N) {
    std::string Text = EnglishWords(N);
    if (Text.empty()) return Text;
    // Walks back over letters to the space or hyphen before the last word, since only that word
    // changes: 21 keeps "twenty-" and turns "one" into "first".
    size_t Start = Text.size();
    while (Start > 0 && uint8_t(Text[Start - 1]) > 64) --Start;
    std::string Last = WithFirstLetterCased(Text.substr(Start), false);
    for (const auto& P : EnglishOrdinals)
        if (Last == P.Cardinal) return Text.substr(0, Start) + P.Ordinal;
    return Text.substr(0, Start) + Last + "th";
}

// Only 1 itself is "premier"; 21 runs through the general rule and gives "vingt et unième".
std::string FrenchOrdinal(int32_t N) {
    if (N == 0) return "z\xE9ro";
    if (N == 1) return "premier";
    std::string Text = FrenchWords(N);
    if (Text.empty()) return Text;
    // The plural of "cents" and "quatre-vingts" goes: deux centième.
    if (WordsEndWith(Text, "cents") || WordsEndWith(Text, "vingts")) Text.pop_back();
    // The last letter adapts to the ending: "quatre" gives "quatrième", "neuf" "neuvième", "cinq"
    // "cinquième".
    switch (Text.back()) {
    case 'e': Text.pop_back(); break;
    case 'f': Text.back() = 'v'; break;
    case 'q': Text += 'u'; break;
    default: break;
    }
    return Text + "i\xE8me";
}

} // namespace

AnsiString NumberToWords(int32_t Number, uint16_t PrimaryLanguage) {
    return WithFirstLetterCased(CardinalWords(Number, PrimaryLanguage), true);
}

AnsiString NumberToOrdinalWords(int32_t Number, uint16_t PrimaryLanguage) {
    std::string Text;
    switch (PrimaryLanguage) {
    case 7: Text = GermanOrdinal(Number); break;
    case 10: Text = SpanishWords(Number); break;
    case 12: Text = FrenchOrdinal(Number); break;
    default: Text = EnglishOrdinal(Number); break;
    }
    return WithFirstLetterCased(Text, true);
}

AnsiString OrdinalNumberText(int32_t Number, uint16_t PrimaryLanguage) {
    // Widened before negating because the negative of INT32_MIN does not fit 32 bits. The sign
    // plays no part in choosing the ending but stays in the printed digits.
    int64_t N = Number < 0 ? -int64_t(Number) : Number;
    int64_t Mod100 = N % 100, Mod10 = N % 10;
    const char* Suffix;
    switch (PrimaryLanguage) {
    case 3:   // Catalan: 1r, 2n, 3r, 4t, 5è ...
        Suffix = N == 1 ? "r" : N == 2 ? "n" : N == 3 ? "r" : N == 4 ? "t" : "\xE8";
        break;
    case 5: case 7: case 11: case 20:
        Suffix = ".";
        break;
    case 6:
        // Chosen by the last two digits, so 11 and 12 get an ending other than 1 and 2: 101 goes
        // with 1, 111 with 11.
        switch (Mod100) {
        case 0: Suffix = "ende"; break;
        case 1: Suffix = "ste"; break;
        case 2: Suffix = "nden"; break;
        case 3: Suffix = "dje"; break;
        case 4: Suffix = "rde"; break;
        case 5: case 6: case 11: case 12: case 30: Suffix = "te"; break;
        default: Suffix = "nde"; break;
        }
        break;
    case 10: case 16: case 22:
        Suffix = "\xBA";
        break;
    case 12:
        Suffix = N == 1 ? "er" : "e";
        break;
    case 19:
        Suffix = "e";
        break;
    case 29:
        Suffix = (Mod100 != 11 && Mod100 != 12 && (Mod10 == 1 || Mod10 == 2)) ? ":a" : ":e";
        break;
    default:
        // 11 to 13 are caught before the last digit is looked at: 112 gives "112th", 122 "122nd".
        if (Mod100 >= 11 && Mod100 <= 13) Suffix = "th";
        else Suffix = Mod10 == 1 ? "st" : Mod10 == 2 ? "nd" : Mod10 == 3 ? "rd" : "th";
        break;
    }
    return std::to_string(Number) + Suffix;
}

AnsiString IntToRoman(int32_t Number) {
    if (Number <= 0) return {};
    std::string Out(size_t(Number / 1000), 'M');
    // Writes one decimal digit with the three letters of its place; 0 adds nothing. 1994 becomes
    // M, CM, XC, IV.
    auto Digit = [&Out](int D, char One, char Five, char Ten) {
        if (D == 9) {
            Out += One;
            Out += Ten;
        } else if (D >= 5) {
            Out += Five;
            Out.append(size_t(D - 5), One);
        } else if (D == 4) {
            Out += One;
            Out += Five;
        } else {
            Out.append(size_t(D), One);
        }
    };
    Digit(Number / 100 % 10, 'C', 'D', 'M');
    Digit(Number / 10 % 10, 'X', 'L', 'C');
    Digit(Number % 10, 'I', 'V', 'X');
    return Out;
}

int32_t RomanToInt(const AnsiString& Text, int32_t Default) {
    auto Value = [](char C) -> int {
        switch (C) {
        case 'I': return 1;
        case 'V': return 5;
        case 'X': return 10;
        case 'L': return 50;
        case 'C': return 100;
        case 'D': return 500;
        case 'M': return 1000;
        default: return 0;
        }
    };
    // 64 bits wide and compared with INT32_MAX after each step, so the sum itself cannot overflow.
    int64_t Sum = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
        int Current = Value(Text[I]);
        if (!Current) return Default;
        int Next = I + 1 < Text.size() ? Value(Text[I + 1]) : 0;
        // A smaller letter before a larger one is subtracted and the pair used up: "IIX" adds 1,
        // then 10 - 1, giving 10.
        if (Next > Current) {
            Sum += Next - Current;
            ++I;
        } else {
            Sum += Current;
        }
        if (Sum > INT32_MAX) return Default;
    }
    return int32_t(Sum);
}

AnsiString IntToLetters(int32_t Number) {
    if (Number <= 0) return {};
    // 26 letters to a round, one repetition more per round: 26 is "Z", 27 "AA", 28 "BB", 53 "AAA".
    return std::string(size_t((Number - 1) / 26 + 1), char('A' + (Number - 1) % 26));
}

} // namespace qv
