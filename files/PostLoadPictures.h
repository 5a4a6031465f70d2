#pragma once
// Pictures a loaded document only links to (INCLUDEPICTURE fields) are loaded and
// embedded, and hyperlinks of pasted web content are made absolute.
//
// Reading files named by a document is the user's choice: a local picture file is
// read only after the user allowed it for this load, web addresses are fetched
// only when the "load linked pictures from the Internet" option is on (off by
// default), files above LinkedPictureSizeLimit are left alone, and downloads go
// to fresh temporary files whose names never come from the address.
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TDoc;
class TField;

constexpr int64_t LinkedPictureSizeLimit = 64 * 1024 * 1024;

struct TLinkedPictureServices {
    // The address of the web page whose content is being pasted; empty otherwise.
    std::function<AnsiString()> BaseAddress;
    // Fetches a web address into the (new, empty) file; false when that failed.
    // Without a fetcher web pictures stay as they are.
    std::function<bool(const AnsiString& Address, const std::string& FileName, int64_t SizeLimit)> Download;
};
TLinkedPictureServices& LinkedPictureServices();

// The setting "load linked pictures from the Internet" (off by default).
extern bool LoadLinkedPicturesFromWeb;

// MayAsk: the user may be asked whether local picture files may be read (a load
// without prompts, or of a document without a window, reads none).
void LoadLinkedPictures(TDoc& Doc, bool MayAsk);

// Removes the field's marks and the field, keeping its result; not undoable.
void DropFieldKeepResult(TDoc& Doc, TField* Field);

} // namespace qv
