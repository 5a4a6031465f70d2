#pragma once
// "Install.log": the list of what installing a copy put on the computer, one line
// an item ("File Copy: " or "Made Dir: " and the full path), which the uninstaller
// works through backwards. The file is outside input when it is read again: its
// size and its lines are bounded, and a path it names is used only when it lies
// inside folders the caller owns.
#include <cstddef>
#include <string>
#include <vector>

namespace qv {

constexpr size_t InstallLogSizeLimit = size_t(1) << 20;
constexpr size_t InstallLogLineLimit = 20000;
constexpr size_t InstallLogLineLengthLimit = 4096;
extern const char* const InstallLogName;     // "Install.log"
extern const char* const InstallLogFileCopy; // "File Copy: "
extern const char* const InstallLogMadeDir;  // "Made Dir: "

// The lines of a log text: "\n" or "\r\n" end a line; empty lines, lines longer
// than the line limit and lines past the count limit are left out.
std::vector<std::string> ParseInstallLogText(const std::string& Text);
// False when the file cannot be read or is larger than the size limit.
bool ReadInstallLog(const std::string& FileName, std::vector<std::string>& Lines);

enum class TInstallLogItem { Other, FileCopy, MadeDir };
TInstallLogItem ParseInstallLogLine(const std::string& Line, std::string& Path);

// The log of one installation: the old lines stay, and a line is added only
// when it is not there yet.
class TInstallLog {
public:
    std::vector<std::string> Lines;
    void Load(const std::string& FileName);
    bool Add(const std::string& Line);
    void AddFile(const std::string& Path) { Add(InstallLogFileCopy + Path); }
    void AddFolder(const std::string& Path) { Add(InstallLogMadeDir + Path); }
    // Replaces the file as a whole (temporary file and rename); throws Exception.
    void Save(const std::string& FileName) const;
};

// The path, absolute and without "." parts, when it lies strictly inside one of
// the folders once the links above it are resolved, and names no ".." part; ""
// otherwise. A link at the path itself stays a link (it is never followed).
std::string ConfinedPath(const std::string& Path, const std::vector<std::string>& Folders);

} // namespace qv
