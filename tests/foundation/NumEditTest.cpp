/*
 * Checks the conversion between the text of a number field and its int32 value, in both
 * directions, and the stepping of such a value. Fixed-point values are integers scaled by a power
 * of ten: with two separator digits "2.5 cm" is 250. The parse and step tests walk tables of rows,
 * and all tests build their own TValFormat where they need one, so none depends on another having
 * run.
 */
#include "foundation/NumEdit.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

// Value is compared only when Valid is true, so the 0 in the refused rows is a filler.
struct TParseCase {
    const char* Text;
    int SepDigits;
    int32_t Style;
    bool Valid;
    int32_t Value;
};

TEST(NumEdit, ReadsTypedTextInEveryStyle) {
    // With two digits "1.239" loses its surplus digit, but with none "12.5" is refused outright.
    // Letters repeat, so "cc" is 26 + 3 = 29, and mixed case as in "Ab" is refused. "IIX" shows
    // that unusual Roman order is still added up: 1 - 1 + 10 = 10.
    const TParseCase Cases[] = {
        // Fixed point with a unit: the comma stands in when the locale's separator is absent.
        {"2,5 cm", 2, nsDecimal, true, 250},
        {"2.5cm", 2, nsDecimal, true, 250},
        {".5", 2, nsDecimal, true, 50},
        {"-.5", 2, nsDecimal, true, -50},
        {"1.239", 2, nsDecimal, true, 123},   // cut, not rounded
        {"3", 2, nsDecimal, true, 300},
        {"  +1.5 cm  ", 2, nsDecimal, true, 150},
        {"cm", 2, nsDecimal, false, 0},
        {"", 2, nsDecimal, false, 0},
        {"1.5x", 2, nsDecimal, false, 0},
        {"1.2.3", 2, nsDecimal, false, 0},
        {"99999999999", 0, nsDecimal, false, 0},
        {"12.5", 0, nsDecimal, false, 0},
        {"12", 0, nsDecimal, true, 12},
        {"-2147483648", 0, nsDecimal, true, INT32_MIN},
        // List-number styles of start-number fields.
        {"C", 0, nsUpperLetters, true, 3},
        {"cc", 0, nsLowerLetters, true, 29},
        {"Ab", 0, nsUpperLetters, false, 0},
        {"xiv", 0, nsLowerRoman, true, 14},
        {"MCMXCIV", 0, nsUpperRoman, true, 1994},
        {"IIX", 0, nsUpperRoman, true, 10},
        {"XQ", 0, nsUpperRoman, false, 0},
        {"\xE2\x80\xA0\xE2\x80\xA0", 0, nsNoteSymbols, true, 6},
        {"**", 0, nsNoteSymbols, true, 5},
        {"*\xC2\xA7", 0, nsNoteSymbols, false, 0},
    };
    for (const TParseCase& Case : Cases) {
        TValFormat Format;
        Format.SepDigits = Case.SepDigits;
        Format.TailString = " cm";
        Format.NumberStyle = Case.Style;
        int32_t Value = 0;
        bool Valid = ParseValEditText(Case.Text, Format, Value);
        EXPECT_EQ(Valid, Case.Valid) << Case.Text;
        if (Case.Valid) EXPECT_EQ(Value, Case.Value) << Case.Text;
    }
}

TEST(NumEdit, SpecialTextsGoThroughTheParseEvent) {
    TValFormat Format;
    Format.SepDigits = 0;
    // The handler refuses "7", which must still parse as a plain number.
    Format.OnParseText = [](const std::string& Text, int32_t& Value) {
        if (Text != "No limit") return false;
        Value = 0;
        return true;
    };
    // Starting from -1 shows that the 0 was really written by the handler.
    int32_t Value = -1;
    EXPECT_TRUE(ParseValEditText("No limit", Format, Value));
    EXPECT_EQ(Value, 0);
    EXPECT_TRUE(ParseValEditText("7", Format, Value));
    EXPECT_EQ(Value, 7);
}

TEST(NumEdit, ShowsValuesInEveryStyle) {
    TValFormat Cm;
    Cm.TailString = " cm";
    EXPECT_EQ(FormatValEditValue(150, Cm), "1.5 cm");
    EXPECT_EQ(FormatValEditValue(5, Cm), "0.05 cm");
    EXPECT_EQ(FormatValEditValue(0, Cm), "0 cm");
    EXPECT_EQ(FormatValEditValue(-150, Cm), "-1.5 cm");
    EXPECT_EQ(FormatValEditValue(1200, Cm), "12 cm");
    // INT32_MIN has no positive int32 counterpart, so its digits cannot be had by negating it in
    // 32 bits.
    EXPECT_EQ(FormatFixedPoint(INT32_MIN, 2), "-21474836.48");
    EXPECT_EQ(FormatFixedPoint(42, 0), "42");

    EXPECT_EQ(NumberStyleText(28, nsLowerLetters), "bb");
    EXPECT_EQ(NumberStyleText(27, nsUpperLetters), "AA");
    EXPECT_EQ(NumberStyleText(7, nsTwoDigits), "07");
    // Four marks are used singly before they double, so 6 = 4 + 2 is the second mark twice.
    EXPECT_EQ(NumberStyleText(6, nsNoteSymbols), "\xE2\x80\xA0\xE2\x80\xA0");
    EXPECT_EQ(NumberStyleText(1994, nsUpperRoman), "MCMXCIV");
    EXPECT_EQ(NumberStyleText(4, nsLowerRoman), "iv");
    EXPECT_EQ(NumberStyleText(0, nsUpperRoman), "");
    EXPECT_EQ(NumberStyleText(-3, nsLowerLetters), "");
    // A start number far too large to spell in letters stays out of reach, not a huge text.
    EXPECT_EQ(NumberStyleText(INT32_MAX, nsUpperLetters), "");
    // Other styles show the plain digits, without unit.
    TValFormat Ordinal;
    Ordinal.NumberStyle = 5;
    Ordinal.TailString = " cm";
    EXPECT_EQ(FormatValEditValue(150, Ordinal), "150");
}

TEST(NumEdit, StepsToTheNextMultipleAndClamps) {
    // The step is added first and the sum then cut towards zero to a multiple: 123 - 10 = 113
    // gives 110, and -123 + 10 = -113 gives -110. A step of 0 changes nothing. In the last row the
    // sum exceeds 32 bits and must end at Max instead of wrapping.
    struct {
        int32_t Value, Step, Min, Max, Expected;
    } Cases[] = {
        {123, 10, 0, 1000, 130},
        {123, -10, 0, 1000, 110},
        {120, -10, 0, 1000, 110},
        {95, 10, 0, 100, 100},
        {100, -10, 0, 100, 90},
        {5, -10, 0, 100, 0},
        {-123, 10, -1000, 1000, -110},
        {50, 0, 0, 100, 50},
        {INT32_MAX - 1, 10, INT32_MIN, INT32_MAX, INT32_MAX},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(StepValue(Case.Value, Case.Step, Case.Min, Case.Max), Case.Expected)
            << Case.Value << " by " << Case.Step;
}

} // namespace
} // namespace qv
