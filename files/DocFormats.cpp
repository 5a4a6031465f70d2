/*
 * Maps stored format, encoding and line-break ids to names, extensions, code pages and bytes, with
 * a fallback for ids out of range.
 */
#include "files/DocFormats.h"

#include "foundation/Constants.h"

namespace qv {

namespace {
// Indexed by TDocFormatId, so the order must follow ids 0 to 6.
const std::array<const char*, DocFormatCount> FormatExtensionTable = {"rtf", "doc", "docx", "odt", "cod", "wri", "txt"};
}

std::string DocFormatName(int32_t Id) { return Id >= 0 && Id < DocFormatCount ? DocFormatNames[size_t(Id)] : ""; }

std::string DocFormatExtension(int32_t Id) {
    return Id >= 0 && Id < DocFormatCount ? FormatExtensionTable[size_t(Id)] : "";
}

int32_t WrittenFormatOf(int32_t Id) {
    if (Id == dfOdt || Id == dfWrite) return dfRtf;
    if (Id >= dfText) return dfText;
    // Negative ids such as dfNothingRead fall back to RTF; 0, 1, 2 and 4 stay as they are.
    return Id < 0 ? dfRtf : Id;
}

std::string TextEncodingName(int32_t Id) {
    return Id >= 0 && Id < TextEncodingCount ? TextEncodingNames[size_t(Id)] : "";
}

int32_t TextEncodingCodePage(int32_t Id) {
    // Relies on consecutive ids: 4 gives 1250, 11 gives 1257.
    return Id >= teFirstWindowsCodePage && Id < TextEncodingCount ? Id + 1246 : 0;
}

const char* LineBreakBytes(uint8_t Style) {
    switch (Style) {
    case lbCr: return "\r";
    case lbLf: return "\n";
    case lbLfCr: return "\n\r";
    // lbCrLf has no case of its own and lands here too.
    default: return "\r\n";
    }
}

} // namespace qv
