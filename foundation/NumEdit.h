#pragma once
// The text side of the numeric edits: a value is an integer in units of
// 10^-SepDigits (with 2 places the shown 1.5 is 150), shown with the locale's
// decimal separator and a unit text, or as a list number (Roman numerals,
// letters, note symbols) for start-number fields. What the user types is read
// back the same way. Texts are UTF-8.
#include "foundation/NumberStyleCodes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// Number styles of the numeric edits (the list-number codes they share; decimal
// and the Roman numerals are in NumberStyleCodes.h).
enum TValEditNumberStyle : int32_t {
    nsUpperLetters = 3,
    nsLowerLetters = 4,
    nsNoteSymbols = 9,
    nsTwoDigits = 22,
};

// The integer text of a fixed-point text with Places decimals: "2.5" gives "250"
// for 2 places, "1.239" gives "123" (cut, not rounded), ".5" gives "050". The
// decimal separator is the locale's, else ",", else ".". A text without any digit
// gives "". With Places <= 0 the text is passed on unchanged.
std::string TextToFixedDigits(const std::string& Text, int Places);

// Integer parse: leading blanks, an optional sign, digits, nothing after; the
// value must fit in 32 bits.
bool ParseInt32Text(const std::string& Text, int32_t& Value);

// The fixed-point form of a value: 150 with 2 places is "1.5", 5 is "0.05", 0 is
// "0", -150 is "-1.5" (trailing zeros and a bare separator dropped).
std::string FormatFixedPoint(int32_t Value, int Places);

// How a value shows in a non-decimal style: Roman numerals (1, 2), letters (3, 4:
// A..Z, AA..), note symbols (9: * dagger double-dagger section, repeated), two
// digits (22); any other style gives the plain digits. Values these forms cannot
// show (0 or below for Roman numerals, letters and symbols) give "".
std::string NumberStyleText(int32_t Value, int32_t Style);

// A parser for special texts (the hyphenation dialog's "No limit"): true when it
// turned the text into a value.
using TParseTextEvent = std::function<bool(const std::string& Text, int32_t& Value)>;

// Everything that decides how one edit shows and reads its value.
struct TValFormat {
    int SepDigits = 2;
    std::string TailString;          // unit text as shown, leading blanks included
    int32_t NumberStyle = nsDecimal;
    TParseTextEvent OnParseText;
    // TailString without its leading blanks: what is removed from typed text.
    std::string TrimmedTail() const;
};

// The shown text of a value: the fixed-point form and the unit for style 0, the
// list-number text otherwise.
std::string FormatValEditValue(int32_t Value, const TValFormat& Format);
// The integer text that a typed text means ("" when it means no number).
std::string ValEditTextValue(const std::string& Text, const TValFormat& Format);
// True with the value when the typed text means a 32-bit number.
bool ParseValEditText(const std::string& Text, const TValFormat& Format, int32_t& Value);

// One step of an up-down edit: to the next multiple of |Step| in the step's
// direction (123 +10 -> 130, 123 -10 -> 110, 120 -10 -> 110), then limited to
// Max and to Min. A step of 0 changes nothing.
int32_t StepValue(int32_t Value, int32_t Step, int32_t Min, int32_t Max);

} // namespace qv
