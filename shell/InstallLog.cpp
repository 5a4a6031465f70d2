/*
 * Turns the record of an installation into text and back, and checks the paths read from it.
 * Reading goes from a bounded file read to a split into lines, then to the kind and path of one
 * line; writing collects lines without duplicates and saves them in the order they were added.
 * ConfinedPath stands apart: the parser does not call it, so code that acts on a parsed path has
 * to pass it through there first.
 */
#include "shell/InstallLog.h"

#include "foundation/Files.h"

#include <filesystem>
#include <fstream>

namespace qv {

const char* const InstallLogName = "Install.log";
const char* const InstallLogFileCopy = "File Copy: ";
const char* const InstallLogMadeDir = "Made Dir: ";

namespace {

namespace fs = std::filesystem;

bool IlStartsWith(const std::string& Text, const char* Prefix) { return Text.rfind(Prefix, 0) == 0; }

// The folder with its links resolved and a trailing "/"; "" when it does not exist.
std::string IlCanonicalFolder(const std::string& Folder) {
    std::error_code Error;
    const fs::path Real = fs::canonical(Folder, Error);
    if (Error || !fs::is_directory(Real, Error)) return {};
    return AddTrailingBackslash(Real.string());
}

} // namespace

std::vector<std::string> ParseInstallLogText(const std::string& Text) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    // A last line without "\n" counts too: End becomes the text's size, Start lands one past it
    // and the loop ends. "a\r\n\nb" gives "a" and "b".
    while (Start < Text.size() && Lines.size() < InstallLogLineLimit) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (!Line.empty() && Line.size() <= InstallLogLineLengthLimit) Lines.push_back(std::move(Line));
        Start = End + 1;
    }
    return Lines;
}

bool ReadInstallLog(const std::string& FileName, std::vector<std::string>& Lines) {
    Lines.clear();
    std::ifstream In(FileName, std::ios::binary);
    if (!In) return false;
    // One byte more than the limit is asked for, so a longer file shows itself without being read
    // whole.
    std::string Text(InstallLogSizeLimit + 1, '\0');
    In.read(Text.data(), std::streamsize(Text.size()));
    const size_t Got = size_t(In.gcount());
    // A short file sets the stream's fail bit at its end, which is normal here; bad() is true just
    // for a real read error.
    if (Got > InstallLogSizeLimit || In.bad()) return false;
    Text.resize(Got);
    Lines = ParseInstallLogText(Text);
    return true;
}

TInstallLogItem ParseInstallLogLine(const std::string& Line, std::string& Path) {
    Path.clear();
    if (IlStartsWith(Line, InstallLogFileCopy)) {
        Path = Line.substr(std::char_traits<char>::length(InstallLogFileCopy));
        return TInstallLogItem::FileCopy;
    }
    if (IlStartsWith(Line, InstallLogMadeDir)) {
        Path = Line.substr(std::char_traits<char>::length(InstallLogMadeDir));
        return TInstallLogItem::MadeDir;
    }
    return TInstallLogItem::Other;
}

void TInstallLog::Load(const std::string& FileName) {
    std::vector<std::string> Read;
    // A log that cannot be read leaves Lines as they were.
    if (ReadInstallLog(FileName, Read)) Lines = std::move(Read);
}

bool TInstallLog::Add(const std::string& Line) {
    for (const std::string& Old : Lines)
        if (Old == Line) return false;
    Lines.push_back(Line);
    return true;
}

void TInstallLog::Save(const std::string& FileName) const {
    std::string Text;
    for (const std::string& Line : Lines) Text += Line + "\n";
    SaveTextToFile(FileName, Text);
}

std::string ConfinedPath(const std::string& Path, const std::vector<std::string>& Folders) {
    if (Path.empty() || Path[0] != '/' || Path.find('\0') != std::string::npos) return {};
    fs::path P(Path);
    // This must come before lexically_normal, which would fold "/a/b/../c" into "/a/c" and hide
    // the "..".
    for (const fs::path& Part : P)
        if (Part == "..") return {};
    P = P.lexically_normal();
    std::string Name = P.filename().string();
    if (Name.empty()) {   // a folder written with its trailing "/"
        P = P.parent_path();
        Name = P.filename().string();
    }
    if (Name.empty() || Name == "." || Name == "..") return {};
    // The links are resolved in the parent alone, so the parent must exist while the last part
    // need not.
    const std::string Parent = IlCanonicalFolder(P.parent_path().string());
    if (Parent.empty()) return {};
    const std::string Full = Parent + Name;
    for (const std::string& Folder : Folders) {
        const std::string Root = IlCanonicalFolder(Folder);
        // Root ends in "/", so "/opt/app2/x" does not pass for a path inside "/opt/app".
        if (!Root.empty() && Full.size() > Root.size() && Full.compare(0, Root.size(), Root) == 0) return Full;
    }
    return {};
}

} // namespace qv
