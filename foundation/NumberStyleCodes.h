#pragma once
// The number styles that list levels and the numeric boxes share, defined once so
// that list code and dialog code can meet in one translation unit.
#include <cstdint>

namespace qv {

constexpr int32_t nsDecimal = 0;
constexpr int32_t nsUpperRoman = 1;
constexpr int32_t nsLowerRoman = 2;

} // namespace qv
