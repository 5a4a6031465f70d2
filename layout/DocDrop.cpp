/*
 * Decides what a drag over the document may do and what a drop turns into. OfferOfFormats reduces
 * the source's formats to a few flags, DropAccepted and DropEffectFor use them to choose the
 * effect, and DropActionFor picks the command or file mode. ParseUriList turns a dropped URI list
 * into local paths, and DragStatusText words the prompt. Apart from the edit options read by
 * DropAccepted, the functions work from their arguments alone.
 */
#include "layout/DocDrop.h"

#include "foundation/Options.h"

#include <algorithm>

namespace qv {

const char* const MimeRtf = "text/rtf";
const char* const MimePlainText = "text/plain";
const char* const MimeHtml = "text/html";
const char* const MimeUriList = "text/uri-list";
const char* const MimeClipLibrary = "application/x-quenvale-cliplib";

namespace {

// The match is exact, so a name with a charset suffix has to be looked up separately.
bool DdHas(const std::vector<std::string>& Formats, const char* Name) {
    return std::find(Formats.begin(), Formats.end(), std::string(Name)) != Formats.end();
}

int DdHexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

} // namespace

TDropOffer OfferOfFormats(const std::vector<std::string>& Formats, bool AllowsMove, bool AllowsCopy) {
    TDropOffer O;
    O.Pastable = DdHas(Formats, MimeRtf) || DdHas(Formats, MimeHtml) || DdHas(Formats, MimePlainText) ||
                 DdHas(Formats, "text/plain;charset=utf-8") || DdHas(Formats, "application/rtf");
    O.ClipItem = DdHas(Formats, MimeClipLibrary);
    O.Files = DdHas(Formats, MimeUriList);
    O.AllowsMove = AllowsMove;
    O.AllowsCopy = AllowsCopy;
    return O;
}

bool DropAccepted(const TDropOffer& Offer) {
    // With bit 0 of the edit flags clear, no drop is accepted, whatever the source offers.
    if (!(Options.Edit.Flags & 0x1)) return false;
    return (Offer.Pastable || Offer.Files || Offer.ClipItem) && (Offer.AllowsCopy || Offer.AllowsMove);
}

int32_t DropEffectFor(const TDropOffer& Offer, bool Accepted, bool Shift, bool Ctrl) {
    if (!Accepted) return dkNone;
    // Ctrl alone asks for a copy. Ctrl with Shift counts as no request, so the drop moves where
    // the source allows it.
    const bool ExactlyCtrl = Ctrl && !Shift;
    return !ExactlyCtrl && Offer.AllowsMove ? dkMove : dkCopy;
}

// Text that can be pasted wins over a clip item, and a clip item over files. Ctrl matters for
// files only; an offer with none of these leaves the action at its defaults.
TDropAction DropActionFor(const TDropOffer& Offer, bool Ctrl) {
    TDropAction A;
    if (Offer.Pastable) A.Command = 3360;
    else if (Offer.ClipItem) A.Command = 5200;
    else if (Offer.Files) A.FilesMode = Ctrl ? 2 : 1;
    return A;
}

std::vector<std::string> ParseUriList(const std::string& Bytes) {
    std::vector<std::string> Paths;
    size_t Start = 0;
    while (Start < Bytes.size()) {
        size_t End = Bytes.find('\n', Start);
        if (End == std::string::npos) End = Bytes.size();
        std::string Line = Bytes.substr(Start, End - Start);
        Start = End + 1;
        while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ')) Line.pop_back();
        if (Line.empty() || Line[0] == '#') continue;
        // file:///path or file://localhost/path; other hosts and schemes are not local files.
        static const std::string Scheme = "file://";
        if (Line.compare(0, Scheme.size(), Scheme) != 0) continue;
        std::string Rest = Line.substr(Scheme.size());
        if (Rest.compare(0, 9, "localhost") == 0) Rest.erase(0, 9);
        if (Rest.empty() || Rest[0] != '/') continue;
        std::string Path;
        bool Bad = false;
        for (size_t I = 0; I < Rest.size(); ++I) {
            if (Rest[I] != '%') {
                Path += Rest[I];
                continue;
            }
            const int Hi = I + 2 < Rest.size() ? DdHexValue(Rest[I + 1]) : -1;
            const int Lo = I + 2 < Rest.size() ? DdHexValue(Rest[I + 2]) : -1;
            // A cut-off or non-hex escape rejects the whole line, and so does %00, since a zero
            // byte would end the path early in C string calls.
            if (Hi < 0 || Lo < 0 || (Hi == 0 && Lo == 0)) {
                Bad = true;
                break;
            }
            // Escapes are decoded byte by byte, so a multi-byte UTF-8 character is put together
            // over several rounds.
            Path += char(Hi * 16 + Lo);
            I += 2;
        }
        if (!Bad) Paths.push_back(Path);
    }
    return Paths;
}

std::string DragStatusText(bool InternalDrag, bool CtrlHeld, bool ClipItem, int32_t Effect) {
    // For a drag from inside the program Ctrl decides the wording; for one from outside the effect
    // does, unless it carries a clip item.
    if (InternalDrag ? CtrlHeld : (!ClipItem && Effect == dkCopy)) return "Copy to where?";
    if (!InternalDrag && ClipItem) return "Insert to where?";
    return "Move to where?   Hold the Ctrl key down to copy.";
}

} // namespace qv
