// File kinds by extension and the document format tables.
#include "shell/FileKinds.h"

#include "commands/Command.h"
#include "files/FormatRegistry.h"
#include "foundation/Files.h"
#include "foundation/Options.h"

#include <algorithm>

namespace qv {

namespace {

// Returns the extension without its dot and in lower case, so ".DOCX" becomes "docx". Taking
// unsigned char keeps tolower defined for bytes above 127.
std::string FkExtension(const std::string& Path) {
    std::string E = ExtractFileExt(Path);
    if (!E.empty() && E[0] == '.') E.erase(0, 1);
    std::transform(E.begin(), E.end(), E.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return E;
}

} // namespace


// The id is the index in the name table. The search runs from the end, so the highest id would win
// if a name occurred twice.
int32_t DocFormatFromName(const std::string& Name) {
    for (int32_t I = int32_t(DocFormatShortNames.size()) - 1; I >= 0; --I)
        if (Name == DocFormatShortNames[size_t(I)]) return I;
    return NoDocFormat;
}

// Starts from the position the format would have if every format were offered, then moves up one
// place for each lower id that is not offered. Id 4 with one such gap below it gives 5 - 1 = 4.
int32_t SaveFilterIndex(int32_t FormatId) {
    int32_t Position = FormatId + 1;
    for (int32_t Below = 0; Below < FormatId && Below < DocFormatCount; ++Below)
        if (!IsOfferedSaveFormat(Below)) --Position;
    return Position;
}

// A position outside the offered list yields format 0.
int32_t FormatFromSaveFilterIndex(int32_t Position) {
    const std::vector<int32_t> Formats = OfferedSaveFormats();
    return Position >= 1 && size_t(Position) <= Formats.size() ? Formats[size_t(Position - 1)] : 0;
}

bool HasDocumentExtension(const std::string& Path) {
    const std::string E = FkExtension(Path);
    if (ExtractFileExt(Path).empty()) return false;
    return std::any_of(DocFormatShortNames.begin(), DocFormatShortNames.end(), [&E](const char* Name) {
        std::string Lower = Name;
        std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return char(std::tolower(C)); });
        return E == Lower;
    });
}

uint8_t PictureKindOfFile(const std::string& Path) {
    if (ExtractFileExt(Path).empty()) return NoPictureFileKind;
    const std::string E = FkExtension(Path);
    static const char* const Kinds[] = {"bmp", "emf", "wmf", "jpg", "gif", "png"};
    // "jpeg" shares kind 3 with "jpg"; the other kinds are indexes into Kinds, so its order is
    // part of the result.
    if (E == "jpeg") return 3;
    for (uint8_t I = 0; I < 6; ++I)
        if (E == Kinds[I]) return I;
    return NoPictureFileKind;
}

bool IsWebOrMediaFile(const std::string& Path) {
    if (ExtractFileExt(Path).empty()) return false;
    static const char* const Kinds[] = {"htm", "html", "shtml", "xml", "cgi", "pl",  "php", "asp",
                                        "wav", "midi", "wmv",   "avi", "mp3", "mpg", "mpeg"};
    const std::string E = FkExtension(Path);
    return std::any_of(std::begin(Kinds), std::end(Kinds), [&E](const char* K) { return E == K; });
}

// Does nothing while no hook is installed.
void HideTypingPopups() {
    if (CommandHooks().HideTypingPopups) CommandHooks().HideTypingPopups();
}

} // namespace qv
