#pragma once
// Unicode character properties of UTF-16 code units beyond those of Locale.h.

namespace qv {

// A letter or a digit of any script.
bool IsCharAlphaNumericW(char16_t C);

} // namespace qv
