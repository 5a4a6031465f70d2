#pragma once
// The plain-text writer: the range of a saving request as text in one of the
// twelve text encodings and four line-break styles, special characters turned
// into plain ones and list numbers put in front of numbered paragraphs. With the
// in-memory flag it writes the simplified one-line form the clipboard uses.
#include "document/Forward.h"

#include <cstdint>

namespace qv {

class TDocWriter;

// The writer entry: WriteSucceeded, or WriteFailed on an error.
int32_t WritePlainText(TDocWriter& Writer);
// Writes the characters [Start, End) of one paragraph. WithPrefix: the list
// number (or "* " for a bullet) goes first.
void WriteTextSpan(TDocWriter& Writer, TPar& Par, int32_t Start, int32_t End, bool WithPrefix);

} // namespace qv
