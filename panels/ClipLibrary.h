#pragma once
// The clip library: a folder tree on disk ("Clip Library" in the documents data
// folder, with "Images", "Symbols" and "Tables") in which every file is a clip.
// This is its in-memory mirror with the rescan that tells what changed, the search
// by name prefix of the in-text clip popup, and the caches the Clip Library pane
// draws with: file icons shared by extension and inline previews of clips.
//
// The folders are outside input: the scan never enters a folder it has already
// seen (links back up the tree), stops at a fixed depth, skips hidden entries, and
// previews are made only for files below a size limit; a clip that cannot be read
// gives an empty cell.
#include <QIcon>
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// A file of a clip folder and its change stamp: the full modification time and
// the size (a file rewritten a day later at the same time of day is a change).
struct TClipLibFile {
    std::string Name;
    int64_t ModifiedTime = 0;   // nanoseconds of the file clock
    int64_t Size = 0;
    bool SameStamp(const TClipLibFile& Other) const {
        return ModifiedTime == Other.ModifiedTime && Size == Other.Size;
    }
};

class TClipLibFolder {
public:
    explicit TClipLibFolder(TClipLibFolder* AParent = nullptr) : Parent(AParent) {}
    std::vector<std::unique_ptr<TClipLibFolder>> Subfolders;   // sorted by name
    std::string Name;                                          // last path component
    std::string Path;                                          // with a trailing "/"
    TClipLibFolder* Parent;
    std::vector<TClipLibFile> Files;                           // sorted by name

    // Reads the folder and its subfolders. The root creates root + "/Images".
    void Scan(const std::string& FolderPath);
    // The folder of this subtree with that path (any case), itself first.
    TClipLibFolder* FindByPath(const std::string& FolderPath);
    int32_t Count() const { return int32_t(Subfolders.size()); }
};

// Whether the folder lies under the top-level folder of that name (any case); the
// root itself lies under none.
bool IsInTopClipFolder(const TClipLibFolder* Folder, const std::string& TopName);
inline bool IsInImagesClipFolder(const TClipLibFolder* Folder) { return IsInTopClipFolder(Folder, "Images"); }
inline bool IsInSymbolsClipFolder(const TClipLibFolder* Folder) { return IsInTopClipFolder(Folder, "Symbols"); }

// How far below the root the scan goes.
constexpr int ClipLibraryMaxDepth = 24;

class TClipLibrary {
public:
    std::unique_ptr<TClipLibFolder> Root;
    // 0 nothing changed, 1 files changed (the folder objects stay), 2 folders
    // changed or first scan (a new tree).
    int Rescan();
    std::string RootPath() const;
};
TClipLibrary& ClipLibrary();
bool ClipLibraryExists();

// Compares two scanned trees as Rescan does.
int CompareClipTrees(const TClipLibFolder& New, const TClipLibFolder& Old);

// Modes of the prefix search: 1 files anywhere, 2 folders, 3 files of the current
// folder only.
using TClipMatches = std::vector<std::pair<std::string, TClipLibFolder*>>;
void SearchClipsByPrefix(TClipLibFolder* Folder, const std::string& Prefix, int Mode, TClipMatches& Out);
// The folder mode 3 searches: the pane's (when it has one), else that of "RecentClip".
using TCurrentClipFolder = TClipLibFolder* (*)();
void SetCurrentClipFolderSource(TCurrentClipFolder Source);

// Small icons of files by lower-cased name, shared by extension (".ico" files
// each get their own).
class TClipIconCache {
public:
    QIcon GetIcon(const std::string& FileName);
    size_t Count() const { return FKeys.size(); }

private:
    std::vector<std::string> FKeys;
    std::vector<QIcon> FIcons;
};

// Files larger than this get no preview.
constexpr int64_t ClipPreviewSizeLimit = 32 * 1024 * 1024;

class TInlinePreviewCache {
public:
    struct TEntry {
        std::string Key;          // lower-cased full name
        TClipLibFile Stamp;
        uint32_t PictureSize = 0; // width in the low 16 bits, height in the high 16
        QImage Preview;
    };
    // The preview cell: 40 pixels at 96 ppi.
    static int CellSize();
    // The preview of a clip, made on first request; a blank cell (not cached) for
    // a clip that cannot be previewed.
    QImage GetPreview(const std::string& FileName, const TClipLibFolder* Folder);
    // "%s\rSize: %dx%d pixels" (width x height) for a cached picture; empty otherwise.
    std::string GetPictureHint(const std::string& FileName) const;
    // Drops the previews of the tree's files whose stamp changed.
    void Invalidate(const TClipLibFolder& Root);
    void Clear() { FEntries.clear(); }
    bool IsCached(const std::string& FileName) const;
    // The pane's shown clip, forgotten when its file changes.
    std::string ShownClip;

private:
    std::vector<TEntry> FEntries;
    const TEntry* Find(const std::string& Key) const;
};
TInlinePreviewCache& InlinePreviewCache();

// A file's change stamp; false when it cannot be read.
bool ClipFileStamp(const std::string& Path, TClipLibFile& Stamp);

} // namespace qv
