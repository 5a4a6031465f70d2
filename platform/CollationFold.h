#pragma once
// A table that makes comparing two characters under the user's collation, with
// case and accents ignored, one lookup each.
#include <cstdint>
#include <vector>

namespace qv {

// For every UTF-16 code unit, a representative of its class under the primary
// strength of the language's collation (case and accents ignored): two units
// compare equal there when their entries are equal. Ignorable units stand for
// themselves.
std::vector<char16_t> BuildPrimaryFoldTable(uint32_t LangId);

} // namespace qv
