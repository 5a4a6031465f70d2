#pragma once
// Batch conversion: every document of the chosen types in a folder (and, when
// asked, its subfolders) opened with the normal loader and written in one
// target format into another folder, keeping the relative folder structure.
// The dialog is in BatConvForm.h.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qv {

// Source types by check box (1 to 6 less one), and their file patterns.
constexpr int BatchSourceTypeCount = 6;
extern const char* const BatchSourceNames[BatchSourceTypeCount];     // "RTF" ... "TXT"
extern const char* const BatchSourcePatterns[BatchSourceTypeCount];  // "*.rtf" ... "*.txt"
// Target formats by list position; the target file's extension is "." plus the
// name in lower case.
constexpr int BatchTargetCount = 6;
constexpr int BatchTargetEpub = 5;
extern const char* const BatchTargetNames[BatchTargetCount];          // "RTF", "DOC", "DOCX", "COD", "TXT", "EPUB"
// The document format of a target (-1 for EPUB, which goes through the e-book export).
int32_t BatchTargetFormat(int Target);

// Adds the files of Folder (with a trailing "/") whose extension is the
// pattern's, compared exactly but ignoring case; with Subfolders first those of
// every subfolder that is not hidden (a name starting with "."). Links to
// folders are not followed. Hidden files are included.
void CollectBatchFiles(const std::string& Folder, const std::string& Pattern, bool Subfolders,
                       std::vector<std::string>& List);
// Sorts full paths by the user locale's comparison, ignoring case.
void SortBatchFiles(std::vector<std::string>& List);

struct TBatchJob {
    std::string SourceFolder;        // with a trailing "/"
    std::string DestFolder;          // with a trailing "/"
    int Target = 0;
    std::vector<std::string> Files;  // full paths
    std::set<std::string> Skip;      // existing targets the user chose to keep
};

// Destination folder + the source's path relative to the source folder, with
// the target's extension.
std::string BatchTargetPath(const TBatchJob& Job, const std::string& Source);
// The target of every listed file, in the list's order: BatchTargetPath, except
// that a target another file of the list makes already gets " (2)", " (3)" ...
// before its extension.
std::vector<std::string> BatchTargetPaths(const TBatchJob& Job);
// True when a target would be one of the listed sources.
bool BatchTargetsReplaceSources(const TBatchJob& Job);
// The targets that exist already.
std::vector<std::string> ExistingBatchTargets(const TBatchJob& Job);

// Answers of the conversion's outside parts; tests give their own.
struct TBatchHooks {
    std::function<void(const std::string& Text)> ShowStatus;   // empty text: clear
};

// What a run did.
struct TBatchResult {
    int Converted = 0;
    int Failed = 0;
    bool Stopped = false;   // a file did not open, the password or a save was cancelled
};

// Converts the job's files in order (the conversion loop of the dialog's OK).
TBatchResult RunBatch(TBatchJob& Job, const TBatchHooks& Hooks = {});

} // namespace qv
