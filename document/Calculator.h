#pragma once
// The expression calculator: arithmetic written in a document's text (a selected
// column of amounts, "12.50 + 3 * 4") evaluated by a recursive splitter. It knows
// the four operations with brackets, implicit multiplication ("2(3+4)"),
// percentages ("200 + 10%"), exponent notation, both decimal marks and a few
// currency words and signs, which also decorate the result. The evaluator works
// on 8-bit text and knows nothing of documents; TDoc::CalculateExpression and
// DetectExpressionAtCaret (Doc.h) feed it pieces of text and report its errors.
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Currency words and signs in lookup order; the index of each found is remembered.
constexpr int32_t CurrencyWordCount = 10;
extern const char* const CurrencyWords[CurrencyWordCount];

// Nesting of brackets and operator levels is limited, so that hostile text cannot
// exhaust the stack.
constexpr int32_t MaxExpressionDepth = 200;

class TExpressionCalculator {
public:
    // Results that span several evaluations (the sum of a selection).
    std::vector<int32_t> Currencies;   // currency indexes met, in order, no repeats
    bool TwoDecimals = false;          // some number was written with two decimals

    // The error of the last failed evaluation: message, position and length in the
    // evaluated text.
    std::string ErrorMessage;
    int32_t ErrorPos = 0;
    int32_t ErrorLength = 0;

    // Evaluates the whole text; false with the error fields set on failure.
    bool TryEvaluate(const AnsiString& Text, long double& Value);
    // Forgets the currencies and the two-decimals mark.
    void Reset();
    // The result text of a sum: fixed notation without surplus zeros (at least two
    // decimals with the two-decimals mark) below 10^10, else scientific; decorated
    // with the first currency rule that applies.
    std::string FormatResult(long double Sum) const;

    // The splitters, public for their own tests. Positions are relative to the span.
    struct TAdditiveScan {
        int32_t Split = 0;       // the span's length when there is none
        char Sign = ' ';         // leading '+', '-' or blank
        int32_t SignPos = -1;
    };
    struct TMultiplicativeScan {
        int32_t Split = 0;
        char Operator = ' ';     // leading '*', '/', ':', '\xB7' or blank
        int32_t OperatorPos = -1;
    };
    static TAdditiveScan ScanAdditive(const char* Span, int32_t Length);
    static TMultiplicativeScan ScanMultiplicative(const char* Span, int32_t Length);

private:
    const char* FText = nullptr;
    int32_t FDepth = 0;

    long double EvaluateExpression(int32_t Start, int32_t Length, bool& OnlyCurrency, bool& Percent);
    long double EvaluateNumber(int32_t Start, int32_t Length, bool& OnlyCurrency);
    [[noreturn]] void Fail(const std::string& Message, int32_t Pos, int32_t Length);
    void RememberCurrency(int32_t Index);
};

} // namespace qv
