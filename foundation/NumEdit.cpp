/*
 * Converts between the integer value of a numeric edit and its text, in both directions and
 * without any widget. FormatValEditValue writes a value either as fixed-point digits with the unit
 * or through NumberStyleText. Reading takes two stages: ValEditTextValue reduces the typed text to
 * plain integer digits, and ParseInt32Text turns those into a checked 32-bit number. An empty
 * string means "no number" between the stages, so ParseValEditText fails on it. StepValue works on
 * values alone and computes in 64 bits to avoid overflow.
 */
#include "foundation/NumEdit.h"

#include "foundation/NumberWords.h"
#include "platform/Locale.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qv {

namespace {

// Letters and symbols repeat once per round of the alphabet; a start number in
// the millions would make a text nobody can read, so such values stay digits.
constexpr int32_t NumEditMaxRepeats = 1000;

// The position gives the value, 1 to 4, both when writing and when reading; reordering the symbols
// changes what existing texts mean.
const char* const NumEditNoteSymbols[4] = {"*", "\xE2\x80\xA0", "\xE2\x80\xA1", "\xC2\xA7"};

// The UTF-8 sequences of a text, one string per character.
std::vector<std::string> NumEditSplitChars(const std::string& Text) {
    std::vector<std::string> Chars;
    size_t I = 0;
    while (I < Text.size()) {
        size_t Length = 1;
        unsigned char C = static_cast<unsigned char>(Text[I]);
        if (C >= 0xF0) Length = 4;
        else if (C >= 0xE0) Length = 3;
        else if (C >= 0xC0) Length = 2;
        Length = std::min(Length, Text.size() - I);
        Chars.push_back(Text.substr(I, Length));
        I += Length;
    }
    return Chars;
}

// The character repeated through the whole text, and how often; false for an
// empty text or a mixed one.
bool NumEditRepeatedChar(const std::string& Text, std::string& Char, int32_t& Count) {
    std::vector<std::string> Chars = NumEditSplitChars(Text);
    if (Chars.empty()) return false;
    for (const std::string& C : Chars)
        if (C != Chars[0]) return false;
    Char = Chars[0];
    Count = int32_t(Chars.size());
    return true;
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact.
std::string NumEditToUpper(std::string Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z') C = char(C - 32);
    return Text;
}

std::string NumEditToLower(std::string Text) {
    for (char& C : Text)
        if (C >= 'A' && C <= 'Z') C = char(C + 32);
    return Text;
}

} // namespace

std::string TValFormat::TrimmedTail() const {
    size_t First = TailString.find_first_not_of(' ');
    return First == std::string::npos ? std::string() : TailString.substr(First);
}

std::string TextToFixedDigits(const std::string& Text, int Places) {
    if (std::none_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; })) return {};
    if (Places <= 0) return Text;
    std::string Result = Text;
    size_t Separator = Result.find(LocaleDecimalSeparator());
    if (Separator == std::string::npos) Separator = Result.find(',');
    if (Separator == std::string::npos) Separator = Result.find('.');
    // A whole number still has to be scaled: "3" with 2 places becomes "300".
    if (Separator == std::string::npos) return Result + std::string(size_t(Places), '0');
    // Puts a zero before a leading separator, also behind a minus: "-.5" becomes "-0.5" and, with
    // 2 places, finally "-050".
    if (Separator == 0 || (Separator == 1 && Result[0] == '-')) {
        Result.insert(Separator, "0");
        ++Separator;
    }
    std::string Decimals = Result.substr(Separator + 1, size_t(Places));
    Decimals.append(size_t(Places) - Decimals.size(), '0');
    return Result.substr(0, Separator) + Decimals;
}

bool ParseInt32Text(const std::string& Text, int32_t& Value) {
    size_t I = 0;
    while (I < Text.size() && Text[I] == ' ') ++I;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) {
        Negative = Text[I] == '-';
        ++I;
    }
    if (I >= Text.size()) return false;
    int64_t Number = 0;
    for (; I < Text.size(); ++I) {
        char C = Text[I];
        if (C < '0' || C > '9') return false;
        Number = Number * 10 + (C - '0');
        // Stops long digit strings before the 64-bit number can overflow. One more than INT32_MAX
        // is let through because -2147483648 needs it; the same number without the minus fails
        // below.
        if (Number > int64_t(INT32_MAX) + 1) return false;
    }
    if (Negative) Number = -Number;
    if (Number > INT32_MAX || Number < INT32_MIN) return false;
    Value = int32_t(Number);
    return true;
}

std::string FormatFixedPoint(int32_t Value, int Places) {
    // Widened before negating, since the positive form of INT32_MIN does not fit in 32 bits.
    int64_t Absolute = Value < 0 ? -int64_t(Value) : int64_t(Value);
    std::string Digits = std::to_string(Absolute);
    if (Places > 0) {
        // Makes sure a digit stands before the separator: 5 with 2 places is padded to "005" and
        // then becomes "0.05".
        if (Digits.size() <= size_t(Places)) Digits.insert(0, size_t(Places) + 1 - Digits.size(), '0');
        Digits.insert(Digits.size() - size_t(Places), 1, LocaleDecimalSeparator());
        while (Digits.back() == '0') Digits.pop_back();
        // The zeros stop at the separator, so 100 with 2 places goes from "1.00" to "1." and then
        // "1". With no places, zeros are kept and 100 stays "100".
        if (Digits.back() == LocaleDecimalSeparator()) Digits.pop_back();
    }
    return Value < 0 ? "-" + Digits : Digits;
}

