#pragma once
// The drop side of drag and drop in the document window: what a drag offers,
// whether the window takes it, the effect it answers, what a drop runs, and the
// status text of a running drag. The window maps the toolkit's drag events onto
// these (formats by their MIME names).
#include "document/Forward.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// MIME names of the formats the window reads and offers.
extern const char* const MimeRtf;            // "text/rtf"
extern const char* const MimePlainText;      // "text/plain"
extern const char* const MimeHtml;           // "text/html"
extern const char* const MimeUriList;        // "text/uri-list"
extern const char* const MimeClipLibrary;    // "application/x-quenvale-cliplib"

// What a drag offers, as the window sees it.
struct TDropOffer {
    bool Pastable = false;    // the clipboard manager can paste it
    bool ClipItem = false;    // a clip-library item
    bool Files = false;       // a file list
    bool AllowsMove = false;
    bool AllowsCopy = false;
};
// The offer of a list of MIME formats (pastable: RTF, HTML, plain text; file
// lists only when they name local files).
TDropOffer OfferOfFormats(const std::vector<std::string>& Formats, bool AllowsMove, bool AllowsCopy);

enum TDropEffectKind : int32_t { dkNone = 0, dkCopy = 1, dkMove = 2 };

// Whether the window takes the drag: drag-and-drop editing on, and pastable
// content, a file list or a clip item, with copy or move allowed.
bool DropAccepted(const TDropOffer& Offer);
// Move when the keys are not exactly Ctrl (Shift+Ctrl counts as not) and the
// source allows move; else copy; none when not accepted.
int32_t DropEffectFor(const TDropOffer& Offer, bool Accepted, bool Shift, bool Ctrl);

// What a drop runs: the Paste command (3360) for pastable content, Insert clip
// (5200) for a clip item, else the file list: inserted as hyperlinks (mode 2)
// with Ctrl, as content (mode 1) without.
struct TDropAction {
    int32_t Command = 0;      // 3360, 5200 or 0 for files
    int32_t FilesMode = 0;    // 1 content, 2 hyperlinks
};
TDropAction DropActionFor(const TDropOffer& Offer, bool Ctrl);

// The local paths of a "text/uri-list" (file: addresses only; comments, other
// schemes and malformed lines are left out).
std::vector<std::string> ParseUriList(const std::string& Bytes);

// The status text of a running drag.
std::string DragStatusText(bool InternalDrag, bool CtrlHeld, bool ClipItem, int32_t Effect);

} // namespace qv
