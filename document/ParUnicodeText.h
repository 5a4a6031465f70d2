#pragma once
// The UTF-16 text of a paragraph for a reader that goes through many paragraphs
// once, such as a search of the whole document.
#include "platform/Types.h"

#include <string>
#include <string_view>

namespace qv {

class TPar;

// The paragraph's text, one unit for each position: the copy the paragraph keeps
// when it is valid, else the text converted into Scratch, leaving the paragraph
// without a copy. A search of a long document would otherwise make and keep a
// copy for every paragraph, and those allocations were most of its time.
const WideString& ParUnicodeText(TPar& P, WideString& Scratch);

// The paragraph's text codes, one for each position: its own bytes when it keeps
// them, else copied into Scratch, leaving a paragraph whose codes stand in its
// content without a copy (the background passes read every paragraph).
std::string_view ParTextCodes(const TPar& P, std::string& Scratch);

} // namespace qv