std::string NumberStyleText(int32_t Value, int32_t Style) {
    switch (Style) {
    case nsUpperRoman:
    case nsLowerRoman: {
        // The limit counts thousands, so 1000999 is the last value shown; larger ones give an
        // empty text.
        if (Value <= 0 || Value / 1000 > NumEditMaxRepeats) return {};
        std::string Roman = IntToRoman(Value);
        return Style == nsLowerRoman ? NumEditToLower(Roman) : Roman;
    }
    case nsUpperLetters:
    case nsLowerLetters: {
        if (Value <= 0 || (Value - 1) / 26 >= NumEditMaxRepeats) return {};
        std::string Letters = IntToLetters(Value);
        return Style == nsLowerLetters ? NumEditToLower(Letters) : Letters;
    }
    case nsNoteSymbols: {
        if (Value <= 0 || (Value - 1) / 4 >= NumEditMaxRepeats) return {};
        std::string Result;
        // Value 6 gives 5 / 4 + 1 = 2 copies of symbol 5 % 4 = 1, a double dagger mark made of two
        // single daggers.
        for (int32_t I = 0; I < (Value - 1) / 4 + 1; ++I) Result += NumEditNoteSymbols[(Value - 1) % 4];
        return Result;
    }
    case nsTwoDigits: {
        char Buffer[16];
        std::snprintf(Buffer, sizeof Buffer, "%.2d", Value);
        return Buffer;
    }
    default:
        return std::to_string(Value);
    }
}

std::string FormatValEditValue(int32_t Value, const TValFormat& Format) {
    if (Format.NumberStyle != nsDecimal) return NumberStyleText(Value, Format.NumberStyle);
    return FormatFixedPoint(Value, Format.SepDigits) + Format.TailString;
}

std::string ValEditTextValue(const std::string& Text, const TValFormat& Format) {
    std::string Char;
    int32_t Count = 0;
    switch (Format.NumberStyle) {
    case nsUpperRoman:
    case nsLowerRoman: {
        if (Text.empty()) return {};
        // INT32_MIN is the fallback for text that is no Roman numeral; no real numeral can produce
        // it.
        int32_t Value = RomanToInt(NumEditToUpper(Text), INT32_MIN);
        return Value == INT32_MIN ? std::string() : std::to_string(Value);
    }
    case nsUpperLetters:
    case nsLowerLetters: {
        // One letter repeated is required, in one case: "BB" gives 2 + 26 * 1 = 28, while "AB" and
        // "Bb" give nothing.
        if (!NumEditRepeatedChar(Text, Char, Count) || Char.size() != 1) return {};
        char Upper = NumEditToUpper(Char)[0];
        if (Upper < 'A' || Upper > 'Z') return {};
        return std::to_string(int64_t(Upper - 64) + 26 * int64_t(Count - 1));
    }
    case nsNoteSymbols: {
        if (!NumEditRepeatedChar(Text, Char, Count)) return {};
        for (int I = 0; I < 4; ++I)
            if (Char == NumEditNoteSymbols[I]) return std::to_string(int64_t(I + 1) + 4 * int64_t(Count - 1));
        return {};
    }
    default: {
        std::string Reduced = Text;
        std::string Tail = Format.TrimmedTail();
        if (!Tail.empty()) {
            // Only the first occurrence of the unit is removed. With unit "cm", "1.5 cm" becomes
            // "1.5 ", then "1.5", and 2 places make it "150".
            size_t At = Reduced.find(Tail);
            if (At != std::string::npos) Reduced.erase(At, Tail.size());
        }
        while (!Reduced.empty() && Reduced.back() == ' ') Reduced.pop_back();
        int32_t Special = 0;
        // Asked before the digit check, because a special text may contain no digit at all. It
        // sees the text without unit and trailing blanks.
        if (Format.OnParseText && Format.OnParseText(Reduced, Special)) return std::to_string(Special);
        return TextToFixedDigits(Reduced, Format.SepDigits);
    }
    }
}

bool ParseValEditText(const std::string& Text, const TValFormat& Format, int32_t& Value) {
    std::string Digits = ValEditTextValue(Text, Format);
    // Value is left untouched on failure, including digits too large for 32 bits.
    return !Digits.empty() && ParseInt32Text(Digits, Value);
}

int32_t StepValue(int32_t Value, int32_t Step, int32_t Min, int32_t Max) {
    if (Step == 0) return Value;
    int64_t Size = Step < 0 ? -int64_t(Step) : int64_t(Step);
    // The remainder is cut toward zero before the whole step is added, so -123 with +10 goes to
    // -120 and then to -110.
    int64_t Next = int64_t(Value) - int64_t(Value) % Size + Step;
    // Min is applied last and therefore wins if the two limits contradict each other.
    Next = std::min<int64_t>(Next, Max);
    Next = std::max<int64_t>(Next, Min);
    return int32_t(std::clamp<int64_t>(Next, INT32_MIN, INT32_MAX));
}

} // namespace qv
