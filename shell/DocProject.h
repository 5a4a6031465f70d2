#pragma once
// Document projects: a small text file (".qdpr") that lists documents which are
// opened and closed together. Opening a project closes the open documents and
// opens the listed ones; saving it writes the list of the documents open at
// that moment, the active one marked with "*", paths in portable form.
//
// A project file is outside input: a file holding control bytes is not a
// project (nothing is said), at most 100 lines are used, a line longer than a
// path can be is skipped, and the file is read only up to a bound.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TDoc;

constexpr int32_t ProjectLineLimit = 100;
constexpr size_t ProjectLineLength = 4095;
// Far more than 100 lines of paths can fill.
constexpr int64_t ProjectFileSizeLimit = 1 << 20;

class TDocProject {
public:
    std::string FileName;   // empty until read or named by a save dialog
    // Reads the whole file as UTF-8 (a file that is not valid UTF-8 is taken as
    // Windows-1252, as Windows copies wrote it). Shows the error and answers
    // false when it cannot be read.
    bool Read(const std::string& Path, std::string& Text);
    // Writes the open documents when the content differs from the file's, never
    // leaving a half-written file; failures offer Retry, Cancel (and Ignore when
    // the file cannot be made).
    bool Write(const std::string& Path);
};

// The text of a project file's bytes: UTF-8 as it is, anything else read as
// Windows-1252.
std::string DecodeProjectBytes(const std::string& Bytes);
// The content holds a byte 0-9, 11, 12 or 14-31.
bool ProjectTextHasControlBytes(const std::string& Text);
// The content a write gives for these documents.
std::string BuildProjectText(const std::vector<TDoc*>& Docs, const TDoc* Active);

// One prepared line: the expanded path and whether it is the active document.
struct TProjectLine {
    std::string Path;
    bool Active = false;
};
// The lines to open: the first 100 lines, each with "*" taken off, expanded
// from portable form, an empty one skipped, a name without folder put in the
// project file's folder; overlong lines are skipped.
std::vector<TProjectLine> ParseProjectText(const std::string& Text, const std::string& ProjectPath);

// The "drive part" of a path: the mount point of the file system that holds it
// (for a removable drive that is gone, the folder it was mounted on). Tests
// replace it.
std::function<std::string(const std::string&)>& ProjectDriveOf();
// The path with its drive part replaced by that of the project file.
std::string RebaseOnProjectDrive(const std::string& Path, const std::string& ProjectPath);

// The open project (nullptr when none).
TDocProject* OpenProject();
// The recent document projects of this run, newest first.
std::vector<std::string>& RecentDocProjects();
std::string OpenProjectFileName();
// Opens a project file (TDocDispatcher::OpenFile calls it through its hook).
bool OpenDocProject(const std::string& Path);

// Installs the dispatcher's and the file commands' project services.
void InstallDocProjects();
void RemoveDocProjects();

} // namespace qv
