#pragma once
// The clipboard and dropped data objects as the program sees them: numbered
// formats as Windows numbers them (1 text, 2 bitmap, 8 device-independent bitmap,
// 13 UTF-16 text, 14 enhanced metafile, 15 file drop, 16 locale) and formats
// registered by name ("Rich Text Format", "HTML Format", the program's private
// formats), each with its bytes. On Linux the data travels as MIME types: text/plain
// for the text formats, text/rtf for RTF, text/html for HTML (held here in the
// "HTML Format" form with its offset header), image/* for bitmaps (held here as a
// packed DIB), text/uri-list for file drops, application/x-quenvale-* for the
// private formats. Everything read from here is untrusted input.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

namespace qv {

constexpr int32_t CF_TEXT = 1, CF_BITMAP = 2, CF_DIB = 8, CF_UNICODETEXT = 13, CF_ENHMETAFILE = 14, CF_HDROP = 15,
                  CF_LOCALE = 16;

// The id of a format registered by name (the same name gives the same id for the
// run of the program), from 0xC000 on.
int32_t RegisterClipboardFormat(const std::string& Name);
// The name of a registered format; empty for the numbered ones.
std::string ClipboardFormatName(int32_t Format);

// One set of clipboard data. The byte forms: CF_TEXT code page 1252 text, CF_UNICODETEXT
// UTF-16 little-endian (neither with a terminating zero), CF_BITMAP and CF_DIB a
// packed DIB, CF_HDROP the file paths each followed by a zero byte, "HTML Format"
// the HTML with its "Version:" offset header.
class TClipboardSource {
public:
    virtual ~TClipboardSource() = default;
    std::vector<int32_t> Formats;            // in the order the data offers them
    std::map<int32_t, std::string> Data;

    bool HasFormat(int32_t Format) const;
    std::string GetData(int32_t Format) const;
    void SetData(int32_t Format, std::string Bytes);
    std::vector<std::string> Files() const;
};

// A snapshot of the system clipboard; nullptr when the program has no clipboard.
std::unique_ptr<TClipboardSource> ReadSystemClipboard();
// The same from the toolkit's data of a drop.
std::unique_ptr<TClipboardSource> ReadMimeData(const QMimeData& Mime);
// The toolkit's form of the data (for the clipboard or a drag); the caller owns it.
QMimeData* MakeMimeData(const TClipboardSource& Source);
// Puts the data on the system clipboard; false when there is none.
bool WriteSystemClipboard(const TClipboardSource& Source);
// Whether the clipboard holds what this program put there.
bool ClipboardOwnedByProgram();
// Empties the system clipboard; false when there is none.
bool EmptySystemClipboard();
// Calls the handler whenever the system clipboard changes (one handler; an empty
// one stops the calls). Nothing happens when the program has no clipboard.
void SetClipboardChangedHandler(std::function<void()> Handler);
// A number that tells this run of the program from others on the desktop (the
// process id), for format names private to one instance.
int64_t ProgramInstanceNumber();

// The "HTML Format" form of UTF-8 HTML: the offset header (with the page's
// address as its "SourceURL:" when one is given) and the fragment marks.
std::string MakeClipboardHtml(const std::string& Utf8Html, const std::string& SourceUrl = std::string());
// The HTML of an "HTML Format" block (its offsets checked against its size); the
// whole block when it has no valid header.
std::string ClipboardHtmlBody(const std::string& Block);

// A packed DIB (BITMAPINFOHEADER, colour table or masks, pixels) from a BMP file's
// bytes (the 14-byte file header dropped); empty when it is not a BMP file.
std::string BmpFileToPackedDib(const std::string& File);

} // namespace qv
