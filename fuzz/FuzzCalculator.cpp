// Text of a document evaluated by the expression calculator, as a selection or
// the detection around the caret hands it over.
#include "document/Calculator.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qv::TExpressionCalculator Calc;
    long double Value = 0;
    if (Calc.TryEvaluate(std::string(reinterpret_cast<const char*>(Data), Size), Value)) Calc.FormatResult(Value);
    return 0;
}
