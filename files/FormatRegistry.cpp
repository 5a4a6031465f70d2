/*
 * Ties each document format to its dialog entry, its reader and its writer, so that opening,
 * saving and the list of offered save formats work from one table. The handlers live in
 * function-local statics and are handed out by reference, so a change to a slot is seen by later
 * callers. HTML has its own handler outside the table.
 */
#include "files/FormatRegistry.h"

#include "files/DocOpen.h"
#include "files/HtmlImport.h"
#include "files/HtmlWriter.h"
#include "files/TextWriter.h"
#include "files/rtf/RtfWriter.h"
#include "formats/DocxWriter.h"
#include "formats/WinWordWriter.h"

#include <algorithm>

namespace qv {

std::array<TDocFormatHandler, DocFormatCount>& DocFormatHandlers() {
    // The row number is the format id, so rows cannot change places.
    static std::array<TDocFormatHandler, DocFormatCount> Handlers = {{
        {"Rich Text Format (*.rtf)|*.rtf", ReadRtf, WriteRtf},
        {"DOC Documents (*.doc)|*.doc", ReadWordDoc, WriteWordBinary},
        {"DOCX Documents (*.docx)|*.docx", ReadWordDocx, WriteDocxPackage},
        {"OpenDocument ODF (*.odt)|*.odt", ReadOpenDocument, nullptr},
        // The RTF writer writes encrypted documents: the output is enciphered as it is flushed.
        {"Encrypted Documents (*.cod)|*.cod", ReadRtf, WriteRtf},
        {"Windows Write (*.wri)|*.wri", ReadWrite, nullptr},
        {"Text Files (*.txt)|*.txt", ReadPlainText, WritePlainText},
    }};
    return Handlers;
}

const TDocFormatHandler& DocFormatHandler(int32_t Id) {
    return DocFormatHandlers()[size_t(Id >= 0 && Id < DocFormatCount ? Id : dfText)];
}

TDocFormatHandler& HtmlFormatHandler() {
    static TDocFormatHandler Html{"Web Page (*.htm; *.html)|*.htm;*.html", ReadClipboardHtml, WriteHtml};
    return Html;
}

// The range is tested first, because DocFormatHandler answers an unknown id with plain text, which
// has a writer.
bool IsOfferedSaveFormat(int32_t Id) { return Id >= 0 && Id < DocFormatCount && DocFormatHandler(Id).Write; }

std::vector<int32_t> OfferedSaveFormats() {
    std::vector<int32_t> Formats;
    for (int32_t Id = 0; Id < DocFormatCount; ++Id)
        if (IsOfferedSaveFormat(Id)) Formats.push_back(Id);
    return Formats;
}

} // namespace qv
