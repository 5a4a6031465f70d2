#pragma once
// Paths, folders and files: where the program keeps its data, which volume it runs
// from, the private temporary folder and the names in it, folder trees, file
// times and sizes with their display texts, and the path shortening of menus.
// On Linux a "drive" is the mount point of a volume; folder paths end with "/",
// and paths compare exactly, as the file system does.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// A moment as days since 30 December 1899, the time of day as the fraction.
using TDateTime = double;

// ---------------------------------------------------------------------------
// Paths and folders

// The path made absolute, with "." and ".." resolved and symbolic links followed
// where the path exists; the input when it cannot be resolved.
std::string ShellNormalizePath(const std::string& Path);
// Appends "/" to a non-empty path that does not end with one.
std::string AddTrailingBackslash(const std::string& Path);
// The folder part of a path, with its trailing "/" (empty for a bare name).
std::string ExtractFilePath(const std::string& Path);
std::string ExtractFileName(const std::string& Path);
// The extension with its dot ("" when the name has none).
std::string ExtractFileExt(const std::string& Path);
std::string RemoveFileExt(const std::string& Name);
bool FileExists(const std::string& Path);
bool FolderExists(const std::string& Path);

// The desktop's folder standing for a Windows shell folder id, created when
// missing: 0 and 16 and 25 the desktop, 2 and 23 the menu's applications folder,
// 5 the documents folder, 26 and 35 the user's data folder. Empty for other ids
// and when the folder cannot be had.
std::string GetShellFolderPath(int Id);

// The program's data folders (with trailing "/"), worked out on first request,
// created with their parents (readable by the user alone), and cached for the run:
// 0 shared program data, 1 its "Hidden" sub-folder, 2 its "Public" sub-folder,
// 3 the user's program data, 4 the documents data folder (INI file, templates,
// backups, favourites, clip library, address books), 5 folder 4 + "Spellcheck/".
// A portable copy keeps 0, 3 and 4 in the program's own folder.
std::string GetDataFolder(int Kind);
// Forgets the cached folders, the temporary folder and the volume answers (after
// the portable flag or the environment changed).
void ResetDataFolders();

std::string GetCurrentFolder();
void PushCurrentFolder();
void PopCurrentFolder();
// Creates the folder with its missing parents; true when it exists afterwards.
bool CreateFolderTree(const std::string& Path);
// True when the folder holds nothing, also when it cannot be read.
bool IsFolderEmpty(const std::string& Path);
// For a relative folder path ending with "/": its folder names in path order.
void SplitPathIntoFolders(const std::string& Path, std::vector<std::string>& List);
// Equal under the user locale's comparison, ignoring case.
bool SameTextIgnoreCase(const std::string& A, const std::string& B);
// The text without the characters " * / : < > ? \ |.
std::string RemoveFileNameChars(const std::string& Text);
// A lone "-" becomes "- " (not a separator); otherwise every "&" is doubled.
std::string MenuCaptionText(const std::string& Text);

// Width in pixels of a text, as the canvas that will show it measures it.
using TTextWidthFunc = std::function<int(const std::string&)>;
// The path shortened with "..." until it fits Width: the file name only, unless
// the General option to show full paths is on or the path is a folder; then
// folders are dropped from the middle, and a long file name is cut in its middle.
std::string ShortenPathToWidth(const std::string& Path, const TTextWidthFunc& TextWidth, int Width);

// ---------------------------------------------------------------------------
// Volumes ("drives")

// The mount point of the volume that holds the path, with a trailing "/".
std::string DriveOf(const std::string& Path);
// 0 unknown, 2 removable, 3 fixed, 4 network, 5 optical disc, 6 memory.
int GetDriveTypeOf(const std::string& Path);
// True for a volume on removable media or on a USB or IEEE 1394 device; the answer
// is kept per volume for the run.
bool IsRemovableDrive(const std::string& Path);
// The folders under which the desktop mounts removable media ("/media/" and
// "/run/media/"): a path below one lies on a removable drive even while that
// drive is unplugged (its mount point is gone then). Tests replace the list.
std::vector<std::string>& RemovableMediaRoots();
// IsRemovableDrive, or a path below one of the removable media roots.
bool IsOnRemovableMedia(const std::string& Path);
// Replaces the device query behind IsRemovableDrive (tests); nullptr restores it.
using TRemovableQuery = bool (*)(const std::string& Drive);
void SetRemovableDriveQuery(TRemovableQuery Query);
// The program runs as a portable copy when it lies on a removable volume or keeps
// its settings file "Quenvale.ini" beside itself.
bool DetectPortableMode(const std::string& ProgramFolder);
int64_t ClusterSize(const std::string& Folder);

