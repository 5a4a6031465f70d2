#pragma once
// The document formats the program reads and writes, registered in one table:
// for each format id its reader, its writer and its entry in the file dialogs.
// The open routine runs the reader of the id it detected, WriteDocument the
// writer of the id it is asked for, and the save commands offer the formats
// that have a writer of their own.
#include "files/DocFormats.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

class TDocReader;
class TDocWriter;

struct TDocFormatHandler {
    const char* FilterEntry = "";              // "Rich Text Format (*.rtf)|*.rtf"
    bool (*Read)(TDocReader&) = nullptr;
    int32_t (*Write)(TDocWriter&) = nullptr;   // null: only read; a save request for it writes RTF
};

// By format id (0 to 6). A test that puts a stand-in into a slot restores it.
std::array<TDocFormatHandler, DocFormatCount>& DocFormatHandlers();
// The handler of a format id; ids 7 and above are plain text.
const TDocFormatHandler& DocFormatHandler(int32_t Id);
// HTML: the clipboard's HTML reader (id 61440) and the HTML writer (flag 0x04).
TDocFormatHandler& HtmlFormatHandler();

// The formats the save commands offer, in id order: RTF, DOC, DOCX, encrypted
// documents and plain text.
std::vector<int32_t> OfferedSaveFormats();
bool IsOfferedSaveFormat(int32_t Id);

} // namespace qv
