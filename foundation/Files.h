#pragma once
// Paths, folders and files. On Linux a "drive" is the mount point of a volume, and
// folder paths end with "/".
#include <string>

namespace qv {

// The path made absolute, with "." and ".." resolved and symbolic links followed
// where the path exists; the input when it cannot be resolved.
std::string ShellNormalizePath(const std::string& Path);
// Appends "/" to a non-empty path that does not end with one.
std::string AddTrailingBackslash(const std::string& Path);
// The folder part of a path, with its trailing "/" (empty for a bare name).
std::string ExtractFilePath(const std::string& Path);
std::string ExtractFileName(const std::string& Path);
bool FileExists(const std::string& Path);
bool FolderExists(const std::string& Path);
// The mount point of the volume that holds the path, with a trailing "/".
std::string DriveOf(const std::string& Path);
// True when the program's folder holds its settings file, so that it runs as a
// portable copy that keeps everything beside itself.
bool DetectPortableMode(const std::string& ProgramFolder);

} // namespace qv

namespace qv {

// The program's data folders (with trailing "/"), worked out on first request,
// created with their parents, and cached for the run:
// 0 shared program data, 1 its "Hidden" sub-folder, 2 its "Public" sub-folder,
// 3 the user's program data, 4 the documents data folder (INI file, templates,
// backups, favourites, clip library, address books), 5 folder 4 + "Spellcheck/".
// A portable copy keeps 0, 3 and 4 in the program's own folder.
std::string GetDataFolder(int Kind);
// Forgets the cached folders (after the portable flag or the environment changed).
void ResetDataFolders();

} // namespace qv