// ---------------------------------------------------------------------------
// Files

// The size of the file; -1 when it cannot be had.
int64_t GetFileSizeByName(const std::string& Name);
// The size rounded up to whole clusters of its volume; -1 when it cannot be had.
int64_t FileSizeOnDisk(const std::string& Name);
// The bytes of the first file equal the start of the second's.
bool SameFileBytes(const std::string& A, const std::string& B);
bool SameFileContents(const std::string& A, const std::string& B);
// Replaces the file with the bytes of the text, never leaving it half written;
// throws Exception when it cannot.
void SaveTextToFile(const std::string& Name, const std::string& Text);
bool RewindFile(int Handle);
// Last-write (Modified) or creation time in local time, at two-second precision;
// the current time when the file is not found.
TDateTime GetFileTimeLocal(const std::string& Name, bool Modified);
inline TDateTime GetFileCreatedTime(const std::string& Name) { return GetFileTimeLocal(Name, false); }
inline TDateTime GetFileModifiedTime(const std::string& Name) { return GetFileTimeLocal(Name, true); }
TDateTime NowLocal();
// Whole seconds since the start of day 1 of the calendar.
int64_t DateTimeToSeconds(TDateTime Value);
// "12 345 bytes", "2 048 KB", "3 MB", "16.00 MB".
std::string FormatFileSize(int64_t Bytes);
std::string FormatFileSizeByName(const std::string& Name);
inline std::string FileSizeText(const std::string& Name) { return FormatFileSizeByName(Name); }
std::string FormatFolderSize(const std::string& Folder);

// ---------------------------------------------------------------------------
// Folder trees. Links to folders are listed but never followed, so a link loop
// cannot make a walk endless.

// Files matching Mask ("*" and "?", "*.*" for all) in the tree, depth first, a
// folder's sub-folders before its own files; with WithEmptyFolders, a sub-folder
// holding neither sub-folders nor matching files is listed itself (with "/").
void ListFilesInTree(const std::string& Folder, const std::string& Mask, std::vector<std::string>& List,
                     bool WithEmptyFolders);
// Every file and folder of the tree, a folder (with "/") before its contents.
void ListTreeEntries(const std::string& Folder, std::vector<std::string>& List);
int64_t FolderSizeOnDisk(const std::string& Folder);
void RemoveEmptySubfolders(const std::string& Folder);
void DeleteFolderTree(const std::string& Folder);
bool DeleteToRecycleBin(const std::string& Path);
// Copies (or moves) the tree of Source into Target. A file whose copy fails, also
// because the target exists and Overwrite is off, stays in the source. True when
// every entry was handled.
bool CopyOrMoveTree(const std::string& Source, const std::string& Target, bool Overwrite, bool Move);
inline bool CopyFolderContents(const std::string& Source, const std::string& Target) {
    return CopyOrMoveTree(Source, Target, true, false);
}
// The desktop's folder chooser; true and the chosen folder when the user chose one.
bool BrowseForFolder(const std::string& Title, std::string& Folder);

// ---------------------------------------------------------------------------
// Temporary files, in a folder of the user's own (0700)

std::string GetTempFolder();
// "~Qvl<n><suffix>" in the temporary folder: the first name no file has, created
// empty at once (exclusively) so that nobody else can take it.
std::string MakeTempFileName(const std::string& Suffix);
std::string MakeTempFileNamePlain(const std::string& Suffix);
// Kind 0 ".tmp", 1 ".qsc" (safe copies), 2 ".rtf", 3 ".bmp".
std::string MakeTempFileNameExt(int Kind);
// A new folder "~Qvl<n>" in the temporary folder; empty when none can be made.
std::string CreateTempFolder();
bool CanUseTempFile(const std::string& Name);
// A new random GUID in its registry form without braces.
std::string MakeGuidName();
// At exit: when no other copy of the program runs, deletes every "~Qvl" file and
// folder of the temporary folder and a left-over setup program.
void DeleteTempFiles();
inline void RemoveTempFiles() { DeleteTempFiles(); }

} // namespace qv
