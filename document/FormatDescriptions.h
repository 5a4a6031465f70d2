#pragma once
// Character and paragraph formats as a readable English list of their set
// attributes ("font: Arial; font size: 10.5 pt; bold; left indent: 1.27 cm").
// Unset attributes (mixed, or not given) are left out.
#include "document/Formats.h"
#include "platform/Types.h"

#include <cstdint>

namespace qv {

enum TDescribeFlags : int32_t {
    dfDefaultFontAndSize = 1,   // an unset font or size is described with the default's
    dfSwitchedOff = 2,          // also "not strike", "not double strike", "no tab stops"
    dfColorPrefix = 4,          // colour names follow "\023<value>\023 " for a swatch
    dfNoBreakSpaces = 8,        // spaces in font names, measurements and colours are 0xA0
};

// Both formats are always given; a caller that describes one side passes an
// all-unset record for the other. Separator goes between items.
void DescribeFormatting(const TCharFormat& Chars, const TParFormat& Pars, const AnsiString& Separator,
                        AnsiString& Out, int32_t Flags);

} // namespace qv
