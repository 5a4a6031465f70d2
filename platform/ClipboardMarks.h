#pragma once
// Text for the clipboard together with one of the program's private marker
// formats (an empty block that tells a later paste how to treat the text).
#include <string>

namespace qv {

// The MIME type of a private clipboard format named as the program registers it
// ("Non-whole Words" -> "application/x-quenvale-non-whole-words").
std::string PrivateClipboardMimeType(const std::string& FormatName);
// Puts UTF-8 text and an empty block of the named private format on the
// clipboard in one go; false when there is no clipboard.
bool SetClipboardTextWithMarker(const std::string& Utf8Text, const std::string& MarkerFormat);

} // namespace qv
