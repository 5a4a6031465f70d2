#pragma once
// The words of a field code's general-format switches ("\* Upper", "\*roman"):
// what the result is formatted by, and what the Field dialog shows as chosen.
#include "platform/Types.h"

#include <vector>

namespace qv {

// In the order they stand; the same word inside a bookmark name or a quoted
// argument is no switch word.
std::vector<WideString> FieldFormatWords(const WideString& Code);

} // namespace qv
