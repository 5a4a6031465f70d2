#pragma once
// The line breaker's side of automatic hyphenation: where it asks for the
// hyphenation points of a word. The hyphenation engine (patterns and exception
// lists per language) fills the source; until it is installed no word has
// hyphenation points and lines break as without hyphenation.
#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace qv {

// Fills Points with positions k = 1, 2, ... (a hyphen may follow the word's k-th
// character) of the lower-cased word; false when the language has no usable data.
using THyphenationSource = bool (*)(uint16_t Language, const AnsiString& Word, std::vector<int32_t>& Points);
void SetHyphenationSource(THyphenationSource Source);
bool HyphenatePoints(uint16_t Language, const AnsiString& Word, std::vector<int32_t>& Points);

} // namespace qv
